#pragma once
// Bone-chain cloth on characters: capes, skirts and hair as chains of
// particles, one per bone. The first particles of a chain are pinned to the
// animation; the others move under gravity, wind, springs, lift and drag,
// keep to their tether and cone limits, are pushed out of the collision
// shapes the character's bones carry, and are turned back into bone matrices.
//
// Everything runs in the character's own (model) space, the space of its
// animated bone matrices; world effects (gravity, wind) are brought into it
// through the inverse of the character's world matrix.
//
// The animation layer owns the per-character chain record (it is the
// procedural record of engine/game/animation/joints/detail/ACT_Procedural.h, which
// derives from CLO_st_Chain) and hands each frame's inputs over in a
// CLO_st_Frame: the settings, the time step, the world matrix, the chain
// description (the skeleton's procedural list, GRO_st_ProceduralList, whose
// particle and spring records carry the fields named there), the bone
// records, the animated matrices, the object's collision shapes and three
// scratch arrays. Physics reads nothing of the animation layer itself.
//
// Per frame the animation layer runs CLO_fn_vStep (the four stages below,
// in order) when the time step exceeds 1e-6 s, then CLO_fn_vWriteBones.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct GRO_st_SkeletonNode;
struct GRO_st_ProceduralList;
struct PHY_st_ShapeSet;

constexpr uint32_t CLO_k_MaxShapes = 32;         // collision shapes per character
constexpr uint32_t CLO_k_ShapeBones = 128;       // bones the shape-bone mask covers
constexpr uint32_t CLO_k_SolverWords = 16;
constexpr uint8_t CLO_k_NoIndex = 255;           // no driving matrix / no parent
constexpr uint8_t CLO_k_Tether = 0x01;           // particle constraint flags
constexpr uint8_t CLO_k_Cone = 0x02;
constexpr uint8_t CLO_k_EndBone = 0x08;          // bone record flag: the bone follows its particle
constexpr float CLO_k_MinStep = 0.000001f;       // a step of this or less simulates nothing
constexpr float CLO_k_Gravity = 9.81f;

// The per-character chain state that lasts from frame to frame.
struct CLO_st_Chain {
    OBJ_cl_GameObject* m_poObject;
    MATH_st_Vector* m_pstPositions;           // n; the block holds the previous positions after them
    MATH_st_Vector* m_pstPreviousPositions;   // n, second half of the positions block
    MATH_st_Quaternion* m_pstRotations;       // n orientations, a block of its own
    MATH_st_Matrix m_stReference;             // last frame's world matrix (at first the object's frame)
    uint32_t m_ulSolverWord;                  // bit k: gathered shape k was in use in the last collision pass
    uint32_t m_aulSolverWork[CLO_k_SolverWords];   // not used by this solver
    MATH_st_Matrix m_astCollision[CLO_k_MaxShapes];   // the bone matrix of each gathered shape
    uint32_t m_aulShapeBones[CLO_k_ShapeBones / 32];   // bit b: bone b carries a collision shape
    // The particle count the blocks were made for: the solver never runs past it.
    uint8_t m_ucParticleCount;
    uint8_t m_ucCountReported;                // the animation layer's: a mismatch was reported once
};

// The chain's scales: the animation component's joint-control words in this
// order. A scale of 1e-6 or less switches its term off.
struct CLO_st_Settings {
    float m_fGravityScale;
    float m_fSpringScale;        // stiffness scale of the springs and of the parent distance springs
    float m_fDragScale;
    MATH_st_Vector m_stWind;     // world space
    float m_fPoseScale;          // pose springs
    float m_fLiftScale;
    float m_fFloorLevel;         // a height in the character's space
};

// One frame's inputs. The solver writes the animated matrices, the inverse
// world matrix and the scratch arrays; the rest it only reads.
struct CLO_st_Frame {
    CLO_st_Settings m_stSettings;
    float m_fTimeStep;                           // seconds, already limited by the caller
    MATH_st_Matrix m_stWorld;                    // the character's world matrix of this frame
    const GRO_st_ProceduralList* m_pstDescription;
    const GRO_st_SkeletonNode* m_pstBones;       // bone records: rest offset from the parent, flags
    uint32_t m_ulBoneCount;
    MATH_st_Matrix* m_pstMatrices;               // animated bone matrices, by bone index
    uint32_t m_ulMatrixCount;
    const PHY_st_ShapeSet* m_pstShapes;          // the character's collision shapes; null when none
    MATH_st_Vector* m_pstForces;                 // n - m: the simulated particles' forces
    MATH_st_Vector* m_pstNew;                    // n: new positions
    MATH_st_Vector* m_pstStart;                  // n: the positions the frame started from
    MATH_st_Matrix m_stInverseWorld;             // set by the first stage
};

// The stages of one frame, for m animated particles of n. n is cut to the
// description's and the chain's particle counts, m to n; a frame without
// its description, blocks or scratch arrays does nothing.
// Pins the animated particles, carries the simulated ones with the
// character, records orientations; this frame's world matrix becomes last
// frame's.
void CLO_fn_vBeginStep(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame);
// Accumulates the forces; with the constraint switch set also integrates
// into the new positions and applies the tether and cone limits.
void CLO_fn_vComputeForces(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame);
// Moves the new positions into place (integrating there when the constraint
// switch is clear).
void CLO_fn_vCommitPositions(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame);
// Pushes the simulated particles out of the collision shapes.
void CLO_fn_vCollide(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame);
// The four stages in order; nothing when the time step is 1e-6 s or less,
// or when a scratch array is missing.
void CLO_fn_vStep(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame);
// Builds the bone matrices of the particles' bones (each with last column
// 0, 0, 0, 1). The orientations are not changed.
void CLO_fn_vWriteBones(CLO_st_Chain* pstChain, const CLO_st_Frame* pstFrame);

// ---- Collision shapes ------------------------------------------------------------------------
// Shape kinds, as the collision primitives number them.
constexpr uint8_t CLO_k_ShapeSphere = 2;         // centre, radius
constexpr uint8_t CLO_k_ShapeBox = 3;            // minimum, maximum
constexpr uint8_t CLO_k_ShapeOrientedBox = 4;    // half extents, then a 4x4 placement
constexpr uint8_t CLO_k_ShapeCapsule = 5;        // two end points, radius
constexpr uint32_t CLO_k_ShapeWords = 19;
// A gathered shape: its kind and geometry in its bone's frame.
struct CLO_st_Shape {
    uint8_t m_ucKind;
    float m_afWords[CLO_k_ShapeWords];
};
// The shapes of the frame's set that sit on a bone whose bit the chain's
// shape-bone mask holds and that the animated matrices reach, in slot order,
// at most 32: shape k's geometry into out[k], its bone matrix into the
// chain's collision matrix k. A capsule or segment between two bones becomes
// a capsule between the two bones' translations, with the identity as its
// matrix. Returns the mask of shapes gathered, also kept as the chain's
// solver word.
uint32_t CLO_fn_ulGatherShapes(CLO_st_Chain* pstChain, const CLO_st_Frame* pstFrame, CLO_st_Shape* pstOut);
// Inside test and nearest surface point in the shape's frame; any other kind
// is never entered and its surface point is the origin.
bool CLO_fn_bInsideShape(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstPoint);
void CLO_fn_vClosestOnShape(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut);
// The first contact of the segment from -> to with the shape, in sixteenths
// of the segment (1 to 16), found by halving it four times; 0 counts as 1.
int32_t CLO_fn_lFindFirstContact(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo);
// A sphere's exact contact: where the segment from -> to enters the sphere,
// with its fraction of the segment; a start inside gives the surface point
// nearest the end, at fraction 0.
void CLO_fn_vPushOutOfSphere(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo,
                             MATH_st_Vector* pstOut, float* pfFraction);

// Relocation step of the heap compaction: the object and the two blocks
// (the previous positions keep their place in the positions block).
void CLO_fn_vRelocateChain(CLO_st_Chain* pstChain);

// What the step and bone entries were given since the last reset, for the
// animation layer's checks of its order of calls. Calls are numbered from 1
// in one sequence across both entries. One log per thread.
struct CLO_st_CallLog {
    uint32_t m_ulSequence;
    uint32_t m_ulStepCalls;
    uint32_t m_ulStepAt;        // sequence number of the last step
    uint32_t m_ulWriteCalls;
    uint32_t m_ulWriteAt;       // sequence number of the last bone write
    CLO_st_Chain* m_pstLastRecord;
    const CLO_st_Frame* m_pstLastFrame;
    float m_fLastTimeStep;
    uint32_t m_ulLastAnimated;
    uint32_t m_ulLastCount;
};
extern thread_local CLO_st_CallLog CLO_g_stCallLog;
void CLO_fn_vResetCallLog();
