/*
 * Checks that a cache entry adds up the sizes of its two buffers, takes its kind from the
 * renderer's 3D predicate and starts afresh on Init, with a predicate of its own swapped into the
 * global services.
 */
#include <gtest/gtest.h>

#include "sound/core/detail/SNDbuffercache.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Stand-ins for the renderer's buffers: the first byte says 3D.
struct FakeBuffer {
    bool b3D;
};

bool is3D(const DSBufferEx* p) { return reinterpret_cast<const FakeBuffer*>(p)->b3D; }

TEST(BufferCacheEntry, KindsAndSizes) {
    SND_st_CoreServices stServices = SND_g_stCoreServices;
    stServices.m_pfnIsBuffer3D = &is3D;
    // The fake predicate has to be in place before the first entry is built: one that expects a
    // real DSBufferEx would read past the one-byte FakeBuffer.
    servicekit::Scoped<SND_st_CoreServices> oScoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, stServices);
    FakeBuffer st2D{false}, st3D{true};
    auto* p2D = reinterpret_cast<DSBufferEx*>(&st2D);
    auto* p3D = reinterpret_cast<DSBufferEx*>(&st3D);
    int lData = 0;

    struct Case {
        DSBufferEx* first;
        DSBufferEx* second;
        uint32_t kind;
    };
    const Case cases[] = {
        {nullptr, nullptr, SND_k_ulBufferKind2D}, {p2D, nullptr, SND_k_ulBufferKind2D},
        {p3D, nullptr, SND_k_ulBufferKind3D},     {p2D, p3D, SND_k_ulBufferKind3D},
        {nullptr, p3D, SND_k_ulBufferKind3D},     {p2D, p2D, SND_k_ulBufferKind2D},
    };
    for (const Case& c : cases) {
        // is3D reads through its pointer, so the rows with a null need the entry to test for null
        // before it asks.
        SND_DSBufferCacheEntry oEntry(0, &lData, c.first, 100, c.second, 0);
        EXPECT_EQ(oEntry.GetKind(), c.kind);
    }

    SND_DSBufferCacheEntry oEntry(7, &lData, p2D, 1000, nullptr, 0);
    EXPECT_EQ(oEntry.m_ulSize, 1000u);
    EXPECT_EQ(oEntry.IsInUse(), 0u);
    EXPECT_EQ(oEntry.m_ulStamp, 0u);
    EXPECT_EQ(oEntry.IsKept(), 7u);
    oEntry.m_ulInUse = 1;
    oEntry.m_ulStamp = 9;
    // Reusing an entry clears the two marks set just above; the size is the sum, 4000 + 12000 =
    // 16000.
    oEntry.Init(0xFFFFFFFF, &lData, p2D, 4000, p3D, 12000);
    EXPECT_EQ(oEntry.m_ulSize, 16000u);
    EXPECT_EQ(oEntry.IsInUse(), 0u);
    EXPECT_EQ(oEntry.m_ulStamp, 0u);
    EXPECT_EQ(oEntry.IsKept(), 0xFFFFFFFFu);
    EXPECT_EQ(oEntry.m_pvSoundData, &lData);
}

}  // namespace
