// Sound buffers: references and views, locks, play and stop, controls,
// location, lost buffers, 3D values and the EAX property sets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsound/detail/dsound_internal.h"

namespace dsound {

namespace {

constexpr const char* kBuffer = "IDirectSoundBuffer8::";

// Called only to initialise the function-level static in DS_BUFFER_CALL, so each method builds its
// string once and the Site can keep pointing at its characters.
std::string Name(const char* method) { return std::string(kBuffer) + method; }

// Names must outlive the call: one static string per method.
#define DS_BUFFER_CALL(method, ...)                                 \
    static const std::string ds_name_ = Name(method);              \
    static Site ds_site_(Book(), ds_name_.c_str());                \
    Call call(ds_site_, Fmt(__VA_ARGS__));                 \
    if (call.Injected()) return call.Injection();                  \
    Guard guard(device->mutex);                                    \
    device->Sync()

// Whether two spans of a ring of `size` bytes meet.
bool Overlap(DWORD aStart, DWORD aLength, DWORD bStart, DWORD bLength, DWORD size) {
    // Both starts must lie below size, and size must not be zero. An empty span meets nothing, and
    // it has to be ruled out here: the tests below could otherwise report a hit for an empty span
    // lying inside the other.
    if (aLength == 0 || bLength == 0) return false;
    // The forward distance round the ring from one start to the other; the spans meet when either
    // start falls inside the other span. With size 100, a span of 20 at 90 and one of 10 at 5:
    // fromA is (5 + 100 - 90) % 100 = 15, which is below 20, so they meet across the wrap.
    const DWORD fromA = (bStart + size - aStart) % size;
    const DWORD fromB = (aStart + size - bStart) % size;
    return fromA < aLength || fromB < bLength;
}

}  // namespace

// Both data and heard start as silence, which for unsigned 8-bit samples is the midpoint 0x80 and
// for wider signed samples is 0. The hold taken on the device here is given up at the end of
// Release, and the count raised here is lowered in the destructor.
Buffer::Buffer(Device* device_, const DSBUFFERDESC& desc, const WAVEFORMATEX& format_)
    : device(device_),
      isPrimary(desc.dwFlags & DSBCAPS_PRIMARYBUFFER),
      flags(desc.dwFlags),
      bytes(desc.dwBufferBytes),
      format(format_) {
    data.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    heard = data;
    device->HoldForBuffer();
    CountBuffer(1);
}

Buffer::~Buffer() { CountBuffer(-1); }

// Which interfaces are answered depends on how the buffer was made: the primary has no
// IDirectSoundBuffer8 view, the 3D buffer view needs a secondary buffer and the listener view a
// primary one, both with DSBCAPS_CTRL3D. On refusal the out pointer stays null and no reference is
// added.
HRESULT Buffer::QueryInterface(REFIID riid, void** ppvObj) {
    Call call(DS_SITE("IDirectSoundBuffer8::QueryInterface"), "");
    if (call.Injected()) return call.Injection();
    if (!ppvObj) return call(E_POINTER);
    *ppvObj = nullptr;
    Guard guard(device->mutex);
    device->Sync();
    const bool has3D = flags & DSBCAPS_CTRL3D;
    // Each branch casts to the exact interface before the pointer becomes void*, because the views
    // lie at different addresses and a void* can no longer be adjusted.
    void* view = nullptr;
    // Every view answers for the whole object: one IUnknown, the buffer's.
    if (IsEqualGUID(riid, IID_IUnknown))
        view = static_cast<IUnknown*>(static_cast<IDirectSoundBuffer*>(this));
    else if (IsEqualGUID(riid, IID_IDirectSoundBuffer))
        view = static_cast<IDirectSoundBuffer*>(this);
    else if (IsEqualGUID(riid, IID_IDirectSoundBuffer8) && !isPrimary)
        view = static_cast<IDirectSoundBuffer8*>(this);
    else if (IsEqualGUID(riid, IID_IDirectZaver3OBuffer) && !isPrimary && has3D)
        view = static_cast<IDirectZaver3OBuffer*>(&view3D);
    else if (IsEqualGUID(riid, IID_IDirectZaver3OListener) && isPrimary && has3D)
        view = static_cast<IDirectZaver3OListener8*>(&listenerView);
    else if (IsEqualGUID(riid, IID_IKsPropertySet) && device->eaxMade)
        view = static_cast<IKsPropertySet*>(&propertyView);
    if (!view) return call(E_NOINTERFACE);
    // The reference is counted on the buffer itself whichever view is handed out, so the views
    // have no lifetime of their own.
    AddRef();
    *ppvObj = view;
    return call(DS_OK);
}

ULONG Buffer::AddRef() { return references.fetch_add(1) + 1; }

// Counts down with a compare-exchange loop instead of a plain subtraction, so that a count of zero
// stays zero and does not wrap. The caller that takes the count from 1 to 0 does the teardown:
// first under the device's mutex, then the delete, then the device's hold.
ULONG Buffer::Release() {
    ULONG current = references.load();
    do {
        if (current == 0) return 0;  // released more often than referenced: ignored
    } while (!references.compare_exchange_weak(current, current - 1));
    if (current != 1) return current - 1;
    // Kept in a local because the member is gone after the delete, while the device is still
    // needed for the last call.
    Device* owner = device;
    {
        Guard guard(owner->mutex);
        owner->Sync();  // what it played so far stays in the mix-down
        StopPlaying();
        // StopPlaying has already returned the voice of a buffer with deferred location and
        // cleared holdsVoice, so this covers the other buffers and no voice is given back twice.
        if (holdsVoice) owner->GiveVoice();
        holdsVoice = false;
        owner->Forget(this);
    }
    // Runs after the guard's scope has closed. The guard unlocks a mutex that belongs to the
    // device, so the buffer's hold on the device may be dropped only once that unlock is done.
    delete this;
    owner->LetGoForBuffer();
    return 0;
}

// How far the write cursor runs ahead of the play cursor, in whole frames. At 44100 Hz and a lead
// of 10 ms this is 44100 * 10 / 1000 = 441. It is capped at one frame less than the buffer, so a
// 300-frame buffer gets 299 and the write cursor cannot lap the play cursor.
DWORD Buffer::LeadFrames() const {
    const double frames = std::floor(Rate() * device->writeLeadMs / 1000.0);
    if (!(frames > 0)) return 0;  // NaN included
    return static_cast<DWORD>(std::min<double>(frames, Frames() - 1));
}

// While playing, absFrame keeps counting over the loops and is folded into the buffer here: frame
// 2500 of a 1000-frame buffer is frame 500. When stopped, the position lives in stopFrame instead.
DWORD Buffer::PlayFrame() const {
    if (!playing) return stopFrame;
    return static_cast<DWORD>(absFrame % Frames());
}

// The result is a byte offset on a frame boundary. With 1000 frames of 4 bytes, play frame 900, a
// lead of 441 and no jitter, it is (900 + 441) % 1000 = 341 frames, or byte 1364. A stopped buffer
// has both cursors at the same place.
DWORD Buffer::WriteCursor(LONG jitterBytes) const {
    if (!playing) return PlayCursor();
    const int64_t frames = Frames();
    // The arithmetic is signed 64-bit because the jitter may be negative; an unsigned block align
    // would turn it into a huge value. Jitter smaller than one frame rounds to nothing.
    int64_t ahead = static_cast<int64_t>(LeadFrames()) + jitterBytes / static_cast<int64_t>(format.nBlockAlign);
    // However large the jitter, the write cursor neither falls behind the play cursor nor goes a
    // full round past it.
    ahead = std::clamp<int64_t>(ahead, 0, frames - 1);
    return static_cast<DWORD>((PlayFrame() + ahead) % frames) * format.nBlockAlign;
}

// Expects the device's mutex to be held. Calling it on a stopped buffer leaves stopFrame as it is.
void Buffer::StopPlaying() {
    // Must come before playing is cleared, since PlayFrame answers from absFrame only while
    // playing. The saved frame is where the next Play resumes.
    if (playing && !isPrimary) stopFrame = PlayFrame();
    playing = false;
    // A buffer with deferred location is placed again at its next Play.
    if (flags & DSBCAPS_LOCDEFER) {
        if (holdsVoice) device->GiveVoice();
        holdsVoice = false;
        location = Location::None;
    }
}

// Does nothing for a buffer without deferred location or one already placed, so Play may call it
// each time. If no hardware voice is free the buffer falls back to software and does not fail.
void Buffer::Place() {
    if (!(flags & DSBCAPS_LOCDEFER) || location != Location::None) return;
    holdsVoice = device->TakeVoice();
    location = holdsVoice ? Location::Hardware : Location::Software;
}

// The looping bit is given only together with the playing bit, although the looping member keeps
// its value after a stop.
DWORD Buffer::StatusBits() const {
    DWORD status = 0;
    if (playing) status |= DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
    if (lost) status |= DSBSTATUS_BUFFERLOST;
    if (terminated) status |= DSBSTATUS_TERMINATED;
    // Only a buffer with deferred location tells where it was placed.
    if (flags & DSBCAPS_LOCDEFER) {
        if (location == Location::Hardware) status |= DSBSTATUS_LOCHARDWARE;
        if (location == Location::Software) status |= DSBSTATUS_LOCSOFTWARE;
    }
    return status;
}

// Refills in place without resizing, so pointers handed out by Lock stay valid. Both copies are
// reset together, so nothing of the old sound remains in either.
void Buffer::Silence() {
    std::fill(data.begin(), data.end(), format.wBitsPerSample == 8 ? 0x80 : 0);
    heard = data;
}

// An injected result returns from the macro before the mutex is taken and before the out pointers
// are touched; this holds for every method that opens with DS_BUFFER_CALL. Either pointer may be
// null when only one cursor is wanted.
HRESULT Buffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    DS_BUFFER_CALL("GetCurrentPosition", "%p, %p", static_cast<void*>(play), static_cast<void*>(write));
    if (isPrimary) return call(DSERR_INVALIDCALL);
    // Pinned cursors are answered as they stand, whether or not the buffer is playing, and take no
    // jitter.
    if (pinned) {
        if (play) *play = pinPlay;
        if (write) *write = pinWrite;
        return call(DS_OK);
    }
    const LONG jitter = playing ? device->NextJitter() : 0;
    if (play) *play = PlayCursor();
    if (write) *write = WriteCursor(jitter);
    return call(DS_OK);
}

// A null out with a non-null written asks for the size alone. The primary buffer answers with the
// device's mix format, a secondary one with its own.
HRESULT Buffer::GetFormat(LPWAVEFORMATEX out, DWORD allocated, LPDWORD written) {
    DS_BUFFER_CALL("GetFormat", "%p, %u", static_cast<void*>(out), allocated);
    if (!out) {
        if (!written) return call(E_INVALIDARG);
        *written = sizeof(WAVEFORMATEX);
        return call(DS_OK);
    }
    if (allocated < sizeof(WAVEFORMATEX)) return call(E_INVALIDARG);
    *out = isPrimary ? device->mixFormat : format;
    if (written) *written = sizeof(WAVEFORMATEX);
    return call(DS_OK);
}

HRESULT Buffer::GetVolume(LPLONG out) {
    DS_BUFFER_CALL("GetVolume", "%s", "");
    if (!out) return call(E_INVALIDARG);
    if (!(flags & DSBCAPS_CTRLVOLUME)) return call(DSERR_CONTROLUNAVAIL);
    *out = volume;
    return call(DS_OK);
}

HRESULT Buffer::GetPan(LPLONG out) {
    DS_BUFFER_CALL("GetPan", "%s", "");
    if (!out) return call(E_INVALIDARG);
    if (!(flags & DSBCAPS_CTRLPAN)) return call(DSERR_CONTROLUNAVAIL);
    *out = pan;
    return call(DS_OK);
}

// Answers the rate in effect through Rate(), not the stored frequency, which may be
// DSBFREQUENCY_ORIGINAL.
HRESULT Buffer::GetFrequency(LPDWORD out) {
    DS_BUFFER_CALL("GetFrequency", "%s", "");
    if (!out) return call(E_INVALIDARG);
    if (!(flags & DSBCAPS_CTRLFREQUENCY)) return call(DSERR_CONTROLUNAVAIL);
    *out = Rate();
    return call(DS_OK);
}

HRESULT Buffer::GetStatus(LPDWORD out) {
    DS_BUFFER_CALL("GetStatus", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = StatusBits();
    return call(DS_OK);
}

// Hands out pointers straight into data as one or two spans, the second for the part that wraps to
// the start. Any lock flag is refused, so the caller must work out offset and count itself. The
// outputs are cleared first, so a refused lock leaves null pointers and zero sizes.
HRESULT Buffer::Lock(DWORD offset, DWORD count, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                     LPDWORD secondBytes, DWORD lockFlags) {
    DS_BUFFER_CALL("Lock", "%u, %u, %#x", offset, count, lockFlags);
    if (first) *first = nullptr;
    if (firstBytes) *firstBytes = 0;
    if (second) *second = nullptr;
    if (secondBytes) *secondBytes = 0;
    if (isPrimary) return call(DSERR_INVALIDCALL);
    if (!first || !firstBytes || lockFlags != 0) return call(E_INVALIDARG);
    if (offset >= bytes || count == 0 || count > bytes) return call(E_INVALIDARG);
    // In a 1000-byte buffer, offset 900 and count 300 give a head of 100 bytes at 900 and a tail
    // of 200 bytes at 0. A caller that passes no second pointer is refused when there is a tail,
    // as it could not learn of it.
    const DWORD head = std::min(count, bytes - offset);
    const DWORD tail = count - head;
    if (tail > 0 && (!second || !secondBytes)) return call(E_INVALIDARG);
    if (lost) return call(DSERR_BUFFERLOST);
    // The span the device took and has not played yet.
    if (pinned) {
        // The pinned span runs from the play to the write cursor round the ring: play 900 and
        // write 100 in 1000 bytes make 200. The lock is only counted, not refused.
        if (Overlap(pinPlay, (pinWrite + bytes - pinPlay) % bytes, offset, count, bytes)) ++locksIntoPlayedSpan;
    } else if (playing) {
        // Frames taken but not yet played, in bytes: taken 1441 and absFrame 1000 leave 441
        // frames, or 1764 bytes at 4 bytes a frame. The cap at one buffer length keeps the span
        // within what Overlap can compare.
        const uint64_t span = std::min<uint64_t>(taken - absFrame, Frames()) * format.nBlockAlign;
        if (Overlap(PlayCursor(), static_cast<DWORD>(span), offset, count, bytes)) ++locksIntoPlayedSpan;
    }
    // Recorded so that Unlock can match the pointers later. Several locks may be outstanding at
    // once.
    Outstanding lock{data.data() + offset, head, tail ? data.data() : nullptr, tail};
    locks.push_back(lock);
    *first = lock.first;
    *firstBytes = head;
    if (second) *second = lock.second;
    if (secondBytes) *secondBytes = tail;
    return call(DS_OK);
}

// Finds the lock by its first pointer, and by the second if one is given. Fewer bytes than were
// locked are accepted, more are not, and secondBytes must be 0 when second is null. No data moves
// here, because the caller wrote directly into the buffer.
HRESULT Buffer::Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) {
    DS_BUFFER_CALL("Unlock", "%p, %u, %p, %u", first, firstBytes, second, secondBytes);
    for (auto it = locks.begin(); it != locks.end(); ++it) {
        if (it->first != first || (second && it->second != second)) continue;
        if (firstBytes > it->firstBytes || secondBytes > (second ? it->secondBytes : 0)) return call(E_INVALIDARG);
        locks.erase(it);
        return call(DS_OK);
    }
    return call(E_INVALIDARG);
}

// The only play flag accepted is looping, and a priority needs deferred location. The primary
// buffer just notes that it plays, and as looping whatever the flag says. On a buffer that already
// plays, the call updates priority and looping and leaves the cursor alone.
HRESULT Buffer::Play(DWORD reserved, DWORD playPriority, DWORD playFlags) {
    DS_BUFFER_CALL("Play", "%u, %u, %#x", reserved, playPriority, playFlags);
    if (reserved != 0 || (playFlags & ~DSBPLAY_LOOPING)) return call(E_INVALIDARG);
    if (playPriority != 0 && !(flags & DSBCAPS_LOCDEFER)) return call(E_INVALIDARG);
    if (isPrimary) {
        playing = true;
        looping = true;
        return call(DS_OK);
    }
    if (lost) return call(DSERR_BUFFERLOST);
    Place();
    priority = playPriority;
    looping = playFlags & DSBPLAY_LOOPING;
    terminated = false;
    // A fresh start resumes at stopFrame. The taken mark belongs to the earlier run, so it is set
    // back before the first stretch is taken: the current frame plus the lead, which from frame 0
    // with a lead of 441 means up to frame 442.
    if (!playing) {
        playing = true;
        absFrame = stopFrame;
        fraction = 0;
        taken = absFrame;
        TakeUpTo(absFrame + 1 + LeadFrames());
    }
    return call(DS_OK);
}

HRESULT Buffer::Stop() {
    DS_BUFFER_CALL("Stop", "%s", "");
    if (isPrimary) {
        playing = false;
        return call(DS_OK);
    }
    StopPlaying();
    return call(DS_OK);
}

// Rounds the byte position down to a whole frame. In a 10-byte buffer with two whole frames of 4
// bytes, position 9 gives 9 / 4 = 2, then 2 % 2 = 0. A stopped buffer only remembers the frame for
// its next Play.
HRESULT Buffer::SetCurrentPosition(DWORD position) {
    DS_BUFFER_CALL("SetCurrentPosition", "%u", position);
    if (isPrimary) return call(DSERR_INVALIDCALL);
    if (position >= bytes) return call(E_INVALIDARG);
    // Bytes past the last whole frame are never played: the cursor goes round.
    const DWORD frame = position / format.nBlockAlign % Frames();
    // The data ahead of the old cursor no longer applies, so the taken mark moves to the new frame
    // and the lead is taken again from there, as in Play.
    if (playing) {
        absFrame = frame;
        fraction = 0;
        taken = frame;
        TakeUpTo(absFrame + 1 + LeadFrames());
    } else {
        stopFrame = frame;
    }
    return call(DS_OK);
}

// Only the primary buffer has a settable format, and only from DSSCL_PRIORITY upwards. Nothing is
// changed until every check has passed, so a refused request leaves the mix running as it was.
HRESULT Buffer::SetFormat(LPCWAVEFORMATEX newFormat) {
    DS_BUFFER_CALL("SetFormat", "%p", static_cast<const void*>(newFormat));
    if (!isPrimary) return call(DSERR_INVALIDCALL);
    if (!newFormat) return call(E_INVALIDARG);
    if (device->cooperativeLevel < DSSCL_PRIORITY) return call(DSERR_PRIOLEVELNEEDED);
    const WAVEFORMATEX& asked = *newFormat;
    if (asked.wFormatTag != WAVE_FORMAT_PCM) return call(DSERR_BADFORMAT);
    if (asked.nChannels == 0 || asked.nSamplesPerSec == 0 || asked.wBitsPerSample == 0 || asked.wBitsPerSample % 8)
        return call(DSERR_INVALIDPARAM);
    // A request: block align and byte rate are worked out, and a format the
    // device cannot play is taken as the nearest one it can.
    WAVEFORMATEX mixFormat{};
    mixFormat.wFormatTag = WAVE_FORMAT_PCM;
    mixFormat.nChannels = std::min<WORD>(asked.nChannels, 2);
    mixFormat.wBitsPerSample = asked.wBitsPerSample == 8 ? 8 : 16;
    mixFormat.nSamplesPerSec = std::clamp(asked.nSamplesPerSec, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
    // Derived from the adjusted values, not from the caller's. A request for 4 channels of 24 bits
    // at 44100 Hz becomes stereo 16-bit with a block align of 2 * 16 / 8 = 4 and a byte rate of
    // 176400.
    mixFormat.nBlockAlign = static_cast<WORD>(mixFormat.nChannels * mixFormat.wBitsPerSample / 8);
    mixFormat.nAvgBytesPerSec = mixFormat.nSamplesPerSec * mixFormat.nBlockAlign;
    const bool asAsked = mixFormat.nChannels == asked.nChannels && mixFormat.wBitsPerSample == asked.wBitsPerSample &&
                         mixFormat.nSamplesPerSec == asked.nSamplesPerSec;
    // Writing the primary buffer itself, the caller needs the format as asked.
    if (!asAsked && device->cooperativeLevel == DSSCL_WRITEPRIMARY) return call(DSERR_BADFORMAT);
    // The device's mix format and the primary buffer's own copy must stay equal, and both are in
    // place before the mix restarts.
    device->mixFormat = mixFormat;
    format = mixFormat;
    device->RestartMix();
    return call(DS_OK);
}

HRESULT Buffer::SetVolume(LONG value) {
    DS_BUFFER_CALL("SetVolume", "%d", value);
    if (!(flags & DSBCAPS_CTRLVOLUME)) return call(DSERR_CONTROLUNAVAIL);
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return call(E_INVALIDARG);
    volume = value;
    return call(DS_OK);
}

HRESULT Buffer::SetPan(LONG value) {
    DS_BUFFER_CALL("SetPan", "%d", value);
    if (!(flags & DSBCAPS_CTRLPAN)) return call(DSERR_CONTROLUNAVAIL);
    if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) return call(E_INVALIDARG);
    pan = value;
    return call(DS_OK);
}

// DSBFREQUENCY_ORIGINAL is let through although it need not lie in the allowed range; it is stored
// as given and resolved when the rate is read.
HRESULT Buffer::SetFrequency(DWORD value) {
    DS_BUFFER_CALL("SetFrequency", "%u", value);
    if (!(flags & DSBCAPS_CTRLFREQUENCY)) return call(DSERR_CONTROLUNAVAIL);
    if (value != DSBFREQUENCY_ORIGINAL && (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX))
        return call(E_INVALIDARG);
    frequency = value;
    return call(DS_OK);
}

// A buffer that is not lost succeeds and keeps its sound. A restored one comes back silent, so the
// caller has to write its data again. While the device holds its buffers lost, the call keeps
// failing and may be retried.
HRESULT Buffer::Restore() {
    DS_BUFFER_CALL("Restore", "%s", "");
    if (!lost) return call(DS_OK);
    if (device->heldLost) return call(DSERR_BUFFERLOST);
    lost = false;
    Silence();
    return call(DS_OK);
}

// Places a buffer with deferred location ahead of Play, whose Place then finds it done. The first
// comparison refuses any flag beyond the two locations, the second refuses both at once. The
// results array is not written.
HRESULT Buffer::AcquireResources(DWORD acquireFlags, DWORD effects, LPDWORD results) {
    DS_BUFFER_CALL("AcquireResources", "%#x, %u, %p", acquireFlags, effects, static_cast<void*>(results));
    if (!(flags & DSBCAPS_LOCDEFER)) return call(DSERR_INVALIDCALL);
    const DWORD where = acquireFlags & (DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE);
    if (acquireFlags != where || where == (DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE) || effects != 0)
        return call(E_INVALIDARG);
    if (lost) return call(DSERR_BUFFERLOST);
    // Succeeds even if the other location was asked for; the buffer stays where it is until
    // StopPlaying clears the placement.
    if (location != Location::None) return call(DS_OK);  // placed already
    // Unlike Play, which takes a free hardware voice, this places the buffer
    // in software unless hardware is asked.
    if (where == DSBPLAY_LOCHARDWARE) {
        // Hardware asked for by name does not fall back to software: without a free voice the call
        // fails and the buffer stays unplaced.
        if (!device->TakeVoice()) return call(DSERR_ALLOCATED);
        holdsVoice = true;
        location = Location::Hardware;
    } else {
        location = Location::Software;
    }
    return call(DS_OK);
}

// ---- 3D values -----------------------------------------------------------------------------------
#define DS_3D_CALL(method, ...)                                               \
    static const std::string ds_name_ = std::string("IDirectZaver3OBuffer::") + method; \
    static Site ds_site_(Book(), ds_name_.c_str());                \
    Call call(ds_site_, Fmt(__VA_ARGS__));                             \
    if (call.Injected()) return call.Injection();                              \
    Buffer& b = *owner_;                                                       \
    Guard guard(b.device->mutex);                                              \
    b.device->Sync()

// The getters of this view answer the values in effect. A deferred value does not show here while
// it is still waiting.
HRESULT Buffer::View3D::GetMaxDistance(float* out) {
    DS_3D_CALL("GetMaxDistance", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = b.values3D.maxDistance;
    return call(DS_OK);
}

HRESULT Buffer::View3D::GetMinDistance(float* out) {
    DS_3D_CALL("GetMinDistance", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = b.values3D.minDistance;
    return call(DS_OK);
}

HRESULT Buffer::View3D::GetMode(LPDWORD out) {
    DS_3D_CALL("GetMode", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = b.values3D.mode;
    return call(DS_OK);
}

HRESULT Buffer::View3D::GetPosition(D3DVECTOR* out) {
    DS_3D_CALL("GetPosition", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = b.values3D.position;
    return call(DS_OK);
}

HRESULT Buffer::View3D::GetVelocity(D3DVECTOR* out) {
    DS_3D_CALL("GetVelocity", "%s", "");
    if (!out) return call(E_INVALIDARG);
    *out = b.values3D.velocity;
    return call(DS_OK);
}

// An immediate value takes effect at once and drops a waiting one of the
// same field, which it overrides.
#define DS_3D_APPLY(field, value)            \
    if (apply == DS3D_DEFERRED) {            \
        b.waiting3D.field = value;           \
    } else {                                 \
        b.values3D.field = value;            \
        b.waiting3D.field.reset();           \
    }

// A waiting value is kept as given: the commit checks it.
#define DS_3D_CHECK(valid)                                                              \
    if (apply > DS3D_DEFERRED || (apply == DS3D_IMMEDIATE && !(valid))) return call(E_INVALIDARG)

// The distance is checked on its own, not against the minimum. A deferred value passes unchecked
// here, and any apply value above DS3D_DEFERRED is refused before anything is stored.
HRESULT Buffer::View3D::SetMaxDistance(float value, DWORD apply) {
    DS_3D_CALL("SetMaxDistance", "%g, %u", value, apply);
    DS_3D_CHECK(Valid3DDistance(value));
    DS_3D_APPLY(maxDistance, value);
    return call(DS_OK);
}

HRESULT Buffer::View3D::SetMinDistance(float value, DWORD apply) {
    DS_3D_CALL("SetMinDistance", "%g, %u", value, apply);
    DS_3D_CHECK(Valid3DDistance(value));
    DS_3D_APPLY(minDistance, value);
    return call(DS_OK);
}

HRESULT Buffer::View3D::SetMode(DWORD mode, DWORD apply) {
    DS_3D_CALL("SetMode", "%u, %u", mode, apply);
    DS_3D_CHECK(Valid3DMode(mode));
    // The first argument names the field and the second is this method's parameter, so the macro
    // expands to assignments such as b.values3D.mode = mode.
    DS_3D_APPLY(mode, mode);
    return call(DS_OK);
}

HRESULT Buffer::View3D::SetPosition(float x, float y, float z, DWORD apply) {
    DS_3D_CALL("SetPosition", "%g, %g, %g, %u", x, y, z, apply);
    // The three components travel as one vector, so they are checked, stored or deferred together
    // and one bad component refuses the whole position.
    const D3DVECTOR value{x, y, z};
    DS_3D_CHECK(Valid3DVector(value));
    DS_3D_APPLY(position, value);
    return call(DS_OK);
}

HRESULT Buffer::View3D::SetVelocity(float x, float y, float z, DWORD apply) {
    DS_3D_CALL("SetVelocity", "%g, %g, %g, %u", x, y, z, apply);
    const D3DVECTOR value{x, y, z};
    DS_3D_CHECK(Valid3DVector(value));
    DS_3D_APPLY(velocity, value);
    return call(DS_OK);
}

// ---- EAX property sets ---------------------------------------------------------------------------------
#define DS_PROPERTY_CALL(method, ...)                                         \
    static const std::string ds_name_ = std::string("IKsPropertySet::") + method; \
    static Site ds_site_(Book(), ds_name_.c_str());                \
    Call call(ds_site_, Fmt(__VA_ARGS__));                             \
    if (call.Injected()) return call.Injection();                              \
    Buffer& b = *owner_;                                                       \
    Guard guard(b.device->mutex);                                              \
    b.device->Sync()

// Reports get and set together or nothing at all. The support word is zeroed before the lookup, so
// an unknown property leaves 0 beside E_NOTIMPL.
HRESULT Buffer::PropertyView::QuerySupport(REFGUID set, ULONG id, PULONG support) {
    DS_PROPERTY_CALL("QuerySupport", "%08X, %u", set.Data1, id);
    if (!support) return call(E_INVALIDARG);
    *support = 0;
    if (!b.device->eaxOffered || !b.OffersProperty(FindEaxProperty(set, id))) return call(E_NOTIMPL);
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return call(DS_OK);
}

HRESULT Buffer::PropertyView::Set(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID value, ULONG length) {
    DS_PROPERTY_CALL("Set", "%08X, %u, %p, %u", set.Data1, id, value, length);
    const EaxProperty* property = FindEaxProperty(set, id);
    // The lookup result goes to OffersProperty before it is dereferenced, so that function has to
    // answer false for a property that was not found.
    if (!b.device->eaxOffered || !b.OffersProperty(property)) return call(E_NOTIMPL);
    if (!value || length < property->size || (property->variable && length > kEaxLargestBlock))
        return call(E_INVALIDARG);
    // Set 0 lives on the device and is shared by all its buffers; other sets are kept per buffer.
    // A value set through one buffer in set 0 is therefore read back through another.
    auto& blocks = property->set == 0 ? b.device->eax : b.eax;
    EaxBlock& block = blocks[EaxKey(property->set, id)];
    // A fixed property keeps only its own size, so 12 bytes given for one of 8 store 8. A variable
    // one keeps everything given, up to kEaxLargestBlock.
    const ULONG stored = property->variable ? length : property->size;
    const BYTE* source = static_cast<const BYTE*>(value);
    block.bytes.assign(source, source + stored);
    ++block.setCount;
    return call(DS_OK);
}

// Reads back what Set stored, from the same device or buffer map. The returned count is zeroed
// first and stays 0 on failure.
HRESULT Buffer::PropertyView::Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID value, ULONG length, PULONG returned) {
    DS_PROPERTY_CALL("Get", "%08X, %u, %p, %u", set.Data1, id, value, length);
    if (returned) *returned = 0;
    const EaxProperty* property = FindEaxProperty(set, id);
    if (!b.device->eaxOffered || !b.OffersProperty(property)) return call(E_NOTIMPL);
    const auto& blocks = property->set == 0 ? b.device->eax : b.eax;
    const auto found = blocks.find(EaxKey(property->set, id));
    std::vector<BYTE> block(property->size, 0);  // never set: zeros
    if (found != blocks.end() && !found->second.bytes.empty()) block = found->second.bytes;
    // Measured against the stored block, not the property's minimum: a variable property set with
    // 20 bytes needs room for 20 to be read. A block that is too long is refused, not cut.
    if (!value || length < block.size()) return call(E_INVALIDARG);
    std::memcpy(value, block.data(), block.size());
    if (returned) *returned = static_cast<ULONG>(block.size());
    return call(DS_OK);
}

}  // namespace dsound
