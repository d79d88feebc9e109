// The reduced draws of the depth, pre-write and query passes and of the
// shadow maps: one pass material for a whole element, its primitive groups
// merged into as few draws as their cull modes allow, and only the
// alpha-tested groups drawn with their own material.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

// A plain alias: these files share unity builds with others.
namespace gdd = gdrv_draw;

namespace {

// Visuals at or below this opacity (of 65025) are not drawn in the reduced
// passes; the depth pass also leaves out those that are not nearly opaque.
constexpr uint16_t kPassMinimumOpacity = 9;
constexpr uint16_t kDepthPassOpacityLimit = 63504;
constexpr float kPassElementMinimum = 0.0117f;
constexpr float kShadowVisualMinimum = 0.000001f;
// Near skinned visuals get a small depth bias against self-shadowing and
// query flicker, fading out at this squared distance.
constexpr float kNearBiasDistance = 20.0f;
constexpr float kNearBiasScale = 0.000001f;
constexpr uint32_t kPixelAlphaRegister = 1;
// Draw-state words of a reduced draw: unlit, and the pass bit with what the
// visual's third word keeps (its element, bone and morph bits).
constexpr uint32_t kPassKeepFromVisual = 0xF8;

// The tree a reduced draw uses: the material's own (or the renderer's
// default) set when its nearest tree alpha-tests; else none.
SHD_st_ShaderTreeSet* alphaTestedSet(MAT_st_Material* m) {
    SHD_st_ShaderTreeSet* set = gdd::treeSet(m);
    return set && (set->m_astTrees[0].m_uiFlags & gdd::kTreeAlphaTested) ? set : nullptr;
}

// Groups that break a merged run: transparent, opaque-flagged or alpha-tested.
bool drawnAlone(MAT_st_Material* m) {
    return (m->m_ucFlags & (gdd::kMaterialTransparent | gdd::kMaterialOpaqueFlagged)) || alphaTestedSet(m);
}

// The cull mode a material asks for: its first render-state pair when that
// is the cull mode, else CW; CW and CCW change places under a mirrored camera.
uint32_t cullModeOf(const GDRV_st_RendererContext* c, MAT_st_Material* m) {
    uint32_t mode = D3DCULL_CW;
    if (m && m->m_ucLayerCount) {
        const MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
        if (layer->m_ucRenderStateCount && layer->m_pstRenderStates[0].m_ulState == MAT_C_StateCullMode)
            mode = layer->m_pstRenderStates[0].m_ulValue;
    }
    if (c->m_pstSpecialCamera) {
        if (mode == D3DCULL_CW)
            mode = D3DCULL_CCW;
        else if (mode == D3DCULL_CCW)
            mode = D3DCULL_CW;
    }
    return mode;
}

// A run of merged groups waiting for its draw.
struct PendingDraw {
    bool m_bOpen = false;
    uint32_t m_ulMinimum = 0, m_ulEnd = 0, m_ulStart = 0, m_ulPrimitives = 0, m_ulCull = D3DCULL_CW;
};

struct ElementPass {
    GDRV_st_RendererContext* c;
    GFX_st_Visual* v;
    GRO_cl_Mesh* mesh;
    GFX_st_DrawState* draw;
    uint32_t mode;
    bool shadow;
};

void flush(const ElementPass& p, PendingDraw* pending) {
    if (!pending->m_bOpen) return;
    pending->m_bOpen = false;
    GDRV_cl_Driver* d = gdd::driver();
    gdd::setDeclaration(p.mesh, p.v, p.draw);
    if (d) GDRV_fn_vSetCullMode(d, pending->m_ulCull);
    const uint32_t type = (p.v->m_ulFlags & gdd::kVisualStrips) ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
    if (p.mesh->m_pstIndexBuffer)
        GDRV_fn_vDrawIndexed(type, 0, pending->m_ulMinimum, pending->m_ulEnd - pending->m_ulMinimum, pending->m_ulStart,
                             pending->m_ulPrimitives);
    else
        GDRV_fn_vDrawPrimitive(type, pending->m_ulMinimum, pending->m_ulPrimitives);
}

void extend(PendingDraw* pending, const GRO_st_MeshElement& g, uint32_t ulCull) {
    const uint32_t end = uint32_t(g.m_uwFirstVertex) + g.m_uwVertexCount;
    if (!pending->m_bOpen) {
        *pending = {true, g.m_uwFirstVertex, end, g.m_uwStartIndex, g.m_uwPrimitiveCount, ulCull};
        return;
    }
    pending->m_ulMinimum = std::min<uint32_t>(pending->m_ulMinimum, g.m_uwFirstVertex);
    pending->m_ulEnd = std::max(pending->m_ulEnd, end);
    pending->m_ulPrimitives += g.m_uwPrimitiveCount;
}

// One alpha-tested or flagged group drawn with its own material, alpha
// tested against its reference.
void drawAlone(const ElementPass& p, MAT_st_Material* m, const GRO_st_MeshElement& g) {
    GDRV_cl_Driver* d = gdd::driver();
    if (d) GDRV_fn_vSetZWriteEnable(d, 1);
    bool ok;
    if (SHD_st_ShaderTreeSet* set = alphaTestedSet(m))
        ok = MAT_fn_bPrepareLayerDraw(0, m, p.v, p.draw, &p.c->m_stViewMatrix, p.c->m_fFrameValue, set, nullptr, -1, 0);
    else
        ok = m->m_ucLayerCount && MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(m, 0), p.v, p.draw, p.c->m_fFrameValue);
    if (p.shadow && m->m_ucLayerCount && MAT_fn_pstGetLayer(m, 0)->m_ucStageCount)
        MAT_fn_vApplyTextureStage(&MAT_fn_pstGetLayer(m, 0)->m_pstStages[0]);
    const float reference = float(gdd::layerState(m, MAT_C_StateAlphaRef, 0)) / 255.0f;
    const float alpha[4] = {reference, reference, reference, reference};
    if (d) {
        GDRV_fn_vSetPixelShaderConstantF(d, kPixelAlphaRegister, alpha, 1);
        GDRV_fn_vSetAlphaTestEnable(d, 1);
        GDRV_fn_vSetCullMode(d, cullModeOf(p.c, m));
    }
    if (!ok) return;
    if ((m->m_ulFlags & GDRV_k_MaterialReducedShells) && m->m_ucInflatePasses) {
        GDRV_fn_vSetShellDisplacement(p.c);
        const uint32_t shells = GDRV_fn_ulSetupShellLod(p.v, m);
        const GDRV_st_PrimitiveGroup primitives = {g.m_uwFirstVertex, g.m_uwVertexCount, g.m_uwStartIndex,
                                                   g.m_uwPrimitiveCount, g.m_ucPrimitiveType};
        gdd::setDeclaration(p.mesh, p.v, p.draw);
        GDRV_fn_vDrawShells(p.c, shells, &primitives, p.v, m, p.draw);
        return;
    }
    gdd::setDeclaration(p.mesh, p.v, p.draw);
    gdd::drawGroup(p.mesh, g);
}

// The element walk shared by the pass draw and its shadow twin.
void drawElementReduced(const ElementPass& p, GRO_st_ModelElement* e) {
    GDRV_st_RendererContext* c = p.c;
    GDRV_cl_Driver* d = gdd::driver();
    GRO_cl_Mesh* mesh = p.mesh;
    GFX_st_DrawState* draw = p.draw;
    if ((mesh->m_ulFlags & gdd::kMeshSurfaceScatter) && !p.shadow) {
        // Never drawn here (the scatter pass draws it): the visual counts as
        // seen in the current slot.
        GDRV_fn_vMarkVisualVisibleInSlot(c, p.v);
        return;
    }
    draw->m_ulDrawFlags = (mesh->m_ulFlags & gdd::kMeshDepthMaterial) ? (draw->m_ulDrawFlags | gdd::kFlagsDepthMaterial)
                                                                 : (draw->m_ulDrawFlags & ~gdd::kFlagsDepthMaterial);
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_pstVertexBuffer ? mesh->m_ucVertexSize : 0);
    if (!mesh->m_ucElementCount) return;
    if ((p.v->m_ulFlags & gdd::kVisualColourStreams) && p.v->m_ppstColorStreams &&
        c->m_ucDrawModelElement < p.v->m_ucColorStreamCount) {
        GRO_st_ElementMaterial slot;
        for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
            MAT_st_Material* m = gdd::groupMaterial(e, mesh->element(g).m_ucMaterialSlot, &slot, nullptr);
            if (m && GDRV_fn_bVisualNeedsColourStream(gdd::treeSet(m))) {
                GDRV_fn_vSetVertexStream(1, p.v->m_ppstColorStreams[c->m_ucDrawModelElement], 0, 4);
                draw->m_ucFlags |= gdd::kByteColourStream;
                break;
            }
        }
    }
    const bool facing = ((mesh->m_ulFlags >> gdd::kMeshFacingShift) & 3) != 0;
    if (facing) GDRV_fn_vSetObjectTransform(c->m_ucDrawModelElement, c, p.v);
    GDRV_fn_vSetElementMatrices(c->m_ucDrawModelElement, draw, p.v, mesh);

    // The pass material's set-up, or the first group's alpha-tested tree.
    GRO_st_ElementMaterial slot;
    MAT_st_Material* first = gdd::groupMaterial(e, mesh->element(0).m_ucMaterialSlot, &slot, nullptr);
    MAT_st_Material* pass = MAT_g_pstDefaultMaterial;
    bool ready;
    if (SHD_st_ShaderTreeSet* set = first ? alphaTestedSet(first) : nullptr)
        ready = MAT_fn_bPrepareLayerDraw(0, first, p.v, draw, &c->m_stViewMatrix, c->m_fFrameValue, set, nullptr, -1, 0);
    else
        ready = pass && pass->m_ucLayerCount && MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(pass, 0), p.v, draw, c->m_fFrameValue);

    PendingDraw pending;
    bool passReady = ready;
    for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
        const GRO_st_MeshElement& group = mesh->element(g);
        if (!group.m_uwPrimitiveCount) continue;
        c->m_ucDrawGroup = static_cast<uint8_t>(g);
        MAT_st_Material* m = gdd::groupMaterial(e, group.m_ucMaterialSlot, &slot, nullptr);
        if (!m) continue;
        const uint32_t cull = cullModeOf(c, m);
        if (drawnAlone(m) && p.mode == GDRV_k_PassDepth && !p.shadow) continue;
        // The pre-write lays the depth of what the queues will blend: its
        // flagged groups join the pass material's run; only alpha-tested
        // ones need their own material.
        const bool merged = !drawnAlone(m) || (p.mode == GDRV_k_PassPreWrite && !p.shadow && !alphaTestedSet(m));
        if (merged) {
            if (pending.m_bOpen && pending.m_ulCull != cull) flush(p, &pending);
            if (!passReady) {
                // A group drawn alone changed the set-up: the pass material again.
                passReady = pass && pass->m_ucLayerCount &&
                            MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(pass, 0), p.v, draw, c->m_fFrameValue);
                if (d) GDRV_fn_vSetAlphaTestEnable(d, 0);
            }
            if (passReady) extend(&pending, group, cull);
            continue;
        }
        flush(p, &pending);
        drawAlone(p, m, group);
        passReady = false;
    }
    flush(p, &pending);
    if (d) {
        GDRV_fn_vSetZWriteEnable(d, 1);
        GDRV_fn_vSetAlphaTestEnable(d, 0);
    }
    if (facing) GDRV_fn_vSetObjectTransform(0xFF, c, p.v);
}

// The reduced draws' common walk over the elements of the current LOD.
void drawVisualReduced(GDRV_st_RendererContext* c, GFX_st_Visual* v, uint32_t ulMode, bool bFullOpacity, bool bSkinned,
                       bool bShadow) {
    GFX_st_DrawState draw{};
    draw.m_ulKeyWord = gdd::kKeyUnlit;
    draw.m_ulDrawFlags = gdd::kFlagsPass | (v->m_aulStateWords[2] & kPassKeepFromVisual);
    draw.m_pstEnvironment = c->m_pstEnvironment;
    draw.m_ucUnlit = 0xFF;
    draw.m_ucFlags = c->m_ulReserved0 ? 3 : 1;
    GDRV_fn_vSetObjectTransform(0xFF, c, v);
    c->m_fFrameValue = gdd::drawTime(c, v);
    const bool preWriteFull = ulMode == GDRV_k_PassPreWrite && bFullOpacity;
    const float base = ulMode == GDRV_k_PassPreWrite ? 1.0f : gdd::visualOpacity(v);
    gdd::setObjectParams(c, base);
    if (bSkinned) {
        const bool rigid = (v->m_ulFlags & (gdd::kVisualRigidClassA | gdd::kVisualRigidClassB)) && v->m_ucScreenSize < 8;
        v->m_uwDrawFlags = rigid ? (v->m_uwDrawFlags | gdd::kDrawRigid) : (v->m_uwDrawFlags & ~gdd::kDrawRigid);
    }
    GRO_st_Model* model = v->m_pstModel;
    const uint32_t count = model ? model->m_ucElementCount : 0;
    const uint8_t lod = gdd::currentLod(v);
    GDRV_cl_Driver* d = gdd::driver();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = lod * count + i;
        GRO_st_ModelElement* element = &model->pstElements()[index];
        GRO_cl_Mesh* mesh = element->m_pstMesh;
        if (!mesh) continue;
        if (!preWriteFull) {
            const float opacity = gdd::elementOpacity(v, index) * gdd::visualOpacity(v);
            if (opacity < kPassElementMinimum) continue;
        }
        draw.m_ucFlags &= ~gdd::kByteColourStream;
        c->m_ucDrawElement = static_cast<uint8_t>(i);
        c->m_ucDrawModelElement = static_cast<uint8_t>(index);
        c->m_ucDrawMorphSet = 0xFF;
        GFX_st_DrawState copy = draw;
        const ElementPass p = {c, v, mesh, &copy, ulMode, bShadow};
        if (!bSkinned) {
            drawElementReduced(p, element);
            continue;
        }
        gdd::setObjectParams(c, base);
        gdd::clearMorphWeights();
        copy.m_ulDrawFlags &= ~gdd::kFlagsMorphCount;
        if (bShadow || !d) {
            drawElementReduced(p, element);
            continue;
        }
        GDRV_fn_vPushRenderState(d, D3DRS_DEPTHBIAS);
        GDRV_fn_vPushRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS);
        const float bias = std::max((kNearBiasDistance - v->m_fLodMetric) * kNearBiasScale, 0.0f);
        GDRV_fn_vSetDepthBias(d, bias, 0.0f);
        drawElementReduced(p, element);
        GDRV_fn_vPopRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS);
        GDRV_fn_vPopRenderState(d, D3DRS_DEPTHBIAS);
    }
}

}  // namespace

bool GDRV_fn_bVisualNeedsColourStream(const SHD_st_ShaderTreeSet* pstSet) {
    if (!pstSet) return false;
    for (const SHD_st_ShaderTree& tree : pstSet->m_astTrees)
        if ((tree.m_uiFlags & 0x200) && tree.m_uiNbNodes >= 2) return true;
    return false;
}

void GDRV_fn_vDrawRigidVisualPass(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulMode,
                                  bool bFullOpacity) {
    if (!pstContext || !pstVisual) return;
    if (pstVisual->m_uwFadeProduct < kPassMinimumOpacity) return;
    if (ulMode == GDRV_k_PassDepth && pstVisual->m_uwFadeProduct <= kDepthPassOpacityLimit) return;
    drawVisualReduced(pstContext, pstVisual, ulMode, bFullOpacity, false, false);
}

void GDRV_fn_vDrawSkinnedVisualPass(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulMode,
                                    bool bFullOpacity) {
    if (!pstContext || !pstVisual || !pstVisual->m_ucFadeA) return;
    if (pstVisual->m_uwFadeProduct < kPassMinimumOpacity) return;
    if (ulMode == GDRV_k_PassDepth && pstVisual->m_uwFadeProduct <= kDepthPassOpacityLimit) return;
    drawVisualReduced(pstContext, pstVisual, ulMode, bFullOpacity, true, false);
}

void GDRV_fn_vDrawElementPass(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                              GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw, uint32_t ulMode) {
    GRO_cl_Mesh* mesh = pstElement ? pstElement->m_pstMesh : nullptr;
    if (!pstContext || !pstVisual || !mesh || !pstDraw) return;
    GFX_st_DrawState copy = *pstDraw;
    drawElementReduced({pstContext, pstVisual, mesh, &copy, ulMode, false}, pstElement);
}

void GDRV_fn_vDrawRigidShadowCaster(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual) {
    if (!pstContext || !pstVisual || !(gdd::visualOpacity(pstVisual) >= kShadowVisualMinimum)) return;
    drawVisualReduced(pstContext, pstVisual, GDRV_k_PassDepth, false, false, true);
}

void GDRV_fn_vDrawSkinnedShadowCaster(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual) {
    if (!pstContext || !pstVisual || !(gdd::visualOpacity(pstVisual) >= kShadowVisualMinimum)) return;
    drawVisualReduced(pstContext, pstVisual, GDRV_k_PassDepth, false, true, true);
}

void GDRV_fn_vDrawElementShadow(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                                GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw) {
    GRO_cl_Mesh* mesh = pstElement ? pstElement->m_pstMesh : nullptr;
    if (!pstContext || !pstVisual || !mesh || !pstDraw) return;
    GFX_st_DrawState copy = *pstDraw;
    drawElementReduced({pstContext, pstVisual, mesh, &copy, GDRV_k_PassDepth, true}, pstElement);
}
