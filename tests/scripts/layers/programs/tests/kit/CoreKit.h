#pragma once
#include "lib/core/core.h"
#include "lib/extra/extra.h"
