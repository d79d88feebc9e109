#pragma once
// Core services: byte streams, growable arrays, sorts, CRC-32, text and file helpers, the key hash table.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/base/detail/BAS_Array.h"
#include "engine/foundation/base/detail/BAS_CRC32.h"
#include "engine/foundation/base/detail/BAS_File.h"
#include "engine/foundation/base/detail/BAS_GlobalArray.h"
#include "engine/foundation/base/detail/BAS_Sort.h"
#include "engine/foundation/base/detail/BAS_Text.h"
#include "engine/foundation/base/detail/HASH_KeyTable.h"
#include "engine/foundation/base/detail/OBJ_Sort16.h"
