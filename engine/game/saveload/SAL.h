#pragma once
// Saved games and the user profile: the save and load manager, save file, profile and paths.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/saveload/detail/SAL_Manager.h"
#include "engine/game/saveload/detail/SAL_Paths.h"
#include "engine/game/saveload/detail/SAL_Profile.h"
#include "engine/game/saveload/detail/SAL_SaveFile.h"
