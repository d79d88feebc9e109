#pragma once
// The AI's objects: models, instances, object lists and the game state.
// Other modules include this face; the headers it gathers are the module's own.
#include "ai/runtime/detail/AI_GameState.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/detail/AI_Objects.h"
