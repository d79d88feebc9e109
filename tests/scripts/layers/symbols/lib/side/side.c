/* Defines side_f(), which returns 2 and calls nothing else. */
int side_f(void) { return 2; }
