/*
 * Builds, loads and retires the parameter block that particle emitters share. A block starts from
 * defaults, because a versioned record overwrites only the fields its version holds and the rest
 * keep what was there. Reading takes values from one stream and resource keys from another, and
 * later fields depend on flag words decoded earlier, so the read order is the format. Bounds are
 * derived from the finished values. The block owns a reference to its main resource and to its
 * mask texture, which release gives back once the last user lets go.
 */
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// Four keys spread evenly over a life scaled to 0 to 1. Records supply only the two middle times,
// so the ends set here stay 0 and 1.
void SetKeyTimes(float* t) {
    t[0] = 0.0f;
    t[1] = kThird;
    t[2] = kTwoThirds;
    t[3] = 1.0f;
}

// Requests a texture into the field (the loader may fill it later, so the
// field itself is handed over); a failed request stands the default texture
// in, with a reference of its own.
void RequestTexture(uint32_t key, void** ppvField) {
    if (LOA_fn_bRequestLoadAs(key, LOA_k_TypeTexture, LOA_k_AddReference, 0, ppvField)) return;
    MAT_cl_Texture* fallback = MAT_g_pstDefaultTexture;
    if (fallback) ++fallback->m_uwRefCount;
    *ppvField = fallback;
}

// The render kind tells which type the untyped pointer has, so this must run while the kind still
// matches the resource, before a new kind is stored.
void ReleaseResource(PAR_st_EffectParticleParams* p) {
    if (p->m_pvResource) {
        if (p->m_ucRenderKind == PAR_k_RenderMeshes) GRO_fn_vReleaseModel(static_cast<GRO_st_Model*>(p->m_pvResource));
        else MAT_fn_vReleaseTexture(static_cast<MAT_cl_Texture*>(p->m_pvResource));
        p->m_pvResource = nullptr;
    }
}

// A count of 0 becomes 1 and a count of 9 becomes the maximum; loading goes on after the message.
uint8_t ClampKeyCount(uint8_t count, const char* what) {
    if (count >= 1 && count <= PAR_k_EffectKeyCountMax) return count;
    DBG_fn_vError("Effect particles: %s key count %u is outside 1 to 4 and is clamped\n", what, count);
    return count < 1 ? uint8_t(1) : uint8_t(PAR_k_EffectKeyCountMax);
}

}  // namespace

// Overwrites the block without releasing anything, so it is meant for memory that holds no
// references yet. The reference count starts at 0, which release treats like 1: the next release
// frees the block.
void PAR_fn_vInitEffectParticleParams(PAR_st_EffectParticleParams* p) {
    std::memset(p, 0, sizeof *p);
    p->m_ucContinuous = 1;
    p->m_ucRenderKind = PAR_k_RenderPoints;
    p->m_ulFlagsA = PAR_k_FlagACompactPoints;
    p->m_uwCapacity = 75;
    p->m_ucShapeKind = PAR_k_ShapeSphere;
    p->m_ucBlendMode = PAR_k_BlendAlpha;
    p->m_ucOrientationCount = 4;
    p->m_ucColourKeyCount = 1;
    p->m_ucSizeKeyCount = 1;
    p->m_afShapeExtents[1] = 2.0f;
    p->m_afShapeExtents[2] = 2.0f;
    SetKeyTimes(p->m_afColourKeyTimes);
    for (uint32_t row = 0; row < 4; ++row)
        for (float& f : p->m_aafColourKeys[row]) f = 1.0f;
    SetKeyTimes(p->m_afSizeKeyTimes);
    for (uint32_t k = 0; k < 4; ++k) p->m_afSizeBases[k] = p->m_afSecondSizeBases[k] = 1.0f;
    SetKeyTimes(p->m_afThirdKeyTimes);
    p->m_fLifetime = 5.0f;
    p->m_fVerticalDrift = -0.3f;
    p->m_afFourFloats[1] = 1.0f;
    p->m_afFourFloats[3] = 2.0f;
    p->m_fAtlasWidth = 1.0f;
    p->m_fAtlasHeight = 1.0f;
    p->m_fAtlasRate = 15.0f;
    p->m_fMaskValue = 1.0f;
    p->m_fIntensity = 1.0f;
    p->m_afOptional[0] = 0.3f;
    p->m_fRate = 15.0f;
    p->m_fPeriod = 5.0f;
    p->m_fWindowLength = 5.0f;
    // With these defaults the radial terms are zero, so the sphere's radius is its extent of 2 and
    // the box runs from -2 to 2 on each axis.
    PAR_fn_vComputeEffectParticleBounds(p);
}

PAR_st_EffectParticleParams* PAR_fn_pstNewEffectParticleParams() {
    auto* p = static_cast<PAR_st_EffectParticleParams*>(MEM_fn_pvAlloc(sizeof(PAR_st_EffectParticleParams)));
    PAR_fn_vInitEffectParticleParams(p);
    return p;
}

// Gives minimum x, y, z and then maximum x, y, z around the emitter's origin. Only the shape and
// the radial motion enter; wind, drift and the accelerations by axis do not.
void PAR_fn_vComputeEffectParticleBounds(PAR_st_EffectParticleParams* p) {
    const float* e = p->m_afShapeExtents;
    float* b = p->m_afBounds;
    if (p->m_ucShapeKind == PAR_k_ShapeBox) {
        // The extents are stored in the order z, x, y, which is why index 0 lands on the third
        // axis.
        b[0] = -e[1], b[1] = -e[2], b[2] = -e[0];
        b[3] = e[1], b[4] = e[2], b[5] = e[0];
        return;
    }
    const float t = p->m_fLifetime + p->m_fLifetimeVariation;
    // Distance covered at the longest life, at² / 2 + vt, plus the starting radius. With t = 6,
    // acceleration 1, speed 2 and radius 2 that is 6 * (3 + 2) + 2 = 32.
    const float r = t * ((p->m_fRadialAccel + p->m_fRadialAccelVariation) * t * 0.5f + p->m_fRadialSpeed +
                         p->m_fRadialSpeedVariation) +
                    e[1];
    if (p->m_ucShapeKind == PAR_k_ShapeSphere) {
        b[0] = b[1] = b[2] = -r;
        b[3] = b[4] = b[5] = r;
    } else if (p->m_ucShapeKind == PAR_k_ShapeRing) {
        b[0] = -r, b[1] = 0.0f, b[2] = -r;
        b[3] = r, b[4] = e[2], b[5] = r;
    } else {
        b[0] = -r, b[1] = 0.0f, b[2] = -r;
        b[3] = b[4] = b[5] = r;
    }
}

// Returns false for a cut or too new record. Fields read up to then stay changed, but the main
// resource and its render kind are still the old pair. A short key list is only reported and still
// returns true.
bool PAR_fn_bReadEffectParticleParams(PAR_st_EffectParticleParams* p, ByteReader& d, ByteReader& keys) {
    const uint32_t v = d.u32();
    if (!d.ok()) {
        DBG_fn_vError("Effect particles: the parameter record is cut short\n");
        return false;
    }
    if (v > PAR_k_EffectParamsLastVersion) {
        DBG_fn_vError("Effect particles: parameter version %u is newer than 7\n", v);
        return false;
    }
    p->m_ucContinuous = d.u8();
    p->m_ucBlendMode = d.u8();
    if (v < 7) d.skip(1);
    p->m_uwSpare = d.u16();
    // The rate is a 16-bit integer before version 3 and a float from 3 to 6; version 7 moves it
    // into the timing group further down.
    if (v < 7) p->m_fRate = v < 3 ? static_cast<float>(d.u16()) : d.f32();
    p->m_uwCapacity = d.u16();
    if (v == 0) {
        // Version 0 has no shape, so these bytes are passed over and the block keeps the shape it
        // had.
        d.skip(13);
    } else {
        p->m_ucShapeKind = d.u8();
        for (float& f : p->m_afShapeExtents) f = d.f32();
    }
    uint32_t a = d.u32();
    if (v < 5) {
        // Older records kept these switches in the first word.
        uint32_t b = p->m_ulFlagsB & ~((1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 24));
        // Each switch moves to its place in the second word and is then cleared from the first,
        // where its bit would be read with another meaning. A first word of 5 (bits 0 and 2)
        // becomes 0 and sets bits 23 and 4.
        if (a & (1u << 0)) b |= 1u << 23;
        if (a & (1u << 2)) b |= 1u << 4;
        if (a & (1u << 3)) b |= 1u << 5;
        if (a & (1u << 20)) b |= 1u << 1;
        if (a & (1u << 17)) b |= 1u << 2;
        a &= ~((1u << 0) | (1u << 2) | (1u << 3) | (1u << 17) | (1u << 20));
        p->m_ulFlagsB = b;
    } else {
        d.skip(4);
        uint32_t b = d.u32();
        // Bit 7 counts only together with bit 6: 0x80 becomes 0, while 0xC0 stays.
        if (!(b & (1u << 6))) b &= ~(1u << 7);
        p->m_ulFlagsB = b;
    }
    p->m_ulFlagsA = a;
    if (v < 4) {
        p->m_ucDragCurve = d.u8() & 0x0F;
    } else {
        const uint8_t low = d.u8() & 0x0F;
        const uint8_t high = d.u8() & 0x0F;
        // The low half picks the curve for drag on movement, the high half the one for spin.
        // Records before version 4 hold only the low half, so their spin curve is 0.
        p->m_ucDragCurve = static_cast<uint8_t>(low | high << 4);
    }
    p->m_fLifetime = d.f32();
    p->m_fLifetimeVariation = d.f32();
    p->m_fDrag = d.f32();
    p->m_fVerticalDrift = d.f32();
    for (float& f : p->m_afFourFloats) f = d.f32();
    p->m_fSpeedVariation = d.f32();
    p->m_fRadialSpeed = d.f32();
    p->m_fRadialSpeedVariation = d.f32();
    for (float& f : p->m_afAccelBases) f = d.f32();
    for (float& f : p->m_afAccelVariations) f = d.f32();
    if (v >= 1) {
        p->m_fRadialAccel = d.f32();
        p->m_fRadialAccelVariation = d.f32();
    }
    if (p->m_ulFlagsB & PAR_k_FlagBOrientedQuads) {
        const uint8_t orientation = d.u8();
        p->m_ucOrientationKind = orientation & 0x0F;
        // The low half is the kind and the high half the key count, where 0 stands for four: 0x23
        // is kind 3 with two keys, 0x03 is kind 3 with four.
        p->m_ucOrientationCount = (orientation >> 4) ? uint8_t(orientation >> 4) : uint8_t(4);
        for (float& f : p->m_afQuadBlock) f = d.f32();
        if (v > 5) {
            p->m_afThirdKeyTimes[1] = d.f32();
            p->m_afThirdKeyTimes[2] = d.f32();
        }
        for (uint32_t k = 0; k < 4; ++k) {
            p->m_afThirdBases[k] = d.f32();
            p->m_afThirdRanges[k] = d.f32();
        }
    }
    if (v >= 1) p->m_fIntensity = d.f32();
    if (v > 6) {
        p->m_fStartDelay = d.f32();
        p->m_fRate = d.f32();
        p->m_fPeriod = d.f32();
        p->m_fWindowLength = d.f32();
    }
    p->m_fAtlasWidth = d.f32();
    p->m_fAtlasHeight = d.f32();
    p->m_fAtlasRate = d.f32();
    if (v < 2) {
        // The first records kept these per tick of 1/30 s.
        p->m_afQuadBlock[3] *= 30.0f;
        p->m_afQuadBlock[4] *= 30.0f;
        // A drag of 0.01 per tick becomes 0.3 per second.
        p->m_fDrag *= 30.0f;
    }
    const uint8_t colourKeys = d.u8();
    const uint8_t sizeKeys = d.u8();
    // Checked before the counts are clamped, so that a cut record is not reported as one with bad
    // key counts.
    if (!d.ok()) {
        DBG_fn_vError("Effect particles: the parameter record is cut short\n");
        return false;
    }
    p->m_ucColourKeyCount = ClampKeyCount(colourKeys, "colour");
    p->m_ucSizeKeyCount = ClampKeyCount(sizeKeys, "size");
    if (p->m_ulFlagsA & PAR_k_FlagAOptionalBlock) {
        const uint32_t mask = d.u32();
        if (mask & 1u) {
            // The mask's key comes before the main resource's key in the list, so it has to be
            // taken here even if the request is then skipped.
            const uint32_t key = keys.u32();
            if (p->m_pstMaskTexture) MAT_fn_vReleaseTexture(p->m_pstMaskTexture);
            p->m_pstMaskTexture = nullptr;
            if (d.ok() && keys.ok()) RequestTexture(key, reinterpret_cast<void**>(&p->m_pstMaskTexture));
            p->m_fMaskValue = d.f32();
        }
        if (mask & 4u) p->m_afOptional[0] = d.f32();
        if (mask & 8u) p->m_afOptional[1] = d.f32();
        // Bit 1 is handled last because its byte follows the floats of bits 2 and 3 in the record.
        if (mask & 2u) p->m_ucFixedPointCount = d.u8();
    }
    if (p->m_ulFlagsB & PAR_k_FlagBDepthAlpha) p->m_fDepthAlphaDistance = d.f32();
    p->m_afColourKeyTimes[1] = d.f32();
    p->m_afColourKeyTimes[2] = d.f32();
    // The record goes key by key, the block row by row: rows 0 to 3 are the channel values and
    // rows 4 to 7 their variations.
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t row = 0; row < PAR_k_ColourRows; ++row) p->m_aafColourKeys[row][k] = d.f32();
    p->m_afSizeKeyTimes[1] = d.f32();
    p->m_afSizeKeyTimes[2] = d.f32();
    // Records before version 6 have no key times for spin and share those of the size keys.
    if (v < 6) {
        p->m_afThirdKeyTimes[1] = p->m_afSizeKeyTimes[1];
        p->m_afThirdKeyTimes[2] = p->m_afSizeKeyTimes[2];
    }
    for (uint32_t k = 0; k < 4; ++k) {
        p->m_afSizeBases[k] = d.f32();
        p->m_afSizeRanges[k] = d.f32();
    }
    if (!(p->m_ulFlagsA & PAR_k_FlagACompactPoints)) {
        for (uint32_t k = 0; k < 4; ++k) {
            p->m_afSecondSizeBases[k] = d.f32();
            p->m_afSecondSizeRanges[k] = d.f32();
        }
    } else {
        // Compact points have one size, so the second set mirrors the first and holds sensible
        // values for whoever reads it.
        std::memcpy(p->m_afSecondSizeBases, p->m_afSizeBases, sizeof p->m_afSizeBases);
        std::memcpy(p->m_afSecondSizeRanges, p->m_afSizeRanges, sizeof p->m_afSizeRanges);
    }
    uint8_t kind = d.u8();
    if (!d.ok()) {
        DBG_fn_vError("Effect particles: the parameter record is cut short\n");
        return false;
    }
    // Nothing below returns false, so the old resource is given up only once the whole record has
    // been read.
    ReleaseResource(p);
    const uint32_t key = keys.u32();
    if (kind == PAR_k_RenderMeshes) {
        p->m_ucRenderKind = kind;
        if (keys.ok() && !LOA_fn_bRequestLoadAs(key, GRO_C_ModelType, LOA_k_AddReference, 0, &p->m_pvResource))
            p->m_pvResource = nullptr;
    } else {
        // The flag outranks the stored kind, which keeps the kind in line with the orientation
        // block read above.
        if (p->m_ulFlagsB & PAR_k_FlagBOrientedQuads) kind = PAR_k_RenderOrientedQuads;
        p->m_ucRenderKind = kind;
        // A texture list names several textures: the emitter takes none of them.
        if (keys.ok() && BIG_fn_uwGetEntryType(key) == LOA_k_TypeTexture) RequestTexture(key, &p->m_pvResource);
    }
    if (!keys.ok()) DBG_fn_vError("Effect particles: the key list ends before the parameters' keys\n");
    PAR_fn_vComputeEffectParticleBounds(p);
    return true;
}

// Marks blocks of kinds 0 to 2 whose four spin keys have neither base nor range, so no particle
// could turn. It needs the loaded values and only sets the flag; it does not clear one set
// earlier.
void PAR_fn_vFinishEffectParticleParams(PAR_st_EffectParticleParams* p) {
    if (p->m_ucOrientationKind > 2) return;
    for (uint32_t k = 0; k < 4; ++k)
        if (p->m_afThirdBases[k] != 0.0f || p->m_afThirdRanges[k] != 0.0f) return;
    p->m_ulFlagsA |= PAR_k_FlagANoSpin;
}

// While other users remain this only lowers the count; the last one releases both resources before
// the memory that points to them.
void PAR_fn_vReleaseEffectParticleParams(PAR_st_EffectParticleParams* p) {
    if (!p) return;
    if (p->m_uwRefCount > 1) {
        --p->m_uwRefCount;
        return;
    }
    ReleaseResource(p);
    if (p->m_pstMaskTexture) MAT_fn_vReleaseTexture(p->m_pstMaskTexture);
    MEM_fn_vFree(p);
}

void PAR_fn_vRelocateEffectParticleParams(PAR_st_EffectParticleParams* p) {
    if (!p || !MEM_fn_bBeginRelocation(p)) return;
    if (p->m_ucRenderKind == PAR_k_RenderMeshes) {
        // The relocation call rewrites a typed pointer through its address, so the untyped field
        // goes through a local and is stored back.
        GRO_st_Model* model = static_cast<GRO_st_Model*>(p->m_pvResource);
        GRO_fn_vRelocateModelRef(&model);
        p->m_pvResource = model;
    } else {
        MAT_cl_Texture* texture = static_cast<MAT_cl_Texture*>(p->m_pvResource);
        MAT_fn_vRelocateTextureRef(&texture);
        p->m_pvResource = texture;
    }
    MAT_fn_vRelocateTextureRef(&p->m_pstMaskTexture);
}
