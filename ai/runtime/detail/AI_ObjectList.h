#pragma once
// Object lists for AI code.
//
// The list table gathers the game objects whose AI instance carries a given
// model, for AI code to walk. Frame lists take their words from a shared pool
// of 1000 object pointers and end with the frame; a fill that would pass the
// pool's end is cut there, with a message. Persistent lists are taken from
// the last record downward and may keep storage of their own.
//
// Beside it, the AI module's list of objects to run: filled by the world side
// before a world request (restart, exclusion) so that the objects running AI
// code are known while their world changes.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;
struct AI_st_Instance;

constexpr uint32_t AI_k_ListPoolWords = 1000;
constexpr uint32_t AI_k_ListCount = 100;
constexpr uint16_t AI_k_NoList = 0xFFFF;
constexpr uint8_t AI_k_ListOwnStorage = 0x01;   // storage on the engine heap

struct AI_st_ObjectList {
    OBJ_cl_GameObject* m_pstOwner;       // null when the record is free
    uint16_t m_uwStart;                  // index in the pool
    uint16_t m_uwWord;
    OBJ_cl_GameObject** m_ppstStorage;   // persistent lists' own storage
    uint16_t m_uwCount;
    uint16_t m_uwCursor;
    uint8_t m_ucFlags;
};

struct AI_st_ListTable {
    OBJ_cl_GameObject* m_apstPool[AI_k_ListPoolWords];
    uint32_t m_ulUsedWords;   // pool words this frame's lists use
    AI_st_ObjectList m_astLists[AI_k_ListCount];
    uint16_t m_uwFrameLists;       // taken from record 0 upward
    uint16_t m_uwPersistentMark;   // persistent lists lie above it
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_ListTable* AI_g_pstListTable;

AI_st_ListTable* AI_fn_pNewListTable();
// Empties the table in place: pool, records (their own storage freed),
// counts, mark 99.
void AI_fn_vResetListTable(AI_st_ListTable* pstTable);
// Frees the global table with every list's storage and clears its pointer.
void AI_fn_vFreeListTable();
void AI_fn_vRelocateListTable(AI_st_ListTable* pstTable);
// The AI frame step: every frame list ends, the pool is free again.
void AI_fn_vEndFrameLists(AI_st_ListTable* pstTable);

// Takes the next frame list of the global table for the owner and fills it
// with the objects running the model of that key (identity mask 0: any);
// AI_k_NoList when every record is taken or there is no table.
uint16_t AI_fn_uwNewFrameList(OBJ_cl_GameObject* pstOwner, uint32_t ulModelKey, uint32_t ulIdentityMask);
// Fills the list from the current world's AI objects at the pool's used end.
void AI_fn_vFillObjectList(AI_st_ListTable* pstTable, AI_st_ObjectList* pstList, uint32_t ulModelKey,
                           uint32_t ulIdentityMask);
// Copies a list into a kept list of the owner: the highest free record above
// the frame lists, whose entries live in a block of their own and survive
// the frame's end. The kept list's index; AI_k_NoList when the list is not
// in use, no record is free or the block cannot be made.
uint16_t AI_fn_uwKeepObjectList(uint16_t uwList, OBJ_cl_GameObject* pstOwner);
// The list record of an index when it is in use, else null.
AI_st_ObjectList* AI_fn_pstGetObjectList(uint16_t uwList);
// The list's entries (its block or its words of the pool).
OBJ_cl_GameObject** AI_fn_ppstObjectListEntries(AI_st_ObjectList* pstList);
// Frees a list record of the global table (and its own storage).
void AI_fn_vFreeObjectList(uint16_t uwList);
// Removes every entry whose object has that instance and frees the lists
// owned by objects of that instance.
void AI_fn_vForgetInstanceInLists(const AI_st_Instance* pstInstance);

extern BAS_st_Array<OBJ_cl_GameObject*> AI_g_stObjectList;

// Appends the object (growth rule of the growable arrays).
void AI_fn_vAppendObject(BAS_st_Array<OBJ_cl_GameObject*>* list, OBJ_cl_GameObject* const* object);
// Frees the list of objects to run (module stop).
void AI_fn_vFreeObjectList();
