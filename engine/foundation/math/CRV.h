#pragma once
// Curve values and key curves.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/math/detail/CRV_KeyCurve.h"
#include "engine/foundation/math/detail/CRV_Value.h"
