/*
 * Checks the way from a byte record to a live object and back. A record goes through the manager
 * to the factory, which checks its type and sizes and, for an event, turns the ids in it into
 * handles to other entries. Those handles count as references, and an entry can exist without an
 * object, so a load refused by the factory still leaves a handle to release. Many tests end by
 * comparing the live count with zero, which shows up a reference that was never given back. Others
 * call the factory directly, without a table entry, to check creation, soft reloads and registered
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDfactory.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

using soundcorekit::AtomicProject;
using soundcorekit::FreshManager;
using soundcorekit::RecordingServices;
namespace w = sndcorewrite;

class Factory : public ::testing::Test {
protected:
    // Declaration order matters: the manager pointer below is read out of fresh, and destruction
    // runs backwards, so the project goes before the manager and the services.
    RecordingServices services;
    FreshManager fresh;
    AtomicProject project;
    SND_ObjectManagerBase* m = fresh.manager;

    void SetUp() override { ASSERT_TRUE(project.ok); }

    // The handle that comes back has an entry even when its object was refused, so the caller has
    // to release it.
    SNDObjectHandle load(uint32_t ulId, const std::vector<uint8_t>& record) {
        return m->LoadHandle(ulId, record.data(), static_cast<uint32_t>(record.size()));
    }
    // Unloads and releases, then checks that nothing is left in the table.
    void drop(SNDObjectHandle& h) {
        // Unload works through the handle, so it comes before Release gives the entry up. The
        // tests compare the live count themselves.
        h.Unload();
        h.Release();
    }
};

TEST_F(Factory, RecordSizes) {
    kit::DbgCapture oCapture;
    // The header takes 36 bytes, so 35 is the longest record that cannot hold one.
    std::vector<uint8_t> shortRecord(35, 0);
    SNDObjectHandle h = load(0x30000001, shortRecord);
    EXPECT_EQ(h.GetObjectPtr(), nullptr);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "error 9 (This sound file is obsolete), severity 3: Invalid object "
                                               "size: you have probably loaded an old version of the data"));
    h.Release();

    // A 36-byte sound-data record: an empty object.
    SNDObjectHandle hEmpty = load(0x30000002, w::bao(w::kSoundData, {}));
    // An empty object still has an address, which tells it from a refused one; its size is 36 - 36
    // = 0.
    ASSERT_NE(hEmpty.GetObjectPtr(), nullptr);
    EXPECT_EQ(SND_fn_ulGetAtomicObjectSize(hEmpty.GetObjectPtr()), 0u);
    drop(hEmpty);

    // Sound data in memory keeps its bytes.
    SNDObjectHandle hData = load(0x30000003, w::bao(w::kSoundData, {5, 6, 7, 8}));
    ASSERT_NE(hData.GetObjectPtr(), nullptr);
    // The record was a temporary, gone once the load statement ended, so these bytes must be the
    // object's own copy. They start right after the header.
    EXPECT_EQ(std::memcmp(hData.GetObjectPtr(), "\x05\x06\x07\x08", 4), 0);
    drop(hData);
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

// Bodies shorter than their fixed block, offsets past the body and lists
// that leave the data: nothing is kept, no reference is left on anything.
TEST_F(Factory, DamagedBodiesKeepNothing) {
    std::vector<uint8_t> projectBody(348, 0);
    // A project's fixed block is 348 bytes, and the body ends with it, so an offset of 349 points
    // past the end.
    std::memcpy(projectBody.data() + 184, w::words({349}).data(), 4);

    w::Block k11 = w::eventBlock(11);
    // The entry would end at 4 + 12 = 16, past 8. The word at 16 names another event: if a
    // reference to it were kept, the live count below would be 2.
    k11.word(16, 0x10000099).word(20, 4).word(24, 1);  // 12 bytes at 4 of an 8-byte data
    w::Block k12 = w::eventBlock(12);
    // 3 * 4 = 12, past the 8 bytes of data given in the table.
    k12.word(8, 0).word(12, 3);  // three handles in 8 bytes
    w::Block k12Wrap = w::eventBlock(12);
    // 0x40000001 * 4 wraps to 4, and 0xFFFFFFFC + 4 wraps to 0, so a check done in 32 bits would
    // find this list inside its data.
    k12Wrap.word(8, 0xFFFFFFFC).word(12, 0x40000001);  // offset and count that wrap 32 bits
    w::Block res2 = w::resourceHeader(0x20000001, 2);
    res2.word(48, 0).word(52, 5);  // five 4-byte entries in 16 bytes

    struct Case {
        const char* name;
        uint32_t id;
        std::vector<uint8_t> record;
        const char* message;
    };
    // The short rows are one byte under their blocks: 99 of 100, 127 of 128, 347 of 348. The last
    // two are complete records whose type differs from the one in the top four bits of the id.
    const Case cases[] = {
        {"short event", 0x10000001, w::bao(w::kEvent, std::vector<uint8_t>(99, 0)), "shorter than its block"},
        {"short resource", 0x20000001, w::bao(w::kResource, std::vector<uint8_t>(127, 0)), "shorter than its block"},
        {"short project", 0x40000000, w::bao(w::kProject, std::vector<uint8_t>(347, 0)), "shorter than its block"},
        {"project offset", 0x40000000, w::bao(w::kProject, projectBody), "lies past the description"},
        {"kind 11 list", 0x10000002, w::bao(w::kEvent, w::eventBody(k11, std::vector<uint8_t>(8, 0))),
         "list outside its data"},
        {"kind 12 list", 0x10000003, w::bao(w::kEvent, w::eventBody(k12, std::vector<uint8_t>(8, 0))),
         "list outside its data"},
        {"kind 12 wrap", 0x10000004, w::bao(w::kEvent, w::eventBody(k12Wrap, std::vector<uint8_t>(8, 0))),
         "list outside its data"},
        {"resource list", 0x20000002, w::bao(w::kResource, w::resourceBody(res2, std::vector<uint8_t>(16, 0))),
         "list outside its data"},
        {"unknown type", 0x60000005, w::bao(0x60000000, std::vector<uint8_t>(100, 0)), "Invalid atomic object type"},
        {"another type's record", 0x10000006, w::bao(w::kSoundData, {1, 2, 3}), "holds another type of object"},
        {"project record as a resource", 0x20000007, w::bao(w::kProject, w::projectBody(w::Project{})),
         "holds another type of object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::DbgCapture oCapture;
        SNDObjectHandle h = load(c.id, c.record);
        EXPECT_EQ(h.GetObjectPtr(), nullptr);
        EXPECT_EQ(m->GetLiveCount(), 1u);  // the handle's own entry only
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, c.message));
        h.Release();
        EXPECT_EQ(m->GetLiveCount(), 0u);
    }
    // The resource refused for its list went back to the resource layer.
    EXPECT_EQ(services.calls.resourceUnloads.size(), 1u);
}

TEST_F(Factory, CreateObjectMakesOnlyEvents) {
    VeskObjectFactory& f = m->GetFactory();
    uint32_t ulType = SND_E_ADOT_EVENT;
    void* pvEvent = f.CreateObject(&ulType);
    ASSERT_NE(pvEvent, nullptr);
    EXPECT_EQ(ulType, SND_E_ADOT_EVENT);
    EXPECT_EQ(SND_fn_ulGetAtomicObjectSize(pvEvent), 100u);
    // A created event is its 100-byte block set to zero, so none of its words refers to another
    // object yet.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(pvEvent), static_cast<uint8_t*>(pvEvent) + 100),
              std::vector<uint8_t>(100, 0));
    // The event never got a table entry, so the factory frees it directly and has to be told its
    // type.
    f.UnloadObject(0, pvEvent, ulType);
    // 0x12345678 has an event's top four bits and is still refused: the type has to match as a
    // whole value, not through its mask.
    for (uint32_t t : {0x20000000u, 0x30000000u, 0x40000000u, 0x50000000u, 0x80000000u, 0u, 0x12345678u}) {
        ulType = t;
        EXPECT_EQ(f.CreateObject(&ulType), nullptr) << std::hex << t;
    }
}

TEST_F(Factory, EventInitialisationTurnsIdsIntoHandles) {
    w::Block kind4 = w::eventBlock(4);
    kind4.word(8, w::kNone).word(12, 0x10000050);
    SNDObjectHandle h = load(0x10000040, w::bao(w::kEvent, w::eventBody(kind4)));
    void* pvEvent = h.GetObjectPtr();
    ASSERT_NE(pvEvent, nullptr);
    EXPECT_EQ(SND_fn_ulBlockWord(pvEvent, 8), 0u);  // -1: the empty handle
    // The word held the id 0x10000050 and now holds a table index. The entry exists for this
    // reference alone, since that event is never loaded here.
    const uint32_t ulDep = SND_fn_ulBlockWord(pvEvent, 12);
    ASSERT_NE(ulDep, 0u);
    EXPECT_EQ(fresh.entry(ulDep).ulId, 0x10000050u);
    EXPECT_EQ(fresh.refs(ulDep), 1u);  // the event's reference, no load
    EXPECT_EQ(SND_fn_ulBlockWord(pvEvent, SND_k_ulEventInitialised), 1u);

    // Kind 12: each list entry becomes a handle; the list keeps its offset.
    w::Block kind12 = w::eventBlock(12);
    // The list starts at byte 4 of the data, after one filler word, and holds two ids.
    kind12.word(8, 4).word(12, 2);
    SNDObjectHandle h12 = load(0x10000041, w::bao(w::kEvent, w::eventBody(kind12, w::words({0, 0x10000050, 0x10000051}))));
    ASSERT_NE(h12.GetObjectPtr(), nullptr);
    uint32_t ulCount = 0;
    uint8_t* pucList = SND_fn_pGetEventList(static_cast<_SND_tdstBlockEvent*>(h12.GetObjectPtr()), &ulCount);
    ASSERT_EQ(ulCount, 2u);
    // The first id is the one the kind 4 event names too, so it finds the same entry and brings it
    // to two references.
    EXPECT_EQ(SND_fn_ulBlockWord(pucList, 0), ulDep);
    EXPECT_EQ(fresh.entry(SND_fn_ulBlockWord(pucList, 4)).ulId, 0x10000051u);
    EXPECT_EQ(fresh.refs(ulDep), 2u);

    // Unloading the events releases what they held: nothing stays.
    drop(h);
    drop(h12);
    // The first drop takes the shared entry from 2 references to 1, the second to 0; an entry that
    // was never loaded goes with its last reference.
    EXPECT_EQ(m->GetLiveCount(), 0u);

    kit::DbgCapture oCapture;
    // Kind 13 is long enough to pass the size check and fails when its ids should become handles,
    // which refuses the whole load.
    SNDObjectHandle hBad = load(0x10000042, w::bao(w::kEvent, w::eventBody(w::eventBlock(13))));
    EXPECT_EQ(hBad.GetObjectPtr(), nullptr);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "ERROR: Cannot init binary event, unknown event type."));
    hBad.Release();
}

TEST_F(Factory, SoftReloadComparesOnlyWhatMayNotChange) {
    VeskObjectFactory& f = m->GetFactory();
    // The kind sits at byte 4 and the rest is one filler value, so the bytes changed below decide
    // each comparison.
    auto block = [](uint32_t size, uint32_t kind) {
        std::vector<uint8_t> b(size, 0x11);
        std::memcpy(b.data() + 4, &kind, 4);
        return b;
    };
    // Event of kind 1: bytes 28 to 43 may differ, 44 may not.
    std::vector<uint8_t> oldEvent = block(100, 1);
    std::vector<uint8_t> newEvent = oldEvent;
    for (int i = 28; i < 44; ++i) newEvent[i] = 0x22;
    EXPECT_EQ(f.SoftReloadObject(0x10000001, oldEvent.data(), newEvent.data()), S_OK);
    // Success copies the new block over the old one, at the same address.
    EXPECT_EQ(oldEvent, newEvent);
    std::vector<uint8_t> kept = oldEvent;
    // Bytes 28 to 43 already agree after the first reload, so byte 44 alone causes the refusal,
    // and the old block must come through it unchanged.
    newEvent[44] = 0x33;
    EXPECT_EQ(f.SoftReloadObject(0x10000001, oldEvent.data(), newEvent.data()), E_FAIL);
    EXPECT_EQ(oldEvent, kept);
    // Kinds 7 and 9 allow 24 to 39.
    std::vector<uint8_t> oldSeven = block(100, 7);
    std::vector<uint8_t> newSeven = oldSeven;
    // Both ends of the permitted range are changed here, then the first byte after it.
    newSeven[24] = newSeven[39] = 0;
    EXPECT_EQ(f.SoftReloadObject(0x10000001, oldSeven.data(), newSeven.data()), S_OK);
    newSeven[40] = 0;
    EXPECT_EQ(f.SoftReloadObject(0x10000001, oldSeven.data(), newSeven.data()), E_FAIL);
    // A different kind is refused; so is any type but events and resources.
    std::vector<uint8_t> otherKind = block(100, 2);
    EXPECT_EQ(f.SoftReloadObject(0x10000001, oldEvent.data(), otherKind.data()), E_FAIL);
    // Both arguments are the same block, so it is the type in the id that is refused, not a
    // difference.
    EXPECT_EQ(f.SoftReloadObject(0x30000001, oldEvent.data(), oldEvent.data()), E_FAIL);

    // Resource of kind 1: 8 to 11 and 104 to 131 may differ; the old words at
    // 104 and 108 are kept.
    std::vector<uint8_t> oldRes = block(132, 1);
    std::vector<uint8_t> newRes = oldRes;
    for (int i = 104; i < 132; ++i) newRes[i] = 0x44;
    newRes[8] = 0x55;
    EXPECT_EQ(f.SoftReloadObject(0x20000001, oldRes.data(), newRes.data()), S_OK);
    EXPECT_EQ(oldRes[8], 0x55);
    EXPECT_EQ(SND_fn_ulBlockWord(oldRes.data(), 104), 0x11111111u);
    EXPECT_EQ(SND_fn_ulBlockWord(oldRes.data(), 108), 0x11111111u);
    EXPECT_EQ(SND_fn_ulBlockWord(oldRes.data(), 112), 0x44444444u);
    // Kind 8 compares 24 bytes only.
    std::vector<uint8_t> oldEight = block(132, 8);
    std::vector<uint8_t> newEight = oldEight;
    // Byte 24 is the first one outside the comparison; byte 23, changed next, is the last inside
    // it.
    newEight[24] = 0;
    EXPECT_EQ(f.SoftReloadObject(0x20000001, oldEight.data(), newEight.data()), S_OK);
    newEight[23] = 0;
    EXPECT_EQ(f.SoftReloadObject(0x20000001, oldEight.data(), newEight.data()), E_FAIL);
}

TEST_F(Factory, DependencyWalks) {
    // Sound data at some indexes, loaded or only referenced.
    SNDObjectHandle hLoaded = load(0x30000060, w::bao(w::kSoundData, {1}));
    // GetHandle makes an entry with a reference but no object, which is what a missing dependency
    // looks like to the walk.
    SNDObjectHandle hMissing = m->GetHandle(0x30000061, 0);
    const uint32_t ulLoaded = hLoaded.GetIndex();
    const uint32_t ulMissing = hMissing.GetIndex();

    struct Case {
        const char* name;
        // The numbers are the byte offsets of the words in the header. The word at 68 is a handle
        // when the one at 64 is clear, and a plain yes or no when it is set.
        uint32_t w64, h68, h72, h76;
        bool present;
    };
    // Kind 1: the word at 64 clear: the data at 68; set: the data at 76 when
    // the word at 68 is not 0; the handle at 72 is never visited.
    const Case cases[] = {
        {"68 loaded", 0, ulLoaded, ulMissing, ulMissing, true},
        {"68 missing", 0, ulMissing, ulLoaded, ulLoaded, false},
        {"76 loaded", 1, 1, ulMissing, ulLoaded, true},
        {"76 missing", 1, 1, ulLoaded, ulMissing, false},
        {"72 only", 1, 0, ulMissing, ulMissing, true},
    };
    // Each case takes a new id, so that none meets the entry of the one before.
    uint32_t ulId = 0x20000070;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::Block header = w::resourceHeader(ulId, 1);
        header.word(64, c.w64).word(68, c.h68).word(72, c.h72).word(76, c.h76);
        // The recording resource loader copies the header words as they are;
        // the handles it names need the references a real loader takes.
        SNDObjectHandle h = load(ulId, w::bao(w::kResource, w::resourceBody(header)));
        ASSERT_NE(h.GetObjectPtr(), nullptr);
        // Unloading the resource gives back the references of the handles it names, the one at 72
        // included, though the walk passes that one by. Without these additions, drop would use up
        // the references of hLoaded and hMissing, and the counts of 1 after the loop would not
        // hold.
        if (c.w64 == 0) {
            m->AddReference(c.h68);
        } else {
            m->AddReference(c.h72);
            if (c.h68 != 0) m->AddReference(c.h76);
        }
        EXPECT_EQ(m->GetFactory().LoadDependencies(ulId), c.present ? 1 : 0);
        kit::DbgCapture oCapture;
        // For an object that is already loaded, registering answers with the same walk and reports
        // the absent sound data by its id.
        EXPECT_EQ(SND_fn_bRegisterAtomicObjectData(ulId, "x", 1), c.present);
        EXPECT_EQ(oCapture.contains(DBG_k_Trace, "ERROR: Atomic SndData Object 0x30000061 is required for playing an "
                                                 "event and is not loaded !"),
                  !c.present);
        drop(h);
        ++ulId;
    }
    EXPECT_EQ(fresh.refs(ulLoaded), 1u);
    EXPECT_EQ(fresh.refs(ulMissing), 1u);

    // Ids of type 0 and 9 and above fail every check; loaded sound data and
    // run-time objects pass at once.
    int lObject = 0;
    SNDObjectHandle hRunTime = m->RegisterRuntimeObject(&lObject, 0x20000001);
    EXPECT_EQ(m->GetFactory().LoadDependencies(hRunTime.GetId()), 1);
    EXPECT_EQ(m->GetFactory().LoadDependencies(0x30000060), 1);
    for (uint32_t ulBad : {0x00000001u, 0x90000001u, 0xF0000001u}) {
        // The entry does have an object, so it is the type, in the top four bits of the id, that
        // fails the check.
        SNDObjectHandle hBad = m->RegisterEntry(SND_tdstObjectEntry{ulBad, &lObject, 0, 1}, true);
        EXPECT_EQ(m->GetFactory().LoadDependencies(ulBad), 0) << std::hex << ulBad;
        hBad.Release();
    }
    // Released without an unload, because the object is a local variable and not memory from the
    // factory.
    hRunTime.Release();
    drop(hLoaded);
    hMissing.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(Factory, EventsDependingOnThemselvesEndTheirWalkAndUnload) {
    w::Block kind2 = w::eventBlock(2);
    // The event names its own id, so turning it into a handle finds the entry that is still being
    // loaded.
    kind2.word(8, 0x10000080);
    SNDObjectHandle h = load(0x10000080, w::bao(w::kEvent, w::eventBody(kind2)));
    ASSERT_NE(h.GetObjectPtr(), nullptr);
    EXPECT_EQ(SND_fn_ulBlockWord(h.GetObjectPtr(), 8), h.GetIndex());
    kit::DbgCapture oCapture;
    // Following the handle would lead back to the same event without end; the walk stops, reports
    // the circle and answers 0.
    EXPECT_EQ(m->GetFactory().LoadDependencies(0x10000080), 0);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "run in a circle"));
    drop(h);
    // The event held a reference on itself. Unloading has to give it back, or the entry would
    // outlive its last outside handle.
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(Factory, RegisteredBytesServeOnlyTheirOwnId) {
    VeskObjectFactory& f = m->GetFactory();
    std::vector<uint8_t> record = w::bao(w::kSoundData, {1, 2});
    f.RegisterNextLoadData(0x30000090, record.data(), static_cast<uint32_t>(record.size()));
    uint32_t ulType = 0;
    kit::DbgCapture oCapture;
    EXPECT_EQ(f.LoadObject(0x30000091, &ulType), nullptr);  // read from its own file, which is not there
    // The load of another id neither used the bytes nor threw them away.
    EXPECT_TRUE(f.HasRegisteredData());
    void* pvObject = f.LoadObject(0x30000090, &ulType);
    ASSERT_NE(pvObject, nullptr);
    EXPECT_EQ(ulType, SND_E_ADOT_MEMORY_SNDDATA);
    // The matching load used the bytes up, so they cannot serve a second one.
    EXPECT_FALSE(f.HasRegisteredData());
    f.UnloadObject(0x30000090, pvObject, ulType);

    // Bytes given with an object already loaded are not kept for later.
    SNDObjectHandle h = load(0x30000092, record);
    SNDObjectHandle h2 = load(0x30000092, w::bao(w::kSoundData, {9}));
    EXPECT_FALSE(f.HasRegisteredData());
    // Each of the two loads is paired with its own unload, one through each handle.
    h.Unload();
    h.Release();
    drop(h2);
}

// Without bytes, an object is read from its file "%08x.bao", resolved
// through the data directories and served out of the game's sound data.
TEST_F(Factory, LoadsFromTheGamesSoundData) {
    const std::vector<uint8_t> first = w::bao(w::kSoundData, {7, 8, 9});
    w::Block kind1 = w::eventBlock(1);
    kind1.word(8, 0x20000099);
    const std::vector<uint8_t> second = w::bao(w::kEvent, w::eventBody(kind1));
    soundcorekit::GameSoundData served({{0x30000050, first}, {0x10000051, second}});
    ASSERT_TRUE(served.IsOpen());

    SNDObjectHandle hData3 = SND_fn_hLoadAtomicObject(0x30000050, nullptr, 0);
    ASSERT_NE(hData3.GetObjectPtr(), nullptr);
    EXPECT_EQ(std::memcmp(hData3.GetObjectPtr(), "\x07\x08\x09", 3), 0);
    SNDObjectHandle hEvent = SND_fn_hLoadAtomicObject(0x10000051, nullptr, 0);
    ASSERT_NE(hEvent.GetObjectPtr(), nullptr);
    // The resource was never loaded: the word names an entry made for the event's reference, and
    // it goes when the event is dropped.
    EXPECT_EQ(fresh.entry(SND_fn_ulBlockWord(hEvent.GetObjectPtr(), 8)).ulId, 0x20000099u);
    kit::DbgCapture oCapture;
    SNDObjectHandle hMissing = SND_fn_hLoadAtomicObject(0x30000052, nullptr, 0);
    EXPECT_EQ(hMissing.GetObjectPtr(), nullptr);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "File 30000052.bao cannot be found in any DataDirectory"));
    hMissing.Release();
    drop(hData3);
    drop(hEvent);
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(Factory, EntryPoints) {
    kit::DbgCapture oCapture;
    // Streamed data is refused with an empty handle, so there is nothing to release here, unlike
    // after the failed loads in the other tests.
    SNDObjectHandle hStreamed = SND_fn_hLoadAtomicObject(0x50000001, nullptr, 0);
    EXPECT_TRUE(hStreamed.IsEmpty());
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Can't load atomic object id (0x50000001) because it's a streamed "
                                               "sound data."));
    EXPECT_EQ(SND_fn_bUnloadAtomicObject(0x50000001), 1);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Atomic Unloading forbidden!"));
    // An unload has different answers for what it cannot do: 1 for a streamed id, this code for an
    // id without an entry and, further down, E_UNEXPECTED for an entry whose object is already
    // unloaded.
    EXPECT_EQ(SND_fn_bUnloadAtomicObject(0x30000001), SND_k_hrUnknownId);
    EXPECT_EQ(SND_fn_lReloadAtomicObject(0x40000000, nullptr, 0), E_ABORT);
    EXPECT_EQ(SND_fn_lReloadAtomicObject(0x30000001, nullptr, 0), S_OK);  // unknown: the code is dropped
    EXPECT_EQ(SND_fn_lChangeLoadingPolicy(), E_UNEXPECTED);
    EXPECT_EQ(SwitchOnAtomicLoadingPolicyPredicate::Predicate(), 0);

    EXPECT_TRUE(SND_fn_hGetAtomicEventHandleFromEditorId(0xFFFFFFFF).IsEmpty());
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Invalid Editor Id."));
    EXPECT_TRUE(SND_fn_hGetAtomicEventHandleFromEditorId(0x20000001).IsEmpty());
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Editor Id shouldn't have SND_E_ADOT_MASK bits set."));
    // 0x123 gets the event type in its top bits, giving 0x10000123. The handle needs a release
    // although nothing was loaded.
    SNDObjectHandle hEvent = SND_fn_hGetAtomicEventHandleFromEditorId(0x123);
    EXPECT_EQ(hEvent.GetId(), 0x10000123u);
    hEvent.Release();

    std::vector<uint8_t> record = w::bao(w::kSoundData, {3});
    EXPECT_FALSE(SND_fn_bRegisterAtomicObjectData(0x30000002, nullptr, 0));
    SNDObjectHandle h = SND_fn_hLoadAtomicObject(0x30000002, record.data(), static_cast<uint32_t>(record.size()));
    // With the object loaded, null and 0 are accepted; the same call failed just above, when the
    // id had nothing loaded.
    EXPECT_TRUE(SND_fn_bRegisterAtomicObjectData(0x30000002, nullptr, 0));
    EXPECT_TRUE(SND_fn_bRegisterAtomicObjectData(0x30000002, record.data(), 0));
    EXPECT_FALSE(SND_fn_bRegisterAtomicObjectData(0x30000002, nullptr, 4));  // a length without data
    SNDObjectHandle hSame = SND_fn_hGetAtomicObjectHandle(0x30000002);
    EXPECT_EQ(hSame.GetIndex(), h.GetIndex());
    {
        SND_tdhSndDataRef oRef = SND_fn_pGetBinSndData(0x30000002);
        EXPECT_EQ(oRef.GetObjectPtr(), h.GetObjectPtr());
        // h, hSame and oRef hold one reference each. The end of this block gives up the third, or
        // the live count could not reach 0 below.
        EXPECT_EQ(fresh.refs(h.GetIndex()), 3u);
    }
    EXPECT_EQ(SND_fn_bUnloadAtomicObject(0x30000002), S_OK);
    EXPECT_EQ(SND_fn_bUnloadAtomicObject(0x30000002), E_UNEXPECTED);
    hSame.Release();
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);

    // Types 3 and 5, sound data in memory and streamed, match each other in both directions; a
    // resource matches its own type but not theirs.
    EXPECT_TRUE(SND_fn_bAtomicTypeMatches(0x30000001, 0x50000000));
    EXPECT_TRUE(SND_fn_bAtomicTypeMatches(0x50000001, 0x30000000));
    EXPECT_FALSE(SND_fn_bAtomicTypeMatches(0x20000001, 0x30000000));
    EXPECT_TRUE(SND_fn_bAtomicTypeMatches(0x20000001, 0x20000000));
    // The top four bits go from 5 to 3 and the other 28 stay, so a streamed id leads to the
    // matching id in memory.
    EXPECT_EQ(SND_fn_ulMakeSndDataId(0x5ABCDEF1), 0x3ABCDEF1u);
    EXPECT_TRUE(SND_fn_bIsStreamedSndDataId(0x5FFFFFFF));
    EXPECT_FALSE(SND_fn_bIsStreamedSndDataId(0x60000000));
}

TEST_F(Factory, LocalisedResourcesAreReadAgainWithTheirSoundData) {
    SNDObjectHandle hData = load(0x30000100, w::bao(w::kSoundData, {1}));
    w::Block header = w::resourceHeader(0x200000A0, 1);
    header.word(16, 1).word(68, hData.GetIndex());  // localised, its data at 68
    std::vector<uint8_t> record = w::bao(w::kResource, w::resourceBody(header));
    SNDObjectHandle hRes = load(0x200000A0, record);
    ASSERT_NE(hRes.GetObjectPtr(), nullptr);
    m->AddReference(hData.GetIndex());  // the reference a real loader takes for the block's handle
    // Cleared so that indexes 0 and 1 below are the reload's own calls.
    services.calls.stops.clear();
    // The files are not there: both objects are dropped, after their events
    // were stopped silently.
    kit::DbgCapture oCapture;
    SND_fn_vReloadLocalisedAtomicObjects();
    // The handles outlive the failed reload: they keep their entries but give a null object, and
    // still have to be dropped.
    EXPECT_EQ(hRes.GetObjectPtr(), nullptr);
    EXPECT_EQ(hData.GetObjectPtr(), nullptr);
    ASSERT_GE(services.calls.stops.size(), 2u);
    // The resource is stopped before the sound data it uses. The sound data is reached through the
    // word at 68, and true in each pair is the silent stop.
    EXPECT_EQ(services.calls.stops[0], std::make_pair(0x200000A0u, true));
    EXPECT_EQ(services.calls.stops[1], std::make_pair(0x30000100u, true));
    drop(hRes);
    drop(hData);
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

}  // namespace
