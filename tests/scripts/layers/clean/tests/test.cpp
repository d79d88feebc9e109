// A file no program lists is not compiled, and not checked.
#include "lib/base/startup/startup.cpp"
