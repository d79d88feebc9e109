/*
 * Plane geometry for the sound zones: angles, vector lengths and the crossings of segments,
 * circles and polygons. The polygon functions take the corners as a closed ring and, apart from
 * the inside test, leave the work on an edge to CSegment2D. Its crossing tests solve for the
 * infinite line first and then clamp the solution to the box of the segment's two ends; a solution
 * that clamping moves is not on the segment. The functions share no state, and an output point
 * stays unwritten when nothing is found.
 */
#include "sound/zones/detail/SNDgeometry.h"

#include <cmath>

#include "sound/include/SNDinclude.h"

CPoint2D SND_g_oPropagationPoint{0.f, 1.f};

namespace {

// The bounds may come in either order, so a segment's two ends can be passed unsorted: with bounds
// 8 and 2, 9 gives 8 and 1 gives 2.
float geomClamp(float f, float a, float b) {
    const float fMin = a < b ? a : b;
    const float fMax = a < b ? b : a;
    return f < fMin ? fMin : (f > fMax ? fMax : f);
}

}  // namespace

void SND_fn_vReportAllocationFailed() { SND_fn_vDisplayError(0, "Allocation failed."); }

// The result runs from -pi/2 to 3*pi/2, not from -pi to pi: atan covers the right half plane and
// pi is added for the left, so (-1, 0) gives pi. With fX at 0 there is no division, and the zero
// vector gives 3*pi/2.
float SND_fn_fPointAngle(float fX, float fY) {
    if (fX > 0.f) return std::atan(fY / fX);
    if (fX < 0.f) return std::atan(fY / fX) + 3.14159265f;
    return fY > 0.f ? 1.5707964f : 4.712389f;
}

// ---- CPoint2D -----------------------------------------------------------------

CPoint2D CPoint2D::Abs() const { return {std::fabs(x), std::fabs(y)}; }
float CPoint2D::Length() const { return std::sqrt(SquaredLength()); }
CPoint2D CPoint2D::Normalized() const {
    const float f = Length();
    // A zero vector has no direction and comes back unchanged instead of as NaN.
    return f == 0.f ? *this : CPoint2D(x / f, y / f);
}
void CPoint2D::SetLength(float fLength) {
    const float f = Length();
    if (f == 0.f) return;
    x = x / f * fLength;
    y = y / f * fLength;
}
void CPoint2D::Rotate(float fAngle) {
    if (fAngle == 0.f) return;
    const float fLength = Length();
    const float a = SND_fn_fPointAngle(x, y) + fAngle;
    x = std::cos(a) * fLength;
    y = std::sin(a) * fLength;
}
void CPoint2D::ClampToBox(const CPoint2D& a, const CPoint2D& b) {
    x = geomClamp(x, a.x, b.x);
    y = geomClamp(y, a.y, b.y);
}

// ---- CVector3D ----------------------------------------------------------------

CVector3D CVector3D::Abs() const { return {std::fabs(x), std::fabs(y), std::fabs(z)}; }
float CVector3D::Length() const { return std::sqrt(SquaredLength()); }
CVector3D CVector3D::Normalized() const {
    const float f = Length();
    return f == 0.f ? *this : CVector3D(x / f, y / f, z / f);
}
void CVector3D::SetLength(float fLength) {
    const float f = Length();
    if (f == 0.f) return;
    x = x / f * fLength;
    y = y / f * fLength;
    z = z / f * fLength;
}
void CVector3D::Rotate(float fAngle) {
    const float fLength = Length();
    const float a = SND_fn_fPointAngle(x, y) + fAngle;
    x = std::cos(a) * fLength;
    y = std::sin(a) * fLength;
}

// ---- CSegment2D ---------------------------------------------------------------

CPoint2D CSegment2D::ClosestPoint(const CPoint2D& p, bool bClamp) const {
    // Projects p on the line: for the segment (0,0)-(10,0) and p (3,4) the dot product is 3 and
    // the result (3,0); for p (14,4) clamping pulls (14,0) back to (10,0). A segment of no length
    // has a zero unit vector, so its origin is the answer.
    const CPoint2D oUnit = m_oDirection.Normalized();
    CPoint2D oOut = m_oOrigin + oUnit * (p - m_oOrigin).Dot(oUnit);
    if (bClamp) oOut.ClampToBox(m_oOrigin, GetEnd());
    return oOut;
}

float CSegment2D::Slope() const {
    if (m_oDirection.x == 0.f) return k_fVerticalSlope;
    const float f = m_oDirection.y / m_oDirection.x;
    // A line steeper than the limit in either direction gets the positive limit, so that callers
    // can recognise a vertical line by comparing for equality.
    return std::fabs(f) > k_fVerticalSlope ? k_fVerticalSlope : f;
}

float CSegment2D::Intercept() const {
    const float fSlope = Slope();
    if (fSlope == k_fVerticalSlope) return 0.f;
    const CPoint2D oEnd = GetEnd();
    return oEnd.y - oEnd.x * fSlope;
}

bool CSegment2D::LineCrossing(const CSegment2D& oOther, CPoint2D* pOut) const {
    const float fS = Slope();
    const float fT = oOther.Slope();
    // Equal slopes give no crossing, even when the two lines coincide; this also keeps the
    // division below from being by 0.
    if (fS == fT) return false;
    CPoint2D oAt;
    if (fT == k_fVerticalSlope) {
        oAt.x = oOther.m_oOrigin.x;
        oAt.y = fS * oAt.x + Intercept();
    } else if (fS == k_fVerticalSlope) {
        oAt.x = m_oOrigin.x;
        oAt.y = fT * oAt.x + oOther.Intercept();
    } else {
        // For (0,0)-(10,10) and (0,10)-(10,0) the slopes are 1 and -1 and the intercepts 0 and 10,
        // so x is 10 / 2 = 5 and y is 5.
        oAt.x = (oOther.Intercept() - Intercept()) / (fS - fT);
        oAt.y = fS * oAt.x + Intercept();
    }
    CPoint2D oClamped = oAt;
    oClamped.ClampToBox(m_oOrigin, GetEnd());
    // Only this segment bounds the crossing; oOther counts as an infinite line. The tolerance
    // absorbs the rounding of the solved point.
    if (!(std::fabs(oClamped.x - oAt.x) < 0.0001f && std::fabs(oClamped.y - oAt.y) < 0.0001f)) return false;
    if (pOut) *pOut = oAt;
    return true;
}

int CSegment2D::CircleCrossing(const CPoint2D& oCentre, float fRadius, CPoint2D aOut[2]) const {
    const CPoint2D& o = m_oOrigin;
    const CPoint2D& d = m_oDirection;
    const float a = d.SquaredLength();
    if (a == 0.f) return 0;
    const float b = 2.f * d.Dot(o - oCentre);
    // Puts o + d * t into the circle's equation. For (0,0)-(10,0), centre (5,0) and radius 3, a is
    // 100, b -100, c 16 and the discriminant 3600, so t is 0.8 and 0.2: the points (8,0) and
    // (2,0), the one farther along the segment first.
    const float c = oCentre.SquaredLength() + o.SquaredLength() - 2.f * oCentre.Dot(o) - fRadius * fRadius;
    const float fDisc = b * b - 4.f * a * c;
    if (fDisc < 0.f) return 0;
    float aT[2];
    int nT = 0;
    if (fDisc == 0.f) {
        aT[nT++] = -b / (2.f * a);
    } else {
        const float fRoot = std::sqrt(fDisc);
        aT[nT++] = (fRoot - b) / (2.f * a);
        aT[nT++] = (-b - fRoot) / (2.f * a);
    }
    int nOut = 0;
    for (int i = 0; i < nT; ++i) {
        const CPoint2D p = o + d * aT[i];
        CPoint2D q = p;
        q.ClampToBox(o, GetEnd());
        if (q == p) aOut[nOut++] = p;
    }
    return nOut;
}

// ---- Polygon ------------------------------------------------------------------

namespace {

CSegment2D geomEdge(const CPoint2D* pPoints, uint32_t ulCount, uint32_t i) {
    return CSegment2D(pPoints[i], pPoints[(i + 1) % ulCount]);
}

}  // namespace

bool SND_fn_bPolygonContains(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& p) {
    bool bInside = false;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const CPoint2D& a = pPoints[i];
        const CPoint2D& b = pPoints[(i + 1) % ulCount];
        const float fLow = a.y < b.y ? a.y : b.y;
        const float fHigh = a.y < b.y ? b.y : a.y;
        const float fMaxX = a.x < b.x ? b.x : a.x;
        // Even-odd test with a ray towards greater x. The height range leaves out its lower end,
        // so a corner shared by a rising and a following rising edge counts once. In the square
        // from (0,0) to (4,4), point (1,2) meets only the right edge and is inside, while (-1,2)
        // meets two edges and is outside.
        if (!(p.y > fLow && p.y <= fHigh) || a.y == b.y || p.x > fMaxX) continue;
        if (a.x == b.x || p.x <= (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) bInside = !bInside;
    }
    return bInside;
}

bool SND_fn_bPolygonNearestPoint(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& p, CPoint2D* pOut) {
    bool bFound = false;
    float fBest = 0.f;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const CPoint2D q = geomEdge(pPoints, ulCount, i).ClosestPoint(p, true);
        const float f = (q - p).SquaredLength();
        if (!bFound || f < fBest) {
            bFound = true;
            fBest = f;
            *pOut = q;
        }
    }
    return bFound;
}

bool SND_fn_bPolygonNearestCrossing(const CPoint2D* pPoints, uint32_t ulCount, const CSegment2D& oLine,
                                    CPoint2D* pOut) {
    if (ulCount == 0) return false;
    bool bFound = false;
    float fBest = 0.f;
    for (uint32_t i = 0; i < ulCount; ++i) {
        CPoint2D q;
        // The edge bounds the crossing and oLine does not, so a point behind oLine's origin or
        // past its end can win.
        if (!geomEdge(pPoints, ulCount, i).LineCrossing(oLine, &q)) continue;
        const float f = (q - oLine.m_oOrigin).SquaredLength();
        if (!bFound || f < fBest) {
            bFound = true;
            fBest = f;
            *pOut = q;
        }
    }
    if (bFound) return true;
    // The line misses the polygon: the corner nearest to the infinite line is answered instead, so
    // a polygon with corners always yields a point.
    for (uint32_t i = 0; i < ulCount; ++i) {
        const float f = (oLine.ClosestPoint(pPoints[i], false) - pPoints[i]).SquaredLength();
        if (i == 0 || f < fBest) {
            fBest = f;
            *pOut = pPoints[i];
        }
    }
    return true;
}

uint32_t SND_fn_ulPolygonCircleCrossings(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& oCentre,
                                         float fRadius, CPoint2D* pOut, uint32_t ulCapacity) {
    uint32_t ulFound = 0;
    for (uint32_t i = 0; i < ulCount; ++i) {
        CPoint2D a[2];
        const int n = geomEdge(pPoints, ulCount, i).CircleCrossing(oCentre, fRadius, a);
        for (int k = 0; k < n; ++k) {
            // The error comes only when a further point has no room; exactly ulCapacity points
            // pass without it. A circle through a corner can list that corner twice, once for each
            // adjoining edge.
            if (ulFound == ulCapacity) {
                SND_fn_vDisplayError(0, "Could not return all found intersections");
                return ulCapacity;
            }
            pOut[ulFound++] = a[k];
        }
    }
    return ulFound;
}
