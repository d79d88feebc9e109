/*
 * Loads sample resources into DirectSound buffer sets and checks what the renderer made of them. A
 * disk block is written word by word from a small description, then loaded at once from a data
 * pointer or as a stepwise job that finds its data by an object id. Sets are then acquired,
 * released into the cache and dropped when the resource is unloaded. The sample bytes count
 * upwards, so a buffer's contents tell which part of the sample was copied. The fixture owns those
 * bytes until the base fixture is torn down. The render mode test at the end needs no renderer and
 * reads bare resource blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

// What a test sample resource is made of; the disk block is written from it.
struct HwdTestSample {
    uint32_t channels = 1;  // the frame shift: 1 mono, 2 stereo
    uint32_t rate = 22050;
    uint32_t looping = 0;
    uint32_t attack = 0;
    uint32_t loop = 0;
    // Number of buffer sets made for the resource at load. With 0 the load makes none, and a set
    // first comes from AcquireBuffers().
    uint32_t own = 0;
    uint32_t kind3D = 7;
    uint32_t streamed = 0;
    uint32_t software = 0;
    // Stays 0 in these tests: those that load in steps write word 28 themselves, once the object
    // manager has given the handle.
    uint32_t sndDataId = 0;
};

// Lengths go in twice, in frames and in bytes: a stereo attack of 4000 bytes is 4000 / 4 = 1000
// frames. Words not written here stay 0, among them word 16, where the sample starts within its
// object.
_tdstBlockResourceDisk hwdTestDisk(const HwdTestSample& s) {
    _tdstBlockResourceDisk d{};
    SND_fn_vSetBlockWord(&d, 0, 0x20000042);
    SND_fn_vSetBlockWord(&d, 4, 1);
    SND_fn_vSetBlockWord(&d, 28, s.sndDataId);
    SND_fn_vSetBlockWord(&d, 40, s.streamed);
    SND_fn_vSetBlockWord(&d, 48, s.software);
    SND_fn_vSetBlockWord(&d, 52, s.looping);
    SND_fn_vSetBlockWord(&d, 68, s.channels);
    SND_fn_vSetBlockWord(&d, 72, s.rate);
    SND_fn_vSetBlockWord(&d, 76, s.rate * 2 * s.channels);
    // The "no channels" case passes 0, which would otherwise divide by zero in the frame counts
    // below.
    const uint32_t frameBytes = 2 * (s.channels ? s.channels : 1);
    SND_fn_vSetBlockWord(&d, 80, s.attack / frameBytes);
    SND_fn_vSetBlockWord(&d, 84, s.attack);
    SND_fn_vSetBlockWord(&d, 88, s.loop / frameBytes);
    SND_fn_vSetBlockWord(&d, 92, s.loop);
    SND_fn_vSetBlockWord(&d, 112, s.kind3D);
    SND_fn_vSetBlockWord(&d, 120, s.own);
    SND_fn_vSetBlockWord(&d, 124, 0xFFFFFFFFu);
    return d;
}

class HardwareData : public rendererkit::RendererTest {
protected:
    // A failed Create() is fatal here, so the test body is skipped, but TearDown() still runs.
    void SetUp() override {
        RendererTest::SetUp();
        SND_st_CoreServices entries{};
        entries.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
        m_services = std::make_unique<servicekit::Scoped<SND_st_CoreServices>>(SND_g_stCoreServices, SND_k_stDefaultCoreServices, entries);
        ASSERT_TRUE(Create());
    }
    // The base goes first, so the sample bytes outlive whatever its teardown still does; the
    // service table is given back last.
    void TearDown() override {
        RendererTest::TearDown();
        for (void* data : m_data) VeskObjectFactory::FreeAtomic(data, nullptr);
        m_services.reset();
    }

    // Sound data of the size whose byte i is i & 0xFF.
    void* Data(uint32_t bytes) {
        uint32_t type = 0;
        auto* data = static_cast<uint8_t*>(VeskObjectFactory::MallocAtomic(bytes, SND_E_ADOT_MEMORY_SNDDATA, &type));
        // The pattern repeats every 256 bytes, so byte 4000 holds 160. A copy shifted by a
        // multiple of 256 would look the same.
        for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i);
        // The list owns the memory until TearDown(); tests pass the bare pointer on and don't free
        // it.
        m_data.push_back(data);
        return data;
    }
    // A resource block marked loaded, as the events layer leaves it.
    _tdstBlockResourceMem Block() {
        _tdstBlockResourceMem b{};
        SND_fn_vSetBlockWord(&b, SND_k_ulResourceData, 1);
        return b;
    }
    static std::vector<BYTE> Bytes(DSBufferEx* buffer) { return dsound_testing::BufferBytes(buffer->m_pBuffer8); }
    // Follows the pattern of Data() from any offset: Expected(4000, 3) is 160, 161, 162.
    static std::vector<BYTE> Expected(uint32_t from, uint32_t count) {
        std::vector<BYTE> v(count);
        for (uint32_t i = 0; i < count; ++i) v[i] = static_cast<BYTE>(from + i);
        return v;
    }

    std::vector<void*> m_data;
    std::unique_ptr<servicekit::Scoped<SND_st_CoreServices>> m_services;
};

// A looping sample becomes two buffers: the first holds the attack and the opening of the loop,
// the second the whole loop.
TEST_F(HardwareData, AttackBufferHoldsAttackAndTheLoopsFirst200Ms) {
    // bytes per second 44100 (mono 22050): 200 ms is 8820 bytes.
    struct Case {
        // The first buffer holds attack + min(loop, 8820) bytes, which gives 12820 for the first
        // case and 5000 for the second.
        uint32_t attack, loop, attackBuffer;
    } cases[] = {
        {4000, 20000, 4000 + 8820},  // the loop's first 200 ms
        {4000, 1000, 5000},          // never more than attack and loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack + c.loop);
        HwdTestSample s;
        s.looping = 1;
        s.attack = c.attack;
        s.loop = c.loop;
        s.own = 1;
        _tdstBlockResourceDisk disk = hwdTestDisk(s);
        _tdstBlockResourceMem block = Block();
        renderer->LoadHardwareData(&disk, &block, Data(c.attack + c.loop), 0);
        uint32_t count = 0;
        SND_DSBufferCacheEntry* const* own = renderer->GetOwnEntries(&block, &count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(SND_fn_ulBlockWord(&block, SND_k_ulResourceK1TotalBytes), c.attack + c.loop);
        EXPECT_EQ(SND_fn_ulBlockWord(&block, SND_k_ulResourceK1AttackFrames), c.attack / 2);
        EXPECT_EQ(Bytes(own[0]->m_pFirst), Expected(0, c.attackBuffer));
        EXPECT_EQ(Bytes(own[0]->m_pSecond), Expected(c.attack, c.loop));
        // The size counts the sample's bytes once: 24000 in the first case, although the two
        // buffers hold 12820 + 20000 = 32820 between them.
        EXPECT_EQ(own[0]->m_ulSize, c.attack + c.loop);
        const dsound_testing::BufferInfo info = dsound_testing::Describe(own[0]->m_pFirst->m_pBuffer8);
        EXPECT_EQ(info.format.nSamplesPerSec, 22050u);
        EXPECT_EQ(info.format.nChannels, 1u);
        // Unloading clears the block's kind word too, and after that the block has no own entries
        // to find.
        renderer->UnloadHardwareData(&block, true);
        EXPECT_EQ(SND_fn_ulBlockWord(&block, SND_k_ulResourceKind), 0u);
        EXPECT_EQ(renderer->GetOwnEntries(&block, &count), nullptr);
    }
}

// Each case goes through both ways of loading, which must accept or refuse it alike. A count that
// ends exactly at the data's last byte still fits.
TEST_F(HardwareData, CountsPastTheSampleDataPrepareNothing) {
    struct Case {
        const char* name;
        // All three counts are in bytes. In the wrapping case 0xFFFFFFFF + 2 is 1 in 32 bits, less
        // than the 1000 bytes present, so a 32-bit sum would let it through.
        uint32_t channels, looping, attack, loop, dataBytes;
        bool prepared;
    } cases[] = {
        {"fits", 1, 1, 1000, 1000, 2000, true},
        {"one-shot ignores the loop count", 1, 0, 1000, 0xFFFFFFFFu, 1000, true},
        {"attack past the data", 1, 0, 1001, 0, 1000, false},
        {"loop past the data", 1, 1, 1000, 1001, 2000, false},
        {"counts that wrap in 32 bits", 1, 1, 0xFFFFFFFFu, 2, 1000, false},
        {"no channels", 0, 0, 100, 0, 1000, false},
        {"a channel count used as a shift", 40, 0, 100, 0, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HwdTestSample s;
        s.channels = c.channels;
        s.looping = c.looping;
        s.attack = c.attack;
        s.loop = c.loop;
        s.own = 2;
        _tdstBlockResourceDisk disk = hwdTestDisk(s);
        SND_fn_vSetBlockWord(&disk, 68, c.channels);
        // Without this, a message from an earlier refused case could answer the check for "not
        // prepared" in this one.
        capture.clear();

        // At once: the own entries are made only from data that holds them.
        _tdstBlockResourceMem block = Block();
        void* data = Data(c.dataBytes);
        renderer->LoadHardwareData(&disk, &block, data, 0);
        uint32_t count = 0;
        renderer->GetOwnEntries(&block, &count);
        EXPECT_EQ(count, c.prepared ? 2u : 0u);
        EXPECT_EQ(ErrorsContain("not prepared"), !c.prepared);
        EXPECT_EQ(renderer->AcquireBuffers(&block, false) != nullptr, c.prepared && c.channels == 1);
        renderer->UnloadHardwareData(&block, true);

        // In steps: the job fails (1) and is freed.
        SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
        // The end of each turn destroys the manager, so this call has to give a new one every
        // time.
        ASSERT_NE(manager, nullptr);
        // The stepwise load gets no pointer: it reaches the data through the id that the next line
        // puts in the disk block.
        SNDObjectHandle handle = manager->RegisterRuntimeObject(data, SND_E_ADOT_MEMORY_SNDDATA | 1);
        SND_fn_vSetBlockWord(&disk, 28, handle.GetId());
        _tdstBlockResourceMem stepped = Block();
        const int32_t job = renderer->BeginLoadHardwareData(&disk, &stepped, 0, 0);
        ASSERT_GT(job, 0);
        // An answer of 2 means that the job has more to do, 3 that it is done and 1 that it
        // failed. The bound of 100 turns keeps a job that stays at 2 from hanging the test.
        int32_t result = 2;
        for (int i = 0; i < 100 && result == 2; ++i) result = renderer->ContinueLoadHardwareData(job);
        EXPECT_EQ(result, c.prepared ? 3 : 1);
        renderer->GetOwnEntries(&stepped, &count);
        EXPECT_EQ(count, c.prepared ? 2u : 0u);
        renderer->UnloadHardwareData(&stepped, true);
        // The handle is given up while the manager that issued it still exists.
        handle.Release();
        SND_ObjectManagerBase::DestroyInstance();
    }
}

TEST_F(HardwareData, StepwisePreparationUploadsInBoundedSteps) {
    HwdTestSample s;
    s.attack = 200000;  // four upload steps of at most 66688 bytes
    s.own = 1;
    _tdstBlockResourceDisk disk = hwdTestDisk(s);
    // The 16 extra bytes lie ahead of the sample. A load that ignored the offset would begin with
    // byte 0 instead of 16 and fail the comparison below.
    void* data = Data(16 + 200000);
    SND_fn_vSetBlockWord(&disk, 16, 16);  // the sample starts 16 bytes into its object
    SNDObjectHandle handle = SND_ObjectManagerBase::GetInstance()->RegisterRuntimeObject(
        data, SND_E_ADOT_MEMORY_SNDDATA | 1);
    SND_fn_vSetBlockWord(&disk, 28, handle.GetId());
    _tdstBlockResourceMem block = Block();
    const int32_t job = renderer->BeginLoadHardwareData(&disk, &block, 0, 0);
    // Starts at 1 to count the call that ends the loop, whose answer is no longer 2.
    int steps = 1;
    while (renderer->ContinueLoadHardwareData(job) == 2) ++steps;
    EXPECT_GE(steps, 4);
    EXPECT_EQ(renderer->ContinueLoadHardwareData(job), 0);  // freed with its answer
    EXPECT_TRUE(ErrorsContain("Invalid async DirectSound buffer write data handle."));
    uint32_t count = 0;
    SND_DSBufferCacheEntry* const* own = renderer->GetOwnEntries(&block, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Bytes(own[0]->m_pFirst), Expected(16, 200000));
    // The sample does not loop, so there is no second buffer.
    EXPECT_EQ(own[0]->m_pSecond, nullptr);
    renderer->UnloadHardwareData(&block, true);
    handle.Release();
    SND_ObjectManagerBase::DestroyInstance();

    // A job that was begun has an id above 0, so these two name no job and get the same answer as
    // one already freed.
    EXPECT_EQ(renderer->ContinueLoadHardwareData(0), 0);
    EXPECT_EQ(renderer->ContinueLoadHardwareData(-1), 0);
    // A streamed resource and one mixed in software are described and done.
    for (uint32_t streamed : {0u, 1u}) {
        HwdTestSample t;
        t.streamed = streamed;
        // Exactly one of the two flags is set in each turn: software mixing in the first,
        // streaming in the second.
        t.software = 1 - streamed;
        t.attack = 1000;
        _tdstBlockResourceDisk d = hwdTestDisk(t);
        _tdstBlockResourceMem b = Block();
        // The first call already answers 3. The data id is 0 and the object manager is gone, so
        // neither kind needs sound data here.
        EXPECT_EQ(renderer->ContinueLoadHardwareData(renderer->BeginLoadHardwareData(&d, &b, 0, 0)), 3);
        // The streamed resource has 0 in its disk word, yet its memory block ends up marked for
        // software mixing as well.
        EXPECT_EQ(SND_fn_ulBlockWord(&b, SND_k_ulResourceK1SoftwareMixing), 1u);
        EXPECT_EQ(SND_fn_ulBlockWord(&d, 48), t.software);  // the caller's bytes are left alone
        renderer->UnloadHardwareData(&b, true);
    }
}

TEST_F(HardwareData, CacheKeepsEndedSetsNewestFirstWithinItsLimit) {
    SND_DSBufferCache* cache = renderer->GetBufferCache();
    ASSERT_EQ(cache->GetLimit(), 2097152u);

    // A set above half the limit is destroyed when its voice ends.
    HwdTestSample big;
    // Half the limit is 1048576 bytes, so this set is too big to be kept, while the sets of 600000
    // below are not.
    big.attack = 1200000;
    _tdstBlockResourceDisk bigDisk = hwdTestDisk(big);
    _tdstBlockResourceMem bigBlock = Block();
    renderer->LoadHardwareData(&bigDisk, &bigBlock, Data(1200000), 0);
    renderer->ReleaseBuffers(renderer->AcquireBuffers(&bigBlock, true));
    EXPECT_TRUE(cache->GetEntries().empty());

    // Three sets of 600000 bytes: the third release evicts the oldest; two
    // releases in one frame put the later first.
    HwdTestSample s;
    s.attack = 600000;
    _tdstBlockResourceDisk disk = hwdTestDisk(s);
    _tdstBlockResourceMem blocks[4] = {Block(), Block(), Block(), Block()};
    SND_DSBufferCacheEntry* sets[4];
    // All four sets are acquired before any is released, so each resource has one of its own and
    // the releases alone decide the cache's order.
    for (int i = 0; i < 4; ++i) {
        renderer->LoadHardwareData(&disk, &blocks[i], Data(600000), 0);
        sets[i] = renderer->AcquireBuffers(&blocks[i], true);
        ASSERT_NE(sets[i], nullptr);
    }
    renderer->ReleaseBuffers(sets[0]);
    // Moves on by a frame, so that set 0 ended earlier than the next two, which end in the same
    // frame.
    renderer->UpdateFrame();
    renderer->ReleaseBuffers(sets[1]);
    renderer->ReleaseBuffers(sets[2]);
    // Three sets come to 1800000 bytes, still under the limit of 2097152, so none has been evicted
    // yet.
    EXPECT_EQ(std::vector<SND_DSBufferCacheEntry*>(cache->GetEntries().begin(), cache->GetEntries().end()),
              (std::vector<SND_DSBufferCacheEntry*>{sets[2], sets[1], sets[0]}));
    // The sum would be 2400000 bytes, so set 0 is dropped and sets 3, 2 and 1 remain.
    renderer->ReleaseBuffers(sets[3]);  // 4 x 600000 passes the limit: the oldest goes
    EXPECT_EQ(cache->GetEntries().size(), 3u);
    EXPECT_EQ(cache->GetEntries().back(), sets[1]);
    EXPECT_EQ(cache->GetBytesInUse(), 1800000u);

    // A voice of the resource takes its cached set again; a 3D voice does
    // not take a 2D set.
    EXPECT_EQ(renderer->AcquireBuffers(&blocks[3], true), sets[3]);
    // A set in use is not counted: taking set 3 out leaves 2 x 600000 bytes.
    EXPECT_EQ(cache->GetBytesInUse(), 1200000u);
    SND_DSBufferCacheEntry* threeD = renderer->AcquireBuffers(&blocks[2], false);
    ASSERT_NE(threeD, sets[2]);
    EXPECT_EQ(threeD->GetKind(), SND_k_ulBufferKind3D);
    renderer->ReleaseBuffers(threeD);
    renderer->ReleaseBuffers(sets[3]);

    // Unloading a resource takes its sets out of the cache.
    for (auto& block : blocks) renderer->UnloadHardwareData(&block, true);
    renderer->UnloadHardwareData(&bigBlock, true);
    EXPECT_TRUE(cache->GetEntries().empty());
    EXPECT_EQ(cache->GetBytesInUse(), 0u);
}

TEST_F(HardwareData, StereoNeverGets3DBuffersAndOwnEntriesAreReused) {
    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        HwdTestSample s;
        s.channels = channels;
        s.attack = 4000;
        s.own = 1;
        // With 0 in this word the own set of a mono sample is 3D; a stereo sample gets a 2D set in
        // spite of it.
        s.kind3D = 0;
        _tdstBlockResourceDisk disk = hwdTestDisk(s);
        _tdstBlockResourceMem block = Block();
        renderer->LoadHardwareData(&disk, &block, Data(4000), 0);
        uint32_t count = 0;
        SND_DSBufferCacheEntry* own = renderer->GetOwnEntries(&block, &count)[0];
        EXPECT_EQ(own->GetKind(), channels == 1 ? SND_k_ulBufferKind3D : SND_k_ulBufferKind2D);
        const DWORD flags = dsound_testing::Describe(own->m_pFirst->m_pBuffer8).flags;
        EXPECT_EQ((flags & DSBCAPS_CTRL3D) != 0, channels == 1);
        EXPECT_NE(flags & DSBCAPS_LOCDEFER, 0u);
        EXPECT_NE(flags & DSBCAPS_GLOBALFOCUS, 0u);

        // The own entry serves the voices of its kind while it is free.
        SND_DSBufferCacheEntry* first = renderer->AcquireBuffers(&block, channels == 2);
        EXPECT_EQ(first, own);
        // The own entry is busy now, so the second voice gets a set made for it.
        SND_DSBufferCacheEntry* second = renderer->AcquireBuffers(&block, channels == 2);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, own);
        renderer->ReleaseBuffers(first);
        EXPECT_FALSE(own->IsInUse());
        renderer->ReleaseBuffers(second);
        // Only the second set went into the cache. The own entry stays with its resource and is
        // merely marked free.
        EXPECT_EQ(renderer->GetBufferCache()->GetEntries().size(), 1u);
        renderer->UnloadHardwareData(&block, true);
    }
}

// Sound data about to be freed: buffer sets already made keep their copies,
// and no new set is made from the freed bytes.
TEST_F(HardwareData, SoundDataReleasedBeforeItsResourceMakesNoFurtherBuffers) {
    HwdTestSample s;
    s.attack = 4000;
    _tdstBlockResourceDisk disk = hwdTestDisk(s);
    _tdstBlockResourceMem block = Block();
    void* data = Data(4000);
    renderer->LoadHardwareData(&disk, &block, data, 0);
    SND_DSBufferCacheEntry* playing = renderer->AcquireBuffers(&block, false);
    ASSERT_NE(playing, nullptr);
    renderer->ForgetSoundData(data);
    EXPECT_EQ(Bytes(playing->m_pFirst), Expected(0, 4000));
    // The only set is still playing, so a second one would have to be copied from the data just
    // forgotten; the answer is null instead.
    EXPECT_EQ(renderer->AcquireBuffers(&block, false), nullptr);
    renderer->ReleaseBuffers(playing);
    renderer->UnloadHardwareData(&block, false);
}

}  // namespace

namespace {

// Too large a number is cut to the bound and reported with the number asked, and the load still
// succeeds. Four bytes of data keep each of the many sets tiny.
TEST_F(HardwareData, OwnSetsAskedBeyondTheBoundAreBounded) {
    HwdTestSample s;
    s.attack = 4;
    s.own = 100000;
    _tdstBlockResourceDisk disk = hwdTestDisk(s);
    _tdstBlockResourceMem block = Block();
    renderer->LoadHardwareData(&disk, &block, Data(4), 0);
    uint32_t count = 0;
    renderer->GetOwnEntries(&block, &count);
    EXPECT_EQ(count, SND_k_ulMaxOwnEntries);
    EXPECT_TRUE(ErrorsContain("asks 100000 own buffer sets"));
    renderer->UnloadHardwareData(&block, true);
}

// The answer is 1 for mono, 2 for stereo and 3 for whatever has no such mode: more channels, a
// silence, a bad track table or no block at all. With several tracks the widest decides.
TEST(ResourceRenderMode, FromTheSampleOrTheWidestTrack) {
    // Kind 1 reads its channel word; kind 6 its tracks' channel words, from
    // a table that must lie inside the resource's data.
    struct Case {
        const char* name;
        uint32_t kind, sampleChannels;
        std::vector<uint32_t> trackChannels;
        // Counted from the end of the block. The entries are written at the start of the data in
        // every case, so with 48 only the stored offset is wrong, not the table.
        uint32_t tableOffset;
        int32_t mode;
    } cases[] = {
        {"mono sample", 1, 1, {}, 0, 1},
        {"stereo sample", 1, 2, {}, 0, 2},
        {"sample of 6 channels", 1, 6, {}, 0, 3},
        {"mono tracks", 6, 0, {1, 1}, 0, 1},
        {"one stereo track", 6, 0, {1, 2, 1}, 0, 2},
        {"track table outside the data", 6, 0, {1, 2}, 48, 3},
        {"silence", 8, 1, {}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dataBytes = static_cast<uint32_t>(c.trackChannels.size()) * SND_k_ulTrackEntrySize;
        uint32_t type = 0;
        // Block and track table share one allocation, the table directly behind the block.
        auto* block = static_cast<_tdstBlockResourceMem*>(VeskObjectFactory::MallocAtomic(
            SND_k_ulResourceBlockSize + dataBytes, SND_E_ADOT_RESOURCE, &type));
        std::memset(block, 0, SND_k_ulResourceBlockSize + dataBytes);
        SND_fn_vSetBlockWord(block, SND_k_ulResourceKind, c.kind);
        // Written for each kind: the silence has a valid channel count of 1 here and must still
        // answer 3.
        SND_fn_vSetBlockWord(block, SND_k_ulResourceK1FrameShift, c.sampleChannels);
        if (c.kind == 6) {
            SND_fn_vSetBlockWord(block, SND_k_ulResourceK6TrackCount, static_cast<uint32_t>(c.trackChannels.size()));
            SND_fn_vSetBlockWord(block, SND_k_ulResourceK6Tracks, c.tableOffset);
            for (size_t i = 0; i < c.trackChannels.size(); ++i)
                SND_fn_vSetBlockWord(reinterpret_cast<uint8_t*>(block) + SND_k_ulResourceBlockSize +
                                         i * SND_k_ulTrackEntrySize,
                                     SND_k_ulTrackChannels, c.trackChannels[i]);
        }
        EXPECT_EQ(SND_fn_lReadResourceRenderMode(block), c.mode);
        VeskObjectFactory::FreeAtomic(block, nullptr);
    }
    EXPECT_EQ(SND_fn_lReadResourceRenderMode(nullptr), 3);
}

}  // namespace
