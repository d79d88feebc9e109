#pragma once
// CRC-32 as zlib and PNG compute it (reflected, polynomial 0x04C11DB7,
// initial value and final inversion 0xFFFFFFFF). The shader cache checks its
// files with it.
#include <cstdint>

// Fills the process-wide table of the byte-at-a-time algorithm. Called once at
// base start-up; BAS_fn_ulCRC32 computes through zlib and does not read it.
void BAS_fn_vInitCRC32();

// CRC-32 of ulCount bytes at pvData (0 for no bytes).
uint32_t BAS_fn_ulCRC32(uint32_t ulCount, const void* pvData);
