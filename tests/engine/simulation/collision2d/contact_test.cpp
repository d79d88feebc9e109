// The contact context: the response table and the seven responses, the
// pools and their overflow, the contact reports and the segment query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "engine/simulation/collision2d/detail/COL_Tests2D.h"
#include "tests/engine/simulation/collision2d/Col2dKit.h"
#include "tests/kit/Kit.h"

namespace {

using contacttest_Point = col2dkit::WallPoint;

// Each point is x, y and a third number, which the query test reads back as the edge's flags: 1
// for its solid wall and 2 for its passable one. The order of the points gives the wall its
// direction and so decides which side is its left.
COL_st_Shape* contacttest_AddWall(COL_st_Set* pstSet, COL_en_ShapeList eList,
                                  const std::vector<contacttest_Point>& points) {
    return col2dkit::AddWall(pstSet, eList, points);
}

// A fatal failure in SetUp makes the test framework skip the test body, so no test here runs
// without a contact context.
class ColContact : public col2dkit::ModuleTest {
protected:
    void SetUp() override {
        col2dkit::ModuleTest::SetUp();
        ASSERT_NE(COL_g_poContactContext, nullptr);
    }

    // Returns the slot, not a pointer; the tests look the record up again through it. A negative
    // set number skips the step that puts the disk into a set. The position comes last, when the
    // disk is already in its set.
    int32_t disk(float x, float y, int32_t set = -1) {
        const int32_t slot = COL_fn_ulCreateDisk();
        if (set >= 0) COL_fn_vPutDiskInSet(slot, COL_fn_pstFindSet(set));
        const MATH_st_Vector position = {x, y, 0.0f};
        COL_fn_vSetDiskPosition(slot, &position);
        return slot;
    }
};

// ---- The response table ----

TEST_F(ColContact, ResponseLookupFollowsTheTableAndFallsBackToTheDefault) {
    COL_tdpfn_Response pfn = nullptr;
    // The odd start value shows that the lookup writes the parameter: the 0 expected below can
    // only come from the call.
    int32_t parameter = -7;
    COL_fn_vGetResponse(0, 0, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseStop) << "every pair stops when nothing is set";
    EXPECT_EQ(parameter, 0);

    // Stored as (7, 3) and first read as (3, 7), so a table that kept the two orders apart would
    // give the default, stop, on that read.
    COL_fn_vSetPairResponse(7, 3, COL_k_ResponseSlide);
    COL_fn_vGetResponse(3, 7, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseSlide) << "one entry serves both orders";
    COL_fn_vGetResponse(7, 3, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseSlide);

    struct Case {
        int32_t a, b;
    };
    // Categories outside 0 to 49 always use the default, and setting them does nothing.
    for (const Case c : {Case{50, 3}, Case{-1, 3}, Case{3, 50}, Case{49, 50}}) {
        // Merge differs from the default in force, so reading back stop proves that nothing was
        // stored. In (49, 50) one category is in range, and that is not enough.
        COL_fn_vSetPairResponse(c.a, c.b, COL_k_ResponseMerge);
        COL_fn_vGetResponse(c.a, c.b, &pfn, &parameter);
        EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseStop) << c.a << ", " << c.b;
    }
    // The highest pair in range. A triangle over 50 categories, diagonal included, has 50 * 51 / 2
    // = 1275 entries, so this pair checks its upper bound.
    COL_fn_vSetPairResponse(49, 49, COL_k_ResponseMerge);
    COL_fn_vGetResponse(49, 49, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseMerge) << "the last entry of the triangle";

    // An out-of-range pair reads the default at lookup time, so the change shows at once without
    // any entry being written.
    COL_fn_vSetDefaultResponse(COL_k_ResponseReportOnly);
    COL_fn_vGetResponse(50, 1, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseReportOnly);

    // The pair (3, 7) was set to slide above. After the clear it gives report only, not slide and
    // not the initial stop.
    COL_fn_vClearPairResponses();
    COL_fn_vGetResponse(3, 7, &pfn, &parameter);
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseReportOnly) << "the clear keeps the default";
}

TEST_F(ColContact, ModesOutsideTheSevenAreRefused) {
    kit::DbgCapture capture;
    // 7 and -1 lie just outside the modes at either end. Each refused call must log one error,
    // which makes the two lines counted at the end.
    COL_fn_vSetPairResponse(1, 2, 7);
    COL_fn_vSetDefaultResponse(-1);
    COL_tdpfn_Response pfn = nullptr;
    int32_t parameter = 0;
    COL_fn_vGetResponse(1, 2, &pfn, &parameter);
    // Stop here covers both calls: neither the pair entry nor the default took the bad value.
    EXPECT_EQ(COL_fn_lResponseMode(pfn), COL_k_ResponseStop);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
}

// ---- The responses on two work records ----

struct contacttest_ResponseCase {
    const char* name;
    COL_tdpfn_Response pfn;
    float massA, massB;
    bool fixedA, fixedB;
    // The moves going in, and below them what the response must leave in the same two work
    // records, height included.
    MATH_st_Vector moveA, moveB;
    MATH_st_Vector expectA, expectB;
};

// The line between the centres splits each x-y move. Slide drops the part along it, so (1, 2, 3)
// becomes (0, 2, 3). Merge gives both disks the mass-weighted mean of that part: with masses 3 and
// 1 and speeds 1 and 0 it is (3 * 1 + 1 * 0) / 4 = 0.75. With no mass at all the mean is plain, (2
// + 0) / 2 = 1, which avoids dividing by zero.
TEST_F(ColContact, ResponsesChangeTheMovesAsTheirModeSays) {
    // A at (0, 0) and B at (1, 0): the centre line is the x axis.
    const contacttest_ResponseCase cases[] = {
        {"stop", COL_fn_vResponseStop, 1, 1, false, false, {1, 2, 3}, {-1, 0, 1}, {0, 0, 0}, {0, 0, 0}},
        {"halt", COL_fn_vResponseHalt, 1, 1, false, false, {1, 2, 3}, {-1, 0, 1}, {0, 0, 0}, {0, 0, 0}},
        {"slide keeps the part across the line", COL_fn_vResponseSlide, 1, 1, false, false, {1, 2, 3}, {-1, -4, 1},
         {0, 2, 3}, {0, -4, 1}},
        {"slide leaves a fixed disk", COL_fn_vResponseSlide, 1, 1, true, false, {1, 2, 0}, {-1, -4, 0}, {1, 2, 0},
         {0, -4, 0}},
        {"merge by mass", COL_fn_vResponseMerge, 3, 1, false, false, {1, 0, 0}, {0, 0, 0}, {0.75f, 0, 0},
         {0.75f, 0, 0}},
        {"merge copies A's whole move to B", COL_fn_vResponseMerge, 1, 1, false, false, {1, 5, 2}, {1, 0, 9},
         {1, 0, 2}, {1, 0, 2}},
        {"merge with a fixed disk stops both in x-y", COL_fn_vResponseMerge, 1, 1, false, true, {1, 1, 2},
         {-1, 0, 0}, {0, 0, 2}, {0, 0, 2}},
        {"merge of massless disks halves", COL_fn_vResponseMerge, 0, 0, false, false, {2, 0, 0}, {0, 0, 0},
         {1, 0, 0}, {1, 0, 0}},
        {"project and merge merges", COL_fn_vResponseProjectMerge, 3, 1, false, false, {1, 0, 0}, {0, 0, 0},
         {0.75f, 0, 0}, {0.75f, 0, 0}},
        {"report only changes nothing", COL_fn_vResponseReportOnly, 1, 1, false, false, {1, 2, 3}, {4, 5, 6},
         {1, 2, 3}, {4, 5, 6}},
        {"none changes nothing", COL_fn_vResponseNone, 1, 1, false, false, {1, 2, 3}, {4, 5, 6}, {1, 2, 3},
         {4, 5, 6}},
    };
    for (const contacttest_ResponseCase& c : cases) {
        COL_st_Disk diskA{};
        COL_st_Disk diskB{};
        diskA.fMass = c.massA;
        diskB.fMass = c.massB;
        diskA.ucFlags = c.fixedA ? COL_k_DiskFixed : 0;
        diskB.ucFlags = c.fixedB ? COL_k_DiskFixed : 0;
        COL_st_DiskWork workA{};
        COL_st_DiskWork workB{};
        // Only the difference of the two positions matters here: (1, 0, 0) makes x the part along
        // the line and y the part across it.
        workA.m_stPosition = {0, 0, 0};
        workB.m_stPosition = {1, 0, 0};
        workA.m_stMove = c.moveA;
        workB.m_stMove = c.moveB;
        int32_t cell = 0;
        // The response reads mass and the fixed flag from the disks and changes the moves in the
        // work records in place, so each case needs fresh records.
        c.pfn(&diskA, &workA, &diskB, &workB, &cell, 0);
        EXPECT_FLOAT_EQ(workA.m_stMove.x, c.expectA.x) << c.name;
        EXPECT_FLOAT_EQ(workA.m_stMove.y, c.expectA.y) << c.name;
        EXPECT_FLOAT_EQ(workA.m_stMove.z, c.expectA.z) << c.name;
        EXPECT_FLOAT_EQ(workB.m_stMove.x, c.expectB.x) << c.name;
        EXPECT_FLOAT_EQ(workB.m_stMove.y, c.expectB.y) << c.name;
        EXPECT_FLOAT_EQ(workB.m_stMove.z, c.expectB.z) << c.name;
    }
}

// Both work positions stay zero, so there is no direction between the centres. Normalising a zero
// vector would divide 0 by 0; the responses must take the x axis instead.
TEST_F(ColContact, ResponsesOfCoincidentCentresUseTheXAxis) {
    COL_st_Disk diskA{};
    COL_st_Disk diskB{};
    diskA.fMass = diskB.fMass = 1.0f;
    COL_st_DiskWork workA{};
    COL_st_DiskWork workB{};
    workA.m_stMove = {1, 1, 0};
    workB.m_stMove = {0, 0, 0};
    COL_fn_vResponseSlide(&diskA, &workA, &diskB, &workB, nullptr, 0);
    EXPECT_FLOAT_EQ(workA.m_stMove.x, 0.0f);
    EXPECT_FLOAT_EQ(workA.m_stMove.y, 1.0f);
    // Slide has already changed A's move, so it is set again. B still has no move, and with equal
    // masses the merge gives (1 + 0) / 2 = 0.5 along x and drops y.
    workA.m_stMove = {1, 1, 0};
    COL_fn_vResponseMerge(&diskA, &workA, &diskB, &workB, nullptr, 0);
    EXPECT_FLOAT_EQ(workA.m_stMove.x, 0.5f);
    EXPECT_FLOAT_EQ(workA.m_stMove.y, 0.0f);
    // B's move is written from the same direction as A's, so a NaN from a zero-length line would
    // spread to it as well.
    EXPECT_FALSE(std::isnan(workB.m_stMove.x));
}

// ---- Pools ----

TEST_F(ColContact, AFullPoolRefusesThePushAndReportsItsMessageOncePerStep) {
    kit::DbgCapture capture;
    // The pool hands out slots of this caller-owned array in order, so the array must outlive the
    // pool's use.
    COL_st_DiskHit buffer[2];
    COL_st_ContactPool pool;
    COL_fn_vInitPool(&pool, buffer, 2, COL_g_szDiskHitOverflow);
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_DiskHit>(&pool), &buffer[0]);
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_DiskHit>(&pool), &buffer[1]);
    // The pool is full from here on. A refused push returns null and leaves the count alone, so
    // callers must test the result before they write to it.
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_DiskHit>(&pool), nullptr);
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_DiskHit>(&pool), nullptr);
    EXPECT_EQ(pool.m_ulCount, 2u);
    ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Increase COL_k_2DDiskContact_Count"));

    // A second pool with its own message shows that the limit of one report applies per message:
    // the first overflow does not silence this one.
    COL_st_ContactPool other;
    COL_st_EdgeHit edgeBuffer[1];
    COL_fn_vInitPool(&other, edgeBuffer, 1, COL_g_szEdgeHitOverflow);
    COL_fn_pPoolPush<COL_st_EdgeHit>(&other);
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_EdgeHit>(&other), nullptr);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u) << "each pool's message once";

    // This only allows the messages again and empties no pool, so the next push is still refused
    // and logs the third line.
    COL_fn_vResetOverflowReports();
    EXPECT_EQ(COL_fn_pPoolPush<COL_st_DiskHit>(&pool), nullptr);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 3u) << "again in the next step";
}

// ---- Reports ----

TEST_F(ColContact, NothingIsRecordedWithoutReports) {
    const int32_t set = COL_fn_ulCreateSet();
    const int32_t a = disk(0, 0, set);
    const int32_t b = disk(1, 0, set);
    // One iteration, and false leaves out the edge links. No disk asked for reports, so the step
    // must leave every count at zero.
    COL_fn_vStepAllSets(1, false);
    EXPECT_EQ(COL_fn_lCountAllContacts(), 0);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(a)), 0);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(b)), 0);
}

TEST_F(ColContact, ADiskPairIsReportedOncePerGlobalStepAndFoundFromBothDisks) {
    const int32_t set = COL_fn_ulCreateSet();
    const int32_t a = disk(0, 0, set);
    const int32_t b = disk(1.5f, 0, set);
    const int32_t c = disk(10, 0, set);
    // Hard radius 0.5: the outer radii are cleared by 0.2 an iteration.
    COL_fn_vSetDiskRadii(a, 0.5f, 1.0f);
    // The outer radii add up to 2 and the centres are 1.5 apart, so the pair overlaps. The hard
    // radii add up to 1 and do not touch.
    COL_fn_vSetDiskRadii(b, 0.5f, 1.0f);
    // The first flag asks for disk contacts and the second for edge contacts. Only A asks, yet the
    // pair must also be found from B.
    COL_fn_vSetDiskReports(a, true, false);
    COL_fn_vStepAllSets(4, false);
    ASSERT_EQ(COL_fn_lCountAllContacts(), 1) << "overlapping through four iterations";
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(a)), 1);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(b)), 1);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(c)), 0);

    std::vector<COL_st_Contact> copied;
    // The copy calls back once per record and passes the caller's pointer through, here the
    // vector. The lambda captures nothing, so it can serve as a plain function pointer.
    COL_fn_vCopyDiskContacts(COL_fn_pstFindDisk(b), &copied, [](void* pv, const void* record) {
        static_cast<std::vector<COL_st_Contact>*>(pv)->push_back(*static_cast<const COL_st_Contact*>(record));
    });
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].m_lDiskA, a);
    EXPECT_EQ(copied[0].m_lDiskB, b);
    // Kind 0 has neither the edge bit nor the left-side bit, which marks a contact between two
    // disks.
    EXPECT_EQ(copied[0].m_ucKind, 0);
    EXPECT_FLOAT_EQ(copied[0].m_stPointA.x, 0.0f) << "A's position before the iteration";
    EXPECT_FLOAT_EQ(copied[0].m_stSecond.x, 1.5f);

    // The next global step replaces the reports.
    COL_fn_vSetDiskReports(a, false, false);
    COL_fn_vStepAllSets(1, false);
    EXPECT_EQ(COL_fn_lCountAllContacts(), 0);
}

TEST_F(ColContact, ADiskTouchingTwoEdgesGivesTwoEdgeContacts) {
    const int32_t set = COL_fn_ulCreateSet();
    COL_st_Set* pstSet = COL_fn_pstFindSet(set);
    // A corner: the disk at (0.5, 0.5) lies within 0.7 of both walls.
    contacttest_AddWall(pstSet, COL_k_OpenBackground, {{-5, 0, 0}, {5, 0, 0}});
    // This wall runs downwards, so its left is x > 0, while the first wall's left is y > 0. The
    // disk is on the left of both, 0.5 from each and inside its outer radius of 0.7.
    contacttest_AddWall(pstSet, COL_k_OpenBackground, {{0, 5, 0}, {0, -5, 0}});
    const int32_t a = disk(0.5f, 0.5f, set);
    COL_fn_vSetDiskRadii(a, 0.5f, 0.7f);
    COL_fn_vSetReportAll(false, true);
    COL_fn_vStepAllSets(1, false);
    std::vector<COL_st_Contact> all;
    COL_fn_vCopyAllContacts(&all, [](void* pv, const void* record) {
        static_cast<std::vector<COL_st_Contact>*>(pv)->push_back(*static_cast<const COL_st_Contact*>(record));
    });
    ASSERT_EQ(all.size(), 2u);
    for (const COL_st_Contact& contact : all) {
        EXPECT_EQ(contact.m_lDiskA, a);
        // An edge contact has no second disk, and -1 stands in that field. Code that reads it must
        // check the kind before using it as a slot.
        EXPECT_EQ(contact.m_lDiskB, -1);
        EXPECT_TRUE(contact.m_ucKind & COL_k_ContactEdge);
        EXPECT_TRUE(contact.m_ucKind & COL_k_ContactLeftSide);
    }
}

TEST_F(ColContact, ADiskWithoutAReportRowRecordsNoDiskContact) {
    const int32_t set = COL_fn_ulCreateSet();
    const int32_t a = disk(0, 0, set);
    COL_fn_vSetReportAll(true, false);
    // The global step prepares the reports and numbers the disks that exist now, which is only A.
    COL_fn_vStepAllSets(1, false);
    // Created after the reports were prepared: no report index yet.
    const int32_t b = disk(1.0f, 0, set);
    COL_fn_vSetDiskRadii(a, 0.5f, 1.0f);
    COL_fn_vSetDiskRadii(b, 0.5f, 1.0f);
    // Stepping one set directly does not prepare reports, so B still has no number. The
    // overlapping pair is then left out for A as well, not recorded for one side only.
    COL_fn_vStepSet(COL_fn_pstFindSet(set), 2, false);
    EXPECT_EQ(COL_fn_lCountAllContacts(), 0);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(b)), 0);
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(a)), 0);
    // The next global step numbers it and records the pair.
    COL_fn_vStepAllSets(1, false);
    // This holds only if the pair still overlaps after the two iterations above, which is why the
    // outer radii add up to 2 at a distance of 1.
    EXPECT_EQ(COL_fn_lCountDiskContacts(COL_fn_pstFindDisk(b)), 1);
}

// ---- The segment query ----

TEST_F(ColContact, QueriesFindTheSolidEdgeFromItsLeftAndPassableEdgesBeforeIt) {
    const int32_t set = COL_fn_ulCreateSet();
    COL_st_Set* pstSet = COL_fn_pstFindSet(set);
    // Solid wall along y = 0 (its left is y > 0), a passable one (flag 2) along y = 2.
    contacttest_AddWall(pstSet, COL_k_OpenBackground, {{-5, 0, 1}, {5, 0, 1}});
    contacttest_AddWall(pstSet, COL_k_OpenExtra, {{-5, 2, 2}, {5, 2, 2}});

    const MATH_st_Vector above = {0, 1, 0};
    const MATH_st_Vector below = {0, -1, 0};
    const MATH_st_Vector far = {0, 3, 0};
    BAS_st_Array<COL_st_QueryHit>* pstHits = COL_fn_poQuerySegment(pstSet, &above, &below, 2, 0);
    ASSERT_NE(pstHits, nullptr);
    ASSERT_EQ(pstHits->m_ulCount, 1u) << "crossing the solid wall from its left";
    const COL_st_QueryHit* pstHit = BAS_fn_pGetElement(pstHits, 0);
    // The segment runs from y = 1 to y = -1 and meets y = 0 halfway, so time is a fraction of the
    // segment's length.
    EXPECT_NEAR(pstHit->m_fTime, 0.5f, 1e-5f);
    EXPECT_NEAR(std::hypot(pstHit->m_stNormal.x, pstHit->m_stNormal.y), 1.0f, 1e-5f);
    EXPECT_EQ(pstHit->m_uwEdgeFlags, 1);

    // A miss gives an empty list, not null, so the two results must be told apart.
    pstHits = COL_fn_poQuerySegment(pstSet, &below, &above, 2, 0);
    ASSERT_NE(pstHits, nullptr);
    EXPECT_EQ(pstHits->m_ulCount, 0u) << "solid walls are one-sided";

    // From y = 3 to y = -1 the segment meets y = 2 at a quarter of its length and y = 0 at three
    // quarters.
    pstHits = COL_fn_poQuerySegment(pstSet, &far, &below, 2, 0);
    ASSERT_NE(pstHits, nullptr);
    ASSERT_EQ(pstHits->m_ulCount, 2u) << "the passable wall is met first";
    // The flags add up to 2 + 1 = 3 whichever hit is stored first, so callers should not read an
    // order out of this test.
    EXPECT_EQ(BAS_fn_pGetElement(pstHits, 0)->m_uwEdgeFlags + BAS_fn_pGetElement(pstHits, 1)->m_uwEdgeFlags, 3);

    EXPECT_EQ(COL_fn_poQuerySegment(pstSet, &above, &below, 2, COL_k_QueryNothing), nullptr);
}

TEST_F(ColContact, QueriesWorkInWorldCoordinates) {
    const int32_t set = COL_fn_ulCreateSet();
    COL_st_Set* pstSet = COL_fn_pstFindSet(set);
    contacttest_AddWall(pstSet, COL_k_OpenBackground, {{-5, 0, 0}, {5, 0, 0}});
    // Shapes are stored relative to their set, so the offset moves the wall to y = 100, with x
    // from 95 to 105. A query that ignored the offset would search about 100 units away and find
    // nothing.
    pstSet->stOffset = {100, 100, 0};
    const MATH_st_Vector start = {100, 101, 0};
    const MATH_st_Vector end = {100, 99, 0};
    BAS_st_Array<COL_st_QueryHit>* pstHits = COL_fn_poQuerySegment(pstSet, &start, &end, 0, 0);
    ASSERT_NE(pstHits, nullptr);
    EXPECT_EQ(pstHits->m_ulCount, 1u);
}

}  // namespace
