/*
 * Keeps volumes at three levels, type, object and request, and adds them to a voice's parameters
 * in SND_fn_vApplyRequestVolumes. Levels are decibels and times are seconds, both held as
 * fixed-point numbers with 16 fraction bits; the public entries convert from float. A fade is not
 * stepped in the background: it stores its end points and a timer, and SND_fn_rReadVolumeFade
 * works out the level when asked and closes the fade once its time is up. The public entries that
 * touch this state take the sound lock, while the internal ones take none, except the request
 * fade. Volume lines are separate levels that types can point to.
 */
#include "sound/events/detail/SND_Volumes.h"

#include <climits>
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/events/detail/SND_Requests.h"
#include "sound/include/SNDinclude.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// The volume lines engine start made. The game gets their addresses; the
// setter and getter only go through an address that is still one of them,
// so a line freed at shutdown (or any stray pointer) is never written.
struct VolumesLine {
    // The game holds the address of this field, not of the node, so VolumesIsLine compares against
    // it.
    SndReal rLevel;
    VolumesLine* pNext;
};
VolumesLine* g_pVolumesLines = nullptr;

// Compares addresses and never reads through pLine, so a pointer to a line that has been freed can
// be tested.
bool VolumesIsLine(const SndReal* pLine) {
    for (const VolumesLine* p = g_pVolumesLines; p; p = p->pNext)
        if (&p->rLevel == pLine) return true;
    return false;
}

// Clamps before scaling. For example, -6 dB becomes -6 * 65536 = -393216, if the clamp leaves it
// unchanged.
SndReal VolumesFromDecibel(float fLevel) {
    SND_fn_vClampDecibel(&fLevel);
    return static_cast<SndReal>(fLevel * 65536.0f);
}

// Half a second becomes 32768. The product is formed in double, and there is no clamp: a negative
// time stays negative and is handled by the rTime <= 0 tests.
SndReal VolumesFromSeconds(float fSeconds) { return SND_fn_lTruncateFloat(double(fSeconds) * 65536.0); }

// Resets the handle after destroying the timer, so a second call on the same fade does nothing.
void VolumesDestroyTimer(SND_tdstVolumeFade* pFade) {
    if (pFade->hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(pFade->hTimer);
    pFade->hTimer = SND_k_hNoTimer;
}

// Destroys the running timer first, or its handle would be lost when the new one is stored. The
// caller must therefore read the present level, passed as rFrom, before this call. A direction of
// 1 means rising; 2 covers falling and equal levels.
void VolumesStartFade(SND_tdstVolumeFade* pFade, SndReal rFrom, SndReal rLevel, SndReal rTime, uint32_t ulCurve) {
    VolumesDestroyTimer(pFade);
    pFade->rStart = rFrom;
    pFade->rTarget = rLevel;
    pFade->ulCleared = 0;
    pFade->ulCurve = ulCurve;
    pFade->rDuration = rTime;
    pFade->rTimeOffset = 0;
    pFade->hTimer = SND_fn_hCreateGameTimer();
    pFade->ulDirection = rLevel > rFrom ? 1 : 2;
}

SND_tdstObjectVolume* VolumesFindObject(SND_tdstSoundObjectType* pType, SND_tdhSoundObject hObject) {
    for (SND_tdstObjectVolume* p = pType->stObjectVolumes.pFirst; p; p = p->pNext)
        if (p->hObject == hObject) return p;
    return nullptr;
}

// Appends without looking for an existing entry, so callers run VolumesFindObject first to keep
// one entry per object. Returns null when memory runs out.
SND_tdstObjectVolume* VolumesAddObject(SND_tdstSoundObjectType* pType, SND_tdhSoundObject hObject) {
    auto* p = static_cast<SND_tdstObjectVolume*>(SND_fn_pvMallocSnd(sizeof(SND_tdstObjectVolume)));
    if (!p) return nullptr;
    *p = {};
    p->hObject = hObject;
    // Must be set before the entry is used: setting a level or starting a fade begins by
    // destroying the timer named by this handle.
    p->stFade.hTimer = SND_k_hNoTimer;
    SND_tdstObjectVolumeList& l = pType->stObjectVolumes;
    p->pPrevious = l.pLast;
    if (l.pLast) l.pLast->pNext = p;
    else l.pFirst = p;
    l.pLast = p;
    p->pList = &l;
    ++l.ulCount;
    return p;
}

// Unlinks through the entry's own list pointer, so the type is not needed. The first and last
// pointers are corrected when the entry sits at an end, and p is invalid afterwards.
void VolumesFreeObject(SND_tdstObjectVolume* p) {
    VolumesDestroyTimer(&p->stFade);
    SND_tdstObjectVolumeList& l = *p->pList;
    if (p->pPrevious) p->pPrevious->pNext = p->pNext;
    else l.pFirst = p->pNext;
    if (p->pNext) p->pNext->pPrevious = p->pPrevious;
    else l.pLast = p->pPrevious;
    --l.ulCount;
    SND_fn_vFreeSnd(p);
}

// Clears the release flag on each request of this object and type, since several requests can
// share one object.
void VolumesKeepObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId) {
    for (SND_tdstSoundRequest* r = SND_fn_pGetRequestList()->pFirst; r; r = r->pNext)
        if (r->hObject == hObject && r->lTypeId == lTypeId) r->bReleaseObjectVolume = 0;
}

// Each object of the type that has requests, once (its requests are
// adjacent; a second fade call on the same object would find its target
// already set and cut the first one short).
template <class F>
void VolumesForObjectsOfType(int32_t lTypeId, bool bButOne, SND_tdhSoundObject hExcept, F&& fn) {
    // Tells "no object seen yet" apart from a real handle equal to hLast's starting value 0;
    // without it, a first object with handle 0 would be skipped. Likewise bButOne, not a special
    // handle value, says whether hExcept counts.
    bool bAny = false;
    SND_tdhSoundObject hLast = 0;
    for (SND_tdstSoundRequest* r = SND_fn_pGetRequestList()->pFirst; r; r = r->pNext) {
        if (r->lTypeId != lTypeId || (bButOne && r->hObject == hExcept)) continue;
        // Only the previous object is remembered. Requests for A, A, B give one call for A and one
        // for B, whereas A, B, A would call A twice.
        if (bAny && r->hObject == hLast) continue;
        bAny = true;
        hLast = r->hObject;
        // The loop reads r->pNext after this call, so fn must not remove requests from the list.
        fn(r->hObject);
    }
}

template <class F>
void VolumesForTypes(bool bButOne, int32_t lExcept, F&& fn) {
    // Walking 0 to n - 1 reaches each type because the registry gives out its count as the next
    // id, without gaps.
    const auto n = static_cast<int32_t>(SND_fn_ulGetSoundObjectTypeCount());
    for (int32_t lType = 0; lType < n; ++lType)
        if (!bButOne || lType != lExcept) fn(lType);
}

float VolumesToFloat(SndReal r) { return static_cast<float>(r) / 65536.0f; }

}  // namespace

// ---- Fades ----

SndReal SND_fn_rReadVolumeFade(SND_tdstVolumeFade* pFade, uint32_t ulTarget) {
    // With ulTarget set, the result is the final level and the fade is left untouched. A fade
    // without a timer is at rest on its target.
    if (ulTarget || pFade->hTimer == SND_k_hNoTimer) return pFade->rTarget;
    const int64_t e = int64_t(SND_fn_rGetCurrentTime(pFade->hTimer)) + pFade->rTimeOffset;
    if (pFade->rDuration > 0 && e < pFade->rDuration) {
        // The position runs from 0 to just below 65536. With a duration of 2 s (131072) and 0.5 s
        // elapsed (32768), it is (32768 << 16) / 131072 = 16384, a quarter of the way. The shift
        // needs 64 bits, as this example already exceeds a signed 32-bit value.
        const auto rPosition = static_cast<SndReal>((e << 16) / pFade->rDuration);
        return SND_fn_rInterpolateFadeLevel(rPosition, pFade->ulCurve, pFade->rStart, pFade->rTarget);
    }
    // Time is up, so this read ends the fade: the timer is released and later reads take the short
    // path above. Reading a level can therefore change the fade.
    SND_fn_vSetVolumeFadeLevel(pFade, pFade->rTarget);
    return pFade->rTarget;
}

// Sets a level at once and cancels a running fade; start and target become equal.
void SND_fn_vSetVolumeFadeLevel(SND_tdstVolumeFade* pFade, SndReal rLevel) {
    VolumesDestroyTimer(pFade);
    pFade->ulDirection = 0;
    pFade->rDuration = 0;
    pFade->rTimeOffset = 0;
    pFade->ulCurve = 0;
    pFade->ulCleared = 0;
    pFade->rStart = rLevel;
    pFade->rTarget = rLevel;
}

// ---- Type level ----

void SND_fn_vSetTypeVolume(int32_t lTypeId, SndReal rLevel) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vSetTypeVolume");
    if (p) SND_fn_vSetVolumeFadeLevel(&p->stVolume, rLevel);
}

void SND_fn_vSetTypeVolumeWithFade(int32_t lTypeId, SndReal rLevel, SndReal rTime, uint32_t ulCurve) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vSetTypeVolumeWithFade");
    if (!p) return;
    // A zero or negative time means an immediate change, which also keeps such durations out of
    // the fade.
    if (rTime <= 0) {
        SND_fn_vSetVolumeFadeLevel(&p->stVolume, rLevel);
        return;
    }
    // A fade over a running one starts from the level reached.
    const SndReal rFrom = SND_fn_rReadVolumeFade(&p->stVolume, 0);
    VolumesStartFade(&p->stVolume, rFrom, rLevel, rTime, ulCurve);
}

SndReal SND_fn_rGetTypeVolume(int32_t lTypeId, uint32_t ulTarget) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    // An unknown type yields 0, which is 0 dB and so adds nothing to a sum; no error is shown.
    return p ? SND_fn_rReadVolumeFade(&p->stVolume, ulTarget) : 0;
}

// ---- Object level ----

void SND_fn_vSetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, SndReal rLevel) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vSetObjectVolume");
    if (!p) return;
    SND_tdstObjectVolume* pEntry = VolumesFindObject(p, hObject);
    // 0 dB is represented by having no entry, so setting it deletes the entry and any fade on it
    // instead of storing a zero.
    if (rLevel == 0) {
        if (pEntry) VolumesFreeObject(pEntry);
        return;
    }
    if (!pEntry) pEntry = VolumesAddObject(p, hObject);
    if (!pEntry) {
        SND_fn_vDisplayError(10, "Cannot change volume for object, out of memory.");
        return;
    }
    SND_fn_vSetVolumeFadeLevel(&pEntry->stFade, rLevel);
}

// Fades from the object's present level, or from 0 dB if it has no entry. Nothing is allocated for
// an immediate change to 0.
void ChangeVolumeForObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, SndReal rLevel, SndReal rTime,
                                   uint32_t ulCurve) {
    if (rTime <= 0) {
        SND_fn_vSetObjectVolume(hObject, lTypeId, rLevel);
        return;
    }
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "ChangeVolumeForObjectWithFade");
    if (!p) return;
    SND_tdstObjectVolume* pEntry = VolumesFindObject(p, hObject);
    SndReal rFrom = 0;
    if (pEntry) {
        // Asking again for the target already set jumps straight to it and ends a running fade. If
        // that target is 0, the entry is deleted.
        if (rLevel == pEntry->stFade.rTarget) {
            SND_fn_vSetObjectVolume(hObject, lTypeId, rLevel);
            return;
        }
        rFrom = SND_fn_rReadVolumeFade(&pEntry->stFade, 0);
    } else {
        pEntry = VolumesAddObject(p, hObject);
        if (!pEntry) {
            SND_fn_vDisplayError(10, "ChangeVolumeForObjectWithFade> Cannot change volume for object, out of memory.");
            return;
        }
    }
    VolumesStartFade(&pEntry->stFade, rFrom, rLevel, rTime, ulCurve);
}

SndReal SND_fn_rGetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulTarget) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    SND_tdstObjectVolume* pEntry = p ? VolumesFindObject(p, hObject) : nullptr;
    if (!pEntry) return 0;
    // Has to be noted before the read, because the read clears the timer when the fade finishes;
    // the change from running to stopped is what reveals a fade that has just ended. A call here
    // may therefore free the entry, and pointers to it must not be kept across it.
    const bool bWasFading = pEntry->stFade.hTimer != SND_k_hNoTimer;
    const SndReal r = SND_fn_rReadVolumeFade(&pEntry->stFade, ulTarget);
    // A fade back to 0 dB leaves no entry once it is over.
    if (!ulTarget && bWasFading && pEntry->stFade.hTimer == SND_k_hNoTimer && r == 0) VolumesFreeObject(pEntry);
    return r;
}

void SND_fn_vRemoveObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    SND_tdstObjectVolume* pEntry = p ? VolumesFindObject(p, hObject) : nullptr;
    if (pEntry) VolumesFreeObject(pEntry);
}

// Frees the head until the list is empty; each call unlinks the entry it frees, so the head moves
// on. An unknown type does nothing.
void SND_fn_vRemoveAllObjectVolumes(int32_t lTypeId) {
    SND_tdstSoundObjectType* p = SND_fn_pstGetSoundObjectType(lTypeId);
    while (p && p->stObjectVolumes.pFirst) VolumesFreeObject(p->stObjectVolumes.pFirst);
}

// ---- Request level ----

void SND_fn_vSetRequestVolume(SndReal rLevel, int32_t lRequestId) {
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    if (!r) {
        SND_fn_vDisplayError(10, "Cannot change volume for request, request not found.");
        return;
    }
    // The fade is part of the request itself, so unlike an object's volume a level of 0 is stored
    // like any other.
    SND_fn_vSetVolumeFadeLevel(&r->stVolume, rLevel);
}

void SND_fn_vChangeVolumeSoundRequestWithFade(int32_t lRequestId, float fLevel, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    if (!r) return;
    const SndReal rLevel = VolumesFromDecibel(fLevel), rTime = VolumesFromSeconds(fTime);
    // An unchanged target also takes the immediate path, ending a fade that is still on its way
    // there.
    if (rTime <= 0 || rLevel == r->stVolume.rTarget) {
        SND_fn_vSetVolumeFadeLevel(&r->stVolume, rLevel);
        return;
    }
    // The present level is read while the arguments are evaluated, before VolumesStartFade
    // destroys the old timer.
    VolumesStartFade(&r->stVolume, SND_fn_rReadVolumeFade(&r->stVolume, 0), rLevel, rTime, ulCurve);
}

SndReal SND_fn_rGetRequestVolume(int32_t lRequestId, uint32_t ulTarget) {
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    return r ? SND_fn_rReadVolumeFade(&r->stVolume, ulTarget) : 0;
}

void SND_fn_vApplyRequestVolumes(const SND_tdstSoundRequest* pRequest, _SoundParam* pParam) {
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(pRequest->lTypeId);
    // Adds in 64 bits, then limits the result to the range from SND_k_rMinDecibel to INT32_MAX, so
    // large offsets cannot wrap around.
    auto floorAdd = [pParam](int64_t lAdd) {
        int64_t v = int64_t(pParam->rVolume) + lAdd;
        if (v < SND_k_rMinDecibel) v = SND_k_rMinDecibel;
        if (v > INT32_MAX) v = INT32_MAX;
        pParam->rVolume = static_cast<SndReal>(v);
    };
    // The line is read directly through the type's pointer, without the VolumesIsLine test, so a
    // line must outlive the types that use it.
    if (pType && pType->pVolumeLine) floorAdd(*pType->pVolumeLine);
    // The three levels are summed before the limit is applied, so they can offset each other: type
    // -6 dB (-393216), object +3 dB (196608) and request 0 give -196608, or -3 dB. A zero sum
    // leaves rVolume untouched. The cast is needed because reading may close a finished fade.
    const int64_t lSum = int64_t(SND_fn_rGetTypeVolume(pRequest->lTypeId, 0)) +
                         SND_fn_rGetObjectVolume(pRequest->hObject, pRequest->lTypeId, 0) +
                         SND_fn_rReadVolumeFade(const_cast<SND_tdstRequestFade*>(&pRequest->stVolume), 0);
    if (lSum != 0) floorAdd(lSum);
}

// ---- Public entries ----

void SND_fn_vChangeVolumeObject(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel) {
    SND_ThreadSndLock oLock;
    // Done before the level is set, and only by the two entries that name a single object; the
    // entries for many objects leave the release flags alone.
    VolumesKeepObjectVolume(hObject, lTypeId);
    SND_fn_vSetObjectVolume(hObject, lTypeId, VolumesFromDecibel(fLevel));
}

void SND_fn_vChangeVolumeObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel, float fTime,
                                        uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    VolumesKeepObjectVolume(hObject, lTypeId);
    ChangeVolumeForObjectWithFade(hObject, lTypeId, VolumesFromDecibel(fLevel), VolumesFromSeconds(fTime), ulCurve);
}

// Reaches only objects that have a request in the list at the time of the call; objects that start
// later are not affected, since the type's own level does not change.
void SND_fn_vChangeVolumeAllObjects(int32_t lTypeId, float fLevel) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vChangeVolumeAllObjects")) return;
    const SndReal r = VolumesFromDecibel(fLevel);
    VolumesForObjectsOfType(lTypeId, false, 0, [&](SND_tdhSoundObject h) { SND_fn_vSetObjectVolume(h, lTypeId, r); });
}

void SND_fn_vChangeVolumeAllObjectsWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vChangeVolumeAllObjectsWithFade")) return;
    const SndReal r = VolumesFromDecibel(fLevel), t = VolumesFromSeconds(fTime);
    VolumesForObjectsOfType(lTypeId, false, 0,
                            [&](SND_tdhSoundObject h) { ChangeVolumeForObjectWithFade(h, lTypeId, r, t, ulCurve); });
}

void SND_fn_vChangeVolumeAllObjectsButOne(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vChangeVolumeAllObjectsButOne")) return;
    const SndReal r = VolumesFromDecibel(fLevel);
    // Passing true makes hObject the exception whatever its value, even 0.
    VolumesForObjectsOfType(lTypeId, true, hObject,
                            [&](SND_tdhSoundObject h) { SND_fn_vSetObjectVolume(h, lTypeId, r); });
}

void SND_fn_vChangeVolumeAllObjectsButOneWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel,
                                                  float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vChangeVolumeAllObjectsButOneWithFade")) return;
    const SndReal r = VolumesFromDecibel(fLevel), t = VolumesFromSeconds(fTime);
    VolumesForObjectsOfType(lTypeId, true, hObject,
                            [&](SND_tdhSoundObject h) { ChangeVolumeForObjectWithFade(h, lTypeId, r, t, ulCurve); });
}

void SND_fn_vChangeVolumeObjectType(int32_t lTypeId, float fLevel) {
    SND_ThreadSndLock oLock;
    SND_fn_vSetTypeVolume(lTypeId, VolumesFromDecibel(fLevel));
}

void SND_fn_vChangeVolumeObjectTypeWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SND_fn_vSetTypeVolumeWithFade(lTypeId, VolumesFromDecibel(fLevel), VolumesFromSeconds(fTime), ulCurve);
}

// With types 0, 1 and 2 and lTypeId 1, types 0 and 2 change. The id is not checked, so one that
// names no type excludes nothing and the level goes to each type.
void SND_fn_vChangeVolumeObjectTypesButOne(int32_t lTypeId, float fLevel) {
    SND_ThreadSndLock oLock;
    const SndReal r = VolumesFromDecibel(fLevel);
    VolumesForTypes(true, lTypeId, [&](int32_t t) { SND_fn_vSetTypeVolume(t, r); });
}

void SND_fn_vChangeVolumeObjectTypesButOneWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    const SndReal r = VolumesFromDecibel(fLevel), d = VolumesFromSeconds(fTime);
    VolumesForTypes(true, lTypeId, [&](int32_t t) { SND_fn_vSetTypeVolumeWithFade(t, r, d, ulCurve); });
}

void SND_fn_vChangeVolumeAllObjectTypes(float fLevel) {
    SND_ThreadSndLock oLock;
    const SndReal r = VolumesFromDecibel(fLevel);
    VolumesForTypes(false, 0, [&](int32_t t) { SND_fn_vSetTypeVolume(t, r); });
}

void SND_fn_vChangeVolumeAllObjectTypesWithFade(float fLevel, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    const SndReal r = VolumesFromDecibel(fLevel), d = VolumesFromSeconds(fTime);
    VolumesForTypes(false, 0, [&](int32_t t) { SND_fn_vSetTypeVolumeWithFade(t, r, d, ulCurve); });
}

// With ulTarget 0 this gives the level at this moment and may drop an entry whose fade back to 0
// dB has ended; otherwise it gives the level the fade is heading for.
float SND_fn_fGetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulTarget) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_fGetObjectVolume")) return 0.0f;
    return VolumesToFloat(SND_fn_rGetObjectVolume(hObject, lTypeId, ulTarget));
}

float SND_fn_fGetVolumeSoundObjectType(int32_t lTypeId, uint32_t ulTarget) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_fGetVolumeSoundObjectType")) return 0.0f;
    return VolumesToFloat(SND_fn_rGetTypeVolume(lTypeId, ulTarget));
}

// ---- Volume lines ----

float SND_fn_fGetSoundVolumeLine(const SndReal* pLine) {
    SND_ThreadSndLock oLock;
    // An unknown address reads as 0.0, the same answer as a line standing at 0 dB.
    return pLine && VolumesIsLine(pLine) ? VolumesToFloat(*pLine) : 0.0f;
}

void SND_fn_vSetSoundVolumeLine(SndReal* pLine, float fLevel) {
    SND_ThreadSndLock oLock;
    // The level is stored without the clamp other setters use; the limit is applied when
    // SND_fn_vApplyRequestVolumes adds the line.
    if (pLine && VolumesIsLine(pLine)) *pLine = SND_fn_lTruncateFloat(double(fLevel) * 65536.0);
}

// The new line starts at 0 dB and goes to the head of the list. The list owns the memory, so the
// caller must not free the returned address.
SndReal* SND_fn_pAddVolumeLine() {
    SND_ThreadSndLock oLock;
    auto* p = static_cast<VolumesLine*>(SND_fn_pvMallocSnd(sizeof(VolumesLine)));
    p->rLevel = 0;
    p->pNext = g_pVolumesLines;
    g_pVolumesLines = p;
    return &p->rLevel;
}

void SND_fn_vFreeVolumeLines() {
    SND_ThreadSndLock oLock;
    while (VolumesLine* p = g_pVolumesLines) {
        // The head moves on before the node is freed, as its next pointer cannot be read
        // afterwards. Once a line is off the list, the getter and setter refuse its address.
        g_pVolumesLines = p->pNext;
        SND_fn_vFreeSnd(p);
    }
}

// ---- Multitrack channel tracks and curves ----

void SND_fn_vChangeVolumeMTTChannelTrack(float fLevel, float fTime, int32_t lChannel, int32_t lTrack,
                                         uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    // Without a voice manager the call has no effect. The manager takes the track before the
    // channel, the reverse of this function's order.
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager())
        pManager->SetMTTTrackVolume(VolumesFromDecibel(fLevel), VolumesFromSeconds(fTime), ulCurve, lTrack, lChannel);
}

float SND_fn_fGetVolumeMTTChannelTrack(int32_t lChannel, int32_t lTrack) {
    SND_ThreadSndLock oLock;
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager ? VolumesToFloat(pManager->GetMTTTrackVolume(lTrack, lChannel)) : 0.0f;
}

// Converts to fixed point and back around the curve lookup: a position of 0.5 goes in as 32768.
// Takes no lock, as it uses no fade or list from here.
float SND_fn_fGetFadeCurveValue(float fPosition, uint32_t ulCurve) {
    return VolumesToFloat(SND_fn_rGetFadeCurveValue(SND_fn_lTruncateFloat(double(fPosition) * 65536.0), ulCurve));
}
