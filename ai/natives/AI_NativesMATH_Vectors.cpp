// Math natives on vectors: products, lengths and angles, normalising and
// clamping, lines and planes, spherical coordinates and rotations, the
// vectors of the current object's frame, and the vectors of the plane.
//
// Vectors come by address and vector results go into the caller's buffer
// (the first word). A vector argument that names nothing readable reads as
// (0, 0, 0).
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// The result points from b to a. LerpVector and ClosestPointOnLine want the way from a to b, so
// they pass the operands swapped.
MATH_st_Vector mathVectors_Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MATH_st_Vector mathVectors_Add(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MATH_st_Vector mathVectors_Scale(const MATH_st_Vector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// With the same vector twice this is the squared length, which the squared comparisons and the
// plain length below rely on.
float mathVectors_Dot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The squares are summed in float before the root, so a component beyond about 1.8e19 overflows to
// infinity although the length itself would still fit.
float mathVectors_Length(const MATH_st_Vector& v) { return std::sqrt(mathVectors_Dot(v, v)); }

// Builds a rotation matrix from axis and angle, then applies it to v. The axis is passed on
// without normalising: the object-axis natives hand in a normalised row, RotateAxis hands in the
// caller's own vector.
MATH_st_Vector mathVectors_Rotated(const MATH_st_Vector& v, const MATH_st_Vector& axis, float angle) {
    MATH_st_Matrix r;
    MATH_fn_vMatrixFromAxisAngle(&r, &axis, angle, 1);
    MATH_st_Vector out;
    MATH_fn_vRotateVector(&out, &r, &v);
    return out;
}

// The oriented box of the current object: its axes are the box matrix's
// rows. Null without a bounding volume that reaches the oriented box.
const MATH_st_Matrix* mathVectors_BoxAxes() {
    // Returns a pointer into the object's own bounding volume, not a copy, so use it within the
    // same call, as the two box natives do.
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // The order matters: the object must exist before its identity bits are read, and both the bit
    // and the volume pointer must hold before the address inside the volume is formed below.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_OrientedBox) || !o->m_pstBoundingVolume) return nullptr;
    return &o->m_pstBoundingVolume->stOrientedBox.stMatrix;
}

// The current object's axis row, normalised; the vector turned about it.
AI_Word mathVectors_RotateAboutObjectAxis(const AI_Word* args, int row) {
    // Words as in the other vector natives: 0 the result buffer, 1 the vector's address, 2 the
    // angle as a float. v is copied before the result is written, so the buffer may be the
    // vector's own.
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const MATH_st_Matrix* m = mathn::CurrentMatrix();
    // Without a full matrix the object has no axes to turn about: v stays as it is.
    if (!m) return AI_fn_ulWriteVector(args[0], v);
    // Row 0 picks X, 1 picks Y and any other value Z; the callers at the end of the frame section
    // pass 0, 1 and 2.
    const MATH_st_Vector& axisRow = row == 0 ? m->X : (row == 1 ? m->Y : m->Z);
    MATH_st_Vector axis;
    // Normalised into a local, which leaves the object's matrix untouched and keeps a scale in the
    // row out of the rotation built from it.
    MATH_fn_vNormalize(&axis, &axisRow);
    return AI_fn_ulWriteVector(args[0], mathVectors_Rotated(v, axis, AI_fn_fWordFloat(args[2])));
}

// The fallback of the normalisations: the vector at the address, or (1, 0, 0)
// when the word names none.
MATH_st_Vector mathVectors_Fallback(AI_Word ulWord) {
    // A vector found at the address is handed back as it stands: it is not normalised, and its z
    // is kept even when the caller works in the plane.
    return mathn::HasVector(ulWord) ? AI_fn_stWordVector(ulWord) : MATH_st_Vector{1.0f, 0.0f, 0.0f};
}

// (x, y) / plane length with z 0; the fallback below the minimum length.
AI_Word mathVectors_Normalize2D(AI_Word ulOut, const MATH_st_Vector& v, AI_Word ulFallback, float minimum) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Written as "not at least" rather than "less than" so that a NaN length, for which every
    // comparison is false, also takes the fallback. A minimum above 0 keeps a zero length out of
    // the division below.
    if (!(length >= minimum)) return AI_fn_ulWriteVector(ulOut, mathVectors_Fallback(ulFallback));
    // Example: (3, 4, 12) has plane length 5 and becomes (0.6, 0.8, 0); the 12 plays no part.
    return AI_fn_ulWriteVector(ulOut, {v.x / length, v.y / length, 0.0f});
}

}  // namespace

// ---- Products, lengths and angles ----------------------------------------------------------------

AI_Word AI_Function_MATH_MakeVector(const AI_Word* args) {
    // Word 0 is the result buffer, so the components start at word 1. The entry "V:fff" in the
    // table lists just the three floats: the buffer word comes ahead of the listed arguments.
    return AI_fn_ulWriteVector(args[0],
                               {AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3])});
}

// The operand order counts: swapping the two addresses reverses the result. Both are copied first,
// so the buffer may be one of the operands.
AI_Word AI_Function_MATH_Cross(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, &a, &b);
    return AI_fn_ulWriteVector(args[0], c);
}

// A native that answers a number has no result buffer, so its operands start at word 0; the float
// travels back as a word.
AI_Word AI_Function_MATH_Dot(const AI_Word* args) {
    return AI_fn_ulFloatWord(mathVectors_Dot(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1])));
}

AI_Word AI_Function_MATH_CosAngle(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    return AI_fn_ulFloatWord(MATH_fn_fCosAngleBetweenVectors(&a, &b));
}

// In space two vectors alone fix no sense of turning, so a third one, ref, goes to the helper for
// the sign. SignedAngle takes its words in the same order.
AI_Word AI_Function_MATH_SignedSinAngle(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]), ref = AI_fn_stWordVector(args[2]);
    return AI_fn_ulFloatWord(MATH_fn_fSignedSinAngle(&a, &b, &ref));
}

AI_Word AI_Function_MATH_SignedAngle(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]), ref = AI_fn_stWordVector(args[2]);
    return AI_fn_ulFloatWord(MATH_fn_fSignedAngle(&a, &b, &ref));
}

// Without the root, so compare it with a squared limit: a vector of length 5 answers 25.
AI_Word AI_Function_MATH_LengthSquared(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[0]);
    return AI_fn_ulFloatWord(mathVectors_Dot(v, v));
}
AI_Word AI_Function_MATH_Length(const AI_Word* args) {
    return AI_fn_ulFloatWord(mathVectors_Length(AI_fn_stWordVector(args[0])));
}
AI_Word AI_Function_MATH_Distance(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        mathVectors_Length(mathVectors_Sub(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1]))));
}
// Example: (1, 2, 3) and (1, 5, 7) differ by (0, -3, -4), which answers 25, where MATH_Distance
// answers 5. The order of the two points does not matter.
AI_Word AI_Function_MATH_DistanceSquared(const AI_Word* args) {
    const MATH_st_Vector d = mathVectors_Sub(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1]));
    return AI_fn_ulFloatWord(mathVectors_Dot(d, d));
}

// ---- Normalising and scaling ------------------------------------------------------------------------

// A vector too short to have a direction keeps its components and answers 0.
AI_Word AI_Function_MATH_NormalizeInPlace(const AI_Word* args) {
    // This native must write back to the address it reads, so it needs the real bytes and not the
    // (0, 0, 0) that stands in for an unreadable vector elsewhere.
    void* pv = AI_fn_pWordBytes(args[0], sizeof(MATH_st_Vector));
    // An answer of 0 therefore has two meanings: no vector at the address, or one too short to
    // have a direction.
    if (!pv) return AI_fn_ulFloatWord(0.0f);
    MATH_st_Vector v;
    // Copying in and out with memcpy makes no demand on the alignment of the caller's address.
    std::memcpy(&v, pv, sizeof(v));
    const float length = MATH_fn_fNormalizeGetLength(&v);
    std::memcpy(pv, &v, sizeof(v));
    return AI_fn_ulFloatWord(length);
}

// Goes straight to the unchecked helper. For a vector that may be null there are NormalizeOrX and
// NormalizeOr, which test for that before calling the same helper.
AI_Word AI_Function_MATH_Normalize(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    MATH_st_Vector out;
    MATH_fn_vNormalizeUnchecked(&out, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

// The null test has to come before the unchecked normalisation; a null vector answers the unit x
// axis, so the caller still gets a usable direction.
AI_Word AI_Function_MATH_NormalizeOrX(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    if (MATH_fn_bIsNullVector(&v)) return AI_fn_ulWriteVector(args[0], {1.0f, 0.0f, 0.0f});
    MATH_st_Vector out;
    MATH_fn_vNormalizeUnchecked(&out, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

// As NormalizeOrX, but the caller supplies the fallback. It is returned as given, not normalised,
// and an unreadable one reads as (0, 0, 0), unlike the fallback of the 2D natives, which is then
// (1, 0, 0).
AI_Word AI_Function_MATH_NormalizeOr(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    if (MATH_fn_bIsNullVector(&v)) return AI_fn_ulWriteVector(args[0], AI_fn_stWordVector(args[2]));
    MATH_st_Vector out;
    MATH_fn_vNormalizeUnchecked(&out, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_SetLength(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const float length = AI_fn_fWordFloat(args[2]);
    // A wanted length within 1e-6 of zero gives the exact zero vector without asking the helper.
    // The test is on the absolute value, so a negative length of some size still goes on to the
    // helper.
    if (std::fabs(length) < 1e-6f) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    MATH_st_Vector out;
    MATH_fn_vSetLength(&out, &v, length);
    return AI_fn_ulWriteVector(args[0], out);
}

// Lengths compared squared; only a vector out of the band is rescaled.
AI_Word AI_Function_MATH_ClampLength(const AI_Word* args) {
    // The bounds come as vectors, not numbers: just the lengths of low and high count, their
    // directions are ignored.
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]), low = AI_fn_stWordVector(args[2]), high = AI_fn_stWordVector(args[3]);
    const float sq = mathVectors_Dot(v, v), highSq = mathVectors_Dot(high, high), lowSq = mathVectors_Dot(low, low);
    // The factor is the root of the ratio of squares: v of length 10 against a high of length 5
    // gives sqrt(25 / 100) = 0.5. This test comes first, so if low is longer than high, a v longer
    // than both is cut to high's length.
    if (sq > highSq) return AI_fn_ulWriteVector(args[0], mathVectors_Scale(v, std::sqrt(highSq / sq)));
    // The same the other way: length 1 against a low of length 2 gives sqrt(4 / 1) = 2, which
    // stretches v without turning it.
    if (sq < lowSq) return AI_fn_ulWriteVector(args[0], mathVectors_Scale(v, std::sqrt(lowSq / sq)));
    return AI_fn_ulWriteVector(args[0], v);
}

// The choice is the library helper's, including which of two equally long vectors is returned;
// Longer leaves it to its own helper in the same way.
AI_Word AI_Function_MATH_Shorter(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    MATH_st_Vector out;
    MATH_fn_vShorterVector(&out, &a, &b);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_Longer(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    MATH_st_Vector out;
    MATH_fn_vLongerVector(&out, &a, &b);
    return AI_fn_ulWriteVector(args[0], out);
}

// Multiplying by -1 turns a component of 0 into -0, which still compares equal to 0.
AI_Word AI_Function_MATH_Negate(const AI_Word* args) {
    return AI_fn_ulWriteVector(args[0], mathVectors_Scale(AI_fn_stWordVector(args[1]), -1.0f));
}

AI_Word AI_Function_MATH_AbsVector(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    return AI_fn_ulWriteVector(args[0], {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// The reciprocal of each component, not the opposite vector: (2, 4, 0.5) becomes (0.5, 0.25, 2).
// The components are not tested, so a zero one gives an infinity with that zero's sign.
AI_Word AI_Function_MATH_InverseVector(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    return AI_fn_ulWriteVector(args[0], {1.0f / v.x, 1.0f / v.y, 1.0f / v.z});
}

// Example: (0, 0, 0) and (2, 4, 6) give (1, 2, 3).
AI_Word AI_Function_MATH_Midpoint(const AI_Word* args) {
    return AI_fn_ulWriteVector(
        args[0], mathVectors_Scale(mathVectors_Add(AI_fn_stWordVector(args[1]), AI_fn_stWordVector(args[2])), 0.5f));
}

// Computes a + (b - a) * t. t is not clamped: 0 gives a, 1 gives b up to rounding, and 1.5 from
// (0, 0, 0) to (10, 0, 0) runs on to (15, 0, 0).
AI_Word AI_Function_MATH_LerpVector(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    return AI_fn_ulWriteVector(args[0],
                               mathVectors_Add(a, mathVectors_Scale(mathVectors_Sub(b, a), AI_fn_fWordFloat(args[3]))));
}

AI_Word AI_Function_MATH_Scale(const AI_Word* args) {
    return AI_fn_ulWriteVector(args[0], mathVectors_Scale(AI_fn_stWordVector(args[1]), AI_fn_fWordFloat(args[2])));
}

AI_Word AI_Function_MATH_RoundToStep(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    MATH_st_Vector out;
    MATH_fn_vRoundToStep(&out, &v, AI_fn_fWordFloat(args[2]));
    return AI_fn_ulWriteVector(args[0], out);
}

// The third word is the tolerance, passed on as given. The answer is reduced to exactly 1 or 0, as
// in the two tests that follow.
AI_Word AI_Function_MATH_IsNearVector(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    return MATH_fn_bVectorsNearlyEqual(&a, &b, AI_fn_fWordFloat(args[2])) ? 1 : 0;
}

AI_Word AI_Function_MATH_IsSmallVector(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[0]);
    return MATH_fn_bIsNearlyNull(&v, AI_fn_fWordFloat(args[1])) ? 1 : 0;
}

AI_Word AI_Function_MATH_IsParallel(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    return MATH_fn_bVectorsParallel(&a, &b, AI_fn_fWordFloat(args[2])) ? 1 : 0;
}

// ---- Lines and planes ------------------------------------------------------------------------------

AI_Word AI_Function_MATH_DistanceToLine(const AI_Word* args) {
    // The point comes first, then two points of the line, and the MATH helper takes them in that
    // same order; the GEO helpers of the segment natives do not.
    const MATH_st_Vector p = AI_fn_stWordVector(args[0]), a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    return AI_fn_ulFloatWord(MATH_fn_fDistPointLine(&p, &a, &b));
}

AI_Word AI_Function_MATH_DistanceToSegment(const AI_Word* args) {
    const MATH_st_Vector p = AI_fn_stWordVector(args[0]), a = AI_fn_stWordVector(args[1]), b = AI_fn_stWordVector(args[2]);
    // The helper answers a squared distance, hence the root. It wants the segment's ends first and
    // the point last; as the three have the same type, the compiler would not notice a wrong
    // order.
    return AI_fn_ulFloatWord(std::sqrt(GEO_fn_fSqDistPointSegment(&a, &b, &p)));
}

// Projects p on the unbounded line through a and b: the result may lie beyond either point.
AI_Word AI_Function_MATH_ClosestPointOnLine(const AI_Word* args) {
    const MATH_st_Vector p = AI_fn_stWordVector(args[1]), a = AI_fn_stWordVector(args[2]), b = AI_fn_stWordVector(args[3]);
    const MATH_st_Vector d = mathVectors_Sub(b, a);
    const float sq = mathVectors_Dot(d, d);
    // Points less than 0.001 apart (1e-6 squared) give no direction to project on, and the
    // division by sq below would blow up; p itself is handed back.
    if (sq < 1e-6f) return AI_fn_ulWriteVector(args[0], p);
    // Dividing by the squared length makes up for d not being a unit vector. Example: a (0, 0, 0),
    // b (2, 0, 0), p (3, 5, 0) give a dot of 6 over 4, so 1.5, and a + 1.5 * d = (3, 0, 0), past
    // b.
    return AI_fn_ulWriteVector(
        args[0], mathVectors_Add(a, mathVectors_Scale(d, mathVectors_Dot(mathVectors_Sub(p, a), d) / sq)));
}

AI_Word AI_Function_MATH_ClosestPointOnSegment(const AI_Word* args) {
    const MATH_st_Vector p = AI_fn_stWordVector(args[1]), a = AI_fn_stWordVector(args[2]), b = AI_fn_stWordVector(args[3]);
    MATH_st_Vector out;
    // Ends first, then the point, and the result last, unlike the MATH helpers here, which mostly
    // take the result first.
    GEO_fn_vClosestPointOnSegment(&a, &b, &p, &out);
    return AI_fn_ulWriteVector(args[0], out);
}

AI_Word AI_Function_MATH_ProjectOnPlane(const AI_Word* args) {
    // Not const because the helper projects in place; it works on this copy, so the caller's
    // source vector stays as it is unless it is also the buffer.
    MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const MATH_st_Vector n = AI_fn_stWordVector(args[2]);
    MATH_fn_vProjectOnPlane(&v, &n);
    return AI_fn_ulWriteVector(args[0], v);
}

// (point - plane point) . normal: positive on the side the normal points to. Nothing is divided by
// the normal's length, so a true distance needs a unit normal: point (0, 0, 5), plane point (0, 0,
// 2) give 3 with normal (0, 0, 1) but 6 with (0, 0, 2).
AI_Word AI_Function_MATH_SignedDistanceToPlane(const AI_Word* args) {
    return AI_fn_ulFloatWord(mathVectors_Dot(mathVectors_Sub(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1])),
                                             AI_fn_stWordVector(args[2])));
}

// The absolute value of what SignedDistanceToPlane answers for the same words, so it needs a unit
// normal just as much.
AI_Word AI_Function_MATH_DistanceToPlane(const AI_Word* args) {
    return AI_fn_ulFloatWord(std::fabs(mathVectors_Dot(
        mathVectors_Sub(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1])), AI_fn_stWordVector(args[2]))));
}

// The roots go to two floats at the second address (nothing written there
// when it names nothing, or when there is no root).
AI_Word AI_Function_MATH_SolveQuadratic(const AI_Word* args) {
    // The three coefficients arrive packed in one vector and go to the solver in the order x, y,
    // z.
    const MATH_st_Vector c = AI_fn_stWordVector(args[0]);
    float roots[2] = {0.0f, 0.0f};
    void* pv = AI_fn_pWordBytes(args[1], sizeof(roots));
    // The caller's two floats are loaded first because both are written back later: a root the
    // solver leaves unset then returns with its old value instead of 0.
    if (pv) std::memcpy(roots, pv, sizeof(roots));
    const int32_t n = MATH_fn_lSolveQuadratic(c.x, c.y, c.z, &roots[0], &roots[1]);
    if (pv && n > 0) std::memcpy(pv, roots, sizeof(roots));
    // The solver's count is the answer even when the second address names nothing, so a caller may
    // ask for the number of roots alone.
    return static_cast<AI_Word>(n);
}

// ---- Spherical coordinates and rotations --------------------------------------------------------------

AI_Word AI_Function_MATH_ToSpherical(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    MATH_st_Vector out;
    MATH_fn_vCartesianToSpherical(&out, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

// The counterpart of ToSpherical. Which component holds which coordinate is settled by the two
// library helpers, so they have to agree with each other.
AI_Word AI_Function_MATH_FromSpherical(const AI_Word* args) {
    const MATH_st_Vector s = AI_fn_stWordVector(args[1]);
    MATH_st_Vector out;
    MATH_fn_vSphericalToCartesian(&out, &s);
    return AI_fn_ulWriteVector(args[0], out);
}

// The angle is in radians, as std::sin and std::cos take it. x stays; a positive angle turns y
// towards z: a quarter turn takes (0, 1, 0) to (0, 0, 1).
AI_Word AI_Function_MATH_RotateX(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const float s = std::sin(AI_fn_fWordFloat(args[2])), c = std::cos(AI_fn_fWordFloat(args[2]));
    return AI_fn_ulWriteVector(args[0], {v.x, c * v.y - s * v.z, s * v.y + c * v.z});
}

// y stays and a positive angle turns z towards x, which is why the minus sits in the z component
// here: a quarter turn takes (0, 0, 1) to (1, 0, 0).
AI_Word AI_Function_MATH_RotateY(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const float s = std::sin(AI_fn_fWordFloat(args[2])), c = std::cos(AI_fn_fWordFloat(args[2]));
    return AI_fn_ulWriteVector(args[0], {c * v.x + s * v.z, v.y, c * v.z - s * v.x});
}

// z stays and a positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
AI_Word AI_Function_MATH_RotateZ(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const float s = std::sin(AI_fn_fWordFloat(args[2])), c = std::cos(AI_fn_fWordFloat(args[2]));
    return AI_fn_ulWriteVector(args[0], {c * v.x - s * v.y, s * v.x + c * v.y, v.z});
}

// The axis is used as given (a unit axis turns without scaling).
AI_Word AI_Function_MATH_RotateAxis(const AI_Word* args) {
    return AI_fn_ulWriteVector(args[0], mathVectors_Rotated(AI_fn_stWordVector(args[1]), AI_fn_stWordVector(args[2]),
                                                            AI_fn_fWordFloat(args[3])));
}

AI_Word AI_Function_MATH_RotateAxisAt(const AI_Word* args) {
    // The caller gives the point before the axis, while the helper below takes the axis before the
    // point; both are vectors, so keep the names in step when touching either line.
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]), point = AI_fn_stWordVector(args[2]), axis = AI_fn_stWordVector(args[3]);
    MATH_st_Matrix r;
    MATH_fn_vRotationAboutPoint(&r, &axis, &point, AI_fn_fWordFloat(args[4]));
    MATH_st_Vector out;
    // A turn about a point other than the origin also shifts, so the matrix is applied as to a
    // point; rotating v as a direction would lose that shift.
    MATH_fn_vTransformPoint(&out, &r, &v);
    return AI_fn_ulWriteVector(args[0], out);
}

// ---- The current object's frame ----------------------------------------------------------------------
// Without a full matrix (or, for the box natives, an oriented box) the
// object has no frame: the vector is handed back unchanged.

AI_Word AI_Function_MATH_LocalToWorldPoint(const AI_Word* args) {
    // p is a local copy that starts as the answer, so skipping the transform is all it takes to
    // hand the vector back unchanged. The other frame natives below work the same way.
    MATH_st_Vector p = AI_fn_stWordVector(args[1]);
    if (const MATH_st_Matrix* m = mathn::CurrentMatrix()) MATH_fn_vTransformPointInPlace(m, &p);
    return AI_fn_ulWriteVector(args[0], p);
}

AI_Word AI_Function_MATH_WorldToLocalPoint(const AI_Word* args) {
    MATH_st_Vector p = AI_fn_stWordVector(args[1]);
    if (const MATH_st_Matrix* m = mathn::CurrentMatrix()) {
        MATH_st_Matrix inverse;
        // The inverse goes into a local, leaving the object's matrix alone. The helper is the one
        // for rigid matrices, so it counts on a matrix of rotation and translation.
        MATH_fn_vInvertRigidMatrix(&inverse, m);
        MATH_fn_vTransformPointInPlace(&inverse, &p);
    }
    return AI_fn_ulWriteVector(args[0], p);
}

AI_Word AI_Function_MATH_LocalToWorldDirection(const AI_Word* args) {
    MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    // A direction is just rotated, without the object's translation, so a position must go through
    // LocalToWorldPoint. The vector comes first here, whereas the point helper takes the matrix
    // first.
    if (const MATH_st_Matrix* m = mathn::CurrentMatrix()) MATH_fn_vRotateVectorInPlace(&v, m);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MATH_WorldToLocalDirection(const AI_Word* args) {
    MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    // v is both the result and the source, so the helper has to read its input before overwriting
    // it; WorldToBoxDirection relies on the same. No inverse matrix is built, unlike for points.
    if (const MATH_st_Matrix* m = mathn::CurrentMatrix()) MATH_fn_vInverseRotateVector(&v, m, &v);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MATH_BoxToWorldDirection(const AI_Word* args) {
    MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    // Same turn as LocalToWorldDirection, but by the oriented box's axes, which are a matrix of
    // their own apart from the object's.
    if (const MATH_st_Matrix* axes = mathVectors_BoxAxes()) MATH_fn_vRotateVectorInPlace(&v, axes);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MATH_WorldToBoxDirection(const AI_Word* args) {
    MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    if (const MATH_st_Matrix* axes = mathVectors_BoxAxes()) MATH_fn_vInverseRotateVector(&v, axes, &v);
    return AI_fn_ulWriteVector(args[0], v);
}

AI_Word AI_Function_MATH_RotateAboutObjectX(const AI_Word* args) { return mathVectors_RotateAboutObjectAxis(args, 0); }
AI_Word AI_Function_MATH_RotateAboutObjectY(const AI_Word* args) { return mathVectors_RotateAboutObjectAxis(args, 1); }
AI_Word AI_Function_MATH_RotateAboutObjectZ(const AI_Word* args) { return mathVectors_RotateAboutObjectAxis(args, 2); }

// ---- Vectors of the plane (x and y) ---------------------------------------------------------------------

AI_Word AI_Function_MATH_Cross2D(const AI_Word* args) {
    // The z component of the 3D cross product, with the inputs' own z ignored. The sign tells the
    // side: a (1, 0) and b (0, 1) give 1, swapped they give -1.
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    return AI_fn_ulFloatWord(a.x * b.y - a.y * b.x);
}

AI_Word AI_Function_MATH_Dot2D(const AI_Word* args) {
    const MATH_st_Vector a = AI_fn_stWordVector(args[0]), b = AI_fn_stWordVector(args[1]);
    return AI_fn_ulFloatWord(a.x * b.x + a.y * b.y);
}

AI_Word AI_Function_MATH_Distance2D(const AI_Word* args) {
    // The difference is taken in three components but its z is left unused: (0, 0, 0) and (3, 4,
    // 12) answer 5 here and 13 from MATH_Distance.
    const MATH_st_Vector d = mathVectors_Sub(AI_fn_stWordVector(args[0]), AI_fn_stWordVector(args[1]));
    return AI_fn_ulFloatWord(std::sqrt(d.x * d.x + d.y * d.y));
}

AI_Word AI_Function_MATH_Length2D(const AI_Word* args) {
    const MATH_st_Vector v = AI_fn_stWordVector(args[0]);
    return AI_fn_ulFloatWord(std::sqrt(v.x * v.x + v.y * v.y));
}

AI_Word AI_Function_MATH_Normalize2D(const AI_Word* args) {
    // The fallback is passed on as a word, not read here, because the helper must still tell an
    // address that names nothing from a vector that is there.
    return mathVectors_Normalize2D(args[0], AI_fn_stWordVector(args[1]), args[2], AI_fn_fWordFloat(args[3]));
}

AI_Word AI_Function_MATH_Direction2D(const AI_Word* args) {
    // The first point minus the second, so the direction runs from the second to the first: (5, 0,
    // 0) and (2, 0, 0) give (1, 0, 0).
    return mathVectors_Normalize2D(args[0], mathVectors_Sub(AI_fn_stWordVector(args[1]), AI_fn_stWordVector(args[2])),
                                   args[3], AI_fn_fWordFloat(args[4]));
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMATH_Vectors(size_t* pCount) {
    // Each entry ties an id to a native and its signature: the result before the colon, the
    // arguments after it. The signature must match the words the native reads; "V:ppf" of
    // LerpVector means the buffer in word 0, addresses in 1 and 2 and a float in 3.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xAD, MATH_MakeVector, "V:fff"),
        AI_NATIVE(0xAE, MATH_SignedSinAngle, "f:ppp"),
        AI_NATIVE(0xAF, MATH_CosAngle, "f:pp"),
        AI_NATIVE(0xB0, MATH_SignedAngle, "f:ppp"),
        AI_NATIVE(0xB1, MATH_Dot, "f:pp"),
        AI_NATIVE(0xB2, MATH_Cross, "V:pp"),
        AI_NATIVE(0xB3, MATH_LengthSquared, "f:p"),
        AI_NATIVE(0xB4, MATH_Length, "f:p"),
        AI_NATIVE(0xB5, MATH_Distance, "f:pp"),
        AI_NATIVE(0xB6, MATH_DistanceSquared, "f:pp"),
        AI_NATIVE(0xB7, MATH_Normalize, "V:p"),
        AI_NATIVE(0xB8, MATH_SetLength, "V:pf"),
        AI_NATIVE(0xB9, MATH_IsNearVector, "b:ppf"),
        AI_NATIVE(0xBA, MATH_IsSmallVector, "b:pf"),
        AI_NATIVE(0xBB, MATH_IsParallel, "b:ppf"),
        AI_NATIVE(0xBC, MATH_Shorter, "V:pp"),
        AI_NATIVE(0xBD, MATH_Longer, "V:pp"),
        AI_NATIVE(0xBE, MATH_ClampLength, "V:ppp"),
        AI_NATIVE(0xBF, MATH_InverseVector, "V:p"),
        AI_NATIVE(0xC0, MATH_Negate, "V:p"),
        AI_NATIVE(0xC1, MATH_AbsVector, "V:p"),
        AI_NATIVE(0xC2, MATH_Midpoint, "V:pp"),
        AI_NATIVE(0xC3, MATH_LerpVector, "V:ppf"),
        AI_NATIVE(0xC4, MATH_RoundToStep, "V:pf"),
        AI_NATIVE(0xC5, MATH_DistanceToLine, "f:ppp"),
        AI_NATIVE(0xC6, MATH_DistanceToSegment, "f:ppp"),
        AI_NATIVE(0xC7, MATH_ClosestPointOnLine, "V:ppp"),
        AI_NATIVE(0xC8, MATH_ClosestPointOnSegment, "V:ppp"),
        AI_NATIVE(0xC9, MATH_Scale, "V:pf"),
        AI_NATIVE(0xCC, MATH_BoxToWorldDirection, "V:p"),
        AI_NATIVE(0xCD, MATH_WorldToBoxDirection, "V:p"),
        AI_NATIVE(0xCE, MATH_ProjectOnPlane, "V:pp"),
        AI_NATIVE(0xCF, MATH_DistanceToPlane, "f:ppp"),
        AI_NATIVE(0xD0, MATH_SignedDistanceToPlane, "f:ppp"),
        AI_NATIVE(0xD4, MATH_ToSpherical, "V:p"),
        AI_NATIVE(0xD5, MATH_FromSpherical, "V:p"),
        AI_NATIVE(0xD6, MATH_RotateAboutObjectX, "V:pf"),
        AI_NATIVE(0xD7, MATH_RotateAboutObjectY, "V:pf"),
        AI_NATIVE(0xD8, MATH_RotateAboutObjectZ, "V:pf"),
        AI_NATIVE(0xD9, MATH_RotateX, "V:pf"),
        AI_NATIVE(0xDA, MATH_RotateY, "V:pf"),
        AI_NATIVE(0xDB, MATH_RotateZ, "V:pf"),
        AI_NATIVE(0xDC, MATH_SolveQuadratic, "i:pp"),
        AI_NATIVE(0xDF, MATH_RotateAxisAt, "V:pppf"),
        AI_NATIVE(0xE0, MATH_RotateAxis, "V:ppf"),
        AI_NATIVE(0x640, MATH_Cross2D, "f:pp"),
        AI_NATIVE(0x641, MATH_Dot2D, "f:pp"),
        AI_NATIVE(0x642, MATH_Distance2D, "f:pp"),
        AI_NATIVE(0x643, MATH_Length2D, "f:p"),
        AI_NATIVE(0x644, MATH_Normalize2D, "V:ppf"),
        AI_NATIVE(0x645, MATH_Direction2D, "V:pppf"),
        AI_NATIVE(0x77D, MATH_LocalToWorldDirection, "V:p"),
        AI_NATIVE(0x77E, MATH_WorldToLocalDirection, "V:p"),
        AI_NATIVE(0x789, MATH_LocalToWorldPoint, "V:p"),
        AI_NATIVE(0x78A, MATH_WorldToLocalPoint, "V:p"),
        AI_NATIVE(0x78B, MATH_NormalizeOrX, "V:p"),
        AI_NATIVE(0x78C, MATH_NormalizeOr, "V:pp"),
        AI_NATIVE(0x78E, MATH_NormalizeInPlace, "f:p"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return; the count has been stored
    // through pCount, which must not be null.
    return kEntries;
}
