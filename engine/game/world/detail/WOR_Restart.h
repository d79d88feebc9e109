#pragma once
// The restart of a world: its objects go back to the state they were loaded
// in, the objects created at run time leave it, its tables are compacted,
// its sub-worlds come back to the initial set and, for a main world, the
// modules' per-world state is reset. Main thread, between frames (or the
// world start, before the first frame of the world).
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct WOR_cl_World;

// (world, argument handed to the objects' and the AI's reset, restore-includes flag)
void WOR_fn_vRestartWorld(WOR_cl_World* world, uint32_t argument, uint8_t restoreIncludes);
// The modules' per-world state (timer, deferred material changes, global key
// lists, physics, the world module's flags, animation batches, channel
// blocks, graph tables and queued requests, sequences, 2D collision,
// rendering, the outline builder, force feedback, the curve table,
// navigation, joint controllers, game sound, the AI), in that order.
void WOR_fn_vResetModulesForRestart(uint32_t argument);
// A main world's included and loaded sub-worlds back to its initial ones:
// the keys it includes stay included (loaded again when missing), its other
// initial keys stay loaded, every other sub-world but those of kind 3 goes.
void WOR_fn_vRestoreIncludedWorlds(WOR_cl_World* world);

// ---- Key arrays ------------------------------------------------------------------------
// Appends the other array's keys.
void WOR_fn_vAppendKeyArray(BAS_st_Array<uint32_t>* array, const BAS_st_Array<uint32_t>* other);
// Writes count keys at a position, growing the count (and the room) as needed.
void WOR_fn_vWriteKeysAt(BAS_st_Array<uint32_t>* array, uint32_t position, uint32_t count, const uint32_t* source);
// Sets the count, growing the room as needed (new keys are 0xFFFFFFFF).
void WOR_fn_vSetKeyCount(BAS_st_Array<uint32_t>* array, uint32_t count);
