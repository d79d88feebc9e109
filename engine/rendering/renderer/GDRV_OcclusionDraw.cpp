/*
 * Draws axis-aligned boxes for occlusion tests by stretching one shared box mesh. The state
 * function binds shaders, vertex layout, buffers and culling and turns depth writes off. The draw
 * function sets only a matrix and issues the draw, so the state must be set first and can then
 * serve many boxes.
 */
#include "engine/rendering/renderer/detail/GDRV_OcclusionDraw.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"

void GDRV_fn_vSetOcclusionBoxState() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vSetVertexShader(driver, SHD_g_apstSimpleVertexShaders[GDRV_C_OcclusionBoxVertexShader]);
    GDRV_fn_vSetPixelShader(driver, SHD_g_apstSimplePixelShaders[GDRV_C_OcclusionBoxPixelShader]);
    // An index beyond the loaded declarations gives null instead of reading past the table.
    IDirect3DVertexDeclaration9* declaration = GDRV_C_OcclusionBoxDeclaration < driver->m_uwVertexDeclarationCount
                                                   ? driver->m_ppstVertexDeclarations[GDRV_C_OcclusionBoxDeclaration]
                                                   : nullptr;
    GDRV_fn_vSetVertexDeclaration(driver, declaration);
    const GDRV_st_OcclusionSet* set = GDRV_g_pstOcclusionSet;
    IDirect3DVertexBuffer9* vertices = set && set->m_pstBoxVertices ? GDRV_fn_pVertexBuffer(set->m_pstBoxVertices) : nullptr;
    IDirect3DIndexBuffer9* indices = set && set->m_pstBoxIndices ? GDRV_fn_pIndexBuffer(set->m_pstBoxIndices) : nullptr;
    device->SetStreamSource(0, vertices, 0, vertices ? 12u : 0u);  // three floats a vertex
    device->SetIndices(indices);
    GDRV_fn_vSetCullMode(driver, D3DCULL_CW);
    GDRV_fn_vSetZWriteEnable(driver, FALSE);
}

// Expects six floats, minimum x, y, z and then maximum x, y, z. The extent becomes the scale and
// the centre the translation, which fits a mesh spanning -0.5 to 0.5: from 2 to 6 the scale is 4
// and the centre 4, so the mesh ends land on 2 and 6.
void GDRV_fn_vDrawOcclusionBox(const float* pfBox) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const MATH_st_Matrix* viewProjection = GDRV_fn_pGetViewProjection();
    if (!driver || !driver->m_pstDevice || !viewProjection) return;
    MATH_st_Matrix box = MATH_g_stIdentityMatrix;
    box.X.x = pfBox[3] - pfBox[0];
    box.Y.y = pfBox[4] - pfBox[1];
    box.Z.z = pfBox[5] - pfBox[2];
    box.T = {(pfBox[0] + pfBox[3]) * 0.5f, (pfBox[1] + pfBox[4]) * 0.5f, (pfBox[2] + pfBox[5]) * 0.5f};
    MATH_st_Matrix product;
    // The box matrix comes first because translation sits in the T row, the row-vector order; the
    // transpose then puts one column into each of registers 0 to 3.
    MATH_fn_vMulMatrix(&product, &box, viewProjection);
    MATH_st_Matrix transposed;
    MATH_fn_vTransposeMatrix(&transposed, &product);
    GDRV_fn_vSetVertexShaderConstantF(driver, 0, MATH_fn_pfMatrix(&transposed), 4);
    GDRV_fn_vDrawIndexed(D3DPT_TRIANGLELIST, 0, 0, GDRV_C_OcclusionBoxVertices, 0, GDRV_C_OcclusionBoxIndices / 3);
}
