// The effect draw builder: density, colour segments and size keys, the
// entries and vertices it writes into the effect streams, and what it does
// with streams that are full or not locked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/effects/detail/PAR_PointSpriteForms.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/foundation/math/MATH.h"

namespace {

class EffectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
        params = PAR_fn_pstNewEffectParticleParams();
        params->m_fRate = 1000.0f;
        emitter = PAR_fn_pstNewEffectEmitter();
        PAR_fn_vSetEffectParams(emitter, params);
        saved = PAR_g_stEffectStreams;
        PAR_g_stEffectStreams = {};
    }
    void TearDown() override {
        PAR_fn_vDeleteEffectEmitter(emitter);
        BAS_fn_vFreeArray(&PAR_g_stEffectStreams.m_stBatches);
        PAR_g_stEffectStreams = saved;
        GDRV_g_pstDriver = nullptr;
    }
    void Spawn(uint32_t count) {
        PAR_fn_vStartEffectEmitter(emitter);
        ASSERT_TRUE(PAR_fn_bRestartEffectEmitter(emitter));
        emitter->m_fEmitCredit = (count + 0.5f) / params->m_fRate;
        PAR_fn_vEmitEffectParticles(emitter);
        ASSERT_EQ(emitter->m_uwLiveCount, count);
    }
    // Streams locked onto test memory: A of a bytes, B of b bytes.
    void Lock(uint32_t a, uint32_t b) {
        streamA.assign(a, 0);
        streamB.assign(b, 0);
        PAR_g_stEffectStreams.m_pvLockedA = a ? streamA.data() : nullptr;
        PAR_g_stEffectStreams.m_ulLockedSizeA = a;
        PAR_g_stEffectStreams.m_pvLockedB = b ? streamB.data() : nullptr;
        PAR_g_stEffectStreams.m_ulLockedSizeB = b;
    }
    const GDRV_st_StreamBatch& Entry(uint32_t i) const {
        return *BAS_fn_pGetElement(&PAR_g_stEffectStreams.m_stBatches, i);
    }
    PAR_st_EffectParticleParams* params = nullptr;
    PAR_st_EffectEmitter* emitter = nullptr;
    GDRV_st_StreamGeometry saved{};
    std::vector<uint8_t> streamA, streamB;
};

TEST_F(EffectDrawTest, DensityDrawsTheFirstShare) {
    params->m_uwCapacity = 20;
    Spawn(7);
    const struct { float density; uint32_t drawn; } cases[] = {
        {1.0f, 7}, {0.5f, 3}, {0.3f, 2}, {2.0f, 7}, {1e-6f, 0}, {0.0f, 0}};
    for (const auto& c : cases) {
        emitter->m_fScale = c.density;
        EXPECT_EQ(PAR_fn_ulEffectDrawCount(emitter), c.drawn) << c.density;
    }
    // Nothing is queued at the lowest density.
    emitter->m_fScale = 1e-6f;
    PAR_fn_vQueueEffectDraw(emitter);
    EXPECT_EQ(emitter->m_sDrawIndex, -1);
    EXPECT_EQ(PAR_g_stEffectStreams.m_stBatches.m_ulCount, 0u);
}

TEST_F(EffectDrawTest, SegmentsAndSizeKeysByAge) {
    uint8_t record[96] = {};
    record[PAR_k_RecColourTimeA] = 51;    // tA = 0.2 L
    record[PAR_k_RecColourTimeB] = 153;   // tB = 0.6 L
    const float life = 2.0f;
    const struct { float age; uint32_t index; uint8_t start, length; } segments[] = {
        {0.0f, 0, 0, 51}, {0.39f, 0, 0, 51}, {0.4f, 1, 51, 102}, {1.2f, 2, 153, 102}, {3.0f, 2, 153, 102}};
    for (const auto& c : segments) {
        const PAR_st_EffectSegment s = PAR_fn_stEffectSegment(record, c.age, life);
        EXPECT_EQ(s.m_ulIndex, c.index) << c.age;
        EXPECT_EQ(s.m_ucStart, c.start) << c.age;
        EXPECT_EQ(s.m_ucLength, c.length) << c.age;
    }
    PAR_fn_vStartEffectEmitter(emitter);
    params->m_afSizeKeyTimes[1] = 0.25f;
    params->m_afSizeKeyTimes[2] = 0.75f;
    const struct { float age; uint32_t keys; float blend; } sizes[] = {
        {0.0f, 0, 0.0f}, {0.25f, 0, 0.5f}, {0.5f, 1, 0.0f}, {1.0f, 1, 0.5f}, {1.5f, 2, 0.0f}, {2.0f, 2, 1.0f}};
    for (const auto& c : sizes) {
        float blend = -1.0f;
        EXPECT_EQ(PAR_fn_ulEffectSizeKeys(emitter, c.age, life, &blend), c.keys) << c.age;
        EXPECT_FLOAT_EQ(blend, c.blend) << c.age;
    }
    // A last span of no length holds its key.
    params->m_afSizeKeyTimes[2] = 1.0f;
    float blend = -1.0f;
    EXPECT_EQ(PAR_fn_ulEffectSizeKeys(emitter, 2.0f, life, &blend), 2u);
    EXPECT_EQ(blend, 0.0f);
}

TEST_F(EffectDrawTest, QuadsFillWhatFitsAndAdvanceTheOffset) {
    params->m_ulFlagsA = 0;   // 80-byte records, four 40-byte vertices each
    params->m_aafColourKeys[0][0] = 0.2f;
    Spawn(5);
    Lock(0, 100 + 3 * 160 + 20);
    PAR_g_stEffectStreams.m_ulWriteOffsetB = 100;
    PAR_fn_vQueueEffectDraw(emitter);
    ASSERT_EQ(emitter->m_sDrawIndex, 0);
    const GDRV_st_StreamBatch& e = Entry(0);
    EXPECT_EQ(e.m_pvOwner, emitter);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryQuadOffset], 100u);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryQuadCount], 3u);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryPointCount], 0u);
    EXPECT_EQ(PAR_g_stEffectStreams.m_ulWriteOffsetB, 580u);
    // The corners differ only in their corner word; one colour key draws
    // the same colour at both ends of the segment.
    const uint8_t* v = streamB.data() + 100;
    const uint32_t corners[4] = {0xFF000000u, 0x0000FF00u, 0x00FFFFFFu, 0xFFFF00FFu};
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t word;
        std::memcpy(&word, v + 40 * c + 28, 4);
        EXPECT_EQ(word, corners[c]);
        EXPECT_EQ(std::memcmp(v, v + 40 * c, 28), 0);
    }
    EXPECT_EQ(std::memcmp(v + 16, v + 20, 4), 0);
    EXPECT_EQ(v[16], 51);
    uint32_t size;
    std::memcpy(&size, v + 36, 4);
    EXPECT_EQ(size, 327u | 327u << 16);
    // The next emitter's entry follows.
    PAR_fn_vQueueEffectDraw(emitter);
    EXPECT_EQ(emitter->m_sDrawIndex, 1);
    EXPECT_EQ(Entry(1).m_aulData[PAR_k_EntryQuadCount], 0u);
}

TEST_F(EffectDrawTest, PointSpritesStartOnSixteenBytes) {
    GDRV_cl_Driver driver{};
    driver.m_ulCapabilities = GDRV_C_CapNotListedAti;
    GDRV_g_pstDriver = &driver;
    params->m_ulFlagsB = PAR_k_FlagBCompactPoints;
    Spawn(2);
    Lock(256, 0);
    PAR_g_stEffectStreams.m_ulWriteOffsetA = 40;
    PAR_fn_vQueueEffectDraw(emitter);
    const GDRV_st_StreamBatch& e = Entry(0);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryPointOffset], 48u);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryPointCount], 2u);
    EXPECT_EQ(e.m_aulData[PAR_k_EntryQuadCount], 0u);
    EXPECT_EQ(PAR_g_stEffectStreams.m_ulWriteOffsetA, 48u + 64u);
    // Position, then the size word: segment start, width 327, segment length.
    float position[3];
    std::memcpy(position, streamA.data() + 48, 12);
    float record[3];
    std::memcpy(record, emitter->m_pvBuffer, 12);
    EXPECT_EQ(std::memcmp(position, record, 12), 0);
    uint32_t size;
    std::memcpy(&size, streamA.data() + 48 + 28, 4);
    EXPECT_EQ((size >> 8) & 0xFFFF, 327u);
}

TEST_F(EffectDrawTest, AnUnlockedStreamTakesNoVertex) {
    Spawn(4);
    Lock(0, 0);
    PAR_fn_vQueueEffectDraw(emitter);
    ASSERT_EQ(emitter->m_sDrawIndex, 0);
    EXPECT_EQ(Entry(0).m_aulData[PAR_k_EntryQuadCount], 0u);
    EXPECT_EQ(PAR_g_stEffectStreams.m_ulWriteOffsetB, 0u);
}

TEST_F(EffectDrawTest, OrientedQuadsPlaceTheirCorners) {
    params->m_ulFlagsB = PAR_k_FlagBOrientedQuads;
    params->m_ucRenderKind = PAR_k_RenderOrientedQuads;
    params->m_ucOrientationKind = 2;   // fixed in the world, x-y square
    params->m_afSizeBases[0] = 2.0f;
    params->m_afSecondSizeBases[0] = 4.0f;
    params->m_ulFlagsA = 0;
    Spawn(1);
    Lock(0, 144);
    PAR_fn_vQueueEffectDraw(emitter);
    ASSERT_EQ(Entry(0).m_aulData[PAR_k_EntryQuadCount], 1u);
    float p[3];
    std::memcpy(p, emitter->m_pvBuffer, 12);
    // Corner 0 is (-0.5, 0.5) of a 2 x 4 quad around the particle.
    float corner[3];
    std::memcpy(corner, streamB.data(), 12);
    EXPECT_NEAR(corner[0], p[0] - 1.0f, 1e-2f);
    EXPECT_NEAR(corner[1], p[1] + 2.0f, 1e-2f);
    EXPECT_NEAR(corner[2], p[2], 1e-3f);
    uint32_t life[4];
    for (int c = 0; c < 4; ++c) std::memcpy(&life[c], streamB.data() + 36 * c + 28, 4);
    EXPECT_EQ(life[0] & 0x00FFFF00u, 0x0000FF00u);
    EXPECT_EQ(life[1] & 0x00FFFF00u, 0u);
    EXPECT_EQ(life[2] & 0x00FFFF00u, 0x00FF0000u);
    EXPECT_EQ(life[3] & 0x00FFFF00u, 0x00FFFF00u);
}

// ---- Point sprites, byte for byte -----------------------------------------------------------
// The point-sprite writer works on several particles at once; its vertices
// must be the bytes of the plain particle-by-particle form below, over every
// colour segment and size span, the saturated and negative widths, spans of
// no length, negative lives and ages that are not numbers.

void PointVertexOneByOne(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v) {
    float age;
    std::memcpy(&age, r + PAR_k_RecAge, 4);
    const float life = e->m_fLifetime + static_cast<float>(r[PAR_k_RecLifeCode]) * 0.47244096f - 60.0f;
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    const float width = PAR_fn_fEffectSize64(e, r, age, life);
    const uint16_t w = !(width > 0.0f) ? 0 : width >= 65535.0f ? 65535 : static_cast<uint16_t>(width);
    const uint32_t size = uint32_t(seg.m_ucStart) | uint32_t(w) << 8 | uint32_t(seg.m_ucLength) << 24;
    std::memcpy(v, r, 16);
    std::memcpy(v + 16, r + PAR_k_RecColourKeys + 4 * seg.m_ulIndex, 8);
    std::memcpy(v + 24, r + PAR_k_RecAccelCodes, 4);
    std::memcpy(v + 28, &size, 4);
}

// Writes the records' point sprites at `offset` into a stream with room for
// `room` of them and compares the stream with the one-by-one form.
void ExpectPointSpritesAsOneByOne(const PAR_st_EffectEmitter& e, const std::vector<uint8_t>& records,
                                  uint32_t offset, uint32_t room) {
    const uint32_t n = uint32_t(records.size() / PAR_k_RecordBytes64);
    std::vector<uint8_t> stream(offset + size_t(room) * PAR_k_PointVertexBytes + 24, 0xCD);
    std::vector<uint8_t> expected = stream;
    GDRV_st_StreamGeometry streams{};
    streams.m_pvLockedA = stream.data();
    streams.m_ulLockedSizeA = uint32_t(stream.size() - 24);
    streams.m_ulWriteOffsetA = offset;
    GDRV_st_StreamBatch entry{};
    PAR_fn_vWritePointSprites(n, &e, &entry, records.data(), &streams);
    const uint32_t m = n < room ? n : room;
    EXPECT_EQ(entry.m_aulData[PAR_k_EntryPointOffset], offset);
    EXPECT_EQ(entry.m_aulData[PAR_k_EntryPointCount], m);
    EXPECT_EQ(streams.m_ulWriteOffsetA, offset + m * PAR_k_PointVertexBytes);
    for (uint32_t i = 0; i < m; ++i)
        PointVertexOneByOne(&e, records.data() + size_t(i) * PAR_k_RecordBytes64,
                            expected.data() + offset + size_t(i) * PAR_k_PointVertexBytes);
    for (size_t b = 0; b < stream.size(); ++b) {
        if (stream[b] != expected[b]) {
            ADD_FAILURE() << "particle " << (b - offset) / PAR_k_PointVertexBytes << ", vertex byte "
                          << (b - offset) % PAR_k_PointVertexBytes << ": " << int(stream[b]) << " instead of "
                          << int(expected[b]);
            return;
        }
    }
}

// Each form the processor runs (the writer takes only the widest) over the
// records, and over the records from each of the second to the sixteenth on,
// so every length of tail after the widest loop is seen.
void ExpectEveryFormAsOneByOne(const PAR_st_EffectEmitter& e, const std::vector<uint8_t>& records) {
    const uint32_t n = uint32_t(records.size() / PAR_k_RecordBytes64);
    std::vector<uint8_t> expected(size_t(n) * PAR_k_PointVertexBytes);
    for (uint32_t i = 0; i < n; ++i)
        PointVertexOneByOne(&e, records.data() + size_t(i) * PAR_k_RecordBytes64,
                            expected.data() + size_t(i) * PAR_k_PointVertexBytes);
    const struct {
        par_fx::PointForm form;
        const char* name;
    } forms[] = {{par_fx::PointForm::Scalar, "scalar"},
                 {par_fx::PointForm::Sse2, "SSE2"},
                 {par_fx::PointForm::Avx2, "AVX2"},
                 {par_fx::PointForm::Avx512, "AVX-512"}};
    for (const auto& f : forms) {
        if (!par_fx::Runs(f.form)) {
            std::printf("the processor does not run the %s form\n", f.name);
            continue;
        }
        for (uint32_t skip = 0; skip < 16 && skip < n; ++skip) {
            const uint32_t m = n - skip;
            // One guard byte after the vertices: no form writes past them.
            std::vector<uint8_t> vertices(size_t(m) * PAR_k_PointVertexBytes + 1, 0xCD);
            par_fx::WritePointVertices(f.form, &e, records.data() + size_t(skip) * PAR_k_RecordBytes64,
                                       vertices.data(), m);
            EXPECT_EQ(vertices.back(), 0xCD) << f.name;
            const uint8_t* want = expected.data() + size_t(skip) * PAR_k_PointVertexBytes;
            for (size_t b = 0; b + 1 < vertices.size(); ++b) {
                if (vertices[b] != want[b]) {
                    ADD_FAILURE() << f.name << " form from record " << skip << ": particle "
                                  << b / PAR_k_PointVertexBytes + skip << ", vertex byte "
                                  << b % PAR_k_PointVertexBytes << ": " << int(vertices[b]) << " instead of "
                                  << int(want[b]);
                    break;
                }
            }
        }
    }
}

TEST(PointSpriteBytes, TheBenchmarkRecords) {
    // A sphere emitter's 4,096 records as the effect-particle benchmark
    // builds them: one in eight past its life, the rest in segments 0 and 1.
    PAR_st_EffectParticleParams params{};
    params.m_ucColourKeyCount = 2;
    params.m_ucSizeKeyCount = 2;
    params.m_afSizeKeyTimes[1] = 0.5f;
    params.m_afSizeKeyTimes[2] = 0.75f;
    PAR_st_EffectEmitter emitter{};
    emitter.m_pstParams = &params;
    emitter.m_fLifetime = 2.0f;
    emitter.m_fScale = 1.0f;
    emitter.m_fSizeScale = 1.0f;
    std::vector<uint8_t> records(size_t(4096) * PAR_k_RecordBytes64, 0);
    for (uint32_t i = 0; i < 4096; ++i) {
        uint8_t* r = records.data() + size_t(i) * PAR_k_RecordBytes64;
        const float p[3] = {std::sin(float(i)), std::cos(float(i)), float(i % 13) * 0.1f};
        const float v[3] = {0.1f, 0.2f, float(i % 7)};
        std::memcpy(r, p, sizeof p);
        std::memcpy(r + PAR_k_RecVelocity, v, sizeof v);
        const float age = (i % 8 == 0) ? 3.0f : float(i % 100) * 0.01f;
        std::memcpy(r + PAR_k_RecAge, &age, 4);
        r[PAR_k_RecLifeCode] = 127;
        r[PAR_k_RecAccelCodes] = uint8_t(i * 7);
        r[PAR_k_RecAccelCodes + 1] = uint8_t(i * 11);
        r[PAR_k_RecAccelCodes + 2] = uint8_t(i * 13);
        r[PAR_k_RecRadialCode] = uint8_t(i * 3);
        r[PAR_k_RecColourTimeA] = 100;
        r[PAR_k_RecColourTimeB] = 200;
    }
    ExpectPointSpritesAsOneByOne(emitter, records, 0, 4096);
    ExpectEveryFormAsOneByOne(emitter, records);
    // The same with size and colour keys of their own.
    for (uint32_t i = 0; i < 4096; ++i) {
        uint8_t* r = records.data() + size_t(i) * PAR_k_RecordBytes64;
        for (uint32_t k = 0; k < 16; ++k) r[PAR_k_RecColourKeys + k] = uint8_t(i + 17 * k);
        const int16_t keys[4] = {int16_t(327 + i % 50), int16_t(1000 - i % 300), int16_t(i % 2000), 40};
        std::memcpy(r + PAR_k_RecSizeKeys, keys, sizeof keys);
    }
    ExpectPointSpritesAsOneByOne(emitter, records, 0, 4096);
    ExpectEveryFormAsOneByOne(emitter, records);
}

TEST(PointSpriteBytes, ArbitraryRecordsAndEmitters) {
    const struct {
        float lifetime, time1, time2, sizeScale;
    } emitters[] = {
        {2.0f, 0.5f, 0.75f, 1.0f},     // ordered size spans
        {60.0f, 0.25f, 0.25f, 2.5f},   // a middle span of no length; widths past 65535
        {0.5f, 0.0f, 1.0f, 1.0f},      // first and last spans of no length
        {30.0f, 0.8f, 0.3f, 0.01f},    // key times out of order
        {5.0f, 0.5f, 0.75f, -1.0f},    // negative widths
    };
    const float specialAges[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1e-40f, 1e30f, -1.0f};
    std::mt19937 random(76);
    for (const auto& c : emitters) {
        PAR_st_EffectParticleParams params{};
        params.m_afSizeKeyTimes[1] = c.time1;
        params.m_afSizeKeyTimes[2] = c.time2;
        PAR_st_EffectEmitter emitter{};
        emitter.m_pstParams = &params;
        emitter.m_fLifetime = c.lifetime;
        emitter.m_fScale = 1.0f;
        emitter.m_fSizeScale = c.sizeScale;
        // Every byte drawn (colour times in any order, keys of any sign, life
        // codes giving negative lives), then ages on and around the bounds.
        std::vector<uint8_t> records(size_t(1031) * PAR_k_RecordBytes64);
        for (uint8_t& b : records) b = uint8_t(random());
        for (size_t i = 0; i < 1031; ++i) {
            uint8_t* r = records.data() + i * PAR_k_RecordBytes64;
            const float life = c.lifetime + static_cast<float>(r[PAR_k_RecLifeCode]) * 0.47244096f - 60.0f;
            const float bounds[4] = {static_cast<float>(r[PAR_k_RecColourTimeA]) * life / 255.0f,
                                     static_cast<float>(r[PAR_k_RecColourTimeB]) * life / 255.0f,
                                     c.time1 * life, c.time2 * life};
            const uint32_t kind = random() % 8;
            float age;
            if (kind < 4) age = bounds[kind];
            else if (kind == 4) age = specialAges[random() % 8];
            else age = life * (std::uniform_real_distribution<float>(-0.2f, 1.3f)(random));
            std::memcpy(r + PAR_k_RecAge, &age, 4);
        }
        SCOPED_TRACE(c.lifetime);
        ExpectPointSpritesAsOneByOne(emitter, records, 8, 1029);   // the last two do not fit
        ExpectPointSpritesAsOneByOne(emitter, records, 16, 3);
        ExpectEveryFormAsOneByOne(emitter, records);
    }
}

}  // namespace
