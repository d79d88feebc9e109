// The point adder fed arbitrary hit records and type indices over the floor
// and wall fixture: positions, normals, triangles, elements, flags, shape
// indices, distances and types as the AI may hand them over. Every added
// mark must leave the pool consistent.
#include <cstring>
#include <memory>

#include "tests/engine/game/impacts/ImpactKit.h"
#include "tests/kit/FuzzKit.h"

namespace {

float FuzzFloat(FuzzReader& r) {
    const uint32_t w = r.word();
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// A hit record's fields from plain values: the seeds' byte layout.
std::vector<uint8_t> FuzzSeed(float x, float y, uint32_t triangle, float distance, uint8_t element, uint8_t flags,
                              int8_t type) {
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const float z = 0.0f, nz = 1.0f;
    put(&x, 4);
    put(&y, 4);
    put(&z, 4);
    put(&z, 4);
    put(&z, 4);
    put(&nz, 4);
    put(&triangle, 4);
    put(&distance, 4);
    out.push_back(element);
    out.push_back(flags);
    out.push_back(0);
    out.push_back(uint8_t(type));
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {FuzzSeed(7, 3, 0, 10, 0, 1, 0), FuzzSeed(5, 0.5f, 0, 4, 0, 1, 1), FuzzSeed(9.5f, 5, 0, 200, 0, 1, 0),
            FuzzSeed(5, 4, 0, 10, 3, 1, 0), FuzzSeed(5, 4, 9, 10, 0, 3, 7)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static impactkit::Surface* surface = new impactkit::Surface();
    impactkit::Manager k;
    k.Type(1.0f);
    IMP_fn_lGetImpactType(k.m, nullptr, 0.5f, 0.3f, 5.0f, 1.0f, 1, 1);
    FuzzReader r{data, size};
    // Several hits a run, so marks meet older ones.
    for (int hits = 0; hits < 8 && r.more(); ++hits) {
        PHY_st_RaycastHit hit = surface->Hit(0, 0, 0);
        hit.m_stImpact = {FuzzFloat(r), FuzzFloat(r), FuzzFloat(r)};
        hit.m_stNormal = {FuzzFloat(r), FuzzFloat(r), FuzzFloat(r)};
        hit.m_ulFaceId = r.word();
        hit.m_fDistance = FuzzFloat(r);
        hit.m_ucIndex = r.byte();
        hit.m_ucFlags = r.byte();
        hit.m_ucPartIndex = r.byte();
        const int32_t type = int8_t(r.byte());
        IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr);
        uint32_t live = 0;
        for (uint32_t i = 0; i < k.m->m_stImpacts.m_ulCount; ++i) live += k.Record(int32_t(i))->m_pstOwner != nullptr;
        if (live != k.m->m_ulLive || k.m->m_stPending.m_ulCount != 0) __builtin_trap();
    }
    IMP_fn_vRemoveImpactChain(surface->visual->m_lImpactChain);
    return 0;
}
