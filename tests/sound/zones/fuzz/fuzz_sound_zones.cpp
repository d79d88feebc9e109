// Binary zone descriptions on any bytes: read, and when the read accepts
// them, built into a zone (nodes, doors, surfaces, walls, path table) and
// written back. Nothing may read outside the input.
#include <cstdlib>
#include <vector>

#include "sound/zones/SNDzone.h"
#include "tests/kit/FuzzKit.h"

namespace {

// A zone built from records: a closed square, an open wall with a door, and
// one table entry; written by the engine's own writer.
std::vector<uint8_t> fuzzZonesRoom() {
    uint8_t nodes[7 * SND_k_ulBinaryNodeSize];
    uint8_t surfaces[2 * SND_k_ulBinarySurfaceSize];
    uint8_t openings[SND_k_ulBinaryOpeningSize];
    const SNDBinaryNode k_aNodes[] = {{10, 0.f, 0.f, 1, 0.f}, {11, 10.f, 0.f, 0, 0.f}, {12, 10.f, 10.f, 0, 0.f},
                                      {13, 0.f, 10.f, 0, 0.f}, {20, 3.f, 3.f, 0, 0.f},  {21, 5.f, 4.f, 0, 0.f},
                                      {22, 7.f, 3.f, 0, 0.f}};
    for (uint32_t i = 0; i < 7; ++i) SND_fn_vPutBinaryNode(nodes, i, k_aNodes[i]);
    SND_fn_vPutBinarySurface(surfaces, 0, {1, 1, 10, 4});
    SND_fn_vPutBinarySurface(surfaces, 1, {2, 0, 20, 3});
    SND_fn_vPutBinaryOpening(openings, 0, {20, 21, 1.f, 5, 0});
    SNDZoneDescription d{};
    d.lZoneId = 1;
    d.ulNodeCount = 7;
    d.pNodes = nodes;
    d.ulSurfaceCount = 2;
    d.pSurfaces = surfaces;
    d.ulOpeningCount = 1;
    d.pOpenings = openings;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    SNDZone z;
    if (!z.InitFromDescription(d, nullptr, 50.f, nullptr)) std::abort();
    std::vector<uint8_t> out(z.GetBinarySize());
    if (!z.WriteBinaryDescription(out.data(), out.size())) std::abort();
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    SNDZone empty;
    empty.m_lZoneId = 2;
    std::vector<uint8_t> emptyBytes(empty.GetBinarySize());
    empty.WriteBinaryDescription(emptyBytes.data(), emptyBytes.size());
    return {fuzzZonesRoom(), emptyBytes};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's length, so that any read past it is seen.
    std::vector<uint8_t> buffer(data, data + size);
    SNDZoneDescription d{};
    SNDShortestPathRecords paths{};
    float fReception = 0.f;
    if (!SNDZone::ReadBinaryDescription(size ? buffer.data() : nullptr, size, &d, &paths, &fReception, nullptr))
        return 0;
    SNDZone z;
    if (!z.InitFromDescription(d, nullptr, fReception, &paths)) return 0;
    std::vector<uint8_t> out(z.GetBinarySize());
    if (!z.WriteBinaryDescription(out.data(), out.size())) std::abort();
    return 0;
}
