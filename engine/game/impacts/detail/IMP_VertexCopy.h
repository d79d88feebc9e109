#pragma once
// How the vertex pass writes one polygon into the impact buffer, in two
// steps: the alpha byte of each corner's colour becomes (base opacity x
// alpha) >> 8 in the polygon (a triangle's three corners all take corner
// 0's colour), then the corners are copied as they stand, a quad as the two
// triangles (0, 1, 3) and (1, 2, 3), a triangle as its corners 0, 1, 2.
// Module-internal.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/rendering/particles/effects/PAR_Effects.h"

namespace imp {

// The base opacity byte (16-23) scaled by alpha into the alpha byte (24-31).
inline uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    const uint32_t base = (colour >> 16) & 0xFFu;
    return (colour & 0x00FFFFFFu) | (((base * alpha) >> 8) & 0xFFu) << 24;
}

inline void SetAlpha(IMP_st_ImpactVertex* c, bool quad, uint32_t alpha) {
    if (quad) {
        for (uint32_t k = 0; k < 4; ++k) c[k].m_ulColor = WithAlpha(c[k].m_ulColor, alpha);
    } else {
        c[0].m_ulColor = WithAlpha(c[0].m_ulColor, alpha);
        c[1].m_ulColor = c[2].m_ulColor = c[0].m_ulColor;
    }
}

// The two triangles of a quad are the runs 0-1, 3 and 1-3 of its corners:
// three block copies, whole vertices of 48 bytes.
inline void CopyPolygon(IMP_st_ImpactVertex* dst, const IMP_st_ImpactVertex* c, bool quad) {
    if (quad) {
        std::memcpy(dst, c, 2 * sizeof *c);
        std::memcpy(dst + 2, c + 3, sizeof *c);
        std::memcpy(dst + 3, c + 1, 3 * sizeof *c);
    } else {
        std::memcpy(dst, c, 3 * sizeof *c);
    }
}

// The same bytes in one step, for polygons whose colours were not just
// stored: each vertex's first 16 bytes take the new colour in a register,
// so that a vertex goes out in three 16-byte stores and nothing reads back
// a colour word still on its way to memory. SSE2, part of every x86-64.
namespace sse {

struct Lanes {
    __m128i head, uvTangent, binormal;
};
inline Lanes Load(const IMP_st_ImpactVertex& v, uint32_t colour) {
    const auto* s = reinterpret_cast<const __m128i*>(&v);
    const __m128i position = _mm_and_si128(_mm_loadu_si128(s), _mm_set_epi32(0, -1, -1, -1));
    return {_mm_or_si128(position, _mm_slli_si128(_mm_cvtsi32_si128(int32_t(colour)), 12)), _mm_loadu_si128(s + 1),
            _mm_loadu_si128(s + 2)};
}
inline void Store(IMP_st_ImpactVertex* out, const Lanes& l) {
    auto* d = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(d, l.head);
    _mm_storeu_si128(d + 1, l.uvTangent);
    _mm_storeu_si128(d + 2, l.binormal);
}

}  // namespace sse

inline void WriteQuad(IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, uint32_t alpha) {
    const uint32_t colour[4] = {WithAlpha(c[0].m_ulColor, alpha), WithAlpha(c[1].m_ulColor, alpha),
                                WithAlpha(c[2].m_ulColor, alpha), WithAlpha(c[3].m_ulColor, alpha)};
    const sse::Lanes v0 = sse::Load(c[0], colour[0]), v1 = sse::Load(c[1], colour[1]);
    const sse::Lanes v2 = sse::Load(c[2], colour[2]), v3 = sse::Load(c[3], colour[3]);
    sse::Store(dst + 0, v0);
    sse::Store(dst + 1, v1);
    sse::Store(dst + 2, v3);
    sse::Store(dst + 3, v1);
    sse::Store(dst + 4, v2);
    sse::Store(dst + 5, v3);
    for (uint32_t k = 0; k < 4; ++k) c[k].m_ulColor = colour[k];
}

inline void WriteTriangle(IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, uint32_t alpha) {
    const uint32_t colour = WithAlpha(c[0].m_ulColor, alpha);
    const sse::Lanes v0 = sse::Load(c[0], colour), v1 = sse::Load(c[1], colour), v2 = sse::Load(c[2], colour);
    sse::Store(dst + 0, v0);
    sse::Store(dst + 1, v1);
    sse::Store(dst + 2, v2);
    c[0].m_ulColor = c[1].m_ulColor = c[2].m_ulColor = colour;
}

// The same writes in 32-byte stores, compiled for AVX2 alone and run only
// where the processor has it. A polygon's corners are 48 words with corner
// k's colour at word 12k + 3; a quad's six vertices are its words 0-23,
// 36-47 and 12-47, so each 32-byte run of the output is one run of the
// corners (one joins words 44-47 to words 12-15) with its colour word, if
// any, blended in from a register.
#define IMP_WITH_AVX2 __attribute__((target("avx2")))
namespace avx2 {

IMP_WITH_AVX2 inline __m256i Load(const uint32_t* w) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)); }
IMP_WITH_AVX2 inline void Store(uint32_t* w, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), v); }
// Colour word 3 (mask 0x08) or 7 (mask 0x80) of the run taken from the broadcast colour.
IMP_WITH_AVX2 inline __m256i Blend3(__m256i run, __m256i colour) { return _mm256_blend_epi32(run, colour, 0x08); }
IMP_WITH_AVX2 inline __m256i Blend7(__m256i run, __m256i colour) { return _mm256_blend_epi32(run, colour, 0x80); }

}  // namespace avx2

// The alpha byte of every lane taken as a colour, worked out lane by lane
// as WithAlpha works it out.
IMP_WITH_AVX2 inline __m256i WithAlphaLanes(__m256i colour, __m256i alpha) {
    const __m256i base = _mm256_and_si256(_mm256_srli_epi32(colour, 16), _mm256_set1_epi32(0xFF));
    const __m256i scaled = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(base, alpha), 8), 24);
    return _mm256_or_si256(_mm256_and_si256(colour, _mm256_set1_epi32(0x00FFFFFF)), scaled);
}

// The four colours are worked out in two registers: the runs of words 0-7
// and 8-15 joined hold corner 0's colour at lane 3 and corner 1's at lane
// 7, those of words 24-31 and 32-39 corner 2's and corner 3's.
IMP_WITH_AVX2 inline void WriteQuadAvx2(IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, uint32_t alpha) {
    auto* w = reinterpret_cast<uint32_t*>(c);
    auto* o = reinterpret_cast<uint32_t*>(dst);
    const __m256i a = _mm256_set1_epi32(int32_t(alpha));
    const __m256i w0 = avx2::Load(w), w8 = avx2::Load(w + 8), w16 = avx2::Load(w + 16);
    const __m256i w24 = avx2::Load(w + 24), w32 = avx2::Load(w + 32), w36 = avx2::Load(w + 36);
    const __m256i w40 = avx2::Load(w + 40);
    const __m256i first = WithAlphaLanes(_mm256_blend_epi32(w0, w8, 0x80), a);     // corners 0 (lane 3), 1 (lane 7)
    const __m256i second = WithAlphaLanes(_mm256_blend_epi32(w24, w32, 0x80), a);  // corners 2 (lane 3), 3 (lane 7)
    const __m256i swapped = _mm256_permute2x128_si256(second, second, 0x01);       // corner 3 at lane 3
    const __m256i w44w12 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 44))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 12)), 1);
    avx2::Store(o, _mm256_blend_epi32(w0, first, 0x08));
    avx2::Store(o + 8, _mm256_blend_epi32(w8, first, 0x80));
    avx2::Store(o + 16, w16);
    avx2::Store(o + 24, _mm256_blend_epi32(w36, swapped, 0x08));
    avx2::Store(o + 32, _mm256_blend_epi32(w44w12, first, 0x80));
    avx2::Store(o + 40, w16);
    avx2::Store(o + 48, _mm256_blend_epi32(w24, second, 0x08));
    avx2::Store(o + 56, _mm256_blend_epi32(w32, second, 0x80));
    avx2::Store(o + 64, w40);
    const __m128i firstHigh = _mm256_extracti128_si256(first, 1), secondHigh = _mm256_extracti128_si256(second, 1);
    w[3] = uint32_t(_mm_extract_epi32(_mm256_castsi256_si128(first), 3));
    w[15] = uint32_t(_mm_extract_epi32(firstHigh, 3));
    w[27] = uint32_t(_mm_extract_epi32(_mm256_castsi256_si128(second), 3));
    w[39] = uint32_t(_mm_extract_epi32(secondHigh, 3));
}

// A triangle's three vertices are its words 0-35, every colour word corner 0's.
IMP_WITH_AVX2 inline void WriteTriangleAvx2(IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, uint32_t alpha) {
    const uint32_t colour = WithAlpha(c[0].m_ulColor, alpha);
    const auto* w = reinterpret_cast<const uint32_t*>(c);
    auto* o = reinterpret_cast<uint32_t*>(dst);
    const __m256i k = _mm256_set1_epi32(int32_t(colour));
    const __m256i r0 = avx2::Blend3(avx2::Load(w), k), r1 = avx2::Blend7(avx2::Load(w + 8), k);
    const __m256i r2 = avx2::Load(w + 16), r3 = avx2::Blend3(avx2::Load(w + 24), k);
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 32));
    avx2::Store(o, r0);
    avx2::Store(o + 8, r1);
    avx2::Store(o + 16, r2);
    avx2::Store(o + 24, r3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), tail);
    c[0].m_ulColor = c[1].m_ulColor = c[2].m_ulColor = colour;
}

// A quad in 64-byte registers, compiled for AVX-512 (foundation and byte
// and word forms) and run only where the processor has them. The corners'
// 48 words are three registers A, B and C; the colour words 3, 15, 27 and
// 39 are lanes 3 and 15 of A, 11 of B and 7 of C. In 16-byte chunks the
// six vertices are chunks 0-5, 9-11, 3-5, 6-11: A; B0 B1 C1 C2; C3 A3 B0
// B1; B2 B3 C0 C1; C2 C3.
#define IMP_WITH_AVX512 __attribute__((target("avx512f,avx512bw")))
// GCC's AVX-512 headers pass an undefined register to the unmasked
// operations, which its uninitialised-value warning then reports.
#if defined(__GNUC__) && !defined(__clang__)
#define IMP_AVX512_QUIET_BEGIN                                                                 \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"") \
        _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define IMP_AVX512_QUIET_END _Pragma("GCC diagnostic pop")
#else
#define IMP_AVX512_QUIET_BEGIN
#define IMP_AVX512_QUIET_END
#endif
IMP_AVX512_QUIET_BEGIN
namespace avx512 {

// The alpha byte of the masked lanes: the base byte (bits 16-23) times the
// alpha in a 16-bit product whose high byte (bits 8-15 of the word, 24-31
// of the lane) is the scalar form's (base x alpha) >> 8.
IMP_WITH_AVX512 inline __m512i WithAlpha(__m512i run, __mmask16 colours, __m512i alphaHigh) {
    const __m512i product = _mm512_mullo_epi16(_mm512_and_si512(run, _mm512_set1_epi32(0x00FF0000)), alphaHigh);
    // Lane by lane: the product's bits where the mask constant has them, else the run's.
    return _mm512_mask_ternarylogic_epi32(run, colours, product, _mm512_set1_epi32(int32_t(0xFF000000u)), 0xD8);
}

}  // namespace avx512

IMP_WITH_AVX512 inline void WriteQuadAvx512(IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, uint32_t alpha) {
    auto* w = reinterpret_cast<uint32_t*>(c);
    auto* o = reinterpret_cast<uint32_t*>(dst);
    const __m512i alphaHigh = _mm512_set1_epi32(int32_t(alpha << 16));
    const __m512i a0 = _mm512_loadu_si512(w), b0 = _mm512_loadu_si512(w + 16), c0 = _mm512_loadu_si512(w + 32);
    const __m512i a = avx512::WithAlpha(a0, 0x8008, alphaHigh);
    const __m512i b = avx512::WithAlpha(b0, 0x0800, alphaHigh);
    const __m512i cc = avx512::WithAlpha(c0, 0x0080, alphaHigh);
    const __m512i c3a3 = _mm512_permutex2var_epi64(cc, _mm512_set_epi64(0, 0, 0, 0, 15, 14, 7, 6), a);
    _mm512_storeu_si512(o, a);
    _mm512_storeu_si512(o + 16, _mm512_permutex2var_epi64(b, _mm512_set_epi64(13, 12, 11, 10, 3, 2, 1, 0), cc));
    _mm512_storeu_si512(o + 32, _mm512_inserti64x4(c3a3, _mm512_castsi512_si256(b), 1));
    _mm512_storeu_si512(o + 48, _mm512_alignr_epi64(cc, b, 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), _mm512_extracti64x4_epi64(cc, 1));
    // The corners keep their new colours; a colour that did not change is
    // not stored again, so an unchanged polygon's lines stay clean.
    if (_mm512_cmpneq_epi32_mask(a, a0) | _mm512_cmpneq_epi32_mask(b, b0) | _mm512_cmpneq_epi32_mask(cc, c0)) {
        w[3] = uint32_t(_mm_extract_epi32(_mm512_castsi512_si128(a), 3));
        w[15] = uint32_t(_mm_extract_epi32(_mm512_extracti32x4_epi32(a, 3), 3));
        w[27] = uint32_t(_mm_extract_epi32(_mm512_extracti32x4_epi32(b, 2), 3));
        w[39] = uint32_t(_mm_extract_epi32(_mm512_extracti32x4_epi32(cc, 1), 3));
    }
}
IMP_AVX512_QUIET_END

// The forms of the copies; every processor runs the SSE2 one.
enum class CopyForm { Sse2, Avx2, Avx512 };
// The processor reports these only where the system saves their registers.
inline bool Runs(CopyForm form) {
    if (form == CopyForm::Avx2) return __builtin_cpu_supports("avx2");
    if (form == CopyForm::Avx512) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return true;
}

}  // namespace imp
