// The shared texture entries: linking and unlinking slots, loading into a
// slot, taking textures out late (and keeping them when the deferred list is
// full), reduced copies given to every slot, and the half-resolution copy.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/materials/detail/MAT_TextureList.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tests/kit/Kit.h"
#include "tools/texture_writers/TextureWriter.h"

namespace {

// Runs the shared texture table and the streamer's deferred list against the in-memory device.
// SetUp creates both once the base fixture has a driver and keeps them in the globals. A test
// takes an entry, gives it a texture or a key, links slots to it and then checks chains, reference
// counts and table counters. Chains hold raw slot pointers, so each test that makes slots calls
// reserveSlots() before the first newSlot(). TearDown releases what the slots still hold, then
// destroys the streamer, then the table, and only then lets the base fixture take the driver down.
class SlotTest : public texturekit::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
        MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    }
    void TearDown() override {
        for (MAT_st_TextureSlot& s : slots) {
            MAT_fn_vReleaseTexture(s.m_pstLowResTexture);
            // A bound texture without the owner flag is borrowed, as when a slot is bound to its
            // entry's m_pstTexture. Releasing it here would drop a reference that the slot never
            // took.
            if (s.m_ucOwnsBound) MAT_fn_vReleaseTexture(s.m_pstBoundTexture);
        }
        // Textures still waiting in the deferred list are released here, which needs the driver,
        // so this comes before TextureTest::TearDown().
        MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstDeferredRelease = nullptr;
        MAT_g_pstTextureSlots = nullptr;
        TextureTest::TearDown();
    }
    // A texture of class 5 with one reference, each level filled with its
    // own pattern.
    static MAT_cl_Texture* makeTexture(uint32_t width, uint32_t height, uint32_t levels) {
        MAT_cl_Texture* t = GDRV_fn_pstNewTextureHandle();
        GDRV_fn_vCreateTextureHandle(t, GDRV_k_FormatA8R8G8B8, levels, width, height, 0);
        t->m_ucRecordFlags = MAT_C_TextureNotRegistered;
        t->m_uwRefCount = 1;
        for (uint32_t level = 0; level < t->m_ucLevelCount; ++level) {
            void* bits = nullptr;
            uint16_t pitch = 0;
            EXPECT_TRUE(GDRV_fn_bLockTextureLevel(t, level, 0, &bits, &pitch));
            const uint32_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The colour tells where a texel came from: opaque alpha, then level, row and
                    // column in one byte each. Texel (127, 63) of level 1 is 0xFF013F7F.
                    // Coordinates keep only their low 8 bits, so they repeat from 256 on.
                    const uint32_t v = 0xFF000000u | level << 16 | (y & 0xFF) << 8 | (x & 0xFF);
                    std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch + 4 * x, &v, 4);
                }
            GDRV_fn_vUnlockTextureLevel(t, level);
        }
        return t;
    }
    MAT_st_TextureTableEntry* entry(uint16_t index) { return &MAT_g_pstTextureSlots->m_astEntries[index]; }
    MAT_st_TextureSlot* newSlot() {
        slots.push_back(MAT_st_TextureSlot{nullptr, nullptr, nullptr, nullptr, MAT_C_NoTextureEntry, 0x80, 0, 0});
        return &slots.back();
    }

    std::vector<MAT_st_TextureSlot> slots = std::vector<MAT_st_TextureSlot>();
    // Growing the vector past its capacity would move the slots and leave both the test's pointers
    // and the entries' chains dangling. Sixteen is ample, as no test here makes more than three.
    void reserveSlots() { slots.reserve(16); }
};

TEST_F(SlotTest, LinkingTwiceChangesNothingAndTheLastUnlinkFreesTheEntry) {
    reserveSlots();
    const uint16_t index = MAT_fn_uwAllocSharedTexture();
    const uint16_t other = MAT_fn_uwAllocSharedTexture();
    ASSERT_EQ(index, 0);
    ASSERT_EQ(other, 1);
    MAT_st_TextureTableEntry* e = entry(index);
    e->m_pstTexture = makeTexture(8, 8, 1);
    MAT_st_TextureSlot* a = newSlot();
    MAT_st_TextureSlot* b = newSlot();
    MAT_st_TextureSlot* foreign = newSlot();
    MAT_fn_vLinkTexture(e, a, 1);
    MAT_fn_vLinkTexture(e, b, 1);
    MAT_fn_vLinkTexture(entry(other), foreign, 1);
    // A new link goes to the head of the chain, so linking a and then b gives b, a.
    EXPECT_EQ(e->m_pstFirstSlot, b);
    EXPECT_EQ(b->m_pstNext, a);
    EXPECT_EQ(a->m_uwEntryIndex, index);
    EXPECT_EQ(foreign->m_uwEntryIndex, other);
    EXPECT_EQ(MAT_fn_uwTextureSlotUsers(e), 2);

    // Putting a at the head again would make a and b point at each other, and a walk over the
    // chain would not end.
    MAT_fn_vLinkTexture(e, a, 1);  // already in the chain
    EXPECT_EQ(e->m_pstFirstSlot, b);
    EXPECT_EQ(b->m_pstNext, a);
    EXPECT_EQ(a->m_pstNext, nullptr);
    EXPECT_EQ(MAT_fn_uwTextureSlotUsers(e), 2);

    // The result is true only when the unlink freed the entry. False covers both a slot that was
    // not in the chain and, further down, a slot that was removed while another remains.
    EXPECT_FALSE(MAT_fn_vUnlinkTexture(e, foreign));  // a slot of another entry
    EXPECT_EQ(MAT_fn_uwTextureSlotUsers(e), 2);
    EXPECT_EQ(foreign->m_uwEntryIndex, other);
    EXPECT_EQ(MAT_fn_pstFindTextureLink(e, foreign), nullptr);

    EXPECT_FALSE(MAT_fn_vUnlinkTexture(e, b));
    EXPECT_EQ(e->m_pstFirstSlot, a);
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 2u);
    EXPECT_TRUE(MAT_fn_vUnlinkTexture(e, a));
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulUsedCount, 1u);
    // Bit n of the first word stands for entry n: with entry 0 gone, entry 1 leaves 0x2.
    EXPECT_EQ(MAT_g_pstTextureSlots->m_aullAllocated[0], 0x2ull);
    EXPECT_EQ(e->m_pstTexture, nullptr);  // released with the entry
    EXPECT_EQ(e->m_ulKey, 0xFFFFFFFFu);
    EXPECT_EQ(MAT_fn_uwAllocSharedTexture(), index);  // the freed entry is the lowest free one
    EXPECT_EQ(MAT_g_pstTextureSlots->m_ulHighWater, 2u);
}

TEST_F(SlotTest, AFreshEntryHasNoKeyNoLinksAndNoState) {
    const MAT_st_TextureTableEntry* e = entry(MAT_fn_uwAllocSharedTexture());
    EXPECT_EQ(e->m_ulKey, 0xFFFFFFFFu);
    EXPECT_EQ(e->m_uwPrevious, 0xFFFF);
    EXPECT_EQ(e->m_uwNext, 0xFFFF);
    EXPECT_EQ(e->m_uwSlotCount, 0);
    EXPECT_EQ(e->m_ucPriority, 0xFF);
    EXPECT_EQ(e->m_ucState, 0xFF);
    EXPECT_EQ(MAT_fn_uwTextureSlotIndex(e), 0);
    // The index follows from the entry's place in the table, so an entry on the stack has none and
    // gives MAT_C_NoTextureEntry.
    MAT_st_TextureTableEntry outside{};
    EXPECT_EQ(MAT_fn_uwTextureSlotIndex(&outside), MAT_C_NoTextureEntry);
}

TEST_F(SlotTest, AHalfResolutionCopyStartsAtTheSecondLevel) {
    MAT_cl_Texture* source = own(makeTexture(256, 128, 8));
    ASSERT_EQ(source->m_ucLevelCount, 8);
    MAT_cl_Texture* copy = own(MAT_fn_pstHalfResolutionCopy(source));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_uwWidth, 128);
    EXPECT_EQ(copy->m_uwHeight, 64);
    EXPECT_EQ(copy->m_ucLevelCount, 7);
    EXPECT_EQ(copy->m_ucFormatClass, source->m_ucFormatClass);
    EXPECT_EQ(copy->m_ucRecordFlags, 0x86);
    for (uint32_t level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(texturekit::texel32(copy, level, 0, 0), texturekit::texel32(source, level + 1, 0, 0));
        // A column that lies inside every level, since the copy is 128 >> level wide: 63 of 128 at
        // level 0, down to 0 of 2 at level 6.
        const uint32_t x = (64 >> level) - 1 ? (64 >> level) - 1 : 0;
        EXPECT_EQ(texturekit::texel32(copy, level, x, 0), texturekit::texel32(source, level + 1, x, 0));
    }
    EXPECT_EQ(texturekit::texel32(copy, 0, 127, 63), 0xFF013F7Fu);

    // One level stays one level, at half the size.
    MAT_cl_Texture* single = own(makeTexture(16, 4, 1));
    MAT_cl_Texture* half = own(MAT_fn_pstHalfResolutionCopy(single));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->m_ucLevelCount, 1);
    EXPECT_EQ(half->m_uwWidth, 8);
    EXPECT_EQ(half->m_uwHeight, 2);
    EXPECT_EQ(MAT_fn_pstHalfResolutionCopy(nullptr), nullptr);
}

TEST_F(SlotTest, QueuedTexturesWaitInTheDeferredListUnlessItIsFull) {
    reserveSlots();
    MAT_st_TextureTableEntry* e = entry(MAT_fn_uwAllocSharedTexture());
    MAT_st_TextureSlot* a = newSlot();
    MAT_st_TextureSlot* b = newSlot();
    MAT_st_TextureSlot* empty = newSlot();
    // Each link goes to the head, so the chain runs empty, b, a, and the textures are queued in
    // that order.
    for (MAT_st_TextureSlot* s : {a, b, empty}) MAT_fn_vLinkTexture(e, s, 1);
    MAT_cl_Texture* ta = makeTexture(32, 32, 1);
    MAT_cl_Texture* tb = makeTexture(16, 16, 1);
    a->m_pstLowResTexture = ta;
    b->m_pstLowResTexture = tb;
    MAT_g_pstDeferredRelease->m_ulFrame = 42;
    MAT_fn_vQueueTextureListRelease(e);
    EXPECT_EQ(a->m_pstLowResTexture, nullptr);
    EXPECT_EQ(b->m_pstLowResTexture, nullptr);
    // The slot remembers the byte size of the texture it gave up: 32 * 32 * 4 = 4096 for a. A slot
    // that had none stays at 0 and takes no place in the list.
    EXPECT_EQ(a->m_ulSize, 32u * 32u * 4u);
    EXPECT_EQ(b->m_ulSize, 16u * 16u * 4u);
    EXPECT_EQ(empty->m_ulSize, 0u);
    ASSERT_EQ(MAT_g_pstDeferredRelease->m_ulDeferredCount, 2u);
    EXPECT_EQ(MAT_g_pstDeferredRelease->m_astDeferred[1].m_ulFrame, 42u);
    EXPECT_EQ(ta->m_uwRefCount, 1);  // still alive for the frames in flight

    // A full list takes nothing: the slot keeps its texture.
    MAT_g_pstDeferredRelease->m_ulDeferredCount = MAT_C_DeferredReleaseSize - 1;
    MAT_g_pstDeferredRelease->m_astDeferred[MAT_C_DeferredReleaseSize - 2].m_pstTexture = tb;
    a->m_pstLowResTexture = makeTexture(8, 8, 1);
    b->m_pstLowResTexture = makeTexture(8, 8, 1);
    // One place is left. b comes before a in the chain and fills it, so a is refused and keeps its
    // texture, which TearDown then releases through the slot.
    MAT_fn_vQueueTextureListRelease(e);
    EXPECT_EQ(MAT_g_pstDeferredRelease->m_ulDeferredCount, MAT_C_DeferredReleaseSize);
    EXPECT_EQ(b->m_pstLowResTexture, nullptr);  // first in the chain: the last free place
    EXPECT_NE(a->m_pstLowResTexture, nullptr);
    // The streamer releases what was really queued: ta, tb and b's second texture.
    MAT_g_pstDeferredRelease->m_astDeferred[0].m_pstTexture = ta;
    MAT_g_pstDeferredRelease->m_astDeferred[1].m_pstTexture = tb;
    MAT_cl_Texture* last = MAT_g_pstDeferredRelease->m_astDeferred[MAT_C_DeferredReleaseSize - 1].m_pstTexture;
    MAT_g_pstDeferredRelease->m_astDeferred[2].m_pstTexture = last;
    // tb is also listed at MAT_C_DeferredReleaseSize - 2, and the other places in between were
    // counted without being filled. A count of 3 limits the teardown to the textures really
    // waiting, each listed once.
    MAT_g_pstDeferredRelease->m_ulDeferredCount = 3;
}

TEST_F(SlotTest, AReducedCopyGoesToEverySlotAndTheFullTextureGoes) {
    reserveSlots();
    MAT_st_TextureTableEntry* e = entry(MAT_fn_uwAllocSharedTexture());
    e->m_pstTexture = makeTexture(64, 64, 3);
    MAT_st_TextureSlot* a = newSlot();
    MAT_st_TextureSlot* b = newSlot();
    MAT_fn_vLinkTexture(e, a, 1);
    MAT_fn_vLinkTexture(e, b, 1);
    a->m_pstBoundTexture = e->m_pstTexture;  // bound through the entry, not owned
    b->m_pstBoundTexture = makeTexture(4, 4, 1);
    b->m_ucOwnsBound = 1;
    MAT_fn_vReduceSlotTexture(e);
    EXPECT_EQ(e->m_pstTexture, nullptr);
    ASSERT_NE(a->m_pstLowResTexture, nullptr);
    // One copy serves both slots and carries one reference for each, which matches the one release
    // per slot in TearDown.
    EXPECT_EQ(a->m_pstLowResTexture, b->m_pstLowResTexture);
    EXPECT_EQ(a->m_pstLowResTexture->m_uwRefCount, 2);
    EXPECT_EQ(a->m_pstLowResTexture->m_uwWidth, 32);
    EXPECT_EQ(a->m_pstLowResTexture->m_ucLevelCount, 2);
    EXPECT_EQ(a->m_pstBoundTexture, nullptr);
    EXPECT_EQ(b->m_pstBoundTexture, nullptr);
    // The flag falls with the pointer; left at 1, it would make a texture borrowed later look
    // owned, and the slot would release it.
    EXPECT_EQ(b->m_ucOwnsBound, 0);

    // With no slot, the copy is not kept.
    MAT_st_TextureTableEntry* lonely = entry(MAT_fn_uwAllocSharedTexture());
    lonely->m_pstTexture = makeTexture(8, 8, 1);
    MAT_fn_vReduceSlotTexture(lonely);
    EXPECT_EQ(lonely->m_pstTexture, nullptr);
}

TEST_F(SlotTest, ARequestedSlotTextureSetsTheLoadedBitWhenDelivered) {
    reserveSlots();
    namespace tw = texwriters;
    tw::Texture t;
    t.width = t.height = 8;
    t.levelData = tw::patternLevels(5, 8, 8, 1);
    // 0x701 is a texture list: a record of another type.
    LOA_fn_lRegisterLoader(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
    bigbuild::Entry list;
    list.key = 0x701;
    list.type = MAT_C_TypeTextureList;
    list.keys = {0x700};
    list.payload = tw::writeTextureListPayload({list.keys, -1, 8});
    open({textureEntry(0x700, tw::writeTexture(t)), list});
    const uint16_t index = MAT_fn_uwAllocSharedTexture();
    ASSERT_EQ(index, 0);
    MAT_fn_vSetSlotLoadedBit(index);
    entry(index)->m_ulKey = 0x700;
    MAT_st_TextureSlot* s = newSlot();
    // The request only queues the load. The texture reaches the slot in LOA_fn_vFlush(), so the
    // slot has to stay at its address until then.
    ASSERT_TRUE(MAT_fn_bRequestSlotTexture(index, s));
    LOA_fn_vFlush();
    ASSERT_NE(s->m_pstLowResTexture, nullptr);
    EXPECT_EQ(s->m_pstLowResTexture->m_uwWidth, 8);
    EXPECT_TRUE(MAT_fn_bSlotLoadedBit(index));

    const uint16_t missing = MAT_fn_uwAllocSharedTexture();
    entry(missing)->m_ulKey = 0x7FF;
    MAT_st_TextureSlot* r = newSlot();
    // The failed request must still clear the slot, because TearDown releases the pointer that is
    // left in it.
    r->m_pstLowResTexture = reinterpret_cast<MAT_cl_Texture*>(8);  // anything: it is cleared
    EXPECT_FALSE(MAT_fn_bRequestSlotTexture(missing, r));
    LOA_fn_vFlush();
    EXPECT_EQ(r->m_pstLowResTexture, nullptr);
    EXPECT_FALSE(MAT_fn_bRequestSlotTexture(MAT_C_TextureTableSize, r));

    // A key of another record type is refused like a missing one, and that
    // record is never built or counted.
    kit::DbgCapture capture;
    const uint16_t other = MAT_fn_uwAllocSharedTexture();
    entry(other)->m_ulKey = 0x701;
    MAT_st_TextureSlot* o = newSlot();
    // The loader for lists is registered, so the refusal comes from the record's type and not from
    // a missing loader.
    EXPECT_FALSE(MAT_fn_bRequestSlotTexture(other, o));
    LOA_fn_vFlush();
    EXPECT_EQ(o->m_pstLowResTexture, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00000701 is a record of type 0x5313"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0x701)].m_pvAddress, nullptr);
}

}  // namespace
