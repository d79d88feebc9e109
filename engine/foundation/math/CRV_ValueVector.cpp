/*
 * Applies one operation to a run of two, three or four consecutive CRV_st_Value elements. The
 * public functions fix the element count and hand over to one shared loop per operation, which
 * calls the matching single-value routine or, for initialisation, writes the fields itself.
 * Initialising has to come first in the life of a run, since it overwrites the fields without
 * releasing anything they held.
 */
#include "engine/foundation/math/detail/CRV_ValueVector.h"

namespace {

void Init(CRV_st_Value* v, int n) {
    for (int i = 0; i < n; ++i) {
        v[i].ucKind = CRV_k_Constant;
        v[i].ucOwns = 1;
        v[i].ucFlag = 0;
        v[i].pvData = nullptr;  // clears the whole word: the constant reads 0.0
    }
}

CRV_st_Value* Copy(CRV_st_Value* dst, const CRV_st_Value* src, int n) {
    for (int i = 0; i < n; ++i) CRV_fn_vCopy(&dst[i], &src[i]);
    return dst;
}

void Free(CRV_st_Value* v, int n) {
    for (int i = 0; i < n; ++i) CRV_fn_vFree(&v[i]);
}

void Relocate(CRV_st_Value* v, int n) {
    for (int i = 0; i < n; ++i) CRV_fn_vRelocate(&v[i]);
}

}  // namespace

void CRV_fn_vInitVector2(CRV_st_Value* pstVector) { Init(pstVector, 2); }
void CRV_fn_vInitVector3(CRV_st_Value* pstVector) { Init(pstVector, 3); }
void CRV_fn_vInitVector4(CRV_st_Value* pstVector) { Init(pstVector, 4); }
CRV_st_Value* CRV_fn_vCopyVector2(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc) { return Copy(pstDst, pstSrc, 2); }
CRV_st_Value* CRV_fn_vCopyVector3(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc) { return Copy(pstDst, pstSrc, 3); }
CRV_st_Value* CRV_fn_vCopyVector4(CRV_st_Value* pstDst, const CRV_st_Value* pstSrc) { return Copy(pstDst, pstSrc, 4); }
void CRV_fn_vFreeVector2(CRV_st_Value* pstVector) { Free(pstVector, 2); }
void CRV_fn_vFreeVector3(CRV_st_Value* pstVector) { Free(pstVector, 3); }
void CRV_fn_vFreeVector4(CRV_st_Value* pstVector) { Free(pstVector, 4); }
void CRV_fn_vRelocateVector2(CRV_st_Value* pstVector) { Relocate(pstVector, 2); }
void CRV_fn_vRelocateVector3(CRV_st_Value* pstVector) { Relocate(pstVector, 3); }
void CRV_fn_vRelocateVector4(CRV_st_Value* pstVector) { Relocate(pstVector, 4); }

void CRV_fn_vSetConstant(CRV_st_Value* pstValue, float fValue) {
    // A value of another kind is left untouched, with no report to the caller, so the float cannot
    // overwrite the data word of such a value.
    if (pstValue->ucKind == CRV_k_Constant) pstValue->fConstant = fValue;
}
