/*
 * Turns one parameter struct into the byte layout of its version. The output has no field tags or
 * lengths, so a reader must take the version from the first word and repeat the same version and
 * flag tests in the same order. Flag words go out before the optional blocks they govern, and the
 * struct is never checked or changed.
 */
#include "tools/effect_writers/detail/EffectParamsWriter.h"

namespace effectwriters {

void writeEffectParams(ByteWriter& w, const EffectParams& p) {
    const uint32_t v = p.version;
    w.u32(v);
    w.u8(p.continuous);
    w.u8(p.blendMode);
    if (v < 7) w.u8(0);
    w.u16(p.spare);
    if (v < 7) {
        // The rate sits here below version 7; later it moves between startDelay and period. Below
        // version 3 the cast drops the fraction, so 15.5 is stored as 15, and the rate must fit in
        // 16 bits.
        if (v < 3) w.u16(static_cast<uint16_t>(p.rate));
        else w.f32(p.rate);
    }
    w.u16(p.capacity);
    if (v == 0) {
        // Version 0 has 13 zero bytes here, against 17 (1 + 4 * 4) from version 1; shapeKind and
        // extents are not stored.
        for (int i = 0; i < 13; ++i) w.u8(0);
    } else {
        w.u8(p.shapeKind);
        for (float f : p.extents) w.f32(f);
    }
    w.u32(p.flagsA);
    if (v >= 5) {
        w.u32(0);
        w.u32(p.flagsB);
    }
    // A dragCurve of 0x5A gives 0x0A here and 0x05 in the next byte; below version 4 the high half
    // is lost.
    w.u8(p.dragCurve & 0x0F);
    if (v >= 4) w.u8(p.dragCurve >> 4);
    for (float f : {p.lifetime, p.lifetimeVariation, p.drag, p.verticalDrift}) w.f32(f);
    for (float f : p.fourFloats) w.f32(f);
    for (float f : {p.speedVariation, p.radialSpeed, p.radialSpeedVariation}) w.f32(f);
    for (float f : p.accelBases) w.f32(f);
    for (float f : p.accelVariations) w.f32(f);
    if (v >= 1) {
        w.f32(p.radialAccel);
        w.f32(p.radialAccelVariation);
    }
    // Before version 5 the oriented-quad switch is flags A bit 3.
    const bool oriented = v >= 5 ? (p.flagsB & (1u << 5)) != 0 : (p.flagsA & (1u << 3)) != 0;
    if (oriented) {
        w.u8(p.orientation);
        for (float f : p.quadBlock) w.f32(f);
        if (v > 5) {
            w.f32(p.thirdTimes[0]);
            w.f32(p.thirdTimes[1]);
        }
        for (int k = 0; k < 4; ++k) {
            w.f32(p.thirdBases[k]);
            w.f32(p.thirdRanges[k]);
        }
    }
    if (v >= 1) w.f32(p.intensity);
    if (v > 6) {
        for (float f : {p.startDelay, p.rate, p.period, p.windowLength}) w.f32(f);
    }
    for (float f : p.atlas) w.f32(f);
    w.u8(p.colourKeyCount);
    w.u8(p.sizeKeyCount);
    if (p.flagsA & (1u << 28)) {
        w.u32(p.optionalMask);
        // The values do not follow bit order: a mask of 6 writes optional0 (bit 2) before
        // fixedPoints (bit 1).
        if (p.optionalMask & 1u) w.f32(p.maskValue);
        if (p.optionalMask & 4u) w.f32(p.optional0);
        if (p.optionalMask & 8u) w.f32(p.duration);
        if (p.optionalMask & 2u) w.u8(p.fixedPoints);
    }
    if (v >= 5 && (p.flagsB & (1u << 8))) w.f32(p.depthAlphaDistance);
    w.f32(p.colourTimes[0]);
    w.f32(p.colourTimes[1]);
    // All four keys are written whatever colourKeyCount says, so the block keeps its size.
    for (const auto& key : p.colourKeys)
        for (float f : key) w.f32(f);
    w.f32(p.sizeTimes[0]);
    w.f32(p.sizeTimes[1]);
    for (int k = 0; k < 4; ++k) {
        w.f32(p.sizeBases[k]);
        w.f32(p.sizeRanges[k]);
    }
    if (!(p.flagsA & (1u << 1))) {
        for (int k = 0; k < 4; ++k) {
            w.f32(p.secondSizeBases[k]);
            w.f32(p.secondSizeRanges[k]);
        }
    }
    w.u8(p.renderKind);
}

std::vector<uint8_t> effectParamsRecord(const EffectParams& p) {
    ByteWriter w;
    writeEffectParams(w, p);
    return w.take();
}

}  // namespace effectwriters
