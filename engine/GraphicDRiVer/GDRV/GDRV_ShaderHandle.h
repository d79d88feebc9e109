#pragma once
// The reference-counted handle of a vertex or pixel shader (one layout for
// both).
#include <cstdint>

struct IUnknown;

struct GDRV_st_ShaderHandle {
    uint16_t m_uwRefCount;
    uint8_t m_ucFlag;            // 0
    IUnknown* m_poShader;        // IDirect3DVertexShader9 or IDirect3DPixelShader9; null when creation failed
    uint32_t m_ulFunctionSize;   // byte size of the shader's function tokens
    uint32_t m_ulReserved;       // 0
    uint16_t m_auwWords[2];      // 0 at creation
};
