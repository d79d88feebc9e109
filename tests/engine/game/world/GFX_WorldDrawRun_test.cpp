// A world's draw list at run time: the frame divisor, the view order of a
// build, the HDR list without a display view, the pushers, the frame's
// lights, and on the in-memory device one scene and one present per frame
// however many views (render-to-texture ones included) are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/detail/GFX_WorldDrawCommands.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tests/engine/game/world/DrawListKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;

GFX_st_View* AddSizedView(WOR_cl_World* w, uint16_t flags, uint8_t priority = 0) {
    const uint8_t index = w->uc_CreateViewport(0, 0, 1, 1, priority, 0);
    GFX_st_View* v = BAS_fn_pGetElement(&w->mst_Viewports, index)->pstView;
    v->m_uwFlags |= flags;
    GFX_fn_vSetViewArea(v, 0, 0, 640, 480);
    return v;
}

// The frame clock the divisor reads, the test's own for its lifetime.
class FrameClock {
public:
    FrameClock() : m_saved(TIM_g_pstTimer) { TIM_g_pstTimer = &m_timer; }
    ~FrameClock() { TIM_g_pstTimer = m_saved; }
    void set(uint32_t frame) { m_timer.m_ulFrameCounter = frame; }
    void step(float seconds) { m_timer.m_fRawFrameDelta = seconds; }

private:
    TIM_st_Timer m_timer{};
    TIM_st_Timer* m_saved;
};

GFX_st_DrawCommand RunCommand(GFX_tdpfn_DrawCommand callback, const GFX_st_View* view, uintptr_t a3 = 0,
                           uintptr_t a4 = 0) {
    return {callback, {reinterpret_cast<uintptr_t>(view), 0, a3, a4}};
}

TEST(WorldDrawRun, AViewOfDivisorThreeIsDrawnOnFramesZeroThreeAndSixItsCommandsAnsweringOneOtherwise) {
    FrameClock clock;
    World world(false);
    GFX_st_View* view = AddSizedView(world.w, 0x0001);
    view->m_ucFrameDivisor = 3;
    GFX_st_DrawCommand begin = RunCommand(GFX_fn_bBeginViewCommand, view);
    GFX_st_DrawCommand gather = RunCommand(GFX_fn_bGatherViewCommand, view, 1, GFX_k_GatherFromSnapshot);
    GFX_st_DrawCommand render = RunCommand(GFX_fn_bRenderViewCommand, view, GFX_k_PassSetView);
    std::vector<uint32_t> drawn;
    for (uint32_t frame = 0; frame <= 7; ++frame) {
        clock.set(frame);
        const uint32_t before = GFX_g_stDrawListCounts.m_ulViewRenders;
        uint8_t r = begin.pfnCallback(world.w, &begin, 1);
        r = gather.pfnCallback(world.w, &gather, r);
        r = render.pfnCallback(world.w, &render, r);
        EXPECT_EQ(r, 1) << "frame " << frame;
        if (GFX_g_stDrawListCounts.m_ulViewRenders != before) drawn.push_back(frame);
    }
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 3, 6}));
    // Off its frames a view's commands answer 1 even with no size, and on
    // them the size silences the rest.
    view->m_uwWidth = 0;
    clock.set(4);
    EXPECT_EQ(begin.pfnCallback(world.w, &begin, 1), 1);
    clock.set(6);
    EXPECT_EQ(begin.pfnCallback(world.w, &begin, 1), 0);
    EXPECT_EQ(render.pfnCallback(world.w, &render, 0), 0);
}

// A view's render-flag bit 0 is its no-shadow bit: the begin clears the
// renderer's switch, the gather sets it from the view.
TEST(WorldDrawRun, AViewsNoShadowBitSetsTheRenderersSwitchAtItsGather) {
    FrameClock clock;
    World world(false);
    GFX_st_View* view = AddSizedView(world.w, 0x0001);
    GFX_st_DrawCommand begin = RunCommand(GFX_fn_bBeginViewCommand, view);
    GFX_st_DrawCommand gather = RunCommand(GFX_fn_bGatherViewCommand, view, 1, GFX_k_GatherFromSnapshot);
    for (const bool noShadow : {true, false}) {
        SCOPED_TRACE(noShadow);
        if (noShadow) view->m_ulRenderFlags |= GFX_k_ViewRenderNoShadows;
        else view->m_ulRenderFlags &= ~GFX_k_ViewRenderNoShadows;
        GDRV_g_bNoShadowPass = 1;
        EXPECT_EQ(begin.pfnCallback(world.w, &begin, 1), 1);
        EXPECT_EQ(GDRV_g_bNoShadowPass, 0);
        EXPECT_EQ(gather.pfnCallback(world.w, &gather, 1), 1);
        EXPECT_EQ(GDRV_g_bNoShadowPass, noShadow ? 1 : 0);
    }
    GDRV_g_bNoShadowPass = 0;
}

// A view's render commands light and fog its draws with the world's
// time-of-day environment, or with the renderer's own for a world without
// one, and leave the renderer with its own afterwards.
GDRV_st_Environment* g_pstEnvironmentAtDraw;
void RecordEnvironment() { g_pstEnvironmentAtDraw = GDRV_g_pstRenderer->m_pstEnvironment; }

TEST(WorldDrawRun, AViewIsDrawnInItsWorldsEnvironmentAndTheRendererGetsItsOwnBack) {
    World world(false);
    drawlistkit::RendererContext context;
    drawlistkit::HdrSwitch hdr(1);
    GFX_st_View* view = AddSizedView(world.w, 0x0001);
    GDRV_st_Environment own{};
    WOR_st_EnvironmentHolder holder{};
    holder.m_pstEnvironment = &own;
    WOR_st_EnvironmentHolder* const savedHolder = world.w->m_stSettings.pstCurrentHolder;
    const auto savedView = GFX_g_stServices.m_pfnRenderView;
    const auto savedFrame = GFX_g_stServices.m_pfnRenderFrame;
    GFX_g_stServices.m_pfnRenderView = [](uint32_t, uint32_t) { RecordEnvironment(); };
    GFX_g_stServices.m_pfnRenderFrame = [](GFX_st_View*, GFX_st_View*) { RecordEnvironment(); };
    const GFX_st_DrawCommand commands[] = {RunCommand(GFX_fn_bRenderViewCommand, view, GFX_k_PassSetView),
                                           RunCommand(GFX_fn_bRenderViewCommandB, view),
                                           {GFX_fn_bDrawViewCommand, {reinterpret_cast<uintptr_t>(view),
                                                                      reinterpret_cast<uintptr_t>(view), 0, 0}}};
    for (const GFX_st_DrawCommand& c : commands)
        for (WOR_st_EnvironmentHolder* h : {&holder, static_cast<WOR_st_EnvironmentHolder*>(nullptr)}) {
            SCOPED_TRACE(h ? "a world with its environment" : "a world without one");
            GFX_st_DrawCommand command = c;
            world.w->m_stSettings.pstCurrentHolder = h;
            context->m_pstEnvironment = nullptr;
            g_pstEnvironmentAtDraw = nullptr;
            EXPECT_EQ(command.pfnCallback(world.w, &command, 1), 1);
            EXPECT_EQ(g_pstEnvironmentAtDraw, h ? &own : &GDRV_g_stEnvironment);
            EXPECT_EQ(context->m_pstEnvironment, &GDRV_g_stEnvironment);
        }
    world.w->m_stSettings.pstCurrentHolder = savedHolder;
    GFX_g_stServices.m_pfnRenderView = savedView;
    GFX_g_stServices.m_pfnRenderFrame = savedFrame;
}

// The build's sort: up to 59 views the exchange sort (equal priorities in
// the order its swaps leave), from 60 the stable radix sort.
TEST(WorldDrawRun, FiftyNineViewsSortByExchangeAndSixtyByRadix) {
    const auto key = [](const void* record) {
        return 255u - ((*static_cast<GFX_st_View* const*>(record))->m_ucProperty & 0xFu);
    };
    for (uint32_t count : {59u, 60u}) {
        SCOPED_TRACE(count);
        std::vector<GFX_st_View> records(count);
        std::vector<GFX_st_View*> views;
        for (uint32_t i = 0; i < count; ++i) {
            records[i].m_ucProperty = static_cast<uint8_t>(0x30 | (i % 3));   // the high nibble is not the priority
            views.push_back(&records[i]);
        }
        std::vector<GFX_st_View*> stable = views;
        std::stable_sort(stable.begin(), stable.end(), [](const GFX_st_View* a, const GFX_st_View* b) {
            return (a->m_ucProperty & 0xF) > (b->m_ucProperty & 0xF);
        });
        std::vector<GFX_st_View*> exchange = views;
        BAS_fn_vSortSmall(exchange.data(), sizeof(GFX_st_View*), count, key);
        ASSERT_NE(exchange, stable) << "the pattern must tell the two sorts apart";

        GFX_fn_vSortViewsByPriority(views.data(), count);
        EXPECT_EQ(views, count <= 59 ? exchange : stable);
    }
}

TEST(WorldDrawRun, WithHdrOnAndNoDisplayViewTheCommandsDrawNothing) {
    drawlistkit::HdrSwitch hdr(1);
    World world(false);
    WOR_cl_World* w = world.w;
    // The HDR list as a build pushes it when no view of the table is a
    // display view: every view argument is null.
    for (GFX_tdpfn_DrawCommand c :
         {GFX_fn_bRenderTargetViewsCommand, GFX_fn_bBeginViewCommand, GFX_fn_bGatherViewCommand,
          GFX_fn_bRequestVegetationCommand, GFX_fn_bRenderViewCommand, GFX_fn_bDrawViewCommand,
          GFX_fn_bBeginViewCommandB, GFX_fn_bRequestUICommand, GFX_fn_bRenderViewCommandB, GFX_fn_bEndFrameCommand})
        GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands)->pfnCallback = c;
    const GFX_st_DrawListCounts before = GFX_g_stDrawListCounts;
    GFX_fn_vRunWorldDrawLists(w);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulViewRenders, before.m_ulViewRenders);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulObjectsGathered, before.m_ulObjectsGathered);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulFramesDrawn, before.m_ulFramesDrawn + 1)
        << "the end-frame command closes and presents the frame whatever it is given";
    // A world that skips the frame runs nothing at all.
    w->m_ucSkipDraw = 1;
    GFX_fn_vRunWorldDrawLists(w);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulFramesDrawn, before.m_ulFramesDrawn + 1);
    w->m_ucSkipDraw = 0;
    GFX_fn_vRunWorldDrawLists(w);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulFramesDrawn, before.m_ulFramesDrawn + 2);
}

TEST(WorldDrawRun, PushersFillTheirCommandsAndASpriteFlagOtherThanOneStoresZero) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* view = AddSizedView(w, 0x0001);
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    material->m_uwRefCount = 1;
    GFX_st_DrawCommand* begin = GFX_fn_pstPushBeginViewCommand(w, view);
    EXPECT_EQ(begin->pfnCallback, GFX_fn_bBeginViewCommand);
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(begin), view);
    GFX_st_DrawCommand* render = GFX_fn_pstPushRenderViewCommand(w, view, 382, 1);
    EXPECT_EQ(render->pfnCallback, GFX_fn_bRenderViewCommand);
    EXPECT_EQ(render->aulArguments[2], 382u);
    EXPECT_EQ(render->aulArguments[3], 1u);
    const struct {
        uint8_t flag;
        uintptr_t stored;
    } flags[] = {{0, 0}, {1, 1}, {2, 0}, {255, 0}};
    for (const auto& f : flags) {
        GFX_st_DrawCommand* s = GFX_fn_pstPushScreenSpriteCommand(w, material, f.flag, 0.25f, 0.5f, 64.0f, 2.0f);
        EXPECT_EQ(s->pfnCallback, GFX_fn_bScreenSpriteCommand);
        EXPECT_EQ(s->aulArguments[0], reinterpret_cast<uintptr_t>(material));
        EXPECT_EQ(s->aulArguments[1], f.stored) << "flag " << int(f.flag);
        EXPECT_FLOAT_EQ(PHY_fn_fHalfToFloat(uint16_t(s->aulArguments[2] & 0xFFFF)), 0.25f);
        EXPECT_FLOAT_EQ(PHY_fn_fHalfToFloat(uint16_t(s->aulArguments[2] >> 16)), 0.5f);
        EXPECT_FLOAT_EQ(PHY_fn_fHalfToFloat(uint16_t(s->aulArguments[3] & 0xFFFF)), 64.0f);
        EXPECT_FLOAT_EQ(PHY_fn_fHalfToFloat(uint16_t(s->aulArguments[3] >> 16)), 2.0f);
    }
    EXPECT_EQ(GFX_fn_pstPushEndFrameCommand(w)->pfnCallback, GFX_fn_bEndFrameCommand);
    EXPECT_EQ(w->m_stDrawCommands.m_ulCount, 7u);
    EXPECT_EQ(GFX_fn_pstPushEndFrameCommand(nullptr), nullptr);
    // Each sprite holds a reference on its material until the list is emptied.
    EXPECT_EQ(material->m_uwRefCount, 5);
    GFX_fn_vFreeStaleDrawRecords(w);
    EXPECT_EQ(w->m_stDrawCommands.m_ulCount, 0u);
    EXPECT_EQ(material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(material);
}

// The sprite command hands the renderer its rectangle as floats and the
// flag's bit 0; a command without a material, or silenced by the one
// before it, appends nothing and passes its input on.
TEST(WorldDrawRun, TheScreenSpriteCommandAppendsItsSpriteToTheRenderer) {
    World world(false);
    WOR_cl_World* w = world.w;
    GDRV_st_RendererContext context{};
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    material->m_uwRefCount = 1;
    GFX_st_DrawCommand* drawn = GFX_fn_pstPushScreenSpriteCommand(w, material, 1, -0.25f, 0.5f, 0.125f, 2.0f);
    GFX_st_DrawCommand* none = GFX_fn_pstPushScreenSpriteCommand(w, nullptr, 1, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(GFX_fn_bScreenSpriteCommand(w, drawn, 0), 0) << "silenced";
    EXPECT_EQ(GFX_fn_bScreenSpriteCommand(w, none, 1), 1);
    EXPECT_EQ(context.m_stScreenSprites.m_ulCount, 0u);
    EXPECT_EQ(GFX_fn_bScreenSpriteCommand(w, drawn, 1), 1);
    ASSERT_EQ(context.m_stScreenSprites.m_ulCount, 1u);
    const GDRV_st_ScreenSprite& s = *BAS_fn_pGetElement(&context.m_stScreenSprites, 0);
    EXPECT_EQ(s.m_fX, -0.25f);
    EXPECT_EQ(s.m_fY, 0.5f);
    EXPECT_EQ(s.m_fWidth, 0.125f);
    EXPECT_EQ(s.m_fHeight, 2.0f);
    EXPECT_EQ(s.m_ucFlags, 1u);
    EXPECT_EQ(s.m_pstMaterial, material);
    BAS_fn_vFreeArray(&context.m_stScreenSprites);
    GDRV_g_pstRenderer = saved;
    GFX_fn_vFreeStaleDrawRecords(w);
    EXPECT_EQ(material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(material);
}

// Light objects made by hand in the world's light list, each light behind
// its object's extended record; the test frees the lights.
struct LightObjects {
    LightObjects(WOR_cl_World* w, size_t n) : extended(n), objects(n) {
        for (size_t i = 0; i < n; ++i) {
            lights.push_back(LIG_fn_pstCreateLight());
            extended[i].pstLight = lights[i];
            objects[i].m_ulIdentity = OBJ_k_Id_Extended;
            objects[i].m_pstExtended = &extended[i];
            OBJ_cl_GameObject* o = &objects[i];
            BAS_fn_ulPushValue(&w->m_stLightObjects, &o);
        }
    }
    std::vector<OBJ_st_Extended> extended;
    std::vector<OBJ_cl_GameObject> objects;
    std::vector<LIG_st_Light*> lights;
};

// Kind-4 lights whose extra record holds a first cube texture fill the
// renderer's light slots: eight cube-map lights (flag bit 4) and one probe;
// the rest are dropped. An extra record without textures (a device without
// half-float targets) gives no slot. Kind-4 lights without an extra record
// of their own go to the world's four-entry list, each once.
TEST(WorldDrawRun, CubeMapLightsTakeSlotsOnlyWithATextureAndTheRestAreListed) {
    World world(false);
    WOR_cl_World* w = world.w;
    GDRV_st_RendererContext context{};
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;

    // The collection only looks whether a cube exists; this one is never bound.
    GDRV_st_CubeTextureHolder cube{};
    cube.m_pstCube = reinterpret_cast<IDirect3DCubeTexture9*>(&cube);
    enum Make { CubeLight, Probe, OtherKind, NoExtra, EmptyExtra };
    const Make make[] = {CubeLight, CubeLight, CubeLight, CubeLight, CubeLight, CubeLight, CubeLight, CubeLight,
                         CubeLight, Probe,     Probe,     OtherKind, NoExtra,   EmptyExtra, NoExtra,  NoExtra,
                         NoExtra,   NoExtra};
    constexpr uint32_t kLights = sizeof make / sizeof make[0];
    LightObjects made(w, kLights);
    const std::vector<LIG_st_Light*>& lights = made.lights;
    for (uint32_t i = 0; i < kLights; ++i) {
        LIG_st_Light* light = lights[i];
        light->m_ucKind = make[i] == OtherKind ? 2 : 4;
        if (make[i] == CubeLight || make[i] == EmptyExtra) light->m_uwFlags |= LIG_k_FlagVolume;
        if (make[i] != NoExtra) light->m_pstExtra = LIG_fn_pstCreateLightExtra();
        if (make[i] == CubeLight || make[i] == Probe || make[i] == OtherKind)
            light->m_pstExtra->m_apstCubeTextures[0] = &cube;
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "the next frame" : "the first frame");
        GFX_fn_vCollectViewLights(w);
        EXPECT_EQ(context.m_ucCubeLightCount, 8);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(context.m_apstCubeLights[i], lights[i]);
        EXPECT_EQ(context.m_ucProbeCount, 1);
        EXPECT_EQ(context.m_apstProbeSlot[0], lights[9]);
        // Lights 12, 14, 15 and 16 fill the world's list; 17 finds it full,
        // and a second collection adds nothing twice.
        ASSERT_EQ(w->m_ulLightCount, WOR_k_WorldLightCount);
        const uint32_t listed[] = {12, 14, 15, 16};
        for (uint32_t i = 0; i < WOR_k_WorldLightCount; ++i) EXPECT_EQ(w->m_apstLights[i], lights[listed[i]]) << i;
    }
    for (LIG_st_Light* light : lights) EXPECT_NE(light->m_uwSlotId, LIG_k_NoSlot) << "every light is updated";

    w->m_stLightObjects.m_ulCount = 0;   // the objects are the test's
    w->m_ulLightCount = 0;
    for (LIG_st_Light* light : lights) {
        if (light->m_pstExtra) light->m_pstExtra->m_apstCubeTextures[0] = nullptr;
        LIG_fn_vReleaseLight(light);
        LIG_fn_vReleaseLightMaps(light->m_pstExtra);
        light->m_pstExtra = nullptr;
        LIG_fn_vDestroyLight(light);
    }
    GDRV_g_pstRenderer = saved;
}

// With every slot free, a kind-4 light whose extra record holds no cube
// texture still takes none: neither a cube-map slot (flag bit 4) nor the
// probe slot, which go to the textured lights after it. Such a light keeps
// its extra record, so it is not listed either.
TEST(WorldDrawRun, UntexturedCubeMapLightsTakeNoSlotWhileSlotsAreFree) {
    World world(false);
    WOR_cl_World* w = world.w;
    GDRV_st_RendererContext context{};
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    GDRV_st_CubeTextureHolder cube{};
    cube.m_pstCube = reinterpret_cast<IDirect3DCubeTexture9*>(&cube);

    struct Make {
        bool volume, textured;
    } const make[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    constexpr uint32_t kLights = sizeof make / sizeof make[0];
    LightObjects made(w, kLights);
    const std::vector<LIG_st_Light*>& lights = made.lights;
    for (uint32_t i = 0; i < kLights; ++i) {
        LIG_st_Light* light = lights[i];
        light->m_ucKind = 4;
        if (make[i].volume) light->m_uwFlags |= LIG_k_FlagVolume;
        light->m_pstExtra = LIG_fn_pstCreateLightExtra();
        if (make[i].textured) light->m_pstExtra->m_apstCubeTextures[0] = &cube;
    }
    GFX_fn_vCollectViewLights(w);
    EXPECT_EQ(context.m_ucCubeLightCount, 1);
    EXPECT_EQ(context.m_apstCubeLights[0], lights[2]);
    EXPECT_EQ(context.m_ucProbeCount, 1);
    EXPECT_EQ(context.m_apstProbeSlot[0], lights[3]);
    EXPECT_EQ(w->m_ulLightCount, 0u);

    w->m_stLightObjects.m_ulCount = 0;   // the objects are the test's
    for (LIG_st_Light* light : lights) {
        light->m_pstExtra->m_apstCubeTextures[0] = nullptr;
        LIG_fn_vReleaseLight(light);
        LIG_fn_vReleaseLightMaps(light->m_pstExtra);
        light->m_pstExtra = nullptr;
        LIG_fn_vDestroyLight(light);
    }
    GDRV_g_pstRenderer = saved;
}

// The gather's lights: only lights on (0x1) that light objects (0x800)
// count; points and kind-4 lights lose the shadow-map mark 0x200, the other
// kinds get it and are listed as the view's shadow lights, and the one with
// flag 0x4000 becomes the sun.
TEST(WorldDrawRun, TheGatherMarksShadowCastingLightsAndFindsTheSun) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* view = AddSizedView(w, 0x0001);
    drawlistkit::RendererContext context;

    struct Case {
        uint8_t kind;
        uint16_t flags;
        uint16_t expectedFlags;
        bool listed;
    };
    const Case cases[] = {
        {LIG_k_KindPoint, 0x0801 | 0x0200, 0x0801, false},
        {LIG_k_KindLink, 0x0801 | 0x0200, 0x0801, false},
        {LIG_k_KindSpot, 0x0801, 0x0A01, true},
        {LIG_k_KindDirectional, 0x4801, 0x4A01, true},   // the sun
        {LIG_k_KindSpot, 0x0001, 0x0001, false},           // lights no object
        {LIG_k_KindDirectional, 0x4800, 0x4800, false},    // off: not the sun either
    };
    constexpr size_t kCount = sizeof cases / sizeof cases[0];
    LightObjects made(w, kCount);
    const std::vector<LIG_st_Light*>& lights = made.lights;
    for (size_t i = 0; i < kCount; ++i) {
        lights[i]->m_ucKind = cases[i].kind;
        lights[i]->m_uwFlags = cases[i].flags;
    }
    GFX_fn_vGatherView(w, 0, view, false);
    std::vector<void*> listed;
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(lights[i]->m_uwFlags, cases[i].expectedFlags) << i;
        if (cases[i].listed) listed.push_back(lights[i]);
    }
    ASSERT_EQ(context->m_stShadowLights.m_ulCount, listed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(*BAS_fn_pGetElement(&context->m_stShadowLights, i), listed[i]);
    EXPECT_EQ(context->m_pstSunLight, lights[3]);

    w->m_stLightObjects.m_ulCount = 0;   // the objects are the test's
    for (LIG_st_Light* light : lights) LIG_fn_vDestroyLight(light);
    BAS_fn_vFreeArray(&context->m_stShadowLights);
}

// Without a pool target (255) a view takes the display view's pixel
// rectangle and the chosen target byte is cleared (the second with its flag
// 0x40); a pool index without target or a world without display view
// changes nothing.
TEST(WorldDrawRun, AViewPlacedWithoutPoolTargetTakesTheDisplayRectangle) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_RenderTargetPool* savedPool = GFX_g_pstRenderTargetPool;
    GFX_g_pstRenderTargetPool = nullptr;   // no pool: no index names a target
    GFX_st_View* other = AddSizedView(w, 0);
    const uint32_t index = 0;
    ASSERT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, index)->pstView, other);
    GFX_fn_vSetViewArea(other, 1, 2, 30, 40);
    EXPECT_FALSE(GFX_fn_bSetViewViewport(w, index, GFX_k_NoRenderTarget, false)) << "no display view";
    GFX_st_View* display = AddSizedView(w, 0x0001);
    GFX_fn_vSetViewRect(display, 0.25f, 0.5f, 0.5f, 0.25f);
    EXPECT_FALSE(GFX_fn_bSetViewViewport(w, index, 3, true)) << "index without target";
    EXPECT_FALSE(GFX_fn_bSetViewViewport(w, 99, GFX_k_NoRenderTarget, true)) << "no such view";
    EXPECT_EQ(other->m_uwWidth, 30);

    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        other->m_ucFirstTarget = 7;
        GFX_fn_vSetViewRenderTarget(other, 7);
        ASSERT_TRUE(GFX_fn_bSetViewViewport(w, index, GFX_k_NoRenderTarget, second));
        EXPECT_EQ(other->m_uwLeft, 160);
        EXPECT_EQ(other->m_uwTop, 240);
        EXPECT_EQ(other->m_uwWidth, 320);
        EXPECT_EQ(other->m_uwHeight, 120);
        EXPECT_EQ(other->m_ucFirstTarget, second ? 7 : GFX_k_NoRenderTarget);
        EXPECT_EQ(other->m_ucRenderTarget, second ? GFX_k_NoRenderTarget : 7);
        EXPECT_EQ((other->m_uwFlags & GFX_k_ViewRenderTarget) != 0, !second);
    }
    GFX_g_pstRenderTargetPool = savedPool;
}

// While a list runs on the thread that draws the live objects, the skinned
// instances of the world's objects hold their bones in skinning form; they
// are back in posed form afterwards.
GFX_st_VisualInstance* g_probedInstance = nullptr;
uint32_t g_probedFlags = 0;

TEST(WorldDrawRun, SkinnedInstancesAreInSkinningFormWhileTheListRuns) {
    World world(false);
    WOR_cl_World* w = world.w;
    GRO_st_Skeleton* skeleton = GRO_fn_pstCreateSkeleton(2, 0, 0);
    GRO_fn_vAddSkeletonRef(skeleton);
    for (uint8_t i = 0; i < 2; ++i) {
        GRO_st_SkeletonNode& node = skeleton->pstNodes()[i];
        std::memset(&node, 0, sizeof node);
        node.m_ucParent = i == 0 ? GRO_C_NoNode : 0;
        node.m_stBind = MATH_g_stIdentityMatrix;
        node.m_stBind.T = {1.0f + i, 2.0f, 3.0f};
        MATH_fn_vInvertRigidMatrix(&node.m_stInverseBind, &node.m_stBind);
    }
    GRO_st_Model model{};
    model.m_pstSkeleton = skeleton;
    OBJ_cl_GameObject* object = world.Make(1.0f, true);
    GFX_st_Visual* visual = object->m_pstVisual;
    GRO_st_Model* kitModel = visual->m_pstModel;
    visual->m_pstModel = &model;
    GFX_st_VisualInstance* instance = GFX_fn_pstCreateVisualInstance();
    GFX_fn_vSetBoneMatrixCount(instance, 2, skeleton);
    instance->m_pstBones[1].T = {5.0f, 6.0f, 7.0f};
    const MATH_st_Matrix posed = instance->m_pstBones[1];
    visual->m_pstInstance = instance;
    visual->m_ulFlags |= GFX_k_VisualInstance;
    WOR_fn_vPushPair(&w->mo_AllGameObjectTable, object, 0);

    GFX_st_DrawCommand* probe = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    *probe = {[](WOR_cl_World*, GFX_st_DrawCommand*, uint8_t input) -> uint8_t {
                  g_probedFlags = g_probedInstance->m_ulFlags;
                  return input;
              },
              {0, 0, 0, 0}};
    g_probedInstance = instance;
    g_probedFlags = 0;
    GFX_fn_vExecuteDrawCommands(w);
    EXPECT_TRUE(g_probedFlags & GFX_k_InstanceSkinningForm) << "drawn in skinning form";
    EXPECT_FALSE(instance->m_ulFlags & GFX_k_InstanceSkinningForm) << "posed again after the run";
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(MATH_fn_pfMatrix(&instance->m_pstBones[1])[i], MATH_fn_pfMatrix(&posed)[i], 1e-5f) << i;

    w->mo_AllGameObjectTable.m_ulCount = 0;
    w->m_stDrawCommands.m_ulCount = 0;
    visual->m_pstInstance = nullptr;
    visual->m_ulFlags &= ~GFX_k_VisualInstance;
    visual->m_pstModel = kitModel;
    GFX_fn_vDestroyVisualInstance(instance);
    GRO_fn_vReleaseSkeleton(skeleton);
    g_probedInstance = nullptr;
}

// A drawn visual's level of detail is chosen from the view's camera: the
// distance times tan(fov / 2) against the model's LOD rows.
TEST(WorldDrawRun, AGatheredVisualTakesItsLevelOfDetailFromTheViewCamera) {
    World world;
    drawlistkit::RendererContext context;
    GRO_st_Model model{};
    for (const float distance : {0.0f, 10.0f, 1000.0f}) {
        const GRO_st_LodEntry row{distance, 0.0f};
        BAS_fn_ulPushValue(&model.m_stLodTable, &row);
    }
    OBJ_cl_GameObject* object = world.Make(50.0f, true);
    GFX_st_Visual* visual = object->m_pstVisual;
    GRO_st_Model* kitModel = visual->m_pstModel;
    visual->m_pstModel = &model;
    world.view->m_pstCamera->m_fFieldOfView = 1.5707964f;   // tan(fov / 2) = 1
    struct Case {
        float y;
        uint8_t lod;
    };
    for (const Case c : {Case{50.0f, 1}, Case{5.0f, 0}}) {
        World::MoveTo(object, c.y);
        visual->m_ucLod = 7;
        GFX_fn_vAddObjectDraw(world.view, visual);
        EXPECT_EQ(visual->m_ucLod, c.lod) << c.y;
    }
    EXPECT_EQ(context->m_stViewVisuals.m_ulCount, 2u);
    visual->m_pstModel = kitModel;
    BAS_fn_vFreeArray(&model.m_stLodTable);
    BAS_fn_vFreeArray(&context->m_stViewVisuals);
}

// The gather asks a kept visual for a new occlusion answer (its occlusion
// word's bit 31) only in a view with a slot and while no query of it is in
// flight, so that a visual has at most one query per slot; it records the
// visual's owner for the slot lists.
TEST(WorldDrawRun, TheGatherAsksForAnOcclusionAnswerOnlyWithoutAQueryInFlight) {
    World world;
    drawlistkit::RendererContext context;
    OBJ_cl_GameObject* object = world.Make(10.0f, true);
    WOR_fn_vAddGameObject(world.w, object, WOR_k_SlotActive, WOR_k_SlotActive);
    object->m_ucRuntimeFlags |= OBJ_k_Rt_Visible;
    GFX_st_Visual* visual = object->m_pstVisual;
    struct Case {
        const char* what;
        int32_t queryIndex;
        uint32_t visualFlags;
        uint8_t quadTreeSwitch;
        uint32_t wordBefore;
        uint32_t wordAfter;
    };
    const Case cases[] = {
        {"no query in flight: an answer is asked for", -1, 0, 1, 0x5, 0x80000005u},
        {"a query in flight: none asked for", 7, 0, 1, 0x5, 0x5},
        {"always visible: never queried nor hidden", -1, 0x404, 1, 0x80000005u, 0},
        {"without the quadtree switch: none asked for", -1, 0, 0, 0x80000005u, 0x5},
    };
    const uint8_t savedSwitch = GDRV_g_bFreezeFrustum;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GDRV_g_bFreezeFrustum = c.quadTreeSwitch;
        visual->m_lQueryIndex = c.queryIndex;
        visual->m_ulFlags = (visual->m_ulFlags & ~0x404u) | c.visualFlags;
        visual->m_ulOcclusionWord = c.wordBefore;
        visual->m_poGameObject = nullptr;
        GFX_fn_vGatherView(world.w, 0, world.view, false);
        EXPECT_EQ(visual->m_ulOcclusionWord, c.wordAfter);
        EXPECT_EQ(visual->m_poGameObject, object);
        EXPECT_EQ(context->m_ucSlotIndex, 0) << "the view is the world's first";
        ASSERT_EQ(context->m_stViewVisuals.m_ulCount, 1u);
        context->m_stViewVisuals.m_ulCount = 0;
    }
    GDRV_g_bFreezeFrustum = savedSwitch;
    visual->m_ulFlags &= ~0x404u;
    BAS_fn_vFreeArray(&context->m_stViewVisuals);
    BAS_fn_vFreeArray(&context->m_stShadowLights);
}

// The frame's end takes in the answers of every slot list that has entries
// (through the quadtree for a view's slot, even a world without a tree, and
// directly for slot 15) and clears the re-appearance counters: no list
// carries entries whose answers are in into the next frame.
TEST(WorldDrawRun, TheFrameEndCollectsEverySlotListWithEntries) {
    World world(false);
    drawlistkit::RendererContext context;
    OBJ_cl_GameObject* a = world.Make(5.0f, true);
    OBJ_cl_GameObject* b = world.Make(6.0f, true);
    a->m_pstVisual->m_ulOcclusionWord = 1u << 2;
    b->m_pstVisual->m_ulOcclusionWord = 1u << 2;
    GDRV_fn_vPushSlotEntry(&context->m_astSlotLists[2], a, -1);
    GDRV_fn_vPushSlotEntry(&context->m_astSlotLists[15], b, -1);
    GDRV_g_aulSlotReappearCount[4] = 6;
    GFX_st_DrawCommand end = RunCommand(GFX_fn_bEndFrameCommand, nullptr);
    EXPECT_EQ(end.pfnCallback(world.w, &end, 1), 1);
    EXPECT_EQ(context->m_astSlotLists[2].m_stObjects.m_ulCount, 0u);
    EXPECT_EQ(context->m_astSlotLists[15].m_stObjects.m_ulCount, 0u);
    EXPECT_EQ(a->m_pstVisual->m_ulOcclusionWord, 0u) << "seen in slot 2";
    EXPECT_EQ(b->m_pstVisual->m_ulOcclusionWord, 1u << 2) << "slot 15 keeps no result";
    EXPECT_EQ(a->m_pstVisual->m_ucVisible, 0xFF);
    EXPECT_EQ(GDRV_g_aulSlotReappearCount[4], 0u);
    EXPECT_EQ(context->m_ucSlotIndex, GDRV_C_NoSlot);
    for (GDRV_st_SlotList& list : context->m_astSlotLists) GDRV_fn_vFreeSlotList(&list);
}

// Each run of a list moves the renderer's scene time on by the frame's step
// (at most 0.2 s); while the world's drawing is paused only the real time
// moves.
TEST(WorldDrawRun, ARunAdvancesTheSceneTimeUnlessTheWorldsDrawingIsPaused) {
    FrameClock clock;
    World world(false);
    WOR_cl_World* w = world.w;
    drawlistkit::RendererContext context;
    GFX_st_DrawCommand* nothing = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    *nothing = {[](WOR_cl_World*, GFX_st_DrawCommand*, uint8_t input) -> uint8_t { return input; }, {0, 0, 0, 0}};
    struct Case {
        float step;
        uint8_t paused;
        float time, realTime;
    };
    for (const Case c : {Case{0.1f, 0, 0.1f, 0.1f}, Case{0.5f, 0, 0.3f, 0.3f}, Case{0.1f, 1, 0.3f, 0.4f}}) {
        clock.step(c.step);
        w->m_ucPausedDraw = c.paused;
        GFX_fn_vExecuteDrawCommands(w);
        EXPECT_NEAR(context->m_fTime, c.time, 1e-6f) << c.step << " " << int(c.paused);
        EXPECT_NEAR(context->m_fRealTime, c.realTime, 1e-6f) << c.step << " " << int(c.paused);
    }
    w->m_ucPausedDraw = 0;
    w->m_stDrawCommands.m_ulCount = 0;
}

// The link camera is the display camera mirrored in the link's plane (here
// z = 0), with a field of view of pi/2, half the near distance and a
// quarter of the far distance, or 2100 when that quarter is not beyond the
// new near distance.
TEST(WorldDrawRun, TheLinkCameraIsTheDisplayCameraMirroredWithItsOwnNearAndFar) {
    GFX_st_Camera* display = GFX_fn_pstCreateCamera();
    GFX_st_Camera* link = GFX_fn_pstCreateCamera();
    // Looking down y from (1, 2, 5), its up axis z.
    *display->m_pstMatrix = MATH_g_stIdentityMatrix;
    display->m_pstMatrix->T = {1.0f, 2.0f, 5.0f};
    display->m_fNear = 1.0f;
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const struct {
        float far, limit;
        float expectFar, expectLimit;
    } cases[] = {{2000.0f, 1500.0f, 500.0f, 1500.0f}, {1.6f, 1.6f, 2100.0f, 1.6f}, {2.5f, 9.0f, 0.625f, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.far);
        display->m_fFar = c.far;
        display->m_fFarLimit = c.limit;
        GFX_fn_vReflectLinkCamera(display, plane, link);
        const MATH_st_Matrix& m = *link->m_pstMatrix;
        EXPECT_FLOAT_EQ(m.T.x, 1.0f);
        EXPECT_FLOAT_EQ(m.T.y, 2.0f);
        EXPECT_FLOAT_EQ(m.T.z, -5.0f) << "below the plane as far as the display camera is above it";
        EXPECT_FLOAT_EQ(m.X.x, 1.0f);
        EXPECT_FLOAT_EQ(m.Y.y, 1.0f);
        EXPECT_FLOAT_EQ(m.Z.z, -1.0f) << "its up axis mirrored";
        EXPECT_FLOAT_EQ(link->m_fFieldOfView, 1.5707964f);
        EXPECT_FLOAT_EQ(link->m_fNear, 0.5f);
        EXPECT_FLOAT_EQ(link->m_fFar, c.expectFar);
        EXPECT_FLOAT_EQ(link->m_fFarLimit, c.expectLimit);
    }
    // A plane off the origin: z = 1 (n = (0, 0, 1), d = -1) puts the
    // camera at z = -3.
    const float raised[4] = {0.0f, 0.0f, 1.0f, -1.0f};
    GFX_fn_vReflectLinkCamera(display, raised, link);
    EXPECT_FLOAT_EQ(link->m_pstMatrix->T.z, -3.0f);
    GFX_fn_vReleaseCamera(display);
    GFX_fn_vReleaseCamera(link);
}

// ---- On the in-memory device ---------------------------------------------------------------

class WorldDrawDevice : public driverkit::DriverTest {};

// Two render-to-texture views and the display view with HDR on: the
// scene is opened once, closed once and presented once a frame, and the
// glyph-buffer pool ages once a frame (no screen fade running: a running
// fade is drawn by the present in a scene of its own).
TEST_F(WorldDrawDevice, TwoRenderToTextureViewsWithHdrOnGiveOneSceneAndOnePresentPerFrame) {
    servicekit::ProgramTables tables;
    ASSERT_TRUE(create());
    // The start-up fade is drawn by the present in a scene of its own.
    GDRV_g_pstDriver->m_stScreenFade.m_fHoldLevel = GDRV_g_pstDriver->m_stScreenFade.m_fFadeLevel = 0.0f;
    ASSERT_FALSE(GDRV_fn_bScreenFadeActive(&GDRV_g_pstDriver->m_stScreenFade));
    drawlistkit::HdrSwitch hdr(1);
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* display = AddSizedView(w, 0x0001 | 0x0040);
    for (int i = 0; i < 2; ++i) {
        AddSizedView(w, 0x0002);
        const WOR_st_RenderTargetViewport entry{static_cast<uint8_t>(w->mst_Viewports.m_ulCount - 1), nullptr,
                                                nullptr, nullptr};
        BAS_fn_ulPushValue(&w->m_stRenderTargetViewports, &entry);
    }
    w->m_ucViewportsChanged = 1;
    GFX_fn_vBuildWorldDrawLists(w);
    ASSERT_GT(w->m_stDrawCommands.m_ulCount, 0u);

    // A renderer context of the test's own: the view renders open and close
    // scenes of their own inside the frame's.
    GDRV_st_RendererContext context{};
    GDRV_st_RendererContext* savedContext = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    GDRV_st_TextContext* savedText = GDRV_g_pstTextContext;
    GDRV_st_TextContext text{};
    GDRV_g_pstTextContext = &text;
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
    const GDRV_st_FrameCallCounts before = GDRV_g_stFrameCallCounts;
    const GFX_st_DrawListCounts draws = GFX_g_stDrawListCounts;
    const unsigned presents = d3d9_testing::PresentCount(device);
    constexpr uint32_t kFrames = 3;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        GFX_fn_vBuildWorldDrawLists(w);   // unchanged views: the same list runs
        GFX_fn_vRunWorldDrawLists(w);
        EXPECT_EQ(d3d9_testing::SceneDepth(device), 0) << "frame " << frame;
    }
    EXPECT_EQ(GDRV_g_stFrameCallCounts.m_ulBeginScene - before.m_ulBeginScene, kFrames);
    EXPECT_EQ(GDRV_g_stFrameCallCounts.m_ulEndScene - before.m_ulEndScene, kFrames);
    EXPECT_EQ(GDRV_g_stFrameCallCounts.m_ulPresent - before.m_ulPresent, kFrames);
    EXPECT_EQ(d3d9_testing::PresentCount(device) - presents, kFrames);
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulFramesDrawn - draws.m_ulFramesDrawn, kFrames);
    EXPECT_EQ(text.m_uwPoolFrame, kFrames) << "the end-frame command updates the glyph-buffer pool once a frame";
    // Both render-to-texture views and the display view's two renders.
    EXPECT_EQ(GFX_g_stDrawListCounts.m_ulViewRenders - draws.m_ulViewRenders, kFrames * 4);
    EXPECT_TRUE(display->m_uwFlags & 0x0080);
    GDRV_g_pstTextContext = savedText;
    GDRV_g_pstRenderer = savedContext;
}

// With HDR on the frame-end command draws the finished picture into the
// view's first pool target when it has one, and gives the target back
// after; without one the current target stays.
IDirect3DSurface9* g_frameTarget = nullptr;

TEST_F(WorldDrawDevice, TheFrameEndDrawsIntoTheViewsFirstTargetAndGivesItBack) {
    servicekit::ProgramTables tables;
    ASSERT_TRUE(create());
    drawlistkit::HdrSwitch hdr(1);
    GFX_g_pstRenderTargetPool = GFX_fn_pstCreateRenderTargetPool();
    GFX_st_RenderTargetLink* record = GFX_fn_pstNewTargetLink();
    record->m_uwRefCount = 1;
    GFX_fn_vAcquireHalfScreenTarget(record);
    GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(record->m_ucTarget);
    ASSERT_NE(target, nullptr);
    IDirect3DSurface9* targetSurface = nullptr;
    target->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &targetSurface);
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetRenderTarget(0, &backBuffer);

    const auto savedFrame = GFX_g_stServices.m_pfnRenderFrame;
    GFX_g_stServices.m_pfnRenderFrame = [](GFX_st_View*, GFX_st_View*) {
        IDirect3DSurface9* surface = nullptr;
        GDRV_g_pstDriver->m_pstDevice->GetRenderTarget(0, &surface);
        g_frameTarget = surface;
        if (surface) surface->Release();
    };
    {
        World world(false);
        GFX_st_View* view = AddSizedView(world.w, 0x0001);
        GFX_st_DrawCommand frameEnd = RunCommand(GFX_fn_bDrawViewCommand, view);
        for (const bool withTarget : {true, false}) {
            SCOPED_TRACE(withTarget);
            view->m_ucFirstTarget = withTarget ? record->m_ucTarget : GFX_k_NoRenderTarget;
            g_frameTarget = nullptr;
            EXPECT_EQ(frameEnd.pfnCallback(world.w, &frameEnd, 1), 1);
            EXPECT_EQ(g_frameTarget, withTarget ? targetSurface : backBuffer);
            EXPECT_EQ(GFX_g_pstRenderTargetPool->m_stStack.m_ulCount, 0u);
            IDirect3DSurface9* after = nullptr;
            device->GetRenderTarget(0, &after);
            EXPECT_EQ(after, backBuffer);
            if (after) after->Release();
        }
    }
    GFX_g_stServices.m_pfnRenderFrame = savedFrame;
    if (targetSurface) targetSurface->Release();
    if (backBuffer) backBuffer->Release();
    GFX_fn_vReleaseTargetLink(record);
    GFX_fn_vDestroyRenderTargetPool(GFX_g_pstRenderTargetPool);
    MEM_fn_vFree(GFX_g_pstRenderTargetPool);
    GFX_g_pstRenderTargetPool = nullptr;
}

// A world lists at most two render-to-texture links. A listed link gets a
// pool target of half the display's size, a viewport drawn only through the
// link and into that target, and its reset steps; removing it gives all of
// them back.
TEST_F(WorldDrawDevice, AThirdLinkIsRefusedAndAListedLinkTakesATargetAViewAndItsResetSteps) {
    ASSERT_TRUE(create());
    GFX_g_pstRenderTargetPool = GFX_fn_pstCreateRenderTargetPool();
    GFX_st_RenderToTextureLink links[3] = {};
    std::vector<GFX_st_RenderTargetLink*> held;   // the pool-target records the kit's world frees without
    {
        World world(false);
        WOR_cl_World* w = world.w;
        AddSizedView(w, 0x0001);
        // The reset steps registered for a link of this world.
        const auto steps = [w](const GFX_st_RenderToTextureLink* link) {
            const BAS_st_Array<GDRV_st_ResetCallback>* all = &GDRV_g_pstDriver->m_stResetCallbacks;
            uint32_t n = 0;
            for (uint32_t i = 0; i < all->m_ulCount; ++i) {
                const GDRV_st_ResetCallback* c = BAS_fn_pGetElement(all, i);
                n += c->m_pvFirst == w && c->m_pvSecond == link;
            }
            return n;
        };

        EXPECT_TRUE(GFX_fn_bAddRenderTargetView(w, &links[0]));
        EXPECT_FALSE(GFX_fn_bAddRenderTargetView(w, &links[0])) << "listed already";
        EXPECT_TRUE(GFX_fn_bAddRenderTargetView(w, &links[1]));
        EXPECT_FALSE(GFX_fn_bAddRenderTargetView(w, &links[2])) << "a third link";
        EXPECT_FALSE(GFX_fn_bAddRenderTargetView(w, nullptr));
        ASSERT_EQ(w->m_stRenderTargetViewports.m_ulCount, 2u);
        EXPECT_EQ(steps(&links[0]), 1u);
        EXPECT_EQ(steps(&links[1]), 1u);
        EXPECT_EQ(steps(&links[2]), 0u);

        const WOR_st_RenderTargetViewport first = *BAS_fn_pGetElement(&w->m_stRenderTargetViewports, 0);
        EXPECT_EQ(first.pstLink, &links[0]);
        ASSERT_NE(first.pstTargetLink, nullptr);
        ASSERT_NE(first.pstTargetLink->m_ucTarget, GFX_k_PoolNoTarget);
        ASSERT_LT(first.ucViewportIndex, w->mst_Viewports.m_ulCount);
        GFX_st_View* view = BAS_fn_pGetElement(&w->mst_Viewports, first.ucViewportIndex)->pstView;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(first.pstView, view);
        EXPECT_TRUE(view->m_uwFlags & 0x0002) << "drawn only through its link";
        // A link's target is A8R8G8B8 (class 5): it goes into the view's
        // first target byte, the view taking its rectangle; the second one,
        // the scene's, stays unset.
        const GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(first.pstTargetLink->m_ucTarget);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->m_ulFormatClass, 5u);
        EXPECT_EQ(view->m_ucFirstTarget, first.pstTargetLink->m_ucTarget);
        EXPECT_EQ(view->m_ucRenderTarget, GFX_k_NoRenderTarget);
        EXPECT_FALSE(view->m_uwFlags & GFX_k_ViewRenderTarget);
        EXPECT_EQ(view->m_uwWidth, target->m_uwWidth);
        EXPECT_EQ(view->m_uwHeight, target->m_uwHeight);

        GFX_fn_vRemoveRenderTargetView(w, &links[0]);
        ASSERT_EQ(w->m_stRenderTargetViewports.m_ulCount, 1u);
        EXPECT_EQ(BAS_fn_pGetElement(&w->m_stRenderTargetViewports, 0)->pstLink, &links[1]);
        EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, first.ucViewportIndex)->pstView, nullptr);
        EXPECT_EQ(steps(&links[0]), 0u);
        EXPECT_EQ(steps(&links[1]), 1u);
        GFX_fn_vRemoveRenderTargetView(w, &links[2]);   // not listed: nothing
        EXPECT_EQ(w->m_stRenderTargetViewports.m_ulCount, 1u);
        EXPECT_TRUE(GFX_fn_bAddRenderTargetView(w, &links[2])) << "room again";
        for (uint32_t i = 0; i < w->m_stRenderTargetViewports.m_ulCount; ++i)
            held.push_back(BAS_fn_pGetElement(&w->m_stRenderTargetViewports, i)->pstTargetLink);
    }
    for (GFX_st_RenderTargetLink* record : held) GFX_fn_vReleaseTargetLink(record);
    // The world went with two links listed: no reset step names it.
    const BAS_st_Array<GDRV_st_ResetCallback>* all = &GDRV_g_pstDriver->m_stResetCallbacks;
    for (uint32_t i = 0; i < all->m_ulCount; ++i)
        for (const GFX_st_RenderToTextureLink& link : links) EXPECT_NE(BAS_fn_pGetElement(all, i)->m_pvSecond, &link);
    GFX_fn_vDestroyRenderTargetPool(GFX_g_pstRenderTargetPool);
    MEM_fn_vFree(GFX_g_pstRenderTargetPool);
    GFX_g_pstRenderTargetPool = nullptr;
}

}  // namespace
