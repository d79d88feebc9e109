#pragma once
// The effect draws of a view: the screen sprites (not built yet: they draw
// nothing), and the effect components' dispatch, kind lists and opaque
// effects (GDRV_EffectComponents).
#include <cstdint>

#include "engine/GraphicDRiVer/Renderer/GDRV_EffectComponents.h"

struct GDRV_st_RendererContext;

void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext* pstContext);
