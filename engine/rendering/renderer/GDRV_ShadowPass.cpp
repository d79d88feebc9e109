/*
 * Renders the depth maps of the shadow-casting lights and afterwards adds their light to the
 * scene. The pass sorts the context's shadow lights, gives local maps to at most two of them, then
 * draws the sun, either as four quadrants of the main map or into local slot 0. Each map gathers
 * its casters into shared scratch lists, draws them with the light's matrices standing in for the
 * camera's, and puts the camera back. The lit passes run later and rely on the slots, matrices and
 * ready count left here. Static groups carry marks during a gather, which must be cleared before
 * the next map or split.
 */
#include "engine/rendering/renderer/detail/GDRV_ShadowPass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"
#include "engine/rendering/renderer/detail/GDRV_ImpactDraw.h"
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace {

// A sun dimmer than this is skipped by the pass and gets neither splits nor a map.
constexpr float kSunMinimumIntensity = 0.0001f;
// Sort key of directional lights. Distance keys are capped one below it, at 0xFFFFFFEF, so the two
// ranges cannot meet.
constexpr uint32_t kDirectionalKey = 0xFFFFFFF0u;
// The largest key there is: null lights and spots that cannot cast share it, beyond the
// directional ones.
constexpr uint32_t kCannotCastKey = 0xFFFFFFFFu;
// From this many lights on the radix sort is used; 59 still go to the small sort.
constexpr uint32_t kSmallSortLimit = 60;
// Pixel shaders beyond 2.0 draw the sun in four splits.
constexpr int32_t kSplitPixelLevel = 10;
constexpr uint8_t kNoShadowSlot = LIG_k_NoShadowSlot;

// Visual flags read here.
constexpr uint32_t kVisualNotSplitReceiver = 0x00000800;   // bit 11
constexpr uint32_t kVisualReceiver = 0x00001000;           // bit 12
// The light's bias is multiplied by the visual's own factor.
constexpr uint32_t kVisualOwnBias = 0x00002000;            // bit 13
// A skinned caster with this bit is marked visible once its turn in the caster list has come, even
// when drawing is switched off.
constexpr uint32_t kVisualSkinnedVisible = 0x00200000;     // bit 21
// Cull flags of the visual's draw word.
constexpr uint16_t kCullSizeRefresh = 0x4000;
// Bits 14 and 15 together block the size refresh: a word with 0x4000 alone asks for it, one with
// 0xC000 does not.
constexpr uint16_t kCullNoSizeRefresh = 0xC000;
constexpr uint16_t kCullRefreshBoth = 0x6000;

constexpr uint32_t kViewRenderImpactMarks = 0x40;
constexpr float kSlopeBias = 3.0f;
constexpr uint32_t kZeroVertexRegister = 100;
// Added to a squared distance, so it is in squared units: splits reaching 300 accept casters up to
// 90000 + 40000 = 130000, about 360 away.
constexpr float kSunDistanceMargin = 40000.0f;
// Scales with the squared distance in m_fLodMetric: at 10000 the factor is 1 + 1, which doubles
// the bias.
constexpr float kSunBiasPerDistance = 0.0001f;
constexpr uint32_t kCullCounterClockwise = 3;
constexpr uint32_t kVertexShaderModel3 = 3;

// Null when the driver or its device is missing; the entry points that draw test for it and leave
// without touching the device.
GDRV_cl_Driver* shadowDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

bool slopeBiasSupported(const GDRV_cl_Driver* d) { return (d->m_ulCapabilities & GDRV_C_CapSlopeScaleDepthBias) != 0; }

void setShadowBias(GDRV_cl_Driver* d, float fBias) {
    GDRV_fn_vSetRenderState(d, D3DRS_DEPTHBIAS, [&] {
        uint32_t bits;
        std::memcpy(&bits, &fBias, sizeof bits);
        return bits;
    }());
    if (slopeBiasSupported(d)) {
        uint32_t slope;
        std::memcpy(&slope, &kSlopeBias, sizeof slope);
        GDRV_fn_vSetRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS, slope);
    }
}

// The entry is an index into the driver's register table, not a register number. A negative
// register means that there is nowhere to put the constant, and the upload is skipped.
void vertexConstants(GDRV_cl_Driver* d, uint32_t ulEntry, const float* pf, uint32_t ulCount) {
    const int32_t reg = GDRV_g_alVertexRegisters[ulEntry];
    if (reg >= 0) GDRV_fn_vSetVertexShaderConstantF(d, static_cast<uint32_t>(reg), pf, ulCount);
}

void pixelConstants(GDRV_cl_Driver* d, uint32_t ulEntry, const float* pf, uint32_t ulCount) {
    const int32_t reg = GDRV_g_alPixelRegisters[ulEntry];
    if (reg >= 0) GDRV_fn_vSetPixelShaderConstantF(d, static_cast<uint32_t>(reg), pf, ulCount);
}

// Shaders below vertex model 3 have no screen position: they take the
// viewport rows to compute one.
void uploadViewportRows(GDRV_cl_Driver* d, const GDRV_st_RendererContext* c) {
    const uint32_t major = (d->m_ulCapabilities & GDRV_C_CapVertexMajorMask) >> GDRV_C_CapVertexMajorShift;
    if (major >= kVertexShaderModel3) return;
    MATH_st_Matrix columns;
    // Points are row vectors here, so x and y come from the matrix's first two columns.
    // Transposing turns those into rows, and two registers are then enough.
    MATH_fn_vTransposeMatrix(&columns, &c->m_stViewportMatrix);
    vertexConstants(d, GDRV_k_ViewportRowsVertexEntry, &columns.X.x, 2);
}

// The local maps' pixel constant: map size, two and four texel sizes, one texel.
void localPixelConstant(const GDRV_st_RendererContext* c, float afOut[4]) {
    // Element 0 is left out on purpose of the layout: it is the running depth bias that
    // drawCasterList compares and rewrites, not a size term.
    const float* small = c->m_afSmallMapConstants;
    afOut[0] = small[2];
    afOut[1] = small[3];
    afOut[2] = 2.0f * small[3];
    afOut[3] = small[1];
}

// What the shaders sample: the depth texture when hardware shadows are on and the map has one,
// otherwise the map's own colour texture. Null without a map.
MAT_cl_Texture* mapTexture(const GDRV_st_RendererContext* c, GDRV_st_RenderTexture* rt) {
    if (!rt) return nullptr;
    return c->m_ucHardwareShadows && rt->m_pstDepthTexture ? rt->m_pstDepthTexture : &rt->m_stTexture;
}

bool useSnapshot() { return SAF_g_lThreadReadsSafeData != 0; }

// Null for an empty member slot, and possibly for an object as well, so callers test the result
// before use.
GFX_st_Visual* memberVisual(OBJ_cl_GameObject* o, bool bUseSnapshot) {
    return o ? GDRV_fn_pstSlotObjectVisual(o, bUseSnapshot) : nullptr;
}

// Draw-flag bit 9: the visual is marked as a shadow caster.
constexpr uint16_t kCasterMark = 0x0200;
constexpr uint32_t kVisualFlag31 = 0x80000000u;
// Occlusion-word bit s: hidden in view slot s (0 to 14; 15 is no slot).
bool hiddenInSlot(const GFX_st_Visual* v, uint8_t ucSlot) { return ucSlot < 15 && (v->m_ulOcclusionWord >> ucSlot) & 1u; }

// Six floats, the minimum corner followed by the maximum corner, or null when the visual has no
// box.
const float* visualBox(const GFX_st_Visual* v) { return static_cast<const float*>(v->m_pvBoundingVolume); }

bool shadowIsSkinned(const GFX_st_Visual* v) { return v->m_pstModel && v->m_pstModel->m_pstSkeleton; }

void pushPointer(BAS_st_Array<void*>* list, void* p) { BAS_fn_ulPushValue(list, &p); }

// The view matrices and projection kind a map or split replaces while it draws.
struct SavedView {
    // Index order is fixed by saveView and restoreView, which must change together. Entry 1, the
    // camera's inverse view, is also read directly when a light's matrix is built for shading.
    MATH_st_Matrix m_astMatrices[7];
    uint8_t m_ucProjectionKind;
};

SavedView saveView(const GDRV_st_RendererContext* c) {
    return {{c->m_stViewMatrix, c->m_stInverseViewMatrix, c->m_stProjectionMatrix, c->m_stViewProjectionMatrix,
             c->m_stViewProjectionTransposed, c->m_stProjectionTransposed, c->m_stViewportMatrix},
            c->m_ucProjectionKind};
}

void restoreView(GDRV_st_RendererContext* c, const SavedView& s) {
    c->m_stViewMatrix = s.m_astMatrices[0];
    c->m_stInverseViewMatrix = s.m_astMatrices[1];
    c->m_stProjectionMatrix = s.m_astMatrices[2];
    c->m_stViewProjectionMatrix = s.m_astMatrices[3];
    c->m_stViewProjectionTransposed = s.m_astMatrices[4];
    c->m_stProjectionTransposed = s.m_astMatrices[5];
    c->m_stViewportMatrix = s.m_astMatrices[6];
    c->m_ucProjectionKind = s.m_ucProjectionKind;
}

// A light's view as the context's camera: the draws read these matrices.
void setLightView(GDRV_st_RendererContext* c, const MATH_st_Matrix& view, const MATH_st_Matrix& projection) {
    // The viewport matrix and projection kind are left alone. Callers must hold a SavedView first,
    // because the camera's matrices are overwritten here.
    c->m_stViewMatrix = view;
    MATH_fn_vInvertMatrix(&c->m_stInverseViewMatrix, &view);
    c->m_stProjectionMatrix = projection;
    // Row-vector order: a point passes through the view first and the projection second.
    MATH_fn_vMulMatrix(&c->m_stViewProjectionMatrix, &view, &projection);
    MATH_fn_vTransposeMatrix(&c->m_stViewProjectionTransposed, &c->m_stViewProjectionMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stProjectionTransposed, &projection);
}

// Builds the culling frustum from the context's current view-projection, so that matrix must be
// set beforehand. The placement is kept by pointer and must outlive the culling; callers pass
// matrices stored in the context, not locals.
void aimAuxFrustum(GDRV_st_RendererContext* c, MATH_st_Matrix* pstPlacement) {
    if (!c->m_pstFrustumAux) return;
    c->m_pstFrustumAux->m_pstCameraMatrix = pstPlacement;
    GDRV_fn_vSetupViewFrustum(&c->m_stViewProjectionMatrix, c->m_pstFrustumAux);
}

bool boxOutside(const GDRV_st_RendererContext* c, const GFX_st_Visual* v) {
    const float* box = visualBox(v);
    if (!box || !c->m_pstFrustumAux) return false;   // a visual without a box cannot be culled
    return GDRV_fn_ulTestBoxesInFrustum(box, box + 3, c->m_pstFrustumAux->m_astPlanes) == GDRV_k_BoxOutside;
}

// Falls back to the origin when there is no camera or it has no matrix, so sizes are then measured
// from there.
MATH_st_Vector cameraPosition(const GDRV_st_RendererContext* c) {
    const GFX_st_Camera* camera = c->m_pstCurrentCamera;
    return camera && camera->m_pstMatrix ? camera->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// A caster's size and frustum class, refreshed when its cull flags ask.
void refreshCaster(const GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    if (!v->m_pvBoundingVolume) return;
    // Bit 14 asks for the refresh and bit 15 vetoes it. Later threshold tests compare
    // m_ucScreenSize, so this has to run before them.
    if ((v->m_uwDrawWord & kCullSizeRefresh) && (v->m_uwDrawWord & kCullNoSizeRefresh) != kCullNoSizeRefresh) {
        const MATH_st_Vector camera = cameraPosition(c);
        GFX_fn_vComputeVisualScreenSize(v, &camera);
    }
    // Visuals marked outside are classified again against the view's frustum, not the light's.
    // sunCasterReaches reads the outside bit and the plane number from the same draw word.
    if ((v->m_uwDrawWord & GDRV_k_CullOutside) && c->m_pstFrustum)
        GDRV_fn_bClassifyBoxInFrustum(c->m_pstFrustum->m_astPlanes, v);
}

// A receiver's size, refreshed when its cull flags ask (bits 13 and 14, not 14 and 15).
void refreshReceiverSize(const GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    // Stricter than for a caster: 0x4000 alone stops here, 0x6000 goes on to the refresh, and
    // 0xE000 is stopped by the next test.
    if ((v->m_uwDrawWord & kCullRefreshBoth) != kCullRefreshBoth) return;
    if ((v->m_uwDrawWord & kCullNoSizeRefresh) == kCullNoSizeRefresh) return;
    const MATH_st_Vector camera = cameraPosition(c);
    GFX_fn_vComputeVisualScreenSize(v, &camera);
}

// Grows the box to hold another one. It works from an inverted start (FLT_MAX, -FLT_MAX), which
// the first real box replaces completely; a null box changes nothing.
void mergeBox(float afBox[6], const float* pfBox) {
    if (!pfBox) return;
    for (uint32_t a = 0; a < 3; ++a) {
        afBox[a] = std::min(afBox[a], pfBox[a]);
        afBox[a + 3] = std::max(afBox[a + 3], pfBox[a + 3]);
    }
}

// Each group marked as culled was pushed to this list when it got the mark, so walking the list
// undoes them all. A mark left behind would make the next map or split refuse to draw that group
// whole.
void clearCulledMarks(GDRV_st_RendererContext* c) {
    for (uint32_t i = 0; i < c->m_stShadowCastersB.m_ulCount; ++i)
        if (auto* g = static_cast<GRO_st_StaticGroup*>(BAS_fn_pGetData(&c->m_stShadowCastersB)[i]))
            g->m_ucFlags = static_cast<uint8_t>(g->m_ucFlags & ~GRO_k_GroupCulledInPass);
}

// Makes a map the target (pushed; the multisampled kind through its surfaces).
void beginMapTarget(GDRV_st_RenderTexture* rt) {
    if (rt->m_bAntiAliased)
        GDRV_fn_vBeginRenderTexture(rt, 1);
    else
        GDRV_fn_vPushRendererTexture(rt);
}

// The resolve comes before the pop, while the map is still the current target.
void endMapTarget(GDRV_st_RenderTexture* rt) {
    if (rt->m_bAntiAliased) GDRV_fn_vResolveRenderTexture(rt);
    GDRV_fn_vPopRenderTarget();
}

// With depth textures the colour target is never sampled, so it is not cleared. Clear without
// rectangles covers just the current viewport, which lets one sun quadrant be wiped while the
// others keep their picture. White and depth 1 both stand for nothing in the way.
void clearMap(GDRV_cl_Driver* d, const GDRV_st_RendererContext* c) {
    const DWORD flags = c->m_ucHardwareShadows ? (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)
                                               : (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    d->m_pstDevice->Clear(0, nullptr, flags, 0xFFFFFFFFu, 1.0f, 0);
}

// Draws the map's or split's caster list, the bias set only when it
// changes. The current bias is the first float of its vertex constant.
void drawCasterList(GDRV_st_RendererContext* c, GDRV_cl_Driver* d, const LIG_st_Light* l, bool bSun) {
    const bool hardware = c->m_ucHardwareShadows != 0;
    // Points into the context, so the bias survives from one caster to the next and from one split
    // to the next. Before the call, the device's bias must equal this value, or the first caster
    // with the same bias would be drawn with a stale one.
    float* constant = bSun ? &c->m_afMainMapConstants[1] : &c->m_afSmallMapConstants[0];
    // When the pass is switched off the loop still runs, because the marks and swapped-in groups
    // below must be undone either way.
    const bool draw = !GDRV_g_bNoShadowPass;
    BAS_st_Array<void*>* list = &c->m_stShadowListB;
    if (draw) GDRV_fn_vRadixSortArray(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        auto* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(list)[i]);
        if (!v) continue;
        const bool skinned = shadowIsSkinned(v);
        if (draw) {
            // For example, a light bias of 0.002 with an own factor of 1.5 gives 0.003; for the
            // sun without hardware shadows, at a squared distance of 5000, it is multiplied by 1.5
            // again and becomes 0.0045.
            float bias = l->m_fShadowBias;
            if (v->m_ulFlags & kVisualOwnBias) bias *= v->m_fBiasFactor;
            if (bSun && !hardware) bias *= 1.0f + kSunBiasPerDistance * v->m_fLodMetric;
            if (bias != constant[0]) {
                constant[0] = bias;
                // Without hardware shadows the shader needs the bias too. With them the constant
                // stays as uploaded before the list and only the render state changes.
                if (!hardware) vertexConstants(d, GDRV_k_DepthBiasVertexEntry, constant, 1);
                setShadowBias(d, bias);
            }
            if (skinned)
                GDRV_fn_vDrawSkinnedShadowCaster(c, v);
            else
                GDRV_fn_vDrawRigidShadowCaster(c, v);
            LIG_g_stRunReport.m_ulCasterDraws.fetch_add(1, std::memory_order_relaxed);
        }
        if (skinned) {
            if (v->m_ulFlags & kVisualSkinnedVisible) v->m_ucVisible = 0xFF;
        } else if (GRO_st_StaticGroup* g = v->m_pstStaticGroup) {
            // The carrier is the one visual that stood for the whole group, so its turn ends the
            // group's stay. If the mark stayed set, the next map would take the group for already
            // drawn and leave its members out.
            if (g->m_pstCarrier == v && (g->m_ucFlags & GRO_k_GroupDrawnInPass)) {
                g->m_ucFlags = static_cast<uint8_t>(g->m_ucFlags & ~GRO_k_GroupDrawnInPass);
                GRO_fn_vSwapOutStaticGroup(g);
            }
        }
    }
}

// The sort hands over the address of a list entry, which is itself a pointer to the light; hence
// the double indirection.
uint32_t lightKeyOf(const void* pvRecord) {
    return GDRV_fn_ulShadowLightKey(*static_cast<const LIG_st_Light* const*>(pvRecord));
}

// A spot is ruled out when its light has faded out, when it has no shadow-map flag, or when its
// shadow has faded out. The last test can only matter with the shadow-map flag set, since the one
// before has dealt with the rest.
bool spotCannotCast(uint16_t uwFlags) {
    return (uwFlags & LIG_k_FlagLightFadedOut) || !(uwFlags & LIG_k_FlagShadowMap) ||
           (uwFlags & (LIG_k_FlagShadowMap | LIG_k_FlagShadowFadedOut)) == (LIG_k_FlagShadowMap | LIG_k_FlagShadowFadedOut);
}

// Suns, point lights and cube-map lights get no local map, and spots only while they can cast.
// Other kinds pass, including a directional light without the sun flag.
bool castsLocalMap(const LIG_st_Light* l) {
    if (l->m_uwFlags & LIG_k_FlagSun) return false;
    if (l->m_ucKind == LIG_k_KindPoint || l->m_ucKind == LIG_k_KindCubeMap) return false;
    return l->m_ucKind != LIG_k_KindSpot || !spotCannotCast(l->m_uwFlags);
}

}  // namespace

void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext*) {}

// ---- Casters -------------------------------------------------------------------------------------

bool GDRV_fn_bCasterGroupVisible(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot) {
    if (!pstGroup) return false;
    // A stamp equal to the global one means the hidden-member flag is current and decides alone.
    // Otherwise the members are walked, and one that is hidden or has no visual is enough to
    // refuse the group. A group without members counts as visible.
    if (pstGroup->m_ulFrameStamp == WOR_g_ulStaticGroupStamp) return !(pstGroup->m_ucFlags & GRO_k_GroupHiddenMember);
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount; ++i) {
        const GFX_st_Visual* v = memberVisual(BAS_fn_pGetData(&pstGroup->m_stMembers)[i], bUseSnapshot);
        if (!v || (v->m_ulFlags & GFX_k_VisualHidden)) return false;
    }
    return true;
}

// Run when a split takes a group, before the first member is marked. The marks then name just the
// members seen in this split, which matters if the group is broken up again.
void GDRV_fn_vClearCasterMarks(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot) {
    if (!pstGroup) return;
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount; ++i)
        if (GFX_st_Visual* v = memberVisual(BAS_fn_pGetData(&pstGroup->m_stMembers)[i], bUseSnapshot))
            v->m_uwShadowWord = static_cast<uint16_t>(v->m_uwShadowWord & ~GDRV_k_ShadowWordGroupDrawn);
}

void GDRV_fn_vMarkCasterVisuals(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot) {
    if (!pstGroup) return;
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount; ++i)
        if (GFX_st_Visual* v = memberVisual(BAS_fn_pGetData(&pstGroup->m_stMembers)[i], bUseSnapshot))
            if (v->m_uwDrawFlags & kCasterMark) v->m_ucVisible = 0xFF;
}

// Starts a record from one visual. The light count and signature stored here are what a later
// visual must match to be merged.
void GDRV_fn_vInitCasterRecord(GDRV_st_CasterRecord* r, GFX_st_Visual* v, uint8_t ucSlot) {
    r->m_pstVisual = v;
    BAS_fn_vClearArray(&r->m_stVisuals);
    BAS_fn_ulPushValue(&r->m_stVisuals, &v);
    r->m_ulKeyWord = v->m_ulLightSignature;
    r->m_fSquaredDistance = v->m_fLodMetric;
    r->m_uwCounter = 0;
    r->m_uwDrawFlags = v->m_uwDrawFlags;
    r->m_ucLightCount = v->m_ucLightCount;
    r->m_ucSize = v->m_ucScreenSize;
    r->m_ucFlags = 0;
    // A visual hidden in this view slot leaves the record without a slot; a merged visual that is
    // not hidden can still supply it.
    r->m_ucSlot = hiddenInSlot(v, ucSlot) ? GDRV_k_CasterNoSlot : ucSlot;
    r->m_bMarked = (v->m_ulFlags & kVisualFlag31) != 0;
}

// Joins a visual lit by the same lights; on a mismatch it returns false before anything is
// changed. The record keeps the nearest distance, the largest size and the union of draw flags:
// distances 400 and 225 with sizes 30 and 50 give 225 and 50.
bool GDRV_fn_bMergeCasterRecord(GDRV_st_CasterRecord* r, GFX_st_Visual* v, uint8_t ucSlot) {
    if (v->m_ucLightCount != r->m_ucLightCount || v->m_ulLightSignature != r->m_ulKeyWord) return false;
    BAS_fn_ulPushValue(&r->m_stVisuals, &v);
    r->m_fSquaredDistance = std::min(r->m_fSquaredDistance, v->m_fLodMetric);
    r->m_ucSize = std::max(r->m_ucSize, v->m_ucScreenSize);
    r->m_uwDrawFlags = static_cast<uint16_t>(r->m_uwDrawFlags | v->m_uwDrawFlags);
    if (v->m_ulFlags & kVisualFlag31) r->m_bMarked = true;
    // One visible member is enough for the record to have the slot, and a hidden one merged later
    // does not take it away.
    if (r->m_ucSlot == GDRV_k_CasterNoSlot && !hiddenInSlot(v, ucSlot)) r->m_ucSlot = ucSlot;
    return true;
}

// Frees the list of visuals; the record's own memory stays with the caller.
void GDRV_fn_vFreeCasterRecord(GDRV_st_CasterRecord* r) { BAS_fn_vFreeArray(&r->m_stVisuals); }

// ---- Pass -------------------------------------------------------------------------------------------

void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext* c) {
    if (!c) return;
    // Both are reset before the early returns, so a pass with no lights or visuals does not leave
    // the last one's maps marked as ready.
    c->m_ulFlags &= ~GDRV_C_RendererSunSplits;
    c->m_ucShadowsReady = 0;
    if (!c->m_stShadowLights.m_ulCount || !c->m_stViewVisuals.m_ulCount) return;
    GDRV_cl_Driver* d = shadowDriver();
    if (!d) return;
    const bool hardware = c->m_ucHardwareShadows != 0;
    // The pops at the end test the same saved value, so that each push here has its counterpart.
    if (hardware) {
        // Depth textures: only depth is written.
        GDRV_fn_vPushRenderState(d, D3DRS_COLORWRITEENABLE);
        GDRV_fn_vPushRenderState(d, D3DRS_ZENABLE);
        GDRV_fn_vPushRenderState(d, D3DRS_ALPHABLENDENABLE);
        GDRV_fn_vSetColorWriteEnable(d, 0);
        GDRV_fn_vSetZEnable(d, 1);
        GDRV_fn_vSetAlphaBlendEnable(d, 0);
    }
    GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_DEPTHBIAS);
    GDRV_fn_vPushRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS);
    GDRV_fn_vPushRenderState(d, D3DRS_CULLMODE);
    GDRV_fn_vSetZWriteEnable(d, 1);
    GDRV_fn_vSetCullMode(d, kCullCounterClockwise);

    // Local maps come before the sun: without splits the sun draws into slot 0 as well and has to
    // be the last to write it.
    GDRV_fn_vSelectShadowLights(c);

    const bool splits = SHD_fn_lPixelShaderLevel() > kSplitPixelLevel;
    for (uint32_t i = 0; i < c->m_stShadowLights.m_ulCount; ++i) {
        auto* l = static_cast<LIG_st_Light*>(BAS_fn_pGetData(&c->m_stShadowLights)[i]);
        if (!l || (l->m_uwFlags & (LIG_k_FlagCastsShadows | LIG_k_FlagSun)) != (LIG_k_FlagCastsShadows | LIG_k_FlagSun)) continue;
        // Written as a negated comparison so that an intensity that is not a number is skipped
        // too.
        if (!(l->m_fIntensity >= kSunMinimumIntensity)) continue;
        if (splits) {
            GDRV_fn_vRenderSunSplits(c, l);
            GDRV_fn_vBindSunShadow(c);
            c->m_ulFlags |= GDRV_C_RendererSunSplits;
        } else {
            // The sun takes slot 0 over: a local light drawn there loses its map.
            for (uint32_t k = 0; k < c->m_stShadowLights.m_ulCount; ++k) {
                auto* other = static_cast<LIG_st_Light*>(BAS_fn_pGetData(&c->m_stShadowLights)[k]);
                if (!other || other == l || other->m_ucShadowSlot != 0) continue;
                other->m_uwFlags = static_cast<uint16_t>(other->m_uwFlags & ~LIG_k_FlagHasShadowMap);
                other->m_ucShadowSlot = kNoShadowSlot;
            }
            MAT_cl_Texture* map = GDRV_fn_pRenderShadowMap(c, l, 0);
            GDRV_fn_vBindShadowMap(&c->m_astLocalShadowMatrices[0], map);
        }
        // Set just before the call below, which acts on it. With the splits flag raised the light
        // stays as shadow light and is also recorded as the context's sun; without the flag the
        // call clears it again.
        c->m_pstShadowLight = l;
        GDRV_fn_vSetCurrentLight(c, nullptr);
    }

    // States are popped in the reverse of the order in which they were pushed.
    GDRV_fn_vPopRenderState(d, D3DRS_CULLMODE);
    GDRV_fn_vPopRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS);
    GDRV_fn_vPopRenderState(d, D3DRS_DEPTHBIAS);
    GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    if (hardware) {
        GDRV_fn_vPopRenderState(d, D3DRS_ALPHABLENDENABLE);
        GDRV_fn_vPopRenderState(d, D3DRS_ZENABLE);
        GDRV_fn_vPopRenderState(d, D3DRS_COLORWRITEENABLE);
    }
}

// Keys grow with the distance value, with directional lights above the distances and lights that
// cannot cast above those. Point lights get an ordinary distance key although castsLocalMap
// refuses them later.
uint32_t GDRV_fn_ulShadowLightKey(const LIG_st_Light* l) {
    if (!l) return kCannotCastKey;
    if (l->m_ucKind == LIG_k_KindDirectional) return kDirectionalKey;
    if (l->m_ucKind == LIG_k_KindSpot && spotCannotCast(l->m_uwFlags)) return kCannotCastKey;
    float distance = 0.0f;
    LIG_fn_fGetViewDistanceSquared(l, &distance);
    // Non-negative floats order as their bits do.
    if (!(distance >= 0.0f)) distance = 0.0f;
    // For instance 1.0 becomes 0x3F800000 and 4.0 becomes 0x40800000, so comparing integers orders
    // them like the floats. Even infinity, 0x7F800000, is below the cap.
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    return std::min(bits, kDirectionalKey - 1);
}

void GDRV_fn_vSelectShadowLights(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = shadowDriver();
    if (!c || !d) return;
    GDRV_fn_vSetSamplerState(d, GDRV_g_ulShadowSampler, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
    BAS_st_Array<void*>* list = &c->m_stShadowLights;
    const uint32_t count = list->m_ulCount;
    // Lists of none or one are already in order.
    if (count >= 2) {
        if (count < kSmallSortLimit)
            BAS_fn_vSortSmall(BAS_fn_pGetData(list), sizeof(void*), count, lightKeyOf);
        else
            BAS_fn_vRadixSort(BAS_fn_pGetData(list), count, sizeof(void*), lightKeyOf);
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* l = static_cast<LIG_st_Light*>(BAS_fn_pGetData(list)[i]);
        if (!l) continue;
        // Cleared for each light, so a slot from the last pass cannot point at a map that now
        // belongs to another light.
        l->m_ucShadowSlot = kNoShadowSlot;
        // The limit is on the place in the sorted list, not on the maps made. With a point light,
        // a spot and a spot in that order, only the first spot gets a map, and it takes slot 0.
        if (i < 2 && castsLocalMap(l)) {
            l->m_uwFlags = static_cast<uint16_t>(l->m_uwFlags | LIG_k_FlagHasShadowMap);
            // The ready count doubles as the next free slot, so slots fill from 0 without gaps. It
            // must be raised only after the call.
            GDRV_fn_pRenderShadowMap(c, l, c->m_ucShadowsReady);
            ++c->m_ucShadowsReady;
        } else {
            l->m_uwFlags = static_cast<uint16_t>(l->m_uwFlags & ~LIG_k_FlagHasShadowMap);
        }
    }
}

// Draws one light's casters into local map 0 or 1 and returns the texture to sample, or null when
// the slot is out of range or has no map. The camera's matrices are replaced for the duration and
// restored at the end; the light's slot and the slot's owner are recorded on success.
MAT_cl_Texture* GDRV_fn_pRenderShadowMap(GDRV_st_RendererContext* c, LIG_st_Light* l, uint32_t ulSlot) {
    GDRV_cl_Driver* d = shadowDriver();
    if (!c || !l || !d || ulSlot >= 2) return nullptr;
    GDRV_st_RenderTexture* rt = c->m_apstSmallShadowMap[ulSlot];
    if (!rt) return nullptr;
    const bool directional = l->m_ucKind == LIG_k_KindDirectional;
    const SavedView saved = saveView(c);

    MATH_st_Matrix view, projection;
    // First projection, fitted to the visible box. It serves to choose the casters, and for a
    // directional light it may be tightened afterwards.
    LIG_fn_vComputeShadowProjection(l, &view, &projection, c->m_stVisibleBox);
    setLightView(c, view, projection);
    aimAuxFrustum(c, &c->m_stInverseViewMatrix);
    BAS_fn_vClearArray(&c->m_stShadowListB);
    BAS_fn_vClearArray(&c->m_stShadowCastersB);

    // Casters: those of the view's light groups whose shadow can fall in
    // the light's frustum; a static group stands for its members once.
    const bool snapshot = useSnapshot();
    // Inverted to start with. If no box is merged, minimum x stays above maximum x and the refit
    // below is skipped.
    float casterBox[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t i = 0; i < l->m_stVisuals.m_ulCount; ++i) {
        auto* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&l->m_stVisuals)[i]);
        if (!v || !(v->m_uwLightMask & c->m_uwViewLightMask)) continue;
        refreshCaster(c, v);
        GRO_st_StaticGroup* g = v->m_pstStaticGroup;
        const bool outside = boxOutside(c, v);
        // The group's carrier already stands for this member, so nothing is queued. Its box still
        // counts, otherwise a refitted directional map could cut off part of the group.
        if (g && (g->m_ucFlags & GRO_k_GroupDrawnInPass)) {
            if (directional && !outside) mergeBox(casterBox, visualBox(v));
            continue;
        }
        if (outside) continue;
        // First member inside the frustum of a group not yet decided. A fully visible group is
        // swapped in and its one visual queued; otherwise the group is marked as culled, and later
        // members pass this test and are queued singly.
        if (g && !(g->m_ucFlags & GRO_k_GroupCulledInPass)) {
            const bool visible = GDRV_fn_bCasterGroupVisible(g, snapshot);
            if (directional) mergeBox(casterBox, visualBox(v));
            if (visible) {
                g->m_ucFlags |= GRO_k_GroupDrawnInPass;
                pushPointer(&c->m_stShadowListB, GRO_fn_pstSwapInStaticGroup(g, v));
            } else {
                g->m_ucFlags |= GRO_k_GroupCulledInPass;
                pushPointer(&c->m_stShadowCastersB, g);
                pushPointer(&c->m_stShadowListB, v);
            }
            continue;
        }
        pushPointer(&c->m_stShadowListB, v);
        if (directional) mergeBox(casterBox, visualBox(v));
    }
    // Done before drawing: the marks only steer the gather and would mislead the next one.
    clearCulledMarks(c);
    if (directional && casterBox[0] <= casterBox[3]) {
        // The map covers the casters, not the whole visible scene.
        LIG_fn_vComputeShadowProjection(l, &view, &projection, casterBox);
        setLightView(c, view, projection);
    }

    const bool hardware = c->m_ucHardwareShadows != 0;
    // With depth textures the render state carries the bias, so the shader's share is held at
    // zero.
    if (hardware) c->m_afSmallMapConstants[0] = 0.0f;
    float pixel[4];
    localPixelConstant(c, pixel);
    pixelConstants(d, GDRV_k_ShadowParamsPixelEntry, pixel, 1);
    vertexConstants(d, GDRV_k_DepthBiasVertexEntry, c->m_afSmallMapConstants, 1);

    beginMapTarget(rt);
    // Cleared before the scissor is switched on, so that the border texels are wiped with the
    // rest.
    clearMap(d, c);
    const bool scissor = d->m_pstCaps && (d->m_pstCaps->RasterCaps & D3DPRASTERCAPS_SCISSORTEST);
    if (scissor) {
        // A one-texel border stays clear: lit outside the map.
        GDRV_fn_vSetRenderState(d, D3DRS_SCISSORTESTENABLE, 1);
        // Right and bottom are exclusive: on a 512 x 512 map the rectangle is (1, 1, 511, 511) and
        // texels 1 to 510 can be written.
        const RECT rect = {1, 1, LONG(rt->m_uwWidth) - 1, LONG(rt->m_uwHeight) - 1};
        GDRV_fn_vSetScissorRect(d, &rect);
    }
    GDRV_fn_vSetZWriteEnable(d, 1);
    GDRV_fn_vSetCullMode(d, kCullCounterClockwise);
    // Brings the device in line with the constant, since drawCasterList sets the bias only for a
    // caster whose value differs from it.
    setShadowBias(d, c->m_afSmallMapConstants[0]);
    drawCasterList(c, d, l, false);
    // Left on, the rectangle would go on clipping whatever is drawn after the map.
    if (scissor) GDRV_fn_vSetRenderState(d, D3DRS_SCISSORTESTENABLE, 0);
    endMapTarget(rt);

    // From the camera's view space into the map's texels.
    MATH_st_Matrix toLight, m;
    // Needs the light's view-projection, which the context holds until restoreView below. Entry 1
    // is the camera's inverse view, so the chain runs from camera space to world, to the light's
    // clip space, and then to texels.
    MATH_fn_vMulMatrix(&toLight, &saved.m_astMatrices[1], &c->m_stViewProjectionMatrix);
    MATH_fn_vMulMatrix(&m, &toLight, &c->m_stSmallShadowMatrix);
    MATH_fn_vTransposeMatrix(&c->m_astLocalShadowMatrices[ulSlot], &m);
    c->m_stShadowWorkMatrix = m;
    restoreView(c, saved);
    BAS_fn_vClearArray(&c->m_astRenderQueue[2]);
    l->m_ucShadowSlot = static_cast<uint8_t>(ulSlot);
    c->m_auwSmallShadowOwner[ulSlot] = l->m_uwSlotId;
    LIG_g_stRunReport.m_ulLocalShadowMaps.fetch_add(1, std::memory_order_relaxed);
    return mapTexture(c, rt);
}

// The matrix must already be transposed, as GDRV_fn_pRenderShadowMap stores it. A null matrix
// leaves the registers as they are; the texture and map sizes are set regardless.
void GDRV_fn_vBindShadowMap(const MATH_st_Matrix* pstShadowMatrix, MAT_cl_Texture* pstTexture) {
    GDRV_cl_Driver* d = shadowDriver();
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!d || !c) return;
    GDRV_fn_vSetTexture(d, GDRV_g_ulShadowSampler, pstTexture);
    GDRV_fn_vSetSamplerState(d, GDRV_g_ulShadowSampler, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
    float pixel[4];
    localPixelConstant(c, pixel);
    pixelConstants(d, GDRV_k_ShadowParamsPixelEntry, pixel, 1);
    if (pstShadowMatrix) vertexConstants(d, GDRV_k_ShadowMatrixVertexEntry, &pstShadowMatrix->X.x, 4);
    uploadViewportRows(d, c);
}

// ---- Lit passes ------------------------------------------------------------------------------------

void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = shadowDriver();
    if (!c || !d || !c->m_ucShadowsReady) return;
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_SRCBLEND);
    GDRV_fn_vPushRenderState(d, D3DRS_DESTBLEND);
    GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
    // Each light adds its share to what the scene holds.
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_ONE);
    GDRV_fn_vSetZWriteEnable(d, 0);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GDRV_fn_vSetVertexShaderConstantF(d, kZeroVertexRegister, zero, 1);
    uint32_t done = 0;
    // Stops as soon as as many lights have been drawn as there are maps ready, without walking the
    // rest of the list.
    for (uint32_t i = 0; i < c->m_stShadowLights.m_ulCount && done < c->m_ucShadowsReady; ++i) {
        auto* l = static_cast<LIG_st_Light*>(BAS_fn_pGetData(&c->m_stShadowLights)[i]);
        // Besides lights without a map this rejects slots that would index past the two local
        // maps.
        if (!l || l->m_ucShadowSlot == kNoShadowSlot || l->m_ucShadowSlot >= 2) continue;
        const uint8_t slot = l->m_ucShadowSlot;
        GDRV_fn_vBindShadowMap(&c->m_astLocalShadowMatrices[slot], mapTexture(c, c->m_apstSmallShadowMap[slot]));
        GDRV_fn_vDrawLightReceivers(c, l);
        ++done;
    }
    // Unbound so that the map is not still set as a texture when it next becomes a render target.
    GDRV_fn_vSetTexture(d, GDRV_g_ulShadowSampler, nullptr);
    GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_DESTBLEND);
    GDRV_fn_vPopRenderState(d, D3DRS_SRCBLEND);
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHABLENDENABLE);
}

void GDRV_fn_vDrawLightReceivers(GDRV_st_RendererContext* c, LIG_st_Light* l) {
    GDRV_cl_Driver* d = shadowDriver();
    if (!c || !d) return;
    // A null light selects the pass that belongs to no single light; the impact marks are drawn in
    // that one alone, so they are not added again per light.
    GDRV_fn_vSetCurrentLight(c, l);
    GDRV_fn_vDrawOpaqueLists(c);
    GDRV_fn_vDrawRenderQueue(c, 5);
    if (!l && (c->m_ulViewRenderFlags & kViewRenderImpactMarks)) GDRV_fn_vDrawImpactMarks(c, 0);
    GDRV_fn_vDrawRenderQueue(c, 0);
    // Set explicitly so that queue 6 is depth-tested whatever state the draws before it left.
    GDRV_fn_vSetZEnable(d, 1);
    GDRV_fn_vDrawRenderQueue(c, 6);
    // The current-light pointer is left in place. Clearing the shadow light is enough to make
    // GDRV_fn_vSetCurrentLight do its full set-up if the same light comes again.
    if (l) {
        c->m_ulFlags &= ~GDRV_C_RendererLightCurrent;
        c->m_pstShadowLight = nullptr;
    }
}

void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext* c, LIG_st_Light* l) {
    if (!c) return;
    // Both pointers must match. After the sun's splits the current light is null while the shadow
    // light is not, so a call with null still goes through and refreshes the shading state.
    if (l == c->m_pstCurrentLight && l == c->m_pstShadowLight) return;
    c->m_pstCurrentLight = l;
    if (!l) {
        c->m_ulFlags &= ~GDRV_C_RendererLightCurrent;
        // The sun's splits keep lighting the shading after its pass.
        if (c->m_pstShadowLight && (c->m_ulFlags & GDRV_C_RendererSunSplits)) {
            c->m_ucShadingLight = 1;
        } else {
            c->m_pstShadowLight = nullptr;
            c->m_ucShadingLight = 0;
        }
    } else {
        c->m_ulFlags |= GDRV_C_RendererLightCurrent;
        c->m_ucShadingLight = 1;
        // A light that casts no shadows still becomes the current light, but without a shadow
        // light beside it.
        c->m_pstShadowLight = (l->m_uwFlags & LIG_k_FlagCastsShadows) ? l : nullptr;
        // The draws of a light pass take the current light as their one light.
        c->m_apstDrawLights[0] = l;
        c->m_ucDrawLightCount = 1;
    }
    // Remembers the sun for later; nothing in this function resets it when another light takes
    // over.
    if (c->m_pstShadowLight && (c->m_pstShadowLight->m_uwFlags & LIG_k_FlagSun)) c->m_pstSunLight = c->m_pstShadowLight;
}

// ---- The sun ------------------------------------------------------------------------------------------

namespace {

// Whether a caster outside the view can still throw a shadow into it: the
// plane that rejected it decides, with Y the sun's direction.
bool sunCasterReaches(const GDRV_st_RendererContext* c, const GFX_st_Visual* v, const MATH_st_Vector& Y) {
    if (!(v->m_uwDrawWord & GDRV_k_CullOutside)) return true;
    const float* box = visualBox(v);
    if (!box) return true;
    // Number of the frustum plane that rejected the visual, as left in the draw word by its
    // classification.
    const uint32_t plane = (v->m_uwDrawWord & GDRV_k_CullPlaneBits) >> GDRV_k_CullPlaneShift;
    const GFX_st_Camera* camera = c->m_pstCurrentCamera;
    const MATH_st_Vector cameraY = camera && camera->m_pstMatrix ? camera->m_pstMatrix->Y : MATH_st_Vector{0, 1, 0};
    switch (plane) {
        case GDRV_k_PlaneRight:
        case GDRV_k_PlaneLeft: {
            if (!c->m_pstFrustum) break;
            const float* p = c->m_pstFrustum->m_astPlanes[plane];
            const MATH_st_Vector normal = {p[0], p[1], p[2]};
            // A negative product means that the light travels away from the side the plane's
            // normal points to, so the shadow cannot come into view.
            if (MATH_fn_fDotProduct(&Y, &normal) < 0.0f) return false;
            break;
        }
        // A caster above the view is kept without the height test.
        case GDRV_k_PlaneTop:
            return true;
        case GDRV_k_PlaneNear:
            // Behind the camera: the shadow must travel forwards to be seen. The far plane is the
            // mirror case and needs light that travels back towards the camera.
            if (MATH_fn_fDotProduct(&Y, &cameraY) < 0.0f) return false;
            break;
        case GDRV_k_PlaneFar:
            if (!(MATH_fn_fDotProduct(&Y, &cameraY) < 0.0f)) return false;
            break;
        default:   // bottom, none and 7: the height test alone
            break;
    }
    // Height test: a shadow long enough to cross the distance to the view.
    const MATH_st_Vector position = GFX_fn_stVisualPosition(v);
    // Height is measured from the lowest of ground level 0, the box's bottom and the visual's
    // position.
    const float z0 = std::min({0.0f, box[2], position.z});
    const float h = box[5] - z0;
    // The outside distance is used as a square. With a height of 30 and a value of 1600 the root
    // is 50 and the ratio 0.6: a sun with |Y.z| of 0.5 is low enough for the shadow to reach, one
    // with 0.8 is not.
    const float reach = h * h + v->m_fOutsideDistance;
    // Guards the root and the division, for example for a flat caster at distance 0.
    if (!(reach > 0.0f)) return false;
    return h / std::sqrt(reach) >= std::fabs(Y.z);
}

// Split i's texture rows: the first three columns of (inverse camera view
// x split view-projection x atlas matrix), stored as rows.
void storeSplitRows(GDRV_st_RendererContext* c, uint32_t i, const MATH_st_Matrix& inverseCameraView) {
    MATH_st_Matrix toLight, m;
    MATH_fn_vMulMatrix(&toLight, &inverseCameraView, &c->m_stViewProjectionMatrix);
    // Splits 0 to 2 share the first atlas matrix and split 3 uses the second.
    MATH_fn_vMulMatrix(&m, &toLight, &c->m_astShadowMatrices[i < 3 ? 0 : 1]);
    // Stepping by 4 picks a column: row 0 takes elements 0, 4, 8 and 12. Each split fills three
    // rows, placed after the sun registers.
    const float* f = MATH_fn_pfMatrix(&m);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 4; ++k) c->m_aafShadowConstants[GDRV_C_SunShadowRegisters + 3 * i + r][k] = f[4 * k + r];
}

// Marks the view's visuals that fall in split i and are large enough for it. It culls with the
// auxiliary frustum, which must already be aimed at this split. Visuals with flag bit 11 are left
// out only when the quadrant is redrawn.
void markReceivers(GDRV_st_RendererContext* c, uint32_t i, uint32_t threshold, bool bRedrawn) {
    const uint16_t bit = static_cast<uint16_t>(GDRV_k_ShadowWordSplit0 << i);
    for (uint32_t k = 0; k < c->m_stViewVisuals.m_ulCount; ++k) {
        auto* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&c->m_stViewVisuals)[k]);
        if (!v || !(v->m_ulFlags & kVisualReceiver)) continue;
        if (bRedrawn && (v->m_ulFlags & kVisualNotSplitReceiver)) continue;
        if (boxOutside(c, v)) continue;
        refreshReceiverSize(c, v);
        if (v->m_ucScreenSize >= threshold) v->m_uwShadowWord |= bit;
    }
}

// Sorts the sun's preselected casters into the draw list of one split. Whole groups are first set
// aside and turned into carriers after the loop, because a later member may still force a group to
// be broken up.
void gatherSplitCasters(GDRV_st_RendererContext* c, uint32_t i, uint32_t threshold, bool bSnapshot) {
    const uint16_t bit = static_cast<uint16_t>(GDRV_k_ShadowWordSplit0 << i);
    BAS_fn_vClearArray(&c->m_stShadowListB);
    BAS_fn_vClearArray(&c->m_stShadowCasters);
    BAS_fn_vClearArray(&c->m_stShadowCastersB);
    for (uint32_t k = 0; k < c->m_stShadowListC.m_ulCount; ++k) {
        auto* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&c->m_stShadowListC)[k]);
        GRO_st_StaticGroup* g = v->m_pstStaticGroup;
        const bool culled = g && (g->m_ucFlags & GRO_k_GroupCulledInPass);
        if (v->m_ucScreenSize < threshold) {
            // One member too small for this split stops its group from being drawn whole, even if
            // the group has already been set aside. The members that do qualify are then drawn
            // singly.
            if (g && !culled) {
                g->m_ucFlags |= GRO_k_GroupCulledInPass;
                pushPointer(&c->m_stShadowCastersB, g);
            }
            continue;
        }
        // Marked without a box test, since the group is drawn whole. The second bit records that
        // the member took part, in case the group is broken up.
        if (g && (g->m_ucFlags & GRO_k_GroupDrawnInPass)) {
            v->m_uwShadowWord |= static_cast<uint16_t>(bit | GDRV_k_ShadowWordGroupDrawn);
            continue;
        }
        if (boxOutside(c, v)) continue;
        v->m_uwShadowWord |= bit;
        if (g && !culled) {
            if (GDRV_fn_bCasterGroupVisible(g, bSnapshot)) {
                g->m_ucFlags |= GRO_k_GroupDrawnInPass;
                // Must come before this visual's own mark is set below, or it would be wiped with
                // the old ones.
                GDRV_fn_vClearCasterMarks(g, bSnapshot);
                pushPointer(&c->m_stShadowCasters, g);
                v->m_uwShadowWord |= GDRV_k_ShadowWordGroupDrawn;
            } else {
                g->m_ucFlags |= GRO_k_GroupCulledInPass;
                pushPointer(&c->m_stShadowCastersB, g);
                pushPointer(&c->m_stShadowListB, v);
            }
            continue;
        }
        pushPointer(&c->m_stShadowListB, v);
    }
    // A group drawn whole goes through one carrier; a culled one through its
    // members that took part.
    for (uint32_t k = 0; k < c->m_stShadowCasters.m_ulCount; ++k) {
        auto* g = static_cast<GRO_st_StaticGroup*>(BAS_fn_pGetData(&c->m_stShadowCasters)[k]);
        if (!(g->m_ucFlags & GRO_k_GroupCulledInPass)) {
            for (uint32_t m = 0; m < g->m_stMembers.m_ulCount; ++m) {
                // The first member that has a visual becomes the carrier; the others need no
                // entry.
                if (GFX_st_Visual* v = memberVisual(BAS_fn_pGetData(&g->m_stMembers)[m], bSnapshot)) {
                    pushPointer(&c->m_stShadowListB, GRO_fn_pstSwapInStaticGroup(g, v));
                    break;
                }
            }
        } else {
            for (uint32_t m = 0; m < g->m_stMembers.m_ulCount; ++m) {
                GFX_st_Visual* v = memberVisual(BAS_fn_pGetData(&g->m_stMembers)[m], bSnapshot);
                if (v && (v->m_uwShadowWord & GDRV_k_ShadowWordGroupDrawn)) pushPointer(&c->m_stShadowListB, v);
            }
            // No carrier was queued, so drawCasterList will not clear this mark and it has to go
            // here.
            g->m_ucFlags = static_cast<uint8_t>(g->m_ucFlags & ~GRO_k_GroupDrawnInPass);
        }
    }
    clearCulledMarks(c);
}

}  // namespace

// Draws the sun's four splits into the quadrants of the main map and stores the rows the shaders
// need to look them up. It returns early without a map, a camera or a map width, the width being a
// divisor below.
void GDRV_fn_vRenderSunSplits(GDRV_st_RendererContext* c, LIG_st_Light* l) {
    GDRV_cl_Driver* d = shadowDriver();
    GDRV_st_RenderTexture* rt = c ? c->m_pstShadowMap : nullptr;
    const GFX_st_Camera* camera = c ? c->m_pstCurrentCamera : nullptr;
    if (!d || !rt || !l || !camera || !rt->m_uwWidth) return;

    LIG_st_SplitCamera splitCamera;
    splitCamera.m_stMatrix = camera->m_pstMatrix ? *camera->m_pstMatrix : MATH_g_stIdentityMatrix;
    splitCamera.m_fFieldOfView = camera->m_fFieldOfView;
    splitCamera.m_fNear = GFX_fn_fCameraNear(camera);
    splitCamera.m_fFar = GFX_fn_fCameraFar(camera);
    splitCamera.m_ulFrame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    LIG_st_SunSplits splits;
    // Fills the context's matrices from index 2 on with a placement and projection pair per split,
    // and reports in a bit mask which splits have to be redrawn.
    LIG_fn_vComputeSunSplits(l, &c->m_astShadowMatrices[2], &splitCamera, 1.0f / float(rt->m_uwWidth),
                             c->m_stVisibleBox, &splits);
    const SavedView saved = saveView(c);
    c->m_ucProjectionKind = 1;
    beginMapTarget(rt);
    const bool everyFrame = l->m_aucSplits[0] == 1 && l->m_aucSplits[1] == 1 && l->m_aucSplits[2] == 1 &&
                            l->m_aucSplits[3] == 1;
    // When all four splits are redrawn each frame, one clear of the whole map does. Otherwise each
    // redrawn quadrant is cleared by itself, so that the kept ones survive.
    if (everyFrame) clearMap(d, c);
    const bool hardware = c->m_ucHardwareShadows != 0;
    if (hardware) c->m_afMainMapConstants[1] = 0.0f;
    vertexConstants(d, GDRV_k_DepthBiasVertexEntry, &c->m_afMainMapConstants[1], 1);
    // The two sun registers: map size terms, then the split-border coefficients.
    std::memcpy(c->m_aafShadowConstants[0], &c->m_afMainMapConstants[2], sizeof(float) * 4);
    std::memcpy(c->m_aafShadowConstants[1], &c->m_afMainMapConstants[6], sizeof(float) * 4);
    pixelConstants(d, GDRV_k_ShadowParamsPixelEntry, c->m_aafShadowConstants[0], GDRV_C_SunShadowRegisters);
    GDRV_fn_vSetAlphaBlendEnable(d, 0);
    GDRV_fn_vSetAlphaTestEnable(d, 0);

    const float fov = camera->m_fFieldOfView;
    const MATH_st_Vector Y = l->m_pstMatrix ? l->m_pstMatrix->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f};
    // Squared, because m_fLodMetric holds a squared distance.
    const float farthest = splits.m_fDistance * splits.m_fDistance + kSunDistanceMargin;
    // Split 0's size threshold filters for all four splits: a visual below it enters none of their
    // caster lists.
    const uint32_t smallest = LIG_fn_ulSunSplitThreshold(0, fov);
    BAS_fn_vClearArray(&c->m_stShadowListC);
    for (uint32_t i = 0; i < l->m_stVisuals.m_ulCount; ++i) {
        auto* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&l->m_stVisuals)[i]);
        if (!v) continue;
        // Done before the light-mask test, so that a visual skipped by it does not keep split
        // marks from the last pass.
        v->m_uwShadowWord = static_cast<uint16_t>(v->m_uwShadowWord & ~GDRV_k_ShadowWordSplits);
        if (!(v->m_uwLightMask & c->m_uwViewLightMask)) continue;
        refreshCaster(c, v);
        if (v->m_ucScreenSize < smallest || v->m_fLodMetric > farthest) continue;
        if (sunCasterReaches(c, v, Y)) pushPointer(&c->m_stShadowListC, v);
    }

    const bool snapshot = useSnapshot();
    // Split i goes to column i & 1 and row i >> 1. On a 1024 x 1024 map the splits 0 to 3 start at
    // (0, 0), (512, 0), (0, 512) and (512, 512).
    const uint16_t halfWidth = static_cast<uint16_t>(rt->m_uwWidth / 2);
    const uint16_t halfHeight = static_cast<uint16_t>(rt->m_uwHeight / 2);
    for (uint32_t i = 0; i < LIG_k_SunSplitCount; ++i) {
        // Pairs follow each other: split 0 uses matrices 2 and 3, split 3 uses 8 and 9.
        MATH_st_Matrix* placement = &c->m_astShadowMatrices[2 + 2 * i];
        const MATH_st_Matrix& projection = c->m_astShadowMatrices[3 + 2 * i];
        MATH_st_Matrix view;
        MATH_fn_vInvertMatrix(&view, placement);
        c->m_stViewMatrix = view;
        MATH_fn_vMulMatrix(&c->m_stViewProjectionMatrix, &view, &projection);
        // Also needed for a quadrant that is not redrawn: the rows start from the camera's view
        // space, which can move while the picture stays.
        storeSplitRows(c, i, saved.m_astMatrices[1]);
        aimAuxFrustum(c, placement);
        const uint32_t threshold = LIG_fn_ulSunSplitThreshold(i, fov);
        if (!(splits.m_ucRecomputed & (1u << i))) {
            // The quadrant keeps last frame's picture; the receivers still
            // learn that they fall in it.
            markReceivers(c, i, threshold, false);
            continue;
        }
        // A quadrant of no size leaves the viewport as it was.
        if (halfWidth && halfHeight)
            GDRV_fn_vSetViewport(d, (i & 1) * halfWidth, (i >> 1) * halfHeight, halfWidth, halfHeight);
        // Relies on the viewport set just above to confine the clear to this quadrant.
        if (!everyFrame) clearMap(d, c);
        gatherSplitCasters(c, i, threshold, snapshot);
        markReceivers(c, i, threshold, true);
        if (c->m_stShadowListB.m_ulCount) {
            // The map is the render target now, so it must not stay bound as a texture from an
            // earlier pass.
            GDRV_fn_vSetTexture(d, GDRV_g_ulShadowSampler, nullptr);
            c->m_stInverseViewMatrix = *placement;
            c->m_stProjectionMatrix = projection;
            MATH_fn_vTransposeMatrix(&c->m_stViewProjectionTransposed, &c->m_stViewProjectionMatrix);
            MATH_fn_vTransposeMatrix(&c->m_stProjectionTransposed, &projection);
            setShadowBias(d, c->m_afMainMapConstants[1]);
            drawCasterList(c, d, l, true);
        }
        LIG_g_stRunReport.m_ulSunSplitRenders.fetch_add(1, std::memory_order_relaxed);
    }
    endMapTarget(rt);
    restoreView(c, saved);
    c->m_ucShadowSplit = 0;
    // Uploaded once, after the loop has stored the rows of all four splits.
    pixelConstants(d, GDRV_k_SplitRowPixelEntry, c->m_aafShadowConstants[GDRV_C_SunShadowRegisters],
                   GDRV_C_SplitRowCount);
    BAS_fn_vClearArray(&c->m_astRenderQueue[2]);
}

void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = shadowDriver();
    if (!c || !d) return;
    GDRV_fn_vSetTexture(d, GDRV_g_ulShadowSampler, mapTexture(c, c->m_pstShadowMap));
    // Starts at row 0, so the size and border registers go up together with the split rows behind
    // them.
    pixelConstants(d, GDRV_k_ShadowParamsPixelEntry, c->m_aafShadowConstants[0], GDRV_C_ShadowConstantRows);
    uploadViewportRows(d, c);
}
