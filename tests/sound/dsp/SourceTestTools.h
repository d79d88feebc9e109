#pragma once
// Sound data for the source tests: resident objects loaded through the
// object manager, streamed files in a data folder of the test's own, and the
// project's stream limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDprojecttables.h"
#include "sound/dsp/detail/SNDsource.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace srctest {

inline std::vector<uint8_t> patternBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return a;
}

// A fresh manager, a data folder, stream readers and a stream limit.
class SourceWorld {
public:
    explicit SourceWorld(int32_t streamLimit = 4, uint32_t readers = 2) {
        SND_fn_vResetProjectSettings();
        SND_fn_bEnableProjectSettings();
        SND_fn_bInitProjectSettings();
        setLimit(streamLimit);
        SND_fn_vDesInitSndData();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("kolm_sound_sources_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        const std::string master = folder.string() + "/";
        SND_fn_vSetMasterDirectory(master.c_str());
        SND_fn_vResetStreamSettings();
        readersStarted = SND_fn_bInitStreamAsyncSnd(readers);
    }
    ~SourceWorld() {
        for (SNDObjectHandle& h : loaded) h.Unload();
        loaded.clear();
        handles.clear();
        SND_fn_vDesInitStreamAsyncSnd();
        SND_fn_vResetStreamSettings();
        SND_fn_vDesInitSndData();
        SND_fn_vDesInitProjectSettings();
        SND_fn_vResetProjectSettings();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    SourceWorld(const SourceWorld&) = delete;
    SourceWorld& operator=(const SourceWorld&) = delete;

    // -1: unlimited (the override word), else the limit.
    static void setLimit(int32_t limit) {
        SND_fn_vSetProjectOverrideWord(limit < 0 ? 1 : 0);
        SND_fn_vSetProjectSettingB(limit < 0 ? 0 : static_cast<uint32_t>(limit));
    }

    // Resident sound data: the object index.
    uint32_t resident(uint32_t id, const std::vector<uint8_t>& bytes) {
        const std::vector<uint8_t> record = sndcorewrite::bao(sndcorewrite::kSoundData, bytes);
        loaded.push_back(fresh.manager->LoadHandle(id, record.data(), static_cast<uint32_t>(record.size())));
        return loaded.back().GetIndex();
    }
    // A streamed object whose file holds the bytes: the object index.
    uint32_t streamed(uint32_t id, const std::vector<uint8_t>& fileBytes) {
        char name[16];
        std::snprintf(name, sizeof name, "%08x.bao", id);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(fileBytes.data()), static_cast<std::streamsize>(fileBytes.size()));
        out.close();
        handles.push_back(fresh.manager->GetHandle(id));
        return handles.back().GetIndex();
    }

    soundcorekit::FreshManager fresh;
    std::filesystem::path folder;
    std::vector<SNDObjectHandle> loaded;
    std::vector<SNDObjectHandle> handles;
    bool readersStarted = false;
};

inline _tdstSndDataDesc residentDesc(uint32_t index, uint32_t size, uint32_t rate) {
    return {0, index, 0, 0, 0, 0, rate, size, 0};
}
inline _tdstSndDataDesc streamDesc(uint32_t index, uint32_t offset, uint32_t size, uint32_t rate = 16000) {
    return {1, 0, index, 0, 0, offset, rate, size, 0};
}

// A source held for the test, released at its end.
struct HeldSource {
    CSource* p = nullptr;
    HeldSource() = default;
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;
    ~HeldSource() { CSource::Release(&p); }
};

struct ReadStep {
    int32_t result;
    uint32_t bytes;
};

// Reads under the tool lock, waiting (bounded) while the stream answers 6.
inline ReadStep readWaiting(CSource* src, uint8_t* dest, uint32_t count, bool strict = true) {
    for (int i = 0; i < 20000; ++i) {
        SND_tdstToolRequest rq = {count, dest};
        uint32_t got = 0;
        EnterCriticalSectionTool_();
        const int32_t r = src->Read(&rq, &got, nullptr, strict);
        QuitCriticalSectionTool();
        if (r != C_DATA_NOT_READY || got != 0) return {r, got};
        SND_fn_vSleepSnd(1);
    }
    return {C_DATA_NOT_READY, 0};
}

// Reads to the end of the data: the bytes, and every result in order.
inline std::vector<uint8_t> readToEnd(CSource* src, uint32_t chunk, std::vector<int32_t>* results = nullptr) {
    std::vector<uint8_t> out, buffer(chunk);
    for (int guard = 0; guard < 100000; ++guard) {
        const ReadStep s = readWaiting(src, buffer.data(), chunk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + s.bytes);
        if (results) results->push_back(s.result);
        if (s.result != C_OK && s.result != C_NEAR_END_OF_STREAM) break;
    }
    return out;
}

}  // namespace srctest
