// The sound layer's entry points and devices: the device list, creation,
// cooperative levels, buffer creation and the listener.
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "platform/dsound/detail/dsound_internal.h"

// ---- Identifiers ------------------------------------------------------------------------------
const IID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
const IID IID_IDirectZaver3OBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectZaver3OListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_LIGHT = {0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID EAXPROPERTYID_EAX_FXSlot0 = {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
const GUID EAXPROPERTYID_EAX_Source = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const GUID EAXPROPERTYID_EAX_PrimaryFXSlotID = {
    0xF317866D, 0x924C, 0x450C, {0x86, 0x1B, 0xE6, 0xDA, 0xA2, 0x5E, 0x7C, 0x20}};
// Ours.
const IID IID_IDirectSound8 = {0x4B6F6C6D, 0x5344, 0x4F01, {0x80, 0x00, 0x6B, 0x6F, 0x6C, 0x6D, 0x73, 0x64}};
const IID IID_IDirectSoundBuffer = {0x4B6F6C6D, 0x5344, 0x4F02, {0x80, 0x00, 0x6B, 0x6F, 0x6C, 0x6D, 0x73, 0x64}};
const GUID DSDEVID_KolmHeadless = {0x4B6F6C6D, 0x5344, 0x4F10, {0x80, 0x00, 0x6B, 0x6F, 0x6C, 0x6D, 0x73, 0x64}};

namespace dsound {

com_calls::CallBook& Book() {
    static com_calls::CallBook* book = new com_calls::CallBook;  // outlives every static object
    return *book;
}

// Text longer than 255 characters is cut off, because vsnprintf stops at the buffer's size and
// still ends it with a null.
std::string Fmt(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The first call builds the globals and fills the device list inside the static's initializer, so
// threads racing to be first see one finished object. It is not deleted, so it stays usable while
// other statics are torn down.
Globals& Global() {
    static Globals* globals = [] {
        auto* g = new Globals;
        g->devices = dsound_testing::DefaultDeviceList();
        return g;
    }();
    return *globals;
}

namespace {

// Bookkeeping shared by the devices of the process. The mutex covers the device list and the
// serial counter; the buffer count is atomic and is changed without it.
struct Live {
    std::mutex mutex;
    std::vector<Device*> devices;
    std::atomic<int64_t> buffers{0};
    uint64_t serial = 0;
};
Live& Lives() {
    static Live* live = new Live;
    return *live;
}

// The first column is the set number that FindEaxProperty derives from the GUID: 0 for the effect
// slot, 1 for the source. Lookups hand out pointers into this table, which stay valid because it
// is static.
const EaxProperty kEaxProperties[] = {
    {0, EAXREVERB_ALLPARAMETERS, sizeof(EAXREVERBPROPERTIES), false},
    {1, EAXSOURCE_ALLPARAMETERS, 4, true},
    {1, EAXSOURCE_OBSTRUCTIONPARAMETERS, sizeof(EAXOBSTRUCTIONPROPERTIES), false},
    {1, EAXSOURCE_OCCLUSIONPARAMETERS, sizeof(EAXOCCLUSIONPROPERTIES), false},
    {1, EAXSOURCE_ROOM, sizeof(LONG), false},
    {1, EAXSOURCE_ACTIVEFXSLOTID, sizeof(EAXACTIVEFXSLOTS), false},
};

// A null pointer gives the text NULL. Otherwise the result is 38 characters with braces and
// dashes, which fits the buffer in Fmt.
std::string GuidText(const GUID* guid) {
    if (!guid) return "NULL";
    return Fmt("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid->Data1, guid->Data2, guid->Data3,
               guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
               guid->Data4[6], guid->Data4[7]);
}

// Both creation entry points end here and differ in the site they log and in throughEax. The
// checks run in a fixed order, so a call with several bad arguments reports the first one tested.
HRESULT Create(Site& site, bool throughEax, LPCGUID device, IDirectSound8** out, IUnknown* outer) {
    Call call(site, Fmt("%s, %p, %p", GuidText(device).c_str(), static_cast<void*>(out), static_cast<void*>(outer)));
    // Cleared before anything can fail, so an injected or real error leaves the caller with null
    // and not with a stale pointer.
    if (out) *out = nullptr;
    if (call.Injected()) return call.Injection();
    if (!out) return call(E_INVALIDARG);
    if (outer) return call(CLASS_E_NOAGGREGATION);
    {
        // This scope must close before the device is built: the Device constructor locks the same
        // mutex, and std::mutex cannot be taken twice by one thread.
        Globals& g = Global();
        std::lock_guard<std::mutex> guard(g.mutex);
        if (throughEax && !g.eaxEntryOffered) return call(E_FAIL);
        bool listed = false;
        for (const auto& entry : g.devices) {
            // Null and GUID_NULL both ask for the default device, which exists as soon as the list
            // has one entry. With an empty list the loop body does not run and the call ends in
            // DSERR_NODRIVER.
            if (!device || IsEqualGUID(*device, GUID_NULL)) {
                listed = true;  // the default device: the list is not empty
                break;
            }
            // The primary driver entry is skipped when matching by GUID, since enumeration reports
            // it with a null identifier.
            if (!entry.primaryDriver && IsEqualGUID(entry.guid, *device)) listed = true;
        }
        if (!listed) return call(DSERR_NODRIVER);
    }
    try {
        *out = new Device(throughEax);
    } catch (const std::bad_alloc&) {
        return call(E_OUTOFMEMORY);
    }
    return call(DS_OK);
}

}  // namespace

// Serials start at 1 and are not reused when a device goes away, so they tell apart two devices
// that happen to get the same address.
void RegisterDevice(Device* device) {
    Live& live = Lives();
    std::lock_guard<std::mutex> guard(live.mutex);
    device->serial = ++live.serial;
    live.devices.push_back(device);
}

void UnregisterDevice(Device* device) {
    Live& live = Lives();
    std::lock_guard<std::mutex> guard(live.mutex);
    std::erase(live.devices, device);
}

void CountBuffer(int delta) { Lives().buffers.fetch_add(delta); }

// Returns a copy taken under the lock, so the caller can walk it without blocking registration.
// The pointers carry no reference and do not keep a device alive.
std::vector<Device*> LiveDevices() {
    Live& live = Lives();
    std::lock_guard<std::mutex> guard(live.mutex);
    return live.devices;
}

int64_t LiveBufferCount() { return Lives().buffers.load(); }

// Returns null both for a GUID that is neither of the two known sets and for an id that its set
// does not list.
const EaxProperty* FindEaxProperty(const GUID& set, ULONG id) {
    int which;
    if (IsEqualGUID(set, EAXPROPERTYID_EAX_FXSlot0))
        which = 0;
    else if (IsEqualGUID(set, EAXPROPERTYID_EAX_Source))
        which = 1;
    else
        return nullptr;
    for (const auto& property : kEaxProperties)
        if (property.set == which && property.id == id) return &property;
    return nullptr;
}

// The tag is tested first and has its own error code, DSERR_BADFORMAT; the other failures share
// DSERR_INVALIDPARAM. The average byte rate is not looked at, because WorkedOut derives it.
HRESULT CheckPcm(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (format.nChannels != 1 && format.nChannels != 2) return DSERR_INVALIDPARAM;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return DSERR_INVALIDPARAM;
    if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    // The block must be exactly one frame: 2 channels of 16 bits need 2 * 16 / 8 = 4 bytes, and 1
    // channel of 8 bits needs 1.
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return DSERR_INVALIDPARAM;
    return DS_OK;
}

// Works on a copy, so the caller's structure stays as it was. The byte rate given by the caller is
// replaced: 44100 frames of 4 bytes become 176400. The extra size is set to 0.
WAVEFORMATEX WorkedOut(const WAVEFORMATEX& format) {
    WAVEFORMATEX out = format;
    out.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    out.cbSize = 0;
    return out;
}

// Hundredths of a decibel become an amplitude factor, with 2000 of them to a factor of ten: 0
// gives 1.0, -2000 gives 0.1 and -600 about 0.5. At or below the minimum the result is exact
// silence and not a tiny remainder.
float MillibelGain(LONG millibels) {
    if (millibels <= DSBVOLUME_MIN) return 0.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

// ---- Device ------------------------------------------------------------------------------------
Device::Device(bool madeThroughEax) : eaxMade(madeThroughEax) {
    // The profile is copied under the global lock and read afterwards without it. A later change
    // to the global profile therefore does not reach a device that already exists.
    dsound_testing::DeviceProfile profile;
    {
        Globals& g = Global();
        std::lock_guard<std::mutex> guard(g.mutex);
        profile = g.profile;
    }
    eaxOffered = profile.eaxOffered;
    hrtf = profile.hrtf;
    hardwareVoices = profile.hardwareVoices;
    writeLeadMs = profile.writeLeadMs;
    jitter = profile.jitterBytes;
    mixKeepSeconds = profile.mixKeepSeconds;
    // Stereo, 16 bits: 4 bytes per frame, hence the rate times 4 for bytes per second. It must be
    // set before the mix starts, since Sync turns elapsed time into frames with this rate.
    mixFormat = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, kDSDefaultMixRate, kDSDefaultMixRate * 4, 4, 16, 0};
    RestartMix();
    // Registered last, so that a thread which finds the device through LiveDevices sees its
    // settings already filled in.
    RegisterDevice(this);
}

Device::~Device() {
    // The mix-down is written only when the variable is set and not empty. Each device writes to
    // the same path as it dies, so a later one replaces the file of an earlier one.
    if (const char* path = std::getenv("KOLM_SOUND_WAV"); path && *path) {
        dsound_testing::MixDown mixDown;
        {
            // The lock covers just the final mixing and the copy. It is released before the slow
            // file write and before the mutex itself is destroyed.
            Guard guard(mutex);
            Sync();
            // Sync lets the mix grow to about twice the kept length before it trims, so this last
            // trim brings the file down to the length asked for.
            TrimMix(KeepFrames());
            mixDown.channels = mixFormat.nChannels;
            mixDown.rate = mixFormat.nSamplesPerSec;
            mixDown.samples = mix;
            mixDown.droppedFrames = dropped;
        }
        // Zeroed so that an old error from elsewhere is not reported. If the write fails and errno
        // is still 0, the message speaks of a short write.
        errno = 0;
        if (!dsound_testing::WriteWav(mixDown, path)) {
            std::string reason = errno ? std::strerror(errno) : "a short write";
            // Lowers the first letter so the reason reads well inside parentheses: "No such file"
            // becomes "no such file". A text whose second character sorts before 'a', such as one
            // starting "I/O", is left as it is.
            if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && reason.size() > 1 && reason[1] >= 'a')
                reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
            std::fprintf(stderr, "Kolm: sound: cannot write the mix-down to %s (%s)\n", path, reason.c_str());
        }
    }
    UnregisterDevice(this);
}

// The clock origin and the frame count have to be reset together. Sync mixes the difference
// between the frames due since origin and mixedFrames, so resetting one alone would skip sound or
// mix a long stretch at once.
void Device::RestartMix() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    origin = now.QuadPart;
    mixedFrames = 0;
    mix.clear();
    dropped = 0;
}

// Turns the time to keep into frames: 2 seconds at 44100 is 88200. Zero, negative and NaN settings
// keep nothing, and the cap keeps the conversion to an integer defined even for infinity.
size_t Device::KeepFrames() const {
    const double frames = mixKeepSeconds * mixFormat.nSamplesPerSec;
    if (!(frames > 0)) return 0;  // NaN included
    return static_cast<size_t>(std::min(frames, 1e12));
}

// Removes the oldest frames from the front and counts them in dropped. With 2 channels and 20000
// samples there are 10000 frames; keeping 8000 erases 4000 samples and adds 2000 to dropped. Whole
// frames are removed, so left and right stay in step.
void Device::TrimMix(size_t keepFrames) {
    const size_t channels = mixFormat.nChannels;
    const size_t frames = mix.size() / channels;
    if (frames <= keepFrames) return;
    const size_t drop = frames - keepFrames;
    mix.erase(mix.begin(), mix.begin() + static_cast<ptrdiff_t>(drop * channels));
    dropped += drop;
}

// Walks the jitter list in a circle: with three entries the indices run 0, 1, 2, 0. An empty list
// gives 0, which also avoids a modulo by zero.
LONG Device::NextJitter() {
    if (jitter.empty()) return currentJitter = 0;
    currentJitter = jitter[jitterNext % jitter.size()];
    jitterNext = (jitterNext + 1) % jitter.size();
    return currentJitter;
}

// Succeeds while voicesInUse is below hardwareVoices. A voice taken here has to be returned
// through GiveVoice, as CreateSoundBuffer does when the allocation fails.
bool Device::TakeVoice() {
    if (voicesInUse >= hardwareVoices) return false;
    ++voicesInUse;
    return true;
}

void Device::GiveVoice() {
    if (voicesInUse > 0) --voicesInUse;
}

namespace {

bool FiniteVector(const D3DVECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The mode is unsigned, so one upper bound is enough to accept just the modes from 0 to
// DS3DMODE_DISABLE.
bool Valid3DMode(DWORD mode) { return mode <= DS3DMODE_DISABLE; }
bool Valid3DVector(const D3DVECTOR& v) { return FiniteVector(v); }
bool Valid3DDistance(float d) { return std::isfinite(d) && d > 0; }
bool ValidDistanceFactor(float f) { return std::isfinite(f) && f > 0; }
// No separate test for NaN is needed here or for the Doppler factor, because both comparisons are
// false for it.
bool ValidRolloffFactor(float f) { return f >= DS3D_MINROLLOFFFACTOR && f <= DS3D_MAXROLLOFFFACTOR; }
bool ValidDopplerFactor(float f) { return f >= DS3D_MINDOPPLERFACTOR && f <= DS3D_MAXDOPPLERFACTOR; }

// Returns false if at least one value was dropped, though the valid ones have still taken effect.
// It takes no lock itself; CommitDeferredSettings holds the device mutex and has synced before
// calling it.
bool Device::CommitDeferred() {
    bool allValid = true;
    // Each waiting value takes effect when it passes the check an immediate
    // one passes at its call; one that fails is dropped.
    auto take = [&allValid](auto& into, const auto& value, bool valid) {
        if (valid)
            into = value;
        else
            allValid = false;
    };
    // The waiting listener is a full set of values, so each field is checked and applied on its
    // own: a bad position does not hold back a good Doppler factor.
    if (waitingListener) {
        const ListenerValues& w = *waitingListener;
        take(listener.position, w.position, Valid3DVector(w.position));
        take(listener.velocity, w.velocity, Valid3DVector(w.velocity));
        take(listener.front, w.front, Valid3DVector(w.front));
        take(listener.top, w.top, Valid3DVector(w.top));
        take(listener.distanceFactor, w.distanceFactor, ValidDistanceFactor(w.distanceFactor));
        take(listener.rolloffFactor, w.rolloffFactor, ValidRolloffFactor(w.rolloffFactor));
        take(listener.dopplerFactor, w.dopplerFactor, ValidDopplerFactor(w.dopplerFactor));
    }
    waitingListener.reset();
    for (Buffer* buffer : buffers) {
        Waiting3D& w = buffer->waiting3D;
        Values3D& v = buffer->values3D;
        // Unlike the listener, a buffer keeps a separate optional for each value, and those that
        // were not deferred leave the current value alone.
        if (w.mode) take(v.mode, *w.mode, Valid3DMode(*w.mode));
        if (w.position) take(v.position, *w.position, Valid3DVector(*w.position));
        if (w.velocity) take(v.velocity, *w.velocity, Valid3DVector(*w.velocity));
        if (w.minDistance) take(v.minDistance, *w.minDistance, Valid3DDistance(*w.minDistance));
        if (w.maxDistance) take(v.maxDistance, *w.maxDistance, Valid3DDistance(*w.maxDistance));
        // Emptied even when some values failed, so a rejected one is not tried again at the next
        // commit.
        w = Waiting3D{};
    }
    return allValid;
}

// Drops the device's pointers to the buffer and releases nothing. Once primary is null, the next
// request for a primary buffer creates a new one.
void Device::Forget(Buffer* buffer) {
    if (primary == buffer) primary = nullptr;
    std::erase(buffers, buffer);
}

HRESULT Device::QueryInterface(REFIID riid, void** ppvObj) {
    Call call(DS_SITE("IDirectSound8::QueryInterface"), GuidText(&riid));
    if (call.Injected()) return call.Injection();
    if (!ppvObj) return call(E_POINTER);
    *ppvObj = nullptr;
    if (!IsEqualGUID(riid, IID_IDirectSound8) && !IsEqualGUID(riid, IID_IUnknown)) return call(E_NOINTERFACE);
    AddRef();
    *ppvObj = static_cast<IDirectSound8*>(this);
    return call(DS_OK);
}

// Two counts move together: references is what the caller sees, while alive decides when the
// object is deleted. LetGoForBuffer lowers alive by itself, so the device can outlast its last
// outside reference.
ULONG Device::AddRef() {
    alive.fetch_add(1);
    return references.fetch_add(1) + 1;
}

// The compare-and-swap loop lowers the count only from a value above zero, so a surplus Release
// cannot wrap it around or take away a hold on alive that belongs to something else.
ULONG Device::Release() {
    ULONG current = references.load();
    do {
        if (current == 0) return 0;  // released more often than referenced: ignored
    } while (!references.compare_exchange_weak(current, current - 1));
    // The result comes from the local variable current, because the members may be gone once this
    // line has run.
    if (alive.fetch_sub(1) == 1) delete this;
    return current - 1;
}

void Device::LetGoForBuffer() {
    if (alive.fetch_sub(1) == 1) delete this;
}

HRESULT Device::SetCooperativeLevel(HWND hwnd, DWORD dwLevel) {
    Call call(DS_SITE("IDirectSound8::SetCooperativeLevel"), Fmt("%p, %u", static_cast<void*>(hwnd), dwLevel));
    if (call.Injected()) return call.Injection();
    Guard guard(mutex);
    // Mixing is brought up to the present before state is touched, so sound already due is made
    // under the old settings. This comes before the argument check, so a rejected call advances
    // the mix as well.
    Sync();
    if (!hwnd || dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_WRITEPRIMARY) return call(E_INVALIDARG);
    cooperativeLevel = dwLevel;
    cooperativeWindow = hwnd;
    return call(DS_OK);
}

HRESULT Device::CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown* outer) {
    Call call(DS_SITE("IDirectSound8::CreateSoundBuffer"),
              desc ? Fmt("flags %#x, %u bytes, format %p, algorithm %s", desc->dwFlags, desc->dwBufferBytes,
                         static_cast<void*>(desc->lpwfxFormat), GuidText(&desc->guid3DAlgorithm).c_str())
                   : std::string("NULL"));
    if (out) *out = nullptr;
    if (call.Injected()) return call.Injection();
    if (!desc || !out) return call(E_INVALIDARG);
    if (outer) return call(CLASS_E_NOAGGREGATION);
    Guard guard(mutex);
    Sync();
    constexpr DWORD known = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
                            DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                            DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 |
                            DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCDEFER;
    const DWORD flags = desc->dwFlags;
    // A flag outside the known set is refused and not ignored, as is a structure of another size.
    if (desc->dwSize != sizeof(DSBUFFERDESC) || (flags & ~known)) return call(E_INVALIDARG);
    // The primary buffer is where the device mixes: where it lies is not
    // the caller's to ask, so it ignores the two location flags.
    const DWORD ignored = (flags & DSBCAPS_PRIMARYBUFFER) ? DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE : 0;
    const DWORD locations = flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER) & ~ignored;
    // Clearing the lowest set bit leaves something only if two or more were set: hardware 4 and
    // software 8 give 12 & 11 = 8, which is refused, while 8 & 7 = 0 passes.
    if (locations & (locations - 1)) return call(E_INVALIDARG);  // more than one
    if ((flags & DSBCAPS_CTRL3D) && (flags & DSBCAPS_CTRLPAN)) return call(E_INVALIDARG);
    const bool has3D = flags & DSBCAPS_CTRL3D;
    const bool algorithmGiven = !IsEqualGUID(desc->guid3DAlgorithm, GUID_NULL);

    if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat || algorithmGiven || (flags & DSBCAPS_CTRLFREQUENCY) ||
            locations)
            return call(E_INVALIDARG);
        // A device has at most one primary buffer. A second request gets the same object with one
        // more reference, and its own flags have no effect on that object.
        if (primary) {
            primary->AddRef();
            *out = primary;
            return call(DS_OK);
        }
        try {
            primary = new Buffer(this, *desc, mixFormat);
        } catch (const std::bad_alloc&) {
            return call(E_OUTOFMEMORY);
        }
        *out = primary;
        return call(DS_OK);
    }

    if (!desc->lpwfxFormat) return call(E_INVALIDARG);
    // The corrected copy is what gets checked and stored, so a wrong byte rate from the caller is
    // not an error.
    const WAVEFORMATEX format = WorkedOut(*desc->lpwfxFormat);
    if (const HRESULT bad = CheckPcm(format); bad != DS_OK) return call(bad);
    // A size that is not a whole number of frames is taken as it is.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return call(E_INVALIDARG);
    // A stereo resource never gets 3D control.
    if (has3D && format.nChannels != 1) return call(E_INVALIDARG);
    // Stays GUID_NULL for a buffer without 3D control, which has no algorithm.
    GUID used = GUID_NULL;
    HRESULT success = DS_OK;
    if (algorithmGiven) {
        if (!has3D) return call(E_INVALIDARG);
        const GUID& asked = desc->guid3DAlgorithm;
        const bool hrtfAsked = IsEqualGUID(asked, DS3DALG_HRTF_FULL) || IsEqualGUID(asked, DS3DALG_HRTF_LIGHT);
        if (!hrtfAsked && !IsEqualGUID(asked, DS3DALG_NO_VIRTUALIZATION)) return call(E_INVALIDARG);
        used = asked;
        // Asking for HRTF on a device without it is not a failure: the buffer is made without
        // virtualization, and the success code DS_NO_VIRTUALIZATION tells the caller so.
        if (hrtfAsked && !hrtf) {
            used = DS3DALG_NO_VIRTUALIZATION;
            success = DS_NO_VIRTUALIZATION;
        }
    } else if (has3D) {
        used = DS3DALG_NO_VIRTUALIZATION;  // the default algorithm
    }

    Location location = Location::None;
    bool voice = false;
    // Software takes no voice. Deferred location takes none either and stays at None. Otherwise a
    // hardware voice is tried; when none is free, an explicit hardware request fails and an
    // unspecified one falls back to software.
    if (flags & DSBCAPS_LOCSOFTWARE) {
        location = Location::Software;
    } else if (!(flags & DSBCAPS_LOCDEFER)) {
        voice = TakeVoice();
        if (!voice && (flags & DSBCAPS_LOCHARDWARE)) return call(DSERR_ALLOCATED);
        location = voice ? Location::Hardware : Location::Software;
    }
    Buffer* buffer;
    try {
        buffer = new Buffer(this, *desc, format);
    } catch (const std::bad_alloc&) {
        // The voice was taken before the allocation, so it must go back here or the device would
        // have one fewer for the rest of its life.
        if (voice) GiveVoice();
        return call(E_OUTOFMEMORY);
    }
    buffer->algorithmAsked = desc->guid3DAlgorithm;
    buffer->algorithmUsed = used;
    buffer->location = location;
    buffer->holdsVoice = voice;
    // The primary buffer is not put in this list: Sync mixes what is listed here and uses the
    // primary only to scale the sum.
    buffers.push_back(buffer);
    *out = buffer;
    return call(success);
}

// ---- Listener ----------------------------------------------------------------------------------
namespace {

// Used for immediate calls, where one bad value rejects the whole set. A commit applies the same
// tests field by field.
bool ValidListener(const DS3DLISTENER& l) {
    return Valid3DVector(l.vPosition) && Valid3DVector(l.vVelocity) && Valid3DVector(l.vOrientFront) &&
           Valid3DVector(l.vOrientTop) && ValidDistanceFactor(l.flDistanceFactor) &&
           ValidRolloffFactor(l.flRolloffFactor) && ValidDopplerFactor(l.flDopplerFactor);
}

}  // namespace

HRESULT Buffer::ListenerView::GetAllParameters(DS3DLISTENER* p) {
    Call call(DS_SITE("IDirectZaver3OListener8::GetAllParameters"), "");
    if (call.Injected()) return call.Injection();
    // The listener belongs to the device and not to the buffer behind this view, so views from
    // different buffers read and change the same values.
    Device& d = *owner_->device;
    Guard guard(d.mutex);
    d.Sync();
    if (!p || p->dwSize != sizeof(DS3DLISTENER)) return call(E_INVALIDARG);
    const ListenerValues& v = d.listener;
    *p = DS3DLISTENER{sizeof(DS3DLISTENER), v.position,       v.velocity,      v.front,
                      v.top,                v.distanceFactor, v.rolloffFactor, v.dopplerFactor};
    return call(DS_OK);
}

HRESULT Buffer::ListenerView::GetDopplerFactor(float* p) {
    Call call(DS_SITE("IDirectZaver3OListener8::GetDopplerFactor"), "");
    if (call.Injected()) return call.Injection();
    Device& d = *owner_->device;
    Guard guard(d.mutex);
    d.Sync();
    if (!p) return call(E_INVALIDARG);
    *p = d.listener.dopplerFactor;
    return call(DS_OK);
}

HRESULT Buffer::ListenerView::SetAllParameters(LPCDS3DLISTENER p, DWORD apply) {
    Call call(DS_SITE("IDirectZaver3OListener8::SetAllParameters"),
              p ? Fmt("position (%g, %g, %g), factors %g %g %g, %u", p->vPosition.x, p->vPosition.y, p->vPosition.z,
                      p->flDistanceFactor, p->flRolloffFactor, p->flDopplerFactor, apply)
                : Fmt("NULL, %u", apply));
    if (call.Injected()) return call.Injection();
    Device& d = *owner_->device;
    Guard guard(d.mutex);
    d.Sync();
    // Waiting values are checked when committed.
    if (!p || p->dwSize != sizeof(DS3DLISTENER) || apply > DS3D_DEFERRED ||
        (apply == DS3D_IMMEDIATE && !ValidListener(*p)))
        return call(E_INVALIDARG);
    const ListenerValues values{p->vPosition,       p->vVelocity,      p->vOrientFront,   p->vOrientTop,
                                p->flDistanceFactor, p->flRolloffFactor, p->flDopplerFactor};
    // A deferred set replaces whatever was waiting, including single values deferred earlier. The
    // current listener is unchanged until the commit.
    if (apply == DS3D_DEFERRED) {
        d.waitingListener = values;
    } else {
        d.listener = values;
        d.waitingListener.reset();  // every value is overridden
    }
    return call(DS_OK);
}

HRESULT Buffer::ListenerView::SetDopplerFactor(float factor, DWORD apply) {
    Call call(DS_SITE("IDirectZaver3OListener8::SetDopplerFactor"), Fmt("%g, %u", factor, apply));
    if (call.Injected()) return call.Injection();
    Device& d = *owner_->device;
    Guard guard(d.mutex);
    d.Sync();
    if (apply > DS3D_DEFERRED || (apply == DS3D_IMMEDIATE && !ValidDopplerFactor(factor))) return call(E_INVALIDARG);
    if (apply == DS3D_DEFERRED) {
        // A commit writes every listener field, so the waiting set must start from the current
        // values. Otherwise deferring just the Doppler factor would overwrite the position and the
        // rest with something unrelated.
        if (!d.waitingListener) d.waitingListener = d.listener;
        d.waitingListener->dopplerFactor = factor;
    } else {
        d.listener.dopplerFactor = factor;
        // Keeps a waiting set from undoing this call. If a position was deferred while the factor
        // was 1 and the factor is now set to 2 at once, the commit would bring back 1 without this
        // line.
        if (d.waitingListener) d.waitingListener->dopplerFactor = factor;
    }
    return call(DS_OK);
}

HRESULT Buffer::ListenerView::CommitDeferredSettings() {
    Call call(DS_SITE("IDirectZaver3OListener8::CommitDeferredSettings"), "");
    if (call.Injected()) return call.Injection();
    Device& d = *owner_->device;
    Guard guard(d.mutex);
    d.Sync();
    // The error means that some waiting value was invalid, not that nothing changed.
    return call(d.CommitDeferred() ? DS_OK : DSERR_INVALIDPARAM);
}

}  // namespace dsound

using dsound::Call;
using dsound::Fmt;

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    Call call(DS_SITE("DirectSoundEnumerateA"), Fmt("%p", context));
    if (call.Injected()) return call.Injection();
    if (!callback) return call(E_INVALIDARG);
    std::vector<dsound_testing::DeviceEntry> devices;
    {
        dsound::Globals& g = dsound::Global();
        std::lock_guard<std::mutex> guard(g.mutex);
        devices = g.devices;
    }
    // Called without any lock held: a callback may make a device.
    for (auto& entry : devices) {
        // The callback gets a pointer to this local copy, good just for the duration of the call;
        // one that wants the identifier later must copy it.
        GUID guid = entry.guid;
        // A false return from the callback ends the enumeration early, and the function still
        // reports DS_OK.
        if (!callback(entry.primaryDriver ? nullptr : &guid, entry.description.c_str(), entry.module.c_str(), context))
            break;
    }
    return call(DS_OK);
}

HRESULT DirectSoundCreate8(LPCGUID device, IDirectSound8** out, IUnknown* outer) {
    return dsound::Create(DS_SITE("DirectSoundCreate8"), false, device, out, outer);
}

// Passing true makes creation fail with E_FAIL when the globals do not offer the EAX entry, and
// marks the new device as made through it.
HRESULT EAX_DirectSoundCreate8(LPCGUID device, IDirectSound8** out, IUnknown* outer) {
    return dsound::Create(DS_SITE("EAX_DirectSoundCreate8"), true, device, out, outer);
}
