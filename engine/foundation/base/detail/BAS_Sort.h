#pragma once
// Sorts of fixed-size records by an unsigned 32-bit key.
//
// Records are ordered by ascending key compared as unsigned values; callers
// that sort signed or float values pass a key function mapping them to
// unsigned keys of the same order. Records are moved as raw bytes.
//
// Small tables (2 to 59 records) use an exchange sort that is NOT stable;
// larger ones use a least-significant-byte-first radix sort that IS stable.
// Work areas up to 4096 bytes live on the stack, so most sorts allocate
// nothing; larger ones come from the run-time heap, and a failed allocation
// ends the program in order.
#include <cstdint>

using BAS_tdpfn_SortKey = uint32_t (*)(const void* pvRecord);

// Above this count BAS_fn_vSort switches from the exchange sort to the radix sort.
constexpr uint32_t BAS_k_SortSmallMax = 59;

// Sorts in place: nothing below 2 records, the exchange sort up to 59, the
// radix sort above.
void BAS_fn_vSort(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey);

// Exchange sort (not stable); meant for 2 to 59 records.
void BAS_fn_vSortSmall(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey);

// Stable sort by all 32 key bits (four byte passes). Note the argument order:
// count before record size.
void BAS_fn_vRadixSort(void* pvRecords, uint32_t ulCount, uint32_t ulRecordSize, BAS_tdpfn_SortKey pfnKey);

// Stable sorts by the low 8, 16 or 32 key bits (one, two or four passes).
void BAS_fn_vRadixSortKey8(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey);
void BAS_fn_vRadixSortKey16(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey);
void BAS_fn_vRadixSortKey32(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey);
