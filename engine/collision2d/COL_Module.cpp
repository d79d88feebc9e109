/*
 * Both calls are empty, so starting or stopping changes nothing.
 */
#include "engine/collision2d/COL_Module.h"

void COL_fn_vInitModule() {}
void COL_fn_vCloseModule() {}
