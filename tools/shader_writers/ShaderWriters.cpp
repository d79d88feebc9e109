/*
 * Turns shader tree sets, held as plain structs of four trees, into a binary record or sectioned
 * text. A set is either copied from the engine's own trees by fromEngine or built by hand as in
 * texturedGraphSet; treeSetRecord and treeSetText then serialise it. Nodes refer to each other by
 * position plus one, with 0 for no node, so the order of a tree's nodes is part of its meaning. A
 * node carries its parameters twice, as bytes for the record and as key/value lines for the text,
 * and whoever fills it must keep both in step.
 */
#include "tools/shader_writers/ShaderWriters.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/rendering/shaders/SHD.h"

namespace shaderwriters {

// Shifting fixes the byte order to little-endian whatever the host: 0x00100050 is appended as 50
// 00 10 00.
void putWords(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// Copies the bit pattern, so no precision is lost: 1.0f is 0x3F800000 and is appended as 00 00 80
// 3F.
void putFloats(std::vector<uint8_t>& out, std::initializer_list<float> values) {
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putWords(out, {bits});
    }
}

// Keeps six decimals, so 0.25f gives "0.250000" and 1e-7f gives "0.000000". The longest finite
// float has 39 digits before the point, which fits the buffer.
std::string floatText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

void writeTree(ByteWriter& out, const Tree& tree) {
    out.u32(tree.formatVersion);
    // Format 257 and below have no version word; the flags follow the format directly.
    if (tree.formatVersion > 257) out.u32(tree.version);
    out.u32(tree.flags);
    out.u32(static_cast<uint32_t>(tree.nodes.size()));
    out.u32(tree.rootPlusOne);
    // The low flag byte sets the size of every link in the tree: three words with an output
    // number, two without.
    const bool outputs = (tree.flags & 0xFF) != 0;
    for (const Node& node : tree.nodes) {
        out.u32(static_cast<uint32_t>(node.type.size()));
        out.cstr(node.type);
        out.alignTo(4);
        out.u32(static_cast<uint32_t>(node.links.size()));
        for (const Link& link : node.links) {
            out.u32(link.source);
            if (outputs) out.u32(link.output);
            out.u32(link.swizzle);
        }
        // No byte count goes before the parameters, so a reader must know their size from the node
        // type to find the next node.
        out.bytes(node.binaryParams.data(), node.binaryParams.size());
    }
}

std::vector<uint8_t> treeSetRecord(const TreeSet& set) {
    ByteWriter out;
    out.u32(static_cast<uint32_t>(set.keys.size()));
    for (uint32_t key : set.keys) out.u32(key);
    out.u32(set.format);
    // This test looks at the low byte only, while the one for the start distances takes the whole
    // word: format 1 has distances but no 64-byte block, format 0 has neither.
    if ((set.format & 0xFF) >= 2) out.zeros(64);
    for (size_t level = 0; level < 4; ++level) {
        if (set.format != 0) out.f32(set.starts[level]);
        writeTree(out, set.trees[level]);
    }
    return out.take();
}

// The record without its key list, starting at the format word. Two keys cut 4 + 4 * 2 = 12 bytes.
std::vector<uint8_t> treeSetPayload(const TreeSet& set) {
    const std::vector<uint8_t> record = treeSetRecord(set);
    return std::vector<uint8_t>(record.begin() + 4 + 4 * static_cast<std::ptrdiff_t>(set.keys.size()), record.end());
}

// The set's keys, its format and the trees' formatVersion do not appear in the text; the start
// distances do, even for format 0.
std::string treeSetText(const TreeSet& set, uint32_t fileVersion) {
    SHD_cl_MemoryFileAccess access;
    access.vCreate(4096);
    {
        // The inner scope destroys the archive before the buffer is read, so nothing it may still
        // write on closing is missed.
        SHD_cl_FileArchive archive(&access, false, fileVersion);
        char name[32];
        for (size_t level = 0; level < 4; ++level) {
            const Tree& tree = set.trees[level];
            std::snprintf(name, sizeof name, "LOD_Mat%03zu", level);
            archive.bOpenSection(name);
            archive.vWriteFloat("LodDist", set.starts[level]);
            archive.vWriteULong("m_uiFlags", tree.flags);
            archive.vWriteULong("mui_ThisVersionNumber", tree.version);
            archive.vWriteULong("m_uiNbNodes", static_cast<uint32_t>(tree.nodes.size()));
            archive.vWriteInt("m_pShaderTree", static_cast<int32_t>(tree.rootPlusOne));
            for (size_t i = 0; i < tree.nodes.size(); ++i) {
                const Node& node = tree.nodes[i];
                std::snprintf(name, sizeof name, "Node%06zu", i);
                archive.bOpenSection(name);
                archive.vWriteString("m_ShaderIDName", node.type.c_str());
                for (size_t k = 0; k < node.links.size(); ++k) {
                    std::snprintf(name, sizeof name, "Input%06zu", k);
                    archive.bOpenSection(name);
                    archive.vWriteInt("InputNodePlusOne", static_cast<int32_t>(node.links[k].source));
                    if (tree.flags & 0xFF) archive.vWriteInt("InputNodeOutputNum", static_cast<int32_t>(node.links[k].output));
                    archive.vWriteInt("swizzle", static_cast<int32_t>(node.links[k].swizzle));
                    archive.vCloseSection();
                }
                archive.bOpenSection("NodeSpecific");
                for (const Param& param : node.textParams) archive.vWriteString(param.key.c_str(), param.value.c_str());
                archive.vCloseSection();
                archive.vCloseSection();
            }
            archive.vCloseSection();
        }
    }
    uint32_t size = 0;
    const uint8_t* data = access.pucGetData(&size);
    return std::string(reinterpret_cast<const char*>(data), size);
}

namespace {

constexpr uint32_t kNewestFormat = 5;

// Collects a node's text lines as its own writer formats them.
class ParamLines : public SHD_cl_ParamWriter {
public:
    // Keeps a reference, so the vector must outlive this object.
    explicit ParamLines(std::vector<Param>& lines) : m_lines(lines) {}
    void vWriteFloat(const char* key, float value) override { m_lines.push_back({key, floatText(value)}); }
    void vWriteUnsigned(const char* key, uint32_t value) override {
        m_lines.push_back({key, std::to_string(value)});
    }
    void vWriteSigned(const char* key, int32_t value) override { m_lines.push_back({key, std::to_string(value)}); }
    void vWriteName(const char* key, const char* value) override { m_lines.push_back({key, value}); }

private:
    std::vector<Param>& m_lines;
};

}  // namespace

// The engine set's nodes keep their order, so the indices stored for roots and links still point
// at the right entries. The keys are not filled in here.
TreeSet fromEngine(const SHD_st_ShaderTreeSet& set) {
    TreeSet out;
    // Written in the newest format the nodes know, so that every parameter
    // is kept; with F not 0 the distances are kept too.
    out.format = kNewestFormat;
    for (size_t level = 0; level < 4; ++level) {
        out.starts[level] = set.m_afLodStart[level];
        const SHD_st_ShaderTree& source = set.m_astTrees[level];
        Tree& tree = out.trees[level];
        // Above 257, so that writeTree also stores the version set on the next line.
        tree.formatVersion = 258;
        tree.version = source.mui_ThisVersionNumber;
        // The derived bits are made again when the tree is read.
        tree.flags = source.m_uiFlags & (SHD_k_TreeOutputNumbers);
        tree.rootPlusOne = source.m_poRoot ? SHD_fn_ulTreeNodeIndex(&source, source.m_poRoot) : 0;
        for (uint32_t i = 0; i < source.m_uiNbNodes; ++i) {
            const SHD_cl_ShaderNode* node = source.m_ppoNodes[i];
            Node written;
            written.type = node->pstGetDescriptor()->szEnumName;
            for (uint32_t k = 0; k < node->ulGetInputCount(); ++k) {
                const SHD_st_InputLink* link = node->pstGetInput(k);
                written.links.push_back({link->poSource ? SHD_fn_ulTreeNodeIndex(&source, link->poSource) : 0,
                                         link->ulOutput, link->ulSelector});
            }
            ByteWriter params;
            node->bWriteParamsBinary(params, kNewestFormat);
            written.binaryParams = params.take();
            // The lines go straight into the node, which is moved into the tree only after the
            // last one is written.
            ParamLines lines(written.textParams);
            node->vWriteParamsText(lines);
            tree.nodes.push_back(std::move(written));
        }
    }
    return out;
}

// Only the first tree is filled. From the root, input 2 leads to node 3, the texture, which reads
// node 2, the UV source; input 0 leads to node 4, the normal. Input 1 keeps the default link.
TreeSet texturedGraphSet() {
    TreeSet set;
    Tree& tree = set.trees[0];
    tree.rootPlusOne = 1;
    Node root{"eSID_MainOutput", {}, {}, {}};
    root.links.resize(3);
    root.links[0] = {4, 0, 1};  // Normal .xyz
    root.links[2] = {3, 0, 1};  // the texture's .xyz
    Node uv{"eSID_UVSource", {}, {}, {{"m_SourceUVChannel", "0"}}};
    putWords(uv.binaryParams, {0});
    Node texture{"eSID_Tex2D", {{2, 0, 2}}, {}, {{"m_uiTextureStage", "0"}}};
    putWords(texture.binaryParams, {0});
    Node normal{"eSID_Normal", {}, {}, {}};
    // This order must match the link numbers above: root 1, uv 2, texture 3, normal 4.
    tree.nodes = {root, uv, texture, normal};
    return set;
}

}  // namespace shaderwriters
