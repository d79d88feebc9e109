/*
 * Draws visuals in the colour pass, from a whole object down to single primitive groups. For each
 * visual a draw state is built from its stored words, lights are chosen, a probe may be blended
 * in, and the elements of the current level of detail are walked; opaque groups are drawn at once,
 * transparent ones handed to the render queues. The renderer context carries the current element,
 * group, opacity, matrices and light table between these steps. Transform, opacity and lights must
 * therefore be set before a group is prepared, and those of the last visual stay until replaced.
 */
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"
#include "engine/rendering/renderer/detail/GDRV_SurfaceScatter.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

// A plain alias: these files share unity builds with others.
namespace gdd = gdrv_draw;

// ---- Shared steps -------------------------------------------------------------------------------

void gdrv_draw::setVertexConstants(uint32_t ulEntry, const float* pfData, uint32_t ulCount) {
    // The entry is looked up in the register map; a negative register means there is no place for
    // the value, and the call does nothing. The count is in registers of four floats.
    GDRV_cl_Driver* d = gdd::driver();
    const int32_t reg = gdd::vertexRegister(ulEntry);
    if (d && reg >= 0) GDRV_fn_vSetVertexShaderConstantF(d, static_cast<uint32_t>(reg), pfData, ulCount);
}

// The index runs over the elements of every detail level, not just those of the current one.
// Visuals without instance data or fades, and indices past the stored count, are fully opaque.
float gdrv_draw::elementOpacity(const GFX_st_Visual* v, uint32_t ulElement) {
    const GFX_st_VisualInstance* instance = v->m_pstInstance;
    if (!(v->m_ulFlags & gdd::kVisualInstance) || !instance || !instance->m_pstFades || ulElement >= instance->m_ucElementCount)
        return 1.0f;
    return float(instance->m_pstFades[ulElement].uwProduct) / gdd::kFullOpacity;
}

MAT_st_Material* gdrv_draw::groupMaterial(const GRO_st_ModelElement* e, uint8_t ucSlot, GRO_st_ElementMaterial* pstOut,
                                          uint8_t* pucMode) {
    // A blended mode returns the slot's material; the caller takes the variant from pstOut and
    // draws it as the second share.
    uint8_t mode = GRO_fn_ucGetElementMaterial(e, ucSlot, pstOut);
    MAT_st_Material* material = mode == GRO_k_MaterialVariantOnly ? pstOut->m_pstVariant : pstOut->m_pstSlot;
    // With the default material the mode falls back to slot-only, so callers do not blend it with
    // a variant. The default can itself be null, which is why callers still test the result.
    if (!material) {
        material = MAT_g_pstDefaultMaterial;
        mode = GRO_k_MaterialSlotOnly;
    }
    if (pucMode) *pucMode = mode;
    return material;
}

void gdrv_draw::setStencilMark(GDRV_cl_Driver* d, uint8_t ucRenderByte) {
    if (!d || !(ucRenderByte & gdd::kRenderStencilMark)) return;
    GDRV_fn_vSetRenderState(d, D3DRS_STENCILENABLE, 1);
    // The test always passes and the reference is the render byte without its outline bits, so the
    // stencil buffer receives the remaining bits of the mark.
    GDRV_fn_vSetStencilFunc(d, D3DCMP_ALWAYS, ucRenderByte & ~gdd::kRenderOutlineClass, 0xFFFFFFFF);
    GDRV_fn_vSetStencilOps(d, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
    GDRV_fn_vSetStencilWriteMask(d, 0xFFFFFFFF);
}

// The write mask is zeroed along with the test, so later stencil use has to set its own mask.
void gdrv_draw::clearStencilMark(GDRV_cl_Driver* d) {
    if (!d) return;
    GDRV_fn_vSetRenderState(d, D3DRS_STENCILENABLE, 0);
    GDRV_fn_vSetStencilWriteMask(d, 0);
}

// The opacity is kept in three places: the shader constant, the context's m_fDrawOpacity, which
// GDRV_fn_vDrawModelElement reads back, and the render globals, which a two-material draw changes
// for a while.
void gdrv_draw::setObjectParams(GDRV_st_RendererContext* c, float fOpacity) {
    c->m_stObjectParams[1] = fOpacity;
    c->m_fDrawOpacity = fOpacity;
    GDRV_g_stRenderGlobals.m_fOpacity = fOpacity;
    GDRV_cl_Driver* d = gdd::driver();
    const int32_t reg = GDRV_g_lObjectParamsVertexRegister;
    if (d && reg >= 0) GDRV_fn_vSetVertexShaderConstantF(d, static_cast<uint32_t>(reg), c->m_stObjectParams, 1);
}

// Without this a draw would keep the morph weights uploaded for an earlier visual.
void gdrv_draw::clearMorphWeights() {
    const float zero[4] = {};
    gdd::setVertexConstants(gdd::kMorphWeightEntry, zero, 1);
}

void gdrv_draw::drawGroup(const GRO_cl_Mesh* m, const GRO_st_MeshElement& g) {
    if (m->m_pstIndexBuffer)
        GDRV_fn_vDrawIndexed(g.m_ucPrimitiveType, 0, g.m_uwFirstVertex, g.m_uwVertexCount, g.m_uwStartIndex,
                             g.m_uwPrimitiveCount);
    else
        // Without indices a group's vertices follow one another from its first.
        GDRV_fn_vDrawPrimitive(g.m_ucPrimitiveType, g.m_uwFirstVertex, g.m_uwPrimitiveCount);
}

// Looks up a render state in the first layer; the first match wins. The fallback answers for a
// missing material, one without layers, or a state that is not listed.
uint32_t gdrv_draw::layerState(MAT_st_Material* m, uint32_t ulState, uint32_t ulFallback) {
    if (!m || !m->m_ucLayerCount) return ulFallback;
    const MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    for (uint32_t i = 0; i < layer->m_ucRenderStateCount; ++i)
        if (layer->m_pstRenderStates[i].m_ulState == ulState) return layer->m_pstRenderStates[i].m_ulValue;
    return ulFallback;
}


namespace {

// The visual's light count in the key word's fields, by kind (kind 4 lights
// are drawn but not counted).
uint32_t lightCountBits(const LIG_st_Light* light) {
    // Each result is one unit of a three-bit field, so counts are made by adding. Two lights of
    // kind 1 and one of kind 3 give 0x140. A field holds at most 7; an eighth light of one kind
    // would carry into its neighbour.
    switch (light->m_ucKind) {
    case 1: return 0x20;
    case 2: return 0x4;
    case 3: return 0x100;
    default: return 0;
    }
}

// True while the draws add a single light to a scene already drawn, instead of laying down its
// base colour.
bool inLightPass(const GDRV_st_RendererContext* c) { return (c->m_ulFlags & GDRV_C_RendererLightCurrent) != 0; }

// The draw state of a visual's colour draw before its lights are chosen.
void buildVisualDrawState(const GDRV_st_RendererContext* c, const GFX_st_Visual* v, GFX_st_DrawState* d, bool skinned) {
    // The count fields start at zero because GDRV_fn_vSelectVisualLights adds to them.
    d->m_ulKeyWord = v->m_aulStateWords[0] & ~gdd::kKeyLightCounts;
    d->m_ulSecondWord = v->m_aulStateWords[1];
    // Rigid visuals also lose the matrix flags for elements and bones, while skinned ones keep
    // what their state words say.
    const uint32_t cleared = skinned ? (0x1u | gdd::kFlagsNoStages) : (0x1u | gdd::kFlagsElementMatrix | gdd::kFlagsBoneMatrices | gdd::kFlagsNoStages);
    d->m_ulDrawFlags = v->m_aulStateWords[2] & ~cleared;
    d->m_ulDrawMode = v->m_aulStateWords[3];
    d->m_pstEnvironment = c->m_pstEnvironment;
    d->m_ppstLights = nullptr;
    d->m_ucLightCount = 0;
    d->m_ucUnlit = 0xFF;
    d->m_ucFlags = 0;
    if (c->m_ulReserved0) d->m_ucFlags |= gdd::kByteDepthPass;
    if (v->m_ulFlags & gdd::kVisualStrips) d->m_ucFlags |= gdd::kByteStrips;
}

// Key-word bit 27 follows the visual's flag bit 19 when the environment asks.
void applyEnvironmentBit(const GDRV_st_RendererContext* c, const GFX_st_Visual* v, GFX_st_DrawState* d) {
    // Environment, fog flag and visual flag must agree. Otherwise the bit is cleared, even if the
    // stored key word had it.
    const bool on = c->m_pstEnvironment && (c->m_pstEnvironment->ucFogFlags & 0x8) && (v->m_ulFlags & gdd::kVisualEnvironmentBit);
    d->m_ulKeyWord = on ? (d->m_ulKeyWord | gdd::kKeyEnvironment) : (d->m_ulKeyWord & ~gdd::kKeyEnvironment);
}

// The visual's squared distance to a light's view-space position.
float lightViewDistance(const GDRV_st_RendererContext* c, const LIG_st_Light* light) {
    // A light without a matrix is taken to stand at the world origin.
    MATH_st_Vector p = light->m_pstMatrix ? light->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    const MATH_st_Matrix& v = c->m_stViewMatrix;
    const float x = p.x * v.X.x + p.y * v.Y.x + p.z * v.Z.x + v.T.x;
    const float y = p.x * v.X.y + p.y * v.Y.y + p.z * v.Z.y + v.T.y;
    const float z = p.x * v.X.z + p.y * v.Y.z + p.z * v.Z.z + v.T.z;
    // Measured from the view's origin, so lights are ranked by nearness to the camera. The square
    // keeps the same order without a root: a light at (3, 0, 4) gives 25.
    return x * x + y * y + z * z;
}

// Says whether a light may enter the draw table. Slot 0xFFFF means it has no record, and faded
// lights are left out.
bool lightUsable(const GDRV_st_RendererContext* c, const LIG_st_Light* light, bool receiver) {
    if (!light || light->m_uwSlotId == 0xFFFF || (light->m_uwFlags & gdd::kLightFadedOut)) return false;
    const bool viewShadows = (c->m_ulFlags & GDRV_C_RendererViewShadows) != 0;
    // In a view with shadows, a receiver leaves lights with a fresh shadow map to the
    // shadowed-light pass, which would otherwise add them a second time.
    return !(receiver && viewShadows && (light->m_uwFlags & gdd::kLightShadowMapThisFrame));
}

struct LightCandidate {
    // The bit pattern of the squared distance, sorted as an unsigned integer.
    uint32_t m_ulKey;
    LIG_st_Light* m_pstLight;
};
uint32_t candidateKey(const void* pvRecord) { return static_cast<const LightCandidate*>(pvRecord)->m_ulKey; }

// Shadow options that survive into the draw flags, and the shadow sampler.
void finishLightFlags(GDRV_st_RendererContext* c, GFX_st_DrawState* d) {
    // The table belongs to the context and is merely pointed to, so the draw state is valid until
    // lights are chosen for another visual.
    d->m_ppstLights = c->m_apstDrawLights;
    d->m_ucLightCount = c->m_ucDrawLightCount;
    // Cleared before the filter is picked below, because the filter depends on this flag.
    if (!(GDRV_g_ulShadowOptions & (1u << 22))) d->m_ulDrawFlags &= ~gdd::kFlagsShadowSampling;
    if (GDRV_cl_Driver* drv = gdd::driver()) {
        // Linear filtering is used when the hardware compares depths itself. Other shadow reads
        // use point sampling, since an average of raw depths is no depth of a real surface.
        const uint32_t filter =
            (d->m_ulDrawFlags & gdd::kFlagsShadowSampling) && c->m_ucHardwareShadows ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        GDRV_fn_vSetSamplerState(drv, GDRV_g_ulShadowSampler, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        GDRV_fn_vSetSamplerState(drv, GDRV_g_ulShadowSampler, D3DSAMP_MINFILTER, filter);
        GDRV_fn_vSetSamplerState(drv, GDRV_g_ulShadowSampler, D3DSAMP_MAGFILTER, filter);
    }
    // The last two options take effect after the sampler is set up, as they do not influence it.
    if (!(GDRV_g_ulShadowOptions & (1u << 21))) d->m_ulDrawFlags &= ~gdd::kFlagsSunSplits;
    if (!(GDRV_g_ulShadowOptions & GDRV_k_ShadowsEnabled)) d->m_ulDrawFlags &= ~gdd::kFlagsShadowReceiver;
}

// One pass of the colour draw's layer loop for one primitive group.
struct GroupPass {
    GDRV_st_RendererContext* c;
    GFX_st_Visual* v;
    GRO_cl_Mesh* mesh;
    // Null in passes built by GDRV_fn_vDrawElementGroup. The scatter draw is its one reader here,
    // and that function leaves scatter meshes out.
    const GRO_st_ModelElement* element;
    const GRO_st_MeshElement* group;
    GFX_st_DrawState* draw;
};

// Prepares one layer of the material: the classic path without a tree set,
// the node-shader path with one. False when the draw cannot be made.
bool prepareLayer(const GroupPass& p, MAT_st_Material* m, uint32_t ulLayer) {
    GDRV_cl_Driver* d = gdd::driver();
    if (!gdd::treeSet(m)) {
        bool ok = true;
        // With a sub-material the layer's render states are enough and the draw goes ahead;
        // otherwise the full preparation decides.
        if (m->m_pstSubMaterial)
            MAT_fn_bApplyRenderStates(MAT_fn_pstGetLayer(m, ulLayer), &p.draw->m_ulKeyWord, p.draw);
        else
            ok = MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(m, ulLayer), p.v, p.draw, p.c->m_fFrameValue);
        // This has to follow the layer's own states, which may have set another blend mode. It
        // covers the path without a tree set.
        if (inLightPass(p.c) && d) {
            // The light's contribution is added to what the scene holds.
            GDRV_fn_vSetAlphaBlendEnable(d, 1);
            GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_ONE);
        }
        return ok;
    }
    return MAT_fn_bPrepareLayerDraw(ulLayer, m, p.v, p.draw, &p.c->m_stViewMatrix, p.c->m_fFrameValue, nullptr, nullptr,
                                    -1, 0);
}

// The full shells of one group: the base and every shell, each pushed out a
// little further and alpha-tested a little harder, drawn with a projection
// widened around the view so the outer shells are not clipped early.
void drawFullShells(const GroupPass& p, MAT_st_Material* m, uint32_t ulLayer, uint32_t ulCount) {
    GDRV_cl_Driver* d = gdd::driver();
    GDRV_st_RendererContext* c = p.c;
    GFX_st_Camera* camera = c->m_pstCurrentCamera;
    // The shell count passed in can differ from n, but offset, extent and alpha steps are measured
    // against the material's full number of passes.
    const uint32_t n = m->m_ucInflatePasses;
    const float length = m->m_fInflateScale;
    for (uint32_t j = 0; j < ulCount; ++j) {
        // Shell 0 is the surface itself and is not moved.
        GDRV_g_fShellOffset = j == 0 ? 0.0f : GDRV_fn_fShellOffset(j, n, length);
        // The whole depth of the coat: 8 passes of 0.5 make 4.
        GDRV_g_fShellExtent = float(n) * length;
        // A shell that cannot be prepared is skipped, and the next ones are still tried.
        if (!prepareLayer(p, m, ulLayer)) continue;
        // The threshold climbs in equal steps to just under half of the alpha range, thinning the
        // coat outwards. With 9 passes shell 0 gets 0, shell 5 gets 63 and shell 9 gets 114.
        if (d) GDRV_fn_vSetAlphaRef(d, D3DCMP_GREATER, (j * 255 / (n + 1)) / 2);
        if (camera) {
            MATH_st_Matrix widened;
            // The aspect is widened by 1.7, near is pulled in to 0.6 of its value, and the first
            // three rows are scaled by 0.9.
            MATH_fn_vPerspectiveMatrix(&widened, camera->m_fFieldOfView, c->m_fAspect * 1.7f,
                                       GFX_fn_fCameraNear(camera) * 0.6f, GFX_fn_fCameraFar(camera));
            for (MATH_st_Vector* row : {&widened.X, &widened.Y, &widened.Z}) {
                row->x *= 0.9f;
                row->y *= 0.9f;
                row->z *= 0.9f;
            }
            MATH_st_Matrix block, worldViewProjection;
            // The first block is the widened projection alone, the second the same projection with
            // the object's world-view in front. That world-view must come from an earlier
            // GDRV_fn_vSetObjectTransform call.
            MATH_fn_vTransposeMatrix(&block, &widened);
            if (d) GDRV_fn_vSetVertexShaderConstantF(d, gdd::kShellBlockA, &block.X.x, 4);
            MATH_fn_vMulMatrix(&worldViewProjection, &c->m_stWorldView, &widened);
            MATH_fn_vTransposeMatrix(&block, &worldViewProjection);
            if (d) GDRV_fn_vSetVertexShaderConstantF(d, gdd::kShellBlockB, &block.X.x, 4);
            // Preparing a layer or the widened blocks must not decide the normal matrices, so
            // these are rebuilt from the current view and uploaded again for this element.
            GDRV_fn_vSetupViewProjection(c, &c->m_stViewMatrix);
            GDRV_fn_vSetObjectTransform(c->m_ucDrawModelElement, c, p.v);
        }
        if (d) {
            // The base is drawn solid. Alpha testing starts with the first shell, so gaps between
            // strands show what lies below.
            GDRV_fn_vSetAlphaTestEnable(d, j > 0);
            GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
            // Set for each shell after its preparation, because the layer's states may have
            // switched depth off, and shells have to hide one another correctly.
            GDRV_fn_vSetZEnable(d, 1);
            GDRV_fn_vSetZWriteEnable(d, 1);
        }
        gdd::setDeclaration(p.mesh, p.v, p.draw);
        gdd::drawGroup(p.mesh, *p.group);
    }
}

// The layers of one pass of a group, each prepared and drawn.
void drawGroupLayers(const GroupPass& p, MAT_st_Material* m, bool bBlendedPass) {
    // Draws one material of a group, layer by layer. Shell materials take their own route, and
    // layers whose preparation fails are left out.
    GDRV_cl_Driver* d = gdd::driver();
    const SHD_st_ShaderTreeSet* set = gdd::treeSet(m);
    // Shells need a tree set, at least one inflate pass and one of the shell flags; missing any of
    // them, the material is drawn as a plain surface.
    const bool shells = set && m->m_ucInflatePasses && (m->m_ulFlags & gdd::kMaterialShellsAny);
    uint32_t shellCount = 0;
    if (shells) {
        // Distance-reduced shells are drawn from the queues only.
        if (!(m->m_ulFlags & GDRV_k_MaterialFullShells)) return;
        // The count and displacement are set up once, before the layer loop, and serve every
        // layer.
        shellCount = GDRV_fn_ulSetupShells(p.v, m);
        GDRV_fn_vSetShellDisplacement(p.c);
    }
    for (uint32_t layer = 0; layer < m->m_ucLayerCount; ++layer) {
        // A scatter mesh with shells is not inflated; it goes on to the scatter draw below.
        if (shells && !(p.mesh->m_ulFlags & gdd::kMeshSurfaceScatter)) {
            drawFullShells(p, m, layer, shellCount);
            continue;
        }
        const bool ok = prepareLayer(p, m, layer);
        // Preparation may have set the material's own blending. In a two-material draw,
        // transparent materials need the additive target instead, so that both shares sum up.
        if (bBlendedPass && d && (m->m_ucFlags & gdd::kMaterialTransparent)) {
            GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        }
        if (!ok) continue;
        // A surface-scatter mesh is not drawn: its triangles are sampled
        // for the scatter draw instead, with the same state and material.
        if (p.mesh->m_ulFlags & gdd::kMeshSurfaceScatter) {
            GDRV_fn_vDrawSurfaceScatter(p.draw, p.c, const_cast<GRO_st_ModelElement*>(p.element), p.v, m);
            continue;
        }
        gdd::setDeclaration(p.mesh, p.v, p.draw);
        gdd::drawGroup(p.mesh, *p.group);
    }
}

// A colour stream of the element bound as stream 1, when the visual has one.
bool bindColourStream(const GFX_st_Visual* v, uint32_t ulModelElement) {
    // The index counts elements over all detail levels. On this early exit stream 1 is left as it
    // was.
    if (!(v->m_ulFlags & gdd::kVisualColourStreams) || !v->m_ppstColorStreams || ulModelElement >= v->m_ucColorStreamCount)
        return false;
    GDRV_st_BufferHandle* stream = v->m_ppstColorStreams[ulModelElement];
    // Each vertex has one four-byte colour. An empty slot unbinds the stream with stride 0 and is
    // reported as no stream.
    GDRV_fn_vSetVertexStream(1, stream, 0, stream ? 4 : 0);
    return stream != nullptr;
}

// The transparent test of an element draw: below full opacity (or not a
// number), or the extra record asking for it.
bool elementTransparent(const GFX_st_Visual* v, float fOpacity) {
    if (!(fOpacity >= 1.0f)) return true;
    return (v->m_ulFlags & gdd::kVisualExtra) && v->m_pstExtra && v->m_pstExtra->m_ucByte0 == 0;
}

// Both colour draws walk the elements of the current LOD the same way; the
// skinned one differs in the queues it may use and in its morph records.
void drawVisualElements(GDRV_st_RendererContext* c, GFX_st_Visual* v, GFX_st_DrawState* draw, bool skinned,
                        const uint8_t* pucMorphSets) {
    // Walks the elements of the current detail level. Elements judged transparent go group by
    // group to the queues, the others to GDRV_fn_vDrawModelElement. The draw state is shared by
    // the whole loop, so bits set for one element are cleared again for the next.
    GRO_st_Model* model = v->m_pstModel;
    const uint32_t count = model ? model->m_ucElementCount : 0;
    const uint8_t lod = gdd::currentLod(v);
    const float base = gdd::visualOpacity(v);
    c->m_fFrameValue = gdd::drawTime(c, v);
    // 0xFF asks for the transform of the whole visual, without the facing bits of any one mesh.
    GDRV_fn_vSetObjectTransform(0xFF, c, v);
    applyEnvironmentBit(c, v, draw);
    for (uint32_t i = 0; i < count; ++i) {
        // Elements are stored level after level. With 3 elements per level, element 1 of level 2
        // has index 7.
        const uint32_t index = lod * count + i;
        GRO_st_ModelElement* element = &model->pstElements()[index];
        GRO_cl_Mesh* mesh = element->m_pstMesh;
        if (!mesh) continue;
        const float opacity = base * gdd::elementOpacity(v, index);
        // Practically invisible elements are dropped before they cost a state change or a queue
        // entry.
        if (std::fabs(opacity) <= gdd::kSkipOpacity) continue;
        gdd::setObjectParams(c, opacity);
        c->m_ucDrawElement = static_cast<uint8_t>(i);
        // Stored in a byte, so an index has to stay below 255; 0xFF already means no element.
        c->m_ucDrawModelElement = static_cast<uint8_t>(index);
        // Rigid visuals, a missing table and elements past its end get 0xFF, which means no
        // morphing.
        c->m_ucDrawMorphSet = skinned && pucMorphSets && i < GDRV_k_MorphTableSize ? pucMorphSets[i] : 0xFF;
        // The weights and the count flag are both cleared, since either could still describe the
        // element before this one.
        if (skinned && (c->m_ucDrawMorphSet == 0xFF || (v->m_uwDrawFlags & gdd::kDrawRigid))) {
            gdd::clearMorphWeights();
            draw->m_ulDrawFlags &= ~gdd::kFlagsMorphCount;
        } else if (skinned) {
            GDRV_fn_vBindMorphTargets(c->m_ucDrawMorphSet, draw, v, mesh);
        }
        if (elementTransparent(v, opacity)) {
            // Even a fading element draws its opaque-flagged groups at once if the visual as a
            // whole is at full opacity and its second fade byte is 255.
            const bool fullFade = v->m_ucFadeB == 255;
            for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
                const GRO_st_MeshElement& group = mesh->element(g);
                if (!group.m_uwPrimitiveCount) continue;
                GRO_st_ElementMaterial slot;
                MAT_st_Material* material = gdd::groupMaterial(element, group.m_ucMaterialSlot, &slot, nullptr);
                if (!material) continue;
                // Opaque-flagged groups of a visual shown in full are drawn at
                // once even when the element itself fades.
                if (!(material->m_ucFlags & gdd::kMaterialOpaqueFlagged) || !(base >= 1.0f) || !fullFade) {
                    // The group number is stored in the context first, as the queue call does not
                    // receive it as an argument.
                    c->m_ucDrawGroup = static_cast<uint8_t>(g);
                    // Skinned groups stay in the current queue; queues 3 and 4 are chosen for
                    // rigid visuals by material flags, with 3 taking precedence.
                    uint32_t queue = c->m_ulQueueIndex;
                    if (!skinned && (material->m_ulFlags & gdd::kMaterialQueue3))
                        queue = 3;
                    else if (!skinned && (material->m_ulFlags & gdd::kMaterialQueue4))
                        queue = 4;
                    GDRV_fn_vQueueElementDraw(c, queue, v, opacity, group.m_uwStartIndex, group.m_uwPrimitiveCount);
                } else {
                    // The primitives are passed as plain values, so GDRV_fn_vDrawElementGroup
                    // needs no pointer to the mesh's own group record.
                    const GDRV_st_PrimitiveGroup primitives = {group.m_uwFirstVertex, group.m_uwVertexCount,
                                                               group.m_uwStartIndex, group.m_uwPrimitiveCount,
                                                               group.m_ucPrimitiveType};
                    c->m_ucDrawGroup = static_cast<uint8_t>(g);
                    GDRV_fn_vDrawElementGroup(c, v, mesh, material, &primitives, draw);
                }
            }
            continue;
        }
        // Cleared for each element and set again only after a stream was really bound; a leftover
        // bit would make the shader read a missing stream.
        draw->m_ucFlags &= ~gdd::kByteColourStream;
        if ((v->m_ulFlags & gdd::kVisualColourStreams) && !(draw->m_ulKeyWord & gdd::kKeyNoColour)) {
            if (bindColourStream(v, index)) draw->m_ucFlags |= gdd::kByteColourStream;
        }
        GDRV_fn_vDrawModelElement(c, element, v, draw);
    }
}

// The colour draw of a visual with its probe blend around it, when it has one.
void drawBlended(GDRV_st_RendererContext* c, GFX_st_Visual* v, GFX_st_DrawState* draw, bool skinned,
                 const uint8_t* pucMorphSets) {
    // The light pass adds one light and takes no probe. Otherwise the nearest fitting probe is
    // blended in for this visual alone, and the weights are reset before the next one.
    float weight = 1.0f;
    LIG_st_Light* probe = inLightPass(c) ? nullptr : GDRV_fn_pstVisualBlendProbe(c, v, &weight);
    if (probe) GDRV_fn_vSetProbeBlend(probe, weight);
    drawVisualElements(c, v, draw, skinned, pucMorphSets);
    if (probe) GDRV_fn_vResetProbeBlend();
}

}  // namespace

LIG_st_Light* GDRV_fn_pstVisualBlendProbe(const GDRV_st_RendererContext* pstContext, const GFX_st_Visual* pstVisual,
                                          float* pfWeight) {
    // Without a volume or a transform the visual has no known place, so no probe can be chosen.
    if (!pstContext || !pstVisual || (!pstVisual->m_pvBoundingVolume && !pstVisual->m_pvTransform)) return nullptr;
    // Where the visual is: the centre of its world box, else its placement.
    MATH_st_Vector centre = GFX_fn_stVisualPosition(pstVisual);
    if (const auto* box = static_cast<const GEO_st_Box*>(pstVisual->m_pvBoundingVolume))
        centre = {(box->stMin.x + box->stMax.x) * 0.5f, (box->stMin.y + box->stMax.y) * 0.5f,
                  (box->stMin.z + box->stMax.z) * 0.5f};
    // The first probe already lights the whole view and is left out of the search.
    const LIG_st_Light* first = pstContext->m_ucProbeCount ? pstContext->m_apstProbeSlot[0] : nullptr;
    LIG_st_Light* best = nullptr;
    // Starting at 1 shuts out lights whose reach ends before the visual.
    float bestShare = 1.0f;
    const uint32_t count = std::min<uint32_t>(pstContext->m_ucCubeLightCount, GDRV_C_ShadowLightSlots);
    for (uint32_t i = 0; i < count; ++i) {
        LIG_st_Light* light = pstContext->m_apstCubeLights[i];
        if (!light || light == first || !light->m_pstMatrix || !(light->m_fFar > 0.0f)) continue;
        const MATH_st_Vector& at = light->m_pstMatrix->T;
        const float dx = centre.x - at.x, dy = centre.y - at.y, dz = centre.z - at.z;
        // The distance as a share of the light's reach; beyond it (or not a number) the light is not blended.
        const float share = std::sqrt(dx * dx + dy * dy + dz * dz) / light->m_fFar;
        // Shares are compared, not distances: a light 5 away with reach 10 scores 0.5 and beats
        // one 3 away with reach 4, which scores 0.75.
        if (!(share < bestShare)) continue;
        best = light;
        bestShare = share;
    }
    // The share becomes the first probe's weight, so the chosen light grows stronger as the visual
    // nears it. With no match the caller's weight is left alone.
    if (best && pfWeight) *pfWeight = bestShare;
    return best;
}

// ---- Colour pass ----------------------------------------------------------------------------------

bool GDRV_fn_bVisualInLightPass(const GDRV_st_RendererContext* pstContext, const GFX_st_Visual* pstVisual) {
    // Outside a light pass every visual is drawn. Inside one, the light must be in the visual's
    // list, and a shadow-casting light also needs a shadow receiver.
    if (!inLightPass(pstContext)) return true;
    const LIG_st_Light* light = pstContext->m_apstDrawLights[0];
    if (!light || !GFX_fn_bVisualHasLight(pstVisual, light)) return false;
    return !(light->m_uwFlags & gdd::kLightCastsShadows) || (pstVisual->m_ulFlags & gdd::kVisualShadowReceiver);
}

// Builds the state, chooses lights and draws with a probe blend if one fits. In a light pass a
// faded shadow light ends the draw before any light flags are worked out.
void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual) {
    if (!pstContext || !pstVisual || !GDRV_fn_bVisualInLightPass(pstContext, pstVisual)) return;
    GFX_st_DrawState draw;
    buildVisualDrawState(pstContext, pstVisual, &draw, false);
    const LIG_st_Light* light = pstContext->m_pstShadowLight;
    if (inLightPass(pstContext) && light && (light->m_uwFlags & gdd::kLightFadedOut)) return;
    GDRV_fn_vSelectVisualLights(pstContext, pstVisual, &draw);
    drawBlended(pstContext, pstVisual, &draw, false, nullptr);
}

// Follows the rigid draw, and adds the rigid shortcut for small objects and the table of morph
// sets.
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual) {
    if (!pstContext || !pstVisual || !GDRV_fn_bVisualInLightPass(pstContext, pstVisual)) return;
    GFX_st_DrawState draw;
    buildVisualDrawState(pstContext, pstVisual, &draw, true);
    GDRV_fn_vSelectVisualLights(pstContext, pstVisual, &draw);
    const LIG_st_Light* light = pstContext->m_pstShadowLight;
    if (inLightPass(pstContext) && light && (light->m_uwFlags & gdd::kLightFadedOut)) return;
    // Small objects of the two rigid classes are drawn without their skin.
    const bool rigid = (pstVisual->m_ulFlags & (gdd::kVisualRigidClassA | gdd::kVisualRigidClassB)) && pstVisual->m_ucScreenSize < 8;
    // Written in both directions on each draw, so an object that grows on screen gets its skin
    // back. The element loop reads this bit to leave out morphing.
    pstVisual->m_uwDrawFlags = rigid ? (pstVisual->m_uwDrawFlags | gdd::kDrawRigid) : (pstVisual->m_uwDrawFlags & ~gdd::kDrawRigid);
    // The table lives on this stack frame and is used by the draw below, not kept.
    uint8_t morphSets[GDRV_k_MorphTableSize];
    GDRV_fn_vBuildMorphTable(pstVisual, morphSets);
    drawBlended(pstContext, pstVisual, &draw, true, morphSets);
}

// Draws or queues each group of one element. The opacity comes from the context, so it must be
// stored there before the call, by setObjectParams or directly.
void GDRV_fn_vDrawModelElement(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                               GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw) {
    GRO_cl_Mesh* mesh = pstElement ? pstElement->m_pstMesh : nullptr;
    if (!pstContext || !pstVisual || !mesh || !mesh->m_pstVertexBuffer || !pstDraw) return;
    ++GDRV_g_stViewPassCounts.m_ulElementDraws;
    GDRV_cl_Driver* d = gdd::driver();
    GDRV_st_RendererContext* c = pstContext;
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_pstVertexBuffer ? mesh->m_ucVertexSize : 0);

    // A private copy keeps this mesh's flags from reaching the caller's next element.
    GFX_st_DrawState draw = *pstDraw;
    draw.m_ulDrawFlags = (mesh->m_ulFlags & gdd::kMeshDepthMaterial) ? (draw.m_ulDrawFlags | gdd::kFlagsDepthMaterial)
                                                                 : (draw.m_ulDrawFlags & ~gdd::kFlagsDepthMaterial);
    draw.m_ucFlags = (pstVisual->m_ulFlags & gdd::kVisualStrips) ? (draw.m_ucFlags | gdd::kByteStrips) : (draw.m_ucFlags & ~gdd::kByteStrips);
    // This flag is added and not cleared, as the copy goes away with the call.
    if (mesh->m_ulFlags & gdd::kMeshSecondLayer) draw.m_ulDrawFlags |= gdd::kFlagsSecondLayer;
    if (!(mesh->m_ulFlags & gdd::kMeshNoColourStream)) draw.m_ulKeyWord |= gdd::kKeyNoColour;

    // Two mesh bits turn a single element towards the camera. The transform is rebuilt for this
    // element here and set back to the whole visual's at the end.
    const bool facing = ((mesh->m_ulFlags >> gdd::kMeshFacingShift) & 3) != 0;
    if (facing) GDRV_fn_vSetObjectTransform(c->m_ucDrawModelElement, c, pstVisual);
    gdd::setDeclaration(mesh, pstVisual, &draw);
    const bool skinned = pstVisual->m_pstModel && pstVisual->m_pstModel->m_pstSkeleton;

    const float opacity = c->m_fDrawOpacity;
    bool stencil = false;
    for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
        const GRO_st_MeshElement& group = mesh->element(g);
        if (!group.m_uwPrimitiveCount) continue;
        c->m_ucDrawGroup = static_cast<uint8_t>(g);
        GRO_st_ElementMaterial slot;
        uint8_t mode = GRO_k_MaterialSlotOnly;
        MAT_st_Material* material = gdd::groupMaterial(pstElement, group.m_ucMaterialSlot, &slot, &mode);
        if (!material) continue;
        // The group's motion history: one entry per model element and group.
        GDRV_fn_vRecordRenderListEntry(c, pstVisual, c->m_ucDrawElement, c->m_ucDrawModelElement, uint16_t(g),
                                       uint8_t(g), skinned);
        // Outlined groups are queued for the outline as well as drawn. Classes count from 1, so
        // class 1 raises counter 0.
        const uint8_t outlineClass = pstVisual->m_ucRenderByte & gdd::kRenderOutlineClass;
        if (outlineClass) {
            GDRV_fn_vQueueOutlineDraw(c, pstVisual, group.m_uwStartIndex, group.m_uwPrimitiveCount);
            ++c->m_aulOutlineCount[outlineClass - 1];
        }
        if (pstVisual->m_ucRenderByte & gdd::kRenderStencilMark) {
            gdd::setStencilMark(d, pstVisual->m_ucRenderByte);
            stencil = true;
        }
        // Opaque-flagged groups at full opacity skip the queue test below even if their material
        // is transparent. The alpha-test state is pushed to be restored after the group.
        const bool opaqueFlagged = (material->m_ucFlags & gdd::kMaterialOpaqueFlagged) && opacity >= 1.0f;
        if (opaqueFlagged) {
            if (d) GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
        } else if (((material->m_ucFlags & gdd::kMaterialTransparent) || (material->m_ulFlags & GDRV_k_MaterialReducedShells)) &&
                   !(draw.m_ucFlags & gdd::kByteOpaqueDraw) && !(draw.m_ulDrawFlags & gdd::kFlagsNoStages)) {
            // The choice has a fixed precedence: queue 3, then 4, then 6 for distance-reduced
            // shells, then 5 for camera-attached visuals, and otherwise the current index.
            uint32_t queue = c->m_ulQueueIndex;
            if (material->m_ulFlags & gdd::kMaterialQueue3)
                queue = 3;
            else if (material->m_ulFlags & gdd::kMaterialQueue4)
                queue = 4;
            else if (material->m_ulFlags & GDRV_k_MaterialReducedShells)
                queue = 6;
            else if (pstVisual->m_ulFlags & gdd::kVisualCameraAttached)
                queue = 5;
            GDRV_fn_vQueueElementDraw(c, queue, pstVisual, opacity, group.m_uwStartIndex, group.m_uwPrimitiveCount);
            // The group is not drawn now, so its stencil mark must not stay active for the groups
            // that follow.
            if (stencil) gdd::clearStencilMark(d);
            stencil = false;
            continue;
        }
        // Matrices are set for groups that are really drawn, after the queue decision.
        GDRV_fn_vSetElementMatrices(c->m_ucDrawModelElement, &draw, pstVisual, mesh);
        // The shell draw leaves its last offset in this global; plain surfaces need 0.
        GDRV_g_fShellOffset = 0.0f;

        const GroupPass pass = {c, pstVisual, mesh, pstElement, &group, &draw};
        if (mode == GRO_k_MaterialBlended && slot.m_pstVariant) {
            // Both materials, the variant's share by its weight over the slot's.
            const float weight = float(slot.m_ucWeight) / 255.0f;
            if (d) {
                GDRV_fn_vPushRenderState(d, D3DRS_ALPHABLENDENABLE);
                GDRV_fn_vSetAlphaBlendEnable(d, 1);
                GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            }
            GDRV_g_stRenderGlobals.m_fOpacity = (1.0f - weight) * opacity;
            drawGroupLayers(pass, material, true);
            GDRV_g_stRenderGlobals.m_fOpacity = weight * opacity;
            drawGroupLayers(pass, slot.m_pstVariant, true);
            // The globals hold one share at a time, so the element's opacity is put back for the
            // next group.
            GDRV_g_stRenderGlobals.m_fOpacity = opacity;
            if (d) GDRV_fn_vPopRenderState(d, D3DRS_ALPHABLENDENABLE);
        } else {
            drawGroupLayers(pass, material, false);
        }
        if (d) {
            // The layers may have left a shell threshold behind. For opaque-flagged groups the pop
            // comes last, so the state from before the group wins.
            GDRV_fn_vSetAlphaRef(d, D3DCMP_GREATER, 0);
            GDRV_fn_vSetAlphaTestEnable(d, opaqueFlagged ? 1 : 0);
            if (opaqueFlagged) GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
        }
    }
    // The mark is set group by group but cleared once here, so a visual drawn later does not write
    // into the stencil buffer.
    if (pstVisual->m_ucRenderByte & gdd::kRenderStencilMark) gdd::clearStencilMark(d);
    if (facing) GDRV_fn_vSetObjectTransform(0xFF, c, pstVisual);
}

// Draws one group straight from given primitive values, without queueing, shells or a second
// material. The transform, lights, opacity and current model element must already be set.
void GDRV_fn_vDrawElementGroup(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, GRO_cl_Mesh* pstMesh,
                               MAT_st_Material* pstMaterial, const GDRV_st_PrimitiveGroup* pstGroup,
                               GFX_st_DrawState* pstDraw) {
    if (!pstContext || !pstVisual || !pstMesh || !pstMaterial || !pstGroup || !pstDraw) return;
    GDRV_cl_Driver* d = gdd::driver();
    if (d) GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
    // Worked on as a copy, because the colour bits below depend on this mesh and this group's
    // material.
    GFX_st_DrawState draw = *pstDraw;
    draw.m_ulDrawFlags = (pstMesh->m_ulFlags & gdd::kMeshDepthMaterial) ? (draw.m_ulDrawFlags | gdd::kFlagsDepthMaterial)
                                                                   : (draw.m_ulDrawFlags & ~gdd::kFlagsDepthMaterial);
    bool colour = false;
    if (!(pstMesh->m_ulFlags & gdd::kMeshNoColourStream) && !(draw.m_ulKeyWord & gdd::kKeyUnlit)) {
        draw.m_ulKeyWord |= gdd::kKeyNoColour;
        if (bindColourStream(pstVisual, pstContext->m_ucDrawModelElement)) {
            draw.m_ucFlags |= gdd::kByteColourStream;
            colour = true;
        }
    }
    // The buffers are bound here as well, since this path does not go through
    // GDRV_fn_vDrawModelElement.
    GDRV_fn_vSetElementMatrices(pstContext->m_ucDrawModelElement, &draw, pstVisual, pstMesh);
    GDRV_fn_vSetIndexBuffer(pstMesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, pstMesh->m_pstVertexBuffer, 0, pstMesh->m_pstVertexBuffer ? pstMesh->m_ucVertexSize : 0);
    if (const SHD_st_ShaderTreeSet* set = gdd::treeSet(pstMaterial)) {
        // The metric is used as a squared distance: 400 gives 20. Negative values count as 0, so
        // the root stays a number.
        const float distance = std::sqrt(std::max(pstVisual->m_fLodMetric, 0.0f));
        float fraction = 0.0f;
        if (colour && SHD_fn_ulSelectTreeLodAtDistance(set, distance, &fraction) > 0) {
            // Far levels read no colour stream.
            GDRV_fn_vSetVertexStream(1, nullptr, 0, 0);
            draw.m_ucFlags &= ~gdd::kByteColourStream;
            // Stream, byte flag and key bit were set together and are taken back together, so that
            // declaration and shader still match.
            draw.m_ulKeyWord &= ~gdd::kKeyNoColour;
        }
    }
    // Repacks the values into the mesh's own group form, with the minimum index standing as the
    // first vertex, so drawGroup can serve both paths.
    const GRO_st_MeshElement group = {pstGroup->m_uwMinimumIndex, pstGroup->m_uwVertexCount, pstGroup->m_uwStartIndex,
                                      pstGroup->m_uwPrimitiveCount, pstGroup->m_ucPrimitiveType, 0, nullptr};
    const GroupPass pass = {pstContext, pstVisual, pstMesh, nullptr, &group, &draw};
    for (uint32_t layer = 0; layer < pstMaterial->m_ucLayerCount; ++layer) {
        // Layers that cannot be prepared are skipped, and scatter meshes are not drawn here at
        // all.
        if (!prepareLayer(pass, pstMaterial, layer) || (pstMesh->m_ulFlags & gdd::kMeshSurfaceScatter)) continue;
        gdd::setDeclaration(pstMesh, pstVisual, &draw);
        gdd::drawGroup(pstMesh, group);
    }
    if (d) GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
}

// Works out where a visual stands and uploads its world, projection and world-view matrices. It
// also keeps the world-view in the context for later steps such as the shells. An element of 0xFF
// ignores the facing bits of the meshes.
void GDRV_fn_vSetObjectTransform(uint8_t ucElement, GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual) {
    if (!pstContext || !pstVisual) return;
    GDRV_st_RendererContext* c = pstContext;
    const GRO_st_Model* model = pstVisual->m_pstModel;
    // The facing bits of visual and mesh are joined, so either can ask to be turned to the camera.
    uint32_t mode = pstVisual->m_ulFlags & gdd::kVisualFacing;
    if (ucElement != 0xFF && model && ucElement < model->m_ucEntryCount) {
        const GRO_cl_Mesh* mesh = model->pstElements()[ucElement].m_pstMesh;
        if (mesh) mode |= (mesh->m_ulFlags >> gdd::kMeshFacingShift) & 3;
    }
    const bool positionOnly = (pstVisual->m_ulFlags & gdd::kVisualPositionOnly) != 0;
    const MATH_st_Vector position = GFX_fn_stVisualPosition(pstVisual);
    // A position-only visual has no full matrix behind its transform pointer, so it must not be
    // read as one.
    const MATH_st_Matrix* placed = positionOnly ? nullptr : static_cast<const MATH_st_Matrix*>(pstVisual->m_pvTransform);
    const MATH_st_Matrix* camera = c->m_pstCurrentCamera ? c->m_pstCurrentCamera->m_pstMatrix : nullptr;
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;
    // Without a camera there is nothing to face, and the visual is placed as an ordinary one.
    if (mode && camera) {
        if (placed)
            GRO_fn_vBuildFacingMatrix(mode, &world, placed, camera);
        else
            GRO_fn_vBuildFacingMatrixAt(&position, mode, &world, camera);
    } else {
        // The first mesh of the model decides for all of them whether the vertices are already in
        // world space.
        const GRO_cl_Mesh* first = model && model->m_ucEntryCount ? model->pstElements()[0].m_pstMesh : nullptr;
        if (first && (first->m_ulFlags & gdd::kMeshIdentityWorld)) {
            // Already in world space.
        } else if (pstVisual->m_ulFlags & gdd::kVisualCameraAttached) {
            if (placed) world = *placed;
            // The visual keeps its own turn and scale but travels with the camera, or sits at the
            // origin without one.
            world.T = camera ? camera->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
        } else if (pstVisual->m_ulFlags & gdd::kVisualScreenSpace) {
            if (placed) world = *placed;
            world.T = position;
            // The orthographic view is one unit high and as wide as the aspect, so screen
            // positions of -1 to 1 reach its edges. At an aspect of 1.778, x = 1 becomes 0.889 and
            // z = 1 becomes 0.5.
            world.T.x *= c->m_fAspect * 0.5f;
            world.T.z *= 0.5f;
        } else if (placed) {
            world = *placed;
        } else {
            world.T = position;
        }
    }
    if (pstVisual->m_ulFlags & gdd::kVisualWorldViewIsView) {
        // The world matrix is left out of the world-view here, though its rows are still uploaded
        // below.
        c->m_stWorldView = c->m_stViewMatrix;
    } else {
        MATH_fn_vMulMatrixAffine(&c->m_stWorldView, &world, &c->m_stViewMatrix);
    }
    MATH_fn_vTransposeMatrix(&c->m_stWorldViewT, &c->m_stWorldView);
    MATH_st_Matrix worldT;
    MATH_fn_vTransposeMatrix(&worldT, &world);
    // After transposing, three rows hold the whole affine matrix, with the translation in their
    // fourth values.
    if (GDRV_cl_Driver* d = gdd::driver()) GDRV_fn_vSetVertexShaderConstantF(d, gdd::kWorldRowsRegister, &worldT.X.x, 3);
    gdd::setVertexConstants(gdd::kProjectionEntry, &c->m_stProjectionTransposed.X.x, 4);
    gdd::setVertexConstants(gdd::kWorldViewEntry, &c->m_stWorldViewT.X.x, 4);
}

// The same uploads for a ready-made world matrix, with no facing, screen or camera rules applied.
void GDRV_fn_vSetWorldTransform(GDRV_st_RendererContext* pstContext, const MATH_st_Matrix* pstWorld) {
    if (!pstContext || !pstWorld) return;
    GDRV_st_RendererContext* c = pstContext;
    MATH_fn_vMulMatrixAffine(&c->m_stWorldView, pstWorld, &c->m_stViewMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stWorldViewT, &c->m_stWorldView);
    MATH_st_Matrix worldT;
    MATH_fn_vTransposeMatrix(&worldT, pstWorld);
    if (GDRV_cl_Driver* d = gdd::driver()) GDRV_fn_vSetVertexShaderConstantF(d, gdd::kWorldRowsRegister, &worldT.X.x, 3);
    gdd::setVertexConstants(gdd::kProjectionEntry, &c->m_stProjectionTransposed.X.x, 4);
    gdd::setVertexConstants(gdd::kWorldViewEntry, &c->m_stWorldViewT.X.x, 4);
}

// Fills the context's light table and the matching bits of the draw state. A light pass uses the
// light already in the table; a normal pass takes the shadow light first and fills the remaining
// places from the visual's own list.
void GDRV_fn_vSelectVisualLights(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual,
                                 GFX_st_DrawState* pstDraw) {
    if (!pstContext || !pstVisual || !pstDraw) return;
    GDRV_st_RendererContext* c = pstContext;
    GFX_st_DrawState* d = pstDraw;
    // Counts from an earlier choice would otherwise add up with the new ones.
    d->m_ulKeyWord &= ~gdd::kKeyLightCounts;
    // Screen-space visuals and passes without shadows are drawn unlit, with an empty table, so
    // nothing of the last visual's lights remains.
    if (GDRV_g_bNoShadowPass || (pstVisual->m_ulFlags & gdd::kVisualScreenSpace)) {
        c->m_ucDrawLightCount = 0;
        d->m_ulKeyWord |= gdd::kKeyUnlit;
        d->m_ppstLights = nullptr;
        d->m_ucLightCount = 0;
        return;
    }
    const bool receiver = (pstVisual->m_ulFlags & gdd::kVisualShadowReceiver) != 0;
    LIG_st_Light* shadow = c->m_pstShadowLight;
    if (inLightPass(c)) {
        // The light pass has put its light in the first place, so the table is read here and not
        // rebuilt.
        LIG_st_Light* first = c->m_apstDrawLights[0];
        if (pstVisual->m_ulFlags & gdd::kVisualLightList) {
            if (shadow) d->m_ulDrawFlags |= gdd::kFlagsShadowReceiver;
            if (shadow && shadow->m_ucKind == 3) d->m_ulDrawFlags |= gdd::kFlagsDirectional;
            if (first) d->m_ulKeyWord += lightCountBits(first);
        }
        d->m_ulDrawFlags |= gdd::kFlagsShadowSampling;
        // Sun splits need the sun's flag and a pixel shader level of at least 11; otherwise the
        // flag is cleared.
        const bool sunSplits = first && (first->m_uwFlags & gdd::kLightSun) && SHD_fn_lPixelShaderLevel() >= 11;
        d->m_ulDrawFlags = sunSplits ? (d->m_ulDrawFlags | gdd::kFlagsSunSplits) : (d->m_ulDrawFlags & ~gdd::kFlagsSunSplits);
        finishLightFlags(c, d);
        return;
    }
    c->m_ucDrawLightCount = 0;
    // Groups 1 to 16 map to mask bits 0 to 15, so group 5 tests 0x10. The range test comes first,
    // because group 0 would give a shift by a negative amount.
    if (receiver && shadow && shadow->m_ucGroup >= 1 && shadow->m_ucGroup <= 16 &&
        (pstVisual->m_uwLightMask & (1u << (shadow->m_ucGroup - 1)))) {
        LIG_fn_vSetLightFlags(shadow, shadow->m_uwFlags | gdd::kLightShadowMapThisFrame);
        c->m_apstDrawLights[c->m_ucDrawLightCount++] = shadow;
        d->m_ulDrawFlags |= gdd::kFlagsDirectional | gdd::kFlagsSunSplits | gdd::kFlagsShadowSampling | gdd::kFlagsShadowReceiver;
        // The shadow light is counted in the field of kind 3.
        d->m_ulKeyWord += 0x100;
    }
    const uint32_t candidates = pstVisual->m_pstLights ? pstVisual->m_ucLightCount : 0;
    // Places left after the shadow light; this decides between taking the list as it is and
    // sorting it.
    const uint32_t room = GDRV_C_DrawLightSlots - c->m_ucDrawLightCount;
    auto take = [&](LIG_st_Light* light) {
        // Lights with practically no intensity would take a place without being seen.
        if (!lightUsable(c, light, receiver) || !(light->m_fIntensity > 0.000001f)) return;
        if (c->m_ucDrawLightCount >= GDRV_C_DrawLightSlots) return;
        c->m_apstDrawLights[c->m_ucDrawLightCount++] = light;
        d->m_ulKeyWord += lightCountBits(light);
    };
    if (candidates > room) {
        // Too many for the table: the nearest usable ones in view space.
        LightCandidate kept[GFX_k_VisualLightMax];
        uint32_t n = 0;
        for (uint32_t i = 0; i < candidates; ++i) {
            LIG_st_Light* light = pstVisual->m_pstLights[i].pstLight;
            if (!lightUsable(c, light, receiver)) continue;
            const float distance = lightViewDistance(c, light);
            uint32_t key;
            // For floats that are not negative, the bits read as an integer sort like the values:
            // 1.0 is 0x3F800000 and 4.0 is 0x40800000. A squared distance meets that condition.
            std::memcpy(&key, &distance, sizeof key);
            kept[n++] = {key, light};
        }
        // Short lists use the simple sort and longer ones the radix sort, both by the same key.
        if (n <= 59)
            BAS_fn_vSortSmall(kept, sizeof(LightCandidate), n, &candidateKey);
        else
            BAS_fn_vRadixSort(kept, n, sizeof(LightCandidate), &candidateKey);
        for (uint32_t i = 0; i < n && i < room; ++i) take(kept[i].m_pstLight);
    } else {
        for (uint32_t i = 0; i < candidates; ++i) take(pstVisual->m_pstLights[i].pstLight);
    }
    // The unlit bit follows the visual's light-list flag, not the number of lights found.
    d->m_ulKeyWord = (pstVisual->m_ulFlags & gdd::kVisualLightList) ? (d->m_ulKeyWord & ~gdd::kKeyUnlit) : (d->m_ulKeyWord | gdd::kKeyUnlit);
    finishLightFlags(c, d);
}

// Chooses lights for a vegetation batch, in list order and without sorting. It fills the same
// table as the visual draw, so the two cannot be mixed within one draw.
void GDRV_fn_vSelectGroupLights(uint32_t ulBand, const GRO_st_VegetationBatch* pstBatch, GFX_st_DrawState* pstDraw) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || !pstDraw) return;
    GFX_st_DrawState* d = pstDraw;
    d->m_ulKeyWord &= ~gdd::kKeyLightCounts;
    c->m_ucDrawLightCount = 0;
    if (GDRV_g_bNoShadowPass) {
        d->m_ulKeyWord |= gdd::kKeyUnlit;
        d->m_ppstLights = nullptr;
        d->m_ucLightCount = 0;
        return;
    }
    // The batch's draw-time list: the frame's copies of the lights that
    // reach it. Plants receive no shadow of their own.
    const uint32_t n = pstBatch && pstBatch->m_ppstDrawLights ? pstBatch->m_ulDrawLightCount : 0;
    for (uint32_t i = 0; i < n && c->m_ucDrawLightCount < GDRV_C_DrawLightSlots; ++i) {
        LIG_st_Light* light = pstBatch->m_ppstDrawLights[i];
        if (!lightUsable(c, light, false) || !(light->m_fIntensity > 0.000001f)) continue;
        c->m_apstDrawLights[c->m_ucDrawLightCount++] = light;
        d->m_ulKeyWord += lightCountBits(light);
    }
    // The far bands draw unlit.
    d->m_ulKeyWord = ulBand > 1 ? (d->m_ulKeyWord | gdd::kKeyUnlit) : (d->m_ulKeyWord & ~gdd::kKeyUnlit);
    finishLightFlags(c, d);
}
