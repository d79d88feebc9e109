// One device used from several threads on the real clock, as the renderer's
// mixer thread writes ahead while engine threads change volumes and 3D
// values and a test reads what was heard.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsoundkit::Desc;
using dsoundkit::Pcm;

class DSoundThreads : public dsoundkit::DSoundTest {};

TEST_F(DSoundThreads, WriterChangerAndReaderShareOneDevice) {
    kernel_testing::UseFakeClock(false);
    Open(true);
    DSBUFFERDESC primaryDesc = Desc(17, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    auto* listener = Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8);
    IDirectSoundBuffer8* mixBuffer = Make(33000, dsoundkit::k400msStereo, Pcm(2, 44100));
    IDirectSoundBuffer8* voice = Make(176 | DSBCAPS_LOCDEFER, 8820, Pcm(1, 22050));
    auto* spatial = Query<IDirectZaver3OBuffer8>(voice, IID_IDirectZaver3OBuffer8);
    auto* eax = Query<IKsPropertySet>(voice, IID_IKsPropertySet);
    ASSERT_TRUE(listener && mixBuffer && voice && spatial && eax);
    ASSERT_EQ(mixBuffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(voice->Play(0, 1, DSBPLAY_LOOPING), DS_OK);

    std::atomic<bool> stop{false};
    std::atomic<unsigned> written{0};
    // The mixer: writes 1024-byte blocks just ahead of the write cursor.
    std::thread writer([&] {
        DWORD next = 0;
        bool first = true;
        while (!stop.load()) {
            DWORD play = 0, write = 0;
            if (mixBuffer->GetCurrentPosition(&play, &write) != DS_OK) break;
            if (first) next = write, first = false;
            void* p1 = nullptr;
            void* p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            if (mixBuffer->Lock(next, 1024, &p1, &n1, &p2, &n2, 0) == DS_OK) {
                std::fill_n(static_cast<BYTE*>(p1), n1, BYTE{0x10});
                if (p2) std::fill_n(static_cast<BYTE*>(p2), n2, BYTE{0x10});
                mixBuffer->Unlock(p1, n1, p2, n2);
                next = (next + 1024) % dsoundkit::k400msStereo;
                written.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The engine: volumes, pans, 3D values, EAX blocks and commits.
    std::thread changer([&] {
        int i = 0;
        while (!stop.load()) {
            mixBuffer->SetVolume(-(i % 2000));
            mixBuffer->SetPan((i % 200) - 100);
            spatial->SetPosition(static_cast<float>(i % 10), 0, 1, DS3D_DEFERRED);
            spatial->SetMinDistance(1.0f + static_cast<float>(i % 3), DS3D_DEFERRED);
            LONG room = -(i % 10000);
            eax->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM, nullptr, 0, &room, sizeof room);
            listener->SetDopplerFactor(static_cast<float>(i % 10), DS3D_DEFERRED);
            listener->CommitDeferredSettings();
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The test: reads what was heard.
    std::thread reader([&] {
        while (!stop.load()) {
            const auto mix = dsound_testing::ReadMix(device);
            (void)mix;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // At least 300 ms of play, and enough blocks written however slowly a
    // loaded machine schedules the writer (bounded).
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300) ||
           (written.load() <= 10u && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.store(true);
    writer.join();
    changer.join();
    reader.join();

    EXPECT_GT(written.load(), 10u);
    // The written blocks lie in a looping buffer the device keeps playing: on
    // a loaded machine the cursor may not have reached them yet, so wait for
    // one more turn of the buffer (bounded) rather than for a race to end well.
    bool heard = false;
    size_t samples = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        const auto mix = dsound_testing::ReadMix(device);
        samples = mix.samples.size();
        for (int16_t s : mix.samples) heard = heard || s != 0;
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(samples, 44100u * 2 * 250 / 1000);
    EXPECT_TRUE(heard);
    EXPECT_GT(dsound_testing::Calls().Count("IDirectSoundBuffer8::Lock"), 10u);
}

}  // namespace
