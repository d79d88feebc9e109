#pragma once
// Playing sequences: an instance applies one sequence to one target object,
// with its own normalised time, direction, state bytes, play data and the set
// of atoms whose interval holds the time. Its time moves by the frame advance
// or by jumps in skip or play mode; each move is evaluated into atom hooks.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;
struct SEQ_st_Sequence;
struct SEQ_st_Actor;
class SEQ_cl_Track;
class SEQ_cl_Atom;

// Times outside [0, 1] by this margin lie before every event at 0.0 and after
// every event at 1.0.
constexpr float SEQ_k_TimeLow = -0.000001f;
constexpr float SEQ_k_TimeHigh = 1.0000009537f;

// One bit per atom of the atom list.
struct SEQ_st_BitSet {
    uint32_t ulBitCount;
    uint8_t* pucBytes;
};

struct SEQ_st_Instance {
    SEQ_st_Sequence* pstSequence;   // holds one reference
    uint32_t ulPlayDataSize;
    OBJ_cl_GameObject* poTarget;
    BAS_st_Array<OBJ_cl_GameObject*> stActorObjects;   // one per actor
    float fDuration;   // seconds for the time to go from 0 to 1
    float fTime;
    uint8_t ucPlaying;
    uint8_t ucReverse;
    uint8_t ucReleaseWhenEnded;
    uint8_t ucEnded;
    uint16_t uwLowCursor;    // first event not before the time
    uint16_t uwHighCursor;   // last event not after the time
    SEQ_st_BitSet stActive;
    uint8_t* pucPlayData;    // null when the sequence has no play data
};

struct SEQ_st_EvalWorkspace {
    SEQ_st_Instance* pstInstance;
    OBJ_cl_GameObject* poTarget;
    float fPrevious;
    float fNew;
    uint8_t ucSkip;
    uint32_t ulActorIndex, ulTrackIndex, ulAtomIndex;
    uint16_t uwLowCursor, uwHighCursor;
    SEQ_st_Sequence* pstSequence;
    SEQ_st_Actor* pstActor;
    SEQ_cl_Track* poTrack;
    SEQ_cl_Atom* poAtom;
    uint8_t* pucTrackPlayData;
    uint8_t* pucAtomPlayData;
    OBJ_cl_GameObject* poActorObject;
    SEQ_st_BitSet stA;   // the active atoms being worked out
    SEQ_st_BitSet stB;   // the atoms collected in this evaluation
    BAS_st_Array<uint32_t> stCollected;
};

constexpr uint32_t SEQ_k_WorkspaceCount = 16;
// The first workspace is never handed out: 15 evaluations can nest.
constexpr uint32_t SEQ_k_LendableWorkspaces = 15;

struct SEQ_st_WorkspacePool {
    uint32_t ulStackCount;
    SEQ_st_EvalWorkspace* apstStack[SEQ_k_WorkspaceCount];
    SEQ_st_EvalWorkspace astWorkspaces[SEQ_k_WorkspaceCount];
    BAS_st_Array<uint32_t> stPrefetch;   // loader entry indexes
};
extern SEQ_st_WorkspacePool* SEQ_g_pstWorkspacePool;
void SEQ_fn_vCreateWorkspacePool();
// Frees the workspaces' arrays (they grow again when needed).
void SEQ_fn_vFreeWorkspaceArrays();
void SEQ_fn_vDeleteWorkspacePool();
// Relocation step of the pool: its stack and the workspaces' arrays.
void SEQ_fn_vRelocateWorkspacePool(SEQ_st_WorkspacePool* pstPool);
// The prefetch list gathers, through the atoms' Prefetch, the loader entries
// of the records a sequence's atoms need; each entry once, -1 never.
void SEQ_fn_vAddPrefetch(SEQ_st_WorkspacePool* pstPool, int32_t lEntry);
bool SEQ_fn_bIsPrefetched(const void* pvRecord);
// The loader's entry index of a loaded record, -1 when it holds none.
int32_t SEQ_fn_lGetRecordEntry(const void* pvRecord);
// Null when none is free.
SEQ_st_EvalWorkspace* SEQ_fn_pstBorrowWorkspace();
void SEQ_fn_vReturnWorkspace(SEQ_st_EvalWorkspace* pstWorkspace);

void SEQ_fn_vInitInstance(SEQ_st_Instance* pstInstance, OBJ_cl_GameObject* poTarget, SEQ_st_Sequence* pstSequence);
void SEQ_fn_vReleaseInstance(SEQ_st_Instance* pstInstance);
void SEQ_fn_vPlaySequenceInstance(SEQ_st_Instance* pstInstance, uint8_t ucReverse);
void SEQ_fn_vSetInstanceTimeSkipping(SEQ_st_Instance* pstInstance, float fTime);
void SEQ_fn_vSetInstanceTimePlaying(SEQ_st_Instance* pstInstance, float fTime);
void SEQ_fn_vAdvanceInstance(SEQ_st_Instance* pstInstance, float fFrameTime);
void SEQ_fn_vEvaluateInstance(SEQ_st_Instance* pstInstance, SEQ_st_EvalWorkspace* pstWorkspace, uint8_t ucSkip,
                              float fNewTime);
void SEQ_fn_vScanEvents(SEQ_st_EvalWorkspace* pstWorkspace);
void SEQ_fn_vDispatchAtoms(SEQ_st_EvalWorkspace* pstWorkspace);
void SEQ_fn_vDispatchAtom(SEQ_st_EvalWorkspace* pstWorkspace);
void SEQ_fn_vRelocateInstance(SEQ_st_Instance* pstInstance);
