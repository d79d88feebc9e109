/*
 * Writes boxes and curve values as packed fields through a ByteWriter. Each curve form has a body
 * writer, except the constant, which is a single float; the value writer puts the kind word, 0 to
 * 4, before it, and the curveRecord functions return the same value as a byte vector of its own.
 * Other writers can embed a value in their stream by calling the value writer directly.
 */
#include "tools/math_writers/MathWriters.h"

namespace mathwriters {

namespace {

void vec(ByteWriter& w, const MATH_st_Vector& v) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
}

// Gives the callable a fresh writer and returns its bytes, so a record holds exactly one value.
template <class F> std::vector<uint8_t> record(F&& write) {
    ByteWriter w;
    write(w);
    return w.take();
}

}  // namespace

// Takes 76 bytes: 64 for the matrix in memory order and 12 for the extents.
void writeOrientedBox(ByteWriter& w, const MATH_st_Matrix& matrix, const MATH_st_Vector& extents) {
    const float* m = MATH_fn_pfMatrix(&matrix);
    for (int i = 0; i < 16; ++i) w.f32(m[i]);
    vec(w, extents);
}

void writeWaveformBody(ByteWriter& w, const Waveform& wave) {
    w.u32(wave.shape);
    w.f32(wave.phase);
    w.f32(wave.offset);
    w.f32(wave.amplitude);
    w.f32(wave.frequency);
}

// The count has 16 bits, so at most 65535 points fit. Three points take 2 + 24 = 26 bytes.
void writePointSetBody(ByteWriter& w, const std::vector<Point2>& points) {
    w.u16(static_cast<uint16_t>(points.size()));
    for (const Point2& p : points) {
        w.f32(p.x);
        w.f32(p.y);
    }
}

void writeKeyCurveBody(ByteWriter& w, const KeyCurve& curve) {
    w.u32(static_cast<uint32_t>(curve.keys.size()));
    w.u8(curve.keysInPlace);
    w.u8(curve.autoTangents);
    w.u8(curve.tangentMode);
    for (const MATH_st_Vector& k : curve.keys) vec(w, k);
    // The tangents have no count of their own in the stream; the vector is written as it stands,
    // so its length is up to the caller.
    if (!curve.autoTangents)
        for (const MATH_st_Vector& t : curve.tangents) vec(w, t);
}

void writeTrackBody(ByteWriter& w, const Track& track) {
    // unusedFlags must keep bits 0 to 5 clear: a bit set there would announce a value that is not
    // written below.
    uint16_t flags = track.unusedFlags;
    if (track.minX) flags |= 0x01;
    if (track.minY) flags |= 0x02;
    if (track.maxX) flags |= 0x04;
    if (track.maxY) flags |= 0x08;
    if (track.looping) flags |= 0x10;
    if (track.extra) flags |= 0x20;
    w.i16(static_cast<int16_t>(track.keys.size()));
    w.u16(flags);
    for (const TrackKey& k : track.keys) {
        w.f32(k.x);
        w.f32(k.y);
        w.f32(k.inSlope);
        w.f32(k.outSlope);
        w.u8(k.pad);
    }
    // The optional values follow in the order of their flag bits; looping has a bit but no value.
    // One key with only maxX set gives flags 0x04 and 4 + 17 + 4 + 2 = 27 bytes.
    if (track.minX) w.f32(*track.minX);
    if (track.minY) w.f32(*track.minY);
    if (track.maxX) w.f32(*track.maxX);
    if (track.maxY) w.f32(*track.maxY);
    if (track.extra) w.u32(*track.extra);
    w.u16(0);  // trailer
}

void writeConstantValue(ByteWriter& w, float constant) {
    w.u32(0);
    w.f32(constant);
}
void writeWaveformValue(ByteWriter& w, const Waveform& wave) {
    w.u32(1);
    writeWaveformBody(w, wave);
}
void writePointSetValue(ByteWriter& w, const std::vector<Point2>& points) {
    w.u32(2);
    writePointSetBody(w, points);
}
void writeKeyCurveValue(ByteWriter& w, const KeyCurve& curve) {
    w.u32(3);
    writeKeyCurveBody(w, curve);
}
void writeTrackValue(ByteWriter& w, const Track& track) {
    w.u32(4);
    writeTrackBody(w, track);
}

std::vector<uint8_t> curveRecordConstant(float constant) {
    return record([&](ByteWriter& w) { writeConstantValue(w, constant); });
}
std::vector<uint8_t> curveRecordWaveform(const Waveform& wave) {
    return record([&](ByteWriter& w) { writeWaveformValue(w, wave); });
}
std::vector<uint8_t> curveRecordPointSet(const std::vector<Point2>& points) {
    return record([&](ByteWriter& w) { writePointSetValue(w, points); });
}
std::vector<uint8_t> curveRecordKeyCurve(const KeyCurve& curve) {
    return record([&](ByteWriter& w) { writeKeyCurveValue(w, curve); });
}
std::vector<uint8_t> curveRecordTrack(const Track& track) {
    return record([&](ByteWriter& w) { writeTrackValue(w, track); });
}

}  // namespace mathwriters
