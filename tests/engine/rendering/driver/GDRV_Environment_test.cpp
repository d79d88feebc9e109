// Time-of-day environments: the reader of every version, the key search and
// the day evaluation, blends and copies.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/detail/GDRV_Environment.h"
#include "engine/foundation/base/ByteStream.h"
#include "tools/light_writers/LightWriter.h"

namespace {

// Writes one record with the tools' own writer, so reader and writer are checked against each
// other.
std::vector<uint8_t> Bytes(const lightwrite::Environment& e) {
    ByteWriter w;
    lightwrite::write(w, e);
    return w.take();
}

TEST(Environment, EveryVersionConsumesExactlyItsBytes) {
    // Each version adds fields: the F keys count from version 2, the D keys and their mask from 3,
    // the sky value from 4. Older records leave those fields at the creation values 500, 0.5, 1
    // and 0.5.
    for (uint8_t version = 0; version <= 4; ++version) {
        lightwrite::Environment e;
        e.version = version;
        // The values differ from the creation values, so a field that was skipped or read by
        // mistake shows.
        e.keys[3].d = 0.75f;
        e.keys[3].f = {1.0f, 2.0f, 3.0f};
        e.maskD = 0x8;
        e.sky = 0.25f;
        std::vector<uint8_t> bytes = Bytes(e);
        ASSERT_EQ(bytes.size(), lightwrite::environmentBytes(version)) << int(version);
        bytes.push_back(0xEE);   // the next record's first byte
        ByteReader data(bytes.data(), bytes.size());
        GDRV_st_Environment* env = GDRV_fn_pstCreateEnvironment();
        // Not a valid version, so the check below proves that the reader wrote the result.
        uint8_t read = 99;
        GDRV_fn_vReadEnvironment(env, &data, &read);
        EXPECT_TRUE(data.ok()) << int(version);
        EXPECT_EQ(read, version);
        // One byte left means an exact read: reading too far would take the extra byte, and
        // stopping early would leave more.
        EXPECT_EQ(data.remaining(), 1u) << int(version);
        EXPECT_EQ(env->afKeysD[3], version >= 3 ? 0.75f : 0.5f) << int(version);
        EXPECT_EQ(env->ulMaskD, version >= 3 ? 0x8u : 1u) << int(version);
        EXPECT_EQ(env->aafKeysF[3][2], version >= 2 ? 3.0f : 500.0f) << int(version);
        EXPECT_EQ(env->fSky, version >= 4 ? 0.25f : 0.5f) << int(version);
        GDRV_fn_vDestroyEnvironment(env);
        // Cut short: nothing changes and the reader fails.
        ByteReader cut(bytes.data(), bytes.size() - 2);
        GDRV_st_Environment* untouched = GDRV_fn_pstCreateEnvironment();
        GDRV_fn_vReadEnvironment(untouched, &cut, &read);
        EXPECT_FALSE(cut.ok());
        EXPECT_EQ(untouched->fSky, 0.5f);
        // A failed read also reports version 0, which is a valid version too, so a caller has to
        // ask the reader whether it succeeded.
        EXPECT_EQ(read, 0);
        GDRV_fn_vDestroyEnvironment(untouched);
    }
}

TEST(Environment, VersionZeroMakesOneKeyPerGroup) {
    lightwrite::Environment e;
    e.version = 0;
    e.fogFlags = 0x09;
    e.fogStart = 7.0f;
    e.fogColour = 0xFF112233u;
    e.ambient[0] = {0.1f, 0.2f, 0.3f};
    e.ambient[1] = {0.4f, 0.5f, 0.6f};
    const std::vector<uint8_t> bytes = Bytes(e);
    ByteReader data(bytes.data(), bytes.size());
    GDRV_st_Environment env;
    // A local environment needs its defaults set by hand, because a version 0 record does not fill
    // every field.
    GDRV_fn_vInitEnvironmentDefaults(&env);
    uint8_t version = 9;
    GDRV_fn_vReadEnvironment(&env, &data, &version);
    EXPECT_EQ(version, 0);
    // Mask 1 means that only key 0 is set, so the single values of the old format hold for the
    // whole day.
    for (const GDRV_st_ColourDayKeys& g : env.astColourKeys) EXPECT_EQ(g.ulMask, 1u);
    EXPECT_EQ(env.ulMaskE, 1u);
    EXPECT_EQ(env.astColourKeys[0].aafColours[0][1], 0.2f);
    EXPECT_EQ(env.astColourKeys[1].aafColours[0][2], 0.6f);
    EXPECT_EQ(env.astColourKeys[2].aafColours[0][0], 1.0f);
    EXPECT_EQ(env.astFogKeys[0].fStart, 7.0f);
    EXPECT_EQ(env.astFogKeys[0].ulColour, 0xFF112233u);
    EXPECT_EQ(env.ucFogFlags, 0x09);
}

TEST(Environment, DayEvaluationFindsTheKeysAroundTheTime) {
    GDRV_st_Environment e;
    GDRV_fn_vInitEnvironmentDefaults(&e);
    // Keys 0 and 7 of group A at t = 0.2: u = 0.2 / 0.4666667.
    GDRV_st_ColourDayKeys& a = e.astColourKeys[0];
    // Bit k of the mask stands for key k, which lies at k / 15 of the day; 0x81 sets keys 0 and 7.
    a.ulMask = 0x81;
    for (float& c : a.aafColours[0]) c = 0.0f;
    for (float& c : a.aafColours[7]) c = 1.0f;
    a.afIntensities[7] = 2.0f;
    GDRV_fn_vEvaluateDayTime(&e, 0.2f);
    const float u = 0.2f / (7.0f / 15.0f);
    EXPECT_NEAR(u, 0.4285714f, 1e-6f);
    // Each key's colour is multiplied by its intensity before the blend: 0 at key 0 and 1 x 2 at
    // key 7 give 2u, about 0.857. Blending colour and intensity separately would give another
    // result.
    EXPECT_NEAR(e.stAmbient.m_aafColors[0][0], 2.0f * u, 1e-5f);
    EXPECT_NEAR(e.stAmbient.m_aafColors[0][3], 2.0f * u, 1e-5f) << "all four components";
    // t = 1.0: only key 15 can be the previous one; without it the highest
    // set key below stands alone.
    GDRV_fn_vEvaluateDayTime(&e, 1.0f);
    // Key 7 alone: colour 1 times intensity 2.
    EXPECT_FLOAT_EQ(e.stAmbient.m_aafColors[0][0], 2.0f);
    // Now keys 0 and 15 are set; at the end of the day key 15 decides alone, with 0.5 times 1.
    a.ulMask = 0x8001;
    for (float& c : a.aafColours[15]) c = 0.5f;
    a.afIntensities[15] = 1.0f;
    GDRV_fn_vEvaluateDayTime(&e, 1.0f);
    EXPECT_FLOAT_EQ(e.stAmbient.m_aafColors[0][0], 0.5f);
    // Fog keys 0xFF000000 and 0xFFFFFFFF halfway give 0xFF808080 (127.5 to the even 128).
    e.ulMaskE = (1u << 0) | (1u << 2);
    e.astFogKeys[0].ulColour = 0xFF000000u;
    e.astFogKeys[2].ulColour = 0xFFFFFFFFu;
    e.astFogKeys[0].fStart = 10.0f;
    e.astFogKeys[2].fStart = 20.0f;
    e.ucFogFlags = 0x09;
    // Time 1 / 15 is the place of key 1, which is not set, so it lies halfway between keys 0 and
    // 2: the start is (10 + 20) / 2 = 15.
    GDRV_fn_vEvaluateDayTime(&e, 1.0f / 15.0f);
    EXPECT_EQ(e.ulFogColour, 0xFF808080u);
    EXPECT_FLOAT_EQ(e.fFogStart, 15.0f);
    EXPECT_EQ(e.ucFogFlags, 0x09) << "the flags stay";
    // No F keys: (0, 1000, 100).
    e.ulMaskF = 0;
    GDRV_fn_vEvaluateDayTime(&e, 0.5f);
    EXPECT_EQ(e.afCurrentF[1], 1000.0f);
}

TEST(Environment, CreationValuesBlendAndCopies) {
    GDRV_st_Environment* e = GDRV_fn_pstCreateEnvironment();
    // 0x40 divided by 255, about 0.251; the fifth and sixth colours are this grey times 0.5 and
    // 1.3.
    const float grey = float(0x40) * 0.003921569f;
    EXPECT_FLOAT_EQ(e->stAmbient.m_aafColors[0][0], grey);
    EXPECT_FLOAT_EQ(e->stAmbient.m_aafColors[4][0], 0.5f * grey);
    EXPECT_FLOAT_EQ(e->stAmbient.m_aafColors[5][0], 1.3f * grey);
    EXPECT_EQ(e->fFogDensity, 0.3f);
    EXPECT_EQ(e->fSky, 0.5f);
    EXPECT_EQ(e->aafKeysF[9][2], 500.0f);
    // Blend: colours, sky and key floats; masks, flags and the position stay.
    GDRV_st_Environment b;
    GDRV_fn_vCopyEnvironment(&b, e);
    b.fSky = 1.5f;
    // The mask and the position are changed only in b, so that a blend that touched them would
    // show in the result.
    b.ulMaskE = 0xF;
    b.stAmbient.m_stPosition = {9.0f, 9.0f, 9.0f};
    b.astFogKeys[4].ulColour = 0xFFFFFFFFu;
    b.astColourKeys[1].afIntensities[2] = 3.0f;
    GDRV_st_Environment out;
    // The target starts as a copy, since the blend leaves some fields alone and they would
    // otherwise be unset.
    GDRV_fn_vCopyEnvironment(&out, e);
    // Halfway, the sky is (0.5 + 1.5) / 2 = 1 and the intensity (1 + 3) / 2 = 2; each byte of the
    // fog colour goes from 0 to 255 and rounds 127.5 up to 0x80.
    GDRV_fn_vLerpEnvironment(&out, e, &b, 0.5f);
    EXPECT_EQ(out.fSky, 1.0f);
    EXPECT_EQ(out.ulMaskE, 1u);
    EXPECT_EQ(out.stAmbient.m_stPosition.x, 0.0f);
    EXPECT_EQ(out.astFogKeys[4].ulColour, 0x80808080u);
    EXPECT_EQ(out.astColourKeys[1].afIntensities[2], 2.0f);
    // Key copies take the masks and keys only; the setters touch one fog key.
    GDRV_fn_vCopyEnvironmentKeys(e, &b);
    EXPECT_EQ(e->ulMaskE, 0xFu);
    // The sky value of b is 1.5, so 0.5 shows that the key copy left it alone.
    EXPECT_EQ(e->fSky, 0.5f);
    GDRV_fn_vSetFogKeyDensity(e, 3, 0.75f);
    GDRV_fn_vSetFogKeyColour(e, 16, 0x12345678u);   // no key 16
    EXPECT_EQ(e->astFogKeys[3].fDensity, 0.75f);
    GDRV_fn_vSetSkyValue(e, 0.125f);
    EXPECT_EQ(e->fSky, 0.125f);
    GDRV_fn_vDestroyEnvironment(e);
}

}  // namespace
