#pragma once
// The start of a physics fuzz target that reads records through a loader.
#include <cstdint>
#include <vector>

#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"

namespace physfuzzkit {

// Starts the quiet loader context, registers `loader` for `type` and opens
// a bigfile of `entries` named after the target; the entry of `key`, or -1
// when the bigfile could not be opened. Called once, from the first input.
inline int32_t openLoaderEntry(const char* name, uint16_t type, LOA_tdpfn_Loader loader,
                               const std::vector<bigbuild::Entry>& entries, uint32_t key) {
    bigfilekit::startFuzzLoader();
    LOA_fn_lRegisterLoader(type, loader);
    return bigfilekit::openFuzzBigfile(name, entries, key);
}

}  // namespace physfuzzkit
