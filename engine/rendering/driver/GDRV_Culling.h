#pragma once
// Frustums and occlusion sets.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/driver/detail/GDRV_Frustum.h"
#include "engine/rendering/driver/detail/GDRV_FrustumSse.h"
#include "engine/rendering/driver/detail/GDRV_OcclusionSet.h"
