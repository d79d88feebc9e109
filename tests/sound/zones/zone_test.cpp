// Zone descriptions (read, write, build), zone integrity and stacking, nodes
// and descriptors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sound/zones/SNDzone.h"
#include "tests/kit/Kit.h"

namespace {

// An in-memory zone description whose records the test writes.
struct ZoneTestDesc {
    int32_t lZoneId = 7;
    std::vector<SNDBinaryNode> oNodes;
    std::vector<SNDBinarySurface> oSurfaces;
    std::vector<SNDBinaryDynamicOpening> oOpenings;
    uint32_t bNodeIdsFromPosition = 0;
    uint32_t bIsExtern = 0;
    float fBottom = 0.f, fTop = 2.f;
    int32_t lTop = -1, lBottom = -1;

    // make() points the description at these buffers, so the ZoneTestDesc must outlive each
    // description it returned, and a second make() on the same object overwrites what the first
    // one pointed to.
    std::vector<uint8_t> nodeBytes, surfaceBytes, openingBytes;

    // Packs the records through the SND_fn_vPutBinary functions into the byte buffers, then fills
    // a description that borrows them. The buffers are sized anew on each call, so records may be
    // edited between calls. The link ids go out as plain numbers; InitFromDescription resolves
    // them against a list of loaded zones.
    SNDZoneDescription make() {
        nodeBytes.assign(oNodes.size() * SND_k_ulBinaryNodeSize, 0);
        surfaceBytes.assign(oSurfaces.size() * SND_k_ulBinarySurfaceSize, 0);
        openingBytes.assign(oOpenings.size() * SND_k_ulBinaryOpeningSize, 0);
        for (uint32_t i = 0; i < oNodes.size(); ++i) SND_fn_vPutBinaryNode(nodeBytes.data(), i, oNodes[i]);
        for (uint32_t i = 0; i < oSurfaces.size(); ++i) SND_fn_vPutBinarySurface(surfaceBytes.data(), i, oSurfaces[i]);
        for (uint32_t i = 0; i < oOpenings.size(); ++i) SND_fn_vPutBinaryOpening(openingBytes.data(), i, oOpenings[i]);
        SNDZoneDescription d{};
        d.lZoneId = lZoneId;
        d.ulNodeCount = static_cast<uint32_t>(oNodes.size());
        d.bNodeIdsFromPosition = bNodeIdsFromPosition;
        d.pNodes = nodeBytes.data();
        d.ulSurfaceCount = static_cast<uint32_t>(oSurfaces.size());
        d.pSurfaces = surfaceBytes.data();
        d.ulOpeningCount = static_cast<uint32_t>(oOpenings.size());
        d.pOpenings = openingBytes.data();
        d.bIsExtern = bIsExtern;
        d.fBottom = fBottom;
        d.fTop = fTop;
        d.lTopZoneId = lTop;
        d.lBottomZoneId = lBottom;
        return d;
    }
};

// A room: a closed square (nodes 10..13), an open wall (20..22) and a door
// between 20 and 21.
ZoneTestDesc zoneTestRoom() {
    // A surface names its first node by id and takes the following ones in array order, so the
    // order of the nodes matters as much as their ids: surface 200 starts at id 20, index 4, and
    // its three nodes use up the array of seven.
    ZoneTestDesc d;
    d.oNodes = {{10, 0.f, 0.f, 1, 0.5f},  {11, 10.f, 0.f, 2, 0.f},  {12, 10.f, 10.f, 3, 0.f}, {13, 0.f, 10.f, 4, 0.f},
                {20, 3.f, 3.f, 5, 1.5f},  {21, 5.f, 4.f, 6, 0.f},   {22, 7.f, 3.f, 7, 0.f}};
    // The fields are id, closed flag, first node id and node count.
    d.oSurfaces = {{100, 1, 10, 4}, {200, 0, 20, 3}};
    // The fields are the two node ids, the state, the door's own id and a user word that is
    // carried through unchanged.
    d.oOpenings = {{20, 21, 0.5f, 33, 0xABCD}};
    return d;
}

// Takes the buffer size from GetBinarySize because the writer accepts no other size. EXPECT is
// used since a gtest ASSERT cannot return from a function that has a result.
std::vector<uint8_t> zoneTestWrite(const SNDZone& z) {
    std::vector<uint8_t> out(z.GetBinarySize());
    EXPECT_EQ(z.WriteBinaryDescription(out.data(), out.size()), 1);
    return out;
}

// Copies the four bytes out instead of casting the pointer, so the offset needs no alignment; the
// value is read in the byte order of the host.
uint32_t zoneTestU32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void zoneTestPut(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The 80-byte description with every count 0.
std::vector<uint8_t> zoneTestEmpty() {
    SNDZone z;
    // An id has to be set because tests build a zone from these bytes, and the build refuses an id
    // of -1.
    z.m_lZoneId = 3;
    return zoneTestWrite(z);
}

// Outputs the caller leaves out go to locals, but plCell is passed on as it is. That matters: with
// a null plCell a description whose cell id is -2 reads well, while with a pointer it is refused.
int32_t zoneTestRead(const std::vector<uint8_t>& b, SNDZoneDescription* d = nullptr, SNDShortestPathRecords* p = nullptr,
                     int32_t* plCell = nullptr) {
    SNDZoneDescription dd{};
    SNDShortestPathRecords pp{};
    float f = 0.f;
    return SNDZone::ReadBinaryDescription(b.data(), b.size(), d ? d : &dd, p ? p : &pp, &f, plCell);
}

TEST(ZoneDescriptions, RoundTripKeepsEverything) {
    SNDZone oBelow;
    oBelow.m_lZoneId = 6;
    CPointerVector<SNDZone*> oLoaded;
    // The build finds the zone below by looking up id 6 in this list; with no list the link would
    // stay null.
    oLoaded.Append(&oBelow);

    ZoneTestDesc d = zoneTestRoom();
    d.lBottom = 6;
    d.bIsExtern = 1;
    SNDZone a;
    ASSERT_EQ(a.InitFromDescription(d.make(), &oLoaded, 25.f, nullptr), 1);
    EXPECT_EQ(a.m_pBottomZone, &oBelow);
    EXPECT_EQ(oBelow.m_pTopZone, &a);
    // Built without table records, the zone computed its own; keep two known ones.
    a.m_oShortestPaths.Clear();
    // The arguments after the key are the next node upwards, the next node downwards and the path
    // length, as the lookup at the end of the test shows.
    a.m_oShortestPaths.Insert(SNDShortestPathTable::MakeKey(10, 12), 11, 11, 20.f);
    a.m_oShortestPaths.Insert(SNDShortestPathTable::MakeKey(20, 22), 21, -2, 4.5f);

    const uint32_t ulEntries = a.m_oShortestPaths.GetCount();
    ASSERT_GE(ulEntries, 2u);
    const std::vector<uint8_t> bytes = zoneTestWrite(a);
    // Header, nodes, surfaces, openings and path entries add up to 272 bytes plus 16 for each
    // entry, so two entries make 304.
    ASSERT_EQ(bytes.size(), 80u + 7 * 20 + 2 * 16 + 1 * 20 + 16 * ulEntries);
    SNDZoneDescription r{};
    SNDShortestPathRecords paths{};
    float fReception = 0.f;
    ASSERT_EQ(SNDZone::ReadBinaryDescription(bytes.data(), bytes.size(), &r, &paths, &fReception, nullptr), 1);
    EXPECT_EQ(fReception, 25.f);
    EXPECT_EQ(r.lZoneId, 7);
    EXPECT_EQ(r.lBottomZoneId, 6);
    EXPECT_EQ(r.lTopZoneId, -1);
    EXPECT_EQ(r.bIsExtern, 1u);
    EXPECT_EQ(paths.ulCount, ulEntries);

    SNDZone b;
    // Passing the path records makes the build load them instead of computing a table, which is
    // what lets the two hand-made entries survive.
    ASSERT_EQ(b.InitFromDescription(r, &oLoaded, fReception, &paths), 1);
    ASSERT_EQ(b.m_ulNodeCount, a.m_ulNodeCount);
    for (uint32_t i = 0; i < a.m_ulNodeCount; ++i) {
        EXPECT_EQ(b.m_pNodes[i].m_lNodeId, a.m_pNodes[i].m_lNodeId);
        EXPECT_EQ(b.m_pNodes[i].m_fX, a.m_pNodes[i].m_fX);
        EXPECT_EQ(b.m_pNodes[i].m_fY, a.m_pNodes[i].m_fY);
        EXPECT_EQ(b.m_pNodes[i].m_ulKeptWord1, a.m_pNodes[i].m_ulKeptWord1);
        EXPECT_EQ(b.m_pNodes[i].m_fKeptWord2, a.m_pNodes[i].m_fKeptWord2);
        EXPECT_EQ(b.m_pNodes[i].m_lOpeningId, a.m_pNodes[i].m_lOpeningId);
    }
    ASSERT_EQ(b.m_oSurfaces.GetCount(), 2u);
    EXPECT_EQ(b.m_oSurfaces[0]->m_lId, 100);
    EXPECT_EQ(b.m_oSurfaces[0]->m_bClosed, 1u);
    // The surface record holds a node id; the build turns it into a pointer into b's own nodes,
    // not a's. The box then follows from the nodes (3,3), (5,4) and (7,3): largest x 7, smallest y
    // 3.
    EXPECT_EQ(b.m_oSurfaces[1]->m_pFirstNode, b.GetNodeById(20));
    EXPECT_EQ(b.m_oSurfaces[1]->m_oBoxMax.m_fX, 7.f);
    EXPECT_EQ(b.m_oSurfaces[1]->m_oBoxMin.m_fY, 3.f);
    ASSERT_EQ(b.m_ulOpeningCount, 1u);
    EXPECT_EQ(b.m_pOpenings[0].pNodeA, b.GetNodeById(20));
    EXPECT_EQ(b.m_pOpenings[0].fState, 0.5f);
    EXPECT_EQ(b.m_pOpenings[0].ulUserWord, 0xABCDu);
    EXPECT_EQ(b.GetOpeningById(33), b.m_pOpenings);
    // The entry was stored under (20, 22) and is asked for as (22, 20): the key does not depend on
    // the order of the two nodes.
    const SNDShortestPathEntry* e = b.m_oShortestPaths.Find(22, 20);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lNextUp, 21);
    EXPECT_EQ(e->lNextDown, -2);
    EXPECT_EQ(e->fLength, 4.5f);
    EXPECT_EQ(b.m_oShortestPaths.GetCount(), ulEntries);
    // Entries are matched by key and not by their place in the table, so this check holds whatever
    // order ForEach visits them in.
    a.m_oShortestPaths.ForEach([&](const SNDShortestPathEntry& ea) {
        const SNDShortestPathEntry* eb = b.m_oShortestPaths.FindKey(ea.ulKey);
        ASSERT_NE(eb, nullptr) << ea.ulKey;
        EXPECT_EQ(eb->lNextUp, ea.lNextUp);
        EXPECT_EQ(eb->lNextDown, ea.lNextDown);
        EXPECT_EQ(eb->fLength, ea.fLength);
    });
    // Written again, the description is the same bytes.
    EXPECT_EQ(zoneTestWrite(b), bytes);
    // The writer refuses any other size.
    std::vector<uint8_t> wrong(bytes.size() + 1);
    EXPECT_EQ(b.WriteBinaryDescription(wrong.data(), wrong.size()), 0);
    EXPECT_EQ(b.WriteBinaryDescription(nullptr, bytes.size()), 0);
    // oBelow is declared first and so destroyed last, after the zones built on top of it; its link
    // is cleared so that it does not point to a zone that is gone.
    oBelow.m_pTopZone = nullptr;
}

// Treats x and y differently and uses the zone id, so swapped coordinates or a wrong id would
// show: for zone 7, (10, 10) becomes (17, 20).
CPoint2D zoneTestShift(const CPoint2D& p, int32_t lZoneId) { return CPoint2D(p.x + float(lZoneId), p.y * 2.f); }

TEST(ZoneDescriptions, MakeDescriptionIsTheInverseOfTheBuild) {
    SNDZone above;
    above.m_lZoneId = 8;
    CPointerVector<SNDZone*> oLoaded;
    oLoaded.Append(&above);
    ZoneTestDesc d = zoneTestRoom();
    d.lTop = 8;
    d.bIsExtern = 1;
    d.fBottom = -1.f;
    SNDZone a;
    ASSERT_EQ(a.InitFromDescription(d.make(), &oLoaded, 1e30f, nullptr), 1);

    SNDZoneDescription m{};
    // Without a transform the positions come out as stored, and with the last argument false the
    // zone keeps no copy.
    a.MakeDescription(&m, nullptr, false);
    EXPECT_EQ(m.lZoneId, 7);
    EXPECT_EQ(m.lTopZoneId, 8);
    EXPECT_EQ(m.lBottomZoneId, -1);
    EXPECT_EQ(m.bIsExtern, 1u);
    EXPECT_EQ(m.fBottom, -1.f);
    ASSERT_EQ(m.ulNodeCount, 7u);
    ASSERT_EQ(m.ulSurfaceCount, 2u);
    ASSERT_EQ(m.ulOpeningCount, 1u);
    // d still holds the bytes that make() packed, so input and output can be compared whole. The
    // node comparison works because no corner of this room is folded, and the build therefore
    // moves none of them.
    EXPECT_EQ(std::memcmp(m.pNodes, d.nodeBytes.data(), d.nodeBytes.size()), 0);
    EXPECT_EQ(std::memcmp(m.pSurfaces, d.surfaceBytes.data(), d.surfaceBytes.size()), 0);
    EXPECT_EQ(std::memcmp(m.pOpenings, d.openingBytes.data(), d.openingBytes.size()), 0);
    EXPECT_EQ(a.m_bKeptDescription, 0u);
    // The arrays in m belong to the caller and are freed after each MakeDescription, before m is
    // filled again.
    SND_fn_vFreeZoneDescriptionArrays(&m);

    // The transform maps each position; the zone keeps its own copy.
    a.MakeDescription(&m, &zoneTestShift, true);
    EXPECT_EQ(a.m_bKeptDescription, 1u);
    // The two descriptions must not share arrays: m's are freed here by the test, while the zone's
    // own copy stays until ReleaseDescription.
    EXPECT_NE(a.m_oKeptDescription.pNodes, m.pNodes);
    // Index 2 is node 12 at (10, 10), which the transform takes to (17, 20).
    const SNDBinaryNode n = SND_fn_stGetBinaryNode(m.pNodes, 2);
    EXPECT_EQ(n.lId, 12);
    EXPECT_EQ(n.fX, 17.f);
    EXPECT_EQ(n.fY, 20.f);
    EXPECT_EQ(SND_fn_stGetBinaryNode(a.m_oKeptDescription.pNodes, 2).fX, 17.f);
    SND_fn_vFreeZoneDescriptionArrays(&m);
    a.ReleaseDescription();
    EXPECT_EQ(a.m_oKeptDescription.pNodes, nullptr);
    a.MakeDescription(&m, nullptr, true);  // kept until the zone goes
    SND_fn_vFreeZoneDescriptionArrays(&m);
    // above outlives the zone that linked itself below it, so the link is cut before that zone
    // goes.
    above.m_pBottomZone = nullptr;
}

TEST(ZoneDescriptions, SizesAndVersions) {
    kit::DbgCapture capture;
    std::vector<uint8_t> empty = zoneTestEmpty();
    ASSERT_EQ(empty.size(), 80u);
    EXPECT_EQ(zoneTestRead(empty), 1);
    SNDZoneDescription d{};
    zoneTestRead(empty, &d);
    SNDZone z;
    EXPECT_EQ(z.InitFromDescription(d, nullptr, 1e30f, nullptr), 1);

    // The size has to match exactly: one spare byte at the end is refused just like a missing one.
    std::vector<uint8_t> longer = empty;
    longer.push_back(0);
    EXPECT_EQ(zoneTestRead(longer), 0);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "The binary zone have not a valid size"));

    // Changes are given relative to the stored word, so the table does not depend on the values
    // the writer puts there. Words 12 and 16 are refused one step either way, while word 20 may
    // grow by 5.
    const struct {
        size_t ulAt;
        int32_t lDelta;
        int32_t lExpected;
    } k_a[] = {{12, 1, 0}, {12, -1, 0}, {16, 1, 0}, {16, -1, 0}, {20, 5, 1}, {0, 1, 0}};
    for (const auto& c : k_a) {
        std::vector<uint8_t> b = empty;
        // A delta of -1 becomes 0xFFFFFFFF, and the unsigned addition wraps, which takes one off
        // the stored word.
        zoneTestPut(b, c.ulAt, zoneTestU32(b, c.ulAt) + static_cast<uint32_t>(c.lDelta));
        EXPECT_EQ(zoneTestRead(b), c.lExpected) << "word at " << c.ulAt;
    }
    // The capture spans the whole loop, so these two checks show that both messages appeared, not
    // which row caused them.
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "The version number is too old"));
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "This is not a valid Binary zone description"));
}

TEST(ZoneDescriptions, CellIds) {
    kit::DbgCapture capture;
    std::vector<uint8_t> b = zoneTestEmpty();
    // A zone written by itself stores -2 as its cell id. That is refused only when the caller asks
    // for the cell id, so the same bytes fail here although they read well without a cell pointer.
    EXPECT_EQ(zoneTestU32(b, 8), static_cast<uint32_t>(-2));
    int32_t lCell = 99;
    EXPECT_EQ(zoneTestRead(b, nullptr, nullptr, &lCell), 0);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Undefined cell id."));
    // Nothing but the cell word changes, so the success that follows comes from the id being
    // defined.
    zoneTestPut(b, 8, 4);
    EXPECT_EQ(zoneTestRead(b, nullptr, nullptr, &lCell), 1);
    EXPECT_EQ(lCell, 4);
}

TEST(ZoneDescriptions, BuildRefusals) {
    struct Case {
        const char* szName;
        void (*fnDamage)(ZoneTestDesc&);
        const char* szMessage;  // null: the build succeeds
    };
    // Every row damages a fresh room. The surface past the nodes starts at index 4 and asks for
    // four nodes, so it would need index 7 of an array that ends at 6. Ids 65535 and 65536 sit on
    // both sides of the limit.
    const Case k_a[] = {
        {"unknown first node", [](ZoneTestDesc& d) { d.oSurfaces[1].lFirstNodeId = 999; }, nullptr},
        {"invalid zone id", [](ZoneTestDesc& d) { d.lZoneId = -1; }, "Invalid Zone Id."},
        {"surface past the nodes", [](ZoneTestDesc& d) { d.oSurfaces[1].ulNodeCount = 4; }, "runs past the end"},
        {"node id above 65535", [](ZoneTestDesc& d) { d.oNodes[2].lId = 65536; }, "outside 0 to 65535"},
        {"negative node id", [](ZoneTestDesc& d) { d.oNodes[2].lId = -3; }, "outside 0 to 65535"},
        {"node id 65535", [](ZoneTestDesc& d) { d.oNodes[3].lId = 65535; d.oSurfaces[0].lFirstNodeId = 65535;
                                                // The surface now starts at the last node of the
                                                // square, so it is cut to one node; with four it
                                                // would run on into the open wall. One node is
                                                // accepted here because the surface is closed,
                                                // whereas the last row has an open one and is
                                                // refused.
                                                d.oSurfaces[0].ulNodeCount = 1; }, nullptr},
        {"reserved door id", [](ZoneTestDesc& d) { d.oOpenings[0].lId = -1; }, "reserved Handle"},
        {"door to no node", [](ZoneTestDesc& d) { d.oOpenings[0].lNodeB = 77; }, "A door is connected to an invalid node"},
        {"single open node", [](ZoneTestDesc& d) { d.oSurfaces = {{1, 0, 10, 1}}; }, ""},
    };
    for (const Case& c : k_a) {
        // A new capture for each case keeps a message from an earlier case from satisfying this
        // one.
        kit::DbgCapture capture;
        ZoneTestDesc d = zoneTestRoom();
        c.fnDamage(d);
        SNDZone z;
        EXPECT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), c.szMessage ? 0 : 1) << c.szName;
        // A refusal is expected whenever the message pointer is set; the text is looked for only
        // if there is some.
        if (c.szMessage && *c.szMessage) {
            EXPECT_TRUE(capture.contains(DBG_k_Trace, c.szMessage)) << c.szName;
        }
    }
    // The surface whose first node names nothing stays, without a node.
    ZoneTestDesc d = zoneTestRoom();
    d.oSurfaces[1].lFirstNodeId = 999;
    SNDZone z;
    ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
    ASSERT_EQ(z.m_oSurfaces.GetCount(), 2u);
    EXPECT_EQ(z.m_oSurfaces[1]->m_pFirstNode, nullptr);
    // Ids from position: more than 65,536 nodes cannot all have a key.
    ZoneTestDesc big;
    big.bNodeIdsFromPosition = 1;
    // Numbered by position, these nodes would run from 0 to 65536, one past the highest id the
    // build accepts.
    big.oNodes.assign(65537, SNDBinaryNode{-7, 0.f, 0.f, 0, 0.f});
    SNDZone zb;
    EXPECT_EQ(zb.InitFromDescription(big.make(), nullptr, 1e30f, nullptr), 0);
}

TEST(ZoneDescriptions, DamagedBinariesAreRefused) {
    kit::DbgCapture capture;
    SNDZone a;
    ZoneTestDesc room = zoneTestRoom();
    ASSERT_EQ(a.InitFromDescription(room.make(), nullptr, 1e30f, nullptr), 1);
    // Makes sure the description holds at least one path entry, so the damage below also reaches
    // that part of the bytes.
    a.m_oShortestPaths.Insert(SNDShortestPathTable::MakeKey(10, 11), -2, -2, 10.f);
    const std::vector<uint8_t> good = zoneTestWrite(a);

    // Header words replaced: offsets outside or inside the header, counts
    // whose sizes wrap in 32 bits.
    const struct {
        size_t ulAt;
        uint32_t ulValue;
    } k_a[] = {
        {28, static_cast<uint32_t>(good.size())},      // nodes start at the end
        {28, static_cast<uint32_t>(good.size()) - 20},  // nodes run past the end
        {28, 0},                                        // nodes over the header
        {36, 0xFFFFFFF0u},                              // surfaces far outside
        {44, 76},                                       // openings start inside the header
        {52, static_cast<uint32_t>(good.size()) - 8},   // entries past the end
        {24, 7 + 0x0CCCCCCDu},                          // 20 x nodes wraps back to the same 32-bit size
        {48, 1 + 0x10000000u},                          // 16 x entries wraps back too
    };
    for (const auto& c : k_a) {
        // Starting from the good bytes each time keeps the damage to a single word, and clearing
        // the capture ties the message to that word.
        std::vector<uint8_t> b = good;
        zoneTestPut(b, c.ulAt, c.ulValue);
        capture.clear();
        EXPECT_EQ(zoneTestRead(b), 0) << "word at " << c.ulAt << " = " << c.ulValue;
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "The binary zone have not a valid size")) << c.ulAt;
    }
    // Every truncation, in a buffer of exactly that length.
    for (size_t n = 0; n < good.size(); ++n) {
        // Copying the prefix into its own vector puts the end of the allocation at the cut, so a
        // memory checker can catch a read past it; a view into the full buffer would hide it.
        std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        SNDZoneDescription d{};
        SNDShortestPathRecords p{};
        float f = 0.f;
        // At length 0 a null pointer is passed, so the reader must check the size before it
        // touches the data.
        EXPECT_EQ(SNDZone::ReadBinaryDescription(n ? b.data() : nullptr, n, &d, &p, &f, nullptr), 0) << n;
    }
    // Every byte damaged: whatever reads must also build or fail cleanly.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> b = good;
            // Flips the lowest bit, the highest bit or all eight, so the byte always differs from
            // the good one.
            b[i] ^= x;
            SNDZoneDescription d{};
            SNDShortestPathRecords p{};
            float f = 0.f;
            // A refused read ends the case. One that passes, for instance with only a coordinate
            // changed, goes on to the build, whose result is ignored: either outcome is fine as
            // long as neither step crashes.
            if (!SNDZone::ReadBinaryDescription(b.data(), b.size(), &d, &p, &f, nullptr)) continue;
            SNDZone z;
            z.InitFromDescription(d, nullptr, f, &p);
        }
}

TEST(ZoneIntegrity, InvalidOpeningsAreRemoved) {
    {
        kit::DbgCapture capture;
        ZoneTestDesc d = zoneTestRoom();
        // The second door has node 22 at both ends, which makes it invalid; the others join two
        // different nodes and stay in their order.
        d.oOpenings = {{20, 21, 0.f, 1, 0}, {22, 22, 0.f, 2, 0}, {10, 11, 1.f, 3, 0}};
        SNDZone z;
        ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
        ASSERT_EQ(z.m_ulOpeningCount, 2u);
        // The array itself must shrink, not just the counter beside it, since its size is also
        // stored with the allocation.
        EXPECT_EQ(SND_fn_ulCountedArraySize(z.m_pOpenings), 2u);
        EXPECT_EQ(z.m_pOpenings[0].lId, 1);
        EXPECT_EQ(z.m_pOpenings[1].lId, 3);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "There is 1 invalid Dynamic Opening (doors). We removed them!"));
    }
    ZoneTestDesc d = zoneTestRoom();
    // With both doors invalid nothing remains, and the zone ends up with a null pointer instead of
    // an array of length 0.
    d.oOpenings = {{20, 20, 0.f, 1, 0}, {22, 22, 0.f, 2, 0}};
    SNDZone z;
    ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
    EXPECT_EQ(z.m_ulOpeningCount, 0u);
    EXPECT_EQ(z.m_pOpenings, nullptr);
}

TEST(ZoneIntegrity, FoldedCornersMoveOffTheLine) {
    // In the second row nodes 0, 1 and 2 lie on one line, so node 1 moves by 0.005 in x and y,
    // from (1, 0) to (1.005, 0.005). The right angle at node 2 and the corners of the square in
    // the first row stay put.
    const struct {
        std::vector<SNDBinaryNode> oNodes;
        uint32_t ulClosed;
        uint32_t ulMoved;  // index of the moved node, or ~0u
        float x, y;
    } k_a[] = {
        {{{0, 0.f, 0.f, 0, 0.f}, {1, 1.f, 0.f, 0, 0.f}, {2, 1.f, 1.f, 0, 0.f}, {3, 0.f, 1.f, 0, 0.f}}, 1, ~0u, 0, 0},
        {{{0, 0.f, 0.f, 0, 0.f}, {1, 1.f, 0.f, 0, 0.f}, {2, 2.f, 0.f, 0, 0.f}, {3, 2.f, 1.f, 0, 0.f}}, 0, 1, 1.005f, 0.005f},
        // Straight back: counts as folded; the shared node is above-right of the next.
        {{{0, 0.f, 0.f, 0, 0.f}, {1, 0.f, 2.f, 0, 0.f}, {2, 0.f, 1.f, 0, 0.f}}, 0, 1, 0.005f, 2.005f},
    };
    for (const auto& c : k_a) {
        ZoneTestDesc d;
        d.oNodes = c.oNodes;
        d.oSurfaces = {{0, c.ulClosed, 0, static_cast<uint32_t>(c.oNodes.size())}};
        SNDZone z;
        ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
        for (uint32_t i = 0; i < c.oNodes.size(); ++i) {
            // An index of ~0u matches no node, so such a row expects all of them to stay where
            // they were.
            const bool bMoved = i == c.ulMoved;
            // Compared with a few units of rounding tolerance, because adding 0.005 in the zone
            // need not give the same float as the literal in the table.
            EXPECT_FLOAT_EQ(z.m_pNodes[i].m_fX, bMoved ? c.x : c.oNodes[i].fX) << i;
            EXPECT_FLOAT_EQ(z.m_pNodes[i].m_fY, bMoved ? c.y : c.oNodes[i].fY) << i;
        }
    }
}

TEST(ZoneIntegrity, RemovingInvalidNodes) {
    ZoneTestDesc d = zoneTestRoom();
    SNDZone z;
    ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
    // Starts at 9 so that the 0 checked below can only have been written by the call.
    uint32_t ulRemoved = 9;
    EXPECT_EQ(z.RemInvNode(&ulRemoved), 1);
    EXPECT_EQ(ulRemoved, 0u);
    EXPECT_EQ(z.m_ulNodeCount, 7u);

    // A node on a door cannot go: nothing changes.
    {
        kit::DbgCapture capture;
        // Index 4 is node 20, one end of the door. Its id is put back afterwards, because the next
        // removal needs a door whose nodes are both valid.
        z.m_pNodes[4].m_lNodeId = SND_k_lInvalidNodeId;
        EXPECT_EQ(z.RemInvNode(&ulRemoved), 0);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "A usefull node is linked to a door"));
        EXPECT_EQ(z.m_ulNodeCount, 7u);
        z.m_pNodes[4].m_lNodeId = 20;
    }
    // Node 11 of the square goes: ids become positions, the open wall's
    // first node moves one back, the door follows its nodes.
    z.m_pNodes[1].m_lNodeId = SND_k_lInvalidNodeId;
    ASSERT_EQ(z.RemInvNode(&ulRemoved), 1);
    EXPECT_EQ(ulRemoved, 1u);
    ASSERT_EQ(z.m_ulNodeCount, 6u);
    // The old ids 10, 12, 13, 20, 21 and 22 are replaced by 0 to 5, so an id remembered from
    // before the removal no longer names the same node.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(z.m_pNodes[i].m_lNodeId, static_cast<int32_t>(i));
    EXPECT_EQ(z.m_oSurfaces[0]->m_pFirstNode, z.m_pNodes);
    // The node array closed up, so the open wall starts at index 3 instead of 4, and the surface
    // and door pointers must follow. The x of 3 shows that the node data moved along with them.
    EXPECT_EQ(z.m_oSurfaces[1]->m_pFirstNode, z.m_pNodes + 3);
    EXPECT_EQ(z.m_pNodes[3].m_fX, 3.f);
    EXPECT_EQ(z.m_pOpenings[0].pNodeA, z.m_pNodes + 3);
    EXPECT_EQ(z.m_pOpenings[0].pNodeB, z.m_pNodes + 4);
}

TEST(ZoneStacking, LinksAndQueries) {
    SNDZone low, mid, high;
    low.m_lZoneId = 1;
    high.m_lZoneId = 3;
    CPointerVector<SNDZone*> oLoaded;
    oLoaded.Append(&low);
    oLoaded.Append(&high);
    ZoneTestDesc d;
    d.lZoneId = 2;
    d.fBottom = 10.f;
    d.fTop = 14.f;
    d.lBottom = 1;
    d.lTop = 3;
    d.bIsExtern = 1;
    // The zone has no nodes or surfaces; links and heights are enough for the stacking queries.
    // Building it sets the links on both sides, in low and high as well as in mid.
    ASSERT_EQ(mid.InitFromDescription(d.make(), &oLoaded, 1e30f, nullptr), 1);
    EXPECT_EQ(mid.m_pTopZone, &high);
    EXPECT_EQ(high.m_pBottomZone, &mid);
    EXPECT_EQ(low.m_pTopZone, &mid);

    const struct {
        float fHeight;
        SNDZone* pExpected;
    } k_a[] = {{10.f, &low}, {10.5f, &low}, {11.f, nullptr}, {9.2f, &low}, {13.5f, &high}, {14.9f, &high}, {12.f, nullptr}};
    // The rows give a neighbour when the height is less than 1 away from a boundary, on either
    // side of it: 14.9 is 0.9 above the top at 14 and gives high, while 11 is exactly 1 above the
    // bottom at 10 and gives none.
    for (const auto& c : k_a) EXPECT_EQ(mid.GetAdjacentStackedZone(c.fHeight), c.pExpected) << c.fHeight;
    // The distance is to the nearer boundary: 11 is 1 from the bottom and 3 from the top, 13.5 is
    // 0.5 from the top.
    EXPECT_FLOAT_EQ(mid.GetBoundaryDistance(11.f), 1.f);
    EXPECT_FLOAT_EQ(mid.GetBoundaryDistance(13.5f), 0.5f);
    // low and high have no direct link; the answer comes from following the chain through mid, and
    // it has to be the same from both ends.
    EXPECT_TRUE(low.IsStackedWith(&high));
    EXPECT_TRUE(high.IsStackedWith(&low));
    EXPECT_FALSE(mid.IsStackedWith(&mid));
    SNDZone other;
    EXPECT_FALSE(mid.IsStackedWith(&other));

    // Portals of the zones below (nearest first), then above; not its own.
    SNDPortal* p[4];
    // These addresses point to no portal. They are distinct so that the order can be checked, and
    // the collecting code may store them but not read through them.
    for (intptr_t i = 0; i < 4; ++i) p[i] = reinterpret_cast<SNDPortal*>(0x1000 + 16 * i);
    mid.m_oPortals.Append(p[0]);
    low.m_oPortals.Append(p[1]);
    high.m_oPortals.Append(p[2]);
    high.m_oPortals.Append(p[3]);
    CPointerVector<SNDPortal*> oSet;
    mid.CollectStackedPortals(&oSet);
    ASSERT_EQ(oSet.GetCount(), 3u);
    EXPECT_EQ(oSet[0], p[1]);
    EXPECT_EQ(oSet[1], p[2]);
    EXPECT_EQ(oSet[2], p[3]);
    // low outlives mid, as locals are destroyed in reverse order, so the links that lead to mid
    // are cut first.
    low.m_pTopZone = high.m_pBottomZone = nullptr;
}

// A file that cannot be opened gives an empty string, so the searches on the result fail as
// ordinary expectations.
std::string zoneTestReadFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ZoneDumps, LandInTheDocumentsFolder) {
    // The random suffix keeps test runs at the same time from sharing, and deleting, one folder.
    const std::filesystem::path oDir = std::filesystem::temp_directory_path() / ("kolm_zone_dumps_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(oDir);
    std::filesystem::create_directories(oDir);
    const char* szOld = std::getenv("KOLM_DOCUMENTS");
    // Copied before the variable is changed, because the pointer from getenv may no longer hold
    // the old value after setenv. Later szOld is only tested for null.
    const std::string oldValue = szOld ? szOld : "";
    ::setenv("KOLM_DOCUMENTS", oDir.c_str(), 1);
    // Counts the entries of the working directory, so that a dump written there instead of the
    // documents folder shows up as a difference at the end.
    const auto oCwdBefore = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());

    ZoneTestDesc d = zoneTestRoom();
    d.lBottom = 5;  // a link that is never found
    SNDZone z;
    ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
    ASSERT_TRUE(z.DumpTest3D());
    // The second dump of the same zone must get a name of its own; if it overwrote the first, only
    // two files would be found below.
    ASSERT_TRUE(z.DumpTest3D());
    ASSERT_TRUE(z.DumpMemory());

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(oDir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. Once sorted, the MemZone file comes first and the
    // two Test3D_Zone files follow.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(names[0].rfind("MemZone", 0), 0u);
    EXPECT_EQ(names[1].rfind("Test3D_Zone", 0), 0u);
    const std::string text = zoneTestReadFile(oDir / names[1]);
    // Both zone links print as -1, even though the description asked for zone 5 below: the dump
    // shows links that were found, not ids that were requested.
    EXPECT_NE(text.find("#FORMAT\n#ID:IS_EXTERN:BOTTOM:TOP:BOTTOMZONEID:TOPZONEID\n7:0:0.000000:2.000000:-1:-1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n7:2,0\n"), std::string::npos) << text;
    // The line of the square starts with its node count 4 and closed flag 1. Each node follows as
    // x, y and a number that matches the fourth field of its record, 1 for node 10 and 2 for node
    // 11.
    EXPECT_NE(text.find("\n4:1(0.000000,0.000000,1.000000)(10.000000,0.000000,2.000000)"), std::string::npos) << text;
    const std::string mem = zoneTestReadFile(oDir / names[0]);
    EXPECT_NE(mem.find("Zone Id     : 7\nNb Nodes    : 7\nNb Surfaces : 2\n\n"), std::string::npos) << mem;
    EXPECT_NE(mem.find("   Total = "), std::string::npos) << mem;
    // Nothing was written beside the program.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), oCwdBefore);

    // A variable that was not set before is removed again instead of being left empty, so later
    // tests see the same environment.
    if (szOld)
        ::setenv("KOLM_DOCUMENTS", oldValue.c_str(), 1);
    else
        ::unsetenv("KOLM_DOCUMENTS");
    std::filesystem::remove_all(oDir);
}

TEST(ZoneNodes, EqualityAndDescriptors) {
    SNDZone z1, z2;
    SNDNode a(1.f, 2.f), b(1.f, 2.f);
    a.m_pZone = &z1;
    EXPECT_TRUE(a == b);  // b's zone is null: any zone
    b.m_pZone = &z2;
    EXPECT_FALSE(a == b);
    b.m_pZone = &z1;
    b.m_fY = 2.5f;
    EXPECT_FALSE(a == b);
    EXPECT_FLOAT_EQ(SNDNode(0.f, 0.f).Distance(SNDNode(3.f, 4.f)), 5.f);
    SNDNode c(a);
    EXPECT_EQ(c.m_lCellIndex, SND_k_lNoId);
    EXPECT_EQ(c.m_pZone, &z1);

    // A sound object whose requests give no inaudible distance has no limit.
    SoundObjectDesc o;
    o.m_pZone = &z1;
    o.UpdateRange();
    EXPECT_EQ(o.m_fRange, SND_k_fPropagationInfinity);
    auto* pMapping = static_cast<SNDRequestMapping*>(SND_fn_pvMallocSnd(sizeof(SNDRequestMapping)));
    *pMapping = {1, 2, 0, 3, 0};
    o.m_oMappings.AddTail(pMapping);
    o.UpdateRange();
    EXPECT_EQ(o.m_fRange, SND_k_fPropagationInfinity);

    // A range beyond the zone's reception distance is reported once, when it changes.
    {
        kit::DbgCapture capture;
        z1.m_fReceptionDistance = 30.f;
        // The range is a square, so 1600 stands for a distance of 40, beyond the 30 the zone
        // receives. The mapping still gives no limit, so the first update raises the range to
        // infinity, drops the cache and reports; the second finds the range unchanged and stays
        // silent.
        o.m_fRange = 1600.f;
        o.m_bCacheValid = 1;
        o.UpdateRange();
        EXPECT_EQ(o.m_bCacheValid, 0u);  // the range grew
        o.UpdateRange();
        size_t ulReports = 0;
        for (const std::string& line : capture.lines(DBG_k_Trace))
            ulReports += line.find("has an inaudibility distance more than the listener reception distance") !=
                         std::string::npos;
        EXPECT_EQ(ulReports, 1u);
    }

    // The micro takes the largest range of the objects.
    CPointerVector<SoundObjectDesc*> oObjects;
    SoundObjectDesc o2;
    o2.m_fRange = 400.f;
    oObjects.Append(&o2);
    SoundMicroDesc m(&oObjects);
    // Starts below the object's 400 with a valid cache, so the update has to raise the range and,
    // because it grew, drop the cache.
    m.m_fRange = 100.f;
    m.m_bCacheValid = 1;
    m.UpdateRange();
    EXPECT_EQ(m.m_fRange, 400.f);
    EXPECT_EQ(m.m_bCacheValid, 0u);
}

TEST(ZoneNodes, AttributeLookupCachesPerZone) {
    // Three short open walls; their ends are always reachable corners.
    ZoneTestDesc d;
    // With a squared range of 150 around the origin, nodes 0 to 3 are inside at squared distances
    // 100 and 101, and nodes 4 and 5 are outside at 400 and 401. That gives the four nodes
    // expected below.
    d.oNodes = {{0, 10.f, 0.f, 0, 0.f}, {1, 10.f, 1.f, 0, 0.f}, {2, 0.f, 10.f, 0, 0.f},
                {3, 1.f, 10.f, 0, 0.f}, {4, -20.f, 0.f, 0, 0.f}, {5, -20.f, 1.f, 0, 0.f}};
    d.oSurfaces = {{0, 0, 0, 2}, {1, 0, 2, 2}, {2, 0, 4, 2}};
    SNDZone z;
    ASSERT_EQ(z.InitFromDescription(d.make(), nullptr, 1e30f, nullptr), 1);
    SoundObjectDesc o;
    o.MoveTo(0.f, 0.f);
    o.m_fRange = 150.f;  // squared
    SNDReachRecord* r = o.GetAttributes(&z);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->oNodes.GetCount(), 4u);
    ASSERT_EQ(r->oDistances.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r->oDistances[i], std::sqrt(r->oNodes[i]->SquaredDistance(SNDNode(0.f, 0.f))));
    EXPECT_EQ(o.m_bCacheValid, 1u);
    // Cached: a node that comes within range is not seen until the descriptor moves.
    z.m_pNodes[4].m_fX = -5.f;
    EXPECT_EQ(o.GetAttributes(&z)->oNodes.GetCount(), 4u);
    // Moving to the same position is enough to drop the cache; the new position is not compared
    // with the old one.
    o.MoveTo(0.f, 0.f);
    EXPECT_EQ(o.GetAttributes(&z)->oNodes.GetCount(), 5u);
    // Another zone, or a cell loaded into this one, also makes it recompute.
    z.m_pNodes[4].m_fX = -20.f;
    // The address points to no cell, so the lookup may notice that the list changed but not read
    // the entry. With node 4 moved back out, four nodes prove a new search, since the stored
    // record held five.
    z.m_oLoadedCells.AddTail(reinterpret_cast<SNDBinaryCell*>(0x40));
    EXPECT_EQ(o.GetAttributes(&z)->oNodes.GetCount(), 4u);
    z.m_pNodes[4].m_fX = -5.f;
    SNDZone empty;
    // The descriptor remembers one zone at a time: asking about the empty zone replaces z's
    // record, so the next call for z searches again and sees node 4 at its new place.
    EXPECT_EQ(o.GetAttributes(&empty)->oNodes.GetCount(), 0u);
    EXPECT_EQ(o.GetAttributes(&z)->oNodes.GetCount(), 5u);
    // Takes the made-up cell out of the list before z is destroyed.
    z.m_oLoadedCells.RemoveAll();
}

}  // namespace
