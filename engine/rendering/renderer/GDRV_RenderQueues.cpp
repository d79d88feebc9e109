/*
 * Holds back blended elements and outlined ones while visuals are processed, then replays them
 * from lists in the renderer context. Queueing copies the context's current draw fields into an
 * entry, and drawing puts them back, so a replay sees what the recording saw. Entries name model
 * parts by number, and these are resolved against the visual at draw time. A queue can mix
 * elements with effect components and can be drawn more than once: each entry counts its completed
 * draws, which changes blending and offset. Outlines have their own list and only leave marks in
 * the stencil buffer.
 */
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_SurfaceScatter.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/d3d9/d3d9_api.h"

// A plain alias: these files share unity builds with others.
namespace gdd = gdrv_draw;

namespace {

// Position of the outline shader tree among the context's built-in trees. If that place is empty,
// GDRV_fn_vDrawOutlines draws no geometry.
constexpr uint32_t kOutlineTreeSlot = 6;
constexpr float kOutlineWidth = 0.003f;
constexpr float kWideOutlineWidth = 0.006f;
constexpr uint32_t kOutlineColourRegister = 2;
// The outline draw's flag byte: a depth-mode draw (bits 1 and 3).
constexpr uint8_t kOutlineDrawBits = 0x0A;
// The bits taken out before kOutlineDrawBits are put in. The two masks share no bit, so the order
// of clearing and setting does not affect the result.
constexpr uint8_t kOutlineClearedBits = 0x35;
// Bit of the draw mode word set for every shell above the first.
constexpr uint32_t kModeShell = 0x200;
// The largest fade reference that keeps 1 / (1 - reference / 255) finite.
constexpr uint32_t kMaxFadeReference = 254;

// True while the context is drawing for a single light. Nothing is added to the render queues
// then, and effect components in them are passed over.
bool lightPass(const GDRV_st_RendererContext* c) { return (c->m_ulFlags & GDRV_C_RendererLightCurrent) != 0; }

void appendEntry(GDRV_st_RenderQueue* queue, const GDRV_st_RendererContext* c, GFX_st_Visual* v, float fOpacity,
                 uint32_t ulStartIndex, uint32_t ulPrimitiveCount) {
    GDRV_st_RenderQueueEntry* e = BAS_fn_pAppend(queue);
    *e = {};
    e->m_pvOwner = v;
    e->m_fOpacity = fOpacity;
    // These numbers, not pointers into the model, are what resolve later uses. They come from the
    // context, so the caller must have its current element, model element and group set before
    // queueing.
    e->m_ucDrawElement = c->m_ucDrawElement;
    e->m_ucModelElement = c->m_ucDrawModelElement;
    e->m_ucDrawGroup = c->m_ucDrawGroup;
    e->m_ucKind = GDRV_k_QueueElementEntry;
    e->m_uwPrimitiveCount = static_cast<uint16_t>(ulPrimitiveCount);
    e->m_ucMorphSet = c->m_ucDrawMorphSet;
    e->m_ucZero = 0;   // the pass counter
    // The frame value is stored so that a later draw prepares its layers with the time of
    // recording, whatever the context holds by then.
    e->m_fDrawTime = c->m_fFrameValue;
    e->m_ulUserWord = ulStartIndex;
}

// What an entry names: its model element, mesh and primitive group; false
// when the visual no longer has them.
struct EntryTarget {
    GFX_st_Visual* v;
    GRO_st_ModelElement* element;
    GRO_cl_Mesh* mesh;
    // Points into the mesh, so it is good for the current draw and must not be kept past it.
    const GRO_st_MeshElement* group;
};
// The numbers are checked anew because the visual's model can differ from the one it had when
// queued. On false the target is filled only in part and must not be used. The owner pointer
// itself is not checked beyond null, so the visual has to outlive its entries.
bool resolve(const GDRV_st_RenderQueueEntry* e, EntryTarget* t) {
    t->v = static_cast<GFX_st_Visual*>(e->m_pvOwner);
    GRO_st_Model* model = t->v ? t->v->m_pstModel : nullptr;
    if (!model || e->m_ucModelElement >= model->m_ucEntryCount) return false;
    t->element = &model->pstElements()[e->m_ucModelElement];
    t->mesh = t->element->m_pstMesh;
    if (!t->mesh || e->m_ucDrawGroup >= t->mesh->m_ucElementCount) return false;
    t->group = &t->mesh->element(e->m_ucDrawGroup);
    return true;
}

// The morph record of an entry: its targets bound, or the weights cleared
// when it has none.
void applyMorphSet(GDRV_st_RendererContext* c, uint8_t ucMorphSet, MAT_st_Material* m, GFX_st_DrawState* d,
                   const EntryTarget& t) {
    c->m_ucDrawMorphSet = ucMorphSet;
    // 0xFF stands for no morph set. In that case a material with a shader tree gets its weights
    // and count bits cleared, so it does not pick up the targets of the element drawn before.
    if (ucMorphSet != 0xFF)
        GDRV_fn_vBindMorphTargets(ucMorphSet, d, t.v, t.mesh);
    else if (gdd::treeSet(m)) {
        gdd::clearMorphWeights();
        d->m_ulDrawFlags &= ~gdd::kFlagsMorphCount;
    }
}

void setFadeConstant(float fX, float fY, float fZ) {
    // The caller supplies three components; the fourth is derived from the global shell value on
    // each call, so it follows that value as it is now.
    const float value[4] = {fX, fY, fZ, GDRV_g_fShellValue * 0.24f};
    if (GDRV_cl_Driver* d = gdd::driver()) GDRV_fn_vSetPixelShaderConstantF(d, gdd::kFadePixelRegister, value, 1);
}

bool queuedVisualIsSkinned(const GFX_st_Visual* v) { return v->m_pstModel && v->m_pstModel->m_pstSkeleton; }

}  // namespace

void GDRV_fn_vQueueElementDraw(GDRV_st_RendererContext* pstContext, uint32_t ulQueue, GFX_st_Visual* pstVisual,
                               float fOpacity, uint32_t ulStartIndex, uint32_t ulPrimitiveCount) {
    // The queues are also drawn during light passes, so queueing in one would put an element in a
    // second time. Null arguments and an unknown queue number are ignored as well.
    if (!pstContext || !pstVisual || ulQueue >= GDRV_C_RenderQueueCount || lightPass(pstContext)) return;
    appendEntry(&pstContext->m_astRenderQueue[ulQueue], pstContext, pstVisual, fOpacity, ulStartIndex, ulPrimitiveCount);
    ++GDRV_g_stViewPassCounts.m_ulQueuedGroups;
}

void GDRV_fn_vQueueOutlineDraw(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulStartIndex,
                               uint32_t ulPrimitiveCount) {
    if (!pstContext || !pstVisual) return;
    // Outlines take no fade, so the opacity is fixed at 1. Unlike the render queues, this list
    // accepts entries during a light pass.
    appendEntry(&pstContext->m_stOutlineList, pstContext, pstVisual, 1.0f, ulStartIndex, ulPrimitiveCount);
}

void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext* pstContext, uint32_t ulQueue) {
    if (!pstContext || ulQueue >= GDRV_C_RenderQueueCount) return;
    GDRV_st_RenderQueue* queue = &pstContext->m_astRenderQueue[ulQueue];
    const uint32_t count = BAS_fn_ulGetCount(queue);
    GDRV_cl_Driver* d = gdd::driver();
    if (!count || !d) return;
    // Pushed because the elements switch alpha test on and off as they go; the pop at the end
    // gives the caller its setting back.
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vSetAlphaTestEnable(d, 0);
    // Blended surfaces do not write depth here, so one does not hide another that is drawn after
    // it. GDRV_fn_vDrawQueuedElement switches writing on for its depth pre-write alone.
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    GDRV_fn_vSetBlendOp(d, D3DBLENDOP_ADD);
    // One draw state serves the whole queue. The fields an element depends on are therefore set
    // again for each entry, or the previous one would leak into it.
    GFX_st_DrawState draw{};
    draw.m_pstEnvironment = pstContext->m_pstEnvironment;
    draw.m_ucUnlit = 0xFF;
    // Mirrors the device's alpha test state, so the effect branch switches it off only when an
    // element has left it on.
    bool alphaTest = false;
    GDRV_st_EffectDrawFlags effects = GDRV_fn_stFreshEffectDrawFlags();
    // An entry's draw may queue nothing more, but read the count each time:
    // the array is the context's own.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(queue); ++i) {
        GDRV_st_RenderQueueEntry* e = &BAS_fn_pGetData(queue)[i];
        if (e->m_ucKind == GDRV_k_QueueElementEntry) {
            GDRV_fn_vSetPointSpriteEnable(d, 0);
            draw.m_ucLightCount = 0;
            draw.m_ucUnlit = 0;
            draw.m_ucFlags = 0;
            GDRV_fn_vDrawQueuedElement(pstContext, e, &draw, &alphaTest);
            // The element changed the states the particle block set.
            effects.m_bStatesDisturbed = 1;
        } else if (!lightPass(pstContext)) {
            if (alphaTest) {
                GDRV_fn_vSetAlphaTestEnable(d, 0);
                alphaTest = false;
            }
            GDRV_fn_vDrawEffectComponent(pstContext, static_cast<GFX_st_EffectSet*>(e->m_pvOwner),
                                         static_cast<GFX_st_EffectComponent*>(e->m_pvComponent), &effects);
        }
    }
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
}

void GDRV_fn_vDrawQueuedElement(GDRV_st_RendererContext* pstContext, GDRV_st_RenderQueueEntry* pstEntry,
                                GFX_st_DrawState* pstDraw, bool* pbAlphaTest) {
    EntryTarget t;
    if (!pstContext || !pstEntry || !pstDraw || !resolve(pstEntry, &t)) return;
    GDRV_st_RendererContext* c = pstContext;
    GFX_st_Visual* v = t.v;
    if (!GDRV_fn_bVisualInLightPass(c, v)) return;
    GDRV_cl_Driver* d = gdd::driver();
    // From here on every way out has to clear the stencil mark, as the early returns and the end
    // of the function do. A new return must do the same.
    gdd::setStencilMark(d, v->m_ucRenderByte);

    GRO_st_ElementMaterial slot;
    uint8_t mode = GRO_k_MaterialSlotOnly;
    MAT_st_Material* material = gdd::groupMaterial(t.element, t.group->m_ucMaterialSlot, &slot, &mode);
    if (!material) {
        gdd::clearStencilMark(d);
        return;
    }
    // A blended slot with a variant takes two passes, the base material and then the variant, with
    // the opacity shared out between them.
    const uint32_t passes = mode == GRO_k_MaterialBlended && slot.m_pstVariant ? 2 : 1;
    float opacity = pstEntry->m_fOpacity;
    const bool fullFade = v->m_ucFadeB == 0xFF;
    // The sign of the stored opacity is a flag: -0.4 means draw at 0.4 and treat as fading. The
    // sign must be read before fabs removes it.
    bool fading = opacity < 0.0f;
    opacity = std::fabs(opacity);
    // A material that is not transparent, or is flagged opaque, has no fade of its own, so a
    // visual below full fade puts it on the fading path.
    if ((!(material->m_ucFlags & gdd::kMaterialTransparent) || (material->m_ucFlags & gdd::kMaterialOpaqueFlagged)) && !fullFade)
        fading = true;

    // Shell drawing needs a shader tree, a nonzero inflate count and the reduced-shells flag
    // without the full-shells one. Otherwise the group is drawn once per pass.
    uint32_t shells = 1;
    bool shellMode = false;
    if (gdd::treeSet(material) && material->m_ucInflatePasses && (material->m_ulFlags & GDRV_k_MaterialReducedShells) &&
        !(material->m_ulFlags & GDRV_k_MaterialFullShells)) {
        shells = GDRV_fn_ulSetupShellLod(v, material);
        GDRV_fn_vSetShellDisplacement(c);
        shellMode = true;
    }

    // The depth of a fading or flagged visual is laid once a frame before
    // its blended groups, so they do not show through each other.
    if (((v->m_ulFlags & gdd::kVisualPreWrite) || !fullFade) && !(v->m_uwDrawFlags & gdd::kDrawPreWritten) && d) {
        // The marker is kept on the visual, not on the entry, so several queued groups of one
        // visual share a single pre-write. It goes through the visual's own skinned or rigid pass
        // and covers more than this group.
        GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
        GDRV_fn_vPushRenderState(d, D3DRS_COLORWRITEENABLE);
        GDRV_fn_vSetZWriteEnable(d, 1);
        GDRV_fn_vSetColorWriteEnable(d, 0);
        // The depth pass runs without alpha test. The caller's mirror is corrected along with the
        // device; both are set again for the element below.
        if (*pbAlphaTest) {
            GDRV_fn_vSetAlphaTestEnable(d, 0);
            *pbAlphaTest = false;
        }
        if (queuedVisualIsSkinned(v))
            GDRV_fn_vDrawSkinnedVisualPass(c, v, GDRV_k_PassPreWrite, true);
        else
            GDRV_fn_vDrawRigidVisualPass(c, v, GDRV_k_PassPreWrite, true);
        v->m_uwDrawFlags |= gdd::kDrawPreWritten;
        GDRV_fn_vPopRenderState(d, D3DRS_COLORWRITEENABLE);
        GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    }

    GFX_st_DrawState& draw = *pstDraw;
    // The words are loaded afresh from the visual because the loop below changes them, for example
    // by setting kModeShell, and the draw state is shared with the other entries.
    draw.m_ulKeyWord = v->m_aulStateWords[0];
    draw.m_ulSecondWord = v->m_aulStateWords[1];
    draw.m_ulDrawFlags = v->m_aulStateWords[2];
    draw.m_ulDrawMode = v->m_aulStateWords[3];
    draw.m_ucLightCount = v->m_ucLightCount;
    const bool opaqueFlagged = (material->m_ucFlags & gdd::kMaterialOpaqueFlagged) != 0;
    // Alpha test is used for an opaque-flagged material at full opacity only; a partly faded one
    // would lose whole areas as its alpha sinks below the reference.
    const bool alphaTest = opaqueFlagged && opacity >= 1.0f;
    if (d) GDRV_fn_vSetAlphaTestEnable(d, alphaTest);
    *pbAlphaTest = alphaTest;
    draw.m_ulDrawFlags = (t.mesh->m_ulFlags & gdd::kMeshDepthMaterial) ? (draw.m_ulDrawFlags | gdd::kFlagsDepthMaterial)
                                                                  : (draw.m_ulDrawFlags & ~gdd::kFlagsDepthMaterial);
    // The key bit is set only if the context has an environment, its fog flags carry the bit
    // tested here and the visual asks for it. In the other cases it is cleared, whatever the
    // visual's word held.
    const bool environment =
        c->m_pstEnvironment && (c->m_pstEnvironment->ucFogFlags & 0x8) && (v->m_ulFlags & gdd::kVisualEnvironmentBit);
    draw.m_ulKeyWord = environment ? (draw.m_ulKeyWord | gdd::kKeyEnvironment) : (draw.m_ulKeyWord & ~gdd::kKeyEnvironment);
    // Puts the context back to what it was when the entry was queued, before the morph, light and
    // matrix calls that are given the context.
    c->m_ucDrawElement = pstEntry->m_ucDrawElement;
    c->m_ucDrawModelElement = pstEntry->m_ucModelElement;
    c->m_ucDrawGroup = pstEntry->m_ucDrawGroup;
    c->m_fFrameValue = pstEntry->m_fDrawTime;
    gdd::setObjectParams(c, opacity);
    applyMorphSet(c, pstEntry->m_ucMorphSet, material, &draw, t);

    GDRV_fn_vSelectVisualLights(c, v, &draw);
    const LIG_st_Light* light = c->m_pstShadowLight;
    // In a light pass a light that has faded out adds nothing, so the element is left out. The
    // entry's draw counter does not rise on this path.
    if (lightPass(c) && light && (light->m_uwFlags & gdd::kLightFadedOut)) {
        gdd::clearStencilMark(d);
        return;
    }
    GDRV_fn_vSetObjectTransform(pstEntry->m_ucModelElement, c, v);
    GDRV_fn_vSetElementMatrices(pstEntry->m_ucModelElement, &draw, v, t.mesh);
    // Without a vertex buffer the stride is 0 too, so the stream does not keep a stride that
    // belongs to no buffer.
    GDRV_fn_vSetVertexStream(0, t.mesh->m_pstVertexBuffer, 0, t.mesh->m_pstVertexBuffer ? t.mesh->m_ucVertexSize : 0);
    GDRV_fn_vSetIndexBuffer(t.mesh->m_pstIndexBuffer);

    const float visual = gdd::visualOpacity(v);
    const uint32_t n = material->m_ucInflatePasses;
    // A shadow receiver that has been drawn before is added onto its first image instead of being
    // blended over it, which would cover the earlier result.
    const bool receiverAgain = pstEntry->m_ucZero > 0 && (v->m_ulFlags & gdd::kVisualShadowReceiver);
    // Shells are the outer loop and run upwards. kModeShell is never cleared inside it, so the
    // first shell has to finish all its passes before a higher one sets the bit.
    for (uint32_t s = 0; s < shells; ++s) {
        for (uint32_t p = 0; p < passes; ++p) {
            MAT_st_Material* m = p == 0 ? material : slot.m_pstVariant;
            float passOpacity = opacity;
            if (passes == 2) {
                // With a weight of 64 and an opacity of 0.8 the base gets 0.599 and the variant
                // 0.201. Both passes are additive, so the shares add up to the full opacity again.
                const float weight = float(slot.m_ucWeight) / 255.0f;
                passOpacity = p == 0 ? (1.0f - weight) * opacity : weight * opacity;
            }
            const bool additive = passes == 2 || receiverAgain;
            if (additive && shellMode) {
                // Added light lands on the outer half of the shells only.
                const float half = float(shells) * 0.5f;
                // With 5 shells half is 2.5, so shells 0, 1 and 2 are passed over and 3 and 4 are
                // drawn.
                if (float(s) < half) continue;
                passOpacity *= std::min(float(s) / half, 1.0f);
            }
            gdd::setObjectParams(c, passOpacity);
            for (uint32_t layer = 0; layer < m->m_ucLayerCount; ++layer) {
                if (d) {
                    // The three blend states are saved per layer and restored after it, so neither
                    // the material's own choice nor the one made below reaches the next layer.
                    GDRV_fn_vPushRenderState(d, D3DRS_BLENDOP);
                    GDRV_fn_vPushRenderState(d, D3DRS_SRCBLEND);
                    GDRV_fn_vPushRenderState(d, D3DRS_DESTBLEND);
                }
                bool ok;
                uint32_t source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA;
                if (gdd::treeSet(m)) {
                    if (shellMode) {
                        GDRV_g_fShellOffset = s > 0 ? GDRV_fn_fShellOffset(s, n, m->m_fInflateScale) : 0.0f;
                        if (s > 0) {
                            draw.m_ulDrawMode |= kModeShell;
                            // The reference rises with the shell, so outer shells keep fewer
                            // pixels. With an inflate count of 7, shell 4 gives 4 * 255 / 8 = 127
                            // and, halved, 63. Both divisions are whole-number ones.
                            const uint32_t reference = (s * 255 / (n + 1)) / 2;
                            if (d) {
                                GDRV_fn_vSetAlphaRef(d, D3DCMP_GREATER, reference);
                                GDRV_fn_vSetAlphaTestEnable(d, 1);
                            }
                            // Going on with reference 63, k is 79 / 255 = 0.31. At full visual
                            // opacity the constant then holds about 0.077, 0.31 and 4.3.
                            const float k = float(reference + 16) / 255.0f;
                            setFadeConstant(visual * k * 0.25f, k * visual, visual / (k - 0.25f * k + 0.000001f));
                        }
                    } else if (fading) {
                        // Each completed draw of the entry moves the offset by another 0.001: the
                        // first draw uses 0.00001, the third -0.00199.
                        GDRV_g_fShellOffset = 0.00001f - 0.001f * float(pstEntry->m_ucZero);
                        if (opaqueFlagged) {
                            // A reference of 255 would divide by zero: it
                            // counts as 254 so the constant stays finite.
                            const uint32_t reference =
                                std::min(gdd::layerState(m, MAT_C_StateAlphaRef, 0), kMaxFadeReference);
                            // A reference of 128 gives r = 0.502 and a scale of about 2.01; the
                            // highest one allowed, 254, gives 255. The scale stretches the alpha
                            // range above the reference to the full range, times the visual's
                            // opacity.
                            const float r = float(reference) / 255.0f;
                            setFadeConstant(r, 0.0f, (1.0f / (1.0f - r)) * visual);
                        } else {
                            setFadeConstant(-1.0f, 0.0f, 1.0f);
                        }
                        // The fading path hands the reference to the pixel shader in the constant,
                        // so the fixed alpha test is switched off for it.
                        if (d) GDRV_fn_vSetAlphaTestEnable(d, 0);
                    } else {
                        GDRV_g_fShellOffset = -0.001f * float(pstEntry->m_ucZero);
                        if (d) GDRV_fn_vSetAlphaTestEnable(d, opaqueFlagged && opacity >= 1.0f);
                    }
                    ok = MAT_fn_bPrepareLayerDraw(layer, m, v, &draw, &c->m_stViewMatrix, c->m_fFrameValue, nullptr,
                                                  nullptr, -1, 0);
                } else {
                    if (d) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
                    // Without a shader tree, a material with a sub-material has just its render
                    // states applied here; others go through the full preparation with the visual
                    // and the frame value.
                    if (m->m_pstSubMaterial) {
                        ok = MAT_fn_bApplyRenderStates(MAT_fn_pstGetLayer(m, layer), &draw.m_ulKeyWord, &draw);
                    } else {
                        ok = MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(m, layer), v, &draw, c->m_fFrameValue);
                    }
                }
                bool skip = false;
                // The first match decides, so the order is a ranking: additive passes come before
                // the material's own flags, and a fading element keeps plain alpha blending even
                // if its material asks for another mode.
                if (additive) {
                    source = D3DBLEND_SRCALPHA;
                    destination = D3DBLEND_ONE;
                } else if ((m->m_ucFlags & gdd::kMaterialBlendInverse) || fading || !(m->m_ucFlags & gdd::kMaterialTransparent)) {
                    // SRCALPHA / INVSRCALPHA.
                } else if (m->m_ucFlags & gdd::kMaterialBlendOneSrc) {
                    // With the no-shadow-pass switch on, layers of this blend kind are not drawn.
                    // The pushed states are still popped below, so skipping must not leave the
                    // loop early.
                    skip = GDRV_g_bNoShadowPass != 0;
                    source = D3DBLEND_ONE;
                    destination = D3DBLEND_SRCALPHA;
                } else if (m->m_ulFlags & gdd::kMaterialInvDestColour) {
                    source = D3DBLEND_INVDESTCOLOR;
                    destination = D3DBLEND_ONE;
                } else if (m->m_ucFlags & gdd::kMaterialBlendAdd) {
                    destination = D3DBLEND_ONE;
                } else if (m->m_ulFlags & gdd::kMaterialOneOne) {
                    source = D3DBLEND_ONE;
                    destination = D3DBLEND_ONE;
                }
                // Shells above the first return to plain alpha blending at full visual opacity,
                // whatever the material chose, so they cover what lies beneath by their alpha.
                if (shellMode && s > 0 && visual >= 1.0f && !additive) {
                    source = D3DBLEND_SRCALPHA;
                    destination = D3DBLEND_INVSRCALPHA;
                }
                if (!skip && d) {
                    // Set after the layer's preparation, so this choice wins over blend states the
                    // preparation may have set.
                    GDRV_fn_vSetBlendMode(d, source, destination);
                    GDRV_fn_vSetAlphaBlendEnable(d, 1);
                }
                // Meshes with the scatter flag are handed to their own draw function, which
                // replaces the declaration and group draw of the other branch.
                if (!skip && ok && (t.mesh->m_ulFlags & gdd::kMeshSurfaceScatter)) {
                    GDRV_fn_vDrawSurfaceScatter(&draw, c, t.element, v, m);
                } else if (!skip && ok) {
                    gdd::setDeclaration(t.mesh, v, &draw);
                    gdd::drawGroup(t.mesh, *t.group);
                }
                if (d) {
                    // Popped in the reverse order of the pushes. Separate alpha blending is not
                    // among the saved states, so it is switched off outright.
                    GDRV_fn_vPopRenderState(d, D3DRS_DESTBLEND);
                    GDRV_fn_vPopRenderState(d, D3DRS_SRCBLEND);
                    GDRV_fn_vPopRenderState(d, D3DRS_BLENDOP);
                    GDRV_fn_vSetRenderState(d, D3DRS_SEPARATEALPHABLENDENABLE, 0);
                }
            }
        }
    }
    gdd::clearStencilMark(d);
    // Sampler 0 goes back to no mip bias, so a bias in force during shell drawing does not reach
    // later elements.
    if (shellMode && d) GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_MIPMAPLODBIAS, 0);
    // The layers may have changed alpha test in several ways, so the mirror is read back from the
    // device instead of being worked out.
    if (d) *pbAlphaTest = GDRV_fn_ulGetRenderState(d, D3DRS_ALPHATESTENABLE) == 1;
    // Counts completed draws only; the early returns above leave it alone. The next draw of this
    // entry reads it for its offset and for the shadow receiver test.
    ++pstEntry->m_ucZero;
}

void GDRV_fn_vDrawOutlines(GDRV_st_RendererContext* pstContext, uint32_t ulClass) {
    GDRV_cl_Driver* d = gdd::driver();
    if (!pstContext || !d || !BAS_fn_ulGetCount(&pstContext->m_stOutlineList)) return;
    // Looks for one visual of the wanted class first, so a call that has nothing to draw changes
    // no device state.
    bool any = false;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstContext->m_stOutlineList) && !any; ++i) {
        const GFX_st_Visual* v = static_cast<const GFX_st_Visual*>(BAS_fn_pGetData(&pstContext->m_stOutlineList)[i].m_pvOwner);
        any = v && (v->m_ucRenderByte & gdd::kRenderOutlineClass) == ulClass;
    }
    if (!any) return;
    GDRV_st_RendererContext* c = pstContext;
    SHD_st_ShaderTreeSet* outline = c->m_apstBuiltInTrees[kOutlineTreeSlot];
    GDRV_fn_vPushRenderState(d, D3DRS_STENCILENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vSetAlphaTestEnable(d, 0);
    const float width = ulClass == GDRV_g_ulWideOutlineClass ? kWideOutlineWidth : kOutlineWidth;
    // The first sweep draws inflated shapes and writes 1, the second draws them at normal size and
    // writes 0. A pixel on the body goes 1, then 0; a pixel on the rim stays 1. All elements
    // finish the first sweep before the second starts, so visuals of one class that overlap get a
    // rim around their joint shape.
    for (uint32_t sweep = 0; sweep < 2; ++sweep) {
        GDRV_fn_vSetRenderState(d, D3DRS_STENCILENABLE, 1);
        GDRV_fn_vSetStencilFunc(d, D3DCMP_ALWAYS, sweep == 0 ? 1 : 0, 0xFFFFFFFF);
        // With the depth test off and the comparison always true, the third operation applies to
        // each pixel drawn, so the reference value replaces what was there.
        GDRV_fn_vSetStencilOps(d, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
        GDRV_fn_vSetStencilWriteMask(d, 0xFFFFFFFF);
        GDRV_fn_vSetColorWriteEnable(d, 0);
        GDRV_fn_vSetAlphaBlendEnable(d, 0);
        GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
        GDRV_fn_vSetZEnable(d, 0);
        c->m_ucProjectionKind = 0;
        GDRV_fn_vSetupViewProjection(c, nullptr);
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&c->m_stOutlineList); ++i) {
            GDRV_st_RenderQueueEntry* e = &BAS_fn_pGetData(&c->m_stOutlineList)[i];
            EntryTarget t;
            // resolve has to succeed before the class is tested, since it fills in the visual that
            // the test reads.
            if (!resolve(e, &t) || (t.v->m_ucRenderByte & gdd::kRenderOutlineClass) != ulClass) continue;
            GRO_st_ElementMaterial slot;
            MAT_st_Material* material = gdd::groupMaterial(t.element, t.group->m_ucMaterialSlot, &slot, nullptr);
            if (!material) continue;
            c->m_ucDrawElement = e->m_ucDrawElement;
            c->m_ucDrawModelElement = e->m_ucModelElement;
            c->m_ucDrawGroup = e->m_ucDrawGroup;
            GFX_st_DrawState draw{};
            draw.m_pstEnvironment = c->m_pstEnvironment;
            draw.m_ucUnlit = 0xFF;
            draw.m_ucFlags = static_cast<uint8_t>((draw.m_ucFlags & ~kOutlineClearedBits) | kOutlineDrawBits);
            gdd::setObjectParams(c, 1.0f);
            // 0xFF selects the branch without morph targets, so the outline pass does not use the
            // entry's recorded set.
            applyMorphSet(c, 0xFF, material, &draw, t);
            GDRV_fn_vSetObjectTransform(e->m_ucModelElement, c, t.v);
            GDRV_fn_vSetElementMatrices(e->m_ucModelElement, &draw, t.v, t.mesh);
            GDRV_fn_vSetVertexStream(0, t.mesh->m_pstVertexBuffer, 0,
                                     t.mesh->m_pstVertexBuffer ? t.mesh->m_ucVertexSize : 0);
            GDRV_fn_vSetIndexBuffer(t.mesh->m_pstIndexBuffer);
            // A missing outline tree makes this false without preparing anything, and the entry is
            // passed over further down.
            const bool ok = outline && MAT_fn_bPrepareLayerDraw(0, material, t.v, &draw, &c->m_stViewMatrix,
                                                                c->m_fFrameValue, outline, nullptr, -1, 0);
            // The second component carries the inflation: the width in the first sweep and zero in
            // the second. It is uploaded after the preparation, so it is the value the draw uses.
            const float inflate[4] = {0.0f, sweep == 0 ? width : 0.0f, 0.0f, 1.0f};
            GDRV_fn_vSetVertexShaderConstantF(d, gdd::kTimeInflateRegister, inflate, 1);
            const float colour[4] = {sweep == 0 ? 1.0f : 0.0f, sweep == 0 ? 1.0f : 0.0f, sweep == 0 ? 1.0f : 0.0f, 1.0f};
            GDRV_fn_vSetPixelShaderConstantF(d, kOutlineColourRegister, colour, 1);
            // Repeated for each element after its layer is prepared, so a material's own states
            // cannot bring back depth, blending or colour output.
            GDRV_fn_vSetZEnable(d, 0);
            GDRV_fn_vSetZWriteEnable(d, 0);
            GDRV_fn_vSetAlphaBlendEnable(d, 0);
            GDRV_fn_vSetColorWriteEnable(d, 0);
            if (!ok) continue;
            gdd::setDeclaration(t.mesh, t.v, &draw);
            gdd::drawGroup(t.mesh, *t.group);
        }
        // All four colour channels are opened again, and stencil is switched off with a write mask
        // of 0, so the marks just made are not overwritten between the sweeps or afterwards.
        GDRV_fn_vSetColorWriteEnable(d, 0xF);
        GDRV_fn_vSetRenderState(d, D3DRS_STENCILENABLE, 0);
        GDRV_fn_vSetStencilWriteMask(d, 0);
        GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    }
    // The saved alpha test and stencil enable return in the reverse order of their pushes; depth
    // writing was already restored at the end of each sweep.
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_STENCILENABLE);
}
