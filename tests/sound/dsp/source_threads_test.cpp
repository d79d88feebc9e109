// Streams read on two mixer-like threads while the reader threads fill their
// rings: every byte arrives in order, and the open-stream count (kept under
// the tool lock) comes back to zero.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/sound/dsp/SourceTestTools.h"

namespace {

TEST(SoundSourceThreads, SeveralStreamsReadWhileTheReadersFillThem) {
    srctest::SourceWorld w(8, 3);
    ASSERT_TRUE(w.readersStarted);
    constexpr int k_streams = 6;
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint32_t> indexes;
    for (int i = 0; i < k_streams; ++i) {
        files.push_back(srctest::patternBytes(60000 + 977 * i, 20 + i));
        indexes.push_back(w.streamed(0x50000100 + i, files.back()));
    }
    std::vector<srctest::HeldSource> sources(k_streams);
    for (int i = 0; i < k_streams; ++i) {
        EnterCriticalSectionTool_();
        const int32_t r = CSource::Create(&sources[i].p,
                                          srctest::streamDesc(indexes[i], 0, static_cast<uint32_t>(files[i].size())),
                                          SND_tdhToolResource());
        QuitCriticalSectionTool();
        ASSERT_EQ(r, 0);
    }
    std::vector<std::vector<uint8_t>> out(k_streams);
    auto reader = [&](int first) {
        for (int i = first; i < k_streams; i += 2) out[i] = srctest::readToEnd(sources[i].p, 1500 + 128 * i);
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    for (int i = 0; i < k_streams; ++i) EXPECT_TRUE(out[i] == files[i]) << i;
    EnterCriticalSectionTool_();
    EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    QuitCriticalSectionTool();
}

}  // namespace
