/*
 * Manages a scratch block that is allocated once and kept in a global pointer. Creating it twice
 * keeps the first block, and freeing clears the pointer so that it can be created again.
 */
#include "engine/rendering/driver/detail/GDRV_RendererScratch.h"

#include "engine/foundation/memory/MEM.h"

void* GDRV_g_pvRendererScratchA = nullptr;
void* GDRV_g_pvRendererScratchB = nullptr;

void GDRV_fn_vCreateRendererScratchA() {
    if (!GDRV_g_pvRendererScratchA) GDRV_g_pvRendererScratchA = MEM_fn_pvAlloc(GDRV_C_RendererScratchABytes);
}

void GDRV_fn_vFreeRendererScratchA() {
    if (GDRV_g_pvRendererScratchA) MEM_fn_vFree(GDRV_g_pvRendererScratchA);
    GDRV_g_pvRendererScratchA = nullptr;
}

void GDRV_fn_vRelocateRendererScratchA() {
    MEM_fn_vRelocate(GDRV_g_pvRendererScratchA);
    if (MEM_fn_bShouldFollow(GDRV_g_pvRendererScratchA)) MEM_fn_bBeginRelocation(GDRV_g_pvRendererScratchA);
}
