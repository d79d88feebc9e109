#pragma once
// The procedural record of an animated object whose skeleton carries a
// procedural list: the particles' positions (this frame's and the previous
// step's) and rotations, the object's frame when the record was made, the
// solver's own state and the mask of bones that carry a collision shape.
// The animation component makes it on demand and frees it (engine/game/animation
// reaches these functions through ACT_st_Services); the character-cloth
// solver (engine/simulation/physics/detail/CLO_Cloth.h) simulates it, so the solver owns the
// layout: the record is the solver's chain record under this name.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

struct OBJ_cl_GameObject;
struct ACT_st_ProceduralContext;

constexpr uint32_t ACT_k_ProceduralCollisionMatrices = CLO_k_MaxShapes;
constexpr uint32_t ACT_k_ProceduralShapeBones = CLO_k_ShapeBones;
constexpr uint32_t ACT_k_ProceduralSolverWords = CLO_k_SolverWords;
// The longest frame one step simulates: slower frames slow the simulation
// instead of destabilising it.
constexpr float ACT_k_ProceduralMaxStep = 0.033333335f;
constexpr float ACT_k_ProceduralMinStep = 0.000001f;

// Fields (CLO_st_Chain): the object; the positions block (n positions, then
// the n previous positions); the rotations block (n); the object's frame
// when the record was made (the solver keeps last frame's world matrix
// there); the solver word (0 at initialisation), its work area (not
// initialised here) and 32 collision matrices (identity at initialisation);
// the shape-bone mask (bit b: bone b carries a collision shape); the
// particle count the blocks were made for (a skeleton whose list changed
// since is not stepped, so the solver never runs past them) and whether that
// mismatch was reported.
struct ACT_st_ProceduralRecord : CLO_st_Chain {};

// An uninitialised record on the engine heap.
ACT_st_ProceduralRecord* ACT_fn_pNewProceduralRecord();
// Fills the record for the object from its skeleton's procedural list;
// null (the record's blocks left null) when the object has no visual, model,
// skeleton or non-empty procedural list.
ACT_st_ProceduralRecord* ACT_fn_pInitProceduralRecord(ACT_st_ProceduralRecord* pstRecord, OBJ_cl_GameObject* poObject);
// New and initialised; null (nothing left allocated) when it cannot be.
ACT_st_ProceduralRecord* ACT_fn_pCreateProceduralRecord(OBJ_cl_GameObject* poObject);
// Frees the positions block and the rotations block (each when present);
// the record itself stays for its owner to free.
void ACT_fn_vReleaseProceduralRecord(ACT_st_ProceduralRecord* pstRecord);
// Positions and rotations from the bind matrices of the particles' bones,
// previous positions equal to the positions.
void ACT_fn_vReadParticleBindPose(ACT_st_ProceduralRecord* pstRecord);
// The object's world matrix when it has one, else the identity with its
// position (the origin without a position).
void ACT_fn_vGetObjectFrame(const ACT_st_ProceduralRecord* pstRecord, MATH_st_Matrix* pstOut);
// One frame: the time step limited to ACT_k_ProceduralMaxStep and taken as a
// magnitude; the solver's step when it exceeds ACT_k_ProceduralMinStep, then
// its bone write in every case.
void ACT_fn_vProceduralStep(ACT_st_ProceduralContext* pstContext, ACT_st_ProceduralRecord* pstRecord);
// Relocation step of the heap compaction: the object and the three block
// pointers (the chain's own step, CLO_fn_vRelocateChain).
void ACT_fn_vRelocateProceduralRecord(ACT_st_ProceduralRecord* pstRecord);
