// A frame task's own random draws: the same seed gives the same draws, and
// draws made meanwhile elsewhere, on this thread outside the stream or on
// another thread, change nothing in them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/foundation/math/detail/MATH_Random.h"

namespace {

struct Draws {
    std::vector<float> table;
    std::vector<uint32_t> generator;
    bool operator==(const Draws&) const = default;
};

Draws DrawFromStream(uint32_t seed) {
    MATH_fn_vBeginRandomStream(seed);
    Draws d;
    for (int i = 0; i < 6; ++i) {
        d.table.push_back(MATH_fn_fTakeRandom());
        d.generator.push_back(MATH_fn_ulNextRandom17());
    }
    MATH_fn_vEndRandomStream();
    return d;
}

class RandomStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < MATH_k_RandomCount; ++i) MATH_g_afRandom[i] = float(i) / float(MATH_k_RandomCount);
    }
    void TearDown() override { MATH_fn_vEndRandomStream(); }
};

TEST_F(RandomStreamTest, TheSameSeedDrawsTheSameWhateverIsDrawnElsewhere) {
    const Draws first = DrawFromStream(123 * 64 + 17);
    // Shared draws, here and on another thread, between the two streams.
    const uint32_t counter = MATH_g_ulRandomCounter.load();
    const uint32_t state = MATH_k_Random17.load();
    MATH_fn_fTakeRandom();
    MATH_fn_ulNextRandom17();
    std::thread other([] {
        for (int i = 0; i < 1000; ++i) {
            MATH_fn_fTakeRandom();
            MATH_fn_ulNextRandom17();
        }
    });
    other.join();
    EXPECT_EQ(MATH_g_ulRandomCounter.load(), counter + 1001) << "outside a stream the shared position is used";
    EXPECT_NE(MATH_k_Random17.load(), state);
    EXPECT_EQ(DrawFromStream(123 * 64 + 17), first);

    // A stream leaves the shared position and state alone.
    const uint32_t counterBefore = MATH_g_ulRandomCounter.load();
    const uint32_t stateBefore = MATH_k_Random17.load();
    DrawFromStream(5);
    EXPECT_EQ(MATH_g_ulRandomCounter.load(), counterBefore);
    EXPECT_EQ(MATH_k_Random17.load(), stateBefore);
}

// Neighbouring seeds (the next task, the next frame) start far apart, and the
// 17-bit generator steps by its formula inside a stream too.
TEST_F(RandomStreamTest, NeighbouringSeedsDrawDifferently) {
    const Draws a = DrawFromStream(64), b = DrawFromStream(65), c = DrawFromStream(128);
    EXPECT_NE(a.table, b.table);
    EXPECT_NE(a.table, c.table);
    EXPECT_NE(a.generator, b.generator);
    for (const Draws* d : {&a, &b, &c})
        for (size_t i = 1; i < d->generator.size(); ++i)
            EXPECT_EQ(d->generator[i], MATH_fn_ulRandom17Step(d->generator[i - 1]));
}

// Each thread has its own stream: two threads on the same seed at once draw
// the same, however their draws interleave.
TEST_F(RandomStreamTest, StreamsOfTwoThreadsDoNotMeet) {
    const Draws alone = DrawFromStream(999);
    std::vector<Draws> seen(2);
    std::thread t0([&] { for (int k = 0; k < 200; ++k) seen[0] = DrawFromStream(999); });
    std::thread t1([&] { for (int k = 0; k < 200; ++k) seen[1] = DrawFromStream(999); });
    t0.join();
    t1.join();
    EXPECT_EQ(seen[0], alone);
    EXPECT_EQ(seen[1], alone);
}

}  // namespace
