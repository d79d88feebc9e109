/*
 * Starts the object table before the extension pool and closes them in reverse.
 */
#include "engine/objects/OBJ_Module.h"

#include "engine/objects/OBJ_GameObject.h"

void OBJ_fn_vInitModule() {
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
}

void OBJ_fn_vCloseModule() {
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
}
