// The 2D collision natives: slots checked, vectors by address, the step by
// set slot, contacts and hits handed back as AI arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/COL.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace {

// Each test gets its own engine record, handle table, collision module and timer. The natives take
// no context argument, so SetUp installs these through globals before the first call and TearDown
// removes them in the reverse order.
class ColNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        COL_fn_vStartModule();
        timer = {};
        timer.m_fFrameDelta = 0.1f;
        savedTimer = TIM_g_pstTimer;
        // The global now points into this fixture, so TearDown has to put the saved pointer back
        // before the fixture object dies.
        TIM_g_pstTimer = &timer;
    }
    void TearDown() override {
        TIM_g_pstTimer = savedTimer;
        COL_fn_vStopModule();
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    AI_Word Call(uint16_t id, std::initializer_list<AI_Word> words = {}) { return nativekit::Call(id, words); }
    static AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
    static AI_Word V(const MATH_st_Vector& v) { return AI_fn_ulPointerWord(&v); }
    MATH_st_Vector Position(int32_t disk) {
        // The -9 fill is a marker: a native that writes nothing leaves -9 behind, while a refused
        // slot is expected to read as zeros.
        MATH_st_Vector out{-9, -9, -9};
        Call(0x40B, {V(out), AI_Word(disk)});
        return out;
    }

    AI_st_Engine* e = nullptr;
    TIM_st_Timer timer;
    TIM_st_Timer* savedTimer = nullptr;
};

TEST_F(ColNativesTest, EveryIdFrom0x406To0x42BIsRegistered) {
    for (uint16_t id = 0x406; id <= 0x42B; ++id) EXPECT_NE(nativekit::Find(id), nullptr) << std::hex << id;
    // These four ids have an entry like the rest, but a call without arguments answers 0.
    for (uint16_t empty : {0x41E, 0x41F, 0x42A, 0x42B}) EXPECT_EQ(Call(empty), 0u);
}

TEST_F(ColNativesTest, DisksMoveThroughTheNativesAndStepBySetSlot) {
    const AI_Word set = Call(0x415);
    const AI_Word a = Call(0x406);
    const AI_Word b = Call(0x406);
    Call(0x411, {a, set});
    Call(0x411, {b, set});
    // Both disks have the default radius 1 and start 6 apart, so they touch at distance 2. They
    // close 8 units over the step and meet at (6 - 2) / 8 = 0.5. Each has then covered 2 of its 4
    // units, which gives x = -1 and x = 1.
    const MATH_st_Vector pa{-3, 0, 0}, pb{3, 0, 0}, ma{4, 0, 0}, mb{-4, 0, 0};
    Call(0x408, {a, V(pa)});
    Call(0x408, {b, V(pb)});
    Call(0x409, {a, V(ma)});
    Call(0x409, {b, V(mb)});
    // The second word is bit 2, which makes a disk list its contacts. Only a gets it, so the same
    // contact is found through a and not through b.
    Call(0x412, {a, 1, 0});
    Call(0x41C, {1, 0});
    EXPECT_NEAR(Position(int32_t(a)).x, -1.0f, 1e-4f);
    EXPECT_NEAR(Position(int32_t(b)).x, 1.0f, 1e-4f);

    // The contacts of the disk, and of the step, as arrays of 36-byte records.
    const AI_Handle disk = Call(0x414, {a});
    ASSERT_NE(disk, AI_k_NoHandle);
    AI_st_Array* pstArray = AI_fn_pObjectFromHandle(disk);
    ASSERT_NE(pstArray, nullptr);
    ASSERT_EQ(pstArray->m_lCount, 1);
    EXPECT_EQ(pstArray->m_uwElementSize, sizeof(COL_st_Contact));
    COL_st_Contact contact;
    // The array data is raw bytes, so the record is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&contact, pstArray->m_pucData, sizeof contact);
    EXPECT_EQ(contact.m_lDiskA, int32_t(a));
    EXPECT_EQ(contact.m_lDiskB, int32_t(b));
    EXPECT_EQ(Call(0x414, {b}), AI_k_NoHandle) << "b does not report disks";
    EXPECT_EQ(Call(0x424), AI_k_NoHandle) << "report-all is off";
    Call(0x423, {1, 0});
    // The moves were spent in the first step, so the disks stay where they are and turning on
    // report-all still yields no handle.
    Call(0x41C, {1, 0});
    EXPECT_EQ(Call(0x424), AI_k_NoHandle) << "no contact in a step where nothing met";

    // 0x41D names its set by slot.
    const MATH_st_Vector step{0, 2, 0};
    // Disk a touches b along x, so a move along y leads away from it and the whole length of 2 is
    // covered.
    Call(0x409, {a, V(step)});
    Call(0x41D, {set, 1, 0});
    EXPECT_NEAR(Position(int32_t(a)).y, 2.0f, 1e-4f);
}

// A move of horizontal length 50 waits for the solve; a longer one is a jump.
TEST_F(ColNativesTest, LongMovesJumpAtOnceAndReportingDisksAreCountedOnce) {
    const AI_Word a = Call(0x406);
    // The lengths are sqrt(900 + 1600) = 50, exactly at the limit, and sqrt(900 + 1681), about
    // 50.8, just over it. No step runs in this test, so a changed position can only come from the
    // jump.
    const MATH_st_Vector wait{30, 40, 0}, jump{30, 41, 0};
    Call(0x409, {a, V(wait)});
    EXPECT_EQ(Position(int32_t(a)).x, 0.0f);
    Call(0x409, {a, V(jump)});
    EXPECT_EQ(Position(int32_t(a)).y, 41.0f);
    // Without bit 2 the disk lists no contacts.
    Call(0x412, {a, 0, 1});
    EXPECT_EQ(Call(0x414, {a}), AI_k_NoHandle);
    // Bits 2 and 3 together count the disk once; clearing both uncounts it.
    const int32_t before = COL_g_poContactContext->m_lReportingDisks;
    // Bit 3 is already set from the call above, so the count taken before this line includes the
    // disk. Adding bit 2 and then dropping bit 3 must leave the count alone, because one of the
    // two bits stays set throughout.
    Call(0x412, {a, 1, 1});
    Call(0x412, {a, 1, 0});
    EXPECT_EQ(COL_g_poContactContext->m_lReportingDisks, before);
    Call(0x412, {a, 0, 0});
    EXPECT_EQ(COL_g_poContactContext->m_lReportingDisks, before - 1);
}

TEST_F(ColNativesTest, StaleFreeAndOutOfRangeSlotsAreRefused) {
    kit::DbgCapture capture;
    const AI_Word a = Call(0x406);
    // The disk gets the value 77 before it is freed, and the loop then expects 0 from 0x422 for
    // that same slot.
    Call(0x421, {a, 77});
    Call(0x407, {a});
    const MATH_st_Vector p{1, 2, 3};
    // Four kinds of bad slot: one that was freed, one that was not handed out here, a negative one
    // and one far out of range.
    for (AI_Word slot : {a, AI_Word(5), AI_Word(-1), AI_Word(70000)}) {
        Call(0x408, {slot, V(p)});
        Call(0x409, {slot, V(p)});
        Call(0x40C, {slot, F(1), F(2)});
        Call(0x412, {slot, 1, 1});
        Call(0x407, {slot});
        EXPECT_EQ(Call(0x422, {slot}), 0u);
        EXPECT_EQ(Call(0x426, {slot}), 0u);
        EXPECT_EQ(Call(0x428, {slot}), 0u);
        EXPECT_EQ(Call(0x414, {slot}), AI_k_NoHandle);
        EXPECT_FLOAT_EQ(Position(int32_t(slot)).x, 0.0f);
        EXPECT_EQ(Call(0x41D, {slot, 1, 0}), 0u);
        EXPECT_EQ(Call(0x429, {slot, V(p), V(p), 0, 0}), AI_k_NoHandle);
        Call(0x416, {slot, 1});
        Call(0x420, {slot, 0});
    }
    EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    // The state of a refused slot: all zero, set slot -1, pushed as 68 bytes.
    AI_Word* top = e->m_pulStackTop;
    // The 68 bytes are 17 words of 4 bytes. The record starts where the stack top stood before the
    // call, which is why the top is saved first.
    EXPECT_EQ(Call(0x413, {AI_Word(9)}), 68u);
    ASSERT_EQ(e->m_pulStackTop - top, 17);
    COL_st_DiskState state;
    std::memcpy(&state, top, sizeof state);
    EXPECT_EQ(state.lSetSlot, -1);
    EXPECT_EQ(state.fRadius, 0.0f);
}

TEST_F(ColNativesTest, ValuesThatAreNotFiniteAreRefused) {
    kit::DbgCapture capture;
    const AI_Word set = Call(0x415);
    const AI_Word a = Call(0x406);
    Call(0x411, {a, set});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each vector has its bad value in a different component, so a check of x alone would let two
    // of them through.
    const MATH_st_Vector bad[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
    for (const MATH_st_Vector& v : bad) {
        Call(0x408, {a, V(v)});
        Call(0x409, {a, V(v)});
        Call(0x40A, {a, V(v)});
    }
    Call(0x40C, {a, F(nan), F(1)});
    Call(0x40D, {a, F(inf)});
    Call(0x408, {a, 0});   // no vector at all
    // The step runs after the refused calls, so that a bad value that had been stored would spread
    // into the position read next.
    Call(0x41C, {3, 1});
    const MATH_st_Vector at = Position(int32_t(a));
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    const COL_st_Disk* pstDisk = COL_fn_pstFindDisk(int32_t(a));
    EXPECT_FLOAT_EQ(pstDisk->fRadius, 1.0f);
    EXPECT_FLOAT_EQ(pstDisk->fMass, 1.0f);
    // Three vectors through three natives make nine refused calls and three single calls follow,
    // twelve in all. The test asks for at least eleven error lines.
    EXPECT_GE(capture.lines(DBG_k_Error).size(), 11u);
}

TEST_F(ColNativesTest, VectorsOnTheValueStackAreReadAtAnyByteAndNeverPastItsEnd) {
    kit::DbgCapture capture;
    const AI_Word a = Call(0x406);
    const MATH_st_Vector v{5, 6, 7};
    auto* bytes = reinterpret_cast<uint8_t*>(e->m_pulStackBase);
    // Byte 2 is not on a word boundary. The word passed below is the stack tag joined with this
    // byte offset, not a machine address.
    std::memcpy(bytes + 2, &v, sizeof v);
    Call(0x408, {a, AI_k_StackWordTag | 2});
    EXPECT_FLOAT_EQ(Position(int32_t(a)).y, 6.0f);
    // This offset leaves 4 bytes before the end of the value stack, while a vector needs 12.
    const AI_Word last = AI_k_StackWordTag | (AI_k_ValueStackWords * sizeof(AI_Word) - 4);
    Call(0x408, {a, last});
    EXPECT_FLOAT_EQ(Position(int32_t(a)).y, 6.0f) << "a vector that would run past the stack is refused";
    // 0x40B hands back its result address as it was given, even when it refuses to write there.
    EXPECT_EQ(Call(0x40B, {last, a}), last) << "and so is such a result buffer";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "without a vector"));
}

TEST_F(ColNativesTest, ASegmentQueryAndThePairRulesGoThroughTheNatives) {
    const AI_Word set = Call(0x415);
    COL_st_Set* pstSet = COL_fn_pstFindSet(int32_t(set));
    ASSERT_NE(pstSet, nullptr);
    // A solid wall along y = 0, made by hand (walls otherwise come from network elements).
    auto* pstShape = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
    std::memset(static_cast<void*>(pstShape), 0, sizeof(*pstShape));
    const COL_st_ShapePoint ends[2] = {{-5, 0, 0, 1}, {5, 0, 0, 1}};
    for (const COL_st_ShapePoint& point : ends) BAS_fn_ulPushValue(&pstShape->stPoints, &point);
    // The box has to enclose the points set above. It has no height in y because the wall is flat.
    pstShape->stBoxMin = {-5, 0, 0};
    pstShape->stBoxMax = {5, 0, 0};
    BAS_fn_ulPushValue(&pstSet->astShapes[COL_k_OpenBackground], &pstShape);
    // The shape was added behind the module's back, so the flag is cleared to mark the static part
    // as not built with it.
    pstSet->ucStaticPartBuilt = 0;

    const MATH_st_Vector above{0, 2, 0}, below{0, -2, 0};
    const AI_Handle hits = Call(0x429, {set, V(above), V(below), 0, 0});
    ASSERT_NE(hits, AI_k_NoHandle);
    AI_st_Array* pstArray = AI_fn_pObjectFromHandle(hits);
    ASSERT_NE(pstArray, nullptr);
    ASSERT_EQ(pstArray->m_lCount, 1);
    EXPECT_EQ(pstArray->m_uwElementSize, 24);
    COL_st_QueryHit hit;
    std::memcpy(&hit, pstArray->m_pucData, sizeof hit);
    // The segment runs from y = 2 to y = -2 and crosses the wall at y = 0, so the time is 2 / 4 =
    // 0.5 of its length.
    EXPECT_NEAR(hit.m_fTime, 0.5f, 1e-5f);
    EXPECT_EQ(hit.m_uwEdgeFlags, 1);
    EXPECT_EQ(Call(0x429, {set, V(below), V(above), 0, 0}), AI_k_NoHandle) << "from the wall's solid side";
    // This is the segment that hit above. Only the last word differs, and with 0x20 in it the wall
    // is passed over.
    EXPECT_EQ(Call(0x429, {set, V(above), V(below), 0, 0x20}), AI_k_NoHandle);

    Call(0x41A, {7, 3, 5});
    COL_tdpfn_Response pfn = nullptr;
    int32_t parameter = 0;
    // The rule was set for 7 and 3 and is read as 3 and 7, so the order of a pair must not matter.
    COL_fn_vGetResponse(3, 7, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseReportOnly);
    Call(0x41B, {2});
    // No rule was given for the pair 60 and 7 here, so it answers with what 0x41B set without
    // naming a pair.
    COL_fn_vGetResponse(60, 7, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseSlide);
}

TEST_F(ColNativesTest, StepIterationsAreLimited) {
    kit::DbgCapture capture;
    const AI_Word set = Call(0x415);
    const AI_Word a = Call(0x406);
    Call(0x411, {a, set});
    // The iteration count is the first word of 0x41C but the second of 0x41D, after the set slot.
    // Both a negative and a huge count have to return.
    Call(0x41C, {AI_Word(-5), 0});
    Call(0x41C, {AI_Word(0x7FFFFFFF), 0});
    Call(0x41D, {set, AI_Word(1000000), 1});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "limited to 64"));
}

TEST_F(ColNativesTest, DiskStateCarriesTheSetSlot) {
    const AI_Word set0 = Call(0x415);
    const AI_Word set1 = Call(0x415);
    const AI_Word a = Call(0x406);
    // The disk goes into the second set, so a state that always reported the first set's slot
    // would fail.
    Call(0x411, {a, set1});
    AI_Word* top = e->m_pulStackTop;
    EXPECT_EQ(Call(0x413, {a}), 68u);
    COL_st_DiskState state;
    std::memcpy(&state, top, sizeof state);
    EXPECT_EQ(state.lSetSlot, int32_t(set1));
    EXPECT_FLOAT_EQ(state.fRadius, 1.0f);
    // An index of no live set puts the disk in no set.
    Call(0x411, {a, 40});
    // The top goes back so that the second record lands at the same address. Otherwise the copy
    // below would read the first record again.
    e->m_pulStackTop = top;
    Call(0x413, {a});
    std::memcpy(&state, top, sizeof state);
    EXPECT_EQ(state.lSetSlot, -1);
    (void)set0;
}

}  // namespace

// Network-element words are used only when they name a navshape of the
// current world; here there is none, so any element is refused, whatever
// address the word carries, and nothing is read through it.
TEST_F(ColNativesTest, ElementWordsThatNameNoNavshapeOfTheWorldAreRefused) {
    kit::DbgCapture capture;
    const AI_Word set = Call(0x415);
    uint8_t notAnElement[64] = {};
    // A live address of something else, a null word and an arbitrary number.
    const AI_Word words[] = {AI_fn_ulPointerWord(notAnElement), AI_Word(0), AI_Word(12345)};
    for (AI_Word w : words) {
        SCOPED_TRACE(w);
        // The lines are cleared for each word, so the count of 2 below holds for one round of
        // three calls and does not add up over the loop.
        capture.clear();
        Call(0x417, {set, w, 1});
        Call(0x418, {set, w});
        Call(0x419, {set, w});
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    }
}
