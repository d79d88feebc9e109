#pragma once
// Binary areas and cells of the dynamic loading mode. A large extern zone's
// ground plan is covered by a square grid (the total binary area); a level
// tool cuts a loaded zone into cell descriptions over part of that grid (the
// current binary area), and at run time the game adds and removes cells as
// the listener moves, the zone rebuilding itself from the cells loaded.
//
// Everything here runs under the propagation interface lock; nothing locks.
#include <cstddef>
#include <cstdint>

#include "sound/zones/SNDzone.h"

// The area the game passes: {min x, min y, max x, max y, cell size}.
struct SNDBinaryAreaDescription {
    float fMinX, fMinY, fMaxX, fMaxY, fCellSize;
};

class SNDBinaryArea {
public:
    // Stores and validates; an invalid area reports "The Binary area is not
    // valid." and answers 0.
    int32_t Set(float fMinX, float fMinY, float fMaxX, float fMaxY, float fCellSize);
    int32_t Set(const SNDBinaryAreaDescription& d) { return Set(d.fMinX, d.fMinY, d.fMaxX, d.fMaxY, d.fCellSize); }
    // The cell holding the point, -2 outside (a point on a min border has
    // no cell).
    int32_t GetCellIndex(float fX, float fY) const;
    // The square of one cell, as an area of the same cell size.
    void GetCellArea(int32_t lCell, SNDBinaryArea* pOut) const;
    // Neighbour in direction 0 (next row), 1 (previous row), 2 (left), 3
    // (right); -2 when there is none.
    int32_t GetNeighbour(int32_t lCell, int32_t lDirection) const;

    float m_fMinX = 0.f, m_fMinY = 0.f, m_fMaxX = 0.f, m_fMaxY = 0.f, m_fCellSize = 0.f;
    int32_t m_lColumns = 0, m_lRows = 0;
    uint32_t m_bValid = 0;
};

// The cell of the point in the grid of the area; -2 when the area is not
// valid or the point outside.
int32_t SNDGetBinaryCellId(float fX, float fY, const SNDBinaryAreaDescription* pArea);

// One loaded or cut cell of a zone, with the ids of what it holds.
struct SNDBinaryCell {
    SNDZone* pZone = nullptr;
    SNDBinaryArea oTotal;
    SNDBinaryArea oCurrent;
    int32_t lId = -2;
    uint32_t bOdd = 0;        // column + row odd
    uint32_t bOddColumn = 0;  // column odd
    CPointerVector<uint32_t> oKeys;
    CPointerVector<int32_t> oNodeIds;
    CPointerVector<int32_t> oSurfaceIds;
    CPointerVector<int32_t> oOpeningIds;
};

// The output of a cut: every cell description back to back, and per cell
// its byte offset and id. Owned by the zone until released.
struct SNDBinaryCellResult {
    uint8_t* pBuffer = nullptr;
    uint64_t* pOffsets = nullptr;
    int32_t* pCellIds = nullptr;
    uint32_t ulCellCount = 0;
    uint64_t ullTotalSize = 0;
};

// Cuts the zone into the cells of the current area (row by row); 1 or 0.
// Cutting again needs SND_fn_vReleaseBinaryCells first and the same cell
// size.
int32_t SND_fn_lBuildBinaryCells(SNDZone* pZone, const SNDBinaryAreaDescription& oTotal,
                                 const SNDBinaryAreaDescription& oCurrent, SNDBinaryCellResult* pOut);
// Frees the cut output and the zone's cells.
void SND_fn_vReleaseBinaryCells(SNDZone* pZone, SNDBinaryCellResult* pResult);
// Loads and unloads cells and rebuilds the zone from those loaded; 1 or 0.
// A failed update leaves the zone, its cells and its path table as they were.
int32_t SND_fn_lUpdateBinaryCells(SNDZone* pZone, uint32_t ulAddCount, const uint8_t* const* ppDescriptions,
                                  const uint64_t* pSizes, uint32_t ulRemoveCount, const int32_t* pRemoveIds,
                                  uint32_t bIncremental);
// The five words of the dynamic loading mode's zone callback, with the
// stored user word as the incremental flag.
int32_t SND_fn_lApplyZoneCellUpdate(SNDZone* pZone, const uintptr_t* pWords, uintptr_t ulUserWord);
// Destroys every cell and cut state of a zone about to be destroyed.
void SND_fn_vReleaseZoneCells(SNDZone* pZone);

// ---- Entries (interface frame) ----
int32_t VPSP_GetCellId(float fX, float fY, const SNDBinaryAreaDescription* pArea);
// Cuts a loaded zone; reports "The zone handle is invalid" for another.
int32_t VPSP_GetBinaryCells(SNDZone* hZone, const SNDBinaryAreaDescription* pTotal,
                            const SNDBinaryAreaDescription* pCurrent, SNDBinaryCellResult* pOut);
void VPSP_ReleaseBinaryCells(SNDZone* hZone, SNDBinaryCellResult* pResult);
// A cut's output as the game keeps it: the id of the zone it was cut from
// and what the cut gave.
struct VPSP_tdstCellData {
    int32_t lZoneId;
    SNDBinaryCellResult stCells;
};
// Releases each record's cut through the loaded zone of its id (a zone no
// longer loaded already freed its cut when it went), then frees the array
// (allocated with SND_fn_pvMallocSnd) and nulls the caller's pointer.
// Nothing for a null pointer, a null array or a zero count, or before init.
void VPSP_ReleaseCellData(VPSP_tdstCellData** ppArray, uint32_t ulCount);
