#pragma once
// The game-object record alone and its sound component: what the modules below the object module read and write of
// objects.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/records/object/detail/OBJ_Record.h"
#include "engine/foundation/records/object/detail/OBJ_SoundComponent.h"
