// Overlap and sweep tests of the 2D collision, x-y only.
#include "engine/simulation/collision2d/detail/COL_Tests2D.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Subtracted from the radius sum in COL_fn_bDisksOverlap, so disks that only just touch do not
// count as overlapping.
constexpr float kTestsTouchTolerance = 0.0001f;

// Positive when b points to the left of a: a = (1, 0) and b = (0, 1) give 1. The side tests below
// rest on this sign.
inline float TestsCross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

MATH_st_Vector TestsPoint(const COL_st_ShapePoint* p) { return {p->x, p->y, p->z}; }

// Unit x-y vector; the fallback when the vector has no length.
MATH_st_Vector TestsNormalised(float x, float y, MATH_st_Vector fallback) {
    const float len = std::sqrt(x * x + y * y);
    // Written as a negated comparison so that a NaN length also takes the fallback; the second
    // test catches a length that overflowed to infinity.
    if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
    return {x / len, y / len, 0.0f};
}

// An edge is one-sided when it shares no flag bit with the mask: flags 5 with mask 2 are
// one-sided, with mask 4 two-sided. Only one-sided edges limit a move or become the best hit; the
// others are merely recorded.
bool TestsEdgeIsOneSided(uint16_t uwFlags, uint16_t uwMask) { return (uwFlags & uwMask) == 0; }

// The value is a squared distance when COL_fn_bTouchEdge pushes the hit, and a fraction of the
// move when a sweep does.
void TestsPushHit(COL_st_ContactPool* pool, const MATH_st_Vector& n, float value, uint32_t edge, COL_st_Shape* shape,
                  uint16_t flags, uint8_t side) {
    COL_st_EdgeHit* h = COL_fn_pPoolPush<COL_st_EdgeHit>(pool);
    if (!h) return;
    // Pool elements arrive uninitialised, so this clears whatever the assignments below do not
    // set.
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
    h->stNormal = {n.x, n.y, 0.0f};
    h->fValue = value;
    h->lEdge = static_cast<int32_t>(edge);
    h->pstShape = shape;
    h->uwFlags = flags;
    h->ucSide = side;
}

}  // namespace

bool COL_fn_bIsZero2D(const MATH_st_Vector* v) { return std::fabs(v->x) < 1e-9f && std::fabs(v->y) < 1e-9f; }

// Solves a x + b = 0 and returns the number of roots. With a slope near zero it returns 0 and
// leaves *pfX unwritten.
int32_t COL_fn_lSolveLinear(float a, float b, float* pfX) {
    if (std::fabs(a) < 1e-6f) return 0;
    *pfX = -b / a;
    return 1;
}

int32_t COL_fn_lSolveQuadraticOrLinear(float a, float b, float c, float* pfRoots) {
    if (std::fabs(a) < 1e-6f) return COL_fn_lSolveLinear(b, c, pfRoots);
    float r1 = 0.0f, r2 = 0.0f;
    const int32_t n = MATH_fn_lSolveQuadratic(a, b, c, &r1, &r2);
    // Roots come out in ascending order. With one root only pfRoots[0] is written, so callers must
    // not read past the returned count.
    if (n >= 1) pfRoots[0] = r1 < r2 || n == 1 ? r1 : r2;
    if (n == 2) pfRoots[1] = r1 < r2 ? r2 : r1;
    return n;
}

// Finds the segment's closest point to the centre and compares squared distances. The normal is
// not unit length: it is as long as the segment, or as the offset to the centre when both ends
// coincide.
bool COL_fn_bDiskTouchesSegment(bool bOneSided, const MATH_st_Vector* c, float fRadius, const MATH_st_Vector* a,
                                const MATH_st_Vector* b, MATH_st_Vector* pstNormal, MATH_st_Vector* pstClosest,
                                float* pfSquaredDistance, bool* pbSide) {
    const float dx = b->x - a->x, dy = b->y - a->y;
    const float ex = c->x - a->x, ey = c->y - a->y;
    const float len2 = dx * dx + dy * dy;
    if (len2 > 0.0f) {
        *pstNormal = {-dy, dx, 0.0f};
    } else {
        // A point: its normal faces the centre.
        const MATH_st_Vector toCentre{ex, ey, 0.0f};
        *pstNormal = COL_fn_bIsZero2D(&toCentre) ? MATH_st_Vector{1.0f, 0.0f, 0.0f} : toCentre;
    }
    // The side is taken against the infinite line, and a centre exactly on it counts as left.
    // Coinciding ends give a cross product of 0, hence left, so a one-sided point is not rejected
    // below.
    const bool side = TestsCross(dx, dy, ex, ey) >= 0.0f;
    *pbSide = side;
    // This exit leaves the closest point and the squared distance unwritten; they hold results
    // only once this test is passed.
    if (bOneSided && !side) return false;
    // Clamping the projection keeps the closest point on the segment. For a = (0, 0), b = (4, 0)
    // and centre (5, 1), t is 20 / 16 = 1.25, clamped to 1, so the closest point is b and the
    // squared distance is 2.
    float t = len2 > 0.0f ? (ex * dx + ey * dy) / len2 : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    *pstClosest = {a->x + t * dx, a->y + t * dy, a->z + t * (b->z - a->z)};
    const float qx = pstClosest->x - c->x, qy = pstClosest->y - c->y;
    *pfSquaredDistance = qx * qx + qy * qy;
    return *pfSquaredDistance < fRadius * fRadius;
}

// The normal runs from a to b and keeps the length of that offset. When the result is false, only
// the squared distance has been written.
bool COL_fn_bDisksOverlap(const MATH_st_Vector* a, float fRadiusA, const MATH_st_Vector* b, float fRadiusB,
                          MATH_st_Vector* pstNormal, float* pfSquaredDistance, MATH_st_Vector* pstContact) {
    const float nx = b->x - a->x, ny = b->y - a->y;
    *pfSquaredDistance = nx * nx + ny * ny;
    const float reach = fRadiusA + fRadiusB - kTestsTouchTolerance;
    if (reach * reach <= *pfSquaredDistance) return false;
    const MATH_st_Vector n{nx, ny, 0.0f};
    // Concentric disks have no direction between them, so +x is chosen and the contact is put at
    // a's centre.
    if (COL_fn_bIsZero2D(&n)) {
        *pstNormal = {1.0f, 0.0f, 0.0f};
        *pfSquaredDistance = 0.0f;
        *pstContact = *a;
        return true;
    }
    *pstNormal = n;
    const float sum = fRadiusA + fRadiusB;
    // The contact divides the centre line in the ratio of the radii: radii 1 and 3 put it a
    // quarter of the way from a to b. Two zero radii would divide by zero, hence the test.
    const float f = sum != 0.0f ? fRadiusA / sum : 0.0f;
    *pstContact = {a->x + nx * f, a->y + ny * f, a->z};
    return true;
}

// Sweeps against the infinite line. The centre's cross product at time t is p + q t, and contact
// is where its square equals r squared times the squared edge length. The result is a fraction of
// the move, with 1 meaning no contact.
float COL_fn_fSweepDiskLine(bool bOneSided, const MATH_st_Vector* a, const MATH_st_Vector* b,
                            const MATH_st_Vector* s, const MATH_st_Vector* e, float r, bool* pbSide) {
    const float dx = b->x - a->x, dy = b->y - a->y;
    const float vx = e->x - s->x, vy = e->y - s->y;
    const float p = TestsCross(dx, dy, s->x - a->x, s->y - a->y);
    const float q = TestsCross(dx, dy, vx, vy);
    *pbSide = p >= 0.0f;
    if (bOneSided) {
        // A one-sided line ignores a disk that starts on its right or moves further to the left.
        // The two-sided case below rejects motion away from the line on either side, where p and q
        // have the same sign.
        if (p < 0.0f || q > 0.0f) return 1.0f;
    } else if (p * q > 0.0f) {
        return 1.0f;
    }
    float roots[2];
    // For the edge (0, 0) to (4, 0), start (2, 3), move (0, -4) and r = 1, p is 12 and q is -16.
    // The roots are 0.5 and 1, so contact is at 0.5. Motion parallel to the line makes q zero,
    // which yields no roots.
    const int32_t n = COL_fn_lSolveQuadraticOrLinear(q * q, 2.0f * p * q, p * p - r * r * (dx * dx + dy * dy), roots);
    float time = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float x = roots[i];
        if (x > 0.0f) {
            if (x < time) time = x;
        } else if (x >= -0.0001f) {
            // A root just below zero is treated as contact at the start, which absorbs rounding
            // for a disk resting against the line.
            time = 0.0f;
        } else if (p * q < 0.0f) {
            // A clearly negative root while the disk still approaches means it already reaches the
            // line, so it is stopped at once. The later positive root cannot raise the time again.
            time = 0.0f;
        }
    }
    return time;
}

// Solves the quadratic in its half-b form. From (-3, 0) with move (4, 0), r = 1 and the point at
// the origin, b = -12, c = 8 and the discriminant is 16, giving 0.5. The result may exceed 1 when
// contact lies beyond the move.
float COL_fn_fSweepDiskPoint(const MATH_st_Vector* pt, const MATH_st_Vector* s, const MATH_st_Vector* e, float r) {
    const float vx = e->x - s->x, vy = e->y - s->y;
    const float wx = s->x - pt->x, wy = s->y - pt->y;
    const float b = vx * wx + vy * wy;
    const float c = wx * wx + wy * wy - r * r;
    const float v2 = vx * vx + vy * vy;
    // Motion away, no motion, or a start already inside the radius all return 1. Past this line b
    // is negative, so the move is not zero.
    if (b >= 0.0f || c < 0.0f) return 1.0f;
    const float disc = b * b - v2 * c;
    if (disc <= 0.0f) return 1.0f;
    return (-b - std::sqrt(disc)) / v2;
}

float COL_fn_fSweepDiskSegment(bool bOneSided, const MATH_st_Vector* a, const MATH_st_Vector* b,
                               const MATH_st_Vector* s, const MATH_st_Vector* e, float r, bool* pbSide) {
    const float dx = b->x - a->x, dy = b->y - a->y;
    const float len2 = dx * dx + dy * dy;
    // Folds contacts beyond the end of the move into 1, the value for no contact.
    auto pointTime = [&](const MATH_st_Vector* pt) {
        const float t = COL_fn_fSweepDiskPoint(pt, s, e, r);
        return (t < 0.0f || t >= 1.0f) ? 1.0f : t;
    };
    if (!(len2 > 0.0f)) {
        // Ends that coincide: the edge is its point.
        *pbSide = true;
        return pointTime(a);
    }
    // The line test decides first; an end is tried only when the line is hit outside the segment.
    // The side stays that of the line even if an end gives the time.
    const float t = COL_fn_fSweepDiskLine(bOneSided, a, b, s, e, r, pbSide);
    if (t < 0.0f || t >= 1.0f) return 1.0f;
    const float cx = s->x + t * (e->x - s->x), cy = s->y + t * (e->y - s->y);
    // Position along the segment of the centre at contact: 0 is a, 1 is b. A value of 1.2 means
    // the line was met past b, so b is swept as a point instead.
    const float u = ((cx - a->x) * dx + (cy - a->y) * dy) / len2;
    if (u >= 0.0f && u <= 1.0f) return t;
    return pointTime(u < 0.0f ? a : b);
}

// Works in the motion of b relative to a, where ma and mb are moves, not end positions. With a at
// (0, 0) moving (2, 0), b at (5, 0) moving (-2, 0) and both radii 1, the roots are 0.75 and 1.75,
// so the disks meet at 0.75.
float COL_fn_fSweepDisks(const MATH_st_Vector* sa, const MATH_st_Vector* ma, const MATH_st_Vector* sb,
                         const MATH_st_Vector* mb, float ra, float rb) {
    const float dx = sb->x - sa->x, dy = sb->y - sa->y;
    const float wx = mb->x - ma->x, wy = mb->y - ma->y;
    const float dw = dx * wx + dy * wy;
    // Disks that separate or keep their relative position do not collide, even if they overlap, so
    // overlapping disks can move apart. Only approaching ones get the 0 below.
    if (dw >= 0.0f) return 1.0f;
    const float c = dx * dx + dy * dy - (ra + rb) * (ra + rb);
    if (c <= 0.0f) return 0.0f;
    float roots[2];
    const int32_t n = COL_fn_lSolveQuadraticOrLinear(wx * wx + wy * wy, 2.0f * dw, c, roots);
    float time = 1.0f;
    for (int32_t i = 0; i < n; ++i)
        if (roots[i] > 0.0f && roots[i] < 1.0f && roots[i] < time) time = roots[i];
    return time;
}

// Keeps only the part of each move along d: with d = (1, 0), a move (3, 4) becomes (3, 0). The
// direction must be unit length, since the dot product is not divided by its squared length; z is
// left alone.
void COL_fn_vProjectMoves(const MATH_st_Vector* d, COL_st_DiskWork* pstWorkA, COL_st_DiskWork* pstWorkB) {
    for (COL_st_DiskWork* w : {pstWorkA, pstWorkB}) {
        if (!w) continue;
        const float dot = w->m_stMove.x * d->x + w->m_stMove.y * d->y;
        w->m_stMove.x = dot * d->x;
        w->m_stMove.y = dot * d->y;
    }
}

// Tests the disk at its current position with the outer radius. Returns true only when this edge
// becomes the new best, not whenever it touches; a touch is pushed to the pool either way.
bool COL_fn_bTouchEdge(COL_st_Shape* pstShape, uint32_t ulEdge, const COL_st_Disk* pstDisk, COL_st_DiskWork* w) {
    const uint32_t n = pstShape->stPoints.m_ulCount;
    if (n == 0) return false;
    const COL_st_ShapePoint* pa = BAS_fn_pGetElement(&pstShape->stPoints, ulEdge % n);
    // The index wraps, so the last edge joins the last point to the first. A single point forms an
    // edge with coinciding ends.
    const COL_st_ShapePoint* pb = BAS_fn_pGetElement(&pstShape->stPoints, (ulEdge + 1) % n);
    const bool oneSided = TestsEdgeIsOneSided(pa->uwFlags, pstDisk->uwEdgeMask);
    const MATH_st_Vector a = TestsPoint(pa), b = TestsPoint(pb);
    MATH_st_Vector normal, closest;
    float d2 = 0.0f;
    bool side = false;
    if (!COL_fn_bDiskTouchesSegment(oneSided, &w->m_stPosition, pstDisk->fOuterRadius, &a, &b, &normal, &closest, &d2,
                                    &side))
        return false;
    // Turns the normal towards the side the centre is on. Only two-sided edges get here from the
    // right, as one-sided ones were rejected.
    if (!side) {
        normal.x = -normal.x;
        normal.y = -normal.y;
    }
    bool best = false;
    if (d2 < w->m_fBestSquaredDistance && oneSided) {
        w->m_fBestSquaredDistance = d2;
        w->m_stHitNormal = normal;
        best = true;
    }
    TestsPushHit(&w->m_stEdgeHits, normal, d2, ulEdge, pstShape, pa->uwFlags, side ? 1 : 0);
    return best;
}

// Sweeps the disk along its pending move, using fRadius where the touch test uses fOuterRadius.
// m_fSolidTime carries the earliest blocking time from edge to edge; starting it at 1 keeps
// misses, which also return 1, out of the pool.
void COL_fn_vSweepEdge(COL_st_Shape* pstShape, uint32_t ulEdge, const COL_st_Disk* pstDisk, COL_st_DiskWork* w) {
    const uint32_t n = pstShape->stPoints.m_ulCount;
    if (n == 0) return;
    const COL_st_ShapePoint* pa = BAS_fn_pGetElement(&pstShape->stPoints, ulEdge % n);
    const COL_st_ShapePoint* pb = BAS_fn_pGetElement(&pstShape->stPoints, (ulEdge + 1) % n);
    const bool oneSided = TestsEdgeIsOneSided(pa->uwFlags, pstDisk->uwEdgeMask);
    const MATH_st_Vector a = TestsPoint(pa), b = TestsPoint(pb);
    const MATH_st_Vector start = w->m_stPosition;
    const MATH_st_Vector end{start.x + w->m_stMove.x, start.y + w->m_stMove.y, start.z + w->m_stMove.z};
    bool side = false;
    const float t = COL_fn_fSweepDiskSegment(oneSided, &a, &b, &start, &end, pstDisk->fRadius, &side);
    if (t < w->m_fSolidTime) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        // A point edge faces the disk's centre at contact; else the moving
        // disk faces away from it.
        const MATH_st_Vector back = TestsNormalised(-w->m_stMove.x, -w->m_stMove.y, {1.0f, 0.0f, 0.0f});
        MATH_st_Vector normal;
        if (dx * dx + dy * dy > 0.0f)
            normal = side ? TestsNormalised(-dy, dx, back) : TestsNormalised(dy, -dx, back);
        else
            normal = TestsNormalised(start.x + t * w->m_stMove.x - a.x, start.y + t * w->m_stMove.y - a.y, back);
        w->m_stHitNormal = normal;
        TestsPushHit(&w->m_stEdgeHits, normal, t, ulEdge, pstShape, pa->uwFlags, side ? 1 : 0);
    }
    // Only one-sided edges shorten the move. Hits pushed earlier are not removed, so the pool can
    // hold times later than the final m_fSolidTime.
    if (oneSided && t < w->m_fSolidTime) w->m_fSolidTime = t;
}

void COL_fn_vSweepShape(COL_st_Shape* pstShape, bool bClosed, const MATH_st_Vector* pstStart,
                        const MATH_st_Vector* pstEnd, float fRadius, uint16_t uwMask, bool bRecordAll,
                        COL_st_ContactPool* pstPool, float* pfBestSolidTime, MATH_st_Vector* pstBestNormal) {
    const uint32_t n = pstShape->stPoints.m_ulCount;
    if (n == 0) return;
    // An open shape of n points has n - 1 edges, so a single open point has none, while a single
    // closed point is swept as a point.
    const uint32_t edges = bClosed ? n : n - 1;
    const MATH_st_Vector back =
        TestsNormalised(pstStart->x - pstEnd->x, pstStart->y - pstEnd->y, MATH_st_Vector{1.0f, 0.0f, 0.0f});
    // Four closed points are visited as edges 3, 0, 1, 2. The order matters for ties: the
    // comparison with the best time is strict, so the first of several equal solid hits keeps its
    // normal.
    for (uint32_t k = 0; k < edges; ++k) {
        // A closed shape's closing edge comes first.
        const uint32_t e = bClosed ? (k == 0 ? n - 1 : k - 1) : k;
        const COL_st_ShapePoint* pa = BAS_fn_pGetElement(&pstShape->stPoints, e);
        const COL_st_ShapePoint* pb = BAS_fn_pGetElement(&pstShape->stPoints, (e + 1) % n);
        const bool solid = TestsEdgeIsOneSided(pa->uwFlags, uwMask);
        const MATH_st_Vector a = TestsPoint(pa), b = TestsPoint(pb);
        bool side = false;
        const float t = COL_fn_fSweepDiskSegment(solid, &a, &b, pstStart, pstEnd, fRadius, &side);
        const float dx = b.x - a.x, dy = b.y - a.y;
        // The normal's side follows bClosed, not the side the sweep reports: an edge from (0, 0)
        // to (4, 0) gives (0, 1) when closed and (0, -1) when open. An edge without length takes
        // the direction opposite to the sweep.
        const MATH_st_Vector normal = bClosed ? TestsNormalised(-dy, dx, back) : TestsNormalised(dy, -dx, back);
        // With bRecordAll each contact within the move is pushed; otherwise only those earlier
        // than the best solid time so far, which depends on the edges already visited.
        if ((bRecordAll && t < 1.0f) || t < *pfBestSolidTime)
            TestsPushHit(pstPool, normal, t, e, pstShape, pa->uwFlags, bClosed ? 1 : 0);
        if (solid && t < *pfBestSolidTime) {
            *pfBestSolidTime = t;
            if (pstBestNormal) *pstBestNormal = normal;
        }
    }
}

// The best time and normal carry over from shape to shape, so a later shape must be hit strictly
// earlier to replace them. The caller sets the starting time.
void COL_fn_vSweepShapeList(const BAS_st_Array<COL_st_Shape*>* pstList, bool bClosed, const MATH_st_Vector* pstBoxMin,
                            const MATH_st_Vector* pstBoxMax, const MATH_st_Vector* pstStart,
                            const MATH_st_Vector* pstEnd, float fRadius, uint16_t uwMask, bool bRecordAll,
                            COL_st_ContactPool* pstPool, float* pfBestSolidTime, MATH_st_Vector* pstBestNormal) {
    const GEO_st_Box query{*pstBoxMin, *pstBoxMax};
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i) {
        COL_st_Shape* sh = *BAS_fn_pGetElement(pstList, i);
        const GEO_st_Box box{sh->stBoxMin, sh->stBoxMax};
        // Shapes are skipped on their boxes alone, so the query box must cover the whole sweep
        // including the radius, or hits are lost.
        if (!GEO_fn_bBoxesOverlapXY(&box, &query)) continue;
        COL_fn_vSweepShape(sh, bClosed, pstStart, pstEnd, fRadius, uwMask, bRecordAll, pstPool, pfBestSolidTime,
                           pstBestNormal);
    }
}
