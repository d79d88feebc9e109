#pragma once
// The post-process block of a view: turns requests to move towards a
// parameter set within a time into a current set that changes smoothly from
// frame to frame, group by group. The post-processing chain and the scene
// renderer read the current set; sequences, AI natives and the view drive
// the block. It also keeps the instances running on the view and the models
// AI code has registered, each entry holding one reference on its source set
// and one on its private working copy.
//
// No lock of its own: the main thread and the frame tasks that own the view.
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_PostProcess.h"
#include "engine/foundation/base/BAS.h"

struct GFX_st_PostProcessEntry {
    uint32_t m_ulFirstKey;                        // instances: their keys; models: the model id and 0
    uint32_t m_ulSecondKey;
    GFX_st_PostProcessParams* m_pstSource;        // one reference, usually on a loaded set
    GFX_st_PostProcessParams* m_pstWorkingCopy;   // private copy of the source, one reference
};

struct GFX_st_PostProcessBlock {
    GFX_st_PostProcessParams m_stCurrent;         // what the consumers read
    // The values each group under way started from; its defined word is the
    // source-transitioning mask, its enabled word the source-enabled mask.
    GFX_st_PostProcessParams m_stSource;
    // The values each group under way moves to; the same two masks.
    GFX_st_PostProcessParams m_stTarget;
    GFX_st_PostProcessParams m_stFadeOut;         // neutral: a transition towards it fades everything out
    GFX_st_PostProcessParams m_stNeutral;         // endpoint of a disabled side
    float m_afElapsed[GFX_k_PostProcessGroupCount];    // seconds
    float m_afDuration[GFX_k_PostProcessGroupCount];   // seconds
    BAS_st_Array<GFX_st_PostProcessEntry> m_stInstances;
    BAS_st_Array<GFX_st_PostProcessEntry> m_stModels;
    uint32_t m_ulFrameCountdown;
    uint8_t m_ucSafeCopy;                         // 1 on the frame's safe-data copy, 0 on live blocks
    // What the renderer's frame end reads besides the current set: the
    // freeze flag (no camera motion blur, and the per-object motion history
    // dropped instead of drawn) and the three sun-shaft values the sun's
    // set-up copies from the environment: one the chain keeps, the shaft
    // intensity and the sun's distance along its direction.
    uint8_t m_ucFreezeMotion;
    float m_afSunShaft[3];
};
constexpr uint32_t GFX_k_SunShaftIntensity = 1;
constexpr uint32_t GFX_k_SunShaftDistance = 2;

// Numbers the models of every block; 1 at program start, so that the first
// model gets id 2; a release of a block's models sets it to 0.
extern uint32_t GFX_g_ulPostProcessModelCounter;

// ---- Life ----------------------------------------------------------------------------------------
// Current set, source and target at the defaults, the two neutral sets, no
// timers, empty lists, countdown 2.
void GFX_fn_vInitPostProcessBlock(GFX_st_PostProcessBlock* pstBlock);
GFX_st_PostProcessBlock* GFX_fn_pstCreatePostProcessBlock();
// Frees the lists' storage and the block; the owner releases the entries first.
void GFX_fn_vDestroyPostProcessBlock(GFX_st_PostProcessBlock* pstBlock);
// The destination's entries are released; it then holds the source's sets,
// timers and countdown, and lists of its own whose entries take their own
// references (the same sources, fresh working copies).
void GFX_fn_vCopyPostProcessBlock(GFX_st_PostProcessBlock* pstDestination, const GFX_st_PostProcessBlock* pstSource);
// Relocation step: marks the block done, translates the lists' storage and
// every entry's two set references.
void GFX_fn_vRelocatePostProcessBlock(GFX_st_PostProcessBlock* pstBlock);

// ---- Transitions ---------------------------------------------------------------------------------
// Every group that the target defines moves towards it within fTime seconds,
// except a group already fading out that the target keeps disabled. A null
// target resets the current set, source and target to the defaults.
void GFX_fn_vStartPostProcessTransition(GFX_st_PostProcessBlock* pstBlock, const GFX_st_PostProcessParams* pstTarget,
                                        float fTime);
// Advances every group by the frame time.
void GFX_fn_vUpdatePostProcessBlock(GFX_st_PostProcessBlock* pstBlock, float fFrameTime);
// Writes the fields of one group into the current set, at factor f between
// the two endpoints.
void GFX_fn_vInterpolatePostProcessGroup(GFX_st_PostProcessBlock* pstBlock, uint32_t ulGroup,
                                         const GFX_st_PostProcessParams* pstFrom,
                                         const GFX_st_PostProcessParams* pstTo, float fFactor);

// ---- Instances and models ------------------------------------------------------------------------
// Appends {keys, source, working copy}; a null source is refused with a message.
void GFX_fn_vAddPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstSource,
                                    uint32_t ulFirstKey, uint32_t ulSecondKey);
// Releases and removes the first instance with a working copy and these
// keys; the later ones keep their order. Nothing when none matches.
void GFX_fn_vRemovePostProcessEntry(GFX_st_PostProcessBlock* pstBlock, uint32_t ulFirstKey, uint32_t ulSecondKey);
// Stopping an instance, as the sequences and the AI natives both do it:
// removes it, fades every group out within the time, then moves again
// towards each remaining instance in list order (the last one wins where
// several define a group).
void GFX_fn_vStopPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, uint32_t ulFirstKey, uint32_t ulSecondKey,
                                     float fTime);
// The new model's id, or -1 (nothing added) for a null source.
int32_t GFX_fn_lAddPostProcessModel(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstSource);
// Releases every entry's two sets; the count becomes 0, the storage stays.
void GFX_fn_vReleasePostProcessInstances(GFX_st_PostProcessBlock* pstBlock);
// The same for the models; the model counter becomes 0.
void GFX_fn_vReleasePostProcessModels(GFX_st_PostProcessBlock* pstBlock);
// Releases the block's keyed entries, the instances and the models (the
// model counter becomes 0 when there were models); the storage stays.
void GFX_fn_vClearPostProcessEntries(GFX_st_PostProcessBlock* pstBlock);
// The model entry with that id, or null.
GFX_st_PostProcessEntry* GFX_fn_pstFindPostProcessModel(GFX_st_PostProcessBlock* pstBlock, uint32_t ulModelId);

// Parameters of an entry's working copy (0 and no write without one).
float GFX_fn_fGetPostProcessEntryParam(const GFX_st_PostProcessEntry* pstEntry, uint32_t ulId);
int32_t GFX_fn_lGetPostProcessEntryIntParam(const GFX_st_PostProcessEntry* pstEntry, uint32_t ulId);
void GFX_fn_vSetPostProcessEntryParam(GFX_st_PostProcessEntry* pstEntry, uint32_t ulId, float fValue);
void GFX_fn_vSetPostProcessEntryIntParam(GFX_st_PostProcessEntry* pstEntry, uint32_t ulId, int32_t lValue);

// ---- Small operations ----------------------------------------------------------------------------
void GFX_fn_vResetPostProcessCurrent(GFX_st_PostProcessBlock* pstBlock);
void GFX_fn_vResetPostProcessSource(GFX_st_PostProcessBlock* pstBlock);
void GFX_fn_vResetPostProcessTarget(GFX_st_PostProcessBlock* pstBlock);
// Elapsed time of one group back to 0 (groups past 10 are ignored).
void GFX_fn_vRestartPostProcessGroupTime(GFX_st_PostProcessBlock* pstBlock, uint32_t ulGroup);
// One less while above 0.
void GFX_fn_vCountDownPostProcessFrames(GFX_st_PostProcessBlock* pstBlock);
// 2 when group 4 is enabled in the target and not in the source.
void GFX_fn_vArmPostProcessCountdown(GFX_st_PostProcessBlock* pstBlock);
