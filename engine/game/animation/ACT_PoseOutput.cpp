/*
 * Writes the workspace's output pose to the records the game and the renderer read: root motion
 * and attachment transforms in the anim component, bones, morphs, fades and element matrices in
 * the visual's instance, and offsets, scale and running state in the effect components.
 * ACT_fn_vApplyPose drives it: the root and attachments go out whenever there is a component, the
 * rest just for one in the animated state. Pose flags decide which parts are used; a part without
 * its flag falls back to a rest value or stays as it is. Calls that size an instance's arrays come
 * before the instance pointer is read for writing. ACT_fn_vFlushReleaseList stands apart and
 * releases the anim sets queued in the workspace.
 */
#include "engine/game/animation/detail/ACT_PoseOutput.h"

#include <cmath>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Morph weights are 16-bit with 8192 as 1.0, which leaves room from -4 to just under 4.
constexpr float kOutputMorphScale = 8192.0f;
constexpr float kOutputWeightScale = 255.0f;
constexpr uint32_t kOutputMaxElements = 32;
constexpr uint32_t kOutputModelKeepsWeight = 0x20;   // model element flag word: weight not animated

// trunc(x) as a 32-bit integer; values past its range (and NaN) saturate
// instead of converting out of range.
int32_t outputTrunc(float x) {
    // The negated test also catches NaN, which becomes 0. As a float, 2147483647 rounds up to
    // 2147483648, so the largest value that reaches the cast is 2147483520.
    if (!(x > -2147483648.0f)) return x != x ? 0 : INT32_MIN;
    if (x >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(x);
}

// Scales and clamps to 16 bits: 0.5 gives 4096, and 5.0 would be 40960 and becomes 32767.
int16_t outputMorphWeight(float value) {
    const int32_t w = outputTrunc(value * kOutputMorphScale);
    return static_cast<int16_t>(w < INT16_MIN ? INT16_MIN : w > INT16_MAX ? INT16_MAX : w);
}

constexpr uint8_t kOutputNoLink = 0xFF;

// The element that element j's mesh names as linked to it (the mesh's fourth
// byte), kOutputNoLink when none.
uint8_t outputLinkedElement(const GRO_st_Model* model, uint32_t j) {
    const GRO_cl_Mesh* mesh = model->pstElements()[j].m_pstMesh;
    return mesh ? mesh->m_ucTail : kOutputNoLink;
}

// The direction a component of the set has by default: that of the same
// component of its resource's template, else the default component's.
MATH_st_Vector outputDefaultDirection(const GFX_st_EffectSet* set, uint32_t i) {
    const GFX_st_EffectSet* t = set->m_pstResource ? set->m_pstResource->m_pstSet : nullptr;
    const GFX_st_EffectComponent* c =
        t && t->m_ppstComponents && i < t->m_ucComponentCount ? t->m_ppstComponents[i] : nullptr;
    if (!c) return {0.0f, 0.0f, 1.0f};
    return {c->m_aafOffset[1][0], c->m_aafOffset[1][1], c->m_aafOffset[1][2]};
}

bool outputBoneAnimated(const ACT_st_StepInputs& in, uint32_t i, const GRO_st_SkeletonNode& node) {
    // The range test stands first because it guards the mask word. A set mask bit or node flag 0x2
    // keeps the bone on its rest transform.
    return i < ACT_k_PoseBones && !((in.m_aulBoneMask[i >> 5] >> (i & 31)) & 1u) && !(node.m_ucFlags & 0x2);
}

}  // namespace

// Turns morph items into from, to and weight entries. An item with target t and span m covers
// targets t + 1 - m to t, and its value moves along that run. The return value counts the entries
// produced, which can exceed ulMax, though no more than ulMax are written.
uint32_t ACT_fn_ulMorphListEntries(const ACT_st_MorphList* pstList, ACT_st_MorphEntry* pstOut, uint32_t ulMax) {
    uint32_t count = 0;
    const uint32_t items = pstList->m_ucCount < ACT_k_MorphItems ? pstList->m_ucCount : ACT_k_MorphItems;
    for (uint32_t i = 0; i < items; ++i) {
        const float f = pstList->m_afValue[i];
        // An item at zero has no effect and takes up no entry.
        if (f == 0.0f) continue;
        const uint8_t t = pstList->m_aucTarget[i];
        const uint8_t m = pstList->m_aucSpan[i];
        ACT_st_MorphEntry e{0, t, 0};
        float value = f;
        if (m > 1) {
            if (f < 0.0f) {
                // Below zero the first step of the run is used, with the negative value as its
                // weight.
                e.m_ucTo = static_cast<uint8_t>(t + 1 - m);
            } else if (f >= 1.0f) {
                // From 1 up the last step is used, t - 1 to t, with the value as its weight. The
                // formula below would give k = m at 1 and point past the end of the run.
                e.m_ucFrom = static_cast<uint8_t>(t - 1);
            } else {
                // The whole part of x picks the step and the fraction is the weight. With t = 7, m
                // = 3 and f = 0.5, x is 1.5, so k is 1 and the entry goes from 5 to 6 with weight
                // 0.5. With f = 0.2, k is 0 and it goes from 0 to 5 with weight 0.6.
                const float x = f * static_cast<float>(m);
                const uint32_t k = static_cast<uint32_t>(x);
                value = x - static_cast<float>(k);
                if (k == 0) {
                    e.m_ucTo = static_cast<uint8_t>(t + 1 - m);
                } else {
                    e.m_ucFrom = static_cast<uint8_t>(t - m + k);
                    e.m_ucTo = static_cast<uint8_t>(t - m + k + 1);
                }
            }
        }
        e.m_wWeight = outputMorphWeight(value);
        if (count < ulMax) pstOut[count] = e;
        ++count;
    }
    return count;
}

void ACT_fn_vOutputRootAndAttachments(ACT_st_PlayerWorkspace* pstWorkspace) {
    ACT_st_AnimComponent* c = pstWorkspace->m_pstComponent;
    if (!c) return;
    const ACT_st_Pose& pose = pstWorkspace->m_stOutput;
    const ACT_st_RootSlot& root = pose.m_stRoot;
    const float s = std::fabs(pstWorkspace->m_stInputs.m_fStepTime);
    // Written as a negation so that a NaN step counts as small too. A small step gives zero
    // velocities, which avoids dividing by a value near zero.
    const bool small = !(s >= ACT_k_OutputMinStep);
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};

    if (root.m_ulFlags & ACT_k_RootRotation) {
        MATH_st_Matrix r;
        MATH_fn_vQuaternionToMatrix(&r, &root.m_stRotation, 1);
        c->m_stRootAxis1 = r.Y;
        c->m_stRootAxis2 = r.Z;
        c->m_stAngularVelocity = zero;
        if (!small) {
            MATH_st_Vector axis;
            float angle;
            MATH_fn_vQuaternionToAxisAngle(&root.m_stMotionRotation, &axis, &angle);
            const float k = c->m_fSpeed * angle * ACT_k_AngularVelocityFactor;
            c->m_stAngularVelocity = {axis.x * k, axis.y * k, axis.z * k};
        }
    } else {
        // The Y and Z axes of an identity rotation, so readers of the component find a valid basis
        // without a root rotation.
        c->m_stRootAxis1 = {0.0f, 1.0f, 0.0f};
        c->m_stRootAxis2 = {0.0f, 0.0f, 1.0f};
        c->m_stAngularVelocity = zero;
    }

    if (root.m_ulFlags & ACT_k_RootTranslation) {
        c->m_stRootTranslation = root.m_stTranslation;
        // Zeroed first so that a small step does not leave the previous velocity in place.
        c->m_stLinearVelocity = zero;
        if (!small) {
            // The motion is in the object's own space and is turned by the object's matrix where
            // it has one.
            MATH_st_Vector v = root.m_stMotionTranslation;
            auto* object = static_cast<OBJ_cl_GameObject*>(pstWorkspace->m_pvObject);
            if (object && (object->m_ulIdentity & OBJ_k_Id_Matrix) && object->m_pvTransform)
                MATH_fn_vRotateVectorInPlace(&v, OBJ_fn_pstMatrix(object));
            // Divides by the size of the step, so the direction comes from the motion's own sign.
            // A motion of 0.1 over a step of 0.05 at speed 1 gives a velocity of 2.
            const float k = c->m_fSpeed / s;
            c->m_stLinearVelocity = {v.x * k, v.y * k, v.z * k};
        }
    } else {
        c->m_stRootTranslation = zero;
        c->m_stLinearVelocity = zero;
    }

    for (uint32_t i = 0; i < ACT_k_PoseAttachments; ++i) {
        const ACT_st_AttachSlot& slot = pose.m_astAttachments[i];
        MATH_st_Matrix& m = c->m_astExtraTransforms[i];
        MATH_fn_vSetIdentity(&m);
        if (slot.m_ulFlags & ACT_k_AttachRotation) MATH_fn_vQuaternionToMatrix(&m, &slot.m_stRotation, 1);
        // Set after the rotation, so the translation is the slot's or zero whatever the conversion
        // left there.
        m.T = (slot.m_ulFlags & ACT_k_AttachTranslation) ? slot.m_stTranslation : zero;
        m.Tw = 1.0f;
    }
}

// Composes each bone with its parent and writes the results to the visual's instance. pstParent is
// the matrix that bones without a parent hang from.
void ACT_fn_vOutputBoneMatrices(ACT_st_PlayerWorkspace* pstWorkspace, const MATH_st_Matrix* pstParent) {
    const ACT_st_AnimView* view = pstWorkspace->m_pstView;
    if (!view || !view->m_pstVisual || !view->m_pstSkeleton) return;
    GFX_st_Visual* visual = view->m_pstVisual;
    const GRO_st_Skeleton* skeleton = view->m_pstSkeleton;
    const uint32_t n = skeleton->m_ucNodeCount;
    // Sizes the bone array when it is missing or was made for another number of bones.
    if (!visual->m_pstInstance || visual->m_pstInstance->m_ucBoneCount != n || !visual->m_pstInstance->m_pstBones)
        GFX_fn_vSetVisualMatrixCount(visual, static_cast<uint8_t>(n));
    // Read after the sizing call, which can give the visual its instance; the array may still be
    // absent.
    GFX_st_VisualInstance* instance = visual->m_pstInstance;
    if (!instance || !instance->m_pstBones) return;
    const uint32_t count = n < instance->m_ucBoneCount ? n : instance->m_ucBoneCount;

    // Unscaled matrices of the bones done so far, looked up by parent index. A node count that
    // fits in a byte stays within 256.
    alignas(16) MATH_st_Matrix world[256];
    const GRO_st_SkeletonNode* nodes = skeleton->pstNodes();
    const ACT_st_StepInputs& in = pstWorkspace->m_stInputs;
    const ACT_st_Pose& pose = pstWorkspace->m_stOutput;
    for (uint32_t i = 0; i < count; ++i) {
        const GRO_st_SkeletonNode& node = nodes[i];
        const bool animated = outputBoneAnimated(in, i, node);
        const ACT_st_BoneSlot* slot = animated ? &pose.m_astBones[i] : nullptr;
        // Rotation and translation fall back separately, so a bone with just a rotation track
        // keeps the skeleton's rest position.
        const MATH_st_Quaternion& q =
            slot && (slot->m_ulFlags & ACT_k_BoneRotation) ? slot->m_stRotation : node.m_stLocalRotation;
        const MATH_st_Vector& t =
            slot && (slot->m_ulFlags & ACT_k_BoneTranslation) ? slot->m_stTranslation : node.m_stLocalPosition;
        MATH_st_Matrix local;
        MATH_fn_vQuaternionToMatrix(&local, &q, 0);
        local.T = t;
        local.Tw = 1.0f;
        // Parents come first; a parent index that does not precede the node is
        // taken as no parent, so nothing unwritten is read.
        const MATH_st_Matrix* parent = node.m_ucParent < i ? &world[node.m_ucParent] : pstParent;
        MATH_fn_vMulMatrixAffine(&world[i], &local, parent);
    }
    // Scale is applied in a second pass, on a copy, so that it affects the bone itself and is not
    // passed on to its children through world.
    for (uint32_t i = 0; i < count; ++i) {
        MATH_st_Matrix m = world[i];
        // Index 0 is a stand-by that keeps the reference in range; outputBoneAnimated rejects such
        // bones before the slot is read.
        const ACT_st_BoneSlot& slot = pose.m_astBones[i < ACT_k_PoseBones ? i : 0];
        if (outputBoneAnimated(in, i, nodes[i]) && (slot.m_ulFlags & ACT_k_BoneScale))
            MATH_fn_vScaleRows(&m, slot.m_stScale.x, slot.m_stScale.y, slot.m_stScale.z);
        instance->m_pstBones[i] = m;
    }
    instance->m_ulFlags = 0;
}

// Sets one element's fade. It does nothing unless the instance has fades and the index lies within
// both the instance and the model.
void ACT_fn_vSetElementWeight(float fWeight, uint32_t ulElement, GFX_st_Visual* pstVisual) {
    GFX_st_VisualInstance* instance = pstVisual ? pstVisual->m_pstInstance : nullptr;
    const GRO_st_Model* model = pstVisual ? pstVisual->m_pstModel : nullptr;
    if (!instance || !instance->m_pstFades || ulElement >= instance->m_ucElementCount || !model ||
        ulElement >= model->m_ucElementCount)
        return;
    // Elements with this flag keep the fade they have.
    if (model->pstElements()[ulElement].m_ulMeshFlags & kOutputModelKeepsWeight) return;
    GFX_st_InstanceFade& fade = instance->m_pstFades[ulElement];
    // Expects a weight from 0 to 1, as the low byte is kept without clamping: 1.0 gives 255 and
    // 0.5 gives 127.
    fade.ucFadeA = static_cast<uint8_t>(outputTrunc(fWeight * kOutputWeightScale) & 0xFF);
    // The product of two bytes is at most 65025, so it fits in 16 bits.
    fade.uwProduct = static_cast<uint16_t>(fade.ucFadeB * fade.ucFadeA);
    const uint8_t link = outputLinkedElement(model, ulElement);
    // The linked element takes over the product but keeps its own two factors.
    if (link != kOutputNoLink && link < instance->m_ucElementCount) instance->m_pstFades[link].uwProduct = fade.uwProduct;
}

// Sizes the instance's arrays as the pose flags demand, then writes morph entries, fades and
// element matrices in that order.
void ACT_fn_vOutputVisualElements(ACT_st_PlayerWorkspace* pstWorkspace) {
    const ACT_st_AnimView* view = pstWorkspace->m_pstView;
    GFX_st_Visual* visual = view ? view->m_pstVisual : nullptr;
    const GRO_st_Model* model = visual ? visual->m_pstModel : nullptr;
    if (!visual || !model) return;
    const ACT_st_Pose& pose = pstWorkspace->m_stOutput;
    const uint32_t n = model->m_ucElementCount < kOutputMaxElements ? model->m_ucElementCount : kOutputMaxElements;

    // Morph entries are rebuilt from the start on each output, so the previous ones are dropped
    // first.
    if (visual->m_pstInstance) visual->m_pstInstance->m_ucEntriesUsed = 0;
    if (pose.m_ulFlags & ACT_k_PoseElementWeightBelowOne) GFX_fn_vSetVisualElementMatrixCount(visual, static_cast<uint8_t>(n));
    if ((pose.m_ulFlags & ACT_k_PoseElementAnimated) && model->m_ucElementCount) {
        // Element matrices for every element of the model, all identity.
        if (!visual->m_pstInstance) GFX_fn_vSetVisualElementMatrixCount(visual, model->m_ucElementCount);
        GFX_st_VisualInstance* r = visual->m_pstInstance;
        if (r) {
            // Sized for the whole model, since the identity fill must also cover elements past
            // kOutputMaxElements, which the pose loop further down does not reach.
            GFX_fn_vSetElementMatrixCount(r, model->m_ucElementCount);
            visual->m_ulMatrixPresence |= 0x8u;
            if (r->m_pstElementMatrices)
                for (uint32_t j = 0; j < r->m_ucElementCount; ++j) MATH_fn_vSetIdentity(&r->m_pstElementMatrices[j]);
        }
    }
    // Read after the sizing calls above, which can have created the instance.
    GFX_st_VisualInstance* instance = visual->m_pstInstance;

    if ((pose.m_ulFlags & ACT_k_PoseHasMorphs) && pstWorkspace->m_ucMorphOutput && instance) {
        for (uint32_t j = 0; j < n; ++j) {
            const ACT_st_MorphList& list = pose.m_astMorphs[j];
            if (!list.m_ucCount) continue;
            ACT_st_MorphEntry entries[ACT_k_OutputMorphEntries];
            uint32_t c = ACT_fn_ulMorphListEntries(&list, entries, ACT_k_OutputMorphEntries);
            if (!c) continue;
            // The returned count can be larger than the array, so it is cut to what was really
            // written.
            if (c > ACT_k_OutputMorphEntries) c = ACT_k_OutputMorphEntries;
            // A header entry carries the element index and the number of morph entries that follow
            // it.
            const GFX_st_InstanceEntry header{static_cast<uint8_t>(j), 0, static_cast<uint8_t>(c), 0, 0};
            if (!GFX_fn_bAppendInstanceEntry(instance, &header)) break;
            for (uint32_t k = 0; k < c; ++k) {
                const GFX_st_InstanceEntry e{entries[k].m_ucFrom, 0, entries[k].m_ucTo, 0,
                                             static_cast<uint16_t>(entries[k].m_wWeight)};
                if (!GFX_fn_bAppendInstanceEntry(instance, &e)) break;
            }
        }
    }

    // With no weight below one, fades are put back to full, undoing what an earlier pose left. A
    // ucFadeB of 200 gives a product of 51000.
    if (!(pose.m_ulFlags & ACT_k_PoseElementWeightBelowOne)) {
        if (instance && instance->m_pstFades && instance->m_ucElementCount) {
            const uint32_t m = n < instance->m_ucElementCount ? n : instance->m_ucElementCount;
            for (uint32_t j = 0; j < m; ++j) {
                GFX_st_InstanceFade& fade = instance->m_pstFades[j];
                fade.ucFadeA = 255;
                fade.uwProduct = static_cast<uint16_t>(255 * fade.ucFadeB);
                const uint8_t link = outputLinkedElement(model, j);
                if (link != kOutputNoLink && link < instance->m_ucElementCount)
                    instance->m_pstFades[link].uwProduct = fade.uwProduct;
            }
        }
    } else {
        for (uint32_t j = 0; j < n; ++j) ACT_fn_vSetElementWeight(pose.m_astElements[j].m_fWeight, j, visual);
    }

    if ((pose.m_ulFlags & ACT_k_PoseElementAnimated) && instance && instance->m_pstElementMatrices) {
        const uint32_t m = n < instance->m_ucElementCount ? n : instance->m_ucElementCount;
        for (uint32_t j = 0; j < m; ++j) {
            const ACT_st_ElementSlot& slot = pose.m_astElements[j];
            MATH_st_Matrix e;
            MATH_fn_vSetIdentity(&e);
            if (slot.m_ulFlags & ACT_k_ElementTranslation) e.T = slot.m_stTranslation;
            if (slot.m_ulFlags & ACT_k_ElementRotation) MATH_fn_vQuaternionToMatrix(&e, &slot.m_stRotation, 0);
            if (slot.m_ulFlags & ACT_k_ElementScale)
                MATH_fn_vScaleRows(&e, slot.m_stScale.x, slot.m_stScale.y, slot.m_stScale.z);
            instance->m_pstElementMatrices[j] = e;
        }
        // A linked element moves with the element that names it.
        for (uint32_t j = 0; j < m; ++j) {
            const uint8_t link = outputLinkedElement(model, j);
            if (link != kOutputNoLink && link < instance->m_ucElementCount)
                instance->m_pstElementMatrices[link] = instance->m_pstElementMatrices[j];
        }
    }
}

void ACT_fn_vOutputEffects(ACT_st_PlayerWorkspace* pstWorkspace) {
    auto* object = static_cast<OBJ_cl_GameObject*>(pstWorkspace->m_pvObject);
    if (!object || !(object->m_ulIdentity & OBJ_k_Id_EffectSet) || !object->m_pstExtended) return;
    GFX_st_EffectSet* set = object->m_pstExtended->pstEffectSet;
    if (!set || !set->m_ppstComponents) return;
    const ACT_st_Pose& pose = pstWorkspace->m_stOutput;
    // Running state is touched just when the animation carries visibility; otherwise components go
    // on as they were.
    const bool visibility = (pose.m_ulFlags & ACT_k_PoseHasVisibility) != 0;
    const uint32_t count = set->m_ucComponentCount < ACT_k_PoseEffects ? set->m_ucComponentCount : ACT_k_PoseEffects;
    for (uint32_t i = 0; i < count; ++i) {
        GFX_st_EffectComponent* c = set->m_ppstComponents[i];
        if (!c) continue;
        const ACT_st_EffectSlot& slot = pose.m_astEffects[i];
        // A component that is not on keeps its offsets and scale.
        if (!(slot.m_ulFlags & ACT_k_EffectOn)) {
            if (visibility) GFX_fn_vSetEffectComponentRunning(c, false);
            continue;
        }
        if (slot.m_ulFlags & ACT_k_EffectTranslation) {
            c->m_aafOffset[3][0] = slot.m_stTranslation.x;
            c->m_aafOffset[3][1] = slot.m_stTranslation.y;
            c->m_aafOffset[3][2] = slot.m_stTranslation.z;
        }
        if (slot.m_ulFlags & ACT_k_EffectRotation) {
            // Starts from the default direction and not from the current one; turning the stored
            // value would add up the rotation from one output to the next.
            MATH_st_Vector d = outputDefaultDirection(set, i);
            MATH_fn_vRotateVectorByQuaternion(&d, &slot.m_stRotation);
            c->m_aafOffset[1][0] = d.x;
            c->m_aafOffset[1][1] = d.y;
            c->m_aafOffset[1][2] = d.z;
        }
        if (slot.m_ulFlags & ACT_k_EffectScale) {
            c->m_afScale[0] = slot.m_stScale.x;
            c->m_afScale[1] = slot.m_stScale.y;
            c->m_afScale[2] = slot.m_stScale.z;
        }
        // Comes after the transform writes, so a component that starts here does so with the new
        // values.
        if (visibility) GFX_fn_vSetEffectComponentRunning(c, true);
    }
}

// Sends the output pose to its destinations; call it once evaluation is complete.
void ACT_fn_vApplyPose(ACT_st_PlayerWorkspace* pstWorkspace) {
    ACT_fn_vOutputRootAndAttachments(pstWorkspace);
    ACT_st_AnimComponent* component = pstWorkspace->m_pstComponent;
    const ACT_st_AnimView* view = pstWorkspace->m_pstView;
    GFX_st_Visual* visual = view ? view->m_pstVisual : nullptr;
    if (component && (component->m_uwStateFlags & ACT_k_StateAnimated)) {
        if (visual) {
            ACT_fn_vOutputVisualElements(pstWorkspace);
            if (pstWorkspace->m_ucBoneOutput) {
                // An identity parent leaves the bone matrices in the model's own space.
                ACT_fn_vOutputBoneMatrices(pstWorkspace, &MATH_g_stIdentityMatrix);
                component->m_ucOutputFlags |= ACT_k_OutputBones;
                // Reported after the matrices are written, so whoever is told finds the new ones.
                if (pstWorkspace->m_pvObject)
                    ACT_g_stServices.m_pfnMarkDynamicsMoved(static_cast<OBJ_cl_GameObject*>(pstWorkspace->m_pvObject));
            }
        }
        ACT_fn_vOutputEffects(pstWorkspace);
    } else if (visual && visual->m_pstInstance) {
        // Drops the morph entries of an earlier animated pose, since ACT_fn_vOutputVisualElements
        // does not run in this state.
        visual->m_pstInstance->m_ucEntriesUsed = 0;
    }
}

// Releases one reference per queued entry, so a set queued twice is released twice. The list is
// emptied afterwards, and a second call finds nothing to release.
void ACT_fn_vFlushReleaseList(ACT_st_PlayerWorkspace* pstWorkspace) {
    ACT_st_AnimSet** sets = BAS_fn_pGetData(&pstWorkspace->m_stPendingReleases);
    const uint32_t count = BAS_fn_ulGetCount(&pstWorkspace->m_stPendingReleases);
    for (uint32_t i = 0; i < count; ++i) ACT_fn_vReleaseAnimSet(sets[i]);
    BAS_fn_vClearArray(&pstWorkspace->m_stPendingReleases);
}
