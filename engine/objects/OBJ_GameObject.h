#pragma once
// Game objects: the fixed record every piece of world content is made of, the
// global table of 16,384 slots that holds them, and the extension record that
// carries the rarer components.
//
// The identity word says which components an object has; changing it with
// OBJ_fn_vChangeIdentityFlags is the only way components are created and
// destroyed. The status word says how the object takes part in the frame;
// OBJ_fn_vChangeStatusFlags sets it and applies its side effects. Records
// never move while they live: an object's address is its identity.
#include <cstddef>
#include <cstdint>

#include "engine/geometry/GEO_Shapes.h"
#include "engine/math/GEO_OrientedBox.h"
#include "engine/math/MATH.h"

// Components owned by other subsystems; the object only holds their pointers.
struct AI_st_Instance;
struct GFX_st_Visual;
struct GFX_st_EffectSet;
struct GFX_st_ViewComponent;
struct LIG_st_Light;
struct ACT_st_AnimComponent;
struct SND_st_ObjectSoundComponent;
struct PHY_st_DynamicsObject;
struct PHY_st_ShapeSet;
struct PAR_st_ParticleComponent;
struct NAV_st_NavObject;
struct NAV_st_NetworkElement;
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
struct OBJ_st_CollisionInfo {
    uint8_t ucLinkFlags;          // bit 0 enables the link pointer
    uint8_t aucState[3];          // the last one is the record's state byte
    uint16_t auwCounters[4];
    uint8_t ucFlagA;
    uint8_t ucFlagB;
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
};

// Game structure (identity 0x400): 0, 0, 0xFFFF, 0xFFFF when created.
struct OBJ_st_GameStruct {
    uint16_t auwValues[4];
};

// ---- The extension record -------------------------------------------------------
struct OBJ_st_Extended {
    LIG_st_Light* pstLight;                       // 0x00004000
    ACT_st_AnimComponent* pstAnimation;           // 0x00000010
    SND_st_ObjectSoundComponent* pstSound;        // 0x00800000
    GFX_st_EffectSet* pstEffectSet;               // 0x10000000
    PHY_st_ShapeSet* pstShapeSet;                 // 0x00000800
    OBJ_cl_GameObject** ppoOverlaps;              // 0x00080000
    uint16_t uwOverlapCapacity;
    uint16_t uwOverlapCount;
    OBJ_st_CollisionInfo* pstCollisionInfo;       // 0x00200000
    NAV_st_NetworkElement* pstNetworkElement;     // kind 1
    OBJ_st_LinkedObjects* pstLinkedObjects;       // 0x02000000
    OBJ_st_SequenceList* pstSequenceList;         // 0x00002000
    uint8_t ucSpawner;                            // 0x80000000: bit 7 run-time
    uint8_t ucSpawner2;
    NAV_st_NavObject* pstNavObject;               // 0x00040000
    WOR_st_EnvironmentHolder* pstLocalEnvironment;// 0x00100000
    OBJ_st_GameStruct* pstGameStruct;             // 0x00000400
    PAR_st_ParticleComponent* pstParticles;       // 0x00020000
    GFX_st_ViewComponent* pstView;                // 0x00000040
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
    uint32_t m_ulChangeFlags;        // bit 31: world box recomputed
    uintptr_t m_ulUserWord;
    uint32_t m_ulBigfileKey;         // key of the record it was loaded from; 0xFFFFFFFF none
    uint8_t m_ucAnimationFlags;      // the record's animation flag byte (bits 0, 1, 6)
};
// First flag byte (m_ucRuntimeFlags) bit 7: a template instance waiting for
// its template's data.
constexpr uint8_t OBJ_k_Rt_PendingTemplate = 0x80;

// Transform access (no check of the identity bits).
inline MATH_st_Matrix* OBJ_fn_pstMatrix(OBJ_cl_GameObject* o) { return static_cast<MATH_st_Matrix*>(o->m_pvTransform); }
inline MATH_st_Matrix* OBJ_fn_pstInitialMatrix(OBJ_cl_GameObject* o) { return OBJ_fn_pstMatrix(o) + 1; }
inline MATH_st_Vector* OBJ_fn_pstPositionVector(OBJ_cl_GameObject* o) { return static_cast<MATH_st_Vector*>(o->m_pvTransform); }
inline MATH_st_Vector* OBJ_fn_pstInitialPositionVector(OBJ_cl_GameObject* o) { return OBJ_fn_pstPositionVector(o) + 1; }

// ---- The object table ---------------------------------------------------------------
constexpr uint32_t OBJ_k_SlotCount = 16384;
constexpr uint32_t OBJ_k_MapBits = 32768;
constexpr uint32_t OBJ_k_MapWords = 1057;       // summary, 32 middle words, 1,024 leaves
constexpr uint32_t OBJ_k_MapMiddle = 1;
constexpr uint32_t OBJ_k_MapLeaves = 33;

struct OBJ_st_ObjectTable {
    OBJ_cl_GameObject* m_poSlots;            // run-time library heap; null before start-up
    uint32_t m_aulFreeMap[OBJ_k_MapWords];   // set bit: free slot; bit n is 0x80000000 >> n
    uint32_t m_ulLiveCount;
    uint32_t m_ulHighWater;
};
extern OBJ_st_ObjectTable OBJ_g_stObjectTable;

// Extension pool: records handed out lowest first, freed records reused first.
struct OBJ_st_ExtendedPool {
    OBJ_st_Extended* m_pstRecords;   // engine heap
    uint16_t m_uwCapacity;
    uint16_t m_uwUsed;
    uint32_t m_ulFreeHead;
    uint32_t m_ulLive;
    uint32_t m_ulPeak;
};
extern OBJ_st_ExtendedPool OBJ_g_stExtendedPool;

// World-id tables: {key, value} pairs, searched by the native library.
struct OBJ_st_KeyValue {
    uint32_t ulKey;
    uint32_t ulValue;
};
struct OBJ_st_KeyValueTable {
    OBJ_st_KeyValue* m_pstData;
    uint32_t m_ulCount;
    uint32_t m_ulCapacity;
    uint8_t m_ucSorted;
};
extern OBJ_st_KeyValueTable OBJ_g_stKeyToId;
extern OBJ_st_KeyValueTable OBJ_g_stIdToKey;
extern uint8_t OBJ_g_ucNextWorldId;

void OBJ_fn_vInitObjectTable();
void OBJ_fn_vCloseObjectTable();
// Null (with a message on the error channel) when all 16,384 slots are taken.
OBJ_cl_GameObject* OBJ_fn_poAllocGameObject();
OBJ_cl_GameObject* OBJ_fn_poCloneGameObject(OBJ_cl_GameObject* source, uint8_t keepInitial);
long OBJ_fn_lTakeSlot();                 // -1 when the table is full
OBJ_cl_GameObject* OBJ_fn_poTakeSlot();  // null when the table is full
void OBJ_fn_vFreeSlot(long slot);
void OBJ_fn_vFreeSlotOfObject(OBJ_cl_GameObject* object);
inline OBJ_cl_GameObject* OBJ_fn_poGetObjectBySlot(long slot) { return OBJ_g_stObjectTable.m_poSlots + slot; }
inline long OBJ_fn_lGetSlotOfObject(const OBJ_cl_GameObject* o) { return static_cast<long>(o - OBJ_g_stObjectTable.m_poSlots); }
long OBJ_fn_lFindFirstBit(const uint32_t* map);
long OBJ_fn_lFindNextBit(long position, const uint32_t* map);
bool OBJ_fn_bChangeBit(uint32_t* map, long bit, uint8_t set);
void OBJ_fn_vClearBit(uint32_t* map, long bit);
// Calls visit on every live object in slot order.
void OBJ_fn_vForEachLiveObject(void (*visit)(OBJ_cl_GameObject*));
void OBJ_fn_vRebuildAllAIModelLists();
void OBJ_fn_vRelocateAllObjects();
void OBJ_fn_vForgetUnloadedWorldIds();
void OBJ_fn_vFreeArrayA();
void OBJ_fn_vFreeArrayB();

void OBJ_fn_vInitExtendedPool();
void OBJ_fn_vCloseExtendedPool();
void OBJ_fn_vReserveArray68(uint32_t count);
OBJ_st_Extended* OBJ_fn_pstNewExtended();
uint32_t OBJ_fn_ulTakeExtendedIndex();
void OBJ_fn_vFreeExtended(OBJ_st_Extended* record);
void OBJ_fn_vRelocateExtendedPool();

// ---- Identity and status ---------------------------------------------------------------
void OBJ_fn_vChangeIdentityFlags(OBJ_cl_GameObject* object, OBJ_fl_Identity identity);
void OBJ_fn_vChangeStatusFlags(OBJ_cl_GameObject* object, OBJ_fl_Status status);
PHY_st_DynamicsObject* OBJ_fn_pGetDynamics(OBJ_cl_GameObject* object);
PHY_st_DynamicsObject* OBJ_fn_pGetSecondDynamics(OBJ_cl_GameObject* object);
bool OBJ_fn_bTestDynamicsActors(OBJ_cl_GameObject* object);
void OBJ_fn_vRestartDynamics(OBJ_cl_GameObject* object);
void OBJ_fn_vSetDynamics(OBJ_cl_GameObject* object, PHY_st_DynamicsObject* dynamics);
void OBJ_fn_vSetCollisionObject(OBJ_cl_GameObject* object, OBJ_st_CollisionObject* record);
void OBJ_fn_vSetCollisionModel(OBJ_cl_GameObject* object, COL_st_CollisionModel* model);
void OBJ_fn_vGetScale(OBJ_cl_GameObject* object, MATH_st_Vector* out);
inline void OBJ_fn_vSetKind(OBJ_cl_GameObject* o, uint8_t kind) { o->m_ucKind = kind; }
void OBJ_fn_vSetDistanceClassLow(OBJ_cl_GameObject* object, uint8_t cls);
void OBJ_fn_vSetDistanceClassHigh(OBJ_cl_GameObject* object, uint8_t cls);
void* OBJ_fn_pGetTransform(OBJ_cl_GameObject* object);
MATH_st_Vector* OBJ_fn_pGetPositionSafe(OBJ_cl_GameObject* object);
inline void OBJ_fn_vSetGameStructIds(OBJ_st_GameStruct* g, uint16_t v) { g->auwValues[2] = v; g->auwValues[3] = v; }
void OBJ_fn_vSetShapeSet(OBJ_cl_GameObject* object, PHY_st_ShapeSet* set);
void OBJ_fn_vMakeShapeSetUnique(OBJ_cl_GameObject* object);
void OBJ_fn_vSetNavObjectPresence(OBJ_cl_GameObject* object, uint8_t add);
// When the object's visual belongs to a static group, the group is dissolved.
void OBJ_fn_vDissolveVisualStaticGroup(OBJ_cl_GameObject* object);
inline uint8_t OBJ_fn_ucGetStateFlags(const OBJ_cl_GameObject* o) { return o->m_ucStateFlags; }
inline void OBJ_fn_vSetStateFlags(OBJ_cl_GameObject* o, uint8_t f) { o->m_ucStateFlags = f; }
inline uint8_t OBJ_fn_ucGetRuntimeFlags(const OBJ_cl_GameObject* o) { return o->m_ucRuntimeFlags; }
inline PHY_st_DynamicsObject* OBJ_fn_pGetDynamicsPointer(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Dynamics) ? o->m_pstDynamics : nullptr;
}
inline int32_t OBJ_fn_lGetBroadPhaseIndex(const OBJ_cl_GameObject* o) { return o->m_pstBoundingVolume->lBroadPhaseIndex; }
// The value a placeholder box starts from; grows by 0.5 for every placeholder.
extern float OBJ_g_fPlaceholderBox;

// ---- Release, reset, copy -----------------------------------------------------------------
void OBJ_fn_vReleaseGameObject(OBJ_cl_GameObject* object, uint8_t releaseNavshapes);
inline void OBJ_fn_vAddReference(OBJ_cl_GameObject* o) { ++o->m_uwReferenceCount; }
void OBJ_fn_vResetGameObject(OBJ_cl_GameObject* object, uint32_t aiResetArgument);
void OBJ_fn_vCopyGameObject(OBJ_cl_GameObject* destination, OBJ_cl_GameObject* source);
// For each pair of linked objects at the same index that both have AI
// instances, the source's state is copied into the destination's.
void OBJ_fn_vCopyGroupAIState(OBJ_cl_GameObject* destinationGroup, OBJ_cl_GameObject* sourceGroup);
// For each pair of network-element members (kind 1) at the same index whose
// elements the groups' navshapes hold, the source element's state and value
// become the destination element's current and restart values; then each
// navshape at the same index takes the source navshape's tag as its tag and
// restart tag.
void OBJ_fn_vCopyGroupNetworkState(OBJ_cl_GameObject* destinationGroup, OBJ_cl_GameObject* sourceGroup);
// A takes the arrangement of its linked objects from the template B (same
// number of linked objects) while keeping its own place.
void OBJ_fn_vRebaseGroup(OBJ_cl_GameObject* a, OBJ_cl_GameObject* templateObject);
void OBJ_fn_vRelocateGameObject(OBJ_cl_GameObject* object);

// Linked objects (identity 0x02000000): each object entry holds a reference.
struct OBJ_st_LinkedObjects {
    uint16_t uwObjectCount;
    uint8_t ucNavshapeCount;
    uint8_t ucByte;
    uint32_t ulValue;
    void* apvEntries[1];   // object pointers, then navshape pointers
};
OBJ_st_LinkedObjects* OBJ_fn_pstDuplicateLinkedObjects(OBJ_st_LinkedObjects* source, OBJ_cl_GameObject* owner,
                                                       uint8_t flag);
void OBJ_fn_vFreeLinkedObjects(OBJ_st_LinkedObjects* record);
