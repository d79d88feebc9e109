// Every shader-tree set the record reader accepts goes through the eight
// lighting variants for a few draw configurations (no compilation): no
// crash, no read outside what the set holds, and each tree's links the same
// afterwards.
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace sw = shaderwriters;

namespace {

// Copies the raw bytes of each node's input links into one buffer, in node order, so that two
// snapshots of a tree can be compared with a plain vector comparison. A node with no inputs adds
// nothing.
std::vector<uint8_t> fuzzhlsl_links(const SHD_st_ShaderTree& tree) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < tree.m_uiNbNodes; ++i) {
        const SHD_cl_ShaderNode* node = tree.m_ppoNodes[i];
        const auto* begin = reinterpret_cast<const uint8_t*>(node->m_pstInputs);
        bytes.insert(bytes.end(), begin, begin + node->m_ulInputCount * sizeof(SHD_st_InputLink));
    }
    return bytes;
}

// The record of built-in graph n, as a bigfile entry would hold it.
std::vector<uint8_t> fuzzhlsl_builtin(uint32_t n) {
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    // The count is set by hand to one, so that the release below gives up the only reference.
    set->m_uwRefCount = 1;
    SHD_fn_bBuildBuiltinTree(n, &set->m_astTrees[0]);
    // The record owns its bytes, so it outlives the set released on the next line.
    std::vector<uint8_t> record = sw::treeSetRecord(sw::fromEngine(*set));
    SHD_fn_vReleaseShaderTreeSet(set);
    return record;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds = {sw::treeSetRecord(sw::texturedGraphSet())};
    for (uint32_t n : {1u, 4u, 6u, 9u, 11u, 13u, 14u}) seeds.push_back(fuzzhlsl_builtin(n));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    // The reader gets a block of exactly the input's size.
    std::vector<uint8_t> exact(data, data + size);
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(exact.data(), uint32_t(exact.size()), "shader-tree set");
    SHD_st_ShaderTreeSet* set = SHD_fn_pstReadShaderTreeSet(reader, 0);
    if (!set) return 0;
    set->m_uwRefCount = 1;
    // One block of texts serves every level and draw, so each generation also runs on what the one
    // before left in it.
    SHD_st_TreeTexts* texts = SHD_fn_pstAllocTreeTexts();
    struct Draw {
        uint32_t flags, mode;
        uint8_t flagByte, lights;
        uint32_t pass;
    };
    // Values stand in field order: flags, mode, flagByte, lights, pass. The first draw is all zero
    // but for one light; the third has two lights and a pass word of 0x200200.
    const Draw draws[] = {{0, 0, 0, 1, 0},
                          {(1u << 4) | (1u << 9) | (1u << 23), (1u << 11) | (1u << 12), 0, 0, 1u << 15},
                          {(1u << 3) | (1u << 4) | (1u << 26) | (1u << 29), 1u << 6, 1u << 5, 2, (2u << 8) | (1u << 21)}};
    for (uint32_t level = 0; level < SHD_k_TreeLevels; ++level) {
        SHD_st_ShaderTree* tree = &set->m_astTrees[level];
        // A level without a root has no graph to generate from, and the set may still hold others.
        if (!tree->m_poRoot) continue;
        // Taken once per level, ahead of the first draw, so a link changed by one draw is caught
        // even if a later draw would leave it alone.
        const std::vector<uint8_t> before = fuzzhlsl_links(*tree);
        for (const Draw& d : draws) {
            GFX_st_DrawState draw{};
            draw.m_ulDrawFlags = d.flags;
            draw.m_ulDrawMode = d.mode;
            draw.m_ucFlags = d.flagByte;
            draw.m_ucLightCount = d.lights;
            SHD_st_VertexInputList inputs;
            SHD_fn_vTreeVertexInputs(&draw, &inputs);
            uint32_t words[2] = {d.pass, 0};
            // The result is ignored on purpose: a tree may be refused, but its links must be
            // unchanged either way.
            SHD_fn_bGenerateTreeVariants(tree, texts, &inputs.m_ulCount, &draw, words);
            // The trap ends the process, which makes the fuzzer report and keep this input.
            if (fuzzhlsl_links(*tree) != before) __builtin_trap();
        }
    }
    SHD_fn_vFreeTreeTexts(texts);
    SHD_fn_vReleaseShaderTreeSet(set);
    return 0;
}
