#pragma once
// Sound records in a bigfile built by the test: the loader context with the
// game sound interface's loaders registered, the pools and the manager data,
// and the records written with tools/sound_writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sound_writers/SoundWriters.h"

namespace sndrecordskit {

inline bigbuild::Entry entry(uint32_t key, uint16_t type, const sndrecords::Record& r) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = r.keys;
    e.payload = r.body;
    return e;
}

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        SND_fn_vRegisterResourceLoaders();
        SND_fn_vCreateSoundPools();
        SND_fn_vCreateSoundManagerData();
        m_path = ::testing::TempDir() + "kolm-sndrec-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        EXPECT_EQ(SND_g_stEventRecordPool.m_ulInUse, 0u) << "event records left behind";
        EXPECT_EQ(SND_g_stIdSlotPool.m_ulInUse, 0u) << "id slots left behind";
        SND_fn_vDestroySoundManagerData();
        SND_fn_vDestroySoundPools();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    bool open(const std::vector<bigbuild::Entry>& entries) { return bigfilekit::openBigfile(m_path, entries); }
    int32_t index(uint32_t key) const { return BIG_fn_lFindKey(BIG_g_pstReader, key); }
    // A loader run on the entry of a key, as the bigfile loader runs it.
    void* run(LOA_tdpfn_Loader loader, uint32_t key) { return loader(index(key), {}); }
    // The same on any bytes handed over as the entry's data.
    void* runOn(LOA_tdpfn_Loader loader, uint32_t key, const std::vector<uint8_t>& bytes) {
        return bigfilekit::loadHandedOver(loader, index(key), bytes.data(), bytes.size());
    }
    // A load request with a reference, carried out.
    void* load(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        return record;
    }
    std::string m_path;
};

}  // namespace sndrecordskit
