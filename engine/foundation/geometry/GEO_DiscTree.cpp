// Disc obstacle tree, push-out and detours.
#include "engine/foundation/geometry/detail/GEO_DiscTree.h"

#include <cfloat>
#include <cmath>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/detail/GEO_Array.h"

// Keeps disc obstacles in a quadtree and uses it to push a disc out of an obstacle or to lay
// detour points around those in a moving disc's path. Adding a disc only marks this shared tree as
// dirty; the push-out and the detour rebuild it when needed, collect candidates by box and then
// test the discs exactly. Nodes hold pointers into the tree's disc array, so direct queries must
// come after a rebuild. Until GEO_fn_vEnsureDiscTree or GEO_fn_vResetDiscTree has created the
// tree, adding, pushing and detouring do nothing.
GEO_st_DiscTree* GEO_g_pstDiscTree = nullptr;

// ---- Small routines ----------------------------------------------------------------------------

void GEO_fn_vSetDisc(GEO_st_Disc* disc, float x, float y, float radius) {
    disc->fX = x;
    disc->fY = y;
    disc->fRadius = radius;
}

// The box starts inside out so that the first disc sets all four sides; left like this, it
// overlaps no ordinary box.
void GEO_fn_vResetBox2D(GEO_st_Box2D* box) {
    *box = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void GEO_fn_vGrowBoxByDisc(GEO_st_Box2D* box, const GEO_st_Disc* d) {
    box->fMinX = std::fmin(box->fMinX, d->fX - d->fRadius);
    box->fMinY = std::fmin(box->fMinY, d->fY - d->fRadius);
    box->fMaxX = std::fmax(box->fMaxX, d->fX + d->fRadius);
    box->fMaxY = std::fmax(box->fMaxY, d->fY + d->fRadius);
}

// The path is straight, so the box around the discs at its two ends also holds every position
// between them.
void GEO_fn_vGrowBoxBySweptDisc(GEO_st_Box2D* box, const GEO_st_SweptDisc* s) {
    const GEO_st_Disc a = {s->fStartX, s->fStartY, s->fRadius}, b = {s->fEndX, s->fEndY, s->fRadius};
    GEO_fn_vGrowBoxByDisc(box, &a);
    GEO_fn_vGrowBoxByDisc(box, &b);
}

bool GEO_fn_bBoxesOverlap2D(const GEO_st_Box2D* a, const GEO_st_Box2D* b) {
    return a->fMinX <= b->fMaxX && b->fMinX <= a->fMaxX && a->fMinY <= b->fMaxY && b->fMinY <= a->fMaxY;
}

// Tests the square around the disc, so it may report a near miss at a corner. A disc of radius 1
// at the origin counts as touching a box that starts at (0.9, 0.9). Callers needing the round
// shape must test again.
bool GEO_fn_bDiscTouchesBox(const GEO_st_Disc* d, const GEO_st_Box2D* box) {
    const GEO_st_Box2D square = {d->fX - d->fRadius, d->fY - d->fRadius, d->fX + d->fRadius, d->fY + d->fRadius};
    return GEO_fn_bBoxesOverlap2D(&square, box);
}

// Gives the overlap depth, 0 for discs that just touch and -1 for discs apart. Radii 2 and 3 with
// centres 4 apart give 1.
float GEO_fn_fDiscPenetration(const GEO_st_Disc* a, const GEO_st_Disc* b) {
    const float dx = a->fX - b->fX, dy = a->fY - b->fY, r = a->fRadius + b->fRadius;
    const float d2 = dx * dx + dy * dy;
    if (r * r < d2) return -1.0f;
    return r - std::sqrt(d2);
}

// Nodes do not store their boxes. Building and querying both derive them through this function, so
// the order of the quadrants must match the child slots.
void GEO_fn_vSplitQuadrants(const GEO_st_Box2D* b, GEO_st_Box2D q[4]) {
    const float cx = (b->fMinX + b->fMaxX) * 0.5f, cy = (b->fMinY + b->fMaxY) * 0.5f;
    q[0] = {b->fMinX, cy, cx, b->fMaxY};  // upper left
    q[1] = {cx, cy, b->fMaxX, b->fMaxY};  // upper right
    q[2] = {b->fMinX, b->fMinY, cx, cy};  // lower left
    q[3] = {cx, b->fMinY, b->fMaxX, cy};  // lower right
}

// Exchanges neighbours until a pass changes nothing. The strict comparison keeps contacts with
// equal parameters in their order and guarantees that the loop ends.
void GEO_fn_vSortContacts(BAS_st_Array<GEO_st_DiscContact>* contacts) {
    GEO_st_DiscContact* c = BAS_fn_pGetData(contacts);
    const uint32_t n = BAS_fn_ulGetCount(contacts);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (uint32_t i = 1; i < n; ++i) {
            if (c[i].fParameter < c[i - 1].fParameter) {
                const GEO_st_DiscContact t = c[i];
                c[i] = c[i - 1];
                c[i - 1] = t;
                swapped = true;
            }
        }
    }
}

// The direction keeps the path's full length, while the normal has length 1 and points to the left
// of travel. fC is chosen so that normal * point + fC is the signed distance from the path's line:
// for a path from (0, 0) to (10, 0), the point (3, 2) gives 2.
void GEO_fn_vMakeSweptDisc(GEO_st_SweptDisc* out, const GEO_st_Disc* start, float endX, float endY) {
    out->fStartX = start->fX;
    out->fStartY = start->fY;
    out->fRadius = start->fRadius;
    out->fEndX = endX;
    out->fEndY = endY;
    out->fDirX = endX - start->fX;
    out->fDirY = endY - start->fY;
    const float len = std::sqrt(out->fDirX * out->fDirX + out->fDirY * out->fDirY);
    if (len > 0.0f) {
        out->fNormalX = -out->fDirY / len;
        out->fNormalY = out->fDirX / len;
    } else {
        out->fNormalX = 0.0f;
        out->fNormalY = 0.0f;
    }
    out->fC = -(out->fNormalX * out->fStartX + out->fNormalY * out->fStartY);
}

float GEO_fn_fSweptDiscContact(const GEO_st_SweptDisc* s, const GEO_st_Disc* d) {
    const float R = s->fRadius + d->fRadius;
    const float dd = s->fDirX * s->fDirX + s->fDirY * s->fDirY;
    if (!(dd > 0.0f)) return -1.0f;  // a path that goes nowhere needs no detour
    // A quick way out for discs too far to the left; those too far to the right are caught by the
    // distance test at the end.
    if (s->fNormalX * d->fX + s->fNormalY * d->fY + s->fC >= R) return -1.0f;
    // t is the disc centre's position along the path, as a fraction of its length. Only the copy
    // tc is clamped for the distance test. The returned t can exceed 1 for a disc just past the
    // end, and a negative one is treated by the caller as no contact.
    const float t = ((d->fX - s->fStartX) * s->fDirX + (d->fY - s->fStartY) * s->fDirY) / dd;
    const float tc = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float qx = s->fStartX + s->fDirX * tc, qy = s->fStartY + s->fDirY * tc;
    const float ex = d->fX - qx, ey = d->fY - qy;
    return ex * ex + ey * ey < R * R ? t : -1.0f;
}

// Adds four points that leave the path, pass beside the disc and return. For a path from (0, 0) to
// (10, 0) with radius 1 and a disc of radius 2 at (5, 1), R = 3 and h is about 2.83, so the points
// are about (2.17, 0), (2.17, -2), (7.83, -2) and (7.83, 0).
void GEO_fn_vAddDetourPoints(const GEO_st_SweptDisc* s, const GEO_st_Disc* d, float t,
                             BAS_st_Array<GEO_st_Point2D>* points) {
    const float len = std::sqrt(s->fDirX * s->fDirX + s->fDirY * s->fDirY);
    if (!(len > 0.0f)) return;
    const float ux = s->fDirX / len, uy = s->fDirY / len, nx = -uy, ny = ux;
    const float R = s->fRadius + d->fRadius;
    // The detour passes on the side of the path away from the disc's centre; a centre exactly on
    // the line is passed on the right.
    const float side = s->fNormalX * d->fX + s->fNormalY * d->fY + s->fC < 0.0f ? 1.0f : -1.0f;
    const float fx = s->fStartX + s->fDirX * t, fy = s->fStartY + s->fDirY * t;
    const float dist = std::sqrt((fx - d->fX) * (fx - d->fX) + (fy - d->fY) * (fy - d->fY));
    float ratio = R > 0.0f ? dist / R : 1.0f;
    // Rounding may push the ratio just above 1, where acos would return NaN.
    ratio = ratio < -1.0f ? -1.0f : (ratio > 1.0f ? 1.0f : ratio);
    // Half the length of the path line inside the circle of radius R around the disc.
    const float h = R * std::sin(std::acos(ratio));
    // Keeps the points from reaching back before the start or past the end of the path.
    const float h1 = std::fmin(h, len * t), h2 = std::fmin(h, len * (1.0f - t));
    const float onPath = side * dist, around = side * R;
    const GEO_st_Point2D p[4] = {
        {d->fX + onPath * nx - h1 * ux, d->fY + onPath * ny - h1 * uy},
        {d->fX + around * nx - h1 * ux, d->fY + around * ny - h1 * uy},
        {d->fX + around * nx + h2 * ux, d->fY + around * ny + h2 * uy},
        {d->fX + onPath * nx + h2 * ux, d->fY + onPath * ny + h2 * uy},
    };
    for (const GEO_st_Point2D& q : p) GEO_fn_pPushArray8(points, q);
}

// ---- Life cycle ------------------------------------------------------------------------------

void GEO_fn_vInitDiscTree(GEO_st_DiscTree* tree) {
    BAS_fn_vInitArray(&tree->stDiscs);
    BAS_fn_vInitArray(&tree->stNodes);
    BAS_fn_vSetCapacity(&tree->stDiscs, GEO_k_DiscTreeInitialCapacity);
    BAS_fn_vSetCapacity(&tree->stNodes, GEO_k_DiscTreeInitialCapacity);
    GEO_fn_vResetBox2D(&tree->stBounds);
    tree->ubDirty = 0;
}

GEO_st_DiscTree* GEO_fn_pCreateDiscTree() {
    GEO_st_DiscTree* tree = static_cast<GEO_st_DiscTree*>(MEM_fn_pvAlloc(sizeof(GEO_st_DiscTree)));
    GEO_fn_vInitDiscTree(tree);
    return tree;
}

void GEO_fn_vEnsureDiscTree() {
    if (!GEO_g_pstDiscTree) GEO_g_pstDiscTree = GEO_fn_pCreateDiscTree();
}

namespace {
// Each node owns its disc list, so this must run before the node array is cleared or freed, or the
// lists would be lost.
void freeNodeLists(GEO_st_DiscTree* tree) {
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&tree->stNodes); ++i)
        BAS_fn_vFreeArray(&BAS_fn_pGetElement(&tree->stNodes, i)->stDiscs);
}
}  // namespace

// Empties the shared tree for reuse, or creates it. With no nodes left, queries return nothing, so
// the old bounds do no harm.
void GEO_fn_vResetDiscTree() {
    if (!GEO_g_pstDiscTree) {
        GEO_g_pstDiscTree = GEO_fn_pCreateDiscTree();
        return;
    }
    GEO_st_DiscTree* tree = GEO_g_pstDiscTree;
    freeNodeLists(tree);
    BAS_fn_vClearArray(&tree->stNodes);
    BAS_fn_vClearArray(&tree->stDiscs);
    tree->ubDirty = 0;
}

// Frees what the tree holds but not the tree object itself.
void GEO_fn_vFreeDiscTree(GEO_st_DiscTree* tree) {
    BAS_fn_vFreeArray(&tree->stDiscs);
    freeNodeLists(tree);
    BAS_fn_vFreeArray(&tree->stNodes);
    tree->ubDirty = 0;
}

// Works on a finished tree, whose child slots hold addresses. The node array is handled first,
// because the loop then reads the nodes through it to adjust their own lists and links.
void GEO_fn_vRelocateDiscTree(GEO_st_DiscTree* tree) {
    if (!MEM_fn_bBeginRelocation(tree)) return;
    BAS_fn_vRelocateArray(&tree->stDiscs);
    BAS_fn_vRelocateArrayData(&tree->stNodes);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&tree->stNodes); ++i) {
        GEO_st_DiscTreeNode* node = BAS_fn_pGetElement(&tree->stNodes, i);
        BAS_fn_vRelocateArray(&node->stDiscs);
        for (auto& child : node->aChildren) MEM_fn_vRelocate(child.pstNode);
    }
}

// ---- Discs -------------------------------------------------------------------------------------

GEO_st_Disc* GEO_fn_pPushDisc(BAS_st_Array<GEO_st_Disc>* discs) {
    return BAS_fn_pAppend(discs);
}

// The append may move the disc array, which would leave the nodes' pointers out of date; the dirty
// flag makes the next push-out or detour rebuild them.
void GEO_fn_vAddDisc(float x, float y, float radius) {
    if (!GEO_g_pstDiscTree) return;
    GEO_fn_vSetDisc(GEO_fn_pPushDisc(&GEO_g_pstDiscTree->stDiscs), x, y, radius);
    GEO_g_pstDiscTree->ubDirty = 1;
}

// ---- Build and queries ---------------------------------------------------------------------------

namespace {

// Builds node `index`, whose disc list is already in place.
void buildNode(GEO_st_DiscTree* tree, uint32_t index, const GEO_st_Box2D& box, uint32_t threshold, int32_t depth,
               int32_t limit) {
    GEO_st_DiscTreeNode* node = BAS_fn_pGetElement(&tree->stNodes, index);
    // While the tree is being built, the slots hold node indices, with -1 for no child.
    for (auto& child : node->aChildren) child.lIndex = -1;
    // The node stays a leaf when it has no more discs than the threshold or the depth limit is
    // reached.
    if (!(BAS_fn_ulGetCount(&node->stDiscs) > threshold && depth < limit)) return;
    GEO_st_Box2D q[4];
    GEO_fn_vSplitQuadrants(&box, q);
    BAS_st_Array<GEO_st_Disc*> lists[4] = {};
    BAS_st_Array<GEO_st_Disc*> kept = {};
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&node->stDiscs); ++i) {
        GEO_st_Disc* d = *BAS_fn_pGetElement(&node->stDiscs, i);
        int only = -1, hits = 0;
        for (int k = 0; k < 4; ++k) {
            if (GEO_fn_bDiscTouchesBox(d, &q[k])) {
                ++hits;
                only = k;
            }
        }
        // A disc goes down only if it touches exactly one quadrant; otherwise it stays here. Each
        // disc therefore sits in one list only, and a query cannot return it twice.
        BAS_fn_ulPushValue(hits == 1 ? &lists[only] : &kept, &d);
    }
    // The old list is released before kept takes its place. This is also the last use of node,
    // since the appends below may move it.
    BAS_fn_vFreeArray(&node->stDiscs);
    node->stDiscs = kept;
    for (int k = 0; k < 4; ++k) {
        if (BAS_fn_ulGetCount(&lists[k]) == 0) continue;
        const uint32_t childIndex = BAS_fn_ulGetCount(&tree->stNodes);
        GEO_st_DiscTreeNode* child = BAS_fn_pAppend(&tree->stNodes);  // may move the node array
        // The child takes over the list's storage, so the local copy must not be freed.
        child->stDiscs = lists[k];
        // The parent is looked up again by index because the append may have moved it.
        BAS_fn_pGetElement(&tree->stNodes, index)->aChildren[k].lIndex = childIndex;
        buildNode(tree, childIndex, q[k], threshold, depth + 1, limit);
    }
}

}  // namespace

void GEO_fn_vBuildDiscTree(GEO_st_DiscTree* tree, uint32_t threshold, int32_t depthLimit) {
    GEO_fn_vResetBox2D(&tree->stBounds);
    const uint32_t n = BAS_fn_ulGetCount(&tree->stDiscs);
    for (uint32_t i = 0; i < n; ++i) GEO_fn_vGrowBoxByDisc(&tree->stBounds, BAS_fn_pGetElement(&tree->stDiscs, i));
    freeNodeLists(tree);
    BAS_fn_vClearArray(&tree->stNodes);
    // The root exists even without discs; its inside-out bounds then make queries stop at once.
    GEO_st_DiscTreeNode* root = BAS_fn_pAppend(&tree->stNodes);
    BAS_fn_vInitArray(&root->stDiscs);
    BAS_fn_vSetCapacity(&root->stDiscs, n);
    for (uint32_t i = 0; i < n; ++i) {
        // These addresses hold as long as the disc array is left alone, which is the case
        // throughout the build.
        GEO_st_Disc* d = BAS_fn_pGetElement(&tree->stDiscs, i);
        BAS_fn_ulPushValue(&root->stDiscs, &d);
    }
    buildNode(tree, 0, tree->stBounds, threshold, 0, depthLimit);
    // Link: indices become addresses now that the node array stays put.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&tree->stNodes); ++i) {
        for (auto& child : BAS_fn_pGetElement(&tree->stNodes, i)->aChildren) {
            const intptr_t k = child.lIndex;
            child.pstNode = k < 0 ? nullptr : BAS_fn_pGetElement(&tree->stNodes, static_cast<uint32_t>(k));
        }
    }
    tree->ubDirty = 0;
}

// Does nothing on a clean tree, so callers can run it before each query at little cost.
void GEO_fn_vRebuildDiscTree(GEO_st_DiscTree* tree) {
    if (tree->ubDirty) GEO_fn_vBuildDiscTree(tree, GEO_k_DiscTreeSplitThreshold, GEO_k_DiscTreeDepthLimit);
}

// Appends all discs of the nodes whose boxes meet the query, without testing the discs one by one,
// so the result is a list of candidates.
void GEO_fn_vQueryDiscTree(BAS_st_Array<GEO_st_Disc*>* result, const GEO_st_Box2D* query,
                           const GEO_st_DiscTreeNode* node, const GEO_st_Box2D* nodeBox) {
    // A disc handed down touches no sibling quadrant and so lies wholly inside its node's box.
    // Skipping a box apart from the query therefore loses nothing.
    if (!GEO_fn_bBoxesOverlap2D(query, nodeBox)) return;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&node->stDiscs); ++i)
        BAS_fn_ulPushValue(result, BAS_fn_pGetElement(&node->stDiscs, i));
    GEO_st_Box2D q[4];
    GEO_fn_vSplitQuadrants(nodeBox, q);
    for (int k = 0; k < 4; ++k)
        if (node->aChildren[k].pstNode) GEO_fn_vQueryDiscTree(result, query, node->aChildren[k].pstNode, &q[k]);
}

void GEO_fn_vQueryDiscTreeRoot(BAS_st_Array<GEO_st_Disc*>* result, const GEO_st_Box2D* query,
                               const GEO_st_DiscTree* tree) {
    BAS_fn_vClearArray(result);
    if (BAS_fn_ulGetCount(&tree->stNodes) == 0) return;
    GEO_fn_vQueryDiscTree(result, query, BAS_fn_pGetElement(&tree->stNodes, 0), &tree->stBounds);
}

// Moves the disc out of the first candidate it overlaps and then stops, so one call corrects at
// most one overlap.
void GEO_fn_vPushOutOfDiscs(GEO_st_Disc* a) {
    GEO_st_DiscTree* tree = GEO_g_pstDiscTree;
    if (!tree) return;
    GEO_fn_vRebuildDiscTree(tree);
    BAS_st_Array<GEO_st_Disc*> candidates = {};
    BAS_fn_vSetCapacity(&candidates, 10);
    const GEO_st_Box2D square = {a->fX - a->fRadius, a->fY - a->fRadius, a->fX + a->fRadius, a->fY + a->fRadius};
    GEO_fn_vQueryDiscTreeRoot(&candidates, &square, tree);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&candidates); ++i) {
        const GEO_st_Disc* d = *BAS_fn_pGetElement(&candidates, i);
        const float dx = a->fX - d->fX, dy = a->fY - d->fY, r = a->fRadius + d->fRadius;
        const float d2 = dx * dx + dy * dy;
        if (!(r * r > d2)) continue;
        const float dist = std::sqrt(d2), p = r - dist;
        if (!(p > 0.0f)) continue;
        // Centres closer than 0.01 give no dependable direction, and dist could be zero in the
        // division.
        if (d2 >= 0.0001f) {
            // The extra 1e-6 leaves a small gap. With both radii 2 and a at (3, 0) from a disc at
            // the origin, p = 1 and a ends near x = 4.000001.
            const float k = (p + 1e-6f) / dist;
            a->fX += dx * k;
            a->fY += dy * k;
        } else {
            a->fY += p + 0.0001f;  // centres nearly equal: leave upwards
        }
        break;
    }
    BAS_fn_vFreeArray(&candidates);
}

// Fills points with the way around the discs in the path. The list stays empty when nothing is in
// the way, even with addEnds set, so callers must read an empty list as a clear path.
void GEO_fn_vDetourAroundDiscs(const GEO_st_SweptDisc* s, BAS_st_Array<GEO_st_Point2D>* points, bool addEnds) {
    BAS_fn_vClearArray(points);
    GEO_st_DiscTree* tree = GEO_g_pstDiscTree;
    if (!tree) return;
    GEO_fn_vRebuildDiscTree(tree);
    GEO_st_Box2D box;
    GEO_fn_vResetBox2D(&box);
    GEO_fn_vGrowBoxBySweptDisc(&box, s);
    BAS_st_Array<GEO_st_Disc*> candidates = {};
    GEO_fn_vQueryDiscTreeRoot(&candidates, &box, tree);
    BAS_st_Array<GEO_st_DiscContact> contacts = {};
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&candidates); ++i) {
        GEO_st_Disc* d = *BAS_fn_pGetElement(&candidates, i);
        const float t = GEO_fn_fSweptDiscContact(s, d);
        if (t >= 0.0f) {
            const GEO_st_DiscContact c = {t, d};
            GEO_fn_pPushArray8(&contacts, c);
        }
    }
    if (BAS_fn_ulGetCount(&contacts) > 0) {
        if (addEnds) {
            const GEO_st_Point2D start = {s->fStartX, s->fStartY};
            GEO_fn_pPushArray8(points, start);
        }
        // Contacts arrive in tree order; sorting by position along the path puts the detour points
        // in the order of travel.
        GEO_fn_vSortContacts(&contacts);
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&contacts); ++i) {
            const GEO_st_DiscContact* c = BAS_fn_pGetElement(&contacts, i);
            GEO_fn_vAddDetourPoints(s, c->pstDisc, c->fParameter, points);
        }
        if (addEnds) {
            const GEO_st_Point2D end = {s->fEndX, s->fEndY};
            GEO_fn_pPushArray8(points, end);
        }
    }
    BAS_fn_vFreeArray(&contacts);
    BAS_fn_vFreeArray(&candidates);
}
