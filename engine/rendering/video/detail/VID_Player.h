#pragma once
// The video player: one open video of the video library layer and the
// dynamic texture that shows it. The creation thread constructs it; the
// manager thread steps it every pass (frame advance, volume, end test, disk
// requests); the frame task copies its frame into the texture; the commands
// pause, resume, seek and set its volumes.
#include <cstddef>
#include <cstdint>

#include "platform/video/video.h"

struct MAT_cl_Texture;

// Player states.
constexpr uint32_t VID_k_StateStopped = 0;
constexpr uint32_t VID_k_StatePlaying = 1;
constexpr uint32_t VID_k_StatePaused = 2;
// Disk requests of a player (the arbitration of VID_Manager.h).
constexpr uint32_t VID_k_RequestIdle = 0;
constexpr uint32_t VID_k_RequestWanted = 1;
constexpr uint32_t VID_k_RequestGranted = 2;
constexpr uint32_t VID_k_RequestReading = 3;
// Read-buffer fills (percent) between which background reading is left as it is.
constexpr uint32_t VID_k_ResumeBelowPercent = 75;
constexpr uint32_t VID_k_SuspendAbovePercent = 95;
// Open flags: the first open reads the track count, the second opens the chosen tracks.
constexpr uint32_t VID_k_ProbeOpenFlags = 0x200400;
constexpr uint32_t VID_k_TrackOpenFlags = 0x4000;
// The path is ".\video\" and the name in a buffer of this many bytes.
constexpr uint32_t VID_k_PathSize = 256;
// A video of this many sound tracks or more carries groups of four per language.
constexpr uint32_t VID_k_LanguageTrackThreshold = 20;

struct VID_st_VideoInfo {
    uint16_t m_uwWidth;
    uint16_t m_uwHeight;
    float m_fFramesPerSecond;
    float m_fDuration;         // seconds
    uint8_t m_aucSpare[2];     // 0xFF
    uint16_t m_uwSpare;        // 0xFFFF
    float m_fDurationAgain;
};

class GDRV_cl_VideoPlayer_Interface {
public:
    GDRV_cl_VideoPlayer_Interface(const char* pszName, uint8_t ucFourChannels, uint32_t ulFirstTrack,
                                  int32_t lFrameLimit, uint8_t ucSecondOption);
    virtual ~GDRV_cl_VideoPlayer_Interface();
    virtual void CopyFrameToTexture(MAT_cl_Texture* pstTexture) = 0;
    virtual MAT_cl_Texture* GetTexture() = 0;
    virtual void vHook() {}

    // On the engine heap.
    static void* operator new(size_t ulSize);
    static void operator delete(void* pvBlock);

    GDRV_cl_VideoPlayer_Interface(const GDRV_cl_VideoPlayer_Interface&) = delete;
    GDRV_cl_VideoPlayer_Interface& operator=(const GDRV_cl_VideoPlayer_Interface&) = delete;

    uint8_t m_ucOpened = 0;
    HBINK m_hBink = nullptr;
    float m_fVolume = 0.0f;          // dB, at most 0
    float m_fBaseVolume = 0.0f;      // dB, at most 0
    uint8_t m_ucFrameReady = 0;
    float m_fPosition = 0.0f;        // counter / frame count; -1 on a looping video's last frame
    uint32_t m_ulState = VID_k_StatePaused;
    uint32_t m_ulDiskRequest = VID_k_RequestIdle;
    uint8_t m_ucLoop = 0;
    uint8_t m_ucArbitration = 0;
    uint8_t m_ucFourChannels = 0;
    uint8_t m_ucSecondOption = 0;
    uint32_t m_aulTrackIds[4] = {0, 0, 0, 0};
    uint32_t m_ulTrackCount = 1;
    int32_t m_lFrameLimit = 0;
    int32_t m_lFrameCounter = 0;
    uint32_t m_ulFramesPlayed = 0;   // frames reached while playing (each loop counts again)
    char* m_pszFileName = nullptr;   // engine heap
    uint8_t m_ucSuspended = 0;
};

class D3D9_cl_VideoPlayer : public GDRV_cl_VideoPlayer_Interface {
public:
    // Opens the video and makes its texture (see VID_Player.cpp); the caller
    // tests m_ucOpened.
    D3D9_cl_VideoPlayer(const char* pszName, uint8_t ucFourChannels, uint32_t ulFirstTrack, int32_t lFrameLimit,
                        uint8_t ucSecondOption);
    ~D3D9_cl_VideoPlayer() override;
    void CopyFrameToTexture(MAT_cl_Texture* pstTexture) override;
    MAT_cl_Texture* GetTexture() override { return m_pstTexture; }

    MAT_cl_Texture* m_pstTexture = nullptr;   // one reference
};

class GDRV_cl_VideoPlayer : public D3D9_cl_VideoPlayer {
public:
    using D3D9_cl_VideoPlayer::D3D9_cl_VideoPlayer;
};

// The video sound volume (dB, at most 0) every player adds; written on the
// manager thread only.
extern float VID_g_fVideoSoundVolume;

// A name the player refuses: null, empty, with a separator ('\\', '/', ':'),
// a ".." component, or too long for the path buffer.
bool VID_fn_bIsUnsafeFileName(const char* pszName);
// The Bink volume of a level in dB: 65536 x 10^(dB / 20) truncated, the level
// capped at 0 dB.
int32_t VID_fn_lBinkVolume(float fDecibels);

// Manager thread: false when the player has no open video or has finished.
bool VID_fn_bStepPlayer(GDRV_cl_VideoPlayer* pPlayer);
void VID_fn_vStartPlayback(GDRV_cl_VideoPlayer* pPlayer, uint8_t ucLoop);
// base + volume + the video sound volume, capped at 0 dB, on every chosen track.
void VID_fn_vApplyPlayerVolume(GDRV_cl_VideoPlayer* pPlayer);
void VID_fn_vSeekPlayer(GDRV_cl_VideoPlayer* pPlayer, float fPosition);
void VID_fn_vGetPlayerInfo(GDRV_cl_VideoPlayer* pPlayer, VID_st_VideoInfo* pstInfo);
// Called by the constructor, before the player is complete.
void VID_fn_vSelectSoundTracks(GDRV_cl_VideoPlayer_Interface* pPlayer, uint32_t ulFirstTrack);
