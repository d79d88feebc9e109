#pragma once
// The bigfile: its reader and directory, the overlapped read queue and the loader with its records.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/LOA_LoadContext.h"
#include "engine/foundation/bigfile/detail/LOA_Loader.h"
#include "engine/foundation/bigfile/detail/LOA_Record.h"
