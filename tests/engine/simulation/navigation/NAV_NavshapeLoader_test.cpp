// Navshape records as the bigfile holds them: a key table, then the payload
// with corners, flags, tag, network data (listed navshapes, the own outline,
// subnavshape edges, element sets), parent, type mask, type and margin.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/simulation/navigation/NavRecords.h"
#include "tools/nav_writers/NavWriters.h"

namespace {

// The loader's side: keys below 0x100 are "loaded" records at fixed fake
// addresses, 0xDEAD is refused; every request is counted.
int g_requests;
// The record type asked for with each key.
std::map<uint32_t, uint16_t> g_types;
bool FakeRequest(uint32_t key, uint16_t type, uint16_t, uintptr_t, void** slot) {
    ++g_requests;
    g_types[key] = type;
    if (key == 0xDEAD) {
        *slot = nullptr;
        return false;
    }
    *slot = reinterpret_cast<void*>(uintptr_t(0x10000) + key * 16);
    return true;
}
void* Fake(uint32_t key) { return reinterpret_cast<void*>(uintptr_t(0x10000) + key * 16); }

using navrecords::Record;
using navrecords::NavshapeWithNetwork;

NAV_st_Navshape* Read(const std::vector<uint8_t>& bytes) {
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Navshape");
    return NAV_fn_poReadNavshape(record, 0, &FakeRequest, 0x5C390001u);
}

TEST(NavshapeLoader, AnEmptyPayloadGivesTheDefaults) {
    Record r;
    NAV_st_Navshape* n = Read(r.Bytes());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_uwFlags, 0x0280);
    EXPECT_EQ(n->m_uwTypeMask, 1);
    EXPECT_EQ(n->m_ulWorkTypeMask, 0xFFFFFFu);
    EXPECT_EQ(n->m_fMargin, 1.0f);
    EXPECT_EQ(n->m_stElements.m_ulCount, 0u);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavshapeLoader, OneByteFlagsGiveBothNetworkOptionsAndLoseTheirOptionBits) {
    g_requests = 0;
    NAV_st_Navshape* n = Read(NavshapeWithNetwork().Bytes());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_uwFlags, 0x0283);
    EXPECT_EQ(n->m_uwTag, 0x12);
    EXPECT_EQ(n->m_uwLoadedTag, 0x12);
    EXPECT_EQ(n->m_uwTypeMask, 16);
    ASSERT_EQ(n->m_stElements.m_ulCount, 2u);
    const NAV_st_NavshapeCorner* c0 = BAS_fn_pGetElement(&n->m_stElements, 0);
    EXPECT_EQ(c0->poAnchor, Fake(0x41));
    EXPECT_EQ(c0->uwState, 0x2001);
    EXPECT_EQ(c0->uwId, 0);
    EXPECT_EQ(c0->ulValue, 0xABCDu) << "version 3 carries the word";
    EXPECT_EQ(BAS_fn_pGetElement(&n->m_stElements, 1)->ulValue, 0u);
    ASSERT_EQ(n->m_stLoadedRecords.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&n->m_stLoadedRecords, 0), Fake(0x30));
    NAV_st_Network* net = NAV_fn_pstGetNavshapeNetwork(n);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->m_uwValue, 5);
    ASSERT_EQ(net->m_stListedNavshapes.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&net->m_stListedNavshapes, 0), Fake(0x50));
    EXPECT_EQ(net->m_stOwnSet.stPoints.m_ulCount, 4u);
    EXPECT_EQ(*BAS_fn_pGetElement(&net->m_stOwnSet.stPointTags, 2), 3);
    EXPECT_EQ(net->m_stOwnSet.fBandLow, -1.0f);
    EXPECT_EQ(net->m_stOwnSet.fBandHigh, 3.0f);
    ASSERT_EQ(net->m_stSubnavshapeEdges.m_ulCount, 1u);
    const NAV_st_SubnavshapeEdge* e = BAS_fn_pGetElement(&net->m_stSubnavshapeEdges, 0);
    EXPECT_EQ(e->uwLastCorner, 2);
    EXPECT_EQ(e->pstOtherNavshape, Fake(0x60));
    EXPECT_EQ(e->pvLinkB, Fake(0x62));
    EXPECT_EQ(e->pstNetwork, net);
    EXPECT_EQ(g_requests, 1 + 2 + 1 + 3);
    // Each slot asks for the type it holds, so that a key naming a record of
    // another type (damaged data) is refused rather than taken for it.
    EXPECT_EQ(g_types[0x41], NAV_k_GameObjectTypeId) << "a corner's object";
    EXPECT_EQ(g_types[0x30], NAV_k_LinkRecordTypeId) << "a loaded link record";
    EXPECT_EQ(g_types[0x50], NAV_k_NavshapeTypeId) << "a listed navshape";
    EXPECT_EQ(g_types[0x60], NAV_k_NavshapeTypeId) << "an edge's other navshape";
    EXPECT_EQ(g_types[0x62], LOA_k_NoType) << "an edge's link, of any kind";
    const MATH_st_Vector inside{5, 5, 0};
    EXPECT_TRUE(NAV_fn_bIsPointInShape(net, &inside));
    // The fake addresses are no records: only the network is released with it.
    BAS_fn_vClearArray(&n->m_stLoadedRecords);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavshapeLoader, TwoByteFlagsKeepTheirOptionBits) {
    NAV_st_Navshape* n = Read(NavshapeWithNetwork(0xE3).Bytes());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_uwFlags, 0x02E3);
    EXPECT_EQ(n->m_uwTag, 0x1234);
    EXPECT_EQ(NAV_fn_pstGetNavshapeNetwork(n)->m_stListedNavshapes.m_ulCount, 1u);
    BAS_fn_vClearArray(&n->m_stLoadedRecords);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavshapeLoader, ASubnavshapeEndsWithTheMarginOfItsType) {
    Record r;
    r.payload.u16(0);
    r.payload.u16(0);
    r.payload.u8(0x85);  // closed, subnavshape, two bytes
    r.payload.u8(0x02);  // a margin follows
    r.payload.u16(7);
    r.payload.u32(0);
    r.Key(0x51);         // the parent
    r.payload.u16(4);    // type
    r.payload.f32(7.5f);
    NAV_st_Navshape* n = Read(r.Bytes());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_fMargin, 3.0f);
    EXPECT_EQ(n->m_pvNetworkOrNavshape, Fake(0x51));
    EXPECT_EQ(n->m_uwFlags, 0x0285);
    n->m_pvNetworkOrNavshape = nullptr;
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavshapeLoader, ACornerWhoseObjectIsRefusedIsLeftOut) {
    Record r;
    r.payload.u16(0);
    r.payload.u16(3);
    r.Corner(1, 0xFFFF, 0x41, 0.0f);
    r.Corner(2, 0xFFFF, 0xDEAD, 1.0f);   // old link data with a key of their own
    r.Corner(3, 0xFFFF, 0x43, 0.0f);
    r.payload.u8(0x08);  // a connector
    r.payload.u8(0);
    r.payload.u32(0);
    r.payload.u32(0x3);  // type mask
    r.payload.u16(1);
    NAV_st_Navshape* n = Read(r.Bytes());
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->m_stElements.m_ulCount, 2u);
    EXPECT_EQ(BAS_fn_pGetElement(&n->m_stElements, 1)->uwState, 3);
    EXPECT_EQ(n->m_ulWorkTypeMask, 3u);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavshapeLoader, EveryTruncationIsRefusedAndAsksForNothing) {
    const Record r = NavshapeWithNetwork(0xE3, 2);
    const std::vector<uint8_t> full = r.Bytes();
    const size_t table = 4 + 4 * r.keys.size();
    for (size_t size = table + 1; size < full.size(); ++size) {
        g_requests = 0;
        // A copy of exactly that size, so that any read past it is caught.
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(size));
        EXPECT_EQ(Read(cut), nullptr) << size;
        EXPECT_EQ(g_requests, 0) << size;
    }
    // A key table cut short.
    for (size_t keys = 0; keys < r.keys.size(); ++keys) {
        Record shorter = r;
        shorter.keys.resize(keys);
        EXPECT_EQ(Read(shorter.Bytes()), nullptr) << keys;
    }
}

TEST(NavshapeLoader, CountsPastTheEntryAreRefused) {
    const auto patched = [](size_t at, uint16_t value) {
        Record r = NavshapeWithNetwork();
        std::vector<uint8_t> b = r.Bytes();
        const size_t base = 4 + 4 * r.keys.size();
        b[base + at] = uint8_t(value);
        b[base + at + 1] = uint8_t(value >> 8);
        return b;
    };
    // Corner count 60,000, loaded-record count 60,000.
    EXPECT_EQ(Read(patched(2, 60000)), nullptr);
    EXPECT_EQ(Read(patched(0, 60000)), nullptr);
    // The contour size of the own outline made 5: more than its 4 points.
    Record r = NavshapeWithNetwork();
    std::vector<uint8_t> b = r.Bytes();
    const size_t base = 4 + 4 * r.keys.size();
    // Offset of the contour size: counts (4), two corners (12 + 4 + 36 + 12 + 29 + 12 + 4
    // for version 3, the same less the word plus 4 skipped for version 2), flags,
    // tag, reserved, value, listed count, the points.
    const size_t corner3 = 12 + 36 + 12 + 4 + 29 + 4;
    const size_t corner2 = 12 + 36 + 12 + 4 + 29;
    const size_t sizeAt = base + 4 + corner3 + corner2 + 1 + 1 + 4 + 2 + 2 + 2 + 48 + 2;
    ASSERT_EQ(b[sizeAt], 4);
    b[sizeAt] = 5;
    g_requests = 0;
    EXPECT_EQ(Read(b), nullptr);
    EXPECT_EQ(g_requests, 0);
}

TEST(NavshapeLoader, TheDataToolsRecordReadsBack) {
    navwrite::Navshape w;
    w.flags = 0x0203;   // a navshape with a margin and element sets
    w.tag = 0x4321;
    w.corners = {{0x41, 0x2001, 0, 7}, {0x42}, {0x43}};
    w.network.value = 0x0207;
    w.network.listed = {0x50, 0x51};
    navwrite::addContour(w.network.outline, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    navwrite::addContour(w.network.outline, {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}});
    w.network.bandLow = -1.0f;
    w.network.bandHigh = 4.0f;
    w.network.edges.push_back({1, 2, 3, 4, 5, {1, 2, 3}, {4, 5, 6}, 0x60, 0x61, 0x62});
    w.network.elementSets = {w.network.outline, w.network.outline};
    w.typeMask = 0x123;
    w.type = 32;
    std::vector<uint32_t> keys;
    const std::vector<uint8_t> body = navwrite::payload(w, keys);
    ByteWriter entry;
    entry.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) entry.u32(k);
    std::vector<uint8_t> bytes = entry.take();
    bytes.insert(bytes.end(), body.begin(), body.end());
    NAV_st_Navshape* n = Read(bytes);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_uwFlags, 0x0283);
    EXPECT_EQ(n->m_uwTag, 0x4321);
    ASSERT_EQ(n->m_stElements.m_ulCount, 3u);
    EXPECT_EQ(BAS_fn_pGetElement(&n->m_stElements, 0)->uwState, 0x2001);
    EXPECT_EQ(BAS_fn_pGetElement(&n->m_stElements, 0)->ulValue, 7u);
    EXPECT_EQ(BAS_fn_pGetElement(&n->m_stElements, 2)->poAnchor, Fake(0x43));
    EXPECT_EQ(n->m_ulLoadedTypeMask, 0x123u);
    EXPECT_EQ(n->m_uwTypeMask, 32);
    EXPECT_FLOAT_EQ(n->m_fMargin, 2.0f) << "the type's margin";
    const NAV_st_Network* net = NAV_fn_pstGetNavshapeNetwork(n);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->m_uwValue, 0x0207);
    EXPECT_EQ(net->m_stListedNavshapes.m_ulCount, 2u);
    EXPECT_EQ(net->m_stOwnSet.stContourSizes.m_ulCount, 2u);
    EXPECT_EQ(net->m_stOwnSet.fBandHigh, 4.0f);
    ASSERT_EQ(net->m_stSubnavshapeEdges.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&net->m_stSubnavshapeEdges, 0)->uwPartnerEnd, 5);
    EXPECT_EQ(NAV_fn_ulElementSetCount(net), 2u);
    // The hole's normals point out of the hole, into the area.
    const MATH_st_Vector& normal = *BAS_fn_pGetElement(&net->m_stOwnSet.stNormals, 4);
    EXPECT_LT(normal.x, 0.0f);
    EXPECT_LT(normal.y, 0.0f);
    NAV_st_Network* mutableNet = NAV_fn_pstGetNavshapeNetwork(n);
    BAS_fn_vClearArray(&mutableNet->m_stListedNavshapes);
    BAS_fn_vClearArray(&mutableNet->m_stSubnavshapeEdges);
    NAV_fn_vReleaseNavshape(n);
}

NAV_st_LinkRecord* ReadLink(const std::vector<uint8_t>& bytes) {
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Link record");
    return NAV_fn_pstReadLinkRecord(record, 0, &FakeRequest, 1);
}

TEST(LinkRecordLoader, BothEndsAreAskedForAndARefusedOneDropsTheRecord) {
    Record r;
    r.Key(0x41);
    r.Key(0x42);
    r.payload.u16(0x55);
    for (int i = 0; i < 12; ++i) r.payload.u8(0);
    std::vector<uint8_t> b = r.Bytes();
    NAV_st_LinkRecord* l = ReadLink(b);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->uwValue, 0x55);
    EXPECT_EQ(l->poSecond, Fake(0x42));
    EXPECT_EQ(g_types[0x41], NAV_k_GameObjectTypeId);
    EXPECT_EQ(g_types[0x42], NAV_k_GameObjectTypeId);
    EXPECT_EQ(l->uwReferenceCount, 0);
    NAV_fn_vReleaseLinkRecord(l);
    r.keys[0] = 0xDEAD;
    b = r.Bytes();
    g_requests = 0;
    EXPECT_EQ(ReadLink(b), nullptr);
    EXPECT_EQ(g_requests, 2);
    b.resize(b.size() - 1);
    EXPECT_EQ(ReadLink(b), nullptr);
}

}  // namespace
