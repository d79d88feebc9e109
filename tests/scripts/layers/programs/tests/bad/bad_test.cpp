#include "local.h"
#include "lib/extra/extra.h"
#include "tests/kit/Kit.h"
#include "tests/kit/CoreKit.h"
