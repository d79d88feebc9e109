// Entry reads: through the read scheduler (waiting for it where the caller
// needs the data at once), the loader's queued reads, packed payloads, the
// word-list resource and the table of alternative copies, and the
// synchronous reads through the ordinary handle.
#include <cstring>

#include <zlib.h>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/BIG_Local.h"

// Finds an entry by its directory index, checks that its bytes lie inside the file and hands them
// out through cursors kept in the shared reader. A scheduler read is two steps, the size word and
// then the data after it; a waiting read gets its result from the completion callback through
// BIG_g_pvCurrentData and s_bReadDone. The loader's queued reads take the same checks but return
// at once and complete through the loader's callback. Reading an entry with keys sets the cursors,
// and the payload helpers work from them, so an entry must be read before its payload is unpacked
// or copied out.
void* BIG_g_pvCurrentData = nullptr;
// Table that the alternatives references in the directory index into. It starts as an empty list,
// and LOA_fn_vLoadAlternatives replaces it with the loaded record; this pointer owns whichever
// list it holds.
BIG_st_WordList* BIG_g_pstAlternatives = nullptr;

namespace {

// Set by the completion callback: a read of the reader finished (with data,
// or failed with none).
bool s_bReadDone = false;

// The largest inflation a zlib stream can give (deflate's limit is about
// 1032 to 1) bounds what a packed payload may announce.
constexpr uint64_t k_MaxInflateRatio = 1032;
// Added to the ratio bound so that very short streams are not refused: a stream of 10 bytes may
// announce up to 10 * 1032 + 64 = 10384 bytes.
constexpr uint64_t k_InflateSlack = 64;

// A null reader fails here as well, so callers may pass BIG_g_pstReader without testing it first.
// The sign is tested before the cast, since a negative index would otherwise turn into a large
// unsigned one.
bool ValidIndex(const BIG_st_Reader* r, int32_t index) {
    if (r && index >= 0 && static_cast<uint32_t>(index) < r->m_ulEntryCount) return true;
    DBG_fn_vError("bigfile: no entry %d in the directory\n", index);
    return false;
}

// The locations of an entry's copies: a plain location gives one, an
// alternatives reference its list in the table. False (with a message) for a
// reference outside the table.
struct Copies {
    const uint32_t* locations;
    uint32_t count;
    // Storage for a plain location, which locations then points to. A Copies must therefore not be
    // copied while in use: the copy would still point into the first object.
    uint32_t single;
};

bool EntryCopies(const BIG_st_Reader* r, int32_t index, Copies* out) {
    const BIG_st_Entry& e = r->m_pstEntries[index];
    out->count = 0;
    out->locations = nullptr;
    // An entry without data is not an error, so this succeeds with a count of 0. Callers have to
    // test the count before they use locations[0].
    if (e.m_ulLocation == BIG_k_NoData) return true;
    if (!BIG_fn_bIsAlternatives(e.m_ulLocation)) {
        out->single = e.m_ulLocation;
        out->locations = &out->single;
        out->count = 1;
        return true;
    }
    const uint32_t count = BIG_fn_ulAlternativesCount(e.m_ulLocation);
    const uint32_t first = BIG_fn_ulAlternativesIndex(e.m_ulLocation);
    const BIG_st_WordList* table = BIG_g_pstAlternatives;
    const uint32_t available = table ? table->m_ulCount : 0;
    // Testing first before subtracting keeps available - first from wrapping. With 10 words in the
    // table, first 8 and count 3 are refused because 3 > 10 - 8. A missing table counts as one of
    // 0 words.
    if (count == 0 || first > available || count > available - first) {
        DBG_fn_vError("bigfile \"%s\": key 0x%08X names alternative copies %u..%u, but the table holds %u\n",
                      r->m_szFileName, e.m_ulKey, first, first + count, available);
        return false;
    }
    out->locations = table->m_pulWords + first;
    out->count = count;
    return true;
}

// File position of a location's size word, when size word and s bytes after
// it lie inside the file.
bool EntryExtent(const BIG_st_Reader* r, int32_t index, uint32_t location, uint64_t size, uint32_t* position) {
    // Locations are relative to the data base. The sum is made in 64 bits, so a large location or
    // size cannot wrap round and pass the test. With base 2048, location 100 and size 50, the
    // entry ends at 2048 + 100 + 4 + 50 = 2202, which the file size must reach.
    const uint64_t start = uint64_t(r->m_ulDataBase) + location;
    if (start + 4 + size > r->m_ulFileSize) {
        DBG_fn_vError("bigfile \"%s\": key 0x%08X: %llu bytes at %llu run past the end of the file (%u bytes)\n",
                      r->m_szFileName, r->m_pstEntries[index].m_ulKey, static_cast<unsigned long long>(size + 4),
                      static_cast<unsigned long long>(start), r->m_ulFileSize);
        return false;
    }
    *position = static_cast<uint32_t>(start);
    return true;
}

// Queues a read for the reader's own callback and spins on the scheduler
// until it is delivered. Null when the read failed.
void* WaitForRead(BIG_st_Reader* r, uint32_t position, uint32_t length) {
    // Without a queue or a registered callback nothing would ever set s_bReadDone, and the loop
    // below would not end.
    if (!AIO_g_pstReadQueue || r->m_lCompletionId < 0) {
        DBG_fn_vError("bigfile \"%s\": entry read without a read scheduler\n", r->m_szFileName);
        return nullptr;
    }
    // Both are cleared before the request is queued, so that neither an earlier read's data nor
    // its done flag is taken for this one.
    BIG_g_pvCurrentData = nullptr;
    s_bReadDone = false;
    AIO_fn_vRequestRead(position, length, 0, static_cast<uint32_t>(r->m_lCompletionId));
    while (!s_bReadDone) {
        // Polling can also deliver the loader's own reads. While this flag is set,
        // LOA_fn_vOnReadDone only marks those requests ready and leaves them to a later pass, so
        // no record is built in the middle of this wait.
        r->m_ucBusy = 1;
        AIO_fn_vIssueNextRead();
        AIO_fn_vPoll();
        r->m_ucBusy = 0;
    }
    if (!BIG_g_pvCurrentData)
        DBG_fn_vError("bigfile \"%s\": the read of %u bytes at %u failed\n", r->m_szFileName, length, position);
    return BIG_g_pvCurrentData;
}

// The position of an entry's copy for the loader's reads: the nearest one to
// the scheduler's head for an alternatives reference.
bool LoaderPosition(BIG_st_Reader* r, int32_t index, uint64_t size, uint32_t* position) {
    Copies copies;
    if (!EntryCopies(r, index, &copies) || copies.count == 0) return false;
    uint32_t location = copies.locations[0];
    if (BIG_fn_bIsAlternatives(r->m_pstEntries[index].m_ulLocation)) {
        const uint32_t head = AIO_g_pstReadQueue ? AIO_g_pstReadQueue->m_ulHead : 0;
        const BIG_st_Entry& e = r->m_pstEntries[index];
        // The head is brought to the same origin as the locations by taking off the data base:
        // head 0x10800 with base 0x800 is compared as 0x10000. Without a scheduler the head counts
        // as 0.
        const int32_t nearest = BIG_fn_lNearestAlternative(copies.count, BIG_fn_ulAlternativesIndex(e.m_ulLocation),
                                                           head - r->m_ulDataBase);
        if (nearest == -1) return false;
        location = static_cast<uint32_t>(nearest);
    }
    return EntryExtent(r, index, location, size, position);
}

}  // namespace

// ---- Reads through the scheduler ---------------------------------------------------------------
void BIG_fn_vOnReadDone(void* pvData, uint32_t, uint32_t, uintptr_t) {
    // Null data means that the read failed; the flag is raised all the same, so that the waiting
    // loop ends and WaitForRead can report it.
    BIG_g_pvCurrentData = pvData;
    s_bReadDone = true;
}

// Returns the entry's size word, or 0 for an entry that is missing, has no data, is too large or
// runs past the end of the file. Callers cannot tell these apart from a size of 0; the messages
// do.
uint32_t BIG_fn_ulReadEntrySize(int32_t lIndex, BIG_st_Reader* r) {
    if (!ValidIndex(r, lIndex)) return 0;
    Copies copies;
    if (!EntryCopies(r, lIndex, &copies) || copies.count == 0) return 0;
    const uint8_t* word = nullptr;
    uint32_t location = copies.locations[0];
    const bool alternatives = BIG_fn_bIsAlternatives(r->m_pstEntries[lIndex].m_ulLocation);
    // For an alternatives reference, a size word already in the scheduler's cache saves a read,
    // whichever copy it belongs to. The loop stops at the first hit and keeps that copy's location
    // for the extent check at the end.
    for (uint32_t c = 0; alternatives && c < copies.count && !word; ++c) {
        uint32_t position;
        if (!EntryExtent(r, lIndex, copies.locations[c], 0, &position)) return 0;
        word = static_cast<const uint8_t*>(AIO_fn_pvFindCached(position, 4));
        location = copies.locations[c];
    }
    if (!word) {
        uint32_t position;
        location = copies.locations[0];
        if (!EntryExtent(r, lIndex, location, 0, &position)) return 0;
        word = static_cast<const uint8_t*>(WaitForRead(r, position, 4));
        if (!word) return 0;
    }
    ByteReader in(word, 4);
    const uint32_t size = in.u32();
    uint32_t position;
    if (size > BIG_k_MaxEntrySize) {
        DBG_fn_vError("bigfile \"%s\": key 0x%08X announces %u bytes, more than an entry may hold\n", r->m_szFileName,
                      r->m_pstEntries[lIndex].m_ulKey, size);
        return 0;
    }
    // An entry whose data runs past the end of the file has none.
    if (!EntryExtent(r, lIndex, location, size, &position)) return 0;
    return size;
}

// Waits for an entry's data and returns it without its size word. On failure it returns null and
// the size is 0; pulSize may be null.
void* BIG_fn_pvReadEntry(int32_t lIndex, uint32_t* pulSize) {
    BIG_st_Reader* r = BIG_g_pstReader;
    uint32_t dummy;
    if (!pulSize) pulSize = &dummy;
    *pulSize = 0;
    if (!r) return nullptr;
    // Data handed over by LOA_fn_vProcessDeferred, which read it in an earlier pass, takes the
    // place of the read. lIndex is not looked at here, so the hand-over must be made just before
    // the entry it belongs to is read.
    if (r->m_pvHandedOverData || r->m_ulHandedOverSize) {
        void* data = r->m_ulHandedOverSize ? r->m_pvHandedOverData : nullptr;
        *pulSize = data ? r->m_ulHandedOverSize : 0;
        // Cleared on use: the hand-over serves one read, and the next one goes to the scheduler
        // again.
        r->m_pvHandedOverData = nullptr;
        r->m_ulHandedOverSize = 0;
        return data;
    }
    const uint32_t size = BIG_fn_ulReadEntrySize(lIndex, r);
    if (size == 0) return nullptr;
    Copies copies;
    if (!EntryCopies(r, lIndex, &copies) || copies.count == 0) return nullptr;
    uint32_t positions[BIG_k_AlternativesCountMask + 1];
    for (uint32_t c = 0; c < copies.count; ++c) {
        if (!EntryExtent(r, lIndex, copies.locations[c], size, &positions[c])) return nullptr;
        if (BIG_fn_bIsAlternatives(r->m_pstEntries[lIndex].m_ulLocation)) {
            // The 4 steps over the size word, as the cache is asked for the data alone. A copy
            // found here is returned before the later copies are checked.
            if (void* cached = AIO_fn_pvFindCached(positions[c] + 4, size)) {
                *pulSize = size;
                return cached;
            }
        }
    }
    // With nothing cached the first copy is read, not the nearest one as in LoaderPosition.
    void* data = WaitForRead(r, positions[0] + 4, size);
    if (data) *pulSize = size;
    return data;
}

// Splits an entry into its key count, that many 4-byte keys, and the payload. For 40 bytes and 3
// keys, the key cursor is at 4, the payload starts at 4 + 12 = 16 and 24 bytes remain. Null data
// is read as an entry of 0 bytes and refused.
bool BIG_fn_bSetCursors(BIG_st_Reader* r, void* pvData, uint32_t ulSize) {
    ByteReader in(pvData, pvData ? ulSize : 0);
    const uint32_t keyCount = in.u32();
    BIG_g_pvCurrentData = pvData;
    if (!in.ok() || keyCount > in.remaining() / 4) {
        DBG_fn_vError("bigfile \"%s\": an entry of %u bytes cannot hold its list of %u keys\n", r->m_szFileName, ulSize,
                      keyCount);
        // With the cursors cleared, BIG_fn_pvUnpackPayload and LOA_fn_vReadWordsUpTo32 see that
        // there is no entry and do not go on with the previous one.
        r->m_pucDataCursor = r->m_pucKeyCursor = r->m_pucPayloadStart = nullptr;
        r->m_ulRemaining = 0;
        return false;
    }
    uint8_t* d = static_cast<uint8_t*>(pvData);
    r->m_pucKeyCursor = d + 4;
    r->m_pucDataCursor = r->m_pucPayloadStart = d + 4 + 4 * size_t(keyCount);
    r->m_ulRemaining = ulSize - 4 - 4 * keyCount;
    return true;
}

void* BIG_fn_pvReadEntryWithKeys(int32_t lIndex, uint32_t* pulSize) {
    uint32_t size = 0;
    void* data = BIG_fn_pvReadEntry(lIndex, &size);
    if (pulSize) *pulSize = 0;
    if (!data || !BIG_fn_bSetCursors(BIG_g_pstReader, data, size)) return nullptr;
    // The size leaves out the key count word but includes the keys, while the returned pointer is
    // still at the count word. The payload's own length is in m_ulRemaining.
    if (pulSize) *pulSize = size - 4;
    return data;
}

// Queues the 4-byte read of the size word. False means that nothing was queued and no completion
// will come, so the caller must finish the request itself.
bool BIG_fn_bQueueSizeRead(int32_t lIndex, uintptr_t ulRequest, int32_t lCompletionId) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!ValidIndex(r, lIndex) || r->m_pstEntries[lIndex].m_ulLocation == BIG_k_NoData || !AIO_g_pstReadQueue)
        return false;
    uint32_t position;
    if (!LoaderPosition(r, lIndex, 0, &position)) return false;
    AIO_fn_vRequestRead(position, 4, ulRequest, static_cast<uint32_t>(lCompletionId));
    return true;
}

void BIG_fn_vQueueDataRead(int32_t lIndex, uint32_t ulSize, uintptr_t ulRequest, int32_t lCompletionId) {
    BIG_st_Reader* r = BIG_g_pstReader;
    uint32_t position;
    if (ValidIndex(r, lIndex) && AIO_g_pstReadQueue && ulSize <= BIG_k_MaxEntrySize &&
        LoaderPosition(r, lIndex, ulSize, &position)) {
        // The read starts at the size word again, hence 4 bytes more than the data. Unlike the
        // size read, a refusal here is reported through the callback with null data, since this
        // function returns nothing.
        AIO_fn_vRequestRead(position, ulSize + 4, ulRequest, static_cast<uint32_t>(lCompletionId));
        return;
    }
    // The caller waits for a completion: deliver a failed read at once.
    if (AIO_g_pstReadQueue && lCompletionId >= 0 &&
        static_cast<uint32_t>(lCompletionId) < AIO_g_pstReadQueue->m_ulCallbackCount)
        AIO_g_pstReadQueue->m_apfnCallbacks[lCompletionId](nullptr, 0, ulSize + 4, ulRequest);
}

// ---- Payload helpers ---------------------------------------------------------------------------
void* BIG_fn_pvUnpackPayload() {
    // Inflates the rest of the payload from the data cursor on: a word with the unpacked size,
    // then the zlib stream. On success the cursor and payload start move to the new buffer; on
    // failure they stay where they were.
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart) {
        DBG_fn_vError("bigfile: a payload is unpacked with no entry read\n");
        return nullptr;
    }
    const size_t consumed = static_cast<size_t>(r->m_pucDataCursor - r->m_pucPayloadStart);
    if (r->m_pucDataCursor < r->m_pucPayloadStart || consumed > r->m_ulRemaining) {
        DBG_fn_vError("bigfile \"%s\": the data cursor lies outside the current entry\n", r->m_szFileName);
        return nullptr;
    }
    ByteReader in(r->m_pucDataCursor, r->m_ulRemaining - consumed);
    const uint32_t unpacked = in.u32();
    const size_t streamLength = in.remaining();
    // Checked before allocating, so that a damaged size word cannot ask for a huge block.
    if (!in.ok() || unpacked > streamLength * k_MaxInflateRatio + k_InflateSlack) {
        DBG_fn_vError("bigfile \"%s\": a packed payload of %zu bytes cannot inflate to the %u bytes it announces\n",
                      r->m_szFileName, streamLength, unpacked);
        return nullptr;
    }
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    // At least 1 byte is asked for, so that null means failure even for an empty payload. This
    // allocator takes no lock of its own, which is why the mutex is held around it.
    void* buffer = MEM_fn_pvAllocNoLock(unpacked ? unpacked : 1);
    ReleaseMutex(MEM_g_hAllocationMutex);
    if (!buffer) {
        DBG_fn_vError("bigfile \"%s\": no memory for a payload of %u bytes\n", r->m_szFileName, unpacked);
        return nullptr;
    }
    uLongf out = unpacked;
    const int result = uncompress(static_cast<Bytef*>(buffer), &out, in.cursor(), static_cast<uLong>(streamLength));
    // uncompress also succeeds on a stream shorter than its buffer. The lengths must match
    // exactly, or the end of the buffer would be read without having been written.
    if (result != Z_OK || out != unpacked) {
        DBG_fn_vError("bigfile \"%s\": a packed payload does not inflate to its %u bytes (zlib %d, %lu bytes)\n",
                      r->m_szFileName, unpacked, result, static_cast<unsigned long>(out));
        MEM_fn_vFree(buffer);
        return nullptr;
    }
    // The reader holds a single unpack buffer, until BIG_fn_vFreeUnpacked gives it back; that call
    // belongs before the next payload is unpacked.
    r->m_pvUnpackBuffer = buffer;
    r->m_ulUnpackedSize = unpacked;
    r->m_ulRemaining = unpacked;
    r->m_pucDataCursor = r->m_pucPayloadStart = static_cast<uint8_t*>(buffer);
    return buffer;
}

// Does nothing when no buffer is held, so a second call does no harm. The cursors are not reset:
// reading from the payload has to be over by then.
void BIG_fn_vFreeUnpacked() {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pvUnpackBuffer) return;
    MEM_fn_vFree(r->m_pvUnpackBuffer);
    r->m_pvUnpackBuffer = nullptr;
    r->m_ulUnpackedSize = 0;
}

// The result is dropped, so a failure shows only in the message and in cursors that have not
// moved.
void LOA_fn_vInflateRecordBody() { BIG_fn_pvUnpackPayload(); }

void LOA_fn_vReadWordsUpTo32(uint32_t ulBytes, void* pvDestination) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart || r->m_pucDataCursor < r->m_pucPayloadStart) {
        // With no entry to read, the destination gets zeros for the same whole words that a read
        // would have filled, so the caller does not see stale values.
        if (ulBytes) std::memset(pvDestination, 0, (ulBytes < 32 ? ulBytes : 32) / 4 * 4);
        return;
    }
    // The size is cut to whole words and at most 8 of them are stored; the rest are skipped so
    // that the cursor still passes the whole field. For 50 bytes that is 12 words: 32 bytes are
    // copied, 16 skipped, and the last 2 ignored.
    const uint32_t words = ulBytes / 4;
    const uint32_t kept = (ulBytes < 32 ? ulBytes : 32) / 4;
    const size_t consumed = r->m_pucDataCursor - r->m_pucPayloadStart;
    const size_t left = consumed <= r->m_ulRemaining ? r->m_ulRemaining - consumed : 0;
    ByteReader in(r->m_pucDataCursor, left);
    if (!in.bytes(pvDestination, size_t(kept) * 4))
        DBG_fn_vError("bigfile \"%s\": %u bytes read past the end of the entry\n", r->m_szFileName, ulBytes);
    in.skip(size_t(words - kept) * 4);
    r->m_pucDataCursor += in.offset();
}

// ---- Alternatives ------------------------------------------------------------------------------------
int32_t BIG_fn_lNearestAlternative(uint32_t ulCount, uint32_t ulFirst, uint32_t ulHead) {
    // Picks the copy with the smallest distance to the head, measured in steps of 256 bytes; on a
    // tie the earlier copy wins. For head 0x12345 (291 steps), a copy at 0x10000 (256) is 35 away
    // and one at 0x14000 (320) is 29 away, so 0x14000 is returned. An empty or out-of-table range
    // gives -1.
    const BIG_st_WordList* table = BIG_g_pstAlternatives;
    if (ulCount == 0 || !table || ulFirst > table->m_ulCount || ulCount > table->m_ulCount - ulFirst) return -1;
    // Larger than any distance possible here: a 32-bit location shifted right by 8 stays below
    // 2^24, so the first copy is always taken as a candidate.
    int64_t best = 1000000000;
    int32_t result = -1;
    const int64_t head = ulHead >> 8;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint32_t location = table->m_pulWords[ulFirst + i];
        int64_t distance = head - int64_t(location >> 8);
        if (distance < 0) distance = -distance;
        if (distance < best) {
            best = distance;
            result = static_cast<int32_t>(location);
        }
    }
    return result;
}

void BIG_fn_vCreateAlternatives() {
    BIG_fn_vDestroyAlternatives();
    BIG_g_pstAlternatives = static_cast<BIG_st_WordList*>(MEM_fn_pvAlloc(sizeof(BIG_st_WordList)));
    BIG_g_pstAlternatives->m_ulCount = 0;
    BIG_g_pstAlternatives->m_pulWords = nullptr;
}

void BIG_fn_vDestroyAlternatives() {
    if (BIG_g_pstAlternatives) BIG_fn_vFreeWordList(BIG_g_pstAlternatives);
    BIG_g_pstAlternatives = nullptr;
}

void LOA_fn_vResetAlternatives() {
    // An empty table is kept as it is; a missing or filled one is replaced by a new empty one.
    if (BIG_g_pstAlternatives && BIG_g_pstAlternatives->m_ulCount == 0) return;
    BIG_fn_vCreateAlternatives();
}

void BIG_fn_vRelocateAlternatives() {
    if (!BIG_g_pstAlternatives) return;
    // The list's own pointer is corrected first, because the word pointer is reached through it.
    MEM_fn_vRelocate(BIG_g_pstAlternatives);
    if (MEM_fn_bBeginRelocation(BIG_g_pstAlternatives)) MEM_fn_vRelocate(BIG_g_pstAlternatives->m_pulWords);
}

// ---- Word lists ---------------------------------------------------------------------------------------------
void* BIG_fn_pvLoadWordList(int32_t lIndex, const LOA_st_LoadContext&) {
    BIG_st_Reader* r = BIG_g_pstReader;
    uint32_t size = 0;
    // A list needs payload after its keys: an entry that is refused, or that holds nothing but
    // keys, gives null.
    if (!BIG_fn_pvReadEntryWithKeys(lIndex, &size) || r->m_ulRemaining == 0) return nullptr;
    ByteReader in(r->m_pucDataCursor, r->m_ulRemaining);
    const uint32_t count = in.u32();
    if (!in.ok() || count > in.remaining() / 4) {
        DBG_fn_vError("bigfile \"%s\": a word list of %u words does not fit its %u bytes\n", r->m_szFileName, count,
                      r->m_ulRemaining);
        return nullptr;
    }
    auto* list = static_cast<BIG_st_WordList*>(MEM_fn_pvAlloc(sizeof(BIG_st_WordList)));
    list->m_ulCount = count;
    // An empty list keeps a null word pointer, which BIG_fn_vFreeWordList allows for. The words go
    // into a block of their own, so the list does not depend on the entry's read buffer.
    list->m_pulWords = count ? static_cast<uint32_t*>(MEM_fn_pvAlloc(count * 4)) : nullptr;
    for (uint32_t i = 0; i < count; ++i) list->m_pulWords[i] = in.u32();
    r->m_pucDataCursor += in.offset();
    return list;
}

void BIG_fn_vFreeWordList(BIG_st_WordList* pstList) {
    if (!pstList) return;
    if (pstList->m_ulCount != 0 && pstList->m_pulWords) MEM_fn_vFree(pstList->m_pulWords);
    MEM_fn_vFree(pstList);
}

// ---- Synchronous reads ---------------------------------------------------------------------------------------
void* BIG_fn_pvReadEntrySync(int32_t lIndex, uint32_t* pulSize) {
    // Reads past the scheduler, through the reader's ordinary handle and from the entry's first
    // copy. The data lands in the reader's own buffer, which the next synchronous read overwrites,
    // so a caller must take what it needs before then. The size counts the whole entry, key count
    // word included.
    BIG_st_Reader* r = BIG_g_pstReader;
    uint32_t dummy;
    if (!pulSize) pulSize = &dummy;
    *pulSize = 0;
    if (!r) return nullptr;
    // Every failure past the null reader test ends here: the first word of the buffer is zeroed,
    // so that an earlier entry's key count is not left standing in it.
    auto noData = [&]() -> void* {
        if (r->m_pucOwnBuffer && r->m_ulOwnBufferSize >= 4) std::memset(r->m_pucOwnBuffer, 0, 4);
        return nullptr;
    };
    if (!ValidIndex(r, lIndex) || r->m_hSyncFile == INVALID_HANDLE_VALUE) return noData();
    Copies copies;
    if (!EntryCopies(r, lIndex, &copies) || copies.count == 0) return noData();
    uint32_t position;
    if (!EntryExtent(r, lIndex, copies.locations[0], 0, &position)) return noData();
    uint8_t word[4];
    if (!BIG_fn_bReadAt(r->m_hSyncFile, position, word, 4)) return noData();
    ByteReader sizeWord(word, 4);
    const uint32_t size = sizeWord.u32();
    if (size == 0 || !EntryExtent(r, lIndex, copies.locations[0], size, &position)) return noData();
    // The buffer only grows: after an entry of 1000 bytes, one of 200 reuses the block and
    // m_ulOwnBufferSize stays 1000.
    if (r->m_ulOwnBufferSize < size) {
        r->m_pucOwnBuffer = static_cast<uint8_t*>(MEM_fn_pvRealloc(r->m_pucOwnBuffer, size));
        r->m_ulOwnBufferSize = size;
    }
    if (!BIG_fn_bReadAt(r->m_hSyncFile, uint64_t(position) + 4, r->m_pucOwnBuffer, size)) {
        DBG_fn_vError("bigfile \"%s\": key 0x%08X cannot be read\n", r->m_szFileName, r->m_pstEntries[lIndex].m_ulKey);
        return noData();
    }
    ByteReader in(r->m_pucOwnBuffer, size);
    const uint32_t keyCount = in.u32();
    if (!in.ok() || keyCount > size / 4) {
        DBG_fn_vError("bigfile \"%s\": an entry of %u bytes cannot hold its list of %u keys\n", r->m_szFileName, size,
                      keyCount);
        return noData();
    }
    r->m_pucDataCursor = r->m_pucOwnBuffer;
    r->m_ulRemaining = size - 4 * keyCount;
    *pulSize = size;
    return r->m_pucOwnBuffer;
}

int32_t BIG_fn_lReadEntryWord(int32_t lIndex, uint32_t ulSelector) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntrySync(lIndex, &size);
    // Just an entry of five words is accepted: the key count and the four words that the selectors
    // choose from.
    if (!data || size != 20) return -1;
    uint32_t word;
    // The selector is a single bit, and the words are not in bit order. Selector 4 gives word 3,
    // so 12 bytes are skipped and bytes 12 to 15 returned. Combined bits or 0 give -1, which a
    // stored word of 0xFFFFFFFF cannot be told from.
    switch (ulSelector) {
        case 1: word = 1; break;
        case 2: word = 4; break;
        case 4: word = 3; break;
        case 8: word = 2; break;
        default: return -1;
    }
    ByteReader in(data, size);
    in.skip(4 * word);
    return in.i32();
}

// A failed read comes back as 0xFFFFFFFF, the unsigned form of -1.
uint32_t LOA_fn_ulAlternativeKey(int32_t lIndex, uint32_t ulVariant) {
    return static_cast<uint32_t>(BIG_fn_lReadEntryWord(lIndex, ulVariant));
}

// The size is not passed on: the caller goes on from the reader's cursors, and null says that they
// were not set for this entry.
void* LOA_fn_pvReadEntryToCursor(int32_t lIndex) { return BIG_fn_pvReadEntryWithKeys(lIndex, nullptr); }
