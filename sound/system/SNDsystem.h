#pragma once
// The sound engine's system layer: block memory, containers, lists, strings, observers and occlusion.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/system/detail/SNDblockmem.h"
#include "sound/system/detail/SNDcontainer.h"
#include "sound/system/detail/SNDcstring.h"
#include "sound/system/detail/SNDlist.h"
#include "sound/system/detail/SNDobserver.h"
#include "sound/system/detail/SNDocclusion.h"
