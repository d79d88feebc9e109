// Blending layer poses into the output pose with channel-block weights, the
// completion towards the rest pose, and merging morph lists.
#include <gtest/gtest.h>

#include "engine/game/animation/detail/ACT_Blend.h"
#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

using namespace posekit;

// A two-bone skeleton, a workspace and a channel block with all weights at 1. Tests fill
// m_stLayer, lower single weights through section and call blend, which adds the layer to
// m_stOutput. The workspace is built from the raw skeleton pointer, so skel has to stay declared
// before ws.
struct BlendFixture {
    SkeletonPtr skel = skeleton({{1, 0xFF, {1.0f, 0.0f, 0.0f}}, {2, 0, {0.0f, 1.0f, 0.0f}}});
    WorkspacePtr ws = workspace(skel.get());
    uint8_t stepByte = 0;
    alignas(16) ACT_st_ChannelBlock block;

    // The layout sets up the sections that the fill then writes, so it comes first. The inputs
    // point at this fixture's own stepByte: a later change to it reaches the next blend, but the
    // fixture must not be copied or moved.
    BlendFixture() {
        ACT_fn_vLayoutFullChannelBlock(&block);
        ACT_fn_vFillChannelValues(&block, 1.0f);
        ws->m_stInputs.m_pucStepByte = &stepByte;
        ACT_fn_vResetPose(&ws->m_stOutput);
        ACT_fn_vResetPose(&ws->m_stLayer);
    }
    // The index picks the part of the pose: in these tests 0 is the root, 6 the bones, 8 the
    // effects and 9 the elements. Within a section the weights are indexed by slot.
    float* section(uint32_t s) { return ACT_fn_pfGetChannelSection(&block, s); }
    void blend() { ACT_fn_vBlendPose(&ws->m_stOutput, ws.get(), &ws->m_stLayer, &block); }
};

// The flag marks the rotation as set; it is added with OR so that a translation or scale already
// in the slot stays marked.
void setBoneRotation(ACT_st_Pose* pose, uint32_t bone, const MATH_st_Quaternion& q) {
    pose->m_astBones[bone].m_stRotation = q;
    pose->m_astBones[bone].m_ulFlags |= ACT_k_BoneRotation;
}

TEST(Blend, SingleFullLayerReproducesThePose) {
    BlendFixture f;
    f.ws->m_stInputs.m_fStepTime = 0.05f;   // the motion rotation weight is then 1
    ACT_st_Pose& layer = f.ws->m_stLayer;
    layer.m_ulFlags = ACT_k_PoseHasMorphs;
    layer.m_stRoot = {{1, 2, 3}, ACT_k_RootTranslation | ACT_k_RootRotation, aboutZ(0.3f), aboutZ(0.1f), {0.5f, 0, 0}};
    layer.m_astBones[1] = {{2, 1, 1}, ACT_k_BoneTranslation | ACT_k_BoneRotation | ACT_k_BoneScale, aboutZ(0.7f),
                           {4, 5, 6}, 0.0f};
    layer.m_astAttachments[2] = {{7, 8, 9}, ACT_k_AttachTranslation | ACT_k_AttachRotation, aboutZ(-0.4f), 0.0f};
    ACT_fn_vInsertMorph(&layer.m_astMorphs[0], 0, 7, 2, 0.4f);
    // Bit 2 of the step byte lets attachment 2 take part in the blend, the one filled above.
    f.stepByte = 0x4;
    f.blend();

    const ACT_st_Pose& out = f.ws->m_stOutput;
    EXPECT_EQ(out.m_ulFlags, ACT_k_PoseHasMorphs);
    EXPECT_FLOAT_EQ(out.m_stRoot.m_stTranslation.z, 3.0f);
    EXPECT_FLOAT_EQ(out.m_stRoot.m_stMotionTranslation.x, 0.5f);
    EXPECT_LT(rotationDistance(out.m_stRoot.m_stRotation, aboutZ(0.3f)), 1e-6f);
    EXPECT_LT(rotationDistance(out.m_stRoot.m_stMotionRotation, aboutZ(0.1f)), 1e-6f);
    const ACT_st_BoneSlot& b = out.m_astBones[1];
    EXPECT_EQ(b.m_ulFlags, ACT_k_BoneTranslation | ACT_k_BoneRotation | ACT_k_BoneScale);
    EXPECT_FLOAT_EQ(b.m_stTranslation.y, 5.0f);
    EXPECT_FLOAT_EQ(b.m_stScale.x, 2.0f);
    EXPECT_FLOAT_EQ(b.m_fWeight, 1.0f);
    EXPECT_LT(rotationDistance(b.m_stRotation, aboutZ(0.7f)), 1e-6f);
    EXPECT_FLOAT_EQ(out.m_astAttachments[2].m_stTranslation.x, 7.0f);
    EXPECT_LT(rotationDistance(out.m_astAttachments[2].m_stRotation, aboutZ(-0.4f)), 1e-6f);
    ASSERT_EQ(out.m_astMorphs[0].m_ucCount, 1);
    EXPECT_EQ(out.m_astMorphs[0].m_aucSpan[0], 2);
    EXPECT_FLOAT_EQ(out.m_astMorphs[0].m_afValue[0], 0.4f);
}

// Translations are blended as offsets from the rest position, which is x = 1 for bone 0: a layer
// with x = 3 at weight 0.5 gives 1 + 0.5 * (3 - 1) = 2 straight after the blend. Rotations hold
// the weighted mean of the layers until the completion, so the angle stays at 1.0 and m_fWeight
// records the 0.5.
TEST(Blend, BoneWeightsAndCompletion) {
    struct Layer {
        float weight, angle, x;
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        float angleAfterBlend, weight, angleAfterCompletion, x;
    };
    const Case cases[] = {
        {"0.25 then 0.75 sum to full weight", {{0.25f, 0.0f, 1.0f}, {0.75f, 1.0f, 1.0f}}, 0.75f, 1.0f, 0.75f, 1.0f},
        {"half weight completes half way to rest", {{0.5f, 1.0f, 3.0f}}, 1.0f, 0.5f, 0.5f, 2.0f},
        {"a weight of 5e-7 contributes nothing", {{0.0000005f, 1.0f, 3.0f}}, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        BlendFixture f;
        for (const Layer& l : c.layers) {
            // The layer is cleared for each round while the output is left alone, so the layers of
            // a case add up: angle 0 at 0.25 and angle 1 at 0.75 give 0.75.
            ACT_fn_vResetPose(&f.ws->m_stLayer);
            setBoneRotation(&f.ws->m_stLayer, 0, aboutZ(l.angle));
            f.ws->m_stLayer.m_astBones[0].m_stTranslation = {l.x, 0, 0};
            f.ws->m_stLayer.m_astBones[0].m_ulFlags |= ACT_k_BoneTranslation;
            f.section(6)[0] = l.weight;
            f.blend();
        }
        const ACT_st_BoneSlot& b = f.ws->m_stOutput.m_astBones[0];
        // Below the weight limit the bone is left without flags, so there is no rotation or
        // translation to compare and the case ends here.
        if (c.weight == 0.0f) {
            EXPECT_EQ(b.m_ulFlags, 0u) << c.name;
            continue;
        }
        EXPECT_LT(rotationDistance(b.m_stRotation, aboutZ(c.angleAfterBlend)), 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(b.m_fWeight, c.weight) << c.name;
        EXPECT_FLOAT_EQ(b.m_stTranslation.x, c.x) << c.name;
        // The completion works in place on the slot that b refers to. It turns the bone towards
        // the rest pose by the missing weight: with 0.5 present, angle 1.0 becomes 0.5, while a
        // full weight changes nothing.
        ACT_fn_vCompletePose(127, f.skel.get(), &f.ws->m_stOutput);
        EXPECT_LT(rotationDistance(b.m_stRotation, aboutZ(c.angleAfterCompletion)), 1e-5f) << c.name;
    }
}

TEST(Blend, RootAlwaysBlendsAttachmentsFollowTheStepByte) {
    BlendFixture f;
    ACT_st_Pose& layer = f.ws->m_stLayer;
    layer.m_stRoot.m_stTranslation = {2, 0, 0};
    layer.m_stRoot.m_stMotionTranslation = {0, 0, 0};
    layer.m_stRoot.m_ulFlags = ACT_k_RootTranslation;
    for (uint32_t i = 0; i < 8; ++i) {
        layer.m_astAttachments[i].m_stTranslation = {1, 1, 1};
        layer.m_astAttachments[i].m_ulFlags = ACT_k_AttachTranslation;
    }
    // The same tiny weight that makes a bone drop out is still applied to the root: its flag is
    // set and its x becomes 2 * 0.0000005.
    f.section(0)[0] = 0.0000005f;
    // 0x08 has just bit 3 set, so of the eight attachments filled above, attachment 3 alone
    // reaches the output.
    f.stepByte = 0x08;
    f.blend();
    const ACT_st_Pose& out = f.ws->m_stOutput;
    EXPECT_EQ(out.m_stRoot.m_ulFlags, ACT_k_RootTranslation);
    EXPECT_FLOAT_EQ(out.m_stRoot.m_stTranslation.x, 2.0f * 0.0000005f);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out.m_astAttachments[i].m_ulFlags != 0, i == 3) << i;
}

TEST(Blend, EffectAndElementSlotsAreCarriedByTheirWeights) {
    BlendFixture f;
    // Each call starts from a reset layer, so the effect and the element given here are all it
    // contains. An element weight of 1.0 counts as untouched: the second layer passes 1.0, and the
    // output keeps the 0.5 of the first.
    auto layerWith = [&f](float effectX, uint32_t effectFlags, float elementWeight) {
        ACT_fn_vResetPose(&f.ws->m_stLayer);
        f.ws->m_stLayer.m_astEffects[1].m_stTranslation = {effectX, 0, 0};
        f.ws->m_stLayer.m_astEffects[1].m_ulFlags = effectFlags;
        f.ws->m_stLayer.m_astElements[2].m_fWeight = elementWeight;
    };
    layerWith(5.0f, ACT_k_EffectTranslation | ACT_k_EffectOn, 0.5f);
    f.blend();
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astEffects[1].m_stTranslation.x, 5.0f);
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astElements[2].m_fWeight, 0.5f);

    // A later layer overwrites what it sets; flags add up; a layer that left
    // the slot alone changes nothing.
    layerWith(8.0f, ACT_k_EffectTranslation, 1.0f);
    f.blend();
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astEffects[1].m_stTranslation.x, 8.0f);
    EXPECT_EQ(f.ws->m_stOutput.m_astEffects[1].m_ulFlags, ACT_k_EffectTranslation | ACT_k_EffectOn);
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astElements[2].m_fWeight, 0.5f);

    // A weight below 1e-6 carries nothing.
    f.section(8)[1] = 0.0f;
    f.section(9)[2] = 0.0f;
    layerWith(9.0f, ACT_k_EffectTranslation, 0.0f);
    f.blend();
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astEffects[1].m_stTranslation.x, 8.0f);
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astElements[2].m_fWeight, 0.5f);
}

// Morph lists are kept in descending order of target, and the layer's values are scaled by w while
// merging. Into {9, 5}, target 7 with 0.4 at weight 0.5 enters in the middle as 0.2; target 5 with
// the same value adds to the 0.2 already there and gives 0.4.
TEST(Blend, MorphMerges) {
    struct Item {
        uint8_t target;
        float value;
    };
    struct Case {
        const char* name;
        std::vector<Item> layer;
        float w;
        std::vector<Item> expected;
    };
    const Case cases[] = {
        {"a new target goes in order", {{7, 0.4f}}, 0.5f, {{9, 0.5f}, {7, 0.2f}, {5, 0.2f}}},
        {"an equal target adds", {{5, 0.4f}}, 0.5f, {{9, 0.5f}, {5, 0.4f}}},
        {"after the end", {{2, 1.0f}, {1, 1.0f}}, 1.0f, {{9, 0.5f}, {5, 0.2f}, {2, 1.0f}, {1, 1.0f}}},
    };
    for (const Case& c : cases) {
        ACT_st_MorphList out{}, layer{};
        // ACT_fn_vInsertMorph is told the position, so the caller has to supply the targets in
        // descending order.
        ACT_fn_vInsertMorph(&out, 0, 9, 1, 0.5f);
        ACT_fn_vInsertMorph(&out, 1, 5, 1, 0.2f);
        for (size_t i = 0; i < c.layer.size(); ++i)
            ACT_fn_vInsertMorph(&layer, static_cast<uint32_t>(i), c.layer[i].target, 1, c.layer[i].value);
        ACT_fn_vMergeMorphList(&out, &layer, c.w);
        // The count must stop the test if it is wrong, since the loop below indexes both lists by
        // the expected size.
        ASSERT_EQ(out.m_ucCount, c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(out.m_aucTarget[i], c.expected[i].target) << c.name << " " << i;
            EXPECT_FLOAT_EQ(out.m_afValue[i], c.expected[i].value) << c.name << " " << i;
        }
    }
    // A full output list keeps its twelve items.
    ACT_st_MorphList full{}, layer{};
    // The targets run 40, 38 and so on down to 18. The new target 39 belongs in second place, so
    // the merge has to insert into the middle of a full list without the count growing.
    for (uint32_t i = 0; i < ACT_k_MorphItems; ++i) ACT_fn_vInsertMorph(&full, i, static_cast<uint8_t>(40 - 2 * i), 1, 1.0f);
    ACT_fn_vInsertMorph(&layer, 0, 39, 1, 1.0f);
    ACT_fn_vMergeMorphList(&full, &layer, 1.0f);
    EXPECT_EQ(full.m_ucCount, ACT_k_MorphItems);
}

// The layer is evaluated and blended in one call, with the fixture's weights of 1, so the values
// arrive in the output unscaled. The root's translation is taken out of the bone and kept in the
// root slot, so the two together still give 6.
TEST(Blend, EvaluateLayerRemovesTheRootFromAnimatedObjects) {
    BlendFixture f;
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslation, constantVector({5, 0, 0})}}},
                              {1, ACT_k_TrackBone, {{ACT_k_ChannelTranslation, constantVector({6, 0, 0})}}}});
    PlayStatePtr ps = playState(a.get(), {0, 0});
    ACT_fn_vEvaluateLayer(f.ws.get(), ps.get(), a.get(), &f.block, nullptr);
    // Bone 0 relative to the root: 6 - 5.
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_astBones[0].m_stTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(f.ws->m_stOutput.m_stRoot.m_stTranslation.x, 5.0f);
}

}  // namespace
