/*
 * Declares the constants, records and abstract interfaces through which a program reaches
 * keyboards, mice and game controllers; apart from three small inline helpers it holds no
 * behaviour. Control starts at DirectInput8Create, whose interface enumerates devices and creates
 * them by instance GUID. A device is then given a data format, a cooperative level and its
 * properties, is acquired, and is polled and read. The data format links setup to reading, because
 * it fixes the layout and size of the buffer each read fills. Force effects are created from a
 * device and then driven through their own interface.
 */
#pragma once
// The DirectInput 8 layer: a device list, devices with data formats,
// cooperative levels, properties, acquisition, polling, state reads and event
// notification, and ramp-force effects.
//
// Devices are scripted (input_testing.h); with no script the list holds the
// system keyboard and the system mouse, as a PC does. Each CreateDevice gives
// a new interface over the same scripted device: it has its own data format,
// acquisition and notification event, and its own count of mouse movement
// since its last read. GetDeviceState copies exactly the data format's size
// and answers DIERR_INVALIDPARAM for any other size.
#include "platform/kernel/kernel_api.h"
#include "platform/window/window.h"

typedef const GUID& REFGUID;


// ---- Results ---------------------------------------------------------------------
constexpr HRESULT DI_OK = S_OK;
// This is a success code, so SUCCEEDED accepts it just like DI_OK. Compare with DI_OK directly
// where the difference matters.
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
// The cast gives the unsigned literal the signed HRESULT type. With the top bit set the value is
// negative, which is what FAILED tests for.
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077u);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// ---- Device types and classes (low byte type, next byte subtype) -----------------
constexpr DWORD DI8DEVCLASS_ALL = 0;
// Class values end at 4 and device types start at 0x11, so one dwDevType argument to EnumDevices
// can carry either without a clash.
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;

constexpr DWORD DI8DEVTYPE_DEVICE = 0x11;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
constexpr DWORD DI8DEVTYPE_DRIVING = 0x16;
constexpr DWORD DI8DEVTYPE_FLIGHT = 0x17;
constexpr DWORD DI8DEVTYPE_1STPERSON = 0x18;
constexpr DWORD DI8DEVTYPE_DEVICECTRL = 0x19;
constexpr DWORD DI8DEVTYPE_SCREENPOINTER = 0x1A;
constexpr DWORD DI8DEVTYPE_REMOTE = 0x1B;
constexpr DWORD DI8DEVTYPE_SUPPLEMENTAL = 0x1C;
// The narrowing cast keeps the low eight bits: 0x0215 gives 0x15, DI8DEVTYPE_GAMEPAD.
inline BYTE GET_DIDEVICE_TYPE(DWORD devType) { return static_cast<BYTE>(devType); }
// The shift drops the type byte and the cast drops everything above the subtype, so 0x0215 gives
// 0x02 and flags in the upper word are lost.
inline BYTE GET_DIDEVICE_SUBTYPE(DWORD devType) { return static_cast<BYTE>(devType >> 8); }

constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
constexpr DWORD DIEDFL_FORCEFEEDBACK = 0x100;

constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// ---- Cooperative levels ------------------------------------------------------------
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
// DirectInput expects one of the exclusive pair combined with one of the foreground pair, for
// example DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, which is 0x6.
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// ---- Data formats ------------------------------------------------------------------
constexpr DWORD DIDF_ABSAXIS = 0x1;
constexpr DWORD DIDF_RELAXIS = 0x2;

// The axis bits run opposite to the DIDF_ flags above: relative is 1 here but 2 there. Mixing the
// two families compiles and silently swaps the axis mode.
constexpr DWORD DIDFT_RELAXIS = 0x01;
constexpr DWORD DIDFT_ABSAXIS = 0x02;
// A mask of both axis kinds, as DIDFT_BUTTON is of both button kinds. Test it with a nonzero AND,
// since an object of one kind does not equal the mask.
constexpr DWORD DIDFT_AXIS = 0x03;
constexpr DWORD DIDFT_PSHBUTTON = 0x04;
constexpr DWORD DIDFT_TGLBUTTON = 0x08;
constexpr DWORD DIDFT_BUTTON = 0x0C;
constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_FFACTUATOR = 0x01000000;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
constexpr DWORD DIDFT_ALL = 0;
// Places the object number in bits 8 to 23, so 3 becomes 0x300, and OR with DIDFT_PSHBUTTON gives
// 0x304. Number 0xFFFF yields exactly DIDFT_ANYINSTANCE and so cannot name a single object.
inline DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }

struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

// Describes the caller's state buffer. rgodf points to dwNumObjs entries, dwObjSize is the size of
// one entry, and each entry's dwOfs must lie inside the dwDataSize bytes.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const DIOBJECTDATAFORMAT* rgodf;
};

// The standard formats: 256 key bytes, and the extended mouse state.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse2;

// Three 4-byte axes and eight button bytes make 20 bytes, the size to pass to GetDeviceState under
// c_dfDIMouse2. Reordering or adding fields would break the match with that format's offsets.
struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};

// Object type GUIDs of the data formats.
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_Button;
extern const GUID GUID_Key;
extern const GUID GUID_POV;
// The system devices' instance GUIDs.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
// Effect type of the ramp force.
extern const GUID GUID_RampForce;
// The interfaces DirectInput8Create and QueryInterface hand out.
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice8A;

// ---- Records -----------------------------------------------------------------------
constexpr DWORD MAX_PATH_DI = 260;

struct DIDEVICEINSTANCEA {
    // As with the other records that begin with dwSize, DirectInput expects the caller to set this
    // before passing the record in to be filled.
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[MAX_PATH_DI];
    char tszProductName[MAX_PATH_DI];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef DIDEVICEINSTANCEA* LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;

constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};

constexpr DWORD DIDOI_FFACTUATOR = 0x1;

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    char tszName[MAX_PATH_DI];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReportId;
};
typedef const DIDEVICEOBJECTINSTANCEA* LPCDIDEVICEOBJECTINSTANCEA;

// The callback steers the enumeration by returning DIENUM_CONTINUE or DIENUM_STOP. pvRef is the
// caller's own pointer, handed through so the callback can reach its state without globals.
typedef BOOL (*LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA, LPVOID);
typedef BOOL (*LPDIENUMDEVICEOBJECTSCALLBACKA)(LPCDIDEVICEOBJECTINSTANCEA, LPVOID);

// ---- Properties ----------------------------------------------------------------------
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
// The header must stay first, because GetProperty and SetProperty take a DIPROPHEADER pointer and
// reach dwData through it. Set dwSize to the whole record, 20 bytes, and dwHeaderSize to the
// header alone, 16.
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
// Properties are named by small numbers in the place of a GUID pointer.
typedef uintptr_t DIPROPERTY;
constexpr DIPROPERTY DIPROP_BUFFERSIZE = 1;
constexpr DIPROPERTY DIPROP_AXISMODE = 2;
constexpr DIPROPERTY DIPROP_RANGE = 4;
constexpr DIPROPERTY DIPROP_DEADZONE = 5;
constexpr DIPROPERTY DIPROP_AUTOCENTER = 9;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;

// ---- Effects -----------------------------------------------------------------------

constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFFu;
constexpr DWORD DI_FFNOMINALMAX = 10000;
// Tells how to read rgdwAxes: as object identifiers with this flag, or as data format offsets with
// DIEFF_OBJECTOFFSETS. One coordinate flag is combined with it to say how rglDirection is read.
constexpr DWORD DIEFF_OBJECTIDS = 0x01;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
constexpr DWORD DIEFF_CARTESIAN = 0x10;
constexpr DWORD DIEFF_POLAR = 0x20;
constexpr DWORD DIEFF_SPHERICAL = 0x40;
// The DIEP_ bits tell SetParameters which DIEFFECT fields to take, so a gain change can pass
// DIEP_GAIN and leave the rest of the effect as it was.
constexpr DWORD DIEP_DURATION = 0x01;
constexpr DWORD DIEP_GAIN = 0x04;
constexpr DWORD DIEP_DIRECTION = 0x40;
constexpr DWORD DIEP_ENVELOPE = 0x80;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr DWORD DIEP_START = 0x20000000;
constexpr DWORD DIES_SOLO = 0x1;
constexpr DWORD DIES_NODOWNLOAD = 0x80000000;

struct DIENVELOPE {
    DWORD dwSize;
    DWORD dwAttackLevel;
    DWORD dwAttackTime;
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
};
struct DIRAMPFORCE {
    LONG lStart;
    LONG lEnd;
};
// The record refers to its arrays, envelope and type-specific block by pointer, so they must stay
// alive during the call that takes it. rgdwAxes and rglDirection each need cAxes entries. For a
// ramp, lpvTypeSpecificParams points to a DIRAMPFORCE and cbTypeSpecificParams is its size, 8.
struct DIEFFECT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration;
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    LPVOID lpvTypeSpecificParams;
    DWORD dwStartDelay;
};

// ---- Interfaces ------------------------------------------------------------------------
struct IDirectInputEffect : IUnknown {
    virtual HRESULT SetParameters(const DIEFFECT* peff, DWORD dwFlags) = 0;
    virtual HRESULT Start(DWORD dwIterations, DWORD dwFlags) = 0;
    virtual HRESULT Stop() = 0;

protected:
    // Protected and non-virtual, here and in the two interfaces below, so delete through an
    // interface pointer does not compile. Lifetime goes through Release.
    ~IDirectInputEffect() = default;
};
typedef IDirectInputEffect* LPDIRECTINPUTEFFECT;

struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT GetCapabilities(DIDEVCAPS* lpDIDevCaps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA lpCallback, LPVOID pvRef, DWORD dwFlags) = 0;
    virtual HRESULT GetProperty(DIPROPERTY rguidProp, DIPROPHEADER* pdiph) = 0;
    virtual HRESULT SetProperty(DIPROPERTY rguidProp, const DIPROPHEADER* pdiph) = 0;
    // DirectInput needs a data format before this succeeds, and the format cannot be changed while
    // the device is acquired. Reads can later fail with DIERR_INPUTLOST or DIERR_NOTACQUIRED,
    // after which the caller acquires again.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD cbData, LPVOID lpvData) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* lpdf) = 0;
    virtual HRESULT SetEventNotification(HANDLE hEvent) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwFlags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* pdidi) = 0;
    virtual HRESULT CreateEffect(REFGUID rguid, const DIEFFECT* lpeff, LPDIRECTINPUTEFFECT* ppdeff,
                                 IUnknown* punkOuter) = 0;
    virtual HRESULT Poll() = 0;

protected:
    ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

struct IDirectInput8A : IUnknown {
    virtual HRESULT CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8A* lplpDirectInputDevice, IUnknown* pUnkOuter) = 0;
    virtual HRESULT EnumDevices(DWORD dwDevType, LPDIENUMDEVICESCALLBACKA lpCallback, LPVOID pvRef, DWORD dwFlags) = 0;
    virtual HRESULT GetDeviceStatus(REFGUID rguidInstance) = 0;

protected:
    ~IDirectInput8A() = default;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

// riidltf chooses the interface and ppvOut receives it untyped, so the pointer's type must match
// the IID passed. The caller owns the returned reference and must release it.
HRESULT DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut, IUnknown* punkOuter);

// The rest of the module's face.
#include "platform/input/detail/xinput.h"
