#pragma once
// Vectors of 2, 3 or 4 consecutive curve values, which the material
// parameters of the rendering layer keep as one parameter.
#include <cstdint>

#include "engine/foundation/math/detail/CRV_Value.h"

// Every component becomes a constant 0.0 that owns its (empty) data.
void CRV_fn_vInitVector2(CRV_st_Value* pstVector);
void CRV_fn_vInitVector3(CRV_st_Value* pstVector);
void CRV_fn_vInitVector4(CRV_st_Value* pstVector);
CRV_st_Value* CRV_fn_vCopyVector2(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc);
CRV_st_Value* CRV_fn_vCopyVector3(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc);
CRV_st_Value* CRV_fn_vCopyVector4(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc);
void CRV_fn_vFreeVector2(CRV_st_Value* pstVector);
void CRV_fn_vFreeVector3(CRV_st_Value* pstVector);
void CRV_fn_vFreeVector4(CRV_st_Value* pstVector);
void CRV_fn_vRelocateVector2(CRV_st_Value* pstVector);
void CRV_fn_vRelocateVector3(CRV_st_Value* pstVector);
void CRV_fn_vRelocateVector4(CRV_st_Value* pstVector);
// Stores the float in a constant value; any other kind is left alone.
void CRV_fn_vSetConstant(CRV_st_Value* pstValue, float fValue);
inline CRV_st_Value* CRV_fn_pVectorComponent(CRV_st_Value* pstVector, uint32_t ulIndex) { return pstVector + ulIndex; }
