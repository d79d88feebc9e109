// Atoms and tracks that drive the sound and graphics layers: SoundEvent
// atoms on Sound tracks (banks, exclusive ids, the track's handle list and
// its release), SoundMix and PlayPostProcess atoms, and the records they hold
// by key, released with the sequence. The game sound interface runs on the
// real sound engine; the records are the layers' own, made by small loaders;
// the post-process block is a real one that the world's entry hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "SeqKit.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/sequences/detail/SEQ_Instance.h"
#include "engine/game/sequences/detail/SEQ_Manager.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = seqwrite;

constexpr uint32_t k_SndEditorId = 0x5252;
constexpr uint8_t k_SndSoundType = 1;
constexpr uint32_t k_SndBankEvents = 8;

// What the loaders made, in load order, and whether the next bank is ready.
struct SndLoaded {
    std::vector<SND_tdstSoundBank*> banks;
    std::vector<SND_tdstSoundMix*> mixes;
    std::vector<GFX_st_PostProcessParams*> params;
};
SndLoaded* g_pSndLoaded = nullptr;

// A bank of eight events, each naming the event loaded in the sound engine.
SND_tdstSoundBank* sndNewBank() {
    SND_tdstSoundBank* bank = SND_fn_poNewSoundBank();
    for (uint32_t n = 0; n < k_SndBankEvents; ++n) {
        SND_tdstEventRecord* e = SND_fn_poNewEventRecord();
        e->ucBankPlace = 0;
        *e->plIdSlot = int32_t(k_SndEditorId);
        e->ucDefaultSoundType = k_SndSoundType;
        e->ucDefaultChannel = 0;
        BAS_fn_ulPushValue(&bank->stEvents, &e);
    }
    return bank;
}

void* sndLoadBank(int32_t, const LOA_st_LoadContext&) {
    SND_tdstSoundBank* bank = sndNewBank();
    g_pSndLoaded->banks.push_back(bank);
    return bank;
}
void* sndLoadMix(int32_t, const LOA_st_LoadContext&) {
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    g_pSndLoaded->mixes.push_back(mix);
    return mix;
}
// The n-th set loaded defines and enables group n alone.
void* sndLoadParams(int32_t, const LOA_st_LoadContext&) {
    GFX_st_PostProcessParams* p = GFX_fn_pstNewPostProcessParams(nullptr);
    const uint32_t group = 1u << g_pSndLoaded->params.size();
    GFX_fn_vSetPostProcessDefinedGroups(p, ~0u, group);
    GFX_fn_vSetPostProcessEnabledGroups(p, ~0u, group);
    g_pSndLoaded->params.push_back(p);
    return p;
}

GFX_st_PostProcessBlock* g_pstSndBlock = nullptr;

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

class SequenceSound : public seqkit::FixtureOn<gamesoundkit::GameSoundTest> {
protected:
    void SetUp() override {
        // The loader context comes first, with the records' loaders: the game
        // sound interface registers its own for the same types after them.
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(SEQ_k_SoundBankType, &sndLoadBank);
        LOA_fn_lRegisterLoader(SEQ_k_SoundMixType, &sndLoadMix);
        LOA_fn_lRegisterLoader(SEQ_k_PostProcessParamsType, &sndLoadParams);
        seqkit::FixtureOn<gamesoundkit::GameSoundTest>::SetUp();
        writeSoundData(sndfat::Table{});
        ASSERT_TRUE(gamesoundkit::GameSoundTest::start());   // the interface
        addSoundType(k_SndSoundType);
        sndcorewrite::Block b = sndcorewrite::eventBlock(12);
        b.word(SND_k_ulEventEditorId, k_SndEditorId);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        m_event = SND_ObjectManagerBase::GetInstance()->LoadHandle(sndcorewrite::kEvent | k_SndEditorId, rec.data(),
                                                                    uint32_t(rec.size()));
        // The target's sound component holds a bank of its own in slot 0.
        m_component = SND_fn_poNewObjectSoundComponent();
        m_component->ulFlags = 0;   // the single-bank kind
        m_component->pstBank = sndNewBank();
        m_component->pstBank->uwReferenceCount = 1;   // the component's
        m_target.m_pvTransform = &m_matrix;
        m_target.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        m_target.m_pstExtended = &m_extended;
        m_target.m_uwReferenceCount = 10;   // never the last one here
        m_extended.pstSound = m_component;
        g_pSndLoaded = &m_loadedRecords;
        g_pstSndBlock = m_block = GFX_fn_pstCreatePostProcessBlock();
        SEQ_g_stServices.m_pfnGetActivePostProcessBlock = [] { return g_pstSndBlock; };
    }
    void TearDown() override {
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        for (SEQ_st_Sequence* q : m_loaded) SEQ_fn_vReleaseSequence(q);
        if (m_block) {
            GFX_fn_vClearPostProcessEntries(m_block);
            GFX_fn_vDestroyPostProcessBlock(m_block);
        }
        g_pstSndBlock = nullptr;
        g_pSndLoaded = nullptr;
        if (SND_g_poInterface) SND_fn_vStopAllSounds(SND_g_poInterface);
        m_extended.pstSound = m_component;
        SND_fn_vDeleteObjectSoundComponent(m_component);
        SND_ObjectManagerBase::GetInstance()->UnloadById(sndcorewrite::kEvent | k_SndEditorId);
        m_event = SNDObjectHandle{};
        seqkit::FixtureOn<gamesoundkit::GameSoundTest>::TearDown();
        LOA_fn_vDestroyContext();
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
    // The events the interface keeps as playing on the target.
    static uint32_t playing() { return SND_g_poInterface->m_stPlayingEvents.m_ulCount; }
    // The request of the interface's last playing event, or -1.
    static int32_t lastRequest() {
        const BAS_st_Array<void*>& list = SND_g_poInterface->m_stPlayingEvents;
        if (!list.m_ulCount) return -1;
        return static_cast<const SND_tdstPlayingEvent*>(*BAS_fn_pGetElement(&list, list.m_ulCount - 1))->lRequest;
    }
    uint32_t exclusive(uint16_t id) const { return OBJ_fn_ulGetExclusiveCounter(id, m_component); }

    SNDObjectHandle m_event;
    MATH_st_Matrix m_matrix = MATH_g_stIdentityMatrix;
    OBJ_st_Extended m_extended{};
    OBJ_cl_GameObject m_target{};
    SND_tdstObjectSoundComponent* m_component = nullptr;
    SndLoaded m_loadedRecords;
    GFX_st_PostProcessBlock* m_block = nullptr;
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
    ASSERT_EQ(m_loadedRecords.banks.size(), 2u);
    ASSERT_EQ(m_loadedRecords.mixes.size(), 1u);
    ASSERT_EQ(m_loadedRecords.params.size(), 1u);
    EXPECT_EQ(static_cast<SEQ_cl_AtomSoundEvent*>(SEQ_fn_pGetAtom(q, 0))->m_pstBank, m_loadedRecords.banks[0]);
    EXPECT_EQ(static_cast<SEQ_cl_AtomSoundMix*>(SEQ_fn_pGetAtom(q, 1))->m_pstMix, m_loadedRecords.mixes[0]);
    EXPECT_EQ(static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 2))->m_pstParams, m_loadedRecords.params[0]);
    EXPECT_EQ(static_cast<SEQ_cl_TrackSound*>(SEQ_fn_pGetTrack(q, 0))->m_pstBank, m_loadedRecords.banks[1]);

    // The mix is activated on entering only, with its hold time and its
    // release values; an activation of a mix already active would set its
    // hold time again.
    SND_tdstSoundMix* mix = m_loadedRecords.mixes[0];
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.35f);
    EXPECT_EQ(mix->ucActive, 1u);
    EXPECT_EQ(mix->fDuration, 5.0f);
    EXPECT_EQ(mix->fReleaseFadeTime, -1.0f);
    mix->fDuration = 0.0f;
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.38f);
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), 0.45f);
    EXPECT_EQ(mix->fDuration, 0.0f);

    // Each record holds the one reference the sequence took (the active mix
    // one more, its priority slot's); the test takes one more to see the
    // sequence's dropped with the sequence.
    std::vector<uint16_t*> counts = {&m_loadedRecords.banks[0]->uwReferenceCount,
                                     &m_loadedRecords.banks[1]->uwReferenceCount,
                                     &mix->uwReferenceCount, &m_loadedRecords.params[0]->m_uwRefCount};
    const std::vector<uint16_t> held = {1, 1, 2, 1};
    for (size_t k = 0; k < counts.size(); ++k) {
        EXPECT_EQ(*counts[k], held[k]);
        ++*counts[k];
    }
    SEQ_g_poSequenceManager->StopAll();
    for (size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(*counts[k], held[k] + 1);   // still held
    SEQ_fn_vReleaseSequence(q);
    m_loaded.clear();
    for (size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(*counts[k], held[k]);
    SND_fn_vReleaseSoundBank(m_loadedRecords.banks[0]);
    SND_fn_vReleaseSoundBank(m_loadedRecords.banks[1]);
    SND_fn_vReleaseSoundMix(m_loadedRecords.mixes[0]);
    GFX_fn_vReleasePostProcessParams(m_loadedRecords.params[0]);
}

TEST_F(SequenceSound, SecondExclusiveEventPlaysNothing) {
    // Two overlapping exclusive atoms of id 5 playing from the object's bank.
    SEQ_st_Instance* i = start(soundTrack({w::soundEvent(0.1f, 0.5f, 5, 1, false, 1, 0.0f, 0),
                                           w::soundEvent(0.2f, 0.6f, 5, 1, false, 2, 0.0f, 0)},
                                          1),
                               {k_NoKey, k_NoKey});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(exclusive(5), 1u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.3f);   // the second enters while the first plays
    SEQ_fn_vSetInstanceTimePlaying(i, 0.55f);  // the first leaves: its counter is given back
    EXPECT_EQ(exclusive(5), 0u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.58f);  // the second is not retried
    EXPECT_EQ(playing(), 1u);
    SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    EXPECT_EQ(exclusive(5), 0u);
    // The first had left (its event plays through); the second never played.
    EXPECT_EQ(playing(), 1u);
}

TEST_F(SequenceSound, ReleaseStopsEventsStillInsideWithAFade) {
    struct Case {
        const char* name;
        uint32_t insideSoundFlags;   // bit 0: the atom stops its own event too, at once
        bool fading;                 // the inside event's request fades out after the release
    };
    const Case cases[] = {
        {"track only", 0, true},
        {"track then atom", 1, false},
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
    // The plays from the track's bank take no counter and keep no talk.
    m_extended.pstSound = nullptr;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        SND_fn_vStopAllSounds(SND_g_poInterface);
        SEQ_st_Instance* i = play(uint32_t(n));
        ASSERT_NE(i, nullptr);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.25f);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.4f);
        EXPECT_EQ(playing(), 3u);
        const int32_t inside = lastRequest();   // the last one started
        ASSERT_NE(inside, -1);
        SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
        // Only the inside event is stopped: the other two play through.
        EXPECT_EQ(playing(), 2u);
        EXPECT_EQ(SND_fn_bIsRequestPlaying(inside), c.fading);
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
        uint32_t plays;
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
        SND_fn_vStopAllSounds(SND_g_poInterface);
        m_recorder.posts.clear();
        m_extended.pstSound = c.component ? m_component : nullptr;
        m_component->pstBank->ucFailed = c.ready ? 0 : 1;
        SEQ_st_Instance* i = play(uint32_t(n));
        ASSERT_NE(i, nullptr);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
        EXPECT_EQ(playing(), c.plays);
        ASSERT_EQ(m_recorder.posts.size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(m_recorder.posts[0].message.ulFlags & 0xFF, 0u);
        }
        SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    }
    m_component->pstBank->ucFailed = 0;
}

TEST_F(SequenceSound, LeavingGivesBackOnlyACounterItTook) {
    // Another player holds id 5 on the object. The atom plays from the
    // track's bank while the object has no sound component, so it takes no
    // counter; the component appears before the atom leaves.
    SEQ_st_Instance* i = start(soundTrack({w::soundEvent(0.1f, 0.5f, 5, 0, false, 1, 0.0f, 0)}, 0),
                               {k_NoKey, k_TrackBank});
    ASSERT_NE(i, nullptr);
    OBJ_fn_vTakeExclusiveCounter(5, m_component);
    m_extended.pstSound = nullptr;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_EQ(playing(), 1u);
    m_extended.pstSound = m_component;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.6f);
    EXPECT_EQ(exclusive(5), 1u);
    SEQ_g_poSequenceManager->StopSequence(m_ulHandle);
    EXPECT_EQ(exclusive(5), 1u);
}

TEST_F(SequenceSound, SoundEventOnAnotherTrackKindOrDisabledIdDoesNothing) {
    SND_fn_vSetExclusiveEnabled(7, 0);
    w::Sequence s = seqkit::oneTrack({w::soundEvent(0.1f, 0.5f, 0, 0, false, 1, 0.0f, 0)});   // a Standard track
    w::Track sound;
    sound.kind = 2;
    sound.atoms = {w::soundEvent(0.1f, 0.5f, 7, 0, false, 1, 0.0f, 0)};
    s.actors[0].tracks.push_back(sound);
    SEQ_st_Instance* i = start(s, {k_NoKey, k_NoKey});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_EQ(playing(), 0u);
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
    // Set a moves group 0, set b group 1.
    const BAS_st_Array<GFX_st_PostProcessEntry>& entries = m_block->m_stInstances;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    ASSERT_EQ(entries.m_ulCount, 1u);
    EXPECT_EQ(m_block->m_afDuration[0], 0.25f);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.4f);
    ASSERT_EQ(entries.m_ulCount, 2u);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 0)->m_ulFirstKey, m_ulHandle);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 0)->m_ulSecondKey, 0u);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 0)->m_pstSource, a);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 1)->m_ulSecondKey, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 1)->m_pstSource, b);
    EXPECT_EQ(m_block->m_afDuration[1], 0.5f);
    // Leaving the first returns to the base set, then re-applies the second,
    // both over the first's fade-out time; the second's default is 0.3 s.
    SEQ_fn_vSetInstanceTimePlaying(i, 0.6f);
    ASSERT_EQ(entries.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&entries, 0)->m_pstSource, b);
    EXPECT_EQ(m_block->m_afDuration[0], 0.75f);
    EXPECT_EQ(m_block->m_afDuration[1], 0.75f);
    EXPECT_TRUE(GFX_fn_bTestPostProcessEnabledGroups(&m_block->m_stTarget, 2));
    SEQ_fn_vSetInstanceTimePlaying(i, 0.9f);
    EXPECT_EQ(entries.m_ulCount, 0u);
    EXPECT_EQ(m_block->m_afDuration[1], 0.3f);
    EXPECT_FALSE(GFX_fn_bTestPostProcessEnabledGroups(&m_block->m_stTarget, 2));

    // Without an active block nothing is added.
    g_pstSndBlock = nullptr;
    SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);
    EXPECT_EQ(entries.m_ulCount, 0u);
}

}  // namespace
