/*
 * Builds the view and projection matrices from which shadow maps are drawn, one pair for a local
 * light and four for the sun's splits, and tests boxes against planes. Both builders measure
 * corner points along the light's axes, fit a box around them, turn its centre back into world
 * space and pass the projection through LookAlongY. The local builder returns an inverted
 * placement as its view, while the sun builder stores the placement itself. The sun builder also
 * writes fade and split distances into the shared render globals.
 */
#include "engine/rendering/lights/detail/LIG_ShadowProjection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kLocalNear = 0.05f;
// A quarter turn, the angle one face of a cube spans seen from its centre.
constexpr float kPointFieldOfView = 1.5707964f;
// An extent below this is taken as this: a flat or empty box still gives a
// finite projection.
constexpr float kMinimumExtent = 0.001f;
// Scales a field of view so that a quarter turn (1.5707964) gives 1.
constexpr float kTwoOverPi = 0.6366198f;
constexpr float kSplitShrink = 0.6666667f;
constexpr float kDefaultSunDistance = 200.0f;
constexpr float kSplitDepthFactor = 7.0f;
constexpr float kSplitFarFactor = 4.0f / 3.0f;
constexpr float kSplitNearMargin = 0.2f;
constexpr float kLocalNearMargin = 0.1f;
// The depth of the box plus the margin in front of it: 1 + 0.1.
constexpr float kLocalDepthFactor = 1.1f;
// The split map is a square around the split's bounding sphere.
constexpr float kSquareDiagonal = 1.4142f;
constexpr uint32_t kSnapTexels = 4;
constexpr float kPublishedSplitFactor = 1.5f;
constexpr uint8_t kPeriodMask = 0x7F;
// A flag bit beside the period: the low seven bits still count frames, so 0x80 alone means period
// 0.
constexpr uint8_t kPeriodCameraCube = 0x80;
// Contains the camera-cube bit too, so it has to be compared as a whole value before that bit is
// tested. Its low bits give period 1.
constexpr uint8_t kPeriodVisibleBox = 0x81;

MATH_st_Matrix LightPlacement(const LIG_st_Light* l) {
    return l->m_pstMatrix ? *l->m_pstMatrix : MATH_g_stIdentityMatrix;
}

// The point's coordinates on the matrix's three axis rows.
MATH_st_Vector OnAxes(const MATH_st_Matrix& m, const MATH_st_Vector& p) {
    return {MATH_fn_fDotProduct(&p, &m.X), MATH_fn_fDotProduct(&p, &m.Y), MATH_fn_fDotProduct(&p, &m.Z)};
}

// Undoes OnAxes only while the rows are unit length and perpendicular. Neither function uses the
// matrix's translation.
MATH_st_Vector FromAxes(const MATH_st_Matrix& m, const MATH_st_Vector& a) {
    return {m.X.x * a.x + m.Y.x * a.y + m.Z.x * a.z, m.X.y * a.x + m.Y.y * a.y + m.Z.y * a.z,
            m.X.z * a.x + m.Y.z * a.y + m.Z.z * a.z};
}

// Starts inverted, so the first point added sets both ends.
struct Bounds {
    MATH_st_Vector lo{FLT_MAX, FLT_MAX, FLT_MAX};
    MATH_st_Vector hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Add(const MATH_st_Vector& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// The box's corners; an empty (inverted), unbounded or missing box gives
// those of a unit box around the origin, so that every matrix stays finite.
void BoxCorners(const float afBox[6], MATH_st_Vector out[8]) {
    static const float kUnit[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    bool usable = afBox != nullptr;
    // The comparison fails for NaN as well as for inverted ends, and the difference catches
    // infinite ends and a size that overflows.
    for (uint32_t a = 0; usable && a < 3; ++a) usable = afBox[a] <= afBox[a + 3] && std::isfinite(afBox[a + 3] - afBox[a]);
    const float* b = usable ? afBox : kUnit;
    // Bits 0, 1 and 2 of the index choose the high end in X, Y and Z: corner 5 is high X, low Y,
    // high Z.
    for (uint32_t i = 0; i < 8; ++i) out[i] = {b[(i & 1) ? 3 : 0], b[(i & 2) ? 4 : 1], b[(i & 4) ? 5 : 2]};
}

float Extent(float lo, float hi) {
    const float e = hi - lo;
    return e >= kMinimumExtent ? e : kMinimumExtent;   // a flat box
}

// Lights look along their Y axis, while the projections look down view-space
// Z: before the projection the light's Y becomes the depth and its Z the
// map's height. A plain exchange of Y and Z would mirror the space and turn
// the frustum planes built from it inside out, so X changes sign with it
// (a turn, the map seen mirrored left to right). On the projection's rows:
// X negated, Y and Z exchanged.
void LookAlongY(MATH_st_Matrix* projection) {
    MATH_st_Matrix& p = *projection;
    p.X = {-p.X.x, -p.X.y, -p.X.z};
    p.Xw = -p.Xw;
    std::swap(p.Y, p.Z);
    std::swap(p.Yw, p.Zw);
}

// A light placement with the light's axes at the position.
MATH_st_Matrix AxesAt(const MATH_st_Matrix& axes, const MATH_st_Vector& position) {
    MATH_st_Matrix m = axes;
    m.Xw = m.Yw = m.Zw = 0.0f;
    m.T = position;
    m.Tw = 1.0f;
    return m;
}

}  // namespace

void LIG_fn_vComputeShadowProjection(const LIG_st_Light* pstLight, MATH_st_Matrix* pstView,
                                     MATH_st_Matrix* pstProjection, const float afBox[6]) {
    if (!pstLight || !pstView || !pstProjection) return;
    const MATH_st_Matrix light = LightPlacement(pstLight);
    // Keeps the far plane at 0.1 or more, beyond the near plane at 0.05, even for a light with no
    // range.
    const float far = std::max(pstLight->m_fFar, kLocalNear * 2.0f);
    MATH_st_Matrix placement;
    switch (pstLight->m_ucKind) {
        case LIG_k_KindDirectional: {
            MATH_st_Vector corners[8];
            BoxCorners(afBox, corners);
            Bounds b;
            for (const MATH_st_Vector& c : corners) b.Add(OnAxes(light, c));
            const float ex = Extent(b.lo.x, b.hi.x), ey = Extent(b.lo.y, b.hi.y), ez = Extent(b.lo.z, b.hi.z);
            // The placement sits a tenth of the box's depth in front of it, and the 1.1 depth
            // below then ends on its back side. For Y from 10 to 30 it starts at 8 and reaches 8 +
            // 22 = 30.
            const MATH_st_Vector centre = {b.lo.x + ex * 0.5f, b.lo.y - kLocalNearMargin * ey, b.lo.z + ez * 0.5f};
            placement = AxesAt(light, FromAxes(light, centre));
            MATH_fn_vOrthoMatrix(pstProjection, ex, ez, 0.0f, kLocalDepthFactor * ey);
            // Depth measured in units of the box's depth.
            const float scale = 1.0f / ey;
            // The z column of all four rows is scaled, translation included, so projected x and y
            // stay as they were. The floor in Extent keeps the factor at 1000 or less.
            pstProjection->X.z *= scale;
            pstProjection->Y.z *= scale;
            pstProjection->Z.z *= scale;
            pstProjection->T.z *= scale;
            LookAlongY(pstProjection);
            break;
        }
        case LIG_k_KindSpot:
            placement = light;
            MATH_fn_vPerspectiveMatrix(pstProjection, 2.0f * pstLight->m_fOuterAngle, 1.0f, kLocalNear, far);
            LookAlongY(pstProjection);
            break;
        default:   // point and cube-map lights: no rotation
            placement = AxesAt(MATH_g_stIdentityMatrix, light.T);
            MATH_fn_vPerspectiveMatrix(pstProjection, kPointFieldOfView, 1.0f, kLocalNear, far);
            LookAlongY(pstProjection);
            break;
    }
    MATH_fn_vInvertMatrix(pstView, &placement);
}

// Takes planes whose normals point inwards. The answer is conservative: a box near a corner of the
// volume can lie outside it without being wholly behind one plane, and is then reported as
// crossing.
uint32_t LIG_fn_ulTestBoxInPlanes(const float afBox[6], const float (*paafPlanes)[4]) {
    if (!afBox || !paafPlanes) return LIG_k_BoxOutside;
    bool crossing = false;
    for (uint32_t i = 0; i < 6; ++i) {
        const float* p = paafPlanes[i];
        // The sign of each normal component picks the corner farthest along the normal and the one
        // opposite. With plane (1, 0, 0, -2) and X from 1 to 3 they give 1 and -1, so the box
        // crosses.
        const float fx = p[0] >= 0.0f ? afBox[3] : afBox[0], nx = p[0] >= 0.0f ? afBox[0] : afBox[3];
        const float fy = p[1] >= 0.0f ? afBox[4] : afBox[1], ny = p[1] >= 0.0f ? afBox[1] : afBox[4];
        const float fz = p[2] >= 0.0f ? afBox[5] : afBox[2], nz = p[2] >= 0.0f ? afBox[2] : afBox[5];
        const float farthest = p[0] * fx + p[1] * fy + p[2] * fz + p[3];
        // Written as a negated comparison so that a NaN distance counts as outside.
        if (!(farthest >= 0.0f)) return LIG_k_BoxOutside;
        if (!(p[0] * nx + p[1] * ny + p[2] * nz + p[3] >= 0.0f)) crossing = true;
    }
    return crossing ? LIG_k_BoxCrossing : LIG_k_BoxInside;
}

bool LIG_fn_bSunSplitRecomputed(const uint8_t aucPeriods[LIG_k_SunSplitCount], uint32_t ulSplit, float fFieldOfView,
                                uint32_t ulFrame) {
    if (ulSplit >= LIG_k_SunSplitCount) return false;
    // With four plain periods of 1 the field of view plays no part.
    if (aucPeriods[0] == 1 && aucPeriods[1] == 1 && aucPeriods[2] == 1 && aucPeriods[3] == 1) return true;
    const uint32_t p = aucPeriods[ulSplit] & kPeriodMask;
    if (p == 1) return true;
    // Covers 0x80 as well, whose masked period is 0.
    if (p == 0) return false;
    const float wide = fFieldOfView * kTwoOverPi;
    // Narrow views shorten the period and wide ones lengthen it. Period 4 stays 4 at a quarter
    // turn (3 + 1.5 = 4.5, cut to 4) and becomes 2 at half that angle (0.75 + 1.5 = 2.25).
    const uint32_t stretched = static_cast<uint32_t>(std::trunc(float(p - 1) * wide * wide + 1.5f));
    // Adding the split index staggers the work: two neighbouring splits of period 2 fall on
    // alternate frames.
    return stretched && (ulFrame + ulSplit) % stretched == 0;
}

// Gives 3, 6, 9 and 12 for the four splits from a quarter turn upwards, and 1, 2, 2 and 3 at half
// that angle.
uint32_t LIG_fn_ulSunSplitThreshold(uint32_t ulSplit, float fFieldOfView) {
    const float wide = fFieldOfView * kTwoOverPi;
    const float f = std::min(1.0f, wide * wide);
    return static_cast<uint32_t>(std::trunc(3.0f * float(ulSplit + 1) * f + 0.5f));
}

void LIG_fn_vComputeSunSplits(const LIG_st_Light* pstLight, MATH_st_Matrix astMatrices[2 * LIG_k_SunSplitCount],
                              const LIG_st_SplitCamera* pstCamera, float fInverseTargetWidth, const float afBox[6],
                              LIG_st_SunSplits* pstOut) {
    if (!pstLight || !astMatrices || !pstCamera || !pstOut) return;
    const float n = pstCamera->m_fNear;
    const float cFar = pstCamera->m_fFar;
    const float own = LIG_fn_fDecodeUnsignedHalf(pstLight->m_uwShadowDistance);
    // A stored distance of 0 selects the default of 200; either way the camera's far plane caps
    // it.
    const float D = own > 0.0f ? std::min(own, cFar) : std::min(cFar, kDefaultSunDistance);
    GDRV_st_RenderGlobals& globals = GDRV_g_stRenderGlobals;
    // Both fade limits are squared distances: for D = 200 they are 10000 and 40000.
    globals.m_fShadowFadeStart = (0.5f * D) * (0.5f * D);
    globals.m_fShadowFadeEnd = D * D;

    // Worked from far to near, each boundary keeping a third of the span left above the near
    // plane. With n = 2 and D = 83 the boundaries are 29, 11 and 5.
    const float d2 = D - (D - n) * kSplitShrink;
    const float d1 = d2 - (d2 - n) * kSplitShrink;
    const float d0 = d1 - (d1 - n) * kSplitShrink;
    const float starts[LIG_k_SunSplitCount] = {n, d0, d1, d2};
    const float ends[LIG_k_SunSplitCount] = {d0, d1, d2, D};
    for (uint32_t i = 0; i < LIG_k_SunSplitCount; ++i) {
        globals.m_afSplitDistances[i] = kPublishedSplitFactor * ends[i];
        pstOut->m_afStart[i] = starts[i];
        pstOut->m_afEnd[i] = ends[i];
    }
    pstOut->m_fDistance = D;
    // With D = 200 the first term is 1400, so a camera far plane below 1050 makes the second one
    // decide.
    const float limit = std::min(kSplitDepthFactor * D, kSplitFarFactor * cFar);
    pstOut->m_fDepthLimit = limit;

    const MATH_st_Matrix light = LightPlacement(pstLight);
    const MATH_st_Matrix& camera = pstCamera->m_stMatrix;
    const float tanHalf = std::tan(pstCamera->m_fFieldOfView * 0.5f);
    pstOut->m_ucRecomputed = 0;
    for (uint32_t i = 0; i < LIG_k_SunSplitCount; ++i) {
        // The bit only reports whether the split is due; the matrices below are written for all
        // four splits regardless.
        if (LIG_fn_bSunSplitRecomputed(pstLight->m_aucSplits, i, pstCamera->m_fFieldOfView, pstCamera->m_ulFrame))
            pstOut->m_ucRecomputed = static_cast<uint8_t>(pstOut->m_ucRecomputed | (1u << i));
        const uint8_t period = pstLight->m_aucSplits[i];
        const float s = starts[i], e = ends[i];
        MATH_st_Vector corners[8];
        if (period == kPeriodVisibleBox) {
            BoxCorners(afBox, corners);
        } else {
            for (uint32_t k = 0; k < 8; ++k) {
                MATH_st_Vector local;
                if (period & kPeriodCameraCube) {
                    // A cube around the camera reaching the split's end on each side; the split's
                    // start is not used.
                    local = {(k & 1) ? e : -e, (k & 2) ? e : -e, (k & 4) ? e : -e};
                } else {
                    // The camera looks along its local Y, so depth goes there and X and Z span the
                    // slice. One half-height serves both, as no aspect ratio is taken into
                    // account.
                    const float depth = (k & 4) ? e : s;
                    const float h = depth * tanHalf;
                    local = {(k & 1) ? h : -h, depth, (k & 2) ? h : -h};
                }
                MATH_fn_vTransformPoint(&corners[k], &camera, &local);
            }
        }
        Bounds b;
        for (const MATH_st_Vector& c : corners) b.Add(OnAxes(light, c));
        // The start is pulled towards the light by a fifth of the depth range, which leaves room
        // for casters in front of the slice. The remaining four fifths extend past its nearest
        // corner.
        MATH_st_Vector centre = {(b.lo.x + b.hi.x) * 0.5f, b.lo.y - kSplitNearMargin * limit, (b.lo.z + b.hi.z) * 0.5f};
        // Depends on the split's end alone, not on the corners, so the map's size and the step
        // below hold still while the camera turns. In the visible-box case the box thus moves the
        // centre without resizing the map.
        const float width = 2.0f * kSquareDiagonal * e;
        const float step = width * float(kSnapTexels) * fInverseTargetWidth;
        // Whole steps of four texels: the map moves with the camera without shimmering.
        if (step > 0.0f && std::isfinite(step)) MATH_fn_vRoundToStep(&centre, &centre, step);
        // Even entries hold the placement, odd ones the projection. The light's own position is
        // not used, only its axes.
        astMatrices[2 * i] = AxesAt(light, FromAxes(light, centre));
        MATH_fn_vOrthoMatrix(&astMatrices[2 * i + 1], std::max(width, kMinimumExtent), std::max(width, kMinimumExtent),
                             0.0f, std::max(limit, kMinimumExtent));
        LookAlongY(&astMatrices[2 * i + 1]);
    }
}
