#pragma once
// Running a particle-system instance: advancing it by a frame and rebuilding
// it for its model.
#include <cstdint>

#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"
struct MATH_st_Matrix;

// Advances the instance by the step, placed by the matrix, at the game time.
void PAR_fn_vAdvanceSystemInstance(PAR_cl_ParticleSystemInstance* poInstance, const MATH_st_Matrix* pstPlacement,
                                   float fStep, float fGameTime);
// Rebuilds the instance for its model and starts it again.
void PAR_fn_vRebuildSystemInstance(PAR_cl_ParticleSystemInstance* poInstance);
