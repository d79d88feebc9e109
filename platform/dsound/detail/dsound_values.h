#pragma once
// Values of the sound layer that the engine's callers do not fix: ours, kept
// in this one header. The engine tests these by name only.
#include "platform/kernel/kernel_api.h"

// ---- Cooperative levels ---------------------------------------------------------------------
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// ---- Buffer status bits (GetStatus) ---------------------------------------------------------------
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBSTATUS_LOCHARDWARE = 0x8;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10;
constexpr DWORD DSBSTATUS_TERMINATED = 0x20;

constexpr HRESULT DS_OK = S_OK;

// ---- Identifiers of our own ---------------------------------------------------------------------------
extern const IID IID_IDirectSound8;
extern const IID IID_IDirectSoundBuffer;
// The headless device of the default device list.
extern const GUID DSDEVID_KolmHeadless;

// ---- The default device list (dsound_testing.h can replace it) ------------------------------------------
constexpr const char* kDSPrimaryDriverDescription = "Primary Sound Driver";
constexpr const char* kDSHeadlessDescription = "Kolm headless sound device";
constexpr const char* kDSHeadlessModule = "kolm-headless";

// ---- Device defaults ---------------------------------------------------------------------------------------
constexpr DWORD kDSDefaultMixRate = 44100;  // the mix format until SetFormat: 16-bit stereo
constexpr DWORD kDSDefaultHardwareVoices = 64;
constexpr double kDSDefaultWriteLeadMs = 10.0;
constexpr double kDSDefaultMixKeepSeconds = 60.0;
