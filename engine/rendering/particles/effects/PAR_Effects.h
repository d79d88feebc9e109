#pragma once
// The visual effects with the rendering layer's stages: particle and trail buffers, emitters, records and parameters,
// impacts, motion history and dust buffers.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/particles/effects/detail/DFX_DustBuffers.h"
#include "engine/rendering/particles/effects/detail/GFX_MotionHistory.h"
#include "engine/rendering/particles/effects/detail/IMP_ImpactManager.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"
#include "engine/rendering/particles/effects/detail/PAR_ShaderSet.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/rendering/particles/effects/detail/PAR_VertexRings.h"
#include "engine/rendering/particles/effects/detail/TRL_Segments.h"
#include "engine/rendering/particles/effects/detail/TRL_Trail.h"
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"
