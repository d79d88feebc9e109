#pragma once
// Writers of AI data for the tests and the data builders: node programs, models, cameras, lights, collision, physics
// and the sample.
// Other modules include this face; the headers it gathers are the module's own.
#include "tools/ai_writers/detail/AI_CameraWriter.h"
#include "tools/ai_writers/detail/AI_CollisionWriter.h"
#include "tools/ai_writers/detail/AI_LightWriter.h"
#include "tools/ai_writers/detail/AI_ModelWriter.h"
#include "tools/ai_writers/detail/AI_NodeWriter.h"
#include "tools/ai_writers/detail/AI_PhysicsWriter.h"
#include "tools/ai_writers/detail/AI_SampleWriter.h"
