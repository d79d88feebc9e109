#pragma once
#include "face/detail/deeper.h"
