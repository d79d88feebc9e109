#pragma once
// Key curves: splines through 3D keys, cubic Hermite segments with one tangent
// per key (stored, or computed by central differences, unit directions or
// tension-continuity-bias), addressed by arc length. Paths of the AI and the
// kind-3 data of a curve value; the curve table holds the AI's path curves.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/detail/MATH_Vector.h"

class ByteReader;

constexpr uint16_t CRV_k_KeyCurveSteps = 0x8000;

enum CRV_en_TangentMode : int32_t {
    CRV_k_TangentCentral = 0,   // central differences
    CRV_k_TangentUnit = 1,      // unit directions
    CRV_k_TangentTCB = 2,       // tension, continuity, bias
};

struct CRV_st_KeyCurve {
    BAS_st_Array<MATH_st_Vector*> stKeyRefs;   // the keys when keys-in-place is 0 (owned elsewhere)
    BAS_st_Array<MATH_st_Vector> stKeys;       // the keys when keys-in-place is 1
    BAS_st_Array<MATH_st_Vector> stTangents;   // one per key
    BAS_st_Array<float> stLengths;             // arc length of each segment
    uint16_t uwSteps;                          // resolution of a position in a segment
    float fTotalLength;
    uint16_t uwRefCount;
    uint8_t ucAutoTangents;                    // 1: tangents computed from the keys
    uint8_t ucKeysInPlace;
    int32_t lTangentMode;
    float fTension;
    float fContinuity;
    float fBias;
};

// ---- Life cycle and storage ----------------------------------------------------------
CRV_st_KeyCurve* CRV_fn_pNewKeyCurve();
// All four arrays set empty (nothing freed) and steps 32768.
void CRV_fn_vResetKeyCurve(CRV_st_KeyCurve* curve);
// Reads the stored form; the keys always land in the curve's own array (so a
// read curve is keys-in-place), and the curve comes out prepared. Bad data
// leaves the curve without keys, reports and fails the reader.
void CRV_fn_vReadKeyCurve(CRV_st_KeyCurve* curve, ByteReader& reader);
// Arrays and fields copied; the destination keeps its own reference count.
void CRV_fn_vCopyKeyCurve(CRV_st_KeyCurve* dst, const CRV_st_KeyCurve* src);
// Count - 1; at 0 the arrays and the record are freed.
void CRV_fn_vReleaseKeyCurve(CRV_st_KeyCurve* curve);
void CRV_fn_vRelocateKeyCurve(CRV_st_KeyCurve* curve);

// ---- Preparation (after the keys change, before evaluation) ------------------------------
void CRV_fn_vComputeTangents(CRV_st_KeyCurve* curve);
void CRV_fn_vComputeSegmentLengths(CRV_st_KeyCurve* curve);
void CRV_fn_vComputeTotalLength(CRV_st_KeyCurve* curve);
void CRV_fn_vPrepareKeyCurve(CRV_st_KeyCurve* curve);

// ---- Evaluation -----------------------------------------------------------------------------
// Cubic Hermite point at u = num / den.
void CRV_fn_vHermiteVec3(MATH_st_Vector* out, const MATH_st_Vector* p0, const MATH_st_Vector* p1, const MATH_st_Vector* t0,
                         const MATH_st_Vector* t1, float num, float den);
// Position (0 to steps) in segment i at the fraction s of its arc length; 0
// for the last key and for a curve that was not prepared.
uint32_t CRV_fn_ulArcParameter(const CRV_st_KeyCurve* curve, uint32_t i, float s);
// Point at the fraction s of segment i's length; key i itself for the last
// key (and for a curve that was not prepared). Returns out.
MATH_st_Vector* CRV_fn_vEvaluateKeyCurveAt(const CRV_st_KeyCurve* curve, uint32_t i, MATH_st_Vector* out, float s);
// The curve read as y of x: y of the first sampled position whose x lies
// within 0.1 of x; 0 when none does.
float CRV_fn_fEvaluateKeyCurve(const CRV_st_KeyCurve* curve, float x);

// ---- Editing and access ------------------------------------------------------------------------
void CRV_fn_vTranslateKeyCurve(const MATH_st_Vector* v, CRV_st_KeyCurve* curve);
inline float CRV_fn_fGetTension(const CRV_st_KeyCurve* c) { return c->fTension; }
inline float CRV_fn_fGetContinuity(const CRV_st_KeyCurve* c) { return c->fContinuity; }
inline float CRV_fn_fGetBias(const CRV_st_KeyCurve* c) { return c->fBias; }
inline int32_t CRV_fn_lGetTangentMode(const CRV_st_KeyCurve* c) { return c->lTangentMode; }
inline uint32_t CRV_fn_ulGetKeyCount(const CRV_st_KeyCurve* c) {
    return c->ucKeysInPlace ? c->stKeys.m_ulCount : c->stKeyRefs.m_ulCount;
}
inline MATH_st_Vector* CRV_fn_pGetInPlaceKey(const CRV_st_KeyCurve* c, uint32_t i) { return BAS_fn_pGetElement(&c->stKeys, i); }
inline MATH_st_Vector* CRV_fn_pGetKey(const CRV_st_KeyCurve* c, uint32_t i) {
    return c->ucKeysInPlace ? BAS_fn_pGetElement(&c->stKeys, i) : *BAS_fn_pGetElement(&c->stKeyRefs, i);
}
inline void CRV_fn_vGetKey(MATH_st_Vector* out, const CRV_st_KeyCurve* c, uint32_t i) { *out = *CRV_fn_pGetKey(c, i); }
inline MATH_st_Vector* CRV_fn_pGetLastKey(const CRV_st_KeyCurve* c) { return CRV_fn_pGetKey(c, CRV_fn_ulGetKeyCount(c) - 1); }
inline MATH_st_Vector* CRV_fn_pGetTangent(const CRV_st_KeyCurve* c, uint32_t i) { return BAS_fn_pGetElement(&c->stTangents, i); }
inline void CRV_fn_vPushTangent(CRV_st_KeyCurve* c, const MATH_st_Vector* t) { BAS_fn_ulPushValue(&c->stTangents, t); }

// ---- The curve table (the AI's path curves) -------------------------------------------------------
constexpr uint32_t CRV_k_CurveTableSlots = 256;

struct CRV_st_CurveTable {
    uint16_t uwCount;                                 // occupied slots
    CRV_st_KeyCurve* apstSlots[CRV_k_CurveTableSlots];   // null when free
};

// The process's table, created and freed by the base layer.
extern CRV_st_CurveTable* CRV_g_pstCurveTable;

CRV_st_CurveTable* CRV_fn_pNewCurveTable();
// Releases every occupied slot.
void CRV_fn_vReleaseCurveTable(CRV_st_CurveTable* table);
void CRV_fn_vFreeCurveTable(CRV_st_CurveTable* table);
void CRV_fn_vRelocateCurveTable(CRV_st_CurveTable* table);
// The curve in a slot of CRV_g_pstCurveTable; null for a slot of 256 or
// more, a free slot, or no table.
CRV_st_KeyCurve* CRV_fn_pGetTableCurve(uint32_t slot);
// Puts the curve in the first free slot with the table's reference (count
// 1) and answers the slot; -1 when all 256 slots are taken or there is no
// table (the curve then stays the caller's).
int32_t CRV_fn_lAddTableCurve(CRV_st_KeyCurve* curve);
// Drops the table's reference on a slot's curve and frees the slot; false
// when the slot held no curve.
bool CRV_fn_bReleaseTableCurve(uint32_t slot);
// Replaces the keys of the curve in a slot of CRV_g_pstCurveTable and prepares
// it; a slot of 256 or more, or a free one, is left alone. With keys held by
// reference the caller's points must outlive the curve.
void CRV_fn_vSetTableCurveKeys(uint16_t slot, const MATH_st_Vector* points, uint16_t n, const MATH_st_Vector* tangents);
