// The video manager: its life, the command classes and their queue, and the
// queries.
#include "engine/rendering/video/VID_Manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/video/detail/VID_Player.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"

// Null means there is no manager: queued commands are then deleted unrun, and the queries answer
// as they do for an unknown handle.
VID_cl_Manager* VID_g_pManager = nullptr;
// Guards the player list and the command queue. A Win32 mutex may be taken again by the thread
// that holds it, so locked functions can call each other as long as each lock has its unlock.
HANDLE VID_g_hVideoMutex = nullptr;
VID_st_RunCounts VID_g_stRunCounts = {};

namespace {

// The video mutex lives for the whole program, like the heap's own mutexes.
struct VidManagerMutex {
    VidManagerMutex() {
        // Created unowned and unnamed, so the first caller can lock it and no other process shares
        // it.
        if (!VID_g_hVideoMutex) VID_g_hVideoMutex = CreateMutexA(nullptr, FALSE, nullptr);
    }
    ~VidManagerMutex() {
        if (VID_g_hVideoMutex) CloseHandle(VID_g_hVideoMutex);
        VID_g_hVideoMutex = nullptr;
    }
} g_vidManagerMutex;

// The full-screen videos during which the renderer skips the views' scenes.
// The first four are the story cinematics.
constexpr const char* kVidListedVideos[] = {
    "Intro.bik",   "Chapter.bik",     "Ending.bik",        "Credits.bik",
    "Trailer.bik", "AttractMode.bik", "GameTitleMenu.bik", "GameTitleMenu_Loop.bik",
};

// The copy includes the terminator, so a name of 5 characters takes 6 bytes. It belongs to the
// caller and goes back through MEM_fn_vFree; null stays null.
char* vidCopyName(const char* pszName) {
    if (!pszName) return nullptr;
    const size_t length = std::strlen(pszName);
    auto* copy = static_cast<char*>(MEM_fn_pvAlloc(static_cast<uint32_t>(length + 1)));
    std::memcpy(copy, pszName, length + 1);
    return copy;
}

// The actions on a player, with the suspension rules.
void vidApplyAction(VID_st_PlayerNode* node, uint32_t action) {
    // The node must already have a player; both branches of VID_cl_CommandAction::Execute check
    // that first.
    GDRV_cl_VideoPlayer* p = node->m_pPlayer;
    switch (action) {
        case VID_k_ActionPlay:
        case VID_k_ActionPlayLooping:
            VID_fn_vStartPlayback(p, action == VID_k_ActionPlayLooping ? 1 : 0);
            break;
        case VID_k_ActionPause:
            // A suspended video is already halted, so only the wanted state changes. Example: a
            // playing video is suspended, then paused; when the suspension is lifted the state is
            // paused, so it stays halted.
            if (!p->m_ucSuspended) BinkPause(p->m_hBink, 1);
            p->m_ulState = VID_k_StatePaused;
            break;
        case VID_k_ActionResume:
            // Under suspension this only records that the video should play; lifting the
            // suspension then starts it.
            if (!p->m_ucSuspended) BinkPause(p->m_hBink, 0);
            p->m_ulState = VID_k_StatePlaying;
            break;
        case VID_k_ActionSuspend:
            // Suspension is kept apart from the state, which stays as it was, so that lifting it
            // restarts just the videos that were playing.
            p->m_ucSuspended = 1;
            if (p->m_ulState == VID_k_StatePlaying) BinkPause(p->m_hBink, 1);
            break;
        case VID_k_ActionLiftSuspension:
            p->m_ucSuspended = 0;
            if (p->m_ulState == VID_k_StatePlaying) BinkPause(p->m_hBink, 0);
            break;
        case VID_k_ActionStop:
            p->m_ulState = VID_k_StateStopped;
            // Nothing is freed here; the node is only marked, and it stays in the list for the
            // moment.
            node->m_ucDone = 1;
            break;
        default:
            break;
    }
}

// The caller must hold the video mutex, and both pointers are good only until it is released. The
// node tells two cases of a null player apart: no such handle, or a video not open yet.
GDRV_cl_VideoPlayer* vidLockedPlayer(uint32_t handle, VID_st_PlayerNode** node) {
    *node = VID_g_pManager ? VID_fn_pFindPlayerNode(VID_g_pManager, handle) : nullptr;
    return *node ? (*node)->m_pPlayer : nullptr;
}

}  // namespace

// Waits without a time limit, so a thread must not hold the mutex while waiting for something
// another locker has to finish.
void VID_fn_vLockVideo() { WaitForSingleObject(VID_g_hVideoMutex, INFINITE); }
// Must be called by the thread that took the lock, as Windows ties the mutex to its owner.
void VID_fn_vUnlockVideo() { ReleaseMutex(VID_g_hVideoMutex); }

// ---- Life -------------------------------------------------------------------------------------------
VID_cl_Manager* VID_fn_vInitManager(VID_cl_Manager* pManager, DWORD ulIdealProcessor) {
    // Builds the manager in memory that the caller provides and keeps; VID_fn_vCloseManager does
    // not free it.
    new (pManager) VID_cl_Manager{};
    GDRV_fn_pRegisterResetCallbacks(&VID_cl_Manager::ReleaseResources, &VID_cl_Manager::RecreateResources, nullptr,
                                    nullptr);
    // Started last, because the thread works on the manager and needs it fully built.
    VID_fn_vStartManagerThread(pManager, ulIdealProcessor);
    return pManager;
}

// The players and commands go first, then the reset callbacks registered at the start, then the
// threads. The thread object is released only after VID_fn_vStopThreads has returned.
void VID_fn_vCloseManager(VID_cl_Manager* pManager) {
    VID_fn_vStopAll(pManager);
    BAS_fn_vFreeArray(&pManager->m_stSaved);
    GDRV_fn_bUnregisterResetCallbacks(&VID_cl_Manager::ReleaseResources, &VID_cl_Manager::RecreateResources, nullptr,
                                      nullptr);
    VID_fn_vStopThreads(pManager);
    if (pManager->m_pManagerThread) pManager->m_pManagerThread->vRelease();
    pManager->m_pManagerThread = nullptr;
    // The clock is taken back only by a manager that has m_ucFramePasses set.
    if (pManager->m_ucFramePasses) VIDEO_fn_vSetClock(nullptr);
}

// Closes the players and drops the queued commands, but leaves the threads running. The stop flag
// is cleared at the end, so the manager can take new videos afterwards.
void VID_fn_vStopAll(VID_cl_Manager* pManager) {
    pManager->m_ucStop = 1;
    // Wait for a creation under way to end (it gives up while it waits for
    // the disk). The record is looked at under the mutex, which the manager
    // thread holds when it starts or ends one.
    for (;;) {
        VID_fn_vLockVideo();
        // Leaves the loop with the mutex still held; everything below relies on that, up to the
        // unlock at the end of the function.
        if (VID_fn_bEndCreation(pManager)) break;
        // The mutex is given up between tries, since the manager thread needs it to finish the
        // creation. Keeping it here would make both wait for ever.
        VID_fn_vUnlockVideo();
        SwitchToThread();
    }
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node;) {
        // Read before the node is freed.
        VID_st_PlayerNode* next = node->m_pNext;
        VID_fn_vReleasePlayerNode(node);
        MEM_fn_vFree(node);
        node = next;
    }
    pManager->m_pPlayers = nullptr;
    for (VID_cl_ManagerCommand* command = pManager->m_pCommands; command;) {
        VID_cl_ManagerCommand* next = command->m_pNext;
        // These commands never ran; deleting them lets their destructors free the name copies and
        // material references they hold.
        delete command;
        command = next;
    }
    pManager->m_pCommands = nullptr;
    if (pManager->m_pstRememberedMaterial) MAT_fn_vReleaseMaterial(pManager->m_pstRememberedMaterial);
    pManager->m_pstRememberedMaterial = nullptr;
    pManager->m_ucStop = 0;
    VID_fn_vUnlockVideo();
}

// ---- Commands ------------------------------------------------------------------------------------------
void* VID_cl_ManagerCommand::operator new(size_t ulSize) { return MEM_fn_pvAlloc(static_cast<uint32_t>(ulSize)); }
// Matches the operator new above, so commands live on the engine's heap. They must be ended with
// delete, as a bare MEM_fn_vFree would skip the destructors.
void VID_cl_ManagerCommand::operator delete(void* pvBlock) { MEM_fn_vFree(pvBlock); }

// The file name is copied because the command runs later, when the caller's string may be gone.
// Note that the second option comes before the first in the parameters.
VID_cl_CommandCreatePlayer::VID_cl_CommandCreatePlayer(uint32_t ulHandle, const char* pszFileName,
                                                       uint32_t ulFirstTrack, int32_t lFrameLimit,
                                                       uint8_t ucFourChannels, uint8_t ucSecondOption,
                                                       uint8_t ucFirstOption)
    : VID_cl_ManagerCommand(ulHandle),
      m_pszFileName(vidCopyName(pszFileName)),
      m_ulFirstTrack(ulFirstTrack),
      m_lFrameLimit(lFrameLimit),
      m_ucFourChannels(ucFourChannels),
      m_ucSecondOption(ucSecondOption),
      m_ucFirstOption(ucFirstOption) {}

VID_cl_CommandCreatePlayer::~VID_cl_CommandCreatePlayer() { MEM_fn_vFree(m_pszFileName); }

// Returning true lets VID_fn_vExecuteCommands go on to the next command; false ends its pass.
bool VID_cl_CommandCreatePlayer::Execute(VID_cl_Manager* pManager) {
    if (m_ulHandle == VID_k_NoHandle) return true;
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, m_ulHandle);
    // The node may have been removed while the command waited, and then there is nothing to open.
    if (!node) return true;
    // A name that would leave the video folder, or not fit its path, opens nothing.
    if (VID_fn_bIsUnsafeFileName(m_pszFileName)) {
        // A null name is refused without a message, since it cannot be printed with %s.
        if (m_pszFileName) DBG_fn_vError("VID: refused video name \"%s\"\n", m_pszFileName);
        // The node is marked done and no longer pending, so that it does not wait for a player
        // that will not come.
        node->m_ucDone = 1;
        node->m_ucPending = 0;
        return true;
    }
    VID_fn_vStartPlayerThread(pManager, m_ulHandle, m_ulFirstTrack, m_pszFileName, m_lFrameLimit, m_ucFourChannels,
                              m_ucSecondOption, m_ucFirstOption);
    // Ends the pass while the player thread opens the file. Commands queued behind this one stay
    // in the list; run now, a play for the same handle would be dropped because there is no player
    // yet.
    return false;
}

// Some actions depend on the target: play is ignored when sent to all videos, and suspending or
// lifting a suspension is ignored when sent to a single one.
bool VID_cl_CommandAction::Execute(VID_cl_Manager* pManager) {
    if (m_ulHandle == VID_k_AllVideos) {
        for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext) {
            if (node->m_pPlayer) {
                if (m_ulAction != VID_k_ActionPlay && m_ulAction != VID_k_ActionPlayLooping)
                    vidApplyAction(node, m_ulAction);
            } else if (m_ulAction == VID_k_ActionStop) {
                // A video that is not open yet has nothing to halt, so a stop marks its node done
                // directly.
                node->m_ucDone = 1;
            }
        }
        return true;
    }
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, m_ulHandle);
    if (!node) return true;
    if (node->m_pPlayer) {
        if (m_ulAction != VID_k_ActionSuspend && m_ulAction != VID_k_ActionLiftSuspension)
            vidApplyAction(node, m_ulAction);
    } else if (m_ulAction == VID_k_ActionStop) {
        node->m_ucDone = 1;
    } else {
        // Dropped actions are not queued again; a stop is the one action that still has an effect
        // before the video is open.
        DBG_fn_vTrace("VID: action %u dropped for video %u not open yet\n", m_ulAction, m_ulHandle);
    }
    return true;
}

bool VID_cl_CommandSetVolume::Execute(VID_cl_Manager* pManager) {
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext) {
        if (m_ulHandle != VID_k_AllVideos && node->m_ulHandle != m_ulHandle) continue;
        if (node->m_pPlayer) {
            // Volumes are in decibels and capped at 0, so 6 becomes 0 while -10 stays. A node
            // without a player keeps nothing of the new value.
            node->m_pPlayer->m_fVolume = std::min(m_fDecibels, 0.0f);
            VID_fn_vApplyPlayerVolume(node->m_pPlayer);
        }
        // A single handle means a single node, so the search ends at the first match.
        if (m_ulHandle != VID_k_AllVideos) break;
    }
    return true;
}

bool VID_cl_CommandSetBaseVolume::Execute(VID_cl_Manager* pManager) {
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext) {
        if (m_ulHandle != VID_k_AllVideos && node->m_ulHandle != m_ulHandle) continue;
        if (node->m_pPlayer) {
            // Kept apart from the volume set by VID_cl_CommandSetVolume, so changing one leaves
            // the other intact. VID_fn_vApplyPlayerVolume is called after either changes.
            node->m_pPlayer->m_fBaseVolume = std::min(m_fDecibels, 0.0f);
            VID_fn_vApplyPlayerVolume(node->m_pPlayer);
        }
        if (m_ulHandle != VID_k_AllVideos) break;
    }
    return true;
}

bool VID_cl_CommandSetSoundVolume::Execute(VID_cl_Manager* pManager) {
    // Kept even while no video plays, so that the next one starts at the
    // current level.
    VID_g_fVideoSoundVolume = std::min(m_fDecibels, 0.0f);
    // The level is shared, so it is applied to every open player, whatever the command's handle.
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext)
        if (node->m_pPlayer) VID_fn_vApplyPlayerVolume(node->m_pPlayer);
    return true;
}

bool VID_cl_CommandSetCursor::Execute(VID_cl_Manager* pManager) {
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, m_ulHandle);
    // A seek for a video that is not open yet is lost, not kept for later.
    if (node && node->m_pPlayer) VID_fn_vSeekPlayer(node->m_pPlayer, m_fPosition);
    return true;
}

// Covers a command deleted without running: the reference that VID_fn_vSetMaterial took for it
// must still be given back. After a run the pointer is null, so it is not released twice.
VID_cl_CommandSetMaterial::~VID_cl_CommandSetMaterial() {
    if (m_pstMaterial) MAT_fn_vReleaseMaterial(m_pstMaterial);
}

bool VID_cl_CommandSetMaterial::Execute(VID_cl_Manager* pManager) {
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, m_ulHandle);
    if (node) {
        VID_fn_vSetNodeMaterial(node, m_pstMaterial);
        node->m_ucSlot = m_ucSlot;
        node->m_ucLayer = m_ucLayer;
    }
    // The command's reference ends here whether or not the node was found.
    if (m_pstMaterial) MAT_fn_vReleaseMaterial(m_pstMaterial);
    m_pstMaterial = nullptr;
    return true;
}

// Called from VID_fn_vRelocateCommands, so that the material pointer kept in a waiting command is
// brought up to date with the others.
void VID_cl_CommandSetMaterial::vRelocate() { MEM_fn_vRelocate(m_pstMaterial); }

VID_cl_CommandSetSecondMaterial::~VID_cl_CommandSetSecondMaterial() {
    if (m_pstMaterial) MAT_fn_vReleaseMaterial(m_pstMaterial);
}

bool VID_cl_CommandSetSecondMaterial::Execute(VID_cl_Manager* pManager) {
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, m_ulHandle);
    if (node) {
        VID_fn_vSetNodeSecondMaterial(node, m_pstMaterial);
        // The record keeps where the texture went, to take it back from there.
        node->m_ucSecondSlot = m_ucSlot;
        node->m_ucSecondLayer = m_ucLayer;
        // If the video is already open, its texture goes into the material at once; otherwise only
        // the node remembers the target.
        if (node->m_pPlayer && m_pstMaterial) {
            VID_fn_vPutTextureInSlot(m_pstMaterial, m_ucLayer, m_ucSlot, node->m_pPlayer->GetTexture());
        }
    }
    if (m_pstMaterial) MAT_fn_vReleaseMaterial(m_pstMaterial);
    m_pstMaterial = nullptr;
    return true;
}

void VID_cl_CommandSetSecondMaterial::vRelocate() { MEM_fn_vRelocate(m_pstMaterial); }

// ---- Queue primitives ---------------------------------------------------------------------------------------
void VID_fn_vQueueCommand(VID_cl_Manager* pManager, VID_cl_ManagerCommand* pCommand) {
    // Without a manager (before the rendering layer's start, after its
    // close) a command has nothing to act on.
    if (!pManager) {
        // The queue owns a command from the moment it is passed in, so it has to be deleted here,
        // and callers must not touch it after the call.
        delete pCommand;
        return;
    }
    VID_fn_vLockVideo();
    // Walks the links rather than the commands, so an empty list needs no special case. Adding at
    // the tail keeps commands in the order they were queued.
    VID_cl_ManagerCommand** link = &pManager->m_pCommands;
    while (*link) link = &(*link)->m_pNext;
    pCommand->m_pNext = nullptr;
    *link = pCommand;
    VID_fn_vUnlockVideo();
}

// Unlinks and deletes the command; one that is not in the list is left alone. The list must be
// guarded by the caller, as no lock is taken here.
void VID_fn_vRemoveCommand(VID_cl_ManagerCommand** ppHead, VID_cl_ManagerCommand* pCommand) {
    for (VID_cl_ManagerCommand** link = ppHead; *link; link = &(*link)->m_pNext) {
        if (*link != pCommand) continue;
        *link = pCommand->m_pNext;
        delete pCommand;
        return;
    }
}

// If the first command for the handle is still its creation, the video has not begun to open, so
// all its commands can go. With create 7, play 7 and pause 3 queued, stopping 7 leaves pause 3. If
// the first one is something else, the creation has already run and the queue is kept.
void VID_fn_vDropPendingCreate(VID_cl_Manager* pManager, uint32_t ulHandle) {
    if (!pManager) return;
    VID_fn_vLockVideo();
    VID_cl_ManagerCommand* first = pManager->m_pCommands;
    while (first && first->m_ulHandle != ulHandle) first = first->m_pNext;
    if (first && first->IsCreatePlayer()) {
        for (VID_cl_ManagerCommand* c = pManager->m_pCommands; c;) {
            // Read first, because the removal deletes c.
            VID_cl_ManagerCommand* next = c->m_pNext;
            if (c->m_ulHandle == ulHandle) VID_fn_vRemoveCommand(&pManager->m_pCommands, c);
            c = next;
        }
        // The node itself stays in the list without a player; the stop that VID_fn_vStopPlayer
        // queues next marks it done.
        if (VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, ulHandle)) {
            node->m_pPlayer = nullptr;
            node->m_ucPending = 0;
        }
    }
    VID_fn_vUnlockVideo();
}

// Takes no lock of its own although it changes the queue, so the caller must hold the video mutex.
void VID_fn_vExecuteCommands(VID_cl_Manager* pManager) {
    VID_cl_ManagerCommand* command = pManager->m_pCommands;
    while (command) {
        // Unlinked before it runs, so that nothing the command does finds it in the list.
        pManager->m_pCommands = command->m_pNext;
        const bool more = command->Execute(pManager);
        delete command;
        // After a creation the remaining commands are still linked and wait for the next pass.
        if (!more) break;
        // The head is read again instead of a saved next pointer, since the command may have
        // changed the queue while it ran.
        command = pManager->m_pCommands;
    }
}

// The order matters: the head is brought up to date before the loop starts, and each next pointer
// before the loop follows it.
void VID_fn_vRelocateCommands(VID_cl_Manager* pManager) {
    MEM_fn_vRelocate(pManager->m_pstRememberedMaterial);
    BAS_fn_vRelocateArrayData(&pManager->m_stSaved);
    MEM_fn_vRelocate(pManager->m_pCommands);
    for (VID_cl_ManagerCommand* c = pManager->m_pCommands; c; c = c->m_pNext) {
        MEM_fn_vRelocate(c->m_pNext);
        c->vRelocate();
    }
}

// ---- Queuing functions ---------------------------------------------------------------------------------------
uint32_t VID_fn_lCreatePlayer(const VID_st_VideoFile* pstFile, int32_t lFrameLimit, uint8_t ucFourChannels,
                              uint8_t ucFirstOption, uint8_t ucSecondOption, uint32_t ulHandle) {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m) return VID_k_NoHandle;
    auto* node = static_cast<VID_st_PlayerNode*>(MEM_fn_pvAlloc(sizeof(VID_st_PlayerNode)));
    *node = VID_st_PlayerNode{0, 1, nullptr, VID_k_NoHandle, nullptr, nullptr, nullptr, 0xFF, 0xFF, 0, 0xFF, 0xFF};
    VID_fn_vLockVideo();
    // A handle passed in is used as it stands and leaves the counter alone. Otherwise the next
    // number is taken, and the mask makes the counter wrap.
    const bool automatic = ulHandle == VID_k_NoHandle;
    const uint32_t handle = automatic ? m->m_ulNextHandle : ulHandle;
    if (automatic) m->m_ulNextHandle = (m->m_ulNextHandle + 1) & VID_k_HandleMask;
    node->m_ulHandle = handle;
    // The node must be in the list before the command is queued, because the creation looks it up
    // by handle and does nothing without it. It also makes VID_fn_bIsPlayerActive true from now
    // on.
    VID_fn_vAppendPlayerNode(m, node);
    VID_fn_vUnlockVideo();
    // The constructor takes the second option before the first, the reverse of this function's
    // parameters. Both are bytes, so the compiler would not notice a swap.
    VID_fn_vQueueCommand(m, new VID_cl_CommandCreatePlayer(handle, pstFile ? pstFile->m_pszFileName : nullptr,
                                                           pstFile ? pstFile->m_ucFirstTrack : 0, lFrameLimit,
                                                           ucFourChannels, ucSecondOption, ucFirstOption));
    // Returned before the file is opened. Commands queued with it now run after the creation.
    return handle;
}

void VID_fn_vPlayPlayer(uint32_t ulHandle, uint8_t ucLoop) {
    VID_fn_vQueueCommand(VID_g_pManager,
                         new VID_cl_CommandAction(ulHandle, ucLoop ? VID_k_ActionPlayLooping : VID_k_ActionPlay));
}
void VID_fn_vPausePlayer(uint32_t ulHandle) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandAction(ulHandle, VID_k_ActionPause));
}
void VID_fn_vResumePlayer(uint32_t ulHandle) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandAction(ulHandle, VID_k_ActionResume));
}
// A pause overwrites each open player's state, while a suspension leaves it alone. To bring back
// only the videos that were playing, suspend here and lift with VID_fn_vResumeAll(1).
void VID_fn_vPauseAll(uint8_t ucSuspend) {
    const uint32_t action = ucSuspend ? VID_k_ActionSuspend : VID_k_ActionPause;
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandAction(VID_k_AllVideos, action));
}
// Without ucLift every open player is set to playing, including those that were paused one by one.
void VID_fn_vResumeAll(uint8_t ucLift) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandAction(VID_k_AllVideos, ucLift ? VID_k_ActionLiftSuspension
                                                                                          : VID_k_ActionResume));
}
// A creation still waiting is dropped first, so the file is not opened just to be closed. The stop
// is queued in either case.
void VID_fn_vStopPlayer(VID_cl_Manager* pManager, uint32_t ulHandle) {
    VID_fn_vDropPendingCreate(pManager, ulHandle);
    VID_fn_vQueueCommand(pManager, new VID_cl_CommandAction(ulHandle, VID_k_ActionStop));
}
void VID_fn_vStopPlayer(uint32_t ulHandle) { VID_fn_vStopPlayer(VID_g_pManager, ulHandle); }
void VID_fn_vStopAllPlayers() {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandAction(VID_k_AllVideos, VID_k_ActionStop));
}
void VID_fn_vSetVolume(uint32_t ulHandle, float fDecibels) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandSetVolume(ulHandle, fDecibels));
}
void VID_fn_vSetVolumeAll(VID_cl_Manager* pManager, float fDecibels) {
    VID_fn_vQueueCommand(pManager, new VID_cl_CommandSetVolume(VID_k_AllVideos, fDecibels));
}
void VID_fn_vSetBaseVolume(uint32_t ulHandle, float fDecibels) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandSetBaseVolume(ulHandle, fDecibels));
}
void VID_fn_vSetSoundVolume(float fDecibels) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandSetSoundVolume(fDecibels));
}
void VID_fn_vSetCursor(uint32_t ulHandle, float fPosition) {
    VID_fn_vQueueCommand(VID_g_pManager, new VID_cl_CommandSetCursor(ulHandle, fPosition));
}
// The reference counts are raised before the command is queued; otherwise the manager thread could
// run it and release a reference not yet taken. A null material leaves the remembered one in
// place.
void VID_fn_vSetMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer) {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m) return;
    auto* command = new VID_cl_CommandSetMaterial(ulHandle, pstMaterial, ucSlot, ucLayer);
    VID_fn_vLockVideo();
    if (pstMaterial) {
        ++pstMaterial->m_uwRefCount;
        // The target a device reset gives the re-created video: held with a
        // reference of its own, so that it cannot be freed under the manager.
        if (m->m_pstRememberedMaterial != pstMaterial) {
            ++pstMaterial->m_uwRefCount;
            if (m->m_pstRememberedMaterial) MAT_fn_vReleaseMaterial(m->m_pstRememberedMaterial);
        }
        m->m_pstRememberedMaterial = pstMaterial;
        m->m_ucRememberedSlot = ucSlot;
        m->m_ucRememberedLayer = ucLayer;
    }
    VID_fn_vUnlockVideo();
    VID_fn_vQueueCommand(m, command);
}
// Unlike VID_fn_vSetMaterial, this does not change the material remembered for a device reset.
void VID_fn_vSetSecondMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer) {
    if (!VID_g_pManager) return;
    auto* command = new VID_cl_CommandSetSecondMaterial(ulHandle, pstMaterial, ucSlot, ucLayer);
    VID_fn_vLockVideo();
    if (pstMaterial) ++pstMaterial->m_uwRefCount;
    VID_fn_vUnlockVideo();
    VID_fn_vQueueCommand(VID_g_pManager, command);
}

// ---- Queries --------------------------------------------------------------------------------------------------
bool VID_fn_bIsPlayerActive(uint32_t ulHandle) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    GDRV_cl_VideoPlayer* p = vidLockedPlayer(ulHandle, &node);
    // A video that is queued but not open counts as active, so a caller that polls right after
    // creating it does not take it for finished.
    const bool active = node && (!p || p->m_ulState != VID_k_StateStopped);
    VID_fn_vUnlockVideo();
    return active;
}

// Stricter than VID_fn_bIsPlayerActive: false until the video has been opened, and still true for
// a stopped one whose player exists.
bool VID_fn_bHasPlayerObject(uint32_t ulHandle) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    const bool has = vidLockedPlayer(ulHandle, &node) != nullptr;
    VID_fn_vUnlockVideo();
    return has;
}

float VID_fn_fGetVolume(uint32_t ulHandle) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    GDRV_cl_VideoPlayer* p = vidLockedPlayer(ulHandle, &node);
    // Both an unknown handle and a video not open yet give -1.
    const float volume = p ? p->m_fVolume : -1.0f;
    VID_fn_vUnlockVideo();
    return volume;
}

float VID_fn_fGetTime(uint32_t ulHandle) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    GDRV_cl_VideoPlayer* p = vidLockedPlayer(ulHandle, &node);
    float time = -1.0f;
    if (node && !p) {
        time = 0.0f;
    } else if (p) {
        VID_st_VideoInfo info{};
        VID_fn_vGetPlayerInfo(p, &info);
        if (info.m_fDuration > 0.0f) time = info.m_fDuration * p->m_fPosition;
    }
    VID_fn_vUnlockVideo();
    return time;
}

int32_t VID_fn_lGetFrame(uint32_t ulHandle) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    GDRV_cl_VideoPlayer* p = vidLockedPlayer(ulHandle, &node);
    // An unknown handle gives the largest frame number, so a wait for a given frame also ends when
    // the video is gone. A video that is not open, or has no position yet, gives -1.
    int32_t frame = 0x7FFFFFFF;
    if (node) frame = (!p || p->m_fPosition == -1.0f) ? -1 : p->m_lFrameCounter;
    VID_fn_vUnlockVideo();
    return frame;
}

float VID_fn_fGetDuration(VID_cl_Manager* pManager, uint32_t ulHandle) {
    if (!pManager) return 0;
    VID_fn_vLockVideo();
    GDRV_cl_VideoPlayer* p = VID_fn_pFindPlayer(pManager, ulHandle);
    float duration = 0.0f;
    if (p) {
        VID_st_VideoInfo info{};
        VID_fn_vGetPlayerInfo(p, &info);
        duration = info.m_fDuration;
    }
    VID_fn_vUnlockVideo();
    return duration;
}

// The structure is left untouched if there is no open player, so the caller should fill it with
// defaults first.
void VID_fn_vGetVideoInfo(uint32_t ulHandle, VID_st_VideoInfo* pstInfo) {
    VID_fn_vLockVideo();
    VID_st_PlayerNode* node = nullptr;
    if (GDRV_cl_VideoPlayer* p = vidLockedPlayer(ulHandle, &node)) VID_fn_vGetPlayerInfo(p, pstInfo);
    VID_fn_vUnlockVideo();
}

uint32_t VID_fn_ulCountPlayers(VID_cl_Manager* pManager) {
    if (!pManager) return 0;
    VID_fn_vLockVideo();
    uint32_t count = 0;
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext)
        if (node->m_pPlayer) ++count;
    VID_fn_vUnlockVideo();
    return count;
}

// Packs the width into the high 16 bits and the height into the low ones. The two maxima are taken
// separately: videos of 1280 by 720 and 640 by 960 give 1280 by 960, or 0x050003C0. With no open
// player the result is 0.
uint32_t VID_fn_ulGetMaxVideoSize(VID_cl_Manager* pManager) {
    if (!pManager) return 0;
    VID_fn_vLockVideo();
    uint32_t width = 0;
    uint32_t height = 0;
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext) {
        if (!node->m_pPlayer) continue;
        VID_st_VideoInfo info{};
        VID_fn_vGetPlayerInfo(node->m_pPlayer, &info);
        width = std::max<uint32_t>(width, info.m_uwWidth);
        height = std::max<uint32_t>(height, info.m_uwHeight);
    }
    VID_fn_vUnlockVideo();
    return width << 16 | height;
}

// True when there is no manager or no open player. Videos not open yet are passed over, and a
// stopped player counts as not idle. The loop ends at the first player that is not idle.
bool VID_fn_bAllPlayersIdle(VID_cl_Manager* pManager) {
    if (!pManager) return true;
    VID_fn_vLockVideo();
    bool idle = true;
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node && idle; node = node->m_pNext) {
        const GDRV_cl_VideoPlayer* p = node->m_pPlayer;
        if (!p) continue;
        idle = p->m_ulState == VID_k_StatePaused || (p->m_ulState == VID_k_StatePlaying && p->m_ucSuspended);
    }
    VID_fn_vUnlockVideo();
    return idle;
}

bool VID_fn_bIsListedVideo() {
    if (!VID_g_pManager) return false;
    VID_fn_vLockVideo();
    bool listed = false;
    for (VID_st_PlayerNode* node = VID_g_pManager->m_pPlayers; node && !listed; node = node->m_pNext) {
        const GDRV_cl_VideoPlayer* p = node->m_pPlayer;
        // Only a video that is really running counts: paused, suspended and unnamed players are
        // passed over. The comparison below is case-sensitive.
        if (!p || p->m_ulState != VID_k_StatePlaying || p->m_ucSuspended || !p->m_pszFileName) continue;
        const size_t length = std::strlen(p->m_pszFileName);
        for (const char* name : kVidListedVideos) {
            // A name that is the start of a listed name matches too.
            if (length <= std::strlen(name) && std::strncmp(p->m_pszFileName, name, length) == 0) {
                listed = true;
                break;
            }
        }
    }
    VID_fn_vUnlockVideo();
    return listed;
}

// Looks at the first node only, so a matching video further down the list is not seen. Suspension
// is not considered, and at most 16 characters of the name are compared.
bool VID_fn_bIsAttractVideoPlaying() {
    if (!VID_g_pManager) return false;
    VID_fn_vLockVideo();
    const VID_st_PlayerNode* first = VID_g_pManager->m_pPlayers;
    const GDRV_cl_VideoPlayer* p = first ? first->m_pPlayer : nullptr;
    const bool playing = p && p->m_ulState == VID_k_StatePlaying && p->m_pszFileName &&
                         std::strncmp(p->m_pszFileName, VID_k_AttractVideoName, 16) == 0;
    VID_fn_vUnlockVideo();
    return playing;
}
