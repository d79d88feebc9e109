// World grid streams on any bytes: the first byte picks the layer count of a
// cell; the rest is split into the data and key streams of one cell, then of
// one layer and of one small record.
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/world/detail/WOR_GridCells.h"
#include "tests/kit/FuzzKit.h"
#include "tools/world_writers/WorldWriters.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace gw = gridwriters;
    std::vector<std::vector<uint8_t>> seeds;
    gw::Item a;
    a.kind = 0;
    a.g = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    gw::Item b;
    b.kind = 1;
    b.g = {7, 8, 9, 10, 11, 12, 50, 13, 14};
    gw::Cell cell;
    cell.boxMax = {1, 1, 1};
    cell.layers = {{a, b}, {}, {b}};
    ByteWriter data;
    std::vector<uint32_t> keys;
    gw::writeCell(data, keys, cell);
    std::vector<uint8_t> d = data.take();
    ByteWriter w;
    w.u8(3);
    w.u32(static_cast<uint32_t>(d.size()));
    w.bytes(d.data(), d.size());
    for (uint32_t k : keys) w.u32(k);
    seeds.push_back(w.take());
    seeds.push_back({0});
    seeds.push_back({});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    ByteReader all(bytes, size);
    const uint32_t layers = all.u8() % 64u;   // past 50 too: those are refused
    const uint32_t dataSize = all.u32();
    const size_t n = dataSize < all.remaining() ? dataSize : all.remaining();
    // Exact-size copies, so that any read past a stream is caught.
    std::vector<uint8_t> data(all.cursor(), all.cursor() + n);
    all.skip(n);
    std::vector<uint8_t> keyBytes(all.cursor(), all.cursor() + all.remaining());

    static const WOR_st_GridFrame frame{0.0f, 0.0f, 0.0f, 16};
    if (WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&frame, 1, 2, layers)) {
        ByteReader d(data.data(), data.size());
        ByteReader k(keyBytes.data(), keyBytes.size());
        WOR_fn_bReadGridCell(cell, nullptr, layers, d, k);
        WOR_fn_vFreeGridCell(layers, cell);
    }
    LOA_fn_vCreateContext();
    WOR_st_GridLayer* layer = WOR_fn_pstNewGridLayer();
    ByteReader d(data.data(), data.size());
    ByteReader k(keyBytes.data(), keyBytes.size());
    WOR_fn_bReadGridLayer(layer, d, k);
    // No bigfile: nothing can be delivered into the layer.
    WOR_fn_vReleaseGridLayer(layer);
    LOA_fn_vDestroyContext();
    WOR_st_SmallRecord record{};
    ByteReader s(data.data(), data.size());
    WOR_fn_bReadSmallRecord(&record, s);
    return 0;
}
