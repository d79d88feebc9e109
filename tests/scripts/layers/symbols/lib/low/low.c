/* Defines low_f() with external linkage, so other C files can link to it. */
int low_f(void) { return 1; }
