/*
 * Defines the program's single texture-streaming manager, zeroed so both flags start clear.
 */
#include "engine/GraphicDRiVer/GFX/STX_Manager.h"

STX_st_Manager STX_g_stManager = {};
