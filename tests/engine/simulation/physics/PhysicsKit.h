#pragma once
// Shared by the physics tests: a fixture that starts the engine's scene on
// the physics layer with a timer of its own and world services the test
// fills, and helpers that read the layer's call log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "platform/physx/physx_testing.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace physkit {

// "Interface::method" of each log line, in order.
inline std::vector<std::string> Methods() {
    std::vector<std::string> out;
    for (const std::string& line : physx_testing::CallLog()) out.push_back(line.substr(0, line.find('(')));
    return out;
}

// Lines of the log that call `method`, the receiver's label replaced by "*".
inline std::vector<std::string> Calls(const char* method) {
    std::vector<std::string> out;
    for (std::string line : physx_testing::CallsTo(method)) {
        const size_t open = line.find('('), hash = line.find('#', open);
        const size_t end = line.find_first_of(",)", open);
        if (hash != std::string::npos && hash < end) line.replace(open + 1, end - open - 1, "*");
        out.push_back(line);
    }
    return out;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        physx_testing::ClearFailures();
        physx_testing::ClearCallLog();
        savedTimer = TIM_g_pstTimer;
        timer = TIM_st_Timer{};
        timer.m_fRawFrameDelta = 1.0f / 60.0f;
        timer.m_fTimeScale = 1.0f;
        timer.m_fAppliedTimeScale = 1.0f;
        TIM_g_pstTimer = &timer;
        if (StartScene()) PHY_fn_vCreateCommandQueue();
    }
    void TearDown() override {
        PHY_fn_vClosePhysics();
        TIM_g_pstTimer = savedTimer;
        physx_testing::ClearFailures();
        EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
    }
    virtual bool StartScene() const { return true; }

    NxScene* Scene() const { return PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr; }

    // A dynamic box body at a position; kinematic on request.
    NxActor* Body(const NxVec3& at, bool kinematic = false) {
        NxBoxShapeDesc box;
        box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        NxBodyDesc body;
        if (kinematic) body.flags |= NX_BF_KINEMATIC;
        NxActorDesc desc;
        desc.shapes.pushBack(&box);
        desc.body = &body;
        desc.density = 1.0f;
        desc.globalPose.t = at;
        return Scene()->createActor(desc);
    }
    NxActor* Static(const NxShapeDesc& shape, const NxVec3& at) {
        NxActorDesc desc;
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(&shape));
        desc.globalPose.t = at;
        return Scene()->createActor(desc);
    }

    TIM_st_Timer timer{};
    TIM_st_Timer* savedTimer = nullptr;
};

// The command words that `push` records: each id followed by its words. The
// queue is left rewound and no longer recording.
inline std::vector<PHY_tdul_Word> Recorded(const std::function<void()>& push) {
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    PHY_fn_vRewindCommandQueue(q);
    q->m_ucRecord = 1;
    push();
    const PHY_tdul_Word* data = BAS_fn_pGetData(&q->m_stWords);
    std::vector<PHY_tdul_Word> out(data, data + q->m_stWords.m_ulCount);
    PHY_fn_vRewindCommandQueue(q);
    q->m_ucRecord = 0;
    return out;
}

// A game object with a matrix at a height, in a world, holding a dynamics
// record for the definition.
struct DynObject {
    explicit DynObject(const std::vector<dynwrite::Config>& configs, float z = 2.0f) {
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        matrices[0].T.z = z;
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        object.m_pvTransform = matrices;
        object.m_ucRuntimeFlags = 0x01;
        const std::vector<uint8_t> bytes = dynwrite::definition(configs);
        ByteReader r(bytes.data(), bytes.size());
        dynamics = PHY_fn_pNewEmbeddedDynamicsRef(r);
        object.m_pstDynamics = dynamics;
    }
    ~DynObject() { PHY_fn_vReleaseDynamicsObject(dynamics); }
    PHY_st_DynamicsState* state() const { return &dynamics->m_stState; }
    PHY_st_ActorRecord* body(uint32_t i) const { return state()->m_ppstBodies[i]; }
    NxActor* actor(uint32_t i) const { return body(i) ? body(i)->m_poActor : nullptr; }
    float z() const { return matrices[0].T.z; }
    // The object's collision primitives: the set, through the object's
    // extension (the test keeps the set's reference).
    void UseShapeSet(PHY_st_ShapeSet* set) {
        extended.pstShapeSet = set;
        object.m_pstExtended = &extended;
        object.m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet;
    }

    MATH_st_Matrix matrices[2];
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
    PHY_st_DynamicsObject* dynamics = nullptr;
};

// A new primitive of the kind and geometry.
inline COL_st_Primitive* NewPrimitive(uint8_t kind, const std::vector<float>& geometry) {
    COL_st_Primitive* prim = COL_fn_poNewPrimitive();
    COL_fn_vSetPrimitiveGeometry(prim, kind, geometry.data(), uint32_t(geometry.size()));
    return prim;
}

// A shape set of the given slots with the primitive in slot 0, holding one
// reference for the test.
inline PHY_st_ShapeSet* NewHeldShapeSet(uint16_t slots, COL_st_Primitive* prim) {
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(slots);
    ++set->m_uwReferenceCount;
    PHY_fn_vSetShape(set, prim, 0);
    return set;
}

// Activation and the fetch that builds the configuration, then the fetch
// that runs the commands the build recorded.
inline void StartDynamics(DynObject& o) {
    PHY_fn_vActivateDynamics(o.dynamics);
    OBJ_cl_GameObject* list[1] = {&o.object};
    PHY_fn_vDynamicsFetchTask(list, 1);
    PHY_fn_vFlushCommands();
}

}  // namespace physkit
