#pragma once
// The sound engine core in tests: recording entries for the core's upward
// service table and a fresh object manager per test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/ServiceKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace soundcorekit {

// What the core asked of the layers above it.
struct Calls {
    std::vector<std::pair<uint32_t, bool>> stops;  // (atomic id, silent)
    std::vector<uint32_t> resourceLoads;           // resource ids built
    std::vector<const void*> resourceUnloads;      // resource blocks released
    std::vector<const void*> soundDataUnloads;
    bool failResourceLoads = false;
    // The project's hand-over.
    std::vector<uint32_t> listCounts[4];  // A, B, C, sound textures, in call order
    int textureResolutions = 0;
    int projectPointerClears = 0;
    float rollOff[4] = {};
    int voiceInits = 0, voiceShutdowns = 0;
    uint32_t rendererCount = 0;
    bool voiceInitAnswer = true;
    int32_t voiceReadyAnswer = 1;
};

inline Calls*& current() {
    static Calls* s_pCalls = nullptr;
    return s_pCalls;
}

// Installs recording entries while it lives. The resource builder copies the
// disk header's 128 bytes into the block (so a test's header words are the
// block's words) and marks the data word.
class RecordingServices {
public:
    RecordingServices() : m_oScoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, table()) { current() = &calls; }
    ~RecordingServices() { current() = nullptr; }
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    Calls calls;

private:
    static SND_st_CoreServices table() {
        SND_st_CoreServices t{};
        t.m_pfnStopEventsUsingAtomicObject = [](uint32_t ulId, bool bSilent) {
            if (current()) current()->stops.emplace_back(ulId, bSilent);
        };
        t.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char*,
                                     void*, uint32_t) {
            if (current() && current()->failResourceLoads) return false;
            std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            if (current()) current()->resourceLoads.push_back(SND_fn_ulBlockWord(pMem, SND_k_ulResourceId));
            return true;
        };
        t.m_pfnUnloadResourceBlock = [](_tdstBlockResourceMem* p) {
            if (current()) current()->resourceUnloads.push_back(p);
        };
        t.m_pfnUnloadSoundDataObject = [](void* p) {
            if (current()) current()->soundDataUnloads.push_back(p);
            return 0;
        };
        t.m_pfnSetProjectListA = [](const SND_tdstProjectList* p) { list(0, p); };
        t.m_pfnSetProjectListB = [](const SND_tdstProjectList* p) { list(1, p); };
        t.m_pfnSetProjectListC = [](const SND_tdstProjectList* p) { list(2, p); };
        t.m_pfnSetSoundTextureList = [](const SND_tdstProjectList* p) { list(3, p); };
        t.m_pfnResolveSoundTextureHandles = [] {
            if (current()) ++current()->textureResolutions;
        };
        t.m_pfnClearCurrentProjectPointer = [] {
            if (current()) ++current()->projectPointerClears;
        };
        t.m_pfnSetDefaultSoundRollOff = [](float a, float b, float c, float d) {
            if (!current()) return;
            current()->rollOff[0] = a, current()->rollOff[1] = b, current()->rollOff[2] = c, current()->rollOff[3] = d;
        };
        t.m_pfnInitVoiceManager = [](const SND_tdstRendererDesc* p) {
            if (!current()) return true;
            ++current()->voiceInits;
            current()->rendererCount = p->ulCount;
            return current()->voiceInitAnswer;
        };
        t.m_pfnIsVoiceManagerReady = [] { return current() ? current()->voiceReadyAnswer : 1; };
        t.m_pfnShutdownVoiceManager = [] {
            if (current()) ++current()->voiceShutdowns;
        };
        return t;
    }
    static void list(int i, const SND_tdstProjectList* p) {
        if (current()) current()->listCounts[i].push_back(p->ulCount);
    }
    servicekit::Scoped<SND_st_CoreServices> m_oScoped;
};

// An initialised project in the atomic load mode (or the mode named) while it
// lives; its unload ends the object manager too. Needs RecordingServices.
class AtomicProject {
public:
    explicit AtomicProject(const char* szMode = "ATOMIC") {
        SND_fn_bUnloadProject();
        SND_fn_bInitSndToc();
        sndcorewrite::Project p;
        p.mode = szMode;
        m_body = sndcorewrite::projectBody(p);
        SND_fn_bReadProjectDesc(m_body.data(), m_body.size(), &m_desc);
        ok = SND_LoadProject(&m_desc, m_body.data() + SND_k_ulProjectDescDiskSize,
                             static_cast<uint32_t>(m_body.size() - SND_k_ulProjectDescDiskSize)) == S_OK &&
             SND_fn_lInitProject(&m_desc) == S_OK;
    }
    ~AtomicProject() {
        SND_fn_bUnloadProject();
        SND_fn_vDesInitSndToc();
    }
    AtomicProject(const AtomicProject&) = delete;
    AtomicProject& operator=(const AtomicProject&) = delete;

    bool ok = false;

private:
    std::vector<uint8_t> m_body;
    _tdstProjectDesc m_desc;
};

// A fresh, empty object manager for the test's lifetime.
class FreshManager {
public:
    FreshManager() {
        SND_ObjectManagerBase::DestroyInstance();
        manager = SND_ObjectManagerBase::GetInstance();
    }
    ~FreshManager() { SND_ObjectManagerBase::DestroyInstance(); }
    FreshManager(const FreshManager&) = delete;
    FreshManager& operator=(const FreshManager&) = delete;

    SND_tdstObjectEntry& entry(uint32_t index) { return *manager->GetEntry(index); }
    uint32_t refs(uint32_t index) { return SND_fn_ulRefCount(entry(index).ulCounts); }
    uint32_t loads(uint32_t index) { return SND_fn_ulLoadCount(entry(index).ulCounts); }

    SND_ObjectManagerBase* manager;
};

// The game's sound data, as the program serves it to the core's file layer:
// the records (id, bytes) one after the other in a file of their own, in
// table mode, language 0, with the master directory "data/", for the life
// of the object.
class GameSoundData {
public:
    explicit GameSoundData(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records)
        : m_path(::testing::TempDir() + "kolm_game_sound_data_" + std::to_string(records.empty() ? 0 : records[0].first) +
                 ".bin") {
        std::vector<uint8_t> file;
        for (const auto& [id, bytes] : records) {
            m_records.push_back({id, static_cast<uint32_t>(file.size()), static_cast<uint32_t>(bytes.size()), 1, 0u});
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        m_hFile = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        m_entry.apLanguage[0] = m_records.data();
        m_entry.ulLanguageCount = static_cast<uint32_t>(m_records.size());
        m_table = {1, &m_entry};
        m_link.pTable = &m_table;
        m_link.hSoundDataFile = m_hFile;
        m_link.pulCurrentLanguageIndex = &m_ulLanguage;
        m_link.pbTableMode = &m_bTableMode;
        SND_fn_vSetGameSoundLink(&m_link);
        SND_fn_vSetMasterDirectory("data/");
    }
    ~GameSoundData() {
        SND_fn_vSetGameSoundLink(nullptr);
        SND_fn_vPurgeAllDirectories();
        CloseHandle(m_hFile);
        std::remove(m_path.c_str());
    }
    GameSoundData(const GameSoundData&) = delete;
    GameSoundData& operator=(const GameSoundData&) = delete;
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

private:
    std::string m_path;
    std::vector<SND_st_SoundDataRecord> m_records;
    SND_st_SoundDataEntry m_entry = {};
    SND_st_SoundDataTable m_table = {};
    SND_st_GameSoundLink m_link;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    const uint32_t m_ulLanguage = 0;
    const bool m_bTableMode = true;
};

}  // namespace soundcorekit
