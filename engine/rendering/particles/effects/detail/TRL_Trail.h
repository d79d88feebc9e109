#pragma once
// A ribbon trail: a band that follows the trail's own point and, through
// anchors, further points of the same effect set. While it emits it lays
// cross-sections along a smooth curve through its recent positions; each
// ages over the trail's lifetime, drifts towards a target and takes its
// colour from a four-key ramp. Cross-sections live in up to four segment
// pools; each frame the trail writes a triangle strip per pool into the
// shared trail stream.
#include <cstdint>

#include "engine/rendering/particles/effects/detail/TRL_Segments.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"

struct MAT_st_Material;
struct GDRV_st_DynamicStream;

constexpr uint32_t TRL_k_MaxAnchors = 9;
constexpr uint32_t TRL_k_MaxPools = 4;
constexpr uint32_t TRL_k_VertexBytes = 24;
constexpr float TRL_k_MaxPending = 0.1f;

// Flags.
constexpr uint8_t TRL_k_FlagRankV = 1u << 0;
constexpr uint8_t TRL_k_FlagEmitting = 1u << 1;
constexpr uint8_t TRL_k_FlagFinished = 1u << 2;
constexpr uint8_t TRL_k_FlagNewestInterval = 1u << 4;
constexpr uint8_t TRL_k_FlagBlendMask = 3u << 5;
constexpr uint8_t TRL_k_FlagOwnRamp = 1u << 7;

// A point's recent path: four positions, newest first, then the tangents
// h0 - h1, 0.25 (h0 - h2) and h1 - h3. A trail and the motion history of an
// anchor component share this layout.
struct TRL_st_History {
    MATH_st_Vector m_astPositions[4];
    MATH_st_Vector m_astDelta[3];
};

struct TRL_st_Trail {
    float m_fIntensity;
    float m_fRate;
    float m_fPending;
    uint8_t m_ucAnchorCount;
    uint8_t m_ucPoolCount;
    uint8_t m_ucFlags;
    uint8_t m_ucDriftMode;
    float m_fInvLifetime;
    float m_fKey1;
    float m_fKey2;
    uint8_t m_ucRampMode;
    uint8_t m_ucAlpha;
    uint8_t m_ucKey1;
    uint8_t m_ucKey2;
    float m_aafColorKeys[4][4];    // R, G, B, A (0-255) at ages 0, key 1, key 2, 1
    TRL_st_History m_stHistory;
    float m_fStopSpeed;
    float m_fSpread;
    MAT_st_Material* m_pstMaterial;   // one reference, or null
    float m_fLifetime;
    int16_t m_awDrawIndex[TRL_k_MaxPools];
    TRL_st_SegmentPool* m_apstPools[TRL_k_MaxPools];   // newest first
    const TRL_st_History* m_apvAnchors[TRL_k_MaxAnchors];
};

// Finds the history of the component of that id in the effect set being read
// (null when none has one).
using TRL_tdpfn_FindAnchor = const TRL_st_History* (*)(uint32_t ulId, void* pvUser);

TRL_st_Trail* TRL_fn_pstNewTrail();
void TRL_fn_vInitTrail(TRL_st_Trail* t);
// Reads the stored form of the effect resource's version: the material key
// from keys, the rest from data; anchors are found by id. False, with a
// message, for a record cut short, more than nine anchors or a lifetime not
// above 0; nothing past either stream is read.
bool TRL_fn_bReadTrail(TRL_st_Trail* t, ByteReader& data, ByteReader& keys, uint32_t ulVersion,
                       TRL_tdpfn_FindAnchor pfnFind, void* pvUser);
void TRL_fn_vCopyTrail(TRL_st_Trail* target, const TRL_st_Trail* source);
void TRL_fn_vDeleteTrail(TRL_st_Trail* t);
void TRL_fn_vResetTrailPools(TRL_st_Trail* t);
void TRL_fn_vResetTrailHistory(TRL_st_Trail* t, const MATH_st_Vector* pstPosition);
void TRL_fn_vPushTrailPosition(TRL_st_Trail* t, const MATH_st_Vector* pstPosition);
// Starts emitting into a new pool; nothing when already emitting.
TRL_st_SegmentPool* TRL_fn_pstStartTrailPool(TRL_st_Trail* t);
// Stops emitting and frees the pools that hold nothing.
void TRL_fn_vPurgeTrailSegments(TRL_st_Trail* t);
void TRL_fn_vUpdateTrail(TRL_st_Trail* t, float fStep, float fAlphaFactor, bool bSkip);
// The draw entries of the pools into the stream (locked or not).
void TRL_fn_vWriteTrailStrips(TRL_st_Trail* t, GDRV_st_DynamicStream* pstStream);
void TRL_fn_vSetTrailAlpha(TRL_st_Trail* t, float fValue);
float TRL_fn_fTrailDistanceSq(const TRL_st_Trail* t, const MATH_st_Vector* pstPoint);
uint32_t TRL_fn_ulTrailLiveSections(const TRL_st_Trail* t);
// The ramp of the key ages (a span of no length has inverse 0).
TRL_st_ColourRamp TRL_fn_stTrailRamp(const TRL_st_Trail* t);
void TRL_fn_vRelocateTrail(TRL_st_Trail* t);

// Pool fields: the ring's head and tail, the vertices written last frame,
// the live count.
inline uint16_t& TRL_fn_ruwPoolHead(TRL_st_SegmentPool* p) { return p->m_auwWords[0]; }
inline uint16_t& TRL_fn_ruwPoolTail(TRL_st_SegmentPool* p) { return p->m_auwWords[1]; }
inline uint16_t& TRL_fn_ruwPoolVertices(TRL_st_SegmentPool* p) { return p->m_auwWords[2]; }
inline uint16_t& TRL_fn_ruwPoolLive(TRL_st_SegmentPool* p) { return p->m_auwWords[3]; }
