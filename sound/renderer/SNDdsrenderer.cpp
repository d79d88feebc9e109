/*
 * Builds the DirectSound device the mixer thread writes to, answers the engine's questions about
 * the renderer and tears it down again. SND_fn_lCreateDSRenderer runs Init, Start and then
 * StartMixerThread or CreateTimerOnly; SND_fn_vStopDSRenderer ends the thread first, lets the
 * committed sound play out and then destroys the object. The device pointer and the flags found
 * during set-up are process-wide, while the buffers, the ring and the positions belong to the
 * renderer. Listener changes are sent deferred and take effect when UpdateFrame commits them.
 */
#include "sound/renderer/SNDdsrenderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdshwstream.h"
#include "sound/renderer/detail/SNDdshwvoice.h"

namespace {

// Shared by the process, not held per renderer: SetUpDevice stores it, UndoDevice and
// ReleaseDevice release it and set it back to null.
IDirectSound8* s_pDsrDSObject = nullptr;
// Set only once creation has fully succeeded, so the destructor of a renderer that failed half-way
// finds another value here and leaves the hardware voices alone.
ZEZidar3E* s_pDsrRenderer = nullptr;
bool s_bDsrEAXActive = false;
// Raised while the devices are enumerated, either by a listed card or by the DISABLE_OPTIMISATION
// option; SetUpDevice clears it before each enumeration.
bool s_bDsrNoOptimisation = false;
// True from the end of a successful SetUpDevice until ReleaseDevice; the EAX flag means something
// only in between.
bool s_bDsrInitialised = false;

// The 3D algorithm of new hardware 3D buffers: the identifier starts as no
// virtualisation, the enable flag clear, so buffers carry the all-zero one
// until the game switches it on.
GUID s_stDsrAlgorithm = DS3DALG_NO_VIRTUALIZATION;
// Kept apart from the identifier, so that an algorithm can be selected before or after it is
// enabled and the choice survives being switched off.
bool s_bDsrAlgorithmEnabled = false;

struct DsrResultText {
    HRESULT hResult;
    const char* szText;
};

// Searched from the top by SND_fn_vGetDSResultText; a code that is not here is still reported,
// with its number.
const DsrResultText k_a_stDsrResultTexts[] = {
    {static_cast<HRESULT>(0x80004005u), "Direct Sound : Undetermined error"},
    {static_cast<HRESULT>(0x80004002u), "Direct Sound : The requested COM interface is not available. "},
    {static_cast<HRESULT>(0x80004001u),
     "Direct Sound : Unsupported function called (try upgrading your audio driver)"},
    {static_cast<HRESULT>(0x80040110u), "Direct Sound : Object does not support aggregation"},
    {static_cast<HRESULT>(0x80070057u), "Direct Sound : Invalid parameters passed to object"},
    {static_cast<HRESULT>(0x8007000Eu), "Direct Sound : Out of memory"},
    {DSERR_ALLOCATED, "Direct Sound : Requested resources already in use"},
    {DSERR_CONTROLUNAVAIL, "Direct Sound : Control requested not available"},
    {DSERR_INVALIDCALL, "Direct Sound : Invalid call for object's current state"},
    {DSERR_PRIOLEVELNEEDED, "Direct Sound : Caller does not have required priority level"},
    {DSERR_BADFORMAT, "Direct Sound : Wave format not supported"},
    {DSERR_NODRIVER, "Direct Sound : No sound driver available"},
    {DSERR_ALREADYINITIALIZED, "Direct Sound : Object already initialized"},
    {DSERR_BUFFERLOST, "Direct Sound : Buffer lost and must be restored"},
    {DSERR_OTHERAPPHASPRIO,
     "Direct Sound : Another application has a higher priority level, preventing this call from succeeding."},
    {DSERR_UNINITIALIZED,
     "Direct Sound : The IDirectSound::Initialize method has not been called or has not been called successfully "
     "before other methods were called."},
};

// An option's value, or its default written back when it is missing.
void dsrReadOption(const char* szSection, const char* szKey, const char* szDefault, char* szBuffer, uint32_t ulSize) {
    // The buffer is filled on both paths, so callers can use it without a check. A default longer
    // than the buffer is cut to fit and still terminated.
    if (!SND_fn_bGetOptions(szSection, szKey, szBuffer, ulSize)) {
        SND_fn_vSetOptions(szSection, szKey, szDefault);
        std::snprintf(szBuffer, ulSize, "%s", szDefault);
    }
}

// The default goes through text because a missing option is written back as text; it is returned
// directly when the stored value can't be read as a number.
uint32_t dsrReadNumberOption(const char* szSection, const char* szKey, uint32_t ulDefault) {
    char acDefault[16];
    std::snprintf(acDefault, sizeof acDefault, "%u", ulDefault);
    char acValue[16];
    dsrReadOption(szSection, szKey, acDefault, acValue, sizeof acValue);
    char* pEnd = nullptr;
    const unsigned long ulValue = std::strtoul(acValue, &pEnd, 10);
    // No digits at the start leaves pEnd at the beginning and gives the default: "abc" does, while
    // "12ab" counts as 12. The unreadable text stays in the options, since only a missing key is
    // written.
    if (pEnd == acValue || ulValue > 0xFFFFFFFFul) return ulDefault;
    return static_cast<uint32_t>(ulValue);
}

// Carries the card list through the enumeration's untyped context pointer. It lives on
// SetUpDevice's stack, which is enough because the enumeration calls back before it returns.
struct DsrEnumContext {
    char acCards[1024];
};

// Each entry of the list, split at ',' and ';' and not trimmed, against the
// device's description without regard to case.
bool dsrIsListedCard(const char* szCards, const char* szDescription) {
    const char* p = szCards;
    while (true) {
        // Measures up to the next separator or the end of the text. For "Card A;Card B" the first
        // pass compares 6 characters and the next starts at offset 7.
        const size_t ulLength = std::strcspn(p, ",;");
        // Equal lengths are required first, so a listed name that is merely the beginning of a
        // description does not match.
        if (ulLength == std::strlen(szDescription) && strncasecmp(p, szDescription, ulLength) == 0) return true;
        // Tested after the comparison, so the last entry, which has no separator behind it, is
        // compared too.
        if (p[ulLength] == 0) return false;
        p += ulLength + 1;
    }
}

// Called by DirectSound for each device, the primary driver first with a null GUID. It can only
// raise the flag, never clear it, so a match on the primary driver is kept when the next device
// does not match.
BOOL dsrEnumerateDevice(LPGUID pGuid, LPCSTR szDescription, LPCSTR, LPVOID pvContext) {
    const DsrEnumContext* pContext = static_cast<const DsrEnumContext*>(pvContext);
    if (szDescription && dsrIsListedCard(pContext->acCards, szDescription)) s_bDsrNoOptimisation = true;
    char acDisable[16];
    dsrReadOption(SND_k_szDS3DSection, "DISABLE_OPTIMISATION", "FALSE", acDisable, sizeof acDisable);
    if (strcasecmp(acDisable, "yes") == 0 || strcasecmp(acDisable, "true") == 0) s_bDsrNoOptimisation = true;
    // Past the primary driver only the first real device is looked at.
    return pGuid == nullptr ? TRUE : FALSE;
}

// Takes the pointer by reference and clears it, so releasing twice does nothing the second time;
// the tear-down paths below overlap and depend on that.
template <class T>
void dsrRelease(T*& pObject) {
    if (pObject) pObject->Release();
    pObject = nullptr;
}

}  // namespace

// ---- Error reporting ----------------------------------------------------------------------------

void SND_fn_vGetDSResultText(HRESULT hResult, char* szBuffer, uint32_t ulSize) {
    for (const DsrResultText& st : k_a_stDsrResultTexts)
        if (st.hResult == hResult) {
            std::snprintf(szBuffer, ulSize, "%s", st.szText);
            return;
        }
    // The code is printed as a signed decimal: 0x80070005 appears as -2147024891.
    std::snprintf(szBuffer, ulSize, "Direct Sound : Undetermined error (%d)", static_cast<int>(hResult));
}

// Returns 1 for success and 0 for failure, so calls can be chained as conditions.
// DS_NO_VIRTUALIZATION counts as success: the buffer exists, just without the 3D algorithm asked
// for.
int32_t SND_fn_lReportDSResult(HRESULT hResult, const char* szCall) {
    if (hResult == DS_OK || hResult == DS_NO_VIRTUALIZATION) return 1;
    char acText[1024];
    SND_fn_vGetDSResultText(hResult, acText, sizeof acText);
    const size_t ulUsed = std::strlen(acText);
    // Appends in the space that is left; a long call text is cut at the end of the buffer instead
    // of running past it.
    std::snprintf(acText + ulUsed, sizeof acText - ulUsed, "\non calling\n%s", szCall ? szCall : "");
    SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
    return 0;
}

// ---- Process-wide state --------------------------------------------------------------------------

bool SND_fn_bIsEAXCompatible() {
    // Before set-up the flag would read as "no EAX" although nothing has been tested yet, so the
    // caller is warned as well as told false.
    if (!s_bDsrInitialised) {
        SND_fn_vDisplayError(SND_k_ulErrWarning,
                             "Cannot check if EAX is compatible, DirectSound object is not created yet");
        return false;
    }
    return s_bDsrEAXActive;
}

bool SND_fn_bIsDSRendererInitialised() { return s_bDsrInitialised; }
bool SND_fn_bIsNoOptimisation() { return s_bDsrNoOptimisation; }

void SND_fn_vEnableDS3DAlgorithm(bool bEnable) { s_bDsrAlgorithmEnabled = bEnable; }

// An index above 2 keeps the earlier choice. Selecting does not enable: until
// SND_fn_vEnableDS3DAlgorithm is called, buffers still get GUID_NULL.
void SND_fn_vSelectDS3DAlgorithm(uint32_t ulIndex) {
    if (ulIndex == 0) s_stDsrAlgorithm = DS3DALG_HRTF_FULL;
    else if (ulIndex == 1) s_stDsrAlgorithm = DS3DALG_HRTF_LIGHT;
    else if (ulIndex == 2) s_stDsrAlgorithm = DS3DALG_NO_VIRTUALIZATION;
}

GUID SND_fn_stGetDS3DAlgorithmForBuffer() { return s_bDsrAlgorithmEnabled ? s_stDsrAlgorithm : GUID_NULL; }

void SND_fn_vResetDS3DAlgorithm() {
    s_stDsrAlgorithm = DS3DALG_NO_VIRTUALIZATION;
    s_bDsrAlgorithmEnabled = false;
}

IDirectSound8* ZEZidar3E::GetDSObject() { return s_pDsrDSObject; }
ZEZidar3E* ZEZidar3E::GetCurrentDS() { return s_pDsrRenderer; }

void* SND_fn_pvGetDSObjectService() { return ZEZidar3E::GetDSObject(); }

// ---- Construction -----------------------------------------------------------------------------------

ZEZidar3E::ZEZidar3E() {
    m_lRenderingMode = 1;
    m_ulCacheSize = dsrReadNumberOption(SND_k_szDS3DSection, "DS3D_CACHE_SIZE", SND_k_ulDefaultCacheSize);
    m_ulAudibleVoices =
        dsrReadNumberOption(SND_k_szSoundManagerSection, "NB_AUDIBLE_VOICES", SND_k_ulDefaultAudibleVoices);
    CreateHardwareState();

    // The settings for a silent reverb. The levels are in hundredths of a decibel, so -10000 is
    // -100 dB. The current, target and transiting sets all start as copies of it.
    EAXREVERBPROPERTIES& d = m_stDisabledReverb;
    d.ulEnvironment = 0;
    d.flEnvironmentSize = 100.0f;
    d.flEnvironmentDiffusion = 0.0f;
    d.lRoom = d.lRoomHF = d.lRoomLF = -10000;
    d.flDecayTime = 0.1f;
    d.flDecayHFRatio = d.flDecayLFRatio = 0.1f;
    d.lReflections = -10000;
    d.lReverb = -10000;
    d.flEchoTime = 0.075f;
    d.flModulationTime = 0.04f;
    d.flAirAbsorptionHF = -30.0f;
    d.flHFReference = 4000.0f;
    d.flLFReference = 250.0f;
    d.flRoomRolloffFactor = 0.0f;
    d.ulFlags = 63;
    m_stCurrentReverb = m_stTargetReverb = m_stTransitingReverb = d;
}

// Also runs after a failed Start or StartMixerThread, so handles and pointers may already be null
// and the steps check for that. The thread ends first because its tick uses the device, the ring
// and the render mutex that go afterwards.
ZEZidar3E::~ZEZidar3E() {
    StopThread();
    // The voices hold buffer sets of the hardware state.
    if (s_pDsrRenderer == this) SND_fn_vReleaseAllHWVoices();
    DestroyHardwareState();
    DestroyHardwareStreams();
    if (m_hTimer) SND_fn_vDestroyTimer(m_hTimer);
    m_hTimer = nullptr;
    ReleaseDevice();
    if (m_pRing) SND_fn_vFreeSnd(m_pRing);
    m_pRing = nullptr;
    // The global pointers are cleared only when they name this object; destroying a renderer that
    // was never registered must not unregister another one.
    if (SND_fn_pGetCurrentRenderer() == this) SND_fn_vSetCurrentRenderer(nullptr);
    if (s_pDsrRenderer == this) s_pDsrRenderer = nullptr;
}

// Success is 1 here but 0 in Start and StartMixerThread; SND_fn_lCreateDSRenderer tests each
// accordingly.
int32_t ZEZidar3E::Init(const SND_tdstAudioFormat& stFormat) {
    if (!CAudioRenderer::Init(stFormat)) return 0;
    // Two bytes per sample: 44100 Hz stereo gives 176400. Latency, the mixer's minimum distance
    // and the play-out time are worked out from this.
    m_fBytesPerSecond = static_cast<float>(stFormat.ulRate * stFormat.ulChannels * 2);
    return 1;
}

// ---- Device set-up --------------------------------------------------------------------------------------

bool ZEZidar3E::SetUpDevice() {
    // Steps run in order through bOk, each one only if those before it succeeded, and a failure
    // after the device exists is undone in one place. Start may call this again after a failure.
    DsrEnumContext stContext;
    dsrReadOption(SND_k_szDS3DSection, "NO_OPTIMISATION_SOUND_CARDS", "SigmaTel Audio", stContext.acCards,
                  sizeof stContext.acCards);
    // The options are read again on each attempt: the flag follows them.
    s_bDsrNoOptimisation = false;
    // The callback has set the optimisation flag by the time this returns. No device has been
    // created yet, so a failure has nothing to undo.
    if (!SND_fn_lReportDSResult(DirectSoundEnumerateA(dsrEnumerateDevice, &stContext),
                                "DirectSoundEnumerateA(DSEnumCallback, NULL)"))
        return false;

    IDirectSound8* pDevice = nullptr;
    // The EAX entry point is tried first and its failure is not reported, because plain
    // DirectSound follows. Which one worked decides further down whether EAX is probed at all.
    bool bThroughEax = EAX_DirectSoundCreate8(nullptr, &pDevice, nullptr) == DS_OK && pDevice;
    if (!bThroughEax) {
        pDevice = nullptr;
        if (!SND_fn_lReportDSResult(DirectSoundCreate8(nullptr, &pDevice, nullptr),
                                    "DirectSoundCreate8(NULL, &m_lpDSObject8, NULL)") ||
            !pDevice)
            return false;
    }
    // Stored before the remaining steps so that UndoDevice can release it when one of them fails.
    s_pDsrDSObject = pDevice;

    // Priority level is what DirectSound requires before the primary buffer's format may be set
    // below.
    bool bOk = SND_fn_lReportDSResult(pDevice->SetCooperativeLevel(m_hWnd, DSSCL_PRIORITY),
                                      "m_lpDSObject8->SetCooperativeLevel(hwnd, DSSCL_PRIORITY)");
    if (bOk) {
        // DirectSound wants a primary buffer described with size 0 and no format. The 3D flag is
        // needed for the listener interface queried next.
        DSBUFFERDESC stPrimary = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, {}};
        bOk = SND_fn_lReportDSResult(pDevice->CreateSoundBuffer(&stPrimary, &m_pPrimary, nullptr),
                                     "m_lpDSObject8->CreateSoundBuffer(&m_lDSPrimBufferDesc, &m_lpDSPrimBuff, NULL)");
    }
    if (bOk)
        bOk = SND_fn_lReportDSResult(
            m_pPrimary->QueryInterface(IID_IDirectZaver3OListener8, reinterpret_cast<void**>(&m_pListener)),
            "m_lpDSPrimBuff->QueryInterface(IID_IDirectZaver3OListener8, (LPVOID*)&m_lpListener3D)");
    if (bOk) {
        const WORD usChannels = static_cast<WORD>(m_stFormat.ulChannels);
        const WORD usAlign = static_cast<WORD>(usChannels * 2);
        m_stWaveFormat = {WAVE_FORMAT_PCM, usChannels, m_stFormat.ulRate, usAlign * m_stFormat.ulRate, usAlign, 16, 0};
        // The result is not tested: the secondary buffer carries its own format, and DirectSound
        // converts if the primary keeps a different one.
        if (m_stFormat.ulKind == SND_k_ulKindPcm16) m_pPrimary->SetFormat(&m_stWaveFormat);
        // 400 ms of sound, cut to whole mixing blocks so that a block never straddles the end of
        // the ring. At 44100 Hz stereo that is 70560 bytes, less 928, so 69632 or 68 blocks. The
        // ull keeps the product in 64 bits.
        uint32_t ulSize = static_cast<uint32_t>(m_stWaveFormat.nAvgBytesPerSec * 400ull / 1000);
        ulSize -= ulSize % SND_k_ulMixBlockBytes;
        if (ulSize % usAlign) ulSize += usAlign - ulSize % usAlign;
        // Global focus keeps the mix audible when another window is in front, and software
        // location keeps this buffer off the card's hardware buffers. The volume and pan flags are
        // needed by the calls after Play.
        DSBUFFERDESC stSecondary = {sizeof(DSBUFFERDESC),
                                    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                        DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE,
                                    ulSize, 0, &m_stWaveFormat, {}};
        bOk = SND_fn_lReportDSResult(
            pDevice->CreateSoundBuffer(&stSecondary, &m_pSecondary, nullptr),
            "m_lpDSObject8->CreateSoundBuffer(&m_lDSSecondBufferDesc, &m_lpDSSecondBuff, NULL)");
        m_ulSize = ulSize;
    }
    if (bOk)
        bOk = SND_fn_lReportDSResult(
            m_pSecondary->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pSecondary8)),
            "m_lpDSSecondBuff->QueryInterface(IID_IDirectSoundBuffer8, (LPVOID*)&m_lpDSSecondBuff8)");
    if (bOk) {
        // A new buffer's contents are undefined and it loops before the mixer has written
        // anything, so it is filled with silence first.
        void* apvPart[2] = {};
        DWORD aulBytes[2] = {};
        HRESULT hr = m_pSecondary8->Lock(0, m_ulSize, &apvPart[0], &aulBytes[0], &apvPart[1], &aulBytes[1], 0);
        // A lost buffer gets one restore and one more try; a second failure ends the set-up.
        if (hr == DSERR_BUFFERLOST) {
            m_pSecondary8->Restore();
            hr = m_pSecondary8->Lock(0, m_ulSize, &apvPart[0], &aulBytes[0], &apvPart[1], &aulBytes[1], 0);
        }
        bOk = SND_fn_lReportDSResult(hr, "m_lpDSSecondBuff8->Lock(0, m_lDSSecondBufferDesc.dwBufferBytes, ...)");
        if (bOk) {
            if (apvPart[0]) std::memset(apvPart[0], 0, aulBytes[0]);
            if (apvPart[1]) std::memset(apvPart[1], 0, aulBytes[1]);
            m_pSecondary8->Unlock(apvPart[0], aulBytes[0], apvPart[1], aulBytes[1]);
        }
    }
    if (bOk) {
        // The device plays from here on, before the ring or the thread exists. WriteAhead
        // therefore takes its first position from the device's cursor and not from 0.
        bOk = SND_fn_lReportDSResult(m_pSecondary8->Play(0, 0, DSBPLAY_LOOPING),
                                     "m_lpDSSecondBuff8->Play(0, 0, DSBPLAY_LOOPING)");
        if (bOk) {
            // In DirectSound 0 is full volume, with attenuation counted downwards, and pan 0 is
            // the centre. A failure of either is reported but does not fail the set-up.
            SND_fn_lReportDSResult(m_pSecondary8->SetVolume(0), "m_lpDSSecondBuff8->SetVolume(0)");
            SND_fn_lReportDSResult(m_pSecondary8->SetPan(0), "m_lpDSSecondBuff8->SetPan(0)");
        }
    }
    if (!bOk) {
        UndoDevice();
        return false;
    }

    // EAX is optional: if the dummy listener can't be made, its parts are released and set-up
    // still succeeds with the flag clear.
    s_bDsrEAXActive = false;
    if (bThroughEax && !MakeDummyListener()) {
        dsrRelease(m_pDummy3D);
        dsrRelease(m_pEAXListener);
        dsrRelease(m_pDummy);
    } else if (bThroughEax) {
        s_bDsrEAXActive = true;
        SetReverbEffect(0);
        m_bReverbNotYetSet = false;
    }
    // Set last, so the process-wide queries do not report a device that is still being built.
    s_bDsrInitialised = true;
    return true;
}

// EAX properties are reached through a buffer's property-set interface, so a small buffer is made
// for that and is not played here. On false the parts already made stay in the members, and the
// caller releases them.
bool ZEZidar3E::MakeDummyListener() {
    IDirectSound8* pDevice = s_pDsrDSObject;
    WAVEFORMATEX stFormat = {WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    DSBUFFERDESC stDesc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 1024, 0, &stFormat, {}};
    if (!SND_fn_lReportDSResult(pDevice->CreateSoundBuffer(&stDesc, &m_pDummy, nullptr),
                                "m_lpDSObject8->CreateSoundBuffer( &dsbdsecondary, &m_pDummyListenerSecondaryBuffer, "
                                "NULL )"))
        return false;
    if (!SND_fn_lReportDSResult(
            m_pDummy->QueryInterface(IID_IDirectZaver3OBuffer, reinterpret_cast<void**>(&m_pDummy3D)),
            "m_pDummyListenerSecondaryBuffer->QueryInterface(IID_IDirectZaver3OBuffer, (LPVOID *)&m_pDummy3D)"))
        return false;
    if (!SND_fn_lReportDSResult(
            m_pDummy->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&m_pEAXListener)),
            "m_pDummyListenerSecondaryBuffer->QueryInterface( IID_IKsPropertySet, (void**)&m_lpEAXListener)"))
        return false;
    // Both property sets with get and set support; an answer of "not
    // supported" is what a card without EAX gives, not an error.
    for (const GUID* pSet : {&EAXPROPERTYID_EAX_FXSlot0, &EAXPROPERTYID_EAX_Source}) {
        ULONG ulSupport = 0;
        if (m_pEAXListener->QuerySupport(*pSet, 1, &ulSupport) != DS_OK) return false;
        // Both bits have to be present; a set that can be read but not written is refused like a
        // missing one.
        if ((ulSupport & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) !=
            (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET))
            return false;
    }
    return true;
}

// Clears up a failed SetUpDevice so that the next attempt starts with null pointers. The dummy
// buffers are not touched because they are made only after the last step that can lead here.
// Interfaces go before the device that made them.
void ZEZidar3E::UndoDevice() {
    if (m_pSecondary8) m_pSecondary8->Stop();
    dsrRelease(m_pSecondary8);
    dsrRelease(m_pSecondary);
    dsrRelease(m_pListener);
    dsrRelease(m_pPrimary);
    dsrRelease(s_pDsrDSObject);
    dsrRelease(m_pEAXListener);
}

// May run twice, from a failed StartMixerThread and again from the destructor; cleared pointers
// make the second run do nothing. Clearing the flags makes SND_fn_bIsEAXCompatible warn again.
void ZEZidar3E::ReleaseDevice() {
    dsrRelease(m_pDummy3D);
    dsrRelease(m_pEAXListener);
    dsrRelease(m_pDummy);
    if (m_pSecondary8) SND_fn_lReportDSResult(m_pSecondary8->Stop(), "m_lpDSSecondBuff8->Stop()");
    dsrRelease(m_pSecondary8);
    dsrRelease(m_pSecondary);
    dsrRelease(m_pListener);
    dsrRelease(m_pPrimary);
    dsrRelease(s_pDsrDSObject);
    s_bDsrInitialised = false;
    s_bDsrEAXActive = false;
}

// ---- Start and stop ------------------------------------------------------------------------------------------

int32_t ZEZidar3E::Start(HWND hWnd) {
    m_ulBytesPerFrame = m_stFormat.ulChannels * 2;
    // The positions are offsets into both the ring and the device buffer. With m_bCopying false,
    // the first WriteAhead replaces them by the device's write cursor.
    m_ulWrite = m_ulMix = m_ulPending = m_ulLastWrite = 0;
    m_bCopying = false;
    m_hWnd = hWnd;
    // Manual reset: once set, the event stays set, so the thread's wait, the wait for the tool
    // lock and the check inside MixerTick can all see it without using it up.
    m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The early returns leave the handles in place; the destructor's StopThread closes them.
    if (!m_hStopEvent) return -1;
    m_hRenderMutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (!m_hRenderMutex) return -1;

    // Each failed set-up asks what to do: 2 tries again, 3 and 4 give up, and anything else is
    // asked again without using up an attempt.
    for (uint32_t ulAttempt = 1;; ++ulAttempt) {
        if (SetUpDevice()) break;
        int32_t lAnswer = SND_fn_iSoundDriverBusy();
        while (lAnswer != 2 && lAnswer != 3 && lAnswer != 4) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Unexpected answer of the sound driver box");
            lAnswer = SND_fn_iSoundDriverBusy();
        }
        // An answer of 2 on the last allowed attempt ends like a refusal, except that the failure
        // is displayed.
        if (lAnswer != 2 || ulAttempt >= SND_k_ulDeviceSetUpAttempts) {
            if (lAnswer == 2) SND_fn_vDisplayError(SND_k_ulErrWarning, "The sound device could not be set up");
            CloseHandle(m_hRenderMutex);
            m_hRenderMutex = nullptr;
            return -1;
        }
    }

    // Allocated only now because SetUpDevice determines the size. It must equal the device
    // buffer's size, as CopyToDevice uses the same offsets in both.
    m_pRing = static_cast<uint8_t*>(SND_fn_pvMallocSnd(m_ulSize, 16));
    std::memset(m_pRing, 0, m_ulSize);
    return 0;
}

int32_t ZEZidar3E::StartMixerThread() {
    DWORD ulId = 0;
    // The thread starts running at once, so the device, the ring, the event and the mutex must be
    // ready before this call.
    m_hThread = CreateThread(nullptr, SND_k_ulMixerStackBytes, &ZEZidar3E::MixerThread, this, 0, &ulId);
    if (!m_hThread) {
        // Releases what Start had built, and clears the pointers because the destructor goes over
        // the same members afterwards. The stop event is left for StopThread to close.
        ReleaseDevice();
        CloseHandle(m_hRenderMutex);
        m_hRenderMutex = nullptr;
        SND_fn_vFreeSnd(m_pRing);
        m_pRing = nullptr;
        return -1;
    }
    m_hTimer = SND_fn_hCreateTimer();
    return 0;
}

// Can be called repeatedly: SND_fn_vStopDSRenderer calls it and the destructor does so again,
// finding null handles.
void ZEZidar3E::StopThread() {
    if (m_hThread) {
        // Set under the tool lock: a tick then either has finished or wakes
        // on the event without the lock, never between its checks.
        {
            // The inner braces give the lock back before the wait below, so this function does not
            // hold it while the thread finishes.
            SND_ToolLock oLock;
            SetEvent(m_hStopEvent);
        }
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // Closed after the thread has ended, since its loop and its tick wait on these handles.
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    m_hStopEvent = nullptr;
    if (m_hRenderMutex) CloseHandle(m_hRenderMutex);
    m_hRenderMutex = nullptr;
}

int32_t SND_fn_lCreateDSRenderer(const SND_tdstAudioFormat& stFormat, HWND hWnd, ZEZidar3E** ppRenderer,
                                 bool bThread) {
    *ppRenderer = nullptr;
    // The object is built in memory from the sound heap, so it has to be ended by an explicit
    // destructor call followed by SND_fn_vFreeSnd; delete would give the memory to the wrong
    // allocator.
    void* pvMemory = SND_fn_pvMallocSnd(sizeof(ZEZidar3E), 16);
    ZEZidar3E* pRenderer = new (pvMemory) ZEZidar3E();
    bool bOk = pRenderer->Init(stFormat) && pRenderer->Start(hWnd) == 0;
    if (bOk && bThread) bOk = pRenderer->StartMixerThread() == 0;
    else if (bOk) pRenderer->CreateTimerOnly();
    // The destructor copes with whichever stage failed, so one path serves for all of them; the
    // caller's pointer stays null.
    if (!bOk) {
        pRenderer->~ZEZidar3E();
        SND_fn_vFreeSnd(pvMemory);
        return -1;
    }
    // Registered only after everything has succeeded. With a thread, ticks may already be running
    // by this point.
    SND_fn_vSetCurrentRenderer(pRenderer);
    s_pDsrRenderer = pRenderer;
    *ppRenderer = pRenderer;
    return 0;
}

void SND_fn_vStopDSRenderer(ZEZidar3E** ppRenderer) {
    ZEZidar3E* pRenderer = *ppRenderer;
    if (!pRenderer) return;
    // The order matters: PlayOut writes padding at the mixer's own positions, so the thread must
    // have ended, and it needs the device and the ring, which the destructor releases.
    pRenderer->StopThread();
    pRenderer->PlayOut();
    pRenderer->~ZEZidar3E();
    SND_fn_vFreeSnd(pRenderer);
    *ppRenderer = nullptr;
}

// ---- The operations ---------------------------------------------------------------------------------------------

bool ZEZidar3E::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) { return stFormat == m_stFormat; }

// An unsupported mode returns 0 and leaves the current one in force.
int32_t ZEZidar3E::SetRenderingMode(int32_t lMode) {
    if (!IsRenderingModeSupported(lMode)) return 0;
    m_lRenderingMode = lMode;
    return 1;
}

bool ZEZidar3E::IsRenderingModeSupported(int32_t lMode) { return lMode == 1 || lMode == 3; }
int32_t ZEZidar3E::GetRenderingMode() { return m_lRenderingMode; }

// Hands out a pointer to a member, valid as long as the renderer lives. The count is read from the
// options on each call, so the value behind an earlier pointer changes too.
void ZEZidar3E::GetVoiceGroups(const uint32_t** ppulGroups, uint32_t* pulCount) {
    m_ulAudibleVoices = GetAudibleVoiceCount();
    *ppulGroups = &m_ulAudibleVoices;
    *pulCount = 1;
}

bool ZEZidar3E::HandlesDistanceAttenuation() { return false; }

int32_t ZEZidar3E::GetSpatialConversionMode(int32_t lKind3D) {
    if (lKind3D == 1 || lKind3D == 2) return 1;
    if (lKind3D == 3 || lKind3D == 4) return 4;
    return 0;
}

// Seconds in 16.16 fixed point: 17640 bytes at 176400 per second are 0.1 s, about 6553. The byte
// count is the distance from the play cursor to the mixing position, as WriteAhead last measured
// it; a zero rate gives 0 instead of a division.
SndReal ZEZidar3E::GetLatency() {
    if (m_fBytesPerSecond <= 0) return 0;
    return static_cast<SndReal>(static_cast<float>(m_ulLatencyBytes) / m_fBytesPerSecond * 65536.0f);
}

// The nominal 400 ms in 16.16, which is 26214; the real buffer is slightly shorter once cut to
// whole blocks.
SndReal ZEZidar3E::GetBufferLength() { return static_cast<SndReal>(400 * 65536 / 1000); }

uint32_t ZEZidar3E::GetAudibleVoiceCount() {
    return dsrReadNumberOption(SND_k_szSoundManagerSection, "NB_AUDIBLE_VOICES", SND_k_ulDefaultAudibleVoices);
}

// Changes only the option; m_ulAudibleVoices follows at the next GetVoiceGroups.
void ZEZidar3E::SetAudibleVoiceCount(uint32_t ulCount) {
    char acValue[16];
    std::snprintf(acValue, sizeof acValue, "%u", ulCount);
    SND_fn_vSetOptions(SND_k_szSoundManagerSection, "NB_AUDIBLE_VOICES", acValue);
}

// Answers false quietly before set-up, where SND_fn_bIsEAXCompatible would display a warning.
bool ZEZidar3E::IsEAXActive() { return s_bDsrEAXActive; }
const SND_tdstOcclusionMaterial* ZEZidar3E::GetDefaultOcclusionMaterial() { return &m_stDefaultMaterial; }
bool ZEZidar3E::SupportsHardwareVoices() { return true; }

bool ZEZidar3E::CanPlayInHardware(const _tdstBlockResourceMem* pSample, const _SoundParam* pParam) {
    // Hardware voices need the device the renderer set up.
    if (!pSample || !s_pDsrDSObject) return false;
    // The tests run from the most to the least permissive: a room send of 1 is enough whatever the
    // kind, and so is any kind other than 7. Kind 7 needs parameters without the 2D flag and a
    // frame shift of 1, so a null pParam refuses it.
    if (SND_fn_ulBlockWord(pSample, SND_k_ulResourceK1RoomSend) == 1) return true;
    if (SND_fn_ulBlockWord(pSample, SND_k_ulResourceK1Kind3D) != 7) return true;
    return pParam && !(pParam->ucFlags & SND_k_ucParam2D) &&
           SND_fn_ulBlockWord(pSample, SND_k_ulResourceK1FrameShift) == 1;
}

int32_t ZEZidar3E::UpdateFrame() {
    UpdateResourceVoiceLists();
    // Applies in one go what SetMicrophone and SetDopplerFactor have deferred; without this call
    // their changes would not be heard.
    if (m_pListener) SND_fn_lReportDSResult(m_pListener->CommitDeferredSettings(),
                                            "m_lpListener3D->CommitDeferredSettings()");
    StepReverbTransition();
    SND_fn_vStartPreparedHWVoices();
    // Feeds the streams in the filling state; those in the playing state are fed by the mixer's
    // tick. The result becomes this function's own.
    const int32_t lFed = FeedHardwareStreams(SND_k_lHWStreamFilling);
    ++m_ulFrameCount;
    return lFed;
}

void ZEZidar3E::SetDefaultRollOff(const _RollOffParam*) {}

void ZEZidar3E::SetDopplerFactor(SndReal rFactor) {
    if (!m_pListener) return;
    // From 16.16 fixed point: 65536 is 1.0. Values outside DirectSound's range are brought to its
    // limits, so 786432, which is 12.0, becomes 10.0, because the device would reject it.
    float fFactor = static_cast<float>(rFactor) / 65536.0f;
    if (!(fFactor >= DS3D_MINDOPPLERFACTOR)) fFactor = DS3D_MINDOPPLERFACTOR;
    if (fFactor > DS3D_MAXDOPPLERFACTOR) fFactor = DS3D_MAXDOPPLERFACTOR;
    SND_fn_lReportDSResult(m_pListener->SetDopplerFactor(fFactor, DS3D_DEFERRED),
                           "m_lpListener3D->SetDopplerFactor(fFactor, DS3D_DEFERRED)");
}

void ZEZidar3E::ActivateMicrophone(const void* pvMicrophone) {
    if (!m_pListener || m_lListenerActive == 1) return;
    // Must be set before the call, since SetMicrophone returns at once unless the state is 1.
    m_lListenerActive = 1;
    SetMicrophone(pvMicrophone);
}

void ZEZidar3E::SetMicrophone(const void* pvMicrophone) {
    if (!m_pListener || m_lListenerActive != 1) return;
    DS3DLISTENER stListener = {};
    stListener.dwSize = sizeof stListener;
    // SetAllParameters takes the whole structure, so the factors have to be filled in too; left at
    // zero they would not be neutral.
    stListener.flDistanceFactor = stListener.flRolloffFactor = stListener.flDopplerFactor = 1.0f;
    if (pvMicrophone) {
        std::memcpy(m_a_fMicrophone, pvMicrophone, sizeof m_a_fMicrophone);
        const float* f = m_a_fMicrophone;
        // The record holds position, velocity, front and right as four groups of three floats. Z
        // changes sign throughout because the device's axes have the opposite handedness.
        stListener.vPosition = {f[0], f[1], -f[2]};
        stListener.vVelocity = {f[3], f[4], -f[5]};
        stListener.vOrientFront = {f[6], f[7], -f[8]};
        // The record gives the listener's right; the device wants its top.
        const float fTopX = f[10] * f[8] - f[11] * f[7];
        const float fTopY = f[11] * f[6] - f[9] * f[8];
        const float fTopZ = f[9] * f[7] - f[10] * f[6];
        // The top is the cross product of right and front, taken in the record's axes before z is
        // turned. Right (1,0,0) and front (0,1,0) give (0,0,1), which the device receives as
        // (0,0,-1).
        stListener.vOrientTop = {fTopX, fTopY, -fTopZ};
    } else {
        // Without a record the listener stands still at the origin. The two directions are still
        // set, because DirectSound needs non-zero orientation vectors.
        std::memset(m_a_fMicrophone, 0, sizeof m_a_fMicrophone);
        stListener.vOrientFront = {1, 0, 0};
        stListener.vOrientTop = {0, 0, 1};
    }
    SND_fn_lReportDSResult(m_pListener->SetAllParameters(&stListener, DS3D_DEFERRED),
                           "m_lpListener3D->SetAllParameters(&stListener, DS3D_DEFERRED)");
}

const float* ZEZidar3E::GetMicrophone() const { return m_a_fMicrophone; }

// Changes the state alone: the device keeps the last listener, and SetMicrophone is ignored until
// ActivateMicrophone is called again.
void ZEZidar3E::DeactivateMicrophone() { m_lListenerActive = -1; }
// From here down the answers are fixed and the arguments unused; loading a project or applying its
// settings changes nothing in this renderer.
int32_t ZEZidar3E::OnProjectLoaded() { return 1; }
void ZEZidar3E::OnProjectUnloaded() {}
int32_t ZEZidar3E::ApplyProjectSettings(const void*) { return 1; }
int32_t ZEZidar3E::ReservedC(uintptr_t, uintptr_t) { return 0; }
int32_t ZEZidar3E::ReservedD(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
int32_t ZEZidar3E::GetInputId() { return 0; }
