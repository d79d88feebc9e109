/*
 * Builds bigfile entries in memory, writes them to a temporary file and loads records back by key
 * through the real loaders. A test derives from the fixture, passes its entries to open and then
 * calls load, which needs the opened file. Setup and teardown give each test its own loader
 * context and file, and put the shared animation services back.
 */
#pragma once
// A loader context over a bigfile of animation records, for the tests of
// sets, lists and banks.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace animkit {

inline bigbuild::Entry entry(uint32_t key, uint16_t type, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = std::move(keys);
    e.payload = std::move(payload);
    return e;
}

// An animation of the given length with one constant channel.
inline bigbuild::Entry animationEntry(uint32_t key, uint16_t length) {
    animwrite::Animation a;
    a.length = length;
    a.tracks.push_back({1, 1, {{1, animwrite::curve(4, animwrite::floats({1.0f}))}}});
    return entry(key, ACT_k_AnimationType, {0xFFFFFFFF}, animwrite::animationBody(a));
}

class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        ACT_fn_vRegisterLoaders();
        m_path = ::testing::TempDir() + "kolm-animset-" + std::to_string(std::random_device{}()) + ".big";
        // The hook is a plain function pointer, so the lambda cannot capture the fixture and the
        // mask has to be static.
        ACT_g_stServices.m_pfnWorldContentMask = [] { return static_cast<const uint32_t*>(s_aulWorldMask); };
        // The static mask outlives a test, so it is refilled with all bits set before each one.
        for (uint32_t& w : s_aulWorldMask) w = 0xFFFFFFFFu;
    }
    // The context goes before the scratch area, the reverse of the setup order.
    void TearDown() override {
        ACT_g_stServices = ACT_k_stDefaultServices;
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    void open(const std::vector<bigbuild::Entry>& entries) {
        ASSERT_TRUE(bigfilekit::openBigfile(m_path, entries));
    }
    // Loads a key with a reference, as a holder would.
    template <class T> T* load(uint32_t key) {
        // Stays null if the load yields nothing. The cast is unchecked, so T must match the record
        // type stored under the key.
        void* result = nullptr;
        LOA_fn_bRequestLoad(key, 2, 0, &result);
        LOA_fn_vFlush();
        return static_cast<T*>(result);
    }

    static inline uint32_t s_aulWorldMask[8];
    std::string m_path;
};

}  // namespace animkit
