/*
 * Keeps the microphone list, checks and completes roll-offs, and fills the positional part of a
 * sound's parameter block. Once per frame SND_fn_vUpdateMicros asks the callbacks for each
 * microphone's pose, repairs the directions and writes them to the listener record, which it then
 * hands to the voice manager. SND_fn_vComputePositionalParams later puts that same record's
 * pointer in the blocks of the sounds. Neither of these two takes the library lock, so they rely
 * on the caller holding it, as the frame update does; the functions that add, remove or configure
 * take it themselves.
 */
#include "sound/events/detail/SND_Micro.h"

#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// Owns its nodes. pFirst, pLast and ulCount have to change together, since the count alone decides
// whether a microphone may be added.
SND_tdstMicroList g_stMicroList = {};
// All null until SND_fn_vInitMicros, a set call or the first update fills it; a null pfnPosition
// marks that state.
SND_tdstMicroCallbacks g_stMicroCallbacks = {};
bool g_bMicroDoppler = true;

// The most entries a multitrack roll-off callback may write; the parameter
// block keeps the first 16.
constexpr uint32_t kMicroRollOffScratch = 64;

// The three defaults describe a listener at rest at the origin, facing +z with +x on its right.
void MicroZero(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { *pOut = {0.0f, 0.0f, 0.0f}; }
void MicroFront(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { *pOut = {0.0f, 0.0f, 1.0f}; }
void MicroRight(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { *pOut = {1.0f, 0.0f, 0.0f}; }

// Null members are replaced one by one, so a caller may supply only some callbacks. The result has
// no null entry, which lets SND_fn_vUpdateMicros call all four without testing.
SND_tdstMicroCallbacks MicroDefaults(const SND_tdstMicroCallbacks* pIn) {
    SND_tdstMicroCallbacks s = pIn ? *pIn : SND_tdstMicroCallbacks{};
    if (!s.pfnPosition) s.pfnPosition = MicroZero;
    if (!s.pfnVelocity) s.pfnVelocity = MicroZero;
    if (!s.pfnFront) s.pfnFront = MicroFront;
    if (!s.pfnRight) s.pfnRight = MicroRight;
    return s;
}

// A direction the renderer can use: a zero vector becomes the axis given,
// and one whose length is far from 1 is scaled to unit length.
void MicroRepair(_SND_tdstVectorFloat* pV, const _SND_tdstVectorFloat& stForZero) {
    // Has to come before the scaling, which divides by the length.
    if (pV->x == 0.0f && pV->y == 0.0f && pV->z == 0.0f) *pV = stForZero;
    const float n = SND_fn_fPseudoNormeVectorSnd(pV);
    // Lengths from 0.55 to 1.45 pass unchanged, so the result is only roughly of unit length: 1.4
    // stays 1.4, while 2.0 is divided down to 1.0.
    if (n < 0.55f || n > 1.45f) {
        pV->x /= n;
        pV->y /= n;
        pV->z /= n;
    }
}

// Compares addresses and does not read through pMicro, so a pointer to a microphone already freed
// can be asked about.
bool MicroIsListed(const SND_tdstMicro* pMicro) {
    for (const SND_tdstMicro* p = g_stMicroList.pFirst; p; p = p->pNext)
        if (p == pMicro) return true;
    return false;
}

// The microphone must be listed: the unlinking trusts its neighbours' pointers, and a stranger
// with no neighbours would empty the list.
void MicroFree(SND_tdstMicro* pMicro) {
    if (pMicro->pPrevious) pMicro->pPrevious->pNext = pMicro->pNext;
    else g_stMicroList.pFirst = pMicro->pNext;
    if (pMicro->pNext) pMicro->pNext->pPrevious = pMicro->pPrevious;
    else g_stMicroList.pLast = pMicro->pPrevious;
    --g_stMicroList.ulCount;
    // The manager was given the listener record by AddMicro, so it is told to let go before the
    // record is freed.
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->KillMicro();
    SND_fn_vFreeMicroRecord(pMicro->pListener);
    SND_fn_vFreeSnd(pMicro);
}

// The object's frame applied to a vector local to it.
_SND_tdstVectorFloat MicroToWorld(const _SND_tdstVectorFloat& v, const _SND_tdstVectorFloat& x,
                                  const _SND_tdstVectorFloat& y, const _SND_tdstVectorFloat& z,
                                  const _SND_tdstVectorFloat& origin) {
    // Each component of v scales one axis, then the origin is added. With v = (0, 0, 2), z = (1,
    // 0, 0) and origin (5, 0, 0) the result is (7, 0, 0).
    return {v.x * x.x + v.y * y.x + v.z * z.x + origin.x, v.x * x.y + v.y * y.y + v.z * z.y + origin.y,
            v.x * x.z + v.y * y.z + v.z * z.z + origin.z};
}

}  // namespace

// Play events keep it at 28, the extra-parameter events at 24.
bool SND_fn_bGetEventRollOff(const _SND_tdstBlockEvent* pEvent, _RollOffParam* pOut) {
    // The event's kind decides where its roll-off lies; kinds without one return false and leave
    // pOut as it was.
    const uint32_t ulKind = SND_fn_ulBlockWord(pEvent, SND_k_ulEventKind);
    uint32_t ulOffset;
    if (ulKind == 1) ulOffset = 28;
    else if ((ulKind >= 5 && ulKind <= 7) || ulKind == 9) ulOffset = 24;
    else return false;
    _RollOffParam st;
    // The block is raw bytes, so the roll-off is copied out rather than read through a cast
    // pointer.
    std::memcpy(&st, pEvent->a_ucBytes + ulOffset, sizeof st);
    // Four times -2.0 means the event brings no roll-off of its own. If only some fields are -2.0
    // the roll-off counts as present and is returned with those markers in it.
    if (st.fSaturation == -2.0f && st.fClamp == -2.0f && st.fFadeStart == -2.0f && st.fFadeEnd == -2.0f) return false;
    *pOut = st;
    return true;
}

// ---- Microphones ----

SND_tdstMicroList* SND_fn_pGetMicroList() { return &g_stMicroList; }
bool SND_fn_bIsDopplerOn() { return g_bMicroDoppler; }

void SND_fn_vInitMicros() {
    SND_ThreadSndLock oLock;
    // This takes the lock a second time on the same thread, so the lock has to be re-entrant.
    SND_fn_vKillAllMicros();
    g_stMicroCallbacks = MicroDefaults(nullptr);
    g_bMicroDoppler = true;
}

// A second microphone is refused with SND_k_pNoMicro, which the caller must compare against; the
// existing one is not replaced.
SND_tdstMicro* SND_fn_pAddMicro() {
    SND_ThreadSndLock oLock;
    if (g_stMicroList.ulCount >= 1) {
        SND_fn_vDisplayError(8, "Only one microphone can be added.");
        return SND_k_pNoMicro;
    }
    auto* p = static_cast<SND_tdstMicro*>(SND_fn_pvMallocSnd(sizeof(SND_tdstMicro)));
    *p = {};
    p->pListener = SND_fn_pNewMicroRecord(nullptr);
    p->pPrevious = g_stMicroList.pLast;
    if (g_stMicroList.pLast) g_stMicroList.pLast->pNext = p;
    else g_stMicroList.pFirst = p;
    g_stMicroList.pLast = p;
    p->pList = &g_stMicroList;
    ++g_stMicroList.ulCount;
    // Without a voice manager the microphone is just listed, and the manager gets no AddMicro for
    // it from here.
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->AddMicro(p->pListener);
    return p;
}

void SND_fn_vKillMicro(SND_tdstMicro* pMicro) {
    SND_ThreadSndLock oLock;
    // Null, unknown and already killed microphones are ignored.
    if (pMicro && MicroIsListed(pMicro)) MicroFree(pMicro);
}

void SND_fn_vKillAllMicros() {
    SND_ThreadSndLock oLock;
    while (g_stMicroList.pFirst) MicroFree(g_stMicroList.pFirst);
    g_stMicroList = {};
}

void SND_fn_vSetMicroCallbacks(const SND_tdstMicroCallbacks* pCallbacks) {
    SND_ThreadSndLock oLock;
    // A null argument brings all the defaults back.
    g_stMicroCallbacks = MicroDefaults(pCallbacks);
}

void SND_fn_vUpdateMicros() {
    // Covers an update that runs before any initialisation. Testing one member is enough, because
    // MicroDefaults fills all four together.
    if (!g_stMicroCallbacks.pfnPosition) g_stMicroCallbacks = MicroDefaults(nullptr);
    for (SND_tdstMicro* p = g_stMicroList.pFirst; p; p = p->pNext) {
        // The order position, velocity, front, right is the one SND_fn_vSetMicroRecord is given
        // and must stay.
        _SND_tdstVectorFloat a_st[4];
        g_stMicroCallbacks.pfnPosition(p, &a_st[0]);
        g_stMicroCallbacks.pfnVelocity(p, &a_st[1]);
        g_stMicroCallbacks.pfnFront(p, &a_st[2]);
        g_stMicroCallbacks.pfnRight(p, &a_st[3]);
        MicroRepair(&a_st[2], {65536.0f, 0.0f, 0.0f});
        MicroRepair(&a_st[3], {0.0f, 65536.0f, 0.0f});
        SND_fn_vSetMicroRecord(p->pListener, a_st);
        if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->SetPosMicro(p->pListener);
    }
}

void SND_fn_vSetSoundDopplerFactor(float fFactor) {
    SND_ThreadSndLock oLock;
    // Only a factor of exactly zero switches Doppler off; the positional step then flags the
    // sounds of objects.
    g_bMicroDoppler = fFactor != 0.0f;
    // The factor goes on as 16.16 fixed point: 1.5 becomes 98304.
    const SndReal r = SND_fn_lTruncateFloat(double(fFactor) * 65536.0);
    SND_fn_vSetDopplerFactor(r);
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->SetDopplerFactor(r);
}

// ---- Roll-offs ----

bool SND_fn_bCheckRollOff(const _RollOffParam* p, const char** pszMessage) {
    const char* szDummy;
    // Lets the tests below write their message without asking whether the caller wants it.
    if (!pszMessage) pszMessage = &szDummy;
    const float fSat = p->fSaturation, fBack = p->fClamp, fLin = p->fFadeStart, fInaud = p->fFadeEnd;
    // -1.0 switches a distance off.
    const bool bLin = fLin != -1.0f, bInaud = fInaud != -1.0f;
    // Equal distances pass here and are refused by the stricter order test further down.
    if (bLin && bInaud && fLin > fInaud) {
        *pszMessage = "RollOff's DistInaudible must be greater than TransitLinear.";
        return false;
    }
    if (fSat == -1.0f) {
        *pszMessage = "RollOff's DistSatur cannot be disabled.";
        return false;
    }
    // Written as a negation so that a NaN is refused as well.
    if (!(fSat > 0.0f)) {
        *pszMessage = "RollOff's DistSatur must be greater than 0.0";
        return false;
    }
    if (fBack != -1.0f && fBack < fSat) {
        *pszMessage = "RollOff's BackGround must be greater than Saturation";
        return false;
    }
    // Saturation 5, linear 20 and inaudible 50 pass; saturation 30 with the same two is refused.
    if (bLin && bInaud && !(fSat <= fLin && fLin < fInaud)) {
        *pszMessage =
            "RollOff's distances must respect: Saturation Distance < TransitToLinear Distance < Inaudible distance.";
        return false;
    }
    // The two distances go together: linear 20 with inaudible -1.0 is refused, both at -1.0 are
    // accepted.
    if (bLin != bInaud) {
        *pszMessage = "RollOff's Transition and inaudible distances are not in phase.";
        return false;
    }
    *pszMessage = "";
    return true;
}

void SND_fn_vCopyRollOff(const _RollOffParam* pSource, _RollOffParam* pDestination) {
    const char* szMessage = nullptr;
    // A failed check is reported but does not stop the copy.
    if (!SND_fn_bCheckRollOff(pSource, &szMessage)) SND_fn_vDisplayError(8, szMessage);
    *pDestination = *pSource;
    _RollOffParam stDefault;
    SND_fn_vGetDefaultRollOff(&stDefault);
    // -2.0 asks for the default, field by field: a source with fSaturation 5 and both fade
    // distances at -2.0 keeps the 5 and takes the default's fades.
    if (pDestination->fSaturation == -2.0f) pDestination->fSaturation = stDefault.fSaturation;
    if (pDestination->fClamp == -2.0f) pDestination->fClamp = stDefault.fClamp;
    if (pDestination->fFadeStart == -2.0f) pDestination->fFadeStart = stDefault.fFadeStart;
    if (pDestination->fFadeEnd == -2.0f) pDestination->fFadeEnd = stDefault.fFadeEnd;
}

void SND_fn_vSetDefaultSoundRollOff(const _RollOffParam* pRollOff) {
    SND_ThreadSndLock oLock;
    // Preset for the null case, where the check that would write a message is not run.
    const char* szMessage = "SND_fn_vSetDefaultSoundRollOff has been called with a null roll-off.";
    if (!pRollOff || !SND_fn_bCheckRollOff(pRollOff, &szMessage)) {
        SND_fn_vDisplayError(8, szMessage);
        return;
    }
    // Reached with a valid roll-off only, so a refused one leaves the current default in force.
    SND_fn_vSetDefaultRollOff(pRollOff);
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->SetDefaultRollOff(pRollOff);
}

bool SND_fn_bGetRollOffStaticParameter(const SND_tdhEventRef& hEvent, _RollOffParam* pOut) {
    SND_ThreadSndLock oLock;
    const _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    // False here leaves pOut untouched, whereas the false at the end comes with the default
    // roll-off written to it.
    if (!pEvent || !pOut) return false;
    if (SND_fn_bGetEventRollOff(pEvent, pOut)) return true;
    SND_fn_vGetDefaultRollOff(pOut);
    return false;
}

void SND_fn_vComputeTypeRollOff(SND_tdhSoundObject hObject, int32_t lTypeId, _SoundParam* pParam) {
    pParam->ucFlags &= static_cast<uint8_t>(~SND_k_ucParamOwnRollOff);
    pParam->ulTrackRollOffCount = SND_k_ulMaxTrackEntries;
    // Track -1 with every distance off marks an unused entry.
    for (SND_tdstTrackRollOff& e : pParam->a_stTrackRollOffs) e = {-1, {-1.0f, -1.0f, -1.0f, -1.0f}};
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(lTypeId);
    if (pType && pType->pfnGetMultitrack3DRollOff) {
        // Larger than what the block keeps, so a callback that writes up to 64 entries stays
        // inside it.
        SND_tdstMultitrackRollOff a_stScratch[kMicroRollOffScratch] = {};
        int32_t n = pType->pfnGetMultitrack3DRollOff(hObject, a_stScratch, kMicroRollOffScratch);
        if (n > int32_t(SND_k_ulMaxTrackEntries)) {
            SND_fn_vDisplayError(8, "The multitrack 3D roll-off callback answered more than 16 tracks; 16 are kept.");
            n = SND_k_ulMaxTrackEntries;
        }
        // An answer of 3 sets the count to 3 and leaves entries 3 to 15 at track -1; zero or less
        // keeps the count at its maximum with all entries unused.
        if (n > 0) {
            for (int32_t i = 0; i < n; ++i) {
                pParam->a_stTrackRollOffs[i].lTrack = a_stScratch[i].lTrack;
                SND_fn_vCopyRollOff(&a_stScratch[i].stRollOff, &pParam->a_stTrackRollOffs[i].stRollOff);
            }
            pParam->ulTrackRollOffCount = static_cast<uint32_t>(n);
            pParam->ucFlags |= SND_k_ucParamOwnRollOff;
        }
    }
    // Stays at -2.0 throughout when the type gives no roll-off for the object.
    pParam->stRollOff = {-2.0f, -2.0f, -2.0f, -2.0f};
    _RollOffParam stRollOff;
    // stRollOff is read only when the callback returned true, as it is not initialised here.
    if (hObject != SND_k_hNoSoundObject && pType && pType->pfnGetRollOff && pType->pfnGetRollOff(hObject, &stRollOff)) {
        SND_fn_vCopyRollOff(&stRollOff, &pParam->stRollOff);
        pParam->ucFlags |= SND_k_ucParamOwnRollOff;
    }
}

// ---- Positional parameters ----

void SND_fn_vComputePositionalParams(int32_t lChannel, int32_t lTypeId, _SoundParam* pParam, bool bPositional,
                                     SND_tdhSoundObject hObject) {
    // A sound that is not positional, or whose type is unknown, keeps its block as it came.
    if (!bPositional) return;
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(lTypeId);
    if (!pType) return;
    const SND_tdstSoundObjectTypeCallbacks& cb = pType->stCallbacks;
    pParam->ucFlags = 0;
    // Channel -1 means the object itself; other values name one of its channels.
    if (lChannel == -1) {
        if (cb.pfn_vGetAuxiliaryData) {
            cb.pfn_vGetAuxiliaryData(hObject, pParam);
            pParam->ucFlags |= SND_k_ucParamNoDoppler;
        }
        if (hObject != SND_k_hNoSoundObject) {
            cb.pfn_vGetPosition(hObject, &pParam->stPosition);
            cb.pfn_vGetVelocity(hObject, &pParam->stVelocity);
            if (!g_bMicroDoppler) pParam->ucFlags |= SND_k_ucParamNoDoppler;
        } else {
            // Without an object there is nothing to place, so the sound is 2D, at the origin and
            // at rest.
            pParam->ucFlags |= SND_k_ucParam2D | SND_k_ucParamNoDoppler;
            pParam->stPosition = {0.0f, 0.0f, 0.0f};
            pParam->stVelocity = {0.0f, 0.0f, 0.0f};
        }
        pParam->ucPan = 64;
    } else {
        const SND_tdstChannelCallbacks& ch = pType->stChannel;
        // Both channel callbacks are optional. Zero vectors put a local channel at the object's
        // own position, moving with it.
        _SND_tdstVectorFloat stPos = {}, stVel = {};
        if (ch.pfn_vGetChannelPosition) ch.pfn_vGetChannelPosition(hObject, lChannel, &stPos);
        if (ch.pfn_vGetChannelVelocity) ch.pfn_vGetChannelVelocity(hObject, lChannel, &stVel);
        if (ch.bChannelInWorld) {
            pParam->stPosition = stPos;
            pParam->stVelocity = stVel;
        } else {
            _SND_tdstVectorFloat x, y, z, p, v;
            cb.pfn_vGetAxisX(hObject, &x);
            cb.pfn_vGetAxisY(hObject, &y);
            cb.pfn_vGetAxisZ(hObject, &z);
            cb.pfn_vGetPosition(hObject, &p);
            cb.pfn_vGetVelocity(hObject, &v);
            pParam->stPosition = MicroToWorld(stPos, x, y, z, p);
            // The object's velocity takes the place of the origin, so the channel's own motion is
            // added to the object's.
            pParam->stVelocity = MicroToWorld(stVel, x, y, z, v);
        }
        pParam->ucPan = 64;
    }
    // Has to follow the reset of ucFlags above, since it sets its roll-off flag in the same byte.
    SND_fn_vComputeTypeRollOff(hObject, lTypeId, pParam);
    pParam->ulSwitchValuesPresent = 0;
    pParam->lMicroCount = static_cast<int32_t>(g_stMicroList.ulCount);
    // Cleared first, so that with no microphone the block holds no pointer from an earlier frame.
    pParam->pMicro = nullptr;
    pParam->ulMicroEnabled = 0;
    // The block holds one microphone entry; the interface allows one.
    if (SND_tdstMicro* pMicro = g_stMicroList.pFirst) {
        pParam->pMicro = pMicro->pListener;
        // A sound without an object is heard by the microphone without asking the type; otherwise
        // the callback decides.
        pParam->ulMicroEnabled =
            hObject == SND_k_hNoSoundObject || cb.pfn_bIsAudibleByMicro(hObject, pMicro->pListener) ? 1 : 0;
    }
    pParam->rVolume = 0;
}
