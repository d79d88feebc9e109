#pragma once
// The particle component of a game object: a reference-counted particle-system
// model and the instance that runs it (null until created).
#include <cstdint>

struct PAR_st_SystemModel {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwParticleCount;
};

struct PAR_st_ParticleComponent;

struct PAR_cl_ParticleSystemInstance {
    PAR_st_ParticleComponent* m_pstComponent;
    PAR_st_SystemModel* m_pstModel;   // one reference held
    uint32_t m_ulStartCount;
};

struct PAR_st_ParticleComponent {
    PAR_st_SystemModel* m_pstModel;   // one reference held
    PAR_cl_ParticleSystemInstance* m_poInstance;
};

PAR_st_SystemModel* PAR_fn_pstNewSystemModel(uint16_t particleCount);
// Drops one reference; at zero frees the model.
void PAR_fn_vReleaseSystemModel(PAR_st_SystemModel* model);
PAR_st_ParticleComponent* PAR_fn_pstNewParticleComponent();
// Releases the instance and the model and frees the component.
void PAR_fn_vDeleteParticleComponent(PAR_st_ParticleComponent* component);
// Gives the component a model: a reference on the new one, the old released.
void PAR_fn_vSetComponentModel(PAR_st_ParticleComponent* component, PAR_st_SystemModel* model);
PAR_cl_ParticleSystemInstance* PAR_fn_poNewSystemInstance(PAR_st_ParticleComponent* component);
// Gives the instance a model (reference counted) and starts it.
void PAR_fn_vSetSystemModel(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model);
void PAR_fn_vRelocateParticleComponent(PAR_st_ParticleComponent* component);
