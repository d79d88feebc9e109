#pragma once
// The post-process parameter set (bigfile type 16880) as its loader reads it:
// a key count and keys (none is used), a u32 version, then the fields that
// the version stores, little-endian and packed, in stream order (which is
// not record order: the far blur end comes with the version-4 group, the
// bloom fields as threshold, spread, value E, intensity). Any version from 0
// up is written; versions above 23 carry the fields of version 23. Damaged
// variants are made on request.
#include <cstdint>
#include <vector>

namespace postwriters {

constexpr uint16_t kPostProcessSetType = 16880;

enum class PostDamage : uint8_t {
    None,
    NoVersion,      // the key list and nothing after it
    Truncated,      // the last byte of the stream cut off
    KeysPastEnd,    // a key count larger than the record holds
};

// Every stored field, with the engine's defaults as initial values.
struct PostProcessSet {
    uint32_t version = 23;
    std::vector<uint32_t> keys;
    uint32_t definedGroups = 0;
    uint32_t enabledGroups = 0;          // version 6
    uint32_t flags = 0;                  // version 10
    float blurStrengthX = 2.0f, blurStrengthY = 2.0f;
    uint8_t blurKernelX = 2, blurKernelY = 2;
    int32_t extraId = -1;                // version 9
    int32_t blurMode = 0;                // version 11
    float group4A = 1.0f;                // version 2
    float group4B = 1.0f;                // version 3
    uint8_t group4Switch = 0;            // version 4, with the three below
    float nearBlurAmount = 0.0f, farBlurAmount = 0.0f, farBlurEnd = 10000.0f;
    float group4BlurSize = 0.0f;         // version 5
    float group4C = 0.0f, group4D = 0.0f;             // version 11
    float group4F = 1.0f, dofC = 1.0f;                // version 12
    float historyWeight = 0.25f;         // version 16
    float group4E = 0.0f;                // version 17
    // Version 1: the two colours, their scales and the second bloom threshold.
    float firstColor[3] = {1.0f, 1.0f, 1.0f};
    float firstColorScale = 1.0f;
    float secondColor[3] = {1.0f, 1.0f, 1.0f};
    float secondColorScale = 1.0f;
    float secondBloomThreshold = 4.0f;
    float colorCurves[16] = {0, 63.75f, 127.5f, 191.25f, 255, 0, 63.75f, 127.5f,
                             191.25f, 255, 0, 63.75f, 127.5f, 191.25f, 255, 0};   // version 8
    float saturation[3] = {100.0f, 100.0f, 100.0f};  // version 14
    int32_t visionMode = 0;              // version 18
    int32_t dofOption = 0;               // version 7, with the three below
    float nearBlurStart = 0.0f, nearBlurEnd = 1.0f, farBlurStart = 1000.0f;
    float blurBorderSize = 2.0f;         // version 8
    float dofB = 1.0f;                   // version 11
    float zoomCenterX = 50.0f, zoomCenterY = 50.0f, zoomStrength = 0.0f;   // version 13
    float group8A = 0.5f, group8B = 0.0f, group8C = 1.0f;                    // version 15
    float group8D = 1.0f;                // version 20
    float group5A = 0.0f, group5B = 0.5f, group5C = 500.0f;                  // version 19
    float bloomThreshold = 4.0f, bloomSpread = 1.0f, bloomE = 1.0f, bloomIntensity = 1.0f;  // version 21
    float distortionScaleX = 0.1f, distortionScaleY = 0.1f, distortionBlur = 0.0f, distortionD = 1.0f;  // 22
    float distortionE = 0.0f, distortionF = 0.0f;   // version 23
    PostDamage damage = PostDamage::None;
};

// The whole record as the loader reads it: key count, keys, version, fields.
std::vector<uint8_t> writePostProcessRecord(const PostProcessSet& set);
// What follows the key list: the payload of a bigfile entry of type 16880,
// whose keys are the entry's own.
std::vector<uint8_t> writePostProcessPayload(const PostProcessSet& set);

// A set whose every field differs from its default and from the others,
// written at the given version: what a test can read back field by field.
PostProcessSet distinctPostProcessSet(uint32_t version);

}  // namespace postwriters
