// Shader-tree sets loaded from a bigfile through the loader of their type:
// the textured graph of the sample data, an empty record, a damaged one, and
// the release that makes the loader forget the set.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace {

namespace sw = shaderwriters;

// Wraps a payload as a bigfile entry. The type is what leads a request for the key to the
// shader-tree loader, and an empty payload makes the empty record.
bigbuild::Entry TreeLoaderEntry(uint32_t key, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = SHD_k_ShaderTreeSetType;
    e.payload = std::move(payload);
    return e;
}

// Fixture that writes a small bigfile and opens it for reading. Key 0x500 is the textured graph,
// 0x501 has no data, and 0x502 is the same graph without its last two bytes.
class ShaderTreeLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        // The loader is registered with the context created just above, so this order matters, and
        // both must come before the first request.
        LOA_fn_lRegisterLoader(SHD_k_ShaderTreeSetType, SHD_fn_lLoadShaderTreeSet);
        // A random number in the name keeps test processes running side by side from writing the
        // same file.
        m_path = ::testing::TempDir() + "kolm-shd-trees-" + std::to_string(std::random_device{}()) + ".big";
        std::vector<uint8_t> damaged = sw::treeSetPayload(sw::texturedGraphSet());
        // The next line steps back two bytes from the end, which is only valid when there are that
        // many.
        ASSERT_GT(damaged.size(), 2u);
        damaged.erase(damaged.end() - 2, damaged.end());
        ASSERT_TRUE(bigbuild::writeFile(
            m_path, bigbuild::build({TreeLoaderEntry(0x500, sw::treeSetPayload(sw::texturedGraphSet())),
                                     TreeLoaderEntry(0x501, {}), TreeLoaderEntry(0x502, damaged)})
                        .bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }
    void TearDown() override {
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    SHD_st_ShaderTreeSet* load(uint32_t key) {
        // Starts as a pointer that is not null, so that a null result shows that the request wrote
        // it.
        void* result = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &result);
        // The request is given the address of a local variable, so it has to be carried out before
        // this method returns.
        LOA_fn_vFlush();
        return static_cast<SHD_st_ShaderTreeSet*>(result);
    }
    std::string m_path;
};

TEST_F(ShaderTreeLoaderTest, TheTexturedGraphLoadsWithItsKey) {
    SHD_st_ShaderTreeSet* set = load(0x500);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ulKey, 0x500u);
    EXPECT_EQ(set->m_uwRefCount, 1);
    const SHD_st_ShaderTree& tree = set->m_astTrees[0];
    ASSERT_EQ(tree.m_uiNbNodes, 4u);
    SHD_cl_ShaderNode* root = tree.m_poRoot;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ulGetTypeId(), static_cast<uint32_t>(eSID_MainOutput));
    // Follows the graph from the root: input 2 reads the texture with selector 1, the texture's
    // input 0 reads the UV source with selector 2, and the root's input 0 reads the normal. With
    // the root these are the four nodes counted above.
    const SHD_cl_ShaderNode* texture = root->pstGetInput(2)->poSource;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->ulGetTypeId(), static_cast<uint32_t>(eSID_Tex2D));
    EXPECT_EQ(root->pstGetInput(2)->ulSelector, 1u);
    EXPECT_EQ(texture->pstGetInput(0)->poSource->ulGetTypeId(), static_cast<uint32_t>(eSID_UVSource));
    EXPECT_EQ(texture->pstGetInput(0)->ulSelector, 2u);
    EXPECT_EQ(root->pstGetInput(0)->poSource->ulGetTypeId(), static_cast<uint32_t>(eSID_Normal));
    for (int level = 1; level < 4; ++level) EXPECT_EQ(set->m_astTrees[level].m_uiNbNodes, 0u);
    EXPECT_EQ(set->m_afLodStart[3], 60.0f);

    // A second holder, then both release: the key loads anew.
    EXPECT_EQ(load(0x500), set);
    // The second request returned the set already in memory and only raised its count.
    EXPECT_EQ(set->m_uwRefCount, 2);
    // One holder is left, so the reader must still know the set by its address.
    SHD_fn_vReleaseShaderTreeSet(set);
    EXPECT_NE(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);
    // The last reference goes and the set with it. From here on the pointer is used only as an
    // address to look up, not to read through.
    SHD_fn_vReleaseShaderTreeSet(set);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);
    SHD_st_ShaderTreeSet* again = load(0x500);
    ASSERT_NE(again, nullptr);
    SHD_fn_vReleaseShaderTreeSet(again);
}

TEST_F(ShaderTreeLoaderTest, EmptyAndDamagedRecordsLoadAsNull) {
    // Has to exist before the loads, as it is asked for the message they give.
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x501), nullptr);
    EXPECT_EQ(load(0x502), nullptr);
    // The message names the key as eight hexadecimal digits, so it belongs to the damaged record
    // and not to the empty one.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "shader-tree set 00000502 refused"));
}

}  // namespace
