#pragma once
// The shared texture table and the texture slots of material layers. A slot
// names up to three textures (a low-resolution one loaded at once when
// streaming is on, the one to bind, a run-time override); with streaming on
// the slots of one base texture key share an entry of the table, through
// which a streamed texture is swapped under all of them at once, released
// late, or replaced by a reduced copy. The table and the streamer that keeps
// the deferred releases are created by the rendering layer.
#include <cstdint>

struct MAT_cl_Texture;

// A material layer's texture stage; also one link of its shared entry's chain.
struct MAT_st_TextureSlot {
    MAT_cl_Texture* m_pstLowResTexture;  // one reference
    MAT_cl_Texture* m_pstBoundTexture;   // written by the resolver; a reference when m_ucOwnsBound
    MAT_cl_Texture* m_pstOverride;       // one reference
    MAT_st_TextureSlot* m_pstNext;       // next slot of the same entry's chain
    uint16_t m_uwEntryIndex;             // 0xFFFF none
    uint8_t m_ucPriority;                // 0x80 by default
    uint8_t m_ucOwnsBound;
    uint32_t m_ulSize;                   // bytes of the low-resolution texture when it was queued for release
};

struct MAT_st_TextureTableEntry {
    MAT_cl_Texture* m_pstTexture;        // the full texture, owned reference
    MAT_st_TextureSlot* m_pstFirstSlot;  // head of the chain
    uint32_t m_ulKey;                    // 0xFFFFFFFF when free
    uint16_t m_uwPrevious;               // state-list links, 0xFFFF none
    uint16_t m_uwNext;
    uint32_t m_ulLastUse;
    uint16_t m_uwSlotCount;              // slots using the entry
    uint8_t m_ucPriority;                // 0xFF when new
    uint8_t m_ucState;                   // 0 idle, 2 loading, 3 loaded, 4 to release; 0xFF in no list
};

constexpr uint32_t MAT_C_TextureTableSize = 2048;
constexpr uint32_t MAT_C_TextureTableWords = MAT_C_TextureTableSize / 64;
constexpr uint32_t MAT_C_TextureQueueSize = 512;
constexpr uint16_t MAT_C_NoTextureEntry = 0xFFFF;

struct MAT_st_TextureTable {
    uint32_t m_ulUsedCount;
    uint32_t m_ulHighWater;
    uint64_t m_aullLoaded[MAT_C_TextureTableWords];    // an entry's bit goes when it is freed
    uint64_t m_aullAllocated[MAT_C_TextureTableWords];
    uint32_t m_aulSpare[2];
    MAT_st_TextureTableEntry m_astEntries[MAT_C_TextureTableSize];
    uint16_t m_auwQueue[MAT_C_TextureQueueSize];
    uint32_t m_aulTail[2];
};

constexpr uint32_t MAT_C_SlotListSize = 4096;
constexpr uint32_t MAT_C_DeferredReleaseSize = 1024;

struct MAT_st_DeferredTexture {
    MAT_cl_Texture* m_pstTexture;
    uint32_t m_ulFrame;
};

struct MAT_st_StreamStateList {
    uint16_t m_uwHead;
    uint16_t m_uwTail;
    uint32_t m_ulCount;
    uint8_t m_ucState;
};

// The texture streamer: its frame, settings, statistics, the entries' state
// lists, every slot read, and the textures waiting for the frames that may
// still draw with them.
struct MAT_st_TextureStreamer {
    uint32_t m_ulFrame;
    uint32_t m_ulReleaseDelay;      // 4 frames
    uint32_t m_ulCheckInterval;     // 0
    uint32_t m_ulThirdSetting;      // 16
    uint32_t m_ulLoadedEntries;
    uint32_t m_ulBaseTexturesMissing;
    uint32_t m_ulStreamedTextures;
    uint32_t m_ulMode;              // 1
    uint8_t m_ucStreamingOn;        // 0
    uint8_t m_ucUseSharedTable;     // 1
    MAT_st_StreamStateList m_astStateLists[5];
    MAT_st_TextureSlot** m_ppstSlotList;  // MAT_C_SlotListSize pointers
    uint32_t m_ulSlotCount;
    void* m_pvSettings;
    uint32_t m_ulDeferredCount;
    MAT_st_DeferredTexture m_astDeferred[MAT_C_DeferredReleaseSize];
};

// The shared table; null outside the rendering layer's life.
extern MAT_st_TextureTable* MAT_g_pstTextureSlots;
// The streamer, whose deferred releases the slot operations fill.
extern MAT_st_TextureStreamer* MAT_g_pstDeferredRelease;

MAT_st_TextureTable* MAT_fn_pstCreateTextureTable();
// Releases every entry's texture, last entry first, and frees the table.
void MAT_fn_vDestroyTextureTable(MAT_st_TextureTable* pstTable);
void MAT_fn_vInitTextureTableEntry(MAT_st_TextureTableEntry* pstEntry);
// The lowest free entry of MAT_g_pstTextureSlots, reset; 0xFFFF when all are taken.
uint16_t MAT_fn_uwAllocSharedTexture();
// Releases the entry's texture and frees it.
void MAT_fn_vFreeSharedTexture(uint16_t uwIndex);

MAT_st_TextureStreamer* MAT_fn_pCreateTextureStreamer();
// Releases the textures still waiting, frees the slot list and the streamer.
void MAT_fn_vDestroyTextureStreamer(MAT_st_TextureStreamer* pstStreamer);
// Appends {texture, current frame} to the deferred releases; false (nothing
// appended) when there is no streamer or its list is full.
bool MAT_fn_bDeferTextureRelease(MAT_cl_Texture* pstTexture);

// Relocation steps: the table (each allocated entry's texture and first
// slot), a slot (its three textures and its chain link), and a field holding
// a texture (translated, marked, its palette translated).
void MAT_fn_vRelocateTextureTable(MAT_st_TextureTable* pstTable);
void MAT_fn_vRelocateTextureSlot(MAT_st_TextureSlot* pstSlot);
void MAT_fn_vRelocateTextureRef(MAT_cl_Texture** ppstField);

// ---- Slot operations on the shared entries ------------------------------------------------
// Puts the slot at the head of the entry's chain with the entry's index and
// adds the count to the entry's users; a slot already in the chain changes nothing.
void MAT_fn_vLinkTexture(MAT_st_TextureTableEntry* pstEntry, MAT_st_TextureSlot* pstSlot, uint16_t uwCount);
// Takes the slot out of the chain, one user less; true when that was the
// last user (the entry is then freed). False, nothing changed, for a slot
// that is not in the chain.
bool MAT_fn_vUnlinkTexture(MAT_st_TextureTableEntry* pstEntry, MAT_st_TextureSlot* pstSlot);
MAT_st_TextureSlot* MAT_fn_pstFindTextureLink(MAT_st_TextureTableEntry* pstEntry, MAT_st_TextureSlot* pstSlot);
// Requests the entry's key into the slot's low-resolution texture with a
// callback that sets the entry's loaded bit once delivered; false (texture
// cleared) when the loader refuses.
bool MAT_fn_bRequestSlotTexture(uint16_t uwIndex, MAT_st_TextureSlot* pstSlot);
// Releases the entry's texture and clears it.
void MAT_fn_vReleaseSlotTexture(MAT_st_TextureTableEntry* pstEntry);
// Takes every slot's low-resolution texture out into the deferred releases
// (its byte size kept in the slot). A texture that finds the list full stays
// where it is.
void MAT_fn_vQueueTextureListRelease(MAT_st_TextureTableEntry* pstEntry);
// Gives every slot a half-resolution copy of the entry's texture instead of
// the full one, which is released.
void MAT_fn_vReduceSlotTexture(MAT_st_TextureTableEntry* pstEntry);
// Half the width and height (at least 1), one level less when there are two
// or more, level i made from level i + 1. Null without a device texture.
MAT_cl_Texture* MAT_fn_pstHalfResolutionCopy(MAT_cl_Texture* pstTexture);

// ---- Accessors -------------------------------------------------------------------------------
inline uint16_t MAT_fn_uwTextureSlotUsers(const MAT_st_TextureTableEntry* e) { return e->m_uwSlotCount; }
inline void MAT_fn_vDecrementTextureSlotUsers(MAT_st_TextureTableEntry* e) {
    if (e->m_uwSlotCount) --e->m_uwSlotCount;
}
// The entry's position in MAT_g_pstTextureSlots; 0xFFFF for an entry outside it.
uint16_t MAT_fn_uwTextureSlotIndex(const MAT_st_TextureTableEntry* pstEntry);
// Loader callback form: the index is the first argument.
void MAT_fn_vSetSlotLoadedBit(uintptr_t ulIndex, uintptr_t = 0, uintptr_t = 0, uintptr_t = 0);
void MAT_fn_vClearSlotLoadedBit(uint16_t uwIndex);
bool MAT_fn_bSlotLoadedBit(uint16_t uwIndex);
inline MAT_st_TextureSlot* MAT_fn_pstNextTextureLink(const MAT_st_TextureSlot* s) { return s->m_pstNext; }
inline void MAT_fn_vSetNextTextureLink(MAT_st_TextureSlot* s, MAT_st_TextureSlot* next) { s->m_pstNext = next; }
