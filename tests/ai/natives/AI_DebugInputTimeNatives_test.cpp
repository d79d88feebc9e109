// The debug, input and time natives: the trace stubs and their texts, world
// names and viewport sizes; inputs, devices, force feedback, raw keys and key
// bindings on the input manager's ports, with the neutral answers of a bad
// port; the time scale, the sixteen timers and the date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/world/WOR.h"
#include "tests/ai/natives/CurveRecordKit.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/interface/input/InputFixture.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

using nativekit::Call;
using nativekit::PoolText;
using nativekit::TextOf;

// Arguments and results of Call are integer words, so a float goes in through Flt and comes back
// through AsFloat. A plain conversion to the word would drop the fraction and turn 0.2f into 0.
AI_Word Flt(float f) { return AI_fn_ulFloatWord(f); }
float AsFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// ---- Debug ----------------------------------------------------------------------------

class DebugNativesTest : public ::testing::Test {
protected:
    // gtest runs this and TearDown around each test, so the two must stay a pair: a runtime opened
    // here must not still be open when the next test opens its own.
    void SetUp() override { ainatives::OpenBareRuntime(); }
    void TearDown() override { ainatives::CloseBareRuntime(); }
};

// A trace native takes over the pool string it is given. The test keeps the pointer and releases
// it a second time: the answer 0 says that there was nothing left to give back.
TEST_F(DebugNativesTest, TraceStubsReleaseTheirTextAndAnswerTheirConstants) {
    // A text in the first or the second word, by id.
    const uint32_t traces[] = {0x0D, 0x18, 0x21, 0x27, 0x9CF, 0x9D9, 0x9DB, 0x9DD, 0x9DE, 0x9DF, 0x9E8};
    // These ids take a number first and the text second, so they need their own loop; the 7 only
    // fills the first word.
    const uint32_t valueTraces[] = {0x1C, 0x1D, 0x9D4, 0x9D8, 0x9DA, 0x9DC};
    for (uint32_t id : traces) {
        char* text = AI_fn_szNewPoolString(5);
        std::strcpy(text, "trace");
        Call(id, {AI_fn_ulPointerWord(text)});
        EXPECT_EQ(AI_fn_ulReleaseTempStringIndex(text), 0u) << std::hex << id << ": already back in the pool";
    }
    for (uint32_t id : valueTraces) {
        char* text = AI_fn_szNewPoolString(5);
        std::strcpy(text, "value");
        Call(id, {7, AI_fn_ulPointerWord(text)});
        EXPECT_EQ(AI_fn_ulReleaseTempStringIndex(text), 0u) << std::hex << id << ": already back in the pool";
    }
    struct Constant {
        uint32_t id;
        AI_Word result;
    };
    // Each id is called with the word 42. The last two, 0x17 and 0x46B, hand it back; the others
    // give their fixed answer whatever they are passed.
    const Constant constants[] = {{0x12, 0},     {0x15, 0xFFFFFFFFu}, {0x1B, 0xFFFFFFFFu}, {0x9D1, 0}, {0x9D5, 0},
                                  {0x9D6, 0},    {0x9E1, 0},          {0x9EA, 1},          {0x17, 42}, {0x46B, 42}};
    for (const Constant& c : constants) EXPECT_EQ(Call(c.id, {42}), c.result) << std::hex << c.id;
    for (uint32_t id : {0x11u, 0x14u, 0x26u, 0x9D0u, 0x9E2u, 0x9E9u}) EXPECT_EQ(TextOf(Call(id)), "") << std::hex << id;
}

TEST_F(DebugNativesTest, PrintWritesTheTextAndALineEndToTheConsoleAndReleasesIt) {
    // The word is kept in a variable because it is needed twice: for the print, and afterwards to
    // show that the print has released the string.
    const AI_Word text = PoolText("hello walker");
    ::testing::internal::CaptureStdout();
    Call(0x0E, {text});
    // This call comes inside the capture, so the single line expected below also proves that a
    // zero word does not print a bare line end.
    Call(0x0E, {0});   // no text: nothing printed
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hello walker\n");
    EXPECT_EQ(AI_fn_ulReleaseTempStringIndex(AI_fn_pWordAs<char>(text)), 0u);
}

TEST_F(DebugNativesTest, AnUnknownWorldKeyIsNamedWithTheKey) {
    // The key is written as eight upper-case hex digits with leading zeros, so 0x0010ABCD keeps
    // its two zeros.
    EXPECT_EQ(TextOf(Call(0x16, {0x0010ABCDu})), "Unknown world (0x0010ABCD)");
    EXPECT_EQ(TextOf(Call(0x16, {0xFFFFFFFFu})), "Unknown world (0xFFFFFFFF)");
}

class DebugDriverNativesTest : public driverkit::DriverTest {};

TEST_F(DebugDriverNativesTest, LowerTextureResolutionIsTheGraphicsNativesByte) {
    // The natives below work on the state of the graphics driver, so the test stops here if the
    // driver cannot be created.
    ASSERT_TRUE(create());
    // One native writes the setting and another, 0xD2B, reads it. Setting 1 first matters: the
    // later 0 can then only come from the second write and not from a setting that was never
    // touched.
    Call(0x9D3, {1});
    EXPECT_EQ(Call(0xD2B), 1u);
    Call(0x9D3, {0x100});   // only the byte counts
    EXPECT_EQ(Call(0xD2B), 0u);
}

// The viewport index goes in and the size in pixels comes out, 0x22 for the width and 0x23 for the
// height.
TEST(DebugViewportNatives, SizesArePixelsTimesScaleRoundedAndZeroPastTheViewports) {
    // This needs WOR_g_pstCurrentWorld to be null on entry, which is why tests that make a world
    // clear the pointer when they end.
    EXPECT_EQ(Call(0x22, {0}), 0u) << "no world";
    {
        worldkit::World world;
        GFX_fn_vSetViewArea(world.view, 0, 0, 1003, 1001);
        // 1003 * 0.5 is 501.5 and gives 502, while 1001 * 0.5 is 500.5 and gives 500. Cutting the
        // fraction would give 501 for the width, and rounding halves up would give 501 for the
        // height, so the pair pins down the rounding mode.
        world.view->m_fWidth = 0.5f;    // 501.5: to the even neighbour
        world.view->m_fHeight = 0.5f;   // 500.5
        EXPECT_EQ(Call(0x22, {0}), 502u);
        EXPECT_EQ(Call(0x23, {0}), 500u);
        EXPECT_EQ(Call(0x22, {0x100}), 502u) << "the index is a byte";
        // 1003 * 0.6 is about 601.8, a plain case that is no tie and goes up to 602.
        world.view->m_fWidth = 0.6f;    // 601.8
        EXPECT_EQ(Call(0x22, {0}), 602u);
        EXPECT_EQ(Call(0x22, {1}), 0u) << "one viewport only";
        EXPECT_EQ(Call(0x23, {255}), 0u);
    }
    // The world has been destroyed at the end of the block. Clearing the pointer keeps later tests
    // from reaching it and lets them start without a world.
    WOR_g_pstCurrentWorld = nullptr;
}

// ---- Input ---------------------------------------------------------------------------

// An empty machine whose manager holds the devices a test places itself.
class InputNativesTest : public inputtest::InputTest {
protected:
    // The device list is emptied before Start, so the manager comes up with free ports and the
    // only devices are those that Pad places.
    void SetUp() override {
        InputTest::SetUp();
        input_testing::ClearDevices();
        Start();
    }
    // Puts a pad with zeroed capabilities on the given port and returns it for direct access to
    // its fields. The manager owns the pad and deletes it, so the pointer must not be used after
    // INP_fn_vStopInput.
    INP_cl_Device_XPC* Pad(uint8_t port) {
        auto* pad = new INP_cl_Device_XPC(XINPUT_CAPABILITIES{});
        INP_g_poInputManager->SetPortDevice(pad, port);
        return pad;
    }
    template <class T>
    T* In(INP_cl_Device* device, uint32_t index) {
        // The cast is unchecked: T must be the class that the pad really has at this index, an
        // analog axis at kStickX, an analog button at kTrigger and a digital button at kButtonA.
        return static_cast<T*>(device->GetInput(index));
    }
};

// A pad: 16 digital buttons but 12 and 13 (analog triggers), 4 axes from 16.
constexpr uint32_t kButtonA = 8, kTrigger = 12, kStickX = 16;

TEST_F(InputNativesTest, InputValuesReadAsBytesAndFloatsByKind) {
    INP_cl_Device* pad = Pad(0);
    auto* axis = In<INP_cl_AnalogAxisInput>(pad, kStickX);
    struct AxisCase {
        float value;
        AI_Word byte;
    };
    // The byte of an axis is centred on 128 and half a deflection moves it by 64, so 0.5 gives 192
    // and -0.5 gives 64. A full positive deflection would reach 256, which no byte holds, and
    // gives 255.
    for (const AxisCase c : {AxisCase{0.0f, 128}, {1.0f, 255}, {-1.0f, 0}, {0.5f, 192}, {-0.5f, 64}}) {
        // The value is written straight into the input, so no frame has to run and the native
        // reads exactly this number.
        axis->m_fValue = c.value;
        EXPECT_EQ(Call(0x50, {0, kStickX}), c.byte) << c.value;
        EXPECT_EQ(AsFloat(Call(0x52, {0, kStickX})), c.value);
    }
    // An analog button stores a byte and its float is that byte over 255: 51 / 255 is 0.2.
    In<INP_cl_AnalogButtonInput>(pad, kTrigger)->m_ucValue = 51;
    EXPECT_EQ(Call(0x50, {0, kTrigger}), 51u);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x52, {0, kTrigger})), 0.2f);
    auto* button = In<INP_cl_DigitalButtonInput>(pad, kButtonA);
    EXPECT_EQ(Call(0x50, {0, kButtonA}), 0u);
    button->m_ucValue = 1;
    // A pressed digital button stores 1 but reads as 0x80 through the byte native and as 1.0
    // through the float native, so the stored byte is not passed on as it is.
    EXPECT_EQ(Call(0x50, {0, kButtonA}), 0x80u);
    EXPECT_EQ(AsFloat(Call(0x52, {0, kButtonA})), 1.0f);
    button->m_fTime = 2.5f;
    EXPECT_EQ(AsFloat(Call(0x51, {0, kButtonA})), 2.5f) << "the first float: the time since the change";
    // The kind is 1 for an axis, 2 for an analog button and 3 for a digital button. The 0 for
    // index 20 tells a missing input from a released one, since both read 0 as a value.
    EXPECT_EQ(Call(0x56, {0, kStickX}), 1u);
    EXPECT_EQ(Call(0x56, {0, kTrigger}), 2u);
    EXPECT_EQ(Call(0x56, {0, kButtonA}), 3u);
    EXPECT_EQ(Call(0x56, {0, 20}), 0u) << "the pad has 20 inputs";
    EXPECT_EQ(Call(0x50, {0, 20}), 0u);
}

TEST_F(InputNativesTest, FlagsDeadZonesAndRangesChangeTheInputsAndDevices) {
    INP_cl_Device* pad = Pad(1);
    EXPECT_EQ(Call(0x53, {1, kButtonA}), 1u) << "an added input posts events";
    // 0x100 has a low byte of 0, so it switches the flag off although the whole word is not zero.
    Call(0x54, {1, kButtonA, 0x100});   // only the byte counts: off
    EXPECT_EQ(Call(0x53, {1, kButtonA}), 0u);
    Call(0x54, {1, kButtonA, 1});
    EXPECT_EQ(Call(0x53, {1, kButtonA}), 1u);
    EXPECT_EQ(Call(0x58, {1}), 0u);
    // This flag belongs to the device and not to one of its inputs, so the call takes no input
    // index. The check on m_ucFlags shows which bit it sets.
    Call(0x59, {1, 1});
    EXPECT_EQ(Call(0x58, {1}), 1u);
    EXPECT_EQ(pad->m_ucFlags & INP_k_EventFlag, INP_k_EventFlag);

    auto* axis = In<INP_cl_AnalogAxisInput>(pad, kStickX);
    // After port and index come the dead zone and the maximum. An axis keeps both as floats, so
    // they can be compared exactly.
    Call(0x5B, {1, kStickX, Flt(0.2f), Flt(0.9f)});
    EXPECT_EQ(axis->m_fDeadZone, 0.2f);
    EXPECT_EQ(axis->m_fMaximum, 0.9f);
    Call(0x5B, {1, kStickX, Flt(-1.0f), Flt(0.8f)});   // a negative value keeps its field
    EXPECT_EQ(axis->m_fDeadZone, 0.2f);
    EXPECT_EQ(axis->m_fMaximum, 0.8f);
    auto* trigger = In<INP_cl_AnalogButtonInput>(pad, kTrigger);
    // A trigger keeps its limits as bytes: 0.5 * 255 is 127.5 and is cut to 127, and 1.0 gives
    // 255.
    Call(0x5B, {1, kTrigger, Flt(0.5f), Flt(1.0f)});
    EXPECT_EQ(trigger->m_ucMinimum, 127);
    EXPECT_EQ(trigger->m_ucMaximum, 255);
    // Unlike on an axis, a negative value here does not mean "keep": the minimum falls from 127 to
    // 0. For the maximum, 7 * 255 is 1785, which would wrap to 249 in a byte.
    Call(0x5B, {1, kTrigger, Flt(-3.0f), Flt(7.0f)});   // saturated, not wrapped
    EXPECT_EQ(trigger->m_ucMinimum, 0);
    EXPECT_EQ(trigger->m_ucMaximum, 255);

    EXPECT_EQ(Call(0x55, {1}), 20u) << "inputs given";
    EXPECT_EQ(Call(0x5A, {1}), 1u) << "a pad's kind";
    EXPECT_EQ(Call(0x63, {1}), 0u);
    // This native takes no port; its effect is read from the mark of the one pad present.
    Call(0x57);
    EXPECT_EQ(pad->m_ucMark, 1);
}

TEST_F(InputNativesTest, TheFirstPortIsTheLowestHoldingADevice) {
    // The answer for "none" is 99 and not 0, because 0 is itself a port.
    EXPECT_EQ(Call(0x5C), 99u) << "no device";
    // The higher port is filled first, so the answer 2 shows that the port number decides and not
    // the order of placing.
    Pad(4);
    Pad(2);
    EXPECT_EQ(Call(0x5C), 2u);
    INP_fn_vStopInput();
    EXPECT_EQ(Call(0x5C), 99u) << "no input manager";
}

// Every reader gives its neutral answer and every setter changes nothing on
// a port past the five, on an empty port and without an input manager.
TEST_F(InputNativesTest, BadPortsGiveTheNeutralAnswers) {
    INP_cl_Device* pad = Pad(0);
    CRV_st_Record* curve = CRV_fn_pNewRecord();
    // A new record starts with a count of 0. The test takes one reference of its own, so an effect
    // that took the curve would show as a count of 2.
    ++curve->uwRefCount;
    // The curve is made known as a loaded one, so the -2 expected from 0x5D below is due to the
    // port and not to a refused curve word.
    curvekit::LoadedCurves loaded{curve};
    ASSERT_TRUE(loaded.ok());
    const AI_Word curveWord = AI_fn_ulPointerWord(curve);
    for (const char* situation : {"port 5", "empty port", "no manager"}) {
        SCOPED_TRACE(situation);
        // Port 3 exists but holds nothing, as the only pad is on port 0. The other two situations
        // use port 5, the first number past the ports 0 to 4.
        const AI_Word port = std::strcmp(situation, "empty port") == 0 ? 3 : 5;
        // This situation has to be the last in the list: stopping the input deletes the manager
        // and the pad, and nothing in the loop starts them again.
        if (std::strcmp(situation, "no manager") == 0) INP_fn_vStopInput();
        struct Reader {
            uint32_t id;
            std::vector<AI_Word> words;
            AI_Word neutral;
        };
        const Reader readers[] = {
            {0x50, {port, 0}, 0},   {0x51, {port, 0}, Flt(0.0f)}, {0x52, {port, 0}, Flt(0.0f)},
            {0x53, {port, 0}, 0},   {0x56, {port, 0}, 0},         {0x55, {port}, 0},
            {0x5A, {port}, 0},      {0x63, {port}, 0},            {0x58, {port}, 0},
            {0x61, {port, 0xFF, 2}, 0}, {0x62, {port, 0xFF, Flt(0.5f)}, 0},
            {0x5D, {port, 2, curveWord, Flt(1.0f), 0}, AI_Word(-2)},
        };
        // Each reader has its own neutral word. Most give 0, but starting an effect gives -2,
        // because 0 is a valid effect id.
        for (const Reader& r : readers) EXPECT_EQ(Call(r.id, r.words), r.neutral) << std::hex << r.id;
        for (uint32_t id : {0x54u, 0x59u}) Call(id, {port, 0, 1});
        Call(0x5B, {port, kStickX, Flt(0.3f), Flt(0.4f)});
        Call(0x5E, {port, 0});
        Call(0x5F, {port, 0});
        Call(0x60, {port, 0, Flt(0.0f)});
    }
    EXPECT_EQ(curve->uwRefCount, 1) << "no effect took the curve";
    (void)pad;   // deleted with the manager
    // Gives back the reference that the test took by hand above.
    CRV_fn_vRelease(curve);
}

// One effect is followed from start to end. The answers of the natives are checked side by side
// with the effect's state in the pad and with the curve's reference count.
TEST_F(InputNativesTest, ForceFeedbackStartsPausesResumesScalesAndStopsEffects) {
    INP_cl_Device* pad = Pad(2);
    CRV_st_Record* curve = CRV_fn_pNewRecord();
    curve->stValue.fConstant = 0.5f;
    ++curve->uwRefCount;
    curvekit::LoadedCurves loaded{curve};
    ASSERT_TRUE(loaded.ok());
    const AI_Word curveWord = AI_fn_ulPointerWord(curve);
    EXPECT_EQ(Call(0x5D, {2, 0, 0, Flt(1.0f), 0}), AI_Word(-2)) << "no effect record";
    {
        // A curve word is AI data: a record the loader does not hold, a
        // value-stack address or a number starts nothing, with a message.
        CRV_st_Record* stray = CRV_fn_pNewRecord();
        // The stray record is a genuine curve record, but it was never passed to LoadedCurves.
        // Being a valid pointer is therefore not enough; the word must name a record that the
        // loader holds.
        for (AI_Word word : {AI_fn_ulPointerWord(stray), AI_k_StackWordTag | 8, AI_Word(5)}) {
            kit::DbgCapture capture;
            EXPECT_EQ(Call(0x5D, {2, INP_k_MotorBoth, word, Flt(3.0f), 1}), AI_Word(-2)) << std::hex << word;
            EXPECT_TRUE(capture.contains(DBG_k_Error, "names no loaded curve record")) << std::hex << word;
        }
        EXPECT_EQ(stray->uwRefCount, 0) << "no effect took it";
        EXPECT_EQ(pad->m_poForceFeedback->m_ucActiveCount, 0);
        // Nobody holds a reference to the stray record, so it is freed directly and not through
        // CRV_fn_vRelease.
        MEM_fn_vFree(stray);
    }
    const AI_Word id = Call(0x5D, {2, INP_k_MotorBoth, curveWord, Flt(3.0f), 1});
    // The ids run from 0 to 7. The word is unsigned, so the failure answer -2 is a huge number
    // here and stops the test as well.
    ASSERT_LT(id, 8u);
    EXPECT_EQ(curve->uwRefCount, 2) << "the effect holds the curve";
    // The effect was started on both motors, so asking for the left one alone, or for the right
    // one with 0xFF as the id, finds it too.
    EXPECT_EQ(Call(0x61, {2, id, INP_k_MotorLeft}), 1u);
    EXPECT_EQ(Call(0x61, {2, 0xFF, INP_k_MotorRight}), 1u) << "any effect";
    // A paused effect keeps its slot and its curve but no longer counts as playing, hence the 0
    // from 0x61 below.
    Call(0x5E, {2, id});
    EXPECT_EQ(pad->m_poForceFeedback->m_astEffects[0].m_ulState, uint32_t(INP_k_EffectPaused));
    EXPECT_EQ(Call(0x61, {2, id, INP_k_MotorBoth}), 0u);
    Call(0x5F, {2, id});
    EXPECT_EQ(pad->m_poForceFeedback->m_astEffects[0].m_ulState, uint32_t(INP_k_EffectPlaying));
    EXPECT_EQ(Call(0x62, {2, 0xFF, Flt(0.25f)}), 1u);
    EXPECT_EQ(pad->m_poForceFeedback->m_astEffects[0].m_fGain, 0.25f);
    // The stop only marks the effect. The slot and the reference to the curve are given up in
    // Update, so the count falls from 2 back to 1 after that call and not before.
    Call(0x60, {2, id, Flt(0.0f)});   // no fade: gone at the next update
    EXPECT_EQ(pad->m_poForceFeedback->m_astEffects[0].m_ulState, uint32_t(INP_k_EffectStopping));
    pad->m_poForceFeedback->Update(0.016f);
    EXPECT_EQ(pad->m_poForceFeedback->m_ucActiveCount, 0);
    EXPECT_EQ(curve->uwRefCount, 1);
    CRV_fn_vRelease(curve);
}

TEST_F(InputNativesTest, KeyBindingsGoToTheKeyboardTablesAndTheMouseTableWithFourAdded) {
    // The words are table, control, key and variant. Table 1 is the mouse: 7 is stored as 11, and
    // the reader takes the 4 off again.
    Call(0x64, {1, 3, 7, 0});
    EXPECT_EQ(INP_g_alMouseMap[3], 11) << "stored with 4 added";
    EXPECT_EQ(Call(0x65, {1, 3, 0}), 7u);
    Call(0x64, {0, 5, 0x1E, 1});
    // The same control is bound once under each variant, so a mix-up of the two keyboard tables
    // would show in the checks below.
    Call(0x64, {0, 5, 0x20, 0});
    EXPECT_EQ(INP_g_alKeyboardMap[5], 0x1E) << "variant 1: the table the keyboard plays";
    EXPECT_EQ(INP_g_alKeyboardMapAlt[5], 0x20);
    EXPECT_EQ(Call(0x65, {0, 5, 1}), 0x1Eu);
    // 0x101 is cut to 1 and reads the first table. Variant 2 is not 1, so it reads the other
    // table, as 0 would.
    EXPECT_EQ(Call(0x65, {0, 5, 0x101}), 0x1Eu) << "the variant is a byte";
    EXPECT_EQ(Call(0x65, {0, 5, 2}), 0x20u);
    // Controls above 23 and other tables change nothing and read 0.
    Call(0x64, {1, 24, 7, 0});
    Call(0x64, {2, 5, 99, 0});
    EXPECT_EQ(Call(0x65, {1, 24, 0}), 0u);
    EXPECT_EQ(Call(0x65, {2, 5, 1}), 0u);
    // The binding to table 2 used the same control, 5, so this shows that it did not land in the
    // keyboard table.
    EXPECT_EQ(INP_g_alKeyboardMap[5], 0x1E);

    Call(0x67, {0x1F7});
    EXPECT_EQ(INP_g_ucMouseSensitivity, 0xF7);
    EXPECT_EQ(Call(0x68), 0xF7u);
    // The low ten bits of a Windows language id name the primary language. 0x0C0C gives 0x0C,
    // French, and answers 1; 0x0413 gives 0x13, Dutch, and answers 0.
    input_testing::SetDefaultInputLanguage(0x0C0C);   // French (Canada)
    EXPECT_EQ(Call(0x69), 1u);
    input_testing::SetDefaultInputLanguage(0x0413);
    EXPECT_EQ(Call(0x69), 0u);
}

// The PC's own keyboard and mouse, found by the first frame.
class RawKeyNativesTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Start();
        // Without this frame there would be no keyboard or mouse yet, and all the raw reads would
        // give 0.
        Frame();
    }
};

TEST_F(RawKeyNativesTest, RawKeysAndMouseBytesReadTheStateAndNothingPastIt) {
    constexpr BYTE kKeyA = 0x1E;
    EXPECT_EQ(Call(0x66, {0, kKeyA}), 0u);
    input_testing::SetKey(kKeyA, true);
    EXPECT_EQ(Call(0x66, {0, kKeyA}), 0x80u) << "read at once, not at the next frame";
    // The low byte of 0x11E is 0x1E, the key held at this point. An index cut to a byte would
    // therefore read 0x80; the answer 0 shows that the whole word is checked.
    EXPECT_EQ(Call(0x66, {0, 0x11E}), 0u) << "past the 256 key bytes";
    EXPECT_EQ(Call(0x66, {0, 0xFFFFFFFFu}), 0u);
    // The mouse state: three axis counts, then the button bytes from 12.
    input_testing::SetMouseButton(1, true);
    // The three axis counts take 4 bytes each, so button 0 is byte 12 and button 1 is byte 13.
    // With eight button bytes the state ends after byte 19.
    EXPECT_EQ(Call(0x66, {1, 13}), 0x80u);
    EXPECT_EQ(Call(0x66, {1, 12}), 0u);
    EXPECT_EQ(Call(0x66, {1, 200}), 0u) << "past the 20 bytes";
    EXPECT_EQ(Call(0x66, {1, 20}), 0u);
    EXPECT_EQ(Call(0x66, {2, kKeyA}), 0u) << "no third source";
    INP_fn_vStopInput();
    // The key is still held, so the 0 comes from the missing input and not from a release.
    EXPECT_EQ(Call(0x66, {0, kKeyA}), 0u);
}

// ---- Time ----------------------------------------------------------------------------

class TimeNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TIM_fn_vInitModule();
        ainatives::OpenBareRuntime();
    }
    // Closes in the reverse order of SetUp. TimeNativesWithoutTimer relies on the timer pointer
    // being null again after this.
    void TearDown() override {
        ainatives::CloseBareRuntime();
        TIM_fn_vCloseModule();
    }
};

TEST_F(TimeNativesTest, TheTimeScaleAskedForIsPositiveAndTakesEffectAtTheFrameUpdate) {
    struct Case {
        float asked;
        float target;
    };
    // Zero, negative values and NaN all give 1. NaN fails every comparison, so a test for "not
    // above 0" catches it, while a test for "0 or below" would let it through.
    for (const Case c : {Case{0.5f, 0.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {std::nanf(""), 1.0f}, {3.0f, 3.0f}}) {
        Call(0x2AE, {Flt(c.asked)});
        EXPECT_EQ(TIM_g_pstTimer->m_fTimeScale, c.target) << c.asked;
    }
    EXPECT_EQ(AsFloat(Call(0x2B5)), 1.0f) << "the current scale until the update";
    // The new scale becomes current here. Of the five values asked for, the last one, 3, is the
    // one that counts.
    TIM_fn_vUpdateFrameTime();
    EXPECT_EQ(AsFloat(Call(0x2B5)), 3.0f);
    EXPECT_EQ(AsFloat(Call(0x2A8)), TIM_g_pstTimer->m_fFrameDelta);
    EXPECT_EQ(AsFloat(Call(0x2AC)), 0.2f);
    TIM_g_pstTimer->m_dGameTime = 12.25;
    TIM_g_pstTimer->m_ulFrameCounter = 77;
    EXPECT_EQ(AsFloat(Call(0x2AF)), 12.25f);
    EXPECT_EQ(Call(0x2AB), 77u);
    EXPECT_GE(AsFloat(Call(0x2AA)), 0.0f);
}

TEST_F(TimeNativesTest, TimersRunPauseAndResumeAndOnlySixteenExist) {
    // A fixed raw frame delta makes each TIM_fn_vUpdateTimers add exactly 0.25 to a running timer,
    // so the sums below can be compared exactly.
    TIM_g_pstTimer->m_fRawFrameDelta = 0.25f;
    // The timer is paused before it is set, so the 1.25 that follows, 1.0 plus one step, shows
    // that setting it has made it run.
    Call(0x2B2, {3});
    Call(0x2B1, {3, Flt(1.0f)});   // setting a paused timer runs it
    TIM_fn_vUpdateTimers();
    EXPECT_EQ(AsFloat(Call(0x2B4, {3})), 1.25f);
    Call(0x2B2, {3});
    TIM_fn_vUpdateTimers();
    EXPECT_EQ(AsFloat(Call(0x2B4, {3})), 1.25f) << "paused";
    Call(0x2B3, {3});
    TIM_fn_vUpdateTimers();
    EXPECT_EQ(AsFloat(Call(0x2B4, {3})), 1.5f);
    Call(0x2B1, {16, Flt(5.0f)});
    Call(0x2B3, {16});
    EXPECT_EQ(AsFloat(Call(0x2B4, {16})), 0.0f);
    // The bits above the sixteen timers must all still be set. Running a timer 16 would have
    // cleared bit 16 of the pause mask.
    EXPECT_EQ(TIM_g_pstTimer->m_ulCategoryPauseMask & ~0xFFFFu, ~0xFFFFu) << "no bit past the sixteen";
}

TEST_F(TimeNativesTest, DatesSplitIntoDayMonthAndYearOnTheValueStack) {
    AI_st_Engine* e = AI_g_pstEngine;
    // Empties the value stack, so the three words that the native pushes are found from the stack
    // base on.
    e->m_pulStackTop = e->m_pulStackBase;
    // The date packs the year above bit 16, the month in bits 8 to 15 and the day in the low byte.
    // The day is pushed first and the year ends on top.
    EXPECT_EQ(Call(0x2B7, {2009u * 65536u + 12u * 256u + 31u}), 12u);
    ASSERT_EQ(e->m_pulStackTop - e->m_pulStackBase, 3);
    EXPECT_EQ(e->m_pulStackBase[0], 31u);
    EXPECT_EQ(e->m_pulStackBase[1], 12u);
    EXPECT_EQ(e->m_pulStackBase[2], 2009u);
    e->m_pulStackTop = e->m_pulStackBase;
    // Today's date splits into a calendar date.
    Call(0x2B7, {Call(0x2B6)});
    EXPECT_GE(e->m_pulStackBase[0], 1u);
    EXPECT_LE(e->m_pulStackBase[0], 31u);
    EXPECT_GE(e->m_pulStackBase[1], 1u);
    EXPECT_LE(e->m_pulStackBase[1], 12u);
    EXPECT_GE(e->m_pulStackBase[2], 2000u);
    e->m_pulStackTop = e->m_pulStackBase;
}

TEST(TimeNativesWithoutTimer, ReadersGiveZeroAndSettersNothing) {
    // A timer left over from another test would make the zeros below meaningless, so the test
    // stops here if there is one.
    ASSERT_EQ(TIM_g_pstTimer, nullptr);
    Call(0x2AE, {Flt(2.0f)});
    Call(0x2B1, {0, Flt(2.0f)});
    for (uint32_t id : {0x2A8u, 0x2AAu, 0x2AFu, 0x2B5u}) EXPECT_EQ(AsFloat(Call(id)), 0.0f) << std::hex << id;
    EXPECT_EQ(AsFloat(Call(0x2B4, {0})), 0.0f);
    EXPECT_EQ(Call(0x2AB), 0u);
    EXPECT_EQ(Call(0x2B0), 0u) << "no world";
}

TEST(TimeNativesOfTheWorld, TheWorldFrameIsTheCurrentWorldsFrameCount) {
    {
        worldkit::World world;
        // The count is set by hand to a number that differs from the 0 given without a world.
        world.w->m_ulAICounter = 41;
        EXPECT_EQ(Call(0x2B0), 41u);
    }
    // The same clean-up as in the viewport test: the pointer must not outlive the world it names.
    WOR_g_pstCurrentWorld = nullptr;
}

}  // namespace
