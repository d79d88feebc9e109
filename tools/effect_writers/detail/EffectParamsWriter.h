#pragma once
// Writer of effect particle parameter records (the kind-1 payload of an
// effect component), versions 0 to 7, the mirror of their reader. Fields a
// version does not store are not written; the texture, mask and model keys
// go to the resource's key list, not into these bytes.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"

namespace effectwriters {

struct EffectParams {
    uint32_t version = 7;
    uint8_t continuous = 1;
    uint8_t blendMode = 1;
    uint16_t spare = 0;
    float rate = 15.0f;             // a 16-bit count below version 3
    uint16_t capacity = 75;
    uint8_t shapeKind = 1;          // version 1 on
    float extents[4] = {0, 2, 2, 0};
    uint32_t flagsA = 2;
    uint32_t flagsB = 0;            // version 5 on
    uint8_t dragCurve = 0;          // low four bits; high four bits from version 4
    float lifetime = 5.0f, lifetimeVariation = 0.0f, drag = 0.0f, verticalDrift = -0.3f;
    float fourFloats[4] = {0, 1, 0, 2};   // the last is the speed
    float speedVariation = 0.0f, radialSpeed = 0.0f, radialSpeedVariation = 0.0f;
    float accelBases[3] = {0, 0, 0}, accelVariations[3] = {0, 0, 0};
    float radialAccel = 0.0f, radialAccelVariation = 0.0f;   // version 1 on
    // With flags B bit 5 (oriented quads):
    uint8_t orientation = 0;        // count in the high four bits, kind in the low
    float quadBlock[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float thirdTimes[2] = {1.0f / 3, 2.0f / 3};   // version 6 on
    float thirdBases[4] = {0, 0, 0, 0}, thirdRanges[4] = {0, 0, 0, 0};
    float intensity = 1.0f;         // version 1 on
    float startDelay = 0.0f, period = 5.0f, windowLength = 5.0f;   // version 7
    float atlas[3] = {1, 1, 15};
    uint8_t colourKeyCount = 1, sizeKeyCount = 1;
    // With flags A bit 28:
    uint32_t optionalMask = 0;
    float maskValue = 1.0f, optional0 = 0.3f, duration = 0.0f;
    uint8_t fixedPoints = 0;
    float depthAlphaDistance = 0.0f;   // with flags B bit 8
    float colourTimes[2] = {1.0f / 3, 2.0f / 3};
    float colourKeys[4][8] = {{1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0},
                              {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}};   // per key: 8 rows
    float sizeTimes[2] = {1.0f / 3, 2.0f / 3};
    float sizeBases[4] = {1, 1, 1, 1}, sizeRanges[4] = {0, 0, 0, 0};
    float secondSizeBases[4] = {1, 1, 1, 1}, secondSizeRanges[4] = {0, 0, 0, 0};   // without flags A bit 1
    uint8_t renderKind = 1;
};

void writeEffectParams(ByteWriter& w, const EffectParams& p);
std::vector<uint8_t> effectParamsRecord(const EffectParams& p);

}  // namespace effectwriters
