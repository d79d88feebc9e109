/*
 * Turns an action bank record into a tree of nodes whose leaves refer to animation set lists, and
 * answers action lookups from a flat array of those lists kept in the bank. Loading checks the
 * encoding before it creates a node, then builds the tree and requests the leaves' lists; a group
 * callback afterwards fills the array from the tree. Lookups read just that array, so a tree edit
 * shows in them once ACT_fn_vReleaseCachedLists has run again. A leaf and an array entry each hold
 * their own reference to a list, and copying, releasing and editing keep to that.
 */
#include "engine/game/animation/detail/ACT_ActionBank.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_Record.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t kBankNoKey = 0xFFFFFFFFu;
// Tested against the fourth header field; its other bits are not looked at here.
constexpr uint8_t kBankTreeForm = 0x80;

// Skips a zero-terminated name; false when no terminator lies in the body.
bool bankSkipName(ByteReader& r) {
    // The search is bounded by the bytes left, so a name without a terminator is refused instead
    // of running out of the body.
    const void* end = std::memchr(r.cursor(), 0, r.remaining());
    if (!end) return false;
    // The extra 1 steps over the terminator: for "ab" the distance is 2 and 3 bytes are skipped.
    r.skip(static_cast<size_t>(static_cast<const uint8_t*>(end) - r.cursor()) + 1);
    return true;
}

// Reads one node of the tree form. Without a bank it only checks the
// encoding and counts the leaves; with one it fills the node and requests
// each leaf's list.
struct BankTreeReader {
    // A reference, so the caller's reader moves along and its offset afterwards tells where the
    // tree ended.
    ByteReader& r;
    ACT_st_RecordCopy* copy;  // null in the checking pass
    uint32_t leaves = 0;
    const char* damage = nullptr;

    // Reads a node's kind, second byte, optional name and parameter, child count, and then the
    // children depth first. Both passes run through the same reads, which keeps the check and the
    // build in step.
    bool node(ACT_st_BankNode* out, uint32_t depth) {
        // The root is read at depth 0. This limit also bounds the recursion of the later walks
        // over a loaded tree, which test no depth themselves.
        if (depth >= ACT_k_BankMaxDepth) return fail("a tree deeper than 256 levels");
        const uint8_t kind = r.u8();
        const uint8_t second = r.u8();
        uint8_t parameter = 0;
        if (!r.ok()) return fail("a node past the body");
        if (kind == ACT_k_BankLeaf) {
            ++leaves;
        } else if (kind == ACT_k_BankGroup || kind == ACT_k_BankNamed3 || kind == ACT_k_BankNamed4) {
            if (!bankSkipName(r)) return fail("a node name without its end");
            // A plain group has a name but no parameter byte, so its parameter stays 0.
            if (kind != ACT_k_BankGroup) parameter = r.u8();
        }
        // The count is one byte, so a node has at most 255 children here. A leaf carries this byte
        // too.
        const uint8_t children = r.u8();
        if (!r.ok()) return fail("a node past the body");
        if (out) {
            out->m_ucKind = kind;
            out->m_ucSecond = second;
            out->m_ucParameter = parameter;
            if (kind == ACT_k_BankLeaf) {
                // Keys are taken in the order the leaves are met, parents before children and
                // siblings from first to last; the key order in the record must match it.
                out->m_ulKey = copy->TakeKey();
                // The request is given the address of the node's own field. Nodes are separate
                // allocations, so growth of a parent's child array does not move that field.
                LOA_fn_bRequestLoadAs(out->m_ulKey, ACT_k_AnimSetListType, LOA_k_AddReference, 0,
                                      reinterpret_cast<void**>(&out->m_pstList));
            }
        }
        for (uint32_t i = 0; i < children; ++i) {
            ACT_st_BankNode* child = nullptr;
            if (out) {
                child = ACT_fn_pNewBankNode();
                BAS_fn_ulPushValue(&out->m_stChildren, &child);
            }
            if (!node(child, depth + 1)) return false;
        }
        return true;
    }
    bool fail(const char* reason) {
        // Reading stops at the first failure and the callers just pass false upwards, so the
        // innermost reason is the one reported.
        damage = reason;
        return false;
    }
};

// Reads the groups' names of the tree form; false when they leave the body.
bool bankSkipGroups(ByteReader& r, uint8_t groups) {
    // Each group is a name, a count byte and that many further names. They are stepped over, not
    // stored, to reach the root node.
    for (uint32_t g = 0; g < groups; ++g) {
        if (!bankSkipName(r)) return false;
        const uint8_t names = r.u8();
        if (!r.ok()) return false;
        for (uint32_t n = 0; n < names; ++n)
            if (!bankSkipName(r)) return false;
    }
    return true;
}

ACT_st_AnimSetList* bankRefList(ACT_st_AnimSetList* list) {
    // Null passes through, so a leaf whose list has not arrived can be copied like the others.
    if (list) ++list->m_uwReferenceCount;
    return list;
}

uint32_t bankListKey(const ACT_st_AnimSetList* list) {
    if (!BIG_g_pstReader) return kBankNoKey;
    // Goes backwards from the list's address to its big file entry. A list that is not found there
    // gets kBankNoKey, as it does when no reader is open.
    const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, list);
    return entry >= 0 ? BIG_g_pstReader->m_pstEntries[entry].m_ulKey : kBankNoKey;
}

// Walks depth first, so the array follows the order of the leaves in the tree; that order decides
// which list answers first when two hold the same action.
void bankCollect(ACT_st_ActionBank* bank, const ACT_st_BankNode* node) {
    if (!node) return;
    if (node->m_ucKind == ACT_k_BankLeaf) {
        if (node->m_pstList) {
            // This reference belongs to the array and comes on top of the one the leaf holds.
            ACT_st_AnimSetList* list = bankRefList(node->m_pstList);
            BAS_fn_ulPushValue(&bank->m_stLists, &list);
        }
        return;
    }
    for (uint32_t i = 0; i < node->m_stChildren.m_ulCount; ++i)
        bankCollect(bank, *BAS_fn_pGetElement(&node->m_stChildren, i));
}

}  // namespace

ACT_st_BankNode* ACT_fn_pNewBankNode() {
    auto* node = static_cast<ACT_st_BankNode*>(MEM_fn_pvAlloc(sizeof(ACT_st_BankNode)));
    std::memset(node, 0, sizeof *node);
    // Zeroed memory gives a null list and no children, but a key of 0 would not read as "no key".
    // The kind stays 0 until the caller sets it.
    node->m_ulKey = kBankNoKey;
    return node;
}

ACT_st_ActionBank* ACT_fn_pNewActionBank() {
    auto* bank = static_cast<ACT_st_ActionBank*>(MEM_fn_pvAlloc(sizeof(ACT_st_ActionBank)));
    std::memset(bank, 0, sizeof *bank);
    // The loader reads no default action from the record, so a freshly loaded bank keeps this
    // value. The reference count starts at 0.
    bank->m_uwDefaultAction = ACT_k_NoAction;
    return bank;
}

void* ACT_fn_pLoadActionBank(int32_t lEntry, const LOA_st_LoadContext&) {
    ACT_st_RecordCopy copy;
    if (!ACT_fn_bCopyRecord(lEntry, ACT_k_ActionBankType, "Action bank", &copy)) return nullptr;
    ByteReader r(copy.Body(), copy.BodySize());
    // The first field counts the leaves of the flat form, the second those of the tree form; the
    // form byte tells which one applies.
    const uint8_t flatKeys = r.u8();
    const uint16_t treeLoads = r.u16();
    const uint8_t form = r.u8();
    const char* damage = r.ok() ? nullptr : "the header is cut short";
    uint8_t groups = 0;
    const bool tree = (form & kBankTreeForm) != 0;
    size_t rootAt = 0;
    if (!damage && tree) {
        // The checking pass: the whole tree inside the body, one key per
        // leaf, and as many leaves as the header's load count.
        groups = r.u8();
        if (!r.ok() || !bankSkipGroups(r, groups)) damage = "group names past the body";
        // Remembered so that the building pass can start at the root without reading the group
        // names again.
        rootAt = r.offset();
        BankTreeReader check{r, nullptr};
        if (!damage && !check.node(nullptr, 0)) damage = check.damage;
        if (!damage && check.leaves > copy.ulKeyCount) damage = "more leaves than keys";
        // The callback below is set up for treeLoads loads while the build makes one request per
        // leaf, so a header saying 3 over a tree of 2 leaves is refused.
        if (!damage && check.leaves != treeLoads) damage = "a load count other than the number of leaves";
    } else if (!damage) {
        // Also keeps the fixed nodes array further down within its bounds.
        if (flatKeys > ACT_k_FlatBankMaxKeys) damage = "a flat bank of more than 17 keys";
        else if (flatKeys > copy.ulKeyCount) damage = "fewer keys than leaves";
    }
    if (damage) {
        DBG_fn_vError("Action bank: %s; it is not loaded\n", damage);
        ACT_fn_vFreeRecordCopy(&copy);
        return nullptr;
    }

    ACT_st_ActionBank* bank = ACT_fn_pNewActionBank();
    bank->m_pstRoot = ACT_fn_pNewBankNode();
    // The flat form keeps this group as the parent of its leaves; in the tree form the record's
    // root node overwrites the kind.
    bank->m_pstRoot->m_ucKind = ACT_k_BankGroup;
    if (tree) {
        bank->m_ucGroupCount = groups;
        // Set before the build makes its first request. With no leaves there is nothing to wait
        // for, and the bank's array rightly stays empty.
        if (treeLoads > 0)
            LOA_fn_vSetGroupCallback(treeLoads, ACT_fn_vOnActionBankLoaded, reinterpret_cast<uintptr_t>(bank), 0, 0, 0);
        ByteReader fill(copy.Body(), copy.BodySize());
        fill.skip(rootAt);
        BankTreeReader build{fill, &copy};
        // The result is not tested because the checking pass has already accepted the same bytes.
        build.node(bank->m_pstRoot, 0);
        ACT_fn_vCopyRead(copy, fill.offset());
    } else {
        ACT_st_BankNode* nodes[ACT_k_FlatBankMaxKeys];
        // All nodes are attached before the first request, so the root's child array no longer
        // changes while lists are being requested.
        for (uint32_t i = 0; i < flatKeys; ++i) {
            nodes[i] = ACT_fn_pNewBankNode();
            BAS_fn_ulPushValue(&bank->m_pstRoot->m_stChildren, &nodes[i]);
        }
        if (flatKeys > 0)
            LOA_fn_vSetGroupCallback(flatKeys, ACT_fn_vOnActionBankLoaded, reinterpret_cast<uintptr_t>(bank), 0, 0, 0);
        for (uint32_t i = 0; i < flatKeys; ++i) {
            nodes[i]->m_ucKind = ACT_k_BankLeaf;
            nodes[i]->m_ulKey = copy.TakeKey();
            LOA_fn_bRequestLoadAs(nodes[i]->m_ulKey, ACT_k_AnimSetListType, LOA_k_AddReference, 0,
                                  reinterpret_cast<void**>(&nodes[i]->m_pstList));
        }
        ACT_fn_vCopyRead(copy, r.offset());
    }
    ACT_fn_vFreeRecordCopy(&copy);
    return bank;
}

void ACT_fn_vOnActionBankLoaded(uintptr_t ulBank, uintptr_t, uintptr_t, uintptr_t) {
    ACT_fn_vReleaseCachedLists(reinterpret_cast<ACT_st_ActionBank*>(ulBank));
}

// Besides releasing, this rebuilds the array from the tree. The leaves keep their own references
// meanwhile, so a list still in the tree survives the gap between release and collection.
void ACT_fn_vReleaseCachedLists(ACT_st_ActionBank* pstBank) {
    for (uint32_t i = 0; i < pstBank->m_stLists.m_ulCount; ++i)
        ACT_fn_vReleaseAnimSetList(*BAS_fn_pGetElement(&pstBank->m_stLists, i));
    BAS_fn_vClearArray(&pstBank->m_stLists);
    bankCollect(pstBank, pstBank->m_pstRoot);
}

ACT_st_AnimSet* ACT_fn_pFindBankEntry(const ACT_st_ActionBank* pstBank, uint16_t uwActionId) {
    if (!pstBank) return nullptr;
    // The first list that knows the action wins. Until the load callback has run the array is
    // empty and the answer is null.
    for (uint32_t i = 0; i < pstBank->m_stLists.m_ulCount; ++i)
        if (ACT_st_AnimSet* set = ACT_fn_pFindSetInList(*BAS_fn_pGetElement(&pstBank->m_stLists, i), uwActionId))
            return set;
    return nullptr;
}

// Copies the nodes deeply but shares the lists, adding one reference per copied leaf. No load is
// requested for the copy, so a list still missing in the source is null in it.
ACT_st_BankNode* ACT_fn_pCopyBankNode(const ACT_st_BankNode* pstNode) {
    if (!pstNode) return nullptr;
    ACT_st_BankNode* copy = ACT_fn_pNewBankNode();
    copy->m_ucKind = pstNode->m_ucKind;
    copy->m_ucSecond = pstNode->m_ucSecond;
    copy->m_ucParameter = pstNode->m_ucParameter;
    copy->m_ulKey = pstNode->m_ulKey;
    copy->m_pstList = bankRefList(pstNode->m_pstList);
    for (uint32_t i = 0; i < pstNode->m_stChildren.m_ulCount; ++i) {
        ACT_st_BankNode* child = ACT_fn_pCopyBankNode(*BAS_fn_pGetElement(&pstNode->m_stChildren, i));
        BAS_fn_ulPushValue(&copy->m_stChildren, &child);
    }
    return copy;
}

void ACT_fn_vDeleteBankNode(ACT_st_BankNode* pstNode) {
    if (!pstNode) return;
    if (pstNode->m_pstList) ACT_fn_vReleaseAnimSetList(pstNode->m_pstList);
    for (uint32_t i = 0; i < pstNode->m_stChildren.m_ulCount; ++i)
        ACT_fn_vDeleteBankNode(*BAS_fn_pGetElement(&pstNode->m_stChildren, i));
    BAS_fn_vFreeArray(&pstNode->m_stChildren);
    MEM_fn_vFree(pstNode);
}

// The destination must be newly created: its root is overwritten and the lists are appended, with
// nothing released first. Its reference count is not touched.
void ACT_fn_vCopyActionBank(ACT_st_ActionBank* pstDestination, const ACT_st_ActionBank* pstSource) {
    pstDestination->m_uwDefaultAction = pstSource->m_uwDefaultAction;
    pstDestination->m_pstRoot = ACT_fn_pCopyBankNode(pstSource->m_pstRoot);
    pstDestination->m_ucGroupCount = pstSource->m_ucGroupCount;
    for (uint32_t i = 0; i < pstSource->m_stLists.m_ulCount; ++i) {
        ACT_st_AnimSetList* list = bankRefList(*BAS_fn_pGetElement(&pstSource->m_stLists, i));
        BAS_fn_ulPushValue(&pstDestination->m_stLists, &list);
    }
    pstDestination->m_ucPrivate = pstSource->m_ucPrivate;
}

ACT_st_ActionBank* ACT_fn_pCloneActionBank(const ACT_st_ActionBank* pstSource) {
    ACT_st_ActionBank* bank = ACT_fn_pNewActionBank();
    ACT_fn_vCopyActionBank(bank, pstSource);
    return bank;
}

void ACT_fn_vReleaseActionBank(ACT_st_ActionBank* pstBank) {
    if (!pstBank) return;
    // A count of 2 drops to 1 and the bank stays; 1 drops to 0 and it is freed. A bank nobody
    // referenced, at 0, is freed without decrementing, which would wrap.
    if (pstBank->m_uwReferenceCount > 0 && --pstBank->m_uwReferenceCount != 0) return;
    ACT_fn_vDeleteBankNode(pstBank->m_pstRoot);
    for (uint32_t i = 0; i < pstBank->m_stLists.m_ulCount; ++i)
        ACT_fn_vReleaseAnimSetList(*BAS_fn_pGetElement(&pstBank->m_stLists, i));
    BAS_fn_vFreeArray(&pstBank->m_stLists);
    if (!pstBank->m_ucPrivate) ACT_fn_vForgetLoadedRecord(pstBank);
    MEM_fn_vFree(pstBank);
}

// ---- Tree edits ------------------------------------------------------------------------------

int16_t ACT_fn_wFindBankNode(ACT_st_BankNode* pstFrom, const ACT_st_BankNode* pstTarget,
                             ACT_st_BankNode** ppstParent) {
    if (ppstParent) *ppstParent = nullptr;
    // Results: -256 when the target is not in this subtree, -1 when it is the starting node
    // itself, otherwise its index in the parent that is handed back.
    if (!pstFrom) return -256;
    if (pstFrom == pstTarget) return -1;
    for (uint32_t i = 0; i < pstFrom->m_stChildren.m_ulCount; ++i) {
        ACT_st_BankNode* child = *BAS_fn_pGetElement(&pstFrom->m_stChildren, i);
        if (child == pstTarget) {
            if (ppstParent) *ppstParent = pstFrom;
            return static_cast<int16_t>(i);
        }
        const int16_t found = ACT_fn_wFindBankNode(child, pstTarget, ppstParent);
        // Never -1 here, since the child itself was compared just above; -1 therefore always means
        // the node the outer caller started from.
        if (found != -256) return found;
    }
    return -256;
}

void ACT_fn_vInsertListAt(ACT_st_BankNode* pstNode, uint32_t ulIndex, ACT_st_BankNode* pstChild) {
    const uint32_t count = pstNode->m_stChildren.m_ulCount;
    if (ulIndex >= count) {
        BAS_fn_ulPushValue(&pstNode->m_stChildren, &pstChild);
        return;
    }
    // With 5 children and index 2, elements 2 to 4 move to 3 to 5 and slot 2 takes the new child.
    BAS_fn_vMoveElements(&pstNode->m_stChildren, ulIndex + 1, ulIndex, count - ulIndex);
    *BAS_fn_pGetElement(&pstNode->m_stChildren, ulIndex) = pstChild;
}

void ACT_fn_vSetNodeList(ACT_st_BankNode* pstNode, ACT_st_AnimSetList* pstList) {
    pstNode->m_ucKind = ACT_k_BankLeaf;
    ACT_st_AnimSetList* old = pstNode->m_pstList;
    // The new reference is taken before the old one is dropped, so setting the list the node
    // already holds cannot free it.
    pstNode->m_pstList = bankRefList(pstList);
    pstNode->m_ulKey = pstList ? bankListKey(pstList) : kBankNoKey;
    if (old) ACT_fn_vReleaseAnimSetList(old);
}

bool ACT_fn_bAddListToBank(ACT_st_ActionBank* pstBank, ACT_st_AnimSetList* pstList, ACT_st_BankNode* pstTarget) {
    ACT_st_BankNode* parent = nullptr;
    const int16_t index = ACT_fn_wFindBankNode(pstBank->m_pstRoot, pstTarget, &parent);
    if (index == -256) return false;
    // No parent means the target is the root, whose own children are then searched for the list.
    if (!parent) parent = pstBank->m_pstRoot;
    for (uint32_t i = 0; i < parent->m_stChildren.m_ulCount; ++i) {
        const ACT_st_BankNode* child = *BAS_fn_pGetElement(&parent->m_stChildren, i);
        if (child->m_ucKind == ACT_k_BankLeaf && child->m_pstList == pstList) return false;
    }
    if (pstTarget->m_ucKind == ACT_k_BankLeaf && index < 0) return false;  // a root leaf has no place before it
    ACT_st_BankNode* leaf = ACT_fn_pNewBankNode();
    ACT_fn_vSetNodeList(leaf, pstList);
    // A leaf target is pushed one place back by the new leaf; in any other target the new leaf
    // becomes the first child.
    if (pstTarget->m_ucKind == ACT_k_BankLeaf) ACT_fn_vInsertListAt(parent, static_cast<uint32_t>(index), leaf);
    else ACT_fn_vInsertListAt(pstTarget, 0, leaf);
    return true;
}

// ---- Relocation ------------------------------------------------------------------------------

void ACT_fn_vRelocateActionBank(ACT_st_ActionBank* pstBank) {
    if (!pstBank || !MEM_fn_bBeginRelocation(pstBank)) return;
    // The array is relocated before its elements are read, because they are reached through its
    // storage pointer.
    BAS_fn_vRelocateArray(&pstBank->m_stLists);
    for (uint32_t i = 0; i < pstBank->m_stLists.m_ulCount; ++i) {
        ACT_st_AnimSetList* list = *BAS_fn_pGetElement(&pstBank->m_stLists, i);
        if (MEM_fn_bShouldFollow(list)) ACT_fn_vRelocateAnimSetList(list);
    }
    // The pointer is corrected first and followed afterwards; the node walk below keeps the same
    // order.
    MEM_fn_vRelocate(pstBank->m_pstRoot);
    if (MEM_fn_bShouldFollow(pstBank->m_pstRoot)) ACT_fn_vRelocateBankNode(pstBank->m_pstRoot);
}

void ACT_fn_vRelocateBankNode(ACT_st_BankNode* pstNode) {
    if (!pstNode || !MEM_fn_bBeginRelocation(pstNode)) return;
    MEM_fn_vRelocate(pstNode->m_pstList);
    if (MEM_fn_bShouldFollow(pstNode->m_pstList)) ACT_fn_vRelocateAnimSetList(pstNode->m_pstList);
    BAS_fn_vRelocateArray(&pstNode->m_stChildren);
    for (uint32_t i = 0; i < pstNode->m_stChildren.m_ulCount; ++i) {
        ACT_st_BankNode* child = *BAS_fn_pGetElement(&pstNode->m_stChildren, i);
        if (MEM_fn_bShouldFollow(child)) ACT_fn_vRelocateBankNode(child);
    }
}
