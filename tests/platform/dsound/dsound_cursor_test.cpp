// Locks and cursors on the fake clock: cursor speed and lead, wrapping and
// stopping at the end, two-part locks, the jitter script and pinned cursors.
#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsoundkit::k400msStereo;
using dsoundkit::Pcm;

class DSoundCursors : public dsoundkit::DSoundTest {};

TEST_F(DSoundCursors, PlayCursorMovesAtTheBufferRateAndTheWriteCursorLeads) {
    Open();
    IDirectSoundBuffer8* buffer = Make(dsoundkit::kAllControls2D, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Cursors(buffer), std::make_pair(0u, 1764u));
    AdvanceMs(10);
    EXPECT_EQ(Cursors(buffer), std::make_pair(1764u, 3528u));
    // No location bits: the buffer was not made with deferred location.
    EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    // Either cursor may be asked alone.
    DWORD play = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 1764u);

    // At half the rate the cursor moves half as fast; the lead is 10 ms of the buffer's bytes.
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    AdvanceMs(20);
    EXPECT_EQ(Cursors(buffer), std::make_pair(3528u, 3528u + 880u));  // 220 whole frames

    // A longer lead, set by the test.
    dsound_testing::SetWriteLead(device, 20);
    EXPECT_EQ(Cursors(buffer).second, 3528u + 1764u);

    // A stopped buffer's write cursor is its play cursor.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    AdvanceMs(50);
    EXPECT_EQ(Cursors(buffer), std::make_pair(3528u, 3528u));
    EXPECT_EQ(Status(buffer), 0u);
}

TEST_F(DSoundCursors, LoopingBufferWrapsAndOncePlayedOneStopsAtItsEnd) {
    Open();
    IDirectSoundBuffer8* loop = Make(0, k400msStereo, Pcm(2, 44100));
    IDirectSoundBuffer8* once = Make(0, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    AdvanceMs(390);
    EXPECT_EQ(Cursors(loop).first, 17199u * 4u);
    EXPECT_EQ(Cursors(once).first, 17199u * 4u);
    EXPECT_EQ(Cursors(loop).second, 0u);  // the write cursor wraps first
    AdvanceMs(20);
    EXPECT_EQ(Cursors(loop), std::make_pair(1764u, 3528u));
    EXPECT_EQ(Cursors(once), std::make_pair(0u, 0u));
    EXPECT_EQ(Status(once) & DSBSTATUS_PLAYING, 0u);
    AdvanceMs(400);
    EXPECT_EQ(Cursors(loop).first, 1764u);
    EXPECT_EQ(Cursors(once), std::make_pair(0u, 0u));

    // Played again, it starts over from the start.
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    AdvanceMs(100);
    EXPECT_EQ(Cursors(once).first, 17640u);
}

TEST_F(DSoundCursors, LocksComeInOneOrTwoParts) {
    Open();
    constexpr DWORD size = 4000;
    IDirectSoundBuffer8* buffer = Make(0, size, Pcm(2, 44100));
    BYTE* p1 = nullptr;
    BYTE* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    auto lock = [&](DWORD offset, DWORD bytes) {
        return buffer->Lock(offset, bytes, reinterpret_cast<void**>(&p1), &n1, reinterpret_cast<void**>(&p2), &n2, 0);
    };

    ASSERT_EQ(lock(size - 100, 300), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p1 - p2, static_cast<ptrdiff_t>(size - 100));  // the second part starts at offset 0
    BYTE* wrapFirst = p1;
    BYTE* wrapSecond = p2;

    // Several locks may be outstanding.
    ASSERT_EQ(lock(0, size), DS_OK);
    EXPECT_EQ(n1, size);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(dsound_testing::Describe(buffer).outstandingLocks, 2u);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);

    struct Case {
        DWORD offset;
        DWORD bytes;
    };
    for (const Case c : {Case{size, 4}, Case{size + 8, 4}, Case{0, 0}, Case{0, size + 4}}) {
        SCOPED_TRACE(::testing::Message() << c.offset << " " << c.bytes);
        EXPECT_EQ(lock(c.offset, c.bytes), E_INVALIDARG);
        EXPECT_EQ(p1, nullptr);
        EXPECT_EQ(n1, 0u);
    }
    EXPECT_EQ(buffer->Lock(0, 4, reinterpret_cast<void**>(&p1), &n1, nullptr, nullptr, 1), E_INVALIDARG);

    // Unlocks must give back what a lock gave, with no more bytes than it gave.
    BYTE foreign[16];
    EXPECT_EQ(buffer->Unlock(foreign, 16, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(buffer->Unlock(wrapFirst, 101, wrapSecond, 200), E_INVALIDARG);
    EXPECT_EQ(buffer->Unlock(wrapFirst, 100, foreign, 200), E_INVALIDARG);
    EXPECT_EQ(buffer->Unlock(wrapFirst, 100, wrapSecond, 200), DS_OK);
    EXPECT_EQ(buffer->Unlock(wrapFirst, 100, wrapSecond, 200), E_INVALIDARG);  // no longer outstanding
    EXPECT_EQ(dsound_testing::Describe(buffer).outstandingLocks, 0u);
}

TEST_F(DSoundCursors, JitterScriptAppliesInTurn) {
    dsound_testing::DeviceProfile profile;
    profile.jitterBytes = {0, 400, -401};
    dsound_testing::SetDeviceProfile(profile);
    Open();
    IDirectSoundBuffer8* buffer = Make(0, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    // -401 bytes is brought to whole frames: -100 frames.
    for (DWORD expected : {3528u, 3928u, 3128u, 3528u, 3928u}) EXPECT_EQ(Cursors(buffer).second, expected);
    EXPECT_EQ(Cursors(buffer).first, 1764u);  // the play cursor has no jitter

    dsound_testing::SetJitter(device, {});
    EXPECT_EQ(Cursors(buffer).second, 3528u);
}

TEST_F(DSoundCursors, PinnedCursorsStayWhereTheTestPutsThem) {
    Open();
    IDirectSoundBuffer8* buffer = Make(0, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    dsound_testing::PinCursors(buffer, 1002, 5000);  // brought to the block align
    AdvanceMs(100);
    EXPECT_EQ(Cursors(buffer), std::make_pair(1000u, 5000u));
    dsound_testing::PinCursors(buffer, 9000, 12000);
    EXPECT_EQ(Cursors(buffer), std::make_pair(9000u, 12000u));

    // Unpinned, the clock moves them on from the pinned play cursor.
    dsound_testing::UnpinCursors(buffer);
    AdvanceMs(10);
    EXPECT_EQ(Cursors(buffer), std::make_pair(9000u + 1764u, 9000u + 3528u));
}

TEST_F(DSoundCursors, SetCurrentPositionRoundsDownToTheBlockAlign) {
    Open();
    IDirectSoundBuffer8* buffer = Make(0, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(buffer->SetCurrentPosition(1763), DS_OK);
    EXPECT_EQ(Cursors(buffer), std::make_pair(1760u, 1760u));
    EXPECT_EQ(buffer->SetCurrentPosition(k400msStereo), E_INVALIDARG);
    EXPECT_EQ(Cursors(buffer).first, 1760u);

    // Played from there; moved while playing.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    EXPECT_EQ(Cursors(buffer).first, 3524u);
    ASSERT_EQ(buffer->SetCurrentPosition(7), DS_OK);
    EXPECT_EQ(Cursors(buffer), std::make_pair(4u, 1768u));

    // 8-bit mono: one byte a frame.
    IDirectSoundBuffer8* narrow = Make(0, 22050, Pcm(1, 22050, 8));
    ASSERT_EQ(narrow->SetCurrentPosition(1763), DS_OK);
    ASSERT_EQ(narrow->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Cursors(narrow), std::make_pair(1763u, 1763u + 220u));
}

}  // namespace
