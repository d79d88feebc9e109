// Mixes in the interface's ten slots on the fake clock: priorities, expiry
// and suspension, the slots the all-slot operations leave alone, the master
// fade of the video sound type (sound type 0, whose level the mixes set
// through the master fade target), mix actions and the slots' references.
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_testing.h"
#include "tools/sound_writers/SoundWriters.h"

namespace {

// Puts an interface of its own behind the global pointer and loads sample manager data, so mixes
// run without a started sound engine. The video type has a base level of -6 dB, so the master fade
// target reads -6 plus the offset of the mix in force.
class SoundMixes : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous pointer is kept because the member interface lives no longer than one test.
        m_saved = SND_g_poInterface;
        SND_g_poInterface = &m_interface;
        SND_fn_vCreateSoundManagerData();
        sndrecords::ManagerData data = sndrecords::sampleManagerData(3, 40);
        data.types[0].level = 0.0f;  // the video type reads -6 dB after loading whatever it says
        const std::vector<uint8_t> body = sndrecords::managerRecord(data).body;
        // The reader is given the body's memory, so the body must stay alive until the read is
        // done.
        ByteReader reader(body.data(), body.size());
        ASSERT_TRUE(SND_fn_bReadSoundManagerData(SND_g_pstSoundManagerData, reader));
    }
    void TearDown() override {
        // Gives back only the loader's reference that Mix() set. References held by slots are
        // dropped by the stop and clear calls in the tests.
        for (SND_tdstSoundMix* m : m_mixes) SND_fn_vReleaseSoundMix(m);
        SND_fn_vDestroySoundManagerData();
        SND_g_poInterface = m_saved;
    }
    // A mix as the loader hands it out (one reference), with an offset for
    // the video type.
    SND_tdstSoundMix* Mix(uint8_t priority, float videoOffset) {
        SND_tdstSoundMix* m = SND_fn_poNewSoundMix();
        m->uwReferenceCount = 1;
        m->ucPriority = priority;
        // Entry 0 is the video type, the one type whose level Target() shows: an offset of -10 is
        // expected as -16.
        m->afOffsets[0] = videoOffset;
        m_mixes.push_back(m);
        return m;
    }
    // Reads where the fade is heading, not where it is, so tests need not advance the clock to see
    // a level change.
    float Target() const { return m_interface.m_fMasterFadeTarget; }
    SND_tdstSoundMix* Slot(uint32_t p) const { return m_interface.m_apstMixSlots[p]; }

    kernel_testing::FakeClockScope m_clock;
    // Value-initialised, so all ten slots start empty and the fade starts at 0.
    SND_cl_VeskInterface m_interface{};
    SND_cl_VeskInterface* m_saved = nullptr;
    std::vector<SND_tdstSoundMix*> m_mixes;
};

TEST_F(SoundMixes, ALowerPriorityFillsItsSlotAndWaits) {
    SND_tdstSoundMix* high = Mix(5, -10.0f);
    SND_tdstSoundMix* low = Mix(2, -20.0f);
    SND_fn_vActivateSoundMix(high, 0, 0.0f, -1.0f, 0, 0.5f);
    // -6 dB base plus the offset of -10.
    EXPECT_EQ(Target(), -16.0f);
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 5);
    SND_fn_vActivateSoundMix(low, 0, 0.0f, -1.0f, 0, 0.0f);
    EXPECT_EQ(Target(), -16.0f) << "below the top: no level changes";
    EXPECT_EQ(Slot(2), low);
    EXPECT_EQ(low->ucActive, 1);
    // One reference from the loader and one from the slot.
    EXPECT_EQ(low->uwReferenceCount, 2) << "the slot holds one";
    SND_fn_vStopSoundMix(high);
    EXPECT_EQ(high->ucActive, 0);
    EXPECT_EQ(Slot(5), nullptr);
    EXPECT_EQ(high->uwReferenceCount, 1);
    // Stopping the top mix applies the next one down: -6 - 20 = -26.
    EXPECT_EQ(Target(), -26.0f) << "the highest remaining mix takes over";
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 2);

    // Activating an active mix at the top restarts its clock and applies its
    // levels again, so that levels changed under it reach the sound types;
    // its slot clears its marks.
    m_interface.m_fMasterFadeTarget = 0.0f;
    // The mix leaves this call in its slot but unmarked. The activation that follows must apply
    // the levels from that state too, which is why the target is zeroed and checked twice.
    SND_fn_vActivateSoundMix(low, 0, 0.0f, 3.0f, 0, 0.0f);
    EXPECT_EQ(Target(), -26.0f);
    EXPECT_EQ(low->ucActive, 0);
    EXPECT_EQ(low->fDuration, 3.0f);
    m_interface.m_fMasterFadeTarget = 0.0f;
    SND_fn_vActivateSoundMix(low, 0, 0.0f, -1.0f, 0, 0.0f);
    EXPECT_EQ(Target(), -26.0f);
}

// The counterpart of the test above: the same repeated activation, but with a higher mix in force.
// The new duration is taken, the levels are not.
TEST_F(SoundMixes, AnActiveMixBelowTheTopIsNotAppliedAgain) {
    SND_tdstSoundMix* high = Mix(5, -10.0f);
    SND_tdstSoundMix* low = Mix(2, -20.0f);
    SND_fn_vActivateSoundMix(low, 0, 0.0f, -1.0f, 0, 0.0f);
    SND_fn_vActivateSoundMix(high, 0, 0.0f, -1.0f, 0, 0.0f);
    ASSERT_EQ(low->ucActive, 1);
    // Zero is a value neither mix would set (-16 or -26), so it shows whether any levels were
    // applied.
    m_interface.m_fMasterFadeTarget = 0.0f;
    SND_fn_vActivateSoundMix(low, 0, 0.0f, 4.0f, 0, 0.0f);
    EXPECT_EQ(Target(), 0.0f) << "the mix above keeps the levels";
    EXPECT_EQ(low->fDuration, 4.0f);
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 5);
    SND_fn_vActivateSoundMix(high, 0, 0.0f, -1.0f, 0, 0.0f);
    EXPECT_EQ(Target(), -16.0f);
    SND_fn_vClearAllMixSlots();
}

// A slot given the mix it already holds must not drop its reference before the new one is counted:
// the count would pass from 1 through 0 and the mix would be freed while it is being stored.
TEST_F(SoundMixes, AMixHeldOnlyByItsSlotSurvivesBeingPutThereAgain) {
    // Made directly and not through Mix(), because the test gives up both references itself and
    // TearDown must not release it again.
    SND_tdstSoundMix* m = SND_fn_poNewSoundMix();
    m->uwReferenceCount = 1;  // the loader's
    m->ucPriority = 7;
    SND_fn_vActivateSoundMix(m, 0, 0.0f, 5.0f, 0, 0.0f);
    SND_fn_vReleaseSoundMix(m);  // the bigfile lets it go: the slot keeps it
    ASSERT_EQ(m->uwReferenceCount, 1);
    SND_fn_vActivateSoundMix(m, 0, 0.0f, 5.0f, 0, 0.0f);  // active: only its slot again
    ASSERT_EQ(Slot(7), m);
    EXPECT_EQ(m->uwReferenceCount, 1);
    EXPECT_EQ(m->fDuration, 5.0f);
    // From here on m may be gone, so only the slot is looked at.
    SND_fn_vClearMixSlot(7);  // the last reference: the mix goes
    EXPECT_EQ(Slot(7), nullptr);
}

// Duration 2 s: 1.0 s run before the suspension, the 5.0 s suspended do not count, then 0.5 s
// gives 1.5 and a further 0.6 s gives 2.1, past the end.
TEST_F(SoundMixes, ASuspensionDelaysTheExpiry) {
    SND_tdstSoundMix* m = Mix(3, -4.0f);
    SND_fn_vActivateSoundMix(m, 0, 0.0f, 2.0f, 0, 0.0f);
    kernel_testing::AdvanceClock(1.0);
    SND_fn_vSuspendSoundMix(m, 0, 0.0f);
    EXPECT_EQ(m->ucSuspended, 1);
    kernel_testing::AdvanceClock(5.0);
    SND_fn_vExpireSoundMixes();
    EXPECT_EQ(Slot(3), m) << "a suspended mix does not expire";
    SND_fn_vResumeSoundMix(m, 0, 0.0f);
    kernel_testing::AdvanceClock(0.5);
    SND_fn_vExpireSoundMixes();
    EXPECT_EQ(Slot(3), m) << "1.5 s of its 2 s have run";
    kernel_testing::AdvanceClock(0.6);
    SND_fn_vExpireSoundMixes();
    EXPECT_EQ(Slot(3), nullptr);
    EXPECT_EQ(m->ucActive, 0);

    // Without a duration a mix stays.
    SND_tdstSoundMix* forever = Mix(4, 0.0f);
    SND_fn_vActivateSoundMix(forever, 0, 0.0f, 0.0f, 0, 0.0f);
    // A duration of 0 is stored as -1, the value for a mix without a time limit, and not as one
    // that ends at once.
    EXPECT_EQ(forever->fDuration, -1.0f);
    kernel_testing::AdvanceClock(1000.0);
    SND_fn_vExpireSoundMixes();
    EXPECT_EQ(Slot(4), forever);
    SND_fn_vClearAllMixSlots();
}

// Suspend all, resume all and clear all work on slots 0 to 8 only; a mix of priority 9 has to be
// handled by its own slot number.
TEST_F(SoundMixes, SlotNineIsLeftByTheAllSlotOperations) {
    SND_tdstSoundMix* top = Mix(9, -1.0f);
    SND_tdstSoundMix* mid = Mix(4, -2.0f);
    SND_fn_vActivateSoundMix(top, 0, 0.0f, -1.0f, 0, 0.0f);
    SND_fn_vActivateSoundMix(mid, 0, 0.0f, -1.0f, 0, 0.0f);
    SND_fn_vSuspendAllSoundMixes();
    EXPECT_EQ(mid->ucSuspended, 1);
    EXPECT_EQ(top->ucSuspended, 0);
    SND_fn_vResumeAllSoundMixes(5, -1.0f);
    EXPECT_EQ(mid->ucSuspended, 0);
    SND_fn_vClearAllMixSlots();
    EXPECT_EQ(Slot(4), nullptr);
    EXPECT_EQ(Slot(9), top);
    // The answer is 0 although slot 9 is filled: the mix there does not count as the top one.
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 0);
    // A push clears slots 0 to 8 and activates its mix alone, unlimited.
    SND_tdstSoundMix* pushed = Mix(1, -30.0f);
    SND_fn_vActivateSoundMix(mid, 0, 0.0f, -1.0f, 0, 0.0f);
    SND_fn_vPushSoundMix(pushed, 0, 0.0f);
    EXPECT_EQ(Slot(4), nullptr);
    EXPECT_EQ(Slot(1), pushed);
    EXPECT_EQ(pushed->fDuration, -1.0f);
    // -6 dB base plus the offset of -30.
    EXPECT_EQ(Target(), -36.0f);
    // Needed besides the call below, which leaves slot 9 and its reference alone.
    SND_fn_vClearMixSlot(9);
    SND_fn_vClearAllMixSlots();
}

// The sums are held between -96 and 0 dB: -6 + 12 = 6 becomes 0, and -6 - 200 = -206 becomes -96.
TEST_F(SoundMixes, LevelsClampAndTheMasterFadeTakesAtLeastAFifthOfASecond) {
    SND_tdstSoundMix* loud = Mix(0, 12.0f);
    SND_fn_vApplySoundMixLevels(loud, 0, 0.0f);
    EXPECT_EQ(Target(), 0.0f);
    SND_tdstSoundMix* quiet = Mix(0, -200.0f);
    SND_fn_vApplySoundMixLevels(quiet, 0, 0.0f);
    EXPECT_EQ(Target(), -96.0f);

    struct Case {
        float level, time, rate;
    };
    // The rate is the distance divided by the time, with times under 0.2 s taken as 0.2: -10 / 0.2
    // = -50 for 0, 0.05 and 0.2 s, and -10 / 2 = -5 for 2 s.
    for (const Case& c : {Case{-10.0f, 0.05f, -50.0f}, Case{-10.0f, 0.2f, -50.0f}, Case{-10.0f, 2.0f, -5.0f},
                          Case{-10.0f, 0.0f, -50.0f}}) {
        SCOPED_TRACE(c.time);
        // The rate is measured from the current level, so each case has to start from 0 again.
        m_interface.m_fMasterFadeLevel = 0.0f;
        SND_fn_vSetMasterFadeTarget(c.level, c.time);
        EXPECT_EQ(m_interface.m_fMasterFadeTarget, c.level);
        EXPECT_FLOAT_EQ(m_interface.m_fMasterFadeRate, c.rate);
    }
    SND_fn_vSetMasterFadeTarget(3.0f, 1.0f);
    // The -10 is the target that the last case of the loop left.
    EXPECT_EQ(Target(), -10.0f) << "a positive level is ignored";
    // Resetting the video type's offset fades the master level back to 0 dB.
    m_interface.m_fMasterFadeLevel = -8.0f;
    SND_fn_vResetMixTypeOffset(loud, 0);
    EXPECT_EQ(loud->afOffsets[0], 0.0f);
    EXPECT_EQ(Target(), 0.0f);
    // From -8 to 0 in the shortest time: 8 / 0.2 = 40 dB per second, upwards this time.
    EXPECT_FLOAT_EQ(m_interface.m_fMasterFadeRate, 40.0f);
}

TEST_F(SoundMixes, AMixActionMarkedOnceFiresOnce) {
    SND_tdstSoundMix* m = Mix(6, -3.0f);
    // Lives on the stack with zeroed fields, so its fire count starts at 0 and it holds no counted
    // reference to the mix.
    SND_cl_MTParams action{};
    action.stHeader.ucType = SND_k_ActionMix;
    action.stHeader.ucFlags = SND_k_ActionFlag_Once;
    action.pstMix = m;
    action.fDuration = 4.0f;
    action.fReleaseFadeTime = 0.5f;
    SND_fn_vFireMixAction(&action);
    EXPECT_EQ(Slot(6), m);
    EXPECT_EQ(m->fReleaseFadeTime, 0.5f);
    // Empties the slot, so that a mix found there later can only come from another firing.
    SND_fn_vStopSoundMix(m);
    SND_fn_vFireMixAction(&action);
    // The count rises on the refused firing as well: it counts triggers, not activations.
    EXPECT_EQ(action.stHeader.ulFireCount, 2u);
    EXPECT_EQ(Slot(6), nullptr) << "fired once already";
    // Without the once flag the same action fires again, whatever its count says.
    action.stHeader.ucFlags = 0;
    SND_fn_vFireMixAction(&action);
    EXPECT_EQ(Slot(6), m);
    SND_fn_vClearAllMixSlots();
}

// The slot recognises the default mix by comparing it with m_pstDefaultMix, so that pointer is set
// before the activation. Clearing slot 0, alone or with the others, then leaves the mix in place.
TEST_F(SoundMixes, TheDefaultMixIsNeverReleasedByItsSlot) {
    SND_tdstSoundMix* d = Mix(0, -1.0f);
    m_interface.m_pstDefaultMix = d;
    SND_fn_vActivateDefaultMix();
    EXPECT_EQ(Slot(0), d);
    EXPECT_EQ(d->uwReferenceCount, 1) << "the slot holds no reference on the default mix";
    SND_fn_vClearAllMixSlots();
    EXPECT_EQ(Slot(0), d);
    SND_fn_vClearMixSlot(0);
    EXPECT_EQ(Slot(0), d);
    EXPECT_EQ(d->uwReferenceCount, 1);
    // The clear calls do not empty this slot, so it is done by hand before TearDown releases the
    // mix it points to.
    m_interface.m_apstMixSlots[0] = nullptr;
}

}  // namespace
