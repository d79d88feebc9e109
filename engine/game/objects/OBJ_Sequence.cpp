/*
 * Looks after the records a game object carries for sequences, script values and collision. A
 * sequence list hangs off the object's extended record and counts as present while the identity
 * bit OBJ_k_Id_SequenceList is set. Posting a message or raising a flag creates the list on
 * demand, the event functions read the posted entries back, and releasing them drops the bit once
 * no sequences or flags remain. Sequences and collision models are shared by reference count, so a
 * stored pointer must be paired with one release.
 */
#include "engine/game/objects/detail/OBJ_Sequence.h"

#include <cmath>
#include <cstring>

#include "engine/simulation/collision2d/COL.h"
#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/game/sequences/SEQ.h"

// ---- Sequence list -----------------------------------------------------------------

OBJ_st_SequenceList* OBJ_fn_pstNewSequenceList() {
    auto* list = static_cast<OBJ_st_SequenceList*>(MEM_fn_pvAlloc(sizeof(OBJ_st_SequenceList)));
    OBJ_fn_vInitSequenceList(list);
    return list;
}

// All zero bytes make the empty list: no arrays, no entries, no flags. OBJ_fn_bIsSequenceListEmpty
// tests for this state through the two counts and the flags.
void OBJ_fn_vInitSequenceList(OBJ_st_SequenceList* pstList) { std::memset(pstList, 0, sizeof(OBJ_st_SequenceList)); }

// The clone shares the source's sequences, since OBJ_fn_vAddSequence raises their reference
// counts, and gets its own array of entries. ulFlags is not carried over and starts at 0.
OBJ_st_SequenceList* OBJ_fn_poCloneReferenceList(const OBJ_st_SequenceList* pstSource) {
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    const uint32_t n = pstSource->stSequences.m_ulCount;
    if (n) {
        BAS_fn_vSetCapacity(&list->stSequences, n);
        for (uint32_t i = 0; i < n; ++i) OBJ_fn_vAddSequence(list, OBJ_fn_pstGetSequence(pstSource, i));
    }
    const uint32_t m = pstSource->stEntries.m_ulCount;
    if (m) {
        BAS_fn_vSetCapacity(&list->stEntries, m);
        for (uint32_t i = 0; i < m; ++i) OBJ_fn_pPushArray20(&list->stEntries, OBJ_fn_pstGetSequenceEntry(pstSource, i));
    }
    return list;
}

// The references must be released before the array is freed, because the array holds the only
// pointers this list has to them. Null slots are skipped, and ulFlags keeps its value.
void OBJ_fn_vClearSequenceList(OBJ_st_SequenceList* pstList) {
    for (uint32_t i = 0; i < pstList->stSequences.m_ulCount; ++i)
        if (SEQ_st_Sequence* sequence = OBJ_fn_pstGetSequence(pstList, i)) SEQ_fn_vReleaseSequence(sequence);
    BAS_fn_vFreeArray(&pstList->stSequences);
    BAS_fn_vFreeArray(&pstList->stEntries);
}

void OBJ_fn_vFreeSequenceList(OBJ_st_SequenceList* pstList) {
    if (!pstList) return;
    OBJ_fn_vClearSequenceList(pstList);
    MEM_fn_vFree(pstList);
}

// Takes the reference that OBJ_fn_vClearSequenceList and OBJ_fn_vRemoveSequenceAt later give back.
// A null sequence is still pushed and takes up an index, which is why those two check for null.
void OBJ_fn_vAddSequence(OBJ_st_SequenceList* pstList, SEQ_st_Sequence* pstSequence) {
    if (pstSequence) ++pstSequence->m_uwReferenceCount;
    BAS_fn_ulPushValue(&pstList->stSequences, &pstSequence);
}

void OBJ_fn_vRemoveSequenceAt(OBJ_st_SequenceList* pstList, uint32_t ulIndex) {
    if (ulIndex >= pstList->stSequences.m_ulCount) return;
    // The sequence is fetched and released while its slot still exists; after the removal this
    // index no longer refers to it.
    if (SEQ_st_Sequence* sequence = OBJ_fn_pstGetSequence(pstList, ulIndex)) SEQ_fn_vReleaseSequence(sequence);
    BAS_fn_vRemoveAtOrdered(&pstList->stSequences, ulIndex);
}

OBJ_st_SequenceEntry* OBJ_fn_pPushArray20(BAS_st_Array<OBJ_st_SequenceEntry>* pstArray,
                                          const OBJ_st_SequenceEntry* pstEntry) {
    const uint32_t index = BAS_fn_ulPushValue(pstArray, pstEntry);
    // Looked up after the push by the returned index, so the caller gets the stored element and
    // not its own entry.
    return BAS_fn_pGetElement(pstArray, index);
}

void OBJ_fn_vPushSequenceEntry(OBJ_st_SequenceList* pstList, const OBJ_st_SequenceEntry* pstEntry) {
    OBJ_fn_pPushArray20(&pstList->stEntries, pstEntry);
}

void OBJ_fn_vFreeSequenceEntries(OBJ_st_SequenceList* pstList) { BAS_fn_vFreeArray(&pstList->stEntries); }

void OBJ_fn_vClearSequenceFlags(OBJ_st_SequenceList* pstList) { pstList->ulFlags = 0; }

void OBJ_fn_vSetSequenceFlag(OBJ_st_SequenceList* pstList, uint8_t ucFlag) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so larger numbers are ignored.
    // Flag 5 sets 0x20.
    if (ucFlag < 32) pstList->ulFlags |= 1u << ucFlag;
}

bool OBJ_fn_bTestSequenceFlag(const OBJ_st_SequenceList* pstList, uint8_t ucFlag) {
    return ucFlag < 32 && (pstList->ulFlags & (1u << ucFlag)) != 0;
}

// A null sequence slot still counts, so a list holding just that is not empty.
bool OBJ_fn_bIsSequenceListEmpty(const OBJ_st_SequenceList* pstList) {
    return pstList->stSequences.m_ulCount == 0 && pstList->stEntries.m_ulCount == 0 && pstList->ulFlags == 0;
}

// Starts the stored sequences on the object and then drops the posted entries, even when there is
// no manager to play anything. The sequences themselves stay in the list and can be replayed
// again.
void OBJ_fn_vReplaySequences(OBJ_st_SequenceList* pstList, OBJ_cl_GameObject* poObject) {
    SEQ_cl_SequenceManager* manager = SEQ_g_poSequenceManager;
    // The count is read once, so sequences added to the list while this loop runs are not played
    // by it.
    const uint32_t count = pstList->stSequences.m_ulCount;
    for (uint32_t i = 0; manager && i < count; ++i) {
        SEQ_st_Instance* instance = manager->GetPlaying(manager->PlaySequence(OBJ_fn_pstGetSequence(pstList, i), poObject));
        if (!instance) continue;
        // Set before the instance is started, so the mark is in place from its first moment of
        // play.
        instance->ucReleaseWhenEnded = 1;
        SEQ_fn_vPlaySequenceInstance(instance, 0);
    }
    OBJ_fn_vFreeSequenceEntries(pstList);
}

// Takes ownership of pstList: it is either stored on the object or freed here, so the caller must
// not use its pointer afterwards without reading it back from the object. A null list just clears
// the identity bit and leaves the stored pointer alone.
void OBJ_fn_vSetSequenceComponent(OBJ_cl_GameObject* poObject, OBJ_st_SequenceList* pstList) {
    if (!pstList) {
        if (poObject->m_ulIdentity & OBJ_k_Id_SequenceList)
            OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity & ~OBJ_k_Id_SequenceList);
        return;
    }
    if (!(poObject->m_ulIdentity & OBJ_k_Id_SequenceList))
        OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity | OBJ_k_Id_SequenceList);
    // Read after the identity change, so that an extended record attached by that call is seen.
    OBJ_st_Extended* e = poObject->m_pstExtended;
    if (!e) {
        OBJ_fn_vFreeSequenceList(pstList);
        return;
    }
    // Setting the list that is already attached must not free it, or the object would be left with
    // a dangling pointer.
    if (e->pstSequenceList && e->pstSequenceList != pstList) OBJ_fn_vFreeSequenceList(e->pstSequenceList);
    e->pstSequenceList = pstList;
}

namespace {

// The object's component, created and attached when missing; null when the
// object cannot hold one.
OBJ_st_SequenceList* seqComponentOf(OBJ_cl_GameObject* poObject) {
    OBJ_st_Extended* e = (poObject->m_ulIdentity & OBJ_k_Id_SequenceList) ? poObject->m_pstExtended : nullptr;
    if (e && e->pstSequenceList) return e->pstSequenceList;
    OBJ_fn_vSetSequenceComponent(poObject, OBJ_fn_pstNewSequenceList());
    // Read back from the object instead of keeping the new pointer, because
    // OBJ_fn_vSetSequenceComponent frees the list when there is no extended record.
    return poObject->m_pstExtended ? poObject->m_pstExtended->pstSequenceList : nullptr;
}

}  // namespace

// Appends to the same entries that OBJ_fn_bGetSequenceEvent reads and OBJ_fn_vReplaySequences
// discards. The runtime flag is raised only if the object could hold the message.
void OBJ_fn_vPostSequenceMessage(OBJ_cl_GameObject* poObject, const OBJ_st_SequenceMessage* pstMessage) {
    OBJ_st_SequenceList* list = seqComponentOf(poObject);
    if (!list) return;
    OBJ_fn_pPushArray20(&list->stEntries, pstMessage);
    poObject->m_ucRuntimeFlags |= OBJ_k_Rt_SequencePlayed;
}

void OBJ_fn_vRaiseSequenceFlag(OBJ_cl_GameObject* poObject, uint32_t ulBit) {
    // Tested before seqComponentOf, so a bad bit number does not attach a list to the object as a
    // side effect.
    if (ulBit >= 32) return;
    if (OBJ_st_SequenceList* list = seqComponentOf(poObject)) list->ulFlags |= 1u << ulBit;
}

void OBJ_fn_vResetSequenceFlags(OBJ_cl_GameObject* poObject) {
    OBJ_st_Extended* e = poObject->m_pstExtended;
    if (!(poObject->m_ulIdentity & OBJ_k_Id_SequenceList) || !e || !e->pstSequenceList) return;
    e->pstSequenceList->ulFlags = 0;
    // The identity bit goes only when sequences and entries are gone too; otherwise the list stays
    // in use with its flags at 0.
    if (OBJ_fn_bIsSequenceListEmpty(e->pstSequenceList))
        OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity & ~OBJ_k_Id_SequenceList);
}

void OBJ_fn_vResetSequenceMessageObject(OBJ_cl_GameObject* poObject) {
    // Only an object run by an AI instance is reset, and not when the
    // instance's second state bit asks to keep it.
    const AI_st_Instance* ai = (poObject->m_ulIdentity & OBJ_k_Id_AIInstance) ? poObject->m_pstAIInstance : nullptr;
    if (!ai || (ai->m_ucStateBits & AI_k_InstanceVariablesSet)) return;
    OBJ_fn_vResetGameObject(poObject, 0);
}

void OBJ_fn_vReleaseSequenceObject(OBJ_cl_GameObject* poObject) { OBJ_fn_vReleaseGameObject(poObject, 0); }

void OBJ_fn_vRelocateSequenceList(OBJ_st_SequenceList* pstList) {
    if (!MEM_fn_bBeginRelocation(pstList)) return;
    if (pstList->stSequences.m_pvData) BAS_fn_vRelocateArray(&pstList->stSequences);
    BAS_fn_vRelocateArray(&pstList->stEntries);
}

// ---- Game structure ------------------------------------------------------------------

OBJ_st_GameStruct* OBJ_fn_pstNewGameStructure() {
    auto* game = static_cast<OBJ_st_GameStruct*>(MEM_fn_pvAlloc(sizeof(OBJ_st_GameStruct)));
    OBJ_fn_vInitGameStructure(game);
    return game;
}

// Words 0 and 1, the pair that object searches test, start at 0; words 2 and 3 start at 0xFFFF.
void OBJ_fn_vInitGameStructure(OBJ_st_GameStruct* pstGame) { *pstGame = OBJ_st_GameStruct{{0, 0, 0xFFFF, 0xFFFF}}; }

void OBJ_fn_vFreeGameStructure(OBJ_st_GameStruct* pstGame) {
    if (pstGame) MEM_fn_vFree(pstGame);
}

void OBJ_fn_vCopyGameStructure(OBJ_st_GameStruct* pstDestination, const OBJ_st_GameStruct* pstSource) {
    *pstDestination = *pstSource;
}

// Clears word 1 alone; the other words keep their values, unlike in OBJ_fn_vInitGameStructure.
void OBJ_fn_vClearGameStructure(OBJ_st_GameStruct* pstGame) { pstGame->auwValues[1] = 0; }

// ---- Collision object and model ---------------------------------------------------------

OBJ_st_CollisionObject* OBJ_fn_pstNewCollisionObject() {
    auto* record = static_cast<OBJ_st_CollisionObject*>(MEM_fn_pvAlloc(sizeof(OBJ_st_CollisionObject)));
    OBJ_fn_vInitCollisionObject(record);
    return record;
}

// Both pointers must be null before the record is used, because setting a model or freeing the
// record releases any model pointer it finds.
void OBJ_fn_vInitCollisionObject(OBJ_st_CollisionObject* pstRecord) {
    pstRecord->pvSelectedEntry = nullptr;
    pstRecord->pstModel = nullptr;
}

// Gives back the record's reference to the model. The selected entry is not freed here.
void OBJ_fn_vFreeCollisionObject(OBJ_st_CollisionObject* pstRecord) {
    if (!pstRecord) return;
    if (pstRecord->pstModel) COL_fn_vReleaseCollisionModel(pstRecord->pstModel);
    MEM_fn_vFree(pstRecord);
}

void OBJ_fn_vSetCollisionObjectModel(OBJ_st_CollisionObject* pstRecord, COL_st_CollisionModel* pstModel) {
    // Without this check, setting the same model again would release it first; with a count of 1
    // that would drop the last reference before it could be raised again.
    if (pstRecord->pstModel == pstModel) return;
    if (pstRecord->pstModel) COL_fn_vReleaseCollisionModel(pstRecord->pstModel);
    pstRecord->pstModel = pstModel;
    if (pstModel) ++pstModel->m_uwReferenceCount;
}

void* OBJ_fn_pGetCollisionModelEntry(const COL_st_CollisionModel* pstModel, uint16_t uwIndex) {
    // With 3 entries, indices 0 to 2 are valid and 3 gives null, as does a missing model.
    if (!pstModel || uwIndex >= pstModel->m_uwEntryCount) return nullptr;
    return pstModel->m_ppvEntries[uwIndex];
}

void* OBJ_fn_pGetCollisionModelDefaultEntry(const COL_st_CollisionModel* pstModel) {
    // A default index outside the table gives no entry rather than a read past it.
    return OBJ_fn_pGetCollisionModelEntry(pstModel, pstModel ? pstModel->m_uwDefaultIndex : 0);
}

void* OBJ_fn_pGetCollisionEntry(const OBJ_cl_GameObject* poObject, uint16_t uwIndex) {
    const OBJ_st_CollisionObject* record = poObject->m_pstCollisionObject;
    if (!record) return nullptr;
    return OBJ_fn_pGetCollisionModelEntry(record->pstModel, uwIndex);
}

void OBJ_fn_vRelocateCollisionObject(OBJ_st_CollisionObject* pstRecord) {
    if (!MEM_fn_bBeginRelocation(pstRecord)) return;
    MEM_fn_vRelocate(pstRecord->pvSelectedEntry);
    // The pointer has to be relocated first, since the calls below use it to reach the model.
    MEM_fn_vRelocate(pstRecord->pstModel);
    if (pstRecord->pstModel && MEM_fn_bShouldFollow(pstRecord->pstModel))
        COL_fn_vRelocateCollisionModel(pstRecord->pstModel);
}

// ---- Collision info ---------------------------------------------------------------------

OBJ_st_CollisionInfo* OBJ_fn_pstGetCollisionInfo(const OBJ_cl_GameObject* poObject) {
    if (!(poObject->m_ulIdentity & OBJ_k_Id_CollisionInfo) || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstCollisionInfo;
}

// Scales the two inputs, adds them and limits the length of the sum to 0.4. Turning it off zeroes
// the inputs and the sum but leaves stFirstVector alone.
void OBJ_fn_vCombineCollisionVectors(OBJ_cl_GameObject* poObject, uint8_t ucOn) {
    OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    if (!info) return;
    info->ucCombine = ucOn;
    if (!ucOn) {
        info->stCombined = info->stInputA = info->stInputB = MATH_g_stZeroVector;
        return;
    }
    MATH_st_Vector& a = info->stInputA;
    MATH_st_Vector& b = info->stInputB;
    // The scaled values are written back into the inputs, so they must be set afresh before the
    // next call: with scale 0.5, an x of 1 becomes 0.5 now and 0.25 if combined again.
    a = {a.x * info->fScale1, a.y * info->fScale1, a.z * info->fScale1};
    b = {b.x * info->fScale2, b.y * info->fScale2, b.z * info->fScale2};
    MATH_st_Vector c{a.x + b.x, a.y + b.y, a.z + b.z};
    const float squared = c.x * c.x + c.y * c.y + c.z * c.z;
    constexpr float k_MaxLength = 0.4f;
    // Comparing squares saves the root for short vectors and keeps a zero sum away from the
    // division. A sum of (0.3, 0.4, 0) has square 0.25, above 0.16, so f is 0.4 / 0.5 = 0.8 and
    // the result is (0.24, 0.32, 0).
    if (squared > k_MaxLength * k_MaxLength) {
        const float f = k_MaxLength / std::sqrt(squared);
        c = {c.x * f, c.y * f, c.z * f};
    }
    info->stCombined = c;
}

uint8_t OBJ_fn_bGetCollisionCombineFlag(const OBJ_cl_GameObject* poObject) {
    const OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    return info ? info->ucCombine : 0;
}

void OBJ_fn_vSetCollisionFirstVector(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstVector) {
    if (OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject)) info->stFirstVector = *pstVector;
}

// The pointer leads into the object's own record, so writing through it changes the object and it
// must not outlive the record.
MATH_st_Vector* OBJ_fn_pGetCollisionFirstVector(const OBJ_cl_GameObject* poObject) {
    OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    return info ? &info->stFirstVector : nullptr;
}

MATH_st_Vector* OBJ_fn_pGetCollisionCombinedVector(const OBJ_cl_GameObject* poObject) {
    OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    return info ? &info->stCombined : nullptr;
}

uint8_t OBJ_fn_ucGetCollisionStateByte(const OBJ_cl_GameObject* poObject) {
    const OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    // An object without collision info also gives 0, so callers can't tell it from a state byte of
    // 0.
    return info ? info->aucState[2] : 0;
}

void OBJ_fn_vSetCollisionInfoLink(OBJ_cl_GameObject* poObject, void* pvLink) {
    OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    if (!info) return;
    // An object that is not visible keeps the first link it was given; a visible one takes each
    // new link, and a null pvLink then removes the old one.
    if (!info->pvLink || (poObject->m_ucRuntimeFlags & OBJ_k_Rt_Visible)) info->pvLink = pvLink;
}

void* OBJ_fn_pGetCollisionInfoLink(const OBJ_cl_GameObject* poObject) {
    const OBJ_st_CollisionInfo* info = OBJ_fn_pstGetCollisionInfo(poObject);
    // The link is handed out only while bit 0 of ucLinkFlags is set. OBJ_fn_vSetCollisionInfoLink
    // does not set that bit, so a stored link can still read as null.
    return (info && (info->ucLinkFlags & 0x01)) ? info->pvLink : nullptr;
}


namespace {
// Unlike seqComponentOf, this never creates a list, so asking for events leaves an object without
// one unchanged.
OBJ_st_SequenceList* seqEventList(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_SequenceList) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstSequenceList;
}
}  // namespace

int32_t OBJ_fn_lSequenceEventCount(OBJ_cl_GameObject* poObject) {
    const OBJ_st_SequenceList* list = seqEventList(poObject);
    // -1 means there is no list or no entry storage; 0 means the storage exists but holds no
    // entries.
    if (!list || !list->stEntries.m_pvData) return -1;
    return static_cast<int32_t>(list->stEntries.m_ulCount);
}

// On failure pstOut is left untouched; on success it is reset first, so the message fields keep
// their defaults unless the atom is an AI message.
bool OBJ_fn_bGetSequenceEvent(OBJ_cl_GameObject* poObject, uint32_t ulIndex, AI_st_MenuSequenceEvent* pstOut) {
    const OBJ_st_SequenceList* list = seqEventList(poObject);
    if (!list || ulIndex >= list->stEntries.m_ulCount) return false;
    SEQ_cl_Atom* atom = OBJ_fn_pstGetSequenceEntry(list, ulIndex)->poAtom;
    *pstOut = {};
    pstOut->m_pAtom = atom;
    // An entry without its atom is delivered as nothing: a sound event on
    // no event.
    pstOut->m_ucKind = atom ? atom->m_ucKind : SEQ_k_AtomSoundEvent;
    if (atom && atom->m_ucKind == SEQ_k_AtomAIMessage) {
        const auto* m = static_cast<const SEQ_cl_AtomAIMessage*>(atom);
        pstOut->m_ulMessage = m->m_ulValueA;
        pstOut->m_pParamObject = m->m_poMessageObject;
    }
    // Set for atoms of any kind, so m_ucKind has to be checked before this is used as a sound.
    pstOut->m_pvSoundDescription = atom;
    return true;
}

void OBJ_fn_vReleaseSequenceEvents(OBJ_cl_GameObject* poObject) {
    OBJ_st_SequenceList* list = seqEventList(poObject);
    if (!list) return;
    OBJ_fn_vFreeSequenceEntries(list);
    // The entries have just been freed, so sequences and flags alone decide whether the object
    // keeps its identity bit.
    if (list->stSequences.m_ulCount == 0 && list->ulFlags == 0)
        OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity & ~OBJ_k_Id_SequenceList);
}
