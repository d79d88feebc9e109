// Two programs on one shader folder (two differently named builds on one
// documents folder): what either stores stays in the files, and neither
// takes the other's file for damaged while it is being written. Here the
// two programs are two managers of one process, used in turn; the folder
// lock excludes them as it excludes two processes. Then the association
// lines of keys the cache never stores, dropped when read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/engine/rendering/shaders/ShaderCacheKit.h"
#include "tests/kit/Kit.h"

namespace {

using shdcachekit::Bytes;
using shdcachekit::Key;
using shdcachekit::kAssociation;
using shdcachekit::kList;
using shdcachekit::kMicrocode;
using shdcachekit::PixelSource;
using shdcachekit::VertexSource;

class CacheSharedFolder : public shdcachekit::CacheTest {
protected:
    void TearDown() override {
        for (SHD_cl_ShaderManager*& m : programs) {
            if (!m) continue;
            SHD_g_pstShaderManager = m;
            close();
            m = nullptr;
        }
        CacheTest::TearDown();
    }
    // Starts program `i` on the folder as it is now.
    void start(int i) {
        SHD_g_pstShaderManager = nullptr;
        programs[i] = SHD_fn_pstCreateShaderManager();
    }
    // Makes program `i` the one the requests go to.
    void use(int i) { SHD_g_pstShaderManager = programs[i]; }
    // Ends both programs, then starts a third alone, as the next run would.
    void nextRun() {
        for (int i = 0; i < 2; ++i) {
            use(i);
            close();
            programs[i] = nullptr;
        }
        open();
    }
    // The count in the header of a cache file; none when it has no header.
    std::optional<uint32_t> count(const std::string& name) const {
        const Bytes b = read(name);
        if (b.size() < SHD_C_CacheHeaderSize) return std::nullopt;
        return u32(b, 16);
    }
    SHD_cl_ShaderManager* programs[2] = {};
};

// Each line: a key, the program that compiles it and its source. Keys with
// the same source share one entry: only the association file names the
// second of them.
struct Step {
    int program;
    SHD_st_ShaderKey key;
    std::string source;
};

TEST_F(CacheSharedFolder, WhatEitherProgramStoresIsFoundByTheNextRun) {
    device(0x10DE);
    const SHD_st_ShaderKey kV1 = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 1);
    const SHD_st_ShaderKey kV2 = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 2);
    const SHD_st_ShaderKey kP1 = Key(SHD_C_CategoryPost, SHD_C_KindPixel, 3);
    const SHD_st_ShaderKey kP2 = Key(SHD_C_CategoryPost, SHD_C_KindPixel, 4);  // P1's code
    const SHD_st_ShaderKey kC1 = Key(SHD_C_CategoryClassic, SHD_C_KindVertex, 5, 77);
    const SHD_st_ShaderKey kC2 = Key(SHD_C_CategoryClassic, SHD_C_KindVertex, 6, 77);  // C1's code
    // Both start on an empty folder; the second also after the first has
    // stored a shader, so that it read the files before the other wrote
    // again.
    for (bool secondStartsLater : {false, true}) {
        SCOPED_TRACE(secondStartsLater ? "the second starts after a store" : "both start together");
        std::filesystem::remove_all(shaders);
        std::filesystem::create_directories(shaders);
        start(0);
        if (!secondStartsLater) start(1);
        const Step steps[] = {
            {0, kV1, VertexSource(1)},
            // Both compile V1 at once: the second to store it finds the
            // first's record and does not store it twice (started after the
            // store, it takes V1 from the files).
            {1, kV1, VertexSource(1)},
            {1, kP1, PixelSource(1)}, {1, kP2, PixelSource(1)}, {0, kC1, VertexSource(7)},
            {1, kV2, VertexSource(2)}, {0, kC2, VertexSource(7)},
        };
        bool first = true;
        for (const Step& s : steps) {
            use(s.program);
            ASSERT_NE(request(s.key, s.source), nullptr);
            if (first && secondStartsLater) start(1);
            first = false;
        }
        // The files hold all six keys and the four shaders of code, once.
        EXPECT_EQ(read(kList).size(), 6u * 50u);
        EXPECT_EQ(count(kAssociation), 6u);
        EXPECT_EQ(count(kMicrocode), 4u);

        nextRun();
        for (const Step& s : steps) EXPECT_TRUE(served(s.key)) << s.key.m_auwHalves[0];
        EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 4u);
        for (const Step& s : steps) ASSERT_NE(request(s.key, s.source), nullptr);
        EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 0u) << "nothing compiled again";
        close();
    }
}

// Another program holds the folder while it appends a shader: its microcode
// file reads "_DFP" until the append is done. A program storing a shader
// then waits for it rather than taking the file for damaged and deleting
// the cache.
TEST_F(CacheSharedFolder, AStoreWaitsForTheOtherProgramsAppend) {
    device(0x10DE);
    const SHD_st_ShaderKey kA = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 1);
    const SHD_st_ShaderKey kB = Key(SHD_C_CategorySimple, SHD_C_KindPixel, 2);
    open();
    ASSERT_NE(request(kA, VertexSource(1)), nullptr);
    const Bytes stored = read(kMicrocode);

    std::atomic<bool> holding{false};
    std::thread other([&] {
        const int lock = PATH_LockFolder(shaders.string().c_str());
        EXPECT_GE(lock, 0);  // the test goes on (and fails below) rather than wait for ever
        Bytes b = stored;
        b[0] = '_';
        write(kMicrocode, b);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write(kMicrocode, stored);  // the append done (its record is left out here)
        PATH_UnlockFolder(lock);
    });
    while (!holding) std::this_thread::yield();
    const auto begin = std::chrono::steady_clock::now();
    kit::DbgCapture errors;
    EXPECT_NE(request(kB, PixelSource(2)), nullptr);
    const auto waited = std::chrono::steady_clock::now() - begin;
    other.join();
    EXPECT_GE(waited, std::chrono::milliseconds(200)) << "the store waited for the other program";
    EXPECT_EQ(count(kMicrocode), 2u);
    EXPECT_EQ(count(kAssociation), 2u) << "the cache was not deleted";

    open();
    EXPECT_TRUE(served(kA));
    EXPECT_TRUE(served(kB));
    EXPECT_FALSE(errors.contains(DBG_k_Error, "shader cache"));
}

// Lines whose keys the cache never stores come from damage: dropped when
// the file is read (with one report), left out of the next write. The
// sound lines around them stay.
TEST_F(CacheSharedFolder, AssociationLinesOfKeysNeverStoredAreDropped) {
    device(0x10DE);
    const SHD_st_ShaderKey kA = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 1);
    const SHD_st_ShaderKey kB = Key(SHD_C_CategorySimple, SHD_C_KindPixel, 2);
    open();
    ASSERT_NE(request(kA, VertexSource(1)), nullptr);
    close();
    struct Junk {
        const char* name;
        uint8_t category, kind;
    };
    const Junk junk[] = {
        {"an unknown category", 7, SHD_C_KindVertex},
        {"the category never stored", SHD_C_CategoryTreeNotStored, SHD_C_KindPixel},
        {"a kind that is no shader", SHD_C_CategorySimple, 0},
        {"a kind past pixel", SHD_C_CategoryPost, 3},
    };
    Bytes sat = read(kAssociation);
    const Bytes good(sat.begin() + 24, sat.begin() + 76);
    for (const Junk& j : junk) {
        Bytes line = good;
        line[12] = static_cast<uint8_t>(0x40 + (&j - junk));  // keys of their own
        line[22] = j.category;
        line[23] = j.kind;
        std::copy_n(line.begin(), 24, line.begin() + 24);
        sat.insert(sat.end(), line.begin(), line.end());
    }
    put32(sat, 16, static_cast<uint32_t>(1 + std::size(junk)));
    write(kAssociation, sat);

    {
        kit::DbgCapture errors;
        open();
        EXPECT_TRUE(errors.contains(DBG_k_Error, "4 entries of SHADERS_PC_Association.sat hold a key of no stored"));
    }
    EXPECT_TRUE(served(kA));
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), 1u);
    ASSERT_NE(request(kB, PixelSource(2)), nullptr);
    const Bytes written = read(kAssociation);
    EXPECT_EQ(count(kAssociation), 2u) << "the junk lines are left out";
    EXPECT_EQ(written.size(), 24u + 2u * 52u);
    EXPECT_EQ(read(kList).size(), 2u * 50u);
}

}  // namespace
