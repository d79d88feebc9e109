// Accessors of the light record: the shadow distance's 16-bit float, split
// schedules, ranges of directional lights, slot release, object lists, and
// the extra record found and made along chains of linked lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// A game object that carries a light, as the object module makes them.
struct LaOwner {
    OBJ_st_Extended extended{};
    OBJ_cl_GameObject object{};
    explicit LaOwner(LIG_st_Light* light) {
        extended.pstLight = light;
        object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Light;
        object.m_pstExtended = &extended;
    }
};

struct LaLights {
    std::vector<LIG_st_Light*> lights;
    LIG_st_Light* make(uint8_t kind) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        l->m_ucKind = kind;
        lights.push_back(l);
        return l;
    }
    ~LaLights() {
        // The tests link objects on the stack without taking the reference
        // a light releases when it goes.
        for (LIG_st_Light* l : lights) {
            l->m_poLink = nullptr;
            LIG_fn_vDestroyLight(l);
        }
        LIG_fn_vFreeLightTable();
    }
};

TEST(LightAccess, ShadowDistanceDecodesTheUnsignedHalf) {
    struct Case {
        uint16_t word;
        float value;
    } cases[] = {
        {0x0000, 0.0f},
        {0x7C00, 1.0f},
        {0x8000, 2.0f},
        {0x9C00, 256.0f},
        {0x0001, std::ldexp(1.0f + 1.0f / 1024.0f, -31)},
        {0xFFFF, std::ldexp(2.0f - 1.0f / 1024.0f, 32)},
        {0x7E00, 1.5f},
    };
    LaLights set;
    LIG_st_Light* light = set.make(LIG_k_KindDirectional);
    for (const Case& c : cases) {
        light->m_uwShadowDistance = c.word;
        EXPECT_EQ(LIG_fn_fGetShadowDistance(light), c.value) << std::hex << c.word;
    }
}

TEST(LightAccess, SplitSchedulesAndPeriods) {
    struct Case {
        uint8_t splits[4];
        bool scheduled;
    } cases[] = {
        {{1, 1, 1, 1}, false}, {{1, 1, 2, 2}, true}, {{0x81, 1, 1, 1}, true},
        {{1, 1, 1, 0}, true},  {{0, 0, 0, 0}, true},
    };
    LaLights set;
    LIG_st_Light* light = set.make(LIG_k_KindDirectional);
    // A new light has the creation defaults: a schedule, split flags 0x0F.
    EXPECT_TRUE(LIG_fn_bHasSplitSchedule(light));
    EXPECT_EQ(light->m_ucSplitFlags, 0x0F);
    for (const Case& c : cases) {
        std::memcpy(light->m_aucSplits, c.splits, 4);
        EXPECT_EQ(LIG_fn_bHasSplitSchedule(light), c.scheduled) << int(c.splits[0]) << " " << int(c.splits[3]);
    }
    const uint8_t periods[4] = {0x85, 0x7F, 0xFF, 3};
    std::memcpy(light->m_aucSplits, periods, 4);
    EXPECT_EQ(LIG_fn_ulGetSplitPeriod(light, 0), 5u);
    EXPECT_EQ(LIG_fn_ulGetSplitPeriod(light, 1), 127u);
    EXPECT_EQ(LIG_fn_ulGetSplitPeriod(light, 2), 127u);
    EXPECT_EQ(LIG_fn_ulGetSplitPeriod(light, 3), 3u);
    EXPECT_EQ(LIG_fn_ulGetSplitPeriod(light, 4), 0u);
    light->m_ucSplitFlags = 0;
    LIG_fn_vResetSplitFlags(light);
    EXPECT_EQ(light->m_ucSplitFlags, 0x0F);
}

TEST(LightAccess, DirectionalLightsReadNoFarValueInTheOuterPairs) {
    LaLights set;
    for (uint8_t kind : {LIG_k_KindPoint, LIG_k_KindSpot, LIG_k_KindDirectional}) {
        LIG_st_Light* light = set.make(kind);
        const bool directional = kind == LIG_k_KindDirectional;
        EXPECT_EQ(LIG_fn_fGetSecondNearRange(light), 400.0f);
        EXPECT_EQ(LIG_fn_fGetSecondFarRange(light), directional ? 0.0f : 800.0f) << int(kind);
        EXPECT_EQ(LIG_fn_fGetThirdNearRange(light), 500000.0f);
        EXPECT_EQ(LIG_fn_fGetThirdFarRange(light), directional ? 0.0f : 600000.0f) << int(kind);
        light->m_fNear = 2.0f;
        light->m_fFar = 9.0f;
        EXPECT_EQ(LIG_fn_fGetNearRange(light), 2.0f);
        EXPECT_EQ(LIG_fn_fGetFarRange(light), 9.0f);
    }
}

TEST(LightAccess, UnregisteringTwiceReleasesTheSlotOnce) {
    LaLights set;
    LIG_st_Light* a = set.make(LIG_k_KindPoint);
    LIG_st_Light* b = set.make(LIG_k_KindPoint);
    LIG_fn_vRegisterLight(a);
    const uint16_t slot = a->m_uwSlotId;
    LIG_fn_vUnregisterLight(a);
    EXPECT_EQ(a->m_uwSlotId, LIG_k_NoSlot);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(slot), nullptr);
    // b takes the freed slot; a second unregistering of a must not free it.
    LIG_fn_vRegisterLight(b);
    EXPECT_EQ(b->m_uwSlotId, slot);
    LIG_fn_vUnregisterLight(a);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(slot), b);
    EXPECT_EQ(LIG_fn_ulRegisteredLightCount(), 1u);
}

TEST(LightAccess, FlagsStoredSettingsAndObjectLists) {
    LaLights set;
    LIG_st_Light* light = set.make(LIG_k_KindPoint);
    LIG_fn_vSetLightFlags(light, 0x0801);
    LIG_fn_vChangeLightFlags(light, 0x00FF, 0x0020);
    EXPECT_EQ(light->m_uwFlags, 0x0820);
    void* visual = light;
    BAS_fn_ulPushValue(&light->m_stVisuals, &visual);
    BAS_fn_ulPushValue(&light->m_stPartners, &visual);
    // Clearing bit 11 through the change frees both lists.
    LIG_fn_vChangeLightFlags(light, 0x0800, 0);
    EXPECT_EQ(light->m_stVisuals.m_pvData, nullptr);
    EXPECT_EQ(light->m_stPartners.m_ulCount, 0u);
    BAS_fn_ulPushValue(&light->m_stVisuals, &visual);
    LIG_fn_vFreeLightObjectLists(light);
    LIG_fn_vFreeLightObjectLists(light);   // an array without data is left empty
    EXPECT_EQ(light->m_stVisuals.m_ulCapacity, 0u);

    light->m_uwDayKeyMask = 0x8001;
    EXPECT_TRUE(LIG_fn_bHasStoredSetting(light, 0));
    EXPECT_FALSE(LIG_fn_bHasStoredSetting(light, 1));
    EXPECT_TRUE(LIG_fn_bHasStoredSetting(light, 15));
    EXPECT_FALSE(LIG_fn_bHasStoredSetting(light, 16));

    OBJ_cl_GameObject first{}, second{};
    LIG_fn_vAddLitObject(light, &first);
    EXPECT_TRUE(LIG_fn_bIsObjectLinked(light, &first));
    EXPECT_FALSE(LIG_fn_bIsObjectLinked(light, &second));
    EXPECT_EQ(LIG_fn_pGetLightMatrix(light), nullptr);
}

// A light attached to an object whose light is of kind 4 uses that light's
// record; the walk goes on through such lights and ends at one without an
// attached object. Any other light on the way breaks it.
TEST(LightAccess, ExtraRecordAlongTheChainOfAttachedCubeMapLights) {
    LaLights set;
    // Without an attached object: made once, found again.
    LIG_st_Light* lone = set.make(LIG_k_KindPoint);
    LIG_st_LightExtra* made = LIG_fn_pstGetOrCreateLightExtra(lone);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_lParam2, 128);
    EXPECT_EQ(made->m_afParams3To6[3], 1.0f);
    EXPECT_EQ(made->m_afParams7To9[0], 0.0f);
    EXPECT_EQ(LIG_fn_pstGetOrCreateLightExtra(lone), made);
    EXPECT_EQ(LIG_fn_pstGetLightExtra(lone), made);

    // A chain of kind-4 lights uses the record of its last light and makes
    // nothing on the way.
    LIG_st_Light* end = set.make(LIG_k_KindLink);
    end->m_pstExtra = LIG_fn_pstCreateLightExtra();
    LIG_st_LightExtra* held = end->m_pstExtra;
    LaOwner endOwner(end);
    LIG_st_Light* middle = set.make(LIG_k_KindLink);
    middle->m_poLink = &endOwner.object;
    middle->m_pstExtra = LIG_fn_pstCreateLightExtra();   // passed by, not used
    LaOwner middleOwner(middle);
    LIG_st_Light* first = set.make(LIG_k_KindLink);
    first->m_poLink = &middleOwner.object;
    EXPECT_EQ(LIG_fn_pstGetLightExtra(first), held);
    EXPECT_EQ(LIG_fn_pstGetOrCreateLightExtra(first), held);
    EXPECT_EQ(first->m_pstExtra, nullptr);

    // A chain ending at a kind-4 light without a record: the new record goes
    // to that light, where both find it.
    LIG_st_Light* bare = set.make(LIG_k_KindLink);
    LaOwner bareOwner(bare);
    LIG_st_Light* attached = set.make(LIG_k_KindLink);
    attached->m_poLink = &bareOwner.object;
    LIG_st_LightExtra* created = LIG_fn_pstGetOrCreateLightExtra(attached);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(bare->m_pstExtra, created);
    EXPECT_EQ(attached->m_pstExtra, nullptr);
    EXPECT_EQ(LIG_fn_pstGetLightExtra(attached), created);

    // Broken walks give null and make nothing: attached to a spot light's
    // object (even one with a record), to an object without a light, and a
    // loop of attachments.
    LIG_st_Light* spot = set.make(LIG_k_KindSpot);
    spot->m_pstExtra = LIG_fn_pstCreateLightExtra();
    LaOwner spotOwner(spot);
    LIG_st_Light* toSpot = set.make(LIG_k_KindLink);
    toSpot->m_poLink = &spotOwner.object;
    OBJ_cl_GameObject lightless{};
    LIG_st_Light* toNothing = set.make(LIG_k_KindLink);
    toNothing->m_poLink = &lightless;
    LIG_st_Light* loopA = set.make(LIG_k_KindLink);
    LIG_st_Light* loopB = set.make(LIG_k_KindLink);
    LaOwner ownerA(loopA), ownerB(loopB);
    loopA->m_poLink = &ownerB.object;
    loopB->m_poLink = &ownerA.object;
    for (LIG_st_Light* broken : {toSpot, toNothing, loopA}) {
        EXPECT_EQ(LIG_fn_pstGetLightExtra(broken), nullptr);
        EXPECT_EQ(LIG_fn_pstGetOrCreateLightExtra(broken), nullptr);
        EXPECT_EQ(broken->m_pstExtra, nullptr);
    }
    // Every record is freed with the light that holds it (LeakSanitizer).
}

}  // namespace
