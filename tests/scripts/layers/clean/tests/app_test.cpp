// base comes with core's PUBLIC link.
#include "lib/base/base.h"
#include "lib/core/core.h"
#include <gtest/gtest.h>
