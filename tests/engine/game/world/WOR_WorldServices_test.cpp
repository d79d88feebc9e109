// What the world asks of the other subsystems: fades and showing, dynamics
// built at activation and the deactivation command, freezing and videos, the
// camera tests over views, the super-texture record, kept sub-worlds,
// environment blending and the safe-data snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/video/VID_Manager.h"
#include "tests/kit/VideoKit.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "tests/kit/Kit.h"
#include "tests/kit/EffectKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;
constexpr float D = worldkit::kRange;

// ---- Fades ---------------------------------------------------------------------------------------
TEST(WorldShow, FadeByteAndCombinedAlpha) {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    EXPECT_EQ(v->m_ucFadeB, 255);   // a new visual is opaque
    v->m_ucFadeA = 200;
    const struct {
        float value;
        uint8_t fade;
    } cases[] = {{0.0f, 0},  {1.0f, 255},  {0.5f, 128},  {-0.25f, 0},
                 {1.75f, 255}, {0.1f, 26}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        GFX_fn_vSetVisualFade(v, c.value);
        EXPECT_EQ(v->m_ucFadeB, c.fade) << c.value;
        EXPECT_EQ(v->m_uwFadeProduct, 200u * c.fade) << c.value;
    }
    GFX_fn_vDestroyVisual(v);
}

// An object with an effect set whose one component is a particle system.
struct EffectObject {
    explicit EffectObject(World& world, float y) {
        o = world.Make(y, false, OBJ_k_Id_Extended | OBJ_k_Id_EffectSet);
        o->m_pstExtended = OBJ_fn_pstNewExtended();
        set = GFX_fn_pstCreateEffectSet(1);
        effectkit::GiveEmitter(&set->m_pstComponents[0]);
        GFX_fn_vRestoreFxParticleBuffers(set);   // its particle buffer, emitting
        o->m_pstExtended->pstEffectSet = set;
    }
    ~EffectObject() {
        GFX_fn_vDestroyEffectSet(set);
        o->m_pstExtended->pstEffectSet = nullptr;
        OBJ_fn_vFreeExtended(o->m_pstExtended);
        o->m_pstExtended = nullptr;
    }
    PAR_st_EffectEmitter* Particles() const { return effectkit::EmitterOf(&set->m_pstComponents[0]); }
    OBJ_cl_GameObject* o;
    GFX_st_EffectSet* set;
};

TEST(WorldShow, ShowingSetsTheMatrixCountAndRestartsTheEffectSet) {
    // The model outlives the world, whose end releases the visuals showing it.
    GRO_st_Model model{};
    World world;
    WOR_cl_World* w = world.w;
    TIM_st_Timer timer{};
    timer.m_dGameTime = 12.7;
    TIM_st_Timer* const savedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;

    // A visual far away enters band 0, hidden; its model has three elements.
    model.m_ucElementCount = 3;
    OBJ_cl_GameObject* far = world.Make(10.0f * D, true);
    far->m_pstVisual->m_pstModel = &model;
    WOR_fn_vAddGameObject(w, far, WOR_k_SlotActive, 0);
    WOR_fn_vHideVisual(far->m_pstVisual);
    EXPECT_EQ(far->m_pstVisual->m_pstInstance, nullptr);

    EffectObject fx(world, 10.0f * D);
    WOR_fn_vAddGameObject(w, fx.o, WOR_k_SlotActive, 0);
    GFX_fn_vFreeFxParticleBuffers(fx.set);
    EXPECT_EQ(fx.Particles()->m_pvBuffer, nullptr);

    // "Always visible" shows both in the same call.
    for (OBJ_cl_GameObject* o : {far, fx.o}) {
        const uint16_t previous = o->m_uwStatus;
        o->m_uwStatus = uint16_t(previous | OBJ_k_St_AlwaysVisible);
        WOR_fn_vChangeObjectTableState(w, o, previous, 1);
        EXPECT_EQ(worldkit::VisibilitySlot(o), WOR_k_SlotActive);
        EXPECT_TRUE(o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2);
    }
    ASSERT_NE(far->m_pstVisual->m_pstInstance, nullptr);
    EXPECT_EQ(far->m_pstVisual->m_pstInstance->m_ucElementCount, 3);
    EXPECT_FALSE(far->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    EXPECT_EQ(far->m_pstVisual->m_ucFadeB, 255);
    EXPECT_EQ(fx.set->m_ulResumeCount, 1u);
    EXPECT_NE(fx.Particles()->m_pvBuffer, nullptr);
    EXPECT_TRUE(fx.Particles()->m_uwFlags & GFX_k_FxParticleBufferPresent);
    EXPECT_EQ(fx.set->m_ulStartTime, 12u);   // the game time, truncated

    // Hiding through the never-visible status frees the buffers again and
    // hides the visual; showing once more restarts the set a second time.
    for (OBJ_cl_GameObject* o : {far, fx.o}) {
        uint16_t previous = o->m_uwStatus;
        o->m_uwStatus = uint16_t((previous & ~OBJ_k_St_AlwaysVisible) | OBJ_k_St_NeverVisible);
        WOR_fn_vChangeObjectTableState(w, o, previous, 1);
        EXPECT_EQ(worldkit::VisibilitySlot(o), WOR_k_SlotNever);
        previous = o->m_uwStatus;
        o->m_uwStatus = uint16_t(previous & ~OBJ_k_St_NeverVisible);
        timer.m_dGameTime = 40.2;
        WOR_fn_vChangeObjectTableState(w, o, previous, 0);
        EXPECT_EQ(worldkit::VisibilitySlot(o), WOR_k_SlotActive);
    }
    EXPECT_EQ(fx.set->m_ulResumeCount, 2u);
    EXPECT_EQ(fx.set->m_ulStartTime, 40u);

    // The table-state nibble is set by the show calls themselves.
    OBJ_cl_GameObject* lone = world.Make(0.0f, true);
    lone->m_pstVisual->m_pstModel = &model;
    WOR_fn_vMakeVisualVisible(lone->m_pstVisual, w, lone);
    EXPECT_EQ(worldkit::VisibilitySlot(lone), 0xE);
    ASSERT_NE(lone->m_pstVisual->m_pstInstance, nullptr);
    EXPECT_EQ(lone->m_pstVisual->m_pstInstance->m_ucElementCount, 3);

    TIM_g_pstTimer = savedTimer;
}

TEST(WorldShow, ALitVisualTakesTheWorldLightsWhenShown) {
    World world;
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* lamp = world.Make(0.0f, false, OBJ_k_Id_Light | OBJ_k_Id_Extended);
    lamp->m_pstExtended = OBJ_fn_pstNewExtended();
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    light->m_ucKind = LIG_k_KindLightsAll;
    light->m_uwFlags = LIG_k_FlagTouchesVisuals;
    lamp->m_pstExtended->pstLight = light;
    WOR_fn_vAddGameObject(w, lamp, WOR_k_SlotActive, 0);

    OBJ_cl_GameObject* lit = world.Make(10.0f * D, true, OBJ_k_Id_LitByLights | OBJ_k_Id_Extended);
    lit->m_pstExtended = OBJ_fn_pstNewExtended();
    GFX_fn_vSetVisualFlags(lit->m_pstVisual, lit->m_pstVisual->m_ulFlags | GFX_k_VisualLitByLights);
    OBJ_cl_GameObject* unlit = world.Make(10.0f * D, true);
    WOR_fn_vAddGameObject(w, lit, WOR_k_SlotActive, 0);
    WOR_fn_vAddGameObject(w, unlit, WOR_k_SlotActive, 0);
    EXPECT_FALSE(GFX_fn_bVisualHasLight(lit->m_pstVisual, light));

    for (OBJ_cl_GameObject* o : {lit, unlit}) {
        const uint16_t previous = o->m_uwStatus;
        o->m_uwStatus = uint16_t(previous | OBJ_k_St_AlwaysVisible);
        WOR_fn_vChangeObjectTableState(w, o, previous, 1);
    }
    EXPECT_TRUE(GFX_fn_bVisualHasLight(lit->m_pstVisual, light));
    EXPECT_FALSE(GFX_fn_bVisualHasLight(unlit->m_pstVisual, light));
    // Hiding takes the visual's lights away.
    WOR_fn_vHideVisual(lit->m_pstVisual);
    EXPECT_FALSE(GFX_fn_bVisualHasLight(lit->m_pstVisual, light));
    EXPECT_TRUE(lit->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);

    WOR_fn_vRemoveGameObject(lit, w);
    WOR_fn_vRemoveGameObject(unlit, w);
    WOR_fn_vRemoveGameObject(lamp, w);
    LIG_fn_vDestroyLight(light);
    for (OBJ_cl_GameObject* o : {lamp, lit}) {
        o->m_pstExtended->pstLight = nullptr;
        OBJ_fn_vFreeExtended(o->m_pstExtended);
        o->m_pstExtended = nullptr;
    }
}

// ---- Dynamics at activation, the command at deactivation -------------------------------------------

TEST(WorldActivation, DynamicsFromTheCollisionModelAndTheDeactivationCommand) {
    World world(false);
    WOR_cl_World* w = world.w;
    PHY_fn_vAllocCommandQueue();
    PHY_fn_vAllocCommandQueue();   // once only
    PHY_st_CommandQueue* queue = PHY_g_pstCommandQueue;
    ASSERT_NE(queue, nullptr);

    PHY_st_DynamicsModel* dynamicsModel = PHY_fn_poNewDynamicsModel(2);
    dynamicsModel->m_uwReferenceCount = 1;   // the collision model's
    COL_st_CollisionModel* collisionModel = COL_fn_pstNewCollisionModel(1);
    collisionModel->m_pstDynamicsModel = dynamicsModel;
    OBJ_st_CollisionObject collision{nullptr, collisionModel};
    OBJ_st_CollisionObject bare{nullptr, nullptr};
    // A collision object needs a world box.
    constexpr OBJ_fl_Identity kCollidable = OBJ_k_Id_CollisionObject | OBJ_k_Id_WorldBox;

    OBJ_cl_GameObject* body = world.Make(0.0f, false, kCollidable);
    body->m_pstCollisionObject = &collision;
    OBJ_cl_GameObject* plain = world.Make(0.0f, false, kCollidable);
    plain->m_pstCollisionObject = &bare;

    WOR_fn_vAddGameObject(w, body, WOR_k_SlotActive, 0);
    WOR_fn_vAddGameObject(w, plain, WOR_k_SlotActive, 0);
    ASSERT_TRUE(body->m_ulIdentity & OBJ_k_Id_Dynamics);
    ASSERT_NE(body->m_pstDynamics, nullptr);
    EXPECT_EQ(body->m_pstDynamics->m_ucKind, PHY_k_DynamicsRigid);
    EXPECT_EQ(body->m_pstDynamics->m_pstModel, dynamicsModel);
    EXPECT_EQ(dynamicsModel->m_uwReferenceCount, 2);
    EXPECT_FALSE(plain->m_ulIdentity & OBJ_k_Id_Dynamics);   // its collision model has no dynamics model

    // A second activation keeps the record it has.
    PHY_st_DynamicsObject* first = body->m_pstDynamics;
    WOR_fn_vDeactivateObject(body, w);
    WOR_fn_vActivateObject(w, body);
    EXPECT_EQ(body->m_pstDynamics, first);
    EXPECT_EQ(dynamicsModel->m_uwReferenceCount, 2);
    // Not recording: the deactivation's command ran at once and activated
    // the record again.
    EXPECT_EQ(body->m_pstDynamics->m_ucFlags & PHY_k_DynamicsActive, PHY_k_DynamicsActive);

    // While the queue records, deactivation appends the command with the object.
    queue->m_ucRecord = 1;
    WOR_fn_vDeactivateObject(body, w);
    WOR_fn_vDeactivateObject(plain, w);
    EXPECT_EQ(body->m_pstDynamics->m_ucFlags & PHY_k_DynamicsActive, 0);   // put to rest
    ASSERT_EQ(queue->m_stWords.m_ulCount, 4u);
    EXPECT_EQ(queue->m_stWords.m_pvData ? BAS_fn_pGetElement(&queue->m_stWords, 1)[0] : 0,
              reinterpret_cast<uintptr_t>(body));
    EXPECT_EQ(BAS_fn_pGetElement(&queue->m_stWords, 3)[0], reinterpret_cast<uintptr_t>(plain));
    queue->m_ucRecord = 0;
    PHY_fn_vFlushCommands();
    EXPECT_EQ(queue->m_ulExecuted, 2u);
    EXPECT_EQ(body->m_pstDynamics->m_ucFlags & PHY_k_DynamicsActive, PHY_k_DynamicsActive);
    EXPECT_EQ(queue->m_stWords.m_ulCount, 0u);

    // An id past the table does nothing and consumes no word.
    EXPECT_EQ(PHY_fn_ulExecuteCommand(PHY_k_CommandCount, nullptr), 0u);

    WOR_fn_vRemoveGameObject(body, w);
    WOR_fn_vRemoveGameObject(plain, w);
    OBJ_fn_vSetDynamics(body, nullptr);
    EXPECT_EQ(dynamicsModel->m_uwReferenceCount, 1);
    body->m_pstCollisionObject = plain->m_pstCollisionObject = nullptr;
    PHY_fn_vReleaseDynamicsModel(dynamicsModel);
    COL_fn_vReleaseCollisionModel(collisionModel);
    PHY_fn_vClosePhysics();
}

// ---- Freeze ----------------------------------------------------------------------------------------
TEST(WorldFreeze, TheMainWorldKeepsRunningAndVideosFollowTheFreeze) {
    World world(false);
    WOR_cl_World* w = world.w;
    w->m_ulKey = 0x5000;
    auto* manager = new WOR_st_WorldManager{};
    manager->m_ulDefaultWorldKey = 0x5000;
    WOR_st_WorldManager* const savedManager = WOR_g_pstWorldManager;
    WOR_g_pstWorldManager = manager;
    auto videos = std::make_unique<videokit::ManagerScope>();
    // The action of the one queued command (for every video), -1 when the
    // queue does not hold exactly one.
    auto queuedAction = [&]() -> long {
        if (videos->CommandCount() != 1) return -1;
        const auto* action = dynamic_cast<const VID_cl_CommandAction*>(videos->get()->m_pCommands);
        return action && action->m_ulHandle == VID_k_AllVideos ? long(action->m_ulAction) : -1;
    };

    WOR_fn_vFreezeWorld(w, 1, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulFreezeRequest, 0u);
    EXPECT_EQ(w->m_stFreezeList.m_ulCount, 0u);
    EXPECT_EQ(videos->CommandCount(), 0u);

    // Another world freezes: every video pauses; the thaw resumes them.
    manager->m_ulDefaultWorldKey = 0x6000;
    WOR_fn_vFreezeWorld(w, 1, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulFreezeRequest, 1u);
    EXPECT_EQ(queuedAction(), long(VID_k_ActionPause));
    WOR_fn_vComputeActivation(w);
    EXPECT_EQ(w->m_ucFreezeMode, 1);
    VID_fn_vManagerPass(videos->get());
    WOR_fn_vFreezeWorld(w, 1, nullptr, 0xFFFFFFFFu);   // already frozen: no second pause
    EXPECT_EQ(videos->CommandCount(), 0u);
    WOR_fn_vFreezeWorld(w, 0, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulFreezeRequest, 2u);
    EXPECT_EQ(queuedAction(), long(VID_k_ActionResume));

    // A world without a key is never mistaken for the main world.
    manager->m_ulDefaultWorldKey = 0xFFFFFFFFu;
    w->m_ulKey = 0xFFFFFFFFu;
    WOR_fn_vComputeActivation(w);
    WOR_fn_vFreezeWorld(w, 1, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulFreezeRequest, 1u);

    videos.reset();
    VID_fn_vPauseAll(0);   // without a manager: nothing
    WOR_g_pstWorldManager = savedManager;
    delete manager;
}

// ---- Camera tests over views -------------------------------------------------------------------
TEST(WorldCameras, MaxProjectedRadius) {
    World world;
    WOR_cl_World* w = world.w;
    WOR_fn_vUpdateCameraRecords(w);   // the kit's camera at the origin, field of view pi / 2: factor 1
    const WOR_st_EffectModel model{50.0f};
    WOR_st_EffectRecord effect{1, &model};
    const MATH_st_Vector point{0.0f, 10.0f, 0.0f};
    float out = -1.0f;
    EXPECT_TRUE(WOR_fn_bGetMaxProjectedRadius(&point, w, &effect, &out));
    EXPECT_NEAR(out, 50.0f / 100.0f, 1e-5f);

    // A second, nearer camera gives the larger value.
    const uint8_t second = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    GFX_st_View* v2 = BAS_fn_pGetElement(&w->mst_Viewports, second)->pstView;
    v2->m_pstCamera->m_stMatrix.T = {0.0f, 5.0f, 0.0f};
    WOR_fn_vSetViewportDrawn(w, second);
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_TRUE(WOR_fn_bGetMaxProjectedRadius(&point, w, &effect, &out));
    EXPECT_NEAR(out, 50.0f / 25.0f, 1e-5f);

    effect.ucEnabled = 0;
    EXPECT_FALSE(WOR_fn_bGetMaxProjectedRadius(&point, w, &effect, &out));
    EXPECT_EQ(out, 0.0f);

    // No drawn camera: false and 0.
    effect.ucEnabled = 1;
    w->m_ulDrawnViewportMask = 0;
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FALSE(WOR_fn_bGetMaxProjectedRadius(&point, w, &effect, &out));
    EXPECT_EQ(out, 0.0f);
}

TEST(WorldCameras, AnyViewFrustum) {
    World world;
    WOR_cl_World* w = world.w;
    WOR_fn_vUpdateCameraRecords(w);
    // The projection looks down the camera's z axis.
    const GEO_st_Box ahead{{-1.0f, -1.0f, 9.0f}, {1.0f, 1.0f, 11.0f}};
    const GEO_st_Box behind{{-1.0f, -1.0f, -11.0f}, {1.0f, 1.0f, -9.0f}};
    const GEO_st_Box beyondFar{{-1.0f, -1.0f, 150.0f}, {1.0f, 1.0f, 160.0f}};
    const GEO_st_Box wide{{-500.0f, -500.0f, 20.0f}, {500.0f, 500.0f, 21.0f}};   // crosses every side plane
    const GEO_st_Box aside{{60.0f, -1.0f, 9.0f}, {70.0f, 1.0f, 11.0f}};

    // Only views that draw into a render target take part.
    WOR_fn_vUpdateViewProjections(w);
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &ahead));
    world.view->m_uwFlags |= GFX_k_ViewRenderTarget;
    EXPECT_TRUE(WOR_fn_bIsInAnyViewFrustum(w, &ahead));
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &behind));
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &beyondFar));
    EXPECT_TRUE(WOR_fn_bIsInAnyViewFrustum(w, &wide));
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &aside));

    // The camera turns round (a half turn about y): what was behind is ahead.
    world.view->m_pstCamera->m_stMatrix.X = {-1.0f, 0.0f, 0.0f};
    world.view->m_pstCamera->m_stMatrix.Z = {0.0f, 0.0f, -1.0f};
    WOR_fn_vUpdateViewProjections(w);
    EXPECT_TRUE(WOR_fn_bIsInAnyViewFrustum(w, &behind));
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &ahead));

    // A camera that takes no part (not drawn) is skipped.
    w->m_ulDrawnViewportMask = 0;
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FALSE(WOR_fn_bIsInAnyViewFrustum(w, &behind));
}

TEST(WorldCameras, SuperTextureRecordFollowsItsViewports) {
    World world;
    WOR_cl_World* w = world.w;
    // A grid of 2 x 2 cells of 5 m: a camera at (1, 2, 3) lies in cell 0 and
    // 3 m or more from the others, beyond the 2 m (0.4 cells) that mark a cell.
    STX_st_RevudOdoruva* grid = STX_fn_poCreate();
    grid->stMax = {10.0f, 10.0f, 10.0f};
    grid->fCellWidth = grid->fCellDepth = 5.0f;
    ASSERT_TRUE(STX_fn_bBuildTiles(grid, 4));
    TIM_st_Timer* const savedTimer = TIM_g_pstTimer;
    TIM_st_Timer timer{};
    timer.m_ulFrameCounter = 77;
    TIM_g_pstTimer = &timer;
    auto marked = [grid] {
        uint32_t m = 0;
        for (uint32_t i = 0; i < 4; ++i) m = m * 10 + (grid->pstCells[i].ulLastUse == TIM_g_pstTimer->m_ulFrameCounter);
        return m;
    };
    WOR_fn_vUpdateRevudOdoruva(w);   // no grid yet: nothing
    w->m_pvSuperTexture = grid;
    world.view->m_pstCamera->m_stMatrix.T = {1.0f, 2.0f, 3.0f};
    WOR_fn_vUpdateRevudOdoruva(w);
    EXPECT_EQ(marked(), 0u);   // the view does not drive the grid
    world.view->m_uwFlags |= GFX_k_ViewSuperTexture;
    WOR_fn_vUpdateRevudOdoruva(w);
    EXPECT_EQ(marked(), 1000u);
    // Only the current world's grid is marked.
    timer.m_ulFrameCounter = 78;
    WOR_g_pstCurrentWorld = nullptr;
    WOR_fn_vUpdateRevudOdoruva(w);
    EXPECT_EQ(marked(), 0u);
    WOR_g_pstCurrentWorld = w;
    w->m_pvSuperTexture = nullptr;
    STX_fn_vDelete(grid);
    TIM_g_pstTimer = savedTimer;
}

// ---- Safe data ---------------------------------------------------------------------------------
TEST(WorldSafeData, ClassDistanceAndBoxFromTheSnapshot) {
    World world(false);
    OBJ_cl_GameObject* o = world.Make(0.0f, true);   // live at the origin
    o->m_ulSafeDataEntry = SAF_k_NoEntry;
    const MATH_st_Vector point{0.0f, 0.0f, 0.0f};
    EXPECT_EQ(WOR_fn_pGetObjectBox(o, true), nullptr);
    EXPECT_FALSE(WOR_fn_bIsWithinClassDistance(o, true, &point, 1e30f));   // no entry in the snapshot
    EXPECT_TRUE(WOR_fn_bIsWithinClassDistance(o, false, &point, 1.0f));
    EXPECT_EQ(o->m_pstVisual->m_fLodMetric, 0.0f);

    SAF_fn_vCreateBuffer();
    SAF_fn_vResetBuffer();
    ASSERT_TRUE(SAF_fn_bStoreObjectOnce(o));
    SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(o);
    ASSERT_NE(e, nullptr);
    e->stBox = {{3.0f, 4.0f, -1.0f}, {5.0f, 6.0f, 1.0f}};   // the snapshot's box: 5 units away
    EXPECT_EQ(WOR_fn_pGetObjectBox(o, true), &e->stBox);
    EXPECT_TRUE(WOR_fn_bIsWithinClassDistance(o, true, &point, 25.5f));
    EXPECT_FALSE(WOR_fn_bIsWithinClassDistance(o, true, &point, 24.5f));
    float stored;
    std::memcpy(&stored, &e->ulDistance, sizeof(stored));
    EXPECT_FLOAT_EQ(stored, 25.0f);
    // Inside the box the distance is 0.
    const MATH_st_Vector inside{4.0f, 5.0f, 0.0f};
    EXPECT_TRUE(WOR_fn_bIsWithinClassDistance(o, true, &inside, 1e-6f));

    // The thread's flag decides which world it sees.
    EXPECT_EQ(WOR_fn_poGetThreadWorld(), WOR_g_pstCurrentWorld);
    SAF_g_lThreadReadsSafeData = -1;
    EXPECT_EQ(WOR_fn_poGetThreadWorld(), WOR_g_pstCurrentWorld);   // the snapshot holds no world
    SAF_fn_vStoreSafeData(WOR_g_pstCurrentWorld);
    WOR_cl_World* copy = WOR_fn_poGetThreadWorld();
    EXPECT_NE(copy, WOR_g_pstCurrentWorld);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_ulKey, WOR_g_pstCurrentWorld->m_ulKey);
    SAF_g_lThreadReadsSafeData = 0;
    EXPECT_EQ(WOR_fn_poGetThreadWorld(), WOR_g_pstCurrentWorld);
    SAF_fn_vEndDraw();
    SAF_fn_vDestroyBuffer();
}

// ---- Kept sub-worlds and environments -------------------------------------------------------------
TEST(WorldHosts, KeepInHostWorldByKind) {
    World world(false);
    WOR_cl_World* current = world.w;
    WOR_cl_World* target = WOR_fn_poNewWorld(0);
    WOR_cl_World* next = WOR_fn_poNewWorld(0);
    auto* manager = new WOR_st_WorldManager{};
    WOR_st_WorldManager* const savedManager = WOR_g_pstWorldManager;
    WOR_g_pstWorldManager = manager;
    manager->m_poSwitchTarget = target;
    manager->m_poNextMainWorld = next;

    WOR_cl_World* sub[4];
    for (uint32_t kind = 0; kind < 4; ++kind) sub[kind] = WOR_fn_poNewWorld(kind);
    for (WOR_cl_World* s : sub) WOR_fn_vKeepInHostWorld(s);
    WOR_fn_vKeepInHostWorld(sub[1]);   // once only

    auto kept = [](WOR_cl_World* host) {
        std::vector<WOR_cl_World*> v;
        for (uint32_t i = 0; i < host->m_stKeptSubWorlds.m_ulCount; ++i)
            v.push_back(*BAS_fn_pGetElement(&host->m_stKeptSubWorlds, i));
        return v;
    };
    EXPECT_EQ(kept(current), std::vector<WOR_cl_World*>{sub[1]});
    EXPECT_EQ(kept(target), (std::vector<WOR_cl_World*>{sub[2], sub[3]}));   // the switch target first
    EXPECT_TRUE(kept(next).empty());

    // Without a switch target the next main world hosts kinds 2 and 3.
    manager->m_poSwitchTarget = nullptr;
    WOR_fn_vKeepInHostWorld(sub[3]);
    EXPECT_EQ(kept(next), std::vector<WOR_cl_World*>{sub[3]});
    // Without either, nothing happens.
    manager->m_poNextMainWorld = nullptr;
    WOR_cl_World* lonely = WOR_fn_poNewWorld(2);
    WOR_fn_vKeepInHostWorld(lonely);

    WOR_g_pstWorldManager = savedManager;
    delete manager;
    for (WOR_cl_World* s : sub) WOR_fn_vFreeWorldRecord(s);
    WOR_fn_vFreeWorldRecord(lonely);
    WOR_fn_vFreeWorldRecord(target);
    WOR_fn_vFreeWorldRecord(next);
}

TEST(WorldEnvironment, BlendOfTwoHolders) {
    World world(false);
    WOR_st_EnvironmentHolder* a = GDRV_fn_pstNewLocalEnvironment();
    WOR_st_EnvironmentHolder* b = GDRV_fn_pstNewLocalEnvironment();
    a->m_uwReferenceCount = b->m_uwReferenceCount = 1;
    for (int slot = 0; slot < 6; ++slot)
        for (int c = 0; c < 4; ++c) {
            a->m_pstEnvironment->stAmbient.m_aafColors[slot][c] = 0.0f;
            b->m_pstEnvironment->stAmbient.m_aafColors[slot][c] = float(slot + 1);
        }
    WOR_fn_vBlendEnvironments(a, b, 0.25f);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_FLOAT_EQ(WOR_fn_pGetEnvironmentColor(world.w, uint32_t(slot))[2], 0.25f * float(slot + 1));
    // The holders themselves are left as they were.
    EXPECT_EQ(a->m_pstEnvironment->stAmbient.m_aafColors[3][0], 0.0f);
    // Blending into the current holder itself works in place.
    WOR_st_EnvironmentHolder* current = world.w->m_stSettings.pstCurrentHolder;
    WOR_fn_vBlendEnvironments(current, b, 1.0f);
    EXPECT_FLOAT_EQ(WOR_fn_pGetEnvironmentColor(world.w, 5)[0], 6.0f);
    GDRV_fn_vReleaseLocalEnvironment(a);
    GDRV_fn_vReleaseLocalEnvironment(b);
}

// ---- Slot records -------------------------------------------------------------------------------
TEST(WorldSlotRecords, ReleaseKeepsTheListUntilTheLastHolderLetsGo) {
    World world(false);
    OBJ_cl_GameObject* a = world.Make(0.0f);
    OBJ_cl_GameObject* b = world.Make(0.0f);
    WOR_st_SlotRecord* r = WOR_fn_pstNewSlotRecord(4, 3);
    r->m_uwReferenceCount = 2;
    r->m_apoObjects[0] = a;
    r->m_apoObjects[2] = b;   // the middle entry is gone
    OBJ_fn_vAddReference(a);
    OBJ_fn_vAddReference(b);

    // Another holder remains: the list is tidied, the objects kept.
    WOR_fn_vReleaseSlotRecord(r);
    EXPECT_EQ(r->m_uwReferenceCount, 1);
    ASSERT_EQ(r->m_uwObjectCount, 2);
    EXPECT_EQ(r->m_apoObjects[0], a);
    EXPECT_EQ(r->m_apoObjects[1], b);
    EXPECT_EQ(a->m_uwReferenceCount, 2);

    // The last holder: every object of the list is released, the record freed.
    WOR_fn_vReleaseSlotRecord(r);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
    WOR_fn_vReleaseSlotRecord(nullptr);
}

}  // namespace
