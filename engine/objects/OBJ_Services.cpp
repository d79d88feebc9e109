#include "engine/objects/OBJ_Services.h"

OBJ_st_WorldServices OBJ_g_stWorldServices{};
