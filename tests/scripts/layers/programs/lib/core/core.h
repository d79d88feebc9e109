#pragma once
#include "lib/base/base.h"
