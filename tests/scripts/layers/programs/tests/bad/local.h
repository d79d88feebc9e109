#pragma once
#include "lib/core/core.h"
