#pragma once
// The test side of the physics layer: the call log, failures to inject,
// contact pairs to inject, and read-backs of what the interface cannot answer
// (the scene descriptor as created, the sub-steps of the last simulate, the
// objects still alive). Only tests include this header.
#include <string>
#include <vector>

#include "platform/physx/detail/physx.h"

namespace physx_testing {

// ---- The call log -----------------------------------------------------------------------------------
// One line per call on the SDK, scenes, actors, shapes and materials:
// "Interface::method(arguments)", the receiver first, objects by their labels
// ("actor#3"), floats in shortest round-trip form; " [simulating]" ends the
// line of a call made between simulate and fetchResults. The log keeps the
// latest 65,536 calls, and the messages the latest 65,536 or so (older halves
// are dropped).
// Pure getters are not logged: the engine reads poses and values every frame.
std::vector<std::string> CallLog();
// Lines whose method is `method` ("NxScene::createActor" or "createActor") or
// that name `object` (a label such as "actor#3").
std::vector<std::string> CallsTo(const char* method);
std::vector<std::string> CallsNaming(const std::string& label);
size_t CallCount(const char* method);
void ClearCallLog();
// The label an object has in the log ("scene#1", "actor#3", "shape#7",
// "material#2"); empty for an unknown pointer.
std::string Label(const void* object);

// ---- Messages -----------------------------------------------------------------------------------------
// Every message the layer reported (refused descriptors, damaged data), also
// sent to the output stream given to NxCreatePhysicsSDK.
std::vector<std::string> Messages();
void ClearMessages();

// ---- Injected failures ----------------------------------------------------------------------------------
// The next `count` calls of the method ("NxCreatePhysicsSDK", "createScene",
// "createActor", "createShape", "createMaterial", ...; with or without the
// interface) answer null, false or an error, after `skip` successful ones.
void FailCall(const char* method, unsigned count = 1, unsigned skip = 0);
void ClearFailures();

// ---- Read-backs -----------------------------------------------------------------------------------------
// The descriptor a scene was created with (its bounds and limits pointers
// point into the scene).
NxSceneDesc CreatedSceneDesc(NxScene* scene);
// Sub-steps the last simulate ran, and their length.
NxU32 SubStepsRun(NxScene* scene);
NxReal SubStepLength(NxScene* scene);
// Time kept for the next simulate under fixed timing.
NxReal AccumulatedTime(NxScene* scene);
// Objects the layer keeps alive (SDK, scenes, actors, shapes, materials).
int LiveObjectCount();

// ---- Sweeps --------------------------------------------------------------------------------------------
// The sweeps the controllers use, against the shapes the groups (and the mask,
// when given) let through: the first time of contact as a fraction of the
// motion, the contact point and the surface normal (toward the volume).
struct SweepResult {
    NxReal t = 1;
    NxVec3 point, normal;
    NxShape* shape = nullptr;
};
bool SweepCapsule(NxScene* scene, const NxCapsule& capsule, const NxVec3& motion, SweepResult& result,
                  NxU32 activeGroups = 0xffffffff, const NxGroupsMask* groupsMask = nullptr);
// An axis-aligned box.
bool SweepBox(NxScene* scene, const NxBounds3& box, const NxVec3& motion, SweepResult& result,
              NxU32 activeGroups = 0xffffffff, const NxGroupsMask* groupsMask = nullptr);

// ---- Controllers ----------------------------------------------------------------------------------------
// The descriptor a controller was created with, and the sharpness of its
// last move.
const NxControllerDesc* ControllerDescriptor(NxController* controller);
NxReal ControllerSharpness(NxController* controller);

// ---- Injected contacts ----------------------------------------------------------------------------------
// Builds a contact stream in the layer's own layout, read back with
// NxContactStreamIterator: pairs of shapes, their patches, their points.
class ContactStreamBuilder {
public:
    // `shapeFlags` says which extra entries each point carries
    // (NX_SF_POINT_CONTACT_FORCE: a normal force; NX_SF_FEATURE_INDICES: two
    // feature indices).
    void BeginPair(NxShape* shape0, NxShape* shape1, NxU32 shapeFlags);
    void BeginPatch(const NxVec3& normal);
    void AddPoint(const NxVec3& point, NxReal separation, NxReal normalForce = 0, NxU32 feature0 = 0,
                  NxU32 feature1 = 0);
    std::vector<NxU32> Finish() const;

private:
    std::vector<NxU32> words_;
    size_t pairs_ = 0;
    size_t pairStart_ = 0, patchStart_ = 0;
    NxU32 pairFlags_ = 0;
    bool inPair_ = false, inPatch_ = false;
};
// Delivered to the scene's contact report at the next fetch, after the
// step's own pairs.
void InjectContactPair(NxScene* scene, NxActor* actor0, NxActor* actor1, NxU32 events,
                       const std::vector<NxU32>& stream);

// Breaks a joint now, as the step would: it stops acting, reports broken, and
// onJointBreak follows at the next fetch (after the step's own breaks).
void BreakJoint(NxJoint* joint);

}  // namespace physx_testing
