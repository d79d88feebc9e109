// Tests are not a module and are not checked.
#include "lib/base/startup/startup.cpp"
