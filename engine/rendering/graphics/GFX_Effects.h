#pragma once
// Effect components, resources and sets, post-processing, waves and text visuals.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/graphics/detail/GFX_EffectComponent.h"
#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/rendering/graphics/detail/GFX_EffectSet.h"
#include "engine/rendering/graphics/detail/GFX_PostProcess.h"
#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/rendering/graphics/detail/GFX_TextVisual.h"
#include "engine/rendering/graphics/detail/GFX_Waves.h"
