#pragma once
// Threads, the thread count, the timer, the profiler, the AI lock and the frame messages.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/base/detail/BAS_AILock.h"
#include "engine/foundation/base/detail/BAS_FrameMessages.h"
#include "engine/foundation/base/detail/PRF_Profiler.h"
#include "engine/foundation/base/detail/THR_Thread.h"
#include "engine/foundation/base/detail/THR_ThreadCount.h"
#include "engine/foundation/base/detail/TIM_Timer.h"
