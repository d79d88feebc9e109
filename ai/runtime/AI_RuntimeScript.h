#pragma once
// The AI interpreter: its arrays, variables, messages, events, reactions, tracks and waits, the string pool and the
// menu calls.
// Other modules include this face; the headers it gathers are the module's own.
#include "ai/runtime/detail/AI_Array.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Reaction.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "ai/runtime/detail/AI_Wait.h"
