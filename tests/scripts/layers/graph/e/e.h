/* Declares e() and depends on no other header. */
int e();
