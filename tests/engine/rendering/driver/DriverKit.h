/*
 * Gives each driver test its own window, Direct3D 9 test state and settings path, and takes them
 * down again afterwards. SetUp stops short of creating the driver, so a test can first write
 * settings or arrange a failing call and then call create itself. TearDown destroys the driver
 * before it asks for the leak report, because whatever the driver still held would count as
 * leaked.
 */
#pragma once
// A headless window, the default adapter, a settings file of the test's own
// and the driver destroyed (with nothing of the device left alive) at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace driverkit {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        d3d9_testing::Reset();
        window = window_testing::CreatePlainWindow("GDRV Test", "Driver", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
        ASSERT_NE(window, nullptr);
        SetFocus(window);
        // The seed can repeat between runs, so a folder of the same name may remain from an
        // earlier one; it is removed before use.
        folder = std::filesystem::temp_directory_path() /
                 ("kolm_gdrv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        settingsPath = (folder / "Valdren.ini").string();
        GDRV_fn_vSetSettingsPath(settingsPath.c_str());
    }
    void TearDown() override {
        GDRV_fn_vDestroyDriver();
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
        GDRV_fn_vSetSettingsPath(nullptr);
        std::filesystem::remove_all(folder);
        d3d9_testing::Reset();
        window_testing::Reset();
    }
    void writeSettings(const std::string& text) {
        // Replaces the whole file. The temporary stream closes at the end of the statement, so the
        // text is on disk when this returns, and binary mode keeps its line endings unchanged.
        std::ofstream(settingsPath, std::ios::binary) << text;
    }
    std::string readSettings() const {
        std::ifstream in(settingsPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool create(bool windowed = true, uint32_t width = 800, uint32_t height = 600) {
        return GDRV_fn_bCreateDriver(window, windowed ? 1 : 0, width, height);
    }

    HWND window = nullptr;
    std::filesystem::path folder;
    std::string settingsPath;
};

}  // namespace driverkit
