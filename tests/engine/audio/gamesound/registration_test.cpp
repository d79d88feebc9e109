// The manager record's volume lines, sound types and channels registered
// with the real sound engine by the start-up, and the line effect the
// start-up makes: created once, attached once per sound type, gone at its
// destruction.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/base/ByteStream.h"
#include "sound/events/SND_Engine.h"
#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/VPSP.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/sound_writers/SoundWriters.h"

namespace {

// Shared fixture: a test builds a manager record in memory, changes the fields it wants to follow,
// and hands it to startWith. Everything checked afterwards is therefore the result of one real
// start-up on that record.
class SoundTypeRegistration : public gamesoundkit::GameSoundTest {
protected:
    // Writes the sound data table first, then reads the manager record, then starts the sound. It
    // returns false if the reading or the start fails, so each test asserts on it before looking
    // at any engine state.
    bool startWith(const sndrecords::ManagerData& data) {
        sndfat::Table t;
        t.languageIds = {1};
        sndfat::Entry e;
        // The sole entry of the table. The last test relies on it: bank id 0xB0 counts as listed
        // there, while 0x00FFFFFF has no entry.
        e.key = 0xB0;
        e.common.push_back({0x30000040u, gamesoundkit::soundData(64)});
        e.languages = {{}};
        t.entries.push_back(e);
        writeSoundData(t);
        // Kept in a named local because the reader below is given its raw pointer and size; the
        // bytes must live until the read is done.
        const std::vector<uint8_t> body = sndrecords::managerRecord(data).body;
        ByteReader reader(body.data(), body.size());
        // The && keeps the start from running on a record that could not be read.
        return SND_fn_bReadSoundManagerData(SND_g_pstSoundManagerData, reader) && start();
    }
    // The lock covers the lookup alone. Callers read the returned type after it is released, so
    // the type must stay registered while they do.
    static SND_tdstSoundObjectType* engineType(int32_t id) {
        SND_ThreadSndLock lock;
        return SND_fn_pstGetSoundObjectType(id);
    }
};

TEST_F(SoundTypeRegistration, LinesTypesAndChannelsReachTheSoundEngine) {
    // Null manager data is refused with false, tried here before any record has been read.
    EXPECT_FALSE(SND_fn_bRegisterSoundTypes(nullptr));
    sndrecords::ManagerData data = sndrecords::sampleManagerData(3, 40);
    data.lines[2].level = -12.0f;
    data.types[5].level = -7.5f;
    SND_cl_VeskInterface* in = SND_g_poInterface;
    // A nonzero offset planted before the start-up; the check for 0.0 near the end of the test
    // shows that starting resets it.
    in->m_pstDefaultMix->afOffsets[6] = -5.0f;
    ASSERT_TRUE(startWith(data)) << "the start-up registers them";
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d->astVolumeLines[i].lId, static_cast<int32_t>(i));
        ASSERT_NE(SND_fn_pGetEngineVolumeLine(i), nullptr);
    }
    EXPECT_EQ(SND_fn_fGetSoundVolumeLine(SND_fn_pGetEngineVolumeLine(2)), -12.0f);
    // Starting at 0 and demanding a strictly greater handle each time proves two things at once:
    // every handle is positive and no two types share one.
    int32_t previous = 0;
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const SND_tdstSoundType& t = d->astSoundTypes[i];
        EXPECT_GT(t.lSoundObjectType, previous) << "one sound-object type each, in order";
        previous = t.lSoundObjectType;
        // The same line index is followed twice: here to the manager's own line record, and below
        // to the engine's line object, so both sides must agree.
        EXPECT_EQ(t.pstLine, &d->astVolumeLines[t.ucLineIndex]);
        const SND_tdstSoundObjectType* e = engineType(t.lSoundObjectType);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->pVolumeLine, SND_fn_pGetEngineVolumeLine(t.ucLineIndex));
        EXPECT_EQ(e->pfnGetRollOff != nullptr, t.ucRollOff != 0) << "only flagged types answer a roll-off";
        // The information record: its roll-off information only on a flagged type.
        EXPECT_EQ(e->stInfo.fValue, 0.0f);
        EXPECT_EQ(e->stInfo.pfnGetRollOffInfo != nullptr, t.ucRollOff != 0);
        EXPECT_EQ(e->stInfo.pfnSynchronise, &SND_fn_vCbSynchronise);
        EXPECT_EQ(e->stInfo.pfnGetListenerFrame, &SND_fn_vCbGetListenerFrame);
        EXPECT_EQ(e->pfnGetMultitrack3DRollOff, &SND_fn_lCbGetTrackRollOffs);
        EXPECT_EQ(e->stCallbacks.pfn_vGetAuxiliaryData, &SND_fn_vCbGetEightPositions);
        // An exact float comparison is meant: the level is handed on, not computed. For type 5
        // both sides are -7.5, as the check after the loop confirms.
        EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(t.lSoundObjectType, 0), t.fLevel)
            << "the record's level reaches the engine during the start-up";
    }
    EXPECT_EQ(d->astSoundTypes[5].fLevel, -7.5f);
    EXPECT_EQ(in->m_pstDefaultMix->afOffsets[6], 0.0f);
    EXPECT_STREQ(d->astChannels[0].szName, "no channel");
    EXPECT_EQ(in->m_ucDefaultRollOffSet, 1);
}

TEST_F(SoundTypeRegistration, TheLineEffectIsMadeOnceAndAttachedOncePerType) {
    sndrecords::ManagerData data = sndrecords::sampleManagerData(3, 6);
    data.options = 0x01;
    // Types 1 and 2 form a pair from here on: type 1 takes the effect and type 2, excluded by this
    // word, shows that the exclusion holds.
    data.types[2].words[4] = 1;  // type 2 stays out of index 4
    SND_cl_VeskInterface* in = SND_g_poInterface;
    EXPECT_FALSE(SND_fn_bCreateLineEffect(in)) << "not before the sound is enabled";
    ASSERT_TRUE(startWith(data)) << "the start-up makes the line effect";
    EXPECT_EQ(in->m_ucLineEffectCreated, 1);
    EXPECT_FALSE(SND_fn_bCreateLineEffect(in)) << "once";
    EXPECT_NE(in->m_pvLineEffectChain, nullptr);
    SND_fn_vAttachLineEffect(4);
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    // Counts the effects on a sound type's engine chain. A type without a chain counts as 0, and
    // the lock is held until the count has been read from the chain.
    auto chainLength = [&](uint32_t type) {
        SND_ThreadSndLock lock;
        const SND_EffectChainDesc* c = SND_fn_pstGetSoundObjectTypeEffectChain(d->astSoundTypes[type].lSoundObjectType);
        return c ? c->GetEffectCount() : 0u;
    };
    EXPECT_EQ(d->astSoundTypes[1].ucEffectAttached, 1);
    EXPECT_EQ(chainLength(1), 1u);
    EXPECT_EQ(d->astSoundTypes[2].ucEffectAttached, 0);
    EXPECT_EQ(chainLength(2), 0u);
    SND_fn_vAttachLineEffectToType(in, 1);
    EXPECT_EQ(chainLength(1), 1u) << "attaching twice does nothing more";
    // This call and the next carry no expectation; they only have to return. Index 40 lies past
    // the six types of this record.
    SND_fn_vAttachLineEffectToType(in, 40);
    SND_fn_vSetLineEffectParamAll(4, 1, 500.0f);
    // Destroying must clear both the created flag and the chain pointer, which the next two checks
    // read separately.
    SND_fn_vDestroyLineEffect(in);
    EXPECT_EQ(in->m_ucLineEffectCreated, 0);
    EXPECT_EQ(in->m_pvLineEffectChain, nullptr);
    // Type 2 is used because its attached flag is still 0 at this point, whereas type 1's was set
    // earlier.
    SND_fn_vAttachLineEffectToType(in, 2);
    EXPECT_EQ(d->astSoundTypes[2].ucEffectAttached, 0) << "no effect: nothing attached";
}

// The spatial half of every sound type: registered by the start-up on the
// type's volume line, given the line effect, the type's levels and the
// line effect's parameter with the sound-object half, and gone with the
// layer at shutdown. The voice manager finds keyed positions by number.
TEST_F(SoundTypeRegistration, EachTypeHasItsSpatialTypeAndTheVoiceManagerTheKeyedPositions) {
    sndrecords::ManagerData data = sndrecords::sampleManagerData(3, 6);
    data.options = 0x01;
    data.types[2].words[4] = 1;  // type 2 stays out of index 4
    SND_cl_VeskInterface* in = SND_g_poInterface;
    ASSERT_TRUE(startWith(data));
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    // Goes from the type index to its spatial id, from there to the spatial type, and returns that
    // type's engine handle. A missing spatial type gives -1, which the ASSERT_GE below catches.
    auto spatialEngineType = [&](uint32_t type) {
        const VPVS_tdstSpatialType* p = SND_fn_pGetSpatialType(d->astSoundTypes[type].lSpatialType);
        return p ? int32_t(p->lTypeHandle) : -1;
    };
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Spatial ids equal the type index, so type 3 has spatial id 3; the engine handle behind
        // it is a separate number.
        EXPECT_EQ(d->astSoundTypes[i].lSpatialType, int32_t(i));
        const int32_t engine = spatialEngineType(i);
        ASSERT_GE(engine, 0);
        EXPECT_NE(engine, d->astSoundTypes[i].lSoundObjectType) << "a type of its own";
        const SND_tdstSoundObjectType* e = engineType(engine);
        ASSERT_NE(e, nullptr);
        // The two halves have different engine types but hang on the same volume line.
        EXPECT_EQ(e->pVolumeLine, SND_fn_pGetEngineVolumeLine(d->astSoundTypes[i].ucLineIndex));
    }
    // Ids on both sides of the valid range give null instead of reading outside the table.
    EXPECT_EQ(SND_fn_pGetSpatialType(-1), nullptr);
    EXPECT_EQ(SND_fn_pGetSpatialType(40), nullptr);

    SND_fn_vAttachLineEffect(4);
    // Unlike the helper of the same name in the test above, this takes an engine handle, so it can
    // look at either half of a type.
    auto chainLength = [&](int32_t engine) {
        SND_ThreadSndLock lock;
        const SND_EffectChainDesc* c = SND_fn_pstGetSoundObjectTypeEffectChain(engine);
        return c ? c->GetEffectCount() : 0u;
    };
    EXPECT_EQ(chainLength(spatialEngineType(1)), 1u) << "the line effect reaches the spatial half";
    EXPECT_EQ(chainLength(spatialEngineType(2)), 0u);

    // One call with index 3 has to be read back as -10.0 from both engine types of sound type 3.
    SND_fn_vSetVolumeLineLevel(in, 3, -10.0f, 0.0f, 0);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(spatialEngineType(3), 0), -10.0f);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(d->astSoundTypes[3].lSoundObjectType, 0), -10.0f);

    const float position[3] = {1.0f, 2.0f, 3.0f};
    // The position is stored and the update run before the callback is asked for key 7.
    SND_fn_vSetKeyedPosition(7, position);
    SND_fn_vUpdateGaoInfo();
    SND_tdpfnRetUserBusCallback callback = nullptr;
    {
        SND_ThreadSndLock lock;
        CVoiceManager* manager = SND_fn_pGetVoiceManager();
        ASSERT_NE(manager, nullptr);
        // Just the function pointer is fetched under the lock; the block ends before the callback
        // is called, so the calls below run without it.
        callback = manager->GetRetUserBusCallBack();
    }
    ASSERT_NE(callback, nullptr);
    // Filled with 9s so that a callback returning 1 without writing the position would be noticed.
    float out[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(callback(7, out), 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 3.0f);
    const float untouched[3] = {4.0f, 4.0f, 4.0f};
    // Refilled with 4s before the failing lookups: keys 8 and -1 must return 0 and leave all three
    // floats as they were, which the memcmp checks after both calls.
    std::memcpy(out, untouched, sizeof(out));
    EXPECT_EQ(callback(8, out), 0) << "an unknown key";
    EXPECT_EQ(callback(-1, out), 0);
    EXPECT_EQ(std::memcmp(out, untouched, sizeof(out)), 0);

    // Shut down inside the test, because the spatial type found above must be gone afterwards.
    SND_fn_vShutdownSound(in);
    EXPECT_EQ(SND_fn_pGetSpatialType(1), nullptr) << "the layer freed its types";
}

}  // namespace

namespace {

// Banks and sound records read while the sound engine runs hand their keys
// to the sound thread's queues; a key waiting in the load list is not queued
// for unloading when its record goes.
class SoundRecordQueues : public SoundTypeRegistration {};

TEST_F(SoundRecordQueues, LoadedRecordsQueueTheirBanksAndReleasedOnesNoKeyStillWaiting) {
    BAS_fn_vInitScratchArea();
    ASSERT_TRUE(startWith(sndrecords::sampleManagerData(3, 40)));
    // The big file holds one entry with a one-byte payload. It supplies the key 0x63 and an entry
    // index; the record bytes themselves are handed over by the helper below.
    bigbuild::Entry slot;
    slot.key = 0x63;
    slot.type = sndrecords::kBankType;
    slot.payload = {0};
    ASSERT_TRUE(bigfilekit::openBigfile((m_root / "records.big").string(), {slot}));
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, 0x63);
    // Serialises a record and passes its bytes to the given loader as if they came from the entry.
    // The bytes live until the loader returns.
    auto run = [entry](LOA_tdpfn_Loader loader, const sndrecords::Record& r) {
        const std::vector<uint8_t> bytes = sndrecords::recordBytes(r);
        return bigfilekit::loadHandedOver(loader, entry, bytes.data(), bytes.size());
    };
    sndrecords::Bank own = sndrecords::sampleBank(5, 1, 0x10);
    own.id = 0x7100;
    // A copy that differs from the first bank in its id alone, so the different outcome can come
    // from nothing else.
    sndrecords::Bank none = own;
    none.id = 0xFFFFFFFFu;
    sndrecords::SoundRecord record;
    record.bytes[3] = 0x02;
    record.bankKey = 0x7200;

    // Both queue checks compare with a count taken beforehand, so keys queued earlier do not
    // matter.
    const uint32_t queued = SND_fn_ulQueuedLoadCount();
    auto* ownBank = static_cast<SND_tdstSoundBank*>(run(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(own)));
    auto* noId = static_cast<SND_tdstSoundBank*>(run(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(none)));
    auto* keyed = static_cast<SND_tdstSoundBank*>(run(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(sndrecords::sampleBank(1, 2))));
    auto* soundRecord = static_cast<SND_tdstSoundRecord*>(run(SND_fn_pvLoadSoundRecord, sndrecords::soundRecord(record)));
    ASSERT_TRUE(ownBank && noId && keyed && soundRecord);
    EXPECT_EQ(SND_fn_ulGetBankId(ownBank), 0x7100u);
    EXPECT_EQ(ownBank->ucFailed, 0);
    EXPECT_EQ(noId->ucFailed, 1) << "a bank without an id answers no events";
    EXPECT_EQ(SND_fn_pGetBankEvent(noId, 0), nullptr);
    EXPECT_EQ(SND_fn_ulGetBankId(keyed), 0x63u) << "its entry's key";
    // Four records are loaded but three keys are added: the bank without an id contributes none.
    EXPECT_EQ(SND_fn_ulQueuedLoadCount(), queued + 3) << "0x7100, 0x63 and the record's bank 0x7200";

    // Keys still waiting to be loaded are not queued to unload when their records go.
    const uint32_t unloads = SND_fn_ulQueuedUnloadCount();
    for (SND_tdstSoundBank* b : {ownBank, noId, keyed}) {
        // With the count set to 1, the release that follows is the last one and the record really
        // goes.
        b->uwReferenceCount = 1;
        SND_fn_vReleaseSoundBank(b);
    }
    soundRecord->uwReferenceCount = 1;
    SND_fn_vReleaseSoundRecord(soundRecord);
    EXPECT_EQ(SND_fn_ulQueuedUnloadCount(), unloads);
    BIG_fn_vCloseReader(BIG_g_pstReader);
}

// A bank that reaches the sound engine with nothing to answer is named once,
// with its key and what is wrong: no own id (a record whose first bytes read
// 0xFF), an id still waiting to be unloaded, an id the sound data does not
// list. A bank the sound data lists loads without a word.
TEST_F(SoundRecordQueues, BanksThatCannotReachTheSoundEngineAreNamed) {
    BAS_fn_vInitScratchArea();
    ASSERT_TRUE(startWith(sndrecords::sampleManagerData(3, 40)));
    bigbuild::Entry slot;
    slot.key = 0x64;
    slot.type = sndrecords::kBankType;
    slot.payload = {0};
    ASSERT_TRUE(bigfilekit::openBigfile((m_root / "banks.big").string(), {slot}));
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, 0x64);
    auto load = [entry](const sndrecords::Bank& bank) {
        const std::vector<uint8_t> bytes = sndrecords::recordBytes(sndrecords::bankRecord(bank));
        return static_cast<SND_tdstSoundBank*>(
            bigfilekit::loadHandedOver(SND_fn_pvLoadSoundBank, entry, bytes.data(), bytes.size()));
    };
    // Every case uses the same sample bank with another id, so the id alone decides the result.
    auto withId = [](uint32_t id) {
        sndrecords::Bank b = sndrecords::sampleBank(5, 1, 0x10);
        b.id = id;
        return b;
    };
    // The failed flag and the message are independent: a bank unknown to the sound data is
    // reported, yet its flag stays 0.
    struct Case {
        const char* what;
        uint32_t id;
        uint8_t failed;
        const char* message;   // null: loads without a word
    } cases[] = {
        {"listed in the sound data", 0xB0, 0, nullptr},
        {"no own id", 0xFFFFFFFFu, 1, "sound bank 00000064: its own bank id is FFFFFFFF (none)"},
        {"waiting to be unloaded", 0x7300, 1, "sound bank 00000064: bank id 00007300 still waits to be unloaded"},
        {"unknown to the sound data", 0x00FFFFFF, 0,
         "sound bank 00000064: bank id 00FFFFFF is not in the sound data table"},
    };
    // Banks are kept until all cases have run, so releasing one cannot disturb the queues or the
    // captured lines of a later case.
    std::vector<SND_tdstSoundBank*> banks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the line counts below cover that case alone.
        kit::DbgCapture capture;
        // The sound thread takes one unload a step: held, it leaves 0x7300 waiting.
        SND_fn_vHoldSoundThread();
        // Queued after the thread is held and before the load, so the id is certain to be waiting
        // when the bank arrives.
        if (c.id == 0x7300) EXPECT_TRUE(SND_fn_bQueueBankUnload(0x7300));
        SND_tdstSoundBank* b = load(withId(c.id));
        // Let go before the assertion below: a failed ASSERT leaves the test at once and would
        // otherwise keep the thread held.
        SND_fn_vReleaseSoundThread();
        ASSERT_NE(b, nullptr);
        banks.push_back(b);
        EXPECT_EQ(b->ucFailed, c.failed);
        if (!c.message) {
            EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
            continue;
        }
        // Exactly one line is required, which also makes index 0 valid in the failure text of the
        // next check.
        ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << capture.lines(DBG_k_Error)[0];
    }
    for (SND_tdstSoundBank* b : banks) {
        b->uwReferenceCount = 1;
        SND_fn_vReleaseSoundBank(b);
    }
    BIG_fn_vCloseReader(BIG_g_pstReader);
}

}  // namespace
