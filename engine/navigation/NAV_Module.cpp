/*
 * The reset entry has an empty body, so calling it changes nothing.
 */
#include "engine/navigation/NAV_Module.h"

void NAV_fn_vReset() {}
