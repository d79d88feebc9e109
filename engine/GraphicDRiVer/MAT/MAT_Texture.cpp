/*
 * Gives back one texture reference, destroying the record with the last.
 */
#include "engine/GraphicDRiVer/MAT/MAT_Texture.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "engine/bigfile/BIG_Bigfile.h"

void MAT_fn_vReleaseTexture(MAT_cl_Texture* texture) {
    if (!texture) return;
    if (texture->m_uwRefCount > 1) {
        --texture->m_uwRefCount;
        return;
    }
    // The loader must forget the address while the record still exists, or it could hand out a
    // freed texture.
    if (!(texture->m_ucRecordFlags & MAT_C_TextureNotRegistered) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(texture, BIG_g_pstReader);
    texture->m_uwRefCount = 1;   // the handle's own release takes the last reference
    GDRV_fn_vReleaseTextureHandle(texture);
}
