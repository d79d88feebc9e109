/*
 * Checks the sound object table through its manager: an id gets an entry at a fixed index, and the
 * entry's reference and load counts decide when its object and then the entry itself go away. The
 * fixture pairs a manager with recording services, so a test can compare the counts with the stops
 * and unloads that were asked for. An SNDObjectHandle releases nothing when it is destroyed, so
 * tests release by hand, and many end by checking that no live entry is left. One test drives
 * SND_ObjectIdIndex alone against a std::map.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "sound/core/detail/SNDobjectmanager.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

using soundcorekit::FreshManager;
using soundcorekit::RecordingServices;
namespace w = sndcorewrite;

// A sound-data record whose bytes tell copies apart.
std::vector<uint8_t> soundData(std::vector<uint8_t> bytes) { return w::bao(w::kSoundData, bytes); }

// Member order matters: m is initialised from fresh, and services, declared first, is destroyed
// last and so outlives the manager's owner. m is a plain copy of the pointer, so a test that
// destroys the manager and goes on using the fixture must set both m and fresh.manager again.
class ObjectManager : public ::testing::Test {
protected:
    RecordingServices services;
    FreshManager fresh;
    SND_ObjectManagerBase* m = fresh.manager;

    // The entry of a new id referenced by a handle that the test releases.
    SNDObjectHandle handleOf(uint32_t ulId) { return m->GetHandle(ulId, 0); }
    // Loads a sound-data record with these bytes. The returned handle holds one reference and one
    // load, and the test must give back both, with Unload and then Release. The record buffer dies
    // on return, so the object must not depend on it.
    SNDObjectHandle loadData(uint32_t ulId, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> record = soundData(std::move(bytes));
        return m->LoadHandle(ulId, record.data(), static_cast<uint32_t>(record.size()));
    }
};

// Index 0 is a permanent empty entry, so the table count starts at 1 while the live count is 0.
// This is also why index 0 can mean "not found" in the other tests.
TEST_F(ObjectManager, StartsWithTheEmptyEntryAndTearsDownSilently) {
    EXPECT_EQ(m->GetTableCount(), 1u);
    EXPECT_EQ(m->GetLiveCount(), 0u);
    SND_tdstObjectEntry& e = fresh.entry(0);
    EXPECT_EQ(e.ulId, 0u);
    EXPECT_EQ(e.pvObject, nullptr);
    EXPECT_EQ(e.ulCounts, 0u);
    EXPECT_TRUE(m->GetHandle(0, 0).IsEmpty());  // the null id is never entered
    EXPECT_EQ(m->GetTableCount(), 1u);

    kit::DbgCapture oCapture;
    SND_ObjectManagerBase::DestroyInstance();
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());
    // A second manager is made afresh.
    EXPECT_NE(SND_ObjectManagerBase::GetInstance(), nullptr);
}

TEST_F(ObjectManager, ReleasedLookupLeavesNothingAndItsIndexIsReused) {
    SNDObjectHandle h = handleOf(0x10000007);
    const uint32_t ulIndex = h.GetIndex();
    EXPECT_EQ(fresh.refs(ulIndex), 1u);
    EXPECT_EQ(m->FindHandle(0x10000007).GetIndex(), ulIndex);  // FindHandle adds one reference too
    EXPECT_EQ(fresh.refs(ulIndex), 2u);
    // Gives back the reference FindHandle took. Its temporary handle is already gone but released
    // nothing, so without this line the count would stay at 1 after h.Release and the entry would
    // remain live.
    m->ReleaseEntry(ulIndex);
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
    EXPECT_TRUE(m->FindHandle(0x10000007).IsEmpty());
    SNDObjectHandle h2 = handleOf(0x10000008);
    EXPECT_EQ(h2.GetIndex(), ulIndex);
    h2.Release();
}

// The benchmark's 4,096 ids: each finds the index its handle got, ids never
// entered find nothing, and after every other entry is freed the rest still
// find theirs while the freed ones find nothing.
TEST_F(ObjectManager, EveryIdOfAFullTableFindsItsIndex) {
    // The fixed seed is part of the test. If two equal ids fell on an even and an odd position,
    // they would share an entry, and releasing the even one would not free it as the later check
    // expects.
    std::vector<uint32_t> ids(4096);
    std::mt19937 rng(7);
    for (uint32_t& id : ids) id = 0x30000000u | (uint32_t(rng()) & 0x0FFFFFFFu);
    std::vector<SNDObjectHandle> handles;
    for (uint32_t id : ids) handles.push_back(handleOf(id));
    std::map<uint32_t, uint32_t> expected;
    for (size_t i = 0; i < ids.size(); ++i) expected.emplace(ids[i], handles[i].GetIndex());
    for (const auto& [id, index] : expected) EXPECT_EQ(m->FindIndex(id), index) << std::hex << id;
    // Covers the null id and values on both sides of the 0x30000000 to 0x3FFFFFFF range the ids
    // are drawn from.
    for (uint32_t absent : {0u, 1u, 0x2FFFFFFFu, 0x40000000u}) EXPECT_EQ(m->FindIndex(absent), 0u);
    for (size_t i = 0; i < handles.size(); i += 2) handles[i].Release();
    for (size_t i = 0; i < ids.size(); ++i)
        if (i % 2 == 0 && expected.count(ids[i])) EXPECT_EQ(m->FindIndex(ids[i]), 0u) << std::hex << ids[i];
    for (size_t i = 1; i < ids.size(); i += 2) EXPECT_EQ(m->FindIndex(ids[i]), handles[i].GetIndex());
    // Goes over the even handles a second time, which is harmless because a released handle is
    // empty.
    for (SNDObjectHandle& h : handles) h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

// The id map under churn: inserts and erases in a random order, with ids
// that share home slots, answer as a std::map does after every step.
TEST(SoundObjectIdIndex, AnswersAsAMapThroughInsertsAndErases) {
    SND_ObjectIdIndex index;
    std::map<uint32_t, uint32_t> model;
    std::mt19937 rng(11);
    for (uint32_t step = 0; step < 20000; ++step) {
        // Few distinct ids, so runs of probing grow long and erases shift them.
        const uint32_t id = 1 + (uint32_t(rng()) % 3000) * 64;
        // A present id is erased on about half of its draws and otherwise left alone, while an
        // absent one is inserted. The map therefore grows and shrinks throughout the run.
        if (model.count(id) && rng() % 2) {
            index.Erase(id);
            model.erase(id);
        } else if (!model.count(id)) {
            // The value is step + 1 so that it is never 0, which Find returns for an absent id.
            index.Insert(id, step + 1);
            model.emplace(id, step + 1);
        }
        if (step % 1000 == 999) {
            ASSERT_EQ(index.GetCount(), model.size());
            // Probes the whole set of possible ids, absent ones included, so an entry lost or left
            // behind by an erase is noticed as well as a wrong value.
            for (uint32_t probe = 1; probe < 3000 * 64; probe += 64) {
                const auto it = model.find(probe);
                ASSERT_EQ(index.Find(probe), it == model.end() ? 0u : it->second) << step << " " << probe;
            }
        }
    }
    size_t seen = 0;
    index.ForEach([&](uint32_t id, uint32_t value) {
        ++seen;
        // model.at throws for an id the model does not hold, so an erased entry that is still
        // visited fails the test. The count afterwards catches skipped or repeated entries.
        EXPECT_EQ(model.at(id), value);
    });
    EXPECT_EQ(seen, model.size());
    index.Erase(12345);  // absent: nothing changes
    EXPECT_EQ(index.GetCount(), model.size());
}

// Six ids take indexes 1 to 6, since 0 is reserved. Freeing 3 and then 5 makes the next two ids
// take 5 and then 3, and the table count stays at 7 because neither needs a new slot.
TEST_F(ObjectManager, FreedIndexesAreReusedLastInFirstOut) {
    std::vector<SNDObjectHandle> handles;
    for (uint32_t i = 1; i <= 6; ++i) handles.push_back(handleOf(0x20000000 + i));
    ASSERT_EQ(handles[2].GetIndex(), 3u);
    ASSERT_EQ(handles[4].GetIndex(), 5u);
    handles[2].Release();  // index 3
    handles[4].Release();  // index 5
    SNDObjectHandle a = handleOf(0x20000100);
    SNDObjectHandle b = handleOf(0x20000101);
    EXPECT_EQ(a.GetIndex(), 5u);
    EXPECT_EQ(b.GetIndex(), 3u);
    EXPECT_EQ(m->GetTableCount(), 7u);
    a.Release();
    b.Release();
    for (SNDObjectHandle& h : handles) h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(ObjectManager, OnlyUnloadDropsDataAtOnceWhileHandlesRemain) {
    SNDObjectHandle h1 = loadData(0x30000001, {1, 2, 3});
    ASSERT_NE(h1.GetObjectPtr(), nullptr);
    SNDObjectHandle h2 = handleOf(0x30000001);
    EXPECT_EQ(h2.GetIndex(), h1.GetIndex());
    EXPECT_EQ(fresh.refs(h1.GetIndex()), 2u);
    EXPECT_EQ(fresh.loads(h1.GetIndex()), 1u);

    // The only load goes away, so the object is dropped although two references remain. Both
    // handles share the entry and see the null pointer at once.
    EXPECT_EQ(m->UnloadById(0x30000001), S_OK);
    EXPECT_EQ(h1.GetObjectPtr(), nullptr);
    EXPECT_EQ(h2.GetObjectPtr(), nullptr);
    EXPECT_FALSE(h1.IsUsable());
    EXPECT_EQ(h1.Reload(), S_FALSE);
    // The unload stopped the events using the object, with the warning.
    ASSERT_EQ(services.calls.stops.size(), 1u);
    EXPECT_EQ(services.calls.stops[0], std::make_pair(0x30000001u, false));
    EXPECT_EQ(services.calls.soundDataUnloads.size(), 1u);

    // Saved before the release, because a released handle is empty and can no longer give its
    // index.
    const uint32_t ulIndex = h1.GetIndex();
    h1.Release();
    EXPECT_EQ(m->GetLiveCount(), 1u);
    EXPECT_EQ(fresh.entry(ulIndex).ulId, 0x30000001u);
    h2.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

// The load made by loadData and the one from AddLoad are counted separately, so the first Unload
// goes from 2 to 1 and keeps the object, and only the second drops it.
TEST_F(ObjectManager, TwoLoadsNeedTwoUnloads) {
    SNDObjectHandle h = loadData(0x30000002, {9});
    EXPECT_EQ(h.AddLoad(), S_OK);
    EXPECT_EQ(fresh.loads(h.GetIndex()), 2u);
    h.Unload();
    EXPECT_NE(h.GetObjectPtr(), nullptr);
    h.Unload();
    EXPECT_EQ(h.GetObjectPtr(), nullptr);
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(ObjectManager, UnloadByIdRefusesUnknownIdsAndEntriesWithoutLoad) {
    SNDObjectHandle h = handleOf(0x30000003);
    // A copy, not a reference, so that the comparison below can show that the refused unload
    // changed neither count.
    const SND_tdstObjectEntry before = fresh.entry(h.GetIndex());
    EXPECT_EQ(m->UnloadById(0x30000003), E_UNEXPECTED);
    EXPECT_EQ(m->UnloadById(0x30000004), SND_k_hrUnknownId);
    // Pins the numeric value of the result code, so that changing the constant fails here.
    EXPECT_EQ(static_cast<uint32_t>(SND_k_hrUnknownId), 0x80005005u);
    const SND_tdstObjectEntry& after = fresh.entry(h.GetIndex());
    EXPECT_EQ(after.ulCounts, before.ulCounts);
    EXPECT_EQ(m->GetLiveCount(), 1u);
    EXPECT_TRUE(m->FindHandle(0x30000004).IsEmpty());
    // A referenced entry without object reloads nothing.
    EXPECT_EQ(m->ReloadById(0x30000003, nullptr, 0), S_OK);
    EXPECT_EQ(h.GetObjectPtr(), nullptr);
    EXPECT_EQ(m->ReloadById(0x30000004, nullptr, 0), SND_k_hrUnknownId);
    h.Release();
}

TEST_F(ObjectManager, LoadCountIsRefusedAtItsLimitWithoutWrapping) {
    kit::DbgCapture oCapture;
    SNDObjectHandle h = loadData(0x30000005, {1});
    // One load from loadData and 254 more reach the limit of 255.
    for (int i = 1; i < 255; ++i) ASSERT_EQ(h.AddLoad(), S_OK);
    EXPECT_EQ(fresh.loads(h.GetIndex()), 255u);
    EXPECT_EQ(h.AddLoad(), E_FAIL);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "cannot be loaded more than 255 times"));
    EXPECT_EQ(fresh.loads(h.GetIndex()), 255u);
    EXPECT_EQ(fresh.refs(h.GetIndex()), 1u);
    // The same through the exported entry point: the handle still counts.
    SNDObjectHandle h2 = SND_fn_hLoadAtomicObject(0x30000005, nullptr, 0);
    EXPECT_EQ(fresh.loads(h.GetIndex()), 255u);
    // The refused load still returned a handle with its own reference, so it has to be released
    // like any other.
    h2.Release();
    // Takes the count from 255 to 1. The object must still be there, and the single Unload that
    // follows drops it.
    for (int i = 0; i < 254; ++i) h.Unload();
    EXPECT_NE(h.GetObjectPtr(), nullptr);
    h.Unload();
    EXPECT_EQ(h.GetObjectPtr(), nullptr);
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

TEST_F(ObjectManager, CheckObjectAnswers) {
    // Unknown id, no checks: E_FAIL and no entry left behind.
    EXPECT_EQ(m->CheckObject(0x30000009, false, false), E_FAIL);
    EXPECT_EQ(m->GetLiveCount(), 0u);
    // The last argument changes the answer for an unknown id from E_FAIL to E_INVALIDARG.
    EXPECT_EQ(m->CheckObject(0x30000009, false, true), E_INVALIDARG);
    SNDObjectHandle h = loadData(0x30000009, {4});
    EXPECT_EQ(m->CheckObject(0x30000009, false, false), S_OK);
    EXPECT_EQ(m->CheckObject(0x30000009, true, true), S_OK);  // sound data depends on nothing
    EXPECT_EQ(m->CheckLoaded(0x30000009, true), S_OK);
    // The checks above must give back any reference they take: only the one held by h is left.
    EXPECT_EQ(fresh.refs(h.GetIndex()), 1u);
    h.Unload();
    h.Release();
}

// Run-time ids count up from 0x80000001, and the counter belongs to the manager: releasing an
// object does not turn it back, but a new manager starts again. The objects here are plain ints
// owned by the test, and the manager is only given their addresses.
TEST_F(ObjectManager, RunTimeIdsAreNeverReusedAndRestartWithANewManager) {
    int a_lObjects[3] = {};
    SNDObjectHandle h1 = m->RegisterRuntimeObject(&a_lObjects[0], 0x20000001);
    SNDObjectHandle h2 = m->RegisterRuntimeObject(&a_lObjects[1], 0x20000001);
    EXPECT_EQ(h1.GetId(), 0x80000001u);
    EXPECT_EQ(h2.GetId(), 0x80000002u);
    EXPECT_EQ(h1.GetObjectPtr(), &a_lObjects[0]);
    h1.Release();  // the owner keeps its object (type word ...01)
    SNDObjectHandle h3 = m->RegisterRuntimeObject(&a_lObjects[2], 0x20000001);
    EXPECT_EQ(h3.GetId(), 0x80000003u);
    EXPECT_EQ(h3.GetIndex(), 1u);  // the index is reused, the id is not
    // A run-time object has no load: its "load from file" fails.
    EXPECT_EQ(h3.AddLoad(), E_FAIL);
    h2.Release();
    h3.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);

    SND_ObjectManagerBase::DestroyInstance();
    // The old pointer is dangling after DestroyInstance, so both copies are replaced before the
    // next use.
    m = fresh.manager = SND_ObjectManagerBase::GetInstance();
    SNDObjectHandle h4 = m->RegisterRuntimeObject(&a_lObjects[0], 0x20000001);
    EXPECT_EQ(h4.GetId(), 0x80000001u);
    h4.Release();
}

TEST_F(ObjectManager, TeardownListsLiveEntries) {
    int lObject = 0;
    // A resource entry with one load and, with the second handle, two references.
    SNDObjectHandle h1 = m->RegisterEntry(
        SND_tdstObjectEntry{0x20000005, &lObject, 1u << SND_k_ulLoadCountShift, 0x20000001}, true);
    // The entry was registered with one load and no reference in its counts. Registering added the
    // first reference and this handle adds the second, which gives the RefCount = 2, LoadCount = 1
    // expected in the trace.
    SNDObjectHandle h2 = handleOf(0x20000005);
    kit::DbgCapture oCapture;
    SND_ObjectManagerBase::DestroyInstance();
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "The Reference counter or load counter of some atomic objects is "
                                               "greater than zero!"));
    EXPECT_TRUE(oCapture.contains(
        DBG_k_Trace,
        "Atomic Object 0x20000005 should have its internal counters to zero (RefCount = 2, LoadCount = 1)"));
    // The handles outlived the manager: releasing them does nothing.
    h1.Release();
    h2.Release();
    m = fresh.manager = SND_ObjectManagerBase::GetInstance();
}

// Indexes 1 to 5 are handed out and handles[1] and handles[3] free 2 and 4, which leaves 1, 3 and
// 5 to visit.
TEST_F(ObjectManager, WalkVisitsLiveEntriesInIndexOrder) {
    std::vector<SNDObjectHandle> handles;
    for (uint32_t i = 1; i <= 5; ++i) handles.push_back(handleOf(0x10000000 + i));
    handles[1].Release();
    handles[3].Release();
    std::vector<uint32_t> visited;
    for (uint32_t i = 0;;) {
        // Moves i itself on to the next live index, beginning after the value passed in, so
        // starting from 0 skips the reserved entry. When no live entry follows, i reaches the
        // table count and the loop ends.
        m->NextLiveIndex(i);
        if (i >= m->GetTableCount()) break;
        visited.push_back(i);
    }
    EXPECT_EQ(visited, (std::vector<uint32_t>{1, 3, 5}));
    for (SNDObjectHandle& h : handles) h.Release();
}

TEST_F(ObjectManager, ReloadReplacesObjectsThatCannotBeUpdatedInPlace) {
    SNDObjectHandle h = loadData(0x30000010, {1, 2});
    const uint32_t ulIndex = h.GetIndex();
    std::vector<uint8_t> record = soundData({7, 8, 9});
    EXPECT_EQ(SND_fn_lReloadAtomicObject(0x30000010, record.data(), static_cast<uint32_t>(record.size())), S_OK);
    ASSERT_NE(h.GetObjectPtr(), nullptr);
    EXPECT_EQ(std::memcmp(h.GetObjectPtr(), "\x07\x08\x09", 3), 0);
    EXPECT_EQ(SND_fn_ulGetAtomicObjectSize(h.GetObjectPtr()), 3u);
    // The new object goes into the same entry with both counts unchanged, so handles taken before
    // the reload stay valid and need no extra unload or release.
    EXPECT_EQ(fresh.loads(ulIndex), 1u);
    EXPECT_EQ(fresh.refs(ulIndex), 1u);
    // Events using it were stopped silently; the old copy went back.
    ASSERT_FALSE(services.calls.stops.empty());
    EXPECT_EQ(services.calls.stops.back(), std::make_pair(0x30000010u, true));
    EXPECT_EQ(services.calls.soundDataUnloads.size(), 1u);
    // A reload whose read fails also drops the stale object.
    EXPECT_EQ(m->SoftReloadEntry(0x30000010), E_FAIL);
    EXPECT_EQ(h.GetObjectPtr(), nullptr);
    h.Unload();
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

// ---- Handles -----------------------------------------------------------------------------------

TEST_F(ObjectManager, TypedHandlesCountTheirCopies) {
    // This reference stays through the whole test, so the entry outlives the typed handles and its
    // count can still be read after they are gone.
    SNDObjectHandle h = handleOf(0x10000020);
    const uint32_t ulIndex = h.GetIndex();
    {
        // Unlike the exported handle, the typed one gives its reference back when destroyed. The
        // count goes from 1 to 2 here, to 4 with the two copies, and back to 2 when they leave
        // their scope.
        UnionFriendlyObjectHandle<_SND_tdstBlockEvent> t(ulIndex);
        EXPECT_EQ(fresh.refs(ulIndex), 2u);
        {
            UnionFriendlyObjectHandle<_SND_tdstBlockEvent> c1(t);
            UnionFriendlyObjectHandle<_SND_tdstBlockEvent> c2(t);
            EXPECT_EQ(fresh.refs(ulIndex), 4u);
        }
        EXPECT_EQ(fresh.refs(ulIndex), 2u);
        // Assigning through a second name for t checks that self-assignment leaves the count
        // balanced.
        auto& self = t;
        t = self;
        EXPECT_EQ(fresh.refs(ulIndex), 2u);
        // From the exported handle it owns: the source stays alive throughout.
        t = h;
        EXPECT_EQ(fresh.refs(ulIndex), 2u);
        EXPECT_EQ(t.GetId(), 0x10000020u);
        // The entry has an id and references but no loaded object, so a handle that is not empty
        // is still not usable.
        EXPECT_TRUE(t.IsUsable() == false);
    }
    EXPECT_EQ(fresh.refs(ulIndex), 1u);
    h.Release();
}

TEST_F(ObjectManager, ExportedHandlesKeepTheirReferenceUntilReleased) {
    SNDObjectHandle h = handleOf(0x10000021);
    const uint32_t ulIndex = h.GetIndex();
    SNDObjectHandle* pc1 = new SNDObjectHandle(h);
    SNDObjectHandle* pc2 = new SNDObjectHandle(h);
    SNDObjectHandle oKeep1 = *pc1;
    SNDObjectHandle oKeep2 = *pc2;
    delete pc1;  // destroying releases nothing
    delete pc2;
    // Five references: one from h, two from the deleted handles and two from the kept copies.
    EXPECT_EQ(fresh.refs(ulIndex), 5u);
    oKeep1.Release();
    oKeep2.Release();
    EXPECT_EQ(fresh.refs(ulIndex), 3u);
    // Releasing twice releases once: a released handle is empty.
    oKeep1.Release();
    EXPECT_EQ(fresh.refs(ulIndex), 3u);
    // The two references left by the deleted handles have no owner now, so they are given back by
    // index. That leaves only the one held by h.
    m->ReleaseEntry(ulIndex);
    m->ReleaseEntry(ulIndex);

    SNDObjectHandle& self = h;
    h = self;
    EXPECT_EQ(fresh.refs(ulIndex), 1u);
    // Assigning the empty handle frees the old entry.
    h = SNDObjectHandle();
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(m->GetLiveCount(), 0u);

    // An empty handle behaves as a harmless nothing: it counts as usable, AddLoad succeeds, and
    // Unload and Release may be called freely. Callers need no check for emptiness before these
    // calls.
    SNDObjectHandle empty;
    EXPECT_TRUE(empty.IsUsable());
    EXPECT_EQ(empty.AddLoad(), S_OK);
    EXPECT_EQ(empty.Reload(), S_FALSE);
    empty.Unload();
    empty.Release();
    EXPECT_EQ(empty.GetId(), 0u);
}

TEST_F(ObjectManager, SoundDataHandleOfId) {
    SNDObjectHandle hMemory = loadData(0x30000030, {1});
    EXPECT_TRUE(SND_fn_bIsSndDataHandleOfId(hMemory, 0x30000030));
    EXPECT_FALSE(SND_fn_bIsSndDataHandleOfId(hMemory, 0x30000031));
    hMemory.Unload();
    // The handle still refers to the same id, but sound data held in memory only counts while its
    // object is loaded.
    EXPECT_FALSE(SND_fn_bIsSndDataHandleOfId(hMemory, 0x30000030));
    hMemory.Release();

    // An id beginning with 5 is accepted with just an entry and no object, whereas one beginning
    // with 3 needs its data in memory.
    SNDObjectHandle hStreamed = handleOf(0x50000030);
    EXPECT_TRUE(SND_fn_bIsSndDataHandleOfId(hStreamed, 0x50000030));
    SNDObjectHandle hEvent = handleOf(0x10000030);
    EXPECT_FALSE(SND_fn_bIsSndDataHandleOfId(hEvent, 0x10000030));
    // The empty handle is refused even though the id asked for is of the streamed kind, which
    // needs no object.
    EXPECT_FALSE(SND_fn_bIsSndDataHandleOfId(SNDObjectHandle(), 0x50000000));
    hStreamed.Release();
    hEvent.Release();
}

}  // namespace
