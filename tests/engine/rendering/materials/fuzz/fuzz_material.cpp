// A material entry from any bytes (key count, keys, data stream): read with
// keys that the bigfile does not hold, then released. A refused record
// leaves nothing behind; an accepted one gives back everything it took.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/material_writers/MaterialWriter.h"

// Feeds material records to the reader, copies and releases whatever it accepts, and aborts if
// anything stays counted. The seeds give the fuzzer written entries to mutate, among them one
// whose first layer has its vertex size overwritten. An input starts with a key count and that
// many keys, and the rest is the data stream.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace mw = matwriters;
    mw::Material plain;
    mw::Material cut = mw::fullMaterial(0x10, 0x11);
    cut.layers[0].vertexSize = 12;
    mw::Material oneChannel;
    mw::Layer l;
    l.flags = 0x14;
    l.anims.resize(1);
    l.states = {{22, 2}, {24, 999}};
    oneChannel.layers = {l};
    return {
        mw::writeMaterialEntry(plain),
        mw::writeMaterialEntry(mw::fullMaterial(0x10, 0x11)),
        mw::writeMaterialEntry(mw::fullMaterial(mw::kNoKey, mw::kNoKey)),
        mw::writeMaterialEntry(cut),
        mw::writeMaterialEntry(oneChannel),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The context and both tables must exist before the first read; they are made once, as the
    // fuzzer calls this function many times in one process.
    static const bool started = [] {
        DBG_fn_vSetErrorsQuiet(true);
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
        MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
        return true;
    }();
    (void)started;
    ByteReader record(data, size);
    const uint32_t keyCount = record.u32();
    // Dividing the remaining bytes, instead of multiplying the count, keeps 0x40000001 keys from
    // wrapping to 4 bytes and passing.
    if (!record.ok() || keyCount > record.remaining() / 4) return 0;
    ByteReader keys = record.sub(size_t(keyCount) * 4);
    ByteReader stream = record.sub(record.remaining());
    const uint32_t slotsBefore = MAT_g_pstDeferredRelease->m_ulSlotCount;
    MAT_st_Material* m = MAT_fn_pstReadMaterial(stream, keys, 0);
    if (m) {
        MAT_st_Material* copy = MAT_fn_pCopyMaterial(m);
        MAT_fn_vReleaseMaterial(copy);
        MAT_fn_vReleaseMaterial(m);
    }
    // The slot count is compared with its value before this read, while live materials must be
    // back at zero, whether the record was refused or was read and copied.
    if (MAT_g_ulLiveMaterials != 0 || MAT_g_pstDeferredRelease->m_ulSlotCount != slotsBefore) std::abort();
    return 0;
}
