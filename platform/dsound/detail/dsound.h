#pragma once
// The DirectSound 8 layer: sound devices whose buffers live in memory.
//
// A device plays its secondary buffers on one timeline that starts when the
// device is made: a playing buffer's cursors move with the kernel layer's
// performance counter (the fake clock in tests), and what the buffers play is
// mixed into a mix-down in the device's mix format, which the test side reads
// back (dsound_testing.h) and a run with KOLM_SOUND_WAV=FILE leaves in FILE.
//
// The device takes a buffer's bytes as its write cursor passes them and plays
// them as its play cursor passes them: bytes written between the play and the
// write cursor are heard only the next time round.
//
// Rules kept as the device keeps them, because callers must live with them:
// a stereo buffer or one with pan control gets no 3D control; the primary
// buffer's format needs the priority level; a lost buffer answers
// DSERR_BUFFERLOST until it is restored; a value out of range is refused and
// the old one stays. A 3D value given with DS3D_DEFERRED is kept as given
// and checked when it is committed.
//
// Every object may be used from several threads (one lock per device). Each
// buffer keeps its device alive; the device goes when its last buffer and its
// last reference have gone. A device's Release answers the references its
// callers still hold: what its buffers hold is not counted. A buffer, its
// version-8 interface, its 3D or listener view and its property sets are one
// object with one count of references, and hand out one IUnknown. A buffer's
// status tells where it plays (hardware or software) only when it was made
// with deferred location, and only once it is placed.
//
// The values the calls use that are not fixed by the engine's callers (status
// bits, levels, our identifiers) are in dsound_values.h; the EAX property
// sets and records in eax.h.
#include "platform/dsound/detail/dsound_values.h"
#include "platform/window/window.h"  // HWND

// The sound device's results (HRESULTs of the 0x878 facility).
constexpr HRESULT DS_NO_VIRTUALIZATION = static_cast<HRESULT>(0x0878000Au);  // success
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
// A parameter out of range or inconsistent: the same code as E_INVALIDARG.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

typedef const GUID& REFGUID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef ULONG* PULONG;

// ---- Records --------------------------------------------------------------------------------
struct WAVEFORMATEX {
    WORD wFormatTag;  // WAVE_FORMAT_PCM
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;  // nChannels x wBitsPerSample / 8
    WORD wBitsPerSample;
    WORD cbSize;  // extra bytes after the record: 0
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// dwSize is sizeof(DSBUFFERDESC). The primary buffer has no size and no
// format; a secondary buffer has both.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;  // DSBCAPS_*
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;  // GUID_NULL or a DS3DALG_* identifier; 3D buffers only
};
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// dwSize is sizeof(DS3DLISTENER).
struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;  // above 0
    float flRolloffFactor;   // DS3D_MINROLLOFFFACTOR to DS3D_MAXROLLOFFFACTOR
    float flDopplerFactor;   // DS3D_MINDOPPLERFACTOR to DS3D_MAXDOPPLERFACTOR
};
typedef const DS3DLISTENER* LPCDS3DLISTENER;

// ---- Buffer creation flags -------------------------------------------------------------------------
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
// Where AcquireResources places a buffer made with DSBCAPS_LOCDEFER.
constexpr DWORD DSBPLAY_LOCHARDWARE = 0x2;
constexpr DWORD DSBPLAY_LOCSOFTWARE = 0x4;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1.0e9f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;

constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

// ---- Interface and algorithm identifiers --------------------------------------------------------------
extern const IID IID_IDirectSoundBuffer8;       // {6825A449-7524-4D82-920F-50E36AB3AB1E}
extern const IID IID_IDirectZaver3OBuffer;      // {279AFA86-4981-11CE-A521-0020AF0BE560}
extern const IID IID_IDirectZaver3OListener;    // {279AFA84-4981-11CE-A521-0020AF0BE560}
extern const IID IID_IKsPropertySet;            // {31EFAC30-515C-11D0-A9AA-00AA0061BE93}
// One interface and one identifier each under both names.
inline const IID& IID_IDirectZaver3OBuffer8 = IID_IDirectZaver3OBuffer;
inline const IID& IID_IDirectZaver3OListener8 = IID_IDirectZaver3OListener;

extern const GUID DS3DALG_NO_VIRTUALIZATION;  // {C241333F-1C1B-11D2-94F5-00C04FC28ACA}
extern const GUID DS3DALG_HRTF_FULL;          // {C2413340-1C1B-11D2-94F5-00C04FC28ACA}
extern const GUID DS3DALG_HRTF_LIGHT;         // {C2413342-1C1B-11D2-94F5-00C04FC28ACA}

// ---- Interfaces --------------------------------------------------------------------------------------
struct IDirectSoundBuffer;

struct IDirectSound8 : IUnknown {
    // pUnkOuter must be null. The primary buffer is made once per device: a
    // second creation answers the same object with one more reference; it
    // ignores the location flags (DSBCAPS_LOCHARDWARE, DSBCAPS_LOCSOFTWARE).
    // A secondary buffer's format must be plain PCM of 1 or 2 channels, 8 or
    // 16 bits, 100 to 200000 Hz, with the block align its channels and bits
    // make; its byte rate is worked out from rate x block align whatever the
    // description says, and its size need not be a whole number of frames
    // (the bytes past the last whole frame are never played).
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, IDirectSoundBuffer** ppDSBuffer,
                                      IUnknown* pUnkOuter) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) = 0;  // DSSCL_*

protected:
    ~IDirectSound8() = default;
};
typedef IDirectSound8* LPDIRECTSOUND8;

struct IDirectSoundBuffer : IUnknown {
    // Either pointer may be null. A stopped buffer's write cursor is its play
    // cursor; a buffer played once that reached its end reads 0 and 0.
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    virtual HRESULT GetVolume(LPLONG plVolume) = 0;
    virtual HRESULT GetPan(LPLONG plPan) = 0;
    virtual HRESULT GetFrequency(LPDWORD pdwFrequency) = 0;
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;  // DSBSTATUS_*
    // dwOffset below the size, 0 < dwBytes <= size, dwFlags 0. A span that
    // passes the end comes in two parts, the second from offset 0; else the
    // second part is null with size 0. Several locks may be outstanding.
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                         LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    // A non-zero priority needs DSBCAPS_LOCDEFER.
    virtual HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) = 0;
    // Brought down to the block align.
    virtual HRESULT SetCurrentPosition(DWORD dwNewPosition) = 0;
    // The primary buffer only, at DSSCL_PRIORITY or above: asks for the
    // device's mix format. Block align and byte rate are worked out from the
    // channels, bits and rate. A PCM format the device cannot play is taken
    // as the nearest it can (1 or 2 channels, 8 or 16 bits, 100 to 200000
    // Hz), which GetFormat tells; at DSSCL_WRITEPRIMARY it is refused
    // (DSERR_BADFORMAT) instead. No channels, no rate, or bits that are not
    // whole bytes: DSERR_INVALIDPARAM; a tag other than PCM: DSERR_BADFORMAT.
    virtual HRESULT SetFormat(LPCWAVEFORMATEX pcfxFormat) = 0;
    virtual HRESULT SetVolume(LONG lVolume) = 0;        // millibels, DSBVOLUME_MIN to 0
    virtual HRESULT SetPan(LONG lPan) = 0;              // DSBPAN_LEFT to DSBPAN_RIGHT
    virtual HRESULT SetFrequency(DWORD dwFrequency) = 0;  // 100 to 200000 Hz, 0 the format's
    virtual HRESULT Stop() = 0;
    // The parts an outstanding Lock gave, and the bytes written in each.
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;
    // Gives a lost buffer back its memory, silent.
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    // Places a buffer made with DSBCAPS_LOCDEFER (no effects): in software
    // unless dwFlags asks DSBPLAY_LOCHARDWARE (DSERR_ALLOCATED when no
    // hardware voice is free). A buffer already placed stays where it is.
    virtual HRESULT AcquireResources(DWORD dwFlags, DWORD dwEffectsCount, LPDWORD pdwResultCodes) = 0;

protected:
    ~IDirectSoundBuffer8() = default;
};
typedef IDirectSoundBuffer8* LPDIRECTSOUNDBUFFER8;

// The 3D values of a buffer made with DSBCAPS_CTRL3D. dwApply DS3D_DEFERRED
// keeps a value waiting, as given, until the listener's
// CommitDeferredSettings, which checks it then.
struct IDirectZaver3OBuffer : IUnknown {
    virtual HRESULT GetMaxDistance(float* pflMaxDistance) = 0;
    virtual HRESULT GetMinDistance(float* pflMinDistance) = 0;
    virtual HRESULT GetMode(LPDWORD pdwMode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* pvPosition) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* pvVelocity) = 0;
    virtual HRESULT SetMaxDistance(float flMaxDistance, DWORD dwApply) = 0;  // above 0
    virtual HRESULT SetMinDistance(float flMinDistance, DWORD dwApply) = 0;  // above 0
    virtual HRESULT SetMode(DWORD dwMode, DWORD dwApply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD dwApply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) = 0;

protected:
    ~IDirectZaver3OBuffer() = default;
};
typedef IDirectZaver3OBuffer IDirectZaver3OBuffer8;

// The listener of a primary buffer made with DSBCAPS_CTRL3D.
struct IDirectZaver3OListener8 : IUnknown {
    virtual HRESULT GetAllParameters(DS3DLISTENER* pListener) = 0;
    virtual HRESULT GetDopplerFactor(float* pflDopplerFactor) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DLISTENER pcListener, DWORD dwApply) = 0;
    virtual HRESULT SetDopplerFactor(float flDopplerFactor, DWORD dwApply) = 0;
    // Every waiting listener and buffer value of the device takes effect;
    // one out of range or not finite is dropped, the value in effect stays,
    // and the commit answers DSERR_INVALIDPARAM.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectZaver3OListener8() = default;
};
typedef IDirectZaver3OListener8 IDirectZaver3OListener;

// Property sets of a buffer on a device made through the EAX entry (eax.h):
// a secondary buffer's hold its source and the effect slot; the primary's
// (and its listener's) hold the effect slot only.
struct IKsPropertySet : IUnknown {
    virtual HRESULT Get(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                        LPVOID pPropertyData, ULONG ulDataLength, PULONG pulBytesReturned) = 0;
    virtual HRESULT Set(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                        LPVOID pPropertyData, ULONG ulDataLength) = 0;
    // KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET, or E_NOTIMPL.
    virtual HRESULT QuerySupport(REFGUID rguidPropSet, ULONG ulId, PULONG pulTypeSupport) = 0;

protected:
    ~IKsPropertySet() = default;
};

// ---- Entry points -------------------------------------------------------------------------------
// Called for each device of the list, in order, with its GUID (null for the
// primary driver), description and module, until it answers FALSE.
typedef BOOL (*LPDSENUMCALLBACKA)(LPGUID lpGuid, LPCSTR lpcstrDescription, LPCSTR lpcstrModule, LPVOID lpContext);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, LPVOID pContext);

// pcGuidDevice null or a listed GUID; pUnkOuter null. The device offers no
// EAX property sets (EAX_DirectSoundCreate8, eax.h, makes one that does).
HRESULT DirectSoundCreate8(LPCGUID pcGuidDevice, IDirectSound8** ppDS8, IUnknown* pUnkOuter);

// ---- What the process heard ---------------------------------------------------------------------------
// The largest absolute sample (0 to 32767) that any device of the process
// has mixed into its mix-down so far, for a run's report.
int DirectSoundMixPeak();
