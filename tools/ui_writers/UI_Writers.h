#pragma once
// Writers of UI packages, fonts and play scripts for the tests, the fuzz seeds and the package tool.
// Other modules include this face; the headers it gathers are the module's own.
#include "tools/ui_writers/detail/UI_FontWriter.h"
#include "tools/ui_writers/detail/UI_PackageWriter.h"
#include "tools/ui_writers/detail/UI_PlayScript.h"
