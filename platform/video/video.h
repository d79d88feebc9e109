#pragma once
// The video library layer: the calls the video player makes to open a video,
// choose its sound tracks, set their volumes, step and pace its frames,
// pause, seek, switch background reading and copy the decoded frame into a
// Direct3D 9 surface.
//
// The files are of our own format (tools/video_writers writes them), all
// words little-endian 32-bit:
//   "KVID", width, height, frame count, frame rate, frame-rate divisor,
//   sound-track count, then frame count x width x height x 4 bytes of frames
//   (rows top down, each pixel B, G, R, A).
// A file whose header is out of range (sizes 0 or above 4096, no frame, a
// rate or divisor of 0, more than 64 tracks) or whose length is not exactly
// header plus frames does not open.
//
// Frame numbers run from 1 to the frame count. Tests drive the clock that
// BinkWait reads, the read buffer's fill and read back what was done through
// platform/video/video_testing.h.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

struct IDirect3DSurface9;

// Open flags: 0x4000 opens the tracks chosen by the last BinkSetSoundTrack;
// without it only the first track is opened. Other bits are accepted.
constexpr uint32_t VIDEO_k_OpenChosenTracks = 0x4000;
// BinkControlBackgroundIO.
constexpr uint32_t VIDEO_k_SuspendBackgroundIO = 1;
constexpr uint32_t VIDEO_k_ResumeBackgroundIO = 2;
// BinkSetVolume: full volume.
constexpr int32_t VIDEO_k_FullVolume = 65536;
// Copy formats answered by BinkDX9SurfaceType (32-bit surfaces only).
constexpr uint32_t VIDEO_k_CopyBGRA = 3;
constexpr uint32_t VIDEO_k_CopyUnsupported = 0xFFFFFFFFu;
constexpr uint32_t VIDEO_k_MaxTracks = 64;
constexpr uint32_t VIDEO_k_MaxSide = 4096;
constexpr uint32_t VIDEO_k_HeaderSize = 28;

struct VIDEO_st_State;

// What the caller may read of an open video.
struct BINK {
    uint32_t Width;
    uint32_t Height;
    uint32_t Frames;        // frame count
    uint32_t FrameNum;      // current frame, 1 to Frames
    uint32_t FrameRate;     // frames per FrameRateDiv seconds
    uint32_t FrameRateDiv;
    uint32_t NumTracks;     // sound tracks in the file
    uint32_t Paused;
    VIDEO_st_State* State;  // the layer's own
};
typedef BINK* HBINK;

struct BINKREALTIME {
    uint32_t FrameNum;
    uint32_t FrameRate;
    uint32_t FrameRateDiv;
    uint32_t Frames;
    uint32_t ReadBufferSize;  // bytes of the read buffer
    uint32_t ReadBufferUsed;  // bytes in it not yet decoded
};

typedef void* (*VIDEO_tdpfn_Alloc)(uint32_t ulBytes);
typedef void (*VIDEO_tdpfn_Free)(void* pvBlock);
typedef void* (*VIDEO_tdpfn_SoundOpen)(uintptr_t ulParam);
typedef uint32_t (*VIDEO_tdpfn_Clock)();

// Null when the file is missing or not a valid video. The path takes '\'.
HBINK BinkOpen(const char* pszName, uint32_t ulFlags);
void BinkClose(HBINK hBink);
// The tracks the next BinkOpen with VIDEO_k_OpenChosenTracks opens (at most
// VIDEO_k_MaxTracks; ids past the file's count are left out then).
void BinkSetSoundTrack(uint32_t ulCount, const uint32_t* pulTrackIds);
void BinkSetVolume(HBINK hBink, uint32_t ulTrackId, int32_t lVolume);
// Decodes the current frame; 0.
int32_t BinkDoFrame(HBINK hBink);
// Moves to the next frame; after the last one, back to frame 1.
void BinkNextFrame(HBINK hBink);
// Non-zero while it is too early for the next frame (and while paused).
int32_t BinkWait(HBINK hBink);
int32_t BinkPause(HBINK hBink, int32_t lPause);
// Goes to that frame (kept within 1 to the frame count).
void BinkGoto(HBINK hBink, uint32_t ulFrame, int32_t lFlags);
int32_t BinkControlBackgroundIO(HBINK hBink, uint32_t ulControl);
void BinkGetRealtime(HBINK hBink, BINKREALTIME* pstRealtime, uint32_t ulFrames);
uint32_t BinkDX9SurfaceType(IDirect3DSurface9* pstSurface);
// Copies the decoded frame: min(height, Height) rows of min(pitch, Width x 4)
// bytes. 0 when copied; 1 without a decoded frame or with a bad format.
int32_t BinkCopyToBuffer(HBINK hBink, void* pvDest, int32_t lPitch, uint32_t ulHeight, uint32_t ulX, uint32_t ulY,
                         uint32_t ulFlags);
// Where the layer's records and frames are allocated from (null pair: the C
// run-time heap).
void BinkSetMemory(VIDEO_tdpfn_Alloc pfnAlloc, VIDEO_tdpfn_Free pfnFree);
// Hands the layer a sound system: open(param) is called and its result kept.
int32_t BinkSetSoundSystem(VIDEO_tdpfn_SoundOpen pfnOpen, uintptr_t ulParam);
// The DirectSound opener: param is the DirectSound 8 object.
void* BinkOpenDirectSound(uintptr_t ulParam);

// Not a call of the original library: the clock, in milliseconds, that
// paces the frames (BinkWait) and stamps each decoded one. Null (the
// default) is the system's, timeGetTime; a program that runs its game in
// fixed steps gives its game clock, so that how many frames a video shows
// does not depend on the machine's speed.
void VIDEO_fn_vSetClock(VIDEO_tdpfn_Clock pfnClock);
