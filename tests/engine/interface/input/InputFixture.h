#pragma once
// The input tests' machine: a fresh folder as the current one (so that each
// test starts without a Kolm.ini), the scripted PC of the input layer, the
// engine timer (its game time is the idle clock), and the input manager
// made and deleted as the base layer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/detail/HID_InputManager.h"
#include "engine/interface/input/detail/INP_ForceFeedback.h"
#include "engine/interface/input/detail/INP_DirectInput.h"
#include "engine/interface/input/detail/INP_InputManager.h"
#include "engine/interface/input/detail/INP_Keyboard.h"
#include "engine/interface/input/detail/INP_XInput.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window_testing.h"

namespace inputtest {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_testing::Reset();
        window_testing::Reset();
        char old[1024];
        GetCurrentDirectoryA(sizeof old, old);
        m_old = old;
        static int serial = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("kolm-input-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(m_dir);
        SetCurrentDirectoryA(m_dir.c_str());
        TIM_fn_vInitModule();
        TIM_g_pstTimer->m_dGameTime = 0.0;
        for (uint32_t i = 0; i < INP_k_PadControlCount; ++i)
            INP_g_alKeyboardMap[i] = INP_g_alKeyboardMapAlt[i] = INP_g_alMouseMap[i] = 0;
    }
    void TearDown() override {
        INP_fn_vStopInput();
        HID_fn_vDestroyInputManager();
        TIM_fn_vCloseModule();
        SetCurrentDirectoryA(m_old.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        input_testing::Reset();
        window_testing::Reset();
    }

    INP_cl_InputManager_PC* Start() {
        INP_fn_vStartInput(nullptr);
        return INP_g_poInputManager;
    }
    // One frame of input, the game clock advancing with it.
    void Frame(float dt = 0.016f) {
        TIM_g_pstTimer->m_dGameTime += dt;
        INP_fn_vUpdateFrame(dt);
    }
    std::string Ini(const char* section, const char* key) {
        char value[512];
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, ".\\Kolm.ini");
        return value;
    }
    void SetIni(const char* section, const char* key, const char* value) {
        WritePrivateProfileStringA(section, key, value, ".\\Kolm.ini");
    }
    INP_cl_Device* Port(uint32_t port) { return INP_g_poInputManager->GetPortDevice(port); }
    // Every word of an event list.
    std::vector<uint32_t> Events(uint32_t list) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < INP_g_poInputManager->GetInputCount(list + 1); ++i)
            words.push_back(INP_g_poInputManager->GetInput(i, list));
        return words;
    }

    std::string m_old;
    std::filesystem::path m_dir;
};

inline XINPUT_GAMEPAD Pad(WORD buttons = 0, SHORT lx = 0, SHORT ly = 0, BYTE lt = 0) {
    XINPUT_GAMEPAD g{};
    g.wButtons = buttons;
    g.sThumbLX = lx;
    g.sThumbLY = ly;
    g.bLeftTrigger = lt;
    return g;
}

constexpr uint32_t Word(uint32_t code, uint32_t port, uint32_t input = 0) { return code << 16 | port << 8 | input; }

}  // namespace inputtest
