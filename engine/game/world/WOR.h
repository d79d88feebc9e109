#pragma once
// Worlds and the world manager: the world, its loaders, tables, activation, refresh, release and saved games.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Module.h"
#include "engine/game/world/detail/WOR_Refresh.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_SavedGame.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldDynamics.h"
#include "engine/game/world/detail/WOR_WorldKeyList.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
