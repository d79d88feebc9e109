#pragma once
// The light table as drawing sees it: once a frame, while the safe data is
// stored, the table's slot count and, per slot, the frame's copy of its light
// (null for a light without one) are written into the safe-data arena. While
// a thread reads the safe data, LIG_fn_pstGetRegisteredLight answers from
// that snapshot, so drawing never meets a live light.
#include <cstdint>

#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

// What the snapshot needs of the safe-data record, which sits above the
// lights. The program fills the table at start-up (engine/exe) and clears it
// at shutdown; without it no snapshot is taken and every thread reads the
// live table.
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/exe/ENG_Services.cpp) are both made from this list.
#define LIG_SAFE_DATA_SERVICES(X, T)                                                                                  \
    /* Room for bytes in this frame's arena and its handle; null (nothing                                             \
       taken) when they do not fit. */                                                                                \
    X(T, void*, m_pfnReserve, (uint32_t ulBytes, uint32_t* pulHandle))                                                \
    /* The address a handle of this frame names when the bytes lie inside                                             \
       what was stored; null otherwise (a handle of an earlier frame). */                                             \
    X(T, void*, m_pfnHandleAddress, (uint32_t ulHandle, uint32_t ulBytes))                                            \
    /* The frame's copy of a light, or null. */                                                                       \
    X(T, LIG_st_Light*, m_pfnLightCopy, (const LIG_st_Light* pstLight))                                               \
    /* True while the calling thread reads the safe data. */                                                          \
    X(T, bool, m_pfnThreadReadsSafeData, ())

struct LIG_st_SafeDataServices {
#define LIG_SAFE_DATA_SERVICE_FIELD(T, type, field, params) type(*field) params;
    LIG_SAFE_DATA_SERVICES(LIG_SAFE_DATA_SERVICE_FIELD, LIG_st_SafeDataServices)
#undef LIG_SAFE_DATA_SERVICE_FIELD
};
extern LIG_st_SafeDataServices LIG_g_stSafeDataServices;

// The snapshot in the arena: the slot count, then that many light-copy
// pointers.
struct LIG_st_LightTableSnapshot {
    uint32_t m_ulCount;
    LIG_st_Light** m_ppstSlots;
};

// Handle of the latest snapshot; 0xFFFFFFFF before any and when the last
// one did not fit (drawing then sees no light).
extern uint32_t LIG_g_ulLightTableSnapshot;

// Writes the snapshot of the table as it is now; called by the safe-data
// store after every light has its copy.
void LIG_fn_vStoreLightTableSnapshot();
// The snapshot of this frame, or null.
const LIG_st_LightTableSnapshot* LIG_fn_pstGetLightTableSnapshot();
