// The sequence keys of a stored game object, read from any entry bytes.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "tests/kit/FuzzKit.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t keys : {0u, 1u, 3u}) {
        ByteWriter w;
        w.u32(keys);
        for (uint32_t i = 0; i < keys; ++i) w.u32(0x1000 + i);
        w.u8(uint8_t(keys));       // a first list taking every key
        w.u8(uint8_t(keys + 2));   // a second one announcing more than is left
        seeds.push_back(w.take());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    std::vector<uint8_t> bytes(data, data + size);
    BIG_st_Reader reader;
    std::memset(&reader, 0, sizeof reader);
    BIG_st_Reader* previous = BIG_g_pstReader;
    BIG_g_pstReader = &reader;
    if (BIG_fn_bSetCursors(&reader, bytes.data(), uint32_t(bytes.size()))) {
        OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
        OBJ_fn_vReadSequenceKeys(list);
        OBJ_fn_vSkipSequenceKeys();
        OBJ_fn_vReadSequenceKeys(list);
        OBJ_fn_vFreeSequenceList(list);
    }
    BIG_g_pstReader = previous;
    return 0;
}
