#pragma once
// The one physics scene of the engine: the SDK, cooking and one scene made at
// engine start, configured (gravity, timing, filtering, default material,
// reports, ground plane, the world's physics materials), stepped once per
// frame over three frame tasks, and released or rebuilt with the world.
//
// When the layer refuses the SDK or the scene, start-up of physics ends with
// a message: the engine runs on without a scene and every scene call is
// skipped.
#include <cstdint>

#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "platform/physx/physx_api.h"

struct OBJ_cl_GameObject;
struct WOR_cl_World;
struct PRM_st_Record;
struct PHY_st_SkeletonView;
struct PHY_st_ControllerRecord;
struct GFX_st_Visual;
struct GRO_st_Model;
struct MATH_st_Matrix;
struct MATH_st_Vector;

// ---- Pools ------------------------------------------------------------------------------------
// A fixed pool addressed by 16-bit indices: the header, then capacity entries
// of {next, previous} links and a payload. Free and used lists; 0xFFFF none.
struct PHY_st_PoolLinks {
    uint16_t m_uwNext;
    uint16_t m_uwPrevious;
};
struct PHY_st_Pool {
    uint16_t m_uwCapacity;
    uint16_t m_uwFreeCount;
    uint16_t m_uwFreeHead;
    uint16_t m_uwUsedHead;
    uint32_t m_ulEntrySize;   // links and payload, in bytes
};
constexpr uint16_t PHY_k_PoolNone = 0xFFFF;
constexpr uint16_t PHY_k_ActorPoolSize = 4096;
constexpr uint16_t PHY_k_ShapeInstancePoolSize = 5096;
constexpr uint16_t PHY_k_JointPoolSize = 4096;

// One engine-heap block: header and entries, payloads zeroed, every entry on
// the free list in index order.
PHY_st_Pool* PHY_fn_pstNewPool(uint16_t capacity, uint32_t payloadSize);
// The payload of the free head, moved to the front of the used list; null
// when the pool is exhausted.
void* PHY_fn_pvTakePoolEntry(PHY_st_Pool* pool);
// Back to the front of the free list. A payload that is not one of the
// pool's, or that is already free, is refused with a message.
void PHY_fn_vReturnPoolEntry(PHY_st_Pool* pool, void* payload);
void* PHY_fn_pvPoolPayload(PHY_st_Pool* pool, uint16_t index);
// The index of a payload, or PHY_k_PoolNone when it is not one of the pool's.
uint16_t PHY_fn_uwPoolIndex(const PHY_st_Pool* pool, const void* payload);

// ---- The world's physics materials ------------------------------------------------------------------
struct PHY_st_WorldMaterial {
    uint16_t m_uwId;                // the physics-material parameter id
    uint8_t m_ucDisabled;
    float m_fDynamicFriction;
    float m_fStaticFriction;
    uint16_t m_uwRestitutionHalf;   // binary16
    float m_fSpring;
    float m_fDamper;
    float m_fDynamicFrictionV;
    float m_fStaticFrictionV;
    float m_afDirOfAnisotropy[3];
    uint32_t m_ulFrictionCombineMode;
    float m_fSpringTarget;
};

// What the physics side asks of the world above it. The program fills it
// at start-up (engine/program/exe); an empty entry answers "no world" and "no
// materials".
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define PHY_WORLD_SERVICES(X, T)                                                                                      \
    /* The current world, or null. */                                                                                 \
    X(T, WOR_cl_World*, m_pfnCurrentWorld, ())                                                                        \
    /* The current world's physics materials: a list of pointers (null ones                                           \
       are skipped) and its count. */                                                                                 \
    X(T, uint16_t, m_pfnWorldMaterials, (PHY_st_WorldMaterial* const** list))                                         \
    /* Applies an object's identity flags with the components they imply. */                                          \
    X(T, void, m_pfnChangeIdentityFlags, (OBJ_cl_GameObject* object, uint32_t identity))                              \
    /* The record of the world manager's parameter table with this id; null                                           \
       without a world manager, its table or such a record. */                                                        \
    X(T, PRM_st_Record*, m_pfnParameterRecord, (uint16_t id))                                                         \
    /* The object's skeleton and current bone matrices; false when it has none. */                                    \
    X(T, bool, m_pfnGetSkeleton, (OBJ_cl_GameObject* object, PHY_st_SkeletonView* out))                               \
    /* The world matrix of node `node` of a visual's skeleton placed by                                               \
       `world` (space 0, axis code 0x123: rows as they are), as axis rows and                                         \
       position; mesh shapes on a bone follow it. False when nothing was posed                                        \
       (the default entry, without a graphics side: such shapes keep their place). */                                 \
    X(T, bool, m_pfnNodeTransform,                                                                                    \
      (const GFX_st_Visual* visual, uint8_t node, const MATH_st_Matrix* world, uint16_t axisCode, uint8_t space,      \
       MATH_st_Vector* axis0, MATH_st_Vector* axis1, MATH_st_Vector* axis2, MATH_st_Vector* position))                \
    /* Verlet soft objects draw through their owner's visual: its world matrix                                        \
       (false when it has none), the model it was given, a model to draw                                              \
       instead (counted), and a transform to read from (answering the old). */                                        \
    X(T, bool, m_pfnVisualMatrix, (const GFX_st_Visual* visual, MATH_st_Matrix* out))                                 \
    X(T, GRO_st_Model*, m_pfnVisualModel, (const GFX_st_Visual* visual))                                              \
    X(T, void, m_pfnSetVisualModel, (GFX_st_Visual* visual, GRO_st_Model* model))                                     \
    X(T, void*, m_pfnSetVisualTransform,                                                                              \
      (GFX_st_Visual* visual, void* transform, bool positionOnly, bool* wasPositionOnly))                             \
    /* The posed matrix of a node of a visual in its object's space (the                                              \
       zones placed on nodes); false without one. */                                                                  \
    X(T, bool, m_pfnObjectNodeMatrix, (const GFX_st_Visual* visual, uint8_t node, MATH_st_Matrix* out))

struct PHY_st_WorldServices {
#define PHY_WORLD_SERVICE_FIELD(T, type, field, params) type(*field) params;
    PHY_WORLD_SERVICES(PHY_WORLD_SERVICE_FIELD, PHY_st_WorldServices)
#undef PHY_WORLD_SERVICE_FIELD
};
extern PHY_st_WorldServices PHY_g_stWorldServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const PHY_st_WorldServices PHY_k_stDefaultWorldServices;

// ---- The scene record -----------------------------------------------------------------------------
struct PHY_st_Scene {
    NxScene* m_poScene;                       // null while none exists
    PHY_cl_ContactReport* m_poContactReport;
    PHY_st_Pool* m_pstActorPool;              // PHY_st_ActorRecord payloads
    PHY_st_Pool* m_pstShapeInstancePool;      // PHY_st_ShapeInstance payloads
    PHY_st_Pool* m_pstJointPool;              // PHY_st_JointRecord payloads, PHY_k_JointPoolSize of them
    float m_fNominalStep;                     // 1/60; only the AI natives use it
    float m_fLongStepLength;                  // sub-step of a long frame; 0.035
    float m_fLastFrameTime;
    uint32_t m_ulControllerCount;             // high-water mark of used controller records
    PHY_st_ControllerRecord* m_pstControllers;   // 256 records, made with the first controller
    uint8_t m_ucFetchPending;                 // between simulate and fetch
    uint8_t m_ucControllersCollide;
    uint8_t m_ucShapesChanged;
    uint8_t m_ucSceneChanged;
};

extern PHY_st_Scene* PHY_g_pstScene;
extern NxPhysicsSDK* PHY_g_poPhysicsSDK;
extern NxUserAllocator* PHY_g_poAllocator;
extern bool PHY_g_bContinuousCD;
extern uint32_t PHY_g_ulMaxSubSteps;

constexpr float PHY_k_Gravity = -9.81f;
constexpr float PHY_k_GroundPlaneDistance = -1000.0f;

// Module start and the world loader: the queue once, then the scene when
// there is none.
void PHY_fn_vCreateCommandQueue();
// Creates or re-creates everything in the record.
void PHY_fn_vInitPhysics(PHY_st_Scene* scene);
// Empties the record; the SDK stays.
void PHY_fn_vReleaseScene(PHY_st_Scene* scene);
// World release and module code: fetches a pending step, then releases and
// re-creates the scene in the same record.
void PHY_fn_vResetPhysics();
// Module stop: cooking, scene, SDK, record and allocator, then the queue.
void PHY_fn_vClosePhysics();
// "Dynamics RunOneFrame": one scene step of `step` seconds.
void PHY_fn_vSimulate(float step);
// The bounds of the current world when the loader knows it, else null.
const NxBounds3* PHY_fn_pGetWorldBounds();
// Accepts 1 to 10, ignores others.
void PHY_fn_vSetMaxSubSteps(uint32_t count);
// Stored as 0 below 1e-6.
void PHY_fn_vSetLongStepLength(float length);
void PHY_fn_vSetNominalStep(float step);
uint32_t PHY_fn_ulGetMaxSubSteps();
// The scene's gravity; zero without a scene.
void PHY_fn_vGetSceneGravity(MATH_st_Vector* out);
// The scene settings that commands 55 to 57 change (the default material's
// restitution, dynamic and static friction), by index 0 to 2; 0 without a
// scene or for another index.
float PHY_fn_fGetSceneSetting(uint32_t index);

// ---- The dynamics frame tasks ----------------------------------------------------------------------
// The step of this frame: min(raw delta, 0.2) x time scale.
float PHY_fn_fFrameStep();
// "Dynamics Update": bodies to the animated pose (nothing more yet).
void PHY_fn_vUpdateTask();
// "Dynamics Simulate": the controllers' move pass, then recording starts.
void PHY_fn_vSimulateTask();
// "Dynamics fetch after AI": recording stops, the step's results are
// fetched, the controllers stepped and the recorded commands run.
void PHY_fn_vFetchAfterAiTask();
// The fetch task of a frame whose world is frozen: no step ran, so recording
// stops and the recorded commands run, and nothing else.
void PHY_fn_vEndRecording();

void PHY_fn_vRelocatePhysics();
