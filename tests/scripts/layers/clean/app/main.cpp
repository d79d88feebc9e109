#include "lib/core/core.h"
// base is declared too, although core links it PUBLIC.
#include "lib/base/base.h"
// #include "lib/base/startup/startup.cpp"
/* Not an include either:
#include "lib/base/startup/startup.cpp"
*/
const char* pattern = "/* not a comment */";
int main() { return CoreValue() + BaseValue(); }
