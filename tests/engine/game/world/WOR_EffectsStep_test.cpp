// The world's special-effects step: which effect sets it advances and what
// advancing does to their components.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/world/detail/WOR_EffectsStep.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/EffectKit.h"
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
        // A running emitter with live particles (a one-shot one unless the
        // flag says it keeps them) and no particle buffer to advance.
        TRL_st_Trail trail;
        TRL_fn_vInitTrail(&trail);
        effectkit::GiveEmitter(&set->m_pstComponents[0], 7, modelFirstFlag);
        Give(&set->m_pstComponents[1], GFX_k_FxKindTrail, &trail);
        GFX_fn_vBindFxSetLocal(set, OBJ_fn_pstPositionVector(object));
        GFX_fn_vStartStopEffectSet(set, true);
        set->m_pstComponents[0].m_ulFlags =
            (set->m_pstComponents[0].m_ulFlags & ~GFX_k_FxCompStartRequested) | GFX_k_FxCompRunning;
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
        return effectkit::EmitterOf(&set->m_pstComponents[0])->m_uwLiveCount;
    }
    const TRL_st_Trail* Trail() const { return static_cast<TRL_st_Trail*>(set->m_pstComponents[1].m_pvPayload); }
    // The trail took a position of the object (all start at the origin).
    bool TrailPlaced() const { return Trail()->m_stHistory.m_astPositions[0].y != 0.0f; }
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
        EXPECT_EQ(fx.TrailPlaced(), c.trailPlaced);
        if (c.trailPlaced) {
            EXPECT_FLOAT_EQ(fx.Trail()->m_stHistory.m_astPositions[0].y, 3.0f);
            EXPECT_FLOAT_EQ(fx.set->m_stBox.stMax.y, 3.0f);   // the set's box grew by the pushed position
        }
        world.w->m_ucFreezeMode = 0;
    }
}

// The draw records its frame in the sets of the visible section only; the
// emptying of undrawn sets then leaves a drawn one alone.
TEST(WorldSpecialEffects, TheDrawRecordsItsFrameInTheVisibleSets) {
    TIM_st_Timer timer{};
    TIM_st_Timer* saved = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    World world(false);
    WsfxObject shown(world, 1.0f, 1), hidden(world, 2.0f, 1);
    WOR_fn_vAddGameObject(world.w, shown.object, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(world.w, hidden.object, WOR_k_SlotActive, WOR_k_SlotInactive);
    WOR_fn_vUpdateVisibleTables();
    timer.m_ulFrameCounter = 500;
    WOR_fn_vRecordDrawnEffects(world.w);
    EXPECT_EQ(shown.set->m_ulLastDrawnFrame, 500u);
    EXPECT_EQ(hidden.set->m_ulLastDrawnFrame, 0u);
    // Five frames later the drawn set is not an undrawn one; the hidden one is.
    EXPECT_FALSE(GFX_fn_bEffectSetUndrawnFor(shown.set, 505, WOR_k_EffectUndrawnFrames));
    EXPECT_TRUE(GFX_fn_bEffectSetUndrawnFor(hidden.set, 505, WOR_k_EffectUndrawnFrames));
    WOR_fn_vRecordDrawnEffects(nullptr);
    TIM_g_pstTimer = saved;
}

TEST(WorldSpecialEffects, AWorldWithoutSectionsOrNoWorldIsLeftAlone) {
    WOR_fn_vUpdateSpecialEffects(nullptr, 0.1f);
    World world(false);
    WsfxObject fx(world, 1.0f, 0);
    WOR_fn_vAddGameObject(world.w, fx.object, WOR_k_SlotActive, WOR_k_SlotActive);
    // The visible sections are built by the visible-table pass; before it nothing runs.
    WOR_fn_vUpdateSpecialEffects(world.w, 0.1f);
    EXPECT_EQ(fx.Live(), 7u);
    EXPECT_FALSE(fx.TrailPlaced());
}

// What the last frame's writers left in the two rings, to see whether the
// step touched them; restored to empty rings at the end.
struct WsfxRings {
    WsfxRings() {
        GDRV_st_StreamGeometry* ring = PAR_fn_pstVertexRingA();
        ring->m_ulWriteOffsetA = 48;
        ring->m_ulWriteOffsetB = 96;
        ring->m_lFillStartB = 7;
        PAR_fn_pstVertexRingB()->m_lWriteOffset = 7;
    }
    ~WsfxRings() {
        *PAR_fn_pstVertexRingA() = {};
        *PAR_fn_pstVertexRingB() = {};
    }
    WsfxRings(const WsfxRings&) = delete;
    WsfxRings& operator=(const WsfxRings&) = delete;
};

TEST(WorldSpecialEffects, TheRingsAreBegunAndEndedOnlyAroundANonEmptyEffectsSection) {
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "an effect set is visible" : "the effects section is empty");
        World world(false);
        WsfxObject fx(world, 3.0f, 0);
        WOR_fn_vAddGameObject(world.w, fx.object, WOR_k_SlotActive, visible ? WOR_k_SlotActive : WOR_k_SlotInactive);
        WOR_fn_vUpdateVisibleTables();
        WsfxRings rings;
        WOR_fn_vUpdateSpecialEffects(world.w, 0.1f);
        const GDRV_st_StreamGeometry* ring = PAR_fn_pstVertexRingA();
        // Begun: write positions back to 0 and a lock taken at them;
        // untouched: as the last frame left them.
        EXPECT_EQ(ring->m_ulWriteOffsetA, visible ? 0u : 48u);
        EXPECT_EQ(ring->m_ulWriteOffsetB, visible ? 0u : 96u);
        EXPECT_EQ(ring->m_lFillStartB, visible ? 0 : 7);
        // Ended: nothing stays locked for Draw.
        EXPECT_EQ(ring->m_pvLockedA, nullptr);
        EXPECT_EQ(ring->m_pvLockedB, nullptr);
        // The trails' shared stream (no buffer here): its lock was tried and
        // failed (offset -1) only when the section had a set to update.
        EXPECT_EQ(PAR_fn_pstVertexRingB()->m_lWriteOffset, visible ? -1 : 7);
        EXPECT_EQ(PAR_fn_pstVertexRingB()->m_pvData, nullptr);
    }
}

// The marks' vertex pass needs its buffers: a driver with its device.
class WorldImpactPass : public driverkit::DriverTest {};

TEST_F(WorldImpactPass, AFrozenWorldBuildsNoImpactVerticesAndTheStepIsClamped) {
    ASSERT_TRUE(create());
    struct Case {
        const char* what;
        uint8_t frozen;
        float frameTime;
        float lifeAfter;
        uint32_t bufferAfter;
    };
    const Case cases[] = {
        {"frozen: the marks wait", 1, 0.1f, 1.0f, 0},
        {"running", 0, 0.1f, 0.9f, 1},
        {"a long frame ages by at most the clamp", 0, 3.0f, 1.0f - WOR_k_MaxEffectStep, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMP_st_ImpactManager* saved = IMP_g_pstManager;
        IMP_g_pstManager = IMP_fn_pstCreateManager();
        GFX_st_Visual* owner = GFX_fn_pstCreateVisual();
        owner->m_ucSeenCountdown = 255;
        const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 1.0f, 0.5f, 0, 0);
        const int32_t mark = IMP_fn_lAllocImpact(IMP_g_pstManager, owner, type, true, 0);
        World world(false);
        world.w->m_ucFreezeMode = c.frozen;
        WOR_fn_vUpdateSpecialEffects(world.w, c.frameTime);
        ASSERT_EQ(IMP_g_pstManager->m_ulLive, 1u);
        EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&IMP_g_pstManager->m_stImpacts, uint32_t(mark))->m_fLife, c.lifeAfter);
        EXPECT_EQ(IMP_g_pstManager->m_ulBuffer, c.bufferAfter);
        world.w->m_ucFreezeMode = 0;
        IMP_fn_vDestroyManager(IMP_g_pstManager);
        IMP_g_pstManager = saved;
        GFX_fn_vDestroyVisual(owner);
    }
}

}  // namespace
