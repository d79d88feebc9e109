#pragma once
// The sample's behaviour: an AI model and the AI instance of the object that
// runs it. The object moves by a fixed step every frame and, on its N-th
// frame, asks the world manager to switch to a world.
#include <cstdint>

#include "tools/ai_writers/AI_ModelWriter.h"

namespace aiwrite {

struct SampleBehaviour {
    uint32_t frames = 60;             // the frame on which the switch is asked for (1: the first)
    uint32_t loadFrame = 0;           // the frame on which the world's load is asked for; 0: never
    uint32_t worldKey = bigbuild::kNoKey;
    uint8_t releaseCurrent = 1;       // the switch releases the current world
    float step[3] = {0.1f, 0.0f, 0.0f};
};

// Native ids the sample's model calls.
constexpr uint16_t kNativeGetPosition = 0x102;
constexpr uint16_t kNativeSetPosition = 0x103;
constexpr uint16_t kNativeLoadWorld = 0x44E;
constexpr uint16_t kNativeSwitchToWorld = 0x450;

// One procedure, run on every frame of track 0: position += step; the frame
// counter (the 32-bit instance variable at offset 0) += 1; when it equals
// the load frame, the load of the world as the next main world (a switch
// needs the world loaded); when it equals the frame count, the switch
// request.
Model sampleModel(const SampleBehaviour& behaviour);
// The instance of the object: model slot 0 holds the model of the key, and
// track 0 runs its procedure 0.
Instance sampleInstance(uint32_t modelKey);

}  // namespace aiwrite
