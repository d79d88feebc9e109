#pragma once
// Writers of the effects' stored forms (dust emitters, effect parameters and resources, trails), for the tests and
// the data builders.
// Other modules include this face; the headers it gathers are the module's own.
#include "tools/effect_writers/detail/DustWriter.h"
#include "tools/effect_writers/detail/EffectParamsWriter.h"
#include "tools/effect_writers/detail/EffectResourceWriter.h"
#include "tools/effect_writers/detail/TrailWriter.h"
