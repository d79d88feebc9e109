// World-masked object lists read from any entry bytes, in a bigfile that
// holds a few game objects for their keys to name.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/object_writers/ObjectWriter.h"
#include "engine/game/objects/detail/OBJ_Services.h"

namespace {

// Stays negative until the bigfile has opened, and every input is skipped while it does.
int32_t g_slotEntry = -1;
uint32_t g_worldMask[8] = {0x0F0F0F0Fu, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 1};
const uint32_t* WorldMask() { return g_worldMask; }

void Start() {
    // The loader pointer doubles as the once-only guard, so later inputs reuse the same module and
    // bigfile.
    if (LOA_g_pstLoader) return;
    bigfilekit::startFuzzLoader();
    OBJ_fn_vStartModule();
    OBJ_g_stWorldServices.m_pfnWorldMask = &WorldMask;
    objwrite::GameObject g;
    // Keys 0x41 and 0x42 name game objects, while 0x40 is an empty list whose entry index becomes
    // the slot.
    g_slotEntry = bigfilekit::openFuzzBigfile(
        "masked", {objwrite::entry(0x41, g), objwrite::entry(0x42, g), objwrite::maskedListEntry(0x40, {})}, 0x40);
}

objwrite::MaskedElement Element(uint32_t key, uint32_t word, uint32_t bits) {
    objwrite::MaskedElement e;
    e.key = key;
    e.mask[word] = bits;
    return e;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The third element's key is 0x40, the list's own entry and not a game object.
    seeds.push_back(bigbuild::entryData(
        objwrite::maskedListEntry(0x40, {Element(0x41, 0, 1), Element(0x42, 7, 1), Element(0x40, 2, 1)})));
    // World mask word 1 starts at zero, so this element's bit overlaps it only after a flip.
    seeds.push_back(bigbuild::entryData(objwrite::maskedListEntry(0x40, {Element(0x41, 1, 1)}, 7, 12)));
    seeds.push_back(bigbuild::entryData(objwrite::maskedListEntry(0x40, {Element(0x42, 3, 0)}, 0, 40)));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (g_slotEntry < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* l = static_cast<OBJ_st_MaskedObjectList*>(
        bigfilekit::loadHandedOver(OBJ_fn_pLoadMaskedObjectList, g_slotEntry, bytes.data(), bytes.size()));
    if (l) {
        ++l->uwReferenceCount;
        // Changes the world mask between load and update. The flip outlasts the input: word 1 goes
        // from 0 to 0xFFFFFFFF on the first loaded list and back to 0 on the second.
        g_worldMask[1] ^= 0xFFFFFFFFu;
        OBJ_fn_vUpdateMaskedObjectList(l);
        OBJ_fn_vReleaseMaskedObjectList(l);
    }
    // Also runs when no list came back.
    LOA_fn_vFlush();
    return 0;
}
