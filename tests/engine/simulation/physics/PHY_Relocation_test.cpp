// A heap compaction under a running scene: the scene record, its pools and
// contact report, the controller tables and the recorded commands that hold
// engine-heap pointers all move, and the next frame steps as before.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

OBJ_cl_GameObject* g_poRelObject;   // on the engine heap, named by a recorded command

void RelRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_poRelObject);
    PHY_fn_vRelocatePhysics();
}

class PhysicsRelocation : public physkit::SceneTest {
protected:
    bool StartScene() const override { return false; }

    bool CompactAndCheck() {
        void* hole = compactionkit::takeCompactionHole();
        PHY_fn_vCreateCommandQueue();
        PHY_st_Scene* oldScene = PHY_g_pstScene;
        KIT_CHECK(Scene() != nullptr);
        if (!Scene()) return false;

        // A controller, a body with a shape instance from the pool, and an
        // engine-heap object with a second-kind dynamics record.
        static MATH_st_Matrix s_astRelMatrices[2];
        static OBJ_cl_GameObject s_oRelOwner;
        s_astRelMatrices[0] = s_astRelMatrices[1] = MATH_g_stIdentityMatrix;
        s_oRelOwner = OBJ_cl_GameObject{};
        s_oRelOwner.m_ulIdentity = OBJ_k_Id_Matrix;
        s_oRelOwner.m_pvTransform = s_astRelMatrices;
        s_oRelOwner.m_ucRuntimeFlags = OBJ_k_Rt_Active;
        const MATH_st_Vector size{0.8f, 0.8f, 1.8f}, foot{0, 0, 5};
        KIT_CHECK(PHY_fn_pCreateController(&size, &s_oRelOwner, 0.1f, 0.7f, &foot) != nullptr);
        NxActor* body = Body(NxVec3(4, 0, 5));
        auto* instance = static_cast<PHY_st_ShapeInstance*>(PHY_fn_pvTakePoolEntry(PHY_g_pstScene->m_pstShapeInstancePool));
        instance->m_poShape = body->getShapes()[0];
        instance->m_poShape->userData = instance;
        auto* second = static_cast<PHY_st_DynamicsObject*>(std::calloc(1, sizeof(PHY_st_DynamicsObject)));
        second->m_ucKind = PHY_k_DynamicsSecond;
        second->m_fTime = 3.0f;
        g_poRelObject = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
        std::memset(static_cast<void*>(g_poRelObject), 0, sizeof(OBJ_cl_GameObject));
        g_poRelObject->m_ulIdentity = OBJ_k_Id_Dynamics;
        g_poRelObject->m_pstDynamics = second;

        // Recorded: the activation of the object and a group on the instance.
        PHY_fn_vSimulateTask();
        const PHY_tdul_Word activation[1] = {PHY_fn_ulWordOfPointer(g_poRelObject)};
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandObjectDeactivated, activation, sizeof(activation));
        const PHY_tdul_Word group[2] = {PHY_fn_ulWordOfPointer(instance), 5};
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 11, group, sizeof(group));
        const void* oldObject = g_poRelObject;

        compactionkit::compactThroughHole(hole, RelRelocateAll);
        MEM_g_stServices = MEM_k_stDefaultServices;

        KIT_CHECK(PHY_g_pstScene != oldScene, "the scene record moved");
        KIT_CHECK(g_poRelObject != oldObject, "the object moved");
        auto* moved = static_cast<PHY_st_ShapeInstance*>(body->getShapes()[0]->userData);
        KIT_CHECK(PHY_fn_uwPoolIndex(PHY_g_pstScene->m_pstShapeInstancePool, moved) == 0,
                  "the shape's user data follows its instance");
        KIT_CHECK(Scene()->getUserContactReport() == PHY_g_pstScene->m_poContactReport);
        KIT_CHECK(PHY_fn_pGetController(0) && PHY_fn_pGetController(0)->m_poOwner == &s_oRelOwner);
        KIT_CHECK(PHY_fn_poGetController(0) != nullptr);

        // The next frame steps and runs the recorded commands on the moved records.
        PHY_fn_vSimulate(PHY_fn_fFrameStep());
        PHY_fn_vFetchAfterAiTask();
        KIT_CHECK(PHY_g_pstCommandQueue->m_ulExecuted == 2);
        KIT_CHECK(second->m_fTime == 0.0f, "the activation reached the moved object");
        KIT_CHECK(body->getShapes()[0]->getGroup() == 5, "the group reached the moved instance's shape");
        KIT_CHECK(s_astRelMatrices[0].T.z == 5.0f, "the controller's owner was placed");
        MEM_fn_vFree(g_poRelObject);
        std::free(second);
        PHY_fn_vClosePhysics();
        return true;
    }
};

TEST_F(PhysicsRelocation, TheSceneMovesWithTheHeapAndStepsOn) { KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); }); }

}  // namespace
