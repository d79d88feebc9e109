#pragma once
// What the world gives the renderer: the quadtree, viewports, draw lists and commands, special effects, static groups
// and vegetation.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/game/world/detail/GFX_CrossViewportInfo.h"
#include "engine/game/world/detail/GFX_WorldDrawCommands.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "engine/game/world/detail/WOR_EffectsStep.h"
#include "engine/game/world/detail/WOR_StaticGroups.h"
#include "engine/game/world/detail/WOR_Vegetation.h"
#include "engine/game/world/detail/WOR_Viewports.h"
