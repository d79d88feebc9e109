/*
 * Builds collision meshes, single shapes and shape sets as record bodies or bigfile entries, and
 * derives damaged variants from them. The body writers produce the bytes, the entry functions wrap
 * them with key and type, and the damaged functions start from the same writers so that a variant
 * differs from a good body in a known way. Damage comes in three forms: cutting the body short,
 * changing a count while leaving the data alone, and naming a vertex that does not exist.
 */
#include "tools/physics_writers/detail/CollisionWriters.h"

namespace colwrite {

namespace {

// The counts a damaged body writes in place of the true ones.
struct ColwCounts {
    // An empty optional means the true count is written. A set one changes the count word while
    // the data that follows keeps its real length.
    std::optional<uint16_t> vertices, triangles, parameters;
    std::optional<uint32_t> blockA;
};

std::vector<uint8_t> ColwMeshBody(const Mesh& m, const ColwCounts& c) {
    ByteWriter w;
    // Vertices are a flat x, y, z list, so twelve floats make four vertices and a leftover of one
    // or two floats is not written.
    const size_t v = m.vertices.size() / 3;
    w.u16(c.vertices.value_or(static_cast<uint16_t>(v)));
    for (size_t i = 0; i < v * 3; ++i) w.f32(m.vertices[i]);
    w.u16(c.triangles.value_or(static_cast<uint16_t>(m.triangles.size())));
    for (const auto& t : m.triangles)
        for (uint16_t x : t) w.u16(x);
    // One normal per triangle. A triangle whose three floats are not given gets (0, 0, 1), so with
    // three floats and two triangles the second one takes the default.
    for (size_t i = 0; i < m.triangles.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            w.f32(m.normals.size() >= 3 * (i + 1) ? m.normals[3 * i + k] : (k == 2 ? 1.0f : 0.0f));
    w.u8(m.flags);
    w.u8(m.byteB);
    w.u16(0);
    // Bit 0 clear means this block is present. With blockA 2 and blockZ 3 it takes 8 + 24 + 16 + 6
    // = 54 bytes. The fill loops use the mesh's own sizes, so an overridden blockA announces more
    // than follows.
    if (!(m.flags & 0x01)) {
        w.u32(c.blockA.value_or(m.blockA));
        w.u32(m.blockZ);
        for (int i = 0; i < 24; ++i) w.u8(0xB0);
        for (uint32_t i = 0; i < m.blockA * 8; ++i) w.u8(0xBA);
        for (uint32_t i = 0; i < m.blockZ * 2; ++i) w.u8(0xBE);
    }
    if (m.flags & 0x02) w.u8(m.byteC);
    w.u16(c.parameters.value_or(static_cast<uint16_t>(m.parameters.size())));
    for (const auto& p : m.parameters)
        for (uint16_t x : p) w.u16(x);
    for (uint32_t x : m.words) w.u32(x);
    return w.take();
}

// Gives one variant for each length from 0 to size - 1; the whole body is not among them.
std::vector<Damaged> ColwTruncations(const std::string& what, const std::vector<uint8_t>& body) {
    std::vector<Damaged> out;
    for (size_t n = 0; n < body.size(); ++n)
        out.push_back({what + " cut to " + std::to_string(n) + " bytes",
                       std::vector<uint8_t>(body.begin(), body.begin() + static_cast<long>(n))});
    return out;
}

Shape ColwShape(uint8_t kind, std::vector<float> geometry) {
    Shape s;
    s.kind = kind;
    s.geometry = std::move(geometry);
    return s;
}

}  // namespace

// A unit square in the plane z = 0, cut into two triangles along the diagonal from vertex 0 to
// vertex 2. The vertex indices are the last three numbers of a triangle.
Mesh squareMesh() {
    Mesh m;
    m.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    m.triangles = {{0, 0, 1, 2}, {1, 0, 2, 3}};
    m.parameters = {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}};
    return m;
}

std::vector<uint8_t> meshBody(const Mesh& mesh) { return ColwMeshBody(mesh, {}); }

bigbuild::Entry meshEntry(uint32_t key, const Mesh& mesh) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kMeshType;
    e.keys = mesh.keys;
    e.payload = meshBody(mesh);
    return e;
}

// The geometry is written without a length, so the float count must follow from the kind: 3, 6, 4,
// 6, 19 and 7 floats for kinds 0 to 5.
Shape point(float x, float y, float z) { return ColwShape(0, {x, y, z}); }
Shape segment(const std::array<float, 6>& e) { return ColwShape(1, {e.begin(), e.end()}); }
Shape sphere(float x, float y, float z, float radius) { return ColwShape(2, {x, y, z, radius}); }
Shape box(const std::array<float, 3>& min, const std::array<float, 3>& max) {
    return ColwShape(3, {min[0], min[1], min[2], max[0], max[1], max[2]});
}
Shape orientedBox(const std::array<float, 16>& matrix, const std::array<float, 3>& half) {
    std::vector<float> g(matrix.begin(), matrix.end());
    g.insert(g.end(), half.begin(), half.end());
    return ColwShape(4, g);
}
Shape capsule(const std::array<float, 6>& e, float radius) {
    std::vector<float> g(e.begin(), e.end());
    g.push_back(radius);
    return ColwShape(5, g);
}

std::vector<Shape> everyKind() {
    return {point(1, 2, 3),
            segment({0, 0, 0, 0, 0, 2}),
            sphere(0, 0, 1, 0.5f),
            box({-1, -2, -3}, {1, 2, 3}),
            orientedBox({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {0.5f, 1.5f, 2.5f}),
            capsule({0, 0, 0, 0, 0, 1}, 0.25f)};
}

void writeShape(ByteWriter& w, const Shape& s) {
    w.u16(s.flags);
    w.u8(s.kind);
    // The no-shape marker ends after three bytes. Both values are needed: flags 0xFFFF with
    // another kind goes on to write the full shape, byteG and words included.
    if (s.flags == 0xFFFF && s.kind == 7) return;
    w.u8(s.byteE);
    for (float f : s.geometry) w.f32(f);
    w.u8(s.bone);
    if (s.flags & 0x0001) w.u8(s.byteG);
    w.u16(s.h0);
    w.u16(s.h1);
    for (uint16_t id : s.ids) w.u16(id);
    if (s.flags & 0x0200)
        for (uint32_t x : s.words) w.u32(x);
}

Shape noShape() {
    Shape s;
    s.flags = 0xFFFF;
    s.kind = 7;
    return s;
}

std::vector<uint8_t> shapeBody(const Shape& shape) {
    ByteWriter w;
    writeShape(w, shape);
    return w.take();
}

bigbuild::Entry shapeEntry(uint32_t key, const Shape& shape) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kShapeType;
    e.payload = shapeBody(shape);
    return e;
}

// The body holds just the count and a zero byte, since the shapes are named by the entry's keys.
// The count is one byte, so a set can announce at most 255.
std::vector<uint8_t> keyedSetBody(uint8_t count) { return {count, 0}; }

bigbuild::Entry keyedSetEntry(uint32_t key, const std::vector<uint32_t>& shapeKeys) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kShapeSetType;
    e.keys = shapeKeys;
    e.payload = keyedSetBody(static_cast<uint8_t>(shapeKeys.size()));
    return e;
}

// The shapes are written in place between the count and a closing zero byte. An empty list gives
// {0, 0}, the default of GameObject::inlineShapeSet.
std::vector<uint8_t> inlineSetBody(const std::vector<Shape>& shapes) {
    ByteWriter w;
    w.u8(static_cast<uint8_t>(shapes.size()));
    for (const Shape& s : shapes) writeShape(w, s);
    w.u8(0);
    return w.take();
}

std::vector<uint8_t> entryData(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& body) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    std::vector<uint8_t> out = w.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<Damaged> damagedMeshBodies(const Mesh& mesh) {
    std::vector<Damaged> out = ColwTruncations("mesh", meshBody(mesh));
    // The vertex count is the first index out of range: squareMesh has 4 vertices, so valid
    // indices are 0 to 3 and 4 is put in places 1 to 3 in turn.
    const auto v = static_cast<uint16_t>(mesh.vertices.size() / 3);
    if (!mesh.triangles.empty()) {
        for (size_t k = 1; k < 4; ++k) {
            Mesh bad = mesh;
            bad.triangles.back()[k] = v;
            out.push_back({"a triangle naming vertex V in place " + std::to_string(k), meshBody(bad)});
        }
    }
    ColwCounts c;
    c.vertices = static_cast<uint16_t>(v + 1000);
    out.push_back({"a vertex count past the record", ColwMeshBody(mesh, c)});
    // Clearing the counts keeps each variant to a single wrong count.
    c = {};
    c.triangles = static_cast<uint16_t>(mesh.triangles.size() + 1000);
    out.push_back({"a triangle count past the record", ColwMeshBody(mesh, c)});
    c = {};
    c.parameters = static_cast<uint16_t>(mesh.parameters.size() + 1000);
    out.push_back({"a parameter count past the record", ColwMeshBody(mesh, c)});
    Mesh blocked = mesh;
    // Bit 0 must be clear here, otherwise the block is not written and the blockA override would
    // have no effect.
    blocked.flags = static_cast<uint8_t>(blocked.flags & ~0x01);
    c = {};
    // Times 8 this is 0x100000000, which wraps to 0 in 32-bit arithmetic, so a bounds check done
    // in 32 bits would miss it.
    c.blockA = 0x20000000u;
    out.push_back({"a passed-over block past the record", ColwMeshBody(blocked, c)});
    return out;
}

std::vector<Damaged> damagedShapeBodies(const Shape& shape) { return ColwTruncations("shape", shapeBody(shape)); }

std::vector<Damaged> damagedInlineSetBodies(const std::vector<Shape>& shapes) {
    std::vector<Damaged> out = ColwTruncations("inline set", inlineSetBody(shapes));
    std::vector<uint8_t> more = inlineSetBody(shapes);
    // The first byte is the shape count. Past the last real shape just the closing zero byte is
    // left to read.
    more[0] = static_cast<uint8_t>(more[0] + 1);
    out.push_back({"an inline set announcing one shape more than it holds", more});
    return out;
}

std::vector<Damaged> damagedKeyedSetBodies(uint8_t count) { return ColwTruncations("keyed set", keyedSetBody(count)); }

}  // namespace colwrite
