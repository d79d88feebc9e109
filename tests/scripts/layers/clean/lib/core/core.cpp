/*
 * Computes CoreValue() as one more than BaseValue(): 1 + 1 = 2.
 */
#include "core.h"
int CoreValue() { return BaseValue() + 1; }
