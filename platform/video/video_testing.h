#pragma once
// The test side of the video layer: the clock BinkWait reads, the read
// buffer's fill BinkGetRealtime reports, opening from memory, and read-backs
// of what the player did to each open video (volumes by track, pauses,
// background-reading switches, seeks, frame steps, opened tracks). Only tests
// and the fuzz target include this header.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/video/video.h"

namespace video_testing {

// ---- Clock -------------------------------------------------------------------------
// While on, BinkWait reads the milliseconds set here instead of timeGetTime.
void UseFakeClock(bool on);
void SetClockMs(uint32_t ms);
void AdvanceClockMs(uint32_t ms);

// ---- Read buffer -------------------------------------------------------------------
// What BinkGetRealtime reports for that video (by default the whole video
// is in memory: size and used both its frame bytes).
void SetReadBuffer(HBINK h, uint32_t size, uint32_t used);

// ---- Opening -----------------------------------------------------------------------
// Opens a video from bytes in memory, as BinkOpen does from a file.
HBINK OpenFromMemory(const uint8_t* data, size_t size, uint32_t flags);
// Opens that have succeeded, opens tried, and videos open now.
uint32_t OpenCount();
uint32_t OpenAttempts();
uint32_t LiveCount();
// The path of the last open tried, as given.
const char* LastOpenPath();

// ---- What was done to an open video ----------------------------------------------
struct Record {
    std::vector<uint32_t> openedTracks;                  // ids opened
    std::vector<std::pair<uint32_t, int32_t>> volumes;   // (track id, volume) in call order
    std::vector<int32_t> pauses;                         // BinkPause arguments
    std::vector<uint32_t> backgroundIO;                  // BinkControlBackgroundIO arguments
    std::vector<uint32_t> gotos;                         // BinkGoto frames
    uint32_t doFrames = 0;
    uint32_t nextFrames = 0;
    uint32_t copies = 0;
};
// A copy of the record of an open video (an empty one for another handle).
Record RecordOf(HBINK h);
// The latest volume of that track, or -1 when none was set.
int32_t TrackVolume(HBINK h, uint32_t trackId);
// Every open video, oldest first.
std::vector<HBINK> OpenVideos();

// ---- Sound system --------------------------------------------------------------------
// The parameter and the opener's result of the last BinkSetSoundSystem.
uintptr_t SoundSystemParam();
void* SoundSystem();

// Forgets the counters and the sound system (videos still open stay open).
void Reset();

}  // namespace video_testing
