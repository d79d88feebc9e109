// Curve records (and the oriented box stored form) read from any bytes, then
// evaluated, copied and released.
#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/detail/CRV_Value.h"
#include "tests/kit/FuzzKit.h"
#include "tools/math_writers/MathWriters.h"

namespace mw = mathwriters;

// Well-formed records of each kind the writers offer here, so that mutation starts from input the
// reader accepts. The key curve appears twice, the second time with explicit tangents, one per
// key.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    mw::Track track;
    track.keys = {{0, 0, 1, 1}, {5, 5, 0, 0}, {10, 0, -1, -1}};
    track.minY = -1.0f;
    track.maxX = 8.0f;
    track.looping = true;
    track.extra = 3;
    mw::KeyCurve curve;
    curve.keys = {{0, 0, 0}, {3, 5, 0}, {7, 1, 2}};
    mw::KeyCurve given = curve;
    given.autoTangents = 0;
    given.tangentMode = 2;
    given.tangents = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return {
        mw::curveRecordConstant(2.5f),
        mw::curveRecordWaveform({5, 0.1f, 1.0f, 2.0f, 3.0f}),
        mw::curveRecordPointSet({{0, 0}, {1, 3}, {4, -1}}),
        mw::curveRecordKeyCurve(curve),
        mw::curveRecordKeyCurve(given),
        mw::curveRecordTrack(track),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    ByteReader reader(data, size);
    if (CRV_st_Record* record = CRV_fn_pReadRecord(reader)) {
        // Gives this function the one reference that CRV_fn_vRelease drops at the end.
        record->uwRefCount = 1;
        // Being volatile, the sum has to be computed, so the evaluations cannot be optimised away.
        volatile float sink = 0.0f;
        for (float t : {-3.0f, 0.0f, 0.5f, 2.0f, 9.5f}) sink = sink + CRV_fn_fValueAt(&record->stValue, t);
        CRV_st_Value copy;
        CRV_fn_vInitValue(&copy);
        CRV_fn_vCopy(&copy, &record->stValue);
        if (copy.ucKind == CRV_k_Track) {
            // Neither the result nor x is used, as only the search itself is being exercised.
            float x;
            CRV_fn_bSolveTrack(static_cast<CRV_st_Track*>(copy.pvData), 1.0f, -10.0f, 10.0f, &x);
        }
        // The copy is freed while the record is still alive, so any storage wrongly shared between
        // them would show up in the release that follows.
        CRV_fn_vFree(&copy);
        CRV_fn_vRelease(record);
    }
    ByteReader boxReader(data, size);
    GEO_st_OrientedBox box;
    GEO_fn_vReadOrientedBox(&box, boxReader);
    GEO_st_Box aabb;
    GEO_fn_vOrientedBoxToAABB(&box, &aabb);
    return 0;
}
