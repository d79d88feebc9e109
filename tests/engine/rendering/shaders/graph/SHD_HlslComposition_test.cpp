// The lighting composition around a material's channels: the tree is left
// exactly as it was, the graphs each variant builds, and the inputs a draw
// configuration keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_TextPool.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"

namespace {

// A set whose level 0 is built node by node; released at the end.
class compGraphSet {
public:
    // The set is held through one counted reference, taken here and given back in the destructor.
    // The root has to be made and stored in m_poRoot by hand: a new set's tree has none, and
    // generation refuses a tree without a root.
    compGraphSet() : m_set(SHD_fn_pstNewShaderTreeSet()) {
        SHD_fn_vAddRefShaderTreeSet(m_set);
        m_root = make(eSID_MainOutput);
        tree()->m_poRoot = m_root;
    }
    ~compGraphSet() { SHD_fn_vReleaseShaderTreeSet(m_set); }
    // A copy would hold the same set pointer and release the one reference a second time.
    compGraphSet(const compGraphSet&) = delete;
    compGraphSet& operator=(const compGraphSet&) = delete;
    SHD_st_ShaderTree* tree() { return &m_set->m_astTrees[0]; }
    SHD_cl_ShaderNode* make(uint32_t type) { return SHD_fn_poCreateShaderNode(type, tree()); }
    // Parameter 0 carries r and parameters 1 to 4 are 1, so constant(0.3f) sets 0.3, 1, 1, 1, 1.
    // The static_cast is unchecked and relies on a constant colour node being a SHD_cl_SN_Row.
    SHD_cl_ShaderNode* constant(float r) {
        SHD_cl_ShaderNode* node = make(eSID_ConstantColor);
        auto* row = static_cast<SHD_cl_SN_Row*>(node);
        for (uint32_t k = 0; k < 5; ++k) row->vSetParam(k, k == 0 ? r : 1.0f);
        return node;
    }
    // Root input i straight to the node, as the tree reader links.
    void feed(uint32_t input, SHD_cl_ShaderNode* node, uint32_t selector = SHD_e_SelXYZW) {
        // Overwrites whatever fed the input before, and a null node disconnects it; the replaced
        // node stays in the tree's node array. ASSERT_NE returns from this helper alone, so a
        // missing input fails the test but the test body runs on.
        SHD_st_InputLink* link = m_root->pstGetInput(input);
        ASSERT_NE(link, nullptr);
        link->poSource = node;
        link->ulSelector = selector;
        link->ulOutput = 0;
    }
    // Every node's input links, in order.
    std::vector<uint8_t> snapshot() {
        // The links are taken as raw bytes, source pointers included, so two snapshots match only
        // if each input still points at the same node object with the same selector and output.
        // Compare them only for one live tree.
        std::vector<uint8_t> bytes;
        SHD_st_ShaderTree* t = tree();
        for (uint32_t i = 0; i < t->m_uiNbNodes; ++i) {
            const SHD_cl_ShaderNode* node = t->m_ppoNodes[i];
            const auto* begin = reinterpret_cast<const uint8_t*>(node->m_pstInputs);
            bytes.insert(bytes.end(), begin, begin + node->m_ulInputCount * sizeof(SHD_st_InputLink));
            // With the count added, a node without inputs still leaves a mark, and a temporary
            // node left behind in the array would lengthen the result.
            const auto* count = reinterpret_cast<const uint8_t*>(&node->m_ulInputCount);
            bytes.insert(bytes.end(), count, count + sizeof node->m_ulInputCount);
        }
        return bytes;
    }
    SHD_cl_ShaderNode* m_root = nullptr;

private:
    SHD_st_ShaderTreeSet* m_set;
};

struct compGenerated {
    // The texts are given back through their own free function. The deleter is a plain function
    // pointer, so it has to be passed together with the allocation.
    std::unique_ptr<SHD_st_TreeTexts, void (*)(SHD_st_TreeTexts*)> texts{SHD_fn_pstAllocTreeTexts(), SHD_fn_vFreeTreeTexts};
    bool ok = false;
    uint32_t pass = 0;
    std::string ps(uint32_t v) const { return texts->m_aszPs[v]; }
    std::string vs(uint32_t v) const { return texts->m_aszVs[v]; }
};

GFX_st_DrawState compLit() {
    GFX_st_DrawState draw{};
    draw.m_ucLightCount = 1;
    return draw;
}

// The vertex inputs are derived from the same draw state the variants are generated for, and
// handed over as a pointer to the list's count. words[0] goes both ways: the pass bits go in, and
// what generation leaves there is kept in out->pass.
void compGenerate(compGraphSet& g, compGenerated* out, const GFX_st_DrawState& draw, uint32_t pass = 0) {
    SHD_st_VertexInputList inputs;
    SHD_fn_vTreeVertexInputs(&draw, &inputs);
    uint32_t words[2] = {pass, 0};
    out->ok = SHD_fn_bGenerateTreeVariants(g.tree(), out->texts.get(), &inputs.m_ulCount, &draw, words);
    out->pass = words[0];
}

// The dashes on both sides make the match exact: asking for eSID_Normal does not hit a node whose
// name merely begins that way.
bool compHasHeader(const std::string& text, const char* node) {
    return text.find(std::string("// ---- ") + node + " ----") != std::string::npos;
}

std::string compName(const SHD_cl_ShaderNode* node) { return node->szGetOutputName(0); }

// The first line holding every fragment, or "".
std::string compLineWith(const std::string& text, std::initializer_list<std::string> fragments) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        bool all = true;
        for (const std::string& fragment : fragments) all = all && line.find(fragment) != std::string::npos;
        if (all) return line;
    }
    return "";
}

// A tree using most of the root's inputs.
void compFillMaterial(compGraphSet& g) {
    // One texture node feeds input 2 with its xyz and input 11 with its w, so dropping input 2
    // alone does not take the texture out of a graph. Inputs 0 and 1 get separate normal nodes,
    // and input 4 stays empty.
    SHD_cl_ShaderNode* uv = g.make(eSID_UVSource);
    SHD_cl_ShaderNode* tex = g.make(eSID_Tex2D);
    tex->bConnect(0, uv, SHD_e_SelXY, 0);
    g.feed(0, g.make(eSID_Normal), SHD_e_SelXYZ);
    g.feed(1, g.make(eSID_Normal), SHD_e_SelXYZ);
    g.feed(2, tex, SHD_e_SelXYZ);
    g.feed(3, g.constant(0.3f));
    g.feed(5, g.constant(0.5f));
    g.feed(6, g.constant(0.6f));
    g.feed(7, g.constant(0.7f), SHD_e_SelX);
    g.feed(11, tex, SHD_e_SelW);
}

TEST(HlslComposition, TheTreeIsByteForByteTheSameAfterEveryDrawConfiguration) {
    struct Case {
        const char* what;
        uint32_t drawFlags, drawMode;
        uint8_t flagByte;
        uint32_t pass;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0},
        {"precalculated lighting", 1u << 21, 0, 0, 0},
        {"no diffuse colour", 1u << 20, 0, 0, 0},
        {"depth only", 1u << 2, 0, 0, 0},
        {"velocity pass", 0, 0, 1u << 5, 0},
        {"occlusion map and fog", 1u << 23, 0, 0, (1u << 15) | (1u << 21) | (1u << 30)},
    };
    for (const Case& c : cases) {
        compGraphSet g;
        compFillMaterial(g);
        const std::vector<uint8_t> before = g.snapshot();
        GFX_st_DrawState draw = compLit();
        draw.m_ulDrawFlags = c.drawFlags;
        draw.m_ulDrawMode = c.drawMode;
        draw.m_ucFlags = c.flagByte;
        compGenerated out;
        compGenerate(g, &out, draw, c.pass);
        EXPECT_TRUE(out.ok) << c.what;
        EXPECT_EQ(g.snapshot(), before) << c.what;
        // Bit 30 must come back cleared, while bits 21 to 23 come back as given. The last case
        // passes bits 15, 21 and 30: afterwards bit 30 is gone and the three-bit field still reads
        // 1u << 21.
        EXPECT_EQ(out.pass & (1u << 30), 0u) << c.what;
        EXPECT_EQ(out.pass & (7u << 21), c.pass & (7u << 21)) << c.what;
    }
}

TEST(HlslComposition, AFailingVariantLeavesTheTreeAsItWasAndTheLaterBuffersEmpty) {
    compGraphSet g;
    compFillMaterial(g);
    // A shadow term of the material's own meets the sun variant's: a second
    // shadow term in one generation fails it, after variant 0 succeeded.
    g.feed(5, g.make(eSID_ShadowTermParallel), SHD_e_SelXYZ);
    // Taken after input 5 was rewired, so the comparison covers only what generation does.
    const std::vector<uint8_t> before = g.snapshot();
    compGenerated out;
    compGenerate(g, &out, compLit());
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(g.snapshot(), before);
    // The run as a whole reports failure, yet the text finished before the failing variant stays
    // in its buffer.
    EXPECT_NE(out.vs(0), "");
    for (uint32_t v = 2; v < 7; ++v) {
        EXPECT_EQ(out.vs(v), "") << v;
        EXPECT_EQ(out.ps(v), "") << v;
    }
}

TEST(HlslComposition, BothNormalsUseTheCombinedNodeAndItsSpecularOutput) {
    compGraphSet g;
    compFillMaterial(g);
    compGenerated out;
    compGenerate(g, &out, compLit());
    ASSERT_TRUE(out.ok);
    const std::string ps = out.ps(0);
    EXPECT_TRUE(compHasHeader(ps, "eSID_DiffuseAndSpecularLighting"));
    EXPECT_FALSE(compHasHeader(ps, "eSID_DiffuseLighting"));
    EXPECT_FALSE(compHasHeader(ps, "eSID_SpecularLighting"));
    // The specular sum reads output 1 of the combined node.
    EXPECT_NE(compLineWith(ps, {"var_ADD_", ")+(", "v4SpecularResult"}), "");

    // Without the specular normal the diffuse node stands alone.
    compGraphSet diffuseOnly;
    compFillMaterial(diffuseOnly);
    // The second normal node stays in the tree with nothing linking to it, so it is the root's
    // link, not the presence of a node, that decides which lighting node is used.
    diffuseOnly.feed(1, nullptr);
    compGenerated single;
    compGenerate(diffuseOnly, &single, compLit());
    ASSERT_TRUE(single.ok);
    EXPECT_TRUE(compHasHeader(single.ps(0), "eSID_DiffuseLighting"));
    EXPECT_FALSE(compHasHeader(single.ps(0), "eSID_DiffuseAndSpecularLighting"));
    EXPECT_FALSE(compHasHeader(single.ps(0), "eSID_SpecularLighting"));
}

TEST(HlslComposition, AVelocityPassDrawKeepsOnlyInputs0And10And22) {
    compGraphSet g;
    compFillMaterial(g);
    // The material has no other 0.123, and constants are printed with six decimals, so "0.123000"
    // in a text would mean that input 2 was still followed.
    SHD_cl_ShaderNode* colour = g.constant(0.123f);
    g.feed(2, colour);
    GFX_st_DrawState draw = compLit();
    draw.m_ucFlags = 1u << 5;
    compGenerated out;
    compGenerate(g, &out, draw);
    ASSERT_TRUE(out.ok);
    for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) {
        EXPECT_EQ(out.ps(v).find("0.123000"), std::string::npos) << v;
        EXPECT_EQ(out.ps(v).find("eSID_Tex2D ----"), std::string::npos) << v;
        // Without this check an empty text would satisfy the two absence checks above.
        EXPECT_NE(out.ps(v).find("Output.Color = vFinalColor;"), std::string::npos) << v;
    }
    EXPECT_TRUE(compHasHeader(out.ps(0), "eSID_Normal"));
}

TEST(HlslComposition, PassWordBit15RoutesTheAmbientInputThroughTheOcclusionMultiplier) {
    for (uint32_t pass : {0u, 1u << 15}) {
        compGraphSet g;
        compFillMaterial(g);
        compGenerated out;
        compGenerate(g, &out, compLit(), pass);
        ASSERT_TRUE(out.ok);
        const bool routed = pass != 0;
        for (uint32_t v : {0u, 1u, 7u, 2u}) {
            // Comparing with routed tests both directions: the multiplier must be absent without
            // bit 15 and present with it.
            EXPECT_EQ(compHasHeader(out.ps(v), "eSID_AmbientOcclusionDiffuseMultiplier"), routed) << v;
        }
    }
}

TEST(HlslComposition, WithoutTheDiffuseNormalTheColourMeetsSelfIlluminationOrBlack) {
    compGraphSet g;
    SHD_cl_ShaderNode* colour = g.constant(0.25f);
    SHD_cl_ShaderNode* glow = g.constant(0.75f);
    g.feed(2, colour);
    g.feed(4, glow);
    compGenerated out;
    compGenerate(g, &out, compLit());
    ASSERT_TRUE(out.ok);
    const std::string product = "(" + compName(glow) + ")*(" + compName(colour) + ")";
    for (uint32_t v : {0u, 1u, 7u}) EXPECT_NE(out.ps(v).find(product), std::string::npos) << v << "\n" << out.ps(v);
    for (uint32_t v : {2u, 3u}) {
        const std::string ps = out.ps(v);
        const std::string line = compLineWith(ps, {"var_MUL_", ")*(" + compName(colour) + ")"});
        ASSERT_NE(line, "") << v << "\n" << ps;
        // Cuts out the first factor; the text "= (" is three characters long. If it stands at
        // column 10 and ")*(" at column 32, the factor starts at 13 and has 32 - 10 - 3 = 19
        // characters.
        const size_t open = line.find("= (");
        ASSERT_NE(open, std::string::npos) << line;
        const std::string first = line.substr(open + 3, line.find(")*(") - open - 3);
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // glow is a constant too, so the next check is needed to tell the two apart.
        EXPECT_EQ(first.rfind("var_ConstantColor_", 0), 0u) << line;
        EXPECT_NE(first, compName(glow)) << v;
        EXPECT_NE(ps.find("float4(0.000000,0.000000,0.000000,0.000000)"), std::string::npos) << v;
    }
}

TEST(HlslComposition, TheDryRunCheckSaysWhetherVariant0EmitsAndWritesNoText) {
    for (bool twoShadows : {false, true}) {
        compGraphSet g;
        compFillMaterial(g);
        if (twoShadows) {
            // Two shadow terms in one generation: the second refuses.
            SHD_cl_ShaderNode* sum = g.make(eSID_ADD);
            SHD_st_InputLink* a = sum->pstGetInput(0);
            SHD_st_InputLink* b = sum->pstGetInput(1);
            a->poSource = g.make(eSID_ShadowTermParallel);
            b->poSource = g.make(eSID_ShadowTermLocal);
            g.feed(5, sum);
        }
        const std::vector<uint8_t> before = g.snapshot();
        compGenerated out;
        const GFX_st_DrawState draw = compLit();
        SHD_st_VertexInputList inputs;
        SHD_fn_vTreeVertexInputs(&draw, &inputs);
        // Bit 30 is set on the way in so that the zero expected below shows the dry run clearing
        // it.
        uint32_t words[2] = {1u << 30, 0};
        EXPECT_EQ(SHD_fn_bCheckTreeGeneration(g.tree(), out.texts.get(), &inputs.m_ulCount, &draw, words), !twoShadows);
        // The switch is global, so it has to be back at 0 after a refusal as well as after a
        // success, or it would carry over into later generations.
        EXPECT_EQ(SHD_g_bSuppressAppend, 0);
        EXPECT_EQ(words[0], 0u);
        EXPECT_EQ(g.snapshot(), before);
        for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) EXPECT_EQ(out.vs(v) + out.ps(v), "") << v;
    }
}

TEST(HlslComposition, ATreeWithoutRootOrTextsFailsWithoutTouchingAnything) {
    // Built by hand because compGraphSet gives its tree a root in the constructor.
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    SHD_fn_vAddRefShaderTreeSet(set);
    compGenerated out;
    GFX_st_DrawState draw = compLit();
    uint32_t words[2] = {0, 0};
    EXPECT_FALSE(SHD_fn_bGenerateTreeVariants(&set->m_astTrees[0], out.texts.get(), nullptr, &draw, words));
    EXPECT_FALSE(SHD_fn_bGenerateTreeVariants(nullptr, out.texts.get(), nullptr, &draw, words));
    EXPECT_FALSE(SHD_fn_bGenerateTreeVariants(&set->m_astTrees[0], nullptr, nullptr, &draw, words));
    SHD_fn_vReleaseShaderTreeSet(set);
}

}  // namespace
