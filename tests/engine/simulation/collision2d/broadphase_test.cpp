// The interval broad phase: the pairs it finds against an all-pairs
// reference, its sorts, and the renumbering of edges after a wall goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_BroadPhase2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "tests/kit/Kit.h"

namespace {

// Minimum corner, then maximum corner. Both ends belong to the box, so boxes that share just a
// border value count as overlapping.
struct bptest_Box {
    float x0, y0, x1, y1;
};

// Builds a shape by hand and hands its pointer to the set's list; clearWalls later frees it from
// there. The flag word of each point is 0.
void bptest_AddWall(COL_st_Set* s, COL_en_ShapeList list, const std::vector<std::pair<float, float>>& points) {
    auto* sh = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
    // The point list has to be zeroed before the first push, which reads its count and storage.
    std::memset(static_cast<void*>(sh), 0, sizeof(*sh));
    // The box starts inside out, so the first point sets both corners. For the single point (2,
    // 3), min and max both become (2, 3). The z range is left inverted, since no point widens it.
    sh->stBoxMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    sh->stBoxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (auto [x, y] : points) {
        const COL_st_ShapePoint p{x, y, 0.0f, 0};
        BAS_fn_ulPushValue(&sh->stPoints, &p);
        sh->stBoxMin.x = std::min(sh->stBoxMin.x, x);
        sh->stBoxMin.y = std::min(sh->stBoxMin.y, y);
        sh->stBoxMax.x = std::max(sh->stBoxMax.x, x);
        sh->stBoxMax.y = std::max(sh->stBoxMax.y, y);
    }
    BAS_fn_ulPushValue(&s->astShapes[list], &sh);
    // A set whose static part still counts as built would go on using the edges from before this
    // wall.
    s->ucStaticPartBuilt = 0;
}

using bptest_Pairs = std::set<std::pair<uint32_t, uint32_t>>;

// Each test gets a fresh module with one empty set. The usual order is walls first, then disks,
// then find, after which diskPairs and edgePairs turn the set's results into ordered sets that
// compare directly with the expected ones.
class ColBroadPhase : public ::testing::Test {
protected:
    void SetUp() override {
        COL_fn_vStartModule();
        m_set = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    }
    void TearDown() override { COL_fn_vStopModule(); }

    // Disks with the given boxes become the set's members.
    void disks(const std::vector<bptest_Box>& boxes) {
        // Box i belongs to disk i, so these arrays are emptied together with the set's members and
        // refilled in the same order. The numbers in the found pairs are then indices into the
        // caller's boxes.
        m_min.clear();
        m_max.clear();
        while (m_set->stDisks.m_ulCount) COL_fn_vDestroyDisk((*BAS_fn_pGetElement(&m_set->stDisks, 0))->lSlot);
        for (const bptest_Box& b : boxes) {
            COL_fn_vPutDiskInSet(COL_fn_ulCreateDisk(), m_set);
            m_min.push_back({b.x0, b.y0, 0});
            m_max.push_back({b.x1, b.y1, 0});
        }
    }
    // Needed between cases that share one set. The shapes are freed before the counts drop to 0,
    // because the lists hold the pointers to them, and the flag is reset so that the next find
    // does not use edges of freed walls.
    void clearWalls() {
        for (auto& list : m_set->astShapes) {
            for (uint32_t i = 0; i < list.m_ulCount; ++i) COL_fn_vFreeShape(*BAS_fn_pGetElement(&list, i));
            list.m_ulCount = 0;
        }
        m_set->ucStaticPartBuilt = 0;
    }
    // The boxes go in directly, so a test needs no disk positions or radii. Without disks the
    // vectors are empty and data() may be null, with no element to read.
    void find() { COL_fn_vFindPairsFromBoxes(m_set, m_min.data(), m_max.data()); }
    // The smaller index has to come first, so {0, 1} can't also appear as {1, 0}. A std::set would
    // silently swallow a repeated pair, hence the check on what insert returns.
    bptest_Pairs diskPairs() const {
        bptest_Pairs out;
        for (uint32_t i = 0; i < m_set->stDiskPairs.m_ulCount; ++i) {
            const COL_st_DiskPairEntry* p = BAS_fn_pGetElement(&m_set->stDiskPairs, i);
            EXPECT_LT(p->uwA, p->uwB);
            EXPECT_TRUE(out.insert({p->uwA, p->uwB}).second) << "a disk pair found twice";
        }
        return out;
    }
    // Pairs are (disk index, edge number), where edges are numbered through all walls of the set,
    // not per wall.
    bptest_Pairs edgePairs() const {
        bptest_Pairs out;
        for (uint32_t i = 0; i < m_set->stDiskEdgePairs.m_ulCount; ++i) {
            const COL_st_DiskEdgePair* p = BAS_fn_pGetElement(&m_set->stDiskEdgePairs, i);
            EXPECT_TRUE(out.insert({p->uwDisk, p->uwEdge}).second) << "a disk-edge pair found twice";
        }
        return out;
    }

    COL_st_Set* m_set = nullptr;
    std::vector<MATH_st_Vector> m_min, m_max;
};

TEST_F(ColBroadPhase, EmptySetGivesNoPairs) {
    find();
    EXPECT_EQ(m_set->stDiskPairs.m_ulCount, 0u);
    EXPECT_EQ(m_set->stDiskEdgePairs.m_ulCount, 0u);
    // Even without a wall the static part counts as built after the first search.
    EXPECT_EQ(m_set->ucStaticPartBuilt, 1);
}

TEST_F(ColBroadPhase, DiskPairCases) {
    struct Case {
        const char* name;
        bptest_Box a, b;
        bool pair;
    };
    // Touching counts as a pair: the first two boxes share just x = 1, the next two just y = 1.
    // The third case overlaps in x from 0.5 to 1 but has a gap in y from 1 to 3, so finding an x
    // overlap alone isn't enough.
    const Case cases[] = {
        {"touching in x", {0, 0, 1, 1}, {1, 0, 2, 1}, true},
        {"touching in y", {0, 0, 1, 1}, {0, 1, 1, 2}, true},
        {"overlapping in x, apart in y", {0, 0, 1, 1}, {0.5f, 3, 1.5f, 4}, false},
        {"apart in x", {0, 0, 1, 1}, {1.5f, 0, 2.5f, 1}, false},
        {"one inside the other", {0, 0, 10, 10}, {4, 4, 5, 5}, true},
        {"negative coordinates", {-2, -2, -1, -1}, {-1.5f, -1.5f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disks({c.a, c.b});
        find();
        EXPECT_EQ(diskPairs(), (c.pair ? bptest_Pairs{{0, 1}} : bptest_Pairs{}));
    }
}

TEST_F(ColBroadPhase, DiskEdgeCasesArePairedOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> wall;
        bptest_Box disk;
        bool pair;
    };
    // The first two cases swap which interval begins first: the wall at -100 before the disk at
    // -1, then the disk at -1 before the wall at -0.5. Both orders must give the pair exactly
    // once. The third meets at x = 1 alone.
    const Case cases[] = {
        {"a disk inside a long wall's x interval", {{-100, 0}, {100, 0}}, {-1, -1, 1, 1}, true},
        {"a wall inside a disk's x interval", {{-0.5f, 0}, {0.5f, 0}}, {-1, -1, 1, 1}, true},
        {"a wall starting where the disk ends", {{1, 0}, {3, 0}}, {-1, -1, 1, 1}, true},
        {"a wall above the disk", {{-100, 5}, {100, 5}}, {-1, -1, 1, 1}, false},
        {"a wall to the right", {{2, 0}, {3, 0}}, {-1, -1, 1, 1}, false},
        {"a wall to the left", {{-3, 0}, {-2, 0}}, {-1, -1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearWalls();
        bptest_AddWall(m_set, COL_k_OpenBackground, c.wall);
        disks({c.disk});
        find();
        // A two-point open wall has a single edge, so the one possible pair is disk 0 with edge 0.
        EXPECT_EQ(edgePairs(), (c.pair ? bptest_Pairs{{0, 0}} : bptest_Pairs{}));
    }
}

TEST_F(ColBroadPhase, EdgesAreRenumberedAfterAWallGoes) {
    bptest_AddWall(m_set, COL_k_OpenBackground, {{-10, 20}, {10, 20}, {10, 30}});   // edges 0, 1
    bptest_AddWall(m_set, COL_k_ClosedExtra, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});  // edges 2 to 5
    disks({{-1.5f, -1.5f, 1.5f, 1.5f}});
    find();
    // The open wall's three points give 2 edges; the closed wall's four points give 4, the last
    // one joining the last point to the first.
    EXPECT_EQ(m_set->ulEdgeEntryCount, 6u);
    // The disk's box reaches 1.5 each way and so meets all four sides of the square, while the
    // open wall starts at y = 20, out of reach.
    EXPECT_EQ(edgePairs(), (bptest_Pairs{{0, 2}, {0, 3}, {0, 4}, {0, 5}}));
    // Entry keys: list, shape index, edge index.
    EXPECT_EQ(*BAS_fn_pGetElement(&m_set->stEntryKeys, 5), (uint32_t(COL_k_ClosedExtra) << 30) | 3u);
    // Taking away the open wall frees numbers 0 and 1, so the square's edges move down from 2 to 5
    // to 0 to 3, and the pairs have to use the new numbers.
    auto* list = &m_set->astShapes[COL_k_OpenBackground];
    COL_fn_vFreeShape(*BAS_fn_pGetElement(list, 0));
    list->m_ulCount = 0;
    m_set->ucStaticPartBuilt = 0;
    find();
    EXPECT_EQ(m_set->ulEdgeEntryCount, 4u);
    EXPECT_EQ(edgePairs(), (bptest_Pairs{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// Compares the search with a plain test of every disk against every other disk and every edge,
// over 40 rounds of random walls and boxes.
TEST_F(ColBroadPhase, RandomSetsAgreeWithAllPairs) {
    std::mt19937& rng = kit::rng();
    std::uniform_real_distribution<float> at(-40.0f, 40.0f), size(0.1f, 6.0f), len(-12.0f, 12.0f);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        clearWalls();
        // Rounds divisible by 7 have no walls; the others have 1 to 9, spread in turn over the
        // four lists, with 2 to 6 points each.
        const int walls = round % 7 == 0 ? 0 : 1 + round % 9;
        for (int w = 0; w < walls; ++w) {
            std::vector<std::pair<float, float>> pts;
            float x = at(rng), y = at(rng);
            const int n = 2 + w % 5;
            for (int k = 0; k < n; ++k, x += len(rng), y += len(rng)) pts.push_back({x, y});
            bptest_AddWall(m_set, static_cast<COL_en_ShapeList>(w % 4), pts);
        }
        std::vector<bptest_Box> boxes;
        // Small sets first, from 0 disks in round 0 to 19 in round 19, then a jump to 70 in round
        // 20 and up to 127 in round 39.
        const int n = round < 20 ? round : 10 + round * 3;
        for (int k = 0; k < n; ++k) {
            const float x = at(rng), y = at(rng), r = size(rng);
            boxes.push_back({x - r, y - r, x + r, y + r});
        }
        disks(boxes);
        // Two calls: the second reuses the static part.
        for (int pass = 0; pass < 2; ++pass) {
            find();
            bptest_Pairs wantDisks, wantEdges;
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    if (boxes[i].x0 <= boxes[j].x1 && boxes[j].x0 <= boxes[i].x1 && boxes[i].y0 <= boxes[j].y1 &&
                        boxes[j].y0 <= boxes[i].y1)
                        wantDisks.insert({i, j});
            // Counts edges in the order list, shape, edge, the numbering the search uses. It
            // advances for edges that meet no disk too; otherwise later numbers would drift.
            uint32_t entry = 0;
            for (uint32_t l = 0; l < 4; ++l) {
                const bool closed = l == COL_k_ClosedBackground || l == COL_k_ClosedExtra;
                for (uint32_t s = 0; s < m_set->astShapes[l].m_ulCount; ++s) {
                    const COL_st_Shape* sh = *BAS_fn_pGetElement(&m_set->astShapes[l], s);
                    // A closed wall of 5 points has 5 edges, an open one 4. The modulo below thus
                    // wraps to point 0 just for the closing edge.
                    const uint32_t pts = sh->stPoints.m_ulCount, edges = closed ? pts : pts - 1;
                    for (uint32_t e = 0; e < edges; ++e, ++entry) {
                        const COL_st_ShapePoint* a = BAS_fn_pGetElement(&sh->stPoints, e);
                        const COL_st_ShapePoint* b = BAS_fn_pGetElement(&sh->stPoints, (e + 1) % pts);
                        for (int i = 0; i < n; ++i)
                            if (std::min(a->x, b->x) <= boxes[i].x1 && boxes[i].x0 <= std::max(a->x, b->x) &&
                                std::min(a->y, b->y) <= boxes[i].y1 && boxes[i].y0 <= std::max(a->y, b->y))
                                wantEdges.insert({i, entry});
                    }
                }
            }
            EXPECT_EQ(diskPairs(), wantDisks);
            EXPECT_EQ(edgePairs(), wantEdges);
        }
    }
}

TEST_F(ColBroadPhase, TooManyEntriesGiveNoPairsWithAMessage) {
    // Has to exist before find runs, so that it catches the message.
    kit::DbgCapture capture;
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 65535; ++i) pts.push_back({float(i), 0});
    bptest_AddWall(m_set, COL_k_OpenExtra, pts);  // 65534 edges
    // Two disks and 65534 edges make 65536 entries, one more than a uint16_t can count. Both disks
    // lie across the wall at y = 0, so an empty edge list means the search gave up, not that
    // nothing was near.
    disks({{0, -1, 1, 1}, {2, -1, 3, 1}});
    find();
    EXPECT_EQ(m_set->stDiskEdgePairs.m_ulCount, 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no pairs"));
}

// ---- Sorts ----

TEST(ColBroadPhaseSort, SortableKeysOrderLikeTheFloats) {
    // In ascending order, with large and tiny magnitudes on both sides of zero. The two zeros
    // compare equal as floats, so neighbours are checked with LE and their keys may be equal or
    // ordered.
    const float values[] = {-FLT_MAX, -2.0f, -1.0f, -1e-30f, -0.0f, 0.0f, 1e-30f, 1.0f, 2.0f, FLT_MAX};
    for (size_t i = 0; i + 1 < sizeof(values) / sizeof(values[0]); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_LE(COL_fn_ulSortableKey(values[i]), COL_fn_ulSortableKey(values[i + 1]));
        EXPECT_EQ(COL_fn_fFromSortableKey(COL_fn_ulSortableKey(values[i])), values[i]);
    }
    // LE alone would accept equal keys for different floats; these ask for strict order among
    // negatives, up to zero and above it.
    EXPECT_LT(COL_fn_ulSortableKey(-2.0f), COL_fn_ulSortableKey(-1.0f));
    EXPECT_LT(COL_fn_ulSortableKey(-1.0f), COL_fn_ulSortableKey(0.0f));
    EXPECT_LT(COL_fn_ulSortableKey(0.0f), COL_fn_ulSortableKey(1.0f));
}

TEST(ColBroadPhaseSort, BothSortsAgreeAroundTheSwitchAndTheRadixSortIsStable) {
    std::mt19937& rng = kit::rng();
    // 59, 60 and 61 lie around the size where the chosen sort changes method; 0 and 1 are the
    // sizes with nothing to order.
    for (uint32_t n : {0u, 1u, 2u, 59u, 60u, 61u, 600u, 5000u}) {
        SCOPED_TRACE(n);
        std::vector<COL_st_Endpoint> keys(n);
        std::uniform_int_distribution<int> few(-20, 20);
        // The two large sizes draw from just 41 whole numbers, so equal keys are plentiful and
        // stability is really tested. The small ones scale by powers of two from -20 to 20 and so
        // vary the exponent as well. The entry number records the starting position.
        for (uint32_t i = 0; i < n; ++i)
            keys[i] = {COL_fn_ulSortableKey(n > 100 ? float(few(rng)) : std::ldexp(float(few(rng)), few(rng))),
                       static_cast<uint16_t>(i), 0};
        std::vector<COL_st_Endpoint> want = keys;
        std::stable_sort(want.begin(), want.end(),
                         [](const COL_st_Endpoint& a, const COL_st_Endpoint& b) { return a.ulKey < b.ulKey; });
        std::vector<COL_st_Endpoint> radix = keys, exchange = keys, chosen = keys;
        COL_fn_vRadixSortEndpoints(radix.data(), n);
        COL_fn_vExchangeSortEndpoints(exchange.data(), n);
        COL_fn_vSortEndpoints(chosen.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(radix[i].ulKey, want[i].ulKey);
            // Equal keys must keep their starting order, which the entry numbers show. The other
            // two sorts are compared by key alone, as they may order equal keys differently.
            EXPECT_EQ(radix[i].uwEntry, want[i].uwEntry) << "stable at " << i;
            EXPECT_EQ(exchange[i].ulKey, want[i].ulKey);
            EXPECT_EQ(chosen[i].ulKey, want[i].ulKey);
        }
    }
}

}  // namespace
