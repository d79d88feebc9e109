/*
 * Builds a one-procedure model that sets one view's field of view and clip planes a single time.
 * Every run adds one to the counter at instance offset 0, and the native calls sit in a block
 * entered when the counter equals 1, the first run if it starts at zero. Operators are written
 * before their operands.
 */
#include "tools/ai_writers/detail/AI_CameraWriter.h"

#include "tools/ai_writers/detail/AI_NodeWriter.h"

namespace aiwrite {

namespace {

constexpr uint8_t camwriter_kS32 = 6;
constexpr uint8_t camwriter_kInstanceValue = 3, camwriter_kInstanceAddress = 8, camwriter_kJumpIfFalse = 23,
                  camwriter_kReturn = 25;
constexpr uint8_t camwriter_kWord = 0x10;
constexpr uint8_t camwriter_kEqual = 14;

}  // namespace

Model viewCameraModel(uint8_t view, float fov, float nearClip, float farClip) {
    AiNodeWriter w;
    // frames += 1
    w.Assign(2, camwriter_kS32);
    w.Node(camwriter_kS32, camwriter_kInstanceAddress, 0);
    w.Int(1);
    // if (frames == 1) { SetFov(view, fov); SetClip(view, near, far) }
    const size_t first = w.Node(0, camwriter_kJumpIfFalse, 0);
    w.Binary(camwriter_kEqual, camwriter_kS32, camwriter_kS32);
    w.Node(camwriter_kS32, camwriter_kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeCamSetFov, 2, camwriter_kWord, false);
    w.U16(view);
    w.Float(fov);
    w.NativeN(kNativeCamSetClip, 3, camwriter_kWord, false);
    w.U16(view);
    w.Float(nearClip);
    w.Float(farClip);
    // The jump went out with target 0 because the block's end was not yet known.
    w.PatchJump(first, w.Here());
    w.Node(0, camwriter_kReturn, 0);

    Model m;
    m.instanceSize = kViewCameraInstanceSize;
    m.procedures = {procedure(0, 0, w.Words())};
    return m;
}

}  // namespace aiwrite
