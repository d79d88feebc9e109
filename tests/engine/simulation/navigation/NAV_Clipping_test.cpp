// The clipping steps of the subnavshape assignment: overlapping pieces of
// subnavshapes of one parent merge into the later one, and clockwise pieces
// of a subnavshape cut the parent's pieces they cross.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Outline.h"

namespace {

using ClipTestPoints = std::vector<MATH_st_Vector>;

ClipTestPoints ClipTestRect(float x0, float y0, float x1, float y1, bool clockwise = false) {
    if (clockwise) return {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

void ClipTestAddPiece(NAV_st_Navshape* n, const ClipTestPoints& points) {
    NAV_st_Outline* o = NAV_fn_pPushRecord<NAV_k_Bytes24>(NAV_fn_pstPieces(n));
    *o = NAV_st_Outline{};
    for (const MATH_st_Vector& p : points) {
        NAV_fn_pPushValue<NAV_k_Bytes12>(&o->stPoints, p);
        NAV_fn_pPushValue<NAV_k_Bytes8>(&o->stEntries, NAV_st_OutlineEntry{1, 1});
    }
}

uint32_t ClipTestPieceCount(NAV_st_Navshape* n) { return NAV_fn_pstPieces(n)->m_ulCount; }
float ClipTestArea(NAV_st_Navshape* n, uint32_t i) { return NAV_fn_fOutlineArea(BAS_fn_pGetElement(NAV_fn_pstPieces(n), i)); }

// A parent navshape and two subnavshapes of type 1 without corners: the
// steps work on the pieces alone.
class ClippingTest : public ::testing::Test {
protected:
    ClippingTest() {
        parent = NAV_fn_poNewNavshape();
        parent->m_uwFlags |= NAV_k_NavshapeClosed;
        for (NAV_st_Navshape*& s : subs) {
            s = NAV_fn_poNewNavshape();
            s->m_uwFlags |= NAV_k_NavshapeClosed | NAV_k_NavshapeRefersToOther;
            s->m_pvNetworkOrNavshape = parent;
        }
        GEO_fn_vInitPointerList(&list);
        for (NAV_st_Navshape* s : subs) WOR_fn_ulPushPointer(&list, s);
    }
    ~ClippingTest() override {
        for (NAV_st_Navshape* s : subs) NAV_fn_vReleaseNavshape(s);
        NAV_fn_vReleaseNavshape(parent);
        GEO_fn_vFreeArrayData(&list);
    }

    NAV_st_Navshape* parent;
    NAV_st_Navshape* subs[2];
    GEO_st_PointerList list;
};

TEST_F(ClippingTest, PiecesOfSubnavshapesOfOneParentMerge) {
    const struct {
        const char* what;
        ClipTestPoints earlier, later;
        bool sameParent;
        uint32_t earlierLeft, laterPieces;
        float laterArea;
        uint8_t changed;
    } cases[] = {
        {"overlapping squares end as their union in the later one", ClipTestRect(0, 0, 4, 4), ClipTestRect(2, 2, 6, 6), true, 0, 1, 28,
         1},
        {"the later one overlapping from the other side", ClipTestRect(2, 2, 6, 6), ClipTestRect(0, 0, 4, 4), true, 0, 1, 28, 1},
        {"a piece inside the later one's goes", ClipTestRect(1, 1, 2, 2), ClipTestRect(0, 0, 4, 4), true, 0, 1, 16, 0},
        {"apart, both stay", ClipTestRect(0, 0, 1, 1), ClipTestRect(5, 5, 6, 6), true, 1, 1, 1, 0},
        {"another parent, both stay", ClipTestRect(0, 0, 4, 4), ClipTestRect(2, 2, 6, 6), false, 1, 1, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (NAV_st_Navshape* s : subs) {
            NAV_fn_vFreeOutlineList(NAV_fn_pstPieces(s));
            s->m_ucChanged = 0;
        }
        ClipTestAddPiece(subs[0], c.earlier);
        ClipTestAddPiece(subs[1], c.later);
        subs[1]->m_pvNetworkOrNavshape = c.sameParent ? parent : nullptr;
        NAV_fn_vAssignSubnavshapesToNavshape(&list, 0);
        EXPECT_EQ(ClipTestPieceCount(subs[0]), c.earlierLeft);
        ASSERT_EQ(ClipTestPieceCount(subs[1]), c.laterPieces);
        EXPECT_NEAR(ClipTestArea(subs[1], 0), c.laterArea, 1e-3f);
        EXPECT_EQ(subs[1]->m_ucChanged, c.changed);
    }
}

TEST_F(ClippingTest, TheUnionRunsRoundBothSquaresThroughTheCrossings) {
    ClipTestAddPiece(subs[0], ClipTestRect(0, 0, 4, 4));
    ClipTestAddPiece(subs[1], ClipTestRect(2, 2, 6, 6));
    NAV_fn_vAssignSubnavshapesToNavshape(&list, 0);
    ASSERT_EQ(ClipTestPieceCount(subs[1]), 1u);
    const NAV_st_Outline* u = BAS_fn_pGetElement(NAV_fn_pstPieces(subs[1]), 0);
    ASSERT_EQ(u->stPoints.m_ulCount, 8u);
    // The six outside corners and the two crossings, each once.
    const std::vector<std::pair<float, float>> expected{{0, 0}, {4, 0}, {4, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 4}, {0, 4}};
    std::vector<int> seen(expected.size());
    for (uint32_t i = 0; i < 8; ++i) {
        const MATH_st_Vector& p = *BAS_fn_pGetElement(&u->stPoints, i);
        const bool isCrossing = (p.x == 4 && p.y == 2) || (p.x == 2 && p.y == 4);
        EXPECT_EQ(BAS_fn_pGetElement(&u->stEntries, i)->ucKind == NAV_k_EntryCrossing, isCrossing) << i;
        for (size_t k = 0; k < expected.size(); ++k)
            if (std::fabs(p.x - expected[k].first) < 1e-5f && std::fabs(p.y - expected[k].second) < 1e-5f) ++seen[k];
    }
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(seen[k], 1) << k;
    const MATH_st_Vector overlap{3, 3, 0}, earlierOnly{1, 1, 0}, laterOnly{5, 5, 0};
    for (const MATH_st_Vector& p : {overlap, earlierOnly, laterOnly}) EXPECT_EQ(NAV_fn_lWindingNumber(&p, u), 1);
}

TEST_F(ClippingTest, ClockwisePiecesCutTheParentsPiecesTheyCross) {
    const struct {
        const char* what;
        ClipTestPoints cut;
        std::vector<float> areas;   // the parent's pieces afterwards, in order
    } cases[] = {
        {"a notch across the boundary splits off the overlap", ClipTestRect(8, 4, 12, 6, true), {96, 4}},
        {"wholly inside: unchanged", ClipTestRect(4, 4, 6, 6, true), {100}},
        {"wholly outside: unchanged", ClipTestRect(14, 4, 16, 6, true), {100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NAV_fn_vFreeOutlineList(NAV_fn_pstPieces(parent));
        NAV_fn_vFreeOutlineList(NAV_fn_pstPieces(subs[0]));
        ClipTestAddPiece(parent, ClipTestRect(0, 0, 10, 10));
        ClipTestAddPiece(subs[0], c.cut);
        NAV_fn_vComputeNavshapeEdges(subs[0]);
        ASSERT_EQ(ClipTestPieceCount(parent), c.areas.size());
        for (uint32_t i = 0; i < c.areas.size(); ++i) EXPECT_NEAR(ClipTestArea(parent, i), c.areas[i], 1e-3f) << i;
        ASSERT_EQ(ClipTestPieceCount(subs[0]), 1u) << "the cut line stays with the subnavshape";
        EXPECT_LT(ClipTestArea(subs[0], 0), 0.0f);
    }
}

TEST_F(ClippingTest, ACutLineRunningRightThroughLeavesPiecesOnBothSides) {
    ClipTestAddPiece(parent, ClipTestRect(0, 0, 10, 10));
    ClipTestAddPiece(subs[0], ClipTestRect(4, -2, 6, 12, true));
    NAV_fn_vComputeNavshapeEdges(subs[0]);
    float total = 0;
    for (uint32_t i = 0; i < ClipTestPieceCount(parent); ++i) {
        EXPECT_GT(ClipTestArea(parent, i), 0.0f) << i;
        total += ClipTestArea(parent, i);
    }
    EXPECT_NEAR(total, 100.0f, 1e-3f) << "the pieces tile the parent";
    EXPECT_EQ(ClipTestPieceCount(parent), 3u);
}

TEST_F(ClippingTest, CounterClockwisePiecesMoveToTheParentInOrder) {
    ClipTestAddPiece(subs[0], ClipTestRect(20, 0, 21, 1));
    ClipTestAddPiece(subs[0], ClipTestRect(4, 4, 6, 6, true));
    ClipTestAddPiece(subs[0], ClipTestRect(30, 0, 32, 1));
    NAV_fn_vComputeNavshapeEdges(subs[0]);
    ASSERT_EQ(ClipTestPieceCount(parent), 2u);
    EXPECT_NEAR(ClipTestArea(parent, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(ClipTestArea(parent, 1), 2.0f, 1e-5f);
    EXPECT_EQ(ClipTestPieceCount(subs[0]), 1u);
    // Without a parent nothing moves.
    subs[1]->m_pvNetworkOrNavshape = nullptr;
    ClipTestAddPiece(subs[1], ClipTestRect(0, 0, 1, 1));
    NAV_fn_vComputeNavshapeEdges(subs[1]);
    EXPECT_EQ(ClipTestPieceCount(subs[1]), 1u);
}

}  // namespace
