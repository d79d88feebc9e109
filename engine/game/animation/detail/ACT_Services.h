#pragma once
// What the animation module calls in the modules above it (the sequences
// that animations name, the world manager's content mask); the program fills
// the table at start-up. A missing entry does something defined, said at
// each entry.
#include <cstdint>

struct SEQ_st_Sequence;
struct SEQ_st_PendingQueue;
struct OBJ_cl_GameObject;
struct ACT_st_ProceduralRecord;
struct ACT_st_ProceduralContext;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define ACT_SERVICES(X, T)                                                                                            \
    /* Releases an animation's event sequence. Without it the sequence is not                                         \
       released (nothing loads one without the sequence module either). */                                            \
    X(T, void, m_pfnReleaseSequence, (SEQ_st_Sequence* pstSequence))                                                  \
    /* The eight words of the loaded worlds' content mask, which gates the                                            \
       loading of an animation set's animations. Without it every set loads. */                                       \
    X(T, const uint32_t*, m_pfnWorldContentMask, ())                                                                  \
    /* Event sequences of playing animations, kept in step through pending                                            \
       queues (a player's own queue, or the sequence manager's when the queue                                         \
       given is null). A queue that does not defer runs the operation at                                              \
       once. Without these entries no event sequence plays and the play                                               \
       states keep no handle. */                                                                                      \
    X(T, SEQ_st_PendingQueue*, m_pfnNewSequenceQueue, ()) /* defer flag clear */                                      \
    X(T, void, m_pfnDeleteSequenceQueue, (SEQ_st_PendingQueue* pstQueue))                                             \
    X(T, void, m_pfnRelocateSequenceQueue, (SEQ_st_PendingQueue* pstQueue))                                           \
    /* The handle of the instance started on the object (0xFFFFFFFF none). */                                         \
    X(T, uint32_t, m_pfnQueuePlaySequence,                                                                            \
      (SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, void* pvObject))                                  \
    X(T, void, m_pfnQueueStopSequence, (SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle))                            \
    /* A playing set-time fires the events passed; a skipping one does not. */                                        \
    X(T, void, m_pfnQueueSetSequenceTime,                                                                             \
      (SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime, bool bPlaying))                                 \
    /* The animation phase's player queues: at "Animation (begin)" each is                                            \
       emptied and given its handle base (player index of count), at                                                  \
       "Animation (end)" each is flushed in player order. Without them the                                            \
       queues are left as they are. */                                                                                \
    X(T, void, m_pfnBeginPlayerQueue, (SEQ_st_PendingQueue* pstQueue, uint32_t ulIndex, uint32_t ulPlayers))          \
    X(T, void, m_pfnEndPlayerQueue, (SEQ_st_PendingQueue* pstQueue))                                                  \
    /* Whether an object that asks to be animated only while shown counts as                                          \
       seen. Without it every such object counts as seen. */                                                          \
    X(T, bool, m_pfnPassesAnimationVisibility, (const OBJ_cl_GameObject* poObject))                                   \
    /* The world's tests of how far an object is from the views: within the                                           \
       update range for these near and far distances (without it: yes), in a                                          \
       view (without it: no), its size on screen (false and 0 in no view;                                             \
       without it: 0). */                                                                                             \
    X(T, bool, m_pfnIsInUpdateRange, (const OBJ_cl_GameObject* poObject, float fNear, float fFar))                    \
    X(T, bool, m_pfnIsInView, (const OBJ_cl_GameObject* poObject))                                                    \
    X(T, bool, m_pfnScreenSize, (const OBJ_cl_GameObject* poObject, float* pfSize))                                   \
    /* The procedural record of an object whose skeleton has a procedural                                             \
       list: made and initialised from the bind pose (null when it cannot be),                                        \
       one frame of its step, the release of its blocks (the component frees                                          \
       the record itself) and its relocation step. Without the first two no                                           \
       record is made and the joint-control step does nothing; a record is                                            \
       never made without the other two being there. */                                                               \
    X(T, ACT_st_ProceduralRecord*, m_pfnNewProceduralRecord, (OBJ_cl_GameObject* poObject))                           \
    X(T, void, m_pfnProceduralStep, (ACT_st_ProceduralContext* pstContext, ACT_st_ProceduralRecord* pstRecord))       \
    X(T, void, m_pfnReleaseProceduralRecord, (ACT_st_ProceduralRecord* pstRecord))                                    \
    X(T, void, m_pfnRelocateProceduralRecord, (ACT_st_ProceduralRecord* pstRecord))                                   \
    /* Deletes an object's joint-controller set (unregistered, its controllers                                        \
       destroyed, the component's pointer cleared) when the component is                                              \
       deleted or reset or its actions are reset. Without it the component                                            \
       only forgets the set. */                                                                                       \
    X(T, void, m_pfnDeleteControllerSet, (void* pvSet))                                                               \
    /* Marks the dynamics record of an object whose bones the step has just                                           \
       posed, so that its bodies follow the pose at the next dynamics update.                                          \
       Without it nothing is marked. */                                                                               \
    X(T, void, m_pfnMarkDynamicsMoved, (OBJ_cl_GameObject* poObject))

struct ACT_st_Services {
#define ACT_SERVICE_FIELD(T, type, field, params) type(*field) params;
    ACT_SERVICES(ACT_SERVICE_FIELD, ACT_st_Services)
#undef ACT_SERVICE_FIELD
};
extern ACT_st_Services ACT_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const ACT_st_Services ACT_k_stDefaultServices;
