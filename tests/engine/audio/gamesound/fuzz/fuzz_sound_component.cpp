// The sound section of game-object records over any bytes: the first byte
// gives the number of keys, which follow as 32-bit words (all -1: nothing is
// asked of a loader), the rest is the section's data. The section is read
// into a component and stepped over without one; both take the same bytes.
#include <cstdlib>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/sound_writers/SoundWriters.h"

namespace {

std::vector<uint8_t> ComponentFuzzSeed(const sndrecords::Component& c) {
    ByteWriter data;
    std::vector<uint32_t> keys;
    sndrecords::writeComponent(data, keys, c);
    std::vector<uint8_t> bytes{static_cast<uint8_t>(keys.size())};
    bytes.insert(bytes.end(), data.bytes().begin(), data.bytes().end());
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t flags : {0x0u, 0x10000u | 0x40u, 0x40u | 0x02u | 0x08u | 0x80u, 0x08u, 0x02u | 0x80u}) {
        sndrecords::Component c;
        c.flags = flags;
        c.actionKind = 1;
        seeds.push_back(ComponentFuzzSeed(c));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint32_t> keys(data[0], 0xFFFFFFFFu);
    ByteReader d1(data + 1, size - 1), k1(keys.data(), keys.size() * 4);
    ByteReader d2(data + 1, size - 1), k2(keys.data(), keys.size() * 4);
    SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
    const bool read = SND_fn_bLoadObjectSoundComponent(c, d1, k1, 0);
    const bool stepped = SND_fn_bLoadObjectSoundComponent(nullptr, d2, k2, 0);
    if (read != stepped || d1.offset() != d2.offset() || k1.offset() != k2.offset()) std::abort();
    SND_fn_vDeleteObjectSoundComponent(c);
    return 0;
}
