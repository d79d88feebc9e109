#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"

AIO_st_ReadQueue* AIO_g_pstReadQueue = nullptr;

namespace {

constexpr uint32_t kLookBehind = AIO_k_BlockSize;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The first block of a read is copied aside here before its slot may be
// recycled (main thread only).
uint8_t s_aucSavedBlock[AIO_k_BlockSize];

inline AIO_st_Read& ReadAt(AIO_st_ReadQueue* q, uint32_t number) {
    return *BAS_fn_pGetElement(&q->m_stReads, number);
}
inline uint32_t LengthOf(const AIO_st_Read& r) { return r.m_ulPacked & AIO_k_ReadLengthMask; }
inline uint64_t EndOf(const AIO_st_Read& r) { return uint64_t(r.m_ulPosition) + LengthOf(r); }
inline bool IsAssigned(const AIO_st_Read& r) { return (r.m_ulPacked & AIO_k_ReadAssigned) != 0; }
inline uint32_t CallbackOf(const AIO_st_Read& r) { return (r.m_ulPacked >> AIO_k_ReadCallbackShift) & 7u; }

inline AIO_st_Read& IndexRead(AIO_st_ReadQueue* q, uint32_t position) { return ReadAt(q, q->m_auwIndex[position]); }

// First index position whose read lies at or after p.
uint32_t LowerBound(AIO_st_ReadQueue* q, uint64_t p) {
    uint32_t lo = 0, hi = q->m_ulIndexCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (IndexRead(q, mid).m_ulPosition < p) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void MergePending(AIO_st_ReadQueue* q) {
    uint32_t n = q->m_ulPendingCount;
    if (n == 0) return;
    uint32_t end = q->m_ulIndexCount;
    // From the last insertion to the first: each block of the index above an
    // insertion point moves up by the number of entries still to be placed.
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t at = q->m_astPending[i].m_ulIndexPosition;
        std::memmove(&q->m_auwIndex[at + i + 1], &q->m_auwIndex[at], (end - at) * sizeof(uint16_t));
        q->m_auwIndex[at + i] = static_cast<uint16_t>(q->m_astPending[i].m_ulRead);
        end = at;
    }
    q->m_ulIndexCount += n;
    q->m_ulPendingCount = 0;
}

void AddPending(AIO_st_ReadQueue* q, uint32_t number) {
    const uint32_t position = ReadAt(q, number).m_ulPosition;
    const uint32_t at = LowerBound(q, position);
    // Sorted by index position, then file position; a new entry goes before
    // the entries equal to it.
    uint32_t lo = 0, hi = q->m_ulPendingCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const AIO_st_PendingInsertion& e = q->m_astPending[mid];
        const bool before = e.m_ulIndexPosition < at ||
                            (e.m_ulIndexPosition == at && ReadAt(q, e.m_ulRead).m_ulPosition < position);
        if (before) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    std::memmove(&q->m_astPending[lo + 1], &q->m_astPending[lo],
                 (q->m_ulPendingCount - lo) * sizeof(AIO_st_PendingInsertion));
    q->m_astPending[lo] = {at, number};
    if (++q->m_ulPendingCount == AIO_k_PendingCapacity) MergePending(q);
}

uint32_t TakeReadRecord(AIO_st_ReadQueue* q) {
    if (q->m_lFreeRead >= 0) {
        const uint32_t number = static_cast<uint32_t>(q->m_lFreeRead);
        q->m_lFreeRead = static_cast<int32_t>(ReadAt(q, number).m_ulPosition);
        return number;
    }
    BAS_fn_pAppend(&q->m_stReads);
    return q->m_stReads.m_ulCount - 1;
}

void FreeReadRecord(AIO_st_ReadQueue* q, uint32_t number) {
    AIO_st_Read& r = ReadAt(q, number);
    r.m_ulPosition = static_cast<uint32_t>(q->m_lFreeRead);
    r.m_ulPacked = 0;
    r.m_ulUser = 0;
    q->m_lFreeRead = static_cast<int32_t>(number);
}

// ---- Delivery ---------------------------------------------------------------------

struct Delivery {
    AIO_st_Read m_stRead;
    uint8_t* m_pucData;  // null: the read failed
};

// Takes out of the index the reads that lie at or after `start` and before
// `failEnd`: those ending by `usableEnd` are delivered from the buffer (which
// holds the file from `start`), assigned ones ending by `failEnd` fail, the
// others stay queued. Callbacks run in position order with the slot's
// delivering flag set. The result is the sum of the delivered lengths.
uint32_t Deliver(AIO_st_ReadQueue* q, AIO_st_Slot* slot, uint32_t start, uint64_t usableEnd, uint64_t failEnd,
                 uint8_t* buffer) {
    MergePending(q);
    const uint32_t first = LowerBound(q, start);
    uint32_t count = 0;
    uint32_t last = first;
    for (uint32_t i = first; i < q->m_ulIndexCount; ++i) {
        const AIO_st_Read& r = IndexRead(q, i);
        if (r.m_ulPosition > failEnd) break;
        last = i + 1;
        if (EndOf(r) <= usableEnd || (IsAssigned(r) && EndOf(r) <= failEnd)) ++count;
    }
    if (count == 0) return 0;

    MEM_fn_vLockScratch();
    Delivery* batch = static_cast<Delivery*>(MEM_fn_pvStackPush(count * sizeof(Delivery)));
    uint32_t taken = 0;
    uint32_t kept = first;
    for (uint32_t i = first; i < last; ++i) {
        const uint32_t number = q->m_auwIndex[i];
        const AIO_st_Read& r = ReadAt(q, number);
        const bool usable = EndOf(r) <= usableEnd;
        if (!usable && !(IsAssigned(r) && EndOf(r) <= failEnd)) {
            q->m_auwIndex[kept++] = static_cast<uint16_t>(number);
            continue;
        }
        batch[taken].m_stRead = r;
        batch[taken].m_pucData = usable ? buffer + (r.m_ulPosition - start) : nullptr;
        ++taken;
        if (IsAssigned(r)) {
            --q->m_ulAssignedCount;
        } else {
            --q->m_ulUnassignedCount;
        }
        FreeReadRecord(q, number);
    }
    std::memmove(&q->m_auwIndex[kept], &q->m_auwIndex[last], (q->m_ulIndexCount - last) * sizeof(uint16_t));
    q->m_ulIndexCount -= last - kept;

    uint32_t delivered = 0;
    uint32_t failed = 0;
    if (slot) slot->m_bDelivering = 1;
    for (uint32_t i = 0; i < taken; ++i) {
        const AIO_st_Read& r = batch[i].m_stRead;
        if (batch[i].m_pucData) {
            delivered += LengthOf(r);
        } else {
            ++failed;
        }
        q->m_apfnCallbacks[CallbackOf(r)](batch[i].m_pucData, r.m_ulPosition, LengthOf(r), r.m_ulUser);
    }
    if (slot) slot->m_bDelivering = 0;
    MEM_fn_ulStackPop(batch);
    MEM_fn_vUnlockScratch();
    MergePending(q);
    if (failed) DBG_fn_vError("Bigfile read failed: %u queued reads from position %u get no data\n", failed, start);
    return delivered;
}

// ---- Slots ---------------------------------------------------------------------------

void ReleaseSlot(AIO_st_ReadQueue* q, AIO_st_Slot& s) {
    if (s.m_lBlock != AIO_k_NoBlock) {
        AIO_fn_vPoolUnhold(&q->m_stPool, s.m_lBlock);
        AIO_fn_vPoolFree(&q->m_stPool, s.m_lBlock);
    }
    s.m_lBlock = AIO_k_NoBlock;
    s.m_pucBuffer = nullptr;
    s.m_ulState = AIO_k_SlotFree;
    s.m_ulLength = 0;
    s.m_ulAvailable = 0;
}

// The done slot, not delivering, whose data has been consumed most.
int32_t MostConsumedDoneSlot(AIO_st_ReadQueue* q) {
    int32_t best = -1;
    for (uint32_t i = 0; i < AIO_k_SlotCount; ++i) {
        const AIO_st_Slot& s = q->m_astSlots[i];
        if (s.m_ulState != AIO_k_SlotDone || s.m_bDelivering) continue;
        const int64_t left = int64_t(s.m_ulLength) - int64_t(q->m_aulUse[i]);
        if (best < 0 || left < int64_t(q->m_astSlots[best].m_ulLength) - int64_t(q->m_aulUse[best])) {
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// A slot with a buffer of `size` bytes; -1 when none can be had now.
int32_t TakeSlot(AIO_st_ReadQueue* q, uint32_t size) {
    int32_t pick = -1;
    for (uint32_t i = 0; i < AIO_k_SlotCount; ++i) {
        if (q->m_astSlots[i].m_ulState == AIO_k_SlotFree && !q->m_astSlots[i].m_bDelivering) {
            pick = static_cast<int32_t>(i);
            break;
        }
    }
    if (pick < 0) pick = MostConsumedDoneSlot(q);
    if (pick < 0) return -1;
    AIO_st_Slot& s = q->m_astSlots[pick];
    if (s.m_ulState == AIO_k_SlotDone) {
        if (s.m_ulLength == size && s.m_lBlock != AIO_k_NoBlock &&
            AIO_fn_ulPoolBlockPages(&q->m_stPool, s.m_lBlock) * uint64_t(AIO_k_PageSize) >= size) {
            q->m_aulUse[pick] = 0;
            return pick;
        }
        ReleaseSlot(q, s);
    }
    int32_t block;
    while ((block = AIO_fn_lPoolAlloc(&q->m_stPool, size)) == AIO_k_NoBlock) {
        const int32_t victim = MostConsumedDoneSlot(q);
        if (victim < 0) return -1;
        ReleaseSlot(q, q->m_astSlots[victim]);
    }
    s.m_lBlock = block;
    s.m_pucBuffer = static_cast<uint8_t*>(AIO_fn_pvPoolAddress(&q->m_stPool, block));
    q->m_aulUse[pick] = 0;
    return pick;
}

void AIO_fn_vStartSlotRead(AIO_st_ReadQueue* q, AIO_st_Slot& s) {
    std::memset(&s.m_stOverlapped, 0, sizeof(s.m_stOverlapped));
    const uint64_t offset = uint64_t(s.m_ulStart) + s.m_ulPrefix;
    s.m_stOverlapped.Offset = static_cast<DWORD>(offset);
    s.m_stOverlapped.OffsetHigh = 0;
    s.m_stOverlapped.hEvent = nullptr;
    s.m_ulAvailable = s.m_ulPrefix;
    s.m_ulRefusedError = 0;
    s.m_ulState = AIO_k_SlotReading;
    ++s.m_ucAttempts;
    const BOOL ok = ReadFile(s.m_hFile, s.m_pucBuffer + s.m_ulPrefix, s.m_ulLength - s.m_ulPrefix, nullptr,
                             &s.m_stOverlapped);
    if (!ok) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) s.m_ulRefusedError = error ? error : 1;
    }
}

bool SlotFinished(const AIO_st_Slot& s) {
    return s.m_ulRefusedError != 0 || HasOverlappedIoCompleted(&s.m_stOverlapped);
}

// Completes a slot; `usable` is what may be delivered while the read still runs.
uint32_t AIO_fn_ulCompleteSlot(AIO_st_ReadQueue* q, uint32_t index, uint32_t usable) {
    AIO_st_Slot& s = q->m_astSlots[index];
    MergePending(q);
    if (!SlotFinished(s)) {
        const uint64_t end = uint64_t(s.m_ulStart) + usable;
        return Deliver(q, &s, s.m_ulStart, end, end, s.m_pucBuffer);
    }

    DWORD error = s.m_ulRefusedError;
    DWORD transferred = 0;
    if (!error && !GetOverlappedResult(s.m_hFile, &s.m_stOverlapped, &transferred, FALSE)) {
        error = GetLastError();
        transferred = 0;
        if (error == ERROR_HANDLE_EOF) error = 0;  // started at the end of the file: nothing there
    }
    const uint64_t issuedEnd = uint64_t(s.m_ulStart) + s.m_ulLength;
    if (error) {
        if (s.m_ucAttempts < AIO_k_ReadAttempts) {
            DBG_fn_vTrace("Bigfile read of %u bytes at %u failed (error %u), trying again\n",
                          s.m_ulLength - s.m_ulPrefix, s.m_ulStart + s.m_ulPrefix, static_cast<unsigned>(error));
            AIO_fn_vStartSlotRead(q, s);
            return 0;
        }
        DBG_fn_vError("Bigfile read of %u bytes at %u failed with error %u after %u tries\n",
                      s.m_ulLength - s.m_ulPrefix, s.m_ulStart + s.m_ulPrefix, static_cast<unsigned>(error),
                      static_cast<unsigned>(s.m_ucAttempts));
        q->m_ulHead = static_cast<uint32_t>(issuedEnd);
        s.m_ulState = AIO_k_SlotDone;
        s.m_ulLength = s.m_ulPrefix;  // only the reused block holds data
        const uint32_t delivered =
            Deliver(q, &s, s.m_ulStart, uint64_t(s.m_ulStart) + s.m_ulPrefix, issuedEnd, s.m_pucBuffer);
        if (!s.m_bDelivering && s.m_ulLength == 0) ReleaseSlot(q, s);
        return delivered;
    }
    // A short read ends at the end of the file: what lies beyond was never read.
    const uint32_t usableLength = s.m_ulPrefix + static_cast<uint32_t>(transferred);
    s.m_ulState = AIO_k_SlotDone;
    q->m_ulHead = static_cast<uint32_t>(issuedEnd);
    s.m_ulLength = usableLength < s.m_ulLength ? usableLength : s.m_ulLength;
    return Deliver(q, &s, s.m_ulStart, uint64_t(s.m_ulStart) + s.m_ulLength, issuedEnd, s.m_pucBuffer);
}

void* FindCached(AIO_st_ReadQueue* q, uint64_t p, uint64_t n, int32_t* slotOut = nullptr) {
    for (uint32_t i = 0; i < AIO_k_SlotCount; ++i) {
        const AIO_st_Slot& s = q->m_astSlots[i];
        if (s.m_ulState == AIO_k_SlotFree || p < s.m_ulStart) continue;
        const uint64_t limit = uint64_t(s.m_ulStart) + (s.m_ulState == AIO_k_SlotDone ? s.m_ulLength : s.m_ulAvailable);
        if (p + n > limit) continue;
        q->m_aulUse[i] += static_cast<uint32_t>(n);
        if (slotOut) *slotOut = static_cast<int32_t>(i);
        return s.m_pucBuffer + (p - s.m_ulStart);
    }
    return nullptr;
}

// Marks every unassigned read of index positions [from, to) assigned.
void AssignRange(AIO_st_ReadQueue* q, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        AIO_st_Read& r = IndexRead(q, i);
        if (IsAssigned(r)) continue;
        r.m_ulPacked |= AIO_k_ReadAssigned;
        --q->m_ulUnassignedCount;
        ++q->m_ulAssignedCount;
    }
}

}  // namespace

// ---- Life -------------------------------------------------------------------------------

void AIO_fn_vCreateQueue(AIO_st_ReadQueue* q) {
    std::memset(static_cast<void*>(q), 0, sizeof(*q));
    for (AIO_st_Slot& s : q->m_astSlots) s.m_lBlock = AIO_k_NoBlock;
    AIO_fn_vPoolInit(&q->m_stPool);
    BAS_fn_vInitArray(&q->m_stReads);
    BAS_fn_vSetCapacity(&q->m_stReads, AIO_k_ReservedReads);
    q->m_lFreeRead = -1;
    q->m_hFile = nullptr;
}

void AIO_fn_vFreeQueue(AIO_st_ReadQueue* q) {
    // A read still running writes into its slot buffer: wait for it before
    // the pool's pages go away.
    for (AIO_st_Slot& s : q->m_astSlots) {
        if (s.m_ulState == AIO_k_SlotReading && !s.m_ulRefusedError) {
            DWORD transferred;
            GetOverlappedResult(s.m_hFile, &s.m_stOverlapped, &transferred, TRUE);
        }
        s.m_ulState = AIO_k_SlotFree;
    }
    BAS_fn_vFreeArray(&q->m_stReads);
    AIO_fn_vPoolDestroy(&q->m_stPool);
}

void AIO_fn_vSetFile(HANDLE hFile) {
    if (AIO_g_pstReadQueue) AIO_g_pstReadQueue->m_hFile = hFile;
}

int32_t AIO_fn_lRegisterCallback(AIO_tdpfn_ReadDone pfnCallback) {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    if (!q || q->m_ulCallbackCount >= AIO_k_MaxCallbacks) {
        DBG_fn_vError("Read scheduler: no room for another completion callback\n");
        return -1;
    }
    q->m_apfnCallbacks[q->m_ulCallbackCount] = pfnCallback;
    return static_cast<int32_t>(q->m_ulCallbackCount++);
}

// ---- Requests -----------------------------------------------------------------------------

void AIO_fn_vRequestRead(uint32_t ulPosition, uint32_t ulLength, uintptr_t ulUser, uint32_t ulCallbackId) {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    if (!q || ulCallbackId >= q->m_ulCallbackCount) {
        DBG_fn_vError("Read scheduler: read at %u with unknown callback %u dropped\n", ulPosition, ulCallbackId);
        return;
    }
    const AIO_tdpfn_ReadDone callback = q->m_apfnCallbacks[ulCallbackId];
    if (ulLength > AIO_k_MaxReadLength || q->m_ulIndexCount + q->m_ulPendingCount >= AIO_k_IndexCapacity) {
        DBG_fn_vError("Read scheduler: read of %u bytes at %u refused (%s)\n", ulLength, ulPosition,
                      ulLength > AIO_k_MaxReadLength ? "longer than a read can be" : "too many queued reads");
        callback(nullptr, ulPosition, ulLength, ulUser);
        return;
    }
    const uint64_t end = uint64_t(ulPosition) + ulLength;
    bool covered = false;
    for (uint32_t i = 0; i < AIO_k_SlotCount; ++i) {
        AIO_st_Slot& s = q->m_astSlots[i];
        if (s.m_ulState == AIO_k_SlotFree || ulPosition < s.m_ulStart || end > uint64_t(s.m_ulStart) + s.m_ulLength)
            continue;
        if (s.m_ulState == AIO_k_SlotDone || end <= uint64_t(s.m_ulStart) + s.m_ulAvailable) {
            q->m_aulUse[i] += ulLength;
            callback(s.m_pucBuffer + (ulPosition - s.m_ulStart), ulPosition, ulLength, ulUser);
            return;
        }
        covered = true;
    }
    const uint32_t number = TakeReadRecord(q);
    AIO_st_Read& r = ReadAt(q, number);
    r.m_ulPosition = ulPosition;
    r.m_ulPacked = (covered ? AIO_k_ReadAssigned : 0) | (ulCallbackId << AIO_k_ReadCallbackShift) | ulLength;
    r.m_ulUser = ulUser;
    if (covered) {
        ++q->m_ulAssignedCount;
    } else {
        ++q->m_ulUnassignedCount;
    }
    AddPending(q, number);
}

void* AIO_fn_pvFindCached(uint32_t ulPosition, uint32_t ulLength) {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    return q ? FindCached(q, ulPosition, ulLength) : nullptr;
}

bool AIO_fn_bAnyReadInFlight() {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    if (!q) return false;
    for (const AIO_st_Slot& s : q->m_astSlots) {
        if (s.m_ulState == AIO_k_SlotReading) return true;
    }
    return false;
}

uint32_t AIO_fn_ulQueuedReads() {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    return q ? q->m_ulIndexCount + q->m_ulPendingCount : 0;
}

void AIO_fn_vPoll() {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    if (!q) return;
    // The callbacks write what was read into the engine's records: never
    // while AI code runs on another thread.
    BAS_st_AILockScope lock;
    for (uint32_t i = 0; i < AIO_k_SlotCount; ++i) {
        AIO_st_Slot& s = q->m_astSlots[i];
        if (s.m_ulState != AIO_k_SlotReading || !SlotFinished(s)) continue;
        const uint32_t delivered = AIO_fn_ulCompleteSlot(q, i, 0);
        if (s.m_ulState == AIO_k_SlotDone) q->m_aulUse[i] = delivered;
    }
}

// ---- Issuing --------------------------------------------------------------------------------

void AIO_fn_vIssueNextRead() {
    AIO_st_ReadQueue* q = AIO_g_pstReadQueue;
    if (!q) return;
    MergePending(q);
    if (AIO_fn_bAnyReadInFlight()) return;
    if (q->m_ulAssignedCount > 0) {
        // Nothing is in flight, so nothing will deliver these: they are
        // queued again rather than left waiting.
        for (uint32_t i = 0; i < q->m_ulIndexCount; ++i) IndexRead(q, i).m_ulPacked &= ~AIO_k_ReadAssigned;
        q->m_ulUnassignedCount += q->m_ulAssignedCount;
        q->m_ulAssignedCount = 0;
    }

    while (q->m_ulUnassignedCount > 0) {
        const uint32_t head = q->m_ulHead - kLookBehind;  // reads just behind the last one count as near
        const uint32_t i = LowerBound(q, head);
        uint32_t f = kNone, b = kNone;
        for (uint32_t j = i; j < q->m_ulIndexCount; ++j) {
            if (!IsAssigned(IndexRead(q, j))) {
                f = j;
                break;
            }
        }
        for (uint32_t j = i; j-- > 0;) {
            if (!IsAssigned(IndexRead(q, j))) {
                b = j;
                break;
            }
        }
        const uint32_t dF = f == kNone ? 0xFFFFFFFFu : IndexRead(q, f).m_ulPosition - head;
        const uint32_t dB = b == kNone ? 0xFFFFFFFFu : head - IndexRead(q, b).m_ulPosition;
        const bool backward = b != kNone && (f == kNone || dF > dB / 2);

        // Gather: [first, last) is the index range whose unassigned reads the
        // read will deliver.
        uint32_t first, last;
        uint64_t lo, hi;
        if (!backward) {
            const AIO_st_Read& start = IndexRead(q, f);
            first = f;
            last = f + 1;
            lo = start.m_ulPosition;
            hi = EndOf(start);
            for (uint32_t j = f + 1; j < q->m_ulIndexCount; ++j) {
                const AIO_st_Read& n = IndexRead(q, j);
                if (IsAssigned(n)) continue;
                if (n.m_ulPosition > hi + AIO_k_GatherGap || EndOf(n) > lo + AIO_k_GatherSpan) break;
                if (EndOf(n) > hi) hi = EndOf(n);
                last = j + 1;
            }
        } else {
            const AIO_st_Read& start = IndexRead(q, b);
            first = b;
            last = b + 1;
            lo = start.m_ulPosition;
            hi = EndOf(start);
            for (uint32_t j = b; j-- > 0;) {
                const AIO_st_Read& p = IndexRead(q, j);
                if (IsAssigned(p)) continue;
                if (EndOf(p) + AIO_k_GatherGap < lo || p.m_ulPosition + uint64_t(AIO_k_GatherSpan) < hi) break;
                lo = p.m_ulPosition;
                // A read that ends beyond the others widens the span, so
                // that the completion can deliver it.
                if (EndOf(p) > hi) hi = EndOf(p);
                first = j;
            }
        }

        // Whole 128 KB blocks.
        uint64_t L = lo & ~uint64_t(AIO_k_BlockSize - 1);
        uint64_t H = (hi + AIO_k_BlockSize - 1) & ~uint64_t(AIO_k_BlockSize - 1);
        if (H - L < AIO_k_BlockSize) {
            if (!backward || H < AIO_k_BlockSize) {
                H = L + AIO_k_BlockSize;
            } else {
                L = H - AIO_k_BlockSize;
            }
        }

        // The rest of what lies inside the blocks comes along.
        while (first > 0) {
            const AIO_st_Read& p = IndexRead(q, first - 1);
            if (!IsAssigned(p) && (p.m_ulPosition < L || EndOf(p) > H)) break;
            --first;
        }
        while (last < q->m_ulIndexCount) {
            const AIO_st_Read& n = IndexRead(q, last);
            if (!IsAssigned(n) && EndOf(n) > H) break;
            ++last;
        }

        // Reuse of a cached first block, or of the block just before. Its
        // copy waits until the slot is taken (see below).
        uint32_t prefix = 0;
        const uint8_t* cached = nullptr;
        int32_t cachedSlot = -1;
        if (H - L > AIO_k_BlockSize) {
            if ((cached = static_cast<const uint8_t*>(FindCached(q, L, AIO_k_BlockSize, &cachedSlot)))) {
                L += AIO_k_BlockSize;
                prefix = AIO_k_BlockSize;
            }
        }
        if (prefix == 0 && L >= AIO_k_BlockSize) {
            if ((cached = static_cast<const uint8_t*>(
                     FindCached(q, static_cast<uint32_t>(L - AIO_k_BlockSize), AIO_k_BlockSize, &cachedSlot)))) {
                prefix = AIO_k_BlockSize;
                while (first > 0) {
                    const AIO_st_Read& p = IndexRead(q, first - 1);
                    if (!IsAssigned(p) && (p.m_ulPosition < L - AIO_k_BlockSize || EndOf(p) > H)) break;
                    --first;
                }
            }
        }

        const uint64_t size = prefix + (H - L);
        // The slot holding the cached block is kept from being recycled for
        // this read, so that the block can be copied straight into the new
        // buffer while the read runs. Only when no buffer can be had without
        // it is the block set aside first, as the slot may then be reused.
        int32_t slot = -1;
        bool saved = false;
        if (size <= AIO_k_MaxReadLength) {
            if (prefix) {
                AIO_st_Slot& from = q->m_astSlots[cachedSlot];
                const uint8_t delivering = from.m_bDelivering;
                from.m_bDelivering = 1;
                slot = TakeSlot(q, static_cast<uint32_t>(size));
                from.m_bDelivering = delivering;
                if (slot < 0) {
                    std::memcpy(s_aucSavedBlock, cached, AIO_k_BlockSize);
                    saved = true;
                    slot = TakeSlot(q, static_cast<uint32_t>(size));
                }
            } else {
                slot = TakeSlot(q, static_cast<uint32_t>(size));
            }
        }
        if (slot < 0) {
            bool busy = false;
            for (const AIO_st_Slot& s : q->m_astSlots) busy |= s.m_bDelivering || s.m_ulState == AIO_k_SlotReading;
            if (busy) return;  // a slot comes free later
            // Even an empty pool cannot hold this read: it can never be made.
            DBG_fn_vError("Read scheduler: no buffer of %llu bytes can be had for the read at %llu\n",
                          static_cast<unsigned long long>(size), static_cast<unsigned long long>(L));
            AssignRange(q, first, last);
            const uint32_t from = IndexRead(q, first).m_ulPosition;
            Deliver(q, nullptr, from, from, H, nullptr);
            continue;
        }

        AssignRange(q, first, last);
        AIO_st_Slot& s = q->m_astSlots[slot];
        s.m_hFile = q->m_hFile;
        s.m_ulStart = static_cast<uint32_t>(L - prefix);
        s.m_ulLength = static_cast<uint32_t>(size);
        s.m_ulPrefix = prefix;
        s.m_ucAttempts = 0;
        AIO_fn_vStartSlotRead(q, s);
        // The read fills the buffer after the prefix only, and nothing is
        // delivered from the slot before this function returns.
        if (prefix) std::memcpy(s.m_pucBuffer, saved ? s_aucSavedBlock : cached, prefix);
        q->m_ulHead = static_cast<uint32_t>(H);
        return;
    }
}

// ---- Relocation -------------------------------------------------------------------------------

void AIO_fn_vRelocate(AIO_st_ReadQueue** ppstQueue) {
    MEM_fn_vRelocate(*ppstQueue);
    AIO_st_ReadQueue* q = *ppstQueue;
    if (!q || !MEM_fn_bBeginRelocation(q)) return;
    BAS_fn_vRelocateArray(&q->m_stReads);
    for (uint32_t i = 0; i < q->m_ulIndexCount; ++i) {
        AIO_st_Read& r = IndexRead(q, i);
        void* user = reinterpret_cast<void*>(r.m_ulUser);
        MEM_fn_vRelocatePointer(&user);
        r.m_ulUser = reinterpret_cast<uintptr_t>(user);
    }
}
