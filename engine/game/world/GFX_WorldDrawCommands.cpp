// The commands of a world's draw list.
#include "engine/game/world/detail/GFX_WorldDrawCommands.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "platform/kernel/kernel_api.h"

GFX_st_View* GFX_g_pstCommandView = nullptr;

namespace {

// A view of the HDR chain (view flag 0x40) and the display view drawn in
// HDR mode (0x80).
constexpr uint16_t kCmdHdrChain = 0x0040;
constexpr uint16_t kCmdHdrDisplay = 0x0080;
// Pass-set bit 5: occlusion queries, after which the view's occlusion slot
// goes back to the quadtree.
constexpr uint32_t kCmdPassOcclusion = 0x20;
// The occlusion slots a world's views take in its quadtree; 15 is none.
constexpr uint32_t kCmdNoSlot = 15;

// The renderer's no-shadow switch for a view: its render-flag bit 0.
uint8_t CmdNoShadow(const GFX_st_View* view) {
    return view && (view->m_ulRenderFlags & GFX_k_ViewRenderNoShadows) ? 1 : 0;
}

bool CmdHasNoSize(const GFX_st_View* view) {
    return GFX_fn_uwGetScaledPixelWidth(view) == 0 || GFX_fn_uwGetScaledPixelHeight(view) == 0;
}

GDRV_cl_Driver* CmdSceneDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// The scene counter is the driver's: a begin raises it (BeginScene at 0), an
// end lowers it (EndScene at 1). The byte says whether a command of this
// frame opened the frame's scene, so that the end-frame command closes it
// once however many views began.
bool s_bCmdSceneOpened = false;

void CmdOpenFrameScene() {
    if (s_bCmdSceneOpened) return;
    GFX_fn_vBeginScene();
    s_bCmdSceneOpened = true;
}

// The begin of a view shared by both begin commands once the view is known.
uint8_t CmdBeginView(GFX_st_View* view, bool hdrChain) {
    if (hdrChain && GDRV_g_bUseHDR && (view->m_uwFlags & kCmdHdrChain)) GDRV_g_bHdrActive = 1;
    if (CmdHasNoSize(view)) return 0;
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    return 1;
}

// The view render of the renderer opens the scene for itself; this frame's
// scene is the commands', so the view render's is closed again at once.
uint32_t CmdPoolStackDepth() {
    return GFX_g_pstRenderTargetPool ? GFX_g_pstRenderTargetPool->m_stStack.m_ulCount : 0;
}

void CmdRenderView(GFX_st_View* view, uint32_t passSet) {
    const bool opens = GDRV_g_pstRenderer != nullptr && CmdSceneDriver() != nullptr;
    const uint32_t poolDepth = CmdPoolStackDepth();
    GFX_fn_vRenderViewOnly(view, passSet);
    if (opens) GFX_fn_vEndScene();
    // With pass-set bit 8 the render drew into the view's pool target, which
    // it pushed: the next view draws into what was current before.
    while (CmdPoolStackDepth() > poolDepth) GFX_fn_vPopRenderTarget();
    ++GFX_g_stDrawListCounts.m_ulViewRenders;
    GDRV_fn_vClearFrameLists();
    GFX_fn_vClearGatheredObjects();
    GDRV_g_bViewGathered = 0;
    GDRV_g_bMainView = 0;
}

// For the length of a view's render: the world's time-of-day environment,
// which the frame's light collection evaluated, lights and fogs its draws;
// a world without one is drawn in the renderer's own. Afterwards the
// renderer is pointed back at its own, so that nothing keeps a pointer into
// a world (or into the frame's snapshot of it) between draws.
class CmdWorldEnvironment {
public:
    explicit CmdWorldEnvironment(const WOR_cl_World* world) {
        const WOR_st_EnvironmentHolder* holder = world ? world->m_stSettings.pstCurrentHolder : nullptr;
        GFX_fn_vSetRendererEnvironment(holder && holder->m_pstEnvironment ? holder->m_pstEnvironment
                                                                          : &GDRV_g_stEnvironment);
    }
    ~CmdWorldEnvironment() { GFX_fn_vSetRendererEnvironment(&GDRV_g_stEnvironment); }
    CmdWorldEnvironment(const CmdWorldEnvironment&) = delete;
    CmdWorldEnvironment& operator=(const CmdWorldEnvironment&) = delete;
};

bool CmdQuadTreeSwitchOn() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    return GDRV_g_bFreezeFrustum && (!context || context->m_ucQuadTreeSwitch);
}

}  // namespace

bool GFX_fn_bIsViewFrame(const GFX_st_View* view) {
    const uint32_t divisor = view ? view->m_ucFrameDivisor : 0;
    if (divisor <= 1) return true;
    const uint32_t frame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    return frame % divisor == 0;
}

// ---- The commands ----------------------------------------------------------------------------

uint8_t GFX_fn_bRenderTargetViewsCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    if (!world) return 1;
    const uint32_t passSet = static_cast<uint32_t>(command->aulArguments[3]);
    world->m_ucDrawingTargetViews = 1;
    const uint8_t savedSwitch = GDRV_g_bFreezeFrustum;
    GDRV_g_bFreezeFrustum = 0;
    uint8_t all = 1;
    for (uint32_t i = 0; i < world->m_stRenderTargetViewports.m_ulCount; ++i) {
        const WOR_st_RenderTargetViewport* entry = BAS_fn_pGetElement(&world->m_stRenderTargetViewports, i);
        if (entry->ucViewportIndex >= world->mst_Viewports.m_ulCount) continue;
        GFX_st_View* view = BAS_fn_pGetElement(&world->mst_Viewports, entry->ucViewportIndex)->pstView;
        if (!view) continue;
        if (GFX_st_RenderToTextureLink* link = entry->pstLink) {
            if (link->m_ucValue < GFX_k_RenderToTextureDrawn) continue;
            // What the link's picture is seen through: its own camera.
            if (link->m_pstCamera) {
                MATH_st_Matrix inverse, projection;
                GFX_fn_vInvertCamera(link->m_pstCamera, &inverse);
                GFX_fn_vBuildViewProjection(view, &projection);
                MATH_fn_vMulMatrix(&link->m_stViewProjection, &inverse, &projection);
            }
        }
        GFX_st_DrawCommand begin{GFX_fn_bBeginViewCommand, {reinterpret_cast<uintptr_t>(view), 0, 0, 0}};
        GFX_st_DrawCommand gather{GFX_fn_bGatherViewCommand,
                                  {reinterpret_cast<uintptr_t>(view), 0, 1, GFX_k_GatherFromSnapshot}};
        GFX_st_DrawCommand render{GFX_fn_bRenderViewCommand, {reinterpret_cast<uintptr_t>(view), 0, passSet, 0}};
        // The link's view is drawn clipped by the link's plane, through its
        // camera as the renderer's special camera.
        GFX_st_Camera* special = entry->pstLink ? GFX_fn_pstBeginLinkDraw(entry->pstLink) : nullptr;
        const uint8_t began = GFX_fn_bBeginViewCommand(world, &begin, 1);
        const uint8_t gathered = GFX_fn_bGatherViewCommand(world, &gather, began);
        all &= began & GFX_fn_bRenderViewCommand(world, &render, gathered);
        if (entry->pstLink) GFX_fn_vEndLinkDraw(special);
    }
    GDRV_g_bFreezeFrustum = savedSwitch;
    world->m_ucDrawingTargetViews = 0;
    return all;
}

uint8_t GFX_fn_bBeginViewCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t) {
    GDRV_g_bHdrActive = 0;
    GDRV_g_bNoShadowPass = 0;
    CmdOpenFrameScene();
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!view) return 0;
    GFX_g_pstCommandView = view;
    if (!GFX_fn_bIsViewFrame(view)) return 1;
    return CmdBeginView(view, true);
}

uint8_t GFX_fn_bGatherViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!GFX_fn_bIsViewFrame(view)) return 1;
    GFX_fn_vGatherView(world, CmdNoShadow(view), view, (command->aulArguments[3] & GFX_k_GatherFromSnapshot) != 0);
    return ucInput;
}

uint8_t GFX_fn_bRequestVegetationCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) {
    if (!ucInput) return 0;
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) context->m_ucDrawVegetation = 1;
    return 1;
}

uint8_t GFX_fn_bRequestUICommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) {
    if (!ucInput) return 0;
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) context->m_ucDrawRequest = 1;
    return 1;
}

uint8_t GFX_fn_bRenderViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!view || !GFX_fn_bIsViewFrame(view)) return 1;
    const uint32_t passSet = static_cast<uint32_t>(command->aulArguments[2]);
    GDRV_g_bMainView = (view->m_uwFlags & kCmdHdrDisplay) ? 1 : 0;
    {
        const CmdWorldEnvironment environment(world);
        CmdRenderView(view, passSet);
    }
    if ((passSet & kCmdPassOcclusion) && CmdQuadTreeSwitchOn() && world) {
        const uint32_t slot = GFX_fn_ulViewSlot(world, view);
        if (slot < kCmdNoSlot && GDRV_g_pstRenderer) {
            GDRV_g_pstRenderer->m_ucSlotIndex = static_cast<uint8_t>(slot);
            COL_fn_vMarkQuadTreeView(slot);
        }
    }
    return 1;
}

uint8_t GFX_fn_bDrawViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!ucInput || !GDRV_g_bUseHDR) return 0;
    if (view && !GFX_fn_bIsViewFrame(view)) return 1;
    if (!view || CmdHasNoSize(view)) return 0;
    GDRV_g_bHdrActive = 0;
    // The finished picture goes into the view's first pool target when it
    // has one, else into what is current.
    const bool pushed =
        view->m_ucFirstTarget != GFX_k_NoRenderTarget && GFX_fn_bPushPoolRenderTargetByIndex(view->m_ucFirstTarget);
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    GDRV_g_bNoShadowPass = CmdNoShadow(view);
    const CmdWorldEnvironment environment(world);
    GFX_fn_vRenderFrame(view);
    if (pushed) GFX_fn_vPopRenderTarget();
    return 1;
}

uint8_t GFX_fn_bBeginViewCommandB(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t) {
    GDRV_g_bHdrActive = 0;
    GDRV_g_bNoShadowPass = 0;
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (view && !GFX_fn_bIsViewFrame(view)) return 1;
    CmdOpenFrameScene();
    if (!view) return 0;
    GFX_g_pstCommandView = view;
    return CmdBeginView(view, false);
}

uint8_t GFX_fn_bRenderViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!view || !GFX_fn_bIsViewFrame(view)) return 1;
    GDRV_g_bMainView = (view->m_uwFlags & kCmdHdrDisplay) ? 1 : 0;
    const CmdWorldEnvironment environment(world);
    CmdRenderView(view, static_cast<uint32_t>(command->aulArguments[2]));
    return 1;
}

uint8_t GFX_fn_bObjectCallCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    const auto* quad = static_cast<const GFX_st_DrawQuadRecord*>(GFX_fn_pGetDrawCommandObject(command));
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!quad || !quad->m_pstMaterial || !c) return 1;
    GDRV_st_ScreenPicture picture{};
    picture.m_pstMaterial = quad->m_pstMaterial;
    picture.m_fX1 = quad->m_afRect[0];
    picture.m_fY1 = quad->m_afRect[1];
    picture.m_fX2 = quad->m_afRect[2];
    picture.m_fY2 = quad->m_afRect[3];
    std::memcpy(picture.m_afColour, quad->m_afColour, sizeof picture.m_afColour);
    std::memcpy(picture.m_afTexCoords, quad->m_afTexCoords, sizeof picture.m_afTexCoords);
    picture.m_ucAspect = quad->m_ucAspect;
    GDRV_fn_vDrawScreenPicture(c, &picture);
    ++GFX_g_stDrawListCounts.m_ulQuadsDrawn;
    return 1;
}

uint8_t GFX_fn_bScreenSpriteCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t ucInput) {
    auto* material = reinterpret_cast<MAT_st_Material*>(command->aulArguments[0]);
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!ucInput || !material || !c) return ucInput;
    // Two 16-bit floats in each of the last two arguments, the lower half first.
    const auto half = [](uintptr_t word, uint32_t shift) {
        return PHY_fn_fHalfToFloat(static_cast<uint16_t>(word >> shift));
    };
    const uintptr_t position = command->aulArguments[2], size = command->aulArguments[3];
    const GDRV_st_ScreenSprite sprite{half(position, 0),
                                      half(position, 16),
                                      half(size, 0),
                                      half(size, 16),
                                      static_cast<uint8_t>(command->aulArguments[1] & 1),
                                      material};
    BAS_fn_ulPushValue(&c->m_stScreenSprites, &sprite);
    return ucInput;
}

uint8_t GFX_fn_bEndFrameCommand(WOR_cl_World* world, GFX_st_DrawCommand*, uint8_t) {
    // Whatever the views before it answered: a frame whose last view had no
    // size would otherwise keep its scene open and never be presented.
    if (s_bCmdSceneOpened) GFX_fn_vEndScene();
    LARGE_INTEGER before{}, after{};
    QueryPerformanceCounter(&before);
    GDRV_fn_bPresent();
    QueryPerformanceCounter(&after);
    GFX_g_stDrawListCounts.m_llPresentTicks = after.QuadPart - before.QuadPart;
    s_bCmdSceneOpened = false;
    GDRV_g_bHdrActive = 0;
    // Once a frame, as the glyph-buffer pool's frame counter expects.
    GDRV_fn_vUpdateTextBufferPool(GDRV_g_pstTextContext);
    GDRV_fn_vCountVertexDeclarations();
    ++GFX_g_stDrawListCounts.m_ulFramesDrawn;
    // The views' occlusion slots go back to the world's quadtree, each with
    // its slot current. Without the quadtree the answers are still collected,
    // so that no list keeps growing and every answered query goes back.
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) {
        const bool quadTree = world && CmdQuadTreeSwitchOn();
        const bool snapshot = SAF_fn_bThreadReadsSafeData();
        for (uint32_t slot = 0; slot < GDRV_C_SlotListCount; ++slot) {
            GDRV_st_SlotList* list = &context->m_astSlotLists[slot];
            if (!BAS_fn_ulGetCount(&list->m_stObjects)) continue;
            context->m_ucSlotIndex = static_cast<uint8_t>(slot);
            if (quadTree && slot < kCmdNoSlot)
                COL_fn_vMarkQuadTreeView(slot);
            else
                GDRV_fn_vDropLeadingEntries(list, GDRV_fn_ulCollectSlotQueryResults(snapshot));
        }
        context->m_ucSlotIndex = GDRV_C_NoSlot;
    }
    GDRV_fn_vPurgeSlotObjects();
    return 1;
}
