// The visual natives (GRO) called in any order on an object whose visual
// shows a model built from the input: one to three elements in one to three
// LOD levels, slot and variant counts, mesh links that may name any element,
// and a skeleton of up to eight nodes (parents before their children, as
// the loader accepts them) with point entries. Element, slot, row, node and
// space arguments come from the input (small, raw or -1); floats raw (NaN
// and infinities included); addresses null or a buffer of input bytes. The
// current LOD byte is set from the input before each call, in or past the
// model's levels. Input: the model's bytes, then calls, each a byte choosing
// the native and its argument descriptors.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzvis_kCallsMax = 64;
constexpr size_t fuzzvis_kBufferBytes = 96;   // a matrix and more


GRO_st_Model* fuzzvis_Model(FuzzReader& in, MAT_st_Material* material) {
    const uint8_t elements = uint8_t(1 + in.byte() % 3), rows = uint8_t(1 + in.byte() % 3);
    GRO_st_Model* model = GRO_fn_pstCreateModel(elements, rows);
    for (uint32_t i = 0; i < uint32_t(elements) * rows; ++i) {
        GRO_st_ModelElement* e = &model->pstElements()[i];
        GRO_cl_Mesh* mesh = (in.byte() & 3) ? GRO_fn_pstCreateMesh(0) : nullptr;
        if (mesh) mesh->m_ucTail = in.byte() % 5 < 4 ? uint8_t(in.byte() % 4) : 255;
        GRO_fn_vInitModelElement(e, mesh, uint8_t(in.byte() % 4));
        if (!mesh) GFX_fn_vSetElementMaterialCount(e, uint8_t(in.byte() % 3));
        e->m_ulElementId = in.byte();
        GFX_fn_vSetElementVariantCount(e, uint8_t(in.byte() % 3));
        for (uint32_t s = 0; s < e->m_ucSlotCount; ++s)
            if (in.byte() & 1) GRO_fn_vSetElementMaterial(e, uint8_t(s), material);
    }
    const uint8_t nodes = uint8_t(in.byte() % 9);
    if (nodes) {
        const uint8_t points = uint8_t(in.byte() % 3);
        GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(nodes, 0, points);
        for (uint32_t i = 0; i < nodes; ++i) {
            GRO_st_SkeletonNode& n = s->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ulId = in.byte();
            const uint8_t parent = in.byte();
            n.m_ucParent = parent < i ? parent : GRO_C_NoNode;
            n.m_stBind = MATH_g_stIdentityMatrix;
            n.m_stBind.T = {float(int8_t(in.byte())), float(int8_t(in.byte())), float(int8_t(in.byte()))};
            n.m_stInverseBind = MATH_g_stIdentityMatrix;
            n.m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            n.m_fScale = 1.0f;
        }
        for (uint32_t i = 0; i < points; ++i) s->m_pstPoints[i] = {in.byte(), {1, 2, 3}, {4, 5, 6}};
        GRO_fn_vSetModelSkeleton(model, s);
    }
    return model;
}

void fuzzvis_Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Model: 2 elements, 2 rows; per element: mesh, link, slots, id, variants,
    // one material byte per slot; 3 nodes (id, parent, position), 1 point.
    std::vector<uint8_t> model = {1, 1};
    for (uint8_t i = 0; i < 4; ++i) fuzzvis_Put(model, {1, 0, uint8_t(i & 1), 2, uint8_t(0x10 + i), 2, 1, 1});
    fuzzvis_Put(model, {3, 1, 100, 255, 0, 0, 0, 101, 0, 0, 0, 1, 102, 1, 0, 0, 3, 101});
    // Calls: a byte picking the native (by its rank among GRO natives), the
    // arguments (integers: kind 0 small then a byte), then the LOD byte.
    std::vector<uint8_t> calls = model;
    const uint8_t small = 0;
    for (uint8_t pick = 0; pick < 38; ++pick) {
        calls.push_back(pick);
        for (int a = 0; a < 6; ++a) fuzzvis_Put(calls, {small, uint8_t(a + 1), 0, 0});
        calls.push_back(uint8_t(pick % 3));
    }
    return {model, calls};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = ainatives::NativesOfDomain("GRO");
    if (s_natives.empty()) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* bare = ainatives::BareObject();
    OBJ_fn_vChangeIdentityFlags(bare, bare->m_ulIdentity | OBJ_k_Id_Visual);
    GFX_st_Visual* visual = bare->m_pstVisual;
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    ++material->m_uwRefCount;
    FuzzReader in{data, size};
    GFX_fn_vSetVisualModel(visual, fuzzvis_Model(in, material));
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzvis_kBufferBytes];
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    static float s_afResult[16];
    for (size_t call = 0; call < fuzzvis_kCallsMax && in.more(); ++call) {
        const AI_st_NativePair& native = s_natives[in.byte() % s_natives.size()];
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native.m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native.m_szSignature, ':') + 1;
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        if (result == 'V' || result == 'M') args[k++] = AI_fn_ulPointerWord(s_afResult);
        for (uint8_t a = 0; a < words && k < AI_k_NativeMaxWords; ++a, ++k) {
            switch (letters[a]) {
                case 'f': args[k] = in.word(); break;
                case 'p':
                    if (in.byte() & 1) {
                        const uint8_t n = in.byte();
                        for (uint32_t i = 0; i < fuzzvis_kBufferBytes; ++i) s_aucBuffers[a][i] = i < n ? in.byte() : 0;
                        args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                    }
                    break;
                default:
                    switch (in.byte() % 3) {
                        case 0: args[k] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[k] = in.word(); break;
                        default: args[k] = 0xFFFFFFFFu; break;
                    }
                    break;
            }
        }
        visual->m_ucLod = in.byte() % 5;
        e->m_pulStackTop = e->m_pulStackBase;
        native.m_pfnNative(args);
    }
    GFX_fn_vClearVisualRequests(&GFX_g_stVisualRequests);
    ainatives::CloseBareRuntime();   // releases the visual and its models
    MAT_fn_vReleaseMaterial(material);
    MAT_fn_vReleaseCopiedMaterials();
    return 0;
}
