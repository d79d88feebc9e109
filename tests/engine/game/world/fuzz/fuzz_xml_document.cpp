// XML document records (binary node trees) on any bytes.
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/world/detail/WOR_XmlDocument.h"
#include "tests/kit/FuzzKit.h"
#include "tools/world_writers/WorldWriters.h"

// Feeds arbitrary bytes to the XML document reader under libFuzzer; a run sets the document system
// up, wraps the bytes in a record, reads it, destroys the result and shuts the system down again.
// The seeds give the fuzzer well-formed starting points: the words 1 and 0x1234, then the
// serialised body of a small tree, plus one empty input.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace xw = xmlwriters;
    std::vector<std::vector<uint8_t>> seeds;
    const xw::Node trees[] = {
        xw::element("a", {{"b", "1"}}, {xw::element("c"), xw::text("text")}),
        xw::element("r", {}, {xw::element("s", {{"x", ""}, {"y", "2"}}, {xw::nested(6)})}),
        xw::text("alone"),
    };
    for (const xw::Node& tree : trees) {
        ByteWriter w;
        w.u32(1);
        w.u32(0x1234);
        const std::vector<uint8_t> body = xw::xmlBody(tree);
        w.bytes(body.data(), body.size());
        seeds.push_back(w.take());
    }
    seeds.push_back({});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    WOR_fn_vInitXmlDocuments();
    LOA_cl_Record r = LOA_fn_oRecordOfBytes(data, uint32_t(size), "XML document");
    // Bytes the reader refuses give a null document, so the destruction depends on the result.
    if (WOR_st_XmlDocument* doc = WOR_fn_pReadXmlDocument(r)) WOR_fn_vDestroyXmlDocument(doc);
    WOR_fn_vFreeXmlDocuments();
    return 0;
}
