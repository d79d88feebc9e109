/*
 * Vets an input path by its file status, then reads the file whole in blocks under the same size
 * limit.
 */
#include "tools/toolio/ToolInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace toolio {

bool checkInput(const std::string& path, std::string* why, uint64_t limit) {
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *why = errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "it is a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        *why = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}

bool readInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* why, uint64_t limit) {
    bytes->clear();
    // The check comes before fopen because opening a pipe for reading can block until a writer
    // appears.
    if (!checkInput(path, why, limit)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *why = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // The file may grow while it is read: the limit holds all the same.
        if (bytes->size() + n > limit) {
            tooLarge = true;
            break;
        }
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    // The error flag must be read before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge) *why = "larger than " + std::to_string(limit) + " bytes";
    else if (failed) *why = "read error";
    // On failure *bytes may keep the part already read, so callers must go by the result.
    return !tooLarge && !failed;
}

}  // namespace toolio
