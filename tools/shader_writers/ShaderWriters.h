#pragma once
// Writers of shader trees and shader-tree sets, the mirror of their readers:
// the binary tree form (format version 257 without, 258 and above with the
// tree version; links with output numbers when the flags' low byte is not 0),
// the type-19716 record, and the text archive.
//
// A node is written as described, not as its type would have it: tests give
// more links than the type has inputs, names of any length or cut parameter
// words, to build damaged records. fromEngine() describes a loaded set, so
// that a set read from one form can be written in the other.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

struct SHD_st_ShaderTreeSet;

namespace shaderwriters {

struct Link {
    uint32_t source = 0;   // node index plus one, 0 unconnected
    uint32_t output = 0;   // written only when the tree's flags carry output numbers
    uint32_t swizzle = 0;
};

// A parameter line of the node's specific section, value already formatted.
struct Param {
    std::string key;
    std::string value;
};

struct Node {
    std::string type;                    // "eSID_..."
    std::vector<Link> links;
    std::vector<uint8_t> binaryParams;   // the words of the binary form
    std::vector<Param> textParams;       // the lines of the text form
};

struct Tree {
    uint32_t formatVersion = 258;
    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t rootPlusOne = 0;
    std::vector<Node> nodes;
};

struct TreeSet {
    uint32_t format = 0;                 // F: low byte the nodes' format
    std::array<float, 4> starts = {0.0f, 10.0f, 30.0f, 60.0f};
    std::array<Tree, 4> trees;
    std::vector<uint32_t> keys;          // the record's key list (the engine uses none)
};

// Parameter words.
void putWords(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words);
void putFloats(std::vector<uint8_t>& out, std::initializer_list<float> values);
// The text form of a float parameter ("%f").
std::string floatText(float value);

// The binary form of one tree.
void writeTree(ByteWriter& out, const Tree& tree);
// The type-19716 record from its key count on (as a bigfile entry holds it).
std::vector<uint8_t> treeSetRecord(const TreeSet& set);
// The same after its key list: the payload a bigfile builder entry takes.
std::vector<uint8_t> treeSetPayload(const TreeSet& set);
// The text archive of a set: four "[LOD_Mat00n]" sections.
std::string treeSetText(const TreeSet& set, uint32_t fileVersion = 1);

// A loaded set described for the writers (links as every input of each
// node's type, parameters through the nodes' own writers).
TreeSet fromEngine(const SHD_st_ShaderTreeSet& set);

// The textured graph: MainOutput, Tex2D on UVSource (.xy), the Tex2D's .xyz
// on the root's input 2 and Normal's .xyz on its input 0; level 0 only.
TreeSet texturedGraphSet();

}  // namespace shaderwriters

// The rest of the module's face.
#include "tools/shader_writers/detail/ParticleKeys.h"
