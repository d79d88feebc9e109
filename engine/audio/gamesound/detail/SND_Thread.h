#pragma once
// The sound thread and its bank queues. The bank loader queues the key of
// every bank it loads and every bank it releases; after each batch the
// bigfile loader asks the commit callback, which hands the queued loads to
// the sound thread as one outside job; the thread reads the banks' items out
// of sound.bin, hands them to the sound engine and ends the job, so that the
// loader's flush waits for it. Unloads are served one per thread step, the
// last queued first.
//
// Loads and unloads are two separate requests (an unload is never lost to a
// load pass), both queues grow as needed and are guarded by the queue mutex,
// keys queued while a pass runs wait for the next commit, and the thread
// stops and is joined when the module stops.
#include <cstdint>

#include "sound/include/SNDinclude.h"

// The table entry being loaded and which of its lists, for the sound
// engine's file hooks.
extern SND_st_BankLoaderSelection SND_g_stBankSelection;

// ---- Queues --------------------------------------------------------------------------------------
// False when the key waits in the unload stack; else appended to the load list.
bool SND_fn_bQueueBankLoad(uint32_t ulKey);
// False when the key waits in the load list (committed or not); else pushed
// on the unload stack for the thread.
bool SND_fn_bQueueBankUnload(uint32_t ulKey);
// The loader's pending-work hook: 1 (one outside job) when keys were queued
// since the last commit, handing them to the thread; else 0.
int32_t SND_fn_bCommitBankLoads();
// Whether the common (language-independent) items of the current pass are loaded.
bool SND_fn_bIsCommonDataLoaded();
// Empties both queues and the requests (the table is being read again).
void SND_fn_vResetBankQueues();

// Counts, for tests and reports.
uint32_t SND_fn_ulQueuedLoadCount();     // queued, not yet committed
uint32_t SND_fn_ulQueuedUnloadCount();
// Banks the thread has loaded since it last started, each counted once
// however often it was loaded again; kept after the thread stops.
uint32_t SND_fn_ulBanksLoaded();

// Holds the thread between two steps (it then touches neither the table
// nor sound.bin); nothing while no thread runs.
void SND_fn_vHoldSoundThread();
void SND_fn_vReleaseSoundThread();

// Relocation step of the queues (the compaction holds the thread).
void SND_fn_vRelocateBankQueues();

// Drops every load the banks of the table hold in the sound engine, while
// the thread waits between steps (the sound engine is about to stop).
void SND_fn_vUnloadAllBanks();

// ---- The thread ------------------------------------------------------------------------------------
// Creates the queue mutexes and the thread (suspended, above-normal priority,
// then resumed); nothing when it runs already.
void SND_fn_vStartSoundThread();
// Asks the thread to stop, joins it and closes the mutexes; outstanding
// loader jobs are ended so that no flush waits for ever.
void SND_fn_vStopSoundThread();
bool SND_fn_bSoundThreadRunning();
// One step: a load pass when loads were committed, then one unload.
void SND_fn_vSoundThreadStep();
// Takes the thread's steps on the calling thread, under the thread's locks,
// until no committed load and no unload waits (nothing without an
// interface). In fixed steps the frame's end calls it, so that whether a
// bank released in one frame is gone when a later frame loads it again
// (a load of a key still waiting to be unloaded is refused) does not
// depend on when the thread last woke.
void SND_fn_vSettleBankQueues();
