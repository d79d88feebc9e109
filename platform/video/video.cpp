// The video layer: parsing, the open videos and their pacing.
#include "platform/video/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>

#include "platform/d3d9/d3d9_api.h"
#include "platform/kernel/kernel_api.h"
#include "platform/video/video_testing.h"

// Plays uncompressed videos held whole in memory and keeps the record that tests read back. An
// open validates the header, loads the frames and hands them to videoMake, which builds the BINK
// and its state and lists the handle as live. Playback then repeats BinkWait, BinkDoFrame,
// BinkCopyToBuffer and BinkNextFrame, and BinkClose releases the blocks. Settings, counters and
// the live list sit in one set of globals guarded by one lock; calls that take a handle look it up
// in that list first, so a closed handle is ignored.
struct VIDEO_st_State {
    uint8_t* frames;           // frame count x frame bytes
    uint64_t frameBytes;
    VIDEO_tdpfn_Free freeFn;   // the hook the block came from
    bool decoded;              // a frame has been decoded since the open
    uint32_t lastFrameMs;      // clock when the current frame was decoded
    uint32_t bufferSize;
    uint32_t bufferUsed;
    video_testing::Record record;
};

namespace {

// The mutex is not recursive. The memory and clock hooks run while it is held, so they must not
// call back into functions that take it.
std::mutex& videoLock() {
    static std::mutex m;
    return m;
}

// Access needs videoLock held. The helpers that take a VideoGlobals reference rely on their caller
// for that.
struct VideoGlobals {
    VIDEO_tdpfn_Alloc alloc = nullptr;
    VIDEO_tdpfn_Free free = nullptr;
    // Starts with track 0 chosen, and Reset restores the same choice.
    std::vector<uint32_t> chosenTracks{0};
    VIDEO_tdpfn_Clock clock = nullptr;  // the program's; null: the system's
    bool fakeClock = false;             // a test's, above the program's
    uint32_t clockMs = 0;
    uint32_t opens = 0;
    uint32_t attempts = 0;
    std::list<HBINK> live;
    std::string lastPath;
    uintptr_t soundParam = 0;
    void* soundSystem = nullptr;
};

VideoGlobals& videoGlobals() {
    static VideoGlobals g;
    return g;
}

uint32_t videoReadU32(const uint8_t* p) {
    // Reads little-endian whatever the alignment: bytes 80 02 00 00 give 640. Widening each byte
    // first keeps the shift by 24 out of signed arithmetic.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void* videoAlloc(VideoGlobals& g, uint64_t bytes) {
    // Sizes arrive as 64 bits and are checked before they narrow to the hook's 32-bit parameter.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    return g.alloc ? g.alloc(static_cast<uint32_t>(bytes)) : std::malloc(static_cast<size_t>(bytes));
}

// freeFn must belong to the same pair as the allocator that made the block; null stands for
// malloc's free.
void videoFree(VIDEO_tdpfn_Free freeFn, void* p) {
    if (!p) return;
    if (freeFn)
        freeFn(p);
    else
        std::free(p);
}

uint32_t videoNowMs(const VideoGlobals& g) {
    // The test clock wins over the program's clock, which wins over the system timer.
    if (g.fakeClock) return g.clockMs;
    return g.clock ? g.clock() : timeGetTime();
}

// The header's values when they describe a video this layer plays, and the
// byte count the whole file must have.
bool videoParseHeader(const uint8_t* h, size_t size, BINK* out, uint64_t* fileBytes) {
    // The size check comes first so that the field reads below stay inside the header.
    if (size < VIDEO_k_HeaderSize || std::memcmp(h, "KVID", 4) != 0) return false;
    BINK b{};
    b.Width = videoReadU32(h + 4);
    b.Height = videoReadU32(h + 8);
    b.Frames = videoReadU32(h + 12);
    b.FrameRate = videoReadU32(h + 16);
    b.FrameRateDiv = videoReadU32(h + 20);
    b.NumTracks = videoReadU32(h + 24);
    if (b.Width == 0 || b.Height == 0 || b.Width > VIDEO_k_MaxSide || b.Height > VIDEO_k_MaxSide) return false;
    // Later code leans on these checks: BinkWait divides by the frame rate, and BinkGoto clamps to
    // a range that needs at least one frame.
    if (b.Frames == 0 || b.FrameRate == 0 || b.FrameRateDiv == 0 || b.NumTracks > VIDEO_k_MaxTracks) return false;
    // Four bytes per pixel, computed in 64 bits: 640 x 480 is 1,228,800 bytes a frame, so ten
    // frames need 12,288,000 plus the header.
    const uint64_t frameBytes = uint64_t(b.Width) * b.Height * 4;
    const uint64_t total = VIDEO_k_HeaderSize + frameBytes * b.Frames;
    if (total > 0x7FFFFFFFu) return false;
    *out = b;
    *fileBytes = total;
    return true;
}

// Builds the open video around frames already read (the block is taken).
HBINK videoMake(VideoGlobals& g, const BINK& header, uint8_t* frames, uint32_t flags) {
    // The frames block belongs to this function from the call on, even when it fails, so callers
    // must not free it afterwards.
    auto* state = static_cast<VIDEO_st_State*>(videoAlloc(g, sizeof(VIDEO_st_State)));
    auto* bink = static_cast<BINK*>(videoAlloc(g, sizeof(BINK)));
    if (!state || !bink) {
        videoFree(g.free, state);
        videoFree(g.free, bink);
        videoFree(g.free, frames);
        return nullptr;
    }
    // The hook returns raw memory, and the state holds containers that need constructing before
    // use; BinkClose runs the matching destructor by hand.
    new (state) VIDEO_st_State{};
    state->frames = frames;
    state->frameBytes = uint64_t(header.Width) * header.Height * 4;
    // Remembered per video, so a later BinkSetMemory does not change how this one is freed.
    state->freeFn = g.free;
    state->bufferSize = static_cast<uint32_t>(std::min<uint64_t>(state->frameBytes * header.Frames, 0xFFFFFFFFu));
    state->bufferUsed = state->bufferSize;
    // Pacing starts at the open, so BinkWait holds back the first frame for one period too.
    state->lastFrameMs = videoNowMs(g);
    if (flags & VIDEO_k_OpenChosenTracks) {
        // Chosen tracks the video lacks are skipped. The choice is read here only, so
        // BinkSetSoundTrack has to come before the open.
        for (uint32_t id : g.chosenTracks)
            if (id < header.NumTracks) state->record.openedTracks.push_back(id);
    } else if (header.NumTracks > 0) {
        state->record.openedTracks.push_back(0);
    }
    *bink = header;
    // Frame numbers run from 1 to Frames, not from 0.
    bink->FrameNum = 1;
    bink->Paused = 0;
    bink->State = state;
    g.live.push_back(bink);
    ++g.opens;
    return bink;
}

HBINK videoOpenBytes(VideoGlobals& g, const uint8_t* data, size_t size, uint32_t flags) {
    BINK header{};
    uint64_t fileBytes = 0;
    // The size must match exactly: missing and trailing bytes are both refused.
    if (!videoParseHeader(data, size, &header, &fileBytes) || fileBytes != size) return nullptr;
    auto* frames = static_cast<uint8_t*>(videoAlloc(g, fileBytes - VIDEO_k_HeaderSize));
    if (!frames) return nullptr;
    std::memcpy(frames, data + VIDEO_k_HeaderSize, static_cast<size_t>(fileBytes - VIDEO_k_HeaderSize));
    return videoMake(g, header, frames, flags);
}

bool videoReadAll(HANDLE file, uint8_t* into, uint64_t bytes) {
    while (bytes > 0) {
        // Reads go in pieces of at most 16 MiB, since ReadFile takes a 32-bit count: 40 MiB
        // becomes 16, 16 and 8.
        DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(bytes, 1u << 24));
        DWORD got = 0;
        // The file's size was checked beforehand, so a short read counts as failure rather than as
        // the end of the data.
        if (!ReadFile(file, into, chunk, &got, nullptr) || got != chunk) return false;
        into += got;
        bytes -= got;
    }
    return true;
}

HBINK videoOpenFile(VideoGlobals& g, const char* path, uint32_t flags) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return nullptr;
    HBINK result = nullptr;
    uint8_t header[VIDEO_k_HeaderSize];
    DWORD got = 0;
    BINK parsed{};
    uint64_t fileBytes = 0;
    DWORD high = 0;
    // If the size query fails, low is 0xFFFFFFFF, above the largest total videoParseHeader
    // accepts, so the comparison below refuses the file.
    const DWORD low = GetFileSize(file, &high);
    const uint64_t actual = uint64_t(high) << 32 | low;
    if (ReadFile(file, header, VIDEO_k_HeaderSize, &got, nullptr) && got == VIDEO_k_HeaderSize &&
        videoParseHeader(header, got, &parsed, &fileBytes) && fileBytes == actual) {
        auto* frames = static_cast<uint8_t*>(videoAlloc(g, fileBytes - VIDEO_k_HeaderSize));
        // Once videoMake is called the block is no longer this function's to free; the other
        // branch frees it after a failed read and does nothing for a failed allocation.
        if (frames && videoReadAll(file, frames, fileBytes - VIDEO_k_HeaderSize))
            result = videoMake(g, parsed, frames, flags);
        else
            videoFree(g.free, frames);
    }
    CloseHandle(file);
    return result;
}

bool videoIsLive(const VideoGlobals& g, HBINK h) {
    // Compares the pointer without reading through it, so a handle that has been closed can be
    // tested.
    return h && std::find(g.live.begin(), g.live.end(), h) != g.live.end();
}

}  // namespace

HBINK BinkOpen(const char* pszName, uint32_t ulFlags) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    // Counts attempts even for a null name or a failed open; the opens counter rises only in
    // videoMake.
    ++g.attempts;
    g.lastPath = pszName ? pszName : "";
    if (!pszName) return nullptr;
    return videoOpenFile(g, pszName, ulFlags);
}

void BinkClose(HBINK hBink) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    if (!videoIsLive(g, hBink)) return;
    g.live.remove(hBink);
    VIDEO_st_State* state = hBink->State;
    // Copied out first, because the state that holds it is destroyed before the last two blocks
    // are freed.
    const VIDEO_tdpfn_Free freeFn = state->freeFn;
    videoFree(freeFn, state->frames);
    state->~VIDEO_st_State();
    videoFree(freeFn, state);
    videoFree(freeFn, hBink);
}

void BinkSetSoundTrack(uint32_t ulCount, const uint32_t* pulTrackIds) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    g.chosenTracks.clear();
    // A null list or a count of 0 leaves no track chosen, so a video opened with the chosen-tracks
    // flag opens none.
    for (uint32_t i = 0; pulTrackIds && i < ulCount && i < VIDEO_k_MaxTracks; ++i)
        g.chosenTracks.push_back(pulTrackIds[i]);
}

void BinkSetVolume(HBINK hBink, uint32_t ulTrackId, int32_t lVolume) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), hBink)) return;
    // Volumes are appended, not replaced, and the track is not checked against the video;
    // TrackVolume looks for the latest entry.
    hBink->State->record.volumes.emplace_back(ulTrackId, lVolume);
}

int32_t BinkDoFrame(HBINK hBink) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    if (!videoIsLive(g, hBink)) return 0;
    hBink->State->decoded = true;
    // Restarts the period BinkWait measures. The frame number does not move here; that is left to
    // BinkNextFrame.
    hBink->State->lastFrameMs = videoNowMs(g);
    ++hBink->State->record.doFrames;
    return 0;
}

void BinkNextFrame(HBINK hBink) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), hBink)) return;
    // Wraps after the last frame: with three frames the numbers run 1, 2, 3, 1.
    hBink->FrameNum = hBink->FrameNum >= hBink->Frames ? 1 : hBink->FrameNum + 1;
    ++hBink->State->record.nextFrames;
}

int32_t BinkWait(HBINK hBink) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    // Answers 1, keep waiting, for a closed or paused video, so a loop that polls this never shows
    // a new frame.
    if (!videoIsLive(g, hBink) || hBink->Paused) return 1;
    // Whole milliseconds, rounded down: 30000/1001 frames a second gives 33.
    const uint64_t periodMs = uint64_t(1000) * hBink->FrameRateDiv / hBink->FrameRate;
    // Unsigned subtraction stays correct when the millisecond clock wraps past zero.
    const uint32_t elapsed = videoNowMs(g) - hBink->State->lastFrameMs;
    return elapsed < periodMs ? 1 : 0;
}

int32_t BinkPause(HBINK hBink, int32_t lPause) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), hBink)) return 0;
    // The flag becomes 0 or 1 while the record keeps the raw argument. The time stamp is not
    // shifted, so after a long pause the next frame is due at once.
    hBink->Paused = lPause ? 1 : 0;
    hBink->State->record.pauses.push_back(lPause);
    return static_cast<int32_t>(hBink->Paused);
}

void BinkGoto(HBINK hBink, uint32_t ulFrame, int32_t) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), hBink)) return;
    // Records the frame as asked, then clamps: in a ten-frame video 0 becomes 1 and 99 becomes 10.
    hBink->State->record.gotos.push_back(ulFrame);
    hBink->FrameNum = std::clamp<uint32_t>(ulFrame, 1, hBink->Frames);
}

int32_t BinkControlBackgroundIO(HBINK hBink, uint32_t ulControl) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), hBink)) return 0;
    hBink->State->record.backgroundIO.push_back(ulControl);
    return 1;
}

void BinkGetRealtime(HBINK hBink, BINKREALTIME* pstRealtime, uint32_t) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!pstRealtime) return;
    *pstRealtime = BINKREALTIME{};
    // The output was zeroed just above, so a closed handle yields zeros instead of leftover
    // values.
    if (!videoIsLive(videoGlobals(), hBink)) return;
    pstRealtime->FrameNum = hBink->FrameNum;
    pstRealtime->FrameRate = hBink->FrameRate;
    pstRealtime->FrameRateDiv = hBink->FrameRateDiv;
    pstRealtime->Frames = hBink->Frames;
    pstRealtime->ReadBufferSize = hBink->State->bufferSize;
    pstRealtime->ReadBufferUsed = hBink->State->bufferUsed;
}

uint32_t BinkDX9SurfaceType(IDirect3DSurface9* pstSurface) {
    if (!pstSurface) return VIDEO_k_CopyUnsupported;
    D3DSURFACE_DESC desc{};
    if (FAILED(pstSurface->GetDesc(&desc))) return VIDEO_k_CopyUnsupported;
    // Both accepted formats store four bytes per pixel in blue, green, red order, so
    // BinkCopyToBuffer can copy rows unchanged.
    return desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? VIDEO_k_CopyBGRA
                                                                           : VIDEO_k_CopyUnsupported;
}

int32_t BinkCopyToBuffer(HBINK hBink, void* pvDest, int32_t lPitch, uint32_t ulHeight, uint32_t, uint32_t,
                         uint32_t ulFlags) {
    std::lock_guard<std::mutex> guard(videoLock());
    // Returns 1 when nothing was copied and 0 on success.
    if (!videoIsLive(videoGlobals(), hBink) || !pvDest || lPitch <= 0) return 1;
    VIDEO_st_State* state = hBink->State;
    // One BinkDoFrame since the open is enough; it need not follow each frame change.
    if (!state->decoded || ulFlags != VIDEO_k_CopyBGRA) return 1;
    const uint8_t* frame = state->frames + state->frameBytes * (hBink->FrameNum - 1);
    // The smaller of row and pitch is copied: width 4 with pitch 20 writes 16 bytes a row and
    // leaves the last 4 alone.
    const size_t rowBytes = std::min<size_t>(size_t(hBink->Width) * 4, size_t(lPitch));
    const uint32_t rows = std::min(ulHeight, hBink->Height);
    auto* dest = static_cast<uint8_t*>(pvDest);
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dest + size_t(y) * lPitch, frame + size_t(y) * hBink->Width * 4, rowBytes);
    ++state->record.copies;
    return 0;
}

void BinkSetMemory(VIDEO_tdpfn_Alloc pfnAlloc, VIDEO_tdpfn_Free pfnFree) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    // Both or neither: a block must go back where it came from.
    if (pfnAlloc && pfnFree) {
        g.alloc = pfnAlloc;
        g.free = pfnFree;
    } else {
        g.alloc = nullptr;
        g.free = nullptr;
    }
}

int32_t BinkSetSoundSystem(VIDEO_tdpfn_SoundOpen pfnOpen, uintptr_t ulParam) {
    // Called before the lock is taken, so the hook may itself use this layer.
    void* system = pfnOpen ? pfnOpen(ulParam) : nullptr;
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    g.soundParam = ulParam;
    g.soundSystem = system;
    return system ? 1 : 0;
}

// The parameter itself serves as the sound system, so 0 becomes null and BinkSetSoundSystem
// reports failure.
void* BinkOpenDirectSound(uintptr_t ulParam) { return reinterpret_cast<void*>(ulParam); }

void VIDEO_fn_vSetClock(VIDEO_tdpfn_Clock pfnClock) {
    std::lock_guard<std::mutex> guard(videoLock());
    videoGlobals().clock = pfnClock;
}

// ---- Test side ------------------------------------------------------------------------
namespace video_testing {

void UseFakeClock(bool on) {
    std::lock_guard<std::mutex> guard(videoLock());
    videoGlobals().fakeClock = on;
    // The test clock restarts at 0 on each switch, on or off. Switch before opening, so that a
    // video's time stamps come from the same clock.
    videoGlobals().clockMs = 0;
}
void SetClockMs(uint32_t ms) {
    std::lock_guard<std::mutex> guard(videoLock());
    videoGlobals().clockMs = ms;
}
void AdvanceClockMs(uint32_t ms) {
    std::lock_guard<std::mutex> guard(videoLock());
    videoGlobals().clockMs += ms;
}

void SetReadBuffer(HBINK h, uint32_t size, uint32_t used) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), h)) return;
    // Changes only the figures BinkGetRealtime reports; no buffer is resized.
    h->State->bufferSize = size;
    h->State->bufferUsed = used;
}

HBINK OpenFromMemory(const uint8_t* data, size_t size, uint32_t flags) {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    ++g.attempts;
    if (!data) return nullptr;
    // The frames are copied, so the caller's data need not outlive the call.
    return videoOpenBytes(g, data, size, flags);
}

uint32_t OpenCount() {
    std::lock_guard<std::mutex> guard(videoLock());
    return videoGlobals().opens;
}
uint32_t OpenAttempts() {
    std::lock_guard<std::mutex> guard(videoLock());
    return videoGlobals().attempts;
}
uint32_t LiveCount() {
    std::lock_guard<std::mutex> guard(videoLock());
    return static_cast<uint32_t>(videoGlobals().live.size());
}
const char* LastOpenPath() {
    std::lock_guard<std::mutex> guard(videoLock());
    return videoGlobals().lastPath.c_str();
}

Record RecordOf(HBINK h) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), h)) return Record{};
    // Returns a copy made under the lock, so later calls on the video do not alter it.
    return h->State->record;
}

int32_t TrackVolume(HBINK h, uint32_t trackId) {
    std::lock_guard<std::mutex> guard(videoLock());
    if (!videoIsLive(videoGlobals(), h)) return -1;
    const auto& v = h->State->record.volumes;
    // Searches from the newest entry, so the last volume set for a track wins; -1 means none was
    // set.
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (it->first == trackId) return it->second;
    return -1;
}

std::vector<HBINK> OpenVideos() {
    std::lock_guard<std::mutex> guard(videoLock());
    return {videoGlobals().live.begin(), videoGlobals().live.end()};
}

uintptr_t SoundSystemParam() {
    std::lock_guard<std::mutex> guard(videoLock());
    return videoGlobals().soundParam;
}
void* SoundSystem() {
    std::lock_guard<std::mutex> guard(videoLock());
    return videoGlobals().soundSystem;
}

void Reset() {
    std::lock_guard<std::mutex> guard(videoLock());
    VideoGlobals& g = videoGlobals();
    // Open videos stay in the live list; dropping them here would make BinkClose ignore their
    // handles and leak their blocks. Memory hooks and clocks are kept too.
    g.opens = 0;
    g.attempts = 0;
    g.lastPath.clear();
    g.soundParam = 0;
    g.soundSystem = nullptr;
    g.chosenTracks.assign(1, 0);
}

}  // namespace video_testing
