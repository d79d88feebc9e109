/*
 * Gives the three joint-controller entry points empty bodies, so calling them changes nothing.
 */
#include "engine/animation/joints/JOC_Manager.h"

void JOC_fn_vInitModule() {}
void JOC_fn_vClearControllerSets() {}
void JOC_fn_vDeleteAllControllerSets() {}
