#pragma once
// The loaded event and resource blocks. Both keep the byte layout of their
// records, because a soft reload compares old and new versions byte by byte:
// every field is a 32-bit word at a fixed offset, read and written through
// the functions below. A dependency is a 32-bit object-table index stored in
// the slot that held the dependency's atomic id. A list field holds an offset
// into the object's variable data (never an address) and is read through a
// resolver that checks that the whole list lies inside that data.
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Word access -----------------------------------------------------------------------------
inline uint32_t SND_fn_ulBlockWord(const void* pvBlock, uint32_t ulOffset) {
    uint32_t ulValue;
    std::memcpy(&ulValue, static_cast<const uint8_t*>(pvBlock) + ulOffset, sizeof ulValue);
    return ulValue;
}
inline void SND_fn_vSetBlockWord(void* pvBlock, uint32_t ulOffset, uint32_t ulValue) {
    std::memcpy(static_cast<uint8_t*>(pvBlock) + ulOffset, &ulValue, sizeof ulValue);
}

// ---- Events ----------------------------------------------------------------------------------
// The fixed 100-byte block of an event; its variable data follows at offset 100.
struct _SND_tdstBlockEvent {
    uint8_t a_ucBytes[100];
};
constexpr uint32_t SND_k_ulEventBlockSize = 100;
constexpr uint32_t SND_k_ulEventEditorId = 0;
constexpr uint32_t SND_k_ulEventKind = 4;
constexpr uint32_t SND_k_ulEventInitialised = 68;
// Kind 11: an event at 16 and a list of 12-byte entries {editor id, room for
// a handle, a word} at the data offset at 20, count at 24.
constexpr uint32_t SND_k_ulEventK11Event = 16;
constexpr uint32_t SND_k_ulEventK11List = 20;
constexpr uint32_t SND_k_ulEventK11Count = 24;
constexpr uint32_t SND_k_ulEventK11EntrySize = 12;
// Kind 12: a list of event handles at the data offset at 8, count at 12.
constexpr uint32_t SND_k_ulEventK12List = 8;
constexpr uint32_t SND_k_ulEventK12Count = 12;

// ---- Resources -------------------------------------------------------------------------------
// The 128-byte disk header of a resource, as its record stores it.
struct _tdstBlockResourceDisk {
    uint8_t a_ucBytes[128];
};
constexpr uint32_t SND_k_ulResourceDiskSize = 128;

// The 132-byte resource block that the sound events layer builds from the
// disk header (SND_fn_bLoadResBinarySnd); the resource's data follows at
// offset 132. The common fields come first; the kind-specific words from
// offset 20 on are named below where this layer reads them, and by the
// layers that fill them.
struct _tdstBlockResourceMem {
    uint8_t a_ucBytes[132];
};
constexpr uint32_t SND_k_ulResourceBlockSize = 132;
constexpr uint32_t SND_k_ulResourceId = 0;
constexpr uint32_t SND_k_ulResourceKind = 4;         // 1 to 9, 0 once unloaded
constexpr uint32_t SND_k_ulResourceVolume = 8;       // SndReal dB added to the request's volume
constexpr uint32_t SND_k_ulResourceData = 12;        // not 0 while the resource is loaded
constexpr uint32_t SND_k_ulResourceLocalised = 16;   // the sound data depends on the language

// One list of a resource kind: where its offset and count words are and how
// long its entries are; the entry's first word is a resource handle.
struct SND_tdstResourceListField {
    uint32_t ulOffsetField;
    uint32_t ulCountField;
    uint32_t ulEntrySize;
};
// The list of a resource kind (2, 3, 4, 5, 7); false for the other kinds.
bool SND_fn_bGetResourceListField(uint32_t ulKind, SND_tdstResourceListField* pstField);
// Kind 5: the word at 52 is the data offset of one more resource handle, or
// SND_k_ulNoListOffset for none.
constexpr uint32_t SND_k_ulResourceK5Extra = 52;
constexpr uint32_t SND_k_ulNoListOffset = 0xFFFFFFFFu;

// The words from offset 20 on that this core reads. The voice and renderer
// layers fill the rest of the kind-specific block and name its words beside
// these.
// Kind 1 (sample): the sound-data descriptor at 64 (its first word chooses
// the handle at 68, or those at 72 and 76).
constexpr uint32_t SND_k_ulResourceK1SndData = 64;
// Kind 1, the hardware words the DirectSound renderer lays out around it: 64
// is the streamed flag; a streamed resource keeps at 68 whether it has a
// second sound-data object, and at 80 and 84 its stream word and header
// size; a resource that is not streamed keeps its sample data handle at 68.
constexpr uint32_t SND_k_ulResourceK1PanSwitch = 20;
constexpr uint32_t SND_k_ulResourceK1RoomSend = 24;
constexpr uint32_t SND_k_ulResourceK1Looping = 28;
constexpr uint32_t SND_k_ulResourceK1SoftwareMixing = 32;
constexpr uint32_t SND_k_ulResourceK1Notification = 36;
constexpr uint32_t SND_k_ulResourceK1NotificationWord = 40;
constexpr uint32_t SND_k_ulResourceK1AttackBytes = 44;
constexpr uint32_t SND_k_ulResourceK1AttackFrames = 48;
constexpr uint32_t SND_k_ulResourceK1NotificationValue = 52;
constexpr uint32_t SND_k_ulResourceK1SampleRate = 56;
constexpr uint32_t SND_k_ulResourceK1FrameShift = 60;
constexpr uint32_t SND_k_ulResourceK1StreamSecond = 68;
constexpr uint32_t SND_k_ulResourceK1StreamWord = 80;
constexpr uint32_t SND_k_ulResourceK1StreamHeader = 84;
constexpr uint32_t SND_k_ulResourceK1BytesPerSecond = 88;
constexpr uint32_t SND_k_ulResourceK1TotalBytes = 92;
constexpr uint32_t SND_k_ulResourceK1TotalFrames = 96;
constexpr uint32_t SND_k_ulResourceK1FrameMode = 100;
constexpr uint32_t SND_k_ulResourceK1OwnCount = 104;
constexpr uint32_t SND_k_ulResourceK1VoiceLimit = 108;
constexpr uint32_t SND_k_ulResourceK1Kind3D = 112;
// Kind 6 (multitrack): the track count (16 bits) at 40, the sound-data
// descriptor at 48, and at 92 the data offset of the track table, whose
// 48-byte entries hold the sample rate in word 0, the length in samples in
// word 4 and the position mode in word 5.
constexpr uint32_t SND_k_ulResourceK6TrackCount = 40;
constexpr uint32_t SND_k_ulResourceK6SndData = 48;
constexpr uint32_t SND_k_ulResourceK6Tracks = 92;
constexpr uint32_t SND_k_ulTrackEntrySize = 48;
constexpr uint32_t SND_k_ulTrackRate = 0;
constexpr uint32_t SND_k_ulTrackChannels = 4;  // read by the renderer's render mode
constexpr uint32_t SND_k_ulTrackLength = 16;
constexpr uint32_t SND_k_ulTrackPositionMode = 20;
// Kinds 6 (multitrack) and 9 (synthesis): the effects flag, which also says
// whether the resource's sound is sent to the room.
constexpr uint32_t SND_k_ulResourceK6Effects = 32;
constexpr uint32_t SND_k_ulResourceK9Effects = 32;
// Kind 8 (silence): its length in seconds, an f32 at 20.
constexpr uint32_t SND_k_ulResourceK8Length = 20;

// The sound data handle of a resource of kind 1 or 6 (the one a language
// change reloads), or 0 when it has none; *pulOffset gets its offset in the
// block (0 when none).
uint32_t SND_fn_ulGetResourceSndDataHandle(const _tdstBlockResourceMem* pBlock, uint32_t* pulOffset = nullptr);

// The room send of a resource played on a hardware stream: a sample's
// room-send flag, the effects flag of a multitrack or a synthesis resource,
// and for a theme whether any of its loaded parts sends; 0 for other kinds.
uint32_t SND_fn_ulGetResourceRoomSend(const _tdstBlockResourceMem* pBlock);

// ---- Lists -----------------------------------------------------------------------------------
// The variable data of an object that the factory made: what follows its fixed
// block, and its size. Objects of other makers have none (size 0).
uint32_t SND_fn_ulGetAtomicObjectSize(const void* pvObject);

// The entries of a list whose data offset and count sit at the given offsets
// of a block of the given fixed size: null with a count of 0 when the count
// is 0, and null (count 0) when the list does not lie inside the data.
uint8_t* SND_fn_pResolveBlockList(void* pvBlock, uint32_t ulFixedSize, uint32_t ulOffsetField,
                                  uint32_t ulCountField, uint32_t ulEntrySize, uint32_t* pulCount);
// True when the list fits the data size (a count of 0 always fits).
bool SND_fn_bBlockListFits(const void* pvBlock, uint32_t ulOffsetField, uint32_t ulCountField,
                           uint32_t ulEntrySize, uint32_t ulDataSize);

// The list of an event of kind 11 or 12, or of a resource kind with a list.
uint8_t* SND_fn_pGetEventList(_SND_tdstBlockEvent* pEvent, uint32_t* pulCount);
uint8_t* SND_fn_pGetResourceList(_tdstBlockResourceMem* pResource, uint32_t* pulCount, uint32_t* pulEntrySize);
// Kind 6: the track table (its count from the 16-bit word at 40), or null
// with a count of 0 when the resource has no tracks or the table does not lie
// inside its data.
uint8_t* SND_fn_pGetResourceTracks(_tdstBlockResourceMem* pResource, uint32_t* pulCount);
// Kind 5: the extra resource handle's address in the data, or null.
uint8_t* SND_fn_pGetResourceExtraHandle(_tdstBlockResourceMem* pResource);
