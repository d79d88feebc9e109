/*
 * Keeps the game's spatial types and volumetric objects and ties them to the sound engine. A type
 * is registered either with the engine directly or through the propagation; on both routes the
 * callbacks receive the address of a SNDVolumetricSoundObject record, and most answers come from
 * its pOwner. A type has to exist before its objects do, and VPVS_Update must then run repeatedly
 * to move the objects on and free the finished ones. The VPVS_ functions share vpvsif_g under the
 * sound lock and look object handles up in its list, so an unlisted handle is refused without
 * being dereferenced.
 */
#include "sound/spatial/detail/VPVS_Interface.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Requests.h"

namespace {

// Both lists are singly linked through pNext or m_pNext and grow at the tail, so they stay in
// creation order. They own their entries: taking a type or an object off its list goes together
// with deleting it.
struct VpvsIfState {
    uint32_t bInitialised = 0;
    VPVS_tdstListenerCallbacks stListener = {nullptr, nullptr};
    VPVS_tdstSpatialType* pFirstType = nullptr;
    SNDVolumetricObject* pFirstObject = nullptr;
    // The game's two notification callbacks are held once for the whole module, not per type. The
    // latest setter call therefore decides what the forwarders call, whichever type it named.
    SND_tdpfnWaveMarkerCallback pfnWaveMarker = nullptr;
    SND_tdpfnResourceNotificationCallback pfnResourceNotification = nullptr;
};
VpvsIfState vpvsif_g;

// Fills two rows of three floats, position then direction; the 6 in the memset is 2 x 3. A missing
// callback leaves its row at zero. Callers hold the sound lock, so the game's listener callbacks
// run under it and must not wait for a thread that needs that lock.
void vpvsif_ReadListener(float (*pOut)[3]) {
    std::memset(pOut, 0, sizeof(float) * 6);
    if (vpvsif_g.stListener.pfnGetPosition) vpvsif_g.stListener.pfnGetPosition(pOut[0]);
    if (vpvsif_g.stListener.pfnGetDirection) vpvsif_g.stListener.pfnGetDirection(pOut[1]);
}

// A handle is the object's address as an integer. It is only compared with the addresses in the
// list, so a handle to a destroyed object is not read through. Both 0 and VPVS_k_hNoObject mean no
// object and end the search early.
SNDVolumetricObject* vpvsif_Find(VPVS_tdhVolumetricObject hObject) {
    if (hObject == 0 || hObject == VPVS_k_hNoObject) return nullptr;
    for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p; p = p->m_pNext)
        if (reinterpret_cast<VPVS_tdhVolumetricObject>(p) == hObject) return p;
    return nullptr;
}
// Used by the entries that act on a handle from the game. VPVS_fn_pGetVolumetricObject calls
// vpvsif_Find instead, so that a failed lookup there raises no error message.
SNDVolumetricObject* vpvsif_FindOrReport(VPVS_tdhVolumetricObject hObject) {
    SNDVolumetricObject* p = vpvsif_Find(hObject);
    if (!p) SND_fn_vDisplayError(8, "Invalid volumetric sound object.");
    return p;
}

// Walks the links rather than the objects, so removing the first entry needs no special case: pp
// then points at pFirstObject itself. An object that is not in the list changes nothing.
void vpvsif_Unlink(SNDVolumetricObject* pObject) {
    for (SNDVolumetricObject** pp = &vpvsif_g.pFirstObject; *pp; pp = &(*pp)->m_pNext)
        if (*pp == pObject) {
            *pp = pObject->m_pNext;
            return;
        }
}
// The object leaves the list before its destructor runs, so from then on neither a handle nor a
// record address leads to it. A caller that is walking the list must have read m_pNext beforehand.
void vpvsif_DestroyObject(SNDVolumetricObject* pObject) {
    vpvsif_Unlink(pObject);
    delete pObject;
}

// Compares addresses without reading through pType, so null, a freed type or a copy of a record
// gives false. The callers rely on this and test it before they touch lTypeHandle.
bool vpvsif_IsListedType(const VPVS_tdstSpatialType* pType) {
    for (const VPVS_tdstSpatialType* p = vpvsif_g.pFirstType; p; p = p->pNext)
        if (p == pType) return true;
    return false;
}

// The record of a sound the engine hands back: the owner only when the
// record belongs to a listed object (the engine may name a record of an
// object destroyed since).
SNDVolumetricObject* vpvsif_OwnerOfRecord(uintptr_t ulRecord) {
    for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p; p = p->m_pNext) {
        // The records are embedded in the followers and random effects, so the address of each
        // stRecord is what identifies a sound. ulRecord is compared as a number and never
        // dereferenced.
        for (uint32_t i = 0; i < p->GetFollowerCount(); ++i)
            if (reinterpret_cast<uintptr_t>(&p->GetFollower(i)->stRecord) == ulRecord) return p;
        for (const SNDRandomFX* f = p->GetFirstRandomFX(); f; f = f->pNext)
            if (reinterpret_cast<uintptr_t>(&f->stRecord) == ulRecord) return p;
    }
    return nullptr;
}

// ---- The direct type's callbacks: the engine's sound object is a record ----
SNDVolumetricSoundObject* vpvsif_Record(SND_tdhSoundObject hObject) {
    // Valid only for types registered here, where the engine's sound object is a record's address.
    // The record and its pOwner must outlive the sound, as the callbacks below read through both
    // without a check.
    return reinterpret_cast<SNDVolumetricSoundObject*>(hObject);
}
void vpvsif_GetPosition(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut) {
    const float* p = vpvsif_Record(hObject)->a_fDirectPosition;
    *pOut = {p[0], p[1], p[2]};
}
// 'F' for a follower, 'R' for a random effect, then the record's address.
void vpvsif_GetObjectName(SND_tdhSoundObject hObject, char* szBuffer, uint32_t ulLength) {
    if (!szBuffer || !ulLength) return;
    const SNDVolumetricSoundObject* pRecord = vpvsif_Record(hObject);
    // A follower's record at address 0x1a40 gives "F[0x1a40]". snprintf cuts a longer name to
    // ulLength, terminating zero included.
    std::snprintf(szBuffer, ulLength, "%c[0x%" PRIxPTR "]", pRecord->pOwner->GetKindLetter(pRecord),
                  static_cast<uintptr_t>(hObject));
}
void vpvsif_GetAuxiliary(SND_tdhSoundObject hObject, _SoundParam* pParam) {
    vpvsif_Record(hObject)->pOwner->GetFollowerPositions(pParam);
}
void vpvsif_GetVelocity(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut) {
    vpvsif_Record(hObject)->pOwner->GetVelocity(pOut);
}
void vpvsif_GetExtraParams(SND_tdhSoundObject hObject, SND_tdhEventRef, float* pfPitch, float* pfPan,
                           float* pfVolume) {
    vpvsif_Record(hObject)->pOwner->GetExtraParams(pfPitch, pfPan, pfVolume);
}
int32_t vpvsif_GetSwitchValue(SND_tdhSoundObject hObject, int32_t lSwitch) {
    return vpvsif_Record(hObject)->pOwner->GetSwitchValue(lSwitch);
}
float vpvsif_GetGameParam(SND_tdhSoundObject hObject, uint32_t ulIndex) {
    return vpvsif_Record(hObject)->pOwner->GetGameParam(ulIndex);
}
bool vpvsif_GetGameFlag(SND_tdhSoundObject hObject, uint32_t ulIndex) {
    return vpvsif_Record(hObject)->pOwner->GetGameFlag(ulIndex);
}
bool vpvsif_GetSourceEffectData(SND_tdhSoundObject hObject, _SoundParam* pParam) {
    return vpvsif_Record(hObject)->pOwner->GetSourceEffectData(pParam);
}
// The answer is the owner's alone: the micro is ignored, so it is the same for each micro. Direct
// and propagated types share this callback.
bool vpvsif_IsAudible(SND_tdhSoundObject hObject, SND_st_Micro*) {
    return vpvsif_Record(hObject)->pOwner->IsAudible();
}

// ---- The propagated type's callbacks: the propagation's game object is a record ----
void vpvsif_GetPropagatedPosition(void* pvRecord, float* pXYH, SNDZone** ppZone) {
    // Reads a_fPropagationPosition, whereas the direct type's callback reads a_fDirectPosition:
    // the record holds a separate position for each route.
    const SNDVolumetricSoundObject* r = static_cast<SNDVolumetricSoundObject*>(pvRecord);
    pXYH[0] = r->a_fPropagationPosition[0];
    pXYH[1] = r->a_fPropagationPosition[1];
    pXYH[2] = r->a_fPropagationPosition[2];
    // The zone belongs to the object, so all its records report the same one. A caller that needs
    // no zone passes null.
    if (ppZone) *ppZone = static_cast<SNDZone*>(r->pOwner->GetZone());
}
// Passes the conversion on to the game's type description. The argument order differs between the
// two sides: the propagation gives pXYHW before pZone, the game's pfnConvert takes pZone first.
// Without a pfnConvert, pOut is left as it was.
void vpvsif_ConvertPropagated(void* pvRecord, const float* pXYHW, SNDZone* pZone, float* pOut) {
    const SNDVolumetricSoundObject* r = static_cast<SNDVolumetricSoundObject*>(pvRecord);
    const VPVS_tdstSpatialType* pType = r->pOwner->GetSpatialType();
    if (pOut && pType && pType->stDesc.pfnConvert) pType->stDesc.pfnConvert(pvRecord, pZone, pXYHW, pOut);
}

// Acts on propagated types only. A handle of 0 is the null pointer VPSP_AddSoundObjectType
// returned, and -1 is the value set before registration; neither names a type that could be
// removed.
void vpvsif_RemoveEngineType(VPVS_tdstSpatialType* pType) {
    if (pType->bPropagated && pType->lTypeHandle != 0 && pType->lTypeHandle != -1)
        VPSP_RemoveSoundObjectType(reinterpret_cast<VPSP_tdstSoundType*>(pType->lTypeHandle));
}

// ---- Notification forwarders ----
// The engine delivers without the sound lock: the record is looked up and
// the game's callback read under it, and the game is called after it.
void vpvsif_ForwardWaveMarkers(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount) {
    if (lCount <= 0 || !pOccurrences) return;
    SND_tdpfnWaveMarkerCallback pfnGame = nullptr;
    {
        SND_ThreadSndLock oLock;
        // The first occurrence decides for the whole batch: if its record has a listed owner, the
        // game receives all lCount entries. Copying the pointer to pfnGame lets the lock end
        // before the call.
        if (vpvsif_OwnerOfRecord(pOccurrences[0].ulValue)) pfnGame = vpvsif_g.pfnWaveMarker;
    }
    if (pfnGame) pfnGame(pOccurrences, lCount);
}
void vpvsif_ForwardResourceNotifications(const _SND_tdstResourcePlayInfoOccurence* pOccurrences, int32_t lCount) {
    if (lCount <= 0 || !pOccurrences) return;
    SND_tdpfnResourceNotificationCallback pfnGame = nullptr;
    {
        SND_ThreadSndLock oLock;
        // Same scheme as for the wave markers, except that the record's address travels in the
        // second word of the occurrence.
        if (vpvsif_OwnerOfRecord(pOccurrences[0].a_ulWord[1])) pfnGame = vpvsif_g.pfnResourceNotification;
    }
    if (pfnGame) pfnGame(pOccurrences, lCount);
}

}  // namespace

// Only the first call takes the callbacks. A later one changes nothing and still returns 1, so new
// listener callbacks need a VPVS_Desinit first. Null is accepted and leaves the listener at zero
// position and direction.
int32_t VPVS_Init(const VPVS_tdstListenerCallbacks* pCallbacks) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_g.bInitialised) {
        vpvsif_g.stListener = pCallbacks ? *pCallbacks : VPVS_tdstListenerCallbacks{nullptr, nullptr};
        vpvsif_g.bInitialised = 1;
    }
    return 1;
}

// Objects go before types, because each object refers to its type through GetSpatialType. Handles
// and type pointers the game still holds are invalid afterwards.
void VPVS_Desinit() {
    SND_ThreadSndLock oLock;
    if (!vpvsif_g.bInitialised) return;
    while (vpvsif_g.pFirstObject) vpvsif_DestroyObject(vpvsif_g.pFirstObject);
    while (VPVS_tdstSpatialType* p = vpvsif_g.pFirstType) {
        vpvsif_g.pFirstType = p->pNext;
        vpvsif_RemoveEngineType(p);
        delete p;
    }
    // Also drops the listener and notification callbacks, so the next VPVS_Init starts from the
    // defaults.
    vpvsif_g = VpvsIfState();
}

// Copies the description, lists a new record and returns it; null comes back only for a null pDesc
// or when memory runs out. A failed registration still gives a listed record, so the result alone
// does not prove that the type can play.
VPVS_tdstSpatialType* VPVS_CreateSpatialType(const VPVS_tdstSpatialDesc* pDesc, const SndReal* pVolumeLine,
                                             uint32_t bUsePropagation) {
    SND_ThreadSndLock oLock;
    if (!pDesc) return nullptr;
    VPVS_tdstSpatialType* pType = new (std::nothrow) VPVS_tdstSpatialType();
    if (!pType) {
        SND_fn_vDisplayError(10, "Error while allocating a spatial type.");
        return nullptr;
    }
    pType->stDesc = *pDesc;
    // -1 marks a type without a registration, and the functions below test for it. The direct
    // route stores an index from the engine here, the propagated route a pointer, hence the
    // intptr_t cast.
    pType->lTypeHandle = -1;
    pType->bPropagated = bUsePropagation ? 1 : 0;
    if (bUsePropagation) {
        // Before the propagation starts the handle is null, and the row's
        // entries answer their uninitialised values.
        VPSP_tdstSoundTypeDescription stGame = {};
        // pfnRollOff and pfnOpenings stay null from the zero initialisation, which the
        // propagation's description allows.
        stGame.pfnPosition = vpvsif_GetPropagatedPosition;
        stGame.pfnVelocity = vpvsif_GetVelocity;
        stGame.pfnExtraParams = vpvsif_GetExtraParams;
        stGame.pfnSwitchValue = vpvsif_GetSwitchValue;
        stGame.pfnGameParam = vpvsif_GetGameParam;
        stGame.pfnGameFlag = vpvsif_GetGameFlag;
        stGame.pfnAudibleByMicro = vpvsif_IsAudible;
        stGame.pfnConvert = vpvsif_ConvertPropagated;
        pType->lTypeHandle = reinterpret_cast<intptr_t>(VPSP_AddSoundObjectType(&stGame, pVolumeLine));
    } else {
        SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
        stCallbacks.pfn_vGetPosition = vpvsif_GetPosition;
        stCallbacks.pfn_vGetAuxiliaryData = vpvsif_GetAuxiliary;
        stCallbacks.pfn_vGetVelocity = vpvsif_GetVelocity;
        stCallbacks.pfn_vGetExtraParams = vpvsif_GetExtraParams;
        stCallbacks.pfn_lGetSwitchValue = vpvsif_GetSwitchValue;
        stCallbacks.pfn_fGetGameParam = vpvsif_GetGameParam;
        stCallbacks.pfn_bGetGameFlag = vpvsif_GetGameFlag;
        // Set only when the game supplies the callback, so that otherwise the engine sees a null
        // entry instead of a forwarder with nothing behind it.
        if (pDesc->pfnGetSourceEffectData) stCallbacks.pfn_bGetSourceEffectData = vpvsif_GetSourceEffectData;
        stCallbacks.pfn_bIsAudibleByMicro = vpvsif_IsAudible;
        pType->lTypeHandle = SND_fn_lAddSoundObjectType(&stCallbacks, pVolumeLine);
        // Only a direct type gets a name callback, and only with a valid index: a negative result
        // means there is no engine type to attach it to.
        if (pType->lTypeHandle >= 0)
            SND_fn_vSetObjectNameSoundObjectType(static_cast<int32_t>(pType->lTypeHandle), vpvsif_GetObjectName);
    }
    pType->pNext = nullptr;
    VPVS_tdstSpatialType** pp = &vpvsif_g.pFirstType;
    while (*pp) pp = &(*pp)->pNext;
    *pp = pType;
    return pType;
}

void VPVS_DestroySpatialType(VPVS_tdstSpatialType* pType) {
    SND_ThreadSndLock oLock;
    // Found by the record's first word, as the game may pass a copy.
    for (VPVS_tdstSpatialType** pp = &vpvsif_g.pFirstType; *pp; pp = &(*pp)->pNext) {
        if (pType && (*pp)->stDesc.pfnGetOrientation == pType->stDesc.pfnGetOrientation) {
            VPVS_tdstSpatialType* pFound = *pp;
            // Objects of the type would keep reaching the record through the
            // engine: they go first.
            for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p;) {
                // Read before the test, since vpvsif_DestroyObject frees p and its link with it.
                SNDVolumetricObject* pNext = p->m_pNext;
                if (p->GetSpatialType() == pFound) vpvsif_DestroyObject(p);
                p = pNext;
            }
            *pp = pFound->pNext;
            // Must come before the delete, as it reads bPropagated and lTypeHandle from the
            // record.
            vpvsif_RemoveEngineType(pFound);
            delete pFound;
            return;
        }
    }
    SND_fn_vDisplayError(8, "Invalid object type handle");
}

namespace {

// A propagated spatial type's handle; null (refused by the propagation's
// entries) before the propagation started.
VPSP_tdstSoundType* vpvsif_PropagatedType(const VPVS_tdstSpatialType* pType) {
    return reinterpret_cast<VPSP_tdstSoundType*>(pType->lTypeHandle);
}

}  // namespace

// Here pType must be the listed record itself, as the address is compared; a copy, which
// VPVS_DestroySpatialType accepts, is ignored. bPropagated then tells how to read lTypeHandle: as
// a pointer for the propagation or as an index for the engine.
void VPVS_ChangeVolumeSpatialTypeWithFade(VPVS_tdstSpatialType* pType, float fVolume, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_IsListedType(pType) || pType->lTypeHandle == -1) return;
    if (pType->bPropagated)
        VPSP_ChangeVolumeObjectTypeWithFade(vpvsif_PropagatedType(pType), fVolume, fFade, ulCurve);
    else
        SND_fn_vChangeVolumeObjectTypeWithFade(int32_t(pType->lTypeHandle), fVolume, fFade, ulCurve);
}

void VPVS_SetWaveMarkerCallback(VPVS_tdstSpatialType* pType, SND_tdpfnWaveMarkerCallback pfnCallback) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_IsListedType(pType)) return;
    // Stored before the handle test, so the module's callback changes even when this type has no
    // registration. The engine is given the forwarder, not the game's function, and null when the
    // game clears its callback.
    vpvsif_g.pfnWaveMarker = pfnCallback;
    if (pType->lTypeHandle == -1) return;
    if (pType->bPropagated)
        VPSP_SetWaveMarkerCallback(vpvsif_PropagatedType(pType), pfnCallback ? vpvsif_ForwardWaveMarkers : nullptr);
    else
        SND_fn_vSetWaveMarkerCallback(int32_t(pType->lTypeHandle), pfnCallback ? vpvsif_ForwardWaveMarkers : nullptr);
}

void VPVS_SetResourceNotificationCallback(VPVS_tdstSpatialType* pType,
                                          SND_tdpfnResourceNotificationCallback pfnCallback) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_IsListedType(pType)) return;
    // Kept for the module as a whole, like the wave marker callback, and likewise replaced even if
    // the type's handle is -1.
    vpvsif_g.pfnResourceNotification = pfnCallback;
    if (pType->lTypeHandle == -1) return;
    if (pType->bPropagated)
        VPSP_SetResourceNotificationCallback(vpvsif_PropagatedType(pType),
                                             pfnCallback ? vpvsif_ForwardResourceNotifications : nullptr);
    else
        SND_fn_vSetResourceNotificationCallback(int32_t(pType->lTypeHandle),
                                                pfnCallback ? vpvsif_ForwardResourceNotifications : nullptr);
}

HRESULT VPVS_SetSpatialTypeEffectChain(VPVS_tdstSpatialType* pType, const VeskVector<SND_tdstEffectItem*>* pChain) {
    SND_ThreadSndLock oLock;
    // E_FAIL covers both an unlisted type and one that was never registered. Past this point the
    // result is whatever the propagation or the engine returns.
    if (!vpvsif_IsListedType(pType) || pType->lTypeHandle == -1) return E_FAIL;
    if (pType->bPropagated) return VPSP_SetSoundObjectTypeEffectChain(vpvsif_PropagatedType(pType), pChain);
    return SND_fn_lSetSoundObjectTypeEffectChain(int32_t(pType->lTypeHandle), pChain);
}

HRESULT VPVS_SetSpatialTypeEffectParams(VPVS_tdstSpatialType* pType, uint8_t ucEffect, uint8_t ucParamId,
                                        uint8_t ucQualifier, const void* pvValue8) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_IsListedType(pType) || pType->lTypeHandle == -1) return E_FAIL;
    if (pType->bPropagated)
        return VPSP_SetSoundObjectTypeEffectParams(vpvsif_PropagatedType(pType), ucEffect, ucParamId, ucQualifier,
                                                   pvValue8);
    return SND_fn_lSetSoundObjectTypeEffectParams(int32_t(pType->lTypeHandle), ucEffect, ucParamId, ucQualifier,
                                                  pvValue8);
}

HRESULT VPVS_EnableSpatialTypeEffect(VPVS_tdstSpatialType* pType, uint8_t ucEffect, uint8_t ucEnable) {
    SND_ThreadSndLock oLock;
    if (!vpvsif_IsListedType(pType) || pType->lTypeHandle == -1) return E_FAIL;
    if (pType->bPropagated) return VPSP_EnableSoundObjectTypeEffect(vpvsif_PropagatedType(pType), ucEffect, ucEnable);
    return SND_fn_lEnableSoundObjectTypeEffect(int32_t(pType->lTypeHandle), ucEffect, ucEnable);
}

// Each failure reports an error and returns VPVS_k_hNoObject, which vpvsif_Find rejects, so the
// game may store the result unchecked and later calls with it are refused.
VPVS_tdhVolumetricObject VPVS_CreateVolumetricObject(const VPVS_tdstVolumetricCreation* pCreation) {
    SND_ThreadSndLock oLock;
    if (!pCreation || !pCreation->pDesc) {
        SND_fn_vDisplayError(8, "Error while initializing Volumetric Object.");
        return VPVS_k_hNoObject;
    }
    VPVS_tdstSpatialType* pType = pCreation->pType;
    if (!vpvsif_IsListedType(pType)) {
        SND_fn_vDisplayError(8, "Invalid object type handle");
        return VPVS_k_hNoObject;
    }
    // Only one mismatch is refused: an object that wants propagation on a direct type. An object
    // without propagation is accepted on a propagated type.
    if (pCreation->pDesc->bUsePropagation && !pType->bPropagated) {
        SND_fn_vDisplayError(8,
                             "Cannot create a volumetric object that uses Propagation without initializing "
                             "VPVS_Init(bUseVPSP=TRUE).");
        return VPVS_k_hNoObject;
    }
    SNDVolumetricObject* pObject = new (std::nothrow) SNDVolumetricObject(pCreation->pvGame);
    if (!pObject) {
        SND_fn_vDisplayError(10, "Error while allocating memory at creation of Volumetric Object.");
        return VPVS_k_hNoObject;
    }
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    // The object joins the list before Init runs, so lookups by handle or by record already find
    // it during Init. A failed Init therefore has to go through vpvsif_DestroyObject, which
    // unlinks as well as deletes.
    SNDVolumetricObject** pp = &vpvsif_g.pFirstObject;
    while (*pp) pp = &(*pp)->m_pNext;
    *pp = pObject;
    if (!pObject->Init(pCreation->pDesc, aListener, pType)) {
        SND_fn_vDisplayError(8, "Error while initializing Volumetric Object.");
        vpvsif_DestroyObject(pObject);
        return VPVS_k_hNoObject;
    }
    return reinterpret_cast<VPVS_tdhVolumetricObject>(pObject);
}

void VPVS_DestroyVolumetricObject(VPVS_tdhVolumetricObject hObject) {
    SND_ThreadSndLock oLock;
    if (SNDVolumetricObject* p = vpvsif_FindOrReport(hObject)) vpvsif_DestroyObject(p);
}

void VPVS_StopVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    if (!p) return;
    // Written as a negation so that a NaN fade also counts as no fade, like zero and negative
    // values: the object is destroyed at once and its handle ends here. With a positive fade it
    // stays listed until VPVS_Update sees IsFinished.
    if (!(fFade > 0.f))
        vpvsif_DestroyObject(p);
    else
        p->StartTimedStop(fFade, ulCurve);
}

// Reads the listener once, so all objects of a pass work from the same position and direction.
// Finished objects are freed here, which makes their handles invalid without a call from the game.
void VPVS_Update() {
    SND_ThreadSndLock oLock;
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p;) {
        // Taken before Update and the possible destruction, after which p can no longer be read.
        SNDVolumetricObject* pNext = p->m_pNext;
        p->Update(aListener);
        if (p->IsFinished()) vpvsif_DestroyObject(p);
        p = pNext;
    }
}

// Acts on the objects listed at this moment; nothing is stored for later, so an object created
// afterwards is not paused by this call.
void VPVS_PauseAll(float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p; p = p->m_pNext) p->Pause(aListener, fFade, ulCurve);
}

void VPVS_ResumeAll(float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    for (SNDVolumetricObject* p = vpvsif_g.pFirstObject; p; p = p->m_pNext) p->Resume(aListener, fFade, ulCurve);
}

void VPVS_PauseVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    if (!p) return;
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    p->Pause(aListener, fFade, ulCurve);
}

void VPVS_ResumeVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    if (!p) return;
    float aListener[2][3];
    vpvsif_ReadListener(aListener);
    p->Resume(aListener, fFade, ulCurve);
}

// An unknown handle counts as finished, which suits a game that polls: once VPVS_Update has freed
// the object the answer stays 1. That lookup does report the invalid handle, though.
int32_t VPVS_IsVolumetricObjectFinished(VPVS_tdhVolumetricObject hObject) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    return p ? (p->IsFinished() ? 1 : 0) : 1;
}

// The result tells only whether the handle was found; SetParams gives no verdict on the values.
int32_t VPVS_SetVolumetricObjectParams(VPVS_tdhVolumetricObject hObject, const SNDVolumetricParams* pParams) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    if (!p) return 0;
    p->SetParams(pParams);
    return 1;
}

// Here 0 has two meanings: an unknown handle, which is also reported, or a refusal by
// SetRandomFXEvent. VPVS_ResetVolumetricObject answers in the same way for ResetFollowers.
int32_t VPVS_SetVolumetricObjectEvent(VPVS_tdhVolumetricObject hObject, int32_t lEditorId) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    return p && p->SetRandomFXEvent(lEditorId) ? 1 : 0;
}

int32_t VPVS_ResetVolumetricObject(VPVS_tdhVolumetricObject hObject, const VPVS_tdstFollowerEvents* pEvents,
                                   float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    return p && p->ResetFollowers(pEvents, fFade, ulCurve) ? 1 : 0;
}

int32_t VPVS_ChangeVolumeVolumetricObjectWithFade(VPVS_tdhVolumetricObject hObject, float fVolume, float fFade,
                                                  uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SNDVolumetricObject* p = vpvsif_FindOrReport(hObject);
    if (!p) return 0;
    p->ChangeVolume(fVolume, fFade, ulCurve);
    return 1;
}

void VPVS_ForceFollowersOff(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    if (SNDVolumetricObject* p = vpvsif_FindOrReport(hObject)) p->ForceFollowersOff(fFade, ulCurve);
}

void VPVS_ReleaseFollowers(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    if (SNDVolumetricObject* p = vpvsif_FindOrReport(hObject)) p->ReleaseFollowers(fFade, ulCurve);
}

// Gives null for an unknown handle without reporting it. The lock is released on return, so the
// pointer is good only until the object is destroyed, which VPVS_Update may do; a caller that uses
// it must rule that out.
SNDVolumetricObject* VPVS_fn_pGetVolumetricObject(VPVS_tdhVolumetricObject hObject) {
    SND_ThreadSndLock oLock;
    return vpvsif_Find(hObject);
}
