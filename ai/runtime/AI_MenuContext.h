#pragma once
// The menu context: the engine-side table of watched conditions. AI code
// stages parameters and adds an entry (evaluate condition C each frame for
// owner O and, when it holds, run procedure P on track T of O's AI
// instance); once per AI frame, right after the AI module's step, the update
// evaluates every entry from the newest to the oldest, runs the procedures of
// those that fire, counts fires and lifetimes down, and then hands the
// sequence events posted to the objects of world table 7 to the AI.
//
// One context, made by the AI runtime's start and freed by its shutdown. It
// fires procedures and sends messages through the runtime directly; what it
// calls above the runtime (the world, objects, animation, sound, sequences)
// goes through AI_g_stMenuServices, which the program fills at start-up.
// Everything runs on the AI frame task's thread, except the leaving-world
// purge, which the world manager runs between frames on the main thread.
#include <cstdint>

struct OBJ_cl_GameObject;
struct ACT_st_AnimComponent;
class SEQ_cl_Atom;

constexpr uint32_t AI_k_MenuConditionCount = 128;
constexpr uint32_t AI_k_MenuEntryCount = 512;
constexpr uint32_t AI_k_MenuSlotCount = 2048;
constexpr uint32_t AI_k_MenuStageScalars = 6;    // integers, floats, objects
constexpr uint32_t AI_k_MenuStageVectors = 4;
constexpr uint32_t AI_k_MenuStageExtras = 2;
constexpr uint32_t AI_k_MenuResultInts = 128;
constexpr uint32_t AI_k_MenuResultFloats = 64;
constexpr uint32_t AI_k_MenuResultObjects = 64;
constexpr uint32_t AI_k_MenuResultVectors = 32;
constexpr uint8_t AI_k_MenuNoProcedure = 0xFF;

// Entry flags.
constexpr uint8_t AI_k_MenuEvenInactive = 0x01;     // evaluated while the owner is not active
constexpr uint8_t AI_k_MenuKeepOnDeletion = 0x02;   // kept when the owner is marked for deletion

// A condition works on the current entry and says whether it holds.
using AI_tdpfnMenuCondition = bool (*)();

// The parameters of the next entry to be added.
struct AI_st_MenuParams {
    uint8_t m_ucIntCount;
    uint8_t m_ucFloatCount;
    uint8_t m_ucObjectCount;
    uint8_t m_ucPackedCount;   // low 4 bits vectors, high 4 bits extra words
    int32_t m_alInts[AI_k_MenuStageScalars];
    float m_afFloats[AI_k_MenuStageScalars];
    OBJ_cl_GameObject* m_apObjects[AI_k_MenuStageScalars];
    float m_aafVectors[AI_k_MenuStageVectors][3];
    uint32_t m_aulExtras[AI_k_MenuStageExtras];
};

// What the condition that fired reports to the procedure it runs.
struct AI_st_MenuResults {
    uint8_t m_ucIntCount;
    uint8_t m_ucFloatCount;
    uint8_t m_ucObjectCount;
    uint8_t m_ucVectorCount;
    int32_t m_alInts[AI_k_MenuResultInts];
    float m_afFloats[AI_k_MenuResultFloats];
    OBJ_cl_GameObject* m_apObjects[AI_k_MenuResultObjects];
    float m_aafVectors[AI_k_MenuResultVectors][3];
};

struct AI_st_MenuEntry {
    uint32_t m_ulCondition;
    OBJ_cl_GameObject* m_pOwner;
    uint8_t m_ucTrack;
    uint8_t m_ucProcedure;
    int16_t m_wFires;          // 0 or less: unlimited
    float m_fLifetime;         // 0 or less: no limit
    uint16_t m_uwSkip;
    uint16_t m_uwFirstSlot;
    uint8_t m_ucIntCount;
    uint8_t m_ucFloatCount;
    uint8_t m_ucObjectCount;
    uint8_t m_ucPackedCount;   // as the stage's
    uint16_t m_uwStateSlot;
    uint8_t m_ucStateCount;    // 0 or 1
    uint8_t m_ucFlags;
    uint32_t m_ulId;
};

struct AI_st_MenuContext {
    AI_tdpfnMenuCondition m_apfnConditions[AI_k_MenuConditionCount];
    AI_st_MenuParams m_stStage;
    AI_st_MenuResults m_stResults;
    int32_t m_lEntryCount;
    AI_st_MenuEntry m_astEntries[AI_k_MenuEntryCount];   // in creation order: ids ascend
    int32_t m_lNextId;
    AI_st_MenuEntry* m_pstCurrentEntry;                   // the no-entry record outside the update
    int32_t m_lCurrentIndex;                              // -1 outside the update
    AI_st_MenuEntry m_stNoEntry;
    uint8_t m_ucInterruptedProcedure;
    uint8_t m_ucRequestedProcedure;                       // AI_k_MenuNoProcedure: none
    int32_t m_lHighWater;
    uint32_t m_aulSlotMap[AI_k_MenuSlotCount / 32];
    // Pointer-sized, so that an object parameter fits a slot of the 64-bit
    // build; integers, floats and extra words use the low 32 bits.
    uintptr_t m_aulSlots[AI_k_MenuSlotCount];
};

// Null before the AI runtime's start and after its shutdown.
extern AI_st_MenuContext* AI_g_pstMenuContext;

// What the run report counts since the program started.
struct AI_st_MenuCounts {
    uint32_t m_ulAdded;
    uint32_t m_ulFired;
    uint32_t m_ulRemoved;
    uint32_t m_ulDelivered;   // sequence events handed to the AI or played
};
extern AI_st_MenuCounts AI_g_stMenuCounts;

// A posted sequence event as the delivery reads it: the posting atom, its
// kind (0 AI message, anything else a sound event), and for a message atom
// its message id and parameter object.
struct AI_st_MenuSequenceEvent {
    SEQ_cl_Atom* m_pAtom;
    uint8_t m_ucKind;
    uint32_t m_ulMessage;
    OBJ_cl_GameObject* m_pParamObject;
    const void* m_pvSoundDescription;
};

// What the context calls above the runtime, each declared once as X(T, return
// type, field, parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list. A missing
// entry does what its comment says.
#define AI_MENU_SERVICES(X, T)                                                                                        \
    /* The current world's objects of a table, and its hold flag. */                                                  \
    X(T, void, m_pfnForEachObjectInTable, (uint32_t ulTable, void (*pfn)(OBJ_cl_GameObject*, void*), void* pvUser))  \
    X(T, bool, m_pfnIsWorldHeld, ())                                                                                  \
    /* The visibility pass's byte: an object marked for deletion is in its                                            \
       last frame. */                                                                                                 \
    X(T, uint8_t*, m_pfnObjectDeletionPending, ())                                                                    \
    /* Whether the object's slot in the game-object table is in use. */                                              \
    X(T, bool, m_pfnIsObjectAlive, (const OBJ_cl_GameObject* pObject))                                                \
    /* The object's sequence events: their count (-1 when it has no event                                             \
       list), event k as the delivery reads it (false past the end), and the                                          \
       release of the list once delivered (the component dropped when it                                             \
       holds nothing else). */                                                                                        \
    X(T, int32_t, m_pfnSequenceEventCount, (OBJ_cl_GameObject * pObject))                                             \
    X(T, bool, m_pfnSequenceEvent, (OBJ_cl_GameObject * pObject, uint32_t ulIndex, AI_st_MenuSequenceEvent * pstOut)) \
    X(T, void, m_pfnReleaseSequenceEvents, (OBJ_cl_GameObject * pObject))                                             \
    /* Nothing of the object's action graph plays from its root. */                                                   \
    X(T, bool, m_pfnIsAnimationIdle, (ACT_st_AnimComponent * pstAnimation))                                           \
    /* The animation record's value that condition 10 compares. */                                                    \
    X(T, float, m_pfnAnimationValue, (const ACT_st_AnimComponent* pstAnimation))                                      \
    /* The six notice bytes of the object's sound component, or null. */                                              \
    X(T, uint8_t*, m_pfnSoundNotices, (OBJ_cl_GameObject * pObject))                                                  \
    X(T, int32_t, m_pfnPlaySoundEventAtom, (OBJ_cl_GameObject * pObject, SEQ_cl_Atom * pAtom))

struct AI_st_MenuServices {
#define AI_MENU_SERVICE_FIELD(T, type, field, params) type(*field) params;
    AI_MENU_SERVICES(AI_MENU_SERVICE_FIELD, AI_st_MenuServices)
#undef AI_MENU_SERVICE_FIELD
};
extern AI_st_MenuServices AI_g_stMenuServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const AI_st_MenuServices AI_k_stDefaultMenuServices;

// ---- Life cycle ----------------------------------------------------------------------
AI_st_MenuContext* AI_fn_pNewMenuContext();
void AI_fn_vFreeMenuContext(AI_st_MenuContext* pstContext);
void AI_fn_vInitMenuContext(AI_st_MenuContext* pstContext);
void AI_fn_vReinitMenuContext();
void AI_fn_vFillConditionTable(AI_st_MenuContext* pstContext);
void AI_fn_vRelocateMenuContext(AI_st_MenuContext* pstContext);
// Clears the four stage counts when any of them is set (end of every
// procedure run).
void AI_fn_vClearMenuRequests(AI_st_MenuContext* pstContext);

// ---- Staging (on the global context; nothing without one) ---------------------------
void AI_fn_vStageMenuInts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
void AI_fn_vStageMenuFloats(float a, float b, float c, float d, float e, float f);
void AI_fn_vStageMenuObjects(OBJ_cl_GameObject* a, OBJ_cl_GameObject* b, OBJ_cl_GameObject* c,
                             OBJ_cl_GameObject* d, OBJ_cl_GameObject* e, OBJ_cl_GameObject* f);
void AI_fn_vStageMenuVectors(const float* a, const float* b, const float* c, const float* d);
void AI_fn_vStageMenuExtras(uint32_t a, uint32_t b);

// ---- Entries ---------------------------------------------------------------------------
// The new entry's id, or -1: a full table, no room in the slot pool, or a
// condition id of 128 or more or without a function (reported); the stage
// is unchanged when refused.
int32_t AI_fn_lAddMenuEntry(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure, uint32_t ulCondition,
                            float fLifetime, int16_t wFires, uint8_t ucFlags);
bool AI_fn_bRemoveMenuEntryById(int32_t lId);
void AI_fn_vRemoveMenuEntriesOfOwner(OBJ_cl_GameObject* pOwner);
// Removes the entries of objects carrying the leaving-world mark (table flag
// 0x20), then clears the mark on them.
void AI_fn_vPurgeMenuEntriesOfLeavingObjects();
void AI_fn_vRemoveMenuEntryAt(AI_st_MenuContext* pstContext, int32_t lIndex);
void AI_fn_vClearMenuEntries(AI_st_MenuContext* pstContext);
void AI_fn_vClearMenuContextSlots(AI_st_MenuContext* pstContext);

// ---- Slot pool -------------------------------------------------------------------------
uintptr_t* AI_fn_lAllocMenuContextSlots(AI_st_MenuContext* pstContext, uint32_t ulCount, uint16_t* puwFirst);
void AI_fn_vFreeMenuContextSlots(AI_st_MenuContext* pstContext, uint32_t ulFirst, uint32_t ulCount);

// ---- Current entry (the no-entry record outside the update) ----------------------------
int32_t AI_fn_lMenuInt(uint32_t k);
float AI_fn_fMenuFloat(uint32_t k);
OBJ_cl_GameObject* AI_fn_pMenuObject(uint32_t k);
// Three floats, or null.
const float* AI_fn_pMenuVector(uint32_t k);
uint32_t AI_fn_ulMenuExtra(uint32_t k);
int32_t AI_fn_lMenuEntryId();
int32_t AI_fn_lMenuConditionId();
OBJ_cl_GameObject* AI_fn_pMenuOwner();
uint8_t AI_fn_ucMenuIntCount();
uint8_t AI_fn_ucMenuFloatCount();
uint8_t AI_fn_ucMenuObjectCount();
uint8_t AI_fn_ucMenuVectorCount();
uint8_t AI_fn_ucMenuExtraCount();
uint8_t AI_fn_ucMenuInterruptedProcedure();
int32_t AI_fn_lMenuResultInt(uint32_t k);
float AI_fn_fMenuResultFloat(uint32_t k);
OBJ_cl_GameObject* AI_fn_pMenuResultObject(uint32_t k);
const float* AI_fn_pMenuResultVector(uint32_t k);
// Writes past the result arrays are dropped.
void AI_fn_vSetMenuResultInt(uint32_t k, int32_t lValue);
void AI_fn_vSetMenuResultObject(uint32_t k, OBJ_cl_GameObject* pValue);
void AI_fn_vAllocMenuStateSlot();
bool AI_fn_bHasMenuStateSlot();
int32_t AI_fn_lMenuStateInt();
float AI_fn_fMenuStateFloat();
void AI_fn_vSetMenuStateInt(int32_t lValue);
void AI_fn_vSetMenuStateFloat(float fValue);

// ---- Per frame -------------------------------------------------------------------------
// The update, once per AI frame after the AI module's step.
void AI_fn_vUpdateMenuContext();
void AI_fn_vDeliverSequenceEvents();
void AI_fn_vDeliverObjectSequenceEvents(OBJ_cl_GameObject* pObject);

// The sequence natives read these while a delivered event is handled: the
// event's index in its object's list and the object (null outside).
extern int32_t AI_g_lSequenceEventIndex;
extern OBJ_cl_GameObject* AI_g_pSequenceEventActor;

// ---- Conditions ------------------------------------------------------------------------
struct AI_st_MenuConditionPair {
    uint32_t m_ulId;
    AI_tdpfnMenuCondition m_pfnCondition;
};
// The 44 pairs of the condition table.
const AI_st_MenuConditionPair* AI_fn_pMenuConditionList(uint32_t* pulCount);
// The frame time the update and the timer use: the raw frame delta clamped
// to 0.2 s (0 without a timer).
float AI_fn_fMenuFrameTime();
