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

#include "platform/kernel/file.h"
#include "tools/strc/STR_Compiler.h"
#include "tools/toolio/ToolInput.h"

namespace {

void printMessage(const char* text, int32_t level) {
    std::fprintf(stderr, "%s: %s\n", level < 0 ? "error" : "note", text);
}

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: strc compile [-u] [-s] [-c codepage] [-h header] strings table.str\n"
                 "       strc convert [-u] [-o] [-c codepage] [-h header] table.str strings\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

// An input must be a regular file; an optional one (the compile's header)
// may also be missing.
bool usableInput(const char* path, bool optional) {
    std::string why;
    if (toolio::checkInput(PATH_NativePath(path), &why)) return true;
    if (optional && why == "no such file") return true;
    std::fprintf(stderr, "strc: cannot read %s: %s\n", path, why.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    bool compile = std::strcmp(argv[1], "compile") == 0;
    if (!compile && std::strcmp(argv[1], "convert") != 0) return usage();
    bool unicode = false, stringsOnly = false, overwrite = false;
    uint32_t codePage = 65001;
    const char* header = nullptr;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) unicode = true;
        else if (std::strcmp(argv[i], "-s") == 0 && compile) stringsOnly = true;
        else if (std::strcmp(argv[i], "-o") == 0 && !compile) overwrite = true;
        else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) codePage = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "-h") == 0 && i + 1 < argc) header = argv[++i];
        else if (argv[i][0] != '-' && fileCount < 2) files[fileCount++] = argv[i];
        else return usage();
    }
    if (fileCount != 2) return usage();
    if (!usableInput(files[0], false) || (compile && header && !usableInput(header, true))) return 1;
    STR_fn_vSetMessageCallback(printMessage);

    if (!compile) return GetBLOBInfo(files[0], files[1], header, overwrite, unicode, codePage) == 0 ? 0 : 1;
    STR_st_BlobHeader* blobHeader = nullptr;
    void** sections = nullptr;
    if (STR_fn_lCompileStringTable(header, files[0], &blobHeader, &sections, stringsOnly, unicode, codePage) != 0)
        return 1;
    return STR_fn_bWriteStringTable(files[1], blobHeader, sections) ? 0 : 1;
}
