#pragma once
// Scratch files of the string-table fuzz targets.
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/text/TXT.h"

namespace textfuzzkit {

// A path in the temporary folder, unique to this process.
inline std::string scratch(const char* name) {
    static const std::string prefix =
        (std::filesystem::temp_directory_path() / ("kolm-fuzz-" + std::to_string(std::random_device()()))).string();
    return prefix + "-" + name;
}

inline void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Keeps the expected complaints off the output.
inline void quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    DBG_fn_vSetErrorsQuiet(true);
    STR_fn_vSetMessageCallback(nullptr);
}

}  // namespace textfuzzkit
