#pragma once
// Particle-system instances: the run-time state of one particle system (a
// counted model reference, a pool of particle slots, the emitter parameters
// copied from the model, and a tree of up to sixteen sub-system instances),
// with its emission, its frame update and the queries of its tree.
#include <atomic>
#include <cstdint>

#include "engine/rendering/particles/detail/PAR_SystemModel.h"
#include "engine/foundation/math/MATH.h"

struct PAR_st_ParticleComponent;
struct PAR_st_DrawRecord;

// One particle. Vectors are four floats, 16-byte aligned (the slot arrays are).
struct alignas(16) PAR_st_ParticleSlot {
    uint8_t m_ucFlags;                // bit 0 live, 2 just born, 3 stuck, 4 collides, 5 initialising, 6 one-shot done
    uint8_t m_ucFrame;                // start frame, or a random cell pair without a period
    uint16_t m_uwBounces;
    float m_fAge;                     // seconds since the spawn, delay included
    float m_fTime;                    // life time; negative during the start delay
    uint32_t m_ulOrientKind;
    float m_fBirthTime;
    PAR_st_ParticleSlot* m_pstParent; // the particle that emitted this one
    float m_fFramePeriod;
    float m_fLastStep;
    float m_fLifetime;
    float m_fSizeBlend;
    float m_fColourBlend;
    float m_fSpinBlend;
    float m_fSizeFactor;
    float m_fAlphaFactor;
    float m_fSpin;                    // turns per second
    alignas(16) MATH_st_Matrix m_stSpawnFrame;
    alignas(16) float m_afVelocityBlend[4];
    alignas(16) MATH_st_Matrix m_stLocalFrame;
    alignas(16) MATH_st_Matrix m_stFrame;
    alignas(16) MATH_st_Matrix m_stInverseFrame;
    alignas(16) float m_stPosition[4];
    alignas(16) float m_stPrevPosition[4];
    alignas(16) float m_stLocalPosition[4];
    alignas(16) float m_stStartPosition[4];
    alignas(16) float m_afSize[4];
    alignas(16) float m_afColour[4];
    alignas(16) float m_stAxis[4];
    alignas(16) float m_stVelocity[4];
    alignas(16) float m_stImpulse[4];
    alignas(16) float m_stGainedVelocity[4];
    alignas(16) float m_stAcceleration[4];
    alignas(16) float m_stFieldVelocity[4];
    float m_afPivot[2];
    float m_fRateBlend;
    float m_fAngle;                   // radians, integrated by the draw
    float m_fAngleOffset;
    void* m_pstLight;
    MATH_st_Matrix* m_pstLightMatrix;
    float m_afChildCredit[PAR_k_ChildSlotCount];
    int32_t m_lLodIndex;
};

// Slot state bits.
constexpr uint8_t PAR_k_SlotLive = 1u << 0;
constexpr uint8_t PAR_k_SlotJustBorn = 1u << 2;
constexpr uint8_t PAR_k_SlotStuck = 1u << 3;
constexpr uint8_t PAR_k_SlotCollides = 1u << 4;
constexpr uint8_t PAR_k_SlotInitialising = 1u << 5;
constexpr uint8_t PAR_k_SlotOneShotDone = 1u << 6;

// Root state bits.
constexpr uint32_t PAR_k_StateIdle = 1u << 0;
constexpr uint32_t PAR_k_StateFinished = 1u << 1;
constexpr uint32_t PAR_k_StateRestarted = 1u << 2;

struct PAR_cl_ParticleSystemInstance {
    uint32_t m_ulStateFlags;          // kept on the root of a tree
    PAR_st_SystemModel* m_pstModel;   // one reference held
    uint8_t m_bPaused;
    uint8_t m_bColourOverride;
    uint8_t m_ucRefreshCountdown;
    PAR_cl_ParticleSystemInstance* m_pstRoot;   // null in the root itself
    int32_t m_lLod;
    PAR_st_ParticleComponent* m_pstOwner;
    int32_t m_lSlotCount;
    int32_t m_lLiveCount;
    PAR_st_ParticleSlot* m_pstSlots;
    uint32_t* m_pulUsedBits;
    uint8_t m_bHadLive;
    float m_afStartVelocityMin[3];
    float m_afStartVelocityMax[3];
    float m_stShapeMin[4];
    float m_stShapeMax[4];
    float m_stEmitterOffset[4];
    float m_stEmitAxis[4];
    float m_afColourA[4];
    float m_afColourB[4];
    float m_stWorldPos[3];
    uint32_t m_ulRate;
    uint32_t m_ulBurstMax;
    float m_fSizeScale;
    float m_fLifeScale;
    float m_fAlphaScale;
    uint32_t m_ulShapeKind;
    float m_fRadiusMin;
    float m_fRadiusMax;
    uint32_t m_ulDrawSequence;
    const MATH_st_Matrix* m_pstSimMatrix;
    float m_fSimTime;
    float m_fSimStep;
    PAR_st_SystemModel* m_pstSimModel;
    PAR_cl_ParticleSystemInstance* m_pstSimInstance;
    float m_fDistanceSq;
    uint8_t m_bVisible;
    MATH_st_Matrix m_stWorldMatrix;
    PAR_st_ParticleComponent* m_apstChildren[PAR_k_ChildSlotCount];
    float m_fEmitClock;
    float m_fEmitRate;
    float m_fLastEmitTime;

    // Kills the particles and frees the slots, then allocates them again for
    // the model's count (the model's raw tables are dropped on the way).
    void Reset();
};

// ---- Life cycle -----------------------------------------------------------------------
PAR_cl_ParticleSystemInstance* PAR_fn_pstNewSystemInstance(PAR_st_ParticleComponent* owner);
void PAR_fn_vInitSystemInstance(PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleComponent* owner);
void PAR_fn_vDestroySystemInstance(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vDeleteSystemInstance(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vSetSystemModel(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model);
void PAR_fn_vCopyModelParameters(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vFreeParticleSlots(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vKillAllParticles(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vKillTreeParticles(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vForgetParentParticle(PAR_cl_ParticleSystemInstance* instance, const PAR_st_ParticleSlot* slot);
void PAR_fn_vRelocateSystemInstance(PAR_cl_ParticleSystemInstance* instance);
// Moves a slot whole.
void PAR_fn_vCopyParticleSlot(PAR_st_ParticleSlot* to, const PAR_st_ParticleSlot* from);

// ---- Update and emission --------------------------------------------------------------
// The frame update of the instance and its sub-systems; offset (four floats)
// and counter may be null.
void PAR_fn_vUpdateSystem(PAR_cl_ParticleSystemInstance* instance, int32_t depth, const MATH_st_Matrix* matrix,
                          float time, float step, bool bNoEmit, const float* offset, uint32_t* counter);
void PAR_fn_vEmitContinuous(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                            float step, const float* offset);
void PAR_fn_vEmitParticle(PAR_cl_ParticleSystemInstance* instance, const float* offset, const MATH_st_Matrix* matrix,
                          float time, PAR_st_ParticleSlot* parent, float sizeScale, float alphaScale,
                          float speedScale);
void PAR_fn_vEmitBurst(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                       const float* offset);
void PAR_fn_vEmitChildBurst(PAR_cl_ParticleSystemInstance* instance, uint32_t child, const MATH_st_Matrix* matrix,
                            float time);
void PAR_fn_vSelectLod(PAR_cl_ParticleSystemInstance* instance);
int32_t PAR_fn_lSelectChildByDistance(const PAR_cl_ParticleSystemInstance* instance);
// The simulation context the particle advance reads.
void PAR_fn_vSetSimContext(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                           float step, PAR_st_SystemModel* model, PAR_cl_ParticleSystemInstance* self);

// ---- Tree and state -------------------------------------------------------------------
void PAR_fn_vSyncChild(PAR_cl_ParticleSystemInstance* instance, uint32_t index);
void PAR_fn_vSyncChildren(PAR_cl_ParticleSystemInstance* instance);
void PAR_fn_vSetPaused(PAR_cl_ParticleSystemInstance* instance, bool bPaused, bool bRecursive);
bool PAR_fn_bTreeIsIdle(const PAR_cl_ParticleSystemInstance* instance);
int32_t PAR_fn_lCountLiveParticles(const PAR_cl_ParticleSystemInstance* instance);
bool PAR_fn_bTreeIsEmpty(const PAR_cl_ParticleSystemInstance* instance);
bool PAR_fn_bChildIsEmpty(const PAR_cl_ParticleSystemInstance* instance, uint32_t index);
void PAR_fn_vSetColourA(PAR_cl_ParticleSystemInstance* instance, uint32_t colour, float intensity);
void PAR_fn_vSetColourB(PAR_cl_ParticleSystemInstance* instance, uint32_t colour, float intensity);
void PAR_fn_vGetEmitterWorldPosition(const PAR_cl_ParticleSystemInstance* instance, MATH_st_Vector* out);
void PAR_fn_vGetDrawVector(const PAR_cl_ParticleSystemInstance* instance, float* out);
float PAR_fn_fGetDrawDistanceA(const PAR_cl_ParticleSystemInstance* instance);
float PAR_fn_fGetDrawDistanceB(const PAR_cl_ParticleSystemInstance* instance);
// The 56-byte draw records of the instance's particles, at most capacity.
int32_t PAR_fn_lGatherDrawRecords(PAR_cl_ParticleSystemInstance* instance, PAR_st_DrawRecord* out, int32_t capacity);
void PAR_fn_vRegisterDrawnSystems(PAR_cl_ParticleSystemInstance* instance);

// Particles spawned and bursts started since the start (read by the run report).
extern std::atomic<uint32_t> PAR_g_ulSpawnCount;
extern std::atomic<uint32_t> PAR_g_ulBurstCount;

// The light a script set for the particles that carry one (a light and its
// matrix; null when none).
extern void* PAR_g_pvScriptLight;
extern MATH_st_Matrix* PAR_g_pstScriptLightMatrix;
