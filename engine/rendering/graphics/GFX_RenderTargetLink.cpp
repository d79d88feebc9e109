/*
 * Keeps reference-counted links between a user of off-screen drawing and the render-target pool. A
 * link names a pool slot by index and may also hold a render texture; the acquire calls fill in
 * the index, the getters hand out counted references, and release or detach gives back what is
 * held. The last two functions wrap drawing in a clip plane and swap the renderer's special
 * camera.
 */
#include "engine/rendering/graphics/detail/GFX_RenderTargetLink.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_DeviceState.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/foundation/memory/MEM.h"

namespace {

constexpr uint32_t kLinkColourClass = 5;   // A8R8G8B8
constexpr uint32_t kLinkDepthClass = 0x13; // D24S8

void LinkGiveBack(GFX_st_RenderTargetLink* link) {
    if (link->m_pstRenderTexture) GDRV_fn_vReleaseRenderTexture(&link->m_pstRenderTexture->m_stTexture);
    link->m_pstRenderTexture = nullptr;
    // An index outside the pool or at an empty slot touches nothing.
    if (GFX_fn_pGetPoolRenderTexture(link->m_ucTarget)) GFX_fn_bReleaseRenderTarget(link->m_ucTarget);
}

}  // namespace

GFX_st_RenderTargetLink* GFX_fn_pstNewTargetLink() {
    auto* link = static_cast<GFX_st_RenderTargetLink*>(MEM_fn_pvAlloc(sizeof(GFX_st_RenderTargetLink)));
    *link = GFX_st_RenderTargetLink{0, GFX_k_PoolNoTarget, nullptr};
    return link;
}

// A count of 2 drops to 1 and the link lives on; a count of 1 or 0 gives back what the link holds
// and frees it.
void GFX_fn_vReleaseTargetLink(GFX_st_RenderTargetLink* link) {
    if (!link) return;
    // A link nobody took a reference on is freed by its first release too.
    if (link->m_uwRefCount > 1) {
        --link->m_uwRefCount;
        return;
    }
    LinkGiveBack(link);
    MEM_fn_vFree(link);
}

void GFX_fn_vDetachTargetLink(GFX_st_RenderTargetLink* link) {
    if (link) LinkGiveBack(link);
}

// On success the caller owns one more reference on the texture and must release it; the pool keeps
// its own.
bool GFX_fn_bGetLinkRenderTarget(const GFX_st_RenderTargetLink* link, GDRV_st_RenderTexture** ppstOut) {
    if (!ppstOut) return false;
    *ppstOut = GFX_fn_pGetPoolRenderTexture(link->m_ucTarget);
    if (!*ppstOut) return false;
    ++(*ppstOut)->m_stTexture.m_uwRefCount;
    return true;
}

// Leaves the output untouched on failure, whereas GFX_fn_bGetLinkRenderTarget sets it to null when
// the slot has no record.
bool GFX_fn_bGetLinkRenderTexture(const GFX_st_RenderTargetLink* link, GDRV_st_RenderTexture** ppstOut) {
    if (!link->m_pstRenderTexture || !ppstOut) return false;
    *ppstOut = link->m_pstRenderTexture;
    ++(*ppstOut)->m_stTexture.m_uwRefCount;
    return true;
}

void GFX_fn_vAcquireHalfScreenTarget(GFX_st_RenderTargetLink* link) {
    // Adding one before halving rounds odd sizes up: 1281 gives 641, while 1280 gives 640.5, cut
    // to 640.
    const uint32_t width = GFX_fn_uwBackBufferWidth();
    const uint32_t height = GFX_fn_uwBackBufferHeight();
    GFX_fn_vAcquireLinkTarget(link, static_cast<uint16_t>(static_cast<float>(width + 1) * 0.5f),
                              static_cast<uint16_t>(static_cast<float>(height + 1) * 0.5f));
}

void GFX_fn_vAcquireLinkTarget(GFX_st_RenderTargetLink* link, uint16_t uwWidth, uint16_t uwHeight) {
    link->m_ucTarget = GFX_fn_ucAcquireRenderTarget(uwWidth, uwHeight, kLinkColourClass, kLinkDepthClass, 1, false);
}

void GFX_fn_vRelocateTargetLink(GFX_st_RenderTargetLink* link) {
    if (!link || !MEM_fn_bBeginRelocation(link)) return;
    GDRV_fn_vFixUpRenderTexture(&link->m_pstRenderTexture);
}

// Pass the returned camera to GFX_fn_vEndLinkDraw, which ends the clip plane unconditionally; a
// null link begins none, so it needs no such call.
GFX_st_Camera* GFX_fn_pstBeginLinkDraw(const GFX_st_RenderToTextureLink* pstLink) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    GFX_st_Camera* previous = context ? context->m_pstSpecialCamera : nullptr;
    if (!pstLink) return previous;
    GFX_fn_vBeginWorldClipPlane(pstLink->m_afPlane);
    if (context) context->m_pstSpecialCamera = pstLink->m_pstCamera;
    return previous;
}

void GFX_fn_vEndLinkDraw(GFX_st_Camera* pstPreviousSpecialCamera) {
    GFX_fn_vEndClipPlane();
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) context->m_pstSpecialCamera = pstPreviousSpecialCamera;
}
