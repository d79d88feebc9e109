/*
 * Simulates single particles: spawning one into a slot, then advancing it in fixed ticks through
 * ageing, curves, motion, collision, a carried light and child emission. Model curves hold paired
 * minimum and maximum tracks, and blend factors drawn once at spawn choose a point between them
 * for the whole life. Velocity and local position live in the particle's own frame, and the world
 * position is derived from them after each move. A slot must be initialised before it is advanced,
 * since advancing relies on the blends, frames and previous position that spawning leaves there.
 * Force field summing and small vector helpers complete the set.
 */
#include "engine/rendering/particles/detail/PAR_Particle.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/particles/detail/DFX_ForceFields.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kDegrees = 0.017453292f;
// The factor stored with the model's start-angle parameters, slightly below pi / 180.
constexpr float kStartAngleDegrees = 0.017452778f;
// The assumed length in seconds of the step before birth. It sets how far back the first previous
// position lies and is also stored as the first last-step value.
constexpr float kSpawnStep = 0.016f;

inline float Lerp(float a, float b, float f) { return a + f * (b - a); }

// Returns the raw bit pattern. For non-negative floats these patterns sort in the same order as
// the numbers, which is what lets the key search compare them as integers.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Keys of stride floats, width values then the time at index width.
void EvaluateKeys(float* out, const PAR_st_PackedSlot* curve, uint32_t stride, uint32_t width, float t) {
    // A null curve, a curve without keys and a null key pointer all evaluate to zeros, so callers
    // need no check of their own.
    const uint32_t count = curve ? curve->m_ulCount : 0;
    if (count == 0 || !curve->m_pfKeys) {
        for (uint32_t i = 0; i < width; ++i) out[i] = 0.0f;
        return;
    }
    const float* k = curve->m_pfKeys;
    if (count == 1) {
        // With a single key its time is ignored and its values hold for the whole life.
        for (uint32_t i = 0; i < width; ++i) out[i] = k[i];
        return;
    }
    const uint32_t bits = Bits(t);
    uint32_t n = 0;
    while (n < count && Bits(k[n * stride + width]) < bits) ++n;
    // These two clamps keep both n - 1 and n valid indices. A time outside the keys therefore uses
    // the nearest segment and continues its slope instead of holding the end value.
    if (n >= count) n = count - 1;
    if (n == 0) n = 1;
    const float* a = k + (n - 1) * stride;
    const float* b = k + n * stride;
    const float span = b[width] - a[width];
    if (span == 0.0f) {
        // Equal neighbouring times: the later key.
        for (uint32_t i = 0; i < width; ++i) out[i] = b[i];
        return;
    }
    // For scalar keys of 2 at time 0 and 4 at time 0.5, t = 0.25 gives f = 0.5 and the value 3,
    // while t = 0.75 gives f = 1.5 and the value 5.
    const float f = (t - a[width]) / span;
    for (uint32_t i = 0; i < width; ++i) out[i] = a[i] + f * (b[i] - a[i]);
}

// The first key's values of a curve (zeros when it has none).
void FirstKey(float* out, const PAR_st_PackedSlot& curve, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) out[i] = curve.m_ulCount && curve.m_pfKeys ? curve.m_pfKeys[i] : 0.0f;
}

float Scalar(const PAR_st_SystemModel* m, uint32_t c, float t) { return PAR_fn_fEvaluateCurve(&m->m_astCurves[c], t); }

void Rotate(float* out, const MATH_st_Matrix* m, const float* v) {
    // The input is copied before anything is written, so out and v may be the same array. The
    // spawn and advance code relies on this to rotate vectors in place.
    const float x = v[0], y = v[1], z = v[2];
    out[0] = x * m->X.x + y * m->Y.x + z * m->Z.x;
    out[1] = x * m->X.y + y * m->Y.y + z * m->Z.y;
    out[2] = x * m->X.z + y * m->Y.z + z * m->Z.z;
}

void Transform(float* out, const MATH_st_Matrix* m, const float* p) {
    Rotate(out, m, p);
    out[0] += m->T.x;
    out[1] += m->T.y;
    out[2] += m->T.z;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool Normalise(float* v) {
    const float l = Length(v);
    // Written as a negated test so that a NaN length fails as well as a zero one. On failure v is
    // left unchanged, and callers either test the result or accept the zero vector.
    if (!(l > 0.0f)) return false;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return true;
}

void Cross(float* out, const float* a, const float* b) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

const PAR_st_LodRecord* LodOf(const PAR_st_SystemModel* model, int32_t index) {
    // Any index outside the table, such as the -1 given to particles spawned without an instance,
    // yields null, which callers treat as a scale of 1.
    return index >= 0 && index < int32_t(PAR_k_LodCount) ? &model->m_astLod[index] : nullptr;
}

// The light takes the particle's colour (as its colour setter does) and
// its ranges from the particle's size, near below far.
void DriveLight(LIG_st_Light* light, const float* rgb, float width, float height) {
    LIG_fn_vSetColorRGB(light, rgb[0], rgb[1], rgb[2]);
    // The order matters: near is limited by the far value already in the light, then far is
    // limited by the new near. With far at 2, width 3 and height 5, near becomes 1.995 and far 5,
    // and the next call can then raise near to 3.
    light->m_fNear = width < light->m_fFar ? width : light->m_fFar - 0.005f;
    light->m_fFar = height > light->m_fNear ? height : light->m_fNear + 0.005f;
}

void ForgetInTree(PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleSlot* slot) {
    // Emitted particles are handed the address of their parent's slot, so this must run whenever
    // that slot's particle ends, whether the slot is freed or filled again.
    if (instance && instance->m_pstOwner) PAR_fn_vForgetParentParticleInTree(instance->m_pstOwner, slot);
}

void Bounce(PAR_st_ParticleSlot* p, const PAR_st_SystemModel* model, const float* normal, float s) {
    ++p->m_uwBounces;
    // The count is raised first, so a maximum of 1 sticks the particle at its first hit. Without
    // the stick flag, a particle that has reached the maximum is no longer tested for collisions.
    if (p->m_uwBounces >= model->m_ulMaxBounces && (model->m_ulFlags & PAR_k_FlagStickAtLast)) {
        p->m_ucFlags |= PAR_k_SlotStuck;
        p->m_fSpin = 0.0f;
        if (model->m_ulExtraFlags & PAR_k_ExtraStuckFacesSurface) {
            // Moves the particle back to where the tick began and puts the previous position one
            // normal behind it, so that the difference between the two points along the surface
            // normal.
            for (uint32_t i = 0; i < 3; ++i) {
                p->m_stPosition[i] = p->m_stPrevPosition[i];
                p->m_stPrevPosition[i] -= normal[i];
            }
        }
        if (model->m_ulExtraFlags & PAR_k_ExtraStuckStopsSpin) p->m_fAngle = 0.0f;
    }
    float v[3];
    // World velocity is recovered from the displacement of this tick, so s must be above zero. The
    // caller tests this, which also keeps paused draws out of here.
    for (uint32_t i = 0; i < 3; ++i) v[i] = (p->m_stPosition[i] - p->m_stPrevPosition[i]) / s;
    const bool resting = (p->m_ucFlags & PAR_k_SlotStuck) && (model->m_ulExtraFlags & PAR_k_ExtraStuckFacesSurface);
    // A particle that rests facing the surface keeps the two positions set above. Any other goes
    // back to its position at the start of the tick, so it never ends the tick beyond the surface.
    if (!resting)
        for (uint32_t i = 0; i < 3; ++i) p->m_stPosition[i] = p->m_stPrevPosition[i];
    // Takes back exactly the step that the advance code added to the local position in this tick,
    // keeping local and world positions in agreement.
    for (uint32_t i = 0; i < 3; ++i) p->m_stLocalPosition[i] -= s * p->m_stVelocity[i];
    const float vn = v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2];
    float nv[3];
    // Splits the velocity into a part along the normal and a part along the surface. With v = (3,
    // 0, -4), normal (0, 0, 1) and responses 0.5 and 0.25, the surface part becomes 1.5 and the
    // normal part turns round to +1, giving (1.5, 0, 1). The split assumes a normal of unit
    // length.
    for (uint32_t i = 0; i < 3; ++i) {
        const float normalPart = vn * normal[i];
        nv[i] = model->m_afCollisionResponse[0] * (v[i] - normalPart) - model->m_afCollisionResponse[1] * normalPart;
    }
    const float scatter = model->m_afCollisionResponse[3];
    if (scatter > 0.0f) {
        float u[3], w[3];
        // Scatter pushes only within the surface plane, by up to the scatter value along each of
        // two perpendicular directions, so it does not change the rebound speed along the normal.
        PAR_fn_vMakePerpendicularPair(normal, u, w);
        const float r1 = PAR_fn_fRandomBetween(-1.0f, 1.0f);
        const float r2 = PAR_fn_fRandomBetween(-1.0f, 1.0f);
        for (uint32_t i = 0; i < 3; ++i) nv[i] += (r1 * u[i] + r2 * w[i]) * scatter;
    }
    // The stored velocity is in the particle's frame while the bounce was worked out in world
    // space. The transpose inverts the frame only as long as its axes are perpendicular and of
    // unit length.
    MATH_fn_vTransposeRotation(&p->m_stInverseFrame, &p->m_stFrame);
    Rotate(p->m_stVelocity, &p->m_stInverseFrame, nv);
    // A dynamic particle's next tick rebuilds its velocity from impulse, gained and field parts.
    // Putting the whole bounce in the impulse and clearing the other two keeps speed from before
    // the hit from coming back.
    std::memcpy(p->m_stImpulse, p->m_stVelocity, sizeof(float) * 3);
    std::memset(p->m_stGainedVelocity, 0, sizeof(p->m_stGainedVelocity));
    std::memset(p->m_stFieldVelocity, 0, sizeof(p->m_stFieldVelocity));
}

void SubEmit(PAR_st_ParticleSlot* p, PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model,
             const MATH_st_Matrix* M, const MATH_st_Matrix* tickFrame, float T, float t, float s) {
    for (uint32_t i = 0; i < model->m_ulChildCount && i < PAR_k_ChildSlotCount; ++i) {
        const PAR_st_ChildEntry& entry = model->m_astChildren[i];
        if (!entry.m_pstModel || (entry.m_ulFlags & PAR_k_ChildDisabled)) continue;
        float& credit = p->m_afChildCredit[i];
        bool burst = false;
        if (entry.m_ulFlags & PAR_k_ChildAtFirstBounce) {
            // Child emission runs after collision handling in the same tick, so this burst goes
            // off in the tick of the first hit, even if that hit also makes the particle stick.
            burst = p->m_uwBounces > 0 && !(p->m_ucFlags & PAR_k_SlotOneShotDone);
        } else if (entry.m_ulFlags & PAR_k_ChildAtThreshold) {
            // A threshold of 0 fires in the first tick after any start delay. A threshold of 1
            // needs its own test, because t stays below 1 while the particle lives: it fires when
            // one more step would reach the lifetime.
            if (entry.m_fThreshold == 0.0f && (p->m_ucFlags & PAR_k_SlotJustBorn)) burst = true;
            else if (!(p->m_ucFlags & PAR_k_SlotOneShotDone))
                burst = (entry.m_fThreshold == 1.0f && !(p->m_fTime + s < p->m_fLifetime)) || entry.m_fThreshold <= t;
        } else {
            float rate = Lerp(PAR_fn_fEvaluateKeyTable(&entry.m_stRateA, t), PAR_fn_fEvaluateKeyTable(&entry.m_stRateB, t),
                              p->m_fRateBlend);
            if (!(rate > 0.0f)) rate = 0.0f;
            // Fractions carry over between ticks. At 0.4 per tick the credit reaches 1.2 on the
            // third tick, one child is emitted and 0.2 remains.
            credit += rate * s;
        }
        float k = credit;
        if (burst) {
            // For a one-shot entry the first value of rate table A is a number of particles, not a
            // rate. It is added to the credit as well, so that the subtraction per emitted
            // particle balances out.
            const float value = PAR_fn_fKeyValue(&entry.m_stRateA, 0, 0);
            credit += value;
            p->m_ucFlags |= PAR_k_SlotOneShotDone;
            k = value;
        } else if (entry.m_ulFlags & (PAR_k_ChildAtFirstBounce | PAR_k_ChildAtThreshold)) {
            continue;
        }
        // A NaN count also fails this test and emits nothing. Credit below 1 stays for later
        // ticks.
        if (!(k >= 1.0f)) continue;
        PAR_st_ParticleComponent* component = instance->m_apstChildren[i];
        PAR_cl_ParticleSystemInstance* child = component ? component->m_pstInstance : nullptr;
        if (!child) continue;
        // One call spawns at most the pool: more would only overwrite the
        // slots just filled, and a damaged rate must not stall the frame.
        int32_t pool = entry.m_pstModel->m_lParticleCount > 0 ? entry.m_pstModel->m_lParticleCount : 0;
        if (child->m_lSlotCount > pool) pool = child->m_lSlotCount;
        // The comparison is made in floating point before the cast, because converting a float too
        // large for the integer type is undefined. Credit beyond the cap is kept and is spent in
        // later ticks.
        const int32_t n = k >= float(pool) ? pool : int32_t(k);
        const float size = (entry.m_ulFlags & PAR_k_ChildSizeFromParent) ? p->m_afSize[0] : child->m_fSizeScale;
        const float alpha = (entry.m_ulFlags & PAR_k_ChildAlphaFromParent) ? p->m_afColour[3] : child->m_fAlphaScale;
        const float speed =
            (entry.m_ulFlags & PAR_k_ChildSpeedFromParent) ? Length(p->m_stVelocity) * entry.m_fSpeedScale : 1.0f;
        MATH_st_Matrix inverse;
        // The inverse belongs to the frame used for this tick: the system's frame, or the spawn
        // frame of a detached parent. It supplies the child offset below and the fallback
        // direction for a parent that has not moved.
        MATH_fn_vInvertRigidMatrix(&inverse, tickFrame);
        if (!(entry.m_pstModel->m_ulFlags & PAR_k_FlagDetached)) {
            // An attached child is emitted through the system matrix, so the parent's world
            // position has to be turned into an offset within a frame first.
            float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            Transform(offset, &inverse, p->m_stPosition);
            for (int32_t j = 0; j < n; ++j) {
                PAR_fn_vEmitParticle(child, offset, M, T, p, size, alpha, speed);
                credit -= 1.0f;
            }
        } else {
            // A detached child gets a world frame of its own, with Z along the parent's motion in
            // this tick.
            float dir[3] = {p->m_stPosition[0] - p->m_stPrevPosition[0], p->m_stPosition[1] - p->m_stPrevPosition[1],
                            p->m_stPosition[2] - p->m_stPrevPosition[2]};
            // There is no direction if the parent did not move, for example after a bounce has put
            // it back at its previous position.
            if (!Normalise(dir)) {
                dir[0] = inverse.Z.x;
                dir[1] = inverse.Z.y;
                dir[2] = inverse.Z.z;
            }
            float u[3], w[3];
            PAR_fn_vMakePerpendicularPair(dir, u, w);
            MATH_st_Matrix frame = MATH_g_stIdentityMatrix;
            frame.X = {u[0], u[1], u[2]};
            frame.Y = {w[0], w[1], w[2]};
            frame.Z = {dir[0], dir[1], dir[2]};
            for (int32_t j = 0; j < n; ++j) {
                // One random factor serves all three axes, so the point stays on the line
                // travelled in this tick: 0 is the current position and 1 the previous one.
                // Children are thus spread along the path instead of starting in one spot.
                const float r = MATH_fn_fTakeRandom();
                frame.T = {p->m_stPosition[0] + r * (p->m_stPrevPosition[0] - p->m_stPosition[0]),
                           p->m_stPosition[1] + r * (p->m_stPrevPosition[1] - p->m_stPosition[1]),
                           p->m_stPosition[2] + r * (p->m_stPrevPosition[2] - p->m_stPosition[2])};
                PAR_fn_vEmitParticle(child, nullptr, &frame, T, p, size, alpha, speed);
                credit -= 1.0f;
            }
        }
    }
}

}  // namespace

// ---- Compiled curves ------------------------------------------------------------------

float PAR_fn_fEvaluateCurve(const PAR_st_PackedSlot* curve, float t) {
    float v;
    EvaluateKeys(&v, curve, 2, 1, t);
    return v;
}

void PAR_fn_vEvaluateCurve2(float* out, const PAR_st_PackedSlot* curve, float t) { EvaluateKeys(out, curve, 3, 2, t); }

void PAR_fn_vEvaluateCurve3(float* out, const PAR_st_PackedSlot* curve, float t) {
    EvaluateKeys(out, curve, 4, 3, t);
    // The output array needs room for four floats, even though the curve has only three values per
    // key.
    out[3] = 0.0f;
}

// Each key takes eight floats: four values, the time at index 4, and three more that are not read.
void PAR_fn_vEvaluateCurve4(float* out, const PAR_st_PackedSlot* curve, float t) { EvaluateKeys(out, curve, 8, 4, t); }

float PAR_fn_fRandomBetween(float a, float b) { return a + MATH_fn_fTakeRandom() * (b - a); }

// ---- Spawn ----------------------------------------------------------------------------

void PAR_fn_vInitParticle(PAR_st_ParticleSlot* p, const MATH_st_Matrix* frame, const float* offset,
                          const MATH_st_Vector* localPosition, float birthTime, PAR_st_SystemModel* model,
                          PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleSlot* parent, float sizeScale,
                          float alphaScale, float speedScale) {
    if (!model) return;
    // Wipes the bounce count, child credits, flags and age along with everything else. Frame,
    // offset and position arguments must therefore not point into the slot itself, which is why
    // the respawn path passes copies.
    std::memset(static_cast<void*>(p), 0, sizeof(*p));
    p->m_ucFlags = PAR_k_SlotLive | PAR_k_SlotInitialising;
    MATH_fn_vSetIdentity(&p->m_stLocalFrame);
    p->m_pstParent = parent;
    p->m_fSizeFactor = sizeScale;
    p->m_fAlphaFactor = alphaScale;
    p->m_lLodIndex = instance ? instance->m_lLod : -1;
    const PAR_st_PackedSlot* c = model->m_astCurves;
    // The animation frame period: endless, or a random one in the model's range.
    if (model->m_ulExtraFlags & PAR_k_ExtraEndlessPeriod) p->m_fFramePeriod = 1e13f;
    else p->m_fFramePeriod = Lerp(model->m_fRangeV19A, model->m_fRangeV19B, MATH_fn_fTakeRandom());
    // The frame the particle is spawned in.
    p->m_stSpawnFrame = *frame;
    // A random start orientation from one of the model's angle ranges.
    if (model->m_lOrientRangeCount > 0) {
        const int32_t count = model->m_lOrientRangeCount;
        int32_t index = int32_t(MATH_fn_fTakeRandom() * (float(count) - 1e-7f));
        // In float arithmetic 1e-7 is too small to lower a count of 3 or more, so a draw of
        // exactly 1 would give index == count. This test keeps the index inside the table.
        if (index >= count || index < 0) index = 0;
        // Each range holds three minimum and maximum pairs in degrees, one pair for each angle,
        // and each angle gets a draw of its own.
        const float* r = model->m_pstOrientRanges[index]->af;
        const float a = Lerp(r[0], r[1], MATH_fn_fTakeRandom()) * kDegrees;
        const float b = Lerp(r[2], r[3], MATH_fn_fTakeRandom()) * kDegrees;
        const float d = Lerp(r[4], r[5], MATH_fn_fTakeRandom()) * kDegrees;
        MATH_fn_vMatrixFromEulerAngles(&p->m_stLocalFrame, a, b, d);
    }
    // The emitter offset, turned with the orientation unless the model says not.
    float translation[3] = {offset ? offset[0] : 0.0f, offset ? offset[1] : 0.0f, offset ? offset[2] : 0.0f};
    if (!(model->m_ulFlags & PAR_k_FlagOffsetNotRotated)) Rotate(translation, &p->m_stLocalFrame, translation);
    p->m_stLocalFrame.T = {translation[0], translation[1], translation[2]};
    // The local position is the start and current position.
    const float lp[4] = {localPosition->x, localPosition->y, localPosition->z, 1.0f};
    std::memcpy(p->m_stLocalPosition, lp, sizeof(lp));
    // Kept unchanged for the whole life, because respawning in place starts again from it. The
    // copy into the current position is replaced by the world position further down.
    std::memcpy(p->m_stStartPosition, lp, sizeof(lp));
    std::memcpy(p->m_stPosition, lp, sizeof(lp));
    // Particles lit by the script's light take it.
    if (model->m_ulExtraFlags & PAR_k_ExtraScriptLight) {
        // Only pointers are stored, so particles spawned while the same script light is set all
        // drive that one light.
        p->m_pstLight = PAR_g_pvScriptLight;
        p->m_pstLightMatrix = PAR_g_pstScriptLightMatrix;
    }
    // The world frame, its inverse for detached particles, and the world position.
    MATH_fn_vMulMatrix3x3Sse(&p->m_stFrame, &p->m_stLocalFrame, &p->m_stSpawnFrame);
    // A detached particle's frame is not rebuilt while it advances, so this one inverse serves its
    // whole life. Attached particles refresh theirs in the ticks that need it.
    if (model->m_ulFlags & PAR_k_FlagDetached) MATH_fn_vTransposeRotation(&p->m_stInverseFrame, &p->m_stFrame);
    Transform(p->m_stPosition, &p->m_stFrame, p->m_stLocalPosition);
    p->m_stPosition[3] = 1.0f;
    // Velocity blend: one random factor per axis, or one for all.
    if (model->m_ulFlags & PAR_k_FlagBlendPerAxis) {
        // Separate factors place the start velocity anywhere in the box between the bounds. A
        // single shared factor keeps it on the straight line from minimum to maximum.
        for (uint32_t i = 0; i < 3; ++i) p->m_afVelocityBlend[i] = MATH_fn_fTakeRandom();
    } else {
        p->m_afVelocityBlend[0] = p->m_afVelocityBlend[1] = p->m_afVelocityBlend[2] = MATH_fn_fTakeRandom();
    }
    // Speed: the spawn's scale for dynamic systems, and the level of detail's.
    const PAR_st_LodRecord* lod = LodOf(model, p->m_lLodIndex);
    float speed = (model->m_ulFlags & PAR_k_FlagDynamic) ? speedScale : 1.0f;
    if (lod) speed *= lod->m_fSpeedScale;
    // Start velocity between the instance's (or the model's first keys') bounds.
    float vmin[3], vmax[3];
    if (instance) {
        std::memcpy(vmin, instance->m_afStartVelocityMin, sizeof(vmin));
        std::memcpy(vmax, instance->m_afStartVelocityMax, sizeof(vmax));
    } else {
        FirstKey(vmin, c[PAR_k_CurveVelocityMin], 3);
        FirstKey(vmax, c[PAR_k_CurveVelocityMax], 3);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // The scaled start velocity becomes the impulse, the part that drag later wears down.
        // Velocity gained from acceleration is kept apart and starts at zero.
        p->m_stVelocity[i] = Lerp(vmin[i], vmax[i], p->m_afVelocityBlend[i]) * speed;
        p->m_stImpulse[i] = p->m_stVelocity[i];
    }
    // Size blend: random, or from the start speed.
    if (!(model->m_ulFlags & PAR_k_FlagSizeFromSpeed)) {
        p->m_fSizeBlend = MATH_fn_fTakeRandom();
    } else if (!(model->m_ulFlags & PAR_k_FlagBlendPerAxis)) {
        // Ties size to speed: a blend of 1, the maximum velocity, gives 0 and so the minimum size
        // curve, while a blend of 0.5 gives 0.25.
        const float f = 1.0f - p->m_afVelocityBlend[0];
        p->m_fSizeBlend = f * f;
    } else {
        float a[3], b[3];
        FirstKey(a, c[PAR_k_CurveVelocityMin], 3);
        FirstKey(b, c[PAR_k_CurveVelocityMax], 3);
        float sum = 0.0f;
        // Turns the speed on each axis into a fraction of the range of absolute speeds that axis
        // can have. The fractions are then averaged, and a high average gives a small size blend.
        for (uint32_t i = 0; i < 3; ++i) {
            const float lo = std::fmin(a[i], b[i]), hi = std::fmax(a[i], b[i]);
            float start = lo, end = hi;
            if (lo < 0.0f && hi < 0.0f) {
                // For bounds of -4 and -1 the absolute range is 1 to 4, so an impulse of -2.5
                // counts as 0.5.
                start = -hi;
                end = -lo;
            } else if (lo < 0.0f && hi > 0.0f) {
                // For bounds of -4 and 2 the slowest speed is 0 and the fastest 4, so an impulse
                // of -1 counts as 0.25.
                start = 0.0f;
                end = std::fmax(hi, -lo);
            }
            // An axis whose two bounds are equal has no range to divide by and adds nothing.
            sum += end - start != 0.0f ? (std::fabs(p->m_stImpulse[i]) - start) / (end - start) : 0.0f;
        }
        const float f = 1.0f - sum * 0.33333f;
        p->m_fSizeBlend = f * f;
    }
    // Start size.
    float s0[2], s1[2];
    FirstKey(s0, c[PAR_k_CurveSizeMin], 2);
    FirstKey(s1, c[PAR_k_CurveSizeMax], 2);
    const float lodSize = lod ? lod->m_fSizeScale : 1.0f;
    for (uint32_t i = 0; i < 2; ++i) p->m_afSize[i] = Lerp(s0[i], s1[i], p->m_fSizeBlend) * p->m_fSizeFactor * lodSize;
    // Start colour and intensity, from the instance's override colours when it has them.
    p->m_fColourBlend = MATH_fn_fTakeRandom();
    float i0, i1, c0[4], c1[4];
    FirstKey(&i0, c[PAR_k_CurveIntensityMin], 1);
    FirstKey(&i1, c[PAR_k_CurveIntensityMax], 1);
    FirstKey(c0, c[PAR_k_CurveColourMin], 4);
    FirstKey(c1, c[PAR_k_CurveColourMax], 4);
    const float intensity = Lerp(i0, i1, p->m_fColourBlend) * (lod ? lod->m_fColourScale : 1.0f);
    if (instance && instance->m_bColourOverride) {
        for (uint32_t i = 0; i < 4; ++i) p->m_afColour[i] = Lerp(instance->m_afColourA[i], instance->m_afColourB[i], p->m_fColourBlend);
    } else {
        for (uint32_t i = 0; i < 3; ++i) p->m_afColour[i] = Lerp(c0[i], c1[i], p->m_fColourBlend);
        p->m_afColour[3] = Lerp(c0[3], c1[3], p->m_fColourBlend) * (lod ? lod->m_fAlphaScale : 1.0f);
    }
    // Intensity scales only red, green and blue, and it applies to override colours too. Those are
    // not evaluated again later, so this result lasts for the whole life.
    for (uint32_t i = 0; i < 3; ++i) p->m_afColour[i] *= intensity;
    // Orientation kind and axis: along the parent's motion, or the model's axis turned into the world frame.
    p->m_ulOrientKind = model->m_ulOrientKind;
    // Uses the parent's most recent displacement. If the parent has not moved, the axis stays a
    // zero vector.
    if (p->m_ulOrientKind == 0x60000u && parent) {
        for (uint32_t i = 0; i < 3; ++i) p->m_stAxis[i] = parent->m_stPosition[i] - parent->m_stPrevPosition[i];
        Normalise(p->m_stAxis);
    } else if (p->m_ulOrientKind == 0x60000u) {
        // Without a parent there is no motion to follow, so the kind is changed in the slot and
        // later code sees the replacement.
        p->m_ulOrientKind = 0x40000u;
    } else {
        float axis[3];
        FirstKey(axis, c[PAR_k_CurveAxis], 3);
        Rotate(p->m_stAxis, &p->m_stFrame, axis);
    }
    // Acceleration.
    float a0[3], a1[3];
    FirstKey(a0, c[PAR_k_CurveAccelerationMin], 3);
    FirstKey(a1, c[PAR_k_CurveAccelerationMax], 3);
    // Shares the velocity blend, so a particle near its maximum start velocity also gets an
    // acceleration near the maximum.
    for (uint32_t i = 0; i < 3; ++i) p->m_stAcceleration[i] = Lerp(a0[i], a1[i], p->m_afVelocityBlend[i]);
    // Spin.
    p->m_fSpinBlend = MATH_fn_fTakeRandom();
    float sp0, sp1;
    FirstKey(&sp0, c[PAR_k_CurveSpinMin], 1);
    FirstKey(&sp1, c[PAR_k_CurveSpinMax], 1);
    p->m_fSpin = Lerp(sp0, sp1, p->m_fSpinBlend);
    p->m_fAngle = 0.0f;
    // Start angle and pivot.
    const float* v3 = model->m_aulParamsV3;
    // The six parameters are used as two corners for the pivot, at 0 and 1 and at 2 and 3,
    // followed by a start angle range in degrees at 4 and 5.
    p->m_fAngleOffset = Lerp(v3[4], v3[5], MATH_fn_fTakeRandom()) * kStartAngleDegrees;
    p->m_afPivot[0] = Lerp(v3[0], v3[2], MATH_fn_fTakeRandom());
    p->m_afPivot[1] = Lerp(v3[1], v3[3], MATH_fn_fTakeRandom());
    // Whether the particle collides.
    if ((model->m_ulFlags & PAR_k_FlagCollisions) && MATH_fn_fTakeRandom() < model->m_afCollisionResponse[2])
        p->m_ucFlags |= PAR_k_SlotCollides;
    // Start animation frame.
    if (!(p->m_fFramePeriod > 0.0f)) {
        // Without a positive frame period the frame is drawn from all 256 byte values. The cast to
        // a byte turns a result of 256 back into 0.
        p->m_ucFrame = uint8_t(uint32_t(MATH_fn_fTakeRandom() * 256.0f));
    } else {
        p->m_ucFrame = 0;
        if (model->m_ulFlags & PAR_k_FlagRandomStartFrame)
            p->m_ucFrame = uint8_t(uint32_t(MATH_fn_fTakeRandom() * float(model->m_aucAnimParams[2])));
    }
    // Lifetime, start delay, birth time and rate blend.
    p->m_fLifetime = Lerp(model->m_fLifeMin, model->m_fLifeMax, MATH_fn_fTakeRandom()) *
                     (instance ? instance->m_fLifeScale : 1.0f) * (lod ? lod->m_fLifeScale : 1.0f);
    // Time starts negative and counts up to zero: a delay of 0.5 starts at -0.5. Lifetime is
    // therefore measured from the end of the delay, not from the spawn.
    p->m_fTime = -Lerp(model->m_fStartDelayMin, model->m_fStartDelayMax, MATH_fn_fTakeRandom());
    p->m_fLastStep = kSpawnStep;
    p->m_fBirthTime = birthTime;
    p->m_fRateBlend = MATH_fn_fTakeRandom();
    // The previous position one spawn step back along the motion (or the acceleration when still).
    const bool moving = (model->m_ulFlags & PAR_k_FlagDynamic) &&
                        (std::fabs(p->m_stImpulse[0]) >= 1e-9f || std::fabs(p->m_stImpulse[1]) >= 1e-9f ||
                         std::fabs(p->m_stImpulse[2]) >= 1e-9f);
    // A particle that is not dynamic, or has almost no impulse, takes its acceleration as the
    // direction, which gives it a usable heading from the start.
    const float* direction = moving ? p->m_stImpulse : p->m_stAcceleration;
    // With an impulse of 10 along Z the previous position lies 0.16 behind the current one.
    // Without it, code that takes direction from the two positions would see no motion before the
    // first tick.
    float back[3] = {kSpawnStep * direction[0], kSpawnStep * direction[1], kSpawnStep * direction[2]};
    Rotate(back, &p->m_stFrame, back);
    for (uint32_t i = 0; i < 3; ++i) p->m_stPrevPosition[i] = p->m_stPosition[i] - back[i];
    p->m_stPrevPosition[3] = 1.0f;
    // The particle is born.
    p->m_ucFlags &= uint8_t(~PAR_k_SlotInitialising);
    // Stays set through the start delay, because ticks with negative time return early. The first
    // full tick clears it after child emission has seen it.
    p->m_ucFlags |= PAR_k_SlotJustBorn;
}

// ---- Advance --------------------------------------------------------------------------

void PAR_fn_vAdvanceParticle(PAR_st_ParticleSlot* p, PAR_cl_ParticleSystemInstance* context) {
    if (!(p->m_ucFlags & PAR_k_SlotLive) || !context || !context->m_pstSimModel) return;
    PAR_st_SystemModel* model = context->m_pstSimModel;
    PAR_cl_ParticleSystemInstance* instance = context->m_pstSimInstance;
    const MATH_st_Matrix* M = context->m_pstSimMatrix ? context->m_pstSimMatrix : &MATH_g_stIdentityMatrix;
    const float T = context->m_fSimTime;
    // While paused, ticks still run but advance no time, so positions stay where they are and
    // collision tests are skipped.
    const float s = GDRV_g_bPausedDraw ? 0.0f : PAR_k_Tick;
    const float a0 = p->m_fAge;
    p->m_fAge += context->m_fSimStep;
    // Counts the tick boundaries crossed by the age, so a partial tick carries over without a
    // separate remainder. If the age in ticks goes from 3.7 to 5.2, this gives 5 - 3 = 2 ticks.
    const int32_t ticks = int32_t(p->m_fAge * PAR_k_TicksPerSecond) - int32_t(a0 * PAR_k_TicksPerSecond);
    const PAR_st_PackedSlot* c = model->m_astCurves;
    const bool overrideColour = instance && instance->m_bColourOverride;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        // One tick of time; a particle still waiting for its start delay does nothing more.
        p->m_fTime += s;
        p->m_fLastStep = s;
        if (p->m_fTime < 0.0f) return;
        // The frame it moves in: its spawn frame when detached, else the system's.
        const MATH_st_Matrix* frame = M;
        // A detached particle keeps the frame it was born with, while an attached one is
        // multiplied with the system matrix in each tick and so moves along with its system.
        if (model->m_ulFlags & PAR_k_FlagDetached) frame = &p->m_stSpawnFrame;
        else MATH_fn_vMulMatrix3x3Sse(&p->m_stFrame, &p->m_stLocalFrame, M);
        // This has to be a copy: the pointer may refer to the spawn frame inside the slot, which
        // spawning again in place clears before reading its arguments.
        const MATH_st_Matrix tickFrame = *frame;
        // At the end of its life it loops, is spawned again in place, or dies.
        if (!(p->m_fTime < p->m_fLifetime)) {
            if (model->m_ulExtraFlags & PAR_k_ExtraLooping) {
                // Only the time restarts. Position, velocity, bounce count and flags carry on, so
                // a one-shot child that has already fired is not armed again by the loop.
                p->m_fTime = 1e-5f;
            } else if (instance && (model->m_ulFlags & PAR_k_FlagRespawnInPlace) &&
                       (model->m_ulFlags & PAR_k_FlagEmitsNothing)) {
                // The start position is copied out of the slot because initialisation wipes the
                // slot before it reads its arguments.
                const float start[3] = {p->m_stStartPosition[0], p->m_stStartPosition[1], p->m_stStartPosition[2]};
                const MATH_st_Vector startVector = {start[0], start[1], start[2]};
                const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                PAR_fn_vInitParticle(p, &tickFrame, zero, &startVector, T, model, instance, p->m_pstParent,
                                     instance->m_fSizeScale, instance->m_fAlphaScale, 1.0f);
                // The slot's address stays the same but now holds a new particle, so links made to
                // the old one have to be dropped just as at death.
                ForgetInTree(instance, p);
                return;
            } else {
                ForgetInTree(instance, p);
                p->m_ucFlags &= uint8_t(~PAR_k_SlotLive);
                return;
            }
        }
        // Alpha at this point of its life.
        const float t = p->m_fTime / p->m_fLifetime;
        const PAR_st_LodRecord* lod = LodOf(model, p->m_lLodIndex);
        const float lodAlpha = lod ? lod->m_fAlphaScale : 1.0f;
        // Apart from a loop restart, time here is at least 0 and below the lifetime, so t runs
        // from 0 up to but not including 1. That also meets the key search's need for non-negative
        // times.
        const float alpha = Lerp(Scalar(model, PAR_k_CurveAlphaMin, t), Scalar(model, PAR_k_CurveAlphaMax, t),
                                 p->m_fColourBlend) * p->m_fAlphaFactor * lodAlpha;
        // A stuck particle only fades.
        if (p->m_ucFlags & PAR_k_SlotStuck) {
            // Skipping the rest of the tick leaves both positions as the bounce set them, and also
            // means that a stuck particle emits no children and no longer updates its light.
            p->m_afColour[3] = alpha;
            continue;
        }
        // The position before this tick.
        std::memcpy(p->m_stPrevPosition, p->m_stPosition, sizeof(p->m_stPosition));
        // Size.
        float v0[4], v1[4];
        PAR_fn_vEvaluateCurve2(v0, &c[PAR_k_CurveSizeMin], t);
        PAR_fn_vEvaluateCurve2(v1, &c[PAR_k_CurveSizeMax], t);
        const float lodSize = lod ? lod->m_fSizeScale : 1.0f;
        for (uint32_t i = 0; i < 2; ++i) p->m_afSize[i] = Lerp(v0[i], v1[i], p->m_fSizeBlend) * lodSize * p->m_fSizeFactor;
        // Colour and intensity, unless the instance overrides the colour.
        if (!overrideColour) {
            PAR_fn_vEvaluateCurve4(v0, &c[PAR_k_CurveColourMin], t);
            PAR_fn_vEvaluateCurve4(v1, &c[PAR_k_CurveColourMax], t);
            const float intensity = Lerp(Scalar(model, PAR_k_CurveIntensityMin, t), Scalar(model, PAR_k_CurveIntensityMax, t),
                                         p->m_fColourBlend) * (lod ? lod->m_fColourScale : 1.0f);
            for (uint32_t i = 0; i < 4; ++i) p->m_afColour[i] = Lerp(v0[i], v1[i], p->m_fColourBlend) * intensity;
        }
        // Must come after the colour step, whose loop also writes the fourth component and
        // multiplies it by the intensity.
        p->m_afColour[3] = alpha;
        // Velocity: dynamic particles accelerate, lose impulse to drag and feel the force fields;
        // others follow their velocity curves.
        if (model->m_ulFlags & PAR_k_FlagDynamic) {
            PAR_fn_vEvaluateCurve3(v0, &c[PAR_k_CurveAccelerationMin], t);
            PAR_fn_vEvaluateCurve3(v1, &c[PAR_k_CurveAccelerationMax], t);
            for (uint32_t i = 0; i < 3; ++i) p->m_stAcceleration[i] = Lerp(v0[i], v1[i], p->m_afVelocityBlend[i]);
            float acceleration[3] = {p->m_stAcceleration[0], p->m_stAcceleration[1], p->m_stAcceleration[2]};
            if (!(model->m_ulFlags & PAR_k_FlagLocalAcceleration)) {
                // Velocity is summed in the particle's frame, so a world acceleration has to be
                // turned into it. An attached particle's frame was rebuilt in this tick, so its
                // inverse must be refreshed first.
                if (!(model->m_ulFlags & PAR_k_FlagDetached)) MATH_fn_vTransposeRotation(&p->m_stInverseFrame, &p->m_stFrame);
                Rotate(acceleration, &p->m_stInverseFrame, acceleration);
            }
            // Drag is the fraction lost per tick, not per second: 0.1 leaves 0.9 of the impulse
            // after one tick and 0.81 after two. The clamp stops an extreme setting from reversing
            // or amplifying the motion.
            float damp = 1.0f - model->m_fDrag;
            damp = damp < 0.0f ? 0.0f : (damp > 1.0f ? 1.0f : damp);
            for (uint32_t i = 0; i < 3; ++i) {
                p->m_stImpulse[i] *= damp;
                // Gained velocity is not damped, so drag wears down the launch speed but does not
                // limit what acceleration builds up.
                p->m_stGainedVelocity[i] += s * acceleration[i];
                p->m_stVelocity[i] = p->m_stGainedVelocity[i] + p->m_stImpulse[i];
            }
            if (model->m_ulExtraFlags & PAR_k_ExtraForceFields) {
                float force[3];
                PAR_fn_vSumForces(p->m_stPosition, model->m_afForceParams[0], force);
                // Field velocity is accumulated in world space, with a decay of its own per tick,
                // and only a rotated copy is added to the local velocity.
                for (uint32_t i = 0; i < 3; ++i)
                    p->m_stFieldVelocity[i] = p->m_stFieldVelocity[i] * (1.0f - model->m_afForceParams[1]) + force[i] * s;
                // Done again here because the acceleration step leaves the inverse alone when the
                // model's acceleration is already local.
                MATH_fn_vTransposeRotation(&p->m_stInverseFrame, &p->m_stFrame);
                float local[3];
                Rotate(local, &p->m_stInverseFrame, p->m_stFieldVelocity);
                for (uint32_t i = 0; i < 3; ++i) p->m_stVelocity[i] += local[i];
            }
        } else {
            PAR_fn_vEvaluateCurve3(v0, &c[PAR_k_CurveVelocityMin], t);
            PAR_fn_vEvaluateCurve3(v1, &c[PAR_k_CurveVelocityMax], t);
            for (uint32_t i = 0; i < 3; ++i) p->m_stVelocity[i] = Lerp(v0[i], v1[i], p->m_afVelocityBlend[i]);
        }
        // Move by the velocity, in the local then the world frame.
        for (uint32_t i = 0; i < 3; ++i) p->m_stLocalPosition[i] += s * p->m_stVelocity[i];
        // The world position is derived from the local one instead of being accumulated, so a
        // moving system carries its attached particles with it.
        Transform(p->m_stPosition, &p->m_stFrame, p->m_stLocalPosition);
        // An axis that follows its curve.
        if (p->m_ulOrientKind == 0x50000u) {
            PAR_fn_vEvaluateCurve3(v0, &c[PAR_k_CurveAxis], t);
            Rotate(p->m_stAxis, &p->m_stFrame, v0);
        }
        // Spin.
        p->m_fSpin = Lerp(Scalar(model, PAR_k_CurveSpinMin, t), Scalar(model, PAR_k_CurveSpinMax, t), p->m_fSpinBlend);
        // Bounce off what the motion hits.
        if ((!lod || (lod->m_ulFlags & 2u)) && (p->m_ucFlags & PAR_k_SlotCollides) &&
            p->m_uwBounces < model->m_ulMaxBounces && s > 0.0f) {
            // Collision needs either no level of detail or one with bit 2 set, and a non-zero
            // step, because the bounce divides by the step.
            float motion[3] = {p->m_stPosition[0] - p->m_stPrevPosition[0], p->m_stPosition[1] - p->m_stPrevPosition[1],
                               p->m_stPosition[2] - p->m_stPrevPosition[2]};
            // Lengthens the ray by a share of the particle's width, so that its edge meets the
            // surface before its centre does. A scale of 0.5 and a width of 2 add 1 unit.
            const float extend = model->m_fCollisionScale * p->m_afSize[0];
            Normalise(motion);
            const MATH_st_Vector from = {p->m_stPrevPosition[0], p->m_stPrevPosition[1], p->m_stPrevPosition[2]};
            const MATH_st_Vector to = {p->m_stPosition[0] + motion[0] * extend, p->m_stPosition[1] + motion[1] * extend,
                                       p->m_stPosition[2] + motion[2] * extend};
            MATH_st_Vector hit, normal;
            // The service pointer is called without a check, so it must be set before any
            // colliding particle is advanced.
            if (PAR_g_stServices.m_pfnRaycastClosest(&from, &to, &hit, &normal)) {
                const float n[3] = {normal.x, normal.y, normal.z};
                Bounce(p, model, n, s);
            }
        }
        // A light carried by the particle follows it.
        if (p->m_pstLightMatrix) {
            // Runs after collision handling, so the light takes the corrected position and not a
            // point beyond the surface.
            p->m_pstLightMatrix->T = {p->m_stPosition[0], p->m_stPosition[1], p->m_stPosition[2]};
            if (p->m_pstLight) DriveLight(static_cast<LIG_st_Light*>(p->m_pstLight), p->m_afColour, p->m_afSize[0], p->m_afSize[1]);
        }
        // Sub-emitters.
        if (instance && model->m_ulChildCount > 0) SubEmit(p, instance, model, M, &tickFrame, T, t, s);
        // No longer just born.
        p->m_ucFlags &= uint8_t(~PAR_k_SlotJustBorn);
    }
}

// ---- Force fields ---------------------------------------------------------------------

void PAR_fn_vSumForces(const float* position, float sensitivity, float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    // The count is limited to the table's capacity, so a larger value cannot make the loop read
    // beyond the array.
    const uint32_t count = DFX_g_ulForceFieldCount < DFX_k_MaxForceFields ? DFX_g_ulForceFieldCount : DFX_k_MaxForceFields;
    for (uint32_t i = 0; i < count; ++i) {
        const DFX_st_ForceField* f = DFX_g_apstForceFields[i];
        // A field is placed by the gather; one without its object's matrix pushes nothing.
        if (!f || !f->m_pstOwnerMatrix) continue;
        const MATH_st_Matrix& m = *f->m_pstOwnerMatrix;
        const float gain = f->m_fCurrentValue * sensitivity;
        // Pushes along the Y axis of the owner's matrix with the same strength everywhere. The
        // axis is normalised, so scale in the matrix does not change the force.
        if (f->m_ulMode == DFX_k_FieldDirectional) {
            float y[3] = {m.Y.x, m.Y.y, m.Y.z};
            if (!Normalise(y)) continue;
            for (uint32_t k = 0; k < 3; ++k) out[k] += y[k] * gain;
            continue;
        }
        // Only the modes numbered below the directional one go on to the radial calculation.
        if (f->m_ulMode > DFX_k_FieldDirectional) continue;
        float d[3] = {position[0] - m.T.x, position[1] - m.T.y, position[2] - m.T.z};
        const float length = Length(d);
        // At the exact centre there is no outward direction, so the field adds nothing there.
        if (!(length > 0.0f)) continue;
        // The gather keeps the outer radius above the inner one; a field not
        // gathered yet falls off over 0.1 rather than dividing by nothing.
        const float span = f->m_fActiveEnd > f->m_fActiveStart ? f->m_fActiveEnd - f->m_fActiveStart : 0.1f;
        // Full strength up to the inner radius and none from the outer radius on. With radii 2 and
        // 6, a distance of 3 gives a fall of 0.25 and so 0.75 of the gain.
        float fall = (length - f->m_fActiveStart) / span;
        fall = fall < 0.0f ? 0.0f : (fall > 1.0f ? 1.0f : fall);
        for (uint32_t k = 0; k < 3; ++k) d[k] /= length;
        if (f->m_ulMode == DFX_k_FieldCone) {
            if (!(1.0f - fall > 0.0f)) continue;
            // Compares the dot product of the owner's Y axis and the outward direction with the
            // limit. This is the cosine of the angle between them when that axis has unit length.
            if (!(m.Y.x * d[0] + m.Y.y * d[1] + m.Y.z * d[2] > f->m_fEffectParameter2)) continue;
        }
        // The push points away from the field's centre, and a negative gain turns it into a pull.
        for (uint32_t k = 0; k < 3; ++k) out[k] += d[k] * (1.0f - fall) * gain;
    }
}

// ---- Small vector operations ----------------------------------------------------------

void PAR_fn_vMakePerpendicularPair(const float* direction, float* u, float* w) {
    float d[3] = {direction[0], direction[1], direction[2]};
    Normalise(d);
    const float z[3] = {0.0f, 0.0f, 1.0f};
    const float x[3] = {1.0f, 0.0f, 0.0f};
    // A helper axis almost parallel to the direction would make the cross product vanish, so X
    // replaces Z near the Z axis. For direction (0, 0, 1) this gives u = (0, 1, 0) and w = (-1, 0,
    // 0). A zero direction gives two zero vectors.
    Cross(u, d, std::fabs(d[2]) <= 0.9995f ? z : x);
    Normalise(u);
    Cross(w, d, u);
    Normalise(w);
}

void PAR_fn_vInvertRigidMatrix(const MATH_st_Matrix* matrix, MATH_st_Matrix* out) {
    // The argument order differs: this function takes the source first, while the math routine
    // takes the output first.
    MATH_fn_vInvertRigidMatrix(out, matrix);
}
