/*
 * Turns live particle slots into draw records, four per particle or sixteen when the quad is
 * subdivided. PAR_fn_lWriteParticleQuad fills in texture coordinates, colour, size and spin, then
 * lets a builder from the table turn the corners before it moves them to the particle's position.
 * The slot's orientation kind picks the builder, and PAR_fn_vInstallQuadBuilders fills that table.
 * The draw camera and draw view are shared state that the builders, the spin and the edge fade
 * read, so they must be current before quads are written.
 */
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"

#include <cmath>
#include <mutex>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/detail/PAR_SystemInstance.h"

MATH_st_Matrix PAR_g_stDrawCamera = MATH_g_stIdentityMatrix;
MATH_st_Matrix PAR_g_stDrawView = MATH_g_stIdentityMatrix;
// Indexed by bits 16 to 19 of a slot's orientation kind; the entries are null until the builders
// are installed.
PAR_tdpfn_QuadBuilder PAR_g_apfnQuadBuilders[16];

namespace {

// Radians in one turn of spin, a little under 2 pi; m_fSpin therefore counts turns per unit of
// step time.
constexpr float kQuadTurn = 6.283f;

struct V3 {
    float x, y, z;
};

V3 Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 CrossV(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Len(const V3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool IsNull(const V3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// A null vector comes back unchanged instead of dividing by zero, so callers can still test the
// result with IsNull.
V3 Norm(const V3& v) {
    const float l = Len(v);
    return l > 0.0f ? V3{v.x / l, v.y / l, v.z / l} : v;
}
// Rotates a direction into view space. The translation row is left out, so positions must not be
// passed through here.
V3 ByView(const V3& v) {
    const MATH_st_Matrix& m = PAR_g_stDrawView;
    return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
            v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}

// The pivot turn every builder starts with; the corner's plane position
// becomes (X', Y').
void Turn(PAR_st_QuadOrient* o, float* X, float* Y) {
    // With the pivot at 0 and a quarter turn (cosine 0, sine 1), the corner (1, 0) goes to (0,
    // -1), so a positive angle turns clockwise in the quad's plane.
    const float qx = o->pstSlot->m_afPivot[0], qy = o->pstSlot->m_afPivot[1];
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = o->pstCorners[i].x, y = o->pstCorners[i].y;
        X[i] = qx + o->fCos * (x - qx) + o->fSin * (y - qy);
        Y[i] = qy + o->fCos * (y - qy) - o->fSin * (x - qx);
    }
}

// Lays the turned plane positions along the axes a and b. It overwrites the corners, which is why
// Turn first copies its results into X and Y.
void Place(PAR_st_QuadOrient* o, const float* X, const float* Y, const V3& a, const V3& b) {
    for (uint32_t i = 0; i < 4; ++i) {
        o->pstCorners[i].x = X[i] * a.x + Y[i] * b.x;
        o->pstCorners[i].y = X[i] * a.y + Y[i] * b.y;
        o->pstCorners[i].z = X[i] * a.z + Y[i] * b.z;
    }
}

V3 Motion(const PAR_st_ParticleSlot* s) {
    V3 n = Norm(Sub(s->m_stPosition, s->m_stPrevPosition));
    // A particle that has not moved gets the X axis, so the callers always have a usable
    // direction.
    if (IsNull(n)) n.x = 1.0f;
    return n;
}

V3 FromCamera(const PAR_st_ParticleSlot* s) {
    const float camera[3] = {PAR_g_stDrawCamera.T.x, PAR_g_stDrawCamera.T.y, PAR_g_stDrawCamera.T.z};
    return Norm(Sub(s->m_stPosition, camera));
}

bool AcrossDirection(PAR_st_QuadOrient* o, const V3& n) {
    float X[4], Y[4];
    Turn(o, X, Y);
    // Within about two degrees of vertical, the cross product with Z would be close to null, so
    // the X axis stands in as the helper.
    const V3 up = std::fabs(n.z) > 0.9995f ? V3{1.0f, 0.0f, 0.0f} : V3{0.0f, 0.0f, 1.0f};
    const V3 u = Norm(CrossV(n, up));
    const V3 w = CrossV(n, u);
    Place(o, X, Y, u, w);
    return true;
}

// Averages a record as one run of fourteen floats that begins at x. The count and the unbroken
// float layout must stay in step with PAR_st_DrawRecord.
PAR_st_DrawRecord Mid(const PAR_st_DrawRecord& a, const PAR_st_DrawRecord& b) {
    PAR_st_DrawRecord m;
    const float* fa = &a.x;
    const float* fb = &b.x;
    float* fm = &m.x;
    for (uint32_t i = 0; i < 14; ++i) fm[i] = 0.5f * (fa[i] + fb[i]);
    return m;
}

int32_t Truncated(float f) {
    // Converting NaN, an infinity or an out-of-range float to an integer is undefined in C++, so
    // these give 0. The limit is the largest float below 2^31.
    if (!std::isfinite(f) || f >= 2147483520.0f || f <= -2147483520.0f) return 0;
    return int32_t(f);
}

}  // namespace

// The camera's X and Z axes span the quad, so it lies parallel to the screen.
bool PAR_fn_bBuildQuadCamera(PAR_st_QuadOrient* o) {
    float X[4], Y[4];
    Turn(o, X, Y);
    const V3 r = {PAR_g_stDrawCamera.X.x, PAR_g_stDrawCamera.X.y, PAR_g_stDrawCamera.X.z};
    const V3 u = {PAR_g_stDrawCamera.Z.x, PAR_g_stDrawCamera.Z.y, PAR_g_stDrawCamera.Z.z};
    Place(o, X, Y, r, u);
    return true;
}

bool PAR_fn_bBuildQuadFlat(PAR_st_QuadOrient* o) {
    float X[4], Y[4];
    Turn(o, X, Y);
    Place(o, X, Y, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    return true;
}

bool PAR_fn_bBuildQuadAcrossMotion(PAR_st_QuadOrient* o) { return AcrossDirection(o, Motion(o->pstSlot)); }

// The quad's first axis follows the motion; the second is horizontal and at right angles to it.
bool PAR_fn_bBuildQuadAlongMotion(PAR_st_QuadOrient* o) {
    float X[4], Y[4];
    Turn(o, X, Y);
    const V3 n = Motion(o->pstSlot);
    Place(o, X, Y, n, Norm(CrossV(n, {0.0f, 0.0f, 1.0f})));
    return true;
}

bool PAR_fn_bBuildQuadMotionFacing(PAR_st_QuadOrient* o) {
    const V3 motion = Sub(o->pstSlot->m_stPosition, o->pstSlot->m_stPrevPosition);
    // Without motion there is no direction to stretch along, so the particle is not drawn; the
    // other motion builders fall back to the X axis instead.
    if (IsNull(motion)) return false;
    float X[4], Y[4];
    Turn(o, X, Y);
    const V3 n = Norm(motion);
    // Crossing the line of sight with the motion gives a side axis at right angles to both, which
    // turns the quad about its motion towards the camera.
    Place(o, X, Y, n, Norm(CrossV(FromCamera(o->pstSlot), n)));
    return true;
}

bool PAR_fn_bBuildQuadAcrossAxis(PAR_st_QuadOrient* o) {
    V3 a = Norm({o->pstSlot->m_stAxis[0], o->pstSlot->m_stAxis[1], o->pstSlot->m_stAxis[2]});
    if (IsNull(a)) a.x = 1.0f;
    return AcrossDirection(o, a);
}

bool PAR_fn_bBuildQuadAxisFacing(PAR_st_QuadOrient* o) {
    float X[4], Y[4];
    Turn(o, X, Y);
    // The axis keeps its length here, so it also scales the quad: an axis of length 2 doubles the
    // side that runs along it, while the other side is normalised.
    V3 a = {o->pstSlot->m_stAxis[0], o->pstSlot->m_stAxis[1], o->pstSlot->m_stAxis[2]};
    if (IsNull(a)) a.x = 1.0f;
    Place(o, X, Y, a, Norm(CrossV(FromCamera(o->pstSlot), a)));
    return true;
}

void PAR_fn_vInstallQuadBuilders() {
    static std::once_flag once;
    // The table is filled a single time; other threads that call in meanwhile wait until it is
    // complete.
    std::call_once(once, [] {
        // Every entry gets the camera builder first, so kind 0 and kinds 7 to 15 are covered as
        // well.
        for (PAR_tdpfn_QuadBuilder& b : PAR_g_apfnQuadBuilders) b = PAR_fn_bBuildQuadCamera;
        PAR_g_apfnQuadBuilders[1] = PAR_fn_bBuildQuadFlat;
        PAR_g_apfnQuadBuilders[2] = PAR_fn_bBuildQuadAcrossMotion;
        PAR_g_apfnQuadBuilders[3] = PAR_fn_bBuildQuadAlongMotion;
        PAR_g_apfnQuadBuilders[4] = PAR_fn_bBuildQuadMotionFacing;
        PAR_g_apfnQuadBuilders[5] = PAR_fn_bBuildQuadAcrossAxis;
        PAR_g_apfnQuadBuilders[6] = PAR_fn_bBuildQuadAxisFacing;
    });
}

// Splits a phase into a frame cell and the fraction on the way to the next frame. With 4 columns,
// 2 rows, 8 frames and phase 0.7, the product is 5.6: frame 5, fraction 0.6, row 1, column 1.
// Parameters of 0 count as 1 to avoid dividing by zero.
void PAR_fn_vFrameCell(const PAR_st_SystemModel* model, float phase, int32_t* column, int32_t* row, float* fraction) {
    const float cs = float(model->m_aucAnimParams[0] ? model->m_aucAnimParams[0] : 1);
    const float rs = float(model->m_aucAnimParams[1] ? model->m_aucAnimParams[1] : 1);
    const float fc = float(model->m_aucAnimParams[2] ? model->m_aucAnimParams[2] : 1);
    const int32_t k = Truncated(fc * phase);
    *fraction = fc * phase - float(k);
    *row = Truncated(float(k) / (cs * rs) * rs);
    *column = k - int32_t(cs) * *row;
}

// Writes left, low, right and high texture edges. Rows count from the top while v grows upwards,
// so column 1, row 1 of a 4 by 2 sheet gives 0.25, 0, 0.5, 0.5.
void PAR_fn_vCellRect(const PAR_st_SystemModel* model, int32_t column, int32_t row, float* out) {
    const float cs = float(model->m_aucAnimParams[0] ? model->m_aucAnimParams[0] : 1);
    const float rs = float(model->m_aucAnimParams[1] ? model->m_aucAnimParams[1] : 1);
    out[0] = float(column) / cs;
    out[1] = 1.0f - float(row + 1) / rs;
    out[2] = float(column + 1) / cs;
    out[3] = 1.0f - float(row) / rs;
}

// Fills nine floats: the current cell in 0 to 3, the next cell in 4 to 7 and the blend fraction in
// 8.
void PAR_fn_vComputeFrameRect(const PAR_st_ParticleSlot* slot, const PAR_st_SystemModel* model, float t, float* out) {
    const float fc = float(model->m_aucAnimParams[2] ? model->m_aucAnimParams[2] : 1);
    float phase, next;
    // A period not above 0 would divide by zero: such a particle animates by age.
    if ((model->m_ulFlags & PAR_k_FlagAnimatedByTime) && slot->m_fFramePeriod > 0.0f) {
        const float period = slot->m_fFramePeriod;
        // The slot's start frame becomes a time offset. With 8 frames, a period of 2, start frame
        // 4 and time 1.5, f is 2.5, the phase 0.25 and the next phase 0.375.
        const float f = float(slot->m_ucFrame) * period / fc + slot->m_fTime;
        phase = (f - float(Truncated(f / period)) * period) / period;
        next = phase + 1.0f / fc;
        // Animation by time loops, so the last frame blends into the first.
        if (next >= 1.0f) next -= 1.0f;
    } else {
        phase = t;
        next = t + 1.0f / fc;
        // Animation by age does not loop. Staying just under 1 holds the last frame: with 8 frames
        // the product stays below 8 and gives frame 7.
        if (next > 0.9999999f) next = 0.9999999f;
    }
    int32_t column, row;
    float fraction;
    PAR_fn_vFrameCell(model, phase, &column, &row, &fraction);
    PAR_fn_vCellRect(model, column, row, out);
    out[8] = fraction;
    float nextFraction;
    PAR_fn_vFrameCell(model, next, &column, &row, &nextFraction);
    PAR_fn_vCellRect(model, column, row, out + 4);
}

// Returns the number of records written: 0, 4 or 16. On 0 the output is untouched. Unless drawing
// is paused, each call that gets as far as the spin also advances the slot's angle, so writing a
// slot twice in a frame spins it twice.
int32_t PAR_fn_lWriteParticleQuad(PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleSlot* slot,
                                  PAR_st_DrawRecord* out, int32_t capacity) {
    if (!instance || !instance->m_pstModel || !slot || !out) return 0;
    if (!(slot->m_ucFlags & PAR_k_SlotLive) || (slot->m_ucFlags & PAR_k_SlotInitialising)) return 0;
    // A slot that has not been advanced yet is not drawn; the negated test rejects a NaN time as
    // well.
    if (!(slot->m_fTime > 0.0f) || capacity < 4) return 0;
    const PAR_st_SystemModel* model = instance->m_pstModel;
    PAR_st_DrawRecord c[4] = {};
    // The particle's age through its life, and the corner texture coordinates.
    const float t = slot->m_fTime / slot->m_fLifetime;
    // Corner order: low left, low right, high left, high right. The cell coordinates, the corner
    // positions and the subdivision all depend on it.
    static constexpr float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        c[i].u = c[i].fSecondU = kUv[i][0];
        c[i].v = c[i].fSecondV = kUv[i][1];
        c[i].fAge = t;
    }
    // Animated particles take their frame's cell (and the next one to blend with); others carry their frame number.
    if (model->m_ulFlags & PAR_k_FlagAnimated) {
        float rect[9];
        PAR_fn_vComputeFrameRect(slot, model, t, rect);
        const float us[4] = {rect[0], rect[2], rect[0], rect[2]};
        const float vs[4] = {rect[1], rect[1], rect[3], rect[3]};
        const float us2[4] = {rect[4], rect[6], rect[4], rect[6]};
        const float vs2[4] = {rect[5], rect[5], rect[7], rect[7]};
        for (uint32_t i = 0; i < 4; ++i) {
            c[i].u = us[i];
            c[i].v = vs[i];
            // Without frame blending the second coordinates keep the plain corner values and the
            // blend stays 0 from the initialisation.
            if (model->m_ulFlags & PAR_k_FlagFrameBlend) {
                c[i].fSecondU = us2[i];
                c[i].fSecondV = vs2[i];
                c[i].fBlend = rect[8];
            }
        }
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            // The frame byte travels as two halves scaled to 0 to 1: frame 90 is 5 and 10, which
            // gives 0.333 and 0.667.
            c[i].fSecondU = float(slot->m_ucFrame >> 4) / 15.0f;
            c[i].fSecondV = float(slot->m_ucFrame & 15u) / 15.0f;
        }
    }
    // Size (ten times larger in the secondary view when the model asks), colour and bounding radius.
    float w = slot->m_afSize[0], h = slot->m_afSize[1];
    if ((model->m_ulExtraFlags & PAR_k_ExtraLargerInSecondary) && GDRV_g_bNoShadowPass) {
        w *= 10.0f;
        h *= 10.0f;
    }
    const float radius = 0.5f * (w > h ? w : h);
    for (PAR_st_DrawRecord& r : c) {
        r.r = slot->m_afColour[0];
        r.g = slot->m_afColour[1];
        r.b = slot->m_afColour[2];
        r.a = slot->m_afColour[3];
        r.fRadius = radius;
    }
    // The corners around the model's pivot.
    const float px = model->m_afQuadPivot[0], py = model->m_afQuadPivot[1];
    // The pivot is a fraction of the size: with a width of 4, pivot 0.5 puts the sides at -2 and
    // 2, and pivot 0 puts them at 0 and 4.
    c[0].x = -px * w, c[0].y = -py * h;
    c[1].x = (1.0f - px) * w, c[1].y = -py * h;
    c[2].x = -px * w, c[2].y = (1.0f - py) * h;
    c[3].x = (1.0f - px) * w, c[3].y = (1.0f - py) * h;
    // Spin: mirrored or scaled by the on-screen motion when the model asks, advanced unless drawing is paused.
    float sign = 1.0f, factor = 1.0f;
    if (model->m_ulExtraFlags & (PAR_k_ExtraMirrorLeft | PAR_k_ExtraSidewaysSpin)) {
        const V3 onScreen = ByView(Sub(slot->m_stPosition, slot->m_stPrevPosition));
        if ((model->m_ulExtraFlags & PAR_k_ExtraMirrorLeft) && onScreen.x < 0.0f) sign = -1.0f;
        // The factor is the sideways share of the motion in view space: 1 for purely sideways, 0
        // for straight up or along the view, and 0 for a particle at rest.
        if (model->m_ulExtraFlags & PAR_k_ExtraSidewaysSpin) factor = std::fabs(Norm(onScreen).x);
    }
    // A spin of 0.5 with a step of 0.02 adds about 0.063 radians.
    if (!GDRV_g_bPausedDraw)
        slot->m_fAngle += factor * slot->m_fSpin * slot->m_fLastStep * kQuadTurn;
    const float drawn = slot->m_fAngle + slot->m_fAngleOffset;
    // Only the cosine changes sign, which turns an angle into its mirror image about the vertical:
    // 30 degrees is drawn as 150.
    const float C = std::cos(drawn) * sign, S = std::sin(drawn);
    // Turn the corners to face the way the orientation kind says.
    PAR_st_QuadOrient orient = {c, slot, C, S};
    // An orientation kind of 0x30000 selects entry 3, the builder along the motion.
    PAR_tdpfn_QuadBuilder builder = PAR_g_apfnQuadBuilders[(slot->m_ulOrientKind >> 16) & 15u];
    if (!builder) builder = PAR_fn_bBuildQuadCamera;
    if (!builder(&orient)) return 0;
    // Move the corners to the particle's position.
    for (PAR_st_DrawRecord& r : c) {
        r.x += slot->m_stPosition[0];
        r.y += slot->m_stPosition[1];
        r.z += slot->m_stPosition[2];
    }
    // The position cancels out in the edge differences. The length is not 1 yet, so both users
    // below normalise it.
    const V3 normal = CrossV(Sub(&c[1].x, &c[0].x), Sub(&c[2].x, &c[0].x));
    // Models that carry a normal or an angle keep it in the second texture coordinates.
    if (model->m_ulFlags & PAR_k_FlagCarriesNormal) {
        if (!(model->m_ulFlags & PAR_k_FlagCarriesAngle)) {
            const V3 n = Norm(normal);
            // The normal's z takes the place of the bounding radius, and x and y replace whatever
            // the second coordinates held. The angle variant leaves the radius alone.
            for (PAR_st_DrawRecord& r : c) r.fSecondU = n.x, r.fSecondV = n.y, r.fRadius = n.z;
        } else {
            for (PAR_st_DrawRecord& r : c) r.fSecondU = C, r.fSecondV = S;
        }
    }
    // Edges seen side-on fade out.
    if (model->m_ulExtraFlags & PAR_k_ExtraEdgeFade) {
        const V3 n = Norm(ByView(normal));
        // In view space y points along the line of sight. A quad seen face-on has |n.y| of 1 and
        // keeps its alpha, 0.5 leaves three quarters, and side-on leaves none.
        const float e = 1.0f - std::fabs(n.y);
        for (PAR_st_DrawRecord& r : c) r.a *= 1.0f - e * e;
    }
    // Subdivided into four quads when the model asks and there is room.
    if ((model->m_ulExtraFlags & PAR_k_ExtraSubdivide) && capacity >= 16) {
        // Subdivision comes last because the midpoints average every field, including the faded
        // alpha and the replaced texture coordinates. With room for fewer than 16 records the
        // plain quad is written instead.
        const PAR_st_DrawRecord m01 = Mid(c[0], c[1]), m02 = Mid(c[0], c[2]), m13 = Mid(c[1], c[3]),
                                m23 = Mid(c[2], c[3]);
        const PAR_st_DrawRecord centre = Mid(m01, m23);
        // Four quads of four records, each in the same corner order as the single quad.
        const PAR_st_DrawRecord quads[16] = {c[0], m01, m02, centre, m01, c[1], centre, m13,
                                             m02, centre, c[2], m23, centre, m13, m23, c[3]};
        for (uint32_t i = 0; i < 16; ++i) out[i] = quads[i];
        return 16;
    }
    for (uint32_t i = 0; i < 4; ++i) out[i] = c[i];
    return 4;
}
