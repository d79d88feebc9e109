#pragma once
// The settings of an effect particle emitter: one shared, counted record per
// emitter template, read with the effect resource that holds it. Emitters
// add a reference each; the last release gives back its texture or model.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"

struct MAT_cl_Texture;

constexpr uint32_t PAR_k_EffectParamsLastVersion = 7;
constexpr uint32_t PAR_k_EffectKeyCountMax = 4;

// Render kinds.
constexpr uint8_t PAR_k_RenderPoints = 1;
constexpr uint8_t PAR_k_RenderMeshes = 2;
constexpr uint8_t PAR_k_RenderOrientedQuads = 3;

// Shape kinds.
constexpr uint8_t PAR_k_ShapeBox = 0;
constexpr uint8_t PAR_k_ShapeSphere = 1;
constexpr uint8_t PAR_k_ShapeHemisphere = 2;
constexpr uint8_t PAR_k_ShapeRing = 3;

// Flags A.
constexpr uint32_t PAR_k_FlagACompactPoints = 1u << 1;
constexpr uint32_t PAR_k_FlagARandomTexture = 1u << 2;
constexpr uint32_t PAR_k_FlagARandomSpin = 1u << 4;
constexpr uint32_t PAR_k_FlagANoSpin = 1u << 5;
constexpr uint32_t PAR_k_FlagAFreezeHidden = 1u << 6;
constexpr uint32_t PAR_k_FlagARandomAccel = 1u << 10;
constexpr uint32_t PAR_k_FlagALocalSpace = 1u << 15;
constexpr uint32_t PAR_k_FlagADistortion = 1u << 25;
constexpr uint32_t PAR_k_FlagAUnlitAdd = 1u << 27;
constexpr uint32_t PAR_k_FlagAOptionalBlock = 1u << 28;
constexpr uint32_t PAR_k_FlagAAlphaRepass = 1u << 29;
// Flags B.
constexpr uint32_t PAR_k_FlagBDoubleIntensity = 1u << 1;
constexpr uint32_t PAR_k_FlagBOrientedQuads = 1u << 5;
constexpr uint32_t PAR_k_FlagBDepthAlpha = 1u << 8;
constexpr uint32_t PAR_k_FlagBCompactPoints = 1u << 24;

// Blend modes.
constexpr uint8_t PAR_k_BlendAdd = 0;
constexpr uint8_t PAR_k_BlendAlpha = 1;
constexpr uint8_t PAR_k_BlendPremultiplied = 2;
constexpr uint8_t PAR_k_BlendModulate = 3;
constexpr uint8_t PAR_k_BlendAlphaTested = 4;

// Colour key rows: red, green, blue, alpha bases, then the four ranges.
constexpr uint32_t PAR_k_ColourRows = 8;

struct PAR_st_EffectParticleParams {
    uint16_t m_uwRefCount;
    uint8_t m_ucContinuous;        // 0: one budget per start
    uint8_t m_ucRenderKind;
    void* m_pvResource;            // texture (kinds 1, 3) or model (kind 2), one reference
    MAT_cl_Texture* m_pstMaskTexture;  // one reference, or null
    uint32_t m_ulFlagsA;
    uint16_t m_uwCapacity;
    uint16_t m_uwSpare;
    uint8_t m_ucShapeKind;
    uint8_t m_ucBlendMode;
    uint8_t m_ucOrientationKind;
    uint8_t m_ucOrientationCount;
    uint8_t m_ucDragCurve;         // low four bits: drag curve; high four: spin curve
    uint8_t m_ucColourKeyCount;
    uint8_t m_ucSizeKeyCount;
    uint8_t m_ucFixedPointCount;
    uint32_t m_ulFlagsB;
    float m_afShapeExtents[4];     // box half sizes, or radii and height; fourth: shell word
    float m_afColourKeyTimes[4];
    float m_aafColourKeys[PAR_k_ColourRows][4];
    float m_afSizeKeyTimes[4];
    float m_afSizeBases[4];
    float m_afSecondSizeBases[4];
    float m_afSizeRanges[4];
    float m_afSecondSizeRanges[4];
    float m_afThirdKeyTimes[4];
    float m_afThirdBases[4];
    float m_afThirdRanges[4];
    float m_fLifetime;
    float m_fLifetimeVariation;
    float m_fDrag;
    float m_fVerticalDrift;
    float m_afFourFloats[4];       // the last is the speed
    float m_fSpeedVariation;
    float m_fRadialSpeed;          // also the cone angle
    float m_fRadialSpeedVariation;
    float m_afQuadBlock[8];        // spin axis (1-4), spin speed (4), spin variation (5), orbit offset (6-8)
    float m_afAccelBases[3];
    float m_afAccelVariations[3];
    float m_fRadialAccel;
    float m_fRadialAccelVariation;
    float m_fAtlasWidth;
    float m_fAtlasHeight;
    float m_fAtlasRate;
    float m_fMaskValue;
    float m_fIntensity;
    float m_afOptional[2];         // the second is the duration
    float m_fStartDelay;
    float m_fRate;
    float m_fPeriod;
    float m_fWindowLength;
    float m_fDepthAlphaDistance;
    float m_afBounds[6];           // minimum x, y, z, maximum x, y, z
};

inline float PAR_fn_fEffectSpeed(const PAR_st_EffectParticleParams* p) { return p->m_afFourFloats[3]; }
inline float PAR_fn_fEffectSpinSpeed(const PAR_st_EffectParticleParams* p) { return p->m_afQuadBlock[3]; }
inline float PAR_fn_fEffectSpinVariation(const PAR_st_EffectParticleParams* p) { return p->m_afQuadBlock[4]; }
inline float PAR_fn_fEffectDuration(const PAR_st_EffectParticleParams* p) { return p->m_afOptional[1]; }

// A new record on the engine heap with the defaults, count 0.
PAR_st_EffectParticleParams* PAR_fn_pstNewEffectParticleParams();
void PAR_fn_vInitEffectParticleParams(PAR_st_EffectParticleParams* p);
// Reads the stored form from data, its texture and model keys from keys,
// and derives the bounds. False, with a message, for a version above 7 or a
// record cut short; the record then keeps what was read, and nothing past
// either stream is read. Key counts outside 1 to 4 are clamped with a
// message.
bool PAR_fn_bReadEffectParticleParams(PAR_st_EffectParticleParams* p, ByteReader& data, ByteReader& keys);
// Marks a record without spin values (orientation kinds 0 to 2) as not spinning.
void PAR_fn_vFinishEffectParticleParams(PAR_st_EffectParticleParams* p);
void PAR_fn_vComputeEffectParticleBounds(PAR_st_EffectParticleParams* p);
inline void PAR_fn_vAddEffectParamsRef(PAR_st_EffectParticleParams* p) { ++p->m_uwRefCount; }
// Lowers the count; at 0 gives back the texture or model and the mask
// texture and frees the record.
void PAR_fn_vReleaseEffectParticleParams(PAR_st_EffectParticleParams* p);
void PAR_fn_vRelocateEffectParticleParams(PAR_st_EffectParticleParams* p);
