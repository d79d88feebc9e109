// ainatives: the AI module's interface, printed from the program's own native
// table, and natives called on a bare runtime.
//
//   ainatives list
//   ainatives call ID ARG... [-- ID ARG...]...
//
// Arguments: i:N (decimal or 0x hex, negative allowed), f:X, s:TEXT and
// w:TEXT (temporary pool strings), v:X,Y,Z, m: 16 floats, r:N (a zeroed
// N-byte buffer), $K (the result word of call K, counted from 1). One line
// per call: 0x<ID> and its result by the native's signature. An unknown id
// or a bad argument exits 2, as every bad command line of the tools does.
#include <cstdio>
#include <cstring>

#include "tools/ainatives/AI_NativeTool.h"
#include "tools/toolio/ToolInput.h"

namespace {

constexpr const char* kUsage =
    "usage: ainatives list\n"
    "       ainatives call ID ARG... [-- ID ARG...]...\n"
    "  list  prints the AI module's interface from the program's native table\n"
    "  call  calls the natives ID on a bare runtime, one line per call with its result;\n"
    "        \"--\" starts the next call\n"
    "ID:  a native id in hexadecimal, with or without 0x, as list prints it (63D, 0x63D)\n"
    "ARG: i:N     an integer (decimal or 0x hex, negative allowed)\n"
    "     f:X     a float\n"
    "     s:TEXT  w:TEXT  a temporary pool string\n"
    "     v:X,Y,Z a vector\n"
    "     m:F1,...,F16  a matrix\n"
    "     r:BYTES a zeroed buffer of that many bytes\n"
    "     $K      the result word of call K, counted from 1\n";

}  // namespace

int main(int argc, char** argv) {
    if (toolio::asksForHelp(argc, argv)) return toolio::printHelp(kUsage);
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        ainatives::ListNatives(stdout);
        return 0;
    }
    // An unknown id or a bad argument is a command line the tool cannot take.
    if (argc >= 3 && std::strcmp(argv[1], "call") == 0)
        return ainatives::CallNatives(argc - 2, argv + 2, stdout, stderr) ? 0 : toolio::usageError("ainatives", kUsage);
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) return toolio::usageError("ainatives", kUsage, "list takes no argument");
    if (argc == 2 && std::strcmp(argv[1], "call") == 0) return toolio::usageError("ainatives", kUsage, "call takes a native id");
    return toolio::usageError("ainatives", kUsage, argc >= 2 ? "unknown command" : nullptr);
}
