#pragma once
// Resources of every kind loaded through the resource layer's own loader (the
// core's service entry) in an atomic project, on the voice manager and the
// DirectSound renderer of the voices' kit, with the resource voice table and
// the theme stream list started as the engine's start leaves them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/events/detail/SND_Containers.h"
#include "sound/events/detail/SND_Resources.h"
#include "sound/events/detail/SND_Themes.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/SoundCoreKit.h"
#include "tests/sound/voices/VoicesTestKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace reskit {

namespace w = sndcorewrite;

inline CVoiceManager*& currentManager() {
    static CVoiceManager* s_pManager = nullptr;
    return s_pManager;
}

constexpr SND_tdstWaveMarkerTarget kNoTarget = {-1, 0};

class ResourcesTest : public voicekit::VoicesTest {
protected:
    void SetUp() override {
        VoicesTest::SetUp();
        if (realMixer) {
            // The renderer's own mixer thread on the real clock.
            kernel_testing::UseFakeClock(false);
            vm->SetMixerThread(true);
            ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
        }
        currentManager() = vm.get();
        SND_g_stCoreServices.m_pfnCreateVoiceManager = [] { return currentManager(); };
        SND_g_stCoreServices.m_pfnDestroyVoiceManager = [](CVoiceManager*) {};
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
        SND_g_stCoreServices.m_pfnUnloadResourceBlock = &SND_fn_vUnLoadResBinarySnd;
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
        SND_fn_vResetResourceVoices();
        SND_fn_vCreateThemeStreamList();
        // The theme list hears of its voices' parts as in the program (under
        // the tool lock, which the mixer thread holds when it reads them).
        {
            SND_ToolLock lock;
            SND_g_stCoreServices.m_pfnThemePartEnding = &SND_fn_bOnThemePartEnding;
            SND_g_stCoreServices.m_pfnThemePartStarted = &SND_fn_vOnThemePartStarted;
        }
        CRT_srand(7);
        // The table's first entry, from which a test reads the others.
        const SND_tdhResourceVoice h = SND_fn_pstAllocResourceVoice();
        table = SND_fn_pstResourceVoiceOf(h);
        SND_fn_vFreeResourceVoice(h);
        // The renderer's first tick writes its whole distance ahead at once;
        // the tests' voices start in the steady state that follows, where
        // each tick takes a tick's worth of what they play.
        if (!realMixer) tick(5);
    }
    void TearDown() override {
        {
            SND_ToolLock lock;
            SND_g_stCoreServices.m_pfnThemePartEnding = SND_k_stDefaultCoreServices.m_pfnThemePartEnding;
            SND_g_stCoreServices.m_pfnThemePartStarted = SND_k_stDefaultCoreServices.m_pfnThemePartStarted;
        }
        SND_fn_vDestroyThemeStreamList();
        SND_fn_vResetResourceVoices();
        EXPECT_EQ(SND_fn_ulCountSequenceVoices(), 0u);
        for (SNDObjectHandle& h : held) h.Unload();
        held.clear();
        for (SNDObjectHandle& h : loaded) h.Unload();
        loaded.clear();
        project.reset();
        SND_fn_vDestroyVoiceManager();
        currentManager() = nullptr;
        VoicesTest::TearDown();
    }

    uint32_t newId() { return 0x20001000u + resourceCount++; }
    // Loads a resource body; its object-table index (0 when the load failed).
    uint32_t load(const std::vector<uint8_t>& body) {
        const uint32_t id = SND_fn_ulBlockWord(body.data(), 0);
        const std::vector<uint8_t> rec = w::bao(w::kResource, body);
        held.push_back(fresh->manager->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return held.back().GetObjectPtr() ? held.back().GetIndex() : 0;
    }
    uint32_t idOf(uint32_t index) { return SND_fn_ulBlockWord(SND_fn_pstGetBlockResource(index), 0); }
    uint32_t silence(float seconds, int32_t volume = 0) { return load(w::silenceBody(newId(), seconds, volume)); }
    // A software sample of a sine through the real loader.
    uint32_t tone(double hz, float seconds, bool looping = false, bool notification = false) {
        const std::vector<int16_t> pcm = voicekit::sine(hz, 16000, 44100, uint32_t(44100 * seconds));
        w::SampleRecord r;
        r.id = newId();
        r.soundData = soundDataId(voicekit::bytesOf(pcm));
        r.attackBytes = uint32_t(pcm.size() * 2);
        r.looping = looping;
        r.notification = notification;
        r.notificationValue = 77;
        return load(w::sampleBody(r));
    }
    uint32_t soundDataId(const std::vector<uint8_t>& bytes) {
        const uint32_t id = 0x30000000u + 0x800 + resourceCount++;
        const std::vector<uint8_t> rec = w::bao(w::kSoundData, bytes);
        held.push_back(fresh->manager->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return id;
    }

    // The resource indexes that in-use entries play, in table order.
    std::vector<uint32_t> playing() const {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < SND_k_ulResourceVoiceCount; ++i)
            if (!table[i].ulFree) v.push_back(table[i].ulResource);
        return v;
    }
    bool isPlaying(uint32_t resource) const {
        for (uint32_t r : playing())
            if (r == resource) return true;
        return false;
    }

    static SND_tdhResourceVoice play(uint32_t resource, const _SoundParam& p = voicekit::params2D(),
                                     const SND_tdstMultiLayerParams* params = nullptr) {
        return SND_fn_lPlayResourceSnd(resource, -1, &p, 0, 0, params, nullptr);
    }

    // Set with startManager = false by a fixture's constructor.
    bool realMixer = false;
    std::unique_ptr<soundcorekit::AtomicProject> project;
    std::vector<SNDObjectHandle> held;
    _SND_tdstResourceVoice* table = nullptr;
    uint32_t resourceCount = 0;
};

}  // namespace reskit
