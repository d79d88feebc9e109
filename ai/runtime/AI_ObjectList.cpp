#include "ai/runtime/AI_ObjectList.h"

BAS_st_Array<OBJ_cl_GameObject*> AI_g_stObjectList;

void AI_fn_vAppendObject(BAS_st_Array<OBJ_cl_GameObject*>* list, OBJ_cl_GameObject* const* object) {
    BAS_fn_ulPushValue(list, object);
}

void AI_fn_vFreeObjectList() { BAS_fn_vFreeArray(&AI_g_stObjectList); }
