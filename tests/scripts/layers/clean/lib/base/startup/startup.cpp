// The start-up sits above base and core although it lives in base's folder.
#include "lib/base/base.h"
#include "lib/core/core.h"
int StartupValue() { return BaseValue() + CoreValue(); }
