/*
 * Files the visuals of a view into pass lists, orders those lists by distance and draws the depth
 * pre-pass from them. The calls build on each other: classification refills the lists and the
 * visible box, the sort orders the two opaque lists near to far and the two transparent ones far
 * to near, and the pre-pass relies on both orders. A depth draw goes from visual to element to
 * material group. Element opacity, indices and morph set travel in the renderer context, and the
 * element draw reads them from the global renderer, so the context given to the visual draws must
 * be that same object.
 */
#include "engine/rendering/renderer/detail/GDRV_PassLists.h"

#include <cfloat>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"

namespace {

// The cull word: bit 13 culled by the visibility task; with bit 14 too,
// the box is to be tested against this view.
constexpr uint16_t kCullCulled = 0x2000;
constexpr uint16_t kCullTestInView = 0x6000;
// Opacity of a fully opaque visual or element.
constexpr float kFullOpacity = 65025.0f;
// Material flag byte: transparent, and opaque-flagged (drawn with depth all
// the same); flag word bit 14: a shell material, never alpha-tested here.
constexpr uint8_t kMaterialTransparent = 0x01;
constexpr uint8_t kMaterialOpaqueFlagged = 0x04;
constexpr uint32_t kMaterialShells = 1u << 14;
// A shader tree that alpha-tests: it keeps its own pixel shader in depth
// draws so that its holes stay open.
constexpr uint32_t kTreeAlphaTested = 0x1000;
// A mesh whose elements are never occlusion-tested; a mesh drawn with
// two-sided depth (the draw state's word 2 bit 9).
constexpr uint32_t kDepthMeshNeverQueried = 1u << 21;
constexpr uint32_t kMeshTwoSided = 1u << 2;
constexpr uint32_t kDrawTwoSided = 1u << 9;
// The draw state's no-colour bit (its first word, bit 10) and alpha-test bit (bit 1).
constexpr uint32_t kDrawNoColour = 1u << 10;
constexpr uint32_t kDrawAlphaTest = 1u << 1;
// Flag byte of the draw state in depth mode: bits 0 and 1 set, bit 2 clear.
constexpr uint8_t kDrawModeDepthSet = 0x03;
constexpr uint8_t kDrawModeDepthClear = 0x04;
// The first draw-state word of an unlit draw and the flag byte while the
// pre-pass draws.
constexpr uint32_t kUnlitDrawWord = 1;
constexpr uint8_t kDrawPrePassFlags = 3;
// Word 2: bit 15, with bits 3-7 of the visual's third state word.
constexpr uint32_t kDrawWord2Base = 1u << 15;
constexpr uint32_t kStateWordBits = 0xF8;
// The screen texture's clear: opaque white, far depth, stencil 0.
constexpr D3DCOLOR kScreenClearColour = 0xFFFFFFFFu;
constexpr uint8_t kNoMorphSet = 0xFF;

// Gives null for a driver without a device too, so callers need to test only one pointer before
// touching the device.
GDRV_cl_Driver* passDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// The lists hold untyped pointers, so the visual goes in through a void* variable whose address is
// handed over. Readers cast an entry straight back to GFX_st_Visual*, so nothing else may be
// pushed here.
void pushVisual(BAS_st_Array<void*>* list, GFX_st_Visual* v) {
    void* item = v;
    BAS_fn_ulPushValue(list, &item);
}

bool isSkinned(const GFX_st_Visual* v) { return v->m_pstModel && v->m_pstModel->m_pstSkeleton; }

// True for a visual flagged as rigid at any size, or for one flagged rigid-when-small while its
// screen size is strictly below the limit. Classification and GDRV_fn_vDrawSkinnedDepth both ask
// this, which keeps the chosen list and the drawing method in agreement.
bool drawsRigid(const GFX_st_Visual* v) {
    return (v->m_ulFlags & GDRV_k_VisualDrawRigid) ||
           ((v->m_ulFlags & GDRV_k_VisualDrawRigidWhenSmall) && v->m_ucScreenSize < GDRV_k_SmallVisualSize);
}

// Whether the view sees the visual's box; a visual without a box is never
// culled here.
bool visibleInView(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    const float* box = static_cast<const float*>(v->m_pvBoundingVolume);
    if (!box) return true;
    // Unless both bits are set, the visibility task's answer stands: 0x2000 alone means culled,
    // 0x4000 alone or neither means visible. Only 0x6000 goes on to the tests below.
    if ((v->m_uwDrawWord & kCullTestInView) != kCullTestInView) return !(v->m_uwDrawWord & kCullCulled);
    // With a special camera the box is tested through the view-projection matrix instead of the
    // frustum planes.
    if (c->m_pstSpecialCamera) return GDRV_fn_bBoxOnScreen(MATH_fn_pfMatrix(&c->m_stViewProjectionMatrix), box);
    // Without a frustum there is nothing to cull against, so the box counts as visible.
    return !c->m_pstFrustum || GDRV_fn_bClassifyBoxInFrustum(c->m_pstFrustum->m_astPlanes, v) != 0;
}

// Grows the context's box to take in this one. Boxes are six floats, the minimum corner in 0 to 2
// and the maximum in 3 to 5. The target must start inverted (minimum at FLT_MAX, maximum at
// -FLT_MAX) so that the first merge simply takes over the box.
void mergeVisibleBox(GDRV_st_RendererContext* c, const float* box) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (box[axis] < c->m_stVisibleBox[axis]) c->m_stVisibleBox[axis] = box[axis];
        if (box[axis + 3] > c->m_stVisibleBox[axis + 3]) c->m_stVisibleBox[axis + 3] = box[axis + 3];
    }
}

// Sort keys: the squared distance's bits (non-negative floats order as
// their bits do), or those of its inverse so that far comes first and a
// zero distance last.
uint32_t nearKey(void* item) {
    uint32_t bits;
    // Copying the bytes reads the float's bits without breaking the aliasing rules. For example
    // 1.0 gives 0x3F800000 and 4.0 gives 0x40800000, so the nearer visual has the smaller key.
    std::memcpy(&bits, &static_cast<const GFX_st_Visual*>(item)->m_fLodMetric, 4);
    return bits;
}
uint32_t farKey(void* item) {
    const float d = static_cast<const GFX_st_Visual*>(item)->m_fLodMetric;
    // Squared distances 4 and 100 become 0.25 and 0.01, so an ascending sort puts the one at 100
    // first. The test avoids dividing by zero, and FLT_MAX sends a visual at distance zero to the
    // end.
    const float value = d > 0.0f ? 1.0f / d : FLT_MAX;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Radix sort of a list, ascending by a 32-bit key, one byte per pass from the lowest to the
// highest. This order of passes depends on each pass keeping entries with equal bytes in the order
// it found them.
template <uint32_t (*Key)(void*)>
void sortList(BAS_st_Array<void*>* list) {
    const uint32_t count = BAS_fn_ulGetCount(list);
    if (count < 2) return;
    // The scratch array is one global shared by all the sorts, so two of them must not run at the
    // same time. Its data pointer is fetched only after this call, because growing the array can
    // move its storage.
    BAS_fn_vReserveAtLeast(&GDRV_g_stRadixScratch, count);
    BAS_fn_vSetCount(&GDRV_g_stRadixScratch, count);
    void** scratch = BAS_fn_pGetData(&GDRV_g_stRadixScratch);
    void** data = BAS_fn_pGetData(list);
    GDRV_fn_vRadixPass(0, count, data, scratch, Key);
    GDRV_fn_vRadixPass(8, count, scratch, data, Key);
    GDRV_fn_vRadixPass(16, count, data, scratch, Key);
    // The passes swap source and target, so it takes an even number of them to leave the sorted
    // result in the list itself and not in the scratch array.
    GDRV_fn_vRadixPass(24, count, scratch, data, Key);
}

// The model's elements at the visual's level of detail (row 0 when the
// level is past the model's rows).
struct ElementRow {
    GRO_st_Model* model;
    uint32_t row;
    // Elements in one row; zero when there is no model or it has no elements, which makes the
    // element loop do nothing.
    uint32_t count;
};
ElementRow elementRow(const GFX_st_Visual* v) {
    GRO_st_Model* model = v->m_pstModel;
    // Also guards the division below against an element count of zero.
    if (!model || !model->m_ucElementCount) return {model, 0, 0};
    // The model stores its elements row after row, one row for each level of detail. With 12
    // entries and 4 elements there are 3 rows, so levels 0 to 2 pick their own row and level 3
    // falls back to row 0.
    const uint32_t rows = model->m_ucEntryCount / model->m_ucElementCount;
    return {model, v->m_ucLod < rows ? v->m_ucLod : 0u, model->m_ucElementCount};
}

// The opacity of element i on the scale where 65025 (255 * 255) is opaque. The index counts within
// a row, not across levels of detail. Visuals without instance fades, and elements past the
// instance's count, are opaque.
uint16_t elementOpacity(const GFX_st_Visual* v, uint32_t i) {
    const GFX_st_VisualInstance* instance = v->m_pstInstance;
    if (!(v->m_ulFlags & GFX_k_VisualInstance) || !instance || !instance->m_pstFades || i >= instance->m_ucElementCount)
        return 65025;
    return instance->m_pstFades[i].uwProduct;
}

// The draw time and opacity of a depth draw: every element at full opacity.
void beginDepthDraw(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    GDRV_fn_vSetObjectTransform(0xFF, c, v);
    c->m_fFrameValue = (v->m_uwDrawFlags & GDRV_k_DrawRealTime) ? c->m_fRealTime : c->m_fTime;
    gdrv_draw::setObjectParams(c, 1.0f);
}

// Element i's colour stream as stream 1 when the visual has them and the
// draw asks for colour.
void bindColourStream(const GFX_st_Visual* v, const GFX_st_DrawState* draw, uint32_t i) {
    // Nothing is bound when the draw state carries the no-colour bit; stream 1 is then left as it
    // was.
    if (!(v->m_ulFlags & GFX_k_VisualColorStreams) || (draw->m_ulKeyWord & kDrawNoColour)) return;
    const GDRV_st_BufferHandle* stream =
        v->m_ppstColorStreams && i < v->m_ucColorStreamCount ? v->m_ppstColorStreams[i] : nullptr;
    GDRV_fn_vSetVertexStream(1, stream, 0, 4);
}

// Walks the elements of the current row for both kinds of depth draw. For each one it fills in the
// context, calls perElement and then draws. The callback comes after the context fields so that it
// can replace them, as the skinned draw does with the morph set.
template <class PerElement>
void drawDepthElements(GDRV_st_RendererContext* c, GFX_st_Visual* v, GFX_st_DrawState* draw, PerElement perElement) {
    const ElementRow elements = elementRow(v);
    for (uint32_t i = 0; i < elements.count; ++i) {
        const uint16_t opacity = elementOpacity(v, i);
        if (opacity <= GDRV_k_DepthElementOpacityMin) continue;
        // The element draw tests this value: 65025 gives exactly 1.0, while 64000 gives about
        // 0.984.
        c->m_fDrawOpacity = float(opacity) / kFullOpacity;
        bindColourStream(v, draw, i);
        c->m_ucDrawElement = static_cast<uint8_t>(i);
        // Index into the whole element table: with 4 elements in a row, element 1 of row 2 is 4 *
        // 2 + 1 = 9.
        c->m_ucDrawModelElement = static_cast<uint8_t>(elements.count * elements.row + i);
        c->m_ucDrawMorphSet = kNoMorphSet;
        GRO_st_ModelElement* element = GRO_fn_pstModelElement(elements.model, i, elements.row);
        perElement(i, element);
        GDRV_fn_vDrawElementDepth(element, v, draw);
    }
}

// The draw state of a pre-pass draw: unlit, the visual's state bits, the
// renderer's environment.
void prePassDrawState(GDRV_st_RendererContext* c, const GFX_st_Visual* v, GFX_st_DrawState* draw) {
    // The pre-pass reuses one draw state for all its visuals, and the skinned draw changes the
    // morph bits in it, so each visual has to start from a reset state.
    GFX_fn_vResetDrawState(draw);
    draw->m_ulKeyWord = kUnlitDrawWord;
    // Only bits 3 to 7 come from the visual: a state word of 0x1FF gives 0x8000 | 0xF8 = 0x80F8.
    draw->m_ulDrawFlags = kDrawWord2Base | (v->m_aulStateWords[2] & kStateWordBits);
    draw->m_pstEnvironment = c->m_pstEnvironment;
    draw->m_ucFlags = kDrawPrePassFlags;
}

}  // namespace

// ---- Classification and sort ---------------------------------------------------------------------

void GDRV_fn_vPushOpaqueVisual(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    if (!c || !v) return;
    pushVisual(&c->m_astPassLists[GDRV_k_ListOpaqueRigid], v);
    // An outlined visual is filed here in addition to the opaque list, not instead of it.
    if (v->m_ulFlags & (GDRV_k_VisualOutlined | GDRV_k_VisualOutlinedB)) pushVisual(&c->m_stOutlineVisuals, v);
}

// Refills the pass lists from the view's visuals in one walk. A visual goes to at most one pass
// list: screen-space, then camera-attached, then by skinning and opacity. Setting the counts to
// zero empties the lists without giving up their storage.
void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext* c) {
    if (!c) return;
    for (BAS_st_Array<void*>& list : c->m_astPassLists) list.m_ulCount = 0;
    c->m_stShadowCasters.m_ulCount = 0;
    c->m_stShadowCastersB.m_ulCount = 0;
    c->m_stOutlineList.m_ulCount = 0;
    const uint32_t count = BAS_fn_ulGetCount(&c->m_stViewVisuals);
    if (count) {
        // The box starts inverted so that the first visible box replaces it. When the view has no
        // visuals at all, the box keeps its earlier values.
        for (uint32_t axis = 0; axis < 3; ++axis) {
            c->m_stVisibleBox[axis] = FLT_MAX;
            c->m_stVisibleBox[axis + 3] = -FLT_MAX;
        }
    }
    // Counts the visuals filed by opacity. Screen-space and camera-attached ones leave the loop
    // earlier, so they neither count here nor widen the visible box.
    uint32_t filed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GFX_st_Visual* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&c->m_stViewVisuals)[i]);
        // Hidden visuals are drawn only by the debug-lighting view, which
        // this renderer does not have.
        if (!v || (v->m_ucHide & GDRV_k_HideVisual)) continue;
        // Cleared before the culling test, so a visual that turns out to be culled loses the mark
        // as well. Hidden visuals were skipped above and keep it.
        v->m_uwDrawFlags = static_cast<uint16_t>(v->m_uwDrawFlags & ~GDRV_k_DrawDepthWritten);
        if (v->m_ulFlags & GDRV_k_VisualScreenSpace) {
            v->m_ucSeenCountdown = GDRV_k_SeenThisFrame;
            pushVisual(&c->m_astPassLists[GDRV_k_ListScreenSpace], v);
            continue;
        }
        if (v->m_ulFlags & GDRV_k_VisualCameraAttached) {
            v->m_ucSeenCountdown = GDRV_k_SeenThisFrame;
            pushVisual(&c->m_astPassLists[GDRV_k_ListCameraAttached], v);
            continue;
        }
        if (v->m_pvBoundingVolume) {
            if (!visibleInView(c, v)) continue;
            mergeVisibleBox(c, static_cast<const float*>(v->m_pvBoundingVolume));
        }
        // Found visible: the frame tasks count down from here how long ago
        // it was seen (impact marks, animation on sight).
        v->m_ucSeenCountdown = GDRV_k_SeenThisFrame;
        const bool opaque = v->m_uwFadeProduct > GDRV_k_OpaqueAbove;
        ++filed;
        if (isSkinned(v)) {
            if (!drawsRigid(v)) {
                // The flag stays on the visual from one classification to the next, so it must be
                // taken off again when a visual that was small grows past the limit.
                v->m_uwDrawFlags = static_cast<uint16_t>(v->m_uwDrawFlags & ~GDRV_k_DrawRigidThisFrame);
                pushVisual(&c->m_astPassLists[opaque ? GDRV_k_ListOpaqueSkinned : GDRV_k_ListTransparentSkinned], v);
                continue;
            }
            // A skinned visual drawn rigid falls through to the rigid lists below, and the flag
            // tells the element draw not to treat it as skinned.
            v->m_uwDrawFlags = static_cast<uint16_t>(v->m_uwDrawFlags | GDRV_k_DrawRigidThisFrame);
        }
        if (opaque)
            GDRV_fn_vPushOpaqueVisual(c, v);
        else
            pushVisual(&c->m_astPassLists[GDRV_k_ListTransparentRigid], v);
    }
    // With nothing filed the box would still be inverted, so a unit cube around the origin takes
    // its place and the minimum stays below the maximum.
    if (count && !filed) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            c->m_stVisibleBox[axis] = -0.5f;
            c->m_stVisibleBox[axis + 3] = 0.5f;
        }
    }
}

void GDRV_fn_vSortPassLists(GDRV_st_RendererContext* c) {
    // The flag makes repeated calls cheap, but classification does not clear it: refilled lists
    // are sorted only if the flag has been cleared since the last sort.
    if (!c || (c->m_ulFlags & GDRV_C_RendererPassListsSorted)) return;
    sortList<nearKey>(&c->m_astPassLists[GDRV_k_ListOpaqueRigid]);
    sortList<nearKey>(&c->m_astPassLists[GDRV_k_ListOpaqueSkinned]);
    sortList<farKey>(&c->m_astPassLists[GDRV_k_ListTransparentRigid]);
    sortList<farKey>(&c->m_astPassLists[GDRV_k_ListTransparentSkinned]);
    c->m_ulFlags |= GDRV_C_RendererPassListsSorted;
}

// ---- Depth pre-pass ----------------------------------------------------------------------------------

void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext* c) {
    // All the reasons to give up are tested before any state is pushed, so every push further down
    // meets its pop.
    GDRV_cl_Driver* driver = passDriver();
    if (!driver || !c || !c->m_pstScreenTexture) return;
    GDRV_fn_vPushRenderState(driver, D3DRS_ALPHATESTENABLE);
    // Stays set while the pre-pass draws. The reduced draws in drawVisualReduced read it too, and
    // then start with flag byte 3 instead of 1.
    c->m_ulReserved0 = 1;
    // The target has to be pushed before the clear, since the device clears whatever target is
    // bound.
    GFX_fn_vPushPoolRenderTarget(GFX_g_pstRenderTargetPool, c->m_pstScreenTexture);
    driver->m_pstDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kScreenClearColour,
                               1.0f, 0);
    // The callers' values are kept and put back at the end, because either global may already have
    // been set.
    const uint8_t depthOnly = GDRV_g_bDepthOnly, drawHidden = GDRV_g_bDrawHidden;
    GDRV_fn_vEnterDepthWriteState(driver);
    GDRV_g_bDepthOnly = 1;
    GDRV_g_bDrawHidden = 1;
    GFX_st_DrawState draw;
    const BAS_st_Array<void*>& rigid = c->m_astPassLists[GDRV_k_ListOpaqueRigid];
    // The list runs near to far, so near surfaces fill the depth first and hidden pixels behind
    // them can be rejected early.
    for (uint32_t i = 0; i < rigid.m_ulCount; ++i) {
        GFX_st_Visual* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&rigid)[i]);
        prePassDrawState(c, v, &draw);
        GDRV_fn_vDrawRigidDepth(c, v, &draw);
    }
    const BAS_st_Array<void*>& skinned = c->m_astPassLists[GDRV_k_ListOpaqueSkinned];
    for (uint32_t i = 0; i < skinned.m_ulCount; ++i) {
        GFX_st_Visual* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&skinned)[i]);
        prePassDrawState(c, v, &draw);
        GDRV_fn_vDrawSkinnedDepth(c, v, &draw);
    }
    const BAS_st_Array<void*>& transparent = c->m_astPassLists[GDRV_k_ListTransparentSkinned];
    // This list is sorted far to near, so walking it backwards again draws the nearest first. The
    // test decrements after comparing: a count of 3 visits 2, 1, 0, and a count of 0 visits
    // nothing without the unsigned index wrapping round.
    for (uint32_t i = transparent.m_ulCount; i-- > 0;) {
        GFX_st_Visual* v = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&transparent)[i]);
        // Transparent visuals leave depth here only when they are flagged for it.
        if (!(v->m_ulFlags & GDRV_k_VisualPrewritesDepth)) continue;
        prePassDrawState(c, v, &draw);
        GDRV_fn_vDrawSkinnedDepth(c, v, &draw);
    }
    GDRV_fn_vLeaveDepthWriteState(driver);
    GDRV_g_bDepthOnly = depthOnly;
    GDRV_g_bDrawHidden = drawHidden;
    GFX_fn_vPopRenderTarget();
    c->m_ulReserved0 = 0;
    GDRV_fn_vPopRenderState(driver, D3DRS_ALPHATESTENABLE);
}

void GDRV_fn_vDrawRigidDepth(GDRV_st_RendererContext* c, GFX_st_Visual* v, GFX_st_DrawState* draw) {
    if (!c || !v || !draw) return;
    beginDepthDraw(c, v);
    // Rigid visuals need nothing extra for each element, so the callback is empty and the morph
    // set stays at none.
    drawDepthElements(c, v, draw, [](uint32_t, GRO_st_ModelElement*) {});
}

void GDRV_fn_vDrawSkinnedDepth(GDRV_st_RendererContext* c, GFX_st_Visual* v, GFX_st_DrawState* draw) {
    if (!c || !v || !draw) return;
    beginDepthDraw(c, v);
    uint8_t morph[GDRV_k_MorphTableSize];
    // The table is built once for the visual and gives each element its morph set, with 0xFF for
    // none.
    GDRV_fn_vBuildMorphTable(v, morph);
    const bool rigid = drawsRigid(v);
    // The flag must be right before the elements are walked, because GDRV_fn_vDrawElementDepth
    // reads it to decide whether the visual is skinned.
    if (rigid)
        v->m_uwDrawFlags = static_cast<uint16_t>(v->m_uwDrawFlags | GDRV_k_DrawRigidThisFrame);
    else
        v->m_uwDrawFlags = static_cast<uint16_t>(v->m_uwDrawFlags & ~GDRV_k_DrawRigidThisFrame);
    drawDepthElements(c, v, draw, [c, v, draw, rigid, &morph](uint32_t i, GRO_st_ModelElement* element) {
        // Elements past the end of the table are drawn without morphing.
        c->m_ucDrawMorphSet = i < GDRV_k_MorphTableSize ? morph[i] : kNoMorphSet;
        gdrv_draw::setObjectParams(c, c->m_fDrawOpacity);
        // With no morph set or a rigid draw, the weights and the morph count are both cleared;
        // otherwise those of an earlier element would carry over into this draw.
        if (c->m_ucDrawMorphSet == kNoMorphSet || rigid) {
            gdrv_draw::clearMorphWeights();
            draw->m_ulDrawFlags &= ~gdrv_draw::kFlagsMorphCount;
        } else {
            GDRV_fn_vBindMorphTargets(c->m_ucDrawMorphSet, draw, v, element ? element->m_pstMesh : nullptr);
        }
    });
}

// Draws the depth of one element, group by group. It takes the renderer and the element's opacity
// from the global context, so those fields must be set first.
void GDRV_fn_vDrawElementDepth(GRO_st_ModelElement* e, GFX_st_Visual* v, GFX_st_DrawState* pstDraw) {
    GDRV_cl_Driver* driver = passDriver();
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    GRO_cl_Mesh* mesh = e ? e->m_pstMesh : nullptr;
    // The opacity must reach 1.0 here, so an element that is even slightly faded writes no depth.
    if (!driver || !c || !v || !pstDraw || !mesh || c->m_fDrawOpacity < 1.0f) return;
    // Such a mesh is not drawn, but its visual is still marked as seen in the current slot.
    if (mesh->m_ulFlags & kDepthMeshNeverQueried) {
        GDRV_fn_vMarkVisualVisibleInSlot(c, v);
        return;
    }
    if (!mesh->m_pstVertexBuffer) return;
    GFX_st_DrawState draw;
    // Works on a copy, so the bits set for this mesh do not reach the caller's state, which serves
    // the visual's next elements as well.
    GFX_fn_vCopyDrawState(&draw, pstDraw);
    draw.m_ulDrawFlags = (mesh->m_ulFlags & kMeshTwoSided) ? (draw.m_ulDrawFlags | kDrawTwoSided)
                                                            : (draw.m_ulDrawFlags & ~kDrawTwoSided);
    // Whatever the byte held in its low three bits, they end as 3: a byte of 7 becomes 3, and the
    // higher bits are kept.
    draw.m_ucFlags = static_cast<uint8_t>((draw.m_ucFlags | kDrawModeDepthSet) & ~kDrawModeDepthClear);
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
    GDRV_fn_vSetElementVertexDecl(mesh, v->m_ulFlags, nullptr);
    const bool skinned = isSkinned(v) && !(v->m_uwDrawFlags & GDRV_k_DrawRigidThisFrame);
    bool drawn = false;
    for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
        const GRO_st_MeshElement& group = mesh->element(g);
        if (!group.m_uwPrimitiveCount) continue;
        const uint8_t slot = group.m_ucMaterialSlot;
        // A slot number past the element's slots, or an empty slot, falls back to the default
        // material. If that is missing too, the group is skipped.
        MAT_st_Material* material = e->m_ppstSlots && slot < e->m_ucSlotCount ? e->m_ppstSlots[slot] : nullptr;
        if (!material) material = MAT_g_pstDefaultMaterial;
        if (!material) continue;
        // A transparent material writes no depth unless it is also opaque-flagged.
        if ((material->m_ucFlags & kMaterialTransparent) && !(material->m_ucFlags & kMaterialOpaqueFlagged)) continue;
        // An alpha-tested tree keeps its own shaders so that the depth has
        // its holes; everything else takes the plain depth shaders.
        SHD_st_ShaderTreeSet* set = MAT_fn_pGetShaderTreeSet(material);
        const bool alphaTested =
            set && (set->m_astTrees[0].m_uiFlags & kTreeAlphaTested) && !(material->m_ulFlags & kMaterialShells);
        // Each group gets its own copy, so clearing the alpha-test bit for one group does not
        // affect the next.
        GFX_st_DrawState groupDraw = draw;
        bool prepared = false;
        if (alphaTested) {
            groupDraw.m_ulKeyWord &= ~kDrawAlphaTest;
            prepared = MAT_fn_bPrepareLayerDraw(0, material, v, &groupDraw, &c->m_stViewMatrix, c->m_fFrameValue, set,
                                                nullptr, -1, 0);
        } else if (MAT_g_pstDefaultMaterial && MAT_g_pstDefaultMaterial->m_ucLayerCount) {
            prepared = MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(MAT_g_pstDefaultMaterial, 0), v, &groupDraw,
                                           c->m_fFrameValue);
        }
        // A failed set-up drops only this group; the others are still tried.
        if (!prepared) continue;
        if (skinned) GDRV_fn_vSetZWriteEnable(driver, 1);
        if (mesh->m_pstIndexBuffer)
            GRO_fn_vDrawIndexedElement(&group);
        else
            GRO_fn_vDrawElement(&group);
        drawn = true;
    }
    // Counts elements, not groups: a mesh with three drawn groups adds one, and a mesh with none
    // adds nothing.
    if (drawn) ++GDRV_g_stViewPassCounts.m_ulDepthPrePassDraws;
    // Depth writing and testing are switched back on for the next element, whatever the material
    // set-ups did to them.
    GDRV_fn_vSetZWriteEnable(driver, 1);
    GDRV_fn_vSetZEnable(driver, 1);
}

// ---- List draws ------------------------------------------------------------------------------------

void GDRV_fn_vDrawPassList(GDRV_st_RendererContext* c, uint32_t ulList) {
    switch (ulList) {
        case GDRV_k_ListOpaqueRigid: GDRV_fn_vDrawOpaqueRigidList(c); break;
        case GDRV_k_ListOpaqueSkinned: GDRV_fn_vDrawOpaqueSkinnedList(c); break;
        case GDRV_k_ListTransparentRigid: GDRV_fn_vDrawTransparentRigidList(c); break;
        case GDRV_k_ListTransparentSkinned: GDRV_fn_vDrawTransparentSkinnedList(c); break;
        // Other lists, such as the screen-space and camera-attached ones, draw nothing through
        // this call.
        default: break;
    }
}
