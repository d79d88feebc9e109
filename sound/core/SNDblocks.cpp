/*
 * Finds lists and object handles inside event and resource blocks. A block is a fixed-size header
 * followed by its data, and list offsets in the header count from the start of that data. The kind
 * word in the header decides which fields hold the offset and count, and how large an entry is.
 * List lookups compare the range with the object's size before handing out a pointer into the
 * block, and answer null with a count of 0 when it is empty or does not fit.
 */
#include "sound/core/detail/SNDblocks.h"

#include "sound/core/detail/SNDobjectmanager.h"

namespace {

// Resource kinds with a list of child handles: where the list's data offset
// and count are, and the entry size (the handle first).
const SND_tdstResourceListField g_a_stResourceLists[10] = {
    {0, 0, 0},    {0, 0, 0},   {48, 52, 4},  {20, 24, 8}, {52, 56, 16},
    {76, 80, 20}, {0, 0, 0},   {20, 24, 28}, {0, 0, 0},   {0, 0, 0},
};

}  // namespace

// An entry size of 0 marks a kind without a list. In that case, as for a kind of 10 or more,
// *pstField is not written.
bool SND_fn_bGetResourceListField(uint32_t ulKind, SND_tdstResourceListField* pstField) {
    if (ulKind >= 10 || g_a_stResourceLists[ulKind].ulEntrySize == 0) return false;
    *pstField = g_a_stResourceLists[ulKind];
    return true;
}

uint32_t SND_fn_ulGetResourceSndDataHandle(const _tdstBlockResourceMem* pBlock, uint32_t* pulOffset) {
    uint32_t ulOffset = 0;
    switch (SND_fn_ulBlockWord(pBlock, SND_k_ulResourceKind)) {
    case 1:
        // For kind 1, a zero SndData field puts the handle at 68. Otherwise a nonzero word at 68
        // moves it to 76, and a zero there means no handle. Kind 6 follows the same pattern with
        // 52 and 60.
        if (SND_fn_ulBlockWord(pBlock, SND_k_ulResourceK1SndData) == 0) ulOffset = 68;
        else if (SND_fn_ulBlockWord(pBlock, 68) != 0) ulOffset = 76;
        break;
    case 6:
        if (SND_fn_ulBlockWord(pBlock, SND_k_ulResourceK6SndData) == 0) ulOffset = 52;
        else if (SND_fn_ulBlockWord(pBlock, 52) != 0) ulOffset = 60;
        break;
    default:
        break;
    }
    if (pulOffset) *pulOffset = ulOffset;
    // An offset of 0 stands for no handle. A result of 0 may also be a handle field that holds 0;
    // the reported offset tells the two apart.
    return ulOffset ? SND_fn_ulBlockWord(pBlock, ulOffset) : 0;
}

// Kind 1 answers its stored word as it is, the other kinds 0 or 1, so treat the result as zero or
// nonzero.
uint32_t SND_fn_ulGetResourceRoomSend(const _tdstBlockResourceMem* pBlock) {
    if (!pBlock) return 0;
    switch (SND_fn_ulBlockWord(pBlock, SND_k_ulResourceKind)) {
    case 1:
        return SND_fn_ulBlockWord(pBlock, SND_k_ulResourceK1RoomSend);
    case 6:
        return SND_fn_ulBlockWord(pBlock, SND_k_ulResourceK6Effects) ? 1u : 0u;
    case 9:
        return SND_fn_ulBlockWord(pBlock, SND_k_ulResourceK9Effects) ? 1u : 0u;
    case 5: {
        // A theme's stream plays its parts one after another: it goes to the
        // room when any part does. Parts are samples, multitracks or
        // silences, never themes.
        uint32_t ulCount = 0, ulEntry = 0;
        uint8_t* pucParts =
            SND_fn_pGetResourceList(const_cast<_tdstBlockResourceMem*>(pBlock), &ulCount, &ulEntry);
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        // A failed list lookup leaves the count at 0, so a null pucParts is never read.
        for (uint32_t i = 0; pManager && i < ulCount; ++i) {
            const uint32_t ulPart = SND_fn_ulBlockWord(pucParts + i * ulEntry, 0);
            if (ulPart == 0 || ulPart >= pManager->GetTableCount()) continue;
            const auto* pPart = static_cast<const _tdstBlockResourceMem*>(pManager->GetObjectOf(ulPart));
            // Refusing parts of kind 5, and the block itself, keeps the recursion one level deep,
            // so blocks that name each other cannot loop forever.
            if (pPart && pPart != pBlock && SND_fn_ulBlockWord(pPart, SND_k_ulResourceKind) != 5 &&
                SND_fn_ulGetResourceRoomSend(pPart))
                return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

bool SND_fn_bBlockListFits(const void* pvBlock, uint32_t ulOffsetField, uint32_t ulCountField,
                           uint32_t ulEntrySize, uint32_t ulDataSize) {
    // The arithmetic is 64-bit because a stored count can be huge: 0x40000000 entries of 4 bytes
    // would wrap to 0 in 32 bits and seem to fit.
    const uint64_t ullCount = SND_fn_ulBlockWord(pvBlock, ulCountField);
    if (ullCount == 0) return true;
    const uint64_t ullOffset = SND_fn_ulBlockWord(pvBlock, ulOffsetField);
    // The offset is tested first so that the subtraction cannot wrap. With 100 data bytes and
    // offset 40, seven entries of 8 bytes (56) fit in the remaining 60, eight (64) do not.
    return ullOffset <= ulDataSize && ullCount * ulEntrySize <= ulDataSize - ullOffset;
}

uint8_t* SND_fn_pResolveBlockList(void* pvBlock, uint32_t ulFixedSize, uint32_t ulOffsetField,
                                  uint32_t ulCountField, uint32_t ulEntrySize, uint32_t* pulCount) {
    *pulCount = 0;
    const uint32_t ulObjectSize = SND_fn_ulGetAtomicObjectSize(pvBlock);
    // This comes before the count is read and before the subtraction below, which would wrap for
    // an object smaller than its header.
    if (ulObjectSize < ulFixedSize) return nullptr;
    const uint32_t ulCount = SND_fn_ulBlockWord(pvBlock, ulCountField);
    if (ulCount == 0 || !SND_fn_bBlockListFits(pvBlock, ulOffsetField, ulCountField, ulEntrySize,
                                               ulObjectSize - ulFixedSize))
        return nullptr;
    *pulCount = ulCount;
    return static_cast<uint8_t*>(pvBlock) + ulFixedSize + SND_fn_ulBlockWord(pvBlock, ulOffsetField);
}

uint8_t* SND_fn_pGetEventList(_SND_tdstBlockEvent* pEvent, uint32_t* pulCount) {
    switch (SND_fn_ulBlockWord(pEvent, SND_k_ulEventKind)) {
    case 11:
        return SND_fn_pResolveBlockList(pEvent, SND_k_ulEventBlockSize, SND_k_ulEventK11List, SND_k_ulEventK11Count,
                                        SND_k_ulEventK11EntrySize, pulCount);
    case 12:
        return SND_fn_pResolveBlockList(pEvent, SND_k_ulEventBlockSize, SND_k_ulEventK12List, SND_k_ulEventK12Count,
                                        4, pulCount);
    default:
        *pulCount = 0;
        return nullptr;
    }
}

// *pulCount is always set, but *pulEntrySize only when the kind has a list; it is then written
// even if that list proves empty.
uint8_t* SND_fn_pGetResourceList(_tdstBlockResourceMem* pResource, uint32_t* pulCount, uint32_t* pulEntrySize) {
    SND_tdstResourceListField stField;
    *pulCount = 0;
    if (!SND_fn_bGetResourceListField(SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind), &stField)) return nullptr;
    if (pulEntrySize) *pulEntrySize = stField.ulEntrySize;
    return SND_fn_pResolveBlockList(pResource, SND_k_ulResourceBlockSize, stField.ulOffsetField, stField.ulCountField,
                                    stField.ulEntrySize, pulCount);
}

// Answers the place of the handle inside the block, not its value; only kind 5 has one.
uint8_t* SND_fn_pGetResourceExtraHandle(_tdstBlockResourceMem* pResource) {
    if (SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind) != 5) return nullptr;
    const uint32_t ulOffset = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK5Extra);
    const uint32_t ulObjectSize = SND_fn_ulGetAtomicObjectSize(pResource);
    if (ulOffset == SND_k_ulNoListOffset || ulObjectSize < SND_k_ulResourceBlockSize) return nullptr;
    const uint32_t ulDataSize = ulObjectSize - SND_k_ulResourceBlockSize;
    // Four bytes must remain after the offset: with 40 data bytes, 36 is the last offset accepted.
    if (ulOffset > ulDataSize || ulDataSize - ulOffset < 4) return nullptr;
    return reinterpret_cast<uint8_t*>(pResource) + SND_k_ulResourceBlockSize + ulOffset;
}

uint8_t* SND_fn_pGetResourceTracks(_tdstBlockResourceMem* pResource, uint32_t* pulCount) {
    *pulCount = 0;
    if (SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind) != 6) return nullptr;
    const uint32_t ulObjectSize = SND_fn_ulGetAtomicObjectSize(pResource);
    if (ulObjectSize < SND_k_ulResourceBlockSize) return nullptr;
    // Only the low 16 bits are the count, so 0x00020003 means 3 tracks. SND_fn_pResolveBlockList
    // would take the whole word, hence the separate range check here.
    const uint64_t ullCount = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6TrackCount) & 0xFFFFu;
    const uint64_t ullOffset = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6Tracks);
    const uint32_t ulDataSize = ulObjectSize - SND_k_ulResourceBlockSize;
    if (ullCount == 0 || ullOffset > ulDataSize || ullCount * SND_k_ulTrackEntrySize > ulDataSize - ullOffset)
        return nullptr;
    *pulCount = static_cast<uint32_t>(ullCount);
    return reinterpret_cast<uint8_t*>(pResource) + SND_k_ulResourceBlockSize + ullOffset;
}
