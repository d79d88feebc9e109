// Graph walks over shader nodes: branch marks, emission order, used
// components, searches, the reached-twice check and subgraph deletion, on
// graphs whose nodes feed several inputs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"

namespace {

using nodekit::makeRecording;
using nodekit::Nodes;
using nodekit::Recording;

using WalkRowNode = Recording<SHD_cl_SN_Row>;
using WalkUVNode = Recording<SHD_cl_SN_UVChannel>;

// A stack of kNodeWalkLevels MUL nodes, each feeding both inputs of the one above,
// on UV channel 0: walked once per path it has 2^kNodeWalkLevels paths to the bottom.
constexpr int kNodeWalkLevels = 20;

struct NodeWalkStack {
    Nodes owner;
    std::vector<WalkRowNode*> levels;  // levels[0] the top
    WalkUVNode* bottom = nullptr;

    NodeWalkStack() {
        bottom = owner.adopt(makeRecording<SHD_cl_SN_UVChannel>(eSID_UVChannel0, "uv"));
        SHD_cl_ShaderNode* below = bottom;
        std::vector<WalkRowNode*> upward;
        for (int i = 0; i < kNodeWalkLevels; ++i) {
            WalkRowNode* node = owner.adopt(makeRecording(eSID_MUL, "mul"));
            EXPECT_TRUE(node->bConnect(0, below, SHD_e_SelXYZW, 0));
            EXPECT_TRUE(node->bConnect(1, below, SHD_e_SelXYZW, 0));
            upward.push_back(node);
            below = node;
        }
        levels.assign(upward.rbegin(), upward.rend());
    }
    SHD_cl_ShaderNode* top() { return levels.front(); }
    void resetCounts() {
        for (WalkRowNode* node : levels) node->calls = 0;
        bottom->calls = 0;
        SHD_g_ulNodeWalkSteps = 0;
    }
    // Each node is entered a bounded number of times: once per link into it
    // and per new mask bit at most, never once per path.
    void expectBounded(const char* walk, uint64_t perNode) {
        SCOPED_TRACE(walk);
        for (WalkRowNode* node : levels) EXPECT_LE(node->calls, perNode);
        EXPECT_LE(bottom->calls, perNode);
        EXPECT_LE(SHD_g_ulNodeWalkSteps, perNode * (kNodeWalkLevels + 1));
    }
};

TEST(ShaderNodeWalks, DeepStackOfSharedNodesIsWalkedLinearly) {
    NodeWalkStack stack;
    SHD_st_HlslContext ctx{};

    stack.resetCounts();
    stack.top()->vClearMasks();
    stack.expectBounded("clear masks", 2);

    stack.resetCounts();
    stack.top()->vPropagateMask(&ctx, 0x1);
    stack.top()->vPropagateMask(&ctx, 0xE);
    stack.expectBounded("used components", 12);
    EXPECT_EQ(ctx.aucUVMask[0], 0xF);

    stack.resetCounts();
    stack.top()->vClearBranch();
    stack.top()->vMarkBranch(1);
    stack.expectBounded("branch marks", 4);
    // Marking again without a clear changes nothing.
    stack.top()->vMarkBranch(1);
    for (WalkRowNode* node : stack.levels) EXPECT_EQ(node->m_ucBranchMask, 1);
    for (WalkRowNode* node : stack.levels) EXPECT_EQ(node->m_ucBranchMask, 1);
    EXPECT_EQ(stack.bottom->m_ucBranchMask, 1);

    stack.resetCounts();
    EXPECT_EQ(stack.top()->poFindUVChannelNode(5), nullptr);
    stack.expectBounded("UV search", 2);
    stack.resetCounts();
    EXPECT_EQ(stack.top()->poFindPixelUVChannelNode(5), nullptr);
    stack.expectBounded("pixel UV search", 2);
    EXPECT_EQ(stack.top()->poFindPixelUVChannelNode(0), stack.bottom);

    stack.top()->vClearVisited();
    stack.resetCounts();
    std::vector<std::string> order;
    stack.bottom->order = &order;
    EXPECT_TRUE(stack.top()->bEmitEarly(&ctx));
    stack.expectBounded("early emission", 2);
    EXPECT_EQ(order, std::vector<std::string>{"uv"});  // the channel emitted once

    stack.resetCounts();
    stack.top()->vSetVisited();
    stack.top()->vClearVisited();
    EXPECT_TRUE(stack.top()->bReachedTwice());
    stack.expectBounded("visited flags", 4);

    // Emission with the whole stack inside a conditional block: the nodes are
    // passed over before the block opens, then emitted inside it, each once.
    auto* cond = stack.owner.adopt(makeRecording<SHD_cl_SN_Branch>(eSID_ConditionalMUL, "cond"));
    WalkRowNode* test = stack.owner.adopt(makeRecording(eSID_ConstantVector, "test"));
    ASSERT_TRUE(cond->bConnect(0, test, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(cond->bConnect(1, stack.top(), SHD_e_SelXYZW, 0));
    cond->vClearBranch();
    cond->vMarkBranch(1);
    for (WalkRowNode* node : stack.levels) EXPECT_EQ(node->m_ucBranchMask, 2);
    cond->vClearVisited();
    order.clear();
    for (WalkRowNode* node : stack.levels) node->order = &order;
    cond->order = &order;
    stack.resetCounts();
    EXPECT_TRUE(cond->bEmitInputsFirst(&ctx, false));
    stack.expectBounded("emission", 6);
    ASSERT_EQ(order.size(), kNodeWalkLevels + 3u);
    EXPECT_EQ(order.front(), "open:cond");
    EXPECT_EQ(order[1], "uv");
    EXPECT_EQ(order.back(), "close:cond");
    cond->pstGetInput(1)->poSource = nullptr;
    for (WalkRowNode* node : stack.levels) node->order = nullptr;

    // Deletion frees every node below the top once.
    std::map<std::string, int> destroyed;
    for (WalkRowNode* node : stack.levels) node->destroyLog = &destroyed;
    stack.bottom->destroyLog = &destroyed;
    stack.resetCounts();
    stack.top()->vDeleteSubgraph();
    EXPECT_LE(SHD_g_ulNodeWalkSteps, 2u * (kNodeWalkLevels + 1));
    EXPECT_EQ(destroyed["mul"], kNodeWalkLevels - 1);
    EXPECT_EQ(destroyed["uv"], 1);
    EXPECT_EQ(stack.top()->ulGetInputCount(), 0u);
    EXPECT_EQ(stack.top()->m_pstInputs, nullptr);
    stack.owner.release();
    SHD_fn_vDeleteShaderNode(stack.top());
    SHD_fn_vDeleteShaderNode(cond);
    SHD_fn_vDeleteShaderNode(test);
}

// Marks and emission order around a conditional node: C feeds the node's
// conditional input (through B) and a node outside the block; D only the
// conditional input.
TEST(ShaderNodeWalks, ConditionalBlocksEmitSharedNodesBeforeThem) {
    Nodes nodes;
    std::vector<std::string> order;
    auto make = [&](uint32_t id, const char* tag) {
        WalkRowNode* node = nodes.adopt(makeRecording(id, tag));
        node->order = &order;
        return node;
    };
    WalkRowNode* top = make(eSID_MUL, "top");
    auto* cond = nodes.adopt(makeRecording<SHD_cl_SN_Branch>(eSID_ConditionalMUL, "cond"));
    cond->order = &order;
    WalkRowNode* a = make(eSID_ConstantVector, "A");
    WalkRowNode* b = make(eSID_MUL, "B");
    WalkRowNode* c = make(eSID_ConstantVector, "C");
    WalkRowNode* d = make(eSID_ConstantVector, "D");
    ASSERT_TRUE(top->bConnect(0, cond, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(top->bConnect(1, c, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(cond->bConnect(0, a, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(cond->bConnect(1, b, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(b->bConnect(0, c, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(b->bConnect(1, d, SHD_e_SelXYZW, 0));

    top->vClearBranch();
    top->vMarkBranch(1);
    EXPECT_EQ(top->m_ucBranchMask, 1);
    EXPECT_EQ(cond->m_ucBranchMask, 1);
    EXPECT_EQ(a->m_ucBranchMask, 1);
    EXPECT_EQ(b->m_ucBranchMask, 2);
    EXPECT_EQ(c->m_ucBranchMask, 3);
    EXPECT_EQ(d->m_ucBranchMask, 2);
    // Marking again after a clear gives the same marks.
    top->vClearBranch();
    EXPECT_EQ(c->m_ucBranchMask, 0);
    top->vMarkBranch(1);
    EXPECT_EQ(c->m_ucBranchMask, 3);

    SHD_st_HlslContext ctx{};
    top->vClearVisited();
    ASSERT_TRUE(top->bEmitInputsFirst(&ctx, false));
    EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "open:cond", "D", "B", "close:cond", "top"}));
    // Emitted nodes are visited: a second walk emits nothing.
    order.clear();
    EXPECT_TRUE(top->bEmitInputsFirst(&ctx, false));
    EXPECT_TRUE(order.empty());
}

TEST(ShaderNodeWalks, EmissionStopsAtTheFirstRefusal) {
    // An unknown node cannot be emitted: the walk stops there and the node
    // above it is neither emitted nor marked.
    Nodes nodes;
    SHD_cl_ShaderNode* top = nodes.make(eSID_MUL);
    SHD_cl_ShaderNode* refused = nodes.make(eSID_Unknown);
    nodekit::link(top, 0, refused);
    SHD_st_HlslContext ctx{};
    top->vClearVisited();
    EXPECT_FALSE(top->bEmitInputsFirst(&ctx, false));
    EXPECT_EQ(top->m_ucVisited, 0);
    EXPECT_EQ(refused->m_ucVisited, 0);
}

TEST(ShaderNodeWalks, ReachedTwiceFindsSharingAndCycles) {
    struct Case {
        const char* name;
        bool shared;
        bool cycle;
        bool expected;
    } cases[] = {
        {"tree", false, false, false},
        {"shared", true, false, true},
        {"cycle", false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Nodes nodes;
        SHD_cl_ShaderNode* top = nodes.make(eSID_MUL);
        SHD_cl_ShaderNode* left = nodes.make(eSID_ADD);
        SHD_cl_ShaderNode* right = nodes.make(eSID_ConstantVector);
        nodekit::link(top, 0, left);
        nodekit::link(top, 1, right);
        if (k.shared) nodekit::link(left, 0, right);
        if (k.cycle) nodekit::link(left, 1, top);
        for (SHD_cl_ShaderNode* n : {top, left, right}) n->m_ucVisited = 0;
        EXPECT_EQ(top->bReachedTwice(), k.expected);
        // The walks that remember their nodes end on a cycle too.
        SHD_st_HlslContext ctx{};
        top->vClearBranch();
        top->vMarkBranch(1);
        top->vPropagateMask(&ctx, 0xF);
        top->vClearMasks();
        EXPECT_EQ(top->poFindUVChannelNode(0), nullptr);
        top->vClearVisited();
        EXPECT_TRUE(top->bEmitEarly(&ctx));
    }
}

TEST(ShaderNodeWalks, DeleteSubgraphFreesSharedNodesOnce) {
    struct Case {
        const char* name;
        bool cycle;
    } cases[] = {{"diamond", false}, {"cycle back to the top", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::map<std::string, int> destroyed;
        WalkRowNode* top = makeRecording(eSID_MUL, "top");
        WalkRowNode* x = makeRecording(eSID_ADD, "x");
        WalkRowNode* y = makeRecording(eSID_ADD, "y");
        WalkRowNode* z = makeRecording(eSID_ConstantVector, "z");
        for (WalkRowNode* n : {top, x, y, z}) n->destroyLog = &destroyed;
        nodekit::link(top, 0, x);
        nodekit::link(top, 1, y);
        nodekit::link(x, 0, z);
        nodekit::link(y, 0, z);
        nodekit::link(y, 1, z);
        if (k.cycle) nodekit::link(x, 1, top);
        top->vDeleteSubgraph();
        EXPECT_EQ(destroyed, (std::map<std::string, int>{{"x", 1}, {"y", 1}, {"z", 1}}));
        EXPECT_EQ(top->m_pstInputs, nullptr);
        SHD_fn_vDeleteShaderNode(top);
        EXPECT_EQ(destroyed["top"], 1);
    }
}

TEST(ShaderNodeWalks, TemporaryPairsAndThePreNzCondition) {
    Nodes nodes;
    SHD_cl_ShaderNode* root = nodes.make(eSID_MainOutput);
    SHD_cl_ShaderNode* condition = nodes.make(eSID_ConstantVector);
    nodekit::link(root, 21, condition, SHD_e_SelZ, 0);
    SHD_st_ShaderTree tree{};
    tree.m_poRoot = root;

    SHD_cl_ShaderNode* pair = SHD_fn_poCreateShaderNode(eSID_MUL, nullptr);
    SHD_fn_vInsertPreNzCondition(pair, &tree);
    SHD_cl_ShaderNode* pre = pair->pstGetInput(0)->poSource;
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(pre->ulGetTypeId(), static_cast<uint32_t>(eSID_PreNZCondition));
    EXPECT_EQ(pair->pstGetInput(0)->ulSelector, static_cast<uint32_t>(SHD_e_SelX));
    EXPECT_EQ(pre->pstGetInput(0)->poSource, condition);
    EXPECT_EQ(pre->pstGetInput(0)->ulSelector, static_cast<uint32_t>(SHD_e_SelZ));
    SHD_fn_vDeleteWithFirstInput(pair);  // frees the pre-condition with it

    // Without a condition nothing is inserted.
    nodekit::link(root, 21, nullptr);
    SHD_cl_ShaderNode* lone = nodes.make(eSID_MUL);
    SHD_fn_vInsertPreNzCondition(lone, &tree);
    EXPECT_EQ(lone->pstGetInput(0)->poSource, nullptr);
    SHD_fn_vInsertPreNzCondition(lone, nullptr);
    SHD_fn_vInsertPreNzCondition(nullptr, &tree);
    SHD_fn_vDeleteWithFirstInput(nullptr);
}

}  // namespace
