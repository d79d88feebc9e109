#pragma once
// Visuals and view components of game objects: visuals and their instances, requests, sources and fades, views,
// object records and copies.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/graphics/detail/GFX_ObjectCopy.h"
#include "engine/rendering/graphics/detail/GFX_ObjectRecord.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/GFX_VisualFade.h"
#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"
#include "engine/rendering/graphics/detail/GFX_VisualRequest.h"
#include "engine/rendering/graphics/detail/GFX_VisualSource.h"
