#pragma once
// How the vertex pass writes one polygon into the impact buffer, in two
// steps: the alpha byte of each corner's colour becomes (base opacity x
// alpha) >> 8 in the polygon (a triangle's three corners all take corner
// 0's colour), then the corners are copied as they stand, a quad as the two
// triangles (0, 1, 3) and (1, 2, 3), a triangle as its corners 0, 1, 2.
// Module-internal.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"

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

}  // namespace imp
