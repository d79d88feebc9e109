#pragma once
// Surface scatter: an element whose mesh asks for it (mesh flag 0x200000)
// is not drawn itself; its triangles are sampled on a grid in their texture
// coordinates and at most 50 camera-facing billboards, or 50 copies of a
// small scatter mesh, are drawn at the points where the painted vertex
// alpha is above 0.01.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_DrawState;
struct GFX_st_Visual;
struct GRO_st_ModelElement;
struct MAT_st_Material;

constexpr uint32_t GDRV_k_ScatterPoints = 50;
// The billboards' vertex declaration.
constexpr uint32_t GDRV_k_ScatterDeclaration = 72;

// The entry point: billboards, or the scatter meshes when the element's
// mesh names one. The material override may be null.
void GDRV_fn_vDrawSurfaceScatter(const GFX_st_DrawState* pstDraw, GDRV_st_RendererContext* pstContext,
                                 GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual,
                                 MAT_st_Material* pstOverride);
void GDRV_fn_vDrawScatterMeshes(const GFX_st_DrawState* pstDraw, GDRV_st_RendererContext* pstContext,
                                GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual, MAT_st_Material* pstOverride);
