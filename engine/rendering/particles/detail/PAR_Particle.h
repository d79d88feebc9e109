#pragma once
// One particle's life: the spawn that fills a slot from the model, and the
// advance in fixed ticks of 0.03 s (curve-driven size, colour and alpha,
// motion with drag, force fields, collision bounces, a carried light,
// particles emitted by the particle, and the end of life). Also the
// evaluation of the model's compiled curves.
#include <cstdint>

#include "engine/rendering/particles/detail/PAR_SystemInstance.h"

constexpr float PAR_k_Tick = 0.03f;
constexpr float PAR_k_TicksPerSecond = 33.333336f;

// ---- Compiled curves ------------------------------------------------------------------
// The segment search compares the float bit patterns as unsigned integers.
float PAR_fn_fEvaluateCurve(const PAR_st_PackedSlot* curve, float t);
void PAR_fn_vEvaluateCurve2(float* out, const PAR_st_PackedSlot* curve, float t);
void PAR_fn_vEvaluateCurve3(float* out, const PAR_st_PackedSlot* curve, float t);
void PAR_fn_vEvaluateCurve4(float* out, const PAR_st_PackedSlot* curve, float t);
// a + r (b - a), r the next value of the unit random table.
float PAR_fn_fRandomBetween(float a, float b);

// ---- Spawn and advance ----------------------------------------------------------------
void PAR_fn_vInitParticle(PAR_st_ParticleSlot* slot, const MATH_st_Matrix* frame, const float* offset,
                          const MATH_st_Vector* localPosition, float birthTime, PAR_st_SystemModel* model,
                          PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleSlot* parent, float sizeScale,
                          float alphaScale, float speedScale);
void PAR_fn_vAdvanceParticle(PAR_st_ParticleSlot* slot, PAR_cl_ParticleSystemInstance* instance);

// ---- Force fields ---------------------------------------------------------------------
// The sum of the pushes of the frame's force fields (DFX_g_apstForceFields)
// at a world position, times the sensitivity.
void PAR_fn_vSumForces(const float* position, float sensitivity, float* out);

// ---- Small vector operations ----------------------------------------------------------
void PAR_fn_vMakePerpendicularPair(const float* direction, float* u, float* w);
void PAR_fn_vInvertRigidMatrix(const MATH_st_Matrix* matrix, MATH_st_Matrix* out);
