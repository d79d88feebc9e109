#pragma once
// The AI module's list of objects to run: filled by the world side before a
// world request (restart, exclusion) so that the objects running AI code are
// known while their world changes.
#include "engine/base/BAS_Array.h"

struct OBJ_cl_GameObject;

extern BAS_st_Array<OBJ_cl_GameObject*> AI_g_stObjectList;

// Appends the object (growth rule of the growable arrays).
void AI_fn_vAppendObject(BAS_st_Array<OBJ_cl_GameObject*>* list, OBJ_cl_GameObject* const* object);
// Frees the list's storage (module stop).
void AI_fn_vFreeObjectList();
