/*
 * Checks the numbered conditions of menu entries by letting the entries fire in simulated frames.
 * A test stages integers, floats, vectors or objects and then adds an entry with a condition
 * number, which takes what was staged. A frame evaluates the entries, and one whose condition
 * holds runs a recorded procedure, in which the fixture copies the results before later entries
 * clear them. Tests with several cases initialise the context again in between, so that earlier
 * entries are gone and entry ids start from 1. The input tests also start the input managers, in a
 * temporary working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "ai/runtime/AI_MenuContext.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/INP.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"
#include "tests/ai/runtime/MenuKit.h"

namespace {

using menukit::MenuTest;
using menukit::Object;
using menukit::Rec;

// Evaluates the condition of the only entry once per frame and counts the
// frames in which it held (the entry fires without limit).
class ConditionTest : public MenuTest {
protected:
    // Arguments must be staged before this call, and again for a second entry that needs the same
    // ones.
    int32_t Watch(Object& owner, uint32_t condition) { return Add(owner, condition); }
    // The frame (from 1) of the first fire within n frames, 0 when none.
    uint32_t FirstFire(uint32_t frames, float dt) {
        for (uint32_t f = 1; f <= frames; ++f) {
            // Compares with the count before the frame, so fires left over from earlier cases do
            // not disturb the result.
            const uint32_t before = Runs();
            Frame(dt);
            if (Runs() > before) return f;
        }
        return 0;
    }
    // Whether a condition held in one frame.
    bool Holds() {
        // This runs a whole frame: it advances time and consumes events and notices, so two calls
        // in a row may well differ.
        const uint32_t before = Runs();
        Frame();
        return Runs() > before;
    }
    void SetUp() override {
        MenuTest::SetUp();
        // The results as the fired procedure sees them: the entries evaluated
        // after it in the frame clear them.
        Rec().m_fnBody = [this] { m_last = Ctx()->m_stResults; };
    }
    const AI_st_MenuResults& Results() const { return m_last; }
    // -1 stands for a result that was not reported, which a reported -1 cannot be told from.
    int32_t R(uint32_t k) const { return k < m_last.m_ucIntCount ? m_last.m_alInts[k] : -1; }
    // Changes when an entry fires and at no other time. After a frame in which nothing held it
    // still shows the previous fire, so check Holds before reading it.
    AI_st_MenuResults m_last{};
};

TEST_F(ConditionTest, TheTimerCountsClampedFrameTimesAndStopsWhileTheWorldIsHeld) {
    struct Case {
        float start;      // -2: no float staged
        float dt;
        bool held;
        uint32_t firstFire;
    };
    // With 0.125 per frame, 0.5 is used up in frame 4, and both numbers are exact in binary, so
    // rounding cannot shift the frame. With a frame time of 1.0 the fire comes in frame 3 and not
    // in frame 1: a frame counts for less than 0.25 and for at least a third of 0.5. While the
    // world is held, eight frames pass without a fire.
    for (const Case c : {Case{0.5f, 0.125f, false, 4}, Case{0.5f, 1.0f, false, 3}, Case{0.5f, 0.125f, true, 0},
                         Case{0.0f, 0.125f, false, 1}, Case{-2.0f, 0.125f, false, 1}}) {
        AI_fn_vInitMenuContext(Ctx());
        Rec().m_bWorldHeld = c.held;
        Object owner;
        if (c.start != -2.0f) AI_fn_vStageMenuFloats(c.start, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
        Watch(owner, 1);
        EXPECT_EQ(FirstFire(8, c.dt), c.firstFire) << c.start << " " << c.dt << " " << c.held;
    }
}

TEST_F(ConditionTest, AFlagChangeFiresInTheDirectionItsModeSelects) {
    struct Case {
        int32_t mode;     // -2: no integer staged
        uint32_t fires;   // over 0 -> 1 -> 0
    };
    // Mode 1 fires on the rise and mode 2 on the fall. Mode 0 and no mode at all fire on both.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{-2, 2}, Case{0, 2}}) {
        AI_fn_vInitMenuContext(Ctx());
        Rec().m_astRuns.clear();
        Object owner, watched;
        watched.o.m_ucRuntimeFlags = 0;
        if (c.mode != -2) AI_fn_vStageMenuInts(c.mode, -1, -1, -1, -1, -1);
        AI_fn_vStageMenuObjects(&watched.o, nullptr, nullptr, nullptr, nullptr, nullptr);
        Watch(owner, 27);
        Frame();   // the first evaluation records the flag
        watched.o.m_ucRuntimeFlags = OBJ_k_Rt_Visible;
        const bool rise = Holds();
        if (rise) EXPECT_EQ(R(0), 1);
        watched.o.m_ucRuntimeFlags = 0;
        const bool fall = Holds();
        if (fall) EXPECT_EQ(R(0), 0);
        // The sum alone would accept a mode 1 that fires on the fall, so the next check pins down
        // the rise.
        EXPECT_EQ(uint32_t(rise) + uint32_t(fall), c.fires) << c.mode;
        EXPECT_EQ(rise, c.mode != 2) << c.mode;
    }
}

TEST_F(ConditionTest, ABoxHoldsAPointOnItsFaceAndDistancesCompareWithTheFloat) {
    Object box, point;
    OBJ_st_BoundingVolume volume{};
    volume.stWorldBox = {{0, 0, 0}, {2, 2, 2}};
    box.o.m_ulIdentity |= OBJ_k_Id_WorldBox;
    box.o.m_pstBoundingVolume = &volume;
    // x = 2 is the box's upper face. Condition 3 holds there, and its opposite, condition 4, must
    // not until x reaches 2.01.
    point.position = {2, 1, 1};
    AI_fn_vStageMenuObjects(&point.o, nullptr, nullptr, nullptr, nullptr, nullptr);
    Watch(box, 3);
    EXPECT_TRUE(Holds()) << "a point on a face is inside";
    AI_fn_vInitMenuContext(Ctx());
    AI_fn_vStageMenuObjects(&point.o, nullptr, nullptr, nullptr, nullptr, nullptr);
    Watch(box, 4);
    EXPECT_FALSE(Holds());
    point.position = {2.01f, 1, 1};
    EXPECT_TRUE(Holds());

    // The oriented box: a unit-axis box of sizes 2 around the owner's position.
    AI_fn_vInitMenuContext(Ctx());
    // From here the oriented box is used instead of the world box set above.
    box.o.m_ulIdentity |= OBJ_k_Id_OrientedBox;
    volume.stOrientedBox.stMatrix = MATH_g_stIdentityMatrix;
    // These are full sizes: around the owner at x = 10 the box runs from 9 to 11, so 10.9 is
    // inside and 11.1 outside. Taken as half sizes they would let 11.1 in.
    volume.stOrientedBox.stExtents = {2, 2, 2};
    box.position = {10, 0, 0};
    point.position = {10.9f, 0.5f, -0.9f};
    AI_fn_vStageMenuObjects(&point.o, nullptr, nullptr, nullptr, nullptr, nullptr);
    Watch(box, 3);
    EXPECT_TRUE(Holds());
    point.position = {11.1f, 0, 0};
    EXPECT_FALSE(Holds());

    // Distances: without a float the threshold is -1.0.
    const float origin[3] = {0, 0, 0};
    for (const bool staged : {true, false}) {
        AI_fn_vInitMenuContext(Ctx());
        // (3, 4, 0) lies exactly 5 from the origin. With the threshold 5 the first entry,
        // condition 7, holds on equality and the second, condition 8, does not. With the threshold
        // -1 it is the other way round.
        point.position = {3, 4, 0};
        if (staged) AI_fn_vStageMenuFloats(5.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
        AI_fn_vStageMenuVectors(origin, nullptr, nullptr, nullptr);
        Watch(point, 7);
        // The first Watch has used up what was staged, so the second entry needs its own vector
        // and float.
        AI_fn_vStageMenuVectors(origin, nullptr, nullptr, nullptr);
        if (staged) AI_fn_vStageMenuFloats(5.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
        Watch(point, 8);
        Frame();
        ASSERT_EQ(Runs() > 0, true);
        EXPECT_EQ(Rec().m_astRuns.back().m_lEntryId, staged ? 1 : 2) << staged;
        Rec().m_astRuns.clear();
    }
}

TEST_F(ConditionTest, NeverConditionsAndSystemEventsStayFalseWithoutEvents) {
    BAS_fn_vCreateFrameMessages();
    Object owner;
    for (uint32_t condition : {12u, 14u, 17u, 18u, 19u, 20u, 21u, 26u, 30u, 31u, 32u, 111u, 112u, 113u})
        Watch(owner, condition);
    EXPECT_FALSE(Holds());
    // A posted event of kind 1 reports its four bytes, lowest address first.
    BAS_fn_vAddFrameMessage(1, 0x04030201);
    EXPECT_TRUE(Holds());
    // Entry 3 is condition 17, the third in the list above, so the id says which of the fourteen
    // conditions answered the event.
    EXPECT_EQ(Rec().m_astRuns.back().m_lEntryId, 3);
    EXPECT_EQ(Results().m_ucIntCount, 4);
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(3), 4);
    BAS_fn_vReleaseFrameMessages();
}

TEST_F(ConditionTest, SoundNoticesAreConsumedByTheFirstEntryThatSeesThem) {
    // Static because the service is a plain function pointer: its lambda cannot capture, so the
    // array has to outlive and be visible without one.
    static uint8_t notices[6];
    AI_g_stMenuServices.m_pfnSoundNotices = [](OBJ_cl_GameObject*) -> uint8_t* { return notices; };
    Object owner;
    owner.Extend();
    owner.o.m_ulIdentity |= OBJ_k_Id_Sound;
    Watch(owner, 15);
    Watch(owner, 15);
    Watch(owner, 34);
    notices[0] = 1;
    notices[4] = 1;
    notices[5] = 1;
    // One frame evaluates the three entries in turn. The first with condition 15 clears
    // notices[0], so the second finds nothing, and the entry with condition 34 adds the other run.
    Frame();
    EXPECT_EQ(Runs(), 2u) << "one of the two start watches, and the second stop watch";
    EXPECT_EQ(notices[0], 0);
    EXPECT_EQ(notices[1], 1) << "the first sound plays";
    EXPECT_EQ(notices[4], 0);
    EXPECT_EQ(notices[5], 0);
}

TEST_F(ConditionTest, ContactsAreCollectedOncePerObjectOrOncePerContactByMode) {
    Object owner, other;
    PHY_st_DynamicsObject dynamics{};
    owner.o.m_ulIdentity |= OBJ_k_Id_Dynamics;
    owner.o.m_pstDynamics = &dynamics;
    for (uint8_t i = 0; i < 3; ++i) {
        // The three contacts share one object, the key 7 and the kind bit 0x01. They differ in the
        // bytes 10 to 12 and 20 to 22, by which the modes below can be told apart.
        const PHY_st_DynamicsContact contact{&other.o, 7, uint8_t(10 + i), uint8_t(20 + i), 0x01, uint8_t(i)};
        BAS_fn_ulPushValue(&dynamics.m_stContacts, &contact);
    }
    AI_g_stMenuServices.m_pfnIsObjectAlive = [](const OBJ_cl_GameObject*) { return true; };
    struct Case {
        int32_t mode;
        uint8_t objects;
        int32_t int0;
        int32_t int1;
    };
    // Mode 0 reports the shared object once, mode 1 once per contact, and the one integer of both
    // is that count, so int1 reads -1 as absent. Modes 2 and 3 give an integer per contact
    // instead: mode 2 the bytes from 10, the first with 0x1000 added (0x100A), and mode 3 the
    // bytes from 20.
    for (const Case c : {Case{0, 1, 1, -1}, Case{1, 3, 3, -1}, Case{2, 3, 0x100A, 11}, Case{3, 3, 20, 21}}) {
        AI_fn_vInitMenuContext(Ctx());
        AI_fn_vStageMenuInts(-1, c.mode, -1, -1, -1, -1);
        Watch(owner, 121);
        EXPECT_TRUE(Holds()) << c.mode;
        EXPECT_EQ(Results().m_ucObjectCount, c.objects) << c.mode;
        EXPECT_EQ(R(0), c.int0) << c.mode;
        EXPECT_EQ(R(1), c.int1) << c.mode;
    }
    // Another kind bit or another key: nothing.
    AI_fn_vInitMenuContext(Ctx());
    Watch(owner, 122);
    // The contacts carry key 7, so a staged 8 matches none of them.
    AI_fn_vStageMenuInts(8, -1, -1, -1, -1, -1);
    Watch(owner, 121);
    EXPECT_FALSE(Holds());
    BAS_fn_vFreeArray(&dynamics.m_stContacts);
}

// The zone test walks the owner's overlap list for an object whose zone
// touches one of the owner's zones: the first such object and its index are
// the results. An object apart, or without the identity asked for (the
// second integer), is passed over; with none left the answer has bit 28 and
// no object.
TEST_F(ConditionTest, AZoneContactNamesTheTouchingObjectOfTheOverlapList) {
    Object owner, apart, touching;
    // A zone sphere of radius 1 about each object's position.
    COL_st_Primitive zones[3] = {};
    // A shape set holds a pointer to an array of shape pointers. Index i therefore names the same
    // object in zones, slots, sets and objects, and these arrays must live as long as the owners
    // refer to them.
    COL_st_Primitive* slots[3] = {};
    PHY_st_ShapeSet sets[3] = {};
    Object* objects[3] = {&owner, &apart, &touching};
    for (int i = 0; i < 3; ++i) {
        zones[i].m_ucKind = COL_k_PrimSphere;
        zones[i].m_uwFlags = COL_k_PrimZone;
        zones[i].m_afGeometry[3] = 1.0f;
        slots[i] = &zones[i];
        sets[i].m_uwReferenceCount = 1;
        sets[i].m_ucShapeCount = 1;
        sets[i].m_ppstShapes = &slots[i];
        objects[i]->Extend();
        objects[i]->o.m_ulIdentity |= OBJ_k_Id_ShapeSet;
        objects[i]->extended.pstShapeSet = &sets[i];
    }
    apart.position = {10, 0, 0};
    touching.position = {1.5f, 0, 0};
    touching.o.m_ulIdentity |= OBJ_k_Id_Sound;
    // The object that is apart comes first, so a right answer has index 1 and shows that the walk
    // went on past it.
    OBJ_cl_GameObject* overlaps[2] = {&apart.o, &touching.o};
    owner.o.m_ulIdentity |= OBJ_k_Id_OverlapList;
    owner.extended.ppoOverlaps = overlaps;
    owner.extended.uwOverlapCount = 2;
    struct Case {
        const char* name;
        float touchingAt;
        int32_t identity;   // -1: any
        bool holds;
    };
    // Two spheres of radius 1 touch up to a distance of 2: at 1.5 they do, at 2.5 they do not. In
    // the third case the zones touch, but the object lacks the identity asked for.
    for (const Case c : {Case{"the second touches", 1.5f, -1, true},
                         Case{"with the identity asked for", 1.5f, int32_t(OBJ_k_Id_Sound), true},
                         Case{"without the identity asked for", 1.5f, int32_t(OBJ_k_Id_Dynamics), false},
                         Case{"both apart", 2.5f, -1, false}}) {
        SCOPED_TRACE(c.name);
        touching.position.x = c.touchingAt;
        AI_fn_vInitMenuContext(Ctx());
        if (c.identity != -1) AI_fn_vStageMenuInts(0, c.identity, -1, -1, -1, -1);
        Watch(owner, 6);
        EXPECT_EQ(Holds(), c.holds);
        // Read from the context and not from m_last: a case that does not hold runs no procedure,
        // so the copy would still be that of an earlier case.
        EXPECT_EQ(AI_fn_pMenuResultObject(0), c.holds ? &touching.o : nullptr);
        const uint32_t w = uint32_t(AI_fn_lMenuResultInt(0));
        EXPECT_EQ((w & 0x10000000u) == 0, c.holds) << std::hex << w;
        if (c.holds) EXPECT_EQ(w & 0xFFu, 1u) << "the index in the overlap list";
    }
}

// 300 events: the count, integers kept while k + 1 < 128, objects below 64;
// the holder is emptied and marked as read.
TEST_F(ConditionTest, NavigationEventsPastTheResultBlockAreCountedAndConsumed) {
    NAV_st_Network network;
    NAV_fn_vInitNetwork(&network);
    NAV_st_Navshape shape{};
    shape.m_uwFlags = 0x2;
    shape.m_pvNetworkOrNavshape = &network;
    NAV_st_NavshapeCorner corner{};
    corner.uwState = 0x0800;   // field 2
    BAS_fn_ulPushValue(&shape.m_stElements, &corner);
    Object owner, walker;
    owner.Extend();
    owner.extended.pstNetworkElement = &shape;
    // Event k is reported in integer k + 1, since integer 0 is the count. So k = 0 names element 0
    // and gives 2 + 2 = 4, k = 3 names element 5 of a shape with one element and gives 2, and k =
    // 6 has the reserved index and gives 2 as well.
    for (uint32_t k = 0; k < 300; ++k) {
        // Kinds 1 (element 0, then one past the elements, then reserved), 0 and 2.
        const uint32_t kind = k % 3 == 0 ? 1 : k % 3 == 1 ? 0 : 2;
        const uint32_t edge = k == 0 ? 0 : k == 3 ? 5 : 0xFFFE;
        const NAV_st_ObjectEvent ev{kind, &walker.o, edge};
        BAS_fn_ulPushValue(&network.m_stObjectEvents, &ev);
    }
    Watch(owner, 115);
    ASSERT_TRUE(Holds());
    EXPECT_EQ(R(0), 300);
    // The count takes the first place, which leaves 127 for events. Integer 0 still tells the full
    // 300, so a reader must not use it as the number of integers present.
    EXPECT_EQ(Results().m_ucIntCount, 128);
    EXPECT_EQ(Results().m_ucObjectCount, 64);
    EXPECT_EQ(R(1), 4) << "2 + the element's field";
    EXPECT_EQ(R(2), 6);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 2) << "an index past the elements";
    EXPECT_EQ(R(7), 2) << "a reserved index";
    EXPECT_EQ(network.m_stObjectEvents.m_ulCount, 0u);
    EXPECT_EQ(network.m_ulTracking, 1u);
    // The events were consumed by the frame above, so a second entry or a second frame finds none.
    EXPECT_FALSE(Holds());
    BAS_fn_vFreeArray(&shape.m_stElements);
    NAV_fn_vClearNetwork(&network);
}

class InputConditionTest : public ConditionTest {
protected:
    void SetUp() override {
        ConditionTest::SetUp();
        input_testing::Reset();
        char old[1024];
        GetCurrentDirectoryA(sizeof old, old);
        m_old = old;
        // The random suffix keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = std::filesystem::temp_directory_path() / ("kolm-menu-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_dir);
        SetCurrentDirectoryA(m_dir.c_str());
    }
    // The managers stop while the temporary directory is still current, and the old one is
    // restored before the removal, so the process does not stand in a deleted directory. The
    // error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        INP_fn_vStopInput();
        HID_fn_vDestroyInputManager();
        SetCurrentDirectoryA(m_old.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        input_testing::Reset();
        ConditionTest::TearDown();
    }
    std::filesystem::path m_dir;
    std::string m_old;
};

TEST_F(InputConditionTest, InputListsReportTheirLengthAndKeepTheFirst127) {
    Object owner;
    // Without managers the conditions must answer false and not follow a null pointer.
    for (uint32_t condition : {118u, 22u, 23u, 124u}) Watch(owner, condition);
    EXPECT_FALSE(Holds()) << "no manager";
    INP_fn_vStartInput(nullptr);
    HID_fn_vCreateInputManager(nullptr);
    ASSERT_NE(INP_g_poInputManager, nullptr);
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t word = 0x100 + i;
        BAS_fn_ulPushValue(&INP_g_poInputManager->m_astEvents[0], &word);
    }
    AI_fn_vInitMenuContext(Ctx());
    Watch(owner, 118);
    ASSERT_TRUE(Holds());
    EXPECT_EQ(R(0), 200);
    // One count and 127 words fill the block, so the last word kept is number 126 of the list,
    // 0x100 + 126.
    EXPECT_EQ(Results().m_ucIntCount, 128);
    EXPECT_EQ(R(1), 0x100);
    EXPECT_EQ(R(127), 0x100 + 126);

    AI_fn_vInitMenuContext(Ctx());
    Watch(owner, 22);
    Watch(owner, 124);
    const uint32_t device = (2u << 16) | 1;
    BAS_fn_ulPushValue(&HID_g_poInputManager->m_stArrived, &device);
    INP_g_poInputManager->m_ucIdleFlag = 1;
    Frame();
    // One run is left from condition 118 above, and the idle and device entries add one each. In
    // the next frame the idle flag is already cleared, so the device list alone brings the count
    // to 4.
    EXPECT_EQ(Runs(), 3u);
    EXPECT_EQ(INP_g_poInputManager->m_ucIdleFlag, 0) << "reading clears the idle notice";
    Frame();
    EXPECT_EQ(Runs(), 4u) << "only the device list still holds";
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(1), int32_t(device));
}

}  // namespace
