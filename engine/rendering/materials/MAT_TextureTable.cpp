/*
 * Keeps the shared textures in a fixed table whose entries are handed out through a bitmap and
 * threaded by index into the streamer's state lists. An entry is allocated, pushed onto a list,
 * moved between lists as it is loaded, ages or falls idle, and finally retired, which unlinks it
 * before its texture is released. The entries live in the global table but the list heads, frame
 * counter and loaded count live in the global streamer, so list work needs both. An entry's state
 * byte names the list that holds it, and push and unlink rely on the two agreeing.
 */
#include "engine/rendering/materials/detail/MAT_TextureTable.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/foundation/memory/MEM.h"

MAT_st_TextureTable* MAT_g_pstTextureSlots = nullptr;

// Overwrites the pointers without releasing anything, so the entry must already have given up its
// texture. State 0xFF lies beyond the list states and marks the entry as being on no list.
void MAT_fn_vInitTextureTableEntry(MAT_st_TextureTableEntry* e) {
    e->m_pstTexture = nullptr;
    e->m_pstFirstSlot = nullptr;
    e->m_ulKey = 0xFFFFFFFFu;
    e->m_uwPrevious = e->m_uwNext = MAT_C_NoTextureEntry;
    e->m_ulLastUse = 0;
    e->m_uwSlotCount = 0;
    e->m_ucPriority = 0xFF;
    e->m_ucState = 0xFF;
}

MAT_st_TextureTable* MAT_fn_pstCreateTextureTable() {
    auto* t = static_cast<MAT_st_TextureTable*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureTable)));
    std::memset(t, 0, sizeof *t);
    for (MAT_st_TextureTableEntry& e : t->m_astEntries) MAT_fn_vInitTextureTableEntry(&e);
    return t;
}

// Visits every entry without consulting the allocation bits. MAT_fn_vFreeSharedTexture nulls the
// pointer of an entry it frees, so that texture is not released a second time here.
void MAT_fn_vDestroyTextureTable(MAT_st_TextureTable* t) {
    if (!t) return;
    for (uint32_t i = MAT_C_TextureTableSize; i-- > 0;) {
        MAT_fn_vReleaseTexture(t->m_astEntries[i].m_pstTexture);
        t->m_astEntries[i].m_pstTexture = nullptr;
    }
    MEM_fn_vFree(t);
}

// Takes the lowest free index. The new entry is on no list, so MAT_fn_uwFindSharedTexture cannot
// see it until the caller pushes it onto one.
uint16_t MAT_fn_uwAllocSharedTexture() {
    MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t) return MAT_C_NoTextureEntry;
    for (uint32_t w = 0; w < MAT_C_TextureTableWords; ++w) {
        const uint64_t bits = t->m_aullAllocated[w];
        // A full word must be skipped: its complement is 0, for which __builtin_ctzll is
        // undefined.
        if (bits == ~0ull) continue;
        // The lowest set bit of the complement is the lowest free entry: if word 1 holds binary
        // 0111, bit 3 is found and the index is 1 * 64 + 3 = 67.
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(~bits));
        t->m_aullAllocated[w] |= 1ull << bit;
        const uint32_t index = w * 64 + bit;
        ++t->m_ulUsedCount;
        if (t->m_ulUsedCount > t->m_ulHighWater) t->m_ulHighWater = t->m_ulUsedCount;
        MAT_fn_vInitTextureTableEntry(&t->m_astEntries[index]);
        return static_cast<uint16_t>(index);
    }
    DBG_fn_vError("texture table: all %u shared entries are taken\n", MAT_C_TextureTableSize);
    return MAT_C_NoTextureEntry;
}

// Leaves the list links and state alone, so a listed entry has to be unlinked first, as
// MAT_fn_vRetireSharedTexture does. Otherwise the list would still run through it, and the next
// allocation would reset its links and cut the list.
void MAT_fn_vFreeSharedTexture(uint16_t uwIndex) {
    MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t || uwIndex >= MAT_C_TextureTableSize) return;
    // Low six bits pick the bit, the rest the word: index 70 is bit 6 of word 1.
    const uint64_t bit = 1ull << (uwIndex & 63);
    if (!(t->m_aullAllocated[uwIndex >> 6] & bit)) return;  // freed already
    MAT_st_TextureTableEntry* e = &t->m_astEntries[uwIndex];
    MAT_fn_vReleaseTexture(e->m_pstTexture);
    e->m_pstTexture = nullptr;
    e->m_pstFirstSlot = nullptr;
    e->m_ulKey = 0xFFFFFFFFu;
    e->m_uwSlotCount = 0;
    t->m_aullAllocated[uwIndex >> 6] &= ~bit;
    t->m_aullLoaded[uwIndex >> 6] &= ~bit;
    --t->m_ulUsedCount;
}

// Searches the state lists in index order and returns the first match, so an allocated entry that
// is on no list is not found.
uint16_t MAT_fn_uwFindSharedTexture(uint32_t ulKey) {
    const MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    const MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!t || !s) return MAT_C_NoTextureEntry;
    for (const MAT_st_StreamStateList& list : s->m_astStateLists) {
        // Bounded by the table's size: a damaged list cannot loop for ever.
        uint32_t steps = 0;
        for (uint16_t i = list.m_uwHead; i < MAT_C_TextureTableSize && steps < MAT_C_TextureTableSize;
             i = t->m_astEntries[i].m_uwNext, ++steps)
            if (t->m_astEntries[i].m_ulKey == ulKey) return i;
    }
    return MAT_C_NoTextureEntry;
}

MAT_st_TextureTableEntry* MAT_fn_pstSharedTextureEntry(uint16_t uwIndex) {
    MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    return t && uwIndex < MAT_C_TextureTableSize ? &t->m_astEntries[uwIndex] : nullptr;
}

// ---- State lists ------------------------------------------------------------------------------

namespace {

MAT_st_StreamStateList* TableList(uint32_t ulList) {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    return s && ulList < MAT_C_StateListCount ? &s->m_astStateLists[ulList] : nullptr;
}

// Checks table, streamer, index and list number together; after it, push and unlink may
// dereference both globals directly.
bool TableListUsable(uint16_t uwIndex, uint32_t ulList) {
    return MAT_fn_pstSharedTextureEntry(uwIndex) && TableList(ulList);
}

// Takes the entry out of whatever list holds it.
void TableLeaveList(uint16_t uwIndex) {
    const uint8_t state = MAT_g_pstTextureSlots->m_astEntries[uwIndex].m_ucState;
    if (state < MAT_C_StateListCount) MAT_fn_vUnlinkSharedTexture(uwIndex, state);
}

void TablePush(uint16_t uwIndex, uint32_t ulList, bool front) {
    if (!TableListUsable(uwIndex, ulList)) return;
    MAT_st_TextureTableEntry* entries = MAT_g_pstTextureSlots->m_astEntries;
    MAT_st_TextureTableEntry& e = entries[uwIndex];
    MAT_st_StreamStateList& list = *TableList(ulList);
    // An entry already on the list keeps its place; pushing it to the front again does not move it
    // there.
    if (e.m_ucState == list.m_ucState) return;
    // Must come before the new links are written, because unlinking uses the old ones to join the
    // neighbours.
    TableLeaveList(uwIndex);
    if (front) {
        e.m_uwPrevious = MAT_C_NoTextureEntry;
        e.m_uwNext = list.m_uwHead;
        if (list.m_uwHead != MAT_C_NoTextureEntry) entries[list.m_uwHead].m_uwPrevious = uwIndex;
        list.m_uwHead = uwIndex;
        // In an empty list the entry becomes both ends. With head 5 and tail 9, pushing 3 to the
        // front makes 3 the head, links it with 5 and leaves the tail at 9.
        if (list.m_uwTail == MAT_C_NoTextureEntry) list.m_uwTail = uwIndex;
    } else {
        e.m_uwNext = MAT_C_NoTextureEntry;
        e.m_uwPrevious = list.m_uwTail;
        if (list.m_uwTail != MAT_C_NoTextureEntry) entries[list.m_uwTail].m_uwNext = uwIndex;
        list.m_uwTail = uwIndex;
        if (list.m_uwHead == MAT_C_NoTextureEntry) list.m_uwHead = uwIndex;
    }
    ++list.m_ulCount;
    e.m_ucState = list.m_ucState;
}

void TableCountOff(MAT_st_TextureStreamer* s) {
    if (s->m_ulLoadedEntries) --s->m_ulLoadedEntries;
}

}  // namespace

void MAT_fn_vUnlinkSharedTexture(uint16_t uwIndex, uint32_t ulList) {
    if (!TableListUsable(uwIndex, ulList)) return;
    MAT_st_TextureTableEntry* entries = MAT_g_pstTextureSlots->m_astEntries;
    MAT_st_TextureTableEntry& e = entries[uwIndex];
    MAT_st_StreamStateList& list = *TableList(ulList);
    // Guards against a wrong list number: the neighbours would be joined correctly, but the ends
    // and count of another list would change.
    if (e.m_ucState != list.m_ucState) return;
    // Taking 3 out of 5, 3, 9 links 5 and 9 to each other; taking out 5 has no previous entry, so
    // the head becomes 3.
    if (e.m_uwPrevious != MAT_C_NoTextureEntry)
        entries[e.m_uwPrevious].m_uwNext = e.m_uwNext;
    else
        list.m_uwHead = e.m_uwNext;
    if (e.m_uwNext != MAT_C_NoTextureEntry)
        entries[e.m_uwNext].m_uwPrevious = e.m_uwPrevious;
    else
        list.m_uwTail = e.m_uwPrevious;
    if (list.m_ulCount) --list.m_ulCount;
    e.m_uwPrevious = e.m_uwNext = MAT_C_NoTextureEntry;
    e.m_ucState = MAT_C_StateNone;
}

void MAT_fn_vPushSharedTextureFront(uint16_t uwIndex, uint32_t ulList) { TablePush(uwIndex, ulList, true); }
void MAT_fn_vPushSharedTextureBack(uint16_t uwIndex, uint32_t ulList) { TablePush(uwIndex, ulList, false); }

void MAT_fn_vRetireSharedTexture(uint16_t uwIndex) {
    MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(uwIndex);
    if (!e) return;
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (s && e->m_ucState < MAT_C_StateListCount) {
        // Decided before the unlink and the free, which wipe the state and the texture pointer it
        // depends on.
        if (e->m_ucState != MAT_C_StateIdle && e->m_pstTexture) TableCountOff(s);
        MAT_fn_vUnlinkSharedTexture(uwIndex, e->m_ucState);
    }
    MAT_fn_vFreeSharedTexture(uwIndex);
}

// Makes two passes, moving entries older than MAT_C_AgeFrames from Loaded to ToRelease, then from
// list 1 to Idle. No texture is released here.
void MAT_fn_vAgeSharedTextures() {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s || !MAT_g_pstTextureSlots) return;
    const MAT_st_TextureTableEntry* entries = MAT_g_pstTextureSlots->m_astEntries;
    constexpr uint32_t kMoves[2][2] = {{MAT_C_StateLoaded, MAT_C_StateToRelease}, {1, MAT_C_StateIdle}};
    for (const auto& move : kMoves) {
        uint16_t i = s->m_astStateLists[move[0]].m_uwHead;
        while (i < MAT_C_TextureTableSize) {
            // Saved first, since a push rewrites the links and would lead the walk into the target
            // list.
            const uint16_t next = entries[i].m_uwNext;
            // The unsigned difference stays right when the frame counter wraps: last use
            // 0xFFFFFFFE and frame 3 give an age of 5.
            if (s->m_ulFrame - entries[i].m_ulLastUse > MAT_C_AgeFrames) MAT_fn_vPushSharedTextureBack(i, move[1]);
            i = next;
        }
    }
}

// Only moves entries to the Idle list and lowers the loaded count; the textures stay in their
// entries. Starts at the tail because newly loaded entries enter at the front, and checks the
// whole list, since its order does not follow last use.
void MAT_fn_vReleaseUnusedTextures() {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s || !MAT_g_pstTextureSlots) return;
    const MAT_st_TextureTableEntry* entries = MAT_g_pstTextureSlots->m_astEntries;
    uint16_t i = s->m_astStateLists[MAT_C_StateLoaded].m_uwTail;
    while (i < MAT_C_TextureTableSize) {
        const uint16_t previous = entries[i].m_uwPrevious;
        if (s->m_ulFrame - entries[i].m_ulLastUse > s->m_ulReleaseDelay) {
            MAT_fn_vPushSharedTextureBack(i, MAT_C_StateIdle);
            TableCountOff(s);
        }
        i = previous;
    }
}

void MAT_fn_vMarkSharedEntryLoaded(uint16_t uwIndex) {
    MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(uwIndex);
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    // An entry already on the Loaded list is neither moved nor counted again.
    if (!e || !s || e->m_ucState == MAT_C_StateLoaded) return;
    MAT_fn_vPushSharedTextureFront(uwIndex, MAT_C_StateLoaded);
    ++s->m_ulLoadedEntries;
    MAT_fn_vQueueTextureListRelease(e);
}

void MAT_fn_vMarkSharedEntryIdle(uint16_t uwIndex) {
    MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(uwIndex);
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!e || !s || e->m_ucState == MAT_C_StateIdle) return;
    // Has to be read before the push, which sets the state to Idle. ToRelease counts as loaded
    // here because aging into it leaves the loaded count unchanged.
    const bool wasLoaded = e->m_ucState == MAT_C_StateLoaded || e->m_ucState == MAT_C_StateToRelease;
    MAT_fn_vPushSharedTextureBack(uwIndex, MAT_C_StateIdle);
    if (wasLoaded) TableCountOff(s);
}

// ---- Relocation ---------------------------------------------------------------------------------

void MAT_fn_vRelocateTextureRef(MAT_cl_Texture** ppstField) {
    // The field is translated first, as the calls after it use the new pointer. The palette is
    // translated only if both of them agree.
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField) && MEM_fn_bBeginRelocation(*ppstField))
        MEM_fn_vRelocate((*ppstField)->m_pstPalette);
}

void MAT_fn_vRelocateTextureSlot(MAT_st_TextureSlot* s) {
    MAT_fn_vRelocateTextureRef(&s->m_pstLowResTexture);
    MAT_fn_vRelocateTextureRef(&s->m_pstBoundTexture);
    MAT_fn_vRelocateTextureRef(&s->m_pstOverride);
    // Only the link is translated; the next slot's own fields need their own call.
    MEM_fn_vRelocate(s->m_pstNext);
}

void MAT_fn_vRelocateTextureTable(MAT_st_TextureTable* t) {
    if (!t) return;
    for (uint32_t i = 0; i < MAT_C_TextureTableSize; ++i) {
        // Free entries can be passed over: initialising and freeing both leave their pointers
        // null.
        if (!(t->m_aullAllocated[i >> 6] & (1ull << (i & 63)))) continue;
        MAT_fn_vRelocateTextureRef(&t->m_astEntries[i].m_pstTexture);
        MEM_fn_vRelocate(t->m_astEntries[i].m_pstFirstSlot);
    }
}
