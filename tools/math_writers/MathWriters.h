#pragma once
// Writers of the math library's stored forms, the mirror of its readers:
// oriented boxes and curve values, whose stored value is also the payload of
// the curve record (resource type 0x0EB2). Each writes exactly what the
// reader expects; tests cut or patch the bytes to build damaged variants.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"

namespace mathwriters {

constexpr uint16_t kCurveRecordType = 0x0EB2;

// 16 floats of matrix (rows X, Y, Z, T, four floats each), then 3 of extents.
void writeOrientedBox(ByteWriter& w, const MATH_st_Matrix& matrix, const MATH_st_Vector& extents);

struct Waveform {
    uint32_t shape = 0;
    float phase = 0.0f, offset = 0.0f, amplitude = 1.0f, frequency = 1.0f;
};

struct Point2 {
    float x, y;
};

struct KeyCurve {
    uint8_t keysInPlace = 1;
    uint8_t autoTangents = 1;
    uint8_t tangentMode = 0;
    std::vector<MATH_st_Vector> keys;
    std::vector<MATH_st_Vector> tangents;  // written only when autoTangents is 0
};

struct TrackKey {
    float x, y, inSlope, outSlope;
    uint8_t pad = 0;  // the byte after each key, which nobody reads
};

struct Track {
    std::vector<TrackKey> keys;
    std::optional<float> minX, minY, maxX, maxY;
    bool looping = false;
    std::optional<uint32_t> extra;
    // Bits 6 to 15 of the flags, which the reader ignores.
    uint16_t unusedFlags = 0;
};

// Bodies (after the kind word).
void writeWaveformBody(ByteWriter& w, const Waveform& wave);
void writePointSetBody(ByteWriter& w, const std::vector<Point2>& points);
void writeKeyCurveBody(ByteWriter& w, const KeyCurve& curve);
void writeTrackBody(ByteWriter& w, const Track& track);

// Whole values: u32 kind, then the body.
void writeConstantValue(ByteWriter& w, float constant);
void writeWaveformValue(ByteWriter& w, const Waveform& wave);
void writePointSetValue(ByteWriter& w, const std::vector<Point2>& points);
void writeKeyCurveValue(ByteWriter& w, const KeyCurve& curve);
void writeTrackValue(ByteWriter& w, const Track& track);

// Payloads of a curve record (the entry's keys come from the bigfile builder).
std::vector<uint8_t> curveRecordConstant(float constant);
std::vector<uint8_t> curveRecordWaveform(const Waveform& wave);
std::vector<uint8_t> curveRecordPointSet(const std::vector<Point2>& points);
std::vector<uint8_t> curveRecordKeyCurve(const KeyCurve& curve);
std::vector<uint8_t> curveRecordTrack(const Track& track);

}  // namespace mathwriters
