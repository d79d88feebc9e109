/*
 * Starts and stops the sequence system, registering factories and the resource loader before the
 * workspace pool and the manager are created.
 */
#include "engine/game/sequences/detail/SEQ_Module.h"

#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/sequences/detail/SEQ_Sequence.h"
#include "engine/game/sequences/detail/SEQ_Track.h"

void SEQ_fn_vStartModule() {
    SEQ_fn_vRegisterAtomFactories();
    SEQ_fn_vRegisterTrackFactories();
    LOA_fn_lRegisterLoader(SEQ_k_ResourceType, SEQ_fn_pLoadSequence);
    SEQ_fn_vCreateWorkspacePool();
    SEQ_fn_vEnsureModule();
}

void SEQ_fn_vStopModule() {
    SEQ_fn_vFreeActorBindings();
    SEQ_fn_vDeleteManager();
    // Comes last, after the manager's destructor has released the running instances.
    SEQ_fn_vDeleteWorkspacePool();
}

void SEQ_fn_vFreePlayerPool() { SEQ_fn_vFreeWorkspaceArrays(); }
