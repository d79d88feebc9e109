#pragma once
// Geometry: shape records, boxes, triangles, outlines and their builder, overlaps, pointer lists and disc trees.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/geometry/detail/GEO_Array.h"
#include "engine/foundation/geometry/detail/GEO_Box.h"
#include "engine/foundation/geometry/detail/GEO_CircleView.h"
#include "engine/foundation/geometry/detail/GEO_DiscTree.h"
#include "engine/foundation/geometry/detail/GEO_EdgeFan.h"
#include "engine/foundation/geometry/detail/GEO_OrientedBox.h"
#include "engine/foundation/geometry/detail/GEO_Outline.h"
#include "engine/foundation/geometry/detail/GEO_OutlineBuilder.h"
#include "engine/foundation/geometry/detail/GEO_Overlap.h"
#include "engine/foundation/geometry/detail/GEO_PointerList.h"
#include "engine/foundation/geometry/detail/GEO_ShapeSurface.h"
#include "engine/foundation/geometry/detail/GEO_Shapes.h"
#include "engine/foundation/geometry/detail/GEO_Triangle.h"
