#pragma once
// Release of a world. A world is held by reference count; when the last
// holder lets it go it is released in three steps that the world manager can
// spread over frames: the reference-count release (everything but the
// objects of the all-objects table, the tables' blocks and the record), the
// release of those objects under a time budget, and the final freeing.
#include <cstdint>

#include "engine/game/world/detail/WOR_World.h"

// Budget of the at-once release, in milliseconds.
constexpr float WOR_k_ReleaseAtOnceBudget = 36000000.0f;
// Objects of the all-objects table released between two looks at the clock.
constexpr uint32_t WOR_k_ReleaseBatch = 10;
// What one batch counts as against the budget when the game runs in fixed
// steps (milliseconds).
constexpr float WOR_k_FixedStepBatchMs = 0.25f;

// Lowers the reference count; at zero releases what the world owns except
// the objects of its all-objects table, the tables' blocks and the record.
// True when the count reached zero; a world that nobody held (count 0) is
// released as well, rather than wrapping its count.
bool WOR_fn_vReleaseWorld(WOR_cl_World* world, uint8_t resetAnimation);
// Releases the objects of the all-objects table from its end, in batches of
// ten, while the budget (milliseconds) allows another batch. True while
// objects remain.
bool WOR_fn_vReleaseObjectsTimed(WOR_cl_World* world, float budgetMs);
// Frees the tables and buffers of a released world, then the record.
void WOR_fn_vClearObjectLists(WOR_cl_World* world);
// The three steps in one call.
void WOR_fn_vReleaseWorldAtOnce(WOR_cl_World* world, uint8_t resetAnimation);
// Empties the object tables, releasing the references they hold; the blocks stay.
void WOR_fn_vReleaseObjectTables(WOR_cl_World* world);
void WOR_fn_vForgetWorldAddresses(WOR_cl_World* world);
void WOR_fn_vResetWorldModules();
