// Contact synthesis voices: the synthesis resource's tables, impacts on a
// resonant body heard in the master mix, the rolling contact's loop and
// filter, contacts of one owner sharing a voice, and the unload of a
// resource while its contacts play.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/voices/detail/SNDcontactgen.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/detail/SNDsynthvoices.h"
#include "tests/sound/voices/VoiceKindsKit.h"

namespace {

// Table-driven tests count up from this id with ++id, so each case loads a resource of its own.
// The unload test expects this very value, in hex, in its error text, so the two must change
// together.
constexpr uint32_t kSynResId = 0x20000100u;
constexpr uint32_t kSynTextureSample = 0x20000200u;
// Surface type carried by the contacts in these tests. The rolling test uses 99 as its
// counterpart, a surface for which no texture is loaded.
constexpr int32_t kSynStone = 7;

// Two-dimensional parameters at unity pitch, everything else zero. With the 2D flag set, a contact
// takes no hardware track and is heard in the software master mix that pull() returns.
_SoundParam synParams() {
    _SoundParam p = {};
    p.rPitch = SND_k_rOne;
    p.ucPan = 64;
    p.ucFlags = SND_k_ucParam2D;
    return p;
}

// Positioned: with no microphone its level lies below the voice list's cull level.
_SoundParam synParams3D() {
    // The 2D bit is the only flag set by synParams, so clearing the whole field changes nothing
    // but the positioning.
    _SoundParam p = synParams();
    p.ucFlags = 0;
    return p;
}

// Tests reach the synthesis at two levels. makePath builds a bare path whose last tic, cutoff and
// activity can be read without a voice, while impact() goes through the contact entries, which
// find or create a voice for the owner.
class Synthesis : public vkkit::VoiceWorld {
protected:
    void TearDown() override {
        // Contact entries point at voices of the manager, so they are destroyed while the world
        // they refer to still stands, before the base teardown.
        SND_fn_vDestroySynthVoices();
        VoiceWorld::TearDown();
    }
    // A texture whose contact noise is a looping 300 Hz sample.
    void stoneTexture(float level = 1.0f, float damping = 0.0f) {
        // At 44100 Hz the sample lasts one second and holds 300 whole periods, so its loop point
        // falls between two periods and adds no step to the tone.
        sample(kSynTextureSample, vkkit::tone(300.0, 8000.0, 44100, 44100), 44100, true, true);
        // The row gives surface type, sample id, level and damping. The sample is loaded first
        // because the texture refers to it by id.
        textures({{kSynStone, static_cast<int32_t>(kSynTextureSample), level, damping}});
    }
    SynthPath* makePath(const SND_tdhToolResource& h, const SND_tdstAudioFormat& format = vkkit::kStereo44) {
        // Stays null when Create fails. EXPECT only records the failure and carries on, so callers
        // assert on the returned pointer before using it.
        SynthPath* path = nullptr;
        EXPECT_EQ(SynthPath::Create(&path, format, h, synParams(), SND_EffectChainDesc()), 0);
        return path;
    }
    static void dropPath(SynthPath* path) {
        // The delete function takes the address of a CPath pointer, hence the base-typed local.
        // The caller's own pointer is not cleared and must not be used afterwards.
        CPath* base = path;
        SND_fn_vDeletePath(&base);
    }
    // Starts an impact through the contact entries. The owner decides about sharing: a second call
    // with the same owner and resource joins the running voice, another owner gets a new one.
    SND_tdstSynthContact* impact(uintptr_t owner, const SND_tdhToolResource& h, float strength) {
        return SND_fn_pstStartSynthImpact(owner, h, synParams(),
                                          SND_fn_stMakeContact(SND_k_ulContactImpact, kSynStone, strength), 1, 0,
                                          SND_EffectChainDesc());
    }
};

// Each case places the mode table and the noise table at chosen offsets, then checks that the load
// and the error message agree: either the block exists and both tables read back, or it is null
// and the message was captured.
TEST_F(Synthesis, TheTablesMustLieInsideTheDataOrTheLoadFails) {
    struct Case {
        const char* what;
        // In the rows, -1 leaves the placing to the kit. Noise at 12 in 18 bytes shows the partial
        // overrun: the 4-byte order ends at 16 and still fits, but its one float coefficient would
        // need bytes 16 to 19. The offset 0xFFFFFFF0 guards the bounds sum, since adding 16 to it
        // in 32 bits wraps to 0 and would look small enough.
        int64_t modesAt, noiseAt;
        uint32_t dataSize;
        bool loads;
    } cases[] = {
        {"laid one after the other", -1, -1, 0, true},
        {"modes running past the end", 8, 0, 16, false},
        {"noise order past the end", 0, 20, 20, false},
        {"noise coefficients past the end", 0, 12, 18, false},
        {"a table off a 4-byte boundary", 2, 16, 32, false},
        {"an offset near 4 GB", 0xFFFFFFF0, 12, 64, false},
    };
    uint32_t id = kSynResId;
    for (const Case& c : cases) {
        vkkit::SynthDesc d;
        d.modesAt = c.modesAt;
        d.noiseAt = c.noiseAt;
        d.dataSize = c.dataSize;
        // Errors from the case before would otherwise satisfy, or spoil, the message check below.
        capture.clear();
        const SND_tdhToolResource h = synth(++id, d);
        _tdstBlockResourceMem* block = h.GetObjectPtr();
        EXPECT_EQ(block != nullptr, c.loads) << c.what;
        EXPECT_EQ(errorsContain("does not lie inside its data"), !c.loads) << c.what;
        // A refused load leaves the handle without an object, so there are no tables to read.
        if (!block) continue;
        SND_tdstModeTable modes;
        SND_tdstImpactNoiseTable noise;
        // Fatal on failure, as are the two count checks, because the table pointers are
        // dereferenced right after.
        ASSERT_TRUE(SND_fn_bGetSynthTables(block, &modes, &noise));
        ASSERT_EQ(modes.ulCount, 1u);
        EXPECT_EQ(modes.pModes[0].fFrequency, 1000.0f);
        ASSERT_EQ(noise.ulOrder, 1u);
        EXPECT_EQ(noise.pfCoefficients[0], 0.5f);
    }
}

// Plays one impact through the whole chain to the master mix. At 1000 Hz the 4410 frames measured
// hold about 100 periods, which makes the 20 Hz tolerance a matter of two periods.
TEST_F(Synthesis, AnImpactOnAOneModeBodyRingsAtTheModesFrequency) {
    const SND_tdhToolResource h = synth(kSynResId, {});
    SND_tdstSynthContact* entry = impact(1, h, 10.0f);
    ASSERT_NE(entry, nullptr);
    const std::vector<int16_t> mix = pull(8820);
    // Measuring starts at frame 441, 10 ms in, to leave the onset of the impact out of the count.
    EXPECT_NEAR(vkkit::crossingsHz(mix, 441, 4410), 1000.0, 20.0);
    EXPECT_GT(vkkit::peakOf(mix, 0, 4410), 1000);
    // An impact has no loop to report a position in, so both the entry and the manager answer -1
    // even while the body is sounding.
    EXPECT_EQ(SND_fn_fGetSynthContactPosition(entry), -1.0f);
    EXPECT_EQ(manager->GetVoicePosition(entry->pVoice), -1.0f);
}

// The expected amplitude is the square of strength over maximum speed, with the ratio held between
// 0 and 1: 5 of 10 gives 0.5, squared 0.25, while 20 of 10 stays at 1 and -4 gives 0. A maximum of
// 0 avoids the division: a positive strength counts as full, zero as silent.
TEST_F(Synthesis, ImpactStrengthAndDampingSetTheTic) {
    struct Case {
        float maxSpeed, strength, damping, textureDamping;
        // The expected frequency is the inverse of the summed dampings: 1 / 0.001 is 1000, and 1 /
        // (0.001 + 0.001) is 500. The last two rows show that the body's own damping decides about
        // the click: at 0.0001 it yields 0, although the texture adds 0.5.
        float amplitude, hz;
    } cases[] = {
        {10, 20, 0.001f, 0, 1.0f, 1000},  // twice the maximum sounds as the maximum
        {10, 10, 0.001f, 0, 1.0f, 1000},
        {10, 5, 0.001f, 0, 0.25f, 1000},
        {10, 0, 0.001f, 0, 0.0f, 1000},
        {10, -4, 0.001f, 0, 0.0f, 1000},
        {0, 1, 0.001f, 0, 1.0f, 1000},
        {0, 0, 0.001f, 0, 0.0f, 1000},
        {10, 10, 0.001f, 0.001f, 1.0f, 500},  // the texture's damping adds
        {10, 10, 0.0f, 0.5f, 1.0f, 0},        // no damping: the click, whatever the texture
        {10, 10, 0.0001f, 0.5f, 1.0f, 0},
    };
    uint32_t id = kSynResId;
    for (const Case& c : cases) {
        // Loaded again for each case because the texture's damping is part of what varies; the
        // path must be given its impact after this.
        textures({{kSynStone, -2, 1.0f, c.textureDamping}});
        vkkit::SynthDesc d;
        d.maxSpeed = c.maxSpeed;
        d.damping = c.damping;
        SynthPath* path = makePath(synth(++id, d));
        ASSERT_NE(path, nullptr);
        // Impact returns 1 even for a strength that gives no sound; only IsImpactActive below
        // tells the two apart. No audio is pulled, so the values read are those set at the
        // trigger.
        EXPECT_EQ(path->Impact({0, kSynStone, c.strength}), 1);
        EXPECT_FLOAT_EQ(path->GetLastTicAmplitude(), c.amplitude) << c.strength << " of " << c.maxSpeed;
        EXPECT_NEAR(path->GetLastTicFrequency(), c.hz, 0.01f) << c.damping << " + " << c.textureDamping;
        EXPECT_EQ(path->IsImpactActive(), c.amplitude > 0.0f);
        EXPECT_EQ(path->GetTime(), -1.0f);
        // A second impact triggers the same tic again.
        TTicGenerator* tic = path->GetTic();
        EXPECT_EQ(path->Impact({0, kSynStone, c.strength}), 1);
        EXPECT_EQ(path->GetTic(), tic);
        dropPath(path);
    }
}

// The level is the gain minus 96 * (1 - (speed / maximum)^0.2) dB, with the speed capped at the
// maximum and the result floored at -96. For 2.5 of 10 the ratio 0.25 to the power 0.2 is about
// 0.758, so the level drops 23.2 dB to about -26.2. For 1e-9 of 10 the power is 0.01, which would
// give about -98, hence the floor. A maximum or a pitch of 0 also yields -96.
TEST_F(Synthesis, ContactLevelFollowsTheSpeed) {
    struct Case {
        float gain, speed, maximum, pitch;
        double expectedDb;
    } cases[] = {
        {-3.0f, 10.0f, 10.0f, 1.0f, -3.0},
        {-3.0f, 20.0f, 10.0f, 1.0f, -3.0},
        {-3.0f, 2.5f, 10.0f, 1.0f, -3.0 - 96.0 * (1.0 - std::pow(0.25, 0.2))},  // about G - 23.2 dB
        {0.0f, 0.0f, 10.0f, 0.0f, -96.0},
        {0.0f, 5.0f, 0.0f, 1.0f, -96.0},
        {-3.0f, 1e-9f, 10.0f, 1.0f, -96.0},  // floored
    };
    for (const Case& c : cases) {
        const SndReal v = SND_fn_rContactVolume(c.gain, c.speed, c.maximum, c.pitch);
        // Levels are decibels in 16.16 fixed point, so dividing by 65536 gives dB.
        EXPECT_NEAR(v / 65536.0, c.expectedDb, 0.001) << c.speed << " of " << c.maximum;
    }
    // Checks the rounded figure quoted in the table, not the function under test.
    EXPECT_NEAR(-96.0 * (1.0 - std::pow(0.25, 0.2)), -23.2, 0.05);
}

// Drives the generator directly, without path or voice, through its three states: rolling, at
// rest, and stopped for lack of a sample. Rest and stop differ in the position, which is 0 at rest
// and -1 once stopped.
TEST_F(Synthesis, TheRollingGeneratorLoopsTheTextureAndIsSilentAtRest) {
    stoneTexture(0.5f);
    TContactGenerator* gen = nullptr;
    ASSERT_EQ(TContactGenerator::Create(&gen, {1, 1, 44100}, kSynStone, 1.0f), 0);
    gen->Start(-6.0f, {0, kSynStone, 1.0f});
    EXPECT_FALSE(gen->IsSilent());
    EXPECT_EQ(gen->GetLastVolume(), -6 * 65536);
    // Speed factor 1 / 0.5: pitch 2 within the random spread of 0.90 to 1.00.
    EXPECT_GE(gen->GetLastPitch(), SndReal(1.8 * 65536) - 1);
    EXPECT_LE(gen->GetLastPitch(), SndReal(2.0 * 65536) + 1);
    const SndReal firstPitch = gen->GetLastPitch();
    // Each update draws the random spread anew, so an unchanged speed still gives a different
    // pitch.
    gen->Update(-6.0f, {0, kSynStone, 1.0f});
    EXPECT_NE(gen->GetLastPitch(), firstPitch);

    std::vector<int16_t> buffer(441);
    SND_tdstToolRequest request = {441, buffer.data()};
    uint32_t produced = 0;
    EXPECT_EQ(gen->Process(&request, &produced, nullptr), C_OK);
    EXPECT_EQ(produced, 441u);

    // At rest: -96 dB, silent, and the loop is not pulled.
    gen->Update(-6.0f, {0, kSynStone, 0.0f});
    EXPECT_TRUE(gen->IsSilent());
    EXPECT_EQ(gen->GetLastVolume(), -96 * 65536);
    // The loop's time is noted before the silent block and compared after it, which proves that no
    // texture data was consumed.
    const float loopTime = gen->GetLoop()->GetTime();
    // The request is filled in again so that the second call does not depend on what the first one
    // left in it.
    request = {441, buffer.data()};
    // A silent generator returns C_NO_DATA yet still reports the full 441 frames as produced, so
    // time advances for the caller although nothing was written as sound.
    EXPECT_EQ(gen->Process(&request, &produced, nullptr), C_NO_DATA);
    EXPECT_EQ(produced, 441u);
    EXPECT_EQ(gen->GetLoop()->GetTime(), loopTime);
    EXPECT_EQ(gen->GetPosition(), 0.0f);

    // A surface whose texture has no loaded sample stops the generator.
    gen->Update(-6.0f, {0, 99, 5.0f});
    EXPECT_FALSE(gen->IsActive());
    EXPECT_EQ(gen->GetPosition(), -1.0f);
    EXPECT_EQ(gen->GetSurfaceType(), SND_k_lNoSurface);
    // The generator is deleted before the pointer is reused for the Create calls below, which
    // would otherwise lose it.
    SND_fn_vDeleteToolOf(&gen);

    // No texture, or a texture without a level: no generator.
    EXPECT_EQ(TContactGenerator::Create(&gen, {1, 1, 44100}, 99, 10.0f), -1);
    textures({{kSynStone, static_cast<int32_t>(kSynTextureSample), 0.0f, 0.0f}});
    EXPECT_EQ(TContactGenerator::Create(&gen, {1, 1, 44100}, kSynStone, 10.0f), -1);
}

// The cutoff rises in a straight line from 500 Hz at rest to 8000 Hz at a speed of 10 and stays
// there above it: a speed of 5 gives 500 + 0.5 * 7500 = 4250. At a rate of 8000 Hz the same speed
// is held to 4000, half the rate.
TEST_F(Synthesis, TheRollingFilterFollowsTheSpeedUpToHalfTheRate) {
    stoneTexture();
    struct Case {
        uint32_t rate;
        float speed;
        float cutoff;
    } cases[] = {
        {44100, 5.0f, 4250.0f},
        {44100, 10.0f, 8000.0f},
        {44100, 40.0f, 8000.0f},
        {44100, 0.0f, 500.0f},
        {8000, 5.0f, 4000.0f},
    };
    uint32_t id = kSynResId;
    for (const Case& c : cases) {
        vkkit::SynthDesc d;
        // The filter is asked for by the resource description; this test sets the flag for every
        // case.
        d.rollingFilter = 1;
        SynthPath* path = makePath(synth(++id, d), {1, 2, c.rate});
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->Rolling({0, kSynStone, c.speed}), 1);
        EXPECT_FLOAT_EQ(path->GetLastCutoff(), c.cutoff) << c.speed << " at " << c.rate;
        EXPECT_NE(path->GetRollingFilter(), nullptr);
        EXPECT_TRUE(path->IsRollingActive());
        // Stopping takes effect on the flag at once, with no audio pulled in between.
        path->StopRolling();
        EXPECT_FALSE(path->IsRollingActive());
        dropPath(path);
    }
}

// The second impact takes over the shared voice, so the first entry counts as finished while the
// voice itself plays on. One voice therefore serves two entries until the first is polled.
TEST_F(Synthesis, TwoImpactsOfOneOwnerShareAVoice) {
    const SND_tdhToolResource h = synth(kSynResId, {});
    SND_tdstSynthContact* first = impact(5, h, 10.0f);
    ASSERT_NE(first, nullptr);
    _SND_tdstVoice* voice = first->pVoice;
    SND_tdstSynthContact* second = impact(5, h, 10.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pVoice, voice);
    EXPECT_TRUE(SND_fn_bIsSynthContactFinished(first));
    EXPECT_EQ(manager->GetVoiceCount(), 1u);
    // The first entry's next poll releases it; the second goes on.
    EXPECT_EQ(SND_fn_bPollSynthImpact(first), 0);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 1u);
    // Poll returns 1 while the impact sounds and 0 when it has released the entry, after which the
    // pointer to that entry is no longer valid.
    EXPECT_EQ(SND_fn_bPollSynthImpact(second), 1);
    // Another owner gets a voice of its own.
    SND_tdstSynthContact* other = impact(6, h, 10.0f);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->pVoice, voice);
    // Entries are grouped by owner: 5 and 6 make two groups.
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulGroupCount, 2u);
}

// Follows a voice shared by both kinds of contact. Ending the impact must not take the voice from
// the rolling contact, and the voice and the owner's group go only with the last entry.
TEST_F(Synthesis, ARollingContactKeepsTheVoiceAfterTheImpactEnded) {
    stoneTexture();
    const SND_tdhToolResource h = synth(kSynResId, {});
    SND_tdstSynthContact* hit = impact(3, h, 10.0f);
    ASSERT_NE(hit, nullptr);
    SND_tdstSynthContact* roll = SND_fn_pstStartSynthRolling(
        3, h, synParams(), SND_fn_stMakeContact(SND_k_ulContactRolling, kSynStone, 5.0f), 1, 0, SND_EffectChainDesc());
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->pVoice, hit->pVoice);
    _SND_tdstVoice* voice = roll->pVoice;
    // The impact ends: its entry goes, the voice stays with the rolling contact.
    manager->StopSynthContact(voice, SND_k_ulContactImpact);
    // The stop is only a request to the path; half a second of audio lets the impact run out
    // before its state is checked.
    pull(22050);
    EXPECT_EQ(manager->IsImpactActive(voice), 0);
    SND_fn_bPollSynthImpact(hit);
    EXPECT_TRUE(manager->IsVoice(voice));
    EXPECT_EQ(SND_fn_bUpdateSynthRolling(roll, SND_fn_stMakeContact(SND_k_ulContactRolling, kSynStone, 8.0f)), 1);
    EXPECT_EQ(manager->IsRollingActive(voice), 1);
    EXPECT_GT(vkkit::peakOf(pull(4410), 0, 4410), 0);
    // Stopping the rolling contact ends the voice once its path has finished.
    SND_fn_bStopSynthContact(roll);
    // The limit of 40 rounds of 4410 frames, four seconds, keeps a contact that never finishes
    // from hanging the test; the counts below then fail instead.
    for (int i = 0; i < 40 && SND_fn_pGetSynthVoices()->ulCount; ++i) {
        pull(4410);
        for (SND_tdstSynthContact* e = SND_fn_pGetSynthVoices()->pFirst; e;) {
            // Read before the update, because updating a finished contact can remove its entry
            // from the list.
            SND_tdstSynthContact* next = e->pNext;
            SND_fn_bUpdateSynthContact(e, synParams(), SND_EffectChainDesc());
            e = next;
        }
    }
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulGroupCount, 0u);
}

// The manager ends voices without telling the entries, which then hold a stale voice pointer. They
// find out at their next poll, and until then they stay in the list.
TEST_F(Synthesis, AVoiceEndedByTheManagerLeavesItsEntriesFinished) {
    const SND_tdhToolResource h = synth(kSynResId, {});
    SND_tdstSynthContact* first = impact(4, h, 10.0f);
    ASSERT_NE(first, nullptr);
    manager->StopVoice(first->pVoice);
    // A new contact of the owner gets a new voice; the old entry goes at its next poll.
    SND_tdstSynthContact* second = impact(4, h, 10.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(manager->IsVoice(second->pVoice));
    // The poll must release only the old entry and leave the owner's new voice alone, hence the
    // count of 1 that follows.
    EXPECT_EQ(SND_fn_bPollSynthImpact(first), 0);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 1u);
    manager->StopVoice(second->pVoice);
    EXPECT_EQ(SND_fn_bPollSynthImpact(second), 0);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulGroupCount, 0u);
}

// The positioned body adds one waiting voice and the 2D body none, so the expected list size is 1
// after both cases.
TEST_F(Synthesis, OnlyAPositionedMonoBodyPlaysOnAHardwareVoice) {
    struct Case {
        const char* what;
        bool positioned;
        uint32_t hardwareTracks;
    } cases[] = {
        {"positioned", true, 1},
        {"two-dimensional", false, 0},
    };
    uint32_t id = kSynResId;
    // A new owner for each case keeps the second contact from joining the first one's voice.
    uintptr_t owner = 10;
    size_t waiting = 0;
    for (const Case& c : cases) {
        SND_tdstSynthContact* entry =
            SND_fn_pstStartSynthImpact(++owner, synth(++id, {}), c.positioned ? synParams3D() : synParams(),
                                       SND_fn_stMakeContact(SND_k_ulContactImpact, kSynStone, 10.0f), 1, 0,
                                       SND_EffectChainDesc());
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(uint32_t(entry->pVoice->lHardwareTracks), c.hardwareTracks) << c.what;
        waiting += c.hardwareTracks;
        EXPECT_EQ(manager->GetVoiceList().GetEntries().size(), waiting) << c.what;
    }
    // The voice list finds room: the body feeds a hardware stream.
    manager->FrameUpdate();
    EXPECT_EQ(manager->GetDSRenderer()->GetHardwareStreams().size(), waiting);
}

// Impact and rolling contact share one positioned voice, which the frame update then culls. The
// voice object survives in both cases; whether it keeps its path depends on a contact being in the
// middle of its stop.
TEST_F(Synthesis, ACulledVoiceStaysOnlyWhileOneOfItsContactsIsBeingStopped) {
    stoneTexture();
    const SND_tdhToolResource h = synth(kSynResId, {});
    struct Case {
        const char* what;
        bool stopRolling;
        bool kept;
    } cases[] = {
        {"no contact being stopped: gone for good", false, false},
        {"its rolling contact being stopped: kept, its impact ended", true, true},
    };
    uintptr_t owner = 20;
    for (const Case& c : cases) {
        ++owner;
        // The argument before the effect chain is 1 here and 0 in the hardware voice test, where a
        // positioned body gets a stream instead of being culled.
        SND_tdstSynthContact* hit = SND_fn_pstStartSynthImpact(
            owner, h, synParams3D(), SND_fn_stMakeContact(SND_k_ulContactImpact, kSynStone, 10.0f), 1, 1,
            SND_EffectChainDesc());
        ASSERT_NE(hit, nullptr) << c.what;
        _SND_tdstVoice* voice = hit->pVoice;
        ASSERT_EQ(voice->lHardwareTracks, 1) << c.what;
        SND_tdstSynthContact* roll = SND_fn_pstStartSynthRolling(
            owner, h, synParams3D(), SND_fn_stMakeContact(SND_k_ulContactRolling, kSynStone, 5.0f), 1, 1,
            SND_EffectChainDesc());
        ASSERT_NE(roll, nullptr) << c.what;
        ASSERT_EQ(roll->pVoice, voice) << c.what;
        if (c.stopRolling) {
            // Must come before the frame update, since the cull looks at whether a stop is under
            // way at that moment.
            ASSERT_EQ(SND_fn_bStopSynthContact(roll), 1) << c.what;
        }
        ASSERT_EQ(manager->IsImpactActive(voice), 1) << c.what;

        manager->FrameUpdate();  // the cull
        ASSERT_TRUE(manager->IsVoice(voice)) << c.what;
        EXPECT_EQ(voice->pPath != nullptr, c.kept) << c.what;
        // The impact ends in both cases, even where the path is kept.
        EXPECT_EQ(manager->IsImpactActive(voice), 0) << c.what;
        EXPECT_EQ(manager->GetDSRenderer()->GetHardwareStreams().size(), 0u) << c.what;
        // Both entries outlive the cull and are removed by hand. The last one takes the voice with
        // it, so the next case starts from zero.
        SND_fn_vKillSynthContact(roll);
        SND_fn_vKillSynthContact(hit);
        EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u) << c.what;
        EXPECT_EQ(manager->GetVoiceCount(), 0u) << c.what;
    }
}

// Any nonzero value turns the effects on. 0x100 has an empty low byte, so reading the flag as a
// single byte would miss it.
TEST_F(Synthesis, TheEffectsFlagDecidesWhetherTheEffectChainIsUsed) {
    struct Case {
        uint32_t effects;
        bool uses;
    } cases[] = {{0, false}, {1, true}, {0x100, true}};
    uint32_t id = kSynResId;
    for (const Case& c : cases) {
        vkkit::SynthDesc d;
        d.effects = c.effects;
        const SND_tdhToolResource h = synth(++id, d);
        ASSERT_NE(h.GetObjectPtr(), nullptr);
        EXPECT_EQ(SND_fn_bResourceUsesEffects(h.GetObjectPtr()), c.uses) << c.effects;
    }
}

// Two owners play the resource being unloaded and a third plays another one. Just the first two
// contacts may go, each with its own message.
TEST_F(Synthesis, UnloadingTheResourceReportsEachContactOnceAndLeavesNone) {
    const SND_tdhToolResource h = synth(kSynResId, {});
    const SND_tdhToolResource other = synth(kSynResId + 1, {});
    ASSERT_NE(impact(1, h, 10.0f), nullptr);
    ASSERT_NE(impact(2, h, 10.0f), nullptr);
    SND_tdstSynthContact* kept = impact(3, other, 10.0f);
    ASSERT_NE(kept, nullptr);
    // Leaves only the messages of the stop below to be counted.
    capture.clear();
    SND_fn_vStopSynthContactsOfResource(h.GetObjectPtr());
    EXPECT_EQ(errorCount("needed to be stopped because an unload needs to be done"), 2u);
    EXPECT_TRUE(errorsContain("Resource 0x20000100"));
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 1u);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->pFirst, kept);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulGroupCount, 1u);
    // The two voices are gone as soon as the stop returns, without audio being pulled, so nothing
    // still plays from the block when it is unloaded.
    EXPECT_EQ(manager->GetVoiceCount(), 1u);
}

}  // namespace
