// The world and the 2D collision: a world that lets its navshapes go takes
// their walls out of every set, and the world reset empties the disk and set
// tables.
#include <gtest/gtest.h>

#include "engine/simulation/collision2d/COL.h"
#include "tests/engine/game/world/HostKit.h"

namespace {

class Walls2D : public hostkit::Worlds {
protected:
    void SetUp() override {
        hostkit::Worlds::SetUp();
        COL_fn_vStartModule();
    }
    void TearDown() override {
        // The module stops before the host is taken down, the reverse of the order in SetUp.
        COL_fn_vStopModule();
        hostkit::Worlds::TearDown();
    }
};

TEST_F(Walls2D, ReleasingAWorldTakesItsNavshapesOutOfEverySet) {
    WOR_cl_World* w = SubWorld(0x200);
    NAV_st_Navshape* closed = AddNavshape(w, NAV_k_NavshapeClosed);
    NAV_st_Navshape* open = AddNavshape(w, 0);
    // Both navshapes get the same three corners, so the closed flag is all that sets them apart,
    // and it alone decides which background list of set a takes each one.
    for (NAV_st_Navshape* n : {closed, open})
        for (MATH_st_Vector p : {MATH_st_Vector{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}) {
            NAV_st_NavshapeCorner c{};
            c.stPosition = p;
            BAS_fn_ulPushValue(&n->m_stElements, &c);
        }
    COL_st_Set* a = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    COL_st_Set* b = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    COL_fn_vAddBackground(a->lSlot, closed, 0);
    COL_fn_vAddBackground(a->lSlot, open, 0);
    // The closed navshape is now in two sets, once as background and once as an extra, so a
    // release that stopped at its first find would leave a count of 1 behind.
    COL_fn_vAddExtra(b->lSlot, closed);
    ASSERT_EQ(a->astShapes[COL_k_ClosedBackground].m_ulCount, 1u);
    ASSERT_EQ(a->astShapes[COL_k_OpenBackground].m_ulCount, 1u);
    ASSERT_EQ(b->astShapes[COL_k_ClosedExtra].m_ulCount, 1u);

    WOR_fn_vReleaseWorldAtOnce(w, 0);
    EXPECT_EQ(a->astShapes[COL_k_ClosedBackground].m_ulCount, 0u);
    EXPECT_EQ(a->astShapes[COL_k_OpenBackground].m_ulCount, 0u);
    EXPECT_EQ(b->astShapes[COL_k_ClosedExtra].m_ulCount, 0u);
}

TEST_F(Walls2D, TheWorldResetEmptiesTheDiskAndSetTables) {
    const int32_t set = COL_fn_ulCreateSet();
    COL_fn_vPutDiskInSet(COL_fn_ulCreateDisk(), COL_fn_pstFindSet(set));
    // The second disk is in no set, so a reset that went only through the sets would miss it and
    // leave a live count of 1.
    COL_fn_ulCreateDisk();
    WOR_fn_vResetWorldModules();
    EXPECT_EQ(COL_g_poDiskTable->m_ulLiveCount, 0u);
    EXPECT_EQ(COL_g_poSetTable->m_ulLiveCount, 0u);
    EXPECT_EQ(COL_fn_ulCreateDisk(), 0);
}

}  // namespace
