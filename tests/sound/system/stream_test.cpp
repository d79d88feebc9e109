/*
 * Exercises the sound engine's file layer against real files: deriving identifiers from names,
 * refusing unsafe paths, reading streams in the background, and looking up records in a packed
 * data file through a table. Stream tests write a file, create a stream, start a byte range and
 * poll until the status changes, then compare what arrived with the source bytes. Reader threads
 * must be running before a stream can be created, and both they and the stream settings are shared
 * by the whole program, so tests put them back when they finish. The table tests need no readers;
 * they link a fixture's table and file handle into the engine and detach them before both go away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"

namespace {

// The function-local static creates the folder once, on the first call, and its initialisation is
// thread-safe, which matters because worker threads call this too. The result of CreateDirectoryA
// is ignored because the folder may be left from an earlier run. The returned path ends in a
// slash, so callers append a bare file name.
std::string tempFolder() {
    static const std::string s_szFolder = [] {
        std::string s = ::testing::TempDir() + "kolm_sound_streams";
        CreateDirectoryA(s.c_str(), nullptr);
        return s + "/";
    }();
    return s_szFolder;
}

// Draws from the kit's shared generator, so this belongs on the test's own thread; the threaded
// test uses patternBytes instead.
std::vector<uint8_t> randomBytes(size_t n) {
    std::vector<uint8_t> a(n);
    std::uniform_int_distribution<int> oByte(0, 255);
    for (auto& b : a) b = static_cast<uint8_t>(oByte(kit::rng()));
    return a;
}

// Repeatable content that depends on position and seed. With seed 1 the first bytes are 7 >> 3 =
// 0, 138 >> 3 = 17 and 269 >> 3 = 33. The cast keeps eight bits after the shift, so the pattern
// repeats every 2048 bytes and offsets that far apart hold equal bytes.
std::vector<uint8_t> patternBytes(size_t n, uint32_t ulSeed) {
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>((i * 131 + ulSeed * 7) >> 3);
    return a;
}

// Opening for output truncates, so a file left by an earlier run is replaced. The stream object
// closes when the function returns, which puts the bytes on disk before the caller opens the path.
std::string writeFile(const std::string& szName, const std::vector<uint8_t>& aBytes) {
    std::string szPath = tempFolder() + szName;
    std::ofstream oOut(szPath, std::ios::binary);
    oOut.write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
    return szPath;
}

// Synchronises until something other than "not yet" comes back (bounded).
SND_eStreamStatus synch(SND_hStream h, uint32_t ulWanted, uint8_t* pDest, uint32_t* pulGot) {
    // The bound turns a reader that stays silent into a failed expectation instead of a hung test;
    // the sleep gives the reader thread a chance to run between polls.
    for (int i = 0; i < 20000; ++i) {
        SND_eStreamStatus e = SND_fn_eSynchStreamAsyncSnd(h, ulWanted, pDest, pulGot);
        if (e != SND_k_eStreamNotYet) return e;
        SND_fn_vSleepSnd(1);
    }
    return SND_k_eStreamNotYet;
}

// Reads a whole range in chunks; the bytes and the last status.
SND_eStreamStatus readAll(SND_hStream h, uint32_t ulChunk, std::vector<uint8_t>& aOut) {
    std::vector<uint8_t> aBuffer(ulChunk);
    for (;;) {
        uint32_t ulGot = 0;
        SND_eStreamStatus e = synch(h, ulChunk, aBuffer.data(), &ulGot);
        // Append before looking at the status: the final bytes can arrive together with "last
        // bytes" or even with an error, and testing first would lose them.
        aOut.insert(aOut.end(), aBuffer.begin(), aBuffer.begin() + ulGot);
        if (e != SND_k_eStreamOk) return e;
    }
}

// Runs a test with a single reader thread and default settings, so a stream's ring has the size
// that one reader gives. A test that stops the reader itself has to start it again before it ends.
class SoundStreams : public ::testing::Test {
protected:
    void SetUp() override {
        SND_fn_vResetStreamSettings();
        ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(1));
    }
    void TearDown() override {
        SND_fn_vDesInitStreamAsyncSnd();
        SND_fn_vResetStreamSettings();
    }
};

}  // namespace

// The table fixes how a name becomes an identifier: folders before either kind of slash are
// dropped and the digits are hexadecimal in either case. A foreign character such as 'z' or '-', a
// short name, an empty one and null all give 0, so 0 means "no identifier".
TEST(SoundFileNames, IdentifiersFromNames) {
    struct Case {
        const char* szPath;
        uint32_t ulId;
    } a_stCases[] = {
        {"1000000a.bao", 0x1000000Au},
        {"C:\\Sound\\data\\1000000A.BAO", 0x1000000Au},
        {"sub/5000001f.bao", 0x5000001Fu},
        {"0x00001f.pk ", 0x00001Fu},  // 'x' is skipped, the point ends the digits
        {"1000z00a.bao", 0},
        {"data\\10000-0a.bao", 0},
        {"short.bao", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : a_stCases)
        EXPECT_EQ(SND_fn_ulGetFileIdFromPath(c.szPath), c.ulId) << (c.szPath ? c.szPath : "null");
    // These two identifiers differ only in their top hexadecimal digit, so that digit decides the
    // answer here. The stream tests name their files with a leading 5.
    EXPECT_TRUE(SND_fn_bIsStreamedId(0x5000001F));
    EXPECT_FALSE(SND_fn_bIsStreamedId(0x4000001F));
    EXPECT_EQ(SND_fn_cGetDirectorySeparator(), '\\');
}

// Joining adds a backslash when the folder has no separator at its end and keeps an existing slash
// as it is. A refused name must leave the destination alone, whether it climbs out with "..", is
// absolute or names a drive, is empty, or does not fit. The last refused name is 70 characters by
// itself, against a 64-byte buffer.
TEST(SoundFileNames, NamesThatLeaveTheFolderAreRefused) {
    char acPath[64];
    EXPECT_TRUE(SND_fn_bMakeSoundFilePath("C:\\Sound", "French\\1000000a.bao", acPath, sizeof acPath));
    EXPECT_STREQ(acPath, "C:\\Sound\\French\\1000000a.bao");
    EXPECT_TRUE(SND_fn_bMakeSoundFilePath("data/", "1000000a.bao", acPath, sizeof acPath));
    EXPECT_STREQ(acPath, "data/1000000a.bao");
    const char* a_szRefused[] = {"..\\1000000a.bao",
                                 "French\\..\\..\\1000000a.bao",
                                 "/etc/1000000a.bao",
                                 "\\1000000a.bao",
                                 "C:\\1000000a.bao",
                                 "",
                                 "a_name_far_too_long_for_the_destination_buffer_given_here\\1000000a.bao"};
    for (const char* sz : a_szRefused) {
        // Ten bytes are the nine letters and the terminator, so each refusal is checked against a
        // fresh, complete string.
        std::memcpy(acPath, "untouched", 10);
        EXPECT_FALSE(SND_fn_bMakeSoundFilePath("data", sz, acPath, sizeof acPath)) << sz;
        EXPECT_STREQ(acPath, "untouched");
    }
    // This check accepts absolute paths and a leading ".\", unlike the join above, which refuses
    // absolute names. What it rejects is a ".." part, an empty path or one that is too long: 256
    // characters pass and 300 do not.
    EXPECT_TRUE(SND_fn_bIsSafeSoundPath("/abs/folder/5000000a.bao", SND_k_ulMaxStreamPath));
    EXPECT_TRUE(SND_fn_bIsSafeSoundPath(".\\Sound\\5000000a.bao", SND_k_ulMaxStreamPath));
    EXPECT_FALSE(SND_fn_bIsSafeSoundPath("..", SND_k_ulMaxStreamPath));
    EXPECT_FALSE(SND_fn_bIsSafeSoundPath("", SND_k_ulMaxStreamPath));
    EXPECT_FALSE(SND_fn_bIsSafeSoundPath("data\\..\\5000000a.bao", SND_k_ulMaxStreamPath));
    EXPECT_FALSE(SND_fn_bIsSafeSoundPath(std::string(300, 'a').c_str(), SND_k_ulMaxStreamPath));
    EXPECT_TRUE(SND_fn_bIsSafeSoundPath(std::string(256, 'a').c_str(), SND_k_ulMaxStreamPath));
    // Streams and existence tests refuse them too.
    ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(1));
    std::string szFile = writeFile("5000000a.bao", patternBytes(10, 1));
    // A missing file does not stop a stream from being created, as a later test shows, so "no
    // stream" here is a verdict on the path. The second path has 250 + 13 = 263 characters.
    EXPECT_EQ(SND_fn_hCreateStreamAsyncSnd((tempFolder() + "x/../5000000a.bao").c_str(), -2), SND_k_hNoStream);
    EXPECT_EQ(SND_fn_hCreateStreamAsyncSnd((std::string(250, 'a') + "/5000000a.bao").c_str(), -2), SND_k_hNoStream);
    EXPECT_TRUE(SND_fn_bTestFileExistSnd(szFile.c_str()));
    EXPECT_FALSE(SND_fn_bTestFileExistSnd((tempFolder() + "x/../5000000a.bao").c_str()));
    SND_fn_vDesInitStreamAsyncSnd();
}

// The ring follows the byte rate but has a floor: 176400 bytes a second gives 17632, just under a
// tenth of the rate, while the low and special rates end at 16000.
TEST(SoundStreamRing, SizesFromRateAndSettings) {
    SND_fn_vResetStreamSettings();
    EXPECT_EQ(SND_fn_ulStreamRingSize(44100 * 4), 17632u);
    EXPECT_EQ(SND_fn_ulStreamRingSize(-2), 16000u);  // 10240 raised to the minimum
    EXPECT_EQ(SND_fn_ulStreamRingSize(0), 16000u);
    // The small-prefetch switch takes the same 176400 rate down to the floor. It stays on until
    // the settings are reset, so the reset below must come before the next size is checked.
    SND_fn_vEnableSmallPrefetchForRuzedUzuzir();
    EXPECT_EQ(SND_fn_ulStreamRingSize(44100 * 4), 16000u);
    SND_fn_vResetStreamSettings();
    // The number of reader threads multiplies the ring.
    ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(2));
    EXPECT_EQ(SND_fn_ulStreamRingSize(44100 * 4), 35264u);
    // The file need not exist, because creating a stream does not report a missing one. 35264 is
    // twice the 17632 of a single reader.
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000b.bao").c_str(), 44100 * 4);
    EXPECT_EQ(SND_fn_ulGetStreamRingSize(h), 35264u);
    SND_fn_vDestroyStreamAsyncSnd(h);
    SND_fn_vDesInitStreamAsyncSnd();
    SND_fn_vResetStreamSettings();
    // Zero readers is refused, and with none running a stream cannot be created.
    EXPECT_FALSE(SND_fn_bInitStreamAsyncSnd(0));
    EXPECT_EQ(SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000b.bao").c_str(), -2), SND_k_hNoStream);
}

TEST_F(SoundStreams, SmallRangeInOneRead) {
    std::vector<uint8_t> aData = randomBytes(1000);
    std::string szPath = writeFile("5000000c.bao", aData);
    // The engine's spelling: backslashes and another case.
    std::string szEnginePath = tempFolder() + "5000000C.BAO";
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd(szEnginePath.c_str(), 44100 * 4);
    ASSERT_NE(h, SND_k_hNoStream);
    SND_fn_vStartStreamAsyncSnd(h, 0, 1000);
    // If this second start were honoured, the range would shrink to 10 bytes and the request for
    // 1000 further down could not be met.
    SND_fn_vStartStreamAsyncSnd(h, 0, 10);  // still reading: ignored
    std::vector<uint8_t> aOut(1000);
    uint32_t ulGot = 0;
    // A request for no bytes is answered at once, whether or not the reader has finished, so no
    // polling is needed.
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(h, 0, aOut.data(), &ulGot), SND_k_eStreamOk);  // nothing touched
    EXPECT_EQ(ulGot, 0u);
    // The request takes exactly what remains of the range, which is what makes the status "last
    // bytes" instead of plain success.
    EXPECT_EQ(synch(h, 1000, aOut.data(), &ulGot), SND_k_eStreamLastBytes);
    EXPECT_EQ(ulGot, 1000u);
    EXPECT_EQ(aOut, aData);
    EXPECT_TRUE(SND_fn_bIsLastStreamAsyncDoneSnd(h));
    // A finished stream starts again over another range.
    SND_fn_vStartStreamAsyncSnd(h, 100, 50);
    EXPECT_EQ(synch(h, 50, aOut.data(), &ulGot), SND_k_eStreamLastBytes);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + 50, aData.begin() + 100));
    SND_fn_vDestroyStreamAsyncSnd(h);
}

// Sends a range 12.5 times the size of the ring through it, so the reader must refill the ring
// while the test drains it. Starting at byte 3 makes the source offset odd, and 3 + 200000 ends
// exactly at the end of the file.
TEST_F(SoundStreams, LongRangeThroughTheRing) {
    std::vector<uint8_t> aData = randomBytes(200003);
    writeFile("5000000d.bao", aData);
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000d.bao").c_str(), -2);
    ASSERT_EQ(SND_fn_ulGetStreamRingSize(h), 16000u);
    SND_fn_vStartStreamAsyncSnd(h, 3, 200000);
    std::vector<uint8_t> aOut;
    // 66 chunks of 2999 make 197934 bytes, leaving 2066. The last request asks for more than
    // remains, so it reports an error yet still hands those bytes over, which is why the size
    // check expects the full 200000.
    EXPECT_EQ(readAll(h, 2999, aOut), SND_k_eStreamError);  // the last slice is short
    ASSERT_EQ(aOut.size(), 200000u);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.end(), aData.begin() + 3));
    SND_fn_vDestroyStreamAsyncSnd(h);

    // Chunks that divide the range end on "last bytes"; more than the ring
    // gives what is there with status 2.
    h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000d.bao").c_str(), -2);
    // 64000 is 16 chunks of 4000 and four times the ring, so the final request matches the
    // remainder exactly.
    SND_fn_vStartStreamAsyncSnd(h, 0, 64000);
    aOut.clear();
    EXPECT_EQ(readAll(h, 4000, aOut), SND_k_eStreamLastBytes);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.end(), aData.begin()));
    SND_fn_vStartStreamAsyncSnd(h, 0, 64000);
    std::vector<uint8_t> aBig(20000);
    uint32_t ulGot = 0;
    // The pause lets the reader put something in the ring. How much is a matter of timing, so the
    // checks below set only an upper limit and compare whatever came; they hold for zero bytes
    // too.
    SND_fn_vSleepSnd(20);
    EXPECT_EQ(synch(h, 20000, aBig.data(), &ulGot), SND_k_eStreamTooBig);
    EXPECT_LE(ulGot, 16000u);
    EXPECT_TRUE(std::equal(aBig.begin(), aBig.begin() + ulGot, aData.begin()));
    SND_fn_vDestroyStreamAsyncSnd(h);
}

// Opening happens on the reader thread, so a missing file shows up at synchronisation, not at
// creation. A failed stream must also not count as having delivered its last bytes.
TEST_F(SoundStreams, MissingFileEndsWithAnErrorInsteadOfHanging) {
    kit::DbgCapture oCapture;
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5fffffff.bao").c_str(), -2);
    ASSERT_NE(h, SND_k_hNoStream);
    SND_fn_vStartStreamAsyncSnd(h, 0, 4096);
    uint8_t acOut[4096];
    // Starting at 99 shows that the call itself writes the 0.
    uint32_t ulGot = 99;
    EXPECT_EQ(synch(h, 4096, acOut, &ulGot), SND_k_eStreamError);
    EXPECT_EQ(ulGot, 0u);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Cannot open file"));
    EXPECT_FALSE(SND_fn_bIsLastStreamAsyncDoneSnd(h));
    SND_fn_vDestroyStreamAsyncSnd(h);
}

// The range 600 to 1600 overruns a 1000-byte file, so the reader finds 400 bytes where it expected
// 1000. That counts as a failed read and nothing is delivered, unlike a range that lies inside the
// file and merely ends in a short chunk.
TEST_F(SoundStreams, ReadPastTheEndIsCutAndReported) {
    kit::DbgCapture oCapture;
    std::vector<uint8_t> aData = randomBytes(1000);
    writeFile("5000000e.bao", aData);
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000e.bao").c_str(), -2);
    SND_fn_vStartStreamAsyncSnd(h, 600, 1000);
    uint8_t acOut[1000];
    uint32_t ulGot = 99;
    EXPECT_EQ(synch(h, 1000, acOut, &ulGot), SND_k_eStreamError);
    EXPECT_EQ(ulGot, 0u);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "cannot read expected number of bytes"));
    SND_fn_vDestroyStreamAsyncSnd(h);
}

// A handle outlives its stream in the caller's hands, so each call has to recognise a dead one:
// synchronising reports "invalid" with a count of 0, and starting or destroying it again does
// nothing. The "no stream" value and null get the same answer.
TEST_F(SoundStreams, ClosedAndMadeUpHandlesReadNothing) {
    writeFile("5000000f.bao", patternBytes(100, 2));
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "5000000f.bao").c_str(), -2);
    SND_fn_vStartStreamAsyncSnd(h, 0, 100);  // destroyed with its read in flight
    SND_fn_vDestroyStreamAsyncSnd(h);
    uint8_t acOut[100];
    uint32_t ulGot = 99;
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(h, 100, acOut, &ulGot), SND_k_eStreamInvalid);
    EXPECT_EQ(ulGot, 0u);
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(SND_k_hNoStream, 100, acOut, &ulGot), SND_k_eStreamInvalid);
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(nullptr, 100, acOut, &ulGot), SND_k_eStreamInvalid);
    EXPECT_FALSE(SND_fn_bIsLastStreamAsyncDoneSnd(h));
    SND_fn_vStartStreamAsyncSnd(h, 0, 100);
    SND_fn_vDestroyStreamAsyncSnd(h);  // twice: ignored
    SND_fn_vDestroyStreamAsyncSnd(SND_k_hNoStream);
}

// The reader thread fills a stream's ring in place, so a stream destroyed
// while a read is queued or running must leave that ring alive until the read
// is over (under the address sanitizer a write into a freed ring fails here).
// Later streams on the same reader still read the right bytes.
TEST_F(SoundStreams, DestroyedMidReadLeavesTheRingToTheReader) {
    // One mebibyte is almost six rings, so reading is still unfinished at the moment of
    // destruction in both kinds of round.
    std::vector<uint8_t> aData = patternBytes(1 << 20, 5);
    const std::string szPath = writeFile("50000011.bao", aData);
    // Even rounds destroy the stream straight after the start, with its first read queued or
    // running; odd rounds consume part of it first.
    for (int i = 0; i < 40; ++i) {
        SND_hStream h = SND_fn_hCreateStreamAsyncSnd(szPath.c_str(), 44100 * 4 * 10);  // a 176,400-byte ring
        ASSERT_NE(h, SND_k_hNoStream);
        SND_fn_vStartStreamAsyncSnd(h, 0, static_cast<uint32_t>(aData.size()));
        if (i % 2) {
            // Part way through: the refill read is the one in flight.
            uint8_t acChunk[4096];
            uint32_t ulGot = 0;
            // 50 chunks of 4096 are 204800 bytes, more than the 176400 the ring holds, so at least
            // one refill has taken place. The chunk left in the buffer is the fiftieth, which
            // starts at 49 * 4096.
            for (int n = 0; n < 50; ++n) ASSERT_EQ(synch(h, sizeof acChunk, acChunk, &ulGot), SND_k_eStreamOk);
            EXPECT_TRUE(std::equal(acChunk, acChunk + sizeof acChunk, aData.begin() + 49 * 4096));
        }
        SND_fn_vDestroyStreamAsyncSnd(h);
    }
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd(szPath.c_str(), 44100 * 4 * 10);
    // 300000 is 100 chunks of 3000, so this range ends on "last bytes".
    SND_fn_vStartStreamAsyncSnd(h, 7, 300000);
    std::vector<uint8_t> aOut;
    EXPECT_EQ(readAll(h, 3000, aOut), SND_k_eStreamLastBytes);
    ASSERT_EQ(aOut.size(), 300000u);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.end(), aData.begin() + 7));
    SND_fn_vDestroyStreamAsyncSnd(h);
}

// The 100000-byte range cannot fit in the 16000-byte ring, so it cannot complete once the reader
// is gone. The stream must then report an error, because "not yet" would keep its caller polling
// for data that cannot come. Its handle still has to be destroyed afterwards.
TEST_F(SoundStreams, StoppingTheReadersEndsLiveStreamsWithAnError) {
    writeFile("50000010.bao", patternBytes(100000, 3));
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd((tempFolder() + "50000010.bao").c_str(), -2);
    SND_fn_vStartStreamAsyncSnd(h, 0, 100000);
    SND_fn_vDesInitStreamAsyncSnd();
    std::vector<uint8_t> aOut;
    EXPECT_EQ(readAll(h, 1000, aOut), SND_k_eStreamError);
    SND_fn_vDestroyStreamAsyncSnd(h);
    ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(1));  // for TearDown
}

// Six threads each read three streams while three readers serve all 18. Every file has its own
// length and seed, from 40000 bytes to 40000 + 17 * 777 = 53209, so bytes delivered to the wrong
// stream show up in the comparison.
TEST(SoundStreamThreads, ManyStreamsFromSeveralThreads) {
    SND_fn_vResetStreamSettings();
    ASSERT_TRUE(SND_fn_bInitStreamAsyncSnd(3));
    constexpr int k_lThreads = 6, k_lStreams = 3;
    std::vector<std::vector<uint8_t>> aaData;
    // All files and expected bytes are finished before a worker starts; from then on aaData is
    // only read, so the workers share it without a lock.
    for (int i = 0; i < k_lThreads * k_lStreams; ++i) {
        aaData.push_back(patternBytes(40000 + i * 777, static_cast<uint32_t>(i)));
        char acName[16];
        std::snprintf(acName, sizeof acName, "5%07x.bao", 0x100 + i);
        writeFile(acName, aaData.back());
    }
    std::atomic<int> lGood{0};
    struct Job {
        int lThread;
        const std::vector<std::vector<uint8_t>>* paaData;
        std::atomic<int>* plGood;
    };
    // The lambda captures nothing and receives its inputs through the void pointer. It counts good
    // streams in an atomic instead of using test assertions, leaving the verdict to the main
    // thread.
    auto pfnJob = [](void* pv) -> DWORD {
        Job* pJob = static_cast<Job*>(pv);
        SND_hStream a_h[k_lStreams];
        std::vector<uint8_t> aaOut[k_lStreams];
        bool abDone[k_lStreams] = {};
        for (int s = 0; s < k_lStreams; ++s) {
            int i = pJob->lThread * k_lStreams + s;
            char acName[16];
            std::snprintf(acName, sizeof acName, "5%07x.bao", 0x100 + i);
            a_h[s] = SND_fn_hCreateStreamAsyncSnd((tempFolder() + acName).c_str(), 20000 * (s + 1));
            SND_fn_vStartStreamAsyncSnd(a_h[s], 0, static_cast<uint32_t>((*pJob->paaData)[i].size()));
        }
        // The streams of a thread are read in turn, as a mixer does.
        uint8_t acChunk[1500];
        // The round limit ends the loop if a stream never finishes; its bytes then fail the
        // comparison and the good count falls short.
        for (int lRounds = 0; lRounds < 200000; ++lRounds) {
            bool bAll = true;
            for (int s = 0; s < k_lStreams; ++s) {
                if (abDone[s]) continue;
                bAll = false;
                uint32_t ulGot = 0;
                // Polls once instead of using the waiting helper, so one slow stream does not hold
                // up the other two.
                SND_eStreamStatus e = SND_fn_eSynchStreamAsyncSnd(a_h[s], sizeof acChunk, acChunk, &ulGot);
                // The bytes are kept whatever the status. For a 40000-byte file, 26 chunks of 1500
                // leave 1000, and that short slice arrives with an error status, so success is
                // judged by content and not by the last status.
                aaOut[s].insert(aaOut[s].end(), acChunk, acChunk + ulGot);
                if (e != SND_k_eStreamOk && e != SND_k_eStreamNotYet) abDone[s] = true;
            }
            if (bAll) break;
            SND_fn_vSleepSnd(0);
        }
        for (int s = 0; s < k_lStreams; ++s) {
            if (aaOut[s] == (*pJob->paaData)[pJob->lThread * k_lStreams + s]) ++*pJob->plGood;
            SND_fn_vDestroyStreamAsyncSnd(a_h[s]);
        }
        return 0;
    };
    // The jobs, the data and the counter live in this function's frame and the threads hold
    // pointers to them, so all the threads must be joined before it returns. The readers also stay
    // up until after the joins.
    Job a_stJobs[k_lThreads];
    SND_Thread a_oThreads[k_lThreads];
    for (int t = 0; t < k_lThreads; ++t) {
        a_stJobs[t] = {t, &aaData, &lGood};
        ASSERT_TRUE(a_oThreads[t].Start(0x10000, pfnJob, &a_stJobs[t]));
        a_oThreads[t].Resume();
    }
    for (auto& oThread : a_oThreads) EXPECT_EQ(oThread.Join(60000), 0);
    EXPECT_EQ(lGood.load(), k_lThreads * k_lStreams);
    SND_fn_vDesInitStreamAsyncSnd();
}

namespace {

// A game sound data file of three records and the table that describes it.
class SoundTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The 300 bytes divide into a record at 0 to 99, one at 100 to 149, and a shared one at
        // 150 to 299; the other shared record is empty.
        aData = patternBytes(300, 9);
        std::string szPath = writeFile("sound.bin", aData);
        hData = CreateFileA(szPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hData, INVALID_HANDLE_VALUE);
        a_stLanguage[0] = {0x1000000A, 0, 100, 1, 0u};
        a_stLanguage[1] = {0x1000000B, 100, 50, 1, 0u};
        a_stShared[0] = {0x2000000C, 150, 0, 0, 0u};
        a_stShared[1] = {0x2000000D, 150, 150, 0, 0u};
        stEntry = SND_st_SoundDataEntry{};
        stEntry.pShared = a_stShared;
        // Slot 2 matches the starting value of ulLanguage. The other slots stay null from the
        // value initialisation above, which gives the tests a language without records.
        stEntry.apLanguage[2] = a_stLanguage;
        stEntry.ulLanguageCount = 2;
        stEntry.ulSharedCount = 2;
        stTable = {1, &stEntry};
        stLink.pTable = &stTable;
        stLink.hSoundDataFile = hData;
        // The link takes addresses, so a test can change the language, the mode or the bank
        // selection in the fixture and the next call sees it without linking again.
        stLink.pulCurrentLanguageIndex = &ulLanguage;
        stLink.pbTableMode = &bTableMode;
        stLink.pBankSelection = &stSelection;
        SND_fn_vSetGameSoundLink(&stLink);
    }
    void TearDown() override {
        // Detach first: the link still refers to the file handle and to members of this fixture,
        // and both are about to go.
        SND_fn_vSetGameSoundLink(nullptr);
        CloseHandle(hData);
    }

    std::vector<uint8_t> aData;
    HANDLE hData = nullptr;
    SND_st_SoundDataRecord a_stLanguage[2], a_stShared[2];
    SND_st_SoundDataEntry stEntry;
    SND_st_SoundDataTable stTable;
    uint32_t ulLanguage = 2;
    bool bTableMode = true;
    SND_st_BankLoaderSelection stSelection = {0, false};
    SND_st_GameSoundLink stLink;
};

}  // namespace

TEST_F(SoundTableFiles, ReadsStartAtTheRecordAndStopAtTheEndOfTheDataFile) {
    // The lookup goes by identifier, so the folder and the letter case in the name play no part.
    SND_hFile h = SND_fn_hOpenFileReadSnd("Sound\\French\\1000000b.bao");
    ASSERT_NE(h, SND_k_hNoFile);
    EXPECT_EQ(SND_fn_ulGetFileSize(h), 50u);
    // The 0xEE filler shows whether a read wrote past the count it returned.
    std::vector<uint8_t> aOut(400, 0xEE);
    // Asking for more than the record goes on into the bytes after it...
    EXPECT_EQ(SND_fn_ulReadFileSnd(h, 150, aOut.data()), 150u);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + 150, aData.begin() + 100));
    EXPECT_EQ(aOut[150], 0xEE);
    // ...up to the end of the data file and no further.
    EXPECT_EQ(SND_fn_ulReadFileSnd(h, 400, aOut.data()), 200u);
    // 400 bytes were asked for, but from offset 100 only 300 - 100 = 200 are left in the file.
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + 200, aData.begin() + 100));
    EXPECT_EQ(aOut[200], 0xEE);
    // Seeking answers 0 and does not move the next read.
    EXPECT_EQ(SND_fn_ulSeekFileSnd(h, 10), 0u);
    // Every read starts at the record's start.
    EXPECT_EQ(SND_fn_ulReadFileSnd(h, 10, aOut.data()), 10u);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + 10, aData.begin() + 100));
    SND_hFile hFirst = SND_fn_hOpenFileReadSnd("1000000A.bao");
    EXPECT_EQ(SND_fn_ulReadFileSnd(hFirst, 100, aOut.data()), 100u);
    EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + 100, aData.begin()));
    SND_fn_vCloseFileSnd(hFirst);

    // Closed and made-up handles read nothing.
    SND_fn_vCloseFileSnd(h);
    EXPECT_EQ(SND_fn_ulReadFileSnd(h, 10, aOut.data()), 0u);
    EXPECT_EQ(SND_fn_ulReadFileSnd(reinterpret_cast<SND_hFile>(&aOut[0]), 10, aOut.data()), 0u);
    EXPECT_EQ(SND_fn_ulReadFileSnd(SND_k_hNoFile, 10, aOut.data()), 0u);

    // Only the current language's records are found in table mode.
    EXPECT_EQ(SND_fn_hOpenFileReadSnd("2000000d.bao"), SND_k_hNoFile);
    EXPECT_EQ(SND_fn_hOpenFileReadSnd("12345678.bao"), SND_k_hNoFile);
    EXPECT_TRUE(SND_fn_bTestFileExistSnd("1000000a.bao"));
    EXPECT_FALSE(SND_fn_bTestFileExistSnd("12345678.bao"));
    ulLanguage = 1;  // a language without records
    EXPECT_EQ(SND_fn_hOpenFileReadSnd("1000000a.bao"), SND_k_hNoFile);
    ulLanguage = 77;  // out of range
    EXPECT_EQ(SND_fn_hOpenFileReadSnd("1000000a.bao"), SND_k_hNoFile);
}

// Changes the record behind an open handle, which works because its offset and size are consulted
// at read time. The readable count is limited by the file: from 250, 300 - 250 = 50 bytes remain.
// In the far case 0xFFFFFFF0 + 16 would wrap to 0 in 32 bits, so a wrapped end must not pass as
// being inside the file. An empty record gives nothing even though bytes follow it.
TEST_F(SoundTableFiles, RecordsAtTheEndOfTheDataFileOrPastItReadWhatIsThere) {
    SND_hFile h = SND_fn_hOpenFileReadSnd("1000000b.bao");
    ASSERT_NE(h, SND_k_hNoFile);
    struct Case {
        uint32_t ulOffset, ulSize, ulCount, ulRead;
    };
    const Case a_stCases[] = {
        {299, 1, 1, 1},            // the last byte
        {299, 1, 100, 1},          // a count past the file
        {250, 100, 100, 50},       // a record that overruns the file
        {300, 10, 10, 0},          // a record starting at the end
        {0xFFFFFFF0u, 16, 16, 0},  // far past it
        {100, 0, 10, 0},           // an empty record
    };
    std::vector<uint8_t> aOut(100);
    for (const Case& c : a_stCases) {
        a_stLanguage[1].ulOffset = c.ulOffset;
        a_stLanguage[1].ulSize = c.ulSize;
        std::fill(aOut.begin(), aOut.end(), 0xEE);
        EXPECT_EQ(SND_fn_ulReadFileSnd(h, c.ulCount, aOut.data()), c.ulRead) << c.ulOffset << " " << c.ulCount;
        // The comparison has to be skipped when nothing was read, since the far offset would put
        // the iterator outside aData.
        if (c.ulRead) {
            EXPECT_TRUE(std::equal(aOut.begin(), aOut.begin() + c.ulRead, aData.begin() + c.ulOffset));
        }
        EXPECT_EQ(aOut[c.ulRead], 0xEE) << c.ulOffset;
    }
    SND_fn_vCloseFileSnd(h);
}

// Without the table, opening does no lookup, reads give nothing, and a file "exists" as soon as
// its name yields an identifier. That is why 12345678 passes here and fails in table mode.
TEST_F(SoundTableFiles, OutsideTableMode) {
    bTableMode = false;
    SND_hFile h = SND_fn_hOpenFileReadSnd("1000000a.bao");
    EXPECT_EQ(h, 0x1000000Au);  // the identifier itself
    uint8_t acOut[10];
    EXPECT_EQ(SND_fn_ulReadFileSnd(h, 10, acOut), 0u);
    EXPECT_TRUE(SND_fn_bTestFileExistSnd("12345678.bao"));
    EXPECT_FALSE(SND_fn_bTestFileExistSnd("zzzzzzzz.bao"));
    // The size of the first record of the entry the bank loader reads.
    EXPECT_EQ(SND_fn_ulGetFileSize(h), 0u);  // shared list: its first record is empty
    // Switches from the shared list to the current language's list, whose first record is 100
    // bytes long.
    stSelection.bLanguage = true;
    EXPECT_EQ(SND_fn_ulGetFileSize(h), 100u);
    // The table has a single entry, so index 5 is out of range and the size falls back to 0.
    stSelection.ulEntry = 5;  // no such entry
    EXPECT_EQ(SND_fn_ulGetFileSize(h), 0u);
    SND_fn_vCloseFileSnd(h);
}
