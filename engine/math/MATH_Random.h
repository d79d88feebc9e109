#pragma once
// The table of random values that math's module start draws.
#include <atomic>
#include <cstdint>

constexpr uint32_t MATH_k_RandomCount = 2048;

// 2,048 floats from the C run-time generator scaled to 0.0 .. 1.0 inclusive,
// drawn again at each start from a time seed.
extern float MATH_g_afRandom[MATH_k_RandomCount];

// The table's shared position: a user takes entry (counter modulo 2,048) and
// advances the counter by one. Atomic because frame tasks draw on several
// threads.
extern std::atomic<uint32_t> MATH_g_ulRandomCounter;
inline float MATH_fn_fTakeRandom() {
    return MATH_g_afRandom[MATH_g_ulRandomCounter.fetch_add(1, std::memory_order_relaxed) % MATH_k_RandomCount];
}
