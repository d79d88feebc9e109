// The sound natives on a started game sound interface: what each passes on
// and the guards it adds (track volumes kept in -96..0 dB, the switch of
// line 1, delays, reverb priorities, channel states, the play record read
// field by field, bank indexes past the 20 banks, mixes and callback keys).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/SND.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/SND_Engine.h"
#include "tests/engine/audio/gamesound/FrameSoundKit.h"
#include "tests/kit/NativeKit.h"

namespace {

using framesoundkit::SoundObject;
using nativekit::Call;

AI_Word SndF(float f) { return AI_fn_ulFloatWord(f); }
AI_Word SndP(const void* p) { return AI_fn_ulPointerWord(p); }

class SoundNativesRunningTest : public framesoundkit::FrameSoundTest {
protected:
    void SetUp() override {
        FrameSoundTest::SetUp();
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        walker.c.pstBank = bank(2, -1.0f);
        e->m_pstCurrentObject = &walker.o;
    }
    void TearDown() override {
        SND_fn_vStopObjectSounds(nullptr, 0.0f, 0);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        BAS_fn_vFreeArray(&walker.c.stValues);
        FrameSoundTest::TearDown();
    }
    uint32_t pending() const { return SND_g_poInterface->m_stPendingPlays.m_ulCount; }

    AI_st_Engine* e = nullptr;
    objectslotkit::OpenTable table;   // before the objects: they take its slots
    SoundObject walker;
};

TEST_F(SoundNativesRunningTest, TrackVolumeIsKeptInsideItsRange) {
    // One multitrack channel, id 1 (the empty project made no tables).
    const bool bOwnTables = SND_fn_bInitProjectSettings();
    std::vector<uint8_t> desc(SND_k_ulChannelDescSize, 0);
    std::memcpy(desc.data(), "music", 5);
    const int32_t lId = 1;
    std::memcpy(desc.data() + SND_k_ulChannelNameSize, &lId, 4);
    ASSERT_EQ(SND_fn_lSetMTTChannels(desc.data(), 1), 1);
    struct Case {
        float fAsked, fApplied;
    } cases[] = {{-120.0f, -96.0f}, {5.0f, 0.0f}, {-12.0f, -12.0f}};
    for (const Case& k : cases) {
        Call(0x2CC, {SndF(k.fAsked), SndF(0.0f), 1, 2, 0});
        EXPECT_NEAR(SND_fn_fGetVolumeMTTChannelTrack(1, 2), k.fApplied, 0.01f) << k.fAsked;
    }
    if (bOwnTables) SND_fn_vDesInitProjectSettings();
}

TEST_F(SoundNativesRunningTest, LineOneSwitchesAtMinus95) {
    struct Case {
        float fLevel;
        uint8_t ucOn;
    } cases[] = {{-94.0f, 1}, {-95.0f, 0}, {-94.0f, 1}, {-120.0f, 0}};
    for (const Case& k : cases) {
        Call(0x2BE, {1, SndF(k.fLevel)});
        EXPECT_EQ(SND_g_poInterface->m_aucLine1Gates[SND_k_ulLevelGate], k.ucOn) << k.fLevel;
    }
}

TEST_F(SoundNativesRunningTest, DelayedPlaysAndBankIndexes) {
    // 0.0001 s plays at once, 0.001 s waits.
    Call(0x2DF, {0, 0, SndF(0.0001f), AI_Word(-1)});
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(pending(), 0u);
    Call(0x2DF, {0, 1, SndF(0.001f), AI_Word(-1)});
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(pending(), 1u);

    // A bank index of 20 names no bank; each play native gives -1.
    walker.c.ulFlags |= SND_k_Comp_BankList;
    walker.c.apstBanks[0] = walker.c.pstBank;
    walker.c.pstBank = nullptr;
    const AI_Word kWalker = SndP(&walker.o);
    struct Case {
        uint16_t id;
        std::vector<AI_Word> args;
    } cases[] = {
        {0x2DE, {20, 0, AI_Word(-1), 0}},
        {0x2ED, {20, 0, 0, AI_Word(-1)}},
        {0x2E8, {kWalker, 20, 0, AI_Word(-1), 0}},
        {0x2EA, {kWalker, 20, 0, AI_Word(-1), 0}},
    };
    for (const Case& k : cases) EXPECT_EQ(Call(k.id, k.args), AI_Word(-1)) << std::hex << k.id;
    // The same natives on bank 0 play.
    const AI_Word lRequest = Call(0x2DE, {0, 0, AI_Word(-1), 0});
    EXPECT_NE(lRequest, AI_Word(-1));
    EXPECT_EQ(Call(0x2C8, {lRequest}), 1u);
    EXPECT_EQ(Call(0x2C8, {AI_Word(-1)}), 0u);
    EXPECT_NE(Call(0x2E8, {kWalker, 0, 1, AI_Word(-1), 0}), AI_Word(-1));
    walker.c.pstBank = walker.c.apstBanks[0];
    walker.c.apstBanks[0] = nullptr;
    walker.c.ulFlags &= ~SND_k_Comp_BankList;
}

TEST_F(SoundNativesRunningTest, PlayRecordIsReadFieldByField) {
    SoundObject other;
    other.c.pstBank = bank(1, -1.0f);
    SoundObject silent;
    silent.o.m_ulIdentity &= ~OBJ_k_Id_Sound;
    silent.c.pstBank = other.c.pstBank;
    struct Record {
        OBJ_cl_GameObject* object;
        uint32_t bank, event;
        int32_t line, curve;
        float fade;
        uint32_t priority;
        float delay;
        uint8_t place, detach;
    };
    auto write = [](const Record& r, uint8_t* p) {
        std::memset(p, 0, 34);
        AI_fn_vStorePointerWord(p, r.object);
        std::memcpy(p + 4, &r.bank, 4);
        std::memcpy(p + 8, &r.event, 4);
        std::memcpy(p + 12, &r.line, 4);
        std::memcpy(p + 16, &r.curve, 4);
        std::memcpy(p + 20, &r.fade, 4);
        std::memcpy(p + 24, &r.priority, 4);
        std::memcpy(p + 28, &r.delay, 4);
        p[32] = r.place;
        p[33] = r.detach;
    };
    struct Case {
        const char* what;
        Record record;
        bool bPlays;        // a request id comes back
        AI_Word expected;   // otherwise
        uint32_t ulPending;
    } cases[] = {
        {"on another object", {&other.o, 0, 0, -1, 0, 0.0f, 0, 0.0f, 0, 0}, true, 0, 0},
        {"on another object, detached", {&other.o, 0, 0, -1, 0, 0.0f, 0, 0.0f, 0, 1}, true, 0, 0},
        {"object without sound", {&silent.o, 0, 0, -1, 0, 0.0f, 0, 0.0f, 0, 0}, false, AI_Word(-1), 0},
        {"bank 20 of the object", {&other.o, 20, 0, -1, 0, 0.0f, 0, 0.0f, 0, 0}, false, AI_Word(-1), 0},
        {"event past the bank", {&other.o, 0, 5, -1, 0, 0.0f, 0, 0.0f, 0, 0}, false, AI_Word(-1), 0},
        {"current object at once", {nullptr, 0, 1, -1, 0, 0.0f, 0, 0.0f, 0, 0}, true, 0, 0},
        {"current object, delayed", {nullptr, 0, 1, -1, 0, 0.0f, 0, 2.0f, 0, 0}, false, 0, 1},
    };
    alignas(8) uint8_t bytes[40];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write(k.record, bytes);
        const uint32_t ulBefore = pending();
        const AI_Word w = Call(0x2CB, {SndP(bytes)});
        if (k.bPlays) EXPECT_NE(w, AI_Word(-1));
        else EXPECT_EQ(w, k.expected);
        EXPECT_EQ(pending() - ulBefore, k.ulPending);
    }
    SND_fn_vStopObjectSounds(nullptr, 0.0f, 0);
}

TEST_F(SoundNativesRunningTest, ReverbPrioritiesAndRestore) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    const uint32_t priorities[4] = {5, 9, 5, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        d->astEnvironments[i].ulPriority = priorities[i];
        d->astEnvironments[i].ulEffectId = 10 + i;
    }
    SND_cl_VeskInterface* itf = SND_g_poInterface;
    itf->m_lCurrentEnvironment = itf->m_lPreviousEnvironment = -1;
    struct Step {
        const char* what;
        int32_t lSet;  // -1: 0x315
        int32_t lCurrent, lRemembered;
    } steps[] = {
        {"index 32 does nothing", 32, -1, -1},
        {"first", 0, 0, -1},
        {"a lower current is remembered", 1, 1, 0},
        {"a higher current keeps, the new one ranks with the remembered", 2, 1, 2},
        {"a higher current keeps, the new one ranks below", 3, 1, 2},
        {"restore", -1, 2, -1},
        {"equal replaces", 0, 0, -1},
        {"restore without a remembered one", -1, -1, -1},
        {"restore without a current one", -1, -1, -1},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        if (k.lSet == -1) Call(0x315);
        else Call(0x314, {AI_Word(k.lSet)});
        EXPECT_EQ(itf->m_lCurrentEnvironment, k.lCurrent);
        EXPECT_EQ(itf->m_lPreviousEnvironment, k.lRemembered);
    }
}

TEST_F(SoundNativesRunningTest, ChannelStateTellsWhereTheChannelIs) {
    Call(0x2FA, {3, 30});   // the interface's table
    Call(0x2F8, {4, 40});   // the object's list
    Call(0x2FA, {5, 50});
    Call(0x2F8, {5, 55});
    struct Case {
        AI_Word channel, state, value;
    } cases[] = {{6, 0, 0}, {3, 1, 30}, {4, 2, 40}, {5, 3, 55}};
    for (const Case& k : cases) {
        EXPECT_EQ(Call(0x2FC, {k.channel}), k.state) << k.channel;
        EXPECT_EQ(Call(0x2FB, {k.channel}), k.value) << k.channel;
    }
    // Without a current object only the interface's table counts.
    e->m_pstCurrentObject = nullptr;
    EXPECT_EQ(Call(0x2FC, {5}), 1u);
    EXPECT_EQ(Call(0x2FB, {5}), 50u);
}

TEST_F(SoundNativesRunningTest, SwitchesByKindAndUserValues) {
    Call(0x301, {9, 1234});
    Call(0x302, {9, 0x1FF});
    EXPECT_EQ(Call(0x303, {9}), 1234u);
    EXPECT_EQ(Call(0x304, {9}), 1u);
    EXPECT_EQ(Call(0x305, {9, 0}), 1u);
    EXPECT_EQ(Call(0x305, {8, 1}), 0u);
    Call(0x302, {9, 0x100});  // cut to a byte: 0, so off
    EXPECT_EQ(Call(0x304, {9}), 0u);
    // The AI's word is the distance model the roll-off callback hands on.
    Call(0x2CF, {0xC0FFEE});
    EXPECT_EQ(Call(0x2D0), 0xC0FFEEu);
    EXPECT_EQ(SND_g_poInterface->m_lDistanceModel, 0xC0FFEE);
    Call(0x2D8, {31, 0x77});
    EXPECT_EQ(Call(0x2D9, {31}), 0x77u);
}

TEST_F(SoundNativesRunningTest, ReleasingAMixBringsBackTheOneBelow) {
    SND_tdstSoundMix* low = SND_fn_poNewSoundMix();
    SND_tdstSoundMix* high = SND_fn_poNewSoundMix();
    low->uwReferenceCount = high->uwReferenceCount = 1;
    low->ucPriority = 2;
    high->ucPriority = 5;
    SND_cl_VeskInterface* itf = SND_g_poInterface;
    Call(0x2F0, {SndP(low), SndF(0.0f), 0, SndF(0.0f), SndF(0.0f), 0});
    Call(0x2F0, {SndP(high), SndF(0.0f), 0, SndF(0.0f), SndF(0.0f), 0});
    EXPECT_EQ(itf->m_apstMixSlots[5], high);
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 5);
    // Fading marks the mix and hands the levels to the one below.
    Call(0x2FF, {SndP(high), SndF(0.5f), 0});
    EXPECT_EQ(high->ucSuspended, 1);
    EXPECT_EQ(SND_fn_lGetTopMixPriority(), 2);
    Call(0x2FE, {SndP(high)});
    EXPECT_EQ(high->ucSuspended, 0);
    EXPECT_EQ(high->ucActive, 0);
    EXPECT_EQ(itf->m_apstMixSlots[5], nullptr);
    EXPECT_EQ(itf->m_apstMixSlots[2], low);
    // A null mix changes nothing.
    Call(0x2FE, {0});
    Call(0x300, {0, SndF(0.0f), 0});
    Call(0x300, {SndP(low), SndF(0.0f), 0});
    EXPECT_EQ(itf->m_apstMixSlots[2], nullptr);
    SND_fn_vReleaseSoundMix(low);
    SND_fn_vReleaseSoundMix(high);
}

// Mix, bank and sound-record words are records AI code holds. One freed
// since, a live one of another kind, a few bytes of something else, a
// value-stack address or a word naming no pointer is reported, naming the
// native, and the native does what it does for 0: nothing is activated,
// released or played. The freed records are freed memory: a native that
// followed the word would be caught by the address sanitizer.
TEST_F(SoundNativesRunningTest, MixBankAndRecordWordsThatNameNoLiveOneCountAsNone) {
    SND_tdstSoundMix* live = SND_fn_poNewSoundMix();
    live->uwReferenceCount = 1;
    live->ucPriority = 3;
    SND_tdstSoundMix* goneMix = SND_fn_poNewSoundMix();
    goneMix->uwReferenceCount = 1;
    SND_fn_vReleaseSoundMix(goneMix);
    SND_tdstSoundBank* goneBank = SND_fn_poNewSoundBank();
    goneBank->uwReferenceCount = 1;
    SND_fn_vReleaseSoundBank(goneBank);
    SND_tdstSoundRecord* goneRecord = SND_fn_poNewSoundRecord();
    goneRecord->uwReferenceCount = 1;
    SND_fn_vReleaseSoundRecord(goneRecord);
    EXPECT_FALSE(SND_fn_bIsLiveSoundMix(goneMix));
    EXPECT_FALSE(SND_fn_bIsLiveSoundBank(goneBank));
    EXPECT_FALSE(SND_fn_bIsLiveSoundRecord(goneRecord));
    uint8_t scrap[64];
    std::memset(scrap, 0xFF, sizeof(scrap));
    SND_tdstSoundBank* liveBank = walker.c.pstBank;
    // The live mix holds slot 3 throughout.
    Call(0x2F0, {SndP(live), SndF(0.0f), 0, SndF(0.0f), SndF(0.0f), 0});
    SND_cl_VeskInterface* itf = SND_g_poInterface;
    ASSERT_EQ(itf->m_apstMixSlots[3], live);

    enum Kind { kMix, kBank, kRecord };
    struct Native {
        const char* name;
        Kind kind;
        std::vector<AI_Word> args;   // the word under test goes in for the 0
        size_t at;                   // its place
    };
    const Native natives[] = {
        {"SND_ActivateMix", kMix, {0, SndF(0.0f), 0, SndF(0.0f), SndF(0.0f), 0}, 0},
        {"SND_ReleaseMix", kMix, {0}, 0},
        {"SND_FadeMix", kMix, {0, SndF(0.5f), 0}, 0},
        {"SND_DeactivateMix", kMix, {0, SndF(0.0f), 0}, 0},
        {"SND_PushMix", kMix, {0, SndF(0.0f), 0}, 0},
        {"SND_PlayEventOnObject", kBank, {1, 0, AI_Word(-1), 0}, 1},
        {"SND_StartVolumetric", kRecord, {0}, 0},
    };
    const uint16_t ids[] = {0x2F0, 0x2FE, 0x2FF, 0x300, 0x31E, 0x2C7, 0x2EB};
    struct Word {
        const char* what;
        AI_Word mix, bank, record;
    };
    const Word words[] = {
        {"a freed one", SndP(goneMix), SndP(goneBank), SndP(goneRecord)},
        {"a live one of another kind", SndP(liveBank), SndP(live), SndP(liveBank)},
        {"a few bytes of something else", SndP(scrap), SndP(scrap), SndP(scrap)},
        {"a value-stack address", AI_k_StackWordTag | 16u, AI_k_StackWordTag | 16u, AI_k_StackWordTag | 16u},
        {"a word naming no pointer", 0x7FFFFFF0u, 0x7FFFFFF0u, 0x7FFFFFF0u},
    };
    const char* const refusals[] = {"names no live sound mix", "names no live sound bank", "names no live sound record"};
    for (const Word& w : words) {
        for (size_t i = 0; i < std::size(natives); ++i) {
            const Native& n = natives[i];
            SCOPED_TRACE(std::string(n.name) + " given " + w.what);
            trace.clear();
            std::vector<AI_Word> args = n.args;
            const AI_Word none = Call(ids[i], args);
            EXPECT_FALSE(trace.contains(DBG_k_Error, refusals[n.kind])) << "0 is none, quietly";
            const uint32_t ulPlaying = playing();
            args[n.at] = n.kind == kMix ? w.mix : n.kind == kBank ? w.bank : w.record;
            EXPECT_EQ(Call(ids[i], args), none);
            EXPECT_TRUE(trace.contains(DBG_k_Error, refusals[n.kind]));
            EXPECT_TRUE(trace.contains(DBG_k_Error, n.name));
            EXPECT_EQ(playing(), ulPlaying);
            EXPECT_EQ(itf->m_apstMixSlots[3], live);
            EXPECT_EQ(live->ucActive, 1);
        }
    }
    // The live ones are taken as they always were.
    trace.clear();
    EXPECT_NE(Call(0x2C7, {1, SndP(liveBank), AI_Word(-1), 0}), AI_Word(-1));
    Call(0x2FE, {SndP(live)});
    EXPECT_EQ(itf->m_apstMixSlots[3], nullptr);
    EXPECT_TRUE(trace.lines(DBG_k_Error).empty());
    SND_fn_vReleaseSoundMix(live);
    EXPECT_FALSE(SND_fn_bIsLiveSoundMix(live)) << "its last reference went";
}

TEST_F(SoundNativesRunningTest, SharedBanksAreCountedAndTheWordTableHoldsThePlayCounters) {
    SoundObject other;
    other.c.pstBank = bank(1, -1.0f);
    SND_tdstSoundBank* shared = other.c.pstBank;
    const uint16_t uwBefore = shared->uwReferenceCount;
    // The walker's slot 1 takes the other's bank of slot 0; the walker turns
    // to the twenty-slot kind, its own bank staying in slot 0.
    SND_tdstSoundBank* own = walker.c.pstBank;
    Call(0x317, {1, SndP(&other.o), 0});
    EXPECT_EQ(shared->uwReferenceCount, uwBefore + 1);
    EXPECT_EQ(SND_fn_pGetObjectBank(&walker.o, 1), shared);
    EXPECT_NE(Call(0x2DE, {1, 0, AI_Word(-1), 0}), AI_Word(-1));
    // Object 0 clears the slot and gives its reference back.
    Call(0x317, {1, 0, 0});
    EXPECT_EQ(shared->uwReferenceCount, uwBefore);
    EXPECT_EQ(SND_fn_pGetObjectBank(&walker.o, 1), nullptr);
    EXPECT_EQ(Call(0x2DE, {1, 0, AI_Word(-1), 0}), AI_Word(-1));
    // Slot 0 still holds the walker's own bank; back to the one-bank kind.
    EXPECT_EQ(walker.c.apstBanks[0], own);
    walker.c.pstBank = walker.c.apstBanks[0];
    walker.c.apstBanks[0] = nullptr;
    walker.c.ulFlags &= ~SND_k_Comp_BankList;

    // Positions 0 to 31 of the word table are the counters of slots 1 to 32.
    Call(0x2F4, {2, 7});
    Call(0x2F4, {32, 9});
    EXPECT_EQ(SND_fn_ulGetPlayCounter(&walker.o, 3), 7u);
    for (uint16_t slot = 1; slot <= 32; ++slot)
        if (slot != 3) EXPECT_EQ(SND_fn_ulGetPlayCounter(&walker.o, slot), 0u) << slot;
}

TEST_F(SoundNativesRunningTest, CallbackKeysComeFromTheCounter) {
    const uint32_t ulFirst = *SND_g_pulMicroKeyCounter;
    const AI_Word key = Call(0x30B);
    EXPECT_EQ(key, ulFirst);
    EXPECT_EQ(*SND_g_pulMicroKeyCounter, ulFirst + 1);
    // The same object keeps its one entry.
    Call(0x30D, {key});
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulMicroCount, 1u);
    Call(0x30C, {key});
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulMicroCount, 0u);
    e->m_pstCurrentObject = nullptr;
    EXPECT_EQ(Call(0x30B), 0u);
}

TEST_F(SoundNativesRunningTest, LanguageByteReachesTheVideoManager) {
    VID_cl_Manager* before = VID_g_pManager;
    VID_cl_Manager manager{};
    VID_g_pManager = &manager;
    Call(0x30E, {1});
    EXPECT_EQ(manager.m_ucLanguageTracks, 1);
    Call(0x30E, {0});
    EXPECT_EQ(manager.m_ucLanguageTracks, 0);
    VID_g_pManager = before;
}

}  // namespace
