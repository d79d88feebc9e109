// Graph tables, compiled graphs, the manager graph, channel blocks and the
// channel-set pool.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/game/animation/AnimModuleKit.h"

namespace {

// Builds small graphs from nodes and links, compiles them, and compares the resulting tables
// position by position. Further tests follow compiled graphs through the cache's reference counts,
// the limits on compiling and binding, the manager's own graph and the edit protocol of the
// channel pool. These work on the module's global tables, so a test that needs room again clears
// them between its cases. The last group lays out channel blocks in plain allocated memory and
// needs no module fixture.
class GraphTablesTest : public animkit::ModuleTest {
protected:
    // Copies an engine array into a vector, so that a whole table can be compared at once and is
    // printed when it differs.
    static std::vector<uint16_t> keys(const BAS_st_Array<uint16_t>& a) {
        return std::vector<uint16_t>(BAS_fn_pGetData(&a), BAS_fn_pGetData(&a) + BAS_fn_ulGetCount(&a));
    }
};

TEST_F(GraphTablesTest, NodeReachedTwiceIsListedOnceWithBothLinks) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t pass = ACT_fn_uwAllocNode(ACT_k_NodePass, 0);
    const uint16_t leaf = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    // A link takes the child first and the parent second. The leaf hangs below both the pass node
    // and the root, so the walk meets it twice.
    const uint16_t l0 = ACT_fn_uwCreateLink(pass, root, 0xFF, 0xFFFF);
    const uint16_t l1 = ACT_fn_uwCreateLink(leaf, pass, 0xFF, 0xFFFF);
    const uint16_t l2 = ACT_fn_uwCreateLink(leaf, root, 0xFF, 0xFFFF);
    ACT_st_CompiledGraph* g = ACT_fn_pCompileGraph(root, 0xFFFF);
    ASSERT_NE(g, nullptr);
    // Nodes are listed by first visit, depth first, which gives root position 0, pass 1 and leaf
    // 2. The tables below refer to these positions, not to node keys.
    EXPECT_EQ(keys(g->m_stNodes), (std::vector<uint16_t>{root, pass, leaf}));
    // The leaf's link below pass comes before the root's second link, because the walk finishes
    // one child before it takes the next.
    EXPECT_EQ(keys(g->m_stLinks), (std::vector<uint16_t>{l0, l1, l2}));
    EXPECT_EQ(keys(g->m_stLeaves), (std::vector<uint16_t>{2}));
    // Children come before their parents, so the root is last.
    EXPECT_EQ(keys(g->m_stPostOrder), (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(g->m_uwAnimationCount, 1);
    // Root's two children: the pass node (link 0) and the leaf again (link 2).
    EXPECT_EQ(keys(g->m_stChildCount), (std::vector<uint16_t>{2, 1, 0}));
    // A running sum of the child counts 2, 1, 0. The root's children are entries 0 and 1, the pass
    // node's is entry 2, and the leaf's empty range starts at the end, 3.
    EXPECT_EQ(keys(g->m_stFirstChild), (std::vector<uint16_t>{0, 2, 3}));
    EXPECT_EQ(keys(g->m_stChildLink), (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(keys(g->m_stChildNode), (std::vector<uint16_t>{1, 2, 2}));
    // Enter and leave, nested, each node once.
    std::vector<uint16_t> stream;
    // Packs each step into one number, operation times ten plus position: 2 enters the leaf and 12
    // leaves it. Reaching the leaf again through link 2 adds no second pair.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&g->m_stTraversal); ++i) {
        const ACT_st_TraverseStep* s = BAS_fn_pGetElement(&g->m_stTraversal, i);
        stream.push_back(static_cast<uint16_t>(s->m_uwOperation * 10 + s->m_uwPosition));
    }
    EXPECT_EQ(stream, (std::vector<uint16_t>{0, 1, 2, 12, 11, 10}));
    ACT_fn_vFreeCompiledGraph(g);
}

TEST_F(GraphTablesTest, KeyFilterSelectsLinks) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t leaf = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    // The link carries key 7. Filter 5 drops it and leaves the root alone, while 7 and 0xFFFF both
    // let it through and give two nodes.
    ACT_fn_uwCreateLink(leaf, root, 0xFF, 7);
    struct Case {
        uint16_t filter;
        uint32_t nodes;
    } cases[] = {{5, 1}, {7, 2}, {0xFFFF, 2}};
    for (const Case& c : cases) {
        ACT_st_CompiledGraph* g = ACT_fn_pCompileGraph(root, c.filter);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(BAS_fn_ulGetCount(&g->m_stNodes), c.nodes) << "filter " << c.filter;
        ACT_fn_vFreeCompiledGraph(g);
    }
}

TEST_F(GraphTablesTest, RefusedAllocationsAndLinks) {
    // 0xFFFF is the answer for a refused node or link, so callers have to compare against it
    // before using the key.
    const uint16_t leaf = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
    const uint16_t empty = ACT_fn_uwAllocNode(ACT_k_NodeEmpty, 0);
    const uint16_t param = ACT_fn_uwAllocNode(ACT_k_NodeParameter, 3);
    const uint16_t blend = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 3);
    EXPECT_EQ(ACT_fn_uwCreateLink(blend, leaf, 0xFF, 0xFFFF), 0xFFFF);   // a leaf has no children
    EXPECT_EQ(ACT_fn_uwCreateLink(blend, empty, 0xFF, 0xFFFF), 0xFFFF);
    EXPECT_EQ(ACT_fn_uwCreateLink(999, blend, 0xFF, 0xFFFF), 0xFFFF);    // no such child
    EXPECT_EQ(ACT_fn_uwAllocNode(9, 0), 0xFFFF);                        // no such kind
    EXPECT_EQ(ACT_fn_ucGetNodeSubKind(param), 3);
    EXPECT_EQ(ACT_fn_ucGetNodeSubKind(blend), 0);                       // sub-kind 3 only for parameter nodes
    EXPECT_EQ(ACT_fn_ucGetNodeKind(999), 0xF);
    // The table fills up, then refuses.
    uint32_t made = 0;
    while (ACT_fn_uwAllocNode(ACT_k_NodePass, 0) != 0xFFFF) ++made;
    // No free entry is left, so the refusal came from a full table and not from an earlier limit.
    EXPECT_EQ(ACT_g_pstResourceTable->m_pstNodes->m_stHeader.m_ulFreeCount, 0u);
    // A lower bound, since the manager's nodes and the four made above already take up part of the
    // table.
    EXPECT_GT(made, 900u);
}

TEST_F(GraphTablesTest, CacheSharesReleasesAndReusesSlots) {
    const uint16_t a = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    const uint16_t b = ACT_fn_uwAllocNode(ACT_k_NodePass, 0);
    const uint32_t first = ACT_fn_ulGetCompiledGraph(a, 0xFFFF);
    // The same root and filter give the same index and add a reference, so two releases are needed
    // before the slot becomes null.
    EXPECT_EQ(ACT_fn_ulGetCompiledGraph(a, 0xFFFF), first);
    EXPECT_EQ(ACT_fn_pGetCompiledGraph(first)->m_uwReferenceCount, 2);
    const uint32_t other = ACT_fn_ulGetCompiledGraph(a, 3);   // another filter, another graph
    EXPECT_NE(other, first);
    ACT_fn_vReleaseCompiledGraph(first);
    ASSERT_NE(ACT_fn_pGetCompiledGraph(first), nullptr);
    ACT_fn_vReleaseCompiledGraph(first);
    EXPECT_EQ(ACT_fn_pGetCompiledGraph(first), nullptr);
    EXPECT_EQ(ACT_fn_ulGetCompiledGraph(b, 0xFFFF), first);   // the null slot is reused
    EXPECT_EQ(ACT_fn_pGetCompiledGraph(9999), nullptr);
    // A root that is no node gives 0xFFFF instead of an index.
    EXPECT_EQ(ACT_fn_ulGetCompiledGraph(0xFFFF, 0xFFFF), 0xFFFFu);

    // A clear keeps one entry, the manager's graph, and rebuilds the manager on the same keys.
    const uint16_t root = ACT_g_pstManager->m_uwRoot;
    // Two graphs made above still hold a reference here, the one under filter 3 and the one in the
    // reused slot. The clear drops them all the same, so indexes taken before it must not be used
    // afterwards.
    ACT_fn_vClearNodeTables(ACT_g_pstResourceTable, true, false);
    EXPECT_EQ(BAS_fn_ulGetCount(&ACT_g_pstResourceTable->m_stGraphs), 1u);
    EXPECT_EQ(ACT_g_pstManager->m_uwGraph, 0);
    EXPECT_EQ(ACT_g_pstManager->m_uwRoot, root);
    EXPECT_EQ(ACT_fn_pGetCompiledGraph(0)->m_uwReferenceCount, 1);
}

TEST_F(GraphTablesTest, ManagerGraphShape) {
    const ACT_st_Manager* m = ACT_g_pstManager;
    const ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(m->m_uwGraph);
    ASSERT_NE(g, nullptr);
    // One link fewer than nodes, as in a tree where each node but the root has one parent. Taking
    // the root and 25 animation nodes from 31 leaves five.
    EXPECT_EQ(BAS_fn_ulGetCount(&g->m_stNodes), 31u);
    EXPECT_EQ(BAS_fn_ulGetCount(&g->m_stLinks), 30u);
    EXPECT_EQ(g->m_uwAnimationCount, 25);
    EXPECT_EQ(ACT_fn_ucGetNodeKind(m->m_uwRoot), ACT_k_NodeParameter);
    for (uint16_t group : m->m_auwGroupNodes) EXPECT_EQ(ACT_fn_ucGetNodeKind(group), ACT_k_NodeOverride);
    for (uint16_t slot : m->m_auwSlotNodes) EXPECT_EQ(ACT_fn_ucGetNodeKind(slot), ACT_k_NodeAnimation);
    // Slot 7 belongs to group 1, which fits five slots to a group: 7 / 5 = 1.
    EXPECT_EQ(ACT_fn_pGetLink(m->m_auwSlotLinks[7])->m_uwParent, m->m_auwGroupNodes[1]);
}

TEST_F(GraphTablesTest, WalkPastItsVisitedLimitFailsTheCompile) {
    const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    for (int i = 0; i < 510; ++i) ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
    // The compile is meant to fail here, so its error reports are silenced until the end of the
    // test.
    DBG_fn_vSetErrorsQuiet(true);
    EXPECT_EQ(ACT_fn_ulGetCompiledGraph(root, 0xFFFF), 0xFFFFu);   // 511 nodes: one past the list
    // A graph of 101 nodes must still compile after the failure, which shows that the failed walk
    // leaves nothing behind that counts against the next one.
    const uint16_t smaller = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
    for (int i = 0; i < 100; ++i) ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), smaller, 0xFF, 0xFFFF);
    EXPECT_NE(ACT_fn_ulGetCompiledGraph(smaller, 0xFFFF), 0xFFFFu);
    DBG_fn_vSetErrorsQuiet(false);
}

// Graphs beyond what one evaluation holds are refused at bind.
TEST_F(GraphTablesTest, BindRefusesGraphsBeyondTheContext) {
    // Each shape drives one limit while staying well below the others. Wide with 127 leaves makes
    // 128 nodes, the most that binds. ManyLinks has two nodes however many links it gets, and
    // binds up to 160. Deep binds with 15 nested links and fails with 16, at just 17 nodes.
    enum Shape { Wide, ManyLinks, Deep };
    struct Case {
        Shape shape;
        int size;
        bool bound;
    } cases[] = {{Wide, 127, true}, {Wide, 128, false}, {ManyLinks, 160, true}, {ManyLinks, 161, false},
                 {Deep, 15, true},  {Deep, 16, false}};
    DBG_fn_vSetErrorsQuiet(true);
    for (const Case& c : cases) {
        const uint16_t root = ACT_fn_uwAllocNode(ACT_k_NodeBlend, 0);
        if (c.shape == Wide) {  // root and size leaves
            for (int i = 0; i < c.size; ++i)
                ACT_fn_uwCreateLink(ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0), root, 0xFF, 0xFFFF);
        } else if (c.shape == ManyLinks) {  // size links to one leaf
            const uint16_t leaf = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
            for (int i = 0; i < c.size; ++i) ACT_fn_uwCreateLink(leaf, root, 0xFF, 0xFFFF);
        } else {  // a chain of size nested links
            uint16_t parent = root;
            for (int i = 0; i < c.size; ++i) {
                const uint16_t child = ACT_fn_uwAllocNode(ACT_k_NodePass, 0);
                ACT_fn_uwCreateLink(child, parent, 0xFF, 0xFFFF);
                parent = child;
            }
        }
        ACT_st_GraphBinding b;
        ACT_fn_vInitGraphBinding(&b);
        ACT_fn_vBindCompiledGraph(&b, root, 0xFFFF);
        // A refused bind leaves the binding without a graph and without node data, so both signs
        // are checked against the expected outcome.
        EXPECT_EQ(b.m_ulGraph != 0xFFFF, c.bound) << "shape " << c.shape << " size " << c.size;
        EXPECT_EQ(BAS_fn_ulGetCount(&b.m_stNodes) != 0, c.bound);
        // Unbound before the clear, while the table still holds the graph that the binding refers
        // to.
        ACT_fn_vUnbindGraph(&b);
        // Reset the tables between cases (the manager keeps its graph).
        ACT_fn_vClearNodeTables(ACT_g_pstResourceTable, true, false);
    }
    DBG_fn_vSetErrorsQuiet(false);
}

TEST_F(GraphTablesTest, ChannelPoolIndexesAndEditProtocol) {
    // Index 254 is the last block of its own, and larger indexes such as 255 and 1000 fall back to
    // it, so a lookup out of range still gives a block.
    EXPECT_EQ(ACT_g_pstChannelPool->m_aucHeader[0], 254);
    EXPECT_EQ(ACT_fn_pGetPoolChannelBlock(255), ACT_fn_pGetPoolChannelBlock(254));
    EXPECT_EQ(ACT_fn_pGetPoolChannelBlock(1000), ACT_fn_pGetPoolChannelBlock(254));
    EXPECT_NE(ACT_fn_pGetPoolChannelBlock(253), ACT_fn_pGetPoolChannelBlock(254));
    // An untouched block holds 1.0 up to its last value, 322 of 323.
    EXPECT_EQ(ACT_fn_pGetPoolChannelBlock(7)->m_afValues[322], 1.0f);

    // Values set from here on are meant for block 7. Ending the edit puts them there and returns
    // the edit buffer to its neutral state.
    ACT_fn_vBeginChannelEdit(7);
    EXPECT_TRUE(ACT_fn_bSetEditChannelValue(0, 0.25f));
    ACT_fn_vLockChannelEdit(true);
    EXPECT_FALSE(ACT_fn_bSetEditChannelValue(1, 0.5f));   // locked: refused
    ACT_fn_vLockChannelEdit(false);
    EXPECT_FALSE(ACT_fn_bSetEditChannelValue(323, 0.5f)); // past the values
    ACT_fn_vEndChannelEdit();
    EXPECT_EQ(ACT_fn_pGetPoolChannelBlock(7)->m_afValues[0], 0.25f);
    // The value refused under the lock did not reach the pool block, which keeps its 1.0.
    EXPECT_EQ(ACT_fn_pGetPoolChannelBlock(7)->m_afValues[1], 1.0f);
    EXPECT_EQ(ACT_g_pstChannelEditBuffer->m_afValues[0], 1.0f);   // back to the neutral block
    EXPECT_EQ(ACT_g_stChannelEdit.m_ucEditing, 0);
    // The pool block's sections still point into its own values.
    EXPECT_EQ(ACT_fn_pfGetChannelSection(ACT_fn_pGetPoolChannelBlock(7), 0), ACT_fn_pGetPoolChannelBlock(7)->m_afValues);
}

// ---- Channel block layout ----------------------------------------------------------------
TEST(ChannelBlockLayout, SectionPositionsFromCounts) {
    // The first five sections have fixed sizes, 1, 1, 1, 8 and 12, so section 5 starts at 23 in
    // every case. The five counts size sections 5 to 9: with {5, 40, 5, 0, 5} they start at 23,
    // 28, 68, 73 and 73, and the total is 78. An empty section shares its start with the next one.
    struct Case {
        uint32_t counts[5];
        uint32_t starts[10];
        uint32_t total;
    } cases[] = {
        {{12, 128, 64, 64, 32}, {0, 1, 2, 3, 11, 23, 35, 163, 227, 291}, 323},
        {{5, 40, 5, 0, 5}, {0, 1, 2, 3, 11, 23, 28, 68, 73, 73}, 78},
        {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 11, 23, 23, 23, 23, 23}, 23},
    };
    for (const Case& c : cases) {
        ACT_st_ChannelBlock* b = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
        ACT_fn_vLayoutChannelBlock(b, c.counts[0], c.counts[1], c.counts[2], c.counts[3], c.counts[4]);
        EXPECT_EQ(b->m_ulValueCount, c.total);
        for (uint32_t s = 0; s < 10; ++s)
            EXPECT_EQ(ACT_fn_pfGetChannelSection(b, s) - b->m_afValues, static_cast<long>(c.starts[s]))
                << "section " << s << " of a block of " << c.total;
        MEM_fn_vFree(b);
    }
}

TEST(ChannelBlockLayout, CompactionAndLayoutCopy) {
    auto* full = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    auto* small = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    auto* copy = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    ACT_fn_vLayoutFullChannelBlock(full);
    // Each value is its own index, so a compacted value tells which place in the full block it
    // came from.
    for (uint32_t i = 0; i < 323; ++i) full->m_afValues[i] = static_cast<float>(i);
    ACT_fn_vLayoutChannelBlock(small, 5, 40, 5, 0, 5);
    // Fills the target with a number that the source does not contain, so a place the compaction
    // skips shows up in the comparison.
    ACT_fn_vFillChannelValues(small, -1.0f);
    ACT_fn_vCompactChannelValues(small, full);
    std::vector<float> expected;
    // The 23 fixed values keep their places. After them each section gives its first few values,
    // read from its start in the full layout; section 8 has a count of zero and adds nothing.
    for (uint32_t i = 0; i < 23; ++i) expected.push_back(float(i));
    for (uint32_t i = 0; i < 5; ++i) expected.push_back(float(23 + i));     // section 5
    for (uint32_t i = 0; i < 40; ++i) expected.push_back(float(35 + i));    // section 6
    for (uint32_t i = 0; i < 5; ++i) expected.push_back(float(163 + i));    // section 7
    for (uint32_t i = 0; i < 5; ++i) expected.push_back(float(291 + i));    // section 9
    EXPECT_EQ(std::vector<float>(small->m_afValues, small->m_afValues + 78), expected);
    EXPECT_EQ(small->m_ulValueCount, 78u);

    ACT_fn_vLayoutFullChannelBlock(copy);
    ACT_fn_vFillChannelValues(copy, 9.0f);
    ACT_fn_vCopyChannelBlockLayout(copy, small);
    EXPECT_EQ(copy->m_ulValueCount, 78u);
    // A copied value would be 37 here, the third of section 6 (35 + 2), so 9 shows that only the
    // layout was taken over.
    EXPECT_EQ(copy->m_afValues[30], 9.0f);   // values untouched
    // 23 fixed values plus 5 and 40 put section 7 at 68, counted from the copy's own values and
    // not from the source's.
    EXPECT_EQ(ACT_fn_pfGetChannelSection(copy, 7), copy->m_afValues + 68);
    MEM_fn_vFree(full);
    MEM_fn_vFree(small);
    MEM_fn_vFree(copy);
}

TEST(ChannelBlockLayout, ValueOperationsFillWholeGroups) {
    auto* a = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    auto* b = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    auto* d = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    ACT_fn_vLayoutChannelBlock(a, 1, 0, 0, 0, 0);   // 24 values
    ACT_fn_vLayoutChannelBlock(b, 1, 0, 0, 0, 0);
    // The target starts with a smaller layout of 23 values, so the count of 24 after the multiply
    // must come from the operands.
    ACT_fn_vLayoutChannelBlock(d, 0, 0, 0, 0, 0);
    // A marker just past the 24 values, in the seventh group of four, to show where the writing
    // stops.
    d->m_afValues[25] = 7.0f;
    ACT_fn_vFillChannelValues(a, 2.0f);
    ACT_fn_vFillChannelValues(b, 3.0f);
    ACT_fn_vMultiplyChannelValues(d, a, b);
    EXPECT_EQ(d->m_ulValueCount, 24u);
    EXPECT_EQ(d->m_afValues[23], 6.0f);
    EXPECT_EQ(d->m_afValues[25], 7.0f);   // past the last group of four
    ACT_fn_vScaleAddChannelValues(d, 0.5f, a, b);
    // The factor applies to the first operand: 0.5 * 2 + 3 = 4, whereas scaling the second would
    // give 3.5.
    EXPECT_EQ(d->m_afValues[0], 4.0f);
    MEM_fn_vFree(a);
    MEM_fn_vFree(b);
    MEM_fn_vFree(d);
}

}  // namespace
