#pragma once
// The EAX library's entry and the EAX 4 property sets a sound device made
// through it offers on its secondary buffers' IKsPropertySet. The device
// stores each block it is given (the effect slot once per device, the source
// properties per buffer) and answers it back; the values change nothing in
// what is heard.
#include "platform/dsound/detail/dsound.h"

// The EAX library's device creation (its ordinal 6): DirectSoundCreate8's
// arguments and results; the device offers the EAX property sets.
HRESULT EAX_DirectSoundCreate8(LPCGUID pcGuidDevice, IDirectSound8** ppDS8, IUnknown* pUnkOuter);

// ---- Property sets -----------------------------------------------------------------------------------
extern const GUID EAXPROPERTYID_EAX_FXSlot0;  // {C4D79F1E-F1AC-436B-A81D-A738E7045469}
extern const GUID EAXPROPERTYID_EAX_Source;   // {1B86B823-22DF-4EAE-8B3C-1278CE544227}
// An effect slot named in the active-slot pair besides GUID_NULL.
extern const GUID EAXPROPERTYID_EAX_PrimaryFXSlotID;  // {F317866D-924C-450C-861B-E6DAA25E7C20}

// Properties of the effect slot.
constexpr ULONG EAXREVERB_ALLPARAMETERS = 1;  // EAXREVERBPROPERTIES
constexpr ULONG EAXREVERB_IMMEDIATE = 0;
// Properties of a source.
constexpr ULONG EAXSOURCE_ALLPARAMETERS = 1;  // stored as given (4 bytes or more)
constexpr ULONG EAXSOURCE_OBSTRUCTIONPARAMETERS = 2;  // EAXOBSTRUCTIONPROPERTIES
constexpr ULONG EAXSOURCE_OCCLUSIONPARAMETERS = 3;    // EAXOCCLUSIONPROPERTIES
constexpr ULONG EAXSOURCE_ROOM = 7;                   // LONG, millibels
constexpr ULONG EAXSOURCE_ACTIVEFXSLOTID = 27;        // EAXACTIVEFXSLOTS
constexpr ULONG EAXSOURCE_PARAMETER_IMMEDIATE = 0;

// ---- Records (no pointers: sizes as the library's) ------------------------------------------------------
typedef D3DVECTOR EAXVECTOR;

struct EAXREVERBPROPERTIES {
    DWORD ulEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    LONG lRoom;
    LONG lRoomHF;
    LONG lRoomLF;
    float flDecayTime;
    float flDecayHFRatio;
    float flDecayLFRatio;
    LONG lReflections;
    float flReflectionsDelay;
    EAXVECTOR vReflectionsPan;
    LONG lReverb;
    float flReverbDelay;
    EAXVECTOR vReverbPan;
    float flEchoTime;
    float flEchoDepth;
    float flModulationTime;
    float flModulationDepth;
    float flAirAbsorptionHF;
    float flHFReference;
    float flLFReference;
    float flRoomRolloffFactor;
    DWORD ulFlags;
};
static_assert(sizeof(EAXREVERBPROPERTIES) == 112, "28 words");

struct EAXOBSTRUCTIONPROPERTIES {
    LONG lObstruction;
    float flObstructionLFRatio;
};
static_assert(sizeof(EAXOBSTRUCTIONPROPERTIES) == 8, "2 words");

struct EAXOCCLUSIONPROPERTIES {
    LONG lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    float flOcclusionDirectRatio;
};
static_assert(sizeof(EAXOCCLUSIONPROPERTIES) == 16, "4 words");

struct EAXACTIVEFXSLOTS {
    GUID guidActiveFXSlots[2];
};
static_assert(sizeof(EAXACTIVEFXSLOTS) == 32, "two GUIDs");
