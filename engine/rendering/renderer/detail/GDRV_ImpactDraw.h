#pragma once
// The impact marks laid over the scene: the buffer the last vertex pass
// wrote, drawn type by type with a small depth bias, multiplying or adding
// light, with or without the bump-mapped shaders.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GDRV_st_RendererContext;

// The direction the impact shaders light bumps from: during a mark draw the
// second matrix row of the frame's sun, else (0, -1, 0).
extern MATH_st_Vector GDRV_g_stSunDirection;
// The marks' brightness; raised to 1 at the draw when below it.
extern float GDRV_g_fImpactBrightness;

// Vertex constant registers of the mark draw: the impact block (3 registers)
// and the box register of the transposed view-projection; the pixel
// register of the brightness.
constexpr uint32_t GDRV_k_ImpactVertexRegister = 13;
constexpr uint32_t GDRV_k_ImpactBoxRegister = 0;
constexpr uint32_t GDRV_k_ImpactPixelRegister = 3;

// ulPass 0: the first pass (every type); 1: the alpha re-pass (additive
// types only). Nothing without types, a view or a device.
void GDRV_fn_vDrawImpactMarks(GDRV_st_RendererContext* pstContext, uint32_t ulPass);
