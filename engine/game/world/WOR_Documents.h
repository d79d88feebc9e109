#pragma once
// The XML document registry and the world includes.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_XmlDocument.h"
