// A morph-target set from any bytes, read alone and as the set of a small
// mesh record. A set that loads must hold exactly its targets' floats in its
// buffer; a mesh whose set is refused still loads, without it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "tests/engine/rendering/models/fuzz/FuzzMeshDevice.h"
#include "tests/kit/FuzzKit.h"
#include "tools/mesh_writers/MeshWriter.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace mw = meshwriters;
    std::vector<std::vector<uint8_t>> seeds;
    mw::MorphTargets one;
    one.values = {7};
    one.vertexCount = 3;
    for (int i = 0; i < 9; ++i) one.positions.push_back(float(i));
    mw::MorphTargets three;
    three.values = {0x51, 0x52, 0x53};
    three.vertexCount = 2;
    mw::MorphTargets empty;
    empty.vertexCount = 4;
    for (const mw::MorphTargets* m : {&one, &three, &empty}) seeds.push_back(mw::writeMorphTargetSet(*m));
    return seeds;
}

namespace {

[[noreturn]] void fuzzmorph_vFail(const char* what) {
    std::fprintf(stderr, "morph-target set: %s\n", what);
    std::abort();
}

void fuzzmorph_vCheckSet(const GRO_st_MorphTargetSet* set, const uint8_t* data, size_t used) {
    const size_t targetBytes = size_t(set->m_uwVertexCount) * 12;
    if (used != 3 + set->m_ucTargetCount * (4 + targetBytes)) fuzzmorph_vFail("it used other than its bytes");
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(set->m_pstBuffer);
    void* locked = nullptr;
    if (!vb || FAILED(vb->Lock(0, 0, &locked, D3DLOCK_READONLY))) return;
    for (uint32_t t = 0; t < set->m_ucTargetCount; ++t) {
        const uint8_t* source = data + 3 + t * (4 + targetBytes);
        uint32_t key = 0;
        std::memcpy(&key, source, 4);
        if (set->m_astTargets[t].m_ulKey != key) fuzzmorph_vFail("a key differs from its record");
        if (std::memcmp(static_cast<uint8_t*>(locked) + set->m_astTargets[t].m_ulOffset, source + 4, targetBytes) != 0)
            fuzzmorph_vFail("a target's floats differ from its record");
    }
    vb->Unlock();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzmeshdevice::start("Morph");
    if (!GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return 0;
    // Blocks of their own size, so that the sanitizer sees any read past them.
    std::vector<uint8_t> bytes(data, data + size);
    size_t used = 0;
    if (GRO_st_MorphTargetSet* set = GRO_fn_pstReadMorphTargetSet(bytes.data(), bytes.size(), &used)) {
        fuzzmorph_vCheckSet(set, bytes.data(), used);
        GRO_fn_vReleaseMorphTargetSet(set);
    }
    // The same bytes as the set of a one-triangle mesh, with no tail byte.
    meshwriters::Mesh mesh = meshwriters::plainTriangles(1);
    mesh.flags |= 0x20;
    std::vector<uint8_t> body = meshwriters::writeMeshBody(mesh);
    body.resize(body.size() - 4);   // the empty set's three bytes and the tail
    body.insert(body.end(), data, data + size);
    GRO_cl_Mesh* m = GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0);
    if (!m) {
        // Only a whole set without its tail byte may refuse the record.
        if (!used || used != size) fuzzmorph_vFail("a mesh was refused for its morph-target set");
        return 0;
    }
    if (m->m_pstMorphTargets && !used) fuzzmorph_vFail("a mesh kept a set that reads alone as refused");
    GRO_fn_vReleaseMesh(m);
    return 0;
}
