#pragma once
// Track execution: running the procedures of an object's tracks once per AI
// frame, the waits that suspend them, the nested runs beside a track
// (activation, first-frame and leave sections, messages), and the AI frame
// step. Everything works on the one engine record AI_g_pstEngine, on the
// thread that runs the AI frame task.
#include <cstdint>

#include "ai/runtime/detail/AI_Engine.h"

struct OBJ_cl_GameObject;
struct AI_st_Instance;
struct AI_st_Model;
struct AI_st_Procedure;

constexpr uint32_t AI_k_ContextDepth = 8;
constexpr uint8_t AI_k_MainBody = 0;
constexpr uint8_t AI_k_LeaveSection = 1;

constexpr uint16_t AI_k_StActivationPending = 0x0200;

struct AI_st_ContextEntry {
    OBJ_cl_GameObject* m_pstOwnerObject;
    AI_st_Instance* m_pstOwnerInstance;
    AI_st_Model* m_pstOwnerModel;
    AI_st_TrackSlot* m_pstTrackSlot;
    uint8_t m_ucOwnerModelSlot;
    OBJ_cl_GameObject* m_pstCurrentObject;
    AI_st_Instance* m_pstCurrentInstance;
    AI_st_Model* m_pstCurrentModel;
    uint8_t m_ucCurrentModelSlot;
    uint8_t m_ucProcedureIndex;
    int16_t m_wFunctionIndex;
    uint8_t m_ucTrackIndex;
    const AI_st_Procedure* m_pstProcedure;
    const AI_st_Function* m_pstFunction;
    AI_Word* m_pulStackTop;
    AI_Word* m_pulFrameBase;
    const uint32_t* m_pulCurrentNode;
};

extern AI_st_ContextEntry AI_g_astContextStack[AI_k_ContextDepth];
extern uint32_t AI_g_ulContextDepth;

const uint32_t* AI_fn_pSetTrackContext(uint8_t ucTrack);
// Opens a frame for a record whose first word holds the frame size in its
// low 16 bits; returns the word after that header.
const uint32_t* AI_fn_pOpenFrame(const uint32_t* pulRecord);
const uint32_t* AI_fn_pRunProcedure(const uint32_t* pulFirstNode, uint8_t ucTrack, bool bFresh, uint8_t ucEntry);
void AI_fn_pRunTrackProcedureReset(uint8_t ucTrack, uint8_t ucProcedure);
void AI_fn_vRunTrackProcedure(AI_st_Instance* pstInstance, OBJ_cl_GameObject* pstObject, uint8_t ucTrack,
                              uint8_t ucProcedure);
void AI_fn_vRunTrack(OBJ_cl_GameObject* pstObject, AI_st_Instance* pstInstance, uint8_t ucTrack);
// Runs the procedure on a track of the engine's current instance, the slot
// borrowed for the run and handed back as it was.
void AI_fn_vRunProcedureInTrack(uint8_t ucTrack, uint8_t ucProcedure);
// Whether the track's current procedure exists in the model the track runs.
bool AI_fn_bTrackProcedureHasBody(const AI_st_Instance* pstInstance, uint8_t ucTrack);
void AI_fn_vRunInstanceTracks(OBJ_cl_GameObject* pstObject);
void AI_fn_vRunObjectTracks(OBJ_cl_GameObject* pstObject, bool bFresh);
void AI_fn_vRunModelChainProcedure(OBJ_cl_GameObject* pstObject, AI_st_Instance* pstInstance, uint8_t ucTrack,
                                   AI_st_Model* pstModel, bool bFresh);
void AI_fn_vQueueFirstFrame(OBJ_cl_GameObject* pstObject);
void AI_fn_vFlushFirstFrameQueue();
void AI_fn_vRunFirstFrameProcedures(OBJ_cl_GameObject* pstObject);
// The wait check of a fresh run; the resume node goes to *ppulResume when given.
bool AI_fn_bCheckTrackWait(const uint32_t** ppulResume);
// A push beyond the 8 entries is refused: the run stops with a message and
// the matching pop does nothing.
void AI_fn_vPushContext();
void AI_fn_vPopContext();
void AI_fn_vResetValueStack();
OBJ_cl_GameObject* AI_fn_pCurrentOwner();
void AI_fn_vPushArguments(const void* pvSource, uint32_t ulBytes);

// The per-object part of the frame step over the world's two AI tables
// (entries with bit 0 set are free markers).
struct AI_st_WorldTables {
    OBJ_cl_GameObject* const* m_ppstInit;   // objects flagged for AI initialisation
    uint32_t m_ulInitCount;
    OBJ_cl_GameObject* const* m_ppstObjects; // AI objects
    uint32_t m_ulObjectCount;
    uint8_t m_ucRestriction;                 // 1: only objects that run while restricted
    uint32_t* m_pulWorldFrameCount;          // the world's AI frame count, or null
};
// The AI of the world's objects: the objects whose activation procedures are
// due (every active track one step), then the AI objects that are due, then
// the first-frame procedures the tracks queued. The world back.
const AI_st_WorldTables* AI_fn_pRunWorldAI(const AI_st_WorldTables* pstWorld);
// Whether an AI object's tracks run this frame, from its status and the
// control word after its identity (state bits: AI stopped, runs while the
// world's AI is paused, AI only while visible; runtime bit: visible), with
// the world's pause byte.
bool AI_fn_bObjectAIDue(const OBJ_cl_GameObject* pstObject, uint8_t ucPause);
// The AI frame step: inside the AI lock (ENG_g_hAILock), the module's frame,
// the frame's resets and the menu context, the world's AI (none when the
// world is null), the events of this frame and the counters. Nothing before
// the AI runtime has started. The runtime lies below the world: the AI task
// hands it the current world's view.
void AI_fn_vRunFrame(const AI_st_WorldTables* pstWorld);
