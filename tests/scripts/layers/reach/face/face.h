#pragma once
#include "face/detail/part.h"
