// The start of the current world: its objects, navshapes, views and
// sub-worlds are prepared on the main thread while a start thread inserts the
// world's pending objects into the Sweep and Prune structure.
#include <atomic>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Refresh.h"
#include "engine/game/world/detail/WOR_Restart.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldBox.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/foundation/geometry/GEO.h"
#include "ui/binding/GUI.h"

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr SIZE_T kStartThreadStack = 0x4000;
constexpr uint8_t kLightKindDefault = 4;
// Bytes of merged geometry the world's static groups may take.
constexpr uint32_t kStaticGroupBudget = 4194304;
constexpr uint16_t kViewStartCamera = 0x1;
// Visual options read at preparation.
constexpr uint32_t kVisualOptionBoxExcluded = 1u << 2;
constexpr uint32_t kVisualOptionRenderTarget = 1u << 27;
// Objects with none of these identity bits are inactive, never visible and
// hidden at reset from the start.
constexpr OBJ_fl_Identity kLivingIdentities = 0x108670F8;
constexpr OBJ_fl_Status kDormantStatus = 0x00E0;

// What the start thread and the main thread share.
struct StartJob {
    WOR_cl_World* world;
    // Set with release once the start thread's work is over and read with acquire by the main
    // thread, which then sees all that the work wrote.
    std::atomic<uint8_t> done{0};
};

// The thread record carries the job's address as its user value. The body needs nothing else from
// the record, so WOR_fn_vStartWorld can also call it directly with a local one.
DWORD StartThreadBody(LPVOID parameter) {
    auto* record = static_cast<THR_cl_Thread*>(parameter);
    auto* job = reinterpret_cast<StartJob*>(record->m_ulUserValue);
    WOR_cl_World* world = job->world;
    BAS_st_Array<OBJ_cl_GameObject*>* pending = &world->m_stPendingBroadPhase;
    if (pending->m_ulCount) {
        for (uint32_t i = 0; i < pending->m_ulCount; ++i) {
            OBJ_cl_GameObject* o = *BAS_fn_pGetElement(pending, i);
            // Null entries and objects without a position are passed over; they are dropped with
            // the list, which is freed whole afterwards.
            if (o && (o->m_ulIdentity & OBJ_k_Id_Position)) WOR_fn_vAddToSweepAndPrune(o);
        }
        BAS_fn_vFreeArray(pending);
    }
    // The step runs even when nothing was pending.
    if (COL_g_poSweepAndPrune) COL_fn_vSweepAndPruneStep(COL_g_poSweepAndPrune);
    job->done.store(1, std::memory_order_release);
    return 0;
}

bool IsLive(const void* entry) { return entry && !WOR_fn_bIsHole(entry); }

// A network member (kind 1) whose linked objects begin with itself: it
// stands for its group and stays awake.
bool LeadsItsOwnGroup(OBJ_cl_GameObject* o) {
    if (o->m_ucKind != 1 || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return false;
    const OBJ_st_LinkedObjects* group = o->m_pstExtended->pstLinkedObjects;
    return group && group->uwObjectCount > 0 && group->apvEntries[0] == o;
}

WOR_cl_World* LoadedWorldOfKey(uint32_t key) {
    // Null stands for no key, no reader, a key the reader does not know, or an entry whose address
    // is still null; callers can't tell these apart.
    if (key == kNoKey || !BIG_g_pstReader) return nullptr;
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, key);
    return entry >= 0 ? static_cast<WOR_cl_World*>(BIG_g_pstReader->m_pstEntries[entry].m_pvAddress) : nullptr;
}

void ActivateEndPointNavshapes(WOR_cl_World* w) {
    WOR_st_ObjectTable* t = &w->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        auto* n = static_cast<NAV_st_Navshape*>(t->m_ppvData[i]);
        if (IsLive(n) && (n->m_uwFlags & NAV_k_NavshapeEndPoint)) NAV_fn_vActivateElementEndObjects(n);
    }
}

const MATH_st_Vector* PositionOf(OBJ_cl_GameObject* o) {
    // The position lives in one of two places: the translation of a full matrix, or a plain
    // vector. The result points into the object itself, so writing through it moves the object.
    if (!o || !o->m_pvTransform) return nullptr;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return &OBJ_fn_pstMatrix(o)->T;
    return OBJ_fn_pstPositionVector(o);
}

// The camera of the first viewport whose view starts at a placed camera
// goes to the first object of the settings pairs; that view becomes current.
void PlaceStartCamera(WOR_cl_World* w) {
    if (w->m_stObjectValuesB.m_ulCount == 0) return;
    // The position may be null here; the view is still made current below, and just the camera
    // move is skipped.
    const MATH_st_Vector* at = PositionOf(BAS_fn_pGetElement(&w->m_stObjectValuesB, 0)->poObject);
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        WOR_st_ViewportEntry* v = BAS_fn_pGetElement(&w->mst_Viewports, i);
        if (!v->pstView || !(v->pstView->m_uwFlags & kViewStartCamera)) continue;
        if (at && v->poCamera) {
            // PositionOf hands out a const pointer, but it aims at the camera's own transform, so
            // the cast lets the start position be written in place.
            if (MATH_st_Vector* camera = const_cast<MATH_st_Vector*>(PositionOf(v->poCamera))) *camera = *at;
        }
        GFX_fn_vSetCurrentView(v->pstView, v->pstView->m_pstCamera);
        return;
    }
}

}  // namespace

// The result goes to THR_fn_pCreateThread as its processor argument: 8 threads give 3, 4 give 3, 2
// give 1.
uint32_t WOR_fn_ulStartThreadProcessor(uint32_t threadCount) { return threadCount >= 4 ? 3 : 1; }

// ---- Preparing one object ---------------------------------------------------------------------

void WOR_fn_vPrepareObject(WOR_cl_World* world, OBJ_cl_GameObject* object, uint8_t included) {
    if (!world || !object) return;
    // This comes before the visual is looked up: a kind 3 object loses the bit, gets a null visual
    // below and so skips the light, render target and box merge steps.
    if (object->m_ucKind == 3 && (object->m_ulIdentity & OBJ_k_Id_Visual))
        OBJ_fn_vChangeIdentityFlags(object, object->m_ulIdentity & ~OBJ_k_Id_Visual);

    GFX_st_Visual* visual = (object->m_ulIdentity & OBJ_k_Id_Visual) ? object->m_pstVisual : nullptr;
    if (visual) {
        GFX_fn_vClearVisualLights(visual);
        if (!visual->m_pstModel || visual->m_pstModel->m_ucElementCount == 0)
            GFX_fn_vRefreshVisual(visual);
        if (visual->m_ulFlags & kVisualOptionRenderTarget) {
            // The list holds untyped pointers, hence the copy into a void pointer. Adding uniquely
            // keeps a visual that is prepared twice from being listed twice.
            void* entry = visual;
            BAS_fn_ulAddUnique(&world->m_stVisualList, &entry);
        }
    }

    OBJ_fn_vRebindEffectSet(object);

    const OBJ_fl_Identity id = object->m_ulIdentity;
    if ((id & OBJ_k_Id_WorldBox) && (included || !(object->m_uwStatus & OBJ_k_St_BoxFromContent))) {
        // The status bit is forced on for the box update, then this one bit goes back to its
        // former value. Other status bits the update may change are kept, which restoring the
        // whole word would undo.
        const OBJ_fl_Status kept = object->m_uwStatus;
        object->m_uwStatus = static_cast<OBJ_fl_Status>(kept | OBJ_k_St_BoxFromContent);
        OBJ_fn_vUpdateBoundingBox(object, 0);
        object->m_uwStatus = static_cast<OBJ_fl_Status>((object->m_uwStatus & ~OBJ_k_St_BoxFromContent) |
                                                        (kept & OBJ_k_St_BoxFromContent));
    }
    if ((id & OBJ_k_Id_WorldBox) && visual && !(visual->m_ulFlags & kVisualOptionBoxExcluded)) {
        const GEO_st_Box* box = WOR_fn_pGetObjectBox(object, false);
        // A box with its minimum above its maximum on an axis, such as min.x 1 and max.x -1,
        // encloses nothing and must not stretch the world box.
        if (box && box->stMin.x <= box->stMax.x && box->stMin.y <= box->stMax.y && box->stMin.z <= box->stMax.z)
            GEO_fn_vMergeBox(&world->m_stWorldBox, box);
    }
    // Both bits must be set, so the masked identity is compared with the pair; a plain non-zero
    // test would pass with either one.
    if ((id & (OBJ_k_Id_Sound | OBJ_k_Id_Extended)) == (OBJ_k_Id_Sound | OBJ_k_Id_Extended) && object->m_pstExtended &&
        object->m_pstExtended->pstSound)
        OBJ_fn_vClearSlotBackPointers(object->m_pstExtended->pstSound);
    // The identity is read from the object again instead of from the copy taken earlier, so the
    // calls in between are accounted for. The dormant bits are added to the present status,
    // leaving its other bits alone.
    if (!(object->m_ulIdentity & kLivingIdentities) && !LeadsItsOwnGroup(object))
        OBJ_fn_vChangeStatusFlags(object, static_cast<OBJ_fl_Status>(object->m_uwStatus | kDormantStatus));
}

// ---- Starting the current world ------------------------------------------------------------------

void WOR_fn_vStartWorld() {
    // The order matters: templates and includes come first because they can change or add objects,
    // preparation settles identities and statuses, the tables are built from those, and the
    // restart runs before the start thread exists.
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    if (manager) manager->m_poNextMainWorld = nullptr;
    const bool mainWorld = w->m_ulKind == 0;

    WOR_st_ObjectTable* objects = &w->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < objects->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(objects)[i].poObject;
        if (!IsLive(o)) continue;
        OBJ_fn_ucGetKeyId(o, w->m_ulKey);
        WOR_fn_vApplyLoadedOffset(o);
    }

    // Template instances take over their templates, each parent before its
    // children. Objects that join the world meanwhile are read afresh.
    for (uint32_t i = 0; i < objects->m_ulCount; ++i) {
        // The pair array is fetched again on each pass and the count is re-read by the loop, since
        // a join may change both.
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(objects)[i].poObject;
        if (!IsLive(o) || !(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate)) continue;
        OBJ_fn_vApplyTemplates(o);
        OBJ_fn_vUpdateObjectLinks(o);
    }

    // The quadtree is laid anew over the world's objects at the next link update.
    COL_fn_vRequestQuadTreeBounds(w);

    // A key whose world is not loaded is forgotten here, so later readers find either no key or
    // one that resolved at this point.
    if (w->m_ulFirstSubWorldKey != kNoKey && !LoadedWorldOfKey(w->m_ulFirstSubWorldKey)) w->m_ulFirstSubWorldKey = kNoKey;

    if (mainWorld)
        for (uint32_t i = 0; i < w->m_stIncludeKeys.m_ulCount; ++i)
            WOR_fn_vIncludeWorld(w, LoadedWorldOfKey(*BAS_fn_pGetElement(&w->m_stIncludeKeys, i)), 0, 1);

    WOR_st_ObjectTable* navshapes = &w->mo_NavshapeTable;
    // Null entries are turned into marked holes before the list is compacted; the hole counters
    // are then zeroed by hand to match the packed table.
    for (uint32_t i = 0; i < navshapes->m_ulCount; ++i)
        if (!navshapes->m_ppvData[i]) WOR_fn_vMarkFree(navshapes, i);
    ActivateEndPointNavshapes(w);
    GEO_fn_vCompactPointerList(navshapes);
    navshapes->m_ulHoleCount = 0;
    navshapes->m_ulHolesBelowThreshold = 0;

    OBJ_cl_GameObject* defaultObject = w->m_poWorldObject;
    // Each link is tested before it is followed. If the world object has no light of the default
    // kind, the global keeps the value it had.
    if (defaultObject && (defaultObject->m_ulIdentity & OBJ_k_Id_Light) &&
        (defaultObject->m_ulIdentity & OBJ_k_Id_Extended) && defaultObject->m_pstExtended &&
        defaultObject->m_pstExtended->pstLight && defaultObject->m_pstExtended->pstLight->m_ucKind == kLightKindDefault)
        GFX_g_pstDefaultLight = defaultObject->m_pstExtended->pstLight;

    for (uint32_t i = 0; i < objects->m_ulCount; ++i) {
        WOR_st_TablePair* slot = &WOR_fn_pstPairs(objects)[i];
        // The hole test comes first because a hole is a non-null marker that must not be followed
        // as an object.
        if (WOR_fn_bIsHole(slot->poObject)) continue;
        if (!slot->poObject) {
            WOR_fn_vMarkPairFree(objects, i);
            continue;
        }
        WOR_fn_vPrepareObject(w, slot->poObject, 0);
        // The table keeps its own copy of the identity, and preparation can change the original,
        // as when a kind 3 object loses its visual bit; a stale copy would disagree with the
        // object.
        slot->ulIdentity = slot->poObject->m_ulIdentity;
    }

    // This second pass runs with the table's objects prepared, unlike the first.
    ActivateEndPointNavshapes(w);

    for (void* entry : w->m_apvSlotRecords) {
        auto* record = static_cast<WOR_st_SlotRecord*>(entry);
        if (!record) continue;
        // Null places in a record are passed on as they are; WOR_fn_vPrepareObject returns at once
        // for them.
        for (uint32_t i = 0; i < record->m_uwObjectCount; ++i) WOR_fn_vPrepareObject(w, record->m_apoObjects[i], 0);
    }

    // The pairs are copied to the end of the first list while the second stays filled, as
    // PlaceStartCamera reads its first pair next.
    for (uint32_t i = 0; i < w->m_stObjectValuesB.m_ulCount; ++i)
        BAS_fn_ulPushValue(&w->m_stObjectValuesA, BAS_fn_pGetElement(&w->m_stObjectValuesB, i));
    PlaceStartCamera(w);

    for (uint32_t i = 0; i < 2; ++i) {
        // Gives 4.0 for index 0 and 2.0 for index 1; the global copy must follow the world's
        // values.
        w->m_afBandThresholds[i] = 4.0f - 2.0f * float(i);
        GFX_g_afDistanceThresholds[i] = w->m_afBandThresholds[i];
    }

    // Both rebuilds wait until preparation has set the dormant status and final identities of the
    // objects.
    WOR_fn_vRebuildActivationTables(w);
    WOR_fn_vRebuildVisibilityTables(w);
    WOR_fn_vLinkAllObjectsToLights(w);
    WOR_fn_vApplyWorldRenderSettings(w);
    if (w == WOR_g_pstCurrentWorld) WOR_fn_vForceFullRefresh(w);
    // The UI reads input slot 0 again, and the loaded UI packages are the
    // loaded addresses of their keys once more, so that a world loaded
    // next finds them.
    if (quarn::EngineZQV* ui = quarn::EngineZQV::Get()) ui->m_ucInputSlot = 0;
    quarn::RelinkLoadedPackages(quarn::EngineZQV::Get());
    // The start ends in the same reset as a restart, sub-worlds included. It must finish before
    // the thread is created: it resets the collision module and, for a main world, steps the Sweep
    // and Prune structure that the thread then fills.
    WOR_fn_vRestartWorld(w, 0, 1);
    WOR_fn_vComputeWorldBox(w);

    // The job lives on this stack frame, so the function may not return until the thread is
    // through with it.
    StartJob job;
    job.world = w;
    THR_cl_Thread* thread =
        THR_fn_pCreateThread(THR_k_PriorityAboveNormal, StartThreadBody, reinterpret_cast<uintptr_t>(&job),
                             WOR_fn_ulStartThreadProcessor(THR_g_ulThreadCount), kStartThreadStack);
    // A failed creation shows as a null handle in a record that still exists and is still released
    // below.
    if (!thread->m_hThread) {
        // No thread: its work runs here so that the world still starts whole.
        DBG_fn_vError("World start: the start thread could not be created; its work runs on the main thread\n");
        THR_cl_Thread self(reinterpret_cast<uintptr_t>(&job));
        StartThreadBody(&self);
    }

    // From here to the wait, this runs alongside the start thread, so it must stay away from the
    // pending list and the Sweep and Prune structure.
    DFX_fn_vPrepareWorldParticles(w);
    if (w->m_pvPhysicsLinks) COL_fn_vEnablePhysicsLinks(w->m_pvPhysicsLinks);

    while (!job.done.load(std::memory_order_acquire)) SwitchToThread();
    // The flag says the work is done, not that the thread has ended; waiting on the handle ensures
    // that before the record is released. When the work ran here, the flag is already set and
    // there is no handle to wait for.
    if (thread->m_hThread) WaitForSingleObject(thread->m_hThread, INFINITE);
    thread->vRelease();

    // With every object in place: the cube-map sets of the lights are asked
    // for, and the static objects that can share one draw are grouped.
    for (uint32_t i = 0; i < objects->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(objects)[i].poObject;
        if (IsLive(o)) LIG_fn_vRequestCubeMaps(OBJ_fn_pstGetLight(o));
    }
    // The budget of 4194304 bytes is 4 x 1024 x 1024, or 4 MiB.
    GRO_fn_vBuildStaticGroups(w, kStaticGroupBudget);

    // The restart left a main world's screen covered, and this fade uncovers it. A world without a
    // key, or with the exempt key, gets no fade from here.
    if (mainWorld && w->m_ulKey != kNoKey && w->m_ulKey != WOR_k_NoFadeWorldKey)
        GDRV_fn_vFadeScreen(0xFF000000u, 1.0f, 1.0f, GDRV_C_FadeIn);
    // Done for every kind of world, after the last step that touches its objects.
    OBJ_fn_vRebuildAllAIModelLists();
}
