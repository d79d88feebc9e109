#pragma once
// The collision module's start, world reset and stop: Sweep and Prune,
// quadtree, contact arrays and their loaders, then the 2D disk collision's
// tables, contact context and edge links.

void COL_fn_vInitModule();
// Frees every disk and set, empties both tables, clears the response table
// and the edge links.
void COL_fn_vResetModule();
void COL_fn_vCloseModule();
// Relocation pass of the 2D collision: tables, disks, sets with their walls,
// the contact context and the edge links.
void COL_fn_vRelocateModule2D();
