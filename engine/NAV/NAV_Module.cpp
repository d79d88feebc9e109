/*
 * A reset with an empty body: calling it changes no state.
 */
#include "engine/NAV/NAV_Module.h"

void NAV_fn_vReset() {}
