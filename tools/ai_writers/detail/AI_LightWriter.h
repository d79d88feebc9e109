#pragma once
// The sample's light behaviour: an AI model that a light object runs and
// that, on its first frame, makes a label object in the current world and
// has the light light it explicitly.
#include <cstdint>
#include <string>

#include "tools/ai_writers/detail/AI_ModelWriter.h"

namespace aiwrite {

// Native ids the light behaviour calls (with kNativeCreateText).
constexpr uint16_t kNativeLigAddLitObject = 0x4FD;
constexpr uint16_t kNativeLigSetIntensity = 0x502;

// The instance words: the frame counter and the label object.
constexpr uint16_t kLitFramesAt = 0, kLitLabelAt = 4;
constexpr uint32_t kLitInstanceSize = 8;

// Procedure 0, run every frame by track 0: frames += 1; on the first frame
// label = CreateText(text, the world's font, colour 0, size 1.0), then
// AddLitObject(label). An object made for AI code in the current world, the
// label enters the light in the world's light list. With an intensity of 0
// or more the light then takes that intensity (SetIntensity).
Model litLabelModel(const std::string& text, float intensity = -1.0f);

}  // namespace aiwrite
