#pragma once
// Container resources: sequence (kind 2), switch (kind 3), random (kind 4)
// and multilayer (kind 7). A container plays child resources through the
// resource layer's generic start and operations, so children may themselves
// be containers.
//
// Block words (the disk header and the block share them for kinds 3, 4 and 7;
// the sequence's disk words are moved by its copy, see below). Child lists
// hold object-table indexes once the core has resolved them; every list
// offset counts from the start of the resource's data.
#include <cstdint>

#include "sound/events/detail/SND_Resources.h"

// Kind 2 (sequence). Disk: 24 unused, 28 loop flag, 32 loop start, 36 loop
// end, 40 loop count (0 for ever), 44 child count, 48 length (f32 seconds),
// 52 a further word, 56 the data offset of the child list. The block keeps
// the same fields in the same order from 20 on, with the list offset and
// count where the core reads them (48, 52) and the further word at 56.
constexpr uint32_t SND_k_ulSeqDiskLoopFlag = 28;
constexpr uint32_t SND_k_ulSeqDiskList = 56;
constexpr uint32_t SND_k_ulSeqLoopFlag = 24;
constexpr uint32_t SND_k_ulSeqLoopStart = 28;
constexpr uint32_t SND_k_ulSeqLoopEnd = 32;
constexpr uint32_t SND_k_ulSeqLoopCount = 36;
constexpr uint32_t SND_k_ulSeqChildCount = 40;
constexpr uint32_t SND_k_ulSeqLength = 44;
constexpr uint32_t SND_k_ulSeqList = 48;
constexpr uint32_t SND_k_ulSeqListCount = 52;
constexpr uint32_t SND_k_ulSeqFurther = 56;
// Kind 3 (switch): pairs {child, value} at the offset at 20, count at 24 and
// again at 28; variable id 32, default value 36 (-1 none), continuous 40.
constexpr uint32_t SND_k_ulSwList = 20;
constexpr uint32_t SND_k_ulSwCount = 24;
constexpr uint32_t SND_k_ulSwCountAgain = 28;
constexpr uint32_t SND_k_ulSwVariable = 32;
constexpr uint32_t SND_k_ulSwDefault = 36;
constexpr uint32_t SND_k_ulSwContinuous = 40;
// Kind 4 (random): child count 20, nothing weight 24 (16.16 fraction),
// nothing may repeat 28, shuffle 32; the run-time words the copy sets:
// cycle complete 36, last draw 40, last child played 44, children left 48;
// then 16-byte entries {child, weight 16.16, may repeat, played} at the
// offset at 52, count at 56.
constexpr uint32_t SND_k_ulRndChildCount = 20;
constexpr uint32_t SND_k_ulRndNothingWeight = 24;
constexpr uint32_t SND_k_ulRndNothingRepeat = 28;
constexpr uint32_t SND_k_ulRndShuffle = 32;
constexpr uint32_t SND_k_ulRndCycleComplete = 36;
constexpr uint32_t SND_k_ulRndLastDraw = 40;
constexpr uint32_t SND_k_ulRndLastPlayed = 44;
constexpr uint32_t SND_k_ulRndLeft = 48;
constexpr uint32_t SND_k_ulRndList = 52;
constexpr uint32_t SND_k_ulRndCount = 56;
// Kind 7 (multilayer): 28-byte layers {child, curve count, curve table
// offset, switch bit (-1 none), sense (1 plays while the bit is clear),
// curve table offset again, curve count again} at the offset at 20, count
// at 24 and again at 28 (the count played). A curve is six words {kind 0
// volume 1 pitch 2 pan, parameter id, point count, points offset, points
// offset again, point count again}; points are pairs of f32 {x, y}.
constexpr uint32_t SND_k_ulMlList = 20;
constexpr uint32_t SND_k_ulMlCount = 24;
constexpr uint32_t SND_k_ulMlCountAgain = 28;
constexpr uint32_t SND_k_ulMlLayerSize = 28;
constexpr uint32_t SND_k_ulMlCurveSize = 24;
constexpr uint32_t SND_k_ulMlMaxLayers = 16;

// The seven operations of a playing resource, by kind.
struct SND_tdstResourceVoiceOps {
    void (*pfnPause)(void* pvVoice);
    void (*pfnResume)(void* pvVoice);
    int32_t (*pfnUpdate)(void* pvVoice, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                         const SND_EffectChainDesc* pChain);
    void (*pfnStop)(void* pvVoice);
    float (*pfnPosition)(void* pvVoice);
    int32_t (*pfnPoll)(void* pvVoice, const SND_tdstWaveMarkerTarget* pTarget);
    int32_t (*pfnUpdateMarkers)(void* pvVoice, const SND_tdstWaveMarkerTarget* pTarget);
};
typedef void* (*SND_tdpfnPlayContainer)(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam,
                                        int32_t lPriority, uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                                        const SND_EffectChainDesc* pChain);

// The container rows and starts (null for a kind that is not a container);
// a start answers the container's voice or null.
const SND_tdstResourceVoiceOps* SND_fn_pstGetContainerOps(uint32_t ulKind);
SND_tdpfnPlayContainer SND_fn_pfnGetContainerStart(uint32_t ulKind);
// Shapes a copy of the request's parameters by the curves of one layer of a
// multilayer (its index among the layers), as a start and an update do:
// false when the layer does not exist or a curve cannot be applied.
bool fn_bModifyMultiLayerParams(uint32_t ulResource, uint32_t ulLayer, _SoundParam* pParam,
                                const SND_tdstMultiLayerParams* pParams);

// Copies a container's disk header into its block and checks every table
// against the data size; false (reported with error 24) when one does not
// fit.
bool SND_fn_bCopyContainerResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem,
                                   uint32_t ulDataSize);

// Replaces the child ids at the head of each entry of a list (at the offset
// in the data) by
// counted handles (object-table indexes), which the core releases when it
// frees the resource; -1 and 0 become the empty resource.
void SND_fn_vResolveResourceIds(uint8_t* pucData, uint32_t ulOffset, uint32_t ulCount, uint32_t ulEntrySize);

// The number of live sequence voices (the process-wide list), and its reset.
uint32_t SND_fn_ulCountSequenceVoices();
void SND_fn_vResetSequenceVoices();
