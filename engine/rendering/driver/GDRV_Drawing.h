#pragma once
// Drawing through the driver: draw elements and reports, frame lists, the render sort, render states and targets, the
// screen fade, text and scratch.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/driver/detail/GDRV_DrawElement.h"
#include "engine/rendering/driver/detail/GDRV_DrawReport.h"
#include "engine/rendering/driver/detail/GDRV_FrameLists.h"
#include "engine/rendering/driver/detail/GDRV_RenderSort.h"
#include "engine/rendering/driver/detail/GDRV_RenderStates.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_RendererScratch.h"
#include "engine/rendering/driver/detail/GDRV_RendererUtilities.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_TextContext.h"
