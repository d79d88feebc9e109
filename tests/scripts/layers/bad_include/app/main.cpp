#include "lib/core/core.h"
// core depends on base privately: app does not see base.
#include "lib/base/base.h"
#include "../lib/base/startup/startup.h"
#include "lib/core2/util.h"
int main() { return CoreValue(); }
