// Creates a keyboard, a mouse and a gamepad over an arbitrary Kolm.ini: the
// key configuration and the pad-port readers take whatever the file holds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/detail/INP_InputManager.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"
#include "tests/kit/FuzzKit.h"

namespace {

std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// A folder of this run's own, made the current one (the engine reads
// ".\\Kolm.ini"), and removed when the program ends.
struct RunFolder {
    RunFolder()
        : path(std::filesystem::temp_directory_path() / ("kolm-fuzz-input-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path);
        SetCurrentDirectoryA(path.c_str());
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const std::filesystem::path& Folder() {
    static const RunFolder folder;
    return folder.path;
}

// A complete file as a first run writes it, padded so that its size picks
// the device kind wanted (size % 3).
std::vector<uint8_t> FullFile(size_t kind) {
    std::string text = "[KeyConfig]\r\n";
    const char* keys[][2] = {{"DPad_Up", "Num8"}, {"Start", "Return"}, {"RightThumb", "Mouse_B2"},
                             {"LeftJoyLeft", "A"}, {"LeftJoyRight", "D"}, {"RightJoyLeft", "Mouse_XAxis"}};
    for (const auto& k : keys) text += std::string(k[0]) + "=" + k[1] + "\r\n";
    for (int port : {0, 4}) {
        const std::string n = std::to_string(port);
        text += "[Device Configuration on Port " + n + "]\r\nEntry_Count=20\r\n";
        text += "[Remapped Entries on Port " + n + "]\r\n";
        for (int i = 0; i < 20; ++i) text += "Entry_" + std::to_string(i) + "=" + std::to_string(19 - i) + "\r\n";
        text += "[Inverted Entries on Port " + n + "]\r\n";
        for (int i = 0; i < 20; ++i) text += "Entry_" + std::to_string(i) + "=" + std::to_string(i % 2) + "\r\n";
    }
    while (text.size() % 3 != kind) text += ";";
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {
        Text("[Device Configuration on Port 0]\r\nEntry_Count=255\r\n[Remapped Entries on Port 0]\r\nEntry_0=999\r\n"
             "Entry_1=-5\r\nEntry_2=abc\r\n[Inverted Entries on Port 0]\r\nEntry_0=1\r\n"),
        Text("[KeyConfig\nDPad_Up=\"Num8\nStart = 'Return'\n[[x]]\n=\n"),
        FullFile(0),
        FullFile(1),
        FullFile(2),
    };
}

// One device per input, in turn by the input's size: each creation reads (and
// on a missing section writes) dozens of profile entries, and the three
// together would make the run several times longer for no more coverage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path ini = Folder() / "Kolm.ini";
    if (FILE* f = std::fopen(ini.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    input_testing::Reset();
    input_testing::ClearDevices();
    input_testing::DeviceScript script;
    switch (size % 3) {
        case 0:
            script.instance = GUID_SysKeyboard;
            script.devType = DI8DEVTYPE_KEYBOARD | (0x04u << 8);
            script.buttons = 256;
            break;
        case 1:
            script.instance = GUID_SysMouse;
            script.devType = DI8DEVTYPE_MOUSE | (0x02u << 8);
            script.buttons = 8;
            script.axes = 3;
            break;
        default:
            script.buttons = 12;
            script.hats = 1;
            script.axes = 4;
            break;
    }
    const GUID device = input_testing::AddDevice(script);
    if (!TIM_g_pstTimer) TIM_fn_vInitModule();
    INP_fn_vStartInput(nullptr);
    INP_fn_vUpdateFrame(0.016f);   // the rescan makes the device
    input_testing::SetKey(device, 0x48, true);
    input_testing::MoveMouse(static_cast<LONG>(size % 100), -static_cast<LONG>(size % 7), 0, device);
    input_testing::SetButton(device, 0, 0x80);
    input_testing::SetAxis(device, 1, 0);
    INP_fn_vUpdateFrame(0.016f);
    for (uint32_t port = 0; port < 5; ++port)
        for (uint32_t input = 0; input < 24; ++input) INP_fn_fGetValue(port, input);
    INP_fn_vStopInput();
    return 0;
}
