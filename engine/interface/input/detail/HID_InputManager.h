#pragma once
// The HID input manager: a second, smaller device layer beside the input
// manager that answers questions about devices by device id (how many, their
// class, kind and GUID, idle time, and the buttons and sticks of XInput pads
// with the standard dead zones). Two drivers: DirectInput (which scans once,
// at construction) and XInput. Its update is not part of the engine's frame.
//
// Device id: driver index in the high 16 bits, device number (from 1) in the
// low 16 bits; 0 means no device.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/interface/input/detail/INP_Heap.h"
#include "platform/input/dinput.h"

constexpr uint32_t HID_k_MaxDrivers = 8;
constexpr uint32_t HID_k_MaxDirectInputDevices = 256;

// Device classes, kinds and input kinds the drivers answer.
enum : uint32_t { HID_k_ClassOther = 1, HID_k_ClassKeyboard = 2, HID_k_ClassPointer = 3, HID_k_ClassGameController = 4 };
enum : uint32_t {
    HID_k_KindOther = 1,
    HID_k_KindGamepad = 2,
    HID_k_KindWheel = 3,
    HID_k_KindArcadeStick = 4,
    HID_k_KindJoystick = 5,
    HID_k_KindDancePad = 6
};
enum : uint32_t { HID_k_InputNone = 0, HID_k_InputAxis = 1, HID_k_InputButton = 2, HID_k_InputTrigger = 3 };

class HID_cl_EventHandler {
public:
    virtual ~HID_cl_EventHandler() = default;
    virtual void OnDeviceRemoved(uint32_t ulNumber) = 0;
    virtual void OnDeviceArrived(uint32_t ulNumber) = 0;
};

class HID_cl_Driver {
public:
    INP_ON_ENGINE_HEAP
    virtual ~HID_cl_Driver() = default;
    virtual void Update(float fFrameTime, HID_cl_EventHandler* poHandler) = 0;
    virtual uint32_t GetActiveCount() const = 0;
    virtual uint32_t GetDeviceNumber(uint32_t ulN) const = 0;
    virtual uint32_t GetDeviceClass(uint32_t ulNumber) const = 0;
    virtual uint32_t GetDeviceKind(uint32_t ulNumber) const = 0;
    virtual const GUID* GetDeviceGuid(uint32_t ulNumber) const = 0;
    virtual float GetIdleTime(uint32_t ulNumber) const = 0;
    virtual uint32_t GetInputCount(uint32_t ulNumber) const = 0;
    virtual uint32_t GetInputKind(uint32_t ulNumber, uint32_t ulInput) const = 0;
    virtual float GetValue(uint32_t ulNumber, uint32_t ulInput) const = 0;
    virtual bool IsPressed(uint32_t ulNumber, uint32_t ulInput, bool bPrevious) const = 0;
    virtual uint32_t GetNumberOfIndex(uint32_t ulIndex) const = 0;
    virtual void ClearState(uint32_t ulNumber) = 0;
    virtual void Scan() {}
    virtual void Relocate() = 0;
};

class HID_cl_InputManager : public HID_cl_EventHandler {
public:
    INP_ON_ENGINE_HEAP
    HID_cl_InputManager();
    ~HID_cl_InputManager() override;
    void OnDeviceRemoved(uint32_t ulNumber) override;
    void OnDeviceArrived(uint32_t ulNumber) override;
    virtual void Relocate();

    void Init(HINSTANCE hInstance);
    void ClearDrivers();
    void Update(float fFrameTime);

    BAS_st_Array<uint32_t> m_stRemoved;
    BAS_st_Array<uint32_t> m_stArrived;
    HID_cl_Driver* m_apoDrivers[HID_k_MaxDrivers];
    float m_fTimeWithoutDevices;
    uint16_t m_uwDriverCount;
    uint16_t m_uwCurrentDriver;
};

extern HID_cl_InputManager* HID_g_poInputManager;

struct HID_st_DirectInputRecord {
    GUID m_stInstance;
    IDirectInputDevice8A* m_poDevice;
    float m_fIdleTime;
    uint32_t m_ulSpare;
    uint8_t m_ucPresent;
    uint8_t m_ucOpened;
    uint8_t m_ucType;
    uint8_t m_ucSubType;
};

// On the C run-time heap, records included.
class HID_cl_Driver_DirectInput : public HID_cl_Driver {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    explicit HID_cl_Driver_DirectInput(HINSTANCE hInstance);
    ~HID_cl_Driver_DirectInput() override;
    void Update(float fFrameTime, HID_cl_EventHandler* poHandler) override;
    uint32_t GetActiveCount() const override { return m_uwActiveCount; }
    uint32_t GetDeviceNumber(uint32_t ulN) const override;
    uint32_t GetDeviceClass(uint32_t ulNumber) const override;
    uint32_t GetDeviceKind(uint32_t ulNumber) const override;
    const GUID* GetDeviceGuid(uint32_t ulNumber) const override;
    float GetIdleTime(uint32_t ulNumber) const override;
    uint32_t GetInputCount(uint32_t) const override { return 0; }
    uint32_t GetInputKind(uint32_t, uint32_t) const override { return HID_k_InputNone; }
    float GetValue(uint32_t, uint32_t) const override { return 0.0f; }
    bool IsPressed(uint32_t, uint32_t, bool) const override { return false; }
    uint32_t GetNumberOfIndex(uint32_t) const override { return 0; }
    void ClearState(uint32_t) override {}
    void Scan() override;
    void Relocate() override {}

    // A record of the scan (called for each enumerated instance).
    bool FoundInstance(LPCDIDEVICEINSTANCEA pstInstance);

    IDirectInput8A* m_poDirectInput;
    HID_st_DirectInputRecord* m_apstRecords[HID_k_MaxDirectInputDevices];
    uint16_t m_uwDeviceCount;
    uint16_t m_uwScannedCount;
    uint16_t m_uwActiveCount;
    HANDLE m_hMutex;
    HANDLE m_hRescanThread;
    uint16_t m_uwScanCounter;
    uint8_t m_ucStop;

private:
    const HID_st_DirectInputRecord* Record(uint32_t ulNumber) const;
};

struct HID_st_XInputPad {
    GUID m_stGuid;
    XINPUT_STATE m_astStates[2];
    XINPUT_CAPABILITIES m_stCapabilities;
    uint32_t m_ulCurrent;
    float m_fIdleTime;
    uint8_t m_ucConnected;
};

class HID_cl_Driver_XInput : public HID_cl_Driver {
public:
    HID_cl_Driver_XInput();
    void Update(float fFrameTime, HID_cl_EventHandler* poHandler) override;
    uint32_t GetActiveCount() const override { return m_uwConnectedCount; }
    uint32_t GetDeviceNumber(uint32_t ulN) const override;
    uint32_t GetDeviceClass(uint32_t ulNumber) const override;
    uint32_t GetDeviceKind(uint32_t ulNumber) const override;
    const GUID* GetDeviceGuid(uint32_t ulNumber) const override;
    float GetIdleTime(uint32_t ulNumber) const override;
    uint32_t GetInputCount(uint32_t ulNumber) const override;
    uint32_t GetInputKind(uint32_t ulNumber, uint32_t ulInput) const override;
    float GetValue(uint32_t ulNumber, uint32_t ulInput) const override;
    bool IsPressed(uint32_t ulNumber, uint32_t ulInput, bool bPrevious) const override;
    uint32_t GetNumberOfIndex(uint32_t ulIndex) const override;
    void ClearState(uint32_t ulNumber) override;
    void Relocate() override;

    HID_st_XInputPad m_astPads[XUSER_MAX_COUNT];
    uint16_t m_uwConnectedCount;

private:
    const HID_st_XInputPad* Pad(uint32_t ulNumber) const;
    float ValueOf(const XINPUT_GAMEPAD& stGamepad, uint32_t ulInput) const;
};

// ---- The manager ---------------------------------------------------------------------------
void HID_fn_vCreateInputManager(HINSTANCE hInstance);
void HID_fn_vDestroyInputManager();
uint32_t HID_fn_uwGetDeviceCount();
uint32_t HID_fn_ulGetDeviceId(uint32_t ulN);
uint32_t HID_fn_ulGetDeviceClass(uint32_t ulId);
uint32_t HID_fn_ulGetDeviceKind(uint32_t ulId);
float HID_fn_fGetDeviceIdleTime(uint32_t ulId);
uint32_t HID_fn_ulGetInputCount(uint32_t ulId);
uint32_t HID_fn_ulGetInputKind(uint32_t ulId, uint32_t ulInput);
float HID_fn_fGetValue(uint32_t ulId, uint32_t ulInput);
bool HID_fn_bIsPressed(uint32_t ulId, uint32_t ulInput);
const char* HID_fn_szGetDeviceGuidText(uint32_t ulId);
uint32_t HID_fn_ulFindDeviceByGuid(const char* szText);
float HID_fn_fGetIdleTime();
bool HID_fn_bJustPressed(uint32_t ulId, uint32_t ulInput);
bool HID_fn_bJustReleased(uint32_t ulId, uint32_t ulInput);
uint32_t HID_fn_ulGetDeviceIdOfIndex(uint32_t ulIndex);
void HID_fn_vClearAllStates();
void HID_fn_vRescanAll();
uint32_t HID_fn_ulGetRemovedCount();
uint32_t HID_fn_ulGetRemoved(uint32_t ulN);
uint32_t HID_fn_ulGetArrivedCount();
uint32_t HID_fn_ulGetArrived(uint32_t ulN);

// ---- GUID text -----------------------------------------------------------------------------
// "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" in a static buffer that
// every call reuses.
const char* HID_fn_szGuidToText(const GUID* pstGuid);
// Fields that are missing stay 0; true when all eleven were read.
bool HID_fn_bParseGuid(GUID* pstGuid, const char* szText);
bool HID_fn_bSameGuid(const GUID* pstA, const GUID* pstB);
void HID_fn_vMakeXInputGuid(GUID* pstGuid, uint8_t ucLastByte);
bool HID_fn_bIsNeutral(const XINPUT_STATE* pstState);
bool HID_fn_bIsXInputDeviceId(uint32_t ulProductId);
bool HID_fn_bOpenDevice(IDirectInput8A* poDirectInput, HID_st_DirectInputRecord* pstRecord);
// A thread routine over a DirectInput driver: scans, then pauses 4 s, until
// the driver's stop flag is set (its destructor sets it and waits for the
// thread named by m_hRescanThread). The input code starts no such thread.
constexpr DWORD HID_k_RescanPauseMs = 4000;
DWORD HID_fn_ulRescanThread(LPVOID pvDriver);
// Integer v with maximum M and dead zone d: 0 inside the dead zone, then
// linear to 1 at M (limited at -1 below).
float INP_fn_fAxisWithDeadZone(int32_t lValue, int32_t lMaximum, int32_t lDeadZone);
