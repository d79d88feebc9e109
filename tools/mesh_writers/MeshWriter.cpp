/*
 * Turns a Mesh into the bytes of a mesh entry and builds small test meshes to feed it.
 * writeMeshEntry puts the key list in front of writeMeshBody's output; the body writes its short
 * header directly and gathers everything after it through writeRest in a second buffer, so that
 * this part can be compressed as one unit. The flags word is stored as given and picks the
 * optional blocks, so block data set without its flag is left out. The append functions add a
 * vertex's bytes and raise vertexCount together, which keeps the count and the stream in step.
 */
#include "tools/mesh_writers/MeshWriter.h"

#include <zlib.h>

#include <cstring>

#include "engine/foundation/base/ByteStream.h"

namespace meshwriters {

namespace {

constexpr uint32_t kNoVertices = 0x8u, kMorph = 0x20u, kLod = 0x10000u, kSkip28 = 0x20000u, kSkip16 = 0x100000u,
                   kSurface = 0x200000u, kPacked = 0x80000000u;

// Field order is the format: nothing marks where a block starts, so a reader finds each one only
// by counting through those before it. Element names must stay within 255 characters, because the
// length takes one byte while all characters are written.
void writeRest(ByteWriter& w, const Mesh& m) {
    for (const Element& e : m.elements) {
        w.u16(e.firstVertex);
        w.u16(e.vertexCount);
        w.u16(e.startIndex);
        w.u16(e.primitiveCount);
        w.u8(e.primitiveType);
        w.u8(e.materialSlot);
        w.u8(static_cast<uint8_t>(e.name.size()));
        w.bytes(e.name.data(), e.name.size());
    }
    if (!(m.flags & kNoVertices)) {
        w.u8(m.vertexSize);
        w.u16(m.vertexCount);
    }
    // The override changes only the stored number. The loop below still writes all of m.indices,
    // so an override of 9 over 3 indices gives a record that claims six more than it holds.
    w.u32(m.indexCountWritten >= 0 ? uint32_t(m.indexCountWritten) : uint32_t(m.indices.size()));
    if (!(m.flags & kNoVertices)) w.bytes(m.vertices.data(), m.vertices.size());
    for (uint16_t i : m.indices) w.u16(i);
    for (float f : m.box) w.f32(f);
    // Both flags are needed: a mesh that writes its own vertices gets no LOD block even with kLod
    // set.
    if ((m.flags & kLod) && (m.flags & kNoVertices)) {
        w.u8(0);
        w.u32(uint32_t(m.lodSteps.size()));
        w.u8(uint8_t(m.lodLevels.size()));
        w.u8(uint8_t(m.lodRanges.size()));
        for (const LodStep& s : m.lodSteps) {
            w.u16(s.startIndex);
            w.u16(s.primitiveCount);
            w.u8(s.element);
        }
        for (const LodLevel& l : m.lodLevels) {
            w.u32(l.firstStep);
            w.u32(l.value);
        }
        for (const LodRange& r : m.lodRanges) {
            w.u16(r.primitives0);
            w.u16(r.start0);
            w.u16(r.primitives1);
            w.u16(r.start1);
            w.u32(r.level1);
        }
    }
    if (m.flags & kSkip28) w.zeros(28);
    if (m.flags & kSurface) {
        const Surface& s = m.surface;
        // Version and value share one word, the version in the top byte: version 3 with value 0x12
        // gives 0x03000012.
        w.u32((s.value & 0xFFFFFFu) | uint32_t(s.version) << 24);
        for (float f : s.params) w.f32(f);
        // Versions add up, so version 4 writes the sizes and the triangles. Version 3 adds no
        // bytes here; its addition is the key from meshKeys.
        if (s.version >= 2) {
            w.f32(s.sizes[0]);
            w.f32(s.sizes[1]);
        }
        if (s.version >= 4) {
            w.u32(uint32_t(s.triangles.size()));
            for (const SurfaceTriangle& t : s.triangles)
                for (float f : t.values) w.f32(f);
        }
    }
    if ((m.flags & kMorph) && !(m.flags & kNoVertices)) {
        const std::vector<uint8_t> set = writeMorphTargetSet(m.morph);
        w.bytes(set.data(), set.size());
    }
    w.u8(m.tail);
}

}  // namespace

std::vector<uint8_t> writeMorphTargetSet(const MorphTargets& morph) {
    ByteWriter w;
    w.u8(uint8_t(morph.values.size()));
    w.u16(morph.vertexCount);
    // Runs on across targets instead of restarting, since positions is one flat array. With 2
    // targets of 2 vertices and 9 floats, the first target takes floats 0 to 5, the second takes 6
    // to 8 and then three zeros.
    size_t at = 0;
    for (uint32_t value : morph.values) {
        w.u32(value);
        for (uint32_t i = 0; i < uint32_t(morph.vertexCount) * 3; ++i)
            w.f32(at < morph.positions.size() ? morph.positions[at++] : 0.0f);
    }
    return w.take();
}

std::vector<uint32_t> meshKeys(const Mesh& m) {
    if ((m.flags & kSurface) && m.surface.version >= 3) return {m.surfaceKey};
    return {};
}

std::vector<uint8_t> writeMeshBody(const Mesh& m) {
    ByteWriter w;
    w.u8(static_cast<uint8_t>(m.elements.size()));
    w.f32(m.lead);
    w.u32(m.flags);
    if (m.flags & kSkip16) w.u16(0xBEEF);
    // Built in full first, because the packed form stores the unpacked length ahead of the
    // compressed bytes.
    ByteWriter rest;
    writeRest(rest, m);
    if (m.flags & kPacked) {
        // On input to compress2 this is the room available, on return the bytes used.
        // compressBound gives the worst case, so data that doesn't shrink still fits; the resize
        // then cuts off the unused end.
        uLongf bound = compressBound(uLong(rest.size()));
        std::vector<uint8_t> packed(bound);
        compress2(packed.data(), &bound, rest.bytes().data(), uLong(rest.size()), 9);
        packed.resize(bound);
        w.u32(m.unpackedSizeWritten >= 0 ? uint32_t(m.unpackedSizeWritten) : uint32_t(rest.size()));
        w.bytes(packed.data(), packed.size());
    } else {
        w.bytes(rest.bytes().data(), rest.size());
    }
    return w.take();
}

std::vector<uint8_t> writeMeshEntry(const Mesh& m) {
    ByteWriter w;
    const std::vector<uint32_t> keys = meshKeys(m);
    w.u32(uint32_t(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    const std::vector<uint8_t> body = writeMeshBody(m);
    w.bytes(body.data(), body.size());
    return w.take();
}

// Writes 16 four-byte fields, 64 bytes in all, so the mesh's vertexSize has to be 64. Neither
// vertexSize nor the box is updated here.
void appendPlainVertex(Mesh& m, float x, float y, float z, uint32_t colour) {
    ByteWriter w;
    w.f32(x);
    w.f32(y);
    w.f32(z);
    for (int i = 0; i < 6; ++i) w.f32(0.25f * float(i));   // three texture pairs
    w.u32(colour);
    w.f32(0);   // normal
    w.f32(1);
    w.f32(0);
    w.f32(1);   // tangent
    w.f32(0);
    w.f32(0);
    const auto& b = w.bytes();
    m.vertices.insert(m.vertices.end(), b.begin(), b.end());
    ++m.vertexCount;
}

// Ten 16-bit values and three words make 32 bytes, the stride that compressedTriangles sets.
void appendCompressedVertex(Mesh& m, int16_t x, int16_t y, int16_t z, int16_t s, uint32_t normal, uint32_t tangent,
                            uint32_t colour) {
    ByteWriter w;
    w.i16(x);
    w.i16(y);
    w.i16(z);
    w.i16(s);
    for (int i = 0; i < 6; ++i) w.i16(int16_t(256 * i));
    w.u32(colour);
    w.u32(normal);
    w.u32(tangent);
    const auto& b = w.bytes();
    m.vertices.insert(m.vertices.end(), b.begin(), b.end());
    ++m.vertexCount;
}

namespace {
// Makes the element and the indices 0 to 3n - 1 but no vertices; the caller must append exactly 3n
// of them. n must not exceed 21845: 3 * 21845 = 65535 is the most the 16-bit counts and loop
// counter can hold.
Mesh triangles(uint16_t n, uint32_t flags, uint8_t size) {
    Mesh m;
    m.flags = flags;
    m.vertexSize = size;
    Element e;
    e.vertexCount = static_cast<uint16_t>(3 * n);
    e.primitiveCount = n;
    e.name = "body";
    m.elements.push_back(e);
    for (uint16_t i = 0; i < 3 * n; ++i) m.indices.push_back(i);
    return m;
}
}  // namespace

Mesh plainTriangles(uint16_t n) {
    Mesh m = triangles(n, 0, 64);
    // The integer division gives each triangle its own y: vertex 7 lands at x 1, y 2.
    for (uint16_t i = 0; i < 3 * n; ++i) appendPlainVertex(m, float(i % 3), float(i / 3), 0.5f);
    m.box[0] = 0; m.box[1] = 0; m.box[2] = 0.5f;
    // The box follows from those positions: 4 triangles reach y 3. With n 0 the upper y is 0
    // rather than -1.
    m.box[3] = 2; m.box[4] = float(n ? n - 1 : 0); m.box[5] = 0.5f;
    return m;
}

Mesh compressedTriangles(uint16_t n) {
    Mesh m = triangles(n, 0x4, 32);
    for (uint16_t i = 0; i < 3 * n; ++i)
        appendCompressedVertex(m, int16_t(i % 3 * 1000), int16_t(-int(i % 7) * 900), 32767, int16_t(16000 + i % 5),
                               0x1FFu, 0x1FFu << 10);
    return m;
}

Mesh skinnedTriangles(uint16_t n) {
    Mesh m = triangles(n, 0x1 | 0x2, 64);
    // The layout differs from appendPlainVertex, so the 64 bytes are put together here and the
    // count is raised by hand.
    for (uint16_t i = 0; i < 3 * n; ++i) {
        ByteWriter w;
        w.f32(float(i % 3));
        w.f32(float(i / 3));
        w.f32(0);
        w.f32(0.5f);
        w.f32(0.5f);
        w.u32(0xFFFFFFFFu);          // colour
        w.u32(0);                    // not used
        // Gives 0xAA007F80. From the low byte up the weights are 128, 127 and 0, which sum to 255
        // without the fourth byte, 0xAA.
        w.u32(0xAA000080u | 0x7F00u);  // weights, fourth byte set
        w.u32(0x05030201u);          // indices, fourth byte set
        for (int k = 0; k < 6; ++k) w.f32(k == 1 || k == 3 ? 1.0f : 0.0f);
        w.u32(0);
        const auto& b = w.bytes();
        m.vertices.insert(m.vertices.end(), b.begin(), b.end());
        ++m.vertexCount;
    }
    return m;
}

}  // namespace meshwriters
