/*
 * Builds a one-procedure model that counts its own frames and, when the count reaches 1, creates a
 * text label and passes it to the lit-object native. Nodes go into one AiNodeWriter in prefix
 * order, and procedure() then wraps the words for the model.
 */
#include "tools/ai_writers/detail/AI_LightWriter.h"

#include "tools/ai_writers/detail/AI_NodeWriter.h"
#include "tools/ai_writers/detail/AI_SampleWriter.h"

namespace aiwrite {

namespace {

constexpr uint8_t ligwriter_kS32 = 6, ligwriter_kU32 = 7;
constexpr uint8_t ligwriter_kInstanceValue = 3, ligwriter_kInstanceAddress = 8, ligwriter_kJumpIfFalse = 23,
                  ligwriter_kReturn = 25;
constexpr uint8_t ligwriter_kWord = 0x10;
constexpr uint8_t ligwriter_kEqual = 14;

}  // namespace

Model litLabelModel(const std::string& text, float intensity) {
    AiNodeWriter w;
    // frames += 1
    w.Assign(2, ligwriter_kS32);
    w.Node(ligwriter_kS32, ligwriter_kInstanceAddress, kLitFramesAt);
    w.Int(1);
    // if (frames == 1) { label = CreateText(text, -1, 0, 1.0); AddLitObject(label) }
    const size_t first = w.Node(0, ligwriter_kJumpIfFalse, 0);
    w.Binary(ligwriter_kEqual, ligwriter_kS32, ligwriter_kS32);
    w.Node(ligwriter_kS32, ligwriter_kInstanceValue, kLitFramesAt);
    w.Int(1);
    w.Assign(1, ligwriter_kU32);
    w.Node(ligwriter_kU32, ligwriter_kInstanceAddress, kLitLabelAt);
    w.NativeN(kNativeCreateText, 4, ligwriter_kWord, true);
    w.Text(text);
    w.Int(-1);
    w.Int(0);
    w.Float(1.0f);
    w.NativeN(kNativeLigAddLitObject, 1, ligwriter_kWord, false);
    w.Node(ligwriter_kU32, ligwriter_kInstanceValue, kLitLabelAt);
    // Decided while writing: a negative intensity leaves the call out of the program, while 0
    // still emits it.
    if (intensity >= 0.0f) {
        w.NativeN(kNativeLigSetIntensity, 1, ligwriter_kWord, false);
        w.Float(intensity);
    }
    // Patched only after the block's last node, so that on other frames the jump lands on the
    // return.
    w.PatchJump(first, w.Here());
    w.Node(0, ligwriter_kReturn, 0);

    Model m;
    m.instanceSize = kLitInstanceSize;
    m.procedures = {procedure(0, 0, w.Words())};
    return m;
}

}  // namespace aiwrite
