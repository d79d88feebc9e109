/*
 * Allocates, destroys and relocates the record that owns one reference to each of two shader
 * handles. Destruction releases the slots that are filled before the record itself goes back to
 * the heap.
 */
#include "engine/GraphicDRiVer/PAR/effects/PAR_ShaderSet.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"
#include "engine/MEMory/MEM.h"

PAR_st_ShaderSet* PAR_g_pstShaderSet = nullptr;

PAR_st_ShaderSet* PAR_fn_pstCreateShaderSet() {
    auto* set = static_cast<PAR_st_ShaderSet*>(MEM_fn_pvAlloc(sizeof(PAR_st_ShaderSet)));
    // Destruction tests the slots against null, so they have to start at zero.
    std::memset(set, 0, sizeof *set);
    return set;
}

void PAR_fn_vDestroyShaderSet(PAR_st_ShaderSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_pstVertexShader) GDRV_fn_vReleaseVertexShaderHandle(pstSet->m_pstVertexShader);
    if (pstSet->m_pstPixelShader) GDRV_fn_vReleasePixelShaderHandle(pstSet->m_pstPixelShader);
    MEM_fn_vFree(pstSet);
}

void PAR_fn_vRelocateShaderSet(PAR_st_ShaderSet* pstSet) {
    // The slots are touched only when the heap accepts the record for relocation.
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    GDRV_fn_vRelocateVertexShaderRef(&pstSet->m_pstVertexShader);
    GDRV_fn_vRelocatePixelShaderRef(&pstSet->m_pstPixelShader);
}
