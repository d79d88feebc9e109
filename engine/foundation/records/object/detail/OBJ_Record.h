#pragma once
// The game-object record: identity, status and runtime flags, the component
// pointers and the blocks an object owns. Components and the modules below
// the object module see objects through this record alone; the object table
// and every operation on objects are the object module's (OBJ_GameObject.h).
//
// The identity word says which components an object has; changing it with
// OBJ_fn_vChangeIdentityFlags is the only way components are created and
// destroyed. The status word says how the object takes part in the frame;
// OBJ_fn_vChangeStatusFlags sets it and applies its side effects. Records
// never move while they live: an object's address is its identity.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

// Components owned by other subsystems; the object only holds their pointers.
struct AI_st_Instance;
struct GFX_st_Visual;
struct GFX_st_EffectSet;
struct GFX_st_ViewComponent;
struct LIG_st_Light;
struct ACT_st_AnimComponent;
struct SND_tdstObjectSoundComponent;
struct PHY_st_DynamicsObject;
struct PHY_st_ShapeSet;
struct PAR_st_ParticleComponent;
struct GRP_st_Group;
struct NAV_st_NavObject;
struct NAV_st_Navshape;
struct WOR_st_EnvironmentHolder;
struct COL_st_CollisionModel;
struct OBJ_st_SequenceList;
struct OBJ_st_LinkedObjects;
struct OBJ_cl_GameObject;

// ---- Identity flags (32 bits): which components exist ------------------------
using OBJ_fl_Identity = uint32_t;
constexpr OBJ_fl_Identity OBJ_k_Id_Position = 0x00000001;
constexpr OBJ_fl_Identity OBJ_k_Id_Matrix = 0x00000002;
constexpr OBJ_fl_Identity OBJ_k_Id_InitialTransform = 0x00000004;
constexpr OBJ_fl_Identity OBJ_k_Id_Visual = 0x00000008;
constexpr OBJ_fl_Identity OBJ_k_Id_Animation = 0x00000010;
constexpr OBJ_fl_Identity OBJ_k_Id_CollisionObject = 0x00000020;
constexpr OBJ_fl_Identity OBJ_k_Id_ViewComponent = 0x00000040;
constexpr OBJ_fl_Identity OBJ_k_Id_Dynamics = 0x00000080;
constexpr OBJ_fl_Identity OBJ_k_Id_Extended = 0x00000100;
constexpr OBJ_fl_Identity OBJ_k_Id_WorldBox = 0x00000200;
constexpr OBJ_fl_Identity OBJ_k_Id_GameStruct = 0x00000400;
constexpr OBJ_fl_Identity OBJ_k_Id_ShapeSet = 0x00000800;
constexpr OBJ_fl_Identity OBJ_k_Id_AIInstance = 0x00001000;
constexpr OBJ_fl_Identity OBJ_k_Id_SequenceList = 0x00002000;
constexpr OBJ_fl_Identity OBJ_k_Id_Light = 0x00004000;
constexpr OBJ_fl_Identity OBJ_k_Id_LitByLights = 0x00008000;
constexpr OBJ_fl_Identity OBJ_k_Id_Particles = 0x00020000;
constexpr OBJ_fl_Identity OBJ_k_Id_NavObject = 0x00040000;
constexpr OBJ_fl_Identity OBJ_k_Id_OverlapList = 0x00080000;
constexpr OBJ_fl_Identity OBJ_k_Id_LocalEnvironment = 0x00100000;
constexpr OBJ_fl_Identity OBJ_k_Id_CollisionInfo = 0x00200000;
constexpr OBJ_fl_Identity OBJ_k_Id_Sound = 0x00800000;
constexpr OBJ_fl_Identity OBJ_k_Id_LinkedObjects = 0x02000000;
constexpr OBJ_fl_Identity OBJ_k_Id_EffectSet = 0x10000000;
constexpr OBJ_fl_Identity OBJ_k_Id_LocalBox = 0x20000000;
constexpr OBJ_fl_Identity OBJ_k_Id_OrientedBox = 0x40000000;
constexpr OBJ_fl_Identity OBJ_k_Id_Spawner = 0x80000000;
// Bits whose component lives in the extension record.
constexpr OBJ_fl_Identity OBJ_k_Id_ExtensionBorne = 0x92BEEC50;

// ---- Status flags (16 bits): how the object takes part in the frame ---------
using OBJ_fl_Status = uint16_t;
constexpr OBJ_fl_Status OBJ_k_St_AlwaysActive = 0x0001;
constexpr OBJ_fl_Status OBJ_k_St_AlwaysVisible = 0x0002;
constexpr OBJ_fl_Status OBJ_k_St_CreatedForAI = 0x0004;
constexpr OBJ_fl_Status OBJ_k_St_OutOfBroadPhase = 0x0008;
constexpr OBJ_fl_Status OBJ_k_St_BoxFromContent = 0x0010;
constexpr OBJ_fl_Status OBJ_k_St_Inactive = 0x0020;
constexpr OBJ_fl_Status OBJ_k_St_NeverVisible = 0x0040;
constexpr OBJ_fl_Status OBJ_k_St_HiddenAtReset = 0x0080;
constexpr OBJ_fl_Status OBJ_k_St_ScaledLocalBox = 0x0100;
constexpr OBJ_fl_Status OBJ_k_St_AIDriven = 0x0200;
constexpr OBJ_fl_Status OBJ_k_St_ClearedByReset = 0x2000;
constexpr OBJ_fl_Status OBJ_k_St_Static = 0x4000;
constexpr OBJ_fl_Status OBJ_k_St_KeptByCopy = 0x8000;

// ---- Runtime flags (byte) ------------------------------------------------------
constexpr uint8_t OBJ_k_Rt_Active = 0x01;
constexpr uint8_t OBJ_k_Rt_Visible = 0x02;   // set and cleared together with 0x40
constexpr uint8_t OBJ_k_Rt_SequencePlayed = 0x04;
constexpr uint8_t OBJ_k_Rt_DeleteRequested = 0x08;
constexpr uint8_t OBJ_k_Rt_DeleteDeferred = 0x10;
constexpr uint8_t OBJ_k_Rt_Detached = 0x20;
constexpr uint8_t OBJ_k_Rt_Visible2 = 0x40;

// ---- State flags (byte) ----------------------------------------------------------
constexpr uint8_t OBJ_k_Sf_RunsWhileFrozen = 0x01;
constexpr uint8_t OBJ_k_Sf_CollisionAssigned = 0x02;
constexpr uint8_t OBJ_k_Sf_LargeOverlapList = 0x04;
constexpr uint8_t OBJ_k_Sf_AINoActiveTrack = 0x08;
constexpr uint8_t OBJ_k_Sf_AIWhenVisible = 0x80;     // its AI runs only while it is visible (OBJ_k_Rt_Visible)

// Kinds of object.
constexpr uint8_t OBJ_k_Kind_Ordinary = 0;
constexpr uint8_t OBJ_k_Kind_NetworkElement = 1;
constexpr uint8_t OBJ_k_Kind_SoundSource = 4;
constexpr uint8_t OBJ_k_Kind_View = 7;

// ---- Blocks owned by the object ----------------------------------------------
// Transform block: with a full matrix (identity 0x2) one MATH_st_Matrix, and a
// second one, the initial matrix, with 0x4; position only (0x1 without 0x2)
// one vector, and the initial position after it with 0x4. The block is
// replaced, never resized in place, when these bits change.

// Bounding-volume block, sized by the highest of its three identity bits.
struct OBJ_st_BoundingVolume {
    GEO_st_Box stWorldBox;                 // 0x00000200
    int32_t lBroadPhaseIndex;              // -1: no sweep-and-prune entry
    GEO_st_Box stLocalBox;                 // 0x20000000: relative to the position
    GEO_st_OrientedBox stOrientedBox;      // 0x40000000
};
constexpr uint32_t OBJ_k_BoundingWorldSize = offsetof(OBJ_st_BoundingVolume, stLocalBox);
constexpr uint32_t OBJ_k_BoundingLocalSize = offsetof(OBJ_st_BoundingVolume, stOrientedBox);
constexpr uint32_t OBJ_k_BoundingOrientedSize = sizeof(OBJ_st_BoundingVolume);

// Collision-object record (identity 0x20): the selected entry of the model's
// entry table and the reference-counted collision model.
struct OBJ_st_CollisionObject {
    void* pvSelectedEntry;
    COL_st_CollisionModel* pstModel;
};

// Collision-info record (identity 0x00200000). Its meaning belongs to the
// collision side; the object creates it with these defaults and a reset clears
// the three state bytes and the combine flag.
// A zone contact record of the collision info: two words and a pointer.
struct OBJ_st_ZoneContact {
    uint32_t aulWords[2];
    void* pvPointer;
};

struct OBJ_st_CollisionInfo {
    uint8_t ucLinkFlags;          // bit 0 enables the link pointer
    uint8_t aucState[3];          // the last one is the record's state byte
    uint16_t auwCounters[5];      // impacts by strength, strongest first (COL_fn_vCountImpacts)
    uint8_t ucFlagA;
    uint8_t ucFlagB;              // bit 1 counts impacts, bit 5 keeps their kinds
    uint8_t ucCombine;            // the combine flag
    MATH_st_Vector stFirstVector;
    MATH_st_Vector stCombined;
    float fScale1;                // 1.0
    float fScale2;                // 1.0
    float fScale3;                // 1.0
    MATH_st_Vector stInputA;
    MATH_st_Vector stInputB;
    float afSlopes[4];            // cos 36, cos 72, -cos 72, -cos 36
    MATH_st_Vector stUp;          // (0, 0, 1)
    void* pvLink;
    float afImpactThresholds[4];  // strengths that part the five counters
    uint8_t ucImpactKindCount;
    uint8_t aucImpactKinds[3];    // distinct kinds in arrival order
    // What the collision side reports of the object's zone contacts, valid
    // with the second state byte's bits 2 (first record), 3 (second record,
    // with a non-zero value) and 4 (the byte value).
    OBJ_st_ZoneContact stFirstContact;
    uint16_t uwSecondContactValue;
    uint8_t ucContactByte;
    OBJ_st_ZoneContact stSecondContact;
};

// Game structure (identity 0x400): 0, 0, 0xFFFF, 0xFFFF when created.
struct OBJ_st_GameStruct {
    uint16_t auwValues[4];
};

// Interaction record: how an object bends vegetation as it moves through it.
// Kind 3 always bends it, kind 4 never; the channel (1 to 16) picks the
// vegetation layers it bends; the flag byte's bit 0 is its channel flag,
// which fields that ask for it require. The record is its maker's: the
// object only points to it.
struct OBJ_st_InteractionRecord {
    uint8_t ucKind;
    uint8_t ucChannel;
    uint8_t ucFlags;
};
constexpr uint8_t OBJ_k_InteractionChannelFlag = 0x01;

// ---- The extension record -------------------------------------------------------
// Flags of an object that other modules' steps raise for it.
constexpr uint8_t OBJ_k_FlagRagdollSimulating = 0x08;   // set by every step of a simulating ragdoll
struct OBJ_st_FlagRecord {
    uint8_t ucFlags;
};

struct OBJ_st_Extended {
    LIG_st_Light* pstLight;                       // 0x00004000
    ACT_st_AnimComponent* pstAnimation;           // 0x00000010
    SND_tdstObjectSoundComponent* pstSound;        // 0x00800000
    GFX_st_EffectSet* pstEffectSet;               // 0x10000000
    PHY_st_ShapeSet* pstShapeSet;                 // 0x00000800
    OBJ_cl_GameObject** ppoOverlaps;              // 0x00080000
    uint16_t uwOverlapCapacity;
    uint16_t uwOverlapCount;
    OBJ_st_CollisionInfo* pstCollisionInfo;       // 0x00200000
    NAV_st_Navshape* pstNetworkElement;           // kind 1: the navshape the object stands for
    OBJ_st_LinkedObjects* pstLinkedObjects;       // 0x02000000
    OBJ_st_SequenceList* pstSequenceList;         // 0x00002000
    uint8_t ucSpawner;                            // 0x80000000: bit 7 run-time
    uint8_t ucSpawner2;
    NAV_st_NavObject* pstNavObject;               // 0x00040000
    WOR_st_EnvironmentHolder* pstLocalEnvironment;// 0x00100000
    OBJ_st_GameStruct* pstGameStruct;             // 0x00000400
    PAR_st_ParticleComponent* pstParticles;       // 0x00020000
    GFX_st_ViewComponent* pstView;                // 0x00000040
    OBJ_st_InteractionRecord* pstInteraction;     // null: none
    OBJ_st_FlagRecord stFlags;                    // kept with the extension
    GRP_st_Group* pstGroup;                       // the group it is a member of (see m_ulGroupMember)
};

// ---- The game object ------------------------------------------------------------
struct OBJ_cl_GameObject {
    uint16_t m_uwReferenceCount;
    OBJ_fl_Status m_uwStatus;
    OBJ_fl_Identity m_ulIdentity;
    uint8_t m_ucRuntimeFlags;
    uint8_t m_ucDistanceClasses;     // low nibble visibility class, high nibble second class
    uint8_t m_ucStateFlags;
    AI_st_Instance* m_pstAIInstance;             // 0x00001000
    void* m_pvTransform;                         // 0x00000001 (see above)
    GFX_st_Visual* m_pstVisual;                  // 0x00000008
    OBJ_st_CollisionObject* m_pstCollisionObject;// 0x00000020
    PHY_st_DynamicsObject* m_pstDynamics;        // 0x00000080; first byte is its kind
    OBJ_st_Extended* m_pstExtended;              // 0x00000100
    OBJ_st_BoundingVolume* m_pstBoundingVolume;  // 0x00000200
    uint32_t m_ulSafeDataEntry;                  // low 20 bits: offset in the snapshot
    uint8_t m_ucKind;
    uint8_t m_ucWorldId;
    uint8_t m_ucWorldMember;
    uint8_t m_ucTableStates;         // low nibble activation table, high nibble visibility table
    uint16_t m_uwActivationIndex;    // 0xFFFF none
    uint16_t m_uwVisibilityIndex;    // 0xFFFF none
    void* m_pvPointerWord;           // touched only by the relocation step
    // The quadtree link word (COL_QuadTree.h): bit 31, stale, is set when the
    // world box is recomputed; the quadtree alone writes the other bits.
    uint32_t m_ulChangeFlags;
    uintptr_t m_ulUserWord;
    uint32_t m_ulBigfileKey;         // key of the record it was loaded from; 0xFFFFFFFF none
    uint8_t m_ucAnimationFlags;      // the record's animation flag byte (bits 0, 1, 6)
    uint32_t m_ulControl;            // OBJ_fl_Control: bit 0 animated, bit 1 shown, bit 30 animate only when seen
    uint32_t m_ulGroupMember;        // 1 when the extension's group holds the object
};
// Bits of OBJ_cl_GameObject::m_ulControl.
constexpr uint32_t OBJ_k_Ctl_Animated = 0x00000001;
constexpr uint32_t OBJ_k_Ctl_Shown = 0x00000002;
constexpr uint32_t OBJ_k_Ctl_AnimateWhenSeen = 0x40000000;
// First flag byte (m_ucRuntimeFlags) bit 7: a template instance waiting for
// its template's data.
constexpr uint8_t OBJ_k_Rt_PendingTemplate = 0x80;

// Transform access (no check of the identity bits).
inline MATH_st_Matrix* OBJ_fn_pstMatrix(OBJ_cl_GameObject* o) { return static_cast<MATH_st_Matrix*>(o->m_pvTransform); }
inline MATH_st_Matrix* OBJ_fn_pstInitialMatrix(OBJ_cl_GameObject* o) { return OBJ_fn_pstMatrix(o) + 1; }
inline MATH_st_Vector* OBJ_fn_pstPositionVector(OBJ_cl_GameObject* o) { return static_cast<MATH_st_Vector*>(o->m_pvTransform); }
inline MATH_st_Vector* OBJ_fn_pstInitialPositionVector(OBJ_cl_GameObject* o) { return OBJ_fn_pstPositionVector(o) + 1; }

// Linked objects (identity 0x02000000): each object entry holds a reference.
struct OBJ_st_LinkedObjects {
    uint16_t uwObjectCount;
    uint8_t ucNavshapeCount;
    uint8_t ucByte;
    uint32_t ulValue;
    void* apvEntries[1];   // object pointers, then navshape pointers
};

// ---- Field access (no check of the identity bits) ----------------------------------
inline void OBJ_fn_vSetKind(OBJ_cl_GameObject* o, uint8_t kind) { o->m_ucKind = kind; }
inline void OBJ_fn_vSetGameStructIds(OBJ_st_GameStruct* g, uint16_t v) { g->auwValues[2] = v; g->auwValues[3] = v; }
inline uint8_t OBJ_fn_ucGetStateFlags(const OBJ_cl_GameObject* o) { return o->m_ucStateFlags; }
inline void OBJ_fn_vSetStateFlags(OBJ_cl_GameObject* o, uint8_t f) { o->m_ucStateFlags = f; }
inline uint8_t OBJ_fn_ucGetRuntimeFlags(const OBJ_cl_GameObject* o) { return o->m_ucRuntimeFlags; }
inline PHY_st_DynamicsObject* OBJ_fn_pGetDynamicsPointer(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Dynamics) ? o->m_pstDynamics : nullptr;
}
inline int32_t OBJ_fn_lGetBroadPhaseIndex(const OBJ_cl_GameObject* o) { return o->m_pstBoundingVolume->lBroadPhaseIndex; }
inline void OBJ_fn_vAddReference(OBJ_cl_GameObject* o) { ++o->m_uwReferenceCount; }
// The object's interaction record; null without an extension or a record.
inline OBJ_st_InteractionRecord* OBJ_fn_pGetInteractionRecord(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Extended) && o->m_pstExtended ? o->m_pstExtended->pstInteraction : nullptr;
}
// The object's flag record; null without an extension.
inline OBJ_st_FlagRecord* OBJ_fn_pstGetFlagRecord(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Extended) && o->m_pstExtended ? &o->m_pstExtended->stFlags : nullptr;
}
