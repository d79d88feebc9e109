#pragma once
// Lights: the light record and its file format, the light table and snapshots, ambient cubes, cube-map sets, shadow
// projection and the light services.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/lights/detail/LIG_AmbientCube.h"
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/rendering/lights/detail/LIG_LightCopy.h"
#include "engine/rendering/lights/detail/LIG_LightExtra.h"
#include "engine/rendering/lights/detail/LIG_LightExtraLoad.h"
#include "engine/rendering/lights/detail/LIG_LightRecord.h"
#include "engine/rendering/lights/detail/LIG_LightSnapshot.h"
#include "engine/rendering/lights/detail/LIG_RunReport.h"
#include "engine/rendering/lights/detail/LIG_Services.h"
#include "engine/rendering/lights/detail/LIG_ShadowProjection.h"
