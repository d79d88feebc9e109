#pragma once
// The reaction table: an object reacts to kinds of events (16 kinds) by
// switching one of its tracks to a reaction procedure. Each object has one
// reaction record naming, per kind, the track and the procedures to use, and
// a chain of triggers ordered by level: the trigger at the head decides which
// reaction the track is in. An exhausted pool of records or triggers refuses
// the request with a message.
#include <cstdint>

struct OBJ_cl_GameObject;
struct AI_st_Instance;
struct AI_st_Model;

constexpr uint32_t AI_k_ReactionCount = 1000;
constexpr uint32_t AI_k_TriggerCount = 1000;
constexpr uint32_t AI_k_ReactionKinds = 16;
constexpr uint16_t AI_k_NoTrigger = 0xFFFF;
constexpr uint8_t AI_k_NoReactionProcedure = 0xFF;

struct AI_st_ReactionEntry {
    uint8_t m_ucTrack;
    uint8_t m_ucReaction;
    uint8_t m_ucEnter;
    uint8_t m_ucLeave;
};

struct AI_st_Reaction {
    uint8_t m_ucStacked;          // triggers in the chain
    uint16_t m_uwHead;
    AI_st_ReactionEntry m_astEntries[AI_k_ReactionKinds];
    uint32_t m_ulKindMask;        // the next free record for a free one
    OBJ_cl_GameObject* m_pstObject;
    uint8_t m_ucFlags;            // bit 0 in use
};

// What the natives that test triggers read; stored only.
struct AI_st_TriggerParams {
    uint32_t m_aulWords[3];
    float m_afVector[3];
    uint32_t m_ulWord;
    uint8_t m_aucBytes[2];
};

struct AI_st_Trigger {
    uint8_t m_ucLevel;
    uint16_t m_uwId;
    uint32_t m_ulKind;
    uint8_t m_ucFlags;            // bit 0 in use
    uint16_t m_uwNext;
    AI_st_TriggerParams m_stParams;
};

struct AI_st_ReactionTable {
    AI_st_Reaction m_astReactions[AI_k_ReactionCount];
    AI_st_Trigger m_astTriggers[AI_k_TriggerCount];
    uint16_t m_uwFreeTrigger;
    uint16_t m_uwFreeReaction;
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_ReactionTable* AI_g_pstReactionTable;

AI_st_ReactionTable* AI_fn_pNewReactionTable();
void AI_fn_vInitReactionTable(AI_st_ReactionTable* pstTable);
// Frees the global table and clears its pointer.
void AI_fn_vFreeReactionTable();
void AI_fn_vRelocateReactionTable(AI_st_ReactionTable* pstTable);

// The record's index, or 0xFFFFFFFF when refused (no AI instance, a kind
// beyond 15, no free record).
uint32_t AI_fn_ulRegisterReaction(OBJ_cl_GameObject* pstObject, const AI_st_Model* pstModel, uint32_t ulKind,
                                  uint8_t ucReaction, uint8_t ucEnter, uint8_t ucLeave);
// The trigger's index, or -1 when refused (no reaction record, a kind beyond
// 15, no free trigger).
int32_t AI_fn_lAddTrigger(OBJ_cl_GameObject* pstObject, uint32_t ulKind, uint8_t ucLevel,
                          const AI_st_TriggerParams* pstParams, uint16_t uwId);
void AI_fn_vPopTrigger(OBJ_cl_GameObject* pstObject);
void AI_fn_vClearStackedTriggers(OBJ_cl_GameObject* pstObject);
// 0: the head has the id; 1: a trigger below the head; 3: none, or no record.
int32_t AI_fn_lFindTrigger(OBJ_cl_GameObject* pstObject, uint16_t uwId);
// Runs once the end procedure of each running track of the object's AI
// instance, as an object about to be destroyed leaves its reactions: a track
// is in the reaction of the head trigger's kind when that kind's entry names
// it, and that entry's end procedure is the track's. The chain is left as it
// is (the record goes with the instance).
void AI_fn_vRunEndProcedures(OBJ_cl_GameObject* pstObject);
// The object's reaction record, null when it has none.
const AI_st_Reaction* AI_fn_pstGetReaction(OBJ_cl_GameObject* pstObject);
// The trigger of an index, null for AI_k_NoTrigger or an index past the table.
const AI_st_Trigger* AI_fn_pstGetTrigger(uint16_t uwTrigger);
// Gives the instance's record back with every trigger of its chain.
void AI_fn_vReleaseReactionRecord(AI_st_Instance* pstInstance);
