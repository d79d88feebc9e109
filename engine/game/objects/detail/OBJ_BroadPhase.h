#pragma once
// Broad-phase membership, overlap lists and light links of game objects.
//
// An object with a world box and without status 0x0008 has an entry in the
// Sweep and Prune structure, which holds one reference on it. An object with
// identity 0x00080000 keeps an overlap list: the other objects whose boxes
// overlap its own and that pass the acceptance rule (lights for a lit object
// with a visual or effect set; the anchor object of a network element for an
// object with a navigation object). Lit objects receive the lights of the
// light objects in their list, unless they are put in a light's own list of
// lit objects, which takes precedence.
#include <cstdint>

#include "engine/game/objects/detail/OBJ_GameObject.h"

struct COL_st_SweepAndPrune;
struct COL_st_SweepEntry;

// Overlap-list limits and growth: ordinary, and with state flag 0x04.
constexpr uint16_t OBJ_k_OverlapFirstCapacity = 8;
constexpr uint16_t OBJ_k_OverlapLimit = 255;
constexpr uint16_t OBJ_k_OverlapGrowth = 8;
constexpr uint16_t OBJ_k_OverlapLargeLimit = 511;
constexpr uint16_t OBJ_k_OverlapLargeGrowth = 32;

// ---- Broad-phase membership -----------------------------------------------------------
// The broad phase (COL_g_poSweepAndPrune) does the work; these are the object
// side's calls into it, with the deferral rules of the world's batches.
// Offers an object to the broad phase, or to its pending-add list while adds
// are deferred.
void WOR_fn_vAddToSweepAndPrune(OBJ_cl_GameObject* poObject);
// Takes an object out: false when the broad phase is empty, the object has
// status 0x0008 or was not entered; while removals are deferred (a world's
// objects leaving together) it joins the pending-removal list and the answer
// is true.
bool OBJ_fn_bRemoveFromSweepAndPrune(OBJ_cl_GameObject* poObject);
void OBJ_fn_vRemoveFromSweepAndPrune(OBJ_cl_GameObject* poObject);
// The entry's box refreshed from the world box.
void OBJ_fn_vUpdateSweepEntry(OBJ_cl_GameObject* poObject);
// Rebuilds the object's overlap list from the broad phase's pair masks, after
// a step when some box changed.
void OBJ_fn_vRecomputeOverlaps(OBJ_cl_GameObject* poObject);
void OBJ_fn_vRefreshOverlaps(OBJ_cl_GameObject* poObject);
OBJ_cl_GameObject* OBJ_fn_poGetSweepEntryObject(uint32_t ulEntry, const COL_st_SweepEntry* pstEntries);
bool OBJ_fn_bSweepPairOverlaps(uint32_t ulJ, const uint8_t* pucPairStates, uint32_t ulI);

// ---- Overlap lists -------------------------------------------------------------------
// Allocates the list (capacity 8, count 0) when the object has none.
void OBJ_fn_vCreateOverlapList(OBJ_cl_GameObject* poObject);
void OBJ_fn_vAddOverlapLink(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB);
void OBJ_fn_vRemoveOverlapLink(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB);
void OBJ_fn_vRemoveOverlapLinkAt(OBJ_cl_GameObject* poA, uint16_t uwIndex);
void OBJ_fn_vClearOverlapLinks(OBJ_cl_GameObject* poA);
void OBJ_fn_vFreeOverlapList(OBJ_cl_GameObject* poA);
// Index of B in A's list, -1 when absent.
int32_t OBJ_fn_lFindOverlapLink(const OBJ_cl_GameObject* poA, const OBJ_cl_GameObject* poB);

// ---- Light links ---------------------------------------------------------------------
void OBJ_fn_vAddObjectLight(OBJ_cl_GameObject* poObject, LIG_st_Light* pstLight);
void OBJ_fn_vRemoveObjectLight(OBJ_cl_GameObject* poObject, LIG_st_Light* pstLight);
void OBJ_fn_vAddLightOfLightObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject);
void OBJ_fn_vRemoveLightOfLightObject(OBJ_cl_GameObject* poLightObject, OBJ_cl_GameObject* poObject);
void OBJ_fn_vCollectOverlapLights(OBJ_cl_GameObject* poObject);
void OBJ_fn_vAddLitObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject);
// The place the object held in the light's list (the last entry moves into
// it), -1 when it was not listed.
int32_t OBJ_fn_lRemoveLitObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject);
void OBJ_fn_vForgetAttachedObject(OBJ_cl_GameObject* poLightObject, OBJ_cl_GameObject* poObject);
int32_t OBJ_fn_lFindLitObject(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject);
uint32_t OBJ_fn_ulGetLitObjectCount(const LIG_st_Light* pstLight);
void OBJ_fn_vRemoveLitObjectAt(LIG_st_Light* pstLight, uint32_t ulIndex);
uint32_t OBJ_fn_ulCountAttachedObjects(OBJ_cl_GameObject* poLightObject);
bool OBJ_fn_bIsAttachedToLight(OBJ_cl_GameObject* poLightObject, const OBJ_cl_GameObject* poObject);
// Frees the storage of the light's object list; used when identity 0x4000 goes.
void OBJ_fn_vFreeLitObjectList(OBJ_cl_GameObject* poLightObject);
// The light of a light object (identity 0x4000 with an extension), or null.
LIG_st_Light* OBJ_fn_pstGetLight(const OBJ_cl_GameObject* poObject);
// Attaching an object created for the AI to a light lists the light object
// in the current world's list of light objects (OBJ_st_WorldServices);
// detaching it takes it out.

// ---- Effect sets -----------------------------------------------------------------------
void OBJ_fn_vAttachEffectSet(OBJ_cl_GameObject* poObject, GFX_st_EffectSet* pstSet);
void OBJ_fn_vRebindEffectSet(OBJ_cl_GameObject* poObject);
void OBJ_fn_vRestartEffectSetWithLights(OBJ_cl_GameObject* poObject);
void OBJ_fn_vReleaseEffectComponents(OBJ_cl_GameObject* poObject);
// Fade 1.0 up to 5.0 from P, 0.0 from 40.0, linear between.
void OBJ_fn_vFadeEffectByDistance(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstPoint,
                                  GFX_st_EffectSet* pstSet);
void OBJ_fn_vSetEffectFade(GFX_st_EffectSet* pstSet, float fValue);
