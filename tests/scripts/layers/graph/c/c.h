/* Declares c() with no include of a sibling folder. */
int c();
