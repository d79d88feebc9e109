/*
 * Runs the particles of one instance in a fixed array of slots, where a negative age marks a free
 * slot. An advance first ages, retires and moves the living particles, then fills free slots with
 * new ones at the emitter, so a slot freed in a step can be reused in that step. The fraction of a
 * particle still owed is carried between steps. A rebuild must size the slots for the model before
 * an advance can do anything.
 */
#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"

#include "engine/MEMory/MEM.h"

namespace {

// The emitter's frame turns the model's start velocity; the translation does not.
MATH_st_Vector Turned(const MATH_st_Vector& v, const MATH_st_Matrix* m) {
    if (!m) return v;
    // The vector is a row multiplied by the matrix rows X, Y and Z, so a velocity of (0, 0, 2)
    // becomes twice the Z row.
    return {v.x * m->X.x + v.y * m->Y.x + v.z * m->Z.x, v.x * m->X.y + v.y * m->Y.y + v.z * m->Z.y,
            v.x * m->X.z + v.y * m->Y.z + v.z * m->Z.z};
}

// Velocity is updated first and the new value moves the position. From rest, with acceleration 10
// and step 0.5, velocity becomes 5 and the position moves 2.5.
void Integrate(PAR_st_Particle* p, const MATH_st_Vector& a, float step) {
    p->stVelocity = {p->stVelocity.x + a.x * step, p->stVelocity.y + a.y * step, p->stVelocity.z + a.z * step};
    p->stPosition = {p->stPosition.x + p->stVelocity.x * step, p->stPosition.y + p->stVelocity.y * step,
                     p->stPosition.z + p->stVelocity.z * step};
}

}  // namespace

void PAR_fn_vAdvanceSystemInstance(PAR_cl_ParticleSystemInstance* poInstance, const MATH_st_Matrix* pstPlacement,
                                   float fStep, float fGameTime) {
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (!poInstance || !poInstance->m_pstModel || !poInstance->m_pstSlots || !(fStep > 0.0f)) return;
    const PAR_st_SystemModel* model = poInstance->m_pstModel;
    poInstance->m_fTime += fStep;
    poInstance->m_fGameTime = fGameTime;

    // The living particles age and move; those past their lifetime free their slot.
    uint16_t live = 0;
    for (uint16_t i = 0; i < poInstance->m_uwSlotCount; ++i) {
        PAR_st_Particle* p = &poInstance->m_pstSlots[i];
        if (p->fAge < 0.0f) continue;
        p->fAge += fStep;
        if (p->fAge >= model->m_fLifetime) {
            p->fAge = -1.0f;
            continue;
        }
        Integrate(p, model->m_stAcceleration, fStep);
        ++live;
    }

    // New particles at the emitter, as many as the rate owes for the step; a
    // full system drops what it cannot hold rather than owing it.
    const float owed = poInstance->m_fEmissionCarry + model->m_fEmissionRate * fStep;
    // Whole particles are emitted and the rest is carried. Rate 20 and step 0.125 owe 2.5: 2 are
    // emitted and 0.5 is kept, so the next step owes 3.
    uint32_t count = owed > 0.0f ? static_cast<uint32_t>(owed) : 0u;
    poInstance->m_fEmissionCarry = owed > 0.0f ? owed - static_cast<float>(count) : 0.0f;
    const MATH_st_Vector origin = pstPlacement ? pstPlacement->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    const MATH_st_Vector velocity = Turned(model->m_stVelocity, pstPlacement);
    for (uint16_t i = 0; i < poInstance->m_uwSlotCount && count > 0; ++i) {
        PAR_st_Particle* p = &poInstance->m_pstSlots[i];
        // A new particle starts at age 0 and is first moved by the next advance, because the
        // ageing loop has already run.
        if (p->fAge >= 0.0f) continue;
        *p = PAR_st_Particle{origin, velocity, 0.0f};
        ++live;
        --count;
    }
    poInstance->m_uwLiveCount = live;
}

void PAR_fn_vRebuildSystemInstance(PAR_cl_ParticleSystemInstance* poInstance) {
    if (!poInstance) return;
    const uint16_t wanted = poInstance->m_pstModel ? poInstance->m_pstModel->m_uwParticleCount : 0;
    // An unchanged count keeps the present block; otherwise it is replaced, or left null when no
    // particles are wanted.
    if (wanted != poInstance->m_uwSlotCount) {
        if (poInstance->m_pstSlots) MEM_fn_vFree(poInstance->m_pstSlots);
        poInstance->m_pstSlots =
            wanted ? static_cast<PAR_st_Particle*>(MEM_fn_pvAlloc(uint32_t(wanted) * sizeof(PAR_st_Particle))) : nullptr;
        poInstance->m_uwSlotCount = wanted;
    }
    // Every slot needs the age of -1, since zeroed memory would read as a living particle of age
    // 0.
    for (uint16_t i = 0; i < wanted; ++i) poInstance->m_pstSlots[i] = PAR_st_Particle{{0, 0, 0}, {0, 0, 0}, -1.0f};
    poInstance->m_uwLiveCount = 0;
    poInstance->m_fEmissionCarry = 0.0f;
    poInstance->m_fTime = 0.0f;
    ++poInstance->m_ulStartCount;
}
