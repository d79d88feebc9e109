#pragma once
// Collision records as the engine reads them: collision meshes (type 3564),
// collision shapes of every kind (type 27118) and collision-shape sets by
// key (type 26674) and inline (as game-object records carry them), with the
// damaged variants their readers must refuse.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace colwrite {

constexpr uint16_t kMeshType = 3564;
constexpr uint16_t kShapeType = 27118;
constexpr uint16_t kShapeSetType = 26674;
constexpr uint16_t kTriListType = 3181;      // what a mesh's first key names
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Mesh {
    std::vector<float> vertices;                     // three per vertex
    std::vector<std::array<uint16_t, 4>> triangles;  // in file order: tag, then three vertex indexes
    std::vector<float> normals;                      // three per triangle; (0, 0, 1) each when empty
    uint8_t flags = 0x01;                            // F: bit 0 set, no block passed over
    uint8_t byteB = 0;
    uint32_t blockA = 0, blockZ = 0;                 // the block's counts when F bit 0 is clear
    uint8_t byteC = 0;                               // written when F bit 1 is set
    std::vector<std::array<uint16_t, 8>> parameters;
    std::array<uint32_t, 4> words{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<uint32_t> keys{kNoKey};              // the first names the triangle list
};
// A unit square of two triangles (tags 0 and 1) over four vertices with two
// parameter blocks.
Mesh squareMesh();
std::vector<uint8_t> meshBody(const Mesh& mesh);
bigbuild::Entry meshEntry(uint32_t key, const Mesh& mesh);

struct Shape {
    uint16_t flags = 0;
    uint8_t kind = 2;
    uint8_t byteE = 0;
    std::vector<float> geometry;        // in file order (the oriented box: matrix, then half extents)
    uint8_t bone = 255;
    uint8_t byteG = 255;                // written when flags bit 0 is set
    uint16_t h0 = 0xBC00, h1 = 0x3C00;  // binary16 -1.0 and 1.0
    std::array<uint16_t, 8> ids{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::array<uint32_t, 4> words{};    // written when flags bit 9 is set
};
Shape point(float x, float y, float z);
Shape segment(const std::array<float, 6>& ends);
Shape sphere(float x, float y, float z, float radius);
Shape box(const std::array<float, 3>& min, const std::array<float, 3>& max);
// A 4x4 matrix (rows, translation last) and three half extents.
Shape orientedBox(const std::array<float, 16>& matrix, const std::array<float, 3>& half);
Shape capsule(const std::array<float, 6>& ends, float radius);
// One of each kind 0 to 5.
std::vector<Shape> everyKind();

void writeShape(ByteWriter& w, const Shape& shape);
// The shape that stands for none: flags 0xFFFF with kind 7, written as
// those three bytes alone.
Shape noShape();
std::vector<uint8_t> shapeBody(const Shape& shape);
bigbuild::Entry shapeEntry(uint32_t key, const Shape& shape);

// A set by key: n, the byte passed over; its keys name the shapes.
std::vector<uint8_t> keyedSetBody(uint8_t count);
bigbuild::Entry keyedSetEntry(uint32_t key, const std::vector<uint32_t>& shapeKeys);
// An inline set (noShape() entries stand for shapes it cannot have).
std::vector<uint8_t> inlineSetBody(const std::vector<Shape>& shapes);

// The data of an entry as the reader hands it over: key count, keys, body.
std::vector<uint8_t> entryData(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& body);

struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
};
// Bodies each reader must refuse: every truncation, and for meshes a vertex
// index at the vertex count and each count grown past the record.
std::vector<Damaged> damagedMeshBodies(const Mesh& mesh);
std::vector<Damaged> damagedShapeBodies(const Shape& shape);
std::vector<Damaged> damagedInlineSetBodies(const std::vector<Shape>& shapes);
std::vector<Damaged> damagedKeyedSetBodies(uint8_t count);

}  // namespace colwrite
