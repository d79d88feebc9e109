// Hidden objects of the effects table give back the particles of effect sets
// that have gone undrawn for more than ten frames; nothing else is touched.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/world/detail/WOR_EffectsStep.h"
#include "tests/kit/EffectKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;

// Swaps the global timer for a local one with a chosen frame counter. The member initializer of
// saved runs before the constructor body, so it still holds the previous pointer, which the
// destructor puts back.
struct UndrawnTimer {
    TIM_st_Timer timer{};
    TIM_st_Timer* saved = TIM_g_pstTimer;
    explicit UndrawnTimer(uint32_t frame) {
        timer.m_ulFrameCounter = frame;
        TIM_g_pstTimer = &timer;
    }
    ~UndrawnTimer() { TIM_g_pstTimer = saved; }
};

// A set of one particle system with live particles and one trail.
struct UndrawnObject {
    OBJ_cl_GameObject* object = nullptr;
    GFX_st_EffectSet* set = nullptr;

    explicit UndrawnObject(World& world) {
        object = world.Make(2.0f, false, OBJ_k_Id_Extended | OBJ_k_Id_EffectSet);
        object->m_pstExtended = OBJ_fn_pstNewExtended();
        set = GFX_fn_pstCreateEffectSet(2);
        object->m_pstExtended->pstEffectSet = set;
        // Nine live particles are the starting count, so a case that expects 9 means the set was
        // left alone.
        effectkit::GiveEmitter(&set->m_pstComponents[0], 9);
        TRL_st_Trail trail;
        TRL_fn_vInitTrail(&trail);
        GFX_st_EffectComponent t;
        GFX_fn_vInitEffectComponent(&t);
        t.m_ulKind = GFX_k_FxKindTrail;
        t.m_pvPayload = &trail;
        GFX_fn_vCopyEffectComponent(&set->m_pstComponents[1], &t);
        const MATH_st_Vector p{1.0f, 2.0f, 3.0f};
        // The position goes in through the payload of the set's own component, after the copy,
        // because TrailKept() reads it back from there.
        TRL_fn_vPushTrailPosition(static_cast<TRL_st_Trail*>(set->m_pstComponents[1].m_pvPayload), &p);
    }
    // The set goes first, then the extended record that points to it. The pointer and both
    // identity bits are cleared because the object outlives this fixture and must not lead to
    // freed memory.
    ~UndrawnObject() {
        GFX_fn_vDestroyEffectSet(set);
        OBJ_fn_vFreeExtended(object->m_pstExtended);
        object->m_pstExtended = nullptr;
        object->m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_EffectSet);
    }
    UndrawnObject(const UndrawnObject&) = delete;
    UndrawnObject& operator=(const UndrawnObject&) = delete;

    uint32_t Live() const {
        return effectkit::EmitterOf(&set->m_pstComponents[0])->m_uwLiveCount;
    }
    // The y of the pushed position is 2, exactly representable, so a plain comparison tells
    // whether the history survived.
    bool TrailKept() const {
        return static_cast<TRL_st_Trail*>(set->m_pstComponents[1].m_pvPayload)->m_stHistory.m_astPositions[0].y == 2.0f;
    }
};

TEST(WorldUndrawnEffects, HiddenSetsUndrawnForMoreThanTenFramesLoseTheirParticles) {
    struct Case {
        const char* what;
        uint16_t status;
        uint8_t runtime;
        uint32_t lastDrawn;
        uint32_t frame;
        uint32_t liveAfter;
    };
    // Ages are unsigned differences: 111 - 100 = 11 empties the set, while 110 - 100 = 10 does
    // not. Across the wrap, 5 - 0xFFFFFFF0 gives 21 and 5 - 0xFFFFFFFC gives 9. The last two rows
    // are 500 frames old, so only the flags can spare them.
    const Case cases[] = {
        {"eleven frames", OBJ_k_St_CreatedForAI, 0, 100, 111, 0},
        {"exactly ten frames", OBJ_k_St_CreatedForAI, 0, 100, 110, 9},
        {"the counter wrapped", OBJ_k_St_CreatedForAI, 0, 0xFFFFFFF0u, 5, 0},
        {"wrapped, within ten", OBJ_k_St_CreatedForAI, 0, 0xFFFFFFFCu, 5, 9},
        {"visible", OBJ_k_St_CreatedForAI, OBJ_k_Rt_Visible2, 0, 500, 9},
        {"without status 0x0004", 0, 0, 0, 500, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world(false);
        UndrawnObject fx(world);
        WOR_fn_vAddGameObject(world.w, fx.object, WOR_k_SlotActive, WOR_k_SlotInactive);
        WOR_fn_vUpdateGameObjectTable(world.w);
        // Flags are or-ed in after the object has entered the tables, so bits it already carries
        // stay set.
        fx.object->m_uwStatus = static_cast<uint16_t>(fx.object->m_uwStatus | c.status);
        fx.object->m_ucRuntimeFlags = static_cast<uint8_t>(fx.object->m_ucRuntimeFlags | c.runtime);
        fx.set->m_ulLastDrawnFrame = c.lastDrawn;
        // Declared last, so the global timer is restored before the object and the world are torn
        // down.
        UndrawnTimer timer(c.frame);
        WOR_fn_vUpdateSpecialEffects(world.w, 0.0f);
        EXPECT_EQ(fx.Live(), c.liveAfter);
        EXPECT_TRUE(fx.TrailKept());   // only particle systems are emptied
    }
}

}  // namespace
