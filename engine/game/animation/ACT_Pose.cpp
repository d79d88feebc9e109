/*
 * Samples an animation at one time into a pose, and manages the player workspace that holds the
 * pose, the step inputs and the pending lists. ACT_fn_vEvaluateAnimation walks the animation's
 * tracks and the play state's map together; a map entry gives its track a target index and one key
 * cursor per channel, and the track kind picks the evaluator. The transform evaluators load the
 * slot into a PoseChannelState, let poseReadChannels overwrite it, and store the result with flags
 * that tell which parts are valid. The root track also sets the workspace's root matrices, which
 * effect and element tracks read, so it counts for those that follow it. Slots keep what earlier
 * evaluations wrote until ACT_fn_vResetPose.
 */
#include "engine/game/animation/detail/ACT_Pose.h"

#include <atomic>
#include <cstring>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// What the channels of one track set, before it is written to its slot.
struct PoseChannelState {
    MATH_st_Vector t;
    MATH_st_Vector s;
    MATH_st_Vector euler;
    // Identity at the start; filled from the Euler angles after the last channel when rotation
    // ends as 1.
    MATH_st_Quaternion q;
    // True when the slot already held the part or a channel has given it; decides whether the part
    // is stored back.
    bool hasT, hasS;
    uint8_t rotation;   // 0 none, 1 Euler angles, 2 quaternion (the last given wins)
};

// Writes one axis, component 0 to 2. If the vector holds no value yet, the defaults are loaded
// first, so axes without a channel of their own get the rest value and not leftovers. With
// defaults (0, 2, 0), an X of 5 gives (5, 2, 0), and a Z of 1 after it gives (5, 2, 1).
void poseSetComponent(MATH_st_Vector* v, bool* has, const MATH_st_Vector& defaults, uint32_t component, float value) {
    if (!*has) {
        *v = defaults;
        *has = true;
    }
    (&v->x)[component] = value;
}

// The common channel rules of the transform tracks. bEulerIsTranslation:
// channel 0x12 writes the translation (element and attachment slots).
// pfnOther receives the channels the common rules do not take.
template <class OtherFn>
void poseReadChannels(const ACT_st_AnimTrack* track, const uint8_t* entry, float time, PoseChannelState* st,
                      const MATH_st_Vector& restT, bool bEulerIsTranslation, OtherFn&& pfnOther) {
    const MATH_st_Vector unit{1.0f, 1.0f, 1.0f};
    const ACT_st_AnimChannel* channels = track->Channels();
    // The smaller of the entry's and the track's channel counts, so that neither the cursors nor
    // the channel array is read past its end. An entry with 3 cursors for a track of 5 channels
    // reads 3.
    const uint32_t count = entry[0] < track->m_ucChannelCount ? entry[0] : track->m_ucChannelCount;
    for (uint32_t i = 0; i < count; ++i) {
        const ACT_st_Curve* curve = channels[i].m_pstCurve;
        // A channel without a curve still takes up its cursor, because cursors are indexed by i
        // and not by the number of curves read.
        if (!curve) continue;
        const uint32_t cursor = ACT_fn_uwEntryCursor(entry, i);
        const uint32_t id = channels[i].m_ulChannelId;
        // Channels are applied in track order, so a later channel replaces what an earlier one
        // gave for the same part.
        switch (id) {
            case ACT_k_ChannelTranslation:
                ACT_fn_vEvalVectorCurve(curve, cursor, time, &st->t);
                st->hasT = true;
                break;
            case ACT_k_ChannelEuler:
                if (bEulerIsTranslation) {
                    ACT_fn_vEvalVectorCurve(curve, cursor, time, &st->t);
                    st->hasT = true;
                } else {
                    ACT_fn_vEvalVectorCurve(curve, cursor, time, &st->euler);
                    st->rotation = 1;
                }
                break;
            case ACT_k_ChannelScale:
                ACT_fn_vEvalVectorCurve(curve, cursor, time, &st->s);
                st->hasS = true;
                break;
            case ACT_k_ChannelRotation:
                ACT_fn_pEvalRotationCurve(curve, cursor, time, &st->q);
                st->rotation = 2;
                break;
            case ACT_k_ChannelTranslateX:
            case ACT_k_ChannelTranslateY:
            case ACT_k_ChannelTranslateZ:
                poseSetComponent(&st->t, &st->hasT, restT,
                                 id == ACT_k_ChannelTranslateX ? 0 : id == ACT_k_ChannelTranslateY ? 1 : 2,
                                 ACT_fn_fEvalFloatCurve(curve, cursor, time));
                break;
            case ACT_k_ChannelRotateX:
            case ACT_k_ChannelRotateY:
            case ACT_k_ChannelRotateZ:
                (&st->euler.x)[id == ACT_k_ChannelRotateX ? 0 : id == ACT_k_ChannelRotateY ? 1 : 2] =
                    ACT_fn_fEvalFloatCurve(curve, cursor, time);
                st->rotation = 1;
                break;
            case ACT_k_ChannelScaleX:
            case ACT_k_ChannelScaleY:
            case ACT_k_ChannelScaleZ:
                poseSetComponent(&st->s, &st->hasS, unit,
                                 id == ACT_k_ChannelScaleX ? 0 : id == ACT_k_ChannelScaleY ? 1 : 2,
                                 ACT_fn_fEvalFloatCurve(curve, cursor, time));
                break;
            default:
                pfnOther(id, curve, cursor);
                break;
        }
    }
    // Waits until the loop is over because X, Y and Z angles can come from three separate
    // channels. When a quaternion channel came last, rotation is 2 and q stays as read.
    if (st->rotation == 1) MATH_fn_vEulerToQuaternion(&st->q, st->euler.x, st->euler.y, st->euler.z);
}

// Translation and scale start from the caller's values, but the angles start at zero: a track with
// just a RotateX channel therefore gives zero for the other two angles, whatever rotation the slot
// held.
void poseStartState(PoseChannelState* st, const MATH_st_Vector& t, bool hasT, const MATH_st_Vector& s, bool hasS) {
    st->t = t;
    st->hasT = hasT;
    st->s = s;
    st->hasS = hasS;
    st->euler = {0.0f, 0.0f, 0.0f};
    st->q = {0.0f, 0.0f, 0.0f, 1.0f};
    st->rotation = 0;
}

// A transform made relative to the evaluated root (effects and elements).
void poseRelativeToRoot(const ACT_st_PlayerWorkspace* ws, MATH_st_Vector* t, bool hasT, MATH_st_Quaternion* q,
                        bool hasQ) {
    // The point goes through a local, so the source is intact while the product is computed.
    if (hasT) {
        MATH_st_Vector r;
        MATH_fn_vTransformPoint(&r, &ws->m_stInverseRootMatrix, t);
        *t = r;
    }
    if (hasQ) {
        MATH_st_Quaternion p;
        // Takes the rotation of the inverse root as a quaternion and makes it the first operand.
        // With no root rotation this is identity and q keeps its meaning.
        MATH_fn_vMatrixToQuaternion(&p, &ws->m_stInverseRootMatrix);
        MATH_fn_vQuaternionProduct(q, &p, q);
    }
}

// A set bit means the bone is left out of evaluation. Bone 37 is bit 5 of word 1. Indices from
// ACT_k_PoseBones up count as masked, which keeps both the mask word and the caller's index into
// m_astBones in range.
bool poseBoneMasked(const ACT_st_StepInputs& in, uint32_t bone) {
    return bone >= ACT_k_PoseBones || (in.m_aulBoneMask[bone >> 5] >> (bone & 31)) & 1u;
}

}  // namespace

// An entry holds the channel count in byte 0, the target in byte 1 and 16-bit cursors from byte 2
// on, so channel 3 is read at byte 8. The copy works for an address that is not 2-byte aligned.
// There is no range check here: the caller keeps ulChannel below the entry's count.
uint16_t ACT_fn_uwEntryCursor(const uint8_t* pucEntry, uint32_t ulChannel) {
    uint16_t cursor;
    std::memcpy(&cursor, pucEntry + 2 + 2 * ulChannel, sizeof cursor);
    return cursor;
}

// Clears flags and counts but not the vectors and quaternions, whose old contents mean nothing
// while their flag is clear. Code that reads a slot must test the flag first.
void ACT_fn_vResetPose(ACT_st_Pose* pstPose) {
    pstPose->m_ulFlags = 0;
    pstPose->m_stRoot.m_ulFlags = 0;
    for (auto& bone : pstPose->m_astBones) bone.m_ulFlags = 0;
    for (auto& effect : pstPose->m_astEffects) effect.m_ulFlags = 0;
    for (auto& element : pstPose->m_astElements) {
        element.m_ulFlags = 0;
        // The weight has no valid flag and element tracks multiply into it, so it must start at 1.
        element.m_fWeight = 1.0f;
    }
    for (auto& morph : pstPose->m_astMorphs) morph.m_ucCount = 0;
    for (auto& attach : pstPose->m_astAttachments) attach.m_ulFlags = 0;
}

// For raw memory: clearing a workspace in use would lose its arrays and its queue. The clear comes
// first, as the later steps fill in parts of the zeroed record.
void ACT_fn_vInitWorkspace(ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_AnimView* pstView) {
    std::memset(static_cast<void*>(pstWorkspace), 0, sizeof *pstWorkspace);
    MATH_fn_vSetIdentity(&pstWorkspace->m_stRootMatrix);
    MATH_fn_vSetIdentity(&pstWorkspace->m_stInverseRootMatrix);
    BAS_fn_vInitArray(&pstWorkspace->m_stPendingReferences);
    BAS_fn_vInitArray(&pstWorkspace->m_stPendingReleases);
    pstWorkspace->m_pstSequenceQueue = ACT_g_stServices.m_pfnNewSequenceQueue();
    // Comes last, because it also resets the output pose and fills the step inputs. The step time
    // it carries over is the zero from the clear above.
    ACT_fn_vBindWorkspaceContext(pstView, pstWorkspace);
}

// Frees what the workspace owns but not the workspace itself. It does not call
// ACT_fn_vReleaseAnimSet for sets still pending; ACT_fn_vFlushReleaseList does that and has to run
// before.
void ACT_fn_vFreeWorkspaceLists(ACT_st_PlayerWorkspace* pstWorkspace) {
    BAS_fn_vFreeArray(&pstWorkspace->m_stPendingReferences);
    BAS_fn_vFreeArray(&pstWorkspace->m_stPendingReleases);
    if (pstWorkspace->m_pstSequenceQueue) ACT_g_stServices.m_pfnDeleteSequenceQueue(pstWorkspace->m_pstSequenceQueue);
    pstWorkspace->m_pstSequenceQueue = nullptr;
}

// The caller owns the result and gives it back through ACT_fn_vDeletePlayerWorkspace.
ACT_st_PlayerWorkspace* ACT_fn_pNewPlayerWorkspace(const ACT_st_AnimView* pstView) {
    auto* ws = static_cast<ACT_st_PlayerWorkspace*>(MEM_fn_pvAlloc(sizeof(ACT_st_PlayerWorkspace)));
    ACT_fn_vInitWorkspace(ws, pstView);
    return ws;
}

void ACT_fn_vDeletePlayerWorkspace(ACT_st_PlayerWorkspace* pstWorkspace) {
    if (!pstWorkspace) return;
    // The array headers and the queue pointer lie inside the workspace, so they are dealt with
    // before its block is freed.
    ACT_fn_vFreeWorkspaceLists(pstWorkspace);
    MEM_fn_vFree(pstWorkspace);
}

// Adjusts the workspace's own pointers after the heap has moved. The pointer to the workspace
// itself is a copy here, so its holder must relocate it before this call.
void ACT_fn_vRelocatePlayerWorkspace(ACT_st_PlayerWorkspace* pstWorkspace) {
    if (!pstWorkspace) return;
    // The arrays' storage is relocated first, since the pointers inside it are then reached
    // through the new address.
    BAS_fn_vRelocateArrayData(&pstWorkspace->m_stPendingReferences);
    BAS_fn_vRelocateArrayData(&pstWorkspace->m_stPendingReleases);
    uint16_t** refs = BAS_fn_pGetData(&pstWorkspace->m_stPendingReferences);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstWorkspace->m_stPendingReferences); ++i) MEM_fn_vRelocate(refs[i]);
    ACT_st_AnimSet** sets = BAS_fn_pGetData(&pstWorkspace->m_stPendingReleases);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstWorkspace->m_stPendingReleases); ++i) MEM_fn_vRelocate(sets[i]);
    // The queue record moves with the heap whether or not its contents can be followed.
    MEM_fn_vRelocate(pstWorkspace->m_pstSequenceQueue);
    // The service gets the queue pointer already adjusted by the line above.
    if (pstWorkspace->m_pstSequenceQueue) ACT_g_stServices.m_pfnRelocateSequenceQueue(pstWorkspace->m_pstSequenceQueue);
}

// Ties the workspace to a view and rebuilds the step inputs from it, discarding the output pose. A
// null view gives a null object and component, and inputs that are zero apart from the step time.
void ACT_fn_vBindWorkspaceContext(const ACT_st_AnimView* pstView, ACT_st_PlayerWorkspace* pstWorkspace) {
    pstWorkspace->m_pstView = pstView;
    pstWorkspace->m_pvObject = pstView ? pstView->m_pvObject : nullptr;
    pstWorkspace->m_pstComponent = pstView ? pstView->m_pstComponent : nullptr;
    pstWorkspace->m_ucMorphOutput = 1;
    pstWorkspace->m_ucBoneOutput = 1;
    ACT_fn_vResetPose(&pstWorkspace->m_stOutput);
    ACT_st_StepInputs& in = pstWorkspace->m_stInputs;
    // The step time does not come from the view, so it is kept across the clear.
    const float step = in.m_fStepTime;
    std::memset(static_cast<void*>(&in), 0, sizeof in);
    in.m_fStepTime = step;
    ACT_st_AnimComponent* component = pstWorkspace->m_pstComponent;
    if (component) {
        // Without a component this stays 0, and ACT_fn_vEvaluateAnimation then evaluates root
        // tracks alone.
        in.m_ucAnimated = (component->m_uwStateFlags & ACT_k_StateAnimated) ? 1 : 0;
        in.m_ucBonesToEvaluate = component->m_ucBonesToEvaluate;
        std::memcpy(in.m_aulBoneMask, component->m_aulBoneMask, sizeof in.m_aulBoneMask);
        // These two point into the component itself, so they are valid as long as it stays in
        // place. ACT_fn_vEvaluateAnimation sets attachment bits through the first.
        in.m_pucStepByte = &component->m_ucStepByte;
        in.m_puwCost = &component->m_uwCost;
    }
    const auto* object = static_cast<const OBJ_cl_GameObject*>(pstWorkspace->m_pvObject);
    if (object && (object->m_ulIdentity & OBJ_k_Id_EffectSet) && object->m_pstExtended)
        in.m_pstEffectSet = object->m_pstExtended->pstEffectSet;
    // The skeleton is handed on just when there is a visual; without it, bone tracks fall back to
    // a zero rest translation.
    if (pstView && pstView->m_pstVisual) {
        in.m_ucHasVisual = 1;
        in.m_ucElementCount = pstView->m_pstModel ? pstView->m_pstModel->m_ucElementCount : 0;
        in.m_pstSkeleton = pstView->m_pstSkeleton;
        in.m_pstModel = pstView->m_pstModel;
    }
}

// Inserts one item into the three parallel arrays, which must stay in step. A position past the
// end appends. The caller chooses the position that keeps the list sorted.
void ACT_fn_vInsertMorph(ACT_st_MorphList* pstList, uint32_t ulPosition, uint8_t ucTarget, uint8_t ucSpan,
                         float fValue) {
    const uint32_t count = pstList->m_ucCount;
    if (count >= ACT_k_MorphItems) return;   // a 13th item has no room: dropped
    if (ulPosition > count) ulPosition = count;
    // Runs from the end down so that no item is overwritten before it has been copied. Inserting
    // at 1 in a list of 3 moves item 2 to 3, then 1 to 2, and leaves 1 free.
    for (uint32_t i = count; i > ulPosition; --i) {
        pstList->m_aucTarget[i] = pstList->m_aucTarget[i - 1];
        pstList->m_aucSpan[i] = pstList->m_aucSpan[i - 1];
        pstList->m_afValue[i] = pstList->m_afValue[i - 1];
    }
    pstList->m_aucTarget[ulPosition] = ucTarget;
    pstList->m_aucSpan[ulPosition] = ucSpan;
    pstList->m_afValue[ulPosition] = fValue;
    pstList->m_ucCount = static_cast<uint8_t>(count + 1);
}

// Stores the root's translation and rotation, then rebuilds the root matrix and its inverse from
// the slot. Scale channels are read but have no place in a root slot.
void ACT_fn_vEvalRootTrack(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_RootSlot* pstSlot,
                           const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime) {
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    PoseChannelState st;
    poseStartState(&st, pstSlot->m_stTranslation, (pstSlot->m_ulFlags & ACT_k_RootTranslation) != 0, zero, false);
    if (pstSlot->m_ulFlags & ACT_k_RootRotation) st.q = pstSlot->m_stRotation;
    poseReadChannels(pstTrack, pucEntry, fTime, &st, zero, false, [](uint32_t, const ACT_st_Curve*, uint32_t) {});
    if (st.hasT) {
        pstSlot->m_stTranslation = st.t;
        pstSlot->m_ulFlags |= ACT_k_RootTranslation;
    }
    if (st.rotation) {
        pstSlot->m_stRotation = st.q;
        pstSlot->m_ulFlags |= ACT_k_RootRotation;
    }
    MATH_st_Matrix& m = pstWorkspace->m_stRootMatrix;
    MATH_st_Matrix& inv = pstWorkspace->m_stInverseRootMatrix;
    // Tested on the slot and not on st, so a part written by an earlier evaluation also enters the
    // matrices.
    const bool hasT = (pstSlot->m_ulFlags & ACT_k_RootTranslation) != 0;
    const bool hasR = (pstSlot->m_ulFlags & ACT_k_RootRotation) != 0;
    MATH_fn_vSetIdentity(&m);
    MATH_fn_vSetIdentity(&inv);
    if (hasR) {
        MATH_fn_vQuaternionToMatrix(&m, &pstSlot->m_stRotation, 1);
        if (hasT) {
            m.T = pstSlot->m_stTranslation;
            MATH_fn_vInvertRigidMatrix(&inv, &m);
        } else {
            // The inverse of a pure rotation is its transpose, so the full rigid inversion is not
            // needed.
            MATH_fn_vTransposeRotation(&inv, &m);
            inv.T = zero;
        }
    } else if (hasT) {
        m.T = pstSlot->m_stTranslation;
        // With translation alone the inverse is the negated offset: (1, 2, 3) gives (-1, -2, -3).
        inv.T = {-m.T.x, -m.T.y, -m.T.z};
    }
}

// The result is local to the bone's parent. The rest translation fills the axes that have no
// channel when the slot holds no translation yet; a null pointer means zero. For scale the same
// role is played by 1.
void ACT_fn_vEvalBoneTrack(ACT_st_BoneSlot* pstSlot, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                           float fTime, const MATH_st_Vector* pstRestTranslation) {
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    const MATH_st_Vector rest = pstRestTranslation ? *pstRestTranslation : zero;
    PoseChannelState st;
    poseStartState(&st, pstSlot->m_stTranslation, (pstSlot->m_ulFlags & ACT_k_BoneTranslation) != 0,
                   pstSlot->m_stScale, (pstSlot->m_ulFlags & ACT_k_BoneScale) != 0);
    poseReadChannels(pstTrack, pucEntry, fTime, &st, rest, false, [](uint32_t, const ACT_st_Curve*, uint32_t) {});
    if (st.hasT) {
        pstSlot->m_stTranslation = st.t;
        pstSlot->m_ulFlags |= ACT_k_BoneTranslation;
    }
    if (st.hasS) {
        pstSlot->m_stScale = st.s;
        pstSlot->m_ulFlags |= ACT_k_BoneScale;
    }
    if (st.rotation) {
        pstSlot->m_stRotation = st.q;
        pstSlot->m_ulFlags |= ACT_k_BoneRotation;
    }
}

// Like a bone track, but translation and rotation end up relative to the root through the
// workspace's inverse root matrix, while scale is stored as read.
void ACT_fn_vEvalEffectTrack(const ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_EffectSlot* pstSlot,
                             const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime) {
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    PoseChannelState st;
    poseStartState(&st, pstSlot->m_stTranslation, (pstSlot->m_ulFlags & ACT_k_EffectTranslation) != 0,
                   pstSlot->m_stScale, (pstSlot->m_ulFlags & ACT_k_EffectScale) != 0);
    // A visibility value of 0.5 or more switches the effect on, and nothing here switches it off
    // again: the flag lasts until ACT_fn_vResetPose. The value is taken at the cursor without the
    // time, so visibility is not interpolated.
    bool on = false;
    poseReadChannels(pstTrack, pucEntry, fTime, &st, zero, false,
                     [&on](uint32_t id, const ACT_st_Curve* curve, uint32_t cursor) {
                         if (id == ACT_k_VisibilityChannel && ACT_fn_fFloatAtCursor(curve, cursor) >= 0.5f) on = true;
                     });
    if (on) pstSlot->m_ulFlags |= ACT_k_EffectOn;
    poseRelativeToRoot(pstWorkspace, &st.t, st.hasT, &st.q, st.rotation != 0);
    if (st.hasT) {
        pstSlot->m_stTranslation = st.t;
        pstSlot->m_ulFlags |= ACT_k_EffectTranslation;
    }
    if (st.hasS) {
        pstSlot->m_stScale = st.s;
        pstSlot->m_ulFlags |= ACT_k_EffectScale;
    }
    if (st.rotation) {
        pstSlot->m_stRotation = st.q;
        pstSlot->m_ulFlags |= ACT_k_EffectRotation;
    }
}

void ACT_fn_vEvalElementTrack(const ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_ElementSlot* pstSlot,
                              const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime) {
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    PoseChannelState st;
    poseStartState(&st, pstSlot->m_stTranslation, (pstSlot->m_ulFlags & ACT_k_ElementTranslation) != 0,
                   pstSlot->m_stScale, (pstSlot->m_ulFlags & ACT_k_ElementScale) != 0);
    // Starts from the slot's weight, so evaluations into the same slot multiply. Weight channel
    // values of 0.25 and then 0.5 give 1 * 0.75 * 0.5 = 0.375. A visibility below 0.5 sets 0,
    // which later factors leave at 0.
    float weight = pstSlot->m_fWeight;
    poseReadChannels(pstTrack, pucEntry, fTime, &st, zero, true,
                     [&weight, fTime](uint32_t id, const ACT_st_Curve* curve, uint32_t cursor) {
                         if (id == ACT_k_ChannelElementWeight)
                             weight *= 1.0f - ACT_fn_fEvalFloatCurve(curve, cursor, fTime);
                         else if (id == ACT_k_VisibilityChannel && ACT_fn_fFloatAtCursor(curve, cursor) < 0.5f)
                             weight = 0.0f;
                     });
    pstSlot->m_fWeight = weight;
    poseRelativeToRoot(pstWorkspace, &st.t, st.hasT, &st.q, st.rotation != 0);
    if (st.hasT) {
        pstSlot->m_stTranslation = st.t;
        // ACT_k_ElementAnimated reports that the element needs a matrix. A track that changes just
        // the weight does not set it.
        pstSlot->m_ulFlags |= ACT_k_ElementTranslation | ACT_k_ElementAnimated;
    }
    if (st.hasS) {
        pstSlot->m_stScale = st.s;
        pstSlot->m_ulFlags |= ACT_k_ElementScale | ACT_k_ElementAnimated;
    }
    if (st.rotation) {
        pstSlot->m_stRotation = st.q;
        pstSlot->m_ulFlags |= ACT_k_ElementRotation | ACT_k_ElementAnimated;
    }
}

// Keeps translation and rotation as read, with no step relative to the root and no scale.
void ACT_fn_vEvalAttachTrack(ACT_st_AttachSlot* pstSlot, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                             float fTime) {
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    PoseChannelState st;
    poseStartState(&st, pstSlot->m_stTranslation, (pstSlot->m_ulFlags & ACT_k_AttachTranslation) != 0, zero, false);
    poseReadChannels(pstTrack, pucEntry, fTime, &st, zero, true, [](uint32_t, const ACT_st_Curve*, uint32_t) {});
    if (st.hasT) {
        pstSlot->m_stTranslation = st.t;
        pstSlot->m_ulFlags |= ACT_k_AttachTranslation;
    }
    if (st.rotation) {
        pstSlot->m_stRotation = st.q;
        pstSlot->m_ulFlags |= ACT_k_AttachRotation;
    }
    // Set even when no channel gave a value, so the slot shows that a track reached it.
    pstSlot->m_ulFlags |= ACT_k_AttachEvaluated;
}

// Turns each bound channel with a curve into one morph item. Such an item can stand for a run of
// targets, which ACT_fn_ulMorphListEntries later resolves.
void ACT_fn_vEvalMorphTrack(ACT_st_MorphList* pstList, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                            float fTime) {
    const ACT_st_AnimChannel* channels = pstTrack->Channels();
    const uint32_t count = pucEntry[0] < pstTrack->m_ucChannelCount ? pucEntry[0] : pstTrack->m_ucChannelCount;
    // One plus the number of curveless channels directly before the current one. Two channels
    // without a curve followed by one with a curve give that last one a span of 3.
    uint32_t span = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const ACT_st_Curve* curve = channels[i].m_pstCurve;
        if (!curve) {
            ++span;
            continue;
        }
        // The binding stores the morph target index in the channel's low byte
        // (an animation is shared: players on other threads may bind it now).
        const uint32_t binding =
            std::atomic_ref<uint32_t>(const_cast<uint32_t&>(channels[i].m_ulBinding)).load(std::memory_order_relaxed);
        const uint8_t target = static_cast<uint8_t>(binding & 0xFF);
        // 0xFF marks a channel with no morph target; it also ends the run counted so far.
        if (target == 0xFF) {
            span = 1;
            continue;
        }
        const float value = ACT_fn_fEvalFloatCurve(curve, ACT_fn_uwEntryCursor(pucEntry, i), fTime);
        // Finds the place that keeps targets in descending order. In a list 9, 5, 2 a new 5 goes
        // to position 1, ahead of the equal one.
        uint32_t position = 0;
        while (position < pstList->m_ucCount && pstList->m_aucTarget[position] > target) ++position;
        ACT_fn_vInsertMorph(pstList, position, target, static_cast<uint8_t>(span > 255 ? 255 : span), value);
        span = 1;
    }
}

// Evaluates one animation into pstPose on top of what the pose already holds. With a null
// animation or play state the pose is left untouched.
void ACT_fn_vEvaluateAnimation(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_Pose* pstPose,
                               const ACT_st_Animation* pstAnimation, const ACT_st_PlayState* pstPlayState) {
    if (!pstAnimation || !pstPlayState) return;
    // Visibility follows the latest animation evaluated, while the other pose flags add up until
    // the reset.
    pstPose->m_ulFlags = (pstPose->m_ulFlags & ~ACT_k_PoseHasVisibility) |
                         (pstAnimation->m_ucHasVisibility ? ACT_k_PoseHasVisibility : 0u);
    // Identity here means that an animation without a root track leaves its effects and elements
    // unmoved, instead of using the root of the animation before.
    MATH_fn_vSetIdentity(&pstWorkspace->m_stRootMatrix);
    MATH_fn_vSetIdentity(&pstWorkspace->m_stInverseRootMatrix);
    // An animation of length 0 or 1 has no span to move through, so it is sampled at 0.
    const float time = pstAnimation->m_uwLength <= 1 ? 0.0f : pstPlayState->m_fTime;
    const ACT_st_StepInputs& in = pstWorkspace->m_stInputs;
    const bool animated = in.m_ucAnimated != 0;
    const GRO_st_Skeleton* skeleton = in.m_pstSkeleton;
    const uint8_t* entry = pstPlayState->m_pucMap;
    const uint8_t* end = pstPlayState->m_pucMapEnd;
    ACT_st_AnimTrack* const* tracks = pstAnimation->Tracks();
    // The two header bytes must lie inside the map before the size can be worked out from the
    // first.
    for (uint32_t i = 0; i < pstAnimation->m_ucTrackCount && entry && entry + 2 <= end; ++i) {
        const uint32_t size = ACT_fn_ulEntrySize(entry[0]);
        // An entry that would run past the map ends the walk, and the remaining tracks are not
        // evaluated.
        if (entry + size > end) break;
        const ACT_st_AnimTrack* track = tracks[i];
        const uint8_t target = entry[1];
        switch (track->m_ucKind) {
            case ACT_k_TrackRoot:
                // Needs no animated state, in line with ACT_fn_vApplyPose, which outputs the root
                // in either case.
                ACT_fn_vEvalRootTrack(pstWorkspace, &pstPose->m_stRoot, track, entry, time);
                break;
            case ACT_k_TrackBone:
                if (animated && !poseBoneMasked(in, target)) {
                    const MATH_st_Vector* rest = nullptr;
                    // A target outside the skeleton keeps a null rest pointer, which the evaluator
                    // takes as zero.
                    if (skeleton && target < skeleton->m_ucNodeCount) rest = &skeleton->pstNodes()[target].m_stLocalPosition;
                    ACT_fn_vEvalBoneTrack(&pstPose->m_astBones[target], track, entry, time, rest);
                }
                break;
            case ACT_k_TrackMorph:
                if (animated && target < ACT_k_PoseMorphLists) {
                    ACT_fn_vEvalMorphTrack(&pstPose->m_astMorphs[target], track, entry, time);
                    if (pstPose->m_astMorphs[target].m_ucCount) pstPose->m_ulFlags |= ACT_k_PoseHasMorphs;
                }
                break;
            case ACT_k_TrackEffect:
                if (animated && target < ACT_k_PoseEffects)
                    ACT_fn_vEvalEffectTrack(pstWorkspace, &pstPose->m_astEffects[target], track, entry, time);
                break;
            case ACT_k_TrackElement:
                if (animated && target < ACT_k_PoseElements) {
                    ACT_st_ElementSlot& slot = pstPose->m_astElements[target];
                    ACT_fn_vEvalElementTrack(pstWorkspace, &slot, track, entry, time);
                    if (slot.m_ulFlags & ACT_k_ElementAnimated) pstPose->m_ulFlags |= ACT_k_PoseElementAnimated;
                    if (slot.m_fWeight < 1.0f) pstPose->m_ulFlags |= ACT_k_PoseElementWeightBelowOne;
                }
                break;
            case ACT_k_TrackAttachment:
                if (animated && target < ACT_k_PoseAttachments) {
                    // One bit per attachment evaluated: target 2 sets 0x04.
                    if (in.m_pucStepByte) *in.m_pucStepByte = static_cast<uint8_t>(*in.m_pucStepByte | (1u << target));
                    ACT_fn_vEvalAttachTrack(&pstPose->m_astAttachments[target], track, entry, time);
                }
                break;
            default:   // kinds 3, 4, 6 and others give no pose value
                break;
        }
        // Also done for tracks that were skipped, so that entry i stays paired with track i.
        entry += size;
    }
}
