// An effect particle parameter record from any bytes; a record that reads
// drives an emitter of each layout for a few frames (spawns, kernels, spin,
// the draw builder into streams locked on memory) and is given back whole.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/effect_writers/EffectWriters.h"

// Feeds arbitrary bytes to the record reader and, when they are accepted, runs an emitter on the
// result for four frames. The seeds are records from the writer, varied by version so that they
// reach different render kinds, shapes and optional blocks. The effect streams are global, so each
// run lends them local buffers and takes them back before returning.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace ew = effectwriters;
    std::vector<std::vector<uint8_t>> seeds;
    // Version 8 is one past the last that reads, so its seed starts out on the refusal path.
    for (uint32_t version = 0; version <= 8; ++version) {
        ew::EffectParams p;
        p.version = version;
        p.renderKind = uint8_t(1 + version % 3);
        p.shapeKind = uint8_t(version % 4);
        p.capacity = uint16_t(8 + version);
        p.rate = 100.0f;
        p.lifetimeVariation = 0.5f;
        p.drag = 0.25f;
        // This gives 0 for versions 0 and 6 and 5 for version 5, counts the reader must clamp into
        // 1 to 4.
        p.colourKeyCount = uint8_t(version % 6);
        p.sizeKeyCount = uint8_t(4 - version % 4);
        if (version % 2) p.flagsB = (1u << 5) | (1u << 8) | (1u << 24), p.orientation = uint8_t(version * 0x11);
        if (version % 3 == 0) p.flagsA = (1u << 28) | (1u << 10) | (1u << 4) | (1u << 2), p.optionalMask = 0xF;
        p.fixedPoints = uint8_t(version * 2);
        p.thirdBases[0] = 3.0f;
        seeds.push_back(ew::effectParamsRecord(p));
    }
    seeds.push_back({});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so errors are silenced on the first input only.
    static const bool quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)quiet;
    ByteReader stream(data, size);
    const uint32_t noKeys[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    ByteReader keys(noKeys, sizeof noKeys);
    PAR_st_EffectParticleParams* params = PAR_fn_pstNewEffectParticleParams();
    PAR_st_EffectEmitter* emitter = PAR_fn_pstNewEffectEmitter();
    // The record is attached before it is read, so deleting the emitter at the end gives it back
    // on both paths.
    PAR_fn_vSetEffectParams(emitter, params);
    if (PAR_fn_bReadEffectParticleParams(params, stream, keys)) {
        // Aborting turns a count that escaped the clamp into a crash the fuzzer reports.
        if (params->m_ucColourKeyCount < 1 || params->m_ucColourKeyCount > 4) std::abort();
        if (params->m_ucSizeKeyCount < 1 || params->m_ucSizeKeyCount > 4) std::abort();
        // Small buffers keep a damaged capacity from taking the heap.
        if (params->m_uwCapacity > 256) params->m_uwCapacity = 256;
        std::vector<uint8_t> a(4096), b(16384);
        GDRV_st_StreamGeometry& streams = PAR_g_stEffectStreams;
        PAR_fn_vStartEffectEmitter(emitter);
        PAR_fn_bRestartEffectEmitter(emitter);
        for (int frame = 0; frame < 4; ++frame) {
            // Every frame starts again with empty buffers and no batches; otherwise output would
            // pile up until later frames had no room.
            streams.m_pvLockedA = a.data();
            streams.m_ulLockedSizeA = uint32_t(a.size());
            streams.m_pvLockedB = b.data();
            streams.m_ulLockedSizeB = uint32_t(b.size());
            streams.m_ulWriteOffsetA = streams.m_ulWriteOffsetB = 0;
            streams.m_stBatches.m_ulCount = 0;
            PAR_fn_vUpdateEffectEmitter(emitter, 0.05f, true, false);
            float box[6];
            PAR_fn_vGetEffectEmitterBounds(emitter, box);
        }
        // The vectors die with this block, so the global streams must drop their pointers first.
        streams.m_pvLockedA = streams.m_pvLockedB = nullptr;
        streams.m_ulLockedSizeA = streams.m_ulLockedSizeB = 0;
    }
    PAR_fn_vDeleteEffectEmitter(emitter);
    return 0;
}
