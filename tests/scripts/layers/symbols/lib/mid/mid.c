/* Implements mid_f() through low_f(), declared by hand here and resolved by the linker. */
int low_f(void);
int mid_f(void);
int mid_f(void) { return low_f(); }
