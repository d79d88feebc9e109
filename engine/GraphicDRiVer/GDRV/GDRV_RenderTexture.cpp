/*
 * Creates, begins, resolves and frees render textures whose drawing may go through separate
 * multisampled surfaces. A record is allocated first, then given its size and device objects;
 * begin then chooses where drawing lands, and resolve copies the multisampled colour into the
 * texture that gets sampled. The multisample type stored in the record ties these steps together:
 * begin compares it with the video settings and rebuilds on a difference, and resolve copies only
 * when it is not 0. Releases count references down and free the record with the last one.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTexture.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Buffer.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_FormatClass.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_FrameLists.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTargets.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/MEMory/MEM.h"
#include "engine/bigfile/BIG_Bigfile.h"

namespace {

// The user texture records are the render-target pool's own textures, never
// bigfile records: they go back through the handle release, render textures
// through theirs.
void RTReleaseRecord(MAT_cl_Texture** field) {
    // The field is cleared before the release, so a second call on the same field finds null and
    // does nothing.
    MAT_cl_Texture* t = *field;
    *field = nullptr;
    if (!t) return;
    if (t->m_ucRecordFlags & MAT_C_TextureRenderTexture)
        GDRV_fn_vReleaseRenderTexture(t);
    else
        GDRV_fn_vReleaseTextureHandle(t);
}

// Drops only the colour reference; the description itself stays allocated for the next begin.
void RTReleaseDescriptionColour(GDRV_st_MSRenderTexture* r) {
    if (r->m_pstDescription && r->m_pstDescription->m_pstColour) {
        GDRV_fn_vReleaseResourceRef(r->m_pstDescription->m_pstColour);
        r->m_pstDescription->m_pstColour = nullptr;
    }
}

// Overwrites both surface pointers without releasing them, so callers must release the old
// surfaces first. Either creation can fail on its own and leaves its pointer null, which begin
// checks before it binds them.
void RTCreateSurfaces(GDRV_st_MSRenderTexture* r) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    r->m_pstColourSurface = r->m_pstDepthSurface = nullptr;
    if (!device) return;
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(r->m_ulMultisampleType);
    if (device->CreateRenderTarget(r->m_uwWidth, r->m_uwHeight, D3DFMT_A8R8G8B8, type, 0, FALSE,
                                   &r->m_pstColourSurface, nullptr) != D3D_OK)
        r->m_pstColourSurface = nullptr;
    // Same size and multisample type as the colour surface, because Direct3D 9 requires a depth
    // surface to match its render target's multisampling.
    if (device->CreateDepthStencilSurface(r->m_uwWidth, r->m_uwHeight, D3DFMT_D24S8, type, 0, FALSE,
                                          &r->m_pstDepthSurface, nullptr) != D3D_OK)
        r->m_pstDepthSurface = nullptr;
}

// The rectangle comes from the head texture, since begin puts the head's own surface into this
// description. The description must already exist.
void RTDescribe(GDRV_st_MSRenderTexture* r) {
    r->m_pstDescription->m_uwX = 0;
    r->m_pstDescription->m_uwY = 0;
    r->m_pstDescription->m_uwWidth = r->m_stHead.m_uwWidth;
    r->m_pstDescription->m_uwHeight = r->m_stHead.m_uwHeight;
    r->m_ulReserved = 0;
}

// The field has to be translated before the record behind it can be read. The palette pointer is
// translated only when the relocation accepts that record.
void RTRelocateTexture(MAT_cl_Texture** field) {
    MEM_fn_vRelocate(*field);
    if (MEM_fn_bShouldFollow(*field) && MEM_fn_bBeginRelocation(*field)) MEM_fn_vRelocate((*field)->m_pstPalette);
}

}  // namespace

uint32_t GDRV_fn_ulMultisampleTypeInForce() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return 0;
    const GDRV_st_VideoSettings* s = &driver->m_stVideoSettings;
    const uint32_t index = GDRV_fn_ulMultisampleIndex(s);
    // An index past the table also means no multisampling: with three types, index 3 gives 0.
    if (BAS_fn_ulGetCount(&s->m_stMultisampleTypes) == 0 || index >= BAS_fn_ulGetCount(&s->m_stMultisampleTypes))
        return 0;
    return *BAS_fn_pGetElement(&s->m_stMultisampleTypes, index);
}

GDRV_st_MSRenderTexture* GDRV_fn_pstNewMSRenderTexture() {
    auto* r = static_cast<GDRV_st_MSRenderTexture*>(MEM_fn_pvAlloc(sizeof(GDRV_st_MSRenderTexture)));
    // The zeroed pointers matter later: creation begins by releasing what the record holds, and on
    // a new record it must find nulls.
    std::memset(r, 0, sizeof *r);
    GDRV_fn_vCreateTextureHandle(&r->m_stHead, 0, 1, 0, 0, 0);
    r->m_ucCreated = 1;
    r->m_pstDescription = static_cast<GDRV_st_RenderTargetEntry*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RenderTargetEntry)));
    std::memset(r->m_pstDescription, 0, sizeof(GDRV_st_RenderTargetEntry));
    return r;
}

void GDRV_fn_vCreateMSRenderTexture(GDRV_st_MSRenderTexture* r, uint32_t ulFormatClass, uint8_t ucLevelByte,
                                    uint16_t uwWidth, uint16_t uwHeight, uint32_t ulCreationWord) {
    // A second creation replaces what the first made instead of leaking it.
    GDRV_fn_vReleaseMSRenderTextureObjects(r);
    r->m_ulFormatClass = ulFormatClass;
    r->m_ulCreationWord = ulCreationWord;
    r->m_aucBytes[0] = 1;
    r->m_aucBytes[1] = ucLevelByte;
    r->m_aucBytes[2] = 0;
    if (uwWidth == 0) uwWidth = 1;
    if (uwHeight == 0) uwHeight = 1;
    // Creating the head handle again must not lose the references others hold, so the count is
    // saved here and put back afterwards.
    const uint16_t count = r->m_stHead.m_uwRefCount;
    GDRV_fn_vCreateTextureHandle(&r->m_stHead, ulFormatClass, 1, uwWidth, uwHeight, GDRV_C_TextureRenderTarget);
    MAT_cl_Texture* companion = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(companion, GDRV_k_FormatA8R8G8B8, 1, uwWidth, uwHeight, GDRV_C_TextureRenderTarget);
    companion->m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    companion->m_uwRefCount = 1;
    r->m_pstCompanion = companion;
    // These flags steer later releases: one sends a texture field to the render texture release,
    // the other sends that release on to the larger record.
    r->m_stHead.m_ucRecordFlags |= GDRV_C_TextureMultisampled | MAT_C_TextureRenderTexture;
    r->m_stHead.m_uwRefCount = count;
    r->m_uwWidth = uwWidth;
    r->m_uwHeight = uwHeight;
    RTReleaseRecord(&r->m_apstUserTextures[0]);
    RTReleaseRecord(&r->m_apstUserTextures[1]);
    // The type must be stored before the surfaces are made, since they are created with it and
    // begin later compares against it.
    r->m_ulMultisampleType = GDRV_fn_ulMultisampleTypeInForce();
    RTCreateSurfaces(r);
    r->m_ucUserByte = static_cast<uint8_t>(ulCreationWord & 0xFF);
    RTDescribe(r);
}

// Uses the type already stored in the record, so the caller sets it first. The head texture and
// the companion are left alone; only the surfaces, the first user texture and the shared dynamic
// vertex buffers are replaced.
void GDRV_fn_vRecreateMSRenderTexture(GDRV_st_MSRenderTexture* r) {
    GDRV_fn_vResetSlotObjectLists();
    GDRV_fn_vReleaseVertexBufferSet(&GDRV_g_stDynamicVertexBuffers);
    RTReleaseDescriptionColour(r);
    RTReleaseRecord(&r->m_apstUserTextures[0]);
    GDRV_fn_vReleaseComPointer(&r->m_pstColourSurface);
    GDRV_fn_vReleaseComPointer(&r->m_pstDepthSurface);
    RTCreateSurfaces(r);
    RTDescribe(r);
    GDRV_fn_vAddVertexBuffers(&GDRV_g_stDynamicVertexBuffers, GDRV_C_DynamicVertexBufferCount);
}

void GDRV_fn_vBeginRenderTexture(GDRV_st_MSRenderTexture* r, uint8_t ucPush) {
    r->m_ulLastSeenType = GDRV_fn_ulMultisampleTypeInForce();
    if (r->m_ulLastSeenType != r->m_ulMultisampleType) {
        // Stored before the rebuild, which reads it: going from type 0 to 4 makes the new surfaces
        // with 4, and the next begin finds no difference.
        r->m_ulMultisampleType = r->m_ulLastSeenType;
        GDRV_fn_vRecreateMSRenderTexture(r);
    }
    if (ucPush) {
        // The description holds the colour surface only for the push; the reference is dropped
        // right after it.
        GDRV_fn_pGetTextureSurfaceHandle(&r->m_stHead, &r->m_pstDescription->m_pstColour);
        if (r->m_pstDescription->m_pstColour) GDRV_fn_vPushRenderTarget(r->m_pstDescription);
        RTReleaseDescriptionColour(r);
    }
    // Without both multisampled surfaces the drawing goes to the texture
    // itself, as with anti-aliasing off, rather than to no target at all.
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // These bindings come after the push, so the multisampled surfaces are the targets in force.
    // With type 0 they are passed over even if they exist.
    if (r->m_ulMultisampleType != 0 && r->m_pstColourSurface && r->m_pstDepthSurface && device) {
        device->SetRenderTarget(0, r->m_pstColourSurface);
        device->SetDepthStencilSurface(r->m_pstDepthSurface);
    }
}

void GDRV_fn_vResolveRenderTexture(GDRV_st_MSRenderTexture* r) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (!device || !r->m_stHead.m_pstTexture) return;
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference to the surface, which the Release at the end gives back.
    if (r->m_stHead.m_pstTexture->GetSurfaceLevel(0, &level) != D3D_OK || !level) return;
    // With type 0 there is nothing to copy, as begin left the drawing on the texture.
    if (r->m_ulMultisampleType != 0 && r->m_pstColourSurface)
        device->StretchRect(r->m_pstColourSurface, nullptr, level, nullptr, D3DTEXF_POINT);
    level->Release();
}

// The record, its description and the second user texture survive this, so the record can be
// created again.
void GDRV_fn_vReleaseMSRenderTextureObjects(GDRV_st_MSRenderTexture* r) {
    GDRV_fn_vReleaseRenderTextureSurfaces(&r->m_stHead);
    RTReleaseDescriptionColour(r);
    RTReleaseRecord(&r->m_apstUserTextures[0]);
    RTReleaseRecord(&r->m_pstCompanion);
    GDRV_fn_vReleaseComPointer(&r->m_pstColourSurface);
    GDRV_fn_vReleaseComPointer(&r->m_pstDepthSurface);
}

void GDRV_fn_vReleaseMSRenderTexture(GDRV_st_MSRenderTexture* r) {
    if (!r) return;
    // A count of 2 drops to 1 and the record lives on; a count of 1 or 0 goes on to the full
    // release.
    if (r->m_stHead.m_uwRefCount > 1) {
        --r->m_stHead.m_uwRefCount;
        return;
    }
    // The loader must forget the address before the memory is freed, or it would keep pointing at
    // a dead record.
    if (!(r->m_stHead.m_ucRecordFlags & MAT_C_TextureNotRegistered) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(r, BIG_g_pstReader);
    GDRV_fn_vReleaseMSRenderTextureObjects(r);
    // The second user record goes with the record, not only with a rebuild.
    RTReleaseRecord(&r->m_apstUserTextures[1]);
    MEM_fn_vFree(r->m_pstDescription);
    MEM_fn_vFree(r);
}

void GDRV_fn_vReleaseRenderTexture(MAT_cl_Texture* pstRenderTexture) {
    if (!pstRenderTexture) return;
    if (pstRenderTexture->m_ucRecordFlags & GDRV_C_TextureMultisampled) {
        // The cast holds because the texture head is the first member of the larger record.
        GDRV_fn_vReleaseMSRenderTexture(reinterpret_cast<GDRV_st_MSRenderTexture*>(pstRenderTexture));
        return;
    }
    // A render texture of no larger kind is a plain record.
    if (pstRenderTexture->m_uwRefCount > 1) {
        --pstRenderTexture->m_uwRefCount;
        return;
    }
    if (!(pstRenderTexture->m_ucRecordFlags & MAT_C_TextureNotRegistered) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(pstRenderTexture, BIG_g_pstReader);
    // A count of 0 can also get here; setting 1 makes the handle release see exactly one last
    // reference.
    pstRenderTexture->m_uwRefCount = 1;
    GDRV_fn_vReleaseTextureHandle(pstRenderTexture);
}

void GDRV_fn_vReleaseRenderTextureSurfaces(MAT_cl_Texture* pstRenderTexture) {
    if (pstRenderTexture) GDRV_fn_vReleaseTextureHandleContents(pstRenderTexture);
}

void GDRV_fn_vRelocateMSRenderTexture(GDRV_st_MSRenderTexture* r) {
    // Stops when the relocation does not accept the record, so its pointers are not translated
    // then. The Direct3D surfaces are left out because they are device objects, not engine memory.
    if (!MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->m_stHead.m_pstPalette);
    MEM_fn_vRelocate(r->m_pstDescription);
    if (r->m_pstDescription) GDRV_fn_vRelocateSurfacePair(r->m_pstDescription);
    RTRelocateTexture(&r->m_apstUserTextures[0]);
    RTRelocateTexture(&r->m_apstUserTextures[1]);
    RTRelocateTexture(&r->m_pstCompanion);
}
