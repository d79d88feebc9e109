#pragma once
// A bigfile built by the test and opened as the reader's, for the tests and
// fuzz targets of record loaders. Header only: the program links
// engine_bigfile and tools_bigfile itself.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace bigfilekit {

// Entry payloads: repeatable random bytes, and a text that packs well.
inline std::vector<uint8_t> randomBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(kit::rng()());
    return bytes;
}

inline std::vector<uint8_t> textBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>("the bigfile payload "[i % 20]);
    return bytes;
}

// An entry of that type whose payload is four zero bytes (or the bytes given).
inline bigbuild::Entry typedEntry(uint32_t key, uint16_t type, std::vector<uint8_t> payload = {0, 0, 0, 0}) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = std::move(payload);
    return e;
}

// Builds a bigfile of `entries` at `path`, opens it as the reader's and reads
// its directory.
inline bool openBigfile(const std::string& path, const std::vector<bigbuild::Entry>& entries) {
    return bigbuild::writeFile(path, bigbuild::build(entries).bytes) && BIG_fn_bOpenRead(path.c_str()) &&
           BIG_fn_bReadDirectory();
}

// The same for a fuzz target: the file goes once the directory is in memory.
// Answers the index of `key`, or -1 when anything failed.
inline int32_t openFuzzBigfile(const char* name, const std::vector<bigbuild::Entry>& entries, uint32_t key) {
    const std::string path =
        "/tmp/kolm-fuzz-" + std::string(name) + "-" + std::to_string(std::random_device{}()) + ".big";
    const bool open = openBigfile(path, entries);
    std::remove(path.c_str());
    return open ? BIG_fn_lFindKey(BIG_g_pstReader, key) : -1;
}

// The next entry read returns these bytes instead of reading the file;
// (nullptr, 0) takes them back.
inline void handOverEntryData(const uint8_t* data, size_t size) {
    BIG_g_pstReader->m_pvHandedOverData = const_cast<uint8_t*>(data);
    BIG_g_pstReader->m_ulHandedOverSize = static_cast<uint32_t>(size);
}

// What a fuzz target of record loaders starts with, once: errors kept off
// the output, the scratch area and a loader context.
inline void startFuzzLoader() {
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
}

// Runs a record loader with `data` as the data of `entry`; whatever the
// loader did not read is taken back.
inline void* loadHandedOver(LOA_tdpfn_Loader loader, int32_t entry, const uint8_t* data, size_t size,
                            uintptr_t user = 0) {
    handOverEntryData(data, size);
    void* record = loader(entry, LOA_st_LoadContext{user});
    handOverEntryData(nullptr, 0);
    return record;
}

}  // namespace bigfilekit
