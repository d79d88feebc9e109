// The animation frame: which objects are selected and how they are cut
// into batches (weights, groups kept whole, the 336-entry table), frame
// skipping, groups and their end, a member's copy of its owner's root, and
// the deferral of reference changes while two players run on two threads.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_FrameManager.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/ServiceKit.h"

namespace {

// An active, animated, shown object with its animation component.
struct TestObject {
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extension{};
    ACT_st_AnimComponent* component = nullptr;

    // The defaults pass the selection test and give the object something to play, so a test only
    // changes the one property it is about. The cost is the weight used when batches are cut.
    explicit TestObject(uint16_t cost = 1) {
        component = ACT_fn_pNewAnimComponent();
        component->m_uwCost = cost;
        component->m_uwStateFlags = 0;
        // The address is made up and only has to differ from null; nothing may read through it.
        // The destructor sets it back to null before the component is deleted.
        component->m_pstList = reinterpret_cast<ACT_st_AnimSetList*>(uintptr_t(0x4000));   // has something to play
        object.m_ulIdentity = OBJ_k_Id_Animation | OBJ_k_Id_Extended;
        object.m_pstExtended = &extension;
        extension.pstAnimation = component;
        object.m_ucRuntimeFlags = OBJ_k_Rt_Active;
        object.m_ulControl = OBJ_k_Ctl_Animated | OBJ_k_Ctl_Shown;
        // Status bit 0 lets an object through even when bit 13 would hold it out, so the cases
        // about seeing and holding out have to replace this value.
        object.m_uwStatus = 0x0001;
    }
    ~TestObject() {
        component->m_pstList = nullptr;
        ACT_fn_vDeleteAnimComponent(component);
    }
    // A copy would delete the same component twice, and its object would still point to the
    // extension of the first.
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;
};

class FrameTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // The begin and end calls take no manager, so the new one has to be in the global before a
        // test runs them. m is the same pointer, kept for short.
        ACT_g_pstFrameManager = ACT_fn_poCreateFrameManager();
        m = ACT_g_pstFrameManager;
    }
    void TearDown() override {
        // Groups and the deferral switch are module-wide and would outlast the test, so both are
        // put back here, even when a failed ASSERT left the test early.
        ACT_fn_vClearAnimGroups();
        ACT_fn_vDeleteFrameManager(ACT_g_pstFrameManager);
        ACT_g_pstFrameManager = nullptr;
        ACT_g_bDeferReleases = false;
    }
    // The objects are held through pointers so that their addresses stay the same while the vector
    // grows or moves; tables, groups and batches all refer to them by address.
    std::vector<std::unique_ptr<TestObject>> Objects(const std::vector<uint16_t>& costs) {
        std::vector<std::unique_ptr<TestObject>> out;
        for (uint16_t c : costs) out.push_back(std::make_unique<TestObject>(c));
        return out;
    }
    static std::vector<OBJ_cl_GameObject*> Table(const std::vector<std::unique_ptr<TestObject>>& objects) {
        std::vector<OBJ_cl_GameObject*> out;
        for (const auto& o : objects) out.push_back(&o->object);
        return out;
    }
    // The selection part of a frame on its own. The order is fixed: the batches must exist before
    // the split fills them, and the split cuts the list that the selection made.
    void Select(const std::vector<OBJ_cl_GameObject*>& table, uint32_t threads) {
        ACT_fn_vAllocateBatches(m, threads);
        ACT_fn_vSelectFrameObjects(m, table.data(), static_cast<uint32_t>(table.size()), 1.0f / 30.0f, 0);
        ACT_fn_vSplitFrameBatches(m, 1.0f / 30.0f);
    }
    // Returns a copy, and an empty list when the slot is null, so a test can ask for batch 1 even
    // when there is just one batch.
    std::vector<OBJ_cl_GameObject*> Batch(int i) {
        const ACT_st_FrameBatch* b = m->m_apstBatches[i];
        return b ? std::vector<OBJ_cl_GameObject*>(b->m_ppoObjects, b->m_ppoObjects + b->m_lCount)
                 : std::vector<OBJ_cl_GameObject*>();
    }
    ACT_st_FrameManager* m = nullptr;
};

// With two batches the target weight is half the total plus one, and a batch is closed once it
// reaches it. Costs 1, 1, 1, 1 give 4 / 2 + 1 = 3, so three objects go into the first batch.
TEST_F(FrameTasks, BatchesAreCutByWeightAndTheirCountFollowsTheThreads) {
    struct Case {
        uint32_t threads;
        std::vector<uint16_t> costs;
        int32_t batches;
        size_t firstBatch;   // objects in batch 0
    };
    const Case cases[] = {
        {4, {10, 1, 1, 1}, 2, 1},   // per = 13 / 2 + 1 = 7: 10 | 1, 1, 1
        {3, {1, 1, 1, 1}, 2, 3},    // per = 3: 1, 1, 1 | 1
        {2, {10, 1, 1, 1}, 1, 4},   // one or two threads: one batch holds everything
        {1, {10, 1, 1, 1}, 1, 4},
        {4, {}, 2, 0},
    };
    for (const Case& c : cases) {
        auto objects = Objects(c.costs);
        const auto table = Table(objects);
        Select(table, c.threads);
        EXPECT_EQ(m->m_lBatchCount, c.batches) << c.threads;
        const auto first = Batch(0);
        const auto second = Batch(1);
        EXPECT_EQ(first.size(), c.firstBatch) << c.threads;
        EXPECT_EQ(first.size() + second.size(), table.size()) << c.threads;
        // Joining both batches in order and comparing them with the table catches lost, repeated
        // and reordered objects at once.
        std::vector<OBJ_cl_GameObject*> all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(all, table) << c.threads;   // in table order, each once
        if (c.batches == 1) {
            EXPECT_EQ(m->m_apstBatches[1], nullptr);
        }
        // Every case allocates batches again on the same manager, so those of the last case have
        // to be released first.
        ACT_fn_vReleaseBatches(m);
        EXPECT_EQ(m->m_lBatchCount, 0);
        for (auto& o : objects) o->component->m_uwStateFlags = 0;
    }
}

TEST_F(FrameTasks, GroupsStayWholeInTheTableAndInOneBatch) {
    // owner (cost 10) with three members, then two single objects.
    auto objects = Objects({10, 1, 1, 1, 1, 1});
    // Creating the group makes the first object its owner and the second its first member.
    ACT_fn_vCreateAnimGroup(&objects[0]->object, &objects[1]->object);
    ACT_st_AnimGroup* group = objects[0]->component->m_pstGroup;
    ASSERT_NE(group, nullptr);
    ACT_fn_vAddToAnimGroup(group, &objects[2]->object);
    ACT_fn_vAddToAnimGroup(group, &objects[3]->object);
    ACT_fn_vAddToAnimGroup(group, &objects[3]->object);   // already a member
    // The owner is not counted among the members: four objects, a count of 3. The repeated add
    // changed nothing.
    EXPECT_EQ(group->m_stMembers.m_ulCount, 3u);
    // A member is met first in the table: it brings the owner and the others.
    std::vector<OBJ_cl_GameObject*> table = {&objects[2]->object, &objects[4]->object, &objects[0]->object, &objects[1]->object, &objects[3]->object,
                                             &objects[5]->object};
    Select(table, 4);
    // ASSERT, since the comparison below reads six entries of the selection table.
    ASSERT_EQ(m->m_lSelectedCount, 6);
    // A group is written with the owner first and then the members in the order they joined,
    // whichever of them was met first. Single objects keep their order in the table.
    const std::vector<OBJ_cl_GameObject*> expected = {&objects[0]->object, &objects[1]->object, &objects[2]->object, &objects[3]->object,
                                                      &objects[4]->object, &objects[5]->object};
    EXPECT_EQ(std::vector<OBJ_cl_GameObject*>(m->m_apoSelected, m->m_apoSelected + 6), expected);
    // total 12 (members add nothing), per 7: the owner reaches it, its members stay with it.
    EXPECT_EQ(Batch(0), std::vector<OBJ_cl_GameObject*>(expected.begin(), expected.begin() + 4));
    EXPECT_EQ(Batch(1), std::vector<OBJ_cl_GameObject*>(expected.begin() + 4, expected.end()));
    // The selected bit marks every object of the group; the examined ones are not taken twice.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(objects[i]->component->m_uwStateFlags & ACT_k_StateSelected) << i;
}

TEST_F(FrameTasks, AGroupThatWouldFillTheTableIsLeftOutWholeAndLaterObjectsStillCome) {
    // 330 single objects take one entry each and leave 6 of the 336 free, exactly as many as the
    // group needs.
    std::vector<std::unique_ptr<TestObject>> fillers = Objects(std::vector<uint16_t>(330, 1));
    auto groupObjects = Objects({1, 1, 1, 1, 1, 1});   // owner and five members: 6 entries
    ACT_fn_vCreateAnimGroup(&groupObjects[0]->object, &groupObjects[1]->object);
    for (int i = 2; i < 6; ++i) ACT_fn_vAddToAnimGroup(groupObjects[0]->component->m_pstGroup, &groupObjects[i]->object);
    auto later = Objects({1});
    auto table = Table(fillers);
    // Only the owner is put into the table; its five members would be brought in by the group.
    table.push_back(&groupObjects[0]->object);
    table.push_back(&later[0]->object);
    Select(table, 1);
    // 330 + 6 would leave no free entry: the group is skipped, the single object is taken.
    ASSERT_EQ(m->m_lSelectedCount, 331);
    EXPECT_EQ(m->m_apoSelected[330], &later[0]->object);
    // A group left out must not keep its selected bits either, not even on the members counted
    // before the lack of room was found.
    for (const auto& g : groupObjects) EXPECT_FALSE(g->component->m_uwStateFlags & ACT_k_StateSelected);
}

TEST_F(FrameTasks, SelectionTestFiltersObjects) {
    struct Case {
        const char* name;
        void (*prepare)(TestObject&);
        uint8_t paused;
        bool expected;
        // Being refused and losing the waiting requests are separate results: an inactive object
        // or one with control bit 0 clear keeps its requests, while a suspended, frozen, paused,
        // held out or unseen one loses them.
        bool requestsEmptied;
    };
    const Case cases[] = {
        {"eligible", [](TestObject&) {}, 0, true, false},
        {"not active in its world", [](TestObject& t) { t.object.m_ucRuntimeFlags = 0; }, 0, false, false},
        {"control bit 0 clear", [](TestObject& t) { t.object.m_ulControl = OBJ_k_Ctl_Shown; }, 0, false, false},
        {"suspended", [](TestObject& t) { t.component->m_ucOutputFlags = ACT_k_OutputSuspended; }, 0, false, true},
        {"frozen", [](TestObject& t) { t.component->m_uwStateFlags = ACT_k_StateExcluded; }, 0, false, true},
        {"paused world", [](TestObject&) {}, 1, false, true},
        {"paused world, runs while paused", [](TestObject& t) { t.object.m_ucAnimationFlags = 0x01; }, 1, true, false},
        {"held out by status bit 13",
         [](TestObject& t) { t.object.m_uwStatus = 0x2000; }, 0, false, true},
        {"status bit 0 overrides bit 13", [](TestObject& t) { t.object.m_uwStatus = 0x2001; }, 0, true, false},
        {"asks to be seen and is not",
         [](TestObject& t) {
             // Status bit 0, set by TestObject, is cleared first, as it would let the object
             // through. With the shown bit gone too, the visibility service below answers false.
             t.object.m_uwStatus = 0;
             t.object.m_ulControl |= OBJ_k_Ctl_AnimateWhenSeen;
             t.object.m_ulControl &= ~OBJ_k_Ctl_Shown;
         },
         0, false, true},
        {"asks to be seen through its flag byte and is",
         [](TestObject& t) {
             // The same request made through bit 0x40 of the flag byte. The shown bit from the
             // constructor is still set, so the service answers true.
             t.object.m_uwStatus = 0;
             t.object.m_ucAnimationFlags = 0x40;
         },
         0, true, false},
    };
    ACT_st_Services services{};
    // The visibility answer comes from the shown bit alone, which lets each case decide it through
    // its object.
    services.m_pfnPassesAnimationVisibility = [](const OBJ_cl_GameObject* o) {
        return (o->m_ulControl & OBJ_k_Ctl_Shown) != 0;
    };
    servicekit::Scoped<ACT_st_Services> scoped(ACT_g_stServices, ACT_k_stDefaultServices, services);
    for (const Case& c : cases) {
        TestObject t;
        // A queue with a request in it. 0xFFFF as the head means empty, so the check below can
        // tell whether the call cleared it.
        t.component->m_uwRequestHead = 5;
        t.component->m_uwRequestTail = 6;
        c.prepare(t);
        EXPECT_EQ(ACT_fn_bIsAnimatedThisFrame(&t.object, c.paused), c.expected) << c.name;
        EXPECT_EQ(t.component->m_uwRequestHead == 0xFFFF, c.requestsEmptied) << c.name;
    }
    // The shown bit becomes the animated bit of a selected object.
    TestObject shown;
    shown.component->m_uwStateFlags = ACT_k_StateShown;
    EXPECT_TRUE(ACT_fn_bIsAnimatedThisFrame(&shown.object, 0));
    EXPECT_TRUE(shown.component->m_ucOutputFlags & ACT_k_OutputAnimated);
}

// Holds the near distance last asked for. It is a global because the service is a plain function
// pointer, and a lambda with a capture cannot become one.
float g_nearAsked = -1.0f;

TEST_F(FrameTasks, FrameSkippingCountsFramesAcrossTheWrap) {
    ACT_st_Services services{};
    services.m_pfnIsInUpdateRange = [](const OBJ_cl_GameObject*, float fNear, float) {
        // Answering true lets the object be animated whatever the distance, so the test can look
        // at the distance that was asked.
        g_nearAsked = fNear;
        return true;
    };
    servicekit::Scoped<ACT_st_Services> scoped(ACT_g_stServices, ACT_k_stDefaultServices, services);
    struct Case {
        uint8_t last, frame;
        float k;
    };
    // A frame number not above the last one counts as wrapped: 255 - last + frame. So 250 to 4
    // gives 255 - 250 + 4 = 9, and 7 to 7 gives 255. Without a wrap it is the plain difference, 13
    // - 10 = 3. The near distance is a tenth of that.
    const Case cases[] = {{250, 4, 9.0f}, {10, 13, 3.0f}, {7, 7, 255.0f}};
    for (const Case& c : cases) {
        TestObject t;
        t.component->m_ucLastAnimatedFrame = c.last;
        t.component->m_fPendingTime = 0.5f;
        EXPECT_TRUE(ACT_fn_bShouldAnimate(t.component, &t.object, 0.25f, c.frame));
        EXPECT_NEAR(g_nearAsked, c.k * 0.1f, 1e-4f) << int(c.last) << " " << int(c.frame);
        EXPECT_EQ(t.component->m_ucLastAnimatedFrame, c.frame);
        // The step is added to the time still pending, not put in its place: 0.5 + 0.25 = 0.75.
        EXPECT_FLOAT_EQ(t.component->m_fPendingTime, 0.75f);
    }
}

TEST_F(FrameTasks, ObjectsWithNothingToShowAreNotAnimated) {
    TestObject withoutModel;
    GFX_st_Visual visual;
    GFX_fn_vInitVisual(&visual);
    // The identity bit makes the object count as one with a visual. That visual has been
    // initialised but given no model.
    withoutModel.object.m_ulIdentity |= OBJ_k_Id_Visual;
    withoutModel.object.m_pstVisual = &visual;
    EXPECT_FALSE(ACT_fn_bShouldAnimate(withoutModel.component, &withoutModel.object, 0.1f, 1));
    TestObject nothingToPlay;
    nothingToPlay.component->m_pstList = nullptr;
    EXPECT_FALSE(ACT_fn_bShouldAnimate(nothingToPlay.component, &nothingToPlay.object, 0.1f, 1));
    TestObject needsGraph;
    needsGraph.component->m_uwStateFlags = ACT_k_StateNeedsGraph;   // and bound to none
    EXPECT_FALSE(ACT_fn_bShouldAnimate(needsGraph.component, &needsGraph.object, 0.1f, 1));
}

TEST_F(FrameTasks, AGroupLeftWithoutMembersEndsAtTheNextBegin) {
    TestObject owner, member;
    ACT_fn_vCreateAnimGroup(&owner.object, &member.object);
    ACT_st_AnimGroup* group = owner.component->m_pstGroup;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(member.component->m_pstGroup, group);
    // Both bits of 0x30 are set on an owner and go away when the group ends.
    EXPECT_EQ(owner.component->m_uwStateFlags & 0x30, 0x30);
    ACT_fn_vRemoveFromAnimGroup(group, &member.object);
    EXPECT_EQ(member.component->m_pstGroup, nullptr);
    EXPECT_EQ(ACT_g_aAnimGroups.m_ulCount, 1u);   // still there until the next begin
    EXPECT_EQ(owner.component->m_pstGroup, group);
    // No objects are passed, since ending empty groups does not depend on the selection. The end
    // call follows so that the frame is closed again.
    ACT_fn_vBeginFrameTask(nullptr, 1.0f / 30.0f, 0, 1);
    ACT_fn_vEndFrameTask();
    EXPECT_EQ(ACT_g_aAnimGroups.m_ulCount, 0u);
    EXPECT_EQ(owner.component->m_pstGroup, nullptr);
    EXPECT_EQ(owner.component->m_uwStateFlags & 0x30, 0);
}

TEST_F(FrameTasks, AMemberTakesItsOwnersRootTurnedIntoItsOwnFrame) {
    TestObject owner, member;
    // The owner is turned a quarter about z, the member is not: a velocity
    // along the owner's own y comes out along the member's own y.
    MATH_st_Matrix ownerMatrix[2] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    MATH_st_Matrix memberMatrix[2] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    // The rows are the owner's axes in the world: its x points along world y and its y along world
    // -x.
    ownerMatrix[0].X = {0.0f, 1.0f, 0.0f};
    ownerMatrix[0].Y = {-1.0f, 0.0f, 0.0f};
    for (TestObject* t : {&owner, &member}) {
        t->object.m_ulIdentity |= OBJ_k_Id_Matrix | OBJ_k_Id_EffectSet;   // animated without a visual
    }
    owner.object.m_pvTransform = ownerMatrix;
    member.object.m_pvTransform = memberMatrix;
    ACT_fn_vCreateAnimGroup(&owner.object, &member.object);
    // Set by hand because the owner itself is not animated here; the member's call only copies
    // what it finds.
    owner.component->m_stRootTranslation = {1.0f, 2.0f, 3.0f};
    owner.component->m_stRootAxis1 = {0.0f, 1.0f, 0.0f};
    // Against the owner's axes (-2, 0, 0) gives 0 along x and (-2) * (-1) = 2 along y. The
    // member's matrix is the identity, so its velocity is (0, 2, 0). A plain copy would leave -2
    // in x.
    owner.component->m_stLinearVelocity = {-2.0f, 0.0f, 0.0f};   // world: the owner's local +y at speed 2
    owner.component->m_fLastStep = 0.125f;
    member.component->m_uwStateFlags = 0;
    ACT_st_FrameBatch* batch = nullptr;
    // Allocated only for the context that the animation call needs; no object is selected or
    // split.
    ACT_fn_vAllocateBatches(m, 1);
    batch = m->m_apstBatches[0];
    ACT_fn_vAnimateObject(member.component, 1.0f / 30.0f, batch->m_pstContext, &member.object);
    EXPECT_FLOAT_EQ(member.component->m_stRootTranslation.z, 3.0f);
    EXPECT_FLOAT_EQ(member.component->m_stRootAxis1.y, 1.0f);
    EXPECT_NEAR(member.component->m_stLinearVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(member.component->m_stLinearVelocity.y, 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(member.component->m_fLastStep, 0.125f);
    ACT_fn_vReleaseBatches(m);
}

// A mutex must be released by the thread that locked it. Begin and end run on two different
// threads here, so a lock kept from one to the other would break that rule.
TEST_F(FrameTasks, BeginAndEndOnDifferentWorkersHoldNoLockBetweenThem) {
    auto objects = Objects({1, 1, 1});
    const auto table = Table(objects);
    // Static so that the lambda below can use it without a capture and still become a plain
    // function pointer.
    static const std::vector<OBJ_cl_GameObject*>* s_table = nullptr;
    s_table = &table;
    auto forEach = [](void (*visit)(OBJ_cl_GameObject*, void*), void* argument) {
        for (OBJ_cl_GameObject* o : *s_table) visit(o, argument);
    };
    for (int frame = 0; frame < 3; ++frame) {
        std::thread begin([&] { ACT_fn_vBeginFrameTask(forEach, 1.0f / 30.0f, 0, 4); });
        // Joined before the end thread starts: the two calls may run on different threads but
        // never at the same time.
        begin.join();
        // Between the two calls deferral is on and the batches are ready, which is the time in
        // which the players would work.
        EXPECT_TRUE(ACT_g_bDeferReleases);
        EXPECT_EQ(m->m_lBatchCount, 2);
        std::thread end([] { ACT_fn_vEndFrameTask(); });
        end.join();
        EXPECT_FALSE(ACT_g_bDeferReleases);
        EXPECT_EQ(m->m_lBatchCount, 0);
        // No player runs in this test, so the selected bits are still set. An object that has one
        // is not taken again, so they are cleared before the next frame.
        for (auto& o : objects) o->component->m_uwStateFlags &= static_cast<uint16_t>(~ACT_k_StateSelected);
    }
    EXPECT_EQ(m->m_ucFrameCounter, 3);
}

// Every take has its drop, so the counts must end at 10 where they began. A change that was lost
// or applied twice would show as another number.
TEST_F(FrameTasks, TwoPlayersDeferReferenceChangesUntilTheEnd) {
    // Two sets shared by the objects of both players, each with the loader's reference.
    ACT_st_AnimSet* sets[2];
    for (ACT_st_AnimSet*& s : sets) {
        // The memory arrives without defined contents, so the record is cleared before its count
        // is set.
        s = static_cast<ACT_st_AnimSet*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimSet)));
        std::memset(s, 0, sizeof(ACT_st_AnimSet));
        s->m_uwReferenceCount = 10;
    }
    ACT_fn_vBeginFrameTask(nullptr, 1.0f / 30.0f, 0, 4);
    ASSERT_EQ(m->m_lBatchCount, 2);
    auto work = [&](int player) {
        // Each player records its changes in its own batch's workspace, so the two threads do not
        // share these lists.
        ACT_st_PlayerWorkspace* ws = m->m_apstBatches[player]->m_pstWorkspace;
        for (int i = 0; i < 100; ++i) {
            // An object switching from one set to the other and back.
            ACT_fn_vTakeSetReference(ws, sets[1]);
            ACT_fn_vDropSetReference(ws, sets[0]);
            ACT_fn_vTakeSetReference(ws, sets[0]);
            ACT_fn_vDropSetReference(ws, sets[1]);
        }
        // Without a workspace the change goes to the module-wide list.
        ACT_fn_vTakeSetReference(nullptr, sets[player]);
        ACT_fn_vDropSetReference(nullptr, sets[player]);
    };
    std::thread a(work, 0), b(work, 1);
    // Both threads have to be finished before the counts are read and before the end call works
    // through their lists.
    a.join();
    b.join();
    EXPECT_EQ(sets[0]->m_uwReferenceCount, 10);   // nothing applied while the players run
    EXPECT_EQ(sets[1]->m_uwReferenceCount, 10);
    ACT_fn_vEndFrameTask();
    EXPECT_EQ(sets[0]->m_uwReferenceCount, 10);
    EXPECT_EQ(sets[1]->m_uwReferenceCount, 10);
    // Reached through the batch records themselves, because the end call has already released the
    // batches and their count is 0. Empty lists show that no change is left over for a later
    // frame.
    for (ACT_st_PlayerWorkspace* ws : {m->m_astBatches[0].m_pstWorkspace, m->m_astBatches[1].m_pstWorkspace}) {
        EXPECT_EQ(ws->m_stPendingReferences.m_ulCount, 0u);
        EXPECT_EQ(ws->m_stPendingReleases.m_ulCount, 0u);
    }
    // Freed last, as the end call still writes the counts of both sets.
    for (ACT_st_AnimSet* s : sets) MEM_fn_vFree(s);
}

}  // namespace
