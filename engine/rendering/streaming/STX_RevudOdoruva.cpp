// The RevudOdoruva grid: its loader, the cell layout, the views' marks, the
// frame step, the key test and the relocation step; the list of live grids
// that the pack loader checks its cells against.
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "engine/rendering/streaming/detail/STX_Module.h"

// The first grid key noted stays for the run. The grid pointer is cleared when that grid dies and
// set again when the same key loads, so the loaded count carries on across reloads.
STX_st_RunStatistics STX_g_stRunStatistics = {BIG_k_NoKey, 0, 0, nullptr, {}};

namespace {

constexpr uint32_t kGridBodyBytes = 40;      // box, cell size and the two counts
// Divides the bytes left in a record to bound how many cells it can describe.
constexpr uint32_t kGridCellBlockMin = 8;    // pack key and count
constexpr uint32_t kGridMaxCells = 1u << 20;

// Grids alive: a pack whose cell went with its grid finds no cell here.
BAS_st_GlobalArray<STX_st_RevudOdoruva*> s_stGridLive;

// Gives 0 while no cells are allocated, even if the column and row counts are still set, so loops
// over a grid without cells do nothing.
uint32_t GridCellCount(const STX_st_RevudOdoruva* g) { return g->pstCells ? g->ulColumns * g->ulRows : 0; }

uint32_t GridFrame() { return TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0; }

void GridForget(const STX_st_RevudOdoruva* g) {
    STX_st_RevudOdoruva** live = BAS_fn_pGetData(&s_stGridLive);
    for (uint32_t i = 0; i < s_stGridLive.m_ulCount; ++i)
        if (live[i] == g) {
            // The last grid takes the freed place; the list's order carries no meaning.
            live[i] = live[--s_stGridLive.m_ulCount];
            break;
        }
    if (STX_g_stRunStatistics.pstGrid == g) STX_g_stRunStatistics.pstGrid = nullptr;
}

// The run's report: a loaded cell of the first grid loaded in the run.
void GridNoteLoaded(const STX_st_RevudOdoruva* g, uint32_t index) {
    STX_st_RunStatistics& s = STX_g_stRunStatistics;
    // Cells beyond the bit array are not counted.
    if (s.pstGrid != g || index >= sizeof(s.aucLoaded) * 8) return;
    // One bit per cell, so a cell loaded again counts once: index 13 is bit 5 of byte 1.
    const uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
    if (s.aucLoaded[index >> 3] & bit) return;
    s.aucLoaded[index >> 3] |= bit;
    ++s.ulCellsLoaded;
}

void GridNoteLoadedGrid(STX_st_RevudOdoruva* g, BIG_Key key) {
    STX_st_RunStatistics& s = STX_g_stRunStatistics;
    if (s.ulGridKey == BIG_k_NoKey) {
        s.ulGridKey = key;
        s.ulCells = GridCellCount(g);
    }
    if (s.ulGridKey == key) s.pstGrid = g;
}

}  // namespace

STX_st_RevudOdoruva* STX_fn_poCreate() {
    auto* g = static_cast<STX_st_RevudOdoruva*>(MEM_fn_pvAlloc(sizeof(STX_st_RevudOdoruva)));
    // Zeroing gives a reference count of 0 and a null cell pointer, which the cell functions take
    // as an empty grid.
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    g->ucStreaming = 1;
    BAS_fn_pAppendRaw(&s_stGridLive, sizeof(STX_st_RevudOdoruva*));
    *BAS_fn_pGetElement(&s_stGridLive, s_stGridLive.m_ulCount - 1) = g;
    return g;
}

// The cells go first: unloading them still writes to the run's report, which ignores the grid once
// GridForget has cleared its pointer.
void STX_fn_vDelete(STX_st_RevudOdoruva* grid) {
    if (!grid) return;
    STX_fn_vDeleteTiles(grid);
    GridForget(grid);
    MEM_fn_vFree(grid);
}

// A count of 0 or 1 ends the grid, so a grid that never got a reference can be released too.
void STX_fn_vRelease(STX_st_RevudOdoruva* grid) {
    if (!grid) return;
    if (grid->uwReferenceCount > 1) {
        --grid->uwReferenceCount;
        return;
    }
    // Without this the directory entry would go on naming the freed grid.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(grid, BIG_g_pstReader);
    STX_fn_vDelete(grid);
}

void STX_fn_vDeleteTiles(STX_st_RevudOdoruva* grid) {
    if (!grid->pstCells) return;
    const uint32_t count = GridCellCount(grid);
    // Two passes, because unloading a cell searches the key lists of the others that are still
    // loaded. Each cell leaves the loaded state before its textures are tested, so a texture
    // shared by several cells is given up by the last of them.
    for (uint32_t i = 0; i < count; ++i)
        if (grid->pstCells[i].ulState == STX_k_CellLoaded) {
            GridNoteLoaded(grid, i);
            STX_fn_vUnloadCell(&grid->pstCells[i], grid);
        }
    for (uint32_t i = 0; i < count; ++i) STX_fn_vReleaseCell(&grid->pstCells[i]);
    MEM_fn_vFree(grid->pstCells);
    grid->pstCells = nullptr;
}

bool STX_fn_bBuildTiles(STX_st_RevudOdoruva* g, uint32_t maxCells) {
    STX_fn_vDeleteTiles(g);
    // A refused layout leaves the grid without cells and with both counts 0.
    g->ulColumns = g->ulRows = 0;
    // A cell size of 0, below 0 or not finite gives no layout: an infinite
    // one would make a grid of no cells out of a box that has extent.
    if (!(g->fCellWidth > 0.0f) || !(g->fCellDepth > 0.0f) || !std::isfinite(g->fCellWidth) ||
        !std::isfinite(g->fCellDepth))
        return false;
    // Rounded up so that the cells cover the whole box: an extent of 100 with cells of 30 gives 4
    // columns, the last reaching 20 past the edge.
    const double columns = std::ceil((double(g->stMax.x) - g->stMin.x) / g->fCellWidth);
    const double rows = std::ceil((double(g->stMax.y) - g->stMin.y) / g->fCellDepth);
    // Each count on its own too: a flat box (no rows) of a huge width has a
    // product of 0 but a column count no integer holds.
    const double limit = double(maxCells < kGridMaxCells ? maxCells : kGridMaxCells);
    if (!std::isfinite(columns) || !std::isfinite(rows) || columns < 0.0 || rows < 0.0 || columns > limit ||
        rows > limit || columns * rows > limit)
        return false;
    g->ulColumns = static_cast<uint32_t>(columns);
    g->ulRows = static_cast<uint32_t>(rows);
    const uint32_t count = g->ulColumns * g->ulRows;
    // A box without extent is a valid grid with no cells, not a failure.
    if (count == 0) return true;
    g->pstCells = static_cast<STX_st_Cell*>(MEM_fn_pvAlloc(count * uint32_t(sizeof(STX_st_Cell))));
    for (uint32_t r = 0; r < g->ulRows; ++r)
        for (uint32_t c = 0; c < g->ulColumns; ++c) {
            // Row by row: with 4 columns, column 1 of row 2 is cell 9. The loader reads the
            // record's cell blocks in this same order.
            STX_st_Cell* cell = &g->pstCells[r * g->ulColumns + c];
            STX_fn_vInitCell(cell);
            // Each edge is computed from the box's corner rather than summed up, so rounding does
            // not build up along a row. In z every cell spans the full box.
            cell->stBounds.stMin = {g->stMin.x + float(c) * g->fCellWidth, g->stMin.y + float(r) * g->fCellDepth, g->stMin.z};
            cell->stBounds.stMax = {g->stMin.x + float(c + 1) * g->fCellWidth, g->stMin.y + float(r + 1) * g->fCellDepth,
                                    g->stMax.z};
        }
    return true;
}

void* STX_fn_pLoadRevudOdoruva(int32_t lEntry, const LOA_st_LoadContext&) {
    BIG_st_Reader* reader = BIG_g_pstReader;
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, STX_k_RevudOdoruvaType, "streaming grid", LOA_k_RecordCursors);
    if (!reader || !record.ok()) return nullptr;  // no data: no grid
    const BIG_Key key = record.key();
    ByteReader in(reader->m_pucDataCursor, reader->m_ulRemaining);
    STX_st_RevudOdoruva box{};
    // Braces fix the order of evaluation from left to right, so the three reads fill x, y and z in
    // record order.
    box.stMin = {in.f32(), in.f32(), in.f32()};
    box.stMax = {in.f32(), in.f32(), in.f32()};
    box.fCellWidth = in.f32();
    box.fCellDepth = in.f32();
    // Both reads are still needed to move the cursor to the first cell block.
    in.u32();  // the stored counts: computed again from the box
    in.u32();
    if (!in.ok()) {
        DBG_fn_vError("RevudOdoruva %08X: a record of %u bytes cannot hold its %u-byte box\n", key,
                      reader->m_ulRemaining, kGridBodyBytes);
        return nullptr;
    }
    STX_st_RevudOdoruva* grid = STX_fn_poCreate();
    grid->stMin = box.stMin;
    grid->stMax = box.stMax;
    grid->fCellWidth = box.fCellWidth;
    grid->fCellDepth = box.fCellDepth;
    // The bytes left bound the layout before any cell is allocated: 80 bytes allow at most 10
    // cells, so a damaged box cannot ask for a huge block.
    if (!STX_fn_bBuildTiles(grid, static_cast<uint32_t>(in.remaining() / kGridCellBlockMin))) {
        DBG_fn_vError("RevudOdoruva %08X: a cell of %g x %g over x %g..%g, y %g..%g gives no cell layout the record's "
                      "%zu bytes of cells can hold\n",
                      key, double(box.fCellWidth), double(box.fCellDepth), double(box.stMin.x), double(box.stMax.x),
                      double(box.stMin.y), double(box.stMax.y), in.remaining());
        STX_fn_vDelete(grid);
        return nullptr;
    }
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i) {
        STX_fn_vReadCell(&grid->pstCells[i], &in);
        // Cells read so far are all still unloaded, so deleting the grid only frees their lists.
        if (!in.ok()) {
            DBG_fn_vError("RevudOdoruva %08X: the block of cell %u of %u runs past the record\n", key, i, count);
            STX_fn_vDelete(grid);
            return nullptr;
        }
    }
    // Reached only when every cell was read, so a refused grid never becomes the one the report
    // follows.
    GridNoteLoadedGrid(grid, key);
    return grid;
}

void STX_fn_vMarkTilesNear(STX_st_RevudOdoruva* grid, const MATH_st_Vector* point) {
    if (!grid || !point) return;
    // The reach is measured in cell widths, also along the depth, and compared squared to spare a
    // root. Marking only stamps the frame; the frame step does the loading.
    const float reach = STX_k_TouchRadius * grid->fCellWidth;
    const uint32_t frame = GridFrame();
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i)
        if (GEO_fn_fSqDistanceToBox(point, &grid->pstCells[i].stBounds) < reach * reach)
            STX_fn_vSetCellLastUse(&grid->pstCells[i], frame);
}

// Moves each cell between unloaded, requested and loaded by the age of its last mark. A requested
// cell is left alone until the pack loader makes it loaded, also while streaming is off.
void STX_fn_vFrameStep(STX_st_RevudOdoruva* grid) {
    if (!grid) return;
    const uint32_t frame = GridFrame();
    const uint32_t count = GridCellCount(grid);
    if (!grid->ucStreaming) {
        // Switched off: the loaded cells go one per frame.
        for (uint32_t i = 0; i < count; ++i)
            if (grid->pstCells[i].ulState == STX_k_CellLoaded) {
                GridNoteLoaded(grid, i);
                STX_fn_vUnloadCell(&grid->pstCells[i], grid);
                return;
            }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        STX_st_Cell* cell = &grid->pstCells[i];
        // Unsigned subtraction stays right when the frame counter wraps: frame 2 less a last use
        // of 0xFFFFFFFF is 3.
        const uint32_t idle = frame - cell->ulLastUse;
        if (cell->ulState == STX_k_CellLoaded) {
            GridNoteLoaded(grid, i);
            // The two idle tests exclude each other, so a cell unloaded here is not requested
            // again in the same step.
            if (idle > STX_k_KeepFrames) STX_fn_vUnloadCell(cell, grid);
        }
        if (cell->ulState == STX_k_CellUnloaded && idle <= STX_k_KeepFrames) STX_fn_vRequestCell(cell);
    }
}

// Looks at the cells' keys rather than their slots, so a loaded cell keeps a texture even where
// its slot is empty.
bool STX_fn_bKeyUsedByLoadedTile(const STX_st_RevudOdoruva* grid, BIG_Key key) {
    if (!grid) return false;
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i)
        if (grid->pstCells[i].ulState == STX_k_CellLoaded && STX_fn_bFindArray4(&grid->pstCells[i].stKeys, key, nullptr))
            return true;
    return false;
}

// Offers the entry to every cell; those that do not list its key, or hold it already, ignore it.
void STX_fn_vAttachSlot(STX_st_RevudOdoruva* grid, MAT_st_TextureTableEntry* entry) {
    if (!grid) return;
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i) STX_fn_vAddSharedTextureToCell(&grid->pstCells[i], entry);
}

// A cell still waiting for its pack counts as not unloaded.
bool STX_fn_bAllTilesUnloaded(const STX_st_RevudOdoruva* grid) {
    if (!grid) return true;
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i)
        if (grid->pstCells[i].ulState != STX_k_CellUnloaded) return false;
    return true;
}

// Compares addresses only and never reads through the pointer, since the cell's memory may be
// gone. The address must also fall on the start of a cell. A new grid may occupy the same place,
// which is why the pack loader compares the pack key as well.
bool STX_fn_bIsLiveCell(const STX_st_Cell* cell) {
    const auto at = reinterpret_cast<uintptr_t>(cell);
    for (uint32_t i = 0; i < s_stGridLive.m_ulCount; ++i) {
        const STX_st_RevudOdoruva* g = *BAS_fn_pGetElement(&s_stGridLive, i);
        const auto first = reinterpret_cast<uintptr_t>(g->pstCells);
        if (g->pstCells && at >= first && at < first + uintptr_t(GridCellCount(g)) * sizeof(STX_st_Cell) &&
            (at - first) % sizeof(STX_st_Cell) == 0)
            return true;
    }
    return false;
}

void STX_fn_vRelocate(STX_st_RevudOdoruva* grid) {
    if (!grid || !MEM_fn_bBeginRelocation(grid)) return;
    // The cell pointer is updated before the loop, which reaches the cells through it.
    MEM_fn_vRelocate(grid->pstCells);
    const uint32_t count = GridCellCount(grid);
    for (uint32_t i = 0; i < count; ++i) STX_fn_vRelocateCell(&grid->pstCells[i]);
}

void STX_fn_vRelocateModule() {
    // The list's own storage comes first, because the loop reads the grid pointers from it.
    BAS_fn_vRelocateArrayData(&s_stGridLive);
    for (uint32_t i = 0; i < s_stGridLive.m_ulCount; ++i) MEM_fn_vRelocate(*BAS_fn_pGetElement(&s_stGridLive, i));
    // The report holds its own copy of a grid's address, which the list's update does not reach.
    MEM_fn_vRelocate(STX_g_stRunStatistics.pstGrid);
}
