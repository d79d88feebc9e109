/*
 * Keeps the key tables that describe values over time: creates, loads, edits and evaluates them,
 * and counts their memory. A table either owns its key array or points to the shared default table
 * with a capacity of 0, and the functions that change, free or relocate keys test for that first.
 * Evaluation expects the keys in rising order of time, which PAR_fn_vSortKeys restores after
 * edits. The rest are helpers for single keys, packed curve slots and value records.
 */
#include "engine/rendering/particles/detail/PAR_KeyTable.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

// The last two values of each row are the time and the flags. Flag 4 on the first key and flag 8
// on the last close the ends, as PAR_fn_bMayPlaceKey tests.
PAR_st_Key PAR_k_DefaultKeyTable[2] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 6u},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10u},
};

// Atomic, so that changes from several threads are not lost. Each addition in this module is
// undone by the same amount on release.
std::atomic<uint32_t> PAR_g_ulValueRecordCount;
std::atomic<uint32_t> PAR_g_ulValueRecordBytes;
std::atomic<uint32_t> PAR_g_ulModelCount;
std::atomic<uint32_t> PAR_g_ulModelBytes;
std::atomic<uint32_t> PAR_g_ulKeyBytes;
std::atomic<uint32_t> PAR_g_ulInstanceCount;
std::atomic<uint32_t> PAR_g_ulInstanceBytes;
std::atomic<uint32_t> PAR_g_ulSlotArrayCount;
std::atomic<uint32_t> PAR_g_ulSlotArrayBytes;

namespace {

// Gives the starting interpolation of a new or reset table; a loaded table takes the value from
// its data instead.
uint8_t InterpolationOfKind(uint8_t kind) {
    if (kind == 3) return 2;
    if (kind == 4 || kind == 5) return 1;
    return 3;
}

float Component(const PAR_st_Key& key, uint32_t component) {
    switch (component) {
        case 0: return key.x;
        case 1: return key.y;
        case 2: return key.z;
        default: return key.w;
    }
}

// The segment [i, i + 1] holding t, or -1 / -2 for before the first / after
// the last key (the ends give the end values).
int32_t Segment(const PAR_st_KeyTable* table, float t) {
    // Needs at least one key, as the last one is read straight away; the evaluators deal with
    // empty and single-key tables before they call.
    const int32_t count = table->m_ucCount;
    const PAR_st_Key* k = table->m_pstKeys;
    if (t <= k[0].t) return -1;
    if (t >= k[count - 1].t) return -2;
    // A time exactly on an inner key belongs to the segment that ends there: with keys at 0, 0.5
    // and 1, the time 0.5 gives segment 0. The bound keeps i + 1 a valid key even for a NaN time.
    int32_t i = 0;
    while (i + 1 < count - 1 && !(t <= k[i + 1].t)) ++i;
    return i;
}

// Neighbouring keys with equal times would divide by zero.
float Span(float a, float b) {
    const float d = b - a;
    return d == 0.0f ? 1e-6f : d;
}

}  // namespace

// Overwrites the key pointer without freeing it, so the table must not own keys at this point. It
// has room for two keys but holds none, and so evaluates to 0.
void PAR_fn_vInitKeyTable(PAR_st_KeyTable* table, uint8_t kind) {
    table->m_pstKeys = static_cast<PAR_st_Key*>(MEM_fn_pvAlloc(2 * sizeof(PAR_st_Key)));
    std::memset(table->m_pstKeys, 0, 2 * sizeof(PAR_st_Key));
    PAR_g_ulKeyBytes += 2 * sizeof(PAR_st_Key);
    table->m_ucCount = 0;
    table->m_ucCapacity = 2;
    table->m_ucKind = kind;
    table->m_ucInterpolation = InterpolationOfKind(kind);
}

// Makes a constant curve from two equal keys at times 0 and 1. Tables on the shared keys, or with
// room for fewer than two, are left as they are.
void PAR_fn_vSetDefaultKeys(PAR_st_KeyTable* table, float x, float y, float z, float w) {
    if (!table->m_pstKeys || table->m_pstKeys == PAR_k_DefaultKeyTable || table->m_ucCapacity < 2) return;
    for (uint32_t k = 0; k < 2; ++k) {
        PAR_st_Key& key = table->m_pstKeys[k];
        key = PAR_st_Key{x, y, z, w, 0.0f, float(k), k == 0 ? 6u : 10u};
    }
    table->m_ucCount = 2;
}

void PAR_fn_vFreeKeyTable(PAR_st_KeyTable* table) {
    if (table->m_pstKeys && table->m_pstKeys != PAR_k_DefaultKeyTable) {
        // The capacity, not the count, matches what was allocated; removed keys lower only the
        // count.
        PAR_g_ulKeyBytes -= uint32_t(table->m_ucCapacity) * sizeof(PAR_st_Key);
        MEM_fn_vFree(table->m_pstKeys);
    }
    // The cleared pointer makes a second call harmless.
    table->m_pstKeys = nullptr;
    table->m_ucCount = 0;
    table->m_ucCapacity = 0;
}

// Freeing leaves the kind in place, so the table returns empty with that kind's usual
// interpolation.
void PAR_fn_vResetKeyTable(PAR_st_KeyTable* table) {
    PAR_fn_vFreeKeyTable(table);
    PAR_fn_vInitKeyTable(table, table->m_ucKind);
}

// The caller owns the table and hands it back through PAR_fn_vDeleteKeyTable, which frees the keys
// as well.
PAR_st_KeyTable* PAR_fn_pstNewKeyTable(uint8_t kind) {
    auto* table = static_cast<PAR_st_KeyTable*>(MEM_fn_pvAlloc(sizeof(PAR_st_KeyTable)));
    PAR_fn_vInitKeyTable(table, kind);
    return table;
}

void PAR_fn_vDeleteKeyTable(PAR_st_KeyTable* table) {
    if (!table) return;
    PAR_fn_vFreeKeyTable(table);
    MEM_fn_vFree(table);
}

void PAR_fn_vRelocateKeyTable(PAR_st_KeyTable* table) {
    // The shared keys are static data, not a block of this memory heap, so they are never
    // relocated.
    if (table->m_pstKeys != PAR_k_DefaultKeyTable) MEM_fn_vRelocate(table->m_pstKeys);
}

// Reads the count, kind and interpolation as three 32-bit words, then the keys as raw bytes in
// their memory layout. The old keys go first, so a failed load leaves an empty table with its
// former kind.
bool PAR_fn_vLoadKeyTable(PAR_st_KeyTable* table, ByteReader& data) {
    PAR_fn_vFreeKeyTable(table);
    const uint32_t count = data.u32() & 0xFFu;
    const uint8_t kind = uint8_t(data.u32());
    const uint8_t interpolation = uint8_t(data.u32());
    // The whole size is checked before anything is allocated, so a cut-off stream costs no memory.
    if (!data.ok() || !data.has(size_t(count) * sizeof(PAR_st_Key))) {
        data.fail();
        return false;
    }
    table->m_ucKind = kind;
    table->m_ucInterpolation = interpolation;
    if (count == 2 && std::memcmp(data.cursor(), PAR_k_DefaultKeyTable, sizeof(PAR_k_DefaultKeyTable)) == 0) {
        data.skip(sizeof(PAR_k_DefaultKeyTable));
        // Data equal to the default keys shares the static table. The capacity stays 0 from the
        // free above, so nothing is counted or freed for it later.
        table->m_pstKeys = PAR_k_DefaultKeyTable;
        table->m_ucCount = 2;
        return true;
    }
    // A count of 0 leaves the pointer null, which the evaluators read as the value 0.
    if (count) {
        table->m_pstKeys = static_cast<PAR_st_Key*>(MEM_fn_pvAlloc(count * sizeof(PAR_st_Key)));
        data.bytes(table->m_pstKeys, count * sizeof(PAR_st_Key));
        PAR_g_ulKeyBytes += count * sizeof(PAR_st_Key);
    }
    table->m_ucCount = uint8_t(count);
    table->m_ucCapacity = uint8_t(count);
    return true;
}

bool PAR_fn_vSkipKeyTable(ByteReader& data) {
    const uint32_t count = data.u32() & 0xFFu;
    // The 8 bytes are the kind and interpolation words; this must follow the layout that
    // PAR_fn_vLoadKeyTable reads.
    return data.skip(8) && data.skip(size_t(count) * sizeof(PAR_st_Key));
}

// Straight-line value of the x component, held at the end values outside the keys. With 2 at time
// 0 and 6 at time 1, the time 0.25 gives 3. A null or empty table gives 0.
float PAR_fn_fEvaluateKeyTable(const PAR_st_KeyTable* table, float t) {
    const int32_t count = table && table->m_pstKeys ? table->m_ucCount : 0;
    if (count == 0) return 0.0f;
    const PAR_st_Key* k = table->m_pstKeys;
    if (count == 1) return k[0].x;
    const int32_t i = Segment(table, t);
    if (i == -1) return k[0].x;
    if (i == -2) return k[count - 1].x;
    return k[i].x + (t - k[i].t) / Span(k[i].t, k[i + 1].t) * (k[i + 1].x - k[i].x);
}

// Catmull-Rom curve through the keys for one component: at u = 0 it gives p1 and at u = 1 it gives
// p2, with the outer neighbours shaping the slope.
float PAR_fn_fEvaluateKeyTableCubic(const PAR_st_KeyTable* table, uint32_t component, float t) {
    const int32_t count = table && table->m_pstKeys ? table->m_ucCount : 0;
    if (count == 0) return 0.0f;
    const PAR_st_Key* k = table->m_pstKeys;
    if (count == 1) return Component(k[0], component);
    const int32_t i = Segment(table, t);
    if (i == -1) return Component(k[0], component);
    if (i == -2) return Component(k[count - 1], component);
    // At the ends the missing neighbour is replaced by the end key itself.
    auto value = [&](int32_t j) { return Component(k[j < 0 ? 0 : (j >= count ? count - 1 : j)], component); };
    const float p0 = value(i - 1), p1 = value(i), p2 = value(i + 1), p3 = value(i + 2);
    const float d = Span(k[i].t, k[i + 1].t);
    const float u = (t - k[i].t) / d;
    float c = 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u * u +
                      (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u * u * u);
    // Flag 1 makes the curve straight near its key and fades that out across the segment. With
    // only the first key flagged and u at 0.25, the result is three quarters line and one quarter
    // curve.
    const bool linearFrom = k[i].ulFlags & 1u;
    const bool linearTo = k[i + 1].ulFlags & 1u;
    if (linearFrom || linearTo) {
        const float f = u;
        const float l = p1 + f * (p2 - p1);
        if (linearFrom) c = (1.0f - f) * l + f * c;
        if (linearTo) c = f * l + (1.0f - f) * c;
    }
    return c;
}

// An index outside the table is moved to the nearest end, and an empty table gives 0. Unlike the
// evaluators, this does not accept a null table.
float PAR_fn_fKeyValue(const PAR_st_KeyTable* table, int32_t i, uint32_t component) {
    const int32_t count = table->m_pstKeys ? table->m_ucCount : 0;
    if (count == 0) return 0.0f;
    return Component(table->m_pstKeys[i < 0 ? 0 : (i >= count ? count - 1 : i)], component);
}

float PAR_fn_fKeyTime(const PAR_st_KeyTable* table, int32_t i) {
    const int32_t count = table->m_pstKeys ? table->m_ucCount : 0;
    if (count == 0) return 0.0f;
    return table->m_pstKeys[i < 0 ? 0 : (i >= count ? count - 1 : i)].t;
}

// Compares all bytes of the key, flags included, and returns the first match, or -1 if there is
// none.
int32_t PAR_fn_lFindKey(const PAR_st_KeyTable* table, const PAR_st_Key* key) {
    if (!table->m_pstKeys) return -1;
    for (int32_t i = 0; i < table->m_ucCount; ++i)
        if (std::memcmp(&table->m_pstKeys[i], key, sizeof(PAR_st_Key)) == 0) return i;
    return -1;
}

void PAR_fn_vRemoveKey(PAR_st_KeyTable* table, const PAR_st_Key* key) {
    const int32_t i = PAR_fn_lFindKey(table, key);
    // The shared default table is never written.
    if (i < 0 || table->m_pstKeys == PAR_k_DefaultKeyTable) return;
    std::memmove(&table->m_pstKeys[i], &table->m_pstKeys[i + 1], size_t(table->m_ucCount - i - 1) * sizeof(PAR_st_Key));
    // The capacity stays, so the byte count still matches the allocation when the table is freed.
    --table->m_ucCount;
}

void PAR_fn_vSortKeys(PAR_st_KeyTable* table) {
    if (!table->m_pstKeys || table->m_pstKeys == PAR_k_DefaultKeyTable) return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < table->m_ucCount; ++i) {
            // The strict comparison keeps keys with equal times in their order; swapping them
            // would also keep this loop from ending.
            if (table->m_pstKeys[i + 1].t < table->m_pstKeys[i].t) {
                const PAR_st_Key k = table->m_pstKeys[i];
                table->m_pstKeys[i] = table->m_pstKeys[i + 1];
                table->m_pstKeys[i + 1] = k;
                swapped = true;
            }
        }
    }
}

// Tells whether a new key may go at time t. On the default keys, 0 and 1.5 are refused and 0.5 is
// accepted; without the end flags any time passes.
bool PAR_fn_bMayPlaceKey(const PAR_st_KeyTable* table, float t) {
    if (!table->m_pstKeys || table->m_ucCount == 0) return true;
    const PAR_st_Key& first = table->m_pstKeys[0];
    const PAR_st_Key& last = table->m_pstKeys[table->m_ucCount - 1];
    if ((first.ulFlags & 4u) && t <= first.t) return false;
    if ((last.ulFlags & 8u) && t >= last.t) return false;
    return true;
}

float PAR_fn_fClampKeyTime(const PAR_st_KeyTable* table, float t) {
    if (!table->m_pstKeys || table->m_ucCount == 0) return t;
    // Keeps a time strictly between the end keys: with ends at 0 and 1, the time 0 becomes 0.0001
    // and 1 becomes 0.9999. If the ends nearly meet, the upper limit wins because it is applied
    // last.
    const float low = table->m_pstKeys[0].t + 0.0001f;
    const float high = table->m_pstKeys[table->m_ucCount - 1].t - 0.0001f;
    if (t < low) t = low;
    if (t > high) t = high;
    return t;
}

// The caller owns the key and releases it with PAR_fn_vDeleteKey; single keys are not part of the
// key byte count.
PAR_st_Key* PAR_fn_pstNewKey() {
    auto* key = static_cast<PAR_st_Key*>(MEM_fn_pvAlloc(sizeof(PAR_st_Key)));
    *key = PAR_st_Key{};
    return key;
}

PAR_st_Key* PAR_fn_pstCopyKey(const PAR_st_Key* key) {
    PAR_st_Key* copy = PAR_fn_pstNewKey();
    *copy = *key;
    return copy;
}

void PAR_fn_vDeleteKey(PAR_st_Key* key) {
    if (key) MEM_fn_vFree(key);
}

void PAR_fn_vCopyKey(const PAR_st_Key* from, PAR_st_Key* to) { *to = *from; }

void PAR_fn_vSetKey(PAR_st_Key* key, uint32_t flags, float t, float x, float y, float z) {
    *key = PAR_st_Key{x, y, z, 0.0f, 0.0f, t, flags};
}

bool PAR_fn_bReadKey(ByteReader& data, PAR_st_Key* out) { return data.bytes(out, sizeof(PAR_st_Key)); }
bool PAR_fn_bSkipKey(ByteReader& data) { return data.skip(sizeof(PAR_st_Key)); }

void PAR_fn_vDefaultRange(float* low, float* high) {
    *low = -1.0f;
    *high = 1.0f;
}

// Adjusts a key pointer after its data has moved by the given number of bytes. Empty slots stay
// null, and unsigned arithmetic lets a negative displacement wrap to the right address.
void PAR_fn_vShiftPackedSlot(PAR_st_PackedSlot* curves, uint32_t slot, intptr_t displacement) {
    if (slot >= PAR_k_PackedSlotCount || !curves[slot].m_pfKeys) return;
    curves[slot].m_pfKeys = reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(curves[slot].m_pfKeys) +
                                                     static_cast<uintptr_t>(displacement));
}

void PAR_fn_vShiftPackedSlots(PAR_st_PackedSlot* curves, intptr_t displacement) {
    for (uint32_t i = 0; i < PAR_k_PackedSlotCount; ++i) PAR_fn_vShiftPackedSlot(curves, i, displacement);
}

void PAR_fn_vClearPackedSet(PAR_st_PackedSlot* curves) {
    std::memset(static_cast<void*>(curves), 0, sizeof(PAR_st_PackedSlot) * PAR_k_PackedSlotCount);
}

void PAR_fn_vClearCounter(std::atomic<uint32_t>* counter) { counter->store(0); }

std::atomic<uint32_t>* PAR_fn_pulClearCounter(std::atomic<uint32_t>* counter) {
    counter->store(0);
    return counter;
}

PAR_st_ValueRecord* PAR_fn_pstNewValueRecord() {
    auto* record = static_cast<PAR_st_ValueRecord*>(MEM_fn_pvAlloc(sizeof(PAR_st_ValueRecord)));
    // The new memory has no defined content, so the record is reset before it is handed out.
    PAR_fn_vClearValueRecord(record);
    ++PAR_g_ulValueRecordCount;
    PAR_g_ulValueRecordBytes += sizeof(PAR_st_ValueRecord);
    return record;
}

// Must get a record from PAR_fn_pstNewValueRecord, or the counters drift; null is ignored.
void PAR_fn_vFreeValueRecord(PAR_st_ValueRecord* record) {
    if (!record) return;
    --PAR_g_ulValueRecordCount;
    PAR_g_ulValueRecordBytes -= sizeof(PAR_st_ValueRecord);
    MEM_fn_vFree(record);
}

void PAR_fn_vClearValueRecord(PAR_st_ValueRecord* record) { *record = PAR_st_ValueRecord{}; }

void* PAR_fn_pvAlloc(uint32_t size) { return MEM_fn_pvAlloc(size); }
void PAR_fn_vFree(void* p) {
    if (p) MEM_fn_vFree(p);
}
// A null pointer starts a new block, so callers can grow a buffer from nothing.
void* PAR_fn_pvRealloc(void* p, uint32_t size) { return p ? MEM_fn_pvRealloc(p, size) : MEM_fn_pvAlloc(size); }
