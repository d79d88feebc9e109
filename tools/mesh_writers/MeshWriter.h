#pragma once
// The mesh resource (bigfile type 13928) as the mesh loader reads it: key
// list, element count, lead value, flags, [2 skipped bytes], then, plain or
// packed as one zlib stream after its unpacked size: elements, [vertex size
// and count], index count, [vertices], indices, box, [LOD block], [28
// skipped bytes], [surface block], [morph targets], tail byte.
#include <cstdint>
#include <string>
#include <vector>

namespace meshwriters {

constexpr uint16_t kMeshType = 13928;

struct Element {
    uint16_t firstVertex = 0, vertexCount = 0, startIndex = 0, primitiveCount = 0;
    uint8_t primitiveType = 4, materialSlot = 0;
    std::string name;
};

struct LodStep {
    uint16_t startIndex = 0, primitiveCount = 0;
    uint8_t element = 0;   // bit 7: another step of the level follows
};
struct LodLevel {
    uint32_t firstStep = 0, value = 0;
};
struct LodRange {
    uint16_t primitives0 = 0, start0 = 0, primitives1 = 0, start1 = 0;
    uint32_t level1 = 0;
};

struct SurfaceTriangle {
    float values[34] = {};   // per corner: 4 position, 4 colour, 2 texture, 1 corner value; then 1
};
struct Surface {
    uint8_t version = 1;
    uint32_t value = 0;                 // low 24 bits
    float params[5] = {0, 0, 0, 0, 0};  // into floats 0, 1, 4, 5, 6
    float sizes[2] = {1, 1};            // version 2 on
    std::vector<SurfaceTriangle> triangles;   // version 4 on
};

// A morph-target set: 8-bit target count, 16-bit vertex count, then per
// target its key and vertex count x three floats.
struct MorphTargets {
    std::vector<uint32_t> values;    // one key per target
    uint16_t vertexCount = 0;
    std::vector<float> positions;    // targets x vertexCount x 3
};

struct Mesh {
    float lead = 0.0f;
    uint32_t flags = 0;       // 0x80000000 asks for a packed body (written with the bit set)
    std::vector<Element> elements;
    uint8_t vertexSize = 64;  // written when flag 0x8 is clear
    uint16_t vertexCount = 0;
    std::vector<uint8_t> vertices;   // stream vertices as stored
    std::vector<uint16_t> indices;
    float box[6] = {-1, -1, -1, 1, 1, 1};
    std::vector<LodStep> lodSteps;
    std::vector<LodLevel> lodLevels;
    std::vector<LodRange> lodRanges;
    Surface surface;
    uint32_t surfaceKey = 0xFFFFFFFFu;   // version 3 on: taken from the key list
    MorphTargets morph;
    uint8_t tail = 7;
    // Overrides for damaged variants: -1 writes the true value.
    int64_t indexCountWritten = -1;
    int64_t unpackedSizeWritten = -1;
};

// A morph-target set as the mesh body holds it (missing positions are 0).
std::vector<uint8_t> writeMorphTargetSet(const MorphTargets& morph);
// The body (element count on) and the whole entry (key count, keys, body).
std::vector<uint8_t> writeMeshBody(const Mesh& mesh);
std::vector<uint8_t> writeMeshEntry(const Mesh& mesh);
// The keys the entry carries (the surface key when the block reads one).
std::vector<uint32_t> meshKeys(const Mesh& mesh);

// Stream vertices for tests: a 64-byte plain vertex at a position, and a
// 32-byte compressed one from its raw position and words.
void appendPlainVertex(Mesh& mesh, float x, float y, float z, uint32_t colour = 0xFF808080u);
void appendCompressedVertex(Mesh& mesh, int16_t x, int16_t y, int16_t z, int16_t s, uint32_t normal = 0,
                            uint32_t tangent = 0, uint32_t colour = 0xFF808080u);

// A triangle-list mesh of n triangles over 3n plain vertices, one element.
Mesh plainTriangles(uint16_t triangles);
// The same over compressed vertices (flag 0x4).
Mesh compressedTriangles(uint16_t triangles);
// The same skinned (flags 0x1 | 0x2), 64-byte current layout.
Mesh skinnedTriangles(uint16_t triangles);

}  // namespace meshwriters
