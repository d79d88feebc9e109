/*
 * Plays sequence instances: it sets up and frees their state and turns each change of time into
 * atom events. Advancing or jumping borrows a workspace and calls SEQ_fn_vEvaluateInstance, which
 * scans the time-sorted events for touched atoms, dispatches their hooks, and then writes active
 * bits, cursors and time back to the instance. A hook may evaluate another instance, so nested
 * evaluations each borrow a workspace of their own from the shared pool. That pool also holds the
 * list of loader entries the atoms want prefetched.
 */
#include "engine/game/sequences/detail/SEQ_Instance.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Atom.h"
#include "engine/game/sequences/detail/SEQ_Manager.h"
#include "engine/game/sequences/detail/SEQ_Track.h"

// Null until SEQ_fn_vCreateWorkspacePool has run; without a pool nothing can be borrowed, so
// instances do not move.
SEQ_st_WorkspacePool* SEQ_g_pstWorkspacePool = nullptr;

namespace {

// Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2 bytes, and 0 bits take none.
uint32_t seqBitBytes(uint32_t ulBits) { return (ulBits + 7) / 8; }

// Overwrites the pointer without freeing it, so a set that already has storage must go through
// seqResizeBits. An empty set allocates nothing and keeps a null pointer.
void seqInitBits(SEQ_st_BitSet* b, uint32_t ulBits) {
    b->ulBitCount = ulBits;
    b->pucBytes = nullptr;
    if (!ulBits) return;
    b->pucBytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(seqBitBytes(ulBits)));
    std::memset(b->pucBytes, 0, seqBitBytes(ulBits));
}

void seqFreeBits(SEQ_st_BitSet* b) {
    if (b->pucBytes) MEM_fn_vFree(b->pucBytes);
    b->pucBytes = nullptr;
    b->ulBitCount = 0;
}

// The old bits are lost, not carried over; the scan copies fresh ones in right after.
void seqResizeBits(SEQ_st_BitSet* b, uint32_t ulBits) {
    seqFreeBits(b);
    seqInitBits(b, ulBits);
}

// Bit 10 is bit 2 of byte 1. The index is not checked against the bit count.
bool seqTestBit(const SEQ_st_BitSet* b, uint32_t i) { return (b->pucBytes[i >> 3] >> (i & 7)) & 1; }
void seqSetBit(SEQ_st_BitSet* b, uint32_t i, bool bOn) {
    if (bOn)
        b->pucBytes[i >> 3] |= uint8_t(1u << (i & 7));
    else
        b->pucBytes[i >> 3] &= uint8_t(~(1u << (i & 7)));
}

bool seqDeleteRequested(const OBJ_cl_GameObject* o) { return o && (o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested); }

// Both ends count as inside, so a zero-length atom is inside at exactly its own time.
bool seqInside(const SEQ_cl_Atom* a, float t) { return a->m_fStart <= t && t <= a->m_fEnd; }

float seqClampTime(float t) {
    // NaN is tested by name because it fails both comparisons and would otherwise come back
    // unchanged; it ends up at the high end.
    if (std::isnan(t) || t >= SEQ_k_TimeHigh) return SEQ_k_TimeHigh;
    if (t <= SEQ_k_TimeLow) return SEQ_k_TimeLow;
    return t;
}

// Moves an instance to a clamped time in one evaluation. When no workspace can be borrowed, as
// with too many nested sequences, the move is dropped and the instance keeps its time.
void seqJump(SEQ_st_Instance* pstInstance, float fTime, uint8_t ucSkip) {
    SEQ_st_EvalWorkspace* w = SEQ_fn_pstBorrowWorkspace();
    if (!w) return;
    SEQ_fn_vEvaluateInstance(pstInstance, w, ucSkip, seqClampTime(fTime));
    SEQ_fn_vReturnWorkspace(w);
}

}  // namespace

// ---- Workspaces ------------------------------------------------------------------------------------

void SEQ_fn_vCreateWorkspacePool() {
    if (SEQ_g_pstWorkspacePool) return;
    auto* pool = static_cast<SEQ_st_WorkspacePool*>(MEM_fn_pvAlloc(sizeof(SEQ_st_WorkspacePool)));
    std::memset(pool, 0, sizeof(SEQ_st_WorkspacePool));
    for (uint32_t i = 0; i < SEQ_k_WorkspaceCount; ++i) pool->apstStack[i] = &pool->astWorkspaces[i];
    // The count is the index of the top entry: borrowing takes apstStack[count] and then lowers
    // it, so entry 0 is never lent.
    pool->ulStackCount = SEQ_k_LendableWorkspaces;
    SEQ_g_pstWorkspacePool = pool;
}

// Frees the arrays but keeps the pool usable: the bit counts drop to 0, so the next scan of a
// sequence with atoms allocates them again. It must not run while a workspace is borrowed.
void SEQ_fn_vFreeWorkspaceArrays() {
    if (!SEQ_g_pstWorkspacePool) return;
    for (SEQ_st_EvalWorkspace& w : SEQ_g_pstWorkspacePool->astWorkspaces) {
        seqFreeBits(&w.stA);
        seqFreeBits(&w.stB);
        BAS_fn_vFreeArray(&w.stCollected);
    }
    BAS_fn_vFreeArray(&SEQ_g_pstWorkspacePool->stPrefetch);
}

void SEQ_fn_vDeleteWorkspacePool() {
    if (!SEQ_g_pstWorkspacePool) return;
    // The arrays go first, because they are reached through the pool freed next.
    SEQ_fn_vFreeWorkspaceArrays();
    MEM_fn_vFree(SEQ_g_pstWorkspacePool);
    SEQ_g_pstWorkspacePool = nullptr;
}

void SEQ_fn_vRelocateWorkspacePool(SEQ_st_WorkspacePool* pstPool) {
    if (!MEM_fn_bBeginRelocation(pstPool)) return;
    // The stack points into the pool itself, which may have moved as a whole;
    // no evaluation runs during a compaction, so every workspace is in its slot.
    for (uint32_t i = 0; i < SEQ_k_WorkspaceCount; ++i) pstPool->apstStack[i] = &pstPool->astWorkspaces[i];
    for (SEQ_st_EvalWorkspace& w : pstPool->astWorkspaces) {
        MEM_fn_vRelocate(w.stA.pucBytes);
        MEM_fn_vRelocate(w.stB.pucBytes);
        BAS_fn_vRelocateArrayData(&w.stCollected);
    }
    BAS_fn_vRelocateArrayData(&pstPool->stPrefetch);
}

int32_t SEQ_fn_lGetRecordEntry(const void* pvRecord) {
    return pvRecord && BIG_g_pstReader ? BIG_fn_lFindAddress(BIG_g_pstReader, pvRecord) : -1;
}

// Keeps each entry once through a linear search; a negative entry means no record and is ignored.
void SEQ_fn_vAddPrefetch(SEQ_st_WorkspacePool* pstPool, int32_t lEntry) {
    if (!pstPool || lEntry < 0) return;
    const uint32_t entry = uint32_t(lEntry);
    for (uint32_t i = 0; i < pstPool->stPrefetch.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&pstPool->stPrefetch, i) == entry) return;
    BAS_fn_ulPushValue(&pstPool->stPrefetch, &entry);
}

bool SEQ_fn_bIsPrefetched(const void* pvRecord) {
    const int32_t entry = SEQ_fn_lGetRecordEntry(pvRecord);
    if (entry < 0 || !SEQ_g_pstWorkspacePool) return false;
    const BAS_st_Array<uint32_t>& list = SEQ_g_pstWorkspacePool->stPrefetch;
    for (uint32_t i = 0; i < list.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&list, i) == uint32_t(entry)) return true;
    return false;
}

// Null when there is no pool or its stack is used up; a caller has to give up its evaluation then.
// Each workspace borrowed must come back through SEQ_fn_vReturnWorkspace.
SEQ_st_EvalWorkspace* SEQ_fn_pstBorrowWorkspace() {
    SEQ_st_WorkspacePool* pool = SEQ_g_pstWorkspacePool;
    if (!pool || pool->ulStackCount == 0) return nullptr;
    return pool->apstStack[pool->ulStackCount--];
}

void SEQ_fn_vReturnWorkspace(SEQ_st_EvalWorkspace* pstWorkspace) {
    SEQ_st_WorkspacePool* pool = SEQ_g_pstWorkspacePool;
    // Refuses a return that would write past the last entry of the stack.
    if (!pool || pool->ulStackCount + 1 >= SEQ_k_WorkspaceCount) return;
    pool->apstStack[++pool->ulStackCount] = pstWorkspace;
}

// ---- Instances ---------------------------------------------------------------------------------------

void SEQ_fn_vInitInstance(SEQ_st_Instance* pstInstance, OBJ_cl_GameObject* poTarget, SEQ_st_Sequence* pstSequence) {
    // Whatever the instance held is overwritten, not freed, so it must be new or released. The
    // sequence pointer is stored without taking a reference, yet SEQ_fn_vReleaseInstance releases
    // one: the caller hands its own over.
    std::memset(pstInstance, 0, sizeof(SEQ_st_Instance));
    pstInstance->pstSequence = pstSequence;
    pstInstance->poTarget = poTarget;
    pstInstance->ulPlayDataSize = pstSequence->m_ulPlayDataSize;
    pstInstance->fDuration = pstSequence->m_fLength;
    pstInstance->fTime = SEQ_k_TimeLow;
    if (pstInstance->ulPlayDataSize) {
        pstInstance->pucPlayData = static_cast<uint8_t*>(MEM_fn_pvAlloc(pstInstance->ulPlayDataSize));
        std::memset(pstInstance->pucPlayData, 0, pstInstance->ulPlayDataSize);
    }
    seqInitBits(&pstInstance->stActive, pstSequence->m_stAtoms.m_ulCount);
    const uint32_t actors = pstSequence->m_stActors.m_ulCount;
    if (actors) BAS_fn_vSetCapacity(&pstInstance->stActorObjects, actors);
    for (uint32_t a = 0; a < actors; ++a) {
        // Reference 0 stands for the instance's target. One object is pushed for each actor, null
        // included, because tracks find their object by the actor's index.
        const uintptr_t ref = (*BAS_fn_pGetElement(&pstSequence->m_stActors, a))->ulObjectRef;
        OBJ_cl_GameObject* object = ref == 0 ? poTarget : SEQ_fn_poResolveObjectRef(ref);
        BAS_fn_ulPushValue(&pstInstance->stActorObjects, &object);
    }
    // No play data means that no track or atom of this sequence has state to set up.
    if (!pstInstance->pucPlayData) return;
    for (uint32_t t = 0; t < pstSequence->m_stTracks.m_ulCount; ++t) {
        const SEQ_st_PlaySlot* slot = BAS_fn_pGetElement(&pstSequence->m_stTracks, t);
        static_cast<SEQ_cl_Track*>(slot->pvRecord)->InitPlayData(pstInstance->pucPlayData + slot->ulOffset);
    }
    for (uint32_t k = 0; k < pstSequence->m_stAtoms.m_ulCount; ++k) {
        const SEQ_st_PlaySlot* slot = BAS_fn_pGetElement(&pstSequence->m_stAtoms, k);
        static_cast<SEQ_cl_Atom*>(slot->pvRecord)->InitPlayData(pstInstance->pucPlayData + slot->ulOffset);
    }
}

void SEQ_fn_vReleaseInstance(SEQ_st_Instance* pstInstance) {
    // Kept in a local because the sequence is released last: its track and atom records are still
    // needed to clean up the play data.
    SEQ_st_Sequence* sequence = pstInstance->pstSequence;
    BAS_fn_vFreeArray(&pstInstance->stActorObjects);
    seqFreeBits(&pstInstance->stActive);
    if (pstInstance->pucPlayData) {
        // Tracks first: a sound track stops the events its atoms never left.
        for (uint32_t t = 0; t < sequence->m_stTracks.m_ulCount; ++t) {
            const SEQ_st_PlaySlot* slot = BAS_fn_pGetElement(&sequence->m_stTracks, t);
            static_cast<SEQ_cl_Track*>(slot->pvRecord)->ReleasePlayData(pstInstance->pucPlayData + slot->ulOffset);
        }
        for (uint32_t k = 0; k < sequence->m_stAtoms.m_ulCount; ++k) {
            const SEQ_st_PlaySlot* slot = BAS_fn_pGetElement(&sequence->m_stAtoms, k);
            static_cast<SEQ_cl_Atom*>(slot->pvRecord)->ReleasePlayData(pstInstance->pucPlayData + slot->ulOffset);
        }
        MEM_fn_vFree(pstInstance->pucPlayData);
        pstInstance->pucPlayData = nullptr;
    }
    pstInstance->pstSequence = nullptr;
    SEQ_fn_vReleaseSequence(sequence);
}

// On an instance already playing this changes just the direction. Otherwise it evaluates once at
// the current time; the time does not move, so atoms already active there get an inside event in
// mode 3, which is mask bit 3 * 4 + 1 = 13.
void SEQ_fn_vPlaySequenceInstance(SEQ_st_Instance* pstInstance, uint8_t ucReverse) {
    pstInstance->ucReverse = ucReverse;
    pstInstance->ucEnded = 0;
    if (pstInstance->ucPlaying) return;
    pstInstance->ucPlaying = 1;
    seqJump(pstInstance, pstInstance->fTime, 0);
}

// Moves the time with the skipping bits of the event masks, 8 to 11, whichever way the move goes.
// Neither this nor the playing variant changes whether the instance is playing.
void SEQ_fn_vSetInstanceTimeSkipping(SEQ_st_Instance* pstInstance, float fTime) { seqJump(pstInstance, fTime, 1); }

void SEQ_fn_vSetInstanceTimePlaying(SEQ_st_Instance* pstInstance, float fTime) { seqJump(pstInstance, fTime, 0); }

// Moves a playing instance by the frame's share of its duration: 0.1 of frame time over a duration
// of 2 is a step of 0.05. An instance that is not playing is evaluated at its unchanged time, so
// its active atoms still get their inside events.
void SEQ_fn_vAdvanceInstance(SEQ_st_Instance* pstInstance, float fFrameTime) {
    float next = pstInstance->fTime;
    bool ended = false;
    if (pstInstance->ucPlaying) {
        // A duration of 0 or NaN would give NaN times: the instance goes
        // straight to the bound it is heading for.
        const bool noDuration = pstInstance->fDuration == 0.0f || std::isnan(pstInstance->fDuration);
        const float step = noDuration ? 0.0f : fFrameTime / pstInstance->fDuration;
        if (!pstInstance->ucReverse) {
            next = noDuration ? SEQ_k_TimeHigh : pstInstance->fTime + step;
            // Written as a negation so that a NaN time also counts as having reached the end.
            if (!(next < SEQ_k_TimeHigh)) {
                next = SEQ_k_TimeHigh;
                ended = true;
            }
        } else {
            next = noDuration ? SEQ_k_TimeLow : pstInstance->fTime - step;
            if (!(next > SEQ_k_TimeLow)) {
                next = SEQ_k_TimeLow;
                ended = true;
            }
        }
    }
    if (SEQ_st_EvalWorkspace* w = SEQ_fn_pstBorrowWorkspace()) {
        SEQ_fn_vEvaluateInstance(pstInstance, w, 0, next);
        SEQ_fn_vReturnWorkspace(w);
    }
    // Marked after the evaluation, so hooks run by the last move still see the instance playing,
    // and the messages they post carry that flag.
    if (ended) {
        pstInstance->ucPlaying = 0;
        pstInstance->ucEnded = 1;
    }
}

// ---- Evaluation ----------------------------------------------------------------------------------------

void SEQ_fn_vEvaluateInstance(SEQ_st_Instance* pstInstance, SEQ_st_EvalWorkspace* w, uint8_t ucSkip, float fNewTime) {
    // The workspace gets both times of the move. The instance keeps its old time until the hooks
    // have run, so a hook must take the new one from the workspace.
    w->pstInstance = pstInstance;
    w->pstSequence = pstInstance->pstSequence;
    if (seqDeleteRequested(pstInstance->poTarget)) pstInstance->poTarget = nullptr;
    w->poTarget = pstInstance->poTarget;
    w->fPrevious = pstInstance->fTime;
    w->ucSkip = ucSkip;
    w->fNew = fNewTime;
    OBJ_cl_GameObject** objects = BAS_fn_pGetData(&pstInstance->stActorObjects);
    // Objects about to be deleted are set to null rather than removed, as removal would shift the
    // actor indexes that tracks use.
    for (uint32_t a = 0; a < pstInstance->stActorObjects.m_ulCount; ++a)
        if (seqDeleteRequested(objects[a])) objects[a] = nullptr;
    SEQ_fn_vScanEvents(w);
    SEQ_fn_vDispatchAtoms(w);
    // The hooks may have nested evaluations of other instances, never of
    // this one; write back what this evaluation worked out.
    const uint32_t bytes = seqBitBytes(pstInstance->stActive.ulBitCount);
    if (bytes) std::memcpy(pstInstance->stActive.pucBytes, w->stA.pucBytes, bytes);
    pstInstance->uwLowCursor = w->uwLowCursor;
    pstInstance->uwHighCursor = w->uwHighCursor;
    pstInstance->fTime = w->fNew;
}

// Works out which atoms this move touches, which are active at the new time, and where the two
// event cursors end. The events must be sorted by rising time, since both walks stop at the first
// event beyond the move.
void SEQ_fn_vScanEvents(SEQ_st_EvalWorkspace* w) {
    const SEQ_st_Instance* instance = w->pstInstance;
    const SEQ_st_Sequence* sequence = w->pstSequence;
    const uint32_t n = sequence->m_stAtoms.m_ulCount;
    // The size of stA stands for all three buffers, so they have to grow together.
    if (w->stA.ulBitCount < n) {
        seqResizeBits(&w->stA, n);
        seqResizeBits(&w->stB, n);
        BAS_fn_vReserveAtLeast(&w->stCollected, n);
    }
    const uint32_t bytes = seqBitBytes(n);
    if (bytes) {
        std::memcpy(w->stA.pucBytes, instance->stActive.pucBytes, bytes);
        std::memcpy(w->stB.pucBytes, instance->stActive.pucBytes, bytes);
    }
    BAS_fn_vClearArray(&w->stCollected);
    // Atoms active before the move come first, in index order. They need an inside or leave event
    // even when none of their events lies in the move.
    for (uint32_t k = 0; k < n; ++k)
        if (seqTestBit(&w->stA, k)) BAS_fn_ulPushValue(&w->stCollected, &k);
    w->uwLowCursor = instance->uwLowCursor;
    w->uwHighCursor = instance->uwHighCursor;
    const float previous = w->fPrevious;
    const float next = w->fNew;
    const uint32_t count = sequence->m_stEvents.m_ulCount;
    // Without a move the cursors and active bits stay as they are, but the active atoms collected
    // above are still dispatched.
    if (previous == next || n == 0 || count == 0) return;
    const SEQ_st_Event* events = BAS_fn_pGetData(&sequence->m_stEvents);
    const uint32_t last = count - 1;
    // stB marks atoms already collected and starts as the old active set, so an atom whose start
    // and end both lie in the move is dispatched once. stA is computed from the atom's interval
    // rather than toggled, so repeated visits agree.
    auto visit = [&](uint32_t i, bool bInMove) {
        const uint32_t a = events[i].uwAtom;
        if (bInMove && !seqTestBit(&w->stB, a)) {
            seqSetBit(&w->stB, a, true);
            BAS_fn_ulPushValue(&w->stCollected, &a);
        }
        seqSetBit(&w->stA, a, seqInside(SEQ_fn_pGetAtom(sequence, a), next));
    };
    // The cursors bracket the current time: between two events, low is the one ahead and high the
    // one behind. A forward walk starts at low and a backward one at high. A cursor past the end
    // is pulled to the last event.
    uint32_t low = w->uwLowCursor < count ? w->uwLowCursor : last;
    uint32_t high = w->uwHighCursor < count ? w->uwHighCursor : last;
    // With events at 0.2 and 0.6, a move from 0.1 to 0.3 visits the first, puts low on index 1 and
    // then high on index 0. Going on to 0.7 visits the second and leaves both cursors on index 1.
    if (previous < next) {
        float L = events[low].fTime;
        for (uint32_t i = low; i < count; ++i) {
            const float t = events[i].fTime;
            if (t > next) break;
            visit(i, previous <= t && t <= next);
            if (next != L) {
                if (i == last) {
                    low = i;
                    L = t;
                } else if (events[i + 1].fTime > L && !(events[i + 1].fTime < next)) {
                    low = i + 1;
                    L = events[i + 1].fTime;
                }
            }
            if (next == L && i == last) {
                low = i;
                L = t;
            }
        }
        // Landing exactly on an event, high runs on over the others at the same time, so that a
        // later backward move starts from the last of them.
        if (next == L) {
            high = low;
            while (high < last && events[high + 1].fTime == next) ++high;
        } else if (low == 0) {
            high = 0;
        } else if (low == last) {
            // low stays on the last event whether that is still ahead or already passed; comparing
            // its time tells which, and high follows from that.
            high = L < next ? low : low - 1;
        } else {
            high = low - 1;
        }
    } else {
        // The mirror of the forward walk. From 0.7 to 0.3 over events at 0.2 and 0.6 it visits
        // index 1, puts high on index 0 and ends with low on index 1, the same cursors a forward
        // move to 0.3 leaves.
        float L = events[high].fTime;
        bool ranPast = false;
        for (uint32_t i = high;; --i) {
            const float t = events[i].fTime;
            if (t < next) break;
            visit(i, next <= t && t <= previous);
            if (next != L) {
                if (i == 0) {
                    high = 0;
                    L = t;
                } else if (events[i - 1].fTime < L && !(events[i - 1].fTime > next)) {
                    high = i - 1;
                    L = events[i - 1].fTime;
                }
            }
            if (next == L && i == 0) {
                high = 0;
                L = t;
            }
            // The index is unsigned, so the loop must end before it steps below 0. ranPast records
            // that the first event was passed as well: high is 0 in either case, but low is then 0
            // instead of 1.
            if (i == 0) {
                ranPast = true;
                break;
            }
        }
        if (next == L) {
            low = high;
            while (low > 0 && events[low - 1].fTime == next) --low;
        } else if (high >= last) {
            low = last;
        } else if (ranPast) {
            low = 0;
        } else {
            low = high + 1;
        }
    }
    w->uwLowCursor = uint16_t(low);
    w->uwHighCursor = uint16_t(high);
}

// Calls the hooks in collected order: atoms active before the move, then the others as the walk
// met their events. The active bits are already settled, so they are written back even for atoms
// passed over here.
void SEQ_fn_vDispatchAtoms(SEQ_st_EvalWorkspace* w) {
    SEQ_st_Instance* instance = w->pstInstance;
    const SEQ_st_Sequence* sequence = w->pstSequence;
    for (uint32_t c = 0; c < w->stCollected.m_ulCount; ++c) {
        const uint32_t k = *BAS_fn_pGetElement(&w->stCollected, c);
        const SEQ_st_PlaySlot* atomSlot = BAS_fn_pGetElement(&sequence->m_stAtoms, k);
        auto* atom = static_cast<SEQ_cl_Atom*>(atomSlot->pvRecord);
        const SEQ_st_PlaySlot* trackSlot = BAS_fn_pGetElement(&sequence->m_stTracks, atom->m_ulTrackIndex);
        auto* track = static_cast<SEQ_cl_Track*>(trackSlot->pvRecord);
        if (track->m_ulFlags & SEQ_k_TrackMuted) continue;
        const uint32_t actorIndex = track->m_ulActorIndex;
        OBJ_cl_GameObject* object =
            actorIndex < instance->stActorObjects.m_ulCount ? *BAS_fn_pGetElement(&instance->stActorObjects, actorIndex)
                                                            : nullptr;
        // Without an actor object the atom gets no event at all, so hooks reached from here have
        // one.
        if (!object) continue;
        w->ulActorIndex = actorIndex;
        w->ulTrackIndex = atom->m_ulTrackIndex;
        w->ulAtomIndex = k;
        w->pstActor = *BAS_fn_pGetElement(&sequence->m_stActors, actorIndex);
        w->poTrack = track;
        w->poAtom = atom;
        w->poActorObject = object;
        // Null when the sequence needs no play data; otherwise tracks and atoms share one block,
        // each at its own offset.
        w->pucTrackPlayData = instance->pucPlayData ? instance->pucPlayData + trackSlot->ulOffset : nullptr;
        w->pucAtomPlayData = instance->pucPlayData ? instance->pucPlayData + atomSlot->ulOffset : nullptr;
        SEQ_fn_vDispatchAtom(w);
    }
}

// Picks one of four events from where the old and new times lie: 0 enter, 1 inside, 2 leave, 3
// cross. The atom's mask then decides whether the hook runs.
void SEQ_fn_vDispatchAtom(SEQ_st_EvalWorkspace* w) {
    SEQ_cl_Atom* atom = w->poAtom;
    const float previous = w->fPrevious;
    const float next = w->fNew;
    // Skipping is tested first and so covers both directions; otherwise 0 is forward, 1 backward
    // and 3 a time that did not move.
    const uint32_t mode = w->ucSkip ? 2 : next > previous ? 0 : next < previous ? 1 : 3;
    const bool wasInside = seqInside(atom, previous);
    const bool isInside = seqInside(atom, next);
    uint32_t event;
    if (wasInside && isInside)
        event = 1;
    else if (wasInside)
        event = 2;
    else if (isInside)
        event = 0;
    else {
        // With neither time inside, the atom was crossed if they lie on opposite sides. For an
        // atom from 0.2 to 0.6, going from 0.1 to 0.7 crosses it, while 0.7 to 0.8 ends here.
        auto side = [atom](float t) { return t < atom->m_fStart ? -1 : t > atom->m_fEnd ? 1 : 0; };
        if (side(previous) == side(next)) return;
        event = 3;
    }
    // Four modes of four events fill the 16-bit mask exactly: crossing while skipping is bit 2 * 4
    // + 3 = 11, and the highest is 3 * 4 + 3 = 15.
    if (!(atom->m_uwEventMask & (1u << (mode * 4 + event)))) return;
    ++SEQ_g_ulAtomEvents;
    void* data = w->pucAtomPlayData;
    switch (event) {
        case 0: atom->OnEnter(data, w); break;
        case 1: atom->OnInside(data, w); break;
        case 2: atom->OnLeave(data, w); break;
        default: atom->OnCross(data, w); break;
    }
}

void SEQ_fn_vRelocateInstance(SEQ_st_Instance* pstInstance) {
    if (!MEM_fn_bBeginRelocation(pstInstance)) return;
    // The sequence pointer has to be updated before the loop below, which reaches the track slots
    // through it.
    MEM_fn_vRelocate(pstInstance->pstSequence);
    MEM_fn_vRelocate(pstInstance->poTarget);
    BAS_fn_vRelocateArray(&pstInstance->stActorObjects);
    MEM_fn_vRelocate(pstInstance->stActive.pucBytes);
    MEM_fn_vRelocate(pstInstance->pucPlayData);
    SEQ_st_Sequence* sequence = pstInstance->pstSequence;
    if (!pstInstance->pucPlayData) return;
    for (uint32_t t = 0; t < sequence->m_stTracks.m_ulCount; ++t) {
        const SEQ_st_PlaySlot* slot = BAS_fn_pGetElement(&sequence->m_stTracks, t);
        static_cast<SEQ_cl_Track*>(slot->pvRecord)->RelocatePlayData(pstInstance->pucPlayData + slot->ulOffset);
    }
}
