/*
 * Turns the live particle records of an effect emitter into vertices for one draw batch. Queueing
 * a draw appends a batch entry, sets the shared spin axis, corner table, orbit offset and
 * acceleration, then picks a writer by record size (64, 80 or 96 bytes) and by whether points or
 * quads are wanted. The writers share one range helper, which claims room in the locked stream,
 * records offset and count in the entry and moves the write offset on. Some writers read the
 * shared globals, so those must be set for the same emitter first. Colour segment and size are
 * worked out per particle from its age and life.
 */
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectDraw.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectEmitter.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectHelpers.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectParams.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_EffectRecords.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_StreamBuffers.h"
#include "engine/math/MATH_Quaternion.h"

namespace {

// Unit quad corners as x, y, z triples, spanning -0.5 to 0.5 so that a frame scaled by the full
// size gives a quad of that size. Both tables run round the quad in the same order, which the
// corner tests in the oriented writer rely on.
constexpr float kCornersXY[12] = {-0.5f, 0.5f, 0.0f, -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
constexpr float kCornersXZ[12] = {-0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f};
// For each frame axis, the index into {first size, second size, 1}. The XZ table {0, 2, 1} puts
// the second size on z and leaves y, across the quad, at scale 1. Each axis table must be paired
// with the corner table of the same plane.
constexpr int32_t kAxesXY[3] = {0, 1, 2};
constexpr int32_t kAxesXZ[3] = {0, 2, 1};
constexpr uint32_t kCornerWords[4] = {0xFF000000u, 0x0000FF00u, 0x00FFFFFFu, 0xFFFF00FFu};

using par_fx::Load;

// Advances the caller's pointer, so the order of the calls is the vertex layout. The memcpy puts
// no alignment demand on the stream.
template <class T> void Put(uint8_t*& p, const T& v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

// The life code shifts the emitter's lifetime by about -60 to +60.5: code 0 takes 60 off, 127
// leaves it nearly unchanged, 255 adds about 60.47. The result can be zero or negative for a short
// lifetime, which the size blend has to cope with.
float DrawLife(const PAR_st_EffectEmitter* e, const uint8_t* r) {
    return e->m_fLifetime + static_cast<float>(r[PAR_k_RecLifeCode]) * 0.47244096f - 60.0f;
}

// The range tests come before the cast because converting an out-of-range float to an integer is
// undefined. The negated comparison also sends NaN to 0. So 12.9 gives 12 and 70000 gives 65535.
uint16_t SizeWord(float units) {
    return !(units > 0.0f) ? uint16_t(0) : units >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(units);
}

// Reads keys i and i + 1 as signed 16-bit values, so with four keys i may be at most 2. Keys 100
// and 200 at f = 0.25 give 125; an f above 1 runs on past the second key.
float Interpolate(const uint8_t* keys, uint32_t i, float f) {
    const float a = static_cast<float>(Load<int16_t>(keys + 2 * i));
    const float b = static_cast<float>(Load<int16_t>(keys + 2 * (i + 1)));
    return a + (b - a) * f;
}

// The head of every vertex after the position: age, the segment's two colour
// keys and the code word.
void PutKeys(uint8_t*& v, const uint8_t* r, uint32_t segment) {
    Put(v, Load<float>(r + PAR_k_RecAge));
    // Eight bytes are two neighbouring 4-byte keys. Segment 2 copies keys 2 and 3, so a record
    // must hold four.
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

// Points go to stream A and quads to stream B. A stream that is not locked reports an end of 0, so
// the range writer finds no room and writes nothing.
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
    // Only whole particles that fit are written and the rest are dropped: 100 bytes left at 32 a
    // particle make 3. Testing the end against the offset first keeps the unsigned subtraction
    // from wrapping.
    uint32_t m = side.m_pucData && side.m_ulEnd > offset ? (side.m_ulEnd - offset) / particleBytes : 0;
    if (m > n) m = n;
    if (m) writeRange(side.m_pucData + offset, m);
    entry->m_aulData[points ? PAR_k_EntryPointCount : PAR_k_EntryQuadCount] = m;
    // An entry carries points or quads, not both, so the other count is cleared.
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

// Writes 32 bytes: position 12, the shared head 16, the size word 4. The position is a parameter
// so that the orbit writer can pass a displaced one.
void PointVertex(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, const MATH_st_Vector& position) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    const float width = PAR_fn_fEffectSize64(e, r, age, life);
    Put(v, position);
    PutKeys(v, r, seg.m_ulIndex);
    const uint16_t w = SizeWord(width);
    // Segment start in the low byte, width in the middle 16 bits, segment length in the top byte.
    // Start 10, width 300 and length 20 pack to 0x14012C0A.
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
    // Works on bits, so each mask lane must be all ones or all zeros, as the SSE comparisons
    // produce.
    return _mm_or_ps(_mm_and_ps(mask, chosen), _mm_andnot_ps(mask, otherwise));
}
inline __m128i Select(__m128i otherwise, __m128i chosen, __m128 mask) {
    const __m128i m = _mm_castps_si128(mask);
    return _mm_or_si128(_mm_and_si128(m, chosen), _mm_andnot_si128(m, otherwise));
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// Reads four consecutive 64-byte records and writes 128 bytes of vertices. Any change to
// PointVertex, the segment choice or the size keys must be repeated here, or a particle's look
// would depend on whether it falls in a group of four or in the remainder.
inline void PointVertices4(const PointLanes& c, const uint8_t* r, uint8_t* v) {
    const uint8_t *r0 = r, *r1 = r + 64, *r2 = r + 128, *r3 = r + 192;
    // Position and age, which start the vertex as they stand.
    const __m128i h0 = Load16(r0), h1 = Load16(r1), h2 = Load16(r2), h3 = Load16(r3);
    // Gathers the fourth float of each record's first row, giving the ages in record order.
    const __m128 age =
        _mm_castsi128_ps(_mm_unpackhi_epi64(_mm_unpackhi_epi32(h0, h1), _mm_unpackhi_epi32(h2, h3)));
    // The code word (life code in its top byte) and the colour-time word.
    const __m128i q01 = _mm_unpacklo_epi32(Load8(r0 + PAR_k_RecAccelCodes), Load8(r1 + PAR_k_RecAccelCodes));
    const __m128i q23 = _mm_unpacklo_epi32(Load8(r2 + PAR_k_RecAccelCodes), Load8(r3 + PAR_k_RecAccelCodes));
    // One 8-byte load per record serves both words. This needs the two colour times to be the
    // bytes straight after the four code bytes, time A first.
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
    // The not-less-than comparison is the exact opposite of the scalar a < limit, so NaN falls
    // through here as it does there.
    const __m128i pastA = _mm_castps_si128(
        _mm_cmpnlt_ps(age, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(ta), life), c.m_byteMax)));
    const __m128i pastB = _mm_castps_si128(
        _mm_cmpnlt_ps(age, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(tb), life), c.m_byteMax)));
    // Past B counts only together with past A, because the scalar form tests A first. It matters
    // when time B lies below time A.
    const __m128i pastBoth = _mm_and_si128(pastA, pastB);
    // Start 0, A or B and end A, B or 255; the length is the low byte of
    // their difference.
    const __m128i ab = _mm_sub_epi32(tb, ta);
    // With A = 50 and B = 200 the start is 0, then 50, then 50 + 150 = 200. The end below runs 50,
    // 200, 255 in the same way, giving lengths 50, 150 and 55.
    const __m128i start = _mm_add_epi32(_mm_and_si128(pastA, ta), _mm_and_si128(pastBoth, ab));
    const __m128i end = _mm_add_epi32(_mm_add_epi32(ta, _mm_and_si128(pastA, ab)),
                                      _mm_and_si128(pastBoth, _mm_sub_epi32(byte, tb)));
    // The byte offset of the segment's colour keys: 0, 4 or 8.
    const __m128i four = _mm_set1_epi32(4);
    // The offsets go through memory because SSE2 has no gathered load; the aligned store needs the
    // 16-byte alignment.
    alignas(16) int32_t colourOffset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(colourOffset),
                    _mm_add_epi32(_mm_and_si128(pastA, four), _mm_and_si128(pastBoth, four)));

    // Width: keys i and i + 1 blended over the size span the age is in
    // (i = 0 below T1 L, else 1 below T2 L, else 2).
    const __m128 t1 = _mm_mul_ps(c.m_sizeTime1, life), t2 = _mm_mul_ps(c.m_sizeTime2, life);
    const __m128 past1 = _mm_cmpnlt_ps(age, t1), past2 = _mm_cmpnlt_ps(age, t2);
    // Below the first time the mask clears the lane, which is the 0 the first span starts from.
    const __m128 from = _mm_and_ps(past1, Select(t1, t2, past2));
    const __m128 span = _mm_sub_ps(Select(t1, Select(t2, life, past2), past1), from);
    // The division runs in every lane, even for an empty span. The mask then discards the infinity
    // or NaN and leaves 0, so the first key holds.
    const __m128 blend = _mm_and_ps(_mm_cmpgt_ps(span, _mm_setzero_ps()), _mm_div_ps(_mm_sub_ps(age, from), span));
    // Builds the middle pair: key 1 from the high half of the first pair moves low, key 2 from the
    // low half of the second moves high.
    const __m128i keys12 = _mm_or_si128(_mm_srli_epi32(keys01, 16), _mm_slli_epi32(keys23, 16));
    const __m128i pair = Select(keys01, Select(keys12, keys23, past2), past1);
    // Shifting up and then arithmetically down extends the sign of the low key. A pair of
    // 0x00C80064 gives 100 here and 200 for the high key.
    const __m128 ka = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16));
    const __m128 kb = _mm_cvtepi32_ps(_mm_srai_epi32(pair, 16));
    const __m128 width = _mm_mul_ps(_mm_add_ps(ka, _mm_mul_ps(_mm_sub_ps(kb, ka), blend)), c.m_sizeScale);
    // 0 unless above 0 (NaN included), at most 65535, else truncated.
    const __m128i w = _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(width, c.m_sizeMax)),
                                    _mm_castps_si128(_mm_cmpgt_ps(width, _mm_setzero_ps())));
    // The shift by 24 keeps only the low byte of the difference, matching the scalar cast to a
    // byte.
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
    // The second 16 bytes join 8 bytes of colour keys with one record's code and size words.
    // Selector 0 takes the low half of the tails, 2 the high half.
    Store16(v + 16, _mm_castpd_si128(_mm_shuffle_pd(colours(r0, 0), tails01, 0)));
    Store16(v + 32, h1);
    Store16(v + 48, _mm_castpd_si128(_mm_shuffle_pd(colours(r1, 1), tails01, 2)));
    Store16(v + 64, h2);
    Store16(v + 80, _mm_castpd_si128(_mm_shuffle_pd(colours(r2, 2), tails23, 0)));
    Store16(v + 96, h3);
    Store16(v + 112, _mm_castpd_si128(_mm_shuffle_pd(colours(r3, 3), tails23, 2)));
}

// Four vertices of 40 bytes with the same centre; only the corner word tells them apart. Compact
// records have a single set of size keys, so one size serves for both directions.
void QuadVertices(const PAR_st_EffectEmitter* e, const uint8_t* r, uint8_t* v, bool compact) {
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = DrawLife(e, r);
    const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
    float sizes[2];
    if (compact) sizes[0] = sizes[1] = PAR_fn_fEffectSize64(e, r, age, life);
    else PAR_fn_vEffectSizes80(e, r, age, life, sizes);
    const uint32_t lifeWord =
        uint32_t(r[PAR_k_RecTexture]) | uint32_t(seg.m_ucLength) << 8 | uint32_t(seg.m_ucStart) << 16;
    // First size in the low half, second in the high half: 300 and 200 pack to 0x00C8012C.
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

}  // namespace

const float* PAR_g_pafQuadCorners = kCornersXZ;
const int32_t* PAR_g_palQuadAxes = kAxesXZ;

// The two time bytes are fractions of life in 255ths. With A = 51, B = 204 and life 10 the limits
// are 2 and 8, so age 5 gives segment 1, start 51, length 153, and age 9 gives segment 2, start
// 204, length 51. The lanes repeat the multiply-then-divide order, so keep both alike.
PAR_st_EffectSegment PAR_fn_stEffectSegment(const uint8_t* r, float a, float life) {
    const uint8_t ta = r[PAR_k_RecColourTimeA], tb = r[PAR_k_RecColourTimeB];
    if (a < static_cast<float>(ta) * life / 255.0f) return {0, 0, ta};
    if (a < static_cast<float>(tb) * life / 255.0f) return {1, ta, static_cast<uint8_t>(tb - ta)};
    return {2, tb, static_cast<uint8_t>(255 - tb)};
}

// Returns the lower of the two size keys to blend and stores the blend factor. Key times 0.25 and
// 0.75 with life 8 put the limits at 2 and 6, so age 3 gives key 1 and blend 0.25. The blend is
// not clamped: an age beyond life exceeds 1.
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

// Both sizes share one key index and blend, so they change over the same spans. The 96-byte
// variant differs only in where the second key set lies.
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

// Kinds 0, 1 and 4 spin about y and kind 2 about z; any other kind takes the first four floats of
// the quad block.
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
    // Thins the draw by a whole divisor: scale 0.3 gives 1 / 0.3 = 3.33, cut to 3, so 100 live
    // particles draw 33. Scale 0.6 still draws all, as 1.67 is cut to 1.
    const uint32_t divisor = inverse >= 1.0f ? (inverse < 65536.0f ? static_cast<uint32_t>(inverse) : 65536u) : 1u;
    return e->m_uwLiveCount / divisor;
}

void PAR_fn_vQueueEffectDraw(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !(e->m_fScale > 1e-6f)) return;
    const uint32_t n = PAR_fn_ulEffectDrawCount(e);
    GDRV_st_StreamGeometry* streams = &PAR_g_stEffectStreams;
    // The count before the append is the index of the new entry, which the emitter keeps to find
    // its batch.
    const uint32_t index = streams->m_stBatches.m_ulCount;
    if (index > 0x7FFF) return;   // the draw index is 16-bit
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&streams->m_stBatches);
    e->m_sDrawIndex = static_cast<int16_t>(index);
    entry->m_pvOwner = e;
    std::memcpy(PAR_g_afOrbitOffset, p->m_afQuadBlock + 5, sizeof PAR_g_afOrbitOffset);
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    // Only the 96-byte writers use the corner tables and the spin axis, so these are set for that
    // size alone, before either writer runs.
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
    // Without records the entry stays in the list with both counts 0, so the draw index remains
    // valid.
    if (!records) {
        entry->m_aulData[PAR_k_EntryPointCount] = entry->m_aulData[PAR_k_EntryQuadCount] = 0;
        return;
    }
    if ((p->m_ulFlagsB & PAR_k_FlagBCompactPoints) && GDRV_fn_bHasSeparateStreams()) {
        // Rounds the offset up to a multiple of 16 before the writer reads it: 40 becomes 48. If
        // that passes the end, the writer finds no room. The 80-byte layout has no point writer
        // and gets counts of 0.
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
    WriteParticleRange(n, entry, streams, true, PAR_k_PointVertexBytes, [&](uint8_t* vertices, uint32_t m) {
        const PointLanes lanes(e);
        uint32_t i = 0;
        // With m = 10 the lanes take records 0 to 7 and the scalar loop 8 and 9.
        for (; i + 4 <= m; i += 4) {
            PointVertices4(lanes, records + size_t(i) * PAR_k_RecordBytes64,
                           vertices + size_t(i) * PAR_k_PointVertexBytes);
        }
        // The last one to three one by one.
        for (; i < m; ++i) {
            const uint8_t* r = records + size_t(i) * PAR_k_RecordBytes64;
            PointVertex(e, r, vertices + size_t(i) * PAR_k_PointVertexBytes, Load<MATH_st_Vector>(r));
        }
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
                       // A fresh copy for each particle, because the rotation works in place and
                       // the shared offset must stay as it was.
                       MATH_st_Vector offset{PAR_g_afOrbitOffset[0], PAR_g_afOrbitOffset[1], PAR_g_afOrbitOffset[2]};
                       MATH_fn_vRotateVectorByQuaternion(&offset, &q);
                       const MATH_st_Vector p = Load<MATH_st_Vector>(r);
                       PointVertex(em, r, v, {p.x + offset.x, p.y + offset.y, p.z + offset.z});
                   });
}

void PAR_fn_vWriteQuads64(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* entry,
                          const uint8_t* records, GDRV_st_StreamGeometry* streams) {
    // The particle size is four vertices, so the room check never leaves part of a quad in the
    // stream.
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
                       // Spreads the sizes over the frame axes: {first, 1, second} for the XZ
                       // plane, {first, second, 1} for XY.
                       const float scaled[3] = {s[PAR_g_palQuadAxes[0]], s[PAR_g_palQuadAxes[1]], s[PAR_g_palQuadAxes[2]]};
                       MATH_st_Matrix frame;
                       PAR_fn_vBuildQuadFrame(&frame, em, r, scaled);
                       const uint32_t texture = uint32_t(r[PAR_k_RecTexture]) << 24;
                       for (uint32_t c = 0; c < 4; ++c) {
                           const float* k = PAR_g_pafQuadCorners + 3 * c;
                           // The corner is transformed here by the frame's axes and translation,
                           // so these vertices hold final positions, unlike the other quads, which
                           // repeat the centre.
                           const MATH_st_Vector corner{
                               k[0] * frame.X.x + k[1] * frame.Y.x + k[2] * frame.Z.x + frame.T.x,
                               k[0] * frame.X.y + k[1] * frame.Y.y + k[2] * frame.Z.y + frame.T.y,
                               k[0] * frame.X.z + k[1] * frame.Y.z + k[2] * frame.Z.z + frame.T.z};
                           Put(v, corner);
                           PutKeys(v, r, seg.m_ulIndex);
                           // Byte 1 is set on the corners at +0.5 along the second in-plane axis
                           // (0 and 3), byte 2 on those at +0.5 along x (2 and 3). Reordering the
                           // corner tables would break this match.
                           const uint32_t lifeWord = uint32_t(seg.m_ucStart) |
                                                     ((c == 0 || c == 3) ? 0xFFu << 8 : 0u) |
                                                     ((c == 2 || c == 3) ? 0xFFu << 16 : 0u) |
                                                     uint32_t(seg.m_ucLength) << 24;
                           Put(v, lifeWord);
                           Put(v, texture);
                       }
                   });
}
