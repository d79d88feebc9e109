// The video manager's command list.
#include "engine/GraphicDRiVer/GDRV/VID_Manager.h"

#include <cstdlib>
#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"

// Null before creation and after destruction; apart from creation, the functions here then do
// nothing.
VID_cl_Manager* VID_g_poManager;

namespace {
// Pushes one command per player index under a single hold of the lock, so other users of the lock
// never see half a request. With three players it adds commands for players 0, 1 and 2; with none
// it adds nothing.
void QueueForEveryPlayer(uint8_t command, uint8_t flag, float level = 0.0f) {
    VID_cl_Manager* m = VID_g_poManager;
    if (!m) return;
    EnterCriticalSection(&m->m_stLock);
    for (uint16_t p = 0; p < m->m_uwPlayerCount; ++p) {
        const VID_st_Command c{command, flag, p, level};
        BAS_fn_ulPushValue(&m->m_stCommands, &c);
    }
    LeaveCriticalSection(&m->m_stLock);
}
}  // namespace

VID_cl_Manager* VID_fn_poCreateManager() {
    if (VID_g_poManager) return VID_g_poManager;
    // The C run-time heap: a heap compaction must never move the manager's
    // lock, which the video threads and the frame take at any time.
    auto* m = static_cast<VID_cl_Manager*>(std::calloc(1, sizeof(VID_cl_Manager)));
    if (!m) DBG_fn_vFatal("VID: cannot allocate the video manager\n");
    m->m_ulLoadingMode = 2;
    // The lock must be ready before the global pointer is set, because the other functions enter
    // it as soon as they see a manager.
    InitializeCriticalSection(&m->m_stLock);
    VID_g_poManager = m;
    return m;
}

// No thread may hold or be waiting for the lock here, as it is deleted together with the manager's
// memory.
void VID_fn_vDestroyManager() {
    VID_cl_Manager* m = VID_g_poManager;
    if (!m) return;
    BAS_fn_vFreeArray(&m->m_stCommands);
    DeleteCriticalSection(&m->m_stLock);
    std::free(m);
    VID_g_poManager = nullptr;
}

void VID_fn_vPauseAll(uint8_t flag) { QueueForEveryPlayer(VID_k_CommandPause, flag); }
void VID_fn_vResumeAll(uint8_t flag) { QueueForEveryPlayer(VID_k_CommandResume, flag); }
void VID_fn_vSetSoundVolume(float fLevel) { QueueForEveryPlayer(VID_k_CommandVolume, 0, fLevel); }

// A critical section can be entered again by the thread that owns it, so the holder may still
// queue commands. Each lock needs its own unlock.
void VID_fn_vLockManager() {
    if (VID_g_poManager) EnterCriticalSection(&VID_g_poManager->m_stLock);
}

void VID_fn_vUnlockManager() {
    if (VID_g_poManager) LeaveCriticalSection(&VID_g_poManager->m_stLock);
}

void VID_fn_vUpdateFrame() {
    VID_cl_Manager* m = VID_g_poManager;
    if (!m) return;
    EnterCriticalSection(&m->m_stLock);
    // Emptied under the lock, so a request being queued by another thread is either cleared whole
    // or kept whole.
    BAS_fn_vClearArray(&m->m_stCommands);
    ++m->m_ulFrameCount;
    LeaveCriticalSection(&m->m_stLock);
}
