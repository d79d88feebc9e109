// Clocks (real and fake) and the C run-time random generator.
#include "platform/kernel/detail/kernel.h"
#include "platform/kernel/kernel_testing.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// The real clocks all read CLOCK_MONOTONIC in nanoseconds: the time-stamp
// counter and the performance counter then run at the same, exactly known
// rate, and timeGetTime agrees with both.
constexpr int64_t kRealFrequency = 1000000000;

// Seconds are widened to 64 bits before the multiplication, so 2 s and 5 ns give 2000000005.
uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Both rates are ticks per second. The lock covers the fields here; whether the fake clock is in
// use is kept apart in g_fakeOn, so that reading the real clocks takes no mutex.
struct FakeClock {
    std::mutex lock;
    uint64_t tsc = 0;
    uint64_t tscRate = 3000000000ull;
    int64_t counter = 0;
    int64_t frequency = 3000000000ll;
    DWORD ms = 0;
    // Fractions carried by AdvanceClock.
    double tscFraction = 0, counterFraction = 0, msFraction = 0;
};

std::atomic<bool> g_fakeOn{false};

// Allocated on first use and never deleted, so the clock can still be read while static objects
// are being destroyed.
FakeClock& Fake() {
    static FakeClock* clock = new FakeClock;
    return *clock;
}

// Adds seconds x rate to value, keeping the fraction below one unit.
template <class T>
void Advance(T& value, double& fraction, double units) {
    // With 0.4 carried and 2.7 new units the sum is 3.1: value grows by 3 and about 0.1 is
    // carried. Without the carry, many small steps would each lose their fraction.
    double whole = std::floor(units + fraction);
    fraction = units + fraction - whole;
    value = static_cast<T>(value + static_cast<T>(whole));
}

// Each thread has its own sequence, starting as if seeded with 1; CRT_srand affects the calling
// thread alone.
thread_local uint32_t t_randSeed = 1;

}  // namespace

uint64_t ReadTimeStampCounter() {
    if (g_fakeOn.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(Fake().lock);
        return Fake().tsc;
    }
    return MonotonicNanoseconds();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    if (g_fakeOn.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(Fake().lock);
        lpPerformanceCount->QuadPart = Fake().counter;
    } else {
        lpPerformanceCount->QuadPart = static_cast<int64_t>(MonotonicNanoseconds());
    }
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    if (g_fakeOn.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(Fake().lock);
        lpFrequency->QuadPart = Fake().frequency;
    } else {
        lpFrequency->QuadPart = kRealFrequency;
    }
    return TRUE;
}

DWORD timeGetTime() {
    if (g_fakeOn.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(Fake().lock);
        return Fake().ms;
    }
    // The cast keeps the low 32 bits, so the result wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000ull);
}

int CRT_rand() {
    // Unsigned arithmetic wraps modulo 2^32. From seed 1 the new state is 2745024, and bits 16 to
    // 30 of it give 41.
    t_randSeed = t_randSeed * 214013u + 2531011u;
    return static_cast<int>((t_randSeed >> 16) & 0x7FFFu);
}

void CRT_srand(unsigned int seed) { t_randSeed = seed; }

unsigned int CRT_randstate() { return t_randSeed; }

namespace kernel_testing {

// Each switch to on restarts the clocks at zero with the default rates, even if the fake clock was
// already on. Switching off leaves the fake values as they are.
void UseFakeClock(bool on) {
    if (on) {
        FakeClock& f = Fake();
        std::lock_guard<std::mutex> lock(f.lock);
        f.tsc = 0;
        f.tscRate = 3000000000ull;
        f.counter = 0;
        f.frequency = 3000000000ll;
        f.ms = 0;
        f.tscFraction = f.counterFraction = f.msFraction = 0;
    }
    g_fakeOn.store(on, std::memory_order_release);
}

bool IsFakeClockOn() { return g_fakeOn.load(std::memory_order_acquire); }

// The body sees the clock as f with its lock held, so it must not call anything that takes the
// same lock. A body with a top-level comma needs its own parentheses to stay one macro argument.
#define KERNEL_FAKE_SET(body)                     \
    do {                                          \
        FakeClock& f = Fake();                    \
        std::lock_guard<std::mutex> lock(f.lock); \
        body;                                     \
    } while (0)

void SetTimeStampCounter(uint64_t ticks) { KERNEL_FAKE_SET((f.tsc = ticks, f.tscFraction = 0)); }
void AdvanceTimeStampCounter(uint64_t ticks) { KERNEL_FAKE_SET(f.tsc += ticks); }
void SetPerformanceCounter(int64_t count) { KERNEL_FAKE_SET((f.counter = count, f.counterFraction = 0)); }
void SetPerformanceFrequency(int64_t perSecond) { KERNEL_FAKE_SET(f.frequency = perSecond); }
void SetTimeGetTime(DWORD milliseconds) { KERNEL_FAKE_SET((f.ms = milliseconds, f.msFraction = 0)); }
void AdvanceTimeGetTime(DWORD milliseconds) { KERNEL_FAKE_SET(f.ms += milliseconds); }
void SetTimeStampRate(uint64_t ticksPerSecond) { KERNEL_FAKE_SET(f.tscRate = ticksPerSecond); }

// Moves the three clocks by the same interval under one lock. Two calls with 0.0078125 s give 7 ms
// (0.8125 carried), then 8 ms more.
void AdvanceClock(double seconds) {
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0)) return;  // the clock only moves forward
    KERNEL_FAKE_SET({
        Advance(f.tsc, f.tscFraction, seconds * static_cast<double>(f.tscRate));
        Advance(f.counter, f.counterFraction, seconds * static_cast<double>(f.frequency));
        Advance(f.ms, f.msFraction, seconds * 1000.0);
    });
}

#undef KERNEL_FAKE_SET

}  // namespace kernel_testing
