#pragma once
// The packed particle records of effect emitters and the kernels that age,
// move and cull them. Three layouts: 64 bytes (compact point sprites), 80
// (point sprites with a second size), 96 (quads, oriented quads, meshes).
//
// Common head (60 bytes): position (0), age (12), velocity (16), random
// acceleration codes z, y, x (28-30), life code (31), colour times A and B
// (32, 33), texture byte (34), radial code (35, signed), four colour keys of
// four bytes (36-51), four 16-bit size keys (52-59).
// 80-byte tail: second size keys at 64-71. 96-byte tail: spin angle (60),
// rotation quaternion (64-79), second size keys (80-87), spin-key offsets
// (88-91, signed) and the spin byte (92, signed).
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct PAR_st_EffectEmitter;

constexpr uint32_t PAR_k_RecAge = 12;
constexpr uint32_t PAR_k_RecVelocity = 16;
constexpr uint32_t PAR_k_RecAccelCodes = 28;
constexpr uint32_t PAR_k_RecLifeCode = 31;
constexpr uint32_t PAR_k_RecColourTimeA = 32;
constexpr uint32_t PAR_k_RecColourTimeB = 33;
constexpr uint32_t PAR_k_RecTexture = 34;
constexpr uint32_t PAR_k_RecRadialCode = 35;
constexpr uint32_t PAR_k_RecColourKeys = 36;
constexpr uint32_t PAR_k_RecSizeKeys = 52;
constexpr uint32_t PAR_k_RecSpinAngle = 60;
constexpr uint32_t PAR_k_RecRotation = 64;
constexpr uint32_t PAR_k_RecSecondSize80 = 64;
constexpr uint32_t PAR_k_RecSecondSize96 = 80;
constexpr uint32_t PAR_k_RecSpinKeys = 88;
constexpr uint32_t PAR_k_RecSpinByte = 92;

// Size-key units per world unit, and back.
constexpr float PAR_k_SizeUnits = 327.67f;
constexpr float PAR_k_SizeToWorld = 0.0030518509f;

// A particle's lifetime from its life code.
float PAR_fn_fEffectRecordLife(const PAR_st_EffectEmitter* e, const uint8_t* pucRecord);

// ---- Writers ----------------------------------------------------------------------------
void PAR_fn_vWritePointRecord64(PAR_st_EffectEmitter* e, const MATH_st_Vector* pstPosition,
                                const MATH_st_Vector* pstVelocity, uint8_t* pucRecord);
void PAR_fn_vWritePointRecord80(PAR_st_EffectEmitter* e, const MATH_st_Vector* pstPosition,
                                const MATH_st_Vector* pstVelocity, uint8_t* pucRecord);
void PAR_fn_vWriteQuadRecord96(PAR_st_EffectEmitter* e, const MATH_st_Vector* pstPosition,
                               const MATH_st_Vector* pstVelocity, uint8_t* pucRecord);
void PAR_fn_vWriteSecondSizeKeys80(const PAR_st_EffectEmitter* e, uint8_t* pucRecord);
void PAR_fn_vWriteSecondSizeKeys96(const PAR_st_EffectEmitter* e, uint8_t* pucRecord);
void PAR_fn_vWriteOrientation96(const PAR_st_EffectEmitter* e, uint8_t* pucRecord);

// ---- Kernels ----------------------------------------------------------------------------
void PAR_fn_vAdvancePoints64(PAR_st_EffectEmitter* e);
void PAR_fn_vAdvancePoints80(PAR_st_EffectEmitter* e);
void PAR_fn_vAdvanceQuads96(PAR_st_EffectEmitter* e);
void PAR_fn_vAdvanceSpin(PAR_st_EffectEmitter* e);
void PAR_fn_vAdvanceSpinStill(PAR_st_EffectEmitter* e);

// ---- Quad frames ------------------------------------------------------------------------
// The shared draw values the frames read, set by the draw builder before it
// builds an emitter's vertices.
extern float PAR_g_afOrbitOffset[3];
extern float PAR_g_afDrawAcceleration[3];
extern float PAR_g_afSpinAxis[4];

// The 4 x 4 frame (three scaled axis rows and a translation row) of one
// oriented quad; pafSizes holds three scales.
void PAR_fn_vBuildQuadFrame(MATH_st_Matrix* pstOut, const PAR_st_EffectEmitter* e, const uint8_t* pucRecord,
                            const float* pafSizes);
void PAR_fn_vMotionDirection(const uint8_t* pucRecord, const PAR_st_EffectEmitter* e, MATH_st_Vector* pstOut);
void PAR_fn_vScaleQuadFrame(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstRotation, const float* pafSizes,
                            const float* pafP, const float* pafX);
