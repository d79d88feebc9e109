#pragma once
// Writers of the records the lights and environments read: a light in any of
// the thirteen versions of its format (data stream and keys, the mirror of
// LIG_fn_bReadLight), and a time-of-day environment in any of its five
// versions (the mirror of GDRV_fn_vReadEnvironment).
#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace lightwrite {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct DayKey {
    float intensity = 1.0f;
    float nearRange = 0.0f;
    float farRange = 4.0f;
    float secondRange = 4.0f;
    std::array<float, 9> rows{1, 0, 0, 0, 1, 0, 0, 0, 1};   // X, Y, Z rows (version 10 writes Y only)
    std::array<float, 4> colour{1, 1, 1, 1};
    uint32_t flags = 0;
};

struct CubeMapBlock {
    float parameter1 = 1.0f;
    int32_t parameter2 = 0;
    std::array<float, 7> parameters3To9{};
    uint32_t state = 0;
    uint32_t cubeMapParameter = 0;   // versions 9 and later
};

// Fields a version does not have are not written.
struct Light {
    uint8_t kind = 1;
    uint8_t version = 12;
    uint16_t flags = 0;
    uint16_t extraWord = 0;           // version 5
    uint8_t shadowMode = 2;
    uint32_t colour = 0xFFFFFFFFu;    // ARGB
    float intensity = 1.0f;
    float shadowBias = 0.0002f;       // with flag 0x0800, version 1 on
    uint16_t shadowDistance = 0;      // unsigned 16-bit float, with 0x0800 and 0x4000, version 2 on
    float farRange = 10.0f;           // version 0 writes the four ranges as half floats
    float secondRange = 10.0f;        // version 7 on
    float nearRange = 1.0f;
    float innerAngle = 0.5f;          // spot lights
    float outerAngle = 0.75f;
    std::array<float, 4> shadowFades{400.0f, 800.0f, 0.0f, 0.0f};   // start, end, two unused
    std::array<float, 2> lightFades{500000.0f, 600000.0f};
    uint32_t dayKeyMask = 0;          // version 10 on: sixteen entries are written either way
    std::array<DayKey, 16> dayKeys{};
    uint16_t version8Word = 256;      // version 8 on
    CubeMapBlock cubeMap;             // kind 4, version 4 on
    uint32_t cubeMapSetKey = kNoKey;  // version 4 on
    uint32_t curveKey = kNoKey;       // version 3 on
    uint32_t objectKey = kNoKey;      // version 8 on
    std::vector<uint32_t> linkedObjects;   // version 12
};

// The light's data into w and its keys appended to keys.
void write(ByteWriter& w, std::vector<uint32_t>& keys, const Light& l);

// ---- Time-of-day environments --------------------------------------------------------------
struct FogKey {
    uint8_t flags = 0;
    float start = 0.0f;
    float colourScale = 1.0f;
    float density = 0.3f;
    uint32_t colour = 0;
};
struct EnvironmentKey {
    float d = 0.5f;                                  // version 3 on
    std::array<std::array<float, 4>, 3> colours{};   // A, B, C
    std::array<float, 3> intensities{1.0f, 1.0f, 1.0f};
    FogKey fog;
    std::array<float, 3> f{0.0f, 0.5f, 500.0f};      // version 2 on (written third, first, second)
};
struct Environment {
    uint8_t version = 4;              // 0 writes no version byte (fog flag bit 2 clear)
    uint8_t fogFlags = 0;             // bit 2 is set by the writer from version 1 on
    uint32_t fogColour = 0;
    float fogDensity = 0.3f;
    float fogStart = 0.0f;
    float fogColourScale = 1.0f;
    std::array<float, 3> position{};
    std::array<std::array<float, 3>, 6> ambient{};
    std::array<uint32_t, 3> colourMasks{1, 1, 1};   // A, B, C
    uint32_t maskE = 1;
    uint32_t maskF = 1;               // version 2 on
    uint32_t maskD = 1;               // version 3 on
    std::array<EnvironmentKey, 16> keys{};
    float sky = 0.5f;                 // version 4 on
};

void write(ByteWriter& w, const Environment& e);

// Bytes of an environment of that version (what its reader consumes).
size_t environmentBytes(uint8_t version);

// ---- Cube-map sets (bigfile type 3746) ---------------------------------------------------------
// The cube-map set writer sits here, beside the lights that name the sets.

}  // namespace lightwrite

// The rest of the module's face.
#include "tools/light_writers/detail/CubeMapSets.h"
