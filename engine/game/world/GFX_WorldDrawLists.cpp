// A world's draw list: its build, its run with the gather and the frame's
// lights, the pushers, and the table of viewports registered for drawing.
#include "engine/game/world/detail/GFX_WorldDrawLists.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/game/world/detail/GFX_WorldDrawCommands.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_Viewports.h"

GFX_st_DrawListCounts GFX_g_stDrawListCounts = {};

namespace {

constexpr uint16_t kViewDisplay = 0x0001;
constexpr uint16_t kViewTargetOnly = 0x0002;   // drawn through a render-to-texture link only
constexpr uint16_t kViewFirstOfBuildClear = 0x0004;
constexpr uint16_t kViewFirstOfBuildSet = 0x0008;
constexpr uint16_t kViewHdrDisplay = 0x0080;
constexpr uint8_t kNoIndex = 0xFF;

uint32_t PriorityKey(const void* record) {
    const GFX_st_View* view = *static_cast<GFX_st_View* const*>(record);
    return 255u - (view->m_ucProperty & 0xFu);
}

GFX_st_DrawCommand* Push(WOR_cl_World* w, GFX_tdpfn_DrawCommand callback, const void* a1 = nullptr,
                         const void* a2 = nullptr, uintptr_t a3 = 0, uintptr_t a4 = 0) {
    GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    c->pfnCallback = callback;
    c->aulArguments[0] = reinterpret_cast<uintptr_t>(a1);
    c->aulArguments[1] = reinterpret_cast<uintptr_t>(a2);
    c->aulArguments[2] = a3;
    c->aulArguments[3] = a4;
    return c;
}

// Set while a list runs: a command that runs a list again is ignored.
bool s_bExecuting = false;

// Layer-mask bit 11: a view whose quadtree cells age every second frame,
// with the pass factors 1 and 20 (else every frame, 5 and 100).
constexpr uint16_t kLayerSlowAging = 0x0800;
constexpr float kHalfPi = 1.5707963f;
// The visual's cull bits a gather sets: all three (always visible) with the
// quadtree switch on; inside and tested without it.
constexpr uint16_t kCullAlwaysVisible = 0xE000;
constexpr uint16_t kCullUnswitched = 0x6000;
constexpr uint16_t kCullBits = 0xE000;
// The object always visible: its status bit 1, or its visual's flags 0x404.
constexpr uint32_t kVisualAlwaysVisible = 0x404;
// Kind 4: the lights that take the renderer's cube-map and probe slots.
constexpr uint8_t kLightKindProbe = 4;

void SetCullBits(GFX_st_Visual* visual, uint16_t bits) {
    visual->m_uwDrawWord = static_cast<uint16_t>((visual->m_uwDrawWord & ~kCullBits) | bits);
}

// Whether the switch-on gather keeps a candidate: its occlusion slot's
// quadtree class, then the main frustum's box test.
bool PassesCulling(const OBJ_cl_GameObject* object, uint32_t slot, GFX_st_Visual* visual,
                   const GDRV_st_Frustum* frustum) {
    if (slot < 15 && COL_fn_ucQueryQuadTreeVisual(object, slot, visual) == COL_k_QuadOutside) return false;
    if (frustum && GDRV_fn_bClassifyBoxInFrustum(frustum->m_astPlanes, visual) == 0) return false;
    return true;
}

// The light of a light object for this frame: the safe-data copy on a
// thread that reads the snapshot, else the object's own; null for none.
LIG_st_Light* FrameLight(OBJ_cl_GameObject* object, bool copies) {
    LIG_st_Light* light = object ? LIG_fn_pstObjectLight(object) : nullptr;
    if (light && copies)
        if (LIG_st_Light* copy = SAF_fn_pstGetLightCopy(light)) return copy;
    return light;
}

// Light flags the gather reads: on and lighting objects (both needed), the
// sun, and the shadow-map mark it writes.
constexpr uint16_t kLightOn = 0x0001;
constexpr uint16_t kLightLitObjects = 0x0800;
constexpr uint16_t kLightSun = 0x4000;
constexpr uint16_t kLightCastsShadowMap = 0x0200;

// The view's lights: of those on that light objects, point and kind-4
// lights draw no shadow map; every other kind is marked for one and listed
// for the shadow passes. Such a light with the sun bit is the frame's sun.
void GatherViewLights(WOR_cl_World* world, GDRV_st_RendererContext* context) {
    const bool copies = SAF_fn_bThreadReadsSafeData();
    for (uint32_t i = 0; i < world->m_stLightObjects.m_ulCount; ++i) {
        LIG_st_Light* light = FrameLight(*BAS_fn_pGetElement(&world->m_stLightObjects, i), copies);
        if (!light || (light->m_uwFlags & (kLightOn | kLightLitObjects)) != (kLightOn | kLightLitObjects)) continue;
        if (light->m_ucKind == LIG_k_KindPoint || light->m_ucKind == kLightKindProbe) {
            LIG_fn_vSetLightFlags(light, static_cast<uint16_t>(light->m_uwFlags & ~kLightCastsShadowMap));
        } else {
            LIG_fn_vSetLightFlags(light, static_cast<uint16_t>(light->m_uwFlags | kLightCastsShadowMap));
            void* entry = light;
            BAS_fn_ulPushValue(&context->m_stShadowLights, &entry);
        }
        if (light->m_uwFlags & kLightSun) context->m_pstSunLight = light;
    }
    // Every light of the list follows the world's time of day.
    for (uint32_t i = 0; i < world->m_stLightObjects.m_ulCount; ++i)
        if (LIG_st_Light* light = FrameLight(*BAS_fn_pGetElement(&world->m_stLightObjects, i), copies))
            if (light->m_pstMatrix) LIG_fn_vEvaluateDayKeys(light, world->m_fDayTime, world->m_fFirstHour, world->m_fLastHour);
}

// Every object of the world's table with a visual whose instance record
// holds bones, with its model's skeleton (the conversion needs one).
void ForEachSkinnedInstance(WOR_cl_World* world,
                            void (*step)(GFX_st_VisualInstance*, const GRO_st_Skeleton*)) {
    const WOR_st_ObjectTable* table = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        const OBJ_cl_GameObject* object = WOR_fn_pstPairs(table)[i].poObject;
        if (!object || WOR_fn_bIsHole(object) || !(object->m_ulIdentity & OBJ_k_Id_Visual)) continue;
        const GFX_st_Visual* visual = object->m_pstVisual;
        if (!visual || !(visual->m_ulFlags & GFX_k_VisualInstance) || !visual->m_pstInstance) continue;
        if (const GRO_st_Skeleton* skeleton = visual->m_pstModel ? visual->m_pstModel->m_pstSkeleton : nullptr)
            step(visual->m_pstInstance, skeleton);
    }
}

}  // namespace

void GFX_fn_vBuildWorldDrawLists(WOR_cl_World* world) {
    if (!world || world->m_ucStatus == 1 || !world->m_ucViewportsChanged || world->mst_Viewports.m_ulCount == 0)
        return;
    GFX_st_View* display = WOR_fn_pGetScreenView(world);
    if (!display) return;

    // The display view first, then every view that is not a display view;
    // the table holds at most 15 viewports.
    GFX_st_View* views[WOR_k_MaxViewports + 1];
    uint32_t count = 0;
    display->m_uwFlags = static_cast<uint16_t>((display->m_uwFlags & ~kViewFirstOfBuildClear) | kViewFirstOfBuildSet);
    views[count++] = display;
    uint8_t lastDisplay = kNoIndex;
    const uint32_t n = world->mst_Viewports.m_ulCount;
    for (uint32_t i = 0; i < n && count <= WOR_k_MaxViewports; ++i) {
        GFX_st_View* v = BAS_fn_pGetElement(&world->mst_Viewports, i)->pstView;
        if (!v) continue;
        if (v->m_uwFlags & kViewDisplay) lastDisplay = static_cast<uint8_t>(i);
        else views[count++] = v;
    }
    GFX_fn_vSortViewsByPriority(views, count);

    GFX_fn_vFreeStaleDrawRecords(world);
    Push(world, GFX_fn_bRenderTargetViewsCommand, nullptr, nullptr, 1, GFX_k_PassSetTargetView);
    if (!GDRV_g_bUseHDR) {
        for (uint32_t i = 0; i < count; ++i) {
            GFX_st_View* v = views[i];
            if (v->m_uwFlags & kViewTargetOnly) continue;
            Push(world, GFX_fn_bBeginViewCommand, v);
            Push(world, GFX_fn_bGatherViewCommand, v, nullptr, 1, GFX_k_GatherFromSnapshot);
            Push(world, GFX_fn_bRequestVegetationCommand);
            Push(world, GFX_fn_bRequestUICommand);
            Push(world, GFX_fn_bRenderViewCommand, v, nullptr, GFX_k_PassSetView, 0);
        }
    } else {
        GFX_st_View* v =
            lastDisplay == kNoIndex ? nullptr : BAS_fn_pGetElement(&world->mst_Viewports, lastDisplay)->pstView;
        if (v) v->m_uwFlags |= kViewHdrDisplay;
        Push(world, GFX_fn_bBeginViewCommand, v);
        Push(world, GFX_fn_bGatherViewCommand, v, nullptr, 1, GFX_k_GatherFromSnapshot);
        Push(world, GFX_fn_bRequestVegetationCommand);
        Push(world, GFX_fn_bRenderViewCommand, v, nullptr, GFX_k_PassSetView, 0);
        Push(world, GFX_fn_bDrawViewCommand, v, v);
        Push(world, GFX_fn_bBeginViewCommandB, v);
        Push(world, GFX_fn_bRequestUICommand);
        Push(world, GFX_fn_bRenderViewCommandB, v, nullptr, 0, 0);
    }
    Push(world, GFX_fn_bEndFrameCommand);
    world->m_ucViewportsChanged = 0;
}

void GFX_fn_vFreeStaleDrawRecords(WOR_cl_World* world) {
    if (!world) return;
    BAS_st_Array<GFX_st_DrawCommand>* list = &world->m_stDrawCommands;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GFX_st_DrawCommand* c = BAS_fn_pGetElement(list, i);
        if (c->pfnCallback == GFX_fn_bScreenSpriteCommand) {
            // The sprite's reference on its material, taken when it was pushed.
            if (auto* material = reinterpret_cast<MAT_st_Material*>(c->aulArguments[0]))
                MAT_fn_vReleaseMaterial(material);
            c->aulArguments[0] = 0;
            continue;
        }
        if (c->pfnCallback != GFX_fn_bObjectCallCommand) continue;
        auto* block = static_cast<MAT_st_Material**>(GFX_fn_pGetDrawCommandObject(c));
        if (!block) continue;
        if (*block) MAT_fn_vReleaseMaterial(*block);
        MEM_fn_vFree(block);
        c->aulArguments[1] = 0;
    }
    list->m_ulCount = 0;
}

namespace {
// The blocks the last taken copy owns, and the materials of its screen
// sprites, on each of which it holds a reference.
BAS_st_Array<GFX_st_DrawQuadRecord*> s_stCopiedQuads = {};
BAS_st_Array<MAT_st_Material*> s_stCopiedSpriteMaterials = {};
}  // namespace

void GFX_fn_vReleaseDrawListCopy() {
    for (uint32_t i = 0; i < s_stCopiedQuads.m_ulCount; ++i) {
        GFX_st_DrawQuadRecord* quad = *BAS_fn_pGetElement(&s_stCopiedQuads, i);
        if (quad->m_pstMaterial) MAT_fn_vReleaseMaterial(quad->m_pstMaterial);
        MEM_fn_vFree(quad);
    }
    BAS_fn_vFreeArray(&s_stCopiedQuads);
    for (uint32_t i = 0; i < s_stCopiedSpriteMaterials.m_ulCount; ++i)
        MAT_fn_vReleaseMaterial(*BAS_fn_pGetElement(&s_stCopiedSpriteMaterials, i));
    BAS_fn_vFreeArray(&s_stCopiedSpriteMaterials);
}

void GFX_fn_vTakeDrawListCopy(WOR_cl_World* copy) {
    GFX_fn_vReleaseDrawListCopy();
    if (!copy) return;
    BAS_st_Array<GFX_st_DrawCommand>* list = &copy->m_stDrawCommands;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GFX_st_DrawCommand* c = BAS_fn_pGetElement(list, i);
        if (c->pfnCallback == GFX_fn_bScreenSpriteCommand) {
            // The AI may clear the live list, and release the material,
            // before the copy is drawn.
            if (auto* material = reinterpret_cast<MAT_st_Material*>(c->aulArguments[0])) {
                ++material->m_uwRefCount;
                BAS_fn_ulPushValue(&s_stCopiedSpriteMaterials, &material);
            }
            continue;
        }
        if (c->pfnCallback != GFX_fn_bObjectCallCommand) continue;
        const auto* live = static_cast<const GFX_st_DrawQuadRecord*>(GFX_fn_pGetDrawCommandObject(c));
        auto* own = live ? static_cast<GFX_st_DrawQuadRecord*>(MEM_fn_pvAlloc(sizeof(GFX_st_DrawQuadRecord))) : nullptr;
        if (!own) {
            c->aulArguments[1] = 0;   // drawn as nothing rather than from a block the live list may free
            continue;
        }
        *own = *live;
        if (own->m_pstMaterial) ++own->m_pstMaterial->m_uwRefCount;
        BAS_fn_ulPushValue(&s_stCopiedQuads, &own);
        c->aulArguments[1] = reinterpret_cast<uintptr_t>(own);
    }
}

void GFX_fn_vUnregisterViewport(WOR_cl_World* world, WOR_st_RenderTargetViewport* record) {
    if (!world || !record) return;
    BAS_st_Array<WOR_st_RenderTargetViewport>* table = &world->m_stRenderTargetViewports;
    WOR_st_RenderTargetViewport* first = BAS_fn_pGetData(table);
    if (!first || record < first || record >= first + table->m_ulCount) return;
    const uint32_t index = static_cast<uint32_t>(record - first);
    GFX_fn_vForgetRenderTargetLink(world, record);
    if (record->pstTargetLink) GFX_fn_vReleaseTargetLink(record->pstTargetLink);
    record->pstTargetLink = nullptr;
    WOR_fn_vDeleteViewport(world, record->ucViewportIndex);
    BAS_fn_vSwapRemoveAt(table, index);
}

void GFX_fn_vSortViewsByPriority(GFX_st_View** views, uint32_t ulCount) {
    if (ulCount < 2) return;
    if (ulCount <= BAS_k_SortSmallMax) BAS_fn_vSortSmall(views, sizeof views[0], ulCount, PriorityKey);
    else BAS_fn_vRadixSort(views, ulCount, sizeof views[0], PriorityKey);
}

uint32_t GFX_fn_ulViewSlot(const WOR_cl_World* world, const GFX_st_View* view) {
    if (!world || !view) return 15;
    const uint32_t n = std::min<uint32_t>(world->mst_Viewports.m_ulCount, 15);
    for (uint32_t i = 0; i < n; ++i)
        if (BAS_fn_pGetElement(&world->mst_Viewports, i)->pstView == view) return i;
    return 15;
}

// ---- Running ---------------------------------------------------------------------------------

void GFX_fn_vRunWorldDrawLists(WOR_cl_World* world) {
    // The core keeps no request that skips a world's drawing yet: the byte
    // keeps its value.
    if (!world || world->m_ucSkipDraw) return;
    GFX_fn_vExecuteDrawCommands(world);
}

void GFX_fn_vExecuteDrawCommands(WOR_cl_World* world) {
    if (!world) return;
    GFX_fn_vSetStateBit19(1);
    if (s_bExecuting) return;
    s_bExecuting = true;
    GDRV_g_bPausedDraw = world->m_ucPausedDraw ? 1 : 0;
    BAS_st_Array<GFX_st_DrawCommand>* list = &world->m_stDrawCommands;
    if (list->m_ulCount) {
        GFX_fn_vCollectViewLights(world);
        // The render-to-texture links see the world mirrored from the
        // display view's camera.
        const GFX_st_View* display = WOR_fn_pGetScreenView(world);
        for (uint32_t i = 0; display && i < world->m_stRenderTargetViewports.m_ulCount; ++i) {
            const WOR_st_RenderTargetViewport* entry = BAS_fn_pGetElement(&world->m_stRenderTargetViewports, i);
            if (entry->pstLink)
                GFX_fn_vReflectLinkCamera(display->m_pstCamera, entry->pstLink->m_afPlane, entry->pstLink->m_pstCamera);
        }
        // Drawing reads skinned bones in skinning form: the live instances
        // go over for the run and come back after it (the snapshot's copies
        // were stored in that form).
        // The scene time moves on by the frame's step, held while the
        // world's drawing is paused (the real time moves on regardless).
        GFX_fn_vAdvanceRendererClocks(world->m_ucPausedDraw != 0);
        const bool live = !SAF_fn_bThreadReadsSafeData();
        if (live) ForEachSkinnedInstance(world, GFX_fn_vInitInstanceBoneMatrices);
        uint8_t result = 1;
        // A command may push onto the list (the draw natives do): the count
        // is read at each step and the element fetched afresh.
        for (uint32_t i = 0; i < list->m_ulCount; ++i) {
            GFX_st_DrawCommand* command = BAS_fn_pGetElement(list, i);
            if (command->pfnCallback) result = command->pfnCallback(world, command, result);
        }
        if (live) ForEachSkinnedInstance(world, GFX_fn_vRestoreInstanceBoneMatrices);
    }
    GDRV_g_bPausedDraw = 0;
    s_bExecuting = false;
}

// ---- The gather ------------------------------------------------------------------------------

uint32_t GFX_fn_ulGatheredObjectCount() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    return context ? context->m_stViewVisuals.m_ulCount : 0;
}

void GFX_fn_vClearGatheredObjects() {
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) context->m_stViewVisuals.m_ulCount = 0;
}

namespace {

// The effect sets of the world's visible effect objects, for the effect
// dispatch of the view (the snapshot copies when the thread reads them).
void GatherViewEffects(WOR_cl_World* world, GDRV_st_RendererContext* context, bool bFromSnapshot) {
    if (!world->m_ucBucketsReady || !world->m_stVisibleBuckets.ppoBlock) return;
    const WOR_st_Buckets& b = world->m_stVisibleBuckets;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisEffects];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisEffects]; ++i) {
        OBJ_cl_GameObject* object = objects[i];
        if (!object) continue;
        GFX_st_EffectSet* set = bFromSnapshot ? SAF_fn_pstGetObjectEffectSet(object) : WOR_fn_pstEffectSetOf(object);
        if (!set) continue;
        void* entry = set;
        BAS_fn_ulPushValue(&context->m_stEffectVisuals, &entry);
    }
}

}  // namespace

void GFX_fn_vGatherView(WOR_cl_World* world, uint8_t ucNoShadow, GFX_st_View* view, bool bFromSnapshot) {
    if (!world || !view || !view->m_uwLayerMask) return;
    GDRV_g_bNoShadowPass = ucNoShadow;
    GDRV_g_bViewGathered = 1;
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    const uint32_t slot = GFX_fn_ulViewSlot(world, view);
    const bool slowAging = (view->m_uwLayerMask & kLayerSlowAging) != 0;
    if (context) {
        context->m_ucQuadTreeAgingPeriod = slowAging ? 2 : 1;
        context->m_fPassTimeFactor = slowAging ? 1.0f : 5.0f;
        context->m_fPassSizeFactor = slowAging ? 20.0f : 100.0f;
    }
    const bool switchOn = GDRV_g_bFreezeFrustum != 0;
    GDRV_st_Frustum* frustum = context ? context->m_pstFrustum : nullptr;
    if (switchOn && view->m_pstCamera && frustum) {
        const GFX_st_Camera* camera = view->m_pstCamera;
        const float fovRatio = camera->m_fFieldOfView > 0.0f ? kHalfPi / camera->m_fFieldOfView : 1.0f;
        const float reach = fovRatio * fovRatio * 1.05f * GFX_fn_fCameraClampedFar(camera);
        frustum->m_pstCameraMatrix = camera->m_pstMatrix;
        GFX_fn_vUpdateViewProjectionMatrix(view);
        GDRV_fn_vSetupViewFrustum(&view->m_stViewProjection, frustum);
        if (slot < 15 && world->m_pstQuadTree)
            COL_fn_vClassifyQuadTree(world->m_pstQuadTree, slot, frustum,
                                     std::min(6.0f * reach, GFX_fn_fCameraFar(camera)));
    }
    if (context) context->m_ucSlotIndex = static_cast<uint8_t>(slot < GDRV_C_NoSlot ? slot : GDRV_C_NoSlot);

    const WOR_st_ObjectTable* table = &world->mo_VisibleGameObjectTable;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        OBJ_cl_GameObject* object = WOR_fn_pstPairs(table)[i].poObject;
        if (!object || WOR_fn_bIsHole(object) || !(object->m_ucRuntimeFlags & OBJ_k_Rt_Visible)) continue;
        GFX_st_Visual* visual = bFromSnapshot ? SAF_fn_pstGetObjectVisual(object)
                                              : ((object->m_ulIdentity & OBJ_k_Id_Visual) ? object->m_pstVisual : nullptr);
        if (!visual) continue;
        // The owner the occlusion slot lists record for the visual's queries.
        visual->m_poGameObject = object;
        if (switchOn) {
            const bool always = (object->m_uwStatus & OBJ_k_St_AlwaysVisible) ||
                                (visual->m_ulFlags & kVisualAlwaysVisible) == kVisualAlwaysVisible;
            if (always) {
                SetCullBits(visual, kCullAlwaysVisible);
                visual->m_ulOcclusionWord = 0;
            } else if (!PassesCulling(object, slot, visual, frustum)) {
                continue;
            } else if (slot < GDRV_C_NoSlot && visual->m_lQueryIndex == -1) {
                // A new answer is asked for only when none is in flight, so
                // that a visual has at most one query per slot.
                visual->m_ulOcclusionWord |= GDRV_k_OcclusionPending;
            }
        } else {
            SetCullBits(visual, kCullUnswitched);
            visual->m_ulOcclusionWord &= ~GDRV_k_OcclusionPending;
        }
        GFX_fn_vAddObjectDraw(view, visual);
    }
    if (context) GatherViewEffects(world, context, bFromSnapshot);
    if (context) GatherViewLights(world, context);
}

void GFX_fn_vAddObjectDraw(const GFX_st_View* view, GFX_st_Visual* visual) {
    if (!visual) return;
    // The level of detail as the view's camera sees the visual: the
    // distance scaled by tan(fov / 2) (1 for a half-turn field of view).
    const MATH_st_Vector* camera = view ? GFX_fn_pstGetViewCameraPosition(view) : nullptr;
    if (camera) {
        const float fov = view->m_pstCamera->m_fFieldOfView;
        GFX_fn_ucSelectVisualLod(visual, camera, fov == MATH_k_Pi ? 1.0f : std::tan(fov * 0.5f));
    }
    GFX_fn_vAddViewVisual(visual);
    ++GFX_g_stDrawListCounts.m_ulObjectsGathered;
}

namespace {
// The world's four-entry list of cube-map lights without an extra record
// of their own: each once, the first four. The list is the world's list of
// lights (the one its activation keeps), so a light that leaves the world
// leaves it too.
void RememberLightWithoutExtra(WOR_cl_World* world, LIG_st_Light* light) {
    for (uint32_t i = 0; i < world->m_ulLightCount; ++i)
        if (world->m_apstLights[i] == light) return;
    if (world->m_ulLightCount < WOR_k_WorldLightCount) world->m_apstLights[world->m_ulLightCount++] = light;
}
}  // namespace

// ---- The frame's lights --------------------------------------------------------------------

void GFX_fn_vCollectViewLights(WOR_cl_World* world) {
    GFX_fn_vClearRendererLights();
    if (!world) return;
    if (WOR_st_EnvironmentHolder* holder = world->m_stSettings.pstCurrentHolder)
        GDRV_fn_vEvaluateDayTime(holder->m_pstEnvironment, world->m_fDayTime);
    const bool copies = SAF_fn_bThreadReadsSafeData();
    for (uint32_t i = 0; i < world->m_stLightObjects.m_ulCount; ++i) {
        LIG_st_Light* light = FrameLight(*BAS_fn_pGetElement(&world->m_stLightObjects, i), copies);
        if (!light) continue;
        LIG_fn_vUpdateLight(light);
        if (light->m_ucKind != kLightKindProbe) continue;
        // The renderer's slots take a light whose (possibly linked) extra
        // record holds its first cube texture: on a device without
        // half-float targets the record stays without textures, and such a
        // light has nothing to light a view with.
        const LIG_st_LightExtra* extra = LIG_fn_pstGetLightExtra(light);
        const GDRV_st_CubeTextureHolder* cube = extra ? extra->m_apstCubeTextures[0] : nullptr;
        if (cube && cube->m_pstCube)
            GFX_fn_vAddRendererLight(light);
        else if (!light->m_pstExtra)
            RememberLightWithoutExtra(world, light);
    }
}

// ---- Pushers ---------------------------------------------------------------------------------

GFX_st_DrawCommand* GFX_fn_pstPushBeginViewCommand(WOR_cl_World* world, GFX_st_View* view) {
    return world ? Push(world, GFX_fn_bBeginViewCommand, view) : nullptr;
}

GFX_st_DrawCommand* GFX_fn_pstPushRenderViewCommand(WOR_cl_World* world, GFX_st_View* view, uint32_t ulPassSet,
                                                    uint32_t ulFlags) {
    return world ? Push(world, GFX_fn_bRenderViewCommand, view, nullptr, ulPassSet, ulFlags) : nullptr;
}

GFX_st_DrawCommand* GFX_fn_pstPushObjectCallCommand(WOR_cl_World* world, void* pvObject, MAT_st_Material** ppBlock) {
    return world ? Push(world, GFX_fn_bObjectCallCommand, pvObject, ppBlock) : nullptr;
}

GFX_st_DrawCommand* GFX_fn_pstPushEndFrameCommand(WOR_cl_World* world) {
    return world ? Push(world, GFX_fn_bEndFrameCommand) : nullptr;
}

GFX_st_DrawCommand* GFX_fn_pstPushScreenSpriteCommand(WOR_cl_World* world, MAT_st_Material* material, uint8_t ucFlag,
                                                      float x, float y, float width, float height) {
    if (!world) return nullptr;
    const auto pair = [](float low, float high) {
        return static_cast<uintptr_t>(PHY_fn_uwFloatToHalf(low)) |
               (static_cast<uintptr_t>(PHY_fn_uwFloatToHalf(high)) << 16);
    };
    // The command holds a reference on its material, as a screen quad does:
    // the list draws it every frame until it is emptied.
    GFX_st_DrawCommand* c =
        Push(world, GFX_fn_bScreenSpriteCommand, material, reinterpret_cast<const void*>(uintptr_t(ucFlag == 1)),
             pair(x, y), pair(width, height));
    if (c && material) ++material->m_uwRefCount;
    return c;
}

// ---- Render-to-texture views ---------------------------------------------------------------

namespace {

constexpr uint16_t kViewThroughLinkOnly = 0x0002;
// Targets of this colour class (A8R8G8B8) go into a view's first target
// byte, the others into its second.
constexpr uint32_t kTargetClassFirstSlot = 5;
constexpr float kLinkFieldOfView = 1.5707964f;
constexpr float kLinkFarFallback = 2100.0f;

WOR_st_RenderTargetViewport* FindLinkEntry(WOR_cl_World* world, const GFX_st_RenderToTextureLink* link) {
    for (uint32_t i = 0; link && i < world->m_stRenderTargetViewports.m_ulCount; ++i) {
        WOR_st_RenderTargetViewport* entry = BAS_fn_pGetElement(&world->m_stRenderTargetViewports, i);
        if (entry->pstLink == link) return entry;
    }
    return nullptr;
}

// The reset steps (first argument the world, second the link): release
// before a device reset, acquire after it.
void LinkReleaseStep(void* pvWorld, void* pvLink) {
    auto* world = static_cast<WOR_cl_World*>(pvWorld);
    WOR_st_RenderTargetViewport* entry = FindLinkEntry(world, static_cast<GFX_st_RenderToTextureLink*>(pvLink));
    if (!entry) return;
    if (entry->pstTargetLink) GFX_fn_vReleaseTargetLink(entry->pstTargetLink);
    entry->pstTargetLink = nullptr;
}

void LinkAcquireStep(void* pvWorld, void* pvLink) {
    auto* world = static_cast<WOR_cl_World*>(pvWorld);
    WOR_st_RenderTargetViewport* entry = FindLinkEntry(world, static_cast<GFX_st_RenderToTextureLink*>(pvLink));
    if (!entry || entry->pstTargetLink) return;
    GFX_st_RenderTargetLink* record = GFX_fn_pstNewTargetLink();
    record->m_uwRefCount = 1;
    GFX_fn_vAcquireHalfScreenTarget(record);
    entry->pstTargetLink = record;
    if (record->m_ucTarget == GFX_k_PoolNoTarget || entry->ucViewportIndex != kNoIndex) return;
    const uint8_t index = world->uc_CreateViewport(0.0f, 0.0f, 1.0f, 1.0f, 0, 0);
    entry = FindLinkEntry(world, static_cast<GFX_st_RenderToTextureLink*>(pvLink));
    if (!entry || index >= world->mst_Viewports.m_ulCount) return;
    entry->ucViewportIndex = index;
    GFX_st_View* view = BAS_fn_pGetElement(&world->mst_Viewports, index)->pstView;
    entry->pstView = view;
    if (!view) return;
    view->m_uwFlags |= kViewThroughLinkOnly;
    const GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(record->m_ucTarget);
    GFX_fn_bSetViewViewport(world, index, record->m_ucTarget,
                            target && target->m_ulFormatClass != kTargetClassFirstSlot);
}

}  // namespace

bool GFX_fn_bSetViewViewport(WOR_cl_World* world, uint32_t ulViewIndex, uint8_t ucPoolIndex, bool bSecondSlot) {
    if (!world || ulViewIndex >= world->mst_Viewports.m_ulCount) return false;
    GFX_st_View* view = BAS_fn_pGetElement(&world->mst_Viewports, ulViewIndex)->pstView;
    if (!view) return false;
    GFX_st_ViewRect r{};
    if (ucPoolIndex != GFX_k_NoRenderTarget) {
        const GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(ucPoolIndex);
        if (!target) return false;
        if (const auto* surface = target->m_pstSurfaces)
            r = {surface->m_uwX, surface->m_uwY, surface->m_uwWidth, surface->m_uwHeight};
        else r = {0, 0, target->m_uwWidth, target->m_uwHeight};
    } else {
        const GFX_st_View* display = WOR_fn_pGetScreenView(world);
        if (!display) return false;
        GFX_fn_vGetViewRect(display, &r);
    }
    GFX_fn_vSetViewArea(view, r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight);
    if (bSecondSlot) GFX_fn_vSetViewRenderTarget(view, ucPoolIndex);
    else view->m_ucFirstTarget = ucPoolIndex;
    return true;
}

bool GFX_fn_bAddRenderTargetView(WOR_cl_World* world, GFX_st_RenderToTextureLink* link) {
    if (!world || !link || FindLinkEntry(world, link) || world->m_stRenderTargetViewports.m_ulCount >= 2) return false;
    const WOR_st_RenderTargetViewport entry{kNoIndex, nullptr, nullptr, link};
    BAS_fn_ulPushValue(&world->m_stRenderTargetViewports, &entry);
    LinkAcquireStep(world, link);
    GDRV_fn_pRegisterResetCallbacks(LinkReleaseStep, LinkAcquireStep, world, link);
    return true;
}

void GFX_fn_vRemoveRenderTargetView(WOR_cl_World* world, GFX_st_RenderToTextureLink* link) {
    if (!world) return;
    if (WOR_st_RenderTargetViewport* entry = FindLinkEntry(world, link)) GFX_fn_vUnregisterViewport(world, entry);
}

void GFX_fn_vForgetRenderTargetLink(WOR_cl_World* world, WOR_st_RenderTargetViewport* entry) {
    if (!entry || !entry->pstLink) return;
    GDRV_fn_bUnregisterResetCallbacks(LinkReleaseStep, LinkAcquireStep, world, entry->pstLink);
}

void GFX_fn_vReflectLinkCamera(const GFX_st_Camera* display, const float afPlane[4], GFX_st_Camera* link) {
    if (!display || !link || !display->m_pstMatrix || !link->m_pstMatrix) return;
    const float n[3] = {afPlane[0], afPlane[1], afPlane[2]};
    const float d = afPlane[3];
    MATH_st_Matrix reflection = MATH_g_stIdentityMatrix;
    float* r = MATH_fn_pfMatrix(&reflection);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) r[4 * row + column] -= 2.0f * n[row] * n[column];
    for (int column = 0; column < 3; ++column) r[12 + column] = -2.0f * d * n[column];
    MATH_st_Matrix mirrored;
    MATH_fn_vMulMatrix(&mirrored, display->m_pstMatrix, &reflection);
    *link->m_pstMatrix = mirrored;
    const float far = GFX_fn_fCameraFar(display);
    link->m_fFieldOfView = kLinkFieldOfView;
    link->m_fNear = display->m_fNear * 0.5f;
    const float quarter = far * 0.25f;
    link->m_fFar = quarter > link->m_fNear ? quarter : kLinkFarFallback;
    link->m_fFarLimit = std::min(far, display->m_fFarLimit);
}
