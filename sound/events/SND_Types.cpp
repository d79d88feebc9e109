/*
 * Keeps the registry of sound object types: a map from small integer ids to records holding
 * callbacks, a volume fade, per-object volumes and an effect chain. SND_fn_vInitSoundObjectTypes
 * empties the registry and registers type 0 with default callbacks; later registrations get the
 * next id. The setters look the record up under the sound lock and overwrite one part of it, while
 * effect edits also raise change flags on the chain. The lookup functions take no lock, and a
 * pointer they return lasts until SND_fn_vDesInitSoundObjectTypes frees the records. Some entries
 * call others that lock again, so the lock must be re-entrant.
 */
#include "sound/events/detail/SND_Types.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

// Ids are handed out as the map's count, and no entry ever creates a record
// under an id it was not handed: an id the map does not hold is refused, so
// two types can never share one.
VeskMap<int32_t, SND_tdstSoundObjectType*>& TypesMap() {
    // Being local to the function, the map is constructed on the first call, so registration does
    // not depend on the order in which globals of different source files are initialised.
    static VeskMap<int32_t, SND_tdstSoundObjectType*> s_oMap;
    return s_oMap;
}

// The functions from here to TypesChannelZero stand in for callbacks the game left null, so code
// calling through a completed table needs no null test for those slots. Outputs are optional: a
// null pointer is skipped.
void TypesZeroVector(SND_tdhSoundObject, _SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = {0.0f, 0.0f, 0.0f};
}
void TypesExtraParams(SND_tdhSoundObject, SND_tdhEventRef, float* pfPitch, float* pfPan, float* pfVolume) {
    if (pfPitch) *pfPitch = 1.0f;
    if (pfPan) *pfPan = 64.0f;
    if (pfVolume) *pfVolume = 1.0f;
}
int32_t TypesSwitchValue(SND_tdhSoundObject, int32_t) { return 0; }
float TypesGameParam(SND_tdhSoundObject, uint32_t) { return 0.0f; }
bool TypesGameFlag(SND_tdhSoundObject, uint32_t) { return false; }
bool TypesSourceEffect(SND_tdhSoundObject, _SoundParam*) { return false; }
// Unlike the other boolean defaults this one answers true, so a type without its own test counts
// as audible instead of being silenced.
bool TypesAudible(SND_tdhSoundObject, SND_st_Micro*) { return true; }
// The three axis defaults together form the identity basis, which describes an object with no
// rotation.
void TypesAxisX(SND_tdhSoundObject, _SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = {1.0f, 0.0f, 0.0f};
}
void TypesAxisY(SND_tdhSoundObject, _SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = {0.0f, 1.0f, 0.0f};
}
void TypesAxisZ(SND_tdhSoundObject, _SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = {0.0f, 0.0f, 1.0f};
}
// Same result as TypesZeroVector, but with the extra channel argument that the channel table's
// signature requires.
void TypesChannelZero(SND_tdhSoundObject, int32_t, _SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = {0.0f, 0.0f, 0.0f};
}

// The caller's table with every null slot but the auxiliary and multitrack
// ones replaced by its default.
SND_tdstSoundObjectTypeCallbacks TypesWithDefaults(const SND_tdstSoundObjectTypeCallbacks* pIn) {
    // A null table becomes an empty one, so each slot tested below receives its default. Working
    // on a copy leaves the caller's table untouched.
    SND_tdstSoundObjectTypeCallbacks s = pIn ? *pIn : SND_tdstSoundObjectTypeCallbacks{};
    if (!s.pfn_vGetPosition) s.pfn_vGetPosition = TypesZeroVector;
    if (!s.pfn_vGetVelocity) s.pfn_vGetVelocity = TypesZeroVector;
    if (!s.pfn_vGetExtraParams) s.pfn_vGetExtraParams = TypesExtraParams;
    if (!s.pfn_lGetSwitchValue) s.pfn_lGetSwitchValue = TypesSwitchValue;
    if (!s.pfn_fGetGameParam) s.pfn_fGetGameParam = TypesGameParam;
    if (!s.pfn_bGetGameFlag) s.pfn_bGetGameFlag = TypesGameFlag;
    if (!s.pfn_bGetSourceEffectData) s.pfn_bGetSourceEffectData = TypesSourceEffect;
    if (!s.pfn_bIsAudibleByMicro) s.pfn_bIsAudibleByMicro = TypesAudible;
    if (!s.pfn_vGetAxisX) s.pfn_vGetAxisX = TypesAxisX;
    if (!s.pfn_vGetAxisY) s.pfn_vGetAxisY = TypesAxisY;
    if (!s.pfn_vGetAxisZ) s.pfn_vGetAxisZ = TypesAxisZ;
    return s;
}

// The liveness callback stays null here, and SND_fn_bIsSoundObjectAlive takes that to mean that
// objects of the type are always alive.
SND_tdstChannelCallbacks TypesDefaultChannel() { return {TypesChannelZero, TypesChannelZero, nullptr, 1}; }

// Builds the record by placement new in memory from the sound allocator, which is why
// TypesFreeRecord has to run the destructor by hand before releasing it.
SND_tdstSoundObjectType* TypesNewRecord() {
    void* pv = SND_fn_pvMallocSnd(sizeof(SND_tdstSoundObjectType), alignof(SND_tdstSoundObjectType));
    auto* p = new (pv) SND_tdstSoundObjectType{};
    // -1 marks a type that has had no event yet; SND_fn_lGetLastSoundEventOfSoundObjectType
    // returns 0 for an unknown type, so the two cases can be told apart.
    p->lLastEvent = -1;
    // The timer handle must start as SND_k_hNoTimer, because the fade code and TypesFreeRecord
    // destroy whatever other handle they find there.
    p->stVolume = {0, 0, 0, SND_k_hNoTimer, 0, 0, 0, 0};
    return p;
}

// The record must still be in the map when this runs: SND_fn_vRemoveAllObjectVolumes finds it
// again through lTypeId, and would leave the object entries and their timers behind if the lookup
// failed.
void TypesFreeRecord(int32_t lTypeId, SND_tdstSoundObjectType* p) {
    SND_fn_vRemoveAllObjectVolumes(lTypeId);
    if (p->stVolume.hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(p->stVolume.hTimer);
    p->~SND_tdstSoundObjectType();
    SND_fn_vFreeSnd(p);
}

void TypesInvalid(const char* szEntry) {
    char szText[160];
    std::snprintf(szText, sizeof szText, "%s has been called with invalid type id.", szEntry);
    SND_fn_vDisplayError(8, szText);
}

}  // namespace

SND_tdstSoundObjectType* SND_fn_pstGetSoundObjectType(int32_t lTypeId) {
    auto* pNode = TypesMap().Find(lTypeId);
    return pNode != TypesMap().End() ? pNode->value : nullptr;
}

// For entries that should complain about an unknown id; szEntry is the function name shown in the
// message. The result is still null in that case, so callers have to test it.
SND_tdstSoundObjectType* SND_fn_pstGetSoundObjectTypeOrReport(int32_t lTypeId, const char* szEntry) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) TypesInvalid(szEntry);
    return p;
}

bool SND_fn_bIsRegisteredSoundObjectType(int32_t lTypeId) { return SND_fn_pstGetSoundObjectType(lTypeId) != nullptr; }

uint32_t SND_fn_ulGetSoundObjectTypeCount() { return TypesMap().GetCount(); }

SND_EffectChainDesc* SND_fn_pstGetSoundObjectTypeEffectChain(int32_t lTypeId) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    return p ? &p->oEffectChain : nullptr;
}

// Returns the new id. The count serves as the next free id because entries are removed only all
// together, by Clear: with types 0, 1 and 2 registered the count is 3, and 3 is the id given out.
// VolumesForTypes relies on this numbering having no gaps. pVolumeLine is kept as a pointer, not
// copied, so later changes to the line affect the type.
int32_t SND_fn_lAddSoundObjectType(const SND_tdstSoundObjectTypeCallbacks* pCallbacks, const SndReal* pVolumeLine) {
    SND_tdstSoundObjectType* p = TypesNewRecord();
    SND_ThreadSndLock oLock;
    const auto lId = static_cast<int32_t>(TypesMap().GetCount());
    TypesMap().InsertUnique(lId, p);
    p->pVolumeLine = pVolumeLine;
    p->stCallbacks = TypesWithDefaults(pCallbacks);
    p->stChannel = TypesDefaultChannel();
    return lId;
}

void SND_fn_vSetRetInfoSoundObjectType(int32_t lTypeId, const SND_tdstSoundObjectTypeCallbacks* pCallbacks) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) {
        TypesInvalid("SND_fn_vSetRetInfoSoundObjectType");
        return;
    }
    // Replaces the table as a whole. A slot that is null in the new table goes back to its default
    // and does not keep the callback set earlier; a null table changes nothing.
    if (pCallbacks) p->stCallbacks = TypesWithDefaults(pCallbacks);
}

void SND_fn_vSetSoundObjectTypeChannelCallbacks(int32_t lTypeId, const SND_tdstChannelCallbacks* pChannel) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) {
        TypesInvalid("SND_fn_vSetSoundObjectTypeChannelCallbacks");
        return;
    }
    if (pChannel) p->stChannel = *pChannel;
}

void SND_fn_vSetSoundObjectTypeExtraCallback(int32_t lTypeId, SND_tdpfnExtraTypeCallback pfnCallback) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    // An unknown id or a null callback is ignored without a message here, unlike in the
    // neighbouring setters.
    if (p && pfnCallback) p->pfnExtra = pfnCallback;
}

void SND_fn_vSetRetRollOffSoundObjectType(int32_t lTypeId, SND_tdpfnGetRollOff pfnCallback) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    // A null callback is refused with the same message as an unknown id, so a roll-off callback
    // can be replaced but not cleared through this entry.
    if (!p || !pfnCallback) {
        TypesInvalid("SND_fn_vSetRetRollOffSoundObjectType");
        return;
    }
    p->pfnGetRollOff = pfnCallback;
}

void SND_fn_vSetObjectNameSoundObjectType(int32_t lTypeId, SND_tdpfnGetObjectName pfnCallback) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p || !pfnCallback) {
        TypesInvalid("SND_fn_vSetObjectNameSoundObjectType");
        return;
    }
    p->pfnGetObjectName = pfnCallback;
}

// Returns true only if the type has a name callback. The buffer is emptied before the lookup, so a
// caller that ignores the result still reads a valid, empty string.
bool SND_fn_bGetSoundObjectName(SND_tdhSoundObject hObject, int32_t lTypeId, char* szBuffer, uint32_t ulLength) {
    if (!szBuffer || !ulLength) return false;
    szBuffer[0] = 0;
    SND_tdpfnGetObjectName pfn = nullptr;
    {
        // The lock covers just the fetch of the pointer; the game's callback then runs after this
        // scope has released it.
        SND_ThreadSndLock oLock;
        if (SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId)) pfn = p->pfnGetObjectName;
    }
    if (!pfn) return false;
    pfn(hObject, szBuffer, ulLength);
    // Ends the string even if the callback filled the buffer completely: with ulLength 16 the
    // terminator goes to index 15, cutting a longer name to 15 characters.
    szBuffer[ulLength - 1] = 0;
    return true;
}

void SND_fn_vSetMultitrack3DRetRollOffSoundObjectType(int32_t lTypeId, SND_tdpfnGetMultitrack3DRollOff pfnCallback) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p || !pfnCallback) {
        TypesInvalid("SND_fn_vSetMultitrack3DRetRollOffSoundObjectType");
        return;
    }
    p->pfnGetMultitrack3DRollOff = pfnCallback;
}

void SND_fn_vSetSoundObjectTypeInfoCallbacks(int32_t lTypeId, const SND_tdstSoundObjectTypeInfoCallbacks* pInfo) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) {
        TypesInvalid("SND_fn_vSetSoundObjectTypeInfoCallbacks");
        return;
    }
    if (pInfo) p->stInfo = *pInfo;
}

void SND_fn_vSetSynthSoundObjectCB(int32_t lTypeId, const SND_tdstSynthCallbacks* pCallbacks) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) {
        TypesInvalid("SND_fn_vSetSynthSoundObjectCB");
        return;
    }
    if (pCallbacks) p->stSynth = *pCallbacks;
}

int32_t SND_fn_lGetLastSoundEventOfSoundObjectType(int32_t lTypeId) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    return p ? p->lLastEvent : 0;
}

// Stores the editor id word from the event's block. A reference without an object leaves the
// previous event in place.
void SND_fn_vSetLastSoundEventOfType(int32_t lTypeId, const SND_tdhEventRef& hEvent) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    if (p && pEvent) p->lLastEvent = static_cast<int32_t>(SND_fn_ulBlockWord(pEvent, SND_k_ulEventEditorId));
}

// ucEffect is the position in the chain, so an effect has to be put there by
// SND_fn_lSetSoundObjectTypeEffectChain first; on an empty chain each index fails.
HRESULT SND_fn_lEnableSoundObjectTypeEffect(int32_t lTypeId, uint8_t ucEffect, uint8_t ucEnable) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p || ucEffect >= p->oEffectChain.m_oSettings.GetCount()) {
        SND_fn_vDisplayError(8, "");
        return E_FAIL;
    }
    SND_tdstEffectSettings& stSettings = p->oEffectChain.m_oSettings[ucEffect];
    // The flag is raised only on a real change, so repeating the same enable value does not mark
    // the chain again.
    if (stSettings.ulWord != ucEnable) {
        stSettings.ulWord = ucEnable;
        p->oEffectChain.m_ulEnablesChanged = 1;
    }
    return S_OK;
}

HRESULT SND_fn_lSetSoundObjectTypeEffectParams(int32_t lTypeId, uint8_t ucEffect, uint8_t ucParamId,
                                               uint8_t ucQualifier, const void* pvValue8) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p || ucEffect >= p->oEffectChain.m_oSettings.GetCount() || !pvValue8) {
        SND_fn_vDisplayError(8, "");
        return E_FAIL;
    }
    SND_tdstEffectParamValue& stValue = p->oEffectChain.m_oSettings[ucEffect].oMap[ucParamId];
    stValue.ucKind = ucQualifier;
    // Copies the full size of a_ucValue whatever the parameter's kind, so pvValue8 must point to
    // at least that many readable bytes.
    std::memcpy(stValue.a_ucValue, pvValue8, sizeof stValue.a_ucValue);
    p->oEffectChain.m_ulParamsChanged = 1;
    return S_OK;
}

HRESULT SND_fn_lSetSoundObjectTypeEffectChain(int32_t lTypeId, const VeskVector<SND_tdstEffectItem*>* pChain) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p) {
        SND_fn_vDisplayError(8, "");
        return E_FAIL;
    }
    // A null chain counts as an empty one, which is how a type's effects are removed.
    const uint32_t ulCount = pChain ? pChain->GetCount() : 0;
    SND_EffectChainDesc& oChain = p->oEffectChain;
    // A new chain starts every effect enabled with no parameters.
    oChain.ClearEffects();
    // A null item is replaced by a placeholder and not skipped, so the items after it keep the
    // positions they have in the caller's list.
    for (uint32_t i = 0; i < ulCount; ++i)
        oChain.AppendEffect((*pChain)[i] ? *(*pChain)[i] : SND_tdstEffectItem{0xFFFFFFFFu, 0}, SND_tdstEffectSettings{});
    oChain.m_ulChainChanged = 1;
    oChain.m_ulParamsChanged = 1;
    oChain.m_ulEnablesChanged = 1;
    return S_OK;
}

// Asks the type's callback whether the object still exists. An unknown type or a missing callback
// counts as alive, so nothing is invalidated for lack of information.
bool SND_fn_bIsSoundObjectAlive(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!p || !p->stChannel.pfn_bIsObjectAlive) return true;
    if (p->stChannel.pfn_bIsObjectAlive(hObject, lChannel)) return true;
    SND_tdstRequestList* pList = SND_fn_pGetRequestList();
    for (SND_tdstSoundRequest* r = pList->pFirst; r; r = r->pNext) {
        // Channel, object and type must all match, and only the first such request is marked
        // invalid; the request stays in the list.
        if (r->lChannel == lChannel && r->hObject == hObject && r->lTypeId == lTypeId) {
            r->bObjectValid = 0;
            break;
        }
    }
    return false;
}

void SND_fn_vInitSoundObjectTypes() {
    SND_ThreadSndLock oLock;
    // Clearing first makes a repeated start begin again at id 0, so the default type added next
    // always gets that id.
    SND_fn_vDesInitSoundObjectTypes();
    SND_fn_lAddSoundObjectType(nullptr, nullptr);
}

void SND_fn_vDesInitSoundObjectTypes() {
    SND_ThreadSndLock oLock;
    VeskMap<int32_t, SND_tdstSoundObjectType*>& oMap = TypesMap();
    // Only the records are freed inside the loop. The nodes stay until Clear, because both Next
    // and the lookup inside TypesFreeRecord still need them.
    for (auto* pNode = oMap.First(); pNode != oMap.End(); pNode = oMap.Next(pNode))
        TypesFreeRecord(pNode->key, pNode->value);
    oMap.Clear();
}
