// The effect particle parameter record: every stored version read back from
// its writer, the version conversions, the derived bounds, refused and
// clamped bad data, and the references on its textures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "tests/kit/Kit.h"
#include "tools/effect_writers/EffectWriters.h"

namespace {

using effectwriters::EffectParams;

// Builds records in memory with the writer, reads them back through Read and compares the fields
// that result. Read hands back the verdict together with the record, so a test can examine or
// release a record that was refused. Tests of defaults, bounds and finishing skip the reader and
// set fields on a new record directly. Records are reference counted, and each test gives its own
// back with the release call once its checks are done.
struct ReadResult {
    bool ok;
    PAR_st_EffectParticleParams* params;
};

// The reference is taken before the read, so the caller holds one whether or not the read succeeds
// and must release params on both paths. Key counts are in words while ByteReader takes bytes,
// hence the multiplication by 4.
ReadResult Read(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& keyList = {0xFFFFFFFFu}) {
    ByteReader data(bytes.data(), bytes.size());
    ByteReader keys(keyList.data(), keyList.size() * 4);
    PAR_st_EffectParticleParams* p = PAR_fn_pstNewEffectParticleParams();
    PAR_fn_vAddEffectParamsRef(p);
    const bool ok = PAR_fn_bReadEffectParticleParams(p, data, keys);
    return {ok, p};
}

TEST(EffectParams, DefaultsAreTheDocumentedOnes) {
    PAR_st_EffectParticleParams* p = PAR_fn_pstNewEffectParticleParams();
    // A new record belongs to nobody; Read adds the first reference itself.
    EXPECT_EQ(p->m_uwRefCount, 0);
    EXPECT_EQ(p->m_ucContinuous, 1);
    EXPECT_EQ(p->m_ucRenderKind, PAR_k_RenderPoints);
    EXPECT_EQ(p->m_ulFlagsA, 2u);
    EXPECT_EQ(p->m_uwCapacity, 75);
    EXPECT_EQ(p->m_ucShapeKind, PAR_k_ShapeSphere);
    EXPECT_EQ(p->m_ucOrientationCount, 4);
    EXPECT_FLOAT_EQ(p->m_afColourKeyTimes[1], 1.0f / 3);
    EXPECT_EQ(p->m_aafColourKeys[3][2], 1.0f);
    EXPECT_EQ(p->m_aafColourKeys[7][2], 0.0f);
    EXPECT_EQ(p->m_fVerticalDrift, -0.3f);
    EXPECT_EQ(PAR_fn_fEffectSpeed(p), 2.0f);
    EXPECT_EQ(p->m_fRate, 15.0f);
    EXPECT_EQ(p->m_fAtlasRate, 15.0f);
    EXPECT_EQ(p->m_afOptional[0], 0.3f);
    // Sphere of lifetime 5, no radial motion, radius 2.
    EXPECT_EQ(p->m_afBounds[0], -2.0f);
    // The box holds the minimum x, y, z and then the maximum x, y, z, so index 5 is the largest z.
    EXPECT_EQ(p->m_afBounds[5], 2.0f);
    PAR_fn_vReleaseEffectParticleParams(p);
}

TEST(EffectParams, EveryVersionReadsBackWhatItsWriterStored) {
    for (uint32_t v = 0; v <= 7; ++v) {
        EffectParams w;
        w.version = v;
        w.continuous = 0;
        w.blendMode = 4;
        w.rate = 12.0f;
        // Capacity 40 and rate 12 differ from the defaults of 75 and 15, so a field the reader
        // left alone would show.
        w.capacity = 40;
        w.shapeKind = 3;
        w.extents[0] = 0.5f, w.extents[1] = 1.5f, w.extents[2] = 3.0f;
        w.lifetime = 2.5f;
        w.lifetimeVariation = 0.25f;
        // PAR_fn_fEffectSpeed returns this fourth float, which is why 7 is expected from it below.
        w.fourFloats[3] = 7.0f;
        w.radialSpeed = 0.75f;
        w.intensity = 1.75f;
        w.period = 2.0f;
        w.windowLength = 1.0f;
        w.colourKeyCount = 3;
        w.sizeKeyCount = 2;
        // The writer indexes by key and then channel, the record by channel and then key, so
        // [2][3] here comes back as [3][2].
        w.colourKeys[2][3] = 0.5f;
        w.sizeBases[1] = 4.0f;
        w.secondSizeBases[2] = 6.0f;
        w.flagsA = 0;   // full second size keys
        w.renderKind = 3;
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok) << v;
        const PAR_st_EffectParticleParams* p = r.params;
        EXPECT_EQ(p->m_ucContinuous, 0) << v;
        EXPECT_EQ(p->m_ucBlendMode, 4) << v;
        EXPECT_EQ(p->m_uwCapacity, 40) << v;
        EXPECT_EQ(p->m_fRate, 12.0f) << v;
        // The written shape, extents and intensity count only from version 1. A version 0 record
        // comes back with kind 1, third extent 2 and intensity 1, whatever the writer was given.
        EXPECT_EQ(p->m_ucShapeKind, v >= 1 ? 3 : 1) << v;
        EXPECT_EQ(p->m_afShapeExtents[2], v >= 1 ? 3.0f : 2.0f) << v;
        EXPECT_EQ(p->m_fLifetime, 2.5f) << v;
        EXPECT_EQ(p->m_fLifetimeVariation, 0.25f) << v;
        EXPECT_EQ(PAR_fn_fEffectSpeed(p), 7.0f) << v;
        EXPECT_EQ(p->m_fIntensity, v >= 1 ? 1.75f : 1.0f) << v;
        // Only version 7 keeps the written period and window length. Older records get 5 for both,
        // which does not follow their lifetime of 2.5.
        EXPECT_EQ(p->m_fPeriod, v == 7 ? 2.0f : 5.0f) << v;
        EXPECT_EQ(p->m_fWindowLength, v == 7 ? 1.0f : 5.0f) << v;
        EXPECT_EQ(p->m_ucColourKeyCount, 3) << v;
        EXPECT_EQ(p->m_ucSizeKeyCount, 2) << v;
        EXPECT_EQ(p->m_aafColourKeys[3][2], 0.5f) << v;   // alpha base of key 3
        EXPECT_EQ(p->m_afSizeBases[1], 4.0f) << v;
        // Index 2 lies beyond the size key count of 2, so this also requires base values past the
        // count to be read and kept.
        EXPECT_EQ(p->m_afSecondSizeBases[2], 6.0f) << v;
        EXPECT_EQ(p->m_ucRenderKind, 3) << v;
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
}

TEST(EffectParams, VersionConversions) {
    {
        // Version 1 kept spin and drag per tick of 1/30 s (oriented quads were
        // flags A bit 3 then).
        EffectParams w;
        w.version = 1;
        w.flagsA = 1u << 3;
        w.drag = 0.5f;
        w.quadBlock[3] = 0.1f;
        w.quadBlock[4] = 0.2f;
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok);
        // Per-tick values become per-second ones by a factor of 30: 0.5 gives 15, 0.1 gives 3 and
        // 0.2 gives 6.
        EXPECT_FLOAT_EQ(r.params->m_fDrag, 15.0f);
        EXPECT_FLOAT_EQ(PAR_fn_fEffectSpinSpeed(r.params), 3.0f);
        EXPECT_FLOAT_EQ(PAR_fn_fEffectSpinVariation(r.params), 6.0f);
        EXPECT_EQ(r.params->m_ulFlagsB, 1u << 5);
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
    {
        // Up to version 4 the second flag word is derived from the first. These four bits must
        // leave word A and set four bits of word B; the check covers the set as a whole, not which
        // bit becomes which.
        EffectParams w;
        w.version = 4;
        w.flagsA = (1u << 0) | (1u << 2) | (1u << 17) | (1u << 20);
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.params->m_ulFlagsA, 0u);
        EXPECT_EQ(r.params->m_ulFlagsB, (1u << 23) | (1u << 4) | (1u << 2) | (1u << 1));
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
    {
        // From version 5 the second word is stored; bit 7 survives only with bit 6.
        EffectParams w;
        w.version = 5;
        w.flagsB = (1u << 7) | (1u << 3);
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.params->m_ulFlagsB, 1u << 3);
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
    // The low four bits are the kind and the high four the count, with a count of 0 read as 4. So
    // 0x32 is kind 2, count 3, and 0x02 is kind 2, count 4.
    const struct { uint8_t byte, kind, count; } orientations[] = {{0x32, 2, 3}, {0x02, 2, 4}, {0x15, 5, 1}};
    for (const auto& c : orientations) {
        EffectParams w;
        w.flagsB = 1u << 5;
        w.orientation = c.byte;
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.params->m_ucOrientationKind, c.kind) << int(c.byte);
        EXPECT_EQ(r.params->m_ucOrientationCount, c.count) << int(c.byte);
        EXPECT_EQ(r.params->m_ucRenderKind, PAR_k_RenderOrientedQuads);
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
}

TEST(EffectParams, BoundsByShape) {
    PAR_st_EffectParticleParams* p = PAR_fn_pstNewEffectParticleParams();
    p->m_fLifetime = 1.0f;
    p->m_fLifetimeVariation = 1.0f;   // T = 2
    p->m_fRadialSpeed = 0.5f;
    p->m_fRadialAccel = 1.0f;
    // Three different extents show which one feeds which axis: the box takes x from extent 1, y
    // from extent 2 and z from extent 0. The round shapes add extent 1 to the distance travelled,
    // 3 + 1 = 4.
    p->m_afShapeExtents[0] = 0.5f, p->m_afShapeExtents[1] = 1.0f, p->m_afShapeExtents[2] = 4.0f;
    // R = 2 * (1 * 2 * 0.5 + 0.5) + 1 = 4.
    const struct { uint8_t shape; float box[6]; } cases[] = {
        {PAR_k_ShapeBox, {-1.0f, -4.0f, -0.5f, 1.0f, 4.0f, 0.5f}},
        {PAR_k_ShapeSphere, {-4, -4, -4, 4, 4, 4}},
        {PAR_k_ShapeHemisphere, {-4, 0, -4, 4, 4, 4}},
        {PAR_k_ShapeRing, {-4, 0, -4, 4, 4, 4}},
        {5, {-4, 0, -4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        p->m_ucShapeKind = c.shape;
        // Changing a field does not refresh the box, so it has to be computed again for each
        // shape.
        PAR_fn_vComputeEffectParticleBounds(p);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(p->m_afBounds[i], c.box[i]) << int(c.shape) << " " << i;
    }
    // A ring's top is its height, whatever the radius.
    p->m_ucShapeKind = PAR_k_ShapeRing;
    // At 4 the ring's height equals R and the table above cannot tell them apart; 9 can.
    p->m_afShapeExtents[2] = 9.0f;
    PAR_fn_vComputeEffectParticleBounds(p);
    EXPECT_EQ(p->m_afBounds[4], 9.0f);
    PAR_fn_vReleaseEffectParticleParams(p);
}

// The no-spin mark needs both conditions: no spin value and an orientation kind that does not call
// for one. A single non-zero range withholds it, and so does kind 3 with the range back at zero.
TEST(EffectParams, FinishMarksRecordsWithoutSpinValues) {
    PAR_st_EffectParticleParams* p = PAR_fn_pstNewEffectParticleParams();
    p->m_ulFlagsA = 0;
    p->m_ucOrientationKind = 1;
    PAR_fn_vFinishEffectParticleParams(p);
    EXPECT_TRUE(p->m_ulFlagsA & PAR_k_FlagANoSpin);
    // Cleared by hand so that the mark left by the first call cannot decide the second check.
    p->m_ulFlagsA = 0;
    p->m_afThirdRanges[3] = 0.5f;
    PAR_fn_vFinishEffectParticleParams(p);
    EXPECT_FALSE(p->m_ulFlagsA & PAR_k_FlagANoSpin);
    p->m_afThirdRanges[3] = 0.0f;
    p->m_ucOrientationKind = 3;
    PAR_fn_vFinishEffectParticleParams(p);
    EXPECT_FALSE(p->m_ulFlagsA & PAR_k_FlagANoSpin);
    PAR_fn_vReleaseEffectParticleParams(p);
}

TEST(EffectParams, BadDataIsRefusedOrClamped) {
    kit::DbgCapture capture;
    {
        EffectParams w;
        w.version = 8;
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        EXPECT_FALSE(r.ok);
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
    // Every cut of a full record fails; nothing past the end is read.
    EffectParams full;
    // Optional blocks are switched on so that the cuts also fall inside them. The loop stops one
    // byte short of the whole record, which would read successfully.
    full.flagsA = (1u << 28);
    full.optionalMask = 0xF;
    full.flagsB = (1u << 5) | (1u << 8);
    const std::vector<uint8_t> bytes = effectwriters::effectParamsRecord(full);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // The copy holds exactly the bytes kept, so a read past the cut would leave the vector
        // instead of finding the rest of the record.
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        ReadResult r = Read(part);
        EXPECT_FALSE(r.ok) << cut;
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
    // The capture spans all the cuts, so one such message among them satisfies this.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cut short"));
    // A key count above 4 would fill past the four keys of a particle.
    const struct { uint8_t stored, kept; } counts[] = {{0, 1}, {9, 4}, {4, 4}};
    for (const auto& c : counts) {
        // Without this the message from the count of 9 would still be there for the count of 4,
        // which must log nothing.
        capture.clear();
        EffectParams w;
        w.colourKeyCount = c.stored;
        w.sizeKeyCount = c.stored;
        ReadResult r = Read(effectwriters::effectParamsRecord(w));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.params->m_ucColourKeyCount, c.kept) << int(c.stored);
        EXPECT_EQ(r.params->m_ucSizeKeyCount, c.kept) << int(c.stored);
        EXPECT_EQ(capture.contains(DBG_k_Error, "clamped"), c.stored != c.kept);
        PAR_fn_vReleaseEffectParticleParams(r.params);
    }
}

TEST(EffectParams, TexturesGoBackWithTheLastReference) {
    // A mask whose request fails takes the default texture with a reference
    // of its own.
    MAT_cl_Texture* fallback = MAT_fn_pstAllocTexture();
    // This one reference is the test's own; the count reaches 2 when the record takes the texture.
    fallback->m_uwRefCount = 1;
    MAT_cl_Texture* saved = MAT_g_pstDefaultTexture;
    MAT_g_pstDefaultTexture = fallback;
    EffectParams w;
    w.flagsA = 1u << 28;
    w.optionalMask = 1;
    w.maskValue = 0.25f;
    ReadResult r = Read(effectwriters::effectParamsRecord(w), {0x12345678u, 0xFFFFFFFFu});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.params->m_pstMaskTexture, fallback);
    EXPECT_EQ(r.params->m_fMaskValue, 0.25f);
    EXPECT_EQ(fallback->m_uwRefCount, 2);
    // With two references on the record, the first release must leave the texture's count at 2 and
    // only the second may bring it back to 1.
    PAR_fn_vAddEffectParamsRef(r.params);
    PAR_fn_vReleaseEffectParticleParams(r.params);
    EXPECT_EQ(fallback->m_uwRefCount, 2);
    PAR_fn_vReleaseEffectParticleParams(r.params);
    EXPECT_EQ(fallback->m_uwRefCount, 1);
    // The global is put back before the test gives up its own reference, so it never points at a
    // texture being released.
    MAT_g_pstDefaultTexture = saved;
    MAT_fn_vReleaseTexture(fallback);
}

}  // namespace
