#include "engine/rendering/graphics/detail/GFX_TextVisual.h"

#include <algorithm>

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/math/MATH.h"

GFX_st_TextLayout GFX_g_stTextLayout = {};

void GFX_fn_vBuildTextGeometry(GRO_st_Model* pstModel, const char* pcText, float fWidth, float fHeight) {
    if (!pstModel || !pstModel->m_pstMesh || !GDRV_g_pstTextContext) return;
    GRO_cl_Mesh* mesh = pstModel->m_pstMesh;
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, pcText, fWidth, fHeight);
    pstModel->m_stBox.stMin = {mesh->m_afBox[0], mesh->m_afBox[1], mesh->m_afBox[2]};
    pstModel->m_stBox.stMax = {mesh->m_afBox[3], mesh->m_afBox[4], mesh->m_afBox[5]};
}

GRO_st_Model* GFX_fn_pstCreateTextModel(const char* pcText, float fWidth, float fHeight) {
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    GRO_fn_vSetModelMesh(model, mesh);
    // An empty triangle-list element on slot 0 with no name, whatever the
    // mesh was made with, for the glyph quads to fill.
    GRO_fn_vResetMeshElement(&mesh->element(0));
    GFX_fn_vBuildTextGeometry(model, pcText, fWidth, fHeight);
    return model;
}

GRO_st_Model* GFX_fn_pstCreateWideTextModel(const uint16_t* puwText, float fWidth, float fHeight, uint8_t ucHorizontal,
                                            uint8_t ucVertical) {
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    GRO_fn_vSetModelMesh(model, mesh);
    GRO_fn_vResetMeshElement(&mesh->element(0));
    // One empty material slot: the caller gives it the font's or its own material.
    GRO_st_ModelElement* element = GRO_fn_pstModelElement(model, 0);
    GFX_fn_vSetElementMaterialCount(element, 1);
    GRO_fn_vSetElementMaterial(element, 0, nullptr);
    if (GDRV_g_pstTextContext) {
        GDRV_fn_vBuildWideTextMesh(GDRV_g_pstTextContext, mesh, puwText, fWidth, fHeight, ucHorizontal, ucVertical);
        model->m_stBox.stMin = {mesh->m_afBox[0], mesh->m_afBox[1], mesh->m_afBox[2]};
        model->m_stBox.stMax = {mesh->m_afBox[3], mesh->m_afBox[4], mesh->m_afBox[5]};
    }
    return model;
}

void GFX_fn_vSetTextVisual(GFX_st_Visual* pstVisual, const char* pcText, GDRV_st_Font*, float fWidth, float fHeight) {
    if (!pstVisual) return;
    // The font is the text context's current one, which the caller selected.
    GFX_fn_vSetVisualModel(pstVisual, GFX_fn_pstCreateTextModel(pcText, fWidth, fHeight));
}

void GFX_fn_vExtendBox(const float* pfPoint, float* pfBox) {
    for (int i = 0; i < 3; ++i) {
        pfBox[i] = std::min(pfBox[i], pfPoint[i]);
        pfBox[3 + i] = std::max(pfBox[3 + i], pfPoint[i]);
    }
}

void GFX_fn_vProjectPoint(const MATH_st_Matrix* pstMatrix, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut) {
    const float* m = MATH_fn_pfMatrix(pstMatrix);
    const float p[4] = {pstPoint->x, pstPoint->y, pstPoint->z, 1.0f};
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
    // A point in the projection's plane at infinity keeps its undivided place.
    const float w = r[3] != 0.0f ? r[3] : 1.0f;
    *pstOut = {r[0] / w, r[1] / w, r[2] / w};
}
