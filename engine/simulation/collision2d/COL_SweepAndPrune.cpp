/*
 * Finds which game objects' boxes overlap. Each entry puts a minimum and a maximum endpoint into
 * three sorted axis lists, and a triangular table keeps a mask per pair with one bit per axis;
 * when a mask becomes or stops being the overlapping one, objects that keep links are told. Adding
 * and removing edit lists and table at once, or in batches through the pending arrays. Moved boxes
 * are only copied and flagged, and the step re-sorts the lists, turning each endpoint crossing
 * into a mask change. Removals leave empty slots that the step later squeezes out.
 */
#include "engine/simulation/collision2d/detail/COL_SweepAndPrune.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the object table no object has a slot.
long COL_fn_lNoSlot(const OBJ_cl_GameObject*) { return -1; }

constexpr COL_st_SweepServices COL_fn_stDefaultSweepServices() {
    COL_st_SweepServices t = {COL_SWEEP_SERVICES(ENG_SERVICE_DEFAULT, COL_st_SweepServices)};
    // With this answer of -1, COL_fn_vAddToSweepAndPrune turns objects away and sap_EnteredIndex
    // matches none, until a real service is put in.
    t.m_pfnSlotOfObject = &COL_fn_lNoSlot;
    return t;
}
}  // namespace

// The extern is needed because a constexpr object at namespace scope would otherwise have internal
// linkage.
extern constexpr COL_st_SweepServices COL_k_stDefaultSweepServices = COL_fn_stDefaultSweepServices();
// Being constinit, the table already holds its defaults before any dynamic initialiser runs.
constinit COL_st_SweepServices COL_g_stSweepServices = COL_k_stDefaultSweepServices;
// The record COL_fn_vUpdateSweepBox works on. Creating a record does not set it, but deleting the
// record it points to resets it.
COL_st_SweepAndPrune* COL_g_poSweepAndPrune = nullptr;

namespace {

// The bit each axis owns in a pair mask; a pair overlaps in space only when its boxes overlap on
// all three axes.
constexpr uint8_t sap_kAxisBits[3] = {1, 2, 4};
// Below this many removed indexes the batch sorts them by exchanges.
constexpr uint32_t sap_kExchangeSortLimit = 60;
constexpr uint32_t sap_kFirstCapacity = 256;
// Marks an entry that kept its number during compaction, so no entry may ever be numbered 0xFFFF.
constexpr uint16_t sap_kNoRemap = 0xFFFF;

float sap_BoxMin(const GEO_st_Box& b, uint32_t axis) { return axis == 0 ? b.stMin.x : axis == 1 ? b.stMin.y : b.stMin.z; }
float sap_BoxMax(const GEO_st_Box& b, uint32_t axis) { return axis == 0 ? b.stMax.x : axis == 1 ? b.stMax.y : b.stMax.z; }
// A code is the entry number times two, plus one for the maximum: entry 5 has codes 10 and 11.
// Codes are 16 bits wide, which limits how many entries there can be.
float sap_EndpointValue(const COL_st_SweepEntry& e, uint16_t code, uint32_t axis) {
    return (code & 1) ? sap_BoxMax(e.stBox, axis) : sap_BoxMin(e.stBox, axis);
}

void sap_SetMask(uint8_t* table, uint32_t pair, uint8_t mask) {
    // Two masks share a byte, the even pair in the low half and the odd one in the high half, so
    // the neighbour's half must be kept. Pair 5 is the high half of byte 2.
    uint8_t& b = table[pair >> 1];
    b = (pair & 1) ? uint8_t((b & 0x0F) | ((mask & 0x0F) << 4)) : uint8_t((b & 0xF0) | (mask & 0x0F));
}

// Smallest power of two strictly above C*(C-1)/4: the table of the 4-bit
// masks of every pair of C entries, with room to spare.
uint32_t sap_TableBytes(uint32_t capacity) {
    // C entries form C*(C-1)/2 pairs at two per byte. For 256 entries this is 16320, so the table
    // takes 16384 bytes. The 64-bit product cannot overflow.
    const uint64_t quarter = capacity ? uint64_t(capacity) * (capacity - 1) / 4 : 0;
    uint64_t size = 1;
    while (size <= quarter) size <<= 1;
    return uint32_t(size);
}

// ---- Calls into the object module ----------------------------------------------------
OBJ_cl_GameObject* sap_Object(const COL_st_SweepAndPrune* s, uint32_t entry) {
    // Works from the slot stored in the entry, not from ucInUse, so a removed entry still leads to
    // its object until the entry is reused or overwritten.
    return COL_g_stSweepServices.m_pfnObjectBySlot(s->m_astEntries[entry].uwSlot);
}
bool sap_KeepsLinks(const OBJ_cl_GameObject* o) { return o && (o->m_ulIdentity & OBJ_k_Id_OverlapList); }
void sap_AddLink(OBJ_cl_GameObject* o, OBJ_cl_GameObject* other) {
    if (o && other) COL_g_stSweepServices.m_pfnAddOverlapLink(o, other);
}
void sap_RemoveLink(OBJ_cl_GameObject* o, OBJ_cl_GameObject* other) {
    if (o && other) COL_g_stSweepServices.m_pfnRemoveOverlapLink(o, other);
}
void sap_ClearLinks(OBJ_cl_GameObject* o) {
    if (o) COL_g_stSweepServices.m_pfnClearOverlapLinks(o);
}
void sap_Release(OBJ_cl_GameObject* o) {
    if (o) COL_g_stSweepServices.m_pfnReleaseGameObject(o, 0);
}

// Whether an entry's object keeps links: from its identity flags, or, in the
// swap update of the re-sort, from the entry's own byte.
bool sap_EntryKeepsLinks(const COL_st_SweepAndPrune* s, uint32_t entry, OBJ_cl_GameObject* o, bool fromEntry) {
    // The entry's byte is a copy taken when the object was added or its box last updated, so a
    // flag changed since then is not seen by the re-sort until the next update.
    return fromEntry ? s->m_astEntries[entry].ucWantsLinks != 0 : sap_KeepsLinks(o);
}

// The begin (or end) notification of a pair: the higher entry's object first.
void sap_Notify(const COL_st_SweepAndPrune* s, uint32_t a, uint32_t b, bool begin, bool fromEntry) {
    // Each side is told only if it keeps links itself, so a pair may be recorded by both objects,
    // one or neither.
    const uint32_t hi = a > b ? a : b;
    const uint32_t lo = a > b ? b : a;
    OBJ_cl_GameObject* hiObject = sap_Object(s, hi);
    OBJ_cl_GameObject* loObject = sap_Object(s, lo);
    if (sap_EntryKeepsLinks(s, hi, hiObject, fromEntry)) {
        if (begin) sap_AddLink(hiObject, loObject);
        else sap_RemoveLink(hiObject, loObject);
    }
    if (sap_EntryKeepsLinks(s, lo, loObject, fromEntry)) {
        if (begin) sap_AddLink(loObject, hiObject);
        else sap_RemoveLink(loObject, hiObject);
    }
}

// ---- Axis lists ------------------------------------------------------------------------
// Inserts an endpoint after every endpoint of equal value, searching from the
// lower bound among the first `count` slots; answers its slot.
uint32_t sap_InsertEndpoint(COL_st_SweepAndPrune* s, uint32_t axis, uint16_t code, float value, uint32_t lowerBound,
                            uint32_t count) {
    COL_st_SweepEndpoint* list = s->m_aastAxes[axis];
    // Slots up to lo hold nothing above the value, and slots from hi on hold nothing at or below
    // it. Inserting 3 into 1, 3, 3, 7 probes slots 1, 2 and 3 and ends with hi at 3, behind both
    // equal values.
    int64_t lo = int64_t(lowerBound) - 1;
    int64_t hi = count;
    while (hi - lo > 1) {
        const int64_t probe = (lo + hi) / 2;
        // An empty probe compares with the nearest endpoint below it; every
        // endpoint at or below lo is known not to be above the value.
        int64_t q = probe;
        while (q > lo && list[q].uwCode == COL_k_SweepEmptySlot) --q;
        // Reaching lo means that everything between lo and the probe is empty, so that whole
        // stretch can be passed over.
        if (q <= lo || !(value < list[q].fValue)) lo = probe;
        else hi = probe;
    }
    const uint32_t at = uint32_t(hi);
    // Opens a gap by moving the tail up one slot, so the list needs room for count + 1 endpoints.
    std::memmove(&list[at + 1], &list[at], (count - at) * sizeof(COL_st_SweepEndpoint));
    list[at].uwCode = code;
    list[at].fValue = value;
    return at;
}

// Marks the entries of the endpoints in [from, to) and sets the axis bit of
// their pairs with the new entry. During the begin insertion an end endpoint
// unmarks its entry, so what stays marked contains the new minimum; during the
// end insertion every endpoint between the two marks its entry.
void sap_MarkAndPair(COL_st_SweepAndPrune* s, uint32_t axis, uint32_t entry, uint32_t from, uint32_t to, bool endPass) {
    const COL_st_SweepEndpoint* list = s->m_aastAxes[axis];
    for (uint32_t k = from; k < to; ++k) {
        const uint16_t code = list[k].uwCode;
        if (code == COL_k_SweepEmptySlot) continue;
        // Marks need no clearing between calls, because the loop below reads only marks that this
        // loop has just written.
        s->m_pucMarks[code >> 1] = endPass ? 1 : uint8_t((code & 1) ? 0 : 1);
    }
    const uint8_t bit = sap_kAxisBits[axis];
    for (uint32_t k = from; k < to; ++k) {
        const uint16_t code = list[k].uwCode;
        if (code == COL_k_SweepEmptySlot) continue;
        const uint32_t other = code >> 1;
        if (!s->m_pucMarks[other] || other == entry) continue;
        const uint32_t pair = COL_fn_ulSweepPairNumber(entry, other);
        const uint8_t before = COL_fn_ucGetSweepPairMask(s->m_pucPairTable, pair);
        const uint8_t after = uint8_t(before | bit);
        // An entry with both endpoints in the range, or one already paired by the begin pass,
        // comes up again here. Skipping an unchanged mask keeps the begin notification from being
        // sent twice.
        if (after == before) continue;
        sap_SetMask(s->m_pucPairTable, pair, after);
        if (after == COL_k_SweepPairOverlapping) sap_Notify(s, entry, other, true, false);
    }
}

// Removes the empty slots of the three lists, keeping order.
void sap_RemoveEmptySlots(COL_st_SweepAndPrune* s) {
    // One count serves all three lists, so each must hold the same number of empty slots. That
    // holds because an entry adds and empties two endpoints on every axis. The count may be stored
    // only after the last axis, since each pass reads the old one.
    uint32_t kept = 0;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        COL_st_SweepEndpoint* list = s->m_aastAxes[axis];
        kept = 0;
        for (uint32_t k = 0; k < s->m_ulEndpointCount; ++k)
            if (list[k].uwCode != COL_k_SweepEmptySlot) list[kept++] = list[k];
    }
    s->m_ulEndpointCount = kept;
}

void sap_EmptyEndpoints(COL_st_SweepAndPrune* s, uint32_t entry) {
    // The entry's box gives the values to search for, so it must stay intact until this has run,
    // even though the entry is already out of use.
    const COL_st_SweepEntry& e = s->m_astEntries[entry];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (uint16_t end = 0; end < 2; ++end) {
            const uint16_t code = uint16_t(entry * 2 + end);
            const int32_t at = COL_fn_lFindSweepEndpoint(s, axis, code, sap_EndpointValue(e, code, axis));
            // The slot stays in place and still counts in m_ulEndpointCount until a squeeze. List
            // walks have to skip it.
            if (at >= 0) s->m_aastAxes[axis][at].uwCode = COL_k_SweepEmptySlot;
        }
    }
}

void sap_LowerHighWater(COL_st_SweepAndPrune* s) {
    while (s->m_ulHighWater > 0 && !s->m_astEntries[s->m_ulHighWater - 1].ucInUse) --s->m_ulHighWater;
}

// The entry an object names, or -1 when its index does not name an entry in
// use that holds it.
int32_t sap_EnteredIndex(const COL_st_SweepAndPrune* s, const OBJ_cl_GameObject* o) {
    // The stored index alone is not enough: the entry may have passed to another object, so the
    // slot must match too.
    const OBJ_st_BoundingVolume* v = o->m_pstBoundingVolume;
    if (!v || v->lBroadPhaseIndex < 0 || uint32_t(v->lBroadPhaseIndex) >= s->m_ulHighWater) return -1;
    const COL_st_SweepEntry& e = s->m_astEntries[v->lBroadPhaseIndex];
    if (!e.ucInUse) return -1;
    if (COL_g_stSweepServices.m_pfnSlotOfObject(o) != long(e.uwSlot)) return -1;
    return v->lBroadPhaseIndex;
}

// Calls visit(pair, mask) for every non-zero mask of the pair numbers
// [first, end), skipping zero words of eight masks.
template <class Visit>
void sap_ForEachMaskInRow(const uint8_t* table, uint32_t first, uint32_t end, Visit&& visit) {
    uint32_t p = first;
    while (p < end) {
        // A word is skipped only if it starts at a multiple of eight and ends inside the row, so
        // the next row is never touched. For entry 20 the row is pairs 190 to 209: 190 and 191 are
        // read singly, then the words at 192 and 200, then 208 and 209.
        if ((p & 7) == 0 && p + 8 <= end) {
            uint32_t word;
            std::memcpy(&word, table + (p >> 1), sizeof(word));
            if (word == 0) {
                p += 8;
                continue;
            }
        }
        const uint8_t mask = COL_fn_ucGetSweepPairMask(table, p);
        // The mask is passed by value, so the visitor may clear it in the table while the walk
        // goes on.
        if (mask) visit(p, mask);
        ++p;
    }
}

void sap_SortIndexes(uint16_t* indexes, uint32_t count) {
    if (count < sap_kExchangeSortLimit) {
        for (uint32_t i = 0; i + 1 < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                if (indexes[j] < indexes[i]) {
                    const uint16_t t = indexes[i];
                    indexes[i] = indexes[j];
                    indexes[j] = t;
                }
        return;
    }
    // Two passes of a byte radix sort over the 16-bit indexes.
    uint16_t stackBuffer[2048];
    // Up to 2048 indexes sort without touching the heap.
    uint16_t* scratch = count * sizeof(uint16_t) <= sizeof(stackBuffer)
                            ? stackBuffer
                            : static_cast<uint16_t*>(std::malloc(count * sizeof(uint16_t)));
    if (!scratch) DBG_fn_vFatal("Sweep and Prune: out of memory for %u indexes\n", count);
    uint16_t* from = indexes;
    uint16_t* to = scratch;
    for (uint32_t shift = 0; shift < 16; shift += 8) {
        uint32_t counts[257] = {};
        // Counting one place higher makes the running sum below leave in counts[d] the number of
        // indexes whose byte is smaller than d, which is the first output place for d.
        for (uint32_t i = 0; i < count; ++i) ++counts[((from[i] >> shift) & 0xFF) + 1];
        for (uint32_t b = 0; b < 256; ++b) counts[b + 1] += counts[b];
        // Equal bytes keep their order, which the second pass relies on: 0x0201 and 0x0102 stay
        // put in the low-byte pass, and the high byte then swaps them.
        for (uint32_t i = 0; i < count; ++i) to[counts[(from[i] >> shift) & 0xFF]++] = from[i];
        uint16_t* t = from;
        from = to;
        to = t;
    }
    // After two passes the result is back in `indexes`.
    if (scratch != stackBuffer) std::free(scratch);
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------------

COL_st_SweepAndPrune* COL_fn_poCreateSweepAndPrune() {
    auto* s = static_cast<COL_st_SweepAndPrune*>(MEM_fn_pvAlloc(sizeof(COL_st_SweepAndPrune)));
    // Zeroed counts, indexes and pointers are the valid empty state; the table and marks are
    // allocated by the first add.
    std::memset(static_cast<void*>(s), 0, sizeof(COL_st_SweepAndPrune));
    // Starting at 3 makes the second squeeze reach the limit of 5 in the step, so the first
    // compaction comes earlier than later ones, which count up from 0.
    s->m_ulRebuildCounter = 3;
    s->m_fGrowthFactor = 2.0f;
    return s;
}

void COL_fn_vDeleteSweepAndPrune(COL_st_SweepAndPrune* poSap) {
    if (!poSap) return;
    MEM_fn_vFree(poSap->m_pucPairTable);
    MEM_fn_vFree(poSap->m_pucMarks);
    BAS_fn_vFreeArray(&poSap->m_stPendingAdds);
    BAS_fn_vFreeArray(&poSap->m_stPendingRemovals);
    if (COL_g_poSweepAndPrune == poSap) COL_g_poSweepAndPrune = nullptr;
    MEM_fn_vFree(poSap);
}

void COL_fn_vRelocateSweepAndPrune(COL_st_SweepAndPrune* poSap) {
    if (!MEM_fn_bBeginRelocation(poSap)) return;
    // The same four owned blocks that deletion frees; a new owned block has to be added in both
    // places.
    MEM_fn_vRelocate(poSap->m_pucPairTable);
    MEM_fn_vRelocate(poSap->m_pucMarks);
    BAS_fn_vRelocateArray(&poSap->m_stPendingAdds);
    BAS_fn_vRelocateArray(&poSap->m_stPendingRemovals);
}

void COL_fn_vGrowSweepPairTable(COL_st_SweepAndPrune* poSap) {
    // A pair's number does not depend on the capacity, so existing masks keep their places when
    // the table grows and only the added tail is zeroed. The first call gives 256 marks, and a
    // factor of 2 then gives 512 marks and a 65536-byte table.
    const uint32_t old = poSap->m_ulMarkCapacity;
    uint32_t capacity = old == 0 ? sap_kFirstCapacity : uint32_t(float(old) * poSap->m_fGrowthFactor);
    if (capacity < old) capacity = old;
    // Never less than the entries in use, never more than the broad phase holds.
    if (capacity < poSap->m_ulHighWater) capacity = poSap->m_ulHighWater;
    if (capacity > COL_k_SweepEntryCount) capacity = COL_k_SweepEntryCount;
    poSap->m_pucMarks = static_cast<uint8_t*>(MEM_fn_pvRealloc(poSap->m_pucMarks, capacity));
    const uint32_t size = sap_TableBytes(capacity);
    if (size > poSap->m_ulPairTableSize || !poSap->m_pucPairTable) {
        poSap->m_pucPairTable = static_cast<uint8_t*>(MEM_fn_pvRealloc(poSap->m_pucPairTable, size));
        const uint32_t kept = poSap->m_pucPairTable && poSap->m_ulPairTableSize <= size ? poSap->m_ulPairTableSize : 0;
        std::memset(poSap->m_pucPairTable + kept, 0, size - kept);
        poSap->m_ulPairTableSize = size;
    }
    poSap->m_ulMarkCapacity = capacity;
}

// ---- Objects ------------------------------------------------------------------------------

void COL_fn_vAddToSweepAndPrune(COL_st_SweepAndPrune* poSap, OBJ_cl_GameObject* poObject) {
    if (!poSap || !poObject) return;
    OBJ_st_BoundingVolume* volume = poObject->m_pstBoundingVolume;
    if (!(poObject->m_ulIdentity & OBJ_k_Id_WorldBox) || !volume) return;
    // An index other than -1 means the object is already entered or names an entry, so adding it
    // twice has no effect. This function enters the object at once and does not read
    // m_ucAddsDeferred.
    if ((poObject->m_uwStatus & OBJ_k_St_OutOfBroadPhase) || volume->lBroadPhaseIndex != -1) return;
    // Links are rebuilt from the pairs found below, so the list has to start empty.
    if (sap_KeepsLinks(poObject)) sap_ClearLinks(poObject);
    if (poSap->m_ulFreeIndex >= COL_k_SweepEntryCount) {
        DBG_fn_vError("Sweep and Prune: all %u entries are in use, an object stays out\n", COL_k_SweepEntryCount);
        return;
    }
    const long slot = COL_g_stSweepServices.m_pfnSlotOfObject(poObject);
    if (slot < 0 || slot > 0xFFFF) {
        DBG_fn_vError("Sweep and Prune: object %p has no slot in the object table\n", static_cast<void*>(poObject));
        return;
    }
    // Two endpoints per entry fit the lists; holes left by removals are taken
    // out first when they fill them.
    if (poSap->m_ulEndpointCount + 2 > COL_k_SweepEndpointCount) sap_RemoveEmptySlots(poSap);

    const uint32_t entry = poSap->m_ulFreeIndex;
    if (entry >= poSap->m_ulHighWater) {
        // Raised before growing, because the growth takes the high water as its lower limit and so
        // is sure to cover this entry.
        poSap->m_ulHighWater = entry + 1;
        if (entry >= poSap->m_ulMarkCapacity) COL_fn_vGrowSweepPairTable(poSap);
    }
    volume->lBroadPhaseIndex = int32_t(entry);
    COL_st_SweepEntry& e = poSap->m_astEntries[entry];
    // The entry must be complete before the axis loop, since notifications find the object through
    // its slot.
    e.stBox = volume->stWorldBox;
    e.ucInUse = 1;
    e.ucWantsLinks = sap_KeepsLinks(poObject) ? 1 : 0;
    e.uwSlot = uint16_t(slot);

    // A new pair starts with mask 0, as removal clears it, and gains one bit per axis, so a begin
    // can be sent only on the last axis. The shared count stays unchanged until all three lists
    // have their two endpoints.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const uint32_t count = poSap->m_ulEndpointCount;
        const uint32_t begin =
            sap_InsertEndpoint(poSap, axis, uint16_t(entry * 2), sap_BoxMin(e.stBox, axis), 0, count);
        sap_MarkAndPair(poSap, axis, entry, 0, begin, false);
        // Searching from begin + 1 keeps the maximum behind its own minimum. The count is one
        // higher because the minimum is already in the list.
        const uint32_t end =
            sap_InsertEndpoint(poSap, axis, uint16_t(entry * 2 + 1), sap_BoxMax(e.stBox, axis), begin + 1, count + 1);
        sap_MarkAndPair(poSap, axis, entry, begin + 1, end, true);
    }
    poSap->m_ulEndpointCount += 2;

    // Keeps m_ulFreeIndex at the lowest unused entry, or at the high water when there is no gap.
    // With 0, 1 and 3 in use, filling 2 moves it to 4.
    uint32_t free = entry + 1;
    while (free < poSap->m_ulHighWater && poSap->m_astEntries[free].ucInUse) ++free;
    poSap->m_ulFreeIndex = free;
    // The entry holds a reference to its object, given back when the object is removed.
    ++poObject->m_uwReferenceCount;
}

bool COL_fn_bRemoveFromSweepAndPrune(COL_st_SweepAndPrune* poSap, OBJ_cl_GameObject* poObject) {
    if (!poSap || !poObject) return false;
    const int32_t index = sap_EnteredIndex(poSap, poObject);
    if (index < 0) {
        if (poObject->m_pstBoundingVolume && poObject->m_pstBoundingVolume->lBroadPhaseIndex != -1)
            DBG_fn_vError("Sweep and Prune: object %p names entry %d, which does not hold it\n",
                          static_cast<void*>(poObject), int(poObject->m_pstBoundingVolume->lBroadPhaseIndex));
        uint32_t at;
        // An object still waiting to be added is dropped from the list, so a later flush does not
        // enter it.
        if (BAS_fn_bFindValue(&poSap->m_stPendingAdds, &poObject, &at)) BAS_fn_vSwapRemoveAt(&poSap->m_stPendingAdds, at);
        return false;
    }
    const uint32_t entry = uint32_t(index);
    poObject->m_pstBoundingVolume->lBroadPhaseIndex = -1;
    poSap->m_astEntries[entry].ucInUse = 0;
    // The free index must stay the lowest unused entry, so it only ever moves down here.
    if (entry < poSap->m_ulFreeIndex) poSap->m_ulFreeIndex = entry;
    sap_LowerHighWater(poSap);

    uint8_t* table = poSap->m_pucPairTable;
    // Row n holds the pairs of entry n with all lower entries. For entry 5 it is pairs 10 to 14;
    // pairs with higher entries lie scattered, one in each later row, such as pair 26 for entry 7.
    // Hence the two walks.
    const uint32_t row = entry * (entry - (entry ? 1 : 0)) / 2;
    sap_ForEachMaskInRow(table, row, row + entry, [&](uint32_t pair, uint8_t mask) {
        // Masks go back to 0 even for partial overlaps, since the next object to take this entry
        // uses the same pair numbers.
        sap_SetMask(table, pair, 0);
        if (mask != COL_k_SweepPairOverlapping) return;
        OBJ_cl_GameObject* other = sap_Object(poSap, pair - row);
        if (sap_KeepsLinks(other)) sap_RemoveLink(other, poObject);
    });
    for (uint32_t j = entry + 1; j < poSap->m_ulHighWater; ++j) {
        const uint32_t pair = COL_fn_ulSweepPairNumber(j, entry);
        const uint8_t mask = COL_fn_ucGetSweepPairMask(table, pair);
        if (!mask) continue;
        sap_SetMask(table, pair, 0);
        if (mask != COL_k_SweepPairOverlapping) continue;
        OBJ_cl_GameObject* other = sap_Object(poSap, j);
        if (sap_KeepsLinks(other)) sap_RemoveLink(other, poObject);
    }
    // The other objects dropped their links one by one above; the object's own list is emptied in
    // one go.
    if (sap_KeepsLinks(poObject)) sap_ClearLinks(poObject);
    sap_EmptyEndpoints(poSap, entry);
    // Counts removals, each leaving two empty slots per axis, and drives the squeezing in the
    // step.
    ++poSap->m_lChangeCounter;
    // Released last, because the object is still used up to this point.
    sap_Release(poObject);
    return true;
}

void COL_fn_vFlushSweepRemovals(COL_st_SweepAndPrune* poSap) {
    if (!poSap) return;
    poSap->m_ucRemovalsDeferred = 0;
    BAS_st_Array<OBJ_cl_GameObject*>* pending = &poSap->m_stPendingRemovals;
    if (pending->m_ulCount == 0) return;

    // The indexes of the listed objects that are entered, each once.
    auto* removed = static_cast<uint16_t*>(MEM_fn_pvAlloc(pending->m_ulCount * sizeof(uint16_t)));
    uint32_t count = 0;
    for (uint32_t n = 0; n < pending->m_ulCount; ++n) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(pending, n);
        if (!o) continue;
        const int32_t index = sap_EnteredIndex(poSap, o);
        if (index < 0) continue;
        removed[count++] = uint16_t(index);
        // Clearing the index at once makes a second listing of the same object fail the
        // sap_EnteredIndex test, so each entry is collected once.
        o->m_pstBoundingVolume->lBroadPhaseIndex = -1;
    }
    if (count == 0) {
        MEM_fn_vFree(removed);
        BAS_fn_vFreeArray(pending);
        return;
    }
    sap_SortIndexes(removed, count);
    // After sorting, the first index is the lowest one that will become free.
    if (removed[0] < poSap->m_ulFreeIndex) poSap->m_ulFreeIndex = removed[0];

    uint8_t isRemoved[COL_k_SweepEntryCount] = {};
    for (uint32_t n = 0; n < count; ++n) isRemoved[removed[n]] = 1;

    uint8_t* table = poSap->m_pucPairTable;
    // The number of removed indexes below the current entry. Each affected pair is met once, in
    // the row of its higher entry. With 2 and 5 removed, entry 3 checks pair 5, entry 5 clears its
    // whole row, and entry 7 checks pairs 23 and 26.
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < poSap->m_ulHighWater; ++i) {
        if (!poSap->m_astEntries[i].ucInUse) continue;
        const uint32_t row = i * (i - (i ? 1 : 0)) / 2;
        if (cursor < count && removed[cursor] == i) {
            ++cursor;
            OBJ_cl_GameObject* gone = sap_Object(poSap, i);
            sap_ForEachMaskInRow(table, row, row + i, [&](uint32_t pair, uint8_t mask) {
                sap_SetMask(table, pair, 0);
                const uint32_t j = pair - row;
                // When both objects leave, neither needs a single removal, because each has its
                // whole list cleared.
                if (mask != COL_k_SweepPairOverlapping || isRemoved[j]) return;
                OBJ_cl_GameObject* other = sap_Object(poSap, j);
                if (sap_KeepsLinks(other)) sap_RemoveLink(other, gone);
            });
            if (sap_KeepsLinks(gone)) sap_ClearLinks(gone);
            poSap->m_astEntries[i].ucInUse = 0;
        } else {
            OBJ_cl_GameObject* kept = nullptr;
            // Only removed entries below i lie in this row; those above are handled when their own
            // rows come up.
            for (uint32_t n = 0; n < cursor; ++n) {
                const uint32_t pair = row + removed[n];
                const uint8_t mask = COL_fn_ucGetSweepPairMask(table, pair);
                if (!mask) continue;
                sap_SetMask(table, pair, 0);
                if (mask != COL_k_SweepPairOverlapping) continue;
                if (!kept) kept = sap_Object(poSap, i);
                if (sap_KeepsLinks(kept)) sap_RemoveLink(kept, sap_Object(poSap, removed[n]));
            }
        }
    }

    // The boxes and slots in the removed entries are still intact here, and both the endpoint
    // search and the release below depend on them.
    for (uint32_t n = 0; n < count; ++n) sap_EmptyEndpoints(poSap, removed[n]);
    sap_LowerHighWater(poSap);
    for (uint32_t n = 0; n < count; ++n) sap_Release(sap_Object(poSap, removed[n]));
    poSap->m_lChangeCounter += int32_t(count);
    MEM_fn_vFree(removed);
    BAS_fn_vFreeArray(pending);
}

void COL_fn_vFlushSweepDeferred(COL_st_SweepAndPrune* poSap) {
    if (!poSap) return;
    poSap->m_ucAddsDeferred = 0;
    // Removals go first, so the adds can take the entries they free.
    if (poSap->m_ucRemovalsDeferred) COL_fn_vFlushSweepRemovals(poSap);
    // Taken off the record first: what the entries set off cannot change the
    // list being walked.
    BAS_st_Array<OBJ_cl_GameObject*> adds = poSap->m_stPendingAdds;
    // Reset rather than freed, as the local copy is what gets freed at the end.
    BAS_fn_vInitArray(&poSap->m_stPendingAdds);
    for (uint32_t n = 0; n < adds.m_ulCount; ++n) COL_fn_vAddToSweepAndPrune(poSap, *BAS_fn_pGetElement(&adds, n));
    BAS_fn_vFreeArray(&adds);
}

void COL_fn_vUpdateSweepBox(uint32_t ulIndex, OBJ_cl_GameObject* poObject) {
    COL_st_SweepAndPrune* s = COL_g_poSweepAndPrune;
    if (!s || !poObject || !poObject->m_pstBoundingVolume || ulIndex >= COL_k_SweepEntryCount) return;
    COL_st_SweepEntry& e = s->m_astEntries[ulIndex];
    // Only the box and flag are stored; the endpoints keep their old values until the next step
    // re-sorts. The caller must pass the index of the entry that holds this object, as it is not
    // checked here.
    e.stBox = poObject->m_pstBoundingVolume->stWorldBox;
    e.ucWantsLinks = sap_KeepsLinks(poObject) ? 1 : 0;
    s->m_ulDirty = 1;
}

void COL_fn_vClearSweepAndPrune(COL_st_SweepAndPrune* poSap) {
    if (!poSap) return;
    for (uint32_t i = 0; i < poSap->m_ulHighWater; ++i) {
        if (!poSap->m_astEntries[i].ucInUse) continue;
        OBJ_cl_GameObject* o = sap_Object(poSap, i);
        if (o && o->m_pstBoundingVolume) o->m_pstBoundingVolume->lBroadPhaseIndex = -1;
    }
    std::memset(static_cast<void*>(poSap->m_astEntries), 0, poSap->m_ulHighWater * sizeof(COL_st_SweepEntry));
    poSap->m_ulHighWater = 0;
    poSap->m_ulFreeIndex = 0;
    poSap->m_ulEndpointCount = 0;
    // The memory is kept, but its masks must go to 0 because new entries will use the same pair
    // numbers again.
    if (poSap->m_pucPairTable) std::memset(poSap->m_pucPairTable, 0, poSap->m_ulPairTableSize);
}

// ---- The step ---------------------------------------------------------------------------

void COL_fn_vSweepSwapUpdate(COL_st_SweepAndPrune* poSap, uint16_t uwCodeA, uint16_t uwCodeB, uint8_t ucAxisBit) {
    const uint32_t a = uwCodeA >> 1;
    const uint32_t b = uwCodeB >> 1;
    if (a == b) return;   // a box turned inside out passes its own endpoint: no pair
    const uint32_t pair = COL_fn_ulSweepPairNumber(a, b);
    const uint8_t before = COL_fn_ucGetSweepPairMask(poSap->m_pucPairTable, pair);
    // Two begins (or two ends) side by side lie inside both boxes; a begin
    // passing an end changes the overlap.
    const bool sameKind = ((uwCodeA ^ uwCodeB) & 1) == 0;
    // For example, with mask 3 a begin passing an end on the third axis gives 3 ^ 4 = 7, and
    // passing back gives 3 again. The toggle is right only if each crossing is reported exactly
    // once.
    const uint8_t after = sameKind ? uint8_t(before | ucAxisBit) : uint8_t(before ^ ucAxisBit);
    if (after == before) return;
    sap_SetMask(poSap->m_pucPairTable, pair, after);
    // Equal masks have already returned, so at most one of begin and end applies.
    if (after == COL_k_SweepPairOverlapping) sap_Notify(poSap, a, b, true, true);
    else if (before == COL_k_SweepPairOverlapping) sap_Notify(poSap, a, b, false, true);
}

namespace {

// The re-sort of one axis, with the axis known at compile time: the lists
// are walked every frame some box moved, so the box column is not chosen per
// endpoint.
template <uint32_t Axis>
void sap_ResortAxis(COL_st_SweepAndPrune* s) {
    COL_st_SweepEndpoint* list = s->m_aastAxes[Axis];
    const COL_st_SweepEntry* entries = s->m_astEntries;
    // An insertion sort: slots below j are already in order with current values. It suits lists
    // that change little between steps, since an endpoint still in order costs one comparison.
    for (uint32_t j = 0; j < s->m_ulEndpointCount; ++j) {
        const uint16_t code = list[j].uwCode;
        if (code == COL_k_SweepEmptySlot) continue;
        const GEO_st_Box& box = entries[code >> 1].stBox;
        const float value = (code & 1) ? sap_BoxMax(box, Axis) : sap_BoxMin(box, Axis);
        // Stored before any swap, because the swaps copy the whole slot.
        list[j].fValue = value;
        uint32_t at = j;
        for (int64_t k = int64_t(j) - 1; k >= 0; --k) {
            // Empty slots stay where they are and the endpoint jumps over them: 2, empty, 5
            // becomes 1, empty, 2 when the last value drops to 1 and the first is its neighbour.
            if (list[k].uwCode == COL_k_SweepEmptySlot) continue;
            // Equal values do not swap, so boxes that merely touch keep the pair state they had.
            if (!(value < list[k].fValue)) break;
            const COL_st_SweepEndpoint below = list[k];
            list[k] = list[at];
            list[at] = below;
            at = uint32_t(k);
            // Reported for each neighbour passed, not once at the end, since every crossing
            // concerns a different endpoint.
            COL_fn_vSweepSwapUpdate(s, code, below.uwCode, sap_kAxisBits[Axis]);
        }
    }
}

}  // namespace

void COL_fn_vResortSweepAxis(COL_st_SweepAndPrune* poSap, uint32_t ulAxis) {
    // An axis number above 2 does nothing.
    if (ulAxis == 0) sap_ResortAxis<0>(poSap);
    else if (ulAxis == 1) sap_ResortAxis<1>(poSap);
    else if (ulAxis == 2) sap_ResortAxis<2>(poSap);
}

void COL_fn_vSqueezeSweepAxes(COL_st_SweepAndPrune* poSap) {
    sap_RemoveEmptySlots(poSap);
    // Both counters measure from the last squeeze, after which no empty slots remain.
    poSap->m_ulFrameCounter = 0;
    poSap->m_lChangeCounter = 0;
}

void COL_fn_vCompactSweepEntries(COL_st_SweepAndPrune* poSap) {
    // The live entries (after a squeeze, half the endpoint count).
    uint32_t live = 0;
    for (uint32_t i = 0; i < poSap->m_ulHighWater; ++i) live += poSap->m_astEntries[i].ucInUse;
    if (live == 0) {
        // With nothing entered, the table and marks are given back; the next add allocates them
        // afresh through the growth.
        poSap->m_ulHighWater = 0;
        poSap->m_ulFreeIndex = 0;
        MEM_fn_vFree(poSap->m_pucPairTable);
        MEM_fn_vFree(poSap->m_pucMarks);
        poSap->m_pucPairTable = nullptr;
        poSap->m_pucMarks = nullptr;
        poSap->m_ulPairTableSize = 0;
        poSap->m_ulMarkCapacity = 0;
        return;
    }
    // No gaps below the high water, so the numbering is already dense and only the counter
    // restarts.
    if (poSap->m_ulHighWater == live) {
        poSap->m_ulRebuildCounter = 0;
        return;
    }

    uint16_t remap[COL_k_SweepEntryCount];
    for (uint16_t& r : remap) r = sap_kNoRemap;
    uint8_t* table = poSap->m_pucPairTable;
    COL_st_SweepEntry* entries = poSap->m_astEntries;
    uint32_t dst = 0;
    while (dst < poSap->m_ulHighWater && entries[dst].ucInUse) ++dst;
    uint32_t src = poSap->m_ulHighWater - 1;
    while (src > 0 && !entries[src].ucInUse) --src;
    // The highest live entry moves into the lowest gap until the two meet. With 0, 2, 3 and 5 in
    // use, 5 moves to 1 and the live entries are 0 to 3.
    while (dst < src) {
        // The object's own index must follow the move, or sap_EnteredIndex would no longer find
        // its entry.
        if (OBJ_cl_GameObject* o = sap_Object(poSap, src))
            if (o->m_pstBoundingVolume) o->m_pstBoundingVolume->lBroadPhaseIndex = int32_t(dst);
        entries[dst] = entries[src];
        entries[src].ucInUse = 0;
        remap[src] = uint16_t(dst);
        const uint32_t srcRow = src * (src - 1) / 2;
        // Partners below dst stay in one row, while those between dst and src now have dst as the
        // lower entry, so their masks go to different rows. Overlaps do not change, so nobody is
        // notified.
        for (uint32_t j = 0; j < dst; ++j)
            sap_SetMask(table, COL_fn_ulSweepPairNumber(dst, j), COL_fn_ucGetSweepPairMask(table, srcRow + j));
        for (uint32_t j = dst + 1; j < src; ++j)
            sap_SetMask(table, COL_fn_ulSweepPairNumber(j, dst), COL_fn_ucGetSweepPairMask(table, srcRow + j));
        ++dst;
        while (dst < src && entries[dst].ucInUse) ++dst;
        --src;
        while (src > dst && !entries[src].ucInUse) --src;
    }

    for (uint32_t axis = 0; axis < 3; ++axis) {
        COL_st_SweepEndpoint* list = poSap->m_aastAxes[axis];
        for (uint32_t k = 0; k < poSap->m_ulEndpointCount; ++k) {
            const uint16_t code = list[k].uwCode;
            if (code == COL_k_SweepEmptySlot) continue;
            const uint16_t to = remap[code >> 1];
            // Only the entry number changes; the low bit still tells minimum from maximum, and the
            // order of the list is unaffected.
            if (to != sap_kNoRemap) list[k].uwCode = uint16_t(to * 2 + (code & 1));
        }
    }

    // The smallest power of two that holds the live entries: 300 entries give 512.
    uint32_t capacity = 1;
    while (capacity < live) capacity <<= 1;
    const uint32_t size = sap_TableBytes(capacity);
    const uint32_t oldSize = poSap->m_ulPairTableSize;
    if (size > oldSize) {
        poSap->m_pucPairTable = static_cast<uint8_t*>(MEM_fn_pvRealloc(poSap->m_pucPairTable, size));
        std::memset(poSap->m_pucPairTable + oldSize, 0, size - oldSize);
        poSap->m_ulPairTableSize = size;
    }
    // Every mask from the first pair of entry `live` on is cleared.
    table = poSap->m_pucPairTable;
    const uint32_t firstStale = live * (live - 1) / 2;
    // Two masks per byte, counted over the smaller size, so nothing is cleared that the shrinking
    // below would cut off.
    const uint32_t endMask = (size < oldSize ? size : poSap->m_ulPairTableSize) * 2;
    uint32_t p = firstStale;
    // An odd first mask shares its byte with a live one and is cleared alone. With 3 live entries,
    // pair 3 is cleared singly and whole bytes follow from pair 4.
    for (; p < endMask && (p & 1); ++p) sap_SetMask(table, p, 0);
    if (p < endMask) std::memset(table + (p >> 1), 0, (endMask - p) / 2);
    if (size < oldSize) {
        poSap->m_pucPairTable = static_cast<uint8_t*>(MEM_fn_pvRealloc(poSap->m_pucPairTable, size));
        poSap->m_ulPairTableSize = size;
    }
    poSap->m_pucMarks = static_cast<uint8_t*>(MEM_fn_pvRealloc(poSap->m_pucMarks, capacity));
    poSap->m_ulMarkCapacity = capacity;
    poSap->m_ulHighWater = live;
    // The entries are dense now, so the first free one is right at the high water.
    poSap->m_ulFreeIndex = live;
    poSap->m_ulRebuildCounter = 0;
}

void COL_fn_vSweepAndPruneStep(COL_st_SweepAndPrune* poSap) {
    if (!poSap) return;
    // Kept in a local because the squeeze sets the counter to 0, and the value is tested again
    // afterwards.
    const int32_t changes = poSap->m_lChangeCounter;
    // Ten removals are enough once more than 200 steps have passed since the last squeeze; 50
    // force a squeeze and a compaction at once.
    if ((poSap->m_ulFrameCounter > 200 && changes >= 10) || changes >= 50) {
        COL_fn_vSqueezeSweepAxes(poSap);
        ++poSap->m_ulRebuildCounter;
        if (poSap->m_ulRebuildCounter >= 5 || changes >= 50) COL_fn_vCompactSweepEntries(poSap);
    }
    ++poSap->m_ulFrameCounter;
    if (poSap->m_ulDirty) {
        // Cleared first, so a box update arriving during the re-sort leaves the flag set for the
        // next step.
        poSap->m_ulDirty = 0;
        for (uint32_t axis = 0; axis < 3; ++axis) COL_fn_vResortSweepAxis(poSap, axis);
    }
}

// ---- Queries ----------------------------------------------------------------------------

int32_t COL_fn_lFindSweepEndpoint(const COL_st_SweepAndPrune* poSap, uint32_t ulAxis, uint16_t uwCode, float fValue) {
    // The code alone identifies an endpoint; the value only speeds up the search. The list must be
    // ordered by its stored values.
    const COL_st_SweepEndpoint* list = poSap->m_aastAxes[ulAxis];
    const uint32_t n = poSap->m_ulEndpointCount;
    // The first slot from which every endpoint is not below the value.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        // An empty middle slot looks upward for the nearest endpoint; if there is none before hi,
        // the upper part is all empty and is dropped.
        uint32_t q = mid;
        while (q < hi && list[q].uwCode == COL_k_SweepEmptySlot) ++q;
        if (q == hi) hi = mid;
        else if (list[q].fValue < fValue) lo = q + 1;
        else hi = mid;
    }
    // Several endpoints may share the value, so the run of equals is searched for the right code.
    for (uint32_t k = lo; k < n; ++k) {
        if (list[k].uwCode == COL_k_SweepEmptySlot) continue;
        if (!(list[k].fValue == fValue)) break;
        if (list[k].uwCode == uwCode) return int32_t(k);
    }
    for (uint32_t k = lo; k-- > 0;) {
        if (list[k].uwCode == COL_k_SweepEmptySlot) continue;
        if (!(list[k].fValue == fValue)) break;
        if (list[k].uwCode == uwCode) return int32_t(k);
    }
    // The list holds an older value (the box moved since the last re-sort).
    for (uint32_t k = 0; k < n; ++k)
        if (list[k].uwCode == uwCode) return int32_t(k);
    return -1;
}

uint8_t COL_fn_ucSweepPairMask(const COL_st_SweepAndPrune* poSap, uint32_t ulA, uint32_t ulB) {
    if (!poSap || ulA == ulB || !poSap->m_pucPairTable) return 0;
    const uint32_t pair = COL_fn_ulSweepPairNumber(ulA, ulB);
    // A pair beyond the table has never had a mask, so it counts as not overlapping on any axis.
    if ((pair >> 1) >= poSap->m_ulPairTableSize) return 0;
    return COL_fn_ucGetSweepPairMask(poSap->m_pucPairTable, pair);
}
