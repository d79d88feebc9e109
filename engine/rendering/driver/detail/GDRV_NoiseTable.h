#pragma once
// The renderer's noise table and the grid sampling of surface triangles
// that reads it. The table holds 2,052 floats in [-5, 5] drawn once from
// the C run-time generator; a grid point of a surface hashes into it, so the
// same point gets the same jitter and random values in every frame. A
// triangle is sampled on a regular grid in its texture coordinates into at
// most a given number of points where the painted vertex alpha is above 0.01.
#include <cstdint>

constexpr uint32_t GDRV_k_NoiseValueCount = 2052;

// The holder: the table and the jitter amplitude of the sampling under way.
struct GDRV_st_NoiseTable {
    float* m_pfValues;   // engine heap, or null
    float m_fAmplitude;
};

// The holder the rendering layer makes at its start and frees at its close.
extern GDRV_st_NoiseTable* GDRV_g_pstNoiseTable;

// A triangle prepared for sampling: positions (x, y, z, w; world space when
// sampled), colours (vertex colour bytes / 255) and first texture
// coordinates of its three vertices, and 16 bytes the sampling does not read.
struct GDRV_st_ScatterTriangle {
    float m_aafPosition[3][4];
    float m_aafColour[3][4];
    float m_aafTexCoord[3][2];
    float m_afCornerValue[3];   // kept with the mesh's record, not read by the sampling
    float m_fValue;
};
static_assert(sizeof(GDRV_st_ScatterTriangle) == 136, "a scatter triangle is 136 bytes");

// A point on an edge of a triangle.
struct GDRV_st_ScatterEdgePoint {
    float m_afPosition[4];
    float m_afColour[4];
    float m_fU;
    float m_fV;
};

// One sampled point: position (x, y, z, 1); red (or a random angle), green,
// blue and the weight; two random values in [0, 1]; the variant 0 to 15;
// one float not written.
struct GDRV_st_ScatterPoint {
    float m_afPosition[4];
    float m_afColour[4];
    float m_fRandom1;
    float m_fRandom2;
    float m_fVariant;
    float m_fUnused;
};
static_assert(sizeof(GDRV_st_ScatterPoint) == 48, "a scatter point is 48 bytes");

// Fills the holder with a new table: each value rand() x 10 / 32767 - 5. A
// holder that has a table keeps it.
void GDRV_fn_vCreateNoiseTable(GDRV_st_NoiseTable* pstHolder);
// Frees the table; the holder stays, empty.
void GDRV_fn_vFreeNoiseTable(GDRV_st_NoiseTable* pstHolder);
// A new holder with its table on the engine heap; with bGlobal it becomes
// GDRV_g_pstNoiseTable (kept when one exists).
GDRV_st_NoiseTable* GDRV_fn_pstCreateNoiseHolder(bool bGlobal);
// Frees the global holder and its table when present.
void GDRV_fn_vFreeGlobalNoiseTable();
// Relocation step of the holder's table pointer.
void GDRV_fn_vRelocateNoiseTable(GDRV_st_NoiseTable* pstHolder);

// The table index of a grid point: trunc((x 1.5564321 + y 3.465988) 1024)
// masked to 0 to 2047. The product goes through a 64-bit integer, so far
// coordinates still give a defined index; values no integer can hold give 0.
uint32_t GDRV_fn_ulNoiseIndex(float fX, float fY);
// True when the value lies between a and b, inclusive, in either order,
// except when all three are equal.
bool GDRV_fn_bBetween(float fValue, float fA, float fB);
// The point of edge 0 (vertices 0, 1), 1 (1, 2) or 2 (2, 0) at texture
// coordinate u; any other edge number is edge 0.
void GDRV_fn_vScatterEdgePoint(const GDRV_st_ScatterTriangle* pstTriangle, uint32_t ulEdge, float fU,
                               GDRV_st_ScatterEdgePoint* pstOut);
// The point between two edge points at texture coordinate v, jittered and
// given its random values from the table. False, with only the weight
// written, when the weight is 0.01 or less. Needs the global table.
bool GDRV_fn_bScatterSpanPoint(const GDRV_st_ScatterEdgePoint* pstLeft, const GDRV_st_ScatterEdgePoint* pstRight,
                               float fV, bool bRotation, GDRV_st_ScatterPoint* pstOut);
// Samples one triangle on the grid of row spacing a (in u) and column
// spacing b (in v) into at most ulMaximum points; the count written. Makes
// the global table when it is missing and stores the amplitude in it.
uint32_t GDRV_fn_ulScatterTriangle(GDRV_st_ScatterPoint* pstOut, uint32_t ulMaximum,
                                   const GDRV_st_ScatterTriangle* pstTriangle, float fRowSpacing, float fColumnSpacing,
                                   float fAmplitude, bool bRotation);
