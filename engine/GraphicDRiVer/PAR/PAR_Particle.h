#pragma once
// One particle's life: the spawn that fills a slot from the model, and the
// advance in fixed ticks of 0.03 s (curve-driven size, colour and alpha,
// motion with drag, force fields, collision bounces, a carried light,
// particles emitted by the particle, and the end of life). Also the
// evaluation of the model's compiled curves.
#include <cstdint>

#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"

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
constexpr uint32_t PAR_k_MaxForceFields = 128;

// A force field as gathered for the frame: kind 0 radial, 1 cone, 2
// directional; centre and axis from its object's matrix (the axis is the
// matrix's second row); the inner radius is below the outer one.
struct PAR_st_ActiveField {
    uint32_t m_ulKind;
    float m_afCentre[3];
    float m_afAxis[3];
    float m_fInner;
    float m_fOuter;
    float m_fStrength;
    float m_fConeCos;
};

// The fields of the frame, written by the dust task before any system advances.
extern PAR_st_ActiveField PAR_g_astForceFields[PAR_k_MaxForceFields];
extern uint32_t PAR_g_ulForceFieldCount;
// The sum of the forces at a world position, times the sensitivity.
void PAR_fn_vSumForces(const float* position, float sensitivity, float* out);

// ---- Small vector operations ----------------------------------------------------------
void PAR_fn_vMakePerpendicularPair(const float* direction, float* u, float* w);
void PAR_fn_vInvertRigidMatrix(const MATH_st_Matrix* matrix, MATH_st_Matrix* out);
