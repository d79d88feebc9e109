// The steps of the world's assignment of subnavshapes: the parent of a
// subnavshape, the pieces of an outline, and the element sets built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_Outline.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;
using navfixture::CornerSpec;

std::vector<CornerSpec> Square(float x0, float size) {
    return {{{x0, x0, 0}, {}}, {{x0 + size, x0, 0}, {}}, {{x0 + size, x0 + size, 0}, {}}, {{x0, x0 + size, 0}, {}}};
}

class AssignmentTest : public ::testing::Test {
protected:
    AssignmentTest() : outer({Square(0, 20)}), inner({Square(5, 10)}) {
        // Each area's first corner has an object: its anchor.
        for (Area* a : {&outer, &inner}) {
            OBJ_cl_GameObject* o = objects.Make(a->Corner(0)->stPosition);
            a->Corner(0)->poAnchor = o;
        }
        sub = NAV_fn_poNewNavshape();
        sub->m_uwFlags = 0x0280 | NAV_k_NavshapeClosed | NAV_k_NavshapeRefersToOther;
        sub->m_uwTypeMask = 1;
        for (MATH_st_Vector p : {MATH_st_Vector{8, 8, 0}, {12, 8, 0}, {12, 12, 0}, {8, 12, 0}}) {
            NAV_st_NavshapeCorner c{};
            c.poAnchor = objects.Make(p);
            c.stPosition = p;
            BAS_fn_ulPushValue(&sub->m_stElements, &c);
        }
        GEO_fn_vInitPointerList(&list);
    }
    ~AssignmentTest() override {
        sub->m_pvNetworkOrNavshape = nullptr;
        NAV_fn_vReleaseNavshape(sub);
        GEO_fn_vFreeArrayData(&list);
    }

    navfixture::Objects objects;
    Area outer, inner;
    NAV_st_Navshape* sub;
    GEO_st_PointerList list;
};

TEST_F(AssignmentTest, ASubnavshapeInTwoNestedNavshapesGoesToTheInnerInEitherOrder) {
    for (bool innerFirst : {false, true}) {
        SCOPED_TRACE(innerFirst);
        list.m_ulCount = 0;
        WOR_fn_ulPushPointer(&list, innerFirst ? inner.navshape : outer.navshape);
        WOR_fn_ulPushPointer(&list, innerFirst ? outer.navshape : inner.navshape);
        NAV_fn_vBeginNavshapeUpdate(inner.navshape);
        NAV_fn_vBeginNavshapeUpdate(outer.navshape);
        NAV_fn_vTryToAssignSubnavshape(&list, sub);
        EXPECT_EQ(sub->m_pvNetworkOrNavshape, inner.navshape);
        ASSERT_EQ(inner.network->m_stListedNavshapes.m_ulCount, 2u);
        EXPECT_EQ(*BAS_fn_pGetElement(&inner.network->m_stListedNavshapes, 1), sub);
        EXPECT_EQ(outer.network->m_stListedNavshapes.m_ulCount, 1u);
    }
}

TEST_F(AssignmentTest, ASubnavshapeWithoutObjectsOrOfAnotherTypeGetsNoParent) {
    WOR_fn_ulPushPointer(&list, outer.navshape);
    sub->m_uwTypeMask = 2;
    NAV_fn_vTryToAssignSubnavshape(&list, sub);
    EXPECT_EQ(sub->m_pvNetworkOrNavshape, nullptr);
    sub->m_uwTypeMask = 1;
    for (uint32_t i = 0; i < 4; ++i) BAS_fn_pGetElement(&sub->m_stElements, i)->poAnchor = nullptr;
    NAV_fn_vTryToAssignSubnavshape(&list, sub);
    EXPECT_EQ(sub->m_pvNetworkOrNavshape, nullptr);
}

// A navshape held as a sound component's shape record outlines the object's
// volumetric sound: its corners around the object, the height from the
// band of the network it reaches.
TEST_F(AssignmentTest, ANavshapeOutlinesAVolumetricSoundAroundAnObject) {
    OBJ_cl_GameObject* centre = objects.Make({1, 2, 3});
    outer.network->m_stOwnSet.fBandLow = 1.0f;
    outer.network->m_stOwnSet.fBandHigh = 3.5f;
    float points[16] = {};
    float height = -1.0f;
    ASSERT_EQ(NAV_fn_ulGetNavshapeOutline(outer.navshape, centre, points, 8, &height), 4u);
    const float expected[8] = {-1, -2, 19, -2, 19, 18, -1, 18};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(points[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(height, 25.0f);

    // A subnavshape reaches the band through its parent; its corners are objects.
    sub->m_pvNetworkOrNavshape = outer.navshape;
    std::fill(std::begin(points), std::end(points), 0.0f);
    ASSERT_EQ(NAV_fn_ulGetNavshapeOutline(sub, centre, points, 2, &height), 2u) << "never past the room given";
    EXPECT_FLOAT_EQ(points[0], 7.0f);
    EXPECT_FLOAT_EQ(points[3], 6.0f);
    EXPECT_EQ(points[4], 0.0f);
    EXPECT_FLOAT_EQ(height, 25.0f);

    // Without a network to reach the height is 0; without a shape nothing.
    sub->m_uwFlags = static_cast<uint16_t>(sub->m_uwFlags & ~NAV_k_NavshapeRefersToOther);
    EXPECT_EQ(NAV_fn_ulGetNavshapeOutline(sub, centre, points, 8, &height), 4u);
    EXPECT_EQ(height, 0.0f);
    height = -1.0f;
    EXPECT_EQ(NAV_fn_ulGetNavshapeOutline(nullptr, centre, points, 8, &height), 0u);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(NAV_fn_ulGetNavshapeOutline(outer.navshape, centre, nullptr, 8, &height), 0u);
}

TEST_F(AssignmentTest, PiecesOfTheOffsetOutlineBecomeElementSets) {
    // The inner navshape's square (5, 5)-(15, 15) of type 16: the piece
    // (6, 6)-(14, 14), whose four points name the corners they come from.
    inner.navshape->m_uwTypeMask = 16;
    NAV_st_Outline work{};
    NAV_fn_vBuildOffsetOutline(&work, inner.navshape);
    NAV_fn_vSetNavshapeOutline(inner.navshape, &work);
    NAV_fn_vFreeOutline(&work);
    ASSERT_EQ(NAV_fn_pstPieces(inner.navshape)->m_ulCount, 1u);
    NAV_fn_vComputeNavshapeData(inner.navshape);
    ASSERT_EQ(NAV_fn_ulElementSetCount(inner.network), 1u);
    const NAV_st_ContourSet* set = NAV_fn_pstElementSet(inner.network, 0);
    ASSERT_EQ(set->stPoints.m_ulCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&set->stEntries, i);
        EXPECT_EQ(e->ucKind, NAV_k_EntryCrossing);
        EXPECT_NE(NAV_fn_uwGetIndexOfElement(inner.network, reinterpret_cast<NAV_st_NavshapeCorner*>(e->ulValue)), 0xFFFFu);
    }
    EXPECT_EQ(set->fBandLow, -0.5f);
    EXPECT_EQ(set->fBandHigh, 2.0f) << "low + 2.5 is 2.0";
    // A counter-clockwise subnavshape adds its piece to its parent's.
    sub->m_pvNetworkOrNavshape = inner.navshape;
    sub->m_uwTypeMask = 16;
    NAV_fn_vBuildOffsetOutline(&work, sub);
    NAV_fn_vSetNavshapeOutline(sub, &work);
    NAV_fn_vFreeOutline(&work);
    // A subnavshape keeps its clockwise pieces (the corner loops here): they
    // are cut lines.
    const uint32_t before = NAV_fn_pstPieces(sub)->m_ulCount;
    ASSERT_EQ(before, 5u);
    NAV_fn_vComputeNavshapeEdges(sub);
    EXPECT_EQ(NAV_fn_pstPieces(sub)->m_ulCount, before - 1);
    for (uint32_t i = 0; i < before - 1; ++i) EXPECT_LT(NAV_fn_fOutlineArea(BAS_fn_pGetElement(NAV_fn_pstPieces(sub), i)), 0.0f);
    EXPECT_EQ(NAV_fn_pstPieces(inner.navshape)->m_ulCount, 2u);
}

TEST_F(AssignmentTest, AClockwiseSubnavshapeInsideItsParentIsAHoleOfTheElementSet) {
    // The same corners in clockwise order: a cut-out of (8, 8)-(12, 12),
    // grown by the margin.
    for (uint32_t i = 0; i < 2; ++i)
        std::swap(*BAS_fn_pGetElement(&sub->m_stElements, i), *BAS_fn_pGetElement(&sub->m_stElements, 3 - i));
    outer.navshape->m_uwTypeMask = 16;
    sub->m_uwTypeMask = 16;
    WOR_fn_ulPushPointer(&list, outer.navshape);
    NAV_fn_vBeginNavshapeUpdate(outer.navshape);
    NAV_fn_vTryToAssignSubnavshape(&list, sub);
    ASSERT_EQ(sub->m_pvNetworkOrNavshape, outer.navshape);
    for (NAV_st_Navshape* n : {outer.navshape, sub}) {
        NAV_st_Outline work{};
        NAV_fn_vBuildOffsetOutline(&work, n);
        NAV_fn_vSetNavshapeOutline(n, &work);
        NAV_fn_vFreeOutline(&work);
    }
    NAV_fn_vComputeNavshapeEdges(sub);
    ASSERT_EQ(NAV_fn_pstPieces(outer.navshape)->m_ulCount, 1u) << "wholly inside: the parent's piece stays";
    NAV_fn_vComputeNavshapeData(outer.navshape);
    ASSERT_EQ(NAV_fn_ulElementSetCount(outer.network), 1u);
    EXPECT_EQ(NAV_fn_pstElementSet(outer.network, 0)->stContourSizes.m_ulCount, 2u);
    const MATH_st_Vector inHole{10, 10, 0}, inMargin{7.5f, 10, 0}, free{3, 3, 0};
    EXPECT_FALSE(NAV_fn_bPointInNetworkContours(outer.network, &inHole, 2.0f));
    EXPECT_FALSE(NAV_fn_bPointInNetworkContours(outer.network, &inMargin, 2.0f)) << "the hole grows by the margin";
    EXPECT_TRUE(NAV_fn_bPointInNetworkContours(outer.network, &free, 2.0f));
    // A counter-clockwise subnavshape's corner loops make no holes.
    for (uint32_t i = 0; i < 2; ++i)
        std::swap(*BAS_fn_pGetElement(&sub->m_stElements, i), *BAS_fn_pGetElement(&sub->m_stElements, 3 - i));
    NAV_st_Outline work{};
    NAV_fn_vBuildOffsetOutline(&work, sub);
    NAV_fn_vSetNavshapeOutline(sub, &work);
    NAV_fn_vFreeOutline(&work);
    NAV_fn_vComputeNavshapeData(outer.navshape);
    EXPECT_EQ(NAV_fn_pstElementSet(outer.network, 0)->stContourSizes.m_ulCount, 1u);
}

}  // namespace
