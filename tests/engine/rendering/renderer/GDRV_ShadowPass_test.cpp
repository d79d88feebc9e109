// The shadow passes: which lights get the two local maps, the sun's single
// map on small pixel shaders and its four splits otherwise, which casters
// can throw a shadow into the view, the split rows the material set-up
// selects, and the current-light bookkeeping of the lit passes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"
#include "engine/rendering/renderer/detail/GDRV_ShadowPass.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/rendering/renderer/RendererKit.h"

namespace {

// These bits go into a light's m_uwFlags. The tests set four of them as input. kHasMap is
// different: the selection is expected to set it on lights that get a map and clear it on those
// that do not, so some tests set it beforehand to prove the clearing.
constexpr uint16_t kOn = 0x0001;
constexpr uint16_t kSpotCasts = 0x0020;
constexpr uint16_t kHasMap = 0x0200;
constexpr uint16_t kCasts = 0x0800;
constexpr uint16_t kSun = 0x4000;

// The fixture owns the lights, the matrices they point at and two counter baselines. light()
// creates and registers a light, listShadowLights() decides which lights the selection sees, and
// addCaster() fills a light's own visual list. Registering a light therefore does not put it in
// the shadow list: a test has to do both.
class ShadowPassTest : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The profile is a process-wide global that several tests overwrite to choose between the
        // sun's single map and its splits, so TearDown has to put it back.
        savedProfile = GDRV_g_ulPixelShaderProfile;
        LIG_fn_vInitLightTable();
        // The run report keeps counting across tests in the same process. These baselines turn its
        // totals into the number of maps and splits rendered since this SetUp.
        localMaps = LIG_g_stRunReport.m_ulLocalShadowMaps.load();
        sunSplits = LIG_g_stRunReport.m_ulSunSplitRenders.load();
    }
    void TearDown() override {
        for (LIG_st_Light* l : lights) {
            // The matrix belongs to the fixture's matrices vector, not to the light, so the light
            // lets go of it before it is destroyed.
            l->m_pstMatrix = nullptr;
            LIG_fn_vDestroyLight(l);
        }
        LIG_fn_vCloseLightTable();
        GDRV_g_ulPixelShaderProfile = savedProfile;
        RendererTest::TearDown();
    }
    // A light of the kind and flags at view distance d, facing along y.
    LIG_st_Light* light(uint8_t kind, uint16_t flags, float distance, MATH_st_Vector y = {0, 1, 0}) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        lights.push_back(l);
        // Each matrix is allocated on its own, so the raw pointer stored in the light stays valid
        // when the vector grows and moves its elements.
        matrices.push_back(std::make_unique<MATH_st_Matrix>(MATH_g_stIdentityMatrix));
        MATH_st_Matrix* m = matrices.back().get();
        m->Y = y;
        l->m_pstMatrix = m;
        l->m_ucKind = kind;
        l->m_uwFlags = flags;
        l->m_fIntensity = 1.0f;
        l->m_fFar = 50.0f;
        l->m_fOuterAngle = 0.8f;
        // The distance goes into the z translation. With the identity camera used below, a light
        // created with 30 sits at (0, 0, 30), which makes its view distance 30.
        m->T = {0.0f, 0.0f, distance};
        // Registration comes before the view-space computation so that the new light is among the
        // registered lights when the records are built.
        LIG_fn_vRegisterLight(l);
        // The view begin's view-space records, the camera at the origin.
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        l->m_uwFlags = flags;   // as the test sets them, whatever the fades said
        return l;
    }
    void listShadowLights(std::initializer_list<LIG_st_Light*> list) {
        // Resetting the count empties the list, and the lights are then pushed in the order given.
        // That lets a test hand the selection a deliberately unsorted list.
        context->m_stShadowLights.m_ulCount = 0;
        for (LIG_st_Light* l : list) {
            // The push takes the address of the element, so the light pointer is first copied into
            // a local void* whose address can be passed.
            void* p = l;
            BAS_fn_ulPushValue(&context->m_stShadowLights, &p);
        }
    }
    std::vector<LIG_st_Light*> shadowLights() const {
        std::vector<LIG_st_Light*> out;
        for (uint32_t i = 0; i < context->m_stShadowLights.m_ulCount; ++i)
            out.push_back(static_cast<LIG_st_Light*>(BAS_fn_pGetData(&context->m_stShadowLights)[i]));
        return out;
    }
    void addCaster(LIG_st_Light* l, GFX_st_Visual* v) {
        void* p = v;
        BAS_fn_ulPushValue(&l->m_stVisuals, &p);
    }
    // Builds a visual that passes the mask and size filters by default: a full light mask shares a
    // bit with any non-zero view mask, and 255 is the largest value the byte can hold. A test then
    // spoils a single property to see that filter act. The box has its own allocation, so the
    // pointer in the visual survives growth of the vector.
    GFX_st_Visual* boxed(const GEO_st_Box& box) {
        GFX_st_Visual* v = visual();
        boxes.push_back(std::make_unique<GEO_st_Box>(box));
        v->m_pvBoundingVolume = boxes.back().get();
        v->m_uwLightMask = 0xFFFF;
        v->m_ucScreenSize = 255;
        return v;
    }
    uint32_t newLocalMaps() const { return LIG_g_stRunReport.m_ulLocalShadowMaps.load() - localMaps; }
    uint32_t newSunSplits() const { return LIG_g_stRunReport.m_ulSunSplitRenders.load() - sunSplits; }

    std::vector<LIG_st_Light*> lights;
    std::vector<std::unique_ptr<MATH_st_Matrix>> matrices;
    uint32_t savedProfile = 0;
    uint32_t localMaps = 0;
    uint32_t sunSplits = 0;
};

// The list goes in as directional 5, spot 30, spot 10, spot 20 and must come out as 10, 20, 30,
// directional. The directional light has the smallest distance of the four, so its last place
// shows that kind is ranked ahead of distance.
TEST_F(ShadowPassTest, TheTwoNearestSpotsGetTheLocalMaps) {
    LIG_st_Light* directional = light(LIG_k_KindDirectional, kOn | kCasts, 5.0f);
    LIG_st_Light* spot30 = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 30.0f);
    LIG_st_Light* spot10 = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 10.0f);
    LIG_st_Light* spot20 = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts | kHasMap, 20.0f);
    // spot30 starts with the map flag although it will lose the contest for the two slots. Without
    // this, the check that losers have the flag cleared would pass for it even if nothing was
    // cleared.
    spot30->m_uwFlags |= kHasMap;
    listShadowLights({directional, spot30, spot10, spot20});
    GDRV_fn_vSelectShadowLights(context);

    EXPECT_EQ(shadowLights(), (std::vector<LIG_st_Light*>{spot10, spot20, spot30, directional}))
        << "near spots first, then directional lights";
    // Three spots qualify but two local slots exist, so the ready count stops at 2 and slots 0 and
    // 1 go out in sorted order.
    EXPECT_EQ(context->m_ucShadowsReady, 2);
    EXPECT_EQ(spot10->m_ucShadowSlot, 0);
    EXPECT_EQ(spot20->m_ucShadowSlot, 1);
    for (LIG_st_Light* l : {spot30, directional}) {
        EXPECT_EQ(l->m_ucShadowSlot, LIG_k_NoShadowSlot);
        EXPECT_FALSE(l->m_uwFlags & kHasMap);
    }
    EXPECT_TRUE(spot10->m_uwFlags & kHasMap);
    EXPECT_TRUE(spot20->m_uwFlags & kHasMap);
    EXPECT_EQ(newLocalMaps(), 2u);
    // Each map's matrix takes the camera's view space into the map.
    EXPECT_FALSE(MATH_fn_bEqualMatrix(&context->m_astLocalShadowMatrices[0], &context->m_astLocalShadowMatrices[1]));
    // Ownership of a slot is recorded by the light's slot id rather than by its pointer.
    EXPECT_EQ(context->m_auwSmallShadowOwner[0], spot10->m_uwSlotId);
}

// Each case breaks one condition for casting while the light stays on and close, at distance 1.
// The map flag is set beforehand, so the selection has to clear it actively.
TEST_F(ShadowPassTest, ASpotThatCannotCastSortsLastAndCastsNothing) {
    struct Case {
        uint16_t flags;
        const char* why;
    } cases[] = {{kOn | kCasts, "bit 5 clear"},
                 {kOn | kCasts | kSpotCasts | 0x1000, "faded out"},
                 {kOn | kCasts | kSpotCasts | 0x2000, "shadow faded out"}};
    for (const Case& c : cases) {
        LIG_st_Light* directional = light(LIG_k_KindDirectional, kOn | kCasts, 1000.0f);
        LIG_st_Light* spot = light(LIG_k_KindSpot, c.flags | kHasMap, 1.0f);
        // The sort is ascending and this is the largest 32-bit key, so nothing can rank behind
        // such a spot.
        EXPECT_EQ(GDRV_fn_ulShadowLightKey(spot), 0xFFFFFFFFu) << c.why;
        listShadowLights({spot});
        context->m_ucShadowsReady = 0;   // as the pass starts
        GDRV_fn_vSelectShadowLights(context);
        EXPECT_EQ(context->m_ucShadowsReady, 0) << c.why;
        EXPECT_EQ(spot->m_ucShadowSlot, LIG_k_NoShadowSlot) << c.why;
        EXPECT_FALSE(spot->m_uwFlags & kHasMap) << c.why;
        // The directional key is 15 below the maximum. That places it ahead of a spot that cannot
        // cast, even with the directional light 1000 away and the spot at 1.
        EXPECT_EQ(GDRV_fn_ulShadowLightKey(directional), 0xFFFFFFF0u);
        listShadowLights({spot, directional});
        // The selection is called directly here, without the pass that would start the count, so
        // the count is cleared by hand before each call.
        context->m_ucShadowsReady = 0;
        GDRV_fn_vSelectShadowLights(context);
        EXPECT_EQ(shadowLights().back(), spot) << c.why;
    }
    // Each case selects twice. The spot alone draws nothing, and the spot with the directional
    // light draws one map for the latter, so three cases give 3 x (0 + 1) = 3.
    EXPECT_EQ(newLocalMaps(), 3u) << "only the directional lights drew maps";
}

TEST_F(ShadowPassTest, SunOnSmallPixelShadersRendersOneMapInSlotZero) {
    // Profile 10 leads to the single sun map. The tests that set 13 get the four splits instead.
    GDRV_g_ulPixelShaderProfile = 10;
    LIG_st_Light* spot = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 10.0f);
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, {0, 0, -1});
    // The sun is listed first, yet the spot is expected to be drawn first and to lose slot 0
    // afterwards. The final slot owner therefore does not depend on the order given here.
    listShadowLights({sun, spot});
    gather({visual(65025, 1.0f, false, true)});
    GDRV_fn_vRenderShadowPass(context);

    EXPECT_EQ(sun->m_ucShadowSlot, 0);
    // The sun took slot 0 over from the spot drawn there first.
    EXPECT_EQ(spot->m_ucShadowSlot, LIG_k_NoShadowSlot);
    EXPECT_FALSE(spot->m_uwFlags & kHasMap);
    EXPECT_FALSE(context->m_ulFlags & GDRV_C_RendererSunSplits);
    // The counter counts renders, not maps that survive: the spot's map and the sun's map over it
    // in the same slot make 2.
    EXPECT_EQ(newLocalMaps(), 2u);
    EXPECT_EQ(newSunSplits(), 0u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device()->GetTexture(GDRV_g_ulShadowSampler, &bound), D3D_OK);
    EXPECT_NE(bound, nullptr) << "the sun's map is bound for the scene";
    // GetTexture adds a reference to the texture it returns, so it has to be released here or the
    // texture would outlive the device teardown.
    if (bound) bound->Release();
}

TEST_F(ShadowPassTest, SunSplitsAreRenderedAndBound) {
    GDRV_g_ulPixelShaderProfile = 13;
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, {0, 0.6f, -0.8f});
    // A period of 1 for each of the four splits makes all of them due in a single pass, which is
    // what the count of 4 below relies on.
    const uint8_t everyFrame[4] = {1, 1, 1, 1};
    LIG_fn_vSetSplitUpdatePeriods(sun, everyFrame);
    GFX_st_Visual* caster = boxed({{-1, 5, -1}, {1, 7, 1}});
    addCaster(sun, caster);
    listShadowLights({sun});
    gather({caster});
    GDRV_fn_vRenderShadowPass(context);

    // Splits and local maps have separate counters, so a sun with splits adds 4 to one and nothing
    // to the other.
    EXPECT_EQ(newSunSplits(), 4u);
    EXPECT_EQ(newLocalMaps(), 0u);
    EXPECT_TRUE(context->m_ulFlags & GDRV_C_RendererSunSplits);
    // The pass leaves selector 0 behind. As the split selection test shows, selector 0 stands for
    // the last split's rows without an offset.
    EXPECT_EQ(context->m_ucShadowSplit, 0);
    EXPECT_EQ(context->m_pstSunLight, sun);
    EXPECT_EQ(context->m_pstShadowLight, sun) << "the splits keep lighting the scene";
    // The fourteen registers: the two sun registers, then the split rows.
    const int32_t reg = GDRV_g_alPixelRegisters[GDRV_k_ShadowParamsPixelEntry];
    // The register is signed, and the cast to uint32_t below would turn a negative value into a
    // huge register number, so it is ruled out first.
    ASSERT_GE(reg, 0);
    // The row count is the two sun registers plus three rows for each of the four splits: 2 + 4 x
    // 3 = 14.
    float uploaded[GDRV_C_ShadowConstantRows][4];
    ASSERT_EQ(device()->GetPixelShaderConstantF(uint32_t(reg), &uploaded[0][0], GDRV_C_ShadowConstantRows), D3D_OK);
    for (uint32_t r = 0; r < GDRV_C_ShadowConstantRows; ++r)
        for (uint32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(uploaded[r][k], context->m_aafShadowConstants[r][k]) << r;
    EXPECT_FLOAT_EQ(uploaded[0][0], 1024.0f) << "map size first";
    EXPECT_FLOAT_EQ(uploaded[1][0], 10.0f) << "then the split-border coefficients";
    // The renderer's globals carry where each split ends.
    EXPECT_GT(GDRV_g_stRenderGlobals.m_afSplitDistances[3], GDRV_g_stRenderGlobals.m_afSplitDistances[0]);
}

// The splits take the casters their frusta hold: one in the camera's first
// slice falls in a split, one far beside the view in none, although both
// are candidates.
TEST_F(ShadowPassTest, SunSplitsKeepTheCasterInsideAndCullTheOneOutside) {
    GDRV_g_ulPixelShaderProfile = 13;
    *context->m_pstCurrentCamera->m_pstMatrix = MATH_g_stIdentityMatrix;   // looking along +y
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, {0, 0.6f, -0.8f});
    const uint8_t everyFrame[4] = {1, 1, 1, 1};
    LIG_fn_vSetSplitUpdatePeriods(sun, everyFrame);
    // The two boxes have the same size, height and depth along the view, about 4 units ahead, and
    // differ by 300 units in x. Their sideways position alone can explain a different result.
    GFX_st_Visual* inside = boxed({{-0.5f, 3.5f, 0}, {0.5f, 4.5f, 1}});
    GFX_st_Visual* outside = boxed({{299.5f, 3.5f, 0}, {300.5f, 4.5f, 1}});
    // The casters go into the sun's own visual list as well as the gathered scene, because the
    // splits draw their candidates from the light's list.
    for (GFX_st_Visual* v : {inside, outside}) addCaster(sun, v);
    listShadowLights({sun});
    gather({inside, outside});
    GDRV_fn_vRenderShadowPass(context);

    // This must hold before the words below mean anything. It shows that the outside box passed
    // the candidate stage, so its missing split bits come from the culling against each split.
    ASSERT_EQ(context->m_stShadowListC.m_ulCount, 2u) << "both are candidates";
    // The mask covers the bits of all splits, so the check accepts any split and does not depend
    // on where the slices end.
    EXPECT_NE(inside->m_uwShadowWord & GDRV_k_ShadowWordSplits, 0) << "in a split";
    EXPECT_EQ(outside->m_uwShadowWord & GDRV_k_ShadowWordSplits, 0) << "in none";
    // Renders are counted per split and not per caster, so two candidates of which one is culled
    // everywhere still give 4.
    EXPECT_EQ(newSunSplits(), 4u);
}

TEST_F(ShadowPassTest, ADimSunCastsNothing) {
    GDRV_g_ulPixelShaderProfile = 13;
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, {0, 0, -1});
    // Apart from the direction, everything else matches the suns that do render splits: on,
    // casting, marked as sun, profile 13. The lowered intensity is what has to stop the pass, and
    // it is set after light() because that helper writes 1.0.
    sun->m_fIntensity = 0.00005f;
    listShadowLights({sun});
    gather({visual(65025, 1.0f, false, true)});
    GDRV_fn_vRenderShadowPass(context);
    EXPECT_EQ(newSunSplits(), 0u);
    EXPECT_FALSE(context->m_ulFlags & GDRV_C_RendererSunSplits);
}

// Casters outside the view take part only when their shadow can reach it:
// the plane that rejected them and the sun's direction decide.
TEST_F(ShadowPassTest, SunCastersOutsideTheViewByTheirRejectingPlane) {
    GDRV_g_ulPixelShaderProfile = 13;
    *context->m_pstCurrentCamera->m_pstMatrix = MATH_g_stIdentityMatrix;   // at the origin, looking along +y
    // An axis-aligned view: |x| <= 10, |z| <= 10, 0 <= y <= 100.
    const float planes[6][4] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, 0, -1, 10},
                                {0, 0, 1, 10},  {0, 1, 0, 0},  {0, -1, 0, 100}};
    // A plane is (normal, offset) with the inside where n.p + offset >= 0: (-1, 0, 0, 10) keeps x
    // <= 10. The sun vector is the direction the light travels. In the tall case that is kept, the
    // box starts 0.5 outside the side plane and its shadow moves 0.6 sideways for each 0.8 down,
    // so it enters the view after falling about 0.67. The flat box under a vertical sun is 90
    // units out and its shadow never moves sideways.
    struct Case {
        GEO_st_Box box;
        MATH_st_Vector sun;
        bool candidate;
        const char* what;
    } cases[] = {
        {{{-1, -5, -1}, {1, -4, 1}}, {0, 0.8f, -0.6f}, true, "behind, sun along the view"},
        {{{-1, -5, -1}, {1, -4, 1}}, {0, -0.8f, -0.6f}, false, "behind, sun towards the camera"},
        {{{-1, 104, -1}, {1, 105, 1}}, {0, -0.8f, -0.6f}, true, "beyond far, sun towards the camera"},
        {{{-1, 104, -1}, {1, 105, 1}}, {0, 0.8f, -0.6f}, false, "beyond far, sun along the view"},
        {{{-1, 50, 12}, {1, 51, 13}}, {0, 0, -1}, true, "above the view"},
        {{{100, 50, 0}, {101, 51, 0.1f}}, {0, 0, -1}, false, "flat, far outside a side, sun at the zenith"},
        {{{10.5f, 50, 0}, {11, 51, 50}}, {-0.6f, 0, -0.8f}, true, "tall, just outside, sun towards the view"},
        {{{10.5f, 50, 0}, {11, 51, 50}}, {0.6f, 0, -0.8f}, false, "tall, just outside, sun away from it"},
        {{{-1, 50, -1}, {1, 51, 1}}, {0.6f, 0, -0.8f}, true, "inside the view"},
    };
    for (const Case& c : cases) {
        // The planes are written afresh for each case, so no case depends on what rendering the
        // previous one left in the frustum. The copy relies on the six planes being stored as 24
        // consecutive floats.
        std::memcpy(context->m_pstFrustum->m_astPlanes, planes, sizeof planes);
        LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, c.sun);
        GFX_st_Visual* v = boxed(c.box);
        // The stored word claims the visual is outside in every case, including the one that lies
        // inside the view. The expected results can only come out if the pass works out the
        // rejecting plane itself.
        v->m_uwDrawWord = GDRV_k_CullOutside;   // classified again against the view
        addCaster(sun, v);
        // The sun is passed in directly, so the suns of earlier cases, though still registered,
        // play no part in this call.
        GDRV_fn_vRenderSunSplits(context, sun);
        // The candidate list has to start empty on each call. If earlier casters stayed in it, the
        // count would exceed 1 from the second kept case onwards.
        const bool listed = context->m_stShadowListC.m_ulCount == 1 && BAS_fn_pGetData(&context->m_stShadowListC)[0] == v;
        EXPECT_EQ(listed, c.candidate) << c.what;
    }
}

// Four visuals share one box in front of the camera, and three of them each differ from the kept
// one in a single property. A wrong count therefore points to one particular filter.
TEST_F(ShadowPassTest, SmallOrFarCastersAndOtherLightGroupsAreNotCandidates) {
    GDRV_g_ulPixelShaderProfile = 13;
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f, {0, 0, -1});
    GFX_st_Visual* kept = boxed({{-1, 5, -1}, {1, 6, 1}});
    GFX_st_Visual* small = boxed({{-1, 5, -1}, {1, 6, 1}});
    small->m_ucScreenSize = 0;
    GFX_st_Visual* distant = boxed({{-1, 5, -1}, {1, 6, 1}});
    // The LOD metric is a squared distance, so 1e9 means roughly 31,600 units.
    distant->m_fLodMetric = 1e9f;
    GFX_st_Visual* otherGroup = boxed({{-1, 5, -1}, {1, 6, 1}});
    // The visual's mask and the view's mask must share a bit: 0x0002 & 0x0001 is 0, so this one
    // drops out, while the kept visual's 0xFFFF & 0x0001 is 1.
    otherGroup->m_uwLightMask = 0x0002;
    context->m_uwViewLightMask = 0x0001;
    for (GFX_st_Visual* v : {kept, small, distant, otherGroup}) addCaster(sun, v);
    GDRV_fn_vRenderSunSplits(context, sun);
    ASSERT_EQ(context->m_stShadowListC.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetData(&context->m_stShadowListC)[0], kept);
    context->m_uwViewLightMask = 0xFFFF;
}

// Selecting a split copies its three rows over the registers of the last split, so a shader
// reading those fixed registers sees whichever split was selected.
TEST_F(ShadowPassTest, SplitSelectionUploadsThatSplitsRowsToTheLastSplitsRegisters) {
    // Each value encodes its own place as 10 x row + column, so row 7, column 2 holds 72. A copy
    // from the wrong row or column shows up as a number that names its origin.
    for (uint32_t r = 0; r < GDRV_C_SplitRowCount; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            context->m_aafShadowConstants[GDRV_C_SunShadowRegisters + r][k] = float(10 * r + k);
    const int32_t reg = GDRV_g_alPixelRegisters[GDRV_k_SplitRowPixelEntry];
    ASSERT_GE(reg, 0);
    // Selector 0 means the last split and selectors 1 to 3 mean splits 0 to 2. Two of them also
    // shift the lookup by half a map. For selector 2, split 1 starts at row 3, so the last value
    // of its first row is 33 + 0.5 = 33.5. For selector 3, split 2 starts at row 6 and the shift
    // goes into its second row: 73 + 0.5 = 73.5.
    struct Case {
        uint32_t selector, split;
        float uOffset, vOffset;
    } cases[] = {{0, 3, 0, 0}, {1, 0, 0, 0}, {2, 1, 0.5f, 0}, {3, 2, 0, 0.5f}};
    for (const Case& c : cases) {
        GDRV_fn_vSetShadowSplit(c.selector);
        EXPECT_EQ(context->m_ucShadowSplit, c.selector);
        float rows[3][4];
        // Three rows per split put the last split 3 x 3 = 9 registers after the first split row.
        ASSERT_EQ(device()->GetPixelShaderConstantF(uint32_t(reg) + 9, &rows[0][0], 3), D3D_OK);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t k = 0; k < 4; ++k) {
                float expected = float(10 * (3 * c.split + r) + k);
                // The shift is added to the fourth value alone, in row 0 for u and row 1 for v.
                // The other values of the rows must arrive unchanged.
                if (r == 0 && k == 3) expected += c.uOffset;
                if (r == 1 && k == 3) expected += c.vOffset;
                EXPECT_FLOAT_EQ(rows[r][k], expected) << c.selector << " row " << r << " value " << k;
            }
    }
    // The previous loop ended on selector 3, so an unchanged 3 shows that the call left the
    // selection alone instead of clamping or wrapping it.
    GDRV_fn_vSetShadowSplit(4);
    EXPECT_EQ(context->m_ucShadowSplit, 3) << "a selector past 3 is ignored";
}

// One context goes through the calls in order, and each step starts from the state the last one
// left. Moving a block would change what the later checks prove.
TEST_F(ShadowPassTest, CurrentLightBookkeeping) {
    LIG_st_Light* spot = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 10.0f);
    LIG_st_Light* plain = light(LIG_k_KindPoint, kOn, 10.0f);
    LIG_st_Light* sun = light(LIG_k_KindDirectional, kOn | kCasts | kSun, 0.0f);

    // The spot has no map flag here. Its casting flags are enough for it to become the shadow
    // light as well as the current light.
    GDRV_fn_vSetCurrentLight(context, spot);
    EXPECT_TRUE(context->m_ulFlags & GDRV_C_RendererLightCurrent);
    EXPECT_EQ(context->m_pstShadowLight, spot);
    EXPECT_EQ(context->m_ucShadingLight, 1);
    EXPECT_EQ(context->m_apstDrawLights[0], spot);

    // Coming straight after the spot, this also shows that the old shadow light is dropped and not
    // carried over to a light that casts nothing.
    GDRV_fn_vSetCurrentLight(context, plain);
    EXPECT_EQ(context->m_pstShadowLight, nullptr) << "a light without shadows has no shadow light";

    // Without a light: the sun's splits keep it as the shading light.
    context->m_pstShadowLight = sun;
    context->m_ulFlags |= GDRV_C_RendererSunSplits;
    GDRV_fn_vSetCurrentLight(context, nullptr);
    EXPECT_FALSE(context->m_ulFlags & GDRV_C_RendererLightCurrent);
    EXPECT_EQ(context->m_pstShadowLight, sun);
    EXPECT_EQ(context->m_ucShadingLight, 1);
    EXPECT_EQ(context->m_pstSunLight, sun);
    // Without splits both go.
    context->m_ulFlags &= ~GDRV_C_RendererSunSplits;
    // The shadow light still points at the sun from the block above and the current light is set
    // to the spot. Both null and zero below therefore have to be written by the call.
    context->m_pstCurrentLight = spot;
    GDRV_fn_vSetCurrentLight(context, nullptr);
    EXPECT_EQ(context->m_pstShadowLight, nullptr);
    EXPECT_EQ(context->m_ucShadingLight, 0);
}

// Without depth textures the shaders add the bias themselves: the current
// bias is the caster's as it is (no scale), and the device's depth bias follows.
TEST_F(ShadowPassTest, LocalMapCastersCarryTheirBiasUnscaled) {
    context->m_ucHardwareShadows = 0;
    // At distance 0 the spot sits at the origin, so its cone runs along +y and the box coordinates
    // below are also relative to the light.
    LIG_st_Light* spot = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 0.0f);
    spot->m_fShadowBias = 0.0003f;
    std::vector<GFX_st_Visual*> casters;
    // The spot looks along its Y axis.
    for (float x : {-0.5f, 0.0f, 0.5f}) {
        // The casters stand 10 units down the axis and reach at most 0.6 to the side. Even if the
        // outer angle of 0.8 is the full cone, its radius there is 10 x tan(0.4), about 4.2, so
        // all three are well inside.
        GFX_st_Visual* v = boxed({{x - 0.1f, 9.9f, -0.1f}, {x + 0.1f, 10.1f, 0.1f}});
        v->m_ulFlags |= 0x2000;   // its own bias factor
        v->m_fBiasFactor = 2.0f;
        addCaster(spot, v);
        casters.push_back(v);
    }
    // This is the middle caster mirrored behind the light. Its factor of 5 would give a bias of
    // 0.0015, so drawing it last by mistake would also spoil the bias checks below.
    GFX_st_Visual* away = boxed({{-0.1f, -10.1f, -0.1f}, {0.1f, -9.9f, 0.1f}});
    away->m_fBiasFactor = 5.0f;
    away->m_ulFlags |= 0x2000;
    addCaster(spot, away);
    ASSERT_NE(GDRV_fn_pRenderShadowMap(context, spot, 1), nullptr);
    EXPECT_EQ(spot->m_ucShadowSlot, 1);
    ASSERT_EQ(context->m_stShadowListB.m_ulCount, 3u) << "the caster behind the light is culled";
    // The light's bias times the caster's own factor: 0.0003 x 2 = 0.0006, with no further scale
    // applied.
    EXPECT_FLOAT_EQ(context->m_afSmallMapConstants[0], 0.0006f) << "the current local bias";
    // Direct3D 9 keeps the depth bias as the bit pattern of a float in a DWORD, so it is copied
    // into a float before being compared. A numeric conversion would give a meaningless value.
    DWORD bias = 0;
    device()->GetRenderState(D3DRS_DEPTHBIAS, &bias);
    float biasValue;
    std::memcpy(&biasValue, &bias, sizeof biasValue);
    EXPECT_FLOAT_EQ(biasValue, 0.0006f);
    // Starting from 1 means that the 0 expected below must have come from the device.
    DWORD scissor = 1;
    device()->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
    EXPECT_EQ(scissor, 0u) << "the border scissor ends with the map";
}

TEST_F(ShadowPassTest, AdditivePassesDrawEachMappedLightAndRestoreTheStates) {
    LIG_st_Light* spot = light(LIG_k_KindSpot, kOn | kCasts | kSpotCasts, 10.0f);
    listShadowLights({spot});
    GDRV_fn_vSelectShadowLights(context);
    // The light passes depend on a map being ready. Without this check the restored states below
    // could hold simply because nothing was drawn.
    ASSERT_EQ(context->m_ucShadowsReady, 1);
    DWORD blendBefore = 0;
    device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blendBefore);
    GDRV_fn_vDrawShadowedLights(context);
    DWORD blendAfter = 0, zwrite = 0;
    device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blendAfter);
    device()->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(blendAfter, blendBefore);
    EXPECT_FALSE(context->m_ulFlags & GDRV_C_RendererLightCurrent) << "the receivers' pass ends its light";
    EXPECT_EQ(context->m_pstShadowLight, nullptr);
    // The pointer starts as a non-null dummy, so a null result proves that GetTexture wrote it. It
    // is never dereferenced.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device()->GetTexture(GDRV_g_ulShadowSampler, &bound);
    EXPECT_EQ(bound, nullptr) << "the sampler is unbound afterwards";
}

// ---- Caster records and groups ------------------------------------------------------------------

struct CasterVisual {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    CasterVisual(uint8_t lights, uint32_t signature, float distance, uint8_t size, uint16_t drawFlags) {
        v->m_ucLightCount = lights;
        v->m_ulLightSignature = signature;
        // The caster record takes this metric over as its squared distance, so the distances in
        // the tests below are already squared values.
        v->m_fLodMetric = distance;
        v->m_ucScreenSize = size;
        v->m_uwDrawFlags = drawFlags;
    }
    ~CasterVisual() { GFX_fn_vDestroyVisual(v); }
    // The destructor destroys the visual, so a copy would destroy it a second time.
    CasterVisual(const CasterVisual&) = delete;
    CasterVisual& operator=(const CasterVisual&) = delete;
};

// A record gathers visuals with the same light count and light signature. It keeps the smallest
// distance, the largest size, the union of the draw flags and the first slot in which a visual was
// not hidden. The first visual remains its representative throughout.
TEST(CasterRecords, VisualsLitAlikeMergeKeepingTheNearestTheLargestAndAFreeSlot) {
    CasterVisual first(2, 0xABCD, 50.0f, 10, 0x0001);
    // Bit n of the occlusion word means hidden in slot n. The record is initialised with slot 3,
    // which this bit hides, so it starts without a slot.
    first.v->m_ulOcclusionWord = 1u << 3;   // hidden in slot 3
    GDRV_st_CasterRecord r{};
    GDRV_fn_vInitCasterRecord(&r, first.v, 3);
    EXPECT_EQ(r.m_pstVisual, first.v);
    EXPECT_EQ(r.m_ucLightCount, 2);
    EXPECT_EQ(r.m_ulKeyWord, 0xABCDu);
    EXPECT_EQ(r.m_fSquaredDistance, 50.0f);
    EXPECT_EQ(GDRV_fn_ucGetCasterSize(&r), 10);
    EXPECT_EQ(r.m_uwDrawFlags, 0x0001);
    EXPECT_EQ(r.m_ucSlot, GDRV_k_CasterNoSlot) << "hidden in the slot it came with";
    EXPECT_FALSE(r.m_bMarked);
    EXPECT_EQ(GDRV_fn_ulGetCasterVisualCount(&r), 1u);

    struct Case {
        const char* what;
        uint8_t lights;
        uint32_t signature;
        bool merges;
    };
    // Each refused visual is nearer, larger, differently flagged and marked, and visible in slot
    // 4. Had the merge changed any field before noticing the mismatch, one of the checks in the
    // loop would catch it.
    const Case refused[] = {{"another light count", 3, 0xABCD, false}, {"other lights", 2, 0xABCE, false}};
    for (const Case& c : refused) {
        CasterVisual other(c.lights, c.signature, 1.0f, 200, 0x8000);
        other.v->m_ulFlags |= 0x80000000u;
        EXPECT_FALSE(GDRV_fn_bMergeCasterRecord(&r, other.v, 4)) << c.what;
        EXPECT_EQ(r.m_fSquaredDistance, 50.0f) << c.what;
        EXPECT_EQ(r.m_ucSize, 10) << c.what;
        EXPECT_EQ(r.m_uwDrawFlags, 0x0001) << c.what;
        EXPECT_EQ(r.m_ucSlot, GDRV_k_CasterNoSlot) << c.what;
        EXPECT_FALSE(r.m_bMarked) << c.what;
        EXPECT_EQ(GDRV_fn_ulGetCasterVisualCount(&r), 1u) << c.what;
    }

    // Nearer but smaller, hidden in its slot too: the distance only.
    CasterVisual nearer(2, 0xABCD, 20.0f, 5, 0x0002);
    // Bit 4 matches the slot passed to the merge, so this visual merges but cannot supply the
    // missing slot.
    nearer.v->m_ulOcclusionWord = 1u << 4;
    EXPECT_TRUE(GDRV_fn_bMergeCasterRecord(&r, nearer.v, 4));
    EXPECT_EQ(r.m_fSquaredDistance, 20.0f);
    EXPECT_EQ(r.m_ucSize, 10);
    EXPECT_EQ(r.m_uwDrawFlags, 0x0003);
    EXPECT_EQ(r.m_ucSlot, GDRV_k_CasterNoSlot);
    // Farther, larger, marked and visible in slot 6: the slot is taken once.
    CasterVisual larger(2, 0xABCD, 90.0f, 40, 0x0200);
    larger.v->m_ulFlags |= 0x80000000u;
    EXPECT_TRUE(GDRV_fn_bMergeCasterRecord(&r, larger.v, 6));
    EXPECT_EQ(r.m_fSquaredDistance, 20.0f);
    EXPECT_EQ(r.m_ucSize, 40);
    // Draw flags are combined by OR across the merged visuals: 0x0001 | 0x0002 | 0x0200 = 0x0203.
    EXPECT_EQ(r.m_uwDrawFlags, 0x0203);
    EXPECT_EQ(r.m_ucSlot, 6);
    EXPECT_TRUE(r.m_bMarked);
    // This visual is farther than 20, smaller than 40 and has no flags, so merging it adds to the
    // visual count and nothing else. Slot 7 is visible but comes too late.
    CasterVisual late(2, 0xABCD, 30.0f, 1, 0);
    EXPECT_TRUE(GDRV_fn_bMergeCasterRecord(&r, late.v, 7));
    EXPECT_EQ(r.m_ucSlot, 6) << "a record with a slot keeps it";
    // The four are first, nearer, larger and late. The two refused visuals must not have been
    // added to the list.
    EXPECT_EQ(GDRV_fn_ulGetCasterVisualCount(&r), 4u);
    EXPECT_EQ(r.m_pstVisual, first.v);

    // The passes' counter and flag byte; starting again forgets the list.
    GDRV_fn_vSetCasterCounter(&r, 0xFFFE);
    GDRV_fn_vIncrementCasterCounter(&r);
    EXPECT_EQ(GDRV_fn_uwGetCasterCounter(&r), 0xFFFF);
    GDRV_fn_vIncrementCasterCounter(&r);
    EXPECT_EQ(GDRV_fn_uwGetCasterCounter(&r), 0) << "16 bits";
    GDRV_fn_vSetCasterFlags(&r, 0x21, 0);
    // The second argument sets bits and the third clears them, leaving the rest alone: 0x21
    // without 0x01 is 0x20, and adding 0x04 gives 0x24.
    GDRV_fn_vSetCasterFlags(&r, 0x04, 0x01);
    EXPECT_EQ(GDRV_fn_ucGetCasterFlags(&r), 0x24);
    // Initialising a record that already holds four visuals must drop the old list, counter flags
    // and slot, not append to them.
    GDRV_fn_vInitCasterRecord(&r, late.v, 15);   // 15: no slot to be hidden in
    EXPECT_EQ(GDRV_fn_ulGetCasterVisualCount(&r), 1u);
    EXPECT_EQ(r.m_ucSlot, 15);
    EXPECT_EQ(GDRV_fn_ucGetCasterFlags(&r), 0);
    // The record itself lives on the stack, and this releases what it holds. The visuals remain
    // with their CasterVisual owners, which destroy them at the end of the scope.
    GDRV_fn_vFreeCasterRecord(&r);
}

// A static group of three members as the shadow passes meet it.
class CasterGroup : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // Both the identity and the visual pointer are set, because the group functions count
            // a member's visual only if the identity says it has one. Tests make a visual
            // unreachable by zeroing the identity and leaving the pointer in place.
            objects[i].m_ulIdentity = OBJ_k_Id_Visual;
            objects[i].m_pstVisual = visuals[i] = GFX_fn_pstCreateVisual();
            OBJ_cl_GameObject* o = &objects[i];
            BAS_fn_ulPushValue(&group.m_stMembers, &o);
        }
        // Any stamp other than the current one makes the group look stale, which forces the
        // functions to read the members instead of the flags cached by the refresh.
        group.m_ulFrameStamp = WOR_g_ulStaticGroupStamp + 1;   // not refreshed this frame
    }
    void TearDown() override {
        // The visuals are destroyed through the fixture's own array, since a test may have zeroed
        // a member's identity.
        for (GFX_st_Visual* v : visuals) GFX_fn_vDestroyVisual(v);
        BAS_fn_vFreeArray(&group.m_stMembers);
    }
    OBJ_cl_GameObject objects[3]{};
    GFX_st_Visual* visuals[3] = {};
    GRO_st_StaticGroup group{};
};

TEST_F(CasterGroup, AGroupStandsForItsMembersOnlyWhenNoneIsHiddenOrMissing) {
    EXPECT_TRUE(GDRV_fn_bCasterGroupVisible(&group, false));
    visuals[1]->m_ulFlags |= GFX_k_VisualHidden;
    EXPECT_FALSE(GDRV_fn_bCasterGroupVisible(&group, false)) << "a hidden member";
    // The hidden bit is removed again before the next step, so the missing visual is the one
    // remaining reason for refusal.
    visuals[1]->m_ulFlags &= ~GFX_k_VisualHidden;
    objects[2].m_ulIdentity = 0;
    EXPECT_FALSE(GDRV_fn_bCasterGroupVisible(&group, false)) << "a member without a visual";
    // Refreshed this frame: the refresh's bit 5 answers, the members are not read.
    group.m_ulFrameStamp = WOR_g_ulStaticGroupStamp;
    // Member 2 still has no visual, so reading the members would give false. The true result shows
    // that a current stamp makes the group's own flags decide.
    EXPECT_TRUE(GDRV_fn_bCasterGroupVisible(&group, false));
    group.m_ucFlags = GRO_k_GroupHiddenMember;
    EXPECT_FALSE(GDRV_fn_bCasterGroupVisible(&group, false));
    // A null group is accepted and counts as not visible.
    EXPECT_FALSE(GDRV_fn_bCasterGroupVisible(nullptr, false));
}

TEST_F(CasterGroup, MarkedMembersAreMadeVisibleAndMarksAreCleared) {
    // Bit 0x0200 of the draw flags is the mark that is acted on. The middle visual carries the
    // neighbouring bit 0x0400 to show that the test is for that bit and not for any non-zero
    // value.
    visuals[0]->m_uwDrawFlags = 0x0200;
    visuals[1]->m_uwDrawFlags = 0x0400;
    visuals[2]->m_uwDrawFlags = 0x0200;
    objects[2].m_ulIdentity = 0;   // its visual is not reached
    for (GFX_st_Visual* v : visuals) v->m_ucVisible = 0;
    GDRV_fn_vMarkCasterVisuals(&group, false);
    EXPECT_EQ(visuals[0]->m_ucVisible, 0xFF);
    EXPECT_EQ(visuals[1]->m_ucVisible, 0) << "not marked";
    EXPECT_EQ(visuals[2]->m_ucVisible, 0) << "not a member's visual";
    // A null group must simply be ignored, which this call shows by returning.
    GDRV_fn_vMarkCasterVisuals(nullptr, false);

    // Two bits are set so that clearing has to remove the group mark alone and leave the split
    // bit. The third visual, whose member has no identity, keeps both.
    for (GFX_st_Visual* v : visuals) v->m_uwShadowWord = GDRV_k_ShadowWordGroupDrawn | GDRV_k_ShadowWordSplit0;
    GDRV_fn_vClearCasterMarks(&group, false);
    EXPECT_EQ(visuals[0]->m_uwShadowWord, GDRV_k_ShadowWordSplit0);
    EXPECT_EQ(visuals[1]->m_uwShadowWord, GDRV_k_ShadowWordSplit0);
    EXPECT_EQ(visuals[2]->m_uwShadowWord, GDRV_k_ShadowWordGroupDrawn | GDRV_k_ShadowWordSplit0);
}

}  // namespace
