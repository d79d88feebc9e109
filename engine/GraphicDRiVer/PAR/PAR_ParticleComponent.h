#pragma once
// The particle component of a game object: a reference-counted particle-system
// model and the instance that runs it (null until created).
#include <cstdint>

#include "engine/math/MATH.h"

// What a particle system is made of: how many particles it can hold, how
// many it emits per second, how long each lives, and how each moves (its
// start velocity in the emitter's frame, and a world-space acceleration).
struct PAR_st_SystemModel {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwParticleCount;
    float m_fEmissionRate;            // particles per second; 0 emits none
    float m_fLifetime;                // seconds
    MATH_st_Vector m_stVelocity;      // at emission, in the emitter's frame
    MATH_st_Vector m_stAcceleration;  // world space
};

struct PAR_st_Particle {
    MATH_st_Vector stPosition;
    MATH_st_Vector stVelocity;
    float fAge;                       // negative: the slot is free
};

struct PAR_st_ParticleComponent;

struct PAR_cl_ParticleSystemInstance {
    PAR_st_ParticleComponent* m_pstComponent;
    PAR_st_SystemModel* m_pstModel;   // one reference held
    uint32_t m_ulStartCount;
    PAR_st_Particle* m_pstSlots;      // one slot per particle of the model (engine heap)
    uint16_t m_uwSlotCount;
    uint16_t m_uwLiveCount;
    float m_fEmissionCarry;           // the part of a particle owed to the next step
    float m_fTime;                    // seconds run since the start
    float m_fGameTime;                // game time of the last advance
};

struct PAR_st_ParticleComponent {
    PAR_st_SystemModel* m_pstModel;   // one reference held
    PAR_cl_ParticleSystemInstance* m_poInstance;
};

// A model for that many particles, reference count 0, emitting none, each
// particle living 1 second and standing still.
PAR_st_SystemModel* PAR_fn_pstNewSystemModel(uint16_t particleCount);
// Drops one reference; at zero frees the model.
void PAR_fn_vReleaseSystemModel(PAR_st_SystemModel* model);
PAR_st_ParticleComponent* PAR_fn_pstNewParticleComponent();
// Releases the instance and the model and frees the component.
void PAR_fn_vDeleteParticleComponent(PAR_st_ParticleComponent* component);
// Gives the component a model: a reference on the new one, the old released.
void PAR_fn_vSetComponentModel(PAR_st_ParticleComponent* component, PAR_st_SystemModel* model);
PAR_cl_ParticleSystemInstance* PAR_fn_poNewSystemInstance(PAR_st_ParticleComponent* component);
// Gives the instance a model (reference counted), rebuilds its particle slots
// for it and starts it.
void PAR_fn_vSetSystemModel(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model);
void PAR_fn_vRelocateParticleComponent(PAR_st_ParticleComponent* component);
