// What the 2D collision reads of navshapes to build its walls: status,
// members, corners and the neighbour across a link record; and a wall built
// through those entries.
#include <gtest/gtest.h>

#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/detail/NAV_CollisionSource.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/simulation/navigation/detail/NAV_WorldQueries.h"
#include "tests/engine/simulation/navigation/NavFixture.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using navfixture::Area;

// Each test gets a fresh fixture, so the corner states, anchors and ids a test writes do not reach
// the next one. The area is a single four-corner square with its network; the objects serve as
// anchors and as the ends of link records.
class NavCollisionSource : public ::testing::Test {
protected:
    NavCollisionSource() : area({navfixture::OuterSquare()}) {}
    Area area;
    navfixture::Objects objects;
};

TEST_F(NavCollisionSource, StatusAndMembers) {
    NAV_st_Navshape* sub = NAV_fn_poNewNavshape();
    // The flag says how to read the shared pointer field: with it set, the field holds the parent
    // navshape instead of a network.
    sub->m_uwFlags = NAV_k_NavshapeRefersToOther;
    sub->m_pvNetworkOrNavshape = area.navshape;
    NAV_st_Navshape* plain = NAV_fn_poNewNavshape();
    plain->m_uwFlags = 0;
    struct Case {
        const char* name;
        NAV_st_Navshape* n;
        uint16_t status;
        uint32_t members;
    };
    const Case cases[] = {
        {"a navshape with its network", area.navshape, 3, 1},
        {"a subnavshape uses its parent's network", sub, 2, 1},
        {"an open chain", plain, 0, 0},
        {"none", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NAV_fn_uwCollisionStatus(c.n), c.status);
        EXPECT_EQ(NAV_fn_ulCollisionMemberCount(c.n), c.members);
        // For the subnavshape, member 0 is the parent, not the subnavshape itself, so both cases
        // with one member expect the same pointer. Index 5 lies past every count here and must
        // give null.
        EXPECT_EQ(NAV_fn_pstCollisionMember(c.n, 0), c.members ? area.navshape : nullptr);
        EXPECT_EQ(NAV_fn_pstCollisionMember(c.n, 5), nullptr);
    }
    NAV_fn_vReleaseNavshape(sub);
    NAV_fn_vReleaseNavshape(plain);
}

TEST_F(NavCollisionSource, CornersAndTheirNeighbours) {
    area.Corner(1)->uwState = 0x2003;
    // An anchored corner takes its position from the object: corner 2 reads z = 9 from it, while
    // corner 1, given no anchor here, reads x = 10 from the square.
    area.Corner(2)->poAnchor = objects.Make({7, 8, 9});
    EXPECT_EQ(NAV_fn_ulCollisionNodeCount(area.navshape), 4u);
    EXPECT_EQ(NAV_fn_uwCollisionNodeFlags(area.navshape, 1), 0x2003);
    // The square has corners 0 to 3, so index 9 answers with zero flags.
    EXPECT_EQ(NAV_fn_uwCollisionNodeFlags(area.navshape, 9), 0);
    const MATH_st_Vector own = NAV_fn_stCollisionNodePosition(area.navshape, 1);
    const MATH_st_Vector anchored = NAV_fn_stCollisionNodePosition(area.navshape, 2);
    EXPECT_FLOAT_EQ(own.x, 10.0f);
    EXPECT_FLOAT_EQ(anchored.z, 9.0f);

    Area other({navfixture::Hole()});
    // Both objects stand at the origin, so position cannot tell the ends apart; only the navshape
    // each is tied to below can.
    OBJ_cl_GameObject* here = objects.Make({0, 0, 0});
    OBJ_cl_GameObject* there = objects.Make({0, 0, 0});
    objects.Element(here, area.navshape);
    objects.Element(there, other.navshape);
    NAV_st_LinkRecord* link = NAV_fn_pstNewLinkRecord();
    link->uwReferenceCount = 1;
    link->poFirst = here;
    link->poSecond = there;
    BAS_fn_ulPushValue(&area.navshape->m_stLoadedRecords, &link);
    // A corner's id is used as an index into the loaded records: id 0 finds the link just pushed.
    area.Corner(0)->uwId = 0;
    area.Corner(3)->uwId = 4;   // past the loaded records: none
    EXPECT_EQ(NAV_fn_pvCollisionNodeNeighbour(area.navshape, 0), link);
    EXPECT_EQ(NAV_fn_pvCollisionNodeNeighbour(area.navshape, 1), nullptr);
    EXPECT_EQ(NAV_fn_pvCollisionNodeNeighbour(area.navshape, 3), nullptr);
    // The record has no fixed direction: asked from either navshape, it names the one at the
    // opposite end.
    EXPECT_EQ(NAV_fn_pstCollisionNeighbourOther(link, area.navshape), other.navshape);
    EXPECT_EQ(NAV_fn_pstCollisionNeighbourOther(link, other.navshape), area.navshape);
}

TEST_F(NavCollisionSource, AWallBuiltThroughTheEntries) {
    const COL_st_NavshapeServices saved = COL_g_stNavshapeServices;
    // The collision code reaches navshapes through this table. The initialiser is positional, so
    // the entries must keep the order of the struct's fields.
    COL_g_stNavshapeServices = {&NAV_fn_uwCollisionStatus,         &NAV_fn_ulCollisionMemberCount,
                                &NAV_fn_pstCollisionMember,        &NAV_fn_ulCollisionNodeCount,
                                &NAV_fn_uwCollisionNodeFlags,      &NAV_fn_stCollisionNodePosition,
                                &NAV_fn_pvCollisionNodeNeighbour,  &NAV_fn_pstCollisionNeighbourOther};
    COL_fn_vStartModule();
    area.Corner(0)->uwState = 0x10;
    COL_st_Set* set = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    COL_fn_vAddBackground(set->lSlot, area.navshape, 0x10);
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(set->astShapes[COL_k_ClosedBackground].m_ulCount, 1u);
    const COL_st_Shape* wall = *BAS_fn_pGetElement(&set->astShapes[COL_k_ClosedBackground], 0);
    EXPECT_EQ(wall->pstSource, area.navshape);
    EXPECT_EQ(wall->ulStoredMask, 0x10u);
    ASSERT_EQ(wall->stPoints.m_ulCount, 4u);
    // Points are stored relative to the set's offset, here the middle of the square's 0 to 10
    // extent: corner 2 at x = 10 becomes 10 - 5 = 5.
    EXPECT_FLOAT_EQ(set->stOffset.x, 5.0f);
    EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&wall->stPoints, 2)->x, 5.0f);
    EXPECT_EQ(BAS_fn_pGetElement(&wall->stPoints, 0)->uwFlags, 0x10);
    // Removal goes by source navshape; the set itself stays and is only emptied of this wall.
    COL_fn_vRemoveElementShapes(area.navshape);
    EXPECT_EQ(set->astShapes[COL_k_ClosedBackground].m_ulCount, 0u);
    COL_fn_vStopModule();
    COL_g_stNavshapeServices = saved;
}

}  // namespace

// What AI code hands over as a network element is taken only when it is a
// navshape of the current world.
TEST(NavCurrentWorldNavshape, OnlyTheCurrentWorldsNavshapesAreKnown) {
    servicekit::ProgramTables tables;
    worldkit::World kit{false};
    // Both areas have the same outline, so only the entry in the world's table can tell them
    // apart.
    Area listed({navfixture::OuterSquare()});
    Area unlisted({navfixture::OuterSquare()});
    WOR_fn_ulPushPointer(&kit.w->mo_NavshapeTable, listed.navshape);
    EXPECT_TRUE(NAV_fn_bIsCurrentWorldNavshape(listed.navshape));
    EXPECT_FALSE(NAV_fn_bIsCurrentWorldNavshape(unlisted.navshape));
    EXPECT_FALSE(NAV_fn_bIsCurrentWorldNavshape(nullptr));
    uint8_t bytes[64] = {};
    EXPECT_FALSE(NAV_fn_bIsCurrentWorldNavshape(reinterpret_cast<const NAV_st_Navshape*>(bytes)));
}
