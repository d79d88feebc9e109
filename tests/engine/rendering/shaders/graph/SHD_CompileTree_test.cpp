// Compiling a shader tree through the shader cache: variants and keys, the
// vertex inputs and macros, the renderer's default sets, and what a tree
// whose texts do not compile is drawn with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"
#include "engine/rendering/shaders/detail/SHD_GenerateHlsl.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// A set of one built-in graph, held by no bigfile entry; released at the end.
struct ctreeOwnedSet {
    SHD_st_ShaderTreeSet* set;
    // Takes the one reference that the destructor gives back. The key is set to 0 because a set
    // held under 0xFFFFFFFF gets no shader keys, and 0 is what the tests expect in a key's first
    // word.
    explicit ctreeOwnedSet(uint32_t builtin = 2) : set(SHD_fn_pstNewShaderTreeSet()) {
        SHD_fn_vAddRefShaderTreeSet(set);
        set->m_ulKey = 0;
        SHD_fn_bBuildBuiltinTree(builtin, tree());
    }
    ~ctreeOwnedSet() { SHD_fn_vReleaseShaderTreeSet(set); }
    // A copy would release the same set a second time.
    ctreeOwnedSet(const ctreeOwnedSet&) = delete;
    ctreeOwnedSet& operator=(const ctreeOwnedSet&) = delete;
    // Points into the set itself, which matters because a tree gets a key only while it lies in
    // its owner's array. The level is not checked against the array.
    SHD_st_ShaderTree* tree(uint32_t level = 0) { return &set->m_astTrees[level]; }
};

// All other fields stay zero. One light is the default because a draw without flags and without
// lights falls into variant 6 instead of 0.
GFX_st_DrawState ctreeDrawWith(uint32_t flags, uint8_t lights = 1) {
    GFX_st_DrawState draw{};
    draw.m_ulDrawFlags = flags;
    draw.m_ucLightCount = lights;
    return draw;
}

SHD_st_ShaderKey ctreeKeyOf(SHD_st_ShaderTree* tree, const GFX_st_DrawState& draw, uint32_t renderState = 0) {
    SHD_st_ShaderKey key{};
    // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. After a failure the test goes on with whatever the key then holds.
    EXPECT_TRUE(SHD_fn_bBuildTreeKey(tree, &draw, renderState, &key));
    return key;
}

// Input i of `to` straight to `from`, as the tree reader links.
void ctreeWire(SHD_cl_ShaderNode* to, uint32_t input, SHD_cl_ShaderNode* from, uint32_t selector = SHD_e_SelXYZW) {
    SHD_st_InputLink* link = to->pstGetInput(input);
    // This leaves only ctreeWire; the calling test runs on, marked as failed.
    ASSERT_NE(link, nullptr);
    link->poSource = from;
    link->ulSelector = selector;
    link->ulOutput = 0;
}

// Root input 2 <- a chain of ADD nodes, each adding a new node of the type
// (a vertex value passed to the pixel shader is fed the vertex normal).
void ctreeChain(SHD_st_ShaderTree* tree, uint32_t count, uint32_t type) {
    // The chain is built from its far end. With a count of 3, the third ADD takes its own term and
    // the second ADD, the second takes the first, and the first has its input 1 left unlinked.
    // Only the last ADD is tied to the root, and everything else is reached through it.
    SHD_cl_ShaderNode* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        SHD_cl_ShaderNode* add = SHD_fn_poCreateShaderNode(eSID_ADD, tree);
        SHD_cl_ShaderNode* term = SHD_fn_poCreateShaderNode(type, tree);
        if (type == eSID_VertexColorToPixel) ctreeWire(term, 0, SHD_fn_poCreateShaderNode(eSID_VertexNormal, tree), SHD_e_SelXYZ);
        ctreeWire(add, 0, term);
        if (last) ctreeWire(add, 1, last);
        last = add;
    }
    ctreeWire(tree->m_poRoot, 2, last, SHD_e_SelXYZ);
}

// Gives "absent" for a macro that is not in the list, so that it can be told from one defined as
// empty. Entries without a name are skipped.
std::string ctreeMacro(const SHD_st_TreeMacros& macros, const char* name) {
    for (const D3DXMACRO& m : macros.m_astMacros)
        if (m.Name && std::strcmp(m.Name, name) == 0) return m.Definition ? m.Definition : "";
    return "absent";
}

// The cases also fix which flag wins. 0x800 outranks 0x1000: with both set and 0x2 the variant is
// still 5. Under 0x1000, flag 0x2 gives 1, or 7 with 0x40000 added, flag 0x1 gives 2, and neither
// gives 3. With none of these the light count decides: one light gives 0, no lights 6.
TEST(TreeCompileKeys, TheVariantFollowsTheDrawFlags) {
    struct Case {
        uint32_t flags;
        uint8_t lights;
        uint32_t variant;
    } cases[] = {
        {0x800 | 0x1, 1, 4},     {0x800, 1, 5},           {0x800 | 0x1000 | 0x2, 1, 5}, {0x1000 | 0x2, 1, 1},
        {0x1000 | 0x2 | 0x40000, 1, 7}, {0x1000 | 0x1, 1, 2}, {0x1000, 1, 3},          {0, 1, 0},
        {0, 0, 6},               {0x40000, 0, 6},
    };
    for (const Case& c : cases) {
        const GFX_st_DrawState draw = ctreeDrawWith(c.flags, c.lights);
        EXPECT_EQ(SHD_fn_ulTreeVariant(&draw), c.variant) << std::hex << c.flags;
    }
    // No draw state counts as a draw without lights.
    EXPECT_EQ(SHD_fn_ulTreeVariant(nullptr), 6u);
}

TEST(TreeCompileKeys, KeyFieldsVariantsAndVersions) {
    ctreeOwnedSet s;
    // The two draws differ only in flag 0x40000, which moves the variant from 1 to 7 and so must
    // give different keys. The render state is 0xABCD1234 because its halves differ, which shows
    // below that the low half, 0x1234, is stored first.
    const SHD_st_ShaderKey seven = ctreeKeyOf(s.tree(), ctreeDrawWith(0x1000 | 0x2 | 0x40000), 0xABCD1234u);
    const SHD_st_ShaderKey one = ctreeKeyOf(s.tree(), ctreeDrawWith(0x1000 | 0x2), 0xABCD1234u);
    EXPECT_EQ(seven.m_aucBytes[2], 7);
    EXPECT_EQ(one.m_aucBytes[2], 1);
    EXPECT_FALSE(SHD_fn_bSameKey(seven, one));
    EXPECT_EQ(one.m_aulWords[0], 0u);  // held by no bigfile entry
    // The draw flags themselves, 0x1000 | 0x2. The variant is kept apart from them, in byte 2.
    EXPECT_EQ(one.m_aulWords[1], 0x1002u);
    EXPECT_EQ(one.m_auwHalves[0], 0x1234);
    EXPECT_EQ(one.m_auwHalves[1], 0xABCD);
    EXPECT_EQ(one.m_auwHalves[2], 2);  // the built-in graph's number
    EXPECT_EQ(one.m_ucCategory, SHD_C_CategoryTree);
    EXPECT_EQ(one.m_ucKind, SHD_C_KindVertex);

    // A new version number gives new keys.
    s.tree()->mui_ThisVersionNumber = 0x10005;
    const SHD_st_ShaderKey newer = ctreeKeyOf(s.tree(), ctreeDrawWith(0x1000 | 0x2), 0xABCD1234u);
    // Only the low 16 bits of the version reach the key: 0x10005 is stored as 5.
    EXPECT_EQ(newer.m_auwHalves[2], 5);
    EXPECT_FALSE(SHD_fn_bSameKey(newer, one));

    // The level is the tree's place in its set.
    *s.tree(2) = *s.tree(0);
    // The copied tree keeps its owner pointer, so it is a proper member of the set at level 2, and
    // byte 0 of the key follows its place.
    EXPECT_EQ(ctreeKeyOf(s.tree(2), ctreeDrawWith(0)).m_aucBytes[0], 2);
    // The copy shares its nodes with level 0. It is cleared before the set is released so that the
    // nodes have one holder again, and the owner pointer that the clearing wiped is put back.
    std::memset(s.tree(2), 0, sizeof(SHD_st_ShaderTree));
    s.tree(2)->m_pstOwner = s.set;
}

// A key needs a set whose own key is not 0xFFFFFFFF and a tree that lies inside that set. Without
// a key the compilation fails too, and it does so here with no device and no shader manager.
TEST(TreeCompileKeys, ASetHeldUnderKeyMinusOneOrATreeOutsideItsSetHasNoKey) {
    ctreeOwnedSet s;
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    SHD_st_ShaderKey key{};
    s.set->m_ulKey = 0xFFFFFFFFu;
    EXPECT_FALSE(SHD_fn_bBuildTreeKey(s.tree(), &draw, 0, &key));
    uint32_t word = 0;
    EXPECT_FALSE(SHD_fn_bCompileShaderTree(s.tree(), &draw, &word, false));
    s.set->m_ulKey = 0;
    // The copy still names its owner but lies outside the owner's array, so the owner pointer
    // alone is not enough for a key.
    SHD_st_ShaderTree stray = *s.tree();
    EXPECT_FALSE(SHD_fn_bBuildTreeKey(&stray, &draw, 0, &key));
    stray.m_pstOwner = nullptr;
    EXPECT_FALSE(SHD_fn_bBuildTreeKey(&stray, &draw, 0, &key));
}

// The same list is filled twice, so the second call must replace the count of 2 and the kinds left
// by the first.
TEST(TreeCompileKeys, VertexInputsByTheDrawFlags) {
    SHD_st_VertexInputList list;
    const GFX_st_DrawState trail = ctreeDrawWith(0x08000000u);
    SHD_fn_vTreeVertexInputs(&trail, &list);
    EXPECT_EQ(list.m_ulCount, 2u);
    EXPECT_EQ(list.m_aulKinds[0], 1u);
    EXPECT_EQ(list.m_aulKinds[1], 16u);
    const GFX_st_DrawState plain = ctreeDrawWith(0);
    SHD_fn_vTreeVertexInputs(&plain, &list);
    EXPECT_EQ(list.m_ulCount, 4u);
    EXPECT_EQ(list.m_aulKinds[1], 2u);
    // Four inputs fill entries 0 to 3, and the entry after the last reads zero.
    EXPECT_EQ(list.m_aulKinds[4], 0u);
}

// With a device, a cache in the test's own documents folder and the
// renderer's context.
class TreeCompileTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        // The base goes first because the paths below are built on its folder. The variable is set
        // here, before start() creates the shader manager.
        DriverTest::SetUp();
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
    }
    void TearDown() override {
        // Takes down the renderer, then the manager, and the base's part last. One test destroys
        // the renderer itself, so this call may be the second one.
        GDRV_fn_vDestroyRenderer();
        // A test that stopped before start() made the manager has none to destroy.
        if (SHD_g_pstShaderManager) {
            SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
            MEM_fn_vFree(SHD_g_pstShaderManager);
            SHD_g_pstShaderManager = nullptr;
        }
        unsetenv("KOLM_DOCUMENTS");
        DriverTest::TearDown();
    }
    // The adapter profile is set before the device is created on it, and the renderer comes last,
    // after the manager. A failing ASSERT leaves only this method, so a test that uses the
    // renderer afterwards may check it again.
    void start(const d3d9_testing::AdapterProfile& profile = d3d9_testing::DefaultProfile()) {
        d3d9_testing::SetAdapterProfile(profile);
        ASSERT_TRUE(create());
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        ASSERT_NE(GDRV_fn_pstCreateRenderer(), nullptr);
    }
    uintmax_t microcodeSize() const {
        char path[260];
        SHD_g_pstShaderManager->vFilePath(SHD_e_FileMicrocode, path);
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        // A file that cannot be measured, such as one not yet written, counts as empty. Comparing
        // sizes before and after a compilation therefore works without the file too.
        return error ? 0 : size;
    }
};

// With the shadow filter on, vendor 0x1002 gets "1" and the two others "3". With it off the macro
// is missing, unless draw flag 0x100 asks for it, which gives "1".
TEST_F(TreeCompileTest, PcfTypeByVendorAndShadowFilterAndRgb16fByTheAdapter) {
    struct Case {
        DWORD vendor;
        bool shadowFilter;
        uint32_t drawFlags;
        const char* pcf;
    } cases[] = {
        {0x1002, true, 0, "1"},   {0x10DE, true, 0, "3"},      {0x8086, true, 0x100, "3"},
        {0x1002, false, 0, "absent"}, {0x10DE, false, 0x100, "1"},
    };
    for (const Case& c : cases) {
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        profile.identifier.VendorId = c.vendor;
        start(profile);
        // Replaces the value the renderer chose for itself, so that the case alone decides.
        GDRV_g_pstRenderer->m_ucShadowFilter = c.shadowFilter ? 1 : 0;
        SHD_st_TreeMacros macros;
        const GFX_st_DrawState draw = ctreeDrawWith(c.drawFlags);
        SHD_fn_vTreeMacros(&draw, &macros);
        EXPECT_EQ(ctreeMacro(macros, "PCF_TYPE"), c.pcf) << std::hex << c.vendor;
        EXPECT_EQ(ctreeMacro(macros, "USE_RGB16F"), "absent");
        // Each case needs a device made from its own profile, so the fixture is closed and opened
        // by hand. The last SetUp serves the refusing adapter below, and gtest's own TearDown
        // closes that one.
        TearDown();
        SetUp();
    }
    d3d9_testing::AdapterProfile refusing = d3d9_testing::DefaultProfile();
    // USE_RGB16F appears when the adapter does not offer the 16-bit format. The default profile
    // does, so the macro was missing in the cases above.
    d3d9_testing::RemoveFormat(refusing, D3DFMT_A16B16G16R16);
    start(refusing);
    SHD_st_TreeMacros macros;
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    SHD_fn_vTreeMacros(&draw, &macros);
    EXPECT_EQ(ctreeMacro(macros, "USE_RGB16F"), "1");
}

TEST_F(TreeCompileTest, TheDefaultSetsAreBuiltWithDistinctKeysAndCompile) {
    start();
    ASSERT_NE(GDRV_g_pstRenderer, nullptr);
    EXPECT_EQ(GDRV_g_pstRenderer->m_ucShadowFilter, 1);
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    SHD_st_ShaderKey keys[GDRV_C_DefaultTreeSetSlots];
    // Slots count from 1, so the key of slot n is kept at n - 1.
    for (uint32_t slot = 1; slot <= GDRV_C_DefaultTreeSetSlots; ++slot) {
        SHD_st_ShaderTreeSet* set = GDRV_fn_pstDefaultTreeSet(slot);
        // Graph 4 (the tinted texture) fills no built-in slot of the renderer.
        if (slot == 4) {
            EXPECT_EQ(set, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr) << slot;
        // One reference, the renderer's own: asking for a default set does not add another.
        EXPECT_EQ(set->m_uwRefCount, 1) << slot;
        ASSERT_NE(set->m_astTrees[0].m_poRoot, nullptr) << slot;
        keys[slot - 1] = ctreeKeyOf(&set->m_astTrees[0], draw);
        EXPECT_EQ(keys[slot - 1].m_aulWords[0], 0u) << slot;
        for (uint32_t other = 1; other < slot; ++other)
            EXPECT_FALSE(SHD_fn_bSameKey(keys[slot - 1], keys[other - 1])) << slot << " and " << other;
        uint32_t word = 0;
        EXPECT_TRUE(SHD_fn_bCompileShaderTree(&set->m_astTrees[0], &draw, &word, true)) << slot;
        // A fallback pair would leave this mark at 0 as well, so it shows only that the tree was
        // not given up.
        EXPECT_EQ(set->m_astTrees[0].m_ucCompileFailed, 0) << slot;
    }
}

// Two counters show that nothing was done again: the number of compilations and the steps taken
// through the nodes. Both are read after the first compilation and must stand still over the
// second call.
TEST_F(TreeCompileTest, ACachedPairIsBoundWithoutGeneratingAgain) {
    start();
    ctreeOwnedSet s(4);
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    uint32_t word = 0;
    ASSERT_TRUE(SHD_fn_bCompileShaderTree(s.tree(), &draw, &word, true));
    const uint32_t compiled = SHD_g_stCacheCounts.m_ulCompiled;
    const uint64_t steps = SHD_g_ulNodeWalkSteps;
    EXPECT_TRUE(SHD_fn_bCompileTreeUnlessFailed(s.tree(), &draw, &word));
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, compiled);
    EXPECT_EQ(SHD_g_ulNodeWalkSteps, steps);
    // The mark alone turns the draw away, even though the pair is in the cache.
    s.tree()->m_ucCompileFailed = 1;
    EXPECT_FALSE(SHD_fn_bCompileTreeUnlessFailed(s.tree(), &draw, &word));
}

// A tree whose texts cannot compile (too many interpolators, or a section
// cut at its limit) is drawn with the fallback pair, cached under its own
// keys with category 2 and never written to the microcode file.
TEST_F(TreeCompileTest, UncompilableTextsGetTheFallbackPairUnderCategory2) {
    start();
    struct Case {
        const char* what;
        uint32_t chain;      // nodes in the chain
        uint32_t linkType;   // what each link of the chain passes
    } cases[] = {
        {"33 interpolator components", 9, eSID_VertexColorToPixel},
        {"a section overflow", 1400, eSID_ADD},
    };
    for (const Case& c : cases) {
        ctreeOwnedSet s(10);
        SHD_st_ShaderTree* tree = s.tree();
        // Both cases fail in the text itself: the first passes too many values from vertex to
        // pixel shader, the second writes more than a section holds.
        ctreeChain(tree, c.chain, c.linkType);

        const GFX_st_DrawState draw = ctreeDrawWith(0);
        // The texts are generated once by hand, because the compilation below uses its own and
        // does not show them. They are copied into strings before being freed.
        SHD_st_TreeTexts* texts = SHD_fn_pstAllocTreeTexts();
        SHD_st_VertexInputList inputs;
        SHD_fn_vTreeVertexInputs(&draw, &inputs);
        uint32_t pass[2] = {0, 0};
        ASSERT_TRUE(SHD_fn_bGenerateTreeVariants(tree, texts, &inputs.m_ulCount, &draw, pass)) << c.what;
        const std::string vs = texts->m_aszVs[0], ps = texts->m_aszPs[0];
        SHD_fn_vFreeTreeTexts(texts);
        EXPECT_NE(vs.find("\nError "), std::string::npos) << c.what;
        EXPECT_NE(ps.find("\nError "), std::string::npos) << c.what;
        // The cut text still ends inside its section.
        EXPECT_LT(ps.size(), size_t{SHD_k_HlslSectionSize}) << c.what;

        // Measured just before the compilation, so that any record added by it would show.
        const uintmax_t microcode = microcodeSize();
        uint32_t word = 0;
        EXPECT_TRUE(SHD_fn_bCompileShaderTree(tree, &draw, &word, true)) << c.what;
        // With a fallback pair to draw with, the tree does not count as failed, so later draws are
        // not turned away.
        EXPECT_EQ(tree->m_ucCompileFailed, 0) << c.what;
        EXPECT_EQ(microcodeSize(), microcode) << c.what;
        // The key is built as for the tree's own pair, then moved to the other category. Both
        // kinds are found there, while the pixel key under the usual category finds nothing, so
        // the fallback is never taken for the tree's own code.
        SHD_st_ShaderKey key = ctreeKeyOf(tree, draw);
        key.m_ucCategory = SHD_C_CategoryTreeNotStored;
        EXPECT_NE(SHD_g_pstShaderManager->pstFindCompiledShader(&key), nullptr) << c.what;
        key.m_ucKind = SHD_C_KindPixel;
        EXPECT_NE(SHD_g_pstShaderManager->pstFindCompiledShader(&key), nullptr) << c.what;
        key.m_ucCategory = SHD_C_CategoryTree;
        EXPECT_EQ(SHD_g_pstShaderManager->pstFindCompiledShader(&key), nullptr) << c.what;

        // The next draw finds the fallback pair: nothing is generated.
        const uint64_t steps = SHD_g_ulNodeWalkSteps;
        EXPECT_TRUE(SHD_fn_bCompileTreeUnlessFailed(tree, &draw, &word)) << c.what;
        EXPECT_EQ(SHD_g_ulNodeWalkSteps, steps) << c.what;
    }
}

TEST_F(TreeCompileTest, WithoutAFallbackSetAFailingTreeStaysMarked) {
    start();
    // The default sets go with the renderer, so the same chain that got a fallback pair in the
    // test before now has nothing to draw with.
    GDRV_fn_vDestroyRenderer();
    ctreeOwnedSet s(10);
    ctreeChain(s.tree(), 9, eSID_VertexColorToPixel);
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    uint32_t word = 0;
    EXPECT_FALSE(SHD_fn_bCompileShaderTree(s.tree(), &draw, &word, true));
    // The mark stops the next draw at once, as the last line checks.
    EXPECT_EQ(s.tree()->m_ucCompileFailed, 1);
    EXPECT_FALSE(SHD_fn_bCompileTreeUnlessFailed(s.tree(), &draw, &word));
}

TEST_F(TreeCompileTest, ATreeWithAnUnknownNodeEndsCleanly) {
    start();
    ctreeOwnedSet s(2);
    // The unknown node takes the place of whatever fed root input 5; the rest of the built-in
    // graph stays as it was.
    SHD_st_InputLink* link = s.tree()->m_poRoot->pstGetInput(5);
    link->poSource = SHD_fn_poCreateShaderNode(eSID_Unknown, s.tree());
    const GFX_st_DrawState draw = ctreeDrawWith(0);
    uint32_t word = 0;
    // Drawn either with its own pair or, when its text is refused, with the
    // fallback's; never half made.
    const bool drawn = SHD_fn_bCompileShaderTree(s.tree(), &draw, &word, true);
    // The result and the mark must agree: true goes with a mark of 0, false with a mark that is
    // set.
    EXPECT_EQ(drawn, s.tree()->m_ucCompileFailed == 0);
    EXPECT_TRUE(drawn);
}

// A pair adds two keys, one vertex and one pixel, so three pairs raise the count by 6.
TEST_F(TreeCompileTest, PrecompilingASetCoversTheDrawAndItsShadowedForms) {
    start();
    ctreeOwnedSet s(2);
    SHD_st_ShaderTreeSet* holder = s.set;
    GFX_st_DrawState draw = ctreeDrawWith(0x1000 | 0x2);
    uint32_t words[2] = {0, 0};
    const uint32_t before = SHD_g_pstShaderManager->ulKeyCount();
    SHD_fn_vPrecompileTreeSet(words, &holder, &draw);
    // Variants 1 and 7 of the draw, and the shadowed draw: three pairs.
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), before + 6);
    GFX_st_DrawState toggled = draw;
    // Flips the flag on: 0x1002 becomes 0x41002, which is variant 7 of the same draw.
    toggled.m_ulDrawFlags ^= 0x40000;
    SHD_st_ShaderKey key = ctreeKeyOf(s.tree(), toggled);
    EXPECT_NE(SHD_g_pstShaderManager->pstFindCompiledShader(&key), nullptr);
    // A draw that asks for nothing to be compiled.
    draw.m_ucFlags = 0x20;
    SHD_fn_vPrecompileTreeSet(words, &holder, &draw);
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), before + 6);
    SHD_st_ShaderTreeSet* none = nullptr;
    // A holder without a set must be passed over; the check is that the call returns.
    SHD_fn_vPrecompileTreeSet(words, &none, &draw);
}

}  // namespace
