#pragma once
// Texture streaming of a world's ground: the grid, its cells and the module.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "engine/rendering/streaming/detail/STX_Cell.h"
#include "engine/rendering/streaming/detail/STX_Module.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"
