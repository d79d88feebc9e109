#pragma once
// Matrix, quaternion and lane operations on four-float registers, used by
// skeletons, particles and animation. Matrices are MATH_st_Matrix (rows X, Y,
// Z, translation, each with its fourth float); points are row vectors. Loads
// and stores do not require 16-byte alignment, so an operand that is not
// aligned is read correctly rather than faulting. The output may be one of
// the inputs.
#include <cstdint>

#include "engine/foundation/math/detail/MATH_Lanes.h"
#include "engine/foundation/math/detail/MATH_Matrix.h"
#include "engine/foundation/math/detail/MATH_Quaternion.h"

// out row i = sum over k of a[i][k] x b row k (all four rows, all four columns).
void MATH_fn_vMulMatrix4x4Sse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b);
// The affine product: out rows 0-2 = sum over k < 3 of a[i][k] x b row k;
// out row 3 = sum over k < 3 of a[3][k] x b row k + b row 3.
void MATH_fn_vMulMatrix3x3Sse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b);
// The affine product a x b stored transposed: out row j = column j of the
// product for j < 3, its fourth float the translation's j; out row 3 = (0, 0, 0, 1).
void MATH_fn_vMulTransposeSse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b);
// Rows 0-2 scaled by an approximate 1 / length of their three axis floats
// (the hardware estimate refined by one Newton step); row 3 copied.
void MATH_fn_vNormalizeRowsSse(MATH_st_Matrix* out, const MATH_st_Matrix* m);
// Rows 0-2 of the rotation of a unit quaternion (fourth floats 0); the
// translation row is left as it is.
void MATH_fn_vQuaternionToRowsSse(MATH_st_Matrix* out, const MATH_st_Quaternion* q);
// (0, 0, 0, 1).
MATH_tdx_Lanes MATH_fn_vIdentityQuaternionSse();
// The 4 x 4 transpose of source into destination (which may be the source).
void MATH_fn_vTransposeMatrixSse(const MATH_st_Matrix* pstSource, MATH_st_Matrix* pstDestination);

// ---- Lane operations --------------------------------------------------------------
// 1 / sqrt(x) in full precision.
float MATH_fn_fRecipSqrt(float x);
void MATH_fn_vStoreLane0(float* out, MATH_tdx_Lanes v);
// Each lane truncated toward zero, as a float.
MATH_tdx_Lanes MATH_fn_vTruncateLanes(MATH_tdx_Lanes v);
MATH_tdx_Lanes MATH_fn_vMinLanes(MATH_tdx_Lanes a, MATH_tdx_Lanes b);
// The first four signed bytes at p as four floats.
MATH_tdx_Lanes MATH_fn_vBytesToFloats(const int8_t* p);
// The hardware's approximate reciprocal of each lane.
MATH_tdx_Lanes MATH_fn_vRecipLanes(MATH_tdx_Lanes v);
// (lane 1, lane 2, lane 3, lane 0).
MATH_tdx_Lanes MATH_fn_vRotateLanes(MATH_tdx_Lanes v);
MATH_tdx_Lanes MATH_fn_vAddLanes(MATH_tdx_Lanes a, MATH_tdx_Lanes b);
// a0 b0 + a1 b1 + a2 b2 in all four lanes.
MATH_tdx_Lanes MATH_fn_vDot3Broadcast(MATH_tdx_Lanes a, MATH_tdx_Lanes b);
// (p[0], 0, 0, 0).
MATH_tdx_Lanes MATH_fn_vLoadLane0(const float* p);
MATH_tdx_Lanes MATH_fn_vLoadUnaligned(const float* p);
// Four floats to out (meant for 16-byte aligned places; any address works).
void MATH_fn_vStoreAligned(float* out, MATH_tdx_Lanes v);
