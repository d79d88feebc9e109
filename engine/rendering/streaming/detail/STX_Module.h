#pragma once
// The streaming module's entries used by the program's start, stop and
// relocation.
#include <cstdint>

// Registers the loaders of the grid (20659) and of the cell packs (21091);
// called by the world module's start.
void STX_fn_vRegisterLoaders();
// After a heap compaction: the module's list of live grids (the grids
// themselves are relocated by the worlds that hold them).
void STX_fn_vRelocateModule();
