// The video manager's engine room: the manager and creation threads, the
// disk arbitration, the player records and their material targets, the
// video textures and the device-reset hooks.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/video/detail/VID_Player.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace {

// The slot of a material that a layer and slot byte address, or null.
MAT_st_TextureSlot* vidThreadsSlot(MAT_st_Material* material, uint8_t layer, uint8_t slot) {
    if (!material || material->m_ucLayerCount == 0) return nullptr;
    const uint32_t l = layer < material->m_ucLayerCount ? layer : material->m_ucLayerCount - 1u;
    MAT_st_Layer* stages = MAT_fn_pstGetLayer(material, l);
    if (slot >= stages->m_ucStageCount || !stages->m_pstStages) return nullptr;
    return &stages->m_pstStages[slot].m_stSlot;
}

// Takes the player's texture out of a target's slot when it is still there.
void vidThreadsTakeTextureBack(VID_st_PlayerNode* node, MAT_st_Material* material, uint8_t layer, uint8_t slotIndex) {
    if (!node->m_pPlayer) return;
    MAT_st_TextureSlot* slot = vidThreadsSlot(material, layer, slotIndex);
    if (slot && slot->m_pstOverride && slot->m_pstOverride == node->m_pPlayer->GetTexture())
        MAT_fn_vSetSlotOverride(slot, nullptr);
}

void vidThreadsReplaceTarget(VID_st_PlayerNode* node, MAT_st_Material** field, MAT_st_Material* material,
                             uint8_t layer, uint8_t slot) {
    if (*field == material) return;
    if (*field) {
        vidThreadsTakeTextureBack(node, *field, layer, slot);
        MAT_fn_vReleaseMaterial(*field);
    }
    *field = material;
    if (material) ++material->m_uwRefCount;
}

THR_cl_Thread* vidThreadsStart(VID_cl_Manager* manager, LPTHREAD_START_ROUTINE start) {
    return THR_fn_pCreateThread(THR_k_PriorityAboveNormal, start, reinterpret_cast<uintptr_t>(manager),
                                manager->m_ulIdealProcessor, VID_k_ThreadStackSize);
}

// Waits for a thread's finished flag, giving the processor away meanwhile.
void vidThreadsAwaitFinished(THR_cl_Thread* thread) {
    while (!thread->m_bStopRequested.load()) SwitchToThread();
}

// The video clock of a game run in fixed steps: the game's clock, which
// moves only between frames.
uint32_t vidThreadsGameClockMs() { return static_cast<uint32_t>(TIM_fn_dClockSeconds() * 1000.0 + 0.5); }

// When the passes run between frames, what a pass reads of the creation
// thread must not depend on how far that thread has got. Once the disk is
// granted (or a stop asked) the thread runs to its end without waiting for
// anyone, so it is awaited; until then it waits for the disk, which is what
// its request word says from its start.
void vidThreadsSettleCreation(VID_cl_Manager* m) {
    THR_cl_Thread* creation = m->m_pCreationThread;
    if (!m->m_ucFramePasses || !creation) return;
    if (m->m_ulDiskState.load() == VID_k_DiskGranted || m->m_ucStop.load())
        vidThreadsAwaitFinished(creation);
}

}  // namespace

// ---- Bink memory -----------------------------------------------------------------------------
void* VID_fn_pvBinkAlloc(uint32_t ulBytes) { return MEM_fn_pvAlloc(ulBytes); }
void VID_fn_vBinkFree(void* pvBlock) { MEM_fn_vFree(pvBlock); }

// ---- Threads -------------------------------------------------------------------------------------
void VID_fn_vStartManagerThread(VID_cl_Manager* pManager, DWORD ulIdealProcessor) {
    BinkSetMemory(&VID_fn_pvBinkAlloc, &VID_fn_vBinkFree);
    pManager->m_ulIdealProcessor = ulIdealProcessor;
    // In fixed steps a thread on the wall clock would play a different
    // number of frames on a faster machine: the frames run the passes, and
    // the videos keep the game's time.
    pManager->m_ucFramePasses = TIM_fn_bFixedStep() ? 1 : 0;
    VIDEO_fn_vSetClock(pManager->m_ucFramePasses ? &vidThreadsGameClockMs : nullptr);
    if (!pManager->m_ucFramePasses) pManager->m_pManagerThread = vidThreadsStart(pManager, &VID_fn_ulManagerThread);
}

void VID_fn_vStartPlayerThread(VID_cl_Manager* pManager, uint32_t ulHandle, uint32_t ulFirstTrack,
                               const char* pszFileName, int32_t lFrameLimit, uint8_t ucFourChannels,
                               uint8_t ucSecondOption, uint8_t ucFirstOption) {
    VID_st_CreationParams& c = pManager->m_stCreation;
    c.m_ulHandle = ulHandle;
    c.m_ulFirstTrack = ulFirstTrack;
    c.m_lFrameLimit = lFrameLimit;
    c.m_ucFourChannels = ucFourChannels;
    c.m_ucSecondOption = ucSecondOption;
    c.m_ucFirstOption = ucFirstOption;
    std::memset(c.m_szFileName, 0, sizeof c.m_szFileName);
    if (pszFileName) std::strncpy(c.m_szFileName, pszFileName, sizeof c.m_szFileName - 1);
    // The thread says so itself as it starts; said here too, the pass that
    // started it asks for the disk whether or not the thread has run yet.
    if (pManager->m_ucFramePasses && pManager->m_ulDiskState.load() != VID_k_DiskGranted)
        pManager->m_ulCreationRequest = VID_k_CreationWaiting;
    pManager->m_pCreationThread = vidThreadsStart(pManager, &VID_fn_ulPlayerThread);
    vidThreadsSettleCreation(pManager);
}

void VID_fn_vStopThreads(VID_cl_Manager* pManager) {
    // The creation thread never takes the video mutex, so it is awaited with
    // the mutex held, which keeps the manager thread from ending it meanwhile.
    VID_fn_vLockVideo();
    if (THR_cl_Thread* creation = pManager->m_pCreationThread) {
        creation->m_bExitRequested = 1;
        vidThreadsAwaitFinished(creation);
    }
    if (pManager->m_pManagerThread) pManager->m_pManagerThread->m_bExitRequested = 1;
    VID_fn_vUnlockVideo();
    if (pManager->m_pManagerThread) vidThreadsAwaitFinished(pManager->m_pManagerThread);
    // The manager thread's last pass may have started one more creation.
    VID_fn_vLockVideo();
    if (THR_cl_Thread* creation = pManager->m_pCreationThread) {
        creation->m_bExitRequested = 1;
        vidThreadsAwaitFinished(creation);
    }
    VID_fn_bEndCreation(pManager);
    VID_fn_vUnlockVideo();
}

void VID_fn_vManagerPass(VID_cl_Manager* pManager) {
    VID_fn_vLockVideo();
    // While a creation exists no command runs in the pass, not even in the
    // pass that sees it finished.
    vidThreadsSettleCreation(pManager);
    if (pManager->m_pCreationThread)
        VID_fn_bEndCreation(pManager);
    else
        VID_fn_vExecuteCommands(pManager);
    uint32_t pass = VID_k_DiskFree;
    for (VID_st_PlayerNode** link = &pManager->m_pPlayers; *link;) {
        VID_st_PlayerNode* node = *link;
        GDRV_cl_VideoPlayer* p = node->m_pPlayer;
        if (p && VID_fn_bStepPlayer(p) && !node->m_ucDone) {
            if ((p->m_ulState == VID_k_StatePlaying || p->m_ulState == VID_k_StatePaused) && p->m_ucArbitration) {
                if (p->m_ulDiskRequest == VID_k_RequestWanted) {
                    if (pManager->m_ulDiskState.load() == VID_k_DiskGranted) {
                        p->m_ulDiskRequest = VID_k_RequestGranted;
                        pass = VID_k_DiskGranted;
                    } else {
                        pass = VID_k_DiskRequested;
                    }
                } else if ((p->m_ulDiskRequest == VID_k_RequestGranted || p->m_ulDiskRequest == VID_k_RequestReading) &&
                           pass == VID_k_DiskFree) {
                    pass = VID_k_DiskStreaming;
                }
            }
            link = &node->m_pNext;
            continue;
        }
        if (node->m_ucPending) {
            link = &node->m_pNext;
            continue;
        }
        *link = node->m_pNext;
        VID_fn_vReleasePlayerNode(node);
        MEM_fn_vFree(node);
    }
    const uint32_t creation = pManager->m_ulCreationRequest.load();
    pManager->m_ulDiskState = creation == VID_k_CreationWaiting   ? VID_k_DiskRequested
                              : creation == VID_k_CreationOpening ? VID_k_DiskGranted
                                                                  : pass;
    VID_fn_vUnlockVideo();
}

void VID_fn_vRunFramePasses() {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m || !m->m_ucFramePasses) return;
    const uint32_t passes = TIM_fn_ulFixedStepMs() / VID_k_PassMilliseconds;
    for (uint32_t i = 0; i < (passes ? passes : 1u); ++i) VID_fn_vManagerPass(m);
}

DWORD VID_fn_ulManagerThread(void* pvThread) {
    auto* thread = static_cast<THR_cl_Thread*>(pvThread);
    auto* manager = reinterpret_cast<VID_cl_Manager*>(thread->m_ulUserValue);
    for (;;) {
        VID_fn_vManagerPass(manager);
        Sleep(VID_k_PassMilliseconds);
        if (thread->m_bExitRequested.load()) break;
    }
    thread->vRequestStop();
    return 0;
}

DWORD VID_fn_ulPlayerThread(void* pvThread) {
    auto* thread = static_cast<THR_cl_Thread*>(pvThread);
    auto* manager = reinterpret_cast<VID_cl_Manager*>(thread->m_ulUserValue);
    if (!thread->m_bExitRequested.load()) {
        if (manager->m_ulDiskState.load() != VID_k_DiskGranted) manager->m_ulCreationRequest = VID_k_CreationWaiting;
        while (manager->m_ulDiskState.load() != VID_k_DiskGranted) {
            if (manager->m_ucStop.load() || thread->m_bExitRequested.load()) break;
            manager->m_ulCreationRequest = VID_k_CreationWaiting;
            Sleep(VID_k_PassMilliseconds);
        }
        if (manager->m_ucStop.load() || thread->m_bExitRequested.load()) {
            manager->m_ulCreationRequest = VID_k_CreationNone;
        } else {
            manager->m_ulCreationRequest = VID_k_CreationOpening;
            const VID_st_CreationParams& c = manager->m_stCreation;
            auto* player = new GDRV_cl_VideoPlayer(c.m_szFileName, c.m_ucFourChannels, c.m_ulFirstTrack,
                                                   c.m_lFrameLimit, c.m_ucSecondOption);
            if (!player->m_ucOpened) {
                delete player;
                player = nullptr;
            }
            // Handed over once this thread has finished: the thread never
            // takes the video mutex, so that no one waiting for it while
            // holding the mutex can block it.
            manager->m_pCreatedPlayer = player;
            manager->m_ulCreationRequest = VID_k_CreationNone;
        }
    }
    thread->vRequestStop();
    return 0;
}

bool VID_fn_bEndCreation(VID_cl_Manager* pManager) {
    THR_cl_Thread* creation = pManager->m_pCreationThread;
    if (!creation) return true;
    if (!creation->m_bStopRequested.load()) return false;
    creation->vRelease();
    pManager->m_pCreationThread = nullptr;
    GDRV_cl_VideoPlayer* player = pManager->m_pCreatedPlayer;
    pManager->m_pCreatedPlayer = nullptr;
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, pManager->m_stCreation.m_ulHandle);
    if (node && node->m_ucPending) {
        node->m_pPlayer = player;
        node->m_ucPending = 0;
        if (!player) node->m_ucDone = 1;
    } else {
        delete player;
    }
    return true;
}

// ---- Disk arbitration, the loader's side --------------------------------------------------------------
uint32_t VID_fn_ulGetDiskState() { return VID_g_pManager ? VID_g_pManager->m_ulDiskState.load() : VID_k_DiskFree; }

void VID_fn_vGrantDisk() {
    if (!VID_g_pManager) return;
    uint32_t expected = VID_k_DiskRequested;
    VID_g_pManager->m_ulDiskState.compare_exchange_strong(expected, VID_k_DiskGranted);
}

// ---- Player records ------------------------------------------------------------------------------------
VID_st_PlayerNode* VID_fn_pFindPlayerNode(VID_cl_Manager* pManager, uint32_t ulHandle) {
    for (VID_st_PlayerNode* node = pManager->m_pPlayers; node; node = node->m_pNext)
        if (node->m_ulHandle == ulHandle) return node;
    return nullptr;
}

GDRV_cl_VideoPlayer* VID_fn_pFindPlayer(VID_cl_Manager* pManager, uint32_t ulHandle) {
    VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(pManager, ulHandle);
    return node ? node->m_pPlayer : nullptr;
}

void VID_fn_vAppendPlayerNode(VID_cl_Manager* pManager, VID_st_PlayerNode* pNode) {
    VID_st_PlayerNode** link = &pManager->m_pPlayers;
    while (*link) link = &(*link)->m_pNext;
    pNode->m_pNext = nullptr;
    *link = pNode;
}

void VID_fn_vUnlinkPlayerNode(VID_cl_Manager* pManager, VID_st_PlayerNode* pNode) {
    for (VID_st_PlayerNode** link = &pManager->m_pPlayers; *link; link = &(*link)->m_pNext) {
        if (*link != pNode) continue;
        *link = pNode->m_pNext;
        return;
    }
}

void VID_fn_vReleasePlayerNode(VID_st_PlayerNode* pNode) {
    if (pNode->m_pstMaterial) {
        vidThreadsTakeTextureBack(pNode, pNode->m_pstMaterial, pNode->m_ucLayer, pNode->m_ucSlot);
        MAT_fn_vReleaseMaterial(pNode->m_pstMaterial);
        pNode->m_pstMaterial = nullptr;
    }
    if (pNode->m_pstSecondMaterial) {
        vidThreadsTakeTextureBack(pNode, pNode->m_pstSecondMaterial, pNode->m_ucSecondLayer, pNode->m_ucSecondSlot);
        MAT_fn_vReleaseMaterial(pNode->m_pstSecondMaterial);
        pNode->m_pstSecondMaterial = nullptr;
    }
    if (const GDRV_cl_VideoPlayer* p = pNode->m_pPlayer) {
        VID_st_RunCounts& counts = VID_g_stRunCounts;
        ++counts.m_ulVideos;
        std::strncpy(counts.m_szLastVideo, p->m_pszFileName ? p->m_pszFileName : "", sizeof counts.m_szLastVideo - 1);
        counts.m_szLastVideo[sizeof counts.m_szLastVideo - 1] = 0;
        counts.m_ulLastFrames = p->m_ulFramesPlayed;
    }
    delete pNode->m_pPlayer;
    pNode->m_pPlayer = nullptr;
    pNode->m_ulHandle = VID_k_NoHandle;
}

void VID_fn_vSetNodeMaterial(VID_st_PlayerNode* pNode, MAT_st_Material* pstMaterial) {
    if (pNode->m_pstMaterial == pstMaterial) return;
    vidThreadsReplaceTarget(pNode, &pNode->m_pstMaterial, pstMaterial, pNode->m_ucLayer, pNode->m_ucSlot);
    // The texture goes into the new material at the next "Video" task.
    pNode->m_ucInstalled = 0;
}

void VID_fn_vSetNodeSecondMaterial(VID_st_PlayerNode* pNode, MAT_st_Material* pstMaterial) {
    vidThreadsReplaceTarget(pNode, &pNode->m_pstSecondMaterial, pstMaterial, pNode->m_ucSecondLayer,
                            pNode->m_ucSecondSlot);
}

void VID_fn_vPutTextureInSlot(MAT_st_Material* pstMaterial, uint8_t ucLayer, uint8_t ucSlot,
                              MAT_cl_Texture* pstTexture) {
    MAT_st_TextureSlot* slot = vidThreadsSlot(pstMaterial, ucLayer, ucSlot);
    if (slot) MAT_fn_vSetSlotOverride(slot, pstTexture);
}

// ---- Frame work -------------------------------------------------------------------------------------------
void VID_fn_vUpdateNodeTexture(VID_st_PlayerNode* pNode) {
    GDRV_cl_VideoPlayer* p = pNode->m_pPlayer;
    MAT_st_Material* material = pNode->m_pstMaterial;
    if (!p || !material || material->m_ucLayerCount == 0) return;
    const uint32_t l = pNode->m_ucLayer < material->m_ucLayerCount ? pNode->m_ucLayer : material->m_ucLayerCount - 1u;
    if (MAT_fn_pstGetLayer(material, l)->m_ucStageCount == 0) return;
    if (!pNode->m_ucInstalled) {
        VID_fn_vPutTextureInSlot(material, pNode->m_ucLayer, pNode->m_ucSlot, p->GetTexture());
        pNode->m_ucInstalled = 1;
    }
    p->CopyFrameToTexture(p->GetTexture());
}

void VID_fn_vUpdateVideoTextures() {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m) return;
    VID_fn_vLockVideo();
    for (VID_st_PlayerNode* node = m->m_pPlayers; node; node = node->m_pNext) VID_fn_vUpdateNodeTexture(node);
    VID_fn_vUnlockVideo();
}

// ---- Device reset ------------------------------------------------------------------------------------------
void VID_cl_Manager::ReleaseResources(void*, void*) {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m) return;
    VID_fn_vLockVideo();
    bool any = false;
    for (VID_st_PlayerNode* node = m->m_pPlayers; node; node = node->m_pNext) {
        VID_st_SavedPlayer saved{};
        saved.m_ulHandle = node->m_ulHandle;
        if (const GDRV_cl_VideoPlayer* p = node->m_pPlayer) {
            saved.m_ucLoop = p->m_ucLoop;
            saved.m_ucFourChannels = p->m_ucFourChannels;
            saved.m_ucSecondOption = p->m_ucSecondOption;
            saved.m_fVolume = p->m_fVolume;
            saved.m_fPosition = p->m_fPosition;
        }
        BAS_fn_vGrowCapacity(&m->m_stSaved, BAS_fn_ulGetCount(&m->m_stSaved) + 1);
        BAS_fn_ulPushValue(&m->m_stSaved, &saved);
        any = true;
    }
    if (any) VID_fn_vStopAllPlayers();
    m->m_ucRestore = any ? 1 : 0;
    VID_fn_vUnlockVideo();
}

void VID_cl_Manager::RecreateResources(void*, void*) {
    VID_cl_Manager* m = VID_g_pManager;
    if (!m) return;
    VID_fn_vLockVideo();
    if (!m->m_ucRestore || BAS_fn_ulGetCount(&m->m_stSaved) == 0) {
        BAS_fn_vClearArray(&m->m_stSaved);
        VID_fn_vUnlockVideo();
        return;
    }
    const VID_st_SavedPlayer saved = *BAS_fn_pGetElement(&m->m_stSaved, BAS_fn_ulGetCount(&m->m_stSaved) - 1);
    BAS_fn_vClearArray(&m->m_stSaved);
    // The last creation's parameters: the re-created video is the last one
    // created, under the saved handle.
    const VID_st_CreationParams creation = m->m_stCreation;
    MAT_st_Material* material = m->m_pstRememberedMaterial;
    const uint8_t slot = m->m_ucRememberedSlot;
    const uint8_t layer = m->m_ucRememberedLayer;
    VID_fn_vUnlockVideo();
    const VID_st_VideoFile file{creation.m_szFileName, static_cast<uint8_t>(creation.m_ulFirstTrack)};
    VID_fn_lCreatePlayer(&file, creation.m_lFrameLimit, creation.m_ucFourChannels, creation.m_ucFirstOption,
                         creation.m_ucSecondOption, saved.m_ulHandle);
    DBG_fn_vTrace("VID: video %u re-created after the device reset\n", saved.m_ulHandle);
    VID_fn_vSetMaterial(saved.m_ulHandle, material, slot, layer);
    VID_fn_vPlayPlayer(saved.m_ulHandle, saved.m_ucLoop);
    VID_fn_vSetVolume(saved.m_ulHandle, saved.m_fVolume);
}
