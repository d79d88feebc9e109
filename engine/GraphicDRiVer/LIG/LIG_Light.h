#pragma once
// Light records as the object module sees them: the kind, the flags, the
// transform the light follows, its angle and range pairs and its explicit
// list of lit objects. The renderer's own use of lights builds on this record.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/geometry/GEO_Shapes.h"

struct OBJ_cl_GameObject;

// Kinds read by the object module; kind 3 lights every object and is never
// gathered through overlaps.
constexpr uint8_t LIG_k_KindLightsAll = 3;
// Flags: 0x01 and 0x40 together make effect sets take the light as a key.
constexpr uint16_t LIG_k_FlagFxKey = 0x01;
constexpr uint16_t LIG_k_FlagFxKeyAtReset = 0x40;

struct LIG_st_Light {
    uint8_t m_ucKind;
    uint16_t m_uwFlags;
    MATH_st_Matrix* m_pstMatrix;         // the light object's transform; null means the origin
    float m_fFirstAngle;
    float m_fSecondAngle;
    float m_fNear;                       // far is kept at least 0.005 above near
    float m_fFar;
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjects;   // lit objects, put there explicitly
    uint16_t m_uwSlotId;                 // entry in the light table; 0xFFFF: not registered
};

// A zeroed light (kind 0, no flags, empty object list) on the engine heap.
LIG_st_Light* LIG_fn_pstNewLight();
// Frees the light record and its object list.
void LIG_fn_vDestroyLight(LIG_st_Light* pstLight);
// Appends the object to the light's object list unless it is there already.
void LIG_fn_vAddLitObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
// Removes the object from the list (the last entry moves into its place).
void LIG_fn_vForgetLitObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
// True when the object is in the light's object list.
bool LIG_fn_bIsLitObject(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject);
// Bounds of the light's influence: its position +/- its far range on each axis.
void LIG_fn_vComputeLightBounds(const LIG_st_Light* pstLight, GEO_st_Box* pstOut);
// Relocation step: the record, then its object list (data and elements).
void LIG_fn_vRelocateLight(LIG_st_Light* pstLight);

// ---- The light table: the lights of the running worlds -----------------------------
constexpr uint16_t LIG_k_NoSlot = 0xFFFF;
// Gives the light the lowest free slot id and records it in the table; a
// registered light keeps its id.
void LIG_fn_vRegisterLight(LIG_st_Light* pstLight);
// Frees the light's slot id (entry cleared, id 0xFFFF).
void LIG_fn_vReleaseLight(LIG_st_Light* pstLight);
// The light recorded at the slot id, or null.
LIG_st_Light* LIG_fn_pstGetRegisteredLight(uint16_t uwSlotId);
// Lights registered now.
uint32_t LIG_fn_ulRegisteredLightCount();
// Frees the table (module stop); every light is then unregistered.
void LIG_fn_vFreeLightTable();
