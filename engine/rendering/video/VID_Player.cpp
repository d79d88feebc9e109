// The video player over the video library layer.
#include "engine/rendering/video/detail/VID_Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_api.h"

// Plays Bink videos: a player opens a file, picks its sound tracks and owns a texture that
// receives the decoded pictures. The constructor does the opening and sets m_ucOpened last, so the
// creation thread can tell a usable player from a failed one. After that, the manager's pass calls
// the step under the video lock; it decodes, keeps the frame counter and position, and moves the
// disk request along. CopyFrameToTexture later carries the decoded frame to the texture. Volumes
// are sums of decibel levels, and the global level below is part of each sum.
float VID_g_fVideoSoundVolume = 0.0f;

namespace {

constexpr char kVidPlayerFolder[] = ".\\video\\";

// Both the clearing at construction and the per-frame copy lock level 0, so a texture without a
// device object or without levels is refused here, as is a render target.
bool vidPlayerTextureWritable(const MAT_cl_Texture* t) {
    return t && t->m_pstTexture && t->m_ucLevelCount >= 1 && !GDRV_fn_bIsRenderTargetTexture(t);
}

// Volume 0 on every chosen track.
void vidPlayerSilence(GDRV_cl_VideoPlayer* p) {
    for (uint32_t i = 0; i < p->m_ulTrackCount; ++i) BinkSetVolume(p->m_hBink, p->m_aulTrackIds[i], 0);
}

// The player's side of the disk arbitration, for a player that plays and is
// not suspended: ask for the disk when the read buffer runs low, read once
// granted, and give the disk back when the buffer is nearly full.
void vidPlayerArbitrate(GDRV_cl_VideoPlayer* p) {
    // The request goes Idle, Wanted, Granted, Reading and back to Idle. This function makes each
    // of these moves except Wanted to Granted, which the manager's pass makes once the disk state
    // says granted. The background reader is told its state again on each call, so it stays
    // suspended while Idle.
    if (p->m_ulDiskRequest == VID_k_RequestIdle) BinkControlBackgroundIO(p->m_hBink, VIDEO_k_SuspendBackgroundIO);
    if (p->m_ulDiskRequest == VID_k_RequestReading) BinkControlBackgroundIO(p->m_hBink, VIDEO_k_ResumeBackgroundIO);
    BINKREALTIME rt{};
    BinkGetRealtime(p->m_hBink, &rt, 0);
    // The product is taken in 64 bits because a used count above about 42.9 million bytes times
    // 100 no longer fits in 32. For example, 12,000,000 used of 48,000,000 gives 25.
    const uint32_t fill =
        rt.ReadBufferSize ? static_cast<uint32_t>(uint64_t(rt.ReadBufferUsed) * 100 / rt.ReadBufferSize) : 0;
    // A buffer of size zero counts as low. Between the two percentages nothing changes, so the
    // disk is not asked for and given back on small movements of the fill level.
    if (rt.ReadBufferSize == 0 || fill < VID_k_ResumeBelowPercent) {
        if (p->m_ulDiskRequest == VID_k_RequestIdle) {
            p->m_ulDiskRequest = VID_k_RequestWanted;
        } else if (p->m_ulDiskRequest == VID_k_RequestGranted) {
            p->m_ulDiskRequest = VID_k_RequestReading;
            BinkControlBackgroundIO(p->m_hBink, VIDEO_k_ResumeBackgroundIO);
        }
    } else if (fill > VID_k_SuspendAbovePercent && p->m_ulDiskRequest == VID_k_RequestReading) {
        p->m_ulDiskRequest = VID_k_RequestIdle;
        BinkControlBackgroundIO(p->m_hBink, VIDEO_k_SuspendBackgroundIO);
    }
}

}  // namespace

bool VID_fn_bIsUnsafeFileName(const char* pszName) {
    if (!pszName || !*pszName) return true;
    const size_t length = std::strlen(pszName);
    // sizeof counts the folder's terminating zero, so the sum is exactly what the joined path
    // needs: 8 characters of folder, an 11-character name and the zero make 20 bytes. A name that
    // passes is therefore not cut short when the constructor builds the path.
    if (length + sizeof kVidPlayerFolder > VID_k_PathSize) return true;
    if (std::strpbrk(pszName, "\\/")) return true;
    return std::strcmp(pszName, "..") == 0;
}

int32_t VID_fn_lBinkVolume(float fDecibels) {
    static const double s_dLn10 = std::log(10.0);
    // Levels above 0 dB are cut to 0, so the result does not exceed 65536, which is full volume.
    // The fraction is dropped: -20 dB gives 65536 * 0.1 = 6553.6, returned as 6553.
    const double db = std::min(static_cast<double>(fDecibels), 0.0);
    return static_cast<int32_t>(65536.0 * std::exp(db / 20.0 * s_dLn10));
}

// ---- Construction and destruction ------------------------------------------------------------
void* GDRV_cl_VideoPlayer_Interface::operator new(size_t ulSize) {
    return MEM_fn_pvAlloc(static_cast<uint32_t>(ulSize));
}
void GDRV_cl_VideoPlayer_Interface::operator delete(void* pvBlock) { MEM_fn_vFree(pvBlock); }

GDRV_cl_VideoPlayer_Interface::GDRV_cl_VideoPlayer_Interface(const char* pszName, uint8_t ucFourChannels,
                                                             uint32_t ulFirstTrack, int32_t lFrameLimit,
                                                             uint8_t ucSecondOption)
    : m_ucFourChannels(ucFourChannels), m_ucSecondOption(ucSecondOption), m_lFrameLimit(lFrameLimit) {
    m_aulTrackIds[0] = ulFirstTrack;
    const size_t length = pszName ? std::strlen(pszName) : 0;
    // The player keeps its own copy, freed by the destructor, so the caller's string need not
    // outlive the call. A null name becomes an empty string, with one byte allocated for the
    // terminator.
    m_pszFileName = static_cast<char*>(MEM_fn_pvAlloc(static_cast<uint32_t>(length + 1)));
    if (length) std::memcpy(m_pszFileName, pszName, length);
    m_pszFileName[length] = 0;
}

GDRV_cl_VideoPlayer_Interface::~GDRV_cl_VideoPlayer_Interface() { MEM_fn_vFree(m_pszFileName); }

D3D9_cl_VideoPlayer::D3D9_cl_VideoPlayer(const char* pszName, uint8_t ucFourChannels, uint32_t ulFirstTrack,
                                         int32_t lFrameLimit, uint8_t ucSecondOption)
    : GDRV_cl_VideoPlayer_Interface(pszName, ucFourChannels, ulFirstTrack, lFrameLimit, ucSecondOption) {
    if (VID_fn_bIsUnsafeFileName(pszName)) return;
    char path[VID_k_PathSize];
    std::snprintf(path, sizeof path, "%s%s", kVidPlayerFolder, pszName);
    // The file is opened twice. This first open serves to read the track count, which the track
    // selection needs; the second one plays.
    m_hBink = BinkOpen(path, VID_k_ProbeOpenFlags);
    if (!m_hBink) {
        // The video asked for is not played: say which and why, and where
        // it was looked for (the program's folder, wherever it was started).
        char folder[1024] = {};
        const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
        // On failure the call returns 0, and when the buffer is too small it returns the size
        // needed; in both cases the folder text is unusable and "." stands in.
        if (length == 0 || length >= sizeof folder) std::strcpy(folder, ".");
        // Named as the user's system names it, from the program's folder.
        std::string named = PATH_NativePath(path);
        if (named.rfind("./", 0) == 0) named = std::string(folder) + named.substr(1);
        DBG_fn_vError("video \"%s\": missing, unreadable or not a video; it is not played\n", named.c_str());
        return;
    }
    VID_fn_vSelectSoundTracks(this, ulFirstTrack);
    // Bink applies a track selection to the next BinkOpen, not to a video already open, hence the
    // close and reopen after this line.
    BinkSetSoundTrack(m_ulTrackCount, m_aulTrackIds);
    BinkClose(m_hBink);
    m_hBink = BinkOpen(path, VID_k_TrackOpenFlags);
    if (!m_hBink) {
        DBG_fn_vError("video %s: its sound tracks cannot be opened; it is not played\n", path);
        return;
    }
    const int32_t frames = static_cast<int32_t>(std::min<uint32_t>(m_hBink->Frames, 0x7FFFFFFF));
    // A limit of zero or less means the whole video, and a larger limit is cut to its length: 500
    // asked of a 300-frame video gives 300. The step relies on the limit not exceeding the frame
    // count.
    m_lFrameLimit = m_lFrameLimit > 0 ? std::min(m_lFrameLimit, frames) : frames;
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatX8R8G8B8, 1, m_hBink->Width, m_hBink->Height, 1);
    if (vidPlayerTextureWritable(texture)) {
        void* bits = nullptr;
        uint16_t pitch = 0;
        if (GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch)) {
            // Zero is black in this format, so the texture shows black until a first frame is
            // copied. The pitch is used rather than the width because rows may be padded.
            std::memset(bits, 0, size_t(pitch) * texture->m_uwHeight);
            GDRV_fn_vUnlockTextureLevel(texture, 0);
        }
    }
    // This is the player's own reference, given back in the destructor.
    ++texture->m_uwRefCount;
    // Not a bigfile record: its release must not ask the loader to forget it.
    texture->m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    m_pstTexture = texture;
    m_ucArbitration = 1;
    m_ucOpened = 1;
}

D3D9_cl_VideoPlayer::~D3D9_cl_VideoPlayer() {
    if (m_hBink) {
        BinkSetVolume(m_hBink, 0, 0);
        BinkClose(m_hBink);
        m_hBink = nullptr;
    }
    MAT_fn_vReleaseTexture(m_pstTexture);
    m_pstTexture = nullptr;
}

void D3D9_cl_VideoPlayer::CopyFrameToTexture(MAT_cl_Texture* pstTexture) {
    if (!vidPlayerTextureWritable(pstTexture)) return;
    void* bits = nullptr;
    uint16_t pitch = 0;
    if (!GDRV_fn_bLockTextureLevel(pstTexture, 0, 0, &bits, &pitch)) return;
    GDRV_st_Handle* surface = nullptr;
    bool copied = false;
    // The surface is fetched just to ask Bink which pixel format to write; the pixels themselves
    // go through the locked bits. With no frame decoded yet, surface stays null and the texture is
    // blacked out below.
    if (m_ucFrameReady && m_hBink) GDRV_fn_pGetTextureSurfaceHandle(pstTexture, &surface);
    if (surface) {
        const uint32_t format = BinkDX9SurfaceType(static_cast<IDirect3DSurface9*>(surface->m_poObject));
        GDRV_fn_vReleaseResourceRef(surface);
        copied = BinkCopyToBuffer(m_hBink, bits, pitch, pstTexture->m_uwHeight, 0, 0, format) == 0;
    }
    // Black rather than whatever the texture held when there is no frame to show.
    if (!copied) std::memset(bits, 0, size_t(pitch) * pstTexture->m_uwHeight);
    GDRV_fn_vUnlockTextureLevel(pstTexture, 0);
}

// ---- Tracks and volumes ------------------------------------------------------------------------
void VID_fn_vSelectSoundTracks(GDRV_cl_VideoPlayer_Interface* pPlayer, uint32_t ulFirstTrack) {
    uint32_t base = ulFirstTrack;
    const uint32_t tracks = pPlayer->m_hBink ? pPlayer->m_hBink->NumTracks : 0;
    // From this track count on, the caller's first track is ignored and tracks are taken as groups
    // of four per language.
    if (tracks >= VID_k_LanguageTrackThreshold) {
        base = 0;
        if (VID_g_pManager && VID_g_pManager->m_ucLanguageTracks) {
            switch (LOC_fn_lGetLanguage()) {
                case LOC_k_French: base = 4; break;
                case LOC_k_German: base = 8; break;
                case LOC_k_Italian: base = 12; break;
                case LOC_k_Spanish: base = 16; break;
                default: base = 0; break;
            }
        }
        // The whole group must exist: German starts at 8 and needs tracks 8 to 11, so a file with
        // 10 falls back to the group at 0.
        if (base + 4 > tracks) base = 0;
    }
    if (pPlayer->m_ucFourChannels) {
        for (uint32_t i = 0; i < 4; ++i) pPlayer->m_aulTrackIds[i] = base + i;
        pPlayer->m_ulTrackCount = 4;
    } else {
        pPlayer->m_aulTrackIds[0] = base;
        pPlayer->m_ulTrackCount = 1;
    }
}

void VID_fn_vApplyPlayerVolume(GDRV_cl_VideoPlayer* pPlayer) {
    if (!pPlayer->m_hBink) return;
    // The three levels are in decibels, so adding them multiplies the loudness factors: -3, -2 and
    // -5 sum to -10 dB, which gives 20724.
    const int32_t volume =
        VID_fn_lBinkVolume(pPlayer->m_fBaseVolume + pPlayer->m_fVolume + VID_g_fVideoSoundVolume);
    for (uint32_t i = 0; i < pPlayer->m_ulTrackCount; ++i)
        BinkSetVolume(pPlayer->m_hBink, pPlayer->m_aulTrackIds[i], volume);
}

void VID_fn_vStartPlayback(GDRV_cl_VideoPlayer* pPlayer, uint8_t ucLoop) {
    pPlayer->m_ucLoop = ucLoop;
    // The game sound's video level reaches every player through the video
    // sound volume (the sum counts it once); refresh it here, as no level
    // change may have been sent since the game sound started.
    // The level is read under the mixes' lock: the sound task moves it while
    // this runs on the video manager's thread.
    const SND_cl_VeskInterface* sound = SND_g_poInterface;
    if (sound && sound->m_stFlags.ucStarted) {
        SND_fn_vLockMixes();
        const float level = sound->m_fMasterFadeLevel;
        SND_fn_vUnlockMixes();
        VID_g_fVideoSoundVolume = std::min(level, 0.0f);
    }
    pPlayer->m_fVolume = std::min(pPlayer->m_fVolume, 0.0f);
    VID_fn_vApplyPlayerVolume(pPlayer);
    // Nothing is decoded here; the next step sees this state and does the work.
    pPlayer->m_ulState = VID_k_StatePlaying;
}

void VID_fn_vSeekPlayer(GDRV_cl_VideoPlayer* pPlayer, float fPosition) {
    pPlayer->m_fPosition = fPosition;
    if (!pPlayer->m_hBink) return;
    // The position is a fraction of the length: 0.25 of 400 frames is frame 100. The -1 that the
    // step stores at the end of a looping video leads to 0.
    const double frame = static_cast<double>(fPosition) * pPlayer->m_hBink->Frames;
    // Positions outside 0 to 1 (or not a number) go to the nearest end.
    const uint32_t target = frame >= 0.0 ? static_cast<uint32_t>(std::min<double>(frame, pPlayer->m_hBink->Frames)) : 0;
    BinkGoto(pPlayer->m_hBink, target, 0);
}

void VID_fn_vGetPlayerInfo(GDRV_cl_VideoPlayer* pPlayer, VID_st_VideoInfo* pstInfo) {
    pstInfo->m_aucSpare[0] = 0xFF;
    pstInfo->m_aucSpare[1] = 0xFF;
    pstInfo->m_uwSpare = 0xFFFF;
    const HBINK h = pPlayer ? pPlayer->m_hBink : nullptr;
    // Without an open video the sizes read 0xFFFF and the times -1, so callers can tell this from
    // real values.
    if (!h) {
        pstInfo->m_uwWidth = 0xFFFF;
        pstInfo->m_uwHeight = 0xFFFF;
        pstInfo->m_fFramesPerSecond = -1.0f;
        pstInfo->m_fDuration = -1.0f;
        pstInfo->m_fDurationAgain = -1.0f;
        return;
    }
    pstInfo->m_uwWidth = static_cast<uint16_t>(h->Width);
    pstInfo->m_uwHeight = static_cast<uint16_t>(h->Height);
    // The rate is a ratio, such as 30000 / 1001 for about 29.97 frames per second; 300 frames then
    // last about 10.01 seconds.
    pstInfo->m_fFramesPerSecond = static_cast<float>(h->FrameRate) / static_cast<float>(h->FrameRateDiv);
    pstInfo->m_fDuration = static_cast<float>(h->Frames) / pstInfo->m_fFramesPerSecond;
    pstInfo->m_fDurationAgain = pstInfo->m_fDuration;
}

// ---- The step -------------------------------------------------------------------------------------
bool VID_fn_bStepPlayer(GDRV_cl_VideoPlayer* pPlayer) {
    // The result tells the manager's pass whether to keep the player: on false it unlinks and
    // frees the record, unless a creation is still pending for it.
    if (!pPlayer->m_hBink) {
        pPlayer->m_ucFrameReady = 0;
        return false;
    }
    const int32_t volume =
        VID_fn_lBinkVolume(pPlayer->m_fBaseVolume + pPlayer->m_fVolume + VID_g_fVideoSoundVolume);
    // The frame limit ends only a video that does not loop; a looping one runs until its state is
    // set to stopped.
    if (pPlayer->m_ulState == VID_k_StateStopped ||
        (!pPlayer->m_ucLoop && pPlayer->m_lFrameCounter >= pPlayer->m_lFrameLimit)) {
        pPlayer->m_ulState = VID_k_StateStopped;
        vidPlayerSilence(pPlayer);
        return false;
    }
    // Volumes are sent again on each step, so a change to one of the three levels is heard without
    // a separate call.
    for (uint32_t i = 0; i < pPlayer->m_ulTrackCount; ++i)
        BinkSetVolume(pPlayer->m_hBink, pPlayer->m_aulTrackIds[i], volume);
    // A counter of 0 means playback has not advanced yet, so the current frame is decoded without
    // waiting. Afterwards BinkWait returns 0 once the next frame is due; until then the last
    // picture stays.
    if (pPlayer->m_lFrameCounter == 0) {
        BinkDoFrame(pPlayer->m_hBink);
    } else if (BinkWait(pPlayer->m_hBink) == 0) {
        BinkNextFrame(pPlayer->m_hBink);
        BinkDoFrame(pPlayer->m_hBink);
    }
    pPlayer->m_ucFrameReady = 1;
    if (pPlayer->m_ulState == VID_k_StatePaused || pPlayer->m_ucSuspended) {
        // Back to Idle, so a paused or suspended player does not hold the disk in the pass's
        // arbitration. Returning here also leaves the counter and position as they were.
        pPlayer->m_ulDiskRequest = VID_k_RequestIdle;
        BinkControlBackgroundIO(pPlayer->m_hBink, VIDEO_k_SuspendBackgroundIO);
        return true;
    }
    vidPlayerArbitrate(pPlayer);
    const int32_t frames = static_cast<int32_t>(std::min<uint32_t>(pPlayer->m_hBink->Frames, 0x7FFFFFFF));
    int32_t n = static_cast<int32_t>(std::min<uint32_t>(pPlayer->m_hBink->FrameNum, 0x7FFFFFFF));
    // Without looping, a frame number that drops is taken as the end. The counter jumps to the
    // full count, which is at least the limit, so the next step stops the player.
    if (n < pPlayer->m_lFrameCounter && !pPlayer->m_ucLoop) n = frames;
    // This counts steps on which the frame number changed, so a jump over several frames adds one.
    // The total is reported when the record is released.
    if (n != pPlayer->m_lFrameCounter) ++pPlayer->m_ulFramesPlayed;
    pPlayer->m_lFrameCounter = n;
    // Frame 150 of 300 gives 0.5. The last frame of a looping video gives -1 instead of 1.
    pPlayer->m_fPosition =
        (n >= frames && pPlayer->m_ucLoop) ? -1.0f : static_cast<float>(n) / static_cast<float>(frames);
    return true;
}
