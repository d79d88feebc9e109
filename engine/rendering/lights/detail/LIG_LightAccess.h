#pragma once
// Accessors of the light record that the shadow set-up, the time-of-day
// environment, the game-object code and the resource readers call, and the
// light's extra record.
#include <cstdint>

#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightExtra.h"

// The light of a game object, or null.
LIG_st_Light* LIG_fn_pstObjectLight(const OBJ_cl_GameObject* poObject);
// The light whose extra record serves this one: while a light is attached to
// a game object whose light is of kind 4, the walk moves to that light; it
// ends at a light without an attached object. Null when the walk reaches an
// object without a light or with a light of another kind, or goes on past
// LIG_k_LinkChainMax steps (a loop of attachments).
constexpr uint32_t LIG_k_LinkChainMax = 64;
LIG_st_Light* LIG_fn_pstLightExtraOwner(const LIG_st_Light* pstLight);
// The extra record found along the walk, or null.
LIG_st_LightExtra* LIG_fn_pstGetLightExtra(const LIG_st_Light* pstLight);
// The record found along the walk; without one a new record is stored in
// the light that ends it, where the lookup finds it again, so a second call
// returns the same record. A record a light already holds is never
// replaced. Null only when the walk breaks.
LIG_st_LightExtra* LIG_fn_pstGetOrCreateLightExtra(LIG_st_Light* pstLight);

MATH_st_Matrix* LIG_fn_pGetLightMatrix(const LIG_st_Light* pstLight);
// The six range values; the far values of the second and third pairs read
// 0.0 for a directional light (kind 3).
float LIG_fn_fGetNearRange(const LIG_st_Light* pstLight);
float LIG_fn_fGetFarRange(const LIG_st_Light* pstLight);
float LIG_fn_fGetSecondNearRange(const LIG_st_Light* pstLight);
float LIG_fn_fGetSecondFarRange(const LIG_st_Light* pstLight);
float LIG_fn_fGetThirdNearRange(const LIG_st_Light* pstLight);
float LIG_fn_fGetThirdFarRange(const LIG_st_Light* pstLight);
// The unsigned 16-bit float: 6-bit exponent e (bits 10-15), 10-bit mantissa
// m, no sign: (1 + m/1024) x 2^(e - 31), the word 0 being 0.0.
float LIG_fn_fDecodeUnsignedHalf(uint16_t uwWord);
float LIG_fn_fGetShadowDistance(const LIG_st_Light* pstLight);
// The split's byte without its top bit; 0 for an index past 3.
uint32_t LIG_fn_ulGetSplitPeriod(const LIG_st_Light* pstLight, uint32_t ulSplit);
// True unless all four split bytes are exactly 1.
bool LIG_fn_bHasSplitSchedule(const LIG_st_Light* pstLight);
void LIG_fn_vResetSplitFlags(LIG_st_Light* pstLight);
bool LIG_fn_bHasStoredSetting(const LIG_st_Light* pstLight, uint32_t ulEntry);
// Flags = (flags AND NOT mask) OR value, through LIG_fn_vSetLightFlags.
void LIG_fn_vChangeLightFlags(LIG_st_Light* pstLight, uint16_t uwMask, uint16_t uwValue);
// Gives the light's slot back to the table (a light without one: nothing).
void LIG_fn_vUnregisterLight(LIG_st_Light* pstLight);
// Frees the list of visuals and the partner list.
void LIG_fn_vFreeLightObjectLists(LIG_st_Light* pstLight);
// Whether the game object is among the objects linked to the light.
bool LIG_fn_bIsObjectLinked(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject);
