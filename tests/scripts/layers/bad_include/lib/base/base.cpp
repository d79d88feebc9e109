#include "lib/base/base.h"
// A nested module folder is not part of its parent.
#include "lib/base/startup/startup.h"
int BaseValue() { return 1; }
