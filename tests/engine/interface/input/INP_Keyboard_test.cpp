// The keyboard and mouse through the key configuration, key names and the
// layout group.
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;

// These are keyboard scan codes, the same numbers the key name functions use: 0x39 is "Space" in
// the KeyNames test below.
constexpr BYTE kKeyA = 0x1E, kKeyD = 0x20, kKeyNum8 = 0x48, kKeySpace = 0x39;

TEST_F(InputTest, AFreshIniGetsTheKeyboardDefaultsAndDPadUpWorksInTheSameRun) {
    Start();
    Frame();
    // For the first sixteen rows the row number is also the input index that the queries take:
    // RightThumb is row 7 and LeftShoulder row 14. After them come stick directions, where two
    // rows share one axis, so LeftJoyLeft and LeftJoyRight both drive input 16.
    const char* expected[][2] = {{"DPad_Up", "Num8"},         {"DPad_Down", "Num2"},        {"DPad_Left", "Num4"},
                                 {"DPad_Right", "Num6"},      {"Start", "Return"},          {"Back", "Back"},
                                 {"LeftThumb", "LeftShift"},  {"RightThumb", "RightShift"}, {"A", "L"},
                                 {"B", "M"},                  {"X", "K"},                   {"Y", "O"},
                                 {"LeftTrigger", "LeftAlt"},  {"RightTrigger", "RightAlt"}, {"LeftShoulder", "Space"},
                                 {"RightShoulder", "RightControl"}, {"LeftJoyLeft", "A"},   {"LeftJoyRight", "D"},
                                 {"LeftJoyUp", "W"},          {"LeftJoyDown", "S"},         {"RightJoyLeft", "Left"},
                                 {"RightJoyRight", "Right"},  {"RightJoyUp", "Up"},         {"RightJoyDown", "Down"}};
    for (const auto& e : expected) EXPECT_EQ(Ini("KeyConfig", e[0]), e[1]) << e[0];
    EXPECT_EQ(INP_g_alKeyboardMap[0], kKeyNum8) << "bound on the first run";
    // The mouse then finds key names only: no button bound.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(INP_g_alMouseMap[i], 0) << i;
    // The key goes down only after the first frame has written and bound the defaults, so the next
    // frame sees a change and reports it as just pressed.
    input_testing::SetKey(kKeyNum8, true);
    Frame();
    EXPECT_TRUE(INP_fn_bJustPressed(0, 0));
}

TEST_F(InputTest, HoldingAAndDGivesLeftStickMinusOne) {
    Start();
    Frame();
    input_testing::SetKey(kKeyA, true);
    input_testing::SetKey(kKeyD, true);
    Frame();
    EXPECT_EQ(INP_fn_fGetValue(0, 16), -1.0f);
    // D was never released, so letting go of A swings the axis from -1 straight to +1. While both
    // are held, the left key wins.
    input_testing::SetKey(kKeyA, false);
    Frame();
    EXPECT_EQ(INP_fn_fGetValue(0, 16), 1.0f);
}

TEST_F(InputTest, MouseCountsPushTheRightStickOfTheKeyboard) {
    Start();
    Frame();
    const struct {
        LONG dx, dy;
        // At the default sensitivity of 15 one count is worth 697 of 32767, so 10 counts give 6970
        // / 32767 = 0.2127. The value stops at 47 counts (32759 / 32767 = 0.99976), which is why
        // 100 counts give no more. Vertical counts change sign: -20 reads as about +0.425. The
        // last row shows that the stick returns to the centre in a frame without motion.
        float x, y;
    } cases[] = {{10, 0, 0.2127f, 0.0f}, {100, 0, 0.99976f, 0.0f}, {-47, -20, -0.99976f, 20 * 697 / 32767.0f}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        input_testing::MoveMouse(c.dx, c.dy);
        Frame();
        EXPECT_NEAR(INP_fn_fGetValue(0, 18), c.x, 1e-4f) << c.dx;
        EXPECT_NEAR(INP_fn_fGetValue(0, 19), c.y, 1e-4f) << c.dy;
    }
    EXPECT_EQ(INP_g_ucMouseSensitivity, 15);
}

TEST_F(InputTest, KeysAreIgnoredWhileAnotherWindowHasTheFocus) {
    Start();
    Frame();
    HWND other = window_testing::CreatePlainWindow("Other", "other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    SetFocus(other);
    input_testing::SetKey(kKeySpace, true);
    Frame();
    EXPECT_FALSE(INP_fn_bIsDown(0, 14));
    SetFocus(nullptr);   // back to the application (no window in these tests)
    // The key has been down since before the focus came back, so no new key change announces it.
    // The test signals the keyboard itself before the next frame.
    input_testing::SignalDevice(GUID_SysKeyboard);
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 14));
}

TEST_F(InputTest, RightThumbOnMouseButtonTwoBindsTheMouseAndLeavesTheKeyboard) {
    // The defaults are written before the single override, so the section is complete when input
    // starts and only RightThumb differs from it.
    INP_fn_vWriteKeyboardKeyConfig();
    SetIni("KeyConfig", "RightThumb", "Mouse_B2");
    Start();
    Frame();
    // Mouse button codes lie four above the button's number: Mouse_B2 is stored as 6, and the
    // mapping getter gives back 2.
    EXPECT_EQ(INP_g_alMouseMap[7], 6);
    EXPECT_EQ(INP_g_alKeyboardMap[7], 0) << "not a key name: the keyboard's entry stays";
    EXPECT_EQ(INP_fn_bGetMouseMapping(7), 2);
    input_testing::SetMouseButton(2, true);
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 7)) << "the mouse feeds the keyboard's input 7";
}

TEST_F(InputTest, MappingTablesRefuseControlsAbove23) {
    // The last argument picks the table: 1 is the main map, 0 the alternative one. The returned 3
    // means success and is not the control's index, since control 5 returns it too further down. A
    // refused control returns 0.
    EXPECT_EQ(INP_fn_bSetKeyboardMapping(3, 0x39, 1), 3u);
    EXPECT_EQ(INP_fn_bGetKeyboardMapping(3, 1), 0x39);
    EXPECT_EQ(INP_fn_bSetKeyboardMapping(3, 0x10, 0), 3u);
    EXPECT_EQ(INP_g_alKeyboardMapAlt[3], 0x10);
    EXPECT_EQ(INP_fn_lGetKeyboardCode(3), 0x39);
    EXPECT_EQ(INP_fn_bSetKeyboardMapping(24, 1, 1), 0u);
    EXPECT_EQ(INP_fn_bGetKeyboardMapping(24, 1), 0);
    EXPECT_EQ(INP_fn_bSetMouseMapping(24, 1), 0u);
    EXPECT_EQ(INP_fn_bSetMouseMapping(5, 1), 3u);
    // Button 1 is stored with the offset of four, so the code read back is 5. That it equals the
    // control's index here is a coincidence.
    EXPECT_EQ(INP_fn_lGetMouseCode(5), 5);
}

TEST(KeyNames, CodesAndNamesMatchBothWays) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {{1, "Escape"}, {0x0E, "Back"}, {0x39, "Space"}, {83, "Decimal"}, {0x57, "F11"}, {0x9D, "RightControl"},
                 {0xC8, "Up"},  {0xDD, "AppMenu"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(INP_fn_szGetKeyName(c.code), c.name);
        EXPECT_EQ(INP_fn_lFindKeyCode(c.name), static_cast<int32_t>(c.code));
    }
    EXPECT_STREQ(INP_fn_szGetKeyName(0), "");
    EXPECT_STREQ(INP_fn_szGetKeyName(0x54), "");
    EXPECT_EQ(INP_fn_lFindKeyCode("space"), -1) << "names match exactly";
    EXPECT_EQ(INP_fn_lFindKeyCode(""), -1);
    // Key names and mouse names are looked up separately, and a name from the other set gives -1.
    // Zero could not serve as the failure result, because it marks an unbound entry in the maps.
    EXPECT_EQ(INP_fn_lFindMouseCode("Mouse_B7"), 11);
    EXPECT_EQ(INP_fn_lFindMouseCode("A"), -1);
}

TEST(KeyboardLayout, LanguageGroupsOfTheDefaultInputLanguage) {
    const struct {
        uintptr_t layout;
        uint8_t group;
    } cases[] = {{0x0C0C0C0C, 1}, {0x04130413, 0}, {0x04090409, 0}, {0x08090809, 0}, {0x04070407, 2},
                 {0x14070407, 2}, {0x04100410, 3}, {0x500A500A, 4}, {0x540A540A, 0}, {0x04110411, 0}};
    for (const auto& c : cases) {
        input_testing::SetDefaultInputLanguage(c.layout);
        EXPECT_EQ(INP_fn_ucGetKeyboardLayoutGroup(), c.group) << std::hex << c.layout;
    }
    // This is a plain TEST without the fixture's TearDown, so it must put the scripted input
    // language back itself.
    input_testing::Reset();
}

}  // namespace
