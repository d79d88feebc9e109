// Atoms and tracks that drive the sound and graphics layers: SoundEvent
// atoms on Sound tracks (banks, exclusive ids, the track's handle list and
// its release), SoundMix and PlayPostProcess atoms, and the records they hold
// by key, released with the sequence. The layers above are fakes installed
// in the sequence module's service table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "SeqKit.h"
#include "engine/sequences/SEQ_Instance.h"
#include "engine/sequences/SEQ_Manager.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = seqwrite;

// A record of the layers above, as the fake loaders make it: like theirs, it
// starts with the reference count the loader raises.
struct SndFakeRecord {
    uint16_t references;
    uint16_t type;
    bool ready = true;
};

struct SndFakeEntry {
    GFX_st_PostProcessParams* params;
    uint32_t first, second;
};

// What the fake layers saw, in order.
struct SndFakeWorld {
    bool component = true;
    SndFakeRecord componentBank{1, SEQ_k_SoundBankType};
    std::map<uint16_t, uint32_t> exclusive;
    std::vector<uint16_t> disabledIds;
    int32_t nextHandle = 1;
    std::vector<int32_t> played;
    std::vector<std::pair<int32_t, float>> stopped;
    std::vector<uint16_t> released;   // record types, in release order
    std::vector<float> mixFades;
    bool block = true;
    std::vector<SndFakeEntry> entries;
    std::vector<std::pair<GFX_st_PostProcessParams*, float>> transitions;   // null: the base set
};
SndFakeWorld* g_pSndWorld = nullptr;

SndFakeRecord* sndRecord(const void* pv) { return static_cast<SndFakeRecord*>(const_cast<void*>(pv)); }

void sndRelease(void* pv) {
    SndFakeRecord* r = sndRecord(pv);
    EXPECT_EQ(r->references, 1u);   // each key was requested once
    g_pSndWorld->released.push_back(r->type);
    delete r;
}

template <uint16_t Type>
void* sndLoadFake(int32_t, uintptr_t, uintptr_t, uintptr_t) {
    return new SndFakeRecord{0, Type};
}

int32_t sndPlay() {
    g_pSndWorld->played.push_back(g_pSndWorld->nextHandle);
    return g_pSndWorld->nextHandle++;
}

GFX_st_PostProcessBlock* sndBlock() { return reinterpret_cast<GFX_st_PostProcessBlock*>(g_pSndWorld); }

void sndInstall(SEQ_st_Services& s) {
    s.m_pfnReleaseSoundBank = [](SND_tdstSoundBank* b) { sndRelease(b); };
    s.m_pfnReleaseSoundMix = [](SND_tdstSoundMix* m) { sndRelease(m); };
    s.m_pfnReleasePostProcessParams = [](GFX_st_PostProcessParams* p) { sndRelease(p); };
    s.m_pfnActivateSoundMix = [](SND_tdstSoundMix*, uint8_t, float fade, float, uint8_t, float) {
        g_pSndWorld->mixFades.push_back(fade);
    };
    s.m_pfnIsExclusiveEnabled = [](uint16_t id) {
        const auto& off = g_pSndWorld->disabledIds;
        return std::find(off.begin(), off.end(), id) == off.end();
    };
    s.m_pfnHasSoundComponent = [](OBJ_cl_GameObject*) { return g_pSndWorld->component; };
    s.m_pfnGetComponentBank = [](OBJ_cl_GameObject*, uint32_t slot) {
        return slot == 0 ? reinterpret_cast<SND_tdstSoundBank*>(&g_pSndWorld->componentBank) : nullptr;
    };
    s.m_pfnGetBankEvent = [](SND_tdstSoundBank* b, uint32_t event, uint8_t* a, uint8_t* c) {
        *a = 1;
        *c = 2;
        return sndRecord(b)->ready && event < 8;
    };
    s.m_pfnPlaySoundEventAt = [](SND_tdstSoundBank*, OBJ_cl_GameObject*, uint32_t, uint8_t) { return sndPlay(); };
    s.m_pfnPlaySoundEventOnObject = [](OBJ_cl_GameObject*, uint32_t, SND_tdstSoundBank*, uint8_t) { return sndPlay(); };
    s.m_pfnPlaySoundEvent = [](OBJ_cl_GameObject*, int32_t, uint32_t, uint8_t) { return sndPlay(); };
    s.m_pfnPlayEventOnObject = [](OBJ_cl_GameObject*, SND_tdstSoundBank*, uint32_t, uint8_t, uint8_t) {
        return sndPlay();
    };
    s.m_pfnStopEvent = [](int32_t h, float fade) { g_pSndWorld->stopped.push_back({h, fade}); };
    s.m_pfnChangeExclusiveCount = [](OBJ_cl_GameObject*, uint16_t id, int32_t delta) -> uint32_t {
        if (id == 0) return 0;
        uint32_t& n = g_pSndWorld->exclusive[id];
        n = delta < 0 ? (n ? n - 1 : 0) : n + uint32_t(delta);
        return n;
    };
    s.m_pfnGetActivePostProcessBlock = []() { return g_pSndWorld->block ? sndBlock() : nullptr; };
    // The block's rule: an entry per (instance, atom); stopping one returns to
    // the base set, then moves again towards each remaining entry in order.
    s.m_pfnStartPostProcessInstance = [](GFX_st_PostProcessBlock*, GFX_st_PostProcessParams* p, uint32_t a,
                                         uint32_t b, float fade) {
        g_pSndWorld->entries.push_back({p, a, b});
        g_pSndWorld->transitions.push_back({p, fade});
    };
    s.m_pfnStopPostProcessInstance = [](GFX_st_PostProcessBlock*, uint32_t a, uint32_t b, float fade) {
        auto& e = g_pSndWorld->entries;
        auto it = std::find_if(e.begin(), e.end(), [&](const SndFakeEntry& x) { return x.first == a && x.second == b; });
        if (it != e.end()) e.erase(it);
        g_pSndWorld->transitions.push_back({nullptr, fade});
        for (const SndFakeEntry& x : e) g_pSndWorld->transitions.push_back({x.params, fade});
    };
}

bigbuild::Entry sndEntry(uint32_t key, uint16_t type) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = {0, 0, 0, 0};
    return e;
}

// A one-actor sequence whose single Sound track holds the atoms.
w::Sequence soundTrack(std::vector<w::Atom> atoms, uint32_t soundFlags, uint32_t bankSlot = 0) {
    w::Sequence s = seqkit::oneTrack(std::move(atoms), 2);
    s.actors[0].tracks[0].soundFlags = soundFlags;
    s.actors[0].tracks[0].bankSlot = bankSlot;
    return s;
}

constexpr uint32_t k_NoKey = 0xFFFFFFFFu;
constexpr uint32_t k_Bank = 0x300, k_TrackBank = 0x301, k_Mix = 0x302, k_ParamsA = 0x303, k_ParamsB = 0x304,
                   k_TrackBank2 = 0x305;

class SequenceSound : public seqkit::Fixture {
protected:
    void SetUp() override {
        seqkit::Fixture::SetUp();
        g_pSndWorld = &m_world;
        sndInstall(SEQ_g_stServices);
        LOA_fn_lRegisterLoader(SEQ_k_SoundBankType, &sndLoadFake<SEQ_k_SoundBankType>);
        LOA_fn_lRegisterLoader(SEQ_k_SoundMixType, &sndLoadFake<SEQ_k_SoundMixType>);
        LOA_fn_lRegisterLoader(SEQ_k_PostProcessParamsType, &sndLoadFake<SEQ_k_PostProcessParamsType>);
    }
    void TearDown() override {
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        for (SEQ_st_Sequence* q : m_loaded) SEQ_fn_vReleaseSequence(q);
        seqkit::Fixture::TearDown();
        g_pSndWorld = nullptr;
    }
    // Opens one bigfile with the sequences (keys 0x100 on, each with its key
    // list) and the records of the layers above; each key is loaded once.
    void openAll(const std::vector<std::pair<w::Sequence, std::vector<uint32_t>>>& sequences) {
        std::vector<bigbuild::Entry> entries;
        for (size_t n = 0; n < sequences.size(); ++n)
            entries.push_back(seqkit::entry(0x100 + uint32_t(n), sequences[n].second, sequences[n].first));
        for (uint32_t k : {k_Bank, k_TrackBank, k_TrackBank2}) entries.push_back(sndEntry(k, SEQ_k_SoundBankType));
        entries.push_back(sndEntry(k_Mix, SEQ_k_SoundMixType));
        for (uint32_t k : {k_ParamsA, k_ParamsB}) entries.push_back(sndEntry(k, SEQ_k_PostProcessParamsType));
        open(entries);
    }
    // Loads sequence n and starts a stopped instance of it on the target.
    SEQ_st_Instance* play(uint32_t n) {
        SEQ_st_Sequence* q = load(0x100 + n);
        if (!q) return nullptr;
        m_loaded.push_back(q);
        m_ulHandle = SEQ_g_poSequenceManager->PlaySequence(q, &m_target);
        return SEQ_g_poSequenceManager->GetPlaying(m_ulHandle);
    }
    SEQ_st_Instance* start(const w::Sequence& s, std::vector<uint32_t> keys = {}) {
        openAll({{s, std::move(keys)}});
        return play(0);
    }

    SndFakeWorld m_world;
    OBJ_cl_GameObject m_target = makeObject();
    uint32_t m_ulHandle = SEQ_k_NoHandle;
    std::vector<SEQ_st_Sequence*> m_loaded;
};

TEST_F(SequenceSound, KeysAreRequestedAndReleasedWithTheSequence) {
    w::Sequence s = soundTrack({w::soundEvent(0.1f, 0.2f, 0, 0, false, 1, 0.0f, 0),
                                w::soundMix(0.3f, 0.4f, 1, 2, 5.0f, 0.75f, -1.0f),
                                w::playPostProcess(0.5f, 0.6f, 0.1f, true, 0.2f)},
                               0);
    // Keys in reading order: the atoms' (bank, mix, parameter set), then the
    // track's bank.
    ASSERT_NE(start(s, {k_Bank, k_Mix, k_ParamsA, k_TrackBank}), nullptr);
    SEQ_st_Sequence* q = m_loaded[0];
    EXPECT_NE(static_cast<SEQ_cl_AtomSoundEvent*>(SEQ_fn_pGetAtom(q, 0))->m_pstBank, nullptr);
    EXPECT_NE(static_cast<SEQ_cl_AtomSoundMix*>(SEQ_fn_pGetAtom(q, 1))->m_pstMix, nullptr);
    EXPECT_NE(static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 2))->m_pstParams, nullptr);
    EXPECT_NE(static_cast<SEQ_cl_TrackSound*>(SEQ_fn_pGetTrack(q, 0))->m_pstBank, nullptr);

    // The mix is applied on entering only, with its fade time.
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.35f);
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.38f);
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.45f);
    EXPECT_EQ(m_world.mixFades, std::vector<float>{0.75f});

    SEQ_g_poSequenceManager->StopAll();
    EXPECT_TRUE(m_world.released.empty());   // the sequence still holds them
    SEQ_fn_vReleaseSequence(q);
    m_loaded.clear();
    std::vector<uint16_t> released = m_world.released;
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint16_t>{SEQ_k_PostProcessParamsType, SEQ_k_SoundMixType, SEQ_k_SoundBankType,
                                               SEQ_k_SoundBankType}));
}

TEST_F(SequenceSound, SecondExclusiveEventPlaysNothing) {
    // Two overlapping exclusive atoms of id 5 playing from the object's bank.
    SEQ_st_Instance* i = start(soundTrack({w::soundEvent(0.1f, 0.5f, 5, 1, false, 1, 0.0f, 0),
                                           w::soundEvent(0.2f, 0.6f, 5, 1, false, 2, 0.0f, 0)},
                                          1),
                               {k_NoKey, k_NoKey});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
    EXPECT_EQ(m_world.played, std::vector<int32_t>{1});
    EXPECT_EQ(m_world.exclusive[5], 1u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.3f);   // the second enters while the first plays
    SEQ_fn_vSetInstanceTimePlaying(i, 0.55f);  // the first leaves: its counter is given back
    EXPECT_EQ(m_world.exclusive[5], 0u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.58f);  // the second is not retried
    EXPECT_EQ(m_world.played, std::vector<int32_t>{1});
    SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    EXPECT_EQ(m_world.exclusive[5], 0u);
    EXPECT_TRUE(m_world.stopped.empty());   // the first had left; the second never played
}

TEST_F(SequenceSound, ReleaseStopsEventsStillInsideWithAFade) {
    struct Case {
        const char* name;
        uint32_t insideSoundFlags;   // bit 0: the atom stops its own event too, at once
        std::vector<std::pair<int32_t, float>> stopped;
    };
    const Case cases[] = {
        {"track only", 0, {{3, 0.2f}}},
        {"track then atom", 1, {{3, 0.2f}, {3, 0.0f}}},
    };
    // Per case: left before the release, crossed in one move, inside at the
    // release; each sequence holds a bank of its own.
    const uint32_t banks[] = {k_TrackBank, k_TrackBank2};
    std::vector<std::pair<w::Sequence, std::vector<uint32_t>>> sequences;
    for (size_t n = 0; n < std::size(cases); ++n)
        sequences.push_back({soundTrack({w::soundEvent(0.1f, 0.2f, 0, 0, false, 1, 0.0f, 0),
                                         w::soundEvent(0.3f, 0.35f, 0, 0, false, 2, 0.0f, 0),
                                         w::soundEvent(0.36f, 0.9f, 0, 0, false, 3, 0.0f, cases[n].insideSoundFlags)},
                                        0),
                             {k_NoKey, k_NoKey, k_NoKey, banks[n]}});
    openAll(sequences);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        m_world.played.clear();
        m_world.stopped.clear();
        m_world.nextHandle = 1;
        SEQ_st_Instance* i = play(uint32_t(n));
        ASSERT_NE(i, nullptr);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.25f);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.4f);
        EXPECT_EQ(m_world.played, (std::vector<int32_t>{1, 2, 3}));
        SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
        EXPECT_EQ(m_world.stopped, c.stopped);
    }
}

TEST_F(SequenceSound, EventsThatDoNotPlay) {
    struct Case {
        const char* name;
        uint32_t trackFlags;
        uint32_t slot;
        uint8_t mode;
        uint8_t eventIndex;
        bool component;
        bool ready;
        size_t plays;
        size_t posts;
    };
    const Case cases[] = {
        {"object bank slot 0 plays", 1, 0, 0, 1, true, true, 1, 0},
        {"slot 20 gives no bank", 1, 20, 0, 1, true, true, 0, 0},
        {"no sound component", 1, 0, 0, 1, false, true, 0, 0},
        {"bank not ready", 1, 0, 0, 1, true, false, 0, 0},
        {"event out of range", 1, 0, 0, 9, true, true, 0, 0},
        {"message mode posts only", 1, 0, 2, 1, true, true, 0, 1},
    };
    std::vector<std::pair<w::Sequence, std::vector<uint32_t>>> sequences;
    for (const Case& c : cases)
        sequences.push_back(
            {soundTrack({w::soundEvent(0.1f, 0.5f, 0, c.mode, false, c.eventIndex, 0.0f, 0)}, c.trackFlags, c.slot),
             {k_NoKey}});
    openAll(sequences);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        m_world.played.clear();
        m_recorder.posts.clear();
        m_world.component = c.component;
        m_world.componentBank.ready = c.ready;
        SEQ_st_Instance* i = play(uint32_t(n));
        ASSERT_NE(i, nullptr);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
        EXPECT_EQ(m_world.played.size(), c.plays);
        ASSERT_EQ(m_recorder.posts.size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(m_recorder.posts[0].message.ulFlags & 0xFF, 0u);
        }
        SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    }
}

TEST_F(SequenceSound, LeavingGivesBackOnlyACounterItTook) {
    // Another player holds id 5 on the object. The atom plays from the
    // track's bank while the object has no sound component, so it takes no
    // counter; the component appears before the atom leaves.
    SEQ_st_Instance* i = start(soundTrack({w::soundEvent(0.1f, 0.5f, 5, 0, false, 1, 0.0f, 0)}, 0),
                               {k_NoKey, k_TrackBank});
    ASSERT_NE(i, nullptr);
    m_world.exclusive[5] = 1;
    m_world.component = false;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_EQ(m_world.played, std::vector<int32_t>{1});
    m_world.component = true;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.6f);
    EXPECT_EQ(m_world.exclusive[5], 1u);
    SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    EXPECT_EQ(m_world.exclusive[5], 1u);
}

TEST_F(SequenceSound, SoundEventOnAnotherTrackKindOrDisabledIdDoesNothing) {
    m_world.disabledIds = {7};
    w::Sequence s = seqkit::oneTrack({w::soundEvent(0.1f, 0.5f, 0, 0, false, 1, 0.0f, 0)});   // a Standard track
    w::Track sound;
    sound.kind = 2;
    sound.atoms = {w::soundEvent(0.1f, 0.5f, 7, 0, false, 1, 0.0f, 0)};
    s.actors[0].tracks.push_back(sound);
    SEQ_st_Instance* i = start(s, {k_NoKey, k_NoKey});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_TRUE(m_world.played.empty());
}

TEST_F(SequenceSound, OverlappingPostProcessAtoms) {
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::playPostProcess(0.1f, 0.5f, 0.25f, true, 0.75f),
                                                 w::playPostProcess(0.3f, 0.8f, 0.5f, false, 0.0f)}),
                               {k_ParamsA, k_ParamsB});
    ASSERT_NE(i, nullptr);
    SEQ_st_Sequence* q = m_loaded[0];
    auto* a = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 0))->m_pstParams;
    auto* b = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 1))->m_pstParams;
    ASSERT_TRUE(a && b);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.4f);
    ASSERT_EQ(m_world.entries.size(), 2u);
    EXPECT_EQ(m_world.entries[0].first, m_ulHandle);
    EXPECT_EQ(m_world.entries[0].second, 0u);
    EXPECT_EQ(m_world.entries[1].second, 1u);
    // Leaving the first returns to the base set, then re-applies the second,
    // both over the first's fade-out time; the second's default is 0.3 s.
    SEQ_fn_vSetInstanceTimePlaying(i, 0.6f);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.9f);
    using T = std::pair<GFX_st_PostProcessParams*, float>;
    EXPECT_EQ(m_world.transitions,
              (std::vector<T>{{a, 0.25f}, {b, 0.5f}, {nullptr, 0.75f}, {b, 0.75f}, {nullptr, 0.3f}}));
    EXPECT_TRUE(m_world.entries.empty());

    // Without an active block nothing is added.
    m_world.transitions.clear();
    m_world.block = false;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_TRUE(m_world.transitions.empty());
}

}  // namespace
