#pragma once
// DirectSound 8 and EAX: sound devices and buffers in memory, their values and the EAX property sets.
// Other modules include this face; the headers it gathers are the module's own.
#include "platform/dsound/detail/dsound.h"
#include "platform/dsound/detail/eax.h"
