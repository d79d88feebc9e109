// Edge links between 2D collision sets.
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"

#include <cstring>
#include <initializer_list>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"

// Joins neighbouring sets along shared outline edges, and moves a disk from one set to the other
// when its step crosses such an edge. Registration works in pairs: the first of two neighbouring
// outlines leaves a waiting entry, and the second finds it and makes the link, which the table
// owns and both sets list. Collecting then fills each link's near lists with the disks around its
// edge, and transferring tests the motion of just those disks, so it depends on a collect made
// before. Removing an outline or a set drops its links and waiting entries.
COL_st_EdgeLinkTable* COL_g_pstEdgeLinkTable = nullptr;

namespace {

int edgelink_Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// Sign of (q - p) x (r - p) in x and y.
int edgelink_Side(const MATH_st_Vector& p, const MATH_st_Vector& q, const MATH_st_Vector& r) {
    // 1 means that r lies counter-clockwise of the direction from p to q, -1 clockwise, and 0
    // exactly on the line. There is no tolerance, and z plays no part.
    return edgelink_Sign((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
}

void edgelink_Free(COL_st_EdgeLink* l) {
    BAS_fn_vFreeArray(&l->stNearA);
    BAS_fn_vFreeArray(&l->stNearB);
    MEM_fn_vFree(l);
}

// Takes the link at index i out of its sets' link lists and the table, frees it.
void edgelink_Drop(uint32_t i) {
    COL_st_EdgeLink* l = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, i);
    // The sets list the link by plain pointer, so they must let go of it before it is freed. A
    // link with one set on both sides is taken out once.
    if (l->pstSetA) COL_fn_vRemoveLinkFromSet(l->pstSetA, l);
    if (l->pstSetB && l->pstSetB != l->pstSetA) COL_fn_vRemoveLinkFromSet(l->pstSetB, l);
    BAS_fn_vSwapRemoveAt(&COL_g_pstEdgeLinkTable->stLinks, i);
    edgelink_Free(l);
}

// The edge's corners in the world: the owner's points are relative to set A.
bool edgelink_Corners(const COL_st_EdgeLink* l, MATH_st_Vector* c0, MATH_st_Vector* c1) {
    if (!COL_fn_bIsEdgeLinkValid(l)) return false;
    const uint32_t count = COL_fn_ulShapePointCount(l->pstOwner);
    // An edge number outside the shape's points gives false, like an incomplete link; collecting
    // and transferring then leave the link alone.
    if (count < 2 || l->lEdge < 0 || static_cast<uint32_t>(l->lEdge) >= count) return false;
    const MATH_st_Vector& o = l->pstSetA->stOffset;
    const COL_st_ShapePoint* p0 = COL_fn_pstShapePoint(l->pstOwner, static_cast<uint32_t>(l->lEdge));
    const COL_st_ShapePoint* p1 = COL_fn_pstShapePoint(l->pstOwner, static_cast<uint32_t>(l->lEdge) + 1);
    *c0 = {p0->x + o.x, p0->y + o.y, p0->z + o.z};
    *c1 = {p1->x + o.x, p1->y + o.y, p1->z + o.z};
    return true;
}

void edgelink_CollectSide(COL_st_Set* s, BAS_st_Array<COL_st_Disk*>* near, const MATH_st_Vector& c0,
                          const MATH_st_Vector& c1, float reach2) {
    const float ex = c1.x - c0.x, ey = c1.y - c0.y;
    const float len2 = ex * ex + ey * ey;
    for (uint32_t i = 0; i < s->stDisks.m_ulCount; ++i) {
        COL_st_Disk* d = *BAS_fn_pGetElement(&s->stDisks, i);
        const MATH_st_Vector p = COL_fn_stDiskWorldPosition(d);
        const float ax = p.x - c0.x, ay = p.y - c0.y;
        const float bx = p.x - c1.x, by = p.y - c1.y;
        // Starts with the squared distance to the nearer corner, which is the answer when the disk
        // lies beyond either end of the edge.
        float d2 = ax * ax + ay * ay;
        if (bx * bx + by * by < d2) d2 = bx * bx + by * by;
        // This is the position along the edge scaled by len2, so the foot of the perpendicular
        // lies between the corners just when t is from 0 to len2, without a division.
        const float t = ax * ex + ay * ey;
        // A zero-length edge has no line: its corners alone count.
        if (len2 > 0.0f && t >= 0.0f && t <= len2) {
            const float cross = ax * ey - ay * ex;
            // With corners (0,0) and (4,0) and a disk at (1,3), the nearer corner gives 10. t is 4
            // of 16, so the line counts: cross is -12, and 144 / 16 gives 9, the squared distance
            // to the edge.
            const float line2 = cross * cross / len2;
            if (line2 < d2) d2 = line2;
        }
        if (d2 <= reach2) BAS_fn_ulPushValue(near, &d);
    }
}

void edgelink_MoveDisk(COL_st_Disk* d, COL_st_Set* from, COL_st_Set* to) {
    // The step start moves with the position, so that a later link of the
    // same pass sees the same motion in the world.
    const MATH_st_Vector& of = from->stOffset;
    const MATH_st_Vector& ot = to->stOffset;
    // The same world point in the other set's terms: a start of 1 in a set at 10 becomes 7 in a
    // set at 4, and both mean 11.
    d->stStepStart = {d->stStepStart.x + of.x - ot.x, d->stStepStart.y + of.y - ot.y,
                      d->stStepStart.z + of.z - ot.z};
    BAS_fn_ulFindAndSwapRemove(&from->stDisks, &d);
    COL_fn_vChangeDiskSet(d, to);
    BAS_fn_ulPushValue(&to->stDisks, &d);
    // The next collect takes its reach from this value, so it must cover the newcomer.
    if (d->fOuterRadius > to->fLargestOuterRadius) to->fLargestOuterRadius = d->fOuterRadius;
}

}  // namespace

void COL_fn_vCreateEdgeLinkTable() {
    if (COL_g_pstEdgeLinkTable) return;
    auto* t = static_cast<COL_st_EdgeLinkTable*>(MEM_fn_pvAlloc(sizeof(COL_st_EdgeLinkTable)));
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    BAS_fn_vSetCapacity(&t->stLinks, 10);
    BAS_fn_vSetCapacity(&t->stWaiting, 10);
    COL_g_pstEdgeLinkTable = t;
}

void COL_fn_vClearEdgeLinkTable() {
    COL_st_EdgeLinkTable* t = COL_g_pstEdgeLinkTable;
    if (!t) return;
    for (uint32_t i = t->stLinks.m_ulCount; i-- > 0;) edgelink_Drop(i);
    // The arrays go but the record stays, so the global pointer still stands after a reset.
    // Waiting entries own nothing and need no release of their own.
    BAS_fn_vFreeArray(&t->stLinks);
    BAS_fn_vFreeArray(&t->stWaiting);
}

void COL_fn_vDeleteEdgeLinkTable() {
    if (!COL_g_pstEdgeLinkTable) return;
    COL_fn_vClearEdgeLinkTable();
    MEM_fn_vFree(COL_g_pstEdgeLinkTable);
    COL_g_pstEdgeLinkTable = nullptr;
}

COL_st_EdgeLink* COL_fn_poNewEdgeLink() {
    auto* l = static_cast<COL_st_EdgeLink*>(MEM_fn_pvAlloc(sizeof(COL_st_EdgeLink)));
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
    BAS_fn_vSetCapacity(&l->stNearA, 5);
    BAS_fn_vSetCapacity(&l->stNearB, 5);
    return l;
}

void COL_fn_vInitEdgeLink(COL_st_EdgeLink* l, COL_st_Set* pstSetA, COL_st_Set* pstSetB, COL_st_Shape* pstPolygon,
                          int32_t lEdge) {
    l->pstSetA = pstSetA;
    l->pstSetB = pstSetB;
    l->pstOwner = pstPolygon;
    // Kept so that COL_fn_vRemoveOutlineLinks can find the link by its outline. Without a polygon
    // it is null, and the link then counts as not valid.
    l->pstOutline = pstPolygon ? pstPolygon->pstSource : nullptr;
    l->lEdge = lEdge;
    l->stOffset = {0.0f, 0.0f, 0.0f};
    COL_fn_vUpdateLinkOffset(l);
}

bool COL_fn_bIsEdgeLinkValid(const COL_st_EdgeLink* l) {
    return l && l->pstSetA && l->pstSetB && l->pstOutline && l->pstOwner;
}

void COL_fn_vUpdateLinkOffset(COL_st_EdgeLink* l) {
    if (!l->pstSetA || !l->pstSetB) return;
    // Set B's offset as seen from set A. It is a copy, so it has to be computed again whenever
    // either set's offset changes.
    l->stOffset = {l->pstSetB->stOffset.x - l->pstSetA->stOffset.x, l->pstSetB->stOffset.y - l->pstSetA->stOffset.y,
                   l->pstSetB->stOffset.z - l->pstSetA->stOffset.z};
}

COL_st_Set* COL_fn_pstOtherLinkSet(const COL_st_EdgeLink* l, const COL_st_Set* s) {
    // A set that is neither A nor B gets A back, so s should be one of the two.
    return l->pstSetA == s ? l->pstSetB : l->pstSetA;
}

MATH_st_Vector COL_fn_stLinkOffsetFrom(const COL_st_EdgeLink* l, const COL_st_Set* s) {
    if (l->pstSetA == s) return l->stOffset;
    // From B's side the sign turns: with A at x 10 and B at x 14, A gets 4 and B gets -4.
    return {-l->stOffset.x, -l->stOffset.y, -l->stOffset.z};
}

void COL_fn_vRegisterEdgeLinks(COL_st_Shape* pstPolygon, uint32_t ulMask, COL_st_Set* pstSet) {
    COL_st_EdgeLinkTable* t = COL_g_pstEdgeLinkTable;
    const COL_st_NavshapeServices& n = COL_g_stNavshapeServices;
    if (!t || !pstPolygon || !pstPolygon->pstSource || !pstSet) return;
    NAV_st_Navshape* outline = pstPolygon->pstSource;
    const uint32_t count = n.m_pfnNodeCount(outline);
    for (uint32_t k = 0; k < count; ++k) {
        if (!(n.m_pfnNodeTypeFlags(outline, k) & ulMask)) continue;
        const void* neighbour = n.m_pfnNodeNeighbour(outline, k);
        if (!neighbour) continue;
        // A record with nothing on its far side has no other side to wait for.
        const NAV_st_Navshape* other = n.m_pfnNeighbourOtherElement(neighbour, outline);
        if (!other) continue;
        // The match is by outline alone, not by edge number: the first entry the neighbour left is
        // taken.
        uint32_t j = 0;
        while (j < t->stWaiting.m_ulCount && BAS_fn_pGetElement(&t->stWaiting, j)->pstOutline != other) ++j;
        if (j == t->stWaiting.m_ulCount) {
            // The neighbour has left no entry, so this edge waits for it to register.
            const COL_st_WaitingEdge w{pstSet, outline, static_cast<int32_t>(k)};
            BAS_fn_ulPushValue(&t->stWaiting, &w);
            continue;
        }
        // The edge runs from node k to the next one, wrapping at the end: of 4 nodes, k = 3 looks
        // at node 0. If that node has no neighbour, no link is made and the waiting entry stays.
        if (!n.m_pfnNodeNeighbour(outline, (k + 1) % count)) continue;
        COL_st_Set* waitingSet = BAS_fn_pGetElement(&t->stWaiting, j)->pstSet;
        // Inside one set there is nothing to transfer, so no link is made, but the waiting entry
        // is used up all the same.
        if (waitingSet != pstSet) {
            COL_st_EdgeLink* l = COL_fn_poNewEdgeLink();
            // The polygon's own set becomes A, because edgelink_Corners adds set A's offset to the
            // polygon's points.
            COL_fn_vInitEdgeLink(l, pstSet, waitingSet, pstPolygon, static_cast<int32_t>(k));
            BAS_fn_ulPushValue(&t->stLinks, &l);
            COL_fn_vAddLinkToSet(pstSet, l);
            COL_fn_vAddLinkToSet(waitingSet, l);
        }
        BAS_fn_vSwapRemoveAt(&t->stWaiting, j);
    }
}

void COL_fn_vRemoveOutlineLinks(const NAV_st_Navshape* pstOutline) {
    COL_st_EdgeLinkTable* t = COL_g_pstEdgeLinkTable;
    if (!t) return;
    // Runs from last to first because a swap remove fills the gap with the last entry. Of 4 links,
    // dropping index 1 moves index 3 there, which has been looked at already; walking up would
    // skip it.
    for (uint32_t i = t->stLinks.m_ulCount; i-- > 0;)
        if ((*BAS_fn_pGetElement(&t->stLinks, i))->pstOutline == pstOutline) edgelink_Drop(i);
    for (uint32_t i = t->stWaiting.m_ulCount; i-- > 0;)
        if (BAS_fn_pGetElement(&t->stWaiting, i)->pstOutline == pstOutline) BAS_fn_vSwapRemoveAt(&t->stWaiting, i);
}

void COL_fn_vRemoveSetLinks(const COL_st_Set* pstSet) {
    COL_st_EdgeLinkTable* t = COL_g_pstEdgeLinkTable;
    if (!t) return;
    for (uint32_t i = t->stLinks.m_ulCount; i-- > 0;) {
        const COL_st_EdgeLink* l = *BAS_fn_pGetElement(&t->stLinks, i);
        if (l->pstSetA == pstSet || l->pstSetB == pstSet) edgelink_Drop(i);
    }
    for (uint32_t i = t->stWaiting.m_ulCount; i-- > 0;)
        if (BAS_fn_pGetElement(&t->stWaiting, i)->pstSet == pstSet) BAS_fn_vSwapRemoveAt(&t->stWaiting, i);
}

void COL_fn_vCollectEdgeLinkDisks(COL_st_EdgeLink* l) {
    // Cleared before the corners are asked for, so a link that gives none ends with empty lists
    // and not with old disks.
    BAS_fn_vClearArray(&l->stNearA);
    BAS_fn_vClearArray(&l->stNearB);
    MATH_st_Vector c0, c1;
    if (!edgelink_Corners(l, &c0, &c1)) return;
    // Uses the sets' largest radii, not each disk's own: with 1 and 2 the reach is 3, and squared
    // distances up to 9 are taken.
    const float reach = l->pstSetA->fLargestOuterRadius + l->pstSetB->fLargestOuterRadius;
    edgelink_CollectSide(l->pstSetA, &l->stNearA, c0, c1, reach * reach);
    edgelink_CollectSide(l->pstSetB, &l->stNearB, c0, c1, reach * reach);
}

void COL_fn_vTransferEdgeLinkDisks(COL_st_EdgeLink* l) {
    MATH_st_Vector c0, c1;
    if (!edgelink_Corners(l, &c0, &c1)) return;
    for (BAS_st_Array<COL_st_Disk*>* near : {&l->stNearA, &l->stNearB}) {
        for (uint32_t i = 0; i < near->m_ulCount; ++i) {
            COL_st_Disk* d = *BAS_fn_pGetElement(near, i);
            if (!d->pstSet) continue;
            const MATH_st_Vector& o = d->pstSet->stOffset;
            // Start and position are both relative to the disk's present set. An earlier link of
            // the pass may have changed that set, so the offset is read afresh.
            const MATH_st_Vector from{d->stStepStart.x + o.x, d->stStepStart.y + o.y, d->stStepStart.z + o.z};
            const MATH_st_Vector to = COL_fn_stDiskWorldPosition(d);
            if (!COL_fn_bSegmentsCross(&from, &to, &c0, &c1)) continue;
            // The first corner to the right of the motion: the disk went from A to B.
            if (edgelink_Side(from, to, c0) < 0) {
                // For a motion from (0,0) to (0,2) with c0 at (1,1) and c1 at (-1,1), the side of
                // c0 is -1, so the disk leaves A for B. The set is compared first, so a disk
                // already in B stays there.
                if (d->pstSet == l->pstSetA) edgelink_MoveDisk(d, l->pstSetA, l->pstSetB);
            } else if (d->pstSet == l->pstSetB) {
                edgelink_MoveDisk(d, l->pstSetB, l->pstSetA);
            }
        }
    }
}

void COL_fn_vCollectAllEdgeLinkDisks() {
    if (!COL_g_pstEdgeLinkTable) return;
    for (uint32_t i = 0; i < COL_g_pstEdgeLinkTable->stLinks.m_ulCount; ++i)
        COL_fn_vCollectEdgeLinkDisks(*BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, i));
}

void COL_fn_vTransferAllEdgeLinkDisks() {
    if (!COL_g_pstEdgeLinkTable) return;
    for (uint32_t i = 0; i < COL_g_pstEdgeLinkTable->stLinks.m_ulCount; ++i)
        COL_fn_vTransferEdgeLinkDisks(*BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, i));
}

bool COL_fn_bSegmentsCross(const MATH_st_Vector* a0, const MATH_st_Vector* a1, const MATH_st_Vector* b0,
                           const MATH_st_Vector* b1) {
    // Signs need only differ, not be opposite, so a motion that ends or starts exactly on the
    // edge's line can count as crossing. One without length gives equal signs and does not cross,
    // nor do two segments on the same line.
    return edgelink_Side(*b0, *b1, *a0) != edgelink_Side(*b0, *b1, *a1) &&
           edgelink_Side(*a0, *a1, *b0) != edgelink_Side(*a0, *a1, *b1);
}

void COL_fn_vRelocateEdgeLink(COL_st_EdgeLink* l) {
    if (!l || !MEM_fn_bBeginRelocation(l)) return;
    BAS_fn_vRelocateArray(&l->stNearA);
    BAS_fn_vRelocateArray(&l->stNearB);
    // The outline is navigation's record: only the pointer is translated here.
    MEM_fn_vRelocate(l->pstOutline);
    MEM_fn_vRelocate(l->pstSetA);
    MEM_fn_vRelocate(l->pstSetB);
    MEM_fn_vRelocate(l->pstOwner);
}

void COL_fn_vRelocateWaitingEdges(BAS_st_Array<COL_st_WaitingEdge>* w) {
    if (!w) return;
    BAS_fn_vRelocateArray(w, &COL_st_WaitingEdge::pstSet);
    for (uint32_t i = 0; i < w->m_ulCount; ++i) MEM_fn_vRelocate(BAS_fn_pGetElement(w, i)->pstOutline);
}

void COL_fn_vRelocateEdgeLinkTable(COL_st_EdgeLinkTable* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    // The pointers in the array are translated first, because the loop reaches each link through
    // them.
    BAS_fn_vRelocateArray(&t->stLinks);
    for (uint32_t i = 0; i < t->stLinks.m_ulCount; ++i) COL_fn_vRelocateEdgeLink(*BAS_fn_pGetElement(&t->stLinks, i));
    COL_fn_vRelocateWaitingEdges(&t->stWaiting);
}
