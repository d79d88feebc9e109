// Parameter blocks: setting, finding, removing, converting and toggling
// entries, and the registers they take from the driver's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/materials/detail/GDRV_RendererMaterials.h"
#include "tests/engine/rendering/materials/MAT_MaterialKit.h"

namespace {

using materialkit::MaterialTest;

// An entry of key 2 with three curves, the first animated when asked.
void ParamThreeCurves(MAT_st_Layer* l, bool animateFirst) {
    // Tag 0x6C joins class 0x60 with type 0x0C, three curves, so the payload is 3 x 8 = 24 bytes
    // whatever the count says. Register 10 is what the vertex table gives key 2.
    const MAT_st_ParamEntry head{2, 10, 0x6C, 1, 0};
    const float v[3] = {0.1f, 0.2f, 0.3f};
    MAT_fn_vSetParam(l, MAT_C_StageVertex, &head, v);
    if (!animateFirst) return;
    CRV_st_Value* c = MAT_fn_pstParamCurves(MAT_fn_pstFindVsParam(l, 2));
    // The kind is changed after the constants are stored, because a set skips a component that is
    // already animated.
    CRV_fn_vSetKind(&c[0], CRV_k_Waveform);
}

using ParameterTest = MaterialTest;

// Each case acts on the first layer of a fresh one-layer material.
struct MatParamCase {
    // Becomes the test's name in the generator below, so it must be unique and made of letters and
    // digits.
    const char* name;
    // A lambda without captures converts to this plain pointer. A failed ASSERT returns from the
    // lambda, and the test body has nothing left to run after it.
    void (*run)(MAT_st_Layer* l);
};

class ParameterTable : public MaterialTest, public ::testing::WithParamInterface<MatParamCase> {};

TEST_P(ParameterTable, Holds) {
    MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
    GetParam().run(MAT_fn_pstGetLayer(m, 0));
}

const MatParamCase kMatParamCases[] = {
    {"VertexKey0OnALayerWithoutBlockMakesA24ByteBlock",
     [](MAT_st_Layer* l) {
        const float v[64] = {1, 2, 3, 4};  // room for the largest template
        MAT_fn_vSetParamByKey(0, l, v);
        MAT_st_ParamBlock* b = l->m_pstVertexParams;
        ASSERT_NE(b, nullptr);
        // 4 bytes of block header, 4 of entry header and 1 x 16 bytes of data.
        EXPECT_EQ(b->m_uwSize, 24);
        EXPECT_EQ(b->m_ucCount, 1);
        MAT_st_ParamEntry* e = MAT_fn_pstFindVsParam(l, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_ucTag, 0xA0);
        EXPECT_EQ(e->m_ucCount, 1);
        EXPECT_EQ(std::memcmp(MAT_fn_pvParamData(e), v, 16), 0);
        EXPECT_EQ(l->m_pstPixelParams, nullptr);
     }},
    {"AnArrayHeadConvertsAThreeCurveEntry",
     [](MAT_st_Layer* l) {
        ParamThreeCurves(l, false);
        ASSERT_EQ(l->m_pstVertexParams->m_uwSize, 4 + 4 + 24);
        const float v[4] = {5, 6, 7, 8};
        // Same key and class as the stored entry, but type 0 with count 1: 16 bytes replace 24,
        // and the block shrinks from 32 to 24 bytes instead of gaining a second entry.
        const MAT_st_ParamEntry head{2, 10, 0x60, 1, 0};
        MAT_fn_vSetParam(l, MAT_C_StageVertex, &head, v);
        MAT_st_ParamEntry* e = MAT_fn_pstFindVsParam(l, 2);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_ucTag & MAT_C_ParamTypeMask, 0);
        EXPECT_EQ(std::memcmp(MAT_fn_pvParamData(e), v, 16), 0);
        EXPECT_EQ(l->m_pstVertexParams->m_ucCount, 1);
        EXPECT_EQ(l->m_pstVertexParams->m_uwSize, 4 + 4 + 16);
     }},
    {"ConversionsCarryTheValue",
     [](MAT_st_Layer* l) {
        ParamThreeCurves(l, false);
        // The three constants become components 0 to 2 of one 16-byte element, and component 3 is
        // filled with 0.
        MAT_fn_vToggleParamCurves(2, l, MAT_C_StageVertex);
        MAT_st_ParamEntry* e = MAT_fn_pstFindVsParam(l, 2);
        ASSERT_EQ(e->m_ucTag & MAT_C_ParamTypeMask, 0) << "curves toggle to an array";
        const float* a = static_cast<const float*>(MAT_fn_pvParamData(e));
        EXPECT_FLOAT_EQ(a[1], 0.2f);
        EXPECT_FLOAT_EQ(a[3], 0.0f) << "the missing component is 0";
        MAT_fn_vToggleParamCurves(2, l, MAT_C_StageVertex);
        // The entry is looked up again, since a change of size may move it. The class bits, which
        // the array kept, decide that four floats return as three curves.
        e = MAT_fn_pstFindVsParam(l, 2);
        ASSERT_EQ(e->m_ucTag & MAT_C_ParamTypeMask, 0x0C) << "class 0x60 toggles back to three curves";
        EXPECT_FLOAT_EQ(MAT_fn_pstParamCurves(e)[2].fConstant, 0.3f);
        // Between two curve types nothing converts.
        MAT_fn_vChangeParamType(2, l, 0x10, MAT_C_StageVertex);
        EXPECT_EQ(MAT_fn_pstFindVsParam(l, 2)->m_ucTag & MAT_C_ParamTypeMask, 0x0C);
     }},
    {"RemovingTheOnlyEntryLeavesSize4",
     [](MAT_st_Layer* l) {
        const float v[4] = {1, 1, 1, 1};
        MAT_fn_vSetPixelParamByKey(3, l, v);
        MAT_fn_vRemoveParam(l, 3, MAT_C_StagePixel);
        // The block outlives its last entry: an empty list is a bare 4-byte header, not a null
        // pointer, and readers must cope with both.
        ASSERT_NE(l->m_pstPixelParams, nullptr);
        EXPECT_EQ(l->m_pstPixelParams->m_uwSize, 4);
        EXPECT_EQ(l->m_pstPixelParams->m_ucCount, 0);
        EXPECT_EQ(MAT_fn_pstGetPixelStageParam(l, 3), nullptr);
        MAT_fn_vRemoveParam(l, 3, MAT_C_StagePixel);  // absent: nothing
        EXPECT_EQ(l->m_pstPixelParams->m_uwSize, 4);
     }},
    {"RemovingAMiddleEntryKeepsTheOthers",
     [](MAT_st_Layer* l) {
        const float a[4] = {1, 2, 3, 4}, c[16] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
        MAT_fn_vSetParamByKey(0, l, a);
        ParamThreeCurves(l, true);
        MAT_fn_vSetParamByKey(8, l, c);
        // Takes out 4 + 24 = 28 bytes, so the offset of key 8's entry falls from 52 to 24; the
        // byte comparisons below would show a tail moved wrongly. The first curve is animated, so
        // the removed entry also has curve data behind it.
        MAT_fn_vRemoveParam(l, 2, MAT_C_StageVertex);
        EXPECT_EQ(l->m_pstVertexParams->m_ucCount, 2);
        EXPECT_EQ(l->m_pstVertexParams->m_uwSize, 4 + 20 + 68);
        EXPECT_EQ(std::memcmp(MAT_fn_pvGetParamData(l, 8), c, 64), 0);
        EXPECT_EQ(std::memcmp(MAT_fn_pvGetParamDataAt(l, 0), a, 16), 0);
     }},
    {"PixelKey6TwiceKeepsOneEntryAndBit13",
     [](MAT_st_Layer* l) {
        const float v[4] = {1, 0, 0, 1};
        MAT_fn_vSetPixelParamByKey(6, l, v);
        MAT_fn_vSetPixelParamByKey(6, l, v);
        EXPECT_EQ(l->m_pstPixelParams->m_ucCount, 1);
        EXPECT_TRUE(l->m_ulFlags & MAT_C_LayerKey6Set);
        // A key without a register is still stored, marked with MAT_C_NoRegister instead of being
        // refused.
        MAT_fn_vSetParamByKey(6, l, v);
        EXPECT_EQ(MAT_fn_pstFindVsParam(l, 6)->m_ucRegister, MAT_C_NoRegister) << "key 6 has no vertex register";
     }},
    {"AnimatedCurveComponentsStayUntouched",
     [](MAT_st_Layer* l) {
        ParamThreeCurves(l, true);
        const float v[3] = {7, 8, 9};
        // Index 0, not key 0: the layer's single entry has key 2. Of 7, 8 and 9 the first is
        // dropped because its component is animated.
        MAT_fn_vSetParamAt(l, 0, v);
        CRV_st_Value* c = MAT_fn_pstParamCurves(MAT_fn_pstFindVsParam(l, 2));
        EXPECT_EQ(c[0].ucKind, CRV_k_Waveform);
        EXPECT_NE(c[0].pvData, nullptr);
        EXPECT_FLOAT_EQ(c[1].fConstant, 8.0f);
        EXPECT_FLOAT_EQ(c[2].fConstant, 9.0f);
     }},
    {"LookupsWithoutBlockOrKeyGiveNull",
     [](MAT_st_Layer* l) {
        EXPECT_EQ(MAT_fn_pstFindVsParam(l, 0), nullptr);
        EXPECT_EQ(MAT_fn_pvGetParamDataAt(l, 0), nullptr);
        const float v[4] = {};
        // The block now exists with one entry at index 0, so key 0 and index 1 must miss for want
        // of an entry, not of a block.
        MAT_fn_vSetParamByKey(1, l, v);
        EXPECT_EQ(MAT_fn_pstFindVsParam(l, 0), nullptr);
        EXPECT_EQ(MAT_fn_pstGetParamAt(l, 1), nullptr);
        MAT_fn_vSetParamAt(l, 5, v);  // nothing
        // Type 0x0C is three curves of 8 bytes and ignores the count of 9; 0x14 is no curve type,
        // so it takes 3 x 16 = 48.
        EXPECT_EQ(MAT_fn_ulParamSize(0x0C, 9), 24u);
        EXPECT_EQ(MAT_fn_ulParamSize(0x14, 3), 48u);
     }},
    {"SizesByTypeAndABoundedWalk",
     [](MAT_st_Layer* l) {
        // Curves by type bits 2-4; every other type is count x 16 (type 0, count 3: 48).
        const struct { uint8_t tag, count; uint32_t bytes; } sizes[] = {
            {0x00, 3, 48}, {0x04, 9, 8}, {0x08, 9, 16}, {0x0C, 9, 24}, {0x10, 9, 32}, {0x1C, 2, 32}, {0xE3, 1, 16}};
        // The tag 0xE3 shows the masking: 0xE3 & 0x1C is 0, so the outer bits are ignored and one
        // element gives 16.
        for (const auto& c : sizes) EXPECT_EQ(MAT_fn_ulParamSize(c.tag, c.count), c.bytes) << int(c.tag);
        EXPECT_EQ(MAT_fn_pstFirstParamOf(nullptr), nullptr);
        EXPECT_EQ(MAT_fn_uwParamListSize(nullptr), 0u);
        EXPECT_EQ(MAT_fn_ucParamListCount(nullptr), 0u);
        const float v[64] = {1, 2, 3, 4};  // room for the largest template
        MAT_fn_vSetParamByKey(0, l, v);
        MAT_fn_vSetParamByKey(2, l, v);
        MAT_st_ParamBlock* b = MAT_fn_pstParamBlock(l, MAT_C_StageVertex);
        ASSERT_EQ(MAT_fn_ucParamListCount(b), 2u);
        EXPECT_EQ(MAT_fn_uwParamListSize(b), b->m_uwSize);
        MAT_st_ParamEntry* first = MAT_fn_pstFirstParamOf(b);
        ASSERT_NE(first, nullptr);
        MAT_st_ParamEntry* second = MAT_fn_pstNextParamOf(b, first);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->m_ucKey, 2);
        // After the last entry of the list there is none, not the bytes beyond it.
        EXPECT_EQ(MAT_fn_pstNextParamOf(b, second), nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterTable, ::testing::ValuesIn(kMatParamCases),
                         [](const ::testing::TestParamInfo<MatParamCase>& i) { return std::string(i.param.name); });

// One key can have different registers in the two shader models: vertex key 4 has 52 or 47, and
// pixel key 6 has 31 or none, given as 255. Stage 3, which is neither vertex nor pixel, gives 255
// too.
TEST_F(ParameterTest, RegistersFollowTheDevicesShaderClasses) {
    struct {
        uint8_t key;
        uint32_t stage;
        uint8_t model2, model1;
    } cases[] = {
        {0, MAT_C_StageVertex, 8, 8},    {1, MAT_C_StageVertex, 9, 9},    {2, MAT_C_StageVertex, 10, 10},
        {3, MAT_C_StageVertex, 11, 11},  {4, MAT_C_StageVertex, 52, 47},  {5, MAT_C_StageVertex, 54, 49},
        {8, MAT_C_StageVertex, 18, 18},  {6, MAT_C_StageVertex, 255, 255}, {0, MAT_C_StagePixel, 0, 0},
        {1, MAT_C_StagePixel, 1, 1},     {3, MAT_C_StagePixel, 2, 2},     {6, MAT_C_StagePixel, 31, 255},
        {7, MAT_C_StagePixel, 0, 0},     {9, MAT_C_StagePixel, 0, 0},     {10, MAT_C_StagePixel, 28, 255},
        {2, MAT_C_StagePixel, 255, 255}, {11, MAT_C_StageVertex, 255, 255}, {0, 3, 255, 255},
    };
    // The profiles are globals that outlive this test, so they are saved here and put back at the
    // end.
    const uint32_t vs = GDRV_g_ulVertexShaderProfile, ps = GDRV_g_ulPixelShaderProfile;
    for (int model = 2; model >= 1; --model) {
        GDRV_g_ulVertexShaderProfile = model == 2 ? 3 : 1;
        GDRV_g_ulPixelShaderProfile = model == 2 ? 10 : 7;
        // The register lookup follows tables set from the profiles, so both layouts are set again
        // after each change of profile.
        GDRV_fn_vSetVertexRegisterLayout();
        GDRV_fn_vSetPixelRegisterLayout();
        // EXPECT and not ASSERT: an early return would leave one model's profiles and tables
        // behind for the next test.
        for (const auto& c : cases)
            EXPECT_EQ(MAT_fn_ucParamRegister(c.key, c.stage), model == 2 ? c.model2 : c.model1)
                << "key " << int(c.key) << " stage " << c.stage << " model " << model;
    }
    // Restoring the profiles alone is not enough; the tables stay those of model 1 until both
    // layouts are set again.
    GDRV_g_ulVertexShaderProfile = vs;
    GDRV_g_ulPixelShaderProfile = ps;
    GDRV_fn_vSetVertexRegisterLayout();
    GDRV_fn_vSetPixelRegisterLayout();
}

TEST_F(ParameterTest, TheRenderersFirstDefaultMaterialIsWhite) {
    // The first default material's layer has its first vertex colour
    // (1, 1, 1, 1); the second keeps no parameter. Release forgets both.
    GDRV_fn_vCreateDefaultMaterials();
    MAT_st_Layer* first = MAT_fn_pstGetLayer(GDRV_g_apstRendererMaterials[0], 0);
    MAT_st_ParamEntry* colour = MAT_fn_pstFindVsParam(first, GDRV_k_DefaultMaterialColourKey);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->m_ucCount, 1);
    const float white[4] = {1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(MAT_fn_pvParamData(colour), white, sizeof white), 0);
    EXPECT_EQ(MAT_fn_pstGetLayer(GDRV_g_apstRendererMaterials[1], 0)->m_pstVertexParams, nullptr);
    // The pointers first and colour lead into material 0, so the checks on them have to come
    // before this call.
    GDRV_fn_vReleaseDefaultMaterials();
    for (MAT_st_Material* m : GDRV_g_apstRendererMaterials) EXPECT_EQ(m, nullptr);
}

}  // namespace
