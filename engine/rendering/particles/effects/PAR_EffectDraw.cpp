#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectHelpers.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"
#include "engine/rendering/particles/effects/detail/PAR_PointSpriteForms.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kCornersXY[12] = {-0.5f, 0.5f, 0.0f, -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
constexpr float kCornersXZ[12] = {-0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f};
constexpr int32_t kAxesXY[3] = {0, 1, 2};
constexpr int32_t kAxesXZ[3] = {0, 2, 1};
constexpr uint32_t kCornerWords[4] = {0xFF000000u, 0x0000FF00u, 0x00FFFFFFu, 0xFFFF00FFu};

using par_fx::Load;

template <class T> void Put(uint8_t*& p, const T& v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

float DrawLife(const PAR_st_EffectEmitter* e, const uint8_t* r) {
    return e->m_fLifetime + static_cast<float>(r[PAR_k_RecLifeCode]) * 0.47244096f - 60.0f;
}

uint16_t SizeWord(float units) {
    return !(units > 0.0f) ? uint16_t(0) : units >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(units);
}

float Interpolate(const uint8_t* keys, uint32_t i, float f) {
    const float a = static_cast<float>(Load<int16_t>(keys + 2 * i));
    const float b = static_cast<float>(Load<int16_t>(keys + 2 * (i + 1)));
    return a + (b - a) * f;
}

// The head of every vertex after the position: age, the segment's two colour
// keys and the code word.
void PutKeys(uint8_t*& v, const uint8_t* r, uint32_t segment) {
    Put(v, Load<float>(r + PAR_k_RecAge));
    std::memcpy(v, r + PAR_k_RecColourKeys + 4 * segment, 8);
    v += 8;
    std::memcpy(v, r + PAR_k_RecAccelCodes, 4);
    v += 4;
}

struct StreamSide {
    uint32_t* m_pulWrite;
    uint8_t* m_pucData;
    uint32_t m_ulEnd;
};

StreamSide Side(GDRV_st_StreamGeometry* s, bool points) {
    if (points) return {&s->m_ulWriteOffsetA, static_cast<uint8_t*>(s->m_pvLockedA), s->m_pvLockedA ? s->m_ulLockedSizeA : 0};
    return {&s->m_ulWriteOffsetB, static_cast<uint8_t*>(s->m_pvLockedB), s->m_pvLockedB ? s->m_ulLockedSizeB : 0};
}

// Writes up to n particles of one layout: writeRange(vertices, m) fills the
// first m particles' vertices from the start of the records.
template <class Range>
void WriteParticleRange(uint32_t n, GDRV_st_StreamBatch* entry, GDRV_st_StreamGeometry* streams, bool points,
                        uint32_t particleBytes, Range writeRange) {
    StreamSide side = Side(streams, points);
    const uint32_t offset = *side.m_pulWrite;
    entry->m_aulData[points ? PAR_k_EntryPointOffset : PAR_k_EntryQuadOffset] = offset;
    uint32_t m = side.m_pucData && side.m_ulEnd > offset ? (side.m_ulEnd - offset) / particleBytes : 0;
    if (m > n) m = n;
    if (m) writeRange(side.m_pucData + offset, m);
    entry->m_aulData[points ? PAR_k_EntryPointCount : PAR_k_EntryQuadCount] = m;
    entry->m_aulData[points ? PAR_k_EntryQuadCount : PAR_k_EntryPointCount] = 0;
    *side.m_pulWrite = offset + m * particleBytes;
}

// The same with a writer of one particle, called for the records in order.
template <class Writer>
void WriteParticles(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry, const uint8_t* records,
                    GDRV_st_StreamGeometry* streams, bool points, uint32_t recordBytes, uint32_t particleBytes,
                    Writer write) {
    WriteParticleRange(n, entry, streams, points, particleBytes, [&](uint8_t* vertices, uint32_t m) {
        for (uint32_t i = 0; i < m; ++i)
            write(e, records + size_t(i) * recordBytes, vertices + size_t(i) * particleBytes);
    });
}

void PointVertex(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, const MATH_st_Vector& position) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    const float width = PAR_fn_fEffectSize64(e, r, age, life);
    Put(v, position);
    PutKeys(v, r, seg.m_ulIndex);
    const uint16_t w = SizeWord(width);
    const uint32_t size = uint32_t(seg.m_ucStart) | uint32_t(w) << 8 | uint32_t(seg.m_ucLength) << 24;
    Put(v, size);
}

// ---- Four point sprites at once -----------------------------------------------------------
// PointVertex over four 64-byte records in SSE2 lanes. Every value takes the
// same IEEE operations in the same order as in the scalar form (sums,
// products and quotients round alike in a lane and in a scalar register;
// comparisons and the truncation agree, NaN included) and the three-way
// branches become selections, so the vertices are the same bytes.

// The emitter's values in every lane, set once per writer call.
struct PointLanes {
    __m128 m_lifetime, m_lifeUnit, m_lifeBias, m_byteMax, m_sizeTime1, m_sizeTime2, m_sizeScale, m_sizeMax;
    explicit PointLanes(const PAR_st_EffectEmitter* e)
        : m_lifetime(_mm_set1_ps(e->m_fLifetime)), m_lifeUnit(_mm_set1_ps(0.47244096f)),
          m_lifeBias(_mm_set1_ps(60.0f)), m_byteMax(_mm_set1_ps(255.0f)),
          m_sizeTime1(_mm_set1_ps(e->m_pstParams->m_afSizeKeyTimes[1])),
          m_sizeTime2(_mm_set1_ps(e->m_pstParams->m_afSizeKeyTimes[2])), m_sizeScale(_mm_set1_ps(e->m_fSizeScale)),
          m_sizeMax(_mm_set1_ps(65535.0f)) {}
};

// Lanes of chosen where mask is set, else of otherwise.
inline __m128 Select(__m128 otherwise, __m128 chosen, __m128 mask) {
    return _mm_or_ps(_mm_and_ps(mask, chosen), _mm_andnot_ps(mask, otherwise));
}
inline __m128i Select(__m128i otherwise, __m128i chosen, __m128 mask) {
    const __m128i m = _mm_castps_si128(mask);
    return _mm_or_si128(_mm_and_si128(m, chosen), _mm_andnot_si128(m, otherwise));
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }


inline void PointVertices4(const PointLanes& c, const uint8_t* r, uint8_t* v) {
    const uint8_t *r0 = r, *r1 = r + 64, *r2 = r + 128, *r3 = r + 192;
    // Position and age, which start the vertex as they stand.
    const __m128i h0 = Load16(r0), h1 = Load16(r1), h2 = Load16(r2), h3 = Load16(r3);
    const __m128 age =
        _mm_castsi128_ps(_mm_unpackhi_epi64(_mm_unpackhi_epi32(h0, h1), _mm_unpackhi_epi32(h2, h3)));
    // The code word (life code in its top byte) and the colour-time word.
    const __m128i q01 = _mm_unpacklo_epi32(Load8(r0 + PAR_k_RecAccelCodes), Load8(r1 + PAR_k_RecAccelCodes));
    const __m128i q23 = _mm_unpacklo_epi32(Load8(r2 + PAR_k_RecAccelCodes), Load8(r3 + PAR_k_RecAccelCodes));
    const __m128i codeWords = _mm_unpacklo_epi64(q01, q23), timeWords = _mm_unpackhi_epi64(q01, q23);
    // Size keys 0-1 and 2-3 as 16-bit pairs.
    const __m128i s01 = _mm_unpacklo_epi32(Load8(r0 + PAR_k_RecSizeKeys), Load8(r1 + PAR_k_RecSizeKeys));
    const __m128i s23 = _mm_unpacklo_epi32(Load8(r2 + PAR_k_RecSizeKeys), Load8(r3 + PAR_k_RecSizeKeys));
    const __m128i keys01 = _mm_unpacklo_epi64(s01, s23), keys23 = _mm_unpackhi_epi64(s01, s23);

    // Life, then the colour segment: 0 below tA, else 1 below tB, else 2
    // (an age that is not a number is past both).
    const __m128 life = _mm_sub_ps(
        _mm_add_ps(c.m_lifetime, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(codeWords, 24)), c.m_lifeUnit)),
        c.m_lifeBias);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i ta = _mm_and_si128(timeWords, byte), tb = _mm_and_si128(_mm_srli_epi32(timeWords, 8), byte);
    const __m128i pastA = _mm_castps_si128(
        _mm_cmpnlt_ps(age, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(ta), life), c.m_byteMax)));
    const __m128i pastB = _mm_castps_si128(
        _mm_cmpnlt_ps(age, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(tb), life), c.m_byteMax)));
    const __m128i pastBoth = _mm_and_si128(pastA, pastB);
    // Start 0, A or B and end A, B or 255; the length is the low byte of
    // their difference.
    const __m128i ab = _mm_sub_epi32(tb, ta);
    const __m128i start = _mm_add_epi32(_mm_and_si128(pastA, ta), _mm_and_si128(pastBoth, ab));
    const __m128i end = _mm_add_epi32(_mm_add_epi32(ta, _mm_and_si128(pastA, ab)),
                                      _mm_and_si128(pastBoth, _mm_sub_epi32(byte, tb)));
    // The byte offset of the segment's colour keys: 0, 4 or 8.
    const __m128i four = _mm_set1_epi32(4);
    alignas(16) int32_t colourOffset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(colourOffset),
                    _mm_add_epi32(_mm_and_si128(pastA, four), _mm_and_si128(pastBoth, four)));

    // Width: keys i and i + 1 blended over the size span the age is in
    // (i = 0 below T1 L, else 1 below T2 L, else 2).
    const __m128 t1 = _mm_mul_ps(c.m_sizeTime1, life), t2 = _mm_mul_ps(c.m_sizeTime2, life);
    const __m128 past1 = _mm_cmpnlt_ps(age, t1), past2 = _mm_cmpnlt_ps(age, t2);
    const __m128 from = _mm_and_ps(past1, Select(t1, t2, past2));
    const __m128 span = _mm_sub_ps(Select(t1, Select(t2, life, past2), past1), from);
    const __m128 blend = _mm_and_ps(_mm_cmpgt_ps(span, _mm_setzero_ps()), _mm_div_ps(_mm_sub_ps(age, from), span));
    const __m128i keys12 = _mm_or_si128(_mm_srli_epi32(keys01, 16), _mm_slli_epi32(keys23, 16));
    const __m128i pair = Select(keys01, Select(keys12, keys23, past2), past1);
    const __m128 ka = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16));
    const __m128 kb = _mm_cvtepi32_ps(_mm_srai_epi32(pair, 16));
    const __m128 width = _mm_mul_ps(_mm_add_ps(ka, _mm_mul_ps(_mm_sub_ps(kb, ka), blend)), c.m_sizeScale);
    // 0 unless above 0 (NaN included), at most 65535, else truncated.
    const __m128i w = _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(width, c.m_sizeMax)),
                                    _mm_castps_si128(_mm_cmpgt_ps(width, _mm_setzero_ps())));
    const __m128i sizeWords = _mm_or_si128(_mm_or_si128(start, _mm_slli_epi32(w, 8)),
                                           _mm_slli_epi32(_mm_sub_epi32(end, start), 24));

    // Each vertex: the first row, the segment's two colour keys, the code word
    // and the size word.
    const __m128d tails01 = _mm_castsi128_pd(_mm_unpacklo_epi32(codeWords, sizeWords));
    const __m128d tails23 = _mm_castsi128_pd(_mm_unpackhi_epi32(codeWords, sizeWords));
    const auto colours = [&](const uint8_t* rk, int k) {
        return _mm_castsi128_pd(Load8(rk + PAR_k_RecColourKeys + colourOffset[k]));
    };
    Store16(v, h0);
    Store16(v + 16, _mm_castpd_si128(_mm_shuffle_pd(colours(r0, 0), tails01, 0)));
    Store16(v + 32, h1);
    Store16(v + 48, _mm_castpd_si128(_mm_shuffle_pd(colours(r1, 1), tails01, 2)));
    Store16(v + 64, h2);
    Store16(v + 80, _mm_castpd_si128(_mm_shuffle_pd(colours(r2, 2), tails23, 0)));
    Store16(v + 96, h3);
    Store16(v + 112, _mm_castpd_si128(_mm_shuffle_pd(colours(r3, 3), tails23, 2)));
}

// ---- Eight point sprites at once ----------------------------------------------------------
// The same in AVX2 lanes, compiled for AVX2 alone (no fused multiply-add,
// which would round differently) and run only where the processor has it.
// Records k and k + 4 share a register, one in each 128-bit half, so each
// field of the eight comes out of four registers by shuffles within the
// halves, and each vertex joins its record's head and its tail across them.
#define WITH_AVX2 __attribute__((target("avx2")))

struct PointLanes8 {
    __m256 m_lifetime, m_lifeUnit, m_lifeBias, m_byteMax, m_sizeTime1, m_sizeTime2, m_sizeScale, m_sizeMax, m_zero;
    __m256i m_byte, m_one;
    WITH_AVX2 explicit PointLanes8(const PAR_st_EffectEmitter* e)
        : m_lifetime(_mm256_set1_ps(e->m_fLifetime)), m_lifeUnit(_mm256_set1_ps(0.47244096f)),
          m_lifeBias(_mm256_set1_ps(60.0f)), m_byteMax(_mm256_set1_ps(255.0f)),
          m_sizeTime1(_mm256_set1_ps(e->m_pstParams->m_afSizeKeyTimes[1])),
          m_sizeTime2(_mm256_set1_ps(e->m_pstParams->m_afSizeKeyTimes[2])),
          m_sizeScale(_mm256_set1_ps(e->m_fSizeScale)), m_sizeMax(_mm256_set1_ps(65535.0f)),
          m_zero(_mm256_setzero_ps()), m_byte(_mm256_set1_epi32(0xFF)), m_one(_mm256_set1_epi32(1)) {}
};

// 16 bytes at low and 16 at high in the two halves (two broadcast loads and
// a blend, which leave the shuffle units to the transposes).
WITH_AVX2 inline __m256i Load16x2(const uint8_t* low, const uint8_t* high) {
    return _mm256_blend_epi32(_mm256_broadcastsi128_si256(Load16(low)), _mm256_broadcastsi128_si256(Load16(high)),
                              0xF0);
}
// Lanes of chosen where mask is set, else of otherwise (masks are all ones or none).
WITH_AVX2 inline __m256 Select8(__m256 otherwise, __m256 chosen, __m256 mask) {
    return _mm256_blendv_ps(otherwise, chosen, mask);
}
WITH_AVX2 inline __m256i Select8(__m256i otherwise, __m256i chosen, __m256 mask) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(otherwise), _mm256_castsi256_ps(chosen), mask));
}

WITH_AVX2 inline void Store32(uint8_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
// Colour keys 0-3 of a pair's records (the end of front, the start of back)
// permuted by index in each half.
WITH_AVX2 inline __m256i Colours(__m256i front, __m256i back, __m256i index) {
    return _mm256_castps_si256(_mm256_permutevar_ps(_mm256_castsi256_ps(_mm256_alignr_epi8(back, front, 8)), index));
}
// The first or the second 8 bytes of each half of a, then those of b.
WITH_AVX2 inline __m256i LowPairs(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
WITH_AVX2 inline __m256i HighPairs(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }

WITH_AVX2 inline void PointVertices8(const PointLanes8& c, const uint8_t* r, uint8_t* v) {
    // Per pair k, k + 4: position and age; the code word, colour times and
    // colour keys 0-1; colour keys 2-3 and the size keys.
    const uint8_t *r0 = r, *r1 = r + 64, *r2 = r + 128, *r3 = r + 192, *r4 = r + 256;
    const __m256i h0 = Load16x2(r0, r4), h1 = Load16x2(r1, r4 + 64), h2 = Load16x2(r2, r4 + 128),
                  h3 = Load16x2(r3, r4 + 192);
    constexpr uint32_t kFront = PAR_k_RecAccelCodes, kBack = PAR_k_RecColourKeys + 8;
    const __m256i f0 = Load16x2(r0 + kFront, r4 + kFront), f1 = Load16x2(r1 + kFront, r4 + 64 + kFront),
                  f2 = Load16x2(r2 + kFront, r4 + 128 + kFront), f3 = Load16x2(r3 + kFront, r4 + 192 + kFront);
    const __m256i b0 = Load16x2(r0 + kBack, r4 + kBack), b1 = Load16x2(r1 + kBack, r4 + 64 + kBack),
                  b2 = Load16x2(r2 + kBack, r4 + 128 + kBack), b3 = Load16x2(r3 + kBack, r4 + 192 + kBack);
    // The fields of records 0-7 in lanes 0-7.
    const __m256 age = _mm256_castsi256_ps(
        _mm256_unpackhi_epi64(_mm256_unpackhi_epi32(h0, h1), _mm256_unpackhi_epi32(h2, h3)));
    const __m256i f01 = _mm256_unpacklo_epi32(f0, f1), f23 = _mm256_unpacklo_epi32(f2, f3);
    const __m256i codeWords = _mm256_unpacklo_epi64(f01, f23), timeWords = _mm256_unpackhi_epi64(f01, f23);
    const __m256i b01 = _mm256_unpackhi_epi32(b0, b1), b23 = _mm256_unpackhi_epi32(b2, b3);
    const __m256i keys01 = _mm256_unpacklo_epi64(b01, b23), keys23 = _mm256_unpackhi_epi64(b01, b23);

    // Life and the colour segment as in the four-lane form.
    const __m256 life = _mm256_sub_ps(
        _mm256_add_ps(c.m_lifetime, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(codeWords, 24)), c.m_lifeUnit)),
        c.m_lifeBias);
    const __m256i ta = _mm256_and_si256(timeWords, c.m_byte);
    const __m256i tb = _mm256_and_si256(_mm256_srli_epi32(timeWords, 8), c.m_byte);
    const __m256 pastA =
        _mm256_cmp_ps(age, _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(ta), life), c.m_byteMax), _CMP_NLT_US);
    const __m256 pastB =
        _mm256_cmp_ps(age, _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(tb), life), c.m_byteMax), _CMP_NLT_US);
    const __m256 pastBoth = _mm256_and_ps(pastA, pastB);
    const __m256i start = Select8(Select8(_mm256_setzero_si256(), ta, pastA), tb, pastBoth);
    const __m256i end = Select8(Select8(ta, tb, pastA), c.m_byte, pastBoth);
    // The segment (0, 1 or 2 less the all-ones masks) and the one after it,
    // the indexes of the segment's two colour keys.
    const __m256i past = _mm256_add_epi32(_mm256_castps_si256(pastA), _mm256_castps_si256(pastBoth));
    const __m256i first = _mm256_sub_epi32(_mm256_setzero_si256(), past);
    const __m256i second = _mm256_sub_epi32(c.m_one, past);

    // Width as in the four-lane form.
    const __m256 t1 = _mm256_mul_ps(c.m_sizeTime1, life), t2 = _mm256_mul_ps(c.m_sizeTime2, life);
    const __m256 past1 = _mm256_cmp_ps(age, t1, _CMP_NLT_US), past2 = _mm256_cmp_ps(age, t2, _CMP_NLT_US);
    const __m256 from = _mm256_and_ps(past1, Select8(t1, t2, past2));
    const __m256 span = _mm256_sub_ps(Select8(t1, Select8(t2, life, past2), past1), from);
    const __m256 blend = _mm256_and_ps(_mm256_cmp_ps(span, c.m_zero, _CMP_GT_OS),
                                       _mm256_div_ps(_mm256_sub_ps(age, from), span));
    const __m256i keys12 = _mm256_or_si256(_mm256_srli_epi32(keys01, 16), _mm256_slli_epi32(keys23, 16));
    const __m256i pair = Select8(keys01, Select8(keys12, keys23, past2), past1);
    const __m256 ka = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16));
    const __m256 kb = _mm256_cvtepi32_ps(_mm256_srai_epi32(pair, 16));
    const __m256 width = _mm256_mul_ps(_mm256_add_ps(ka, _mm256_mul_ps(_mm256_sub_ps(kb, ka), blend)), c.m_sizeScale);
    const __m256i w = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_min_ps(width, c.m_sizeMax)),
                                       _mm256_castps_si256(_mm256_cmp_ps(width, c.m_zero, _CMP_GT_OS)));
    const __m256i sizeWords = _mm256_or_si256(_mm256_or_si256(start, _mm256_slli_epi32(w, 8)),
                                              _mm256_slli_epi32(_mm256_sub_epi32(end, start), 24));

    // Each record's colour keys 0-3 (the two pair loads joined), of which the
    // segment's two move to the half's first 8 bytes for records 0 and 2 and
    // to its last 8 for records 1 and 3 (and 4-7 alike in the upper half).
    const __m256i index01 = _mm256_unpacklo_epi32(first, second), index23 = _mm256_unpackhi_epi32(first, second);
    // The tails (colour keys, code word, size word), then each vertex: the
    // head of its record and its tail.
    const __m256i tails01 = _mm256_unpacklo_epi32(codeWords, sizeWords);
    const __m256i tails23 = _mm256_unpackhi_epi32(codeWords, sizeWords);
    const __m256i tail0 = LowPairs(Colours(f0, b0, index01), tails01);
    const __m256i tail1 = HighPairs(Colours(f1, b1, index01), tails01);
    const __m256i tail2 = LowPairs(Colours(f2, b2, index23), tails23);
    const __m256i tail3 = HighPairs(Colours(f3, b3, index23), tails23);
    Store32(v, _mm256_permute2x128_si256(h0, tail0, 0x20));
    Store32(v + 32, _mm256_permute2x128_si256(h1, tail1, 0x20));
    Store32(v + 64, _mm256_permute2x128_si256(h2, tail2, 0x20));
    Store32(v + 96, _mm256_permute2x128_si256(h3, tail3, 0x20));
    Store32(v + 128, _mm256_permute2x128_si256(h0, tail0, 0x31));
    Store32(v + 160, _mm256_permute2x128_si256(h1, tail1, 0x31));
    Store32(v + 192, _mm256_permute2x128_si256(h2, tail2, 0x31));
    Store32(v + 224, _mm256_permute2x128_si256(h3, tail3, 0x31));
}

// ---- Sixteen point sprites at once --------------------------------------------------------
// The same in AVX-512 lanes, run only where the processor has it. The lanes'
// fused multiply-add is kept out by the file's build flags (no contraction),
// so every sum and product rounds as in the scalar form. Register k holds
// records 4k to 4k + 3 in its four 128-bit lanes: the fields of the sixteen
// come out of four registers by the in-lane shuffles of the eight-lane form,
// and two neighbouring vertices, which sit in neighbouring lanes of one head
// and one tail register, leave in one 64-byte store.
#define WITH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
// GCC's AVX-512 headers pass an undefined register to the unmasked
// operations, which its uninitialised-value warning then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

struct PointLanes16 {
    __m512 m_lifetime, m_lifeUnit, m_lifeBias, m_byteMax, m_sizeTime1, m_sizeTime2, m_sizeScale, m_sizeMax;
    __m512i m_byte, m_one, m_lowVertices, m_highVertices;
    WITH_AVX512 explicit PointLanes16(const PAR_st_EffectEmitter* e)
        : m_lifetime(_mm512_set1_ps(e->m_fLifetime)),
          m_lifeUnit(_mm512_set1_ps(0.47244096f)),
          m_lifeBias(_mm512_set1_ps(60.0f)),
          m_byteMax(_mm512_set1_ps(255.0f)),
          m_sizeTime1(_mm512_set1_ps(e->m_pstParams->m_afSizeKeyTimes[1])),
          m_sizeTime2(_mm512_set1_ps(e->m_pstParams->m_afSizeKeyTimes[2])),
          m_sizeScale(_mm512_set1_ps(e->m_fSizeScale)),
          m_sizeMax(_mm512_set1_ps(65535.0f)),
          m_byte(_mm512_set1_epi32(0xFF)),
          m_one(_mm512_set1_epi32(1)),
          // Quadwords of (head, tail) lanes 0 and 1, or 2 and 3: two vertices.
          m_lowVertices(_mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11)),
          m_highVertices(_mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15)) {}
};

// Colour keys 0-3 of a group's records (the end of front, the start of back)
// permuted by index in each lane.
WITH_AVX512 inline __m512i Colours16(__m512i front, __m512i back, __m512i index) {
    return _mm512_castps_si512(_mm512_permutevar_ps(_mm512_castsi512_ps(_mm512_alignr_epi8(back, front, 8)), index));
}
// Vertices 4k to 4k + 3 of a group from its head and tail registers.
WITH_AVX512 inline void StoreGroup(const PointLanes16& c, uint8_t* v, __m512i head, __m512i tail) {
    _mm512_storeu_si512(v, _mm512_permutex2var_epi64(head, c.m_lowVertices, tail));
    _mm512_storeu_si512(v + 64, _mm512_permutex2var_epi64(head, c.m_highVertices, tail));
}

// The 16 bytes at p of four neighbouring records, in lanes 0 to 3.
WITH_AVX512 inline __m512i Load16x4(const uint8_t* p) {
    const __m512i x = _mm512_castsi128_si512(Load16(p));
    return _mm512_inserti32x4(_mm512_inserti32x4(_mm512_inserti32x4(x, Load16(p + 64), 1), Load16(p + 128), 2),
                              Load16(p + 192), 3);
}

WITH_AVX512 inline void PointVertices16(const PointLanes16& c, const uint8_t* r, uint8_t* v) {
    // Per group k of four records: position and age; the code word, colour
    // times and colour keys 0-1; colour keys 2-3 and the size keys.
    constexpr uint32_t kFront = PAR_k_RecAccelCodes, kBack = PAR_k_RecColourKeys + 8;
    const __m512i h0 = Load16x4(r), h1 = Load16x4(r + 256), h2 = Load16x4(r + 512), h3 = Load16x4(r + 768);
    const __m512i f0 = Load16x4(r + kFront), f1 = Load16x4(r + 256 + kFront), f2 = Load16x4(r + 512 + kFront),
                  f3 = Load16x4(r + 768 + kFront);
    const __m512i b0 = Load16x4(r + kBack), b1 = Load16x4(r + 256 + kBack), b2 = Load16x4(r + 512 + kBack),
                  b3 = Load16x4(r + 768 + kBack);
    // The fields, lane j word k holding record 4k + j.
    const __m512 age =
        _mm512_castsi512_ps(_mm512_unpackhi_epi64(_mm512_unpackhi_epi32(h0, h1), _mm512_unpackhi_epi32(h2, h3)));
    const __m512i f01 = _mm512_unpacklo_epi32(f0, f1), f23 = _mm512_unpacklo_epi32(f2, f3);
    const __m512i codeWords = _mm512_unpacklo_epi64(f01, f23), timeWords = _mm512_unpackhi_epi64(f01, f23);
    const __m512i b01 = _mm512_unpackhi_epi32(b0, b1), b23 = _mm512_unpackhi_epi32(b2, b3);
    const __m512i keys01 = _mm512_unpacklo_epi64(b01, b23), keys23 = _mm512_unpackhi_epi64(b01, b23);

    // Life and the colour segment as in the four-lane form, the selections
    // by mask.
    const __m512 life = _mm512_sub_ps(
        _mm512_add_ps(c.m_lifetime, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(codeWords, 24)), c.m_lifeUnit)),
        c.m_lifeBias);
    const __m512i ta = _mm512_and_si512(timeWords, c.m_byte);
    const __m512i tb = _mm512_and_si512(_mm512_srli_epi32(timeWords, 8), c.m_byte);
    const __mmask16 pastA =
        _mm512_cmp_ps_mask(age, _mm512_div_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(ta), life), c.m_byteMax), _CMP_NLT_US);
    const __mmask16 pastB =
        _mm512_cmp_ps_mask(age, _mm512_div_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(tb), life), c.m_byteMax), _CMP_NLT_US);
    const __mmask16 pastBoth = _kand_mask16(pastA, pastB);
    const __m512i start = _mm512_mask_mov_epi32(_mm512_maskz_mov_epi32(pastA, ta), pastBoth, tb);
    const __m512i end = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(ta, pastA, tb), pastBoth, c.m_byte);
    // The indexes of the segment's two colour keys.
    const __m512i pastOne = _mm512_maskz_mov_epi32(pastA, c.m_one);
    const __m512i first = _mm512_mask_add_epi32(pastOne, pastBoth, pastOne, c.m_one);
    const __m512i second = _mm512_add_epi32(first, c.m_one);

    // Width as in the four-lane form; spans of no length blend by 0.
    const __m512 t1 = _mm512_mul_ps(c.m_sizeTime1, life), t2 = _mm512_mul_ps(c.m_sizeTime2, life);
    const __mmask16 past1 = _mm512_cmp_ps_mask(age, t1, _CMP_NLT_US), past2 = _mm512_cmp_ps_mask(age, t2, _CMP_NLT_US);
    const __m512 from = _mm512_maskz_mov_ps(past1, _mm512_mask_mov_ps(t1, past2, t2));
    const __m512 span = _mm512_sub_ps(_mm512_mask_mov_ps(t1, past1, _mm512_mask_mov_ps(t2, past2, life)), from);
    const __m512 blend =
        _mm512_maskz_div_ps(_mm512_cmp_ps_mask(span, _mm512_setzero_ps(), _CMP_GT_OS), _mm512_sub_ps(age, from), span);
    const __m512i keys12 = _mm512_or_si512(_mm512_srli_epi32(keys01, 16), _mm512_slli_epi32(keys23, 16));
    const __m512i pair = _mm512_mask_mov_epi32(keys01, past1, _mm512_mask_mov_epi32(keys12, past2, keys23));
    const __m512 ka = _mm512_cvtepi32_ps(_mm512_srai_epi32(_mm512_slli_epi32(pair, 16), 16));
    const __m512 kb = _mm512_cvtepi32_ps(_mm512_srai_epi32(pair, 16));
    const __m512 width = _mm512_mul_ps(_mm512_add_ps(ka, _mm512_mul_ps(_mm512_sub_ps(kb, ka), blend)), c.m_sizeScale);
    const __m512i w = _mm512_maskz_cvttps_epi32(_mm512_cmp_ps_mask(width, _mm512_setzero_ps(), _CMP_GT_OS),
                                                _mm512_min_ps(width, c.m_sizeMax));
    const __m512i sizeWords = _mm512_or_si512(_mm512_or_si512(start, _mm512_slli_epi32(w, 8)),
                                              _mm512_slli_epi32(_mm512_sub_epi32(end, start), 24));

    // The tails as in the eight-lane form, then each group's vertices in
    // record order: head and tail of lane 0, of lane 1, and so on.
    const __m512i index01 = _mm512_unpacklo_epi32(first, second), index23 = _mm512_unpackhi_epi32(first, second);
    const __m512i tails01 = _mm512_unpacklo_epi32(codeWords, sizeWords);
    const __m512i tails23 = _mm512_unpackhi_epi32(codeWords, sizeWords);
    const __m512i tail0 = _mm512_unpacklo_epi64(Colours16(f0, b0, index01), tails01);
    const __m512i tail1 = _mm512_unpackhi_epi64(Colours16(f1, b1, index01), tails01);
    const __m512i tail2 = _mm512_unpacklo_epi64(Colours16(f2, b2, index23), tails23);
    const __m512i tail3 = _mm512_unpackhi_epi64(Colours16(f3, b3, index23), tails23);
    StoreGroup(c, v, h0, tail0);
    StoreGroup(c, v + 128, h1, tail1);
    StoreGroup(c, v + 256, h2, tail2);
    StoreGroup(c, v + 384, h3, tail3);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void QuadVertices(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, bool compact) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    float sizes[2];
    if (compact) sizes[0] = sizes[1] = PAR_fn_fEffectSize64(e, r, age, life);
    else PAR_fn_vEffectSizes80(e, r, age, life, sizes);
    const uint32_t lifeWord =
        uint32_t(r[PAR_k_RecTexture]) | uint32_t(seg.m_ucLength) << 8 | uint32_t(seg.m_ucStart) << 16;
    const uint32_t sizeWord = uint32_t(SizeWord(sizes[0])) | uint32_t(SizeWord(sizes[1])) << 16;
    const MATH_st_Vector position = Load<MATH_st_Vector>(r);
    for (uint32_t c = 0; c < 4; ++c) {
        Put(v, position);
        PutKeys(v, r, seg.m_ulIndex);
        Put(v, kCornerWords[c]);
        Put(v, lifeWord);
        Put(v, sizeWord);
    }
}

// The vertices of the first m records, particle by particle.
void PointVerticesScalar(const PAR_st_EffectEmitter* e, const uint8_t* records, uint8_t* vertices, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) {
        const uint8_t* r = records + size_t(i) * PAR_k_RecordBytes64;
        PointVertex(e, r, vertices + size_t(i) * PAR_k_PointVertexBytes, Load<MATH_st_Vector>(r));
    }
}

// Four at a time, the last one to three one by one.
void PointVerticesSse2(const PAR_st_EffectEmitter* e, const uint8_t* records, uint8_t* vertices, uint32_t m) {
    const PointLanes lanes(e);
    uint32_t i = 0;
    for (; i + 4 <= m; i += 4)
        PointVertices4(lanes, records + size_t(i) * PAR_k_RecordBytes64, vertices + size_t(i) * PAR_k_PointVertexBytes);
    PointVerticesScalar(e, records + size_t(i) * PAR_k_RecordBytes64, vertices + size_t(i) * PAR_k_PointVertexBytes,
                        m - i);
}

// Eight at a time, the last one to seven as above.
WITH_AVX2 void PointVerticesAvx2(const PAR_st_EffectEmitter* e, const uint8_t* records, uint8_t* vertices,
                                 uint32_t m) {
    const PointLanes8 lanes(e);
    uint32_t i = 0;
    for (; i + 8 <= m; i += 8)
        PointVertices8(lanes, records + size_t(i) * PAR_k_RecordBytes64, vertices + size_t(i) * PAR_k_PointVertexBytes);
    PointVerticesSse2(e, records + size_t(i) * PAR_k_RecordBytes64, vertices + size_t(i) * PAR_k_PointVertexBytes,
                      m - i);
}

// Sixteen at a time, the last one to fifteen as above.
WITH_AVX512 void PointVerticesAvx512(const PAR_st_EffectEmitter* e, const uint8_t* records, uint8_t* vertices,
                                     uint32_t m) {
    const PointLanes16 lanes(e);
    uint32_t i = 0;
    for (; i + 16 <= m; i += 16)
        PointVertices16(lanes, records + size_t(i) * PAR_k_RecordBytes64,
                        vertices + size_t(i) * PAR_k_PointVertexBytes);
    PointVerticesAvx2(e, records + size_t(i) * PAR_k_RecordBytes64, vertices + size_t(i) * PAR_k_PointVertexBytes,
                      m - i);
}

}  // namespace

bool par_fx::Runs(PointForm form) {
    // The processor reports these only where the system saves their registers.
    switch (form) {
        case PointForm::Avx2:
            return __builtin_cpu_supports("avx2");
        case PointForm::Avx512:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512dq");
        default:
            return true;
    }
}

void par_fx::WritePointVertices(PointForm form, const PAR_st_EffectEmitter* e, const uint8_t* records,
                                uint8_t* vertices, uint32_t m) {
    switch (form) {
    case PointForm::Scalar: PointVerticesScalar(e, records, vertices, m); break;
    case PointForm::Sse2: PointVerticesSse2(e, records, vertices, m); break;
    case PointForm::Avx2: PointVerticesAvx2(e, records, vertices, m); break;
    case PointForm::Avx512:
        PointVerticesAvx512(e, records, vertices, m);
        break;
    }
}

const float* PAR_g_pafQuadCorners = kCornersXZ;
const int32_t* PAR_g_palQuadAxes = kAxesXZ;

PAR_st_EffectSegment PAR_fn_stEffectSegment(const uint8_t* r, float a, float life) {
    const uint8_t ta = r[PAR_k_RecColourTimeA], tb = r[PAR_k_RecColourTimeB];
    if (a < static_cast<float>(ta) * life / 255.0f) return {0, 0, ta};
    if (a < static_cast<float>(tb) * life / 255.0f) return {1, ta, static_cast<uint8_t>(tb - ta)};
    return {2, tb, static_cast<uint8_t>(255 - tb)};
}

uint32_t PAR_fn_ulEffectSizeKeys(const PAR_st_EffectEmitter* e, float a, float life, float* pfBlend) {
    const float t1 = e->m_pstParams->m_afSizeKeyTimes[1] * life;
    const float t2 = e->m_pstParams->m_afSizeKeyTimes[2] * life;
    uint32_t i;
    float from, to;
    if (a < t1) i = 0, from = 0.0f, to = t1;
    else if (a < t2) i = 1, from = t1, to = t2;
    else i = 2, from = t2, to = life;
    // A span of no length holds its first key.
    *pfBlend = to - from > 0.0f ? (a - from) / (to - from) : 0.0f;
    return i;
}

float PAR_fn_fEffectSize64(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    return Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
}

void PAR_fn_vEffectSizes80(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life, float* o) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    o[0] = Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
    o[1] = Interpolate(r + PAR_k_RecSecondSize80, i, f) * e->m_fSizeScale;
}

void PAR_fn_vEffectSizes96(const PAR_st_EffectEmitter* e, const uint8_t* r, float a, float life, float* o) {
    float f;
    const uint32_t i = PAR_fn_ulEffectSizeKeys(e, a, life, &f);
    o[0] = Interpolate(r + PAR_k_RecSizeKeys, i, f) * e->m_fSizeScale;
    o[1] = Interpolate(r + PAR_k_RecSecondSize96, i, f) * e->m_fSizeScale;
}

GDRV_st_StreamBatch* PAR_fn_pstAppendStreamEntry(BAS_st_Array<GDRV_st_StreamBatch>* pstEntries) {
    GDRV_st_StreamBatch* entry = BAS_fn_pAppend(pstEntries);
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    return entry;
}

void PAR_fn_vSetEffectSpinAxis(const PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    const uint8_t kind = p->m_ucOrientationKind;
    float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    if (kind == 2) axis[1] = 0.0f, axis[2] = 1.0f;
    else if (kind != 0 && kind != 1 && kind != 4) std::memcpy(axis, p->m_afQuadBlock, sizeof axis);
    std::memcpy(PAR_g_afSpinAxis, axis, sizeof axis);
}

uint32_t PAR_fn_ulEffectDrawCount(const PAR_st_EffectEmitter* e) {
    if (!(e->m_fScale > 1e-6f)) return 0;
    // A density above 1 draws every live particle.
    const float inverse = std::trunc(1.0f / e->m_fScale);
    const uint32_t divisor = inverse >= 1.0f ? (inverse < 65536.0f ? static_cast<uint32_t>(inverse) : 65536u) : 1u;
    return e->m_uwLiveCount / divisor;
}

void PAR_fn_vQueueEffectDraw(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !(e->m_fScale > 1e-6f)) return;
    const uint32_t n = PAR_fn_ulEffectDrawCount(e);
    GDRV_st_StreamGeometry* streams = &PAR_g_stEffectStreams;
    const uint32_t index = streams->m_stBatches.m_ulCount;
    if (index > 0x7FFF) return;   // the draw index is 16-bit
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&streams->m_stBatches);
    e->m_sDrawIndex = static_cast<int16_t>(index);
    entry->m_pvOwner = e;
    std::memcpy(PAR_g_afOrbitOffset, p->m_afQuadBlock + 5, sizeof PAR_g_afOrbitOffset);
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    if (bytes == PAR_k_RecordBytes96) {
        const bool xy = p->m_ucOrientationKind == 2;
        PAR_g_pafQuadCorners = xy ? kCornersXY : kCornersXZ;
        PAR_g_palQuadAxes = xy ? kAxesXY : kAxesXZ;
        PAR_fn_vSetEffectSpinAxis(e);
    }
    if (e->m_uwFlags & PAR_k_EmitRandomAccel) {
        PAR_g_afDrawAcceleration[0] = PAR_g_afDrawAcceleration[1] = 0.0f;
        PAR_g_afDrawAcceleration[2] = p->m_fVerticalDrift;
    } else {
        std::memcpy(PAR_g_afDrawAcceleration, p->m_afAccelBases, sizeof PAR_g_afDrawAcceleration);
    }
    const uint8_t* records = static_cast<const uint8_t*>(e->m_pvBuffer);
    if (!records) {
        entry->m_aulData[PAR_k_EntryPointCount] = entry->m_aulData[PAR_k_EntryQuadCount] = 0;
        return;
    }
    if ((p->m_ulFlagsB & PAR_k_FlagBCompactPoints) && GDRV_fn_bHasSeparateStreams()) {
        streams->m_ulWriteOffsetA = (streams->m_ulWriteOffsetA + 15u) & ~15u;
        if (bytes == PAR_k_RecordBytes96) PAR_fn_vWriteOrbitPointSprites(n, e, entry, records, streams);
        else if (bytes == PAR_k_RecordBytes64) PAR_fn_vWritePointSprites(n, e, entry, records, streams);
        else entry->m_aulData[PAR_k_EntryPointCount] = entry->m_aulData[PAR_k_EntryQuadCount] = 0;
        return;
    }
    if (bytes == PAR_k_RecordBytes96) PAR_fn_vWriteOrientedQuads(n, e, entry, records, streams);
    else if (bytes == PAR_k_RecordBytes64) PAR_fn_vWriteQuads64(n, e, entry, records, streams);
    else PAR_fn_vWriteQuads80(n, e, entry, records, streams);
}

void PAR_fn_vWritePointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                               const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    // The widest form the processor runs, asked once.
    static const par_fx::PointForm form = par_fx::Runs(par_fx::PointForm::Avx512) ? par_fx::PointForm::Avx512
                                          : par_fx::Runs(par_fx::PointForm::Avx2) ? par_fx::PointForm::Avx2
                                                                                  : par_fx::PointForm::Sse2;
    WriteParticleRange(n, entry, streams, true, PAR_k_PointVertexBytes, [&](uint8_t* vertices, uint32_t m) {
        par_fx::WritePointVertices(form, e, records, vertices, m);
    });
}

void PAR_fn_vWriteOrbitPointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                                    const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, true, PAR_k_RecordBytes96, PAR_k_PointVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) {
                       // The particle circles its own position.
                       const MATH_st_Vector axis{PAR_g_afSpinAxis[0], PAR_g_afSpinAxis[1], PAR_g_afSpinAxis[2]};
                       MATH_st_Quaternion q;
                       MATH_fn_vQuaternionFromAxisAngle(&q, &axis, Load<float>(r + PAR_k_RecSpinAngle));
                       MATH_st_Vector offset{PAR_g_afOrbitOffset[0], PAR_g_afOrbitOffset[1], PAR_g_afOrbitOffset[2]};
                       MATH_fn_vRotateVectorByQuaternion(&offset, &q);
                       const MATH_st_Vector p = Load<MATH_st_Vector>(r);
                       PointVertex(em, r, v, {p.x + offset.x, p.y + offset.y, p.z + offset.z});
                   });
}

void PAR_fn_vWriteQuads64(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                          const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes64, 4 * PAR_k_QuadVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) { QuadVertices(em, r, v, true); });
}

void PAR_fn_vWriteQuads80(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                          const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes80, 4 * PAR_k_QuadVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) { QuadVertices(em, r, v, false); });
}

void PAR_fn_vWriteOrientedQuads(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                                const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    WriteParticles(n, e, entry, records, streams, false, PAR_k_RecordBytes96, 4 * PAR_k_OrientedVertexBytes,
                   [](const PAR_st_EffectEmitter* em, const uint8_t* r, uint8_t* v) {
                       const float age = Load<float>(r + PAR_k_RecAge);
                       const float life = DrawLife(em, r);
                       const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
                       float sizes[2];
                       PAR_fn_vEffectSizes96(em, r, age, life, sizes);
                       const float s[3] = {sizes[0] * PAR_k_SizeToWorld, sizes[1] * PAR_k_SizeToWorld, 1.0f};
                       const float scaled[3] = {s[PAR_g_palQuadAxes[0]], s[PAR_g_palQuadAxes[1]], s[PAR_g_palQuadAxes[2]]};
                       MATH_st_Matrix frame;
                       PAR_fn_vBuildQuadFrame(&frame, em, r, scaled);
                       const uint32_t texture = uint32_t(r[PAR_k_RecTexture]) << 24;
                       for (uint32_t c = 0; c < 4; ++c) {
                           const float* k = PAR_g_pafQuadCorners + 3 * c;
                           const MATH_st_Vector corner{
                               k[0] * frame.X.x + k[1] * frame.Y.x + k[2] * frame.Z.x + frame.T.x,
                               k[0] * frame.X.y + k[1] * frame.Y.y + k[2] * frame.Z.y + frame.T.y,
                               k[0] * frame.X.z + k[1] * frame.Y.z + k[2] * frame.Z.z + frame.T.z};
                           Put(v, corner);
                           PutKeys(v, r, seg.m_ulIndex);
                           const uint32_t lifeWord = uint32_t(seg.m_ucStart) |
                                                     ((c == 0 || c == 3) ? 0xFFu << 8 : 0u) |
                                                     ((c == 2 || c == 3) ? 0xFFu << 16 : 0u) |
                                                     uint32_t(seg.m_ucLength) << 24;
                           Put(v, lifeWord);
                           Put(v, texture);
                       }
                   });
}
