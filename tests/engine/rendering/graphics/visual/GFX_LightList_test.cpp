// Light lists of visuals: order, refusals, kind counts and the signature,
// the group mask, the nearest volume light, the sort by the light table, and
// the lights' object lists of visuals and partners.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/rendering/graphics/detail/GFX_LightList.h"
#include "engine/rendering/graphics/detail/GFX_TextVisual.h"
#include "engine/rendering/models/GRO.h"

namespace {

// The tests drive one visual's light list through the GFX calls and check what each call leaves in
// four places: the order of the entries, the packed kind counts, the signature and the lights' own
// object lists. The fixture holds the visual and each light, matrix and model that a test makes.
// Teardown destroys the visual first, while the lights it lists still exist, then the lights, then
// the matrices they point to, and last gives back the fixture's model reference. A test that fills
// the global light tables has to empty them itself.
struct LightListFixture : ::testing::Test {
    MATH_st_Matrix at = MATH_g_stIdentityMatrix;   // the visual stands at the origin
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    std::vector<LIG_st_Light*> lights;
    std::vector<MATH_st_Matrix*> matrices;
    GRO_st_Model* model = nullptr;

    LightListFixture() {
        v->m_pvTransform = &at;
        GFX_fn_vSetVisualFlags(v, GFX_k_VisualLitByLights);
    }
    ~LightListFixture() override {
        GFX_fn_vDestroyVisual(v);
        for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
        for (MATH_st_Matrix* m : matrices) delete m;
        if (model) GRO_fn_vReleaseModel(model);
    }
    // Puts a light at x on the x axis, so that its squared distance from the visual at the origin
    // is x * x and the sign of x only serves to make ties. The light holds a bare pointer to its
    // matrix, so both are noted for teardown.
    LIG_st_Light* Light(uint8_t kind, float x, uint16_t flags = LIG_k_FlagTouchesVisuals, uint8_t group = 1) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        auto* m = new MATH_st_Matrix(MATH_g_stIdentityMatrix);
        m->T = {x, 0, 0};
        l->m_pstMatrix = m;
        l->m_ucKind = kind;
        l->m_uwFlags = flags;
        l->m_ucGroup = group;
        lights.push_back(l);
        matrices.push_back(m);
        return l;
    }
    // Needed before a visual can be linked to lights. The fixture counts one reference and the
    // visual another, so teardown's single release gives back the fixture's share only.
    void GiveModel() {
        model = GRO_fn_pstCreateModel(1);
        GRO_fn_vAddModelRef(model);
        GFX_fn_vSetVisualModel(v, model);   // the visual's own reference
    }
    std::vector<LIG_st_Light*> Listed() const {
        std::vector<LIG_st_Light*> out;
        // The byte index is wide enough: the count stops at 255, so i still reaches it and the
        // loop ends.
        for (uint8_t i = 0; i < v->m_ucLightCount; ++i) out.push_back(GFX_fn_pstVisualLight(v, i));
        return out;
    }
    // The signature is the XOR of the low 32 bits of the listed lights' addresses. The order of
    // the list has no effect on it, and folding the same light in a second time takes it out
    // again.
    static uint32_t Sig(std::initializer_list<LIG_st_Light*> ls) {
        uint32_t s = 0;
        for (LIG_st_Light* l : ls) s ^= uint32_t(reinterpret_cast<uintptr_t>(l));
        return s;
    }
};

TEST_F(LightListFixture, KindsSortHighestFirstThenByDistanceInInsertionOrder) {
    LIG_st_Light* directional = Light(3, 1);
    LIG_st_Light* pointFar = Light(1, 9);
    LIG_st_Light* spot = Light(2, 5);
    LIG_st_Light* pointNear = Light(1, 2);
    LIG_st_Light* pointTie = Light(1, -2);   // as near as pointNear, added later
    for (LIG_st_Light* l : {directional, pointFar, spot, pointNear, pointTie}) GFX_fn_vAddVisualLight(v, l, nullptr);
    // Kind 3 comes first, then kind 2, then kind 1 by squared distance: 4, 4 and 81. Of the two at
    // 4, the one added first stays ahead.
    EXPECT_EQ(Listed(), (std::vector<LIG_st_Light*>{directional, spot, pointNear, pointTie, pointFar}));
    EXPECT_EQ(GFX_fn_ulVisualLightKindCount(v, 1), 3u);
    EXPECT_EQ(GFX_fn_ulVisualLightKindCount(v, 2), 1u);
    EXPECT_EQ(GFX_fn_ulVisualLightKindCount(v, 3), 1u);
    // One word holds the three counts: kind 2 from bit 2, kind 1 from bit 5 and kind 3 from bit 8.
    // Here that is 4 + 96 + 256 = 0x164.
    EXPECT_EQ(v->m_ulLightKindCounts, (1u << 2) | (3u << 5) | (1u << 8));
    EXPECT_EQ(v->m_ulLightSignature, Sig({directional, pointFar, spot, pointNear, pointTie}));
    EXPECT_EQ(v->m_pstLights[1].fSquaredDistance, 25.0f);
}

TEST_F(LightListFixture, RefusedLightsChangeNothing) {
    LIG_st_Light* listed = Light(1, 1);
    GFX_fn_vAddVisualLight(v, listed, nullptr);
    struct Case {
        const char* name;
        LIG_st_Light* light;
    };
    // Group g stands for mask bit g - 1, so groups 0 and 17 have no bit in a 16-bit mask, while
    // group 4 has one that a new visual leaves clear.
    const Case cases[] = {
        {"group outside the mask", Light(1, 1, LIG_k_FlagTouchesVisuals, 4)},
        {"group 0", Light(1, 1, LIG_k_FlagTouchesVisuals, 0)},
        {"group past 16", Light(1, 1, LIG_k_FlagTouchesVisuals, 17)},
        {"without flag bit 0", Light(1, 1, 0)},
        {"already listed", listed},
        {"a link (kind 4)", Light(4, 1)},
        {"null", nullptr},
    };
    // The state is checked after each case, so a partial change shows at once. Adding the listed
    // light again, for example, would cancel its address and leave a signature of 0.
    for (const Case& c : cases) {
        GFX_fn_vAddVisualLight(v, c.light, nullptr);
        EXPECT_EQ(Listed(), std::vector<LIG_st_Light*>{listed}) << c.name;
        EXPECT_EQ(v->m_ulLightKindCounts, 1u << 5) << c.name;
        EXPECT_EQ(v->m_ulLightSignature, Sig({listed})) << c.name;
    }
}

TEST_F(LightListFixture, ListGrowsByEightUpToTwoHundredFiftyFiveAndThenTakesNothing) {
    for (int i = 0; i < 255; ++i) {
        // Each light stands farther out than the one before, so the list keeps the order of
        // creation and lights[i] is also entry i.
        GFX_fn_vAddVisualLight(v, Light(1, float(i + 1)), nullptr);
        ASSERT_EQ(v->m_ucLightCount, i + 1);
        // Capacity goes up in eights: 8 for counts 1 to 8, 16 from the ninth light. At the 249th
        // the next step would be 256, which a byte cannot hold, so it stops at 255.
        ASSERT_EQ(v->m_ucLightCapacity, std::min(255, (i / 8 + 1) * 8)) << i;
    }
    const uint32_t counts = v->m_ulLightKindCounts;
    const uint32_t signature = v->m_ulLightSignature;
    struct Case {
        const char* name;
        LIG_st_Light* light;
    };
    // The three lights aim at the end, the inside and the front of the order. A full list has to
    // refuse before it shifts entries, or the last two would push the final entry out.
    const Case cases[] = {
        {"sorts after every entry", Light(1, 1000)},
        {"sorts before the last entry", Light(1, 0.5f)},
        {"sorts first by kind", Light(3, 1)},
    };
    for (const Case& c : cases) {
        GFX_fn_vAddVisualLight(v, c.light, nullptr);
        EXPECT_EQ(v->m_ucLightCount, 255) << c.name;
        EXPECT_FALSE(GFX_fn_bVisualHasLight(v, c.light)) << c.name;
        EXPECT_EQ(v->m_ulLightKindCounts, counts) << c.name;
        EXPECT_EQ(v->m_ulLightSignature, signature) << c.name;
        EXPECT_EQ(GFX_fn_pstVisualLight(v, 254), lights[254]) << c.name;   // nothing displaced
    }
}

TEST_F(LightListFixture, MaskingOutAGroupRemovesItsLightsCountsAndSignature) {
    LIG_st_Light* g1 = Light(2, 1, LIG_k_FlagTouchesVisuals, 1);
    LIG_st_Light* g2 = Light(1, 1, LIG_k_FlagTouchesVisuals, 2);
    LIG_st_Light* g2b = Light(3, 1, LIG_k_FlagTouchesVisuals, 2);
    for (LIG_st_Light* l : {g1, g2, g2b}) GFX_fn_vAddVisualLight(v, l, nullptr);
    // The list stands as g2b, g1, g2, so the entries to go lie on both sides of the one that
    // stays. Setting the mask does the removal itself; no further call is needed.
    GFX_fn_vSetVisualLightMask(v, 0x1);
    EXPECT_EQ(v->m_uwLightMask, 0x1);
    EXPECT_EQ(Listed(), std::vector<LIG_st_Light*>{g1});
    EXPECT_EQ(v->m_ulLightKindCounts, 1u << 2);
    EXPECT_EQ(v->m_ulLightSignature, Sig({g1}));
}

TEST_F(LightListFixture, AddThenRemoveRestoresTheSignatureAndCounts) {
    LIG_st_Light* kept = Light(1, 1);
    LIG_st_Light* passing = Light(2, 3);
    GFX_fn_vAddVisualLight(v, kept, nullptr);
    const uint32_t signature = v->m_ulLightSignature;
    GFX_fn_vAddVisualLight(v, passing, nullptr);
    EXPECT_NE(v->m_ulLightSignature, signature);
    GFX_fn_vRemoveVisualLight(v, passing, 1);
    EXPECT_EQ(v->m_ulLightSignature, signature);
    EXPECT_EQ(v->m_ulLightKindCounts, 1u << 5);
    GFX_fn_vRemoveVisualLight(v, passing, 1);   // not listed: nothing
    EXPECT_EQ(Listed(), std::vector<LIG_st_Light*>{kept});
    // Computing the signature afresh from the list has to agree with the value kept up step by
    // step through adds and removals.
    GFX_fn_vUpdateVisualLightSignature(v);
    EXPECT_EQ(v->m_ulLightSignature, signature);
    GFX_fn_vClearVisualLights(v);
    EXPECT_EQ(v->m_ucLightCount, 0);
    EXPECT_EQ(v->m_ulLightSignature, 0u);
    EXPECT_EQ(v->m_ulLightKindCounts, 0u);
}

TEST_F(LightListFixture, KindCountsWrapWithinTheirFields) {
    // Kind 3 has two bits: a fifth light wraps its count to 1 without touching kind 2's bits.
    for (int i = 0; i < 5; ++i) GFX_fn_vAddVisualLight(v, Light(3, float(i)), nullptr);
    // The field runs through 1, 2, 3, 0, 1. After the fourth light it reads 0 although kind 3
    // lights were added, so a zero here does not prove that there are none.
    EXPECT_EQ(GFX_fn_ulVisualLightKindCount(v, 3), 1u);
    EXPECT_EQ(v->m_ulLightKindCounts & ~(3u << 8), 0u);
}

TEST_F(LightListFixture, LightsThatKeepObjectListsLearnTheVisualAndItsPartner) {
    GiveModel();
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualLinkedToLights);
    const uint16_t keeps = LIG_k_FlagTouchesVisuals | LIG_k_FlagKeepsObjects | LIG_k_FlagLinkCondition;
    LIG_st_Light* keeper = Light(1, 1, keeps);
    LIG_st_Light* perPixel = Light(1, 2, LIG_k_FlagTouchesVisuals | LIG_k_FlagKeepsObjects | LIG_k_FlagPerPixel);
    LIG_st_Light* noCondition = Light(1, 3, LIG_k_FlagTouchesVisuals | LIG_k_FlagKeepsObjects);
    LIG_st_Light* plain = Light(1, 4);
    // The linking code has to treat the partner as an opaque pointer: reading through 0x1234 would
    // crash.
    auto* partner = reinterpret_cast<OBJ_cl_GameObject*>(0x1234);
    for (LIG_st_Light* l : {keeper, perPixel, noCondition, plain}) GFX_fn_vAddVisualLight(v, l, partner);
    // Adding a light links the visual only if the light keeps objects and also has the link
    // condition or the per-pixel flag. noCondition lacks both and plain keeps no lists, so theirs
    // stay empty.
    for (LIG_st_Light* l : {keeper, perPixel}) {
        ASSERT_EQ(l->m_stVisuals.m_ulCount, 1u);
        EXPECT_EQ(*BAS_fn_pGetElement(&l->m_stVisuals, 0), v);
        EXPECT_EQ(*BAS_fn_pGetElement(&l->m_stPartners, 0), partner);
        // With one entry stored, a multiple of 4 means room for at least four.
        EXPECT_EQ(l->m_stVisuals.m_ulCapacity % 4, 0u);
    }
    EXPECT_EQ(noCondition->m_stVisuals.m_ulCount, 0u);
    EXPECT_EQ(plain->m_stVisuals.m_ulCount, 0u);

    GFX_fn_vRemoveVisualLight(v, keeper, 0);   // no unlink asked: the light keeps it
    EXPECT_EQ(keeper->m_stVisuals.m_ulCount, 1u);
    // Visuals and partners are parallel lists, where index i in one belongs to index i in the
    // other, so an unlink has to shorten both.
    GFX_fn_vUnlinkVisualFromLight(keeper, v);
    EXPECT_EQ(keeper->m_stVisuals.m_ulCount, 0u);
    EXPECT_EQ(keeper->m_stPartners.m_ulCount, 0u);

    GFX_fn_vLinkVisualToLights(v, partner, false);   // perPixel and noCondition keep lists
    EXPECT_EQ(perPixel->m_stVisuals.m_ulCount, 0u);
    // Linking through this call asks only that a light keeps objects. noCondition, passed over
    // when it was added, is therefore linked now. The keeper is not, as it has left the visual's
    // list.
    GFX_fn_vLinkVisualToLights(v, partner, true);
    GFX_fn_vLinkVisualToLights(v, partner, true);   // once only
    EXPECT_EQ(perPixel->m_stVisuals.m_ulCount, 1u);
    EXPECT_EQ(noCondition->m_stVisuals.m_ulCount, 1u);

    // Clearing visual flag bit 11 leaves every list and clears bit 13.
    GFX_fn_vSetVisualFlags(v, (v->m_ulFlags | GFX_k_VisualKeepsDrawFactor) & ~GFX_k_VisualLinkedToLights);
    EXPECT_EQ(perPixel->m_stVisuals.m_ulCount, 0u);
    EXPECT_EQ(noCondition->m_stPartners.m_ulCount, 0u);
    // The same call asked for this flag to be set, yet it ends up clear: dropping the link flag
    // wins over the new value.
    EXPECT_FALSE(v->m_ulFlags & GFX_k_VisualKeepsDrawFactor);

    // A light that stops keeping lists frees them.
    GFX_fn_vLinkVisualToLight(keeper, v, partner);
    LIG_fn_vSetLightFlags(keeper, LIG_k_FlagTouchesVisuals);
    // The data pointer is checked and not just the count, because an emptied list could still hold
    // its buffer.
    EXPECT_EQ(keeper->m_stVisuals.m_pvData, nullptr);
    EXPECT_EQ(keeper->m_stPartners.m_pvData, nullptr);
}

TEST_F(LightListFixture, VisualsWithoutAModelAreNotLinked) {
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualLinkedToLights);
    LIG_st_Light* keeper = Light(1, 1, LIG_k_FlagTouchesVisuals | LIG_k_FlagKeepsObjects | LIG_k_FlagLinkCondition);
    GFX_fn_vAddVisualLight(v, keeper, nullptr);
    // Without a model the visual still lists the light and can be lit by it; only the entry in the
    // light's own list is left out.
    EXPECT_TRUE(GFX_fn_bVisualHasLight(v, keeper));
    EXPECT_EQ(keeper->m_stVisuals.m_ulCount, 0u);
}

TEST_F(LightListFixture, NearestVolumeLightIsFoundAndRescannedAmongTheActiveLights) {
    GEO_st_Box box{{-1, -1, -1}, {1, 1, 1}};   // diagonal 2 sqrt 3
    v->m_pvBoundingVolume = &box;
    LIG_st_Light* near = Light(1, 5, LIG_k_FlagTouchesVisuals | LIG_k_FlagVolume);
    near->m_fInfluenceRange = 2.0f;   // 5 <= 2 + 3.46
    LIG_st_Light* far = Light(1, 7, LIG_k_FlagTouchesVisuals | LIG_k_FlagVolume);
    far->m_fInfluenceRange = 4.0f;
    LIG_st_Light* outOfReach = Light(1, 20, LIG_k_FlagTouchesVisuals | LIG_k_FlagVolume);
    outOfReach->m_fInfluenceRange = 1.0f;
    LIG_st_Light* directional = Light(3, 6, LIG_k_FlagTouchesVisuals | LIG_k_FlagVolume);
    directional->m_fInfluenceRange = 10.0f;   // counts as 0 for kind 3: 6 > 0 + 3.46
    LIG_st_Light* notVolume = Light(1, 0.5f);
    notVolume->m_fInfluenceRange = 10.0f;
    LIG_st_Light* masked = Light(1, 1, LIG_k_FlagTouchesVisuals | LIG_k_FlagVolume, 5);
    masked->m_fInfluenceRange = 10.0f;

    // far is within reach, as 7 <= 4 + 3.46. Each light after it fails on one point: its distance,
    // its kind's zero range, the missing volume flag, or group 5 outside the mask. The last two
    // are nearer than far, so distance alone would have picked them.
    for (LIG_st_Light* l : {far, outOfReach, directional, notVolume, masked}) GFX_fn_vFindNearestVisualLight(v, l);
    EXPECT_EQ(v->m_pstNearestLight, far);
    // The stored distance is squared, 7 * 7, although the reach test above is written in plain
    // distances.
    EXPECT_EQ(v->m_fNearestLightDistance, 49.0f);
    GFX_fn_vFindNearestVisualLight(v, near);
    EXPECT_EQ(v->m_pstNearestLight, near);

    LIG_st_Light* active[] = {near, far, outOfReach, directional, masked};
    LIG_fn_vSetActiveLights(active, 5);
    // The light passed in is the one to leave out. near is still active and nearest, but the
    // rescan skips it and settles on far.
    GFX_fn_vRescanNearestVisualLight(v, near);
    EXPECT_EQ(v->m_pstNearestLight, far);
    GFX_fn_vRescanNearestVisualLight(v, notVolume);   // not a volume light: nothing changes
    EXPECT_EQ(v->m_pstNearestLight, far);
    // The active lights are global state. They are emptied here because the fixture is about to
    // destroy the lights they name.
    LIG_fn_vSetActiveLights(nullptr, 0);
}

TEST_F(LightListFixture, SortOrdersByTheLightTableRecordsStably) {
    LIG_st_Light* a = Light(1, 1);
    LIG_st_Light* b = Light(1, 2);
    LIG_st_Light* c = Light(1, 3);
    LIG_st_Light* d = Light(1, 4);
    for (LIG_st_Light* l : {a, b, c, d}) {
        // Registering gives the light the slot id by which its record is looked up below.
        LIG_fn_vRegisterLight(l);
        GFX_fn_vAddVisualLight(v, l, nullptr);
    }
    // The view begin makes the lights' view-space records.
    LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
    const float distances[] = {300.0f, 2.5f, 300.0f, 0.0f};
    LIG_st_Light* order[] = {a, b, c, d};
    // The records have to be overwritten after the view-space pass, which makes them. The new
    // distances disagree with the matrices on purpose: by matrix the order would stay a, b, c, d.
    for (int i = 0; i < 4; ++i) LIG_fn_pstLightRecord(order[i]->m_uwSlotId)->T = {distances[i], 0, 0};
    GFX_fn_vSortVisualLights(v);
    // By record the distances are 0, 2.5, 300 and 300. a and c tie and keep their earlier order.
    EXPECT_EQ(Listed(), (std::vector<LIG_st_Light*>{d, b, a, c}));
    for (LIG_st_Light* l : order) LIG_fn_vReleaseLight(l);
}

}  // namespace
