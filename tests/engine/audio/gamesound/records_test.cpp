// The game sound interface's bigfile records through their writers: the
// manager data with its filling and level tables, sound records, banks with
// their event records, the three sound actions, sound sets and the two
// pools; every bound of the formats refused or cut with the stream in step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/audio/gamesound/SoundRecordsKit.h"
#include "tests/kit/Kit.h"

namespace {

using sndrecords::kNoKey;
using sndrecordskit::entry;

constexpr uint32_t kSlot = 0x900;  // the entry every handed-over record is read as

// Opens a bigfile holding one small entry under kSlot, so that a test can feed a loader any bytes
// it likes without building a file for each case. Records read this way all carry the key kSlot,
// which is why several tests expect 0x900 wherever a record falls back on the key of its entry.
class SoundRecords : public sndrecordskit::RecordsTest {
protected:
    // The base set-up runs before open(). A failed assertion here is fatal in SetUp, so gtest
    // skips the test body and no loader runs without an entry to read under.
    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_TRUE(open({entry(kSlot, sndrecords::kBankType, sndrecords::Record{{}, {0}})}));
    }
    // The cast is unchecked: T has to be the type that this loader builds. A refused record comes
    // back as null and stays null through the cast, so callers test the result before using it.
    template <class T> T* read(LOA_tdpfn_Loader loader, const sndrecords::Record& r) {
        return static_cast<T*>(runOn(loader, kSlot, sndrecords::recordBytes(r)));
    }
};

std::string RecLong(size_t n) { return std::string(n, 'x'); }

// ---- Manager data -----------------------------------------------------------------------------------------

TEST_F(SoundRecords, TheManagerRecordIsFilledUpToItsFullCounts) {
    SND_tdstSoundManagerData* d =
        read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::managerRecord(sndrecords::sampleManagerData(3, 12)));
    ASSERT_EQ(d, SND_g_pstSoundManagerData);
    EXPECT_EQ(d->ucLoaded, 1);
    EXPECT_EQ(d->ucVolumeLineCount, 8);
    EXPECT_EQ(d->ucSoundTypeCount, 40);
    EXPECT_EQ(d->ucChannelCount, 16);
    EXPECT_STREQ(d->astVolumeLines[2].szName, "Line 2");
    EXPECT_EQ(d->astVolumeLines[2].fLevel, -2.0f);
    for (uint32_t i = 3; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(d->astVolumeLines[i].szName), "VolumeLine_" + std::to_string(i));
        EXPECT_EQ(d->astVolumeLines[i].lId, -1);
        EXPECT_EQ(d->astVolumeLines[i].fLevel, 0.0f);
    }
    EXPECT_STREQ(d->astSoundTypes[11].szName, "Type 11");
    EXPECT_STREQ(d->astSoundTypes[12].szName, "NotUsed");
    EXPECT_EQ(d->astSoundTypes[12].lSoundObjectType, -1);
    EXPECT_EQ(d->astSoundTypes[12].lSpatialType, -1);
    EXPECT_EQ(d->astSoundTypes[0].fLevel, -6.0f) << "the video type, whatever the record says";
    EXPECT_EQ(d->afLevelTable1[0], -6.0f);
    EXPECT_EQ(d->afLevelTable1[4], -2.0f);
    // A type holds a pointer into the line array of the same structure, not a copy of the line or
    // its number. A bytewise copy of the manager data would leave its types pointing at the lines
    // of the original.
    EXPECT_EQ(d->astSoundTypes[4].pstLine, &d->astVolumeLines[1]);
    EXPECT_EQ(d->astSoundTypes[3].ucRollOff, 1);
    EXPECT_STREQ(d->astChannels[15].szName, "Channel 15");
    EXPECT_EQ(d->astChannels[15].ucMaxPlaying, 2);
    EXPECT_EQ(d->fNearDistance, 5.0f);
    EXPECT_EQ(d->fFarDistance, 25.0f);
    EXPECT_EQ(d->afRollOff[3], 4.0f);
    EXPECT_STREQ(d->aszCategories[31], "C31");
    EXPECT_STREQ(d->astEnvironments[0].szName, "Unused");

    // Fewer channels: "Channel_%d" with room for 3.
    sndrecords::ManagerData few = sndrecords::sampleManagerData(8, 40);
    // The record's channel list starts at channel 1, not 0. Four entries therefore fill channels 1
    // to 4, and channel 5 is the first one that gets a default name.
    few.channels.resize(4);
    d = read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::managerRecord(few));
    EXPECT_STREQ(d->astChannels[5].szName, "Channel_5");
    EXPECT_EQ(d->astChannels[5].ucMaxPlaying, 3);
    EXPECT_STREQ(d->astChannels[4].szName, "Channel 4");
}

// Checks that the type levels are worked out from the level table plus the two switches of the
// interface. All 40 types come from the record, so types 38 and 39 are real entries and not
// filling.
TEST_F(SoundRecords, LevelTablesFollowTheDuckSwitchAndTheTalkMix) {
    read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::managerRecord(sndrecords::sampleManagerData(3, 40)));
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    SND_cl_VeskInterface* saved = SND_g_poInterface;
    SND_cl_VeskInterface in{};
    // The computation reads its switches through the global pointer, so a local interface takes
    // its place while the cases run. It is zeroed, and the cases set just the two fields they are
    // about.
    SND_g_poInterface = &in;
    struct Case {
        uint8_t duck, talk;
        float type5, type38, type39;
    };
    // The bases are taken from the level table and not from fLevel, because fLevel is what each
    // computation writes. The table has to stay the same through all four cases for these values
    // to remain valid.
    const float base5 = d->afLevelTable1[5], base38 = d->afLevelTable1[38], base39 = d->afLevelTable1[39];
    // The duck switch takes 3 from type 5. The talk mix takes 2 from types 5 and 38. With both on,
    // type 5 drops by 3 + 2 = 5 while type 38 still drops by 2, and type 39 keeps its base level
    // throughout.
    for (const Case& c : {Case{0, 0, base5, base38, base39}, Case{1, 0, base5 - 3.0f, base38, base39},
                          Case{0, 1, base5 - 2.0f, base38 - 2.0f, base39},
                          Case{1, 1, base5 - 5.0f, base38 - 2.0f, base39}}) {
        SCOPED_TRACE(testing::Message() << "duck " << int(c.duck) << " talk " << int(c.talk));
        in.m_ucDuckSwitch = c.duck;
        in.m_ucTalkMixActive = c.talk;
        // Setting a switch changes no level by itself; this call does. The cases run one after
        // another on the same data and each expects a value counted from the base, so the call has
        // to start from the table every time. Working from the previous fLevel would add the
        // offsets up from case to case.
        SND_fn_vComputeVolumeLineLevels();
        EXPECT_EQ(d->astSoundTypes[5].fLevel, c.type5);
        EXPECT_EQ(d->astSoundTypes[38].fLevel, c.type38);
        EXPECT_EQ(d->astSoundTypes[39].fLevel, c.type39);
    }
    // The local interface dies with this test, so the global pointer has to go back before the
    // end. The checks in the loop are of the EXPECT kind, which do not leave the function, so this
    // line is reached even when a level is wrong.
    SND_g_poInterface = saved;

    // Distances: negatives ignored, far never below near.
    SND_fn_vSetNearDistance(-1.0f);
    EXPECT_EQ(d->fNearDistance, 5.0f);
    SND_fn_vSetFarDistance(4.0f);
    EXPECT_EQ(d->fFarDistance, 25.0f);
    // The near distance is still 5, so 4 was turned down above and 5 is the smallest far distance
    // accepted: equal to near is allowed.
    SND_fn_vSetFarDistance(5.0f);
    EXPECT_EQ(d->fFarDistance, 5.0f);
    // Zero counts as a valid distance, since just values below it are ignored.
    SND_fn_vSetNearDistance(0.0f);
    EXPECT_EQ(d->fNearDistance, 0.0f);
}

// Refusal looks different here than for the other records. The loader still returns the manager
// structure, filled with defaults and with ucLoaded at 0, where a sound record or a bank gives
// null. Callers therefore have to look at ucLoaded and not at the pointer.
TEST_F(SoundRecords, AManagerRecordBeyondItsBoundsIsRefusedAndKeepsTheDefaults) {
    struct Case {
        const char* name;
        void (*damage)(sndrecords::ManagerData&);
    };
    // Each case goes one step past a limit of 8 lines, 40 types or 16 channels. Sixteen list
    // entries make 17 channels because the list starts at channel 1. Line numbers run from 0 to 7,
    // so 8 is the first one outside the array, and 255 tries the top of the byte. An unchecked
    // number would become a pointer past the lines.
    const Case cases[] = {
        {"9 volume lines", [](sndrecords::ManagerData& d) { d.lines.resize(9); }},
        {"41 sound types", [](sndrecords::ManagerData& d) { d.types.resize(41); }},
        {"17 channels", [](sndrecords::ManagerData& d) { d.channels.resize(16); }},
        {"a type on line 8", [](sndrecords::ManagerData& d) { d.types[7].line = 8; }},
        {"a type on line 255", [](sndrecords::ManagerData& d) { d.types[0].line = 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sndrecords::ManagerData data = sndrecords::sampleManagerData(3, 12);
        c.damage(data);
        // A new capture for each case makes sure that the error found below was logged by this
        // read and not by an earlier one.
        kit::DbgCapture capture;
        SND_tdstSoundManagerData* d = read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::managerRecord(data));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ucLoaded, 0);
        EXPECT_STREQ(d->astVolumeLines[0].szName, "Default Volume Line");
        EXPECT_STREQ(d->aszCategories[7], "CATEGORY 07");
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    // Cut anywhere: nothing loaded, nothing read past the record.
    const std::vector<uint8_t> whole =
        sndrecords::recordBytes(sndrecords::managerRecord(sndrecords::sampleManagerData(3, 40)));
    kit::DbgCapture capture;
    // The first four bytes are the key count, so the shortest cut keeps that and no body. The
    // lengths then run 4, 11, 18 and so on, and stay below the full size, so a complete record is
    // never among them.
    for (size_t n = 4; n < whole.size(); n += 7) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        auto* d = static_cast<SND_tdstSoundManagerData*>(runOn(SND_fn_pLoadSoundManagerData, kSlot, cut));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ucLoaded, 0) << n;
    }
}

// Each overlong text is followed by a short field with a known value. If the loader moved on by
// the length it kept instead of the length in the record, the next field would start among the x
// characters, and the short values checked below would come out wrong.
TEST_F(SoundRecords, LongManagerTextsAreCutAndTheStreamStaysInStep) {
    sndrecords::ManagerData data = sndrecords::sampleManagerData(2, 3);
    data.format |= 0x02 | 0x08;
    data.lines[0].name = RecLong(300);
    // With 127 characters kept, 128 is the shortest name that loses one. The 64 characters of the
    // first environment name below play the same part for its limit of 63.
    data.types[1].name = RecLong(128);
    data.types[2].byte3 = 0x5A;
    // Entry 0 of the record's list is channel 1 in the loaded data, which is where the cut name is
    // looked up below.
    data.channels[0].name = RecLong(1000);
    data.title1 = RecLong(200);
    data.title2 = "second";
    data.categories = {RecLong(400), "next"};
    data.options = 0x03;
    data.types[2].words[9] = 0xABCD;
    data.environments = {{7, 9, RecLong(64)}, {8, 10, "room"}};
    kit::DbgCapture capture;
    SND_tdstSoundManagerData* d = read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::managerRecord(data));
    ASSERT_EQ(d->ucLoaded, 1);
    EXPECT_EQ(std::strlen(d->astVolumeLines[0].szName), 127u);
    // This level belongs to the line after the 300-character name, so it comes out right only if
    // all 300 characters were passed over.
    EXPECT_EQ(d->astVolumeLines[1].fLevel, -1.0f);
    EXPECT_EQ(std::strlen(d->astSoundTypes[1].szName), 127u);
    EXPECT_EQ(d->astSoundTypes[2].ucByte3, 0x5A);
    EXPECT_EQ(std::strlen(d->astChannels[1].szName), 127u);
    EXPECT_EQ(d->astChannels[1].ucMaxPlaying, 2);
    EXPECT_EQ(std::strlen(d->szTitle1), 127u);
    EXPECT_STREQ(d->szTitle2, "second");
    EXPECT_STREQ(d->aszCategories[1], "next");
    EXPECT_EQ(d->astSoundTypes[2].aulWords[9], 0xABCDu);
    EXPECT_EQ(std::strlen(d->astEnvironments[0].szName), 63u);
    EXPECT_STREQ(d->astEnvironments[1].szName, "room");
    EXPECT_EQ(d->astEnvironments[1].ulPriority, 10u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cut"));

    // A record of four bytes (its key count alone) leaves the defaults: the
    // low four format bits kept, the high four replaced by 1.
    d = read<SND_tdstSoundManagerData>(SND_fn_pLoadSoundManagerData, sndrecords::Record{{}, {}});
    EXPECT_EQ(d->ucLoaded, 0);
    EXPECT_EQ(d->ucFormat, 0x1F);
    // The load before this one gave the line a name. Finding it empty shows that the defaults
    // overwrite the earlier values and are not just laid over fresh memory.
    EXPECT_STREQ(d->astVolumeLines[1].szName, "");
}

// ---- Sound records --------------------------------------------------------------------------------------------

TEST_F(SoundRecords, SoundRecordsReadBothFormatsAndKeepTheirBounds) {
    struct Case {
        const char* name;
        sndrecords::SoundRecord r;
        uint32_t idsKept;
        uint8_t listMode;
        uint32_t bankKey;
    };
    // The high half of versionFlags is the version and the low half holds the flags. 0x0001 is
    // therefore version 0 with flag bit 0 set, and 0x10001 is version 1 with the same flag.
    sndrecords::SoundRecord old;
    old.versionFlags = 0x0001;
    old.ids = {11, 12};
    sndrecords::SoundRecord noListMode;
    noListMode.versionFlags = 0x10001;
    // The record holds list mode 0, but flag bit 1 is clear, so the loaded value is expected to be
    // the default of 1. Zero is used because it differs from that default; a 1 here could not show
    // where the value came from.
    noListMode.listMode = 0;
    noListMode.ids = {1};
    sndrecords::SoundRecord listMode = noListMode;
    // Flag bit 1 is now set, so the list mode 0 inherited from the case above is taken from the
    // record. This is also the one case that brings a bank key of its own; the others end up with
    // kSlot, the key of their entry.
    listMode.versionFlags = 0x10003;
    listMode.bytes[3] = 0x02;
    listMode.bankKey = 0x4242;
    // Four ids are kept out of six, yet all six have to be read past. In the older form that is 6
    // × 20 = 120 bytes, and the event id follows right behind them.
    sndrecords::SoundRecord many;
    many.ids = {1, 2, 3, 4, 5, 6};
    sndrecords::SoundRecord manyOld = many;
    manyOld.versionFlags = 0x0001;
    const Case cases[] = {
        {"version 0, two ids of 20 bytes", old, 2, 1, kSlot},
        {"no list-mode flag", noListMode, 1, 1, kSlot},
        {"list mode and an own bank key", listMode, 1, 0, 0x4242},
        {"six ids keep four", many, 4, 1, kSlot},
        {"six old ids keep four", manyOld, 4, 1, kSlot},
    };
    // The same values are written for every case and lie behind the ids in the record. An id list
    // read with the wrong element size, or left early at the fourth id, would shift them, so one
    // wrong stride shows up in several checks at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sndrecords::SoundRecord r = c.r;
        r.eventId = 77;
        r.soundType = 9;
        r.param1 = 0xC0FFEE;
        r.volumeOffset = -4.5f;
        r.kind = 3;
        kit::DbgCapture capture;
        auto* s = read<SND_tdstSoundRecord>(SND_fn_pvLoadSoundRecord, sndrecords::soundRecord(r));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ucLoaded, 1);
        // A version 0 record is lifted to version 1 in memory while its flag half stays as it was.
        // Code that works on loaded records therefore meets just the newer version.
        EXPECT_GE(s->ulVersionFlags, 0x10000u);
        EXPECT_EQ(s->ulVersionFlags & 0xFFFF, r.versionFlags & 0xFFFF);
        EXPECT_EQ(s->ulIdCount, c.idsKept);
        EXPECT_EQ(s->alIds[0], r.ids[0]);
        EXPECT_EQ(s->lEventId, 77) << "the stream stays in step";
        EXPECT_EQ(s->ucSoundType, 9);
        EXPECT_EQ(s->ucListMode, c.listMode);
        EXPECT_EQ(s->ulParam1, 0xC0FFEEu);
        EXPECT_EQ(s->fVolumeOffset, -4.5f);
        EXPECT_EQ(s->ucKind, 3);
        EXPECT_EQ(s->ulBankKey, c.bankKey);
        // The test takes the one reference that a holder would take, and the release gives it
        // back. Releasing without it would count down a reference nobody holds.
        ++s->uwReferenceCount;
        SND_fn_vReleaseSoundRecord(s);
    }
    // The old form's ids take 20 bytes each: 2 ids and the event id are 60 bytes.
    EXPECT_EQ(sndrecords::soundRecord(old).body.size() - sndrecords::soundRecord([&] {
                  sndrecords::SoundRecord r = old;
                  r.versionFlags = 0x10001;
                  return r;
              }()).body.size(),
              48u);
    EXPECT_EQ(runOn(SND_fn_pvLoadSoundRecord, kSlot, {}), nullptr) << "an entry without data";
    const std::vector<uint8_t> whole = sndrecords::recordBytes(sndrecords::soundRecord(old));
    kit::DbgCapture capture;
    // Every length short of the whole record is tried, one byte at a time, so the cut falls on
    // each field boundary and also inside each field. Unlike the manager data, a sound record is
    // given whole or not at all.
    for (size_t n = 4; n < whole.size(); ++n)
        EXPECT_EQ(runOn(SND_fn_pvLoadSoundRecord, kSlot, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))),
                  nullptr)
            << n;
}

// The reference count belongs to those who hold the target, and the loaded mark to how the target
// came about. If a copy overwrote the count, the target would be freed too early or not at all.
TEST_F(SoundRecords, ACopiedSoundRecordKeepsItsOwnCountAndState) {
    SND_tdstSoundRecord* a = SND_fn_poNewSoundRecord();
    SND_tdstSoundRecord* b = SND_fn_poNewSoundRecord();
    a->ulVersionFlags = 0x10002;  // no extension fields
    a->lEventId = 5;
    a->fVolumeOffset = -3.0f;
    b->uwReferenceCount = 4;
    b->ucLoaded = 1;
    b->fVolumeOffset = -9.0f;
    SND_fn_vCopySoundRecord(b, a);
    EXPECT_EQ(b->lEventId, 5);
    EXPECT_EQ(b->uwReferenceCount, 4);
    EXPECT_EQ(b->ucLoaded, 1);
    EXPECT_EQ(b->fVolumeOffset, -9.0f) << "the extension fields need flag bit 0";
    a->ulVersionFlags |= 1;
    SND_fn_vCopySoundRecord(b, a);
    EXPECT_EQ(b->fVolumeOffset, -3.0f);
    // Both records are freed directly. The count of 4 on b is made up and has no holders behind
    // it, so giving back one reference would not describe its real state.
    MEM_fn_vFree(a);
    MEM_fn_vFree(b);
}

// ---- Banks and event records -------------------------------------------------------------------------------------

sndrecords::EventRecord RecEvent(uint8_t place, int32_t id) {
    sndrecords::EventRecord e;
    e.place = place;
    e.id = id;
    e.name = "event " + std::to_string(id);
    return e;
}

// Each event record names the place it wants, and the loader builds the event list as it reads.
// Others refer to an event by its index, so places have to be held open with filler records where
// the file has none.
TEST_F(SoundRecords, BankEventsLandInTheirPlacesWithGapsBetween) {
    sndrecords::Bank bank;
    bank.flags = 0x11;  // proximity, own id
    bank.id = 0x5555;
    bank.radius = 12.0f;
    bank.events = {RecEvent(2, 102), RecEvent(0, 100), RecEvent(5, 105)};
    bank.events[0].soundType = 7;
    bank.events[0].channel = 3;
    auto* b = read<SND_tdstSoundBank>(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(bank));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ucFlags, 0x01) << "bit 4 is taken out";
    EXPECT_EQ(b->ucOwnId, 1);
    EXPECT_EQ(SND_fn_ulGetBankId(b), 0x5555u);
    EXPECT_EQ(b->fRadius, 12.0f);
    // This is the number of records in the file, which differs from the number of places. With the
    // order 2, 0, 5 the list grows to 3, then 4, then 6 places, so a loop over events has to use
    // SND_fn_ulGetBankEventCount and not this field.
    EXPECT_EQ(b->ucRecordCount, 3);
    // Place 2 fills places 0 and 1; place 0 comes too late and is appended;
    // place 5 fills place 4.
    ASSERT_EQ(SND_fn_ulGetBankEventCount(b), 6u);
    // Zero marks a filler in this table, which works because no event written above has the id 0.
    const int32_t expected[] = {0, 0, 102, 100, 0, 105};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        int32_t* ref = SND_fn_ulGetBankEventData(b, i);
        // A filler is a real event record with a name, but its data lookup answers null. Code that
        // walks a bank has to test the returned pointer at every place before it reads an id.
        if (expected[i] == 0) {
            EXPECT_EQ(ref, nullptr);
            EXPECT_STREQ(SND_fn_pGetBankEvent(b, i)->szName, "no name");
        } else {
            ASSERT_NE(ref, nullptr);
            EXPECT_EQ(*ref, expected[i]);
        }
    }
    EXPECT_EQ(SND_fn_pGetBankEvent(b, 2)->ucDefaultSoundType, 7);
    EXPECT_EQ(SND_fn_pGetBankEvent(b, 2)->ucDefaultChannel, 3);
    EXPECT_EQ(SND_fn_pGetBankEvent(b, 6), nullptr);
    // The fillers take elements from the pool just as read events do: three records and three
    // fillers make 6.
    EXPECT_EQ(SND_g_stEventRecordPool.m_ulInUse, 6u);

    // A bank without its own id takes the key of its entry.
    bank.flags = 0;
    auto* keyed = read<SND_tdstSoundBank>(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(bank));
    EXPECT_EQ(SND_fn_ulGetBankId(keyed), kSlot);

    // A failed bank answers no events.
    keyed->ucFailed = 1;
    EXPECT_EQ(SND_fn_pGetBankEvent(keyed, 2), nullptr);
    EXPECT_EQ(SND_fn_ulGetBankEventData(keyed, 2), nullptr);

    for (SND_tdstSoundBank* x : {b, keyed}) {
        x->uwReferenceCount = 1;
        SND_fn_vReleaseSoundBank(x);
    }
}

// Six events of different forms lie behind each other in one bank. Each one starts where the one
// before it ends, so a single record read too short or too long spoils all that follow, and the
// plain event at the end serves as the check for the whole chain.
TEST_F(SoundRecords, EventRecordVersionsAndBoundsKeepTheStreamInStep) {
    sndrecords::EventRecord old = RecEvent(0, 10);
    old.major = 0;
    old.minor = 2;
    old.flags = 0x8;
    old.range = 3.5f;
    old.linked = 1;
    old.linkedMode = 0;
    // The three keys past the eighth still take up room in the key list and have to be consumed,
    // or later readers of that list would get keys that are not theirs.
    old.objectKeys = std::vector<uint32_t>(11, kNoKey);  // 11 objects: 8 kept
    sndrecords::EventRecord plain = RecEvent(1, 11);
    plain.minor = 1;
    plain.flags = 0x8;  // not written for x.1
    sndrecords::EventRecord longName = RecEvent(2, 12);
    longName.name = RecLong(500);
    sndrecords::EventRecord mode1 = RecEvent(3, 13);
    mode1.minor = 2;
    mode1.linked = 1;
    mode1.linkedMode = 1;
    sndrecords::EventRecord other = RecEvent(4, 14);
    other.major = 7;
    sndrecords::Bank bank;
    bank.events = {old, plain, longName, mode1, other, RecEvent(5, 15)};
    kit::DbgCapture capture;
    auto* b = read<SND_tdstSoundBank>(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(bank));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SND_fn_ulGetBankEventCount(b), 6u);
    const SND_tdstEventRecord* e0 = SND_fn_pGetBankEvent(b, 0);
    EXPECT_EQ(e0->uwMajorVersion, 1) << "stored as 1.2";
    EXPECT_EQ(e0->uwMinorVersion, 2);
    EXPECT_EQ(e0->ulFlags, 0x8u);
    EXPECT_EQ(e0->fRange, 3.5f);
    EXPECT_EQ(e0->ulObjectCount, 8u);
    const SND_tdstEventRecord* e1 = SND_fn_pGetBankEvent(b, 1);
    EXPECT_EQ(e1->fRange, 10.0f);
    EXPECT_EQ(e1->ulFlags, 0u);
    EXPECT_EQ(e1->ulObjectCount, 0u);
    EXPECT_EQ(std::strlen(SND_fn_pGetBankEvent(b, 2)->szName), 130u);
    EXPECT_EQ(SND_fn_pGetBankEvent(b, 3)->ucLinkedMode, 1);
    // A major version of 0 is stored as 1, but a 7 is kept as it stands, and the event behind this
    // one is still read correctly.
    EXPECT_EQ(SND_fn_pGetBankEvent(b, 4)->uwMajorVersion, 7);
    EXPECT_EQ(*SND_fn_ulGetBankEventData(b, 5), 15) << "the last record is read where it lies";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "11 linked objects"));
    b->uwReferenceCount = 1;
    SND_fn_vReleaseSoundBank(b);

    // Cut anywhere: no bank, and no event record or id slot left taken.
    const std::vector<uint8_t> whole = sndrecords::recordBytes(sndrecords::bankRecord(bank));
    // The lengths run 4, 7, 10 and so on. Many of these cuts, such as those inside the
    // 500-character name of the third event, come after earlier events have already been built, so
    // the loader has to give those back before it answers null.
    for (size_t n = 4; n < whole.size(); n += 3)
        EXPECT_EQ(runOn(SND_fn_pvLoadSoundBank, kSlot, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))),
                  nullptr)
            << n;
}

// A bank frees its event records when it goes, so two banks may not share any. The copy has to
// take new records and new id slots from the pools and carry over just the contents.
TEST_F(SoundRecords, ACopiedBankHoldsEventRecordsOfItsOwn) {
    sndrecords::Bank bank;
    bank.flags = 0x10;
    bank.id = 0x77;
    bank.events = {RecEvent(0, 1), RecEvent(2, 3)};
    auto* a = read<SND_tdstSoundBank>(SND_fn_pvLoadSoundBank, sndrecords::bankRecord(bank));
    SND_tdstSoundBank* b = SND_fn_poNewSoundBank();
    b->uwReferenceCount = 1;
    SND_fn_vCopySoundBank(b, a);
    EXPECT_EQ(SND_fn_ulGetBankId(b), 0x77u);
    ASSERT_EQ(SND_fn_ulGetBankEventCount(b), 3u);
    EXPECT_NE(SND_fn_pGetBankEvent(b, 2), SND_fn_pGetBankEvent(a, 2));
    EXPECT_NE(SND_fn_ulGetBankEventData(b, 2), SND_fn_ulGetBankEventData(a, 2));
    EXPECT_EQ(*SND_fn_ulGetBankEventData(b, 2), 3);
    // The bank has events at places 0 and 2 and a filler at 1, so original and copy hold three
    // records each.
    EXPECT_EQ(SND_g_stEventRecordPool.m_ulInUse, 6u);
    // Each release frees its own records once (the sanitizer sees a second free).
    a->uwReferenceCount = 1;
    SND_fn_vReleaseSoundBank(a);
    // The original is gone at this point. Reading its id through the copy shows that the copy's id
    // slot did not go back to the pool with it.
    EXPECT_EQ(*SND_fn_ulGetBankEventData(b, 2), 3);
    SND_fn_vReleaseSoundBank(b);
}

// A freed element is the next one handed out. The id slot stays tied to its event record across
// free and take, so whoever keeps an old pointer to either will see the data of the new owner.
TEST_F(SoundRecords, TakeFreeTakeGivesTheSameElements) {
    SND_tdstEventRecord* first = SND_fn_poNewEventRecord();
    int32_t* slot = first->plIdSlot;
    *slot = 99;
    SND_tdstEventRecord* second = SND_fn_poNewEventRecord();
    SND_fn_vFreeEventRecord(first);
    SND_tdstEventRecord* again = SND_fn_poNewEventRecord();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->plIdSlot, slot);
    EXPECT_STREQ(again->szName, "no name");
    EXPECT_EQ(again->ucBankPlace, 255);
    // The slot held 99 before the record was freed. Taking the record again resets the id to -1
    // along with the name and the place, so nothing of the earlier use shows through.
    EXPECT_EQ(SND_fn_lGetEventRecordId(again), -1);
    // Three takes were made, but no more than two records were out at the same time. The
    // high-water mark counts the latter.
    EXPECT_EQ(SND_g_stEventRecordPool.m_ulHighWater, 2u);
    // Both pools were made with room for 10,240 and do not grow below it.
    EXPECT_GE(SND_g_stEventRecordPool.m_uwCapacity, SND_k_PoolReserve);
    EXPECT_GE(SND_g_stIdSlotPool.m_uwCapacity, SND_k_PoolReserve);
    SND_fn_vFreeEventRecord(second);
    SND_fn_vFreeEventRecord(again);
}

// Growing a pool has to add room beside the elements already handed out. Moving them to a larger
// block, as a vector does, would leave every holder with an old address.
TEST_F(SoundRecords, PoolsGrowPastTheirReserveWithoutMovingAnElement) {
    std::vector<SND_tdstEventRecord*> records;
    for (uint32_t i = 0; i < SND_k_PoolReserve + 300; ++i) {
        SND_tdstEventRecord* r = SND_fn_poNewEventRecord();
        ASSERT_NE(r, nullptr);
        *r->plIdSlot = static_cast<int32_t>(i);
        records.push_back(r);
    }
    EXPECT_GT(SND_g_stEventRecordPool.m_uwCapacity, SND_k_PoolReserve);
    // Banks and playing events keep these addresses: they still hold their records.
    for (uint32_t i : {0u, 1u, 5000u, SND_k_PoolReserve - 1, SND_k_PoolReserve + 299}) {
        EXPECT_EQ(SND_fn_lGetEventRecordId(records[i]), static_cast<int32_t>(i));
        EXPECT_STREQ(records[i]->szName, "no name");
    }
    for (SND_tdstEventRecord* r : records) SND_fn_vFreeEventRecord(r);
}

// ---- Sound actions -----------------------------------------------------------------------------------------------

TEST_F(SoundRecords, BankEventActionsReadTheirOptionalFields) {
    struct Case {
        const char* name;
        sndrecords::BankEventAction a;
        uint8_t useCaller;
        uint32_t slot;
    };
    sndrecords::BankEventAction plain;
    plain.useCaller = 1;
    plain.eventIndex = 4;
    plain.delay = 2.0f;
    sndrecords::BankEventAction slot = plain;
    // Flag 0x40 is what sets this case apart from the plain one, and the bank slot arrives with
    // it. Without it the loaded slot stays 0.
    slot.flags = 0x41;
    slot.bankSlot = 17;
    // The caller field was copied as 1 from the plain case but is expected to load as 0 for this
    // type. Event index and delay still have to arrive, so the loader must know which fields this
    // form contains.
    sndrecords::BankEventAction otherType = plain;
    otherType.type = 9;
    const Case cases[] = {{"type 3", plain, 1, 0}, {"bank slot", slot, 1, 17}, {"another type", otherType, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = read<SND_tdstBankEventAction>(SND_fn_pvLoadBankEventAction, sndrecords::bankEventActionRecord(c.a));
        ASSERT_NE(a, nullptr);
        // The type kept in memory is set by the loader, whatever type the record states; type 9
        // above ends up the same. Releasing a sound reference goes through a plain pointer, so the
        // header has to name the structure that was really built.
        EXPECT_EQ(a->stHeader.ucType, SND_k_ActionBankEvent);
        EXPECT_EQ(a->ucUseCaller, c.useCaller);
        EXPECT_EQ(a->ulBankSlot, c.slot);
        EXPECT_EQ(a->ucEventIndex, 4);
        EXPECT_EQ(a->fDelay, 2.0f);
        EXPECT_EQ(a->lRequest, -1);
        a->stHeader.uwReferenceCount = 1;
        SND_fn_vReleaseSoundReference(a);
    }
}

// The form of the record decides which fields it contains. Type 5 grows with its sub-version: 0
// has overrides 4 to 6, 1 adds override 7, and 2 adds the fade. Type 8 has no overrides 4 to 6 but
// does have the rest. Fields absent from a form are expected to be zero.
TEST_F(SoundRecords, VolumetricActionsOfEveryForm) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t subVersion;
        float override5, override7, fade;
    };
    const Case cases[] = {
        {"older form", 2, 2, 5.0f, 7.0f, 1.5f},
        {"type 5, sub-version 2", 5, 2, 5.0f, 7.0f, 1.5f},
        {"type 5, sub-version 1", 5, 1, 5.0f, 7.0f, 0.0f},
        {"type 5, sub-version 0", 5, 0, 5.0f, 0.0f, 0.0f},
        {"another type", 8, 2, 0.0f, 7.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sndrecords::VolumetricAction v;
        v.type = c.type;
        v.subVersion = c.subVersion;
        v.override456 = {4.0f, 5.0f, 6.0f};
        v.override7 = 7.0f;
        v.fadeTime = 1.5f;
        v.fadeCurve = 3;
        v.mask = 0x05;
        auto* a = read<SND_tdstVolumetricAction>(SND_fn_pvLoadVolumetricAction, sndrecords::volumetricActionRecord(v));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->stHeader.ucType, SND_k_ActionVolumetric);
        EXPECT_EQ(a->afOverride456[1], c.override5);
        EXPECT_EQ(a->fOverride7, c.override7);
        EXPECT_EQ(a->fFadeTime, c.fade);
        // The record says 0x05, and the loader adds bit 0x40, giving 0x45 in every form.
        EXPECT_EQ(a->ucMask, 0x45);
        // The sub-version is raised to 2 after loading, even for records written with 0 or 1. It
        // describes the structure in memory and can't be used to tell which fields the record had.
        EXPECT_EQ(a->ulSubVersion, 2u);
        EXPECT_EQ(a->pstRecord, nullptr);
        a->stHeader.uwReferenceCount = 1;
        SND_fn_vReleaseSoundReference(a);
    }
    sndrecords::MixAction m;
    m.fadeCurve = 2;
    m.releaseCurve = 5;
    m.fadeTime = 0.5f;
    m.releaseFadeTime = 0.25f;
    m.duration = 3.0f;
    m.type = 1;
    auto* a = read<SND_cl_MTParams>(SND_fn_pvLoadMixAction, sndrecords::mixActionRecord(m));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->stHeader.ucType, SND_k_ActionMix) << "released as the mix action it is";
    EXPECT_EQ(a->ucReleaseCurve, 5);
    EXPECT_EQ(a->fDuration, 3.0f);
    EXPECT_EQ(a->pstMix, nullptr);
    a->stHeader.uwReferenceCount = 1;
    SND_fn_vReleaseSoundReference(a);

    // Cut short: no action.
    kit::DbgCapture capture;
    // Each record loses its last byte and then goes through all three loaders, so two of them read
    // a layout that is not theirs. Such a loader can still find enough bytes for an action, so a
    // result is not counted as a failure; it is released like any other action.
    for (const sndrecords::Record& r :
         {sndrecords::volumetricActionRecord({}), sndrecords::mixActionRecord(m), sndrecords::bankEventActionRecord({})}) {
        std::vector<uint8_t> bytes = sndrecords::recordBytes(r);
        bytes.pop_back();
        for (LOA_tdpfn_Loader l : {SND_fn_pvLoadVolumetricAction, SND_fn_pvLoadMixAction, SND_fn_pvLoadBankEventAction})
            if (void* x = runOn(l, kSlot, bytes)) {
                static_cast<SND_tdstSoundAction*>(x)->uwReferenceCount = 1;
                SND_fn_vReleaseSoundReference(x);
            }
    }
}

// ---- Sound sets ----------------------------------------------------------------------------------------------------

SND_tdstSoundAction* RecNewAction(uint32_t fires) {
    // Builds a bank event action by hand with one reference, owned by the test. The memory is
    // zeroed because a release looks at the fields of the action, and stray values there would be
    // taken for things it holds.
    auto* a = static_cast<SND_tdstBankEventAction*>(MEM_fn_pvAlloc(sizeof(SND_tdstBankEventAction)));
    std::memset(a, 0, sizeof(*a));
    a->stHeader.ucType = SND_k_ActionBankEvent;
    a->stHeader.ulFireCount = fires;
    a->stHeader.uwReferenceCount = 1;
    return &a->stHeader;
}

// A set takes a reference on each action it accepts. Together with the test's own reference that
// makes 2 for a held action, while the eleventh, which found no room, stays at 1.
TEST_F(SoundRecords, SoundSetsHoldTenActionsInOrder) {
    auto* set = static_cast<SND_tdstSoundSet*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundSet)));
    std::memset(set, 0, sizeof(*set));
    set->uwReferenceCount = 1;
    SND_tdstSoundAction* actions[11];
    for (uint32_t i = 0; i < 11; ++i) {
        // The fire counts are 1 to 11, so each action can be told from the others and none starts
        // at the 0 that the reset writes.
        actions[i] = RecNewAction(i + 1);
        SND_fn_vAddSoundSetRecord(set, actions[i]);
    }
    EXPECT_EQ(set->ucCount, 10);
    EXPECT_EQ(actions[10]->uwReferenceCount, 1) << "an eleventh action changes nothing";
    EXPECT_EQ(actions[3]->uwReferenceCount, 2);
    // Removing place 3 closes the gap: actions 4 to 9 move down to places 3 to 8, and place 9 is
    // cleared. The set gives up its reference on the removed action, which lives on through the
    // test's own. Indices kept from before a removal no longer fit.
    SND_fn_vRemoveSoundSetRecord(set, 3);
    EXPECT_EQ(set->apvActions[3], actions[4]);
    EXPECT_EQ(set->apvActions[8], actions[9]);
    EXPECT_EQ(set->apvActions[9], nullptr);
    EXPECT_EQ(actions[3]->uwReferenceCount, 1);
    // Place 10 lies outside the ten places, and the call has to leave the set as it is.
    SND_fn_vRemoveSoundSetRecord(set, 10);
    SND_fn_vResetSoundSetFireCounts(set);
    EXPECT_EQ(actions[0]->ulFireCount, 0u);
    EXPECT_EQ(actions[3]->ulFireCount, 4u) << "no longer in the set";
    // The test lets go of its references first. Actions 3 and 10 have no other holder and end
    // here, while the nine still in the set last until the set is released on the next line.
    for (SND_tdstSoundAction* a : actions) SND_fn_vReleaseSoundReference(a);
    SND_fn_vReleaseSoundSet(set);
}

// Three bounds of a sound set are covered: no places gives no set, twelve places give a set cut to
// ten with an error logged, and three places with a single key are refused. Too many places are
// cut, but a count that the keys do not bear out is not repaired.
TEST_F(SoundRecords, ASoundSetRecordKeepsTenPlacesAndItsKeysInStep) {
    ByteWriter w;
    w.u8(0);
    std::vector<uint8_t> emptyBody = w.take();
    EXPECT_EQ(read<SND_tdstSoundSet>(SND_fn_pvLoadSoundSet, sndrecords::Record{{}, emptyBody}), nullptr);
    kit::DbgCapture capture;
    auto* set = read<SND_tdstSoundSet>(SND_fn_pvLoadSoundSet,
                                       sndrecords::soundSetRecord(std::vector<uint32_t>(12, kNoKey)));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->ucCount, 10);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "12 places"));
    set->uwReferenceCount = 1;
    SND_fn_vReleaseSoundSet(set);
    EXPECT_EQ(read<SND_tdstSoundSet>(SND_fn_pvLoadSoundSet, sndrecords::soundSetRecord({kNoKey}, 3)), nullptr)
        << "more places than keys";
}

// ---- Mixes ---------------------------------------------------------------------------------------------------------

TEST_F(SoundRecords, MixRecordsAreReadOrRefusedWhole) {
    // The mix sets 2 of 8 parameters and 3 of 40 offsets, so the lookups below can ask for a value
    // that was read, one that was left out and one outside the table.
    sndrecords::Mix mix;
    mix.parameters = {1.0f, 2.0f};
    mix.offsets = {-1.0f, -2.0f, -3.0f};
    mix.priority = 9;
    mix.flags = 0x03;
    mix.extra = 0x44;
    auto* m = read<SND_tdstSoundMix>(SND_fn_pvLoadSoundMix, sndrecords::mixRecord(mix));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ucParameterCount, 2);
    EXPECT_EQ(SND_fn_fGetMixParameter(m, 1), 2.0f);
    // Index 5 is inside the table but not in the record and gives 0, while index 8 is outside and
    // gives 1. A caller can't treat the two cases as the same answer.
    EXPECT_EQ(SND_fn_fGetMixParameter(m, 5), 0.0f);
    EXPECT_EQ(SND_fn_fGetMixParameter(m, 8), 1.0f) << "past the eight";
    EXPECT_EQ(SND_fn_fGetMixTypeOffset(m, 2), -3.0f);
    EXPECT_EQ(SND_fn_fGetMixTypeOffset(m, 40), 0.0f);
    EXPECT_EQ(m->ucPriority, 9);
    EXPECT_EQ(m->ucExtra, 0x44);
    EXPECT_EQ(m->ucFlags, 0x03);
    EXPECT_EQ(m->ucActive, 0);
    EXPECT_EQ(m->fDuration, -1.0f);
    sndrecords::Mix noExtra;
    auto* n = read<SND_tdstSoundMix>(SND_fn_pvLoadSoundMix, sndrecords::mixRecord(noExtra));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->ucFlags, 0x01) << "bit 0 is set after reading";
    // The copy replaces a mix that was loaded from a record without offsets, so the offset read
    // back below can only come from the source.
    SND_fn_vCopySoundMix(n, m);
    EXPECT_EQ(n->ucPriority, 9);
    EXPECT_EQ(SND_fn_fGetMixTypeOffset(n, 1), -2.0f);
    for (SND_tdstSoundMix* x : {m, n}) {
        x->uwReferenceCount = 1;
        SND_fn_vReleaseSoundMix(x);
    }

    struct Case {
        const char* name;
        sndrecords::Mix mix;
    };
    // Each case breaks one limit: 8 parameters, 40 offsets, or a highest priority of 9, which the
    // mix above was accepted with. Nothing is cut to fit here, in contrast to ids, texts and sound
    // sets: a mix that breaks a limit is refused as a whole.
    sndrecords::Mix params;
    params.parameters.resize(9);
    sndrecords::Mix offsets;
    offsets.offsets.resize(41);
    sndrecords::Mix priority;
    priority.priority = 10;
    sndrecords::Mix lying;
    lying.offsetCount = 40;  // counts 40 offsets, holds none
    for (const Case& c : {Case{"9 parameters", params}, Case{"41 offsets", offsets}, Case{"priority 10", priority},
                          Case{"offsets past the end", lying}}) {
        SCOPED_TRACE(c.name);
        kit::DbgCapture capture;
        EXPECT_EQ(read<SND_tdstSoundMix>(SND_fn_pvLoadSoundMix, sndrecords::mixRecord(c.mix)), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
}

// The sum of level and offset is held between -96 and 0: -6 + 12 = 6 becomes 0, and -10 - 90 =
// -100 becomes -96. Type 3 has no offset set, and 45 lies past the 40 types; both return the level
// unchanged. No bigfile is needed, so this is a plain test without the fixture.
TEST(SoundMixLevels, OffsetsClampToTheLevelRange) {
    SND_tdstSoundMix* m = SND_fn_poNewSoundMix();
    m->afOffsets[1] = 12.0f;
    m->afOffsets[2] = -90.0f;
    EXPECT_EQ(SND_fn_fMixedLevel(m, 1, -6.0f), 0.0f);
    EXPECT_EQ(SND_fn_fMixedLevel(m, 2, -10.0f), -96.0f);
    EXPECT_EQ(SND_fn_fMixedLevel(m, 3, -10.0f), -10.0f);
    EXPECT_EQ(SND_fn_fMixedLevel(m, 45, -10.0f), -10.0f);
    MEM_fn_vFree(m);
}

}  // namespace

namespace {

// A component section read with real keys: the banks, the sound record, the
// sound set with its actions and the mix arrive through the loader, each
// with the references its holders take, and go when the components go.
class SoundComponentLoads : public sndrecordskit::RecordsTest {};

// Five components are made from one file whose records refer to each other: the set 0xD1 names the
// actions 0xE1 and 0xE2, and 0xE2 names the mix 0xF1. The test counts the references each record
// gathers and then checks that deleting the components clears the whole chain.
TEST_F(SoundComponentLoads, EveryRecordArrivesWithItsReferencesAndLeavesWithThem) {
    const sndrecords::Bank bank = sndrecords::sampleBank(7, 2);
    sndrecords::BankEventAction bankEvent;
    bankEvent.eventIndex = 0;
    sndrecords::MixAction mixAction;
    mixAction.mixKey = 0xF1;
    sndrecords::Mix mix;
    mix.priority = 2;
    ASSERT_TRUE(open({entry(0xB1, sndrecords::kBankType, sndrecords::bankRecord(bank)),
                      entry(0xC1, sndrecords::kSoundRecordType, sndrecords::soundRecord({})),
                      entry(0xD1, sndrecords::kSoundSetType, sndrecords::soundSetRecord({0xE1, 0xE2})),
                      entry(0xE1, sndrecords::kBankEventActionType, sndrecords::bankEventActionRecord(bankEvent)),
                      entry(0xE2, sndrecords::kMixActionType, sndrecords::mixActionRecord(mixAction)),
                      entry(0xF1, sndrecords::kMixType, sndrecords::mixRecord(mix))}));
    struct Made {
        SND_tdstObjectSoundComponent* c;
        bool accepted;
    };
    // Writes a component into a data stream and a key list, then loads it back through two
    // readers. The component is returned even when loading was refused, because it still has to be
    // deleted by the caller. Both buffers end with this call, so a component must not keep
    // pointers into them.
    auto make = [](const sndrecords::Component& w) {
        ByteWriter data;
        std::vector<uint32_t> keys;
        sndrecords::writeComponent(data, keys, w);
        ByteReader d(data.bytes().data(), data.size());
        ByteReader k(keys.data(), keys.size() * 4);
        SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
        const bool accepted = SND_fn_bLoadObjectSoundComponent(c, d, k, 0);
        return Made{c, accepted};
    };
    sndrecords::Component listed;
    listed.flags = 0x40 | 0x02;
    // The same bank is named twice with an empty key between. Places keep their positions, so the
    // bank is expected at 0 and 2 with null at 1, and each of the two places counts as a holder of
    // its own.
    listed.bankKeys = {0xB1, kNoKey, 0xB1};
    listed.recordKey = 0xC1;
    sndrecords::Component withSet;
    withSet.flags = 0x08;
    withSet.bankKey = 0xB1;
    // Kind 1 makes the action key name a sound set, and kind 0, used by the next component, a
    // single action. The two end up in different fields, pstActionList and pvAction.
    withSet.actionKind = 1;
    withSet.actionKey = 0xD1;
    sndrecords::Component withAction;
    withAction.flags = 0x08;
    withAction.actionKind = 0;
    withAction.actionKey = 0xE1;
    sndrecords::Component missing;
    missing.bankKey = 0x999;  // not in the bigfile: the loader refuses it
    // Keys naming records of other types (damaged data): a sound record where
    // a bank belongs, a bank where the sound record and the sound set belong.
    sndrecords::Component mistyped;
    mistyped.flags = 0x08 | 0x02;
    mistyped.bankKey = 0xC1;
    mistyped.recordKey = 0xB1;
    mistyped.actionKind = 1;
    mistyped.actionKey = 0xB1;
    kit::DbgCapture capture;
    // The components are made from left to right, so the action 0xE1 is already loaded as part of
    // the set when c asks for it by itself. Both are expected to get the same object and not two
    // copies.
    const Made a = make(listed), b = make(withSet), c = make(withAction), m = make(missing), t = make(mistyped);
    LOA_fn_vFlush();
    EXPECT_TRUE(a.accepted);
    EXPECT_TRUE(b.accepted);
    EXPECT_TRUE(c.accepted);
    EXPECT_FALSE(m.accepted);
    EXPECT_FALSE(t.accepted);
    // A refused component has null where the wrongly typed records would have gone. Deleting it
    // further down depends on that, since each field is released as the kind it is declared to be.
    EXPECT_EQ(t.c->pstBank, nullptr);
    EXPECT_EQ(t.c->pstRecord, nullptr);
    EXPECT_EQ(t.c->pstActionList, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));

    SND_tdstSoundBank* loadedBank = a.c->apstBanks[0];
    ASSERT_NE(loadedBank, nullptr);
    EXPECT_EQ(a.c->apstBanks[2], loadedBank);
    EXPECT_EQ(a.c->apstBanks[1], nullptr);
    EXPECT_EQ(b.c->pstBank, loadedBank);
    // Two references come from the places in the bank list of a and one from b.
    EXPECT_EQ(loadedBank->uwReferenceCount, 3);
    EXPECT_EQ(*SND_fn_ulGetBankEventData(loadedBank, 0), 7);
    EXPECT_EQ(*SND_fn_ulGetBankEventData(loadedBank, 1), 8);
    EXPECT_EQ(SND_fn_pGetBankEvent(loadedBank, 1)->ucDefaultSoundType, 1);
    ASSERT_NE(a.c->pstRecord, nullptr);
    EXPECT_EQ(a.c->pstRecord->uwReferenceCount, 1);
    ASSERT_NE(b.c->pstActionList, nullptr);
    EXPECT_EQ(b.c->pstActionList->uwReferenceCount, 1);
    auto* first = static_cast<SND_tdstSoundAction*>(b.c->pstActionList->apvActions[0]);
    auto* second = static_cast<SND_cl_MTParams*>(b.c->pstActionList->apvActions[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(c.c->pvAction, first);
    EXPECT_EQ(first->uwReferenceCount, 2) << "the set's and the single action's";
    EXPECT_EQ(second->stHeader.uwReferenceCount, 1);
    ASSERT_NE(second->pstMix, nullptr);
    EXPECT_EQ(second->pstMix->uwReferenceCount, 1);
    // What the loader made is live, each of its own kind, while it is held:
    // AI code gets its words for these records from the loader.
    const SND_tdstSoundRecord* loadedRecord = a.c->pstRecord;
    const SND_tdstSoundMix* loadedMix = second->pstMix;
    EXPECT_TRUE(SND_fn_bIsLiveSoundBank(loadedBank));
    EXPECT_TRUE(SND_fn_bIsLiveSoundRecord(loadedRecord));
    EXPECT_TRUE(SND_fn_bIsLiveSoundMix(loadedMix));
    EXPECT_FALSE(SND_fn_bIsLiveSoundMix(loadedBank)) << "a bank is no mix";

    // Every component is deleted, the refused ones included. The set, its actions and the mix have
    // no direct holder in the test; they go because each release passes on to what the released
    // record itself held.
    for (const Made& x : {a, b, c, m, t}) SND_fn_vDeleteObjectSoundComponent(x.c);
    // An entry remembers the address of its loaded record so that later requests share it. If a
    // release freed the record without clearing that address, the next load of the key would hand
    // out freed memory.
    for (uint32_t key : {0xB1u, 0xC1u, 0xD1u, 0xE1u, 0xE2u, 0xF1u})
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(key)].m_pvAddress, nullptr) << std::hex << key << " forgotten";
    // These pointers now refer to freed records and are used as plain addresses. The live checks
    // therefore have to look the address up and may not read through it.
    EXPECT_FALSE(SND_fn_bIsLiveSoundBank(loadedBank));
    EXPECT_FALSE(SND_fn_bIsLiveSoundRecord(loadedRecord));
    EXPECT_FALSE(SND_fn_bIsLiveSoundMix(loadedMix));
}

// An event record's objects and a volumetric action's object are held and
// released as game objects. A key naming a record of another type (damaged
// data) leaves its place empty, as a missing key does, and builds nothing;
// a game object still loads and goes back with its holder.
TEST_F(SoundComponentLoads, HeldObjectKeysOfAnotherTypeHoldNothing) {
    constexpr uint32_t kObject = 0x90, kMix = 0xF1, kBank = 0xB1, kRight = 0xE8, kWrong = 0xE9;
    // Stands in for the game object loader. The object is 16 zeroed bytes whose first two serve as
    // the reference count, which is all that the holders and the release function below touch.
    LOA_fn_lRegisterLoader(SND_k_TypeGameObject, [](int32_t, const LOA_st_LoadContext&) -> void* {
        auto* o = static_cast<uint16_t*>(MEM_fn_pvAlloc(16));
        std::memset(o, 0, 16);
        return o;
    });
    const SND_st_Services saved = SND_g_stServices;
    // Puts the services back from its destructor, so they are restored even when one of the ASSERT
    // checks below leaves the test early. Otherwise later tests would release objects through the
    // function installed here.
    struct Restore {
        SND_st_Services services;
        ~Restore() { SND_g_stServices = services; }
    } restore{saved};
    // The object's release as the object module does it: the count first.
    SND_g_stServices.m_pfnReleaseObject = [](OBJ_cl_GameObject* o, uint8_t) {
        auto* count = reinterpret_cast<uint16_t*>(o);
        // The count must be at least 1 on entry. At 0 the unsigned 16-bit value would wrap to
        // 65535, and the object would stay loaded.
        if (--*count) return;
        // The address is dropped from the entry before the memory is freed, so the entry is at no
        // time left pointing at a freed object.
        LOA_fn_bForgetAddress(o, BIG_g_pstReader);
        MEM_fn_vFree(o);
    };
    sndrecords::EventRecord event = RecEvent(0, 10);
    event.minor = 2;
    event.linked = 1;
    // One key of the right type, one of another type and one that is not in the file, in that
    // order. The count stays 3 and the two unusable places are null, so code that walks the
    // objects has to test each pointer.
    event.objectKeys = {kObject, kMix, 0x999};
    sndrecords::Bank bank;
    bank.events = {event};
    sndrecords::VolumetricAction right, wrong;
    right.objectKey = kObject;
    wrong.objectKey = kMix;
    bigbuild::Entry object;
    object.key = kObject;
    object.type = SND_k_TypeGameObject;
    // These four bytes are a key count of zero with no body after it, which is enough because the
    // loader registered above does not look at the data.
    object.payload = {0, 0, 0, 0};
    ASSERT_TRUE(open({object, entry(kMix, sndrecords::kMixType, sndrecords::mixRecord({})),
                      entry(kBank, sndrecords::kBankType, sndrecords::bankRecord(bank)),
                      entry(kRight, sndrecords::kVolumetricActionType, sndrecords::volumetricActionRecord(right)),
                      entry(kWrong, sndrecords::kVolumetricActionType, sndrecords::volumetricActionRecord(wrong))}));
    kit::DbgCapture capture;
    auto* b = static_cast<SND_tdstSoundBank*>(load(kBank));
    auto* r = static_cast<SND_tdstVolumetricAction*>(load(kRight));
    auto* w = static_cast<SND_tdstVolumetricAction*>(load(kWrong));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    const SND_tdstEventRecord* e = SND_fn_pGetBankEvent(b, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ulObjectCount, 3u);
    void* loaded = BIG_g_pstReader->m_pstEntries[index(kObject)].m_pvAddress;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(e->apvObjects[0], loaded);
    EXPECT_EQ(e->apvObjects[1], nullptr) << "a mix is no object";
    EXPECT_EQ(e->apvObjects[2], nullptr) << "a missing key";
    EXPECT_EQ(r->pvObject, loaded);
    EXPECT_EQ(w->pvObject, nullptr);
    EXPECT_EQ(*static_cast<uint16_t*>(loaded), 2) << "the event's and the action's references";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(kMix)].m_pvAddress, nullptr) << "the mix was not built";
    // The right action gives back one of the two references on the object, the wrong one has none
    // to give, and the bank gives back the last. The object has to outlive the first of these
    // calls and end with the third.
    SND_fn_vReleaseSoundReference(r);
    SND_fn_vReleaseSoundReference(w);
    SND_fn_vReleaseSoundBank(b);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(kObject)].m_pvAddress, nullptr) << "the object went with its holders";
}

// A mix action holds a mix and a volumetric action a sound record; each
// releases what it holds as that kind. A key naming the other kind (damaged
// data) leaves the action without it, as a missing key does, and builds
// nothing; a link to the right kind still loads it.
TEST_F(SoundComponentLoads, ActionKeysOfAnotherTypeLeaveTheActionWithoutTheirRecord) {
    sndrecords::Mix mix;
    mix.priority = 2;
    struct Case {
        const char* name;
        uint32_t key;     // the action
        bool isMix;       // a mix action, else a volumetric one
        uint32_t target;  // the key it names
        bool loads;
    } const cases[] = {
        {"mix action, a mix", 0xE1, true, 0xF1, true},
        {"mix action, a sound record", 0xE2, true, 0xC1, false},
        {"mix action, a missing key", 0xE3, true, 0x999, false},
        {"mix action, a link to a mix", 0xE4, true, 0xA1, true},
        {"volumetric action, a sound record", 0xE5, false, 0xC1, true},
        {"volumetric action, a mix", 0xE6, false, 0xF2, false},
        {"volumetric action, a link to a mix", 0xE7, false, 0xA2, false},
    };
    // The mix 0xF2 is a second one with the same contents, and it is named just by volumetric
    // actions, directly and through the link 0xA2. 0xF1 is loaded rightfully by the mix actions,
    // so it could not show whether a wrong key had built it.
    std::vector<bigbuild::Entry> entries = {entry(0xC1, sndrecords::kSoundRecordType, sndrecords::soundRecord({})),
                                            entry(0xF1, sndrecords::kMixType, sndrecords::mixRecord(mix)),
                                            entry(0xF2, sndrecords::kMixType, sndrecords::mixRecord(mix)),
                                            bigbuild::linkEntry(0xA1, 0xF1), bigbuild::linkEntry(0xA2, 0xF2)};
    for (const Case& c : cases) {
        if (c.isMix) {
            sndrecords::MixAction m;
            m.mixKey = c.target;
            entries.push_back(entry(c.key, sndrecords::kMixActionType, sndrecords::mixActionRecord(m)));
        } else {
            sndrecords::VolumetricAction v;
            v.recordKey = c.target;
            entries.push_back(entry(c.key, sndrecords::kVolumetricActionType, sndrecords::volumetricActionRecord(v)));
        }
    }
    ASSERT_TRUE(open(entries));
    kit::DbgCapture capture;
    std::vector<void*> actions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* action = load(c.key);
        ASSERT_NE(action, nullptr);
        actions.push_back(action);
        // Both kinds of action are read through one untyped pointer, so the cast has to follow
        // isMix. The live check after it then confirms the kind of the held record and not just
        // that something is there.
        const void* held = c.isMix ? static_cast<const void*>(static_cast<SND_cl_MTParams*>(action)->pstMix)
                                   : static_cast<SND_tdstVolumetricAction*>(action)->pstRecord;
        EXPECT_EQ(held != nullptr, c.loads);
        if (held && c.isMix) EXPECT_TRUE(SND_fn_bIsLiveSoundMix(held));
        if (held && !c.isMix) EXPECT_TRUE(SND_fn_bIsLiveSoundRecord(held));
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(0xF2)].m_pvAddress, nullptr)
        << "the mixes named as records stay unbuilt";
    for (void* action : actions) SND_fn_vReleaseSoundReference(action);
    // 0xF1 is held by two actions, one naming it directly and one through the link 0xA1. It is
    // forgotten only if the link led to the same loaded mix and both references came back.
    for (uint32_t key : {0xC1u, 0xF1u, 0xE1u, 0xE5u})
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(key)].m_pvAddress, nullptr) << std::hex << key << " forgotten";
}

// A sound set's place holds an action of one of three types: a key naming a
// record of another type (here a mix) leaves its place empty and builds
// nothing; a link to an action still fills its place.
TEST_F(SoundComponentLoads, SoundSetKeysOfAnotherTypeLeaveTheirPlaceEmpty) {
    sndrecords::Mix mix;
    sndrecords::MixAction mixAction;
    // Both actions name no record of their own, so whatever is loaded or refused here comes from
    // the keys of the set alone.
    mixAction.mixKey = kNoKey;
    sndrecords::VolumetricAction volumetric;
    volumetric.recordKey = kNoKey;
    ASSERT_TRUE(open({entry(0xD1, sndrecords::kSoundSetType, sndrecords::soundSetRecord({0xE1, 0xF1, 0xA1, 0x999})),
                      entry(0xE1, sndrecords::kMixActionType, sndrecords::mixActionRecord(mixAction)),
                      entry(0xE2, sndrecords::kVolumetricActionType, sndrecords::volumetricActionRecord(volumetric)),
                      entry(0xF1, sndrecords::kMixType, sndrecords::mixRecord(mix)), bigbuild::linkEntry(0xA1, 0xE2)}));
    kit::DbgCapture capture;
    auto* set = static_cast<SND_tdstSoundSet*>(load(0xD1));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(set->apvActions[0], BIG_g_pstReader->m_pstEntries[index(0xE1)].m_pvAddress);
    EXPECT_EQ(set->apvActions[1], nullptr) << "the mix";
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[index(0xF1)].m_pvAddress, nullptr) << "and it was not built";
    // The place holds the address stored under 0xE2, the entry the link leads to. The type check
    // therefore has to be made on the target and not on the link.
    EXPECT_EQ(set->apvActions[2], BIG_g_pstReader->m_pstEntries[index(0xE2)].m_pvAddress) << "through the link";
    EXPECT_EQ(set->apvActions[3], nullptr) << "a missing key";
    // Just places 0 and 2 were filled. The null check comes first because the next line reads the
    // count through the pointer.
    for (uint32_t i : {0u, 2u}) {
        ASSERT_NE(set->apvActions[i], nullptr);
        EXPECT_EQ(static_cast<SND_tdstSoundAction*>(set->apvActions[i])->uwReferenceCount, 1) << "the set holds it";
    }
    SND_fn_vReleaseSoundSet(set);
}

}  // namespace
