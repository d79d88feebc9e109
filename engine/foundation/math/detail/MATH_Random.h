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

// A frame task's own draws. When frames run in fixed steps the scheduler
// gives each task a stream of its own, placed by the frame and the task, so
// that what a task draws does not depend on which tasks ran at the same time
// on other threads. Outside such a task (m_bActive 0) the shared position
// and state are used.
struct MATH_st_RandomStream {
    uint8_t m_bActive;
    uint32_t m_ulPosition;  // in the table
    uint32_t m_ulState17;   // of the 17-bit generator
};
extern thread_local MATH_st_RandomStream MATH_t_stRandomStream;
// Starts the calling thread's stream from a seed (the frame and the task);
// the same seed gives the same draws.
void MATH_fn_vBeginRandomStream(uint32_t ulSeed);
// The seed's bits mixed (the finaliser of a common 32-bit hash), so that
// neighbouring seeds start far apart: where a stream starts, and the seed a
// task gives the C run-time generator of its thread.
uint32_t MATH_fn_ulMixStreamSeed(uint32_t ulSeed);
void MATH_fn_vEndRandomStream();

inline float MATH_fn_fTakeRandom() {
    MATH_st_RandomStream& stream = MATH_t_stRandomStream;
    if (stream.m_bActive) return MATH_g_afRandom[stream.m_ulPosition++ % MATH_k_RandomCount];
    return MATH_g_afRandom[MATH_g_ulRandomCounter.fetch_add(1, std::memory_order_relaxed) % MATH_k_RandomCount];
}

// The engine's 17-bit generator: one state word shared by every user,
// x = (x * 3877 + 29573) & 0x1FFFF from the seed 42. A draw advances the
// state and uses the new value (0 .. 131071). Frame tasks draw on several
// threads, so the step is one atomic exchange: every draw gets a distinct
// state of the sequence, and one thread alone sees the formula's sequence.
constexpr uint32_t MATH_k_Random17Seed = 42;
constexpr uint32_t MATH_k_Random17Max = 0x1FFFF;
extern std::atomic<uint32_t> MATH_k_Random17;

inline uint32_t MATH_fn_ulRandom17Step(uint32_t x) { return (x * 3877u + 29573u) & MATH_k_Random17Max; }
// Advances the generator and returns the new value.
uint32_t MATH_fn_ulNextRandom17();
// Sets the state word (42 restarts the sequence).
void MATH_fn_vSeedRandom17(uint32_t ulState);
// One draw mapped into [a, b): a + (b - a) * x * 7.629453e-6.
float MATH_fn_fRandomRange(float a, float b);
