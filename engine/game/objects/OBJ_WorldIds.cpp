// World ids: each object keeps, in one byte, the id of the key of the world
// that created it. Two {key, value} tables hold the mapping both ways.
#include "engine/game/objects/detail/OBJ_WorldIds.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Services.h"

uint32_t OBJ_g_ulCurrentWorldKey = 0xFFFFFFFFu;
OBJ_st_KeyValueTable OBJ_g_stKeyToId;
OBJ_st_KeyValueTable OBJ_g_stIdToKey;
// The next id to hand out; being a global, it starts at 0.
uint8_t OBJ_g_ucNextWorldId;

namespace {

// Binary search for the first entry not below the key, valid only on a sorted table. On a miss the
// index is where the key would belong: 5 in {2, 9} gives 1.
bool FindSorted(const OBJ_st_KeyValueTable& t, uint32_t key, uint32_t* index) {
    uint32_t lo = 0, hi = t.m_ulCount;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (t.m_pstData[mid].ulKey < key) lo = mid + 1;
        else hi = mid;
    }
    *index = lo;
    return lo < t.m_ulCount && t.m_pstData[lo].ulKey == key;
}

// Works on either kind of table, but on a miss in an unsorted one the index is the entry count.
bool Find(const OBJ_st_KeyValueTable& t, uint32_t key, uint32_t* index) {
    if (t.m_ucSorted) return FindSorted(t, key, index);
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        if (t.m_pstData[i].ulKey == key) {
            *index = i;
            return true;
        }
    }
    *index = t.m_ulCount;
    return false;
}

// Does not check for duplicates, so callers search first. Capacity goes from 0 to 8 and then
// doubles; growing may move the data, so the returned pointer holds only until the next change.
OBJ_st_KeyValue* Append(OBJ_st_KeyValueTable& t, uint32_t key, uint32_t value) {
    if (t.m_ulCount == t.m_ulCapacity) {
        uint32_t capacity = t.m_ulCapacity ? 2 * t.m_ulCapacity : 8;
        t.m_pstData = static_cast<OBJ_st_KeyValue*>(
            MEM_fn_pvRealloc(t.m_pstData, capacity * static_cast<uint32_t>(sizeof(OBJ_st_KeyValue))));
        t.m_ulCapacity = capacity;
    }
    OBJ_st_KeyValue* e = t.m_pstData + t.m_ulCount++;
    e->ulKey = key;
    e->ulValue = value;
    t.m_ucSorted = 0;
    return e;
}

// The last entry moves into the hole.
void Remove(OBJ_st_KeyValueTable& t, uint32_t key) {
    uint32_t i;
    if (!Find(t, key, &i)) return;
    t.m_pstData[i] = t.m_pstData[t.m_ulCount - 1];
    --t.m_ulCount;
    // Moving the last entry breaks the order, so later lookups must scan.
    t.m_ucSorted = 0;
}

}  // namespace

bool OBJ_fn_bFindKeyValue(const OBJ_st_KeyValueTable* t, uint32_t key, uint32_t* index) { return Find(*t, key, index); }

void OBJ_fn_vSortKeyTable(OBJ_st_KeyValueTable* t) {
    // The general sort below 60 entries, four stable byte passes from 60 on.
    BAS_fn_vSort(t->m_pstData, sizeof(OBJ_st_KeyValue), t->m_ulCount,
                 [](const void* e) { return static_cast<const OBJ_st_KeyValue*>(e)->ulKey; });
    // Lets Find use the binary search until the next Append or Remove.
    t->m_ucSorted = 1;
}

void OBJ_fn_vReserveKeyTable(OBJ_st_KeyValueTable* t, uint32_t n) {
    // Rounds up to an even number: 5 becomes 6. Zero releases the table even if it holds entries.
    n = (n + 1) & ~1u;
    if (n == 0) return OBJ_fn_vReleaseKeyTable(t);
    // A request below the entry count is ignored, so entries are not cut off; unused room can
    // still be given back.
    if (n == t->m_ulCapacity || n < t->m_ulCount) return;
    t->m_pstData = static_cast<OBJ_st_KeyValue*>(MEM_fn_pvRealloc(t->m_pstData, n * uint32_t(sizeof(OBJ_st_KeyValue))));
    t->m_ulCapacity = n;
}

void OBJ_fn_vReleaseKeyTable(OBJ_st_KeyValueTable* t) {
    if (t->m_pstData) MEM_fn_vFree(t->m_pstData);
    t->m_pstData = nullptr;
    t->m_ulCount = 0;
    t->m_ulCapacity = 0;
    t->m_ucSorted = 0;
}

// Skips the m_ucSorted test, so the table must have been sorted beforehand.
bool OBJ_fn_bFindKeySorted(uint32_t key, uint32_t* index) { return FindSorted(OBJ_g_stKeyToId, key, index); }
bool OBJ_fn_bFindIdSorted(uint32_t id, uint32_t* index) { return FindSorted(OBJ_g_stIdToKey, id, index); }

// A new entry starts with the value 0 for the caller to fill in. Use the pointer at once, since
// the table may move when it grows.
uint32_t* OBJ_fn_pFindOrAddKeyValue(uint32_t id) {
    uint32_t i;
    if (Find(OBJ_g_stIdToKey, id, &i)) return &OBJ_g_stIdToKey.m_pstData[i].ulValue;
    return &Append(OBJ_g_stIdToKey, id, 0)->ulValue;
}

// A known world key reuses its id. A new one takes the next id and is entered in both tables,
// which keeps the two directions in step.
uint8_t OBJ_fn_ucGetKeyId(OBJ_cl_GameObject* object, uint32_t worldKey) {
    uint32_t i;
    uint8_t id;
    if (Find(OBJ_g_stKeyToId, worldKey, &i)) {
        id = static_cast<uint8_t>(OBJ_g_stKeyToId.m_pstData[i].ulValue);
    } else {
        id = OBJ_g_ucNextWorldId++;
        Append(OBJ_g_stKeyToId, worldKey, id);
        *OBJ_fn_pFindOrAddKeyValue(id) = worldKey;
    }
    object->m_ucWorldId = id;
    return id;
}

void OBJ_fn_vFreeArrayA() { OBJ_fn_vReleaseKeyTable(&OBJ_g_stKeyToId); }
void OBJ_fn_vFreeArrayB() { OBJ_fn_vReleaseKeyTable(&OBJ_g_stIdToKey); }


void OBJ_fn_vForgetUnloadedWorldIds() {
    OBJ_st_KeyValueTable& t = OBJ_g_stKeyToId;
    uint32_t i = 0;
    while (i < t.m_ulCount) {
        uint32_t key = t.m_pstData[i].ulKey;
        // The all-ones key, also the initial current key, is kept without asking the service.
        if (key == 0xFFFFFFFFu || OBJ_g_stWorldServices.m_pfnIsWorldLoaded(key)) {
            ++i;
            continue;
        }
        // Must come before the next removal, which overwrites slot i and with it the id read here.
        // The index does not advance, because the entry moved into the slot has yet to be checked.
        Remove(OBJ_g_stIdToKey, t.m_pstData[i].ulValue);
        Remove(t, key);
    }
}

void OBJ_fn_vRelocateWorldIdTables() {
    MEM_fn_vRelocate(OBJ_g_stKeyToId.m_pstData);
    MEM_fn_vRelocate(OBJ_g_stIdToKey.m_pstData);
}
