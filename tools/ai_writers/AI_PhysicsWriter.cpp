#include "tools/ai_writers/detail/AI_PhysicsWriter.h"

#include "tools/ai_writers/detail/AI_NodeWriter.h"
#include "tools/ai_writers/detail/AI_SampleWriter.h"

namespace aiwrite {

namespace {

constexpr uint8_t phywriter_kS32 = 6, phywriter_kFloat = 8, phywriter_kVector = 9, phywriter_kBlock = 35;
constexpr uint8_t phywriter_kInstanceValue = 3, phywriter_kInstanceAddress = 8, phywriter_kJumpIfFalse = 23,
                  phywriter_kReturn = 25;
constexpr uint8_t phywriter_kWord = 0x10, phywriter_kVectorResult = 0x70;
// Binary operators: addition, equality, less than, inequality.
constexpr uint8_t phywriter_kAdd = 1, phywriter_kEqual = 14, phywriter_kLess = 15, phywriter_kNotEqual = 19;
// Where the hand is, seen from the walker's position.
constexpr float phywriter_kHand[3] = {0.3f, 0.0f, 1.2f};

// if (<test nodes the caller writes>) { ... }: returns the jump to patch.
size_t phywriter_If(AiNodeWriter& w) { return w.Node(0, phywriter_kJumpIfFalse, 0); }

// The address of GetPosition() + offset, as a native's vector argument.
void phywriter_PositionPlus(AiNodeWriter& w, float x, float y, float z) {
    w.Convert(phywriter_kVector, phywriter_kVector);
    w.Binary(phywriter_kAdd, phywriter_kVector, phywriter_kVector);
    w.NativeN(kNativeGetPosition, 0, phywriter_kVectorResult, true);
    w.Vector(x, y, z);
}

}  // namespace

Model crateSampleModel(const CrateBehaviour& b) {
    AiNodeWriter w;
    // frames += 1
    w.Assign(2, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceAddress, kCrateFramesAt);
    w.Int(1);
    // if (frames == 1) SetTotalMass(mass)
    size_t jump = phywriter_If(w);
    w.Binary(phywriter_kEqual, phywriter_kS32, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceValue, kCrateFramesAt);
    w.Int(1);
    w.NativeN(kNativePhySetTotalMass, 1, phywriter_kWord, false);
    w.Float(b.mass);
    w.PatchJump(jump, w.Here());
    // Landed: it has been seen falling, and its speed reads lower than the
    // frame before: the floor stopped it (free fall only ever speeds it
    // up). A low speed alone reads so before the body is first stepped,
    // with the crate still in the air.
    // if (state == falling) if (GetSpeed() < speed) { AddForce(push); state = pushed }
    jump = phywriter_If(w);
    w.Binary(phywriter_kEqual, phywriter_kS32, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceValue, kCrateStateAt);
    w.Int(kCrateFalling);
    size_t inner = phywriter_If(w);
    w.Binary(phywriter_kLess, phywriter_kFloat, phywriter_kFloat);
    w.NativeN(kNativePhyGetSpeed, 0, phywriter_kWord, true);
    w.Node(phywriter_kFloat, phywriter_kInstanceValue, kCrateSpeedAt);
    w.NativeN(kNativePhyAddForce, 1, phywriter_kWord, false);
    w.Convert(phywriter_kVector, phywriter_kVector);
    w.Vector(b.push[0], b.push[1], b.push[2]);
    w.Assign(1, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceAddress, kCrateStateAt);
    w.Int(kCratePushed);
    w.PatchJump(inner, w.Here());
    w.PatchJump(jump, w.Here());
    // speed = GetSpeed()
    w.Assign(1, phywriter_kFloat);
    w.Node(phywriter_kFloat, phywriter_kInstanceAddress, kCrateSpeedAt);
    w.NativeN(kNativePhyGetSpeed, 0, phywriter_kWord, true);
    // if (state == waiting) if (fall < speed) state = falling
    jump = phywriter_If(w);
    w.Binary(phywriter_kEqual, phywriter_kS32, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceValue, kCrateStateAt);
    w.Int(kCrateWaiting);
    inner = phywriter_If(w);
    w.Binary(phywriter_kLess, phywriter_kFloat, phywriter_kFloat);
    w.Float(b.fallSpeed);
    w.Node(phywriter_kFloat, phywriter_kInstanceValue, kCrateSpeedAt);
    w.Assign(1, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceAddress, kCrateStateAt);
    w.Int(kCrateFalling);
    w.PatchJump(inner, w.Here());
    w.PatchJump(jump, w.Here());
    // hits = RayCastAll(position - start, position - (start + length), all groups, no exclusions)
    w.Assign(1, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceAddress, kCrateHitsAt);
    w.NativeN(kNativeColRayCastAll, 6, phywriter_kWord, true);
    phywriter_PositionPlus(w, 0.0f, 0.0f, -b.rayStart);
    phywriter_PositionPlus(w, 0.0f, 0.0f, -(b.rayStart + b.rayLength));
    w.UInt(0xFFFFFFFFu);
    w.UInt(0xFFFFFFFFu);
    w.Int(0);
    w.Int(0);
    // if (hits != 0) hit = GetHit(0)
    jump = phywriter_If(w);
    w.Binary(phywriter_kNotEqual, phywriter_kS32, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceValue, kCrateHitsAt);
    w.Int(0);
    w.Assign(1, phywriter_kBlock);
    // A block's node takes its size as operand and its offset in the next word.
    w.Node(phywriter_kBlock, phywriter_kInstanceAddress, 68);
    w.Word(kCrateHitAt);
    w.NativeN(kNativeColGetHit, 1, 0x60, true);
    w.Int(0);
    w.PatchJump(jump, w.Here());
    w.Node(0, phywriter_kReturn, 0);

    Model m;
    m.instanceSize = kCrateInstanceSize;
    m.procedures = {procedure(0, 0, w.Words())};
    return m;
}

void writeSoftBodies(AiNodeWriter& w, uint16_t matrixAt, uint8_t segments, float spacing) {
    const size_t jump = phywriter_If(w);
    w.Binary(phywriter_kEqual, phywriter_kS32, phywriter_kS32);
    w.Node(phywriter_kS32, phywriter_kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeRagReserveTemplate, 1, phywriter_kWord, false);
    w.U16(16);
    // matrix.T = GetPosition() + hand
    w.Assign(1, phywriter_kVector, phywriter_kVector);
    w.Node(phywriter_kVector, phywriter_kInstanceAddress, uint16_t(matrixAt + 48));
    w.Binary(phywriter_kAdd, phywriter_kVector, phywriter_kVector);
    w.NativeN(kNativeGetPosition, 0, phywriter_kVectorResult, true);
    w.Vector(phywriter_kHand[0], phywriter_kHand[1], phywriter_kHand[2]);
    // CreateChain(segments, spacing, one force record, address of the matrix)
    w.NativeN(kNativeVrlCreateChain, 4, phywriter_kWord, false);
    w.U16(segments);
    w.Float(spacing);
    w.U16(1);
    w.Node(phywriter_kS32, phywriter_kInstanceAddress, matrixAt);
    w.PatchJump(jump, w.Here());
}

}  // namespace aiwrite
