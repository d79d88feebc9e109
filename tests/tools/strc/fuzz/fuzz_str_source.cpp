// The string-table compiler on any string file (the first half of the input)
// and symbol header (the rest).
#include <cstdio>
#include <cstring>

#include "tests/kit/FuzzKit.h"
#include "tests/kit/TextFuzzKit.h"
#include "tools/strc/STR_Compiler.h"

// Each seed holds both inputs in one literal, with the byte 0x01 between them. The hex escape ends
// at the `#`, and no seed contains a zero byte, so the strlen below covers the header part too.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const char* seeds[] = {
        "[Strings]\n; c\nTITLE = \"a\"\"b\\\\c\\n\" ; x\n3 = \"y\"\n\x01#define TITLE 0x1F\n#define B 2\n",
        "x\n[Strings]\n0x10 = \"a\"\n16 = \"b\"\n[Strings]\n\x01#define\n#defineX\n#define Y 70000\n",
        "[Strings]\n5 = \"x\\q\n= \"\"\nabc\n\x01#define A 1\n#define a 1\n",
    };
    std::vector<std::vector<uint8_t>> out;
    for (const char* s : seeds) out.emplace_back(s, s + std::strlen(s));
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    textfuzzkit::quiet();
    static const std::string strings = textfuzzkit::scratch("src.txt"), header = textfuzzkit::scratch("src.h");
    // A byte 0x01 splits the string file from the header.
    const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 1, size)) : nullptr;
    // Without a 0x01 byte the whole input is the string file and the header is written empty. With
    // size 10 and the split at 4, the string file gets bytes 0 to 3 and the header the 5 bytes
    // from offset 5.
    size_t first = split ? static_cast<size_t>(split - data) : size;
    textfuzzkit::writeBytes(strings, data, first);
    textfuzzkit::writeBytes(header, data + (split ? first + 1 : size), split ? size - first - 1 : 0);
    for (bool unicode : {false, true}) {
        STR_st_BlobHeader* blobHeader = nullptr;
        void** sections = nullptr;
        // The outputs are released only after a result of 0, and start as null on each pass.
        if (STR_fn_lCompileStringTable(header.c_str(), strings.c_str(), &blobHeader, &sections, false, unicode, 65001) == 0) {
            std::free(blobHeader);
            for (int k = 0; k < 4; ++k) std::free(sections[k]);
        }
    }
    std::remove(strings.c_str());
    std::remove(header.c_str());
    return 0;
}
