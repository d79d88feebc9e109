// Buffer tools and the virtual sample of silences.
#include <gtest/gtest.h>

#include <vector>

#include "sound/dsp/detail/SNDbuffer.h"
#include "sound/dsp/detail/SNDvirtual.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"

namespace {

// These tests drive the buffer tools that feed the decoders and the virtual sample that keeps time
// without data. A QueueRig owns one queue buffer; tests push byte blocks and end markers, read
// them back as pairs of result and byte count, and watch the end phase. The queue's done callback
// adds each finished item to one static list shared by all rigs, which a new rig clears. The last
// tests step virtual samples block by block and check results, counts and fade state.
std::vector<std::pair<int32_t, uintptr_t>>& doneCalls() {
    static std::vector<std::pair<int32_t, uintptr_t>> s_calls;
    return s_calls;
}

// Only one rig should be in use at a time, since the constructor clears the shared list and the
// callbacks of two rigs would mix in it. The cast to TBufferQueue relies on the queue kind given
// in the description.
struct QueueRig {
    QueueRig() {
        doneCalls().clear();
        SND_tdstBufferDesc desc = {SND_k_ulBufferQueue, nullptr,
                                   [](uintptr_t user, int32_t id, uintptr_t value) {
                                       EXPECT_EQ(user, 77u);
                                       doneCalls().emplace_back(id, value);
                                   }};
        TBuffer* p = nullptr;
        EXPECT_EQ(SND_fn_lCreateBufferTool(&p, {SND_k_ulKindPcm16, 2, 22050}, desc, 77), 0);
        q = static_cast<TBufferQueue*>(p);
    }
    ~QueueRig() {
        TBuffer* p = q;
        TBuffer::Release(&p);
    }
    // The result is the item's id, counted from 0. End markers use up ids too, which is why the
    // flush test sees 0, 2 and 4.
    int32_t push(const std::vector<uint8_t>& bytes, uintptr_t value, bool end = false) {
        return q->QueueBuffer({static_cast<uint32_t>(bytes.size()), bytes.data()}, value, end);
    }
    // The output is zeroed before each read, so bytes left from an earlier read cannot pass for
    // new ones.
    std::pair<int32_t, uint32_t> read(uint32_t n) {
        out.assign(n, 0);
        SND_tdstToolRequest rq = {n, out.data()};
        uint32_t got = 0;
        const int32_t r = q->Read(&rq, &got, nullptr, true);
        return {r, got};
    }
    TBufferQueue* q = nullptr;
    std::vector<uint8_t> out;
};

using QueueStep = std::pair<int32_t, uint32_t>;

TEST(SoundBufferQueue, ReadsAreWholeOrNothingUntilAMarker) {
    QueueRig rig;
    const std::vector<uint8_t> a(3000, 1), b(2000, 2);
    EXPECT_EQ(rig.push(a, 10), 0);
    // 3000 bytes cannot fill 4096 and no marker follows them, so the read takes nothing and the
    // data stays queued for the next try.
    EXPECT_EQ(rig.read(4096), QueueStep(C_DATA_NOT_READY, 0));
    EXPECT_EQ(rig.push(b, 20), 1);
    EXPECT_EQ(rig.read(4096), QueueStep(C_OK, 4096));
    // The two blocks hold 5000 bytes and the read took 4096, 1096 of them from the second block,
    // which leaves 2000 - 1096 = 904. That block is not used up, so only the first has called
    // back.
    EXPECT_EQ(rig.q->GetFirstItemLeft(), 904u);
    EXPECT_EQ(rig.out[2999], 1);
    EXPECT_EQ(rig.out[3000], 2);
    EXPECT_EQ(doneCalls(), (std::vector<std::pair<int32_t, uintptr_t>>{{0, 10}}));
    SND_tdstAudioFormat f;
    rig.q->GetFormat(&f);
    EXPECT_EQ(f.ulKind, SND_k_ulKindCoded);
}

TEST(SoundBufferQueue, EndMarkersByPhase) {
    const std::vector<uint8_t> data(1000, 3), more(8000, 4);
    {
        // Phase 0: the data before the marker with 5, then nothing with 4.
        QueueRig rig;
        rig.push(data, 1, true);
        EXPECT_EQ(rig.read(4096), QueueStep(C_NEAR_END_OF_STREAM, 1000));
        EXPECT_EQ(rig.read(4096), QueueStep(C_END_OF_STREAM, 0));
        EXPECT_EQ(rig.q->GetEndPhase(), 2);
        rig.q->ClearEndState();
        EXPECT_EQ(rig.q->GetEndPhase(), 0);
    }
    {
        // Three full reads move to phase 1; a marker then ends with its data and 4.
        QueueRig rig;
        rig.push(more, 1);
        EXPECT_EQ(rig.read(1000), QueueStep(C_OK, 1000));
        EXPECT_EQ(rig.read(1000), QueueStep(C_OK, 1000));
        // The third full read already reports the near end although 5000 of the 8000 bytes are
        // still queued. The flush below drops those bytes but keeps the phase, so the short read
        // after it ends the stream at once.
        EXPECT_EQ(rig.read(1000), QueueStep(C_NEAR_END_OF_STREAM, 1000));
        EXPECT_EQ(rig.q->GetEndPhase(), 1);
        rig.q->FlushBuffers();
        rig.push(data, 2);
        rig.q->QueueEndMarker();
        EXPECT_EQ(rig.read(4096), QueueStep(C_END_OF_STREAM, 1000));
    }
    {
        kit::DbgCapture capture;
        QueueRig rig;
        rig.push(data, 1);
        rig.q->QueueEndMarker();
        rig.q->QueueEndMarker();
        EXPECT_EQ(rig.read(4096), QueueStep(C_NEAR_END_OF_STREAM, 1000));
        EXPECT_EQ(rig.read(4096), QueueStep(C_END_OF_STREAM, 0));
        EXPECT_FALSE(capture.contains(DBG_k_Trace, "in a row"));
        // The second marker is noticed when a read reaches it, not when it is queued: the trace is
        // still missing after the first two reads and appears with this one.
        EXPECT_EQ(rig.read(4096), QueueStep(C_DATA_NOT_READY, 0));
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Warning: 2 Queued resets in a row, second one ignored."));
    }
}

TEST(SoundBufferQueue, FlushCallsBackEveryDataItemInOrder) {
    QueueRig rig;
    const std::vector<uint8_t> a(10, 1), b(20, 2), c(30, 3);
    rig.push(a, 100, true);
    rig.push(b, 200);
    rig.q->QueueEndMarker();
    rig.push(c, 300);
    EXPECT_EQ(rig.q->GetItemCount(), 5u);
    rig.q->FlushBuffers();
    // The five items are data 0, marker 1, data 2, marker 3 and data 4. Markers take ids but cause
    // no callback.
    EXPECT_EQ(doneCalls(), (std::vector<std::pair<int32_t, uintptr_t>>{{0, 100}, {2, 200}, {4, 300}}));
    EXPECT_EQ(rig.q->GetItemCount(), 0u);
    EXPECT_EQ(rig.read(16), QueueStep(C_DATA_NOT_READY, 0));
}

TEST(SoundBufferTools, SyncAsyncAndUnknownKinds) {
    TBuffer* p = nullptr;
    SND_tdstBufferDesc async = {SND_k_ulBufferAsync, nullptr, nullptr};
    ASSERT_EQ(SND_fn_lCreateBufferTool(&p, {SND_k_ulKindPcm16, 1, 22050}, async, 0), 0);
    uint8_t b[8];
    SND_tdstToolRequest rq = {8, b};
    // The count starts at 5 so that the check for 0 proves that Read wrote it.
    uint32_t got = 5;
    EXPECT_EQ(p->Read(&rq, &got, nullptr, true), C_FINISHED);
    EXPECT_EQ(got, 0u);
    TBuffer::Release(&p);
    EXPECT_EQ(p, nullptr);
    SND_tdstBufferDesc sync = {SND_k_ulBufferSync, [](uintptr_t user, uint32_t n, void* dest) {
                                   std::memset(dest, static_cast<int>(user), n);
                               }, nullptr};
    ASSERT_EQ(SND_fn_lCreateBufferTool(&p, {SND_k_ulKindPcm16, 2, 22050}, sync, 9), 0);
    EXPECT_TRUE(p->IsStereo());
    EXPECT_EQ(p->Read(&rq, &got, nullptr, true), C_OK);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(b[7], 9);
    p->Pause();
    EXPECT_EQ(p->Read(&rq, &got, nullptr, true), C_PAUSED);
    // The paused read moved nothing: the position is still the 8 bytes of the read before it.
    EXPECT_EQ(p->GetSourcePosition(), 8);
    TBuffer::Release(&p);
    SND_tdstBufferDesc other = {3, nullptr, nullptr};
    EXPECT_EQ(SND_fn_lCreateBufferTool(&p, {SND_k_ulKindPcm16, 1, 22050}, other, 0), -1);
    EXPECT_EQ(SND_fn_lCreateBufferTool(&p, {SND_k_ulKindPcm16, 3, 22050}, async, 0), -1);
    EXPECT_EQ(p, nullptr);
}

TEST(SoundVirtualSample, TwoSecondsOfSilenceInTenthsOfASecond) {
    TVirtualSample* v = nullptr;
    // The third word is the length in samples: 44100 at 22050 Hz is two seconds, or 131072 in
    // 16.16.
    const uint32_t record[3] = {0, 0, 44100};
    ASSERT_EQ(TVirtualSample::Create(&v, {SND_k_ulKindPcm16, 1, 22050}, record, 22050), 0);
    EXPECT_EQ(v->GetLengthSeconds(), 131072);
    // A block of 2205 frames lasts 6553 units of 16.16 after rounding down, so twenty blocks cover
    // 131060 of 131072. The 12 units left are 12 * 22050 >> 16 = 4 frames, the count of block 21.
    // After block 15 there are 32777 units left, just over half a second; after block 16 there are
    // 26224.
    for (int block = 1; block <= 21; ++block) {
        SND_tdstToolRequest rq = {2205, nullptr};
        uint32_t produced = 0;
        const int32_t r = v->Process(&rq, &produced, nullptr);
        const int32_t expected = block == 16 ? C_NEAR_END_OF_STREAM_NO_DATA
                                 : block == 21 ? C_END_OF_STREAM_NO_DATA
                                               : C_NO_DATA;
        EXPECT_EQ(r, expected) << block;
        EXPECT_EQ(produced, block == 21 ? 4u : 2205u) << block;
    }
    EXPECT_EQ(v->GetPosition(), -2.0f);
    CTool* t = v;
    SND_fn_vDeleteTool(&t);
    // A length of zero is refused and the pointer stays null.
    const uint32_t none[3] = {0, 0, 0};
    v = nullptr;
    EXPECT_EQ(TVirtualSample::Create(&v, {SND_k_ulKindPcm16, 1, 22050}, none, 22050), -1);
    EXPECT_EQ(v, nullptr);
}

TEST(SoundVirtualSample, VirtualFadeLevels) {
    TVirtualSample* v = nullptr;
    const uint32_t record[3] = {0, 0, 22050 * 10};
    ASSERT_EQ(TVirtualSample::Create(&v, {SND_k_ulKindPcm16, 1, 22050}, record, 22050), 0);
    v->StartFade(SND_k_rOne, 0, -40 * SND_k_rOne);
    SND_tdstFadeState s;
    v->GetFadeState(&s);
    EXPECT_EQ(s.ulFading, 1u);
    EXPECT_EQ(s.rCurrentLevel, SND_fn_rInterpolateFadeLevel(0, 0, 0, -40 * SND_k_rOne));
    SND_tdstToolRequest rq = {11025, nullptr};
    uint32_t produced = 0;
    v->Process(&rq, &produced, nullptr);
    v->GetFadeState(&s);
    // 11025 frames are half of the one-second fade, and the tolerance of 2 leaves room for 16.16
    // rounding. The next call of the same size completes the fade.
    EXPECT_NEAR(s.rProgress, SND_k_rOne / 2, 2);
    v->Process(&rq, &produced, nullptr);
    v->GetFadeState(&s);
    EXPECT_EQ(s.ulFading, 0u);
    EXPECT_EQ(s.rCurrentLevel, 0);
    CTool* t = v;
    SND_fn_vDeleteTool(&t);
}

}  // namespace
