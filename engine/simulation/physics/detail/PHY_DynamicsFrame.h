#pragma once
// The per-object side of rigid-body dynamics in the frame: before the step
// ("Dynamics Update") the bodies' sleep bits are kept and bodies are snapped
// to the animated pose after a reset; after the AI ("Dynamics fetch after
// AI") the step's results are fetched, queued commands run, activations
// finish (the configurations are built) and simulated poses are written
// back into the objects.
//
// The world sits above physics, so the frame task passes the objects of the
// world's dynamics range rather than the world.
#include <cstdint>

struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_BodyDef;
struct PHY_st_DynamicsConfig;
struct PHY_st_DynamicsModel;
struct PHY_st_DynamicsObject;
struct PHY_st_DynamicsState;

// Actor-record flags kept by the frame work.
constexpr uint8_t PHY_k_RecordSimulationOnly = 0x01;
constexpr uint8_t PHY_k_RecordKeep = 0x02;
constexpr uint8_t PHY_k_RecordAwake = 0x08;        // awake and colliding in the last update
constexpr uint8_t PHY_k_RecordWasSleeping = 0x10;
constexpr uint8_t PHY_k_RecordSleeping = 0x20;

// What the frame work saw over the run: scene steps fetched, commands run
// by the fetches' flushes, the most actors in the scene at once, and the
// first object built with a body (the run's crate): its height when built
// and at the last fetch after a step while it lived.
struct PHY_st_RunCounts {
    uint32_t m_ulSteps;
    uint32_t m_ulCommands;
    uint32_t m_ulMostActors;
    bool m_bCrateSeen;
    float m_fCrateFirstZ;
    float m_fCrateLastZ;
    const PHY_st_DynamicsObject* m_pstCrate;   // null once released
};
extern PHY_st_RunCounts PHY_g_stRunCounts;

void PHY_fn_vDynamicsUpdateTask(OBJ_cl_GameObject* const* objects, uint32_t count);
void PHY_fn_vDynamicsFetchTask(OBJ_cl_GameObject* const* objects, uint32_t count);

void PHY_fn_vUpdateDynamicsBodies(PHY_st_DynamicsModel* model, PHY_st_DynamicsState* state,
                                  OBJ_cl_GameObject* object);
// In a world: the body goes to its source pose (command 22); else it sleeps.
// Moves the shapes of the state's part instances to the object's animated
// pose (command 17): primitive shapes to their shape-set entry's placement
// (times its bone's current matrix when the entry is on a bone) times the
// object's matrix, convex and triangle-mesh shapes to the world
// matrix of their bone's node in the object's visual. Either only on a bone
// below the skeleton's bone count (128 without a skeleton).
void PHY_fn_vSnapPartShapes(OBJ_cl_GameObject* object, PHY_st_DynamicsState* state,
                            const PHY_st_DynamicsConfig* config);
void PHY_fn_vSnapBody(OBJ_cl_GameObject* object, const PHY_st_BodyDef* body, PHY_st_ActorRecord* record);
void PHY_fn_vReadBackDynamics(PHY_st_DynamicsModel* model, PHY_st_DynamicsState* state, OBJ_cl_GameObject* object);
void PHY_fn_vFinishActivation(PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object);
