/*
 * Defines the service table, whose pointers start out null.
 */
#include "engine/GraphicDRiVer/PAR/PAR_Services.h"

PAR_st_Services PAR_g_stServices = {};
