#pragma once
// Shaders, their compilation and handles, the time-of-day environments, ambient cubes, the noise table and waves.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/driver/detail/GDRV_AmbientCube.h"
#include "engine/rendering/driver/detail/GDRV_Environment.h"
#include "engine/rendering/driver/detail/GDRV_NoiseTable.h"
#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "engine/rendering/driver/detail/GDRV_Waves.h"
