#pragma once
// The world's dynamics reset when the current main world is released, and
// the dynamics-update record: created by the engine's module start, marked by
// the frame's AI task and cleared by the reset.
#include <cstdint>

struct PHY_st_WorldMaterial;
struct PRM_st_Record;
struct WOR_cl_World;

struct ENG_st_DynamicsUpdate {
    uint8_t m_ucRequested;   // set by the AI task: the dynamics must update
    uint8_t m_aucPad[3];
    uint32_t m_ulCounter;
};

// Null before the engine's module start and after its stop.
extern ENG_st_DynamicsUpdate* ENG_g_pstDynamicsUpdate;

// With the physics command queue rewound and disabled for the duration:
// every idle rigid dynamics record of the world's dynamics bucket goes back
// to its starting state. The flag asks for a reset of the physics scene too
// (the restart passes 1). Then the ragdoll template table and the
// dynamics-update record are cleared. A null world only rewinds the queue
// and clears the table and the record.
void WOR_fn_vResetWorldDynamics(WOR_cl_World* world, uint8_t ucResetScene);

// The current world's physics materials for the physics scene's start: a
// list of pointers and its count.
uint16_t WOR_fn_uwGetPhysicsMaterials(PHY_st_WorldMaterial* const** list);
// The record of the world manager's parameter table with this id; null
// without a world manager, its table or such a record.
PRM_st_Record* WOR_fn_pGetParameterRecord(uint16_t id);
