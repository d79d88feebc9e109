#include <vector>
#include <lib/base/base.h>
#include <app/missing.h>
#include "lib/base/base.h"
