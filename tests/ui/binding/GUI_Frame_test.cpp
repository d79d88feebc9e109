// The UI frame over the input layer's scripted pad and mouse: the tick step,
// the polled pads, buttons and stick, key routing to the input stacks, the
// pointer with its clamp and scale, press events; and the draw of the
// display stacks with its depth and stencil clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/INP.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window_testing.h"
#include "ui/binding/detail/GUI_Frame.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::EngineZQV;

// A page that takes every input and writes down what it got.
class RecordingPage : public quarn::Page {
public:
    bool OnButtonDown(const quarn::ButtonEvent& event, quarn::FocusRequest&) override {
        keys.push_back(static_cast<int32_t>(event.m_uiCode));
        // The slot is kept for presses only, so slots may be shorter than keys.
        slots.push_back(event.m_ucSlot);
        return true;
    }
    bool OnButtonUp(const quarn::ButtonEvent& event, quarn::FocusRequest&) override {
        // A release goes into the same list as a press with its sign turned, so one comparison
        // checks codes and order together: {768, -768} is a press followed by its release.
        keys.push_back(-static_cast<int32_t>(event.m_uiCode));
        return true;
    }
    bool OnPointerDown(const quarn::PointerEvent&, quarn::FocusRequest&) override {
        ++presses;
        return true;
    }
    bool OnPointerUp(const quarn::PointerEvent&, quarn::FocusRequest&) override {
        ++releases;
        return true;
    }
    // A step of 0 is recorded too, which gives the list one entry per tick and lets the tests see
    // frames that add no whole millisecond.
    void Tick(uint32_t stepMs) override { steps.push_back(stepMs); }

    std::vector<int32_t> keys;
    std::vector<uint8_t> slots;
    std::vector<uint32_t> steps;
    int presses = 0, releases = 0;
};

// The vertical axis comes before the horizontal one: Pad(0, 20000) pushes the stick up, and Pad(0,
// 0, 20000) would push it right.
XINPUT_GAMEPAD Pad(WORD buttons = 0, SHORT ly = 0, SHORT lx = 0) {
    XINPUT_GAMEPAD pad{};
    pad.wButtons = buttons;
    pad.sThumbLY = ly;
    pad.sThumbLX = lx;
    return pad;
}

class UIFrame : public ::testing::Test {
protected:
    void SetUp() override {
        input_testing::Reset();
        window_testing::Reset();
        // A folder of its own: no settings file of another run is read.
        char old[1024];
        GetCurrentDirectoryA(sizeof old, old);
        m_old = old;
        // The random number keeps two runs on one machine from sharing a folder.
        m_dir = std::filesystem::temp_directory_path() / ("kolm-uiframe-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_dir);
        SetCurrentDirectoryA(m_dir.c_str());
        TIM_fn_vInitModule();
        // Three global tables outlive a single test. Setting each pad control to 0 makes the
        // results independent of mappings left by earlier code.
        for (uint32_t i = 0; i < INP_k_PadControlCount; ++i)
            INP_g_alKeyboardMap[i] = INP_g_alKeyboardMapAlt[i] = INP_g_alMouseMap[i] = 0;
        BAS_fn_vInitScratchArea();
        GUI_fn_vInitEngineBinding(false);
        engine = EngineZQV::Get();
        ASSERT_NE(engine, nullptr);
        // These are globals and not engine members, so a new engine does not reset them. A stick
        // state left over as pushed would swallow the next test's key down.
        INP_g_ucUIPad = 0;
        GUI_g_stStick = {};
        GUI_g_stRunCounts = {};

        // From here the scripted hardware is one pad on port 0 and one mouse. Both are in place
        // before input starts.
        input_testing::ClearDevices();
        input_testing::PlugPad(0);
        input_testing::DeviceScript mouse;
        mouse.instance = GUID_SysMouse;
        // DirectInput keeps the device type in the low byte and the subtype in the byte above it,
        // hence the shift by 8.
        mouse.devType = DI8DEVTYPE_MOUSE | (0x02u << 8);
        mouse.buttons = 8;
        mouse.axes = 3;
        input_testing::AddDevice(mouse);
        INP_fn_vStartInput(nullptr);
        // One frame runs before the test body so that the pad is already bound to port 0, which
        // the next line requires.
        Frame();
        ASSERT_NE(INP_g_poInputManager->GetPortDevice(0), nullptr);
    }
    void TearDown() override {
        // The stacks are emptied while both the engine and the pages still exist. Deleting the
        // engine first would leave this call with a dangling pointer.
        quarn::ClearPageStacks(-1, engine);
        GUI_fn_vDeleteEngineObject();
        INP_fn_vStopInput();
        TIM_fn_vCloseModule();
        // The working directory is put back before the folder is removed, because Windows does not
        // delete a directory that is some process's current one.
        SetCurrentDirectoryA(m_old.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        input_testing::Reset();
        window_testing::Reset();
    }

    // One engine frame: input, then the UI frame.
    void Frame(float dt = 0.016f) {
        // Input comes first: the UI frame reads the pad and mouse state that this call refreshes.
        // In the other order each press would arrive a frame late.
        INP_fn_vUpdateFrame(dt);
        GUI_fn_vUpdateFrame(dt);
    }
    // The kind and value of every event of the last frame.
    std::vector<std::pair<uint32_t, uint32_t>> Events() const {
        std::vector<std::pair<uint32_t, uint32_t>> events;
        for (uint32_t i = 0; i < GUI_g_stUIEventList.m_uiCount; ++i)
            events.emplace_back(GUI_g_stUIEventList.m_pEntries[i].m_uiKind, GUI_g_stUIEventList.m_pEntries[i].m_uiValue);
        return events;
    }
    // Frames until the stick's repeat timer lets it be read (and that one).
    std::vector<std::pair<uint32_t, uint32_t>> StickFrames() {
        std::vector<std::pair<uint32_t, uint32_t>> all;
        // Five frames of 16 ms make 80 ms. The event list is refilled every frame, so the events
        // are gathered after each one; a frame in which the stick is not read adds nothing.
        for (int i = 0; i < 5; ++i) {
            Frame();
            for (const auto& e : Events()) all.push_back(e);
        }
        return all;
    }

    // Pages outlive the stacks' clear in TearDown.
    RecordingPage zero, one, two, input, page, stack0, stack2;
    EngineZQV* engine = nullptr;
    std::string m_old;
    std::filesystem::path m_dir;
};

TEST_F(UIFrame, TheTickStepIsTheFrameTimeInWholeMillisecondsUpTo50) {
    engine->GetDisplayStack(0)->PushPage(&zero, 1, 0);
    engine->GetDisplayStack(1)->PushPage(&one, 1, 0);
    engine->GetDisplayStack(2)->PushPage(&two, 1, 0);
    engine->GetInputStack(0)->PushPage(&input, 1, 0);
    // The UI frame is called without the input layer, since only time matters here. 0.2 s is cut
    // to 50 and 11.9 ms gives 11; the 0.9 left over is not enough for a step in the zero frame,
    // which gives 0; 1.5 s is cut to 50 again.
    for (const float dt : {0.2f, 0.0119f, 0.0f, 1.5f}) GUI_fn_vUpdateFrame(dt);
    EXPECT_EQ(zero.steps, (std::vector<uint32_t>{50, 11, 0, 50}));
    EXPECT_EQ(one.steps, zero.steps);
    EXPECT_EQ(two.steps, zero.steps);
    EXPECT_TRUE(input.steps.empty()) << "input stacks are not ticked";
}

// The fraction of a millisecond each step drops is ticked later: frames
// shorter than a millisecond still move the pages' clocks, and 60 frames of
// 16.7 ms tick a whole second rather than 960 ms.
TEST_F(UIFrame, TheMillisecondFractionsCarryToLaterSteps) {
    engine->GetDisplayStack(0)->PushPage(&zero, 1, 0);
    // Half a millisecond per frame: the first frame keeps 0.5 and ticks 0, the second reaches 1.0
    // and ticks 1, and so on in turn.
    for (int i = 0; i < 10; ++i) GUI_fn_vUpdateFrame(0.0005f);
    EXPECT_EQ(zero.steps, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    zero.steps.clear();
    for (int i = 0; i < 60; ++i) GUI_fn_vUpdateFrame(1.0f / 60.0f);
    uint32_t total = 0;
    for (const uint32_t step : zero.steps) total += step;
    // The exact sum is 1000 ms, but 1/60 has no exact float, so the last millisecond may still sit
    // in the fraction when the loop ends.
    EXPECT_GE(total, 999u);
    EXPECT_LE(total, 1000u);
    // A capped step drops what lay beyond 50 ms, and its fraction with it.
    zero.steps.clear();
    // 11.9 ticks 11 and keeps 0.9; 12.8 ticks 12 and keeps 0.8; 300 is cut to 50. The last 11.9
    // ticks 11, which shows that the 0.8 was dropped: carried on, it would have made 12.7 and a
    // step of 12.
    for (const float dt : {0.0119f, 0.0119f, 0.3f, 0.0119f}) GUI_fn_vUpdateFrame(dt);
    EXPECT_EQ(zero.steps, (std::vector<uint32_t>{11, 12, 50, 11}));
}

TEST_F(UIFrame, PadButtonsPostKeysAndEvents) {
    engine->GetInputStack(0)->PushPage(&page, 1, 0);
    // Pad input is posted under the engine's current input slot, so slot 2 is switched on for the
    // stack before the engine is pointed at it.
    engine->GetInputStack(0)->SetSlotActive(2, true);
    engine->m_ucInputSlot = 2;
    input_testing::SetPadState(0, Pad(XINPUT_GAMEPAD_A));
    Frame();
    // The page and the event list number the same button differently: the page gets key 768, the
    // list gets value 47. Kind 12 goes with a press and kind 13 with a release.
    EXPECT_EQ(page.keys, (std::vector<int32_t>{768}));
    EXPECT_EQ(page.slots, (std::vector<uint8_t>{2})) << "the engine's current input slot";
    EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 47}}));
    Frame();
    EXPECT_TRUE(Events().empty()) << "held: nothing new";
    input_testing::SetPadState(0, Pad());
    Frame();
    EXPECT_EQ(page.keys, (std::vector<int32_t>{768, -768}));
    EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{13, 47}}));

    // Buttons 6 and 7 (the thumb presses) have no key.
    input_testing::SetPadState(0, Pad(XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB));
    Frame();
    input_testing::SetPadState(0, Pad());
    Frame();
    // The page's list covers the press and the release, while Events() holds the release frame
    // alone.
    EXPECT_EQ(page.keys.size(), 2u);
    EXPECT_TRUE(Events().empty());
}

TEST_F(UIFrame, WhichPadsArePolled) {
    struct Case {
        uint8_t uiPad, pollAll;
        bool key;
    };
    // Only pad 0 is plugged in. 255 selects no pad, 1 selects an empty port and 7 lies beyond
    // XInput's four ports; none of them gives a key. With poll all set, pad 0 is read even though
    // 255 is selected.
    const Case cases[] = {{0, 0, true}, {255, 0, false}, {1, 0, false}, {255, 1, true}, {7, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << int(c.uiPad) << " poll all " << int(c.pollAll));
        INP_g_ucUIPad = c.uiPad;
        engine->m_ucPollAllPads = c.pollAll;
        // Starting from 0 makes the 5 checked below this frame's motion alone and not a sum over
        // the cases.
        engine->m_auwPointer[0] = 0;
        input_testing::SetPadState(0, Pad(XINPUT_GAMEPAD_B));
        input_testing::MoveMouse(5, 0);
        Frame();
        EXPECT_EQ(Events().size(), c.key ? 1u : 0u);
        EXPECT_EQ(engine->m_auwPointer[0], 5) << "the mouse is read whatever the pads";
        // The button is let go for a frame so that the next case starts with a new press. Keys are
        // posted on changes, and a button still held would give no event.
        input_testing::SetPadState(0, Pad());
        Frame();
    }
}

TEST_F(UIFrame, AStickPushPostsOneKeyDownUntilItComesBack) {
    engine->GetInputStack(0)->PushPage(&page, 1, 0);
    input_testing::SetPadState(0, Pad(0, 20000));
    std::vector<std::pair<uint32_t, uint32_t>> events = StickFrames();
    EXPECT_EQ(events, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 38}}));
    // Four rounds of five frames, so the stick is read several times while held and must stay
    // silent each time.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(StickFrames().empty()) << "held: no repeat";
    input_testing::SetPadState(0, Pad(0, 0));
    EXPECT_EQ(StickFrames(), (std::vector<std::pair<uint32_t, uint32_t>>{{13, 38}}));
    input_testing::SetPadState(0, Pad(0, -20000, -20000));
    // Both axes are past the dead zone, and each posts its own key, the vertical one first. Their
    // releases below come in the same order.
    EXPECT_EQ(StickFrames(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 40}, {12, 37}}));
    input_testing::SetPadState(0, Pad());
    EXPECT_EQ(StickFrames(), (std::vector<std::pair<uint32_t, uint32_t>>{{13, 40}, {13, 37}}));
    // For the stick the page's key code and the event value are the same number, unlike the pad
    // buttons.
    EXPECT_EQ(page.keys, (std::vector<int32_t>{38, -38, 40, 37, -40, -37}));
}

TEST_F(UIFrame, AStickValueEqualToTheDeadZoneIsInside) {
    // 16384 lies exactly on the limit and 16385 one raw step beyond it, so the pair tells "greater
    // than" from "greater or equal". The first check needs this product to round to the same float
    // as the scaled stick value.
    engine->m_fStickDeadZone = 16384 * (1.0f / 32767.0f);
    input_testing::SetPadState(0, Pad(0, 16384));
    EXPECT_TRUE(StickFrames().empty());
    input_testing::SetPadState(0, Pad(0, 16385));
    EXPECT_EQ(StickFrames().size(), 1u);
}

TEST_F(UIFrame, KeysGoToTheTopNonEmptyInputStackUnlessRouted) {
    engine->GetInputStack(0)->PushPage(&stack0, 1, 0);
    engine->GetInputStack(2)->PushPage(&stack2, 1, 0);
    input_testing::SetPadState(0, Pad(XINPUT_GAMEPAD_X));
    Frame();
    // Stacks 0 and 2 both hold a page, and the one with the higher index takes the key alone.
    EXPECT_TRUE(stack0.keys.empty());
    EXPECT_EQ(stack2.keys, (std::vector<int32_t>{769}));

    // With routing on, the flag of each stack decides and its position no longer matters. It is
    // switched while X is held, so stack 2 keeps a press without a release and stack 0 gets a
    // release without a press.
    engine->m_ucInputRouting = 1;
    engine->m_aucInputRouting[0] = 1;
    engine->m_aucInputRouting[2] = 0;
    input_testing::SetPadState(0, Pad());
    Frame();
    EXPECT_EQ(stack0.keys, (std::vector<int32_t>{-769}));
    EXPECT_EQ(stack2.keys, (std::vector<int32_t>{769}));
    EXPECT_EQ(Events().size(), 1u) << "one event whatever the stacks did";
}

TEST_F(UIFrame, ThePointerIsClampedToTheScreenAndScaledToTheDesignSize) {
    engine->GetDisplayStack(0)->PushPage(&page, 1, 0);
    GUI_fn_vSetViewRect(1280, 720, 0, 0);
    input_testing::MoveMouse(2000, 3000);
    Frame();
    // The clamp includes the far edge: the position may be 1280 itself, not just 1279.
    EXPECT_EQ(engine->m_auwPointer[0], 1280);
    EXPECT_EQ(engine->m_auwPointer[1], 720);
    // Fetched once and read again after the next frame, so the stack must keep the pointer at the
    // same address and update it in place.
    const quarn::PagePointer* pointer = engine->GetDisplayStack(0)->GetPointer(0);
    // The design size is 640 by 480, so x is 1280 x 640 / 1280 = 640 and y is 720 x 480 / 720 =
    // 480.
    EXPECT_EQ(pointer->m_sX, 640);
    EXPECT_EQ(pointer->m_sY, 480);
    EXPECT_TRUE(engine->GetDisplayStack(2)->IsPointerSlot(0)) << "switched on for every display stack";
    // Motion is relative: y goes from 720 to 703, while x falls far below zero and stops at 0.
    input_testing::MoveMouse(-5000, -17);
    Frame();
    EXPECT_EQ(engine->m_auwPointer[0], 0);
    EXPECT_EQ(engine->m_auwPointer[1], 703);
    EXPECT_EQ(pointer->m_sY, 468) << "703 x 480 / 720, towards zero";
    // The largest motions a device can report clamp as well.
    input_testing::MoveMouse(INT32_MAX, INT32_MAX);
    // The pointer stands at (0, 703). 703 plus INT32_MAX does not fit a signed 32-bit integer, so
    // a plain sum could wrap to a negative value and clamp to 0 instead of 720.
    Frame();
    EXPECT_EQ(engine->m_auwPointer[0], 1280);
    EXPECT_EQ(engine->m_auwPointer[1], 720);
    input_testing::MoveMouse(INT32_MIN, INT32_MIN);
    Frame();
    EXPECT_EQ(engine->m_auwPointer[0], 0);
    EXPECT_EQ(engine->m_auwPointer[1], 0);
}

TEST_F(UIFrame, AHeldMouseButtonPressesEveryFrame) {
    engine->GetInputStack(1)->PushPage(&page, 1, 0);
    input_testing::SetMouseButton(0, true);
    for (int i = 0; i < 3; ++i) {
        Frame();
        // Unlike a pad button, a held mouse button posts its press again each frame. Its event
        // looks just like that of pad button A, kind 12 with value 47.
        EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 47}}));
    }
    EXPECT_EQ(page.presses, 3);
    input_testing::SetMouseButton(0, false);
    Frame();
    EXPECT_EQ(page.releases, 1);
    EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{13, 47}}));
}

TEST(UIFramePointer, TheResultFlagsGive47Or99) {
    struct Case {
        uint32_t flags, value;
    };
    // The value is 47 when bit 0 is set and bit 2 is clear, otherwise 99. Flags 3 show that bit 1
    // does not matter, and flags 5 that bit 2 wins over bit 0.
    for (const Case& c : {Case{1, 47}, Case{5, 99}, Case{0, 99}, Case{3, 47}, Case{4, 99}})
        EXPECT_EQ(GUI_fn_ulPointerEventValue(c.flags), c.value) << "flags " << c.flags;
}

// The draw clears depth and stencil before each display stack that holds a
// page, and leaves the colour alone.
TEST(UIFrameDraw, DepthAndStencilAreClearedOnlyBeforeStacksWithPages) {
    window_testing::Reset();
    d3d9_testing::Reset();
    HWND window = window_testing::CreatePlainWindow("UI", "Draw", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    // The draw clears stencil as well as depth, so the device needs a depth surface with stencil
    // bits.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    GDRV_cl_Driver driver{};
    driver.m_pstDevice = device;
    // The global points at a local variable, so it is set back to null before this test returns.
    GDRV_g_pstDriver = &driver;
    BAS_fn_vInitScratchArea();
    GUI_fn_vInitEngineBinding(false);
    GUI_g_stRunCounts = {};
    EngineZQV* engine = EngineZQV::Get();
    IDirect3DSurface9* depth = nullptr;
    // The call adds a reference to the surface, which is released at the end; otherwise the leak
    // report would not be empty.
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // The fill values differ from what the draw clears to, depth 1.0 and stencil 0, so a clear
    // that did not happen shows in the checks.
    auto fill = [&] { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF204060, 0.25f, 7); };

    fill();
    // Counting starts after the fill, because the fill calls Clear itself.
    d3d9_testing::ClearCallCounts();
    GUI_fn_vDrawPageStacks();
    EXPECT_EQ(d3d9_testing::CallCount("Clear"), 0u) << "no page: nothing cleared";
    EXPECT_EQ(GUI_g_stRunCounts.m_ulFramesDrawn, 0u);

    RecordingPage one, two;
    engine->GetDisplayStack(1)->PushPage(&one, 1, 0);
    engine->GetDisplayStack(2)->PushPage(&two, 1, 0);
    GUI_fn_vDrawPageStacks();
    // Stack 0 is empty, so two of the three display stacks cause a clear.
    EXPECT_EQ(d3d9_testing::CallCount("Clear"), 2u);
    EXPECT_FLOAT_EQ(d3d9_testing::ReadDepth(depth, 3, 3), 1.0f);
    EXPECT_EQ(d3d9_testing::ReadStencil(depth, 3, 3), 0u);
    // The mask drops the top byte, which carries no colour in an X8R8G8B8 buffer.
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 3, 3) & 0xFFFFFF, 0x204060u) << "colour untouched";
    // A draw counts once however many stacks took part, and the earlier draw without pages did not
    // count.
    EXPECT_EQ(GUI_g_stRunCounts.m_ulFramesDrawn, 1u);

    // The pages are locals, so they leave the stacks before they are destroyed. The engine goes
    // next, then the driver pointer, then the Direct3D objects; the leak report only makes sense
    // after the last Release.
    quarn::ClearPageStacks(-1, engine);
    GUI_fn_vDeleteEngineObject();
    GDRV_g_pstDriver = nullptr;
    depth->Release();
    device->Release();
    d3d->Release();
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
    d3d9_testing::Reset();
    window_testing::Reset();
}

}  // namespace
