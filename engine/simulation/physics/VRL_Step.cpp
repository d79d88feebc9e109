/*
 * Advances a soft body of particles in fixed time steps with position-based (Verlet) integration.
 * Each particle keeps two positions, current and previous, and no velocity; a half bit on the
 * object tells which is current, and a step flips it and writes the new position over the older
 * one. A step blends the timed forces, integrates the unpinned particles, then relaxes the
 * constraints on the freshly written half before the mesh is updated. Integration and relaxation
 * each derive the half from the object, so the flip has to come before both.
 */
#include "engine/simulation/physics/detail/VRL_Step.h"

#include <cmath>

#include "engine/simulation/physics/detail/VRL_Links.h"
#include "engine/simulation/physics/detail/VRL_Mesh.h"

namespace {

constexpr float kVrlStepNegligible = 1e-9f;
constexpr uint32_t kVrlStepForceSlots = 3;

// Tests each component against the limit on its own, so no square root is needed.
bool vrlstep_Negligible(const MATH_st_Vector& v) {
    return std::fabs(v.x) < kVrlStepNegligible && std::fabs(v.y) < kVrlStepNegligible &&
           std::fabs(v.z) < kVrlStepNegligible;
}

// Distance of p from the line through c along d (d not null).
float vrlstep_LineDistance(const MATH_st_Vector& p, const MATH_st_Vector& c, const MATH_st_Vector& d) {
    const MATH_st_Vector w{p.x - c.x, p.y - c.y, p.z - c.z};
    const MATH_st_Vector x{w.y * d.z - w.z * d.y, w.z * d.x - w.x * d.z, w.x * d.y - w.y * d.x};
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // Uses |w x d| / |d| with both lengths squared under one root, so d need not be a unit vector.
    return MATH_fn_fSqrt((x.x * x.x + x.y * x.y + x.z * x.z) / dd);
}

void vrlstep_Timers(VRL_st_SoftObject* o) {
    const float h = o->m_fStepLength;
    for (uint32_t k = 0; k < VRL_fn_ucForceCount(o); ++k) {
        VRL_st_Force& f = o->m_pstForces[k];
        // Only a running timer is counted down; zero and negative values keep their meaning for
        // vrlstep_Acceleration: zero is off, negative is on without end at scale 1.
        if (!(f.m_fTimer > 0.0f)) continue;
        f.m_fTimer -= h;
        // A timer that lands on 0 has run out too: the blend would divide by it.
        if (f.m_fTimer <= 0.0f) {
            f.m_fScale = f.m_fTargetScale;
            // Must be exactly 0: a negative remainder would turn the expired force into an endless
            // one.
            f.m_fTimer = 0.0f;
        } else {
            f.m_fScale -= (f.m_fScale - f.m_fTargetScale) / f.m_fTimer * h;
        }
    }
}

MATH_st_Vector vrlstep_Acceleration(const VRL_st_SoftObject* o, uint8_t flags, const MATH_st_Vector& at) {
    MATH_st_Vector a{0.0f, 0.0f, 0.0f};
    const uint32_t forces = VRL_fn_ucForceCount(o) < kVrlStepForceSlots ? VRL_fn_ucForceCount(o) : kVrlStepForceSlots;
    for (uint32_t k = 0; k < forces; ++k) {
        const VRL_st_Force& f = o->m_pstForces[k];
        // Bit k of the particle's flags subscribes it to force k. Dropping negligible vectors here
        // also keeps a null axis out of the line distance below.
        if (!(flags & (1u << k)) || f.m_fTimer == 0.0f || vrlstep_Negligible(f.m_stVector)) continue;
        const float scale = f.m_fTimer > 0.0f ? f.m_fScale : 1.0f;
        float weight = 1.0f;
        if (f.m_ucKind == VRL_k_ForceCylindrical) {
            const float d = vrlstep_LineDistance(at, f.m_stCentre, f.m_stVector);
            // Full strength up to the inner radius, then a linear fall to nothing at the outer
            // one: with radii 1 and 3, a distance of 2 gives weight 0.5. The division is reached
            // only when outer exceeds inner.
            if (d <= f.m_fInner) weight = 1.0f;
            else if (d < f.m_fOuter) weight = (f.m_fOuter - d) / (f.m_fOuter - f.m_fInner);
            else continue;
        }
        a.x += f.m_stVector.x * scale * weight;
        a.y += f.m_stVector.y * scale * weight;
        a.z += f.m_stVector.z * scale * weight;
    }
    return a;
}

// Moves p and t apart or together by c x d, shared.
void vrlstep_Correct(MATH_st_Vector& p, MATH_st_Vector& t, const MATH_st_Vector& d, float c, float share) {
    // A share of 1 moves only p, a share of 0 only t; in between, the two moves add up to c x d.
    const float mp = c * share, mt = c * (1.0f - share);
    p.x += mp * d.x;
    p.y += mp * d.y;
    p.z += mp * d.z;
    t.x -= mt * d.x;
    t.y -= mt * d.y;
    t.z -= mt * d.z;
}

}  // namespace

void VRL_fn_vStepSoftObject(VRL_st_SoftObject* o, float frameTime) {
    if (!o || !o->m_ucParticleCount || !o->m_pstParticles) return;
    o->m_fAccumulator += frameTime;
    if (o->m_fAccumulator >= o->m_fStepLength) {
        // At most one step runs per call, and the surplus waits: with a step of 0.02, a frame of
        // 0.05 leaves 0.03 for later calls.
        o->m_fAccumulator -= o->m_fStepLength;
        o->m_ucSlotsHalf ^= 0x10;
        VRL_fn_vLinksBeforeStep(o);
        VRL_fn_vIntegrate(o);
        VRL_fn_ucRelaxConstraints(o);
        VRL_fn_vUpdateMesh(o);
    }
    // Runs on every call, also when no step was due.
    VRL_fn_vLinksAfterStep(o);
}

void VRL_fn_vIntegrate(VRL_st_SoftObject* o) {
    if (!o->m_pstParticles) return;
    vrlstep_Timers(o);
    const uint8_t cur = VRL_fn_ucHalf(o), other = cur ^ 1;
    const float h2 = o->m_fStepLength * o->m_fStepLength;
    const float damping = o->m_fDamping;
    for (uint32_t j = 0; j < o->m_ucParticleCount; ++j) {
        const uint8_t flags = o->m_pucFlags[j];
        // Neither half of a pinned particle is written here.
        if (flags & VRL_k_ParticlePinned) continue;
        VRL_st_Particle& p = o->m_pstParticles[j];
        const MATH_st_Vector& now = p.m_astHalf[cur];
        MATH_st_Vector& out = p.m_astHalf[other];   // the previous position, overwritten
        const MATH_st_Vector a = vrlstep_Acceleration(o, flags, now);
        // now - out stands for the velocity, so damping 1 keeps all of it and 0 none. Without
        // acceleration, 1 then 2 at damping 0.9 gives 2.9. The right side is computed in full
        // before out is overwritten.
        out = MATH_st_Vector{now.x + (now.x - out.x) * damping + a.x * h2, now.y + (now.y - out.y) * damping + a.y * h2,
                             now.z + (now.z - out.z) * damping + a.z * h2};
    }
}

uint8_t VRL_fn_ucRelaxConstraints(VRL_st_SoftObject* o) {
    const uint8_t cur = VRL_fn_ucHalf(o), work = cur ^ 1;
    if (!o->m_pstParticles || !o->m_pstConstraints) return work;
    const uint32_t slots = VRL_fn_ucSlots(o), n = o->m_ucParticleCount;
    for (uint32_t pass = 0; pass < VRL_fn_ucIterations(o); ++pass) {
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t k = 0; k < slots; ++k) {
                const VRL_st_Constraint& c = o->m_pstConstraints[j * slots + k];
                if (c.m_ucKind == VRL_k_ConstraintNone || c.m_ucKind > VRL_k_ConstraintBand) continue;
                // Corrections go straight into the working half, so later constraints in the same
                // pass see them and the order of particles and slots affects the result.
                MATH_st_Vector& p = o->m_pstParticles[j].m_astHalf[work];
                if (c.m_ucKind == VRL_k_ConstraintHold) {
                    // Undoes the integration and any pull so far; repeating it each pass also
                    // undoes pulls from the pass before.
                    p = o->m_pstParticles[j].m_astHalf[cur];
                    continue;
                }
                if (c.m_ucTarget >= n) continue;   // a creator's constraint past the grid
                MATH_st_Vector& t = o->m_pstParticles[c.m_ucTarget].m_astHalf[work];
                const MATH_st_Vector d{t.x - p.x, t.y - p.y, t.z - p.z};
                const float length = MATH_fn_fSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // Coincident particles give no direction to correct along.
                if (!(length > 0.0f)) continue;
                const float r = c.m_fRest;
                // Fraction of d to correct, positive when too long. Length 4 with rest 2 gives
                // 0.5; at share 0.5 each end moves 1, leaving length 2.
                float cf = (length - r) / length;
                switch (c.m_ucKind) {
                case VRL_k_ConstraintMinimum:
                    // A continue inside this switch goes on to the next constraint slot, skipping
                    // the correction.
                    if (!(length < r)) continue;
                    break;
                case VRL_k_ConstraintMaximum:
                    if (!(length > r)) continue;
                    break;
                case VRL_k_ConstraintBand:
                    // Only the part beyond the band is corrected, so the correction starts from
                    // zero at the band's edge instead of jumping.
                    if (cf > VRL_k_BandWidth) cf -= VRL_k_BandWidth;
                    else if (cf < -VRL_k_BandWidth) cf += VRL_k_BandWidth;
                    else continue;
                    break;
                default: break;
                }
                vrlstep_Correct(p, t, d, cf, c.m_fShare);
            }
        }
    }
    return work;
}
