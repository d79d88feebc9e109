/*
 * Checks the conversions between decibels, percent and linear gain, the fade curves, the clamps
 * and the occlusion attenuation. Levels are fixed-point numbers with 65536 as 1.0, and small
 * helpers turn them into doubles so that they can be held against the logarithmic formulas. The
 * occlusion tests install a material lookup in the event services, and a description of groups and
 * weighted materials is then turned into a level in dB. The lookup reads a global level, which the
 * cache test changes to tell a stored result from a fresh one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/include/SNDinclude.h"

namespace {

// 16.16 fixed point. The cast cuts off toward zero, so R(-6.0206) is -394566.
constexpr SndReal R(double d) { return static_cast<SndReal>(d * 65536.0); }
double dB(SndReal r) { return r / 65536.0; }
double gainOf(SndReal r) { return std::pow(10.0, dB(r) / 20.0); }
// 128 steps of 512 make 65536, or 1.0. The last index, 127, is therefore at 65024, one step short
// of 1.0.
SndReal position(int i) { return i * 512; }  // index i of 128 steps

}  // namespace

TEST(SoundLevels, DecibelToLinear) {
    EXPECT_EQ(SND_fn_lDecibelToLinear8(0), 65536);
    EXPECT_NEAR(SND_fn_lDecibelToLinear8(R(-6.0206)), 32768, 40);
    // The exact gain at -93 dB would be about 1.5 out of 65536, yet the answer is already 0 above
    // the -96 dB floor.
    EXPECT_EQ(SND_fn_lDecibelToLinear8(R(-93)), 0);
    EXPECT_EQ(SND_fn_lDecibelToLinear8(R(-96)), 0);
    EXPECT_EQ(SND_fn_rDecibelToGain256(0), 256 * 65536);
    EXPECT_EQ(SND_fn_rDecibelToLinear(0), 1 << 24);
    // The second argument sets the scale: 0 dB gives 2 to the power of bits - 1, so 17 gives 65536
    // and 16 gives 32768.
    EXPECT_EQ(SND_fn_rDecibelToGainBits(0, 17), 65536);
    EXPECT_EQ(SND_fn_rDecibelToGainBits(0, 16), 32768);
    // Above 0 dB the first segment goes on rising; callers clamp first.
    EXPECT_GT(SND_fn_rDecibelToGain256(R(1)), 256 * 65536);
    EXPECT_EQ(SND_fn_lFindDecibelSegment(0), 0);
    EXPECT_EQ(SND_fn_lFindDecibelSegment(R(-0.5)), 0);
    EXPECT_EQ(SND_fn_lFindDecibelSegment(R(-0.8)), 1);
    // Levels far below the table are held at its last segment, so the search cannot run past the
    // end.
    EXPECT_EQ(SND_fn_lFindDecibelSegment(R(-200)), 126);
    // The chords stay within a fraction of a percent of the true gain.
    for (double d = 0; d > -80; d -= 0.37)
        EXPECT_NEAR(SND_fn_lDecibelToLinear8(R(d)) / 65536.0, std::pow(10.0, d / 20.0), 0.002) << d;
}

TEST(SoundLevels, PercentToDecibel) {
    EXPECT_NEAR(dB(SND_fn_rPercentToDecibel(R(100))), 0.0, 0.001);
    EXPECT_NEAR(dB(SND_fn_rPercentToDecibel(R(50))), -6.02, 0.01);
    // The logarithm of zero has no value, so 0 percent is answered with the floor.
    EXPECT_EQ(SND_fn_rPercentToDecibel(0), R(-96));
    EXPECT_EQ(SND_fn_lFindPercentSegment(R(100)), 0);
    // Segments are numbered from the loud end down: 100 percent is in segment 0 and 0 percent in
    // 127.
    EXPECT_EQ(SND_fn_lFindPercentSegment(0), 127);
    // Multiplying by 0.8 steps evenly in decibels, about 1.94 dB at a time, so the low percentages
    // are sampled as densely as the high ones.
    for (double p = 99; p > 0.01; p *= 0.8)
        EXPECT_NEAR(dB(SND_fn_rPercentToDecibel(R(p))), 20 * std::log10(p / 100), 0.05) << p;
}

TEST(SoundFadeCurves, TableCases) {
    // Each row is a curve, an index and the expected dB. Curve 1 climbs 0.75 dB per index, so
    // index 64 is 63 steps below the top: -63 x 0.75 = -47.25. Curve 10 at index 64 is 20 x
    // log10(64 / 128) = -6.0206.
    struct Case {
        uint32_t ulCurve;
        int lIndex;
        double dLevel;
    } a_stCases[] = {
        {0, 0, -42.1442},  {0, 127, 0.0},     {1, 64, -47.25},   {1, 0, -95.25},   {2, 0, -96.0},    {2, 64, -9.0309},
        {3, 64, -12.0412}, {4, 0, -96.0},     {4, 63, -18.0618}, {5, 64, -3.0103}, {6, 64, -4.0037}, {7, 64, -5.0031},
        {10, 0, -96.0},    {10, 64, -6.0206}, {11, 64, -6.0206}, {8, 0, -96.0},    {8, 1, -57.492},  {8, 4, -44.485},
        {8, 8, -37.152},   {8, 16, -28.546},  {8, 32, -17.869},  {8, 48, -10.750}, {8, 64, -5.909},  {8, 80, -2.843},
        {8, 96, -1.123},   {8, 112, -0.310},  {8, 120, -0.113},  {8, 127, -0.011}, {9, 0, -96.0},    {9, 1, -65.624},
        {9, 4, -52.063},   {9, 8, -44.040},   {9, 16, -34.041},  {9, 32, -20.808}, {9, 48, -11.803}, {9, 64, -5.880},
        {9, 80, -2.430},   {9, 96, -0.769},   {9, 112, -0.158},  {9, 120, -0.049}, {9, 127, -0.004},
    };
    for (const Case& c : a_stCases)
        EXPECT_NEAR(dB(SND_fn_rGetFadeCurveValue(position(c.lIndex), c.ulCurve)), c.dLevel, 0.0015)
            << "curve " << c.ulCurve << " index " << c.lIndex;

    // Positions at and past the ends, and unknown curves.
    EXPECT_EQ(SND_fn_rGetFadeCurveValue(R(1), 1), SND_fn_rGetFadeCurveValue(position(127), 1));
    EXPECT_EQ(SND_fn_rGetFadeCurveValue(R(3), 1), SND_fn_rGetFadeCurveValue(position(127), 1));
    EXPECT_EQ(SND_fn_rGetFadeCurveValue(-5, 1), SND_fn_rGetFadeCurveValue(0, 1));
    EXPECT_EQ(SND_fn_rGetFadeCurveValue(R(0.5), 12), R(-96));
}

TEST(SoundFadeCurves, EveryCurveRisesAndTheSCurvesAreSymmetric) {
    for (uint32_t k = 0; k < 12; ++k)
        for (int i = 1; i < 128; ++i)
            EXPECT_GE(SND_fn_rGetFadeCurveValue(position(i), k), SND_fn_rGetFadeCurveValue(position(i - 1), k))
                << "curve " << k << " index " << i;
    // Mirrored positions add up to a nearly constant gain, so a fade-in and a fade-out along the
    // same curve keep their sum. It falls just short of 1 because index 127 is slightly below 0
    // dB: for curve 8, -0.011 dB is a gain of about 0.9987.
    const double adSum[2] = {0.9988, 0.9995};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 128; ++i)
            EXPECT_NEAR(gainOf(SND_fn_rGetFadeCurveValue(position(i), 8 + k)) +
                            gainOf(SND_fn_rGetFadeCurveValue(position(127 - i), 8 + k)),
                        adSum[k], 0.0002)
                << "curve " << 8 + k << " index " << i;
}

TEST(SoundFadeCurves, Interpolation) {
    // Rising and falling along curve 0, half way.
    EXPECT_NEAR(dB(SND_fn_rInterpolateFadeLevel(R(0.5), 0, R(-96), 0)), -6.0, 0.2);
    EXPECT_NEAR(dB(SND_fn_rInterpolateFadeLevel(R(0.5), 0, 0, R(-96))), -6.0, 0.2);
    // Equal ends give the end at every position.
    for (double t : {0.0, 0.3, 1.0}) EXPECT_EQ(SND_fn_rInterpolateFadeLevel(R(t), 3, R(-12), R(-12)), R(-12));
    // The ends of a fade along the linear-in-dB curve 1.
    EXPECT_NEAR(dB(SND_fn_rInterpolateFadeLevel(R(1), 1, R(-40), 0)), 0.0, 0.05);
    EXPECT_NEAR(dB(SND_fn_rInterpolateFadeLevel(0, 1, R(-20), R(-10))), -20.0, 0.05);
}

TEST(SoundLevels, Clamps) {
    SndReal r = R(3);
    SND_fn_vClampDecibelReal(&r);
    EXPECT_EQ(r, 0);
    r = R(-120);
    SND_fn_vClampDecibelReal(&r);
    EXPECT_EQ(r, R(-96));
    float f = -200.0f;
    SND_fn_vClampDecibel(&f);
    EXPECT_EQ(f, -96.0f);
    f = 0.5f;
    SND_fn_vClampDecibel(&f);
    EXPECT_EQ(f, 0.0f);
    // A level that is not a number (a damaged volume) is the floor.
    f = std::numeric_limits<float>::quiet_NaN();
    SND_fn_vClampDecibel(&f);
    EXPECT_EQ(f, -96.0f);
    f = 5.0f;
    SND_fn_vClampFloat(&f, 0.0f, 1.0f);
    EXPECT_EQ(f, 1.0f);
    f = -5.0f;
    SND_fn_vClampFloat(&f, 0.0f, 1.0f);
    EXPECT_EQ(f, 0.0f);
}

#include "sound/system/detail/SNDocclusion.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Changeable so that a test can alter the material without touching the description.
float g_fWallLevel = -10.0f;
// The lookup given to the event services. It knows ids -1 and 3. For others it answers false and
// leaves the output unwritten.
bool materialLevel(int32_t lId, float* pfLevel) {
    if (lId == -1) {
        *pfLevel = -4.0f;  // the renderer's default material
        return true;
    }
    if (lId == 3) {
        *pfLevel = g_fWallLevel;
        return true;
    }
    return false;
}

SND_OcclusionDesc wallDesc() {
    SND_OcclusionDesc st = {};
    st.ulGroupCount = 1;
    st.a_stGroups[0].fFactor = 0.5f;
    st.a_stGroups[0].ulPairCount = 2;
    st.a_stGroups[0].a_stPairs[0] = {3, 1.0f};
    st.a_stGroups[0].a_stPairs[1] = {-1, 0.5f};
    return st;
}

}  // namespace

TEST(SoundOcclusion, Attenuation) {
    servicekit::Scoped<SND_st_EventServices> oServices(SND_g_stEventServices, SND_k_stDefaultEventServices, {.m_pfnOcclusionLevel = &materialLevel});
    SND_OcclusionDesc st = {};
    // 0.5 matches 20 x log10(1 - 0.5) = -6.02 dB. Full obstruction would be the logarithm of zero
    // and gives the floor instead.
    EXPECT_NEAR(SND_fn_fGetOcclusionAttenuation(&st), 0.0f, 0.001f);
    st.fObstruction = 0.5f;
    EXPECT_NEAR(SND_fn_fGetOcclusionAttenuation(&st), -6.02f, 0.02f);
    st.fObstruction = 1.0f;
    EXPECT_EQ(SND_fn_fGetOcclusionAttenuation(&st), -96.0f);
    EXPECT_EQ(SND_fn_fGetOcclusionAttenuation(nullptr), 0.0f);

    // 0.5 x (-10 x 1 + -4 x 0.5) = -6 dB.
    SND_OcclusionDesc stWall = wallDesc();
    EXPECT_NEAR(SND_fn_fGetOcclusionAttenuation(&stWall), -6.0f, 0.001f);
    // Counts past the arrays are held to them.
    stWall.ulGroupCount = 40;
    stWall.a_stGroups[0].ulPairCount = 99;
    stWall.a_stGroups[1] = {};
    EXPECT_TRUE(std::isfinite(SND_fn_fGetOcclusionAttenuation(&stWall)));
}

TEST(SoundOcclusion, MissingMaterialIsReportedAndAttenuatesNothing) {
    kit::DbgCapture oCapture;
    SND_OcclusionDesc st = wallDesc();
    // The obstruction alone would give -6.02 dB, so the 0 below shows that a failed lookup cancels
    // the whole attenuation, not just the material's share.
    st.fObstruction = 0.5f;
    EXPECT_EQ(SND_fn_fGetOcclusionAttenuation(&st), 0.0f);  // no lookup installed
    servicekit::Scoped<SND_st_EventServices> oServices(SND_g_stEventServices, SND_k_stDefaultEventServices, {.m_pfnOcclusionLevel = &materialLevel});
    st.a_stGroups[0].a_stPairs[1].lMaterialId = 77;
    // Drops what the call without a lookup may have traced, so the message found below belongs to
    // the unknown id 77.
    oCapture.clear();
    EXPECT_EQ(SND_fn_fGetOcclusionAttenuation(&st), 0.0f);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Invalid occlusion material Id."));
}

TEST(SoundOcclusion, CacheAndFlags) {
    servicekit::Scoped<SND_st_EventServices> oServices(SND_g_stEventServices, SND_k_stDefaultEventServices, {.m_pfnOcclusionLevel = &materialLevel});
    SND_OcclusionCache stCache;
    SND_OcclusionDesc st = wallDesc();
    SndReal rVolume = R(-10);
    SND_fn_vApplyOcclusion(&stCache, 1, &st, &rVolume);  // bit 0: nothing
    EXPECT_EQ(rVolume, R(-10));
    SND_fn_vApplyOcclusion(&stCache, 0, &st, &rVolume);
    EXPECT_NEAR(dB(rVolume), -16.0, 0.001);
    // The same description is not computed again.
    g_fWallLevel = -30.0f;
    rVolume = R(-10);
    SND_fn_vApplyOcclusion(&stCache, 0, &st, &rVolume);
    EXPECT_NEAR(dB(rVolume), -16.0, 0.001);
    // A changed one is.
    st.fObstruction = 0.00005f;  // within the tolerance: still equal
    EXPECT_TRUE(st.IsEqual(stCache.stDesc));
    st.a_stGroups[0].a_stPairs[0].fWeight = 0.5f;
    EXPECT_TRUE(st.IsDifferent(stCache.stDesc));
    rVolume = R(-10);
    SND_fn_vApplyOcclusion(&stCache, 0, &st, &rVolume);
    // With the halved weight the sum is 0.5 x (-15 - 2) = -8.5 dB, so the volume is -18.5. The
    // tiny obstruction adds less than the tolerance.
    EXPECT_NEAR(dB(rVolume), -10 + 0.5 * (-30 * 0.5 - 2), 0.01);
    // The level is shared by the occlusion tests, so it is put back.
    g_fWallLevel = -10.0f;
}
