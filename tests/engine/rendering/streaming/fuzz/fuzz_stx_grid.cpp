// RevudOdoruva grid records on any bytes: the body after an empty key list,
// read by the grid loader; a grid read is stepped, marked and deleted.
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/rendering/streaming/detail/STX_Module.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/streaming_writers/StreamingWriters.h"

namespace {
// Stays -1 until the bigfile is open, and inputs are ignored while it is negative.
int32_t g_lFsgEntry = -1;
constexpr uint32_t kFsgKey = 0x500;

stxwriters::Grid FsgSeedGrid() {
    stxwriters::Grid g = stxwriters::layout(-8.0f, -8.0f, 0.0f, 2.0f, 8.0f, 8.0f, 2, 2);
    // The count of keys grows with the index: cell 0 has pack 0x600 and no keys, cell 3 has pack
    // 0x603 and the key 0x703 three times, so empty and repeated lists are both seeded.
    for (uint32_t i = 0; i < 4; ++i) g.cells[i] = stxwriters::Cell{0x600 + i, std::vector<uint32_t>(i, 0x700 + i)};
    return g;
}
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    using stxwriters::GridDamage;
    std::vector<std::vector<uint8_t>> seeds;
    for (GridDamage d : {GridDamage::None, GridDamage::CutBox, GridDamage::CutCellBlock, GridDamage::CountPastEnd,
                         GridDamage::ZeroWidth, GridDamage::NaNDepth, GridDamage::TooManyCells})
        seeds.push_back(stxwriters::writeGridBody(FsgSeedGrid(), d));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        bigfilekit::startFuzzLoader();
        STX_fn_vRegisterLoaders();
        g_lFsgEntry = bigfilekit::openFuzzBigfile("stxgrid", {stxwriters::gridEntry(kFsgKey, FsgSeedGrid())}, kFsgKey);
    }
    if (g_lFsgEntry < 0) return 0;
    ByteWriter w;
    // A key count of zero goes in front, so the input's bytes are all read as grid body.
    w.u32(0);
    w.bytes(data, size);
    const std::vector<uint8_t> entry = w.take();
    auto* grid = static_cast<STX_st_RevudOdoruva*>(
        bigfilekit::loadHandedOver(STX_fn_pLoadRevudOdoruva, g_lFsgEntry, entry.data(), entry.size()));
    // A refused record gives no grid, so there is nothing to step or delete.
    if (!grid) return 0;
    const MATH_st_Vector origin{0.0f, 0.0f, 0.0f};
    STX_fn_vMarkTilesNear(grid, &origin);
    // 0x701 is the key of the seed grid's cell 1; the answer is not used, the call is there to
    // search whatever key lists the input produced.
    STX_fn_bKeyUsedByLoadedTile(grid, 0x701);
    STX_fn_vDelete(grid);
    return 0;
}
