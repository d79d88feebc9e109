#pragma once
// The particle component of a game object: a reference-counted particle-system
// model and the instance that runs it (null until created).
#include <cstdint>

#include "engine/GraphicDRiVer/PAR/PAR_KeyTable.h"
#include "engine/math/MATH.h"

struct MAT_st_Material;
class GRO_cl_Mesh;
struct PAR_st_SystemModel;

constexpr uint32_t PAR_k_KeyTableCount = 16;
constexpr uint32_t PAR_k_ChildSlotCount = 16;

struct PAR_st_ChildSlot {
    PAR_st_SystemModel* m_pstModel;   // child model, or null
    PAR_st_KeyTable m_stTableA;
    PAR_st_KeyTable m_stTableB;
};

struct PAR_st_PackingBuffer {
    uint8_t* m_pucData;
    uint32_t m_ulSize;
    uint32_t m_ulUsed;
};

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

    // The supporting state of the stored model (set up by PAR_fn_vInitSystemModel).
    uint8_t m_ucMaterialAnswer;       // 0 not known yet, 1 the tree has a material, 2 none has
    uint8_t m_ucKeyTablesFreed;       // the unpacked tables (and the child slots') are freed
    PAR_st_PackedKeySet m_stPacked;   // what the simulation reads
    void** m_ppvPointers;             // pointer array (entries follow a compaction)
    uint32_t m_ulPointerCount;
    PAR_st_PackingBuffer m_stPackingBuffer;
    float m_aafValueBlocks[4][8];     // 0.0 then seven 1.0 each
    float m_aafClearedBlocks[2][4];
    float m_afLimits[2];              // 5.0 and 3.0
    uint32_t m_ulChildSlotCount;      // 16
    PAR_st_KeyTable m_astKeyTables[PAR_k_KeyTableCount];
    MAT_st_Material* m_pstMaterial;
    GRO_cl_Mesh* m_pstMesh;
    uint8_t m_ucRenderOption;         // non-zero: the key tables are packed after load
    uint32_t m_ulOptionBits;
    PAR_st_ChildSlot m_astChildren[PAR_k_ChildSlotCount];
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
