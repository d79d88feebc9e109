// The kernel layer: locks, waits, threads, clocks and the test side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/kernel/detail/kernel.h"
#include "platform/kernel/kernel_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Closes a handle at the end of a scope.
struct Handle {
    // Null stands for "nothing to close", so the result of a failed create can be wrapped first
    // and checked afterwards through this field.
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    // Lets a Handle stand wherever a HANDLE is wanted, in calls and in the arrays given to
    // WaitForMultipleObjects. It lends the handle and keeps the duty to close it.
    operator HANDLE() const { return h; }
    // A copy would close the same handle a second time at the end of its own scope.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Runs a lambda on a kernel thread; the handle waits for its end.
template <class F>
HANDLE Start(F* f, DWORD flags = 0, DWORD* id = nullptr) {
    // CreateThread takes a plain function and one pointer, so a lambda without captures gets the
    // address of the caller's callable, casts it back and runs it. The callable is not copied: it
    // has to stay alive until the thread has finished with it.
    return CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, f, flags, id);
}

// Answers what WaitForSingleObject gives on another thread (so that the
// caller's own ownership does not count).
DWORD WaitElsewhere(HANDLE h, DWORD ms) {
    DWORD result = 0;
    // Mutex ownership belongs to a thread and is recursive, so a probe from the calling thread
    // would succeed on a mutex that the caller holds. A new thread for each probe starts with no
    // ownership.
    std::thread t([&] {
        result = WaitForSingleObject(h, ms);
        // Both results make this short-lived thread the owner. Without the release its end would
        // abandon the mutex, and the next wait would report WAIT_ABANDONED because of the probe
        // itself. A probe that gets WAIT_ABANDONED therefore also uses up that report.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(h);
    });
    // The join comes before the read of result, which is a plain variable written by the other
    // thread.
    t.join();
    return result;
}

// ---- Mutexes -------------------------------------------------------------------

TEST(KernelMutex, IsRecursiveForItsOwnerAndFreeAfterTheLastRelease) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_NE(m.h, nullptr);
    // Two waits by one thread make two levels of ownership. The first release leaves one level, so
    // another thread still times out; the second leaves none and the probe gets in.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_TIMEOUT) << "one level still held";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_OBJECT_0);

    // Clears the error code so that the ERROR_NOT_OWNER checked below must come from this
    // ReleaseMutex.
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m)) << "not owned any more";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(KernelMutex, InitialOwnerHoldsItAndOthersCannotReleaseIt) {
    Handle m(CreateMutexA(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_TIMEOUT);
    // Starts as TRUE, so the FALSE expected below can only have been stored by the call on the
    // other thread.
    BOOL released = TRUE;
    std::thread([&] { released = ReleaseMutex(m); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_OBJECT_0);
}

TEST(KernelMutex, NamedMutexesAreRefused) {
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\lock"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(KernelMutex, OwnerEndingWhileHoldingItAbandonsItToTheNextWaiter) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    // Returns with two levels held and no release, so it is the end of the thread that has to give
    // the mutex up.
    auto hold = [&]() -> DWORD {
        WaitForSingleObject(m, INFINITE);
        WaitForSingleObject(m, INFINITE);  // twice: the whole recursion goes
        return 7;
    };
    Handle t(Start(&hold));
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);

    // WAIT_ABANDONED is a successful wait: it reports the lost owner and makes the caller the new
    // one. That is why the probe after it times out and a release has to follow.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_TIMEOUT) << "the abandoned wait owns the mutex";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(ReleaseMutex(m));
}

// A thread keeps track of every mutex it holds, whatever the order it takes
// and gives them up in: at its end exactly the ones still held are abandoned.
TEST(KernelMutex, OnlyTheMutexesStillHeldAtTheEndAreAbandoned) {
    Handle a(CreateMutexA(nullptr, FALSE, nullptr));
    Handle b(CreateMutexA(nullptr, TRUE, nullptr));  // made owned by this thread
    Handle c(CreateMutexA(nullptr, FALSE, nullptr));
    Handle d(CreateMutexA(nullptr, FALSE, nullptr));
    Handle e(CreateMutexA(nullptr, FALSE, nullptr));
    // The thread below waits for b without a time limit while this thread waits for it to end, so
    // keeping b here would leave both blocked for ever.
    ASSERT_TRUE(ReleaseMutex(b));
    // Levels taken and given back: a 2 and 2, b 1 and 0, c 2 and 1, d 1 and 1, e 2 and 2. That
    // leaves b and c with one level each when the thread ends, and these are the two expected as
    // abandoned below.
    auto hold = [&]() -> DWORD {
        for (HANDLE h : {a.h, b.h, c.h, d.h, e.h}) WaitForSingleObject(h, INFINITE);
        WaitForSingleObject(c, INFINITE);  // c twice: one release leaves it held
        HANDLE ab[2] = {a, e};
        // A wait for all on mutexes the thread already owns adds one level to each, so a and e
        // need two releases below just as if they had been taken by single waits.
        WaitForMultipleObjects(2, ab, TRUE, INFINITE);  // a and e a second time
        ReleaseMutex(a);  // first taken: the far end of the list
        ReleaseMutex(a);
        ReleaseMutex(d);  // from the middle
        ReleaseMutex(c);
        ReleaseMutex(e);  // the latest taken
        ReleaseMutex(e);
        return 0;
    };
    Handle t(Start(&hold));
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);

    const struct {
        HANDLE h;
        DWORD expected;
    } cases[] = {{a, WAIT_OBJECT_0}, {b, WAIT_ABANDONED}, {c, WAIT_ABANDONED}, {d, WAIT_OBJECT_0}, {e, WAIT_OBJECT_0}};
    for (const auto& k : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case: 0 for a up to 4 for e.
        EXPECT_EQ(WaitForSingleObject(k.h, 0), k.expected) << "mutex " << (&k - cases);
        EXPECT_TRUE(ReleaseMutex(k.h));
        // The second release must fail for the abandoned mutexes too: their new owner starts with
        // one level, whatever the ended thread had left.
        EXPECT_FALSE(ReleaseMutex(k.h)) << "released once only";
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }
}

TEST(KernelMutex, WaiterBlockedOnTheMutexIsWokenWithAbandoned) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    Handle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle finish(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // A thread not started by CreateThread ends holding it.
    std::thread owner([&] {
        WaitForSingleObject(m, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(finish, INFINITE);
    });
    // The waiter may start only when the owner surely has the mutex. Otherwise the waiter could
    // take it first and see an ordinary WAIT_OBJECT_0.
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    DWORD result = 0;
    std::thread waiter([&] {
        result = WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
    });
    // Nothing holds the owner back from here on. The waiter may already be blocked or may reach
    // the mutex after the owner's end; the expected result is the same, since the abandonment is
    // kept for the next one to take it.
    SetEvent(finish);
    owner.join();
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
}

TEST(KernelMutex, WaitAnyReportsAbandonedWithItsIndex) {
    Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    // The temporary thread takes the mutex and ends with it. Joining it makes sure the abandonment
    // has happened before the wait below, which has a time limit of zero.
    std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();
    HANDLE both[2] = {e, m};
    // The event at index 0 is unset, so the mutex at index 1 ends the wait. The index is added to
    // WAIT_ABANDONED_0 instead of WAIT_OBJECT_0, and the wait owns the mutex, hence the release.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(KernelMutex, ExcludesUnderContention) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    // A plain int on purpose: if two threads were ever inside together, increments could be lost
    // and the total would miss 4 * 2000 = 8000.
    int counter = 0;  // guarded by m only
    auto body = [&]() -> DWORD {
        for (int i = 0; i < 2000; ++i) {
            if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
            ++counter;
            ReleaseMutex(m);
        }
        return 0;
    };
    // Raw handles, because the wait on several needs them side by side in an array; the loop below
    // closes each one.
    HANDLE threads[4];
    for (HANDLE& t : threads) t = Start(&body);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE t : threads) {
        // Preset to a value the body does not return, so a GetExitCodeThread that stored nothing
        // would not pass as 0.
        DWORD code = 9;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(t);
    }
    EXPECT_EQ(counter, 8000);
}

TEST(KernelMutex, ClosedWhileHeldStaysForItsOwnerAndGoesWhenItsThreadEnds) {
    // Owning holds no reference: the last close while the mutex is held must
    // leave it to its owner, whose end lets it go, and its memory must not
    // come back as a mutex that is still owned or abandoned.
    const size_t before = kernel_testing::LiveObjectCount();
    // Held raw because the test closes it itself halfway through; a Handle would close it again at
    // the end of the scope.
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    Handle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle closed(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread owner([&] {
        WaitForSingleObject(m, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(closed, INFINITE);
        // The thread still owns the mutex, but a release needs a handle that names it and the last
        // one is closed. From here only the end of the thread can give the mutex up.
        EXPECT_FALSE(ReleaseMutex(m)) << "the handle is gone";
    });
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(m));
    // The three are the mutex and the two events. Once the owner has ended, the count drops to the
    // two events, which shows that the mutex went then and not at the close.
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before + 3) << "kept for its owner";
    SetEvent(closed);
    owner.join();
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before + 2);

    // Each mutex is closed at the end of its turn, so the rounds give freed memory several chances
    // to come back. The probe checks the state as another thread sees it, the direct wait as this
    // one does.
    for (int i = 0; i < 4; ++i) {
        Handle fresh(CreateMutexA(nullptr, FALSE, nullptr));
        EXPECT_EQ(WaitElsewhere(fresh, 0), WAIT_OBJECT_0) << "neither owned nor abandoned";
        EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(fresh));
    }
}

TEST(KernelMutex, ManyThreadsTakingItOverAndOverLoseNoWake) {
    // Short holds taken back at once by the same thread, with some longer
    // ones that make the others sleep: waiters spin, sleep and are woken in
    // every order, and each thread still gets its turns.
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    long counter = 0;  // guarded by m only
    const int threads = 8;
    const int rounds = 3000;
    auto body = [&](int index) {
        for (int i = 0; i < rounds; ++i) {
            // ASSERT_EQ returns from the enclosing function, which must return void; here that is
            // the lambda, so a failing thread stops its own rounds and the total comes out short.
            ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
            ++counter;
            // Adding the index shifts the long holds of each thread to other rounds: thread 0
            // sleeps at i = 0, 500, 1000 and so on, thread 3 at i = 497, 997 and so on. Each
            // thread makes six of them in 3000 rounds.
            if ((i + index) % 500 == 0) Sleep(1);
            ASSERT_TRUE(ReleaseMutex(m));
        }
    };
    std::vector<std::thread> all;
    for (int i = 0; i < threads; ++i) all.emplace_back(body, i);
    for (auto& t : all) t.join();
    EXPECT_EQ(counter, long(threads) * rounds);
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_OBJECT_0);
}

TEST(KernelMutex, ClosedUnderASleepingWaiterItIsAbandonedToItAndGoesWithIt) {
    // The only handle goes while one thread holds the mutex and another
    // sleeps on it: the sleeper's reference keeps it, the holder's end hands
    // it over as abandoned, and the sleeper, now owning a mutex nobody can
    // name, lets it go when its own thread ends.
    const size_t before = kernel_testing::LiveObjectCount();
    // Not wrapped in a Handle, since the close under the sleeper is the step being tested.
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    Handle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle closed(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        WaitForSingleObject(m, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(closed, INFINITE);
    });
    // The sleeper is started after the holder has the mutex, so it cannot take it first and must
    // wait for the holder's end.
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    DWORD result = 0;
    BOOL released = TRUE;
    std::thread sleeper([&] {
        result = WaitForSingleObject(m, INFINITE);
        released = ReleaseMutex(m);
    });
    Sleep(50);  // long past its spin: asleep
    EXPECT_TRUE(CloseHandle(m));
    // Set only after the close, so that the holder's end is sure to find the mutex without a
    // handle.
    SetEvent(closed);
    holder.join();
    sleeper.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
    EXPECT_FALSE(released) << "the handle is gone";
    // The two objects left are the events. The mutex outlived its handle, its first owner and the
    // sleeper's wait, and was let go at the end of the sleeper's thread.
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before + 2) << "the mutex went with its last owner";
}

TEST(KernelMutex, AReleaseIsDoneWithTheMutexBeforeItsNextOwnerClosesIt) {
    // Threads asleep or spinning on a mutex take it in turn and give it up;
    // the last one closes its only handle and at once makes a mutex of the
    // memory the close frees, while the thread before it may still be
    // returning from its release. The others call nothing of the layer until
    // the round is over (not even their thread's end), so a release that
    // still read the mutex once it had let it go races with the new one.
    const size_t before = kernel_testing::LiveObjectCount();
    const int rounds = 60;
    const int takers = 4;
    for (int round = 0; round < rounds; ++round) {
        // Created owned by this thread, so the takers pile up on it until the release further down
        // lets the first one in.
        HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
        ASSERT_NE(m, nullptr);
        int taken = 0;  // guarded by m
        std::atomic<bool> remade{false};
        std::atomic<bool> over{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < takers; ++i)
            threads.emplace_back([&] {
                EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
                // Must be worked out before the release, while the mutex still guards the counter.
                // The counter reaches 4 once, so one taker is the last, and by then the other
                // three have all come through their waits and none still needs the handle.
                const bool last = ++taken == takers;
                EXPECT_TRUE(ReleaseMutex(m));
                if (last) {
                    EXPECT_TRUE(CloseHandle(m));
                    HANDLE fresh = CreateMutexA(nullptr, FALSE, nullptr);
                    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
                    EXPECT_TRUE(ReleaseMutex(fresh));
                    EXPECT_TRUE(CloseHandle(fresh));
                    // Set after the new mutex has been made, used and closed, so the main thread
                    // lets the others go on only when the chance of a clash is past.
                    remade = true;
                }
                while (!over.load()) std::this_thread::yield();
            });
        // In the odd rounds the mutex is released right after the threads are made, so they meet
        // it while starting or spinning.
        if (round % 2 == 0) Sleep(1);  // every other round the takers are asleep
        EXPECT_TRUE(ReleaseMutex(m));
        while (!remade.load()) std::this_thread::yield();
        // The takers loop on this flag rather than on an event, because an event would be a call
        // into the layer.
        over = true;
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before) << "each mutex went once";
}

TEST(KernelMutex, WaitsOnSeveralObjectsAreWokenWhenTheMutexIsGivenUp) {
    // Single waits hand the mutex over among themselves without waking
    // anyone when one of them spins; waits on several objects sleeping on the
    // same mutex (any of an unset event and the mutex, all of the mutex and a
    // set event) must still be woken by every release that lets them in.
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    Handle unset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle set(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    long counter = 0;  // guarded by m only
    std::atomic<int> failures{0};
    const int rounds = 400;
    // The limit of 5000 ms, here and in the two waits below, turns a lost wake into a counted
    // failure instead of a test that never ends.
    auto single = [&] { return WaitForSingleObject(m, 5000) == WAIT_OBJECT_0; };
    // The event at index 0 is not set during the test, so the only good answer is index 1, which
    // also means that the caller owns the mutex.
    auto any = [&] {
        HANDLE h[2] = {unset, m};
        return WaitForMultipleObjects(2, h, FALSE, 5000) == WAIT_OBJECT_0 + 1;
    };
    // The event is manual-reset and stays set, so it takes no part in the competition: the mutex
    // alone decides when this wait is met.
    auto all = [&] {
        HANDLE h[2] = {m, set};
        return WaitForMultipleObjects(2, h, TRUE, 5000) == WAIT_OBJECT_0;
    };
    // Takes the kind of wait as a parameter, so the three kinds share the same rounds, the same
    // counter and the same mutex.
    auto body = [&](auto wait, int index) {
        for (int i = 0; i < rounds; ++i) {
            if (!wait()) {
                // A wait that failed gave no ownership, so the thread leaves without touching the
                // counter or releasing.
                ++failures;
                return;
            }
            ++counter;
            if ((i + index) % 50 == 0) Sleep(1);  // long enough for the others to sleep
            ReleaseMutex(m);
        }
    };
    std::vector<std::thread> threads;
    // Two threads of each kind make six. The indexes 0, 1, 10, 11, 20 and 21 are all different
    // modulo 50, so their long holds fall in different rounds.
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back(body, single, i);
        threads.emplace_back(body, any, i + 10);
        threads.emplace_back(body, all, i + 20);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Six threads with 400 rounds each give 2400.
    EXPECT_EQ(counter, 6L * rounds);
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_OBJECT_0);
}

// ---- Events, semaphores and waits ---------------------------------------------------

TEST(KernelSemaphore, HandsEveryPostToExactlyOneConsumer) {
    // The maximum is the largest LONG, so no post in this test can be refused for being too many.
    Handle items(CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr));
    std::atomic<int> taken{0};
    // A consumer has no stop signal: it ends when 200 ms pass without a count to take. The counts
    // still there after the last post are used up before that can happen.
    auto consume = [&]() -> DWORD {
        while (WaitForSingleObject(items, 200) == WAIT_OBJECT_0) ++taken;
        return 0;
    };
    HANDLE consumers[3];
    for (HANDLE& t : consumers) t = Start(&consume);
    int posted = 0;
    for (int i = 0; i < 500; ++i) {
        // Posts 1, 2 and 3 counts in turn, so that one release may have to let in several
        // consumers. 500 posts are 166 full turns of 6 plus 1 and 2, which makes 999 counts.
        ReleaseSemaphore(items, 1 + i % 3, nullptr);
        posted += 1 + i % 3;
    }
    EXPECT_EQ(WaitForMultipleObjects(3, consumers, TRUE, 10000), WAIT_OBJECT_0);
    for (HANDLE t : consumers) CloseHandle(t);
    EXPECT_EQ(taken.load(), posted);
}

TEST(KernelEvent, ManualStaysSetAutoResetReleasesOneWait) {
    Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle automatic(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual));
    // Two waits in a row succeed because a manual-reset event is not used up by a wait; it takes
    // ResetEvent to make the next one time out.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0) << "created set";
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

TEST(KernelEvent, AutoResetWakesExactlyOneOfTwoWaiters) {
    Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    auto wait = [&] {
        if (WaitForSingleObject(e, 300) == WAIT_OBJECT_0) ++woken;
    };
    std::thread a(wait), b(wait);
    // Gives both threads time to begin their waits. The one that is not woken ends through its
    // limit of 300 ms, so both joins return.
    Sleep(20);
    SetEvent(e);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(KernelSemaphore, CountsAndMaximum) {
    // Starts at 2 of at most 3. Two waits bring the count to 0 and the third times out; the
    // release of 3 then reports 0 as the previous count and fills the semaphore.
    Handle s(CreateSemaphoreA(nullptr, 2, 3, nullptr));
    ASSERT_NE(s.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    // A release that would pass the maximum is refused as a whole: the count stays 3, as the three
    // waits and the time-out further down show.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)) << "past the maximum";
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

    // A negative start, a start above the maximum and a maximum of zero.
    struct Bad {
        LONG initial, maximum;
    } bad[] = {{-1, 3}, {4, 3}, {0, 0}};
    for (auto b : bad) {
        EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(KernelWait, WaitAnyTakesTheLowestSignalledIndexOnly) {
    Handle s0(CreateSemaphoreA(nullptr, 0, 10, nullptr));
    Handle s1(CreateSemaphoreA(nullptr, 1, 10, nullptr));
    Handle s2(CreateSemaphoreA(nullptr, 1, 10, nullptr));
    HANDLE h[3] = {s0, s1, s2};
    // s0 is empty, so s1 at index 1 wins although s2 is ready as well. The second call answers 2,
    // which shows that the first one took nothing from s2; after it all three are empty.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_TIMEOUT);
}

TEST(KernelWait, WaitAllTakesNothingUntilEverythingIsSignalled) {
    Handle s(CreateSemaphoreA(nullptr, 1, 10, nullptr));
    Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE h[2] = {s, e};
    auto start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 30), WAIT_TIMEOUT);
    // The semaphore was ready from the start, but the event was not, so the wait has to last its
    // full time.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    LONG previous = -1;
    // Reads the count by way of the previous value and adds one, so the semaphore stands at 2. The
    // wait for all below takes one, and the next release reports 1.
    ReleaseSemaphore(s, 1, &previous);
    EXPECT_EQ(previous, 1) << "the timed-out wait took no count";

    std::thread setter([&] {
        // The pause lets the main thread get into its wait first, so that the signal has to wake
        // it.
        Sleep(10);
        SetEvent(e);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 2000), WAIT_OBJECT_0);
    setter.join();
    ReleaseSemaphore(s, 1, &previous);
    EXPECT_EQ(previous, 1) << "one count taken by the wait";
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "the auto-reset event was taken";
}

TEST(KernelWait, WaitAnyWakesOnALaterSignal) {
    Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE h[2] = {a, b};
    std::thread setter([&] {
        Sleep(10);
        SetEvent(b);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    setter.join();
}

TEST(KernelWait, BadArgumentsFail) {
    Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[2] = {e, e};
    // Waiting for all needs different handles, so a repeat is an error even though the event is
    // set.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "wait any accepts repeats";
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    // A made-up value that no create call in this test returned: it must be refused with an error
    // and not be followed as a pointer.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t(0x7FF0)), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

// The two low bits of a handle are the caller's: every call ignores them.
TEST(KernelWait, HandlesWithTheirLowBitsSetNameTheSameObject) {
    // Puts the given bits into the low end of the handle; 1, 2 and 3 are all the values other than
    // zero that two bits can hold.
    auto tagged = [](HANDLE h, uintptr_t bits) {
        return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(h) | bits);
    };
    for (uintptr_t bits : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "low bits " << bits);
        Handle m(CreateMutexA(nullptr, FALSE, nullptr));
        Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        Handle s(CreateSemaphoreA(nullptr, 0, 5, nullptr));
        auto ends = [] { return DWORD(7); };
        Handle t(Start(&ends));

        EXPECT_EQ(WaitForSingleObject(tagged(m, bits), 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitElsewhere(m, 0), WAIT_TIMEOUT) << "the tagged wait owns the mutex";
        EXPECT_TRUE(ReleaseMutex(tagged(m, bits)));
        EXPECT_EQ(WaitElsewhere(m, 0), WAIT_OBJECT_0);

        EXPECT_TRUE(SetEvent(tagged(e, bits)));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        // Set through the plain handle and reset through the tagged one, after the opposite
        // direction was tried above: both must reach the same state.
        EXPECT_TRUE(SetEvent(e));
        EXPECT_TRUE(ResetEvent(tagged(e, bits)));
        EXPECT_EQ(WaitForSingleObject(tagged(e, bits), 0), WAIT_TIMEOUT);

        EXPECT_TRUE(ReleaseSemaphore(tagged(s, bits), 1, nullptr));
        HANDLE many[2] = {tagged(e, bits), tagged(s, bits)};
        // The event was just reset, so the semaphore at index 1 answers. It held a single count,
        // hence the time-out of the same call right after.
        EXPECT_EQ(WaitForMultipleObjects(2, many, FALSE, 0), WAIT_OBJECT_0 + 1);
        EXPECT_EQ(WaitForMultipleObjects(2, many, FALSE, 0), WAIT_TIMEOUT);
        EXPECT_EQ(WaitForSingleObject(tagged(t, bits), 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(tagged(t, bits), &code));
        EXPECT_EQ(code, 7u);

        // A handle and its tagged form are one object: wait-all refuses the pair.
        HANDLE same[2] = {e, tagged(e, bits)};
        EXPECT_EQ(WaitForMultipleObjects(2, same, TRUE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

        // Closing through the tagged form closes the handle itself.
        HANDLE other = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        EXPECT_TRUE(CloseHandle(tagged(other, bits)));
        // The plain handle is refused although only its tagged form was closed, and closing it
        // again fails as well.
        EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(CloseHandle(other));

        // The tag bits alone name nothing.
        EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(bits), 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// The current process ends only with the program: a wait on it times out.
TEST(KernelWait, TheCurrentProcessIsNeverSignalled) {
    const size_t before = kernel_testing::LiveObjectCount();
    HANDLE self = GetCurrentProcess();
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(self, 20), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));

    // Several objects are awaited through a real handle of the process.
    Handle e(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    HANDLE real = nullptr;
    ASSERT_TRUE(DuplicateHandle(self, self, self, &real, 0, FALSE, DUPLICATE_SAME_ACCESS));
    HANDLE both[2] = {real, e};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    // The event is auto-reset and was created set. Had the timed-out wait for all kept it, this
    // call would time out. This wait does take it, so it is set again further down.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_OBJECT_0 + 1) << "wait-all gave the event back";
    EXPECT_TRUE(CloseHandle(real));
    ASSERT_TRUE(SetEvent(e));

    // Signalling the event and waiting on the process: the signal stays.
    EXPECT_EQ(SignalObjectAndWait(e, self, 10, FALSE), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);

    // A real handle made from the pseudo-handle behaves the same, is no
    // event, and closes.
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(self, self, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(WaitForSingleObject(copy, 10), WAIT_TIMEOUT);
    // The handle is good, but it names a process: the call checks the kind of object as well as
    // the handle, and answers with the same error as for a closed one.
    EXPECT_FALSE(SetEvent(copy));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT) << "the pseudo-handle outlives its copies";
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before + 1) << "only the event is left";
}

// The single wait takes the pseudo-handles; the wait on several takes none,
// wherever it stands in the list and whatever the other handles are, and
// leaves the signalled objects untaken.
TEST(KernelWait, WaitOnSeveralRefusesPseudoHandles) {
    Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // One count of at most one, so a single count taken by a refused wait would make the check at
    // the end fail.
    Handle s(CreateSemaphoreA(nullptr, 1, 1, nullptr));
    const HANDLE process = GetCurrentProcess(), thread = GetCurrentThread();
    struct Case {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD ms;
    };
    const Case cases[] = {
        {"the process alone", {process}, FALSE, 0},
        {"the thread alone", {thread}, FALSE, 0},
        {"the process after a signalled event", {e, process}, FALSE, 0},
        {"the thread before a signalled semaphore", {thread, s}, FALSE, 10},
        {"the process among all", {e, s, process}, TRUE, 0},
        {"both pseudo-handles", {process, thread}, FALSE, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases all expect the same error, so without this a case that set none would pass on
        // the code left by the one before it.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.all, c.ms),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << "the semaphore was not taken";
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
}

TEST(KernelWait, SignalObjectAndWaitReleasesAndWaitsInOneStep) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // Taken before the other thread starts, so that thread stays blocked until SignalObjectAndWait
    // gives the mutex up.
    ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    std::thread other([&] {
        // Gets the mutex only once the main thread waits on the event.
        WaitForSingleObject(m, INFINITE);
        SetEvent(e);
        ReleaseMutex(m);
    });
    // Releases the mutex and waits on the event. The other thread then gets the mutex, sets the
    // event and releases, which ends this wait. The mutex is not taken back, so the next call
    // fails at its release.
    EXPECT_EQ(SignalObjectAndWait(m, e, INFINITE, FALSE), WAIT_OBJECT_0);
    other.join();
    EXPECT_EQ(SignalObjectAndWait(m, e, 0, FALSE), WAIT_FAILED) << "mutex not owned";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(KernelWait, ClosingAHandleDoesNotPullTheObjectFromAWaiter) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // Makes a second handle with a value of its own for the same event. The waiter uses the first
    // and the signal goes through the second, so the wake shows that both name one object.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, e);
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(e, 2000); });
    Sleep(10);
    SetEvent(copy);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e)) << "already closed";
    // The event is manual-reset and nobody reset it, so it is still set when reached through the
    // remaining handle.
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0) << "the duplicate keeps it alive";
    EXPECT_TRUE(CloseHandle(copy));
}

TEST(KernelWait, WaitAllThatTimesOutGivesBackWhatItCouldTake) {
    // An abandoned mutex and an auto-reset event that are free, a semaphore
    // that is not: the wait-all takes nothing, and the abandonment stays
    // for the next owner.
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    // Leaves the mutex abandoned: the thread takes it and ends without a release.
    std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();
    Handle e(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle s(CreateSemaphoreA(nullptr, 0, 1, nullptr));
    HANDLE h[3] = {m, e, s};
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "the event stays set";
    // The probe reports the abandonment and releases the mutex again. The wait for all further
    // down therefore finds an ordinary free mutex and answers WAIT_OBJECT_0.
    EXPECT_EQ(WaitElsewhere(m, 0), WAIT_ABANDONED) << "not owned, still abandoned";
    // The check above took the auto-reset event, so it has to be set again before the wait for all
    // can be met.
    SetEvent(e);
    ReleaseSemaphore(s, 1, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(KernelWait, OneSignalWakesAsManySleepersAsItReleases) {
    struct Case {
        const char* what;
        // Plain function pointers are enough for the table, since lambdas without captures convert
        // to them.
        HANDLE (*make)();
        void (*signal)(HANDLE);
        int expected;  // of four sleepers
    } cases[] = {
        {"manual event", [] { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }, [](HANDLE h) { SetEvent(h); }, 4},
        {"auto event", [] { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }, [](HANDLE h) { SetEvent(h); }, 1},
        {"semaphore +3", [] { return CreateSemaphoreA(nullptr, 0, 10, nullptr); },
         [](HANDLE h) { ReleaseSemaphore(h, 3, nullptr); }, 3},
    };
    for (const Case& c : cases) {
        Handle h(c.make());
        std::atomic<int> woken{0};
        std::vector<std::thread> sleepers;
        for (int i = 0; i < 4; ++i)
            sleepers.emplace_back([&] {
                // The limit lets the sleepers that the signal does not release give up by
                // themselves, so the joins return and the number woken can be compared exactly.
                if (WaitForSingleObject(h, 400) == WAIT_OBJECT_0) ++woken;
            });
        Sleep(40);  // long past their spin: asleep
        c.signal(h);
        for (auto& t : sleepers) t.join();
        EXPECT_EQ(woken.load(), c.expected) << c.what;
    }
}

TEST(KernelWait, NoWakeIsLostBetweenTwoThreadsHandingOver) {
    // Two auto-reset events passed back and forth: a lost wake leaves both
    // threads waiting and the count short.
    Handle ping(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle pong(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    const int rounds = 3000;
    int answered = 0;
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            // Leaves after 5 s without a ping, so the join returns even when the main loop has
            // stopped early.
            if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) return;
            ++answered;
            SetEvent(pong);
        }
    });
    int completed = 0;
    for (int i = 0; i < rounds; ++i) {
        // One round sets ping, the other thread answers with pong, and only then does the next
        // round begin. Neither event is thus set twice before it is taken, and every single wake
        // is needed.
        SetEvent(ping);
        if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) break;
        ++completed;
    }
    other.join();
    EXPECT_EQ(completed, rounds);
    EXPECT_EQ(answered, rounds);
}

TEST(KernelMutex, ExcludesUnderContentionWithShortTimeOuts) {
    // Waits that time out while others are woken must not eat the wake that
    // was meant for a sleeper: every thread finishes its rounds.
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    int counter = 0;  // guarded by m only
    std::atomic<int> timeouts{0};
    auto body = [&] {
        for (int i = 0; i < 1000; ++i) {
            DWORD r;
            while ((r = WaitForSingleObject(m, 1)) == WAIT_TIMEOUT) ++timeouts;
            // Any result other than a time-out or ownership ends the thread early, which shows as
            // a total below 4 * 1000 = 4000.
            if (r != WAIT_OBJECT_0) return;
            ++counter;
            // True for i = 0, 64, 128 and so on, 16 times in each thread. A hold of 1 ms is about
            // as long as the limit of the waits, so time-outs and wakes come close together.
            if (i % 64 == 0) Sleep(1);  // held long enough for the others to sleep
            ReleaseMutex(m);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(body);
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(KernelHandles, ObjectsMadeAfterACloseStartFresh) {
    const size_t before = kernel_testing::LiveObjectCount();
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    // The three old objects are left in states that would be noticed later: an abandoned mutex, an
    // event that is set and a semaphore with a count of 5.
    std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();  // abandoned
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE s = CreateSemaphoreA(nullptr, 5, 5, nullptr);
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_TRUE(CloseHandle(s));
    EXPECT_EQ(kernel_testing::LiveObjectCount(), before);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED) << "closed";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // The new objects are asked for the opposite states, so anything carried over from the closed
    // ones fails a check: the event must be unset, and the semaphore empty with a maximum of 1
    // instead of 5.
    Handle m2(CreateMutexA(nullptr, FALSE, nullptr));
    Handle e2(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle s2(CreateSemaphoreA(nullptr, 0, 1, nullptr));
    EXPECT_EQ(WaitElsewhere(m2, 0), WAIT_OBJECT_0) << "neither owned nor abandoned";
    EXPECT_EQ(WaitForSingleObject(e2, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(s2, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s2, 1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s2, 1, nullptr)) << "maximum 1";
}

// ---- Critical sections -----------------------------------------------------------------

TEST(KernelCriticalSection, RecursiveAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner gets in again and adds a second level, so two calls of LeaveCriticalSection are
    // needed before another thread can enter.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        // The section must be left by the thread that entered it, and it has to be free before it
        // is deleted below.
        if (other) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&cs);
}

// ---- Threads ------------------------------------------------------------------------------

TEST(KernelThread, SuspendedThreadStartsOnResume) {
    std::atomic<bool> ran{false};
    DWORD seenId = 0;
    auto body = [&]() -> DWORD {
        ran = true;
        seenId = GetCurrentThreadId();
        return 42;
    };
    DWORD id = 0;
    Handle t(Start(&body, CREATE_SUSPENDED, &id));
    ASSERT_NE(t.h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The wait gives the thread 30 ms in which it could wrongly start; the flag below shows that
    // it did not, and its exit code still reads as running.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(kernel_testing::SuspendCount(t), 1u);

    // ResumeThread returns the suspend count from before the call: 1 here, which brings it to 0
    // and starts the thread. On a thread that is not suspended it returns 0.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(seenId, id);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ResumeThread(t), 0u) << "not suspended";
}

TEST(KernelThread, PriorityAndIdealProcessorAreKeptAndReadBack) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Waits on the event so that the thread does not end by itself; the test sets it once the
    // settings have been checked.
    auto body = [&]() -> DWORD { return WaitForSingleObject(go, INFINITE); };
    Handle t(Start(&body, CREATE_SUSPENDED));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(kernel_testing::IdealProcessor(t), -1);

    for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                  THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
        EXPECT_TRUE(SetThreadPriority(t, p));
        EXPECT_EQ(GetThreadPriority(t), p);
    }
    // A refused level must leave the last good one in place, which the next check reads back.
    EXPECT_FALSE(SetThreadPriority(t, 5)) << "not a priority level";
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);

    // Each call returns the setting before it: 0 when none was set, although the test side reports
    // that state as -1, then 3, then 1. MAXIMUM_PROCESSORS asks without changing anything, and one
    // more than that is an error.
    EXPECT_EQ(SetThreadIdealProcessor(t, 3), 0u);
    EXPECT_EQ(SetThreadIdealProcessor(t, 1), 3u);
    EXPECT_EQ(SetThreadIdealProcessor(t, MAXIMUM_PROCESSORS), 1u) << "only asks";
    EXPECT_EQ(kernel_testing::IdealProcessor(t), 1);
    EXPECT_EQ(SetThreadIdealProcessor(t, MAXIMUM_PROCESSORS + 1), static_cast<DWORD>(-1));

    // The thread has to run to its end before the test returns, since it uses the lambda and the
    // event on this stack frame.
    ResumeThread(t);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(KernelThread, StackSizeIsHonouredAndReadBack) {
    auto body = []() -> DWORD {
        // 128 KiB of the 256 KiB (0x40000) asked for. The first and last bytes are written and
        // read back, and volatile keeps the compiler from dropping the accesses. The exit code is
        // 1 + 2 = 3.
        volatile char buffer[128 * 1024];
        buffer[0] = 1;
        buffer[sizeof buffer - 1] = 2;
        return buffer[0] + buffer[sizeof buffer - 1];
    };
    // Calls CreateThread directly because Start passes a stack size of 0, which means the default.
    Handle t(CreateThread(nullptr, 0x40000, [](LPVOID p) -> DWORD { return (*static_cast<decltype(body)*>(p))(); },
                          &body, 0, nullptr));
    EXPECT_EQ(kernel_testing::StackSize(t), 0x40000u);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 3u);
}

TEST(KernelThread, DuplicatedCurrentThreadHandleStaysValidInAnotherThread) {
    Handle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE real = nullptr;
    DWORD ownerId = 0;
    std::thread owner([&] {
        ownerId = GetCurrentThreadId();
        // GetCurrentThread gives a constant that means "the calling thread" to whoever uses it.
        // Duplicating it on the owner's thread makes a handle that names the owner everywhere.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        // Set through the pseudo-handle and read through the real one on the other thread, so
        // equal values show that both reach the same thread.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        SetEvent(ready);
        WaitForSingleObject(done, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);

    DWORD seenPriority = 0, waitRunning = 0, waitEnded = 0, idSeen = 0;
    std::thread other([&] {
        // Here the pseudo-handle would mean this thread; the real one means the owner.
        idSeen = kernel_testing::ThreadId(real);
        seenPriority = static_cast<DWORD>(GetThreadPriority(real));
        // The owner is still held back by the event, so its handle is not signalled. The next line
        // lets the owner end, and the second wait then returns.
        waitRunning = WaitForSingleObject(real, 0);
        SetEvent(done);
        waitEnded = WaitForSingleObject(real, INFINITE);
    });
    // This thread is the one that sets the event the owner waits for, so its part has to be over
    // before the owner can end.
    other.join();
    owner.join();
    EXPECT_EQ(idSeen, ownerId);
    EXPECT_EQ(seenPriority, static_cast<DWORD>(THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(waitRunning, WAIT_TIMEOUT);
    EXPECT_EQ(waitEnded, WAIT_OBJECT_0) << "the handle signals the owner's end";
    EXPECT_TRUE(CloseHandle(real));
}

TEST(KernelThread, PseudoHandlesAndIds) {
    EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(intptr_t(-2)));
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(intptr_t(-1)));
    EXPECT_TRUE(CloseHandle(GetCurrentThread())) << "closing a pseudo-handle does nothing";
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT) << "a thread has not ended for itself";
    DWORD a = GetCurrentThreadId(), b = 0;
    std::thread([&] { b = GetCurrentThreadId(); }).join();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, GetCurrentThreadId());
}

TEST(KernelThread, HandleClosedWhileTheThreadRunsLeaksNothing) {
    size_t before = kernel_testing::LiveObjectCount();
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    auto body = [&]() -> DWORD {
        WaitForSingleObject(go, INFINITE);
        SetEvent(done);
        return 0;
    };
    HANDLE t = Start(&body);
    // Closing the only handle does not stop the thread: it is still waiting, and must go on to set
    // the second event below.
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(go);
    WaitForSingleObject(done, INFINITE);
    // The thread drops its own reference just after setting the event.
    for (int i = 0; i < 1000 && kernel_testing::LiveObjectCount() > before + 2; ++i) Sleep(1);
    // The two objects allowed are the events; a thread object that is still there would be a
    // third.
    EXPECT_LE(kernel_testing::LiveObjectCount(), before + 2);
}

// ---- Handles of other layers ---------------------------------------------------------------

int g_closes = 0;
// Counts the call twice over: the global shows how often it ran, and the counter behind the
// pointer shows that it was given the registered object.
void CountClose(void* object) {
    ++g_closes;
    ++*static_cast<int*>(object);
}

TEST(KernelHandles, RegisteredObjectsCloseOnTheLastHandle) {
    int closed = 0;
    g_closes = 0;
    HANDLE h = KERNEL_RegisterHandle(&closed, CountClose);
    // The close function doubles as the mark of the kind: the lookup gives the object back when it
    // is passed the function used at registration, and null when passed another.
    EXPECT_EQ(KERNEL_HandleObject(h, CountClose), &closed);
    EXPECT_EQ(KERNEL_HandleObject(h, nullptr), nullptr) << "another kind";
    HANDLE copy = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes the old handle within the call. The object must live through
    // that, since the new handle already refers to it, so the close function has not run yet.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(KERNEL_HandleObject(copy, CountClose), &closed);
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_FAILED) << "not waitable";
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(g_closes, 1);
}

// ---- System information --------------------------------------------------------------------

TEST(KernelSystemInfo, ProcessorCountOverrides) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GT(info.dwPageSize, 0u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);

    setenv("KOLM_PROCESSORS", "6", 1);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 6u);
    // One bit for each processor: six processors set the low six bits, 0x3F.
    EXPECT_EQ(info.dwActiveProcessorMask, 0x3Fu);
    // Values that are no positive number. The first check asks for a usable count all the same,
    // the second that the 6 from the call before is not kept.
    for (const char* bad : {"0", "-2", "four", "3x", ""}) {
        setenv("KOLM_PROCESSORS", bad, 1);
        SYSTEM_INFO other{};
        GetSystemInfo(&other);
        EXPECT_NE(other.dwNumberOfProcessors, 0u) << bad;
        EXPECT_NE(other.dwNumberOfProcessors, 6u) << bad;
    }
    setenv("KOLM_PROCESSORS", "6", 1);
    kernel_testing::SetProcessorCount(12);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 12u) << "the test override comes first";
    kernel_testing::SetProcessorCount(0);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // can read it.
    unsetenv("KOLM_PROCESSORS");
}

// ---- Clocks -----------------------------------------------------------------------------------

TEST(KernelClock, RealClocksAgree) {
    ASSERT_FALSE(kernel_testing::IsFakeClockOn());
    LARGE_INTEGER f, c0, c1;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_GT(f.QuadPart, 0);
    // The three clocks are read in the same order before and after the sleep, so the small delays
    // between the reads mostly cancel out in the differences.
    uint64_t t0 = ReadTimeStampCounter();
    QueryPerformanceCounter(&c0);
    DWORD m0 = timeGetTime();
    Sleep(30);
    uint64_t t1 = ReadTimeStampCounter();
    QueryPerformanceCounter(&c1);
    DWORD m1 = timeGetTime();
    double secondsByCounter = double(c1.QuadPart - c0.QuadPart) / double(f.QuadPart);
    // Divided by the frequency of the performance counter, so the check below holds only if the
    // time stamp counter runs at that same rate.
    double secondsByTsc = double(t1 - t0) / double(f.QuadPart);
    // A sleep of 30 ms may read as 29 through rounding. The upper limit is wide because a busy
    // machine can oversleep by far.
    EXPECT_GE(secondsByCounter, 0.029);
    EXPECT_LT(secondsByCounter, 5.0);
    EXPECT_NEAR(secondsByTsc, secondsByCounter, 0.02);
    // The subtraction is unsigned, so the difference is right even if timeGetTime wraps between
    // the two reads.
    EXPECT_NEAR(double(m1 - m0) / 1000.0, secondsByCounter, 0.02);
}

TEST(KernelClock, FakeClockIsSetAndAdvancedByTheTest) {
    {
        kernel_testing::FakeClockScope fake;
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        EXPECT_EQ(f.QuadPart, 3000000000ll);
        // 3000000000 is below 2^32, so it fits in the low half and leaves the high half 0. It is
        // above 2^31, so the low half has to be read as unsigned.
        EXPECT_EQ(f.LowPart, 3000000000u);
        EXPECT_EQ(f.HighPart, 0);
        EXPECT_EQ(ReadTimeStampCounter(), 0u);
        EXPECT_EQ(timeGetTime(), 0u);
        Sleep(5);
        EXPECT_EQ(ReadTimeStampCounter(), 0u) << "does not move by itself";

        kernel_testing::AdvanceClock(0.5);
        // Half a second at 3000000000 ticks per second. The same step moves timeGetTime by 500 ms,
        // so one call drives all three clocks.
        EXPECT_EQ(ReadTimeStampCounter(), 1500000000u);
        QueryPerformanceCounter(&c);
        EXPECT_EQ(c.QuadPart, 1500000000);
        EXPECT_EQ(timeGetTime(), 500u);

        // Fractions of a millisecond add up.
        for (int i = 0; i < 4; ++i) kernel_testing::AdvanceClock(0.00025);
        // Four steps of a quarter of a millisecond make one whole: 500 becomes 501. Cutting each
        // step down to whole milliseconds would leave it at 500. The counter gains 4 * 750000 =
        // 3000000 ticks.
        EXPECT_EQ(timeGetTime(), 501u);
        EXPECT_EQ(ReadTimeStampCounter(), 1503000000u);

        // Separately.
        kernel_testing::SetTimeStampRate(1000);
        kernel_testing::SetPerformanceFrequency(10);
        // Beyond 32 bits, so a counter cut to that width would show in the next check.
        kernel_testing::SetTimeStampCounter(uint64_t(1) << 40);
        kernel_testing::AdvanceClock(2.0);
        EXPECT_EQ(ReadTimeStampCounter(), (uint64_t(1) << 40) + 2000);
        QueryPerformanceCounter(&c);
        // The new frequency counts from here on and leaves the value reached so far alone: 2
        // seconds at 10 per second add 20. The time stamp counter gets 2 * 1000 at its own rate.
        EXPECT_EQ(c.QuadPart, 1503000000 + 20);
        kernel_testing::AdvanceTimeStampCounter(5);
        kernel_testing::SetTimeGetTime(0xFFFFFFFFu);
        kernel_testing::AdvanceTimeGetTime(2);
        EXPECT_EQ(ReadTimeStampCounter(), (uint64_t(1) << 40) + 2005);
        // 0xFFFFFFFF plus 2 is 1 in 32 bits.
        EXPECT_EQ(timeGetTime(), 1u) << "wraps as the real one";
        kernel_testing::SetPerformanceCounter(-1);
        QueryPerformanceCounter(&c);
        EXPECT_EQ(c.QuadPart, -1);
    }
    EXPECT_FALSE(kernel_testing::IsFakeClockOn());
    EXPECT_GT(ReadTimeStampCounter(), uint64_t(1) << 20) << "back on the real clock";
    // Comes after a scope that left its clocks at other values, so the 0 read below shows that
    // nothing of them is kept.
    kernel_testing::FakeClockScope again;
    EXPECT_EQ(ReadTimeStampCounter(), 0u) << "switching on starts afresh";
}

// ---- C run-time random numbers ------------------------------------------------------------

TEST(KernelRand, WindowsGeneratorAndRangePerThread) {
    CRT_srand(1);
    // The values that rand of the Microsoft C run-time gives after srand(1). Code that relies on
    // that sequence needs exactly these numbers in this order.
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int v : first) EXPECT_EQ(CRT_rand(), v);
    int other = -1;
    // This thread has already drawn five numbers, so getting the first one again shows that the
    // state is kept per thread.
    std::thread([&] { other = CRT_rand(); }).join();
    EXPECT_EQ(other, 41) << "a new thread starts from seed 1";
    CRT_srand(12345);
    // Starts each limit at the opposite end, so the draws themselves have to bring them to 0 and
    // CRT_RAND_MAX. The fixed seed makes the 100000 draws the same in every run.
    int lo = CRT_RAND_MAX, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        int v = CRT_rand();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, CRT_RAND_MAX);
}

}  // namespace
