/*
 * Moves animations through time for a playing object and extracts the movement of their root. A
 * play state holds the current time, the handle of a running event sequence and a byte map with an
 * entry per track: channel count, target slot, then a 16-bit curve cursor per channel. Starting a
 * layer prepares that map, binds tracks to the object's slots and resets the cursors; later steps
 * clamp the time, drive the sequence, seek cursors and can add root movement to an accumulator.
 * Steps read the bound targets, so binding has to come first. Single-track variants use one entry
 * at the head of the map. The last functions work on a pose, storing the accumulated motion or
 * taking the root transform out of other slots.
 */
#include "engine/game/animation/detail/ACT_LayerTime.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/animation/detail/ACT_Services.h"

namespace {

// Sequence times are normalized to 0..1. These two lie just outside, which tells a sequence that
// ran past an end from one that rests on exactly 0 or 1.
constexpr float kLayerBeforeStart = -0.000001f;
constexpr float kLayerAfterEnd = 1.000001f;

// Truncates to the whole frame, so 7.9 gives 7. The comparison also sends negative and NaN times
// to 0, for which the cast to unsigned would be undefined.
uint32_t layerFrameOf(float time) { return time > 0.0f ? static_cast<uint32_t>(time) : 0u; }

// Does nothing while a handle is held, so a play state owns at most one sequence instance. The
// handle has to be given up through ACT_fn_vStopPlayStateSequence before another can start.
void layerStartSequence(const ACT_st_Animation* anim, ACT_st_PlayState* ps, void* object, SEQ_st_PendingQueue* queue) {
    if (ps->m_ulSequenceHandle != ACT_k_NoSequenceHandle) return;
    ps->m_ulSequenceHandle = ACT_g_stServices.m_pfnQueuePlaySequence(queue, anim->m_pstEventSequence, object);
}

void layerSetSequenceTime(const ACT_st_PlayState* ps, SEQ_st_PendingQueue* queue, float time, bool playing) {
    if (ps->m_ulSequenceHandle == ACT_k_NoSequenceHandle) return;
    ACT_g_stServices.m_pfnQueueSetSequenceTime(queue, ps->m_ulSequenceHandle, time, playing);
}

// The track of that kind (and id, but for the root), or null.
const ACT_st_AnimTrack* layerFindTrack(const ACT_st_Animation* anim, uint32_t kind, uint32_t id) {
    ACT_st_AnimTrack* const* tracks = anim->Tracks();
    for (uint32_t i = 0; i < anim->m_ucTrackCount; ++i)
        if (tracks[i]->m_ucKind == kind && (kind == ACT_k_TrackRoot || tracks[i]->m_ulTrackId == id)) return tracks[i];
    return nullptr;
}

// Channels the first binding entry can hold for the track.
uint32_t layerEntryChannels(const ACT_st_PlayState* ps, const ACT_st_AnimTrack* track) {
    // A map too short for the two header bytes yields 0 channels, which lets callers pass the
    // result to layerSeekTrack without checking the map themselves.
    if (!ps->m_pucMap || ps->m_pucMapEnd < ps->m_pucMap + 2) return 0;
    // Three limits apply: the track's channels, the count stored in the entry and the space left.
    // With 4 channels, a stored count of 4 and a map of 8 bytes, room is (8 - 2) / 2 = 3, so 3
    // cursors are used.
    const uint32_t room = static_cast<uint32_t>(ps->m_pucMapEnd - ps->m_pucMap - 2) / 2;
    uint32_t n = track->m_ucChannelCount < ps->m_pucMap[0] ? track->m_ucChannelCount : ps->m_pucMap[0];
    return n < room ? n : room;
}

// Moves the cursors of an entry to the given frame. The caller must have limited the channel count
// to what the entry can hold, as nothing is checked here.
void layerSeekTrack(const ACT_st_AnimTrack* track, uint8_t* entry, uint32_t channels, uint32_t frame) {
    const ACT_st_AnimChannel* ch = track->Channels();
    for (uint32_t c = 0; c < channels; ++c) {
        // A channel without a curve keeps its cursor as it was, but its place in the entry
        // remains, so cursor c still belongs to channel c.
        if (!ch[c].m_pstCurve) continue;
        uint16_t cursor = ACT_fn_uwEntryCursor(entry, c);
        ACT_fn_vSeekCurve(ch[c].m_pstCurve, &cursor, frame);
        // Cursors sit in a plain byte map with no promised alignment, hence the copy instead of a
        // write through a 16-bit pointer.
        std::memcpy(entry + 2 + 2 * c, &cursor, sizeof cursor);
    }
}

// A bone beyond the pose counts as masked, which also keeps the index within the mask array. The
// mask has 32 bones per word: bone 37 is bit 5 of word 1. Without inputs no bone of the pose is
// masked.
bool layerBoneMasked(const ACT_st_StepInputs* in, uint32_t bone) {
    if (bone >= ACT_k_PoseBones) return true;
    return in && ((in->m_aulBoneMask[bone >> 5] >> (bone & 31)) & 1u);
}

// Index of the model element (of the first row) with that id; 255 when the
// model has none or there is no model.
uint8_t layerFindElement(const GRO_st_Model* model, uint32_t id) {
    if (!model) return GRO_C_NoNode;
    const uint8_t element = GRO_fn_ucFindElementById(model, id);
    return element < model->m_ucElementCount ? element : GRO_C_NoNode;
}

// The morph target of an element's mesh whose parameter id is that id; 0xFF
// when the mesh has no morph targets or none with that id.
uint8_t layerFindMorphParameter(const GRO_cl_Mesh* mesh, uint32_t id) {
    const GRO_st_MorphTargetSet* morphs = mesh ? mesh->m_pstMorphTargets : nullptr;
    if (!morphs) return 0xFF;
    // The cap at 255 keeps the highest index at 254, so a found target can't be mistaken for the
    // 0xFF that means none.
    const uint32_t count = morphs->m_ucTargetCount < 0xFF ? morphs->m_ucTargetCount : 0xFF;
    for (uint32_t t = 0; t < count; ++t)
        if (morphs->m_astTargets[t].m_ulKey == id) return static_cast<uint8_t>(t);
    return 0xFF;
}

// The effect component of the object's effect set with that id (its slot in
// the pose); ACT_k_NoSlot when there is none or it lies past the pose's slots.
uint8_t layerFindEffect(const GFX_st_EffectSet* set, uint32_t id) {
    if (!set || !set->m_ppstComponents) return ACT_k_NoSlot;
    const uint32_t count = set->m_ucComponentCount < ACT_k_PoseEffects ? set->m_ucComponentCount : ACT_k_PoseEffects;
    for (uint32_t i = 0; i < count; ++i) {
        const GFX_st_EffectComponent* c = set->m_ppstComponents[i];
        if (c && c->m_ulId == id) return static_cast<uint8_t>(i);
    }
    return ACT_k_NoSlot;
}

// Writes each channel's lookup into the low byte of its binding word. The
// animation is shared and players on several threads may bind it at once:
// the word is written atomically (objects of one model write the same value).
template <class LookupFn>
void layerBindChannels(const ACT_st_AnimTrack* track, LookupFn&& lookup) {
    // The binding lives in the shared animation and not in the play state, which is why constness
    // is cast away here.
    auto* channels = const_cast<ACT_st_AnimChannel*>(track->Channels());
    for (uint32_t c = 0; c < track->m_ucChannelCount; ++c) {
        std::atomic_ref<uint32_t> word(channels[c].m_ulBinding);
        const uint32_t old = word.load(std::memory_order_relaxed);
        // Only the low byte changes: 0x12345678 with a lookup of 0x0A becomes 0x1234560A. The
        // lookup must stay within 0xFF, or the OR would spill into the upper bits. Relaxed order
        // is enough because the word publishes no other data.
        word.store((old & ~0xFFu) | lookup(channels[c].m_ulChannelId), std::memory_order_relaxed);
    }
}

void layerIdentity(ACT_st_TransformSample* x) {
    x->m_stTranslation = {0.0f, 0.0f, 0.0f};
    x->m_fPad = 0.0f;
    x->m_stRotation = {0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

// Adds the step to the time and clamps it to 0..frames - 1. Returns false when an end was passed,
// and leaves in the step the part that did not fit. With 11 frames, time 9.5 and step 2, the sum
// 11.5 exceeds 10: the time becomes 10, the step 1.5. Landing exactly on an end still counts as
// running, with a step of 0.
bool ACT_fn_bAdvanceTime(uint32_t ulFrames, float* pfTime, float* pfStep) {
    // Neither the time nor the step is touched here, so the caller finds its full step still in
    // place.
    if (ulFrames <= 1) return true;   // a single pose: nothing to move through
    if (std::isnan(*pfStep)) *pfStep = 0.0f;
    const float last = static_cast<float>(ulFrames - 1);
    float time = *pfTime + *pfStep;
    bool running = true;
    if (time > last) {
        *pfStep = time - last;
        time = last;
        running = false;
    } else if (time < 0.0f) {
        *pfStep = time;
        time = 0.0f;
        running = false;
    } else {
        *pfStep = 0.0f;
    }
    *pfTime = time;
    return running;
}

// Advances one layer by a step, in a fixed order: sample the old root, move the time, update the
// event sequence, seek the cursors, sample the new root. Returns false when the time was clamped,
// with the unused remainder in pfStep. Root motion is added to pstMotion, so the caller must have
// given it a valid starting value.
bool ACT_fn_bAdvanceLayer(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState,
                          const ACT_st_StepInputs* pstInputs, void* pvObject, float* pfStep, float fLayerWeight,
                          ACT_st_RootMotion* pstMotion, uint32_t ulFlags, SEQ_st_PendingQueue* pstQueue) {
    const bool motion = pstMotion && (ulFlags & (ACT_k_SeekRoot | ACT_k_SeekRootMotion));
    ACT_st_TransformSample before;
    // Has to run before the time and the cursors move; afterwards the old root transform could no
    // longer be sampled from the play state.
    if (motion) ACT_fn_vSampleRootTrack(pstAnimation, pstPlayState, &before);

    const float previous = pstPlayState->m_fTime;
    const bool running = ACT_fn_bAdvanceTime(pstAnimation->m_uwLength, &pstPlayState->m_fTime, pfStep);
    const bool clamped = !running;
    const float last = pstAnimation->m_uwLength > 1 ? static_cast<float>(pstAnimation->m_uwLength - 1) : 0.0f;

    if (!pstAnimation->m_pstEventSequence) {
        ACT_fn_vStopPlayStateSequence(pstPlayState, pstQueue);
    } else if (ulFlags & ACT_k_SeekSequence) {
        // A single pose (last 0) is at its start while it plays.
        float u;
        if (running) u = last > 0.0f ? pstPlayState->m_fTime / last : 0.0f;
        else u = *pfStep >= 0.0f ? kLayerAfterEnd : kLayerBeforeStart;
        if (pstPlayState->m_ulSequenceHandle == ACT_k_NoSequenceHandle) {
            layerStartSequence(pstAnimation, pstPlayState, pvObject, pstQueue);
            // A sequence started in this step is first placed at the time before the step, not
            // playing, and then moved to the new time below. Without this it would never be told
            // where the step began.
            layerSetSequenceTime(pstPlayState, pstQueue, last > 0.0f ? previous / last : 0.0f, false);
        }
        // A layer with no weight still moves its sequence along, but marks it as not playing.
        layerSetSequenceTime(pstPlayState, pstQueue, u, fLayerWeight > 0.0f);
    }

    const bool animated = pstInputs && pstInputs->m_ucAnimated;
    const uint32_t frame = layerFrameOf(pstPlayState->m_fTime);
    // Without ACT_k_SeekAllTracks only the first track is considered, so a root track has to stand
    // first to be sought in that case.
    const uint32_t considered = (ulFlags & ACT_k_SeekAllTracks) ? pstAnimation->m_ucTrackCount
                                                                 : (pstAnimation->m_ucTrackCount ? 1u : 0u);
    uint8_t* entry = pstPlayState->m_pucMap;
    ACT_st_AnimTrack* const* tracks = pstAnimation->Tracks();
    // Entries have no index of their own: entry i belongs to track i, and both must advance
    // together. The walk ends at the first entry that would run past the map.
    for (uint32_t i = 0; i < considered && entry && entry + 2 <= pstPlayState->m_pucMapEnd; ++i) {
        const uint32_t size = ACT_fn_ulEntrySize(entry[0]);
        if (entry + size > pstPlayState->m_pucMapEnd) break;
        const ACT_st_AnimTrack* track = tracks[i];
        const uint8_t target = entry[1];
        bool seek = false;
        switch (track->m_ucKind) {
            case ACT_k_TrackRoot: seek = (ulFlags & ACT_k_SeekRoot) != 0; break;
            case ACT_k_TrackBone:
                // An object that isn't animated skips the pose tracks, except in a step that hits
                // an end: then the cursors are still brought to the final frame.
                seek = !layerBoneMasked(pstInputs, target) && (ulFlags & ACT_k_SeekPose) && (animated || clamped);
                break;
            case ACT_k_TrackSkeletonExtra:
            case ACT_k_TrackMorph:
            case ACT_k_TrackVisualEntry:
            case ACT_k_TrackEffect:
            case ACT_k_TrackElement: seek = (ulFlags & ACT_k_SeekPose) && (animated || clamped); break;
            case ACT_k_TrackAttachment: seek = (ulFlags & ACT_k_SeekAllTracks) != 0; break;
            case ACT_k_TrackKind10: seek = (ulFlags & ACT_k_SeekKind10) != 0; break;
            default: break;
        }
        if (seek) {
            if (pstInputs && pstInputs->m_puwCost) ++*pstInputs->m_puwCost;
            // The entry may have been laid out with a different channel count than the track has;
            // the smaller one keeps the seek inside both.
            const uint32_t channels = entry[0] < track->m_ucChannelCount ? entry[0] : track->m_ucChannelCount;
            layerSeekTrack(track, entry, channels, frame);
        }
        entry += size;
    }

    if (motion) {
        ACT_st_TransformSample after;
        // Sampled only now, with the new time and the sought cursors in the play state. If the
        // first track is not a root, the transform after the step is taken as identity.
        if (pstAnimation->m_ucTrackCount && tracks[0]->m_ucKind == ACT_k_TrackRoot)
            ACT_fn_vSampleRootTrack(pstAnimation, pstPlayState, &after);
        else
            layerIdentity(&after);
        ACT_fn_vAccumulateRootMotion(&before, pstMotion, &after);
    }
    return running;
}

// Puts the time and the cursors at the first or last frame. Only the bytes after each entry's
// header change, so the counts and bound targets survive and no new binding is needed. With
// bKeepSequence set, the event sequence is started if necessary and parked just outside the chosen
// end, not playing.
void ACT_fn_vResetLayerCursors(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, void* pvObject,
                               bool bAtEnd, bool bKeepSequence, SEQ_st_PendingQueue* pstQueue) {
    // An animation of no frames has no last frame: it rests at 0.
    pstPlayState->m_fTime =
        bAtEnd && pstAnimation->m_uwLength > 0 ? static_cast<float>(pstAnimation->m_uwLength - 1) : 0.0f;
    if (bKeepSequence) {
        if (!pstAnimation->m_pstEventSequence) {
            ACT_fn_vStopPlayStateSequence(pstPlayState, pstQueue);
        } else {
            layerStartSequence(pstAnimation, pstPlayState, pvObject, pstQueue);
            layerSetSequenceTime(pstPlayState, pstQueue, bAtEnd ? kLayerAfterEnd : kLayerBeforeStart, false);
        }
    }
    uint8_t* entry = pstPlayState->m_pucMap;
    ACT_st_AnimTrack* const* tracks = pstAnimation->Tracks();
    for (uint32_t i = 0; entry && entry + 2 <= pstPlayState->m_pucMapEnd; ++i) {
        const uint32_t size = ACT_fn_ulEntrySize(entry[0]);
        if (entry + size > pstPlayState->m_pucMapEnd) break;
        // Clears the cursors even for entries beyond the track count; zero is the starting
        // position of a cursor.
        std::memset(entry + 2, 0, size - 2);
        if (bAtEnd && i < pstAnimation->m_ucTrackCount) {
            const ACT_st_AnimTrack* track = tracks[i];
            const uint32_t channels = entry[0] < track->m_ucChannelCount ? entry[0] : track->m_ucChannelCount;
            for (uint32_t c = 0; c < channels; ++c) {
                const ACT_st_Curve* curve = track->Channels()[c].m_pstCurve;
                if (!curve) continue;
                // At the end the cursor is set straight to the last key, with no search through
                // the curve.
                const uint16_t cursor = ACT_fn_uwLastKeyOffset(curve);
                std::memcpy(entry + 2 + 2 * c, &cursor, sizeof cursor);
            }
        }
        entry += size;
    }
}

// Resolves the ids in each track to slots of this object and writes them into the second byte of
// the entries. The channel counts must already be in the map, because they give the distance to
// the next entry. A track whose id isn't found gets ACT_k_NoSlot, which replaces a target left
// from an earlier binding.
void ACT_fn_vBindTracks(ACT_st_PlayState* pstPlayState, const ACT_st_Animation* pstAnimation,
                        const ACT_st_StepInputs* pstInputs) {
    // Kinds 2, 3, 5, 6 and 8 need a visual; without one they stay unbound
    // (the inputs name a skeleton only through the visual's model).
    const bool visual = pstInputs && pstInputs->m_ucHasVisual;
    const GRO_st_Skeleton* skeleton = pstInputs ? pstInputs->m_pstSkeleton : nullptr;
    const GRO_st_Model* model = visual ? pstInputs->m_pstModel : nullptr;
    const GFX_st_EffectSet* effects = pstInputs ? pstInputs->m_pstEffectSet : nullptr;
    uint8_t* entry = pstPlayState->m_pucMap;
    ACT_st_AnimTrack* const* tracks = pstAnimation->Tracks();
    for (uint32_t i = 0; i < pstAnimation->m_ucTrackCount && entry && entry + 2 <= pstPlayState->m_pucMapEnd; ++i) {
        const ACT_st_AnimTrack* track = tracks[i];
        uint8_t target = ACT_k_NoSlot;
        switch (track->m_ucKind) {
            case ACT_k_TrackRoot: target = 0; break;
            case ACT_k_TrackBone:
                if (skeleton) {
                    const uint8_t node = GRO_fn_ucFindSkeletonNode(skeleton, track->m_ulTrackId);
                    if (node != GRO_C_NoNode) target = node;
                }
                break;
            case ACT_k_TrackSkeletonExtra:
                if (skeleton) {
                    const uint8_t tagged = GRO_fn_ucFindSkeletonEntry(skeleton, track->m_ulTrackId);
                    if (tagged != GRO_C_NoEntry) target = tagged;
                }
                break;
            case ACT_k_TrackMorph: {
                const uint8_t element = layerFindElement(model, track->m_ulTrackId);
                if (element == GRO_C_NoNode) break;
                target = element;
                // Each channel learns its morph target among the element's
                // parameter ids. An object without the element leaves the
                // words as the objects that have it wrote them.
                const GRO_cl_Mesh* mesh = model->pstElements()[element].m_pstMesh;
                // The element goes into this play state's entry, whereas the morph target of each
                // channel goes into the shared animation.
                layerBindChannels(track, [mesh](uint32_t id) { return layerFindMorphParameter(mesh, id); });
                break;
            }
            case ACT_k_TrackVisualEntry:
                // Per channel, the visual's entry (one per model element) named by
                // the channel id; the track itself drives no single slot.
                if (model) layerBindChannels(track, [model](uint32_t id) { return layerFindElement(model, id); });
                break;
            case ACT_k_TrackEffect:
                target = layerFindEffect(effects, track->m_ulTrackId);
                break;
            case ACT_k_TrackElement: {
                const uint8_t element = layerFindElement(model, track->m_ulTrackId);
                // A model can have more elements than the pose has slots; an element past them
                // stays unbound.
                if (element < ACT_k_PoseElements) target = element;
                break;
            }
            case ACT_k_TrackAttachment:
            // These kinds look nothing up: the low byte of the id is the slot itself, so an id of
            // 0x1234 gives 0x34.
            case ACT_k_TrackKind10: target = static_cast<uint8_t>(track->m_ulTrackId & 0xFF); break;
            default: break;
        }
        entry[1] = target;
        entry += ACT_fn_ulEntrySize(entry[0]);
    }
}

// Begins an animation on a play state, creating the state if there is none. A null animation
// leaves everything as it was, including a running sequence. The order matters: preparing the map
// provides the channel counts, binding uses them to walk the entries, and the reset fills in the
// cursors last.
void ACT_fn_vStartLayer(const ACT_st_Animation* pstAnimation, ACT_st_PlayState** ppstPlayState,
                        const ACT_st_StepInputs* pstInputs, void* pvObject, bool bAtEnd, bool bKeepSequence,
                        SEQ_st_PendingQueue* pstQueue) {
    if (!pstAnimation) return;
    if (!*ppstPlayState) *ppstPlayState = ACT_fn_pNewPlayState(pstAnimation);
    ACT_st_PlayState* ps = *ppstPlayState;
    // The instance running belongs to the previous animation: a new one
    // starts with this animation's sequence.
    ACT_fn_vStopPlayStateSequence(ps, pstQueue);
    ps->m_ucTrackCount = pstAnimation->m_ucTrackCount;
    ACT_fn_vPrepareTrackMap(pstAnimation, ps);
    ACT_fn_vBindTracks(ps, pstAnimation, pstInputs);
    ACT_fn_vResetLayerCursors(pstAnimation, ps, pvObject, bAtEnd, bKeepSequence, pstQueue);
}

// Single-track counterpart of ACT_fn_vResetLayerCursors. The whole map past the header is treated
// as cursors of one entry, and no event sequence is involved.
void ACT_fn_vResetSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, uint32_t ulKind,
                              uint32_t ulTrackId, bool bAtEnd) {
    pstPlayState->m_fTime =
        bAtEnd && pstAnimation->m_uwLength > 0 ? static_cast<float>(pstAnimation->m_uwLength - 1) : 0.0f;
    if (!pstPlayState->m_pucMap || pstPlayState->m_pucMapEnd < pstPlayState->m_pucMap + 2) return;
    std::memset(pstPlayState->m_pucMap + 2, 0, static_cast<size_t>(pstPlayState->m_pucMapEnd - pstPlayState->m_pucMap - 2));
    if (!bAtEnd) return;
    const ACT_st_AnimTrack* track = layerFindTrack(pstAnimation, ulKind, ulTrackId);
    // Relies on the channel count in the header, and on the time set above, which is the last
    // frame here.
    if (track) layerSeekTrack(track, pstPlayState->m_pucMap, layerEntryChannels(pstPlayState, track),
                              layerFrameOf(pstPlayState->m_fTime));
}

// Writes the header of the single entry and then resets it. If the track doesn't exist the count
// is 0, so later seeks do nothing.
void ACT_fn_vSetupSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, uint32_t ulKind,
                              uint32_t ulTrackId, bool bAtEnd) {
    if (!pstPlayState->m_pucMap || pstPlayState->m_pucMapEnd < pstPlayState->m_pucMap + 2) return;
    const ACT_st_AnimTrack* track = layerFindTrack(pstAnimation, ulKind, ulTrackId);
    const uint32_t room = static_cast<uint32_t>(pstPlayState->m_pucMapEnd - pstPlayState->m_pucMap - 2) / 2;
    const uint32_t channels = track ? track->m_ucChannelCount : 0;
    pstPlayState->m_pucMap[0] = static_cast<uint8_t>(channels < room ? channels : room);
    pstPlayState->m_pucMap[1] = static_cast<uint8_t>(ulTrackId & 0xFF);
    // Must follow the header writes, because the reset reads the channel count from the first
    // byte.
    ACT_fn_vResetSingleTrack(pstAnimation, pstPlayState, ulKind, ulTrackId, bAtEnd);
}

bool ACT_fn_bAdvanceSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, float* pfStep,
                                uint32_t ulKind, uint32_t ulTrackId) {
    const bool running = ACT_fn_bAdvanceTime(pstAnimation->m_uwLength, &pstPlayState->m_fTime, pfStep);
    const ACT_st_AnimTrack* track = layerFindTrack(pstAnimation, ulKind, ulTrackId);
    // A missing map gives 0 channels, so the seek never touches it; the time has advanced all the
    // same.
    if (track) layerSeekTrack(track, pstPlayState->m_pucMap, layerEntryChannels(pstPlayState, track),
                              layerFrameOf(pstPlayState->m_fTime));
    return running;
}

// Adds the movement between two root samples, expressed in the frame of the previous one. For an
// unrotated root going from x = 1 to x = 3 that is 2 along x; had the previous sample been turned
// 90 degrees about z, the same move would come out along the y axis.
void ACT_fn_vAccumulateRootMotion(const ACT_st_TransformSample* pstPrevious, ACT_st_RootMotion* pstMotion,
                                  const ACT_st_TransformSample* pstCurrent) {
    const MATH_st_Quaternion& a = pstPrevious->m_stRotation;
    MATH_st_Vector d{pstCurrent->m_stTranslation.x - pstPrevious->m_stTranslation.x,
                     pstCurrent->m_stTranslation.y - pstPrevious->m_stTranslation.y,
                     pstCurrent->m_stTranslation.z - pstPrevious->m_stTranslation.z};
    MATH_st_Quaternion inverse;
    MATH_fn_vConjugateQuaternion(&inverse, &a);
    const bool identity = a.x == 0.0f && a.y == 0.0f && a.z == 0.0f && a.w == 1.0f;
    if (!identity && !MATH_fn_bIsNullVector(&d)) MATH_fn_vRotateVectorByQuaternion(&d, &inverse);
    // With an identity rotation the difference is added as it is; otherwise it is added only if it
    // isn't a null vector.
    if (identity || !MATH_fn_bIsNullVector(&d)) {
        pstMotion->m_stTranslation.x += d.x;
        pstMotion->m_stTranslation.y += d.y;
        pstMotion->m_stTranslation.z += d.z;
    }
    MATH_st_Quaternion r;
    // The turn since the previous sample: the current rotation followed by the inverse of the
    // previous one. Equal rotations give identity.
    MATH_fn_vQuaternionProduct(&r, &pstCurrent->m_stRotation, &inverse);
    // q and -q are the same rotation; keeping w non-negative picks the form that turns the short
    // way round.
    if (r.w < 0.0f) r = {-r.x, -r.y, -r.z, -r.w};
    // accumulator (x) r: r applied first.
    MATH_fn_vQuaternionProduct(&pstMotion->m_stRotation, &r, &pstMotion->m_stRotation);
    // Rounding errors build up over repeated products, so the length is brought back to 1 after
    // each one.
    MATH_fn_vNormalizeQuaternionInPlace(&pstMotion->m_stRotation);
}

// Fills the root slot's motion fields only. Its own translation and rotation, which
// ACT_fn_vRemoveRootMotion reads, stay as they are.
void ACT_fn_vStoreRootMotion(const ACT_st_RootMotion* pstMotion, ACT_st_Pose* pstPose) {
    pstPose->m_stRoot.m_stMotionRotation = pstMotion->m_stRotation;
    pstPose->m_stRoot.m_stMotionTranslation = pstMotion->m_stTranslation;
}

namespace {

// Re-expresses a slot relative to the root: it and iq are the negated translation and inverse
// rotation of the root. The offset is applied before the turn, the reverse of how the root placed
// the slot. With an unrotated root at (10, 0, 0), a slot at (12, 0, 1) becomes (2, 0, 1).
void layerMakeRelative(MATH_st_Vector* t, uint32_t* flags, uint32_t tBit, MATH_st_Quaternion* q, uint32_t qBit,
                       const MATH_st_Vector& defaultT, const MATH_st_Vector& it, const MATH_st_Quaternion& iq) {
    // A slot without a translation starts from the default; with a zero default and the root above
    // it ends at (-10, 0, 0).
    MATH_st_Vector v = (*flags & tBit) ? *t : defaultT;
    v.x += it.x;
    v.y += it.y;
    v.z += it.z;
    MATH_fn_vRotateVectorByQuaternion(&v, &iq);
    *t = v;
    if (*flags & qBit) {
        MATH_st_Quaternion r;
        MATH_fn_vMulQuaternion(&r, q, &iq);   // iq (x) q
        *q = r;
    } else {
        *q = iq;
    }
    *flags |= tBit | qBit;
}

}  // namespace

// Takes the root transform out of bone 0, the effects, the elements and the evaluated attachments.
// The root slot keeps its values and flags, so a second call on the same pose would remove the
// transform again.
void ACT_fn_vRemoveRootMotion(uint32_t ulEffectCount, const ACT_st_TransformSample* pstBone0Rest, ACT_st_Pose* pstPose,
                              uint32_t ulBoneCount, uint32_t ulElementCount) {
    const ACT_st_RootSlot& root = pstPose->m_stRoot;
    const bool hasT = (root.m_ulFlags & ACT_k_RootTranslation) != 0;
    const bool hasR = (root.m_ulFlags & ACT_k_RootRotation) != 0;
    if (!hasT && !hasR) return;
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    const MATH_st_Vector it = hasT ? MATH_st_Vector{-root.m_stTranslation.x, -root.m_stTranslation.y,
                                                    -root.m_stTranslation.z}
                                   : zero;
    MATH_st_Quaternion iq{0.0f, 0.0f, 0.0f, 1.0f};
    if (hasR) MATH_fn_vConjugateQuaternion(&iq, &root.m_stRotation);
    if (ulBoneCount > 0) {
        ACT_st_BoneSlot& bone = pstPose->m_astBones[0];
        // Only bone 0 is changed; other bone slots are left alone. If it has no translation of its
        // own, its rest position stands in, or zero when no rest transform is given.
        layerMakeRelative(&bone.m_stTranslation, &bone.m_ulFlags, ACT_k_BoneTranslation, &bone.m_stRotation,
                          ACT_k_BoneRotation, pstBone0Rest ? pstBone0Rest->m_stTranslation : zero, it, iq);
    }
    // The counts come from the caller and may exceed the fixed slots of the pose, so they are
    // capped before indexing.
    if (ulEffectCount > ACT_k_PoseEffects) ulEffectCount = ACT_k_PoseEffects;
    for (uint32_t i = 0; i < ulEffectCount; ++i) {
        ACT_st_EffectSlot& s = pstPose->m_astEffects[i];
        layerMakeRelative(&s.m_stTranslation, &s.m_ulFlags, ACT_k_EffectTranslation, &s.m_stRotation,
                          ACT_k_EffectRotation, zero, it, iq);
    }
    if (ulElementCount > ACT_k_PoseElements) ulElementCount = ACT_k_PoseElements;
    for (uint32_t i = 0; i < ulElementCount; ++i) {
        ACT_st_ElementSlot& s = pstPose->m_astElements[i];
        layerMakeRelative(&s.m_stTranslation, &s.m_ulFlags, ACT_k_ElementTranslation, &s.m_stRotation,
                          ACT_k_ElementRotation, zero, it, iq);
    }
    for (auto& s : pstPose->m_astAttachments) {
        // Attachments have no count; the flag decides. Skipped slots keep their flags, whereas
        // effects and elements within the count are given a transform even if they had none.
        if (!(s.m_ulFlags & ACT_k_AttachEvaluated)) continue;
        layerMakeRelative(&s.m_stTranslation, &s.m_ulFlags, ACT_k_AttachTranslation, &s.m_stRotation,
                          ACT_k_AttachRotation, zero, it, iq);
    }
}
