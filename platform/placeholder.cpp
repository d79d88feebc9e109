// Removed once the kernel layer lands.
