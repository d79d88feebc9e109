// Shader-tree sets read from any text through the archive; a set that reads
// is written out as text and read again.
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_FileArchive.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "tests/kit/FuzzKit.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace sw = shaderwriters;

namespace {

// Fills a new set from the text and returns it with one reference, which the caller must release.
// On failure the set is released here and null is returned. The archive works through a pointer to
// the access object, so that object is declared first and destroyed last.
SHD_st_ShaderTreeSet* fuzztext_read(const uint8_t* data, size_t size) {
    SHD_cl_MemoryFileAccess access;
    access.vAttach(data, static_cast<uint32_t>(size));
    SHD_cl_FileArchive archive(&access, true);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    set->m_uwRefCount = 1;
    if (archive.bIsValid() && SHD_fn_bReadShaderTreeSetText(set, archive)) return set;
    SHD_fn_vReleaseShaderTreeSet(set);
    return nullptr;
}

std::vector<uint8_t> fuzztext_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    sw::TreeSet textured = sw::texturedGraphSet();
    sw::TreeSet outputs = textured;
    outputs.trees[0].flags = 1;
    outputs.trees[0].nodes[0].links[2].output = 2;
    // Copied after the two edits, so both levels carry the flag and the changed output.
    outputs.trees[1] = outputs.trees[0];
    return {fuzztext_bytes(sw::treeSetText(textured)), fuzztext_bytes(sw::treeSetText(outputs)),
            fuzztext_bytes(";Vornel Script File\n[Main_Section]\nFILE_VERSION=1\n[LOD_Mat000]\n[A]\n[B]\n[End]\n[End]\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    // Keeps the size within 32 bits, so the cast in the read helper cannot cut it short.
    if (size > 0xFFFF0000u) return 0;
    SHD_st_ShaderTreeSet* set = fuzztext_read(data, size);
    if (!set) return 0;
    const std::string text = sw::treeSetText(sw::fromEngine(*set));
    SHD_fn_vReleaseShaderTreeSet(set);
    SHD_st_ShaderTreeSet* again = fuzztext_read(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Text written from an accepted set must be accepted in turn.
    if (!again) __builtin_trap();
    SHD_fn_vReleaseShaderTreeSet(again);
    return 0;
}
