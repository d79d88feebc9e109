// Navshape records with their corners and network data, read from any
// entry bytes. Requests are taken and left pending (their slots stay null).
#include "engine/DBG/DBG.h"
#include "engine/navigation/NAV_Navshape.h"
#include "engine/navigation/NAV_NavshapeLoader.h"
#include "tests/engine/navigation/NavRecords.h"
#include "tests/kit/FuzzKit.h"

namespace {
bool Pending(uint32_t key, uint16_t, uintptr_t, void** slot) {
    *slot = nullptr;
    return key != 0xFFFFFFFFu;
}
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t flags : {uint8_t(0x63), uint8_t(0xE3)})
        for (int edges : {0, 2}) seeds.push_back(navrecords::NavshapeWithNetwork(flags, edges).Bytes());
    navrecords::Record empty;
    seeds.push_back(empty.Bytes());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    NAV_fn_vReleaseNavshape(NAV_fn_poReadNavshape(data, size, 0, &Pending, 1));
    NAV_fn_vReleaseLinkRecord(NAV_fn_pstReadLinkRecord(data, size, 0, &Pending, 2));
    return 0;
}
