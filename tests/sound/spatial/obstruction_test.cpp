// Obstruction from the corners of a path, the apparent position, the
// openings record the engine reads, and the local request ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/spatial/detail/VPSP_Manager.h"
#include "sound/spatial/detail/VPSP_Obstruction.h"
#include "sound/spatial/detail/VPSP_Requests.h"
#include "tests/kit/Kit.h"

namespace {

// Nodes of a path, owned by the test.
struct SpobsPath {
    // oPointers refers into oNodes, so the nodes must not move once their addresses are taken:
    // growing oNodes later could reallocate it, and a copy of this struct would still point at the
    // nodes of the original.
    std::vector<SNDNode> oNodes;
    std::vector<SNDNode*> oPointers;
    explicit SpobsPath(const std::vector<CPoint2D>& oPoints) {
        for (const CPoint2D& p : oPoints) oNodes.emplace_back(p.x, p.y);
        // A second pass, because emplace_back may move the nodes while oNodes is still growing,
        // and addresses taken in the first loop could dangle.
        for (SNDNode& n : oNodes) oPointers.push_back(&n);
    }
    SNDNode* const* data() const { return oPointers.data(); }
    uint32_t size() const { return uint32_t(oPointers.size()); }
};

SNDDynamicOpening spobsDoor(int32_t lId, uint32_t ulWord, float fState) {
    SNDDynamicOpening o;
    o.lId = lId;
    o.ulUserWord = ulWord;
    o.fState = fState;
    return o;
}

}  // namespace

TEST(SpatialObstruction, CornersOfThePath) {
    struct Case {
        const char* szName;
        std::vector<CPoint2D> oPoints;
        float fScale, fExpected;
    } aCases[] = {
        {"straight", {{0, 0}, {5, 0}, {10, 0}}, 3.f, 0.f},
        {"one right angle, long leg", {{0, 0}, {5, 0}, {5, 5}}, 3.f, 1.f / 3.f},
        {"u-turn", {{0, 0}, {5, 0}, {0, 0}}, 3.f, 2.f / 3.f},
        {"right angle then u-turn", {{0, 0}, {5, 0}, {5, 5}, {5, 0}}, 3.f, 1.f},
        {"right angle, short leg weighs by its square", {{0, 0}, {5, 0}, {5, 1}}, 3.f, 0.5f / 3.f},
        {"four right angles saturate", {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 10}, {5, 10}}, 3.f, 1.f},
        {"a wider scale", {{0, 0}, {5, 0}, {5, 5}}, 6.f, 1.f / 6.f},
        {"zero-length leg counts as straight", {{0, 0}, {5, 0}, {5, 0}}, 3.f, 0.f},
    };
    // Left empty, so no zone can offer a door and the openings list must stay empty whatever the
    // path.
    CPointerVector<SNDZone*> oZones;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SpobsPath p(c.oPoints);
        CSndList<void*> oOpenings;
        EXPECT_NEAR(VPSP_fn_fCornerObstruction(p.data(), p.size(), oZones, c.fScale, &oOpenings), c.fExpected, 1e-5f);
        EXPECT_EQ(oOpenings.GetCount(), 0u);
    }
}

// The last node is the micro, and the result is a point seen from it, not a node of the path. In
// the near-corner case (10, 10) is the midpoint of (20, 0) and (0, 20), so a blended point lies
// closer than the path's length, about 14.1 away. In the coinciding case (3, 4) is 5 away and is
// scaled by 10 / 5.
TEST(SpatialObstruction, ApparentPosition) {
    struct Case {
        const char* szName;
        std::vector<CPoint2D> oPoints;
        float fLength;
        CPoint2D oExpected;
    } aCases[] = {
        // The last corner 5 from the micro, path 20: 20 away towards it.
        {"last corner", {{-7, 9}, {0, 5}, {0, 0}}, 20.f, {0, 20}},
        // A last corner 1 from the micro leans half on the corner before.
        {"near corner", {{-7, 9}, {0, 4}, {1, 0}, {0, 0}}, 20.f, {10, 10}},
        // The last two nodes coincide: the first node before them away from the micro.
        {"coinciding", {{3, 4}, {0, 0}, {0, 0}}, 10.f, {6, 8}},
        // All at the micro: the object's own position.
        {"nothing to aim at", {{0, 0}, {0, 0}, {0, 0}}, 10.f, {42, 43}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SpobsPath p(c.oPoints);
        // The fallback position is unlike any node in the table, so getting it back proves that no
        // node was aimed at.
        const CPoint2D o = VPSP_fn_oApparentPosition(p.data(), p.size(), c.fLength, {42, 43});
        EXPECT_NEAR(o.x, c.oExpected.x, 1e-3f);
        EXPECT_NEAR(o.y, c.oExpected.y, 1e-3f);
    }
}

TEST(SpatialObstruction, BlendedApparentPointAndHeight) {
    SoundObjectDesc o;
    SoundMicroDesc m;
    m.MoveTo(0, 0);
    o.m_fHeight = 7.f;
    o.m_oFirstApparent = {10, 0};
    o.m_oFirst.fLength = 10.f;
    o.m_oFirst.fApparentHeight = 2.f;
    o.m_oSecondApparent = {0, 10};
    o.m_oSecond.fLength = 10.f;
    o.m_oSecond.fApparentHeight = 4.f;
    float x, y, h;
    // No weight: the first apparent point; the object's height off a portal route.
    VPSP_fn_vApparentPoint(o, m, &x, &y, &h);
    EXPECT_EQ(x, 10.f);
    EXPECT_EQ(y, 0.f);
    EXPECT_EQ(h, 7.f);
    // Half and half: the direction between both, at the blended length.
    o.m_fSecondWeight = 0.5f;
    // With this flag the heights of the two paths count instead of the object's own 7: 0.5 x 2 +
    // 0.5 x 4 = 3.
    o.m_bThroughPortals = 1;
    VPSP_fn_vApparentPoint(o, m, &x, &y, &h);
    // The plain midpoint of (10, 0) and (0, 10) is only 7.07 from the micro; the length is
    // restored to 10, which puts the point near (7.07, 7.07).
    EXPECT_NEAR(std::sqrt(x * x + y * y), 10.f, 1e-2f);
    EXPECT_NEAR(x, y, 1e-4f);
    EXPECT_NEAR(h, 3.f, 1e-5f);
}

TEST(SpatialOpeningsRecord, PathsGameEntriesAndOwnDoor) {
    // Each id is its user word plus 10, so the checks below can tell from a word which door was
    // written, and since no word is 0, a 0 marks an empty slot.
    SNDDynamicOpening aDoors[7] = {spobsDoor(11, 1, 0.1f), spobsDoor(12, 2, 0.2f), spobsDoor(13, 3, 0.3f),
                                   spobsDoor(14, 4, 0.4f), spobsDoor(15, 5, 0.5f), spobsDoor(16, 6, 0.6f),
                                   spobsDoor(17, 7, 0.7f)};
    SNDNode aNodes[2] = {SNDNode(0, 0), SNDNode(1, 0)};
    struct Case {
        const char* szName;
        std::vector<int> oFirstDoors, oSecondDoors;
        bool bSecond;
        // A bare number cast to a pointer, so it may be compared with door ids but never read
        // through. 12 is the id of the second door; 99 matches none.
        intptr_t lGameObject;
        int32_t lGameCount;
        int32_t lFirst, lSecond;
    } aCases[] = {
        {"one path", {0, 1}, {}, false, 99, 0, 2, 0},
        {"a door carrying the object's id is left out", {0, 1, 2}, {}, false, 12, 0, 2, 0},
        {"at most five per path", {0, 1, 2, 3, 4, 5, 6}, {}, false, 99, 0, 5, 0},
        {"two paths", {0}, {1, 2}, true, 99, 0, 1, 2},
        {"game entries go to every path", {0}, {1}, true, 99, 2, 3, 3},
        {"the game's count is cut to its two entries", {0}, {}, false, 99, 40, 3, 0},
        {"a negative game count adds nothing", {0}, {}, false, 99, -5, 1, 0},
        {"game entries past five are dropped", {0, 1, 2, 3, 4}, {}, false, 99, 2, 5, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SoundObjectDesc o;
        o.m_pGameObject = reinterpret_cast<void*>(c.lGameObject);
        o.m_oFirst.oNodes.Append(&aNodes[0]);
        o.m_oFirst.oNodes.Append(&aNodes[1]);
        o.m_oFirst.fObstruction = 0.4f;
        for (int i : c.oFirstDoors) o.m_oFirst.oOpenings.AddTail(&aDoors[i]);
        if (c.bSecond) {
            // The first path keeps 1 - 0.25 = 0.75 of the weight, and the record's obstruction is
            // the weighted mean, 0.75 x 0.4 + 0.25 x 0.8 = 0.5.
            o.m_fSecondWeight = 0.25f;
            o.m_oSecond.fLength = 12.f;
            o.m_oSecond.oNodes.Append(&aNodes[0]);
            o.m_oSecond.oNodes.Append(&aNodes[1]);
            o.m_oSecond.fObstruction = 0.8f;
            for (int i : c.oSecondDoors) o.m_oSecond.oOpenings.AddTail(&aDoors[i]);
        }
        // There are two entries whatever the count says, so a count of 40 must not read past them:
        // one door plus two entries makes 3.
        VPSP_tdstGameOpenings stGame{c.lGameCount, {{101, 1.f}, {102, 0.5f}}};
        VPSP_tdstOpeningsRecord r;
        // A count of 0 is passed as a null pointer, which covers a game that supplies no openings.
        EXPECT_EQ(VPSP_fn_lFillOpeningsRecord(o, c.lGameCount ? &stGame : nullptr, &r), 1);
        EXPECT_EQ(r.lPathCount, c.bSecond ? 2 : 1);
        EXPECT_EQ(r.lFirstCount, c.lFirst);
        EXPECT_EQ(r.lSecondCount, c.lSecond);
        EXPECT_NEAR(r.fFirstWeight, 1.f - o.m_fSecondWeight, 1e-6f);
        EXPECT_NEAR(r.fObstruction, c.bSecond ? 0.75f * 0.4f + 0.25f * 0.8f : 0.4f, 1e-6f);
        // lGameObject - 10 is the user word of the door whose id equals the object: 2 in the case
        // with 12. For 99 it is 89, which no entry carries.
        for (int32_t i = 0; i < c.lFirst; ++i) EXPECT_NE(r.aFirst[i].ulUserWord, uint32_t(c.lGameObject - 10));
        for (int32_t i = c.lFirst; i < int32_t(VPSP_k_ulMaxPathOpenings); ++i) EXPECT_EQ(r.aFirst[i].ulUserWord, 0u);
        // The nodes and doors live in arrays on the stack and are only borrowed here, so the lists
        // are emptied before o goes out of scope.
        o.m_oFirst.oNodes.Clear();
        o.m_oSecond.oNodes.Clear();
        o.m_oFirst.oOpenings.RemoveAll();
        o.m_oSecond.oOpenings.RemoveAll();
    }
}

// Ids count up by one and wrap from the largest 32-bit value to the smallest, so negative ids are
// valid. After -2 come -1 and 0, both skipped, which leaves 1.
TEST(SpatialRequests, LocalIdsSkipMinusOneAndZero) {
    struct Case {
        int32_t lPrevious, lNext;
    } aCases[] = {
        {0, 1}, {1, 2}, {2147483647, -2147483647 - 1}, {-2147483647 - 1, -2147483647}, {-3, -2}, {-2, 1},
    };
    for (const Case& c : aCases) EXPECT_EQ(VPSP_fn_lNextLocalId(c.lPrevious), c.lNext) << c.lPrevious;
}

namespace {

// A zone of two nodes, (5, -1) and (5, 1), with door 7 between them.
struct SpobsDoorZone {
    SNDZone oZone;
    // Members rather than locals of the constructor, so the bytes that the description points to
    // outlive the call.
    std::vector<uint8_t> oNodeBytes, oOpeningBytes;
    explicit SpobsDoorZone(bool bExtern) {
        oNodeBytes.assign(2 * SND_k_ulBinaryNodeSize, 0);
        oOpeningBytes.assign(SND_k_ulBinaryOpeningSize, 0);
        SND_fn_vPutBinaryNode(oNodeBytes.data(), 0, {0, 5.f, -1.f, 0, 0.f});
        SND_fn_vPutBinaryNode(oNodeBytes.data(), 1, {1, 5.f, 1.f, 0, 0.f});
        SND_fn_vPutBinaryOpening(oOpeningBytes.data(), 0, {0, 1, 0.5f, 7, 70});
        SNDZoneDescription d{};
        d.lZoneId = 1;
        d.ulNodeCount = 2;
        d.pNodes = oNodeBytes.data();
        d.ulOpeningCount = 1;
        d.pOpenings = oOpeningBytes.data();
        d.bIsExtern = bExtern ? 1u : 0u;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(oZone.InitFromDescription(d, nullptr, 1e30f, nullptr), 1);
    }
};

}  // namespace

// The door stands at x = 5 for y from -1 to 1. A leg along y = 0 crosses it and one along y = 3
// misses it; the way back from (10, 0) to (0, 0.5) crosses it again at y = 0.25 without adding a
// second entry.
TEST(SpatialObstruction, DoorsThePathPasses) {
    SpobsDoorZone z(false);
    CPointerVector<SNDZone*> oZones;
    oZones.Append(&z.oZone);
    struct Case {
        const char* szName;
        std::vector<CPoint2D> oPoints;
        uint32_t ulDoors;
    } aCases[] = {
        {"first leg through the door", {{0, 0}, {10, 0}, {10, 5}}, 1},
        {"last leg through the door", {{0, 5}, {0, 0}, {10, 0}}, 1},
        {"passing beside it", {{0, 3}, {10, 3}, {10, 5}}, 0},
        {"through it and back counts it once", {{0, 0}, {10, 0}, {0, 0.5f}}, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SpobsPath p(c.oPoints);
        for (SNDNode& n : p.oNodes) n.m_pZone = &z.oZone;
        CSndList<void*> oOpenings;
        VPSP_fn_fCornerObstruction(p.data(), p.size(), oZones, 3.f, &oOpenings);
        // ASSERT, so that a wrongly empty list ends the test before its head is read.
        ASSERT_EQ(oOpenings.GetCount(), c.ulDoors);
        if (c.ulDoors) {
            EXPECT_EQ(static_cast<SNDDynamicOpening*>(oOpenings.GetHead()->data)->lId, 7);
        }
        oOpenings.RemoveAll();
    }
}

// Two nodes make no corner, so the zones and the range decide. The line crosses the door in all
// three cases, yet an object in another zone gets it only when its range, 4, is below the path's
// length of 10.
TEST(SpatialObstruction, StraightPathTakesTheMicroZoneDoors) {
    SpobsDoorZone z(false), other(false);
    CPointerVector<SNDZone*> oZones;
    oZones.Append(&z.oZone);
    struct Case {
        const char* szName;
        bool bSameZone;
        float fRange;
        uint32_t ulDoors;
    } aCases[] = {
        {"same zone", true, 1e30f, 1},
        {"out of range", false, 4.f, 1},
        {"other zone within range", false, 1e30f, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SoundObjectDesc o;
        SoundMicroDesc m;
        o.MoveTo(0, 0);
        o.m_fRange = c.fRange;
        o.m_pZone = c.bSameZone ? &z.oZone : &other.oZone;
        m.MoveTo(10, 0);
        m.m_pZone = &z.oZone;
        SNDNode a(0, 0), b(10, 0);
        o.m_oFirst.oNodes.Append(&a);
        o.m_oFirst.oNodes.Append(&b);
        o.m_oFirst.fLength = 10.f;
        // This value and the (99, 99) below are planted, so a call that left either untouched
        // would fail.
        o.m_oFirst.fObstruction = 0.7f;
        CPoint2D oApparent(99, 99);
        VPSP_fn_vEvaluatePath(m, &o, oZones, 3.f, &o.m_oFirst, &oApparent);
        EXPECT_EQ(o.m_oFirst.oOpenings.GetCount(), c.ulDoors);
        EXPECT_EQ(o.m_oFirst.fObstruction, 0.f);
        EXPECT_EQ(oApparent, CPoint2D(0, 0));
        o.m_oFirst.oNodes.Clear();
        o.m_oFirst.oOpenings.RemoveAll();
    }
}

TEST(SpatialObstruction, ResultOfAnObjectWithAndWithoutAPath) {
    VPSP_Manager oManager(nullptr);
    oManager.m_oSnapshot.MoveTo(0, 0);
    SoundObjectDesc o;
    o.MoveTo(3, 4);
    // No path: heard from where it stands, unobstructed (and muted by the thread).
    o.m_oFirst.fLength = 1e30f;
    o.m_oFirst.fObstruction = 0.9f;
    o.m_oFirstApparent = {50, 50};
    VPSP_fn_vApplyResult(&oManager, &o);
    EXPECT_EQ(o.m_oFirstApparent, CPoint2D(3, 4));
    EXPECT_EQ(o.m_oFirst.fObstruction, 0.f);
    // Already muted: the last apparent position is kept.
    o.m_bMuted = 1;
    o.m_oFirstApparent = {50, 50};
    VPSP_fn_vApplyResult(&oManager, &o);
    EXPECT_EQ(o.m_oFirstApparent, CPoint2D(50, 50));
    // A path round one corner: evaluated.
    o.m_oFirst.oNodes.Append(new SNDNode(0, 5));
    o.m_oFirst.oNodes.Append(new SNDNode(5, 5));
    o.m_oFirst.oNodes.Append(new SNDNode(5, 0));
    o.m_oFirst.oNodes.Append(new SNDNode(0, 0));
    o.m_oFirst.fLength = 15.f;
    // The object is still muted, but now it has nodes. Two right angles with legs of 5 give (1 +
    // 1) / 3, and the last corner (5, 0) pushed out to the length of 15 gives (15, 0).
    VPSP_fn_vApplyResult(&oManager, &o);
    EXPECT_NEAR(o.m_oFirst.fObstruction, 2.f / 3.f, 1e-5f);
    EXPECT_NEAR(o.m_oFirstApparent.x, 15.f, 1e-4f);
    EXPECT_NEAR(o.m_oFirstApparent.y, 0.f, 1e-4f);
    VPSP_fn_vClearPath(&o.m_oFirst);
}
