/*
 * Defines the shared service table, whose entries all start null.
 */
#include "engine/navigation/NAV_Services.h"

NAV_st_WorldServices NAV_g_stWorldServices{};
