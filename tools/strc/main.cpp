// strc: compiles string files into string-table files and turns string-table
// files back into string files.
//
//   strc compile [-u] [-s] [-c codepage] [-h header] strings table.str
//   strc convert [-u] [-o] [-c codepage] [-h header] table.str strings
//
//   -u  sources are UTF-16 little-endian (else narrow text in the code page)
//   -s  strings only: no symbol, comment or order sections
//   -o  convert may replace an existing header
//   -c  code page of narrow text: 65001 (UTF-8, the default), 1252, 28591
//   -h  the symbol header (#define NAME value lines)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "platform/kernel/kernel_api.h"
#include "tools/strc/STR_Compiler.h"
#include "tools/strc/detail/STR_Text.h"
#include "tools/toolio/ToolInput.h"

namespace {

// One message a line, naming the file and line it is about when it names
// one: "strc: FILE:LINE: error: text".
void printMessage(const char* text, int32_t level) {
    const char* kind = level < 0 ? "error" : "note";
    const char* source = STR_fn_szMessageSource();
    unsigned line = 0;
    int used = 0;
    if (source && std::sscanf(text, "line %u:%n", &line, &used) == 1 && used > 0)
        std::fprintf(stderr, "strc: %s:%u: %s: %s\n", source, line, kind, text + used);
    else if (source)
        std::fprintf(stderr, "strc: %s: %s: %s\n", source, kind, text);
    else
        std::fprintf(stderr, "strc: %s: %s\n", kind, text);
}

constexpr const char* kUsage =
    "usage: strc compile [-u] [-s] [-c codepage] [-h header] strings table.str\n"
    "       strc convert [-u] [-o] [-c codepage] [-h header] table.str strings\n"
    "  compile      compiles the string file into the string-table file table.str\n"
    "  convert      turns the string-table file back into a string file (and a header)\n"
    "  -u           sources are UTF-16 little-endian (else narrow text in the code page)\n"
    "  -s           compile: strings only, without symbol, comment and order sections\n"
    "  -o           convert: an existing header may be replaced\n"
    "  -c codepage  code page of narrow text: 65001 (UTF-8, the default), 1252, 28591\n"
    "  -h header    the symbol header (#define NAME value lines)\n";

int usage(const std::string& why = std::string()) { return toolio::usageError("strc", kUsage, why.c_str()); }

// An input must be a regular file; an optional one (the compile's header)
// may also be missing.
bool usableInput(const char* path, bool optional) {
    std::string why;
    if (toolio::checkInput(PATH_NativePath(path), &why)) return true;
    if (optional && why == "no such file") return true;
    std::fprintf(stderr, "strc: cannot read %s: %s\n", path, why.c_str());
    return false;
}

// A code page given with -c: its number in decimal digits, one of those
// the tools convert.
bool parseCodePage(const char* text, uint32_t* codePage) {
    char* end = nullptr;
    if (*text < '0' || *text > '9') return false;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end || value > 0xFFFFFFFFul || !strc::isSupportedCodePage(static_cast<uint32_t>(value))) return false;
    *codePage = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (toolio::asksForHelp(argc, argv)) return toolio::printHelp(kUsage);
    if (argc < 2) return usage();
    bool compile = std::strcmp(argv[1], "compile") == 0;
    if (!compile && std::strcmp(argv[1], "convert") != 0) return usage("unknown command \"" + std::string(argv[1]) + "\"");
    bool unicode = false, stringsOnly = false, overwrite = false;
    uint32_t codePage = 65001;
    const char* header = nullptr;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unicode = true;
        } else if (std::strcmp(argv[i], "-s") == 0 && compile) {
            stringsOnly = true;
        } else if (std::strcmp(argv[i], "-o") == 0 && !compile) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            if (!parseCodePage(argv[++i], &codePage))
                return usage("code page \"" + std::string(argv[i]) + "\" is not one of 65001, 1252 and 28591");
        } else if (std::strcmp(argv[i], "-h") == 0 && i + 1 < argc) {
            header = argv[++i];
        } else if (argv[i][0] != '-' && fileCount < 2) {
            files[fileCount++] = argv[i];
        } else {
            return usage(argv[i][0] == '-' ? "option " + std::string(argv[i]) + " is not one of " + argv[1] +
                                                 " or lacks its value"
                                           : std::string("too many files"));
        }
    }
    if (fileCount != 2) return usage(std::string(argv[1]) + " takes two files");
    if (!usableInput(files[0], false) || (compile && header && !usableInput(header, true))) return 1;
    STR_fn_vSetMessageCallback(printMessage);

    if (!compile) return GetBLOBInfo(files[0], files[1], header, overwrite, unicode, codePage) == 0 ? 0 : 1;
    STR_st_BlobHeader* blobHeader = nullptr;
    void** sections = nullptr;
    if (STR_fn_lCompileStringTable(header, files[0], &blobHeader, &sections, stringsOnly, unicode, codePage) != 0)
        return 1;
    return STR_fn_bWriteStringTable(files[1], blobHeader, sections) ? 0 : 1;
}
