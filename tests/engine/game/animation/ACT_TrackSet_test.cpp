// The static-track test over hand-made curves, and the pose accumulation steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/game/animation/detail/ACT_Curve.h"
#include "engine/game/animation/detail/ACT_TrackSet.h"

namespace {

// A curve: kind, data size, data.
std::vector<uint8_t> TrackSetCurve(uint16_t kind, const std::vector<float>& values, size_t extraBytes = 0) {
    // The kind sits at byte 0, the data size at byte 2 and the floats from byte 4. Extra bytes
    // stay zero and count towards the size.
    std::vector<uint8_t> b(4 + values.size() * 4 + extraBytes, 0);
    // The size leaves out the four header bytes: three floats make a 16-byte buffer with size 12.
    const uint16_t size = static_cast<uint16_t>(b.size() - 4);
    std::memcpy(&b[0], &kind, 2);
    std::memcpy(&b[2], &size, 2);
    // Without values or extra bytes the buffer ends at byte 4, so b[4] must not be touched.
    if (!values.empty()) std::memcpy(&b[4], values.data(), values.size() * 4);
    return b;
}

// Room for one track with its channels directly behind it, as Channels() expects. It holds four
// channels at most, and the longest case uses three. The alignment suits the curve pointers in the
// channels.
struct TrackSetStorage {
    alignas(8) uint8_t bytes[sizeof(ACT_st_AnimTrack) + 4 * sizeof(ACT_st_AnimChannel)] = {};
    ACT_st_AnimTrack* track() { return reinterpret_cast<ACT_st_AnimTrack*>(bytes); }
};

TEST(AnimationTrackSet, StaticWhenNoCurveMovesAndEveryValueIsFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<uint8_t> constant = TrackSetCurve(ACT_k_CurveConstantFloat, {2.0f});
    const std::vector<uint8_t> constantNan = TrackSetCurve(ACT_k_CurveConstantFloat, {nan});
    const std::vector<uint8_t> vectorInf = TrackSetCurve(ACT_k_CurveConstantVector, {0.0f, inf, 0.0f});
    const std::vector<uint8_t> rotation = TrackSetCurve(ACT_k_CurveConstantRotation, {0, 0, 0, 1});
    const std::vector<uint8_t> linearNoKeys = TrackSetCurve(ACT_k_CurveLinearFloat, {});
    const std::vector<uint8_t> linearOneKey = TrackSetCurve(ACT_k_CurveLinearFloat, {0.0f, 1.0f});
    // Channels take a non-const curve pointer, hence the cast. The pointer refers into the
    // vector's buffer, so the vectors above must outlive the cases.
    auto c = [](const std::vector<uint8_t>& b) { return reinterpret_cast<ACT_st_Curve*>(const_cast<uint8_t*>(b.data())); };
    struct Case {
        const char* name;
        std::vector<ACT_st_Curve*> curves;
        bool isStatic;
    } const cases[] = {
        {"no channels", {}, true},
        {"every entry null", {nullptr, nullptr, nullptr}, true},
        {"constants", {c(constant), nullptr, c(rotation)}, true},
        {"a linear curve without keys", {c(linearNoKeys)}, true},
        {"a linear curve with a key", {c(linearOneKey)}, false},
        {"a NaN constant", {c(constant), c(constantNan)}, false},
        {"an infinite vector", {c(vectorInf)}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Fresh zeroed storage for each case, so no channel keeps a curve from the case before.
        TrackSetStorage s;
        ACT_fn_vInitTrackSet(s.track(), static_cast<uint8_t>(k.curves.size()));
        EXPECT_EQ(s.track()->m_ucChannelCount, k.curves.size());
        // The curves are set after the init call, which takes only the channel count. A null entry
        // is a valid channel without a curve.
        for (size_t i = 0; i < k.curves.size(); ++i) s.track()->Channels()[i].m_pstCurve = k.curves[i];
        EXPECT_EQ(ACT_fn_bTrackSetIsStatic(s.track()), k.isStatic);
    }
}

TEST(AnimationTrackSet, PosesAccumulateByWeight) {
    ACT_st_PoseRecord sum{};
    const MATH_st_Vector zero{0, 0, 0};
    ACT_fn_vInitPosePosition(&sum, &zero);
    sum.stRotation = {0, 0, 0, 1};
    ACT_st_PoseRecord pose{};
    const MATH_st_Vector at{3, 4, 0};
    // A stale value is planted so that the check below proves the init call clears fW.
    pose.fW = 9.0f;
    ACT_fn_vInitPosePosition(&pose, &at);
    EXPECT_EQ(pose.fW, 0.0f);
    pose.stRotation = {0, 0, 0, 1};
    float length = 0.0f;
    // The source pose comes first here and the sum last, while ACT_fn_vAccumulatePose below takes
    // the sum first. The position is scaled by the signed weight, so 3 and 4 become -1.5 and -2,
    // but the length grows by the weight's absolute value.
    ACT_fn_vAccumulatePoseLength(&pose, -0.5f, &length, &sum);
    EXPECT_FLOAT_EQ(length, 2.5f);   // |w| x 5
    EXPECT_FLOAT_EQ(sum.stPosition.x, -1.5f);
    EXPECT_FLOAT_EQ(sum.stPosition.y, -2.0f);
    EXPECT_NEAR(sum.stRotation.w, 1.0f, 1e-6f);
    // Adds to what the sum already holds: -1.5 + 1 x 3 = 1.5.
    ACT_fn_vAccumulatePose(&sum, &pose, 1.0f);
    EXPECT_FLOAT_EQ(sum.stPosition.x, 1.5f);
    float v[4] = {2, 4, 6, 8};
    // Divides four floats in place; checking the first and the last shows that the whole range is
    // covered.
    ACT_fn_vDividePose(v, 2.0f);
    EXPECT_FLOAT_EQ(v[3], 4.0f);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
}

// Directions blend on the sphere whatever their lengths; the length sum
// takes the direction's own length; the rotation composes as for a pose.
TEST(AnimationTrackSet, DirectionsBlendAsUnitVectors) {
    // The expected length is the weight times the direction's length before scaling, for example
    // 0.5 x 2 = 1 in the first case.
    struct Case {
        const char* name;
        MATH_st_Vector pose, direction;
        float w;
        MATH_st_Vector expected;
        float length;
    };
    // The sine and cosine of 45 degrees. It serves both as the half-way point between two axes
    // and, further down, as the parts of a quarter-turn quaternion.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"half way between x and y", {4, 0, 0}, {0, 2, 0}, 0.5f, {h, h, 0}, 1.0f},
        {"weight 0 keeps the pose's direction", {0, 0, 3}, {5, 0, 0}, 0.0f, {0, 0, 1}, 0.0f},
        {"weight 1 takes the direction", {0, 0, 3}, {5, 0, 0}, 1.0f, {1, 0, 0}, 5.0f},
        // 120 degrees apart: no sign correction, so the blend stays between them.
        {"wide angle", {1, 0, 0}, {-0.5f, std::sqrt(3.0f) / 2, 0}, 0.5f, {0.5f, std::sqrt(3.0f) / 2, 0}, 0.5f},
        // A zero direction is not scaled (no division by 0): it stands 90
        // degrees from every unit vector, so the pose keeps sin(45) of its own.
        {"a zero direction", {2, 0, 0}, {0, 0, 0}, 0.5f, {h, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ACT_st_PoseRecord pose{};
        ACT_fn_vInitPosePosition(&pose, &c.pose);
        // Both rotations are the identity in these cases, so only the position blend is under
        // test.
        pose.stRotation = {0, 0, 0, 1};
        ACT_st_PoseRecord direction{};
        ACT_fn_vInitPosePosition(&direction, &c.direction);
        direction.stRotation = {0, 0, 0, 1};
        // Starts at zero, so the result is this one call's share.
        float length = 0.0f;
        ACT_fn_vAccumulatePoseDirection(&pose, &direction, c.w, &length);
        EXPECT_NEAR(pose.stPosition.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(pose.stPosition.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(pose.stPosition.z, c.expected.z, 1e-4f);
        EXPECT_NEAR(pose.fW, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(length, c.length);
        EXPECT_TRUE(std::isfinite(pose.stPosition.x));
    }

    // The rotation: a quarter turn about z taken at half weight is an eighth.
    ACT_st_PoseRecord pose{};
    pose.stRotation = {0, 0, 0, 1};
    pose.stPosition = {1, 0, 0};
    ACT_st_PoseRecord direction{};
    direction.stPosition = {1, 0, 0};
    // A quaternion holds half the turn's angle, so 90 degrees about z is (0, 0, sin 45, cos 45).
    // Half the weight leaves a 45-degree turn, whose half angle is 22.5 degrees, or pi / 8.
    direction.stRotation = {0, 0, h, h};
    // Starts at 1 to show that the call adds to the sum: 1 + 0.5 x 1 = 1.5.
    float length = 1.0f;
    ACT_fn_vAccumulatePoseDirection(&pose, &direction, 0.5f, &length);
    EXPECT_FLOAT_EQ(length, 1.5f);
    EXPECT_NEAR(pose.stRotation.z, std::sin(3.14159265f / 8), 1e-4f);
    EXPECT_NEAR(pose.stRotation.w, std::cos(3.14159265f / 8), 1e-4f);
}

}  // namespace
