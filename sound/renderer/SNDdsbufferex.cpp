/*
 * Wraps a DirectSound buffer with its optional 3D and EAX interfaces, keeps a playing flag, and
 * turns weighted occlusion materials into EAX source settings. Wrap has to succeed first; until
 * then the playback calls answer DSERR_INVALIDCALL. ComputeOcclusion only updates members and
 * marks what changed, and SendOcclusion passes the result to EAX and clears the marks. A fade
 * between two occlusion states advances only when ComputeOcclusion is called, so the pair has to
 * run repeatedly while a sound plays. No lock is taken here, so calls on one object must not
 * overlap.
 */
#include "sound/renderer/detail/SNDdsbufferex.h"

#include <cmath>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"

namespace {

// Nulls the pointer after the release, so a second call on the same member does nothing.
template <class T>
void bufexRelease(T*& pObject) {
    if (pObject) pObject->Release();
    pObject = nullptr;
}

float bufexClamp(float fValue, float fLow, float fHigh) {
    if (!(fValue >= fLow)) return fLow;  // NaN too
    return fValue > fHigh ? fHigh : fValue;
}

// Occlusion is in hundredths of a decibel, -10000 (silent) to 0 (no effect). The limits are the
// ranges EAX accepts for the four properties.
void bufexClampTotals(EAXOCCLUSIONPROPERTIES* p) {
    if (p->lOcclusion < -10000) p->lOcclusion = -10000;
    if (p->lOcclusion > 0) p->lOcclusion = 0;
    p->flOcclusionLFRatio = bufexClamp(p->flOcclusionLFRatio, 0.0f, 1.0f);
    p->flOcclusionRoomRatio = bufexClamp(p->flOcclusionRoomRatio, 0.0f, 10.0f);
    p->flOcclusionDirectRatio = bufexClamp(p->flOcclusionDirectRatio, 0.0f, 10.0f);
}

bool bufexSame(const EAXOCCLUSIONPROPERTIES& a, const EAXOCCLUSIONPROPERTIES& b) {
    return a.lOcclusion == b.lOcclusion && a.flOcclusionLFRatio == b.flOcclusionLFRatio &&
           a.flOcclusionRoomRatio == b.flOcclusionRoomRatio && a.flOcclusionDirectRatio == b.flOcclusionDirectRatio;
}

// The material table keeps floats as raw 32-bit words; memcpy reads the bits without breaking the
// aliasing rules.
float bufexWord(const uint32_t& ulWord) {
    float fValue;
    std::memcpy(&fValue, &ulWord, sizeof fValue);
    return fValue;
}

}  // namespace

// The interfaces go in the reverse order of Wrap. The smoothing timer exists only if a fade was
// still running.
DSBufferEx::~DSBufferEx() {
    bufexRelease(m_pEAX);
    bufexRelease(m_pBuffer3D);
    bufexRelease(m_pBuffer8);
    if (m_hSmoothing != SND_k_hNoTimer) SND_fn_vDestroyTimer(m_hSmoothing);
}

// Each QueryInterface adds a reference owned by this object; the caller's own reference to pBuffer
// is not released here. Call it on an object that holds no interfaces, because the pointers are
// overwritten without a release.
bool DSBufferEx::Wrap(IDirectSoundBuffer* pBuffer, bool b3D, bool bEAX) {
    if (!pBuffer) return false;
    bool bOk = SND_fn_lReportDSResult(
        pBuffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer8)),
        "pDSBuffer->QueryInterface(IID_IDirectSoundBuffer8, (LPVOID*)&m_lpDSBuffer8)");
    if (bOk && b3D) {
        // The && matters: SetMode may run only once the query has filled m_pBuffer3D. A deferred
        // mode takes effect when the listener's deferred settings are committed.
        bOk = SND_fn_lReportDSResult(
                  pBuffer->QueryInterface(IID_IDirectZaver3OBuffer8, reinterpret_cast<void**>(&m_pBuffer3D)),
                  "pDSBuffer->QueryInterface(IID_IDirectZaver3OBuffer8, (LPVOID*)&m_lpDSBuffer3D8)") &&
              SND_fn_lReportDSResult(m_pBuffer3D->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED),
                                     "m_lpDSBuffer3D8->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED)");
    }
    if (bOk && bEAX)
        bOk = SND_fn_lReportDSResult(
            m_pBuffer8->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&m_pEAX)),
            "m_lpDSBuffer8->QueryInterface( IID_IKsPropertySet,(void **)&m_lpEAXBuffer)");
    // All or nothing: a failure at any step gives back the interfaces already obtained, so a
    // refused buffer is left unwrapped.
    if (!bOk) {
        bufexRelease(m_pEAX);
        bufexRelease(m_pBuffer3D);
        bufexRelease(m_pBuffer8);
        return false;
    }
    m_bHas3D = m_b3DOn = b3D;
    return true;
}

// The flag follows only an accepted change, so after a failure the same request is tried again
// instead of being taken as done.
void DSBufferEx::Set3DMode(bool bOn) {
    if (!m_pBuffer3D || bOn == m_b3DOn) return;
    if (SND_fn_lReportDSResult(m_pBuffer3D->SetMode(bOn ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_DEFERRED),
                               "m_lpDSBuffer3D8->SetMode(dwMode, DS3D_DEFERRED)"))
        m_b3DOn = bOn;
}

HRESULT DSBufferEx::Play(DWORD ulPriority, DWORD ulFlags) {
    if (!m_pBuffer8) return DSERR_INVALIDCALL;
    const HRESULT hr = m_pBuffer8->Play(0, ulPriority, ulFlags);
    // DS_NO_VIRTUALIZATION is a success code: the buffer plays, but without the requested 3D
    // algorithm.
    if (hr == DS_OK || hr == DS_NO_VIRTUALIZATION) m_bPlaying = true;
    return hr;
}

// The flag drops even if DirectSound refuses the stop, so GetCurrentPosition reports no position
// from here on.
HRESULT DSBufferEx::Stop() {
    m_bPlaying = false;
    return m_pBuffer8 ? m_pBuffer8->Stop() : DSERR_INVALIDCALL;
}

// Volume and pan go through unconverted, in DirectSound's hundredths of a decibel;
// SND_fn_lPanToMillibels gives a suitable pan.
HRESULT DSBufferEx::SetVolume(LONG lVolume) { return m_pBuffer8 ? m_pBuffer8->SetVolume(lVolume) : DSERR_INVALIDCALL; }
HRESULT DSBufferEx::SetPan(LONG lPan) { return m_pBuffer8 ? m_pBuffer8->SetPan(lPan) : DSERR_INVALIDCALL; }
HRESULT DSBufferEx::SetFrequency(DWORD ulFrequency) {
    return m_pBuffer8 ? m_pBuffer8->SetFrequency(ulFrequency) : DSERR_INVALIDCALL;
}
HRESULT DSBufferEx::SetPosition(DWORD ulPosition) {
    return m_pBuffer8 ? m_pBuffer8->SetCurrentPosition(ulPosition) : DSERR_INVALIDCALL;
}
HRESULT DSBufferEx::Acquire() {
    return m_pBuffer8 ? m_pBuffer8->AcquireResources(0, 0, nullptr) : DSERR_INVALIDCALL;
}

// Refreshes the flag from the device, which is how a buffer that ended by itself is noticed. A
// buffer terminated by voice management counts as stopped, and so does one whose status cannot be
// read.
bool DSBufferEx::IsPlaying() {
    DWORD ulStatus = 0;
    if (!m_pBuffer8 ||
        !SND_fn_lReportDSResult(m_pBuffer8->GetStatus(&ulStatus), "m_lpDSBuffer8->GetStatus(&dwStatus)")) {
        m_bPlaying = false;
        return false;
    }
    m_bPlaying = (ulStatus & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0 && (ulStatus & DSBSTATUS_TERMINATED) == 0;
    return m_bPlaying;
}

bool DSBufferEx::IsInHardware() {
    DWORD ulStatus = 0;
    if (!m_pBuffer8 ||
        !SND_fn_lReportDSResult(m_pBuffer8->GetStatus(&ulStatus), "m_lpDSBuffer8->GetStatus(&dwStatus)"))
        return false;
    return (ulStatus & DSBSTATUS_LOCHARDWARE) != 0;
}

// Relies on the flag left by Play, Stop or the last IsPlaying and does not ask for the status
// itself. A buffer not marked as playing gives play position -1 with DS_OK, so callers must test
// for -1.
HRESULT DSBufferEx::GetCurrentPosition(int32_t* plPlay, int32_t* plWrite) {
    if (m_bPlaying && m_pBuffer8) {
        DWORD ulPlay = 0, ulWrite = 0;
        const HRESULT hr = m_pBuffer8->GetCurrentPosition(&ulPlay, &ulWrite);
        *plPlay = static_cast<int32_t>(ulPlay);
        *plWrite = static_cast<int32_t>(ulWrite);
        return hr;
    }
    *plPlay = -1;
    *plWrite = 0;
    return DS_OK;
}

// Switches the source's reverb send fully on (0) or off (-10000, that is -100 dB). Without EAX
// there is nothing to send, which counts as success.
int32_t DSBufferEx::SendRoom() {
    if (!m_pEAX) return 1;
    LONG lRoom = m_ulRoomSend ? 0 : -10000;
    if (!SND_fn_lReportDSResult(m_pEAX->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM | EAXSOURCE_PARAMETER_IMMEDIATE,
                                            nullptr, 0, &lRoom, sizeof lRoom),
                                "m_lpEAXBuffer->Set(EAXPROPERTYID_EAX_Source, "
                                "EAXSOURCE_ROOM|EAXSOURCE_PARAMETER_IMMEDIATE, NULL,0,&lRoom,sizeof(long))"))
        return 0;
    // The source feeds only the primary effect slot; GUID_NULL leaves the other entry without one.
    EAXACTIVEFXSLOTS stSlots = {{GUID_NULL, EAXPROPERTYID_EAX_PrimaryFXSlotID}};
    m_pEAX->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ACTIVEFXSLOTID, nullptr, 0, &stSlots, sizeof stSlots);
    return 1;
}

// Sums weight times material within each group, scales each sum by the group's factor and adds up
// the groups. The members stay untouched until the sums are complete.
void DSBufferEx::ComputeOcclusion(const SND_OcclusionDesc& stDesc) {
    EAXOCCLUSIONPROPERTIES stTotals = {};
    float fTotalWeight = 0;
    uint32_t ulTotalCount = 0;
    // Counts come from the game: past the record's room they read as full.
    const uint32_t ulPaths = stDesc.ulGroupCount < 2 ? stDesc.ulGroupCount : 2;
    for (uint32_t p = 0; p < ulPaths; ++p) {
        const SND_OcclusionGroup& stPath = stDesc.a_stGroups[p];
        const uint32_t ulPairs = stPath.ulPairCount < 5 ? stPath.ulPairCount : 5;
        EAXOCCLUSIONPROPERTIES stSums = {};
        for (uint32_t m = 0; m < ulPairs; ++m) {
            const SND_OcclusionPair& stPair = stPath.a_stPairs[m];
            // Material 0 adds no weight, yet its pair still counts in ulTotalCount below.
            if (stPair.lMaterialId == 0) continue;
            const SND_tdstOcclusionMaterial* pMaterial = nullptr;
            if (stPair.lMaterialId == -1) {
                CAudioRenderer* pRenderer = SND_fn_pGetCurrentRenderer();
                pMaterial = pRenderer ? pRenderer->GetDefaultOcclusionMaterial() : nullptr;
            } else {
                pMaterial = SND_fn_pstFindOcclusionMaterial(stPair.lMaterialId);
            }
            if (!pMaterial) {
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Invalid occlusion material Id.");
                // An unknown material drops the whole update: the previous occlusion, obstruction
                // and fade state stay as they were.
                return;
            }
            const float fWeight = stPair.fWeight;
            fTotalWeight += fWeight;
            // Word 0 is a signed integer, the other three are float bits. A weight of 0.5 on a
            // level of -2000 adds -1000.
            const double dLevel = static_cast<double>(fWeight) * static_cast<int32_t>(pMaterial->a_ulHardware[0]);
            // Converting a double outside LONG's range is undefined, so such a level is left out
            // of the sum.
            if (std::isfinite(dLevel) && std::fabs(dLevel) < 2.0e9) stSums.lOcclusion += static_cast<LONG>(dLevel);
            stSums.flOcclusionLFRatio += fWeight * bufexWord(pMaterial->a_ulHardware[1]);
            stSums.flOcclusionRoomRatio += fWeight * bufexWord(pMaterial->a_ulHardware[2]);
            stSums.flOcclusionDirectRatio += fWeight * bufexWord(pMaterial->a_ulHardware[3]);
        }
        // The clamp comes before the group factor. Levels of -8000 and -7000 clamp to -10000, and
        // a factor of 0.5 then gives -5000, not -7500.
        bufexClampTotals(&stSums);
        const float fGain = stPath.fFactor;
        const double dLevel = static_cast<double>(stSums.lOcclusion) * fGain;
        if (std::isfinite(dLevel)) stTotals.lOcclusion += static_cast<LONG>(dLevel);
        stTotals.flOcclusionLFRatio += stSums.flOcclusionLFRatio * fGain;
        stTotals.flOcclusionRoomRatio += stSums.flOcclusionRoomRatio * fGain;
        stTotals.flOcclusionDirectRatio += stSums.flOcclusionDirectRatio * fGain;
        ulTotalCount += ulPairs;
    }
    bufexClampTotals(&stTotals);

    // Compared with the values in use, which may be partway through a fade, not with the previous
    // totals.
    m_bOcclusionChanged = !bufexSame(stTotals, m_stOcclusion);
    if (stDesc.fObstruction != m_fObstruction) {
        m_bObstructionChanged = true;
        m_fObstruction = stDesc.fObstruction;
    }
    // The weight change is averaged over the pairs. With 2 pairs, going from 0.4 to 1.2 gives 0.8
    // / 2 = 0.4, which is above 0.3 and starts a fade. A different pair count starts one too, but
    // the first call does not, so a new sound begins at its proper occlusion.
    float fChange = std::fabs(fTotalWeight - m_fTotalWeight);
    if (ulTotalCount != 0) fChange /= static_cast<float>(ulTotalCount);
    if (m_bOcclusionInitialised && (ulTotalCount != m_ulMaterialCount || fChange > 0.3f)) {
        if (m_hSmoothing == SND_k_hNoTimer) m_hSmoothing = SND_fn_hCreateTimer();
        else SND_fn_vResetTimer(m_hSmoothing);
        // A jump during a fade restarts from the blended values reached so far, which avoids an
        // audible step.
        m_stStart = m_stOcclusion;
    }
    m_bOcclusionInitialised = true;
    m_stTotals = stTotals;

    // The fade lasts a quarter of a second: after 0.1 s t is 0.4, so going from 0 to -1000 gives
    // -400. Past the end, t is held at 1 to land exactly on the totals. If no timer could be had,
    // the branch below applies the change at once.
    if (m_hSmoothing != SND_k_hNoTimer) {
        float t = SND_fn_fGetCurrentTime(m_hSmoothing) * 4.0f;
        if (t > 1.0f) {
            SND_fn_vDestroyTimer(m_hSmoothing);
            m_hSmoothing = SND_k_hNoTimer;
            t = 1.0f;
        }
        const float s = 1.0f - t;
        m_stOcclusion.lOcclusion = static_cast<LONG>(s * m_stStart.lOcclusion + t * stTotals.lOcclusion);
        m_stOcclusion.flOcclusionLFRatio = s * m_stStart.flOcclusionLFRatio + t * stTotals.flOcclusionLFRatio;
        m_stOcclusion.flOcclusionRoomRatio = s * m_stStart.flOcclusionRoomRatio + t * stTotals.flOcclusionRoomRatio;
        m_stOcclusion.flOcclusionDirectRatio =
            s * m_stStart.flOcclusionDirectRatio + t * stTotals.flOcclusionDirectRatio;
        m_bOcclusionChanged = true;
    } else if (m_bOcclusionChanged) {
        m_stOcclusion = stTotals;
    }
    m_ulMaterialCount = ulTotalCount;
    m_fTotalWeight = fTotalWeight;
}

// Skips the device calls when nothing is marked, unless forced. Both property sets go out
// together, and the marks are cleared only when both were accepted.
int32_t DSBufferEx::SendOcclusion(bool bForce) {
    if (!m_pEAX) return 1;
    if (!bForce && !m_bOcclusionChanged && !m_bObstructionChanged) return 1;
    // Obstruction scales to hundredths of a decibel: 0.5 gives -3250.
    EAXOBSTRUCTIONPROPERTIES stObstruction = {static_cast<LONG>(m_fObstruction * -6500.0f),
                                              SND_fn_fGetObstructionFactor()};
    const bool bObstruction = SND_fn_lReportDSResult(
        m_pEAX->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS | EAXSOURCE_PARAMETER_IMMEDIATE, nullptr,
                    0, &stObstruction, sizeof stObstruction),
        "m_lpEAXBuffer->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS|EAXSOURCE_PARAMETER_IMMEDIATE, "
        "NULL,0,&ObstructionPropreties,sizeof(EAXOBSTRUCTIONPROPERTIES))");
    EAXOCCLUSIONPROPERTIES stOcclusion = m_stOcclusion;
    const bool bOcclusion = SND_fn_lReportDSResult(
        m_pEAX->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS | EAXSOURCE_PARAMETER_IMMEDIATE, nullptr,
                    0, &stOcclusion, sizeof stOcclusion),
        "m_lpEAXBuffer->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS|EAXSOURCE_PARAMETER_IMMEDIATE, "
        "NULL,0,&OcclusionPropreties,sizeof(EAXOCCLUSIONPROPERTIES))");
    if (!bObstruction || !bOcclusion) return 0;
    m_bOcclusionChanged = m_bObstructionChanged = false;
    return 1;
}

// Maps pan 0..128 to DirectSound's pan through a table built on the first call. Pan 32 gives 2000
// * log10(0.5) = -602 and pan 96 mirrors it as 602. The ends are set by hand because the logarithm
// of 0 is not finite; larger pans read as 128.
LONG SND_fn_lPanToMillibels(uint32_t ulPan) {
    struct PanTable {
        LONG a_lMillibels[129];
        PanTable() {
            a_lMillibels[0] = DSBPAN_LEFT;
            a_lMillibels[64] = DSBPAN_CENTER;
            a_lMillibels[128] = DSBPAN_RIGHT;
            for (int i = 1; i < 64; ++i) {
                a_lMillibels[i] = static_cast<LONG>(std::lround(2000.0 * std::log10(i / 64.0)));
                a_lMillibels[128 - i] = -a_lMillibels[i];
            }
        }
    };
    static const PanTable s_oTable;
    return s_oTable.a_lMillibels[ulPan > 128 ? 128 : ulPan];
}

// Tells whether the buffer was wrapped with 3D, even while Set3DMode has switched it off; false
// for null.
bool SND_fn_bIsDSBuffer3D(const DSBufferEx* pBuffer) { return pBuffer && pBuffer->m_bHas3D; }
