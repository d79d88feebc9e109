// The navigation-object section of game-object records, read from any bytes:
// the first byte says how many 4-byte keys the entry's key table holds, the
// next ones are those keys, the rest is the section.
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_NavObjectRecord.h"
#include "tests/kit/FuzzKit.h"
#include "tools/nav_writers/NavWriters.h"

// Builds each seed in the layout the target below takes apart: key count, keys, section. The
// sections differ in their settings, so that mutation starts from several well-formed shapes.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const navwrite::NavObjectSettings sections[] = {
        {0x123, 1.5f},
        {1, -4.0f, true, 0, 9},
        {0x3FFFFFFF, 0, false, 1, 0, true, 0x8001},
        {7, 2.0f, true, 4, 1, false, 0, true, 0x5555},
    };
    for (const navwrite::NavObjectSettings& s : sections) {
        ByteWriter data;
        std::vector<uint32_t> keys;
        // Writes the section and collects its keys apart from it; the count is known only
        // afterwards, hence the second writer for the front part.
        navwrite::writeNavObject(data, keys, s);
        ByteWriter seed;
        seed.u8(static_cast<uint8_t>(keys.size()));
        for (uint32_t k : keys) seed.u32(k);
        const std::vector<uint8_t>& body = data.bytes();
        std::vector<uint8_t> bytes = seed.take();
        bytes.insert(bytes.end(), body.begin(), body.end());
        seeds.push_back(bytes);
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    if (size == 0) return 0;
    size_t keyBytes = size_t(data[0]) * 4;
    // Cuts the key table to the bytes present. With 6 bytes of input and a count of 3, 12 key
    // bytes shrink to 5 and the section is empty.
    if (keyBytes > size - 1) keyBytes = size - 1;
    const uint8_t* keyData = data + 1;
    const uint8_t* section = keyData + keyBytes;
    const size_t sectionSize = size - 1 - keyBytes;
    {
        ByteReader in(section, sectionSize), keys(keyData, keyBytes);
        NAV_st_NavObject* nav = NAV_fn_poLoadNavObject(in, keys);
        if (nav) NAV_fn_vDeleteNavObject(nav, nullptr);
    }
    {
        // Fresh readers start again at the first byte, so skipping meets the same input as loading
        // did.
        ByteReader in(section, sectionSize), keys(keyData, keyBytes);
        NAV_fn_vSkipNavObject(in, keys);
    }
    return 0;
}
