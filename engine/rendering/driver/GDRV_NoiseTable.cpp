/*
 * Scatters points over a triangle on a regular grid in texture space and shifts them by noise read
 * from a shared table of random values. GDRV_fn_ulScatterTriangle makes sure the table exists,
 * stores the amplitude beside it, then walks rows of constant u; GDRV_fn_vScatterEdgePoint finds
 * where a row crosses two edges and GDRV_fn_bScatterSpanPoint places points between the crossings.
 * The global holder carries table and amplitude between these calls, so the span step must not run
 * before the holder is set up.
 */
#include "engine/rendering/driver/detail/GDRV_NoiseTable.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

GDRV_st_NoiseTable* GDRV_g_pstNoiseTable = nullptr;

void GDRV_fn_vCreateNoiseTable(GDRV_st_NoiseTable* pstHolder) {
    // A holder that has a table keeps it rather than losing it.
    if (!pstHolder || pstHolder->m_pfValues) return;
    auto* values = static_cast<float*>(MEM_fn_pvAlloc(GDRV_k_NoiseValueCount * sizeof(float)));
    // A random value of 0 gives -5 and 32767 gives 5, the range that the rescaling to 0..1 in
    // GDRV_fn_bScatterSpanPoint counts on.
    for (uint32_t i = 0; i < GDRV_k_NoiseValueCount; ++i)
        values[i] = static_cast<float>(CRT_rand()) * (10.0f / 32767.0f) - 5.0f;
    pstHolder->m_pfValues = values;
}

void GDRV_fn_vFreeNoiseTable(GDRV_st_NoiseTable* pstHolder) {
    if (!pstHolder || !pstHolder->m_pfValues) return;
    MEM_fn_vFree(pstHolder->m_pfValues);
    pstHolder->m_pfValues = nullptr;
}

// With bGlobal false the caller gets a new holder of its own; with bGlobal true it gets the shared
// one, made on first use.
GDRV_st_NoiseTable* GDRV_fn_pstCreateNoiseHolder(bool bGlobal) {
    if (bGlobal && GDRV_g_pstNoiseTable) return GDRV_g_pstNoiseTable;
    auto* holder = static_cast<GDRV_st_NoiseTable*>(MEM_fn_pvAlloc(sizeof(GDRV_st_NoiseTable)));
    // The null m_pfValues matters: GDRV_fn_vCreateNoiseTable takes a non-null pointer for an
    // existing table and would fill nothing.
    std::memset(holder, 0, sizeof *holder);
    GDRV_fn_vCreateNoiseTable(holder);
    if (bGlobal) GDRV_g_pstNoiseTable = holder;
    return holder;
}

void GDRV_fn_vFreeGlobalNoiseTable() {
    if (!GDRV_g_pstNoiseTable) return;
    GDRV_fn_vFreeNoiseTable(GDRV_g_pstNoiseTable);
    MEM_fn_vFree(GDRV_g_pstNoiseTable);
    GDRV_g_pstNoiseTable = nullptr;
}

void GDRV_fn_vRelocateNoiseTable(GDRV_st_NoiseTable* pstHolder) {
    if (pstHolder) MEM_fn_vRelocate(pstHolder->m_pfValues);
}

uint32_t GDRV_fn_ulNoiseIndex(float fX, float fY) {
    const float hash = (fX * 1.5564321f + fY * 3.465988f) * 1024.0f;
    // Truncation toward zero through 64 bits: the same index as a 32-bit
    // conversion wherever that one is defined, and a defined one far beyond.
    if (!(std::fabs(hash) < 9.2e18f)) return 0;
    // The mask keeps 0 to 2047, also for negative hashes: -1 becomes 2047. For fX = 1 and fY = 0
    // the hash is about 1593.8 and the index 1593.
    return static_cast<uint32_t>(static_cast<int64_t>(hash) & 0x7FF);
}

bool GDRV_fn_bBetween(float fValue, float fA, float fB) {
    // An edge whose two ends both lie on the row is refused, which also keeps the divisor in
    // GDRV_fn_vScatterEdgePoint from being zero.
    if (fValue == fA && fValue == fB) return false;
    return (fA <= fValue && fValue <= fB) || (fB <= fValue && fValue <= fA);
}

void GDRV_fn_vScatterEdgePoint(const GDRV_st_ScatterTriangle* tri, uint32_t ulEdge, float fU,
                               GDRV_st_ScatterEdgePoint* out) {
    static const uint32_t kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    const uint32_t* edge = kEdges[ulEdge < 3 ? ulEdge : 0];
    const uint32_t e = edge[0];
    const uint32_t f = edge[1];
    const float t = (fU - tri->m_aafTexCoord[e][0]) / (tri->m_aafTexCoord[f][0] - tri->m_aafTexCoord[e][0]);
    const float s = 1.0f - t;
    for (int i = 0; i < 4; ++i) {
        out->m_afPosition[i] = tri->m_aafPosition[e][i] * s + tri->m_aafPosition[f][i] * t;
        out->m_afColour[i] = tri->m_aafColour[e][i] * s + tri->m_aafColour[f][i] * t;
    }
    out->m_fU = fU;
    out->m_fV = tri->m_aafTexCoord[e][1] * s + tri->m_aafTexCoord[f][1] * t;
}

bool GDRV_fn_bScatterSpanPoint(const GDRV_st_ScatterEdgePoint* L, const GDRV_st_ScatterEdgePoint* R, float fV,
                               bool bRotation, GDRV_st_ScatterPoint* out) {
    // Two points of the same v (a row through a triangle's extreme vertex)
    // would divide 0 by 0: the point is then the left point itself.
    const float span = R->m_fV - L->m_fV;
    const float t = span != 0.0f ? (fV - L->m_fV) / span : 0.0f;
    const float s = 1.0f - t;
    const float weight = L->m_afColour[3] * s + R->m_afColour[3] * t;
    out->m_afColour[3] = weight;
    // A point with almost no weight is dropped with just its weight written; the caller then
    // reuses the slot for the next point.
    if (weight <= 0.01f) return false;
    const GDRV_st_NoiseTable* holder = GDRV_g_pstNoiseTable;
    // Raised to a multiple of four: 0 to 2048, so i' + 1 stays in the table.
    const uint32_t i = (GDRV_fn_ulNoiseIndex(L->m_fU, fV) + 3u) & ~3u;
    const float n1 = holder->m_pfValues[i];
    const float n2 = holder->m_pfValues[i + 1];
    const float a = holder->m_fAmplitude;
    out->m_afPosition[0] = n1 * a + L->m_afPosition[0] * s + R->m_afPosition[0] * t;
    out->m_afPosition[1] = n2 * a + L->m_afPosition[1] * s + R->m_afPosition[1] * t;
    out->m_afPosition[2] = L->m_afPosition[2] * s + R->m_afPosition[2] * t;
    out->m_afPosition[3] = 1.0f;
    for (int c = 0; c < 3; ++c) out->m_afColour[c] = L->m_afColour[c] * s + R->m_afColour[c] * t;
    // The -5 to 5 noise becomes about -3.14 to 3.14, in place of the interpolated first colour
    // component.
    if (bRotation) out->m_afColour[0] = n1 * 0.6282f;
    out->m_fRandom1 = (n1 + 5.0f) * 0.1f;
    out->m_fRandom2 = (n2 + 5.0f) * 0.1f;
    // The variant, 0 to 15, comes from the bit patterns of the shifted x, y and z, so the same
    // position gives the same variant.
    uint32_t bits[3];
    std::memcpy(bits, out->m_afPosition, sizeof bits);
    out->m_fVariant = static_cast<float>((bits[0] + bits[1] + bits[2]) & 15u);
    return true;
}

uint32_t GDRV_fn_ulScatterTriangle(GDRV_st_ScatterPoint* pstOut, uint32_t ulMaximum, const GDRV_st_ScatterTriangle* tri,
                                   float a, float b, float fAmplitude, bool bRotation) {
    if (!GDRV_g_pstNoiseTable) GDRV_fn_pstCreateNoiseHolder(true);
    if (!GDRV_g_pstNoiseTable->m_pfValues) GDRV_fn_vCreateNoiseTable(GDRV_g_pstNoiseTable);
    GDRV_g_pstNoiseTable->m_fAmplitude = fAmplitude;
    // A grid without spacing has no rows to step through.
    if (!(a > 0.0f) || !(b > 0.0f)) return 0;
    const float u0 = tri->m_aafTexCoord[0][0], u1 = tri->m_aafTexCoord[1][0], u2 = tri->m_aafTexCoord[2][0];
    const float umin = std::fmin(u0, std::fmin(u1, u2));
    const float umax = std::fmax(u0, std::fmax(u1, u2));
    // First grid line at or after umin. Truncation goes toward zero, so a positive umin may need
    // one step more: 0.3 with spacing 0.5 gives 0, then 0.5.
    float u = std::trunc(umin / a) * a;
    if (u < umin) u += a;
    if (!(u <= umax)) return 0;
    // Half a step of margin keeps rounding in the repeated additions from losing the last row: u =
    // 0.5, umax = 2.2 and a = 0.5 give 2.25, so the rows are 0.5, 1, 1.5 and 2.
    const float rowLimit = u + std::floor((umax - u) / a) * a + a * 0.5f;
    uint32_t count = 0;
    while (u <= rowLimit && count < ulMaximum) {
        uint32_t edges[3];
        uint32_t found = 0;
        for (uint32_t e = 0; e < 3; ++e)
            if (GDRV_fn_bBetween(u, tri->m_aafTexCoord[e][0], tri->m_aafTexCoord[(e + 1) % 3][0])) edges[found++] = e;
        if (found == 2) {
            GDRV_st_ScatterEdgePoint x, y;
            GDRV_fn_vScatterEdgePoint(tri, edges[0], u, &x);
            GDRV_fn_vScatterEdgePoint(tri, edges[1], u, &y);
            const GDRV_st_ScatterEdgePoint& left = y.m_fV <= x.m_fV ? y : x;
            const GDRV_st_ScatterEdgePoint& right = y.m_fV <= x.m_fV ? x : y;
            float v = std::trunc(left.m_fV / b) * b;
            if (v < left.m_fV) v += b;
            if (v <= right.m_fV) {
                const float columnLimit = v + std::floor((right.m_fV - v) / b) * b + b * 0.5f;
                while (v <= columnLimit && count < ulMaximum) {
                    if (GDRV_fn_bScatterSpanPoint(&left, &right, v, bRotation, &pstOut[count])) ++count;
                    // Far out a step can vanish in the float's precision:
                    // stop the row rather than loop on the same column.
                    if (v + b == v) break;
                    v += b;
                }
            }
        }
        if (u + a == u) break;
        u += a;
    }
    return count;
}
