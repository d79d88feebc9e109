/*
 * Returns a_private() as the exit code, reaching into lib/a's detail folder.
 */
#include "lib/a/detail/x.h"
int main(void) { return a_private(); }
