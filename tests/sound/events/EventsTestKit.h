#pragma once
// The sound event layer on the voice manager, the DirectSound renderer and
// the DirectSound layer's device: the layer's tables (types, microphones,
// requests) started as engine start leaves them, the object manager's
// voice-manager accessor answering the fixture's voice manager, events
// written as the loader reads them, and the trace of error reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Types.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/kit/Kit.h"
#include "tests/sound/voices/VoicesTestKit.h"

namespace eventskit {

inline CVoiceManager*& fixtureManager() {
    static CVoiceManager* s_pManager = nullptr;
    return s_pManager;
}

// An event block of a kind, words set by byte offset; initialised unless
// told otherwise (the loader sets the flag when its references resolve).
struct EventSpec {
    EventSpec(uint32_t k, std::vector<std::pair<uint32_t, uint32_t>> w = {}, std::vector<uint8_t> d = {})
        : kind(k), words(std::move(w)), data(std::move(d)) {}
    uint32_t kind;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<uint8_t> data;
};

class EventsTest : public voicekit::VoicesTest {
protected:
    void SetUp() override {
        VoicesTest::SetUp();
        fixtureManager() = vm.get();
        SND_g_stCoreServices.m_pfnCreateVoiceManager = [] { return fixtureManager(); };
        SND_g_stCoreServices.m_pfnDestroyVoiceManager = [](CVoiceManager*) {};
        SND_fn_vInitTimer();
        SND_fn_vInitSoundObjectTypes();
        SND_fn_vInitMicros();
        SND_fn_vInitRequests();
    }
    void TearDown() override {
        SND_fn_vDesInitRequests();
        SND_fn_vKillAllMicros();
        SND_fn_vDesInitSoundObjectTypes();
        SND_fn_vFreeVolumeLines();
        SND_fn_vDestroyVoiceManager();
        fixtureManager() = nullptr;
        VoicesTest::TearDown();
    }

    // A loaded event; its references (resource at 8, events at 8, 12, 16 by
    // kind) are atomic ids the loader resolves.
    SND_tdhEventRef event(const EventSpec& desc) {
        sndcorewrite::Block b = sndcorewrite::eventBlock(desc.kind);
        const uint32_t id = sndcorewrite::kEvent + nextId++;
        b.word(SND_k_ulEventEditorId, id);
        // References the test leaves out name nothing.
        switch (desc.kind) {
            case 1: case 2: case 5: case 6: case 7: case 9: b.word(8, sndcorewrite::kNone); break;
            case 4: b.word(8, sndcorewrite::kNone).word(12, sndcorewrite::kNone); break;
            case 11: b.word(16, sndcorewrite::kNone); break;
            default: break;
        }
        for (const auto& [offset, value] : desc.words) b.word(offset, value);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b, desc.data));
        loaded.push_back(fresh->manager->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return SND_tdhEventRef(loaded.back().GetIndex());
    }
    // The atomic id of a loaded event (what other events name it by).
    static uint32_t idOf(const SND_tdhEventRef& h) { return h.GetId(); }

    // Advances the fake clock (the sound timers follow it at each synchro).
    static void advance(double seconds) {
        kernel_testing::AdvanceClock(seconds);
        SND_fn_vSynchroTimer();
    }

    kit::DbgCapture trace;
    bool reported(const std::string& text) const { return trace.contains(DBG_k_Trace, text); }
};

// A type whose callbacks answer what the test stores in it.
struct ScriptedObject {
    _SND_tdstVectorFloat position{0, 0, 0};
    _SND_tdstVectorFloat velocity{0, 0, 0};
    int32_t switchValue = 0;
    bool alive = true;
};

}  // namespace eventskit
