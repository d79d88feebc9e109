#pragma once
// The shared texture table and the texture slots of material layers. A slot
// names up to three textures (a low-resolution one loaded at once when
// streaming is on, the one to bind, a run-time override); with streaming on
// the slots of one base texture key share an entry of the table, through
// which a streamed texture is swapped under all of them at once, released
// late, or replaced by a reduced copy. The table and the streamer that keeps
// the deferred releases are created by the rendering layer.
#include <cstdint>

class ByteReader;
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
constexpr uint32_t MAT_C_StateListCount = 5;
// Entry states, each one of the streamer's lists.
constexpr uint8_t MAT_C_StateIdle = 0;
constexpr uint8_t MAT_C_StateLoading = 2;
constexpr uint8_t MAT_C_StateLoaded = 3;
constexpr uint8_t MAT_C_StateToRelease = 4;
constexpr uint8_t MAT_C_StateNone = 0xFF;
// Entries of lists 1 and 3 unused for longer than this many frames age.
constexpr uint32_t MAT_C_AgeFrames = 48;
// A deferred texture goes once its frame + this is below the streamer's frame.
constexpr uint32_t MAT_C_DeferredFrames = 3;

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
    uint32_t m_ulFrame;             // taken from the timer's frame counter by the streaming task
    uint32_t m_ulReleaseDelay;      // 4 frames
    uint32_t m_ulCheckInterval;     // 0
    uint32_t m_ulThirdSetting;      // 16
    uint32_t m_ulLoadedEntries;     // entries in state 3 (and 4, which still hold their texture)
    uint32_t m_ulBaseTexturesMissing;
    uint32_t m_ulStreamedTextures;
    uint32_t m_ulMode;              // 1
    uint8_t m_ucStreamingOn;        // 0: materials load their base textures themselves
    uint8_t m_ucUseSharedTable;     // 1
    uint8_t m_ucEnabled;            // set once the project record is loaded
    uint8_t m_ucWorldLoadRequested; // set by a world load request
    uint32_t m_ulFurtherSetting;    // 0; kept for the AI, which sets and reads it
    MAT_st_StreamStateList m_astStateLists[MAT_C_StateListCount];
    MAT_st_TextureSlot** m_ppstSlotList;  // MAT_C_SlotListSize pointers
    uint32_t m_ulSlotCount;
    void* m_pvSettings;
    uint32_t m_ulDeferredCount;
    MAT_st_DeferredTexture m_astDeferred[MAT_C_DeferredReleaseSize];
};

// The shared table; null outside the rendering layer's life.
extern MAT_st_TextureTable* MAT_g_pstTextureSlots;
// The streamer, created and destroyed with the shared table; null outside
// the rendering layer's life. Its deferred releases are filled by the slot
// operations and worked by the frame's last texture task.
extern MAT_st_TextureStreamer* MAT_g_pstDeferredRelease;
// Slots initialised and not yet released.
extern uint32_t MAT_g_ulTextureSlotCount;

MAT_st_TextureTable* MAT_fn_pstCreateTextureTable();
// Releases every entry's texture, last entry first, and frees the table.
void MAT_fn_vDestroyTextureTable(MAT_st_TextureTable* pstTable);
void MAT_fn_vInitTextureTableEntry(MAT_st_TextureTableEntry* pstEntry);
// The lowest free entry of MAT_g_pstTextureSlots, reset; 0xFFFF (with a
// message) when all are taken.
uint16_t MAT_fn_uwAllocSharedTexture();
// Releases the entry's texture and frees it. The entry must be in no state
// list (MAT_fn_vRetireSharedTexture takes it out first).
void MAT_fn_vFreeSharedTexture(uint16_t uwIndex);
// The entry holding a base texture key, searched through the five state
// lists in order; 0xFFFF when none.
uint16_t MAT_fn_uwFindSharedTexture(uint32_t ulKey);
// The entry of an index, null outside the table or without a table.
MAT_st_TextureTableEntry* MAT_fn_pstSharedTextureEntry(uint16_t uwIndex);

// ---- State lists of the shared entries (MAT_g_pstDeferredRelease) ----------------------------
// Takes the entry out of the list (state 0xFF, links none afterwards); an
// entry that is not in that list is left alone.
void MAT_fn_vUnlinkSharedTexture(uint16_t uwIndex, uint32_t ulList);
// Puts the entry at the front or the back of a list and records the list's
// state in it; nothing when the entry has that state already. An entry in
// another list leaves it first.
void MAT_fn_vPushSharedTextureFront(uint16_t uwIndex, uint32_t ulList);
void MAT_fn_vPushSharedTextureBack(uint16_t uwIndex, uint32_t ulList);
// The last slot has left: out of its list (a loaded entry holding a texture
// counted off), then freed.
void MAT_fn_vRetireSharedTexture(uint16_t uwIndex);
// Lists 3 and 1: entries unused for more than 48 frames go to lists 4 and 0.
void MAT_fn_vAgeSharedTextures();
// List 3 from its tail: entries unused for longer than the release delay go
// to list 0 and are counted off.
void MAT_fn_vReleaseUnusedTextures();
// Loading done: to the front of list 3, counted, and the slots' low-resolution
// textures queued for the deferred release.
void MAT_fn_vMarkSharedEntryLoaded(uint16_t uwIndex);
// To the back of list 0; a loaded entry is counted off.
void MAT_fn_vMarkSharedEntryIdle(uint16_t uwIndex);

// ---- The streamer ------------------------------------------------------------------------------
MAT_st_TextureStreamer* MAT_fn_pCreateTextureStreamer();
// Empties the five lists (freeing their entries and the entries' textures
// when the shared table exists), releases the textures still waiting, frees
// the slot list and the streamer.
void MAT_fn_vDestroyTextureStreamer(MAT_st_TextureStreamer* pstStreamer);
// Appends {texture, current frame} to the deferred releases; false (nothing
// appended, with a message) when there is no streamer or its list is full.
bool MAT_fn_bDeferTextureRelease(MAT_cl_Texture* pstTexture);
// From the last waiting texture down: every one whose frame + 3 is below the
// streamer's frame is released and its place taken by the last one.
void MAT_fn_vProcessDeferredReleases();

// The slot list: every slot read or copied. A full list refuses the slot
// (with a message); an unlisted slot works all the same.
void MAT_fn_vAddSlotToList(MAT_st_TextureSlot* pstSlot);
// Takes the slot out (the last one moves into its place) and returns its
// former index; the count when it was not listed.
uint32_t MAT_fn_ulRemoveLayerFromList(MAT_st_TextureSlot* pstSlot);
// The slot's index in the list; MAT_C_SlotListSize when absent.
uint32_t MAT_fn_ulFindSlotInList(const MAT_st_TextureSlot* pstSlot);
// Hands the shared entry of every listed slot that has one to the visitor
// (the streaming module's, which lives above this layer); nothing without a
// visitor or a streamer. An entry shared by several slots is handed once
// per slot.
typedef void (*MAT_tdpfn_EntryVisitor)(MAT_st_TextureTableEntry* pstEntry, void* pvUser);
void MAT_fn_vVisitSlotEntries(MAT_tdpfn_EntryVisitor pfnVisit, void* pvUser);

// ---- Slots of material layers ---------------------------------------------------------------
// No textures, no entry, priority 0x80, owning nothing.
void MAT_fn_vInitTextureSlot(MAT_st_TextureSlot* pstSlot);
// Reads one slot: the flag byte from the data stream, the base and the
// low-resolution keys from the key list, then, when the flag is set, the
// priority byte. The slot is initialised and counted first, so that a
// record refused afterwards releases it like any other; when a read does
// not fit, nothing is requested and the reader stays failed for the caller.
// With streaming on, a slot that finds no shared entry (the table full)
// loads its base texture itself, so that it still has a texture to bind.
void MAT_fn_vReadTextureSlot(MAT_st_TextureSlot* pstSlot, ByteReader* pstData, ByteReader* pstKeys);
// True when the low-resolution texture was requested (streaming on and the
// key in the bigfile); otherwise the base key is requested into the bound
// texture, which the slot then owns.
bool MAT_fn_bRequestSlotTextures(MAT_st_TextureSlot* pstSlot, uint32_t ulBaseKey, uint32_t ulLowResKey);
// Links the slot into the shared entry of the key, taking a new entry (front
// of list 0) when none holds it; nothing when the key is not in the bigfile
// or the table is full (the slot keeps no entry).
void MAT_fn_vJoinSharedTexture(uint32_t ulKey, MAT_st_TextureSlot* pstSlot);
// The destination (an initialised slot) shares the source's low-resolution
// and bound textures (one reference each, owning the bound one), leaves the
// entry it was in and joins the source's entry; it is listed. Override and
// priority stay the destination's own.
void MAT_fn_vCopyTextureSlot(MAT_st_TextureSlot* pstDestination, const MAT_st_TextureSlot* pstSource);
// Leaves its entry (freed with its last slot), releases what the slot holds,
// is counted off and unlisted. The slot is left initialised.
void MAT_fn_vReleaseTextureSlot(MAT_st_TextureSlot* pstSlot);
// A stage array moved: the bytes of its first ulCount elements were copied
// from the old block to the new one (a reallocation; the old block may be
// freed already, it is never read). pstOldFirst and pstNewFirst are the
// first element's slot in each block, ulStride the element size (the slot
// may be a member of a larger element). Every chain link and slot-list place
// that led to an old slot now leads to its copy; the slots stay in their
// entries with the same counts. Call it once for the whole copy: slots of
// one array may link to each other.
void MAT_fn_vMoveTextureSlots(const MAT_st_TextureSlot* pstOldFirst, MAT_st_TextureSlot* pstNewFirst,
                              uint32_t ulCount, uint32_t ulStride);
// The same for one slot copied on its own.
void MAT_fn_vMoveTextureSlot(const MAT_st_TextureSlot* pstOld, MAT_st_TextureSlot* pstNew);
// Chooses the texture of the slot's entry to bind (with streaming on and an
// entry: the entry's full texture once loaded, else the low-resolution one)
// and marks the entry used in the streamer's frame. A texture the slot owned
// is given back when another is chosen. With streaming off the bound texture
// stays as it is: the override wins in MAT_fn_pGetSlotTexture.
void MAT_fn_vResolveLayerTexture(MAT_st_TextureSlot* pstSlot, MAT_st_TextureStreamer* pstStreamer);
// What to bind: after resolving (with MAT_g_pstDeferredRelease), the override
// when set, else the bound texture, else the low-resolution one. Draw code
// reads the slot through this, never the fields.
MAT_cl_Texture* MAT_fn_pGetSlotTexture(MAT_st_TextureSlot* pstSlot);
// One reference on the new override, the old one released.
void MAT_fn_vSetSlotOverride(MAT_st_TextureSlot* pstSlot, MAT_cl_Texture* pstTexture);
// Stored in the slot and in its entry.
void MAT_fn_vSetSlotPriority(MAT_st_TextureSlot* pstSlot, uint8_t ucPriority);
// Hands the low-resolution texture to the deferred releases (its byte size
// kept in the slot); with the list full it stays in the slot.
void MAT_fn_vQueueSlotRelease(MAT_st_TextureSlot* pstSlot);

// Relocation steps: the table (each allocated entry's texture and first
// slot), the streamer (its slot list and the pointers in it, the settings
// record and the waiting textures; the slots' own fields are their layers'),
// a slot (its three textures and its chain link), and a field holding a
// texture (translated, marked, its palette translated).
void MAT_fn_vRelocateTextureTable(MAT_st_TextureTable* pstTable);
void MAT_fn_vRelocateTextureStreamer(MAT_st_TextureStreamer* pstStreamer);
void MAT_fn_vRelocateTextureSlot(MAT_st_TextureSlot* pstSlot);
void MAT_fn_vRelocateTextureRef(MAT_cl_Texture** ppstField);

// ---- Slot operations on the shared entries ------------------------------------------------
// Puts the slot at the head of the entry's chain with the entry's index and
// adds the count to the entry's users; a slot already in the chain changes nothing.
void MAT_fn_vLinkTexture(MAT_st_TextureTableEntry* pstEntry, MAT_st_TextureSlot* pstSlot, uint16_t uwCount);
// Takes the slot out of the chain, one user less; true when that was the
// last user (the entry is then retired and freed). False, nothing changed, for a slot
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

