// String-table files: the reader and the converter on any bytes.
#include <cstdio>
#include <cstring>

#include "tests/kit/FuzzKit.h"
#include "tests/kit/TextFuzzKit.h"
#include "tools/strc/STR_Compiler.h"

// The seeds come from the real compiler: each source is written to a scratch file, compiled,
// written as a table and read back as bytes. A source that fails at either step adds no seed.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    textfuzzkit::quiet();
    // The sources cover a section with no strings, comments with a symbolic id and escapes, and
    // ids out of order up to 65535, the largest 16-bit value.
    const char* sources[] = {
        "[Strings]\n",
        "[Strings]\n; before\nA = \"alpha\"\t; inline\n3 = \"a\"\"b\\\\c\\n\"\n; after\n",
        "[Strings]\n9 = \"nine\"\n2 = \"two\"\n0 = \"zero\"\n65535 = \"top\"\n",
    };
    std::string header = textfuzzkit::scratch("seed.h"), strings = textfuzzkit::scratch("seed.txt"),
                table = textfuzzkit::scratch("seed.str");
    // The second source uses A as an id, so the header has to define it.
    const char* symbols = "#define A 1\n";
    textfuzzkit::writeBytes(header, reinterpret_cast<const uint8_t*>(symbols), std::strlen(symbols));
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* source : sources) {
        textfuzzkit::writeBytes(strings, reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        STR_st_BlobHeader* blobHeader;
        void** sections;
        // The compiler reports success as 0. The write comes second in the condition, so it uses
        // the header and sections only after a successful compile.
        if (STR_fn_lCompileStringTable(header.c_str(), strings.c_str(), &blobHeader, &sections, false, false, 65001) == 0 &&
            STR_fn_bWriteStringTable(table.c_str(), blobHeader, sections))
            seeds.push_back(textfuzzkit::readBytes(table));
    }
    std::remove(header.c_str());
    std::remove(strings.c_str());
    std::remove(table.c_str());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    textfuzzkit::quiet();
    // The names are made once per process, and the same files are rewritten for each input.
    static const std::string table = textfuzzkit::scratch("in.str"), strings = textfuzzkit::scratch("out.txt"),
                             header = textfuzzkit::scratch("out.h");
    textfuzzkit::writeBytes(table, data, size);
    if (STR_st_Blob* blob = STR_fn_poOpenBlob(table.c_str(), STR_k_MemoryMode)) {
        int32_t count = STR_fn_lGetStringCount(blob);
        // The loop runs to count inclusive, so both lookups also get one index past the last
        // string.
        for (int32_t i = 0; i <= count; ++i) {
            const char16_t* s = STR_fn_szGetString(blob, static_cast<uint16_t>(STR_fn_lGetStringIdAt(blob, i)));
            while (*s) ++s;
            s = STR_fn_szGetStringAt(blob, i);
            while (*s) ++s;
        }
        STR_fn_vCloseBlob(blob);
    }
    // The converter runs even when the reader refused the file. The parity of the size picks one
    // flag, so both settings are reached and a given input always repeats its choice.
    GetBLOBInfo(table.c_str(), strings.c_str(), header.c_str(), true, size % 2 == 1, 65001);
    std::remove(table.c_str());
    std::remove(strings.c_str());
    std::remove(header.c_str());
    return 0;
}
