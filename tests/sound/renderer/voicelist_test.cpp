/*
 * Checks how a voice list shares a limited number of real voices among its entries. Callbacks
 * stand in for the owner's voices: they log what the list asks for and take their answers from a
 * few globals, which SetUp puts back before a test. Add, Stop, Pause and Resume change the
 * entries, and FrameUpdate then decides which ones play, become virtual or die. For that reason
 * the tests read the states and the log only after a FrameUpdate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/renderer/detail/SNDparamconv.h"
#include "sound/renderer/detail/SNDvoicelist.h"

namespace {

// What the list asked of its owner's voices, as "create 7" or "release 7 kill 0".
std::vector<std::string> s_vlistCalls;
// Voice numbers start at 100, so in the log they cannot be confused with the small owner numbers.
int32_t s_vlistNextVoice = 100;
int32_t s_vlistKeep = 1;
bool s_vlistCreateFails = false;

int32_t vlistCreate(uintptr_t owner, uint32_t*, const _SoundParam*, int32_t, uint32_t, const SND_EffectChainDesc*) {
    s_vlistCalls.push_back("create " + std::to_string(owner));
    // A negative number tells the list that no voice could be created.
    return s_vlistCreateFails ? -1 : s_vlistNextVoice++;
}
void vlistRelease(int32_t voice, uintptr_t owner, uint32_t kill) {
    s_vlistCalls.push_back("release " + std::to_string(owner) + " voice " + std::to_string(voice) + " kill " +
                           std::to_string(kill));
}
int32_t vlistUpdate(int32_t, uintptr_t, const _SoundParam*, const SND_EffectChainDesc*) { return 1; }
void vlistPause(int32_t, uintptr_t owner) { s_vlistCalls.push_back("pause " + std::to_string(owner)); }
void vlistResume(int32_t, uintptr_t owner) { s_vlistCalls.push_back("resume " + std::to_string(owner)); }
float vlistPosition(int32_t, uintptr_t) { return 1.5f; }
int32_t vlistIsPlaying(int32_t, uintptr_t) { return 1; }
int32_t vlistKeep(uintptr_t, uint32_t*) { return s_vlistKeep; }
// Owners from 10 on are in group 1.
uint32_t vlistGroup(const SND_VoiceListEntry*, uintptr_t owner) { return owner >= 10 ? 1 : 0; }

// The last place, the group callback, may be null when the list has a single group. A null
// pfnKeepWhenCulled is refused.
const SND_tdstVoiceListCallbacks k_stVlistCallbacks = {vlistCreate, vlistRelease, vlistUpdate, vlistPause,
                                                       vlistResume, vlistPosition, vlistIsPlaying, vlistKeep,
                                                       nullptr};

class VoiceList : public ::testing::Test {
protected:
    void SetUp() override {
        // Microphones left over from another test could change the level of the 3D records, which
        // the tests expect at -96 dB.
        SND_fn_lResetMicros();
        s_vlistCalls.clear();
        s_vlistNextVoice = 100;
        s_vlistKeep = 1;
        s_vlistCreateFails = false;
    }
    void TearDown() override { SND_fn_lResetMicros(); }

    // A two-dimensional record: heard at 0 dB. A 3D one without microphones
    // is heard at -96 dB.
    static _SoundParam Param(bool heard = true) {
        _SoundParam p{};
        p.ucFlags = heard ? 1 : 0;
        return p;
    }
    SND_VoiceListEntry* Add(uintptr_t owner, int32_t priority, bool heard = true, uint32_t cull = 0) {
        const _SoundParam p = Param(heard);
        return list.Add(0, owner, 1, &p, priority, cull, nullptr);
    }
    std::vector<uintptr_t> Order() const {
        std::vector<uintptr_t> owners;
        for (const SND_VoiceListEntry* e : list.GetEntries()) owners.push_back(e->ulOwner);
        return owners;
    }

    SND_VoiceList list;
};

TEST_F(VoiceList, BudgetStartsTheMostImportantAndRestartsVirtualOnes) {
    ASSERT_EQ(list.InitSingleGroup(&k_stVlistCallbacks, 2), 1);
    SND_VoiceListEntry* a = Add(1, 5);
    SND_VoiceListEntry* b = Add(2, 3);
    SND_VoiceListEntry* c = Add(3, 1);
    list.FrameUpdate();
    // The third never played, yet it is released, and kept as virtual.
    EXPECT_EQ(s_vlistCalls, (std::vector<std::string>{"release 3 voice -2 kill 0", "create 1", "create 2"}));
    EXPECT_EQ(a->ulState, SND_k_ulVoicePlaying);
    EXPECT_EQ(b->ulState, SND_k_ulVoicePlaying);
    EXPECT_EQ(c->ulState, SND_k_ulVoiceVirtual);
    EXPECT_EQ(list.GetPosition(a), 1.5f);
    // A virtual entry has no voice to ask, so the answer is -1 and not the callback's 1.5.
    EXPECT_EQ(list.GetPosition(c), -1.0f);

    s_vlistCalls.clear();
    // Stop releases at once with kill 1, unlike the loss of a place in the budget, which releases
    // with kill 0. The place goes to the third entry in the next frame.
    list.Stop(a);
    list.FrameUpdate();
    EXPECT_EQ(s_vlistCalls, (std::vector<std::string>{"release 1 voice 100 kill 1", "create 3"}));
    EXPECT_EQ(c->ulState, SND_k_ulVoicePlaying);

    // A paused entry is not started again.
    list.Pause(c);
    s_vlistCalls.clear();
    SND_VoiceListEntry* d = Add(4, 9);
    list.FrameUpdate();  // d takes c's place: c is released as virtual
    EXPECT_EQ(c->ulState, SND_k_ulVoiceVirtual);
    // This frees a place in the budget, but the paused entry must not take it until Resume.
    list.Stop(d);
    list.FrameUpdate();
    EXPECT_EQ(c->ulState, SND_k_ulVoiceVirtual);
    list.Resume(c);
    list.FrameUpdate();
    EXPECT_EQ(c->ulState, SND_k_ulVoicePlaying);
}

TEST_F(VoiceList, CulledEntriesBecomeVirtualOrDead) {
    ASSERT_EQ(list.InitSingleGroup(&k_stVlistCallbacks, 8), 1);
    // The budget of 8 is larger than the three entries, so only culling can keep one from playing.
    // The keep callback then decides between virtual (1) and dead (0).
    for (int32_t keep : {1, 0}) {
        SCOPED_TRACE(keep);
        s_vlistKeep = keep;
        SND_VoiceListEntry* loud = Add(1, 5, true, 1);
        SND_VoiceListEntry* faint = Add(2, 5, false, 1);  // -96 dB
        SND_VoiceListEntry* kept = Add(3, 5, false, 0);   // faint but not cullable
        // Levels are decibels in 16.16 fixed point.
        EXPECT_EQ(faint->rLevel, -96 * 65536);
        list.FrameUpdate();
        EXPECT_EQ(loud->ulState, SND_k_ulVoicePlaying);
        EXPECT_EQ(kept->ulState, SND_k_ulVoicePlaying);
        EXPECT_EQ(faint->ulState, keep ? SND_k_ulVoiceVirtual : SND_k_ulVoiceDead);
        EXPECT_EQ(list.Poll(faint), keep ? 1 : 0);
        // A dead entry needs no Stop: the list still ends up empty. Once Poll has answered 0, its
        // pointer should be treated as gone.
        if (keep) list.Stop(faint);
        list.Stop(loud);
        list.Stop(kept);
        EXPECT_TRUE(list.GetEntries().empty());
    }
}

TEST_F(VoiceList, OrderByPriorityLevelAndAge) {
    ASSERT_EQ(list.InitSingleGroup(&k_stVlistCallbacks, 8), 1);
    Add(1, 5);
    Add(2, 5);
    Add(3, 1);
    Add(4, 5, false);  // quieter: behind the louder ones of its priority
    Add(5, 7, false);
    // Higher priority comes first, even for the faint owner 5. Within priority 5 the louder
    // entries lead, and of two equally loud ones the newer is ahead, so 2 stands before 1 and 4
    // comes last.
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{5, 2, 1, 4, 3}));

    // An update moves the entry to its new place.
    SND_VoiceListEntry* low = list.GetEntries().back();
    const _SoundParam p = Param();
    // Writing the priority alone does not move the entry; the Update that follows puts it in its
    // new place, where 9 beats the 7 of owner 5.
    low->lPriority = 9;
    EXPECT_EQ(list.Update(low, &p, nullptr), 1);
    EXPECT_EQ(Order().front(), 3u);
}

TEST_F(VoiceList, AgesAreRenormalisedAtTheLimit) {
    ASSERT_EQ(list.InitSingleGroup(&k_stVlistCallbacks, 8), 1);
    SND_VoiceListEntry* old = Add(1, 5);  // age 0
    // Puts the counter on the last age before the limit, so the next Add uses it up and the one
    // after that has to bring the ages down.
    list.SetSequence(0x0FFFFFFF);
    SND_VoiceListEntry* recent = Add(2, 5);
    EXPECT_EQ(recent->lAge, 0x0FFFFFFF);
    SND_VoiceListEntry* newest = Add(3, 5);
    // The ages are brought down with their order kept: 0 stays 0, 0x0FFFFFFF becomes 0x07FFFFFF,
    // and the new entry takes 0x08000000. Age decides between otherwise equal entries, so a lost
    // order would change which of them plays.
    EXPECT_EQ(old->lAge, 0);
    EXPECT_EQ(recent->lAge, 0x07FFFFFF);
    EXPECT_EQ(newest->lAge, 0x08000000);
    EXPECT_EQ(list.GetSequence(), 0x08000001);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{3, 2, 1}));
}

TEST_F(VoiceList, InitGroupsAndFailedStarts) {
    SND_tdstVoiceListCallbacks missing = k_stVlistCallbacks;
    missing.pfnKeepWhenCulled = nullptr;
    EXPECT_EQ(list.InitSingleGroup(&missing, 2), 0);
    EXPECT_FALSE(list.IsInitialised());

    // Group 1 (owners from 10) may sound one voice at a time.
    SND_tdstVoiceListCallbacks grouped = k_stVlistCallbacks;
    grouped.pfnGroup = vlistGroup;
    const uint32_t limits[2] = {4, 1};
    ASSERT_EQ(list.Init(&grouped, 4, limits, 2), 1);
    SND_VoiceListEntry* g1 = Add(10, 5);
    SND_VoiceListEntry* g1b = Add(11, 4);
    SND_VoiceListEntry* g0 = Add(1, 3);
    list.FrameUpdate();
    EXPECT_EQ(g1->ulState, SND_k_ulVoicePlaying);
    // The total of 4 still has room, but group 1 has used its single place on the entry with the
    // higher priority.
    EXPECT_EQ(g1b->ulState, SND_k_ulVoiceVirtual);
    EXPECT_EQ(g0->ulState, SND_k_ulVoicePlaying);
    EXPECT_EQ(list.Init(&grouped, 4, limits, 2), 0);  // it still holds entries

    // A create that fails makes the entry dead; its next update says so.
    s_vlistCreateFails = true;
    list.Stop(g1);
    // The stopped entry frees the place in group 1, so the list now tries to create a voice for
    // the virtual one, and that create fails.
    list.FrameUpdate();
    const _SoundParam p = Param();
    EXPECT_EQ(list.Update(g1b, &p, nullptr), 0);
    // Clear drops the entries and the initialisation together, so Init has to run before the list
    // is used again.
    list.Clear();
    EXPECT_FALSE(list.IsInitialised());
    EXPECT_TRUE(list.GetEntries().empty());
}

}  // namespace
