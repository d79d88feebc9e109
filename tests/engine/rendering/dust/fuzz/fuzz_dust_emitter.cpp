// A dust emitter stream from any bytes: read into a fresh record, which is
// then copied, advanced over and past its end, and freed. A refused stream
// must leave the defaults.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/dust/DFX_DustEmitter.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/effect_writers/EffectWriters.h"
#include "tools/math_writers/MathWriters.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    effectwriters::DustEmitter plain;
    effectwriters::DustEmitter curves;
    curves.version = 1;
    curves.loop = 1;
    curves.extra = 7;
    curves.a.kind = 2;
    curves.a.curve = mathwriters::curveRecordPointSet({{0, 0}, {1, 4}, {3, 2}});
    curves.b.curve = mathwriters::curveRecordWaveform({1, 0.0f, 0.5f, 2.0f, 1.0f});
    mathwriters::Track track;
    track.keys = {{0, 0, 1, 1}, {2, 3, 0, 0}};
    curves.b.kind = 2;
    curves.b.curve = mathwriters::curveRecordTrack(track);
    return {effectwriters::dustEmitterBytes(plain), effectwriters::dustEmitterBytes(curves)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    DFX_st_DustEmitter* emitter = DFX_fn_pstNewDustEmitter();
    ByteReader reader(data, size);
    if (!DFX_fn_bReadDustEmitter(emitter, reader)) {
        // Refused: the defaults again.
        if (emitter->m_stValueA.m_stCurve.ucKind != CRV_k_Constant || emitter->m_fBlend != -1.0f) std::abort();
    }
    DFX_st_DustEmitter* copy = DFX_fn_pstNewDustEmitter();
    DFX_fn_vCopyDustEmitter(emitter, copy);
    for (float dt : {0.0f, 0.4f, 0.7f, 5.0f}) {
        DFX_fn_vUpdateDustEmitter(emitter, dt);
        DFX_fn_vUpdateDustEmitter(copy, dt);
    }
    DFX_fn_vFreeDustEmitter(copy);
    DFX_fn_vFreeDustEmitter(emitter);
    return 0;
}
