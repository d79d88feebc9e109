/*
 * Serialises a dust emitter in one fixed field order, sending both timed values through a shared
 * helper and letting the version decide whether a leading byte and a trailing word appear.
 */
#include "tools/effect_writers/detail/DustWriter.h"

#include "tools/math_writers/MathWriters.h"

namespace effectwriters {

namespace {

void DustWriteTimedValue(ByteWriter& w, const TimedValue& v) {
    if (v.curve.empty()) mathwriters::writeConstantValue(w, 10.0f);
    else w.bytes(v.curve.data(), v.curve.size());
    w.u8(v.kind);
    w.f32(v.rampStart);
    w.f32(v.rampEnd);
    w.f32(v.valueBefore);
    w.f32(v.valueAfter);
}

}  // namespace

void writeDustEmitter(ByteWriter& w, const DustEmitter& e) {
    // Version 1 writes 3 here, so this byte can't be mistaken for a version-0 mode, which stays
    // below 3.
    if (e.version > 0) w.u8(static_cast<uint8_t>(e.version + 2));
    w.u8(e.mode);
    w.f32(e.activeStart);
    w.f32(e.activeEnd);
    w.u8(e.loop);
    DustWriteTimedValue(w, e.a);
    DustWriteTimedValue(w, e.b);
    if (e.version > 0) w.u32(e.extra);
}

std::vector<uint8_t> dustEmitterBytes(const DustEmitter& emitter) {
    ByteWriter w;
    writeDustEmitter(w, emitter);
    return w.take();
}

}  // namespace effectwriters
