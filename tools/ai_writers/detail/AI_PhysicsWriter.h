#pragma once
// The sample's physics behaviours: the crate's AI model (its mass, a push
// once it has landed, a ray cast down to the ground every frame), and the
// soft bodies a walker sets up on its first frame (a ragdoll template and a
// Verlet chain hanging from its hand).
#include <cstdint>

#include "tools/ai_writers/detail/AI_ModelWriter.h"

class AiNodeWriter;

namespace aiwrite {

// Native ids the physics behaviours call.
constexpr uint16_t kNativePhyGetSpeed = 0x15F;
constexpr uint16_t kNativePhySetTotalMass = 0x166;
constexpr uint16_t kNativePhyAddForce = 0x16C;
constexpr uint16_t kNativeColGetHit = 0x263;
constexpr uint16_t kNativeColRayCastAll = 0x270;
constexpr uint16_t kNativeRagReserveTemplate = 0x8AC;
constexpr uint16_t kNativeVrlCreateChain = 0x992;

struct CrateBehaviour {
    float mass = 10.0f;
    // Once it has landed, the crate is pushed once with `push` (a force for
    // one step): it has been seen falling (its speed read above `fallSpeed`)
    // and then its speed reads lower than the frame before.
    float fallSpeed = 0.05f;
    float push[3] = {600.0f, 0.0f, 0.0f};
    // Every frame a ray from just under the crate down by `rayLength`.
    float rayStart = 0.6f;
    float rayLength = 10.0f;
};

// The crate's instance words: frames, its state (below), the last cast's
// hit count, the speed last read and the nearest hit record (68 bytes).
constexpr uint16_t kCrateFramesAt = 0, kCrateStateAt = 4, kCrateHitsAt = 8, kCrateSpeedAt = 12, kCrateHitAt = 16;
constexpr uint32_t kCrateInstanceSize = kCrateHitAt + 68;
// Its states: waiting for the fall, falling, pushed after landing.
constexpr int32_t kCrateWaiting = 0, kCrateFalling = 1, kCratePushed = 2;

// Procedure 0, run every frame by track 0: frames += 1; on the first frame
// SetTotalMass(mass); the push once landed (see above); speed = GetSpeed();
// hits = RayCastAll(down from the crate, all groups, no exclusions) and,
// with a hit, the nearest hit record = GetHit(0).
Model crateSampleModel(const CrateBehaviour& b);

// The walker's first-frame soft bodies, written where its frame counter (the
// instance's first word) is 1: ReserveTemplate(16), then CreateChain of
// `segments` links of `spacing` from the translation of the matrix at
// `matrixAt` of the instance (64 bytes), set to the position raised by the
// hand's offset.
void writeSoftBodies(AiNodeWriter& w, uint16_t matrixAt, uint8_t segments, float spacing);

}  // namespace aiwrite
