// Draw commands of a world's draw list.
#include "engine/GraphicDRiVer/GFX/GFX_DrawCommand.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_FrameLists.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ScreenFade.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextBufferPool.h"
#include "engine/GraphicDRiVer/GFX/GFX_DeviceState.h"
#include "engine/GraphicDRiVer/GFX/GFX_View.h"
#include "engine/GraphicDRiVer/Text/GDRV_Font.h"
#include "engine/MEMory/MEM.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererGlobals.h"

GFX_st_View* GFX_g_pstCommandView = nullptr;

namespace {

// Whether a command of this frame opened the scene (the end-frame command
// closes it): the scene is opened once per frame however many views begin.
bool s_bSceneOpened = false;

// A view of the HDR chain (view flag 0x40).
constexpr uint16_t kViewHdrChain = 0x0040;

bool HasNoSize(const GFX_st_View* view) {
    return GFX_fn_uwGetScaledPixelWidth(view) == 0 || GFX_fn_uwGetScaledPixelHeight(view) == 0;
}

void OpenSceneOnce() {
    if (s_bSceneOpened) return;
    GFX_fn_vBeginScene();
    s_bSceneOpened = true;
}

// The begin of a view shared by both begin commands once the view is known.
// Views keep no frame divisor yet: every frame is every view's.
uint8_t BeginView(GFX_st_View* view, bool hdrChain) {
    GFX_g_pstCommandView = view;
    if (hdrChain && GDRV_g_bUseHDR && (view->m_uwFlags & kViewHdrChain)) GDRV_g_bHdrActive = 1;
    if (HasNoSize(view)) return 0;
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    return 1;
}

void RenderView(GFX_st_View* view, uint32_t passSet) {
    // The least view render opens the scene for its caller; this frame's
    // scene is the begin command's, so that one is closed again at once.
    const bool opens = GDRV_g_pstRenderer != nullptr;
    GFX_fn_vRenderViewOnly(view, passSet);
    if (opens) GFX_fn_vEndScene();
    GDRV_fn_vClearFrameLists();
}

}  // namespace

void GFX_fn_vRelocateDrawCommand(GFX_st_DrawCommand* command) {
    void* view = reinterpret_cast<void*>(command->aulArguments[0]);
    MEM_fn_vRelocate(view);
    command->aulArguments[0] = reinterpret_cast<uintptr_t>(view);
    const uintptr_t flag = command->aulArguments[1] & 1u;
    void* object = reinterpret_cast<void*>(command->aulArguments[1] & ~uintptr_t(1));
    MEM_fn_vRelocate(object);
    command->aulArguments[1] = reinterpret_cast<uintptr_t>(object) | flag;
}

GFX_st_DrawCommand* GFX_fn_pstPushDrawRecord(BAS_st_Array<GFX_st_DrawCommand>* list) {
    GFX_st_DrawCommand* command = BAS_fn_pAppend(list);
    std::memset(static_cast<void*>(command), 0, sizeof *command);
    return command;
}

// ---- The commands ----------------------------------------------------------------------------

uint8_t GFX_fn_bRenderTargetViewsCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) {
    return ucInput ? 1 : 0;
}

uint8_t GFX_fn_bBeginViewCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t) {
    GDRV_g_bHdrActive = 0;
    GDRV_g_bNoShadowPass = 0;
    OpenSceneOnce();
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!view) return 0;
    return BeginView(view, true);
}

uint8_t GFX_fn_bGatherViewCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) { return ucInput ? 1 : 0; }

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

uint8_t GFX_fn_bRenderViewCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t ucInput) {
    if (!ucInput) return 0;
    if (GFX_st_View* view = GFX_fn_pGetDrawCommandView(command))
        RenderView(view, static_cast<uint32_t>(command->aulArguments[2]));
    return 1;
}

uint8_t GFX_fn_bDrawViewCommand(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t ucInput) {
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    if (!ucInput || !GDRV_g_bUseHDR || !view || HasNoSize(view)) return 0;
    GDRV_g_bHdrActive = 0;
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    // The renderer's frame end closes a scene its view render opened.
    GFX_fn_vBeginScene();
    GFX_fn_vRenderFrame(view);
    return 1;
}

uint8_t GFX_fn_bBeginViewCommandB(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t) {
    GDRV_g_bHdrActive = 0;
    GDRV_g_bNoShadowPass = 0;
    GFX_st_View* view = GFX_fn_pGetDrawCommandView(command);
    OpenSceneOnce();
    if (!view) return 0;
    return BeginView(view, false);
}

uint8_t GFX_fn_bRenderViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput) {
    // The view's end step is not built, so the second render is the first's.
    return GFX_fn_bRenderViewCommand(world, command, ucInput);
}

uint8_t GFX_fn_bObjectCallCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) { return ucInput ? 1 : 0; }

uint8_t GFX_fn_bScreenSpriteCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) { return ucInput ? 1 : 0; }

uint8_t GFX_fn_bEndFrameCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t ucInput) {
    if (!ucInput) return 0;
    if (s_bSceneOpened) GFX_fn_vEndScene();
    GDRV_fn_bPresent();
    // Once a frame, as the text-buffer pool's frame counter expects.
    GDRV_fn_vUpdateTextBufferPool(GDRV_g_pstTextContext);
    s_bSceneOpened = false;
    GDRV_g_bHdrActive = 0;
    return 1;
}
