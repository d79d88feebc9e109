// Object tables of a world, key arrays and sub-world lists.
#include "engine/game/world/detail/WOR_Tables.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Include.h"

namespace {

// The capacity after a push into a full table: 256 at first, else the
// capacity times the factor, truncated (and at least one more entry).
uint32_t GrownCapacity(const WOR_st_ObjectTable* t) {
    if (t->m_ulCapacity == 0) return GEO_k_PointerListFirstCapacity;
    // With a capacity of 256 and a factor of 1.5 the product is 384. A factor of 1.0 gives 256
    // again, and the last step then raises it to 257 so that the push has room.
    const float product = float(t->m_ulCapacity) * t->m_fGrowthFactor;
    // The range is tested before the cast because converting a float outside the uint32_t range is
    // undefined. A zero, negative or NaN product becomes 0 and is corrected by the next test.
    uint32_t grown = product >= 4294967295.0f ? 0xFFFFFFFFu : product > 0.0f ? uint32_t(product) : 0u;
    if (grown <= t->m_ulCapacity) grown = t->m_ulCapacity + 1;
    return grown;
}

// Grows the storage only; a smaller or equal request changes nothing, and the entry count is left
// to the caller.
void ReservePairs(WOR_st_ObjectTable* t, uint32_t capacity) {
    if (capacity <= t->m_ulCapacity) return;
    // Multiplied in 64 bits so that an oversized request is caught by the test below instead of
    // wrapping to a small allocation.
    const uint64_t bytes = uint64_t(capacity) * sizeof(WOR_st_TablePair);
    if (bytes > 0xFFFFFFFFu) DBG_fn_vFatal("WOR: out of memory: a table of %u pairs exceeds the engine heap", capacity);
    t->m_ppvData = static_cast<void**>(t->m_ppvData ? MEM_fn_pvRealloc(t->m_ppvData, uint32_t(bytes))
                                                    : MEM_fn_pvAlloc(uint32_t(bytes)));
    t->m_ulCapacity = capacity;
}

}  // namespace

uint32_t WOR_fn_ulPushPointerIndex(WOR_st_ObjectTable* table, void* pointer) {
    return WOR_fn_ulPushPointer(table, pointer);
}

// Returns the index of the new entry. Growing may move the storage, so the entry address is taken
// only after the reserve, and callers should keep indexes rather than entry pointers across
// pushes.
uint32_t WOR_fn_ulPushPairIndex(WOR_st_ObjectTable* table, void* first, uintptr_t second) {
    if (table->m_ulCount == table->m_ulCapacity) ReservePairs(table, GrownCapacity(table));
    WOR_st_TablePair& e = WOR_fn_pstPairs(table)[table->m_ulCount];
    e.poObject = static_cast<OBJ_cl_GameObject*>(first);
    e.ulIdentity = second;
    return table->m_ulCount++;
}

void WOR_fn_vPushPair(WOR_st_ObjectTable* table, void* first, uintptr_t second) {
    WOR_fn_ulPushPairIndex(table, first, second);
}

// Linear search where the first match wins. An entry tagged by MarkWord no longer equals the plain
// pointer, so freed slots are passed over.
long WOR_fn_lFindPair(const WOR_st_ObjectTable* table, const void* first) {
    const WOR_st_TablePair* p = WOR_fn_pstPairs(table);
    for (uint32_t i = 0; i < table->m_ulCount; ++i)
        if (p[i].poObject == first) return long(i);
    return -1;
}

namespace {
void MarkWord(WOR_st_ObjectTable* table, uint32_t index, void** word) {
    // Holes under the threshold are also counted on their own: with a threshold of 10, freeing
    // index 4 raises both counters, freeing index 12 only the total.
    if (index < table->m_ulHoleThreshold) ++table->m_ulHolesBelowThreshold;
    // The low bit tags the slot as free and the other bits stay, so 0x1000 becomes 0x1001. Tagging
    // a slot twice leaves the word alone but counts the hole again, so mark each slot once.
    if (table->m_ulCapacity) *word = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(*word) | 1u);
    ++table->m_ulHoleCount;
}
}  // namespace

void WOR_fn_vMarkFree(WOR_st_ObjectTable* table, uint32_t index) {
    MarkWord(table, index, table->m_ppvData + index);
}

// A pair is wider than a pointer, so the slot is addressed through the pair type. The tag goes
// into the object word and the identity word is kept.
void WOR_fn_vMarkPairFree(WOR_st_ObjectTable* table, uint32_t index) {
    MarkWord(table, index, reinterpret_cast<void**>(&WOR_fn_pstPairs(table)[index].poObject));
}

// Frees the first match only; a duplicate further on stays live. The count does not shrink, so the
// indexes of other entries remain valid.
bool WOR_fn_bFindAndMarkFree(WOR_st_ObjectTable* table, const void* pointer) {
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        if (table->m_ppvData[i] == pointer) {
            WOR_fn_vMarkFree(table, i);
            return true;
        }
    }
    return false;
}

void WOR_fn_vMarkObjectSlotFree(WOR_cl_World* world, uint32_t index) {
    WOR_fn_vMarkPairFree(&world->mo_AllGameObjectTable, index);
}

// Keeps the storage, the capacity and the growth factor, so the table can be refilled without
// allocating until it reaches its old capacity.
void WOR_fn_vEmptyTable(WOR_st_ObjectTable* table) {
    table->m_ulCount = 0;
    table->m_ulHoleCount = 0;
    table->m_ulReadCursor = 0;
    table->m_ulHoleThreshold = 0;
    table->m_ulHolesBelowThreshold = 0;
}

void WOR_fn_vFreeTable(WOR_st_ObjectTable* table) {
    GEO_fn_vFreeArrayData(table);
    // Saved across the init call, which would otherwise replace the table's own growth factor.
    const float factor = table->m_fGrowthFactor;
    GEO_fn_vInitPointerList(table);
    table->m_fGrowthFactor = factor;
}

uint32_t WOR_fn_ulAppendKey(BAS_st_Array<uint32_t>* array, const uint32_t* key) {
    return BAS_fn_ulPushValue(array, key);
}

void WOR_fn_vReserveKeyArray(BAS_st_Array<uint32_t>* array, uint32_t n) {
    // A request for zero entries releases the array instead of setting a capacity.
    if (n == 0) {
        BAS_fn_vFreeArray(array);
        return;
    }
    BAS_fn_vSetCapacity(array, n);
}

void WOR_fn_vAddLoadedSubWorld(WOR_cl_World* host, WOR_cl_World* world) {
    BAS_fn_ulAddUnique(&host->m_stKeptSubWorlds, &world);
}

// Searches the current world's list, while adding takes its host as an argument. An entry is
// therefore found only if its host is the current world at this moment.
void WOR_fn_vRemoveLoadedSubWorld(WOR_cl_World* world) {
    if (!WOR_g_pstCurrentWorld) return;
    BAS_fn_ulFindAndSwapRemove(&WOR_g_pstCurrentWorld->m_stKeptSubWorlds, &world);
}

// ---- Objects and visuals ------------------------------------------------------------------
const GEO_st_Box* WOR_fn_pGetObjectBox(OBJ_cl_GameObject* object, bool fromSafeData) {
    // The safe path reads the box from the object's snapshot entry; the live path needs both the
    // identity bit and a bounding volume. Either may give null, which callers must handle.
    if (fromSafeData) {
        const SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(object);
        return e ? &e->stBox : nullptr;
    }
    if (!(object->m_ulIdentity & OBJ_k_Id_WorldBox) || !object->m_pstBoundingVolume) return nullptr;
    return &object->m_pstBoundingVolume->stWorldBox;
}

namespace {
// Keeps the low four bits, sets the top three and clears bit 4: 0x15 becomes 0xE5.
void MarkVisible(OBJ_cl_GameObject* o) { o->m_ucTableStates = static_cast<uint8_t>((o->m_ucTableStates & 0x0F) | 0xE0); }

void GatherLights(WOR_cl_World* world, OBJ_cl_GameObject* object) {
    WOR_fn_vLinkObjectToLights(world, object);
    OBJ_fn_vCollectOverlapLights(object);
}
}  // namespace

void WOR_fn_vMakeObjectVisible(OBJ_cl_GameObject* object, GFX_st_EffectSet* effectSet, WOR_cl_World* world) {
    MarkVisible(object);
    GFX_fn_vResumeEffectSetEntries(effectSet);
    const double now = TIM_g_pstTimer ? TIM_g_pstTimer->m_dGameTime : 0.0;
    // The bounds keep the cast defined. Without a timer, or with a time outside the uint32_t
    // range, the start time is 0.
    effectSet->m_ulStartTime = now > 0.0 && now < 4294967295.0 ? static_cast<uint32_t>(now) : 0u;
    if (object->m_ulIdentity & OBJ_k_Id_LitByLights) GatherLights(world, object);
}

void WOR_fn_vMakeVisualVisible(GFX_st_Visual* visual, WOR_cl_World* world, OBJ_cl_GameObject* object) {
    MarkVisible(object);
    // Here the visual's own flag decides about the lights, where the effect set version asks the
    // object's identity bits.
    if (visual->m_ulFlags & GFX_k_VisualLitByLights) GatherLights(world, object);
    GFX_fn_vSetVisualFlags(visual, visual->m_ulFlags & ~GFX_k_VisualHidden);
    if (visual->m_pstModel) GFX_fn_vSetVisualElementMatrixCount(visual, visual->m_pstModel->m_ucElementCount);
}

// Also drops the visual's lights; WOR_fn_vMakeVisualVisible gathers them again for visuals flagged
// as lit.
void WOR_fn_vHideVisual(GFX_st_Visual* visual) {
    GFX_fn_vSetVisualFlags(visual, visual->m_ulFlags | GFX_k_VisualHidden);
    GFX_fn_vClearVisualLights(visual);
}

void WOR_fn_vApplyLoadedOffset(OBJ_cl_GameObject* object) {
    // Copied by value before anything is moved. The result is dereferenced at once, so the object
    // must have a loaded record.
    const MATH_st_Vector d = *WOR_fn_poGetLoadedRecordByKey(object);
    auto add = [&d](MATH_st_Vector* v) {
        v->x += d.x;
        v->y += d.y;
        v->z += d.z;
    };
    const OBJ_fl_Identity id = object->m_ulIdentity;
    if (!object->m_pvTransform) return;
    const bool initial = (id & OBJ_k_Id_InitialTransform) != 0;
    // The matrix takes precedence, so an object with both bits is moved once. The initial
    // transform gets the same offset, which keeps the object's displacement from its start
    // unchanged.
    if (id & OBJ_k_Id_Matrix) {
        add(&OBJ_fn_pstMatrix(object)->T);
        if (initial) add(&OBJ_fn_pstInitialMatrix(object)->T);
    } else if (id & OBJ_k_Id_Position) {
        add(OBJ_fn_pstPositionVector(object));
        if (initial) add(OBJ_fn_pstInitialPositionVector(object));
    }
}
