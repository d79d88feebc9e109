// Post-process sets loaded from a bigfile through the loader of their type:
// the loader's reference, the release that makes it forget a loaded set (and
// not a working copy), empty records after a full one, and the sample's set.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/rendering/graphics/detail/GFX_PostProcess.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/material_writers/MaterialWriter.h"
#include "tools/sample/SampleData.h"

namespace {

namespace pw = postwriters;

bigbuild::Entry PostLoaderEntry(uint32_t key, const pw::PostProcessSet* set) {
    bigbuild::Entry e;
    e.key = key;
    e.type = GFX_k_PostProcessParamsType;
    if (set) {
        e.keys = set->keys;
        e.payload = pw::writePostProcessPayload(*set);
    } else {
        e.noData = true;  // a record without data
    }
    return e;
}

class PostProcessLoaderTest : public ::testing::Test {
protected:
    void open(const std::vector<bigbuild::Entry>& entries) {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(GFX_k_PostProcessParamsType, GFX_fn_lLoadPostProcessParams);
        m_path = ::testing::TempDir() + "kolm-post-sets-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigbuild::writeFile(m_path, bigbuild::build(entries).bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }
    void TearDown() override {
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    GFX_st_PostProcessParams* load(uint32_t key) {
        void* result = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &result);
        LOA_fn_vFlush();
        return static_cast<GFX_st_PostProcessParams*>(result);
    }
    std::string m_path;
};

TEST_F(PostProcessLoaderTest, ReleasedToZeroALoadedSetLeavesTheLoader) {
    pw::PostProcessSet written = pw::distinctPostProcessSet(23);
    written.keys = {0x900};
    open({PostLoaderEntry(0x700, &written)});
    GFX_st_PostProcessParams* set = load(0x700);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwRefCount, 1);
    EXPECT_FLOAT_EQ(set->m_fZoomStrength, written.zoomStrength);
    EXPECT_EQ(load(0x700), set);
    EXPECT_EQ(set->m_uwRefCount, 2);

    // A working copy of it comes and goes without touching the loader.
    GFX_st_PostProcessParams* copy = GFX_fn_pstNewPostProcessParams(set);
    GFX_fn_vAddRefPostProcessParams(copy);
    copy->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    GFX_fn_vReleasePostProcessParams(copy);
    EXPECT_EQ(set->m_uwRefCount, 2);
    EXPECT_NE(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);

    GFX_fn_vReleasePostProcessParams(set);
    EXPECT_NE(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);
    GFX_fn_vReleasePostProcessParams(set);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);
    GFX_st_PostProcessParams* again = load(0x700);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_uwRefCount, 1);
    GFX_fn_vReleasePostProcessParams(again);
}

TEST_F(PostProcessLoaderTest, AWorkingCopyReleasedToZeroStaysInTheTable) {
    const pw::PostProcessSet written = pw::distinctPostProcessSet(5);
    open({PostLoaderEntry(0x710, &written)});
    GFX_st_PostProcessParams* set = load(0x710);
    ASSERT_NE(set, nullptr);
    // Marked as a working copy, its last release frees it without asking the
    // loader: the loader still knows the address under the key.
    set->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    GFX_fn_vReleasePostProcessParams(set);
    EXPECT_NE(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1);
}

// An empty record read right after a full one gives no set: nothing of the
// previous record is taken for its version. The loader names the entry
// without data once; the record's own loader, called on it, adds nothing.
TEST_F(PostProcessLoaderTest, EmptyRecordsGiveNoSet) {
    const pw::PostProcessSet full = pw::distinctPostProcessSet(23), old = pw::distinctPostProcessSet(0);
    open({PostLoaderEntry(0x720, &full), PostLoaderEntry(0x721, nullptr), PostLoaderEntry(0x722, &old)});
    GFX_st_PostProcessParams* fullSet = load(0x720);
    ASSERT_NE(fullSet, nullptr);
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x721), nullptr);
    // The loader called on it directly, as the read of its entry delivers.
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, 0x721);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(GFX_fn_lLoadPostProcessParams(entry, {}), nullptr);
    ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "has no data")) << capture.lines(DBG_k_Error).front();
    GFX_st_PostProcessParams* oldSet = load(0x722);
    ASSERT_NE(oldSet, nullptr);
    EXPECT_FLOAT_EQ(oldSet->m_fFarBlurStart, 20.0f);
    GFX_fn_vReleasePostProcessParams(oldSet);
    GFX_fn_vReleasePostProcessParams(fullSet);
}

TEST_F(PostProcessLoaderTest, TheSampleSetLoads) {
    open(sample::entries());
    GFX_st_PostProcessParams* set = load(sample::kPostProcessSetKey);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set->m_ulDefinedGroups, 0u);
    EXPECT_NE(set->m_ulEnabledGroups & set->m_ulDefinedGroups, 0u) << "it switches an effect on";
    GFX_fn_vReleasePostProcessParams(set);
}

}  // namespace
