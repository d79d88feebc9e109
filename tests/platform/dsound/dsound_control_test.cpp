// Controls at their limits, deferred 3D and listener values, deferred
// location, lost and ended buffers.
#include <functional>

#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsound_testing::Location;
using dsoundkit::Desc;
using dsoundkit::Pcm;

// Checks what buffers and the listener answer when a control is set at or past its limits, when 3D
// values are deferred, when hardware voices run out and when a buffer is lost or ended. Calls go
// through the public interfaces, while dsound_testing forces states such as loss and reads what
// those interfaces do not show, such as waiting values. Every test calls Open first, because Make
// and the listener need the device. Objects from Make and Query, and the primary buffers pushed by
// hand, sit in held until TearDown releases them in reverse order.
class DSoundControls : public dsoundkit::DSoundTest {};

// One buffer goes through the whole table, so a refused value is measured against the last
// accepted one. After volume -10000 is taken, 1 and -10001 are refused and the volume must still
// read -10000.
TEST_F(DSoundControls, ValuesAtTheirLimitsAndOnePast) {
    Open();
    IDirectSoundBuffer8* buffer = Make(dsoundkit::kAllControls2D, 4096, Pcm(2, 22050));
    struct Case {
        const char* control;
        LONG value;
        bool accepted;
    };
    const Case cases[] = {
        {"volume", 0, true},        {"volume", -10000, true},  {"volume", 1, false},     {"volume", -10001, false},
        {"pan", -10000, true},      {"pan", 10000, true},      {"pan", -10001, false},   {"pan", 10001, false},
        {"frequency", 100, true},   {"frequency", 200000, true}, {"frequency", 99, false}, {"frequency", 200001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.control << " " << c.value);
        const std::string control = c.control;
        LONG before = 0, after = 0;
        DWORD frequencyBefore = 0, frequencyAfter = 0;
        HRESULT hr;
        if (control == "volume") {
            buffer->GetVolume(&before);
            hr = buffer->SetVolume(c.value);
            buffer->GetVolume(&after);
        } else if (control == "pan") {
            buffer->GetPan(&before);
            hr = buffer->SetPan(c.value);
            buffer->GetPan(&after);
        } else {
            buffer->GetFrequency(&frequencyBefore);
            hr = buffer->SetFrequency(static_cast<DWORD>(c.value));
            buffer->GetFrequency(&frequencyAfter);
            // Frequencies are DWORD in the interface but share the LONG comparison below. Those in
            // the table end at 200001, so the cast loses nothing.
            before = static_cast<LONG>(frequencyBefore);
            after = static_cast<LONG>(frequencyAfter);
        }
        EXPECT_EQ(hr, c.accepted ? DS_OK : E_INVALIDARG);
        EXPECT_EQ(after, c.accepted ? c.value : before);  // a refused value leaves the old one
    }
    // Frequency 0 is the format's.
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    // The last accepted rate was 200000, so reading 22050 shows that the buffer went back to the
    // rate given to Pcm and did not just keep its value.
    DWORD frequency = 0;
    ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
}

TEST_F(DSoundControls, ControlNotAskedAtCreationIsUnavailable) {
    Open();
    IDirectSoundBuffer8* plain = Make(0, 4096, Pcm(2, 44100));
    LONG value = 0;
    DWORD frequency = 0;
    // The values set here, 0 and 44100, lie inside the accepted ranges, so the refusal can only
    // come from the missing creation flags. Getters are refused just as setters are.
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetVolume(&value), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetPan(&value), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetFrequency(&frequency), DSERR_CONTROLUNAVAIL);
    // Availability is decided for each control by itself: this buffer asked for volume but not for
    // pan, so one call works and the other does not.
    IDirectSoundBuffer8* spatial = Make(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 4096, Pcm(1, 44100));
    EXPECT_EQ(spatial->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(spatial->SetVolume(-100), DS_OK);
}

TEST_F(DSoundControls, DopplerFactorLimits) {
    Open();
    // Created directly and not through Make, because Make always passes a format and the primary
    // buffer is described without one and with size 0. That is why it must be pushed to held by
    // hand.
    DSBUFFERDESC desc = Desc(17, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    auto* listener = Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8);
    ASSERT_NE(listener, nullptr);
    struct Case {
        float value;
        bool accepted;
    };
    // The accepted 0 and 10 come first, so the three refused values must all leave 10 in effect.
    // NaN has its own case because every ordered comparison with it is false: a check that only
    // asks for below 0 or above 10 would let it through.
    for (const Case c : {Case{0.0f, true}, Case{10.0f, true}, Case{-0.01f, false}, Case{10.01f, false},
                         Case{std::nanf(""), false}}) {
        SCOPED_TRACE(c.value);
        float before = 0, after = 0;
        listener->GetDopplerFactor(&before);
        EXPECT_EQ(listener->SetDopplerFactor(c.value, DS3D_IMMEDIATE), c.accepted ? DS_OK : E_INVALIDARG);
        listener->GetDopplerFactor(&after);
        EXPECT_EQ(after, c.accepted ? c.value : before);
    }
}

TEST_F(DSoundControls, DeferredValuesWaitForTheCommit) {
    Open();
    DSBUFFERDESC desc = Desc(17, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    auto* listener = Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8);
    IDirectSoundBuffer8* buffer = Make(176, 2048, Pcm(1, 22050));
    auto* spatial = Query<IDirectZaver3OBuffer8>(buffer, IID_IDirectZaver3OBuffer8);
    ASSERT_TRUE(listener && spatial);

    // Defaults.
    DWORD mode = 9;
    // The starting values differ from the expected answers, so a getter that returns DS_OK without
    // writing anything is noticed.
    D3DVECTOR v{9, 9, 9};
    float distance = 0;
    ASSERT_EQ(spatial->GetMode(&mode), DS_OK);
    EXPECT_EQ(mode, DS3DMODE_NORMAL);
    ASSERT_EQ(spatial->GetMinDistance(&distance), DS_OK);
    EXPECT_EQ(distance, 1.0f);
    ASSERT_EQ(spatial->GetMaxDistance(&distance), DS_OK);
    EXPECT_EQ(distance, 1.0e9f);

    // Velocity is set immediately among deferred calls, to show that it takes effect alone: it
    // neither waits with the others nor carries them along. Before the commit velocity z reads 6
    // while position x still reads 0.
    ASSERT_EQ(spatial->SetPosition(1, 2, 3, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(spatial->SetMinDistance(5, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(spatial->SetMode(DS3DMODE_HEADRELATIVE, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(spatial->SetVelocity(4, 5, 6, DS3D_IMMEDIATE), DS_OK);
    // The last three numbers are the distance factor 1, the roll-off factor 2 and the Doppler
    // factor 3. The roll-off in effect is 1, so 2 tells the waiting set from the current one.
    DS3DLISTENER values{sizeof(DS3DLISTENER), {7, 8, 9}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 2.0f, 3.0f};
    ASSERT_EQ(listener->SetAllParameters(&values, DS3D_DEFERRED), DS_OK);

    // The getters answer the values in effect; the test side sees the waiting ones.
    ASSERT_EQ(spatial->GetPosition(&v), DS_OK);
    EXPECT_EQ(v.x, 0.0f);
    ASSERT_EQ(spatial->GetVelocity(&v), DS_OK);
    EXPECT_EQ(v.z, 6.0f);
    // Each waiting value is optional and is filled only by a deferred call, which is why position
    // and minimum distance are present and velocity is not.
    auto info = dsound_testing::Describe(buffer);
    ASSERT_TRUE(info.waiting3D.position.has_value());
    EXPECT_EQ(info.waiting3D.position->z, 3.0f);
    EXPECT_EQ(*info.waiting3D.minDistance, 5.0f);
    EXPECT_FALSE(info.waiting3D.velocity.has_value());
    EXPECT_EQ(dsound_testing::Listener(device).rolloffFactor, 1.0f);
    ASSERT_TRUE(dsound_testing::WaitingListener(device).has_value());
    EXPECT_EQ(dsound_testing::WaitingListener(device)->rolloffFactor, 2.0f);

    // One commit on the listener applies both its own waiting values and those of the 3D buffer.
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    ASSERT_EQ(spatial->GetPosition(&v), DS_OK);
    EXPECT_EQ(v.y, 2.0f);
    ASSERT_EQ(spatial->GetMode(&mode), DS_OK);
    EXPECT_EQ(mode, DS3DMODE_HEADRELATIVE);
    // The earlier description is a copy taken before the commit, so it has to be fetched again to
    // see the new state.
    info = dsound_testing::Describe(buffer);
    EXPECT_EQ(info.values3D.minDistance, 5.0f);
    EXPECT_FALSE(info.waiting3D.position.has_value());
    DS3DLISTENER read{};
    // The caller states the structure size before the call, for reading as for writing; a wrong
    // size is refused further down.
    read.dwSize = sizeof read;
    ASSERT_EQ(listener->GetAllParameters(&read), DS_OK);
    EXPECT_EQ(read.vPosition.x, 7.0f);
    EXPECT_EQ(read.flRolloffFactor, 2.0f);
    EXPECT_EQ(read.flDopplerFactor, 3.0f);
    EXPECT_FALSE(dsound_testing::WaitingListener(device).has_value());

    // A waiting Doppler factor keeps the other values; refusals leave everything.
    ASSERT_EQ(listener->SetDopplerFactor(0.5f, DS3D_DEFERRED), DS_OK);
    // The waiting listener is a complete set of values. Setting only the Doppler factor starts it
    // from those in effect, so the roll-off of 2 from the last commit appears in it beside the new
    // 0.5.
    EXPECT_EQ(dsound_testing::WaitingListener(device)->rolloffFactor, 2.0f);
    // Each refusal has a single cause: the roll-off goes back to a good 1 before the size is
    // spoiled, otherwise the second call could fail for the first reason.
    values.flRolloffFactor = 10.5f;
    EXPECT_EQ(listener->SetAllParameters(&values, DS3D_IMMEDIATE), E_INVALIDARG);
    values.flRolloffFactor = 1.0f;
    values.dwSize = 4;
    EXPECT_EQ(listener->SetAllParameters(&values, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(spatial->SetMinDistance(0, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(spatial->SetMaxDistance(-1, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(spatial->SetMode(3, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(spatial->SetPosition(std::nanf(""), 0, 0, DS3D_IMMEDIATE), E_INVALIDARG);
    // The last argument is neither DS3D_IMMEDIATE, which is 0, nor DS3D_DEFERRED, which is 1, so
    // the call is refused although the position itself is good.
    EXPECT_EQ(spatial->SetPosition(0, 0, 0, 2), E_INVALIDARG);
    // The Doppler factor deferred before the refusals must still be waiting. Had a refused
    // SetAllParameters leaked through, its Doppler factor of 3 or roll-off of 1 or 10.5 would show
    // here in place of 0.5 and 2.
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    EXPECT_EQ(dsound_testing::Listener(device).dopplerFactor, 0.5f);
    EXPECT_EQ(dsound_testing::Listener(device).rolloffFactor, 2.0f);
}

TEST_F(DSoundControls, DeferredLocationTakesHardwareVoicesWhileTheyLast) {
    Open();
    // The voice count is fixed at two so that the order of the placements below decides who gets
    // hardware.
    dsound_testing::SetHardwareVoices(device, 2);
    const DWORD deferred = 224 | DSBCAPS_LOCDEFER | DSBCAPS_GLOBALFOCUS;
    IDirectSoundBuffer8* acquired = Make(deferred, 4096, Pcm(2, 44100));
    IDirectSoundBuffer8* a = Make(deferred, 4096, Pcm(2, 44100));
    IDirectSoundBuffer8* b = Make(deferred, 4096, Pcm(2, 44100));
    IDirectSoundBuffer8* c = Make(deferred, 4096, Pcm(2, 44100));
    // Without DSBCAPS_LOCDEFER the location is settled at creation, so this buffer is in software
    // before it is played.
    IDirectSoundBuffer8* software = Make(224 | DSBCAPS_LOCSOFTWARE, 4096, Pcm(2, 44100));
    EXPECT_EQ(dsound_testing::Describe(a).location, Location::None);
    EXPECT_EQ(Status(a), 0u) << "no location before it is placed";
    EXPECT_EQ(dsound_testing::Describe(software).location, Location::Software);

    // AcquireResources without a location flag places in software and takes
    // no voice; asked for hardware it takes one. Play takes a free voice.
    ASSERT_EQ(acquired->AcquireResources(0, 0, nullptr), DS_OK);
    ASSERT_EQ(a->AcquireResources(DSBPLAY_LOCHARDWARE, 0, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 7, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(c->Play(0, 1, 0), DS_OK);
    // The two voices go to a, which asked for hardware, and to b, which was played next. The
    // software placement of acquired used none, and c finds none left, so it plays in software and
    // does not fail.
    EXPECT_EQ(Status(acquired), DSBSTATUS_LOCSOFTWARE);
    EXPECT_EQ(Status(a), DSBSTATUS_LOCHARDWARE);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCHARDWARE);
    EXPECT_EQ(Status(c), DSBSTATUS_PLAYING | DSBSTATUS_LOCSOFTWARE);
    EXPECT_EQ(dsound_testing::Describe(b).priority, 7u);
    // Played, a buffer placed in software stays there.
    ASSERT_EQ(acquired->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(acquired), DSBSTATUS_PLAYING | DSBSTATUS_LOCSOFTWARE);
    ASSERT_EQ(acquired->Stop(), DS_OK);

    // Stop gives the voice back; the next placement takes it.
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(Status(b), 0u);
    // The software placement of c lasts only until it stops. Its next Play places it afresh and
    // finds the voice that b gave back.
    ASSERT_EQ(c->Stop(), DS_OK);
    ASSERT_EQ(c->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(c), DSBSTATUS_PLAYING | DSBSTATUS_LOCHARDWARE);

    // A software buffer stays in software; buffers without deferred location
    // take no priority and no AcquireResources, and their status carries no
    // location.
    ASSERT_EQ(software->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(dsound_testing::Describe(software).location, Location::Software);
    EXPECT_EQ(Status(software), DSBSTATUS_PLAYING);
    // The same call with priority 0 has just succeeded, so it is the priority that is refused.
    EXPECT_EQ(software->Play(0, 1, 0), E_INVALIDARG);
    EXPECT_EQ(software->AcquireResources(0, 0, nullptr), DSERR_INVALIDCALL);
}

// AcquireResources on a buffer with deferred location: where each request
// places it, with how many hardware voices free.
TEST_F(DSoundControls, AcquireResourcesPlacesWhereAsked) {
    Open();
    struct Case {
        const char* what;
        DWORD flags;
        DWORD freeVoices;
        HRESULT result;
        DWORD status;
    };
    // A status of 0 means the buffer still has no location, so the three refused requests must
    // leave it unplaced and not fall back to software.
    const Case cases[] = {
        {"no flag, voices free", 0, 4, DS_OK, DSBSTATUS_LOCSOFTWARE},
        {"no flag, no voice", 0, 0, DS_OK, DSBSTATUS_LOCSOFTWARE},
        {"software asked", DSBPLAY_LOCSOFTWARE, 4, DS_OK, DSBSTATUS_LOCSOFTWARE},
        {"hardware asked", DSBPLAY_LOCHARDWARE, 4, DS_OK, DSBSTATUS_LOCHARDWARE},
        {"hardware asked, no voice", DSBPLAY_LOCHARDWARE, 0, DSERR_ALLOCATED, 0},
        {"both asked", DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE, 4, E_INVALIDARG, 0},
        {"looping is no placement", DSBPLAY_LOOPING, 4, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets the voices anew and makes its own buffer, because a buffer placed by an
        // earlier case would keep its location.
        dsound_testing::SetHardwareVoices(device, c.freeVoices);
        IDirectSoundBuffer8* buffer = Make(DSBCAPS_LOCDEFER | DSBCAPS_CTRLVOLUME, 1024, Pcm(1, 22050));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(Status(buffer), 0u);
        EXPECT_EQ(buffer->AcquireResources(c.flags, 0, nullptr), c.result);
        EXPECT_EQ(Status(buffer), c.status);
        // Placed once, it stays where it is.
        if (c.status != 0) {
            // On an unplaced buffer a call without flags chooses software. Repeating it after a
            // hardware placement therefore shows that the call does not move a buffer that already
            // has a location.
            EXPECT_EQ(buffer->AcquireResources(0, 0, nullptr), DS_OK);
            EXPECT_EQ(Status(buffer), c.status);
        }
    }
}

// Deferred 3D values are kept as the caller gave them and checked when they
// are committed: one that fails is dropped (the value in effect stays) and
// the commit answers DSERR_INVALIDPARAM, while the others of the same commit
// take effect. Given immediately, the same values are refused at the call.
TEST_F(DSoundControls, DeferredValuesAreCheckedWhenCommitted) {
    Open();
    DSBUFFERDESC desc = Desc(17, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    auto* listener = Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8);
    IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRL3D, 2048, Pcm(1, 22050));
    auto* spatial = Query<IDirectZaver3OBuffer8>(buffer, IID_IDirectZaver3OBuffer8);
    // This second buffer carries the good value of each commit, so a failure on the first buffer
    // or on the listener can be seen not to hold it back.
    IDirectSoundBuffer8* otherBuffer = Make(DSBCAPS_CTRL3D, 2048, Pcm(1, 22050));
    auto* other = Query<IDirectZaver3OBuffer8>(otherBuffer, IID_IDirectZaver3OBuffer8);
    ASSERT_TRUE(listener && spatial && other);
    const float nan = std::nanf(""), inf = INFINITY;

    // The setter takes the apply flag as its argument, so the same bad value is tried both
    // immediately and deferred. The functions capture the test's locals by reference and must not
    // outlive it.
    struct Case {
        const char* what;
        std::function<HRESULT(DWORD)> set;  // with DS3D_DEFERRED or DS3D_IMMEDIATE
        std::function<bool()> waitingAsGiven;
        std::function<bool()> unchanged;  // the value in effect is the old one
    };
    // Describes the buffer afresh at every call, so the same check gives a current answer before
    // and after the commit.
    auto info = [&] { return dsound_testing::Describe(buffer); };
    // The position and velocity checks look at a component other than the bad one. With position
    // (NaN, 1, 2), y must still be 0, which shows that the whole vector was dropped and not just
    // its NaN.
    const Case cases[] = {
        {"position NaN", [&](DWORD a) { return spatial->SetPosition(nan, 1, 2, a); },
         [&] { return info().waiting3D.position && std::isnan(info().waiting3D.position->x); },
         [&] { return info().values3D.position.y == 0; }},
        {"position infinite", [&](DWORD a) { return spatial->SetPosition(0, -inf, 2, a); },
         [&] { return info().waiting3D.position && std::isinf(info().waiting3D.position->y); },
         [&] { return info().values3D.position.z == 0; }},
        {"velocity NaN", [&](DWORD a) { return spatial->SetVelocity(1, 1, nan, a); },
         [&] { return info().waiting3D.velocity && std::isnan(info().waiting3D.velocity->z); },
         [&] { return info().values3D.velocity.x == 0; }},
        {"minimum distance 0", [&](DWORD a) { return spatial->SetMinDistance(0, a); },
         [&] { return info().waiting3D.minDistance == 0.0f; },
         [&] { return info().values3D.minDistance == DS3D_DEFAULTMINDISTANCE; }},
        {"maximum distance below 0", [&](DWORD a) { return spatial->SetMaxDistance(-1, a); },
         [&] { return info().waiting3D.maxDistance == -1.0f; },
         [&] { return info().values3D.maxDistance == DS3D_DEFAULTMAXDISTANCE; }},
        {"mode 3", [&](DWORD a) { return spatial->SetMode(3, a); },
         [&] { return info().waiting3D.mode == DWORD{3}; },
         [&] { return info().values3D.mode == DS3DMODE_NORMAL; }},
        {"Doppler factor 11", [&](DWORD a) { return listener->SetDopplerFactor(11, a); },
         [&] { return dsound_testing::WaitingListener(device)->dopplerFactor == 11.0f; },
         [&] { return dsound_testing::Listener(device).dopplerFactor == 1.0f; }},
        {"listener roll-off 10.5",
         [&](DWORD a) {
             // Only the roll-off of 10.5 is out of range; the distance and Doppler factors beside
             // it are a good 1, so they cannot cause the refusal.
             DS3DLISTENER l{sizeof(DS3DLISTENER), {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 10.5f, 1};
             return listener->SetAllParameters(&l, a);
         },
         [&] { return dsound_testing::WaitingListener(device)->rolloffFactor == 10.5f; },
         [&] { return dsound_testing::Listener(device).rolloffFactor == 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(DS3D_IMMEDIATE), E_INVALIDARG);
        EXPECT_TRUE(c.unchanged());
        ASSERT_EQ(c.set(DS3D_DEFERRED), DS_OK) << "not refused at the call";
        EXPECT_TRUE(c.waitingAsGiven());
        // A good value waits beside it and is taken at the same commit.
        ASSERT_EQ(other->SetPosition(5, 6, 7, DS3D_DEFERRED), DS_OK);
        // The commit reports the bad value but still does the rest of its work: the other buffer's
        // y becomes 6 in the same call.
        EXPECT_EQ(listener->CommitDeferredSettings(), DSERR_INVALIDPARAM);
        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(dsound_testing::Describe(otherBuffer).values3D.position.y, 6.0f);
        // Back to 0, so that the 6 expected in the next round can only come from that round's own
        // commit.
        ASSERT_EQ(other->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DS_OK);
        EXPECT_FALSE(info().waiting3D.position.has_value());
        EXPECT_FALSE(dsound_testing::WaitingListener(device).has_value());
        // A dropped value must not stay behind. If it did, this commit would fail again and so
        // would the next case.
        EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK) << "nothing left waiting";
    }
}

TEST_F(DSoundControls, LostBuffersAnswerUntilRestored) {
    Open();
    IDirectSoundBuffer8* buffer = Make(0, 4096, Pcm(2, 44100));
    // A pattern that is not silence, so the zeros found after Restore cannot be left over from
    // creation.
    Fill(buffer, std::vector<BYTE>(4096, 0x55));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    dsound_testing::LoseBuffers(device);
    // The mask leaves out the looping and location bits; what matters is that loss ends playback
    // and is reported.
    EXPECT_EQ(Status(buffer) & (DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST), DSBSTATUS_BUFFERLOST);

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    EXPECT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);

    // Held lost, Restore fails too.
    dsound_testing::HoldLost(device, true);
    // Restore succeeds only once the hold is lifted. Until then the buffer keeps reporting itself
    // lost, so a caller has to try again later.
    EXPECT_EQ(buffer->Restore(), DSERR_BUFFERLOST);
    EXPECT_TRUE(Status(buffer) & DSBSTATUS_BUFFERLOST);
    dsound_testing::HoldLost(device, false);
    ASSERT_EQ(buffer->Restore(), DS_OK);
    EXPECT_EQ(Status(buffer) & DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(dsound_testing::BufferBytes(buffer), std::vector<BYTE>(4096, 0));  // silence
    // The same Lock that was refused above works again, and Unlock gets back exactly the pointers
    // and lengths that Lock returned.
    EXPECT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);

    // 8-bit silence is the middle value.
    IDirectSoundBuffer8* narrow = Make(0, 64, Pcm(1, 8000, 8));
    // 8-bit samples are unsigned, so 0 is the lowest level and not silence. Filling with 0 makes
    // the 0x80 bytes after Restore proof that it wrote them.
    Fill(narrow, std::vector<BYTE>(64, 0));
    dsound_testing::LoseBuffers(device);
    ASSERT_EQ(narrow->Restore(), DS_OK);
    EXPECT_EQ(dsound_testing::BufferBytes(narrow), std::vector<BYTE>(64, 0x80));
}

TEST_F(DSoundControls, EndedBufferReportsTerminatedUntilPlayedAgain) {
    Open();
    // No voice count is set here, so the hardware status at the end rests on the device having a
    // free voice by default. Deferred location also makes the priority of 3 acceptable to Play.
    IDirectSoundBuffer8* buffer = Make(224 | DSBCAPS_LOCDEFER, 4096, Pcm(2, 44100));
    ASSERT_EQ(buffer->Play(0, 3, 0), DS_OK);
    dsound_testing::EndBuffer(buffer);
    // Compared without a mask: the playing and location bits must be gone as well. The next Play
    // clears the terminated bit and places the buffer again.
    EXPECT_EQ(Status(buffer), DSBSTATUS_TERMINATED);  // stopped, its voice taken
    ASSERT_EQ(buffer->Play(0, 3, 0), DS_OK);
    EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOCHARDWARE);
}

}  // namespace
