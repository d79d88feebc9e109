#pragma once
// What the rendering of graphics uses: device state, display, render and world settings, draw commands and helpers,
// render targets, light lists and queue keys.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/graphics/detail/GDRV_QueueKeys.h"
#include "engine/rendering/graphics/detail/GFX_DeviceState.h"
#include "engine/rendering/graphics/detail/GFX_DisplaySettings.h"
#include "engine/rendering/graphics/detail/GFX_Draw2D.h"
#include "engine/rendering/graphics/detail/GFX_DrawCommand.h"
#include "engine/rendering/graphics/detail/GFX_DrawHelpers.h"
#include "engine/rendering/graphics/detail/GFX_GridRenderRecord.h"
#include "engine/rendering/graphics/detail/GFX_LightList.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/graphics/detail/GFX_RenderSettings.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetLink.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/GFX_SafeDataWord.h"
#include "engine/rendering/graphics/detail/GFX_VideoAccess.h"
#include "engine/rendering/graphics/detail/GFX_WorldSettings.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
