// The test side of the sound layer.
#include "platform/dsound/dsound_testing.h"

#include "platform/dsound/detail/dsound_internal.h"

namespace dsound_testing {

using dsound::Buffer;
using dsound::Device;
using dsound::Guard;

namespace {

// Handed to the call book by Reset, so this limit holds from the first Reset on.
constexpr size_t kCallLogLimit = 65536;

// These casts are unchecked: the pointer must come from this sound layer, because a foreign
// implementation of the interface would be read as a Device or Buffer.
Device* AsDevice(IDirectSound8* device) { return static_cast<Device*>(device); }
Buffer* AsBuffer(IDirectSoundBuffer* buffer) { return static_cast<Buffer*>(buffer); }

// Runs f under the global lock. The mutex is a plain std::mutex, so f must not call anything that
// comes back through WithGlobals on the same thread.
template <typename F>
void WithGlobals(F f) {
    dsound::Globals& g = dsound::Global();
    std::lock_guard<std::mutex> guard(g.mutex);
    f(g);
}

// Locks the device and calls Sync before f, so the time already passed is accounted for under the
// old settings and a change made by f counts from now on. Readers get values that are up to date
// for the same reason.
template <typename F>
void WithDevice(IDirectSound8* device, F f) {
    Device* d = AsDevice(device);
    Guard guard(d->mutex);
    d->Sync();
    f(*d);
}

// A buffer is guarded by its device's mutex, so f may touch both the buffer and b.device, as
// BufferEaxBlock does.
template <typename F>
void WithBuffer(IDirectSoundBuffer* buffer, F f) {
    Buffer* b = AsBuffer(buffer);
    Guard guard(b->device->mutex);
    b->device->Sync();
    f(*b);
}

}  // namespace

std::vector<DeviceEntry> DefaultDeviceList() {
    return {DeviceEntry{true, GUID_NULL, kDSPrimaryDriverDescription, ""},
            DeviceEntry{false, DSDEVID_KolmHeadless, kDSHeadlessDescription, kDSHeadlessModule}};
}

void SetDeviceList(const std::vector<DeviceEntry>& devices) {
    WithGlobals([&](dsound::Globals& g) { g.devices = devices; });
}

void SetDeviceProfile(const DeviceProfile& profile) {
    WithGlobals([&](dsound::Globals& g) { g.profile = profile; });
}

// Copies the profile out under the lock. Changing one field takes a read here, an edit and
// SetDeviceProfile; these are two separate locks, so a change made between them is overwritten.
DeviceProfile CurrentDeviceProfile() {
    DeviceProfile profile;
    WithGlobals([&](dsound::Globals& g) { profile = g.profile; });
    return profile;
}

void SetEaxEntryOffered(bool offered) {
    WithGlobals([&](dsound::Globals& g) { g.eaxEntryOffered = offered; });
}

void SetEaxOffered(IDirectSound8* device, bool offered) {
    WithDevice(device, [&](Device& d) { d.eaxOffered = offered; });
}
void SetHrtfOffered(IDirectSound8* device, bool offered) {
    WithDevice(device, [&](Device& d) { d.hrtf = offered; });
}
void SetHardwareVoices(IDirectSound8* device, DWORD voices) {
    WithDevice(device, [&](Device& d) { d.hardwareVoices = voices; });
}
void SetWriteLead(IDirectSound8* device, double milliseconds) {
    WithDevice(device, [&](Device& d) { d.writeLeadMs = milliseconds; });
}
void SetJitter(IDirectSound8* device, const std::vector<LONG>& jitterBytes) {
    WithDevice(device, [&](Device& d) {
        d.jitter = jitterBytes;
        // Starts the new list at its first entry; an index left from a longer list could lie past
        // the end of this one.
        d.jitterNext = 0;
    });
}
void SetMixKeepSeconds(IDirectSound8* device, double seconds) {
    WithDevice(device, [&](Device& d) { d.mixKeepSeconds = seconds; });
}

com_calls::CallBook& Calls() { return dsound::Book(); }

void FailCall(const char* method, HRESULT result, unsigned count, unsigned skip) {
    dsound::Book().Fail(method, result, count, skip);
}

std::vector<IDirectSound8*> Devices() {
    std::vector<IDirectSound8*> out;
    for (Device* d : dsound::LiveDevices()) out.push_back(d);
    return out;
}

std::vector<IDirectSoundBuffer*> Buffers(IDirectSound8* device) {
    std::vector<IDirectSoundBuffer*> out;
    WithDevice(device, [&](Device& d) { out.assign(d.buffers.begin(), d.buffers.end()); });
    return out;
}

IDirectSoundBuffer* PrimaryBuffer(IDirectSound8* device) {
    IDirectSoundBuffer* out = nullptr;
    WithDevice(device, [&](Device& d) { out = d.primary; });
    return out;
}

// The two counts are taken one after the other, not as one snapshot, so the sum is exact only
// while no other thread makes or releases objects.
size_t LiveObjectCount() {
    return dsound::LiveDevices().size() + static_cast<size_t>(dsound::LiveBufferCount());
}

// Unlike the other device readers here this takes no lock and runs no Sync; nothing on the test
// side writes eaxMade.
bool MadeThroughEax(IDirectSound8* device) { return AsDevice(device)->eaxMade; }

DWORD CooperativeLevel(IDirectSound8* device) {
    DWORD level = 0;
    WithDevice(device, [&](Device& d) { level = d.cooperativeLevel; });
    return level;
}

HWND CooperativeWindow(IDirectSound8* device) {
    HWND window = nullptr;
    WithDevice(device, [&](Device& d) { window = d.cooperativeWindow; });
    return window;
}

// WithDevice has already synced, so what played up to this moment is accounted for before the
// buffers stop.
void LoseBuffers(IDirectSound8* device) {
    WithDevice(device, [&](Device& d) {
        for (Buffer* b : d.buffers) {
            b->StopPlaying();
            b->lost = true;
        }
    });
}

void HoldLost(IDirectSound8* device, bool held) {
    WithDevice(device, [&](Device& d) { d.heldLost = held; });
}

// Sets terminated but leaves lost as it was, so this alone does not make the buffer need a
// Restore.
void EndBuffer(IDirectSoundBuffer* buffer) {
    WithBuffer(buffer, [&](Buffer& b) {
        b.StopPlaying();
        b.terminated = true;
    });
}

void PinCursors(IDirectSoundBuffer* buffer, DWORD play, DWORD write) {
    WithBuffer(buffer, [&](Buffer& b) {
        // An empty buffer has no place for a cursor, and the modulo below would divide by zero.
        if (b.bytes == 0) return;
        const DWORD align = b.format.nBlockAlign;
        b.pinned = true;
        // Wraps the position into the buffer, then rounds it down to a whole frame. With 4000
        // bytes and a block align of 4, play 4010 wraps to 10 and is pinned at 8.
        b.pinPlay = (play % b.bytes) / align * align;
        b.pinWrite = (write % b.bytes) / align * align;
    });
}

void UnpinCursors(IDirectSoundBuffer* buffer) {
    WithBuffer(buffer, [&](Buffer& b) {
        // Beyond doing nothing for a free-running buffer, this keeps the division below sound:
        // only a buffer with bytes gets pinned.
        if (!b.pinned) return;
        b.pinned = false;
        // The clock takes over from where the test left the play cursor.
        const DWORD frame = b.pinPlay / b.format.nBlockAlign;
        // A playing buffer restarts its count at the pinned frame, and taken is put there too, so
        // that the device takes the bytes ahead of the cursor anew. Pinned at byte 400 with a
        // block align of 4, the frame is 100; with a lead of 480 frames, TakeUpTo gets 581. The
        // pinned write cursor is dropped.
        if (b.playing) {
            b.absFrame = frame;
            b.fraction = 0;
            b.taken = frame;
            b.TakeUpTo(b.absFrame + 1 + b.LeadFrames());
        } else {
            // A stopped buffer has no running clock, so the frame is kept as its stop position.
            b.stopFrame = frame;
        }
    });
}

// Everything is read under one lock after one Sync, so the fields agree with each other. Status
// and frequency are worked out by StatusBits and Rate at that moment, the rest is copied.
BufferInfo Describe(IDirectSoundBuffer* buffer) {
    BufferInfo info;
    WithBuffer(buffer, [&](Buffer& b) {
        info.flags = b.flags;
        info.bytes = b.bytes;
        info.format = b.format;
        info.algorithmAsked = b.algorithmAsked;
        info.algorithmUsed = b.algorithmUsed;
        info.location = b.location;
        info.status = b.StatusBits();
        info.volume = b.volume;
        info.pan = b.pan;
        info.frequency = b.Rate();
        info.priority = b.priority;
        info.values3D = b.values3D;
        info.waiting3D = b.waiting3D;
        info.outstandingLocks = static_cast<unsigned>(b.locks.size());
        info.locksIntoPlayedSpan = b.locksIntoPlayedSpan;
    });
    return info;
}

std::vector<BYTE> BufferBytes(IDirectSoundBuffer* buffer) {
    std::vector<BYTE> out;
    WithBuffer(buffer, [&](Buffer& b) { out = b.data; });
    return out;
}

ListenerValues Listener(IDirectSound8* device) {
    ListenerValues out;
    WithDevice(device, [&](Device& d) { out = d.listener; });
    return out;
}

std::optional<ListenerValues> WaitingListener(IDirectSound8* device) {
    std::optional<ListenerValues> out;
    WithDevice(device, [&](Device& d) { out = d.waitingListener; });
    return out;
}

EaxBlock DeviceEaxBlock(IDirectSound8* device, const GUID& set, ULONG property) {
    EaxBlock out;
    const dsound::EaxProperty* p = dsound::FindEaxProperty(set, property);
    // An unknown set or property gives an empty block with a set count of 0, the same answer as
    // for a property not set yet.
    if (!p) return out;
    WithDevice(device, [&](Device& d) {
        if (auto it = d.eax.find(dsound::EaxKey(p->set, property)); it != d.eax.end()) out = it->second;
    });
    return out;
}

EaxBlock BufferEaxBlock(IDirectSoundBuffer* buffer, const GUID& set, ULONG property) {
    EaxBlock out;
    const dsound::EaxProperty* p = dsound::FindEaxProperty(set, property);
    if (!p) return out;
    WithBuffer(buffer, [&](Buffer& b) {
        // Set 0 lives in the device's map, so reading it through different buffers of one device
        // gives the same block.
        const auto& blocks = p->set == 0 ? b.device->eax : b.eax;
        if (auto it = blocks.find(dsound::EaxKey(p->set, property)); it != blocks.end()) out = it->second;
    });
    return out;
}

MixDown ReadMix(IDirectSound8* device) {
    MixDown out;
    WithDevice(device, [&](Device& d) {
        // Trims before copying, so that the samples and the dropped count describe the same
        // moment.
        d.TrimMix(d.KeepFrames());
        out.channels = d.mixFormat.nChannels;
        out.rate = d.mixFormat.nSamplesPerSec;
        out.samples = d.mix;
        out.droppedFrames = d.dropped;
    });
    return out;
}

// Sync runs first, so sound due before this call is mixed and then thrown away; the next ReadMix
// starts with what is heard from here on.
void ClearMix(IDirectSound8* device) {
    WithDevice(device, [&](Device& d) {
        d.mix.clear();
        d.dropped = 0;
    });
}

void Reset() {
    WithGlobals([&](dsound::Globals& g) {
        g.devices = DefaultDeviceList();
        g.profile = DeviceProfile{};
        g.eaxEntryOffered = true;
    });
    // The call book is not part of the globals and is cleared after their lock is released.
    com_calls::CallBook& book = dsound::Book();
    book.ClearFailures();
    book.ClearCounts();
    book.ClearLog();
    book.SetLogLimit(kCallLogLimit);
}

}  // namespace dsound_testing
