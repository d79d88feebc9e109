// The graphics natives called in any order on a small world with two views
// (the first one active, with its post-process block) and a material.
// Argument words come from the input by the letter of the native's
// signature: integers small (view, viewport, slot and group indexes),
// raw or an earlier result; floats raw (NaN and infinities included);
// addresses null or a buffer of input bytes; a material argument null or
// the world's material. Input: calls, each a 16-bit id (an id outside the
// set picks one by its rest) and its argument descriptors.
//
// The natives fuzzed are those of the tags in fuzzgfx_kTags; the material
// arguments are found by id in fuzzgfx_kMaterialArguments. Both tables take
// further rows as natives of more tags join.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzgfx_kCallsMax = 48;
// Larger than every record a native reads through an address (a
// post-process parameter set is the largest).
constexpr size_t fuzzgfx_kBufferBytes = 512;

const char* const fuzzgfx_kTags[] = {"GFX", "TEX", "CAM", "LIG", "MAT", "PAR"};

// {id, argument word} of the arguments that name an engine material.
struct fuzzgfx_MaterialArgument {
    uint16_t id;
    uint8_t word;
};
// The material natives take their material first.
constexpr fuzzgfx_MaterialArgument fuzzgfx_kMaterialArguments[] = {
    {0x805, 1}, {0x7CA, 5}, {0x47E, 0}, {0x47F, 0}, {0x480, 0}, {0x481, 0}, {0x483, 0},
    {0x484, 0}, {0x485, 0}, {0x486, 0}, {0x487, 0}, {0x488, 0}, {0x489, 0}};


bool fuzzgfx_IsMaterial(uint16_t id, uint32_t word) {
    for (const fuzzgfx_MaterialArgument& m : fuzzgfx_kMaterialArguments)
        if (m.id == id && m.word == word) return true;
    return false;
}

std::vector<AI_st_NativePair> fuzzgfx_Natives() {
    std::vector<AI_st_NativePair> chosen;
    for (const char* tag : fuzzgfx_kTags) {
        const std::vector<AI_st_NativePair> natives = ainatives::NativesOfDomain(tag);
        chosen.insert(chosen.end(), natives.begin(), natives.end());
    }
    return chosen;
}

void fuzzgfx_Put(std::vector<uint8_t>& out, uint16_t id) {
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Integer descriptors: kind 0 small, 1 raw, 2 an earlier result.
    const auto small = [](std::vector<uint8_t>& s, uint8_t v) { s.insert(s.end(), {0, v}); };
    const auto raw = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) { s.insert(s.end(), b.begin(), b.end()); };
    // Address descriptors: 0 null, 1 the buffer filled with n input bytes,
    // 2 the world's material.
    const auto bytes = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) {
        s.insert(s.end(), {1, uint8_t(b.size())});
        s.insert(s.end(), b.begin(), b.end());
    };
    const std::vector<uint8_t> one{0, 0, 0x80, 0x3F};
    std::vector<uint8_t> views;
    fuzzgfx_Put(views, 0x54B);   // mode and byte, then read back
    small(views, 0);
    small(views, 5);
    small(views, 7);
    fuzzgfx_Put(views, 0x54C);
    small(views, 0);
    fuzzgfx_Put(views, 0x805);   // a quad of the material, then the list cleared and rebuilt
    small(views, 0);
    views.push_back(1);   // the material
    bytes(views, {0, 0, 0x80, 0x3F});
    views.push_back(0);
    views.push_back(0);
    small(views, 1);
    fuzzgfx_Put(views, 0x7C0);
    fuzzgfx_Put(views, 0x7C2);
    fuzzgfx_Put(views, 0x80D);   // unproject through view 1
    bytes(views, {});
    small(views, 1);
    bytes(views, {0, 0, 0x20, 0x41, 0, 0, 0x20, 0x41, 0, 0, 0, 0x3F});
    small(views, 0);
    small(views, 0);
    std::vector<uint8_t> post;
    fuzzgfx_Put(post, 0x812);   // a model, started, a parameter, stopped
    bytes(post, std::vector<uint8_t>(16, 0));
    fuzzgfx_Put(post, 0x813);
    raw(post, {2, 0});
    raw(post, one);
    fuzzgfx_Put(post, 0x815);
    raw(post, {2, 0});
    small(post, 5);
    raw(post, one);
    fuzzgfx_Put(post, 0x814);
    raw(post, {2, 0});
    raw(post, one);
    fuzzgfx_Put(post, 0xBF7);
    small(post, 3);
    raw(post, one);
    fuzzgfx_Put(post, 0xC1A);
    bytes(post, std::vector<uint8_t>(28, 0x3F));
    return {views, post};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = fuzzgfx_Natives();
    if (s_natives.empty()) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzgfx_kBufferBytes];
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    static float s_afResult[16];

    WOR_cl_World* world = WOR_fn_poNewWorld(0);
    WOR_g_pstCurrentWorld = world;
    for (int i = 0; i < 2; ++i) world->uc_CreateViewport(0.0f, 0.0f, 1.0f, 1.0f, uint8_t(i), 0);
    if (GFX_st_View* first = WOR_fn_pGetViewportView(world, 0)) {
        first->m_uwFlags |= GFX_k_ViewScreen;
        GFX_fn_vSetViewArea(first, 0, 0, 1280, 720);
    }
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    material->m_uwRefCount = 1;

    FuzzReader in{data, size};
    std::vector<AI_Word> results;
    for (size_t call = 0; call < fuzzgfx_kCallsMax && in.more(); ++call) {
        const uint16_t wanted = uint16_t(in.byte() | (in.byte() << 8));
        const AI_st_NativePair* native = &s_natives[wanted % s_natives.size()];
        for (const AI_st_NativePair& p : s_natives)
            if (p.m_uwId == wanted) native = &p;
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native->m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native->m_szSignature, ':') + 1;
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        if (result == 'V' || result == 'M') args[k++] = AI_fn_ulPointerWord(s_afResult);
        for (uint8_t a = 0; a < words && k < AI_k_NativeMaxWords; ++a, ++k) {
            if (fuzzgfx_IsMaterial(native->m_uwId, k)) {
                args[k] = (in.byte() & 1) ? AI_fn_ulPointerWord(material) : 0;
                continue;
            }
            switch (letters[a]) {
                case 'f': args[k] = in.word(); break;
                case 'p': {
                    const uint8_t kind = in.byte() % 3;
                    if (kind == 1) {
                        const uint8_t n = in.byte();
                        for (uint32_t i = 0; i < fuzzgfx_kBufferBytes; ++i) s_aucBuffers[a][i] = i < n ? in.byte() : 0;
                        args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                    } else if (kind == 2) {
                        args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                    }
                    break;
                }
                default: {
                    const uint8_t kind = in.byte() % 3;
                    if (kind == 0) args[k] = in.byte();
                    else if (kind == 1) args[k] = in.word();
                    else args[k] = results.empty() ? 0 : results[in.byte() % results.size()];
                    break;
                }
            }
        }
        results.push_back(native->m_pfnNative(args));
    }

    // The quads' references go back with the list; what the models hold
    // goes with the views.
    GFX_fn_vFreeStaleDrawRecords(world);
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i)
        if (GFX_st_View* v = WOR_fn_pGetViewportView(world, uint8_t(i)))
            GFX_fn_vClearPostProcessEntries(v->m_pstPostProcess);
    if (material->m_uwRefCount != 1) std::abort();
    MAT_fn_vReleaseMaterial(material);
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) WOR_fn_vDeleteViewport(world, uint8_t(i));
    WOR_g_pstCurrentWorld = nullptr;
    WOR_fn_vFreeWorldRecord(world);
    ainatives::CloseBareRuntime();
    return 0;
}
