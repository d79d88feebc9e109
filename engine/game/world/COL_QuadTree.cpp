/*
 * Sorts a world's objects into a seven-level quadtree over the x-y plane, so that a view can
 * accept or reject groups of them by node. Object bounds are requested first and applied later as
 * a resize; the link update then stores in each placed object's m_ulChangeFlags a word naming a
 * node and a small block of cells from it. Classification writes a class per view into the nodes,
 * and the queries combine the classes of a link's cells. The same view bytes also carry an age and
 * a visible mark, set from occlusion answers and counted down by the ageing pass.
 */
#include "engine/game/world/detail/COL_QuadTree.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

// Set by COL_fn_vClassifyQuadTree and read by the marking and visual queries, which take no tree
// argument. It therefore names the tree classified last; the world keeps the ownership.
COL_st_QuadTree* COL_g_pstCurrentQuadTree = nullptr;
GDRV_st_Frustum* COL_g_pstQuadTreeView = nullptr;

namespace {

// First node of each level, and the end of the last one.
constexpr uint32_t kQtLevelStart[COL_k_QuadMaxLevels + 1] = {1, 2, 6, 22, 86, 342, 1366, 5462};
// Node rectangles are stored as int16_t. The symmetric limit lets a clamped edge be stored without
// wrapping.
constexpr int32_t kQtCoordLimit = 32767;
// Half side of the square used when no drawn object supplies a box.
constexpr float kQtDefaultBound = 1200.0f;

// Children of a node are four consecutive indexes, and the levels follow one another: node 1 has 2
// to 5, node 2 has 6 to 9 and node 5 has 18 to 21, the last of its level.
inline uint32_t QtFirstChildIndex(uint32_t node) { return 4 * node - 2; }
// Subdivision and placement must split at the same line, so both use this midpoint. The shift
// rounds down, not towards zero: -3 and 0 give -2.
inline int32_t QtMid(int32_t a, int32_t b) { return (a + b) >> 1; }

inline uint32_t QtNode(uint32_t link) {
    const uint32_t node = link & COL_k_QuadLinkNodeMask;
    // A word that names no node counts as the outside node.
    return node < COL_k_QuadNodeCount ? node : 0;
}
inline uint32_t QtShape(uint32_t link) { return (link & COL_k_QuadLinkShapeMask) >> COL_k_QuadLinkShapeShift; }
// The low two bits of a shape are the columns less one, the next two the rows less one. Shape 1 is
// two cells side by side, 4 two cells one above the other, 5 a two-by-two block. The node is the
// block's upper left cell.
inline uint32_t QtLink(uint32_t node, uint32_t shape, bool inGrandparent) {
    return node | (shape << COL_k_QuadLinkShapeShift) | (inGrandparent ? COL_k_QuadLinkInGrandparent : 0u);
}
// For the root and its four children this ends at node 0, whose parent is also 0. Its class stays
// cut, so the grandparent shortcut settles nothing there.
inline uint32_t QtGrandparent(const COL_st_QuadTree* t, uint32_t node) {
    return t->astNodes[t->astNodes[node].uwParent].uwParent;
}

// A float truncated towards zero into an int32, kept well inside the range
// (beyond it every rectangle test answers the same); NaN counts as 0.
int32_t QtTrunc(float v) {
    // NaN is the one value unequal to itself. It and huge values must be caught before the cast,
    // which is undefined for them.
    if (!(v == v)) return 0;
    if (v > 1.0e6f) return 1000000;
    if (v < -1.0e6f) return -1000000;
    return static_cast<int32_t>(v);
}
// Integer division truncates towards zero, so negatives are rounded up in magnitude first: -1
// gives -128, -128 stays -128 and 130 gives 128.
inline int32_t QtFloor128(int32_t v) { return v >= 0 ? (v / 128) * 128 : -(((-v) + 127) / 128) * 128; }
inline int32_t QtClampCoord(int32_t v) {
    return v < -kQtCoordLimit ? -kQtCoordLimit : (v > kQtCoordLimit ? kQtCoordLimit : v);
}

// Rectangles and first children below a node, down to the last level; the
// leaves of that level get first child 0.
void QtSubdivide(COL_st_QuadTree* t, uint32_t levels) {
    // Parents come before children, since a child's rectangle is cut from its parent's. The loop
    // also covers levels deeper than asked for, which resets first children left by an earlier,
    // deeper build.
    for (uint32_t level = 0; level < COL_k_QuadMaxLevels; ++level) {
        for (uint32_t n = kQtLevelStart[level]; n < kQtLevelStart[level + 1]; ++n) {
            COL_st_QuadNode& node = t->astNodes[n];
            // The argument is a count of levels: with 1 the root itself becomes a leaf. Placement
            // stops where the first child is 0.
            if (level + 1 >= levels) {
                node.uwFirstChild = 0;
                continue;
            }
            const uint32_t c = QtFirstChildIndex(n);
            node.uwFirstChild = static_cast<uint16_t>(c);
            // Bit 0 of k picks the column and bit 1 the row, and siblings share the middle line. A
            // root from -1200 to 1200 gives child 3 the range 0 to 1200 on both axes.
            const int32_t mx = QtMid(node.wX0, node.wX1), my = QtMid(node.wY0, node.wY1);
            const int32_t xs[3] = {node.wX0, mx, node.wX1}, ys[3] = {node.wY0, my, node.wY1};
            for (uint32_t k = 0; k < 4; ++k) {
                COL_st_QuadNode& child = t->astNodes[c + k];
                child.wX0 = static_cast<int16_t>(xs[k & 1]);
                child.wX1 = static_cast<int16_t>(xs[(k & 1) + 1]);
                child.wY0 = static_cast<int16_t>(ys[k >> 1]);
                child.wY1 = static_cast<int16_t>(ys[(k >> 1) + 1]);
            }
        }
    }
}

// Parents and neighbours depend only on the nodes' places: node (column, row)
// of a level has its right neighbour at (column + 1, row) and its lower one at
// (column, row + 1), none past the level's edge.
void QtLinkNeighbours(COL_st_QuadTree* t) {
    // The place table below is sized for the last of seven levels, whose side is 1 << 6 = 64
    // cells. Another level would overflow it.
    static_assert(COL_k_QuadMaxLevels == 7);
    uint16_t columns[COL_k_QuadNodeCount];
    uint16_t rows[COL_k_QuadNodeCount];
    columns[1] = rows[1] = 0;
    t->astNodes[1].uwParent = 0;
    for (uint32_t level = 0; level < COL_k_QuadMaxLevels; ++level) {
        const uint32_t side = 1u << level;
        // The level's nodes by place, to find neighbours.
        uint16_t byPlace[64 * 64];
        // The whole level is entered before any neighbour is looked up, because index order is not
        // row order: the right neighbour of node 7 is node 10, under another parent.
        for (uint32_t n = kQtLevelStart[level]; n < kQtLevelStart[level + 1]; ++n)
            byPlace[rows[n] * side + columns[n]] = static_cast<uint16_t>(n);
        for (uint32_t n = kQtLevelStart[level]; n < kQtLevelStart[level + 1]; ++n) {
            COL_st_QuadNode& node = t->astNodes[n];
            const uint32_t column = columns[n], row = rows[n];
            node.uwRight = column + 1 < side ? byPlace[row * side + column + 1] : 0;
            node.uwLower = row + 1 < side ? byPlace[(row + 1) * side + column] : 0;
            // Nodes of the last level have no children. Those of node 1366 would start at 5462,
            // the end of the numbered levels.
            if (level + 1 == COL_k_QuadMaxLevels) continue;
            const uint32_t c = QtFirstChildIndex(n);
            for (uint32_t k = 0; k < 4; ++k) {
                t->astNodes[c + k].uwParent = static_cast<uint16_t>(n);
                columns[c + k] = static_cast<uint16_t>(2 * columns[n] + (k & 1));
                rows[c + k] = static_cast<uint16_t>(2 * rows[n] + (k >> 1));
            }
        }
    }
}

// The casts do not check the range: callers pass edges already inside the coordinate limit.
void QtSetRoot(COL_st_QuadTree* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    COL_st_QuadNode& root = t->astNodes[COL_k_QuadRoot];
    root.wX0 = static_cast<int16_t>(x0);
    root.wY0 = static_cast<int16_t>(y0);
    root.wX1 = static_cast<int16_t>(x1);
    root.wY1 = static_cast<int16_t>(y1);
}

// The zero fill also gives node 0 its parent, neighbours and first child of 0, which the walks
// over blocks and ancestors rely on to stop.
void QtInitialBuild(COL_st_QuadTree* t) {
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    COL_st_QuadNode& outside = t->astNodes[0];
    outside.wX0 = outside.wY0 = -kQtCoordLimit;
    outside.wX1 = outside.wY1 = kQtCoordLimit;
    // An object whose link is 0 reads the class of this node, so it answers cut. Classification
    // starts at the root and marking skips node 0, so this class stays as set.
    std::memset(outside.aucViews, COL_k_QuadCut, sizeof outside.aucViews);
    QtSetRoot(t, -1200, -1200, 1200, 1200);
    QtSubdivide(t, COL_k_QuadMaxLevels);
    // Done once per tree. A resize changes rectangles and depth but not the places of the nodes,
    // so parents and neighbours stay valid.
    QtLinkNeighbours(t);
}

// ---- Blocks ----------------------------------------------------------------------
// Calls visit(node) for every cell of the link's block, row by row; false from
// visit ends the walk. A row or column that runs out of neighbours ends early.
template <class Visit>
void QtForEachCell(const COL_st_QuadTree* t, uint32_t link, Visit visit) {
    // Shape 13, for example, decodes to four rows of two columns.
    const uint32_t shape = QtShape(link);
    const uint32_t rows = (shape >> 2) + 1, columns = (shape & 3) + 1;
    uint32_t rowStart = QtNode(link);
    // The first row and first cell are taken even when the node is 0, so a link to the outside
    // node visits it once. Later on, 0 means that no neighbour is left.
    for (uint32_t r = 0; r < rows && (r == 0 || rowStart != 0); ++r) {
        uint32_t cell = rowStart;
        for (uint32_t c = 0; c < columns && (c == 0 || cell != 0); ++c) {
            if (!visit(cell)) return;
            cell = t->astNodes[cell].uwRight;
        }
        rowStart = t->astNodes[rowStart].uwLower;
    }
}

// ---- Placement -------------------------------------------------------------------
struct QtRect {
    int32_t x0, y0, x1, y1;
};
// Shared edges count as inside here, while QtOverlaps needs a real overlap: a rectangle that only
// touches a node does not overlap it.
inline bool QtInside(const QtRect& r, const COL_st_QuadNode& n) {
    return !(r.x0 < n.wX0 || r.x1 > n.wX1 || r.y0 < n.wY0 || r.y1 > n.wY1);
}
inline bool QtOverlaps(const QtRect& r, const COL_st_QuadNode& n) {
    return r.x1 > n.wX0 && r.x0 < n.wX1 && r.y1 > n.wY0 && r.y0 < n.wY1;
}

// Called by QtDescend with a node that has children and a rectangle crossing at least one of its
// middle lines. If it crosses just one, the two children on its side form the block: with x from
// -500 to -10 and y from -5 to 300 around a centre at 0, the left pair. If it crosses both, the
// node itself is used.
uint32_t QtCoarse(const COL_st_QuadTree* t, uint32_t n, const QtRect& r) {
    const COL_st_QuadNode& node = t->astNodes[n];
    const uint32_t c = node.uwFirstChild;
    const int32_t mx = QtMid(node.wX0, node.wX1), my = QtMid(node.wY0, node.wY1);
    if (r.x1 <= mx) return QtLink(c, 4, false);
    if (r.x0 >= mx) return QtLink(c + 1, 4, false);
    if (r.y1 <= my) return QtLink(c, 1, false);
    if (r.y0 >= my) return QtLink(c + 2, 1, false);
    return QtLink(n, 0, false);
}

// Pushes a block of two cells side by side (horizontal) or one above the other
// down while it fits in the children of its first cell.
uint32_t QtPushPair(const COL_st_QuadTree* t, uint32_t g, const QtRect& r, bool horizontal) {
    // The rectangle crosses the edge shared by the two cells. Each pass halves the pair around
    // that edge, so the loop ends at a leaf at the latest, or where the rectangle reaches beyond
    // the two inner halves.
    for (;;) {
        const COL_st_QuadNode& gn = t->astNodes[g];
        if (!gn.uwFirstChild) break;
        const uint32_t other = horizontal ? gn.uwRight : gn.uwLower;
        if (!other) break;
        const COL_st_QuadNode& on = t->astNodes[other];
        const int32_t gmx = QtMid(gn.wX0, gn.wX1), gmy = QtMid(gn.wY0, gn.wY1);
        const int32_t omx = QtMid(on.wX0, on.wX1), omy = QtMid(on.wY0, on.wY1);
        if (horizontal) {
            if (!(r.x0 >= gmx && r.x1 <= omx)) break;
            // The pair that fits lies against the shared edge, so the new first cell comes from
            // the first cell's right column: child 1 above its middle line, child 3 below it.
            if (r.y1 <= gmy)
                g = gn.uwFirstChild + 1;
            else if (r.y0 >= gmy)
                g = gn.uwFirstChild + 3;
            else {
                // The rectangle also crosses the horizontal middle line, so it needs two cells
                // both ways: the two right children of the first cell and their right neighbours.
                const uint32_t cell = gn.uwFirstChild + 1;
                // The block grows right and down from its first cell, which lies inside the
                // grandparent. Comparing the right and lower edges is therefore enough to know
                // whether the grandparent holds the rectangle.
                const COL_st_QuadNode& gp = t->astNodes[QtGrandparent(t, cell)];
                return QtLink(cell, 5, gp.wX1 >= r.x1 && gp.wY1 >= r.y1);
            }
        } else {
            if (!(r.y0 >= gmy && r.y1 <= omy)) break;
            // Same choice turned by a quarter: the new first cell comes from the lower row of the
            // upper cell, child 2 left of its middle line and child 3 right of it.
            if (r.x1 <= gmx)
                g = gn.uwFirstChild + 2;
            else if (r.x0 >= gmx)
                g = gn.uwFirstChild + 3;
            else {
                const uint32_t cell = gn.uwFirstChild + 2;
                const COL_st_QuadNode& gp = t->astNodes[QtGrandparent(t, cell)];
                return QtLink(cell, 5, gp.wX1 >= r.x1 && gp.wY1 >= r.y1);
            }
        }
    }
    // A pair leaves the grandparent in one direction at most, so one edge is compared: the right
    // one for cells side by side, the lower one for stacked cells.
    const COL_st_QuadNode& gp = t->astNodes[QtGrandparent(t, g)];
    return horizontal ? QtLink(g, 1, gp.wX1 >= r.x1) : QtLink(g, 4, gp.wY1 >= r.y1);
}

// Lays a grid of four by four grandchildren over the node and picks the block of them that the
// rectangle touches. It needs two levels below the node; with fewer the node itself is the answer.
uint32_t QtFine(const COL_st_QuadTree* t, uint32_t n, const QtRect& r) {
    const COL_st_QuadNode& node = t->astNodes[n];
    const uint32_t c = node.uwFirstChild;
    if (!c || !t->astNodes[c].uwFirstChild) return QtLink(n, 0, false);
    const int32_t mx = QtMid(node.wX0, node.wX1), my = QtMid(node.wY0, node.wY1);
    const int32_t qx[3] = {QtMid(node.wX0, mx), mx, QtMid(mx, node.wX1)};
    const int32_t qy[3] = {QtMid(node.wY0, my), my, QtMid(my, node.wY1)};
    uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    // Counts the quarter lines before each side. For a node from 0 to 1600 the lines are 400, 800
    // and 1200; x from 500 to 900 gives first column 1 and last column 2. A side exactly on a line
    // takes in the cell beyond it too.
    for (int i = 0; i < 3; ++i) {
        firstColumn += qx[i] < r.x0;
        lastColumn += qx[i] <= r.x1;
        firstRow += qy[i] < r.y0;
        lastRow += qy[i] <= r.y1;
    }
    const uint32_t columns = lastColumn - firstColumn + 1, rows = lastRow - firstRow + 1;
    // The first cell is found in two steps, child and then grandchild: row 3 and column 2 lead to
    // child 3 of the node and then to its child 2.
    const uint32_t half = c + (firstRow / 2) * 2 + firstColumn / 2;
    const uint32_t g = t->astNodes[half].uwFirstChild + (firstRow % 2) * 2 + firstColumn % 2;
    const uint32_t cells = rows * columns;
    // The rectangle crosses a middle line of the node, so it touches two cells or more. These
    // small blocks may fit still deeper around their shared edge or corner.
    if (rows == 1 && columns == 2) return QtPushPair(t, g, r, true);
    if (rows == 2 && columns == 1) return QtPushPair(t, g, r, false);
    if (rows == 2 && columns == 2) {
        // A two-by-two block shrinks around its centre corner. While the rectangle stays in the
        // inner quarter of all four cells, the lower right child of the upper left cell starts the
        // next block.
        uint32_t top = g;
        for (;;) {
            const COL_st_QuadNode& tn = t->astNodes[top];
            if (!tn.uwFirstChild || !tn.uwRight || !tn.uwLower) break;
            const uint32_t diagonal = t->astNodes[tn.uwRight].uwLower;
            if (!diagonal) break;
            const COL_st_QuadNode& dn = t->astNodes[diagonal];
            if (!(r.x0 >= QtMid(tn.wX0, tn.wX1) && r.y0 >= QtMid(tn.wY0, tn.wY1) && r.x1 <= QtMid(dn.wX0, dn.wX1) &&
                  r.y1 <= QtMid(dn.wY0, dn.wY1)))
                break;
            top = tn.uwFirstChild + 3;
        }
        const COL_st_QuadNode& tgp = t->astNodes[QtGrandparent(t, top)];
        return QtLink(top, 5, tgp.wX1 >= r.x1 && tgp.wY1 >= r.y1);
    }
    // Eight cells that fill one half of the node are the same area as two of its children, which
    // makes the later walk shorter. The flag can be set because the node, and so its parent, holds
    // the rectangle.
    if (cells == 8) {
        if (r.x1 <= mx) return QtLink(c, 4, true);
        if (r.x0 >= mx) return QtLink(c + 1, 4, true);
        if (r.y1 <= my) return QtLink(c, 1, true);
        if (r.y0 >= my) return QtLink(c + 2, 1, true);
    }
    // The first cell's grandparent is the node itself, already known to hold the rectangle, so the
    // flag is set. Blocks of 12 or 16 cells fall back to the node.
    if (cells <= 9) return QtLink(g, (rows - 1) * 4 + (columns - 1), true);
    return QtLink(n, 0, false);
}

// Goes down while one child holds the whole rectangle, then leaves the choice of block to QtCoarse
// or QtFine. A rectangle that is not inside the starting node gets 0, the outside node.
uint32_t QtDescend(const COL_st_QuadTree* t, uint32_t n, bool coarse, const QtRect& r) {
    for (;;) {
        const COL_st_QuadNode& node = t->astNodes[n];
        if (!QtInside(r, node)) return 0;
        if (!node.uwFirstChild) return QtLink(n, 0, false);
        const int32_t mx = QtMid(node.wX0, node.wX1), my = QtMid(node.wY0, node.wY1);
        const bool left = r.x1 <= mx, right = r.x0 >= mx, up = r.y1 <= my, down = r.y0 >= my;
        if ((left || right) && (up || down)) {
            // The child holds the rectangle, so its own descent never answers 0.
            n = node.uwFirstChild + (left ? 0 : 1) + (up ? 0 : 2);
            continue;
        }
        return coarse ? QtCoarse(t, n, r) : QtFine(t, n, r);
    }
}

// ---- Objects ------------------------------------------------------------------------
// The object's box in world space: a box held in object space (identity
// 0x40000000) is turned by the object's matrix.
GEO_st_Box QtObjectBox(OBJ_cl_GameObject* o) {
    const OBJ_st_BoundingVolume* volume = o->m_pstBoundingVolume;
    if (!(o->m_ulIdentity & OBJ_k_Id_OrientedBox) || !(o->m_ulIdentity & OBJ_k_Id_Matrix) || !o->m_pvTransform)
        return volume->stWorldBox;
    const MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
    const GEO_st_Box& local = volume->stLocalBox;
    // Starts inverted so that the first corner replaces both bounds. std::fmin and std::fmax drop
    // a NaN operand, so a box whose corners are all NaN stays inverted and fails the
    // minimum-to-maximum test in COL_fn_vRequestQuadTreeBounds.
    GEO_st_Box out{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};
    for (int corner = 0; corner < 8; ++corner) {
        const MATH_st_Vector p{corner & 1 ? local.stMax.x : local.stMin.x, corner & 2 ? local.stMax.y : local.stMin.y,
                               corner & 4 ? local.stMax.z : local.stMin.z};
        MATH_st_Vector w;
        MATH_fn_vTransformPoint(&w, m, &p);
        out.stMin = {std::fmin(out.stMin.x, w.x), std::fmin(out.stMin.y, w.y), std::fmin(out.stMin.z, w.z)};
        out.stMax = {std::fmax(out.stMax.x, w.x), std::fmax(out.stMax.y, w.y), std::fmax(out.stMax.z, w.z)};
    }
    return out;
}

// Calls visit(object) for every live object of the world's object table.
template <class Visit>
void QtForEachWorldObject(WOR_cl_World* w, Visit visit) {
    const WOR_st_ObjectTable& table = w->mo_AllGameObjectTable;
    const auto* pairs = reinterpret_cast<const WOR_st_TablePair*>(table.m_ppvData);
    for (uint32_t i = 0; pairs && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = pairs[i].poObject;
        if (o && !WOR_fn_bIsHole(o)) visit(o);
    }
}

// The renderer's quadtree switch; on while there is no renderer context.
bool QtSwitchOn() { return !GDRV_g_pstRenderer || GDRV_g_pstRenderer->m_ucQuadTreeSwitch; }

// ---- Classification ------------------------------------------------------------------
struct QtViewTest {
    const GDRV_st_Frustum* view;
    // Centre and half side of a square around the camera; a half side of 0 means that there is no
    // square.
    int32_t cx, cy, d;
};

uint8_t QtTestNode(const QtViewTest& v, const COL_st_QuadNode& n) {
    // A node has no height of its own, so it is tested over the full height range. That is why
    // COL_fn_ulPlaceInQuadTree gives link 0 to boxes outside this range.
    const float mn[3] = {float(n.wX0), float(n.wY0), COL_k_QuadLowestZ};
    const float mx[3] = {float(n.wX1), float(n.wY1), COL_k_QuadHighestZ};
    uint32_t r;
    if (v.d) {
        // The integer square test comes first and can reject the node without a plane test. A node
        // that only touches the square is outside.
        if (v.cx - v.d >= n.wX1 || n.wX0 >= v.cx + v.d || v.cy - v.d >= n.wY1 || n.wY0 >= v.cy + v.d)
            return COL_k_QuadOutside;
        r = GDRV_fn_ulTestBoxTwoPlanes(mn, mx, v.view->m_astPlanes);
    } else {
        r = GDRV_fn_ulTestBoxesInFrustum(mn, mx, v.view->m_astPlanes);
    }
    return r == GDRV_k_BoxOutside ? COL_k_QuadOutside : (r == GDRV_k_BoxInside ? COL_k_QuadInside : COL_k_QuadCut);
}

// Age and mark share the byte with the class and must survive a new classification.
inline void QtSetClass(COL_st_QuadNode& n, uint32_t vi, uint8_t cls) {
    n.aucViews[vi] = static_cast<uint8_t>((n.aucViews[vi] & ~COL_k_QuadClassMask) | cls);
}

void QtSetSubtree(COL_st_QuadTree* t, uint32_t n, uint32_t vi, uint8_t cls) {
    QtSetClass(t->astNodes[n], vi, cls);
    if (const uint32_t c = t->astNodes[n].uwFirstChild)
        for (uint32_t k = 0; k < 4; ++k) QtSetSubtree(t, c + k, vi, cls);
}

void QtClassifyNode(COL_st_QuadTree* t, uint32_t n, uint32_t vi, const QtViewTest& v) {
    COL_st_QuadNode& node = t->astNodes[n];
    const uint8_t cls = QtTestNode(v, node);
    const uint8_t stored = node.aucViews[vi] & COL_k_QuadClassMask;
    // A node wholly inside or outside settles its whole subtree in one go; when the stored class
    // already matches, nothing below is visited. Only cut nodes need their children tested one by
    // one.
    if (cls != COL_k_QuadCut) {
        if (cls != stored) QtSetSubtree(t, n, vi, cls);
        return;
    }
    if (stored != COL_k_QuadCut) QtSetClass(node, vi, COL_k_QuadCut);
    if (const uint32_t c = node.uwFirstChild)
        for (uint32_t k = 0; k < 4; ++k) QtClassifyNode(t, c + k, vi, v);
}

}  // namespace

// ---- Life cycle --------------------------------------------------------------------------
void COL_fn_vCreateQuadTree(WOR_cl_World* pstWorld) {
    if (!pstWorld || pstWorld->m_pstQuadTree) return;
    auto* tree = static_cast<COL_st_QuadTree*>(MEM_fn_pvAlloc(sizeof(COL_st_QuadTree)));
    QtInitialBuild(tree);
    pstWorld->m_pstQuadTree = tree;
}

void COL_fn_vDeleteQuadTree(WOR_cl_World* pstWorld) {
    if (!pstWorld || !pstWorld->m_pstQuadTree) return;
    // The globals must not outlive the tree. The view is dropped with it because the two are set
    // together.
    if (COL_g_pstCurrentQuadTree == pstWorld->m_pstQuadTree) {
        COL_g_pstCurrentQuadTree = nullptr;
        COL_g_pstQuadTreeView = nullptr;
    }
    MEM_fn_vFree(pstWorld->m_pstQuadTree);
    pstWorld->m_pstQuadTree = nullptr;
}

// Records the bounds and marks the links of active objects stale, but leaves the nodes alone. The
// rectangles change when COL_fn_vApplyQuadTreeResize runs, at the start of the next link update.
void COL_fn_vRequestQuadTreeBounds(WOR_cl_World* pstWorld) {
    if (!pstWorld || !pstWorld->m_pstQuadTree) return;
    constexpr OBJ_fl_Identity kQtDrawnBox = 0x8208;
    GEO_st_Box bounds{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};
    bool any = false;
    QtForEachWorldObject(pstWorld, [&](OBJ_cl_GameObject* o) {
        if (!(o->m_ucRuntimeFlags & OBJ_k_Rt_Active)) return;
        // Replaces the whole word, so the old node and shape are forgotten: they would refer to
        // rectangles about to change.
        o->m_ulChangeFlags = COL_k_QuadLinkStale;
        if ((o->m_ulIdentity & kQtDrawnBox) != kQtDrawnBox || !o->m_pstBoundingVolume) return;
        const GEO_st_Box box = QtObjectBox(o);
        // A box with a NaN bound is left out rather than spoiling the bounds.
        if (!(box.stMin.x <= box.stMax.x && box.stMin.y <= box.stMax.y)) return;
        bounds.stMin = {std::fmin(bounds.stMin.x, box.stMin.x), std::fmin(bounds.stMin.y, box.stMin.y),
                        std::fmin(bounds.stMin.z, box.stMin.z)};
        bounds.stMax = {std::fmax(bounds.stMax.x, box.stMax.x), std::fmax(bounds.stMax.y, box.stMax.y),
                        std::fmax(bounds.stMax.z, box.stMax.z)};
        any = true;
    });
    if (!any)
        bounds = {{-kQtDefaultBound, -kQtDefaultBound, -kQtDefaultBound},
                  {kQtDefaultBound, kQtDefaultBound, kQtDefaultBound}};
    COL_st_QuadTree* t = pstWorld->m_pstQuadTree;
    t->fPendingX0 = bounds.stMin.x;
    t->fPendingY0 = bounds.stMin.y;
    t->fPendingX1 = bounds.stMax.x;
    t->fPendingY1 = bounds.stMax.y;
    t->ucResizePending = 1;
}

void COL_fn_vApplyQuadTreeResize(COL_st_QuadTree* pstTree) {
    if (!pstTree || !pstTree->ucResizePending) return;
    pstTree->ucResizePending = 0;
    // The margin of 128 is added before rounding down, so the root reaches past the bounds on both
    // sides. Bounds of -1200 and 1200 become -1408 and 1280.
    const int32_t x0 = QtClampCoord(QtFloor128(QtTrunc(pstTree->fPendingX0) - 128));
    const int32_t y0 = QtClampCoord(QtFloor128(QtTrunc(pstTree->fPendingY0) - 128));
    const int32_t x1 = QtClampCoord(QtFloor128(QtTrunc(pstTree->fPendingX1) + 128));
    const int32_t y1 = QtClampCoord(QtFloor128(QtTrunc(pstTree->fPendingY1) + 128));
    int32_t d = x1 - x0 < y1 - y0 ? x1 - x0 : y1 - y0;
    uint32_t levels = 1;
    // Adds levels until the shorter side of a leaf is at most 16 units or the level limit is
    // reached. A shorter side of 256 gives five levels with leaves of 16; one of 2688 stops at
    // seven levels.
    while (d > 16 && levels < COL_k_QuadMaxLevels) {
        ++levels;
        d /= 2;
    }
    // The root must be set first, since QtSubdivide derives the other rectangles from it.
    QtSetRoot(pstTree, x0, y0, x1, y1);
    QtSubdivide(pstTree, levels);
}

// ---- Placement ----------------------------------------------------------------------------
uint32_t COL_fn_ulPlaceInQuadTree(uint32_t ulPreviousLink, const COL_st_QuadTree* pstTree, bool bCoarse,
                                  const GEO_st_Box* pstBox) {
    if (!pstTree || !pstBox) return 0;
    // Also a NaN height: such a box is left to the renderer's own test.
    if (!(pstBox->stMin.z >= COL_k_QuadLowestZ) || !(pstBox->stMax.z <= COL_k_QuadHighestZ)) return 0;
    // Truncation moves values towards zero, so one unit is added on every side to keep the box
    // covered: -10.7 becomes -11 and 10.7 as a maximum becomes 11.
    const QtRect r{QtTrunc(pstBox->stMin.x) - 1, QtTrunc(pstBox->stMin.y) - 1, QtTrunc(pstBox->stMax.x) + 1,
                   QtTrunc(pstBox->stMax.y) + 1};
    uint32_t start = QtNode(ulPreviousLink);
    // Link 0 names no former place, so the search begins at the root. An object that got 0 after
    // leaving its node is therefore looked up in the whole tree at its next placement.
    if (start <= COL_k_QuadRoot) {
        start = COL_k_QuadRoot;
    } else {
        // Up from the previous node while the rectangle still overlaps it; a
        // box that moved off its node starts there and gets 0 this time.
        while (start != COL_k_QuadRoot && QtOverlaps(r, pstTree->astNodes[start]))
            start = pstTree->astNodes[start].uwParent;
        if (start == 0) start = COL_k_QuadRoot;
    }
    return QtDescend(pstTree, start, bCoarse, r);
}

void COL_fn_vUpdateQuadTreeLinks(WOR_cl_World* pstWorld) {
    if (!pstWorld || pstWorld->m_ucFreezeMode || !pstWorld->m_pstQuadTree || !QtSwitchOn()) return;
    COL_st_QuadTree* t = pstWorld->m_pstQuadTree;
    // Must come before the placements, which would otherwise yield links for the old rectangles.
    COL_fn_vApplyQuadTreeResize(t);
    QtForEachWorldObject(pstWorld, [t](OBJ_cl_GameObject* o) {
        // Without a world box there is nothing to place. Link 0 makes the object answer cut, so it
        // is left to the renderer's own test.
        if (!(o->m_ulIdentity & OBJ_k_Id_WorldBox) || !o->m_pstBoundingVolume) {
            o->m_ulChangeFlags = 0;
            return;
        }
        if (!(o->m_ulChangeFlags & COL_k_QuadLinkStale)) return;
        // Fine blocks for static objects with no AI and no local box whose box
        // does not follow their content; coarse ones for the rest.
        const bool fine = (o->m_uwStatus & OBJ_k_St_Static) &&
                          !(o->m_ulIdentity & (OBJ_k_Id_AIInstance | OBJ_k_Id_LocalBox)) &&
                          !(o->m_uwStatus & OBJ_k_St_BoxFromContent);
        const GEO_st_Box box = QtObjectBox(o);
        o->m_ulChangeFlags = COL_fn_ulPlaceInQuadTree(o->m_ulChangeFlags, t, !fine, &box);
    });
    pstWorld->m_ucCrossViewport = 0;
}

// ---- Views ---------------------------------------------------------------------------------
void COL_fn_vClassifyQuadTree(COL_st_QuadTree* pstTree, uint32_t ulViewIndex, GDRV_st_Frustum* pstView,
                              float fSquareHalfSize) {
    if (!pstTree || !pstView || ulViewIndex >= COL_k_QuadViewCount) return;
    // Later calls such as COL_fn_ucQueryQuadTreeVisual work on this tree, so classification has to
    // come before them.
    COL_g_pstCurrentQuadTree = pstTree;
    COL_g_pstQuadTreeView = pstView;
    QtViewTest v{pstView, 0, 0, 0};
    if (const MATH_st_Matrix* camera = pstView->m_pstCameraMatrix) {
        v.cx = QtTrunc(camera->T.x);
        v.cy = QtTrunc(camera->T.y);
    }
    // A half-size of 1600 or more, or none at all, means no square.
    v.d = fSquareHalfSize < 1600.0f ? QtTrunc(fSquareHalfSize) : 0;
    // Negative half sizes also mean no square, as does anything below 1, which truncates to 0.
    // Nodes are then tested against the frustum alone.
    if (v.d < 0) v.d = 0;
    QtClassifyNode(pstTree, COL_k_QuadRoot, ulViewIndex, v);
}

uint8_t COL_fn_ucQuadTreeVisibility(const COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink) {
    // Cut is the cautious answer for a missing tree or view: it neither accepts nor rejects the
    // object.
    if (!pstTree || ulViewIndex >= COL_k_QuadViewCount) return COL_k_QuadCut;
    // The flag says that the grandparent holds the whole rectangle, so a grandparent that is
    // inside or outside answers for the block without visiting its cells. A cut one tells nothing
    // and the walk follows.
    if (ulLink & COL_k_QuadLinkInGrandparent) {
        const uint8_t cls =
            pstTree->astNodes[QtGrandparent(pstTree, QtNode(ulLink))].aucViews[ulViewIndex] & COL_k_QuadClassMask;
        if (cls != COL_k_QuadCut) return cls;
    }
    // One cut cell decides and ends the walk. Otherwise a single inside cell makes the answer
    // inside, and outside remains only if all visited cells are outside.
    uint8_t answer = COL_k_QuadOutside;
    QtForEachCell(pstTree, ulLink, [&](uint32_t cell) {
        const uint8_t cls = pstTree->astNodes[cell].aucViews[ulViewIndex] & COL_k_QuadClassMask;
        if (cls == COL_k_QuadCut) {
            answer = COL_k_QuadCut;
            return false;
        }
        if (cls == COL_k_QuadInside) answer = COL_k_QuadInside;
        return true;
    });
    return answer;
}

uint32_t COL_fn_ulQuadTreeBlockAge(const COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink) {
    if (!pstTree || ulViewIndex >= COL_k_QuadViewCount) return 0;
    // A single cell returns its raw byte, class bits included, while a larger block returns just
    // age and mark. Callers have to mask the class if they compare the two.
    if (QtShape(ulLink) == 0) return pstTree->astNodes[QtNode(ulLink)].aucViews[ulViewIndex];
    uint32_t smallest = COL_k_QuadAgeMax;
    int32_t common = -1;  // -1 none seen, 0 or 4 the bit all agree on, 8 they differ
    bool zero = false;
    uint32_t zeroBit = 0;
    QtForEachCell(pstTree, ulLink, [&](uint32_t cell) {
        const uint8_t byte = pstTree->astNodes[cell].aucViews[ulViewIndex];
        const uint32_t age = byte >> COL_k_QuadAgeShift;
        const int32_t bit = byte & COL_k_QuadMarkedVisible;
        // An expired cell makes the whole block expired: the walk stops and the answer is that
        // cell's mark with age 0.
        if (age == 0) {
            zero = true;
            zeroBit = static_cast<uint32_t>(bit);
            return false;
        }
        if (age < smallest) smallest = age;
        common = common < 0 || common == bit ? bit : 8;
        return true;
    });
    if (zero) return zeroBit;
    // The block is as old as its lowest count, and it is marked visible only if all its cells are.
    // Ages 3 and 5, both marked, give age 3 with the mark; if the marks differ, age 3 without it.
    return (smallest << COL_k_QuadAgeShift) + (common == COL_k_QuadMarkedVisible ? COL_k_QuadMarkedVisible : 0u);
}

// A hidden answer clears the mark and restarts the count at its maximum in every cell. A visible
// one takes hold only where age and mark are both 0 and leaves other cells as they are, so it does
// not cut short a running count.
void COL_fn_vMarkQuadTreeBlock(COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink, bool bVisible) {
    if (!pstTree || ulViewIndex >= COL_k_QuadViewCount) return;
    constexpr uint8_t kQtRestarted = COL_k_QuadAgeMax << COL_k_QuadAgeShift;
    QtForEachCell(pstTree, ulLink, [&](uint32_t cell) {
        // The outside node keeps "cut" and nothing else in every view.
        if (cell == 0) return true;
        uint8_t& byte = pstTree->astNodes[cell].aucViews[ulViewIndex];
        if (!bVisible)
            byte = static_cast<uint8_t>((byte & COL_k_QuadClassMask) | kQtRestarted);
        else if ((byte & ~COL_k_QuadClassMask) == 0)
            byte = static_cast<uint8_t>(byte | kQtRestarted | COL_k_QuadMarkedVisible);
        return true;
    });
}

void COL_fn_vMarkQuadTreeView(uint32_t ulViewIndex) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    COL_st_QuadTree* t = COL_g_pstCurrentQuadTree;
    if (!context || context->m_ucSlotIndex >= GDRV_C_SlotListCount) return;
    // Without a tree (or for a view past the tree's) the answers are still
    // taken in, so that the list does not keep growing: nothing is marked.
    if (ulViewIndex >= COL_k_QuadViewCount) t = nullptr;
    GDRV_st_SlotList* list = &context->m_astSlotLists[context->m_ucSlotIndex];
    if (BAS_fn_ulGetCount(&list->m_stObjects) == 0) return;
    // On a thread that draws from the frame's snapshot the answers go to the
    // visuals' copies, and the marks are read from the same copies.
    const bool snapshot = SAF_fn_bThreadReadsSafeData();
    uint32_t n = GDRV_fn_ulCollectSlotQueryResults(snapshot);
    // Answers are paired with the list's objects by position, so their number is capped at the
    // entries present.
    if (n > BAS_fn_ulGetCount(&list->m_stObjects)) n = BAS_fn_ulGetCount(&list->m_stObjects);
    const uint32_t hiddenBit = GDRV_fn_ulSlotBit(ulViewIndex);
    for (uint32_t i = 0; i < n; ++i) {
        OBJ_cl_GameObject* object = *BAS_fn_pGetElement(&list->m_stObjects, i);
        const GFX_st_Visual* visual = GDRV_fn_pstSlotObjectVisual(object, snapshot);
        // A skipped entry still counts as handled, as the first n entries are dropped together
        // after the loop.
        if (!visual || !t) continue;
        COL_fn_vMarkQuadTreeBlock(t, ulViewIndex, object->m_ulChangeFlags, !(visual->m_ulOcclusionWord & hiddenBit));
    }
    GDRV_fn_vDropLeadingEntries(list, n);
}

uint8_t COL_fn_ucQueryQuadTreeVisual(const OBJ_cl_GameObject* poObject, uint32_t ulViewIndex,
                                     GFX_st_Visual* pstVisual) {
    const COL_st_QuadTree* t = COL_g_pstCurrentQuadTree;
    // On this early answer the visual's draw word is left as it was; the other paths below write
    // it.
    if (!QtSwitchOn() || !poObject || !pstVisual || !t || ulViewIndex >= COL_k_QuadViewCount) return COL_k_QuadCut;
    const uint32_t link = poObject->m_ulChangeFlags;
    // A one-cell link is made without the grandparent flag, so its class can be read directly with
    // the same result as the general function.
    const uint8_t cls = QtShape(link) == 0 ? t->astNodes[QtNode(link)].aucViews[ulViewIndex] & COL_k_QuadClassMask
                                           : COL_fn_ucQuadTreeVisibility(t, ulViewIndex, link);
    if (cls == COL_k_QuadInside)
        pstVisual->m_uwDrawWord =
            static_cast<uint16_t>((pstVisual->m_uwDrawWord | GFX_k_ViewInside) & ~GFX_k_ViewTested);
    else
        pstVisual->m_uwDrawWord = static_cast<uint16_t>(pstVisual->m_uwDrawWord | GFX_k_ViewInside | GFX_k_ViewTested);
    return cls;
}

void COL_fn_vAgeQuadTreeCounters(COL_st_QuadTree* pstTree, uint32_t ulViewIndex) {
    if (!pstTree || ulViewIndex >= COL_k_QuadViewCount) return;
    uint32_t period = GDRV_g_pstRenderer ? GDRV_g_pstRenderer->m_ucQuadTreeAgingPeriod : 1;
    // Avoids a modulo by zero; a period of 0 acts like 1 and ages on each frame.
    if (period == 0) period = 1;
    // Without a timer the frame counts as 0, a multiple of any period, so each call ages all
    // running counts.
    const uint32_t frame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    const bool all = frame % period == 0;
    for (uint32_t n = COL_k_QuadRoot; n < COL_k_QuadNodeCount; ++n) {
        uint8_t& byte = pstTree->astNodes[n].aucViews[ulViewIndex];
        const uint32_t age = byte >> COL_k_QuadAgeShift;
        // Age 0 is skipped because the subtraction would borrow from a count that has run out. The
        // first step down from the maximum and the last from 1 to 0 are taken on any call; the
        // steps between wait for a frame that is a multiple of the period, such as frames 0, 4 and
        // 8 for a period of 4.
        if (age == 0 || (!all && age != 1 && age != COL_k_QuadAgeMax)) continue;
        // Subtracts one unit of the age field, so class and mark below it stay unchanged.
        byte = static_cast<uint8_t>(byte - (1u << COL_k_QuadAgeShift));
    }
}

// ---- Relocation -----------------------------------------------------------------------------
void COL_fn_vRelocateQuadTreeModule() {
    // Nodes and object links refer to nodes by index and need no translation when the tree moves;
    // the two global pointers do.
    MEM_fn_vRelocate(COL_g_pstCurrentQuadTree);
    MEM_fn_vRelocate(COL_g_pstQuadTreeView);
    // The view's record is reached through the global, so its own fix-up comes after the global
    // has gone through MEM_fn_vRelocate.
    if (COL_g_pstQuadTreeView && MEM_fn_bShouldFollow(COL_g_pstQuadTreeView))
        GDRV_fn_vFixUpLinkedRecord(COL_g_pstQuadTreeView);
}
