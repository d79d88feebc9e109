/* Declares b() only; including it twice merely repeats a declaration. */
int b();
