/*
 * Checks the queries that take a sound resource by object index: track flags, lengths, use state,
 * voice data and stopping. Records are built in memory, loaded through a fresh object manager and
 * queried by the index of the handle that holds them. The fixture puts recording functions into
 * the global table of core services, so a test sees which block reached the resource layer and how
 * its answer came back. Those functions find the running fixture through one global pointer, and
 * the loaded handles stay held until TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/core/detail/SNDaccessors.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

using soundcorekit::AtomicProject;
using soundcorekit::FreshManager;
using soundcorekit::RecordingServices;
namespace w = sndcorewrite;

// What the resource layer's entries were handed.
struct ResourceSeen {
    int32_t useState = 0;
    std::vector<std::string> calls;
    std::vector<const void*> blocks;
};
// The service entries are plain function pointers and cannot carry a fixture, so their lambdas
// capture nothing and reach the running test's record here. It has to be set before an entry can
// run.
ResourceSeen* g_pResourceSeen = nullptr;

class ResourceQueries : public ::testing::Test {
protected:
    RecordingServices services;
    FreshManager fresh;
    AtomicProject project;
    // Initialised from fresh, so it must stay declared after it: members are constructed in
    // declaration order.
    SND_ObjectManagerBase* m = fresh.manager;
    ResourceSeen seen;

    ResourceQueries() {
        g_pResourceSeen = &seen;
        // Records the block but adds no name to calls, so use-state queries do not appear in the
        // expected call lists.
        SND_g_stCoreServices.m_pfnGetResourceUseState = [](_tdstBlockResourceMem* p) {
            g_pResourceSeen->blocks.push_back(p);
            return g_pResourceSeen->useState;
        };
        // The answers 3 here and 4 in the Ex entry differ, so a query that reached the wrong one
        // would show in its result as well as in calls.
        SND_g_stCoreServices.m_pfnGetResourceVoiceData = [](_tdstBlockResourceMem* p, void*) {
            g_pResourceSeen->calls.push_back("voice data");
            g_pResourceSeen->blocks.push_back(p);
            return 3;
        };
        SND_g_stCoreServices.m_pfnGetResourceVoiceDataEx = [](_tdstBlockResourceMem* p, void*) {
            g_pResourceSeen->calls.push_back("voice data ex");
            g_pResourceSeen->blocks.push_back(p);
            return 4;
        };
        SND_g_stCoreServices.m_pfnStopResourceVoices = [](_tdstBlockResourceMem* p) {
            g_pResourceSeen->calls.push_back("stop");
            g_pResourceSeen->blocks.push_back(p);
        };
    }
    ~ResourceQueries() override { g_pResourceSeen = nullptr; }
    // A fatal failure in SetUp keeps the test body from running, and ASSERT macros cannot be used
    // in a constructor.
    void SetUp() override { ASSERT_TRUE(project.ok); }

    // Loads a resource record and gives its table index (the handle keeps it).
    uint32_t loadResource(uint32_t ulId, const w::Block& header, const std::vector<uint8_t>& data = {}) {
        std::vector<uint8_t> record = w::bao(w::kResource, w::resourceBody(header, data));
        handles.push_back(m->LoadHandle(ulId, record.data(), static_cast<uint32_t>(record.size())));
        EXPECT_NE(handles.back().GetObjectPtr(), nullptr);
        return handles.back().GetIndex();
    }
    // Runs before the fixture's members are destroyed, so the handles are unloaded and released
    // while the manager and g_pResourceSeen are still there.
    void TearDown() override {
        for (SNDObjectHandle& h : handles) {
            h.Unload();
            h.Release();
        }
    }
    std::vector<SNDObjectHandle> handles;
};

// A multitrack header with its sound data chosen as none, and a track table
// of the given 48-byte entries at the data offset.
w::Block multitrack(uint32_t ulId, uint32_t ulTracks, uint32_t ulTableOffset) {
    w::Block b = w::resourceHeader(ulId, 6);
    b.word(SND_k_ulResourceK6SndData, 0).word(52, w::kNone);
    // Count and offset are written as given, without a check against the data, which lets a test
    // describe a table that does not fit.
    b.word(SND_k_ulResourceK6TrackCount, ulTracks).word(SND_k_ulResourceK6Tracks, ulTableOffset);
    return b;
}
// Pads each entry with zero words to 12 words, which is 48 bytes, and ignores words beyond the
// twelfth. The tests use word 0 as the rate, word 4 as the sample count and word 5 as the mode.
// ulLead zero bytes go in front, so a table after a lead of 8 needs the offset 8 in its header.
std::vector<uint8_t> tracks(const std::vector<std::vector<uint32_t>>& entries, uint32_t ulLead = 0) {
    std::vector<uint8_t> out(ulLead, 0);
    for (const auto& e : entries) {
        std::vector<uint32_t> words(12, 0);
        for (size_t i = 0; i < e.size() && i < 12; ++i) words[i] = e[i];
        const std::vector<uint8_t> bytes = w::words(words);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST_F(ResourceQueries, TrackFlagsAndLengthOfAMultitrack) {
    // Three tracks after 8 bytes of other data: modes 2, 0, 2; the first at
    // 22,050 Hz with 44,100 samples.
    const uint32_t ulIndex = loadResource(
        0x20000010, multitrack(0x20000010, 3, 8), tracks({{22050, 1, 0, 0, 44100, 2}, {44100, 2, 0, 0, 10, 0}, {0, 0, 0, 0, 0, 2}}, 8));
    // Starting with one entry shows that the query appends: 1 + 3 tracks gives 4. Mode 2 yields
    // flag 1 and mode 0 yields flag 0.
    VeskVector<uint32_t> flags;
    flags.PushBack(7);  // appended to, never cleared
    SND_fn_vGetResourceTrackFlags(ulIndex, &flags);
    ASSERT_EQ(flags.GetCount(), 4u);
    EXPECT_EQ(flags[0], 7u);
    EXPECT_EQ(flags[1], 1u);
    EXPECT_EQ(flags[2], 0u);
    EXPECT_EQ(flags[3], 1u);
    // The length comes from the first track: 44,100 samples / 22,050 Hz = 2 s. The third track's
    // rate of 0 does not disturb it.
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceLength(ulIndex), 2.0f);
}

// Track tables that do not lie inside the resource's data, a count whose
// high half is another word's, and a first track without a rate: no flags,
// length 0, and no read past the object (AddressSanitizer).
TEST_F(ResourceQueries, DamagedTrackTablesGiveNothing) {
    struct Case {
        const char* name;
        uint32_t ulTracks, ulOffset;
        std::vector<uint8_t> data;
        size_t expectedFlags;
        float expectedLength;
    };
    // The single entry is 48 bytes long. Offset 48 would end at 96, and two tracks also need 96.
    // Offset 0xFFFFFFF0 plus 48 wraps to 32 in 32 bits, which a plain check of the sum against 48
    // would let through. A count of 0x00050001 keeps its low half, 1, so the length is 50 / 100 =
    // 0.5. A rate of 0 still gives a flag, but the length must be 0 and not a division by zero.
    const Case cases[] = {
        {"table past the data", 1, 48, tracks({{100, 1, 0, 0, 100}}), 0, 0.0f},
        {"one track too many", 2, 0, tracks({{100, 1, 0, 0, 100}}), 0, 0.0f},
        {"offset wraps", 1, 0xFFFFFFF0u, tracks({{100, 1, 0, 0, 100}}), 0, 0.0f},
        {"no tracks", 0, 0, tracks({{100, 1, 0, 0, 100}}), 0, 0.0f},
        {"high half ignored", 0x00050001u, 0, tracks({{100, 1, 0, 0, 50}}), 1, 0.5f},
        {"rate 0", 1, 0, tracks({{0, 1, 0, 0, 100}}), 1, 0.0f},
    };
    uint32_t ulId = 0x20000100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t ulIndex = loadResource(ulId, multitrack(ulId, c.ulTracks, c.ulOffset), c.data);
        // Earlier handles are held until TearDown, so every case needs an id of its own to load a
        // new object.
        ++ulId;
        VeskVector<uint32_t> flags;
        SND_fn_vGetResourceTrackFlags(ulIndex, &flags);
        EXPECT_EQ(flags.GetCount(), c.expectedFlags);
        EXPECT_FLOAT_EQ(SND_fn_fGetResourceLength(ulIndex), c.expectedLength);
    }
}

TEST_F(ResourceQueries, UseStateVoiceDataStopAndStoredLength) {
    w::Block silence = w::resourceHeader(0x20000020, 8);
    const float fSeconds = 1.25f;
    uint32_t ulBits;
    // The header takes 32-bit words, so the float goes in as its bit pattern; converting the value
    // would store 1 and lose the fraction.
    std::memcpy(&ulBits, &fSeconds, 4);
    silence.word(SND_k_ulResourceK8Length, ulBits);
    const uint32_t ulIndex = loadResource(0x20000020, silence);
    const void* pvBlock = m->GetObjectOf(ulIndex);

    EXPECT_FLOAT_EQ(SND_fn_fGetResourceStoredLength(ulIndex), 1.25f);
    // The layer's answer is translated, not passed on: 0 comes back as 1, and 5 comes back as 2.
    EXPECT_EQ(SND_fn_lGetResourceUseStateOfIndex(ulIndex), 1);
    seen.useState = 5;
    EXPECT_EQ(SND_fn_lGetResourceUseStateOfIndex(ulIndex), 2);
    int out = 0;
    EXPECT_EQ(SND_fn_lGetResourceVoiceData(ulIndex, &out), 3);
    EXPECT_EQ(SND_fn_lGetResourceVoiceDataEx(ulIndex, &out), 4);
    SND_fn_vStopResourceVoices(ulIndex);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"voice data", "voice data ex", "stop"}));
    // Use-state calls recorded their blocks too, so this covers them along with the three named
    // calls.
    for (const void* p : seen.blocks) EXPECT_EQ(p, pvBlock);

    // A silence has no tracks.
    VeskVector<uint32_t> flags;
    SND_fn_vGetResourceTrackFlags(ulIndex, &flags);
    EXPECT_EQ(flags.GetCount(), 0u);
}

// Index 0, an index past the table, a sound-data entry and an entry whose
// object is not loaded are not resources: the layer is never handed them.
TEST_F(ResourceQueries, IndexesThatAreNotLoadedResources) {
    std::vector<uint8_t> record = w::bao(w::kSoundData, {1, 2, 3, 4});
    handles.push_back(m->LoadHandle(0x30000005, record.data(), static_cast<uint32_t>(record.size())));
    const uint32_t ulSoundData = handles.back().GetIndex();
    SNDObjectHandle hUnloaded = m->GetHandle(0x20000030);
    // With 5, a query that did reach the layer would come back as 2, so the 1 expected below
    // cannot be mistaken for the layer's answer.
    seen.useState = 5;
    for (uint32_t ulIndex : {0u, 100000u, ulSoundData, hUnloaded.GetIndex()}) {
        SCOPED_TRACE(ulIndex);
        EXPECT_EQ(SND_fn_lGetResourceUseStateOfIndex(ulIndex), 1);
        EXPECT_EQ(SND_fn_lGetResourceVoiceData(ulIndex, nullptr), 0);
        SND_fn_vStopResourceVoices(ulIndex);
        EXPECT_EQ(SND_fn_fGetResourceStoredLength(ulIndex), 0.0f);
        EXPECT_EQ(SND_fn_fGetResourceLength(ulIndex), 0.0f);
    }
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_TRUE(seen.blocks.empty());
    // This handle was never added to handles, so TearDown does not release it.
    hUnloaded.Release();
}

// The stop of every voice reaches the voice manager, then the rendering
// layer's pending entries; without a voice manager only the entries run.
TEST_F(ResourceQueries, StopAllVoicesThenUpdatePendingEntries) {
    // Just the address matters: it serves as the manager pointer and is never dereferenced. Static
    // storage lets the lambdas name it without a capture, and the destroy entry has nothing to
    // free.
    static int s_lManager = 0;
    SND_g_stCoreServices.m_pfnCreateVoiceManager = [] { return reinterpret_cast<CVoiceManager*>(&s_lManager); };
    SND_g_stCoreServices.m_pfnDestroyVoiceManager = [](CVoiceManager*) {};
    SND_g_stCoreServices.m_pfnStopAllVoices = [](CVoiceManager* p) {
        EXPECT_EQ(p, reinterpret_cast<CVoiceManager*>(&s_lManager));
        g_pResourceSeen->calls.push_back("stop all");
    };
    SND_g_stCoreServices.m_pfnUpdatePendingEntries = [] { g_pResourceSeen->calls.push_back("pending"); };
    SND_fn_vStopAllVoices();
    SND_fn_vDestroyVoiceManager();
    // The earlier manager is destroyed before the default create entry returns, so the second stop
    // cannot reuse it and adds just "pending".
    SND_g_stCoreServices.m_pfnCreateVoiceManager = SND_k_stDefaultCoreServices.m_pfnCreateVoiceManager;
    SND_fn_vStopAllVoices();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"stop all", "pending", "pending"}));
}

}  // namespace
