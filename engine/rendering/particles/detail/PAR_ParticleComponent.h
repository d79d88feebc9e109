#pragma once
// The particle component: what owns a particle system (a game object's
// extended record, or a sub-system of an instance): a counted model
// reference and the instance that runs it. It is the unit the renderer's
// dust lists hold.
#include <cstdint>

#include "engine/rendering/particles/detail/PAR_SystemInstance.h"

class ByteReader;

struct PAR_st_ParticleComponent {
    PAR_st_SystemModel* m_pstModel;              // one reference held, or null
    PAR_cl_ParticleSystemInstance* m_pstInstance;
    uint32_t m_ulSpare;
};

// A component with a new instance whose root is root (null for a top-level one).
PAR_st_ParticleComponent* PAR_fn_pstNewParticleComponent(PAR_cl_ParticleSystemInstance* root);
void PAR_fn_vInitParticleComponent(PAR_st_ParticleComponent* component, PAR_cl_ParticleSystemInstance* root);
// Leaves the dust lists, releases the model and destroys the instance; the
// record stays.
void PAR_fn_vReleaseParticleComponent(PAR_st_ParticleComponent* component);
void PAR_fn_vDeleteParticleComponent(PAR_st_ParticleComponent* component);
void PAR_fn_vSetComponentModel(PAR_st_ParticleComponent* component, PAR_st_SystemModel* model);
void PAR_fn_vSetComponentModelRef(PAR_st_ParticleComponent* component, PAR_st_SystemModel** model);
// Gives the component an instance (when it has none), the model and the children.
void PAR_fn_vPrepareParticleComponent(PAR_st_ParticleComponent* component);
// The object record's particle section: a word, then the model's key taken
// from keys and requested (the model arrives later).
bool PAR_fn_bReadComponentModelKey(PAR_st_ParticleComponent* component, ByteReader& data, ByteReader& keys);
void PAR_fn_vSkipComponentModelKey(ByteReader& data, ByteReader& keys);
void PAR_fn_vOnComponentModelLoaded(PAR_st_ParticleComponent* component);
bool PAR_fn_bComponentHasModel(const PAR_st_ParticleComponent* component, const PAR_st_SystemModel* model);
void PAR_fn_vDropComponentModel(PAR_st_ParticleComponent* component);
// Clears every reference to slot among the slots of the component's tree.
void PAR_fn_vForgetParentParticleInTree(PAR_st_ParticleComponent* component, const PAR_st_ParticleSlot* slot);
void PAR_fn_vRelocateParticleComponent(PAR_st_ParticleComponent* component);
