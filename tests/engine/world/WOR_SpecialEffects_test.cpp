// The world's special-effects step: which effect sets it advances and what
// advancing does to their components.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/GFX/GFX_EffectSet.h"
#include "engine/world/WOR_SpecialEffects.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;

// An object holding an effect set of one stop-on-request particle system
// with live particles and one trail, both asked to start, bound to the
// object's position.
struct WsfxObject {
    OBJ_cl_GameObject* object = nullptr;
    GFX_st_EffectSet* set = nullptr;

    WsfxObject(World& world, float y, uint8_t modelFirstFlag) {
        object = world.Make(y, false, OBJ_k_Id_Extended | OBJ_k_Id_EffectSet);
        object->m_pstExtended = OBJ_fn_pstNewExtended();
        set = GFX_fn_pstCreateEffectSet(2);
        object->m_pstExtended->pstEffectSet = set;
        GFX_st_EffectParticles particles{};
        particles.m_ulLiveCount = 7;
        particles.m_ucModelFirstFlag = modelFirstFlag;
        GFX_st_EffectTrail trail{};
        Give(&set->m_pstComponents[0], GFX_k_FxKindParticles, &particles);
        Give(&set->m_pstComponents[1], GFX_k_FxKindTrail, &trail);
        GFX_fn_vBindFxSetLocal(set, OBJ_fn_pstPositionVector(object));
        GFX_fn_vStartStopEffectSet(set, true);
    }
    ~WsfxObject() {
        GFX_fn_vDestroyEffectSet(set);
        OBJ_fn_vFreeExtended(object->m_pstExtended);
        object->m_pstExtended = nullptr;
        object->m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_EffectSet);
    }
    WsfxObject(const WsfxObject&) = delete;
    WsfxObject& operator=(const WsfxObject&) = delete;

    static void Give(GFX_st_EffectComponent* c, uint32_t kind, void* payload) {
        GFX_st_EffectComponent t;
        GFX_fn_vInitEffectComponent(&t);
        t.m_ulKind = kind;
        t.m_pvPayload = payload;
        GFX_fn_vCopyEffectComponent(c, &t);
    }
    uint32_t Live() const {
        return static_cast<GFX_st_EffectParticles*>(set->m_pstComponents[0].m_pvPayload)->m_ulLiveCount;
    }
    const GFX_st_EffectTrail* Trail() const {
        return static_cast<GFX_st_EffectTrail*>(set->m_pstComponents[1].m_pvPayload);
    }
};

TEST(WorldSpecialEffects, OnlyVisibleSetsAdvanceAndStopTheirFlaggedParticles) {
    struct Case {
        const char* what;
        bool visible;
        uint8_t modelFirstFlag;
        bool frozen;
        uint32_t liveAfter;    // particles left after the step
        bool trailPlaced;      // the trail took the object's position
    };
    const Case cases[] = {
        {"visible set", true, 0, false, 0, true},
        {"model keeps its particles", true, 1, false, 7, true},
        {"set of a hidden object", false, 0, false, 7, false},
        {"frozen world still places and stops", true, 0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world(false);
        WsfxObject fx(world, 3.0f, c.modelFirstFlag);
        WOR_fn_vAddGameObject(world.w, fx.object, WOR_k_SlotActive, c.visible ? WOR_k_SlotActive : WOR_k_SlotInactive);
        WOR_fn_vUpdateVisibleTables();
        world.w->m_ucFreezeMode = c.frozen ? 1 : 0;
        WOR_fn_vUpdateSpecialEffects(world.w, 0.5f);
        EXPECT_EQ(fx.Live(), c.liveAfter);
        EXPECT_EQ(fx.Trail()->m_ucHasHistory != 0, c.trailPlaced);
        if (c.trailPlaced) {
            EXPECT_FLOAT_EQ(fx.Trail()->m_stNewest.y, 3.0f);
            EXPECT_FLOAT_EQ(fx.set->m_stBox.stMax.y, 3.0f);   // the set's box grew by the pushed position
        }
        world.w->m_ucFreezeMode = 0;
    }
}

TEST(WorldSpecialEffects, AWorldWithoutSectionsOrNoWorldIsLeftAlone) {
    WOR_fn_vUpdateSpecialEffects(nullptr, 0.1f);
    World world(false);
    WsfxObject fx(world, 1.0f, 0);
    WOR_fn_vAddGameObject(world.w, fx.object, WOR_k_SlotActive, WOR_k_SlotActive);
    // The visible sections are built by the visible-table pass; before it nothing runs.
    WOR_fn_vUpdateSpecialEffects(world.w, 0.1f);
    EXPECT_EQ(fx.Live(), 7u);
    EXPECT_EQ(fx.Trail()->m_ucHasHistory, 0);
}

}  // namespace
