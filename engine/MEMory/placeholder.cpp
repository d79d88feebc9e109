// Removed once the heap lands.
