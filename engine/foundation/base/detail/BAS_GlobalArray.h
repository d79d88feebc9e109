#pragma once
// A process-wide growable array whose block is given back when the program
// exits: declare it at namespace scope (or as a function-local static) and
// use it as any BAS_st_Array.
//
//     BAS_st_GlobalArray<uint32_t> g_aulPendingKeys;
//     BAS_fn_ulPushValue(&g_aulPendingKeys, &key);
//
// It starts all zero before any code runs (constant initialisation) and its
// release is registered with the run-time library's exit processing when it
// is initialised, so the releases run after main returns, in the reverse order
// of registration, interleaved with the other exit registrations of the
// engine. The release frees the block on the engine heap (under the
// allocation mutex) and zeroes the three fields.
#include "engine/foundation/base/detail/BAS_Array.h"

template <class T>
struct BAS_st_GlobalArray : BAS_st_Array<T> {
    constexpr BAS_st_GlobalArray() : BAS_st_Array<T>{{nullptr, 0, 0}} {}
    ~BAS_st_GlobalArray() { BAS_fn_vFreeArray(this); }
    BAS_st_GlobalArray(const BAS_st_GlobalArray&) = delete;
    BAS_st_GlobalArray& operator=(const BAS_st_GlobalArray&) = delete;
};
