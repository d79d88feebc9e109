// A game object's own environment component: creation and release, the
// reader of its record (through the renderer's environment reader), its copy
// and key lookup, and its relocation by a real compaction.
#include <cstring>
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/game/objects/detail/OBJ_Environment.h"
#include "tests/kit/CompactionKit.h"

namespace {

struct OenvComponent {
    OBJ_st_Environment* c = OBJ_fn_poNewEnvironment();
    OenvComponent() { ++c->m_uwReferenceCount; }
    ~OenvComponent() { OBJ_fn_vReleaseEnvironment(c); }
};

// Environment data of a version: the flags (bit 2 when a version byte
// follows), the fog words, the ambient position, six colours whose red is
// `red` + slot, and what the version adds.
std::vector<uint8_t> OenvData(int version, float red, bool versionByte = true) {
    ByteWriter w;
    w.u8(versionByte ? 0x4 | 0x8 : 0x8);
    if (versionByte) w.u8(uint8_t(version));
    w.u32(0xFF102030);
    w.f32(0.3f);
    w.f32(10.0f);
    w.f32(1.0f);
    w.zeros(12);
    for (int slot = 0; slot < 6; ++slot) {
        w.f32(red + float(slot));
        w.f32(0.5f);
        w.f32(0.25f);
    }
    if (version >= 1) w.zeros(16);
    if (version >= 2) w.zeros(4);
    if (version >= 3) w.zeros(4);
    if (version >= 1) w.zeros(16 * (version >= 3 ? 93 : version == 2 ? 89 : 77));
    if (version >= 4) w.f32(0.5f);
    return w.take();
}

TEST(ObjectEnvironment, StartsWithTheDefaultsAndNoKey) {
    OBJ_st_Environment* c = OBJ_fn_poNewEnvironment();
    EXPECT_EQ(c->m_uwReferenceCount, 0);
    EXPECT_EQ(c->m_ucByte, 0);
    EXPECT_EQ(c->m_ulKey, 0xFFFFFFFFu);
    ASSERT_NE(c->m_pstEnvironment, nullptr);
    // The ambient block of the creation values: 0x40 grey, half of it from
    // above and 1.3 times it from below.
    const float grey = float(0x40) * 0.003921569f;
    const auto& cube = c->m_pstEnvironment->stAmbient.m_aafColors;
    for (int face = 0; face < 4; ++face) EXPECT_FLOAT_EQ(cube[face][0], grey) << face;
    EXPECT_FLOAT_EQ(cube[4][1], 0.5f * grey);
    EXPECT_FLOAT_EQ(cube[5][2], 1.3f * grey);
    EXPECT_FLOAT_EQ(cube[5][3], 1.0f);
    EXPECT_EQ(OBJ_fn_pGetEnvironmentRecord(c), nullptr);   // key -1 has no shared record
    c->m_ulKey = 0x1234;
    EXPECT_EQ(OBJ_fn_pGetEnvironmentRecord(c), nullptr);   // nor a key nothing loaded
    // Released without a reference taken: freed, not wrapped to 65535 and kept.
    OBJ_fn_vReleaseEnvironment(c);
}

TEST(ObjectEnvironment, ReadsWhatEachVersionHolds) {
    struct Case {
        const char* what;
        uint32_t recordVersion;
        int environmentVersion;
        bool versionByte;
        int ownByte;         // -1: none written
        uint8_t expectedFlag;
        uint32_t expectedKey;
    };
    const Case cases[] = {
        {"no version byte: version 0", 2, 0, false, -1, 9, 0xABCD},
        {"version 1, record 1 reads no key", 1, 1, true, -1, 9, 0xFFFFFFFF},
        {"version 3", 2, 3, true, -1, 9, 0xABCD},
        {"version 4 with its sky value", 2, 4, true, -1, 9, 0xABCD},
        {"version 5, own byte 1", 2, 5, true, 1, 1, 0xABCD},
        {"version 5, own byte 2 is not 1", 2, 5, true, 2, 0, 0xABCD},
        {"version 6, own byte 0", 3, 6, true, 0, 0, 0xABCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OenvComponent h;
        h.c->m_ucByte = 9;
        std::vector<uint8_t> bytes = OenvData(c.environmentVersion, 0.125f, c.versionByte);
        if (c.ownByte >= 0) bytes.push_back(uint8_t(c.ownByte));
        bytes.push_back(0x77);   // what follows in the record stays unread
        ByteWriter kw;
        kw.u32(0xABCD);
        const std::vector<uint8_t> keyBytes = kw.take();
        ByteReader data(bytes.data(), bytes.size());
        ByteReader keys(keyBytes.data(), keyBytes.size());
        OBJ_fn_vReadEnvironment(h.c, c.recordVersion, &data, &keys);
        EXPECT_TRUE(data.ok());
        EXPECT_EQ(data.remaining(), 1u);
        EXPECT_EQ(keys.remaining(), c.recordVersion >= 2 ? 0u : 4u);
        EXPECT_EQ(h.c->m_ucByte, c.expectedFlag);
        EXPECT_EQ(h.c->m_ulKey, c.expectedKey);
        for (int slot = 0; slot < 6; ++slot) {
            EXPECT_EQ(h.c->m_pstEnvironment->stAmbient.m_aafColors[slot][0], 0.125f + float(slot));
            EXPECT_EQ(h.c->m_pstEnvironment->stAmbient.m_aafColors[slot][1], 0.5f);
            EXPECT_EQ(h.c->m_pstEnvironment->stAmbient.m_aafColors[slot][2], 0.25f);
            EXPECT_EQ(h.c->m_pstEnvironment->stAmbient.m_aafColors[slot][3], 0.0f);
        }
    }
}

TEST(ObjectEnvironment, ACutRecordChangesNothingAndReadsNoFurther) {
    const std::vector<uint8_t> whole = OenvData(5, 0.75f);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        OenvComponent h;
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
        ByteReader data(bytes.data(), bytes.size());
        ByteReader keys(nullptr, 0);   // the key cursor is short too
        OBJ_fn_vReadEnvironment(h.c, 2, &data, &keys);
        EXPECT_FALSE(data.ok()) << cut;
        EXPECT_FALSE(keys.ok()) << cut;
        EXPECT_EQ(h.c->m_ulKey, 0xFFFFFFFFu) << cut;
        EXPECT_EQ(h.c->m_ucByte, 0) << cut;
        GDRV_st_AmbientCube untouched;
        GDRV_fn_vInitAmbientCube(&untouched, 0xFF404040u);
        EXPECT_EQ(std::memcmp(&h.c->m_pstEnvironment->stAmbient, &untouched, sizeof untouched), 0) << cut;
    }
}

TEST(ObjectEnvironment, CopiesTheWholeRecordButNotOntoItself) {
    OenvComponent a, b;
    a.c->m_pstEnvironment->stAmbient.m_aafColors[5][3] = 0.5f;
    a.c->m_ucByte = 1;
    a.c->m_ulKey = 77;
    OBJ_fn_vCopyEnvironment(a.c, a.c);
    EXPECT_EQ(a.c->m_pstEnvironment->stAmbient.m_aafColors[5][3], 0.5f);
    EXPECT_EQ(a.c->m_ucByte, 1);
    EXPECT_EQ(a.c->m_ulKey, 77u);

    OBJ_fn_vCopyEnvironment(a.c, b.c);
    EXPECT_NE(b.c->m_pstEnvironment, a.c->m_pstEnvironment);   // a copy, not a share
    EXPECT_EQ(b.c->m_pstEnvironment->stAmbient.m_aafColors[5][3], 0.5f);
    EXPECT_EQ(b.c->m_ucByte, 1);
    EXPECT_EQ(b.c->m_ulKey, 77u);
    EXPECT_EQ(b.c->m_uwReferenceCount, 1);

    a.c->m_pstEnvironment->stAmbient.m_aafColors[0][0] = 1.0f;
    b.c->m_pstEnvironment->stAmbient.m_aafColors[0][0] = 3.0f;
    OBJ_fn_vLerpEnvironment(a.c, a.c, b.c, 0.5f);
    EXPECT_EQ(a.c->m_pstEnvironment->stAmbient.m_aafColors[0][0], 2.0f);
}

TEST(ObjectEnvironment, SharedComponentGoesWithItsLastReference) {
    OBJ_st_Environment* c = OBJ_fn_poNewEnvironment();
    c->m_uwReferenceCount = 2;
    OBJ_fn_vReleaseEnvironment(c);
    EXPECT_EQ(c->m_uwReferenceCount, 1);
    EXPECT_FLOAT_EQ(c->m_pstEnvironment->stAmbient.m_aafColors[0][0], float(0x40) * 0.003921569f);   // still there to read
    OBJ_fn_vReleaseEnvironment(c);
}

// ---- Day keys ------------------------------------------------------------------------------------

// A version-3 environment: group A keys 0 (grey 0.2 at intensity 1) and 7
// (red at intensity 2), fog keys 0 (black) and 15 (white), D keys 0 and 15
// (0 and 1), no F key; B and C keyed at 0 only.
std::vector<uint8_t> OenvDayKeys() {
    ByteWriter w;
    w.u8(0x4 | 0x8);
    w.u8(3);
    w.u32(0xFF102030);
    w.f32(0.3f);
    w.f32(10.0f);
    w.f32(1.0f);
    w.zeros(12 + 72);
    w.u32(0x81);     // A: keys 0 and 7
    w.u32(1);        // B
    w.u32(1);        // C
    w.u32(0x8001);   // E: keys 0 and 15
    w.u32(0);        // F: none
    w.u32(0x8001);   // D: keys 0 and 15
    for (int k = 0; k < 16; ++k) {
        w.f32(k == 15 ? 1.0f : 0.0f);   // D
        const float a[4] = {k == 7 ? 1.0f : 0.2f, k == 7 ? 0.0f : 0.2f, k == 7 ? 0.0f : 0.2f, 1.0f};
        for (float v : a) w.f32(v);
        for (int i = 0; i < 8; ++i) w.f32(0.5f);   // B and C colours
        w.f32(k == 7 ? 2.0f : 1.0f);               // intensities A, B, C
        w.f32(1.0f);
        w.f32(1.0f);
        w.u8(0x8);                                 // fog key: flags, start, scale, density, colour
        w.f32(k == 15 ? 100.0f : 20.0f);
        w.f32(1.0f);
        w.f32(k == 15 ? 0.5f : 0.1f);
        w.u32(k == 15 ? 0xFFFFFFFFu : 0xFF000000u);
        w.zeros(12);                               // F
    }
    return w.take();
}

TEST(ObjectEnvironment, TheDayKeysAroundTheTimeOfDayGiveTheCurrentValues) {
    OenvComponent h;
    const std::vector<uint8_t> bytes = OenvDayKeys();
    ByteReader data(bytes.data(), bytes.size());
    ByteReader keys(nullptr, 0);
    OBJ_fn_vReadEnvironment(h.c, 1, &data, &keys);
    ASSERT_TRUE(data.ok());
    ASSERT_EQ(data.remaining(), 0u);
    const GDRV_st_Environment& e = *h.c->m_pstEnvironment;
    struct Case {
        float t;
        float red, green;   // colour slot 0
        float d;
        uint32_t fog;
        float fogStart;
    };
    // t = 0.2: keys 0 and 7 around it, u = 0.2 / (7 / 15) = 0.4285714.
    // t = 1.0: key 7 is the last one of A: it alone (red x 2).
    // t = 0.5 for the fog: keys 0 and 15 half-way, 127.5 rounds to even.
    constexpr float u = 0.2f / (7.0f / 15.0f);
    const Case cases[] = {
        {0.2f, 2.0f * u + 0.2f * (1 - u), 0.2f * (1 - u), 0.2f, 0, 20.0f + 80.0f * 0.2f},
        {0.5f, 2.0f, 0.0f, 0.5f, 0xFF808080u, 60.0f},
        {1.0f, 2.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 100.0f},
        {-3.0f, 0.2f, 0.2f, 0.0f, 0xFF000000u, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        OBJ_fn_vEvaluateDayTime(h.c, c.t);
        EXPECT_NEAR(e.stAmbient.m_aafColors[0][0], c.red, 1e-5f);
        EXPECT_NEAR(e.stAmbient.m_aafColors[0][1], c.green, 1e-5f);
        EXPECT_FLOAT_EQ(e.stAmbient.m_aafColors[1][0], 0.5f) << "B has only key 0";
        EXPECT_NEAR(e.fCurrentD, c.d, 1e-5f);
        if (c.fog) {
            EXPECT_EQ(e.ulFogColour, c.fog);
        }
        EXPECT_NEAR(e.fFogStart, c.fogStart, 1e-4f);
        EXPECT_EQ(e.ucFogFlags, 0x8u) << "the fog flags are the record's";
        EXPECT_EQ(e.afCurrentF[1], 1000.0f) << "no F key";
    }
}

// A version-0 record has one key per group, made of its own fog and first
// two colours: evaluating it gives them back, the third slot white.
TEST(ObjectEnvironment, AVersionZeroRecordEvaluatesToItsOwnValues) {
    OenvComponent h;
    const std::vector<uint8_t> bytes = OenvData(0, 0.75f, false);
    ByteReader data(bytes.data(), bytes.size());
    ByteReader keys(nullptr, 0);
    OBJ_fn_vReadEnvironment(h.c, 1, &data, &keys);
    ASSERT_TRUE(data.ok());
    OBJ_fn_vEvaluateDayTime(h.c, 0.6f);
    const GDRV_st_Environment& e = *h.c->m_pstEnvironment;
    EXPECT_EQ(e.stAmbient.m_aafColors[0][0], 0.75f);
    EXPECT_EQ(e.stAmbient.m_aafColors[1][0], 1.75f);
    EXPECT_EQ(e.stAmbient.m_aafColors[2][0], 1.0f);
    EXPECT_EQ(e.stAmbient.m_aafColors[2][3], 1.0f);
    EXPECT_EQ(e.ulFogColour, 0xFF102030u);
    EXPECT_EQ(e.fFogStart, 10.0f);
    EXPECT_FLOAT_EQ(e.fFogDensity, 0.3f);
    EXPECT_EQ(e.fCurrentD, 0.5f);
}

// ---- Relocation ------------------------------------------------------------------------------
OBJ_st_Environment* g_poOenvComponent;
const void* g_apvOenvOld[2];

void OenvRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_poOenvComponent);
    if (MEM_fn_bShouldFollow(g_poOenvComponent)) GDRV_fn_vRelocateLocalEnvironment(g_poOenvComponent);
}

bool OenvCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_poOenvComponent = OBJ_fn_poNewEnvironment();
    g_poOenvComponent->m_uwReferenceCount = 1;
    g_poOenvComponent->m_ulKey = 42;
    g_poOenvComponent->m_pstEnvironment->stAmbient.m_aafColors[3][1] = 0.25f;
    g_apvOenvOld[0] = g_poOenvComponent;
    g_apvOenvOld[1] = g_poOenvComponent->m_pstEnvironment;
    compactionkit::compactThroughHole(hole, OenvRelocateAll);
    KIT_CHECK(g_poOenvComponent != g_apvOenvOld[0], "the component moved");
    KIT_CHECK(g_poOenvComponent->m_pstEnvironment != g_apvOenvOld[1], "its environment moved");
    KIT_CHECK(g_poOenvComponent->m_ulKey == 42u);
    KIT_CHECK(g_poOenvComponent->m_pstEnvironment->stAmbient.m_aafColors[3][1] == 0.25f);
    MEM_g_stServices = MEM_k_stDefaultServices;
    OBJ_fn_vReleaseEnvironment(g_poOenvComponent);
    char message[256];
    KIT_CHECK(MEM_fn_bCheckHeap(message, sizeof(message)));
    return compactionkit::checksHeld();
}

TEST(ObjectEnvironment, CompactionMovesTheComponentAndItsEnvironment) {
    KIT_EXPECT_PASSES_IN_CHILD(OenvCompactAndCheck);
}

}  // namespace
