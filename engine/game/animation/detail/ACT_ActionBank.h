#pragma once
// Action banks (type 0x44C): a small tree whose leaves each name an
// animation-set list. The bank caches the leaves' lists in tree order and
// resolves an action id through them one after the other. Objects share a
// loaded bank; an edit first gives the object a private copy.
#include <cstdint>

#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t ACT_k_NoAction = 0xFFFF;
// The flat form keeps its keys in a table of this many.
constexpr uint32_t ACT_k_FlatBankMaxKeys = 17;
// The tree form is refused deeper than this (each level is one recursion).
constexpr uint32_t ACT_k_BankMaxDepth = 256;

enum ACT_en_BankNodeKind : uint8_t {
    ACT_k_BankGroup = 1,
    ACT_k_BankLeaf = 2,   // holds an animation-set list
    ACT_k_BankNamed3 = 3, // named, with a parameter byte
    ACT_k_BankNamed4 = 4,
};

struct ACT_st_BankNode {
    uint8_t m_ucKind;
    uint8_t m_ucSecond;     // read after the kind, kept and copied
    uint8_t m_ucParameter;  // kinds 3 and 4
    uint8_t m_ucSpare;
    uint32_t m_ulKey;       // the leaf's list key, -1 for none
    ACT_st_AnimSetList* m_pstList;  // holds one reference
    BAS_st_Array<ACT_st_BankNode*> m_stChildren;  // owned
};

struct ACT_st_ActionBank {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwDefaultAction;
    BAS_st_Array<ACT_st_AnimSetList*> m_stLists;  // the leaves' lists in lookup order, one reference each
    ACT_st_BankNode* m_pstRoot;
    uint8_t m_ucGroupCount;
    uint8_t m_ucPrivate;  // made by a copy at run time: not the loader's
};

void* ACT_fn_pLoadActionBank(int32_t lEntry, const LOA_st_LoadContext& roContext);
ACT_st_ActionBank* ACT_fn_pNewActionBank();
ACT_st_BankNode* ACT_fn_pNewBankNode();
// Deep copy into an empty destination; every list gains the references the
// copy holds.
void ACT_fn_vCopyActionBank(ACT_st_ActionBank* pstDestination, const ACT_st_ActionBank* pstSource);
ACT_st_ActionBank* ACT_fn_pCloneActionBank(const ACT_st_ActionBank* pstSource);
void ACT_fn_vReleaseActionBank(ACT_st_ActionBank* pstBank);
// Releases the cached lists and collects them again from the tree, depth
// first (a leaf's children are not walked).
void ACT_fn_vReleaseCachedLists(ACT_st_ActionBank* pstBank);
void ACT_fn_vOnActionBankLoaded(uintptr_t ulBank, uintptr_t, uintptr_t, uintptr_t);
// The first set any cached list gives for the id, or null.
ACT_st_AnimSet* ACT_fn_pFindBankEntry(const ACT_st_ActionBank* pstBank, uint16_t uwActionId);

// ---- Tree edits ------------------------------------------------------------------------------
// The target's index in its parent, -1 when the target is the starting node
// (parent null), -256 when it is not in the subtree.
int16_t ACT_fn_wFindBankNode(ACT_st_BankNode* pstFrom, const ACT_st_BankNode* pstTarget, ACT_st_BankNode** ppstParent);
// Inserts a child at the index, appending at or past the end.
void ACT_fn_vInsertListAt(ACT_st_BankNode* pstNode, uint32_t ulIndex, ACT_st_BankNode* pstChild);
// Makes the node a leaf of the list (one more reference; the old list is released).
void ACT_fn_vSetNodeList(ACT_st_BankNode* pstNode, ACT_st_AnimSetList* pstList);
// Adds a leaf of the list before a leaf target or as an inner target's first
// child; false, with nothing changed, when the target is outside the tree,
// its parent already holds the list, or the target is a root leaf.
bool ACT_fn_bAddListToBank(ACT_st_ActionBank* pstBank, ACT_st_AnimSetList* pstList, ACT_st_BankNode* pstTarget);
ACT_st_BankNode* ACT_fn_pCopyBankNode(const ACT_st_BankNode* pstNode);
void ACT_fn_vDeleteBankNode(ACT_st_BankNode* pstNode);

void ACT_fn_vRelocateActionBank(ACT_st_ActionBank* pstBank);
void ACT_fn_vRelocateBankNode(ACT_st_BankNode* pstNode);
