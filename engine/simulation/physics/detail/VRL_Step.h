#pragma once
// One step of a Verlet soft object: fixed-rate stepping, position-Verlet
// integration under the object's force records, and the relaxation of its
// distance constraints. Two positions per particle and no velocity: the
// velocity is implied by their difference.
#include <cstdint>

#include "engine/simulation/physics/detail/VRL_Pool.h"

constexpr float VRL_k_StepLength = 1.0f / 30.0f;
constexpr float VRL_k_BandWidth = 0.05f;

// Adds the frame time; when a step length has gathered, makes one step (at
// most one per call). The links' after-step work runs in every call.
void VRL_fn_vStepSoftObject(VRL_st_SoftObject* pstObject, float fFrameTime);
// Force timers, then every unpinned particle into the other half.
void VRL_fn_vIntegrate(VRL_st_SoftObject* pstObject);
// The relaxation passes on the new half; answers that half.
uint8_t VRL_fn_ucRelaxConstraints(VRL_st_SoftObject* pstObject);
