// A vegetation field from any entry bytes, read through its loader in a
// bigfile that holds a model key for its layers to name: whatever is
// refused or kept, a frame runs over it from a camera inside its grid, and
// releasing it frees every cell, layer and graphic object it made.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/vegetation_writers/VegetationWriters.h"

namespace {

constexpr uint32_t kFuzzFieldKey = 0xF00D;
int32_t g_lFuzzFieldEntry = -1;
WOR_cl_World* g_pstFuzzFieldWorld = nullptr;

// A world record with one view, enough for the frame's selection.
WOR_cl_World* FuzzFieldWorld() {
    auto* w = static_cast<WOR_cl_World*>(MEM_fn_pvAlloc(sizeof(WOR_cl_World)));
    std::memset(static_cast<void*>(w), 0, sizeof(WOR_cl_World));
    WOR_st_ViewportEntry entry{GFX_fn_pCreateView(), nullptr};
    BAS_fn_ulPushValue(&w->mst_Viewports, &entry);
    return w;
}

vegwrite::Field FuzzFieldSeed(uint32_t version, uint32_t columns, uint32_t rows) {
    vegwrite::Field f;
    f.version = version;
    f.columns = columns;
    f.rows = rows;
    f.layers.resize(2);
    f.layers[1].kind = 1;
    f.layers[1].modelKey = kFuzzFieldKey;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; c += 2) f.cells.push_back({c, r, {0, 0, 0, 1, 1, 1}});
    return f;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t version : {47u, 48u, 49u, 50u})
        seeds.push_back(bigbuild::entryData(vegwrite::fieldEntry(kFuzzFieldKey, FuzzFieldSeed(version, 3, 2))));
    seeds.push_back(bigbuild::entryData(vegwrite::fieldEntry(kFuzzFieldKey, FuzzFieldSeed(50, 0, 4))));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        VGT_fn_vRegisterLoaders();
        g_lFuzzFieldEntry = bigfilekit::openFuzzBigfile(
            "vegetation-field", {vegwrite::fieldEntry(kFuzzFieldKey, FuzzFieldSeed(50, 1, 1))}, kFuzzFieldKey);
        g_pstFuzzFieldWorld = FuzzFieldWorld();
    }
    if (g_lFuzzFieldEntry < 0) return 0;
    const uint32_t cells = VGT_g_ulLiveCells, layers = VGT_g_ulLiveLayers, graphics = GRO_g_ulLiveGraphicObjects;
    std::vector<uint8_t> bytes(data, data + size);
    auto* f = static_cast<VGT_st_Field*>(
        bigfilekit::loadHandedOver(VGT_fn_poLoadField, g_lFuzzFieldEntry, bytes.data(), bytes.size()));
    if (f) {
        GFX_st_View* view = BAS_fn_pGetElement(&g_pstFuzzFieldWorld->mst_Viewports, 0)->pstView;
        view->m_pstCamera->m_stMatrix.T = {f->m_stOrigin.x + 15.0f, f->m_stOrigin.y + 5.0f, f->m_stOrigin.z};
        f->m_ucFarLimit = 1;
        f->m_lVisibleRadius = VGT_fn_lComputeVisibleRadius(f);
        VGT_fn_vPreUpdateField(g_pstFuzzFieldWorld, f);
        VGT_fn_vUpdateFieldVertices(f);
        ++f->m_uwReferenceCount;
        VGT_fn_vReleaseField(f);
    }
    LOA_fn_vFlush();
    if (VGT_g_ulLiveCells != cells || VGT_g_ulLiveLayers != layers || GRO_g_ulLiveGraphicObjects != graphics)
        std::abort();
    return 0;
}
