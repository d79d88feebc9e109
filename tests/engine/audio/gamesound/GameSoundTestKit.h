#pragma once
// The game sound interface on the real sound engine and the platform's
// in-memory DirectSound: a test runs in a folder of its own (the program's
// folder: kolm.ini and the sound data folder Sound_Bin_PC\ lie there), with
// a loader context, the sound engine's service tables filled as the program
// fills them, the main window, and the sound module created. start() marks
// the manager data loaded and starts the interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/text/TXT.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/SND_Engine.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/spatial/VPSP.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/sound_writers/SoundWriters.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace gamesoundkit {

// The sound engine's core table as the program fills it.
inline SND_st_CoreServices coreServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    SND_fn_vFillVoiceServices(&t);
    SND_fn_vFillEffectServices(&t);
    SND_fn_vFillProjectTableServices(&t);
    SND_fn_vFillVolumetricServices(&t);
    t.m_pfnGetDSObject = SND_fn_pvGetDSObjectService;
    t.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
    t.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
    t.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    return t;
}
inline SND_st_EventServices eventServices() {
    SND_st_EventServices t{};
    SND_fn_vFillOcclusionServices(&t);
    t.m_pfnFixedStepClock = &TIM_fn_bFixedClockMs;
    return t;
}

// The project file: an atomic-mode project with nothing in it.
inline std::vector<uint8_t> projectFile() {
    return sndcorewrite::bao(sndcorewrite::kProject, sndcorewrite::projectBody(sndcorewrite::Project{}));
}

// A sound-data object of n bytes (the first bytes hold its .bao header).
inline std::vector<uint8_t> soundData(size_t n, uint8_t fill = 0x11) {
    std::vector<uint8_t> body(n > 36 ? n - 36 : 0, fill);
    std::vector<uint8_t> bytes = sndcorewrite::bao(sndcorewrite::kSoundData, body);
    bytes.resize(n, fill);
    return bytes;
}

class GameSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        window_testing::SetMessageBoxPrinting(false);
        dsound_testing::Reset();
        SND_fn_vResetDS3DAlgorithm();
        LOC_fn_vResetLanguage();
        char name[] = "kolm-gamesound-XXXXXX";
        std::string base = (std::filesystem::temp_directory_path() / name).string();
        m_root = std::filesystem::path(::mkdtemp(base.data()));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
        window = window_testing::CreatePlainWindow("Game Sound Test", "Kolm", 0, 0, 0, 64, 48);
        s_window = window;
        if (!LOA_g_pstLoader) {
            LOA_fn_vCreateContext();
            m_ownLoader = true;
        }
        SND_fn_vCreateSoundModule();
    }
    void TearDown() override {
        if (SND_g_poInterface) SND_fn_vShutdownSound(SND_g_poInterface);
        SND_fn_vDestroySoundModule();
        // What the banks left loaded goes with the object manager, as at
        // the end of the process.
        SND_ObjectManagerBase::DestroyInstance();
        if (m_ownLoader) LOA_fn_vDestroyContext();
        file_testing::ClearSynchronousReads();
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_root);
        dsound_testing::Reset();
        SND_fn_vResetDS3DAlgorithm();
        window_testing::Reset();
        LOC_fn_vResetLanguage();
    }

    // The sound data folder under its default name, with the project file
    // unless told otherwise.
    void writeSoundData(const sndfat::Table& table, bool withProject = true) {
        sndfat::writeFolder((m_root / "Sound_Bin_PC").string(), sndfat::build(table),
                            withProject ? projectFile() : std::vector<uint8_t>{});
    }
    void writeIni(const std::string& text) { std::ofstream(m_root / "kolm.ini") << text; }
    void writeValdrenIni(const std::string& language) {
        std::ofstream(m_root / "Valdren.ini") << "[Language]\nLanguage=" << language << "\n";
    }
    // Marks the manager data loaded (the loader's work) and starts up.
    bool start() {
        SND_g_pstSoundManagerData->ucLoaded = 1;
        return SND_fn_bStartInterface();
    }
    // Room in the manager data for a test's plays (8 volume lines, 40 sound
    // types, 16 channels), with a sound-object type behind one sound type.
    static void addSoundType(uint8_t ucSoundType) {
        SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
        d->ucVolumeLineCount = 8;
        d->ucSoundTypeCount = 40;
        d->ucChannelCount = 16;
        const SND_tdstSoundObjectTypeCallbacks callbacks{};
        d->astSoundTypes[ucSoundType].lSoundObjectType = SND_fn_lAddSoundObjectType(&callbacks, nullptr);
    }

    // What the loader does at the end of a batch: asks the commit hook and
    // counts the jobs it announces; a flush then waits for them.
    static void commit() {
        const int32_t jobs = SND_fn_bCommitBankLoads();
        if (jobs > 0) LOA_g_pstLoader->m_lOutstandingWork += jobs;
    }
    // Queues the keys, commits and flushes: the sound thread's pass is over.
    static void loadBanks(const std::vector<uint32_t>& keys) {
        for (uint32_t key : keys) SND_fn_bQueueBankLoad(key);
        commit();
        LOA_fn_vFlush();
    }

    // The synchronous reads made of sound.bin since the last clear.
    static size_t soundBinReads() {
        size_t n = 0;
        for (const file_testing::IssuedRead& r : file_testing::SynchronousReads())
            if (r.path.find("sound.bin") != std::string::npos) ++n;
        return n;
    }

    // The interface's own table: the main window only; a test adds what it
    // needs on top, and the table is put back when the test ends.
    static SND_st_Services gameServices() {
        SND_st_Services t{};
        t.m_pfnGetMainWindow = [] { return s_window; };
        return t;
    }

    servicekit::Scoped<SND_st_Services> services{SND_g_stServices, SND_k_stDefaultServices, gameServices()};
    servicekit::Scoped<SND_st_CoreServices> core{SND_g_stCoreServices, SND_k_stDefaultCoreServices, coreServices()};
    servicekit::Scoped<SND_st_EventServices> events{SND_g_stEventServices, SND_k_stDefaultEventServices, eventServices()};
    kit::DbgCapture trace;
    HWND window = nullptr;
    std::filesystem::path m_root;
    std::filesystem::path m_previous;
    bool m_ownLoader = false;
    static inline HWND s_window = nullptr;
};

}  // namespace gamesoundkit
