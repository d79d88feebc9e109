// The relocation steps of a group's navshapes, of collision shape sets and of
// particle slots, run by a real heap compaction in a child process.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/particles/PAR.h"
#include "tests/kit/ParticleKit.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/engine/game/objects/ObjectCompactionKit.h"

namespace {

// Builds the group, its shapes and its particles, notes where the blocks lie, compacts, and then
// reaches them again from the group. A changed address shows that a block moved, and a known value
// read through the new pointer shows that its owner was updated with it.
bool CompactAndCheck() {
    void* hole = objectcompactionkit::openTablesAboveHole();

    // A group: one member and one navshape (with its network) standing on it.
    OBJ_cl_GameObject* member = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(member, 0x1);
    OBJ_fn_vAddReference(member);
    OBJ_fn_vAddReference(member);   // the group's
    NAV_st_Navshape* shape = NAV_fn_poNewNavshape();
    shape->m_uwFlags = NAV_k_NavshapeOwnsNetwork;
    shape->m_pvNetworkOrNavshape = NAV_fn_pstNewNetwork();
    NAV_fn_pstGetNavshapeNetwork(shape)->m_uwValue = 0x77;
    const NAV_st_Element element{member, 3, 3, 9, 9};
    BAS_fn_ulPushValue(&shape->m_stElements, &element);
    OBJ_cl_GameObject* group = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(group, OBJ_k_Id_LinkedObjects | OBJ_k_Id_ShapeSet | 0x1);
    OBJ_fn_vAddReference(group);
    // Room for the header plus two trailing pointers, one object and one navshape. The two counts
    // set below must add up to that number.
    const uint32_t size = uint32_t(offsetof(OBJ_st_LinkedObjects, apvEntries) + 2 * sizeof(void*));
    auto* linked = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(size));
    std::memset(linked, 0, size);
    linked->uwObjectCount = 1;
    linked->ucNavshapeCount = 1;
    // Objects come first and navshapes follow them, so with uwObjectCount 1 the navshape sits at
    // index 1.
    linked->apvEntries[0] = member;
    linked->apvEntries[1] = shape;
    group->m_pstExtended->pstLinkedObjects = linked;

    // Its collision shapes, and a particle system with slots in use.
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(2);
    COL_st_Primitive* ball = COL_fn_poNewPrimitive();
    const float sphere[] = {1.0f, 2.0f, 3.0f, 0.5f};
    COL_fn_vSetPrimitiveGeometry(ball, COL_k_PrimSphere, sphere, 4);
    // Slot 0 of the two stays empty, so the relocation also meets a null shape, which must still
    // be null afterwards.
    PHY_fn_vSetShape(set, ball, 1);
    OBJ_fn_vSetShapeSet(group, set);
    PAR_st_SystemModel* model = particlekit::newModel(3, 100);
    OBJ_fn_vSetParticleSystemModel(group, model);
    --model->m_uwRefCount;   // the object's reference only
    PAR_cl_ParticleSystemInstance* instance = group->m_pstExtended->pstParticles->m_pstInstance;
    instance->m_bVisible = 1;
    // One update of 0.1 with the instance visible fills the slots: the three live particles
    // counted after the compaction come from here.
    PAR_fn_vUpdateSystem(instance, 0, &MATH_g_stIdentityMatrix, 1.0f, 0.1f, false, nullptr, nullptr);

    // Kept as plain addresses for comparison. Once the heap has moved they must not be
    // dereferenced.
    const void* oldLinked = linked;
    const void* oldShape = shape;
    const void* oldSet = set;
    const void* oldBall = ball;
    const void* oldSlots = instance->m_pstSlots;

    // From here linked, shape, set, ball and instance hold old addresses. The group and member
    // pointers stay usable, so the checks below fetch the rest again through group.
    objectcompactionkit::compactObjectTables(hole);

    OBJ_st_Extended* e = group->m_pstExtended;
    linked = e->pstLinkedObjects;
    KIT_CHECK(linked != oldLinked);
    KIT_CHECK(linked->apvEntries[0] == member);
    shape = static_cast<NAV_st_Navshape*>(linked->apvEntries[1]);
    KIT_CHECK(shape != oldShape);
    // The anchor is a game object, which did not move, while the element that holds it belongs to
    // the moved navshape.
    KIT_CHECK(BAS_fn_pGetElement(&shape->m_stElements, 0)->poAnchor == member);
    KIT_CHECK(BAS_fn_pGetElement(&shape->m_stElements, 0)->ulValue == 9u);
    KIT_CHECK(NAV_fn_pstGetNavshapeNetwork(shape)->m_uwValue == 0x77);
    set = e->pstShapeSet;
    KIT_CHECK(set != oldSet);
    KIT_CHECK(PHY_fn_pstGetShape(set, 0) == nullptr);
    KIT_CHECK(PHY_fn_pstGetShape(set, 1) != oldBall);
    KIT_CHECK(PHY_fn_pstGetShape(set, 1)->m_afGeometry[2] == 3.0f);
    instance = e->pstParticles->m_pstInstance;
    KIT_CHECK(instance->m_pstSlots != oldSlots);
    KIT_CHECK(instance->m_lLiveCount == 3);
    // The back pointer has to name the particle record as the extension now sees it.
    KIT_CHECK(instance->m_pstOwner == e->pstParticles);

    KIT_CHECK(objectcompactionkit::heapHolds());
    // Everything still tears down cleanly, the navshape with the group.
    OBJ_fn_vReleaseGameObject(group, 1);
    // The group's release gave back the reference taken for its entry. This drops the member's
    // other one, which brings the live count to 0.
    OBJ_fn_vReleaseGameObject(member, 0);
    KIT_CHECK(OBJ_g_stObjectTable.m_ulLiveCount == 0);
    return objectcompactionkit::closeTablesAndFinish();
}

TEST(GroupRelocation, CompactionTranslatesNavshapesShapesAndParticles) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
