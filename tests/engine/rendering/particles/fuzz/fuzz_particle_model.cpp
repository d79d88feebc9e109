// A particle-system model record from any bytes (the data part; the key list
// empty): read into a fresh model, which on success runs a few frames of an
// instance and writes its draw records; then released. Nothing may be read
// past the data or leaked.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/particle_writers/ParticleModelWriter.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace pw = particlewriters;
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t v : {1u, 6u, 7u, 18u, 28u}) {
        pw::Model m;
        m.version = v;
        m.orientRanges = {{0, 90, 0, 0, 0, 45}};
        pw::Child c;
        c.flags = 4;
        c.rateA = pw::constantTable(3);
        m.children = {c, c};
        seeds.push_back(pw::modelData(m));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    PAR_st_SystemModel* model = PAR_fn_pstNewSystemModel();
    model->m_uwRefCount = 1;
    ByteReader d(data, size);
    ByteReader k(nullptr, 0);
    if (PAR_fn_bReadSystemModel(model, d, k)) {
        // Run it as if it had a material, with a bounded count.
        if (model->m_lParticleCount > 64 || model->m_lParticleCount < 0) model->m_lParticleCount = 64;
        model->m_ucRenderState = 1;
        PAR_st_ParticleComponent* c = PAR_fn_pstNewParticleComponent(nullptr);
        PAR_fn_vSetComponentModel(c, model);
        c->m_pstInstance->m_bVisible = 1;
        PAR_fn_vEmitBurst(c->m_pstInstance, &MATH_g_stIdentityMatrix, 1.0f, nullptr);
        for (int f = 0; f < 4; ++f)
            PAR_fn_vUpdateSystem(c->m_pstInstance, 0, &MATH_g_stIdentityMatrix, 1.0f + 0.1f * float(f), 0.1f, false,
                                 nullptr, nullptr);
        PAR_cl_ParticleSystemInstance* in = c->m_pstInstance;
        PAR_st_DrawRecord out[16];
        for (int32_t i = 0; in->m_pstSlots && i < in->m_lSlotCount; ++i) PAR_fn_lWriteParticleQuad(in, &in->m_pstSlots[i], out, 16);
        PAR_fn_vDeleteParticleComponent(c);
    }
    PAR_fn_vReleaseSystemModel(model);
    return 0;
}
