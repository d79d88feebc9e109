/*
 * Recognises a lone help flag and prints usage text to the stream that fits the case, returning
 * the exit code.
 */
#include "tools/toolio/detail/ToolUsage.h"

#include <cstdio>
#include <cstring>

namespace toolio {

bool asksForHelp(int argc, char** argv) {
    // argc counts the program name, so 2 means exactly one argument.
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

int printHelp(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

int usageError(const char* tool, const char* usage, const char* why) {
    if (why && *why) std::fprintf(stderr, "%s: %s\n", tool, why);
    std::fputs(usage, stderr);
    return kUsageExit;
}

}  // namespace toolio
