#pragma once
// Playing an animation set: a chain cursor walks the set's entries as time
// passes (repeats, successors, backwards), each entry's animation in one
// play state; the play state's track map binds the animation's tracks to
// the object's targets and holds one curve cursor per channel. Also the
// sampling of an animation's root (or an attachment track) from its stored
// channels, and the set's play length.
#include <atomic>
#include <cstdint>

#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Pose.h"

constexpr uint32_t ACT_k_NoSequenceHandle = 0xFFFFFFFFu;
// Option word bit handed to the start and restart of a layer.
constexpr uint32_t ACT_k_OptionBit4 = 0x10;

// Set by "Animation (begin)" and cleared by "Animation (end)", while the
// animation players run in parallel: reference changes of animation sets
// then go to the players' pending lists. Atomic: the two tasks may run on
// other threads than the players that read it.
extern std::atomic<bool> ACT_g_bDeferReleases;

struct ACT_st_PlayState {
    float m_fTime;                 // frames into the animation
    uint8_t m_ucTrackCount;
    uint32_t m_ulSequenceHandle;   // ACT_k_NoSequenceHandle: none
    uint8_t* m_pucMap;             // heap block of one entry per track
    uint8_t* m_pucMapEnd;
};

// Where a cursor stands in a set's chain.
struct ACT_st_ChainCursor {
    uint8_t m_ucEntry;    // 0xFF unset
    uint8_t m_ucRepeat;
    uint16_t m_uwZero;
};

// Translation, then a rotation (x, y, z, w).
struct alignas(16) ACT_st_TransformSample {
    MATH_st_Vector m_stTranslation;
    float m_fPad;
    MATH_st_Quaternion m_stRotation;
};

struct ACT_st_RootMotion {
    MATH_st_Quaternion m_stRotation;   // identity at the start of a frame
    MATH_st_Vector m_stTranslation;    // zero at the start of a frame
};

// ---- Play states ------------------------------------------------------------------------------
ACT_st_PlayState* ACT_fn_pNewPlayState(const ACT_st_Animation* pstAnimation);
// Sizes the map to the animation (a smaller block is replaced), zeroes it
// and writes each track's channel count.
void ACT_fn_vPrepareTrackMap(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState);
// Stops the sequence through the queue (at once when the queue does not
// defer) and forgets the handle.
void ACT_fn_vStopPlayStateSequence(ACT_st_PlayState* pstPlayState, SEQ_st_PendingQueue* pstQueue);
// Stops the sequence (through the workspace's queue, or the manager's
// without a workspace) and frees the map.
void ACT_fn_vClearPlayState(ACT_st_PlayState* pstPlayState, ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vDeletePlayState(ACT_st_PlayState* pstPlayState);
void ACT_fn_vRelocatePlayState(ACT_st_PlayState* pstPlayState);

// ---- Set playback ------------------------------------------------------------------------------
// Makes the set the cursor's current set: one reference moves from the old
// set to the new one (deferred to the workspace's lists while the players
// run).
void ACT_fn_vSetCursorSet(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor, ACT_st_AnimSet* pstSet);
// Starts the set at its first entry; a set that cannot play (null, no
// entries, a duration of 0) ends the cursor.
void ACT_fn_vStartSetOnCursor(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor,
                              ACT_st_AnimSet* pstSet, uint16_t uwNextAction);
// Advances the cursor by *pfStep, going on into its next actions (resolved
// through the workspace's component) when its set ends; what the walk did
// not consume stays in *pfStep.
void ACT_fn_vAdvanceLeafCursor(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor,
                               uint16_t uwFollowUp, float* pfStep, float fWeight, ACT_st_RootMotion* pstMotion,
                               uint32_t ulFlags);
// The cursor's set again from its first entry at position 0.0 (the
// workspace names the object its tracks bind to; null binds none but the
// root and attachments).
void ACT_fn_vRestartCursorSet(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor);
// Advances within one set (evaluation cursors sought); *pfStep keeps what
// the step did not consume. False when the set's chain ended.
// fWeight, pstMotion and ulFlags are handed to ACT_fn_bAdvanceLayer (the
// layer weight, the root-motion accumulator or null, the seek flags); flag
// ACT_k_OptionBit4 also goes to the start and restart of each animation.
// A chain that cycles is walked at most a bounded number of entries per
// call (what is left of an endless step stays in *pfStep).
bool ACT_fn_bAdvanceSetCursor(const ACT_st_AnimSet* pstSet, ACT_st_PlayerWorkspace* pstWorkspace, float* pfStep,
                              float fWeight, ACT_st_RootMotion* pstMotion, uint32_t ulFlags,
                              ACT_st_ChainCursor* pstCursor, ACT_st_PlayState** ppstPlayState);
// The same walk for sampling, without evaluation: single-track seeking of
// the track of that kind and id (kind 1: the root, whatever its id), the
// play state's first binding entry holding its cursors.
bool ACT_fn_bSeekSetCursor(const ACT_st_AnimSet* pstSet, float* pfStep, bool bBackwards, uint32_t ulTrackKind,
                           uint32_t ulTrackId, ACT_st_ChainCursor* pstCursor, ACT_st_PlayState* pstPlayState);
// Sum over the entries of (length - 1) / rate; unloaded animations and a
// rate of 0 add nothing.
float ACT_fn_fGetSetPlayLength(const ACT_st_AnimSet* pstSet);

// ---- Sampling ----------------------------------------------------------------------------------
// The root and target samplers read the track's cursors from the play
// state's first binding entry, where the play state of a layer keeps its
// root track and the single-track operations keep the track they seek.
void ACT_fn_vSampleTransform(const ACT_st_AnimTrack* pstTrack, float fTime, const uint8_t* pucEntry,
                             ACT_st_TransformSample* pstOut);
void ACT_fn_vSampleRootTrack(const ACT_st_Animation* pstAnimation, const ACT_st_PlayState* pstPlayState,
                             ACT_st_TransformSample* pstOut);
bool ACT_fn_bSampleTargetTrack(const ACT_st_Animation* pstAnimation, uint32_t ulTargetId,
                               const ACT_st_PlayState* pstPlayState, ACT_st_TransformSample* pstOut);
void ACT_fn_vSampleSetRoot(const ACT_st_AnimSet* pstSet, float fTime, ACT_st_TransformSample* pstOut);
bool ACT_fn_bSampleSetTarget(const ACT_st_AnimSet* pstSet, uint32_t ulTargetId, float fTime,
                             ACT_st_TransformSample* pstOut);
