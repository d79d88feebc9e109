#pragma once
// The world quadtree: one complete quadtree of fixed shape per world, laid
// over the world's ground plane in 16-bit integer coordinates, so that the
// renderer classifies a view once per cell and then answers, from an
// object's link word alone, whether the object is outside the view, wholly
// inside it or cut by its boundary. Only cut objects need a frustum test of
// their own.
//
// Each game object with a box carries a link word (OBJ_cl_GameObject::
// m_ulChangeFlags) naming the block of cells its box covers:
//   bits 0-25   the block's top-left node (0: the outside node);
//   bit 26      the block lies inside the grandparent of that node;
//   bits 27-30  the block's shape, (rows - 1) * 4 + (columns - 1);
//   bit 31      stale: the object is placed again at the next link update,
//               starting from the node it had (0x80000000: from the root).
// The node array is allocated once with the tree: placement, classification
// and the queries allocate nothing. The tree is worked on by the frame's
// "UpdateQuadTreeLinks" task and the renderer's passes, one at a time.
//
// It lives with the world rather than the 2D collision: it reads the renderer's
// frustums, context and visuals, which sit above the collision modules.
#include <cstdint>

#include "engine/foundation/geometry/GEO.h"

struct WOR_cl_World;
struct OBJ_cl_GameObject;
struct GFX_st_Visual;
struct GDRV_st_Frustum;

// Node 0 is the outside node, node 1 the root; levels 0 to 6 follow in
// breadth-first order, the four children of a node consecutive.
constexpr uint32_t COL_k_QuadNodeCount = 5462;
constexpr uint32_t COL_k_QuadRoot = 1;
constexpr uint32_t COL_k_QuadMaxLevels = 7;
constexpr uint32_t COL_k_QuadViewCount = 16;

// Link word.
constexpr uint32_t COL_k_QuadLinkNodeMask = 0x03FFFFFFu;
constexpr uint32_t COL_k_QuadLinkInGrandparent = 0x04000000u;
constexpr uint32_t COL_k_QuadLinkShapeShift = 27;
constexpr uint32_t COL_k_QuadLinkShapeMask = 0x78000000u;
constexpr uint32_t COL_k_QuadLinkStale = 0x80000000u;

// A view byte: bits 0-1 the cell's class in that view, bit 2 the cell was
// last marked with a visible object, bits 3-7 its age counter (0-31).
constexpr uint8_t COL_k_QuadOutside = 0;
constexpr uint8_t COL_k_QuadInside = 1;
constexpr uint8_t COL_k_QuadCut = 3;
constexpr uint8_t COL_k_QuadClassMask = 0x03;
constexpr uint8_t COL_k_QuadMarkedVisible = 0x04;
constexpr uint32_t COL_k_QuadAgeShift = 3;
constexpr uint8_t COL_k_QuadAgeMax = 31;

// Boxes outside this height band are not placed in a cell.
constexpr float COL_k_QuadLowestZ = -20.0f;
constexpr float COL_k_QuadHighestZ = 110.0f;

struct COL_st_QuadNode {
    uint8_t aucViews[COL_k_QuadViewCount];
    int16_t wX0, wY0, wX1, wY1;
    uint16_t uwParent;      // 0 for the root and node 0
    uint16_t uwFirstChild;  // 0 for a leaf of the current depth
    uint16_t uwRight;       // same level, x0 = this x1, y0 = this y0; 0 none
    uint16_t uwLower;       // same level, x0 = this x0, y0 = this y1; 0 none
};

struct COL_st_QuadTree {
    COL_st_QuadNode astNodes[COL_k_QuadNodeCount];
    uint8_t ucResizePending;
    float fPendingX0, fPendingY0, fPendingX1, fPendingY1;
};

// The tree the renderer classified last, and the view it classified it for
// (the renderer's record). The queries that take no tree read the first.
extern COL_st_QuadTree* COL_g_pstCurrentQuadTree;
extern GDRV_st_Frustum* COL_g_pstQuadTreeView;

// ---- Life cycle -----------------------------------------------------------------
// Allocates the world's tree with the initial shape (root -1200 to 1200, seven
// levels) and stores it in the world; a world that has one keeps it.
void COL_fn_vCreateQuadTree(WOR_cl_World* pstWorld);
// Frees the world's tree; the kept pointers forget it.
void COL_fn_vDeleteQuadTree(WOR_cl_World* pstWorld);
// Every object of the world to place is marked stale (placed from the root),
// and the x and y bounds of the boxes of its drawn objects become the tree's
// pending rectangle (-1200 to 1200 when there are none). Called when the
// world becomes current.
void COL_fn_vRequestQuadTreeBounds(WOR_cl_World* pstWorld);
// A pending rectangle, widened by 128 and snapped to multiples of 128, becomes
// the root; the depth follows its smaller side (halved while above 16, at
// most seven levels).
void COL_fn_vApplyQuadTreeResize(COL_st_QuadTree* pstTree);

// ---- Placement ---------------------------------------------------------------------
// The link word for a box, from the node of the previous link. The coarse mode
// stops at the child level; the fine one links to blocks of grandchildren.
uint32_t COL_fn_ulPlaceInQuadTree(uint32_t ulPreviousLink, const COL_st_QuadTree* pstTree, bool bCoarse,
                                  const GEO_st_Box* pstBox);
// The body of the frame task "UpdateQuadTreeLinks" for the world: a pending
// resize, then every stale link placed again; objects without a box get 0.
// Nothing while the world is paused, has no tree or the renderer has switched
// the quadtree off. The task's own one-frame skip is its first run.
void COL_fn_vUpdateQuadTreeLinks(WOR_cl_World* pstWorld);

// ---- Views ---------------------------------------------------------------------------
// Classifies the cells for one view (byte index 0-15): cells within the square
// of the given half-size around the camera (none from 1600 up) against the
// view's two side planes, without a square against the whole frustum. A cell
// whose class did not change ends the walk unless it is cut; one that became
// outside or inside passes that class to its whole subtree untested.
void COL_fn_vClassifyQuadTree(COL_st_QuadTree* pstTree, uint32_t ulViewIndex, GDRV_st_Frustum* pstView,
                              float fSquareHalfSize);
// 0, 1 or 3 for an object's link in a view.
uint8_t COL_fn_ucQuadTreeVisibility(const COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink);
// The age counter of an object's block times 8 plus the block's bit 2 (the
// whole view byte for a single cell).
uint32_t COL_fn_ulQuadTreeBlockAge(const COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink);
// Marks the cells of an object's block for the renderer's next pass.
void COL_fn_vMarkQuadTreeBlock(COL_st_QuadTree* pstTree, uint32_t ulViewIndex, uint32_t ulLink, bool bVisible);
// After a view's pass: the renderer collects the occlusion answers of its
// current slot list, then the blocks of the handled entries' objects are
// marked, visible unless the object's visual is hidden in that view's slot
// (its occlusion word's bit), and those entries leave the list. The visuals
// are the frame's copies on a thread that draws from the snapshot.
void COL_fn_vMarkQuadTreeView(uint32_t ulViewIndex);
// The renderer's query for an object's visual in a view of the current tree:
// 3 (cut) with the renderer's quadtree switch off, the visual unchanged;
// otherwise the object's class, with the visual's view flags set to "inside"
// (0x4000 alone) for class 1, to "tested" (0x4000 and 0x2000) for any other.
uint8_t COL_fn_ucQueryQuadTreeVisual(const OBJ_cl_GameObject* poObject, uint32_t ulViewIndex, GFX_st_Visual* pstVisual);
// On frames that are a multiple of the renderer's aging period every age
// counter above 0 drops by one; on the others only counters 1 and 31 do.
void COL_fn_vAgeQuadTreeCounters(COL_st_QuadTree* pstTree, uint32_t ulViewIndex);

// ---- Relocation ------------------------------------------------------------------------
// The kept tree and view pointers, and the view record's own step. The world
// relocates its tree pointer; the tree holds no pointer of its own.
void COL_fn_vRelocateQuadTreeModule();
