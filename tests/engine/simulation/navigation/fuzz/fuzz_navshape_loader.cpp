// Navshape records with their corners and network data, read from any
// entry bytes. Requests are taken and left pending (their slots stay null).
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/simulation/navigation/NavRecords.h"
#include "tests/kit/FuzzKit.h"
#include "tools/nav_writers/NavWriters.h"

namespace {
bool Pending(uint32_t key, uint16_t, uint16_t, uintptr_t, void** slot) {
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
    // A navshape with an outline of two contours, an edge and element sets,
    // as the data tools write it.
    navwrite::Navshape n;
    n.flags = 0x0203;
    n.corners = {{0x41}, {0x42, 0x2000}, {0x43}};
    n.records = {0x30};
    n.network.value = 0x0200;
    n.network.listed = {0x50};
    navwrite::addContour(n.network.outline, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    navwrite::addContour(n.network.outline, {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}});
    n.network.edges.push_back({1, 0, 1, 2, 3, {0, 0, 0}, {10, 0, 0}, 0x60, 0x61, 0x62});
    n.network.elementSets.push_back(n.network.outline);
    std::vector<uint32_t> keys;
    const std::vector<uint8_t> body = navwrite::payload(n, keys);
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    std::vector<uint8_t> bytes = w.take();
    bytes.insert(bytes.end(), body.begin(), body.end());
    seeds.push_back(bytes);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    LOA_cl_Record navshape = LOA_fn_oRecordOfBytes(data, uint32_t(size), "Navshape");
    NAV_fn_vReleaseNavshape(NAV_fn_poReadNavshape(navshape, 0, &Pending, 1));
    LOA_cl_Record link = LOA_fn_oRecordOfBytes(data, uint32_t(size), "Link record");
    NAV_fn_vReleaseLinkRecord(NAV_fn_pstReadLinkRecord(link, 0, &Pending, 2));
    return 0;
}
