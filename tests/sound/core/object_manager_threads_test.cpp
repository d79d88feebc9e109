#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

// The object table between the game thread, which holds the sound mutex, and
// the mixer thread, which holds the tool mutex alone: the mixer reads
// objects and takes and drops references while the game loads and unloads.
namespace {

using soundcorekit::FreshManager;
using soundcorekit::RecordingServices;
namespace w = sndcorewrite;

// Holds the tool mutex alone for a scope, as a mixer pass does.
struct MixerPass {
    MixerPass() { EnterCriticalSectionTool_(); }
    ~MixerPass() { QuitCriticalSectionTool(); }
    MixerPass(const MixerPass&) = delete;
    MixerPass& operator=(const MixerPass&) = delete;
};

class ObjectTableThreads : public ::testing::Test {
protected:
    RecordingServices services;
    FreshManager fresh;
    SND_ObjectManagerBase* m = fresh.manager;

    // Sound data of the id whose bytes are all the value.
    SNDObjectHandle loadData(uint32_t ulId, uint8_t ucValue, uint32_t ulSize = 64) {
        const std::vector<uint8_t> record = w::bao(w::kSoundData, std::vector<uint8_t>(ulSize, ucValue));
        return m->LoadHandle(ulId, record.data(), static_cast<uint32_t>(record.size()));
    }
    static bool allBytes(const void* pv, uint8_t ucValue, uint32_t ulSize) {
        const auto* puc = static_cast<const uint8_t*>(pv);
        for (uint32_t i = 0; i < ulSize; ++i)
            if (puc[i] != ucValue) return false;
        return true;
    }
};

TEST_F(ObjectTableThreads, MixerReadsAndCountsWhileTheGameGrowsTheTable) {
    std::vector<SNDObjectHandle> playing;
    {
        SND_ThreadSndLock lock;
        for (uint8_t i = 0; i < 4; ++i) playing.push_back(loadData(0x30000100u + i, static_cast<uint8_t>(0x40 + i)));
    }
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> passes{0}, wrong{0};
    std::thread mixer([&] {
        while (!stop.load()) {
            {
                MixerPass pass;
                for (uint32_t i = 0; i < playing.size(); ++i) {
                    const uint32_t ulIndex = playing[i].GetIndex();
                    const void* pv = ulIndex < m->GetTableCount() ? m->GetObjectOf(ulIndex) : nullptr;
                    if (!pv || !allBytes(pv, static_cast<uint8_t>(0x40 + i), 64)) ++wrong;
                    // A temporary handle, as the theme players take.
                    m->AddReference(ulIndex);
                    m->ReleaseEntry(ulIndex);
                }
            }
            ++passes;
            std::this_thread::yield();
        }
    });
    // Enough new entries to add several blocks to the table.
    std::vector<SNDObjectHandle> loaded;
    for (uint32_t i = 0; i < 3000; ++i) {
        SND_ThreadSndLock lock;
        loaded.push_back(loadData(0x30001000u + i, 1, 16));
        if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (passes.load() < 20) std::this_thread::yield();
    stop = true;
    mixer.join();

    EXPECT_EQ(wrong.load(), 0u);
    SND_ThreadSndLock lock;
    for (const SNDObjectHandle& h : playing) {
        EXPECT_EQ(fresh.refs(h.GetIndex()), 1u);
        EXPECT_EQ(fresh.loads(h.GetIndex()), 1u);
    }
    for (std::vector<SNDObjectHandle>* pList : {&playing, &loaded})
        for (SNDObjectHandle& h : *pList) {
            h.Unload();
            h.Release();
        }
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

// The mixer may not unload or free: the entry it lets go last waits, both
// counts 0, for the next thread that holds the sound mutex.
TEST_F(ObjectTableThreads, AReferenceTheMixerDropsLastIsFreedByTheGame) {
    int iObject = 0;
    uint32_t ulIndex = 0, ulId = 0;
    {
        SND_ThreadSndLock lock;
        SNDObjectHandle h = m->RegisterRuntimeObject(&iObject, 0x20000001);
        ulIndex = h.GetIndex();  // its reference is the mixer's now (the handle releases nothing itself)
        ulId = fresh.entry(ulIndex).ulId;
    }
    std::thread([&] {
        MixerPass pass;
        m->ReleaseEntry(ulIndex);
    }).join();

    SND_ThreadSndLock lock;
    EXPECT_EQ(fresh.entry(ulIndex).ulId, ulId);
    EXPECT_EQ(fresh.entry(ulIndex).ulCounts, 0u);
    EXPECT_EQ(m->GetObjectOf(ulIndex), &iObject);
    EXPECT_TRUE(services.calls.stops.empty()) << "nothing unloaded on the mixer thread";

    // The next new entry frees it first and takes its index.
    SNDObjectHandle hNext = m->GetHandle(0x10000077, 0);
    EXPECT_EQ(hNext.GetIndex(), ulIndex);
    ASSERT_EQ(services.calls.stops.size(), 1u);
    EXPECT_EQ(services.calls.stops[0].first, ulId);
    EXPECT_TRUE(m->FindHandle(ulId).IsEmpty());
    hNext.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);

    // Left so at the teardown, it is freed without a report.
    SNDObjectHandle hLast = loadData(0x30000200, 7);
    const uint32_t ulLast = hLast.GetIndex();  // the mixer's reference
    m->DropLoad(ulLast);
    std::thread([&] {
        MixerPass pass;
        m->ReleaseEntry(ulLast);
    }).join();
    EXPECT_EQ(services.calls.soundDataUnloads.size(), 1u);
    kit::DbgCapture oCapture;
    SND_ObjectManagerBase::DestroyInstance();
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());
}

// An unload clears the object's pointer and then waits for the mixer pass
// that may have read it before handing the object back to the factory.
TEST_F(ObjectTableThreads, UnloadWaitsForTheMixerPassThatReadTheObject) {
    SNDObjectHandle h;
    {
        SND_ThreadSndLock lock;
        h = loadData(0x30000300, 0x5A, 256);
    }
    const uint32_t ulIndex = h.GetIndex();
    std::atomic<bool> read{false}, passEnded{false}, intact{false};
    std::thread mixer([&] {
        MixerPass pass;
        const void* pv = m->GetObjectOf(ulIndex);
        read = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        intact = pv && allBytes(pv, 0x5A, 256);
        passEnded = true;
    });
    while (!read.load()) std::this_thread::yield();
    {
        SND_ThreadSndLock lock;
        h.Unload();
        EXPECT_TRUE(passEnded.load()) << "the object went back to the factory during the pass";
        EXPECT_EQ(h.GetObjectPtr(), nullptr);
        EXPECT_EQ(services.calls.soundDataUnloads.size(), 1u);
    }
    mixer.join();
    EXPECT_TRUE(intact.load());
    SND_ThreadSndLock lock;
    h.Release();
    EXPECT_EQ(m->GetLiveCount(), 0u);
}

}  // namespace
