/* Declares d(); whoever calls it must link a definition. */
int d();
