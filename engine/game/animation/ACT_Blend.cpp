/*
 * Mixes evaluated animation layers into one output pose, slot by slot, using weights read from a
 * channel block. For each layer, a scratch pose in the workspace is reset, evaluated, given its
 * root motion and then blended into the workspace's output pose. A flag bit on an output slot
 * means an earlier layer has already seeded that value, so the output's flags must be clear before
 * the first layer. Translations and scales build up as weighted sums, while bone and attachment
 * rotations keep a running average with its total weight. Once all layers are in,
 * ACT_fn_vCompletePose makes up the rotation weight that is short of or beyond 1.
 */
#include "engine/game/animation/detail/ACT_Blend.h"

#include <cmath>

#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"

namespace {

// Section numbers passed to the channel block getters. They have to match the block's layout, or
// slots would be blended with weights meant for another kind of slot.
constexpr uint32_t kBlendRootSection = 0;
constexpr uint32_t kBlendAttachSection = 3;
constexpr uint32_t kBlendBoneSection = 6;
constexpr uint32_t kBlendMorphSection = 7;
constexpr uint32_t kBlendEffectSection = 8;
constexpr uint32_t kBlendElementSection = 9;

// Tests the magnitude, so a negative weight of sufficient size still takes part. NaN fails the
// comparison and is skipped.
bool blendCounts(float w) { return std::fabs(w) >= ACT_k_BlendMinWeight; }

uint32_t blendMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Folds one more rotation into a weighted running average. The result depends on the order of the
// layers, because each step interpolates from the average so far.
void blendRotation(MATH_st_Quaternion* out, float* weight, uint32_t* flags, uint32_t bit,
                   const MATH_st_Quaternion& layer, float w) {
    // The first rotation is stored whole, whatever its weight; a lone layer at 0.25 gives its full
    // rotation with weight 0.25, and ACT_fn_vCompletePose later brings in the missing 0.75.
    if (!(*flags & bit)) {
        *out = layer;
        *weight = w;
        *flags |= bit;
        return;
    }
    const float total = *weight + w;
    // A total of 0 (weights cancelling) keeps the rotation rather than divide by it.
    if (total != 0.0f) {
        // The new layer's share of the total: 0.25 already held plus 0.75 now gives t = 0.75.
        // After a total of 0, the next layer gets t = 1 and replaces the rotation.
        const float t = w / total;
        MATH_st_Quaternion r;
        MATH_fn_vSlerpQuaternionSSE(&r, out, &layer, &t);
        *out = r;
    }
    *weight = total;
}

// Effect and element slots: the values the layer set overwrite, flags add up.
void blendCarryEffect(ACT_st_EffectSlot* out, const ACT_st_EffectSlot& layer) {
    // No mixing happens here, so the last layer to set a component wins outright, and a component
    // whose bit is clear keeps the earlier layer's value.
    if (layer.m_ulFlags & ACT_k_EffectTranslation) out->m_stTranslation = layer.m_stTranslation;
    if (layer.m_ulFlags & ACT_k_EffectRotation) out->m_stRotation = layer.m_stRotation;
    if (layer.m_ulFlags & ACT_k_EffectScale) out->m_stScale = layer.m_stScale;
    out->m_ulFlags |= layer.m_ulFlags;
}

void blendCarryElement(ACT_st_ElementSlot* out, const ACT_st_ElementSlot& layer) {
    // Without this return, an untouched slot would reset a weight of 0.5 from an earlier layer to
    // 1. A weight other than 1 is carried over even when no flag is set.
    if (!layer.m_ulFlags && layer.m_fWeight == 1.0f) return;   // the layer left it alone
    if (layer.m_ulFlags & ACT_k_ElementTranslation) out->m_stTranslation = layer.m_stTranslation;
    if (layer.m_ulFlags & ACT_k_ElementRotation) out->m_stRotation = layer.m_stRotation;
    if (layer.m_ulFlags & ACT_k_ElementScale) out->m_stScale = layer.m_stScale;
    out->m_fWeight = layer.m_fWeight;
    out->m_ulFlags |= layer.m_ulFlags;
}

}  // namespace

// Adds the layer's weighted root values to the output. Translation is not normalised: x of 10 at
// 0.25 and 20 at 0.75 gives 17.5, and weights summing to less than 1 pull it towards zero.
void ACT_fn_vBlendRootSlot(ACT_st_RootSlot* pstOutput, const ACT_st_RootSlot* pstLayer, float fWeight,
                           float fStepTime) {
    if (pstLayer->m_ulFlags & ACT_k_RootTranslation) {
        // The first contributor clears both sums, since whatever the slot held before its flag was
        // set must not leak in.
        if (!(pstOutput->m_ulFlags & ACT_k_RootTranslation)) {
            pstOutput->m_stTranslation = {0.0f, 0.0f, 0.0f};
            pstOutput->m_stMotionTranslation = {0.0f, 0.0f, 0.0f};
            pstOutput->m_ulFlags |= ACT_k_RootTranslation;
        }
        MATH_st_Vector& t = pstOutput->m_stTranslation;
        MATH_st_Vector& m = pstOutput->m_stMotionTranslation;
        t.x += fWeight * pstLayer->m_stTranslation.x;
        t.y += fWeight * pstLayer->m_stTranslation.y;
        t.z += fWeight * pstLayer->m_stTranslation.z;
        m.x += fWeight * pstLayer->m_stMotionTranslation.x;
        m.y += fWeight * pstLayer->m_stMotionTranslation.y;
        m.z += fWeight * pstLayer->m_stMotionTranslation.z;
    }
    if (pstLayer->m_ulFlags & ACT_k_RootRotation) {
        if (!(pstOutput->m_ulFlags & ACT_k_RootRotation)) {
            pstOutput->m_stRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            pstOutput->m_stMotionRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            pstOutput->m_ulFlags |= ACT_k_RootRotation;
        }
        MATH_fn_vComposeWeightedRotationSSE(&pstOutput->m_stRotation, &pstLayer->m_stRotation, &fWeight);
        // The magnitude is used, so a backward step scales like a forward one. The limits keep the
        // division below away from zero and bound the factor.
        float s = std::fabs(fStepTime);
        if (!(s >= 0.000001f)) s = 0.000001f;   // NaN too
        if (s > 4.0f) s = 4.0f;
        // The weight is unchanged at a step of 0.05, halved at 0.1 and doubled at 0.025.
        const float motionWeight = fWeight * 0.05f / s;
        MATH_fn_vComposeWeightedRotationSSE(&pstOutput->m_stMotionRotation, &pstLayer->m_stMotionRotation,
                                            &motionWeight);
    }
}

void ACT_fn_vBlendBoneSlot(ACT_st_BoneSlot* pstOutput, const ACT_st_BoneSlot* pstLayer, float fWeight,
                           const MATH_st_Vector* pstRestTranslation) {
    // Translation is blended as an offset from rest, so every layer must pass the same rest
    // position for a given bone. Null means a rest position of zero.
    const MATH_st_Vector rest = pstRestTranslation ? *pstRestTranslation : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    if (pstLayer->m_ulFlags & ACT_k_BoneTranslation) {
        if (!(pstOutput->m_ulFlags & ACT_k_BoneTranslation)) {
            pstOutput->m_stTranslation = rest;
            pstOutput->m_ulFlags |= ACT_k_BoneTranslation;
        }
        // With rest 10 and a layer at 14 weighted 0.5, the result is 12. Missing weight leaves the
        // bone nearer rest, which is why translation needs no completion step.
        pstOutput->m_stTranslation.x += fWeight * (pstLayer->m_stTranslation.x - rest.x);
        pstOutput->m_stTranslation.y += fWeight * (pstLayer->m_stTranslation.y - rest.y);
        pstOutput->m_stTranslation.z += fWeight * (pstLayer->m_stTranslation.z - rest.z);
    }
    if (pstLayer->m_ulFlags & ACT_k_BoneRotation)
        blendRotation(&pstOutput->m_stRotation, &pstOutput->m_fWeight, &pstOutput->m_ulFlags, ACT_k_BoneRotation,
                      pstLayer->m_stRotation, fWeight);
    if (pstLayer->m_ulFlags & ACT_k_BoneScale) {
        if (!(pstOutput->m_ulFlags & ACT_k_BoneScale)) {
            pstOutput->m_stScale = {1.0f, 1.0f, 1.0f};
            pstOutput->m_ulFlags |= ACT_k_BoneScale;
        }
        // Scale works the same way around 1: a layer scale of 2 at weight 0.5 gives 1.5.
        pstOutput->m_stScale.x += fWeight * (pstLayer->m_stScale.x - 1.0f);
        pstOutput->m_stScale.y += fWeight * (pstLayer->m_stScale.y - 1.0f);
        pstOutput->m_stScale.z += fWeight * (pstLayer->m_stScale.z - 1.0f);
    }
}

void ACT_fn_vBlendAttachSlot(ACT_st_AttachSlot* pstOutput, const ACT_st_AttachSlot* pstLayer, float fWeight) {
    if (pstLayer->m_ulFlags & ACT_k_AttachTranslation) {
        if (!(pstOutput->m_ulFlags & ACT_k_AttachTranslation)) {
            pstOutput->m_stTranslation = {0.0f, 0.0f, 0.0f};
            pstOutput->m_ulFlags |= ACT_k_AttachTranslation;
        }
        // There is no rest position here, so a total weight below 1 draws the attachment towards
        // zero.
        pstOutput->m_stTranslation.x += fWeight * pstLayer->m_stTranslation.x;
        pstOutput->m_stTranslation.y += fWeight * pstLayer->m_stTranslation.y;
        pstOutput->m_stTranslation.z += fWeight * pstLayer->m_stTranslation.z;
    }
    if (pstLayer->m_ulFlags & ACT_k_AttachRotation)
        blendRotation(&pstOutput->m_stRotation, &pstOutput->m_fWeight, &pstOutput->m_ulFlags, ACT_k_AttachRotation,
                      pstLayer->m_stRotation, fWeight);
}

// Merges two lists held in descending target order, walking both once. With output 9, 4 and layer
// 7, 4, it passes 9, inserts 7 before 4, then adds to the existing 4. Neither index steps back, so
// unsorted input would miss matches.
void ACT_fn_vMergeMorphList(ACT_st_MorphList* pstOutput, const ACT_st_MorphList* pstLayer, float fWeight) {
    uint32_t i = 0;
    const uint32_t layerCount = blendMin(pstLayer->m_ucCount, ACT_k_MorphItems);
    for (uint32_t j = 0; j < layerCount;) {
        const uint8_t target = pstLayer->m_aucTarget[j];
        if (i < pstOutput->m_ucCount && pstOutput->m_aucTarget[i] > target) {
            ++i;
        } else if (i < pstOutput->m_ucCount && pstOutput->m_aucTarget[i] == target) {
            // A matching target only gains value; the output keeps its own span.
            pstOutput->m_afValue[i] += fWeight * pstLayer->m_afValue[j];
            ++i;
            ++j;
        } else {
            const uint32_t before = pstOutput->m_ucCount;
            ACT_fn_vInsertMorph(pstOutput, i, target, pstLayer->m_aucSpan[j], fWeight * pstLayer->m_afValue[j]);
            // If the count did not grow, i stays put so that the entry there can still match the
            // next layer target.
            if (pstOutput->m_ucCount != before) ++i;
            ++j;
        }
    }
}

// Blends one layer into the output in stages. Root and attachments come first; effects also need
// the animated flag, elements and morphs a visual as well, and bones a skeleton on top of that.
// The early returns depend on this order.
void ACT_fn_vBlendPose(ACT_st_Pose* pstOutput, const ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_Pose* pstLayer,
                       const ACT_st_ChannelBlock* pstChannels) {
    const ACT_st_StepInputs& in = pstWorkspace->m_stInputs;
    pstOutput->m_ulFlags |= pstLayer->m_ulFlags & 0xFu;
    // The root weight has no minimum test, so even a weight of 0 seeds the output and sets its
    // flags.
    ACT_fn_vBlendRootSlot(&pstOutput->m_stRoot, &pstLayer->m_stRoot,
                          ACT_fn_pfGetChannelSection(pstChannels, kBlendRootSection)[0], in.m_fStepTime);

    const float* attach = ACT_fn_pfGetChannelSection(pstChannels, kBlendAttachSection);
    // Bit i admits attachment i, so a value of 5 admits 0 and 2. A null pointer admits none.
    const uint8_t stepByte = in.m_pucStepByte ? *in.m_pucStepByte : 0;
    for (uint32_t i = 0; i < ACT_k_PoseAttachments; ++i)
        if (((stepByte >> i) & 1u) && blendCounts(attach[i]))
            ACT_fn_vBlendAttachSlot(&pstOutput->m_astAttachments[i], &pstLayer->m_astAttachments[i], attach[i]);

    if (!in.m_ucAnimated) return;
    // Effects and elements compare the signed weight, so unlike the other slots they ignore
    // negative weights.
    const float* effects = ACT_fn_pfGetChannelSection(pstChannels, kBlendEffectSection);
    const uint32_t effectCount = blendMin(ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendEffectSection),
                                          ACT_k_PoseEffects);
    for (uint32_t i = 0; i < effectCount; ++i)
        if (effects[i] >= ACT_k_BlendMinWeight) blendCarryEffect(&pstOutput->m_astEffects[i], pstLayer->m_astEffects[i]);
    if (!in.m_ucHasVisual) return;
    const float* elements = ACT_fn_pfGetChannelSection(pstChannels, kBlendElementSection);
    const uint32_t elementCount = blendMin(ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendElementSection),
                                           ACT_k_PoseElements);
    for (uint32_t i = 0; i < elementCount; ++i)
        if (elements[i] >= ACT_k_BlendMinWeight)
            blendCarryElement(&pstOutput->m_astElements[i], pstLayer->m_astElements[i]);

    const float* morphs = ACT_fn_pfGetChannelSection(pstChannels, kBlendMorphSection);
    const uint32_t morphCount = blendMin(blendMin(in.m_ucElementCount, ACT_k_PoseMorphLists),
                                         ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendMorphSection));
    for (uint32_t i = 0; i < morphCount; ++i)
        if (pstLayer->m_astMorphs[i].m_ucCount && blendCounts(morphs[i]))
            ACT_fn_vMergeMorphList(&pstOutput->m_astMorphs[i], &pstLayer->m_astMorphs[i], morphs[i]);

    const GRO_st_Skeleton* skeleton = in.m_pstSkeleton;
    if (!skeleton) return;
    const float* bones = ACT_fn_pfGetChannelSection(pstChannels, kBlendBoneSection);
    // Takes the smallest of four limits, because the same index reads the weights, the skeleton
    // nodes and both pose arrays.
    uint32_t boneCount = blendMin(in.m_ucBonesToEvaluate, skeleton->m_ucNodeCount);
    boneCount = blendMin(boneCount, ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendBoneSection));
    boneCount = blendMin(boneCount, ACT_k_PoseBones);
    const GRO_st_SkeletonNode* nodes = skeleton->pstNodes();
    for (uint32_t i = 0; i < boneCount; ++i)
        if (blendCounts(bones[i]))
            ACT_fn_vBlendBoneSlot(&pstOutput->m_astBones[i], &pstLayer->m_astBones[i], bones[i],
                                  &nodes[i].m_stLocalPosition);
}

// Call once, after the last layer. The stored weights are not updated, so a second call would turn
// the rotations again. Without a skeleton only the attachments are completed.
void ACT_fn_vCompletePose(uint32_t ulBoneCount, const GRO_st_Skeleton* pstSkeleton, ACT_st_Pose* pstOutput) {
    if (pstSkeleton) {
        const uint32_t count = blendMin(blendMin(ulBoneCount, pstSkeleton->m_ucNodeCount), ACT_k_PoseBones);
        const GRO_st_SkeletonNode* nodes = pstSkeleton->pstNodes();
        for (uint32_t i = 0; i < count; ++i) {
            ACT_st_BoneSlot& bone = pstOutput->m_astBones[i];
            if (!(bone.m_ulFlags & ACT_k_BoneRotation) || std::fabs(bone.m_fWeight - 1.0f) <= ACT_k_BlendMinWeight)
                continue;
            // A weight of 0.75 moves the rotation a quarter of the way to rest. Above 1, t turns
            // negative.
            const float t = 1.0f - bone.m_fWeight;
            MATH_st_Quaternion r;
            MATH_fn_vSlerpQuaternionSSE(&r, &bone.m_stRotation, &nodes[i].m_stLocalRotation, &t);
            bone.m_stRotation = r;
        }
    }
    // Attachments have no skeleton node to supply a rest rotation, so identity stands in.
    const MATH_st_Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
    for (auto& slot : pstOutput->m_astAttachments) {
        if (!(slot.m_ulFlags & ACT_k_AttachRotation) || std::fabs(slot.m_fWeight - 1.0f) <= ACT_k_BlendMinWeight)
            continue;
        const float t = 1.0f - slot.m_fWeight;
        MATH_st_Quaternion r;
        MATH_fn_vSlerpQuaternionSSE(&r, &slot.m_stRotation, &identity, &t);
        slot.m_stRotation = r;
    }
}

// Runs one layer from evaluation to blending. The output pose is not reset here, so successive
// calls accumulate in it.
void ACT_fn_vEvaluateLayer(ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_PlayState* pstPlayState,
                           const ACT_st_Animation* pstAnimation, const ACT_st_ChannelBlock* pstChannels,
                           const ACT_st_RootMotion* pstMotion) {
    ACT_st_Pose* layer = &pstWorkspace->m_stLayer;
    // The scratch pose is shared by all layers; flags left from the previous one would make its
    // values count again.
    ACT_fn_vResetPose(layer);
    ACT_fn_vEvaluateAnimation(pstWorkspace, layer, pstAnimation, pstPlayState);
    // Has to follow evaluation and precede the removal step, which works on the finished layer.
    // With null, the root stays as evaluation left it.
    if (pstMotion) ACT_fn_vStoreRootMotion(pstMotion, layer);
    const ACT_st_StepInputs& in = pstWorkspace->m_stInputs;
    if (in.m_ucAnimated) {
        // Node 0 supplies the rest transform; without a skeleton or nodes, zero translation and
        // identity rotation are used.
        ACT_st_TransformSample rest{{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}};
        if (in.m_pstSkeleton && in.m_pstSkeleton->m_ucNodeCount) {
            rest.m_stTranslation = in.m_pstSkeleton->pstNodes()[0].m_stLocalPosition;
            rest.m_stRotation = in.m_pstSkeleton->pstNodes()[0].m_stLocalRotation;
        }
        ACT_fn_vRemoveRootMotion(ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendEffectSection), &rest, layer,
                                 ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendBoneSection),
                                 ACT_fn_ulGetChannelSectionCount(pstChannels, kBlendElementSection));
    }
    ACT_fn_vBlendPose(&pstWorkspace->m_stOutput, pstWorkspace, layer, pstChannels);
}
