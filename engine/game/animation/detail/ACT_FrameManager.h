#pragma once
// The animation frame: "Animation (begin)" chooses the objects to animate
// and cuts them into one or two weighted batches, "Animation (main1)" and
// "(main2)" animate one batch each on their own worker, "Animation (end)"
// copies group poses and applies what the batches deferred. Also the
// per-object step of a batch and its helpers (frame skipping, bone detail).
//
// The batches, their player workspaces and evaluation contexts are made
// once with the manager and reused every frame: no lock is held from the
// begin task to the end task, which may run on different workers.
#include <cstdint>

struct OBJ_cl_GameObject;
struct ACT_st_AnimComponent;
struct ACT_st_AnimView;
struct ACT_st_EvalContext;
struct ACT_st_PlayerWorkspace;

constexpr uint32_t ACT_k_FrameSelectedMax = 336;
constexpr uint32_t ACT_k_FrameBatchMax = 2;
// Selection bits of the component's state flags and output flags.
constexpr uint16_t ACT_k_StateSelected = 0x0100;
constexpr uint16_t ACT_k_StateShown = 0x0040;
constexpr uint8_t ACT_k_OutputAnimated = 0x04;
constexpr uint8_t ACT_k_OutputSuspended = 0x08;

struct ACT_st_FrameBatch {
    OBJ_cl_GameObject** m_ppoObjects;   // into the manager's selection
    float m_fTimeStep;
    int32_t m_lCount;
    ACT_st_EvalContext* m_pstContext;   // its workspace is the batch's
    ACT_st_PlayerWorkspace* m_pstWorkspace;
};

struct ACT_st_FrameManager {
    int32_t m_lSelectedCount;
    OBJ_cl_GameObject* m_apoSelected[ACT_k_FrameSelectedMax];
    uint16_t m_auwWeights[ACT_k_FrameSelectedMax];   // the cost each entry adds to its batch
    uint8_t m_aucMember[ACT_k_FrameSelectedMax];     // 1: a group member, kept with the entry before it
    uint8_t m_ucFrameCounter;
    int32_t m_lBatchCount;                           // 0 between frames
    ACT_st_FrameBatch* m_apstBatches[ACT_k_FrameBatchMax];   // the batches of this phase, else null
    ACT_st_FrameBatch m_astBatches[ACT_k_FrameBatchMax];     // made once, reused
};

// Null outside the animation module's life.
extern ACT_st_FrameManager* ACT_g_pstFrameManager;

ACT_st_FrameManager* ACT_fn_poCreateFrameManager();
void ACT_fn_vDeleteFrameManager(ACT_st_FrameManager* pstManager);
// Start of a phase: selection emptied, 2 batches with more than 2 frame
// threads (else 1), their workspaces' pending lists emptied.
void ACT_fn_vAllocateBatches(ACT_st_FrameManager* pstManager, uint32_t ulThreadCount);
// End of a phase: batch pointers cleared, batch count 0.
void ACT_fn_vReleaseBatches(ACT_st_FrameManager* pstManager);
// Object list, count and time step of every batch cleared (world restart).
void ACT_fn_vClearFrameBatches(ACT_st_FrameManager* pstManager);
void ACT_fn_vRelocateFrameManager(ACT_st_FrameManager* pstManager);

// Whether an object may be animated this frame: eligible (first flag byte
// bit 0, control bit 0), not suspended or frozen, not held by a paused world,
// and seen when it asks to be animated only while seen. A refused object's
// request list is emptied.
bool ACT_fn_bIsAnimatedThisFrame(OBJ_cl_GameObject* poObject, uint8_t ucWorldPaused);

// The world's walk over its animated objects: calls pfnVisit(object, argument) for each, in table order.
using ACT_tdpfn_vForEachAnimatedObject = void (*)(void (*pfnVisit)(OBJ_cl_GameObject*, void*), void* pvArgument);
// "Animation (begin)": the scaled time step, the world's paused byte and the
// scheduler's frame-thread count.
void ACT_fn_vBeginFrameTask(ACT_tdpfn_vForEachAnimatedObject pfnForEach, float fTimeStep, uint8_t ucWorldPaused,
                            uint32_t ulThreadCount);
// The selection of one object of the walk, and of a whole table; then the
// cut (after the batches are allocated).
struct ACT_st_FrameSelection {
    ACT_st_FrameManager* m_pstManager;
    float m_fTimeStep;
    uint8_t m_ucWorldPaused;
};
void ACT_fn_vSelectFrameObject(OBJ_cl_GameObject* poObject, void* pvSelection);
void ACT_fn_vSelectFrameObjects(ACT_st_FrameManager* pstManager, OBJ_cl_GameObject* const* ppoObjects, uint32_t ulCount,
                                float fTimeStep, uint8_t ucWorldPaused);
void ACT_fn_vSplitFrameBatches(ACT_st_FrameManager* pstManager, float fTimeStep);
// "Animation (main1)" on batch 0, "(main2)" on batch 1.
void ACT_fn_vRunBatch(ACT_st_FrameBatch* pstBatch);
// The joint-control step on each object of a batch, which is then emptied.
void ACT_fn_vRunJointControl(ACT_st_FrameBatch* pstBatch);
// The per-object part of "Joint control": one batch over the selection of
// the last begin (which stays selected), run and released.
void ACT_fn_vJointControlPhase(float fTimeStep);
// "Animation (end)".
void ACT_fn_vEndFrameTask();

// ---- The per-object step ----------------------------------------------------------------
// Accumulates the pending time; whether the object animates this frame.
bool ACT_fn_bShouldAnimate(ACT_st_AnimComponent* pstComponent, OBJ_cl_GameObject* poObject, float fFrameTime,
                           uint8_t ucFrame);
void ACT_fn_vAnimateObject(ACT_st_AnimComponent* pstComponent, float fTime, ACT_st_EvalContext* pstContext,
                           OBJ_cl_GameObject* poObject);
void ACT_fn_vUpdateBoneDetail(const ACT_st_AnimView* pstView, ACT_st_AnimComponent* pstComponent);
bool ACT_fn_bWasShown(const OBJ_cl_GameObject* poObject);
// The procedural step of an animated object with a visual, an instance
// record and a skeleton whose procedural list is not empty; makes the
// object's procedural record first when it has none.
void ACT_fn_vJointControlObject(ACT_st_AnimComponent* pstComponent, OBJ_cl_GameObject* poObject);
