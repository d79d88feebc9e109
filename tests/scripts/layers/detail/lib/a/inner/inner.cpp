/*
 * Implements inner() by calling a_private() through the enclosing folder's detail header.
 */
#include "lib/a/a.h"
#include "lib/a/detail/x.h"
int inner(void) { return a_private(); }
