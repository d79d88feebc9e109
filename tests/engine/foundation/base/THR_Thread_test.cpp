// Thread records over the kernel layer.
#include "engine/foundation/base/detail/THR_Thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/kernel_testing.h"

namespace {

namespace kt = kernel_testing;

// The loop a frame worker runs: until the owner asks it to return; then it
// marks itself finished. Its exit code is its user value.
DWORD Loop(LPVOID p) {
    // The start parameter is the thread's own record, which is how a routine reaches its flags and
    // its user value.
    auto* self = static_cast<THR_cl_Thread*>(p);
    while (!self->m_bExitRequested.load(std::memory_order_acquire)) self->vSleep(1);
    // Sets m_bStopRequested, which Finish expects to be 1 once the thread has ended.
    self->vRequestStop();
    return static_cast<DWORD>(self->m_ulUserValue);
}

// Ends a record's thread the way its owner does, then releases the record.
void Finish(THR_cl_Thread* t) {
    // Ask, wait, then release: Loop reads the record until it returns, so an earlier release would
    // take it away from a running thread. The release store pairs with the acquire load in Loop.
    t->m_bExitRequested.store(1, std::memory_order_release);
    // On a timeout the assertion leaves this function, so the record is not released while the
    // thread may still use it.
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(t->m_bStopRequested.load(), 1);
    t->vRelease();
}

TEST(ThreadRecord, PriorityClassesMapToTheSystemLevels) {
    // Indexed by priority class; classes 0 to 6 run from idle to time critical.
    const int expected[] = {
        THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,  THREAD_PRIORITY_NORMAL,
        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
        THREAD_PRIORITY_NORMAL,  // class 7: the new thread keeps what it starts with
        THREAD_PRIORITY_NORMAL,  // and so does anything above
    };
    for (uint32_t cls = 0; cls < 9; ++cls) {
        // The last round passes the largest value in place of 8, to stand for everything out of
        // range.
        THR_cl_Thread* t = THR_fn_pCreateThread(cls == 8 ? 0xFFFFFFFFu : cls, Loop, cls, 0, 0);
        ASSERT_NE(t->m_hThread, nullptr);
        EXPECT_EQ(GetThreadPriority(t->m_hThread), expected[cls]) << "class " << cls;
        Finish(t);
    }
}

TEST(ThreadRecord, CreationSetsEverythingBeforeTheThreadRuns) {
    THR_cl_Thread* t = THR_fn_pCreateThread(THR_k_PriorityNormal, Loop, 5, 3, 0x40000);
    ASSERT_NE(t->m_hThread, nullptr);
    EXPECT_EQ(t->m_ulUserValue, 5u);
    // Must be 0 from the start, or Loop would return at once.
    EXPECT_EQ(t->m_bExitRequested.load(), 0);
    EXPECT_NE(t->m_ulThreadId, 0u);
    EXPECT_NE(t->m_ulThreadId, GetCurrentThreadId());
    EXPECT_EQ(kt::ThreadId(t->m_hThread), t->m_ulThreadId);
    EXPECT_EQ(kt::IdealProcessor(t->m_hThread), 3);
    EXPECT_EQ(kt::StackSize(t->m_hThread), 0x40000u);
    EXPECT_EQ(kt::SuspendCount(t->m_hThread), 0u) << "resumed";
    HANDLE h = nullptr;
    // Finish gives up the record and its handle. This second handle keeps the thread object alive
    // so that the exit code can still be read.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t->m_hThread, GetCurrentProcess(), &h, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    Finish(t);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 5u) << "the routine read its user value from the record";
    CloseHandle(h);
}

TEST(ThreadRecord, UserValueHoldsAPointer) {
    // Static, so that the lambda can name it without a capture; a capturing lambda would not
    // convert to a plain start routine.
    static int marker;
    auto routine = [](LPVOID p) -> DWORD {
        auto* self = static_cast<THR_cl_Thread*>(p);
        return reinterpret_cast<int*>(self->m_ulUserValue) == &marker ? 1 : 0;
    };
    THR_cl_Thread* t = THR_fn_pCreateThread(THR_k_PriorityAboveNormal, routine,
                                            reinterpret_cast<uintptr_t>(&marker), 1, 0x4000);
    // The routine ends by itself and never sets the stop flag, so Finish, which checks that flag,
    // does not suit it. Before the thread has ended, the exit code would read as STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 1u);
    t->vRelease();
}

TEST(ThreadRecord, WrappedMainThreadHandleIsValidInOtherThreads) {
    THR_cl_Thread* main = THR_fn_pWrapCurrentThread();
    EXPECT_EQ(main->m_ulUserValue, 0u);
    EXPECT_EQ(main->m_bStopRequested.load(), 0);
    EXPECT_EQ(main->m_bExitRequested.load(), 0);
    EXPECT_EQ(main->m_ulThreadId, GetCurrentThreadId());
    ASSERT_NE(main->m_hThread, nullptr);
    // The pseudo-handle means whichever thread uses it, so in another thread it would name that
    // thread instead of this one.
    EXPECT_NE(main->m_hThread, GetCurrentThread()) << "a real handle, not the pseudo-handle";
    SetThreadPriority(main->m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);

    DWORD seenId = 0, wait = 0;
    int seenPriority = 0;
    // A pseudo-handle would make these queries report on this new thread. The results are compared
    // after the join, when the plain variables can be read without a race. The wait has a timeout
    // of 0 and so only polls.
    std::thread other([&] {
        seenId = kt::ThreadId(main->m_hThread);
        seenPriority = GetThreadPriority(main->m_hThread);
        wait = WaitForSingleObject(main->m_hThread, 0);
    });
    other.join();
    EXPECT_EQ(seenId, main->m_ulThreadId);
    EXPECT_EQ(seenPriority, THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(wait, WAIT_TIMEOUT) << "the main thread is still running";
    // The test program goes on in this thread, so the raised priority is put back.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    const size_t live = kt::LiveObjectCount();
    main->vRelease();
    EXPECT_EQ(kt::LiveObjectCount(), live) << "the thread's own reference stays while it runs";
}

TEST(ThreadRecord, ReleasingARecordWithoutAThreadClosesNothing) {
    const size_t live = kt::LiveObjectCount();
    // No start routine: the creation fails and leaves the handle null.
    THR_cl_Thread* t = THR_fn_pCreateThread(THR_k_PriorityNormal, nullptr, 9, 0, 0);
    EXPECT_EQ(t->m_hThread, nullptr);
    EXPECT_EQ(t->m_ulUserValue, 9u);
    // Clears whatever error the failed creation left, so that a CloseHandle on a bad handle would
    // show up below.
    SetLastError(ERROR_SUCCESS);
    t->vRelease();
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "no CloseHandle was tried";
    EXPECT_EQ(kt::LiveObjectCount(), live);
}

TEST(ThreadRecord, ReleaseClosesTheHandleButLeavesTheThreadRunning) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The routine cannot capture the event, so it reaches it through a static.
    static HANDLE s_done;
    s_done = done;
    auto routine = [](LPVOID p) -> DWORD {
        auto* self = static_cast<THR_cl_Thread*>(p);
        while (!self->m_bExitRequested.load(std::memory_order_acquire)) Sleep(1);
        // Comes after the last read of the record: once the event is set, the owner may release
        // it.
        SetEvent(s_done);
        return 0;
    };
    THR_cl_Thread* t = THR_fn_pCreateThread(THR_k_PriorityNormal, routine, 0, 0, 0);
    // The handle value is copied because the record cannot be asked for it after the release.
    HANDLE h = t->m_hThread;
    HANDLE keep = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &keep, 0, FALSE, DUPLICATE_SAME_ACCESS);
    t->m_bExitRequested.store(1, std::memory_order_release);
    // The routine still reads the record, so it is released only once the
    // thread has stopped looking at it.
    ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    t->vRelease();
    EXPECT_FALSE(CloseHandle(h)) << "already closed by the release";
    // The duplicate still refers to the thread, and the wait shows that it ran to its end without
    // its record.
    EXPECT_EQ(WaitForSingleObject(keep, 5000), WAIT_OBJECT_0);
    CloseHandle(keep);
    CloseHandle(done);
}

}  // namespace
