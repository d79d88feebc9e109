// Geometry tests (GEO, and the COL tests beside the 2D disks): whether
// points, spheres, capsules, segments and oriented boxes that AI code
// passes by address touch each other or the triangles of an AI vector
// array. The tests build the shapes and ask the geometry library; they
// allocate nothing and stop at the first triangle that touches.
//
// An oriented box comes as its full size and the matrix that places it. A
// shape argument that names nothing readable, or holds a number that is not
// finite, answers false (-1 for the penetration depth).
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Copies `count` floats from where a word points; false when nothing is
// readable there or a value is not finite.
bool geon_Floats(AI_Word ulWord, float* pfOut, uint32_t count) {
    const void* pv = AI_fn_pWordBytes(ulWord, uint64_t(count) * sizeof(float));
    if (!pv) return false;
    std::memcpy(pfOut, pv, size_t(count) * sizeof(float));
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(pfOut[i])) return false;
    return true;
}

bool geon_Vector(AI_Word ulWord, MATH_st_Vector* pstOut) { return geon_Floats(ulWord, &pstOut->x, 3); }

bool geon_Float(AI_Word ulWord, float* pfOut) {
    *pfOut = AI_fn_fWordFloat(ulWord);
    return std::isfinite(*pfOut);
}

// A box of full size placed by a matrix: the framed box of the library.
bool geon_Box(AI_Word ulSize, AI_Word ulMatrix, GEO_st_FramedBox* pstOut) {
    return geon_Vector(ulSize, &pstOut->stExtents) &&
           geon_Floats(ulMatrix, MATH_fn_pfMatrix(&pstOut->stMatrix), 16);
}

// The same box as min and max in its own frame.
GEO_st_Box geon_FrameBox(const GEO_st_FramedBox& box) {
    const MATH_st_Vector h{box.stExtents.x * 0.5f, box.stExtents.y * 0.5f, box.stExtents.z * 0.5f};
    return {{-h.x, -h.y, -h.z}, h};
}

bool geon_Capsule(AI_Word ulWord, GEO_st_Capsule* pstOut) {
    float f[7];
    if (!geon_Floats(ulWord, f, 7)) return false;
    *pstOut = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6]};
    return true;
}

bool geon_Segment(AI_Word ulWord, GEO_st_Segment* pstOut) {
    float f[6];
    if (!geon_Floats(ulWord, f, 6)) return false;
    *pstOut = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}};
    return true;
}

// The triangles of an AI vector array from element first to end (end
// below 0: the array's count).
GEO_st_TriangleList geon_Triangles(AI_Word ulHandle, AI_Word ulFirst, AI_Word ulEnd) {
    const AI_st_TriangleList list = AI_fn_stReadTriangleList(ulHandle, int32_t(ulFirst), int32_t(ulEnd));
    return {list.m_pstVertices ? int32_t(list.m_ulTriangleCount) : 0, list.m_pstVertices, nullptr};
}

bool geon_SphereTriangle(void* pv, const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* c,
                         const MATH_st_Vector* n) {
    return GEO_fn_bSphereTriangleTouch(static_cast<const GEO_st_Sphere*>(pv), a, b, c, n);
}

bool geon_BoxTriangle(void* pv, const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* c,
                      const MATH_st_Vector*) {
    return GEO_fn_bFramedBoxTriangleOverlap(static_cast<const GEO_st_FramedBox*>(pv), a, b, c);
}

bool geon_CapsuleTriangle(void* pv, const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* c,
                          const MATH_st_Vector*) {
    return GEO_fn_bCapsuleTriangleOverlap(static_cast<const GEO_st_Capsule*>(pv), a, b, c);
}

float geon_SqDistance(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float geon_Dot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The contact times of two moving spheres, as AI code reads them.
struct geon_st_ContactTimes {
    int32_t lRoots;
    float fFirst;
    float fSecond;
};
static_assert(sizeof(geon_st_ContactTimes) == 12);
geon_st_ContactTimes geon_g_stContactTimes;

}  // namespace

// ---- Points, spheres and capsules ------------------------------------------------------------

AI_Word AI_Function_GEO_IsWithinDistance(const AI_Word* args) {
    MATH_st_Vector p, q;
    float r;
    if (!geon_Vector(args[0], &p) || !geon_Vector(args[1], &q) || !geon_Float(args[2], &r)) return 0;
    return geon_SqDistance(p, q) <= r * r ? 1 : 0;
}

// Faces included: the point is taken into the box's frame by the inverse of
// its rigid matrix.
AI_Word AI_Function_GEO_IsPointInBox(const AI_Word* args) {
    MATH_st_Vector p, local;
    GEO_st_FramedBox box;
    if (!geon_Vector(args[0], &p) || !geon_Box(args[1], args[2], &box)) return 0;
    MATH_st_Matrix inverse;
    MATH_fn_vInvertRigidMatrix(&inverse, &box.stMatrix);
    MATH_fn_vTransformPoint(&local, &inverse, &p);
    const GEO_st_Box frame = geon_FrameBox(box);
    return local.x >= frame.stMin.x && local.x <= frame.stMax.x && local.y >= frame.stMin.y &&
                   local.y <= frame.stMax.y && local.z >= frame.stMin.z && local.z <= frame.stMax.z
               ? 1
               : 0;
}

AI_Word AI_Function_GEO_IsPointInCapsule(const AI_Word* args) {
    MATH_st_Vector p;
    GEO_st_Capsule c;
    if (!geon_Vector(args[0], &p) || !geon_Capsule(args[1], &c)) return 0;
    return GEO_fn_fSqDistPointSegment(&c.stA, &c.stB, &p) <= c.fRadius * c.fRadius ? 1 : 0;
}

// The segment meets the sphere when its nearest point lies within the
// radius: a root of the quadratic in the segment parameter falls inside it
// or the segment starts within the sphere.
AI_Word AI_Function_GEO_SegmentHitsSphere(const AI_Word* args) {
    MATH_st_Vector start, end, centre;
    float r;
    if (!geon_Vector(args[0], &start) || !geon_Vector(args[1], &end) || !geon_Vector(args[2], &centre) ||
        !geon_Float(args[3], &r))
        return 0;
    return GEO_fn_fSqDistPointSegment(&start, &end, &centre) <= r * r ? 1 : 0;
}

AI_Word AI_Function_COL_SpherePenetration(const AI_Word* args) {
    MATH_st_Vector a, b;
    float ra, rb;
    if (!geon_Vector(args[0], &a) || !geon_Vector(args[1], &b) || !geon_Float(args[2], &ra) ||
        !geon_Float(args[3], &rb))
        return AI_fn_ulFloatWord(-1.0f);
    const float d2 = geon_SqDistance(a, b), sum = ra + rb;
    return AI_fn_ulFloatWord(sum * sum < d2 ? -1.0f : sum - std::sqrt(d2));
}

// The times at which two spheres moving by their vectors touch: the roots
// of |p + t v|^2 = (ra + rb)^2 with p and v the relative position and move.
AI_Word AI_Function_COL_SphereContactTimes(const AI_Word* args) {
    MATH_st_Vector a, va, b, vb;
    float ra, rb;
    geon_g_stContactTimes = {0, 0.0f, 0.0f};
    if (geon_Vector(args[0], &a) && geon_Float(args[1], &ra) && geon_Vector(args[2], &va) &&
        geon_Vector(args[3], &b) && geon_Float(args[4], &rb) && geon_Vector(args[5], &vb)) {
        const MATH_st_Vector p{a.x - b.x, a.y - b.y, a.z - b.z}, v{va.x - vb.x, va.y - vb.y, va.z - vb.z};
        const float qa = geon_Dot(v, v), qb = 2.0f * geon_Dot(p, v), qc = geon_Dot(p, p) - (ra + rb) * (ra + rb);
        // Spheres that do not move apart from each other have no contact time.
        if (qa > 0.0f) {
            float r1 = 0.0f, r2 = 0.0f;
            geon_g_stContactTimes.lRoots = MATH_fn_lSolveQuadratic(qa, qb, qc, &r1, &r2);
            if (geon_g_stContactTimes.lRoots > 0) {
                geon_g_stContactTimes.fFirst = r1 < r2 ? r1 : r2;
                geon_g_stContactTimes.fSecond = r1 < r2 ? r2 : r1;
            }
        }
    }
    return AI_fn_ulReturnPushedValue(&geon_g_stContactTimes, sizeof(geon_g_stContactTimes));
}

AI_Word AI_Function_COL_SphereHitsCapsule(const AI_Word* args) {
    GEO_st_Sphere s;
    GEO_st_Capsule c;
    if (!geon_Vector(args[0], &s.stCentre) || !geon_Float(args[1], &s.fRadius) || !geon_Capsule(args[2], &c)) return 0;
    return GEO_fn_bCapsuleSphereOverlap(&c, &s) ? 1 : 0;
}

// The second word is not read.
AI_Word AI_Function_COL_CapsuleHitsCapsule(const AI_Word* args) {
    GEO_st_Capsule a, b;
    if (!geon_Capsule(args[0], &a) || !geon_Capsule(args[2], &b)) return 0;
    return GEO_fn_bCapsulesOverlap(&a, &b) ? 1 : 0;
}

// ---- Segments and oriented boxes ---------------------------------------------------------------

AI_Word AI_Function_COL_SegmentHitsBox(const AI_Word* args) {
    MATH_st_Vector start, end;
    GEO_st_FramedBox box;
    if (!geon_Vector(args[0], &start) || !geon_Vector(args[1], &end) || !geon_Box(args[2], args[3], &box)) return 0;
    const MATH_st_Vector delta{end.x - start.x, end.y - start.y, end.z - start.z};
    const GEO_st_Box frame = geon_FrameBox(box);
    return GEO_fn_bSegmentHitsFramedBox(&box.stMatrix, &start, &delta, &frame) ? 1 : 0;
}

AI_Word AI_Function_COL_SegmentHitsSegment(const AI_Word* args) {
    GEO_st_Segment a, b;
    if (!geon_Vector(args[0], &a.stStart) || !geon_Vector(args[1], &a.stEnd) || !geon_Segment(args[2], &b)) return 0;
    return GEO_fn_lSegmentSegmentTest(&a, &b) > 0 ? 1 : 0;
}

AI_Word AI_Function_COL_SphereHitsBox(const AI_Word* args) {
    MATH_st_Vector centre;
    float r;
    GEO_st_FramedBox box;
    if (!geon_Vector(args[0], &centre) || !geon_Float(args[1], &r) || !geon_Box(args[2], args[3], &box)) return 0;
    return GEO_fn_bSphereFramedBoxOverlap(&centre, r, &box) ? 1 : 0;
}

AI_Word AI_Function_COL_BoxHitsBox(const AI_Word* args) {
    GEO_st_FramedBox a, b;
    if (!geon_Box(args[0], args[1], &a) || !geon_Box(args[2], args[3], &b)) return 0;
    const GEO_st_Box fa = geon_FrameBox(a), fb = geon_FrameBox(b);
    return GEO_fn_bFramedBoxesOverlap(&a.stMatrix, &fa, &fb, &b.stMatrix) ? 1 : 0;
}

AI_Word AI_Function_COL_BoxHitsSegment(const AI_Word* args) {
    GEO_st_FramedBox box;
    GEO_st_Segment s;
    if (!geon_Box(args[0], args[1], &box) || !geon_Segment(args[2], &s)) return 0;
    const MATH_st_Vector delta{s.stEnd.x - s.stStart.x, s.stEnd.y - s.stStart.y, s.stEnd.z - s.stStart.z};
    const GEO_st_Box frame = geon_FrameBox(box);
    return GEO_fn_bSegmentHitsFramedBox(&box.stMatrix, &s.stStart, &delta, &frame) ? 1 : 0;
}

// ---- Triangles of an AI array ------------------------------------------------------------------

AI_Word AI_Function_COL_SphereHitsTriangles(const AI_Word* args) {
    GEO_st_Sphere s;
    if (!geon_Vector(args[0], &s.stCentre) || !geon_Float(args[1], &s.fRadius)) return 0;
    const GEO_st_TriangleList list = geon_Triangles(args[2], args[3], args[4]);
    return GEO_fn_bForEachTriangle(&list, &s, geon_SphereTriangle) ? 1 : 0;
}

AI_Word AI_Function_COL_BoxHitsTriangles(const AI_Word* args) {
    GEO_st_FramedBox box;
    if (!geon_Box(args[0], args[1], &box)) return 0;
    const GEO_st_TriangleList list = geon_Triangles(args[2], args[3], args[4]);
    return GEO_fn_bForEachTriangle(&list, &box, geon_BoxTriangle) ? 1 : 0;
}

// The second word is not read.
AI_Word AI_Function_COL_CapsuleHitsTriangles(const AI_Word* args) {
    GEO_st_Capsule c;
    if (!geon_Capsule(args[0], &c)) return 0;
    const GEO_st_TriangleList list = geon_Triangles(args[2], args[3], args[4]);
    return GEO_fn_bForEachTriangle(&list, &c, geon_CapsuleTriangle) ? 1 : 0;
}

// ---- Empty tests: every id of the block is defined and answers false ------------------------------

AI_Word AI_Function_GEO_Nothing21C(const AI_Word*) { return 0; }
AI_Word AI_Function_GEO_Nothing21E(const AI_Word*) { return 0; }
AI_Word AI_Function_GEO_Nothing221(const AI_Word*) { return 0; }
AI_Word AI_Function_GEO_Nothing223(const AI_Word*) { return 0; }
AI_Word AI_Function_GEO_Nothing225(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3EA(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3EB(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3EE(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F1(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F3(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F4(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F5(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F6(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3F7(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3FA(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing3FD(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesGEO(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x21C, GEO_Nothing21C, "b:"),
        AI_NATIVE(0x21D, GEO_IsWithinDistance, "b:ppf"),
        AI_NATIVE(0x21E, GEO_Nothing21E, "b:"),
        AI_NATIVE(0x21F, GEO_IsPointInBox, "b:ppp"),
        AI_NATIVE(0x220, GEO_IsPointInCapsule, "b:pp"),
        AI_NATIVE(0x221, GEO_Nothing221, "b:"),
        AI_NATIVE(0x223, GEO_Nothing223, "b:"),
        AI_NATIVE(0x224, GEO_SegmentHitsSphere, "b:pppf"),
        AI_NATIVE(0x225, GEO_Nothing225, "b:"),
        AI_NATIVE(0x3E8, COL_SegmentHitsBox, "b:pppp"),
        AI_NATIVE(0x3E9, COL_SegmentHitsSegment, "b:ppp"),
        AI_NATIVE(0x3EA, COL_Nothing3EA, "b:"),
        AI_NATIVE(0x3EB, COL_Nothing3EB, "b:"),
        AI_NATIVE(0x3EC, COL_SpherePenetration, "f:ppff"),
        AI_NATIVE(0x3ED, COL_SphereContactTimes, "x:pfppfp"),
        AI_NATIVE(0x3EE, COL_Nothing3EE, "b:"),
        AI_NATIVE(0x3EF, COL_SphereHitsBox, "b:pfpp"),
        AI_NATIVE(0x3F0, COL_SphereHitsCapsule, "b:pfp"),
        AI_NATIVE(0x3F1, COL_Nothing3F1, "b:"),
        AI_NATIVE(0x3F2, COL_SphereHitsTriangles, "b:pfiii"),
        AI_NATIVE(0x3F3, COL_Nothing3F3, "b:"),
        AI_NATIVE(0x3F4, COL_Nothing3F4, "b:"),
        AI_NATIVE(0x3F5, COL_Nothing3F5, "b:"),
        AI_NATIVE(0x3F6, COL_Nothing3F6, "b:"),
        AI_NATIVE(0x3F7, COL_Nothing3F7, "b:"),
        AI_NATIVE(0x3F8, COL_BoxHitsBox, "b:pppp"),
        AI_NATIVE(0x3F9, COL_BoxHitsSegment, "b:ppp"),
        AI_NATIVE(0x3FA, COL_Nothing3FA, "b:"),
        AI_NATIVE(0x3FB, COL_BoxHitsTriangles, "b:ppiii"),
        AI_NATIVE(0x3FC, COL_CapsuleHitsCapsule, "b:pip"),
        AI_NATIVE(0x3FD, COL_Nothing3FD, "b:"),
        AI_NATIVE(0x3FE, COL_CapsuleHitsTriangles, "b:piiii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
