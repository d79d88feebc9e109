/*
 * Builds navshapes and link records from big-file entries. Navshape data go through the same
 * reading functions twice: a dry pass checks lengths and counts, then a building pass repeats the
 * reads, allocates, and asks the loader for the records named by key. A read therefore has to
 * happen in both passes, and only storing and requesting may depend on the mode. A request gets
 * the address of a pointer slot that may be filled later, so slots sit at their final place in
 * arrays reserved beforehand.
 */
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"

namespace {

// One pass over an entry. The first pass (dry) reads everything and checks
// every count against the data without making or asking for anything; the
// second builds the record from the same bytes.
struct Pass {
    bool dry;
    // Each pass gets its own copies of both readers, so the building pass starts from the
    // beginning again.
    ByteReader data;
    ByteReader keys;
    uintptr_t user;
    NAV_tdpfn_RequestKey request;
    uint32_t recordKey;
    // Null while nothing has gone wrong; otherwise the text that ends up in the error message.
    const char* fault;

    bool Fail(const char* why) {
        // The first reason is kept, because what fails afterwards may only follow from it.
        if (!fault) fault = why;
        return false;
    }
    bool Ok() {
        // A reader remembers that it ran past its end, so several reads can be made before one
        // check.
        if (!data.ok()) Fail("the data are cut short");
        if (!keys.ok()) Fail("the key table is too short for the keys asked for");
        return !fault;
    }
    uint32_t NextKey() { return keys.u32(); }
    bool Request(uint32_t key, uint16_t type, uint16_t flags, void** slot) {
        // The dry pass reports success, so a refusal by the loader can show up only while
        // building.
        if (dry) return true;
        return request(key, type, flags, user, slot);
    }
};

// Contour-set data: points, contours, tags, normals, a marker and extra keys.
bool ReadContourSet(Pass& p, NAV_st_ContourSet* set, bool withNormals, uint16_t value) {
    // Each count is followed by its block: points of 12 bytes, contour sizes of 2, tags of 2, then
    // normals of 12 for each point. The blocks are set aside as sub-readers so that the whole set
    // is checked before anything is stored.
    const uint32_t points = p.data.u16();
    const ByteReader pointBytes = p.data.sub(size_t(points) * 12);
    const uint32_t contours = p.data.u16();
    ByteReader sizeBytes = p.data.sub(size_t(contours) * 2);
    const uint32_t tags = p.data.u16();
    ByteReader tagBytes = p.data.sub(size_t(tags) * 2);
    const ByteReader normalBytes = withNormals ? p.data.sub(size_t(points) * 12) : ByteReader(nullptr, 0);
    const uint8_t marker = p.data.u8();
    // Marker 0xFF has one more byte behind it and rules out the extra keys below.
    if (marker == 0xFF) p.data.skip(1);
    p.data.skip(1);
    if (value != 0xFFFF && (value & 0x200) && marker != 0xFF) {
        const uint32_t extra = p.data.u32();
        // An extra key comes with one byte in the data, so the count cannot exceed what is left.
        // This also stops a damaged count from driving a very long loop.
        if (!p.data.ok() || extra > p.data.remaining()) return p.Fail("a contour set lists more extra keys than its data hold");
        for (uint32_t i = 0; i < extra; ++i) {
            p.NextKey();
            p.data.skip(1);
        }
    }
    if (!p.Ok()) return false;
    uint32_t total = 0;
    // Even 65535 contours of 65535 points add up to 4294836225, which still fits 32 bits.
    for (uint32_t c = 0; c < contours; ++c) total += sizeBytes.u16();
    if (total > points) return p.Fail("the contour sizes add up to more points than the set has");
    if (tags > contours) return p.Fail("a contour set has more contour tags than contours");
    if (p.dry || !set) return true;
    NAV_fn_vInitContourSet(set, points, contours);
    ByteReader pr = pointBytes, nr = normalBytes;
    for (uint32_t i = 0; i < points; ++i) {
        // Braces evaluate their values from left to right, so x, y and z are read in the stored
        // order.
        const MATH_st_Vector v{pr.f32(), pr.f32(), pr.f32()};
        NAV_fn_pPushValue<NAV_k_Bytes12>(&set->stPoints, v);
        MATH_st_Vector n{0, 0, 0};
        uint16_t tag = 0;
        if (withNormals) {
            n.x = nr.f32();
            n.y = nr.f32();
            const float t = nr.f32();
            // The third float stored with a normal is a point tag, not z: 2.6 becomes tag 3, while
            // negative, too large or non-finite values become 0.
            tag = std::isfinite(t) && t >= 0.0f && t <= 65535.0f ? static_cast<uint16_t>(std::lround(t)) : 0;
        }
        // Pushed for each point even without normals, so that points, normals and point tags share
        // one index.
        NAV_fn_pPushValue<NAV_k_Bytes12>(&set->stNormals, n);
        NAV_fn_pPushValue<NAV_k_Bytes2>(&set->stPointTags, tag);
    }
    // The summing loop has used up this reader, so a fresh one is made over the same bytes.
    sizeBytes = ByteReader(sizeBytes.data(), sizeBytes.size());
    for (uint32_t c = 0; c < contours; ++c) NAV_fn_pPushValue<NAV_k_Bytes2>(&set->stContourSizes, sizeBytes.u16());
    for (uint32_t c = 0; c < tags; ++c) NAV_fn_pPushValue<NAV_k_Bytes2>(&set->stContourTags, tagBytes.u16());
    NAV_fn_vComputeContourBounds(set);
    return true;
}

// An edge takes three keys and 34 bytes of data: five words and two points. ReadNetwork relies on
// that size when it checks its edge count, so the two have to change together.
bool ReadSubnavshapeEdge(Pass& p, NAV_st_SubnavshapeEdge* e, NAV_st_Network* network) {
    NAV_st_SubnavshapeEdge edge{};
    edge.uwFlags = p.data.u16();
    edge.uwFirstCorner = p.data.u16();
    edge.uwLastCorner = p.data.u16();
    edge.uwPartnerStart = p.data.u16();
    edge.uwPartnerEnd = p.data.u16();
    edge.stFirstPoint = {p.data.f32(), p.data.f32(), p.data.f32()};
    edge.stLastPoint = {p.data.f32(), p.data.f32(), p.data.f32()};
    const uint32_t other = p.NextKey(), linkA = p.NextKey(), linkB = p.NextKey();
    if (!p.Ok()) return false;
    if (p.dry) return true;
    edge.pstNetwork = network;
    *e = edge;
    // These calls take addresses inside the stored edge, so the edge is written first; an
    // assignment afterwards would overwrite what they put there. A refused request does not fail
    // the edge.
    p.Request(other, NAV_k_NavshapeTypeId, 0, reinterpret_cast<void**>(&e->pstOtherNavshape));
    p.Request(linkA, LOA_k_NoType, 0, &e->pvLinkA);
    p.Request(linkB, LOA_k_NoType, 0, &e->pvLinkB);
    return true;
}

// The two booleans tell which parts the data hold; the leading key and the value word are read in
// any case. A null network goes with the dry pass.
bool ReadNetwork(Pass& p, NAV_st_Network* n, uint16_t flags, bool withNavshapes, bool withOutline) {
    p.NextKey();
    const uint16_t value = p.data.u16();
    if (n) n->m_uwValue = value;
    if (withNavshapes) {
        const uint32_t count = p.data.u16();
        if (!p.Ok()) return false;
        // A key takes 4 bytes, so 40 bytes left in the table allow at most 10 navshapes.
        if (count > p.keys.remaining() / 4) return p.Fail("the network lists more navshapes than the key table holds");
        // Reserved up front so that later pushes do not move slots whose addresses were already
        // handed to the loader.
        if (n) NAV_fn_vReserveArray<NAV_k_Bytes4>(&n->m_stListedNavshapes, count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = p.NextKey();
            if (p.dry) continue;
            NAV_st_Navshape** slot = NAV_fn_pPushRecord<NAV_k_Bytes4>(&n->m_stListedNavshapes);
            *slot = nullptr;
            p.Request(key, NAV_k_NavshapeTypeId, 0, reinterpret_cast<void**>(slot));
        }
    }
    if (!withOutline) return p.Ok();
    if (!ReadContourSet(p, n ? &n->m_stOwnSet : nullptr, true, value)) return false;
    const float low = p.data.f32(), high = p.data.f32();
    if (n) {
        n->m_stOwnSet.fBandLow = low;
        n->m_stOwnSet.fBandHigh = high;
    }
    const uint32_t edges = p.data.u16();
    if (!p.Ok()) return false;
    if (edges > p.data.remaining() / 34) return p.Fail("the network lists more subnavshape edges than its data hold");
    if (n) NAV_fn_vReserveArray<NAV_k_Bytes56>(&n->m_stSubnavshapeEdges, edges);
    for (uint32_t i = 0; i < edges; ++i) {
        NAV_st_SubnavshapeEdge* e = p.dry ? nullptr : NAV_fn_pPushRecord<NAV_k_Bytes56>(&n->m_stSubnavshapeEdges);
        if (!ReadSubnavshapeEdge(p, e, n)) return false;
    }
    if (flags & 0x200) {
        const uint32_t sets = p.data.u32();
        if (!p.Ok()) return false;
        // Even an empty contour set takes 8 bytes: three counts of 2, the marker and the byte
        // after it. The test bounds the count before anything is reserved for it.
        if (sets > p.data.remaining() / 8) return p.Fail("the network lists more element sets than its data hold");
        if (n) NAV_fn_vReserveArray<NAV_k_Bytes100>(&n->m_stElementSets, sets);
        for (uint32_t i = 0; i < sets; ++i) {
            NAV_st_ContourSet* s = p.dry ? nullptr : NAV_fn_pPushRecord<NAV_k_Bytes100>(&n->m_stElementSets);
            if (!ReadContourSet(p, s, true, value)) return false;
        }
    }
    if (n) {
        n->m_pstElementSetsInUse = &n->m_stElementSets;
        n->m_ucSeparate = 0;
    }
    return p.Ok();
}

// A corner record; false when the data are damaged. A corner whose object
// the loader refuses is not kept (*kept false).
bool ReadCorner(Pass& p, NAV_st_NavshapeCorner* slot, bool* kept) {
    // Read into a local, because the dry pass has no slot to write to.
    NAV_st_NavshapeCorner c{};
    c.uwLoadedState = c.uwState = p.data.u16();
    c.uwId = p.data.u16();
    const uint32_t objectKey = p.NextKey();
    p.data.skip(4);
    const float version = p.data.f32();
    if (!p.Ok()) return false;
    // Versions above 0 and below 4 carry 36 bytes and three lists of old links, all of which are
    // read past. In version 2, a list of two links takes 4 + 2 * 33 = 70 bytes.
    if (version > 0.0f && version < 4.0f) {
        p.data.skip(36);
        for (int list = 0; list < 3; ++list) {
            const uint32_t count = p.data.u32();
            if (!p.Ok()) return false;
            if (count > p.data.remaining() / 29) return p.Fail("a corner lists more old links than its data hold");
            for (uint32_t i = 0; i < count; ++i) {
                if (version == 1.0f) p.NextKey();
                else if (version >= 2.0f) p.data.skip(4);
                p.data.skip(29);
            }
        }
    }
    // Version 3 has both the old links and this value, and version 4 has the value alone. Below 3
    // the value stays 0.
    if (version >= 3.0f) c.ulLoadedValue = c.ulValue = p.data.u32();
    if (!p.Ok()) return false;
    *kept = true;
    if (p.dry) return true;
    *slot = c;
    // The loader gets an address inside the slot, hence the copy just before. After a refusal the
    // slot is emptied and ReadPayload does not count it, so the next corner reuses it.
    if (!p.Request(objectKey, NAV_k_GameObjectTypeId, 0, reinterpret_cast<void**>(&slot->poAnchor))) {
        *slot = NAV_st_NavshapeCorner{};
        *kept = false;
    }
    return true;
}

bool ReadPayload(Pass& p, NAV_st_Navshape* n) {
    if (p.data.remaining() == 0) return true;   // an empty payload: the defaults
    const uint32_t records = p.data.u16();
    const uint32_t corners = p.data.u16();
    if (!p.Ok()) return false;
    if (records > p.keys.remaining() / 4) return p.Fail("the navshape names more records than the key table holds");
    // The smallest corner takes 12 bytes: two words, 4 skipped bytes and the version.
    if (corners > p.data.remaining() / 12) return p.Fail("the navshape lists more corners than its data hold");
    if (n) {
        NAV_fn_vReserveArray<NAV_k_Bytes4>(&n->m_stLoadedRecords, records);
        // Filled in place: the loader writes each corner's object into it later.
        BAS_fn_vSetCapacity(&n->m_stElements, corners);
    }
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t key = p.NextKey();
        if (p.dry) continue;
        NAV_st_LinkRecord** slot = NAV_fn_pPushRecord<NAV_k_Bytes4>(&n->m_stLoadedRecords);
        *slot = nullptr;
        // The added reference belongs to the navshape, and NAV_fn_vReleaseNavshape gives it back.
        p.Request(key, NAV_k_LinkRecordTypeId, LOA_k_AddReference, reinterpret_cast<void**>(slot));
    }
    for (uint32_t i = 0; i < corners; ++i) {
        // The slot lies just past the last kept corner, within the capacity set above, and the
        // count rises only once the corner is kept.
        NAV_st_NavshapeCorner* slot = n ? BAS_fn_pGetElement(&n->m_stElements, n->m_stElements.m_ulCount) : nullptr;
        bool kept = false;
        if (!ReadCorner(p, slot, &kept)) return false;
        if (n && kept) ++n->m_stElements.m_ulCount;
    }
    uint16_t flags = p.data.u8();
    // Bit 7 of the first flag byte announces a second byte and a 16-bit tag: bytes 0x81 and 0x02
    // give flags 0x0281. Without it the tag is a single byte.
    const bool twoBytes = (flags & 0x80) != 0;
    if (twoBytes) flags = static_cast<uint16_t>(flags | (p.data.u8() << 8));
    const uint16_t tag = twoBytes ? p.data.u16() : p.data.u8();
    p.data.skip(4);
    if (!p.Ok()) return false;
    if (n) n->m_uwTag = n->m_uwLoadedTag = tag;
    if (flags & NAV_k_NavshapeOwnsNetwork) {
        // In the one-byte form, bits 5 and 6 only tell which parts of the network follow, and they
        // are removed once read. The two-byte form has both parts and keeps its bits.
        const bool first = twoBytes || (flags & 0x20);
        const bool second = twoBytes || (flags & 0x40);
        if (!twoBytes) flags = static_cast<uint16_t>(flags & ~0x60);
        NAV_st_Network* network = p.dry ? nullptr : NAV_fn_pstNewNetwork();
        if (n) n->m_pvNetworkOrNavshape = network;
        if (!ReadNetwork(p, network, flags, first, second)) return false;
    }
    flags |= 0x80;
    if (flags & NAV_k_NavshapeRefersToOther) {
        const uint32_t key = p.NextKey();
        if (!p.Ok()) return false;
        if (n) p.Request(key, NAV_k_NavshapeTypeId, 0, &n->m_pvNetworkOrNavshape);
    }
    if (flags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeEndPoint)) {
        const uint32_t mask = p.data.u32();
        if (n) n->m_ulWorkTypeMask = n->m_ulLoadedTypeMask = mask;
    }
    if (flags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeRefersToOther | NAV_k_NavshapeEndPoint)) {
        const uint16_t type = p.data.u16();
        if (n) n->m_uwTypeMask = type;
    }
    // The stored float is read past and the margin worked out from the type mask, which therefore
    // has to be set before. Here bit 0x200 can come only from the two-byte form, since it is added
    // to the navshape's flags at the very end.
    if ((flags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeRefersToOther)) && (flags & 0x200)) {
        p.data.f32();
        if (n) n->m_fMargin = NAV_fn_fGetTypeMargin(n);
    }
    if (n) n->m_uwFlags = static_cast<uint16_t>(flags | 0x200);
    return p.Ok();
}

bool LoaderRequest(uint32_t key, uint16_t type, uint16_t flags, uintptr_t user, void** slot) {
    // Without a loader the request counts as refused, which makes ReadCorner drop its corner and
    // NAV_fn_pstReadLinkRecord give up its record.
    if (!LOA_g_pstLoader) {
        *slot = nullptr;
        return false;
    }
    return LOA_fn_bRequestLoadAs(key, type, flags, user, slot);
}

}  // namespace

float NAV_fn_fGetTypeMargin(const NAV_st_Navshape* n) {
    switch (n ? n->m_uwTypeMask : 0) {
        case 1:
            return 0.8f;
        case 2:
        case 4:
            return 3.0f;
        case 8:
        case 16:
            return 1.0f;
        case 32:
            return 2.0f;
        default: {
            const uint32_t t = n ? n->m_uwTypeMask : 0;
            // A single bit from 64 up gives 1.0: 64 & 63 is 0. Combined masks such as 96, where 96
            // & 95 is 64, give 0.8, as do zero and a null navshape.
            return t >= 64 && (t & (t - 1)) == 0 ? 1.0f : 0.8f;
        }
    }
}

NAV_st_Navshape* NAV_fn_poReadNavshape(LOA_cl_Record& record, uintptr_t user, NAV_tdpfn_RequestKey request,
                                       uint32_t recordKey) {
    if (!record.ok()) return nullptr;  // what was wrong is reported by the opening
    const ByteReader data = record.data(), keys = record.keys();
    Pass check{true, data, keys, user, request, recordKey, nullptr};
    // If this pass fails, no navshape has been allocated and nothing requested, so there is
    // nothing to undo.
    if (!ReadPayload(check, nullptr)) {
        DBG_fn_vError("Navshape %08X: %s; the record is refused\n", recordKey, check.fault);
        return nullptr;
    }
    NAV_st_Navshape* n = NAV_fn_poNewNavshape();
    Pass build{false, data, keys, user, request, recordKey, nullptr};
    // The same bytes take the same path as in the dry pass, so counts that passed once pass again
    // and the result is not tested.
    ReadPayload(build, n);
    return n;
}

void* NAV_fn_lLoadNavshape(int32_t entry, const LOA_st_LoadContext& roContext) {
    // A copy: the requests made while reading may start reads into the buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, NAV_k_NavshapeTypeId, "Navshape", LOA_k_RecordCopy);
    return NAV_fn_poReadNavshape(record, roContext.word(), &LoaderRequest, record.key());
}

// ---- Link records ---------------------------------------------------------------------------

NAV_st_LinkRecord* NAV_fn_pstNewLinkRecord() {
    auto* l = static_cast<NAV_st_LinkRecord*>(MEM_fn_pvAlloc(sizeof(NAV_st_LinkRecord)));
    // The reference count starts at 0 here, and NAV_fn_vReleaseLinkRecord destroys a record at 0
    // as well as at 1.
    std::memset(l, 0, sizeof(*l));
    return l;
}

NAV_st_LinkRecord* NAV_fn_pstReadLinkRecord(LOA_cl_Record& record, uintptr_t user, NAV_tdpfn_RequestKey request,
                                            uint32_t recordKey) {
    ByteReader& keys = record.keys();
    ByteReader& data = record.data();
    // Two 4-byte keys and 14 bytes of data must be present, although only the first data word is
    // used.
    if (!record.ok() || keys.size() < 8 || !data.has(14)) {
        DBG_fn_vError("Link record %08X: the record is cut short\n", recordKey);
        return nullptr;
    }
    NAV_st_LinkRecord* l = NAV_fn_pstNewLinkRecord();
    l->uwValue = data.u16();
    const uint32_t first = keys.u32(), second = keys.u32();
    // Both ends are asked for in any case.
    const bool a = request(first, NAV_k_GameObjectTypeId, 0, user, reinterpret_cast<void**>(&l->poFirst));
    // A statement of its own, because joining the two calls with && would skip this one after a
    // first refusal.
    const bool b = request(second, NAV_k_GameObjectTypeId, 0, user, reinterpret_cast<void**>(&l->poSecond));
    if (a && b) return l;
    // A record is handed out only if neither end was refused.
    MEM_fn_vFree(l);
    return nullptr;
}

void* NAV_fn_pstLoadLinkRecord(int32_t entry, const LOA_st_LoadContext& roContext) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, NAV_k_LinkRecordTypeId, "Link record", LOA_k_RecordCopy);
    if (record.empty()) return nullptr;
    return NAV_fn_pstReadLinkRecord(record, roContext.word(), &LoaderRequest, record.key());
}

void NAV_fn_vReleaseLinkRecord(NAV_st_LinkRecord* l) {
    if (!l) return;
    if (l->uwReferenceCount > 1) {
        --l->uwReferenceCount;
        return;
    }
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(l, BIG_g_pstReader);
    MEM_fn_vFree(l);
}

void NAV_fn_vRelocateLinkRecord(NAV_st_LinkRecord* l) {
    // Values up to 8192, null included, are not treated as addresses and are left alone.
    if (reinterpret_cast<uintptr_t>(l) <= 8192u || !MEM_fn_bBeginRelocation(l)) return;
    MEM_fn_vRelocate(l->poFirst);
    MEM_fn_vRelocate(l->poSecond);
}
