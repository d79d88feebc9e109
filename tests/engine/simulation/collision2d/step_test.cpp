// The two-phase step: walls stop, slide and push out; disks meet by their
// response mode; the write-back keeps what is left of each request.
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
#include "tests/engine/simulation/collision2d/Col2dKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

using steptest_Point = col2dkit::WallPoint;

void steptest_AddWall(COL_st_Set* pstSet, const std::vector<steptest_Point>& points) {
    col2dkit::AddWall(pstSet, COL_k_OpenBackground, points);
}

// Each test begins with a fresh set in m_lSet and m_pstSet, and the helpers below work on
// whichever set those members name at the time. Tests that reset the world refill both members
// before they call a helper again.
class ColStep : public col2dkit::ModuleTest {
protected:
    void SetUp() override {
        col2dkit::ModuleTest::SetUp();
        m_lSet = COL_fn_ulCreateSet();
        m_pstSet = COL_fn_pstFindSet(m_lSet);
    }

    // Creates a disk in the current set and returns its slot, which the tests use to read results
    // back. With the defaults it stands still and its inner and outer radii are both 1, so there
    // is no soft band between them and two such disks touch at a centre distance of 2.
    int32_t disk(float x, float y, float moveX = 0, float moveY = 0, float radius = 1, float outer = 1) {
        const int32_t slot = COL_fn_ulCreateDisk();
        COL_fn_vPutDiskInSet(slot, m_pstSet);
        const MATH_st_Vector position = {x, y, 0};
        COL_fn_vSetDiskPosition(slot, &position);
        const MATH_st_Vector move = {moveX, moveY, 0};
        COL_fn_vSetDiskMove(slot, &move);
        COL_fn_vSetDiskRadii(slot, radius, outer);
        return slot;
    }
    // A solid wall along y = 0 whose left side is y > 0.
    void floorWall(uint16_t flags = 0) { steptest_AddWall(m_pstSet, {{-10, 0, flags}, {10, 0, flags}}); }

    // Reads the position through the slot at the moment of the call, so a value taken before a
    // step does not follow the disk.
    static MATH_st_Vector at(int32_t slot) { return COL_fn_stGetDiskPosition(slot); }
    // What is left of the move after the last step: zero when the move was used up or stopped,
    // otherwise the part the next iteration would go on with.
    static MATH_st_Vector request(int32_t slot) { return COL_fn_pstFindDisk(slot)->stRequest; }

    int32_t m_lSet = -1;
    COL_st_Set* m_pstSet = nullptr;
};

// ---- Walls ----

TEST_F(ColStep, AWallStopsSlidesAndLeavesTheShortfall) {
    struct Case {
        const char* name;
        float moveX, moveY;
        float endX, endY;
        float leftX, leftY;   // the request left for the next iteration
    };
    // The disk starts at (0, 3) with radius 1, so contact is at y = 1. For the move (2, -4) that
    // is halfway: the disk stops at (1, 1), the rest is (1, -2), and the slide keeps only its part
    // along the wall, (1, 0). For (0, -2.5) contact comes after 0.8 of the move and the rest has
    // no part along the wall.
    const Case cases[] = {
        {"straight at the wall stops at the contact", 0, -5, 0, 1, 0, 0},
        {"at an angle slides along the wall", 2, -4, 1, 1, 1, 0},
        {"a slide at right angles to the request stops", 0, -2.5f, 0, 1, 0, 0},
        {"short of the wall moves all the way", 1, -1, 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // A reset between cases keeps the disk and wall of one case out of the next, and the set
        // is made again because floorWall() and disk() need a current one.
        COL_fn_vResetForWorld();
        m_lSet = COL_fn_ulCreateSet();
        m_pstSet = COL_fn_pstFindSet(m_lSet);
        floorWall();
        const int32_t a = disk(0, 3, c.moveX, c.moveY);
        COL_fn_vStepAllSets(1, false);
        EXPECT_NEAR(at(a).x, c.endX, 1e-4f) << c.name;
        EXPECT_NEAR(at(a).y, c.endY, 1e-4f) << c.name;
        EXPECT_NEAR(request(a).x, c.leftX, 1e-4f) << c.name;
        EXPECT_NEAR(request(a).y, c.leftY, 1e-4f) << c.name;
        const COL_st_DiskState state = COL_fn_stGetDiskState(a);
        // The shortfall is the wanted end minus the reached end, so unlike the request it still
        // includes the part the wall took away. For the move (2, -4) it is (1, -2) while the
        // request left is (1, 0).
        EXPECT_NEAR(state.stShortfall.x, 0 + c.moveX - c.endX, 1e-4f) << c.name;
        EXPECT_NEAR(state.stShortfall.y, 3 + c.moveY - c.endY, 1e-4f) << c.name;
        EXPECT_EQ(state.ucMoved, 1) << c.name;
    }
}

TEST_F(ColStep, APassableWallLetsTheDiskThroughAndIsReported) {
    floorWall(0x4);
    const int32_t a = disk(0, 3, 0, -5);
    // The mask shares the bit 0x4 with the wall's flags, which makes the wall passable for this
    // disk: it goes the full way from 3 to -2. The touch is still recorded because edge reports
    // are on.
    COL_fn_vSetDiskEdgeMask(a, 0x4);
    COL_fn_vSetDiskReports(a, false, true);
    COL_fn_vStepAllSets(1, false);
    EXPECT_NEAR(at(a).y, -2.0f, 1e-4f);
    ASSERT_GE(COL_fn_lCountAllContacts(), 1);
    std::vector<COL_st_Contact> all;
    COL_fn_vCopyAllContacts(&all, [](void* pv, const void* record) {
        static_cast<std::vector<COL_st_Contact>*>(pv)->push_back(*static_cast<const COL_st_Contact*>(record));
    });
    // An edge contact has no second disk, so that slot is -1 and the wall's own flags are carried
    // in the record.
    EXPECT_EQ(all[0].m_lDiskB, -1);
    EXPECT_EQ(all[0].m_uwEdgeFlags, 0x4);
    EXPECT_TRUE(all[0].m_ucKind & COL_k_ContactEdge);
}

TEST_F(ColStep, ADiskOverlappingAWallIsPushedOut) {
    // Radius 0.5, outer 0.7, push-out speed 1, step time 0.1.
    struct Case {
        float from, to;
    };
    // Overlap with the inner radius is removed at once: 0.3 goes to 0.5. Overlap with only the
    // outer radius is removed by at most speed times step time, 0.1: 0.6 goes to 0.7. From 0.69
    // only 0.01 is missing, so the push is cut to that and does not overshoot. At 0.8 nothing
    // overlaps.
    for (const Case c : {Case{0.3f, 0.5f}, Case{0.6f, 0.7f}, Case{0.69f, 0.7f}, Case{0.8f, 0.8f}}) {
        COL_fn_vResetForWorld();
        m_lSet = COL_fn_ulCreateSet();
        m_pstSet = COL_fn_pstFindSet(m_lSet);
        floorWall();
        const int32_t a = disk(0, c.from, 0, 0, 0.5f, 0.7f);
        COL_fn_vStepAllSets(1, false);
        EXPECT_NEAR(at(a).y, c.to, 1e-5f) << "from " << c.from;
    }
}

TEST_F(ColStep, TheStepTimeIsTheFrameDeltaLimitedTo0_2) {
    m_stTimer.m_fFrameDelta = 1.0f;
    floorWall();
    // The inner radius 0.2 is clear of the wall at 0.3, so only the timed push acts. With the
    // limit it is 0.2 and ends at 0.5; an unlimited delta of 1 would cover the whole overlap of
    // 0.7 and end at 1.0.
    const int32_t a = disk(0, 0.3f, 0, 0, 0.2f, 1.0f);
    COL_fn_vStepAllSets(1, false);
    EXPECT_NEAR(COL_g_poContactContext->m_fStepTime, 0.2f, 1e-6f);
    EXPECT_NEAR(at(a).y, 0.5f, 1e-5f);
}

// ---- Disks ----

TEST_F(ColStep, TwoDisksMeetByTheirResponseMode) {
    struct Case {
        const char* name;
        int32_t mode;
        float endA, endB;
        float leftA, leftB;
        int32_t contacts;
    };
    // The centres are 6 apart and touch at 2, so each disk travels 2 of its 4 and stops at -1 or
    // 1. The rests, 2 and -2, lie on the centre line, so a slide keeps nothing and a merge
    // averages them to 0. Disks that pass through end at 1 and -1, exactly touching, so no
    // separation disturbs the result.
    const Case cases[] = {
        {"stop", COL_k_ResponseStop, -1, 1, 0, 0, 1},
        {"halt", COL_k_ResponseHalt, -1, 1, 0, 0, 1},
        {"slide, head on, keeps nothing", COL_k_ResponseSlide, -1, 1, 0, 0, 1},
        {"merge of equal masses cancels", COL_k_ResponseMerge, -1, 1, 0, 0, 1},
        {"report only passes through", COL_k_ResponseReportOnly, 1, -1, 0, 0, 1},
        {"none passes through unseen", COL_k_ResponseNone, 1, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        COL_fn_vResetForWorld();
        m_lSet = COL_fn_ulCreateSet();
        m_pstSet = COL_fn_pstFindSet(m_lSet);
        COL_fn_vSetDefaultResponse(c.mode);
        const int32_t a = disk(-3, 0, 4, 0);
        const int32_t b = disk(3, 0, -4, 0);
        // Only one disk of the pair reports, which is enough for one contact. With the response
        // "none" there is no contact even though reporting is on.
        COL_fn_vSetDiskReports(a, true, false);
        COL_fn_vStepAllSets(1, false);
        EXPECT_NEAR(at(a).x, c.endA, 1e-4f) << c.name;
        EXPECT_NEAR(at(b).x, c.endB, 1e-4f) << c.name;
        EXPECT_NEAR(request(a).x, c.leftA, 1e-4f) << c.name;
        EXPECT_NEAR(request(b).x, c.leftB, 1e-4f) << c.name;
        EXPECT_EQ(COL_fn_lCountAllContacts(), c.contacts) << c.name;
    }
    // Puts the default back so that the mode of the last case does not outlast this test.
    COL_fn_vSetDefaultResponse(COL_k_ResponseStop);
}

TEST_F(ColStep, ASlideMeetingOffCentreKeepsTheMoveAcrossTheCentreLine) {
    COL_fn_vSetDefaultResponse(COL_k_ResponseSlide);
    const int32_t a = disk(0, 0, 4, 0);
    const int32_t b = disk(3, 1);
    // A fixed partner keeps its place, so the result for the moving disk depends on the slide
    // alone.
    COL_fn_vSetDiskFixed(b, true);
    COL_fn_vStepAllSets(1, false);
    // Contact at x = 3 - sqrt(3); the rest, (1 + sqrt(3), 0), keeps its part
    // along the tangent (-1/2, sqrt(3)/2).
    const float contactX = 3.0f - std::sqrt(3.0f);
    // The rest is about 2.732 long and its part along the tangent is -1.366, which gives a request
    // of about (0.683, -1.183). With one iteration this is only left over and not yet travelled,
    // so y is still 0.
    const float along = -0.5f * (4.0f - contactX);
    EXPECT_NEAR(at(a).x, contactX, 1e-3f);
    EXPECT_NEAR(at(a).y, 0.0f, 1e-4f);
    EXPECT_NEAR(request(a).x, along * -0.5f, 1e-3f);
    EXPECT_NEAR(request(a).y, along * std::sqrt(3.0f) / 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(at(b).x, 3.0f);
    COL_fn_vSetDefaultResponse(COL_k_ResponseStop);
}

TEST_F(ColStep, AFixedDiskIsNotMovedBySeparation) {
    const int32_t a = disk(0, 0);
    const int32_t b = disk(1.5f, 0);
    COL_fn_vSetDiskFixed(a, true);
    COL_fn_vStepAllSets(1, false);
    EXPECT_FLOAT_EQ(at(a).x, 0.0f);
    EXPECT_NEAR(at(b).x, 2.0f, 1e-4f) << "the whole hard overlap goes to the free disk";
}

// The inner radii overlap by 2 - 1.5 = 0.5, and each disk takes the share given by the other one's
// mass: a moves 1/4 of it, 0.125, and b moves 3/4, 0.375. Afterwards the centres are 2 apart.
TEST_F(ColStep, SeparationSharesThePushByMass) {
    const int32_t a = disk(0, 0);
    const int32_t b = disk(1.5f, 0);
    COL_fn_vSetDiskMass(a, 3.0f);
    COL_fn_vSetDiskMass(b, 1.0f);
    COL_fn_vStepAllSets(1, false);
    EXPECT_NEAR(at(a).x, -0.125f, 1e-4f);
    EXPECT_NEAR(at(b).x, 1.875f, 1e-4f);
}

// Disk a reaches contact at x = 1 with 3 of its move left. The merge of equal masses gives each
// disk (3 + 0) / 2 = 1.5, which stays in the requests when there is only one iteration. With two,
// both travel it together, to 2.5 and 4.5, and nothing is left.
TEST_F(ColStep, ASecondIterationGoesOnWithWhatTheResponseLeft) {
    COL_fn_vSetDefaultResponse(COL_k_ResponseMerge);
    const int32_t a = disk(0, 0, 4, 0);
    const int32_t b = disk(3, 0);
    COL_fn_vStepAllSets(1, false);
    EXPECT_NEAR(at(a).x, 1.0f, 1e-4f);
    EXPECT_NEAR(at(b).x, 3.0f, 1e-4f);
    EXPECT_NEAR(request(a).x, 1.5f, 1e-4f);
    EXPECT_NEAR(request(b).x, 1.5f, 1e-4f);

    COL_fn_vResetForWorld();
    m_lSet = COL_fn_ulCreateSet();
    m_pstSet = COL_fn_pstFindSet(m_lSet);
    COL_fn_vSetDefaultResponse(COL_k_ResponseMerge);
    const int32_t c = disk(0, 0, 4, 0);
    const int32_t d = disk(3, 0);
    COL_fn_vStepAllSets(2, false);
    EXPECT_NEAR(at(c).x, 2.5f, 1e-4f);
    EXPECT_NEAR(at(d).x, 4.5f, 1e-4f);
    EXPECT_NEAR(request(c).x, 0.0f, 1e-4f);
    COL_fn_vSetDefaultResponse(COL_k_ResponseStop);
}

TEST_F(ColStep, InactiveAndEmptySetsAreSkippedAndZeroIterationsOnlyStart) {
    // This one request has to survive both the skipped step and the step with zero iterations,
    // because the last step of the test is the one that uses it up.
    const int32_t a = disk(0, 0, 1, 0);
    COL_fn_vSetSetActive(m_lSet, false);
    COL_fn_vStepAllSets(3, false);
    EXPECT_FLOAT_EQ(at(a).x, 0.0f);
    COL_fn_vSetSetActive(m_lSet, true);
    // The flag is set by hand so that its clearing shows that the start of the step ran, although
    // no iteration moved the disk.
    COL_fn_pstFindDisk(a)->ucFlags |= COL_k_DiskMoved;
    COL_fn_vStepAllSets(0, false);
    EXPECT_FLOAT_EQ(at(a).x, 0.0f);
    EXPECT_EQ(COL_fn_pstFindDisk(a)->ucFlags & COL_k_DiskMoved, 0) << "the start of the step still runs";
    // An empty set now stands beside the filled one, and the step must pass over it and still move
    // the disk.
    COL_fn_ulCreateSet();
    COL_fn_vStepAllSets(1, false);
    EXPECT_FLOAT_EQ(at(a).x, 1.0f);
}

TEST_F(ColStep, StepSetMovesOnlyItsOwnDisks) {
    const int32_t a = disk(0, 0, 1, 0);
    const int32_t other = COL_fn_ulCreateSet();
    const int32_t b = COL_fn_ulCreateDisk();
    COL_fn_vPutDiskInSet(b, COL_fn_pstFindSet(other));
    const MATH_st_Vector move = {1, 0, 0};
    COL_fn_vSetDiskMove(b, &move);
    COL_fn_vStepSet(m_pstSet, 1, false);
    EXPECT_FLOAT_EQ(at(a).x, 1.0f);
    EXPECT_FLOAT_EQ(at(b).x, 0.0f);
    // A null set must be accepted and leave nothing to do.
    COL_fn_vStepSet(nullptr, 1, false);
}

// ---- Robustness ----

TEST_F(ColStep, MorePairsThanThePairListAreRefusedWithOneMessage) {
    kit::DbgCapture capture;
    COL_fn_vSetReportAll(true, false);
    // 300 pairs meeting head on, far apart from each other.
    std::vector<int32_t> left;
    // The pairs are 10 apart in y and the radii are 1, so each disk can meet only its own partner.
    // Every left disk should stop at x = -1, also those whose pair no longer fitted into the list.
    for (int32_t k = 0; k < 300; ++k) {
        left.push_back(disk(-3, 10.0f * float(k), 4, 0));
        disk(3, 10.0f * float(k), -4, 0);
    }
    COL_fn_vStepAllSets(1, false);
    int32_t stopped = 0;
    for (int32_t slot : left) {
        const MATH_st_Vector p = at(slot);
        EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
        if (std::fabs(p.x + 1.0f) < 1e-4f) ++stopped;
    }
    EXPECT_EQ(stopped, 300) << "every disk stops at its contact";
    EXPECT_EQ(COL_fn_lCountAllContacts(), 300);
    size_t messages = 0;
    for (const std::string& line : capture.lines(DBG_k_Error))
        if (line.find("Increase COL_k_2DGlobalDiskContact_Count") != std::string::npos) ++messages;
    // Many pairs are refused in this step, yet the message must not be repeated for each of them.
    EXPECT_EQ(messages, 1u);
}

TEST_F(ColStep, AFullEdgeHitPoolIsReportedOncePerStep) {
    kit::DbgCapture capture;
    // 200 short edges all within the disk's outer radius.
    std::vector<steptest_Point> points;
    // The 201 points make 200 edges between x = -0.5 and 0.5. The farthest point is about 0.71
    // from the disk's centre, inside the outer radius 1, while the inner radius 0.2 stays clear of
    // the wall.
    for (int k = 0; k <= 200; ++k) points.push_back({-0.5f + 0.005f * float(k), 0.0f, 0});
    steptest_AddWall(m_pstSet, points);
    const int32_t a = disk(0, 0.5f, 0, 0, 0.2f, 1.0f);
    COL_fn_vSetDiskReports(a, false, true);
    // Counts over everything captured so far, so the number expected after the second step
    // includes the message of the first.
    const auto messages = [&capture]() {
        size_t n = 0;
        for (const std::string& line : capture.lines(DBG_k_Error))
            if (line.find("Increase COL_k_2DBkgdContact_Count") != std::string::npos) ++n;
        return n;
    };
    COL_fn_vStepAllSets(3, false);
    EXPECT_EQ(messages(), 1u);
    // The pool is filled anew in each iteration, so three iterations can report at most three
    // times its capacity.
    EXPECT_LE(COL_fn_lCountAllContacts(), int32_t(3 * COL_k_2DBkgdContact_Count));
    COL_fn_vStepAllSets(1, false);
    EXPECT_EQ(messages(), 2u);
    EXPECT_TRUE(std::isfinite(at(a).y));
}

TEST_F(ColStep, TheGeneralContactPoolStopsAtItsCapacityWithOneMessage) {
    kit::DbgCapture capture;
    std::vector<steptest_Point> points;
    for (int k = 0; k <= 200; ++k) points.push_back({-0.5f + 0.005f * float(k), 0.0f, 1});
    steptest_AddWall(m_pstSet, points);
    // The three disks lie on the same spot, and without a response they do not push each other
    // away, so the edge hits repeat in each iteration.
    COL_fn_vSetDefaultResponse(COL_k_ResponseNone);
    // Three disks on a passable wall (every touch is reported, nothing
    // pushes), each reporting its 128 edge hits in every one of 64
    // iterations: 24,576 edge contacts.
    for (int k = 0; k < 3; ++k) {
        const int32_t slot = disk(0, 0.5f, 0, 0, 0.2f, 1.0f);
        COL_fn_vSetDiskEdgeMask(slot, 1);
        COL_fn_vSetDiskReports(slot, false, true);
    }
    COL_fn_vStepAllSets(64, false);
    EXPECT_EQ(COL_fn_lCountAllContacts(), int32_t(COL_k_2DContact_Max));
    size_t messages = 0;
    for (const std::string& line : capture.lines(DBG_k_Error))
        if (line.find("Increase COL_k_2DContact_Max") != std::string::npos) ++messages;
    EXPECT_EQ(messages, 1u);
    COL_fn_vSetDefaultResponse(COL_k_ResponseStop);
}

TEST_F(ColStep, AThreeHundredDiskHeapStaysFinite) {
    for (int32_t k = 0; k < 300; ++k) {
        const float angle = 0.1f * float(k);
        // Each disk is sent towards the middle with a move of length 1. Disks 0 and 221 both start
        // at the origin, since 221 is a multiple of 17 and of 13, so the heap also covers two
        // centres with no direction between them.
        disk(std::cos(angle) * float(k % 17) * 0.3f, std::sin(angle) * float(k % 13) * 0.3f, -std::cos(angle),
             -std::sin(angle), 0.5f, 0.6f);
    }
    floorWall();
    COL_fn_vSetReportAll(true, true);
    // The moves are given only once, so the later frames work on what is left of them and on the
    // overlaps.
    for (int frame = 0; frame < 5; ++frame) COL_fn_vStepAllSets(2, false);
    for (uint32_t i = 0; i < m_pstSet->stDisks.m_ulCount; ++i) {
        const COL_st_Disk* pstDisk = *BAS_fn_pGetElement(&m_pstSet->stDisks, i);
        EXPECT_TRUE(std::isfinite(pstDisk->stPosition.x) && std::isfinite(pstDisk->stPosition.y));
        EXPECT_TRUE(std::isfinite(pstDisk->stRequest.x) && std::isfinite(pstDisk->stRequest.y));
    }
}

TEST_F(ColStep, HugeValuesNeverLeaveANaNPosition) {
    // Squares of such values overflow a float to infinity, and a difference of two infinities
    // would be a NaN. The checks below therefore allow infinite values and refuse only NaN.
    const int32_t a = disk(3e37f, -3e37f, 3e37f, 3e37f);
    const int32_t b = disk(-3e37f, 3e37f, -3e37f, -3e37f, 3e37f, 3e37f);
    COL_fn_vStepAllSets(2, false);
    for (int32_t slot : {a, b}) {
        const COL_st_Disk* pstDisk = COL_fn_pstFindDisk(slot);
        EXPECT_FALSE(std::isnan(pstDisk->stPosition.x) || std::isnan(pstDisk->stPosition.y));
        EXPECT_FALSE(std::isnan(pstDisk->stRequest.x) || std::isnan(pstDisk->stRequest.y));
    }
}

// ---- Relocation ----

// Two disks meeting with reports on, a wall and a query: run once straight,
// once with a compaction of the heap after the first step. The context's
// storage moves with the rest and the next steps give the same positions.
struct steptest_Run {
    MATH_st_Vector a, b;
    int32_t contacts;
    uint32_t queryHits;
    // Tells whether the response table's storage has a new address, without which the comparison
    // of the two runs would prove nothing.
    bool contextMoved;
};

// Starts and stops the module itself, so both runs begin from the same state. A null hole gives
// the straight run; otherwise the heap is compacted between the first frame and the six that
// follow.
steptest_Run steptest_Scenario(void* pvHole) {
    COL_fn_vStartModule();
    // The pair entry gives the response table storage of its own, whose address is compared below.
    // It applies to the two disks because they get the categories 2 and 3.
    COL_fn_vSetPairResponse(2, 3, COL_k_ResponseSlide);
    const int32_t set = COL_fn_ulCreateSet();
    COL_st_Set* pstSet = COL_fn_pstFindSet(set);
    steptest_AddWall(pstSet, {{-10, -2, 0}, {10, -2, 0}});
    int32_t slots[2];
    const float from[2] = {-3.0f, 3.0f};
    for (int k = 0; k < 2; ++k) {
        slots[k] = COL_fn_ulCreateDisk();
        COL_fn_vPutDiskInSet(slots[k], pstSet);
        const MATH_st_Vector position = {from[k], 0.3f * float(k), 0};
        COL_fn_vSetDiskPosition(slots[k], &position);
        COL_fn_vSetDiskCategory(slots[k], 2 + k);
        COL_fn_vSetDiskReports(slots[k], true, true);
    }
    const MATH_st_Vector start = {0, 5, 0}, end = {0, -5, 0};
    // Reaches the disks by slot and keeps no pointer into the heap, so it works the same after a
    // compaction.
    const auto frame = [&]() {
        const MATH_st_Vector moveA = {0.8f, -0.3f, 0}, moveB = {-0.8f, -0.3f, 0};
        COL_fn_vSetDiskMove(slots[0], &moveA);
        COL_fn_vSetDiskMove(slots[1], &moveB);
        COL_fn_vStepAllSets(2, false);
    };
    frame();
    // The segment runs down x = 0 and crosses the wall at y = -2, giving one hit. The hit list is
    // filled before the compaction and counted after it, so its contents have to survive the move.
    COL_fn_poQuerySegment(COL_fn_pstFindSet(set), &start, &end, 0, 0);
    steptest_Run run{};
    const void* pvStorageBefore = COL_g_poContactContext->m_stResponses.m_stPairs.m_pvData;
    if (pvHole) {
        compactionkit::compactThroughHole(pvHole, col2dkit::RelocateModule);
        // The remaining frames and the stop of the module run on the default memory services
        // again.
        MEM_g_stServices = MEM_k_stDefaultServices;
    }
    run.contextMoved = COL_g_poContactContext->m_stResponses.m_stPairs.m_pvData != pvStorageBefore;
    run.queryHits = COL_g_poContactContext->m_stQueryHits.m_ulCount;
    for (int f = 0; f < 6; ++f) frame();
    run.a = COL_fn_stGetDiskPosition(slots[0]);
    run.b = COL_fn_stGetDiskPosition(slots[1]);
    run.contacts = COL_fn_lCountAllContacts();
    COL_fn_vStopModule();
    return run;
}

bool steptest_CompactAndCheck() {
    BAS_fn_vInitScratchArea();
    TIM_st_Timer timer{};
    timer.m_fFrameDelta = 0.05f;
    // There is no fixture here to supply a timer, so the global one points at this local and has
    // to be cleared before the function returns.
    TIM_g_pstTimer = &timer;
    const steptest_Run straight = steptest_Scenario(nullptr);
    void* pvHole = compactionkit::takeCompactionHole();
    const steptest_Run moved = steptest_Scenario(pvHole);
    KIT_CHECK(straight.contacts > 0, "the disks met");
    KIT_CHECK(moved.contextMoved, "the response table moved");
    KIT_CHECK(moved.contacts == straight.contacts);
    // The comparison with 1 rules out a match of two empty lists.
    KIT_CHECK(moved.queryHits == straight.queryHits && straight.queryHits == 1u);
    // The positions are compared exactly, without a tolerance, because moving the storage must not
    // change any of the arithmetic.
    KIT_CHECK(moved.a.x == straight.a.x && moved.a.y == straight.a.y, "disk a");
    KIT_CHECK(moved.b.x == straight.b.x && moved.b.y == straight.b.y, "disk b");
    TIM_g_pstTimer = nullptr;
    return true;
}

// The child keeps the changed heap and global state away from the other tests.
TEST(ColStepRelocation, ACompactionKeepsTheStepsResults) { KIT_EXPECT_PASSES_IN_CHILD(steptest_CompactAndCheck); }

}  // namespace
