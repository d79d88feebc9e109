// Binary areas, cutting a zone into cells, and loading and unloading cells
// on a zone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Cells.h"
#include "sound/spatial/detail/VPSP_Interface.h"
#include "sound/spatial/detail/VPSP_Manager.h"
#include "tests/kit/Kit.h"

namespace {

// Set is tried on one row per reason to accept or refuse a description. A side must hold a whole
// number of cells: 10 / 2.5 gives 4, while 10 / 3 leaves a part cell and the area is refused. NaN,
// a swapped min and max, and a cell size of zero or below are refused as well, and the counts then
// read 0.
TEST(BinaryArea, Validation) {
    const struct {
        SNDBinaryAreaDescription area;
        int32_t valid, columns, rows;
    } cases[] = {
        {{0, 0, 10, 10, 2.5f}, 1, 4, 4},
        {{0, 0, 10, 10, 3.f}, 0, 0, 0},
        {{0, 0, 10, 5, 2.5f}, 1, 4, 2},
        {{-5, 0, 10.0005f, 10, 5.f}, 1, 3, 2},  // within 0.001 of whole cells
        {{10, 0, 0, 10, 1.f}, 0, 0, 0},
        {{0, 0, 10, 10, 0.f}, 0, 0, 0},
        {{0, 0, 10, 10, -2.5f}, 0, 0, 0},
        {{0, 0, NAN, 10, 2.5f}, 0, 0, 0},
        {{0, 0, 1e30f, 1e30f, 1e-6f}, 0, 0, 0},  // more cells than an index holds
    };
    for (const auto& c : cases) {
        // A fresh area for each row, so the zero columns and rows expected after a refusal are not
        // disturbed by an accepted row before it.
        SNDBinaryArea a;
        EXPECT_EQ(a.Set(c.area), c.valid) << c.area.fMaxX << " " << c.area.fCellSize;
        EXPECT_EQ(a.m_lColumns, c.columns);
        EXPECT_EQ(a.m_lRows, c.rows);
    }
}

// Ids count along x first: id = row * columns + column. With 4 columns, (5, 2.6) is in column 1
// and row 1, which gives 1 * 4 + 1 = 5.
TEST(BinaryArea, CellOfAPointAndNeighbours) {
    const SNDBinaryAreaDescription area{0, 0, 10, 10, 2.5f};
    // A cell owns its max edges but not its min edges: x = 2.5 still belongs to column 0 and 2.6
    // to column 1. Hence (10, 10) is in the last cell, 15, while a point on the area's own min x
    // or min y is in no cell and answers -2.
    const struct {
        float x, y;
        int32_t cell;
    } points[] = {
        {0.f, 5.f, -2},   {5.f, 0.f, -2}, {0.1f, 0.1f, 0},  {2.5f, 0.1f, 0}, {2.6f, 0.1f, 1},
        {10.f, 10.f, 15}, {5.f, 2.6f, 5}, {10.1f, 5.f, -2}, {-1.f, 5.f, -2},
    };
    for (const auto& p : points) EXPECT_EQ(SNDGetBinaryCellId(p.x, p.y, &area), p.cell) << p.x << "," << p.y;
    const SNDBinaryAreaDescription bad{0, 0, 10, 10, 3.f};
    EXPECT_EQ(SNDGetBinaryCellId(5.f, 5.f, &bad), -2);
    EXPECT_EQ(SNDGetBinaryCellId(5.f, 5.f, nullptr), -2);

    SNDBinaryArea a;
    ASSERT_EQ(a.Set(area), 1);
    // Direction 0 goes one row up (+4), 1 one row down (-4), 2 one column back and 3 one column
    // on. Stepping off the grid must give -2 and not wrap into the next row: cell 7 is the last of
    // row 1, so direction 3 may not answer 8. An unknown direction such as 9 also gives -2.
    const struct {
        int32_t cell, direction, neighbour;
    } neighbours[] = {
        {5, 0, 9},   {5, 1, 1},  {5, 2, 4},  {5, 3, 6},  {12, 0, -2}, {3, 1, -2},
        {4, 2, -2},  {7, 3, -2}, {15, 3, -2}, {0, 2, -2}, {0, 9, -2},
    };
    for (const auto& n : neighbours)
        EXPECT_EQ(a.GetNeighbour(n.cell, n.direction), n.neighbour) << n.cell << " dir " << n.direction;
    SNDBinaryArea square;
    // Cell 6 is column 2 of row 1, so its square starts at (2 * 2.5, 1 * 2.5) = (5, 2.5).
    a.GetCellArea(6, &square);
    EXPECT_EQ(square.m_fMinX, 5.f);
    EXPECT_EQ(square.m_fMinY, 2.5f);
    EXPECT_EQ(square.m_fMaxX, 7.5f);
}

// A zone of the total area (0, 0, 40, 40) cut in cells of 5: a wall inside
// cell 10, a wall across the border of cells 18 and 19, and a node on min x.
struct CellZone {
    // The packed records that the zone description points at. They are members because the release
    // test builds a second zone from the same bytes through VPSP_AddZone.
    std::vector<uint8_t> nodes, surfaces;
    SNDZone zone;

    // The reception distance decides whether cells of 5 are big enough: 1 passes and 3 is refused,
    // which CutChecks uses.
    explicit CellZone(float fReception = 1.f) {
        // On the 8-column grid of k_cellTotal, nodes 0 and 1 fall in column 2, row 1, which is
        // cell 10. Node 2 is in cell 18 and node 3 in cell 19. Nodes 4 and 5 are in cell 40,
        // outside k_cellCurrent, so their wall is in none of the loaded cells.
        const std::vector<SNDBinaryNode> n = {{0, 11.f, 6.f, 0, 0.f},  {1, 14.f, 6.f, 0, 0.f},
                                              {2, 14.f, 12.f, 0, 0.f}, {3, 17.f, 12.f, 0, 0.f},
                                              {4, 0.f, 30.f, 0, 0.f},  {5, 1.f, 30.f, 0, 0.f}};
        // Each wall takes two nodes in a row, starting at nodes 0, 2 and 4.
        const std::vector<SNDBinarySurface> s = {{0, 0, 0, 2}, {1, 0, 2, 2}, {2, 0, 4, 2}};
        nodes.assign(n.size() * SND_k_ulBinaryNodeSize, 0);
        surfaces.assign(s.size() * SND_k_ulBinarySurfaceSize, 0);
        for (uint32_t i = 0; i < n.size(); ++i) SND_fn_vPutBinaryNode(nodes.data(), i, n[i]);
        for (uint32_t i = 0; i < s.size(); ++i) SND_fn_vPutBinarySurface(surfaces.data(), i, s[i]);
        SNDZoneDescription d{};
        d.lZoneId = 4;
        d.ulNodeCount = uint32_t(n.size());
        d.bNodeIdsFromPosition = 1;
        d.pNodes = nodes.data();
        d.ulSurfaceCount = uint32_t(s.size());
        d.pSurfaces = surfaces.data();
        d.bIsExtern = 1;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // build is recorded here and the test runs on.
        EXPECT_EQ(zone.InitFromDescription(d, nullptr, fReception, nullptr), 1);
    }
    // Done in the destructor so that a test which leaves early at a failed ASSERT still releases
    // the zone's cells.
    ~CellZone() { SND_fn_vReleaseZoneCells(&zone); }
};

// An 8 x 8 grid, so one row up adds 8 to an id. The corner (10, 5) of the current area starts
// column 2 of row 1, and 1 * 8 + 2 = 10 is its first cell.
const SNDBinaryAreaDescription k_cellTotal{0, 0, 40, 40, 5.f};
const SNDBinaryAreaDescription k_cellCurrent{10, 5, 25, 15, 5.f};  // 3 x 2 cells from cell 10

// An empty extern zone of the same id to load cells into.
struct CellTarget {
    SNDZone zone;
    CellTarget() {
        SNDZoneDescription d{};
        d.lZoneId = 4;
        d.bIsExtern = 1;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        // The distance of 1 equals the CellZone default. Cells carry the distance they were cut
        // with, and an update refuses cells of another one.
        EXPECT_EQ(zone.InitFromDescription(d, nullptr, 1.f, nullptr), 1);
    }
    ~CellTarget() { SND_fn_vReleaseZoneCells(&zone); }
};

// Holds its own copies of the cell bytes, so they outlive the cut's buffers. The index is the
// position in the cut and not the cell id: indexes 0 to 5 are cells 10, 11, 12, 18, 19 and 20.
struct CutCells {
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<int32_t> ids;
    const uint8_t* desc(uint32_t i) const { return descriptions[i].data(); }
    uint64_t size(uint32_t i) const { return descriptions[i].size(); }
};

CutCells cellsCut(SNDZone* zone) {
    CutCells out;
    SNDBinaryCellResult r;
    EXPECT_EQ(SND_fn_lBuildBinaryCells(zone, k_cellTotal, k_cellCurrent, &r), 1);
    for (uint32_t i = 0; i < r.ulCellCount; ++i) {
        // The result stores where each description starts but not its length. A description ends
        // where the next one starts, and the last ends at the total size.
        const uint64_t end = i + 1 < r.ulCellCount ? r.pOffsets[i + 1] : r.ullTotalSize;
        out.descriptions.emplace_back(r.pBuffer + r.pOffsets[i], r.pBuffer + end);
        out.ids.push_back(r.pCellIds[i]);
    }
    // Must follow the copies above, which read the result's buffer. Until this release the zone
    // refuses another cut.
    SND_fn_vReleaseBinaryCells(zone, &r);
    return out;
}

std::vector<int32_t> cellsSurfaceIds(const SNDZone& z) {
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < z.m_oSurfaces.GetCount(); ++i) v.push_back(z.m_oSurfaces[i]->m_lId);
    return v;
}

TEST(BinaryCells, CutGivesRowsOfTheTotalGrid) {
    CellZone z;
    const CutCells cut = cellsCut(&z.zone);
    // The second row starts at 10 + 8 = 18. Cells 11, 12 and 20 hold no node and are still
    // written.
    EXPECT_EQ(cut.ids, (std::vector<int32_t>{10, 11, 12, 18, 19, 20}));
    // The cut places this node in a cell although SNDGetBinaryCellId answers -2 for a point on min
    // x. Its y of 30 is the max edge of row 5.
    EXPECT_EQ(z.zone.m_pNodes[4].m_lCellIndex, 5 * 8) << "a node on min x is in column 0 (row 5)";
    // Each description reads back as a cell of its id.
    for (uint32_t i = 0; i < cut.ids.size(); ++i) {
        SNDZoneDescription d{};
        // No cell of the cut has the id -2, so a read that leaves the id unset fails the
        // comparison below.
        int32_t id = -2;
        float distance = 0.f;
        ASSERT_EQ(SNDZone::ReadBinaryDescription(cut.desc(i), cut.size(i), &d, nullptr, &distance, &id), 1);
        EXPECT_EQ(id, cut.ids[i]);
        EXPECT_EQ(distance, 1.f);
        EXPECT_EQ(d.ulOpeningCount, 0u);
    }
}

TEST(BinaryCells, CutChecks) {
    kit::DbgCapture trace;
    // Each row breaks one rule and keeps the others. An area of 2.5 cells is valid by itself, with
    // 6 x 4 cells, and (11, 5)-(26, 15) still measures 3 x 2 cells, but its min x of 11 is not a
    // multiple of 5.
    const struct {
        const char* what;
        float reception;
        SNDBinaryAreaDescription current;
        const char* report;
    } cases[] = {
        {"cell too small", 3.f, k_cellCurrent, "cell size is not big enough"},
        {"other cell size", 1.f, {10, 5, 25, 15, 2.5f}, "don't have same cell sizes"},
        {"outside", 1.f, {30, 5, 45, 15, 5.f}, "not inside the total binary area"},
        {"off the grid", 1.f, {11, 5, 26, 15, 5.f}, "not aligned on the cell grid"},
    };
    for (const auto& c : cases) {
        CellZone z(c.reception);
        SNDBinaryCellResult r;
        // Dropped before each cut so that the report found afterwards comes from this row.
        trace.clear();
        EXPECT_EQ(SND_fn_lBuildBinaryCells(&z.zone, k_cellTotal, c.current, &r), 0) << c.what;
        EXPECT_TRUE(trace.contains(DBG_k_Trace, c.report)) << c.what;
        EXPECT_EQ(r.pBuffer, nullptr);
    }
    // A second cut needs the first released, and the same cell size.
    CellZone z;
    SNDBinaryCellResult r;
    ASSERT_EQ(SND_fn_lBuildBinaryCells(&z.zone, k_cellTotal, k_cellCurrent, &r), 1);
    // The refused call gets the same result record, and the release below must still end the first
    // cut with it.
    EXPECT_EQ(SND_fn_lBuildBinaryCells(&z.zone, k_cellTotal, k_cellCurrent, &r), 0);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "without releasing the previous binary buffers"));
    SND_fn_vReleaseBinaryCells(&z.zone, &r);
    // Both areas are valid and aligned by themselves. The zone refuses them because it keeps the
    // cell size of its first cut even after the release, and a cut with cells of 5 works again
    // below.
    const SNDBinaryAreaDescription total10{0, 0, 40, 40, 10.f}, current10{10, 10, 30, 30, 10.f};
    EXPECT_EQ(SND_fn_lBuildBinaryCells(&z.zone, total10, current10, &r), 0);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "different cell size"));
    EXPECT_EQ(SND_fn_lBuildBinaryCells(&z.zone, k_cellTotal, k_cellCurrent, &r), 1);
    SND_fn_vReleaseBinaryCells(&z.zone, &r);
}

TEST(BinaryCells, LoadingAndUnloading) {
    CellZone source;
    const CutCells cut = cellsCut(&source.zone);
    CellTarget t;
    SNDZone& z = t.zone;

    // Zero counts with null arrays are a valid update that answers 1.
    EXPECT_EQ(SND_fn_lUpdateBinaryCells(&z, 0, nullptr, nullptr, 0, nullptr, 1), 1) << "nothing to do";
    EXPECT_EQ(z.m_oLoadedCells.GetCount(), 0u);

    // Cells 18 and 19 (indexes 3 and 4) share the wall across their border.
    const uint8_t* both[] = {cut.desc(0), cut.desc(3), cut.desc(4)};
    const uint64_t sizes[] = {cut.size(0), cut.size(3), cut.size(4)};
    ASSERT_EQ(SND_fn_lUpdateBinaryCells(&z, 3, both, sizes, 0, nullptr, 1), 1);
    EXPECT_EQ(z.m_oLoadedCells.GetCount(), 3u);
    // The wall of nodes 2 and 3 comes with both cell 18 and cell 19 but must be in the zone once.
    // Two walls of two nodes each make the 4 nodes checked next.
    EXPECT_EQ(cellsSurfaceIds(z), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(z.m_ulNodeCount, 4u);
    EXPECT_GT(z.m_ulWallCount, 0u);

    // Adding a loaded id again changes nothing.
    ASSERT_EQ(SND_fn_lUpdateBinaryCells(&z, 1, both + 1, sizes + 1, 0, nullptr, 1), 1);
    EXPECT_EQ(z.m_oLoadedCells.GetCount(), 3u);
    EXPECT_EQ(z.m_ulNodeCount, 4u);

    // Removing cell 18 keeps the shared wall, which cell 19 still holds.
    const int32_t r18[] = {18};
    ASSERT_EQ(SND_fn_lUpdateBinaryCells(&z, 0, nullptr, nullptr, 1, r18, 1), 1);
    EXPECT_EQ(cellsSurfaceIds(z), (std::vector<int32_t>{0, 1}));
    const int32_t r10[] = {10};
    ASSERT_EQ(SND_fn_lUpdateBinaryCells(&z, 0, nullptr, nullptr, 1, r10, 1), 1);
    EXPECT_EQ(cellsSurfaceIds(z), (std::vector<int32_t>{1}));
    EXPECT_EQ(z.m_ulNodeCount, 2u);
    // The removal changed the node array, so a surface still pointing into the old one would be
    // left dangling. The end of a surface may equal the end of the array, since it is one past the
    // last node.
    for (uint32_t i = 0; i < z.m_oSurfaces.GetCount(); ++i) {
        const SNDSurface* s = z.m_oSurfaces[i];
        ASSERT_NE(s->m_pFirstNode, nullptr);
        EXPECT_GE(s->m_pFirstNode, z.m_pNodes) << "surfaces point into the new node array";
        EXPECT_LE(s->m_pFirstNode + s->m_ulNodeCount, z.m_pNodes + z.m_ulNodeCount);
    }
}

TEST(BinaryCells, AFailedUpdateLeavesZoneCellsAndTableAsTheyWere) {
    kit::DbgCapture trace;
    CellZone source;
    const CutCells cut = cellsCut(&source.zone);
    CellTarget t;
    SNDZone& z = t.zone;
    const uint8_t* first[] = {cut.desc(0)};
    const uint64_t firstSize[] = {cut.size(0)};
    ASSERT_EQ(SND_fn_lUpdateBinaryCells(&z, 1, first, firstSize, 0, nullptr, 1), 1);
    const uint32_t nodes = z.m_ulNodeCount, cells = z.m_oLoadedCells.GetCount();
    const uint32_t entries = z.m_oShortestPaths.GetCount();
    // The address is kept as well as the counts: equal counts alone would not show that the array
    // had been replaced by a rebuilt one.
    const SNDNode* nodeArray = z.m_pNodes;

    std::vector<uint8_t> otherDistance = cut.descriptions[1];
    const float far = 2.f;
    // Byte 76 of a description holds its reception distance as a float. The zone and the other
    // cells have 1.
    std::memcpy(otherDistance.data() + 76, &far, 4);
    std::vector<uint8_t> truncated(cut.descriptions[2].begin(), cut.descriptions[2].end() - 1);
    const int32_t unknown[] = {99};
    const int32_t loaded[] = {10};
    // The first three rows pair a good cell with a bad item, so a refusal must drop the good cell
    // too and not keep half of the update. In the last row the id is loaded and just the
    // incremental flag is wrong.
    const struct {
        const char* what;
        std::vector<const uint8_t*> add;
        std::vector<uint64_t> sizes;
        const int32_t* remove;
        uint32_t incremental;
        const char* report;
    } cases[] = {
        {"unknown cell after a good add", {cut.desc(3)}, {cut.size(3)}, unknown, 1, "Cell not found"},
        {"other distance after a good add", {cut.desc(4), otherDistance.data()}, {cut.size(4), otherDistance.size()},
         nullptr, 1, "same listener reception distance"},
        {"damaged description", {cut.desc(5), truncated.data()}, {cut.size(5), truncated.size()}, nullptr, 1,
         "valid size"},
        {"removal not incremental", {}, {}, loaded, 0, "not incremental"},
    };
    for (const auto& c : cases) {
        trace.clear();
        EXPECT_EQ(SND_fn_lUpdateBinaryCells(&z, uint32_t(c.add.size()), c.add.data(), c.sizes.data(),
                                            c.remove ? 1 : 0, c.remove, c.incremental),
                  0)
            << c.what;
        EXPECT_TRUE(trace.contains(DBG_k_Trace, c.report)) << c.what;
        EXPECT_EQ(z.m_ulNodeCount, nodes) << c.what;
        EXPECT_EQ(z.m_pNodes, nodeArray) << c.what;
        EXPECT_EQ(z.m_oLoadedCells.GetCount(), cells) << c.what;
        EXPECT_EQ(z.m_oShortestPaths.GetCount(), entries) << c.what;
    }
}

// The dynamic loading mode: the game's callback names the cells to load for
// a zone; the zone updated callback follows.
struct CellCallbackState {
    const uint8_t* desc[1];
    uint64_t size[1];
    SNDZone* updated = nullptr;
    uint32_t asked = 0;
};
// The callbacks get no user pointer, so they reach the test's state through this global. It must
// be set before RunZoneCallbacks runs them.
CellCallbackState* g_cellCallback = nullptr;

void cellZoneUpdate(SNDZone*, uint32_t* pbUpdate, uintptr_t* w) {
    ++g_cellCallback->asked;
    *pbUpdate = 1;
    // The words follow the arguments of SND_fn_lUpdateBinaryCells: count of cells to add, their
    // descriptions, their sizes, count of cells to remove, their ids.
    w[0] = 1;
    w[1] = reinterpret_cast<uintptr_t>(g_cellCallback->desc);
    w[2] = reinterpret_cast<uintptr_t>(g_cellCallback->size);
    w[3] = 0;
    w[4] = 0;
}
void cellZoneUpdated(SNDZone* z) { g_cellCallback->updated = z; }

TEST(BinaryCells, TheZoneCallbacksLoadCellsAndClearCachedReach) {
    CellZone source;
    const CutCells cut = cellsCut(&source.zone);
    auto* target = new CellTarget();
    CellCallbackState state;
    state.desc[0] = cut.desc(0);
    state.size[0] = cut.size(0);
    g_cellCallback = &state;
    {
        VPSP_Manager m(nullptr);
        m.m_oZones.Append(&target->zone);
        // Set by hand so that the check for 0 below shows that loading cells dropped the cached
        // reach.
        m.m_oSnapshot.m_bCacheValid = 1;
        EXPECT_FALSE(m.RunZoneCallbacks()) << "no callback: the mode is off";
        m.m_stDynamicLoading = {1, cellZoneUpdate, cellZoneUpdated};
        EXPECT_TRUE(m.RunZoneCallbacks());
        EXPECT_EQ(state.asked, 1u);
        EXPECT_EQ(state.updated, &target->zone);
        EXPECT_EQ(target->zone.m_oLoadedCells.GetCount(), 1u);
        EXPECT_EQ(m.m_oSnapshot.m_bCacheValid, 0u);
        m.m_oZones.Clear();  // the zone is the test's
    }
    // Deleted after the manager's scope has closed, so the manager does not outlive a zone it was
    // given.
    delete target;
    g_cellCallback = nullptr;
}

// The game's records of its cuts are released through the zones still
// loaded; a record whose zone went (and freed its cut with it) is skipped.
TEST(BinaryCells, ReleasingCellDataGoesThroughTheLoadedZones) {
    VPSP_DesinitSoundPropagation();
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    // Has to come before VPSP_AddZone, as the distance is refused once a zone exists.
    VPSP_SetListenerReceptionDistance(1.f);  // cells of 5 are big enough
    CellZone source;  // for its description's buffers
    SNDZoneDescription d{};
    d.lZoneId = 4;
    d.ulNodeCount = 6;
    d.bNodeIdsFromPosition = 1;
    d.pNodes = source.nodes.data();
    d.ulSurfaceCount = 3;
    d.pSurfaces = source.surfaces.data();
    d.bIsExtern = 1;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    SNDZone* hZone = VPSP_AddZone(&d);
    ASSERT_NE(hZone, nullptr);

    auto cut = [&] {
        auto* p = static_cast<VPSP_tdstCellData*>(SND_fn_pvMallocSnd(2 * sizeof(VPSP_tdstCellData)));
        p[0].lZoneId = 4;
        // The allocation runs no constructors, so both results are set to their empty state before
        // anything reads them.
        p[0].stCells = SNDBinaryCellResult();
        p[1].lZoneId = 77;  // no such zone
        p[1].stCells = SNDBinaryCellResult();
        // Also proves the release before it: a zone whose last cut is still held would answer 0.
        EXPECT_EQ(VPSP_GetBinaryCells(hZone, &k_cellTotal, &k_cellCurrent, &p[0].stCells), 1);
        return p;
    };
    VPSP_tdstCellData* pData = cut();
    // The rows share pData and run in order. The first two must leave the records alone, so that
    // the third still has a cut to release.
    struct Case {
        const char* szName;
        VPSP_tdstCellData** ppArray;
        uint32_t ulCount;
        bool bReleased;
    } aCases[] = {
        {"null pointer", nullptr, 2, false},
        {"zero count", &pData, 0, false},
        {"two records, one zone gone", &pData, 2, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        VPSP_ReleaseCellData(c.ppArray, c.ulCount);
        EXPECT_EQ(pData == nullptr, c.bReleased);
    }
    VPSP_tdstCellData* pNull = nullptr;
    VPSP_ReleaseCellData(&pNull, 2);
    // Released: the zone may be cut again.
    pData = cut();
    VPSP_ReleaseCellData(&pData, 2);
    EXPECT_EQ(pData, nullptr);
    // A zone removed after its cut freed the cut with it: the record's
    // buffers are not freed a second time (AddressSanitizer).
    pData = cut();
    // With the zone gone neither record finds its zone, yet the call must still take the array and
    // null the pointer.
    ASSERT_EQ(VPSP_RemoveZone(hZone), 1);
    VPSP_ReleaseCellData(&pData, 2);
    EXPECT_EQ(pData, nullptr);
    VPSP_DesinitSoundPropagation();
}

}  // namespace
