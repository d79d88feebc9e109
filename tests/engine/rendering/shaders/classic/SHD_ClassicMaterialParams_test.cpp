// The classic variants upload a material layer's parameter block as the
// material code lays it out: entries set and converted through the material
// operations reach the registers their heads name.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "tests/engine/rendering/shaders/ShaderCacheKit.h"

namespace {

// Runs with one vertex set and no pixel set. A bind works on the global set, so SetUp makes it
// after the device and the cache, and takes the single reference that TearDown gives back.
class ClassicMaterialParams : public shdcachekit::CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        device(0x10DE);
        open();
        SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    }
    void TearDown() override {
        SHD_fn_vReleaseVertexVariantSet();
        SHD_fn_vFreeClassicWorkArray();
        CacheTest::TearDown();
    }
};

TEST_F(ClassicMaterialParams, ALayersBlockReachesItsRegisters) {
    ASSERT_EQ(sizeof(MAT_st_ParamEntry), SHD_C_ParamEntryHeadBytes) << "both sides read one entry layout";
    MAT_st_Layer layer;
    std::memset(&layer, 0, sizeof layer);
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float emissive[4] = {0.5f, 0.6f, 0.7f, 0.0f};
    const float extra[4] = {4.0f, 3.0f, 2.0f, 1.0f};
    MAT_fn_vSetParamByKey(0, &layer, colour);
    MAT_fn_vSetParamByKey(2, &layer, emissive);
    // Key 2 now holds curves instead of plain floats. Three curves fill x, y and z, and the upload
    // leaves w at 0, which is why emissive ends in 0.0f.
    MAT_fn_vToggleParamCurves(2, &layer, MAT_C_StageVertex);  // three curves now
    // This entry follows one of another size, so its values arrive correctly only if the upload
    // steps over the three curves by their true length.
    MAT_fn_vSetParamByKey(3, &layer, extra);                  // after the curves
    MAT_st_ParamBlock* block = MAT_fn_pstParamBlock(&layer, MAT_C_StageVertex);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->m_ucCount, 3);
    ASSERT_NE(MAT_fn_ulParamCurveCount(MAT_fn_pstFindVsParam(&layer, 2)->m_ucTag), 0u);

    const SHD_st_ClassicKey key{{0, 0, 0, 0}};
    ASSERT_TRUE(SHD_fn_bSetVertexVariant(&key, nullptr, MAT_fn_pstFirstParam(block), block->m_ucCount, 0.0f));
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
    struct Case {
        uint8_t paramKey;
        std::vector<float> want;
    };
    const Case cases[] = {
        {0, {0.1f, 0.2f, 0.3f, 1.0f}},
        {2, {0.5f, 0.6f, 0.7f, 0.0f}},
        {3, {4.0f, 3.0f, 2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        // The expected register is looked up from the key, so the test holds whatever register
        // numbers the stage uses.
        SCOPED_TRACE(c.paramKey);
        std::vector<float> got(4);
        device->GetVertexShaderConstantF(SHD_fn_ucVertexParamRegister(c.paramKey), got.data(), 1);
        EXPECT_EQ(got, c.want);
    }
    // The layer is a zeroed local struct that frees nothing by itself, so its block is released by
    // hand.
    MAT_fn_vFreeParamBlock(layer.m_pstVertexParams);
}

}  // namespace
