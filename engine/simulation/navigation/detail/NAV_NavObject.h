#pragma once
// Navigation objects: the navigation component of a game object that walks
// over navshapes. It tracks the navshape under its object, carries the
// object's path search and the way points of the path found. Every one is
// entered in the module's registry while it lives.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_Navshape;
struct NAV_st_Network;
struct NAV_st_ContourSet;
struct NAV_st_PathSearch;
struct OBJ_cl_GameObject;

// Bits of the flags word.
constexpr uint32_t NAV_k_NavUpdatePending = 0x80000000u;
constexpr uint32_t NAV_k_NavFirstUpdatePending = 0x40000000u;

struct NAV_st_ObstacleCircle {
    float fRadius;
    MATH_st_Vector stCentre;
};

// Kind 0 point, 1 corner way point, 2 connector corner.
struct NAV_st_WayPoint {
    uint32_t ulKind;
    MATH_st_Vector stPosition;
    NAV_st_Navshape* pstNavshape;   // kind 1 and the first way point: the network's first listed navshape
    uintptr_t ulCorner;             // kind 1: running corner index; kind 2: the corner record
    uint16_t uwCornerNumber;        // kind 2: the corner's index in the connector
};

// Path states.
constexpr uint32_t NAV_k_PathSearching = 0;
constexpr uint32_t NAV_k_PathFound = 1;
constexpr uint32_t NAV_k_PathNone = 2;

struct NAV_st_NavObject {
    // Settings as loaded and their working copies. Flags: bit 31 update
    // pending (the next update recomputes the navshapes even if the object
    // did not move), bit 30 first update pending (object events report
    // "present"), bits 0 to 29 the loaded flags.
    uint32_t m_ulFlags;
    uint32_t m_ulLoadedFlags;
    float m_fValue;
    float m_fLoadedValue;
    uint8_t m_ucByte;
    uint8_t m_ucLoadedByte;
    void* pvOwner;               // the game object it is attached to, null when detached
    void* pvWork;
    uint8_t m_ucSearchDone;
    BAS_st_Array<NAV_st_ObstacleCircle> m_stObstacleCircles;
    uint8_t m_ucPathChanged;
    MATH_st_Vector m_stStart;
    MATH_st_Vector m_stTarget;
    uint16_t m_uwTypeMask;       // navshape types it walks on
    uint16_t m_uwSlotMask;
    NAV_st_Navshape* m_apstSlots[16];
    NAV_st_ContourSet* m_pstFootprint;
    uint8_t m_ucNoFootprint;
    uint8_t m_ucObstacleActive;
    BAS_st_Array<NAV_st_Network*> m_stObstacleNetworks;
    NAV_st_Navshape* m_pstCurrentNavshape;
    MATH_st_Vector m_stLastPosition;
    NAV_st_Navshape* m_pstBandOnlyNavshape;
    NAV_st_Navshape* m_pstPreviousNavshape;
    MATH_st_Vector m_stLeavePosition;
    float m_fTimeOutside;
    MATH_st_Vector m_stExitPoint;
    uint16_t m_uwExitEdge;       // 0xFFFE left upwards, 0xFFFD downwards, 0xFFFF none
    uint8_t m_ucStepBudget;      // 0 and 1: the default 10
    uint8_t m_ucStepByte;        // set with the step budget; kept for AI code
    uint32_t m_ulStepCount;
    // Two words AI code stores and reads back. They are the AI's pointer
    // words, whose table keeps them valid across a heap compaction.
    uint32_t m_aulUserWords[2];
    float m_fRadius;
    uint32_t m_ulFramesWaited;
    NAV_st_PathSearch* m_pstPathSearch;
    BAS_st_Array<NAV_st_WayPoint> m_stWayPoints;
    uint32_t m_ulPathState;
};

// Capacity of the registry; a further object is refused.
constexpr uint32_t NAV_k_MaxNavObjects = 1024;

// A new object entered in the registry; null (with a message) when the
// registry is full.
NAV_st_NavObject* NAV_fn_pstNewNavObject();
NAV_st_NavObject* NAV_fn_poNewNavObject();
// The defaults: both flag words 0xFFFFFF, type mask 1, step budget 1, exit
// edge 0xFFFF, path changed 1, path state 2.
void NAV_fn_vInitNavObject(NAV_st_NavObject* navObject);
// A new object with the source's settings and slots, its lists and path empty.
NAV_st_NavObject* NAV_fn_poCloneNavObject(const NAV_st_NavObject* source);
// Flags (with both pending bits), loaded flags, values, bytes and masks.
void NAV_fn_vCopyNavObjectSettings(NAV_st_NavObject* destination, const NAV_st_NavObject* source);
// Cleared, then the working settings back to the loaded ones with both
// pending bits, and the slots emptied.
void NAV_fn_vResetNavObject(NAV_st_NavObject* navObject);
// NAV_fn_vResetNavObject over the registry.
void NAV_fn_vResetNavObjects();
// Removes it from the registry, clears it and frees it.
void NAV_fn_vDeleteNavObject(NAV_st_NavObject* navObject, OBJ_cl_GameObject* object);
// Leaves its navshapes, frees its way points, path and obstacle lists.
void NAV_fn_vClearNavObject(NAV_st_NavObject* navObject, OBJ_cl_GameObject* object);
// Before a world change: update pending, navshapes dropped, path cleared.
void NAV_fn_vDetachNavObject(NAV_st_NavObject* navObject);
uint32_t NAV_fn_ulGetNavObjectCount();
NAV_st_NavObject* NAV_fn_pstGetNavObject(uint32_t index);
void NAV_fn_vRelocateNavObject(NAV_st_NavObject* navObject);
// Registry relocation: each entry translated.
void NAV_fn_vRelocateNavObjectRegistry();
// For every registered object: a running search is requested again, any
// other path is cleared (state 2).
void NAV_fn_vRestartPathRequests();
void NAV_fn_vRepeatPathRequest(NAV_st_NavObject* navObject);
// The navigation object of a game object (both identity bits 0x40100), or null.
NAV_st_NavObject* NAV_fn_pstNavObjectOf(OBJ_cl_GameObject* object);
