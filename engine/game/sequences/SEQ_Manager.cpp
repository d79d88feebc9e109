/*
 * Runs sequences on game objects through one manager, which lists the running instances with their
 * handles, the loaded sequences and the sequences held under a key. Plays, stops and time changes
 * come in through queues that either act on the manager at once or store each operation until a
 * flush replays them in order. Deferring queues number their own plays, so the manager's counter
 * is raised when they end. The frame task advances the instances, then frees finished ones. A
 * separate global table ties ids to objects. SEQ_fn_vEnsureModule creates both the manager and
 * that table, and most entry points do nothing while they are absent.
 */
#include "engine/game/sequences/detail/SEQ_Manager.h"

#include <cstring>
#include <new>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Sequence.h"
#include "engine/game/sequences/detail/SEQ_Services.h"

SEQ_cl_SequenceManager* SEQ_g_poSequenceManager = nullptr;
BAS_st_Array<SEQ_st_ActorBinding>* SEQ_g_pstActorBindings = nullptr;
// Goes up once for each instance created. A play refused for a null sequence or target does not
// count.
uint32_t SEQ_g_ulSequencesStarted = 0;
uint32_t SEQ_g_ulAtomEvents = 0;
SEQ_st_CurrentMessageAtom SEQ_g_stCurrentMessageAtom = {SEQ_k_NoCurrentAtom, nullptr};

// ---- The manager ------------------------------------------------------------------------------------

SEQ_cl_SequenceManager::SEQ_cl_SequenceManager() : m_stQueue{}, m_stPlaying{}, m_stLoaded{}, m_stKeyed{} {
    // Step 1 and no deferral: plays through the manager's own queue start at once and take
    // consecutive handles.
    SEQ_fn_vInitQueue(&m_stQueue, 1, 0);
}

// Running instances go before the keyed list and the loaded list, so the releases still work on a
// complete manager.
SEQ_cl_SequenceManager::~SEQ_cl_SequenceManager() {
    StopAll();
    ClearKeyedSequences();
    SEQ_fn_vFreeQueue(&m_stQueue);
    BAS_fn_vFreeArray(&m_stPlaying);
    // Sequences still loaded outlive the manager's list of them.
    for (uint32_t i = 0; i < m_stLoaded.m_ulCount; ++i)
        (*BAS_fn_pGetElement(&m_stLoaded, i))->m_uwListIndex = SEQ_k_NoListIndex;
    BAS_fn_vFreeArray(&m_stLoaded);
}

// The handle is drawn only after both pointers pass, so a refused call uses up no number.
uint32_t SEQ_cl_SequenceManager::PlaySequence(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget) {
    if (!pstSequence || !poTarget) return SEQ_k_NoHandle;
    const uint32_t handle = m_stQueue.ulNextHandle;
    m_stQueue.ulNextHandle += m_stQueue.ulHandleStep;
    PlaySequenceWithHandle(pstSequence, poTarget, handle);
    return handle;
}

// Takes the handle from the caller, because a deferred play has already given its number away.
// Nothing here tests for duplicates: StopSequence and GetPlaying act on the first match, so the
// caller must keep handles unique.
void SEQ_cl_SequenceManager::PlaySequenceWithHandle(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget,
                                                    uint32_t ulHandle) {
    if (!pstSequence || !poTarget) return;
    // The running instance counts as a user of the sequence, so dropping it from the keyed list
    // does not take away the last reference.
    ++pstSequence->m_uwReferenceCount;
    auto* instance = static_cast<SEQ_st_Instance*>(MEM_fn_pvAlloc(sizeof(SEQ_st_Instance)));
    SEQ_fn_vInitInstance(instance, poTarget, pstSequence);
    // The record is added only once the instance is set up, so a lookup by handle never returns
    // raw memory. While SEQ_fn_vInitInstance runs, the handle cannot be found yet.
    const SEQ_st_PlayRecord record{instance, ulHandle};
    BAS_fn_ulPushValue(&m_stPlaying, &record);
    ++SEQ_g_ulSequencesStarted;
}

// ulIndex must be below the current count. Afterwards a different record may sit at that index and
// the list may be shorter by more than one, so a loop that calls this must check its index again.
void SEQ_cl_SequenceManager::FreeRecordAt(uint32_t ulIndex) {
    SEQ_st_Instance* instance = BAS_fn_pGetElement(&m_stPlaying, ulIndex)->pstInstance;
    // Out of the list first: the release may stop sub-sequences, which
    // search and reshape the list.
    BAS_fn_vSwapRemoveAt(&m_stPlaying, ulIndex);
    SEQ_fn_vReleaseInstance(instance);
    MEM_fn_vFree(instance);
}

// Each key has at most one entry, and that entry holds one reference. A null sequence removes the
// key. Returns the entry's index, or the resulting list count when the key ends up without an
// entry.
uint32_t SEQ_cl_SequenceManager::SetKeyedSequence(uint16_t uwKey, SEQ_st_Sequence* pstSequence) {
    uint32_t i = 0;
    while (i < m_stKeyed.m_ulCount && BAS_fn_pGetElement(&m_stKeyed, i)->uwKey != uwKey) ++i;
    if (i == m_stKeyed.m_ulCount) {
        if (!pstSequence) return m_stKeyed.m_ulCount;
        ++pstSequence->m_uwReferenceCount;
        const SEQ_st_KeyedSequence entry{uwKey, pstSequence};
        return BAS_fn_ulPushValue(&m_stKeyed, &entry);
    }
    SEQ_st_KeyedSequence* entry = BAS_fn_pGetElement(&m_stKeyed, i);
    SEQ_st_Sequence* old = entry->pstSequence;
    if (pstSequence) {
        // The new reference is taken before the old one is released. Setting the same sequence
        // again takes a count of 1 to 2 and back to 1, never through 0, which could free it.
        ++pstSequence->m_uwReferenceCount;
        entry->pstSequence = pstSequence;
    } else {
        BAS_fn_vSwapRemoveAt(&m_stKeyed, i);
        i = m_stKeyed.m_ulCount;
    }
    // Released last, when the list no longer holds the old pointer or has already replaced it.
    SEQ_fn_vReleaseSequence(old);
    return i;
}

// Adds no reference. A caller that keeps the pointer beyond the life of the keyed entry needs a
// reference of its own.
SEQ_st_Sequence* SEQ_cl_SequenceManager::GetKeyedSequence(uint16_t uwKey) const {
    for (uint32_t i = 0; i < m_stKeyed.m_ulCount; ++i) {
        const SEQ_st_KeyedSequence* entry = BAS_fn_pGetElement(&m_stKeyed, i);
        if (entry->uwKey == uwKey) return entry->pstSequence;
    }
    return nullptr;
}

// Only compares addresses and never reads through pstSequence, so it can be asked about a pointer
// whose sequence may already be gone.
bool SEQ_cl_SequenceManager::IsKnownSequence(const SEQ_st_Sequence* pstSequence) const {
    if (!pstSequence) return false;
    for (uint32_t i = 0; i < m_stLoaded.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&m_stLoaded, i) == pstSequence) return true;
    for (uint32_t i = 0; i < m_stKeyed.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&m_stKeyed, i)->pstSequence == pstSequence) return true;
    for (uint32_t i = 0; i < m_stPlaying.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&m_stPlaying, i)->pstInstance->pstSequence == pstSequence) return true;
    return false;
}

void SEQ_cl_SequenceManager::ClearKeyedSequences() {
    // Out of the list before the releases, which may free the sequences.
    while (m_stKeyed.m_ulCount) {
        SEQ_st_Sequence* sequence = BAS_fn_pGetElement(&m_stKeyed, m_stKeyed.m_ulCount - 1)->pstSequence;
        --m_stKeyed.m_ulCount;
        SEQ_fn_vReleaseSequence(sequence);
    }
    BAS_fn_vFreeArray(&m_stKeyed);
}

// An unknown handle is ignored, so stopping something that has already ended does no harm. The
// loop must end after the free, since the list has changed under it.
void SEQ_cl_SequenceManager::StopSequence(uint32_t ulHandle) {
    if (ulHandle == SEQ_k_NoHandle) return;
    for (uint32_t i = 0; i < m_stPlaying.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&m_stPlaying, i)->ulHandle == ulHandle) {
            FreeRecordAt(i);
            return;
        }
}

// The pointer is good only until the instance is freed. Code that refers to an instance over time
// should keep the handle and look it up again.
SEQ_st_Instance* SEQ_cl_SequenceManager::GetPlaying(uint32_t ulHandle) const {
    if (ulHandle == SEQ_k_NoHandle) return nullptr;
    for (uint32_t i = 0; i < m_stPlaying.m_ulCount; ++i) {
        const SEQ_st_PlayRecord* r = BAS_fn_pGetElement(&m_stPlaying, i);
        if (r->ulHandle == ulHandle) return r->pstInstance;
    }
    return nullptr;
}

uint32_t SEQ_cl_SequenceManager::GetHandle(const SEQ_st_Instance* pstInstance) const {
    for (uint32_t i = 0; i < m_stPlaying.m_ulCount; ++i) {
        const SEQ_st_PlayRecord* r = BAS_fn_pGetElement(&m_stPlaying, i);
        if (r->pstInstance == pstInstance) return r->ulHandle;
    }
    return SEQ_k_NoHandle;
}

void SEQ_cl_SequenceManager::StopAll() {
    // Releasing an instance may stop others (sub-sequences): take them from
    // the front until none is left.
    while (m_stPlaying.m_ulCount) {
        SEQ_st_Instance* instance = BAS_fn_pGetElement(&m_stPlaying, 0)->pstInstance;
        BAS_fn_vRemoveAtOrdered(&m_stPlaying, 0);
        SEQ_fn_vReleaseInstance(instance);
        MEM_fn_vFree(instance);
    }
    BAS_fn_vFreeArray(&m_stPlaying);
    // Numbering starts over, so handles from before this call must be dropped: a later play can
    // receive the same number.
    m_stQueue.ulNextHandle = 0;
}

// Empties the manager for a change of world but leaves it usable. The list of loaded sequences is
// not touched, unlike in the destructor.
void SEQ_cl_SequenceManager::Clear() {
    StopAll();
    // The keyed sequences belong to the world that goes.
    ClearKeyedSequences();
    if (SEQ_g_pstWorkspacePool) BAS_fn_vClearArray(&SEQ_g_pstWorkspacePool->stPrefetch);
    // Bound objects go with the world; no binding may outlive them.
    if (SEQ_g_pstActorBindings) BAS_fn_vClearArray(SEQ_g_pstActorBindings);
}

// Patches pointers after memory blocks have moved. In each case the pointer itself is corrected
// before anything is read through it, and MEM_fn_bBeginRelocation ends the call early when it
// returns false.
void SEQ_cl_SequenceManager::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    BAS_fn_vRelocateArrayData(&m_stQueue.stOps);
    BAS_fn_vRelocateArray(&m_stLoaded);
    // Sequences first: instances read their sequences' play lists.
    for (uint32_t i = 0; i < m_stLoaded.m_ulCount; ++i) SEQ_fn_vRelocateSequence(*BAS_fn_pGetElement(&m_stLoaded, i));
    BAS_fn_vRelocateArray(&m_stPlaying, &SEQ_st_PlayRecord::pstInstance);
    BAS_fn_vRelocateArrayData(&m_stKeyed);
    for (uint32_t i = 0; i < m_stKeyed.m_ulCount; ++i) {
        // A reference to the pointer, so that the corrected address lands in the keyed entry and
        // not in a local copy.
        SEQ_st_Sequence*& sequence = BAS_fn_pGetElement(&m_stKeyed, i)->pstSequence;
        MEM_fn_vRelocate(sequence);
        if (MEM_fn_bShouldFollow(sequence)) SEQ_fn_vRelocateSequence(sequence);
    }
    for (uint32_t i = 0; i < m_stPlaying.m_ulCount; ++i) {
        SEQ_st_Instance* instance = BAS_fn_pGetElement(&m_stPlaying, i)->pstInstance;
        // The same sequence can be reached from the loaded list, the keyed list and several
        // instances. MEM_fn_bShouldFollow decides whether its contents are still to be handled
        // from here.
        MEM_fn_vRelocate(instance->pstSequence);
        if (MEM_fn_bShouldFollow(instance->pstSequence)) SEQ_fn_vRelocateSequence(instance->pstSequence);
        SEQ_fn_vRelocateInstance(instance);
    }
    // The evaluation scratch and the bindings live as long as the manager.
    if (SEQ_g_pstWorkspacePool) {
        MEM_fn_vRelocate(SEQ_g_pstWorkspacePool);
        SEQ_fn_vRelocateWorkspacePool(SEQ_g_pstWorkspacePool);
    }
    if (SEQ_g_pstActorBindings) {
        MEM_fn_vRelocate(SEQ_g_pstActorBindings);
        if (MEM_fn_bBeginRelocation(SEQ_g_pstActorBindings))
            BAS_fn_vRelocateArray(SEQ_g_pstActorBindings, &SEQ_st_ActorBinding::poObject);
    }
}

// Can be called repeatedly: each global is created only while it is null. The manager is built
// with placement new in a block from MEM, so SEQ_fn_vDeleteManager has to run the destructor by
// hand before freeing the block.
void SEQ_fn_vEnsureModule() {
    if (!SEQ_g_poSequenceManager) {
        void* block = MEM_fn_pvAlloc(sizeof(SEQ_cl_SequenceManager));
        SEQ_g_poSequenceManager = new (block) SEQ_cl_SequenceManager();
    }
    if (!SEQ_g_pstActorBindings) {
        SEQ_g_pstActorBindings =
            static_cast<BAS_st_Array<SEQ_st_ActorBinding>*>(MEM_fn_pvAlloc(sizeof(BAS_st_Array<SEQ_st_ActorBinding>)));
        BAS_fn_vInitArray(SEQ_g_pstActorBindings);
    }
}

void SEQ_fn_vDeleteManager() {
    if (!SEQ_g_poSequenceManager) return;
    // The global stays set while the destructor runs, so releases that reach the manager through
    // it still find it.
    SEQ_g_poSequenceManager->~SEQ_cl_SequenceManager();
    MEM_fn_vFree(SEQ_g_poSequenceManager);
    SEQ_g_poSequenceManager = nullptr;
}

// ---- Pending queues -------------------------------------------------------------------------------

void SEQ_fn_vInitQueue(SEQ_st_PendingQueue* pstQueue, uint32_t ulStep, uint8_t ucDefer) {
    BAS_fn_vInitArray(&pstQueue->stOps);
    pstQueue->ulNextHandle = 0;
    pstQueue->ulHandleStep = ulStep;
    pstQueue->ucDefer = ucDefer;
}

void SEQ_fn_vFreeQueue(SEQ_st_PendingQueue* pstQueue) { BAS_fn_vFreeArray(&pstQueue->stOps); }

SEQ_st_PendingOp* SEQ_fn_pstNewPendingOp(SEQ_st_PendingQueue* pstQueue) { return BAS_fn_pAppend(&pstQueue->stOps); }

// Without deferral the handle comes from the manager's counter and the queue's own counter is not
// used. With deferral no reference is taken until the flush, so the sequence and the target must
// both live until then.
uint32_t SEQ_fn_lQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget) {
    if (!pstQueue->ucDefer)
        return SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->PlaySequence(pstSequence, poTarget) : SEQ_k_NoHandle;
    // The handle is final although nothing has started, so the caller can already queue a stop or
    // a time change for it. The -1 stored as the time is filler: the flush reads the time only for
    // the two time operations.
    const uint32_t handle = pstQueue->ulNextHandle;
    pstQueue->ulNextHandle += pstQueue->ulHandleStep;
    *SEQ_fn_pstNewPendingOp(pstQueue) = {handle, SEQ_k_OpPlay, -1.0f, poTarget, pstSequence};
    return handle;
}

void SEQ_fn_vQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle) {
    if (!pstQueue->ucDefer) {
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopSequence(ulHandle);
        return;
    }
    *SEQ_fn_pstNewPendingOp(pstQueue) = {ulHandle, SEQ_k_OpStop, -1.0f, nullptr, nullptr};
}

namespace {

// A handle that is no longer playing is skipped silently. Every kind other than
// SEQ_k_OpSetTimeSkipping is treated as setting the playing time, so callers pass only the two
// time kinds.
void seqRunTimeOp(uint32_t ulKind, uint32_t ulHandle, float fTime) {
    SEQ_st_Instance* instance = SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->GetPlaying(ulHandle) : nullptr;
    if (!instance) return;
    if (ulKind == SEQ_k_OpSetTimeSkipping)
        SEQ_fn_vSetInstanceTimeSkipping(instance, fTime);
    else
        SEQ_fn_vSetInstanceTimePlaying(instance, fTime);
}

void seqQueueTime(SEQ_st_PendingQueue* q, uint32_t ulKind, uint32_t ulHandle, float fTime) {
    if (!q->ucDefer) {
        seqRunTimeOp(ulKind, ulHandle, fTime);
        return;
    }
    *SEQ_fn_pstNewPendingOp(q) = {ulHandle, ulKind, fTime, nullptr, nullptr};
}

}  // namespace

void SEQ_fn_vQueueSetTimeSkipping(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime) {
    seqQueueTime(pstQueue, SEQ_k_OpSetTimeSkipping, ulHandle, fTime);
}

void SEQ_fn_vQueueSetTimePlaying(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime) {
    seqQueueTime(pstQueue, SEQ_k_OpSetTimePlaying, ulHandle, fTime);
}

// A play still waiting in a deferring queue counts as playing, so a caller gets the same answer
// before and after the flush starts it. The sequence must match as well as the handle.
bool SEQ_fn_bQueueIsPlaying(const SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, const SEQ_st_Sequence* pstSequence) {
    if (pstQueue->ucDefer)
        for (uint32_t i = pstQueue->stOps.m_ulCount; i-- > 0;) {
            const SEQ_st_PendingOp* op = BAS_fn_pGetElement(&pstQueue->stOps, i);
            if (op->ulKind == SEQ_k_OpPlay && op->ulHandle == ulHandle && op->pstSequence == pstSequence) return true;
        }
    if (ulHandle == SEQ_k_NoHandle || !SEQ_g_poSequenceManager) return false;
    const SEQ_st_Instance* instance = SEQ_g_poSequenceManager->GetPlaying(ulHandle);
    return instance && instance->pstSequence == pstSequence;
}

// Order matters: a stop or time change queued after its play finds the instance that the play has
// just created. Without a manager the operations are dropped.
void SEQ_fn_vFlushQueue(SEQ_st_PendingQueue* pstQueue) {
    SEQ_cl_SequenceManager* manager = SEQ_g_poSequenceManager;
    for (uint32_t i = 0; manager && i < pstQueue->stOps.m_ulCount; ++i) {
        // Copied, not referenced, because running an operation could append to this queue and move
        // its storage.
        const SEQ_st_PendingOp op = *BAS_fn_pGetElement(&pstQueue->stOps, i);
        switch (op.ulKind) {
            case SEQ_k_OpPlay: manager->PlaySequenceWithHandle(op.pstSequence, op.poTarget, op.ulHandle); break;
            case SEQ_k_OpStop: manager->StopSequence(op.ulHandle); break;
            case SEQ_k_OpSetTimeSkipping:
            case SEQ_k_OpSetTimePlaying: seqRunTimeOp(op.ulKind, op.ulHandle, op.fTime); break;
            default: break;
        }
    }
    BAS_fn_vClearArray(&pstQueue->stOps);
}

// Gives each worker its own series of handles, so they can number plays without sharing a counter.
// With a base of 10 and 4 workers, worker 1 hands out 11, 15, 19. This needs ulIndex below
// ulWorkers, and all workers must begin before one ends, since ending moves the base.
void SEQ_fn_vBeginWorkerQueue(SEQ_st_PendingQueue* pstQueue, uint32_t ulIndex, uint32_t ulWorkers) {
    if (!pstQueue) return;
    BAS_fn_vClearArray(&pstQueue->stOps);
    const uint32_t base = SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->m_stQueue.ulNextHandle : 0;
    pstQueue->ulNextHandle = base + ulIndex;
    // A worker count of 0 becomes a step of 1, as a step of 0 would give every play the same
    // handle.
    pstQueue->ulHandleStep = ulWorkers ? ulWorkers : 1;
    pstQueue->ucDefer = 1;
}

void SEQ_fn_vEndWorkerQueue(SEQ_st_PendingQueue* pstQueue) {
    if (!pstQueue) return;
    // The manager's counter moves up to the highest next handle among the ended queues. If worker
    // 1 above played twice, its next handle is 19 and the manager goes on from at least 19, beyond
    // the 11 and 15 already used. This comes before the flush, so a play started during it cannot
    // reuse this queue's numbers.
    if (SEQ_g_poSequenceManager && pstQueue->ulNextHandle > SEQ_g_poSequenceManager->m_stQueue.ulNextHandle)
        SEQ_g_poSequenceManager->m_stQueue.ulNextHandle = pstQueue->ulNextHandle;
    SEQ_fn_vFlushQueue(pstQueue);
    pstQueue->ucDefer = 0;
}

void SEQ_fn_vRelocateQueue(SEQ_st_PendingQueue* pstQueue) {
    if (pstQueue) BAS_fn_vRelocateArrayData(&pstQueue->stOps);
}

// ---- The animation players' queues ---------------------------------------------------------------

namespace {
// A null queue means the manager's own, which acts at once. The manager must exist in that case,
// because its member is addressed without a test.
SEQ_st_PendingQueue* seqPlayerQueue(SEQ_st_PendingQueue* pstQueue) {
    return pstQueue ? pstQueue : &SEQ_g_poSequenceManager->m_stQueue;
}
}  // namespace

// Acts at once until SEQ_fn_vBeginWorkerQueue turns deferral on. The caller owns the queue and
// returns it through SEQ_fn_vDeletePlayerQueue.
SEQ_st_PendingQueue* SEQ_fn_pstNewPlayerQueue() {
    auto* queue = static_cast<SEQ_st_PendingQueue*>(MEM_fn_pvAlloc(sizeof(SEQ_st_PendingQueue)));
    SEQ_fn_vInitQueue(queue, 1, 0);
    return queue;
}

void SEQ_fn_vDeletePlayerQueue(SEQ_st_PendingQueue* pstQueue) {
    // Operations still stored are discarded, not run.
    SEQ_fn_vFreeQueue(pstQueue);
    MEM_fn_vFree(pstQueue);
}

// The cast is unchecked, so pvObject has to be an OBJ_cl_GameObject pointer that was passed as
// void.
uint32_t SEQ_fn_ulPlayerQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, void* pvObject) {
    return SEQ_fn_lQueuePlay(seqPlayerQueue(pstQueue), pstSequence, static_cast<OBJ_cl_GameObject*>(pvObject));
}

void SEQ_fn_vPlayerQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle) {
    SEQ_fn_vQueueStop(seqPlayerQueue(pstQueue), ulHandle);
}

void SEQ_fn_vPlayerQueueSetTime(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime, bool bPlaying) {
    if (bPlaying) SEQ_fn_vQueueSetTimePlaying(seqPlayerQueue(pstQueue), ulHandle, fTime);
    else SEQ_fn_vQueueSetTimeSkipping(seqPlayerQueue(pstQueue), ulHandle, fTime);
}

// ---- Actor bindings -------------------------------------------------------------------------------

int32_t SEQ_fn_lSetActorBinding(uint16_t uwId, OBJ_cl_GameObject* poObject) {
    // A result of -1 means no binding exists afterwards: either the table is absent or a null
    // object removed the id. Otherwise the result is the entry's index, which holds only until the
    // next removal reorders the table.
    if (!SEQ_g_pstActorBindings) return -1;
    BAS_st_Array<SEQ_st_ActorBinding>* table = SEQ_g_pstActorBindings;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        SEQ_st_ActorBinding* b = BAS_fn_pGetElement(table, i);
        if (b->uwId != uwId) continue;
        if (!poObject) {
            BAS_fn_vSwapRemoveAt(table, i);
            return -1;
        }
        // Rebinding overwrites in place, which keeps each id in the table at most once.
        b->poObject = poObject;
        return int32_t(i);
    }
    if (!poObject) return -1;
    const SEQ_st_ActorBinding binding{uwId, poObject};
    return int32_t(BAS_fn_ulPushValue(table, &binding));
}

OBJ_cl_GameObject* SEQ_fn_poGetActorBinding(uint16_t uwId) {
    if (!SEQ_g_pstActorBindings) return nullptr;
    for (uint32_t i = 0; i < SEQ_g_pstActorBindings->m_ulCount; ++i) {
        const SEQ_st_ActorBinding* b = BAS_fn_pGetElement(SEQ_g_pstActorBindings, i);
        if (b->uwId == uwId) return b->poObject;
    }
    return nullptr;
}

// Drops bindings to objects marked for deletion. It reads the flags through the stored pointer, so
// an object must leave the table before its memory is freed. Null needs no test, since
// SEQ_fn_lSetActorBinding never stores it.
void SEQ_fn_vPruneActorBindings() {
    if (!SEQ_g_pstActorBindings) return;
    // The index advances only when nothing was removed, because a removal puts another entry in
    // the same slot.
    for (uint32_t i = 0; i < SEQ_g_pstActorBindings->m_ulCount;) {
        const OBJ_cl_GameObject* o = BAS_fn_pGetElement(SEQ_g_pstActorBindings, i)->poObject;
        if (o->m_ucRuntimeFlags & (OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred))
            BAS_fn_vSwapRemoveAt(SEQ_g_pstActorBindings, i);
        else
            ++i;
    }
}

// Compares the address without reading the object. The scan goes on after a match, as one object
// may be bound under several ids.
void SEQ_fn_vForgetBoundObject(const OBJ_cl_GameObject* poObject) {
    if (!SEQ_g_pstActorBindings) return;
    for (uint32_t i = 0; i < SEQ_g_pstActorBindings->m_ulCount;) {
        if (BAS_fn_pGetElement(SEQ_g_pstActorBindings, i)->poObject == poObject)
            BAS_fn_vSwapRemoveAt(SEQ_g_pstActorBindings, i);
        else
            ++i;
    }
}

void SEQ_fn_vFreeActorBindings() {
    if (!SEQ_g_pstActorBindings) return;
    BAS_fn_vFreeArray(SEQ_g_pstActorBindings);
    MEM_fn_vFree(SEQ_g_pstActorBindings);
    // Cleared so that later binding calls see no table and return early, and so that
    // SEQ_fn_vEnsureModule can create a new one.
    SEQ_g_pstActorBindings = nullptr;
}

// ---- The frame task ------------------------------------------------------------------------------

void SEQ_fn_vSequenceTask(float fFrameTime) {
    // Done before the instances advance, so that a lookup made by them does not return an object
    // already marked for deletion. It also runs when there is no manager.
    SEQ_fn_vPruneActorBindings();
    SEQ_cl_SequenceManager* manager = SEQ_g_poSequenceManager;
    if (!manager) return;
    // One frame advances a sequence by at most 0.2: a frame time of 0.5 becomes 0.2, while 0.016
    // passes unchanged.
    const float dt = fFrameTime < 0.2f ? fFrameTime : 0.2f;
    // By index: atoms may start or stop instances while this runs.
    for (uint32_t i = 0; i < manager->m_stPlaying.m_ulCount; ++i) {
        SEQ_st_Instance* instance = BAS_fn_pGetElement(&manager->m_stPlaying, i)->pstInstance;
        if (instance->ucPlaying) SEQ_fn_vAdvanceInstance(instance, dt);
    }
    // Freeing waits until all instances have advanced. Walking backwards means that a record
    // swapped into a freed slot has already been looked at.
    for (uint32_t i = manager->m_stPlaying.m_ulCount; i-- > 0;) {
        // One release can remove several records. With 5 records, freeing index 4 along with two
        // sub-sequences leaves 2, so indexes 3 and 2 are skipped and the walk resumes at 1.
        if (i >= manager->m_stPlaying.m_ulCount) continue;
        const SEQ_st_Instance* instance = BAS_fn_pGetElement(&manager->m_stPlaying, i)->pstInstance;
        // Both flags are needed: an ended instance without ucReleaseWhenEnded stays listed and
        // keeps its handle until it is stopped.
        if (instance->ucReleaseWhenEnded && instance->ucEnded) manager->FreeRecordAt(i);
    }
}

void SEQ_fn_vResetSequenceComponent(OBJ_cl_GameObject* poObject, void*) {
    // Objects without the sequence list bit are left alone. For the others the service pointer is
    // called without a null test, so it must be installed first.
    if (!(poObject->m_ulIdentity & OBJ_k_Id_SequenceList)) return;
    SEQ_g_stServices.m_pfnResetComponent(poObject);
}
