// A ribbon-trail record from any bytes (the first byte picks the resource
// version); a trail that reads is started, emits and ages for a few frames,
// writes its strips into a stream on memory, stops, and is given back whole.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/particles/effects/detail/TRL_Trail.h"
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/effect_writers/EffectWriters.h"

namespace {

TRL_st_History g_astAnchors[2];

const TRL_st_History* FindAnchor(uint32_t id, void*) { return id < 2 ? &g_astAnchors[id] : nullptr; }

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t version = 0; version <= 7; ++version) {
        effectwriters::Trail t;
        t.version = version;
        t.anchors = {0, 1, 5};
        t.flags = uint8_t(version >= 6 ? 0x91 : 1);
        t.driftMode = uint8_t(version);
        t.lifetime = 0.2f + 0.1f * float(version);
        std::vector<uint8_t> seed{uint8_t(version)};
        const std::vector<uint8_t> body = effectwriters::trailRecord(t);
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    }
    seeds.push_back({7});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)quiet;
    if (size == 0) return 0;
    const uint32_t version = data[0] % 8;
    ByteReader stream(data + 1, size - 1);
    ByteReader keys(nullptr, 0);
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t k = 0; k < 4; ++k) g_astAnchors[i].m_astPositions[k] = {float(i), float(k), 1.0f};
    TRL_st_Trail* trail = TRL_fn_pstNewTrail();
    if (TRL_fn_bReadTrail(trail, stream, keys, version, FindAnchor, nullptr)) {
        if (trail->m_ucAnchorCount > TRL_k_MaxAnchors || !(trail->m_fLifetime > 0.0f)) std::abort();
        // A damaged rate could ask for more steps than a frame can hold.
        if (!(trail->m_fRate < 1000.0f)) trail->m_fRate = 1000.0f;
        std::vector<uint8_t> memory(8192);
        GDRV_st_DynamicStream out{};
        const MATH_st_Vector start{0.0f, 0.0f, 0.0f};
        TRL_fn_vResetTrailHistory(trail, &start);
        TRL_fn_pstStartTrailPool(trail);
        for (int frame = 0; frame < 6; ++frame) {
            const MATH_st_Vector p{0.1f * float(frame), 0.0f, 0.0f};
            TRL_fn_vPushTrailPosition(trail, &p);
            if (frame == 4) TRL_fn_vPurgeTrailSegments(trail);
            TRL_fn_vUpdateTrail(trail, 0.04f, 1.0f, false);
            out.m_pvData = memory.data();
            out.m_lWriteOffset = 0;
            out.m_ulBytesAvailable = uint32_t(memory.size());
            TRL_fn_vWriteTrailStrips(trail, &out);
            if (out.m_lWriteOffset < 0 || uint32_t(out.m_lWriteOffset) > memory.size()) std::abort();
        }
        BAS_fn_vFreeArray(&out.m_stEntries);
    }
    // The frame task empties the shared stream's entries each frame.
    GDRV_fn_vResetDynamicStreamEntries(&TRL_g_stSharedStream);
    TRL_fn_vDeleteTrail(trail);
    return 0;
}
