// Cell packs on any bytes: the body after an empty key list, read by the
// pack loader into a requested cell that lists three texture keys of the
// bigfile; the textures it made are released after each input.
#include <vector>

#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "engine/rendering/streaming/detail/STX_Module.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"
#include "tests/engine/rendering/materials/fuzz/FuzzTextureDevice.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/streaming_writers/StreamingWriters.h"

namespace {
// The entry every input is handed over as; it stays -1 until the bigfile has been opened, and the
// target does nothing while it is negative.
int32_t g_lFcpEntry = -1;
constexpr uint32_t kFcpPack = 0x600;
constexpr uint32_t kFcpKeys[] = {0x701, 0x702, 0x703};

// One list serves the seeds, the pack entry and the separate texture entries, so their keys and
// bodies agree.
std::vector<stxwriters::PackItem> FcpItems() {
    return {{kFcpKeys[0], stxwriters::solidTexture(8, 0xFF102030u)},
            {kFcpKeys[1], stxwriters::solidTexture(4, 0xFF405060u)},
            {kFcpKeys[2], stxwriters::solidTexture(2, 0xFF708090u)}};
}

void FcpReleaseTextures() {
    BIG_st_Reader* r = BIG_g_pstReader;
    for (uint32_t key : kFcpKeys) {
        const int32_t e = BIG_fn_lFindKey(r, key);
        if (e < 0) continue;
        // Each release may leave other references, so the address is read again until the
        // directory drops it; the guard ends the loop after eight tries.
        for (int guard = 0; guard < 8 && r->m_pstEntries[e].m_pvAddress; ++guard)
            MAT_fn_vReleaseTexture(static_cast<MAT_cl_Texture*>(r->m_pstEntries[e].m_pvAddress));
    }
}
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    using stxwriters::PackDamage;
    std::vector<std::vector<uint8_t>> seeds;
    for (PackDamage d : {PackDamage::None, PackDamage::CutItemHeader, PackDamage::SizeBelowFour, PackDamage::SizePastEnd})
        seeds.push_back(stxwriters::writeCellPackBody(FcpItems(), d));
    std::vector<stxwriters::PackItem> orphan = FcpItems();
    // The middle item's key is in neither the cell's list nor the bigfile, which seeds a pack with
    // an item nobody asked for.
    orphan[1].key = 0x7FF;
    seeds.push_back(stxwriters::writeCellPackBody(orphan));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static STX_st_RevudOdoruva* grid = nullptr;
    if (!started) {
        started = true;
        fuzztexturedevice::start();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(LOA_k_TypeTexture, MAT_fn_lLoadTexture);
        STX_fn_vRegisterLoaders();
        std::vector<bigbuild::Entry> entries = {stxwriters::cellPackEntry(kFcpPack, FcpItems())};
        for (const stxwriters::PackItem& item : FcpItems()) {
            bigbuild::Entry t;
            t.key = item.key;
            t.type = LOA_k_TypeTexture;
            t.payload = item.body;
            entries.push_back(t);
        }
        g_lFcpEntry = bigfilekit::openFuzzBigfile("stxpack", entries, kFcpPack);
        grid = STX_fn_poCreate();
        grid->stMax = {1.0f, 1.0f, 1.0f};
        grid->fCellWidth = grid->fCellDepth = 1.0f;
        STX_fn_bBuildTiles(grid, 1);
    }
    if (g_lFcpEntry < 0 || !grid || !grid->pstCells) return 0;
    STX_st_Cell* cell = &grid->pstCells[0];
    // The cell is reused by all inputs: it is released before the init, and the init before the
    // pushes, so the lists hold three keys and not three more per input.
    STX_fn_vReleaseCell(cell);
    STX_fn_vInitCell(cell);
    cell->ulPackKey = kFcpPack;
    for (uint32_t key : kFcpKeys) {
        // Keys and slots grow in step: the slot at an index belongs to the key at the same index,
        // and null means no table entry yet.
        STX_fn_ulPushArray4(&cell->stKeys, key);
        STX_fn_ulPushArray4<MAT_st_TextureTableEntry*>(&cell->stSlots, nullptr);
    }
    // Set by hand instead of through a request, as the loader is called directly below and no load
    // should be queued.
    cell->ulState = STX_k_CellRequested;
    ByteWriter w;
    // The zero is the key count, so an input of 10 bytes becomes an entry of 14 and its first byte
    // is read as pack body.
    w.u32(0);
    w.bytes(data, size);
    const std::vector<uint8_t> entry = w.take();
    bigfilekit::loadHandedOver(STX_fn_lLoadCellPack, g_lFcpEntry, entry.data(), entry.size(),
                               reinterpret_cast<uintptr_t>(cell));
    // The cell lets go first; what the directory still holds is released after it, so the next
    // input starts with none of the three textures loaded.
    STX_fn_vUnloadCell(cell, grid);
    FcpReleaseTextures();
    return 0;
}
