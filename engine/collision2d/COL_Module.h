#pragma once
// The collision module's start and stop: Sweep and Prune, quadtree, contact
// arrays and their loaders.

void COL_fn_vInitModule();
void COL_fn_vCloseModule();
