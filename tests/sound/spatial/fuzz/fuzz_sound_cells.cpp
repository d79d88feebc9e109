// Cell descriptions on any bytes, added to a zone that holds a good cell
// already, then cells removed again. Nothing may read outside the input, and
// a refused update must leave the zone whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/spatial/detail/VPSP_Cells.h"
#include "tests/kit/FuzzKit.h"

namespace {

// A zone of walls in cells of 5 (one inside a cell, one across a border),
// cut into the six cells of (10, 5)-(25, 15).
std::vector<std::vector<uint8_t>> fuzzCellsCut() {
    uint8_t nodes[4 * SND_k_ulBinaryNodeSize];
    uint8_t surfaces[2 * SND_k_ulBinarySurfaceSize];
    const SNDBinaryNode k_aNodes[] = {{0, 11.f, 6.f, 0, 0.f}, {1, 14.f, 6.f, 0, 0.f}, {2, 14.f, 12.f, 0, 0.f},
                                      {3, 17.f, 12.f, 0, 0.f}};
    for (uint32_t i = 0; i < 4; ++i) SND_fn_vPutBinaryNode(nodes, i, k_aNodes[i]);
    SND_fn_vPutBinarySurface(surfaces, 0, {0, 0, 0, 2});
    SND_fn_vPutBinarySurface(surfaces, 1, {1, 0, 2, 2});
    SNDZoneDescription d{};
    d.lZoneId = 4;
    d.ulNodeCount = 4;
    d.bNodeIdsFromPosition = 1;
    d.pNodes = nodes;
    d.ulSurfaceCount = 2;
    d.pSurfaces = surfaces;
    d.bIsExtern = 1;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    SNDZone z;
    if (!z.InitFromDescription(d, nullptr, 1.f, nullptr)) std::abort();
    SNDBinaryCellResult r;
    if (!SND_fn_lBuildBinaryCells(&z, {0, 0, 40, 40, 5.f}, {10, 5, 25, 15, 5.f}, &r)) std::abort();
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; i < r.ulCellCount; ++i) {
        const uint64_t end = i + 1 < r.ulCellCount ? r.pOffsets[i + 1] : r.ullTotalSize;
        out.emplace_back(r.pBuffer + r.pOffsets[i], r.pBuffer + end);
    }
    SND_fn_vReleaseZoneCells(&z);
    return out;
}

const std::vector<std::vector<uint8_t>>& fuzzCellsGood() {
    static const std::vector<std::vector<uint8_t>> cells = fuzzCellsCut();
    return cells;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() { return fuzzCellsGood(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's length, so that any read past it is seen.
    std::vector<uint8_t> buffer(data, data + size);
    SNDZone z;
    SNDZoneDescription d{};
    d.lZoneId = 4;
    d.bIsExtern = 1;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    if (!z.InitFromDescription(d, nullptr, 1.f, nullptr)) std::abort();
    const std::vector<uint8_t>& good = fuzzCellsGood()[3];
    const uint8_t* first[] = {good.data()};
    const uint64_t firstSize[] = {good.size()};
    if (SND_fn_lUpdateBinaryCells(&z, 1, first, firstSize, 0, nullptr, 1) != 1) std::abort();
    const uint32_t ulNodes = z.m_ulNodeCount, ulCells = z.m_oLoadedCells.GetCount();

    const uint8_t* added[] = {size ? buffer.data() : nullptr};
    const uint64_t addedSize[] = {size};
    if (!SND_fn_lUpdateBinaryCells(&z, 1, added, addedSize, 0, nullptr, 1)) {
        // Refused: the zone is what it was.
        if (z.m_ulNodeCount != ulNodes || z.m_oLoadedCells.GetCount() != ulCells) std::abort();
    }
    // Remove the fuzzed cell's id when it has one, then the good cell.
    if (size >= 12) {
        int32_t lId;
        std::memcpy(&lId, buffer.data() + 8, 4);
        const int32_t remove[] = {lId};
        SND_fn_lUpdateBinaryCells(&z, 0, nullptr, nullptr, 1, remove, 1);
    }
    const int32_t goodId[] = {18};
    SND_fn_lUpdateBinaryCells(&z, 0, nullptr, nullptr, 1, goodId, 1);
    SND_fn_vReleaseZoneCells(&z);
    return 0;
}
