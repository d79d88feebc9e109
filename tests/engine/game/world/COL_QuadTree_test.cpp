// The world quadtree: its shape before and after a resize, placement of boxes
// in blocks of cells, the classification of a view, the block queries, the
// marks and the ages, the renderer's query and slot lists, the link update
// of a world's objects, and relocation; with the renderer's box tests and
// slot lists it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

// ---- Scaffolding ----------------------------------------------------------------
// A world record of the test's own with a tree, and objects it lists.
struct qttest_Object {
    // The volume sits beside the object in one heap block, so the pointer that add() stores in the
    // object stays good for as long as the block lives.
    OBJ_cl_GameObject o{};
    OBJ_st_BoundingVolume v{};
};

// Owns a world record and its tree. The objects are held through unique_ptr, so growing the vector
// does not move them and pointers returned by add() stay valid. The world's table points straight
// into pairs, which therefore has to live as long as the world is used.
struct qttest_World {
    std::unique_ptr<WOR_cl_World> w{new WOR_cl_World()};
    std::vector<std::unique_ptr<qttest_Object>> objects;
    std::vector<WOR_st_TablePair> pairs;
    qttest_World() { COL_fn_vCreateQuadTree(w.get()); }
    ~qttest_World() { COL_fn_vDeleteQuadTree(w.get()); }
    COL_st_QuadTree* tree() { return w->m_pstQuadTree; }
    // Adds an object and lists it in the world. The default identity 0x8208 is one that is drawn
    // and has a box; the tests leave out bit 0x8000 for an object that is not drawn and bit 0x0200
    // for one without a box.
    OBJ_cl_GameObject* add(GEO_st_Box box, OBJ_fl_Identity identity = 0x8208, uint8_t runtime = OBJ_k_Rt_Active) {
        objects.push_back(std::make_unique<qttest_Object>());
        qttest_Object* q = objects.back().get();
        q->o.m_ulIdentity = identity;
        q->o.m_ucRuntimeFlags = runtime;
        q->o.m_pstBoundingVolume = &q->v;
        // Marked stale from the start, so that the next link update places the object.
        q->o.m_ulChangeFlags = COL_k_QuadLinkStale;
        q->v.stWorldBox = box;
        q->v.lBroadPhaseIndex = -1;
        // The table is rebuilt on each call, because push_back may move the array and leave the
        // world's data pointer behind.
        pairs.clear();
        for (auto& p : objects) pairs.push_back({&p->o, p->o.m_ulIdentity});
        w->mo_AllGameObjectTable.m_ppvData = reinterpret_cast<void**>(pairs.data());
        w->mo_AllGameObjectTable.m_ulCount = static_cast<uint32_t>(pairs.size());
        return &q->o;
    }
};

GEO_st_Box qttest_Box(float x0, float y0, float x1, float y1, float z0 = 0.0f, float z1 = 10.0f) {
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// A frustum whose planes bound x, y and z between the given values.
struct qttest_Frustum {
    // Each plane is a normal and a distance, positive on the inner side: with x1 = 10 the first
    // plane gives 6 at x = 4 and -2 at x = 12. The order is high x, low x, high y, low y, low z,
    // high z, and the two-plane box test depends on the x planes coming first. The position cx, cy
    // is the centre of the square used by the classification.
    GDRV_st_Frustum f{};
    MATH_st_Matrix camera{};
    qttest_Frustum(float x0, float x1, float y0, float y1, float z0 = -1000.0f, float z1 = 1000.0f, float cx = 0.0f,
                   float cy = 0.0f) {
        const float planes[6][4] = {{-1, 0, 0, x1}, {1, 0, 0, -x0}, {0, -1, 0, y1},
                                    {0, 1, 0, -y0}, {0, 0, 1, -z0}, {0, 0, -1, z1}};
        std::memcpy(f.m_astPlanes, planes, sizeof planes);
        camera.T = {cx, cy, 0.0f};
        // Points at this object's own member. A copy would still point at the camera of the
        // source, so the frustum is built in place and passed by address.
        f.m_pstCameraMatrix = &camera;
    }
};

// Follows first children only, so the path through the upper left corner stands for the whole
// tree. An index of 0 can mean "no children" because node 0 is the outside node and is never a
// child.
uint32_t qttest_Levels(const COL_st_QuadTree* t) {
    uint32_t levels = 1;
    for (uint32_t n = COL_k_QuadRoot; t->astNodes[n].uwFirstChild; n = t->astNodes[n].uwFirstChild) ++levels;
    return levels;
}

// The node of the node's level that lies at x0 == x and y0 == y; 0 when none.
// Found by a search over the level, not through the neighbour links.
uint32_t qttest_FindOnLevel(const COL_st_QuadTree* t, uint32_t like, int32_t x, int32_t y) {
    // First index of each level, every level four times the one before: 1, then 4 nodes from 2, 16
    // from 6, 64 from 22, up to 4096 from 1366. The last number is the end of level 6. A node of
    // 30 lies between 22 and 86, so level 3 is searched. The argument has to be below 5462, or the
    // loop would read past the table.
    static const uint32_t starts[] = {1, 2, 6, 22, 86, 342, 1366, 5462};
    uint32_t level = 0;
    while (like >= starts[level + 1]) ++level;
    for (uint32_t n = starts[level]; n < starts[level + 1]; ++n)
        if (t->astNodes[n].wX0 == x && t->astNodes[n].wY0 == y) return n;
    return 0;
}

// The cells of a link's block by geometry.
std::vector<uint32_t> qttest_Cells(const COL_st_QuadTree* t, uint32_t link) {
    const uint32_t top = link & COL_k_QuadLinkNodeMask;
    const uint32_t shape = (link & COL_k_QuadLinkShapeMask) >> COL_k_QuadLinkShapeShift;
    // A link without a node stands for the outside node, which is returned as the only cell.
    if (top == 0) return {0};
    std::vector<uint32_t> cells;
    uint32_t rowStart = top;
    for (uint32_t r = 0; r <= (shape >> 2) && rowStart; ++r) {
        uint32_t cell = rowStart;
        for (uint32_t c = 0; c <= (shape & 3) && cell; ++c) {
            cells.push_back(cell);
            // At the edge of the tree the search gives 0, which ends the row early instead of
            // adding the outside node to the block.
            cell = c < (shape & 3) ? qttest_FindOnLevel(t, cell, t->astNodes[cell].wX1, t->astNodes[cell].wY0) : 0;
        }
        rowStart = r < (shape >> 2)
                       ? qttest_FindOnLevel(t, rowStart, t->astNodes[rowStart].wX0, t->astNodes[rowStart].wY1)
                       : 0;
    }
    return cells;
}

uint32_t qttest_Grandparent(const COL_st_QuadTree* t, uint32_t n) {
    return t->astNodes[t->astNodes[n].uwParent].uwParent;
}

// Installs a renderer context of the test's own for the test's life.
struct qttest_Context {
    GDRV_st_RendererContext context{};
    // This initialiser runs before the constructor body replaces the global, so it keeps the
    // previous renderer for the destructor to put back.
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    qttest_Context() {
        // Defaults for the tests: the quadtree is in use and the counters age on every frame.
        // Tests that need something else change the context after building it.
        context.m_ucQuadTreeSwitch = 1;
        context.m_ucQuadTreeAgingPeriod = 1;
        GDRV_g_pstRenderer = &context;
    }
    ~qttest_Context() {
        for (GDRV_st_SlotList& list : context.m_astSlotLists) GDRV_fn_vFreeSlotList(&list);
        GDRV_g_pstRenderer = saved;
    }
};

// ---- Shape ---------------------------------------------------------------------------
TEST(QuadTreeShape, InitialBuildHasSevenLevelsWithConsistentLinks) {
    qttest_World world;
    const COL_st_QuadTree* t = world.tree();
    const COL_st_QuadNode& outside = t->astNodes[0];
    EXPECT_EQ(outside.wX0, -32767);
    EXPECT_EQ(outside.wX1, 32767);
    // The outside node reads as cut in every view from the start, so an object linked to it is
    // never answered as hidden.
    for (uint8_t b : outside.aucViews) EXPECT_EQ(b, COL_k_QuadCut);
    EXPECT_EQ(t->astNodes[1].wX0, -1200);
    EXPECT_EQ(t->astNodes[1].wY1, 1200);
    EXPECT_EQ(qttest_Levels(t), 7u);
    // Every node's children tile it; every neighbour link is the node of the
    // same level that a search over the level finds.
    for (uint32_t n = 1; n < COL_k_QuadNodeCount; ++n) {
        // The level is searched by coordinates, so a wrong link cannot confirm itself. At the
        // right and lower edges the search finds nothing and returns 0, which requires the link
        // there to be 0 as well.
        const COL_st_QuadNode& node = t->astNodes[n];
        ASSERT_EQ(qttest_FindOnLevel(t, n, node.wX1, node.wY0), node.uwRight) << n;
        ASSERT_EQ(qttest_FindOnLevel(t, n, node.wX0, node.wY1), node.uwLower) << n;
        if (!node.uwFirstChild) continue;
        for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(t->astNodes[node.uwFirstChild + k].uwParent, n);
        // Children are ordered by x first and then by y: child 0 starts at the node's low corner,
        // child 1 begins where child 0 ends in x, and child 3 reaches the high corner.
        EXPECT_EQ(t->astNodes[node.uwFirstChild].wX0, node.wX0);
        EXPECT_EQ(t->astNodes[node.uwFirstChild + 3].wY1, node.wY1);
        EXPECT_EQ(t->astNodes[node.uwFirstChild].wX1, t->astNodes[node.uwFirstChild + 1].wX0);
    }
    // Leaves of level 6 are 37 or 38 units.
    for (uint32_t n = 1366; n < COL_k_QuadNodeCount; ++n) {
        // Level 6 has 64 cells across the 2400 units of the root, 37.5 each; edges are whole
        // numbers, so the widths come out as 37 or 38.
        const int w = t->astNodes[n].wX1 - t->astNodes[n].wX0;
        ASSERT_TRUE(w == 37 || w == 38) << n;
    }
}

// Checks the bounds taken from the objects and the depth chosen for them. Apart from the clamped
// case the expected edges are multiples of 128, with the low side one step further out: -100 gives
// -256 while 100 gives 128. The depth shows in the leaf: 384 units over 6 levels leave 384 / 32 =
// 12, and the narrow world's 256 units over 5 levels leave 256 / 16 = 16.
TEST(QuadTreeShape, BoundsRequestAndResizeSnapTheRootAndChooseTheDepth) {
    struct Case {
        const char* name;
        std::vector<GEO_st_Box> boxes;
        int16_t x0, y0, x1, y1;
        uint32_t levels;
        int leaf;  // the side of a leaf along the smaller side
    };
    const Case cases[] = {
        {"empty world: default bounds", {}, -1408, -1408, 1280, 1280, 7, 42},
        {"200 units wide", {qttest_Box(-100, -100, 100, 100)}, -256, -256, 128, 128, 6, 12},
        {"a long narrow world: the smaller side decides",
         {qttest_Box(-3000, 0, 3000, 20)},
         -3200,
         -128,
         3072,
         128,
         5,
         16},
        {"coordinates past 16 bits are clamped",
         {qttest_Box(-1e9f, -50000, 1e9f, 50000)},
         -32767,
         -32767,
         32767,
         32767,
         7,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qttest_World world;
        for (const GEO_st_Box& b : c.boxes) world.add(b);
        // Objects not to place and objects not drawn stay out of the bounds.
        world.add(qttest_Box(5000, 5000, 6000, 6000), 0x8208, 0);
        // These two boxes are larger than most of the case boxes, so counting either would change
        // the expected root. They also mean that objects[0] exists even in the empty world.
        world.add(qttest_Box(-7000, -7000, 7000, 7000), 0x0208);
        COL_fn_vRequestQuadTreeBounds(world.w.get());
        // A request only records that a resize is due; the nodes keep their old shape until it is
        // applied.
        EXPECT_EQ(world.tree()->ucResizePending, 1);
        EXPECT_EQ(world.objects[0]->o.m_ulChangeFlags, COL_k_QuadLinkStale);
        COL_fn_vApplyQuadTreeResize(world.tree());
        EXPECT_EQ(world.tree()->ucResizePending, 0);
        const COL_st_QuadNode& root = world.tree()->astNodes[COL_k_QuadRoot];
        EXPECT_EQ(root.wX0, c.x0);
        EXPECT_EQ(root.wY0, c.y0);
        EXPECT_EQ(root.wX1, c.x1);
        EXPECT_EQ(root.wY1, c.y1);
        EXPECT_EQ(qttest_Levels(world.tree()), c.levels);
        // A leaf of 0 skips this check: the clamped root is 65534 units wide, which does not
        // divide evenly by 64.
        if (c.leaf) {
            uint32_t n = COL_k_QuadRoot;
            while (world.tree()->astNodes[n].uwFirstChild) n = world.tree()->astNodes[n].uwFirstChild;
            EXPECT_EQ(world.tree()->astNodes[n].wY1 - world.tree()->astNodes[n].wY0, c.leaf);
        }
    }
}

// ---- Placement -------------------------------------------------------------------------
TEST(QuadTreePlacement, BoxStraddlingTheRootCentreFine) {
    qttest_World world;
    // Resizing an empty world gives a root from -1408 to 1280, whose centre is (-1408 + 1280) / 2
    // = -64 on both axes. The box below reaches 5 units to each side of it.
    COL_fn_vRequestQuadTreeBounds(world.w.get());
    COL_fn_vApplyQuadTreeResize(world.tree());
    const COL_st_QuadTree* t = world.tree();
    // The root's centre lines are at -64.
    const GEO_st_Box box = qttest_Box(-69, -69, -59, -59);
    // Fine placement may join neighbouring cells into a block, so a small box on a centre line
    // still gets small cells.
    const uint32_t fine = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, false, &box);
    EXPECT_NE(fine & COL_k_QuadLinkNodeMask, COL_k_QuadRoot);
    EXPECT_EQ((fine & COL_k_QuadLinkShapeMask) >> COL_k_QuadLinkShapeShift, 5u);  // a 2 x 2 block
    // Coarse placement keeps such a box on the root.
    EXPECT_EQ(COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, true, &box), COL_k_QuadRoot);
}

// The tree keeps its initial root of -1200 to 1200. Heights from -20 to 110 are accepted with both
// ends included; a box past either end, with a NaN height, or outside the root gets link 0. A NaN
// in x alone still leads to a real node.
TEST(QuadTreePlacement, HeightBandAndBadBoxesLinkToTheOutsideNode) {
    qttest_World world;
    const struct {
        const char* name;
        GEO_st_Box box;
        uint32_t expected;  // 0, or 1 for "a real node"
    } cases[] = {
        {"above 110", qttest_Box(0, 0, 5, 5, 100, 110.5f), 0},
        {"below -20", qttest_Box(0, 0, 5, 5, -20.5f, 0), 0},
        {"exactly on the band", qttest_Box(0, 0, 5, 5, -20, 110), 1},
        {"NaN height", qttest_Box(0, 0, 5, 5, std::nanf(""), 0), 0},
        {"outside the root", qttest_Box(1300, 0, 1310, 5), 0},
        {"NaN x", qttest_Box(std::nanf(""), 0, 5, 5), 1},
    };
    // The view takes in the whole root, so a real node would not read as cut here. An answer of
    // cut below can then come only from the outside node.
    qttest_Frustum everything(-5000, 5000, -5000, 5000);
    for (uint32_t view = 0; view < COL_k_QuadViewCount; ++view)
        COL_fn_vClassifyQuadTree(world.tree(), view, &everything.f, 5000.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t link = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, world.tree(), false, &c.box);
        // Compared as yes or no: the cases say whether a node is found, not which one.
        EXPECT_EQ(link != 0, c.expected != 0);
        if (link) continue;
        // Cut in every view, whatever the camera sees.
        for (uint32_t view = 0; view < COL_k_QuadViewCount; ++view)
            EXPECT_EQ(COL_fn_ucQuadTreeVisibility(world.tree(), view, link), COL_k_QuadCut);
    }
}

TEST(QuadTreePlacement, RandomBoxesAreCoveredByTheirBlocks) {
    std::mt19937 rng(7);
    // Boxes start inside the root, but with up to 300 units of size some reach past its high edge
    // at 1280, so both the placed and the refused outcome occur.
    std::uniform_real_distribution<float> at(-1400.0f, 1270.0f), size(0.0f, 300.0f);
    qttest_World world;
    COL_fn_vRequestQuadTreeBounds(world.w.get());
    COL_fn_vApplyQuadTreeResize(world.tree());
    const COL_st_QuadTree* t = world.tree();
    for (int i = 0; i < 3000; ++i) {
        const float x = at(rng), y = at(rng);
        // Every third box is at most 15 units wide, which gives narrow boxes beside the ones that
        // are up to 300 wide.
        const GEO_st_Box box = qttest_Box(x, y, x + size(rng) * (i % 3 == 0 ? 0.05f : 1.0f), y + size(rng));
        const bool coarse = i % 2;
        const uint32_t link = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, coarse, &box);
        // The rectangle is the box cut to whole numbers and then widened by one, which covers the
        // box for either sign: a minimum of -10.7 becomes -11 and a maximum of 20.3 becomes 21.
        const int32_t X0 = int32_t(box.stMin.x) - 1, Y0 = int32_t(box.stMin.y) - 1;
        const int32_t X1 = int32_t(box.stMax.x) + 1, Y1 = int32_t(box.stMax.y) + 1;
        const std::vector<uint32_t> cells = qttest_Cells(t, link);
        // Start values beyond the 16-bit range of the node edges, so that the first cell replaces
        // all four.
        int32_t bx0 = 40000, by0 = 40000, bx1 = -40000, by1 = -40000;
        for (uint32_t c : cells) {
            bx0 = std::min<int32_t>(bx0, t->astNodes[c].wX0);
            by0 = std::min<int32_t>(by0, t->astNodes[c].wY0);
            bx1 = std::max<int32_t>(bx1, t->astNodes[c].wX1);
            by1 = std::max<int32_t>(by1, t->astNodes[c].wY1);
        }
        const bool rectInsideRoot = X0 >= t->astNodes[1].wX0 && X1 <= t->astNodes[1].wX1 && Y0 >= t->astNodes[1].wY0 &&
                                    Y1 <= t->astNodes[1].wY1;
        // A rectangle that leaves the root on any side has to get the outside node, never a block
        // that covers only part of it. A box from 1200 to 1300, for example, ends at 1301 and is
        // past 1280.
        if (!rectInsideRoot) {
            EXPECT_EQ(link, 0u);
            continue;
        }
        ASSERT_NE(link, 0u) << i;
        ASSERT_TRUE(bx0 <= X0 && by0 <= Y0 && bx1 >= X1 && by1 >= Y1)
            << "box " << i << " link " << std::hex << link << " block " << std::dec << bx0 << "," << by0 << " " << bx1
            << "," << by1 << " rect " << X0 << "," << Y0 << " " << X1 << "," << Y1;
        // Coarse links never carry the grandparent bit, so a visibility query on them has to look
        // at the cells themselves.
        if (coarse) {
            EXPECT_EQ(link & COL_k_QuadLinkInGrandparent, 0u);
        }
        if (link & COL_k_QuadLinkInGrandparent) {
            // The bit promises that the box lies within the grandparent of the named node, which
            // lets one class answer for the whole block. The high side is compared with the
            // rectangle and not with the block, so the block's last cells may reach past the
            // grandparent as long as the box does not.
            const COL_st_QuadNode& gp = t->astNodes[qttest_Grandparent(t, link & COL_k_QuadLinkNodeMask)];
            ASSERT_TRUE(gp.wX0 <= bx0 && gp.wY0 <= by0 && gp.wX1 >= X1 && gp.wY1 >= Y1) << i;
        }
    }
}

// ---- Classification ----------------------------------------------------------------------
uint8_t qttest_Class(const COL_st_QuadTree* t, uint32_t n, uint32_t view) {
    return t->astNodes[n].aucViews[view] & COL_k_QuadClassMask;
}

// The second classification of the same view shows which nodes are visited: bytes are spoiled by
// hand, and those that come back corrected were tested again. The walk stops at a node that was
// inside or outside and stays so, which is why a wrong byte below it survives.
TEST(QuadTreeClassification, OnlyCutNodesAreTestedAgain) {
    qttest_World world;
    COL_st_QuadTree* t = world.tree();
    // x from -1300 to -100: the root and its child 0 (x up to 0) are cut, child
    // 1 is outside, and child 0's child 0 (x up to -600) is inside.
    qttest_Frustum view(-1300, -100, -1300, 1300);
    COL_fn_vClassifyQuadTree(t, 2, &view.f, 5000.0f);
    const uint32_t c = t->astNodes[1].uwFirstChild;
    const uint32_t inside = t->astNodes[c].uwFirstChild;
    ASSERT_EQ(qttest_Class(t, 1, 2), COL_k_QuadCut);
    ASSERT_EQ(qttest_Class(t, c, 2), COL_k_QuadCut);
    ASSERT_EQ(qttest_Class(t, c + 1, 2), COL_k_QuadOutside);
    ASSERT_EQ(qttest_Class(t, inside, 2), COL_k_QuadInside);
    // Another view's bytes are untouched.
    EXPECT_EQ(t->astNodes[1].aucViews[3], 0);
    // Spoil a child of the inside node and one of a cut node.
    const uint32_t underInside = t->astNodes[inside].uwFirstChild;
    // The wrong class comes with an age of 1 (0x08). The comparison after the second pass uses the
    // whole byte, so it would notice a rewrite of either part.
    t->astNodes[underInside].aucViews[2] = COL_k_QuadOutside | 0x08;
    // A cell of level 3 that x = -100 cuts.
    uint32_t cutCell = 0;
    // Level 3 has 8 cells of 300 units across, and the plane at -100 runs through the one from
    // -300 to 0. Its children are halves of it, so their classes have to be worked out anew.
    for (uint32_t n = 22; n < 86; ++n)
        if (t->astNodes[n].wX0 < -100 && t->astNodes[n].wX1 > -100) {
            cutCell = n;
            break;
        }
    ASSERT_NE(cutCell, 0u);
    ASSERT_EQ(qttest_Class(t, cutCell, 2), COL_k_QuadCut);
    const uint32_t cutChild = t->astNodes[cutCell].uwFirstChild;
    const uint8_t truth = qttest_Class(t, cutChild, 2);
    // Any class other than the true one will do: inside becomes outside, and the other two become
    // inside.
    t->astNodes[cutChild].aucViews[2] =
        static_cast<uint8_t>(truth == COL_k_QuadInside ? COL_k_QuadOutside : COL_k_QuadInside);

    COL_fn_vClassifyQuadTree(t, 2, &view.f, 5000.0f);
    EXPECT_EQ(t->astNodes[underInside].aucViews[2], COL_k_QuadOutside | 0x08)
        << "an inside node that stays inside ends the walk";
    EXPECT_EQ(qttest_Class(t, cutChild, 2), truth) << "a node that stays cut has its children tested again";

    // A node that turns inside passes the class to its whole subtree, marks kept.
    qttest_Frustum wide(-1300, 1300, -1300, 1300);
    // The root goes from cut to inside here, so the class has to be written down the whole tree,
    // also over the child spoiled above. Its age of 1 must still be there afterwards.
    COL_fn_vClassifyQuadTree(t, 2, &wide.f, 5000.0f);
    EXPECT_EQ(t->astNodes[underInside].aucViews[2], COL_k_QuadInside | 0x08);
    for (uint32_t n = 1; n < COL_k_QuadNodeCount; ++n) ASSERT_EQ(qttest_Class(t, n, 2), COL_k_QuadInside) << n;
}

TEST(QuadTreeClassification, SquareAroundTheCameraAndSidePlanes) {
    qttest_World world;
    COL_st_QuadTree* t = world.tree();
    // Side planes cut at x = 550; the square of half-size 100 lies around
    // (500, 500); the near and far planes (z 200 to 300) would exclude every cell.
    qttest_Frustum view(-5000, 550, -5000, 5000, 200.0f, 300.0f, 500.0f, 500.0f);
    // With a half-size of 100 the view is the square from 400 to 600 on both axes, cut by the side
    // plane at x = 550. Child 3 of the root, from 0 to 1200, contains that area and is cut; the
    // low x, low y child passes the side planes but misses the square.
    COL_fn_vClassifyQuadTree(t, 0, &view.f, 100.0f);
    const uint32_t c = t->astNodes[1].uwFirstChild;
    EXPECT_EQ(qttest_Class(t, 1, 0), COL_k_QuadCut);
    EXPECT_EQ(qttest_Class(t, c, 0), COL_k_QuadOutside) << "inside the side planes, outside the square";
    EXPECT_EQ(qttest_Class(t, c + 1, 0), COL_k_QuadOutside);
    EXPECT_EQ(qttest_Class(t, c + 3, 0), COL_k_QuadCut);
    // Finds a leaf by a point. The low edges belong to the cell and the high edges do not, so a
    // point on a shared edge has a single answer: the leaf for x = 450 starts exactly there. 0
    // means no leaf holds the point.
    const auto leafAt = [t](int x, int y) {
        for (uint32_t n = 1366; n < COL_k_QuadNodeCount; ++n)
            if (t->astNodes[n].wX0 <= x && x < t->astNodes[n].wX1 && t->astNodes[n].wY0 <= y && y < t->astNodes[n].wY1)
                return n;
        return 0u;
    };
    EXPECT_EQ(qttest_Class(t, leafAt(450, 450), 0), COL_k_QuadInside) << "near and far planes are not tested";
    EXPECT_EQ(qttest_Class(t, leafAt(700, 450), 0), COL_k_QuadOutside);
    EXPECT_EQ(qttest_Class(t, leafAt(450, 300), 0), COL_k_QuadOutside);
    // The classification keeps the tree and the view it was given; the relocation test below
    // relies on both being followed when memory moves.
    EXPECT_EQ(COL_g_pstCurrentQuadTree, t);
    EXPECT_EQ(COL_g_pstQuadTreeView, &view.f);
    // From 1600 on there is no square: the whole frustum, and its z band excludes every cell.
    COL_fn_vClassifyQuadTree(t, 1, &view.f, 1600.0f);
    EXPECT_EQ(qttest_Class(t, 1, 1), COL_k_QuadOutside);
}

// ---- Block queries ---------------------------------------------------------------------------
TEST(QuadTreeBlocks, VisibilityAgeAndMarkingAgreeWithACellWalk) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-1190.0f, 1100.0f), size(0.0f, 200.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    qttest_World world;
    COL_st_QuadTree* t = world.tree();
    for (int round = 0; round < 400; ++round) {
        // Node 0 is left out so that it keeps reading as cut, which the walk below expects for
        // link 0.
        for (uint32_t n = 1; n < COL_k_QuadNodeCount; ++n) {
            // Few ages of 0 so that both answers of the age walk occur.
            uint8_t b = static_cast<uint8_t>(byte(rng));
            // In odd rounds an age of 0 is raised to 1, so those rounds always take the branch for
            // the smallest age.
            if ((b >> 3) == 0 && round % 2) b |= 0x08;
            // The class value 2 is kept out of the data: such a byte becomes 3.
            if ((b & 3) == 2) b |= 1;
            t->astNodes[n].aucViews[5] = b;
        }
        const float x = at(rng), y = at(rng);
        const GEO_st_Box box = qttest_Box(x, y, x + size(rng), y + size(rng));
        const uint32_t link = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, round % 3 == 0, &box);
        const std::vector<uint32_t> cells = qttest_Cells(t, link);
        // Visibility.
        uint8_t expected = COL_k_QuadOutside;
        bool decided = false;
        // The grandparent's class decides for the whole block unless it is cut; only then do the
        // cells themselves count.
        if (link & COL_k_QuadLinkInGrandparent) {
            const uint8_t g = qttest_Class(t, qttest_Grandparent(t, link & COL_k_QuadLinkNodeMask), 5);
            if (g != COL_k_QuadCut) expected = g, decided = true;
        }
        if (!decided)
            for (uint32_t c : cells) {
                // One cut cell makes the block cut and ends the walk. Otherwise a single inside
                // cell is enough: a block with one inside and one outside cell is inside.
                const uint8_t k = qttest_Class(t, c, 5);
                if (k == COL_k_QuadCut) {
                    expected = COL_k_QuadCut;
                    break;
                }
                if (k == COL_k_QuadInside) expected = COL_k_QuadInside;
            }
        ASSERT_EQ(COL_fn_ucQuadTreeVisibility(t, 5, link), expected) << round;
        // Age.
        uint32_t age;
        // A single cell without a shape gives its byte as it stands, class bits included, unlike a
        // block, whose result holds only the age and the mark bit.
        if (cells.size() == 1 && ((link & COL_k_QuadLinkShapeMask) == 0)) {
            age = t->astNodes[cells[0]].aucViews[5];
        } else {
            // A cell with an age of 0 ends the walk, and its mark bit alone is the result, 0 or 4.
            // Without one the result is the smallest age times 8, plus 4 if all cells have the
            // mark set: ages 5 and 3, both marked, give 3 * 8 + 4 = 28.
            uint32_t smallest = 31, zeroAt = ~0u;
            bool same = true;
            for (uint32_t c : cells) {
                const uint8_t b = t->astNodes[c].aucViews[5];
                if ((b >> 3) == 0) {
                    zeroAt = b & 4u;
                    break;
                }
                smallest = std::min<uint32_t>(smallest, b >> 3);
                same = same && (b & 4) == (t->astNodes[cells[0]].aucViews[5] & 4);
            }
            age = zeroAt != ~0u ? zeroAt : smallest * 8 + (same ? (t->astNodes[cells[0]].aucViews[5] & 4u) : 0u);
        }
        ASSERT_EQ(COL_fn_ulQuadTreeBlockAge(t, 5, link), age) << round;
        // Marking.
        const bool visible = round % 2;
        // Worked out before the call, which changes the very bytes it is based on. Hidden sets the
        // age to 31 and clears the mark, so 0x09 becomes 0xF9. Visible writes only where age and
        // mark are both 0: 0x01 becomes 0xFD and 0x09 stays.
        std::vector<uint8_t> want;
        for (uint32_t c : cells) {
            const uint8_t b = t->astNodes[c].aucViews[5];
            if (c == 0)
                want.push_back(b);
            else if (!visible)
                want.push_back(static_cast<uint8_t>((b & 3) | 0xF8));
            else
                want.push_back((b & 0xFC) == 0 ? static_cast<uint8_t>(b | 0xFC) : b);
        }
        COL_fn_vMarkQuadTreeBlock(t, 5, link, visible);
        for (size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(t->astNodes[cells[i]].aucViews[5], want[i]) << round;
    }
    // The outside node is never marked.
    COL_fn_vMarkQuadTreeBlock(t, 5, 0, false);
    EXPECT_EQ(t->astNodes[0].aucViews[5], COL_k_QuadCut);
}

// Checks a counter under different periods and frames: on a frame that is a multiple of the period
// the age drops by one, on other frames only the ages 1 and 31 do. With period 2, frame 8 takes 5
// to 4 while frame 9 leaves it at 5. Class and mark keep their values, and an age of 0 does not
// wrap to 31.
TEST(QuadTreeBlocks, AgingByThePeriodOfTheView) {
    qttest_World world;
    qttest_Context renderer;
    COL_st_QuadTree* t = world.tree();
    TIM_st_Timer timer{};
    // The timer is a local, so the global pointer has to be put back before the test ends. The
    // loop uses only EXPECT checks, which do not return early and skip that.
    TIM_st_Timer* savedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    const struct {
        uint8_t period;
        uint32_t frame;
        uint8_t before, after;
    } cases[] = {
        {1, 7, (5 << 3) | 5, (4 << 3) | 5},                                      // every frame ages: bits 0-2 kept
        {2, 8, (5 << 3) | 7, (4 << 3) | 7}, {2, 9, (5 << 3) | 7, (5 << 3) | 7},  // off frames age only 1 and 31
        {2, 9, (1 << 3) | 1, (0 << 3) | 1}, {2, 9, (31 << 3) | 4, (30 << 3) | 4}, {1, 3, 0x04, 0x04},  // 0 stays 0
    };
    for (const auto& c : cases) {
        renderer.context.m_ucQuadTreeAgingPeriod = c.period;
        timer.m_ulFrameCounter = c.frame;
        // One node stands for the tree. The outside node is checked beside it, because its byte
        // must come through the ageing unchanged.
        t->astNodes[100].aucViews[9] = c.before;
        t->astNodes[0].aucViews[9] = COL_k_QuadCut;
        COL_fn_vAgeQuadTreeCounters(t, 9);
        EXPECT_EQ(t->astNodes[100].aucViews[9], c.after) << int(c.period) << " " << c.frame << " " << int(c.before);
        EXPECT_EQ(t->astNodes[0].aucViews[9], COL_k_QuadCut);
    }
    TIM_g_pstTimer = savedTimer;
}

// ---- The renderer's query and pending list ----------------------------------------------------
TEST(QuadTreeRenderer, QueryVisualSetsTheViewFlags) {
    qttest_World world;
    qttest_Context renderer;
    COL_st_QuadTree* t = world.tree();
    // Cell edges are whole numbers: the plane at x = -100.5 cuts a cell.
    qttest_Frustum view(-1300, -100.5f, -1300, 1300);
    COL_fn_vClassifyQuadTree(t, 4, &view.f, 5000.0f);
    // The visual starts with 0x2001. Inside sets 0x4000 and clears 0x2000, giving 0x4001; outside
    // and cut both set 0x4000 and keep 0x2000, giving 0x6001. The two therefore differ only in the
    // returned class. The low bit shows that the rest of the word is kept.
    struct Case {
        const char* name;
        GEO_st_Box box;
        uint8_t switchOn;
        uint8_t cls;
        uint16_t flags;
    } cases[] = {
        {"inside", qttest_Box(-500, -500, -490, -490), 1, COL_k_QuadInside, 0x4001},
        {"outside", qttest_Box(500, 500, 510, 510), 1, COL_k_QuadOutside, 0x6001},
        {"cut", qttest_Box(-102, 100, -99, 103), 1, COL_k_QuadCut, 0x6001},
        {"switch off: cut, visual unchanged", qttest_Box(-500, -500, -490, -490), 0, COL_k_QuadCut, 0x2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.context.m_ucQuadTreeSwitch = c.switchOn;
        OBJ_cl_GameObject o{};
        // The link is placed even for the case with the switch off, so the answer of cut there
        // comes from the switch and not from a missing node.
        o.m_ulChangeFlags = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, false, &c.box);
        GFX_st_Visual visual{};
        visual.m_uwDrawWord = 0x2001;
        EXPECT_EQ(COL_fn_ucQueryQuadTreeVisual(&o, 4, &visual), c.cls);
        EXPECT_EQ(visual.m_uwDrawWord, c.flags);
    }
}

// The marking reads the answers the renderer's collection wrote: each
// handled entry's object gives the link and the visual, whose slot bit says
// hidden; the collection stops at the first answer still to come, and only
// the entries before it are marked and dropped.
class QuadTreeMarking : public driverkit::DriverTest {};

TEST_F(QuadTreeMarking, MarkViewReadsTheSlotAnswersThroughTheEntriesObjects) {
    ASSERT_TRUE(create());
    qttest_World world;
    qttest_Context renderer;
    COL_st_QuadTree* t = world.tree();
    qttest_Frustum view(-1300, 1300, -1300, 1300);
    COL_fn_vClassifyQuadTree(t, 6, &view.f, 5000.0f);
    // Nothing with an empty list.
    renderer.context.m_ucSlotIndex = 6;
    // The list is still empty here, so this call has to return without needing a query or an
    // object.
    COL_fn_vMarkQuadTreeView(6);

    struct Entry {
        GEO_st_Box box;
        const char* what;
        std::vector<d3d9_testing::QueryAnswer> answers;   // empty: no query
        bool withObject;
    };
    // The order matters as much as the answers: the pending entry is last, so the four before it
    // are handled and it alone remains. The counts 5 and 4 lie on the two sides of the limit
    // between seen and hidden. Entry 1 has a query but no object, so there is no link to mark
    // through.
    const std::vector<Entry> entries = {
        {qttest_Box(-500, -500, -490, -490), "seen: 5 pixels", {d3d9_testing::DwordAnswer(5)}, true},
        {qttest_Box(0, 0, 1, 1), "owner removed: the query still goes back", {d3d9_testing::DwordAnswer(0)}, false},
        {qttest_Box(300, 300, 310, 310), "hidden: 4 pixels", {d3d9_testing::DwordAnswer(4)}, true},
        {qttest_Box(-300, 300, -290, 310), "visible without a query", {}, true},
        {qttest_Box(500, -500, 510, -490), "answer still to come", {d3d9_testing::PendingAnswer()}, true},
    };
    std::vector<std::unique_ptr<OBJ_cl_GameObject>> objects;
    std::vector<std::unique_ptr<GFX_st_Visual>> visuals;
    GDRV_st_SlotList& list = renderer.context.m_astSlotLists[6];
    for (const Entry& e : entries) {
        auto o = std::make_unique<OBJ_cl_GameObject>();
        auto v = std::make_unique<GFX_st_Visual>();
        o->m_ulIdentity = OBJ_k_Id_Visual;
        o->m_pstVisual = v.get();
        // Coarse placement keeps the box at the centre on the root, and the other four lie in
        // different quarters, so no two entries share a node and each byte can be checked alone.
        o->m_ulChangeFlags = COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, t, true, &e.box);
        // Age and mark start at 0, the only state in which a visible result writes to the node.
        t->astNodes[o->m_ulChangeFlags & COL_k_QuadLinkNodeMask].aucViews[6] = COL_k_QuadInside;
        v->m_ulOcclusionWord = 1u << 6;   // hidden at the answer before
        int32_t index = -1;
        if (!e.answers.empty()) {
            index = GDRV_fn_lNewQueryIndex();
            // The query object is fetched from the driver by its index and given its answers
            // before the list is read; the entry itself carries only the index.
            IDirect3DQuery9* query = *BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, index);
            d3d9_testing::ScriptQuery(query, e.answers);
            v->m_lQueryIndex = index;
        }
        GDRV_fn_vPushSlotEntry(&list, e.withObject ? o.get() : nullptr, index);
        // Moving the unique_ptr does not move the object, so the raw pointer pushed into the list
        // just before stays valid.
        objects.push_back(std::move(o));
        visuals.push_back(std::move(v));
    }
    // A global counter that other tests may have raised, so it is cleared before the call and
    // again at the end.
    GDRV_g_aulSlotReappearCount[6] = 0;
    COL_fn_vMarkQuadTreeView(6);

    const auto node = [&](size_t i) { return t->astNodes[objects[i]->m_ulChangeFlags & COL_k_QuadLinkNodeMask].aucViews[6]; };
    // Seen sets the mark and the top age over the class: 0x04 and 0xF8 together are 0xFC.
    EXPECT_EQ(node(0), COL_k_QuadInside | 0x04 | 0xF8) << entries[0].what;
    EXPECT_EQ(visuals[0]->m_ulOcclusionWord, 0u) << entries[0].what;
    EXPECT_EQ(visuals[0]->m_ucVisible, 0xFF) << entries[0].what;
    EXPECT_EQ(visuals[0]->m_lQueryIndex, -1) << "its query is back: a new one may be asked for";
    EXPECT_EQ(node(1), COL_k_QuadInside) << entries[1].what;
    // Hidden sets the top age without the mark 0x04, and the visual keeps its slot bit.
    EXPECT_EQ(node(2), COL_k_QuadInside | 0xF8) << entries[2].what;
    EXPECT_EQ(visuals[2]->m_ulOcclusionWord, 1u << 6) << entries[2].what;
    EXPECT_EQ(node(3), COL_k_QuadInside | 0x04 | 0xF8) << entries[3].what;
    EXPECT_EQ(visuals[3]->m_ulOcclusionWord, 0u) << entries[3].what;
    // The answer is not there yet, so neither the node nor the visual may change; both are left
    // for a later call.
    EXPECT_EQ(node(4), COL_k_QuadInside) << entries[4].what;
    EXPECT_EQ(visuals[4]->m_ulOcclusionWord, 1u << 6) << entries[4].what;
    EXPECT_EQ(GDRV_g_aulSlotReappearCount[6], 2u) << "one object hidden before was found visible again by a query";
    // The handled entries are dropped from both arrays together, so the pending object moves to
    // position 0 and its query index stays paired with it.
    ASSERT_EQ(BAS_fn_ulGetCount(&list.m_stObjects), 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&list.m_stObjects, 0), objects[4].get());
    EXPECT_EQ(BAS_fn_ulGetCount(&list.m_stQueryIndices), 1u);
    GDRV_g_aulSlotReappearCount[6] = 0;
}

// Compares the full six-plane test with the one that reads only the first two planes, those for
// high and low x. A box beyond the far plane or across the top is therefore inside for the second
// test. A corner exactly on a plane decides by its side: a minimum x of 10 is outside, a minimum x
// of 0 is inside.
TEST(QuadTreeRenderer, FrustumBoxTestsAndLeadingEntryDrops) {
    qttest_Frustum f(0, 10, 0, 10, 0, 10);
    const struct {
        const char* name;
        float mn[3], mx[3];
        uint32_t all, two;
    } cases[] = {
        {"inside", {1, 1, 1}, {9, 9, 9}, GDRV_k_BoxInside, GDRV_k_BoxInside},
        {"touching the right plane from outside is outside",
         {10, 1, 1},
         {12, 9, 9},
         GDRV_k_BoxOutside,
         GDRV_k_BoxOutside},
        {"lying on the left plane counts as inside it", {0, 1, 1}, {5, 9, 9}, GDRV_k_BoxInside, GDRV_k_BoxInside},
        {"across the right plane", {5, 1, 1}, {15, 9, 9}, GDRV_k_BoxCut, GDRV_k_BoxCut},
        {"beyond the far plane: only the full test sees it",
         {1, 1, 20},
         {9, 9, 30},
         GDRV_k_BoxOutside,
         GDRV_k_BoxInside},
        {"across the top plane", {1, 5, 1}, {9, 15, 9}, GDRV_k_BoxCut, GDRV_k_BoxInside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GDRV_fn_ulTestBoxesInFrustum(c.mn, c.mx, f.f.m_astPlanes), c.all);
        EXPECT_EQ(GDRV_fn_ulTestBoxTwoPlanes(c.mn, c.mx, f.f.m_astPlanes), c.two);
    }

    GDRV_st_SlotList list{};
    // Made-up addresses that only tell the entries apart; pushing and dropping must not read
    // through them.
    std::vector<uintptr_t> fake = {0x10000, 0x20000, 0x30000, 0x40000};
    for (uint32_t i = 0; i < 4; ++i) GDRV_fn_vPushSlotEntry(&list, reinterpret_cast<OBJ_cl_GameObject*>(fake[i]), int32_t(i));
    // The second argument is a number of entries to drop. Without the first one, query index 1 is
    // in front and the object 0x40000 sits at position 2.
    GDRV_fn_vDropLeadingEntries(&list, 1);
    ASSERT_EQ(BAS_fn_ulGetCount(&list.m_stQueryIndices), 3u);
    EXPECT_EQ(*BAS_fn_pGetElement(&list.m_stQueryIndices, 0), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*BAS_fn_pGetElement(&list.m_stObjects, 2)), 0x40000u);
    // Asking for more than the 3 entries left empties the list instead of running past its end.
    GDRV_fn_vDropLeadingEntries(&list, 99);
    EXPECT_EQ(BAS_fn_ulGetCount(&list.m_stQueryIndices), 0u);
    EXPECT_EQ(BAS_fn_ulGetCount(&list.m_stObjects), 0u);
    GDRV_fn_vFreeSlotList(&list);
}

// ---- The link update of a world --------------------------------------------------------------
TEST(QuadTreeLinks, UpdatePlacesStaleObjectsByTheirFlags) {
    qttest_World world;
    // Across the root's centre lines: the root for coarse placement, a block for fine.
    OBJ_cl_GameObject* moving = world.add(qttest_Box(-5, -5, 5, 5));
    OBJ_cl_GameObject* still = world.add(qttest_Box(-5, -5, 5, 5));
    still->m_uwStatus = OBJ_k_St_Static;  // fine placement
    OBJ_cl_GameObject* noBox = world.add(qttest_Box(0, 0, 1, 1), 0x8008);
    // A leftover value that the update has to replace with 0, since an object without a box cannot
    // be placed.
    noBox->m_ulChangeFlags = 0x12345;
    OBJ_cl_GameObject* roamer = world.add(qttest_Box(-500, -500, -490, -490));
    GEO_st_Box& roamerBox = world.objects[3]->v.stWorldBox;
    // Raised so that the check below can see the update lower it.
    world.w->m_ucCrossViewport = 1;
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(moving->m_ulChangeFlags,
              COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, world.tree(), true, &world.objects[0]->v.stWorldBox));
    EXPECT_EQ(still->m_ulChangeFlags,
              COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, world.tree(), false, &world.objects[0]->v.stWorldBox));
    // The initial root is centred on 0, where these two equal boxes lie, so only the kind of
    // placement can make the links differ.
    EXPECT_NE(moving->m_ulChangeFlags, still->m_ulChangeFlags);
    EXPECT_EQ(noBox->m_ulChangeFlags, 0u);
    EXPECT_EQ(world.w->m_ucCrossViewport, 0);

    // A link that is not stale is kept; a paused world is left alone.
    const uint32_t kept = moving->m_ulChangeFlags;
    // The box moves without the stale bit being set: the update must go by the bit and not by
    // comparing boxes.
    world.objects[0]->v.stWorldBox = qttest_Box(900, 900, 910, 910);
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(moving->m_ulChangeFlags, kept);
    world.w->m_ucFreezeMode = 1;
    // Only the stale bit is added, so the old node stays in the link. The paused world must keep
    // both, which leaves the object waiting for the first update after the pause.
    moving->m_ulChangeFlags |= COL_k_QuadLinkStale;
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(moving->m_ulChangeFlags, kept | COL_k_QuadLinkStale);
    world.w->m_ucFreezeMode = 0;

    // Moved far from its node: 0 for one update, then placed from the root.
    ASSERT_GT(roamer->m_ulChangeFlags & COL_k_QuadLinkNodeMask, COL_k_QuadRoot);
    roamerBox = qttest_Box(900, 900, 910, 910);
    roamer->m_ulChangeFlags |= COL_k_QuadLinkStale;
    // Placement starts from the node in the link. The node near (-500, -500) has no part in the
    // box at 900, so the result is 0; with the link at 0 the next update starts from the root and
    // finds it.
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(roamer->m_ulChangeFlags, 0u);
    roamer->m_ulChangeFlags |= COL_k_QuadLinkStale;
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(roamer->m_ulChangeFlags, COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, world.tree(), true, &roamerBox));
    EXPECT_NE(roamer->m_ulChangeFlags, 0u);

    // The renderer's switch off: nothing moves.
    qttest_Context renderer;
    renderer.context.m_ucQuadTreeSwitch = 0;
    still->m_ulChangeFlags = COL_k_QuadLinkStale;
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(still->m_ulChangeFlags, COL_k_QuadLinkStale);
}

// The update has to reshape the tree first: a link placed in the old shape would name a node that
// has other bounds after the resize. The box at -90 gives a root that starts at -256, and the
// resize flag must be clear afterwards.
TEST(QuadTreeLinks, PendingResizeIsAppliedBeforePlacing) {
    qttest_World world;
    OBJ_cl_GameObject* o = world.add(qttest_Box(-90, -90, -80, -80));
    COL_fn_vRequestQuadTreeBounds(world.w.get());
    EXPECT_EQ(o->m_ulChangeFlags, COL_k_QuadLinkStale);
    COL_fn_vUpdateQuadTreeLinks(world.w.get());
    EXPECT_EQ(world.tree()->ucResizePending, 0);
    EXPECT_EQ(world.tree()->astNodes[COL_k_QuadRoot].wX0, -256);
    const std::vector<uint32_t> cells = qttest_Cells(world.tree(), o->m_ulChangeFlags);
    ASSERT_FALSE(cells.empty());
    // The first cell is the upper left of the block, and the box's low x of -90 is widened to -91,
    // so the cell has to start there or before.
    EXPECT_LE(world.tree()->astNodes[cells[0]].wX0, -91);
}

// ---- Relocation ---------------------------------------------------------------------------------
WOR_cl_World* g_qttestWorld = nullptr;
// The order is needed: the tree pointer is a field of the world, so the world's own address has to
// be brought up to date before the field is reached through it. The module's kept pointers come
// last.
void qttest_RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_qttestWorld);
    MEM_fn_vRelocate(g_qttestWorld->m_pstQuadTree);
    COL_fn_vRelocateQuadTreeModule();
}

// The hole is taken first so that the blocks allocated after it have room to move down when memory
// is compacted. World, tree, camera and frustum all come from that memory, so every pointer
// between them has to be followed. The result goes back to the parent test through the kit's
// checks.
bool qttest_CompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    auto* w = static_cast<WOR_cl_World*>(MEM_fn_pvAlloc(sizeof(WOR_cl_World)));
    std::memset(static_cast<void*>(w), 0, sizeof *w);
    COL_fn_vCreateQuadTree(w);
    auto* camera = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    std::memset(static_cast<void*>(camera), 0, sizeof *camera);
    camera->T = {100.0f, 200.0f, 0.0f};
    auto* frustum = static_cast<GDRV_st_Frustum*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Frustum)));
    qttest_Frustum shape(-1300, 0, -1300, 1300);
    // Only the planes are copied. The camera pointer of the local shape would lead to the stack,
    // so the frustum gets the allocated camera instead.
    std::memcpy(frustum->m_astPlanes, shape.f.m_astPlanes, sizeof frustum->m_astPlanes);
    frustum->m_pstCameraMatrix = camera;
    COL_fn_vClassifyQuadTree(w->m_pstQuadTree, 1, frustum, 5000.0f);
    // Kept as a number, because after the compaction the old pointer is good only for comparing
    // addresses.
    const uintptr_t treeBefore = reinterpret_cast<uintptr_t>(w->m_pstQuadTree);
    g_qttestWorld = w;
    compactionkit::compactThroughHole(hole, qttest_RelocateAll);
    w = g_qttestWorld;
    KIT_CHECK(reinterpret_cast<uintptr_t>(w->m_pstQuadTree) + compactionkit::kCompactionHoleSize <= treeBefore,
              "the tree moved");
    KIT_CHECK(COL_g_pstCurrentQuadTree == w->m_pstQuadTree);
    // The locals frustum and camera still hold the old addresses. They are compared here and must
    // not be read through; the moved blocks are reached from the module's pointer.
    KIT_CHECK(COL_g_pstQuadTreeView != frustum, "the kept view moved");
    KIT_CHECK(COL_g_pstQuadTreeView->m_pstCameraMatrix != camera, "the view's camera pointer followed");
    KIT_CHECK(COL_g_pstQuadTreeView->m_pstCameraMatrix->T.y == 200.0f);
    KIT_CHECK(qttest_Class(w->m_pstQuadTree, COL_k_QuadRoot, 1) == COL_k_QuadCut);
    KIT_CHECK(w->m_pstQuadTree->astNodes[1].wX0 == -1200);
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The camera goes first, since its address is found in the frustum, and both go before the
    // tree, since deleting the tree clears the kept view pointer.
    MEM_fn_vFree(COL_g_pstQuadTreeView->m_pstCameraMatrix);
    MEM_fn_vFree(COL_g_pstQuadTreeView);
    COL_fn_vDeleteQuadTree(w);
    KIT_CHECK(!COL_g_pstCurrentQuadTree && !COL_g_pstQuadTreeView, "deleting the tree forgets it");
    MEM_fn_vFree(w);
    return compactionkit::checksHeld();
}

// Run in a child process, so that the moved memory and the changed globals do not reach the other
// tests.
TEST(QuadTreeRelocation, CompactionMovesTheTreeAndTheKeptView) { KIT_EXPECT_PASSES_IN_CHILD(qttest_CompactAndCheck); }

}  // namespace
