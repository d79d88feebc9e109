// The RevudOdoruva grid: its loader and cell layout, damaged records, the
// views' marks, the frame step that requests and unloads cells, and the
// relocation of a grid with its cells after a heap compaction.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "tests/engine/rendering/streaming/StreamingKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

using streamingkit::StreamingTest;
namespace sw = stxwriters;

class GridTest : public StreamingTest {};

// Each layout value checked here can only come from one place: the columns, rows and cell boxes
// from the box and the cell size, the pack keys and texture lists from the blocks stored per cell.
TEST_F(GridTest, TheLoaderLaysTheCellsOutFromTheBoxAndReadsTheirBlocks) {
    // x from -10 to 6 in cells of 5: 4 columns (the last one reaching past
    // the box); y from 20 to 28 in cells of 4: 2 rows. The stored counts are
    // not the layout's.
    sw::Grid g = sw::layout(-10.0f, 20.0f, 1.0f, 3.0f, 5.0f, 4.0f, 4, 2);
    // The box is now 16 wide, and 16 / 5 = 3.2 cells, so the column count has to be rounded up to
    // 4; rounding down would leave x from 5 to 6 without a cell.
    g.max[0] = 6.0f;
    g.columns = 7;
    g.rows = 9;
    for (uint32_t i = 0; i < 8; ++i) {
        g.cells[i].packKey = 0x600 + i;
        // The cells get 0, 1, 2, 0, 1, 2, 0, 1 keys, so their blocks differ in length and a wrong
        // step from one block to the next shows in the following cell. Cell 2 lists 0x702 twice,
        // and both places must survive the loading.
        g.cells[i].textureKeys.assign(i % 3, 0x700 + i);
    }
    open({sw::gridEntry(0x500, g)});
    STX_st_RevudOdoruva* grid = loadGrid(0x500);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->ulColumns, 4u);
    EXPECT_EQ(grid->ulRows, 2u);
    EXPECT_EQ(grid->ucStreaming, 1);
    EXPECT_EQ(grid->fCellWidth, 5.0f);
    // Cells are stored row by row, so this is index 6. Its box starts at x = -10 + 2 * 5 = 0 and y
    // = 20 + 1 * 4 = 24; the height is the whole box's for every cell.
    const STX_st_Cell& c = grid->pstCells[1 * 4 + 2];   // row 1, column 2
    EXPECT_EQ(c.stBounds.stMin.x, 0.0f);
    EXPECT_EQ(c.stBounds.stMax.x, 5.0f);
    EXPECT_EQ(c.stBounds.stMin.y, 24.0f);
    EXPECT_EQ(c.stBounds.stMax.y, 28.0f);
    EXPECT_EQ(c.stBounds.stMin.z, 1.0f);
    EXPECT_EQ(c.stBounds.stMax.z, 3.0f);
    for (uint32_t i = 0; i < 8; ++i) {
        const STX_st_Cell& cell = grid->pstCells[i];
        EXPECT_EQ(cell.ulPackKey, 0x600 + i);
        ASSERT_EQ(cell.stKeys.m_ulCount, i % 3);
        // The slot list runs parallel to the key list: as many places as keys, each null until a
        // pack brings the texture for the key at the same index.
        EXPECT_EQ(cell.stSlots.m_ulCount, i % 3);
        for (uint32_t k = 0; k < i % 3; ++k) {
            EXPECT_EQ(*STX_fn_pArray4Element(&cell.stKeys, k), 0x700 + i);
            EXPECT_EQ(*STX_fn_pArray4Element(&cell.stSlots, k), nullptr);
        }
        EXPECT_EQ(int32_t(cell.ulLastUse), -500);
    }
}

TEST_F(GridTest, DamagedRecordsGiveNoGridAndSayWhy) {
    struct Case {
        uint32_t key;
        sw::GridDamage damage;
        const char* message;
    };
    const Case cases[] = {
        {0x501, sw::GridDamage::CutBox, "cannot hold its 40-byte box"},
        {0x502, sw::GridDamage::CutCellBlock, "runs past the record"},
        {0x503, sw::GridDamage::CountPastEnd, "runs past the record"},
        {0x504, sw::GridDamage::ZeroWidth, "gives no cell layout"},
        {0x505, sw::GridDamage::NaNDepth, "gives no cell layout"},
        {0x506, sw::GridDamage::TooManyCells, "gives no cell layout"},
        {0x507, sw::GridDamage::NegativeWidth, "gives no cell layout"},
        {0x508, sw::GridDamage::InfiniteWidth, "gives no cell layout"},
    };
    sw::Grid g = sw::layout(0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 2, 2);
    for (sw::Cell& c : g.cells) c.textureKeys = {0x700, 0x701};
    std::vector<bigbuild::Entry> entries;
    // Every case starts from the same 2 x 2 grid with two keys per cell, so the one damage applied
    // is the only reason for a refusal.
    for (const Case& c : cases) entries.push_back(sw::gridEntry(c.key, g, c.damage));
    bigbuild::Entry empty;
    empty.key = 0x50F;
    empty.type = sw::kGridType;
    empty.noData = true;
    entries.push_back(empty);
    entries.push_back(sw::gridEntry(0x510, sw::layout(0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 0, 0)));
    open(entries);
    for (const Case& c : cases) {
        // A new capture per case, so that a message from an earlier record cannot satisfy this
        // check.
        kit::DbgCapture capture;
        EXPECT_EQ(loadGrid(c.key), nullptr) << c.message;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.message;
    }
    // An entry without data (the loader itself refuses to ask for it).
    EXPECT_EQ(STX_fn_pLoadRevudOdoruva(BIG_fn_lFindKey(BIG_g_pstReader, 0x50F), {}), nullptr);
    // A box without extent gives a grid without cells, which does nothing.
    STX_st_RevudOdoruva* none = loadGrid(0x510);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pstCells, nullptr);
    STX_fn_vFrameStep(none);
    const MATH_st_Vector origin{0.0f, 0.0f, 0.0f};
    STX_fn_vMarkTilesNear(none, &origin);
    // With no cell left to be loaded the answer is true, so code that waits for a grid to empty
    // does not wait for this one.
    EXPECT_TRUE(STX_fn_bAllTilesUnloaded(none));
}

// A box without depth has no cells whatever its width, but a column count
// past the cell limit is refused all the same: it fits no integer.
TEST_F(GridTest, AFlatBoxIsLaidOutOnlyWithinTheCellLimit) {
    struct Case {
        float width;
        bool built;
    };
    // Both boxes have 0 rows, so columns times rows is 0 for 1e30 columns too. A limit applied to
    // the product alone would let the second case through; the column count needs its own check.
    const Case cases[] = {{3.0f, true}, {1e30f, false}};
    for (const Case& c : cases) {
        STX_st_RevudOdoruva* grid = STX_fn_poCreate();
        grid->stMin = {0.0f, 0.0f, 0.0f};
        grid->stMax = {c.width, 0.0f, 1.0f};
        grid->fCellWidth = grid->fCellDepth = 1.0f;
        EXPECT_EQ(STX_fn_bBuildTiles(grid, 16), c.built) << c.width;
        EXPECT_EQ(grid->pstCells, nullptr) << c.width;
        EXPECT_EQ(grid->ulRows, 0u) << c.width;
        // A refused layout leaves both counts at 0 and no cell array, which is the state the
        // delete below has to cope with.
        EXPECT_EQ(grid->ulColumns, c.built ? 3u : 0u) << c.width;
        STX_fn_vDelete(grid);
    }
}

// A 2 x 2 grid of 8 m cells around the origin, every cell with its pack of
// one texture.
class GridFrameTest : public StreamingTest {
protected:
    // Cells 0 and 1 are the row with y below 0, cells 2 and 3 the row above it; the even cells
    // have x below 0. Cell i has pack 0x600 + i and texture 0x700 + i.
    STX_st_RevudOdoruva* openSquare() {
        sw::Grid g = sw::layout(-8.0f, -8.0f, 0.0f, 4.0f, 8.0f, 8.0f, 2, 2);
        std::vector<bigbuild::Entry> entries;
        for (uint32_t i = 0; i < 4; ++i) {
            g.cells[i] = sw::Cell{0x600 + i, {0x700 + i}};
            entries.push_back(sw::cellPackEntry(0x600 + i, {item(0x700 + i)}));
            entries.push_back(texture(0x700 + i));
        }
        entries.push_back(sw::gridEntry(0x500, g));
        open(entries);
        return loadGrid(0x500);
    }
    // Packs the four states into one decimal number with cell 0 as the leading digit: 2000 means
    // only cell 0 is loaded, and 222 means cell 0 is the only one that is not.
    uint32_t states(const STX_st_RevudOdoruva* grid) const {
        uint32_t s = 0;
        for (uint32_t i = 0; i < 4; ++i) s = s * 10 + grid->pstCells[i].ulState;
        return s;
    }
    // The counter moves before the step, so the step compares against the new frame number. The
    // flush comes last: packs asked for by this step arrive before the caller reads the states.
    void frame(STX_st_RevudOdoruva* grid) {
        ++m_timer.m_ulFrameCounter;
        STX_fn_vFrameStep(grid);
        LOA_fn_vFlush();
    }
};

TEST_F(GridFrameTest, CellsNearAViewLoadAndGoElevenFramesAfterTheirLastUse) {
    STX_st_RevudOdoruva* grid = openSquare();
    ASSERT_NE(grid, nullptr);
    // A texture that no material uses is not kept when its pack is read, so without this slot the
    // check for a loaded 0x700 would fail.
    MAT_st_TextureSlot* slot = slotOn(0x700);
    struct Mark {
        MATH_st_Vector at;
        uint32_t touched;   // digits: cells 0 to 3 (1 touched)
    };
    // 0.4 cell widths: 3.2 m from a cell's box.
    const Mark marks[] = {
        {{0.0f, 0.0f, 2.0f}, 1111},   // the corner all four share
        {{-7.0f, -7.0f, 2.0f}, 1000},
        {{-4.0f, 3.0f, 2.0f}, 1010},  // 3 m into row 0 from row 1
        {{-4.0f, 3.3f, 2.0f}, 10},
        {{4.0f, 4.0f, 9.0f}, 0},      // 5 m above the box
        {{4.0f, 4.0f, 7.1f}, 1},
    };
    // At (-4, 3) cell 2 holds the point and cell 0 ends 3 m away, within 3.2, while cell 1 begins
    // 4 m away: 1010. At y = 3.3 cell 0 drops out as well. Height counts too: the box ends at z =
    // 4, so 7.1 is 3.1 m above it and 9 is too far.
    for (const Mark& m : marks) {
        // Cleared for each mark, so that a cell holding 1000, the current frame, was touched by
        // this mark and not by an earlier one.
        for (uint32_t i = 0; i < 4; ++i) grid->pstCells[i].ulLastUse = 0;
        STX_fn_vMarkTilesNear(grid, &m.at);
        uint32_t touched = 0;
        for (uint32_t i = 0; i < 4; ++i) touched = touched * 10 + (grid->pstCells[i].ulLastUse == 1000 ? 1 : 0);
        EXPECT_EQ(touched, m.touched) << m.at.x << ", " << m.at.y << ", " << m.at.z;
    }

    // The last mark left cell 3 with a use at frame 1000. Without this reset it would be requested
    // along with cell 0, and the states would read 2002.
    for (uint32_t i = 0; i < 4; ++i) grid->pstCells[i].ulLastUse = uint32_t(STX_k_FreshLastUse);
    const MATH_st_Vector corner{-7.0f, -7.0f, 2.0f};
    STX_fn_vMarkTilesNear(grid, &corner);   // frame 1000
    frame(grid);                            // 1001: requested, and its pack arrives
    EXPECT_EQ(states(grid), 2000u);
    EXPECT_NE(loadedTexture(0x700), nullptr);
    for (int i = 0; i < 9; ++i) frame(grid);   // 1010: ten frames since
    EXPECT_EQ(states(grid), 2000u);
    frame(grid);                               // 1011: eleven
    EXPECT_EQ(states(grid), 0u);
    EXPECT_EQ(loadedTexture(0x700), nullptr);
    ASSERT_NE(slot->m_pstLowResTexture, nullptr);
    EXPECT_EQ(slot->m_pstLowResTexture->m_uwWidth, 4) << "half of the 8-wide texture";
    frame(grid);
    EXPECT_EQ(states(grid), 0u) << "not requested again without a view";
    // Frame numbers are compared as unsigned differences: a use just
    // before the counter wraps still counts.
    m_timer.m_ulFrameCounter = 0xFFFFFFFEu;
    STX_fn_vMarkTilesNear(grid, &corner);
    frame(grid);
    // The last use is 0xFFFFFFFE, and 0 - 0xFFFFFFFE is 2 in unsigned arithmetic, so the cell
    // counts as used two frames ago and stays.
    frame(grid);   // wrapped to 0
    EXPECT_EQ(states(grid), 2000u);
}

TEST_F(GridFrameTest, SwitchedOffTheLoadedCellsGoOnePerFrame) {
    STX_st_RevudOdoruva* grid = openSquare();
    ASSERT_NE(grid, nullptr);
    const MATH_st_Vector origin{0.0f, 0.0f, 2.0f};
    STX_fn_vMarkTilesNear(grid, &origin);
    frame(grid);
    EXPECT_EQ(states(grid), 2222u);
    EXPECT_FALSE(STX_fn_bAllTilesUnloaded(grid));
    grid->ucStreaming = 0;
    // One digit goes to 0 per frame, from cell 0 upwards. The fifth frame finds nothing left to
    // unload and must change nothing.
    const uint32_t expected[] = {222, 22, 2, 0, 0};
    for (uint32_t e : expected) {
        // Marking before every frame keeps all cells freshly used. They therefore go because of
        // the switch and not through age, and an unloaded cell near the view must not be requested
        // again.
        STX_fn_vMarkTilesNear(grid, &origin);
        frame(grid);
        EXPECT_EQ(states(grid), e);
    }
    EXPECT_TRUE(STX_fn_bAllTilesUnloaded(grid));
}

// The run's report counts the first grid loaded, over each time it loads.
TEST_F(GridFrameTest, TheRunReportCountsTheFirstGridsCellsLoadedAtLeastOnce) {
    // The statistics are global and keep the first grid they see, so they start here without a
    // key; a grid loaded by an earlier test would otherwise hold the place.
    STX_g_stRunStatistics = STX_st_RunStatistics{BIG_k_NoKey, 0, 0, nullptr, {}};
    STX_st_RevudOdoruva* grid = openSquare();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(STX_g_stRunStatistics.ulGridKey, 0x500u);
    EXPECT_EQ(STX_g_stRunStatistics.ulCells, 4u);
    const MATH_st_Vector corner{-7.0f, -7.0f, 2.0f};
    STX_fn_vMarkTilesNear(grid, &corner);
    frame(grid);
    // The first frame's flush delivers the pack after the step has run, so this is the first step
    // that sees the cell loaded.
    frame(grid);
    EXPECT_EQ(STX_g_stRunStatistics.ulCellsLoaded, 1u);
    // The grid goes (its loaded cell counted once) and loads again.
    m_grids.clear();
    // The reader must drop the address before the grid is deleted, or its entry would go on naming
    // freed memory when 0x500 is loaded again below.
    LOA_fn_bForgetAddress(grid, BIG_g_pstReader);
    STX_fn_vDelete(grid);
    grid = loadGrid(0x500);
    ASSERT_NE(grid, nullptr);
    const MATH_st_Vector far{7.0f, 7.0f, 2.0f};
    STX_fn_vMarkTilesNear(grid, &far);
    // Cell 0 loads for the second time and cell 3 for the first. The count goes from 1 to 2 and
    // not to 3, since a cell is counted once however often it loads.
    STX_fn_vMarkTilesNear(grid, &corner);
    frame(grid);
    frame(grid);
    EXPECT_EQ(STX_g_stRunStatistics.ulCells, 4u);
    EXPECT_EQ(STX_g_stRunStatistics.ulCellsLoaded, 2u);
    STX_g_stRunStatistics = STX_st_RunStatistics{BIG_k_NoKey, 0, 0, nullptr, {}};
}

// ---- Relocation -----------------------------------------------------------------------------

STX_st_RevudOdoruva* g_pstCompactedGrid = nullptr;

// Each pointer is corrected before the object behind it is visited: first the table and its
// contents, then the grid and its cells. The grid is reached through a global because the callback
// is handed no object.
void RelocateGridAll(uint32_t) {
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(g_pstCompactedGrid);
    STX_fn_vRelocate(g_pstCompactedGrid);
    STX_fn_vRelocateModule();
}

bool CompactGridAndCheck() {
    // Taken before the table and the grid are allocated, so that there is free room for them to
    // move into during the compaction.
    void* hole = compactionkit::takeCompactionHole();
    MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    for (uint16_t i = 0; i < 4; ++i) {
        MAT_fn_uwAllocSharedTexture();
        MAT_g_pstTextureSlots->m_astEntries[i].m_ulKey = 0x700 + i;
    }
    STX_st_RevudOdoruva* grid = STX_fn_poCreate();
    grid->stMin = {-8.0f, -8.0f, 0.0f};
    grid->stMax = {8.0f, 8.0f, 4.0f};
    grid->fCellWidth = grid->fCellDepth = 8.0f;
    KIT_CHECK(STX_fn_bBuildTiles(grid, 4));
    for (uint32_t i = 0; i < 4; ++i) {
        STX_st_Cell* c = &grid->pstCells[i];
        // The 13th push doubles the capacity from 12 to 24, so the list moves to a larger block of
        // its own, which the relocation has to follow from inside the cell.
        for (uint32_t k = 0; k < 20; ++k) STX_fn_ulPushArray4(&c->stKeys, 0x7000 + 100 * i + k);   // grows past 12
        STX_fn_ulPushArray4(&c->stKeys, 0x700 + i);
        for (uint32_t k = 0; k < 20; ++k) STX_fn_ulPushArray4<MAT_st_TextureTableEntry*>(&c->stSlots, nullptr);
        // This is place 20 in the slots, matching key 0x700 + i at place 20 in the keys. It points
        // into the middle of the table's block, so it is right afterwards only if it is shifted by
        // the table's move.
        STX_fn_ulPushArray4(&c->stSlots, &MAT_g_pstTextureSlots->m_astEntries[i]);
        c->ulState = i % 2 ? STX_k_CellUnloaded : STX_k_CellLoaded;
        c->ulLastUse = 100 + i;
    }
    g_pstCompactedGrid = grid;
    // The old addresses are kept for comparison only; nothing may be read through them once the
    // compaction has run.
    const void* oldCells = grid->pstCells;
    const void* oldKeys = grid->pstCells[3].stKeys.m_pvData;
    const void* oldTable = MAT_g_pstTextureSlots;
    compactionkit::compactThroughHole(hole, RelocateGridAll);
    // The local pointer still holds the old address. Only the global was corrected by the
    // callback, so it is read again before any use.
    grid = g_pstCompactedGrid;
    KIT_CHECK(MAT_g_pstTextureSlots != oldTable, "the table moved");
    KIT_CHECK(grid->pstCells != oldCells, "the cells moved");
    KIT_CHECK(grid->pstCells[3].stKeys.m_pvData != oldKeys);
    for (uint32_t i = 0; i < 4; ++i) {
        const STX_st_Cell* c = &grid->pstCells[i];
        KIT_CHECK(STX_fn_bIsLiveCell(c));
        KIT_CHECK(c->stKeys.m_ulCount == 21 && *STX_fn_pArray4Element(&c->stKeys, 5) == 0x7000 + 100 * i + 5);
        KIT_CHECK(*STX_fn_pArray4Element(&c->stSlots, 20) == &MAT_g_pstTextureSlots->m_astEntries[i]);
        KIT_CHECK(c->stBounds.stMin.x == (i % 2 ? 0.0f : -8.0f) && c->stBounds.stMin.y == (i < 2 ? -8.0f : 0.0f));
    }
    KIT_CHECK(STX_fn_bKeyUsedByLoadedTile(grid, 0x702));
    // Cell 1 does list 0x701, but it is unloaded, and only loaded cells count as users of a key.
    KIT_CHECK(!STX_fn_bKeyUsedByLoadedTile(grid, 0x701));
    // The next step does what it would have done in place: at frame 111,
    // cell 0 (last use 100) goes, cell 2 (102) stays.
    TIM_st_Timer timer{};
    timer.m_ulFrameCounter = 111;
    TIM_g_pstTimer = &timer;
    grid->ucStreaming = 1;
    // Cells 1 and 3 are unloaded with last uses 101 and 103, recent at frame 111. Made fresh
    // again, they are not requested by the step, which matters because this function opens no
    // packs.
    grid->pstCells[1].ulLastUse = uint32_t(STX_k_FreshLastUse);
    grid->pstCells[3].ulLastUse = uint32_t(STX_k_FreshLastUse);
    STX_fn_vFrameStep(grid);
    KIT_CHECK(grid->pstCells[0].ulState == STX_k_CellUnloaded);
    KIT_CHECK(grid->pstCells[2].ulState == STX_k_CellLoaded);
    // The timer is a local variable, so the global must not keep its address after the return.
    TIM_g_pstTimer = nullptr;
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The grid goes before the table, because its cells' slots point at entries of the table.
    STX_fn_vDelete(grid);
    MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
    MAT_g_pstTextureSlots = nullptr;
    return compactionkit::checksHeld();
}

TEST(StreamingRelocation, ACompactionMovesTheGridItsCellsAndTheirListsAndTheNextStepMatches) {
    // The check replaces the global table, timer and memory services, so it runs in a child
    // process and leaves the other tests' globals alone.
    KIT_EXPECT_PASSES_IN_CHILD(CompactGridAndCheck);
}

}  // namespace
