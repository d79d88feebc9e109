// The wave-marker scan of a voice: the stretch of sound played since the last
// scan is searched for markers, and every marker crossed is posted to the
// wave-marker observer of the request's sound-object type.
#include <cstdio>
#include <cstring>

#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// Each voice keeps its scan position in rMarkerScan, a 16.16 count of seconds. UpdateWaveMarkers
// moves it forward and turns the distance covered into one or two time windows, while
// WrapWaveMarkers covers the rest of a pass and rewinds it to 0. Both hand their windows to
// PostWaveMarkers, which works in float seconds on a table that points into the resource's own
// memory. The nested calls take the tool lock again while the caller still holds it.
constexpr uint32_t kWmErrWarning = 8;

using WmToolLock = SND_ToolLock;

// The time follows the 4-byte name offset in the pair; memcpy reads it without requiring the
// address to be aligned for a float.
float wmPairTime(const SND_tdstMarkerTable& stTable, uint32_t i) {
    float fTime;
    std::memcpy(&fTime, stTable.pucPairs + i * SND_k_ulMarkerPairSize + 4, sizeof fTime);
    return fTime;
}

// The pair's name when its offset names a text that ends inside the data;
// null otherwise.
const char* wmPairName(const SND_tdstMarkerTable& stTable, uint32_t i) {
    const uint32_t ulOffset = SND_fn_ulBlockWord(stTable.pucPairs + i * SND_k_ulMarkerPairSize, 0);
    if (ulOffset >= stTable.ulDataSize) return nullptr;
    const void* pvEnd = std::memchr(stTable.pucData + ulOffset, 0, stTable.ulDataSize - ulOffset);
    return pvEnd ? reinterpret_cast<const char*>(stTable.pucData + ulOffset) : nullptr;
}

bool wmInWindow(float fTime, float fStart, float fEnd, uint32_t ulMode) {
    switch (ulMode) {
    case SND_k_ulWindowClosed:
        return fTime >= fStart && fTime <= fEnd;
    case SND_k_ulWindowOpen:
        return fTime > fStart && fTime < fEnd;
    case SND_k_ulWindowOpenLow:
        return fTime > fStart && fTime <= fEnd;
    // Windows of this kind join without overlap: a marker at 2.0 s is outside [1, 2) and inside
    // [2, 3), so it is posted once.
    case SND_k_ulWindowOpenHigh:
        return fTime >= fStart && fTime < fEnd;
    default:
        return false;
    }
}

float wmSeconds(SndReal r) { return static_cast<float>(r) / 65536.0f; }

}  // namespace

SND_tdstMarkerTable SND_fn_stGetMarkerTable(_tdstBlockResourceMem* pResource) {
    SND_tdstMarkerTable stTable;
    uint32_t ulOffsetField, ulCountField;
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1:
        ulOffsetField = SND_k_ulResourceK1Markers;
        ulCountField = SND_k_ulResourceK1MarkerCount;
        break;
    case 6:
        ulOffsetField = SND_k_ulResourceK6Markers;
        ulCountField = SND_k_ulResourceK6MarkerCount;
        break;
    default:
        return stTable;
    }
    uint32_t ulCount = 0;
    const uint8_t* pucPairs = SND_fn_pResolveBlockList(pResource, SND_k_ulResourceBlockSize, ulOffsetField,
                                                       ulCountField, SND_k_ulMarkerPairSize, &ulCount);
    if (!pucPairs || ulCount == 0) return stTable;
    stTable.pucPairs = pucPairs;
    stTable.ulCount = ulCount;
    stTable.pucData = reinterpret_cast<const uint8_t*>(pResource) + SND_k_ulResourceBlockSize;
    const uint32_t ulSize = SND_fn_ulGetAtomicObjectSize(pResource);
    // Name offsets count from the end of the resource block. The test keeps the unsigned
    // subtraction from wrapping; with size 0 wmPairName returns null for every pair.
    stTable.ulDataSize = ulSize > SND_k_ulResourceBlockSize ? ulSize - SND_k_ulResourceBlockSize : 0;
    return stTable;
}

int32_t CVoiceManager::PostWaveMarkers(float fStart, float fEnd, uint32_t ulMode,
                                       const SND_tdstWaveMarkerTarget* pTarget, const SND_tdstMarkerTable& stTable) {
    WmToolLock oLock;
    if (!pTarget || pTarget->lKey == -1) return 0;
    if (fStart > fEnd) {
        SND_fn_vDisplayError(kWmErrWarning, "");
        return 0;
    }
    bool bInside = false;
    for (uint32_t i = 0; i < stTable.ulCount; ++i) {
        if (!wmInWindow(wmPairTime(stTable, i), fStart, fEnd, ulMode)) {
            // Relies on pairs sorted by ascending time: for times 1, 2, 5, 6 and the window [2,
            // 5), 1 is skipped, 2 posted and the loop ends at 5.
            if (bInside) break;
            continue;
        }
        bInside = true;
        // A failed post is only reported; the scan goes on and the result stays 1.
        if (!SND_fn_bPostWaveMarker(pTarget->lKey, wmPairName(stTable, i), pTarget->ulValue))
            SND_fn_vDisplayError(kWmErrWarning, "Wave Marker detected but no Wave Marker callback defined.");
    }
    return 1;
}

int32_t CVoiceManager::UpdateWaveMarkers(_SND_tdstVoice* pVoice, SndReal rTime,
                                         const SND_tdstWaveMarkerTarget* pTarget,
                                         const SND_tdstMarkerTable& stTable) {
    WmToolLock oLock;
    if (!pVoice || !pVoice->ulHasMarkers || stTable.ulCount == 0) return 1;
    if (!pTarget || pTarget->lKey == -1) return 1;
    // A time of -1 rewinds the scan without posting anything; -2, below, stands for the end of the
    // sound.
    if (rTime == -SND_k_rOne) {
        pVoice->rMarkerScan = 0;
        return 1;
    }
    const bool bEnd = rTime == -2 * SND_k_rOne;
    const SndReal rNew = bEnd ? SND_k_rMarkerEnd : rTime;
    const SndReal rPrevious = pVoice->rMarkerScan;
    // Stored before posting, so a stretch is not scanned again even when a later step returns 0.
    pVoice->rMarkerScan = rNew;
    if (rNew >= rPrevious)
        return PostWaveMarkers(wmSeconds(rPrevious), wmSeconds(rNew),
                               bEnd ? SND_k_ulWindowClosed : SND_k_ulWindowOpenHigh, pTarget, stTable);
    _tdstBlockResourceMem* pResource = pVoice->hResource.GetObjectPtr();
    // Time that runs backwards is accepted only for a looping resource.
    if (!SND_fn_bIsResourceLooping(pResource)) {
        SND_fn_vDisplayError(kWmErrWarning, "");
        return 0;
    }
    // With the scan at 9 s, a new time of 3 s and a loop start of 2 s, this posts [9, end] and the
    // call below [2, 3).
    if (!PostWaveMarkers(wmSeconds(rPrevious), wmSeconds(SND_k_rMarkerEnd), SND_k_ulWindowClosed, pTarget, stTable))
        return 0;
    const float fLoopStart = SND_fn_fGetResourceLoopStart(pResource);
    // Without this test, a loop start beyond the new time would reach PostWaveMarkers as a
    // reversed window and be reported as an error.
    if (fLoopStart < wmSeconds(rNew))
        return PostWaveMarkers(fLoopStart, wmSeconds(rNew), SND_k_ulWindowOpenHigh, pTarget, stTable);
    return 1;
}

int32_t CVoiceManager::WrapWaveMarkers(_SND_tdstVoice* pVoice, const SND_tdstWaveMarkerTarget* pTarget) {
    WmToolLock oLock;
    if (!pVoice || !pVoice->ulHasMarkers) return 1;
    _tdstBlockResourceMem* pResource = pVoice->hResource.GetObjectPtr();
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1:
    case 6: {
        const SND_tdstMarkerTable stTable = SND_fn_stGetMarkerTable(pResource);
        const int32_t lPosted = PostWaveMarkers(wmSeconds(pVoice->rMarkerScan), wmSeconds(SND_k_rMarkerEnd),
                                                SND_k_ulWindowClosed, pTarget, stTable);
        pVoice->rMarkerScan = 0;
        // PostWaveMarkers also returns 0 when there is no target, which is not a failure here.
        if (!lPosted && pTarget && pTarget->lKey != -1) {
            SND_fn_vDisplayError(kWmErrWarning, "");
            return 0;
        }
        return 1;
    }
    case 8:
        pVoice->rMarkerScan = 0;
        return 1;
    default:
        return 0;
    }
}

SndReal CVoiceManager::GetLoopStart(_SND_tdstVoice* pVoice) {
    WmToolLock oLock;
    if (!IsInitialised() || !pVoice) return -SND_k_rOne;
    // Seconds to 16.16, truncated: 1.5 s gives 98304.
    return static_cast<SndReal>(SND_fn_fGetResourceLoopStart(pVoice->hResource.GetObjectPtr()) * 65536.0f);
}
