// base through core's PUBLIC link, the kit through its library.
#include "lib/base/base.h"
#include "lib/core/core.h"
#include "tests/kit/Kit.h"
