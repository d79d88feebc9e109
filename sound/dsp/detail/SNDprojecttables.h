#pragma once
// The project's sound tables, kept for the lifetime of a project: multitrack
// channels with their per-track volumes, sound textures, occlusion materials,
// reverb presets and the current reverb. The core hands them over when a
// project is initialised, through the entries of its service table that
// SND_fn_vFillProjectTableServices provides.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

// ---- Settings ----------------------------------------------------------------------------------
// Clears the tables and marks them initialised (a second call does nothing);
// every table operation does nothing before.
bool SND_fn_bInitProjectSettings();
// Frees every table and clears the flag.
void SND_fn_vDesInitProjectSettings();
// 0 before initialisation or without a limit, -1 for unlimited streams.
int32_t SND_fn_lGetProjectStreamLimit();

// ---- Multitrack channels -------------------------------------------------------------------------
constexpr uint32_t SND_k_ulChannelDescSize = 260;  // a 256-byte name, then the id
constexpr uint32_t SND_k_ulChannelNameSize = 256;
// A multitrack has at most this many tracks: a larger track index is refused.
constexpr int32_t SND_k_lMaxChannelTracks = 16;

struct SND_st_MTTChannel {
    int32_t lId;  // -2 for a channel made empty
    sndCString oName;
    VeskVector<SndReal> oTrackVolumes;
};

// Descriptions of 260 bytes each; the count of descriptions is kept.
int32_t SND_fn_lSetMTTChannels(const uint8_t* pucDescs, uint32_t ulCount);
int32_t SND_fn_lGetMTTChannelCount();
// Exact match; -2 when none.
int32_t SND_fn_lGetMTTChannelIdFromName(const char* szName);
// Reports and answers null for an unknown channel.
VeskVector<SndReal>* SND_fn_pGetMTTChannelVolumes(int32_t lChannelId);
// The storage step of a channel-track volume, under the tool mutex: grows the
// table to the track + 1 (new entries 0 dB). A track outside 0 to 15 stores nothing.
void SND_fn_vStoreMTTTrackVolume(int32_t lChannelId, int32_t lTrack, SndReal rVolume);
// 0 for an unknown channel or a track outside the table.
SndReal SND_fn_rGetMTTTrackVolume(int32_t lChannelId, int32_t lTrack);

// ---- Sound textures ----------------------------------------------------------------------------
constexpr uint32_t SND_k_ulTextureDescSize = 20;  // id, sample id, handle word, contact level, damping

struct SND_tdstSoundTexture {
    int32_t lId = -2;
    int32_t lSampleId = -2;
    SND_tdhResourceRef hSample;
    float fContactLevel = 1.0f;
    float fDamping = 0.0f;
};

struct _tdstSoundTextureList {
    VeskVector<SND_tdstSoundTexture> oTextures;
};

void SND_fn_vSetSoundTextures(const uint8_t* pucDescs, uint32_t ulCount);
// Each texture's sample through the object manager; one not loaded keeps an empty handle.
void SND_fn_vResolveSoundTextures();
const SND_tdstSoundTexture* SND_fn_pFindSoundTexture(int32_t lId);
// Ids in order, at most the capacity; takes the sound mutex.
int32_t SND_fn_lGetSoundTextureIdArray(int32_t* plIds, int32_t lCapacity);
_tdstSoundTextureList* SND_fn_pstGetProjectSoundTextures();

// ---- Occlusion materials and reverb presets ----------------------------------------------------
constexpr uint32_t SND_k_ulReverbPresetWords = 28;
struct SND_tdstReverbPreset {
    int32_t lId;
    uint32_t a_ulWords[SND_k_ulReverbPresetWords - 1];
};

void SND_fn_vSetOcclusionMaterials(const uint8_t* pucDescs, uint32_t ulCount);
const SND_tdstOcclusionMaterial* SND_fn_pstFindOcclusionMaterial(int32_t lId);
// The level in dB per unit of weight (the material's last word) that the
// software occlusion uses; -1 is the current renderer's default material.
bool SND_fn_bGetOcclusionMaterialLevel(int32_t lId, float* pfLevel);
void SND_fn_vSetReverbPresets(const uint8_t* pucDescs, uint32_t ulCount);
const SND_tdstReverbPreset* SND_fn_pFindReverbPreset(int32_t lId);

// Keeps the id and hands it to the current renderer under the tool mutex.
void SND_fn_vSetReverbEffect(int32_t lPresetId);
int32_t SND_fn_lGetReverbEffect();
// The project unload: forgets the id without telling the renderer.
void SND_fn_vClearReverbEffect();

// ---- The core's hand-over --------------------------------------------------------------------------
// The core's project lists: A reverb presets, B occlusion materials, C
// multitrack channels, and the sound textures. A list whose count does not
// fit its bytes is refused whole (reported) and clears the table.
void SND_fn_vSetProjectListA(const SND_tdstProjectList* pList);
void SND_fn_vSetProjectListB(const SND_tdstProjectList* pList);
void SND_fn_vSetProjectListC(const SND_tdstProjectList* pList);
void SND_fn_vSetSoundTextureList(const SND_tdstProjectList* pList);
// The entries of the core's service table that these tables answer.
void SND_fn_vFillProjectTableServices(SND_st_CoreServices* pServices);
// The system layer's occlusion-material lookup, answered from these tables.
void SND_fn_vFillOcclusionServices(SND_st_EventServices* pServices);
