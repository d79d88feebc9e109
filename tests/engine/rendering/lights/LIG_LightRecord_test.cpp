// The light format: each version's groups, the fix-ups after reading, and
// records cut short or short of keys, which fail without reading past them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/rendering/lights/detail/LIG_LightRecord.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/Kit.h"
#include "tools/light_writers/LightWriter.h"

namespace {

struct Written {
    std::vector<uint8_t> data;
    std::vector<uint8_t> keys;
};

Written Write(const lightwrite::Light& l) {
    ByteWriter w;
    std::vector<uint32_t> keys;
    lightwrite::write(w, keys, l);
    ByteWriter k;
    for (uint32_t key : keys) k.u32(key);
    return {w.take(), k.take()};
}

// A light read from the record, destroyed with the fixture.
struct Read {
    LIG_st_Light* l = LIG_fn_pstCreateLight();
    bool ok = false;
    size_t dataLeft = 0, keysLeft = 0;
    explicit Read(const Written& w) {
        ByteReader data(w.data.data(), w.data.size());
        ByteReader keys(w.keys.data(), w.keys.size());
        ok = LIG_fn_bReadLight(l, data, keys);
        dataLeft = data.remaining();
        keysLeft = keys.remaining();
    }
    ~Read() { LIG_fn_vDestroyLight(l); }
};

lightwrite::Light Spot(uint8_t version) {
    lightwrite::Light l;
    l.kind = LIG_k_KindSpot;
    l.version = version;
    l.farRange = 8.0f;
    l.nearRange = 2.0f;
    l.innerAngle = 0.5f;
    l.outerAngle = 1.0f;
    l.secondRange = 9.0f;
    return l;
}

TEST(LightRecord, VersionZeroSpotFromHalfFloats) {
    lightwrite::Light l = Spot(0);
    l.colour = 0xFF804020u;
    l.intensity = 0.5f;
    const Read r(Write(l));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dataLeft, 0u);
    EXPECT_EQ(r.keysLeft, 0u) << "version 0 takes no keys";
    EXPECT_EQ(r.l->m_fFar, 8.0f);
    EXPECT_EQ(r.l->m_fNear, 2.0f);
    EXPECT_EQ(r.l->m_fInnerAngle, 0.5f);
    EXPECT_EQ(r.l->m_fOuterAngle, 1.0f);
    EXPECT_EQ(r.l->m_fInfluenceRange, 16.0f) << "twice the far range";
    EXPECT_EQ(r.l->m_afSecondRange[0], 400.0f);
    EXPECT_EQ(r.l->m_afSecondRange[1], 800.0f);
    EXPECT_EQ(r.l->m_afThirdRange[1], 600000.0f);
    EXPECT_EQ(r.l->m_uwVersion8Word, 256);
    // Versions 0 to 2 multiply the colour by the intensity.
    EXPECT_FLOAT_EQ(r.l->m_afColor[0], 128.0f / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(r.l->m_afColor[3], 1.0f);
    EXPECT_EQ(r.l->m_afFinalColor[0], r.l->m_afColor[0]);
    EXPECT_EQ(MATH_fn_fUFloat16ToFloat(r.l->m_uwStoredIntensity), 0.5f);
}

TEST(LightRecord, PrefixShadowFieldsAndRangesByVersion) {
    // Version 5's extra word with bit 0 gives flag 0x0008; version 6 has no extra word.
    lightwrite::Light five = Spot(5);
    five.extraWord = 1;
    const Read r5(Write(five));
    ASSERT_TRUE(r5.ok);
    EXPECT_EQ(r5.l->m_uwFlags & LIG_k_FlagExtraWord, LIG_k_FlagExtraWord);
    EXPECT_EQ(r5.dataLeft, 0u);
    lightwrite::Light six = Spot(6);
    six.extraWord = 1;   // not written
    const Read r6(Write(six));
    ASSERT_TRUE(r6.ok);
    EXPECT_EQ(r6.l->m_uwFlags & LIG_k_FlagExtraWord, 0);
    EXPECT_EQ(r6.dataLeft, 0u);

    // Version 2: bits 11 and 14 read the bias and the distance; 11 alone the bias.
    lightwrite::Light sun;
    sun.kind = LIG_k_KindDirectional;
    sun.version = 2;
    sun.flags = LIG_k_FlagCastsShadows | LIG_k_FlagSun;
    sun.shadowBias = 0.125f;
    MATH_fn_vFloatToUFloat16(&sun.shadowDistance, 150.0f);
    const Read rs(Write(sun));
    ASSERT_TRUE(rs.ok);
    EXPECT_EQ(rs.dataLeft, 0u) << "a directional light reads no ranges";
    EXPECT_EQ(rs.l->m_fShadowBias, 0.125f);
    EXPECT_EQ(MATH_fn_fUFloat16ToFloat(rs.l->m_uwShadowDistance), 150.0f);
    EXPECT_EQ(rs.l->m_uwResetShadowDistance, rs.l->m_uwShadowDistance);
    sun.flags = LIG_k_FlagCastsShadows;
    const Read rb(Write(sun));
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(rb.dataLeft, 0u);
    EXPECT_EQ(rb.l->m_fShadowBias, 0.125f);
    EXPECT_EQ(rb.l->m_uwShadowDistance, 0);

    // Version 7 reads the second range; fades from version 5.
    lightwrite::Light seven = Spot(7);
    seven.shadowFades = {100.0f, 200.0f, 0.0f, 0.0f};
    seven.lightFades = {1000.0f, 2000.0f};
    const Read r7(Write(seven));
    ASSERT_TRUE(r7.ok);
    EXPECT_EQ(r7.l->m_fInfluenceRange, 9.0f);
    EXPECT_EQ(r7.l->m_afSecondRange[1], 200.0f);
    EXPECT_EQ(r7.l->m_afThirdRange[0], 1000.0f);
}

TEST(LightRecord, DayKeyBlocksAreSkippedWholeWhenTheMaskIsZero) {
    struct Case {
        uint8_t version;
        size_t keyBytes;
    };
    for (const Case c : {Case{10, 768}, Case{11, 1152}}) {
        lightwrite::Light l = Spot(c.version);
        const Written w = Write(l);
        lightwrite::Light without = Spot(9);
        // Version 9 has everything version 10 has except the day keys and their mask.
        EXPECT_EQ(w.data.size(), Write(without).data.size() + 4 + c.keyBytes) << int(c.version);
        const Read r(w);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.dataLeft, 0u);
        EXPECT_EQ(r.l->m_pstDayKeys, nullptr) << "no keys allocated";
        EXPECT_EQ(r.l->m_uwDayKeyMask, 0);
    }
    // With a mask: sixteen keys, version 10's Y row only.
    lightwrite::Light ten = Spot(10);
    ten.dayKeyMask = 0xFFFF0003u;   // the high half is ignored
    ten.dayKeys[1].rows = {9, 9, 9, 0, 0, 1, 9, 9, 9};
    ten.dayKeys[1].intensity = 0.25f;
    ten.dayKeys[1].flags = 1;
    const Read r(Write(ten));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.l->m_uwDayKeyMask, 0x0003);
    ASSERT_EQ(r.l->m_ucDayKeyCount, 16);
    const LIG_st_DayKey& k = r.l->m_pstDayKeys[1];
    EXPECT_EQ(k.m_fIntensity, 0.25f);
    EXPECT_EQ(k.m_stMatrix.Y.z, 1.0f);
    EXPECT_EQ(k.m_stMatrix.X.x, 1.0f) << "X and Z stay identity";
    EXPECT_EQ(k.m_ulFlags, 1u);
}

TEST(LightRecord, KindsAndFixUps) {
    // Kind 0 fails in versions 0 to 2 and reads as a light without ranges later.
    for (uint8_t version : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(12)}) {
        lightwrite::Light l;
        l.kind = 0;
        l.version = version;
        kit::DbgCapture capture;
        const Read r(Write(l));
        EXPECT_EQ(r.ok, version > 2) << int(version);
        EXPECT_EQ(r.dataLeft, 0u) << int(version);
    }
    // Near 10, far 5: far becomes 10.005; equal angles open by 0.005.
    lightwrite::Light l = Spot(8);
    l.nearRange = 10.0f;
    l.farRange = 5.0f;
    l.secondRange = 4.0f;
    l.innerAngle = l.outerAngle = 0.5f;
    l.shadowFades = {800.0f, 400.0f, 0.0f, 0.0f};
    const Read r(Write(l));
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.l->m_fFar, 10.005f);
    EXPECT_FLOAT_EQ(r.l->m_fInfluenceRange, 10.005f);
    EXPECT_FLOAT_EQ(r.l->m_fOuterAngle, 0.505f);
    EXPECT_FLOAT_EQ(r.l->m_afSecondRange[1], 800.005f);
    EXPECT_EQ(r.l->m_uwVersion8Word, 256) << "a stored 0 becomes 256";
    // A version above 12 fails at once.
    lightwrite::Light future = Spot(12);
    Written w = Write(future);
    w.data[1] = 13;
    kit::DbgCapture capture;
    const Read rf(w);
    EXPECT_FALSE(rf.ok);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "version 13"));
}

TEST(LightRecord, CubeMapBlockAndKeys) {
    lightwrite::Light l;
    l.kind = LIG_k_KindCubeMap;
    l.version = 9;
    l.cubeMap.parameter2 = -7;
    l.cubeMap.state = 0xABCDu;
    l.cubeMap.cubeMapParameter = 42;
    l.cubeMapSetKey = 0x1234u;
    const Read r(Write(l));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dataLeft, 0u);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(r.l->m_ulCubeMapKey, 0x1234u);
    EXPECT_EQ(r.l->m_ulCubeMapParameter, 42u);
    ASSERT_NE(r.l->m_pstExtra, nullptr);
    EXPECT_EQ(r.l->m_pstExtra->m_lParam2, -7);
    EXPECT_EQ(r.l->m_pstExtra->m_ulState, 0xABCDu);
    EXPECT_EQ(r.l->m_pstCurve, nullptr) << "no loader: the curve does not load";
    EXPECT_EQ(r.l->m_ucCubeMapsRequested, 0);
    // Version 12 without a loader: every linked object's request fails and
    // is dropped, and the key list is read to its end.
    lightwrite::Light twelve = Spot(12);
    twelve.linkedObjects = {0x10, 0x11, 0x12};
    const Read r12(Write(twelve));
    ASSERT_TRUE(r12.ok);
    EXPECT_EQ(r12.keysLeft, 0u);
    EXPECT_EQ(r12.l->m_stObjects.m_ulCount, 0u);
    EXPECT_EQ(r12.l->m_poLink, nullptr);
    EXPECT_EQ(r12.l->m_uwFlags & LIG_k_FlagAttached, 0);
}

// Every version, every kind with ranges: a record cut at any byte, or a key
// list one key short, fails with a message and reads nothing past its end
// (the reader works on copies sized exactly, so ASan sees any over-read).
TEST(LightRecord, CutRecordsAndShortKeyListsFail) {
    for (uint8_t version = 0; version <= LIG_k_LastLightVersion; ++version) {
        for (uint8_t kind : {LIG_k_KindPoint, LIG_k_KindSpot, LIG_k_KindCubeMap}) {
            lightwrite::Light l = Spot(version);
            l.kind = kind;
            l.flags = LIG_k_FlagCastsShadows;
            l.dayKeyMask = 1;
            l.linkedObjects = {0x20};
            const Written whole = Write(l);
            for (size_t cut = 0; cut < whole.data.size(); ++cut) {
                const std::vector<uint8_t> bytes(whole.data.begin(), whole.data.begin() + long(cut));
                Written w{bytes, whole.keys};
                kit::DbgCapture capture;
                const Read r(w);
                ASSERT_FALSE(r.ok) << int(version) << " kind " << int(kind) << " cut " << cut;
                ASSERT_FALSE(capture.lines(DBG_k_Error).empty()) << int(version) << " cut " << cut;
            }
            if (whole.keys.empty()) continue;
            Written shortKeys = whole;
            shortKeys.keys.resize(whole.keys.size() - 4);
            kit::DbgCapture capture;
            const Read r(shortKeys);
            EXPECT_FALSE(r.ok) << int(version);
            EXPECT_TRUE(capture.contains(DBG_k_Error, "more keys")) << int(version);
        }
    }
}

}  // namespace
