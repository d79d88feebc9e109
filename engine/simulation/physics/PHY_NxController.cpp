// The slot layer of the character controllers and their hit report.
#include "engine/simulation/physics/detail/PHY_NxController.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "platform/physx/physx_api.h"

namespace {

// Null until the table is allocated and again after a purge; a null entry is an empty slot. The
// array itself lies in the engine heap, so its address has to be relocated when that memory moves.
NxController** s_ppoNxctlTable;

// The one controller manager of the program.
ControllerManager& NxctlManager() {
    static ControllerManager s_oManager;
    return s_oManager;
}

constexpr uint8_t nxctl_kPushFlag = 0x01;   // state flag: characters push this object's bodies
constexpr float nxctl_kGroundNormalZ = 0.86f;
// Passed to PhysX as the minimum travel distance, below which a move is dropped.
constexpr float nxctl_kMinDistance = 0.001f;

// Pushes free bodies a controller walks into and notes flat ground under a
// controller that moves straight down. Controllers do not push each other.
class MyReport final : public NxUserControllerHitReport {
public:
    // Both effects apply only to shapes whose game object has rigid dynamics; other hits leave
    // early. The push also needs the object's push flag, while the ground note does not. The
    // return value is the same on every path.
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override {
        const auto* si = hit.shape ? static_cast<const PHY_st_ShapeInstance*>(hit.shape->userData) : nullptr;
        OBJ_cl_GameObject* o = si ? si->m_poObject : nullptr;
        if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics) || !o->m_pstDynamics) return NX_ACTION_NONE;
        PHY_st_DynamicsObject* d = o->m_pstDynamics;
        if (d->m_ucKind != PHY_k_DynamicsRigid) return NX_ACTION_NONE;
        if (d->m_stState.m_ucFlags & nxctl_kPushFlag) {
            NxActor& actor = hit.shape->getActor();
            // Kinematic actors do not respond to impulses, so only freely simulated ones are
            // pushed.
            if (actor.isDynamic() && !actor.readBodyFlag(NX_BF_KINEMATIC)) {
                const float k = PHY_fn_fGetControllerPushForce(&actor, hit.controller);
                actor.wakeUp(0.4f);
                // The impulse follows the controller's motion rather than the contact normal:
                // direction (1, 0, 0) with k = 3 gives (3, 0, 0).
                actor.addForce(hit.dir * k, NX_IMPULSE, true);
            }
        }
        // Any sideways motion, however small, rules out the ground note. For a unit normal, z
        // above 0.86 means a slope of less than about 30.7 degrees.
        if (hit.dir.x == 0.0f && hit.dir.y == 0.0f && hit.dir.z < 0.0f && hit.worldNormal.z > nxctl_kGroundNormalZ)
            PHY_fn_vSetControllerGroundNormal(hit.controller, &hit.worldNormal);
        return NX_ACTION_NONE;
    }
    NxControllerAction onControllerHit(const NxControllersHit&) override { return NX_ACTION_NONE; }
};
MyReport s_oNxctlHitReport;

// The slot functions below go through this lookup, so a missing table, a slot out of range and an
// empty slot all look like a null controller to them.
NxController* NxctlAt(uint32_t slot) {
    return s_ppoNxctlTable && slot < PHY_k_NxControllerSlots ? s_ppoNxctlTable[slot] : nullptr;
}

// The type is checked before the downcast, so a box operation on a slot that holds a capsule does
// nothing.
NxBoxController* NxctlBox(uint32_t slot) {
    NxController* c = NxctlAt(slot);
    return c && c->getType() == NX_CONTROLLER_BOX ? static_cast<NxBoxController*>(c) : nullptr;
}

NxCapsuleController* NxctlCapsule(uint32_t slot) {
    NxController* c = NxctlAt(slot);
    return c && c->getType() == NX_CONTROLLER_CAPSULE ? static_cast<NxCapsuleController*>(c) : nullptr;
}

}  // namespace

// Has to run before controllers are created, because creation returns null without a table.
// Zeroing the memory marks every slot as empty.
void PHY_fn_vAllocControllerTable() {
    const uint32_t bytes = PHY_k_NxControllerSlots * sizeof(NxController*);
    if (s_ppoNxctlTable) MEM_fn_vFree(s_ppoNxctlTable);
    s_ppoNxctlTable = static_cast<NxController**>(MEM_fn_pvAlloc(bytes));
    std::memset(static_cast<void*>(s_ppoNxctlTable), 0, bytes);
}

NxController* PHY_fn_poGetController(uint32_t slot) { return NxctlAt(slot); }

NxActor* PHY_fn_poGetControllerActor(uint32_t slot) {
    NxController* c = NxctlAt(slot);
    return c ? c->getActor() : nullptr;
}

// Fills the descriptor for the requested kind, then the settings both kinds share, and stores the
// result in the slot. An unknown kind returns null and leaves the slot as it was.
NxController* PHY_fn_poCreateNxController(uint8_t kind, NxScene* scene, uint32_t slot, const MATH_st_Vector* position,
                                          const MATH_st_Vector* size, float stepOffset, float slopeLimit) {
    if (!s_ppoNxctlTable || slot >= PHY_k_NxControllerSlots || !scene || !position || !size) return nullptr;
    // Both descriptors are declared outside the branches because desc points to one of them until
    // the controller is created.
    NxBoxControllerDesc box;
    NxCapsuleControllerDesc capsule;
    NxControllerDesc* desc = nullptr;
    if (kind == PHY_k_NxControllerBox) {
        box.extents = NxVec3(size->x, size->y, size->z);
        desc = &box;
    } else if (kind == PHY_k_NxControllerCapsule) {
        capsule.radius = size->x;
        // size->z is half the height, so 0.6 gives 1.2. size->y is not used for a capsule.
        capsule.height = 2.0f * size->z;
        desc = &capsule;
    } else {
        return nullptr;
    }
    // The controller sits one skin width above the caller's position. The position setter adds the
    // same offset and the getter subtracts it, so these three must change together.
    desc->position.set(position->x, position->y, static_cast<double>(position->z) + PHY_k_ControllerSkinWidth);
    desc->upDirection = NX_Z;
    desc->slopeLimit = slopeLimit;
    desc->skinWidth = PHY_k_ControllerSkinWidth;
    desc->stepOffset = stepOffset;
    // PhysX keeps this pointer for later moves, so the report is a static object rather than a
    // local one.
    desc->callback = &s_oNxctlHitReport;
    desc->userData = nullptr;
    NxController* made = NxctlManager().createController(scene, *desc);
    // A failed creation stores null, and the slot then reads as empty.
    s_ppoNxctlTable[slot] = made;
    return made;
}

void PHY_fn_vReleaseNxController(uint32_t slot) {
    NxController* c = NxctlAt(slot);
    if (!c) return;
    NxctlManager().releaseController(*c);
    // Without this the slot would keep a dangling pointer, and a second release would pass it to
    // the manager.
    s_ppoNxctlTable[slot] = nullptr;
}

// The table holds only pointers; the controllers belong to the manager, which destroys them
// itself. Afterwards every slot lookup gives null until the table is allocated again.
void PHY_fn_vPurgeControllers() {
    if (s_ppoNxctlTable) MEM_fn_vFree(s_ppoNxctlTable);
    s_ppoNxctlTable = nullptr;
    NxctlManager().purgeControllers();
}

void PHY_fn_vUpdateControllers() { NxctlManager().updateControllers(); }

// Returns the PhysX collision flags of the move, or 0 when there is no controller or direction.
uint32_t PHY_fn_ulMoveController(uint32_t slot, const MATH_st_Vector* direction, float length, uint32_t activeGroups,
                                 float verticalTerm, bool sceneChanged) {
    NxController* c = NxctlAt(slot);
    if (!c || !direction) return 0;
    // PhysX controllers cache nearby geometry, so the change has to be reported before the move or
    // the move could test against stale shapes.
    if (sceneChanged) c->reportSceneChanged();
    // The vertical term is not scaled by length: direction (1, 0, 0), length 2 and term -0.5 give
    // (2, 0, -0.5).
    const NxVec3 d(direction->x * length, direction->y * length, direction->z * length + verticalTerm);
    NxU32 flags = 0;
    c->move(d, activeGroups, nxctl_kMinDistance, flags, 1.0f, nullptr);
    return flags;
}

// An empty slot gives the origin, which a caller cannot tell from a controller that really stands
// there.
void PHY_fn_vGetNxControllerPosition(uint32_t slot, MATH_st_Vector* out) {
    if (!out) return;
    NxController* c = NxctlAt(slot);
    if (!c) {
        *out = {0, 0, 0};
        return;
    }
    const NxExtendedVec3& p = c->getPosition();
    *out = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z) - PHY_k_ControllerSkinWidth};
}

void PHY_fn_vSetNxControllerPosition(uint32_t slot, const MATH_st_Vector* position) {
    NxController* c = NxctlAt(slot);
    if (!c || !position) return;
    c->setPosition(NxExtendedVec3(position->x, position->y, static_cast<double>(position->z) + PHY_k_ControllerSkinWidth));
}

void PHY_fn_vSetNxControllerStepOffset(uint32_t slot, float value) {
    if (NxController* c = NxctlAt(slot)) c->setStepOffset(value);
}

void PHY_fn_vResizeBoxController(uint32_t slot, const MATH_st_Vector* size) {
    NxBoxController* box = NxctlBox(slot);
    if (!box || !size) return;
    const NxVec3 now = box->getExtents();
    // The extents are set only when a component differs, which spares PhysX needless updates.
    if (now.x != size->x || now.y != size->y || now.z != size->z) box->setExtents(NxVec3(size->x, size->y, size->z));
}

void PHY_fn_vResizeCapsuleController(uint32_t slot, const MATH_st_Vector* size) {
    NxCapsuleController* capsule = NxctlCapsule(slot);
    if (!capsule || !size) return;
    // Radius and height are compared separately, so a change in one does not set the other again.
    if (capsule->getRadius() != size->x) capsule->setRadius(size->x);
    const float height = 2.0f * size->z;
    if (capsule->getHeight() != height) capsule->setHeight(height);
}

// Returns true when the box has the wanted size at the end, including when it had it already. The
// extents change only after both moves ran without a collision above.
bool PHY_fn_bGrowBoxController(uint32_t slot, const MATH_st_Vector* e) {
    NxBoxController* box = NxctlBox(slot);
    if (!box || !e) return false;
    const NxVec3 now = box->getExtents();
    if (now.x == e->x && now.y == e->y && now.z == e->z) return true;
    // Up by twice the growth and back down by it: the centre rises by the
    // growth, so that the bottom stays once the box is taller.
    const float d = e->z - now.z;
    NxU32 up = 0, down = 0;
    // With a half height growing from 1 to 1.5, d is 0.5: the box goes up 1 and down 0.5. The
    // centre ends 0.5 higher, and the bottom, now 1.5 below it, is where it was. The mask 3
    // selects collision groups 0 and 1.
    box->move(NxVec3(0, 0, 2.0f * d), 3, nxctl_kMinDistance, up, 1.0f, nullptr);
    box->move(NxVec3(0, 0, -d), 3, nxctl_kMinDistance, down, 1.0f, nullptr);
    if ((up | down) & NXCC_COLLISION_UP) return false;
    box->setExtents(NxVec3(e->x, e->y, e->z));
    return true;
}

// Changes the pointer only if it points into the moved range, and returns its value either way.
void* PHY_fn_vRelocatePointerInPlace(void** pointer) {
    if (!pointer) return nullptr;
    if (!MEM_fn_bIsOutsideMovedRange(*pointer)) MEM_fn_vRelocatePointer(pointer);
    return *pointer;
}

void PHY_fn_vRelocateControllerTablePointer() {
    PHY_fn_vRelocatePointerInPlace(reinterpret_cast<void**>(&s_ppoNxctlTable));
}

// The layer's controllers live outside the engine heap: only entries that lie
// in the moved range change.
void PHY_fn_vRelocateControllerTable() {
    // The table's own address must be corrected first, because the loop reads the entries through
    // it.
    PHY_fn_vRelocateControllerTablePointer();
    for (uint32_t i = 0; s_ppoNxctlTable && i < PHY_k_NxControllerSlots; ++i)
        PHY_fn_vRelocatePointerInPlace(reinterpret_cast<void**>(&s_ppoNxctlTable[i]));
}
