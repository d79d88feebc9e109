// Shader-tree set records (type 19716) read from any bytes; a set that reads
// has its levels chosen, its flags derived, its cycle check run and is
// written out again before it is released.
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace sw = shaderwriters;

// Three starting records: the textured graph as it comes, the same graph under format 5 with a
// flag and a 324-byte parameter block, and a format 3 set whose second level is built by hand.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    sw::TreeSet textured = sw::texturedGraphSet();
    seeds.push_back(sw::treeSetRecord(textured));
    // The first record is already written, so these changes reach only the second.
    textured.format = 5;
    textured.trees[0].flags = 1;
    textured.trees[0].nodes[2].binaryParams.resize(324, 0);
    seeds.push_back(sw::treeSetRecord(textured));
    sw::TreeSet colours = sw::texturedGraphSet();
    colours.format = 3;
    colours.trees[1].formatVersion = 257;
    colours.trees[1].rootPlusOne = 1;
    // Links count nodes from one: 2 names the emissive node at index 1, and 3 the sine node at
    // index 2.
    sw::Node root{"eSID_MainOutput", {{2, 0, 1}, {3, 1, 4}}, {}, {}};
    sw::Node emissive{"eSID_MaterialColor_Emissive", {}, {}, {}};
    sw::putFloats(emissive.binaryParams, {1, 0.5f, 0.25f, 1, 2});
    // Five floats take 20 bytes; five runs of 128 filler bytes bring the block to 660.
    emissive.binaryParams.resize(20 + 5 * 128, 'n');
    sw::Node sine{"eSID_SinusFX", {}, {}, {}};
    sw::putFloats(sine.binaryParams, {0, 0, 10, 0, 0, 1, 0, 0, 1});
    colours.trees[1].nodes = {root, emissive, sine};
    seeds.push_back(sw::treeSetRecord(colours));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(data, uint32_t(size), "shader-tree set");
    SHD_st_ShaderTreeSet* set = SHD_fn_pstReadShaderTreeSet(reader, 0x4D040000u);
    if (!set) return 0;
    for (SHD_st_ShaderTree& tree : set->m_astTrees) {
        SHD_fn_vUpdateTreeFlags(&tree);
        SHD_fn_vScanMaterialColors(&tree);
        // An accepted tree must be free of cycles, so finding one here means the reader let it
        // through.
        if (SHD_fn_bTreeHasCycle(&tree)) __builtin_trap();
    }
    for (float d : {0.0f, 15.0f, 1e6f}) {
        // The element takes the squared distance: 15 goes in as 225.
        GDRV_st_DrawElement element{d * d};
        uint32_t level = 0;
        float fraction = 0;
        SHD_fn_ulSelectTreeLod(set, &element, &level);
        SHD_fn_ulSelectTreeLodBlend(set, &element, &fraction);
        // Whatever distances the record holds, the chosen level must stay within 0 to 3.
        if (level > 3) __builtin_trap();
    }
    // Written while the set is still alive; the vector keeps the bytes after the release.
    const std::vector<uint8_t> again = sw::treeSetRecord(sw::fromEngine(*set));
    set->m_uwRefCount = 1;
    SHD_fn_vReleaseShaderTreeSet(set);
    // What the engine writes, it reads.
    LOA_cl_Record second = LOA_fn_oRecordOfBytes(again.data(), uint32_t(again.size()), "shader-tree set");
    SHD_st_ShaderTreeSet* reread = SHD_fn_pstReadShaderTreeSet(second, 0x4D040000u);
    // The second read only has to succeed; its contents are not compared with the first set.
    if (!reread) __builtin_trap();
    reread->m_uwRefCount = 1;
    SHD_fn_vReleaseShaderTreeSet(reread);
    return 0;
}
