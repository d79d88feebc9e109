/*
 * Implements LowValue() as a constant 1, while including a header from high.
 */
#include "low/low.h"
#include "high/high.h"
int LowValue() { return 1; }
