#pragma once
// The particle shader set: the vertex and pixel shaders that draw particle
// systems. Its slots stay empty until the particle renderer asks for its
// shaders; the program makes the one set with the rendering layer's
// managers and destroys it with them.
struct GDRV_st_ShaderHandle;

struct PAR_st_ShaderSet {
    GDRV_st_ShaderHandle* m_pstVertexShader;  // one reference, or null
    GDRV_st_ShaderHandle* m_pstPixelShader;   // one reference, or null
};

// The set the particles draw with; null while the managers are down.
extern PAR_st_ShaderSet* PAR_g_pstShaderSet;

// A new set with empty slots, on the engine heap.
PAR_st_ShaderSet* PAR_fn_pstCreateShaderSet();
// Releases the shaders it holds and frees the record; nothing for null.
void PAR_fn_vDestroyShaderSet(PAR_st_ShaderSet* pstSet);
// Relocation step: the slots' handle references.
void PAR_fn_vRelocateShaderSet(PAR_st_ShaderSet* pstSet);
