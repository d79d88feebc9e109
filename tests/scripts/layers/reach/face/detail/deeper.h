#pragma once
#include "face/detail/part.h"
#include "base/base.h"
