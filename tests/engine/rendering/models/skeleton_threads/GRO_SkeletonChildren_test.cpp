// The child iteration of skeletons run on several threads at once, as the
// frame tasks do: each thread walks its own iteration and sees its own
// children in ascending order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/rendering/models/detail/GRO_Skeleton.h"

namespace {

TEST(SkeletonChildren, EachThreadIteratesOnItsOwn) {
    // Nodes 0 and 1 are roots; node i >= 2 is a child of i % 2.
    constexpr uint8_t kNodes = 40;
    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(kNodes, 0, 0);
    std::memset(static_cast<void*>(s->pstNodes()), 0, kNodes * sizeof(GRO_st_SkeletonNode));
    s->pstNodes()[0].m_ucParent = GRO_C_NoNode;
    s->pstNodes()[1].m_ucParent = GRO_C_NoNode;
    for (uint8_t i = 2; i < kNodes; ++i) s->pstNodes()[i].m_ucParent = i % 2;

    std::atomic<int> wrong{0};
    auto walk = [&](uint8_t parent) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> got;
            for (uint8_t c = GRO_fn_ucFirstChild(s, parent); c != GRO_C_NoNode; c = GRO_fn_ucNextChild(s)) got.push_back(c);
            std::vector<uint8_t> want;
            for (uint8_t i = 2; i < kNodes; ++i)
                if (i % 2 == parent) want.push_back(i);
            if (got != want) ++wrong;
        }
    };
    std::thread a(walk, uint8_t(0)), b(walk, uint8_t(1)), c(walk, uint8_t(0));
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
    GRO_fn_vDestroySkeleton(s);
    EXPECT_EQ(GRO_g_ulLiveSkeletons, 0u);
}

}  // namespace
