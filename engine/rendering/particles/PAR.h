#pragma once
// Particle systems of game objects: models, components, instances, emit shapes, draw records, the camera, the
// services and the world's dust.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/particles/detail/DFX_DustTask.h"
#include "engine/rendering/particles/detail/DFX_WorldParticles.h"
#include "engine/rendering/particles/detail/PAR_Camera.h"
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"
#include "engine/rendering/particles/detail/PAR_EmitShapes.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/rendering/particles/detail/PAR_SystemInstance.h"
#include "engine/rendering/particles/detail/PAR_SystemModel.h"
