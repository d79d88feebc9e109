/*
 * Gives each test its own SDK and scene and checks at the end that both went away without leaks.
 * SetUp hands the SDK an allocator that counts and an output that keeps messages, then creates a
 * scene whose gravity pulls along -z. Tests place actors through the fixture's helpers and step
 * the scene with Run. TearDown releases the SDK first and only then compares the counts, because
 * blocks still held by a live SDK would look like leaks.
 */
#pragma once
// Shared by the physics layer's tests: a counting allocator, a fixture with
// an SDK and a scene, and helpers that build actors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/physx/detail/physx.h"
#include "platform/physx/physx_testing.h"

namespace physxkit {

// Counts what the layer takes from the engine's allocator.
class CountingAllocator final : public NxUserAllocator {
public:
    void* mallocDEBUG(size_t size, const char*, int) override { return Take(size); }
    void* malloc(size_t size, NxMemoryType) override { return Take(size); }
    void* malloc(size_t size) override { return Take(size); }
    void* realloc(void* memory, size_t size) override {
        // Only a null pointer makes a new block. Resizing an existing one leaves a single block to
        // free, so counting it would upset the balance with frees.
        if (!memory) ++allocations;
        return std::realloc(memory, size);
    }
    void free(void* memory) override {
        // A null pointer releases nothing and was never counted as an allocation.
        if (memory) ++frees;
        std::free(memory);
    }
    int allocations = 0;
    int frees = 0;

private:
    void* Take(size_t size) {
        ++allocations;
        return std::malloc(size);
    }
};

class CollectingOutput final : public NxUserOutputStream {
public:
    void reportError(NxErrorCode, const char* message, const char*, int) override { messages.push_back(message); }
    NxAssertResponse reportAssertViolation(const char* message, const char*, int) override {
        messages.push_back(message);
        return NX_AR_CONTINUE;
    }
    void print(const char* message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Sets the translation alone; the rotation stays as the default constructor leaves it, which
// callers use as unturned.
inline NxMat34 At(const NxVec3& position) {
    NxMat34 pose;
    pose.t = position;
    return pose;
}

// A rotation of `angle` radians about a unit axis.
inline NxMat33 Rotation(const NxVec3& axis, float angle) {
    NxQuat q;
    q.fromAngleAxisFast(angle, axis);
    NxMat33 m;
    m.fromQuat(q);
    return m;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        physx_testing::ClearFailures();
        physx_testing::ClearMessages();
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator, &output);
        ASSERT_NE(sdk, nullptr);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, 0, -9.81f);
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override {
        physx_testing::ClearFailures();
        if (sdk) sdk->release();
        EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
        EXPECT_EQ(allocator.allocations, allocator.frees);
    }

    NxActor* Static(const NxShapeDesc& shape, const NxMat34& pose = NxMat34()) {
        NxActorDesc desc;
        // The list holds a pointer to the caller's shape descriptor, so that must live until
        // createActor returns; the cast only fits the list's non-const element type.
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(&shape));
        desc.globalPose = pose;
        return scene->createActor(desc);
    }
    NxActor* Body(const NxShapeDesc& shape, const NxMat34& pose, float density = 1.0f, NxU32 bodyFlags = 0x900) {
        NxBodyDesc body;
        body.flags = bodyFlags;
        NxActorDesc desc;
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(&shape));
        // Points at the local descriptor above, which is enough because the actor is created
        // before this function returns.
        desc.body = &body;
        desc.density = density;
        desc.globalPose = pose;
        return scene->createActor(desc);
    }
    NxActor* Ground(float z = 0) {
        NxPlaneShapeDesc plane;
        plane.normal = NxVec3(0, 0, 1);
        plane.d = z;
        return Static(plane);
    }
    // Runs `frames` simulate/fetch cycles of `dt`.
    void Run(int frames, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) {
            // The order matters: simulate starts the step, flushStream sends it off, and
            // fetchResults waits for its end, so poses read after Run are those of the last step.
            scene->simulate(dt);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
    }

    CountingAllocator allocator;
    CollectingOutput output;
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
};

}  // namespace physxkit
