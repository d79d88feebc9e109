#pragma once
// The collision module's start, world reset and stop: Sweep and Prune,
// quadtree, contact arrays and their loaders, then the 2D disk collision's
// tables, contact context and edge links.

// The broad phase, then the 2D tables (COL_fn_vInitModule); each only when absent.
void COL_fn_vStartModule();
// The 2D disk collision's tables, contact context and edge links.
void COL_fn_vInitModule();
// Frees every disk and set, empties both tables, clears the response table
// and the edge links.
void COL_fn_vResetForWorld();
void COL_fn_vStopModule();
// Relocation pass of the 2D collision: tables, disks, sets with their walls,
// the contact context and the edge links.
void COL_fn_vRelocateModule2D();
