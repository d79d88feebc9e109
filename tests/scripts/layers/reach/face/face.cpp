#include "face/detail/other.h"
