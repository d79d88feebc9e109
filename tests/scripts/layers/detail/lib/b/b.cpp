/*
 * Implements b() by calling a(), and includes lib/a's detail header from outside lib/a.
 */
#include "lib/a/a.h"
#include "lib/a/detailed.h"
#include "lib/a/detail/x.h"
int b(void) { return a(); }
