/* Defines top_g(), which returns 0 and needs no other library, unlike top_f(). */
int top_g(void);
int top_g(void) { return 0; }
