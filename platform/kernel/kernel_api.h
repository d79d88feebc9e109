#pragma once
// The kernel layer: virtual memory, locks, threads and time, files and ini profiles, processes, library loading, the
// registry and COM.
// Other modules include this face; the headers it gathers are the module's own.
#include "platform/kernel/detail/com.h"
#include "platform/kernel/detail/com_calls.h"
#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/ini.h"
#include "platform/kernel/detail/kernel.h"
#include "platform/kernel/detail/library.h"
#include "platform/kernel/detail/process.h"
#include "platform/kernel/detail/registry.h"
#include "platform/kernel/detail/vm.h"
