/*
 * Keeps the project's multitrack channels, sound textures, occlusion materials and reverb presets,
 * with the current reverb id, in one shared state. The core hands over raw record lists through
 * the pointers filled in at the end; each list is checked against its byte count, then replaces
 * the whole table. Look-ups walk a table and return the first entry with the wanted id. The
 * setters do nothing until SND_fn_bInitProjectSettings has run, so it must come before any
 * hand-over. Pointers returned into a table hold only until that table is replaced or cleared.
 */
#include "sound/dsp/detail/SNDprojecttables.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"

namespace {

struct ProjTablesState {
    bool bInitialised = false;
    VeskVector<SND_st_MTTChannel*> oChannels;
    uint32_t ulChannelCount = 0;
    _tdstSoundTextureList stTextures;
    VeskVector<SND_tdstOcclusionMaterial> oMaterials;
    VeskVector<SND_tdstReverbPreset> oPresets;
    int32_t lReverbId = 0;
};

ProjTablesState& projTables() {
    // Built on first use, so code that runs during static initialisation can already reach it.
    static ProjTablesState s_stTables;
    return s_stTables;
}

// Copied byte by byte because a record may start at an address not aligned for a 32-bit word. The
// bytes are taken in the machine's own order.
uint32_t projWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float projFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Ends the life of each channel, and with it of any volume table obtained from
// SND_fn_pGetMTTChannelVolumes. The volumes are cleared under the tool lock, which
// SND_fn_vStoreMTTTrackVolume also takes. Destructor and free are separate calls because the
// channels are built in place on memory from the sound allocator.
void projFreeChannels() {
    ProjTablesState& t = projTables();
    EnterCriticalSectionTool_();
    for (SND_st_MTTChannel* pChannel : t.oChannels) pChannel->oTrackVolumes.Clear();
    QuitCriticalSectionTool();
    for (SND_st_MTTChannel*& pChannel : t.oChannels) {
        pChannel->~SND_st_MTTChannel();
        SND_fn_vFreeSnd(pChannel);
        pChannel = nullptr;
    }
    t.oChannels.Clear();
}

SND_st_MTTChannel* projFindChannel(int32_t lId) {
    for (SND_st_MTTChannel* pChannel : projTables().oChannels)
        if (pChannel->lId == lId) return pChannel;
    return nullptr;
}

// The records of a core list, or null when its count does not fit its bytes.
const uint8_t* projListRecords(const SND_tdstProjectList* pList, uint32_t ulRecordSize, const char* szWhat) {
    // An empty list is no fault and gives null without a warning. The callers turn null into a
    // count of 0, which empties the table, so a damaged list also removes the earlier records.
    if (!pList || pList->ulCount == 0) return nullptr;
    // The product is formed in 64 bits: 0x80000000 records of 8 bytes would wrap to 0 in 32 bits
    // and appear to fit.
    if (!pList->pucData || static_cast<uint64_t>(pList->ulCount) * ulRecordSize > pList->ulAvailable) {
        char acText[160];
        std::snprintf(acText, sizeof acText, "The project's %s list does not fit its data; it is ignored.", szWhat);
        SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
        return nullptr;
    }
    return pList->pucData;
}

bool projOcclusionLevel(int32_t lId, float* pfLevel) { return SND_fn_bGetOcclusionMaterialLevel(lId, pfLevel); }

}  // namespace

// ---- Settings ----------------------------------------------------------------------------------

bool SND_fn_bInitProjectSettings() {
    ProjTablesState& t = projTables();
    if (t.bInitialised) return true;
    // Clears whatever an earlier run left. It also resets the flag, which is why the flag is set
    // after it and not before.
    SND_fn_vDesInitProjectSettings();
    t.bInitialised = true;
    return true;
}

void SND_fn_vDesInitProjectSettings() {
    ProjTablesState& t = projTables();
    projFreeChannels();
    t.ulChannelCount = 0;
    t.oPresets.Clear();
    t.stTextures.oTextures.Clear();
    t.oMaterials.Clear();
    t.lReverbId = 0;
    t.bInitialised = false;
}

int32_t SND_fn_lGetProjectStreamLimit() {
    // Before initialisation the limit is 0, and SStream::Open then refuses every stream.
    if (!projTables().bInitialised) return 0;
    // The core's setting B: the limit, or -1 while the project allows any number.
    return SND_fn_lGetProjectSettingB();
}

// ---- Channels ----------------------------------------------------------------------------------

int32_t SND_fn_lSetMTTChannels(const uint8_t* pucDescs, uint32_t ulCount) {
    // Replaces all channels, dropping their stored track volumes. A record is the name field
    // followed by the id word. Null descriptors leave the table empty and still count as success;
    // 0 is returned only before initialisation.
    ProjTablesState& t = projTables();
    if (!t.bInitialised) return 0;
    projFreeChannels();
    t.ulChannelCount = pucDescs ? ulCount : 0;
    for (uint32_t i = 0; pucDescs && i < ulCount; ++i) {
        const uint8_t* pDesc = pucDescs + size_t(i) * SND_k_ulChannelDescSize;
        // A name fills its 256 bytes, terminated or not: never read past them.
        const auto* szName = reinterpret_cast<const char*>(pDesc);
        const uint32_t ulLength = static_cast<uint32_t>(strnlen(szName, SND_k_ulChannelNameSize));
        void* pv = SND_fn_pvMallocSnd(sizeof(SND_st_MTTChannel), 8);
        auto* pChannel = new (pv) SND_st_MTTChannel();
        pChannel->lId = static_cast<int32_t>(projWord(pDesc + SND_k_ulChannelNameSize));
        pChannel->oName.AssignN(szName, ulLength);
        t.oChannels.PushBack(pChannel);
    }
    return 1;
}

int32_t SND_fn_lGetMTTChannelCount() { return static_cast<int32_t>(projTables().ulChannelCount); }

int32_t SND_fn_lGetMTTChannelIdFromName(const char* szName) {
    // -2 stands for an unknown name, a null name and uninitialised settings alike. If two channels
    // share a name, the first in project order is found.
    if (!projTables().bInitialised || !szName) return -2;
    for (SND_st_MTTChannel* pChannel : projTables().oChannels)
        if (pChannel->oName.Compare(szName) == 0) return pChannel->lId;
    return -2;
}

// Gives the live table, not a copy. SND_fn_vStoreMTTTrackVolume calls this inside the tool lock,
// since it may resize the table.
VeskVector<SndReal>* SND_fn_pGetMTTChannelVolumes(int32_t lChannelId) {
    SND_st_MTTChannel* pChannel = projTables().bInitialised ? projFindChannel(lChannelId) : nullptr;
    if (!pChannel) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "Trying to access volume information on an invalid MTTChannelID.");
        return nullptr;
    }
    return &pChannel->oTrackVolumes;
}

void SND_fn_vStoreMTTTrackVolume(int32_t lChannelId, int32_t lTrack, SndReal rVolume) {
    EnterCriticalSectionTool_();
    VeskVector<SndReal>* pVolumes = SND_fn_pGetMTTChannelVolumes(lChannelId);
    // The index comes from event data and game calls: past the largest
    // multitrack it would only grow the table without bound.
    if (pVolumes && lTrack >= 0 && lTrack < SND_k_lMaxChannelTracks) {
        const uint32_t ulTrack = static_cast<uint32_t>(lTrack);
        // Storing track 5 in a table of 2 entries grows it to 6, so that tracks 2 to 4 exist too.
        if (ulTrack >= pVolumes->GetCount()) pVolumes->Resize(ulTrack + 1);  // new entries are 0 dB
        (*pVolumes)[ulTrack] = rVolume;
    }
    QuitCriticalSectionTool();
}

SndReal SND_fn_rGetMTTTrackVolume(int32_t lChannelId, int32_t lTrack) {
    SND_st_MTTChannel* pChannel = projTables().bInitialised ? projFindChannel(lChannelId) : nullptr;
    // A track without a stored volume reads as 0, the same 0 dB that new entries hold, so callers
    // need not tell the two apart. Unlike the table look-up above, an unknown channel gives no
    // warning here.
    if (!pChannel || lTrack < 0 || static_cast<uint32_t>(lTrack) >= pChannel->oTrackVolumes.GetCount()) return 0;
    return pChannel->oTrackVolumes[static_cast<uint32_t>(lTrack)];
}

// ---- Textures ----------------------------------------------------------------------------------

void SND_fn_vSetSoundTextures(const uint8_t* pucDescs, uint32_t ulCount) {
    ProjTablesState& t = projTables();
    if (!t.bInitialised) return;
    VeskVector<SND_tdstSoundTexture>& o = t.stTextures.oTextures;
    // The sample handles are given back before their entries vanish. The new entries get theirs
    // only from SND_fn_vResolveSoundTextures, which has to run after this.
    for (SND_tdstSoundTexture& stTexture : o) stTexture.hSample.Release();
    o.Clear();
    if (!pucDescs) return;
    o.Resize(ulCount);
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint8_t* p = pucDescs + size_t(i) * SND_k_ulTextureDescSize;
        // The id is at byte 0, the sample id at 4, the contact level at 12 and the damping at 16;
        // the word at byte 8 is not read.
        o[i].lId = static_cast<int32_t>(projWord(p));
        o[i].lSampleId = static_cast<int32_t>(projWord(p + 4));
        o[i].fContactLevel = projFloat(p + 12);
        o[i].fDamping = projFloat(p + 16);
    }
}

// Turns each texture's sample id into a handle, and may be run again whenever the loaded objects
// change. The old handle is released first, so a texture whose sample is no longer found ends up
// empty instead of keeping a stale one. Without an object manager all of them end up empty.
void SND_fn_vResolveSoundTextures() {
    if (!projTables().bInitialised) return;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    for (SND_tdstSoundTexture& stTexture : projTables().stTextures.oTextures) {
        stTexture.hSample.Release();
        if (!pManager) continue;
        SNDObjectHandle h = pManager->FindHandle(static_cast<uint32_t>(stTexture.lSampleId));
        // A handle is kept only when its object is present.
        if (!h.IsEmpty() && h.GetObjectPtr()) stTexture.hSample = h;
        h.Release();
    }
}

const SND_tdstSoundTexture* SND_fn_pFindSoundTexture(int32_t lId) {
    for (const SND_tdstSoundTexture& stTexture : projTables().stTextures.oTextures)
        if (stTexture.lId == lId) return &stTexture;
    return nullptr;
}

// Returns how many ids were written, not how many exist: three textures and a capacity of 2 give
// 2. The lock is held until the function returns, so the list is copied as a whole.
int32_t SND_fn_lGetSoundTextureIdArray(int32_t* plIds, int32_t lCapacity) {
    SND_ThreadSndLock oLock;
    if (!plIds || lCapacity <= 0) return 0;
    int32_t n = 0;
    for (const SND_tdstSoundTexture& stTexture : projTables().stTextures.oTextures) {
        if (n >= lCapacity) break;
        plIds[n++] = stTexture.lId;
    }
    return n;
}

_tdstSoundTextureList* SND_fn_pstGetProjectSoundTextures() {
    return projTables().bInitialised ? &projTables().stTextures : nullptr;
}

// ---- Materials and presets ---------------------------------------------------------------------

void SND_fn_vSetOcclusionMaterials(const uint8_t* pucDescs, uint32_t ulCount) {
    ProjTablesState& t = projTables();
    if (!t.bInitialised) return;
    t.oMaterials.Clear();
    if (!pucDescs) return;
    t.oMaterials.Resize(ulCount);
    // Records are copied as they are, so the structure's layout must match the project data byte
    // for byte.
    std::memcpy(t.oMaterials.GetData(), pucDescs, size_t(ulCount) * sizeof(SND_tdstOcclusionMaterial));
}

const SND_tdstOcclusionMaterial* SND_fn_pstFindOcclusionMaterial(int32_t lId) {
    for (const SND_tdstOcclusionMaterial& stMaterial : projTables().oMaterials)
        if (stMaterial.lId == lId) return &stMaterial;
    return nullptr;
}

bool SND_fn_bGetOcclusionMaterialLevel(int32_t lId, float* pfLevel) {
    const SND_tdstOcclusionMaterial* pMaterial = nullptr;
    // The id -1 asks for the current renderer's default material and not for one from the table.
    // Without a renderer there is no level.
    if (lId == -1) {
        CAudioRenderer* pRenderer = SND_fn_pGetCurrentRenderer();
        pMaterial = pRenderer ? pRenderer->GetDefaultOcclusionMaterial() : nullptr;
    } else {
        pMaterial = SND_fn_pstFindOcclusionMaterial(lId);
    }
    if (!pMaterial) return false;
    // The word array holds the level as the bits of a float, so it is copied and not converted. On
    // failure pfLevel is not written.
    std::memcpy(pfLevel, &pMaterial->a_ulHardware[4], sizeof(float));
    return true;
}

void SND_fn_vSetReverbPresets(const uint8_t* pucDescs, uint32_t ulCount) {
    ProjTablesState& t = projTables();
    if (!t.bInitialised) return;
    t.oPresets.Clear();
    if (!pucDescs) return;
    t.oPresets.Resize(ulCount);
    std::memcpy(t.oPresets.GetData(), pucDescs, size_t(ulCount) * sizeof(SND_tdstReverbPreset));
}

const SND_tdstReverbPreset* SND_fn_pFindReverbPreset(int32_t lId) {
    for (const SND_tdstReverbPreset& stPreset : projTables().oPresets)
        if (stPreset.lId == lId) return &stPreset;
    return nullptr;
}

void SND_fn_vSetReverbEffect(int32_t lPresetId) {
    // The id is remembered even when no renderer exists yet, and it is not checked against the
    // preset table. The renderer itself is called under the tool lock.
    projTables().lReverbId = lPresetId;
    EnterCriticalSectionTool_();
    if (CAudioRenderer* pRenderer = SND_fn_pGetCurrentRenderer()) pRenderer->SetReverbEffect(lPresetId);
    QuitCriticalSectionTool();
}

int32_t SND_fn_lGetReverbEffect() { return projTables().lReverbId; }
// Resets the remembered id only; the renderer is not told.
void SND_fn_vClearReverbEffect() { projTables().lReverbId = 0; }

// ---- Hand-over ---------------------------------------------------------------------------------

void SND_fn_vSetProjectListA(const SND_tdstProjectList* pList) {
    const uint8_t* p = projListRecords(pList, sizeof(SND_tdstReverbPreset), "reverb preset");
    SND_fn_vSetReverbPresets(p, p ? pList->ulCount : 0);
}

void SND_fn_vSetProjectListB(const SND_tdstProjectList* pList) {
    const uint8_t* p = projListRecords(pList, sizeof(SND_tdstOcclusionMaterial), "occlusion material");
    SND_fn_vSetOcclusionMaterials(p, p ? pList->ulCount : 0);
}

void SND_fn_vSetProjectListC(const SND_tdstProjectList* pList) {
    const uint8_t* p = projListRecords(pList, SND_k_ulChannelDescSize, "multitrack channel");
    SND_fn_lSetMTTChannels(p, p ? pList->ulCount : 0);
}

void SND_fn_vSetSoundTextureList(const SND_tdstProjectList* pList) {
    const uint8_t* p = projListRecords(pList, SND_k_ulTextureDescSize, "sound texture");
    SND_fn_vSetSoundTextures(p, p ? pList->ulCount : 0);
}

// These pointers are the core's way into the tables. The hand-over functions go in here, not the
// raw setters, so that each list passes the size check first.
void SND_fn_vFillProjectTableServices(SND_st_CoreServices* pServices) {
    pServices->m_pfnSetProjectListA = &SND_fn_vSetProjectListA;
    pServices->m_pfnSetProjectListB = &SND_fn_vSetProjectListB;
    pServices->m_pfnSetProjectListC = &SND_fn_vSetProjectListC;
    pServices->m_pfnSetSoundTextureList = &SND_fn_vSetSoundTextureList;
    pServices->m_pfnResolveSoundTextureHandles = &SND_fn_vResolveSoundTextures;
    pServices->m_pfnGetSoundTextureList = &SND_fn_pstGetProjectSoundTextures;
}

void SND_fn_vFillOcclusionServices(SND_st_EventServices* pServices) {
    pServices->m_pfnOcclusionLevel = &projOcclusionLevel;
}
