/*
 * Adds up the three other libraries' results and the text's length: "ab" gives 1 + 1 + 2 + 2 = 6;
 * s must not be null.
 */
#include <string.h>
int low_f(void);
int mid_f(void);
int side_f(void);
int top_f(const char *s);
int top_f(const char *s) { return mid_f() + low_f() + side_f() + (int)strlen(s); }
