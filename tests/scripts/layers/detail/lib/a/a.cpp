/*
 * Implements a() by forwarding to a_private(), declared in the detail folder.
 */
#include "lib/a/a.h"
#include "detail/x.h"
int a(void) { return a_private(); }
