/*
 * Exercises the engine's two global locks, its wrappers for events, threads and critical sections,
 * and the record of a lock's last owner, using real threads. Whether a lock is held is judged from
 * outside: a helper thread tries to enter, and a 50 ms join that times out means it is blocked,
 * while a join of up to five seconds must succeed once the lock is free. Helper threads are joined
 * without limit when they go out of scope, so a lock they wait for must be left before that or the
 * test hangs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "sound/include/SNDinclude.h"
#include "sound/system/detail/SNDcstring.h"
#include "tests/kit/Kit.h"

namespace {

// Runs a function on a thread of the sound engine's own kind.
class Runner {
public:
    // The function is stored before the thread starts, because entry reads it through the pointer
    // passed here.
    explicit Runner(std::function<void()> fn) : m_fn(std::move(fn)) {
        EXPECT_TRUE(m_oThread.Start(0x8000, &Runner::entry, this));
        m_oThread.Resume();
    }
    // Waits without limit, since the thread uses this object and often locals its function
    // captured by reference; returning earlier would leave it running on destroyed data.
    ~Runner() { m_oThread.Join(INFINITE); }
    // True when the function has returned within the time.
    bool Join(DWORD ulMilliseconds) { return m_oThread.Join(ulMilliseconds) == 0; }

private:
    // Static, so that it can serve as a plain function pointer; the Runner arrives through pv.
    static DWORD entry(void* pv) {
        static_cast<Runner*>(pv)->m_fn();
        return 0;
    }
    // Declared before the thread member, so it is destroyed after it.
    std::function<void()> m_fn;
    SND_Thread m_oThread;
};

// Another thread enters and leaves the lock; true when it got in within the
// time. Only for locks the caller does not hold (the thread is joined).
bool otherThreadGetsIn(void (*pfnEnter)(), void (*pfnQuit)(), DWORD ulMilliseconds) {
    std::atomic<bool> bIn{false};
    Runner oRunner([&] {
        pfnEnter();
        bIn = true;
        pfnQuit();
    });
    bool bJoined = oRunner.Join(ulMilliseconds);
    // The result is fixed before oRunner is destroyed, so a thread that gets in late, during the
    // destructor's wait, still counts as a failure.
    return bJoined && bIn;
}

// The locks belong to the whole process and are created on first use. Removing them before each
// test gives it a state with no locks, and removing them afterwards keeps a lock from leaking into
// the next test.
class SoundLocks : public ::testing::Test {
protected:
    void SetUp() override { SND_fn_vDesInitThreadSnd(); }
    void TearDown() override { SND_fn_vDesInitThreadSnd(); }
};

}  // namespace

TEST_F(SoundLocks, FirstEnterCreatesBothLocksAndOwnsTheOneAsked) {
    EXPECT_FALSE(SND_fn_bIsThreadSndInitialized());
    EnterCriticalSectionTool_();
    EXPECT_TRUE(SND_fn_bIsThreadSndInitialized());
    std::atomic<bool> bIn{false};
    {
        Runner oRunner([&] {
            EnterCriticalSectionTool_();
            bIn = true;
            QuitCriticalSectionTool();
        });
        // The helper must still be waiting, as this thread owns the tool lock.
        EXPECT_FALSE(oRunner.Join(50));
        EXPECT_FALSE(bIn);
        // The sound mutex exists and is free meanwhile.
        EXPECT_TRUE(
            otherThreadGetsIn(SND_fn_vEnterCriticalSectionThreadSnd_, SND_fn_vQuitCriticalSectionThreadSnd, 5000));
        // Has to happen inside this scope: the helper's destructor waits for it, and it cannot end
        // while the lock is held.
        QuitCriticalSectionTool();
        EXPECT_TRUE(oRunner.Join(5000));
    }
    EXPECT_TRUE(bIn);
}

TEST_F(SoundLocks, RecursiveEnterNeedsAsManyLeaves) {
    // Two enters under different names act on one lock. After the first leave one entry remains,
    // so the helper stays blocked until the second leave.
    SND_fn_vEnterCriticalSectionThreadSnd_();
    _Vesk_EnterCriticalSectionThreadSnd();
    SND_fn_vQuitCriticalSectionThreadSnd();
    std::atomic<bool> bIn{false};
    Runner oRunner([&] {
        // Holds the sound lock until the end of the function, so no explicit leave is needed.
        SND_ThreadSndLock oLock;
        bIn = true;
    });
    EXPECT_FALSE(oRunner.Join(50));
    _Vesk_QuitCriticalSectionThreadSnd();
    EXPECT_TRUE(oRunner.Join(5000));
    EXPECT_TRUE(bIn);
}

TEST_F(SoundLocks, OwnerThatEndsHoldingTheLockIsReportedAndTheNextCallerOwnsIt) {
    kit::DbgCapture oCapture;
    {
        // The scope ends only after this thread has, so the lock is certain to have been taken and
        // abandoned before the test enters it.
        Runner oDies([] { SND_fn_vEnterCriticalSectionThreadSnd_(); });  // ends without leaving
        EXPECT_TRUE(oDies.Join(5000));
    }
    // Waiting on a mutex whose owner has ended succeeds and passes ownership on, so this call
    // returns instead of hanging, and error 2 goes to the trace.
    SND_fn_vEnterCriticalSectionThreadSnd_();
    bool bReported = false;
    for (const std::string& s : oCapture.lines(DBG_k_Trace))
        if (s.find("error 2 (Possible DeadLock with Sound Engine)") != std::string::npos) bReported = true;
    EXPECT_TRUE(bReported);
    // Owned once: another thread waits, and one leave frees it.
    std::atomic<bool> bIn{false};
    Runner oRunner([&] {
        SND_fn_vEnterCriticalSectionThreadSnd_();
        bIn = true;
        SND_fn_vQuitCriticalSectionThreadSnd();
    });
    EXPECT_FALSE(oRunner.Join(50));
    // A single leave must be enough: the entry of the dead thread must not be added to this
    // thread's count.
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_TRUE(oRunner.Join(5000));
    EXPECT_TRUE(bIn);
}

TEST_F(SoundLocks, WaitWithAStopEventReturnsOnTheEventWithoutTheLock) {
    // Manual reset and initially clear: once set, it stays signalled until ResetEvent, however
    // many waits see it.
    HANDLE hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(hStop, nullptr);
    std::atomic<bool> bRelease{false}, bHeld{false};
    // The holder has to be another thread, because the lock lets its owner enter again and a wait
    // on the owning thread would not block.
    Runner oHolder([&] {
        EnterCriticalSectionTool_();
        bHeld = true;
        while (!bRelease) SND_fn_vSleepSnd(1);
        QuitCriticalSectionTool();
    });
    while (!bHeld) SND_fn_vSleepSnd(1);

    // Signalled already while the lock is busy: returns at once, no lock.
    SetEvent(hStop);
    // No leave follows, since this call returns because of the event and does not own the lock.
    SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(hStop);
    EXPECT_EQ(WaitForSingleObject(hStop, 0), WAIT_OBJECT_0);

    // Signalled during the wait: the waiter wakes up.
    ResetEvent(hStop);
    std::atomic<bool> bReturned{false};
    Runner oWaiter([&] {
        SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(hStop);
        bReturned = true;
    });
    EXPECT_FALSE(oWaiter.Join(50));
    SetEvent(hStop);
    EXPECT_TRUE(oWaiter.Join(5000));
    EXPECT_TRUE(bReturned);

    // Lets the holder leave its loop; without it the join below would time out and the holder's
    // destructor would never return.
    bRelease = true;
    EXPECT_TRUE(oHolder.Join(5000));
    // Neither waiter took the lock: a third thread gets in.
    EXPECT_TRUE(otherThreadGetsIn(EnterCriticalSectionTool_, QuitCriticalSectionTool, 5000));

    // With the lock free and the event clear, the wait takes the lock.
    ResetEvent(hStop);
    // No return value tells whether the lock was taken, so the blocked helper below proves it, and
    // this time a leave is needed.
    SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(hStop);
    {
        Runner oBlocked([] {
            EnterCriticalSectionTool_();
            QuitCriticalSectionTool();
        });
        EXPECT_FALSE(oBlocked.Join(50));
        QuitCriticalSectionTool();
    }
    SND_fn_vEnterCriticalSectionSndMultipleObjectSnd_(hStop);  // takes nothing
    CloseHandle(hStop);
}

TEST_F(SoundLocks, ShutdownAndRestart) {
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDesInitThreadSnd();
    EXPECT_FALSE(SND_fn_bIsThreadSndInitialized());
    SND_fn_vQuitCriticalSectionThreadSnd();  // nothing to leave: harmless
    // Entering after shutdown creates the locks again, just as the first use did.
    SND_fn_vEnterCriticalSectionThreadSnd_();
    EXPECT_TRUE(SND_fn_bIsThreadSndInitialized());
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_TRUE(otherThreadGetsIn(SND_fn_vEnterCriticalSectionThreadSnd_, SND_fn_vQuitCriticalSectionThreadSnd, 5000));
}

TEST(SoundInformer, OwnerMessage) {
    CThreadInformer oInformer;
    // Starts with text in it, so the empty result shows that a message without an owner overwrites
    // the string.
    sndCString oMessage("stale");
    oInformer.GetLastCriticalSectionOwnerMessage(oMessage);
    EXPECT_STREQ(oMessage.GetString(), "");
    oInformer.SetLastCriticalSectionOwner("voice", 12);
    oInformer.GetLastCriticalSectionOwnerMessage(oMessage);
    char acWant[80];
    // The thread number differs from run to run, so the expected text is built here, in
    // hexadecimal as in the message.
    std::snprintf(acWant, sizeof acWant, "Last call by thread %x (line 12 of voice)", SND_GetCurrentThreadId());
    EXPECT_STREQ(oMessage.GetString(), acWant);
    CThreadInformer oCopy;
    oCopy = oInformer;
    EXPECT_EQ(oCopy.m_lLine, 12);
    // Recording an owner in a local informer must not reach the two shared ones, which still hold
    // -1.
    EXPECT_EQ(SND_fn_pGetSndInformer()->m_lLine, -1);
    EXPECT_EQ(SND_fn_pGetToolInformer()->m_lLine, -1);
}

TEST(SoundWrappers, EventsThreadsAndCriticalSections) {
    SND_Event oEvent;
    // Wait has three results: 1 without an event, -1 on time-out and 0 when signalled.
    EXPECT_EQ(oEvent.Wait(0), 1);  // not created
    ASSERT_TRUE(oEvent.Create());
    EXPECT_EQ(oEvent.Wait(10), -1);
    oEvent.Set();
    EXPECT_EQ(oEvent.Wait(10), 0);
    EXPECT_EQ(oEvent.Wait(0), 0);  // manual reset: stays signalled
    oEvent.Close();
    EXPECT_EQ(oEvent.GetHandle(), nullptr);

    std::atomic<bool> bGo{false};
    SND_Thread oThread;
    // Captures nothing, so that it converts to a plain function pointer; the flag comes in through
    // pv.
    auto pfn = [](void* pv) -> DWORD {
        while (!static_cast<std::atomic<bool>*>(pv)->load()) SND_fn_vSleepSnd(1);
        return 0;
    };
    ASSERT_TRUE(oThread.Start(32000, pfn, &bGo));
    oThread.Resume();
    // A timed-out join keeps the handle, so the thread can be joined again; a successful one
    // clears it.
    EXPECT_EQ(oThread.Join(20), -1);
    EXPECT_NE(oThread.GetHandle(), nullptr);
    bGo = true;
    EXPECT_EQ(oThread.Join(5000), 0);
    EXPECT_EQ(oThread.GetHandle(), nullptr);

    SND_CriticalSection oSection;
    oSection.Init();
    // A plain int on purpose: only the critical section keeps increments from being lost. Both
    // threads are joined at the end of the scope, so the total of 2 x 1000 is final when read.
    int lCounter = 0;
    {
        Runner a([&] {
            for (int i = 0; i < 1000; ++i) {
                // One thread uses the guard and the other explicit calls, so both ways must
                // exclude each other on the same section.
                SND_CriticalSectionGuard oGuard(oSection.Get());
                ++lCounter;
            }
        });
        Runner b([&] {
            for (int i = 0; i < 1000; ++i) {
                oSection.Enter();
                ++lCounter;
                oSection.Leave();
            }
        });
    }
    EXPECT_EQ(lCounter, 2000);
    oSection.Delete();
}
