// The command queue: word counts, running at once or recording, flush order,
// the executor's guards, and pushes from several threads while recording.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

using physkit::Calls;
using physkit::Methods;
using Word = PHY_tdul_Word;

// Arguments travel as whole words, so a float has to go through the layer's encoder. A plain cast
// would convert the value instead, and static_cast<Word>(0.25f) would arrive as 0.
Word F(float f) { return PHY_fn_ulWordOfFloat(f); }
Word P(const void* p) { return PHY_fn_ulWordOfPointer(p); }

class PhysicsQueue : public physkit::SceneTest {};

TEST_F(PhysicsQueue, EveryCommandConsumesItsWordsRunningOrRecorded) {
    // Argument words after the id, by command id.
    const uint32_t expected[62] = {10, 1, 4, 8, 2, 2, 2, 2, 4, 3, 1, 2, 5, 4, 4, 17, 17, 17, 1, 4, 10,
                                   5,  13, 2, 1, 2, 5, 4, 4, 5, 5, 8, 8, 8, 8, 5, 5,  2,  2,  1, 1, 2,
                                   2,  2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 2, 2, 2, 5, 1, 17, 1};
    static_assert(sizeof(Word) == sizeof(void*), "a pointer fits one word");
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    // Leftovers of an earlier recording would add to the word counts and to the executed count
    // below, so the stream is emptied first.
    PHY_fn_vFlushCommands();
    // Null targets and zero values: nothing reaches the scene.
    const Word zeros[17] = {};
    // Command 59 writes this global from its argument, so the old value is kept here and put back
    // after the flush has run the recorded 59 as well.
    const bool continuous = PHY_g_bContinuousCD;
    physx_testing::ClearCallLog();
    // Each id is checked twice: run directly, where the return value is the words it consumed, and
    // recorded, where the stream must grow by those words plus one for the id. Command 22 returns
    // 13 and adds 14. The record flag is on just around the push, so the direct run of the next id
    // happens outside the window.
    for (uint32_t id = 0; id < 62; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(PHY_fn_ulExecuteCommand(id, zeros), expected[id]);
        q->m_ucRecord = 1;
        const uint32_t before = q->m_stWords.m_ulCount;
        EXPECT_EQ(PHY_fn_vPushCommand(q, id, zeros, expected[id] * sizeof(Word)), expected[id]);
        EXPECT_EQ(q->m_stWords.m_ulCount - before, 1 + expected[id]);
        q->m_ucRecord = 0;
    }
    EXPECT_EQ(PHY_fn_vFlushCommands(), 1u);
    PHY_g_bContinuousCD = continuous;   // command 59 with 0 turned it off
    // The flush finds each next id by skipping the previous command's words. One wrong entry in
    // the word table would put it on an argument instead of an id, and the count would hardly come
    // out at 62.
    EXPECT_EQ(q->m_ulExecuted, 62u);
    // Only the switch of command 59 reaches the layer, once: the flag changed
    // only the first time.
    EXPECT_EQ(Methods(), (std::vector<std::string>{"NxPhysicsSDK::setParameter"}));
    EXPECT_EQ(PHY_fn_ulExecuteCommand(62, zeros), 0u) << "no such command";
    EXPECT_EQ(PHY_fn_ulExecuteCommand(1000, zeros), 0u);

    // Pushes that would shift the stream record nothing: an unknown id, too
    // few or too many words, no words at all.
    kit::DbgCapture capture;
    // The record flag must be on here: these pushes test the checks made before words enter the
    // stream, and the zero count below proves that none of them left even an id behind.
    q->m_ucRecord = 1;
    const struct {
        uint32_t id, words;
        const Word* arguments;
    } bad[] = {{62, 2, zeros}, {50, 3, zeros}, {50, 5, zeros}, {18, 1, nullptr}};
    // A refused push still returns the number of words it was given, 3 for the short command 50,
    // so the return value alone does not tell a caller that nothing was recorded.
    for (const auto& b : bad) EXPECT_EQ(PHY_fn_vPushCommand(q, b.id, b.arguments, b.words * sizeof(Word)), b.words);
    EXPECT_EQ(q->m_stWords.m_ulCount, 0u);
    q->m_ucRecord = 0;
    EXPECT_TRUE(capture.contains(DBG_k_Error, "physics command 50 pushed with 3 words instead of 4"));
}

// The benchmark's stream: 100,000 commands of the usual mix pushed from an
// unaligned block record exactly their ids and words, grow the stream to the
// same capacity, and all run on the flush.
TEST_F(PhysicsQueue, ARecordedStreamHoldsExactlyThePushedWords) {
    // One round of these eight ids carries 4 + 13 + 4 + 2 + 1 + 8 + 5 + 1 = 38 argument words and
    // 8 ids, 46 words in all. The 12,500 rounds make 575,000 words.
    const uint32_t mix[] = {19, 22, 50, 47, 40, 31, 26, 61};
    std::vector<Word> words;
    for (int i = 0; i < 100000; ++i) {
        const uint32_t id = mix[i % 8];
        words.push_back(id);
        // Word 0 of each command stays 0, a null target, so the flush can run all of them without
        // a live actor. The other words differ by their position k, so an argument stored in the
        // wrong place shows in the memcmp.
        for (uint32_t k = 0; k < PHY_g_aucCommandWords[id]; ++k) words.push_back(k ? F(1.0f) + k : 0);
    }
    // One extra byte shifts the copy off word alignment. The push therefore has to copy its
    // arguments as bytes and may not rely on a Word pointer to the source.
    std::vector<uint8_t> unaligned(words.size() * sizeof(Word) + 1);
    std::memcpy(unaligned.data() + 1, words.data(), words.size() * sizeof(Word));
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    PHY_fn_vFlushCommands();
    // Freeing the array, not just emptying it, makes the growth start from nothing. The capacity
    // checked below depends on that start as well as on the sizes and order of the pushes.
    BAS_fn_vFreeArray(&q->m_stWords);
    q->m_ucRecord = 1;
    // The position counts words and the source address counts bytes after the odd first one. The
    // first command, id 19 with 4 arguments, reads its arguments from word 1 and moves on by 5 to
    // the id 22.
    for (size_t at = 0; at < words.size();) {
        const uint32_t id = static_cast<uint32_t>(words[at]);
        const uint32_t n = PHY_g_aucCommandWords[id];
        PHY_fn_vPushCommand(q, id, unaligned.data() + 1 + (at + 1) * sizeof(Word), n * sizeof(Word));
        at += 1 + n;
    }
    q->m_ucRecord = 0;
    ASSERT_EQ(q->m_stWords.m_ulCount, words.size());
    // The capacity follows from the array's growth steps for this very sequence of pushes. It
    // changes with the growth rule, the mix or the number of commands, even when the 575,000
    // recorded words are right.
    EXPECT_EQ(q->m_stWords.m_ulCapacity, 1049744u);
    EXPECT_EQ(std::memcmp(BAS_fn_pGetData(&q->m_stWords), words.data(), words.size() * sizeof(Word)), 0);
    EXPECT_EQ(PHY_fn_vFlushCommands(), 1u);
    EXPECT_EQ(q->m_ulExecuted, 100000u);
}

TEST_F(PhysicsQueue, APushOutsideTheWindowActsAtOnceAndRecordedOnesRunInOrder) {
    NxActor* body = Body(NxVec3(0, 0, 5));
    // Word 0 names the target actor and the three velocity components follow, which makes the four
    // words that command 50 takes.
    const Word velocity[4] = {P(body), F(1.0f), F(2.0f), F(3.0f)};
    EXPECT_EQ(PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 50, velocity, sizeof(velocity)), 4u);
    EXPECT_EQ(body->getLinearVelocity(), NxVec3(1, 2, 3));

    PHY_g_pstCommandQueue->m_ucRecord = 1;
    const Word position[4] = {P(body), F(1), F(0), F(5)};
    // After the actor come nine rotation words, here the identity, and then the translation (2, 0,
    // 5). Its x differs from the 1 of the position command so that the final place shows which of
    // the two ran last.
    Word pose[13] = {P(body), F(1), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(2), F(0), F(5)};
    const Word still[4] = {P(body), 0, 0, 0};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 19, position, sizeof(position));
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 22, pose, sizeof(pose));
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 50, still, sizeof(still));
    physx_testing::ClearCallLog();
    // Recording ends before the flush, as in the other tests here, and the commands then reach the
    // layer in push order.
    PHY_g_pstCommandQueue->m_ucRecord = 0;
    EXPECT_EQ(PHY_fn_vFlushCommands(), 1u);
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ulExecuted, 3u);
    EXPECT_EQ(Methods(), (std::vector<std::string>{"NxActor::setGlobalPosition", "NxActor::setGlobalPose",
                                                   "NxActor::setLinearVelocity"}));
    // The position command put the body at x = 1 and the pose, recorded after it, at x = 2.
    // Reversed order would leave 1.
    EXPECT_EQ(body->getGlobalPosition(), NxVec3(2, 0, 5));
    EXPECT_EQ(PHY_g_pstCommandQueue->m_stWords.m_ulCount, 0u);
    // The three commands took (1 + 4) + (1 + 13) + (1 + 4) = 24 words. The flush sets the count to
    // 0 but keeps the memory, so the next recording need not grow again.
    EXPECT_GE(PHY_g_pstCommandQueue->m_stWords.m_ulCapacity, 24u) << "the capacity stays";

    // An empty flush, and a rewound stream that never runs.
    EXPECT_EQ(PHY_fn_vFlushCommands(), 1u);
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ulExecuted, 0u);
    PHY_g_pstCommandQueue->m_ucRecord = 1;
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 50, velocity, sizeof(velocity));
    // Rewinding drops the recorded velocity (1, 2, 3) without running it. The body keeps the zero
    // velocity of the earlier flush, which the last check reads.
    PHY_fn_vRewindCommandQueue(PHY_g_pstCommandQueue);
    PHY_g_pstCommandQueue->m_ucRecord = 0;
    PHY_fn_vFlushCommands();
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ulExecuted, 0u);
    EXPECT_EQ(body->getLinearVelocity(), NxVec3(0, 0, 0));
}

TEST_F(PhysicsQueue, MassInertiaAndForcesFollowTheGuards) {
    NxActor* body = Body(NxVec3(0, 0, 5));
    physx_testing::ClearCallLog();
    // The words are the actor, the mass and three inertia components. A zero inertia is not passed
    // on, and the -0.0 demands a comparison by value: it equals 0.0, but its bits are not all
    // zero.
    const Word signedZero[5] = {P(body), F(3.0f), F(0.0f), F(-0.0f), F(0.0f)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 26, signedZero, sizeof(signedZero));
    EXPECT_EQ(Methods(), std::vector<std::string>{"NxActor::setMass"});
    EXPECT_EQ(body->getMass(), 3.0f);
    // One component other than zero is enough for the inertia to be set, and it is then set whole,
    // zeros included: (0, 1, 0).
    const Word inertia[5] = {P(body), F(4.0f), F(0.0f), F(1.0f), F(0.0f)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 26, inertia, sizeof(inertia));
    EXPECT_EQ(body->getMassSpaceInertiaTensor(), NxVec3(0, 1, 0));

    NxActor* kinematic = Body(NxVec3(5, 0, 5), true);
    NxSphereShapeDesc sphere;
    NxActor* fixed = Static(sphere, NxVec3(-5, 0, 0));
    // Each tail plus the actor gives the command's full word count: 5 for ids 29, 30, 35 and 36,
    // and 8 for 31 to 34. A wrong length would be refused at the push, and the silence expected
    // below would then prove nothing.
    const struct {
        uint32_t id;
        std::vector<Word> tail;   // after the actor
    } forces[] = {
        {29, {F(1), F(0), F(0), 0}}, {30, {F(1), F(0), F(0), 0}}, {31, {F(1), F(0), F(0), F(0), F(0), F(1), 0}},
        {32, {F(1), F(0), F(0), F(0), F(0), F(1), 0}}, {33, {F(1), F(0), F(0), F(0), F(0), F(1), 0}},
        {34, {F(1), F(0), F(0), F(0), F(0), F(1), 0}}, {35, {F(0), F(0), F(1), 0}}, {36, {F(0), F(0), F(1), 0}},
    };
    physx_testing::ClearCallLog();
    for (const auto& f : forces) {
        for (NxActor* a : {kinematic, fixed}) {
            std::vector<Word> w{P(a)};
            w.insert(w.end(), f.tail.begin(), f.tail.end());
            PHY_fn_vPushCommand(PHY_g_pstCommandQueue, f.id, w.data(), static_cast<uint32_t>(w.size() * sizeof(Word)));
        }
    }
    EXPECT_TRUE(physx_testing::CallLog().empty()) << "no force reaches a kinematic or static actor";
    // The same eight commands go to a free body. This shows that the silence before came from the
    // kind of actor and not from commands that do nothing.
    for (const auto& f : forces) {
        std::vector<Word> w{P(body)};
        w.insert(w.end(), f.tail.begin(), f.tail.end());
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, f.id, w.data(), static_cast<uint32_t>(w.size() * sizeof(Word)));
    }
    EXPECT_EQ(physx_testing::CallLog().size(), 8u) << "a free body takes all eight";

    // A kinematic actor is moved to its target; a free one is placed.
    physx_testing::ClearCallLog();
    const Word k[4] = {P(kinematic), F(5), F(1), F(5)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 19, k, sizeof(k));
    EXPECT_EQ(Methods(), std::vector<std::string>{"NxActor::moveGlobalPosition"});
}

TEST_F(PhysicsQueue, NullTargetsDoNothing) {
    const Word none[17] = {};
    physx_testing::ClearCallLog();
    const uint32_t ids[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 22, 26, 29, 39, 45, 46, 47, 50, 52, 53, 54, 55, 58, 60, 61};
    for (uint32_t id : ids) PHY_fn_ulExecuteCommand(id, none);
    // A record or instance whose layer object is gone.
    PHY_st_ActorRecord record{};
    PHY_st_ShapeInstance instance{};
    const Word r[2] = {P(&record), 1};
    const Word s[5] = {P(&instance), 1, 2, 3, 4};
    PHY_fn_ulExecuteCommand(45, r);
    PHY_fn_ulExecuteCommand(46, r);
    PHY_fn_ulExecuteCommand(12, s);
    const Word pair[4] = {P(PHY_g_pstScene), P(&record), P(&record), 1};
    PHY_fn_ulExecuteCommand(53, pair);
    EXPECT_TRUE(physx_testing::CallLog().empty());
    // The groups copy in the instance stays untouched too when the shape is gone. Applied, the
    // words 1, 2, 3, 4 would have left the low word of the first value here, a 2.
    EXPECT_EQ(instance.m_aulGroupsMask[0], 0u);
}

TEST_F(PhysicsQueue, ShapeAndSceneCommandsReachTheirTargets) {
    NxActor* body = Body(NxVec3(0, 0, 5));
    PHY_st_ShapeInstance instance{};
    instance.m_poShape = body->getShapes()[0];
    // Groups: two 64-bit values, each high word first.
    const Word masks[5] = {P(&instance), 0x1, 0x0000000C, 0x2, 0x3};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 12, masks, sizeof(masks));
    const NxGroupsMask m = instance.m_poShape->getGroupsMask();
    EXPECT_EQ(m.bits0, 0x0Cu);
    EXPECT_EQ(m.bits1, 0x1u);
    EXPECT_EQ(m.bits2, 0x3u);
    EXPECT_EQ(m.bits3, 0x2u);
    EXPECT_EQ(instance.m_aulGroupsMask[0], 0x0Cu);
    // The group is cut out of the same word: 0xC shifted right by 2 is 3, and the one bit kept of
    // it gives 1.
    EXPECT_EQ(instance.m_poShape->getGroup(), 1) << "bits 2.. of the first value, one bit wide";
    // A material index past the scene's becomes the default.
    const Word material[2] = {P(&instance), 40};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 6, material, sizeof(material));
    EXPECT_EQ(instance.m_poShape->getMaterial(), 0);
    // A box's size is given whole.
    const Word size[4] = {P(&instance), F(2), F(4), F(6)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 8, size, sizeof(size));
    EXPECT_EQ(instance.m_poShape->isBox()->getDimensions(), NxVec3(4, 8, 12));
    const Word radius[2] = {P(&instance), F(3)};
    physx_testing::ClearCallLog();
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 7, radius, sizeof(radius));
    EXPECT_TRUE(physx_testing::CallLog().empty()) << "not a sphere";
    // The default material of the scene.
    const Word restitution[2] = {P(PHY_g_pstScene), F(0.25f)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 55, restitution, sizeof(restitution));
    EXPECT_EQ(Scene()->getMaterialFromIndex(0)->getRestitution(), 0.25f);
}

TEST_F(PhysicsQueue, PushesFromFourThreadsWhileRecordingAreAllFlushed) {
    NxActor* body = Body(NxVec3(0, 0, 5));
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    q->m_ucRecord = 1;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([q, body, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Odd turns push command 47 with 2 words and even turns command 22 with 13. The
                // mixed lengths make a push that is not written as one block break the walk over
                // the stream.
                if (i % 2) {
                    const Word group[2] = {P(body), static_cast<Word>(t)};
                    PHY_fn_vPushCommand(q, 47, group, sizeof(group));
                } else {
                    const Word pose[13] = {P(body), F(1), 0, 0, 0, F(1), 0, 0, 0, F(1), F(static_cast<float>(t)), 0, F(5)};
                    PHY_fn_vPushCommand(q, 22, pose, sizeof(pose));
                }
            }
        });
    // The threads must have ended before the count is read and recording is switched off; a push
    // still under way could otherwise land on either side of the window.
    for (std::thread& t : threads) t.join();
    // Each thread pushes 1,000 commands of 1 + 2 words and 1,000 of 1 + 13, so four threads give 4
    // * 1000 * 17 = 68,000 words. A lost update would make it fewer.
    EXPECT_EQ(q->m_stWords.m_ulCount, 4u * (kPerThread / 2) * (3 + 14));
    q->m_ucRecord = 0;
    physx_testing::ClearCallLog();
    PHY_fn_vFlushCommands();
    EXPECT_EQ(q->m_ulExecuted, 4u * kPerThread);
    EXPECT_EQ(physx_testing::CallCount("setGroup"), 4u * kPerThread / 2);
    EXPECT_EQ(physx_testing::CallCount("setGlobalPose"), 4u * kPerThread / 2);
}

TEST_F(PhysicsQueue, TheActivationCommandActivatesTheKindItFinds) {
    PHY_st_DynamicsObject rigid{}, second{};
    rigid.m_ucKind = PHY_k_DynamicsRigid;
    second.m_ucKind = PHY_k_DynamicsSecond;
    second.m_fTime = 4.0f;
    OBJ_cl_GameObject a{}, b{}, c{};
    a.m_ulIdentity = b.m_ulIdentity = OBJ_k_Id_Dynamics;
    a.m_pstDynamics = &rigid;
    b.m_pstDynamics = &second;
    c.m_pstDynamics = &rigid;   // without the identity bit
    // The object without the identity bit goes first. It shares the rigid record with the second
    // object, so the check that the record is still inactive has to come before that one activates
    // it.
    for (OBJ_cl_GameObject* o : {&c, &a, &b}) {
        const Word w[1] = {P(o)};
        // Going by its effect, this command activates despite its name: it sets the active flag of
        // a rigid record and puts the time of a second-kind record back to 0.
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandObjectDeactivated, w, sizeof(w));
        if (o == &c) {
            EXPECT_EQ(rigid.m_ucFlags & PHY_k_DynamicsActive, 0);
        }
    }
    EXPECT_EQ(rigid.m_ucFlags & PHY_k_DynamicsActive, PHY_k_DynamicsActive);
    EXPECT_EQ(second.m_fTime, 0.0f);
}

}  // namespace
