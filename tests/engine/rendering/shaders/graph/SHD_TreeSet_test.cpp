// Shader trees and sets read from their binary record and their text
// archive, and the level-of-detail choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "tests/engine/rendering/shaders/graph/ShaderTreeKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace sw = shaderwriters;
namespace tk = shadertreekit;

// Format version 257 has no version word, so the tree reads 0 although the writer was given 77,
// while 258 and 300 bring the 77 through.
TEST(ShaderTreeBinary, VersionsFlagsAndLinksAsStored) {
    struct Case {
        uint32_t formatVersion;
        uint32_t flags;
        uint32_t expectedVersion;  // the tree's version after the read
    } cases[] = {{257, 0, 0}, {258, 0, 77}, {258, 0x01, 77}, {300, 0x80, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatVersion);
        SCOPED_TRACE(c.flags);
        sw::TreeSet written = tk::populatedSet();
        sw::Tree& tree = written.trees[0];
        tree.formatVersion = c.formatVersion;
        tree.version = 77;
        tree.flags = c.flags;
        // 3 is the highest output number the reader accepts. With flags 0 the number is not stored
        // and reads back as 0; both 0x01 and 0x80 make it appear.
        tree.nodes[0].links[2].output = 3;  // written only with output numbers
        SHD_st_ShaderTreeSet* set = tk::readRecord(sw::treeSetRecord(written));
        ASSERT_NE(set, nullptr);
        const SHD_st_ShaderTree& read = set->m_astTrees[0];
        EXPECT_EQ(read.mui_ThisVersionNumber, c.expectedVersion);
        EXPECT_EQ(read.m_uiFlags & 0xFF, c.flags);
        ASSERT_EQ(read.m_uiNbNodes, 2u);
        EXPECT_EQ(read.m_poRoot, read.m_ppoNodes[0]);
        EXPECT_EQ(read.m_poRoot->ulGetTypeId(), static_cast<uint32_t>(eSID_MainOutput));
        const SHD_st_InputLink* link = read.m_poRoot->pstGetInput(2);
        EXPECT_EQ(link->poSource, read.m_ppoNodes[1]);
        EXPECT_EQ(link->ulSelector, 1u);
        EXPECT_EQ(link->ulOutput, c.flags ? 3u : 0u);
        EXPECT_EQ(read.m_pstOwner, set);
        // Reading takes no reference: the count stays 0 until a holder is added, as a load with a
        // reference does.
        EXPECT_EQ(set->m_uwRefCount, 0);
        EXPECT_EQ(set->m_ulKey, 0x4D040001u);
        tk::release(set);
    }
}

// The name is followed by its zero and padded to four bytes: the tree ends
// where the hand-counted bytes say.
TEST(ShaderTreeBinary, TypeNamesArePaddedToFourBytes) {
    struct Case {
        const char* name;
        // The zero counts before the padding: "eSID_MUL" has 8 letters, 9 bytes with its zero,
        // hence 12. "eSID_Normal" has 11 letters and fills 12 exactly, and "eSID_VERTEX_MUL" has
        // 15 and fills 16.
        size_t nameBytes;  // after the length word
    } cases[] = {{"eSID_MUL", 12}, {"eSID_MUL2X", 12}, {"eSID_Normal", 12}, {"eSID_Tex2D", 12},
                 {"eSID_VERTEX_MUL", 16}, {"eSID_Output", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter w;
        // The tree is put together by hand so that the writer's own padding plays no part. In
        // format version 257 the flags follow directly, without a version word.
        w.u32(257);
        w.u32(0);  // flags
        w.u32(1);  // nodes
        w.u32(1);  // root
        // The stored length counts the letters alone, without the zero and the padding.
        w.u32(static_cast<uint32_t>(std::strlen(c.name)));
        w.bytes(c.name, std::strlen(c.name));
        // Supplies the terminator and the padding in one go: 4 zero bytes for "eSID_MUL".
        w.zeros(c.nameBytes - std::strlen(c.name));
        w.u32(0);  // links
        const size_t paramsAt = w.size();
        // Written for each name but read only by the texture type. The reader's final offset
        // therefore shows both where the name ended and whether a stage was taken.
        w.u32(0);  // a texture stage, when the type has one
        SHD_st_ShaderTree tree{};
        ByteReader reader(w.bytes().data(), w.size());
        ASSERT_TRUE(SHD_fn_bReadShaderTree(&tree, reader, 0));
        const bool hasStage = std::strcmp(c.name, "eSID_Tex2D") == 0;
        EXPECT_EQ(reader.offset(), paramsAt + (hasStage ? 4 : 0));
        // The tree lives on the stack and belongs to no set, so its nodes have to be freed by
        // hand.
        SHD_fn_vFreeShaderTreeNodes(&tree);
    }
}

TEST(ShaderTreeSetRecord, FormatWordDistancesAndSkippedBlock) {
    // Format 0 stores no distances, so the set gets 0, 10, 30 and 60 whatever was written. From 1
    // on the stored ones are used, and 0x1005 shows that only the low byte decides.
    struct Case {
        uint32_t format;
        float expected[4];
    } cases[] = {{0, {0, 10, 30, 60}}, {1, {1, 11, 31, 61}}, {2, {1, 11, 31, 61}}, {0x1005, {1, 11, 31, 61}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        sw::TreeSet written = tk::populatedSet(1, 11, 31, 61);
        written.format = c.format;
        std::vector<uint8_t> bytes = sw::treeSetRecord(written);
        // From format 2 on, the skipped block takes up bytes 8 to 71 of the record. Filling it
        // with a pattern shows that nothing in it reaches the set.
        if ((c.format & 0xFF) >= 2)
            for (size_t i = 8; i < 8 + 64; ++i) bytes[i] = 0xEE;  // skipped whatever it holds
        SHD_st_ShaderTreeSet* set = tk::readRecord(bytes);
        ASSERT_NE(set, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(set->m_afLodStart[i], c.expected[i]);
        // Only the low byte is compared, as the set keeps flags of its own in higher bits of this
        // word.
        EXPECT_EQ(set->m_ulFormat & 0xFF, c.format & 0xFF);
        tk::release(set);
    }
}

TEST(ShaderTreeSetRecord, EmptyRecordGivesNoSet) {
    EXPECT_EQ(tk::readRecord({}), nullptr);
}

TEST(ShaderTreeSetRecord, RootIndexZeroGivesATreeWithoutRoot) {
    sw::TreeSet written = tk::populatedSet();
    // 0 means that no root was chosen. The nodes are still read and counted, and they go when the
    // set is released.
    written.trees[3].rootPlusOne = 0;
    SHD_st_ShaderTreeSet* set = tk::readRecord(sw::treeSetRecord(written));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_astTrees[3].m_poRoot, nullptr);
    EXPECT_EQ(set->m_astTrees[3].m_uiNbNodes, 2u);
    tk::release(set);
}

TEST(ShaderTreeSetRecord, MaterialColoursAreScannedWithTheLastNodeWinning) {
    sw::TreeSet written = tk::populatedSet();
    sw::Tree& tree = written.trees[0];
    for (float red : {0.25f, 0.5f}) {
        sw::Node emissive{"eSID_MaterialColor_Emissive", {}, {}, {}};
        // The fifth value multiplies the first three, and the fourth is kept as it is. For the
        // second node this gives 0.5 * 2 = 1, 0.5 * 2 = 1, 1 * 2 = 2 and 0.75; the first node
        // would have given a red of 0.5.
        sw::putFloats(emissive.binaryParams, {red, 0.5f, 1.0f, 0.75f, 2.0f});
        tree.nodes.push_back(emissive);
    }
    SHD_st_ShaderTreeSet* set = tk::readRecord(sw::treeSetRecord(written));
    ASSERT_NE(set, nullptr);
    const SHD_st_ShaderTree& read = set->m_astTrees[0];
    EXPECT_TRUE(read.m_uiFlags & SHD_k_TreeEmissiveColor);
    EXPECT_FALSE(read.m_uiFlags & SHD_k_TreeDiffuseColor);
    EXPECT_FLOAT_EQ(read.m_afEmissive[0], 1.0f);
    EXPECT_FLOAT_EQ(read.m_afEmissive[1], 1.0f);
    EXPECT_FLOAT_EQ(read.m_afEmissive[2], 2.0f);
    EXPECT_FLOAT_EQ(read.m_afEmissive[3], 0.75f);
    tk::release(set);
}

// ---- Level of detail ------------------------------------------------------------------------

struct TreeLodCase {
    // Distance at which each level begins; for a level above 0, a start of 0 switches it off.
    std::array<float, 4> starts;
    uint32_t populated;  // bit i: level i has a tree of more than one node
    float distance;
    uint32_t level;
    // How far the distance lies between the start of the chosen level and that of the next, from 0
    // to 1.
    float fraction;      // of the blend selection
};

// Builds a set whose unpopulated levels are cut down to a lone root. The root's links must go as
// well, because they name node 2, and the reader refuses a link to a node that is not there.
SHD_st_ShaderTreeSet* TreeLodSet(const TreeLodCase& c) {
    sw::TreeSet written = tk::populatedSet(c.starts[0], c.starts[1], c.starts[2], c.starts[3]);
    for (int i = 0; i < 4; ++i)
        if (!(c.populated & (1u << i))) written.trees[i].nodes.resize(1), written.trees[i].nodes[0].links.clear();
    return tk::readRecord(sw::treeSetRecord(written));
}

TEST(ShaderTreeLod, LevelByDistanceAndBlendFraction) {
    // At distance 20 level 1 is (20 - 10) / (30 - 10) = 0.5 through its range, and at 45 level 2
    // is (45 - 30) / (60 - 30) = 0.5. The last level, or one followed by a level that is off,
    // gives 0. When the level meant for the distance has no real tree, the choice steps down, and
    // the fraction is 1.
    const TreeLodCase cases[] = {
        {{0, 10, 30, 60}, 0xF, 9.99f, 0, 0.999f},
        {{0, 10, 30, 60}, 0xF, 10.0f, 1, 0.0f},
        {{0, 10, 30, 60}, 0xF, 20.0f, 1, 0.5f},
        {{0, 10, 30, 60}, 0xF, 45.0f, 2, 0.5f},
        {{0, 10, 30, 60}, 0xF, 60.0f, 3, 0.0f},
        {{0, 10, 0, 60}, 0xF, 45.0f, 1, 0.0f},    // a level starting at 0 is off
        {{0, 10, 30, 60}, 0x1, 45.0f, 0, 1.0f},   // steps down to the populated level
        {{0, 10, 30, 60}, 0x1, 5.0f, 0, 0.5f},
        {{0, 10, 30, 60}, 0x3, 100.0f, 1, 1.0f},
    };
    for (const TreeLodCase& c : cases) {
        SCOPED_TRACE(c.distance);
        SCOPED_TRACE(c.populated);
        SHD_st_ShaderTreeSet* set = TreeLodSet(c);
        ASSERT_NE(set, nullptr);
        // The element carries the squared distance, so 45 is passed as 2025.
        GDRV_st_DrawElement element{c.distance * c.distance};
        // Not a valid level, so the check below shows that the call filled it in.
        uint32_t level = 99;
        SHD_fn_ulSelectTreeLod(set, &element, &level);
        EXPECT_EQ(level, c.level);
        float fraction = -1.0f;
        // Both selections must agree on the level; this one returns it, while the other returns
        // the deformation flag and gives the level through its pointer.
        EXPECT_EQ(SHD_fn_ulSelectTreeLodBlend(set, &element, &fraction), c.level);
        // Squaring the distance and taking it back costs some precision, so the fraction is not
        // compared exactly.
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        tk::release(set);
    }
}

TEST(ShaderTreeLod, NoElementBlendsLevelZeroAndTheDeformationFlagFollowsTheLevel) {
    sw::TreeSet written = tk::populatedSet();
    sw::Tree& far = written.trees[2];
    sw::Node sine{"eSID_SinusFX", {}, {}, {}};
    sw::putFloats(sine.binaryParams, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    far.nodes.push_back(sine);
    // Makes room for input 15, the one the deformation hangs on; the links added in between read
    // no node.
    far.nodes[0].links.resize(16);
    // The sine node was added as the third, so the link names 3.
    far.nodes[0].links[15] = {3, 0, 2};
    SHD_st_ShaderTreeSet* set = tk::readRecord(sw::treeSetRecord(written));
    ASSERT_NE(set, nullptr);
    // The flags are derived when the trees are prepared for drawing.
    for (SHD_st_ShaderTree& tree : set->m_astTrees) SHD_fn_vUpdateTreeFlags(&tree);
    float fraction = -1.0f;
    // Without an element there is no distance to choose by, so the answer is level 0 at its very
    // start.
    EXPECT_EQ(SHD_fn_ulSelectTreeLodBlend(set, nullptr, &fraction), 0u);
    EXPECT_EQ(fraction, 0.0f);
    // 40 lies in the range of level 2, the one level that was given a sine node.
    GDRV_st_DrawElement element{40.0f * 40.0f};
    uint32_t level = 0;
    EXPECT_EQ(SHD_fn_ulSelectTreeLod(set, &element, &level), SHD_k_TreeSineDeformation);
    EXPECT_EQ(level, 2u);
    // A level below 0 is accepted and has no deformation.
    EXPECT_EQ(SHD_fn_ulTreeLodDeformation(set, -3), 0u);
    EXPECT_EQ(SHD_fn_ulTreeLodDeformation(set, 2), SHD_k_TreeSineDeformation);
    tk::release(set);
}

TEST(ShaderTreeFlags, FirstTreeSetsTheSetsDeformationFlags) {
    // Input 15 tells the kinds of deformation apart: both plain sine nodes set the sine flag of
    // the set and of the tree, while the UV2 and morph nodes set a flag of the set only. The same
    // sine node on input 22 counts just as a connected deformation, and without a source no flag
    // is set.
    struct Case {
        const char* source;
        uint32_t input;
        uint32_t setFlags;
        uint32_t treeFlag;
    } cases[] = {
        {"eSID_SinusFX", 15, SHD_k_SetDeformationConnected | SHD_k_SetSineDeformation, SHD_k_TreeSineDeformation},
        {"eSID_SinusFXNoNormal", 15, SHD_k_SetDeformationConnected | SHD_k_SetSineDeformation, SHD_k_TreeSineDeformation},
        {"eSID_SinusFX_UV2", 15, SHD_k_SetDeformationConnected | SHD_k_SetSineDeformationUV2, 0},
        {"eSID_EasyMorph", 15, SHD_k_SetDeformationConnected | SHD_k_SetEasyMorph, 0},
        {"eSID_SinusFX", 22, SHD_k_SetDeformationConnected, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source ? c.source : "none");
        SCOPED_TRACE(c.input);
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        // Starts with high bits already set, so the result shows that old flags are cleared before
        // the new ones go in, while the 5 in the low byte stays.
        set->m_ulFormat = 0xF005;
        SHD_st_ShaderTree& tree = set->m_astTrees[0];
        // Creating a node adds it to the tree but does not make it the root, so that is done by
        // hand.
        SHD_cl_ShaderNode* root = SHD_fn_poCreateShaderNode(eSID_MainOutput, &tree);
        tree.m_poRoot = root;
        if (c.source) {
            SHD_cl_ShaderNode* source = SHD_fn_poCreateShaderNode(SHD_fn_lFindNodeType(c.source), &tree);
            root->pstGetInput(c.input)->poSource = source;
        }
        SHD_fn_vUpdateTreeFlags(&tree);
        EXPECT_EQ(set->m_ulFormat, 0x5u | c.setFlags);
        EXPECT_EQ(tree.m_uiFlags & SHD_k_TreeSineDeformation, c.treeFlag);
        // Another level does not touch the set's flags.
        set->m_astTrees[1].m_poRoot = root;
        // Cleared of flags, so that anything written on behalf of level 1 would show.
        set->m_ulFormat = 5;
        SHD_fn_vUpdateTreeFlags(&set->m_astTrees[1]);
        EXPECT_EQ(set->m_ulFormat, 5u);
        // The root belongs to level 0 and was only lent to level 1, so the loan ends before the
        // set is released.
        set->m_astTrees[1].m_poRoot = nullptr;
        tk::release(set);
    }
}

// ---- Node array -----------------------------------------------------------------------------

TEST(ShaderTreeNodes, AddFindRemoveAndTake) {
    // The nodes are numbered from 1 in the order they are created: the root is 1, the projective
    // texture 2 and the colour 3.
    SHD_st_ShaderTree tree{};
    SHD_cl_ShaderNode* root = SHD_fn_poCreateShaderNode(eSID_MainOutput, &tree);
    SHD_cl_ShaderNode* projective = SHD_fn_poCreateShaderNode(eSID_ProjectiveTex, &tree);
    SHD_cl_ShaderNode* color = SHD_fn_poCreateShaderNode(eSID_ConstantColor, &tree);
    ASSERT_EQ(tree.m_uiNbNodes, 3u);
    // This flag is set by creating the node; no update of the tree's flags was asked for.
    EXPECT_TRUE(tree.m_uiFlags & SHD_k_TreeProjectiveTex);
    tree.m_poRoot = root;
    root->pstGetInput(2)->poSource = color;
    root->pstGetInput(5)->poSource = color;
    EXPECT_EQ(SHD_fn_poFindTreeNodeByType(&tree, eSID_ConstantColor), color);
    EXPECT_EQ(SHD_fn_poFindTreeNodeByType(&tree, eSID_Tex2D), nullptr);
    EXPECT_EQ(SHD_fn_ulTreeNodeIndex(&tree, color), 3u);
    EXPECT_FALSE(SHD_fn_bTreeHasCycle(&tree)) << "a node feeding two inputs is no cycle";
    EXPECT_TRUE(SHD_fn_bTreeReachedTwice(&tree)) << "but it is reached twice";
    root->pstGetInput(5)->poSource = nullptr;
    EXPECT_FALSE(SHD_fn_bTreeReachedTwice(&tree));
    // Linked twice again, so that the removal has two inputs to clear.
    root->pstGetInput(5)->poSource = color;

    // Removal takes the node out of the array and empties the inputs that read it, but the node
    // itself lives on and belongs to the caller, who deletes it below. An index of 0 then means
    // that the tree does not have it.
    SHD_fn_vRemoveTreeNode(&tree, color);
    EXPECT_EQ(tree.m_uiNbNodes, 2u);
    EXPECT_EQ(root->pstGetInput(2)->poSource, nullptr);
    EXPECT_EQ(root->pstGetInput(5)->poSource, nullptr);
    EXPECT_EQ(SHD_fn_ulTreeNodeIndex(&tree, color), 0u);
    SHD_fn_vDeleteShaderNode(color);
    // The nodes that stay keep their order, so the projective texture is still number 2.
    EXPECT_EQ(SHD_fn_ulTreeNodeIndex(&tree, projective), 2u);

    SHD_st_ShaderTree other{};
    // This node is there to be replaced: after the take the count is 2, not 3.
    SHD_fn_poCreateShaderNode(eSID_Normal, &other);
    // The array and the root move over and the source is left empty, so afterwards only the
    // receiving tree has nodes to free.
    SHD_fn_vTakeShaderTreeNodes(&other, &tree);
    EXPECT_EQ(other.m_uiNbNodes, 2u);
    EXPECT_EQ(other.m_poRoot, root);
    EXPECT_EQ(tree.m_uiNbNodes, 0u);
    EXPECT_EQ(tree.m_ppoNodes, nullptr);
    SHD_fn_vFreeShaderTreeNodes(&other);
    EXPECT_EQ(other.m_poRoot, nullptr);
    EXPECT_EQ(other.m_uiFlags, 0u);
}

// A deep stack of shared nodes: each node feeds both inputs of the one
// above it, so an unmarked walk would take 2^depth steps.
TEST(ShaderTreeNodes, WalksOverSharedStacksVisitEachNodeOnce) {
    constexpr uint32_t kDepth = 64;
    SHD_st_ShaderTree tree{};
    // The node whose inputs are filled next; it steps down the stack as the loop goes on.
    SHD_cl_ShaderNode* above = SHD_fn_poCreateShaderNode(eSID_MainOutput, &tree);
    tree.m_poRoot = above;
    for (uint32_t i = 0; i < kDepth; ++i) {
        // The last node made is a texture, so the stack is the root, 63 multiplies and one
        // texture, 65 nodes in all.
        SHD_cl_ShaderNode* node = SHD_fn_poCreateShaderNode(i + 1 < kDepth ? eSID_MUL : eSID_Tex2D, &tree);
        // The root reads the stack through input 2 alone, while each multiply reads the node below
        // it through both inputs 0 and 1, and this is what doubles the paths at each step.
        above->pstGetInput(above == tree.m_poRoot ? 2 : 0)->poSource = node;
        if (above != tree.m_poRoot) above->pstGetInput(1)->poSource = node;
        above = node;
    }
    EXPECT_FALSE(SHD_fn_bTreeHasCycle(&tree));
    // The marking walk passes over nodes already marked, so the marks are cleared by hand before
    // it starts.
    for (uint32_t i = 0; i < tree.m_uiNbNodes; ++i) tree.m_ppoNodes[i]->m_ucVisited = 0;
    SHD_st_HlslContext context{};
    SHD_fn_vMarkUsedResources(&context, tree.m_poRoot);
    uint32_t visited = 0;
    // With a mark of 1 on each node reached, the sum is the number of nodes: 64 below the root and
    // the root itself.
    for (uint32_t i = 0; i < tree.m_uiNbNodes; ++i) visited += tree.m_ppoNodes[i]->m_ucVisited;
    EXPECT_EQ(visited, kDepth + 1);
    // The texture at the very bottom was reached, as stage 0, the one it uses, is marked.
    EXPECT_EQ(context.aucStageUsed[0], 1);
    // A cycle anywhere in the stack is found.
    tree.m_ppoNodes[kDepth - 1]->pstGetInput(1)->poSource = tree.m_ppoNodes[3];
    // Node 63 is the last multiply and node 3 lies above it, so a walk going down from node 3 now
    // comes back to it.
    EXPECT_TRUE(SHD_fn_bTreeHasCycle(&tree));
    EXPECT_TRUE(SHD_fn_bTreeReachedTwice(&tree));
    // The loop is opened again before the nodes are freed.
    tree.m_ppoNodes[kDepth - 1]->pstGetInput(1)->poSource = nullptr;
    SHD_fn_vFreeShaderTreeNodes(&tree);
}

// ---- Text form ---------------------------------------------------------------------------

TEST(ShaderTreeText, SetReadsFromItsArchiveLikeItsRecord) {
    sw::TreeSet written = tk::populatedSet(0, 12.5f, 30, 60);
    // With flags of 0 the output number below would not be written, and the comparison would only
    // see zeros.
    written.trees[1].flags = 1;
    written.trees[1].nodes[0].links[2].output = 2;
    SHD_st_ShaderTreeSet* fromText = tk::readText(sw::treeSetText(written));
    ASSERT_NE(fromText, nullptr);
    SHD_st_ShaderTreeSet* fromRecord = tk::readRecord(sw::treeSetRecord(written));
    ASSERT_NE(fromRecord, nullptr);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(fromText->m_afLodStart[level], fromRecord->m_afLodStart[level]);
        const SHD_st_ShaderTree& a = fromText->m_astTrees[level];
        const SHD_st_ShaderTree& b = fromRecord->m_astTrees[level];
        ASSERT_EQ(a.m_uiNbNodes, b.m_uiNbNodes);
        EXPECT_EQ(a.m_uiFlags & 0xFF, b.m_uiFlags & 0xFF);
        // The two sets have nodes at different addresses, so links and roots are compared by node
        // number.
        EXPECT_EQ(SHD_fn_ulTreeNodeIndex(&a, a.m_poRoot), SHD_fn_ulTreeNodeIndex(&b, b.m_poRoot));
        const SHD_st_InputLink* la = a.m_poRoot->pstGetInput(2);
        const SHD_st_InputLink* lb = b.m_poRoot->pstGetInput(2);
        EXPECT_EQ(SHD_fn_ulTreeNodeIndex(&a, la->poSource), SHD_fn_ulTreeNodeIndex(&b, lb->poSource));
        EXPECT_EQ(la->ulOutput, lb->ulOutput);
        EXPECT_EQ(la->ulSelector, lb->ulSelector);
    }
    EXPECT_EQ(fromText->m_astTrees[1].m_poRoot->pstGetInput(2)->ulOutput, 2u);
    // And written back from the engine, both give the same archive.
    EXPECT_EQ(sw::treeSetText(sw::fromEngine(*fromText)), sw::treeSetText(sw::fromEngine(*fromRecord)));
    tk::release(fromText);
    tk::release(fromRecord);
}

TEST(ShaderTreeText, MissingSwizzleReadsZeroAndMissingSectionsFail) {
    sw::TreeSet written = tk::populatedSet();
    std::string text = sw::treeSetText(written);
    // The root's link loses its swizzle line.
    const size_t at = text.find("swizzle=1");
    ASSERT_NE(at, std::string::npos);
    // Removes the text up to the line break and leaves an empty line. Only the first place is
    // touched, so level 0 loses its swizzle while level 1 still reads 1.
    text.erase(at, text.find('\n', at) - at);
    SHD_st_ShaderTreeSet* set = tk::readText(text);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_astTrees[0].m_poRoot->pstGetInput(2)->ulSelector, 0u);
    EXPECT_EQ(set->m_astTrees[1].m_poRoot->pstGetInput(2)->ulSelector, 1u);
    tk::release(set);

    kit::DbgCapture capture;
    std::string noNode = sw::treeSetText(written);
    // The new name has the same 12 characters, so nothing else in the text shifts and only the
    // section cannot be found.
    noNode.replace(noNode.find("[Node000001]"), 12, "[Nodus00001]");
    EXPECT_EQ(tk::readText(noNode), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "missing"));
    std::string noLevel = sw::treeSetText(written);
    noLevel.replace(noLevel.find("[LOD_Mat003]"), 12, "[LOD_Mat004]");
    // A missing level fails the whole set; it does not simply stay empty.
    EXPECT_EQ(tk::readText(noLevel), nullptr);
}

TEST(ShaderTreeArchive, LinesLoseSpacesAndComments) {
    const std::string text =
        ";Vornel Script File\n[Main_Section]\nFILE_VERSION = 7\n"
        "\t m_uiFlags = 1 2 # twelve, with a comment\n"
        "   # a line of comment only\n\n"
        "name = Material Input 1\nflag = tRuE\nother = yes\nbare\nbad = 12x\n"
        "[Inner]\n m_uiFlags = 5\n[End]\n[End]\n";
    SHD_cl_MemoryFileAccess access;
    // The archive reads through this access, which works on the text attached here, so both have
    // to outlive it.
    access.vAttach(text.data(), static_cast<uint32_t>(text.size()));
    SHD_cl_FileArchive archive(&access, true);
    ASSERT_TRUE(archive.bIsValid());
    EXPECT_EQ(archive.ulFileVersion(), 7u);
    uint32_t flags = 0;
    EXPECT_TRUE(archive.bReadU32("m_uiFlags", &flags));
    // The space between the digits is dropped and the comment cut off, so "1 2" reads as 12.
    EXPECT_EQ(flags, 12u);
    char name[8];
    // "Material Input 1" without its spaces has 14 characters; the field of 8 takes 7 of them and
    // the terminator.
    EXPECT_TRUE(archive.bReadString("name", name, sizeof name));
    EXPECT_STREQ(name, "Materia");  // spaces dropped, cut to the field
    bool flag = false;
    EXPECT_TRUE(archive.bReadBool("flag", &flag));
    EXPECT_TRUE(flag);
    // The call returns true because the line exists; a value other than "true", in whatever case,
    // gives false.
    EXPECT_TRUE(archive.bReadBool("other", &flag));
    EXPECT_FALSE(flag);
    char bare[4] = "xyz";
    // A line without an equals sign counts as found and has an empty value.
    EXPECT_TRUE(archive.bReadString("bare", bare, sizeof bare));
    EXPECT_STREQ(bare, "");
    int32_t bad = 3;
    // A number followed by other characters is refused, and the variable keeps its old value, as
    // it does for a name that is missing.
    EXPECT_FALSE(archive.bReadInt("bad", &bad));
    EXPECT_EQ(bad, 3);
    EXPECT_FALSE(archive.bReadInt("missing", &bad));
    ASSERT_TRUE(archive.bEnterSection("Inner"));
    // Names are looked up in the section that was entered: the same name gives 5 in here and 12
    // again after leaving.
    EXPECT_TRUE(archive.bReadU32("m_uiFlags", &flags));
    EXPECT_EQ(flags, 5u);
    archive.vLeaveSection();
    EXPECT_TRUE(archive.bReadU32("m_uiFlags", &flags));
    EXPECT_EQ(flags, 12u);
}

TEST(ShaderTreeArchive, MemoryFileEndsInSpacesAndSeeksWithinItsSize) {
    const char data[] = "ab";
    SHD_cl_MemoryFileAccess access;
    // The length leaves out the array's own terminator, so the file has two characters.
    access.vAttach(data, 2);
    EXPECT_EQ(access.cReadChar(), 'a');
    EXPECT_EQ(access.cReadChar(), 'b');
    EXPECT_TRUE(access.bEndOfFile());
    EXPECT_EQ(access.cReadChar(), ' ');
    // The second argument says where to count from: 0 the start, 1 the current place, 2 the end.
    // Going back 5 from 2 stops at 0.
    access.vSeek(-5, 1);
    EXPECT_EQ(access.llTell(), 0);
    // From the end the distance counts backwards: 2 - 1 = 1.
    access.vSeek(1, 2);
    EXPECT_EQ(access.llTell(), 1);
    // A place past the end stops at the size, 2.
    access.vSeek(9, 0);
    EXPECT_EQ(access.llTell(), 2);
    // Writing to the attached block goes to a copy of it.
    access.vSeek(1, 0);
    // Written at position 1, the text replaces the 'b' and makes the file longer, giving four
    // characters, while the attached array keeps its own two.
    access.vPrintf("%s", "XYZ");
    uint32_t size = 0;
    const uint8_t* written = access.pucGetData(&size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written), size), "aXYZ");
    EXPECT_STREQ(data, "ab");
}

// The same archive through a file of the C run time: written, then read.
TEST(ShaderTreeArchive, FileAccessWritesAndReadsAFile) {
    const std::string path = ::testing::TempDir() + "kolm-shd-archive-" + std::to_string(std::random_device{}()) + ".txt";
    const std::string text = sw::treeSetText(tk::populatedSet(0, 15, 30, 60));
    {
        // The inner scope closes the file, so the text is on disk before it is opened again for
        // reading.
        SHD_cl_FileAccess file;
        // Binary mode keeps the line ends as they are, which lets the size check below compare
        // with the text's own length.
        ASSERT_TRUE(file.bOpen(path.c_str(), "wb"));
        file.vPrintf("%s", text.c_str());
    }
    SHD_cl_FileAccess file;
    EXPECT_FALSE(file.bIsOpen());
    ASSERT_TRUE(file.bOpen(path.c_str(), "rb"));
    {
        SHD_cl_FileArchive archive(&file, true);
        ASSERT_TRUE(archive.bIsValid());
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        EXPECT_TRUE(SHD_fn_bReadShaderTreeSetText(set, archive));
        EXPECT_EQ(set->m_afLodStart[1], 15.0f);
        EXPECT_EQ(set->m_astTrees[3].m_uiNbNodes, 2u);
        tk::release(set);
    }
    // Origin 2 with no distance goes to the very end, so the position is the file's size. A read
    // there gives a space, as with the memory file.
    file.vSeek(0, 2);
    EXPECT_EQ(file.llTell(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(file.bEndOfFile());
    EXPECT_EQ(file.cReadChar(), ' ');
    // Closed before the file is removed at the end; the failed open in between is for a name that
    // does not exist.
    file.vClose();
    EXPECT_FALSE(file.bOpen((path + ".missing").c_str(), "rb"));
    std::remove(path.c_str());
}

TEST(ShaderTreeArchive, NestingIsBoundedOnBothSides) {
    kit::DbgCapture capture;
    SHD_cl_MemoryFileAccess access;
    access.vCreate(0);
    {
        // The scope ends the writing archive before its data is fetched below.
        SHD_cl_FileArchive archive(&access, false);
        uint32_t opened = 0;
        while (opened < 2 * SHD_k_ArchiveStackDepth && archive.bOpenSection("S")) ++opened;
        // The loop would run to twice the depth if no section were refused, so the count shows
        // where the writer stopped.
        EXPECT_EQ(opened, SHD_k_ArchiveStackDepth - 1);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "nested deeper"));
        // Closes just the sections that were opened; the refused one has nothing to close.
        for (uint32_t i = 0; i < opened; ++i) archive.vCloseSection();
    }
    uint32_t size = 0;
    const uint8_t* data = access.pucGetData(&size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    SHD_cl_MemoryFileAccess reading;
    reading.vAttach(text.data(), size);
    SHD_cl_FileArchive archive(&reading, true);
    ASSERT_TRUE(archive.bIsValid());
    uint32_t entered = 0;
    while (entered < 2 * SHD_k_ArchiveStackDepth && archive.bEnterSection("S")) ++entered;
    // What the writer could nest, the reader can enter in full.
    EXPECT_EQ(entered, SHD_k_ArchiveStackDepth - 1);
    // A file nested deeper than the position stack is entered as far as it holds.
    std::string deep = ";Vornel Script File\n[Main_Section]\n";
    // Sections that are never closed, 100 more than the stack has places for.
    for (uint32_t i = 0; i < SHD_k_ArchiveStackDepth + 100; ++i) deep += "[S]\n";
    SHD_cl_MemoryFileAccess deepAccess;
    deepAccess.vAttach(deep.data(), static_cast<uint32_t>(deep.size()));
    SHD_cl_FileArchive deepArchive(&deepAccess, true);
    // The writer has already given the same message, so it is cleared to make the reader give its
    // own.
    capture.clear();
    entered = 0;
    while (entered < 2 * SHD_k_ArchiveStackDepth && deepArchive.bEnterSection("S")) ++entered;
    // One more than the writer allows, so the limit on reading does not get in the way of a file
    // written by the archive.
    EXPECT_EQ(entered, SHD_k_ArchiveStackDepth);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "nested deeper"));
    // A long value line is written whole, past the 16 KB format buffer.
    SHD_cl_MemoryFileAccess longLine;
    longLine.vCreate(0);
    const std::string value(40000, 'v');
    longLine.vPrintf("k=%s\n", value.c_str());
    longLine.pucGetData(&size);
    // The three extra characters are "k=" and the line break: 40000 + 3 = 40003.
    EXPECT_EQ(size, value.size() + 3);
}

}  // namespace
