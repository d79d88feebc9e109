// Math natives on matrices (transforms, rows, products, rotations, Euler
// angles, interpolation), on the table of key curves through which AI code
// builds paths from objects, on curve-valued parameters, and two 3D tests:
// a ray against a sphere and a segment against a convex polygon.
//
// Matrices come by address (rows X, Y, Z and the translation, points as row
// vectors) and matrix results go into the caller's 64-byte buffer.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

MATH_st_Vector mathMatrices_Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float mathMatrices_Dot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
MATH_st_Vector mathMatrices_Cross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, &a, &b);
    return c;
}

void mathMatrices_AffineColumn(MATH_st_Matrix* m) {
    m->Xw = m->Yw = m->Zw = 0.0f;
    m->Tw = 1.0f;
}

// A matrix argument written in place (in and out): its row replaced.
AI_Word mathMatrices_SetRow(const AI_Word* args, MATH_st_Vector MATH_st_Matrix::*row) {
    if (void* pv = AI_fn_pWordBytes(args[0], sizeof(MATH_st_Matrix))) {
        MATH_st_Matrix m;
        std::memcpy(&m, pv, sizeof(m));
        m.*row = AI_fn_stWordVector(args[1]);
        std::memcpy(pv, &m, sizeof(m));
    }
    return args[0];
}

// The curve a curve index (16-bit) designates, or null.
CRV_st_KeyCurve* mathMatrices_Curve(AI_Word ulIndex) { return CRV_fn_pGetTableCurve(ulIndex & 0xFFFF); }

// A curve-valued parameter: a loaded curve record that AI data names. A
// record whose kind is unknown or whose curve data is missing is refused.
const CRV_st_Value* mathMatrices_Parameter(AI_Word ulWord, const char* szWho) {
    const CRV_st_Record* record = AI_fn_pstWordCurve(ulWord, szWho);
    if (!record) return nullptr;
    const CRV_st_Value* value = &record->stValue;
    if (value->ucKind > CRV_k_Track || (value->ucKind != CRV_k_Constant && !value->pvData)) return nullptr;
    return value;
}

float mathMatrices_ParameterAt(AI_Word ulWord, float x, const char* szWho) {
    const CRV_st_Value* value = mathMatrices_Parameter(ulWord, szWho);
    return value ? CRV_fn_fEvaluateParameter(value, x) : 0.0f;
}

}  // namespace

// ---- Transforms -------------------------------------------------------------------------------------

AI_Word AI_Function_MATH_TransformPoint(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    const MATH_st_Vector p = AI_fn_stWordVector(args[2]);
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, &m, &p);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_InverseTransformPoint(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    MATH_st_Matrix inverse;
    MATH_fn_vInvertRigidMatrix(&inverse, &m);
    const MATH_st_Vector p = AI_fn_stWordVector(args[2]);
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, &inverse, &p);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_RotateByMatrix(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    const MATH_st_Vector v = AI_fn_stWordVector(args[2]);
    MATH_st_Vector out;
    MATH_fn_vRotateVector(&out, &m, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_RotateByMatrix2(const AI_Word* args) { return AI_Function_MATH_RotateByMatrix(args); }

AI_Word AI_Function_MATH_InverseRotateByMatrix(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    MATH_st_Vector v = AI_fn_stWordVector(args[2]);
    MATH_fn_vInverseRotateVector(&v, &m, &v);
    return AI_fn_ulWriteVector(args[0], v);
}

// ---- Rows ------------------------------------------------------------------------------------------

AI_Word AI_Function_MATH_GetTranslation(const AI_Word* args) { return AI_fn_ulWriteVector(args[0], AI_fn_stWordMatrix(args[1]).T); }
AI_Word AI_Function_MATH_GetAxisX(const AI_Word* args) { return AI_fn_ulWriteVector(args[0], AI_fn_stWordMatrix(args[1]).X); }
AI_Word AI_Function_MATH_GetAxisX2(const AI_Word* args) { return AI_fn_ulWriteVector(args[0], AI_fn_stWordMatrix(args[1]).X); }
AI_Word AI_Function_MATH_GetAxisY(const AI_Word* args) { return AI_fn_ulWriteVector(args[0], AI_fn_stWordMatrix(args[1]).Y); }
AI_Word AI_Function_MATH_GetAxisZ(const AI_Word* args) { return AI_fn_ulWriteVector(args[0], AI_fn_stWordMatrix(args[1]).Z); }
AI_Word AI_Function_MATH_SetTranslation(const AI_Word* args) { return mathMatrices_SetRow(args, &MATH_st_Matrix::T); }
AI_Word AI_Function_MATH_SetAxisY(const AI_Word* args) { return mathMatrices_SetRow(args, &MATH_st_Matrix::Y); }
AI_Word AI_Function_MATH_SetAxisZ(const AI_Word* args) { return mathMatrices_SetRow(args, &MATH_st_Matrix::Z); }

AI_Word AI_Function_MATH_Identity(const AI_Word* args) { return AI_fn_ulWriteMatrix(args[0], MATH_g_stIdentityMatrix); }

AI_Word AI_Function_MATH_Orthonormalize(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    MATH_st_Matrix out;
    MATH_fn_vGetOrthonormalRotation(&out, &m);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// ---- Products ----------------------------------------------------------------------------------------

// B first, then A: the affine product B x A.
AI_Word AI_Function_MATH_Compose(const AI_Word* args) {
    const MATH_st_Matrix a = AI_fn_stWordMatrix(args[1]), b = AI_fn_stWordMatrix(args[2]);
    MATH_st_Matrix out;
    MATH_fn_vMulMatrixAffine(&out, &b, &a);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// A first, then B: the affine product A x B.
AI_Word AI_Function_MATH_ComposeAffine(const AI_Word* args) {
    const MATH_st_Matrix a = AI_fn_stWordMatrix(args[1]), b = AI_fn_stWordMatrix(args[2]);
    MATH_st_Matrix out;
    MATH_fn_vMulMatrixAffine(&out, &a, &b);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// B in A's frame: B's rows and B's offset from A taken onto A's rows.
AI_Word AI_Function_MATH_Relative(const AI_Word* args) {
    const MATH_st_Matrix a = AI_fn_stWordMatrix(args[1]), b = AI_fn_stWordMatrix(args[2]);
    MATH_st_Matrix out;
    MATH_fn_vInverseRotateVector(&out.X, &a, &b.X);
    MATH_fn_vInverseRotateVector(&out.Y, &a, &b.Y);
    MATH_fn_vInverseRotateVector(&out.Z, &a, &b.Z);
    const MATH_st_Vector offset = mathMatrices_Sub(b.T, a.T);
    MATH_fn_vInverseRotateVector(&out.T, &a, &offset);
    mathMatrices_AffineColumn(&out);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// ---- Rotations ----------------------------------------------------------------------------------------

AI_Word AI_Function_MATH_FromAxisAngle(const AI_Word* args) {
    const MATH_st_Vector axis = AI_fn_stWordVector(args[1]);
    MATH_st_Matrix out;
    MATH_fn_vMatrixFromAxisAngle(&out, &axis, AI_fn_fWordFloat(args[2]), 1);
    mathMatrices_AffineColumn(&out);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// The translation is the one the caller's buffer already held.
AI_Word AI_Function_MATH_FromDirection(const AI_Word* args) {
    MATH_st_Matrix out = AI_fn_stWordMatrix(args[0]);
    const MATH_st_Vector direction = AI_fn_stWordVector(args[1]), reference = AI_fn_stWordVector(args[2]);
    MATH_fn_vRotationFromDirection(&out, &direction, &reference);
    mathMatrices_AffineColumn(&out);
    return AI_fn_ulWriteMatrix(args[0], out);
}

AI_Word AI_Function_MATH_FromEulerAngles(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[1]);
    MATH_st_Matrix out;
    MATH_fn_vMatrixFromEulerAngles(&out, a.x, a.y, a.z);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// M first, then the rotation of the angles: M's translation turns too.
AI_Word AI_Function_MATH_RotateMatrixEuler(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    const MATH_st_Vector a = AI_fn_stWordVector(args[2]);
    MATH_st_Matrix r, out;
    MATH_fn_vMatrixFromEulerAngles(&r, a.x, a.y, a.z);
    MATH_fn_vMulMatrixAffine(&out, &m, &r);
    return AI_fn_ulWriteMatrix(args[0], out);
}

AI_Word AI_Function_MATH_ToEulerAngles(const AI_Word* args) {
    const MATH_st_Matrix m = AI_fn_stWordMatrix(args[1]);
    MATH_st_Vector out;
    MATH_fn_vEulerAnglesFromMatrix(&m, &out);
    return AI_fn_ulWriteVector(args[0], out);
}

// Both of the caller's interpolation routines give the same rotation: the
// flag is not needed to tell them apart.
AI_Word AI_Function_MATH_Interpolate(const AI_Word* args) {
    const MATH_st_Matrix a = AI_fn_stWordMatrix(args[1]), b = AI_fn_stWordMatrix(args[2]);
    const float t = AI_fn_fWordFloat(args[3]);
    MATH_st_Quaternion qa, qb, q;
    MATH_fn_vMatrixToQuaternion(&qa, &a);
    MATH_fn_vMatrixToQuaternion(&qb, &b);
    MATH_fn_vNormalizeQuaternionInPlace(&qa);
    MATH_fn_vNormalizeQuaternionInPlace(&qb);
    MATH_fn_vSlerpQuaternionSSE(&q, &qa, &qb, &t);
    MATH_st_Matrix out;
    MATH_fn_vQuaternionToMatrix(&out, &q, 0);
    out.T = {a.T.x + (b.T.x - a.T.x) * t, a.T.y + (b.T.y - a.T.y) * t, a.T.z + (b.T.z - a.T.z) * t};
    mathMatrices_AffineColumn(&out);
    return AI_fn_ulWriteMatrix(args[0], out);
}

// ---- Key curves ----------------------------------------------------------------------------------------

// A path through the objects' positions. The flag byte says whether the
// curve computes its tangents: with 0 the objects' Y axes are its tangents.
// The user value is its tangent mode (0 central differences). Words that name no live object are left
// out of the path (and reported).
AI_Word AI_Function_MATH_CreateCurve(const AI_Word* args) {
    const uint32_t count = args[0] & 0xFFFF;
    const uint8_t flag = static_cast<uint8_t>(args[3]);
    std::vector<OBJ_cl_GameObject*> objects;
    if (!AI_fn_bReadObjectList(args[1], count, sizeof(AI_Word), "MATH_CreateCurve", &objects)) {
        DBG_fn_vError("AI: a curve through %u objects names no object list\n", count);
        return static_cast<AI_Word>(-1);
    }
    std::vector<MATH_st_Vector> keys, tangents;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        if (!o) {
            DBG_fn_vError("AI: object %u of a curve is no live object; the path leaves it out\n", i);
            continue;
        }
        keys.push_back(*OBJ_fn_pGetPosition(o));
        const bool hasMatrix = (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform;
        tangents.push_back(hasMatrix ? OBJ_fn_pstMatrix(o)->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f});
    }
    CRV_st_KeyCurve* curve = CRV_fn_pNewKeyCurve();
    curve->ucKeysInPlace = 1;
    curve->ucAutoTangents = flag != 0 ? 1 : 0;
    curve->lTangentMode = static_cast<int32_t>(args[2]);
    const int32_t slot = CRV_fn_lAddTableCurve(curve);
    if (slot < 0) {
        curve->uwRefCount = 1;
        CRV_fn_vReleaseKeyCurve(curve);
        return static_cast<AI_Word>(-1);
    }
    for (const MATH_st_Vector& key : keys) BAS_fn_ulPushValue(&curve->stKeys, &key);
    if (flag == 0)
        for (const MATH_st_Vector& tangent : tangents) CRV_fn_vPushTangent(curve, &tangent);
    CRV_fn_vPrepareKeyCurve(curve);
    return static_cast<AI_Word>(slot);
}

AI_Word AI_Function_MATH_MoveCurve(const AI_Word* args) {
    if (CRV_st_KeyCurve* curve = mathMatrices_Curve(args[0])) {
        const MATH_st_Vector offset = AI_fn_stWordVector(args[1]);
        CRV_fn_vTranslateKeyCurve(&offset, curve);
    }
    return 0;
}

AI_Word AI_Function_MATH_GetCurveSegmentLength(const AI_Word* args) {
    const CRV_st_KeyCurve* curve = mathMatrices_Curve(args[0]);
    const uint32_t segment = args[1];
    if (!curve || segment >= curve->stLengths.m_ulCount) return AI_fn_ulFloatWord(0.0f);
    return AI_fn_ulFloatWord(*BAS_fn_pGetElement(&curve->stLengths, segment));
}

// t is clamped to [0, 1] and a segment beyond the last one is the last one.
AI_Word AI_Function_MATH_CurvePoint(const AI_Word* args) {
    const CRV_st_KeyCurve* curve = mathMatrices_Curve(args[1]);
    const uint32_t keys = curve ? static_cast<uint32_t>(GEO_fn_lGetPointCount(curve)) : 0;
    if (keys == 0) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    uint32_t segment = args[2];
    const uint32_t last = keys >= 2 ? keys - 2 : 0;
    if (segment > last) segment = last;
    float t = AI_fn_fWordFloat(args[3]);
    t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    MATH_st_Vector out;
    CRV_fn_vEvaluateKeyCurveAt(curve, segment, &out, t);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_ReleaseCurve(const AI_Word* args) { return CRV_fn_bReleaseTableCurve(args[0] & 0xFFFF) ? 1 : 0; }

// ---- Curve-valued parameters ---------------------------------------------------------------------------

AI_Word AI_Function_MATH_EvaluateParameter(const AI_Word* args) {
    return AI_fn_ulFloatWord(mathMatrices_ParameterAt(args[0], AI_fn_fWordFloat(args[1]), "MATH_EvaluateParameter"));
}

AI_Word AI_Function_MATH_BlendParameters(const AI_Word* args) {
    const float x = AI_fn_fWordFloat(args[2]);
    const float a = mathMatrices_ParameterAt(args[0], x, "MATH_BlendParameters");
    const float b = mathMatrices_ParameterAt(args[1], x, "MATH_BlendParameters");
    return AI_fn_ulFloatWord(a + AI_fn_fWordFloat(args[3]) * (b - a));
}

// The x where a keyed track reaches the target; low when the search fails
// or the parameter is no keyed track.
AI_Word AI_Function_MATH_SolveParameter(const AI_Word* args) {
    const float low = AI_fn_fWordFloat(args[2]);
    const CRV_st_Value* value = mathMatrices_Parameter(args[0], "MATH_SolveParameter");
    if (!value || value->ucKind != CRV_k_Track) return AI_fn_ulFloatWord(low);
    float x = low;
    if (!CRV_fn_bSolveTrack(static_cast<CRV_st_Track*>(value->pvData), AI_fn_fWordFloat(args[1]), low,
                            AI_fn_fWordFloat(args[3]), &x))
        return AI_fn_ulFloatWord(low);
    return AI_fn_ulFloatWord(x);
}

// ---- 3D tests ---------------------------------------------------------------------------------------------

// From outside the sphere the hit is the entry point, from inside the exit.
AI_Word AI_Function_MATH_RayHitsSphere(const AI_Word* args) {
    const MATH_st_Vector o = AI_fn_stWordVector(args[0]), d = AI_fn_stWordVector(args[1]), c = AI_fn_stWordVector(args[2]);
    const float r = AI_fn_fWordFloat(args[3]), r2 = r * r;
    const MATH_st_Vector oc = mathMatrices_Sub(c, o);
    const float b = mathMatrices_Dot(oc, d), e = mathMatrices_Dot(oc, oc);
    if (b < 0.0f && e > r2) return 0;
    const float f = e - b * b;
    if (!(f <= r2)) return 0;
    const float h = std::sqrt(r2 - f);
    const float s = e > r2 ? b - h : b + h;
    AI_fn_ulWriteVector(args[4], {o.x + d.x * s, o.y + d.y * s, o.z + d.z * s});
    return 1;
}

// A polygon needs three vertices to have a plane: fewer answer false. A
// segment lying in the plane is taken at its start.
AI_Word AI_Function_MATH_SegmentHitsPolygon(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    const uint32_t count = args[2] & 0xFFFF;
    if (count < 3) return 0;
    const void* pv = AI_fn_pWordBytes(args[3], uint64_t(count) * sizeof(MATH_st_Vector));
    if (!pv) return 0;
    std::vector<MATH_st_Vector> v(count);
    std::memcpy(v.data(), pv, v.size() * sizeof(MATH_st_Vector));
    const MATH_st_Vector n = mathMatrices_Cross(mathMatrices_Sub(v[1], v[0]), mathMatrices_Sub(v[2], v[0]));
    const float da = mathMatrices_Dot(mathMatrices_Sub(a, v[0]), n),
                db = mathMatrices_Dot(mathMatrices_Sub(b, v[0]), n);
    if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f)) return 0;
    const float t = da == db ? 0.0f : da / (da - db);
    const MATH_st_Vector p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    for (uint32_t i = 0; i < count; ++i) {
        const MATH_st_Vector& from = v[i];
        const MATH_st_Vector& to = v[i + 1 == count ? 0 : i + 1];
        if (mathMatrices_Dot(mathMatrices_Cross(mathMatrices_Sub(to, from), mathMatrices_Sub(p, from)), n) < 0.0f)
            return 0;
    }
    if (args[4]) AI_fn_ulWriteVector(args[4], p);
    return 1;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMATH_Matrices(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xCA, MATH_RotateByMatrix, "V:pp"),
        AI_NATIVE(0xCB, MATH_InverseRotateByMatrix, "V:pp"),
        AI_NATIVE(0xE1, MATH_CreateCurve, "h:ipii"),
        AI_NATIVE(0xE2, MATH_MoveCurve, "n:ip"),
        AI_NATIVE(0xE3, MATH_GetCurveSegmentLength, "f:ii"),
        AI_NATIVE(0xE4, MATH_CurvePoint, "V:iif"),
        AI_NATIVE(0xE5, MATH_ReleaseCurve, "b:i"),
        AI_NATIVE(0xE6, MATH_RayHitsSphere, "b:pppfp"),
        AI_NATIVE(0xE7, MATH_SegmentHitsPolygon, "b:ppipp"),
        AI_NATIVE(0xE8, MATH_EvaluateParameter, "f:pf"),
        AI_NATIVE(0xE9, MATH_BlendParameters, "f:ppff"),
        AI_NATIVE(0xEA, MATH_SolveParameter, "f:pfff"),
        AI_NATIVE(0xF0, MATH_Orthonormalize, "M:p"),
        AI_NATIVE(0xF1, MATH_GetTranslation, "V:p"),
        AI_NATIVE(0xF2, MATH_Compose, "M:pp"),
        AI_NATIVE(0xF3, MATH_Relative, "M:pp"),
        AI_NATIVE(0xF4, MATH_FromAxisAngle, "M:pf"),
        AI_NATIVE(0xF5, MATH_SetTranslation, "p:pp"),
        AI_NATIVE(0xF6, MATH_Interpolate, "M:ppfi"),
        AI_NATIVE(0xF7, MATH_ComposeAffine, "M:pp"),
        AI_NATIVE(0xF8, MATH_GetAxisX, "V:p"),
        AI_NATIVE(0xF9, MATH_GetAxisY, "V:p"),
        AI_NATIVE(0x76C, MATH_GetAxisZ, "V:p"),
        AI_NATIVE(0x76D, MATH_GetAxisX2, "V:p"),
        AI_NATIVE(0x76E, MATH_SetAxisY, "p:pp"),
        AI_NATIVE(0x76F, MATH_SetAxisZ, "p:pp"),
        AI_NATIVE(0x770, MATH_Identity, "M:"),
        AI_NATIVE(0x77F, MATH_FromDirection, "M:pp"),
        AI_NATIVE(0x780, MATH_ToEulerAngles, "V:p"),
        AI_NATIVE(0x785, MATH_FromEulerAngles, "M:p"),
        AI_NATIVE(0x787, MATH_TransformPoint, "V:pp"),
        AI_NATIVE(0x788, MATH_InverseTransformPoint, "V:pp"),
        AI_NATIVE(0xAF0, MATH_RotateByMatrix2, "V:pp"),
        AI_NATIVE(0xAF1, MATH_RotateMatrixEuler, "M:pp"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
