#pragma once
// The sound engine's exported C interface: errors, memory, files, threads, timers, strings, math, levels, effects and
// the game link.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/include/detail/SNDatomic.h"
#include "sound/include/detail/SNDeffect.h"
#include "sound/include/detail/SNDerror.h"
#include "sound/include/detail/SNDfile.h"
#include "sound/include/detail/SNDgamelink.h"
#include "sound/include/detail/SNDlevel.h"
#include "sound/include/detail/SNDmath.h"
#include "sound/include/detail/SNDmem.h"
#include "sound/include/detail/SNDstring.h"
#include "sound/include/detail/SNDthread.h"
#include "sound/include/detail/SNDtimer.h"
