#pragma once
// Particle draw records: each live particle becomes four 56-byte corner
// records (sixteen when subdivided) for the renderer's sorted particle
// draws: corners around the particle's pivot, turned by its angle, oriented
// by one of sixteen builders, with colour, texture coordinates and age.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct PAR_cl_ParticleSystemInstance;
struct PAR_st_ParticleSlot;
struct PAR_st_SystemModel;

struct PAR_st_DrawRecord {
    float x, y, z;
    float fSecondU;   // second texture pair, the quad normal, or cos / sin of the angle
    float fSecondV;
    float fRadius;    // half the larger of width and height, or the normal's z
    float r, g, b, a;
    float u, v;
    float fAge;       // normalised age
    float fBlend;     // between the current and the next animation frame
};
static_assert(sizeof(PAR_st_DrawRecord) == 56);

// The camera (rows: screen right, -, screen up, position) and view matrices
// of the gather in progress, stored by the renderer before it gathers.
extern MATH_st_Matrix PAR_g_stDrawCamera;
extern MATH_st_Matrix PAR_g_stDrawView;

// What an orientation builder receives: the four corners (x, y in the
// particle's plane on entry), the particle, cos and sin of the drawn angle.
struct PAR_st_QuadOrient {
    PAR_st_DrawRecord* pstCorners;
    const PAR_st_ParticleSlot* pstSlot;
    float fCos;
    float fSin;
};
typedef bool (*PAR_tdpfn_QuadBuilder)(PAR_st_QuadOrient* orient);
extern PAR_tdpfn_QuadBuilder PAR_g_apfnQuadBuilders[16];

// Writes the records of one particle: 0, 4 or 16.
int32_t PAR_fn_lWriteParticleQuad(PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleSlot* slot,
                                  PAR_st_DrawRecord* out, int32_t capacity);
void PAR_fn_vInstallQuadBuilders();

// out: u0, v-bottom, u1, v-top of the current frame, the same of the next
// frame, then the blend (nine floats).
void PAR_fn_vComputeFrameRect(const PAR_st_ParticleSlot* slot, const PAR_st_SystemModel* model, float t, float* out);
// Column, row and fraction of the frame at a phase.
void PAR_fn_vFrameCell(const PAR_st_SystemModel* model, float phase, int32_t* column, int32_t* row, float* fraction);
// u0, v-bottom, u1, v-top of a cell.
void PAR_fn_vCellRect(const PAR_st_SystemModel* model, int32_t column, int32_t row, float* out);

bool PAR_fn_bBuildQuadCamera(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadFlat(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadAcrossMotion(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadAlongMotion(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadMotionFacing(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadAcrossAxis(PAR_st_QuadOrient* orient);
bool PAR_fn_bBuildQuadAxisFacing(PAR_st_QuadOrient* orient);
