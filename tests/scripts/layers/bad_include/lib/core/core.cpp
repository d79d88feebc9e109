/*
 * Implements CoreValue() by passing on the result of BaseValue(), which is 1.
 */
#include "lib/core/core.h"
#include "lib/base/base.h"
int CoreValue() { return BaseValue(); }
