// The way steps of a world's preparation: way points beside the outline's
// corners, links between way points that see each other, connector ends.
#include <gtest/gtest.h>

#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"
#include "engine/simulation/navigation/detail/NAV_Ways.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;
using navfixture::CornerSpec;

TEST(NavWayPoints, ACornerOnAStraightStretchGetsItsWayPointBesideTheLine) {
    // A 10 x 10 square with a fifth corner in the middle of its bottom edge.
    Area area({{{{0, 0, 0}, {}}, {{5, 0, 0}, {}}, {{10, 0, 0}, {}}, {{10, 10, 0}, {}}, {{0, 10, 0}, {}}}});
    EXPECT_FALSE(NAV_fn_bLoopWaypoints(area.network));
    // One unit along the perpendicular of the next edge, on the wall's side,
    // then placed on the area: just inside the line.
    const MATH_st_Vector& straight = area.Corner(1)->astWayPoints[1];
    EXPECT_NEAR(straight.x, 5.0f, 1e-5f);
    EXPECT_NEAR(straight.y, 0.01f, 1e-5f);
    // A convex corner: the sum of the two unit edge directions away from it,
    // pulled back onto the area (0.01 inside) when it falls outside.
    const MATH_st_Vector& corner = area.Corner(0)->astWayPoints[1];
    EXPECT_GT(corner.x, 0.0f);
    EXPECT_GT(corner.y, 0.0f);
    const MATH_st_Vector p = corner;
    EXPECT_TRUE(NAV_fn_bIsPointInShape(area.network, &p));
}

TEST(NavWayPoints, AnElementSetWhoseEntriesDoNotMatchItsPointsIsSkipped) {
    Area area({navfixture::OuterSquare()});
    NAV_st_ContourSet* set = NAV_fn_pstElementSet(area.network, 0);
    --set->stEntries.m_ulCount;
    area.Corner(0)->astWayPoints[1] = {-7, -7, -7};
    EXPECT_TRUE(NAV_fn_bLoopWaypoints(area.network));
    EXPECT_EQ(area.Corner(0)->astWayPoints[1].x, -7.0f) << "nothing placed";
    EXPECT_TRUE(NAV_fn_bLoopWaypoints2(area.network, 0));
    EXPECT_TRUE(NAV_fn_bAddConnectorWay(area.network, 0));
    ++set->stEntries.m_ulCount;
}

// Every link of the area's corners has its way back.
bool AllLinksTwoWay(const Area& area) {
    for (uint32_t c = 0; c < 8; ++c) {
        const auto& list = area.Corner(c)->astLinks[1];
        for (uint32_t i = 0; i < list.m_ulCount; ++i) {
            const NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&list, i);
            const NAV_st_NavshapeCorner* other = NAV_fn_pGetElementByIndex(area.network, l->ulTargetCorner);
            bool back = false;
            for (uint32_t k = 0; other && k < other->astLinks[1].m_ulCount; ++k)
                back = back || BAS_fn_pGetElement(&other->astLinks[1], k)->ulTargetCorner == c;
            if (!back) return false;
        }
    }
    return true;
}

uint32_t LinkCount(const Area& area) {
    uint32_t n = 0;
    for (uint32_t c = 0; c < 8; ++c) n += area.Corner(c)->astLinks[1].m_ulCount;
    return n;
}

TEST(NavWayPoints, WayPointsThatSeeEachOtherKeepTheirLinksBothWays) {
    Area area({navfixture::OuterSquare(), navfixture::Hole()});
    NAV_fn_bLoopWaypoints2(area.network, 0);
    NAV_fn_vRemoveUnidirectional(area.navshape);
    const uint32_t links = LinkCount(area);
    EXPECT_GT(links, 0u);
    EXPECT_TRUE(AllLinksTwoWay(area));
    // The outer corner (0, 0) and the hole's corner (6, 6) cannot see each
    // other: a link made one way only goes.
    NAV_fn_pstAddCornerLink(area.Corner(0), 1, {area.navshape, -1, 6, {6.5f, 6.5f, 0}, 1, 1, 0});
    NAV_fn_vRemoveUnidirectional(area.navshape);
    EXPECT_EQ(LinkCount(area), links);
    // Made again, equal links are not added twice.
    NAV_fn_bLoopWaypoints2(area.network, 0);
    NAV_fn_vRemoveUnidirectional(area.navshape);
    EXPECT_EQ(LinkCount(area), links);
}

TEST(NavWayPoints, ConnectorEndsThatCannotSeeEachOtherGetNoLink) {
    navfixture::Objects objects;
    Area area({navfixture::OuterSquare(), navfixture::Hole()});
    NAV_st_Navshape* connectors[2];
    OBJ_cl_GameObject* ends[2][2];
    // Two connectors, each with one end in the area: at (2, 5) and (8, 5),
    // on either side of the hole; then at (2, 5) and (2, 8), in sight.
    const MATH_st_Vector at[2] = {{2, 5, 0}, {8, 5, 0}};
    for (int k = 0; k < 2; ++k) {
        connectors[k] = NAV_fn_poNewNavshape();
        connectors[k]->m_uwFlags = 0x0280 | NAV_k_NavshapeEndPoint;
        for (int e = 0; e < 2; ++e) {
            ends[k][e] = objects.Make(e == 0 ? at[k] : MATH_st_Vector{50, 50, 0});
            objects.Element(ends[k][e], connectors[k]);
            NAV_st_NavshapeCorner c{};
            c.poAnchor = ends[k][e];
            BAS_fn_ulPushValue(&connectors[k]->m_stElements, &c);
        }
        NAV_fn_vEnterNetwork(area.network, ends[k][0], true);
    }
    NAV_fn_vBuildConnectorWays(area.network);
    EXPECT_EQ(BAS_fn_pGetElement(&connectors[0]->m_stElements, 0)->astWayPoints[1].x, 2.0f);
    EXPECT_EQ(BAS_fn_pGetElement(&connectors[0]->m_stElements, 0)->astLinks[1].m_ulCount, 0u);
    EXPECT_EQ(BAS_fn_pGetElement(&connectors[1]->m_stElements, 0)->astLinks[1].m_ulCount, 0u);
    navfixture::Objects::MoveTo(ends[1][0], {2, 8, 0});
    NAV_fn_vBuildConnectorWays(area.network);
    ASSERT_EQ(BAS_fn_pGetElement(&connectors[0]->m_stElements, 0)->astLinks[1].m_ulCount, 1u);
    const NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&BAS_fn_pGetElement(&connectors[0]->m_stElements, 0)->astLinks[1], 0);
    EXPECT_EQ(l->pstTarget, connectors[1]);
    EXPECT_EQ(l->ucListKind, NAV_k_ConnectorLinkKind);
    EXPECT_EQ(l->ulTargetCorner, 0u);
    // Made again, nothing is added twice.
    NAV_fn_vBuildConnectorWays(area.network);
    EXPECT_EQ(BAS_fn_pGetElement(&connectors[0]->m_stElements, 0)->astLinks[1].m_ulCount, 1u);
    for (NAV_st_Navshape* c : connectors) NAV_fn_vReleaseNavshape(c);
}

}  // namespace

namespace {

TEST(NavEdgeInfo, AnEdgeOfAnElementsContourWithItsNormalAndStartCorner) {
    Area area({navfixture::OuterSquare(), navfixture::Hole()});
    area.Corner(1)->uwState = 0x2001;
    const struct {
        uint32_t first, second;
        MATH_st_Vector point;
    } cases[] = {
        {1, 2, {10, 0, 0}},    // forwards along x = 10
        {2, 1, {10, 10, 0}},   // the same edge backwards: its start is point 1
    };
    for (const auto& c : cases) {
        WAY_st_SubnavshapeEdgeInfo info{};
        ASSERT_TRUE(WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, area.navshape, 0, c.first, c.second));
        EXPECT_EQ(info.ucValid, 1);
        EXPECT_EQ(info.uwFirstPoint, c.first);
        EXPECT_EQ(info.stPoint.x, c.point.x);
        EXPECT_EQ(info.stPoint.y, c.point.y);
        EXPECT_NEAR(info.stNormal.x, -1.0f, 1e-6f);
        EXPECT_NEAR(info.stNormal.y, 0.0f, 1e-6f);
        EXPECT_EQ(info.ucHasCorner, 1);
        EXPECT_EQ(info.uwCornerValue, 0x2001);
    }
    WAY_st_SubnavshapeEdgeInfo info{};
    // Element 1 names obstacle 0, which the network does not have.
    EXPECT_FALSE(WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, area.navshape, 1, 0, 1));
    EXPECT_EQ(info.ucValid, 0);
    // Points outside the contour, and a start past the navshape's corners.
    EXPECT_FALSE(WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, area.navshape, 0, 4, 5));
    area.navshape->m_stElements.m_ulCount = 2;
    EXPECT_FALSE(WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, area.navshape, 0, 2, 3));
    EXPECT_TRUE(WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, area.navshape, 0, 1, 2));
    area.navshape->m_stElements.m_ulCount = 8;
}

}  // namespace

namespace {

TEST(NavNavshape, CopiesCompareEqualUnlessTheyHaveNetworks) {
    NAV_st_Navshape* sub = NAV_fn_poNewNavshape();
    sub->m_uwFlags = 0x0285;
    sub->m_uwTag = 4;
    NAV_st_Navshape* a = NAV_fn_poNewNavshape();
    NAV_st_Navshape* b = NAV_fn_poNewNavshape();
    NAV_fn_vCopyNavshape(a, sub, nullptr, nullptr, 0);
    NAV_fn_vCopyNavshape(b, sub, nullptr, nullptr, 0);
    EXPECT_TRUE(NAV_fn_bSameNavshapeData(a, b));
    b->m_uwTag = 5;
    EXPECT_FALSE(NAV_fn_bSameNavshapeData(a, b));
    Area area({navfixture::OuterSquare()});
    NAV_st_Navshape* c = NAV_fn_poNewNavshape();
    NAV_st_Navshape* d = NAV_fn_poNewNavshape();
    area.navshape->m_stElements.m_ulCount = 0;   // no corner objects to look up
    NAV_fn_vCopyNavshape(c, area.navshape, nullptr, nullptr, 0);
    NAV_fn_vCopyNavshape(d, area.navshape, nullptr, nullptr, 0);
    area.navshape->m_stElements.m_ulCount = 4;
    ASSERT_NE(NAV_fn_pstGetNavshapeNetwork(c), nullptr);
    EXPECT_FALSE(NAV_fn_bSameNavshapeData(c, d));
    for (NAV_st_Navshape* n : {sub, a, b, c, d}) NAV_fn_vReleaseNavshape(n);
}

TEST(NavNavshape, ASharedNavshapeFreesNothingAtItsFirstRelease) {
    NAV_st_Navshape* n = NAV_fn_poNewNavshape();
    n->m_uwReferenceCount = 2;
    NAV_fn_vReleaseNavshape(n);
    EXPECT_EQ(n->m_uwReferenceCount, 1);   // still alive: ASan would object otherwise
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavNavshape, AResetCommitsCornersAndDropsTemporaryLinks) {
    Area area({navfixture::OuterSquare()});
    NAV_st_NavshapeCorner* c = area.Corner(0);
    c->uwLoadedState = 7;
    c->uwState = 9;
    NAV_fn_pstAddCornerLink(c, 1, {area.navshape, -1, 2, {}, 1, 0, 0});
    NAV_fn_pstAddCornerLink(c, 1, {area.navshape, -1, 3, {}, 1, 1, 1});
    area.navshape->m_ulLoadedTypeMask = 5;
    NAV_fn_vResetNavshapeState(area.navshape);
    EXPECT_EQ(c->uwState, 7);
    EXPECT_EQ(area.navshape->m_ulWorkTypeMask, 5u);
    ASSERT_EQ(c->astLinks[1].m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&c->astLinks[1], 0)->ucEnabled, 1);
    NAV_fn_vMarkNavshapeEdited(area.navshape);
    EXPECT_EQ(area.navshape->m_ucEdited, 1);
    EXPECT_EQ(area.network->m_ucConnectorsDone, 1);
}

}  // namespace
