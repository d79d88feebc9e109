#pragma once
// Helpers shared by the reader's source files (not part of its interface).
#include <cstdint>

#include "platform/kernel/kernel_api.h"

// Reads exactly ulLength bytes at an absolute position of a synchronous handle.
bool BIG_fn_bReadAt(HANDLE hFile, uint64_t ullPosition, void* pvBuffer, uint32_t ulLength);
// The 32-bit key a loaded address is entered under in the address table.
uint32_t BIG_fn_ulAddressKey(const void* pvAddress);
