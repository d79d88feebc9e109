// XML document records on any bytes.
#include <string>
#include <vector>

#include "engine/DBG/DBG.h"
#include "engine/world/WOR_XmlDocument.h"
#include "tests/kit/FuzzKit.h"

// Each seed begins with a key count of 1 and one key, so mutations start from a valid head; the
// empty text leaves just those 8 bytes.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : std::vector<std::string>{"<a b=\"1\"><c/>text</a>", "<?xml version=\"1.0\"?><!-- x --><r>&amp;</r>", ""}) {
        ByteWriter w;
        w.u32(1);
        w.u32(0x1234);
        w.bytes(text.data(), text.size());
        seeds.push_back(w.take());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    WOR_fn_vInitXmlDocuments();
    ByteReader r(data, size);
    // A null result leaves nothing to destroy. A document goes before the registry, whose release
    // would not free it.
    if (WOR_st_XmlDocument* doc = WOR_fn_pReadXmlDocument(&r)) WOR_fn_vDestroyXmlDocument(doc);
    WOR_fn_vFreeXmlDocuments();
    return 0;
}
