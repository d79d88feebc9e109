#pragma once
// A renderer on the DirectSound layer's device with its options file in a
// folder of its own, errors and trace lines captured, and everything the
// renderer made checked to be gone at the end of each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/kit/Kit.h"

namespace rendererkit {

constexpr SND_tdstAudioFormat kStereo44 = {SND_k_ulKindPcm16, 2, 44100};
constexpr int64_t kTicksPerMs = 3'000'000;  // the fake clock's counts per millisecond

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        window_testing::SetMessageBoxPrinting(false);
        dsound_testing::Reset();
        SND_fn_vResetDS3DAlgorithm();
        window = window_testing::CreatePlainWindow("Renderer Test", "Sound", 0, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        m_root = std::filesystem::path(::testing::TempDir()) /
                 ("kolm_renderer_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_root);
        SND_fn_vSetSoftDirectory((m_root.string() + "/").c_str());
    }

    void TearDown() override {
        SND_fn_vStopDSRenderer(&renderer);
        EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
        SND_fn_vSetSoftDirectory("");
        std::filesystem::remove_all(m_root);
        dsound_testing::Reset();
        SND_fn_vResetDS3DAlgorithm();
        window_testing::Reset();
    }

    void Ini(const std::string& text) { std::ofstream(m_root / "VESK.INI") << text; }
    std::string IniText() const {
        std::ifstream in(m_root / "VESK.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A renderer whose ticks the test drives (no thread) unless asked.
    bool Create(bool thread = false, const SND_tdstAudioFormat& format = kStereo44) {
        return SND_fn_lCreateDSRenderer(format, window, &renderer, thread) == 0;
    }
    IDirectSound8* Device() const { return ZEZidar3E::GetDSObject(); }
    IDirectSoundBuffer* Secondary() const { return renderer->GetSecondaryBuffer(); }

    bool ErrorsContain(const std::string& text) const { return capture.contains(DBG_k_Trace, text); }
    size_t TraceCount(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : capture.lines(DBG_k_Trace))
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    HWND window = nullptr;
    ZEZidar3E* renderer = nullptr;
    kit::DbgCapture capture;
    std::filesystem::path m_root;
};

}  // namespace rendererkit
