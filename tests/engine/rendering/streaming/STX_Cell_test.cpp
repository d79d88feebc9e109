// Cells of a RevudOdoruva grid: their lists, the reading of cell packs into
// the shared texture table, unloading with half-size copies, registration
// of shared entries, and packs that are late, short or damaged.
#include <gtest/gtest.h>

#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "engine/rendering/streaming/detail/STX_Cell.h"
#include "tests/engine/rendering/streaming/StreamingKit.h"
#include "tests/kit/Kit.h"

namespace {

using streamingkit::StreamingTest;
namespace sw = stxwriters;

constexpr uint32_t kGrid = 0x500;
constexpr uint32_t kPackA = 0x601, kPackB = 0x602;
constexpr uint32_t kTexA = 0x701, kTexB = 0x702, kTexC = 0x703;

// One row of cells, cell i naming pack packs[i] and the keys keys[i].
sw::Grid rowOf(const std::vector<uint32_t>& packs, const std::vector<std::vector<uint32_t>>& keys) {
    sw::Grid g = sw::layout(0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 10.0f, uint32_t(packs.size()), 1);
    for (size_t i = 0; i < packs.size(); ++i) {
        g.cells[i].packKey = packs[i];
        g.cells[i].textureKeys = keys[i];
    }
    return g;
}

class CellTest : public StreamingTest {};

TEST_F(CellTest, AFreshCellWaitsForAViewAndAReleasedOneForgetsEverything) {
    STX_st_Cell cell;
    STX_fn_vInitCell(&cell);
    EXPECT_EQ(cell.stKeys.m_ulCapacity, 12u);
    EXPECT_EQ(cell.stSlots.m_ulCapacity, 12u);
    EXPECT_EQ(cell.stKeys.m_ulCount, 0u);
    EXPECT_EQ(cell.ulPackKey, 0xFFFFFFFFu);
    EXPECT_EQ(int32_t(cell.ulLastUse), -500);
    EXPECT_EQ(cell.pvPackResult, nullptr);
    EXPECT_EQ(cell.ulState, uint32_t(STX_k_CellUnloaded));
    STX_fn_vReleaseCell(&cell);
    EXPECT_EQ(cell.stKeys.m_pvData, nullptr);
    EXPECT_EQ(cell.stSlots.m_ulCapacity, 0u);
    EXPECT_EQ(cell.ulLastUse, 0u);
    EXPECT_EQ(cell.ulPackKey, 0xFFFFFFFFu);

    // In a grid, a fresh cell is not requested before a view came near it.
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {item(kTexA)}), texture(kTexA)});
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    for (uint32_t frame : {0u, 1u, 1000u, 0xFFFFFE0Bu}) {   // -501: 1 frame before -500
        m_timer.m_ulFrameCounter = frame;
        STX_fn_vFrameStep(grid);
        EXPECT_EQ(grid->pstCells[0].ulState, uint32_t(STX_k_CellUnloaded)) << frame;
    }
}

// Arrays behind the lists: a reserve rounds to 4 elements, 0 frees, a
// request below the count changes nothing; pushes double.
TEST(StreamingArrays, ReserveRoundsFreesAndKeepsWhatIsInUse) {
    struct Case {
        uint32_t count;      // elements pushed first
        uint32_t reserve;
        uint32_t capacity;   // after the reserve
        uint32_t after;      // count after it
    };
    const Case cases[] = {
        {0, 5, 8, 0}, {0, 4, 4, 0}, {0, 1, 4, 0}, {0, 0, 0, 0}, {3, 0, 0, 0},
        {6, 2, 8, 6},   // below the count: nothing changes (6 pushes from 0 give 8)
        {6, 9, 12, 6}, {6, 8, 8, 6},
    };
    for (const Case& c : cases) {
        BAS_st_Array<uint32_t> a;
        BAS_fn_vInitArray(&a);
        for (uint32_t i = 0; i < c.count; ++i) STX_fn_ulPushArray4(&a, 100 + i);
        STX_fn_vReserveArray4(&a, c.reserve);
        EXPECT_EQ(a.m_ulCapacity, c.capacity) << c.count << " then " << c.reserve;
        EXPECT_EQ(a.m_ulCount, c.after) << c.count << " then " << c.reserve;
        EXPECT_EQ(a.m_pvData == nullptr, c.capacity == 0);
        for (uint32_t i = 0; i < a.m_ulCount; ++i) EXPECT_EQ(*STX_fn_pArray4Element(&a, i), 100 + i);
        STX_fn_vFreeArray4(&a);
    }
    // Doubling from the initial 12: the 13th element gives 24; from 0 the
    // needed count, rounded.
    BAS_st_Array<void*> slots;
    BAS_fn_vInitArray(&slots);
    STX_fn_vReserveArray4(&slots, 10);
    for (uint32_t i = 0; i < 13; ++i) STX_fn_ulPushArray4<void*>(&slots, nullptr);
    EXPECT_EQ(slots.m_ulCapacity, 24u);
    STX_fn_vGrowArray4(&slots, 49);
    EXPECT_EQ(slots.m_ulCapacity, 96u);
    STX_fn_vFreeArray4(&slots);
    EXPECT_EQ(slots.m_ulCapacity, 0u);
    STX_fn_vGrowArray4(&slots, 1);
    EXPECT_EQ(slots.m_ulCapacity, 4u);
    STX_fn_vFreeArray4(&slots);

    BAS_st_Array<uint32_t> keys;
    BAS_fn_vInitArray(&keys);
    EXPECT_EQ(STX_fn_ulPushUniqueArray4(&keys, 7u), 0u);
    EXPECT_EQ(STX_fn_ulPushUniqueArray4(&keys, 9u), 1u);
    EXPECT_EQ(STX_fn_ulPushUniqueArray4(&keys, 7u), 0u);
    uint32_t at = 99;
    EXPECT_TRUE(STX_fn_bFindArray4(&keys, 9u, &at));
    EXPECT_EQ(at, 1u);
    EXPECT_FALSE(STX_fn_bFindArray4(&keys, 8u, &at));
    EXPECT_EQ(STX_fn_ulArray4Count(&keys), 2u);
    STX_fn_vFreeArray4(&keys);
}

TEST_F(CellTest, APackTakesTheTexturesIntoTheSharedEntriesAndTheSlotsGiveTheirOwnUp) {
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA, kTexB}})),
          sw::cellPackEntry(kPackA, {item(kTexA, 16), item(kTexB, 8)}), texture(kTexA), texture(kTexB)});
    MAT_st_TextureSlot* slot = slotOn(kTexA);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    STX_st_Cell* cell = &grid->pstCells[0];
    requestAndFlush(cell);
    EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellLoaded));
    EXPECT_EQ(cell->pvPackResult, nullptr);
    MAT_cl_Texture* a = loadedTexture(kTexA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uwWidth, 16);
    EXPECT_EQ(a->m_uwRefCount, 1);
    MAT_st_TextureTableEntry* e = entryOf(kTexA);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*STX_fn_pArray4Element(&cell->stSlots, 0), e);
    EXPECT_EQ(*STX_fn_pArray4Element(&cell->stSlots, 1), nullptr);   // no material uses B
    EXPECT_EQ(e->m_pstTexture, a);
    EXPECT_EQ(e->m_ucState, MAT_C_StateLoaded);
    EXPECT_EQ(slot->m_pstLowResTexture, nullptr);                       // queued for the late release
    EXPECT_EQ(MAT_g_pstDeferredRelease->m_ulDeferredCount, 1u);
    EXPECT_EQ(MAT_fn_pGetSlotTexture(slot), a);
    // B, which no material uses, is not kept: nothing would ever give it back.
    EXPECT_EQ(loadedTexture(kTexB), nullptr);
    // The pack's own entry keeps no address: the next request reads it again.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kPackA)].m_pvAddress, nullptr);

    // Unloaded: the slot gets a copy at half the size, the full texture goes.
    STX_fn_vUnloadCell(cell, grid);
    EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellUnloaded));
    EXPECT_EQ(e->m_pstTexture, nullptr);
    EXPECT_EQ(e->m_ucState, MAT_C_StateIdle);
    EXPECT_EQ(loadedTexture(kTexA), nullptr);
    ASSERT_NE(slot->m_pstLowResTexture, nullptr);
    EXPECT_EQ(slot->m_pstLowResTexture->m_uwWidth, 8);
    EXPECT_EQ(slot->m_pstLowResTexture->m_uwRefCount, 1);
    EXPECT_EQ(slot->m_pstBoundTexture, nullptr);
}

TEST_F(CellTest, ATextureOfTwoCellsIsMadeOnceAndGivenUpWithTheSecondCell) {
    open({sw::gridEntry(kGrid, rowOf({kPackA, kPackB}, {{kTexA}, {kTexC, kTexA}})),
          sw::cellPackEntry(kPackA, {item(kTexA, 16)}),
          sw::cellPackEntry(kPackB, {item(kTexC), item(kTexA, 16, 0xFFFFFFFFu)}), texture(kTexA), texture(kTexC)});
    MAT_st_TextureSlot* slot = slotOn(kTexA);
    slotOn(kTexC);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    requestAndFlush(&grid->pstCells[0]);
    MAT_cl_Texture* a = loadedTexture(kTexA);
    ASSERT_NE(a, nullptr);
    // The second pack's copy of A is skipped by its size; C after it is read.
    requestAndFlush(&grid->pstCells[1]);
    EXPECT_EQ(loadedTexture(kTexA), a);
    EXPECT_EQ(a->m_uwRefCount, 1);
    EXPECT_EQ(texturekit::texel32(a, 0, 0, 0), 0xFF204060u) << "the first pack's texels stay";
    ASSERT_NE(loadedTexture(kTexC), nullptr);
    EXPECT_EQ(loadedTexture(kTexC)->m_uwWidth, 8);
    MAT_st_TextureTableEntry* e = entryOf(kTexA);
    EXPECT_EQ(*STX_fn_pArray4Element(&grid->pstCells[1].stSlots, 1), e);
    EXPECT_TRUE(STX_fn_bKeyUsedByLoadedTile(grid, kTexA));

    STX_fn_vUnloadCell(&grid->pstCells[0], grid);
    EXPECT_EQ(e->m_pstTexture, a) << "the second cell still lists A";
    EXPECT_EQ(slot->m_pstLowResTexture, nullptr);
    STX_fn_vUnloadCell(&grid->pstCells[1], grid);
    EXPECT_EQ(e->m_pstTexture, nullptr);
    EXPECT_EQ(loadedTexture(kTexA), nullptr);
    ASSERT_NE(slot->m_pstLowResTexture, nullptr);
    EXPECT_EQ(slot->m_pstLowResTexture->m_uwWidth, 8);
    EXPECT_FALSE(STX_fn_bKeyUsedByLoadedTile(grid, kTexA));
}

TEST_F(CellTest, APackThatArrivesLateOrTwiceIsNotRead) {
    open({sw::gridEntry(kGrid, rowOf({kPackA, kPackB}, {{kTexA}, {}})), sw::cellPackEntry(kPackA, {item(kTexA)}),
          sw::cellPackEntry(kPackB, {}), texture(kTexA)});
    slotOn(kTexA);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    STX_st_Cell* cell = &grid->pstCells[0];
    const int32_t pack = BIG_fn_lFindKey(BIG_g_pstReader, kPackA);
    // The loader delivers as it does when the read completes: a cell that
    // went idle before its pack came reads nothing.
    cell->ulState = STX_k_CellRequested;
    EXPECT_TRUE(STX_fn_bIsCellRequested(cell));
    STX_fn_vUnloadCell(cell, grid);
    EXPECT_EQ(STX_fn_lLoadCellPack(pack, LOA_st_LoadContext{reinterpret_cast<uintptr_t>(cell)}), nullptr);
    EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellUnloaded));
    EXPECT_EQ(loadedTexture(kTexA), nullptr);
    // Nor does a requested cell given another cell's pack.
    cell->ulState = STX_k_CellRequested;
    STX_fn_lLoadCellPack(BIG_fn_lFindKey(BIG_g_pstReader, kPackB), LOA_st_LoadContext{reinterpret_cast<uintptr_t>(cell)});
    EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellRequested));
    cell->ulState = STX_k_CellUnloaded;
    // A second delivery to a loaded cell reads nothing either.
    requestAndFlush(cell);
    MAT_cl_Texture* a = loadedTexture(kTexA);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(STX_fn_bRequestCellPack(cell));
    LOA_fn_vFlush();
    EXPECT_EQ(a->m_uwRefCount, 1);
    // A cell with no texture keys reads no item and is loaded.
    requestAndFlush(&grid->pstCells[1]);
    EXPECT_EQ(grid->pstCells[1].ulState, uint32_t(STX_k_CellLoaded));
}

// The cell travels as its pack's loader context. A pack key that names no
// record, or a record of another type (here another grid, whose loader would
// get the cell), brings no texture: the cell counts as loaded without data,
// so that it can be unloaded and asked for again, and nothing else is built.
TEST_F(CellTest, APackKeyThatNamesNoPackLoadsTheCellEmpty) {
    constexpr uint32_t kOtherGrid = 0x501, kMissingPack = 0x6FF;
    const std::vector<uint32_t> packs = {kPackA, kMissingPack, kOtherGrid, BIG_k_NoKey};
    open({sw::gridEntry(kGrid, rowOf(packs, {{kTexA}, {kTexB}, {kTexB}, {kTexB}})),
          sw::gridEntry(kOtherGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {item(kTexA)}),
          texture(kTexA), texture(kTexB)});
    slotOn(kTexA);
    slotOn(kTexB);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    kit::DbgCapture capture;
    for (uint32_t i = 0; i < packs.size(); ++i) {
        STX_st_Cell* cell = &grid->pstCells[i];
        requestAndFlush(cell);
        EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellLoaded)) << "cell " << i;
        EXPECT_EQ(cell->pvPackResult, nullptr) << "cell " << i;
    }
    EXPECT_NE(loadedTexture(kTexA), nullptr) << "the cell of the real pack";
    EXPECT_EQ(loadedTexture(kTexB), nullptr);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kOtherGrid)].m_pvAddress, nullptr)
        << "the grid named as a pack is not built";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    for (uint32_t i = 0; i < packs.size(); ++i) {
        STX_fn_vUnloadCell(&grid->pstCells[i], grid);
        EXPECT_EQ(grid->pstCells[i].ulState, uint32_t(STX_k_CellUnloaded)) << "cell " << i;
    }
}

TEST_F(CellTest, APackOnItsWayWhenItsGridGoesReadsNothingAndWritesNowhere) {
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {item(kTexA)}), texture(kTexA)});
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    const uintptr_t cell = reinterpret_cast<uintptr_t>(&grid->pstCells[0]);
    grid->pstCells[0].ulState = STX_k_CellRequested;
    m_grids.clear();
    LOA_fn_bForgetAddress(grid, BIG_g_pstReader);
    STX_fn_vDelete(grid);
    EXPECT_EQ(STX_fn_lLoadCellPack(BIG_fn_lFindKey(BIG_g_pstReader, kPackA), LOA_st_LoadContext{cell}), nullptr);
    EXPECT_EQ(loadedTexture(kTexA), nullptr);
    // Nor into a place inside a live grid's cells that is no cell's start.
    STX_st_RevudOdoruva* again = loadGrid(kGrid);
    ASSERT_NE(again, nullptr);
    again->pstCells[0].ulState = STX_k_CellRequested;
    EXPECT_FALSE(STX_fn_bIsLiveCell(reinterpret_cast<STX_st_Cell*>(reinterpret_cast<uint8_t*>(again->pstCells) + 8)));
    EXPECT_TRUE(STX_fn_bIsLiveCell(&again->pstCells[0]));
    again->pstCells[0].ulState = STX_k_CellUnloaded;
}

// Damaged packs: every item before the damage is kept, the cell is loaded
// with them, and the reading says why it stopped.
struct DamagedPackCase {
    sw::PackDamage damage;
    const char* message;
};

class DamagedPackTest : public StreamingTest, public ::testing::WithParamInterface<DamagedPackCase> {};

TEST_P(DamagedPackTest, KeepsWhatCameBeforeTheDamage) {
    const DamagedPackCase& c = GetParam();
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA, kTexB}})),
          sw::cellPackEntry(kPackA, {item(kTexA), item(kTexB)}, c.damage), texture(kTexA), texture(kTexB)});
    slotOn(kTexA);
    slotOn(kTexB);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    kit::DbgCapture capture;
    requestAndFlush(&grid->pstCells[0]);
    EXPECT_EQ(grid->pstCells[0].ulState, uint32_t(STX_k_CellLoaded));
    EXPECT_NE(loadedTexture(kTexA), nullptr);
    EXPECT_EQ(loadedTexture(kTexB), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, c.message));
}

INSTANTIATE_TEST_SUITE_P(Packs, DamagedPackTest,
                         ::testing::Values(DamagedPackCase{sw::PackDamage::CutItemHeader, "is cut short"},
                                           DamagedPackCase{sw::PackDamage::SizeBelowFour, "gives a size of 3,"},
                                           DamagedPackCase{sw::PackDamage::SizePastEnd, "bytes are left"}));

TEST_F(CellTest, AnItemWithoutATextureEntryIsDroppedAndTheNextIsRead) {
    constexpr uint32_t kOrphan = 0x7FF, kNotATexture = 0x7FE;
    bigbuild::Entry wordList = bigbuild::wordListEntry(kNotATexture, {1, 2});
    LOA_fn_lRegisterLoader(BIG_k_WordListType, BIG_fn_pvLoadWordList);
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kOrphan, kNotATexture, kTexA}})),
          sw::cellPackEntry(kPackA, {item(kOrphan), item(kNotATexture), item(kTexA)}), texture(kTexA), wordList});
    slotOn(kTexA);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    kit::DbgCapture capture;
    requestAndFlush(&grid->pstCells[0]);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "has no directory entry"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not a texture"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kNotATexture)].m_pvAddress, nullptr);
    ASSERT_NE(loadedTexture(kTexA), nullptr);
    EXPECT_EQ(loadedTexture(kTexA)->m_uwWidth, 8);
}

// A body whose header says "not registered" is registered all the same, so
// that its release clears its key's address.
TEST_F(CellTest, ATextureMadeFromAPackAlwaysTellsTheLoaderWhenItGoes) {
    texwriters::Texture t;
    t.width = t.height = 4;
    t.formatClass = 5;
    t.recordFlags = MAT_C_TextureNotRegistered;
    t.levelData.assign(64, 0x7F);
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {{kTexA, texwriters::writeTexture(t)}}),
          texture(kTexA)});
    slotOn(kTexA);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    requestAndFlush(&grid->pstCells[0]);
    ASSERT_NE(loadedTexture(kTexA), nullptr);
    EXPECT_EQ(loadedTexture(kTexA)->m_ucRecordFlags & MAT_C_TextureNotRegistered, 0);
    STX_fn_vUnloadCell(&grid->pstCells[0], grid);
    EXPECT_EQ(loadedTexture(kTexA), nullptr);
}

TEST_F(CellTest, ASharedEntryIsRegisteredOnceAndOnlyForAKeyOfTheCell) {
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {item(kTexA)}), texture(kTexA),
          texture(kTexB)});
    MAT_st_TextureSlot* slot = slotOn(kTexA);
    slotOn(kTexB);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    STX_st_Cell* cell = &grid->pstCells[0];
    STX_fn_vAttachSlot(grid, entryOf(kTexA));
    STX_fn_vAttachSlot(grid, entryOf(kTexA));   // refused: listed already
    STX_fn_vAttachSlot(grid, entryOf(kTexB));   // not a key of the cell
    STX_fn_vAddSharedTextureToCell(cell, nullptr);
    ASSERT_EQ(cell->stSlots.m_ulCount, 2u);
    EXPECT_EQ(*STX_fn_pArray4Element(&cell->stSlots, 1), entryOf(kTexA));
    // The pack then puts the same entry at the key's place: listed twice,
    // it is given up once.
    requestAndFlush(cell);
    EXPECT_EQ(*STX_fn_pArray4Element(&cell->stSlots, 0), entryOf(kTexA));
    STX_fn_vUnloadCell(cell, grid);
    EXPECT_EQ(entryOf(kTexA)->m_pstTexture, nullptr);
    ASSERT_NE(slot->m_pstLowResTexture, nullptr);
    EXPECT_EQ(slot->m_pstLowResTexture->m_uwRefCount, 1);
}

// The rendering layer's last start step hands the entries of the listed
// slots to the grid: each entry that a key of a cell names is listed once,
// however many slots share it.
TEST_F(CellTest, TheSlotListsEntriesReachTheCellsThatNameTheirKeys) {
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA}})), sw::cellPackEntry(kPackA, {item(kTexA)}), texture(kTexA),
          texture(kTexB)});
    for (uint32_t key : {kTexA, kTexA, kTexB}) MAT_fn_vAddSlotToList(slotOn(key));
    MAT_st_TextureSlot unjoined;   // listed, no entry
    MAT_fn_vInitTextureSlot(&unjoined);
    MAT_fn_vAddSlotToList(&unjoined);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    const auto attach = [](MAT_st_TextureTableEntry* entry, void* user) {
        STX_fn_vAttachSlot(static_cast<STX_st_RevudOdoruva*>(user), entry);
    };
    MAT_fn_vVisitSlotEntries(nullptr, grid);   // no streaming module: nothing
    EXPECT_EQ(grid->pstCells[0].stSlots.m_ulCount, 1u);
    MAT_fn_vVisitSlotEntries(attach, grid);
    ASSERT_EQ(grid->pstCells[0].stSlots.m_ulCount, 2u);
    EXPECT_EQ(*STX_fn_pArray4Element(&grid->pstCells[0].stSlots, 1), entryOf(kTexA));
    MAT_fn_ulRemoveLayerFromList(&unjoined);
}

TEST_F(CellTest, CompletionTakesTheLoadedTexturesWithoutReadingThePack) {
    open({sw::gridEntry(kGrid, rowOf({kPackA}, {{kTexA, kTexB}})), sw::cellPackEntry(kPackA, {}), texture(kTexA),
          texture(kTexB)});
    MAT_st_TextureSlot* slot = slotOn(kTexA);
    MAT_st_TextureSlot* other = slotOn(kTexB);
    STX_st_RevudOdoruva* grid = loadGrid(kGrid);
    ASSERT_NE(grid, nullptr);
    STX_st_Cell* cell = &grid->pstCells[0];
    STX_fn_vAttachSlot(grid, entryOf(kTexA));
    STX_fn_vAttachSlot(grid, entryOf(kTexB));
    auto* a = static_cast<MAT_cl_Texture*>(load(kTexA, LOA_k_AddReference));   // someone else's reference
    ASSERT_NE(a, nullptr);
    STX_fn_vCompleteCellFromLoaded(cell);
    EXPECT_EQ(cell->ulState, uint32_t(STX_k_CellLoaded));
    EXPECT_EQ(entryOf(kTexA)->m_pstTexture, a);
    EXPECT_EQ(entryOf(kTexA)->m_ucState, MAT_C_StateLoaded);
    EXPECT_EQ(a->m_uwRefCount, 2) << "the entry holds a reference of its own";
    // Nothing loaded for B: its slot keeps its own texture to draw with.
    EXPECT_EQ(entryOf(kTexB)->m_pstTexture, nullptr);
    EXPECT_NE(other->m_pstLowResTexture, nullptr);
    STX_fn_vUnloadCell(cell, grid);
    EXPECT_EQ(a->m_uwRefCount, 1) << "the other holder keeps its texture";
    EXPECT_EQ(loadedTexture(kTexA), a);
    EXPECT_NE(slot->m_pstLowResTexture, nullptr);
    MAT_fn_vReleaseTexture(a);
}

}  // namespace
