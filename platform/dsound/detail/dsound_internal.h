#pragma once
// Shared by the files of the sound layer only.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dsound/dsound_testing.h"

namespace dsound {

using Guard = std::lock_guard<std::recursive_mutex>;
using dsound_testing::EaxBlock;
using dsound_testing::ListenerValues;
using dsound_testing::Location;
using dsound_testing::Values3D;
using dsound_testing::Waiting3D;

com_calls::CallBook& Book();
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

using Site = com_calls::CallBook::Site;
// The site of a call named by a literal, made on its first call.
#define DS_SITE(fullName)                                                  \
    ([]() -> ::dsound::Site& {                                             \
        static ::dsound::Site ds_site_(::dsound::Book(), fullName);        \
        return ds_site_;                                                   \
    }())

// One call on the layer: counted, checked against the failures a test
// injected, and logged with its arguments and result when it returns.
class Call {
public:
    Call(Site& site, std::string arguments)
        : name_(site.name), arguments_(std::move(arguments)), injected_(Book().Enter(site)) {}
    ~Call() { Book().Record(name_, std::move(arguments_), result_); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    bool Injected() const { return injected_ != S_OK; }
    HRESULT Injection() { return (*this)(injected_); }
    HRESULT operator()(HRESULT result) {
        result_ = result;
        return result;
    }

private:
    const char* name_;
    std::string arguments_;
    HRESULT injected_;
    HRESULT result_ = S_OK;
};

// ---- Global state -----------------------------------------------------------------------------
struct Globals {
    std::mutex mutex;
    std::vector<dsound_testing::DeviceEntry> devices;
    dsound_testing::DeviceProfile profile;
    bool eaxEntryOffered = true;
};
Globals& Global();
void RegisterDevice(class Device* device);
void UnregisterDevice(class Device* device);
void CountBuffer(int delta);
std::vector<class Device*> LiveDevices();  // in creation order
int64_t LiveBufferCount();

// Property sets the EAX device offers: the size of each block (the least a
// caller may pass), and whether it is the device's (effect slot) or the
// buffer's (source).
struct EaxProperty {
    int set;  // 0 effect slot, 1 source
    ULONG id;
    ULONG size;
    bool variable;  // stored as given, `size` bytes or more
};
const EaxProperty* FindEaxProperty(const GUID& set, ULONG id);
constexpr ULONG kEaxLargestBlock = 4096;
using EaxKey = std::pair<int, ULONG>;

// DS_OK for a secondary buffer's format. A tag other than plain PCM is
// DSERR_BADFORMAT (no other kind is played); a PCM format that is out of
// range or whose block align does not add up (1 or 2 channels, 8 or 16 bits,
// 100 to 200000 Hz, block align channels x bits / 8) is DSERR_INVALIDPARAM.
// The byte rate is not looked at: the device works it out.
HRESULT CheckPcm(const WAVEFORMATEX& format);
// The format with its byte rate worked out (rate x block align) and no extra
// bytes.
WAVEFORMATEX WorkedOut(const WAVEFORMATEX& format);
float MillibelGain(LONG millibels);
// The checks of 3D values, at an immediate call and at a commit alike.
bool Valid3DMode(DWORD mode);
bool Valid3DVector(const D3DVECTOR& v);
bool Valid3DDistance(float distance);  // finite, above 0
bool ValidDistanceFactor(float factor);
bool ValidRolloffFactor(float factor);
bool ValidDopplerFactor(float factor);

class Buffer;

// ---- The device -------------------------------------------------------------------------------
class Device final : public IDirectSound8 {
public:
    explicit Device(bool madeThroughEax);
    ~Device();

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, IDirectSoundBuffer** ppDSBuffer,
                              IUnknown* pUnkOuter) override;
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) override;

    // Brings buffer cursors and the mix-down up to the clock. Under the lock.
    void Sync();
    // The mix-down trimmed to what is kept.
    void TrimMix(size_t keepFrames);
    size_t KeepFrames() const;
    void RestartMix();
    // The next amount of the jitter script, in turn (0 without a script).
    LONG NextJitter();
    // A hardware voice for a buffer, when one is free.
    bool TakeVoice();
    void GiveVoice();
    // False when a waiting value was out of range (it is dropped).
    bool CommitDeferred();
    void Forget(Buffer* buffer);  // a buffer going away
    // A buffer keeps its device alive without counting as a reference of a
    // caller; the device goes when both its callers and its buffers have.
    void HoldForBuffer() { alive.fetch_add(1); }
    void LetGoForBuffer();

    std::recursive_mutex mutex;
    std::atomic<ULONG> references{1};  // the callers' references, what Release answers
    std::atomic<ULONG> alive{1};       // the callers' references and the buffers
    const bool eaxMade;
    uint64_t serial = 0;

    // What the test side set.
    bool eaxOffered;
    bool hrtf;
    DWORD hardwareVoices;
    double writeLeadMs;
    std::vector<LONG> jitter;
    size_t jitterNext = 0;
    LONG currentJitter = 0;
    double mixKeepSeconds;
    bool heldLost = false;

    DWORD cooperativeLevel = 0;
    HWND cooperativeWindow = nullptr;
    Buffer* primary = nullptr;
    std::vector<Buffer*> buffers;  // secondary, in creation order
    DWORD voicesInUse = 0;

    ListenerValues listener;
    std::optional<ListenerValues> waitingListener;
    std::map<EaxKey, EaxBlock> eax;  // the effect slot

    // The mix-down: frames of mixFormat since origin; 16-bit samples whatever
    // the bits the format asks.
    WAVEFORMATEX mixFormat{};
    int64_t origin = 0;
    uint64_t mixedFrames = 0;
    std::vector<int16_t> mix;
    uint64_t dropped = 0;
};

// ---- Buffers ----------------------------------------------------------------------------------
class Buffer final : public IDirectSoundBuffer8 {
public:
    Buffer(Device* device, const DSBUFFERDESC& desc, const WAVEFORMATEX& format);
    ~Buffer();

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCurrentPosition(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) override;
    HRESULT GetVolume(LPLONG plVolume) override;
    HRESULT GetPan(LPLONG plPan) override;
    HRESULT GetFrequency(LPDWORD pdwFrequency) override;
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2,
                 LPDWORD pdwAudioBytes2, DWORD dwFlags) override;
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwNewPosition) override;
    HRESULT SetFormat(LPCWAVEFORMATEX pcfxFormat) override;
    HRESULT SetVolume(LONG lVolume) override;
    HRESULT SetPan(LONG lPan) override;
    HRESULT SetFrequency(DWORD dwFrequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) override;
    HRESULT Restore() override;
    HRESULT AcquireResources(DWORD dwFlags, DWORD dwEffectsCount, LPDWORD pdwResultCodes) override;

    // The 3D view, the listener view (primary buffer) and the property set
    // view share the buffer's references.
    class View3D final : public IDirectZaver3OBuffer {
    public:
        explicit View3D(Buffer* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObj) override { return owner_->QueryInterface(riid, ppvObj); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT GetMaxDistance(float* pflMaxDistance) override;
        HRESULT GetMinDistance(float* pflMinDistance) override;
        HRESULT GetMode(LPDWORD pdwMode) override;
        HRESULT GetPosition(D3DVECTOR* pvPosition) override;
        HRESULT GetVelocity(D3DVECTOR* pvVelocity) override;
        HRESULT SetMaxDistance(float flMaxDistance, DWORD dwApply) override;
        HRESULT SetMinDistance(float flMinDistance, DWORD dwApply) override;
        HRESULT SetMode(DWORD dwMode, DWORD dwApply) override;
        HRESULT SetPosition(float x, float y, float z, DWORD dwApply) override;
        HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) override;

    private:
        Buffer* owner_;
    };
    class ListenerView final : public IDirectZaver3OListener8 {
    public:
        explicit ListenerView(Buffer* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObj) override { return owner_->QueryInterface(riid, ppvObj); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT GetAllParameters(DS3DLISTENER* pListener) override;
        HRESULT GetDopplerFactor(float* pflDopplerFactor) override;
        HRESULT SetAllParameters(LPCDS3DLISTENER pcListener, DWORD dwApply) override;
        HRESULT SetDopplerFactor(float flDopplerFactor, DWORD dwApply) override;
        HRESULT CommitDeferredSettings() override;

    private:
        Buffer* owner_;
    };
    class PropertyView final : public IKsPropertySet {
    public:
        explicit PropertyView(Buffer* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObj) override { return owner_->QueryInterface(riid, ppvObj); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT Get(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                    LPVOID pPropertyData, ULONG ulDataLength, PULONG pulBytesReturned) override;
        HRESULT Set(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                    LPVOID pPropertyData, ULONG ulDataLength) override;
        HRESULT QuerySupport(REFGUID rguidPropSet, ULONG ulId, PULONG pulTypeSupport) override;

    private:
        Buffer* owner_;
    };

    // Under the device's lock.
    DWORD Frames() const { return bytes / format.nBlockAlign; }
    DWORD Rate() const { return frequency == 0 ? format.nSamplesPerSec : frequency; }
    DWORD LeadFrames() const;
    DWORD PlayFrame() const;  // where the play cursor is, in frames
    DWORD PlayCursor() const { return PlayFrame() * format.nBlockAlign; }
    DWORD WriteCursor(LONG jitterBytes) const;
    bool Heard() const { return playing && !pinned && !lost; }
    // The device takes the bytes up to `target` (absolute frames); never more
    // than a lap ahead of the play cursor, never bytes a lock holds.
    void TakeUpTo(uint64_t target);
    // Adds `count` device frames of what the buffer plays to `sum`.
    void MixInto(float* sum, uint64_t count, WORD channels, DWORD deviceRate);
    void StopPlaying();  // playing or not: stopped, voice given back
    void Place();        // deferred location: at Play and AcquireResources
    void Silence();
    DWORD StatusBits() const;  // what GetStatus answers
    Values3D& Effect3D() { return values3D; }
    // The primary buffer is no source: it offers the effect slot only.
    bool OffersProperty(const EaxProperty* property) const {
        return property && (!isPrimary || property->set == 0);
    }

    Device* const device;
    std::atomic<ULONG> references{1};
    const bool isPrimary;
    DWORD flags;
    DWORD bytes;
    WAVEFORMATEX format;
    GUID algorithmAsked{};
    GUID algorithmUsed{};
    std::vector<BYTE> data;   // what locks give
    std::vector<BYTE> heard;  // what the device took

    Location location = Location::None;
    bool holdsVoice = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    bool terminated = false;
    DWORD priority = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // 0: the format's

    // Position: while playing, absolute frames since the frame Play started
    // from (absFrame modulo the size is the play cursor) and a 32-bit
    // fraction; while stopped, stopFrame.
    uint64_t absFrame = 0;
    uint32_t fraction = 0;
    uint64_t taken = 0;  // absolute frame up to which the device took the bytes
    DWORD stopFrame = 0;

    bool pinned = false;
    DWORD pinPlay = 0;
    DWORD pinWrite = 0;

    struct Outstanding {
        BYTE* first;
        DWORD firstBytes;
        BYTE* second;
        DWORD secondBytes;
    };
    std::vector<Outstanding> locks;
    unsigned locksIntoPlayedSpan = 0;

    Values3D values3D;
    Waiting3D waiting3D;
    std::map<EaxKey, EaxBlock> eax;  // sources

    View3D view3D{this};
    ListenerView listenerView{this};
    PropertyView propertyView{this};
};

}  // namespace dsound
