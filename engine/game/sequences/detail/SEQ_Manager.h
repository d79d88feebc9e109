#pragma once
// The sequence manager: the one owner of playing instances, each with a
// handle; the list of loaded sequences; play, stop and look-up by handle,
// directly or through pending queues that hand out handles in advance (the
// animation workers queue their operations and the queues are flushed in a
// fixed order); the actor bindings; the "Sequence" frame task.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/game/sequences/detail/SEQ_Instance.h"

constexpr uint32_t SEQ_k_NoHandle = 0xFFFFFFFFu;
constexpr uint32_t SEQ_k_OpPlay = 1;
constexpr uint32_t SEQ_k_OpStop = 2;
constexpr uint32_t SEQ_k_OpSetTimeSkipping = 3;
constexpr uint32_t SEQ_k_OpSetTimePlaying = 4;

struct SEQ_st_PendingOp {
    uint32_t ulHandle;
    uint32_t ulKind;
    float fTime;   // -1.0 for play and stop
    OBJ_cl_GameObject* poTarget;
    SEQ_st_Sequence* pstSequence;
};

struct SEQ_st_PendingQueue {
    BAS_st_Array<SEQ_st_PendingOp> stOps;   // in order of arrival
    uint32_t ulNextHandle;
    uint32_t ulHandleStep;
    uint8_t ucDefer;   // 0: operations run at once
};

struct SEQ_st_PlayRecord {
    SEQ_st_Instance* pstInstance;
    uint32_t ulHandle;
};

// A sequence that AI code stored under a 16-bit key; the entry holds one
// reference on it, so that a key never names a freed sequence.
struct SEQ_st_KeyedSequence {
    uint16_t uwKey;
    SEQ_st_Sequence* pstSequence;
};

class SEQ_cl_SequenceManager {
public:
    SEQ_cl_SequenceManager();
    virtual ~SEQ_cl_SequenceManager();
    SEQ_cl_SequenceManager(const SEQ_cl_SequenceManager&) = delete;
    SEQ_cl_SequenceManager& operator=(const SEQ_cl_SequenceManager&) = delete;

    // A new stopped instance of the sequence on the target; its handle, or
    // SEQ_k_NoHandle (no handle consumed) for a null sequence or target.
    uint32_t PlaySequence(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget);
    void PlaySequenceWithHandle(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget, uint32_t ulHandle);
    void StopSequence(uint32_t ulHandle);
    SEQ_st_Instance* GetPlaying(uint32_t ulHandle) const;
    uint32_t GetHandle(const SEQ_st_Instance* pstInstance) const;
    void StopAll();
    // StopAll, the prefetch list emptied and the actor bindings dropped.
    void Clear();
    void Relocate();
    // Releases and frees the instance of the record at the index; the last
    // record moves into its place.
    void FreeRecordAt(uint32_t ulIndex);
    // Stores the sequence under the key, replacing the one it held; a null
    // sequence removes the key (the last entry moves into its place). The
    // index of the key's entry; for a removal, or a null sequence of a key
    // that is absent, the entry count afterwards.
    uint32_t SetKeyedSequence(uint16_t uwKey, SEQ_st_Sequence* pstSequence);
    // The sequence stored under the key, null when absent.
    SEQ_st_Sequence* GetKeyedSequence(uint16_t uwKey) const;
    // Empties the keyed list, releasing its sequences.
    void ClearKeyedSequences();
    // Whether the sequence is one the manager holds: loaded, keyed or played
    // (the address alone is compared).
    bool IsKnownSequence(const SEQ_st_Sequence* pstSequence) const;

    SEQ_st_PendingQueue m_stQueue;                 // defer 0
    BAS_st_Array<SEQ_st_PlayRecord> m_stPlaying;   // in creation order
    BAS_st_Array<SEQ_st_Sequence*> m_stLoaded;
    BAS_st_Array<SEQ_st_KeyedSequence> m_stKeyed;  // appended at the end
};

// The manager; null until SEQ_fn_vEnsureModule.
extern SEQ_cl_SequenceManager* SEQ_g_poSequenceManager;
// Creates the manager and the binding table when missing.
void SEQ_fn_vEnsureModule();
void SEQ_fn_vDeleteManager();

// ---- Pending queues ------------------------------------------------------------------------------
void SEQ_fn_vInitQueue(SEQ_st_PendingQueue* pstQueue, uint32_t ulStep, uint8_t ucDefer);
void SEQ_fn_vFreeQueue(SEQ_st_PendingQueue* pstQueue);
uint32_t SEQ_fn_lQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poTarget);
void SEQ_fn_vQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle);
void SEQ_fn_vQueueSetTimeSkipping(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime);
void SEQ_fn_vQueueSetTimePlaying(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime);
bool SEQ_fn_bQueueIsPlaying(const SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, const SEQ_st_Sequence* pstSequence);
void SEQ_fn_vFlushQueue(SEQ_st_PendingQueue* pstQueue);
// The queue of animation worker ulIndex of ulWorkers at the start of the
// animation phase: emptied, deferring, its handles the manager's next handle
// plus the index, stepping by the worker count so that workers never share one.
void SEQ_fn_vBeginWorkerQueue(SEQ_st_PendingQueue* pstQueue, uint32_t ulIndex, uint32_t ulWorkers);
// At the end of the phase, in worker order: the manager's next handle is
// raised to the queue's, the queue is flushed and stops deferring.
void SEQ_fn_vEndWorkerQueue(SEQ_st_PendingQueue* pstQueue);
// Relocation step of a queue record of its own (its operations array).
void SEQ_fn_vRelocateQueue(SEQ_st_PendingQueue* pstQueue);
SEQ_st_PendingOp* SEQ_fn_pstNewPendingOp(SEQ_st_PendingQueue* pstQueue);

// ---- The animation players' queues ---------------------------------------------------------------
// An animation player keeps a queue of its own (made here, defer flag clear)
// or none: a null queue stands for the manager's own. The play answers the
// instance's handle; a playing set-time fires the events passed, a skipping
// one does not.
SEQ_st_PendingQueue* SEQ_fn_pstNewPlayerQueue();
void SEQ_fn_vDeletePlayerQueue(SEQ_st_PendingQueue* pstQueue);
uint32_t SEQ_fn_ulPlayerQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, void* pvObject);
void SEQ_fn_vPlayerQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle);
void SEQ_fn_vPlayerQueueSetTime(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime, bool bPlaying);

// ---- Actor bindings (no reference held on the objects) -------------------------------------------
struct SEQ_st_ActorBinding {
    uint16_t uwId;
    OBJ_cl_GameObject* poObject;
};
extern BAS_st_Array<SEQ_st_ActorBinding>* SEQ_g_pstActorBindings;
// The entry of the id after the change, -1 when it has none.
int32_t SEQ_fn_lSetActorBinding(uint16_t uwId, OBJ_cl_GameObject* poObject);
OBJ_cl_GameObject* SEQ_fn_poGetActorBinding(uint16_t uwId);
void SEQ_fn_vPruneActorBindings();
// Removes every binding of the object (the object is being released).
void SEQ_fn_vForgetBoundObject(const OBJ_cl_GameObject* poObject);
void SEQ_fn_vFreeActorBindings();

// ---- The frame task --------------------------------------------------------------------------------
// Steps of the "Sequence" task after the per-object component reset: prunes
// the bindings, advances every playing instance by the frame time (at most
// 0.2 s), then frees the ended instances marked release-when-ended.
void SEQ_fn_vSequenceTask(float fFrameTime);
// Per-object step of the task: clears the flag word of the object's
// sequence component and drops a component left empty (the callback shape
// of the world's per-table walk; the argument is not used).
void SEQ_fn_vResetSequenceComponent(OBJ_cl_GameObject* poObject, void* pvFlag);
// The AI-message atom whose message the AI is being given: the index of its
// entry in the receiving object's sequence component and the instance's
// target; index -1 and no target outside a delivery.
struct SEQ_st_CurrentMessageAtom {
    uint32_t ulAtomIndex;
    OBJ_cl_GameObject* poTarget;
};
constexpr uint32_t SEQ_k_NoCurrentAtom = 0xFFFFFFFFu;
extern SEQ_st_CurrentMessageAtom SEQ_g_stCurrentMessageAtom;
// Counters of the run report: sequences started, atom events dispatched.
extern uint32_t SEQ_g_ulSequencesStarted;
extern uint32_t SEQ_g_ulAtomEvents;
