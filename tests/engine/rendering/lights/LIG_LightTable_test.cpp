// The light table: ids reused last-freed first, capacity rules, the refusal
// of a 65,536th slot, the view-space data and the distance fades.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/Kit.h"

namespace {

struct LtTable {
    std::vector<LIG_st_Light*> lights;
    std::vector<MATH_st_Matrix> matrices = std::vector<MATH_st_Matrix>(8, MATH_g_stIdentityMatrix);
    LtTable() { LIG_fn_vInitLightTable(); }
    ~LtTable() {
        for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
        LIG_fn_vCloseLightTable();
    }
    LIG_st_Light* make(uint8_t kind) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        l->m_ucKind = kind;
        l->m_pstMatrix = &matrices[lights.size() % matrices.size()];
        lights.push_back(l);
        return l;
    }
};

TEST(LightTable, IdsAreReusedLastFreedFirst) {
    LtTable t;
    EXPECT_EQ(LIG_fn_ulLightTableCapacity(), 64u);
    EXPECT_EQ(LIG_fn_ulFreeIdCapacity(), 16u);
    LIG_st_Light* a = t.make(LIG_k_KindPoint);
    LIG_st_Light* b = t.make(LIG_k_KindPoint);
    LIG_st_Light* c = t.make(LIG_k_KindPoint);
    for (LIG_st_Light* l : {a, b, c}) LIG_fn_vRegisterLight(l);
    EXPECT_EQ(a->m_uwSlotId, 0);
    EXPECT_EQ(b->m_uwSlotId, 1);
    EXPECT_EQ(c->m_uwSlotId, 2);
    LIG_fn_vReleaseLightSlot(b);
    LIG_fn_vReleaseLightSlot(a);
    LIG_fn_vReleaseLightSlot(a);  // twice: the id is pushed once
    EXPECT_EQ(LIG_fn_ulFreeIdCount(), 2u);
    LIG_st_Light* d = t.make(LIG_k_KindSpot);
    LIG_st_Light* e = t.make(LIG_k_KindSpot);
    LIG_fn_vRegisterLight(d);
    LIG_fn_vRegisterLight(e);
    EXPECT_EQ(d->m_uwSlotId, 0);
    EXPECT_EQ(e->m_uwSlotId, 1);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(1), e);
    EXPECT_EQ(LIG_fn_ulRegisteredLightCount(), 3u);
    // A light holding a slot keeps it.
    LIG_fn_vRegisterLight(d);
    EXPECT_EQ(d->m_uwSlotId, 0);
    EXPECT_EQ(LIG_fn_ulLightTableCount(), 3u);
    // A reserve takes any capacity that holds the count; light-table
    // requests round to four entries, free-id requests to eight.
    LIG_fn_vReserveLightTable(2);
    EXPECT_EQ(LIG_fn_ulLightTableCapacity(), 4u) << "2 rounds to 4, which holds the three";
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(2), c) << "the entries move with the block";
    LIG_fn_vReserveLightTable(65);
    EXPECT_EQ(LIG_fn_ulLightTableCapacity(), 68u);
    LIG_fn_vReserveFreeIdList(17);
    EXPECT_EQ(LIG_fn_ulFreeIdCapacity(), 24u);
    // Clearing keeps the memory and hands no id out twice.
    LIG_fn_vClearLightTable();
    EXPECT_EQ(LIG_fn_ulLightTableCount(), 0u);
    EXPECT_EQ(LIG_fn_ulLightTableCapacity(), 68u);
    EXPECT_EQ(d->m_uwSlotId, LIG_k_NoSlot);
}

TEST(LightTable, TheSlotPast65535IsRefused) {
    LtTable t;
    LIG_st_Light* l = t.make(LIG_k_KindPoint);
    // Fill every id with the same record: the table only counts slots here.
    std::vector<LIG_st_Light> filler(LIG_k_NoSlot);
    for (LIG_st_Light& f : filler) {
        f = LIG_st_Light{};
        f.m_uwSlotId = LIG_k_NoSlot;
        LIG_fn_vRegisterLight(&f);
    }
    EXPECT_EQ(filler.back().m_uwSlotId, 0xFFFE);
    kit::DbgCapture capture;
    LIG_fn_vRegisterLight(l);
    EXPECT_EQ(l->m_uwSlotId, LIG_k_NoSlot);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "65535"));
    // A freed id is taken again.
    LIG_fn_vReleaseLightSlot(&filler[7]);
    LIG_fn_vRegisterLight(l);
    EXPECT_EQ(l->m_uwSlotId, 7);
    LIG_fn_vReleaseLightSlot(l);
    for (LIG_st_Light& f : filler) LIG_fn_vReleaseLightSlot(&f);
}

TEST(LightTable, ViewSpaceDataByKindAndCasters) {
    LtTable t;
    MATH_st_Matrix view = MATH_g_stIdentityMatrix;
    view.T = {0.0f, 0.0f, -10.0f};  // the camera 10 units up the z axis
    LIG_st_Light* spot = t.make(LIG_k_KindSpot);
    spot->m_pstMatrix->Y = {0.0f, 0.0f, -1.0f};
    spot->m_pstMatrix->T = {1.0f, 2.0f, 3.0f};
    LIG_st_Light* sun = t.make(LIG_k_KindDirectional);
    sun->m_pstMatrix->Y = {0.0f, 1.0f, 0.0f};
    sun->m_pstMatrix->T = {5.0f, 5.0f, 5.0f};
    LIG_st_Light* caster = t.make(LIG_k_KindPoint);
    caster->m_uwFlags = LIG_k_FlagCastsShadows;
    caster->m_pstMatrix->X = {0.0f, 1.0f, 0.0f};
    caster->m_pstMatrix->T = {0.0f, 0.0f, 4.0f};
    LIG_st_Light* cleared = t.make(LIG_k_KindPoint);
    for (LIG_st_Light* l : {spot, sun, caster, cleared}) LIG_fn_vRegisterLight(l);
    // A cleared entry is skipped: its light keeps the identity entry.
    const uint16_t clearedId = cleared->m_uwSlotId;
    LIG_fn_vReleaseLightSlot(cleared);
    LIG_fn_vComputeViewSpaceLights(&view);
    const MATH_st_Matrix* s = LIG_fn_pstLightRecord(spot->m_uwSlotId);
    EXPECT_EQ(s->Y.z, -1.0f);
    EXPECT_EQ(s->T.z, -7.0f);
    EXPECT_EQ(s->X.x, 1.0f) << "row 0 keeps what it held";
    const MATH_st_Matrix* d = LIG_fn_pstLightRecord(sun->m_uwSlotId);
    EXPECT_EQ(d->Y.y, 1.0f);
    EXPECT_EQ(d->T.x, 0.0f) << "a directional light has no position";
    const MATH_st_Matrix* c = LIG_fn_pstLightRecord(caster->m_uwSlotId);
    EXPECT_EQ(c->X.y, 1.0f) << "casters take the whole product";
    EXPECT_EQ(c->T.z, -6.0f);
    EXPECT_EQ(LIG_fn_pstLightRecord(clearedId)->T.z, 0.0f);
    float d2 = 0.0f;
    EXPECT_FLOAT_EQ(LIG_fn_fGetViewDistanceSquared(spot, &d2), 1.0f + 4.0f + 49.0f);
    EXPECT_FLOAT_EQ(d2, 54.0f);
}

TEST(LightTable, DistanceFades) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t flags;
        float distance;
        float shadowFade;  // -1: not written
        float lightFade;
        uint16_t bits;  // of 0x0002, 0x1000, 0x2000
    };
    const Case cases[] = {
        {"spot inside both starts", LIG_k_KindSpot, LIG_k_FlagShadowMap, 300.0f, 1.0f, 1.0f, 0},
        {"spot fading its shadow", LIG_k_KindSpot, LIG_k_FlagShadowMap, 450.0f, 0.875f, 1.0f, LIG_k_FlagShadowFading},
        // At the start the fading formula runs (and flags the fade); a hair
        // before it, not.
        {"spot at the shadow fade start", LIG_k_KindSpot, LIG_k_FlagShadowMap, 400.0f, 1.0f, 1.0f,
         LIG_k_FlagShadowFading},
        {"spot just before the shadow fade start", LIG_k_KindSpot, LIG_k_FlagShadowMap, 399.99997f, 1.0f, 1.0f, 0},
        {"spot just past the shadow fade start", LIG_k_KindSpot, LIG_k_FlagShadowMap, 400.00003f, 1.0f, 1.0f,
         LIG_k_FlagShadowFading},
        {"spot past the shadow end", LIG_k_KindSpot, LIG_k_FlagShadowMap, 900.0f, 0.0f, 1.0f,
         LIG_k_FlagShadowFading | LIG_k_FlagShadowFadedOut},
        {"spot without bit 5", LIG_k_KindSpot, 0, 900.0f, -1.0f, 1.0f, 0},
        {"point at the light fade start", LIG_k_KindPoint, 0, 1000.0f, -1.0f, 1.0f, 0},
        {"point halfway", LIG_k_KindPoint, 0, 1500.0f, -1.0f, 0.5f, 0},
        {"point past the light fade end", LIG_k_KindPoint, 0, 3000.0f, -1.0f, 0.0f, LIG_k_FlagLightFadedOut},
        {"directional", LIG_k_KindDirectional, LIG_k_FlagShadowMap, 1e6f, -1.0f, 1.0f, 0},
        {"cube-map", LIG_k_KindCubeMap, LIG_k_FlagShadowMap, 1e6f, -1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        LtTable t;
        LIG_st_Light* l = t.make(c.kind);
        l->m_afThirdRange[0] = 1000.0f;
        l->m_afThirdRange[1] = 2000.0f;
        // Stale bits go first.
        l->m_uwFlags = uint16_t(c.flags | LIG_k_FlagShadowFading | LIG_k_FlagLightFadedOut | LIG_k_FlagShadowFadedOut);
        l->m_fShadowFade = -1.0f;
        l->m_pstMatrix->T = {c.distance, 0.0f, 0.0f};
        LIG_fn_vRegisterLight(l);
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        EXPECT_FLOAT_EQ(l->m_fLightFade, c.lightFade) << c.what;
        EXPECT_FLOAT_EQ(l->m_fShadowFade, c.shadowFade) << c.what;
        EXPECT_EQ(l->m_uwFlags & 0x3002, c.bits) << c.what;
    }
}

// A fade start that is not positive (or not a number) lets no light skip
// the fading formula, however near: a start of -100 is not a start of 100.
TEST(LightTable, StartsThatAreNotPositiveNeverSkipTheFade) {
    struct Case {
        const char* what;
        float shadowStart, lightStart, distance;
        uint16_t bits;  // of 0x0002, 0x1000, 0x2000
    };
    const Case cases[] = {
        {"shadow start 0, at the light", 0.0f, 1000.0f, 0.0f, LIG_k_FlagShadowFading},
        {"shadow start -100, at 50", -100.0f, 1000.0f, 50.0f, LIG_k_FlagShadowFading},
        {"shadow start not a number", std::numeric_limits<float>::quiet_NaN(), 1000.0f, 50.0f,
         LIG_k_FlagShadowFading},
        {"light start -100, at 50 (no shadow flags)", 400.0f, -100.0f, 50.0f, 0},
    };
    for (const Case& c : cases) {
        LtTable t;
        LIG_st_Light* l = t.make(LIG_k_KindSpot);
        l->m_afSecondRange[0] = c.shadowStart;
        l->m_afThirdRange[0] = c.lightStart;
        l->m_afThirdRange[1] = 2000.0f;
        l->m_uwFlags = LIG_k_FlagShadowMap;
        l->m_fLightFade = -1.0f;
        l->m_pstMatrix->T = {c.distance, 0.0f, 0.0f};
        LIG_fn_vRegisterLight(l);
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        EXPECT_EQ(l->m_uwFlags & 0x3002, c.bits) << c.what;
        // The light fade takes the formula too: 1 - (d - start) / (end - start).
        const float d = c.distance, ls = c.lightStart;
        const float lightFade = ls > 0.0f && d < ls ? 1.0f : 1.0f - (d - ls) / (2000.0f - ls);
        EXPECT_EQ(std::bit_cast<uint32_t>(l->m_fLightFade), std::bit_cast<uint32_t>(lightFade)) << c.what;
    }
}

// The fades of one light over successive frames: each frame's values replace
// the last ones whatever they were, a zero fade included over a negative zero.
TEST(LightTable, FadesFollowTheLightFromFrameToFrame) {
    LtTable t;
    LIG_st_Light* l = t.make(LIG_k_KindSpot);
    l->m_afThirdRange[0] = 1000.0f;
    l->m_afThirdRange[1] = 2000.0f;
    l->m_uwFlags = LIG_k_FlagShadowMap;
    l->m_fLightFade = -0.0f;
    l->m_fShadowFade = -0.0f;
    LIG_fn_vRegisterLight(l);
    struct Frame {
        float distance, shadowFade, lightFade;
        uint16_t bits;
    };
    const Frame frames[] = {
        {3000.0f, 0.0f, 0.0f, LIG_k_FlagShadowFading | LIG_k_FlagShadowFadedOut | LIG_k_FlagLightFadedOut},
        {1500.0f, 0.0f, 0.5f, LIG_k_FlagShadowFading | LIG_k_FlagShadowFadedOut},
        {450.0f, 0.875f, 1.0f, LIG_k_FlagShadowFading},
        {100.0f, 1.0f, 1.0f, 0},
        {100.0f, 1.0f, 1.0f, 0},
        {1500.0f, 0.0f, 0.5f, LIG_k_FlagShadowFading | LIG_k_FlagShadowFadedOut},
    };
    for (const Frame& f : frames) {
        l->m_pstMatrix->T = {f.distance, 0.0f, 0.0f};
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        // Bit for bit: +0, not a negative zero left from before.
        EXPECT_EQ(std::bit_cast<uint32_t>(l->m_fLightFade), std::bit_cast<uint32_t>(f.lightFade)) << f.distance;
        EXPECT_EQ(std::bit_cast<uint32_t>(l->m_fShadowFade), std::bit_cast<uint32_t>(f.shadowFade)) << f.distance;
        EXPECT_EQ(l->m_uwFlags & 0x3002, f.bits) << f.distance;
        EXPECT_TRUE(l->m_uwFlags & LIG_k_FlagShadowMap);
    }
}

// The fades of many lights of every kind at once, as a view draws them: each
// light's fades and flags against the rules worked out plainly from its
// view-space distance (with the square root every time), bit for bit, over
// two views. The lights are those of the light benchmark, once with their own
// fade distances (every light well inside them) and once with distances that
// their positions straddle, so that every branch of the fades runs.
TEST(LightTable, FadesOfManyLightsFollowThePlainRules) {
    struct Expected {
        float light, shadow;
        uint16_t flags;
    };
    auto rules = [](const LIG_st_Light& l, float lightFade, float shadowFade, uint16_t flags, const MATH_st_Vector& p) {
        Expected x{lightFade, shadowFade, uint16_t(flags & 0xCFFDu)};
        if (l.m_ucKind != LIG_k_KindPoint && l.m_ucKind != LIG_k_KindSpot) {
            x.light = 1.0f;
            return x;
        }
        const float d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        auto fade = [d](float start, float end) { return 1.0f - (d - start) / (end - start); };
        const float ls = l.m_afThirdRange[0], le = l.m_afThirdRange[1];
        x.light = d < ls ? 1.0f : d < le ? fade(ls, le) : 0.0f;
        if (!(d < ls) && !(d < le)) x.flags |= LIG_k_FlagLightFadedOut;
        if (flags & LIG_k_FlagShadowMap) {
            const float ss = l.m_afSecondRange[0], se = l.m_afSecondRange[1];
            x.shadow = d < ss ? 1.0f : d < se ? fade(ss, se) : 0.0f;
            if (!(d < ss)) x.flags |= LIG_k_FlagShadowFading;
            if (!(d < ss) && !(d < se)) x.flags |= LIG_k_FlagShadowFadedOut;
        }
        return x;
    };
    struct Ranges {
        const char* what;
        bool own;  // the lights keep the distances they are created with
        float shadowStart, shadowEnd, lightStart, lightEnd;
        uint32_t digest;  // of every light's fades and flags after both views
    };
    const Ranges sets[] = {
        {"created fade distances", true, 0.0f, 0.0f, 0.0f, 0.0f, 1856866501u},
        {"fade distances the lights straddle", false, 30.0f, 50.0f, 40.0f, 60.0f, 242640168u},
    };
    constexpr uint32_t kLights = 1000;
    const uint8_t kinds[4] = {LIG_k_KindPoint, LIG_k_KindSpot, LIG_k_KindDirectional, LIG_k_KindCubeMap};
    for (const Ranges& set : sets) {
        LtTable t;
        t.matrices.assign(kLights, MATH_g_stIdentityMatrix);
        for (uint32_t i = 0; i < kLights; ++i) {
            const float a = 0.01f * float(i);
            MATH_st_Matrix& m = t.matrices[i];
            m.X = {std::cos(a), std::sin(a), 0.0f};
            m.Y = {-std::sin(a), std::cos(a), 0.0f};
            m.T = {float(i % 37), float(i % 11) * 3.0f, float(i % 5)};
            LIG_st_Light* l = t.make(kinds[i % 4]);
            l->m_pstMatrix = &m;
            // Stale fade bits and values that the first view must replace.
            l->m_uwFlags = uint16_t(((i % 2) ? LIG_k_FlagCastsShadows : LIG_k_FlagShadowMap) | LIG_k_FlagShadowFading |
                                    LIG_k_FlagLightFadedOut | LIG_k_FlagShadowFadedOut);
            l->m_fLightFade = -1.0f;
            l->m_fShadowFade = -1.0f;
            if (!set.own) {
                l->m_afSecondRange[0] = set.shadowStart;
                l->m_afSecondRange[1] = set.shadowEnd;
                l->m_afThirdRange[0] = set.lightStart;
                l->m_afThirdRange[1] = set.lightEnd;
            }
            LIG_fn_vRegisterLight(l);
        }
        MATH_st_Matrix view = MATH_g_stIdentityMatrix;
        view.X = {0.8f, 0.0f, -0.6f};
        view.Z = {0.6f, 0.0f, 0.8f};
        uint32_t digest = 2166136261u;
        for (float back : {-30.0f, -45.0f}) {
            view.T = {-5.0f, -2.0f, back};
            std::vector<Expected> before(kLights);
            for (uint32_t i = 0; i < kLights; ++i) {
                const LIG_st_Light* l = t.lights[i];
                before[i] = {l->m_fLightFade, l->m_fShadowFade, l->m_uwFlags};
            }
            LIG_fn_vComputeViewSpaceLights(&view);
            for (uint32_t i = 0; i < kLights; ++i) {
                const LIG_st_Light* l = t.lights[i];
                const Expected x = rules(*l, before[i].light, before[i].shadow, before[i].flags,
                                         LIG_fn_pstLightRecord(l->m_uwSlotId)->T);
                ASSERT_EQ(std::bit_cast<uint32_t>(l->m_fLightFade), std::bit_cast<uint32_t>(x.light))
                    << set.what << ", light " << i << ", view at " << back;
                ASSERT_EQ(std::bit_cast<uint32_t>(l->m_fShadowFade), std::bit_cast<uint32_t>(x.shadow))
                    << set.what << ", light " << i << ", view at " << back;
                ASSERT_EQ(l->m_uwFlags, x.flags) << set.what << ", light " << i << ", view at " << back;
                for (uint32_t word : {std::bit_cast<uint32_t>(l->m_fLightFade),
                                      std::bit_cast<uint32_t>(l->m_fShadowFade), uint32_t(l->m_uwFlags)})
                    for (int b = 0; b < 4; ++b) digest = (digest ^ ((word >> (8 * b)) & 0xFFu)) * 16777619u;
            }
        }
        EXPECT_EQ(digest, set.digest) << set.what;
    }
}

}  // namespace
