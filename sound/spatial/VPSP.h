#pragma once
// Sound propagation through zones and portals: the propagation manager, its paths and the zone-visibility interface
// and objects.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/spatial/detail/VPSP_Manager.h"
#include "sound/spatial/detail/VPSP_Paths.h"
#include "sound/spatial/detail/VPVS_Interface.h"
#include "sound/spatial/detail/VPVS_Objects.h"
