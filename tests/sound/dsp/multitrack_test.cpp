// The multitrack demultiplexer: per-track queues filled by chunk reads.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "sound/dsp/detail/SNDmultitrack.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

using dsptest::ByteSource;

// Bytes rise by 3 modulo 256, so a run repeats only after 256 bytes, and different seeds make
// bytes from another track or chunk stand out.
std::vector<uint8_t> mttBytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 3);
    return v;
}

// Tracks: their header and the parts of each chunk; the expected stream per track.
struct MttCase {
    // A file description and, for each track, the bytes that a consumer must get from it.
    snddatawrite::MttFile file;
    std::vector<std::vector<uint8_t>> expected;
};

// The expected stream of a track is its header followed by its part of each chunk in order.
// Headers are 10, 15, 20 bytes and so on, and partSizes needs at least one entry per track because
// it is indexed without a check.
MttCase mttCase(uint32_t tracks, uint32_t chunks, const std::vector<size_t>& partSizes) {
    MttCase c;
    c.expected.resize(tracks);
    for (uint32_t t = 0; t < tracks; ++t) {
        c.file.trackHeaders.push_back(mttBytes(10 + 5 * t, static_cast<uint8_t>(100 + t)));
        c.expected[t] = c.file.trackHeaders[t];
    }
    for (uint32_t k = 0; k < chunks; ++k) {
        std::vector<std::vector<uint8_t>> parts;
        for (uint32_t t = 0; t < tracks; ++t) {
            parts.push_back(mttBytes(partSizes[t], static_cast<uint8_t>(k * 16 + t)));
            c.expected[t].insert(c.expected[t].end(), parts.back().begin(), parts.back().end());
        }
        c.file.chunks.push_back(parts);
    }
    return c;
}

struct MttRig {
    explicit MttRig(const std::vector<uint8_t>& bytes, uint32_t tracks) : src(bytes) {
        EXPECT_EQ(TMultiTrack::Create(&mtt, tracks), 0);
        EXPECT_EQ(mtt->AddInput(&src), 0);
        for (uint32_t t = 0; t < tracks; ++t) {
            consumers.emplace_back(std::vector<uint8_t>{});
            // The consumer's address is the key: Read is given the same pointer later and finds
            // the track by it. The tool is created and given its input before any track is
            // attached.
            EXPECT_EQ(mtt->AttachTrack(&consumers[t], t), 1);
        }
    }
    ~MttRig() { TMultiTrack::Delete(&mtt); }
    int32_t read(uint32_t track, uint32_t n, std::vector<uint8_t>& into) {
        // One byte more than requested, filled with 0xCC, shows a write past the end. Every read
        // in these tests goes through this check, the damaged files included.
        std::vector<uint8_t> buffer(n + 1, 0xCC);
        SND_tdstToolRequest rq = {n, buffer.data()};
        uint32_t got = 0;
        const int32_t r = mtt->Read(&rq, &got, &consumers[track], true);
        EXPECT_LE(got, n);
        EXPECT_EQ(buffer[n], 0xCC);
        into.insert(into.end(), buffer.begin(), buffer.begin() + got);
        return r;
    }
    ByteSource src;
    TMultiTrack* mtt = nullptr;
    std::deque<ByteSource> consumers;  // identities only; they never move
};

TEST(SoundMultiTrack, TracksReadAtTheirOwnRatesGetTheirOwnBytes) {
    const MttCase c = mttCase(2, 12, {300, 500});
    MttRig rig(snddatawrite::mttFile(c.file), 2);
    std::vector<uint8_t> out[2];
    int32_t last[2] = {C_OK, C_OK};
    uint32_t queuedBefore = 0;
    bool grew = false;
    // Track 1 asks three times as much per call as track 0.
    while (last[0] == C_OK || last[1] == C_OK) {
        if (last[1] == C_OK) last[1] = rig.read(1, 600, out[1]);
        // One chunk adds 300 bytes to track 0, so growth by more than 300 within a single read of
        // track 1 means that several chunks were taken in and track 0's parts were kept.
        if (rig.mtt->GetQueuedBytes(0) > queuedBefore + 300) grew = true;
        queuedBefore = rig.mtt->GetQueuedBytes(0);
        // Track 1 needs 11 reads for its 6015 bytes and track 0 needs 19 for its 3610, so the
        // later ones are served from the queue alone.
        if (last[0] == C_OK) last[0] = rig.read(0, 200, out[0]);
    }
    EXPECT_TRUE(grew) << "the slower track's queue takes the faster track's chunks";
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(out[t], c.expected[t]) << t;
        EXPECT_EQ(last[t], C_END_OF_STREAM) << t;
    }
    EXPECT_TRUE(rig.mtt->IsFinished());
}

TEST(SoundMultiTrack, EmptyTracksHeadersAndSpanningRequests) {
    // Track 0 has a part in every chunk, but each is 0 bytes long, so its whole stream is the
    // 10-byte header.
    const MttCase c = mttCase(3, 4, {0, 64, 64});
    MttRig rig(snddatawrite::mttFile(c.file), 3);
    // A track of empty parts: its header, then the end.
    std::vector<uint8_t> empty;
    EXPECT_EQ(rig.read(0, 1000, empty), C_END_OF_STREAM);
    EXPECT_EQ(empty, c.expected[0]);
    // One request across the header's end: header tail and data together.
    std::vector<uint8_t> one;
    EXPECT_EQ(rig.read(1, 5, one), C_OK);
    // Track 1's header is 15 bytes and 5 are gone, so these 40 are its last 10 bytes and the first
    // 30 of the data.
    EXPECT_EQ(rig.read(1, 40, one), C_OK);
    EXPECT_EQ(one, std::vector<uint8_t>(c.expected[1].begin(), c.expected[1].begin() + 45));
    // Unknown callers are refused.
    ByteSource stranger(std::vector<uint8_t>{});
    kit::DbgCapture capture;
    SND_tdstToolRequest rq = {4, one.data()};
    uint32_t got = 9;
    EXPECT_EQ(rig.mtt->Read(&rq, &got, &stranger, true), C_ERROR);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Problem associating tracks!"));
    TMultiTrack* none = nullptr;
    // Both sides of the allowed track count: none at all, and 17, are refused.
    EXPECT_EQ(TMultiTrack::Create(&none, 0), -1);
    EXPECT_EQ(TMultiTrack::Create(&none, 17), -1);
}

TEST(SoundMultiTrack, RefusedHeadersChunksAndDamage) {
    const MttCase c = mttCase(2, 5, {40, 24});
    const std::vector<uint8_t> good = snddatawrite::mttFile(c.file);
    // 10 and 15 are the two header lengths that mttCase makes for two tracks, so this offset has
    // to follow when either the track count or those lengths change.
    const size_t firstChunk = 28 + 8 + 10 + 15;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"chunk header size", snddatawrite::kMttChunkHeader, 12, "invalid MTT file format"},
        {"format tag", snddatawrite::kMttTag, 0x00100009, "invalid MTT file format"},
        {"track count", snddatawrite::kMttTracks, 3, "invalid MTT file format"},
        {"no chunks", snddatawrite::kMttChunks, 0, "invalid MTT file format"},
        {"header sizes past their block", snddatawrite::kMttSizeTable, 4000, "invalid MTT file format"},
        {"huge header block", snddatawrite::kMttHeaderBlock, 0xFFFFFF00u, "invalid MTT file format"},
        {"huge first chunk", snddatawrite::kMttFirstChunk, 0xFFFFFF00u, "invalid MTT file format"},
        {"chunk type", firstChunk, 4, "Chunk (ID = 4) is not valid"},
        {"part past its chunk", firstChunk + 8, 1000, "is not valid"},
        {"next chunk past the data", firstChunk + 4, 0x7FFFFFFFu, "is not valid"},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bad = good;
        // One 32-bit field is overwritten in a fresh copy, so each message can be traced to a
        // single wrong value.
        snddatawrite::putU32(bad, k.at, k.value);
        kit::DbgCapture capture;
        MttRig rig(bad, 2);
        // The true size gives the tool a bound for the offsets and sizes it finds in the data. It
        // is set after the input is attached and before the first read.
        rig.mtt->SetDataLimit(static_cast<uint32_t>(bad.size()));
        std::vector<uint8_t> out;
        int32_t r = C_OK;
        // An intact track 0 has 10 + 5 * 40 = 210 bytes and ends within a few reads of 64; the
        // limit of 50 keeps a reader that never ends from hanging the test.
        for (int i = 0; i < 50 && r == C_OK; ++i) r = rig.read(0, 64, out);
        EXPECT_EQ(r, C_ERROR) << k.what;
        EXPECT_TRUE(capture.contains(DBG_k_Trace, k.message)) << k.what;
    }
    // Every possible cut is tried, through headers, chunk headers and parts, and the tracks are
    // read in turn. Which ending comes depends on the place of the cut, but one must come within
    // 50 reads.
    for (size_t n = 1; n < good.size(); ++n) {
        kit::DbgCapture capture;
        MttRig rig(snddatawrite::cut(good, n), 2);
        std::vector<uint8_t> out;
        int32_t r = C_OK;
        for (int i = 0; i < 50 && r == C_OK; ++i) r = rig.read(i & 1, 33, out);
        EXPECT_TRUE(r == C_ERROR || r == C_END_OF_STREAM || r == C_FINISHED) << n << ": " << r;
    }
    // Random damage may still leave a playable file, so no result is demanded. What is checked is
    // in rig.read: no count above the request and no byte written behind it.
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) bad[kit::rng()() % bad.size()] = static_cast<uint8_t>(kit::rng()());
        kit::DbgCapture capture;
        MttRig rig(bad, 2);
        rig.mtt->SetDataLimit(static_cast<uint32_t>(bad.size()));
        std::vector<uint8_t> out;
        int32_t r = C_OK;
        for (int i = 0; i < 60 && (r == C_OK || r == C_DATA_NOT_READY); ++i) r = rig.read(i & 1, 29, out);
    }
}

}  // namespace
