#pragma once
// Camera-facing world matrices and shell materials (primitive groups drawn
// several times as stacked shells pushed out along the normals, each
// alpha-tested a little harder than the one below).
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_DrawState;
struct GFX_st_Visual;
struct MAT_st_Material;
struct MATH_st_Matrix;
struct MATH_st_Vector;

// Facing modes: bit 0 the full facing (the object's minus-Y axis towards the
// camera, its Z axis onto the camera's up axis), bit 1 the axial facing
// (turned about its own Z axis only). Mode 3 is the full facing.
constexpr uint32_t GRO_k_FacingFull = 0x1;
constexpr uint32_t GRO_k_FacingAxial = 0x2;

// These two carry the model layer's prefix because the element draws treat
// them as part of the model's placement; they live here, beside the draws
// that use them, since they need the camera.
// The facing world matrix of an object with matrix M seen from camera C.
// A scaled M keeps its scale along its own axes; row 3 is M's position. With
// neither mode bit the rotation rows of out are left as they are.
void GRO_fn_vBuildFacingMatrix(uint32_t ulMode, MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstObject,
                               const MATH_st_Matrix* pstCamera);
// The same for an object given by its position only (identity rotation).
void GRO_fn_vBuildFacingMatrixAt(const MATH_st_Vector* pstPosition, uint32_t ulMode, MATH_st_Matrix* pstOut,
                                 const MATH_st_Matrix* pstCamera);

// Material flag-word bits of the two shell kinds.
constexpr uint32_t GDRV_k_MaterialFullShells = 0x2000;
constexpr uint32_t GDRV_k_MaterialReducedShells = 0x4000;
// Visual flag bits the shell set-ups set.
constexpr uint32_t GDRV_k_VisualReducedShellsDrawn = 0x200;
constexpr uint32_t GDRV_k_VisualFullShellsDrawn = 0x80000000u;
// Bit of the draw state's mode word set while shells above the first are drawn.
constexpr uint32_t GDRV_k_DrawShellAlphaTest = 0x200;

// Distance-reduced shells: the number of shells to draw at the visual's
// distance (at least 2, at most the material's count), with the mip bias of
// sampler 0 and the shell globals set for it.
uint32_t GDRV_fn_ulSetupShellLod(GFX_st_Visual* pstVisual, const MAT_st_Material* pstMaterial);
// Full shells: count + 1 layers (the base and every shell).
uint32_t GDRV_fn_ulSetupShells(GFX_st_Visual* pstVisual, const MAT_st_Material* pstMaterial);
// Vertex constant c100: the displacement clamped to [-0.25, 0.25], w 0 while
// a light is current, else 1.
void GDRV_fn_vSetShellDisplacement(const GDRV_st_RendererContext* pstContext);
// -0.9 x (i x n)^0.5 x GDRV_g_fShellInvCount x L.
float GDRV_fn_fShellOffset(uint32_t ulShell, uint32_t ulCount, float fLength);

// A mesh's primitive group as the shell loop draws it.
struct GDRV_st_PrimitiveGroup {
    uint16_t m_uwMinimumIndex;
    uint16_t m_uwVertexCount;
    uint16_t m_uwStartIndex;
    uint16_t m_uwPrimitiveCount;
    uint8_t m_ucPrimitiveType;
};
// Draws the group ulShells times, shell 0 unoffset without alpha test, every
// higher shell offset and alpha-tested harder; leaves the alpha test off.
void GDRV_fn_vDrawShells(GDRV_st_RendererContext* pstContext, uint32_t ulShells, const GDRV_st_PrimitiveGroup* pstGroup,
                         GFX_st_Visual* pstVisual, MAT_st_Material* pstMaterial, GFX_st_DrawState* pstDraw);
