#pragma once
// Activation, visibility and the object tables of a world.
//
// Every frame the current world decides which objects are active (their
// components run) and which are visible (they are drawn), and regroups them
// into buckets that later frame tasks walk. Objects move between the tables
// only when an incremental pass re-examines them: each pass covers a fixed
// share of its table per frame and compacts the holes it walks over, so the
// cost per frame is bounded and a table is never reordered under a reader.
//
// An object's table-state byte names its activation list (low nibble: 0xE
// active, 0 inactive, 0xF never active) and its visibility list (high nibble:
// 0xE visible, 0 to 2 the hidden bands, farthest first, 0xF never visible);
// its two 16-bit indices give its entry in them.
#include <cstdint>

#include "engine/game/world/detail/WOR_World.h"

// Shares of a table that each pass re-examines per frame, in percent.
constexpr uint32_t WOR_k_RateActive = 100;
constexpr uint32_t WOR_k_RateInactive = 100;
constexpr uint32_t WOR_k_RateNeverActive = 2;
constexpr uint32_t WOR_k_RateVisible = 34;
constexpr uint32_t WOR_k_RateBand2 = 10;
constexpr uint32_t WOR_k_RateBand1 = 5;
constexpr uint32_t WOR_k_RateBand0 = 2;
constexpr uint32_t WOR_k_RateNeverVisible = 2;

// The category and visible buckets are numbered in record/WOR_Record.h.

// Set when a deletion was put off by one pass: an object marked for deletion
// is in its last frame. The AI's menu update clears it at its end.
extern uint8_t WOR_g_bObjectDeletionPending;
uint8_t* WOR_fn_pucObjectDeletionPending();
// The current world's hold flag; false without a current world.
bool WOR_fn_bIsCurrentWorldHeld();

// One incremental pass over a table; the action sees each live entry and
// answers whether it stays in the table (it marks its entry a hole when not).
// `pairs` gives the entry size, `visibilityIndex` the object index the table
// keeps current. Exposed for the tests of the pass arithmetic.
using WOR_tdpfn_PassAction = bool (*)(WOR_cl_World* world, OBJ_cl_GameObject* object, void* context);
void WOR_fn_vRunTablePass(WOR_cl_World* world, WOR_st_ObjectTable* table, bool pairs, bool visibilityIndex,
                          uint32_t percent, WOR_tdpfn_PassAction action, void* context);

void WOR_fn_vComputeActivation(WOR_cl_World* world);
void WOR_fn_vUpdateGameObjectTable(WOR_cl_World* world);
void WOR_fn_vUpdateAIObjectTable(WOR_cl_World* world);
void WOR_fn_vDeleteGameObjects(WOR_cl_World* world);
void WOR_fn_vUpdateAABoxes(WOR_cl_World* world);
void WOR_fn_vUpdateCameraRecords(WOR_cl_World* world);
void WOR_fn_vVisibility();
void WOR_fn_vUpdateVisibleTables();
void WOR_fn_vActivateObject(WOR_cl_World* world, OBJ_cl_GameObject* object);
void WOR_fn_vDeactivateObject(OBJ_cl_GameObject* object, WOR_cl_World* world);
void WOR_fn_vChangeObjectTableState(WOR_cl_World* world, OBJ_cl_GameObject* object, uint16_t previousStatus,
                                    uint8_t fade);
void WOR_fn_vRebuildActivationTables(WOR_cl_World* world);
void WOR_fn_vRebuildVisibilityTables(WOR_cl_World* world);
void WOR_fn_vFullRefresh();
void WOR_fn_vRefreshCachedIdentities(WOR_cl_World* world);
void WOR_fn_vFreezeWorld(WOR_cl_World* world, uint8_t on, OBJ_cl_GameObject* object, uint32_t mask);
void WOR_fn_vAddFreezeEntry(WOR_cl_World* world, uint8_t stop, OBJ_cl_GameObject* object, uint8_t second);
uint32_t WOR_fn_ulMarkViewportDrawn(WOR_cl_World* world, const GFX_st_View* view);
void WOR_fn_vSetViewportDrawn(WOR_cl_World* world, uint8_t index);
void WOR_fn_vClearTaskTables(WOR_cl_World* world);
void WOR_fn_vActivationStep(WOR_cl_World* world);

// Entering and leaving the world's tables (the object side of a world).
// Activity slot 0xE or 0; visibility slot 0xE or 0 to 2.
void WOR_fn_vAddGameObject(WOR_cl_World* world, OBJ_cl_GameObject* object, uint8_t activity, uint8_t visibility);
void WOR_fn_vRemoveGameObject(OBJ_cl_GameObject* object, WOR_cl_World* world);
// Objects that take part in the visibility lists: a visual, particles or an effect set.
constexpr uint32_t WOR_k_VisibleKinds = 0x10020008;
