#pragma once
// Triangle-list records (type 3181) as the engine reads them: the key head,
// then the body with its arrays at 32-bit offsets and the cooked mesh of the
// physics layer. Damaged variants for the tests of the reader.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace physwrite {

struct TriList {
    std::vector<float> vertices;                       // three per vertex
    std::vector<std::array<uint16_t, 4>> triangles;    // three vertex indexes, material slot
    std::vector<uint16_t> materialIds;                 // one per material-list entry
    bool convex = false;
    bool doubleSided = false;
    std::vector<uint32_t> keys;                        // the key head
    // The cooked stream; cook() fills it from the geometry.
    std::vector<uint8_t> cooked;
};

// The layer's cooked mesh of the geometry (a convex hull for a convex list).
std::vector<uint8_t> cook(const TriList& list);
// A unit square of two triangles (or one when asked) with its cooked mesh.
TriList square(bool oneTriangle = false, uint16_t firstId = 1, uint16_t secondId = 1);
// The entry's data: key count, keys, body.
std::vector<uint8_t> triListEntry(const TriList& list);

// Byte offsets of the body's fields inside an entry (after the key head).
size_t bodyStart(const TriList& list);

struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
};
// Every damage the reader must refuse: each offset and count past the
// record, an index past the vertices, a slot past the material list, a bad
// convex byte, and every truncation of the whole entry.
std::vector<Damaged> damagedTriLists(const TriList& list);

}  // namespace physwrite

// The rest of the module's face.
#include "tools/physics_writers/detail/CollisionWriters.h"
#include "tools/physics_writers/detail/DynamicsWriters.h"
#include "tools/physics_writers/detail/ForceFieldWriters.h"
