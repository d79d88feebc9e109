// Evaluating an animation's tracks into the slots of a pose: the channel
// rules of each track kind, root matrices and root-relative effects and
// elements, morph lists, and how binding entries are consumed.
#include <gtest/gtest.h>

#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

using namespace posekit;
namespace w = animwrite;

// Tests that build a small animation in memory, run the evaluator on it and read the resulting
// slots back. The play state holds one binding entry per track, in track order, which names the
// slot that track writes, or ACT_k_NoSlot. The workspace holds the poses, the inputs (bone mask,
// animated switch) and the root matrices left by an evaluation. A pose is reset before it is
// evaluated, because flags tell which values are valid and old values stay in memory. The morph
// tests share a helper that patches the binding words of a finished animation.
constexpr float kPi = 3.14159265358979f;

TEST(PoseEvaluation, BoneTrackComponentChannelFillsFromRest) {
    SkeletonPtr skel = skeleton({{100, 0xFF, {1.0f, 2.0f, 3.0f}}});
    WorkspacePtr ws = workspace(skel.get());
    PkAnimPtr a = animation(2, {{100, ACT_k_TrackBone, {{ACT_k_ChannelTranslateZ, constant(7.0f)}}}});
    PlayStatePtr ps = playState(a.get(), {0});
    // The evaluator writes to the pose it is handed: here the workspace's output pose, in the
    // other tests its layer pose.
    ACT_st_Pose& pose = ws->m_stOutput;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
    const ACT_st_BoneSlot& b = pose.m_astBones[0];
    // The track drives z alone, yet the flag covers the whole translation. So x and y have to be
    // filled from the rest values 1 and 2, while z takes the track's 7 instead of the rest's 3.
    EXPECT_EQ(b.m_ulFlags, ACT_k_BoneTranslation);
    EXPECT_FLOAT_EQ(b.m_stTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(b.m_stTranslation.y, 2.0f);
    EXPECT_FLOAT_EQ(b.m_stTranslation.z, 7.0f);
}

TEST(PoseEvaluation, RootRotationMatricesAndEffectRelativeToRoot) {
    WorkspacePtr ws = workspace();
    // Root: RotateY of a quarter turn, no translation; then an effect placed at (1, 0, 0).
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelRotateY, constant(kPi / 2)}}},
                              {5, ACT_k_TrackEffect, {{ACT_k_ChannelTranslation, constantVector({1.0f, 0.0f, 0.0f})}}}});
    // The root track takes entry 0 and the effect track entry 3, so the effect is read from slot 3
    // below, not from its track id 5.
    PlayStatePtr ps = playState(a.get(), {0, 3});
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());

    EXPECT_EQ(pose.m_stRoot.m_ulFlags, ACT_k_RootRotation);
    // A quarter turn about y (the half angles are taken negative, so the
    // quaternion comes out negated: the same rotation).
    const MATH_st_Quaternion quarterY{0.0f, std::sin(kPi / 4), 0.0f, std::cos(kPi / 4)};
    // The distance has to ignore the sign of a quaternion, since the result is the negative of
    // quarterY. The next check pins that sign on its own: w is near -0.707.
    EXPECT_LT(rotationDistance(pose.m_stRoot.m_stRotation, quarterY), 1e-6f);
    EXPECT_LT(pose.m_stRoot.m_stRotation.w, 0.0f);
    const MATH_st_Matrix& m = ws->m_stRootMatrix;
    const MATH_st_Matrix& inv = ws->m_stInverseRootMatrix;
    EXPECT_FLOAT_EQ(m.T.x, 0.0f);
    EXPECT_FLOAT_EQ(m.T.y, 0.0f);
    EXPECT_FLOAT_EQ(m.T.z, 0.0f);
    const float* pm = MATH_fn_pfMatrix(&m);
    const float* pi = MATH_fn_pfMatrix(&inv);
    // The inverse of a pure rotation is its transpose, so row r, column c of one must equal row c,
    // column r of the other. Rows are four floats apart.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pi[r * 4 + c], pm[c * 4 + r], 1e-6f) << r << "," << c;
    EXPECT_FLOAT_EQ(inv.T.x, 0.0f);

    // The effect's translation is the point (1, 0, 0) taken through the inverse root.
    const ACT_st_EffectSlot& e = pose.m_astEffects[3];
    ASSERT_TRUE(e.m_ulFlags & ACT_k_EffectTranslation);
    MATH_st_Vector expected;
    const MATH_st_Vector p{1.0f, 0.0f, 0.0f};
    // The expected point uses the inverse matrix the evaluator left in the workspace. This shows
    // that the effect went through that matrix; the matrix itself is checked above.
    MATH_fn_vTransformPoint(&expected, &inv, &p);
    EXPECT_NEAR(e.m_stTranslation.x, expected.x, 1e-6f);
    EXPECT_NEAR(e.m_stTranslation.y, expected.y, 1e-6f);
    EXPECT_NEAR(e.m_stTranslation.z, expected.z, 1e-6f);
    // Without a turn the point would stay at (1, 0, 0) and this sum would be 0, so an identity
    // matrix cannot pass unnoticed.
    EXPECT_GT(std::fabs(expected.z) + std::fabs(expected.y), 0.9f);   // a quarter turn really moved it
    EXPECT_FALSE(e.m_ulFlags & ACT_k_EffectOn);   // only Visibility switches an effect on
}

TEST(PoseEvaluation, ElementWeightsAndVisibility) {
    struct Case {
        const char* name;
        uint32_t channel;
        float value;
        float weight;
        bool belowOne;
    };
    // Visibility acts as a switch: 0.3 gives weight 0 and 0.5 gives 1. The weight channel is
    // stored as its complement, 1 - 0.25 = 0.75. The pose flag follows the stored weight, so 0 and
    // 0.75 raise it and 1 does not.
    const Case cases[] = {
        {"visibility 0.3 hides", ACT_k_VisibilityChannel, 0.3f, 0.0f, true},
        {"visibility 0.5 shows", ACT_k_VisibilityChannel, 0.5f, 1.0f, false},
        {"weight 0.25", ACT_k_ChannelElementWeight, 0.25f, 0.75f, true},
    };
    for (const Case& c : cases) {
        WorkspacePtr ws = workspace();
        PkAnimPtr a = animation(2, {{9, ACT_k_TrackElement, {{c.channel, constant(c.value)}}}});
        PlayStatePtr ps = playState(a.get(), {4});
        ACT_st_Pose& pose = ws->m_stLayer;
        ACT_fn_vResetPose(&pose);
        ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
        EXPECT_FLOAT_EQ(pose.m_astElements[4].m_fWeight, c.weight) << c.name;
        EXPECT_EQ((pose.m_ulFlags & ACT_k_PoseElementWeightBelowOne) != 0, c.belowOne) << c.name;
        // Weight and Visibility channels do not make the element animated.
        EXPECT_FALSE(pose.m_ulFlags & ACT_k_PoseElementAnimated) << c.name;
    }
}

// A morph track's channels carry their target in the binding word; curves
// without data widen the span of the next channel.
ACT_st_Animation* morphAnimation(PkAnimPtr& holder, const std::vector<std::pair<int, float>>& channels) {
    w::Track t{3, ACT_k_TrackMorph, {}};
    // A negative target stands for a curve without data. Its word stays 0x1000 - 1 = 0xFFF, while
    // the loop below replaces the word of a channel with data by the bare target.
    for (const auto& ch : channels) t.channels.push_back({0x1000u + ch.first, ch.first < 0 ? Bytes{} : constant(ch.second)});
    holder = animation(2, {t});
    ACT_st_AnimChannel* out = holder->Tracks()[0]->Channels();
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].first >= 0) out[i].m_ulBinding = static_cast<uint32_t>(channels[i].first);
    // The pointer is borrowed: holder owns the animation and must outlive its use.
    return holder.get();
}

TEST(PoseEvaluation, MorphSpansAndOrder) {
    WorkspacePtr ws = workspace();
    PkAnimPtr holder;
    ACT_st_Animation* a = morphAnimation(holder, {{5, 0.5f}, {-1, 0}, {-1, 0}, {9, 0.25f}});
    PlayStatePtr ps = playState(a, {2});
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a, ps.get());
    const ACT_st_MorphList& l = pose.m_astMorphs[2];
    ASSERT_EQ(l.m_ucCount, 2);
    // Target 9 comes first although its channel is the last: the items lie by falling target, not
    // in channel order.
    EXPECT_EQ(l.m_aucTarget[0], 9);
    // Two channels without data stand before target 9, so its span is 2 + 1 = 3. Target 5 has none
    // before it and keeps a span of 1.
    EXPECT_EQ(l.m_aucSpan[0], 3);
    EXPECT_FLOAT_EQ(l.m_afValue[0], 0.25f);
    EXPECT_EQ(l.m_aucTarget[1], 5);
    EXPECT_EQ(l.m_aucSpan[1], 1);
    EXPECT_TRUE(pose.m_ulFlags & ACT_k_PoseHasMorphs);
}

TEST(PoseEvaluation, AThirteenthMorphItemIsDropped) {
    WorkspacePtr ws = workspace();
    PkAnimPtr holder;
    std::vector<std::pair<int, float>> channels;
    // Targets run from 13 down to 1, already in the list's order, so the item left over is target
    // 1, the last channel.
    for (int t = 13; t >= 1; --t) channels.push_back({t, static_cast<float>(t)});
    ACT_st_Animation* a = morphAnimation(holder, channels);
    PlayStatePtr ps = playState(a, {0});
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    // The next slot's list is set to a known count, so that a thirteenth item spilling over from
    // list 0 could show there.
    pose.m_astMorphs[1].m_ucCount = 0;
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a, ps.get());
    const ACT_st_MorphList& l = pose.m_astMorphs[0];
    ASSERT_EQ(l.m_ucCount, ACT_k_MorphItems);
    for (uint32_t i = 0; i < ACT_k_MorphItems; ++i) EXPECT_EQ(l.m_aucTarget[i], 13 - i);
    EXPECT_EQ(pose.m_astMorphs[1].m_ucCount, 0);   // nothing written past the list
}

TEST(PoseEvaluation, SkippedTracksStillConsumeTheirEntries) {
    SkeletonPtr skel = skeleton({{1}, {2}});
    WorkspacePtr ws = workspace(skel.get());
    const Bytes two = constantVector({2.0f, 2.0f, 2.0f});
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(1.0f)}}},
                              {0, ACT_k_TrackEmpty, {}},
                              {7, ACT_k_TrackBone, {{ACT_k_ChannelTranslation, two}, {ACT_k_ChannelScale, two}}},
                              {2, ACT_k_TrackBone, {{ACT_k_ChannelTranslation, two}}}});
    // Entries are matched by position. If the empty track took none, bone 7 would read the first
    // ACT_k_NoSlot and bone 2 the second, and slot 1 would stay without flags.
    PlayStatePtr ps = playState(a.get(), {0, ACT_k_NoSlot, ACT_k_NoSlot, 1});
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
    EXPECT_EQ(pose.m_astBones[1].m_ulFlags, ACT_k_BoneTranslation);
    EXPECT_EQ(pose.m_astBones[0].m_ulFlags, 0u);
    EXPECT_EQ(pose.m_stRoot.m_ulFlags, ACT_k_RootTranslation);
}

TEST(PoseEvaluation, ObjectNotAnimatedOnlyGetsRootAndMaskedBonesStayOut) {
    SkeletonPtr skel = skeleton({{1}, {2}});
    WorkspacePtr ws = workspace(skel.get());
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(1.0f)}}},
                              {1, ACT_k_TrackBone, {{ACT_k_ChannelTranslateX, constant(1.0f)}}},
                              {2, ACT_k_TrackBone, {{ACT_k_ChannelTranslateX, constant(1.0f)}}}});
    PlayStatePtr ps = playState(a.get(), {0, 0, 1});
    // The mask goes by slot, not by bone id: 0x2 is bit 1, which is slot 1, the bone with id 2. A
    // set bit keeps the bone out, and slot 0 is still evaluated.
    ws->m_stInputs.m_aulBoneMask[0] = 0x2;   // bone 1 below its detail threshold
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
    EXPECT_NE(pose.m_astBones[0].m_ulFlags, 0u);
    EXPECT_EQ(pose.m_astBones[1].m_ulFlags, 0u);

    ws->m_stInputs.m_ucAnimated = 0;
    // Slot 0 still carries its flag from the first evaluation. Without this reset the last check
    // would see that flag and fail, although the second evaluation leaves bones alone.
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
    EXPECT_EQ(pose.m_stRoot.m_ulFlags, ACT_k_RootTranslation);
    EXPECT_EQ(pose.m_astBones[0].m_ulFlags, 0u);
}

TEST(PoseEvaluation, ResetClearsFlagsButLeavesStaleValues) {
    SkeletonPtr skel = skeleton({{1}});
    WorkspacePtr ws = workspace(skel.get());
    PkAnimPtr a = animation(2, {{1, ACT_k_TrackBone, {{ACT_k_ChannelTranslation, constantVector({5.0f, 5.0f, 5.0f})}}},
                              {3, ACT_k_TrackAttachment, {{ACT_k_ChannelEuler, constantVector({1.0f, 2.0f, 3.0f})}}}});
    PlayStatePtr ps = playState(a.get(), {0, 3});
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
    // Channel 0x12 on an attachment is a translation.
    EXPECT_EQ(pose.m_astAttachments[3].m_ulFlags, ACT_k_AttachTranslation | ACT_k_AttachEvaluated);
    EXPECT_FLOAT_EQ(pose.m_astAttachments[3].m_stTranslation.z, 3.0f);
    // No evaluation follows this reset, so the checks below see what the reset alone leaves
    // behind.
    ACT_fn_vResetPose(&pose);
    EXPECT_EQ(pose.m_astBones[0].m_ulFlags, 0u);
    EXPECT_FLOAT_EQ(pose.m_astBones[0].m_stTranslation.x, 5.0f);   // stale, unread without its flag
    EXPECT_EQ(pose.m_astAttachments[3].m_ulFlags, 0u);
    // No track here drives an element, so 1 is the state after a reset: an element without
    // channels has full weight.
    EXPECT_FLOAT_EQ(pose.m_astElements[0].m_fWeight, 1.0f);
}

TEST(PoseEvaluation, ShortAnimationsGiveOnePoseWithoutNaN) {
    // Neither length leaves a span between two frames. Dividing by a zero span, or taking a time
    // modulo it, can give NaN, which would then spread into the play time.
    for (uint16_t length : {uint16_t{0}, uint16_t{1}}) {
        WorkspacePtr ws = workspace();
        PkAnimPtr a = animation(length, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(4.0f)}}}}, true);
        if (!a) continue;   // a record of no frames may be refused by the loader
        PlayStatePtr ps = playState(a.get(), {0});
        // The start time lies far past the end of either length, and the advance adds a step on
        // top. The constant root must still read 4.
        ps->m_fTime = 12.5f;
        float step = 3.0f;
        EXPECT_TRUE(ACT_fn_bAdvanceLayer(a.get(), ps.get(), &ws->m_stInputs, nullptr, &step, 1.0f, nullptr,
                                         ACT_k_SeekRoot, nullptr));
        ACT_st_Pose& pose = ws->m_stLayer;
        ACT_fn_vResetPose(&pose);
        ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), ps.get());
        EXPECT_FLOAT_EQ(pose.m_stRoot.m_stTranslation.x, 4.0f) << length;
        // The cursors are reset before the time is checked, so the two checks cover the time as
        // both the advance and the reset leave it.
        ACT_fn_vResetLayerCursors(a.get(), ps.get(), nullptr, true, false, nullptr);
        EXPECT_FALSE(std::isnan(ps->m_fTime));
        EXPECT_GE(ps->m_fTime, 0.0f);
    }
}

}  // namespace
