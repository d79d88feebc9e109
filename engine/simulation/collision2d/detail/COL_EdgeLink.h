#pragma once
// Edge links between 2D collision sets: two sets whose walls share an edge
// are joined by a link; each step gathers the disks of either set near the
// shared edge and moves a disk to the other set when its motion crosses it.
// Edges whose other side is not registered yet wait in a list.
//
// An outline is a navigation element; its polygon record is the closed (or
// open) background wall of a set built from it, whose points hold the
// corners relative to that set's offset.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct COL_st_Disk;
struct COL_st_Set;
struct COL_st_Shape;
struct NAV_st_Navshape;

struct COL_st_EdgeLink {
    BAS_st_Array<COL_st_Disk*> stNearA;   // disks of set A near the shared edge
    BAS_st_Array<COL_st_Disk*> stNearB;
    MATH_st_Vector stOffset;              // set B's offset minus set A's
    NAV_st_Navshape* pstOutline;          // the outline whose edge is shared
    COL_st_Set* pstSetA;
    COL_st_Set* pstSetB;
    COL_st_Shape* pstOwner;               // set A's wall holding the edge's corners
    int32_t lEdge;                        // from point lEdge to point lEdge + 1 (mod count)
};

struct COL_st_WaitingEdge {
    COL_st_Set* pstSet;
    NAV_st_Navshape* pstOutline;
    int32_t lEdge;
};

struct COL_st_EdgeLinkTable {
    BAS_st_Array<COL_st_EdgeLink*> stLinks;
    BAS_st_Array<COL_st_WaitingEdge> stWaiting;
};

extern COL_st_EdgeLinkTable* COL_g_pstEdgeLinkTable;

void COL_fn_vCreateEdgeLinkTable();
void COL_fn_vDeleteEdgeLinkTable();
// Frees every link and empties both lists (the 2D world is reset).
void COL_fn_vClearEdgeLinkTable();

// A set got a background wall built from an outline, with a type mask: each
// of the outline's shared edges whose flags share a bit with the mask waits
// for the other side, or is linked to the set that waited for it.
void COL_fn_vRegisterEdgeLinks(COL_st_Shape* pstPolygon, uint32_t ulMask, COL_st_Set* pstSet);
// The outline is gone: its links (also from their sets' link lists) and its
// waiting edges.
void COL_fn_vRemoveOutlineLinks(const NAV_st_Navshape* pstOutline);
// A set goes: its links (also from the other set's link list) and its
// waiting edges.
void COL_fn_vRemoveSetLinks(const COL_st_Set* pstSet);
// Before the iterations of a step: the near-disk lists of a link or of all.
void COL_fn_vCollectEdgeLinkDisks(COL_st_EdgeLink* pstLink);
void COL_fn_vCollectAllEdgeLinkDisks();
// After the iterations: disks whose motion crossed the shared edge change set.
void COL_fn_vTransferEdgeLinkDisks(COL_st_EdgeLink* pstLink);
void COL_fn_vTransferAllEdgeLinkDisks();
// True when each segment's ends lie on both sides of the other's line, in x
// and y (an end on the line counts as a side of its own, so a motion ending
// on an edge crosses it and two segments on one line never cross).
bool COL_fn_bSegmentsCross(const MATH_st_Vector* pstStart, const MATH_st_Vector* pstEnd, const MATH_st_Vector* pstA,
                           const MATH_st_Vector* pstB);

// A new link with both near-disk lists empty (5 reserved each), and filling
// one: its sets, the polygon record holding the edge (its source is the
// outline), the edge index and the offset.
COL_st_EdgeLink* COL_fn_poNewEdgeLink();
void COL_fn_vInitEdgeLink(COL_st_EdgeLink* pstLink, COL_st_Set* pstSetA, COL_st_Set* pstSetB, COL_st_Shape* pstPolygon,
                          int32_t lEdge);
// The other set of a link, and the offset seen from a set.
COL_st_Set* COL_fn_pstOtherLinkSet(const COL_st_EdgeLink* pstLink, const COL_st_Set* pstSet);
MATH_st_Vector COL_fn_stLinkOffsetFrom(const COL_st_EdgeLink* pstLink, const COL_st_Set* pstSet);
void COL_fn_vUpdateLinkOffset(COL_st_EdgeLink* pstLink);
// Both sets, the outline and the edge owner are set.
bool COL_fn_bIsEdgeLinkValid(const COL_st_EdgeLink* pstLink);

void COL_fn_vRelocateEdgeLink(COL_st_EdgeLink* pstLink);
void COL_fn_vRelocateWaitingEdges(BAS_st_Array<COL_st_WaitingEdge>* pstWaiting);
void COL_fn_vRelocateEdgeLinkTable(COL_st_EdgeLinkTable* pstTable);
