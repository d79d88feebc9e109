// shdtree: converts shader-tree sets between their text archive and their
// bigfile record (type 19716), reading both through the engine's readers.
//
//   shdtree pack IN OUT   reads the set's text archive IN, writes its record
//                         as a bigfile entry holds it (key count 0, the set)
//   shdtree dump FILE     reads a record or a text archive, prints the set as
//                         a text archive
//
// Usage and errors go to stderr; bad input exits with 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/GraphicDRiVer/SHD/SHD_FileArchive.h"
#include "engine/GraphicDRiVer/SHD/SHD_TreeSet.h"
#include "engine/base/ByteStream.h"
#include "platform/kernel/file.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace {

int shdtree_usage() {
    std::fprintf(stderr,
                 "usage: shdtree pack IN OUT   text archive IN to a type-19716 record OUT\n"
                 "       shdtree dump FILE     record or text archive FILE printed as a text archive\n");
    return 1;
}

bool shdtree_readFile(const char* path, std::vector<uint8_t>* out) {
    std::FILE* file = CRT_fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "shdtree: cannot open %s\n", path);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) std::fprintf(stderr, "shdtree: cannot read %s\n", path);
    return !failed;
}

// A text archive starts with its comment line or a section; a record with
// its key count.
bool shdtree_isText(const std::vector<uint8_t>& bytes) {
    for (uint8_t c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == ';' || c == '[';
    }
    return false;
}

SHD_st_ShaderTreeSet* shdtree_readText(const std::vector<uint8_t>& bytes, const char* path) {
    if (bytes.size() >= 0xFFFF0000u) {
        std::fprintf(stderr, "shdtree: %s is too large for a text archive\n", path);
        return nullptr;
    }
    SHD_cl_MemoryFileAccess access;
    access.vAttach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SHD_cl_FileArchive archive(&access, true);
    if (!archive.bIsValid()) {
        std::fprintf(stderr, "shdtree: %s is not a text archive\n", path);
        return nullptr;
    }
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    if (!SHD_fn_bReadShaderTreeSetText(set, archive)) {
        std::fprintf(stderr, "shdtree: %s does not hold a readable shader-tree set\n", path);
        set->m_uwRefCount = 1;
        SHD_fn_vReleaseShaderTreeSet(set);
        return nullptr;
    }
    return set;
}

SHD_st_ShaderTreeSet* shdtree_readRecord(const std::vector<uint8_t>& bytes, const char* path) {
    ByteReader reader(bytes.data(), bytes.size());
    SHD_st_ShaderTreeSet* set = SHD_fn_pstReadShaderTreeSet(reader, 0xFFFFFFFFu);
    if (!set) std::fprintf(stderr, "shdtree: %s does not hold a readable shader-tree set record\n", path);
    return set;
}

void shdtree_release(SHD_st_ShaderTreeSet* set) {
    set->m_uwRefCount = 1;
    SHD_fn_vReleaseShaderTreeSet(set);
}

int shdtree_pack(const char* in, const char* out) {
    std::vector<uint8_t> bytes;
    if (!shdtree_readFile(in, &bytes)) return 1;
    SHD_st_ShaderTreeSet* set = shdtree_readText(bytes, in);
    if (!set) return 1;
    const std::vector<uint8_t> record = shaderwriters::treeSetRecord(shaderwriters::fromEngine(*set));
    shdtree_release(set);
    std::FILE* file = CRT_fopen(out, "wb");
    if (!file) {
        std::fprintf(stderr, "shdtree: cannot create %s\n", out);
        return 1;
    }
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "shdtree: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int shdtree_dump(const char* path) {
    std::vector<uint8_t> bytes;
    if (!shdtree_readFile(path, &bytes)) return 1;
    SHD_st_ShaderTreeSet* set = shdtree_isText(bytes) ? shdtree_readText(bytes, path) : shdtree_readRecord(bytes, path);
    if (!set) return 1;
    const std::string text = shaderwriters::treeSetText(shaderwriters::fromEngine(*set));
    shdtree_release(set);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return shdtree_pack(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return shdtree_dump(argv[2]);
    return shdtree_usage();
}
