// ainatives: the AI module's interface, printed from the program's own native
// table, and natives called on a bare runtime.
//
//   ainatives list
//   ainatives call ID ARG... [-- ID ARG...]...
//
// Arguments: i:N (decimal or 0x hex, negative allowed), f:X, s:TEXT and
// w:TEXT (temporary pool strings), v:X,Y,Z, m: 16 floats, r:N (a zeroed
// N-byte buffer), $K (the result word of call K, counted from 1). One line
// per call: 0x<ID> and its result by the native's signature.
#include <cstdio>
#include <cstring>

#include "tools/ainatives/AI_NativeTool.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: ainatives list\n"
                 "       ainatives call ID ARG... [-- ID ARG...]...\n"
                 "ARG: i:N f:X s:TEXT w:TEXT v:X,Y,Z m:F1,...,F16 r:BYTES $K (result of call K, from 1)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        ainatives::ListNatives(stdout);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "call") == 0)
        return ainatives::CallNatives(argc - 2, argv + 2, stdout, stderr) ? 0 : 1;
    PrintUsage(stderr);
    return 1;
}
