#pragma once
// Small records of the object extension: the sequence list (identity
// 0x00002000), the game structure (0x400), the collision-object record (0x20)
// and the collision-info record (0x00200000). The object module's sorts of
// 16-bit values lie in engine/foundation/base/OBJ_Sort16.h.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/sequences/SEQ.h"

struct SEQ_st_Sequence;
struct AI_st_MenuSequenceEvent;

// ---- Sequence list -----------------------------------------------------------------
// The object's sequence component: the sequences it starts when activated,
// the messages atoms post to it (read by the AI) and the flag word raised by
// Flag atoms during the frame.
using OBJ_st_SequenceEntry = OBJ_st_SequenceMessage;

struct OBJ_st_SequenceList {
    BAS_st_Array<SEQ_st_Sequence*> stSequences;   // each pointer holds one reference
    BAS_st_Array<OBJ_st_SequenceEntry> stEntries;
    uint32_t ulFlags;                             // flags 0 to 31
};

OBJ_st_SequenceList* OBJ_fn_pstNewSequenceList();
void OBJ_fn_vInitSequenceList(OBJ_st_SequenceList* pstList);
// A new list with the same sequences (one more reference each) and entries; flags 0.
OBJ_st_SequenceList* OBJ_fn_poCloneReferenceList(const OBJ_st_SequenceList* pstSource);
void OBJ_fn_vFreeSequenceList(OBJ_st_SequenceList* pstList);
// Releases the sequences and frees both arrays; the flags stay.
void OBJ_fn_vClearSequenceList(OBJ_st_SequenceList* pstList);
void OBJ_fn_vAddSequence(OBJ_st_SequenceList* pstList, SEQ_st_Sequence* pstSequence);
void OBJ_fn_vRemoveSequenceAt(OBJ_st_SequenceList* pstList, uint32_t ulIndex);
void OBJ_fn_vPushSequenceEntry(OBJ_st_SequenceList* pstList, const OBJ_st_SequenceEntry* pstEntry);
OBJ_st_SequenceEntry* OBJ_fn_pPushArray20(BAS_st_Array<OBJ_st_SequenceEntry>* pstArray,
                                          const OBJ_st_SequenceEntry* pstEntry);
void OBJ_fn_vFreeSequenceEntries(OBJ_st_SequenceList* pstList);
void OBJ_fn_vClearSequenceFlags(OBJ_st_SequenceList* pstList);
void OBJ_fn_vSetSequenceFlag(OBJ_st_SequenceList* pstList, uint8_t ucFlag);
bool OBJ_fn_bTestSequenceFlag(const OBJ_st_SequenceList* pstList, uint8_t ucFlag);
bool OBJ_fn_bIsSequenceListEmpty(const OBJ_st_SequenceList* pstList);
// Starts every sequence of the list on the object forward, each instance
// freed once it has ended, then drops the entries.
void OBJ_fn_vReplaySequences(OBJ_st_SequenceList* pstList, OBJ_cl_GameObject* poObject);
// A non-null component sets identity 0x2000 when absent and is stored in the
// object's extension; null clears the identity bit (which frees the one held).
void OBJ_fn_vSetSequenceComponent(OBJ_cl_GameObject* poObject, OBJ_st_SequenceList* pstList);
// What the sequence module asks of objects (its service table): a message
// appended to the object's component (created when missing) with runtime flag
// 0x04 raised; a flag bit raised; the frame's flag word cleared and an empty
// component dropped; a message object reset unless its AI instance keeps it;
// a reference dropped.
void OBJ_fn_vPostSequenceMessage(OBJ_cl_GameObject* poObject, const OBJ_st_SequenceMessage* pstMessage);
void OBJ_fn_vRaiseSequenceFlag(OBJ_cl_GameObject* poObject, uint32_t ulBit);
void OBJ_fn_vResetSequenceFlags(OBJ_cl_GameObject* poObject);
void OBJ_fn_vResetSequenceMessageObject(OBJ_cl_GameObject* poObject);
void OBJ_fn_vReleaseSequenceObject(OBJ_cl_GameObject* poObject);
void OBJ_fn_vRelocateSequenceList(OBJ_st_SequenceList* pstList);
// The posted messages as the menu context's delivery reads them: their count
// (-1 without a component or without an event list), message k (false past
// the end), and the release once delivered: the event storage freed and a
// component holding nothing else dropped.
int32_t OBJ_fn_lSequenceEventCount(OBJ_cl_GameObject* poObject);
bool OBJ_fn_bGetSequenceEvent(OBJ_cl_GameObject* poObject, uint32_t ulIndex, AI_st_MenuSequenceEvent* pstOut);
void OBJ_fn_vReleaseSequenceEvents(OBJ_cl_GameObject* poObject);
inline SEQ_st_Sequence* OBJ_fn_pstGetSequence(const OBJ_st_SequenceList* l, uint32_t i) {
    return *BAS_fn_pGetElement(&l->stSequences, i);
}
inline uint32_t OBJ_fn_ulGetSequenceCount(const OBJ_st_SequenceList* l) { return l->stSequences.m_ulCount; }
inline uint32_t OBJ_fn_ulGetSequenceEntryCount(const OBJ_st_SequenceList* l) { return l->stEntries.m_ulCount; }
inline OBJ_st_SequenceEntry* OBJ_fn_pstGetSequenceEntry(const OBJ_st_SequenceList* l, uint32_t i) {
    return BAS_fn_pGetElement(&l->stEntries, i);
}

// ---- Game structure ------------------------------------------------------------------
OBJ_st_GameStruct* OBJ_fn_pstNewGameStructure();
void OBJ_fn_vInitGameStructure(OBJ_st_GameStruct* pstGame);
void OBJ_fn_vFreeGameStructure(OBJ_st_GameStruct* pstGame);
void OBJ_fn_vCopyGameStructure(OBJ_st_GameStruct* pstDestination, const OBJ_st_GameStruct* pstSource);
void OBJ_fn_vClearGameStructure(OBJ_st_GameStruct* pstGame);
inline uint16_t OBJ_fn_uwGetGameStructThird(const OBJ_st_GameStruct* g) { return g->auwValues[2]; }

// ---- Collision object and model ---------------------------------------------------------
OBJ_st_CollisionObject* OBJ_fn_pstNewCollisionObject();
void OBJ_fn_vInitCollisionObject(OBJ_st_CollisionObject* pstRecord);
void OBJ_fn_vFreeCollisionObject(OBJ_st_CollisionObject* pstRecord);
void OBJ_fn_vSetCollisionObjectModel(OBJ_st_CollisionObject* pstRecord, COL_st_CollisionModel* pstModel);
inline void OBJ_fn_vSetCollisionObjectEntry(OBJ_st_CollisionObject* r, void* e) { r->pvSelectedEntry = e; }
inline COL_st_CollisionModel* OBJ_fn_pGetCollisionObjectModel(const OBJ_st_CollisionObject* r) { return r->pstModel; }
void* OBJ_fn_pGetCollisionModelEntry(const COL_st_CollisionModel* pstModel, uint16_t uwIndex);
void* OBJ_fn_pGetCollisionModelDefaultEntry(const COL_st_CollisionModel* pstModel);
void* OBJ_fn_pGetCollisionEntry(const OBJ_cl_GameObject* poObject, uint16_t uwIndex);
void OBJ_fn_vRelocateCollisionObject(OBJ_st_CollisionObject* pstRecord);

// ---- Collision info ---------------------------------------------------------------------
// Null without identity 0x00200000.
OBJ_st_CollisionInfo* OBJ_fn_pstGetCollisionInfo(const OBJ_cl_GameObject* poObject);
void OBJ_fn_vCombineCollisionVectors(OBJ_cl_GameObject* poObject, uint8_t ucOn);
uint8_t OBJ_fn_bGetCollisionCombineFlag(const OBJ_cl_GameObject* poObject);
void OBJ_fn_vSetCollisionFirstVector(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstVector);
MATH_st_Vector* OBJ_fn_pGetCollisionFirstVector(const OBJ_cl_GameObject* poObject);
MATH_st_Vector* OBJ_fn_pGetCollisionCombinedVector(const OBJ_cl_GameObject* poObject);
uint8_t OBJ_fn_ucGetCollisionStateByte(const OBJ_cl_GameObject* poObject);
void OBJ_fn_vSetCollisionInfoLink(OBJ_cl_GameObject* poObject, void* pvLink);
void* OBJ_fn_pGetCollisionInfoLink(const OBJ_cl_GameObject* poObject);

// ---- Sequence keys of a stored object --------------------------------------------------------
// Reads the count byte at the bigfile reader's data cursor and requests that
// many keys from its key cursor (with a reference) into the list's slots; a
// key that cannot be requested leaves a null slot. A count beyond the keys
// the entry holds is reported and cut to them.
void OBJ_fn_vReadSequenceKeys(OBJ_st_SequenceList* pstList);
// Advances both cursors over one stored key list without requesting anything.
void OBJ_fn_vSkipSequenceKeys();

// ---- Particle component ------------------------------------------------------------------------
struct PAR_st_SystemModel;
// The particle component last given a model.
extern PAR_st_ParticleComponent* OBJ_g_pstLastParticleComponent;
// Adds identity 0x00020000 when missing, gives the component the model
// (references moved) and makes sure it has a started system instance.
void OBJ_fn_vSetParticleSystemModel(OBJ_cl_GameObject* poObject, PAR_st_SystemModel* pstModel);
// Advances the object's particle system by the frame (nothing without 0x00020000).
void OBJ_fn_vStepDustParticles(OBJ_cl_GameObject* poObject);
