/*
 * Cuts a zone into square cells that can be stored and loaded separately, and applies such cells
 * to a live zone. A cut checks the total and current areas, gives nodes a cell index, picks
 * surfaces, nodes and path keys for each cell and writes one self-contained binary block per cell
 * into a shared buffer. The buffers stay recorded per zone, so they have to be released before the
 * next cut of that zone. An update reads blocks into work lists, builds new arrays, swaps them in
 * and keeps them only if the zone validates; otherwise the former state returns. Both directions
 * share the zone's list of loaded cells and its shortest-path table.
 */
#include "sound/spatial/detail/VPSP_Cells.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Interface.h"

namespace {

const char* const vpcell_k_szAreaInvalid = "The Binary area is not valid.";
const char* const vpcell_k_szZoneHandle = "The zone handle is invalid";

// The cut state of one zone: its output and what later cuts must match.
struct vpcellZoneState {
    SNDZone* pZone = nullptr;
    // Holds the same pointers that the caller receives. The buffers are freed through this copy,
    // not through the caller's.
    SNDBinaryCellResult oCut;
    // Written by vpcellCheckAreas once its checks pass, and compared on later cuts once bCut is
    // set.
    float fCellSize = 0.f;
    // Stays set after the buffers are released, so the cell size remains fixed until
    // SND_fn_vReleaseZoneCells deletes this record.
    uint32_t bCut = 0;
    // Set after the first successful pass over the nodes; later cuts reuse the cell indexes stored
    // then.
    uint32_t bNodeIndexes = 0;
};

// Guarded by the interface lock, as everything here.
CSndList<vpcellZoneState*> vpcell_g_oStates;

// With bCreate false, a zone that was never cut gives null. With true, a default record is
// appended and then belongs to the list until SND_fn_vReleaseZoneCells deletes it.
vpcellZoneState* vpcellFindState(const SNDZone* pZone, bool bCreate) {
    for (auto* n = vpcell_g_oStates.GetHead(); n; n = n->pNext)
        if (n->data->pZone == pZone) return n->data;
    if (!bCreate) return nullptr;
    auto* p = new vpcellZoneState();
    p->pZone = const_cast<SNDZone*>(pZone);
    vpcell_g_oStates.AddTail(p);
    return p;
}

// Frees the three buffers and resets the result, which is what lets the test for unreleased
// buffers in vpcellCheckAreas pass on the next cut.
void vpcellFreeCut(SNDBinaryCellResult* p) {
    SND_fn_vFreeSnd(p->pBuffer);
    SND_fn_vFreeSnd(p->pOffsets);
    SND_fn_vFreeSnd(p->pCellIds);
    *p = SNDBinaryCellResult();
}

// The zone's list owns its cells, so each one is deleted as it is taken off.
void vpcellDestroyCells(SNDZone* pZone) {
    while (pZone->m_oLoadedCells.GetCount()) delete pZone->m_oLoadedCells.RemoveHead();
}

// A remainder of the extent by the cell size within 0.001 of a whole cell.
bool vpcellWhole(float fExtent, float fSize) {
    // Rounding can leave the remainder just under a full cell, so both ends count as whole. With
    // size 10, an extent of 29.9995 leaves 9.9995 and passes, while 25 leaves 5 and fails.
    const float r = std::fmod(fExtent, fSize);
    return r <= 0.001f || r >= fSize - 0.001f;
}

// Writes byte by byte, low byte first, so the format depends neither on the host's byte order nor
// on the alignment of p.
void vpcellPutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void vpcellPutF32(uint8_t* p, float f) {
    uint32_t v;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules.
    std::memcpy(&v, &f, 4);
    vpcellPutU32(p, v);
}
uint32_t vpcellGetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <class T>
bool vpcellHas(const CPointerVector<T>& v, T x) {
    for (uint32_t i = 0; i < v.GetCount(); ++i)
        if (v[i] == x) return true;
    return false;
}

// The cell index of a node of the total grid: a node on a min border is in
// the first column or row.
int32_t vpcellNodeCell(const SNDBinaryArea& a, const SNDNode& n) {
    // The ceiling minus one puts a node on an inner border into the lower cell. With minimum 0 and
    // size 10, x = 10 gives column 0 and x = 10.5 gives column 1. Without the special case, x = 0
    // would give -1.
    const int32_t c = n.m_fX > a.m_fMinX ? int32_t(std::ceil((n.m_fX - a.m_fMinX) / a.m_fCellSize)) - 1 : 0;
    const int32_t r = n.m_fY > a.m_fMinY ? int32_t(std::ceil((n.m_fY - a.m_fMinY) / a.m_fCellSize)) - 1 : 0;
    return c + r * a.m_lColumns;
}

// Works in two passes: all nodes are checked before the first index is written, so a node outside
// the area leaves the indexes as they were.
bool vpcellSetNodeIndexes(SNDZone* pZone, const SNDBinaryArea& oTotal) {
    for (uint32_t i = 0; i < pZone->m_ulNodeCount; ++i) {
        const SNDNode& n = pZone->m_pNodes[i];
        // The negated form also rejects NaN coordinates, for which every comparison is false.
        if (!(n.m_fX >= oTotal.m_fMinX && n.m_fX <= oTotal.m_fMaxX && n.m_fY >= oTotal.m_fMinY &&
              n.m_fY <= oTotal.m_fMaxY)) {
            SND_fn_vDisplayError(0, "The current node is not inside the current binary area.");
            return false;
        }
    }
    for (uint32_t i = 0; i < pZone->m_ulNodeCount; ++i)
        pZone->m_pNodes[i].m_lCellIndex = vpcellNodeCell(oTotal, pZone->m_pNodes[i]);
    return true;
}

// Takes the total area as t and the current one as c, both already accepted by SNDBinaryArea::Set.
// The state changes only when every check has passed.
bool vpcellCheckAreas(const SNDZone* pZone, vpcellZoneState* pState, const SNDBinaryArea& t, const SNDBinaryArea& c) {
    auto fail = [](const char* sz) {
        SND_fn_vDisplayError(0, sz);
        return false;
    };
    // A size of exactly twice the distance is accepted: for a distance of 20, 40 passes and 39
    // fails.
    if (t.m_fCellSize < 2.f * pZone->m_fReceptionDistance)
        return fail("The cell size is not big enough. It must be at least more than 2 times the listener reception "
                    "distance.");
    if (t.m_fCellSize != c.m_fCellSize)
        return fail("The total binary area and the current one don't have same cell sizes.");
    if (c.m_fMinX < t.m_fMinX || c.m_fMinY < t.m_fMinY || c.m_fMaxX > t.m_fMaxX || c.m_fMaxY > t.m_fMaxY)
        return fail("The current binary area is not inside the total binary area.");
    // The differences cannot be negative here, because the test above rejected a current area that
    // starts before the total one. With size 10, an offset of 20 leaves 0 and passes, while 25
    // leaves 5 and fails.
    if (std::fmod(c.m_fMinX - t.m_fMinX, t.m_fCellSize) > 0.001f ||
        std::fmod(c.m_fMinY - t.m_fMinY, t.m_fCellSize) > 0.001f)
        return fail("The current binary area is not aligned on the cell grid.");
    if (pState->bCut) {
        // Only one set of buffers per zone can be outstanding, since the state has room for a
        // single result and a new cut would overwrite its pointers.
        if (pState->oCut.pBuffer || pState->oCut.pOffsets)
            return fail("Attempted to get new binary cells without releasing the previous binary buffers.");
        if (pState->fCellSize != t.m_fCellSize)
            return fail("Attempted to get new binary cells with different cell size from the previous ones.");
    }
    pState->fCellSize = t.m_fCellSize;
    return true;
}

// The key's two node ids: the larger in the low half, the smaller above.
void vpcellKeyIds(uint32_t ulKey, int32_t* plA, int32_t* plB) {
    *plA = int32_t(ulKey & 0xFFFF);
    *plB = int32_t(ulKey >> 16);
}

// Whether a key whose nodes lie in this cell and in cell o belongs to this
// cell: each pair of cells sharing a side or a corner gives it to one.
bool vpcellOwnsSharedKey(const SNDBinaryArea& t, const SNDBinaryCell& c, int32_t o) {
    // For two cells sharing a side, one is odd and the other even. The odd cell takes keys shared
    // with the rows above and below, the even cell those shared with the columns left and right,
    // so one of the two owns the key. A key between cells that do not touch is owned by neither
    // and is not written.
    const int32_t id = c.lId;
    if (c.bOdd) {
        if (o == t.GetNeighbour(id, 0) || o == t.GetNeighbour(id, 1)) return true;
    } else {
        if (o == t.GetNeighbour(id, 2) || o == t.GetNeighbour(id, 3)) return true;
    }
    // Diagonal neighbours are reached through the side neighbour, and column parity decides the
    // owner. For cells (0,0) and (1,1), given as column and row, the one in column 1 steps left
    // and then one row back to reach (0,0) and owns the key; the one in column 0 looks at the
    // other two diagonals.
    const int32_t lRight = t.GetNeighbour(id, 3), lLeft = t.GetNeighbour(id, 2);
    if (c.bOddColumn) {
        // The test against -2 is needed because GetNeighbour takes any number: with 5 columns,
        // stepping from -2 to the next row would give 3, a real cell.
        if ((lRight != -2 && o == t.GetNeighbour(lRight, 0)) || (lLeft != -2 && o == t.GetNeighbour(lLeft, 1)))
            return true;
    } else {
        if ((lLeft != -2 && o == t.GetNeighbour(lLeft, 0)) || (lRight != -2 && o == t.GetNeighbour(lRight, 1)))
            return true;
    }
    return false;
}

// Needs lId and oTotal set in the cell, and the nodes' m_lCellIndex already filled by
// vpcellSetNodeIndexes. It collects ids and keys only; vpcellWrite looks the data up again.
void vpcellFill(SNDZone* pZone, SNDBinaryCell* pCell) {
    const SNDBinaryArea& t = pCell->oTotal;
    const int32_t lColumn = pCell->lId % t.m_lColumns, lRow = pCell->lId / t.m_lColumns;
    // With 4 columns, cell 6 is column 2, row 1: the sum 3 makes it odd, while its column is even.
    pCell->bOdd = (lColumn + lRow) % 2 ? 1 : 0;
    pCell->bOddColumn = lColumn % 2 ? 1 : 0;
    // Nodes are looked up by their id: a zone's node ids need not be their
    // positions in its array.
    pZone->m_oShortestPaths.ForEach([&](const SNDShortestPathEntry& e) {
        int32_t a = 0, b = 0;
        // For nodes 5 and 9 the key is 5 * 65536 + 9 = 327689, which gives a = 9 and b = 5.
        vpcellKeyIds(e.ulKey, &a, &b);
        const SNDNode* pA = pZone->GetNodeById(a);
        const SNDNode* pB = pZone->GetNodeById(b);
        if (!pA || !pB) return;
        const bool bInA = pA->m_lCellIndex == pCell->lId, bInB = pB->m_lCellIndex == pCell->lId;
        // A key with both nodes in the cell belongs to it outright. With one node inside, the
        // owner rule decides, so two adjacent cells do not both write it.
        if (bInA && bInB)
            pCell->oKeys.Append(e.ulKey);
        else if (bInA != bInB && vpcellOwnsSharedKey(t, *pCell, bInA ? pB->m_lCellIndex : pA->m_lCellIndex))
            pCell->oKeys.Append(e.ulKey);
    });
    SNDBinaryArea oSquare;
    t.GetCellArea(pCell->lId, &oSquare);
    // The corners run round the square, so each consecutive pair, with the last wrapping to the
    // first, is one side.
    const SNDNode aCorner[4] = {{oSquare.m_fMinX, oSquare.m_fMinY},
                                {oSquare.m_fMaxX, oSquare.m_fMinY},
                                {oSquare.m_fMaxX, oSquare.m_fMaxY},
                                {oSquare.m_fMinX, oSquare.m_fMaxY}};
    for (uint32_t s = 0; s < pZone->m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* p = pZone->m_oSurfaces[s];
        // A surface without nodes has nothing to place, and vpcellWrite reads the first node's id
        // without testing it.
        if (!p->m_pFirstNode || p->m_ulNodeCount == 0) continue;
        bool bIn = p->m_oBoxMin.m_fX >= oSquare.m_fMinX && p->m_oBoxMax.m_fX <= oSquare.m_fMaxX &&
                   p->m_oBoxMin.m_fY >= oSquare.m_fMinY && p->m_oBoxMax.m_fY <= oSquare.m_fMaxY;
        // Reached for surfaces not wholly inside the square: one that a side of the square crosses
        // is taken too, so the same surface can be listed by several cells.
        for (int k = 0; k < 4 && !bIn; ++k) bIn = p->IsCrossedBy(aCorner[k], aCorner[(k + 1) % 4]);
        if (!bIn) continue;
        pCell->oSurfaceIds.Append(p->m_lId);
        // All nodes of a chosen surface are listed, even those outside the square, because the
        // surface is stored as a first node and a count. Nodes already listed are not repeated.
        for (uint32_t k = 0; k < p->m_ulNodeCount; ++k) {
            const int32_t lId = p->GetNode(k)->m_lNodeId;
            if (!vpcellHas(pCell->oNodeIds, lId)) pCell->oNodeIds.Append(lId);
        }
    }
}

// Must match what vpcellWrite lays out. Keys are counted at the surface record size, so this
// relies on a path entry record having that same size; changing either one means changing this
// sum.
uint64_t vpcellDescriptionSize(const SNDBinaryCell& c) {
    return SND_k_ulZoneHeaderSize + SND_k_ulBinaryNodeSize * uint64_t(c.oNodeIds.GetCount()) +
           SND_k_ulBinarySurfaceSize * uint64_t(c.oSurfaceIds.GetCount() + c.oKeys.GetCount());
}

// Lays out the header, nodes, surfaces and path entries in that order. p must have room for
// vpcellDescriptionSize bytes.
void vpcellWrite(const SNDZone* pZone, const SNDBinaryCell& c, uint8_t* p) {
    const uint32_t ulNodes = c.oNodeIds.GetCount(), ulSurfaces = c.oSurfaceIds.GetCount();
    const uint32_t ulKeys = c.oKeys.GetCount();
    // Offsets count from the start of this block, not of the shared buffer, so a block can be
    // stored and loaded on its own.
    const uint32_t ulNodeOffset = uint32_t(SND_k_ulZoneHeaderSize);
    const uint32_t ulSurfaceOffset = ulNodeOffset + ulNodes * uint32_t(SND_k_ulBinaryNodeSize);
    const uint32_t ulOpeningOffset = ulSurfaceOffset + ulSurfaces * uint32_t(SND_k_ulBinarySurfaceSize);
    // A cut writes no openings, so the opening section is empty and the entries start at the same
    // offset.
    const uint32_t ulEntryOffset = ulOpeningOffset;
    std::memset(p, 0, SND_k_ulZoneHeaderSize);
    SNDZone::WriteBinaryHeader(p, ulSurfaces, ulNodes, 0, ulKeys, ulSurfaceOffset, ulNodeOffset, ulOpeningOffset,
                               ulEntryOffset, c.lId);
    // These fields are put in after WriteBinaryHeader, so they replace whatever it left at the
    // same places.
    vpcellPutU32(p + 4, uint32_t(pZone->m_lZoneId));
    vpcellPutU32(p + 56, pZone->m_bIsExtern);
    vpcellPutF32(p + 60, pZone->m_fBottom);
    vpcellPutF32(p + 64, pZone->m_fTop);
    // A missing neighbour zone is stored as -1.
    vpcellPutU32(p + 68, uint32_t(pZone->m_pTopZone ? pZone->m_pTopZone->m_lZoneId : -1));
    vpcellPutU32(p + 72, uint32_t(pZone->m_pBottomZone ? pZone->m_pBottomZone->m_lZoneId : -1));
    vpcellPutF32(p + 76, pZone->m_fReceptionDistance);
    for (uint32_t i = 0; i < ulNodes; ++i) {
        const SNDNode* n = pZone->GetNodeById(c.oNodeIds[i]);
        // The two kept words travel through the format unchanged; vpcellAddOne puts them back on
        // the node.
        SND_fn_vPutBinaryNode(p + ulNodeOffset, i, {n->m_lNodeId, n->m_fX, n->m_fY, n->m_ulKeptWord1, n->m_fKeptWord2});
    }
    for (uint32_t i = 0; i < ulSurfaces; ++i) {
        const SNDSurface* s = pZone->GetSurfaceById(c.oSurfaceIds[i]);
        // The first node is stored by id, since a pointer would mean nothing once the block is
        // loaded again.
        SND_fn_vPutBinarySurface(p + ulSurfaceOffset, i,
                                 {s->m_lId, s->m_bClosed, s->m_pFirstNode->m_lNodeId, s->m_ulNodeCount});
    }
    for (uint32_t i = 0; i < ulKeys; ++i) {
        const SNDShortestPathEntry* e = pZone->m_oShortestPaths.FindKey(c.oKeys[i]);
        uint8_t* r = p + ulEntryOffset + size_t(i) * SND_k_ulBinaryPathEntrySize;
        vpcellPutU32(r, c.oKeys[i]);
        // A key no longer in the table is written with -2 for both next nodes and an infinite
        // length.
        vpcellPutU32(r + 4, uint32_t(e ? e->lNextUp : -2));
        vpcellPutU32(r + 8, uint32_t(e ? e->lNextDown : -2));
        vpcellPutF32(r + 12, e ? e->fLength : SND_k_fPropagationInfinity);
    }
}

// ---- Incremental update ----

struct vpcellOpening {
    // Nodes are held by id because the node array is rebuilt during an update and pointers into
    // the old one would not survive.
    int32_t lNodeA, lNodeB;
    float fState;
    int32_t lId;
    uint32_t ulUserWord;
};

// One table entry as it was before the update, so that vpcellUndo can insert it again.
struct vpcellSavedEntry {
    uint32_t ulKey;
    int32_t lUp, lDown;
    float fLength;
};

// What one update works on, and what it needs to undo itself.
struct vpcellWork {
    CPointerVector<SNDNode*> oNodes;          // zone nodes and new ones
    CPointerVector<SNDNode*> oNewNodes;       // created here, freed at the end
    CPointerVector<SNDSurface*> oSurfaces;    // zone surfaces and new ones
    CPointerVector<SNDSurface*> oNewSurfaces;  // created here
    CPointerVector<vpcellOpening*> oOpenings;  // all owned
    CPointerVector<SNDBinaryCell*> oAdded;     // cells added to the zone's list
    CPointerVector<SNDBinaryCell*> oRemoved;   // cells unlinked from it
    CPointerVector<vpcellSavedEntry*> oTable;  // the table before the update

    // Frees what belongs to the work whatever the outcome. New surfaces and cells are left out,
    // because their owner depends on it: the commit hands them to the zone, and vpcellUndo
    // destroys them.
    ~vpcellWork() {
        oNewNodes.DestroyItems([](SNDNode* p) { delete p; });
        oOpenings.DestroyItems([](vpcellOpening* p) { delete p; });
        oTable.DestroyItems([](vpcellSavedEntry* p) { delete p; });
    }
};

// Surfaces are built by placement new in memory from SND_fn_pvMallocSnd, so the destructor and the
// matching free are called separately; a plain delete would not fit.
void vpcellDestroySurface(SNDSurface* s) {
    s->~SNDSurface();
    SND_fn_vFreeSnd(s);
}

SNDNode* vpcellFindNode(const CPointerVector<SNDNode*>& v, int32_t lId) {
    for (uint32_t i = 0; i < v.GetCount(); ++i)
        if (v[i]->m_lNodeId == lId) return v[i];
    return nullptr;
}
SNDSurface* vpcellFindSurface(const CPointerVector<SNDSurface*>& v, int32_t lId) {
    for (uint32_t i = 0; i < v.GetCount(); ++i)
        if (v[i]->m_lId == lId) return v[i];
    return nullptr;
}
vpcellOpening* vpcellFindOpening(const CPointerVector<vpcellOpening*>& v, int32_t lId) {
    for (uint32_t i = 0; i < v.GetCount(); ++i)
        if (v[i]->lId == lId) return v[i];
    return nullptr;
}

SNDBinaryCell* vpcellFindLoaded(const SNDZone* pZone, int32_t lId) {
    for (auto* n = pZone->m_oLoadedCells.GetHead(); n; n = n->pNext)
        if (n->data->lId == lId) return n->data;
    return nullptr;
}

// Undoes a failed update: the cells it added go, the cells it unlinked come
// back, the table is what it was. The zone's arrays were never touched.
int32_t vpcellUndo(SNDZone* pZone, vpcellWork* w) {
    for (uint32_t i = 0; i < w->oAdded.GetCount(); ++i) {
        for (auto* n = pZone->m_oLoadedCells.GetHead(); n; n = n->pNext)
            if (n->data == w->oAdded[i]) {
                pZone->m_oLoadedCells.Unlink(n);
                break;
            }
        delete w->oAdded[i];
    }
    for (uint32_t i = 0; i < w->oRemoved.GetCount(); ++i) pZone->m_oLoadedCells.AddTail(w->oRemoved[i]);
    // The table is rebuilt from the snapshot instead of reversing single inserts and erases, so it
    // does not matter how far the update got.
    pZone->m_oShortestPaths.Clear();
    for (uint32_t i = 0; i < w->oTable.GetCount(); ++i) {
        const vpcellSavedEntry* e = w->oTable[i];
        pZone->m_oShortestPaths.Insert(e->ulKey, e->lUp, e->lDown, e->fLength);
    }
    w->oNewSurfaces.DestroyItems(vpcellDestroySurface);
    // Returning 0 lets the caller fail and undo in one return statement.
    return 0;
}

// May leave a cell half added when it returns false; the caller has to run vpcellUndo then.
bool vpcellAddOne(SNDZone* pZone, vpcellWork* w, const uint8_t* pBuffer, uint64_t ullSize) {
    SNDZoneDescription d{};
    SNDShortestPathRecords stPaths{0, nullptr};
    float fDistance = 0.f;
    int32_t lCellId = -2;
    if (!SNDZone::ReadBinaryDescription(pBuffer, ullSize, &d, &stPaths, &fDistance, &lCellId)) return false;
    // The comparison is exact. A cut stores the distance bit for bit, so an unchanged zone reads
    // back the same value.
    if (fDistance != pZone->m_fReceptionDistance) {
        SND_fn_vDisplayError(0, "The current cell does not have the same listener reception distance than the zone. "
                                "The data may be corrupted.");
        return false;
    }
    // A cell that is already loaded counts as success and changes nothing, which also covers a
    // block given twice in one call.
    if (vpcellFindLoaded(pZone, lCellId)) return true;
    auto* pCell = new SNDBinaryCell();
    pCell->pZone = pZone;
    pCell->lId = lCellId;
    for (uint32_t i = 0; i < d.ulNodeCount; ++i) pCell->oNodeIds.Append(SND_fn_stGetBinaryNode(d.pNodes, i).lId);
    for (uint32_t i = 0; i < d.ulSurfaceCount; ++i)
        pCell->oSurfaceIds.Append(SND_fn_stGetBinarySurface(d.pSurfaces, i).lId);
    for (uint32_t i = 0; i < d.ulOpeningCount; ++i)
        pCell->oOpeningIds.Append(SND_fn_stGetBinaryOpening(d.pOpenings, i).lId);
    for (uint32_t i = 0; i < stPaths.ulCount; ++i)
        pCell->oKeys.Append(vpcellGetU32(stPaths.pRecords + size_t(i) * SND_k_ulBinaryPathEntrySize));
    pZone->m_oLoadedCells.AddTail(pCell);
    // Recorded before the checks below can fail, so that vpcellUndo finds the cell and deletes it.
    w->oAdded.Append(pCell);

    for (uint32_t i = 0; i < d.ulNodeCount; ++i) {
        const SNDBinaryNode r = SND_fn_stGetBinaryNode(d.pNodes, i);
        // Neighbouring cells repeat the nodes of the surfaces they share; the first copy is kept
        // and later ones are skipped.
        if (vpcellFindNode(w->oNodes, r.lId)) continue;
        // Path keys pack two node ids into 16 bits each, so a larger id could not be represented.
        if (!SNDShortestPathTable::IsValidNodeId(r.lId)) {
            SND_fn_vDisplayError(0, "A zone description has node ids outside 0 to 65535.");
            return false;
        }
        auto* n = new SNDNode(r.fX, r.fY);
        n->m_lNodeId = r.lId;
        n->m_ulKeptWord1 = r.ulKeptWord1;
        n->m_fKeptWord2 = r.fKeptWord2;
        n->m_pZone = pZone;
        // Two lists on purpose: oNewNodes frees the node at the end, while oNodes is the content
        // of the updated zone and may lose it again.
        w->oNewNodes.Append(n);
        w->oNodes.Append(n);
    }
    for (uint32_t i = 0; i < d.ulSurfaceCount; ++i) {
        const SNDBinarySurface r = SND_fn_stGetBinarySurface(d.pSurfaces, i);
        if (vpcellFindSurface(w->oSurfaces, r.lId)) continue;
        auto* s = new (SND_fn_pvMallocSnd(sizeof(SNDSurface))) SNDSurface();
        s->m_lId = r.lId;
        s->m_bClosed = r.ulClosed;
        s->m_ulNodeCount = r.ulNodeCount;
        // Linked by id again when the zone is rebuilt; kept here as the id.
        s->m_pFirstNode = vpcellFindNode(w->oNodes, r.lFirstNodeId);
        // Appended before the null test, so that vpcellUndo destroys the surface if the test
        // fails.
        w->oNewSurfaces.Append(s);
        w->oSurfaces.Append(s);
        if (!s->m_pFirstNode) {
            SND_fn_vDisplayError(0, "A surface of the zone description runs past the end of its nodes.");
            return false;
        }
    }
    for (uint32_t i = 0; i < d.ulOpeningCount; ++i) {
        const SNDBinaryDynamicOpening r = SND_fn_stGetBinaryOpening(d.pOpenings, i);
        if (vpcellFindOpening(w->oOpenings, r.lId)) continue;
        if (r.lId == VPSP_INVALID_DYN_OCC_ID) {
            SND_fn_vDisplayError(0, "-1 (VPSP_INVALID_DYN_OCC_ID) is a reserved Handle for dynamic occluder Id");
            return false;
        }
        if (!vpcellFindNode(w->oNodes, r.lNodeA) || !vpcellFindNode(w->oNodes, r.lNodeB)) {
            SND_fn_vDisplayError(0, "A door is connected to an invalid node");
            return false;
        }
        w->oOpenings.Append(new vpcellOpening{r.lNodeA, r.lNodeB, r.fState, r.lId, r.ulUserWord});
    }
    pZone->m_oShortestPaths.InsertRecords(stPaths.pRecords, stPaths.ulCount);
    return true;
}

// Unlinks all the given cells first and only then drops their contents. Otherwise two removed
// cells sharing a node would each count as still holding it. If node 7 is in cells 3 and 4,
// removing both drops it, and removing only 3 keeps it.
bool vpcellRemove(SNDZone* pZone, vpcellWork* w, uint32_t ulCount, const int32_t* pIds) {
    CPointerVector<int32_t> oNodes, oSurfaces, oOpenings;
    CPointerVector<uint32_t> oKeys;
    for (uint32_t i = 0; i < ulCount; ++i) {
        SNDBinaryCell* pCell = vpcellFindLoaded(pZone, pIds[i]);
        // An id listed twice also ends here, since its cell was unlinked the first time.
        if (!pCell) {
            SND_fn_vDisplayError(0, "Failed to remove a cell : Cell not found in the cell list actually loaded.");
            return false;
        }
        for (uint32_t k = 0; k < pCell->oNodeIds.GetCount(); ++k) oNodes.Append(pCell->oNodeIds[k]);
        for (uint32_t k = 0; k < pCell->oSurfaceIds.GetCount(); ++k) oSurfaces.Append(pCell->oSurfaceIds[k]);
        for (uint32_t k = 0; k < pCell->oOpeningIds.GetCount(); ++k) oOpenings.Append(pCell->oOpeningIds[k]);
        for (uint32_t k = 0; k < pCell->oKeys.GetCount(); ++k) oKeys.Append(pCell->oKeys[k]);
        for (auto* n = pZone->m_oLoadedCells.GetHead(); n; n = n->pNext)
            if (n->data == pCell) {
                pZone->m_oLoadedCells.Unlink(n);
                break;
            }
        // Kept rather than deleted, so that vpcellUndo can link it back.
        w->oRemoved.Append(pCell);
    }
    // The member pointer selects which id list to search, so one lambda serves nodes, surfaces and
    // openings.
    auto heldElsewhere = [&](int32_t lId, CPointerVector<int32_t> SNDBinaryCell::*pList) {
        for (auto* n = pZone->m_oLoadedCells.GetHead(); n; n = n->pNext)
            if (vpcellHas(n->data->*pList, lId)) return true;
        return false;
    };
    // An id collected from several cells is harmless: after the first removal the lookup gives
    // null. Only the pointer leaves the list; the node's memory stays with its owner.
    for (uint32_t i = 0; i < oNodes.GetCount(); ++i)
        if (!heldElsewhere(oNodes[i], &SNDBinaryCell::oNodeIds))
            if (SNDNode* p = vpcellFindNode(w->oNodes, oNodes[i])) w->oNodes.Remove(p);
    for (uint32_t i = 0; i < oSurfaces.GetCount(); ++i)
        if (!heldElsewhere(oSurfaces[i], &SNDBinaryCell::oSurfaceIds))
            if (SNDSurface* p = vpcellFindSurface(w->oSurfaces, oSurfaces[i])) w->oSurfaces.Remove(p);
    for (uint32_t i = 0; i < oOpenings.GetCount(); ++i)
        if (!heldElsewhere(oOpenings[i], &SNDBinaryCell::oOpeningIds))
            if (vpcellOpening* p = vpcellFindOpening(w->oOpenings, oOpenings[i])) {
                // Unlike nodes and surfaces, openings here are the work's own copies, so the
                // dropped one is deleted at once.
                w->oOpenings.Remove(p);
                delete p;
            }
    // No search in other cells is needed, because the cut gives each key to a single cell.
    for (uint32_t i = 0; i < oKeys.GetCount(); ++i) pZone->m_oShortestPaths.Erase(oKeys[i]);
    return true;
}

}  // namespace

// ---- Areas ------------------------------------------------------------------------------------------

int32_t SNDBinaryArea::Set(float fMinX, float fMinY, float fMaxX, float fMaxY, float fCellSize) {
    m_fMinX = fMinX, m_fMinY = fMinY, m_fMaxX = fMaxX, m_fMaxY = fMaxY, m_fCellSize = fCellSize;
    // The bounds are stored even when the checks fail, so the flag and the zero counts are what
    // mark the area unusable.
    m_bValid = 0;
    m_lColumns = m_lRows = 0;
    // Finite bounds only, and a grid whose counts fit: a NaN or a huge
    // extent would make every later index meaningless.
    const bool bOk = std::isfinite(fMinX) && std::isfinite(fMinY) && std::isfinite(fMaxX) && std::isfinite(fMaxY) &&
                     std::isfinite(fCellSize) && fMinX < fMaxX && fMinY < fMaxY && fCellSize > 0.f &&
                     vpcellWhole(fMaxX - fMinX, fCellSize) && vpcellWhole(fMaxY - fMinY, fCellSize);
    // Adding 0.5 rounds to the nearest count when cast: 29.9995 / 10 + 0.5 is about 3.5 but below
    // it, giving 3.
    const double dColumns = bOk ? double(fMaxX - fMinX) / fCellSize + 0.5 : 0.0;
    const double dRows = bOk ? double(fMaxY - fMinY) / fCellSize + 0.5 : 0.0;
    // An extent far smaller than a cell passes the whole-cell test, as 0.0005 with size 10 does,
    // but gives 0.50005 and is refused here. The product is limited because cell indexes are
    // 32-bit signed.
    if (!bOk || dColumns < 1.0 || dRows < 1.0 || dColumns * dRows > 2147483647.0) {
        SND_fn_vDisplayError(0, vpcell_k_szAreaInvalid);
        return 0;
    }
    m_lColumns = int32_t(dColumns);
    m_lRows = int32_t(dRows);
    m_bValid = 1;
    return 1;
}

int32_t SNDBinaryArea::GetCellIndex(float fX, float fY) const {
    if (!m_bValid) return -2;
    const float dx = fX - m_fMinX, dy = fY - m_fMinY;
    // A point on or before the minimum border is outside here, as is NaN, whereas vpcellNodeCell
    // puts a node on that border into the first column or row.
    if (!(dx > 0.f) || !(dy > 0.f)) return -2;
    // With size 10, minimum 0 and 3 columns, x = 30 still gives column 2, while 30.1 gives 3 and
    // is refused below.
    const double c = std::ceil(double(dx) / m_fCellSize) - 1.0;
    const double r = std::ceil(double(dy) / m_fCellSize) - 1.0;
    if (c >= m_lColumns || r >= m_lRows) return -2;
    return int32_t(c) + int32_t(r) * m_lColumns;
}

void SNDBinaryArea::GetCellArea(int32_t lCell, SNDBinaryArea* pOut) const {
    // With 4 columns, size 10 and minimum 0, cell 6 has its lower corner at (20, 10).
    const float x = m_fMinX + m_fCellSize * float(lCell % m_lColumns);
    const float y = m_fMinY + m_fCellSize * float(lCell / m_lColumns);
    pOut->Set(x, y, x + m_fCellSize, y + m_fCellSize, m_fCellSize);
}

// Directions are 0 for the next row, 1 for the previous row, 2 for the previous column and 3 for
// the next; -2 means no neighbour. With 4 columns and 3 rows, cell 6 gives 10, 2, 5 and 7.
int32_t SNDBinaryArea::GetNeighbour(int32_t c, int32_t lDirection) const {
    // 64-bit arithmetic keeps the sums and the product from overflowing.
    const int64_t C = m_lColumns, N = int64_t(m_lColumns) * m_lRows;
    int64_t n = -2;
    switch (lDirection) {
    case 0: n = c + C < N ? c + C : -2; break;
    case 1: n = c - C >= 0 && c - C < N ? c - C : -2; break;
    // C is tested first to avoid a modulo by zero on an area without columns. The modulo stops a
    // step from wrapping to another row.
    case 2: n = C && c % C != 0 && c - 1 >= 0 && c - 1 < N ? c - 1 : -2; break;
    case 3: n = C && (c + 1) % C != 0 && c + 1 < N ? c + 1 : -2; break;
    default: break;
    }
    return int32_t(n);
}

// A null or invalid area gives the same -2 as a point outside it.
int32_t SNDGetBinaryCellId(float fX, float fY, const SNDBinaryAreaDescription* pArea) {
    if (!pArea) return -2;
    SNDBinaryArea a;
    if (!a.Set(*pArea)) return -2;
    return a.GetCellIndex(fX, fY);
}

// ---- Cutting ----------------------------------------------------------------------------------------

int32_t SND_fn_lBuildBinaryCells(SNDZone* pZone, const SNDBinaryAreaDescription& oTotalDesc,
                                 const SNDBinaryAreaDescription& oCurrentDesc, SNDBinaryCellResult* pOut) {
    if (!pZone || !pOut) return 0;
    *pOut = SNDBinaryCellResult();
    SNDBinaryArea t, c;
    if (!t.Set(oTotalDesc) || !c.Set(oCurrentDesc)) return 0;
    // The record is created before the areas are checked, so a refused first cut leaves one behind
    // with bCut still 0.
    vpcellZoneState* pState = vpcellFindState(pZone, true);
    if (!vpcellCheckAreas(pZone, pState, t, c)) {
        SND_fn_vDisplayError(0, "Binary areas are not valid.");
        return 0;
    }
    // From here on the cell size is binding for later cuts, even if a step below fails.
    pState->bCut = 1;
    if (!pState->bNodeIndexes) {
        if (!vpcellSetNodeIndexes(pZone, t)) {
            SND_fn_vDisplayError(0, "Failed to set new nodes identifier for dynamic loading mode.");
            return 0;
        }
        pState->bNodeIndexes = 1;
    }
    const uint32_t ulCount = uint32_t(c.m_lColumns) * uint32_t(c.m_lRows);
    // The buffers are built directly in the zone's state, so every failure path can free them
    // through it.
    SNDBinaryCellResult& r = pState->oCut;
    r.pOffsets = static_cast<uint64_t*>(SND_fn_pvMallocSnd(sizeof(uint64_t) * ulCount));
    r.pCellIds = static_cast<int32_t*>(SND_fn_pvMallocSnd(sizeof(int32_t) * ulCount));
    if (!r.pOffsets || !r.pCellIds) {
        SND_fn_vDisplayError(0, "Not enough memory to cut the zone into cells.");
        vpcellFreeCut(&r);
        return 0;
    }
    // Finds the current area's first cell in the total grid. The cell centre is used because a
    // point on the minimum border would give -2 or the cell before.
    const int32_t g = t.GetCellIndex(c.m_fMinX + c.m_fCellSize / 2.f, c.m_fMinY + c.m_fCellSize / 2.f);
    uint32_t ulIndex = 0;
    for (int32_t row = 0; row < c.m_lRows; ++row)
        for (int32_t col = 0; col < c.m_lColumns; ++col, ++ulIndex) {
            auto* pCell = new SNDBinaryCell();
            pCell->pZone = pZone;
            pCell->oTotal = t;
            pCell->oCurrent = c;
            // If the total grid has 10 columns and the current area starts at column 2, row 3, g
            // is 32, and row 1, column 1 of the current area is cell 43.
            pCell->lId = g + row * t.m_lColumns + col;
            vpcellFill(pZone, pCell);
            const uint64_t ullSize = vpcellDescriptionSize(*pCell);
            // All blocks share one buffer that may move as it grows, which is why offsets are
            // recorded and not pointers.
            auto* pGrown = static_cast<uint8_t*>(SND_fn_pvReallocSnd(r.pBuffer, r.ullTotalSize + ullSize));
            if (!pGrown) {
                SND_fn_vDisplayError(0, "Not enough memory to cut the zone into cells.");
                // This cell is not in the zone's list yet, so vpcellDestroyCells below would not
                // reach it.
                delete pCell;
                vpcellFreeCut(&r);
                vpcellDestroyCells(pZone);
                return 0;
            }
            // Assigned only after success: had the failed result overwritten it, the old buffer
            // could no longer be freed.
            r.pBuffer = pGrown;
            vpcellWrite(pZone, *pCell, r.pBuffer + r.ullTotalSize);
            r.pOffsets[ulIndex] = r.ullTotalSize;
            r.pCellIds[ulIndex] = pCell->lId;
            r.ullTotalSize += ullSize;
            pZone->m_oLoadedCells.AddTail(pCell);
        }
    // From here pOut and the state refer to the same buffers, and the caller must not free them
    // itself.
    r.ulCellCount = ulCount;
    *pOut = r;
    return 1;
}

void SND_fn_vReleaseBinaryCells(SNDZone* pZone, SNDBinaryCellResult* pResult) {
    if (!pZone) return;
    // The state's pointers are the ones freed. pResult is only reset, so the caller keeps no
    // dangling pointers.
    if (vpcellZoneState* pState = vpcellFindState(pZone, false)) vpcellFreeCut(&pState->oCut);
    vpcellDestroyCells(pZone);
    if (pResult) *pResult = SNDBinaryCellResult();
}

// Also deletes the zone's record, so a later cut may use a different cell size and computes the
// node indexes afresh.
void SND_fn_vReleaseZoneCells(SNDZone* pZone) {
    for (auto* n = vpcell_g_oStates.GetHead(); n; n = n->pNext)
        if (n->data->pZone == pZone) {
            vpcellFreeCut(&n->data->oCut);
            delete n->data;
            vpcell_g_oStates.Unlink(n);
            // Leaves the loop at once, since n is no longer part of the list.
            break;
        }
    vpcellDestroyCells(pZone);
}

// ---- Loading and unloading ----------------------------------------------------------------------------

int32_t SND_fn_lUpdateBinaryCells(SNDZone* pZone, uint32_t ulAddCount, const uint8_t* const* ppDescriptions,
                                  const uint64_t* pSizes, uint32_t ulRemoveCount, const int32_t* pRemoveIds,
                                  uint32_t bIncremental) {
    if (!pZone) return 0;
    // A full update without cells does not return here, because it still has to replace the
    // current content.
    if (ulAddCount == 0 && ulRemoveCount == 0 && bIncremental) return 1;
    if (ulRemoveCount && !bIncremental) {
        SND_fn_vDisplayError(0, "There are cells to remove but the update is not incremental.");
        return 0;
    }
    if ((ulAddCount && (!ppDescriptions || !pSizes)) || (ulRemoveCount && !pRemoveIds)) return 0;
    // Its destructor runs on every return below and frees the work nodes, openings and saved
    // entries.
    vpcellWork w;
    // The snapshot has to come before anything touches the table, as vpcellUndo rebuilds the table
    // from it.
    pZone->m_oShortestPaths.ForEach([&](const SNDShortestPathEntry& e) {
        w.oTable.Append(new vpcellSavedEntry{e.ulKey, e.lNextUp, e.lNextDown, e.fLength});
    });
    // An incremental update starts from the zone's present content; a full one starts from empty
    // lists and fills them from the given blocks.
    if (bIncremental) {
        for (uint32_t i = 0; i < pZone->m_ulNodeCount; ++i) w.oNodes.Append(&pZone->m_pNodes[i]);
        for (uint32_t i = 0; i < pZone->m_oSurfaces.GetCount(); ++i) w.oSurfaces.Append(pZone->m_oSurfaces[i]);
        for (uint32_t i = 0; i < pZone->m_ulOpeningCount; ++i) {
            const SNDDynamicOpening& o = pZone->m_pOpenings[i];
            if (!o.pNodeA || !o.pNodeB) continue;
            w.oOpenings.Append(
                new vpcellOpening{o.pNodeA->m_lNodeId, o.pNodeB->m_lNodeId, o.fState, o.lId, o.ulUserWord});
        }
    } else {
        // The loaded cells move to oRemoved instead of being deleted, so a failure can still put
        // them back.
        pZone->m_oShortestPaths.Clear();
        while (pZone->m_oLoadedCells.GetCount()) w.oRemoved.Append(pZone->m_oLoadedCells.RemoveHead());
    }
    for (uint32_t i = 0; i < ulAddCount; ++i)
        if (!vpcellAddOne(pZone, &w, ppDescriptions[i], pSizes[i])) return vpcellUndo(pZone, &w);
    // Removal follows the additions, so a node or surface shared by a leaving cell and an arriving
    // one is still held and stays.
    if (!vpcellRemove(pZone, &w, ulRemoveCount, pRemoveIds)) return vpcellUndo(pZone, &w);

    // The new arrays, linked by id; a surface must find its nodes in a row.
    const uint32_t ulNodes = w.oNodes.GetCount();
    SNDNode* pNodes = SND_fn_pAllocCountedArray<SNDNode>(ulNodes);
    SNDDynamicOpening* pOpenings = SND_fn_pAllocCountedArray<SNDDynamicOpening>(w.oOpenings.GetCount());
    if ((ulNodes && !pNodes) || (w.oOpenings.GetCount() && !pOpenings)) {
        SND_fn_vDisplayError(0, "Not enough memory to update the cells of a zone.");
        SND_fn_vDestroyCountedArray(pNodes);
        SND_fn_vDestroyCountedArray(pOpenings);
        return vpcellUndo(pZone, &w);
    }
    // The work lists point into the old array or at separate new nodes, so links into the new
    // array are resolved by id.
    auto findNew = [&](int32_t lId) -> SNDNode* {
        for (uint32_t i = 0; i < ulNodes; ++i)
            if (pNodes[i].m_lNodeId == lId) return &pNodes[i];
        return nullptr;
    };
    for (uint32_t i = 0; i < ulNodes; ++i) {
        pNodes[i].Assign(*w.oNodes[i]);
        pNodes[i].m_lCellIndex = w.oNodes[i]->m_lCellIndex;
        pNodes[i].m_pZone = pZone;
        // Cleared here and set again from the openings below, so a node whose opening has gone
        // does not keep its id.
        pNodes[i].m_lOpeningId = SND_k_lNoId;
    }
    CPointerVector<SNDNode*> oFirst;  // each work surface's new first node
    bool bOk = true;
    for (uint32_t s = 0; s < w.oSurfaces.GetCount() && bOk; ++s) {
        const SNDSurface* p = w.oSurfaces[s];
        SNDNode* pFirst = p->m_pFirstNode ? findNew(p->m_pFirstNode->m_lNodeId) : nullptr;
        // A surface reads its nodes in a row from the first. With 10 nodes and a first node at
        // index 7, a count of 3 fits and 4 runs past the end.
        if (!pFirst || uint64_t(pFirst - pNodes) + p->m_ulNodeCount > ulNodes) {
            SND_fn_vDisplayError(0, "A surface of the zone description runs past the end of its nodes.");
            bOk = false;
        }
        // Kept parallel to w.oSurfaces, since the swap below uses the same index for both.
        oFirst.Append(pFirst);
    }
    for (uint32_t i = 0; i < w.oOpenings.GetCount() && bOk; ++i) {
        const vpcellOpening* o = w.oOpenings[i];
        SNDNode* pA = findNew(o->lNodeA);
        SNDNode* pB = findNew(o->lNodeB);
        if (!pA || !pB) {
            SND_fn_vDisplayError(0, "A door is connected to an invalid node");
            bOk = false;
            break;
        }
        pOpenings[i] = {pA, pB, o->fState, o->lId, o->ulUserWord};
        // A node holds one opening id, so if two openings share a node the later one stays.
        pA->m_lOpeningId = pB->m_lOpeningId = o->lId;
    }
    // The zone's own arrays and surface links are still untouched, so dropping the new arrays and
    // undoing the lists is enough.
    if (!bOk) {
        SND_fn_vDestroyCountedArray(pNodes);
        SND_fn_vDestroyCountedArray(pOpenings);
        return vpcellUndo(pZone, &w);
    }

    // Swap in, keeping the old state until the zone checks out.
    SNDNode* pOldNodes = pZone->m_pNodes;
    const uint32_t ulOldNodes = pZone->m_ulNodeCount;
    SNDDynamicOpening* pOldOpenings = pZone->m_pOpenings;
    const uint32_t ulOldOpenings = pZone->m_ulOpeningCount;
    CPointerVector<SNDSurface*> oOldSurfaces;
    // In an incremental update, kept surfaces are the same objects before and after and get
    // redirected to the new nodes, so their former first nodes have to be saved separately.
    CPointerVector<SNDNode*> oOldFirst;
    for (uint32_t s = 0; s < pZone->m_oSurfaces.GetCount(); ++s) {
        oOldSurfaces.Append(pZone->m_oSurfaces[s]);
        oOldFirst.Append(pZone->m_oSurfaces[s]->m_pFirstNode);
    }
    pZone->m_pNodes = pNodes;
    pZone->m_ulNodeCount = ulNodes;
    pZone->m_pOpenings = pOpenings;
    pZone->m_ulOpeningCount = w.oOpenings.GetCount();
    pZone->m_oSurfaces.Clear();
    for (uint32_t s = 0; s < w.oSurfaces.GetCount(); ++s) {
        w.oSurfaces[s]->m_pFirstNode = oFirst[s];
        // Done after the first node is set, as the box has to follow the nodes now linked.
        w.oSurfaces[s]->ComputeBoundingBox();
        pZone->m_oSurfaces.Append(w.oSurfaces[s]);
    }
    // Both calls work on the zone itself, so the new arrays must be in place first. Walls are not
    // built if the integrity check fails.
    if (!pZone->ValidDataIntegrity() || !pZone->BuildWalls()) {
        SND_fn_vDestroyCountedArray(pZone->m_pNodes);
        SND_fn_vDestroyCountedArray(pZone->m_pOpenings);
        pZone->m_pNodes = pOldNodes;
        pZone->m_ulNodeCount = ulOldNodes;
        pZone->m_pOpenings = pOldOpenings;
        pZone->m_ulOpeningCount = ulOldOpenings;
        pZone->m_oSurfaces.Clear();
        for (uint32_t s = 0; s < oOldSurfaces.GetCount(); ++s) {
            oOldSurfaces[s]->m_pFirstNode = oOldFirst[s];
            oOldSurfaces[s]->ComputeBoundingBox();
            pZone->m_oSurfaces.Append(oOldSurfaces[s]);
        }
        // Runs once the old nodes and surfaces are back, so that the walls match them again.
        pZone->BuildWalls();
        // Comes after the zone's surface list is restored, because vpcellUndo destroys the new
        // surfaces that list held.
        return vpcellUndo(pZone, &w);
    }
    // Committed: surfaces of removed cells, the old arrays, removed cells.
    for (uint32_t s = 0; s < oOldSurfaces.GetCount(); ++s)
        if (!vpcellHas(w.oSurfaces, oOldSurfaces[s])) vpcellDestroySurface(oOldSurfaces[s]);
    w.oNewSurfaces.Clear();
    // In an incremental update w.oNodes still points into this array, so it must not be read after
    // this.
    SND_fn_vDestroyCountedArray(pOldNodes);
    SND_fn_vDestroyCountedArray(pOldOpenings);
    for (uint32_t i = 0; i < w.oRemoved.GetCount(); ++i) delete w.oRemoved[i];
    return 1;
}

// Unpacks the words as add count, descriptions, sizes, remove count and remove ids, with the user
// word as the incremental flag. The arrays are read during this call, so they must still exist
// then.
int32_t SND_fn_lApplyZoneCellUpdate(SNDZone* pZone, const uintptr_t* pWords, uintptr_t ulUserWord) {
    return SND_fn_lUpdateBinaryCells(pZone, uint32_t(pWords[0]), reinterpret_cast<const uint8_t* const*>(pWords[1]),
                                     reinterpret_cast<const uint64_t*>(pWords[2]), uint32_t(pWords[3]),
                                     reinterpret_cast<const int32_t*>(pWords[4]), ulUserWord ? 1u : 0u);
}

// ---- Entries ----------------------------------------------------------------------------------------

int32_t VPSP_GetCellId(float fX, float fY, const SNDBinaryAreaDescription* pArea) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    // Takes no lock, because the result depends on the arguments alone. Outside a usable manager
    // the answer is -2, as for a point in no cell.
    const int32_t l = m ? SNDGetBinaryCellId(fX, fY, pArea) : -2;
    VPSP_fn_vLeaveEntry();
    return l;
}

int32_t VPSP_GetBinaryCells(SNDZone* hZone, const SNDBinaryAreaDescription* pTotal,
                            const SNDBinaryAreaDescription* pCurrent, SNDBinaryCellResult* pOut) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    int32_t l = 0;
    if (m) {
        // Null arguments report the same message as a bad handle. The handle is checked against
        // the manager before the zone is read.
        if (!m->IsLoadedZone(hZone) || !pTotal || !pCurrent || !pOut) {
            SND_fn_vDisplayError(0, vpcell_k_szZoneHandle);
        } else {
            // The list of cut states is shared by all zones and relies on this lock.
            m->EnterLock();
            l = SND_fn_lBuildBinaryCells(hZone, *pTotal, *pCurrent, pOut);
            m->LeaveLock();
        }
    }
    // Leaving is called on every path, including when entering gave no manager.
    VPSP_fn_vLeaveEntry();
    return l;
}

void VPSP_ReleaseBinaryCells(SNDZone* hZone, SNDBinaryCellResult* pResult) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    if (m) {
        // The result is required here, although SND_fn_vReleaseBinaryCells itself accepts null.
        if (!pResult || !m->IsLoadedZone(hZone)) {
            SND_fn_vDisplayError(0, vpcell_k_szZoneHandle);
        } else {
            m->EnterLock();
            SND_fn_vReleaseBinaryCells(hZone, pResult);
            m->LeaveLock();
        }
    }
    VPSP_fn_vLeaveEntry();
}

// Releases the cells of several zones and then the array holding them. The array must come from
// the module's allocator, because SND_fn_vFreeSnd frees it, and the caller's pointer is cleared so
// that a second call does nothing.
void VPSP_ReleaseCellData(VPSP_tdstCellData** ppArray, uint32_t ulCount) {
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    if (m && ppArray && *ppArray && ulCount) {
        VPSP_tdstCellData* pArray = *ppArray;
        m->EnterLock();
        // Zones are looked up by id under the lock; an entry whose id finds no zone is passed
        // over.
        for (uint32_t i = 0; i < ulCount; ++i)
            if (SNDZone* pZone = m->FindZoneById(pArray[i].lZoneId))
                SND_fn_vReleaseBinaryCells(pZone, &pArray[i].stCells);
        m->LeaveLock();
        SND_fn_vFreeSnd(pArray);
        *ppArray = nullptr;
    }
    VPSP_fn_vLeaveEntry();
}
