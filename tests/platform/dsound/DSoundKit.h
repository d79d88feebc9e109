#pragma once
// A window, a sound device on the fake clock and the buffers a test makes,
// released again at the end of each test with a check that nothing is left
// alive. Time moves in whole milliseconds so that cursors land exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"

namespace dsoundkit {

inline WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits = 16) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

inline DSBUFFERDESC Desc(DWORD flags, DWORD bytes, WAVEFORMATEX* format, const GUID& algorithm = GUID_NULL) {
    return DSBUFFERDESC{sizeof(DSBUFFERDESC), flags, bytes, 0, format, algorithm};
}

constexpr DWORD kAllControls2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
constexpr DWORD k400msStereo = 70560;  // 44100 Hz, 16-bit stereo
constexpr int64_t kTicksPerMs = 3'000'000;  // the fake clock's 3,000,000,000 per second

class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        dsound_testing::Reset();
        kernel_testing::UseFakeClock(true);
        window = window_testing::CreatePlainWindow("DSound Test", "Sound", 0, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->Release();
        held.clear();
        if (device) device->Release();
        device = nullptr;
        EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
        dsound_testing::Reset();
        kernel_testing::UseFakeClock(false);
        window_testing::Reset();
    }

    // The clock moves on by whole milliseconds.
    void AdvanceMs(int64_t ms) {
        ticks += ms * kTicksPerMs;
        kernel_testing::SetPerformanceCounter(ticks);
    }

    // The device at the priority level, made through the EAX entry or not.
    void Open(bool throughEax = false) {
        const HRESULT hr = throughEax ? EAX_DirectSoundCreate8(nullptr, &device, nullptr)
                                      : DirectSoundCreate8(nullptr, &device, nullptr);
        ASSERT_EQ(hr, DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    }

    // A buffer the fixture releases.
    IDirectSoundBuffer8* Make(DWORD flags, DWORD bytes, WAVEFORMATEX format) {
        DSBUFFERDESC desc = Desc(flags, bytes, &format);
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreateSoundBuffer(&desc, &buffer, nullptr)));
        if (!buffer) return nullptr;
        held.push_back(buffer);
        return Query<IDirectSoundBuffer8>(buffer, IID_IDirectSoundBuffer8);
    }

    // A view the fixture releases; null when the object does not offer it.
    template <typename T>
    T* Query(IUnknown* object, REFIID iid) {
        void* view = nullptr;
        if (object->QueryInterface(iid, &view) != DS_OK) return nullptr;
        held.push_back(static_cast<IUnknown*>(static_cast<T*>(view)));
        return static_cast<T*>(view);
    }

    // Fills the whole buffer through a lock.
    static void Fill(IDirectSoundBuffer* buffer, const std::vector<BYTE>& bytes) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        ASSERT_EQ(buffer->Lock(0, static_cast<DWORD>(bytes.size()), &first, &firstBytes, &second, &secondBytes, 0),
                  DS_OK);
        ASSERT_EQ(firstBytes, bytes.size());
        std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(first));
        ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    }

    // 16-bit samples as bytes.
    static std::vector<BYTE> Samples(const std::vector<int16_t>& samples) {
        std::vector<BYTE> bytes;
        for (int16_t s : samples) {
            bytes.push_back(static_cast<BYTE>(s));
            bytes.push_back(static_cast<BYTE>(static_cast<uint16_t>(s) >> 8));
        }
        return bytes;
    }
    static std::vector<BYTE> Constant(size_t samples, int16_t value) {
        return Samples(std::vector<int16_t>(samples, value));
    }

    std::pair<DWORD, DWORD> Cursors(IDirectSoundBuffer* buffer) {
        DWORD play = 0xFFFFFFFF, write = 0xFFFFFFFF;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        return {play, write};
    }

    DWORD Status(IDirectSoundBuffer* buffer) {
        DWORD status = 0xFFFFFFFF;
        EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
        return status;
    }

    HWND window = nullptr;
    IDirectSound8* device = nullptr;
    std::vector<IUnknown*> held;
    int64_t ticks = 0;
};

}  // namespace dsoundkit
