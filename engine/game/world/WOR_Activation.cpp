// Activation, visibility and the object tables of a world: the incremental
// passes, the moves after a status change, the camera records and the
// buckets that the later frame tasks walk.
#include "engine/game/world/detail/WOR_Activation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/game/animation/ACT.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/rendering/vegetation/VGT_Field.h"

// DeletionRequest raises this when it puts a deferred deletion off. The accessor below returns its
// address, so a caller can clear the flag as well as read it.
uint8_t WOR_g_bObjectDeletionPending;

uint8_t* WOR_fn_pucObjectDeletionPending() { return &WOR_g_bObjectDeletionPending; }

// With no current world the answer is false, the same as for a world whose hold count is zero.
bool WOR_fn_bIsCurrentWorldHeld() { return WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ucHold != 0; }

namespace {

// Both bits are set and cleared together through this mask, which is why later tests can look at
// OBJ_k_Rt_Visible2 alone.
constexpr uint8_t k_Rt_Shown = OBJ_k_Rt_Visible | OBJ_k_Rt_Visible2;

// ---- Entries and the object's place in them -------------------------------------------------
void** FirstWord(WOR_st_ObjectTable* t, bool pairs, uint32_t i) {
    // A hole is marked in the first word of an entry, so reaching that word lets one set of code
    // handle both pair and pointer tables. The base pointer is read from the table at each call;
    // don't keep the result across a push into the same table, which may move the storage.
    return pairs ? reinterpret_cast<void**>(&WOR_fn_pstPairs(t)[i].poObject) : t->m_ppvData + i;
}

// One byte holds both slots: activity in the low nibble, visibility in the high one. A value of
// 0x21 means activity slot 1 and visibility slot 2.
uint8_t ActivitySlot(const OBJ_cl_GameObject* o) { return o->m_ucTableStates & 0x0F; }
uint8_t VisibilitySlot(const OBJ_cl_GameObject* o) { return o->m_ucTableStates >> 4; }
void SetActivitySlot(OBJ_cl_GameObject* o, uint8_t s) {
    // The high nibble is carried over, so an activity move leaves the visibility slot as it was. A
    // slot number has to fit in four bits.
    o->m_ucTableStates = static_cast<uint8_t>((o->m_ucTableStates & 0xF0) | (s & 0x0F));
}
void SetVisibilitySlot(OBJ_cl_GameObject* o, uint8_t s) {
    o->m_ucTableStates = static_cast<uint8_t>((o->m_ucTableStates & 0x0F) | (s << 4));
}

WOR_st_ObjectTable* ActivityTable(WOR_cl_World* w, uint8_t slot, bool* pairs) {
    *pairs = slot == WOR_k_SlotActive;
    // Only the active list stores pairs with a cached identity. Any slot other than active or
    // never falls through to the inactive list.
    if (slot == WOR_k_SlotActive) return &w->mo_ActiveGameObjectTable;
    if (slot == WOR_k_SlotNever) return &w->mo_NeverActiveGameObjectTable;
    return &w->mao_InactiveGameObjectTable;
}

WOR_st_ObjectTable* VisibilityTable(WOR_cl_World* w, uint8_t slot, bool* pairs) {
    *pairs = slot == WOR_k_SlotActive;
    if (slot == WOR_k_SlotActive) return &w->mo_VisibleGameObjectTable;
    if (slot == WOR_k_SlotNever) return &w->mo_NeverVisibleGameObjectTable;
    // For an object out of view the slot number is the band index itself; a number outside the
    // bands is treated as band 0.
    return &w->mao_InvisibleGameObjectTable[slot < WOR_k_InvisibleClassCount ? slot : 0];
}

void MarkHole(WOR_st_ObjectTable* t, bool pairs, uint32_t i) {
    if (pairs) WOR_fn_vMarkPairFree(t, i);
    else WOR_fn_vMarkFree(t, i);
}

// Takes the object's entry out of its activation list (a hole), index 0xFFFF.
void LeaveActivityTable(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    // The index is cleared before anything else, so a second call for the same object returns at
    // once. The slot nibble is left alone, because it is what tells which table the index belongs
    // to.
    const uint16_t i = o->m_uwActivationIndex;
    o->m_uwActivationIndex = 0xFFFF;
    if (i == 0xFFFF) return;
    bool pairs;
    WOR_st_ObjectTable* t = ActivityTable(w, ActivitySlot(o), &pairs);
    // The entry must still hold this object before it is marked. Without that test a stale index
    // could punch a hole over another object's entry.
    if (i < t->m_ulCount && *FirstWord(t, pairs, i) == o) MarkHole(t, pairs, i);
}

void LeaveVisibilityTable(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    const uint16_t i = o->m_uwVisibilityIndex;
    o->m_uwVisibilityIndex = 0xFFFF;
    if (i == 0xFFFF) return;
    bool pairs;
    WOR_st_ObjectTable* t = VisibilityTable(w, VisibilitySlot(o), &pairs);
    // Same check as on the activity side. The slot stays in place and the list keeps its length; a
    // later table pass closes the gap.
    if (i < t->m_ulCount && *FirstWord(t, pairs, i) == o) MarkHole(t, pairs, i);
}

void EnterActivityTable(WOR_cl_World* w, OBJ_cl_GameObject* o, uint8_t slot) {
    bool pairs;
    WOR_st_ObjectTable* t = ActivityTable(w, slot, &pairs);
    // The position returned by the push is kept on the object so that leaving needs no search. It
    // is stored in 16 bits and 0xFFFF stands for "in no list", so positions have to stay below
    // that value.
    const uint32_t i = pairs ? WOR_fn_ulPushPairIndex(t, o, o->m_ulIdentity) : WOR_fn_ulPushPointerIndex(t, o);
    o->m_uwActivationIndex = static_cast<uint16_t>(i);
    SetActivitySlot(o, slot);
}

void EnterVisibilityTable(WOR_cl_World* w, OBJ_cl_GameObject* o, uint8_t slot) {
    bool pairs;
    WOR_st_ObjectTable* t = VisibilityTable(w, slot, &pairs);
    const uint32_t i = pairs ? WOR_fn_ulPushPairIndex(t, o, o->m_ulIdentity) : WOR_fn_ulPushPointerIndex(t, o);
    o->m_uwVisibilityIndex = static_cast<uint16_t>(i);
    SetVisibilitySlot(o, slot);
}

void MoveActivity(WOR_cl_World* w, OBJ_cl_GameObject* o, uint8_t slot) {
    // Leaving has to come first: entering overwrites both the slot and the index, and the old
    // entry could then no longer be found.
    LeaveActivityTable(w, o);
    EnterActivityTable(w, o, slot);
}

void MoveVisibility(WOR_cl_World* w, OBJ_cl_GameObject* o, uint8_t slot) {
    LeaveVisibilityTable(w, o);
    EnterVisibilityTable(w, o, slot);
}

// ---- Components ------------------------------------------------------------------------------
void SetHidden(GFX_st_Visual* v, bool hidden) {
    const uint32_t flags = hidden ? (v->m_ulFlags | GFX_k_VisualHidden) : (v->m_ulFlags & ~GFX_k_VisualHidden);
    // The setter is called only when the flag really changes, since VisibleAction comes through
    // here for the same visual on pass after pass.
    if (flags != v->m_ulFlags) GFX_fn_vSetVisualFlags(v, flags);
}

// Showing, once the object has entered the visible table: a visual loses
// its hidden flag and gets its model's matrix count, an effect set restarts
// its running entries; an object that receives lights collects the lights
// touching it.
void Show(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) WOR_fn_vMakeVisualVisible(v, w, o);
    if (GFX_st_EffectSet* fx = WOR_fn_pstEffectSetOf(o)) WOR_fn_vMakeObjectVisible(o, fx, w);
}

// Hiding: a visual gets its hidden flag and loses its lights; an effect set
// frees its particle buffers.
void Hide(OBJ_cl_GameObject* o) {
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) WOR_fn_vHideVisual(v);
    if (GFX_st_EffectSet* fx = WOR_fn_pstEffectSetOf(o)) GFX_fn_vFreeFxParticleBuffers(fx);
}

void SetFade(OBJ_cl_GameObject* o, float value) {
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) GFX_fn_vSetVisualFade(v, value);
}

void AddWorldLight(WOR_cl_World* w, LIG_st_Light* l) {
    if (!l) return;
    // Linear search keeps a light from being listed twice when its object is activated again. Once
    // the array is full, further lights are not added.
    for (uint32_t i = 0; i < w->m_ulLightCount; ++i)
        if (w->m_apstLights[i] == l) return;
    if (w->m_ulLightCount < WOR_k_WorldLightCount) w->m_apstLights[w->m_ulLightCount++] = l;
}

void RemoveWorldLight(WOR_cl_World* w, LIG_st_Light* l) {
    for (uint32_t i = 0; i < w->m_ulLightCount; ++i) {
        if (w->m_apstLights[i] != l) continue;
        // The last light fills the gap, so the order of the array is not kept. The vacated last
        // place is set to null.
        w->m_apstLights[i] = w->m_apstLights[--w->m_ulLightCount];
        w->m_apstLights[w->m_ulLightCount] = nullptr;
        return;
    }
}

bool InRange(WOR_cl_World* w, OBJ_cl_GameObject* o, float margin) {
    return WOR_fn_bIsObjectInViewRange(w, o, WOR_fn_pstVisualOf(o), margin);
}

bool HasWorldBox(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume;
}

// ---- Buckets -----------------------------------------------------------------------------------
// Room for n pointers: a block that would overflow grows instead.
void EnsureBucketRoom(WOR_st_Buckets* b, uint32_t n) {
    if (n <= b->ulCapacity) return;
    // Capacity doubles until n fits: with 256 in place and 700 wanted it goes 512, then 1024. The
    // block may move, so bucket pointers taken earlier must not be used after this call.
    uint32_t capacity = b->ulCapacity ? b->ulCapacity : WOR_k_BucketBlockCapacity;
    while (capacity < n) capacity *= 2;
    b->ppoBlock = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvRealloc(b->ppoBlock, capacity * uint32_t(sizeof(void*))));
    b->ulCapacity = capacity;
}

void ClearBuckets(WOR_st_Buckets* b) {
    // Only starts and counts are reset. The pointer block and its capacity stay for reuse, and old
    // pointers in it are out of reach because every count is zero.
    std::memset(b->aulStart, 0, sizeof(b->aulStart));
    std::memset(b->aulCount, 0, sizeof(b->aulCount));
}

uint32_t PrefixStarts(WOR_st_Buckets* b) {
    uint32_t total = 0;
    for (uint32_t k = 0; k < WOR_k_BucketCount; ++k) {
        // Buckets lie back to back in one block. Counts of 3, 0, 2 give starts 0, 3, 3 and a
        // running total of 5; an empty bucket shares its start with the next one.
        b->aulStart[k] = total;
        total += b->aulCount[k];
    }
    return total;
}

// ---- Pass actions ----------------------------------------------------------------------------
// The deletion request shared by the activation passes: true when the entry
// was taken out for deletion or stays because the deletion was put off.
bool DeletionRequest(WOR_cl_World* w, OBJ_cl_GameObject* o, bool* keep) {
    // When this returns false, *keep has not been written, so callers may read it only after a
    // true result.
    if (!(o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested)) return false;
    if (o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteDeferred) {
        // A deferral lasts for one visit: the flag is dropped and the entry kept, and the next
        // visit that finds the request still set queues the object for deletion.
        o->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_DeleteDeferred);
        WOR_g_bObjectDeletionPending = 1;
        *keep = true;
        return true;
    }
    // The entry becomes a hole before the object joins the deletion list. The Active flag is not
    // touched here, which lets WOR_fn_vRemoveGameObject still run the deactivation.
    LeaveActivityTable(w, o);
    WOR_fn_ulPushPointer(&w->mo_DeleteGameObjectTable, o);
    *keep = false;
    return true;
}

bool ActiveAction(WOR_cl_World* w, OBJ_cl_GameObject* o, void* entry) {
    // The active table holds pairs, so the entry passed in can be read as one. The cached identity
    // is brought up to date before any decision, as later walks may read the cache rather than the
    // object.
    static_cast<WOR_st_TablePair*>(entry)->ulIdentity = o->m_ulIdentity;
    bool keep;
    if (DeletionRequest(w, o, &keep)) return keep;
    if (o->m_uwStatus & OBJ_k_St_Inactive) {
        // The move already turns the current entry into a hole, and the pass notices that by
        // itself. The object goes to the inactive list, where InactiveAction can bring it back,
        // not to the never-active one.
        MoveActivity(w, o, WOR_k_SlotInactive);
        WOR_fn_vDeactivateObject(o, w);
        return false;
    }
    // Reached only by objects that stay active and have no deletion request, so one visit queues
    // an object for deletion or for a box update, not both.
    if (o->m_ulIdentity & OBJ_k_Id_WorldBox) WOR_fn_ulPushPointer(&w->mo_UpdateAABoxGameObjectTable, o);
    return true;
}

bool InactiveAction(WOR_cl_World* w, OBJ_cl_GameObject* o, void*) {
    bool keep;
    if (DeletionRequest(w, o, &keep)) return keep;
    if (o->m_uwStatus & OBJ_k_St_Inactive) return true;
    WOR_fn_vActivateObject(w, o);
    // WOR_fn_vComputeActivation runs the active pass before this one, so an object woken here gets
    // its first ActiveAction in a later step.
    MoveActivity(w, o, WOR_k_SlotActive);
    return false;
}

bool NeverActiveAction(WOR_cl_World* w, OBJ_cl_GameObject* o, void*) {
    bool keep;
    // Status is deliberately not looked at: an object leaves this list for the active one through
    // WOR_fn_vChangeObjectTableState, not through a pass.
    if (DeletionRequest(w, o, &keep)) return keep;
    return true;
}

bool LeaveVisible(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    // Band 2 is the nearest of the invisible bands, the natural place for something that has just
    // gone out of range.
    MoveVisibility(w, o, 2);
    Hide(o);
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~k_Rt_Shown);
    return false;
}

bool VisibleAction(WOR_cl_World* w, OBJ_cl_GameObject* o, void* entry) {
    static_cast<WOR_st_TablePair*>(entry)->ulIdentity = o->m_ulIdentity;
    GFX_st_Visual* v = WOR_fn_pstVisualOf(o);
    // Leaving is tested with 1.05 and entering, in Band2Action, with 0.95. The gap between them
    // keeps an object at the border from switching tables on every pass.
    if (InRange(w, o, 1.05f)) {
        // Takes back a fade-out that had begun, for an object that returned to range before it
        // left the table.
        if (v) SetHidden(v, false);
        return true;
    }
    if (!v) return LeaveVisible(w, o);
    SetHidden(v, true);            // fades out first
    // While fading, the object keeps its place in the visible table. It moves to band 2 and is
    // torn down by Hide only on a visit that finds the fade value at zero.
    if (v->m_ucFadeB > 0) return true;
    return LeaveVisible(w, o);
}

bool Band2Action(WOR_cl_World* w, OBJ_cl_GameObject* o, void*) {
    if (InRange(w, o, 0.95f)) {
        MoveVisibility(w, o, WOR_k_SlotActive);
        Show(w, o);
        o->m_ucRuntimeFlags |= k_Rt_Shown;
        return false;
    }
    // Thresholds fall with the band number: beyond m_afBandThresholds[0] is band 0, between [0]
    // and [1] is band 1, and inside [1] but out of view is band 2.
    if (!InRange(w, o, w->m_afBandThresholds[1] * 1.05f)) {
        MoveVisibility(w, o, 1);
        return false;
    }
    return true;
}

bool Band1Action(WOR_cl_World* w, OBJ_cl_GameObject* o, void*) {
    // Bands are crossed one at a time. An object that suddenly comes close goes from 1 to 2 here
    // and becomes visible only when a later band 2 pass visits it.
    if (InRange(w, o, w->m_afBandThresholds[1] * 0.95f)) {
        MoveVisibility(w, o, 2);
        return false;
    }
    if (!InRange(w, o, w->m_afBandThresholds[0] * 1.05f)) {
        MoveVisibility(w, o, 0);
        return false;
    }
    return true;
}

bool Band0Action(WOR_cl_World* w, OBJ_cl_GameObject* o, void*) {
    // Band 0 has no outer limit, so the sole way out by range is inward.
    if (InRange(w, o, w->m_afBandThresholds[0] * 0.95f)) {
        MoveVisibility(w, o, 1);
        return false;
    }
    return true;
}

// Running a pass with this action still has an effect: the pass itself closes the holes in the
// table.
bool KeepAction(WOR_cl_World*, OBJ_cl_GameObject*, void*) { return true; }

void Pass(WOR_cl_World* w, WOR_st_ObjectTable* t, bool pairs, bool visibility, uint32_t percent,
          bool (*action)(WOR_cl_World*, OBJ_cl_GameObject*, void*)) {
    WOR_fn_vRunTablePass(w, t, pairs, visibility, percent, action, nullptr);
}

void RefreshFrozen(WOR_cl_World* w) {
    WOR_st_ObjectTable* t = &w->mo_ActiveGameObjectTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
        if (WOR_fn_bIsHole(e.poObject)) continue;
        OBJ_cl_GameObject* o = e.poObject;
        // While the world is frozen the activation passes don't run, so cached identities and
        // moving boxes are kept current by this plain walk. It neither closes holes nor moves the
        // table's cursor.
        e.ulIdentity = o->m_ulIdentity;
        if (HasWorldBox(o) && ((o->m_ulIdentity & OBJ_k_Id_LocalBox) || (o->m_uwStatus & OBJ_k_St_BoxFromContent)))
            OBJ_fn_vUpdateBoundingBox(o, 0);
    }
}

void SetRunsWhileFrozen(OBJ_cl_GameObject* o, bool on) {
    if (on) o->m_ucStateFlags |= OBJ_k_Sf_RunsWhileFrozen;
    else o->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_RunsWhileFrozen);
    // The visual carries the same state in bit 0x40 of its state word, so object and visual have
    // to be changed together.
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
        if (on) v->m_uwState |= 0x40;
        else v->m_uwState &= static_cast<uint16_t>(~0x40);
    }
}

void ApplyFreeze(WOR_cl_World* w) {
    // Request 2 ends the freeze. Active objects whose cached identity meets the mask lose their
    // permission to run while frozen, so the next freeze doesn't inherit it from them.
    if (w->m_ulFreezeRequest == 2 && w->m_ucFreezeMode) {
        WOR_st_ObjectTable* t = &w->mo_ActiveGameObjectTable;
        for (uint32_t i = 0; i < t->m_ulCount; ++i) {
            WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
            if (!WOR_fn_bIsHole(e.poObject) && (e.ulIdentity & w->m_ulFreezeMask)) SetRunsWhileFrozen(e.poObject, false);
        }
        w->m_ucFreezeMode = 0;
    } else if (w->m_ulFreezeRequest == 1 || w->m_ucFreezeMode) {
        for (uint32_t i = 0; i < w->m_stFreezeList.m_ulCount; ++i) {
            const WOR_st_FreezeEntry& e = *BAS_fn_pGetElement(&w->m_stFreezeList, i);
            // An entry with ucStop zero lets its object run on and any other value stops it.
            // Entries may carry no object, as WOR_fn_vFreezeWorld queues one even for a null
            // argument.
            if (e.poObject) SetRunsWhileFrozen(e.poObject, e.ucStop == 0);
        }
        w->m_ucFreezeMode = 1;
    }
    // Entries and request are used up in either case, so nothing is applied a second time.
    BAS_fn_vClearArray(&w->m_stFreezeList);
    w->m_ulFreezeRequest = 0;
}

void RebuildActivators(WOR_cl_World* w) {
    const uint32_t n = w->m_stObjectValuesA.m_ulCount;
    BAS_fn_vReserveAtLeast(&w->m_stActivators, n);
    // The count is set directly after the reserve, without pushing; the loop below then fills all
    // the fields of each element that the code uses.
    w->m_stActivators.m_ulCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        const WOR_st_ObjectValue& v = *BAS_fn_pGetElement(&w->m_stObjectValuesA, i);
        WOR_st_Activator& a = *BAS_fn_pGetElement(&w->m_stActivators, i);
        a.stPosition = *OBJ_fn_pGetPosition(v.poObject);
        a.fRadius = v.fValue;
        // The inverse spares later distance tests a division: radius 4 gives 1/16 = 0.0625. A
        // radius of zero gives 0 instead of dividing by zero.
        a.fInverseSquaredRadius = v.fValue != 0.0f ? 1.0f / (v.fValue * v.fValue) : 0.0f;
    }
}

// Every live object of the table (either entry size), in order.
template <class F> void ForEachLive(WOR_st_ObjectTable* t, bool pairs, F f) {
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        // Count and entry are read afresh at each step. The callback may release the object it is
        // given, as nothing touches that object afterwards.
        void* o = *FirstWord(t, pairs, i);
        if (!WOR_fn_bIsHole(o)) f(static_cast<OBJ_cl_GameObject*>(o));
    }
}

}  // namespace

// ---- The incremental pass ----------------------------------------------------------------------
void WOR_fn_vRunTablePass(WOR_cl_World* w, WOR_st_ObjectTable* t, bool pairs, bool visibility, uint32_t percent,
                          WOR_tdpfn_PassAction action, void* context) {
    // A sweep is spread over several calls. The read cursor and the mark, which is where the next
    // surviving entry goes, are taken from the table, so the call carries on where the last one
    // stopped.
    uint32_t i = t->m_ulReadCursor;
    uint32_t mark = t->m_ulHoleThreshold;
    // The extra 1 guarantees progress for small tables and low rates. With 10 entries at 20
    // percent the slice is 3; at 100 percent it is 11, enough to reach the end from any cursor
    // position.
    const uint64_t slice = uint64_t(t->m_ulCount) * percent / 100 + 1;
    const uint64_t stop = uint64_t(i) + slice;
    for (; i < t->m_ulCount && i < stop; ++i) {
        void** word = FirstWord(t, pairs, i);
        if (WOR_fn_bIsHole(*word)) continue;   // dropped: the slot below the mark gets overwritten
        auto* o = static_cast<OBJ_cl_GameObject*>(*word);
        // Holes made behind the mark lie in the part already packed and will outlive this sweep,
        // so they are counted apart from those the sweep removes. The table needs the current mark
        // to tell them apart.
        t->m_ulHoleThreshold = mark;            // removals made by the action count against it
        const bool stays = action(w, o, pairs ? static_cast<void*>(word) : context);
        word = FirstWord(t, pairs, i);          // the action may have grown another table, never this one
        if (WOR_fn_bIsHole(*word)) continue;
        if (!stays) {   // an action that let the entry go without marking it
            // Reached when the action returned false but left the entry live. Without the mark the
            // object would still be listed in a slot the sweep has given up.
            MarkHole(t, pairs, i);
            continue;
        }
        // Survivors slide down over holes. With A, hole, C, D: A stays in slot 0, C moves from 2
        // to 1, D from 3 to 2, and the mark ends at 3, the new count.
        if (i != mark) {
            if (pairs) WOR_fn_pstPairs(t)[mark] = WOR_fn_pstPairs(t)[i];
            else t->m_ppvData[mark] = t->m_ppvData[i];
            // The slot left behind is a hole; the one filled was one: the count holds.
            *word = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(*word) | 1u);
            // The object's stored index must follow its entry, or the next Leave call would look
            // in the wrong slot and leave the entry behind.
            if (visibility) o->m_uwVisibilityIndex = static_cast<uint16_t>(mark);
            else o->m_uwActivationIndex = static_cast<uint16_t>(mark);
        }
        ++mark;
    }
    if (i >= t->m_ulCount) {
        // The sweep reached the end, so everything from the mark on is surplus and is cut off. The
        // holes left are those made below the mark during the sweep; the next call starts again at
        // the front.
        t->m_ulCount = mark;
        t->m_ulHoleCount = t->m_ulHolesBelowThreshold;
        t->m_ulHolesBelowThreshold = 0;
        t->m_ulReadCursor = 0;
        t->m_ulHoleThreshold = 0;
    } else {
        // Stopped in mid-sweep: the count is unchanged, and the slots between mark and cursor are
        // all holes until a later call goes on.
        t->m_ulReadCursor = i;
        t->m_ulHoleThreshold = mark;
    }
}

// ---- Activation ----------------------------------------------------------------------------------
void WOR_fn_vActivateObject(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    // Objects flagged out of the broad phase are skipped here and again in
    // WOR_fn_vDeactivateObject, so insertion and removal stay paired.
    if (HasWorldBox(o) && !(o->m_uwStatus & OBJ_k_St_OutOfBroadPhase)) {
        if ((o->m_ulIdentity & OBJ_k_Id_LocalBox) || (o->m_uwStatus & OBJ_k_St_BoxFromContent))
            OBJ_fn_vUpdateBoundingBox(o, 0);
        // Once the pending array has storage, objects are gathered there instead of being inserted
        // one by one. WOR_fn_vRebuildActivationTables reserves it before it activates a whole
        // world.
        if (w->m_stPendingBroadPhase.m_pvData) BAS_fn_ulPushValue(&w->m_stPendingBroadPhase, &o);
        else WOR_fn_vAddToSweepAndPrune(o);
    }
    if (o->m_ulIdentity & OBJ_k_Id_Light) AddWorldLight(w, OBJ_fn_pstGetLight(o));
    // An object with collision but no dynamics is given a dynamics object on activation. If
    // neither source yields a model, it goes on without one.
    if (!(o->m_ulIdentity & OBJ_k_Id_Dynamics) && (o->m_ulIdentity & OBJ_k_Id_CollisionObject)) {
        // The collision model's own dynamics model, else one built from the
        // skeleton and the collision shapes.
        PHY_st_DynamicsModel* model = PHY_fn_pGetCollisionDynamicsModel(o->m_pstCollisionObject);
        if (!model) model = PHY_fn_poNewDefaultDynamicsModel(o);
        if (model) OBJ_fn_vSetDynamics(o, PHY_fn_poNewDynamicsObject(model));
    }
    // A rigid dynamics record starts (and is built at the next fetch) through
    // the queue, as deactivation restarts it.
    if (OBJ_fn_pGetDynamics(o)) {
        OBJ_cl_GameObject* argument = o;
        PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandObjectDeactivated, &argument, sizeof(argument));
    }
    if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) {
        GFX_st_Visual* v = WOR_fn_pstVisualOf(o);
        // The matrix count is brought in line with the model before the animation starts with no
        // requests.
        if (v && v->m_pstModel) GFX_fn_vSetVisualElementMatrixCount(v, v->m_pstModel->m_ucElementCount);
        a->m_uwRequestHead = a->m_uwRequestTail = 0xFFFF;
    }
    // WOR_fn_vRemoveGameObject goes by this flag, not by the table slot, when it decides whether a
    // deactivation is still owed.
    o->m_ucRuntimeFlags |= OBJ_k_Rt_Active;
}

void WOR_fn_vDeactivateObject(OBJ_cl_GameObject* o, WOR_cl_World* w) {
    // Undoes the activation steps but leaves the tables alone; moving the entry is the caller's
    // task, before or after this call.
    if (HasWorldBox(o) && !(o->m_uwStatus & OBJ_k_St_OutOfBroadPhase)) OBJ_fn_vRemoveFromSweepAndPrune(o);
    if (o->m_ulIdentity & OBJ_k_Id_Light) RemoveWorldLight(w, OBJ_fn_pstGetLight(o));
    OBJ_st_Extended* e = WOR_fn_pstExtendedOf(o);
    // Sounds are stopped only for a sound source that is playing, and only if the sound engine has
    // started.
    if (e && (o->m_ulIdentity & OBJ_k_Id_Sound) && o->m_ucKind == OBJ_k_Kind_SoundSource && e->pstSound &&
        e->pstSound->m_uwPlaying && SND_fn_bEngineStarted())
        SND_fn_vStopObjectSounds(o, 0.0f, 0);
    if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) a->m_uwRequestHead = a->m_uwRequestTail = 0xFFFF;
    // The physics side hears of every deactivation; a rigid body is put to rest.
    PHY_fn_vRestDynamics(OBJ_fn_pGetDynamics(o));
    OBJ_cl_GameObject* argument = o;
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandObjectDeactivated, &argument, sizeof(argument));
    if (e && (o->m_ulIdentity & OBJ_k_Id_OverlapList) && e->ppoOverlaps) {
        // Links to the other objects are cleared while the overlap list still exists; only then is
        // the list itself freed.
        OBJ_fn_vClearOverlapLinks(o);
        OBJ_fn_vFreeOverlapList(o);
    }
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_Active);
}

void WOR_fn_vChangeObjectTableState(WOR_cl_World* w, OBJ_cl_GameObject* o, uint16_t previous, uint8_t fade) {
    const uint16_t s = o->m_uwStatus;
    // The new status must already be on the object and the old one is passed in. Equal values mean
    // there is nothing to do.
    if (s == previous) return;
    const bool visibleKind = (o->m_ulIdentity & WOR_k_VisibleKinds) != 0;

    // Always-active wins over inactive when both bits are set.
    if (s & OBJ_k_St_AlwaysActive) {
        if (ActivitySlot(o) != WOR_k_SlotActive) {
            WOR_fn_vActivateObject(w, o);
            MoveActivity(w, o, WOR_k_SlotActive);
        }
    } else if (s & OBJ_k_St_Inactive) {
        if (ActivitySlot(o) == WOR_k_SlotActive) {
            // An explicit change takes effect at once and parks the object in the never-active
            // list, while ActiveAction, finding the same bit during a pass, uses the inactive
            // list.
            MoveActivity(w, o, WOR_k_SlotNever);
            WOR_fn_vDeactivateObject(o, w);
        } else if (ActivitySlot(o) != WOR_k_SlotNever) {
            MoveActivity(w, o, WOR_k_SlotNever);
        }
    }

    if (visibleKind && (s & OBJ_k_St_AlwaysVisible)) {
        // The flag test keeps Show from running again on an object that is already shown. As with
        // activity, always-visible wins over never-visible.
        if (!(o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2)) {
            MoveVisibility(w, o, WOR_k_SlotActive);
            Show(w, o);
            o->m_ucRuntimeFlags |= k_Rt_Shown;
        }
        if (fade) SetFade(o, 1.0f);
    } else if (visibleKind && (s & OBJ_k_St_NeverVisible)) {
        if (VisibilitySlot(o) == WOR_k_SlotActive) {
            MoveVisibility(w, o, WOR_k_SlotNever);
            Hide(o);
            o->m_ucRuntimeFlags &= static_cast<uint8_t>(~k_Rt_Shown);
        } else if (VisibilitySlot(o) != WOR_k_SlotNever) {
            MoveVisibility(w, o, WOR_k_SlotNever);
        }
        // With fade set, the visual jumps straight to its final value, 0 here and 1 in the branch
        // above. Otherwise the fade value is left as it is.
        if (fade) SetFade(o, 0.0f);
    }

    // Handles the inactive bit being cleared. The slot is read again because the always-active
    // branch may already have moved and activated the object, which must not happen twice. An
    // object in the inactive list is left to InactiveAction.
    if ((previous & OBJ_k_St_Inactive) && !(s & OBJ_k_St_Inactive) && ActivitySlot(o) == WOR_k_SlotNever) {
        WOR_fn_vActivateObject(w, o);
        MoveActivity(w, o, WOR_k_SlotActive);
    }
    if (visibleKind && (previous & OBJ_k_St_NeverVisible) && !(s & OBJ_k_St_NeverVisible) &&
        VisibilitySlot(o) == WOR_k_SlotNever) {
        // Shown at once without a range test; if it is too far away, VisibleAction takes it out
        // again on a later visit.
        MoveVisibility(w, o, WOR_k_SlotActive);
        Show(w, o);
        SetFade(o, 1.0f);
        o->m_ucRuntimeFlags |= k_Rt_Shown;
    }
}

void WOR_fn_vComputeActivation(WOR_cl_World* w) {
    // The visible buckets count as stale from here until WOR_fn_vUpdateVisibleTables has refilled
    // them.
    w->m_ucBucketsReady = 0;
    WOR_fn_vClearTaskTables(w);
    // Applied before the mode is tested, so a freeze or its end takes hold within this same step.
    if (w->m_ulFreezeRequest || w->m_ucFreezeMode) ApplyFreeze(w);
    if (w->m_ucFreezeMode) {
        RefreshFrozen(w);
        // In a frozen world no pass runs, so no deletion is queued and no object changes its
        // activation list in this step.
        return;
    }
    RebuildActivators(w);
    Pass(w, &w->mo_ActiveGameObjectTable, true, false, WOR_k_RateActive, ActiveAction);
    Pass(w, &w->mao_InactiveGameObjectTable, false, false, WOR_k_RateInactive, InactiveAction);
    Pass(w, &w->mo_NeverActiveGameObjectTable, false, false, WOR_k_RateNeverActive, NeverActiveAction);
}

void WOR_fn_vClearTaskTables(WOR_cl_World* w) {
    // Both lists carry the work of a single step and must be empty before the passes push into
    // them.
    WOR_fn_vEmptyTable(&w->mo_DeleteGameObjectTable);
    WOR_fn_vEmptyTable(&w->mo_UpdateAABoxGameObjectTable);
}

void WOR_fn_vDeleteGameObjects(WOR_cl_World* w) {
    WOR_st_ObjectTable* t = &w->mo_DeleteGameObjectTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        void* o = t->m_ppvData[i];
        if (WOR_fn_bIsHole(o)) continue;
        // The object already left its activation list when it was queued, so the second attempt
        // inside finds index 0xFFFF and does nothing. The last reference may go here, so only the
        // list slot is touched afterwards.
        WOR_fn_vRemoveGameObject(static_cast<OBJ_cl_GameObject*>(o), w);
        WOR_fn_vMarkFree(t, i);
    }
    WOR_fn_vEmptyTable(t);
}

void WOR_fn_vUpdateAABoxes(WOR_cl_World* w) {
    ForEachLive(&w->mo_UpdateAABoxGameObjectTable, false, [](OBJ_cl_GameObject* o) {
        // Everything with a world box is queued, but only boxes that come from a local box or from
        // content need to be computed anew.
        if ((o->m_ulIdentity & OBJ_k_Id_LocalBox) || (o->m_uwStatus & OBJ_k_St_BoxFromContent))
            OBJ_fn_vUpdateBoundingBox(o, 0);
    });
    WOR_fn_vEmptyTable(&w->mo_UpdateAABoxGameObjectTable);
}

void WOR_fn_vActivationStep(WOR_cl_World* w) {
    // The order matters: this call fills the two work lists, the next two use them up. Deletions
    // go first, so boxes are updated for what is left in the world.
    WOR_fn_vComputeActivation(w);
    WOR_fn_vDeleteGameObjects(w);
    WOR_fn_vUpdateAABoxes(w);
}

// ---- Buckets -------------------------------------------------------------------------------------
namespace {
// The mask is worked out once per object and kept, so the counting and filling loops agree on
// bucket membership.
struct Tagged {
    OBJ_cl_GameObject* po;
    uint32_t ulMask;
};

uint32_t CategoryMask(const WOR_cl_World* w, OBJ_cl_GameObject* o, uint32_t id) {
    uint32_t m = 0;
    const uint16_t s = o->m_uwStatus;
    if (id & OBJ_k_Id_Dynamics) {
        m |= 1u << WOR_k_CatDynamics;
        // Moving dynamics is a subset of dynamics: such an object sits in both buckets, while a
        // static or inactive one sits only in the first.
        if (!(s & (OBJ_k_St_Static | OBJ_k_St_Inactive))) m |= 1u << WOR_k_CatMovingDynamics;
    }
    if (id & OBJ_k_Id_Light) m |= 1u << WOR_k_CatLights;
    if (id & OBJ_k_Id_SequenceList) m |= 1u << WOR_k_CatSequences;
    if (id & OBJ_k_Id_NavObject) m |= 1u << WOR_k_CatNavigation;
    if (id & OBJ_k_Id_Animation) m |= 1u << WOR_k_CatAnimation;
    if (id & OBJ_k_Id_Sound) m |= 1u << WOR_k_CatSound;
    // Freezing holds back the AI categories only; in the other buckets a frozen object still
    // appears.
    const bool runs = !w->m_ucFreezeMode || (o->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen);
    if ((id & OBJ_k_Id_AIInstance) && runs) {
        // The driven bucket and the ordinary AI bucket exclude each other. An instance with a game
        // struct that is not driven sets two bits, AI and AI game struct.
        if (s & OBJ_k_St_AIDriven) {
            m |= 1u << WOR_k_CatAIDriven;
        } else {
            m |= 1u << WOR_k_CatAI;
            if (id & OBJ_k_Id_GameStruct) m |= 1u << WOR_k_CatAIGameStruct;
        }
    }
    if (id & OBJ_k_Id_EffectSet) m |= 1u << WOR_k_CatEffects;
    if (id & OBJ_k_Id_ViewComponent) m |= 1u << WOR_k_CatViews;
    if (id & OBJ_k_Id_Particles) m |= 1u << WOR_k_CatParticles;
    return m;
}

// The AI pass runs objects in falling priority (the instance's priority byte).
int ComparePriority(const void* a, const void* b) {
    const OBJ_cl_GameObject* oa = *static_cast<OBJ_cl_GameObject* const*>(a);
    const OBJ_cl_GameObject* ob = *static_cast<OBJ_cl_GameObject* const*>(b);
    const int pa = oa->m_pstAIInstance ? oa->m_pstAIInstance->m_ucPriority : 0;
    const int pb = ob->m_pstAIInstance ? ob->m_pstAIInstance->m_ucPriority : 0;
    // A positive result puts b first: with a at 10 and b at 30 the difference is 20. Objects
    // without an AI instance count as priority 0, and qsort gives no fixed order among equals.
    return pb - pa;
}
}  // namespace

void WOR_fn_vUpdateGameObjectTable(WOR_cl_World* w) {
    WOR_st_Buckets* b = &w->m_stCategoryBuckets;
    // Cleared before the early return, so an empty active table leaves empty buckets and not those
    // of the last frame.
    ClearBuckets(b);
    WOR_st_ObjectTable* t = &w->mo_ActiveGameObjectTable;
    if (t->m_ulCount == 0) return;
    MEM_fn_vLockScratch();
    // Sized by the full count, holes included, so the live objects fit. The scratch stack stays
    // locked until the memory is popped, and the early return above comes before the lock.
    auto* tagged = static_cast<Tagged*>(MEM_fn_pvStackPush(t->m_ulCount * uint32_t(sizeof(Tagged))));
    uint32_t n = 0;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        const WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
        if (WOR_fn_bIsHole(e.poObject)) continue;
        const uint32_t mask = CategoryMask(w, e.poObject, e.poObject->m_ulIdentity);
        tagged[n++] = {e.poObject, mask};
        for (uint32_t k = 0; k < WOR_k_CategoryCount; ++k)
            if (mask & (1u << k)) ++b->aulCount[k];
    }
    const uint32_t total = PrefixStarts(b);
    if (total) {
        EnsureBucketRoom(b, total);
        // One scan per category keeps the table's order inside each bucket. The prefix starts make
        // the ranges meet exactly, so no bucket writes into the next.
        for (uint32_t k = 0; k < WOR_k_CategoryCount; ++k) {
            uint32_t at = b->aulStart[k];
            for (uint32_t i = 0; i < n; ++i)
                if (tagged[i].ulMask & (1u << k)) b->ppoBlock[at++] = tagged[i].po;
        }
    }
    MEM_fn_ulStackPop(tagged);
    MEM_fn_vUnlockScratch();
}

void WOR_fn_vUpdateAIObjectTable(WOR_cl_World* w) {
    WOR_st_Buckets* b = &w->m_stCategoryBuckets;
    // Needs the buckets of WOR_fn_vUpdateGameObjectTable and sorts two of them in place. The AI
    // game struct bucket keeps table order.
    for (uint32_t k : {uint32_t(WOR_k_CatAI), uint32_t(WOR_k_CatAIDriven)})
        if (b->aulCount[k] > 1) std::qsort(b->ppoBlock + b->aulStart[k], b->aulCount[k], sizeof(void*), ComparePriority);
}

void WOR_fn_vUpdateVisibleTables() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    WOR_st_Buckets* b = &w->m_stVisibleBuckets;
    ClearBuckets(b);
    WOR_st_ObjectTable* t = &w->mo_VisibleGameObjectTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        const WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
        if (WOR_fn_bIsHole(e.poObject)) continue;
        // Counting and filling both go by the cached identity, not the object's own, so a changed
        // identity shows up here only after VisibleAction or WOR_fn_vRefreshCachedIdentities has
        // copied it.
        if (e.ulIdentity & OBJ_k_Id_Visual) ++b->aulCount[WOR_k_VisVisuals];
        if (e.ulIdentity & OBJ_k_Id_EffectSet) ++b->aulCount[WOR_k_VisEffects];
        if (e.ulIdentity & OBJ_k_Id_Particles) ++b->aulCount[WOR_k_VisParticles];
    }
    EnsureBucketRoom(b, PrefixStarts(b));
    // The order has to match the WOR_k_Vis bucket numbers, because the same k selects both the bit
    // and the bucket counted above.
    const uint32_t bits[3] = {OBJ_k_Id_Visual, OBJ_k_Id_EffectSet, OBJ_k_Id_Particles};
    for (uint32_t k = 0; k < 3; ++k) {
        if (!b->aulCount[k]) continue;
        uint32_t at = b->aulStart[k];
        for (uint32_t i = 0; i < t->m_ulCount; ++i) {
            const WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
            if (!WOR_fn_bIsHole(e.poObject) && (e.ulIdentity & bits[k])) b->ppoBlock[at++] = e.poObject;
        }
    }
    // Raised last, when the block is complete. A world with nothing visible also counts as ready,
    // with empty buckets.
    w->m_ucBucketsReady = 1;
}

// ---- Cameras and visibility ----------------------------------------------------------------------
void WOR_fn_vUpdateCameraRecords(WOR_cl_World* w) {
    const uint32_t n = w->mst_Viewports.m_ulCount;
    for (uint32_t i = 0; i < n && i < WOR_k_CameraRecordCount; ++i) {
        WOR_st_CameraRecord& c = w->m_astCameras[i];
        GFX_st_View* v = BAS_fn_pGetElement(&w->mst_Viewports, i)->pstView;
        if (!v || !(w->m_ulDrawnViewportMask & (1u << i))) {
            // A missing or undrawn view gets range zero and a huge inverse. Its position,
            // direction and movement values stay as they were last drawn.
            c.fRange = 0.0f;
            c.fInverseSquaredRange = 1e20f;
            continue;
        }
        const MATH_st_Matrix* m = v->m_pstCamera->m_pstMatrix;
        const MATH_st_Vector p = m->T, f = m->Y;
        const float dx = p.x - c.stPosition.x, dy = p.y - c.stPosition.y, dz = p.z - c.stPosition.z;
        float mv = dx * dx + dy * dy + dz * dz;
        // Movement is a squared distance that rises at once but decays slowly: after 10, a still
        // camera gives 7, then 4.9. It is then held between 0 and 100.
        if (mv < c.fMovement) mv = c.fMovement * 0.7f + mv * 0.3f;
        c.fMovement = mv < 0.0f ? 0.0f : mv > 100.0f ? 100.0f : mv;
        // For unit vectors this is 0 when the direction is unchanged and 2 when it is reversed. It
        // is smoothed in the same way as the movement.
        float r = 1.0f - (c.stForward.x * f.x + c.stForward.y * f.y + c.stForward.z * f.z);
        if (r < c.fTurn) r = r * 0.3f + c.fTurn * 0.7f;
        c.fTurn = r < 0.0f ? 0.0f : r > 2.0f ? 2.0f : r;
        // Stored only now, since the differences above need the previous position and direction.
        c.stPosition = p;
        c.stForward = f;
        const float fov = v->m_pstCamera->m_fFieldOfView;
        c.fFieldOfView = fov;
        const float t = std::tan(fov * 0.5f);
        c.fProjectionFactor = t * t;
        // A field of view of 90 degrees is the reference. At 45 degrees the factor is 2 squared,
        // so the range grows fourfold; wider views are held at 1 and never shorten the range.
        float zoom = fov > 0.0f ? (1.5707964f / fov) * (1.5707964f / fov) : 1.0f;
        if (zoom < 1.0f) zoom = 1.0f;
        const float far = GFX_fn_fCameraClampedFar(v->m_pstCamera);
        c.fRange = far * zoom;
        c.fInverseSquaredRange = c.fRange != 0.0f ? 1.0f / (c.fRange * c.fRange) : 1e20f;
    }
}

void WOR_fn_vVisibility() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    WOR_fn_vUpdateCameraRecords(w);
    Pass(w, &w->mo_VisibleGameObjectTable, true, true, WOR_k_RateVisible, VisibleAction);
    // Nearest band first: an object moving inward lands in a list whose pass is already over and
    // so climbs one band per frame, while one moving outward may be visited again in the same
    // frame.
    Pass(w, &w->mao_InvisibleGameObjectTable[2], false, true, WOR_k_RateBand2, Band2Action);
    Pass(w, &w->mao_InvisibleGameObjectTable[1], false, true, WOR_k_RateBand1, Band1Action);
    Pass(w, &w->mao_InvisibleGameObjectTable[0], false, true, WOR_k_RateBand0, Band0Action);
    Pass(w, &w->mo_NeverVisibleGameObjectTable, false, true, WOR_k_RateNeverVisible, KeepAction);
}

void WOR_fn_vFullRefresh() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    WOR_fn_vUpdateCameraRecords(w);
    RebuildActivators(w);
    Pass(w, &w->mao_InactiveGameObjectTable, false, false, 100, InactiveAction);
    // The first round may only finish a sweep left half done. An object in band 0 missed by it
    // still needs three moves, to 1, to 2 and to visible, which makes four rounds.
    for (int k = 0; k < 4; ++k) {
        Pass(w, &w->mo_VisibleGameObjectTable, true, true, 100, VisibleAction);
        Pass(w, &w->mao_InvisibleGameObjectTable[2], false, true, 100, Band2Action);
        Pass(w, &w->mao_InvisibleGameObjectTable[1], false, true, 100, Band1Action);
        Pass(w, &w->mao_InvisibleGameObjectTable[0], false, true, 100, Band0Action);
    }
    Pass(w, &w->mo_NeverActiveGameObjectTable, false, false, 100, NeverActiveAction);
    Pass(w, &w->mo_NeverVisibleGameObjectTable, false, true, 100, KeepAction);
    ForEachLive(&w->mo_VisibleGameObjectTable, true, [](OBJ_cl_GameObject* o) {
        if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
            // Whatever is in the visible table at the end appears at full strength with no
            // fade-in, including visuals that VisibleAction had just begun to fade out.
            GFX_fn_vSetVisualFade(v, 1.0f);
            SetHidden(v, false);
        }
    });
}

void WOR_fn_vRefreshCachedIdentities(WOR_cl_World* w) {
    for (WOR_st_ObjectTable* t : {&w->mo_ActiveGameObjectTable, &w->mo_VisibleGameObjectTable})
        for (uint32_t i = 0; i < t->m_ulCount; ++i) {
            WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
            // Brings the copies in the pair tables up to date at once, where an identity changed
            // since the passes last visited the object.
            if (!WOR_fn_bIsHole(e.poObject)) e.ulIdentity = e.poObject->m_ulIdentity;
        }
}

// ---- Rebuilds at world start -------------------------------------------------------------------
namespace {
void UnbindFromLists(OBJ_cl_GameObject* o) {
    if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) {
        ACT_fn_vResetObjectActions(a);
    }
}
}  // namespace

void WOR_fn_vRebuildActivationTables(WOR_cl_World* w) {
    // Deactivation runs while the active table is still intact. It takes objects out of the broad
    // phase and the light list, so that activating them again below adds them once.
    ForEachLive(&w->mo_ActiveGameObjectTable, true, [w](OBJ_cl_GameObject* o) { WOR_fn_vDeactivateObject(o, w); });
    for (WOR_st_ObjectTable* t :
         {&w->mo_ActiveGameObjectTable, &w->mao_InactiveGameObjectTable, &w->mo_NeverActiveGameObjectTable}) {
        const bool pairs = t == &w->mo_ActiveGameObjectTable;
        ForEachLive(t, pairs, [](OBJ_cl_GameObject* o) {
            // A leftover index would point into a list that is about to be emptied and refilled.
            // The release comes last because it gives up the reference this list held.
            o->m_uwActivationIndex = 0xFFFF;
            UnbindFromLists(o);
            OBJ_fn_vReleaseGameObject(o, 0);
        });
        WOR_fn_vEmptyTable(t);
    }
    RebuildActivators(w);
    WOR_st_ObjectTable* all = &w->mo_AllGameObjectTable;
    if (w->m_stObjectValuesA.m_ulCount == 0)
        BAS_fn_vReserveAtLeast(&w->m_stPendingBroadPhase, all->m_ulCount - all->m_ulHoleCount + 1);
    ForEachLive(all, true, [w](OBJ_cl_GameObject* o) {
        // Replaces the reference released above: each object in an activation list is held once
        // for it.
        OBJ_fn_vAddReference(o);
        if (o->m_uwStatus & OBJ_k_St_Inactive) {
            EnterActivityTable(w, o, WOR_k_SlotNever);
        } else {
            WOR_fn_vActivateObject(w, o);
            EnterActivityTable(w, o, WOR_k_SlotActive);
        }
    });
}

void WOR_fn_vRebuildVisibilityTables(WOR_cl_World* w) {
    // Effects and lights are torn down while the visible table can still be walked.
    ForEachLive(&w->mo_VisibleGameObjectTable, true, [](OBJ_cl_GameObject* o) { Hide(o); });
    WOR_st_ObjectTable* lists[5] = {&w->mo_VisibleGameObjectTable, &w->mao_InvisibleGameObjectTable[0],
                                    &w->mao_InvisibleGameObjectTable[1], &w->mao_InvisibleGameObjectTable[2],
                                    &w->mo_NeverVisibleGameObjectTable};
    for (WOR_st_ObjectTable* t : lists) {
        const bool pairs = t == &w->mo_VisibleGameObjectTable;
        ForEachLive(t, pairs, [pairs](OBJ_cl_GameObject* o) {
            UnbindFromLists(o);
            o->m_uwVisibilityIndex = 0xFFFF;
            // Only entries of the visible table carry the shown bits, so the other lists have
            // nothing to clear.
            if (pairs) o->m_ucRuntimeFlags &= static_cast<uint8_t>(~k_Rt_Shown);
            OBJ_fn_vReleaseGameObject(o, 0);
        });
        WOR_fn_vEmptyTable(t);
    }
    WOR_fn_vUpdateCameraRecords(w);
    ForEachLive(&w->mo_AllGameObjectTable, true, [w](OBJ_cl_GameObject* o) {
        // Objects of other kinds take no visibility entry and no reference for one;
        // WOR_fn_vRemoveGameObject makes the same test before it releases.
        if (!(o->m_ulIdentity & WOR_k_VisibleKinds)) return;
        OBJ_fn_vAddReference(o);
        if (o->m_uwStatus & OBJ_k_St_NeverVisible) {
            EnterVisibilityTable(w, o, WOR_k_SlotNever);
            return;
        }
        // Plain 1.0 without a margin, as there is no earlier state here to protect from flicker.
        if (InRange(w, o, 1.0f)) {
            EnterVisibilityTable(w, o, WOR_k_SlotActive);
            Show(w, o);
            SetFade(o, 1.0f);
            o->m_ucRuntimeFlags |= k_Rt_Shown;
            return;
        }
        // Tested from the far side: outside threshold 0 gives band 0, outside threshold 1 gives
        // band 1, anything nearer gives 2. This places the object directly instead of band by
        // band.
        const uint8_t band = !InRange(w, o, w->m_afBandThresholds[0]) ? 0 : !InRange(w, o, w->m_afBandThresholds[1]) ? 1 : 2;
        EnterVisibilityTable(w, o, band);
        Hide(o);
        SetFade(o, 0.0f);
        o->m_ucRuntimeFlags &= static_cast<uint8_t>(~k_Rt_Shown);
    });
}

// ---- Freeze and drawn viewports -------------------------------------------------------------------
void WOR_fn_vFreezeWorld(WOR_cl_World* w, uint8_t on, OBJ_cl_GameObject* o, uint32_t mask) {
    // The project's main world is never frozen.
    const WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    if (manager && w->m_ulKey != 0xFFFFFFFFu && w->m_ulKey == manager->m_ulDefaultWorldKey) return;
    if (w->m_ucFreezeMode && !on) {
        // Only a request is left here; the mode itself changes in ApplyFreeze at the next
        // activation step. The videos are resumed straight away.
        w->m_ulFreezeRequest = 2;
        VID_fn_vResumeAll(0);
    } else if (!w->m_ucFreezeMode && on) {
        w->m_ulFreezeRequest = 1;
        VID_fn_vPauseAll(0);
    }
    w->m_ulFreezeMask = mask;
    // The entry has stop zero, so the given object keeps running in the frozen world. Calling this
    // again while frozen adds another exception.
    if (on) WOR_fn_vAddFreezeEntry(w, 0, o, 0);
}

void WOR_fn_vAddFreezeEntry(WOR_cl_World* w, uint8_t stop, OBJ_cl_GameObject* o, uint8_t second) {
    const WOR_st_FreezeEntry e{o, stop, second};
    BAS_fn_ulPushValue(&w->m_stFreezeList, &e);
}

uint32_t WOR_fn_ulMarkViewportDrawn(WOR_cl_World* w, const GFX_st_View* view) {
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        if (BAS_fn_pGetElement(&w->mst_Viewports, i)->pstView != view) continue;
        w->m_ulDrawnViewportMask |= 1u << i;
        return i;
    }
    // 0xF is the answer when no viewport shows the view; the drawn mask is then unchanged.
    return 0xF;
}

void WOR_fn_vSetViewportDrawn(WOR_cl_World* w, uint8_t index) {
    // Larger indices are ignored, since shifting a 32-bit value by 32 or more is undefined.
    if (index < 32) w->m_ulDrawnViewportMask |= 1u << index;
}

// ---- Entering and leaving the world's tables --------------------------------------------------------
void WOR_fn_vAddGameObject(WOR_cl_World* w, OBJ_cl_GameObject* o, uint8_t activity, uint8_t visibility) {
    // The member flag makes a second add harmless: without it the object would get double entries
    // and references.
    if (!o || o->m_ucWorldMember) return;
    // Flags left from an earlier stay in a world would make the later steps take the object for
    // already active or shown.
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Active | k_Rt_Shown));
    o->m_ucWorldMember = 1;
    if (o->m_ulIdentity & OBJ_k_Id_WorldBox) OBJ_fn_vComputeBox(o);
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
        GEO_st_Box box;
        // The world box only grows with what is added, and removing an object does not shrink it.
        // Visuals with flag 0x4 do not count towards it.
        if (!(v->m_ulFlags & 0x4) && GFX_fn_bGetVisualModelBox(v, &box)) GEO_fn_vMergeBox(&w->m_stWorldBox, &box);
    }
    // The object's own status overrides the slot asked for; the visibility part below treats
    // never-visible the same way.
    if (o->m_uwStatus & OBJ_k_St_Inactive) {
        EnterActivityTable(w, o, WOR_k_SlotNever);
    } else if (activity == WOR_k_SlotActive) {
        EnterActivityTable(w, o, WOR_k_SlotActive);
        WOR_fn_vActivateObject(w, o);
    } else {
        // Not a lasting state: the object lacks the inactive bit, so InactiveAction activates it
        // when a pass reaches it.
        EnterActivityTable(w, o, WOR_k_SlotInactive);
    }
    // One reference for the activation entry, and a second at the end for the visibility entry if
    // the object has one. Removal gives both back.
    OBJ_fn_vAddReference(o);
    if (!(o->m_ulIdentity & WOR_k_VisibleKinds)) return;
    if (o->m_uwStatus & OBJ_k_St_NeverVisible) {
        EnterVisibilityTable(w, o, WOR_k_SlotNever);
        if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
            SetHidden(v, true);
            GFX_fn_vSetVisualFade(v, 0.0f);
        }
    } else if (visibility == WOR_k_SlotActive) {
        EnterVisibilityTable(w, o, WOR_k_SlotActive);
        o->m_ucRuntimeFlags |= k_Rt_Shown;
        Show(w, o);
        SetFade(o, 1.0f);
    } else {
        EnterVisibilityTable(w, o, visibility < WOR_k_InvisibleClassCount ? visibility : 0);
    }
    OBJ_fn_vAddReference(o);
}

void WOR_fn_vRemoveGameObject(OBJ_cl_GameObject* o, WOR_cl_World* w) {
    WOR_fn_vUnlinkLightsOfRemovedObject(w, o);
    if (o->m_ulIdentity & OBJ_k_Id_Light) WOR_fn_vUnregisterLightObject(w, o);
    if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) {
        // A deleted object's actions are unbound and its joint controllers dropped.
        ACT_fn_vResetObjectActions(a);
    }
    if (o->m_ulIdentity & WOR_k_VisibleKinds) {
        // Hide runs only if the object is really shown, and before the entry goes.
        if (VisibilitySlot(o) == WOR_k_SlotActive && (o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2)) {
            Hide(o);
            o->m_ucRuntimeFlags &= static_cast<uint8_t>(~k_Rt_Shown);
        }
        LeaveVisibilityTable(w, o);
        if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) a->m_uwRequestHead = a->m_uwRequestTail = 0xFFFF;
        // Gives back the visibility reference. The object is still held by the activation
        // reference, so the steps below can go on using it.
        OBJ_fn_vReleaseGameObject(o, 0);
    }
    LeaveActivityTable(w, o);
    // An object that came through the deletion list has left its table but was not deactivated
    // yet; the flag shows that this is still due.
    if (o->m_ucRuntimeFlags & OBJ_k_Rt_Active) WOR_fn_vDeactivateObject(o, w);
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) WOR_fn_vDetachCameraFromViewports(w, o->m_pvTransform);
    for (uint32_t i = 0; i < w->m_stObjectValuesA.m_ulCount; ++i) {
        if (BAS_fn_pGetElement(&w->m_stObjectValuesA, i)->poObject != o) continue;
        // RebuildActivators reads the position of each object in this array, so a removed one must
        // not stay. The last element fills the gap, and the search ends with the first match.
        BAS_fn_vSwapRemoveAt(&w->m_stObjectValuesA, i);
        break;
    }
    // No vegetation list may keep an object that left the world.
    VGT_fn_vForgetInteractor(w->m_pstVegetationSet, o);
    // Written before the release, which may give up the last reference; the object must not be
    // touched after it.
    o->m_ucWorldMember = 0;
    OBJ_fn_vReleaseGameObject(o, 0);
}
