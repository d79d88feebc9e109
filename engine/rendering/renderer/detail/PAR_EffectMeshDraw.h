#pragma once
// The mesh particles of an effect emitter (render kind 2): its model drawn
// once per particle with a matrix and a colour of its own. It lies with the
// renderer because it draws through the effect draws' material, lighting and
// element set-up, which call it in turn.
#include <cstdint>

struct LIG_st_Light;
struct PAR_st_EffectEmitter;
struct MATH_st_Matrix;

// The lights are those that reach the effect set, the intensity the set's
// (a multiplier of the alpha).
void PAR_fn_vDrawEffectMeshParticles(PAR_st_EffectEmitter* e, LIG_st_Light* const* ppstLights, uint32_t ulLightCount,
                                     float fIntensity);
// The world matrix of one particle (96-byte record) before its drift: scaled
// by the orientation kind, framed by the quad frame with flags B bit 5, and
// carried by the parent of a local-space emitter.
void PAR_fn_vEffectMeshParticleMatrix(const PAR_st_EffectEmitter* e, const uint8_t* pucRecord, MATH_st_Matrix* pstOut);
