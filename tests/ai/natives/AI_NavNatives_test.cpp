// The navigation natives: the current object's navigation object (settings,
// path requests and what they found) and the networks of the current world
// (shapes, vertices, edges, distances, estimates, inner and kept-away
// points, the obstacle discs).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesNAV.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using nativekit::Call;

// Native arguments are plain words: addresses go through the pointer word, and floats travel as
// their bits and are turned back by NavAsFloat.
AI_Word NavWord(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word NavFloat(float f) { return AI_fn_ulFloatWord(f); }
float NavAsFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// A world with one network: a navshape owning it whose outline is a
// five-point area (contour 0, counter-clockwise) with a square hole
// (contour 1, clockwise, a second listed navshape), and a walker whose
// navigation object is the current object's.
class NavNativesTest : public ::testing::Test {
protected:
    // Builds the engine record and the handle table directly, without a model or a track: the
    // tests call natives by id on the current object set at the end.
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        AI_g_bDLLLoaded = false;
        // The queue is a global and would otherwise bring requests from an earlier test.
        NAV_g_stSynchroQueue.ulRequestCount = 0;

        network = NAV_fn_pstNewNetwork();
        network->m_uwType = 0x0102;
        // The height band of the network: a z of 9 is brought down to 3 by the inner-point native.
        network->m_stOwnSet.fBandLow = -1.0f;
        network->m_stOwnSet.fBandHigh = 3.0f;
        // The point (10, 0) lies on the straight lower side, so that side is edges 0 and 1, and
        // edge 2 is the right side from (20, 0) to (20, 20).
        const MATH_st_Vector area[5] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
        const MATH_st_Vector hole[4] = {{8, 8, 0}, {8, 12, 0}, {12, 12, 0}, {12, 8, 0}};
        NAV_fn_vAddContour(&network->m_stOwnSet, area, nullptr, 5);
        NAV_fn_vAddContour(&network->m_stOwnSet, hole, nullptr, 4);
        // One element per contour vertex, 5 and 4. Element i carries the state of the edge that
        // leaves vertex i.
        owner = Navshape(NAV_k_NavshapeOwnsNetwork, network, 5);
        // Its target is the owner and not the network, so natives given this navshape must follow
        // the reference to get there.
        holeShape = Navshape(NAV_k_NavshapeRefersToOther, owner, 4);
        // Listed in the order the contours were added, so shape number 1 means both the hole's
        // contour and holeShape.
        NAV_st_Navshape* listed[2] = {owner, holeShape};
        for (NAV_st_Navshape* n : listed) BAS_fn_ulPushValue(&network->m_stListedNavshapes, &n);
        // The first corner's object holds the box that the searches by position read.
        anchor = kit.Make(0.0f, false, OBJ_k_Id_WorldBox);
        // Five units wider than the area in x and y, so a point such as (100, 100) is outside the
        // box as well as the outline.
        m_box.stWorldBox.stMin = {-5, -5, -5};
        m_box.stWorldBox.stMax = {25, 25, 5};
        anchor->m_pstBoundingVolume = &m_box;
        BAS_fn_pGetElement(&owner->m_stElements, 0)->poAnchor = anchor;

        walker = kit.Make(0.0f);
        // The bits tell the natives that the extended record and its navigation object may be
        // used, so they go together with the two pointers set next.
        walker->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
        walker->m_pstExtended = &extended;
        extended.pstNavObject = nav = NAV_fn_poNewNavObject();
        e->m_pstCurrentObject = walker;
    }
    void TearDown() override {
        // Queued requests point at nav, so the queue is emptied before nav is deleted.
        NAV_g_stSynchroQueue.ulRequestCount = 0;
        NAV_fn_vDeleteNavObject(nav, nullptr);
        // These records were allocated by Navshape: the element array is freed first, since its
        // address is inside the record.
        for (NAV_st_Navshape* n : m_navshapes) {
            BAS_fn_vFreeArray(&n->m_stElements);
            MEM_fn_vFree(n);
        }
        NAV_fn_vReleaseNetwork(network);
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }

    // Makes a zeroed navshape with empty corners, enters it in the world's table and notes it for
    // TearDown. The flags say whether target is a network or another navshape.
    NAV_st_Navshape* Navshape(uint16_t flags, void* target, uint32_t corners) {
        auto* n = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
        std::memset(static_cast<void*>(n), 0, sizeof(*n));
        n->m_uwReferenceCount = 1;
        n->m_uwFlags = flags;
        n->m_uwTypeMask = 1;
        // The low 24 bits are all set in both words; a test that changes one can compare it with
        // the other.
        n->m_ulWorkTypeMask = n->m_ulLoadedTypeMask = 0x00FFFFFFu;
        n->m_pvNetworkOrNavshape = target;
        for (uint32_t i = 0; i < corners; ++i) {
            NAV_st_NavshapeCorner c{};
            BAS_fn_ulPushValue(&n->m_stElements, &c);
        }
        WOR_fn_ulPushPointer(&kit.w->mo_NavshapeTable, n);
        m_navshapes.push_back(n);
        return n;
    }
    // The words of the record the last native pushed.
    template <class T> T Pushed() {
        // The stack top is one past the last word, and the size is rounded up to whole words: 52
        // bytes are 13 words. It has to be read before another native changes the stack.
        T value;
        std::memcpy(&value, e->m_pulStackTop - (sizeof(T) + 3) / 4, sizeof(T));
        return value;
    }
    // Calls a native whose first word is the address of its result. The -7 it starts from tells a
    // native that wrote the zero vector from one that wrote nothing.
    MATH_st_Vector VectorCall(uint32_t id, std::vector<AI_Word> words) {
        MATH_st_Vector out{-7, -7, -7};
        words.insert(words.begin(), NavWord(&out));
        Call(id, words);
        return out;
    }

    servicekit::ProgramTables m_programTables;
    worldkit::World kit{false};
    AI_st_Engine* e = nullptr;
    NAV_st_Network* network = nullptr;
    NAV_st_Navshape* owner = nullptr;
    NAV_st_Navshape* holeShape = nullptr;
    OBJ_cl_GameObject* anchor = nullptr;
    OBJ_cl_GameObject* walker = nullptr;
    // A member, because the walker keeps its address for the whole test; the same holds for m_box
    // and the anchor.
    OBJ_st_Extended extended{};
    NAV_st_NavObject* nav = nullptr;
    OBJ_st_BoundingVolume m_box{};
    std::vector<NAV_st_Navshape*> m_navshapes;
};

// ---- The navigation object's settings ------------------------------------------------------------

TEST_F(NavNativesTest, SearchStepsOfZeroAndOneAreStoredAsOne) {
    // 0 is raised to 1, and 0x1FF ends as 0xFF, the largest value the byte can hold.
    const struct {
        uint32_t steps;
        uint8_t stored;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {0x1FF, 0xFF}};
    for (const auto& c : cases) {
        Call(0xAC4, {c.steps, 0x33});
        EXPECT_EQ(nav->m_ucStepBudget, c.stored) << c.steps;
        EXPECT_EQ(nav->m_ucStepByte, 0x33);
    }
}

TEST_F(NavNativesTest, GroupAndTypeMaskTouchOnlyTheirBits) {
    nav->m_ulFlags = 0xC0ABCDEFu;
    // Only the low four bits of 0x47 are taken, and they go to bits 24 to 27. The top digit C and
    // the 24 mask bits below stay as they were.
    Call(0x974, {0x47});
    EXPECT_EQ(nav->m_ulFlags, 0xC7ABCDEFu);
    EXPECT_EQ(Call(0x975), 7u);

    nav->m_ulFlags = 0xC0FFFFF0u;   // bits 1 and 3-7 set, 0 and 2 clear
    // The second word picks the bits that may change. Within 0xFF the old F0 gives way to 05; bit
    // 24 of the first word lies outside and has no effect on the group.
    Call(0x977, {(1u << 0) | (1u << 2) | (1u << 24), 0xFF});
    EXPECT_EQ(nav->m_ulFlags, 0xC0FFFF05u);
    EXPECT_EQ(Call(0x978), 0x00FFFF05u);
    EXPECT_EQ(Call(0x979, {0x2}), 0u);
    EXPECT_EQ(Call(0x979, {0x4}), 1u);

    // The mask is 24 bits wide, so the FF at the top is dropped and the C0 already in the flags
    // remains.
    Call(0x976, {0xFF000001u});
    EXPECT_EQ(nav->m_ulFlags, 0xC0000001u);
    // Word B is read, never written.
    nav->m_ulLoadedFlags = 0x2A000010u;
    // The whole top byte is answered here, 0x2A, where the group read above gave only the low
    // digit of 0xC7.
    EXPECT_EQ(Call(0x97A), 0x2Au);
    EXPECT_EQ(Call(0x97B), 0x10u);
    EXPECT_EQ(Call(0x97C, {0x10}), 1u);
}

TEST_F(NavNativesTest, PlainSettingsRoundTrip) {
    // The setting is 16 bits wide, so 0x12345 reads back as 0x2345.
    Call(0xAD7, {0x12345});
    EXPECT_EQ(Call(0xAD6), 0x2345u);
    Call(0xAC1, {0x0018});
    EXPECT_EQ(nav->m_uwTypeMask, 0x0018);
    Call(0x96E, {NavFloat(0.75f)});
    EXPECT_EQ(nav->m_fRadius, 0.75f);
    // The refusal of NaN raises an error that is expected, so errors are quiet for this one call.
    // The old radius has to remain.
    DBG_fn_vSetErrorsQuiet(true);
    Call(0x96E, {NavFloat(NAN)});
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(nav->m_fRadius, 0.75f);
    // Two different values are written before either is read, so settings sharing one field would
    // be noticed.
    Call(0x981, {0xAAAA});
    Call(0x983, {0xBBBB});
    EXPECT_EQ(Call(0x982), 0xAAAAu);
    EXPECT_EQ(Call(0x984), 0xBBBBu);
    Call(0xAC7, {1});
    EXPECT_EQ(nav->m_ucSearchDone, 1);
}

TEST_F(NavNativesTest, ShapeFlagBitsGoToTheShapeOrTheObstacle) {
    // The words are navshape, shape, bit number and on or off. Bit 3 gives the mask 0x8, and shape
    // 1 is holeShape.
    Call(0x970, {NavWord(owner), 1, 3, 1});
    EXPECT_EQ(holeShape->m_uwTag, 0x8);
    Call(0x970, {NavWord(owner), 1, 3, 0});
    EXPECT_EQ(holeShape->m_uwTag, 0);
    // Bit 8 makes an empty 8-bit mask.
    Call(0x970, {NavWord(owner), 1, 8, 1});
    EXPECT_EQ(holeShape->m_uwTag, 0);
    // An id beyond the shapes names a game object: its obstacle flags.
    Call(0x970, {0, NavWord(walker), 2, 1});
    EXPECT_EQ(nav->m_ucByte, 0x4);
    Call(0x970, {NavWord(owner), NavWord(walker), 8, 1});
    EXPECT_EQ(nav->m_ucByte, 0x4);
}

// ---- State and paths ----------------------------------------------------------------------

TEST_F(NavNativesTest, ElementsAndPositionsAreTheUpdatesOwn) {
    nav->m_pstCurrentNavshape = owner;
    nav->m_pstPreviousNavshape = holeShape;
    nav->m_stLastPosition = {1, 2, 3};
    nav->m_fTimeOutside = 2.5f;
    // The argument picks between the two: 1 gives the current navshape and 0 the previous one.
    EXPECT_EQ(Call(0x97D, {1}), NavWord(owner));
    EXPECT_EQ(Call(0x97D, {0}), NavWord(holeShape));
    EXPECT_EQ(VectorCall(0x97E, {1}).y, 2.0f);
    EXPECT_EQ(NavAsFloat(Call(0x97F)), 2.5f);
    nav->m_pstCurrentNavshape = nullptr;
    nav->m_pstBandOnlyNavshape = holeShape;
    EXPECT_EQ(Call(0xAC2), NavWord(holeShape));
    // Off the network the current element is searched at the object's position.
    *static_cast<MATH_st_Vector*>(walker->m_pvTransform) = {40, 40, 0};
    // The area ends at 20, so nothing is found at (40, 40), and the answer is 0 rather than the
    // previous or the band-only navshape.
    EXPECT_EQ(Call(0x97D, {1}), 0u);
}

TEST_F(NavNativesTest, WayPointInformationBeyondTheCountIsNotValid) {
    NAV_st_WayPoint p{};
    p.stPosition = {1, 1, 0};
    BAS_fn_ulPushValue(&nav->m_stWayPoints, &p);
    // 1 is the first index past the single way point, and the last value is -1 as an unsigned
    // word. A record of 52 bytes is still pushed, marked not valid.
    for (uint32_t index : {1u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Call(0x98B, {index}), 52u);
        EXPECT_EQ(Pushed<navn::navn_st_EdgeRecord>().ucValid, 0) << index;
    }
    Call(0x98B, {0});
    EXPECT_EQ(Pushed<navn::navn_st_EdgeRecord>().ucValid, 1);
}

TEST_F(NavNativesTest, TakingThePathGivesItsPointsInOrderAndDropsIt) {
    // Without way points: -1, and the path stays.
    nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
    nav->m_ulPathState = NAV_k_PathFound;
    EXPECT_EQ(Call(0x986), AI_k_NoHandle);
    EXPECT_NE(nav->m_pstPathSearch, nullptr);
    EXPECT_EQ(Call(0x987), NAV_k_PathFound);

    // The y values are not in rising order, so a path that was sorted or reversed would fail.
    for (float y : {1.0f, 5.0f, 3.0f}) {
        NAV_st_WayPoint p{};
        p.stPosition = {2.0f, y, 0.5f};
        BAS_fn_ulPushValue(&nav->m_stWayPoints, &p);
    }
    const AI_Handle h = Call(0x986);
    AI_st_Array* a = AI_fn_pObjectFromHandle(h);
    ASSERT_NE(a, nullptr);
    // The array type of the result, whose data is read below as whole vectors.
    EXPECT_EQ(a->m_ucType, 9);
    ASSERT_EQ(a->m_lCount, 3);
    const auto* points = reinterpret_cast<const MATH_st_Vector*>(a->m_pucData);
    EXPECT_EQ(points[0].y, 1.0f);
    EXPECT_EQ(points[1].y, 5.0f);
    EXPECT_EQ(points[2].y, 3.0f);
    EXPECT_EQ(points[2].z, 0.5f);
    // Taking the path resets the object: the state goes back to searching, the way points are
    // emptied and the search is released.
    EXPECT_EQ(Call(0x987), NAV_k_PathSearching);
    EXPECT_EQ(nav->m_stWayPoints.m_ulCount, 0u);
    EXPECT_EQ(nav->m_pstPathSearch, nullptr);
    AI_fn_bReleaseHandle(h);
}

TEST_F(NavNativesTest, ARequestIsSetUpByTheNextSynchroStep) {
    const MATH_st_Vector start{2, 2, 0}, target{15, 15, 0};
    // The same type bit that Navshape gives the navshapes.
    nav->m_uwTypeMask = 1;
    Call(0x985, {0xDEAD, NavWord(&start), NavWord(&target)});
    ASSERT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 1u);
    EXPECT_EQ(NAV_g_stSynchroQueue.astRequests[0].pstNavObject, nav);
    // Nothing of it reaches the object in the frame it was asked in.
    EXPECT_EQ(nav->m_pstPathSearch, nullptr);
    EXPECT_EQ(nav->m_stTarget.x, 0.0f);
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 0u);
    EXPECT_EQ(nav->m_stTarget.x, 15.0f);
    EXPECT_NE(nav->m_pstPathSearch, nullptr);
}

TEST_F(NavNativesTest, TheQueueRefusesTheRequestBeyondItsCapacity) {
    const MATH_st_Vector start{2, 2, 0}, target{15, 15, 0};
    // The same object asks each time and the requests still count separately, which fills the
    // queue exactly to its limit.
    for (uint32_t i = 0; i < NAV_k_MaxQueuedRequests; ++i) Call(0x985, {0, NavWord(&start), NavWord(&target)});
    DBG_fn_vSetErrorsQuiet(true);
    Call(0x985, {0, NavWord(&start), NavWord(&target)});
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, NAV_k_MaxQueuedRequests);
}

TEST_F(NavNativesTest, GoalsStartAFreshListAfterASearch) {
    const MATH_st_Vector p{1, 2, 3};
    // The native answers the address of the entry it stored. It is read before more entries are
    // pushed, as a growing array may move them.
    const auto* first = AI_fn_pWordAs<NAV_st_ObstacleCircle>(Call(0xAC0, {NavFloat(0.5f), NavWord(&p)}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fRadius, 0.5f);
    EXPECT_EQ(first->stCentre.z, 3.0f);
    EXPECT_EQ(nav->m_ucPathChanged, 0);
    EXPECT_GE(nav->m_stObstacleCircles.m_ulCapacity, 3u);
    // Four more make five entries, as long as no search has finished in between.
    for (int i = 0; i < 4; ++i) Call(0xAC0, {NavFloat(1.0f), NavWord(&p)});
    EXPECT_EQ(nav->m_stObstacleCircles.m_ulCount, 5u);
    nav->m_ucPathChanged = 1;   // as a finished search leaves it
    Call(0xAC0, {NavFloat(2.0f), NavWord(&p)});
    EXPECT_EQ(nav->m_stObstacleCircles.m_ulCount, 1u);
}

TEST_F(NavNativesTest, WithoutANavigationObjectNothingChanges) {
    DBG_fn_vSetErrorsQuiet(true);
    // Only the bit is cleared and the pointers stay, so this shows that the natives go by the
    // identity bit.
    walker->m_ulIdentity &= ~OBJ_k_Id_NavObject;
    const MATH_st_Vector p{1, 1, 0};
    for (uint32_t id : {0x974u, 0x976u, 0x977u, 0xAC4u, 0x96Eu, 0x981u, 0xAD7u, 0xAC1u, 0x96Du})
        EXPECT_EQ(Call(id, {0x3F, 0xFF, 0xFF}), 0u) << std::hex << id;
    EXPECT_EQ(Call(0x985, {0, NavWord(&p), NavWord(&p)}), 0u);
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 0u);
    EXPECT_EQ(Call(0x987), NAV_k_PathNone);
    EXPECT_EQ(Call(0x986), AI_k_NoHandle);
    EXPECT_EQ(Call(0xAC0, {NavFloat(1.0f), NavWord(&p)}), 0u);
    EXPECT_EQ(Call(0x97D, {1}), 0u);
    // VectorCall fills the result with -7, so the 0 here was written by the native.
    const MATH_st_Vector v = VectorCall(0x97E, {1});
    EXPECT_EQ(v.x, 0.0f);
    e->m_pstCurrentObject = nullptr;
    EXPECT_EQ(Call(0x975), 0u);
    DBG_fn_vSetErrorsQuiet(false);
    // These are the values a new navigation object starts with, which shows that the setters in
    // the loop did not reach it.
    EXPECT_EQ(nav->m_ulFlags, 0x00FFFFFFu);
    EXPECT_EQ(nav->m_ucStepBudget, 1);
}

// ---- Networks ------------------------------------------------------------------------------------

TEST_F(NavNativesTest, VerticesWrapAroundTheirContour) {
    // 0x98C gives the vertex before and 0x98D the one after. With five vertices, the one before 0
    // is 4 and the one after 4 is 0.
    EXPECT_EQ(Call(0x98C, {NavWord(owner), 0, 0}), 4u);
    EXPECT_EQ(Call(0x98D, {NavWord(owner), 0, 4}), 0u);
    EXPECT_EQ(Call(0x98D, {NavWord(owner), 0, 2}), 3u);
    EXPECT_EQ(Call(0x98C, {NavWord(owner), 1, 0}), 3u);
    EXPECT_EQ(VectorCall(0x96F, {NavWord(owner), 1, 2}).x, 12.0f);
    // A vertex beyond its contour is the zero vector.
    EXPECT_EQ(VectorCall(0x96F, {NavWord(owner), 1, 4}).x, 0.0f);
}

TEST_F(NavNativesTest, ShapeIdsNameShapesOrObstacleEntries) {
    OBJ_cl_GameObject* obstacle = kit.Make(1.0f);
    const NAV_st_ObstacleEntry entry{1, obstacle};
    // Obstacle entries are numbered after the shapes: with shapes 0 and 1 present, entry 0 becomes
    // index 2 and index 3 names nothing.
    BAS_fn_ulPushValue(&network->m_stObstacles, &entry);
    EXPECT_EQ(navn::navn_ShapeIndex(network, NavWord(obstacle)), 2u);
    EXPECT_EQ(navn::navn_ShapeId(network, 2), NavWord(obstacle));
    EXPECT_EQ(navn::navn_ShapeId(network, 3), 0u);
    EXPECT_EQ(Call(0xAC8, {NavWord(owner), NavWord(obstacle)}), 1u);
    EXPECT_EQ(Call(0xAC8, {NavWord(owner), 1}), 1u);
    // An object outside the entries is index 0, and not a valid id.
    EXPECT_EQ(Call(0xAC8, {NavWord(owner), NavWord(walker)}), 0u);
    // Falls back to index 0, the area, whose vertex 1 is (10, 0).
    EXPECT_EQ(VectorCall(0x96F, {NavWord(owner), NavWord(walker), 1}).x, 10.0f);
    // The hole has a navshape behind it, while an obstacle entry has none and gives 0.
    EXPECT_EQ(Call(0xADA, {NavWord(owner), 1}), NavWord(holeShape));
    EXPECT_EQ(Call(0xADA, {NavWord(owner), NavWord(obstacle)}), 0u);
}

TEST_F(NavNativesTest, NavshapeWordsThatNameNoNavshapeAreRefused) {
    const uint32_t junk[4] = {1, 2, 3, 4};
    for (AI_Word word : {NavWord(junk), NavWord(walker), AI_Word(0)}) {
        EXPECT_EQ(Call(0x961, {word}), 0u);
        EXPECT_EQ(Call(0x966, {word}), 0u);
        EXPECT_EQ(Call(0x98D, {word, 0, 4}), 0u);
        // The one setter among the calls. The unchanged junk[0] afterwards shows that it did not
        // write through a wrong address.
        Call(0x964, {word, 5});
    }
    EXPECT_EQ(junk[0], 1u);
}

TEST_F(NavNativesTest, NetworkAndNavshapeWords) {
    EXPECT_EQ(Call(0x961, {NavWord(owner)}), 0x0102u);
    EXPECT_EQ(Call(0x961, {NavWord(holeShape)}), 0x0102u);   // through the navshape it refers to
    // The second word is set and the third cleared: 0x00FFFFFF becomes 0x01FFFFFF, and without
    // 0x00F0000F that is 0x010FFFF0.
    Call(0x965, {NavWord(owner), 0x01000000u, 0x00F0000Fu});
    EXPECT_EQ(Call(0x966, {NavWord(owner)}), 0x010FFFF0u);
    EXPECT_EQ(Call(0x968, {NavWord(owner), 0x1}), 0u);
    // The bit just cleared still answers 1 here, so this native does not read the word changed
    // above.
    EXPECT_EQ(Call(0x969, {NavWord(owner), 0x1}), 1u);
    // One bit in common with the mask 0x3 is enough for a 1.
    EXPECT_EQ(Call(0x963, {NavWord(owner), 0x3}), 1u);
    EXPECT_EQ(Call(0x962, {NavWord(owner)}), 1u);
}

TEST_F(NavNativesTest, NetworksByIdWithAnEmptyFirstPairListThemAll) {
    NAV_st_Network* second = NAV_fn_pstNewNetwork();
    second->m_uwType = 0x0004;
    NAV_st_Navshape* other = Navshape(NAV_k_NavshapeOwnsNetwork, second, 0);
    const AI_Handle all = Call(0x96A, {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    AI_st_Array* a = AI_fn_pObjectFromHandle(all);
    ASSERT_NE(a, nullptr);
    // The world's table holds three navshapes. The hole's only refers to the owner, so it is not
    // listed.
    ASSERT_EQ(a->m_lCount, 2);
    EXPECT_EQ(AI_fn_ulArrayGetAt(a, 0), NavWord(owner));
    EXPECT_EQ(AI_fn_ulArrayGetAt(a, 1), NavWord(other));
    // Neither 0x0102 nor 0x0004 has a bit under 0xF000. With no match the answer is no handle, not
    // an empty array.
    EXPECT_EQ(Call(0x96A, {0xF000, 0x1000, 0xF000, 0x1000, 0xF000, 0x1000}), AI_k_NoHandle);
    AI_fn_bReleaseHandle(all);
    // Made by this test, so released here; TearDown releases only the fixture's own network, while
    // the navshape is on its list.
    NAV_fn_vReleaseNetwork(second);
}

TEST_F(NavNativesTest, DistanceToEdges) {
    const MATH_st_Vector p{5, 3, 0};
    // Without a navshape the answer is the largest float.
    EXPECT_EQ(NavAsFloat(Call(0x991, {0, NavWord(&p), 1})), 3.4028235e38f);
    // No edge carries flag 0x10 yet. The result is the square root of the largest float, so a
    // caller has to expect two different values for nothing found.
    EXPECT_EQ(NavAsFloat(Call(0x991, {NavWord(owner), NavWord(&p), 0x10})), 1.8446743e19f);
    // Flag 0 takes the edges as they come: (5, 3) is 3 above the lower side, nearer than the left
    // side at 5 or the hole.
    EXPECT_FLOAT_EQ(NavAsFloat(Call(0x991, {NavWord(owner), NavWord(&p), 0})), 3.0f);
    // Only the flagged edges count: the one from (20, 0) to (20, 20).
    BAS_fn_pGetElement(&owner->m_stElements, 2)->uwState = 0x10;
    EXPECT_FLOAT_EQ(NavAsFloat(Call(0x991, {NavWord(owner), NavWord(&p), 0x10})), 15.0f);
}

TEST_F(NavNativesTest, EdgeInformationAndEdgeLinks) {
    BAS_fn_pGetElement(&holeShape->m_stElements, 1)->uwState = 0x0204;
    holeShape->m_uwTag = 0x77;
    // The words are navshape, shape and the edge's two vertices, here 1 and 2. The record takes
    // its flags from the shape's tag and its edge flags from the element's state.
    EXPECT_EQ(Call(0x98E, {NavWord(owner), 1, 1, 2}), 52u);
    const navn::navn_st_EdgeRecord r = Pushed<navn::navn_st_EdgeRecord>();
    EXPECT_EQ(r.ucValid, 1);
    EXPECT_EQ(r.ulShapeId, 1u);
    EXPECT_EQ(r.uwVertex, 1);
    EXPECT_EQ(r.uwFlags, 0x77);
    EXPECT_EQ(r.afPosition[1], 12.0f);
    EXPECT_EQ(r.ucHasEdge, 1);
    EXPECT_EQ(r.uwEdgeFlags, 0x0204);
    // (8, 12) to (12, 12): the normal (-dy, dx) is +y.
    EXPECT_FLOAT_EQ(r.afNormal[1], 1.0f);
    // The hole has vertices 0 to 3, so 4 as the second vertex makes the record not valid.
    Call(0x98E, {NavWord(owner), 1, 1, 4});
    EXPECT_EQ(Pushed<navn::navn_st_EdgeRecord>().ucValid, 0);

    // No link: nothing is pushed and the answer is 0.
    EXPECT_EQ(Call(0xABE, {NavWord(owner), 1, 1}), 0u);
    // Kept so that a push by the next native would show as a moved stack top.
    const AI_Word* top = e->m_pulStackTop;
    EXPECT_EQ(Call(0x973, {0, NavWord(owner), 1, 1}), 0u);
    EXPECT_EQ(e->m_pulStackTop, top);

    Call(0xAC3, {NavWord(owner), 1, 1, 15, 1});
    // Bit 15 is 0x8000, added to the 0x0204 already there.
    EXPECT_EQ(BAS_fn_pGetElement(&holeShape->m_stElements, 1)->uwState, 0x8204);
    Call(0xAC3, {NavWord(owner), 1, 1, 16, 1});   // beyond the 16-bit word
    EXPECT_EQ(BAS_fn_pGetElement(&holeShape->m_stElements, 1)->uwState, 0x8204);
}

TEST_F(NavNativesTest, NearestEdgeAndOutlineCrossing) {
    const MATH_st_Vector p{10, 7, 0}, from{10, 2, 0}, to{10, 10, 0};
    Call(0x990, {NavWord(owner), NavWord(&p), NavFloat(2.0f)});
    // Mirrors the ten words pushed by the native: a found byte padded to a word, the shape, then
    // number and position for both ends of the edge.
    struct Nearest {
        uint8_t found, spare[3];
        AI_Word id;
        uint32_t first;
        float a[3];
        uint32_t second;
        float b[3];
    };
    // (10, 7) is 1 below the hole's lower side at y = 8. A radius of 2 reaches it and one of 0.5
    // does not.
    const Nearest n = Pushed<Nearest>();
    EXPECT_EQ(n.found, 1);
    EXPECT_EQ(n.id, 1u);
    EXPECT_EQ(n.a[1], 8.0f);
    EXPECT_EQ(n.b[1], 8.0f);
    Call(0x990, {NavWord(owner), NavWord(&p), NavFloat(0.5f)});
    EXPECT_EQ(Pushed<Nearest>().found, 0);

    // 68 bytes are 17 words. The hit mark is the first byte of word 0, and the crossing point
    // starts at word 1.
    EXPECT_EQ(Call(0x971, {NavWord(owner), NavWord(&from), NavWord(&to)}), 68u);
    float crossing[17];
    std::memcpy(crossing, e->m_pulStackTop - 17, sizeof(crossing));
    uint8_t hit = 0;
    std::memcpy(&hit, crossing, 1);
    EXPECT_EQ(hit, 1);
    EXPECT_FLOAT_EQ(crossing[2], 8.0f);   // the crossing point's y
    // A record is pushed without a navshape too, with the hit byte at 0.
    Call(0x971, {0, NavWord(&from), NavWord(&to)});
    std::memcpy(&hit, e->m_pulStackTop - 17, 1);
    EXPECT_EQ(hit, 0);
}

TEST_F(NavNativesTest, PathEstimates) {
    // From p to (0, 20) is 2 across and 18 up. From q to (12, 12) is 10 across and 2 up, the
    // square root of 104, and the 4 added is the hole's side from (8, 12) to (12, 12).
    const MATH_st_Vector p{2, 2, 0}, q{2, 10, 0};
    // Vertex 4 of the area, (0, 20), in plain sight of p: the straight distance.
    EXPECT_FLOAT_EQ(NavAsFloat(Call(0x972, {NavWord(owner), NavWord(&p), NavWord(owner), 0, 4})), std::sqrt(4.0f + 18.0f * 18.0f));
    // Vertex 2 of the hole, (12, 12), lies behind its side x = 8 seen from q:
    // the shorter walk round the hole from a silhouette vertex, (8, 12), is added.
    EXPECT_FLOAT_EQ(NavAsFloat(Call(0x972, {NavWord(owner), NavWord(&q), NavWord(owner), 1, 2})), 4.0f + std::sqrt(104.0f));
    // An id naming nothing, or another navshape without a link: no route.
    EXPECT_EQ(NavAsFloat(Call(0x972, {NavWord(owner), NavWord(&p), NavWord(owner), NavWord(walker), 0})), -1.0f);
    // The start is now a different navshape from the target's, and no connector joins them. -1
    // cannot be mistaken for a length.
    EXPECT_EQ(NavAsFloat(Call(0x972, {NavWord(holeShape), NavWord(&p), NavWord(owner), 0, 3})), -1.0f);
}

TEST_F(NavNativesTest, PathEstimateAcrossALinkAddsItsLength) {
    // A connector whose first corner stands in the target network and whose
    // far end stands on the start navshape, 3 + 4 long.
    NAV_st_Navshape* start = Navshape(NAV_k_NavshapeOwnsNetwork, nullptr, 0);
    NAV_st_Navshape* connector = Navshape(NAV_k_NavshapeEndPoint, nullptr, 0);
    OBJ_cl_GameObject* nearEnd = kit.Make(0.0f);
    OBJ_cl_GameObject* farEnd = kit.Make(0.0f);
    *static_cast<MATH_st_Vector*>(nearEnd->m_pvTransform) = {2, 5, 0};
    *static_cast<MATH_st_Vector*>(farEnd->m_pvTransform) = {2, 12, 0};
    nearEnd->m_ucKind = 1;
    OBJ_st_Extended nearExtended{}, farExtended{};
    nearEnd->m_ulIdentity |= OBJ_k_Id_Extended;
    nearEnd->m_pstExtended = &nearExtended;
    // Ties the near end to its connector. Together with the entry in m_stObjectsInside below, this
    // leads from the target network to the link.
    nearExtended.pstNetworkElement = connector;
    farEnd->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
    farEnd->m_pstExtended = &farExtended;
    farExtended.pstNavObject = NAV_fn_poNewNavObject();
    // Places the far end on the start navshape, which makes the link usable from there.
    farExtended.pstNavObject->m_pstCurrentNavshape = start;
    // The link's length is the sum of its pieces: 5 to 8 is 3 and 8 to 12 is 4.
    const MATH_st_Vector positions[3] = {{2, 5, 0}, {2, 8, 0}, {2, 12, 0}};
    // The middle corner has no object, so stPosition is all it has to give its place.
    OBJ_cl_GameObject* anchors[3] = {nearEnd, nullptr, farEnd};
    for (int i = 0; i < 3; ++i) {
        NAV_st_NavshapeCorner c{};
        c.poAnchor = anchors[i];
        c.stPosition = positions[i];
        BAS_fn_ulPushValue(&connector->m_stElements, &c);
    }
    BAS_fn_ulPushValue(&network->m_stObjectsInside, &nearEnd);
    const MATH_st_Vector p{2, 2, 0};
    // p to the member 3, the link 3 + 4, then from the far end (2, 12) to (0, 20).
    const float expected = 3.0f + 7.0f + std::sqrt(4.0f + 64.0f);
    EXPECT_FLOAT_EQ(NavAsFloat(Call(0x972, {NavWord(start), NavWord(&p), NavWord(owner), 0, 4})), expected);
    network->m_stObjectsInside.m_ulCount = 0;   // the objects go with the test
    NAV_fn_vDeleteNavObject(farExtended.pstNavObject, nullptr);
}

TEST_F(NavNativesTest, InnerAndKeptAwayPoints) {
    // Vertex normals pointing into the area along +y on its lower side.
    for (uint32_t i = 0; i < network->m_stOwnSet.stNormals.m_ulCount; ++i)
        *BAS_fn_pGetElement(&network->m_stOwnSet.stNormals, i) = {0, 1, 0};
    // Half a unit inside the lower side, and with a z far above the band.
    const MATH_st_Vector p{5, 0.5f, 9.0f};
    const MATH_st_Vector inner = VectorCall(0xAC6, {NavWord(&p), NavWord(owner)});
    EXPECT_FLOAT_EQ(inner.x, 5.0f);
    // The point is dropped onto the lower side at y = 0 and moved in by 0.0001 along the normal.
    EXPECT_NEAR(inner.y, 0.0001f, 1e-6f);
    EXPECT_EQ(inner.z, 3.0f);   // clamped to the band

    // The network is considered because the object's type mask shares bit 1 with the navshapes.
    nav->m_uwTypeMask = 1;
    const MATH_st_Vector kept = VectorCall(0xAC9, {NavWord(&p), NavFloat(2.0f), 0xFFFF});
    EXPECT_FLOAT_EQ(kept.y, 2.0f);
    // Already as far as asked: unchanged.
    const MATH_st_Vector far{5, 4, 0};
    EXPECT_EQ(VectorCall(0xAC9, {NavWord(&far), NavFloat(2.0f), 0xFFFF}).y, 4.0f);
    // A move that meets no wall goes the whole distance; one that meets
    // the hole's lower side (y = 8) stops half-way to it.
    const MATH_st_Vector low{5, 1, 0}, below{10, 1, 0};
    // At x = 5 the way up misses the hole, which spans 8 to 12, so y reaches the full 5.
    EXPECT_FLOAT_EQ(VectorCall(0xAC9, {NavWord(&low), NavFloat(5.0f), 0xFFFF}).y, 5.0f);
    // The half is taken of the gap between the walls, 0 to 8, which gives 4; measured from the
    // point at y = 1 it would be 4.5.
    EXPECT_NEAR(VectorCall(0xAC9, {NavWord(&below), NavFloat(12.0f), 0xFFFF}).y, 4.0f, 1e-4f);
}

TEST_F(NavNativesTest, VerticesInASphere) {
    const MATH_st_Vector centre{10, 10, 0};
    AI_st_Array* a = AI_fn_pObjectFromHandle(Call(0x98F, {NavWord(&centre), NavFloat(3.0f), 1}));
    ASSERT_NE(a, nullptr);
    // Six words an entry, of which the first three are the navshape, the shape and the vertex.
    EXPECT_EQ(a->m_uwElementSize, 24);
    ASSERT_EQ(a->m_lCount, 4);   // the hole's corners, at 2.83
    // The last entry is vertex 3 of shape 1, so the hole's corners come in contour order.
    const auto* r = reinterpret_cast<const uint32_t*>(AI_fn_pArrayElement(a, 3));
    EXPECT_EQ(r[0], NavWord(owner));
    EXPECT_EQ(r[1], 1u);
    EXPECT_EQ(r[2], 3u);
    // Another type, or a sphere away from the box: an empty array.
    EXPECT_EQ(AI_fn_pObjectFromHandle(Call(0x98F, {NavWord(&centre), NavFloat(3.0f), 2}))->m_lCount, 0);
    const MATH_st_Vector away{100, 100, 0};
    EXPECT_EQ(AI_fn_pObjectFromHandle(Call(0x98F, {NavWord(&away), NavFloat(3.0f), 1}))->m_lCount, 0);
}

TEST_F(NavNativesTest, MembersFilteredByGroupAndType) {
    OBJ_cl_GameObject* other = kit.Make(1.0f);
    OBJ_st_Extended otherExtended{};
    other->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
    other->m_pstExtended = &otherExtended;
    otherExtended.pstNavObject = NAV_fn_poNewNavObject();
    // Group 3 with type bit 0x2. The walker has group 5 and bits 0x1 and 0x2, so the cases can
    // tell the two apart.
    otherExtended.pstNavObject->m_ulFlags = (3u << 24) | 0x2;
    nav->m_ulFlags = (5u << 24) | 0x3;
    // The anchor has no navigation object and is not counted: group 255, which stands for any
    // group, gives 2 and not 3.
    for (OBJ_cl_GameObject* o : {walker, other, anchor}) BAS_fn_ulPushValue(&network->m_stObjectsInside, &o);
    const struct {
        uint32_t group, mask;
        int32_t count;
    } cases[] = {{255, 0xFFFFFF, 2}, {5, 0xFFFFFF, 1}, {3, 0x1, 0}, {255, 0x2, 2}, {7, 0xFFFFFF, 0}};
    for (const auto& c : cases) {
        AI_st_Array* a = AI_fn_pObjectFromHandle(Call(0x960, {NavWord(owner), c.group, c.mask}));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_lCount, c.count) << c.group << " " << c.mask;
    }
    network->m_stObjectsInside.m_ulCount = 0;   // the objects go with the test
    NAV_fn_vDeleteNavObject(otherExtended.pstNavObject, nullptr);
}

TEST_F(NavNativesTest, ObstacleDiscs) {
    const MATH_st_Vector from{0, 0, 0.5f}, to{10, 0, 0};
    // No set yet: nothing to add to, no detour.
    GEO_st_DiscTree* saved = GEO_g_pstDiscTree;
    GEO_g_pstDiscTree = nullptr;
    // The third number is the radius: a disc of radius 1 round (5, 0), square on the straight way
    // from (0, 0) to (10, 0).
    const MATH_st_Vector disc{5, 0, 1};
    Call(0xAEC, {NavWord(&disc)});
    EXPECT_EQ(Call(0xAEE, {NavWord(&from), NavWord(&to), 0}), AI_k_NoHandle);
    GEO_fn_vResetDiscTree();
    // A clear way gives fewer than one point: -1.
    EXPECT_EQ(Call(0xAEE, {NavWord(&from), NavWord(&to), 0}), AI_k_NoHandle);
    Call(0xAEC, {NavWord(&disc)});
    AI_st_Array* a = AI_fn_pObjectFromHandle(Call(0xAEE, {NavWord(&from), NavWord(&to), 0}));
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->m_lCount, 0);
    // The start has a z of 0.5, yet the points of the detour lie at 0.
    EXPECT_EQ(reinterpret_cast<const MATH_st_Vector*>(a->m_pucData)[0].z, 0.0f);
    // Pushed out of the disc in x and y; z, the radius, untouched.
    MATH_st_Vector inside{5.2f, 0.1f, 0.25f};
    Call(0xAED, {NavWord(&inside)});
    // The distance from the centre must be at least both radii together, 1 + 0.25; it began at
    // about 0.22.
    EXPECT_GE(std::hypot(inside.x - 5.0f, inside.y), 1.25f - 1e-4f);
    EXPECT_EQ(inside.z, 0.25f);
    EXPECT_EQ(Call(0xAEF), 1u);
    // The contents of the tree are freed before the record that leads to them.
    GEO_fn_vFreeDiscTree(GEO_g_pstDiscTree);
    MEM_fn_vFree(GEO_g_pstDiscTree);
    GEO_g_pstDiscTree = saved;
}

TEST_F(NavNativesTest, EmptyNativesAnswerTheirConstants) {
    const struct {
        uint32_t id;
        AI_Word result;
    } cases[] = {{0xACB, 0}, {0xACC, AI_Word(-1)}, {0xACD, 0}, {0xACE, AI_Word(-1)}, {0xACF, 0},
                 {0xAD0, 0}, {0xAD1, 0},           {0xAD2, AI_Word(-1)}, {0xAD3, AI_Word(-1)},
                 {0xAD4, AI_Word(-1)}, {0xAD5, 0}, {0xAD9, 0}};
    // Called without words: these natives answer a fixed 0 or -1.
    for (const auto& c : cases) EXPECT_EQ(Call(c.id), c.result) << std::hex << c.id;
}

}  // namespace
