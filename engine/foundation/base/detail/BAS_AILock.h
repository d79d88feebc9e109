#pragma once
// The AI lock: the engine mutex the AI frame step holds while AI code runs.
// The work that runs beside the frame and must not meet AI code (the sound
// thread's step, the deliveries of the asynchronous file reader) takes it
// too. A platform mutex, recursive for the thread that holds it (a native
// may read a file inside the AI step), created before main.
extern void* ENG_g_hAILock;

// Waits without limit; nothing when the lock does not exist.
void BAS_fn_vTakeAILock();
void BAS_fn_vGiveAILock();

// Holds the AI lock for a scope.
struct BAS_st_AILockScope {
    BAS_st_AILockScope() { BAS_fn_vTakeAILock(); }
    ~BAS_st_AILockScope() { BAS_fn_vGiveAILock(); }
    BAS_st_AILockScope(const BAS_st_AILockScope&) = delete;
    BAS_st_AILockScope& operator=(const BAS_st_AILockScope&) = delete;
};
