// A texture-list entry from any bytes, read through the real loader over a
// bigfile of mixed records: textures under the even keys 2 to 8, another
// reference-counted record under 3, links to a texture (10) and to that
// record (9), the list's own key; the other keys are not in the file. Then
// released: every reference taken must come back, and the record of another
// type is never counted.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureList.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/materials/fuzz/FuzzTextureDevice.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/texture_writers/TextureWriter.h"

namespace {

constexpr uint16_t kFuzzListOtherType = 0x7A03;
constexpr uint32_t kFuzzListKey = 0x40;
constexpr uint32_t kFuzzListOtherKey = 3;

// A record that begins with its reference count; it stays with the loader
// for the whole run.
void* FuzzListLoadOther(int32_t, const LOA_st_LoadContext&) {
    void* record = MEM_fn_pvAlloc(8);
    std::memset(record, 0, 8);
    return record;
}

bigbuild::Entry FuzzListEntry(uint32_t key, uint16_t type, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = std::move(payload);
    return e;
}

uint16_t* g_pFuzzListOther = nullptr;

bool FuzzListStart() {
    if (LOA_g_pstLoader) return g_pFuzzListOther != nullptr;
    fuzztexturedevice::start();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(LOA_k_TypeTexture, MAT_fn_lLoadTexture);
    LOA_fn_lRegisterLoader(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
    LOA_fn_lRegisterLoader(kFuzzListOtherType, FuzzListLoadOther);
    MAT_fn_vCreateDefaultTexture();
    namespace tw = texwriters;
    tw::Texture t;
    t.width = t.height = 8;
    t.levelData = tw::patternLevels(5, 8, 8, 1);
    std::vector<bigbuild::Entry> entries{
        FuzzListEntry(kFuzzListKey, MAT_C_TypeTextureList, tw::writeTextureListPayload({{2, 4}, -1, 8})),
        FuzzListEntry(kFuzzListOtherKey, kFuzzListOtherType, {1, 2, 3, 4}), bigbuild::linkEntry(9, kFuzzListOtherKey),
        bigbuild::linkEntry(10, 2)};
    entries[0].keys = {2, 4};
    for (uint32_t key : {2u, 4u, 6u, 8u}) entries.push_back(FuzzListEntry(key, LOA_k_TypeTexture, tw::writeTexture(t)));
    if (bigfilekit::openFuzzBigfile("texture-list", entries, kFuzzListKey) < 0) return false;
    void* other = nullptr;
    LOA_fn_bRequestLoad(kFuzzListOtherKey, LOA_k_AddReference, 0, &other);
    LOA_fn_vFlush();
    g_pFuzzListOther = static_cast<uint16_t*>(other);
    return g_pFuzzListOther != nullptr;
}

// Whether any of the textures is still loaded.
bool FuzzListTexturesLoaded() {
    for (uint32_t key : {2u, 4u, 6u, 8u})
        if (BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)].m_pvAddress) return true;
    return false;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace tw = texwriters;
    return {
        tw::writeTextureListEntry({{2, 3, 4}, -1, 8}),
        tw::writeTextureListEntry({{2, 4}, 5, 8}),
        tw::writeTextureListEntry({{2, 4, 6, 8}, 1, 8}),
        tw::writeTextureListEntry({{}, 0, 8}),
        tw::writeTextureListEntry({{7}, 1, 4}),
        tw::writeTextureListEntry({std::vector<uint32_t>(255, 2), -1, 8}),
        // Keys of other records, directly and through links.
        tw::writeTextureListEntry({{kFuzzListOtherKey, 9, 10, kFuzzListKey, 6}, -1, 8}),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzListStart()) return 0;
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;
    // In a block of its own size, so that the sanitizer sees any read past it.
    std::vector<uint8_t> bytes(data, data + size);
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "texture list");
    MAT_st_TextureList* list = MAT_fn_pstReadTextureList(record, 0);
    LOA_fn_vFlush();
    if (list) {
        if (list->m_ucCount > MAT_C_MaxTextureListCount) std::abort();
        list->m_uwRefCount = 1;
        MAT_fn_vReleaseTextureList(list);
    }
    if (*g_pFuzzListOther != 1 || MAT_g_pstDefaultTexture->m_uwRefCount != defaults || FuzzListTexturesLoaded())
        std::abort();
    return 0;
}
