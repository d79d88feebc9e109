// Reports and queries of the physics scene.
#include "engine/simulation/physics/detail/PHY_Reports.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"

ObjectInSphereReport PHY_g_oObjectInSphereReport;
BAS_st_Array<PHY_st_RaycastHit> PHY_g_stAllHits = {};

namespace {

// Activity bit of an object that the ray report does not see.
constexpr uint8_t kRepIgnoredByQueries = 0x08;
// Shortest length that counts as a direction. Segment queries reject anything below it, while
// direction queries skip the division and pass the vector on as it is.
constexpr float kRepMinLength = 0.0001f;
constexpr float kRepHugeComponent = 1e20f;

PHY_cl_TriggerReport s_oRepTriggerReport;
PHY_cl_UserNotifyReport s_oRepUserNotify;
// The shape index of the last closest hit, whichever thread cast it: the AI
// task that casts and the one that asks can run on different threads from
// one frame to the next. The index is taken at the cast, so that a shape
// released since is never read.
std::atomic<uint8_t> g_ucRepLastClosestShape{0};

void* RepTake(void* p, size_t size) {
    // A null result for zero bytes is no failure, since the C library may answer a request of size
    // 0 with null.
    if (!p && size) DBG_fn_vFatal("PHY: the physics allocator is out of memory (%zu bytes)\n", size);
    return p;
}

MATH_st_Vector RepVec(const NxVec3& v) { return {v.x, v.y, v.z}; }
NxVec3 RepNx(const MATH_st_Vector* v) { return NxVec3(v->x, v->y, v->z); }

// Tells whether a segment is too long or too short to cast along. The final test is written as a
// negated >= so that a NaN length, which compares false, is rejected too.
bool RepRejectedSegment(const NxVec3& d) {
    if (std::fabs(d.x) >= kRepHugeComponent || std::fabs(d.y) >= kRepHugeComponent ||
        std::fabs(d.z) >= kRepHugeComponent)
        return true;
    return !(d.magnitude() >= kRepMinLength);
}

const PHY_st_ShapeSet* RepShapeSetOf(const OBJ_cl_GameObject* o) {
    // The identity bit is tested before m_pstExtended is read, so the pointer is used only on
    // objects marked as extended.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstShapeSet;
}

// Fills a hit record from a layer hit; false for a hit to reject.
bool RepBuildHit(const NxRaycastHit& hit, PHY_st_RaycastHit* out, const PHY_st_ShapeInstance** instance) {
    // Shapes without userData have no instance record and cannot be reported. On a later
    // rejection, out and instance are already written, so a caller may use them only when the
    // result is true.
    if (!hit.shape || !hit.shape->userData) return false;
    const auto* si = static_cast<const PHY_st_ShapeInstance*>(hit.shape->userData);
    *instance = si;
    *out = PHY_st_RaycastHit{};
    out->m_ucFlags = PHY_k_HitValid;
    out->m_stImpact = RepVec(hit.worldImpact);
    out->m_stNormal = RepVec(hit.worldNormal);
    out->m_fDistance = hit.distance;
    out->m_poObject = si->m_poObject;
    if (out->m_poObject && (out->m_poObject->m_ucRuntimeFlags & kRepIgnoredByQueries)) return false;
    // A face index marks a hit on a mesh, where barycentric coordinates and face ids apply and
    // m_ucSecondIndex names the shape. Other hits are primitives, found through m_ucShapeIndex,
    // and take their surface ids from the object's shape set.
    if (hit.flags & NX_RAYCAST_FACE_INDEX) {
        out->m_fU = hit.u;
        out->m_fV = hit.v;
        out->m_ulFaceId = hit.faceID;
        out->m_ulInternalFaceId = hit.internalFaceID;
        out->m_ucIndex = si->m_ucSecondIndex;
        // Objects carry no collision-mesh list yet: no surface values.
        for (uint16_t& id : out->m_auwSurfaceIds) id = 0xFFFF;
    } else {
        out->m_ucFlags |= PHY_k_HitPrimitive;
        out->m_ucIndex = si->m_ucShapeIndex;
        const PHY_st_ShapeSet* set = RepShapeSetOf(out->m_poObject);
        const COL_st_Primitive* shape = set ? PHY_fn_pstGetShape(set, si->m_ucShapeIndex) : nullptr;
        // All eight ids are written in both cases, with 0xFFFF standing for no surface when the
        // object has no shape set or the shape is not found.
        for (int i = 0; i < 8; ++i) out->m_auwSurfaceIds[i] = shape ? shape->m_auwSurfaceIds[i] : 0xFFFF;
    }
    if (hit.flags & NX_RAYCAST_NORMAL) out->m_ucFlags |= PHY_k_HitNormal;
    out->m_ucPartIndex = si->m_ucPartIndex;
    return true;
}

}  // namespace

// ---- The allocator -------------------------------------------------------------------------------------------
void* PHY_cl_NovodexAllocator::mallocDEBUG(size_t size, const char*, int) { return RepTake(std::malloc(size), size); }
void* PHY_cl_NovodexAllocator::malloc(size_t size, NxMemoryType) { return RepTake(std::malloc(size), size); }
void* PHY_cl_NovodexAllocator::malloc(size_t size) { return RepTake(std::malloc(size), size); }
void* PHY_cl_NovodexAllocator::realloc(void* memory, size_t size) {
    return RepTake(std::realloc(memory, size), size);
}
void PHY_cl_NovodexAllocator::free(void* memory) { std::free(memory); }

NxUserAllocator* PHY_fn_poNewAllocator() {
    // The allocator object takes its own block straight from std::malloc, because it cannot serve
    // memory before it exists.
    void* block = RepTake(std::malloc(sizeof(PHY_cl_NovodexAllocator)), sizeof(PHY_cl_NovodexAllocator));
    return new (block) PHY_cl_NovodexAllocator();
}

void PHY_fn_vDeleteAllocator(NxUserAllocator* allocator) {
    if (!allocator) return;
    // Mirrors PHY_fn_poNewAllocator: the object was built in place in a malloc block, so it is
    // destroyed explicitly and the block goes back through std::free. A plain delete would not
    // match that allocation.
    allocator->~NxUserAllocator();
    std::free(allocator);
}

// ---- Trigger and notify ----------------------------------------------------------------------------------------
uint8_t PHY_fn_ucTriggerStatus(uint32_t status) {
    // Leaving wins over the other bits. Otherwise enter gives 1 and stay adds 4, so enter with
    // stay gives 5, stay alone 4, and leave with stay still 2.
    if (status & NX_TRIGGER_ON_LEAVE) return 2;
    uint8_t s = (status & NX_TRIGGER_ON_ENTER) ? 1 : 0;
    if (status & NX_TRIGGER_ON_STAY) s += 4;
    return s;
}

BAS_st_ArrayBase* PHY_fn_pstTriggerEventList(const OBJ_cl_GameObject* object) {
    const PHY_st_DynamicsObject* dynamics = OBJ_fn_pGetDynamicsPointer(object);
    // Only a rigid record has a state; the second kind's belongs elsewhere.
    return dynamics && dynamics->m_ucKind == PHY_k_DynamicsRigid ? dynamics->m_stState.m_pstArray : nullptr;
}

// Turns an SDK trigger callback into an event appended to the list of the object that owns the
// trigger shape. Both shapes need an instance record with an object, otherwise the event is
// dropped.
void PHY_cl_TriggerReport::onTrigger(NxShape& triggerShape, NxShape& otherShape, NxShapeFlag status) {
    const auto* trigger = static_cast<const PHY_st_ShapeInstance*>(triggerShape.userData);
    const auto* other = static_cast<const PHY_st_ShapeInstance*>(otherShape.userData);
    if (!trigger || !other || !other->m_poObject || !trigger->m_poObject) return;
    // An object without a dynamics state has no list: the event is dropped.
    BAS_st_ArrayBase* list = PHY_fn_pstTriggerEventList(trigger->m_poObject);
    if (!list) return;
    PHY_st_TriggerEvent e{};
    e.m_poOther = other->m_poObject;
    e.m_ucTriggerShape = trigger->m_ucShapeIndex;
    // A shape without a primitive index is identified by its second index instead, and
    // m_ucPrimitive below is 0 in that case. A reader needs that flag to know which of the two
    // numberings m_ucOtherShape uses.
    e.m_ucOtherShape = other->m_ucShapeIndex == PHY_k_NoIndex ? other->m_ucSecondIndex : other->m_ucShapeIndex;
    e.m_ucOtherPart = other->m_ucPartIndex;
    e.m_ucStatus = PHY_fn_ucTriggerStatus(static_cast<uint32_t>(status));
    e.m_ucPrimitive = other->m_ucShapeIndex == PHY_k_NoIndex ? 0 : 1;
    *static_cast<PHY_st_TriggerEvent*>(BAS_fn_pAppendRaw(list, sizeof(e))) = e;
}

bool PHY_cl_UserNotifyReport::onJointBreak(NxReal, NxJoint& brokenJoint) {
    // The record lets go of a broken joint, and the joint leaves the scene at
    // the flush after this fetch rather than at the scene's reset. A joint
    // without a record is already on its way out through whoever dropped it.
    auto* record = static_cast<PHY_st_JointRecord*>(brokenJoint.userData);
    if (!record) return true;
    // The links are cut in both directions before the release is queued, so neither the record nor
    // the joint still refers to the other when the flush releases the joint. A repeated callback
    // for this joint would stop at the null userData test.
    record->m_ucReleased = 1;
    record->m_poJoint = nullptr;
    brokenJoint.userData = nullptr;
    PHY_fn_vQueueLayerJointRelease(PHY_g_pstCommandQueue, &brokenJoint);
    return true;
}

NxUserTriggerReport* PHY_fn_poTriggerReport() { return &s_oRepTriggerReport; }
NxUserNotify* PHY_fn_poUserNotifyReport() { return &s_oRepUserNotify; }

// ---- Queries -----------------------------------------------------------------------------------------------------
bool RegisterRaycast::onHit(const NxRaycastHit& hit) {
    PHY_st_RaycastHit r;
    const PHY_st_ShapeInstance* si = nullptr;
    if (!RepBuildHit(hit, &r, &si)) return true;
    for (uint8_t i = 0; i < m_ucExcludedCount && m_ppoExcluded; ++i)
        if (m_ppoExcluded[i] == r.m_poObject) return true;
    // One shared bit in either word is enough: a shape word of 4 matches a request of 6, but a
    // shape word of 1 does not unless the second pair matches.
    if ((si->m_aulGroupsMask[0] & m_ulF0) || (si->m_aulGroupsMask[1] & m_ulF1)) {
        // Without a list the hit is still counted, so a caller can ask for the number alone.
        if (m_pstHits) BAS_fn_ulPushValue(m_pstHits, &r);
        ++m_ulHitCount;
    }
    return true;
}

// Casts from one point to another, collects the hits through RegisterRaycast, sorts them by
// distance and returns their count. The list is cleared before the arguments are checked, so a
// refused call leaves no hits from an earlier one. A return of 0 covers both a refused call and a
// clear path.
int32_t PHY_fn_lRaycastSegment(const MATH_st_Vector* from, const MATH_st_Vector* to, PHY_st_Scene* scene,
                               uint32_t f0, uint32_t f1, OBJ_cl_GameObject* const* excluded, uint8_t excludedCount,
                               BAS_st_Array<PHY_st_RaycastHit>* hits) {
    if (hits) BAS_fn_vClearArray(hits);
    if (!from || !to || !scene || !scene->m_poScene) return 0;
    RegisterRaycast report;
    report.m_pstHits = hits;
    report.m_ulF0 = f0;
    report.m_ulF1 = f1;
    report.m_ppoExcluded = excluded;
    report.m_ucExcludedCount = excludedCount;
    NxVec3 d = RepNx(to) - RepNx(from);
    if (RepRejectedSegment(d)) return 0;
    // normalize makes d a unit vector and returns the old length, which becomes the range of the
    // ray. From (0,0,0) to (0,0,5), d is (0,0,1) and the length 5.
    const float length = d.normalize();
    NxGroupsMask mask;
    // The requested groups go into the last two words because the scene filter set in
    // PHY_fn_vInitPhysics crosses them with the first two words of a shape's mask.
    mask.bits2 = f0;
    mask.bits3 = f1;
    scene->m_poScene->raycastAllShapes(NxRay(RepNx(from), d), report, NX_ALL_SHAPES, 0xFFFFFFFF, length, 0x7F,
                                       &mask);
    if (hits) {
        // Exchange passes until no swap: equal distances keep their order.
        PHY_st_RaycastHit* h = BAS_fn_pGetData(hits);
        // Distances 3, 1, 2 become 1, 2, 3 in the first pass, and the second pass finds nothing to
        // swap and ends the loop.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (uint32_t i = 1; i < hits->m_ulCount; ++i)
                if (h[i].m_fDistance < h[i - 1].m_fDistance) {
                    const PHY_st_RaycastHit t = h[i];
                    h[i] = h[i - 1];
                    h[i - 1] = t;
                    swapped = true;
                }
        }
    }
    return static_cast<int32_t>(report.m_ulHitCount);
}

// Tells whether anything in the given groups lies along direction, whose length is also the range:
// (0,0,10) looks 10 units up. Unlike the segment queries, a very short direction is still cast,
// only without being normalized, which avoids dividing by zero.
bool PHY_fn_bRaycastAny(const MATH_st_Vector* origin, const MATH_st_Vector* direction, uint32_t groups) {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!s || !s->m_poScene || !origin || !direction) return false;
    NxVec3 d = RepNx(direction);
    const float length = d.magnitude();
    if (length >= kRepMinLength) d *= 1.0f / length;
    NxGroupsMask mask;
    mask.bits2 = groups;
    return s->m_poScene->raycastAnyShape(NxRay(RepNx(origin), d), NX_ALL_SHAPES, 0xFFFFFFFF, length, &mask);
}

// Finds the nearest shape in group bit 1 and returns its instance record. The impact is zeroed
// first, so a miss leaves (0,0,0) there instead of an old value.
PHY_st_ShapeInstance* PHY_fn_pRaycastClosest(PHY_st_Scene* scene, const MATH_st_Vector* origin,
                                             const MATH_st_Vector* direction, MATH_st_Vector* impact) {
    if (impact) *impact = {0, 0, 0};
    if (!scene || !scene->m_poScene || !origin || !direction) return nullptr;
    NxVec3 d = RepNx(direction);
    const float length = d.magnitude();
    if (length >= kRepMinLength) d *= 1.0f / length;
    NxGroupsMask mask;
    mask.bits2 = 1;
    NxRaycastHit hit;
    NxShape* shape = scene->m_poScene->raycastClosestShape(NxRay(RepNx(origin), d), NX_ALL_SHAPES, hit, 0xFFFFFFFF,
                                                           length, 0x7F, &mask);
    // A nearest shape without a record counts as a miss, even if a shape with a record lies behind
    // it.
    if (!shape || !shape->userData) return nullptr;
    if (impact) *impact = RepVec(hit.worldImpact);
    auto* instance = static_cast<PHY_st_ShapeInstance*>(shape->userData);
    // Relaxed order is enough because the byte stands alone and publishes no other data. A miss
    // does not reach this line, so the index of the previous hit stays.
    g_ucRepLastClosestShape.store(instance->m_ucShapeIndex, std::memory_order_relaxed);
    return instance;
}

uint8_t PHY_fn_ucLastClosestShapeIndex() { return g_ucRepLastClosestShape.load(std::memory_order_relaxed); }

int32_t PHY_fn_lUtilCapsuleTest(const MATH_st_Vector* a, float ra, const MATH_st_Vector* b, const MATH_st_Vector* c,
                                float rb, const MATH_st_Vector* d) {
    if (!a || !b || !c || !d) return 0;
    const float reach = ra + rb;
    // Squares are compared so that no root is needed: radii 1 and 2 give a reach of 3, which
    // touches up to a squared distance of 9 inclusive. The sign test matters because a reach of -3
    // would also square to 9.
    const float squared = GEO_fn_fSqDistSegmentSegment(a, b, c, d);
    // NaN compares false: a capsule that is not a number touches nothing.
    return std::isfinite(reach) && reach >= 0.0f && squared <= reach * reach ? 1 : 0;
}

// Nearest hit between two points, with its position and normal. Either output may be null, and on
// a miss both keep their former contents, unlike the impact of PHY_fn_pRaycastClosest.
bool PHY_fn_bRaycastImpact(const MATH_st_Vector* from, const MATH_st_Vector* to, MATH_st_Vector* impact,
                           MATH_st_Vector* normal) {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!s || !s->m_poScene || !from || !to) return false;
    NxVec3 d = RepNx(to) - RepNx(from);
    if (RepRejectedSegment(d)) return false;
    const float length = d.normalize();
    NxGroupsMask mask;
    mask.bits2 = 1;
    NxRaycastHit hit;
    NxShape* shape =
        s->m_poScene->raycastClosestShape(NxRay(RepNx(from), d), NX_ALL_SHAPES, hit, 0xFFFFFFFF, length, 0x47, &mask);
    if (!shape || !shape->userData) return false;
    if (impact) *impact = RepVec(hit.worldImpact);
    if (normal) *normal = RepVec(hit.worldNormal);
    return true;
}

bool PHY_fn_bSweptSpheresIntersect(const MATH_st_Vector* c0, float r0, const MATH_st_Vector* v0,
                                   const MATH_st_Vector* c1, float r1, const MATH_st_Vector* v1) {
    NxUtilLib* util = NxGetUtilLib();
    // Without the utility library the answer is false, which a caller cannot tell from spheres
    // that do not meet.
    if (!util) return false;
    return util->NxSweptSpheresIntersect(NxSphere(RepNx(c0), r0), RepNx(v0), NxSphere(RepNx(c1), r1), RepNx(v1));
}

const float* PHY_fn_pGetTriListVertices(const PHY_cl_TriList* list) {
    // The cast below is valid only for kind 0, whose descriptor is a triangle mesh descriptor. The
    // returned vertices belong to the mesh, so they must not be freed or used after it is
    // released.
    if (!list || list->uc_Kind != 0 || !list->po_ShapeDesc) return nullptr;
    const NxTriangleMesh* mesh = static_cast<const NxTriangleMeshShapeDesc*>(list->po_ShapeDesc)->meshData;
    return mesh ? static_cast<const float*>(mesh->getBase(0, NX_ARRAY_VERTICES)) : nullptr;
}

bool PHY_fn_bRaycastMeshShape(NxShape* shape, const NxRay& ray, float maxDistance, NxRaycastHit* hit) {
    if (!shape || !hit || shape->getType() != NX_SHAPE_MESH) return false;
    // The last argument asks for the nearest contact on the mesh instead of the first one found.
    return shape->raycast(ray, maxDistance, 0x7F, *hit, false);
}

// The SDK may deliver the overlapping shapes in several batches. The count therefore adds up and
// m_ucFound stays set once the target has been seen; returning true asks for the next batch.
bool OverlapShapes::onEvent(NxU32 count, NxShape** shapes) {
    if (m_poTarget && !m_ucFound)
        for (NxU32 i = 0; i < count; ++i)
            if (shapes[i] == m_poTarget) m_ucFound = 1;
    m_ulShapeCount += count;
    return true;
}

// Drops the results of both shared query lists. PHY_fn_vInitPhysics ends with this, so a new scene
// does not start with hits that point at objects of the old one.
void PHY_fn_vEmptyQueryReports() {
    BAS_fn_vClearArray(&PHY_g_oObjectInSphereReport.m_stEntries);
    PHY_g_oObjectInSphereReport.m_ulFound = 0;
    BAS_fn_vClearArray(&PHY_g_stAllHits);
}

void PHY_fn_vFreeQueryReports() {
    BAS_fn_vFreeArray(&PHY_g_oObjectInSphereReport.m_stEntries);
    PHY_g_oObjectInSphereReport.m_ulFound = 0;
    BAS_fn_vFreeArray(&PHY_g_stAllHits);
}

void PHY_fn_vRelocateQueryReports() {
    BAS_fn_vRelocateArrayData(&PHY_g_oObjectInSphereReport.m_stEntries);
    BAS_fn_vRelocateArrayData(&PHY_g_stAllHits);
}

// ---- Contact levels ------------------------------------------------------------------------------------------------
namespace {

BAS_st_Array<PHY_st_ContactRecord>* RepNewContactList() {
    // The block arrives as raw memory, so the header is reset before any array function reads its
    // count or data pointer.
    auto* a = static_cast<BAS_st_Array<PHY_st_ContactRecord>*>(MEM_fn_pvAlloc(sizeof(BAS_st_Array<PHY_st_ContactRecord>)));
    *a = {};
    return a;
}

// Takes the address of the slot so that it can be nulled, which makes a second call harmless. The
// array's data goes before the header that points to it.
void RepFreeContactList(BAS_st_Array<PHY_st_ContactRecord>** list) {
    if (!*list) return;
    BAS_fn_vFreeArray(*list);
    MEM_fn_vFree(*list);
    *list = nullptr;
}

void RepPushGroups(PHY_st_ActorRecord* const* bodies, uint32_t count, uint32_t group) {
    for (uint32_t i = 0; bodies && i < count; ++i) {
        if (!bodies[i] || !bodies[i]->m_poActor) continue;
        // The group change goes through the command queue as two words, the actor pointer and the
        // group. Bodies without an actor are skipped.
        const PHY_tdul_Word w[2] = {PHY_fn_ulWordOfPointer(bodies[i]->m_poActor), group};
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandSetActorGroup, w, sizeof(w));
    }
}

}  // namespace

// Sets which contact lists a block keeps: level 0 has none, 1 the second, 2 both and 3 the first.
// Lists needed at both the old and the new level keep their contents, so going from 1 to 2 only
// adds the first. A level above 3 or equal to the current one changes nothing, not even the groups
// of the bodies.
void PHY_fn_vSetContactLevel(PHY_st_ContactBlock* block, uint8_t level, PHY_st_ActorRecord* const* bodies,
                             uint32_t bodyCount) {
    if (!block || level > 3 || level == block->m_ucLevel) return;
    const bool first = level >= 2, second = level == 1 || level == 2;
    if (!first) RepFreeContactList(&block->m_pstFirst);
    else if (!block->m_pstFirst) block->m_pstFirst = RepNewContactList();
    if (!second) RepFreeContactList(&block->m_pstSecond);
    else if (!block->m_pstSecond) block->m_pstSecond = RepNewContactList();
    block->m_ucLevel = level;
    // Any level above 0 puts the bodies in actor group 2, the group for which PHY_fn_vInitPhysics
    // enables pair reports; level 0 returns them to group 1.
    RepPushGroups(bodies, bodyCount, level ? 2 : 1);
}

void PHY_fn_vResetContactLevel(PHY_st_ContactBlock* block, PHY_st_ActorRecord* const* bodies, uint32_t bodyCount) {
    if (!block) return;
    if (block->m_ucLevel) {
        RepFreeContactList(&block->m_pstFirst);
        RepFreeContactList(&block->m_pstSecond);
        block->m_ucLevel = 0;
        RepPushGroups(bodies, bodyCount, 1);
    }
    // This is reset even when the level was already 0 and there was nothing else to undo.
    block->m_wValue = -1;
}
