/*
 * Builds navshape and link-record entries for a bigfile. payload writes the data stream and,
 * alongside it, appends keys to a separate list; the flags decide which blocks and keys are
 * present, so the order of both is part of the format. The network's outline and element sets
 * share navwriteContourSet, which computes a normal for each point from its neighbours.
 */
#include "tools/nav_writers/detail/NavshapeWriter.h"

#include <cmath>

#include "engine/foundation/base/ByteStream.h"

namespace navwrite {

namespace {

// Unit normal to the left of the direction from a to b in the xy plane: an edge along +x gives +y.
// Height is ignored, and coinciding points give a zero vector instead of a division by zero.
MATH_st_Vector navwriteNormal(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    return l > 0.0f ? MATH_st_Vector{-dy / l, dx / l, 0.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// The network's value decides whether the extra-key count follows (none
// are written).
void navwriteContourSet(ByteWriter& w, const ContourSet& s, uint16_t value) {
    w.u16(static_cast<uint16_t>(s.points.size()));
    for (const MATH_st_Vector& p : s.points) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.u16(static_cast<uint16_t>(s.sizes.size()));
    for (uint16_t size : s.sizes) w.u16(size);
    w.u16(static_cast<uint16_t>(s.tags.size()));
    for (uint16_t tag : s.tags) w.u16(tag);
    // Start of the current contour in points. The sizes must add up to no more than the number of
    // points, which addContour ensures by extending both together.
    size_t first = 0;
    for (uint16_t size : s.sizes) {
        for (size_t i = 0; i < size; ++i) {
            // Contours are closed, so the neighbours wrap round. Adding size before subtracting 1
            // keeps the unsigned index from underflowing: with 4 points, point 0 gets point 3 as
            // its predecessor.
            const MATH_st_Vector& p = s.points[first + (i + size - 1) % size];
            const MATH_st_Vector& q = s.points[first + i];
            const MATH_st_Vector& r = s.points[first + (i + 1) % size];
            const MATH_st_Vector a = navwriteNormal(p, q), b = navwriteNormal(q, r);
            // For the corner (1,0) between (0,0) and (1,1), the edge normals (0,1) and (-1,0) add
            // up to (-1,1), scaled to about (-0.71,0.71). Opposite normals cancel out and the
            // result stays zero.
            MATH_st_Vector m{a.x + b.x, a.y + b.y, 0.0f};
            const float l = std::sqrt(m.x * m.x + m.y * m.y);
            if (l > 0.0f) m = {m.x / l, m.y / l, 0.0f};
            w.f32(m.x);
            w.f32(m.y);
            w.f32(0.0f);   // the point's tag
        }
        first += size;
    }
    w.u8(0);   // marker
    w.u8(0);   // reserved
    // 0xFFFF has bit 0x200 set as well, so it must be excluded by name.
    if (value != 0xFFFF && (value & 0x200)) w.u32(0);
}

}  // namespace

void addContour(ContourSet& set, const std::vector<MATH_st_Vector>& points) {
    set.points.insert(set.points.end(), points.begin(), points.end());
    set.sizes.push_back(static_cast<uint16_t>(points.size()));
}

std::vector<uint8_t> payload(const Navshape& n, std::vector<uint32_t>& keys) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(n.records.size()));
    w.u16(static_cast<uint16_t>(n.corners.size()));
    for (uint32_t k : n.records) keys.push_back(k);
    for (const Corner& c : n.corners) {
        w.u16(c.value);
        w.u16(c.id);
        keys.push_back(c.objectKey);
        w.u32(0);
        w.f32(4.0f);   // the current corner format: no old link lists, a word
        w.u32(c.word);
    }
    // The default 0x0203 becomes 0x0283 and is stored as the bytes 0x83, 0x02.
    const uint16_t flags = static_cast<uint16_t>(n.flags | 0x80);
    w.u8(static_cast<uint8_t>(flags & 0xFF));
    w.u8(static_cast<uint8_t>(flags >> 8));
    w.u16(n.tag);
    w.u32(0);
    if (flags & 0x2) {
        const Network& net = n.network;
        // It holds a place in the list: without it each later key would be read one position
        // early.
        keys.push_back(kNoKey);   // passed over by the reader
        w.u16(net.value);
        w.u16(static_cast<uint16_t>(net.listed.size()));
        for (uint32_t k : net.listed) keys.push_back(k);
        navwriteContourSet(w, net.outline, net.value);
        w.f32(net.bandLow);
        w.f32(net.bandHigh);
        w.u16(static_cast<uint16_t>(net.edges.size()));
        for (const SubnavshapeEdge& e : net.edges) {
            w.u16(e.flags);
            w.u16(e.firstCorner);
            w.u16(e.lastCorner);
            w.u16(e.partnerStart);
            w.u16(e.partnerEnd);
            for (float f : {e.firstPoint.x, e.firstPoint.y, e.firstPoint.z, e.lastPoint.x, e.lastPoint.y, e.lastPoint.z})
                w.f32(f);
            keys.push_back(e.otherNavshape);
            keys.push_back(e.linkA);
            keys.push_back(e.linkB);
        }
        if (flags & 0x200) {
            w.u32(static_cast<uint32_t>(net.elementSets.size()));
            for (const ContourSet& s : net.elementSets) navwriteContourSet(w, s, net.value);
        }
    }
    if (flags & 0x4) keys.push_back(n.parent);
    // These tests overlap on purpose of the format: flag 0x4 alone brings the parent key and the
    // type but no mask, while the default flags bring mask, type and margin, 10 bytes.
    if (flags & (0x2 | 0x8)) w.u32(n.typeMask);
    if (flags & (0x2 | 0x4 | 0x8)) w.u16(n.type);
    if ((flags & (0x2 | 0x4)) && (flags & 0x200)) w.f32(n.margin);
    return w.take();
}

bigbuild::Entry entry(uint32_t key, const Navshape& n) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kNavshapeType;
    e.payload = payload(n, e.keys);
    return e;
}

// The data is always 14 bytes, the value and twelve zeros; the two objects are named only in the
// key list.
bigbuild::Entry linkRecord(uint32_t key, uint16_t value, uint32_t first, uint32_t second) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kLinkRecordType;
    ByteWriter w;
    w.u16(value);
    for (int i = 0; i < 12; ++i) w.u8(0);   // the two object words and their padding, filled at load
    e.payload = w.take();
    e.keys = {first, second};
    return e;
}

}  // namespace navwrite
