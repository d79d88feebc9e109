/*
 * Plays animation sets, which are chains of entries with an animation, a successor, a repeat count
 * and a rate. A leaf cursor moves from set to set by action, a chain cursor walks the entries
 * inside one set, and a play state holds the time and the key cursors of one animation. The step
 * travels by pointer through these levels, so what one animation leaves unused carries on into the
 * next. The set samplers use the same chain walk on a temporary play state and then read a single
 * track's transform from it.
 */
#include "engine/game/animation/detail/ACT_SetPlayback.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_Services.h"

namespace {

// A chain that cycles is walked at most this many entries in one call.
constexpr uint32_t kSetPlaybackMaxHops = 4096;
// The single-track map of the samplers: one entry of up to 12 cursors.
constexpr uint32_t kSetSampleMapSize = 2 + 2 * 12;

// Callers run this test before they read entry 0, and it accepts null so that an unresolved set
// can be passed straight in.
bool setCanPlay(const ACT_st_AnimSet* set) { return set && set->m_ucCount > 0 && set->m_uwDuration > 0; }

void setIdentity(ACT_st_TransformSample* x) {
    x->m_stTranslation = {0.0f, 0.0f, 0.0f};
    x->m_fPad = 0.0f;
    x->m_stRotation = {0.0f, 0.0f, 0.0f, 1.0f};
}

// The successor of the cursor's entry, or -1 when the chain ends there.
int32_t setSuccessor(const ACT_st_AnimSet* set, const ACT_st_ChainCursor* cursor, bool backwards) {
    // Backwards play ignores the successor links and steps to the index below: entry 3 goes to 2,
    // and entry 0 ends the chain. An entry that names itself as successor is therefore not
    // repeated in this direction.
    if (backwards) return cursor->m_ucEntry == 0 ? -1 : cursor->m_ucEntry - 1;
    const uint8_t next = set->Entries()[cursor->m_ucEntry].m_ucNext;
    // A successor beyond the entry count ends the chain as well, so an index returned here can be
    // read without another check.
    return next == ACT_k_EndOfChain || next >= set->m_ucCount ? -1 : next;
}

// Moves the cursor on after its animation ended: true when it stands on an
// animation to go on with (restarted or started), false when the chain ended.
template <class RestartFn, class StartFn>
bool setStepChain(const ACT_st_AnimSet* set, ACT_st_ChainCursor* cursor, bool backwards, RestartFn&& restart,
                  StartFn&& start) {
    const int32_t successor = setSuccessor(set, cursor, backwards);
    if (successor < 0) return false;
    const ACT_st_AnimSetEntry& current = set->Entries()[cursor->m_ucEntry];
    // An entry that succeeds itself is repeated, and the cursor counts its finished plays. With a
    // repeat count of 3 the first two ends restart the animation; the third brings the counter to
    // 3 and ends the chain.
    if (successor == cursor->m_ucEntry) {
        cursor->m_ucRepeat = static_cast<uint8_t>(cursor->m_ucRepeat + 1);
        // A repeat count of 0 never ends (the set's duration counts it endless).
        if (current.m_ucRepeat != 0 && cursor->m_ucRepeat >= current.m_ucRepeat) return false;
        return restart(current.m_pstAnimation);
    }
    // The cursor moves after the next animation is known to exist, so a failed step leaves it on
    // the entry that played last.
    const ACT_st_Animation* next = set->Entries()[successor].m_pstAnimation;
    if (!next) return false;
    cursor->m_ucEntry = static_cast<uint8_t>(successor);
    cursor->m_ucRepeat = 0;
    return start(next);
}

}  // namespace

// ---- Play states ------------------------------------------------------------------------------

std::atomic<bool> ACT_g_bDeferReleases{false};


// A new state has no map until ACT_fn_vPrepareTrackMap allocates one. The memory comes from MEM,
// so the state must go back through ACT_fn_vDeletePlayState and not through delete.
ACT_st_PlayState* ACT_fn_pNewPlayState(const ACT_st_Animation* pstAnimation) {
    auto* ps = static_cast<ACT_st_PlayState*>(MEM_fn_pvAlloc(sizeof(ACT_st_PlayState)));
    ps->m_fTime = 0.0f;
    ps->m_ucTrackCount = pstAnimation ? pstAnimation->m_ucTrackCount : 0;
    ps->m_ulSequenceHandle = ACT_k_NoSequenceHandle;
    ps->m_pucMap = nullptr;
    ps->m_pucMapEnd = nullptr;
    return ps;
}

// Builds the map as one entry per track, in track order, each sized by its channel count. The
// entries follow one another without an index, so finding the entry of a later track means
// stepping over the ones before it.
void ACT_fn_vPrepareTrackMap(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState) {
    uint32_t size = 0;
    ACT_st_AnimTrack* const* tracks = pstAnimation->Tracks();
    for (uint32_t i = 0; i < pstAnimation->m_ucTrackCount; ++i) size += ACT_fn_ulEntrySize(tracks[i]->m_ucChannelCount);
    // A state without a map has two null pointers, which gives a size of 0 and leads to an
    // allocation when the animation has tracks.
    const uint32_t have = static_cast<uint32_t>(pstPlayState->m_pucMapEnd - pstPlayState->m_pucMap);
    if (have < size) {
        if (pstPlayState->m_pucMap) MEM_fn_vFree(pstPlayState->m_pucMap);
        pstPlayState->m_pucMap = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
        pstPlayState->m_pucMapEnd = pstPlayState->m_pucMap + size;
    }
    // The map is still null when a fresh state meets an animation without tracks, and then there
    // is nothing to clear or lay out.
    if (!pstPlayState->m_pucMap) return;
    // A larger block from an earlier animation is kept whole; past this
    // animation's entries it reads as empty entries.
    std::memset(pstPlayState->m_pucMap, 0, static_cast<size_t>(pstPlayState->m_pucMapEnd - pstPlayState->m_pucMap));
    uint8_t* entry = pstPlayState->m_pucMap;
    for (uint32_t i = 0; i < pstAnimation->m_ucTrackCount; ++i) {
        // The first byte of an entry is its channel count, which the samplers read back both to
        // size the entry and to limit the channels they visit.
        entry[0] = tracks[i]->m_ucChannelCount;
        entry += ACT_fn_ulEntrySize(tracks[i]->m_ucChannelCount);
    }
}

void ACT_fn_vStopPlayStateSequence(ACT_st_PlayState* pstPlayState, SEQ_st_PendingQueue* pstQueue) {
    // The handle is reset after the stop is queued, so clearing the same state twice queues one
    // stop.
    if (pstPlayState->m_ulSequenceHandle == ACT_k_NoSequenceHandle) return;
    ACT_g_stServices.m_pfnQueueStopSequence(pstQueue, pstPlayState->m_ulSequenceHandle);
    pstPlayState->m_ulSequenceHandle = ACT_k_NoSequenceHandle;
}

void ACT_fn_vClearPlayState(ACT_st_PlayState* pstPlayState, ACT_st_PlayerWorkspace* pstWorkspace) {
    if (!pstPlayState) return;
    // The stop comes with a null queue when there is no workspace. The time and track count are
    // kept, and the state itself stays allocated.
    ACT_fn_vStopPlayStateSequence(pstPlayState, pstWorkspace ? pstWorkspace->m_pstSequenceQueue : nullptr);
    if (pstPlayState->m_pucMap) MEM_fn_vFree(pstPlayState->m_pucMap);
    pstPlayState->m_pucMap = nullptr;
    pstPlayState->m_pucMapEnd = nullptr;
}

void ACT_fn_vDeletePlayState(ACT_st_PlayState* pstPlayState) {
    if (!pstPlayState) return;
    ACT_fn_vClearPlayState(pstPlayState, nullptr);
    MEM_fn_vFree(pstPlayState);
}

void ACT_fn_vRelocatePlayState(ACT_st_PlayState* pstPlayState) {
    if (!pstPlayState || !pstPlayState->m_pucMap) return;
    // The size is measured before the map pointer is corrected, while both pointers still refer to
    // the old address; afterwards the difference would be meaningless.
    const size_t size = static_cast<size_t>(pstPlayState->m_pucMapEnd - pstPlayState->m_pucMap);
    MEM_fn_vRelocate(pstPlayState->m_pucMap);
    pstPlayState->m_pucMapEnd = pstPlayState->m_pucMap + size;
}

// ---- Set playback ------------------------------------------------------------------------------

bool ACT_fn_bAdvanceSetCursor(const ACT_st_AnimSet* pstSet, ACT_st_PlayerWorkspace* pstWorkspace, float* pfStep,
                              float fWeight, ACT_st_RootMotion* pstMotion, uint32_t ulFlags,
                              ACT_st_ChainCursor* pstCursor, ACT_st_PlayState** ppstPlayState) {
    if (!setCanPlay(pstSet) || pstCursor->m_ucEntry >= pstSet->m_ucCount) return false;
    // The direction is read once, before the loop, because advancing a layer changes the step and
    // may use it up, which would lose its sign.
    const bool backwards = *pfStep < 0.0f;
    const bool keep = (ulFlags & ACT_k_OptionBit4) != 0;
    // Without a workspace the walk still runs, with no inputs, object or queue.
    const ACT_st_StepInputs* inputs = pstWorkspace ? &pstWorkspace->m_stInputs : nullptr;
    void* object = pstWorkspace ? pstWorkspace->m_pvObject : nullptr;
    SEQ_st_PendingQueue* queue = pstWorkspace ? pstWorkspace->m_pstSequenceQueue : nullptr;
    auto restart = [&](const ACT_st_Animation* anim) {
        // A restart needs an existing play state to rewind, whereas a start gets the pointer's
        // address and can supply one.
        if (!anim || !*ppstPlayState) return false;
        ACT_fn_vResetLayerCursors(anim, *ppstPlayState, object, backwards, keep, queue);
        return true;
    };
    auto start = [&](const ACT_st_Animation* anim) {
        ACT_fn_vStartLayer(anim, ppstPlayState, inputs, object, backwards, keep, queue);
        return true;
    };
    // Each pass plays the current entry with what is left of the step. When the animation runs out
    // first, the chain moves on and the next pass spends the remainder there; when the chain has
    // nowhere to go, the caller gets false and the unused step.
    for (uint32_t hop = 0; hop < kSetPlaybackMaxHops; ++hop) {
        const ACT_st_Animation* anim = pstSet->Entries()[pstCursor->m_ucEntry].m_pstAnimation;
        if (!anim) return false;
        if (!*ppstPlayState) start(anim);
        if (ACT_fn_bAdvanceLayer(anim, *ppstPlayState, inputs, object, pfStep, fWeight, pstMotion, ulFlags, queue))
            return true;
        if (!setStepChain(pstSet, pstCursor, backwards, restart, start)) return false;
    }
    // A chain still moving after the hop limit is reported as playing, so the caller does not take
    // it for ended.
    return true;
}

bool ACT_fn_bSeekSetCursor(const ACT_st_AnimSet* pstSet, float* pfStep, bool bBackwards, uint32_t ulTrackKind,
                           uint32_t ulTrackId, ACT_st_ChainCursor* pstCursor, ACT_st_PlayState* pstPlayState) {
    // The same walk as ACT_fn_bAdvanceSetCursor, but for one track and without root motion,
    // sequences or weight. The caller has to supply a play state already set up for the entry,
    // since none is created here, and passes the direction apart from the step.
    if (!setCanPlay(pstSet) || pstCursor->m_ucEntry >= pstSet->m_ucCount) return false;
    auto restart = [&](const ACT_st_Animation* anim) {
        if (!anim) return false;
        ACT_fn_vResetSingleTrack(anim, pstPlayState, ulTrackKind, ulTrackId, bBackwards);
        return true;
    };
    auto start = [&](const ACT_st_Animation* anim) {
        ACT_fn_vSetupSingleTrack(anim, pstPlayState, ulTrackKind, ulTrackId, bBackwards);
        return true;
    };
    for (uint32_t hop = 0; hop < kSetPlaybackMaxHops; ++hop) {
        const ACT_st_Animation* anim = pstSet->Entries()[pstCursor->m_ucEntry].m_pstAnimation;
        if (!anim) return false;
        if (ACT_fn_bAdvanceSingleTrack(anim, pstPlayState, pfStep, ulTrackKind, ulTrackId)) return true;
        if (!setStepChain(pstSet, pstCursor, bBackwards, restart, start)) return false;
    }
    return true;
}

namespace {

void setEndCursor(ACT_st_LeafCursor* cursor) {
    // Ended and playing exclude each other, so one flag is set and the other cleared in the same
    // write.
    cursor->m_ucFlags = static_cast<uint8_t>((cursor->m_ucFlags | ACT_k_CursorEnded) & ~ACT_k_CursorPlaying);
}

// A leaf cursor plays a set only when it has entries, a chain duration and
// a play length: a set of zero play length ends the cursor.
bool setCursorCanPlay(const ACT_st_AnimSet* set) {
    return setCanPlay(set) && set->Entries()[0].m_pstAnimation && ACT_fn_fGetSetPlayLength(set) > 0.0f;
}

SEQ_st_PendingQueue* setQueueOf(ACT_st_PlayerWorkspace* ws) { return ws ? ws->m_pstSequenceQueue : nullptr; }

// The cursor on entry `entry` of its set with that entry's animation at its
// start (or end, backwards): restarted when the cursor already stands on it.
void setPlaceCursor(ACT_st_PlayerWorkspace* ws, ACT_st_LeafCursor* cursor, uint8_t entry, bool backwards, bool keep) {
    const ACT_st_Animation* anim = cursor->m_pstSet->Entries()[entry].m_pstAnimation;
    // Rewinding is possible when the play state already belongs to this entry's animation. In all
    // other cases the layer is started, which prepares the state for the new animation.
    if (cursor->m_ucEntry == entry && cursor->m_pstPlayState && anim)
        ACT_fn_vResetLayerCursors(anim, cursor->m_pstPlayState, ws ? ws->m_pvObject : nullptr, backwards, keep,
                                  setQueueOf(ws));
    else
        ACT_fn_vStartLayer(anim, &cursor->m_pstPlayState, ws ? &ws->m_stInputs : nullptr, ws ? ws->m_pvObject : nullptr,
                           backwards, keep, setQueueOf(ws));
    cursor->m_ucEntry = entry;
    cursor->m_ucRepeat = 0;
}

bool setAdvanceLeaf(ACT_st_PlayerWorkspace* ws, ACT_st_LeafCursor* cursor, float* step, float weight,
                    ACT_st_RootMotion* motion, uint32_t flags, float* consumed) {
    // The walk uses a copy of the entry and repeat count, written back even on failure because it
    // may have passed several entries before the chain ended.
    ACT_st_ChainCursor chain{cursor->m_ucEntry, cursor->m_ucRepeat, 0};
    // The consumed amount keeps the step's sign: a step of 5 with 2 left over consumed 3, and a
    // step of -3 used up entirely consumed -3.
    const float before = *step;
    const bool r = ACT_fn_bAdvanceSetCursor(cursor->m_pstSet, ws, step, weight, motion, flags, &chain,
                                            &cursor->m_pstPlayState);
    cursor->m_ucEntry = chain.m_ucEntry;
    cursor->m_ucRepeat = chain.m_ucRepeat;
    *consumed = before - *step;
    return r;
}

}  // namespace

void ACT_fn_vSetCursorSet(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor, ACT_st_AnimSet* pstSet) {
    // The cursor holds one reference to the set it points at. Assigning the same set again leaves
    // the references untouched, and assigning null just drops the old one.
    if (pstCursor->m_pstSet == pstSet) return;
    if (pstSet) ACT_fn_vTakeSetReference(pstWorkspace, pstSet);
    if (pstCursor->m_pstSet) ACT_fn_vDropSetReference(pstWorkspace, pstCursor->m_pstSet);
    pstCursor->m_pstSet = pstSet;
}

void ACT_fn_vStartSetOnCursor(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor,
                              ACT_st_AnimSet* pstSet, uint16_t uwNextAction) {
    // A null set ends the cursor but leaves its current set and the reference to it in place.
    if (!pstSet) {
        setEndCursor(pstCursor);
        return;
    }
    // The set is stored before it is tested, so the cursor refers to it even when it cannot play
    // and the cursor ends at once.
    ACT_fn_vSetCursorSet(pstWorkspace, pstCursor, pstSet);
    pstCursor->m_uwNextAction = uwNextAction;
    if (!setCursorCanPlay(pstSet)) {
        setEndCursor(pstCursor);
        return;
    }
    pstCursor->m_ucEntry = 0xFF;   // a fresh start, never a restart
    setPlaceCursor(pstWorkspace, pstCursor, 0, false, true);
    pstCursor->m_fPosition = 0.0f;
    pstCursor->m_ucFlags = static_cast<uint8_t>((pstCursor->m_ucFlags & ~ACT_k_CursorEnded) | ACT_k_CursorPlaying);
}

void ACT_fn_vAdvanceLeafCursor(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor,
                               uint16_t uwFollowUp, float* pfStep, float fWeight, ACT_st_RootMotion* pstMotion,
                               uint32_t ulFlags) {
    const bool backwards = *pfStep < 0.0f;
    const bool keep = (ulFlags & ACT_k_OptionBit4) != 0;
    float consumed = 0.0f;
    bool r = setAdvanceLeaf(pstWorkspace, pstCursor, pfStep, fWeight, pstMotion, ulFlags, &consumed);
    // Each pass deals with one set that ran out: its consumed part is added to the position, the
    // next action is resolved, and the rest of the step is spent in the set found.
    for (uint32_t hop = 0; !r && hop < kSetPlaybackMaxHops; ++hop) {
        pstCursor->m_fPosition += consumed;
        // The value 0xFFFF means that no action follows, so the cursor ends where it is.
        if (pstCursor->m_uwNextAction == 0xFFFF) {
            setEndCursor(pstCursor);
            return;
        }
        const ACT_st_AnimComponent* component = pstWorkspace ? pstWorkspace->m_pstComponent : nullptr;
        // Without a component no action can be resolved, and the null result fails the test below
        // and ends the cursor.
        ACT_st_AnimSet* next = component ? ACT_fn_pResolveAction(component, pstCursor->m_uwNextAction) : nullptr;
        if (!setCursorCanPlay(next)) {
            setEndCursor(pstCursor);
            return;
        }
        // Backwards play enters a set at its last entry, so a set of 4 entries starts at entry 3.
        const uint8_t entry = backwards ? static_cast<uint8_t>(next->m_ucCount - 1) : 0;
        // Moving to a different set uses up the pending action, and the caller's follow-up takes
        // its place. If the action resolves to the set already playing, it stays pending and the
        // set loops.
        if (next != pstCursor->m_pstSet) {
            ACT_fn_vSetCursorSet(pstWorkspace, pstCursor, next);
            pstCursor->m_uwNextAction = uwFollowUp;
            // The value 0xFF differs from the entry chosen above, so setPlaceCursor starts the
            // animation and does not rewind cursors laid out for the old set.
            pstCursor->m_ucEntry = 0xFF;
        }
        // The earlier test covered entry 0, but backwards play begins at the last entry, which may
        // have no animation.
        if (!next->Entries()[entry].m_pstAnimation) {
            setEndCursor(pstCursor);
            return;
        }
        setPlaceCursor(pstWorkspace, pstCursor, entry, backwards, keep);
        // The position restarts at the end it is entered from. Backwards into a set of duration
        // 40, a step of -3 consumes -3 and leaves the position at 37.
        pstCursor->m_fPosition = backwards ? static_cast<float>(next->m_uwDuration) : 0.0f;
        r = setAdvanceLeaf(pstWorkspace, pstCursor, pfStep, fWeight, pstMotion, ulFlags, &consumed);
    }
    // Adds the part consumed by the last advance, whether that was the first one or one made in
    // the loop; the earlier parts were added at the top of each pass.
    pstCursor->m_fPosition += consumed;
}

void ACT_fn_vRestartCursorSet(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_LeafCursor* pstCursor) {
    // The set, its reference and the pending action stay as they are. If the cursor already stands
    // on entry 0 with a play state, its animation is rewound, otherwise it is started.
    if (!setCursorCanPlay(pstCursor->m_pstSet)) return;
    setPlaceCursor(pstWorkspace, pstCursor, 0, false, true);
    pstCursor->m_fPosition = 0.0f;
    pstCursor->m_ucFlags = static_cast<uint8_t>((pstCursor->m_ucFlags & ~ACT_k_CursorEnded) | ACT_k_CursorPlaying);
}

float ACT_fn_fGetSetPlayLength(const ACT_st_AnimSet* pstSet) {
    if (!pstSet) return 0.0f;
    // Each entry with an animation counts once, whatever its repeat count or successor says. A
    // 31-frame animation at rate 30 adds (31 - 1) / 30 = 1, and a single frame adds 0, so a set of
    // single poses has no play length.
    float length = 0.0f;
    for (uint32_t i = 0; i < pstSet->m_ucCount; ++i) {
        const ACT_st_AnimSetEntry& entry = pstSet->Entries()[i];
        // A rate of 0 is outside the format and an animation of no frames
        // has no length: neither adds anything.
        if (!entry.m_pstAnimation || entry.m_ucRate == 0 || entry.m_pstAnimation->m_uwLength == 0) continue;
        length += static_cast<float>(entry.m_pstAnimation->m_uwLength - 1) / static_cast<float>(entry.m_ucRate);
    }
    return length;
}

// ---- Sampling ----------------------------------------------------------------------------------

void ACT_fn_vSampleTransform(const ACT_st_AnimTrack* pstTrack, float fTime, const uint8_t* pucEntry,
                             ACT_st_TransformSample* pstOut) {
    setIdentity(pstOut);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    bool euler = false, quaternion = false;
    // The map entry and the track may disagree on the channel count. The smaller one is used, so
    // neither the cursors nor the channels are read past their end.
    const uint32_t count = pucEntry[0] < pstTrack->m_ucChannelCount ? pucEntry[0] : pstTrack->m_ucChannelCount;
    const ACT_st_AnimChannel* channels = pstTrack->Channels();
    for (uint32_t i = 0; i < count; ++i) {
        const ACT_st_Curve* curve = channels[i].m_pstCurve;
        if (!curve) continue;
        const uint32_t cursor = ACT_fn_uwEntryCursor(pucEntry, i);
        switch (channels[i].m_ulChannelId) {
            case ACT_k_ChannelTranslateX: pstOut->m_stTranslation.x = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); break;
            case ACT_k_ChannelTranslateY: pstOut->m_stTranslation.y = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); break;
            case ACT_k_ChannelTranslateZ: pstOut->m_stTranslation.z = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); break;
            case ACT_k_ChannelRotateX: angles[0] = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); euler = true; break;
            case ACT_k_ChannelRotateY: angles[1] = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); euler = true; break;
            case ACT_k_ChannelRotateZ: angles[2] = ACT_fn_fEvalFloatCurve(curve, cursor, fTime); euler = true; break;
            case ACT_k_ChannelTranslation: ACT_fn_vEvalVectorCurve(curve, cursor, fTime, &pstOut->m_stTranslation); break;
            case ACT_k_ChannelEuler: {
                // The vector starts from the angles gathered so far, so a component the evaluation
                // does not write keeps its earlier value.
                MATH_st_Vector v{angles[0], angles[1], angles[2]};
                ACT_fn_vEvalVectorCurve(curve, cursor, fTime, &v);
                angles[0] = v.x;
                angles[1] = v.y;
                angles[2] = v.z;
                euler = true;
                break;
            }
            case ACT_k_ChannelRotation:
                ACT_fn_pEvalRotationCurve(curve, cursor, fTime, &pstOut->m_stRotation);
                quaternion = true;
                break;
            default: break;
        }
    }
    // The conversion waits until the loop is done because the three angles may come from separate
    // channels. A rotation channel takes precedence wherever it stands in the track, and with
    // neither kind the identity rotation remains.
    if (!quaternion && euler) MATH_fn_vEulerToQuaternion(&pstOut->m_stRotation, angles[0], angles[1], angles[2]);
}

void ACT_fn_vSampleRootTrack(const ACT_st_Animation* pstAnimation, const ACT_st_PlayState* pstPlayState,
                             ACT_st_TransformSample* pstOut) {
    setIdentity(pstOut);
    // The size of the first entry is worked out from its count byte and has to fit inside the map
    // before any cursor in it is read. On failure the output keeps the identity set above.
    if (!pstAnimation || !pstAnimation->m_ucTrackCount || !pstPlayState->m_pucMap ||
        pstPlayState->m_pucMapEnd < pstPlayState->m_pucMap + ACT_fn_ulEntrySize(pstPlayState->m_pucMap[0]))
        return;
    const ACT_st_AnimTrack* track = pstAnimation->Tracks()[0];
    // A root track is looked for at index 0 alone, which is also why the first map entry belongs
    // to it.
    if (track->m_ucKind != ACT_k_TrackRoot) return;
    const float time = pstAnimation->m_uwLength <= 1 ? 0.0f : pstPlayState->m_fTime;
    ACT_fn_vSampleTransform(track, time, pstPlayState->m_pucMap, pstOut);
}

bool ACT_fn_bSampleTargetTrack(const ACT_st_Animation* pstAnimation, uint32_t ulTargetId,
                               const ACT_st_PlayState* pstPlayState, ACT_st_TransformSample* pstOut) {
    setIdentity(pstOut);
    if (!pstAnimation || !pstPlayState->m_pucMap ||
        pstPlayState->m_pucMapEnd < pstPlayState->m_pucMap + ACT_fn_ulEntrySize(pstPlayState->m_pucMap[0]))
        return false;
    for (uint32_t i = 0; i < pstAnimation->m_ucTrackCount; ++i) {
        const ACT_st_AnimTrack* track = pstAnimation->Tracks()[i];
        if (track->m_ucKind != ACT_k_TrackAttachment || track->m_ulTrackId != ulTargetId) continue;
        const float time = pstAnimation->m_uwLength <= 1 ? 0.0f : pstPlayState->m_fTime;
        // The first map entry is used whichever track matched, so the play state has to hold a
        // single-track map for this target, as setSeekFromStart prepares it.
        ACT_fn_vSampleTransform(track, time, pstPlayState->m_pucMap, pstOut);
        return true;
    }
    return false;
}

namespace {

// Seeks a local single-track play state t frames from the set's start; the
// animation reached, or null when the walk failed.
const ACT_st_Animation* setSeekFromStart(const ACT_st_AnimSet* set, float t, uint32_t kind, uint32_t id,
                                         ACT_st_PlayState* ps, uint8_t* map) {
    if (!setCanPlay(set) || !set->Entries()[0].m_pstAnimation) return nullptr;
    // Keeps the time just before the last frame: a duration of 11 allows times up to slightly
    // under 10.
    const float last = static_cast<float>(set->m_uwDuration) - 1.0f - 0.000001f;
    if (t > last) t = last;
    // Written as a negated test so that NaN becomes 0 too. It also catches a duration of 1, where
    // the limit above is slightly negative.
    if (!(t > 0.0f)) t = 0.0f;
    std::memset(map, 0, kSetSampleMapSize);
    // The play state and its map are the caller's local storage, so they must not be handed to the
    // functions that free either one.
    ps->m_fTime = 0.0f;
    ps->m_ucTrackCount = 1;
    ps->m_ulSequenceHandle = ACT_k_NoSequenceHandle;
    ps->m_pucMap = map;
    ps->m_pucMapEnd = map + kSetSampleMapSize;
    ACT_st_ChainCursor cursor{0, 0, 0};
    // The track is set up before the seek because the walk advances first and sets up a track just
    // when it changes entries.
    ACT_fn_vSetupSingleTrack(set->Entries()[0].m_pstAnimation, ps, kind, id, false);
    float step = t;
    if (!ACT_fn_bSeekSetCursor(set, &step, false, kind, id, &cursor, ps)) return nullptr;
    // The walk may have left entry 0, so the animation returned is the one the play state now
    // belongs to and has to be sampled with it.
    return set->Entries()[cursor.m_ucEntry].m_pstAnimation;
}

}  // namespace

void ACT_fn_vSampleSetRoot(const ACT_st_AnimSet* pstSet, float fTime, ACT_st_TransformSample* pstOut) {
    setIdentity(pstOut);
    // The map lives here and not in the seek, because the play state still points into it when the
    // track is sampled.
    alignas(4) uint8_t map[kSetSampleMapSize];
    ACT_st_PlayState ps;
    const ACT_st_Animation* anim = setSeekFromStart(pstSet, fTime, ACT_k_TrackRoot, 0, &ps, map);
    if (anim) ACT_fn_vSampleRootTrack(anim, &ps, pstOut);
}

bool ACT_fn_bSampleSetTarget(const ACT_st_AnimSet* pstSet, uint32_t ulTargetId, float fTime,
                             ACT_st_TransformSample* pstOut) {
    setIdentity(pstOut);
    alignas(4) uint8_t map[kSetSampleMapSize];
    ACT_st_PlayState ps;
    const ACT_st_Animation* anim = setSeekFromStart(pstSet, fTime, ACT_k_TrackAttachment, ulTargetId, &ps, map);
    // False means either that the seek failed or that the animation reached has no attachment
    // track with this id; the output is then the identity.
    return anim && ACT_fn_bSampleTargetTrack(anim, ulTargetId, &ps, pstOut);
}
