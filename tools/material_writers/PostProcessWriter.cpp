/*
 * Writes a post-process set as a versioned stream and builds a sample set with recognizable
 * values. writePostProcessRecord emits the key list, the version and then each group of fields
 * that the version includes; writePostProcessPayload takes that result and drops the key list.
 * Damage is applied while the record is written, so both forms can show it. distinctPostProcessSet
 * fills the fields in the order in which the record writer stores them.
 */
#include "tools/material_writers/detail/PostProcessWriter.h"

#include <cstddef>

#include "engine/foundation/base/ByteStream.h"

namespace postwriters {

std::vector<uint8_t> writePostProcessRecord(const PostProcessSet& s) {
    ByteWriter w;
    const uint32_t keyCount = static_cast<uint32_t>(s.keys.size());
    w.u32(s.damage == PostDamage::KeysPastEnd ? keyCount + 1000 : keyCount);
    for (uint32_t key : s.keys) w.u32(key);
    // The record ends after the key list, so writePostProcessPayload returns an empty vector for
    // this damage.
    if (s.damage == PostDamage::NoVersion) return w.take();

    // Only the field tests use the capped value. Version 30 is stored as 30 but followed by the
    // fields of version 23.
    const uint32_t v = s.version > 23 ? 23 : s.version;
    w.u32(s.version);
    w.u32(s.definedGroups);
    if (v >= 6) w.u32(s.enabledGroups);
    if (v >= 10) w.u32(s.flags);
    // The blur strengths and kernel bytes have no version test: version 0 still stores 14 bytes
    // after the version word, these and definedGroups.
    w.f32(s.blurStrengthX);
    w.f32(s.blurStrengthY);
    w.u8(s.blurKernelX);
    w.u8(s.blurKernelY);
    // The version tests do not rise from here on, because later versions put fields in the middle
    // of the stream. Sorting them by version would move the bytes of every field behind.
    if (v >= 9) w.i32(s.extraId);
    if (v >= 11) w.i32(s.blurMode);
    if (v >= 2) w.f32(s.group4A);
    if (v >= 3) w.f32(s.group4B);
    if (v >= 4) {
        w.u8(s.group4Switch);
        w.f32(s.nearBlurAmount);
        w.f32(s.farBlurAmount);
        w.f32(s.farBlurEnd);
    }
    if (v >= 5) w.f32(s.group4BlurSize);
    if (v >= 11) {
        w.f32(s.group4C);
        w.f32(s.group4D);
    }
    if (v >= 12) {
        w.f32(s.group4F);
        w.f32(s.dofC);
    }
    if (v >= 16) w.f32(s.historyWeight);
    if (v >= 17) w.f32(s.group4E);
    if (v >= 1) {
        for (float c : s.firstColor) w.f32(c);
        w.f32(s.firstColorScale);
        for (float c : s.secondColor) w.f32(c);
        w.f32(s.secondColorScale);
        w.f32(s.secondBloomThreshold);
        // The tests for 8, 14 and 18 sit inside the version 1 block because their fields follow
        // its colours directly in the stream.
        if (v >= 8)
            for (float c : s.colorCurves) w.f32(c);
        if (v >= 14)
            for (float c : s.saturation) w.f32(c);
        if (v >= 18) w.i32(s.visionMode);
    }
    if (v >= 7) {
        w.i32(s.dofOption);
        w.f32(s.nearBlurStart);
        w.f32(s.nearBlurEnd);
        w.f32(s.farBlurStart);
    }
    if (v >= 8) w.f32(s.blurBorderSize);
    if (v >= 11) w.f32(s.dofB);
    if (v >= 13) {
        w.f32(s.zoomCenterX);
        w.f32(s.zoomCenterY);
        w.f32(s.zoomStrength);
    }
    if (v >= 15) {
        w.f32(s.group8A);
        w.f32(s.group8B);
        w.f32(s.group8C);
    }
    if (v >= 20) w.f32(s.group8D);
    if (v >= 19) {
        w.f32(s.group5A);
        w.f32(s.group5B);
        w.f32(s.group5C);
    }
    if (v >= 21) {
        w.f32(s.bloomThreshold);
        w.f32(s.bloomSpread);
        w.f32(s.bloomE);
        w.f32(s.bloomIntensity);
    }
    if (v >= 22) {
        w.f32(s.distortionScaleX);
        w.f32(s.distortionScaleY);
        w.f32(s.distortionBlur);
        w.f32(s.distortionD);
    }
    if (v >= 23) {
        w.f32(s.distortionE);
        w.f32(s.distortionF);
    }
    std::vector<uint8_t> bytes = w.take();
    // There is always a byte to remove: the NoVersion case has already returned, and even version
    // 0 without keys makes 22 bytes.
    if (s.damage == PostDamage::Truncated) bytes.pop_back();
    return bytes;
}

std::vector<uint8_t> writePostProcessPayload(const PostProcessSet& set) {
    const std::vector<uint8_t> record = writePostProcessRecord(set);
    // The skipped length uses the real number of keys, not the stored count: two keys skip 12
    // bytes. KeysPastEnd therefore leaves the payload unchanged, while Truncated still costs it
    // its last byte.
    return std::vector<uint8_t>(record.begin() + 4 + 4 * static_cast<std::ptrdiff_t>(set.keys.size()), record.end());
}

// The version is only stored and does not change the other values; fields it does not cover are
// set here but left out by the writer. At version 23 the payload is 303 bytes: 67 floats, 8
// four-byte integers and 3 single bytes.
PostProcessSet distinctPostProcessSet(uint32_t version) {
    PostProcessSet s;
    s.version = version;
    // Values 11, 12, ... in stream order; the blur strengths stay below the
    // load limit and the bytes inside a byte.
    float next = 11.0f;
    // Returns the value before the step, so the first call gives 11 and the last, distortionF,
    // gives 77. These are whole numbers that a float holds exactly, so they can be compared with
    // ==. An added or moved call shifts every value after it.
    auto f = [&next]() { return next++; };
    s.definedGroups = 0x000007F5;
    // Each bit set here is also set in definedGroups.
    s.enabledGroups = 0x00000251;
    s.flags = 0x00000002;
    s.blurStrengthX = f();
    s.blurStrengthY = f();
    s.blurKernelX = 5;
    s.blurKernelY = 7;
    s.extraId = 1234;
    s.blurMode = 2;
    s.group4A = f();
    s.group4B = f();
    s.group4Switch = 9;
    s.nearBlurAmount = f();
    s.farBlurAmount = f();
    s.farBlurEnd = f();
    s.group4BlurSize = f();
    s.group4C = f();
    s.group4D = f();
    s.group4F = f();
    s.dofC = f();
    s.historyWeight = f();
    s.group4E = f();
    for (float& c : s.firstColor) c = f();
    s.firstColorScale = f();
    for (float& c : s.secondColor) c = f();
    s.secondColorScale = f();
    s.secondBloomThreshold = f();
    for (float& c : s.colorCurves) c = f();
    for (float& c : s.saturation) c = f();
    s.visionMode = 1;
    s.dofOption = 3;
    s.nearBlurStart = f();
    s.nearBlurEnd = f();
    s.farBlurStart = f();
    s.blurBorderSize = f();
    s.dofB = f();
    s.zoomCenterX = f();
    s.zoomCenterY = f();
    s.zoomStrength = f();
    s.group8A = f();
    s.group8B = f();
    s.group8C = f();
    s.group8D = f();
    s.group5A = f();
    s.group5B = f();
    s.group5C = f();
    s.bloomThreshold = f();
    s.bloomSpread = f();
    s.bloomE = f();
    s.bloomIntensity = f();
    s.distortionScaleX = f();
    s.distortionScaleY = f();
    s.distortionBlur = f();
    s.distortionD = f();
    s.distortionE = f();
    s.distortionF = f();
    return s;
}

}  // namespace postwriters
