#pragma once
// The post-processing shader sources built into the program: the shared
// vertex shader and every pixel shader of the numbered set, each with the
// file name it is kept under (engine/rendering/hlsl/PostProcessing/PC/)
// and its whole text, compiled from memory.
#include <cstdint>

struct GDRV_st_PostShaderSource {
    int32_t m_lNumber;          // the slot; GDRV_C_PostVertexShaderNumber for the shared vertex shader
    const char* m_szFileName;   // without folder and extension
    const char* m_szText;
    uint32_t m_ulLength;        // bytes of the text
};
constexpr int32_t GDRV_C_PostVertexShaderNumber = -1;
constexpr uint32_t GDRV_C_PostShaderSourceCount = 67;
// The vertex shader first, then the pixel shaders by rising number.
extern const GDRV_st_PostShaderSource GDRV_g_astPostShaderSources[GDRV_C_PostShaderSourceCount];

// The source of a number, or null when the set has none.
const GDRV_st_PostShaderSource* GDRV_fn_pstFindPostShaderSource(int32_t lNumber);
