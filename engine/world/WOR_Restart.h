#pragma once
// The restart of a world: its objects go back to the state they were loaded
// in and the objects created at run time leave it. Main thread, between frames.
#include <cstdint>

struct WOR_cl_World;

// (world, argument handed to the objects' reset, restore-includes flag)
void WOR_fn_vRestartWorld(WOR_cl_World* world, uint32_t argument, uint8_t restoreIncludes);
