#include "engine/animation/ACT_Services.h"

ACT_st_Services ACT_g_stServices = {};
