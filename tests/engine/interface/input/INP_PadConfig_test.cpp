// The per-port configuration of DirectInput devices in Kolm.ini.
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;

// Each button and axis makes one position on the device and each hat makes four, so 12 buttons, 1
// hat and 4 axes give 20 positions.
GUID AddConfiguredGamepad(DWORD buttons, DWORD hats, DWORD axes) {
    input_testing::DeviceScript script;
    script.buttons = buttons;
    script.hats = hats;
    script.axes = axes;
    return input_testing::AddDevice(script);
}

// The cast is unchecked: use it only for a port that holds a DirectInput device, not an XInput
// pad. An empty port still comes back as null.
INP_cl_Device_DPC* PadController(uint32_t port) {
    return static_cast<INP_cl_Device_DPC*>(INP_g_poInputManager->GetPortDevice(port));
}

// Writes to the Kolm.ini in the current folder, so it relies on the fixture having switched to its
// temporary one. Entries not listed stay as they are in the file. A running device does not notice
// the change: call this before Start, or read the configuration again afterwards.
void SetEntries(InputTest* test, uint32_t port, const std::vector<std::pair<const char*, const char*>>& remap,
                const std::vector<std::pair<const char*, const char*>>& invert, const char* count) {
    char device[64], remapped[64], inverted[64];
    std::snprintf(device, sizeof device, "Device Configuration on Port %u", port);
    std::snprintf(remapped, sizeof remapped, "Remapped Entries on Port %u", port);
    std::snprintf(inverted, sizeof inverted, "Inverted Entries on Port %u", port);
    WritePrivateProfileStringA(device, "Entry_Count", count, ".\\Kolm.ini");
    for (const auto& e : remap) WritePrivateProfileStringA(remapped, e.first, e.second, ".\\Kolm.ini");
    for (const auto& e : invert) WritePrivateProfileStringA(inverted, e.first, e.second, ".\\Kolm.ini");
    (void)test;
}

TEST_F(InputTest, AFreshFileGetsTwentyIdentityEntriesForThePadsPort) {
    input_testing::ClearDevices();
    const GUID pad = AddConfiguredGamepad(12, 1, 4);
    Start();
    Frame();
    EXPECT_EQ(Ini("Device Configuration on Port 0", "Entry_Count"), "20");
    for (int i = 0; i < 20; ++i) {
        const std::string key = "Entry_" + std::to_string(i);
        EXPECT_EQ(Ini("Remapped Entries on Port 0", key.c_str()), std::to_string(i));
        EXPECT_EQ(Ini("Inverted Entries on Port 0", key.c_str()), "0");
    }
    EXPECT_EQ(Ini("Device Configuration on Port 4", "Entry_Count"), "<none>") << "no keyboard here";
    // The event flag is needed for the event count checked at the end.
    Port(0)->SetFlags(INP_k_EventFlag, 0);   // as the AI natives do
    input_testing::SetButton(pad, 3, 0x80);
    Frame();
    EXPECT_TRUE(INP_fn_bJustPressed(0, 3)) << "the pad works unchanged";
    EXPECT_EQ(INP_g_poInputManager->GetInputCount(2), 1u);
}

TEST_F(InputTest, KeyboardRemappedSoThatDPadUpReadsTheBackKey) {
    // The identity entries are written first so that Entry_5 still says 5 after Entry_0 is changed
    // to 5. The sections are those of port 4 although the keyboard sits on port 0.
    INP_fn_vWritePadConfig(4);
    SetEntries(this, 4, {{"Entry_0", "5"}}, {}, "20");
    Start();
    Frame();   // keyboard and mouse share the sections of port 4
    Port(0)->SetFlags(INP_k_EventFlag, 0);
    input_testing::SetKey(0x0E, true);   // Back feeds position 5
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 0));
    EXPECT_TRUE(INP_fn_bIsDown(0, 5)) << "logical 5 keeps its own entry";
    // Logical 0 and 5 share one input object, which can carry only one index. It keeps the lower
    // one, so a single press posts one word, under index 0, and not two.
    EXPECT_EQ(Port(0)->GetInput(0), Port(0)->GetInput(5));
    EXPECT_EQ(Port(0)->GetInput(5)->m_ucIndex, 0) << "the first entry naming the position";
    const std::vector<uint32_t> buttons = Events(1);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0] & 0xFF, 0u) << "posted under its logical index";
}

TEST_F(InputTest, AnEntryCountOfThreeMapsThreeIndexesAndTheRestDirectly) {
    input_testing::ClearDevices();
    const GUID stick = AddConfiguredGamepad(10, 1, 0);
    // The three entries swap positions 0 and 2. Logical indexes from 3 up lie past the count and
    // go straight to the position of the same number.
    SetEntries(this, 0, {{"Entry_0", "2"}, {"Entry_1", "1"}, {"Entry_2", "0"}}, {}, "3");
    Start();
    Frame();
    INP_cl_Device_DPC* device = PadController(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetPositionCount(), 14u);
    EXPECT_EQ(device->m_ucInputCount, 3) << "only the mapped ones count";
    EXPECT_EQ(device->GetInput(0), device->GetInputAt(2));
    EXPECT_EQ(device->GetInput(7), device->GetInputAt(7));
    // 255 marks a position that no entry names. It can still be queried, but it posts no events.
    EXPECT_EQ(device->GetInputAt(7)->m_ucIndex, 255);
    device->SetFlags(INP_k_EventFlag, 0);
    for (DWORD b = 0; b < 10; ++b) input_testing::SetButton(stick, b, 0x80);
    Frame();
    // All ten buttons went down, yet only positions 0 to 2 are mapped, so three words arrive.
    EXPECT_EQ(INP_g_poInputManager->GetInputCount(2), 3u) << "only the mapped inputs post";
    EXPECT_TRUE(INP_fn_bIsDown(0, 9));
}

TEST_F(InputTest, InvertedInputsReadTheOtherWay) {
    input_testing::ClearDevices();
    const GUID stick = AddConfiguredGamepad(1, 0, 1);
    // The device starts with two positions, a button and an axis; the third entry waits for the
    // trigger added below. An inversion value of 7 works like 1, because it is enough that the low
    // byte is not zero.
    SetEntries(this, 0, {{"Entry_0", "0"}, {"Entry_1", "1"}, {"Entry_2", "2"}}, {{"Entry_0", "1"}, {"Entry_1", "7"}}, "3");
    Start();
    Frame();
    INP_cl_Device_DPC* device = PadController(0);
    ASSERT_NE(device, nullptr);
    input_testing::SetAxis(stick, 0, 0);
    Frame();
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 1), 1.0f) << "an inverted axis at raw 0";
    EXPECT_TRUE(INP_fn_bIsDown(0, 0)) << "an inverted button at rest is pressed";
    // An inverted trigger at rest reads 255.
    INP_cl_AnalogButtonInput* trigger = new INP_cl_AnalogButtonInput;
    device->AddInput(trigger);
    ASSERT_EQ(trigger->m_ucIndex, 2);
    SetEntries(this, 0, {}, {{"Entry_2", "1"}}, "3");
    // The inversion of entry 2 was written after the device had read its configuration, so it
    // takes effect only with this second read. The raw 0 then becomes 255 - 0 = 255.
    INP_fn_bReadPadConfig(device, 0);
    const uint8_t rest = 0;
    device->SetRawValue(&rest, 2);
    EXPECT_EQ(trigger->m_ucValue, 255);
}

TEST_F(InputTest, ValuesUseTheirLowByteAndTextReadsAsZero) {
    input_testing::ClearDevices();
    AddConfiguredGamepad(2, 0, 0);
    SetEntries(this, 0, {{"Entry_0", "abc"}, {"Entry_1", "999"}, {"Entry_2", "-5"}, {"Entry_3", "256"}},
               {{"Entry_0", "256"}, {"Entry_1", "x"}, {"Entry_2", "-1"}}, "260");
    Start();
    Frame();
    INP_cl_Device_DPC* device = PadController(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(BAS_fn_ulGetCount(&device->m_stRemap), 4u) << "260 counts as 4";
    // Only the low byte of each number survives: 999 - 3 * 256 = 231, -5 becomes 251 and 256
    // becomes 0. Inversions are then reduced to 0 or 1, so -1, whose low byte is 255, is stored as
    // 1.
    const uint8_t remap[] = {0, 231, 251, 0};
    const uint8_t invert[] = {0, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(*BAS_fn_pGetElement(&device->m_stRemap, i), remap[i]) << i;
        EXPECT_EQ(*BAS_fn_pGetElement(&device->m_stInvert, i), invert[i]) << i;
    }
    // Logical 1 names position 231, which the device lacks.
    EXPECT_EQ(device->GetInput(1), nullptr);
    // A logical index without an input reads as not down, so a bad entry in the file disables one
    // control and nothing else.
    EXPECT_FALSE(INP_fn_bIsDown(0, 1));
}

TEST_F(InputTest, AnEntryCountOfZeroLeavesPositionsUnmappedAndSilent) {
    input_testing::ClearDevices();
    const GUID stick = AddConfiguredGamepad(4, 0, 0);
    SetEntries(this, 0, {}, {}, "0");
    Start();
    Frame();
    INP_cl_Device_DPC* device = PadController(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_ucInputCount, 0);
    input_testing::SetButton(stick, 2, 0x80);
    Frame();
    // With a count of 0 each index lies past the end of the table, so logical 2 reads position 2
    // directly.
    EXPECT_TRUE(INP_fn_bIsDown(0, 2));
    EXPECT_EQ(INP_g_poInputManager->GetInputCount(2), 0u);
}

}  // namespace
