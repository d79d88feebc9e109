// Removed once the first base service lands.
