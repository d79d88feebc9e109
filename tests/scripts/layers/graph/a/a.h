/* Declares a() and includes nothing, so it adds no dependency. */
int a();
