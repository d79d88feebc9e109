#pragma once
// Shader trees and sets built with the writers and read back through the
// engine's readers, for the tree, set and archive tests of this folder.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/rendering/shaders/detail/SHD_FileArchive.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace shadertreekit {

namespace sw = shaderwriters;

// A constant colour (r, g, b, a, intensity) in both parameter forms.
inline sw::Node constantColor(float r, float g, float b, float a, float intensity) {
    sw::Node node{"eSID_ConstantColor", {}, {}, {}};
    sw::putFloats(node.binaryParams, {r, g, b, a, intensity});
    const char* keys[5] = {"fR", "fG", "fB", "fA", "fI"};
    const float values[5] = {r, g, b, a, intensity};
    for (int i = 0; i < 5; ++i) node.textParams.push_back({keys[i], sw::floatText(values[i])});
    return node;
}

// A root whose input 2 takes the colour at node index + 1 = 2.
inline sw::Tree colorTree(float red = 0.5f) {
    sw::Tree tree;
    tree.rootPlusOne = 1;
    sw::Node root{"eSID_MainOutput", {}, {}, {}};
    root.links.resize(3);
    root.links[2] = {2, 0, 1};
    tree.nodes = {root, constantColor(red, 0.25f, 0.125f, 1.0f, 2.0f)};
    return tree;
}

// A set with F = 1 (distances stored) and every level populated.
inline sw::TreeSet populatedSet(float d0 = 0, float d1 = 10, float d2 = 30, float d3 = 60) {
    sw::TreeSet set;
    set.format = 1;
    set.starts = {d0, d1, d2, d3};
    for (auto& tree : set.trees) tree = colorTree();
    return set;
}

// The record's bytes in a block of exactly their size, so that a read past
// them is caught.
inline SHD_st_ShaderTreeSet* readRecord(const std::vector<uint8_t>& bytes, uint32_t key = 0x4D040001u) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(exact.get(), uint32_t(bytes.size()), "shader-tree set");
    return SHD_fn_pstReadShaderTreeSet(reader, key);
}

inline void release(SHD_st_ShaderTreeSet* set) {
    if (!set) return;
    set->m_uwRefCount = 1;
    SHD_fn_vReleaseShaderTreeSet(set);
}

// A set read from a text archive held in memory; null when the read fails
// (the set is released).
inline SHD_st_ShaderTreeSet* readText(const std::string& text) {
    SHD_cl_MemoryFileAccess access;
    access.vAttach(text.data(), static_cast<uint32_t>(text.size()));
    SHD_cl_FileArchive archive(&access, true);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    if (archive.bIsValid() && SHD_fn_bReadShaderTreeSetText(set, archive)) return set;
    release(set);
    return nullptr;
}

}  // namespace shadertreekit
