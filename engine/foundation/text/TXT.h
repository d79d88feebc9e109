#pragma once
// Text: the language setting, string blobs, text tables, and typed parameter records with their loaders.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/text/detail/LOC_Language.h"
#include "engine/foundation/text/detail/PRM_Loaders.h"
#include "engine/foundation/text/detail/PRM_Parameter.h"
#include "engine/foundation/text/detail/STR_Blob.h"
#include "engine/foundation/text/detail/TXT_TextTable.h"
