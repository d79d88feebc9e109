#pragma once
// Game objects: the global table of 16,384 slots that holds the object
// records (record/OBJ_Record.h), the pool of extension records that carry
// the rarer components, and the operations on objects.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/records/object/OBJ_Records.h"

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
// True when the address is an object record in a slot in use (not null, not
// freed, not inside a record).
bool OBJ_fn_bIsLiveObject(const OBJ_cl_GameObject* object);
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
// Marks a dynamics record moved (its state's snap-pending byte: the next
// update snaps the bodies to the pose) when it is of kind 0 and holds body,
// part or joint instances; otherwise nothing.
void OBJ_fn_vMarkDynamicsMoved(PHY_st_DynamicsObject* dynamics);
// The same for the record of an object that has one (identity 0x80).
void OBJ_fn_vMarkObjectDynamicsMoved(OBJ_cl_GameObject* object);
bool OBJ_fn_bTestDynamicsActors(OBJ_cl_GameObject* object);
void OBJ_fn_vRestartDynamics(OBJ_cl_GameObject* object);
void OBJ_fn_vSetDynamics(OBJ_cl_GameObject* object, PHY_st_DynamicsObject* dynamics);
void OBJ_fn_vSetCollisionObject(OBJ_cl_GameObject* object, OBJ_st_CollisionObject* record);
void OBJ_fn_vSetCollisionModel(OBJ_cl_GameObject* object, COL_st_CollisionModel* model);
void OBJ_fn_vGetScale(OBJ_cl_GameObject* object, MATH_st_Vector* out);
void OBJ_fn_vSetDistanceClassLow(OBJ_cl_GameObject* object, uint8_t cls);
void OBJ_fn_vSetDistanceClassHigh(OBJ_cl_GameObject* object, uint8_t cls);
void* OBJ_fn_pGetTransform(OBJ_cl_GameObject* object);
MATH_st_Vector* OBJ_fn_pGetPositionSafe(OBJ_cl_GameObject* object);
void OBJ_fn_vSetShapeSet(OBJ_cl_GameObject* object, PHY_st_ShapeSet* set);
void OBJ_fn_vMakeShapeSetUnique(OBJ_cl_GameObject* object);
void OBJ_fn_vSetNavObjectPresence(OBJ_cl_GameObject* object, uint8_t add);
// When the object's visual belongs to a static group, the group is dissolved.
void OBJ_fn_vDissolveVisualStaticGroup(OBJ_cl_GameObject* object);
// The value a placeholder box starts from; grows by 0.5 for every placeholder.
extern float OBJ_g_fPlaceholderBox;

// ---- Release, reset, copy -----------------------------------------------------------------
void OBJ_fn_vReleaseGameObject(OBJ_cl_GameObject* object, uint8_t releaseNavshapes);
// Clears the back-pointer of each of the ten slot records of the object's
// sound component.
void OBJ_fn_vClearSlotBackPointers(SND_tdstObjectSoundComponent* component);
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

// Linked objects (identity 0x02000000): the record is in record/OBJ_Record.h.
OBJ_st_LinkedObjects* OBJ_fn_pstDuplicateLinkedObjects(OBJ_st_LinkedObjects* source, OBJ_cl_GameObject* owner,
                                                       uint8_t flag);
void OBJ_fn_vFreeLinkedObjects(OBJ_st_LinkedObjects* record);
