// The text-buffer pool: which entry a request gets, when an entry handed
// out becomes free again, and the frame counter's wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_TextBufferPool.h"
#include "engine/rendering/driver/detail/GDRV_TextContext.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Requests glyph buffers from a zeroed text context and follows each entry's stamp, whose bit 0
// means in use and whose higher bits hold the frame of the request. GDRV_fn_pstFindTextBuffer sets
// the stamp, and GDRV_fn_vUpdateTextBufferPool advances the frame counter and clears the bit once
// the entry is old enough and nobody else holds its buffers. Tests stand in for a text by adding
// buffer references, and must drop them before TearDown, which compares the count of live device
// objects with the one from SetUp.
class TextPoolTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        std::memset(static_cast<void*>(&m_context), 0, sizeof m_context);
        m_live = d3d9_testing::LiveObjectCount();
    }
    void TearDown() override {
        // The pool goes before the driver does, so the live objects can be counted while the
        // device still exists.
        GDRV_fn_vReleaseTextBufferPool(&m_context);
        EXPECT_EQ(BAS_fn_ulGetCount(&m_context.m_stPool), 0u);
        EXPECT_EQ(d3d9_testing::LiveObjectCount(), m_live) << "the pool's buffers outlived it";
        DriverTest::TearDown();
    }
    uint32_t count() { return BAS_fn_ulGetCount(&m_context.m_stPool); }
    GDRV_st_TextBufferEntry* at(uint32_t i) { return BAS_fn_pGetElement(&m_context.m_stPool, i); }
    // Entries of these capacities, in use; entries move as the pool grows,
    // so tests hold indices.
    void add(std::initializer_list<uint16_t> glyphs) {
        for (uint16_t g : glyphs) GDRV_fn_pstFindTextBuffer(&m_context, g);
    }
    // Clears the in-use bit and keeps the frame bits, as if the update had freed the entry.
    void handBack(uint32_t i) { at(i)->m_uwStamp &= 0xFFFE; }
    GDRV_st_TextContext m_context;
    size_t m_live = 0;
};

TEST_F(TextPoolTest, ARequestTakesTheExactFreeEntryElseTheFirstLargerElseANewOne) {
    struct Case {
        const char* what;
        bool free10, free40;
        int expected;   // index of the entry returned; -1: a new one
    } const cases[] = {
        {"10 and 40 free give 10", true, true, 1},
        {"40 alone free gives 40", false, true, 2},
        {"none free adds a 10", false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GDRV_fn_vReleaseTextBufferPool(&m_context);
        add({60, 10, 40, 8});     // 60 stays in use: never handed out again
        // Entries sit at indices 0 to 3 with capacities 60, 10, 40 and 8. If in-use entries were
        // not skipped, 60 at index 0 would be the first larger one and would be returned instead
        // of 40.
        if (c.free10) handBack(1);
        if (c.free40) handBack(2);
        handBack(3);              // free but too small
        GDRV_st_TextBufferEntry* e = GDRV_fn_pstFindTextBuffer(&m_context, 10);
        ASSERT_NE(e, nullptr);
        // Measured from the present start of the array, because adding an entry may have moved it.
        const int index = int(e - at(0));
        if (c.expected >= 0) {
            EXPECT_EQ(index, c.expected);
            EXPECT_EQ(count(), 4u);
        } else {
            EXPECT_EQ(index, 4);
            EXPECT_EQ(e->m_uwCapacity, 10);
            // Each glyph takes 256 bytes of vertices and six indices, two triangles: 10 glyphs
            // give 2560 bytes and 60 indices.
            EXPECT_EQ(e->m_pstVertices->m_ulByteSize, 10u * 256);
            EXPECT_EQ(e->m_pstIndices->m_ulCount, 60u);
            EXPECT_EQ(e->m_pstVertices->m_uwRefCount, 1) << "the pool's reference";
            EXPECT_GE(m_context.m_stPool.m_ulCapacity, 4u + 16);
        }
        EXPECT_EQ(e->m_uwStamp & 1, 1) << "in use";
    }
}

TEST_F(TextPoolTest, TheSeventhUpdateFreesAReleasedEntryNotAHeldOne) {
    m_context.m_uwPoolFrame = 40;
    add({4, 5});
    GDRV_st_TextBufferEntry* released = at(0);
    GDRV_st_TextBufferEntry* held = at(1);
    // Frame 40 in the upper bits and the use bit below: 81.
    EXPECT_EQ(released->m_uwStamp, (40 << 1) | 1);
    // The text keeps the second entry's buffers.
    GDRV_fn_vAddBufferRef(held->m_pstVertices);
    GDRV_fn_vAddBufferRef(held->m_pstIndices);
    // The counter runs from 41 to 46 here, so the entry is at most 6 frames old and still counts
    // as in use; at 47 its age is 7.
    for (int update = 1; update <= 6; ++update) {
        GDRV_fn_vUpdateTextBufferPool(&m_context);
        EXPECT_EQ(released->m_uwStamp & 1, 1) << "after update " << update;
    }
    GDRV_fn_vUpdateTextBufferPool(&m_context);
    EXPECT_EQ(released->m_uwStamp & 1, 0) << "the seventh frees it";
    EXPECT_EQ(held->m_uwStamp & 1, 1) << "its buffers are still held";
    EXPECT_EQ(m_context.m_uwPoolFrame, 47);
    // The freed entry is reused, its buffers kept.
    GDRV_st_BufferHandle* vertices = released->m_pstVertices;
    // The capacity 4 matches exactly, so no entry is added and the pointers taken above stay
    // valid.
    EXPECT_EQ(GDRV_fn_pstFindTextBuffer(&m_context, 4), released);
    EXPECT_EQ(released->m_pstVertices, vertices);
    GDRV_fn_vReleaseVertexBuffer(held->m_pstVertices);
    GDRV_fn_vReleaseIndexBuffer(held->m_pstIndices);
}

TEST_F(TextPoolTest, TheCounterWrapsAfter0xFFFFClearingStampsButNotTheirUse) {
    m_context.m_uwPoolFrame = 0xFFFF;
    add({3});
    GDRV_st_TextBufferEntry* e = at(0);
    GDRV_st_BufferHandle* held = e->m_pstVertices;
    GDRV_fn_vAddBufferRef(held);   // a text holds it: the update must keep it
    GDRV_fn_vUpdateTextBufferPool(&m_context);
    EXPECT_EQ(m_context.m_uwPoolFrame, 0);
    // The counter went from 0xFFFF to 0, and the stamp's frame bits were cleared with it; the
    // remaining 1 is the use bit.
    EXPECT_EQ(e->m_uwStamp, 1);
    GDRV_fn_vUpdateTextBufferPool(&m_context);
    EXPECT_EQ(m_context.m_uwPoolFrame, 1);
    GDRV_fn_vReleaseVertexBuffer(held);
}

TEST_F(TextPoolTest, RequestsBeyondSixteenBitVerticesAreRefused) {
    EXPECT_EQ(GDRV_fn_pstFindTextBuffer(&m_context, 0), nullptr);
    EXPECT_EQ(GDRV_fn_pstFindTextBuffer(&m_context, 0x4000), nullptr);
    // A glyph is a quad of four vertices. 0x3FFF glyphs make 65532 vertices, which 16-bit indices
    // can reach; 0x4000 would make 65536, one past the highest index.
    EXPECT_NE(GDRV_fn_pstFindTextBuffer(&m_context, 0x3FFF), nullptr);
    // The two refused requests added no entry.
    EXPECT_EQ(count(), 1u);
}

}  // namespace
