// The graphics natives of views and viewports, projections, per-view draw
// commands and render targets (GFX). A view index names an entry of the
// current world's view table; an index that names none makes a setter do
// nothing and a reader give its neutral value (0, 255 for bytes, the zero
// vector, the identity matrix).
#include "ai/natives/AI_Natives.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/detail/AI_NativesGFX.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/world/WOR_Scene.h"

namespace {

constexpr AI_Word kNoByte = 0xFF;
// The render-target kinds of the pool that the acquiring natives ask for:
// colour A8R8G8B8; no depth surface, or the class of the device's.
constexpr uint32_t kTargetColourKind = 1;
constexpr uint32_t kTargetNoDepth = 6;
constexpr uint32_t kTargetDeviceDepth = 7;
// The view flag word's bits that 0x80A and 0x80F set.
constexpr uint16_t kViewFlag80 = 0x0080;
constexpr uint16_t kViewFlag100 = 0x0100;
// The drawn bit of the render flags and its companion.
constexpr uint32_t kViewDrawn = 0x1;
constexpr uint32_t kViewDrawnCompanion = 0x4;
// The colour-curve control points: five {word, float} pairs at the start of
// the view's first renderer block.
constexpr uint32_t kCurvePoints = 5;
// A render command's pass set always carries this bit.
constexpr uintptr_t kPassSetBase = 0x100;
constexpr uintptr_t kGatherPassSet = 1;
constexpr uint32_t kGatherFromSnapshotFlag = 0x20;

WOR_cl_World* gfxWorld() { return WOR_g_pstCurrentWorld; }
GFX_st_View* gfxView(AI_Word w) { return gfxn::View(w); }
WOR_st_ViewportEntry* gfxEntry(AI_Word w) {
    WOR_cl_World* world = gfxWorld();
    const uint8_t index = static_cast<uint8_t>(w);
    return world && index < world->mst_Viewports.m_ulCount ? BAS_fn_pGetElement(&world->mst_Viewports, index) : nullptr;
}
void gfxMarkViewsChanged() {
    if (WOR_cl_World* world = gfxWorld()) WOR_fn_vMarkViewportsChanged(world);
}
// The fractions may not be finite: the conversion stays defined.
uint16_t gfxNearest(float v) { return static_cast<uint16_t>(MATH_fn_lFloatToInt(std::nearbyint(v))); }

// A command appended to the current world's list: its callback and four
// arguments; null without a world.
GFX_st_DrawCommand* gfxPush(GFX_tdpfn_DrawCommand callback, const void* first = nullptr, const void* second = nullptr,
                            uintptr_t third = 0, uintptr_t fourth = 0) {
    WOR_cl_World* world = gfxWorld();
    if (!world) return nullptr;
    GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&world->m_stDrawCommands);
    if (!c) return nullptr;
    c->pfnCallback = callback;
    c->aulArguments[0] = reinterpret_cast<uintptr_t>(first);
    c->aulArguments[1] = reinterpret_cast<uintptr_t>(second);
    c->aulArguments[2] = third;
    c->aulArguments[3] = fourth;
    return c;
}
AI_Word gfxCommandWord(const GFX_st_DrawCommand* c) { return c ? AI_fn_ulPointerWord(c) : 0; }

// Copies count floats from the address a word names; false when it names
// none.
bool gfxReadFloats(AI_Word w, float* out, uint32_t count) {
    const void* p = AI_fn_pWordBytes(w, uint64_t(count) * sizeof(float));
    if (!p) return false;
    std::memcpy(out, p, count * sizeof(float));
    return true;
}

}  // namespace

// ---- Viewports and views ------------------------------------------------------------------

AI_Word AI_Function_GFX_CreateViewport(const AI_Word* args) {
    WOR_cl_World* world = gfxWorld();
    if (!world) return kNoByte;
    return world->uc_CreateViewport(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                                    AI_fn_fWordFloat(args[3]), static_cast<uint8_t>(args[4]),
                                    static_cast<uint8_t>(args[5]));
}

AI_Word AI_Function_GFX_DeleteViewport(const AI_Word* args) {
    if (WOR_cl_World* world = gfxWorld()) WOR_fn_vDeleteViewport(world, static_cast<uint8_t>(args[0]));
    return 0;
}

AI_Word AI_Function_GFX_GetFirstActiveView(const AI_Word*) {
    const uint32_t index = gfxn::FirstActiveViewIndex();
    return index < gfxn::ViewCount() ? index : kNoByte;
}

AI_Word AI_Function_GFX_GetFirstActiveViewIndex(const AI_Word*) { return gfxn::FirstActiveViewIndex(); }

// A rectangle with a value that is not finite is refused: the view keeps its own.
AI_Word AI_Function_GFX_SetViewRect(const AI_Word* args) {
    const float r[4] = {AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3]),
                        AI_fn_fWordFloat(args[4])};
    for (float f : r)
        if (!std::isfinite(f)) {
            DBG_fn_vError("GFX_SetViewRect: a rectangle that is not finite is refused\n");
            return 0;
        }
    if (GFX_st_View* v = gfxView(args[0])) GFX_fn_vSetViewRect(v, r[0], r[1], r[2], r[3]);
    return 0;
}

// Without a view both pairs are zero.
AI_Word AI_Function_GFX_GetViewRect(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    const float position[2] = {v ? v->m_fLeft : 0.0f, v ? v->m_fTop : 0.0f};
    const float size[2] = {v ? v->m_fWidth : 0.0f, v ? v->m_fHeight : 0.0f};
    AI_fn_ulWriteWordValue(args[1], position);
    AI_fn_ulWriteWordValue(args[2], size);
    return 0;
}

AI_Word AI_Function_GFX_SetViewMode(const AI_Word* args) {
    GFX_st_View* v = gfxView(args[0]);
    if (!v) return 0;
    v->m_ucRendererByteD = static_cast<uint8_t>(args[1] & 0xF);
    v->m_uwRendererWord = static_cast<uint8_t>(args[2]);
    gfxMarkViewsChanged();
    return 0;
}

AI_Word AI_Function_GFX_GetViewMode(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return v ? AI_Word(v->m_ucRendererByteD & 0xF) | (AI_Word(v->m_uwRendererWord & 0xFF) << 8) : 0;
}

AI_Word AI_Function_GFX_SetViewMask(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0]))
        v->m_uwLayerMask = static_cast<uint16_t>(args[1] | (v->m_uwLayerMask & ~args[2]));
    return 0;
}

AI_Word AI_Function_GFX_GetViewAspect(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return AI_fn_ulFloatWord(v ? GFX_fn_fViewAspect(v) : 0.0f);
}

AI_Word AI_Function_GFX_GetViewPixelWidth(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return v ? gfxNearest(float(v->m_uwWidth) * v->m_fWidth) : 0;
}

AI_Word AI_Function_GFX_GetViewPixelHeight(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return v ? gfxNearest(float(v->m_uwHeight) * v->m_fHeight) : 0;
}

// The result buffer first, then the view; the identity without a camera.
AI_Word AI_Function_GFX_GetViewCameraMatrix(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[1]);
    const GFX_st_Camera* camera = v ? v->m_pstCamera : nullptr;
    const MATH_st_Matrix* m = camera && camera->m_pstMatrix ? camera->m_pstMatrix : &MATH_g_stIdentityMatrix;
    return AI_fn_ulWriteMatrix(args[0], *m);
}

// The entry's word: the camera object that drives the view.
AI_Word AI_Function_GFX_GetViewEntryValue(const AI_Word* args) {
    const WOR_st_ViewportEntry* e = gfxEntry(args[0]);
    return e && e->poCamera ? AI_fn_ulPointerWord(e->poCamera) : 0;
}

AI_Word AI_Function_GFX_GetViewViewport(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return v ? v->m_ucFirstTarget : kNoByte;
}

AI_Word AI_Function_GFX_GetViewSecondViewport(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[0]);
    return v ? v->m_ucRenderTarget : kNoByte;
}

AI_Word AI_Function_GFX_SetViewViewport(const AI_Word* args) {
    WOR_cl_World* world = gfxWorld();
    return world && GFX_fn_bSetViewViewport(world, static_cast<uint8_t>(args[0]), static_cast<uint8_t>(args[1]), false)
               ? 1
               : 0;
}

AI_Word AI_Function_GFX_SetViewSecondViewport(const AI_Word* args) {
    WOR_cl_World* world = gfxWorld();
    return world && GFX_fn_bSetViewViewport(world, static_cast<uint8_t>(args[0]), static_cast<uint8_t>(args[1]), true)
               ? 1
               : 0;
}

AI_Word AI_Function_GFX_SetViewValue(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0])) GFX_fn_vSetViewUserWord(v, args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetViewFlag80(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0]))
        v->m_uwFlags = static_cast<uint16_t>(uint8_t(args[1]) ? v->m_uwFlags | kViewFlag80 : v->m_uwFlags & ~kViewFlag80);
    return 0;
}

AI_Word AI_Function_GFX_SetViewFlag100(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0]))
        v->m_uwFlags =
            static_cast<uint16_t>(uint8_t(args[1]) ? v->m_uwFlags | kViewFlag100 : v->m_uwFlags & ~kViewFlag100);
    return 0;
}

// On sets the companion bit only when the view was not drawn yet.
AI_Word AI_Function_GFX_SetViewDrawn(const AI_Word* args) {
    GFX_st_View* v = gfxView(args[0]);
    if (!v) return 0;
    if (!uint8_t(args[1])) v->m_ulRenderFlags &= ~kViewDrawn;
    else if (!(v->m_ulRenderFlags & kViewDrawn)) v->m_ulRenderFlags |= kViewDrawn | kViewDrawnCompanion;
    return 0;
}

AI_Word AI_Function_GFX_SetViewParamA(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0])) v->m_fRendererFloatA = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetViewParamB(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0])) v->m_fRendererFloatB = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetViewParamC(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0])) v->m_fRendererFloatC = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetViewParamD(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0])) v->m_fRendererFloatD = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetViewParamBlock(const AI_Word* args) {
    if (GFX_st_View* v = gfxView(args[0]))
        GFX_fn_vSetViewRendererSettings(v, static_cast<uint8_t>(args[1]), AI_fn_fWordFloat(args[2]),
                                        AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4]));
    return 0;
}

// A point number past the five changes nothing.
AI_Word AI_Function_GFX_SetViewCurvePoint(const AI_Word* args) {
    GFX_st_View* v = gfxView(args[0]);
    const uint8_t point = static_cast<uint8_t>(args[2]);
    if (!v || point >= kCurvePoints) return 0;
    v->m_aulRendererBlockA[2 * point] = args[1];
    v->m_aulRendererBlockA[2 * point + 1] = args[3];
    return 0;
}

// The curve record: its parameter float, then the fifteen curve values.
AI_Word AI_Function_GFX_SetViewCurve(const AI_Word* args) {
    GFX_st_View* v = gfxView(args[0]);
    float record[16];
    if (!v || !gfxReadFloats(args[1], record, 16)) return 0;
    GFX_fn_vSetViewColorCurves(v, record[0], record + 1);
    return 0;
}

// ---- Projections --------------------------------------------------------------------------

// Kind, view, point (written back), camera-space flag, clamp byte.
AI_Word AI_Function_GFX_ProjectPoint(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[1]);
    auto* point = static_cast<MATH_st_Vector*>(AI_fn_pWordBytes(args[2], sizeof(MATH_st_Vector)));
    if (!v || !point) return 0;
    return AI_Word(GFX_fn_lProjectViewPoint(static_cast<uint8_t>(args[0]), v, point, uint8_t(args[3]) != 0,
                                            args[4] != 0));
}

// Result address, view, point address, camera-space flag, clamp word, unused.
AI_Word AI_Function_GFX_ProjectPointAlt(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[1]);
    auto* out = static_cast<MATH_st_Vector*>(AI_fn_pWordBytes(args[0], sizeof(MATH_st_Vector)));
    const auto* in = static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(args[2], sizeof(MATH_st_Vector)));
    if (!v || !out || !in) return 0;
    return AI_Word(GFX_fn_lProjectViewPointAlt(out, v, in, uint8_t(args[3]) != 0, args[4] != 0));
}

// Result buffer, view, pixel point (x, y, depth), camera-space flag, unused.
AI_Word AI_Function_GFX_UnprojectPoint(const AI_Word* args) {
    const GFX_st_View* v = gfxView(args[1]);
    MATH_st_Vector out{-1.0f, -1.0f, -1.0f};
    bool done = false;
    if (v && mathn::HasVector(args[2])) {
        const MATH_st_Vector in = AI_fn_stWordVector(args[2]);
        MATH_st_Vector world;
        if (std::isfinite(in.x) && std::isfinite(in.y) && std::isfinite(in.z) &&
            GFX_fn_bUnprojectViewPoint(v, &world, &in, uint8_t(args[3]) != 0)) {
            out = world;
            done = true;
        }
    }
    AI_fn_ulWriteVector(args[0], out);
    return done ? 1 : 0;
}

AI_Word AI_Function_GFX_Stub0551(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0552(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0553(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub07CD(const AI_Word*) { return 0; }

// ---- Draw commands ------------------------------------------------------------------------
// A view index that names no view still appends its command, without a view
// (the command then does nothing).

AI_Word AI_Function_GFX_DrawCommandA(const AI_Word*) { return gfxCommandWord(gfxPush(GFX_fn_bRequestUICommand)); }

AI_Word AI_Function_GFX_DrawCommandB(const AI_Word*) { return gfxCommandWord(gfxPush(GFX_fn_bEndFrameCommand)); }

AI_Word AI_Function_GFX_DrawViewCommandA(const AI_Word* args) {
    return gfxCommandWord(gfxPush(GFX_fn_bBeginViewCommand, gfxView(args[0])));
}

AI_Word AI_Function_GFX_DrawViewCommandB(const AI_Word* args) {
    return gfxCommandWord(gfxPush(GFX_fn_bBeginViewCommandB, gfxView(args[0])));
}

// The view's frame end, which takes the view as its second argument too.
AI_Word AI_Function_GFX_DrawViewCommandC(const AI_Word* args) {
    GFX_st_View* v = gfxView(args[0]);
    return gfxCommandWord(gfxPush(GFX_fn_bDrawViewCommand, v, v));
}

AI_Word AI_Function_GFX_DrawViewValueA(const AI_Word* args) {
    return gfxCommandWord(
        gfxPush(GFX_fn_bRenderViewCommand, gfxView(args[0]), nullptr, args[1] | kPassSetBase, args[2]));
}

AI_Word AI_Function_GFX_DrawViewValueB(const AI_Word* args) {
    return gfxCommandWord(
        gfxPush(GFX_fn_bRenderViewCommandB, gfxView(args[0]), nullptr, args[1] | kPassSetBase, args[2]));
}

AI_Word AI_Function_GFX_DrawViewFlags(const AI_Word* args) {
    const uintptr_t snapshot = (args[1] & kGatherFromSnapshotFlag) ? GFX_k_GatherFromSnapshot : 0;
    return gfxCommandWord(gfxPush(GFX_fn_bGatherViewCommand, gfxView(args[0]), nullptr, kGatherPassSet, snapshot));
}

// x, y, width, height, view, material: a screen sprite of the material over
// the view, in view-height units.
AI_Word AI_Function_GFX_DrawRectangle(const AI_Word* args) {
    WOR_cl_World* world = gfxWorld();
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[5], "GFX_DrawRectangle");
    if (!world || (args[5] && !material)) return 0;
    return gfxCommandWord(GFX_fn_pstPushScreenSpriteCommand(world, material, 1, AI_fn_fWordFloat(args[0]),
                                                            AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                                                            AI_fn_fWordFloat(args[3])));
}

// View, material, colour (4 floats), texture coordinates (8), rectangle (4),
// aspect byte; an address that names nothing gives that part's default.
AI_Word AI_Function_GFX_DrawMaterialQuad(const AI_Word* args) {
    WOR_cl_World* world = gfxWorld();
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "GFX_DrawMaterialQuad");
    if (!world || (args[1] && !material)) return 0;
    auto* quad = static_cast<GFX_st_DrawQuadRecord*>(MEM_fn_pvAlloc(sizeof(GFX_st_DrawQuadRecord)));
    if (!quad) return 0;
    std::memset(quad, 0, sizeof *quad);
    quad->m_pstMaterial = material;
    if (quad->m_pstMaterial) ++quad->m_pstMaterial->m_uwRefCount;
    if (!gfxReadFloats(args[2], quad->m_afColour, 4)) std::memset(quad->m_afColour, 0, sizeof quad->m_afColour);
    static constexpr float kCorners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    if (!gfxReadFloats(args[3], quad->m_afTexCoords, 8)) std::memcpy(quad->m_afTexCoords, kCorners, sizeof kCorners);
    // The unit square around the view's centre.
    static constexpr float kRect[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    if (!gfxReadFloats(args[4], quad->m_afRect, 4)) std::memcpy(quad->m_afRect, kRect, sizeof kRect);
    quad->m_ucAspect = static_cast<uint8_t>(args[5]);
    GFX_st_DrawCommand* c =
        GFX_fn_pstPushObjectCallCommand(world, gfxView(args[0]), reinterpret_cast<MAT_st_Material**>(quad));
    return gfxCommandWord(c);
}

// The list is the AI's from now on: the world's own build leaves it alone
// until 0x7C2.
AI_Word AI_Function_GFX_ClearDrawCommands(const AI_Word*) {
    WOR_cl_World* world = gfxWorld();
    if (!world) return 0;
    GFX_fn_vFreeStaleDrawRecords(world);
    world->m_ucStatus = 1;
    return 0;
}

AI_Word AI_Function_GFX_RebuildDrawLists(const AI_Word*) {
    WOR_cl_World* world = gfxWorld();
    if (!world) return 0;
    world->m_ucStatus = 0;
    WOR_fn_vMarkViewportsChanged(world);
    GFX_fn_vBuildWorldDrawLists(world);
    return 0;
}

// ---- Render targets -----------------------------------------------------------------------

AI_Word AI_Function_GFX_AcquireRenderTarget(const AI_Word* args) {
    return GFX_fn_ucAcquireRenderTargetByKind(static_cast<uint16_t>(args[0]), static_cast<uint16_t>(args[1]),
                                              kTargetColourKind,
                                              uint8_t(args[2]) ? kTargetDeviceDepth : kTargetNoDepth, args[3], false);
}

AI_Word AI_Function_GFX_ShareDepthSurface(const AI_Word* args) {
    return GFX_fn_bShareDepthSurface(static_cast<uint8_t>(args[0]), static_cast<uint8_t>(args[1])) ? 1 : 0;
}

AI_Word AI_Function_GFX_CheckRenderTarget(const AI_Word* args) {
    const uint8_t index = static_cast<uint8_t>(args[0]);
    if (index == GFX_k_PoolBackBuffer) return index;
    const GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(index);
    return target && target->m_stTexture.m_pstTexture ? index : GFX_k_PoolNoTarget;
}

// Hands a target the AI holds back to the pool's free list. An index that
// names no target in use is refused: listed twice, one target would be
// handed to two holders.
AI_Word AI_Function_GFX_QueueRenderTarget(const AI_Word* args) {
    return GFX_fn_bReleaseRenderTarget(static_cast<uint8_t>(args[0])) ? 1 : 0;
}

// Width, height, colour kind, flag (depth surface of the device), quality.
AI_Word AI_Function_GFX_AcquireTarget(const AI_Word* args) {
    return GFX_fn_ucAcquireRenderTargetByKind(static_cast<uint16_t>(args[0]), static_cast<uint16_t>(args[1]), args[2],
                                              uint8_t(args[3]) ? kTargetDeviceDepth : kTargetNoDepth, args[4], false);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesGFX(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x546, GFX_CreateViewport, "c:ffffii"),
        AI_NATIVE(0x547, GFX_DeleteViewport, "n:i"),
        AI_NATIVE(0x548, GFX_GetFirstActiveView, "c:"),
        AI_NATIVE(0x549, GFX_SetViewRect, "n:iffff"),
        AI_NATIVE(0x54A, GFX_GetViewRect, "n:ipp"),
        AI_NATIVE(0x54B, GFX_SetViewMode, "n:iii"),
        AI_NATIVE(0x54C, GFX_GetViewMode, "i:i"),
        AI_NATIVE(0x54D, GFX_SetViewMask, "n:iii"),
        AI_NATIVE(0x54E, GFX_GetViewAspect, "f:i"),
        AI_NATIVE(0x54F, GFX_GetViewCameraMatrix, "M:i"),
        AI_NATIVE(0x550, GFX_GetViewEntryValue, "i:i"),
        AI_NATIVE(0x551, GFX_Stub0551, "n:"),
        AI_NATIVE(0x552, GFX_Stub0552, "n:"),
        AI_NATIVE(0x553, GFX_Stub0553, "n:"),
        AI_NATIVE(0x554, GFX_GetViewViewport, "c:i"),
        AI_NATIVE(0x555, GFX_SetViewViewport, "b:ii"),
        AI_NATIVE(0x556, GFX_SetViewValue, "n:ii"),
        AI_NATIVE(0x557, GFX_GetViewSecondViewport, "c:i"),
        AI_NATIVE(0x558, GFX_SetViewSecondViewport, "b:ii"),
        AI_NATIVE(0x559, GFX_AcquireTarget, "c:iiiii"),
        AI_NATIVE(0x7BC, GFX_QueueRenderTarget, "b:i"),
        AI_NATIVE(0x7BD, GFX_CheckRenderTarget, "c:i"),
        AI_NATIVE(0x7BE, GFX_ShareDepthSurface, "b:ii"),
        AI_NATIVE(0x7BF, GFX_AcquireRenderTarget, "c:iiii"),
        AI_NATIVE(0x7C0, GFX_ClearDrawCommands, "n:"),
        AI_NATIVE(0x7C1, GFX_DrawCommandA, "p:"),
        AI_NATIVE(0x7C2, GFX_RebuildDrawLists, "n:"),
        AI_NATIVE(0x7C3, GFX_DrawViewCommandA, "p:i"),
        AI_NATIVE(0x7C4, GFX_DrawViewValueA, "p:iii"),
        AI_NATIVE(0x7C5, GFX_DrawViewCommandB, "p:i"),
        AI_NATIVE(0x7C6, GFX_DrawViewValueB, "p:iii"),
        AI_NATIVE(0x7C7, GFX_DrawViewFlags, "p:ii"),
        AI_NATIVE(0x7C8, GFX_DrawViewCommandC, "p:i"),
        AI_NATIVE(0x7C9, GFX_DrawCommandB, "p:"),
        AI_NATIVE(0x7CA, GFX_DrawRectangle, "p:ffffip"),
        AI_NATIVE(0x7CB, GFX_SetViewDrawn, "n:ii"),
        AI_NATIVE(0x7CC, GFX_SetViewParamC, "n:if"),
        AI_NATIVE(0x7CD, GFX_Stub07CD, "n:"),
        AI_NATIVE(0x7CE, GFX_SetViewCurve, "n:ip"),
        AI_NATIVE(0x803, GFX_SetViewParamA, "n:if"),
        AI_NATIVE(0x804, GFX_SetViewCurvePoint, "n:iiif"),
        AI_NATIVE(0x805, GFX_DrawMaterialQuad, "p:ippppi"),
        AI_NATIVE(0x806, GFX_SetViewParamB, "n:if"),
        AI_NATIVE(0x80A, GFX_SetViewFlag80, "n:ii"),
        AI_NATIVE(0x80B, GFX_ProjectPoint, "i:iipii"),
        AI_NATIVE(0x80C, GFX_ProjectPointAlt, "i:pipiii"),
        AI_NATIVE(0x80D, GFX_UnprojectPoint, "b:pipii"),
        AI_NATIVE(0x80F, GFX_SetViewFlag100, "n:ii"),
        AI_NATIVE(0x810, GFX_SetViewParamBlock, "n:iifff"),
        AI_NATIVE(0x811, GFX_SetViewParamD, "n:if"),
        AI_NATIVE(0xBF1, GFX_GetFirstActiveViewIndex, "i:"),
        AI_NATIVE(0xBFB, GFX_GetViewPixelWidth, "h:i"),
        AI_NATIVE(0xBFC, GFX_GetViewPixelHeight, "h:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
