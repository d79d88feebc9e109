// The sequence module's sound entries as the program fills them: a SoundEvent
// atom of a loaded sequence, entered on a game object whose sound component
// holds the bank, plays its event through the game sound interface on the
// real sound engine, counts its exclusive id on the component, and gives the
// counter back and stops the event when the instance goes. A disabled
// exclusive id plays nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/SEQ.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

constexpr uint32_t k_EngSeqSoundKey = 0x100;
constexpr uint32_t k_EngSeqNoKey = 0xFFFFFFFFu;
constexpr uint32_t k_EngSeqEditorId = 0x5151;
constexpr uint16_t k_EngSeqExclusiveId = 5;
constexpr uint8_t k_EngSeqSoundType = 1;

class SequenceSoundProgram : public gamesoundkit::GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        writeSoundData(sndfat::Table{});
        ASSERT_TRUE(start());
        addSoundType(k_EngSeqSoundType);
        loadEvent();
        makeObject();
        BAS_fn_vInitScratchArea();
        SEQ_fn_vStartModule();
        m_tables = std::make_unique<servicekit::ProgramTables>();
        m_path = kit::ScratchPath("seqsound.big");
    }
    void TearDown() override {
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        if (m_sequence) SEQ_fn_vReleaseSequence(m_sequence);
        SEQ_fn_vStopModule();
        BAS_fn_vFreeScratchArea();
        SND_fn_vStopAllSounds(SND_g_poInterface);
        SND_fn_vDeleteObjectSoundComponent(m_component);
        SND_ObjectManagerBase::GetInstance()->UnloadById(sndcorewrite::kEvent | k_EngSeqEditorId);
        m_handle = SNDObjectHandle{};
        GameSoundTest::TearDown();
        std::remove(m_path.c_str());
    }
    // The event the bank names, loaded in the sound engine.
    void loadEvent() {
        sndcorewrite::Block b = sndcorewrite::eventBlock(12);
        b.word(SND_k_ulEventEditorId, k_EngSeqEditorId);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        m_handle = SND_ObjectManagerBase::GetInstance()->LoadHandle(sndcorewrite::kEvent | k_EngSeqEditorId,
                                                                     rec.data(), uint32_t(rec.size()));
    }
    // A game object whose sound component holds a one-event bank in slot 0.
    void makeObject() {
        SND_tdstSoundBank* bank = SND_fn_poNewSoundBank();
        SND_tdstEventRecord* e = SND_fn_poNewEventRecord();
        e->ucBankPlace = 0;
        *e->plIdSlot = int32_t(k_EngSeqEditorId);
        e->ucDefaultSoundType = k_EngSeqSoundType;
        e->ucDefaultChannel = 0;
        BAS_fn_ulPushValue(&bank->stEvents, &e);
        m_component = SND_fn_poNewObjectSoundComponent();
        m_component->ulFlags = 0;  // the single-bank kind
        m_component->pstBank = bank;
        bank->uwReferenceCount = 1;  // the component's
        m_plEvent = e->plIdSlot;
        m_object.m_pvTransform = &m_matrix;
        m_object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        m_object.m_pstExtended = &m_extended;
        m_object.m_uwReferenceCount = 10;  // never the last one here
        m_extended.pstSound = m_component;
    }
    // A sequence whose Sound track plays from the object's bank slot 0 and
    // holds one exclusive SoundEvent atom from 0.1 to 0.5; a stopped instance
    // of it on the object.
    SEQ_st_Instance* play() {
        seqwrite::Sequence s;
        seqwrite::Track t;
        t.kind = 2;
        t.soundFlags = 1;
        t.bankSlot = 0;
        t.atoms.push_back(seqwrite::soundEvent(0.1f, 0.5f, k_EngSeqExclusiveId, 1, false, 0, 0.0f, 0));
        seqwrite::Actor a;
        a.tracks.push_back(t);
        s.actors.push_back(a);
        bigbuild::Entry entry;
        entry.key = k_EngSeqSoundKey;
        entry.type = SEQ_k_ResourceType;
        entry.keys = {k_EngSeqNoKey};
        entry.payload = seqwrite::sequenceBody(s);
        if (!bigfilekit::openBigfile(m_path, {entry})) return nullptr;
        void* result = nullptr;
        LOA_fn_bRequestLoad(k_EngSeqSoundKey, 2, 0, &result);
        LOA_fn_vFlush();
        m_sequence = static_cast<SEQ_st_Sequence*>(result);
        if (!m_sequence) return nullptr;
        m_instance = SEQ_g_poSequenceManager->PlaySequence(m_sequence, &m_object);
        return SEQ_g_poSequenceManager->GetPlaying(m_instance);
    }
    // The interface's record of a play of the bank's event on the object.
    bool playingOnObject() const {
        const BAS_st_Array<void*>& list = SND_g_poInterface->m_stPlayingEvents;
        for (uint32_t i = 0; i < list.m_ulCount; ++i) {
            const auto* p = static_cast<const SND_tdstPlayingEvent*>(*BAS_fn_pGetElement(&list, i));
            if (p->plEvent == m_plEvent && p->poObject == &m_object && p->ucSoundType == k_EngSeqSoundType)
                return true;
        }
        return false;
    }

    // Cleared when the fixture goes, after the sound engine has stopped
    // through the core's entries.
    std::unique_ptr<servicekit::ProgramTables> m_tables;
    SNDObjectHandle m_handle;
    MATH_st_Matrix m_matrix = MATH_g_stIdentityMatrix;
    OBJ_st_Extended m_extended{};
    OBJ_cl_GameObject m_object{};
    SND_tdstObjectSoundComponent* m_component = nullptr;
    const int32_t* m_plEvent = nullptr;
    SEQ_st_Sequence* m_sequence = nullptr;
    uint32_t m_instance = SEQ_k_NoHandle;
    std::string m_path;
};

TEST_F(SequenceSoundProgram, ASoundEventAtomPlaysThroughTheInterface) {
    SEQ_st_Instance* i = play();
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.05f);
    EXPECT_EQ(SND_g_poInterface->m_stPlayingEvents.m_ulCount, 0u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
    EXPECT_TRUE(playingOnObject()) << "the atom's event plays on its object";
    EXPECT_EQ(SND_g_poInterface->m_stPlayingEvents.m_ulCount, 1u);
    EXPECT_EQ(OBJ_fn_ulGetExclusiveCounter(k_EngSeqExclusiveId, m_component), 1u);
    // Inside its interval at the release: the track stops it, the atom gives
    // its counter back.
    SEQ_g_poSequenceManager->StopSequence(m_instance);
    EXPECT_EQ(SND_g_poInterface->m_stPlayingEvents.m_ulCount, 0u);
    EXPECT_TRUE(OBJ_fn_bIsExclusiveFree(k_EngSeqExclusiveId, m_component));
}

TEST_F(SequenceSoundProgram, ADisabledExclusiveIdPlaysNothing) {
    SND_fn_vSetExclusiveEnabled(k_EngSeqExclusiveId, 0);
    SEQ_st_Instance* i = play();
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.15f);
    EXPECT_EQ(SND_g_poInterface->m_stPlayingEvents.m_ulCount, 0u);
    EXPECT_TRUE(OBJ_fn_bIsExclusiveFree(k_EngSeqExclusiveId, m_component));
}

}  // namespace
