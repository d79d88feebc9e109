/*
 * Writes small package files to a temporary master directory and loads them by name, to check what
 * a load keeps, shares, counts and rolls back. Each package is a .pk and a .lpk part, built by the
 * writer library and sometimes damaged byte by byte. The fixture brings up the asynchronous stream
 * layer and then a project in PACKAGE mode, with which the package thread runs. The tests then
 * watch the object manager's live count, load counts and object bytes, taking the sound lock where
 * they read entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDpackage.h"
#include "sound/core/detail/SNDproject.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace fs = std::filesystem;
namespace w = sndcorewrite;
using soundcorekit::AtomicProject;
using soundcorekit::RecordingServices;

// Wraps the payload as a sound data record. The loaded object starts at the payload, which is why
// tests can compare its first byte with the one given here.
std::vector<uint8_t> packagedData(std::vector<uint8_t> bytes) { return w::bao(w::kSoundData, bytes); }

class Packages : public ::testing::Test {
protected:
    // Leftovers of an earlier test go first, and the directory is set before anything can load
    // from it. The stream layer must be up before the project. If an ASSERT fails here, the test
    // body is skipped but TearDown still runs, which copes with an empty m_project.
    void SetUp() override {
        SND_fn_vDesInitSndData();
        m_root = fs::path(::testing::TempDir()) / ("kolm_sound_packages_" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root);
        SND_fn_vSetMasterDirectory((m_root.string() + "/").c_str());
        ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(1));
        m_project = std::make_unique<AtomicProject>("PACKAGE");
        ASSERT_TRUE(m_project->ok);
        ASSERT_TRUE(SND_fn_bIsPackageThreadRunning());
    }
    // Runs against the order of SetUp: the project ends while the stream layer still exists, and
    // the files are deleted last.
    void TearDown() override {
        m_project.reset();
        SND_fn_vDesInitStreamAsyncSnd();
        SND_fn_vDesInitSndData();
        fs::remove_all(m_root);
    }

    // The stream closes on return, so a load that follows sees the complete file. Binary mode
    // keeps 0x0A bytes from being altered on Windows.
    void write(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream out(m_root / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The pk part as given and an empty lpk part.
    void writePackage(const std::string& name, const w::Package& pk) {
        write(name + ".pk", w::packageFile(pk));
        write(name + ".lpk", w::packageFile(w::Package{}));
    }
    SND_ObjectManagerBase* manager() { return SND_ObjectManagerBase::GetInstance(); }
    // Index 0 means the id is unknown and gives 0 loads. The lock spans both the lookup and the
    // read, so the package thread can't change the entry in between.
    uint32_t loadsOf(uint32_t ulId) {
        SND_ThreadSndLock oLock;
        const uint32_t ulIndex = manager()->FindIndex(ulId);
        return ulIndex ? SND_fn_ulLoadCount(manager()->GetEntry(ulIndex)->ulCounts) : 0;
    }
    // The lock ends on return, so the pointer may be used only while a package still holds the
    // object.
    const uint8_t* objectOf(uint32_t ulId) {
        SND_ThreadSndLock oLock;
        return static_cast<const uint8_t*>(manager()->GetObjectOf(manager()->FindIndex(ulId)));
    }

    // Built before SetUp and destroyed after TearDown, so it outlives the project in m_project.
    RecordingServices services;
    fs::path m_root;
    std::unique_ptr<AtomicProject> m_project;
};

TEST_F(Packages, VersionAndIndexSize) {
    w::Package old;
    old.major = 26;
    old.objects = {{0x30000001, packagedData({1})}};
    writePackage("old", old);
    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_lLoadPackage("old"), -1);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "VESK's version and package's version doesn't match."));
    EXPECT_EQ(manager()->GetLiveCount(), 0u);

    struct Case {
        uint32_t indexSize;
        uint32_t objects;
    };
    // An index entry takes 8 bytes, so 16 bytes give two objects. An index of 7 bytes holds no
    // whole entry, yet the package loads and simply has no objects.
    for (const Case& c : {Case{7, 0}, Case{16, 2}}) {
        SCOPED_TRACE(c.indexSize);
        w::Package p;
        p.objects = {{0x30000002, packagedData({2})}, {0x30000003, packagedData({3})}};
        p.autoIndexSize = false;
        p.indexSize = c.indexSize;
        if (c.indexSize == 7) p.objects.clear();  // the 7 bytes hold no whole entry
        writePackage("sized", p);
        const int32_t lId = SND_fn_lLoadPackage("sized");
        ASSERT_GE(lId, 0);
        EXPECT_EQ(manager()->GetLiveCount(), c.objects);
        EXPECT_TRUE(SND_fn_bUnloadPackage(lId));
        EXPECT_EQ(manager()->GetLiveCount(), 0u);
        // The first unload dropped the only load, so the id is no longer valid for a second one.
        EXPECT_FALSE(SND_fn_bUnloadPackage(lId));
    }
}

// Two counts are at work. Both packages name 0x30000010, so its load count is 2, and it falls to 1
// when a is finally gone. The package itself is counted too: a is loaded twice under one id, so it
// takes two unloads before it stops being loaded.
TEST_F(Packages, SharedObjectsAreCountedNotReadAgain) {
    w::Package a;
    a.objects = {{0x30000010, packagedData({0xA})}};
    w::Package b;
    b.objects = {{0x30000010, packagedData({0xB})}, {0x30000011, packagedData({0xC})}};
    writePackage("a", a);
    writePackage("b", b);
    const int32_t lA = SND_fn_lLoadPackage("a");
    const int32_t lB = SND_fn_lLoadPackage("b");
    ASSERT_GE(lA, 0);
    ASSERT_GE(lB, 0);
    EXPECT_NE(lA, lB);
    EXPECT_EQ(loadsOf(0x30000010), 2u);
    EXPECT_EQ(objectOf(0x30000010)[0], 0xA);  // a's copy, b's bytes were not read
    EXPECT_EQ(SND_fn_lLoadPackage("a"), lA);  // a second load only counts
    EXPECT_TRUE(SND_fn_bUnloadPackage(lA));
    EXPECT_TRUE(SND_fn_bIsPackageLoaded(lA));
    EXPECT_TRUE(SND_fn_bUnloadPackage(lA));
    EXPECT_FALSE(SND_fn_bIsPackageLoaded(lA));
    ASSERT_NE(objectOf(0x30000010), nullptr);
    EXPECT_EQ(loadsOf(0x30000010), 1u);
    EXPECT_TRUE(SND_fn_bUnloadPackage(lB));
    EXPECT_EQ(manager()->GetLiveCount(), 0u);
}

// Package a names the shared resource first and is unloaded first, which shows that the entry
// belongs to whichever packages still name it. Once b goes as well, the name reads as empty and
// the number, 4096 or 12 before, as 0.
TEST_F(Packages, StreamedNamesLiveWhileAPackageNamesThem) {
    w::Package a;
    a.streamed = {{0x50000001, "music.bin", 4096, 7}};
    w::Package b;
    b.streamed = {{0x50000001, "music.bin", 4096, 7}, {0x50000002, "voice.bin", 12, 0}};
    writePackage("a", a);
    writePackage("b", b);
    const int32_t lA = SND_fn_lLoadPackage("a");
    const int32_t lB = SND_fn_lLoadPackage("b");
    EXPECT_STREQ(SND_fn_vGetPackagedResourceName(0x50000001).GetString(), "music.bin");
    EXPECT_EQ(SND_fn_pGetPackagedResource(0x50000001), 4096u);
    EXPECT_EQ(SND_fn_pGetPackagedResource(0x50000002), 12u);
    SND_fn_bUnloadPackage(lA);
    EXPECT_STREQ(SND_fn_vGetPackagedResourceName(0x50000001).GetString(), "music.bin");
    SND_fn_bUnloadPackage(lB);
    EXPECT_TRUE(SND_fn_vGetPackagedResourceName(0x50000001).IsEmpty());
    EXPECT_EQ(SND_fn_pGetPackagedResource(0x50000002), 0u);
}

TEST_F(Packages, DamagedFilesAreRolledBack) {
    kit::DbgCapture oCapture;
    const std::vector<uint8_t> good = w::packageFile(w::Package{});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Bytes 4 to 7 hold the index size, lowest byte first, so this makes it 0xFFFFFFF0.
    std::vector<uint8_t> hugeIndex = good;
    hugeIndex[4] = 0xF0, hugeIndex[5] = hugeIndex[6] = hugeIndex[7] = 0xFF;  // an index far past the file
    w::Package pastEnd;
    pastEnd.objects = {{0x30000020, packagedData({1})}};
    // The header takes 64 bytes and the first index entry follows, with the id at 64 and the body
    // size at 68. Setting its two low bytes makes the size at least 65535.
    std::vector<uint8_t> pastEndBytes = w::packageFile(pastEnd);
    pastEndBytes[68] = 0xFF, pastEndBytes[69] = 0xFF;  // the body size runs past the file
    w::Package badName;
    badName.streamed = {{0x50000003, "x.bin", 0, 0}};
    std::vector<uint8_t> badNameBytes = w::packageFile(badName);
    // The name offset of the entry points past the 6-byte name block.
    const size_t entry = 64 + 8 + 6;
    // The name block starts at 64 + 8 = 72 and holds x.bin with its terminator, 6 bytes, so the
    // entry is at 78 and its name offset at 82. Offset 9 lies beyond the block.
    badNameBytes[entry + 4] = 9;
    std::vector<uint8_t> unterminated = badNameBytes;
    // Offset 0 is valid again, so the missing terminator, at byte 77, is the one thing left to
    // refuse.
    unterminated[entry + 4] = 0;
    unterminated[64 + 8 + 5] = 'x';  // the block's only terminator goes
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "Couldn't read package header."},
        {"huge index", hugeIndex, "Couldn't read package header baos."},
        {"body past the file", pastEndBytes, "Could not load BAO from package."},
        {"name offset", badNameBytes, "Could not read streamed file names."},
        {"unterminated name", unterminated, "Could not read streamed file names."},
        {"missing nested tables", std::vector<uint8_t>(good.begin(), good.end() - 8),
         "Could not load streamed package file header."},
    };
    // The .lpk part is intact, so the failure must come from the .pk part. The capture is cleared
    // each round, or a message from an earlier case could satisfy the check. The name bad can be
    // reused because a failed load keeps no package.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oCapture.clear();
        write("bad.pk", c.bytes);
        write("bad.lpk", good);
        EXPECT_EQ(SND_fn_lLoadPackage("bad"), -1);
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, c.message));
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Problem while opening the package file"));
        EXPECT_EQ(manager()->GetLiveCount(), 0u);
        EXPECT_TRUE(SND_fn_vGetPackagedResourceName(0x50000003).IsEmpty());
    }
    // A missing lpk part fails the whole package and unloads the pk part.
    w::Package only;
    only.objects = {{0x30000021, packagedData({1})}};
    write("nolpk.pk", w::packageFile(only));
    EXPECT_EQ(SND_fn_lLoadPackage("nolpk"), -1);
    EXPECT_EQ(manager()->GetLiveCount(), 0u);
}

TEST_F(Packages, NestedPackages) {
    w::Package inner;
    inner.objects = {{0x30000031, packagedData({2})}};
    // A nested file is named with its extension and needs no .lpk part of its own. Its objects
    // come and go with the outer package.
    write("inner.pk", w::packageFile(inner));
    w::Package outer;
    outer.objects = {{0x30000030, packagedData({1})}};
    outer.nested = {"inner.pk"};
    writePackage("outer", outer);
    const int32_t lId = SND_fn_lLoadPackage("outer");
    ASSERT_GE(lId, 0);
    EXPECT_NE(objectOf(0x30000031), nullptr);
    SND_fn_bUnloadPackage(lId);
    EXPECT_EQ(manager()->GetLiveCount(), 0u);

    kit::DbgCapture oCapture;
    struct Case {
        const char* name;
        std::vector<std::string> nested;
    };
    // Ten bytes are fewer than the 64 of a header, so this file can't be opened as a package.
    write("broken.pk", std::vector<uint8_t>(10, 0));
    w::Package self;
    self.nested = {"loop.pk"};
    write("loop.pk", w::packageFile(self));
    const Case cases[] = {
        {"a damaged nested file", {"broken.pk"}},
        {"a nested file naming itself", {"loop.pk"}},
        {"a name climbing out", {"../outside.pk"}},
        {"an absolute name", {"/etc/passwd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::Package p;
        p.objects = {{0x30000032, packagedData({3})}};
        p.nested = c.nested;
        writePackage("failing", p);
        EXPECT_EQ(SND_fn_lLoadPackage("failing"), -1);
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Could not load huge objects package."));
        EXPECT_EQ(manager()->GetLiveCount(), 0u);
    }
    // A chain of nested files deeper than 16 fails, and so everything it loaded.
    for (int i = 0; i < 18; ++i) {
        w::Package link;
        link.objects = {{0x30000100u + static_cast<uint32_t>(i), packagedData({5})}};
        // The last of the 18 files names no successor, so the chain is sound in itself and its
        // depth is what makes the load fail.
        if (i < 17) link.nested = {"chain" + std::to_string(i + 1) + ".pk"};
        write("chain" + std::to_string(i) + ".pk", w::packageFile(link));
    }
    write("chain0.lpk", w::packageFile(w::Package{}));
    EXPECT_EQ(SND_fn_lLoadPackage("chain0"), -1);
    EXPECT_EQ(manager()->GetLiveCount(), 0u);
    // Sixteen files in all are fine.
    write("chain15.pk", [] {
        // Rewriting chain15 without a successor cuts the chain to chain0 through chain15. Each of
        // these 16 files has one object with an id of its own, hence the live count of 16.
        w::Package last;
        last.objects = {{0x30000200, packagedData({6})}};
        return w::packageFile(last);
    }());
    const int32_t lChain = SND_fn_lLoadPackage("chain0");
    EXPECT_GE(lChain, 0);
    EXPECT_EQ(manager()->GetLiveCount(), 16u);
    SND_fn_bUnloadPackage(lChain);

    // A package nesting itself directly fails too, without recursing.
    write("direct.pk", [] {
        w::Package p;
        p.nested = {"direct.pk"};
        return w::packageFile(p);
    }());
    write("direct.lpk", w::packageFile(w::Package{}));
    EXPECT_EQ(SND_fn_lLoadPackage("direct"), -1);
}

std::mutex g_oCallbackMutex;
std::vector<std::pair<int32_t, int32_t>> g_callbacks;
// Runs on the package thread or on the caller's own. The mutex is not recursive, so a test must
// not hold it while making a request that may answer at once.
void recordCallback(int32_t lId, int32_t lResult) {
    std::lock_guard<std::mutex> oGuard(g_oCallbackMutex);
    g_callbacks.emplace_back(lId, lResult);
}

// Both requests get the id at once, before anything is loaded. The first callback brings 1 for the
// request that loaded the package, and the later ones bring 2 because it was already there.
TEST_F(Packages, AsynchronousRequestsShareTheirId) {
    {
        std::lock_guard<std::mutex> oGuard(g_oCallbackMutex);
        g_callbacks.clear();
    }
    w::Package p;
    p.objects = {{0x30000040, packagedData({4})}};
    writePackage("async", p);
    const int32_t lFirst = SND_fn_lLoadPackageAsync("async", &recordCallback);
    const int32_t lSecond = SND_fn_lLoadPackageAsync("async", &recordCallback);
    EXPECT_EQ(lFirst, lSecond);
    // The loader serves one request per second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The lock is dropped before sleeping, or the callback could never add its result. The
    // deadline turns a lost callback into a failure instead of a hang.
    for (;;) {
        {
            std::lock_guard<std::mutex> oGuard(g_oCallbackMutex);
            if (g_callbacks.size() >= 2) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
        std::lock_guard<std::mutex> oGuard(g_oCallbackMutex);
        EXPECT_EQ(g_callbacks[0], std::make_pair(lFirst, 1));
        EXPECT_EQ(g_callbacks[1], std::make_pair(lFirst, 2));
    }
    EXPECT_TRUE(SND_fn_bIsPackageLoaded(lFirst));
    // Loaded now: a further request answers at once on the caller's thread.
    EXPECT_EQ(SND_fn_lLoadPackageAsync("async", &recordCallback), lFirst);
    {
        std::lock_guard<std::mutex> oGuard(g_oCallbackMutex);
        ASSERT_EQ(g_callbacks.size(), 3u);
        EXPECT_EQ(g_callbacks[2], std::make_pair(lFirst, 2));
    }
    // Each of the three requests counted as a load, so three unloads are needed.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SND_fn_bUnloadPackage(lFirst));
    EXPECT_FALSE(SND_fn_bIsPackageLoaded(lFirst));
}

TEST_F(Packages, DestroyingTheManagerJoinsItsThread) {
    // A request the thread may or may not have served: either way nothing
    // is kept, as the package does not exist.
    SND_fn_lLoadPackageAsync("absent", nullptr);
    SND_fn_vDestroyPackageManager();
    EXPECT_FALSE(SND_fn_bIsPackageThreadRunning());
    // The project's unload finds no manager and still ends in order.
}

}  // namespace
