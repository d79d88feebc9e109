#pragma once
// The video manager as far as the engine's frame and the worlds reach it:
// its loading mode and a command list for its players, which the manager's
// own step works through. Pausing or resuming every player is a command per
// player.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "platform/kernel/kernel.h"

enum VID_en_Command : uint8_t {
    VID_k_CommandPause = 1,
    VID_k_CommandResume = 2,
    VID_k_CommandVolume = 3,   // the player's sound volume, fLevel dB
};

struct VID_st_Command {
    uint8_t ucCommand;   // VID_en_Command
    uint8_t ucFlag;
    uint16_t uwPlayer;
    float fLevel;        // VID_k_CommandVolume
};

struct VID_cl_Manager {
    uint32_t m_ulLoadingMode;                 // 0 issue reads, 1 process without issuing, 2 idle
    uint16_t m_uwPlayerCount;                 // players that exist
    BAS_st_Array<VID_st_Command> m_stCommands;   // queued for the manager's step
    uint32_t m_ulFrameCount;                  // steps run
    CRITICAL_SECTION m_stLock;                // guards the command list
};

extern VID_cl_Manager* VID_g_poManager;

// Creates the manager once, with no player and loading mode 2.
VID_cl_Manager* VID_fn_poCreateManager();
void VID_fn_vDestroyManager();
// Queue a pause, or a resume, command for every player; nothing without a manager.
void VID_fn_vPauseAll(uint8_t flag);
void VID_fn_vResumeAll(uint8_t flag);
// Queues a volume change (dB) of the video player: one command for every
// player; nothing without a manager. The game sound interface calls it when
// the video sound type's level moves.
void VID_fn_vSetSoundVolume(float fLevel);
// The manager's lock, also taken by the world side while it clears its
// frame data; nothing without a manager.
void VID_fn_vLockManager();
void VID_fn_vUnlockManager();
// Frame step: the queued commands are taken.
void VID_fn_vUpdateFrame();
