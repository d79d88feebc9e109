#include "tests/kit/Kit.h"
