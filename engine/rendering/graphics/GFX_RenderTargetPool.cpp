/*
 * Lends render targets out by 8-bit index and keeps them for reuse. A slot that is lent out is on
 * neither the free nor the empty list; releasing it puts it on the free list with its surfaces,
 * and trimming or a world restart may move it to the empty list without them. Acquiring tries a
 * matching free target, then an empty slot, then a new one. Pushed targets are kept on a stack
 * beside the driver's, and shared depth surfaces as pairings, so that both can be rebuilt after a
 * device reset.
 */
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/foundation/memory/MEM.h"

GFX_st_RenderTargetPool* GFX_g_pstRenderTargetPool = nullptr;

namespace {

constexpr uint32_t kPoolFormatA16B16G16R16F = 0x20;
constexpr uint32_t kPoolFormatA16B16G16R16 = 0x21;
constexpr uint32_t kPoolFormatA8R8G8B8 = 5;

// Null for a missing pool, an index past the end or a slot without a record. An emptied slot may
// still have its record, so a non-null result does not prove that device objects exist; callers
// that need them test m_pstTexture.
GDRV_st_RenderTexture* PoolSlot(const GFX_st_RenderTargetPool* pool, uint8_t index) {
    if (!pool || index >= pool->m_stTargets.m_ulCount) return nullptr;
    return *BAS_fn_pGetElement(&pool->m_stTargets, index);
}

void PoolSetRendererViewport(uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight) {
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer)
        context->m_stViewport = GDRV_st_Viewport{uwX, uwY, uwWidth, uwHeight};
}

void PoolMark(GDRV_st_RenderTexture* rt, bool bReleaseAtReset) {
    if (bReleaseAtReset)
        rt->m_ucFlags |= GDRV_C_RenderTextureReleaseAtReset;
    else
        rt->m_ucFlags = static_cast<uint8_t>(rt->m_ucFlags & ~GDRV_C_RenderTextureReleaseAtReset);
}

bool PoolListHolds(const BAS_st_Array<uint8_t>& list, uint8_t index) {
    for (uint32_t i = 0; i < list.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&list, i) == index) return true;
    return false;
}

bool PoolDepthMatches(const GDRV_st_RenderTexture* rt, uint32_t depth) {
    const GDRV_st_Handle* surface = rt->m_pstSurfaces->m_pstDepth;
    if (depth == 0) return surface == nullptr;
    return surface != nullptr && GDRV_fn_ulSurfaceFormatClass(surface) == depth;
}

// The first free target of that size and classes, taken out of the free
// list; GFX_k_PoolNoTarget when none. A request for 0x21 also takes a target
// of 0x20, and the 0x21 targets it made itself, so that releasing and
// acquiring again does not grow the pool.
uint8_t PoolFindFree(GFX_st_RenderTargetPool* pool, uint32_t format, uint32_t depth, uint16_t w, uint16_t h) {
    for (uint32_t i = 0; i < pool->m_stFreeTargets.m_ulCount; ++i) {
        const uint8_t index = *BAS_fn_pGetElement(&pool->m_stFreeTargets, i);
        const GDRV_st_RenderTexture* rt = PoolSlot(pool, index);
        if (!rt || !GDRV_fn_bRenderTargetFits(rt)) continue;
        const uint32_t cls = rt->m_ulFormatClass;
        const bool formatFits = format == kPoolFormatA16B16G16R16
                                    ? (cls == kPoolFormatA16B16G16R16F || cls == kPoolFormatA16B16G16R16)
                                    : cls == format;
        if (!formatFits || rt->m_uwWidth != w || rt->m_uwHeight != h || !PoolDepthMatches(rt, depth)) continue;
        // Taking the entry off the list here keeps the index from being handed out twice; the
        // list's order changes, which does no harm as the search ends.
        BAS_fn_vSwapRemoveAt(&pool->m_stFreeTargets, i);
        return index;
    }
    return GFX_k_PoolNoTarget;
}

GFX_st_DepthPairing* PoolFindPairing(GFX_st_RenderTargetPool* pool, const GDRV_st_RenderTexture* target,
                                     uint32_t* pulIndex) {
    for (uint32_t i = 0; i < pool->m_stPairings.m_ulCount; ++i) {
        GFX_st_DepthPairing* p = BAS_fn_pGetElement(&pool->m_stPairings, i);
        if (p->m_pstTarget == target) {
            if (pulIndex) *pulIndex = i;
            return p;
        }
    }
    return nullptr;
}

// Makes the slot's target for the rectangle; false (the slot's record, if
// any, left without device objects) when it cannot be made.
bool PoolCreateTarget(GFX_st_RenderTargetPool* pool, uint8_t index, uint32_t format, uint32_t depth,
                      uint32_t quality, uint16_t w, uint16_t h) {
    GDRV_st_RenderTexture*& slot = *BAS_fn_pGetElement(&pool->m_stTargets, index);
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const bool backBufferSized = w == GFX_fn_uwBackBufferWidth() && h == GFX_fn_uwBackBufferHeight();
    // Needs at least two multisample types, the exact back-buffer size and one of three colour
    // classes. With a 1280 by 720 back buffer, a 640 by 360 request gets an ordinary texture
    // whatever the video settings are.
    const bool multisampled = driver && BAS_fn_ulGetCount(&driver->m_stVideoSettings.m_stMultisampleTypes) >= 2 &&
                              backBufferSized &&
                              (format == kPoolFormatA16B16G16R16 || format == kPoolFormatA16B16G16R16F ||
                               format == kPoolFormatA8R8G8B8);
    // A pool emptied by the render close (which also unregisters it) or made
    // before the driver gets its callbacks back with its first new target.
    GDRV_fn_pRegisterResetCallbacks(GFX_fn_vPoolBeforeReset, GFX_fn_vPoolAfterReset, pool, nullptr);
    if (!slot) {
        slot = multisampled ? GDRV_fn_pstNewAntiAliasedRenderTexture() : GDRV_fn_pstNewRenderTexture();
        slot->m_stTexture.m_uwRefCount = 1;  // the pool's
    }
    // A reused record takes the kind the new target asks for, and no depth
    // sharing of the target it was before.
    slot->m_bAntiAliased = multisampled ? 1 : 0;
    uint32_t pairing = 0;
    if (PoolFindPairing(pool, slot, &pairing)) BAS_fn_vSwapRemoveAt(&pool->m_stPairings, pairing);
    const bool made = multisampled ? GDRV_fn_bCreateAntiAliasedRenderTexture(slot, w, h, format, depth, quality)
                                   : GDRV_fn_bCreateRenderTexture(slot, w, h, format, depth, 0);
    if (!made) {
        GDRV_fn_vReleaseRenderTextureSurfaces(slot);
        return false;
    }
    *slot->m_pstSurfaces = GDRV_st_RenderTargetEntry{nullptr, slot->m_pstSurfaces->m_pstDepth, 0, 0, w, h};
    slot->m_ucFlags |= GDRV_C_RenderTextureViewportSet;
    // GFX_fn_vPoolAfterReset reads this flag to decide which targets follow the view's size, so it
    // must be cleared as well as set when a record is reused.
    if (backBufferSized)
        slot->m_ucFlags |= GDRV_C_RenderTextureBackBufferSized;
    else
        slot->m_ucFlags = static_cast<uint8_t>(slot->m_ucFlags & ~GDRV_C_RenderTextureBackBufferSized);
    return true;
}

// Compares addresses without reading through rt, so it can be asked about an owner whose record
// may already be freed.
bool PoolHoldsTarget(const GFX_st_RenderTargetPool* pool, const GDRV_st_RenderTexture* rt) {
    for (uint32_t i = 0; i < pool->m_stTargets.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&pool->m_stTargets, i) == rt) return true;
    return false;
}

// The driver's part of a push: the target's surfaces on the driver's stack.
void PoolPushOnDriver(GDRV_st_RenderTexture* rt) {
    GDRV_fn_vSetRenderTextureTarget(rt, 1);
    PoolSetRendererViewport(0, 0, rt->m_uwWidth, rt->m_uwHeight);
}

}  // namespace

// ---- The pool ---------------------------------------------------------------------------------------

GFX_st_RenderTargetPool* GFX_fn_pstCreateRenderTargetPool() {
    auto* pool = static_cast<GFX_st_RenderTargetPool*>(MEM_fn_pvAlloc(sizeof(GFX_st_RenderTargetPool)));
    std::memset(pool, 0, sizeof *pool);
    BAS_fn_vInitArray(&pool->m_stTargets);
    BAS_fn_vInitArray(&pool->m_stEmptySlots);
    BAS_fn_vInitArray(&pool->m_stFreeTargets);
    BAS_fn_vInitArray(&pool->m_stStack);
    BAS_fn_vInitArray(&pool->m_stPairings);
    // The callbacks are given this pool's address, so they must be unregistered before its memory
    // is freed; GFX_fn_vDestroyRenderTargetPool does that.
    GDRV_fn_pRegisterResetCallbacks(GFX_fn_vPoolBeforeReset, GFX_fn_vPoolAfterReset, pool, nullptr);
    return pool;
}

// Drops the pool's reference on every record and empties the pool, but leaves the pool's own
// memory to the caller, which can therefore empty it first and free it later. Targets still lent
// out lose the pool's reference as well, and their indexes no longer name anything.
void GFX_fn_vDestroyRenderTargetPool(GFX_st_RenderTargetPool* pool) {
    if (!pool) return;
    for (uint32_t i = 0; i < pool->m_stTargets.m_ulCount; ++i) {
        GDRV_st_RenderTexture*& slot = *BAS_fn_pGetElement(&pool->m_stTargets, i);
        if (slot) GDRV_fn_vReleaseRenderTexture(&slot->m_stTexture);
        slot = nullptr;
    }
    BAS_fn_vFreeArray(&pool->m_stTargets);
    BAS_fn_vFreeArray(&pool->m_stFreeTargets);
    BAS_fn_vFreeArray(&pool->m_stEmptySlots);
    BAS_fn_vFreeArray(&pool->m_stStack);
    BAS_fn_vFreeArray(&pool->m_stPairings);
    GDRV_fn_bUnregisterResetCallbacks(GFX_fn_vPoolBeforeReset, GFX_fn_vPoolAfterReset, pool, nullptr);
}

// Returns an index to give back with GFX_fn_bReleaseRenderTarget, or GFX_k_PoolNoTarget when there
// is no pool, no room or the driver cannot make the target. A reused target is not cleared here.
// ulQuality counts only when a multisampled target is created, not when a free one is matched.
uint8_t GFX_fn_ucAcquireRenderTarget(uint16_t uwWidth, uint16_t uwHeight, uint32_t ulFormatClass,
                                     uint32_t ulDepthClass, uint32_t ulQuality, bool bReleaseAtReset) {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!pool) return GFX_k_PoolNoTarget;
    // One dimension at the marker value is enough to replace both: with a 1280 by 720 back buffer,
    // a request of the marker by 64 becomes 1280 by 720.
    if (uwWidth == GFX_k_PoolBackBufferSize || uwHeight == GFX_k_PoolBackBufferSize) {
        uwWidth = GFX_fn_uwBackBufferWidth();
        uwHeight = GFX_fn_uwBackBufferHeight();
    }
    uint8_t index = PoolFindFree(pool, ulFormatClass, ulDepthClass, uwWidth, uwHeight);
    if (index != GFX_k_PoolNoTarget) {
        PoolMark(*BAS_fn_pGetElement(&pool->m_stTargets, index), bReleaseAtReset);
        return index;
    }
    // Empty slots go first, since reusing one leaves the table's length alone; the limit is tested
    // only when the table would have to grow.
    if (pool->m_stEmptySlots.m_ulCount != 0) {
        index = *BAS_fn_pGetElement(&pool->m_stEmptySlots, pool->m_stEmptySlots.m_ulCount - 1);
        --pool->m_stEmptySlots.m_ulCount;
    } else if (pool->m_stTargets.m_ulCount >= GFX_k_PoolMaxTargets) {
        DBG_fn_vError("GFX: render-target pool full (%u targets); %ux%u of class %u refused\n",
                      unsigned(GFX_k_PoolMaxTargets), unsigned(uwWidth), unsigned(uwHeight), unsigned(ulFormatClass));
        return GFX_k_PoolNoTarget;
    } else {
        GDRV_st_RenderTexture* none = nullptr;
        index = static_cast<uint8_t>(BAS_fn_ulPushValue(&pool->m_stTargets, &none));
    }
    if (PoolCreateTarget(pool, index, ulFormatClass, ulDepthClass, ulQuality, uwWidth, uwHeight)) {
        PoolMark(*BAS_fn_pGetElement(&pool->m_stTargets, index), bReleaseAtReset);
        return index;
    }
    // The last slot goes with the pool's reference on its record; any other
    // becomes empty again (its record, without device objects, stays for
    // the next reuse).
    if (index + 1u == pool->m_stTargets.m_ulCount) {
        // Only the last slot can be removed, because indexes are positions in the table and
        // closing a gap elsewhere would shift those already lent out.
        GDRV_st_RenderTexture*& slot = *BAS_fn_pGetElement(&pool->m_stTargets, index);
        if (slot) GDRV_fn_vReleaseRenderTexture(&slot->m_stTexture);
        slot = nullptr;
        --pool->m_stTargets.m_ulCount;
    } else {
        BAS_fn_ulPushValue(&pool->m_stEmptySlots, &index);
    }
    return GFX_k_PoolNoTarget;
}

// Translates the two kinds into the pool's format classes. Colour kind 4, for example, becomes
// 0x21, which PoolFindFree can satisfy with a free 0x20 target; a kind of 6 or more becomes 0x2F.
// Depth kinds 6, 8, 9 and 10 have fixed classes, and any other takes the class of the device's
// depth surface.
uint8_t GFX_fn_ucAcquireRenderTargetByKind(uint16_t uwWidth, uint16_t uwHeight, uint32_t ulColourKind,
                                           uint32_t ulDepthKind, uint32_t ulQuality, bool bReleaseAtReset) {
    static constexpr uint32_t kColourClasses[6] = {4, 5, 6, 2, 0x21, 0x20};
    const uint32_t colour = ulColourKind < 6 ? kColourClasses[ulColourKind] : 0x2F;
    uint32_t depth = 0;
    switch (ulDepthKind) {
        case 6: depth = 0; break;
        case 8: depth = 0x1A; break;
        case 9: depth = 0x11; break;
        case 10: depth = 0x13; break;
        default: {
            GDRV_cl_Driver* driver = GDRV_g_pstDriver;
            GDRV_st_Handle* surface = driver && driver->m_pstDevice ? GDRV_fn_pGetDepthStencilSurface(driver, nullptr)
                                                                    : nullptr;
            // This failure is reported as GFX_k_PoolBackBuffer, not GFX_k_PoolNoTarget, so the
            // caller has to be ready for both.
            if (!surface) return GFX_k_PoolBackBuffer;
            depth = GDRV_fn_ulSurfaceFormatClass(surface);
            GDRV_fn_vReleaseResourceRef(surface);
            break;
        }
    }
    return GFX_fn_ucAcquireRenderTarget(uwWidth, uwHeight, colour, depth, ulQuality, bReleaseAtReset);
}

// The target keeps its surfaces and goes on the free list, ready for the next matching request.
// The caller must not use the index afterwards, since it may then be lent to someone else.
bool GFX_fn_bReleaseRenderTarget(uint8_t ucIndex) {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!PoolSlot(pool, ucIndex)) return false;
    // An index already free or empty would be handed out twice.
    if (PoolListHolds(pool->m_stFreeTargets, ucIndex) || PoolListHolds(pool->m_stEmptySlots, ucIndex)) {
        DBG_fn_vError("GFX: render target %u released twice; the second release is refused\n", unsigned(ucIndex));
        return false;
    }
    BAS_fn_ulPushValue(&pool->m_stFreeTargets, &ucIndex);
    return true;
}

void GFX_fn_vTrimRenderTargetPool() {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!pool) return;
    for (uint32_t i = 0; i < pool->m_stFreeTargets.m_ulCount; ++i) {
        const uint8_t index = *BAS_fn_pGetElement(&pool->m_stFreeTargets, i);
        GDRV_fn_vReleaseRenderTextureSurfaces(PoolSlot(pool, index));
        BAS_fn_ulPushValue(&pool->m_stEmptySlots, &index);
    }
    // Cleared only after the loop that reads it; an index left here would be on both lists and
    // could be lent out twice.
    BAS_fn_vClearArray(&pool->m_stFreeTargets);
}

// Makes ucTarget draw with the depth surface of ucDepth, or with the device's own when ucDepth is
// GFX_k_PoolBackBuffer, and records the pairing for GFX_fn_vPoolAfterReset. Fails if the target
// has no texture or the source has no depth surface.
bool GFX_fn_bShareDepthSurface(uint8_t ucTarget, uint8_t ucDepth) {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (ucTarget == GFX_k_PoolNoTarget) return false;
    if (ucTarget == ucDepth) return true;
    GDRV_st_RenderTexture* target = PoolSlot(pool, ucTarget);
    if (!target || !target->m_stTexture.m_pstTexture) return false;
    GDRV_st_Handle* surface = nullptr;
    GDRV_st_Handle* taken = nullptr;  // a handle of the device's surface, released below
    GDRV_st_RenderTexture* owner = nullptr;
    if (ucDepth == GFX_k_PoolBackBuffer) {
        GDRV_cl_Driver* driver = GDRV_g_pstDriver;
        if (driver && driver->m_pstDevice) taken = surface = GDRV_fn_pGetDepthStencilSurface(driver, nullptr);
    } else if ((owner = PoolSlot(pool, ucDepth)) != nullptr) {
        surface = owner->m_pstSurfaces->m_pstDepth;
    }
    if (!surface) return false;
    GDRV_st_Handle* current = target->m_pstSurfaces->m_pstDepth;
    // Attaching is skipped when both handles already name the same surface, but the pairing is
    // still written below, because the owner may differ from the recorded one.
    if (GDRV_fn_pHandleSurface(current) != GDRV_fn_pHandleSurface(surface) &&
        !GDRV_fn_bShareRenderTextureDepth(target, surface)) {
        if (taken) GDRV_fn_vReleaseResourceRef(taken);
        return false;
    }
    if (taken) GDRV_fn_vReleaseResourceRef(taken);
    // A target has at most one pairing, so an existing one is overwritten. A null owner stands for
    // the device's surface.
    GFX_st_DepthPairing* pairing = PoolFindPairing(pool, target, nullptr);
    if (!pairing) pairing = BAS_fn_pAppend(&pool->m_stPairings);
    *pairing = GFX_st_DepthPairing{owner, target, 255};
    return true;
}

// Undoes GFX_fn_bShareDepthSurface. An index past the table fails, whereas a slot without a record
// has nothing to restore and counts as success.
bool GFX_fn_bRestoreDepthSurface(uint8_t ucIndex) {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!pool || ucIndex >= pool->m_stTargets.m_ulCount) return false;
    GDRV_st_RenderTexture* target = PoolSlot(pool, ucIndex);
    if (!target) return true;
    GDRV_fn_vRestoreSavedDepthSurface(target);
    // Its pairing goes too: a device reset would otherwise attach the shared
    // surface again.
    uint32_t at = 0;
    if (PoolFindPairing(pool, target, &at)) BAS_fn_vSwapRemoveAt(&pool->m_stPairings, at);
    return true;
}

// Checks a stored depth index before it is passed to GFX_fn_bShareDepthSurface: the back buffer
// passes unchanged, and a slot whose target has no texture becomes GFX_k_PoolNoTarget.
uint8_t GFX_fn_ucViewDepthArgument(uint8_t ucIndex) {
    if (ucIndex == GFX_k_PoolBackBuffer) return ucIndex;
    const GDRV_st_RenderTexture* rt = PoolSlot(GFX_g_pstRenderTargetPool, ucIndex);
    return rt && rt->m_stTexture.m_pstTexture ? ucIndex : GFX_k_PoolNoTarget;
}

// Adds no reference, so the pointer is borrowed; a caller that keeps it has to count it, as
// GFX_fn_bGetLinkRenderTarget does.
GDRV_st_RenderTexture* GFX_fn_pGetPoolRenderTexture(uint8_t ucIndex) {
    return PoolSlot(GFX_g_pstRenderTargetPool, ucIndex);
}

bool GFX_fn_bGetRenderTargetRect(uint8_t ucIndex, uint16_t* puwX, uint16_t* puwY, uint16_t* puwWidth,
                                 uint16_t* puwHeight) {
    const GDRV_st_RenderTexture* rt = PoolSlot(GFX_g_pstRenderTargetPool, ucIndex);
    if (!rt) return false;
    *puwX = rt->m_pstSurfaces->m_uwX;
    *puwY = rt->m_pstSurfaces->m_uwY;
    *puwWidth = rt->m_pstSurfaces->m_uwWidth;
    *puwHeight = rt->m_pstSurfaces->m_uwHeight;
    return true;
}

bool GFX_fn_bDepthCoversRenderTarget(uint8_t ucIndex) {
    const GDRV_st_RenderTexture* rt = PoolSlot(GFX_g_pstRenderTargetPool, ucIndex);
    return rt && GDRV_fn_bDepthCovers(rt, rt->m_pstSurfaces->m_pstDepth);
}

// ---- The stack --------------------------------------------------------------------------------------

void GFX_fn_vPushPoolRenderTarget(GFX_st_RenderTargetPool* pool, GDRV_st_RenderTexture* rt) {
    if (!pool || !rt) return;
    PoolPushOnDriver(rt);
    // The stack takes no reference: the target has to outlive its push, since both the pop and the
    // reset callback read it.
    BAS_fn_ulPushValue(&pool->m_stStack, &rt);
}

bool GFX_fn_bPushPoolRenderTargetByIndex(uint8_t ucIndex) {
    GDRV_st_RenderTexture* rt = PoolSlot(GFX_g_pstRenderTargetPool, ucIndex);
    if (!rt) return false;
    GFX_fn_vPushPoolRenderTarget(GFX_g_pstRenderTargetPool, rt);
    return true;
}

void GFX_fn_vPopRenderTarget() {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!pool || pool->m_stStack.m_ulCount == 0) {
        DBG_fn_vError("GFX: pop of an empty render-target pool stack refused\n");
        return;
    }
    GDRV_st_RenderTexture* rt = *BAS_fn_pGetElement(&pool->m_stStack, pool->m_stStack.m_ulCount - 1);
    --pool->m_stStack.m_ulCount;
    // A multisampled target is resolved as it leaves the stack, before the driver goes back to the
    // target below.
    if (rt->m_bAntiAliased) GDRV_fn_vResolveRenderTexture(rt);
    if (!GDRV_g_pstDriver) return;
    GDRV_fn_vPopRenderTarget();
    // The renderer's viewport has to follow whatever is on top again; that may have been set
    // outside the pool, so the driver is asked instead of the pool's own stack.
    GDRV_st_Viewport top{};
    GDRV_fn_vGetTopViewport(&top);
    PoolSetRendererViewport(top.m_uwX, top.m_uwY, top.m_uwWidth, top.m_uwHeight);
}

// Switches the target without adding to the pool's stack, passing 0 where a push passes 1, so it
// must not be matched with GFX_fn_vPopRenderTarget.
void GFX_fn_vSetPoolRenderTarget(GDRV_st_RenderTexture* rt) {
    if (!rt || !GDRV_g_pstDriver) return;
    GDRV_fn_vSetRenderTextureTarget(rt, 0);
    PoolSetRendererViewport(0, 0, rt->m_uwWidth, rt->m_uwHeight);
}

// ---- The back buffer --------------------------------------------------------------------------------

uint16_t GFX_fn_uwBackBufferWidth() { return GDRV_fn_uwBackBufferWidth(); }
uint16_t GFX_fn_uwBackBufferHeight() { return GDRV_fn_uwBackBufferHeight(); }

void GFX_fn_vInitBackBufferRect(GDRV_st_Viewport* pstRect) {
    *pstRect = GDRV_st_Viewport{0, 0, GFX_fn_uwBackBufferWidth(), GFX_fn_uwBackBufferHeight()};
}

GDRV_st_Handle* GFX_fn_pGetBackBufferHandle() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? GDRV_fn_pGetBackBuffer(driver, nullptr) : nullptr;
}

// ---- Device resets and world restarts ---------------------------------------------------------------

void GFX_fn_vPoolBeforeReset(void* pvPool, void*) {
    // The device objects go, but the table, lists, stack and pairings stay, because
    // GFX_fn_vPoolAfterReset rebuilds from them.
    auto* pool = static_cast<GFX_st_RenderTargetPool*>(pvPool);
    for (uint32_t i = 0; i < pool->m_stTargets.m_ulCount; ++i) {
        GDRV_st_RenderTexture* rt = *BAS_fn_pGetElement(&pool->m_stTargets, i);
        if (!rt) continue;
        // The release-at-reset mark is the pool's, not the device's: it
        // stays so that the next world restart still empties the slot.
        const uint8_t mark = rt->m_ucFlags & GDRV_C_RenderTextureReleaseAtReset;
        GDRV_fn_vReleaseRenderTextureSurfaces(rt);
        rt->m_ucFlags |= mark;
    }
}

// Rebuilds in a fixed order: the targets first, then the current view's target under HDR, then the
// pushes, and the depth pairings last, since these need the surfaces that the earlier steps made.
void GFX_fn_vPoolAfterReset(void* pvPool, void*) {
    auto* pool = static_cast<GFX_st_RenderTargetPool*>(pvPool);
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    GFX_st_View* view = context ? context->m_pstCurrentView : nullptr;
    for (uint32_t i = 0; i < pool->m_stTargets.m_ulCount; ++i) {
        GDRV_st_RenderTexture* rt = *BAS_fn_pGetElement(&pool->m_stTargets, i);
        // Empty slots stay without device objects until they are reused.
        if (!rt || PoolListHolds(pool->m_stEmptySlots, static_cast<uint8_t>(i))) continue;
        // Only targets made at the display's size follow the current view's
        // area; the others (half-size links, explicit sizes) keep theirs.
        if ((rt->m_ucFlags & GDRV_C_RenderTextureBackBufferSized) && view && view->m_uwWidth && view->m_uwHeight) {
            rt->m_uwWidth = view->m_uwWidth;
            rt->m_uwHeight = view->m_uwHeight;
            rt->m_pstSurfaces->m_uwX = rt->m_pstSurfaces->m_uwY = 0;
            rt->m_pstSurfaces->m_uwWidth = rt->m_uwWidth;
            rt->m_pstSurfaces->m_uwHeight = rt->m_uwHeight;
        }
        const uint8_t mark = rt->m_ucFlags & GDRV_C_RenderTextureReleaseAtReset;
        GDRV_fn_vRecreateRenderTexture(rt);
        rt->m_ucFlags |= mark;
    }
    if (GDRV_g_bUseHDR && view) {
        GFX_fn_bShareDepthSurface(view->m_ucRenderTarget, GFX_fn_ucViewDepthArgument(view->m_ucDepthTarget));
        GFX_fn_vSetViewRenderTarget(view, view->m_ucRenderTarget);
    }
    // Goes from bottom to top, so that the driver's stack ends with the same target on top as
    // before.
    for (uint32_t i = 0; i < pool->m_stStack.m_ulCount; ++i) PoolPushOnDriver(*BAS_fn_pGetElement(&pool->m_stStack, i));
    // The pairings again: a target that shared a depth surface before the
    // reset shares it after it, the device's included (its surface is a new
    // one after a reset).
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    GDRV_st_Handle* device = driver && driver->m_pstDevice ? GDRV_fn_pGetDepthStencilSurface(driver, nullptr) : nullptr;
    for (uint32_t i = 0; i < pool->m_stPairings.m_ulCount; ++i) {
        const GFX_st_DepthPairing* p = BAS_fn_pGetElement(&pool->m_stPairings, i);
        if (!p->m_pstTarget->m_stTexture.m_pstTexture) continue;
        GDRV_st_Handle* depth = nullptr;
        // An owner that has left the pool is never read: depth stays null and the pairing is
        // skipped.
        if (!p->m_pstOwner)
            depth = device;
        else if (PoolHoldsTarget(pool, p->m_pstOwner))
            depth = p->m_pstOwner->m_pstSurfaces->m_pstDepth;
        if (depth && GDRV_fn_pHandleSurface(p->m_pstTarget->m_pstSurfaces->m_pstDepth) != GDRV_fn_pHandleSurface(depth))
            GDRV_fn_bShareRenderTextureDepth(p->m_pstTarget, depth);
    }
    if (device) GDRV_fn_vReleaseResourceRef(device);
}

// Takes back every target marked release-at-reset, whether free or still lent out, so an index for
// a marked target must not be used after a world restart. Unmarked targets keep their surfaces and
// their place on the lists.
void GFX_fn_vResetRenderTargetPool() {
    GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool;
    if (!pool) return;
    const uint32_t count = pool->m_stTargets.m_ulCount;
    // The marks are copied first because releasing the surfaces clears them, and the pairing pass
    // at the end still needs to know which slots were marked.
    bool noted[GFX_k_PoolMaxTargets] = {};
    for (uint32_t i = 0; i < count && i < GFX_k_PoolMaxTargets; ++i) {
        const GDRV_st_RenderTexture* rt = *BAS_fn_pGetElement(&pool->m_stTargets, i);
        noted[i] = rt && (rt->m_ucFlags & GDRV_C_RenderTextureReleaseAtReset);
    }
    // Marked targets on the free list move to the empty list. With free entries 3, 5, 7 and only 3
    // marked, 7 takes the place of 3 and is examined before 5.
    for (uint32_t i = 0; i < pool->m_stFreeTargets.m_ulCount;) {
        const uint8_t index = *BAS_fn_pGetElement(&pool->m_stFreeTargets, i);
        if (index < count && noted[index]) {
            GDRV_fn_vReleaseRenderTextureSurfaces(PoolSlot(pool, index));
            BAS_fn_ulPushValue(&pool->m_stEmptySlots, &index);
            BAS_fn_vSwapRemoveAt(&pool->m_stFreeTargets, i);  // the last entry is examined next
        } else {
            ++i;
        }
    }
    // What still has its mark was lent out, since the pass above cleared the mark of the free
    // ones; no index is therefore added twice.
    for (uint32_t i = 0; i < count; ++i) {
        GDRV_st_RenderTexture* rt = *BAS_fn_pGetElement(&pool->m_stTargets, i);
        if (!rt || !(rt->m_ucFlags & GDRV_C_RenderTextureReleaseAtReset)) continue;
        GDRV_fn_vReleaseRenderTextureSurfaces(rt);  // clears the mark
        const uint8_t index = static_cast<uint8_t>(i);
        BAS_fn_ulPushValue(&pool->m_stEmptySlots, &index);
    }
    auto isNoted = [&](const GDRV_st_RenderTexture* rt) {
        for (uint32_t i = 0; i < count; ++i)
            if (noted[i] && *BAS_fn_pGetElement(&pool->m_stTargets, i) == rt) return true;
        return false;
    };
    // A pairing goes when its target was marked and its owner is the device or was marked too. One
    // with an unmarked pool owner stays here; PoolCreateTarget drops it when the target's slot is
    // reused.
    for (uint32_t i = 0; i < pool->m_stPairings.m_ulCount;) {
        const GFX_st_DepthPairing* p = BAS_fn_pGetElement(&pool->m_stPairings, i);
        if (isNoted(p->m_pstTarget) && (!p->m_pstOwner || isNoted(p->m_pstOwner)))
            BAS_fn_vSwapRemoveAt(&pool->m_stPairings, i);
        else
            ++i;
    }
}

void GFX_fn_vRelocateRenderTargetPool(GFX_st_RenderTargetPool* pool) {
    if (!pool || !MEM_fn_bBeginRelocation(pool)) return;
    if (pool->m_stTargets.m_pvData) {
        // The array's data pointer has to be corrected before the elements, which are reached
        // through it.
        BAS_fn_vRelocateArrayData(&pool->m_stTargets);
        for (uint32_t i = 0; i < pool->m_stTargets.m_ulCount; ++i)
            GDRV_fn_vFixUpRenderTexture(BAS_fn_pGetElement(&pool->m_stTargets, i));
    }
    BAS_fn_vRelocateArrayData(&pool->m_stEmptySlots);
    BAS_fn_vRelocateArrayData(&pool->m_stFreeTargets);
    BAS_fn_vRelocateArrayData(&pool->m_stStack);
    // The stack holds its own copies of the record pointers, so correcting the table does not
    // correct these.
    for (uint32_t i = 0; i < pool->m_stStack.m_ulCount; ++i)
        GDRV_fn_vFixUpRenderTexture(BAS_fn_pGetElement(&pool->m_stStack, i));
    BAS_fn_vRelocateArrayData(&pool->m_stPairings);
    for (uint32_t i = 0; i < pool->m_stPairings.m_ulCount; ++i) {
        GFX_st_DepthPairing* p = BAS_fn_pGetElement(&pool->m_stPairings, i);
        MEM_fn_vRelocate(p->m_pstOwner);
        MEM_fn_vRelocate(p->m_pstTarget);
    }
}

// ---- Display-setting changes ------------------------------------------------------------------------

bool GFX_fn_bApplyDisplaySettings() {
    // Returns true when the HDR switch or the presentation changed, even if there is no view to
    // adjust; false when nothing changed or there is no driver.
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return false;
    // The renderer's HDR switch follows the driver's video setting.
    const uint8_t wantedHDR = (driver->m_stVideoSettings.m_ulFlags & GDRV_C_VideoUseHDR) ? 1 : 0;
    bool changed = false;
    if (wantedHDR != GDRV_g_bUseHDR) {
        // Set before the video settings are applied, so that a reset callback run during that step
        // already reads the new value.
        GDRV_g_bUseHDR = wantedHDR;
        changed = true;
    }
    // Window mode, resolution and multisampling: new presentation parameters.
    if (GDRV_fn_bApplyVideoSettings()) changed = true;
    if (!changed) return false;

    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    GFX_st_View* view = context ? context->m_pstCurrentView : nullptr;
    if (!view) return true;
    GFX_fn_vSetViewArea(view, 0, 0, GFX_fn_uwBackBufferWidth(), GFX_fn_uwBackBufferHeight());
    // The views linked to it take its new size from it.
    view->m_uwFlags |= GFX_k_ViewSizeFromLinked;
    GFX_g_stServices.m_pfnMarkViewportsChanged();
    if (!(view->m_uwFlags & GFX_k_ViewScreen)) return true;
    if (GDRV_g_bUseHDR && !(view->m_uwFlags & GFX_k_ViewRenderTarget)) {
        // The target of an earlier HDR period may still be in the pool, in which case setting the
        // flag is enough.
        if (GFX_fn_pGetPoolRenderTexture(view->m_ucRenderTarget)) {
            view->m_uwFlags |= GFX_k_ViewRenderTarget;
            return true;
        }
        // Depth class 0 asks for a target without depth, because the view's depth surface is
        // shared with it below.
        const uint8_t index = GFX_fn_ucAcquireRenderTarget(GFX_fn_uwBackBufferWidth(), GFX_fn_uwBackBufferHeight(),
                                                           kPoolFormatA8R8G8B8, 0, 0, false);
        // Without a target the view keeps drawing into the back buffer
        // rather than into an index that names nothing.
        if (index == GFX_k_PoolNoTarget) {
            DBG_fn_vError("GFX: no HDR render target for the main view; it draws into the back buffer\n");
            return true;
        }
        GFX_fn_bShareDepthSurface(index, GFX_fn_ucViewDepthArgument(view->m_ucDepthTarget));
        GFX_fn_vSetViewRenderTarget(view, index);
    } else if (!GDRV_g_bUseHDR && (view->m_uwFlags & GFX_k_ViewRenderTarget)) {
        // The index in m_ucRenderTarget is left as it is, so turning HDR on again can find the
        // same target.
        view->m_uwFlags = static_cast<uint16_t>(view->m_uwFlags & ~GFX_k_ViewRenderTarget);
    }
    return true;
}
