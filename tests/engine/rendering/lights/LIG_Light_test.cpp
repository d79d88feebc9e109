// The light record: derived coefficients, flag rules, copy, bounds, setters
// and the time-of-day keys.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/foundation/math/MATH.h"

namespace {

struct LtLight {
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    LIG_st_Light* l;
    explicit LtLight(uint8_t kind, bool withMatrix = true) : l(LIG_fn_pstCreateLight()) {
        l->m_ucKind = kind;
        if (withMatrix) l->m_pstMatrix = &matrix;
    }
    ~LtLight() {
        LIG_fn_vDestroyLight(l);
        LIG_fn_vCloseLightTable();
    }
};

TEST(Light, CreationValues) {
    LtLight t(LIG_k_KindPoint);
    const LIG_st_Light* l = t.l;
    EXPECT_EQ(l->m_ucShadowMode, 2);
    EXPECT_EQ(l->m_uwSlotId, LIG_k_NoSlot);
    EXPECT_EQ(l->m_fIntensity, 1.0f);
    EXPECT_EQ(l->m_fFar, 4.0f);
    EXPECT_EQ(l->m_fInfluenceRange, 4.0f);
    EXPECT_EQ(l->m_afSecondRange[1], 800.0f);
    EXPECT_EQ(l->m_afThirdRange[0], 500000.0f);
    EXPECT_EQ(l->m_uwSplitParameter, uint16_t(std::nearbyint(0.6666667f * 65535.0f)));
    EXPECT_EQ(l->m_fShadowBias, 0.0002f);
    EXPECT_EQ(l->m_ucShadowSlot, 15);
    EXPECT_EQ(l->m_ulCubeMapParameter, 0xFFFFFFFFu);
    EXPECT_EQ(l->m_ulCubeMapKey, 0u);
    EXPECT_EQ(l->m_uwVersion8Word, 256);
    EXPECT_EQ(MATH_fn_fUFloat16ToFloat(l->m_uwStoredIntensity), 1.0f);
    const uint8_t periods[4] = {1, 1, 2, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l->m_aucSplits[i], periods[i]);
}

TEST(Light, CoefficientsByKind) {
    // Point light: a = -1 / (f - n), b = -a f, c = 1 / (n^2 - f^2), d = -c f^2.
    LtLight point(LIG_k_KindPoint);
    point.l->m_fNear = 2.0f;
    point.l->m_fFar = 6.0f;
    LIG_fn_vUpdateLight(point.l);
    EXPECT_FLOAT_EQ(point.l->m_afCone[0], -0.25f);
    EXPECT_FLOAT_EQ(point.l->m_afCone[1], 1.5f);
    EXPECT_FLOAT_EQ(point.l->m_afExtraAttenuation[0], 1.0f / (4.0f - 36.0f));
    EXPECT_FLOAT_EQ(point.l->m_afExtraAttenuation[1], 36.0f / 32.0f);
    EXPECT_NE(point.l->m_uwSlotId, LIG_k_NoSlot) << "the first update takes a slot";

    // Far - near below 1e-6: no linear fall-off, the quadratic terms still computed.
    LtLight flat(LIG_k_KindCubeMap);
    flat.l->m_fNear = 3.0f;
    flat.l->m_fFar = 3.0000002f;
    LIG_fn_vUpdateLight(flat.l);
    EXPECT_EQ(flat.l->m_afCone[0], 0.0f);
    EXPECT_EQ(flat.l->m_afCone[1], 0.0f);
    EXPECT_TRUE(std::isfinite(flat.l->m_afExtraAttenuation[0]));
    EXPECT_NE(flat.l->m_afExtraAttenuation[0], 0.0f);

    // Spot light: the cone factor; angles within 0.0001 of cosine give a hard edge.
    LtLight spot(LIG_k_KindSpot);
    spot.l->m_fNear = 1.0f;
    spot.l->m_fFar = 11.0f;
    spot.l->m_fInnerAngle = 1.0f;
    spot.l->m_fOuterAngle = 2.0f;
    LIG_fn_vUpdateLight(spot.l);
    const float ci = std::cos(0.5f), co = std::cos(1.0f);
    EXPECT_FLOAT_EQ(spot.l->m_afCone[2], 1.0f / (ci - co));
    EXPECT_FLOAT_EQ(spot.l->m_afCone[3], -co / (ci - co));
    spot.l->m_fOuterAngle = 1.00005f;
    LIG_fn_vUpdateLight(spot.l);
    EXPECT_EQ(spot.l->m_afCone[2], 3.4028235e38f);

    // Directional lights keep what they had.
    LtLight sun(LIG_k_KindDirectional);
    sun.l->m_afCone[0] = 7.0f;
    LIG_fn_vUpdateLight(sun.l);
    EXPECT_EQ(sun.l->m_afCone[0], 7.0f);
}

TEST(Light, FlagRules) {
    // Bit 14 is a directional light's only.
    LtLight spot(LIG_k_KindSpot);
    LIG_fn_vSetLightFlags(spot.l, LIG_k_FlagSun | LIG_k_FlagCastsShadows);
    EXPECT_EQ(spot.l->m_uwFlags, LIG_k_FlagCastsShadows);
    EXPECT_EQ(spot.l->m_uwShadowDistance, 0);
    EXPECT_EQ(spot.l->m_ucShadowMode, 2);

    // Sun and shadows together: distance 200 and shadow mode 1.
    LtLight sun(LIG_k_KindDirectional);
    LIG_fn_vSetLightFlags(sun.l, LIG_k_FlagSun | LIG_k_FlagCastsShadows);
    EXPECT_EQ(MATH_fn_fUFloat16ToFloat(sun.l->m_uwShadowDistance), 200.0f);
    EXPECT_EQ(sun.l->m_uwResetShadowDistance, sun.l->m_uwShadowDistance);
    EXPECT_EQ(sun.l->m_ucShadowMode, 1);
    // Already casting: a later change keeps the distance it was given.
    sun.l->m_uwShadowDistance = 0;
    LIG_fn_vSetLightFlags(sun.l, LIG_k_FlagSun | LIG_k_FlagCastsShadows | LIG_k_FlagDynamicShadow);
    EXPECT_EQ(sun.l->m_uwShadowDistance, 0);

    // Shadows switched off: the caster lists go and the shadow-map bit with them.
    int visual = 0;
    void* entry = &visual;
    BAS_fn_ulPushValue(&sun.l->m_stVisuals, &entry);
    BAS_fn_ulPushValue(&sun.l->m_stPartners, &entry);
    LIG_fn_vSetLightFlags(sun.l, LIG_k_FlagCastsShadows | LIG_k_FlagHasShadowMap | LIG_k_FlagSun);
    LIG_fn_vSetLightFlags(sun.l, LIG_k_FlagHasShadowMap | LIG_k_FlagSun);
    EXPECT_EQ(sun.l->m_uwFlags, LIG_k_FlagSun);
    EXPECT_EQ(sun.l->m_stVisuals.m_pvData, nullptr);
    EXPECT_EQ(sun.l->m_stPartners.m_ulCount, 0u);
}

TEST(Light, CopyTakesWhatTheRecordSays) {
    LtLight source(LIG_k_KindSpot);
    source.matrix.T = {1.0f, 2.0f, 3.0f};
    source.l->m_fNear = 2.0f;
    source.l->m_fFar = 9.0f;
    source.l->m_fInnerAngle = 0.25f;
    source.l->m_afColor[1] = 0.5f;
    source.l->m_uwShadowDistance = 0x1234;
    source.l->m_uwVersion8Word = 7;
    source.l->m_ucShadowSlot = 3;
    LIG_fn_vReserveDayKeys(source.l, 16);
    source.l->m_uwDayKeyMask = 0x0081;
    source.l->m_pstDayKeys[7].m_fIntensity = 0.75f;

    // Without a matrix of its own the copy shares the source's.
    LtLight bare(LIG_k_KindPoint, false);
    LIG_fn_vCopyLight(bare.l, source.l, nullptr);
    EXPECT_EQ(bare.l->m_pstMatrix, &source.matrix);
    bare.l->m_pstMatrix = nullptr;   // the record never owns it

    // With one: the sixteen values are copied into it.
    LtLight d(LIG_k_KindPoint);
    d.l->m_uwShadowDistance = 0x0042;
    LIG_fn_vCopyLight(d.l, source.l, nullptr);
    EXPECT_EQ(d.l->m_pstMatrix, &d.matrix);
    EXPECT_EQ(d.matrix.T.z, 3.0f);
    EXPECT_EQ(d.l->m_ucKind, LIG_k_KindSpot);
    EXPECT_EQ(d.l->m_fFar, 9.0f);
    EXPECT_EQ(d.l->m_fInnerAngle, 0.25f);
    EXPECT_EQ(d.l->m_afColor[1], 0.5f);
    EXPECT_EQ(d.l->m_uwVersion8Word, 7);
    EXPECT_EQ(d.l->m_ucShadowSlot, 15) << "the copy holds no shadow map";
    EXPECT_EQ(d.l->m_uwShadowDistance, 0x0042) << "not copied";
    EXPECT_EQ(d.l->m_uwDayKeyMask, 0x0081);
    ASSERT_EQ(d.l->m_ucDayKeyCount, 16);
    EXPECT_NE(d.l->m_pstDayKeys, source.l->m_pstDayKeys);
    EXPECT_EQ(d.l->m_pstDayKeys[7].m_fIntensity, 0.75f);

    // Copying onto itself changes nothing.
    LIG_fn_vCopyLight(d.l, d.l, nullptr);
    EXPECT_EQ(d.l->m_ucDayKeyCount, 16);
}

TEST(Light, BoundsByKind) {
    const MATH_st_Vector up{0.0f, 0.0f, 1.0f}, at{10.0f, 20.0f, 30.0f};
    GEO_st_Box box;
    for (uint8_t kind : {uint8_t(0), LIG_k_KindDirectional}) {
        LtLight t(kind);
        LIG_fn_vComputeLightBounds(t.l, &up, &at, &box);
        EXPECT_EQ(box.stMin.x, -1.0f) << int(kind);
        EXPECT_EQ(box.stMax.z, 1.0f) << int(kind);
    }
    // Point lights: the larger of far and second range, unless bit 15.
    LtLight point(LIG_k_KindPoint);
    point.l->m_fFar = 5.0f;
    point.l->m_fInfluenceRange = 8.0f;
    LIG_fn_vComputeLightBounds(point.l, &up, &at, &box);
    EXPECT_EQ(box.stMin.x, 2.0f);
    EXPECT_EQ(box.stMax.z, 38.0f);
    point.l->m_uwFlags = LIG_k_FlagFarBoundsOnly;
    LIG_fn_vComputeLightBounds(point.l, &up, &at, &box);
    EXPECT_EQ(box.stMax.z, 35.0f);
    // A spot light along +z: the cap at far spreads tan(outer / 2) x far in x and y.
    LtLight spot(LIG_k_KindSpot);
    spot.l->m_fFar = 10.0f;
    spot.l->m_fOuterAngle = 2.0f * std::atan(0.5f);
    LIG_fn_vComputeLightBounds(spot.l, &up, &at, &box);
    EXPECT_FLOAT_EQ(box.stMin.x, 5.0f);
    EXPECT_FLOAT_EQ(box.stMax.y, 25.0f);
    EXPECT_FLOAT_EQ(box.stMin.z, 30.0f);
    EXPECT_FLOAT_EQ(box.stMax.z, 40.0f);
}

TEST(Light, ColourSettersAndReset) {
    const uint8_t hdr = GDRV_g_bUseHDR;
    GDRV_g_bUseHDR = 0;
    LtLight t(LIG_k_KindPoint);
    LIG_st_Light* l = t.l;
    l->m_fIntensity = 0.5f;
    LIG_fn_vSetPackedColor(l, 0xFFFF8000u);
    EXPECT_FLOAT_EQ(l->m_afColor[0], 0.5f);
    EXPECT_FLOAT_EQ(l->m_afColor[1], 128.0f / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(l->m_afColor[3], 0.5f);
    // Intensity 4 without high dynamic range counts as 1: red doubles.
    LIG_fn_vSetIntensity(l, 4.0f);
    EXPECT_FLOAT_EQ(l->m_afColor[0], 1.0f);
    EXPECT_EQ(l->m_fIntensity, 1.0f);
    // Reset: the stored intensity and the packed colour.
    LIG_fn_vStoreResetIntensity(l, 0.25f);
    l->m_uwResetShadowDistance = 0x5000;
    LIG_fn_vResetLight(l);
    EXPECT_EQ(l->m_fIntensity, 0.25f);
    EXPECT_FLOAT_EQ(l->m_afColor[0], 0.25f);
    EXPECT_FLOAT_EQ(l->m_afColor[3], 1.0f) << "alpha is not multiplied";
    EXPECT_EQ(l->m_uwShadowDistance, 0x5000);
    GDRV_g_bUseHDR = hdr;
}

// A key whose matrix turns the light's Y axis by the angle about z.
void SetKey(LIG_st_Light* l, uint32_t index, float red, float intensity, float far, uint32_t flags = 0) {
    LIG_st_DayKey& k = l->m_pstDayKeys[index];
    k = LIG_st_DayKey{};
    k.m_afColor[0] = red;
    k.m_afColor[3] = 1.0f;
    k.m_stMatrix = MATH_g_stIdentityMatrix;
    k.m_fIntensity = intensity;
    k.m_fFar = far;
    k.m_fNear = 1.0f;
    k.m_fSecondRange = far;
    k.m_ulFlags = flags;
    l->m_uwDayKeyMask |= uint16_t(1u << index);
}

TEST(Light, DayKeysBlendJumpAndPublishTheTime) {
    LtLight t(LIG_k_KindPoint);
    LIG_st_Light* l = t.l;
    LIG_fn_vReserveDayKeys(l, 16);
    SetKey(l, 7, 0.2f, 1.0f, 10.0f);
    SetKey(l, 8, 0.6f, 0.5f, 20.0f);
    // t = 0.5 lies halfway between key 7 (0.4666667) and key 8 (0.5333333).
    LIG_fn_vEvaluateDayKeys(l, 0.5f, 6.0f, 30.0f);
    EXPECT_NEAR(l->m_fIntensity, 0.75f, 1e-5f);
    EXPECT_NEAR(l->m_afColor[0], 0.4f * 0.75f, 1e-5f);
    EXPECT_NEAR(l->m_fFar, 15.0f, 1e-4f);
    EXPECT_NEAR(l->m_afFinalColor[0], l->m_afColor[0], 1e-6f);
    EXPECT_EQ(LIG_g_fDayFraction, 0.5f);
    EXPECT_FLOAT_EQ(LIG_g_fDayHour, 18.0f);
    // Hours past midnight wrap: 6 + 24 x 0.9 = 27.6 gives 3.6.
    LIG_fn_vEvaluateDayKeys(l, 0.9f, 6.0f, 30.0f);
    EXPECT_NEAR(LIG_g_fDayHour, 3.6f, 1e-4f);

    // Key 8 with flag bit 0: key 7 holds until 8's time, then the colour jumps.
    l->m_pstDayKeys[8].m_ulFlags = 1;
    LIG_fn_vEvaluateDayKeys(l, 0.52f, 0.0f, 24.0f);
    EXPECT_NEAR(l->m_afColor[0], 0.2f, 1e-6f);
    EXPECT_EQ(l->m_fFar, 10.0f);
    LIG_fn_vEvaluateDayKeys(l, 8.0f / 15.0f, 0.0f, 24.0f);
    EXPECT_NEAR(l->m_afColor[0], 0.3f, 1e-6f);
    EXPECT_EQ(l->m_fFar, 20.0f);

    // No keys at all: nothing changes.
    l->m_uwDayKeyMask = 0;
    l->m_fFar = 99.0f;
    LIG_fn_vEvaluateDayKeys(l, 0.5f, 0.0f, 24.0f);
    EXPECT_EQ(l->m_fFar, 99.0f);
    // A smaller key array clears the mask bits it no longer holds.
    l->m_uwDayKeyMask = 0x8101;
    LIG_fn_vReserveDayKeys(l, 8);
    EXPECT_EQ(l->m_uwDayKeyMask, 0x0001);
    EXPECT_EQ(LIG_fn_lHighestMaskBit(0x8101), 15);
    EXPECT_EQ(LIG_fn_lHighestMaskBit(0), -1);
}

TEST(Light, SetDayKeyStoresTheStateWithoutItsIntensity) {
    LtLight t(LIG_k_KindPoint);
    LIG_st_Light* l = t.l;
    l->m_fIntensity = 2.0f;
    l->m_afColor[0] = 1.0f;
    l->m_fFar = 12.0f;
    LIG_fn_vSetDayKey(l, 5);
    EXPECT_EQ(l->m_uwDayKeyMask, 1u << 5);
    ASSERT_EQ(l->m_ucDayKeyCount, 16);
    EXPECT_EQ(l->m_pstDayKeys[5].m_afColor[0], 0.5f);
    EXPECT_EQ(l->m_pstDayKeys[5].m_fFar, 12.0f);
    LIG_fn_vClearDayKey(l, 5);
    EXPECT_EQ(l->m_uwDayKeyMask, 0);
}

}  // namespace
