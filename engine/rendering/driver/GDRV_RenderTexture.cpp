/*
 * Builds, binds, resolves and frees render-target textures for Direct3D 9, each with an optional
 * depth buffer and, for the anti-aliased kind, a multisampled colour and depth pair. A zeroed
 * record is allocated first, a create call fills it, and a target call binds it for drawing.
 * Anti-aliased drawing lands in the multisampled pair and reaches the texture only through the
 * resolve call. Around a device reset the surfaces are released and later re-created from the
 * size, formats and quality kept in the record. The general and renderer kinds share one creation
 * routine and differ in the copy texture and in who maintains the depth-is-texture byte.
 */
#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_FrameLists.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// Clearing the field after the release makes a second call on the same field harmless, which the
// creation and release paths rely on.
void RTReleaseHandle(GDRV_st_Handle** field) {
    if (*field) GDRV_fn_vReleaseResourceRef(*field);
    *field = nullptr;
}

// A new handle with one reference on a depth surface of that class and size;
// null when the class names no format or the device refuses it.
GDRV_st_Handle* RTMakeDepthSurface(uint32_t ulDepthClass, uint16_t uwWidth, uint16_t uwHeight) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    const auto format = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(ulDepthClass));
    // The format lookup comes back as D3DFMT_UNKNOWN for a class with no Direct3D format, so the
    // device is never asked for one.
    if (!device || format == D3DFMT_UNKNOWN) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (device->CreateDepthStencilSurface(uwWidth, uwHeight, format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                          nullptr) != D3D_OK ||
        !surface)
        return nullptr;
    GDRV_st_Handle* handle = GDRV_fn_pstWrapResource(surface, GDRV_fn_ulSurfaceObjectByteSize(surface), 1);
    // The depth class is noted in the handle's owner field, just as RTCreate does for the surface
    // of a depth texture.
    handle->m_ulOwner = ulDepthClass;
    GDRV_fn_vAddResourceRef(handle);
    return handle;
}

// The multisampled colour and depth surfaces of a multisampled-kind record,
// with the anti-aliasing type in force; none while it is 0.
void RTMakeMultisampledSurfaces(GDRV_st_RenderTexture* r) {
    // The old pair goes first, so when the type in force is 0 the record ends with both pointers
    // null and drawing goes to the plain texture.
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledColour);
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledDepth);
    // The type is recorded before any surface is made. If the device then refuses the pair,
    // GDRV_fn_vBeginRenderTexture still sees matching types and does not try again at every begin,
    // only when the setting changes.
    r->m_ulMultisampleType = GDRV_fn_ulMultisampleTypeInForce();
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (!device || r->m_ulMultisampleType == 0) return;
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(r->m_ulMultisampleType);
    const auto colour = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(r->m_ulFormatClass));
    if (device->CreateRenderTarget(r->m_uwWidth, r->m_uwHeight, colour, type, r->m_ulQuality, FALSE,
                                   &r->m_pstMultisampledColour, nullptr) != D3D_OK)
        r->m_pstMultisampledColour = nullptr;
    // A record created without a depth class still needs a depth surface for the pair, so D24S8
    // stands in. Both surfaces get the same type and quality because Direct3D 9 requires a target
    // and its depth surface to match in both.
    const uint32_t depthClass = r->m_ucDepthFormat ? r->m_ucDepthFormat : uint32_t(GDRV_k_FormatD24S8);
    const auto depth = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(depthClass));
    if (device->CreateDepthStencilSurface(r->m_uwWidth, r->m_uwHeight, depth, type, r->m_ulQuality, FALSE,
                                          &r->m_pstMultisampledDepth, nullptr) != D3D_OK)
        r->m_pstMultisampledDepth = nullptr;
    // One without the other draws nowhere useful: the texture takes the drawing.
    if (!r->m_pstMultisampledColour || !r->m_pstMultisampledDepth) {
        GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledColour);
        GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledDepth);
    }
}

// The field must be relocated before it is followed, since the palette pointer is read through it.
void RTRelocateTexture(MAT_cl_Texture** field) {
    MEM_fn_vRelocate(*field);
    if (MEM_fn_bShouldFollow(*field) && MEM_fn_bBeginRelocation(*field)) MEM_fn_vRelocate((*field)->m_pstPalette);
}

}  // namespace

uint32_t GDRV_fn_ulMultisampleTypeInForce() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return 0;
    const GDRV_st_VideoSettings* s = &driver->m_stVideoSettings;
    // The stored index may lie outside the list of types. With 3 entries, index 2 selects the last
    // one and index 3 yields 0, meaning no multisampling.
    const uint32_t index = GDRV_fn_ulMultisampleIndex(s);
    if (BAS_fn_ulGetCount(&s->m_stMultisampleTypes) == 0 || index >= BAS_fn_ulGetCount(&s->m_stMultisampleTypes))
        return 0;
    return *BAS_fn_pGetElement(&s->m_stMultisampleTypes, index);
}

// Drops one reference and destroys the record at the last one. Counts 0 and 1 both lead to
// destruction, so a fresh record whose count was never raised is freed by a single call, while a
// count of 3 merely becomes 2.
void GDRV_fn_vReleaseRenderTexture(MAT_cl_Texture* pstRenderTexture) {
    if (!pstRenderTexture) return;
    // Every record flagged as a render texture begins a GDRV_st_RenderTexture.
    auto* r = reinterpret_cast<GDRV_st_RenderTexture*>(pstRenderTexture);
    if (r->m_stTexture.m_uwRefCount > 1) {
        --r->m_stTexture.m_uwRefCount;
        return;
    }
    // The loader has to forget this address before the memory is freed, or it could still refer to
    // a dead record. Records flagged as not registered were never known to it and skip the step.
    if (!(r->m_stTexture.m_ucRecordFlags & MAT_C_TextureNotRegistered) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(r, BIG_g_pstReader);
    // The handles are released through the entry block, so this has to run before m_pstSurfaces is
    // freed.
    GDRV_fn_vReleaseRenderTextureSurfaces(r);
    MEM_fn_vFree(r->m_pstSurfaces);
    MEM_fn_vFree(r);
}

// ---- Render textures ----------------------------------------------------------------------------

namespace {

// The marks that speak of device objects: the pool's in-use mark and that
// the multisampled surfaces exist.
void RTClearDeviceMarks(GDRV_st_RenderTexture* r) {
    r->m_ucFlags = static_cast<uint8_t>(r->m_ucFlags &
                                        ~(GDRV_C_RenderTextureReleaseAtReset | GDRV_C_RenderTextureAntiAliased));
}

// Allocates the record and its one target entry, both zero-filled. The zeros matter: RTCreate
// starts by releasing every surface field, and on a first creation it must find nulls there. No
// device object is made here.
GDRV_st_RenderTexture* RTNewRecord(uint8_t ucAntiAliased) {
    auto* r = static_cast<GDRV_st_RenderTexture*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RenderTexture)));
    std::memset(r, 0, sizeof *r);
    // Marked a render texture from the start, so that a release through the
    // texture path finds the right record even before a creation.
    r->m_stTexture.m_ucRecordFlags = MAT_C_TextureRenderTexture;
    r->m_bAntiAliased = ucAntiAliased;
    r->m_pstSurfaces = static_cast<GDRV_st_RenderTargetEntry*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RenderTargetEntry)));
    std::memset(r->m_pstSurfaces, 0, sizeof(GDRV_st_RenderTargetEntry));
    return r;
}

// A texture handle of the driver with one reference, flagged unknown to the
// loader; null when the device refuses it.
MAT_cl_Texture* RTMakeOwnTexture(uint32_t ulFormatClass, uint16_t uwWidth, uint16_t uwHeight, uint8_t ucUsage) {
    MAT_cl_Texture* t = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(t, ulFormatClass, 1, uwWidth, uwHeight, ucUsage);
    if (!t->m_pstTexture) {
        GDRV_fn_vReleaseTextureHandle(t);
        return nullptr;
    }
    t->m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    t->m_uwRefCount = 1;
    return t;
}

// Releases the texture and clears the field, so the creation and release paths may both call it
// without tracking which ran first.
void RTDropOwnTexture(MAT_cl_Texture** field) {
    if (*field) GDRV_fn_vReleaseTextureHandle(*field);
    *field = nullptr;
}

// Both kinds: the copy texture only for the general one, which also says in
// the record whether its depth is a texture; the renderer's records leave
// that byte to their releases.
bool RTCreate(GDRV_st_RenderTexture* r, uint16_t uwWidth, uint16_t uwHeight, uint32_t ulFormatClass,
              uint32_t ulDepthClass, uint8_t bDepthIsTexture, bool bRendererKind) {
    // A zero dimension is raised to 1, so a request for 0x64 becomes a 1x64 texture, and the
    // raised size is what the record remembers for re-creation.
    if (uwWidth == 0) uwWidth = 1;
    if (uwHeight == 0) uwHeight = 1;
    // A second creation replaces what the first made instead of leaking it.
    GDRV_fn_vReleaseTextureHandleContents(&r->m_stTexture);
    RTReleaseHandle(&r->m_pstSurfaces->m_pstColour);
    RTReleaseHandle(&r->m_pstSurfaces->m_pstDepth);
    RTReleaseHandle(&r->m_pstSavedDepth);
    RTDropOwnTexture(&r->m_pstDepthTexture);
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledColour);
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledDepth);
    RTClearDeviceMarks(r);
    // The reference count and record flags belong to the record's holders, not to the device
    // texture, so they are carried across the handle creation and written back after it.
    const uint16_t count = r->m_stTexture.m_uwRefCount;
    const uint8_t recordFlags = r->m_stTexture.m_ucRecordFlags;
    if (!bRendererKind) r->m_bDepthIsTexture = 0;
    GDRV_fn_vCreateTextureHandle(&r->m_stTexture, ulFormatClass, 1, uwWidth, uwHeight, GDRV_C_TextureRenderTarget);
    r->m_stTexture.m_uwRefCount = count;
    r->m_stTexture.m_ucRecordFlags = recordFlags | MAT_C_TextureRenderTexture;
    r->m_uwWidth = uwWidth;
    r->m_uwHeight = uwHeight;
    r->m_ulFormatClass = ulFormatClass;
    if (!bRendererKind) {
        // Only the general kind owns a copy texture, which is why it is dropped here and not with
        // the shared releases above. Its failure does not fail the creation, so m_pstCopyTexture
        // can be null after a success.
        RTDropOwnTexture(&r->m_pstCopyTexture);
        r->m_pstCopyTexture = RTMakeOwnTexture(GDRV_k_FormatA8R8G8B8, uwWidth, uwHeight, GDRV_C_TextureRenderTarget);
    }
    // There is no fallback from a depth texture to a plain depth surface. If the texture is
    // refused, m_pstDepth stays null and the result below is false.
    if (ulDepthClass != 0 && bDepthIsTexture) {
        r->m_pstDepthTexture = RTMakeOwnTexture(ulDepthClass, uwWidth, uwHeight, GDRV_C_TextureDepthStencil);
        if (r->m_pstDepthTexture) {
            if (!bRendererKind) r->m_bDepthIsTexture = 1;
            // The entry's depth handle refers to the depth texture's own surface, so binding code
            // treats both forms of depth alike.
            GDRV_fn_pGetTextureSurfaceHandle(r->m_pstDepthTexture, &r->m_pstSurfaces->m_pstDepth);
            if (r->m_pstSurfaces->m_pstDepth) r->m_pstSurfaces->m_pstDepth->m_ulOwner = ulDepthClass;
        }
    } else if (ulDepthClass != 0) {
        r->m_pstSurfaces->m_pstDepth = RTMakeDepthSurface(ulDepthClass, uwWidth, uwHeight);
    }
    // The class is kept in one byte and the re-creation calls read it back from there, so a depth
    // class has to fit in 8 bits.
    r->m_ucDepthFormat = static_cast<uint8_t>(ulDepthClass);
    r->m_pstSurfaces->m_uwX = 0;
    r->m_pstSurfaces->m_uwY = 0;
    // The viewport rectangle follows the size the texture handle reports, and the requested size
    // is used only where the handle reports 0.
    r->m_pstSurfaces->m_uwWidth = r->m_stTexture.m_uwWidth ? r->m_stTexture.m_uwWidth : uwWidth;
    r->m_pstSurfaces->m_uwHeight = r->m_stTexture.m_uwHeight ? r->m_stTexture.m_uwHeight : uwHeight;
    // Success needs the colour texture, plus a depth handle if a depth class was asked for. On
    // failure the parts that were made stay in the record until the next creation or release.
    const bool made = r->m_stTexture.m_pstTexture != nullptr && (ulDepthClass == 0 || r->m_pstSurfaces->m_pstDepth);
    if (!made)
        DBG_fn_vError("GDRV: render texture %ux%u of class %u with depth class %u could not be made\n",
                      unsigned(uwWidth), unsigned(uwHeight), unsigned(ulFormatClass), unsigned(ulDepthClass));
    return made;
}

}  // namespace

GDRV_st_RenderTexture* GDRV_fn_pstNewRenderTexture() { return RTNewRecord(0); }

GDRV_st_RenderTexture* GDRV_fn_pstNewAntiAliasedRenderTexture() { return RTNewRecord(1); }

bool GDRV_fn_bCreateRenderTexture(GDRV_st_RenderTexture* r, uint16_t uwWidth, uint16_t uwHeight,
                                  uint32_t ulFormatClass, uint32_t ulDepthClass, uint8_t bDepthIsTexture) {
    return RTCreate(r, uwWidth, uwHeight, ulFormatClass, ulDepthClass, bDepthIsTexture, false);
}

bool GDRV_fn_bCreateAntiAliasedRenderTexture(GDRV_st_RenderTexture* r, uint16_t uwWidth, uint16_t uwHeight,
                                             uint32_t ulFormatClass, uint32_t ulDepthClass, uint32_t ulQuality) {
    // Kind and quality are stored before creation, because GDRV_fn_vRecreateRenderTexture reads
    // them back to choose its path and arguments.
    r->m_bAntiAliased = 1;
    r->m_ulQuality = ulQuality;
    const bool made = GDRV_fn_bCreateRenderTexture(r, uwWidth, uwHeight, ulFormatClass, ulDepthClass, 0);
    if (made) {
        // This has to follow the base creation, which releases any multisampled pair and stores
        // the size and format class read here.
        RTMakeMultisampledSurfaces(r);
        r->m_ucFlags |= GDRV_C_RenderTextureAntiAliased;
    }
    return made;
}

// Makes the device objects again from the values stored in the record, then restores the viewport
// rectangle and flags that creation overwrites.
void GDRV_fn_vRecreateRenderTexture(GDRV_st_RenderTexture* r) {
    // Only the rectangle of this copy may be used later, since the creation releases the handles
    // it also holds.
    const GDRV_st_RenderTargetEntry kept = *r->m_pstSurfaces;
    const uint8_t flags = r->m_ucFlags;
    // The arguments are read by value before RTCreate runs. That is what lets the depth-is-texture
    // byte survive, because RTCreate clears it in the record before using the parameter.
    if (r->m_bAntiAliased)
        GDRV_fn_bCreateAntiAliasedRenderTexture(r, r->m_uwWidth, r->m_uwHeight, r->m_ulFormatClass,
                                               r->m_ucDepthFormat, r->m_ulQuality);
    else
        GDRV_fn_bCreateRenderTexture(r, r->m_uwWidth, r->m_uwHeight, r->m_ulFormatClass, r->m_ucDepthFormat,
                                     r->m_bDepthIsTexture);
    // Creation sets the rectangle to the whole texture. A 512x512 record that was drawing into a
    // 256x256 corner gets that corner back here.
    r->m_pstSurfaces->m_uwX = kept.m_uwX;
    r->m_pstSurfaces->m_uwY = kept.m_uwY;
    r->m_pstSurfaces->m_uwWidth = kept.m_uwWidth;
    r->m_pstSurfaces->m_uwHeight = kept.m_uwHeight;
    // The earlier flags return in full, and the anti-aliased mark is added if this creation has
    // just set it.
    r->m_ucFlags = static_cast<uint8_t>(flags | (r->m_ucFlags & GDRV_C_RenderTextureAntiAliased));
}

// Releases every device object but keeps the record, its entry block and the creation values, so
// that it can be re-created. Direct3D 9 refuses a reset while default-pool resources such as
// render targets are still held.
void GDRV_fn_vReleaseRenderTextureSurfaces(GDRV_st_RenderTexture* r) {
    if (!r) return;
    GDRV_fn_vReleaseTextureHandleContents(&r->m_stTexture);
    if (r->m_pstSurfaces) {
        RTReleaseHandle(&r->m_pstSurfaces->m_pstColour);
        RTReleaseHandle(&r->m_pstSurfaces->m_pstDepth);
    }
    RTReleaseHandle(&r->m_pstSavedDepth);
    // A depth that was a texture is a texture again after the reset.
    if (r->m_pstDepthTexture) r->m_bDepthIsTexture = 1;
    RTDropOwnTexture(&r->m_pstDepthTexture);
    RTDropOwnTexture(&r->m_pstCopyTexture);
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledColour);
    GDRV_fn_vReleaseComPointer(&r->m_pstMultisampledDepth);
    RTClearDeviceMarks(r);
}

// Makes the texture the drawing target, either pushed on the driver's target stack or applied
// directly in slot 0 with its viewport. Anti-aliased records go to GDRV_fn_vBeginRenderTexture
// instead.
void GDRV_fn_vSetRenderTextureTarget(GDRV_st_RenderTexture* r, uint8_t ucPush) {
    if (r->m_bAntiAliased) {
        GDRV_fn_vBeginRenderTexture(r, ucPush);
        return;
    }
    // The colour handle is fetched for this call only and released at the end, so the record holds
    // no extra reference to the texture's surface between calls.
    GDRV_fn_pGetTextureSurfaceHandle(&r->m_stTexture, &r->m_pstSurfaces->m_pstColour);
    if (ucPush) {
        GDRV_fn_vPushRenderTarget(r->m_pstSurfaces);
    } else if (GDRV_cl_Driver* driver = GDRV_g_pstDriver) {
        GDRV_fn_vApplyRenderTarget(driver, 0, r->m_pstSurfaces->m_pstColour, r->m_pstSurfaces->m_pstDepth);
        GDRV_fn_vSetViewport(driver, r->m_pstSurfaces->m_uwX, r->m_pstSurfaces->m_uwY, r->m_pstSurfaces->m_uwWidth,
                             r->m_pstSurfaces->m_uwHeight);
    }
    RTReleaseHandle(&r->m_pstSurfaces->m_pstColour);
}

// The slot lists are reset and the dynamic vertex buffers released before the surfaces are made,
// and the buffers are added again afterwards. Their earlier contents do not survive this call.
void GDRV_fn_vRecreateMultisampledSurfaces(GDRV_st_RenderTexture* r) {
    GDRV_fn_vResetSlotObjectLists();
    GDRV_fn_vReleaseVertexBufferSet(&GDRV_g_stDynamicVertexBuffers);
    RTMakeMultisampledSurfaces(r);
    GDRV_fn_vAddVertexBuffers(&GDRV_g_stDynamicVertexBuffers, GDRV_C_DynamicVertexBufferCount);
}

void GDRV_fn_vBeginRenderTexture(GDRV_st_RenderTexture* r, uint8_t ucPush) {
    // A device without the texture (lost, or refused) has nothing to rebuild for.
    if (r->m_bAntiAliased && r->m_stTexture.m_pstTexture &&
        GDRV_fn_ulMultisampleTypeInForce() != r->m_ulMultisampleType)
        GDRV_fn_vRecreateMultisampledSurfaces(r);
    // The plain texture is pushed first, then the multisampled pair replaces it on the device
    // below. Without a pair, the pushed texture simply remains the target.
    if (ucPush) {
        GDRV_fn_pGetTextureSurfaceHandle(&r->m_stTexture, &r->m_pstSurfaces->m_pstColour);
        GDRV_fn_vPushRenderTarget(r->m_pstSurfaces);
        RTReleaseHandle(&r->m_pstSurfaces->m_pstColour);
    }
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (device && r->m_pstMultisampledColour && r->m_pstMultisampledDepth) {
        // Setting target 0 makes Direct3D 9 reset the viewport to the whole surface.
        device->SetRenderTarget(0, r->m_pstMultisampledColour);
        device->SetDepthStencilSurface(r->m_pstMultisampledDepth);
    }
}

// Copies the multisampled colour into level 0 of the texture, which is when the drawing becomes
// readable as a texture. Without a multisampled surface there is nothing to copy, because the
// drawing already went to the texture.
void GDRV_fn_vResolveRenderTexture(GDRV_st_RenderTexture* r) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (!device || !r->m_pstMultisampledColour || !r->m_stTexture.m_pstTexture) return;
    IDirect3DSurface9* level = nullptr;
    if (r->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level) != D3D_OK || !level) return;
    // Null rectangles mean whole surface to whole surface. GetSurfaceLevel added a reference, so
    // the level is released afterwards.
    device->StretchRect(r->m_pstMultisampledColour, nullptr, level, nullptr, D3DTEXF_POINT);
    level->Release();
}

// Direct3D 9 needs a depth surface at least as large as the target in both directions. A 640x480
// depth does not cover a 512x512 texture, because 480 is less than 512.
bool GDRV_fn_bDepthCovers(const GDRV_st_RenderTexture* r, const GDRV_st_Handle* pstDepth) {
    if (!pstDepth || !GDRV_fn_pHandleSurface(pstDepth)) return false;
    return GDRV_fn_uwSurfaceWidth(pstDepth) >= r->m_stTexture.m_uwWidth &&
           GDRV_fn_uwSurfaceHeight(pstDepth) >= r->m_stTexture.m_uwHeight;
}

// Replaces the record's depth with one owned elsewhere. With own depth A, sharing B saves A;
// sharing C then releases B and leaves A saved; a restore releases C and puts A back. A null
// argument takes the depth away, and a depth that is too small changes nothing and returns false.
bool GDRV_fn_bShareRenderTextureDepth(GDRV_st_RenderTexture* r, GDRV_st_Handle* pstDepth) {
    GDRV_st_Handle*& current = r->m_pstSurfaces->m_pstDepth;
    if (pstDepth == current) return true;
    if (pstDepth && !GDRV_fn_bDepthCovers(r, pstDepth)) return false;
    // The record takes its own reference before the old depth is let go, and the later release of
    // the field gives it back.
    if (pstDepth) GDRV_fn_vAddResourceRef(pstDepth);
    // The record's own surface is kept aside once (a restore puts it back);
    // a shared one replaced by another is simply dropped.
    if (!r->m_pstSavedDepth)
        r->m_pstSavedDepth = current;
    else
        RTReleaseHandle(&current);
    current = pstDepth;
    return true;
}

// The saved reference moves back into the entry, so no count changes for it and the saved field
// must be cleared. With nothing saved, the current depth stays.
void GDRV_fn_vRestoreSavedDepthSurface(GDRV_st_RenderTexture* r) {
    if (!r->m_pstSavedDepth) return;
    RTReleaseHandle(&r->m_pstSurfaces->m_pstDepth);
    r->m_pstSurfaces->m_pstDepth = r->m_pstSavedDepth;
    r->m_pstSavedDepth = nullptr;
}

// Adjusts the record's pointers after its memory block has moved. Each pointer is relocated before
// anything is read through it, and the follow and begin checks decide whether the record's inner
// pointers are processed at all.
void GDRV_fn_vFixUpRenderTexture(GDRV_st_RenderTexture** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    GDRV_st_RenderTexture* r = *ppstField;
    if (!MEM_fn_bShouldFollow(r) || !MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->m_stTexture.m_pstPalette);
    GDRV_fn_vRelocateSurfaceRef(&r->m_pstSavedDepth);
    MEM_fn_vRelocate(r->m_pstSurfaces);
    if (r->m_pstSurfaces) GDRV_fn_vRelocateSurfacePair(r->m_pstSurfaces);
    RTRelocateTexture(&r->m_pstDepthTexture);
    RTRelocateTexture(&r->m_pstCopyTexture);
}

// ---- The renderer's own render textures ---------------------------------------------------------

GDRV_st_RenderTexture* GDRV_fn_pstNewRendererTexture() { return RTNewRecord(0); }

bool GDRV_fn_bCreateRendererTexture(GDRV_st_RenderTexture* r, uint16_t uwWidth, uint16_t uwHeight,
                                    uint32_t ulFormatClass, uint32_t ulDepthClass, uint8_t bDepthIsTexture) {
    return RTCreate(r, uwWidth, uwHeight, ulFormatClass, ulDepthClass, bDepthIsTexture, true);
}

// The texture is the record's first member, so the shared release can turn its address back into
// the record.
void GDRV_fn_vReleaseRendererTexture(GDRV_st_RenderTexture* r) {
    if (r) GDRV_fn_vReleaseRenderTexture(&r->m_stTexture);
}

void GDRV_fn_vReleaseRendererTextureSurfaces(GDRV_st_RenderTexture* r) { GDRV_fn_vReleaseRenderTextureSurfaces(r); }

// Call this after the surfaces have been released: for this kind the release is what sets the
// depth-is-texture byte, and creation never does. Unlike the general version, it leaves the
// viewport rectangle at the whole texture.
void GDRV_fn_vRecreateRendererTexture(GDRV_st_RenderTexture* r) {
    GDRV_fn_bCreateRendererTexture(r, r->m_uwWidth, r->m_uwHeight, r->m_ulFormatClass, r->m_ucDepthFormat,
                                   r->m_bDepthIsTexture);
}

void GDRV_fn_vPushRendererTexture(GDRV_st_RenderTexture* r) { GDRV_fn_vSetRenderTextureTarget(r, 1); }
