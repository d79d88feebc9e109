// Path search between a propagated object and the micro: route weights, the
// crossing point on a portal, the apparent height, and searches over zones
// built from descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/spatial/detail/VPSP_Manager.h"
#include "sound/spatial/detail/VPSP_Paths.h"
#include "sound/zones/SNDzone.h"
#include "tests/kit/Kit.h"

namespace {

// A run of ulCount nodes with consecutive ids from lFirstId. When closed, the last node joins the
// first, so {0, 4, true} makes the four walls of the pillar.
struct SppathSurface {
    int32_t lFirstId;
    uint32_t ulCount;
    bool bClosed;
};

// A zone built from points (ids from 0) and surfaces.
struct SppathZone {
    SNDZone oZone;
    // Kept beside the zone so that the bytes the description points to are still there after build
    // returns.
    std::vector<uint8_t> oNodeBytes, oSurfaceBytes;

    // Returns whether the zone accepted its description. A zone named by lTopId or lBottomId has
    // to be built and listed in pLoaded beforehand, since it is looked up there by id.
    bool build(int32_t lId, const std::vector<CPoint2D>& oPoints, const std::vector<SppathSurface>& oSurfaces,
               bool bExtern = false, float fBottom = 0.f, float fTop = 2.f, int32_t lTopId = -1,
               int32_t lBottomId = -1, const CPointerVector<SNDZone*>* pLoaded = nullptr) {
        oNodeBytes.assign(oPoints.size() * SND_k_ulBinaryNodeSize, 0);
        oSurfaceBytes.assign(oSurfaces.size() * SND_k_ulBinarySurfaceSize, 0);
        // A node's id is its index, which lets a surface name its first node by position in
        // oPoints.
        for (uint32_t i = 0; i < oPoints.size(); ++i)
            SND_fn_vPutBinaryNode(oNodeBytes.data(), i, {int32_t(i), oPoints[i].x, oPoints[i].y, 0, 0.f});
        for (uint32_t i = 0; i < oSurfaces.size(); ++i)
            SND_fn_vPutBinarySurface(oSurfaceBytes.data(), i,
                                     {int32_t(100 + i), oSurfaces[i].bClosed ? 1u : 0u, oSurfaces[i].lFirstId,
                                      oSurfaces[i].ulCount});
        SNDZoneDescription d{};
        d.lZoneId = lId;
        d.ulNodeCount = uint32_t(oPoints.size());
        // An empty list is described by a null pointer and a count of 0, which gives a zone
        // without walls where sight is never blocked.
        d.pNodes = oPoints.empty() ? nullptr : oNodeBytes.data();
        d.ulSurfaceCount = uint32_t(oSurfaces.size());
        d.pSurfaces = oSurfaces.empty() ? nullptr : oSurfaceBytes.data();
        d.bIsExtern = bExtern ? 1u : 0u;
        d.fBottom = fBottom;
        d.fTop = fTop;
        d.lTopZoneId = lTopId;
        d.lBottomZoneId = lBottomId;
        return oZone.InitFromDescription(d, pLoaded, 1e30f, nullptr) == 1;
    }
};

// A pillar from (4, -1) to (6, 1) between (0, 0) and (10, 0).
const std::vector<CPoint2D> k_oSppathPillar = {{4, -1}, {6, -1}, {6, 1}, {4, 1}};

SNDNode sppathNode(float x, float y) { return SNDNode(x, y); }

// Sets the zone on the object or micro and again on its node, so that the two agree. The huge
// range keeps distance from ruling out a search.
void sppathPlace(SoundObjectDesc* o, SoundMicroDesc* m, SNDZone* zo, SNDZone* zm, CPoint2D oObj, CPoint2D oMic,
                 float fObjH, float fMicH) {
    o->MoveTo(oObj.x, oObj.y);
    o->m_pZone = zo;
    o->m_oNode.m_pZone = zo;
    o->m_fHeight = fObjH;
    o->m_fRange = 1e30f;
    m->MoveTo(oMic.x, oMic.y);
    m->m_pZone = zm;
    m->m_oNode.m_pZone = zm;
    m->m_fHeight = fMicH;
}

// A search leaves nodes in the paths that belong to the object, so each test calls this once it is
// done with them. An empty second path is fine.
void sppathFree(SoundObjectDesc* o) {
    VPSP_fn_vClearPath(&o->m_oFirst);
    VPSP_fn_vClearPath(&o->m_oSecond);
}

}  // namespace

TEST(SpatialPathWeights, SecondRouteCountsOnlyWhenNearlyAsShort) {
    struct Case {
        float fFirst, fSecond, fWeight;
    } aCases[] = {
        {10.f, 12.f, (10.f / 12.f - 0.8f) * 2.5000002f},  // 10 > 9.6: blended, about 0.083
        {10.f, 13.f, 0.f},                                 // 10 < 10.4: one path
        {8.f, 10.f, 0.f},                                  // exactly 0.8 x: not above
        {10.f, 10.f, 0.5f},                                // equal routes share the sound
        {10.f, 1e30f, 0.f},                                // no second route
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.fFirst << " vs " << c.fSecond);
        EXPECT_NEAR(VPSP_fn_fSecondRouteWeight(c.fFirst, c.fSecond), c.fWeight, 1e-5f);
    }
    // The table repeats the formula for this case; a plain number here also catches a mistake
    // shared by both.
    EXPECT_NEAR(VPSP_fn_fSecondRouteWeight(10.f, 12.f), 0.0833f, 1e-3f);
}

// The crossing is where the line from a to b meets the portal's line, held between the two ends.
// From (0, 4) to (10, 2) it meets x = 5 at y = 3, cut to 1; from (0, -4) to (10, -2) at y = -3,
// cut to -1.
TEST(SpatialPathCrossing, PointOnThePortal) {
    // Portal from (5, -1) to (5, 1).
    struct Case {
        CPoint2D a, b, expected;
    } aCases[] = {
        {{0, 2}, {10, -2}, {5, 0}},    // the straight line meets the door
        {{0, 4}, {10, 2}, {5, 1}},     // passes above: the nearer end
        {{0, -4}, {10, -2}, {5, -1}},  // passes below: the other end
        {{0, 0}, {0, 10}, {5, 1}},     // both on one side: reflected a to (10, 0), the line meets x = 5 at y = 5
        {{5, 0}, {10, 0}, {5, 0}},     // starting on the door
    };
    const SNDNode e1 = sppathNode(5, -1), e2 = sppathNode(5, 1);
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y);
        SNDNode n;
        VPSP_fn_vPlaceCrossing(e1, e2, sppathNode(c.a.x, c.a.y), sppathNode(c.b.x, c.b.y), &n);
        EXPECT_NEAR(n.m_fX, c.expected.x, 1e-4f);
        EXPECT_NEAR(n.m_fY, c.expected.y, 1e-4f);
        // A crossing belongs to neither room, so it carries a marker in place of a zone.
        EXPECT_EQ(n.m_pZone, SNDNode::OnPortalZone());
    }
}

// The opening spans heights 1 to 3. If the line from object to micro misses it, the line from the
// micro through the nearer edge is extended to the object's distance, here twice as far as the
// opening. An object at 6 seen through the top edge from 6 therefore appears down at 0.
TEST(SpatialPathHeights, ApparentHeightThroughTheLastPortal) {
    SNDPortal oPortal;
    oPortal.m_oCentre = sppathNode(5, 0);
    oPortal.m_fTop = 3.f;
    oPortal.m_fBottom = 1.f;
    // Path: object (0, 0), crossing (5, 0), micro (10, 0); length 10, so the
    // unfolded section puts the object at -5 and the micro at 5.
    SNDNode aNodes[3] = {sppathNode(0, 0), sppathNode(5, 0), sppathNode(10, 0)};
    SNDNode* ap[3] = {&aNodes[0], &aNodes[1], &aNodes[2]};
    struct Case {
        float fObject, fMicro, fExpected;
    } aCases[] = {
        {2.f, 2.f, 2.f},   // the line passes through the opening: the object's own height
        {6.f, 6.f, 0.f},   // above it: the top, 6 + (3 - 6) x 10 / 5
        {-4.f, 0.f, 2.f},  // meets the opening's line at -2: the bottom; 0 + (1 - 0) x 10 / 5
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.fObject << " " << c.fMicro);
        // The 1 is the index of the crossing in the path, the node (5, 0).
        EXPECT_NEAR(VPSP_fn_fApparentHeight(oPortal, ap, 3, 1, c.fObject, 10.f, c.fMicro), c.fExpected, 1e-4f);
    }
    // A crossing index past the path answers the object's height.
    EXPECT_EQ(VPSP_fn_fApparentHeight(oPortal, ap, 3, 3, 7.f, 10.f, 0.f), 7.f);
}

TEST(SpatialPathSearch, SameZoneGoesAroundThePillar) {
    SppathZone z;
    ASSERT_TRUE(z.build(1, k_oSppathPillar, {{0, 4, true}}));
    SoundObjectDesc o;
    SoundMicroDesc m;
    sppathPlace(&o, &m, &z.oZone, &z.oZone, {0, 0}, {10, 0}, 0.f, 0.f);
    VPSP_tdstSearchContext c;
    // No portal table is set, as both ends share a zone and no portal has to be crossed.
    c.pMicro = &m;
    ASSERT_EQ(VPSP_fn_lSearchObjectPaths(c, &o), 1);
    const uint32_t n = o.m_oFirst.oNodes.GetCount();
    // Object, two pillar corners and micro. ASSERT, because the lines below index the list by this
    // count.
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(o.m_oFirst.oNodes[0]->m_fX, 0.f);
    EXPECT_EQ(o.m_oFirst.oNodes[n - 1]->m_fX, 10.f);
    // From (0, 0) to a near corner is the square root of 17, then 2 along the pillar's side and
    // the same root again, about 10.25. Both sides are equally long, so the test does not say
    // which one is taken.
    EXPECT_NEAR(o.m_oFirst.fLength, 2.f * std::sqrt(17.f) + 2.f, 1e-3f);
    EXPECT_EQ(o.m_fSecondWeight, 0.f);
    EXPECT_EQ(o.m_oSecond.oNodes.GetCount(), 0u);
    // Path nodes are the path's own copies.
    EXPECT_NE(o.m_oFirst.oNodes[0], &o.m_oNode);
    sppathFree(&o);
}

TEST(SpatialPathSearch, ExternZoneNearTheZoneAboveBlendsASecondPath) {
    SppathZone top, z;
    // The zone above has no walls and must exist first, so that the lower zone can find it by id 2
    // while it is being built.
    ASSERT_TRUE(top.build(2, {}, {}, true, 3.f, 6.f));
    CPointerVector<SNDZone*> oLoaded;
    oLoaded.Append(&top.oZone);
    ASSERT_TRUE(z.build(1, k_oSppathPillar, {{0, 4, true}}, true, 0.f, 3.f, 2, -1, &oLoaded));
    ASSERT_EQ(z.oZone.m_pTopZone, &top.oZone);
    struct Case {
        float fMicroHeight, fWeight;
        uint32_t ulSecondNodes;
    } aCases[] = {
        {2.6f, 0.3f, 2u},  // 0.4 below the top: (1 - 0.4) x 0.5, straight through the zone above
        {1.5f, 0.f, 0u},   // far from both bounds: one path
    };
    // With the zone spanning 0 to 3, a micro at 1.5 is 1.5 from either bound and gets no second
    // path. At 2.6 the first path still bends round the pillar while the second runs straight,
    // hence its two nodes and length of 10.
    for (const Case& k : aCases) {
        SCOPED_TRACE(k.fMicroHeight);
        SoundObjectDesc o;
        SoundMicroDesc m;
        sppathPlace(&o, &m, &z.oZone, &z.oZone, {0, 0}, {10, 0}, 1.f, k.fMicroHeight);
        VPSP_tdstSearchContext c;
        c.pMicro = &m;
        EXPECT_EQ(VPSP_fn_lSearchObjectPaths(c, &o), 1);
        EXPECT_NEAR(o.m_fSecondWeight, k.fWeight, 1e-5f);
        EXPECT_EQ(o.m_oSecond.oNodes.GetCount(), k.ulSecondNodes);
        if (k.ulSecondNodes) {
            EXPECT_NEAR(o.m_oSecond.fLength, 10.f, 1e-5f);
        }
        sppathFree(&o);
    }
}

TEST(SpatialPathSearch, TwoRoomsJoinedByADoor) {
    SppathZone a, b;
    ASSERT_TRUE(a.build(1, {}, {}));
    ASSERT_TRUE(b.build(2, {}, {}));
    SNDPortal oDoor;
    ASSERT_EQ(oDoor.Init(&a.oZone, &b.oZone, 5, -1, 5, 1, 3.f, 0.f, 7), 1);
    // Both rooms have to list the door, and the table is built only after the door is initialised.
    // The rooms and the table refer to this one local portal, which the test owns.
    a.oZone.m_oPortals.Append(&oDoor);
    b.oZone.m_oPortals.Append(&oDoor);
    CPointerVector<SNDPortal*> oPortals;
    oPortals.Append(&oDoor);
    SNDPortalPathTable oTable;
    oTable.Build(oPortals);
    struct Case {
        CPoint2D oObject, oMicro, oCrossing;
    } aCases[] = {
        {{0, 2}, {10, -2}, {5, 0}},  // the straight line meets the door
        {{0, 4}, {10, 2}, {5, 1}},   // it passes above: the door's nearer end
    };
    for (const Case& k : aCases) {
        SCOPED_TRACE(testing::Message() << k.oObject.x << "," << k.oObject.y);
        SoundObjectDesc o;
        SoundMicroDesc m;
        sppathPlace(&o, &m, &a.oZone, &b.oZone, k.oObject, k.oMicro, 1.f, 1.f);
        VPSP_tdstSearchContext c;
        c.pMicro = &m;
        c.pTable = &oTable;
        ASSERT_EQ(VPSP_fn_lSearchObjectPaths(c, &o), 1);
        // Object, crossing and micro; the check guards the access to the middle node.
        ASSERT_EQ(o.m_oFirst.oNodes.GetCount(), 3u);
        const SNDNode* x = o.m_oFirst.oNodes[1];
        EXPECT_NEAR(x->m_fX, k.oCrossing.x, 1e-4f);
        EXPECT_NEAR(x->m_fY, k.oCrossing.y, 1e-4f);
        EXPECT_EQ(x->m_lOpeningId, 7);
        EXPECT_EQ(o.m_bThroughPortals, 1u);
        EXPECT_EQ(o.m_pLastPortal, &oDoor);
        // The length is measured through the door's centre (5, 0), not through the crossing. In
        // the second case that is 6.40 + 5.39 = 11.79, while the way through (5, 1) would be about
        // 10.93.
        const float fExpected = CPoint2D(k.oObject - CPoint2D(5, 0)).Length() +
                                CPoint2D(k.oMicro - CPoint2D(5, 0)).Length();
        EXPECT_NEAR(o.m_oFirst.fLength, fExpected, 1e-4f);
        // One door allows one route, and 1e30 is the length that means none was found.
        EXPECT_EQ(o.m_oSecond.fLength, 1e30f);
        sppathFree(&o);
    }
}

TEST(SpatialPathSearch, NoRouteLeavesAStraightPathOfNoLength) {
    SppathZone a, b;
    ASSERT_TRUE(a.build(1, {}, {}));
    ASSERT_TRUE(b.build(2, {}, {}));
    SNDPortalPathTable oTable;  // no portals at all
    SoundObjectDesc o;
    SoundMicroDesc m;
    sppathPlace(&o, &m, &a.oZone, &b.oZone, {0, 0}, {10, 0}, 0.f, 0.f);
    VPSP_tdstSearchContext c;
    c.pMicro = &m;
    c.pTable = &oTable;
    // The result is 0, yet a path of two nodes is still left behind, so callers must go by the
    // result or the length and not by the node count, and the nodes still have to be freed.
    EXPECT_EQ(VPSP_fn_lSearchObjectPaths(c, &o), 0);
    EXPECT_EQ(o.m_oFirst.oNodes.GetCount(), 2u);
    EXPECT_EQ(o.m_oFirst.fLength, 1e30f);
    EXPECT_EQ(o.m_oSecond.oNodes.GetCount(), 0u);
    // A null zone is refused without touching the paths.
    o.m_pZone = nullptr;
    // The two nodes counted next are those of the search before: the refusal comes before the old
    // paths are cleared.
    EXPECT_EQ(VPSP_fn_lSearchObjectPaths(c, &o), 0);
    EXPECT_EQ(o.m_oFirst.oNodes.GetCount(), 2u);
    sppathFree(&o);
}

// The points and zones are passed directly, so the context needs a table but no micro. The zone
// lone has no portal, which makes it unreachable. Through the door the length again runs by the
// centre: (0, 3) to (5, 0) is the square root of 34, and the other half is the same.
TEST(SpatialPathSearch, PointToPointQuery) {
    SppathZone a, b, lone, pillar;
    ASSERT_TRUE(a.build(1, {}, {}));
    ASSERT_TRUE(b.build(2, {}, {}));
    ASSERT_TRUE(lone.build(3, {}, {}));
    ASSERT_TRUE(pillar.build(4, k_oSppathPillar, {{0, 4, true}}));
    SNDPortal oDoor;
    ASSERT_EQ(oDoor.Init(&a.oZone, &b.oZone, 5, -1, 5, 1, 3.f, 0.f, 7), 1);
    a.oZone.m_oPortals.Append(&oDoor);
    b.oZone.m_oPortals.Append(&oDoor);
    CPointerVector<SNDPortal*> oPortals;
    oPortals.Append(&oDoor);
    SNDPortalPathTable oTable;
    oTable.Build(oPortals);
    CPointerVector<SNDZone*> oZones;
    VPSP_tdstSearchContext c;
    c.pTable = &oTable;
    struct Case {
        const char* szName;
        CPoint2D p1;
        SNDZone* z1;
        CPoint2D p2;
        SNDZone* z2;
        int32_t lResult;
        float fLength, fObstruction;
    } aCases[] = {
        {"same zone in sight", {0, 0}, &a.oZone, {3, 4}, &a.oZone, 1, 5.f, 0.f},
        {"same zone round a pillar", {0, 0}, &pillar.oZone, {10, 0}, &pillar.oZone, 1, 2.f * std::sqrt(17.f) + 2.f,
         -1.f},
        {"through the door", {0, 3}, &a.oZone, {10, 3}, &b.oZone, 1, 2.f * std::sqrt(34.f), -1.f},
        {"no route", {0, 0}, &a.oZone, {10, 0}, &lone.oZone, 0, 1e30f, 0.f},
        {"no zone", {0, 0}, nullptr, {10, 0}, &a.oZone, 0, 1e30f, 0.f},
    };
    for (const Case& k : aCases) {
        SCOPED_TRACE(k.szName);
        // Neither -1 is an acceptable answer in the table's checks, so an output the call failed
        // to write would show up. The two opening words are planted for the same reason.
        float fLength = -1.f, fObstruction = -1.f;
        VPSP_tdstPointOpening aOut[2] = {{55, 1.f}, {56, 1.f}};
        EXPECT_EQ(VPSP_fn_lFindPointToPointPath(c, oZones, 3.f, k.p1.x, k.p1.y, k.z1, k.p2.x, k.p2.y, k.z2, &fLength,
                                                &fObstruction, aOut, 2),
                  k.lResult);
        // The tolerance scales with the expected length, because near 1e30 neighbouring floats are
        // far more than 1e-5 apart.
        EXPECT_NEAR(fLength, k.fLength, k.fLength * 1e-5f);
        // -1: bent, so obstructed by some amount.
        if (k.fObstruction >= 0.f) {
            EXPECT_NEAR(fObstruction, k.fObstruction, 1e-5f);
        } else {
            EXPECT_GT(fObstruction, 0.f);
        }
        // Both slots must be zeroed in all cases, also when the search fails, so a caller never
        // reads stale entries.
        EXPECT_EQ(aOut[0].ulUserWord, 0u);
        EXPECT_EQ(aOut[1].ulUserWord, 0u);
    }
}
