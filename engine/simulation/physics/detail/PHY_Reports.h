#pragma once
// What the engine hands the physics layer to call back (the allocator, the
// trigger and notify reports) and the ray queries over the scene, whose hits
// name the game object and the collision data of the shape hit. Queries read
// the scene directly; each builds its own report, so queries on different
// threads do not share state.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "platform/physx/physx_api.h"

struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_Scene;
struct PHY_st_ShapeInstance;

// ---- Callbacks --------------------------------------------------------------------------------------------
// The layer's allocator over malloc; a failed allocation ends the program as
// the engine heap's does.
class PHY_cl_NovodexAllocator final : public NxUserAllocator {
public:
    void* mallocDEBUG(size_t size, const char* fileName, int line) override;
    void* malloc(size_t size, NxMemoryType type) override;
    void* malloc(size_t size) override;
    void* realloc(void* memory, size_t size) override;
    void free(void* memory) override;
    void check() override {}
};
NxUserAllocator* PHY_fn_poNewAllocator();
void PHY_fn_vDeleteAllocator(NxUserAllocator* allocator);

// A trigger event, appended to the event list of the trigger object's
// dynamics state.
struct PHY_st_TriggerEvent {
    OBJ_cl_GameObject* m_poOther;
    uint8_t m_ucTriggerShape;
    uint8_t m_ucOtherShape;
    uint8_t m_ucOtherPart;
    uint8_t m_ucStatus;      // 1 enter, +4 stay; 2 leave
    uint8_t m_ucPrimitive;   // 0 when the other shape is a mesh
};
// Where a trigger object's events go: the growable list of its dynamics
// state (emptied before every fetch, so a frame's events stay until the
// next); null (the event is dropped) when the object has no rigid
// dynamics record.
BAS_st_ArrayBase* PHY_fn_pstTriggerEventList(const OBJ_cl_GameObject* object);
// The status byte of an event from the layer's status bits.
uint8_t PHY_fn_ucTriggerStatus(uint32_t status);

class PHY_cl_TriggerReport final : public NxUserTriggerReport {
public:
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxShapeFlag status) override;
};
class PHY_cl_UserNotifyReport final : public NxUserNotify {
public:
    bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) override;
    void onWake(NxActor**, NxU32) override {}
    void onSleep(NxActor**, NxU32) override {}
};
NxUserTriggerReport* PHY_fn_poTriggerReport();
NxUserNotify* PHY_fn_poUserNotifyReport();

// ---- Hits --------------------------------------------------------------------------------------------------
constexpr uint8_t PHY_k_HitValid = 1;
constexpr uint8_t PHY_k_HitPrimitive = 2;
constexpr uint8_t PHY_k_HitNormal = 4;

struct PHY_st_RaycastHit {
    MATH_st_Vector m_stImpact;
    MATH_st_Vector m_stNormal;
    OBJ_cl_GameObject* m_poObject;
    uint32_t m_ulFaceId;
    uint32_t m_ulInternalFaceId;
    float m_fDistance;
    float m_fU, m_fV;
    uint8_t m_ucIndex;
    uint8_t m_ucFlags;
    uint8_t m_ucPartIndex;
    uint16_t m_auwSurfaceIds[8];
};

// The segment query's report: hits kept when an object is not excluded and
// (mask word 0 & F0) or (mask word 1 & F1) is non-zero.
class RegisterRaycast final : public NxUserRaycastReport {
public:
    bool onHit(const NxRaycastHit& hit) override;
    BAS_st_Array<PHY_st_RaycastHit>* m_pstHits = nullptr;
    uint32_t m_ulHitCount = 0;
    uint32_t m_ulF0 = 0, m_ulF1 = 0;
    OBJ_cl_GameObject* const* m_ppoExcluded = nullptr;
    uint8_t m_ucExcludedCount = 0;
};

// Hits of a segment: from `from` to `to`, sorted by distance, into `hits`
// (emptied first). Answers the count; 0 without a query for a segment
// shorter than 0.0001 or with a component of 1e20 or more.
int32_t PHY_fn_lRaycastSegment(const MATH_st_Vector* from, const MATH_st_Vector* to, PHY_st_Scene* scene,
                               uint32_t f0, uint32_t f1, OBJ_cl_GameObject* const* excluded, uint8_t excludedCount,
                               BAS_st_Array<PHY_st_RaycastHit>* hits);
// The all-hit list: the hits of the last all-hit cast of the AI (emptied by
// the scene's start, freed by its release, relocated with the reports).
extern BAS_st_Array<PHY_st_RaycastHit> PHY_g_stAllHits;
bool PHY_fn_bRaycastAny(const MATH_st_Vector* origin, const MATH_st_Vector* direction, uint32_t groups);
// The shape instance of the closest shape hit, or null; a hit is kept as the
// last closest hit (one for every thread), a miss leaves it as it was.
PHY_st_ShapeInstance* PHY_fn_pRaycastClosest(PHY_st_Scene* scene, const MATH_st_Vector* origin,
                                             const MATH_st_Vector* direction, MATH_st_Vector* impact);
// The shape index of the last closest hit; 0 when none.
uint8_t PHY_fn_ucLastClosestShapeIndex();
bool PHY_fn_bRaycastImpact(const MATH_st_Vector* from, const MATH_st_Vector* to, MATH_st_Vector* impact,
                           MATH_st_Vector* normal);
bool PHY_fn_bSweptSpheresIntersect(const MATH_st_Vector* c0, float r0, const MATH_st_Vector* v0,
                                   const MATH_st_Vector* c1, float r1, const MATH_st_Vector* v1);

// The utility library's capsule test: 1 when the capsule from a to b of
// radius ra and the one from c to d of radius rb touch or overlap, else 0
// (also for a radius or a point that is not a finite number).
int32_t PHY_fn_lUtilCapsuleTest(const MATH_st_Vector* a, float ra, const MATH_st_Vector* b, const MATH_st_Vector* c,
                                float rb, const MATH_st_Vector* d);

// For the impact manager: the vertex base array of a triangle list's mesh
// (null without a triangle mesh), and a ray against a triangle-mesh shape
// only (false for every other kind).
class PHY_cl_TriList;
const float* PHY_fn_pGetTriListVertices(const PHY_cl_TriList* list);
bool PHY_fn_bRaycastMeshShape(NxShape* shape, const NxRay& ray, float maxDistance, NxRaycastHit* hit);

// ---- The sphere report --------------------------------------------------------------------------------------
struct PHY_st_SphereEntry {
    OBJ_cl_GameObject* m_poObject;
    uint8_t m_ucIndex;
    uint8_t m_ucPartIndex;
    uint8_t m_ucPrimitive;
};
class ObjectInSphereReport final : public NxUserEntityReport<NxShape*> {
public:
    bool onEvent(NxU32, NxShape**) override { return true; }
    BAS_st_Array<PHY_st_SphereEntry> m_stEntries = {};
    uint8_t m_ucAllowDuplicates = 1;
    uint32_t m_ulFound = 0;
};
extern ObjectInSphereReport PHY_g_oObjectInSphereReport;

// The overlap tests' report: counts shapes and says whether a target was seen.
class OverlapShapes final : public NxUserEntityReport<NxShape*> {
public:
    bool onEvent(NxU32 count, NxShape** shapes) override;
    uint32_t m_ulShapeCount = 0;
    NxShape* m_poTarget = nullptr;
    uint8_t m_ucFound = 0;
};

// Scene start empties, scene release frees the sphere report's list.
void PHY_fn_vEmptyQueryReports();
void PHY_fn_vFreeQueryReports();
void PHY_fn_vRelocateQueryReports();

// ---- Contact levels -----------------------------------------------------------------------------------------
// Filled by the contact-report handler.
struct PHY_st_ContactRecord {
    OBJ_cl_GameObject* m_poOther;
    MATH_st_Vector m_stPoint;
    MATH_st_Vector m_stNormal;
};
struct PHY_st_ContactBlock {
    uint8_t m_ucLevel;       // 0 to 3
    int16_t m_wValue;        // -1 at initialisation, reset and fetch
    BAS_st_Array<PHY_st_ContactRecord>* m_pstFirst;    // levels 2 and 3
    BAS_st_Array<PHY_st_ContactRecord>* m_pstSecond;   // levels 1 and 2
};
// Makes and frees the lists the level needs and moves every body record to
// group 2 (level above 0) or 1 (command 47). Nothing for an unchanged level.
void PHY_fn_vSetContactLevel(PHY_st_ContactBlock* block, uint8_t level, PHY_st_ActorRecord* const* bodies,
                             uint32_t bodyCount);
void PHY_fn_vResetContactLevel(PHY_st_ContactBlock* block, PHY_st_ActorRecord* const* bodies, uint32_t bodyCount);
