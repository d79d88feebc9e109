// The SDK object, the call log, injected failures and contacts, changes
// held while simulating, report order, and queries from several threads.
#include <atomic>
#include <thread>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;

// Drives the SDK layer through its public calls and checks the outcome against a text log of those
// calls, counts of live objects, and reports delivered to listeners. Tests that count references
// or allocations create and release their own SDK, while the others use the scene their fixture
// provides. A test that compares log contents clears the log first, and listeners and allocators
// must outlive the scene that points to them. The step cycle matters throughout: simulate opens a
// step, changes made then are held, and fetchResults publishes them and delivers reports.
class PhysxLog : public physxkit::Fixture {};

// One object fills all three listener roles with empty handlers, so it can be registered where a
// test cares only about the registration call. The log writes such a pointer as "user", which
// keeps the expected text free of addresses.
class NoReports final : public NxUserContactReport, public NxUserTriggerReport, public NxUserNotify {
public:
    void onContactNotify(NxContactPair&, NxU32) override {}
    void onTrigger(NxShape&, NxShape&, NxShapeFlag) override {}
    bool onJointBreak(NxReal, NxJoint&) override { return true; }
    void onWake(NxActor**, NxU32) override {}
    void onSleep(NxActor**, NxU32) override {}
};

// The engine's start sequence, read back from the log line by line.
TEST(PhysxStart, TheEnginesStartSequenceReadsBackFromTheLog) {
    // Declared before the SDK is created and still alive after its release, since the SDK
    // allocates and frees through it.
    physxkit::CountingAllocator allocator;
    NoReports reports;
    // Has to come before the SDK is created, because the creation call is itself the first
    // expected line.
    physx_testing::ClearCallLog();
    NxPhysicsSDKDesc sdkDesc;
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(0x02060200, &allocator, nullptr, sdkDesc, nullptr);
    ASSERT_NE(sdk, nullptr);
    sdk->setParameter(NX_SKIN_WIDTH, 0.005f);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -1.0f);
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.1f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, 0.1f);
    sdk->setParameter(NX_DYN_FRICT_SCALING, 1.0f);
    sdk->setParameter(NX_STA_FRICT_SCALING, 1.0f);
    sdk->setParameter(NX_CONTINUOUS_CD, 1.0f);
    sdk->setParameter(NX_ADAPTIVE_FORCE, 0.0f);
    NxSceneDesc desc;
    desc.gravity = NxVec3(0, 0, -9.81f);
    // Floats are logged with enough digits to identify them, so 1/60 appears as 0.016666668.
    desc.maxTimestep = 1.0f / 60.0f;
    desc.maxIter = 8;
    desc.timeStepMethod = NX_TIMESTEP_FIXED;
    // Logged in decimal, as the 64 at the end of the createScene line.
    desc.flags = 0x40;
    NxScene* scene = sdk->createScene(desc);
    ASSERT_NE(scene, nullptr);
    scene->setFilterOps(NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_SWAP_AND);
    scene->setFilterBool(true);
    scene->setFilterConstant0(NxGroupsMask());
    scene->setFilterConstant1(NxGroupsMask());
    // Material 0 exists as soon as the scene does. This lookup has no line in the expected list,
    // and neither do the getters used further down.
    NxMaterial* standard = scene->getMaterialFromIndex(0);
    ASSERT_NE(standard, nullptr);
    standard->setStaticFriction(0.5f);
    standard->setDynamicFriction(0.5f);
    standard->setRestitution(0.0f);
    standard->setFrictionCombineMode(NX_CM_MULTIPLY);
    scene->setUserContactReport(&reports);
    scene->setUserTriggerReport(&reports);
    scene->setUserNotify(&reports);
    scene->setActorGroupPairFlags(1, 2, 14);
    scene->setActorGroupPairFlags(2, 2, 14);
    // The whole log is compared, so an extra, missing or reordered call fails just as a wrong
    // argument does. Enumerators appear as their numbers, and objects as a kind with a counter.
    const std::vector<std::string> expected = {
        "NxCreatePhysicsSDK(0x2060200, user, null, {65536, 256, 2048, 0})",
        "NxPhysicsSDK::setParameter(sdk#1, 1, 0.005)",
        "NxPhysicsSDK::setParameter(sdk#1, 4, -1)",
        "NxPhysicsSDK::setParameter(sdk#1, 2, 0.1)",
        "NxPhysicsSDK::setParameter(sdk#1, 3, 0.1)",
        "NxPhysicsSDK::setParameter(sdk#1, 5, 1)",
        "NxPhysicsSDK::setParameter(sdk#1, 6, 1)",
        "NxPhysicsSDK::setParameter(sdk#1, 8, 1)",
        "NxPhysicsSDK::setParameter(sdk#1, 68, 0)",
        "NxPhysicsSDK::createScene(sdk#1, (0, 0, -9.81), 0.016666668, 8, 0, 0, 64)",
        "NxScene::setFilterOps(scene#1, 1, 1, 6)",
        "NxScene::setFilterBool(scene#1, true)",
        "NxScene::setFilterConstant0(scene#1, {0, 0, 0, 0})",
        "NxScene::setFilterConstant1(scene#1, {0, 0, 0, 0})",
        "NxMaterial::setStaticFriction(material#1, 0.5)",
        "NxMaterial::setDynamicFriction(material#1, 0.5)",
        "NxMaterial::setRestitution(material#1, 0)",
        "NxMaterial::setFrictionCombineMode(material#1, 2)",
        "NxScene::setUserContactReport(scene#1, user)",
        "NxScene::setUserTriggerReport(scene#1, user)",
        "NxScene::setUserNotify(scene#1, user)",
        "NxScene::setActorGroupPairFlags(scene#1, 1, 2, 14)",
        "NxScene::setActorGroupPairFlags(scene#1, 2, 2, 14)",
    };
    EXPECT_EQ(physx_testing::CallLog(), expected);
    // Read back as set.
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_SKIN_WIDTH), 0.005f);
    EXPECT_EQ(physx_testing::CreatedSceneDesc(scene).flags, 0x40u);
    // The flags were set for the pair (1, 2) and are read as (2, 1): the order of the groups does
    // not matter.
    EXPECT_EQ(scene->getActorGroupPairFlags(2, 1), 14u);
    EXPECT_EQ(standard->getFrictionCombineMode(), NX_CM_MULTIPLY);
    // Matching by bare method name finds the eight setters, and the getParameter call above does
    // not add to them.
    EXPECT_EQ(physx_testing::CallsTo("setParameter").size(), 8u);
    EXPECT_EQ(physx_testing::CallsNaming("material#1").size(), 4u);
    // The scene and its material are not released one by one; releasing the SDK takes them along,
    // as the live count of zero shows.
    sdk->release();
    EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
    EXPECT_EQ(allocator.allocations, allocator.frees);
    // Without this check the equality above would also hold for an allocator that was never used,
    // as 0 == 0.
    EXPECT_GT(allocator.allocations, 0);
}

TEST(PhysxStart, OneSdkPerProcessAndOnlyItsVersion) {
    NxSDKCreateError error = NXCE_NO_ERROR;
    // The refused call leaves no SDK behind, so the creation that follows is a first one.
    EXPECT_EQ(NxCreatePhysicsSDK(0x02070000, nullptr, nullptr, NxPhysicsSDKDesc(), &error), nullptr);
    EXPECT_EQ(error, NXCE_WRONG_VERSION);
    NxPhysicsSDK* first = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, NXCE_NO_ERROR);
    NxPhysicsSDK* second = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    // A second creation returns the same object and adds a reference, so two releases are needed
    // to destroy it.
    EXPECT_EQ(second, first);
    first->release();
    EXPECT_EQ(physx_testing::LiveObjectCount(), 1);  // one reference left
    NxSceneDesc desc;
    desc.simType = NX_SIMULATION_HW;
    // The scene is requested through the second pointer after the first was released, so the
    // object must still be working on its remaining reference.
    EXPECT_EQ(second->createScene(desc), nullptr);  // software only
    second->release();
    EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
}

TEST(PhysxStart, InjectedFailuresAnswerNull) {
    // With no numbers given, one call fails and the next goes through, which is why the same
    // creation succeeds a few lines down.
    physx_testing::FailCall("NxCreatePhysicsSDK");
    NxSDKCreateError error = NXCE_NO_ERROR;
    EXPECT_EQ(NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), &error), nullptr);
    EXPECT_NE(error, NXCE_NO_ERROR);
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    ASSERT_NE(sdk, nullptr);
    // The name may be given with its class, as here, or as the bare method, as for createActor
    // below.
    physx_testing::FailCall("NxPhysicsSDK::createScene");
    NxSceneDesc desc;
    EXPECT_EQ(sdk->createScene(desc), nullptr);
    NxScene* scene = sdk->createScene(desc);
    ASSERT_NE(scene, nullptr);
    // The second actor creation fails, the first and third succeed.
    physx_testing::FailCall("createActor", 1, 1);
    NxSphereShapeDesc sphere;
    NxActorDesc actor;
    actor.shapes.pushBack(&sphere);
    EXPECT_NE(scene->createActor(actor), nullptr);
    EXPECT_EQ(scene->createActor(actor), nullptr);
    EXPECT_NE(scene->createActor(actor), nullptr);
    // Two failures and none skipped, so the third attempt is the first to succeed.
    physx_testing::FailCall("createMaterial", 2);
    NxMaterialDesc material;
    EXPECT_EQ(scene->createMaterial(material), nullptr);
    EXPECT_EQ(scene->createMaterial(material), nullptr);
    NxMaterial* made = scene->createMaterial(material);
    ASSERT_NE(made, nullptr);
    // The failed attempts used up no index: the third call still gets 1, right after the default
    // material at 0.
    EXPECT_EQ(made->getMaterialIndex(), 1);
    physx_testing::FailCall("createShape");
    // An actor that already exists can be refused a further shape.
    EXPECT_EQ(scene->getActors()[0]->createShape(sphere), nullptr);
    // Three creations were tried and one failed, and the failure left no half-made actor in the
    // count.
    EXPECT_EQ(scene->getNbActors(), 2u);
    sdk->release();
    EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
}

TEST_F(PhysxLog, MaterialsTakeIndicesAndReadBack) {
    EXPECT_EQ(scene->getNbMaterials(), 1u);
    // The value is one past the last index in use: with only material 0 present it reads 1.
    EXPECT_EQ(scene->getHighestMaterialIndex(), 1);
    NxMaterialDesc desc;
    desc.dynamicFriction = 0.25f;
    desc.staticFriction = 0.75f;
    desc.restitution = 0.5f;
    desc.flags = NX_MF_ANISOTROPIC;
    desc.dirOfAnisotropy = NxVec3(0, 1, 0);
    desc.restitutionCombineMode = NX_CM_MAX;
    // The descriptor holds only a pointer to the spring, so the spring has to stay alive for as
    // long as the descriptor is used to create materials.
    NxSpringDesc spring{10, 2, 0.5f};
    desc.spring = &spring;
    NxMaterial* a = scene->createMaterial(desc);
    NxMaterial* b = scene->createMaterial(NxMaterialDesc());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getMaterialIndex(), 1);
    EXPECT_EQ(b->getMaterialIndex(), 2);
    EXPECT_EQ(scene->getHighestMaterialIndex(), 3);
    NxMaterialDesc back;
    a->saveToDesc(back);
    EXPECT_FLOAT_EQ(back.dynamicFriction, 0.25f);
    EXPECT_FLOAT_EQ(back.staticFriction, 0.75f);
    EXPECT_EQ(back.restitutionCombineMode, NX_CM_MAX);
    EXPECT_EQ(back.dirOfAnisotropy, NxVec3(0, 1, 0));
    NxSpringDesc springBack;
    ASSERT_TRUE(a->getSpring(springBack));
    EXPECT_FLOAT_EQ(springBack.spring, 10);
    // A material created without a spring answers false.
    EXPECT_FALSE(b->getSpring(springBack));
    // A released index is taken again; the highest index follows.
    scene->releaseMaterial(*a);
    EXPECT_EQ(scene->getMaterialFromIndex(1), nullptr);
    // Materials 0 and 2 remain, so index 1 is a hole that looks up as null.
    EXPECT_EQ(scene->getNbMaterials(), 2u);
    NxMaterial* c = scene->createMaterial(NxMaterialDesc());
    // The hole is filled before a new index is opened.
    EXPECT_EQ(c->getMaterialIndex(), 1);
    scene->releaseMaterial(*b);
    // With index 2 gone the last one in use is 1, so the value drops to 2.
    EXPECT_EQ(scene->getHighestMaterialIndex(), 2);
    // Only this field differs from the descriptor that worked above. Restitution must lie between
    // 0 and 1, so 2 is refused.
    desc.restitution = 2;
    EXPECT_EQ(scene->createMaterial(desc), nullptr);
}

TEST_F(PhysxLog, ChangesWhileSimulatingApplyAfterTheFetch) {
    NxSphereShapeDesc sphere;
    // Gravity is off, so the ball moves only if the velocity set below takes effect.
    NxActor* ball = Body(sphere, At({0, 0, 0}), 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_NE(ball, nullptr);
    physx_testing::ClearCallLog();
    scene->simulate(1.0f / 60.0f);
    // Asks without blocking; true means that a step is open and its results can be fetched.
    EXPECT_TRUE(scene->checkResults(NX_RIGID_BODY_FINISHED, false));
    ball->setLinearVelocity({1, 0, 0});
    NxActor* late = Static(sphere, At({10, 0, 0}));
    // The new actor's pointer is valid at once, even though counts and queries do not include it
    // yet.
    ASSERT_NE(late, nullptr);
    // Until the fetch: the state published before, queries included.
    EXPECT_EQ(ball->getLinearVelocity(), NxVec3());
    EXPECT_EQ(scene->getNbActors(), 1u);
    // The ray runs straight down through the place of the late sphere at x = 10. It must miss now
    // and hit after the fetch.
    EXPECT_FALSE(scene->raycastAnyShape(NxRay({10, 0, 5}, {0, 0, -1}), NX_ALL_SHAPES));
    EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
    // Once fetched, the step is closed and there are no results to ask about.
    EXPECT_FALSE(scene->checkResults(NX_RIGID_BODY_FINISHED, false));
    EXPECT_EQ(ball->getLinearVelocity(), NxVec3(1, 0, 0));
    EXPECT_EQ(ball->getGlobalPosition(), NxVec3(0, 0, 0));  // the step ran before the change
    EXPECT_EQ(scene->getNbActors(), 2u);
    EXPECT_TRUE(scene->raycastAnyShape(NxRay({10, 0, 5}, {0, 0, -1}), NX_ALL_SHAPES));
    const auto marked = physx_testing::CallsTo("setLinearVelocity");
    ASSERT_EQ(marked.size(), 1u);
    // The log marks a call made during an open step with a suffix, and the call is logged once,
    // not again when it is applied.
    EXPECT_EQ(marked[0], "NxActor::setLinearVelocity(" + physx_testing::Label(ball) + ", (1, 0, 0)) [simulating]");
    Run(1);
    // The next step is the first to move the ball with the held velocity.
    EXPECT_GT(ball->getGlobalPosition().x, 0);
    EXPECT_FALSE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));  // nothing to fetch
}

// A running program logs every frame: the log stays bounded and keeps the
// newest calls, in order.
TEST_F(PhysxLog, AFullLogKeepsTheLatestCalls) {
    physx_testing::ClearCallLog();
    // Each call carries its own number, so the log's first and last lines tell which calls were
    // kept. Whole numbers of this size are exact in a float.
    for (int i = 1; i <= 70000; ++i) scene->setGravity(NxVec3(0, 0, static_cast<float>(i)));
    const auto log = physx_testing::CallLog();
    ASSERT_EQ(log.size(), 65536u);
    const std::string prefix = "NxScene::setGravity(" + physx_testing::Label(scene) + ", (0, 0, ";
    // 70000 - 65536 = 4464 calls were dropped, so the oldest one left is number 4465.
    EXPECT_EQ(log.front(), prefix + "4465))");
    EXPECT_EQ(log.back(), prefix + "70000))");
    // The count covers what the log still holds, not every call ever made.
    EXPECT_EQ(physx_testing::CallCount("setGravity"), 65536u);
}

TEST(PhysxStart, ReleasingWhileSimulatingFreesEverything) {
    physxkit::CountingAllocator allocator;
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator);
    ASSERT_NE(sdk, nullptr);
    NxSceneDesc desc;
    NxScene* scene = sdk->createScene(desc);
    ControllerManager manager;
    NxCapsuleControllerDesc capsule;
    capsule.radius = 0.5f;
    capsule.height = 1;
    ASSERT_NE(manager.createController(scene, capsule), nullptr);
    // Opens a step that is never fetched, so the SDK is released with a change still waiting.
    scene->simulate(1.0f / 60.0f);
    NxSphereShapeDesc sphere;
    NxActorDesc actor;
    actor.shapes.pushBack(&sphere);
    ASSERT_NE(scene->createActor(actor), nullptr);  // held until a fetch that never comes
    sdk->release();
    manager.purgeControllers();  // after its scene: nothing left to free, no crash
    // Checked only after the purge, so that controllers count as well as the scene's own objects.
    EXPECT_EQ(physx_testing::LiveObjectCount(), 0);
    EXPECT_EQ(allocator.allocations, allocator.frees);
}

// Records deliveries as text: order gets one word for each callback, and walked gets a line for
// each pair, patch and point found in a contact stream. Comparing the two vectors with literal
// lists checks the sequence and the contents together.
class OrderLog final : public NxUserContactReport, public NxUserTriggerReport, public NxUserNotify {
public:
    void onContactNotify(NxContactPair& pair, NxU32 events) override {
        order.push_back("contact");
        // The stream nests three deep, so each loop must advance its own level before the getters
        // of that level are read.
        NxContactStreamIterator it(pair.stream);
        while (it.goNextPair()) {
            walked.push_back("pair " + std::to_string(it.getNumPatches()));
            while (it.goNextPatch()) {
                // The cast drops the fraction, which is enough here because the test's normals
                // have a z of 1 or -1.
                walked.push_back("patch " + std::to_string(it.getNumPoints()) + " n.z " +
                                 std::to_string(static_cast<int>(it.getPatchNormal().z)));
                while (it.goNextPoint()) {
                    std::string point = "point " + std::to_string(static_cast<int>(it.getPoint().x)) + " sep " +
                                        std::to_string(it.getSeparation());
                    // Force and feature indices are present only if the pair's flags say so, so
                    // they are read and printed only then.
                    if (it.getShapeFlags() & NX_SF_POINT_CONTACT_FORCE)
                        point += " force " + std::to_string(static_cast<int>(it.getPointNormalForce()));
                    if (it.getShapeFlags() & NX_SF_FEATURE_INDICES)
                        point += " features " + std::to_string(it.getFeatureIndex0()) + "," +
                                 std::to_string(it.getFeatureIndex1());
                    walked.push_back(point);
                }
            }
        }
    }
    void onTrigger(NxShape&, NxShape&, NxShapeFlag) override { order.push_back("trigger"); }
    bool onJointBreak(NxReal, NxJoint&) override {
        order.push_back("joint");
        return false;
    }
    void onWake(NxActor**, NxU32) override { order.push_back("wake"); }
    void onSleep(NxActor**, NxU32) override { order.push_back("sleep"); }
    std::vector<std::string> order, walked;
};

TEST_F(PhysxLog, ReportsComeInOrderAndInjectedStreamsWalk) {
    OrderLog log;
    scene->setUserContactReport(&log);
    scene->setUserTriggerReport(&log);
    scene->setUserNotify(&log);
    NxBoxShapeDesc zone;
    zone.shapeFlags = NX_TRIGGER_ENABLE;
    NxActor* gate = Static(zone, At({0, 0, 0}));
    NxSphereShapeDesc sphere;
    sphere.radius = 0.2f;
    NxActor* ball = Body(sphere, At({0, 0, 0}), 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
    // Both are centred on the origin, so the ball is inside the trigger from the start.
    ASSERT_TRUE(gate && ball);
    ball->wakeUp(0.001f);  // asleep after the first sub-step
    physx_testing::ContactStreamBuilder builder;
    // The flags belong to the whole pair and apply to every point added until the next BeginPair.
    builder.BeginPair(gate->getShapes()[0], ball->getShapes()[0], NX_SF_POINT_CONTACT_FORCE | NX_SF_FEATURE_INDICES);
    builder.BeginPatch({0, 0, 1});
    builder.AddPoint({1, 0, 0}, -0.5f, 7, 3, 4);
    builder.AddPoint({2, 0, 0}, 0.25f, 8, 5, 6);
    builder.BeginPatch({0, 0, -1});
    // The force and features left out here default to zero and are still printed, because the
    // pair's flags ask for them.
    builder.AddPoint({3, 0, 0}, 0);
    // The same two shapes again with no flags: its point line ends after the separation.
    builder.BeginPair(gate->getShapes()[0], ball->getShapes()[0], 0);
    builder.BeginPatch({0, 0, 1});
    builder.AddPoint({4, 0, 0}, -1);
    // The pair is held until the next fetch and then arrives through the ordinary contact
    // callback.
    physx_testing::InjectContactPair(scene, gate, ball, NX_NOTIFY_ON_TOUCH, builder.Finish());
    Run(1);
    // The order within one fetch is fixed: sleep events, then triggers, then contacts.
    EXPECT_EQ(log.order, (std::vector<std::string>{"sleep", "trigger", "contact"}));
    EXPECT_EQ(log.walked, (std::vector<std::string>{
                              "pair 2",
                              "patch 2 n.z 1",
                              "point 1 sep -0.500000 force 7 features 3,4",
                              "point 2 sep 0.250000 force 8 features 5,6",
                              "patch 1 n.z -1",
                              "point 3 sep 0.000000 force 0 features 0,0",
                              "pair 1",
                              "patch 1 n.z 1",
                              "point 4 sep -1.000000",
                          }));
    // Delivered once.
    log.order.clear();
    Run(1);
    // Neither the sleep event nor the injected contact is repeated; only the trigger reports
    // again.
    EXPECT_EQ(log.order, (std::vector<std::string>{"trigger"}));  // the sleeping ball stays inside
    scene->setUserContactReport(nullptr);
    scene->setUserTriggerReport(nullptr);
    scene->setUserNotify(nullptr);
}

TEST_F(PhysxLog, StreamWalkSkipsWhatTheReaderLeaves) {
    physx_testing::ContactStreamBuilder builder;
    // The shapes may be null because this walk never asks for them.
    builder.BeginPair(nullptr, nullptr, NX_SF_POINT_CONTACT_FORCE);
    builder.BeginPatch({1, 0, 0});
    builder.AddPoint({1, 1, 1}, 0, 1);
    builder.AddPoint({2, 2, 2}, 0, 2);
    builder.BeginPair(nullptr, nullptr, 0);
    builder.BeginPatch({0, 1, 0});
    builder.AddPoint({9, 9, 9}, -2);
    const std::vector<NxU32> stream = builder.Finish();
    NxContactStreamIterator it(stream.data());
    EXPECT_EQ(it.getNumPairs(), 2u);
    ASSERT_TRUE(it.goNextPair());
    ASSERT_TRUE(it.goNextPatch());
    ASSERT_TRUE(it.goNextPoint());  // one point read, one left
    // Moving to the next pair has to step over the unread point of the first one. Otherwise its
    // data would be taken for the next pair's header.
    ASSERT_TRUE(it.goNextPair());
    ASSERT_TRUE(it.goNextPatch());
    EXPECT_EQ(it.getPatchNormal(), NxVec3(0, 1, 0));
    ASSERT_TRUE(it.goNextPoint());
    EXPECT_EQ(it.getPoint(), NxVec3(9, 9, 9));
    EXPECT_FLOAT_EQ(it.getSeparation(), -2);
    // Running out of points does not slip into other data, and the pair level ends too.
    EXPECT_FALSE(it.goNextPoint());
    EXPECT_FALSE(it.goNextPair());
    NxContactStreamIterator empty(physx_testing::ContactStreamBuilder().Finish().data());
    EXPECT_FALSE(empty.goNextPair());
}

TEST_F(PhysxLog, RaycastsFromFourThreadsWhileAnotherSimulates) {
    Ground(0);
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    std::vector<NxActor*> crates;
    // The crates stand at x = 0, 2, 4 up to 38, and four of them lie under the readers' rays.
    for (int i = 0; i < 20; ++i) crates.push_back(Body(box, At({static_cast<float>(i) * 2, 0, 3})));
    // Readers query while the scene is open: from before simulate until just
    // before the fetch, which only runs once no reader is inside a query.
    std::atomic<bool> stop{false}, open{false};
    std::atomic<int> busy{0}, queries{0}, misses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied, because the loop variable changes and ends while the
        // threads run. All else is shared by reference and outlives them, as they are joined
        // below.
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                if (!open.load()) {
                    std::this_thread::yield();
                    continue;
                }
                // The reader announces itself first and then looks at open again. If the main
                // thread closed the scene in between, either it sees busy above zero and waits, or
                // the reader sees the closed flag and backs out without a query.
                busy.fetch_add(1);
                if (open.load()) {
                    NxRaycastHit hit;
                    // Thread t looks straight down at x = 2t, so the four rays fall at 0, 2, 4 and
                    // 6.
                    const NxRay ray({static_cast<float>(t) * 2, 0, 10}, {0, 0, -1});
                    if (!scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit)) misses.fetch_add(1);
                    // The answer is not checked; this adds a second kind of query, running level
                    // just above the ground.
                    scene->raycastAnyShape(NxRay({-5, 0, 0.25f}, {1, 0, 0}), NX_ALL_SHAPES);
                    queries.fetch_add(1);
                }
                busy.fetch_sub(1);
            }
        });
    }
    for (int frame = 0; frame < 20; ++frame) {
        // Read while the scene is closed and no reader is busy, so the number is stable. The wait
        // below then asks for four more queries in this frame, from whichever threads get there.
        const int before = queries.load();
        open.store(true);
        scene->simulate(1.0f / 60.0f);
        while (queries.load() < before + 4) std::this_thread::yield();
        // Closing comes before the wait on busy. In the other order new readers could keep
        // entering, and the fetch could run beside a query.
        open.store(false);
        while (busy.load() != 0) std::this_thread::yield();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    // Readers see this even while the scene is closed, because their waiting branch goes back to
    // the loop condition.
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(misses.load(), 0);  // a crate or the ground is always under each ray
}

}  // namespace
