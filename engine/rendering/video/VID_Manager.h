#pragma once
// The video manager: plays videos of the ".\video\" folder into textures
// that materials show. Callers on any thread queue commands or ask queries
// under VID_g_hVideoMutex; the manager thread runs the queue in order every
// 5 ms, opens each video on a short-lived creation thread and steps every
// player; the frame task "Video" copies the frames into their textures.
//
// A video is known by its handle: 0 to 0x7FFFFFFF one video (the manager
// hands them out from 0 upward, wrapping), VID_k_AllVideos every video. A
// player record exists from the moment VID_fn_lCreatePlayer returns, long
// before the video is open, so that every later command finds it.
//
// Video and the bigfile loader share the disk through the manager's disk
// state: 0 free (the loader runs), 1 requested (the loader finishes its reads
// in flight and starts none), 2 granted (by the loader's frame task), 3 a
// video streams (the loader does not run).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/kernel/kernel_api.h"

class THR_cl_Thread;
class GDRV_cl_VideoPlayer;
struct MAT_st_Material;
struct MAT_cl_Texture;
struct VID_st_VideoInfo;

constexpr uint32_t VID_k_AllVideos = 0x80000000u;
constexpr uint32_t VID_k_NoHandle = 0xFFFFFFFFu;   // automatic handle; released record
constexpr uint32_t VID_k_HandleMask = 0x7FFFFFFFu;
constexpr uint32_t VID_k_FileNameSize = 1024;
constexpr DWORD VID_k_PassMilliseconds = 5;
constexpr SIZE_T VID_k_ThreadStackSize = 0x8000;

// Actions of VID_cl_CommandAction.
enum VID_en_Action : uint32_t {
    VID_k_ActionPlay = 0,
    VID_k_ActionPlayLooping = 1,
    VID_k_ActionPause = 2,
    VID_k_ActionResume = 3,
    VID_k_ActionSuspend = 4,
    VID_k_ActionLiftSuspension = 5,
    VID_k_ActionStop = 6,
};

// Disk states and creation requests.
constexpr uint32_t VID_k_DiskFree = 0;
constexpr uint32_t VID_k_DiskRequested = 1;
constexpr uint32_t VID_k_DiskGranted = 2;
constexpr uint32_t VID_k_DiskStreaming = 3;
constexpr uint32_t VID_k_CreationNone = 0;
constexpr uint32_t VID_k_CreationWaiting = 1;
constexpr uint32_t VID_k_CreationOpening = 2;

// The argument record of VID_fn_lCreatePlayer.
struct VID_st_VideoFile {
    const char* m_pszFileName;   // relative to ".\video\"
    uint8_t m_ucFirstTrack;
};

// A player record (engine heap).
struct VID_st_PlayerNode {
    uint8_t m_ucDone;             // removed at the next pass unless pending
    uint8_t m_ucPending;          // waits for its creation thread; never removed then
    VID_st_PlayerNode* m_pNext;
    uint32_t m_ulHandle;          // VID_k_NoHandle once released
    GDRV_cl_VideoPlayer* m_pPlayer;         // null until the video is open
    MAT_st_Material* m_pstMaterial;         // first target, one reference
    MAT_st_Material* m_pstSecondMaterial;   // second target, one reference
    uint8_t m_ucSlot;             // slot and layer of the first target that show the video (0xFF unset)
    uint8_t m_ucLayer;
    uint8_t m_ucInstalled;        // the texture is in the first target's slot
    uint8_t m_ucSecondSlot;       // slot and layer of the second target that received the texture
    uint8_t m_ucSecondLayer;
};

// Saved around a device reset.
struct VID_st_SavedPlayer {
    uint32_t m_ulHandle;
    uint8_t m_ucLoop;
    uint8_t m_ucFourChannels;
    uint8_t m_ucSecondOption;
    float m_fVolume;
    float m_fPosition;
    uint8_t m_aucSpare[1024];     // nothing fills it
};

struct VID_st_CreationParams {
    uint32_t m_ulHandle;
    uint32_t m_ulFirstTrack;
    int32_t m_lFrameLimit;
    uint8_t m_ucFourChannels;
    uint8_t m_ucSecondOption;
    uint8_t m_ucFirstOption;
    char m_szFileName[VID_k_FileNameSize];   // last byte always 0
};

class VID_cl_ManagerCommand;

class VID_cl_Manager {
public:
    // Device-reset hooks (registered by VID_fn_vInitManager).
    static void ReleaseResources(void* pvFirst, void* pvSecond);
    static void RecreateResources(void* pvFirst, void* pvSecond);

    VID_cl_ManagerCommand* m_pCommands;
    VID_st_PlayerNode* m_pPlayers;
    // Written by the manager thread at the end of each pass and by the
    // loader's frame task (1 to 2), read by the creation thread.
    std::atomic<uint32_t> m_ulDiskState;
    // Written by the creation thread only.
    std::atomic<uint32_t> m_ulCreationRequest;
    std::atomic<uint8_t> m_ucStop;           // set while VID_fn_vStopAll runs
    THR_cl_Thread* m_pManagerThread;         // null while the frames run the passes
    DWORD m_ulIdealProcessor;
    // Set when the game runs in fixed steps: there is no manager thread, the
    // main thread runs the passes between frames (VID_fn_vRunFramePasses),
    // and a pass settles the creation thread before it reads its state.
    uint8_t m_ucFramePasses;
    THR_cl_Thread* m_pCreationThread;        // under the video mutex; null when none
    VID_st_CreationParams m_stCreation;      // of the most recently started creation
    // What the creation thread opened (null: nothing), handed over when it
    // has finished: the record gets it under the video mutex.
    GDRV_cl_VideoPlayer* m_pCreatedPlayer;
    MAT_st_Material* m_pstRememberedMaterial;   // one reference, dropped by VID_fn_vStopAll
    uint8_t m_ucRememberedSlot;
    uint8_t m_ucRememberedLayer;
    uint8_t m_ucRestore;                     // set by the before-reset hook when there were records
    uint32_t m_ulNextHandle;
    uint8_t m_ucLanguageTracks;              // 20+ track videos play the language's group
    BAS_st_Array<VID_st_SavedPlayer> m_stSaved;
};

// ---- Commands ---------------------------------------------------------------------------------
class VID_cl_ManagerCommand {
public:
    explicit VID_cl_ManagerCommand(uint32_t ulHandle) : m_ulHandle(ulHandle) {}
    virtual ~VID_cl_ManagerCommand() = default;
    // True when the next queued command may run in the same pass.
    virtual bool Execute(VID_cl_Manager* pManager) = 0;
    virtual bool IsCreatePlayer() const { return false; }
    // Material commands translate their material when the heap moves.
    virtual void vRelocate() {}

    static void* operator new(size_t ulSize);
    static void operator delete(void* pvBlock);

    VID_cl_ManagerCommand(const VID_cl_ManagerCommand&) = delete;
    VID_cl_ManagerCommand& operator=(const VID_cl_ManagerCommand&) = delete;

    uint32_t m_ulHandle;
    VID_cl_ManagerCommand* m_pNext = nullptr;
};

class VID_cl_CommandCreatePlayer : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandCreatePlayer(uint32_t ulHandle, const char* pszFileName, uint32_t ulFirstTrack, int32_t lFrameLimit,
                               uint8_t ucFourChannels, uint8_t ucSecondOption, uint8_t ucFirstOption);
    ~VID_cl_CommandCreatePlayer() override;
    bool Execute(VID_cl_Manager* pManager) override;
    bool IsCreatePlayer() const override { return true; }

    char* m_pszFileName;   // own copy (engine heap); null when none was given
    uint32_t m_ulFirstTrack;
    int32_t m_lFrameLimit;
    uint8_t m_ucFourChannels;
    uint8_t m_ucSecondOption;
    uint8_t m_ucFirstOption;
    uint8_t m_ucZero = 0;
};

class VID_cl_CommandAction : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandAction(uint32_t ulHandle, uint32_t ulAction)
        : VID_cl_ManagerCommand(ulHandle), m_ulAction(ulAction) {}
    bool Execute(VID_cl_Manager* pManager) override;
    uint32_t m_ulAction;
};

class VID_cl_CommandSetVolume : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandSetVolume(uint32_t ulHandle, float fDecibels)
        : VID_cl_ManagerCommand(ulHandle), m_fDecibels(fDecibels) {}
    bool Execute(VID_cl_Manager* pManager) override;
    float m_fDecibels;
};

class VID_cl_CommandSetBaseVolume : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandSetBaseVolume(uint32_t ulHandle, float fDecibels)
        : VID_cl_ManagerCommand(ulHandle), m_fDecibels(fDecibels) {}
    bool Execute(VID_cl_Manager* pManager) override;
    float m_fDecibels;
};

class VID_cl_CommandSetSoundVolume : public VID_cl_ManagerCommand {
public:
    explicit VID_cl_CommandSetSoundVolume(float fDecibels)
        : VID_cl_ManagerCommand(VID_k_NoHandle), m_fDecibels(fDecibels) {}
    bool Execute(VID_cl_Manager* pManager) override;
    float m_fDecibels;
};

class VID_cl_CommandSetCursor : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandSetCursor(uint32_t ulHandle, float fPosition)
        : VID_cl_ManagerCommand(ulHandle), m_fPosition(fPosition) {}
    bool Execute(VID_cl_Manager* pManager) override;
    float m_fPosition;
};

class VID_cl_CommandSetMaterial : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandSetMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer)
        : VID_cl_ManagerCommand(ulHandle), m_pstMaterial(pstMaterial), m_ucSlot(ucSlot), m_ucLayer(ucLayer) {}
    ~VID_cl_CommandSetMaterial() override;
    bool Execute(VID_cl_Manager* pManager) override;
    void vRelocate() override;
    MAT_st_Material* m_pstMaterial;   // one reference
    uint8_t m_ucSlot;
    uint8_t m_ucLayer;
};

class VID_cl_CommandSetSecondMaterial : public VID_cl_ManagerCommand {
public:
    VID_cl_CommandSetSecondMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer)
        : VID_cl_ManagerCommand(ulHandle), m_pstMaterial(pstMaterial), m_ucSlot(ucSlot), m_ucLayer(ucLayer) {}
    ~VID_cl_CommandSetSecondMaterial() override;
    bool Execute(VID_cl_Manager* pManager) override;
    void vRelocate() override;
    MAT_st_Material* m_pstMaterial;   // one reference
    uint8_t m_ucSlot;
    uint8_t m_ucLayer;
};

// What the run's videos did, for the program's closing report: the last
// video whose player was released (its file name, and the frames it played).
// Kept past the manager's close; written under the video mutex.
struct VID_st_RunCounts {
    uint32_t m_ulVideos;                  // players released that had opened their video
    char m_szLastVideo[VID_k_FileNameSize];
    uint32_t m_ulLastFrames;
};
extern VID_st_RunCounts VID_g_stRunCounts;

// ---- Globals ------------------------------------------------------------------------------------
// Set between the rendering layer's start and close; callers test it first.
extern VID_cl_Manager* VID_g_pManager;
// Guards the command list, the player list and the player records. Created
// at static initialisation, closed at static destruction.
extern HANDLE VID_g_hVideoMutex;

void VID_fn_vLockVideo();
void VID_fn_vUnlockVideo();

// ---- Life ----------------------------------------------------------------------------------------
// Clears the record, registers the reset hooks and starts the manager thread
// on that ideal processor (the rendering layer: 1 below four frame threads,
// else 3). Returns the manager.
VID_cl_Manager* VID_fn_vInitManager(VID_cl_Manager* pManager, DWORD ulIdealProcessor);
// Stops everything and both threads, frees the saved players and removes the
// hooks; the caller then frees the record and clears VID_g_pManager.
void VID_fn_vCloseManager(VID_cl_Manager* pManager);
// Stops and forgets every video and command at once (also the world restart's).
void VID_fn_vStopAll(VID_cl_Manager* pManager);

// ---- Queued commands (any thread) --------------------------------------------------------------------
// Without a manager they queue nothing (VID_fn_lCreatePlayer answers
// VID_k_NoHandle) and the queries give their answer for a missing record.
uint32_t VID_fn_lCreatePlayer(const VID_st_VideoFile* pstFile, int32_t lFrameLimit, uint8_t ucFourChannels,
                              uint8_t ucFirstOption, uint8_t ucSecondOption, uint32_t ulHandle);
void VID_fn_vPlayPlayer(uint32_t ulHandle, uint8_t ucLoop);
void VID_fn_vPausePlayer(uint32_t ulHandle);
void VID_fn_vResumePlayer(uint32_t ulHandle);
// Flag set: suspend (the world side); clear: pause (the application).
void VID_fn_vPauseAll(uint8_t ucSuspend);
void VID_fn_vResumeAll(uint8_t ucLift);
void VID_fn_vStopPlayer(VID_cl_Manager* pManager, uint32_t ulHandle);
void VID_fn_vStopPlayer(uint32_t ulHandle);
void VID_fn_vStopAllPlayers();
void VID_fn_vSetVolume(uint32_t ulHandle, float fDecibels);
void VID_fn_vSetVolumeAll(VID_cl_Manager* pManager, float fDecibels);
void VID_fn_vSetBaseVolume(uint32_t ulHandle, float fDecibels);
// The game sound's video level (dB); the sound layer calls it when the level moves.
void VID_fn_vSetSoundVolume(float fDecibels);
void VID_fn_vSetCursor(uint32_t ulHandle, float fPosition);
void VID_fn_vSetMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer);
void VID_fn_vSetSecondMaterial(uint32_t ulHandle, MAT_st_Material* pstMaterial, uint8_t ucSlot, uint8_t ucLayer);

// ---- Queries (any thread) ----------------------------------------------------------------------------------
bool VID_fn_bIsPlayerActive(uint32_t ulHandle);
bool VID_fn_bHasPlayerObject(uint32_t ulHandle);
float VID_fn_fGetVolume(uint32_t ulHandle);
float VID_fn_fGetTime(uint32_t ulHandle);
int32_t VID_fn_lGetFrame(uint32_t ulHandle);
float VID_fn_fGetDuration(VID_cl_Manager* pManager, uint32_t ulHandle);
void VID_fn_vGetVideoInfo(uint32_t ulHandle, VID_st_VideoInfo* pstInfo);
uint32_t VID_fn_ulCountPlayers(VID_cl_Manager* pManager);
uint32_t VID_fn_ulGetMaxVideoSize(VID_cl_Manager* pManager);
bool VID_fn_bAllPlayersIdle(VID_cl_Manager* pManager);
// A full-screen video of the listed names is playing: the renderer skips a view's scene meanwhile.
bool VID_fn_bIsListedVideo();
// The attract-mode video, during which AI code may neither pause nor resume
// a player.
constexpr const char* VID_k_AttractVideoName = "AttractMode.bik";
// True while the manager's first player plays the attract-mode video (its
// name compared over 16 characters).
bool VID_fn_bIsAttractVideoPlaying();

// ---- Queue primitives ------------------------------------------------------------------------------------
void VID_fn_vQueueCommand(VID_cl_Manager* pManager, VID_cl_ManagerCommand* pCommand);
// The caller holds the video mutex.
void VID_fn_vRemoveCommand(VID_cl_ManagerCommand** ppHead, VID_cl_ManagerCommand* pCommand);
void VID_fn_vDropPendingCreate(VID_cl_Manager* pManager, uint32_t ulHandle);
// Manager thread, video mutex held.
void VID_fn_vExecuteCommands(VID_cl_Manager* pManager);
// Relocation step of the command list (with the remembered material and the
// saved-player array, the manager's other engine-heap blocks).
void VID_fn_vRelocateCommands(VID_cl_Manager* pManager);

// ---- Threads ------------------------------------------------------------------------------------------------
void VID_fn_vStartManagerThread(VID_cl_Manager* pManager, DWORD ulIdealProcessor);
void VID_fn_vStartPlayerThread(VID_cl_Manager* pManager, uint32_t ulHandle, uint32_t ulFirstTrack,
                               const char* pszFileName, int32_t lFrameLimit, uint8_t ucFourChannels,
                               uint8_t ucSecondOption, uint8_t ucFirstOption);
void VID_fn_vStopThreads(VID_cl_Manager* pManager);
// Video mutex held: when the creation thread has finished, deletes its record
// and gives what it opened to the creation's record (a creation that opened
// nothing marks the record done). False while it still runs.
bool VID_fn_bEndCreation(VID_cl_Manager* pManager);
DWORD VID_fn_ulManagerThread(void* pvThread);
DWORD VID_fn_ulPlayerThread(void* pvThread);
// One pass of the manager thread without its sleep (the thread's loop body).
void VID_fn_vManagerPass(VID_cl_Manager* pManager);
// Main thread, between two frames, when the game runs in fixed steps: the
// passes the manager thread would have run in one step (one per
// VID_k_PassMilliseconds, at least one). Does nothing on the real clock.
void VID_fn_vRunFramePasses();
void* VID_fn_pvBinkAlloc(uint32_t ulBytes);
void VID_fn_vBinkFree(void* pvBlock);

// ---- Disk arbitration, the loader's side -----------------------------------------------------------------------
// The disk state (0 without a manager).
uint32_t VID_fn_ulGetDiskState();
// Requested to granted, written by the loader's frame task once nothing of its own reads.
void VID_fn_vGrantDisk();

// ---- Player records (video mutex held) ---------------------------------------------------------------------------
VID_st_PlayerNode* VID_fn_pFindPlayerNode(VID_cl_Manager* pManager, uint32_t ulHandle);
GDRV_cl_VideoPlayer* VID_fn_pFindPlayer(VID_cl_Manager* pManager, uint32_t ulHandle);
void VID_fn_vAppendPlayerNode(VID_cl_Manager* pManager, VID_st_PlayerNode* pNode);
void VID_fn_vUnlinkPlayerNode(VID_cl_Manager* pManager, VID_st_PlayerNode* pNode);
void VID_fn_vReleasePlayerNode(VID_st_PlayerNode* pNode);
void VID_fn_vSetNodeMaterial(VID_st_PlayerNode* pNode, MAT_st_Material* pstMaterial);
void VID_fn_vSetNodeSecondMaterial(VID_st_PlayerNode* pNode, MAT_st_Material* pstMaterial);
// Puts the texture (one reference) into that slot of that layer, releasing the
// texture the slot held: a layer beyond the material's means its last layer,
// a slot beyond the layer's slots addresses nothing.
void VID_fn_vPutTextureInSlot(MAT_st_Material* pstMaterial, uint8_t ucLayer, uint8_t ucSlot,
                              MAT_cl_Texture* pstTexture);

// ---- Frame work -------------------------------------------------------------------------------------------------
// The "Video" frame task's body: puts each record's texture into its first
// target and copies its frame, under the video mutex.
void VID_fn_vUpdateVideoTextures();
void VID_fn_vUpdateNodeTexture(VID_st_PlayerNode* pNode);

// The rest of the module's face.
#include "engine/rendering/video/detail/VID_Player.h"
