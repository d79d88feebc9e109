#pragma once
// The test side of the sound layer: the devices the platform lists and what
// they offer, failures to inject, lost and ended buffers, pinned cursors, and
// read-backs of what the engine did: levels, buffers as created, their bytes
// and values, 3D values in effect and waiting, EAX blocks, the call log and
// what was heard. Only tests include this header.
#include <optional>
#include <string>
#include <vector>

#include "platform/dsound/detail/eax.h"
#include "platform/kernel/kernel_api.h"

namespace dsound_testing {

// ---- The device list and what new devices offer -----------------------------------------------------
struct DeviceEntry {
    bool primaryDriver;  // listed with a null GUID
    GUID guid;           // the others
    std::string description;
    std::string module;
};
// The primary driver and the headless device (DSDEVID_KolmHeadless).
std::vector<DeviceEntry> DefaultDeviceList();
// An empty list: enumeration lists nothing, creation answers DSERR_NODRIVER.
void SetDeviceList(const std::vector<DeviceEntry>& devices);

// Taken by devices made from now on.
struct DeviceProfile {
    bool eaxOffered = true;  // a device made through the EAX entry offers the EAX sets
    bool hrtf = false;       // HRTF algorithms: else such buffers play without virtualisation
    DWORD hardwareVoices = kDSDefaultHardwareVoices;
    double writeLeadMs = kDSDefaultWriteLeadMs;
    // Added in turn to the write cursor each GetCurrentPosition of a playing
    // buffer reports (bytes, brought down to the block align; the cursor
    // stays within a lap of the play cursor). The device itself takes bytes
    // at its lead.
    std::vector<LONG> jitterBytes;
    double mixKeepSeconds = kDSDefaultMixKeepSeconds;
};
void SetDeviceProfile(const DeviceProfile& profile);
DeviceProfile CurrentDeviceProfile();
// false: EAX_DirectSoundCreate8 answers E_FAIL, as when the EAX library
// cannot make a device.
void SetEaxEntryOffered(bool offered);

// Of one device already made.
void SetEaxOffered(IDirectSound8* device, bool offered);
void SetHrtfOffered(IDirectSound8* device, bool offered);
void SetHardwareVoices(IDirectSound8* device, DWORD voices);
void SetWriteLead(IDirectSound8* device, double milliseconds);
void SetJitter(IDirectSound8* device, const std::vector<LONG>& jitterBytes);
void SetMixKeepSeconds(IDirectSound8* device, double seconds);

// ---- Calls ----------------------------------------------------------------------------------------
// "IDirectSound8::CreateSoundBuffer", "IDirectSoundBuffer8::Lock",
// "IDirectZaver3OBuffer::SetPosition", "IDirectZaver3OListener8::...",
// "IKsPropertySet::Set", "DirectSoundEnumerateA", "DirectSoundCreate8",
// "EAX_DirectSoundCreate8"; or a method alone ("Lock"). Every call that
// answers an HRESULT is counted and logged with its arguments and result.
com_calls::CallBook& Calls();
void FailCall(const char* method, HRESULT result, unsigned count = 1, unsigned skip = 0);

// ---- Devices and buffers alive -----------------------------------------------------------------------
// In creation order; no reference is added.
std::vector<IDirectSound8*> Devices();
std::vector<IDirectSoundBuffer*> Buffers(IDirectSound8* device);  // secondary buffers
IDirectSoundBuffer* PrimaryBuffer(IDirectSound8* device);         // null until made
size_t LiveObjectCount();  // devices and buffers a caller or a buffer still holds

bool MadeThroughEax(IDirectSound8* device);
DWORD CooperativeLevel(IDirectSound8* device);  // 0 until set
HWND CooperativeWindow(IDirectSound8* device);

// ---- Losing and ending buffers -------------------------------------------------------------------------
// Every buffer of the device stops and is lost until restored.
void LoseBuffers(IDirectSound8* device);
// While held, Restore answers DSERR_BUFFERLOST.
void HoldLost(IDirectSound8* device, bool held);
// The buffer stops as when the device takes its voice: DSBSTATUS_TERMINATED
// until it is played again.
void EndBuffer(IDirectSoundBuffer* buffer);

// ---- Cursors by hand -------------------------------------------------------------------------------------
// The buffer's cursors stay where the test puts them (bytes, below the size);
// the clock no longer moves them and the buffer is not heard while pinned.
void PinCursors(IDirectSoundBuffer* buffer, DWORD play, DWORD write);
void UnpinCursors(IDirectSoundBuffer* buffer);

// ---- Buffers ------------------------------------------------------------------------------------------------
enum class Location { None, Hardware, Software };
struct Values3D {
    DWORD mode = DS3DMODE_NORMAL;
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    float minDistance = DS3D_DEFAULTMINDISTANCE;
    float maxDistance = DS3D_DEFAULTMAXDISTANCE;
};
struct Waiting3D {
    std::optional<DWORD> mode;
    std::optional<D3DVECTOR> position;
    std::optional<D3DVECTOR> velocity;
    std::optional<float> minDistance;
    std::optional<float> maxDistance;
};
struct BufferInfo {
    DWORD flags = 0;
    DWORD bytes = 0;
    WAVEFORMATEX format{};
    GUID algorithmAsked{};
    GUID algorithmUsed{};
    Location location = Location::None;
    DWORD status = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // in effect (the format's when 0 was set)
    DWORD priority = 0;   // of the last Play
    Values3D values3D;    // in effect
    Waiting3D waiting3D;
    unsigned outstandingLocks = 0;
    // Locks that reached into the span between the play and the write cursor
    // of a playing buffer (bytes the device had already taken).
    unsigned locksIntoPlayedSpan = 0;
};
BufferInfo Describe(IDirectSoundBuffer* buffer);
std::vector<BYTE> BufferBytes(IDirectSoundBuffer* buffer);

struct ListenerValues {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    float distanceFactor = 1;
    float rolloffFactor = 1;
    float dopplerFactor = 1;
};
ListenerValues Listener(IDirectSound8* device);  // in effect
// The values that wait for CommitDeferredSettings; nothing when none waits.
std::optional<ListenerValues> WaitingListener(IDirectSound8* device);

// ---- EAX ---------------------------------------------------------------------------------------------------
struct EaxBlock {
    std::vector<BYTE> bytes;  // empty until set
    unsigned setCount = 0;
};
// The effect slot is the device's; sources are the buffer's.
EaxBlock DeviceEaxBlock(IDirectSound8* device, const GUID& set, ULONG property);
EaxBlock BufferEaxBlock(IDirectSoundBuffer* buffer, const GUID& set, ULONG property);

// ---- What was heard ------------------------------------------------------------------------------------------
struct MixDown {
    WORD channels = 2;
    DWORD rate = kDSDefaultMixRate;
    std::vector<int16_t> samples;  // interleaved, the oldest first
    uint64_t droppedFrames = 0;    // older than what is kept
};
// Brought up to date first.
MixDown ReadMix(IDirectSound8* device);
void ClearMix(IDirectSound8* device);
// A RIFF WAVE file of 16-bit PCM samples at the mix-down's rate and channels.
std::vector<BYTE> WavBytes(const MixDown& mix);
bool WriteWav(const MixDown& mix, const std::string& path);

// The default list and profile, the EAX entry offered, no failures, counts
// and the call log cleared. Objects alive stay alive.
void Reset();

}  // namespace dsound_testing
