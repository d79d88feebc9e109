/* Returns 0 at once and refers to neither of the type info symbols. */
int main(void) { return 0; }
