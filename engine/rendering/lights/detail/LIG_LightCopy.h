#pragma once
// Copy of a light record (LIG_fn_vCopyLight, declared with the record) and
// the copy of its day keys.
#include "engine/rendering/lights/detail/LIG_Light.h"
