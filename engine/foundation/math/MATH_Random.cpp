/*
 * Draws 17-bit pseudo-random numbers from one of two states: a per-thread stream between its begin
 * and end calls, or an atomic state shared by threads without an active stream. The float range
 * maps such a draw linearly between two bounds.
 */
#include "engine/foundation/math/detail/MATH_Random.h"

#include <cmath>

float MATH_g_afRandom[MATH_k_RandomCount];
std::atomic<uint32_t> MATH_g_ulRandomCounter{0};

std::atomic<uint32_t> MATH_k_Random17{MATH_k_Random17Seed};

thread_local MATH_st_RandomStream MATH_t_stRandomStream{};

uint32_t MATH_fn_ulMixStreamSeed(uint32_t ulSeed) {
    uint32_t h = ulSeed;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Bits 11 to 27 of the hash become the state, so an equal seed repeats the same draws on this
// thread.
void MATH_fn_vBeginRandomStream(uint32_t ulSeed) {
    const uint32_t h = MATH_fn_ulMixStreamSeed(ulSeed);
    MATH_t_stRandomStream = MATH_st_RandomStream{1, h % MATH_k_RandomCount, (h >> 11) & MATH_k_Random17Max};
}

void MATH_fn_vEndRandomStream() { MATH_t_stRandomStream.m_bActive = 0; }

uint32_t MATH_fn_ulNextRandom17() {
    MATH_st_RandomStream& stream = MATH_t_stRandomStream;
    if (stream.m_bActive) return stream.m_ulState17 = MATH_fn_ulRandom17Step(stream.m_ulState17);
    // A failed exchange reloads x, and next is stepped again from it, so no two threads take the
    // same step.
    uint32_t x = MATH_k_Random17.load(std::memory_order_relaxed);
    uint32_t next = MATH_fn_ulRandom17Step(x);
    while (!MATH_k_Random17.compare_exchange_weak(x, next, std::memory_order_relaxed)) next = MATH_fn_ulRandom17Step(x);
    return next;
}

void MATH_fn_vSeedRandom17(uint32_t ulState) { MATH_k_Random17.store(ulState & MATH_k_Random17Max, std::memory_order_relaxed); }

float MATH_fn_fRandomRange(float a, float b) {
    const float r = a + (b - a) * static_cast<float>(MATH_fn_ulNextRandom17()) * 7.629453e-6f;
    // Float rounding takes the largest draw onto b itself (-1 + 2 x 131071 x
    // the factor is 1.0f): the range stays open at b.
    return r == b && a != b ? std::nextafter(b, a) : r;
}
