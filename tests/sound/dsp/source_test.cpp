// Sources: resident data, streams through the reader threads, zero-latency
// streams, the count of open streams against the project's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/Kit.h"
#include "tests/sound/dsp/SourceTestTools.h"

namespace {

using srctest::HeldSource;
using srctest::readToEnd;
using srctest::readWaiting;
using srctest::SourceWorld;

int32_t sourceReadOnce(CSource* src, uint8_t* dest, uint32_t count, uint32_t* got) {
    SND_tdstToolRequest rq = {count, dest};
    return src->Read(&rq, got, nullptr, true);
}

TEST(SoundSources, ResidentDataGivesNearEndOnceThenEnd) {
    SourceWorld w;
    const std::vector<uint8_t> data = srctest::patternBytes(10000, 1);
    const uint32_t index = w.resident(0x30000010, data);
    HeldSource s;
    ASSERT_EQ(CSource::Create(&s.p, srctest::residentDesc(index, 10000, 1000), SND_tdhToolResource()), 0);
    std::vector<uint8_t> out;
    uint8_t buffer[100];
    for (int i = 1; i <= 100; ++i) {
        uint32_t got = 0;
        const int32_t r = sourceReadOnce(s.p, buffer, 100, &got);
        ASSERT_EQ(got, 100u);
        out.insert(out.end(), buffer, buffer + got);
        // 500 bytes left after the 95th read: half a second at 1000 B/s.
        const int32_t expected = i == 95 ? C_NEAR_END_OF_STREAM : i == 100 ? C_END_OF_STREAM : C_OK;
        ASSERT_EQ(r, expected) << "read " << i;
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(s.p->GetSourcePosition(), -2 * SND_k_rOne);
    uint32_t got = 7;
    EXPECT_EQ(sourceReadOnce(s.p, buffer, 100, &got), C_FINISHED);
    EXPECT_EQ(got, 0u);
}

// A descriptor without a byte rate: the near end comes half a second before
// the end all the same, the rate taken from the resource's format (16-bit
// PCM of its rate and channels).
TEST(SoundSources, ADescriptorWithoutAByteRateTakesItFromTheFormat) {
    SourceWorld w;
    const std::vector<uint8_t> data = srctest::patternBytes(10000, 2);
    const uint32_t index = w.resident(0x30000011, data);
    struct Case {
        const char* what;
        uint32_t rate, channels;
        uint32_t nearEndRead;  // of the 100-byte reads; 0 for none before the end
    } cases[] = {
        {"mono at 500 Hz: 1000 bytes a second", 500, 1, 95},
        {"stereo at 250 Hz: 1000 bytes a second", 250, 2, 95},
        {"mono at 1000 Hz: 2000 bytes a second", 1000, 1, 90},
        {"no rate at all: only the end", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(8) _tdstBlockResourceMem block{};
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceKind, 1);
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceData, 1);
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceK1SampleRate, c.rate);
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceK1FrameShift, c.channels);
        SNDObjectHandle resource = w.fresh.manager->RegisterRuntimeObject(&block, SND_E_ADOT_RESOURCE | 1);
        uint32_t nearEnd = 0;
        {
            HeldSource s;
            ASSERT_EQ(CSource::Create(&s.p, srctest::residentDesc(index, 10000, 0), SND_tdhToolResource(resource)),
                      0);
            uint8_t buffer[100];
            for (uint32_t i = 1; i <= 100; ++i) {
                uint32_t got = 0;
                if (sourceReadOnce(s.p, buffer, 100, &got) == C_NEAR_END_OF_STREAM) nearEnd = i;
            }
        }
        EXPECT_EQ(nearEnd, c.nearEndRead);
        resource.Release();
    }
}

TEST(SoundSources, ResidentRequestsPastTheEndAndPositions) {
    SourceWorld w;
    const std::vector<uint8_t> data = srctest::patternBytes(250, 2);
    const uint32_t index = w.resident(0x30000011, data);
    HeldSource s;
    ASSERT_EQ(CSource::Create(&s.p, srctest::residentDesc(index, 250, 0), SND_tdhToolResource()), 0);
    uint8_t buffer[400];
    uint32_t got = 0;
    EXPECT_EQ(sourceReadOnce(s.p, buffer, 200, &got), C_OK);
    EXPECT_EQ(sourceReadOnce(s.p, buffer, 200, &got), C_END_OF_STREAM);
    EXPECT_EQ(got, 50u);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 200, 50), 0);

    // A finished source replays from a position inside the data; up to 500
    // bytes past the end clamp to the end; further is refused and ignored.
    struct Case {
        uint32_t set;
        SndReal position;
        bool reported;
    } cases[] = {{10, 10, false}, {250, 250, false}, {750, 250, false}, {751, 250, true}, {0, 0, false}};
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        s.p->SetSourcePosition(c.set);
        EXPECT_EQ(s.p->GetSourcePosition(), c.position) << c.set;
        EXPECT_EQ(capture.contains(DBG_k_Trace, "out of the data"), c.reported) << c.set;
    }
    EXPECT_EQ(sourceReadOnce(s.p, buffer, 400, &got), C_END_OF_STREAM);
    EXPECT_EQ(got, 250u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 250), 0);
}

TEST(SoundSources, ResidentRefusalsAndDescriptorsClaimingTooMuch) {
    SourceWorld w;
    const std::vector<uint8_t> data = srctest::patternBytes(64, 3);
    const uint32_t index = w.resident(0x30000012, data);
    const uint32_t unloaded = w.fresh.manager->GetHandle(0x30000013).GetIndex();
    w.handles.push_back(w.fresh.manager->FindHandle(0x30000013));
    {
        kit::DbgCapture capture;
        HeldSource s;
        EXPECT_EQ(CSource::Create(&s.p, srctest::residentDesc(unloaded, 64, 0), SND_tdhToolResource()), -1);
        EXPECT_EQ(s.p, nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Atomic object 0x30000013 has not been loaded!"));
    }
    {
        // The descriptor says 4000 bytes; the object holds 64: only those come.
        kit::DbgCapture capture;
        HeldSource s;
        ASSERT_EQ(CSource::Create(&s.p, srctest::residentDesc(index, 4000, 0), SND_tdhToolResource()), 0);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "claims 4000 bytes"));
        std::vector<uint8_t> buffer(4000, 0xEE);
        uint32_t got = 0;
        EXPECT_EQ(sourceReadOnce(s.p, buffer.data(), 4000, &got), C_END_OF_STREAM);
        EXPECT_EQ(got, 64u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    }
}

// A descriptor whose resident object is not sound data (a damaged record
// naming an event or a resource) is refused: the object's size says nothing
// of what may be read. Sound data registered at run time (a loop part) is
// its maker's to size and still plays.
TEST(SoundSources, ADescriptorNamingAnObjectOfAnotherKindIsRefused) {
    SourceWorld w;
    namespace cw = sndcorewrite;
    const std::vector<uint8_t> event = cw::bao(cw::kEvent, cw::eventBody(cw::eventBlock(1)));
    w.loaded.push_back(w.fresh.manager->LoadHandle(0x10000021, event.data(), static_cast<uint32_t>(event.size())));
    const uint32_t eventIndex = w.loaded.back().GetIndex();
    ASSERT_NE(w.fresh.manager->GetObjectOf(eventIndex), nullptr);
    // A block of 148 bytes, as small as the resources the mixer once read 512 bytes past.
    std::vector<uint8_t> block(148, 0x5A);
    SNDObjectHandle resource = w.fresh.manager->RegisterRuntimeObject(block.data(), SND_E_ADOT_RESOURCE | 1);
    std::vector<uint8_t> loopPart = srctest::patternBytes(600, 9);
    SNDObjectHandle soundData = w.fresh.manager->RegisterRuntimeObject(loopPart.data(), SND_E_ADOT_MEMORY_SNDDATA | 1);
    struct Case {
        const char* what;
        uint32_t index, id;
        bool plays;
    } cases[] = {
        {"a loaded event", eventIndex, 0x10000021, false},
        {"a resource registered at run time", resource.GetIndex(), resource.GetId(), false},
        {"sound data registered at run time", soundData.GetIndex(), soundData.GetId(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DbgCapture capture;
        HeldSource s;
        const int32_t created = CSource::Create(&s.p, srctest::residentDesc(c.index, 512, 0), SND_tdhToolResource());
        char named[96];
        std::snprintf(named, sizeof named, "names atomic object 0x%X, which holds no sound data", c.id);
        EXPECT_EQ(capture.contains(DBG_k_Trace, named), !c.plays);
        if (!c.plays) {
            EXPECT_EQ(created, -1);
            EXPECT_EQ(s.p, nullptr);
            continue;
        }
        ASSERT_EQ(created, 0);
        std::vector<uint8_t> buffer(512);
        uint32_t got = 0;
        EXPECT_EQ(sourceReadOnce(s.p, buffer.data(), 512, &got), C_END_OF_STREAM);
        EXPECT_EQ(got, 512u);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), loopPart.begin()));
    }
    resource.Release();
    soundData.Release();
}

TEST(SoundSources, StreamDeliversTheFileRangeThenNearEndThenEnd) {
    SourceWorld w(4);
    ASSERT_TRUE(w.readersStarted);
    const std::vector<uint8_t> file = srctest::patternBytes(50000, 4);
    const uint32_t index = w.streamed(0x50000001, file);
    HeldSource s;
    ASSERT_EQ(CSource::Create(&s.p, srctest::streamDesc(index, 1000, 40000), SND_tdhToolResource()), 0);
    EXPECT_EQ(SStream::GetOpenStreamCount(), 1u);
    std::vector<int32_t> results;
    const std::vector<uint8_t> out = readToEnd(s.p, 1000, &results);
    EXPECT_TRUE(out == std::vector<uint8_t>(file.begin() + 1000, file.begin() + 41000));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), C_END_OF_STREAM);
    EXPECT_EQ(std::count(results.begin(), results.end(), C_NEAR_END_OF_STREAM), 1);
    // Fully buffered data gives its place back at once.
    EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    // Neither a current nor a draining stream: nothing, 4; the position restarts.
    uint8_t buffer[16];
    uint32_t got = 5;
    EXPECT_EQ(sourceReadOnce(s.p, buffer, 16, &got), C_END_OF_STREAM);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s.p->GetSourcePosition(), 0);
}

TEST(SoundSources, StreamLimitCountsOpenStreams) {
    SourceWorld w(0);
    const uint32_t index = w.streamed(0x50000002, srctest::patternBytes(20000, 5));
    struct Case {
        int32_t limit;
        int opened;  // of three
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 3}};
    for (const Case& c : cases) {
        SourceWorld::setLimit(c.limit);
        kit::DbgCapture capture;
        HeldSource s[3];
        int opened = 0;
        for (HeldSource& h : s)
            opened += CSource::Create(&h.p, srctest::streamDesc(index, 0, 20000), SND_tdhToolResource()) == 0;
        EXPECT_EQ(opened, c.opened) << c.limit;
        EXPECT_EQ(SStream::GetOpenStreamCount(), static_cast<uint32_t>(c.opened));
        EXPECT_EQ(capture.contains(DBG_k_Trace, "Too Many Streaming ::SStream"), c.opened < 3) << c.limit;
    }
    EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
}

TEST(SoundSources, DrainingDataLetsTheNextOneOpen) {
    SourceWorld w(1);
    const std::vector<uint8_t> a = srctest::patternBytes(3000, 6), b = srctest::patternBytes(5000, 7);
    const uint32_t ia = w.streamed(0x50000003, a), ib = w.streamed(0x50000004, b);
    HeldSource s;
    ASSERT_EQ(CSource::Create(&s.p, srctest::streamDesc(ia, 0, 3000), SND_tdhToolResource()), 0);
    auto* stream = static_cast<SStream*>(s.p);
    // A small data sits whole in the ring: the first read gives 5.
    uint8_t buffer[1000];
    srctest::ReadStep first = readWaiting(s.p, buffer, 1000);
    EXPECT_EQ(first.result, C_NEAR_END_OF_STREAM);
    EXPECT_TRUE(stream->HasDrainingStream());
    EXPECT_FALSE(stream->HasCurrentStream());
    EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    ASSERT_EQ(s.p->Open(srctest::streamDesc(ib, 0, 5000)), 1);
    EXPECT_EQ(SStream::GetOpenStreamCount(), 1u);
    std::vector<int32_t> results;
    std::vector<uint8_t> out(buffer, buffer + first.bytes);
    const std::vector<uint8_t> rest = readToEnd(s.p, 1000, &results);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_TRUE(out == a);
    EXPECT_EQ(results.back(), C_END_OF_STREAM);
    ASSERT_EQ(s.p->Attach(srctest::streamDesc(ib, 0, 5000), SND_tdhToolResource()), 1);
    EXPECT_TRUE(readToEnd(s.p, 1000) == b);
}

TEST(SoundSources, StreamFailuresEndTheDataWithTheirReport) {
    SourceWorld w(4);
    // The file holds 3000 bytes of a data said to hold 8000.
    const uint32_t shortFile = w.streamed(0x50000005, srctest::patternBytes(3000, 8));
    {
        kit::DbgCapture capture;
        HeldSource s;
        ASSERT_EQ(CSource::Create(&s.p, srctest::streamDesc(shortFile, 0, 8000), SND_tdhToolResource()), 0);
        std::vector<int32_t> results;
        readToEnd(s.p, 500, &results);
        EXPECT_EQ(results.back(), C_END_OF_STREAM);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "End of file 50000005.bao occured too soon"));
        EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    }
    {
        // More than the ring holds: a plain read waits (6), a decoder's strict
        // read is a stream error that ends the data.
        const uint32_t big = w.streamed(0x50000007, srctest::patternBytes(60000, 10));
        kit::DbgCapture capture;
        HeldSource s;
        ASSERT_EQ(CSource::Create(&s.p, srctest::streamDesc(big, 0, 60000), SND_tdhToolResource()), 0);
        std::vector<uint8_t> buffer(40000);
        SND_tdstToolRequest rq = {40000, buffer.data()};
        uint32_t got = 0;
        EnterCriticalSectionTool_();
        EXPECT_EQ(s.p->Read(&rq, &got, nullptr, false), C_DATA_NOT_READY);
        EXPECT_EQ(s.p->Read(&rq, &got, nullptr, true), C_END_OF_STREAM);
        QuitCriticalSectionTool();
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Unexpected error 2 while streaming 50000007.bao."));
        EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    }
    {
        // A path that would not fit in 255 characters is refused, never cut.
        kit::DbgCapture capture;
        // A folder of 250 characters is accepted; with the file's name it is not.
        const std::string prefix = w.folder.string() + "/";
        const std::string longFolder = prefix + std::string(249 - prefix.size(), 'd') + "/";
        SND_fn_vSetMasterDirectory(longFolder.c_str());
        HeldSource s;
        EXPECT_EQ(CSource::Create(&s.p, srctest::streamDesc(shortFile, 0, 100), SND_tdhToolResource()), -1);
        EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    }
}

TEST(SoundSources, ZeroLatencyJoinsHeadAndTail) {
    SourceWorld w(4);
    const std::vector<uint8_t> data = srctest::patternBytes(30000, 9);
    const uint32_t headLength = 4000, base = 512;
    const uint32_t head = w.resident(0x30000020, std::vector<uint8_t>(data.begin(), data.begin() + headLength));
    // The file: 512 bytes of something else, then the data after the head.
    std::vector<uint8_t> file(base, 0x5A);
    file.insert(file.end(), data.begin() + headLength, data.end());
    const uint32_t tail = w.streamed(0x50000006, file);
    struct Case {
        uint32_t start;  // bytes into the data
        uint32_t chunk;
    } cases[] = {{0, 700}, {0, 4000}, {1000, 333}, {headLength, 1024}, {9000, 500}};
    const auto descAt = [&](uint32_t start) {
        return _tdstSndDataDesc{1, 1, tail, head, headLength, base + start, 16000,
                                static_cast<uint32_t>(data.size()) - start, 0};
    };
    for (const Case& c : cases) {
        HeldSource s;
        ASSERT_EQ(CSource::Create(&s.p, descAt(0), SND_tdhToolResource()), 0);
        EXPECT_TRUE(readToEnd(s.p, c.chunk) == data) << c.chunk;
        // The same sound again from a later point (a loop's restart): a start
        // past the head reads only the tail, from base + start - head length.
        ASSERT_EQ(s.p->Open(descAt(c.start)), 1) << c.start;
        ASSERT_EQ(s.p->Attach(descAt(c.start), SND_tdhToolResource()), 1);
        std::vector<int32_t> results;
        const std::vector<uint8_t> out = readToEnd(s.p, c.chunk, &results);
        EXPECT_TRUE(out == std::vector<uint8_t>(data.begin() + c.start, data.end())) << c.start << "/" << c.chunk;
        EXPECT_EQ(results.back(), C_END_OF_STREAM) << c.start;
    }
    // A head that holds everything plays as resident data: no stream is opened.
    HeldSource s;
    const _tdstSndDataDesc whole = {1, 1, tail, head, headLength, base, 16000, headLength, 0};
    ASSERT_EQ(CSource::Create(&s.p, whole, SND_tdhToolResource()), 0);
    EXPECT_EQ(SStream::GetOpenStreamCount(), 0u);
    EXPECT_TRUE(readToEnd(s.p, 1000) == std::vector<uint8_t>(data.begin(), data.begin() + headLength));
}

TEST(SoundSources, SourcesHaveNoInputsAndAreNotProcessed) {
    SourceWorld w;
    const uint32_t index = w.resident(0x30000030, srctest::patternBytes(10, 1));
    HeldSource s;
    ASSERT_EQ(CSource::Create(&s.p, srctest::residentDesc(index, 10, 0), SND_tdhToolResource()), 0);
    SND_tdstAudioFormat f;
    s.p->GetFormat(&f);
    EXPECT_TRUE(f == (SND_tdstAudioFormat{SND_k_ulKindCoded, 0, 0}));
    EXPECT_EQ(s.p->AddInput(s.p), -1);
    EXPECT_EQ(s.p->RemoveInput(0), 0);
    EXPECT_FALSE(s.p->IsInputFormatValid(f));
    uint32_t produced = 9;
    SND_tdstToolRequest rq = {1, nullptr};
    EXPECT_EQ(s.p->Process(&rq, &produced, nullptr), C_ERROR);
    EXPECT_EQ(produced, 0u);
    s.p->Pause();
    uint8_t b[4];
    EXPECT_EQ(sourceReadOnce(s.p, b, 4, &produced), C_PAUSED);
}

TEST(SoundSources, InitStartsOneReaderPerAllowedStream) {
    SourceWorld w(0, 0);
    SND_fn_vDesInitStreamAsyncSnd();
    EXPECT_FALSE(SND_fn_bInitSources());  // no streams allowed: no readers
    SourceWorld::setLimit(3);
    EXPECT_TRUE(SND_fn_bInitSources());
    SND_fn_vDesInitSources();
    SourceWorld::setLimit(-1);
    EXPECT_TRUE(SND_fn_bInitSources());
    SND_fn_vDesInitSources();
}

}  // namespace
