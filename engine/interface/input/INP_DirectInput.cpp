/*
 * Finds keyboards, mice and game controllers through DirectInput and, on each Update, turns the
 * state of controllers and fixed-layout keyboards into input values. A scan passes the attached
 * hardware to AddDevice, which marks or creates devices, and unmarked ones are deleted. A device
 * reads its remap and invert tables from a settings file before creating its inputs, because each
 * input takes its index from them. Raw values go by position, the order of creation, through
 * SetRawValue. Devices stand both in the ports here and in those of INP_g_poInputManager, so the
 * two must change together.
 */
#include "engine/interface/input/detail/INP_DirectInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/interface/input/detail/INP_ForceFeedback.h"
#include "engine/interface/input/detail/INP_Keyboard.h"
#include "platform/input/dinput.h"
#include "platform/kernel/kernel_api.h"

namespace {

// These limits and the offsets in MakeJoystickObjects must agree with INP_st_JoystickState: 16
// one-byte buttons at 0 to 15, 16 four-byte axes at 16 to 79 and 2 four-byte hats at 80 to 87.
constexpr uint32_t kJoystickButtons = 16;
constexpr uint32_t kJoystickAxes = 16;
constexpr uint32_t kJoystickHats = 2;
constexpr DWORD kAnyAxis = 0x80FFFF03u;
constexpr DWORD kAnyButton = 0x80FFFF0Cu;
constexpr DWORD kAnyHat = 0x80FFFF10u;

// The 34 objects of the joystick state record: axes, buttons, hats.
constexpr uint32_t kJoystickObjectCount = kJoystickAxes + kJoystickButtons + kJoystickHats;
struct JoystickObjects {
    DIOBJECTDATAFORMAT objects[kJoystickObjectCount];
};

// Each entry gives the byte offset where DirectInput writes one object, so axis 3 lands at 16 + 4
// * 3 = 28 and hat 1 at 84. Axes carry no GUID, which lets any type of axis fill a slot.
constexpr JoystickObjects MakeJoystickObjects() {
    JoystickObjects t{};
    uint32_t n = 0;
    for (uint32_t a = 0; a < kJoystickAxes; ++a) t.objects[n++] = {nullptr, 16 + 4 * a, kAnyAxis, 0};
    for (uint32_t b = 0; b < kJoystickButtons; ++b) t.objects[n++] = {&GUID_Button, b, kAnyButton, 0};
    for (uint32_t h = 0; h < kJoystickHats; ++h) t.objects[n++] = {&GUID_POV, 80 + 4 * h, kAnyHat, 0};
    return t;
}

constexpr JoystickObjects kJoystickObjects = MakeJoystickObjects();

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// A mouse that feeds this device stops before the device goes.
void UnlinkMiceFrom(const INP_cl_Device* device) {
    // Both port tables are searched, as a mouse may stand in either. Without this a mouse would
    // keep a pointer to a deleted device.
    INP_cl_InputManager_PC* top = INP_g_poInputManager;
    if (!top) return;
    auto visit = [device](INP_cl_Device* candidate) {
        if (candidate && candidate != device && INP_fn_bIsMouseDevice(candidate)) {
            INP_cl_MouseDevice* mouse = static_cast<INP_cl_MouseDevice*>(candidate);
            if (mouse->m_poLinked == device) mouse->Unlink();
        }
    };
    for (INP_cl_Device* d : top->m_apoPorts) visit(d);
    if (top->m_poDirectInput)
        for (INP_cl_Device* d : top->m_poDirectInput->m_apoPorts) visit(d);
}

}  // namespace

// The data size given here must equal the buffer size ReadJoystick passes to GetDeviceState, or
// DirectInput refuses the read.
const DIDATAFORMAT INP_k_stJoystickFormat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                             sizeof(INP_st_JoystickState), kJoystickObjectCount,
                                             kJoystickObjects.objects};

// Maps 0 to -1, 32767 to 0 and 65534 to 1. The top raw value, 65535, would come out slightly above
// 1, hence the clamp.
float INP_fn_fRawToAxis(uint16_t uwRaw) {
    const float value = (static_cast<float>(uwRaw) - 32767.0f) * (1.0f / 32767.0f);
    return value > 1.0f ? 1.0f : value;
}

// ---- The sub-manager -----------------------------------------------------------------------

INP_cl_InputManager_DPC::INP_cl_InputManager_DPC() : m_poDirectInput(nullptr), m_ucRescan(1) {}

INP_cl_InputManager_DPC::~INP_cl_InputManager_DPC() {
    if (m_poDirectInput) m_poDirectInput->Release();
    m_poDirectInput = nullptr;
}

// The port should be free: a device already there is overwritten, not deleted. A port out of range
// changes neither table.
void INP_cl_InputManager_DPC::SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort) {
    if (ucPort >= INP_k_PortCount) return;
    m_apoPorts[ucPort] = poDevice;
    INP_fn_ucPlaceDevice(INP_g_poInputManager, poDevice, INP_k_PlacementFailed);
}

// The device leaves both tables but is not deleted; that falls to the caller. Null comes back for
// an empty port or one out of range.
INP_cl_Device* INP_cl_InputManager_DPC::TakePortDevice(uint8_t ucPort) {
    if (ucPort >= INP_k_PortCount) return nullptr;
    INP_cl_Device* device = m_apoPorts[ucPort];
    m_apoPorts[ucPort] = nullptr;
    INP_fn_vRemoveDevice(INP_g_poInputManager, device);
    return device;
}

uint8_t INP_cl_InputManager_DPC::FirstFreePort() const {
    for (uint8_t port = 0; port < INP_k_PortCount; ++port)
        if (!m_apoPorts[port]) return port;
    return INP_k_NoPort;
}

// Time advances on all devices before any is read. The scan comes last because it can delete
// devices, and one it finds is first polled on the next Update. The casts rely on the ports
// holding only DirectInput devices.
void INP_cl_InputManager_DPC::Update(float fFrameTime) {
    for (INP_cl_Device* device : m_apoPorts)
        if (device) device->AdvanceTime(fFrameTime);
    for (INP_cl_Device* device : m_apoPorts)
        if (device) static_cast<INP_cl_Device_DPC*>(device)->Poll();
    if (m_ucRescan) Rescan();
}

// Works as mark and sweep. Controllers are enumerated first and so take the lowest free ports.
// Keyboards and mice come after the sweep, so their marks last until the sweep of the next scan,
// and one that is unplugged can survive one scan before it is deleted.
void INP_cl_InputManager_DPC::Rescan() {
    if (m_poDirectInput)
        m_poDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, INP_fn_bEnumDeviceCallback, this, DIEDFL_ATTACHEDONLY);
    const uint8_t first = FirstUsedPort();
    // When FirstUsedPort reports a port below 4, the device on port 4 loses its mark and the sweep
    // deletes it. The keyboard pass can then create a keyboard there again.
    if (first < 4 && m_apoPorts[4]) m_apoPorts[4]->SetFlags(0, INP_k_PresenceMark);
    RemoveAbsentDevices();
    if (m_poDirectInput) {
        m_poDirectInput->EnumDevices(DI8DEVCLASS_KEYBOARD, INP_fn_bEnumDeviceCallback, this, DIEDFL_ATTACHEDONLY);
        m_poDirectInput->EnumDevices(DI8DEVCLASS_POINTER, INP_fn_bEnumDeviceCallback, this, DIEDFL_ATTACHEDONLY);
    }
    // A mouse whose device went away feeds the first device left, if any.
    for (INP_cl_Device* device : m_apoPorts)
        if (INP_fn_bIsMouseDevice(device) && !static_cast<INP_cl_MouseDevice*>(device)->m_poLinked)
            static_cast<INP_cl_MouseDevice*>(device)->LinkToDevice();
    m_ucRescan = 0;
}

void INP_cl_InputManager_DPC::Reacquire() {
    for (INP_cl_Device* device : m_apoPorts) {
        if (!device) continue;
        IDirectInputDevice8A* di = static_cast<INP_cl_Device_DPC*>(device)->m_poDevice;
        if (!di) continue;
        // Acquire has no effect on a device that is already acquired, so it is given up first.
        di->Unacquire();
        di->Acquire();
    }
}

// A device is recognised by its instance GUID. One already in a port only gets its mark, so
// repeated scans make no duplicates.
void INP_cl_InputManager_DPC::AddDevice(LPCDIDEVICEINSTANCEA pstInstance) {
    for (INP_cl_Device* device : m_apoPorts) {
        if (!device) continue;
        IDirectInputDevice8A* di = static_cast<INP_cl_Device_DPC*>(device)->m_poDevice;
        DIDEVICEINSTANCEA info;
        info.dwSize = sizeof info;
        if (di && SUCCEEDED(di->GetDeviceInfo(&info)) && SameGuid(info.guidInstance, pstInstance->guidInstance)) {
            device->SetFlags(INP_k_PresenceMark, 0);
            return;
        }
    }
    // Five devices already: a sixth has no port to go to and is not made.
    if (FirstFreePort() == INP_k_NoPort) return;
    INP_cl_Device_DPC* device = INP_fn_poCreateDevice(this, pstInstance);
    if (!device) return;
    // A keyboard of kind 2 goes to port 4 or nowhere. A controller gets the same free port whose
    // settings its constructor read, since nothing was placed in between.
    const uint8_t port = device->m_ucKind == 2 ? 4 : FirstFreePort();
    if (port >= INP_k_PortCount || m_apoPorts[port]) {
        // A second fixed-layout keyboard while port 4 is taken.
        delete device;
        return;
    }
    // Placement comes before the event, because FindPort looks for the device in the manager's
    // ports.
    SetPortDevice(device, port);
    if (INP_g_poInputManager)
        INP_fn_vPostPortEvent(INP_g_poInputManager, INP_k_DeviceArrived, INP_g_poInputManager->FindPort(device));
    // A new controller needs the mark too, or the sweep later in the same scan would delete it.
    device->SetFlags(INP_k_PresenceMark, 0);
}

void INP_cl_InputManager_DPC::RemoveAbsentDevices() {
    for (uint8_t port = 0; port < INP_k_PortCount; ++port) {
        INP_cl_Device* device = m_apoPorts[port];
        if (!device) continue;
        // The mark is used up here, so a device must be enumerated again to outlive the next
        // sweep.
        if (device->m_ucFlags & INP_k_PresenceMark) {
            device->SetFlags(0, INP_k_PresenceMark);
            continue;
        }
        // The event goes out while the manager still holds the device, since FindPort has to find
        // it.
        if (INP_g_poInputManager)
            INP_fn_vPostPortEvent(INP_g_poInputManager, INP_k_DeviceLeft, INP_g_poInputManager->FindPort(device));
        delete TakePortDevice(port);
    }
}

BOOL INP_fn_bEnumDeviceCallback(LPCDIDEVICEINSTANCEA pstInstance, LPVOID pvManager) {
    if (!pstInstance || !pvManager) return DIENUM_CONTINUE;
    // XInput pads belong to the XInput sub-manager.
    if (INP_fn_bIsXInputDevice(pstInstance->guidProduct.Data1)) return DIENUM_CONTINUE;
    switch (GET_DIDEVICE_TYPE(pstInstance->dwDevType)) {
        case DI8DEVTYPE_GAMEPAD:
        case DI8DEVTYPE_JOYSTICK:
        case DI8DEVTYPE_1STPERSON:
        case DI8DEVTYPE_KEYBOARD:
        case DI8DEVTYPE_MOUSE: static_cast<INP_cl_InputManager_DPC*>(pvManager)->AddDevice(pstInstance); break;
        default: break;
    }
    return DIENUM_CONTINUE;
}

// The first field of a product GUID holds the product id in its high half and the vendor id in its
// low half. A name with VID_1234 and PID_ABCD therefore gives 0xABCD1234 to compare. If the device
// list cannot be read, the answer is false and the device is handled through DirectInput.
bool INP_fn_bIsXInputDevice(uint32_t ulProductId) {
    // The machine's Plug and Play input devices: an XInput device has "IG_"
    // in its name, beside its vendor and product ids.
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0 || count == 0) return false;
    std::vector<RAWINPUTDEVICELIST> list(count);
    // The list can change between the two calls. If it grew, this call fails; if it shrank, got
    // limits the loop to the entries filled in.
    const UINT got = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (got == static_cast<UINT>(-1)) return false;
    for (UINT i = 0; i < got && i < list.size(); ++i) {
        UINT size = 0;
        if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0) continue;
        // The extra zero byte keeps the name terminated for strstr even if the call fills the
        // whole reported size.
        std::vector<char> name(size + 1, 0);
        if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name.data(), &size) == static_cast<UINT>(-1))
            continue;
        if (!std::strstr(name.data(), "IG_")) continue;
        unsigned vendor = 0, product = 0;
        if (const char* v = std::strstr(name.data(), "VID_"))
            if (std::sscanf(v, "VID_%4X", &vendor) != 1) vendor = 0;
        if (const char* p = std::strstr(name.data(), "PID_"))
            if (std::sscanf(p, "PID_%4X", &product) != 1) product = 0;
        if ((product << 16 | vendor) == ulProductId) return true;
    }
    return false;
}

INP_cl_Device_DPC* INP_fn_poCreateDevice(INP_cl_InputManager_DPC* poManager, LPCDIDEVICEINSTANCEA pstInstance) {
    if (!poManager || !poManager->m_poDirectInput || !pstInstance) return nullptr;
    IDirectInputDevice8A* di = nullptr;
    if (FAILED(poManager->m_poDirectInput->CreateDevice(pstInstance->guidInstance, &di, nullptr)) || !di)
        return nullptr;
    const uint8_t port = poManager->FirstFreePort();
    INP_cl_Device_DPC* device;
    // Only the two system GUIDs get their own classes. Any other keyboard or mouse becomes a plain
    // INP_cl_Device_DPC, whose constructor picks the kind from the device type.
    if (SameGuid(pstInstance->guidInstance, GUID_SysKeyboard))
        device = new INP_cl_KeyboardDevice(di, port);
    else if (SameGuid(pstInstance->guidInstance, GUID_SysMouse))
        device = new INP_cl_MouseDevice(di, port);
    else
        device = new INP_cl_Device_DPC(di, port);
    // The object owns the interface by now, so deleting an invalid one also releases di.
    if (device->IsValid()) return device;
    delete device;
    return nullptr;
}

// ---- The device ----------------------------------------------------------------------------

INP_cl_Device_DPC::INP_cl_Device_DPC(IDirectInputDevice8A* poDevice, uint8_t ucPort)
    : m_poDevice(poDevice), m_ucDigitalCount(0), m_ucAxisCount(0), m_ucHatCount(0), m_hEvent(nullptr), m_stRemap{},
      m_stInvert{}, m_bValid(false) {
    // m_bValid turns true only at the last step; after an early return INP_fn_poCreateDevice
    // deletes the object. In each case below the settings must be read before the inputs are set
    // up, since AddInput searches the remap table.
    DIDEVICEINSTANCEA info;
    info.dwSize = sizeof info;
    if (!poDevice || FAILED(poDevice->GetDeviceInfo(&info))) return;
    switch (GET_DIDEVICE_TYPE(info.dwDevType)) {
        case DI8DEVTYPE_KEYBOARD:
            INP_fn_bReadPadConfig(this, 4);
            if (!SetupKeyboard()) return;
            m_ucKind = 2;
            break;
        case DI8DEVTYPE_MOUSE:
            INP_fn_bReadPadConfig(this, 4);
            // A mouse gets no inputs here, and Poll passes over kind 3.
            m_ucKind = 3;
            break;
        default: {
            INP_fn_bReadPadConfig(this, ucPort);
            if (!SetupJoystick()) return;
            m_ucKind = 1;
            const BYTE type = GET_DIDEVICE_TYPE(info.dwDevType);
            if (type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD) {
                // Force feedback is optional: if CreateEffects fails, the device works without it.
                // Once attached, the object belongs to the device, whose destructor deletes it.
                INP_cl_ForceFeedback_DPC* ff = new INP_cl_ForceFeedback_DPC;
                if (ff->CreateEffects(poDevice))
                    AttachForceFeedback(ff);
                else
                    delete ff;
            }
            break;
        }
    }
    // An auto-reset event, so the wait that sees it signalled also clears it. DirectInput takes
    // the data format, the cooperative level and the event only while the device is not acquired,
    // so Acquire comes last.
    m_hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_hEvent || FAILED(poDevice->SetEventNotification(m_hEvent))) return;
    // Only DIERR_INPUTLOST rejects the device. If another program holds it, the object is still
    // valid and Reacquire can try again later.
    if (poDevice->Acquire() == DIERR_INPUTLOST) return;
    m_bValid = true;
}

INP_cl_Device_DPC::~INP_cl_Device_DPC() {
    UnlinkMiceFrom(this);
    BAS_fn_vFreeArray(&m_stRemap);
    BAS_fn_vFreeArray(&m_stInvert);
    // The effects go before the device they play on.
    delete DetachForceFeedback();
    if (m_poDevice) {
        m_poDevice->Unacquire();
        m_poDevice->Release();
        m_poDevice = nullptr;
    }
    // The event is closed after the device that signals it has been released.
    if (m_hEvent) CloseHandle(m_hEvent);
    m_hEvent = nullptr;
    INP_fn_vRemoveDevice(INP_g_poInputManager, this);
}

void INP_cl_Device_DPC::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateDeviceFields();
    BAS_fn_vRelocateArray(&m_stRemap);
    BAS_fn_vRelocateArray(&m_stInvert);
}

// Turns an index into a position in m_stInputs. With the table {2, 0, 1}, index 0 gives position
// 2, while index 7 is past the end and comes back unchanged.
uint32_t INP_cl_Device_DPC::MapIndex(uint32_t ulIndex) const {
    return ulIndex < BAS_fn_ulGetCount(&m_stRemap) ? *BAS_fn_pGetElement(&m_stRemap, ulIndex) : ulIndex;
}

INP_cl_Input* INP_cl_Device_DPC::GetInput(uint32_t ulIndex) const { return GetInputAt(MapIndex(ulIndex)); }

// The reverse of MapIndex: finds the first table entry that names the new input's position. With
// {2, 0, 1}, the first input added has position 0 and gets index 1. An input that no entry names
// gets index 255 and is not counted, but is still stored so that later positions stay in step with
// the hardware.
void INP_cl_Device_DPC::AddInput(INP_cl_Input* poInput) {
    const uint32_t position = GetPositionCount();
    uint32_t index = 0;
    const uint32_t entries = BAS_fn_ulGetCount(&m_stRemap);
    while (index < entries && *BAS_fn_pGetElement(&m_stRemap, index) != position) ++index;
    if (index < entries) {
        poInput->m_ucIndex = static_cast<uint8_t>(index);
        ++m_ucInputCount;
        poInput->m_ucFlags |= INP_k_EventFlag;
    } else {
        poInput->m_ucIndex = 255;
        poInput->m_ucFlags &= static_cast<uint8_t>(~INP_k_EventFlag);
    }
    poInput->m_poDevice = this;
    BAS_fn_ulPushValue(&m_stInputs, &poInput);
}

INP_cl_Input* INP_cl_Device_DPC::RemoveInput(uint32_t ulIndex) {
    const uint32_t position = MapIndex(ulIndex);
    if (position >= GetPositionCount()) return nullptr;
    INP_cl_Input* input = *BAS_fn_pGetElement(&m_stInputs, position);
    BAS_fn_vRemoveAtOrdered(&m_stInputs, position);
    return input;
}

// Does not wait, but consumes the signal: a second call returns false until DirectInput reports
// another change. Call it once per poll.
bool INP_cl_Device_DPC::HasNewState() const { return m_hEvent && WaitForSingleObject(m_hEvent, 0) == WAIT_OBJECT_0; }

int32_t INP_cl_Device_DPC::ReadState(void* pvState, uint32_t ulBytes) {
    if (!m_poDevice || FAILED(m_poDevice->GetDeviceState(ulBytes, pvState))) return -1;
    return static_cast<int32_t>(ulBytes);
}

void INP_cl_Device_DPC::Poll() {
    if (m_ucKind != 1 && m_ucKind != 2) return;
    // Other failures go on, because the read functions check GetDeviceState themselves.
    if (!m_poDevice || m_poDevice->Poll() == DIERR_INPUTLOST) return;
    if (m_ucKind == 2)
        ReadKeyboard();
    else
        ReadJoystick();
}

// pvRaw must point to two bytes for an axis and one for a button. The position finds the input,
// but inversion is looked up by its index. An unmapped input has index 255, past the end of a
// table of at most 255 entries, so it is not inverted.
void INP_cl_Device_DPC::SetRawValue(const void* pvRaw, uint32_t ulPosition) {
    INP_cl_Input* input = GetInputAt(ulPosition);
    if (!input) return;
    const uint32_t index = input->m_ucIndex;
    const bool inverted = index < BAS_fn_ulGetCount(&m_stInvert) && *BAS_fn_pGetElement(&m_stInvert, index) != 0;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: {
            uint16_t raw;
            std::memcpy(&raw, pvRaw, sizeof raw);
            const float x = INP_fn_fRawToAxis(raw);
            static_cast<INP_cl_AnalogAxisInput*>(input)->SetValue(inverted ? -x : x);
            break;
        }
        case INP_k_AnalogButton: {
            const uint8_t raw = *static_cast<const uint8_t*>(pvRaw);
            static_cast<INP_cl_AnalogButtonInput*>(input)->SetValue(inverted ? static_cast<uint8_t>(255 - raw) : raw);
            break;
        }
        case INP_k_DigitalButton: {
            const uint8_t raw = *static_cast<const uint8_t*>(pvRaw);
            INP_cl_DigitalButtonInput* button = static_cast<INP_cl_DigitalButtonInput*>(input);
            // An exclusive or: pressed and inverted gives 0, released and inverted gives 1.
            // OnChange runs only when the result differs from the stored value, so a held button
            // reports once.
            const uint8_t value = ((raw != 0) != inverted) ? 1 : 0;
            if (value != button->m_ucValue) {
                button->m_ucValue = value;
                button->OnChange();
            }
            break;
        }
        default: break;
    }
}

bool INP_cl_Device_DPC::SetupKeyboard() {
    if (FAILED(m_poDevice->SetDataFormat(&c_dfDIKeyboard))) return false;
    // ReadKeyboard relies on this order: buttons at positions 0 to 15, axes at 16 to 19.
    for (int i = 0; i < 16; ++i) AddInput(new INP_cl_DigitalButtonInput);
    for (int i = 0; i < 4; ++i) AddInput(new INP_cl_AnalogAxisInput);
    return true;
}

bool INP_cl_Device_DPC::SetupJoystick() {
    if (FAILED(m_poDevice->SetDataFormat(&INP_k_stJoystickFormat))) return false;
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(m_poDevice->GetCapabilities(&caps))) return false;
    // Only what the 88-byte state record holds gets an input.
    const uint32_t buttons = caps.dwButtons < kJoystickButtons ? caps.dwButtons : kJoystickButtons;
    const uint32_t hats = caps.dwPOVs < kJoystickHats ? caps.dwPOVs : kJoystickHats;
    const uint32_t axes = caps.dwAxes < kJoystickAxes ? caps.dwAxes : kJoystickAxes;
    m_ucDigitalCount = static_cast<uint8_t>(buttons);
    for (uint32_t i = 0; i < buttons; ++i) AddInput(new INP_cl_DigitalButtonInput);
    m_ucHatCount = static_cast<uint8_t>(hats);
    // Each hat counts as four digital buttons after the real ones. With 10 buttons, 1 hat and 4
    // axes the count is 14: buttons at 0 to 9, hat directions at 10 to 13, axes at 14 to 17.
    m_ucDigitalCount = static_cast<uint8_t>(m_ucDigitalCount + 4 * hats);
    for (uint32_t i = 0; i < 4 * hats; ++i) AddInput(new INP_cl_DigitalButtonInput);
    m_ucAxisCount = static_cast<uint8_t>(axes);
    for (uint32_t i = 0; i < axes; ++i) AddInput(new INP_cl_AnalogAxisInput);
    return true;
}

void INP_cl_Device_DPC::ReadJoystick() {
    if (!HasNewState()) return;
    INP_st_JoystickState state;
    if (FAILED(m_poDevice->GetDeviceState(sizeof state, &state))) return;
    // Takes the hat directions off again: 14 - 4 * 1 = 10 real buttons.
    const uint32_t buttons = m_ucDigitalCount - 4u * m_ucHatCount;
    for (uint32_t b = 0; b < buttons && b < kJoystickButtons; ++b) SetRawValue(&state.aucButtons[b], b);
    // A hat reports hundredths of a degree, so d from 0 to 3 tests 0, 9000, 18000 and 27000. A
    // centred hat reports -1 and matches none.
    for (uint32_t h = 0; h < m_ucHatCount && h < kJoystickHats; ++h)
        for (uint32_t d = 0; d < 4; ++d) {
            // Only the four straight directions press anything; diagonals press none.
            const uint8_t raw = state.aulHats[h] == d * 9000 ? 0xFF : 0;
            SetRawValue(&raw, buttons + 4 * h + d);
        }
    for (uint32_t a = 0; a < m_ucAxisCount && a < kJoystickAxes; ++a) {
        // The low 16 bits are enough for DirectInput's default axis range of 0 to 65535.
        const uint16_t raw = static_cast<uint16_t>(static_cast<uint32_t>(state.alAxes[a]));
        SetRawValue(&raw, m_ucDigitalCount + a);
    }
}

void INP_cl_Device_DPC::ReadKeyboard() {
    // The place in this table is the input's position; the value is an index into the 256-byte key
    // state.
    static const uint8_t kButtons[16] = {0x48, 0x50, 0x4B, 0x4D, 0x1C, 0x0E, 0x2A, 0x36,
                                          0x26, 0x27, 0x25, 0x18, 0x38, 0xB8, 0x39, 0x9D};
    static const uint8_t kAxes[4][2] = {{0x1E, 0x20}, {0x1F, 0x11}, {0xCB, 0xCD}, {0xD0, 0xC8}};
    if (!HasNewState()) return;
    uint8_t keys[256];
    if (FAILED(m_poDevice->GetDeviceState(sizeof keys, keys))) return;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t raw = keys[kButtons[i]] & 0x80;
        SetRawValue(&raw, i);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        // The first key of a pair gives 0, which becomes -1; the second gives 0xFFFF, which
        // becomes 1; neither gives 0x7FFF, exactly 0. With both held the first wins.
        const uint16_t raw = (keys[kAxes[k][0]] & 0x80) ? 0 : (keys[kAxes[k][1]] & 0x80) ? 0xFFFF : 0x7FFF;
        SetRawValue(&raw, 16 + k);
    }
}

// ---- Pad port configuration ----------------------------------------------------------------

const char* const INP_k_szPadConfigFile = ".\\Kolm.ini";

namespace {

char s_szSettingsPath[512] = "";

// Decimal, low byte used; a value that is not a number reads as 0.
uint8_t LowByte(const char* text) {
    // For example, "300" gives 300 & 0xFF = 44 and "-1" gives 255.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<uint8_t>(static_cast<unsigned long>(value) & 0xFF);
}

}  // namespace

void INP_fn_vSetSettingsPath(const char* szPath) {
    // The path is copied and cut to 511 characters. Null clears it, which brings back the default
    // file.
    std::snprintf(s_szSettingsPath, sizeof s_szSettingsPath, "%s", szPath ? szPath : "");
}

const char* INP_fn_szSettingsPath() { return s_szSettingsPath[0] ? s_szSettingsPath : INP_k_szPadConfigFile; }

bool INP_fn_bReadPadConfig(INP_cl_Device_DPC* poDevice, uint32_t ulPort) {
    char device[64], remapped[64], inverted[64], key[32], value[512];
    std::snprintf(device, sizeof device, "Device Configuration on Port %u", ulPort);
    std::snprintf(remapped, sizeof remapped, "Remapped Entries on Port %u", ulPort);
    std::snprintf(inverted, sizeof inverted, "Inverted Entries on Port %u", ulPort);
    // A missing count reads as -1, so the defaults are written and read back, giving 20 entries.
    // If they cannot be written, the second read gives 0 and both tables stay empty.
    GetPrivateProfileStringA(device, "Entry_Count", "-1", value, sizeof value, INP_fn_szSettingsPath());
    long count = std::strtol(value, nullptr, 10);
    if (count == -1) {
        INP_fn_vWritePadConfig(ulPort);
        GetPrivateProfileStringA(device, "Entry_Count", "0", value, sizeof value, INP_fn_szSettingsPath());
        count = std::strtol(value, nullptr, 10);
    }
    BAS_fn_vFreeArray(&poDevice->m_stRemap);
    BAS_fn_vFreeArray(&poDevice->m_stInvert);
    // Only the low byte counts, so 256 reads as 0.
    const uint32_t entries = static_cast<uint32_t>(static_cast<unsigned long>(count) & 0xFF);
    if (entries) {
        BAS_fn_vSetCapacity(&poDevice->m_stRemap, entries);
        BAS_fn_vSetCapacity(&poDevice->m_stInvert, entries);
    }
    for (uint32_t i = 0; i < entries; ++i) {
        std::snprintf(key, sizeof key, "Entry_%u", i);
        // A missing entry reads as 255, a position beyond the inputs the setup functions create,
        // so that index has no input.
        GetPrivateProfileStringA(remapped, key, "255", value, sizeof value, INP_fn_szSettingsPath());
        const uint8_t position = LowByte(value);
        GetPrivateProfileStringA(inverted, key, "0", value, sizeof value, INP_fn_szSettingsPath());
        const uint8_t invert = LowByte(value) != 0 ? 1 : 0;
        // Both tables grow together, because one index is used for both.
        BAS_fn_ulPushValue(&poDevice->m_stRemap, &position);
        BAS_fn_ulPushValue(&poDevice->m_stInvert, &invert);
    }
    return true;
}

// The defaults give each index its own position with no inversion. Twenty entries cover the 16
// buttons and 4 axes of SetupKeyboard.
void INP_fn_vWritePadConfig(uint32_t ulPort) {
    char device[64], remapped[64], inverted[64], key[32], value[16];
    std::snprintf(device, sizeof device, "Device Configuration on Port %u", ulPort);
    std::snprintf(remapped, sizeof remapped, "Remapped Entries on Port %u", ulPort);
    std::snprintf(inverted, sizeof inverted, "Inverted Entries on Port %u", ulPort);
    WritePrivateProfileStringA(device, "Entry_Count", "20", INP_fn_szSettingsPath());
    for (uint32_t i = 0; i < 20; ++i) {
        std::snprintf(key, sizeof key, "Entry_%u", i);
        std::snprintf(value, sizeof value, "%u", i);
        WritePrivateProfileStringA(remapped, key, value, INP_fn_szSettingsPath());
        WritePrivateProfileStringA(inverted, key, "0", INP_fn_szSettingsPath());
    }
}
