#include "ui/core/detail/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "tests/kit/AsanKit.h"
#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/EngineObjectGroup.h"
#include "ui/core/detail/PropertyId.h"
#include "ui/core/detail/Registration.h"
#include "ui/core/detail/UserData.h"
#include "ui/core/detail/Values.h"


namespace {

using quarn::MemoryPoolImpl;

// Pools join the global pool list for good, and the list's walks (priming,
// trimming) read every pool on it, so the tests keep theirs in static
// storage and leave them empty rather than destroyed; the one test of the
// destructor destroys pools that no walk gives a block (no block size).
template <int N>
MemoryPoolImpl& MakePool(uint32_t elementSize, uint8_t keepBlocks, uint32_t elementsPerBlock) {
    alignas(MemoryPoolImpl) static unsigned char s_aStorage[sizeof(MemoryPoolImpl)];
    return *new (s_aStorage) MemoryPoolImpl(elementSize, keepBlocks, elementsPerBlock, "test pool");
}

uint32_t FreeCount(const MemoryPoolImpl::Block& block) { return block.m_uiCount - block.m_iInUse; }

TEST(MemoryPool, ElementsAreSpacedByTheSizeRaisedToAMultipleOfFour) {
    struct Case {
        uint32_t requested, spacing;
    };
    MemoryPoolImpl* pools[] = {&MakePool<1>(10, 0, 32), &MakePool<2>(12, 0, 32), &MakePool<3>(1, 0, 32),
                               &MakePool<4>(13, 0, 32)};
    const Case cases[] = {{10, 12}, {12, 12}, {1, 4}, {13, 16}};
    for (int c = 0; c < 4; ++c) {
        MemoryPoolImpl& pool = *pools[c];
        EXPECT_EQ(pool.GetElementSize(), cases[c].spacing);
        auto* a = static_cast<unsigned char*>(pool.Allocate());
        auto* b = static_cast<unsigned char*>(pool.Allocate());
        auto* d = static_cast<unsigned char*>(pool.Allocate());
        EXPECT_EQ(static_cast<uint32_t>(b - a), cases[c].spacing) << cases[c].requested;
        EXPECT_EQ(static_cast<uint32_t>(d - b), cases[c].spacing);
        pool.Free(a);
        pool.Free(b);
        pool.Free(d);
        pool.ReleaseEmptyBlocks();
        EXPECT_EQ(pool.GetBlockCount(), 0u);
    }
}

TEST(MemoryPool, RecurrentPoolGrowsByBlocksAndKeepsThemUntilTrimmed) {
    MemoryPoolImpl& pool = MakePool<10>(24, 0, 32);
    EXPECT_TRUE(pool.IsActive());
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    std::vector<void*> first, second;
    for (int i = 0; i < 32; ++i) first.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetBlock(0).m_pFreeHead, nullptr);
    for (int i = 0; i < 32; ++i) second.push_back(pool.Allocate());
    ASSERT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetBlock(1).m_uiCount, 32u);
    for (void* p : second) {
        EXPECT_TRUE(pool.Owns(p));
        pool.Free(p);
    }
    // The empty block stays until a trim.
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(FreeCount(pool.GetBlock(1)), 32u);
    pool.ReleaseEmptyBlocks();
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // Freed elements are handed out again, newest block first.
    pool.Free(first[5]);
    EXPECT_EQ(pool.Allocate(), first[5]);
    for (void* p : first) pool.Free(p);
    MemoryPoolImpl::TrimAllPools();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
}

TEST(MemoryPool, ObjectPoolReleasesABlockWithItsLastElement) {
    MemoryPoolImpl& pool = MakePool<20>(16, 1, 0);
    EXPECT_FALSE(pool.IsActive());
    pool.AddBlock(0);
    EXPECT_FALSE(pool.IsActive());
    EXPECT_EQ(pool.GetBlockCount(), 0u);

    pool.AddBlock(2);
    pool.AddBlock(3);
    EXPECT_TRUE(pool.IsActive());
    ASSERT_EQ(pool.GetBlockCount(), 2u);
    // An object pool serves its newest block only.
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_GE(static_cast<unsigned char*>(a), pool.GetBlock(1).m_pStart);
    EXPECT_LT(static_cast<unsigned char*>(b), pool.GetBlock(1).m_pEnd);
    pool.Free(a);
    pool.Free(b);
    // That block's last element went back: the block went with it.
    ASSERT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetBlock(0).m_uiCount, 2u);
    void* c = pool.Allocate();
    pool.Free(c);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_TRUE(pool.IsActive());  // the flag keeps its value
    pool.Free(nullptr);
}

TEST(MemoryPool, ExhaustedObjectPoolFallsBackToTheHook) {
    MemoryPoolImpl& pool = MakePool<30>(32, 1, 0);
    // No block at all: the pool has nothing to give, the hook serves.
    pool.SetActive(1);
    EXPECT_EQ(pool.Allocate(), nullptr);
    void* early = pool.PooledNew(32);
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(pool.Owns(early));

    pool.AddBlock(2);
    void* a = pool.PooledNew(32);
    void* b = pool.PooledNew(32);
    void* extra = pool.PooledNew(32);  // the reserved block is full
    EXPECT_TRUE(pool.Owns(a));
    EXPECT_TRUE(pool.Owns(b));
    EXPECT_FALSE(pool.Owns(extra));
    // A request larger than an element never comes from the pool.
    void* large = pool.PooledNew(64);
    EXPECT_FALSE(pool.Owns(large));

    // Each goes back where it came from, whatever the active flag says now.
    pool.SetActive(0);
    for (void* p : {early, a, b, extra, large}) pool.PooledDelete(p);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    pool.PooledDelete(nullptr);
}

TEST(MemoryPool, InactivePoolAllocatesThroughTheHookAndFreesThroughIt) {
    MemoryPoolImpl& pool = MakePool<40>(16, 1, 0);
    void* before = pool.PooledNew(16);
    EXPECT_FALSE(pool.Owns(before));
    pool.AddBlock(4);
    void* inside = pool.PooledNew(16);
    EXPECT_TRUE(pool.Owns(inside));
    pool.PooledDelete(before);  // not the pool's: to the free hook
    EXPECT_EQ(FreeCount(pool.GetBlock(0)), 3u);
    pool.PooledDelete(inside);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
}

// Destroying a pool frees its block table and, unless it keeps its blocks,
// its empty blocks; a block with an element in use is left to whoever holds
// the element. The destroyed pool is not read again (its fields are gone
// with it): what the destructor did shows in the blocks themselves. An
// element of a block left alone can still be written, and its holder frees
// the block (it starts at its first element); under AddressSanitizer a
// released block is poisoned and a kept one is not.
TEST(MemoryPool, DestroyingAPoolKeepsBlocksThatAreInUse) {
    struct Case {
        const char* what;
        MemoryPoolImpl& pool;
        bool emptyReleased;
    } const cases[] = {
        {"a pool that keeps its blocks", MakePool<50>(16, 1, 0), false},
        {"a pool that releases its empty blocks", MakePool<51>(16, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.pool.AddBlock(4);
        auto* live = static_cast<unsigned char*>(c.pool.Allocate());
        c.pool.AddBlock(4);  // empty: the pool serves its newest block
        ASSERT_EQ(c.pool.GetBlockCount(), 2u);
        ASSERT_EQ(live, c.pool.GetBlock(0).m_pStart);
        unsigned char* empty = c.pool.GetBlock(1).m_pStart;
        c.pool.~MemoryPoolImpl();

        std::memset(live, 0x5A, 16);
        EXPECT_EQ(live[15], 0x5A);
#ifdef KOLM_TEST_ASAN
        EXPECT_FALSE(__asan_address_is_poisoned(live));
        EXPECT_EQ(__asan_address_is_poisoned(empty) != 0, c.emptyReleased);
#endif
        if (!c.emptyReleased) std::free(empty);
        std::free(live);
    }
}

TEST(MemoryPool, PoolsAreListedInConstructionOrderAndPrimed) {
    quarn::CompleteRegistration();
    bool sawInt = false, sawGroup = false, sawUserData = false;
    for (MemoryPoolImpl* pool = MemoryPoolImpl::GetFirstPool(); pool; pool = pool->GetNext()) {
        sawInt |= pool == &quarn::SpecificType<int>::s_Pool;
        sawGroup |= pool == &quarn::AnonymousTypeGroup::s_Pool;
        sawUserData |= pool == &quarn::UserData::s_Pool;
    }
    EXPECT_TRUE(sawInt && sawGroup && sawUserData);
    EXPECT_STREQ(quarn::SpecificType<int>::s_Pool.GetName(), "SpecificType<ClassType> recurrent AllocateChunk");
    EXPECT_STREQ(quarn::SpecificType<void>::s_Pool.GetName(), "SpecificType<void> recurrent AllocateChunk");
    EXPECT_STREQ(quarn::AnonymousTypeGroup::s_Pool.GetName(), "AnonymousTypeGroup recurrent AllocateChunk");
    EXPECT_EQ(quarn::UserData::s_Pool.GetElementsPerBlock(), 0u);
    EXPECT_EQ(quarn::UserData::s_Pool.GetKeepBlocks(), 1);
    EXPECT_FALSE(quarn::UserData::s_Pool.IsActive());
}

TEST(MemoryPool, PooledClassesComeFromTheirPools) {
    quarn::CompleteRegistration();
    // Typed values: the recurrent pool of their class.
    quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<int>(3));
    EXPECT_TRUE(quarn::SpecificType<int>::s_Pool.Owns(value.Get()));
    EXPECT_GE(quarn::SpecificType<int>::s_Pool.GetBlockCount(), 1u);
    // An object made before a package reserved room: from the hook, and back.
    auto* early = new quarn::UserData();
    EXPECT_FALSE(quarn::UserData::s_Pool.Owns(early));
    // Room reserved as a package load does: from the block, which goes away
    // with its last object.
    quarn::UserData::s_Pool.AddBlock(2);
    auto* a = new quarn::UserData();
    auto* b = new quarn::UserData();
    EXPECT_TRUE(quarn::UserData::s_Pool.Owns(a));
    EXPECT_TRUE(quarn::UserData::s_Pool.Owns(b));
    quarn::UserData::s_Pool.SetActive(0);
    auto* late = new quarn::UserData();
    EXPECT_FALSE(quarn::UserData::s_Pool.Owns(late));
    for (quarn::UserData* object : {early, a, b, late}) delete object;
    EXPECT_EQ(quarn::UserData::s_Pool.GetBlockCount(), 0u);
    // A larger derived class with its own pool never lands in the base's.
    auto* shape = new probekit::Shape();
    EXPECT_FALSE(quarn::UserData::s_Pool.Owns(shape));
    delete shape;
}

TEST(MemoryPoolDeathTest, TeardownReturnsEverything) {
    // A run that uses every pooled class and the lazily built tables, then
    // ends through the exit list: LeakSanitizer checks it at exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quarn::CompleteRegistration();
            {
                quarn::UserData::s_Pool.AddBlock(4);
                auto* object = new quarn::UserData();
                quarn::Variant text;
                text.SetString(quarn::String("hello"));
                object->SetUserData("greeting", text);
                quarn::Variant link;
                link.SetAreaLink(new quarn::FullLink());
                object->SetUserData("area", link);
                quarn::FindPropertyIdByKeyName("FRAME_RATE");
                quarn::RefPtr<quarn::AnonymousType> id = object->GetProperty(quarn::PropertyKey(quarn::PropertyId::ID));
                auto* group = new quarn::EngineObjectGroup();
                group->AddMember(object);
                quarn::RefPtr<quarn::AnonymousType> values =
                    group->GetProperty(quarn::PropertyKey(quarn::PropertyId::ID));
                delete group;
                delete object;
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
