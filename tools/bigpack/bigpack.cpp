// bigpack: builds bigfiles and lists them through the engine's own reader.
//
//   bigpack list FILE
//   bigpack build [--long] OUT MANIFEST|FOLDER
//
// list prints one line per directory entry: key, type, location, stored size
// and unpacked size ("-" when the payload is not packed). build takes a
// manifest (see tools/bigfile/BigfileBuilder.h) or a folder of payload files
// named KEY.TYPE[.packed] (--long: long directory form, for folders).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/DBG/DBG.h"
#include "engine/base/ByteStream.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/toolio/ToolInput.h"

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: bigpack list FILE\n"
                 "       bigpack build [--long] OUT MANIFEST|FOLDER\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

// Whether a payload starts like a packed one: u32 size, then a zlib header.
bool looksPacked(const BIG_st_Reader* r) {
    ByteReader in(r->m_pucDataCursor, r->m_ulRemaining);
    in.u32();
    const uint8_t cmf = in.u8(), flg = in.u8();
    return in.ok() && (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

// The alternatives table through the word-list handler, fed from a
// synchronous read.
void loadAlternatives(BIG_st_Reader* r) {
    BIG_fn_vCreateAlternatives();
    const int32_t index = BIG_fn_lFindKey(r, BIG_k_AlternativesKey);
    if (index < 0) return;
    uint32_t size = 0;
    void* data = BIG_fn_pvReadEntrySync(index, &size);
    if (!data) return;
    std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    r->m_pvHandedOverData = copy.data();
    r->m_ulHandedOverSize = size;
    if (auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(index, 0, 0, 0))) {
        BIG_fn_vDestroyAlternatives();
        BIG_g_pstAlternatives = list;
    }
    r->m_pvHandedOverData = nullptr;
    r->m_ulHandedOverSize = 0;
}

int list(const char* path) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!toolio::readInput(path, &bytes, &why)) {
        std::fprintf(stderr, "bigpack: cannot read %s: %s\n", path, why.c_str());
        return 1;
    }
    // Register every type the directory names, so that the long form keeps them.
    std::vector<uint16_t> types = bigbuild::directoryTypes(bytes);
    if (types.size() > 255) types.resize(255);
    const uint32_t typeCount = static_cast<uint32_t>(types.size());

    BIG_st_Reader reader;
    BIG_fn_vInitReader(&reader);
    BIG_g_pstReader = &reader;
    BIG_fn_vSetTypeList(&reader, types.data(), &typeCount);
    int status = 0;
    if (!BIG_fn_bOpenSync(true, path, &reader, false) || !BIG_fn_bReadDirectory()) {
        std::fprintf(stderr, "bigpack: %s is not a usable bigfile\n", path);
        status = 1;
    } else {
        loadAlternatives(&reader);
        std::printf("# %s: \"%s\", %u entries, data at %u\n", path, reader.m_szHeaderName, reader.m_ulEntryCount,
                    reader.m_ulDataBase);
        std::printf("%-10s %-6s %-24s %10s %10s\n", "key", "type", "location", "stored", "unpacked");
        for (uint32_t i = 0; i < reader.m_ulEntryCount; ++i) {
            const BIG_st_Entry& e = reader.m_pstEntries[i];
            char type[8], location[32], stored[16] = "-", unpacked[16] = "-";
            if (e.m_ucTypeIndex == BIG_k_NoTypeIndex)
                std::snprintf(type, sizeof type, "-");
            else
                std::snprintf(type, sizeof type, "0x%04X", BIG_fn_uwTypeAtIndex(&reader, e.m_ucTypeIndex));
            if (e.m_ulLocation == BIG_k_NoData)
                std::snprintf(location, sizeof location, "none");
            else if (BIG_fn_bIsAlternatives(e.m_ulLocation))
                std::snprintf(location, sizeof location, "alt %u x%u", BIG_fn_ulAlternativesIndex(e.m_ulLocation),
                              BIG_fn_ulAlternativesCount(e.m_ulLocation));
            else
                std::snprintf(location, sizeof location, "%u", e.m_ulLocation);
            uint32_t size = 0;
            void* data = BIG_fn_pvReadEntrySync(static_cast<int32_t>(i), &size);
            if (data) {
                std::snprintf(stored, sizeof stored, "%u", size);
                if (BIG_fn_bSetCursors(&reader, data, size) && looksPacked(&reader)) {
                    DBG_fn_vSetErrorsQuiet(true);
                    if (BIG_fn_pvUnpackPayload()) {
                        std::snprintf(unpacked, sizeof unpacked, "%u", reader.m_ulUnpackedSize);
                        BIG_fn_vFreeUnpacked();
                    }
                    DBG_fn_vSetErrorsQuiet(false);
                }
            } else if (e.m_ulLocation != BIG_k_NoData) {
                std::snprintf(stored, sizeof stored, "damaged");
                status = 1;
            }
            std::printf("0x%08X %-6s %-24s %10s %10s\n", e.m_ulKey, type, location, stored, unpacked);
        }
    }
    BIG_fn_vCloseReader(&reader);
    BIG_fn_vFreeReader(&reader);
    BIG_fn_vDestroyAlternatives();
    BIG_g_pstReader = nullptr;
    return status;
}

int build(int argc, char** argv) {
    bigbuild::Form form = bigbuild::Form::Compact;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) {
            form = bigbuild::Form::Long;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return usage();
    std::error_code ignored;
    if (std::filesystem::is_directory(files[0], ignored)) {
        std::fprintf(stderr, "bigpack: cannot write %s: it is a folder\n", files[0]);
        return 1;
    }
    bigbuild::Built built;
    std::string error;
    const bool ok = std::filesystem::is_directory(files[1], ignored) ? bigbuild::buildFromFolder(files[1], form, &built, &error)
                                                            : bigbuild::buildFromManifest(files[1], &built, &error);
    if (!ok) {
        std::fprintf(stderr, "bigpack: %s\n", error.c_str());
        return 1;
    }
    if (!bigbuild::writeFile(files[0], built.bytes)) {
        std::fprintf(stderr, "bigpack: cannot write %s\n", files[0]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "build") == 0) return build(argc, argv);
    return usage();
}
