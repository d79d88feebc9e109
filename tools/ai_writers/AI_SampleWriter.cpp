#include "tools/ai_writers/AI_SampleWriter.h"

#include "tools/ai_writers/AI_NodeWriter.h"

namespace aiwrite {

namespace {

// Type codes and node kinds the program is written with.
constexpr uint8_t kS32 = 6, kVector = 9;
constexpr uint8_t kInstanceValue = 3, kInstanceAddress = 8, kJumpIfFalse = 23, kReturn = 25;
constexpr uint8_t kWord = 0x10, kVectorResult = 0x70;

}  // namespace

Model sampleModel(const SampleBehaviour& b) {
    AiNodeWriter w;
    // SetPosition(address of (GetPosition() + step)).
    w.NativeN(kNativeSetPosition, 1, kWord, false);
    w.Convert(kVector, kVector);
    w.Binary(1, kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Vector(b.step[0], b.step[1], b.step[2]);
    // frames += 1
    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, 0);
    w.Int(1);
    // if (frames == load frame) LoadWorld(key, as next main world)
    if (b.loadFrame != 0) {
        const size_t load = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.loadFrame));
        w.NativeN(kNativeLoadWorld, 2, kWord, false);
        w.UInt(b.worldKey);
        w.U16(1);
        w.PatchJump(load, w.Here());
    }
    // if (frames == N) SwitchToWorld(key, release current, 0)
    const size_t test = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(b.frames));
    w.NativeN(kNativeSwitchToWorld, 3, kWord, false);
    w.UInt(b.worldKey);
    w.U16(b.releaseCurrent);
    w.U16(0);
    w.PatchJump(test, w.Here());
    // The procedure ends for this frame.
    w.Node(0, kReturn, 0);

    Model m;
    m.instanceSize = 4;
    m.procedures = {procedure(0, 0, w.Words())};
    return m;
}

Instance sampleInstance(uint32_t modelKey) {
    Instance in;
    in.slotCount = 1;
    in.priority = 3;
    in.trackMask = 1;
    in.tracks = {{0, 0}};
    in.modelKeys = {modelKey};
    return in;
}

}  // namespace aiwrite
