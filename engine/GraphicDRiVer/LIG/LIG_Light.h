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
// Kinds as the renderer sorts them; kind 4 links to another light and is
// never listed on a visual.
constexpr uint8_t LIG_k_KindPoint = 1;
constexpr uint8_t LIG_k_KindSpot = 2;
constexpr uint8_t LIG_k_KindDirectional = 3;
constexpr uint8_t LIG_k_KindLink = 4;
// Flag bits read by the visuals' light lists.
constexpr uint16_t LIG_k_FlagTouchesVisuals = 0x0001;
constexpr uint16_t LIG_k_FlagVolume = 0x0010;          // tracked as a visual's nearest light
constexpr uint16_t LIG_k_FlagPerPixel = 0x0020;        // also a link condition
constexpr uint16_t LIG_k_FlagAttached = 0x0100;        // attached to a game object (m_poLink)
constexpr uint16_t LIG_k_FlagKeepsObjects = 0x0800;    // keeps the object lists below
constexpr uint16_t LIG_k_FlagLinkCondition = 0x4000;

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
    uint8_t m_ucGroup;                   // 1 to 16: a visual admits group g with bit g-1 of its mask
    float m_fRange;                      // reach of the light's influence
    // The visuals the light touches and, at the same index, the value their
    // lister gave with each (the owning game object). Kept while flag bit 11
    // is set; 0x800 cleared frees both.
    BAS_st_Array<void*> m_stVisuals;
    BAS_st_Array<void*> m_stPartners;
    // What the renderer's lighting and shadow set-up reads. The range pair of
    // the attenuation is m_fNear / m_fFar above.
    uint16_t m_uwShadowDistance;         // unsigned 16-bit float (LIG_fn_fGetShadowDistance)
    float m_afSecondRange[2];            // 400 and 800 at creation
    float m_afThirdRange[2];             // 500000 and 600000 at creation
    float m_afExtraAttenuation[2];       // the attenuation's third and fourth terms
    float m_afCone[4];                   // the spot cone's parameters
    float m_afParams[4];                 // the vector the classic light loaders take
    float m_afColor[4];
    float m_fIntensity;
    float m_fPixelShare;                 // share lit per pixel (0 to 1)
    uint8_t m_aucSplits[4];              // per shadow split: low 7 bits refresh period, top bit a flag
    uint8_t m_ucSplitFlags;              // 0x0F at creation
    uint16_t m_uwStoredSettings;         // bit n: stored setting n is defined
    struct LIG_st_LightExtra* m_pstExtra;   // owned (kind 4); dies with the light
    OBJ_cl_GameObject* m_poLink;         // the object whose light this one refers to (kind 4)
    // The bigfile key of the kind-4 light's cube-map set (LIG_CubeMapSet.h);
    // 0xFFFFFFFF when none is to be requested. And whether its cube maps were
    // requested.
    uint32_t m_ulCubeMapSetKey;
    uint8_t m_ucCubeMapsRequested;
};

// A zeroed light (kind 0, no flags, group 1, empty object lists) on the engine heap.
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
// Stores the flags; clearing bit 11 (0x800) empties and frees both object
// lists of visuals (the visuals keep their own light lists).
void LIG_fn_vSetLightFlags(LIG_st_Light* pstLight, uint16_t uwFlags);
// The position the renderer measures from: the fourth row of the light's
// matrix, the origin without one.
MATH_st_Vector LIG_fn_stLightPosition(const LIG_st_Light* pstLight);
// Relocation step: the record, then its object lists (data and elements).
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
// Relocation step of the table's two arrays and of the light pointers listed
// in it and in the frame's active lights (the lights' own steps belong to
// their owners).
void LIG_fn_vRelocateLightTables();
// The table's 64-byte record of a slot (a 4x4 matrix whose second row is the
// light's direction and whose fourth row its position); null past the table.
// Registering a light gives its slot an identity record.
MATH_st_Matrix* LIG_fn_pstLightRecord(uint16_t uwSlotId);

// ---- The renderer's active lights of the frame -----------------------------------
// At most 255 (a byte count). Setting copies the pointers, cut at 255.
constexpr uint32_t LIG_k_ActiveLightMax = 255;
void LIG_fn_vSetActiveLights(LIG_st_Light* const* ppstLights, uint32_t ulCount);
uint8_t LIG_fn_ucActiveLightCount();
LIG_st_Light* LIG_fn_pstActiveLight(uint8_t ucIndex);
// A light leaving the frame (destroyed) leaves the active list too.
void LIG_fn_vForgetActiveLight(const LIG_st_Light* pstLight);
