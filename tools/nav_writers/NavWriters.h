#pragma once
// Writers of navigation data (navshapes, the navigation-object section of game-object records) for the tests and the
// data builders.
// Other modules include this face; the headers it gathers are the module's own.
#include "tools/nav_writers/detail/NavObjectWriter.h"
#include "tools/nav_writers/detail/NavshapeWriter.h"
