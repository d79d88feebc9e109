#pragma once
// The Direct3D 9 driver: the driver record, device start-up and binding, video settings, colours and the renderer's
// globals, context and services.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/driver/detail/GDRV_Colour.h"
#include "engine/rendering/driver/detail/GDRV_DeviceBinding.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_RenderServices.h"
#include "engine/rendering/driver/detail/GDRV_RendererContext.h"
#include "engine/rendering/driver/detail/GDRV_RendererGlobals.h"
#include "engine/rendering/driver/detail/GDRV_VideoSettings.h"
