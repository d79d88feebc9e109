#pragma once
// The RevudOdoruva grid of a world (bigfile type 20659): the world's ground
// rectangle cut into equal cells, row by row, each naming the cell pack of
// the textures its ground uses at full resolution. The views mark the cells
// near their cameras as used; each frame the "RevudOdoruva" task requests
// the packs of cells used within the last 10 frames and unloads the cells
// not used for longer.
//
// Record body, after its key list: minimum x, y, z and maximum x, y, z
// (6 floats), cell width along x and depth along y (2 floats), column and
// row counts (2 x u32, replaced by the counts computed from the box), then
// one cell block per cell, row by row (STX_Cell.h).
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/rendering/streaming/detail/STX_Cell.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t STX_k_RevudOdoruvaType = 20659;
constexpr uint32_t STX_k_KeepFrames = 10;         // a cell used within this many frames stays wanted
constexpr float STX_k_TouchRadius = 0.4f;         // in cell widths

struct STX_st_RevudOdoruva {
    // First, as the loader's reference-counted records have it: each world
    // that asks for the grid with flag 2 holds one (STX_fn_vRelease).
    uint16_t uwReferenceCount;
    MATH_st_Vector stMin;
    MATH_st_Vector stMax;
    float fCellWidth;          // along x
    float fCellDepth;          // along y
    uint32_t ulColumns;
    uint32_t ulRows;
    STX_st_Cell* pstCells;     // columns x rows, row by row; null when none
    uint8_t ucStreaming;       // 1 at creation; set each frame from the texture streaming mode
};

// What `make run` reports of the first grid loaded in the run: its cells and
// how many of them were loaded at least once, over every time it loaded.
struct STX_st_RunStatistics {
    BIG_Key ulGridKey;                 // -1 until a grid has loaded
    uint32_t ulCells;
    uint32_t ulCellsLoaded;
    STX_st_RevudOdoruva* pstGrid;        // that grid while it is loaded
    uint8_t aucLoaded[4096 / 8];       // cells beyond 4096 are not counted
};
extern STX_st_RunStatistics STX_g_stRunStatistics;

// Loader of type 20659; null (with a message) for an entry without data, a
// box or cell size that gives no cells or more cells than the record holds,
// or a cell block that runs past the record.
void* STX_fn_pLoadRevudOdoruva(int32_t lEntry, const LOA_st_LoadContext& roContext);
// No cells, streaming set, on the engine heap.
STX_st_RevudOdoruva* STX_fn_poCreate();
// Deletes the cells, then the record (null: nothing).
void STX_fn_vDelete(STX_st_RevudOdoruva* grid);
// One holder less; the last one deletes the grid after the loader has
// forgotten its address, so that its key loads again.
void STX_fn_vRelease(STX_st_RevudOdoruva* grid);
// Unloads the loaded cells (a streamed texture is held only while a loaded
// cell lists its key), releases every cell and frees the array.
void STX_fn_vDeleteTiles(STX_st_RevudOdoruva* grid);
// Deletes the cells of an earlier build, then lays the cells out from the
// box and the cell size, each initialised. False (no cells) when the cell
// width or depth is not a finite number above 0, or the counts are not
// finite or pass `maxCells` (the record's cell blocks, at most 2^20).
bool STX_fn_bBuildTiles(STX_st_RevudOdoruva* grid, uint32_t maxCells);
// Cells whose box lies within 0.4 cell widths of the point take the current
// frame number as their last use.
void STX_fn_vMarkTilesNear(STX_st_RevudOdoruva* grid, const MATH_st_Vector* point);
// The "RevudOdoruva" task's work (the current frame number from the timer).
void STX_fn_vFrameStep(STX_st_RevudOdoruva* grid);
// True when a cell of the grid in the loaded state lists the key.
bool STX_fn_bKeyUsedByLoadedTile(const STX_st_RevudOdoruva* grid, BIG_Key key);
// Offers a shared texture entry (a texture slot of the graphics layer's
// table) to every cell (STX_fn_vAddSharedTextureToCell).
void STX_fn_vAttachSlot(STX_st_RevudOdoruva* grid, MAT_st_TextureTableEntry* entry);
// True when no cell is requested or loaded.
bool STX_fn_bAllTilesUnloaded(const STX_st_RevudOdoruva* grid);
// Whether a cell lies in the cell array of a grid that is alive.
bool STX_fn_bIsLiveCell(const STX_st_Cell* cell);
// Relocation step: header test, the cell array, each cell's step.
void STX_fn_vRelocate(STX_st_RevudOdoruva* grid);
