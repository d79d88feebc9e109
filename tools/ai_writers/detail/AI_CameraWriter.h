#pragma once
// The sample's camera behaviour: an AI model that an object of a world runs
// and that, on its first frame, sets the field of view and the clip
// distances of one of the world's views.
#include <cstdint>

#include "tools/ai_writers/detail/AI_ModelWriter.h"

namespace aiwrite {

constexpr uint16_t kNativeCamSetFov = 0x73;
constexpr uint16_t kNativeCamSetClip = 0x76;

// The instance word: the frame counter.
constexpr uint32_t kViewCameraInstanceSize = 4;

// Procedure 0, run every frame by track 0: frames += 1; on the first frame
// SetFov(view, fov) and SetClip(view, near, far). A far distance not beyond
// the near one gives the view the default far distance.
Model viewCameraModel(uint8_t view, float fov, float nearClip, float farClip);

}  // namespace aiwrite
