#pragma once
// Verlet soft objects: ropes, chains and hanging sheets simulated by a small
// particle system of the engine's own, beside the physics scene. One pool of
// 128 entries (allocated at engine start, reached through VRL_g_pstPool)
// holds the objects and a table of 256 links that tie them to skeletons or
// to physics actors. The frame task "Verlet" builds and steps them.
//
// Indices are bytes: 0 to 127 are entries, 254 ends a list, 255 marks the
// first entry of a list (its previous), and an index with bit 7 set is
// refused by the functions that take one.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class ByteReader;
class GRO_cl_Mesh;
struct GRO_st_Model;
struct GFX_st_Visual;
struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_ShapeInstance;

constexpr uint8_t VRL_k_ObjectCount = 128;
constexpr uint16_t VRL_k_LinkCount = 256;
constexpr uint8_t VRL_k_ListEnd = 254;
constexpr uint8_t VRL_k_ListFirst = 255;
constexpr uint16_t VRL_k_NoLink = 0xFFFF;
// The particle count and the constraints' target index are bytes.
constexpr uint32_t VRL_k_MaxParticles = 255;

// Particle flags.
constexpr uint8_t VRL_k_ParticleForces = 0x07;   // bit k: force record k acts on the particle
constexpr uint8_t VRL_k_ParticleFree = 0x08;     // set by the builders, not read
constexpr uint8_t VRL_k_ParticlePinnedMark = 0x10;
constexpr uint8_t VRL_k_ParticlePinned = 0x40;   // the integration leaves it in place
constexpr uint8_t VRL_k_ParticleKept = 0x80;     // left as it was by a builder

// Link kinds.
constexpr uint8_t VRL_k_LinkFree = 0;
constexpr uint8_t VRL_k_LinkSkeleton = 1;
constexpr uint8_t VRL_k_LinkActors = 2;
constexpr uint8_t VRL_k_LinkInert = 3;

// Constraint kinds.
constexpr uint8_t VRL_k_ConstraintNone = 0;
constexpr uint8_t VRL_k_ConstraintHold = 1;
constexpr uint8_t VRL_k_ConstraintRigid = 2;
constexpr uint8_t VRL_k_ConstraintMinimum = 3;
constexpr uint8_t VRL_k_ConstraintMaximum = 4;
constexpr uint8_t VRL_k_ConstraintBand = 5;

// Two positions; bit 4 of the object's slots-and-half byte says which half
// holds the latest one.
struct VRL_st_Particle {
    MATH_st_Vector m_astHalf[2];
};

struct VRL_st_Constraint {
    float m_fRest;
    uint8_t m_ucTarget;
    uint8_t m_ucKind;
    float m_fShare;   // the part of each correction that moves this particle
};

struct VRL_st_Force {
    MATH_st_Vector m_stVector;   // an acceleration
    MATH_st_Vector m_stCentre;
    float m_fTimer;              // 0 off, negative permanent, positive running
    float m_fTargetScale;
    float m_fScale;
    float m_fInner;
    float m_fOuter;
    uint8_t m_ucKind;            // 0 uniform, 1 cylindrical
};
constexpr uint8_t VRL_k_ForceUniform = 0;
constexpr uint8_t VRL_k_ForceCylindrical = 1;

struct VRL_st_SoftObject {
    MATH_st_Vector m_stLow;      // bounds of an actor link's random force
    MATH_st_Vector m_stHigh;
    float m_fRowSpacing;         // a rope's thickness
    float m_fColumnSpacing;      // a rope's segment length
    float m_afDescription[2];
    uint8_t m_ucRows;            // 1: a rope
    uint8_t m_ucColumns;
    uint8_t m_ucPinning;
    uint8_t m_ucRebuild;
    VRL_st_Particle* m_pstParticles;
    VRL_st_Force* m_pstForces;
    uint8_t* m_pucFlags;
    uint8_t m_ucParticleCount;   // 0: the object holds no arrays
    VRL_st_Constraint* m_pstConstraints;   // particle count x slot count
    float m_fDamping;
    uint16_t* m_puwLinks;
    uint8_t m_ucLinkCount;
    uint8_t m_ucIterationsForces;   // low 4 bits iterations, high 4 bits force records
    uint8_t m_ucSlotsHalf;          // low 4 bits slots per particle, bit 4 the current half
    uint8_t m_ucIndex;
    void* m_pvUser;                 // a heap pointer of the creator's
    GFX_st_Visual* m_pstOwner;
    GRO_st_Model* m_pstModel;
    MATH_st_Vector m_stAnchor;
    GRO_cl_Mesh* m_pstMesh;
    float m_afBox[6];
    float m_fAccumulator;
    float m_fStepLength;
    int16_t m_wActorLink;
    uint8_t m_ucNext;
    uint8_t m_ucPrevious;
    // What the owner's visual drew before the object's model replaced it,
    // put back when the object is freed.
    GRO_st_Model* m_pstOwnerModel;
    void* m_pvOwnerTransform;
    uint8_t m_ucOwnerPositionOnly;
    uint8_t m_ucOwnerTaken;
    uint8_t m_ucResetCallbacks;     // 1 while the device callbacks are registered
    uint8_t m_ucPlaced;             // built by its creator: the pool's first update leaves it as it is
};

struct VRL_st_Link {
    uint8_t m_ucObject;
    void* m_pvTarget;                    // kind 1: the game object; kind 2: PHY_st_ActorRecord*[count]
    uint8_t* m_pucBones;                 // kind 1: bone index of each linked particle
    uint8_t m_ucActorCount;              // kind 2; kind 1: the length of the bone array
    uint8_t m_ucFirstFollower;           // kind 1
    uint8_t* m_pucLinkedParticles;       // kind 1
    uint8_t m_ucPinnedCount;             // kind 1
    uint8_t m_ucKind;
    PHY_st_ShapeInstance** m_ppstShapes;   // kind 2: the sphere of each actor, returned with it
};

struct VRL_st_Pool {
    VRL_st_SoftObject m_astObjects[VRL_k_ObjectCount];
    VRL_st_Link m_astLinks[VRL_k_LinkCount];
    uint8_t m_ucFreeHead;
    uint8_t m_ucActiveHead;
    uint16_t m_uwLinkCount;
    uint8_t m_ucBuilt;
};

extern VRL_st_Pool* VRL_g_pstPool;

// ---- The pool ----------------------------------------------------------------------------
// A zeroed pool from the engine heap, and its release (every active object
// freed first).
VRL_st_Pool* VRL_fn_pstNewPool();
void VRL_fn_vFreePool(VRL_st_Pool* pstPool);
// The two initialisers of the engine's start (and of a world load), on
// VRL_g_pstPool: links cleared and the free list chained 0 -> 127 -> 254;
// the entries zeroed and chained again.
void VRL_fn_vInitPool();
void VRL_fn_vClearObjects();
// Takes the head of the free list to the head of the active list; unless
// columns is 0, gives it its arrays and mesh. 254 (nothing written) when the
// pool is full or the grid holds more than 255 particles.
uint8_t VRL_fn_ucNewSoftObject(VRL_st_Pool* pstPool, uint8_t ucColumns, uint8_t ucRows, uint8_t ucForces,
                               uint8_t ucSlots, uint8_t ucLinks, GFX_st_Visual* pstOwner);
// An entry for an owner record without arrays; bit 7 set when none is free.
uint8_t VRL_fn_ucNewOwnedSoftObject(VRL_st_Pool* pstPool, GFX_st_Visual* pstOwner);
void VRL_fn_vInitSoftObject(VRL_st_SoftObject* pstObject, uint8_t ucColumns, uint8_t ucRows, uint8_t ucForces,
                            uint8_t ucSlots, uint8_t ucLinks);
// Frees the arrays again and allocates them for building (one iteration).
void VRL_fn_vReinitSoftObject(VRL_st_SoftObject* pstObject, uint8_t ucForces, uint8_t ucSlots, uint8_t ucLinks);
void VRL_fn_vReleaseSoftObject(uint8_t ucIndex);
void VRL_fn_vFreeSoftObject(VRL_st_SoftObject* pstObject);
void VRL_fn_vReleaseAll();
// A world change (the physics reset runs it before the scene goes): waits
// for a step in flight, releases every active object, built or not, then
// VRL_fn_vInitPool.
void VRL_fn_vResetPool();
// The body of the frame task "Verlet".
void VRL_fn_vUpdateAll(float fFrameTime);
bool VRL_fn_bHasSoftObject(const GFX_st_Visual* pstOwner);
// Row spacing, column spacing, two floats, rows, columns, pinning, then the
// two description vectors. False (object unchanged, message) when the data
// ends early.
bool VRL_fn_bReadDescription(VRL_st_SoftObject* pstObject, ByteReader& rData);
void VRL_fn_vSetUserValue(VRL_st_SoftObject* pstObject, void* pvUser);
void* VRL_fn_lGetUserValue(const VRL_st_SoftObject* pstObject);
// The entries that AI code builds particle by particle: `columns` particles
// in each of `rows` rows, `forces` force records, `slots` constraint slots
// per particle, `iterations` relaxation passes and the two link slots of its
// solver records; no owner visual. The pool's first update does not rebuild
// it. 254 when the pool is full or the grid holds more than 255 particles.
uint8_t VRL_fn_ucAllocSoftObject(uint8_t columns, uint8_t rows, uint8_t forces, uint8_t slots, uint8_t iterations);
// A solver record (link) for an entry: the entry's first one gives each of
// its first `particles` particles an actor owned by `object` (an actor link,
// the entry's own); a later one holds nothing (kind 3). The link's index,
// VRL_k_NoLink when the table is full or the entry is not in use.
uint32_t VRL_fn_ulAddSolverRecord(uint8_t entry, OBJ_cl_GameObject* object, uint8_t particles);
// A skeleton link of `particles` bones of `object` for the entry (its bone
// list zero, for the caller to fill); VRL_k_NoLink as above.
uint32_t VRL_fn_ulRegisterBoneChain(uint8_t entry, OBJ_cl_GameObject* object, uint8_t particles);

// The entry of an index, null for 128 and above.
VRL_st_SoftObject* VRL_fn_pstGetSoftObject(uint8_t ucIndex);

// ---- Relocation steps ------------------------------------------------------------------------
// Call after translating the field that holds the pool.
void VRL_fn_vRelocatePool(VRL_st_Pool* pstPool);
void VRL_fn_vRelocateSoftObject(VRL_st_SoftObject* pstObject);
void VRL_fn_vRelocateLink(VRL_st_Link* pstLink);

// The current and the other half of a particle.
inline uint8_t VRL_fn_ucHalf(const VRL_st_SoftObject* o) { return (o->m_ucSlotsHalf >> 4) & 1; }
inline uint8_t VRL_fn_ucSlots(const VRL_st_SoftObject* o) { return o->m_ucSlotsHalf & 0x0F; }
inline uint8_t VRL_fn_ucIterations(const VRL_st_SoftObject* o) { return o->m_ucIterationsForces & 0x0F; }
inline uint8_t VRL_fn_ucForceCount(const VRL_st_SoftObject* o) { return o->m_ucIterationsForces >> 4; }
