/*
 * Cooks geometry through the physics layer and lays it out as a record: key head, fixed header,
 * vertices, triangles, material list, cooked stream. One layout computation gives the offsets both
 * to the writer and to the code that damages its output, so the two must change together. Cooking
 * comes first, because the cooked size goes into the header and fixes the record's end.
 */
#include "tools/physics_writers/PhysicsWriters.h"

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "platform/physx/physx_api.h"

namespace physwrite {

namespace {

// Offsets count from the start of the body, not of the entry; add bodyStart() to index the entry's
// bytes.
struct Layout {
    uint32_t vertices, triangles, list, entries, cooked, end;
};

Layout layoutOf(const TriList& l) {
    Layout o{};
    o.vertices = PHY_k_TriListHeaderSize;
    // The header constant must equal the 32 bytes triListEntry() writes before the vertices, or
    // every later offset is wrong. The square's 12 floats then put its triangles 48 bytes further
    // on.
    o.triangles = o.vertices + static_cast<uint32_t>(l.vertices.size() * 4);
    o.list = o.triangles + static_cast<uint32_t>(l.triangles.size() * 8);
    o.entries = o.list + PHY_k_TriListMaterialListSize;
    o.cooked = o.entries + static_cast<uint32_t>(l.materialIds.size() * PHY_k_TriListEntrySize);
    o.end = o.cooked + static_cast<uint32_t>(l.cooked.size());
    return o;
}

}  // namespace

std::vector<uint8_t> cook(const TriList& l) {
    std::vector<NxU32> indexes;
    // The material slot t[3] is left out, which makes each triangle three 32-bit indexes, the
    // stride of 12 given below.
    for (const auto& t : l.triangles) indexes.insert(indexes.end(), {t[0], t[1], t[2]});
    NxMemoryStream stream;
    if (l.convex) {
        NxConvexMeshDesc d;
        d.numVertices = static_cast<NxU32>(l.vertices.size() / 3);
        d.pointStrideBytes = 12;
        d.points = l.vertices.data();
        // Only points are passed; this flag has the cooker build the hull, so the triangles play
        // no part.
        d.flags = NX_CF_COMPUTE_CONVEX;
        if (!NxCookConvexMesh(d, stream)) return {};
    } else {
        NxTriangleMeshDesc d;
        d.numVertices = static_cast<NxU32>(l.vertices.size() / 3);
        d.numTriangles = static_cast<NxU32>(l.triangles.size());
        d.pointStrideBytes = 12;
        d.triangleStrideBytes = 12;
        d.points = l.vertices.data();
        d.triangles = indexes.data();
        if (!NxCookTriangleMesh(d, stream)) return {};
    }
    return stream.bytes();
}

TriList square(bool oneTriangle, uint16_t firstId, uint16_t secondId) {
    TriList l;
    l.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    l.triangles = {{0, 1, 2, 0}};
    if (!oneTriangle) l.triangles.push_back({0, 2, 3, 1});
    l.materialIds = {firstId, secondId};
    l.keys = {0xFFFFFFFFu};
    // Must follow the geometry, which cook() reads; a failed cook leaves this empty.
    l.cooked = cook(l);
    return l;
}

size_t bodyStart(const TriList& l) { return 4 + 4 * l.keys.size(); }

std::vector<uint8_t> triListEntry(const TriList& l) {
    const Layout o = layoutOf(l);
    ByteWriter w;
    w.u32(static_cast<uint32_t>(l.keys.size()));
    for (uint32_t k : l.keys) w.u32(k);
    w.u32(o.cooked);
    // Both counts are 16-bit, so neither may exceed 65535.
    w.u16(static_cast<uint16_t>(l.vertices.size() / 3));
    w.u16(static_cast<uint16_t>(l.triangles.size()));
    w.u8(l.convex ? 1 : 0);
    w.u8(l.doubleSided ? 1 : 0);
    w.zeros(2);
    w.u32(o.vertices);
    w.u32(o.triangles);
    w.u32(static_cast<uint32_t>(l.cooked.size()));
    w.u32(o.list);
    w.u32(0);
    for (float f : l.vertices) w.f32(f);
    for (const auto& t : l.triangles)
        for (uint16_t v : t) w.u16(v);
    w.u32(o.entries);
    w.u32(0);
    w.u32(static_cast<uint32_t>(l.materialIds.size()));
    for (uint16_t id : l.materialIds) {
        w.u16(id);
        // Fills the entry up to its full size, so that the cooked bytes start at o.cooked.
        w.zeros(PHY_k_TriListEntrySize - 2);
    }
    w.bytes(l.cooked.data(), l.cooked.size());
    return w.take();
}

// Needs at least one triangle: without one, the index and slot patches would land in the material
// list.
std::vector<Damaged> damagedTriLists(const TriList& l) {
    std::vector<Damaged> out;
    const std::vector<uint8_t> good = triListEntry(l);
    const size_t body = bodyStart(l);
    const Layout o = layoutOf(l);
    auto patch32 = [&](const char* what, size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        // Lowest byte first: 0x40000000 becomes 00 00 00 40.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        out.push_back({what, b});
    };
    auto patch16 = [&](const char* what, size_t at, uint16_t v) {
        std::vector<uint8_t> b = good;
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        out.push_back({what, b});
    };
    patch32("cooked offset past the record", body + 0, o.end + 1);
    patch32("cooked size past the record", body + 20, static_cast<uint32_t>(l.cooked.size()) + 1);
    patch16("vertex count past the record", body + 4, 0xFFFF);
    patch16("triangle count past the record", body + 6, 0xFFFF);
    {
        std::vector<uint8_t> b = good;
        b[body + 8] = 2;
        out.push_back({"convex byte 2", b});
    }
    // The start still lies inside the record, but a 12-byte vertex there runs past the end.
    patch32("vertices offset past the record", body + 12, o.end - 4);
    // Near the 32-bit limit: adding the 16 bytes of two triangles wraps to 0.
    patch32("triangles offset past the record", body + 16, 0xFFFFFFF0u);
    patch32("material list offset past the record", body + 24, o.end - 8);
    patch32("material entries offset past the record", body + o.list, o.end);
    patch32("material count past the record", body + o.list + 8, 0x10000000u);
    patch32("no material for the triangles", body + o.list + 8, 0);
    // Second index of the first triangle. In the square it becomes 4, one above the last valid
    // index, 3.
    patch16("vertex index past the vertices", body + o.triangles + 2, static_cast<uint16_t>(l.vertices.size() / 3));
    patch16("material slot past the list", body + o.triangles + 6, static_cast<uint16_t>(l.materialIds.size()));
    // At four bytes a key, this count's size wraps to 0 in 32 bits.
    patch32("key count past the record", 0, 0x40000000u);
    for (size_t n = 0; n < body + PHY_k_TriListHeaderSize; ++n)
        out.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
    // Cut inside the arrays: every offset then points past the end.
    for (size_t n : {body + o.triangles, body + o.list + 4, body + o.entries + 2, body + o.cooked + 1})
        if (n < good.size())
            out.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
    return out;
}

}  // namespace physwrite
