// A texture-list entry from any bytes: read with keys that are delivered or
// refused, then released; every reference taken must come back.
#include <cstdlib>
#include <vector>

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "engine/GraphicDRiVer/MAT/MAT_TextureList.h"
#include "tests/kit/FuzzKit.h"
#include "tools/texture_writers/TextureListWriter.h"

namespace {

// Never freed: the count starts high and every list gives its references back.
MAT_cl_Texture g_stFuzzListTexture{};

bool FuzzListRequest(uint32_t key, void** result) {
    if (key & 1) {
        *result = nullptr;
        return false;
    }
    ++g_stFuzzListTexture.m_uwRefCount;
    *result = &g_stFuzzListTexture;
    return true;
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
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)quiet;
    g_stFuzzListTexture.m_ucRecordFlags = MAT_C_TextureNotRegistered;
    g_stFuzzListTexture.m_uwRefCount = 1000;
    MAT_st_TextureList* list = MAT_fn_pstReadTextureList(data, size, FuzzListRequest, 0);
    if (list) {
        if (list->m_ucCount > MAT_C_MaxTextureListCount) std::abort();
        list->m_uwRefCount = 1;
        MAT_fn_vReleaseTextureList(list);
    }
    if (g_stFuzzListTexture.m_uwRefCount != 1000) std::abort();
    return 0;
}
