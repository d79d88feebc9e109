/*
 * Loads sound resource blocks from disk data, plays them through a fixed table of resource voices,
 * and answers questions about a resource such as its length or whether it loops. A play call takes
 * a table entry, starts the sound in the voice manager, theme or container code according to the
 * resource's kind, and returns the entry's address as a handle. Later calls turn the handle back
 * into the entry, look up the kind's row of functions through the entry's resource, and pass the
 * stored voice pointer to it. An entry is given back by a stop, or by an update or poll that finds
 * the voice ended. A resource must be loaded before it plays, and its voices are stopped before
 * its block is emptied.
 */
#include "sound/events/detail/SND_Resources.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/detail/SND_Containers.h"
#include "sound/events/detail/SND_Themes.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

constexpr uint32_t resErrWarning = 8;
constexpr uint32_t resErrNotLoaded = 20;
constexpr uint32_t resErrTableFull = 23;
// Also used for tables that lie outside their data and for children nested too deep, not just for
// a kind outside 1 to 9.
constexpr uint32_t resErrInvalidKind = 24;
// Containers may hold containers; data that makes a circle must not recurse
// without end.
constexpr uint32_t resMaxNesting = 16;

// Kind 1: the voice layer's words come from a 16-byte extension at the start
// of the resource's data (the disk header has no room for them): the codec,
// the marker table's data offset and pair count, and the effects flag.
constexpr uint32_t resK1ExtensionSize = 16;
// Disk words of a sample that this layer reads itself.
constexpr uint32_t resK1DiskSndData = 28;
// Nonzero when the sample is streamed. The data id at 28 then names the streamed object, and the
// id at 48 minus 4 names an optional resident head, 0 for none.
constexpr uint32_t resK1DiskStreamed = 40;
constexpr uint32_t resK1DiskSecondData = 44;

// A zeroed entry has ulFree 0 and so reads as in use. The table must therefore be reset once
// before the first entry can be handed out; the allocation does this itself when the ready flag is
// still false.
_SND_tdstResourceVoice g_a_stResourceVoices[SND_k_ulResourceVoiceCount] = {};
bool g_bResourceVoicesReady = false;
// Per thread: the theme players measure parts on the mixer thread.
thread_local uint32_t g_ulResourceNesting = 0;

void resReport(uint32_t ulCode, const char* szText) { SND_fn_vDisplayErrorEx(ulCode, szText, 3); }
// The format must take exactly one 32-bit value. Text beyond 255 characters is cut, not written
// past the buffer.
void resReportId(uint32_t ulCode, const char* szFormat, uint32_t ulId) {
    char acText[256];
    std::snprintf(acText, sizeof acText, szFormat, ulId);
    resReport(ulCode, acText);
}

// Index 0 means no resource. Callers keep the index and resolve it again at each use, so they see
// null instead of an old pointer once the manager no longer has the block.
_tdstBlockResourceMem* resBlock(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    return pManager && ulIndex ? static_cast<_tdstBlockResourceMem*>(pManager->GetObjectOf(ulIndex)) : nullptr;
}
uint32_t resWord(const void* pv, uint32_t ulOffset) { return SND_fn_ulBlockWord(pv, ulOffset); }
uint32_t resKind(const _tdstBlockResourceMem* p) { return p ? resWord(p, SND_k_ulResourceKind) : 0; }
// The data word is the loaded mark: the load sets it to 1 as its last step, and the unload sets it
// back to 0.
bool resLoaded(const _tdstBlockResourceMem* p) { return p && resWord(p, SND_k_ulResourceData) != 0; }
uint32_t resId(const _tdstBlockResourceMem* p) { return p ? resWord(p, SND_k_ulResourceId) : 0; }

// Adds a resource's volume offset with the -96 dB floor.
void resAddVolume(_SoundParam* pParam, const _tdstBlockResourceMem* pResource) {
    // The stored word is signed, so 0xFFFFFFFF counts as -1 and lowers the volume. The sum is made
    // in 64 bits because two 32-bit values can overflow before the clamp is applied; a sum above
    // INT32_MAX stays at INT32_MAX.
    const int64_t llSum = int64_t(pParam->rVolume) + int32_t(resWord(pResource, SND_k_ulResourceVolume));
    pParam->rVolume = llSum < SND_k_rResourceVolumeFloor ? SND_k_rResourceVolumeFloor
                      : llSum > INT32_MAX                 ? INT32_MAX
                                                          : static_cast<SndReal>(llSum);
}

// Used when a caller passes no parameters. The volume stays 0, so after resAddVolume the sound
// plays at the resource's own offset. The fields that are not set here are zero as well.
_SoundParam resDefaultParams() {
    _SoundParam stParam = {};
    stParam.rPitch = SND_k_rOne;
    stParam.ucPan = 64;
    stParam.ucFlags = SND_k_ucParam2D;
    stParam.stRollOff = {-1, -1, -1, -1};
    stParam.lTypeId = -1;
    stParam.ulThemeStart = SND_k_ulNoThemeStart;
    return stParam;
}

// ---- The rows of the voice manager's kinds (1, 6, 8, 9) -----------------------------------------

CVoiceManager* resManager() { return SND_fn_pGetVoiceManager(); }
// An entry may keep its pointer after the voice has ended, so the manager is asked whether it
// still knows the pointer before anything is read through it. A non-null result also proves that
// the manager exists, which is why the callers use resManager() without a test.
_SND_tdstVoice* resVoice(void* pv) {
    CVoiceManager* pManager = resManager();
    auto* pVoice = static_cast<_SND_tdstVoice*>(pv);
    return pManager && pManager->IsVoice(pVoice) ? pVoice : nullptr;
}
void resLeafPause(void* pv) {
    if (_SND_tdstVoice* p = resVoice(pv)) resManager()->PauseVoice(p);
}
void resLeafResume(void* pv) {
    if (_SND_tdstVoice* p = resVoice(pv)) resManager()->ResumeVoice(p);
}
int32_t resLeafUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams*,
                      const SND_EffectChainDesc* pChain) {
    _SND_tdstVoice* p = resVoice(pv);
    if (!p) return 0;
    // The manager takes a chain by reference, so a missing chain is replaced by an empty one.
    const SND_EffectChainDesc stNone;
    return resManager()->UpdateVoice(p, *pParam, pChain ? *pChain : stNone);
}
void resLeafStop(void* pv) {
    if (_SND_tdstVoice* p = resVoice(pv)) resManager()->StopVoice(p);
}
// A position of -1 means that there is none, here because the voice is gone.
float resLeafPosition(void* pv) {
    _SND_tdstVoice* p = resVoice(pv);
    return p ? resManager()->GetVoicePosition(p) : -1.0f;
}
int32_t resLeafPoll(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    _SND_tdstVoice* p = resVoice(pv);
    return p ? resManager()->PollVoice(p, pTarget) : 0;
}
// The marker table is read from the resource that the voice holds now, not from the table entry. A
// result of 1 means that nothing is left to post, as when that resource is gone; a lost voice
// gives 0.
int32_t resLeafMarkers(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    _SND_tdstVoice* p = resVoice(pv);
    if (!p) return 0;
    _tdstBlockResourceMem* pResource = p->hResource.GetObjectPtr();
    if (!pResource) return 1;
    const SND_tdstMarkerTable stTable = SND_fn_stGetMarkerTable(pResource);
    const float fNow = resManager()->GetVoicePosition(p);
    // Saturated: a slow voice's position can pass the 16.16 range.
    return resManager()->UpdateWaveMarkers(p, SND_fn_lTruncateFloat(double(fNow) * 65536.0), pTarget, stTable);
}
int32_t resLeafNoMarkers(void*, const SND_tdstWaveMarkerTarget*) { return 1; }

const SND_tdstResourceVoiceOps g_stResLeafOps = {resLeafPause, resLeafResume, resLeafUpdate, resLeafStop,
                                                 resLeafPosition, resLeafPoll, resLeafMarkers};
// Kinds 8 and 9 share the voice functions of the samples but have no marker table, so their marker
// update reports at once that nothing is left.
const SND_tdstResourceVoiceOps g_stResSilenceOps = {resLeafPause, resLeafResume, resLeafUpdate, resLeafStop,
                                                    resLeafPosition, resLeafPoll, resLeafNoMarkers};

// The row of a kind 1 to 9, null for any other.
const SND_tdstResourceVoiceOps* resOps(uint32_t ulKind) {
    switch (ulKind) {
    case 1: case 6: return &g_stResLeafOps;
    case 8: case 9: return &g_stResSilenceOps;
    case 5: return SND_fn_pstGetThemeOps();
    case 2: case 3: case 4: case 7: return SND_fn_pstGetContainerOps(ulKind);
    default: return nullptr;
    }
}

// The row of the entry's resource; reports error 24 when its kind is not 1
// to 9 (an unloaded resource has kind 0).
const SND_tdstResourceVoiceOps* resEntryOps(const _SND_tdstResourceVoice* pEntry) {
    const SND_tdstResourceVoiceOps* pOps = resOps(resKind(resBlock(pEntry->ulResource)));
    if (!pOps) resReport(resErrInvalidKind, "");
    return pOps;
}

// The handle is the entry's address and has no use count. Once a call has freed the entry, the
// holder must drop the handle, because the next allocation may give the same address to another
// sound.
SND_tdhResourceVoice resHandle(_SND_tdstResourceVoice* p) { return reinterpret_cast<SND_tdhResourceVoice>(p); }

// Called for kinds 1 and 6 only, which keep the notification flag and value at different offsets.
// A flag of 0 means that the resource does not notify.
void resPostNotification(const _tdstBlockResourceMem* pResource, const _SoundParam& stParam) {
    const uint32_t ulKind = resKind(pResource);
    const uint32_t ulFlag = ulKind == 1 ? SND_k_ulResourceK1Notification : SND_k_ulResourceK6Notification;
    const uint32_t ulValue = ulKind == 1 ? SND_k_ulResourceK1NotificationValue : SND_k_ulResourceK6NotificationValue;
    if (!resWord(pResource, ulFlag)) return;
    _SND_tdstResourcePlayInfoOccurence stOccurrence = {};
    stOccurrence.a_ulWord[0] = resId(pResource);
    stOccurrence.a_ulWord[1] = stParam.ulSoundObject;
    // The ids go through intptr_t so that they are sign-extended: an id of -1 fills the whole
    // word, also where a pointer has 64 bits.
    stOccurrence.a_ulWord[2] = static_cast<uintptr_t>(static_cast<intptr_t>(stParam.lEventEditorId));
    stOccurrence.a_ulWord[3] = static_cast<uintptr_t>(static_cast<intptr_t>(stParam.lRequestId));
    stOccurrence.a_ulWord[4] = resWord(pResource, ulValue);
    stOccurrence.a_ulWord[5] = static_cast<uintptr_t>(intptr_t(-1));
    if (!SND_fn_bPostResourceNotification(stParam.lTypeId, stOccurrence))
        resReport(resErrWarning, "Notifying resource found but no Resource Notification callback defined.");
}

// ---- Loading -----------------------------------------------------------------------------------------

bool resTableFits(uint64_t ullOffset, uint64_t ullCount, uint64_t ullEntry, uint32_t ulDataSize) {
    // The offset is tested first so that the subtraction cannot wrap, and the product is made in
    // 64 bits. With 100 bytes of data, an offset of 40 and entries of 8 bytes, 7 entries fit (56
    // of 60 bytes) and 8 do not (64). An empty table passes whatever its offset is.
    return ullCount == 0 || (ullOffset <= ulDataSize && ullCount * ullEntry <= ulDataSize - ullOffset);
}

// A counted sound data reference for a block slot; the core releases the
// slots of kinds 1 and 6 when it frees the block.
uint32_t resSndDataOf(uint32_t ulId) {
    // Both 0 and 0xFFFFFFFF stand for no data and give an empty slot. Detach hands the counted
    // reference to the block's slot instead of dropping it when the temporary ends.
    return ulId == 0 || ulId == 0xFFFFFFFFu ? 0u : SND_fn_pGetBinSndData(ulId).Detach();
}

bool resLoadSample(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const uint8_t* pucData,
                   uint32_t ulDataSize) {
    // Data shorter than the extension leaves the four words at zero: codec 0, no markers and no
    // effects. The sample still loads.
    uint32_t a_ulExtension[4] = {};
    if (ulDataSize >= resK1ExtensionSize) std::memcpy(a_ulExtension, pucData, sizeof a_ulExtension);
    // Checked before the renderer starts, so a refusal here has nothing to undo.
    if (!resTableFits(a_ulExtension[1], a_ulExtension[2], SND_k_ulMarkerPairSize, ulDataSize)) {
        resReport(resErrInvalidKind, "The marker table of a sample lies outside its data.");
        return false;
    }
    CVoiceManager* pManager = resManager();
    CAudioRenderer* pRenderer = pManager ? pManager->GetRenderer() : nullptr;
    if (!pRenderer) return false;
    const int32_t lJob = pRenderer->BeginLoadHardwareData(pDisk, pMem, 0, 0);
    if (lJob == -1) return false;
    // State 2 means that the job needs another step and 3 that it succeeded; any other value is a
    // failure. The loop keeps the calling thread here until the job ends.
    int32_t lState = 2;
    while (lState == 2) lState = pRenderer->ContinueLoadHardwareData(lJob);
    if (lState != 3) {
        // The block is freed at once: nothing the renderer made for it may stay.
        pRenderer->UnloadHardwareData(pMem, false);
        return false;
    }
    // The slots have two layouts. A streamed sample has a head flag at +4, the streamed data at +8
    // and the resident head at +12; a resident one has its only data object at +4.
    if (resWord(pDisk, resK1DiskStreamed)) {
        const uint32_t ulHead = resWord(pDisk, resK1DiskSecondData);
        SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1SndData + 4, ulHead ? 1 : 0);
        SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1SndData + 8, resSndDataOf(resWord(pDisk, resK1DiskSndData)));
        SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1SndData + 12, resSndDataOf(ulHead));
    } else {
        SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1SndData + 4, resSndDataOf(resWord(pDisk, resK1DiskSndData)));
    }
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1Codec, a_ulExtension[0]);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1Markers, a_ulExtension[1]);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1MarkerCount, a_ulExtension[2]);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK1Effects, a_ulExtension[3]);
    return true;
}

bool resCopyMultitrack(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, uint32_t ulDataSize) {
    std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
    // Only the low 16 bits of this word hold the track count, so the upper half must be masked off
    // before the size check.
    const uint32_t ulTracks = resWord(pMem, SND_k_ulResourceK6TrackCount) & 0xFFFFu;
    // Both tables are checked before any sound data is referenced, so this failure leaves no
    // counted reference behind.
    if (!resTableFits(resWord(pMem, SND_k_ulResourceK6Tracks), ulTracks, SND_k_ulTrackEntrySize, ulDataSize) ||
        !resTableFits(resWord(pMem, SND_k_ulResourceK6Markers), resWord(pMem, SND_k_ulResourceK6MarkerCount),
                      SND_k_ulMarkerPairSize, ulDataSize)) {
        resReport(resErrInvalidKind, "The track or marker table of a multitrack lies outside its data.");
        return false;
    }
    // The descriptor's words name sound data ids on disk: a resident object,
    // or a streamed one with an optional resident head.
    const uint32_t ulDesc = SND_k_ulResourceK6SndData;
    // Word 0 of the descriptor tells the layouts apart: 0 for one resident object at +4, anything
    // else for streamed data at +8, with +4 telling whether +12 names a head. The ids are read
    // from the disk block and replaced in the memory block by references.
    if (resWord(pMem, ulDesc) == 0) {
        SND_fn_vSetBlockWord(pMem, ulDesc + 4, resSndDataOf(resWord(pDisk, ulDesc + 4)));
    } else {
        SND_fn_vSetBlockWord(pMem, ulDesc + 8, resSndDataOf(resWord(pDisk, ulDesc + 8)));
        if (resWord(pDisk, ulDesc + 4)) SND_fn_vSetBlockWord(pMem, ulDesc + 12, resSndDataOf(resWord(pDisk, ulDesc + 12)));
    }
    return true;
}

// Recursion guard of the walks over children.
struct ResNesting {
    ResNesting() { ++g_ulResourceNesting; }
    ~ResNesting() { --g_ulResourceNesting; }
    ResNesting(const ResNesting&) = delete;
    ResNesting& operator=(const ResNesting&) = delete;
    bool Deep() const { return g_ulResourceNesting > resMaxNesting; }
};

// The children of a container resource (the parts, then the extra part, of a
// theme); an empty list for other kinds.
std::vector<uint32_t> resChildren(_tdstBlockResourceMem* pResource) {
    std::vector<uint32_t> vChildren;
    uint32_t ulCount = 0, ulEntry = 0;
    const uint8_t* pucList = SND_fn_pGetResourceList(pResource, &ulCount, &ulEntry);
    // The entries of different kinds differ in size, but the child's index is the first word of
    // each, so stepping by ulEntry is enough. Indices of 0 are kept in the list, and the callers
    // have to cope with them.
    for (uint32_t i = 0; i < ulCount; ++i) vChildren.push_back(resWord(pucList, i * ulEntry));
    if (const uint8_t* pucExtra = SND_fn_pGetResourceExtraHandle(pResource)) vChildren.push_back(resWord(pucExtra, 0));
    return vChildren;
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------------------------

bool SND_fn_bLoadResBinarySnd(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char*,
                              void* pvData, uint32_t ulDataSize) {
    if (!pDisk || !pMem) return false;
    // Without data the size must count as 0, so that a table with entries fails its range check
    // instead of being read through a null pointer.
    if (!pvData) ulDataSize = 0;
    const auto* pucData = static_cast<const uint8_t*>(pvData);
    const uint32_t ulKind = resWord(pDisk, SND_k_ulResourceKind);
    bool bOk = false;
    switch (ulKind) {
    case 1:
        bOk = resLoadSample(pDisk, pMem, pucData, ulDataSize);
        break;
    case 6:
        bOk = resCopyMultitrack(pDisk, pMem, ulDataSize);
        break;
    case 8:
        std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
        bOk = true;
        break;
    case 9:
        // Only the words before this offset are copied as they are; the synth copy that follows
        // takes care of the rest.
        std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, SND_k_ulResourceK1PanSwitch);
        bOk = SND_fn_bCopySynthResource(pDisk, pMem, ulDataSize);
        break;
    case 2: case 3: case 4: case 7:
        bOk = SND_fn_bCopyContainerResource(pDisk, pMem, ulDataSize);
        break;
    case 5:
        bOk = SND_fn_bCopyThemeResource(pDisk, pMem, ulDataSize);
        break;
    default:
        resReport(resErrInvalidKind, "");
        break;
    }
    // Written last and for both outcomes. A failed load leaves kind 0 and data 0, whatever the
    // loader had copied, so the block reads as not loaded and no row is found for it.
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceKind, bOk ? ulKind : 0);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, bOk ? 1 : 0);
    return bOk;
}

void SND_fn_vUnLoadResBinarySnd(_tdstBlockResourceMem* pMem) {
    if (!pMem) return;
    // The core unloads through this entry alone: whatever still plays the
    // resource stops first, so that no voice reads a block being freed.
    SND_fn_vStopBeforeUnLoadResSnd(pMem);
    // Only samples have renderer data to release here, and only if their load succeeded.
    if (resKind(pMem) == 1 && resLoaded(pMem)) {
        CVoiceManager* pManager = resManager();
        if (CAudioRenderer* pRenderer = pManager ? pManager->GetRenderer() : nullptr)
            pRenderer->UnloadHardwareData(pMem, false);
    }
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceKind, 0);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 0);
}

// Stops the ordinary voices that play this block and then its synth contacts. Entries of
// transitions are passed over. Does nothing before the table's first reset.
void SND_fn_vStopBeforeUnLoadResSnd(_tdstBlockResourceMem* pMem) {
    if (!g_bResourceVoicesReady || !pMem) return;
    for (_SND_tdstResourceVoice& stEntry : g_a_stResourceVoices) {
        if (stEntry.ulFree || !stEntry.ulActive || stEntry.ulTransition || resBlock(stEntry.ulResource) != pMem)
            continue;
        resReportId(resErrWarning,
                    "WARNING: Resource 0x%x needed to be stopped because an unload needs to be done. The gamedata "
                    "should be modified so that never happens again.",
                    resId(pMem));
        if (const SND_tdstResourceVoiceOps* pOps = resOps(resKind(pMem))) pOps->pfnStop(stEntry.pvVoice);
        // The entry is not freed, because its owner still holds the handle and a freed entry could
        // be given to another sound. It stays in use but inactive until the owner's next update,
        // poll or stop gives it back.
        stEntry.pvVoice = nullptr;
        stEntry.ulActive = 0;
    }
    SND_fn_vStopSynthContactsOfResource(pMem);
}

_tdstBlockResourceMem* SND_fn_pstGetBlockResource(uint32_t ulIndex) { return resBlock(ulIndex); }

bool SND_fn_bIsDiskResourceStreamed(const _tdstBlockResourceDisk* pDisk) {
    if (!pDisk) return false;
    switch (resWord(pDisk, SND_k_ulResourceKind)) {
    case 1: return resWord(pDisk, resK1DiskStreamed) != 0;
    case 6: return resWord(pDisk, SND_k_ulResourceK6SndData) != 0;
    default: return false;
    }
}

int32_t SND_fn_lGetResourceRenderMode(const _tdstBlockResourceMem* pMem) {
    return SND_fn_lReadResourceRenderMode(pMem);
}

// ---- The table --------------------------------------------------------------------------------------

void SND_fn_vResetResourceVoices() {
    // Entries still in use stop first, so that containers free their records.
    if (g_bResourceVoicesReady)
        for (_SND_tdstResourceVoice& stEntry : g_a_stResourceVoices)
            if (!stEntry.ulFree) SND_fn_vStopResourceVoice(resHandle(&stEntry));
    for (_SND_tdstResourceVoice& stEntry : g_a_stResourceVoices) stEntry = {1, 0, 0, 0, 0, nullptr, 0, 0};
    SND_fn_vResetSequenceVoices();
    g_bResourceVoicesReady = true;
}

uint32_t SND_fn_ulCountResourceVoices() {
    uint32_t ulCount = 0;
    for (const _SND_tdstResourceVoice& stEntry : g_a_stResourceVoices) ulCount += stEntry.ulFree ? 0 : 1;
    return ulCount;
}

namespace {

// Counts the entries that play this block, with transitions apart from ordinary voices; paused
// ones are counted among the ordinary voices only. False means that the block is not loaded. A
// loaded block that nobody plays gives true and zeros.
bool resVoiceData(const _tdstBlockResourceMem* pMem, SND_tdstResourceVoiceData* pData) {
    *pData = {};
    if (!resLoaded(pMem)) return false;
    for (const _SND_tdstResourceVoice& stEntry : g_a_stResourceVoices) {
        if (stEntry.ulFree || !stEntry.ulActive || resBlock(stEntry.ulResource) != pMem) continue;
        if (stEntry.ulTransition) {
            ++pData->ulTransitions;
        } else {
            ++pData->ulEntries;
            pData->ulPaused += stEntry.ulPaused ? 1 : 0;
        }
    }
    return true;
}

}  // namespace

// Gives the number of ordinary voices alone, so a block that plays only in transitions yields 0.
// The output is left untouched when the result is 0. memcpy is used so that the output needs no
// alignment.
int32_t SND_fn_lGetBlockVoiceData(_tdstBlockResourceMem* pMem, void* pvOut) {
    SND_tdstResourceVoiceData stData;
    if (!pvOut || !resVoiceData(pMem, &stData)) return 0;
    std::memcpy(pvOut, &stData.ulEntries, sizeof stData.ulEntries);
    return 1;
}

int32_t SND_fn_lGetBlockVoiceDataEx(_tdstBlockResourceMem* pMem, void* pvOut) {
    SND_tdstResourceVoiceData stData;
    if (!pvOut || !resVoiceData(pMem, &stData)) return 0;
    std::memcpy(pvOut, &stData, sizeof stData);
    return 1;
}

// Accepts a handle only if it is the exact address of an entry. The lower bound is tested before
// the subtraction, which would wrap otherwise. If an entry took 40 bytes, an offset of 80 would
// give entry 2 and 84 would give null. Whether the entry is in use is left to the caller.
_SND_tdstResourceVoice* SND_fn_pstResourceVoiceOf(SND_tdhResourceVoice hEntry) {
    const auto ulFirst = reinterpret_cast<uintptr_t>(&g_a_stResourceVoices[0]);
    const auto ulAddress = static_cast<uintptr_t>(hEntry);
    if (hEntry == SND_k_hNoResourceVoice || ulAddress < ulFirst) return nullptr;
    const uintptr_t ulOffset = ulAddress - ulFirst;
    if (ulOffset % sizeof(_SND_tdstResourceVoice) || ulOffset / sizeof(_SND_tdstResourceVoice) >= SND_k_ulResourceVoiceCount)
        return nullptr;
    return &g_a_stResourceVoices[ulOffset / sizeof(_SND_tdstResourceVoice)];
}

// Takes the first free entry and marks it used at once, before any voice exists. Children that
// start while their container is starting therefore get other entries. The caller must bind the
// entry or free it.
SND_tdhResourceVoice SND_fn_pstAllocResourceVoice() {
    if (!g_bResourceVoicesReady) SND_fn_vResetResourceVoices();
    for (_SND_tdstResourceVoice& stEntry : g_a_stResourceVoices) {
        if (!stEntry.ulFree) continue;
        stEntry = {0, 1, 1, 0, 1, nullptr, 0, 0};
        return resHandle(&stEntry);
    }
    resReport(resErrTableFull, "");
    return SND_k_hNoResourceVoice;
}

// Completes an allocated entry. A null voice means that the start failed: the entry is freed and
// no handle is returned, so play calls can return this result directly.
SND_tdhResourceVoice SND_fn_pstBindResourceVoice(SND_tdhResourceVoice hEntry, void* pvVoice, uint32_t ulResource,
                                                 uint32_t ulTransition) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry) return SND_k_hNoResourceVoice;
    if (!pvVoice) {
        SND_fn_vFreeResourceVoice(hEntry);
        return SND_k_hNoResourceVoice;
    }
    pEntry->pvVoice = pvVoice;
    pEntry->ulResource = ulResource;
    pEntry->ulTransition = ulTransition;
    pEntry->ulActive = 1;
    pEntry->ulPaused = 0;
    pEntry->ulReservedA = 0;
    return hEntry;
}

// Clears the record and does not stop the voice. Callers stop it first or know that it has ended.
// Freeing an entry twice, or passing an invalid handle, does no harm to the table unless the entry
// has been given out again.
void SND_fn_vFreeResourceVoice(SND_tdhResourceVoice hEntry) {
    if (_SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry))
        *pEntry = {1, 0, 0, 0, 0, nullptr, 0, 0};
}

// ---- Resource voices --------------------------------------------------------------------------------

SND_tdhResourceVoice SND_fn_lPlayResourceSnd(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam,
                                             int32_t lPriority, uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                                             const SND_EffectChainDesc* pChain) {
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    if (!resLoaded(pResource)) {
        resReportId(resErrWarning, "The sound resource 0x%x is not loaded.", resId(pResource));
        return SND_k_hNoResourceVoice;
    }
    // Guards against containers whose start comes back here for their children. It is tested
    // before an entry is taken, so a circle in the data does not use up the table at this level.
    const ResNesting oNesting;
    if (oNesting.Deep()) {
        resReportId(resErrInvalidKind, "The sound resource 0x%x nests its children too deep.", resId(pResource));
        return SND_k_hNoResourceVoice;
    }
    const SND_tdhResourceVoice hEntry = SND_fn_pstAllocResourceVoice();
    if (hEntry == SND_k_hNoResourceVoice) return hEntry;
    // The resource's volume is added to a local copy, and the copy is what a container's start
    // receives. The caller's parameters stay unchanged.
    _SoundParam stParam = pParam ? *pParam : resDefaultParams();
    resAddVolume(&stParam, pResource);
    const SND_EffectChainDesc stNone;
    void* pvVoice = nullptr;
    const uint32_t ulKind = resKind(pResource);
    switch (ulKind) {
    case 1: case 6: case 8:
        if (CVoiceManager* pManager = resManager())
            pvVoice = pManager->PlayVoice(SND_tdhToolResource(ulResource), stParam, lPriority, ulCull,
                                          pChain ? *pChain : stNone);
        break;
    case 5:
        pvVoice = SND_fn_pvPlayThemeResource(ulResource, lSelector, &stParam, lPriority, ulCull, pParams, pChain);
        break;
    case 2: case 3: case 4: case 7:
        pvVoice = SND_fn_pfnGetContainerStart(ulKind)(ulResource, lSelector, &stParam, lPriority, ulCull, pParams,
                                                      pChain);
        break;
    // Kind 9 also ends here. The voice pointer stays null, so the bind below frees the entry and
    // returns no handle.
    default:
        resReport(resErrInvalidKind, "");
        break;
    }
    // Posted only once the voice has really started; a refused voice sends nothing.
    if (pvVoice && (ulKind == 1 || ulKind == 6)) resPostNotification(pResource, stParam);
    return SND_fn_pstBindResourceVoice(hEntry, pvVoice, ulResource, 0);
}

// Returns true while the voice lives. On false the entry is already free and the handle must not
// be used again. This is also how an entry stopped by an unload is given back.
bool SND_fn_bUpdateResourceVoice(SND_tdhResourceVoice hEntry, const _SoundParam* pParam,
                                 const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return false;
    const SND_tdstResourceVoiceOps* pOps = pEntry->ulActive ? resEntryOps(pEntry) : nullptr;
    if (!pOps) {
        SND_fn_vFreeResourceVoice(hEntry);
        return false;
    }
    _SoundParam stParam = pParam ? *pParam : resDefaultParams();
    // The volume is added anew on each update, so callers must pass parameters without this
    // resource's offset. Otherwise it would count twice.
    resAddVolume(&stParam, resBlock(pEntry->ulResource));
    if (pOps->pfnUpdate(pEntry->pvVoice, &stParam, pParams, pChain)) return true;
    SND_fn_vFreeResourceVoice(hEntry);
    return false;
}

// True says that the request was passed on, not that the voice was still there. The paused mark is
// set on the entry itself and feeds the count of paused voices.
bool SND_fn_bPauseResourceVoice(SND_tdhResourceVoice hEntry) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree || !pEntry->ulActive) return false;
    const SND_tdstResourceVoiceOps* pOps = resEntryOps(pEntry);
    if (!pOps) return false;
    pEntry->ulPaused = 1;
    pOps->pfnPause(pEntry->pvVoice);
    return true;
}

void SND_fn_vResumeResourceVoice(SND_tdhResourceVoice hEntry) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree || !pEntry->ulActive) return;
    const SND_tdstResourceVoiceOps* pOps = resEntryOps(pEntry);
    if (!pOps) return;
    pEntry->ulPaused = 0;
    pOps->pfnResume(pEntry->pvVoice);
}

// Frees the entry whether or not a voice was left to stop. For an inactive entry, whose voice an
// unload has stopped already, only the slot is given back.
void SND_fn_vStopResourceVoice(SND_tdhResourceVoice hEntry) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return;
    if (pEntry->ulActive) {
        if (const SND_tdstResourceVoiceOps* pOps = resEntryOps(pEntry)) pOps->pfnStop(pEntry->pvVoice);
    }
    SND_fn_vFreeResourceVoice(hEntry);
}

// Like an update without new parameters: the entry is kept while the voice reports that it lives,
// and freed as soon as it does not.
bool SND_fn_bPollResourceVoice(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return false;
    const SND_tdstResourceVoiceOps* pOps = pEntry->ulActive ? resEntryOps(pEntry) : nullptr;
    if (pOps && pOps->pfnPoll(pEntry->pvVoice, pTarget)) return true;
    SND_fn_vFreeResourceVoice(hEntry);
    return false;
}

int32_t SND_fn_lUpdateResourceVoiceMarkers(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget) {
    // A free or stopped entry has no markers left to post.
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree || !pEntry->ulActive) return 1;
    const SND_tdstResourceVoiceOps* pOps = resEntryOps(pEntry);
    return pOps ? pOps->pfnUpdateMarkers(pEntry->pvVoice, pTarget) : 0;
}

float SND_fn_fGetResourceVoicePosition(SND_tdhResourceVoice hEntry) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree || !pEntry->ulActive) return -1.0f;
    const SND_tdstResourceVoiceOps* pOps = resEntryOps(pEntry);
    return pOps ? pOps->pfnPosition(pEntry->pvVoice) : -1.0f;
}

// Goes straight to the voice manager, without a row of functions. Only an entry whose pointer the
// manager knows as a voice can wrap its markers; other entries give false.
bool SND_fn_bWrapResourceVoiceMarkers(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree || !pEntry->ulActive) return false;
    _SND_tdstVoice* pVoice = resVoice(pEntry->pvVoice);
    return pVoice && resManager()->WrapWaveMarkers(pVoice, pTarget) != 0;
}

void SND_fn_vSetResourceVoiceResource(SND_tdhResourceVoice hEntry, uint32_t ulResource) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return;
    // The entry and the voice must name the same resource, because the entry's index selects the
    // row of functions and the volume offset of later calls. The index is changed even when no
    // voice is left.
    pEntry->ulResource = ulResource;
    if (_SND_tdstVoice* pVoice = pEntry->ulActive ? resVoice(pEntry->pvVoice) : nullptr)
        resManager()->SetVoiceResource(pVoice, SND_tdhToolResource(ulResource));
}

// ---- Transitions ------------------------------------------------------------------------------------

SND_tdhResourceVoice SND_fn_lPlayTransitionResourceSnd(uint32_t ulTheme, uint32_t ulFirst, uint32_t ulNext,
                                                       const _SoundParam* pParam, int32_t lPriority, uint32_t ulCull,
                                                       void* pvOwner, const SND_EffectChainDesc* pChain) {
    _tdstBlockResourceMem* pFirst = resBlock(ulFirst);
    if (!resLoaded(pFirst)) {
        resReportId(resErrWarning, "Play fails, first resource 0x%x of transition voice is not loaded.", resId(pFirst));
        return SND_k_hNoResourceVoice;
    }
    _tdstBlockResourceMem* pNext = resBlock(ulNext);
    if (ulNext != SND_k_ulNoResource && pNext && !resLoaded(pNext)) {
        resReportId(resErrWarning, "Play fails, next resource 0x%x of transition voice is not loaded.", resId(pNext));
        return SND_k_hNoResourceVoice;
    }
    const SND_tdhResourceVoice hEntry = SND_fn_pstAllocResourceVoice();
    if (hEntry == SND_k_hNoResourceVoice) return hEntry;
    const uint32_t ulKind = resKind(pFirst);
    // Only kinds that the voice manager plays directly can be parts of a transition. The entry has
    // been taken by now, so this way out has to free it.
    if (ulKind != 1 && ulKind != 6 && ulKind != 8) {
        resReport(resErrInvalidKind, "");
        SND_fn_vFreeResourceVoice(hEntry);
        return SND_k_hNoResourceVoice;
    }
    _SoundParam stParam = pParam ? *pParam : resDefaultParams();
    // The offsets of the theme and of the part add up: a theme at -600 and a part at -300 lower
    // the volume by 900 in all, down to the floor. An index without a block adds nothing for the
    // theme.
    if (_tdstBlockResourceMem* pTheme = resBlock(ulTheme)) resAddVolume(&stParam, pTheme);
    resAddVolume(&stParam, pFirst);
    CVoiceManager* pManager = resManager();
    const SND_EffectChainDesc stNone;
    void* pvVoice = pManager ? pManager->PlayThemeVoice(SND_tdhToolResource(ulTheme), SND_tdhToolResource(ulFirst),
                                                        SND_tdhToolResource(ulNext), stParam, lPriority, ulCull,
                                                        pvOwner, pChain ? *pChain : stNone)
                             : nullptr;
    // The 1 marks the entry as a transition, which keeps it apart in the voice counts and out of
    // the stop before an unload. The entry names the first part, not the theme.
    return SND_fn_pstBindResourceVoice(hEntry, pvVoice, ulFirst, 1);
}

// Uses the voice manager directly, as a transition is always one of its voices. Only the offset of
// the entry's current resource is added, so a caller who wants the theme's offset here must have
// it in pParam already.
bool SND_fn_bUpdateTransitionVoice(SND_tdhResourceVoice hEntry, const _SoundParam* pParam,
                                   const SND_EffectChainDesc* pChain) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return false;
    _SND_tdstVoice* pVoice = pEntry->ulActive ? resVoice(pEntry->pvVoice) : nullptr;
    if (!pVoice) {
        SND_fn_vFreeResourceVoice(hEntry);
        return false;
    }
    _SoundParam stParam = pParam ? *pParam : resDefaultParams();
    resAddVolume(&stParam, resBlock(pEntry->ulResource));
    const SND_EffectChainDesc stNone;
    if (resManager()->UpdateVoice(pVoice, stParam, pChain ? *pChain : stNone)) return true;
    SND_fn_vFreeResourceVoice(hEntry);
    return false;
}

bool SND_fn_bSetNextTransition(SND_tdhResourceVoice hEntry, uint32_t ulNext) {
    _SND_tdstResourceVoice* pEntry = SND_fn_pstResourceVoiceOf(hEntry);
    if (!pEntry || pEntry->ulFree) return false;
    _tdstBlockResourceMem* pCurrent = resBlock(pEntry->ulResource);
    const uint32_t ulKind = resKind(pCurrent);
    if (ulKind != 1 && ulKind != 6 && ulKind != 8) {
        resReport(resErrInvalidKind, "");
        return false;
    }
    _tdstBlockResourceMem* pNext = resBlock(ulNext);
    if (ulKind == 6 && resKind(pNext) == 6 &&
        resWord(pCurrent, SND_k_ulResourceK6ChannelId) != resWord(pNext, SND_k_ulResourceK6ChannelId))
        resReportId(resErrWarning,
                    "SetNextTransition fails, next resource 0x%x does not have the same Multitrack Channel than the "
                    "current one.",
                    resId(pNext));
    // Unlike the start of a transition, this call needs a real next part: an index without a block
    // also counts as not loaded and gives false.
    if (!resLoaded(pNext)) {
        resReportId(resErrWarning, "SetNextTransition fails, next resource 0x%x is not loaded.", resId(pNext));
        return false;
    }
    _SND_tdstVoice* pVoice = pEntry->ulActive ? resVoice(pEntry->pvVoice) : nullptr;
    return pVoice && resManager()->SetNextThemePart(pVoice, SND_tdhToolResource(ulNext)) != 0;
}

// ---- Queries ----------------------------------------------------------------------------------------

float SND_fn_fGetResourcePlayLength(uint32_t ulResource) {
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    const ResNesting oNesting;
    if (oNesting.Deep()) return -1.0f;
    float fLength = -1.0f;
    switch (resKind(pResource)) {
    case 1: {
        const uint32_t ulRate = resWord(pResource, SND_k_ulResourceK1SampleRate);
        const uint32_t ulFrames = resWord(pResource, SND_k_ulResourceK1TotalFrames);
        // Frames divided by rate give seconds: 66150 frames at 44100 are 1.5. A rate of 0 gives 0
        // instead of a division by zero.
        return ulRate ? float(ulFrames) / float(ulRate) : 0.0f;
    }
    case 6:
        return SND_fn_fGetResourceLength(ulResource);
    case 8: case 2: case 5: {
        const uint32_t ulOffset = resKind(pResource) == 8 ? SND_k_ulResourceK8Length
                                  : resKind(pResource) == 2 ? SND_k_ulSeqLength
                                                            : SND_k_ulThmLength;
        const uint32_t ulWord = resWord(pResource, ulOffset);
        // The word holds the bits of a float, so it is copied and not converted as a number.
        std::memcpy(&fLength, &ulWord, sizeof fLength);
        return fLength;
    }
    case 7: {
        std::vector<uint32_t> vChildren = resChildren(pResource);
        // The length is known only if there is exactly one child; with more, it would depend on
        // which child plays.
        return vChildren.size() == 1 ? SND_fn_fGetResourcePlayLength(vChildren[0]) : -1.0f;
    }
    case 3: case 4: case 9:
        return -1.0f;
    default:
        resReport(resErrInvalidKind, "");
        return -1.0f;
    }
}

// Gives the multitrack channel that all the children with a channel share, or -2 for none.
// Children at 3, -2 and 3 give 3; children at 3 and 5 give -2 and set the error. The flag is never
// cleared here, so the caller must set it to false first, and it alone tells a conflict from a
// resource without channels.
int32_t SND_fn_lGetResourceMTTChannel(uint32_t ulResource, bool* pbError) {
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    if (!resLoaded(pResource)) return -2;
    const uint32_t ulKind = resKind(pResource);
    if (ulKind == 6) return static_cast<int32_t>(resWord(pResource, SND_k_ulResourceK6ChannelId));
    if (ulKind != 2 && ulKind != 3 && ulKind != 4 && ulKind != 5 && ulKind != 7) return -2;
    const ResNesting oNesting;
    if (oNesting.Deep()) return -2;
    int32_t lChannel = -2;
    std::vector<uint32_t> vChildren = resChildren(pResource);
    for (uint32_t i = 0; i < uint32_t(vChildren.size()); ++i) {
        const int32_t lChild = SND_fn_lGetResourceMTTChannel(vChildren[i], pbError);
        // A child without a channel does not disagree with the others, so it is passed over.
        if (lChild == -2) continue;
        if (lChannel != -2 && lChild != lChannel) {
            if (pbError) *pbError = true;
            return -2;
        }
        lChannel = lChild;
    }
    return lChannel;
}

// Returns 2 for a resource that loops, 1 for one that ends by itself and 0 when this cannot be
// told.
int32_t SND_fn_lGetResourceState(uint32_t ulResource) {
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    if (!resLoaded(pResource)) return 0;
    switch (resKind(pResource)) {
    case 1: case 6: case 8:
        return SND_fn_bIsResourceLooping(pResource) ? 2 : 1;
    case 9:
        return 1;
    case 2:
        return resWord(pResource, SND_k_ulSeqLoopFlag) ? 2 : 1;
    case 5:
        // The theme's flag has the opposite sense of the sequence's loop flag above: nonzero means
        // that it ends.
        return resWord(pResource, SND_k_ulThmStateFlag) ? 1 : 2;
    case 3: case 4: case 7: {
        const ResNesting oNesting;
        if (oNesting.Deep()) return 0;
        std::vector<uint32_t> vChildren = resChildren(pResource);
        // An empty container must not count as ending by itself, so the start value depends on the
        // number of children.
        bool bAllOnce = vChildren.size() != 0;
        for (uint32_t i = 0; i < uint32_t(vChildren.size()); ++i) {
            const int32_t lState = SND_fn_lGetResourceState(vChildren[i]);
            // One looping child decides the answer, while an unknown child does not stop the
            // search, as a later one may still loop. States 1 and 0 give 0; states 1, 0 and 2 give
            // 2.
            if (lState == 2) return 2;
            bAllOnce = bAllOnce && lState == 1;
        }
        return bAllOnce ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Adds bits to the caller's word and never clears any, so the caller starts it at 0. Bit 1 stands
// for streamed data, 4 for resident data and the top bit for something not loaded or nested too
// deep. A container with one streamed and one resident sample gives 5. Kinds 8 and 9 add nothing.
void SND_fn_vGetResourceFlags(uint32_t ulResource, uint32_t* pulFlags) {
    if (!pulFlags) return;
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    const uint32_t ulKind = resKind(pResource);
    if (!resLoaded(pResource) || !SND_fn_bIsValidResourceType(ulKind)) {
        if (pResource && (ulKind == 1 || ulKind == 6))
            resReportId(resErrNotLoaded, "The resource %d is not currently loaded in the project", resId(pResource));
        *pulFlags |= 0x80000000u;
        return;
    }
    switch (ulKind) {
    case 1:
        *pulFlags |= resWord(pResource, SND_k_ulResourceK1SndData) ? 1u : 4u;
        break;
    case 6:
        *pulFlags |= resWord(pResource, SND_k_ulResourceK6SndData) ? 1u : 4u;
        break;
    case 2: case 3: case 4: case 5: case 7: {
        const ResNesting oNesting;
        if (oNesting.Deep()) {
            *pulFlags |= 0x80000000u;
            return;
        }
        std::vector<uint32_t> vChildren = resChildren(pResource);
        for (uint32_t i = 0; i < uint32_t(vChildren.size()); ++i)
            if (vChildren[i]) SND_fn_vGetResourceFlags(vChildren[i], pulFlags);
        break;
    }
    default:
        break;
    }
}

// Appends one value per track, 1 for position mode 2 and 0 for the others: modes 2, 0 and 2 give
// 1, 0, 1. Kinds without tracks append nothing and still succeed. A container succeeds only if its
// children agree.
bool SND_fn_bGetResourceTrackPositionModes(uint32_t ulResource, VeskVector<uint32_t>* pModes) {
    if (!pModes) return false;
    _tdstBlockResourceMem* pResource = resBlock(ulResource);
    if (!resLoaded(pResource)) return false;
    switch (resKind(pResource)) {
    case 1: case 8: case 9:
        return true;
    case 6: {
        uint32_t ulCount = 0;
        const uint8_t* pucTracks = SND_fn_pGetResourceTracks(pResource, &ulCount);
        for (uint32_t i = 0; i < ulCount; ++i)
            pModes->PushBack(resWord(pucTracks + i * SND_k_ulTrackEntrySize, SND_k_ulTrackPositionMode) == 2 ? 1 : 0);
        return true;
    }
    case 2: case 3: case 4: case 5: case 7: {
        const ResNesting oNesting;
        if (oNesting.Deep()) return false;
        std::vector<uint32_t> vChildren = resChildren(pResource);
        std::vector<uint32_t> vFirst;
        // An empty list is a valid answer from the first child, so a flag is needed to tell it
        // from no answer yet. A sample next to a multitrack with tracks is therefore a mismatch.
        bool bFirst = true;
        for (uint32_t i = 0; i < uint32_t(vChildren.size()); ++i) {
            if (!vChildren[i]) continue;
            // Each child fills a list of its own, so nothing reaches the caller's list when a
            // later child fails or differs.
            VeskVector<uint32_t> vChild;
            if (!SND_fn_bGetResourceTrackPositionModes(vChildren[i], &vChild)) return false;
            const std::vector<uint32_t> vList(vChild.begin(), vChild.end());
            if (bFirst) vFirst = vList;
            else if (vList != vFirst) return false;
            bFirst = false;
        }
        for (uint32_t ulMode : vFirst) pModes->PushBack(ulMode);
        return true;
    }
    default:
        return false;
    }
}

bool SND_fn_bIsValidResourceType(uint32_t ulKind) { return ulKind >= 1 && ulKind <= 9; }
