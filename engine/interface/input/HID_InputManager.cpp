/*
 * Gathers DirectInput devices and XInput pads behind one set of query functions that name a device
 * by a 32-bit id. The manager owns one driver for each system; the high half of an id is the
 * driver's index and the low half the device's number inside it, counted from 1, so 0 means no
 * device. Each Update polls the drivers, which refresh their own records and may report arrivals
 * and removals back to the manager. The queries split the id, ask the driver and fall back to a
 * zero, false or empty answer when the manager, driver or device is missing.
 * HID_fn_vCreateInputManager has to run first, and device data is current only as of the last
 * Update.
 */
#include "engine/interface/input/detail/HID_InputManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/interface/input/detail/INP_DirectInput.h"

HID_cl_InputManager* HID_g_poInputManager = nullptr;

namespace {

// Pad n (1 to 4) has this GUID with its last byte 0x5B + n.
constexpr GUID kXInputPadGuid = {0xB35AB730, 0xCA08, 0x466D, {0xB5, 0xC8, 0x41, 0xCF, 0xE2, 0xD0, 0x0C, 0x5C}};

// Input order of the XInput driver's buttons.
const WORD kHidButtonBits[14] = {XINPUT_GAMEPAD_DPAD_UP,      XINPUT_GAMEPAD_DPAD_DOWN,      XINPUT_GAMEPAD_DPAD_LEFT,
                                 XINPUT_GAMEPAD_DPAD_RIGHT,   XINPUT_GAMEPAD_START,          XINPUT_GAMEPAD_BACK,
                                 XINPUT_GAMEPAD_LEFT_THUMB,   XINPUT_GAMEPAD_RIGHT_THUMB,    XINPUT_GAMEPAD_LEFT_SHOULDER,
                                 XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_A,            XINPUT_GAMEPAD_B,
                                 XINPUT_GAMEPAD_X,            XINPUT_GAMEPAD_Y};

// Carries DirectInput's C callback into the driver object passed as context. FoundInstance returns
// true to go on with the enumeration and false to end it.
BOOL EnumCallback(LPCDIDEVICEINSTANCEA pstInstance, LPVOID pvDriver) {
    return static_cast<HID_cl_Driver_DirectInput*>(pvDriver)->FoundInstance(pstInstance) ? DIENUM_CONTINUE : DIENUM_STOP;
}

// Finds the driver from the high half of an id: 0x00010002 gives index 1, whose device number is
// 2. An index past the driver count yields null, so a stale or invented id is harmless here. Id 0
// does reach driver 0, but with number 0, which no device has.
HID_cl_Driver* DriverOf(uint32_t id) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return nullptr;
    const uint32_t index = id >> 16;
    return index < manager->m_uwDriverCount ? manager->m_apoDrivers[index] : nullptr;
}

}  // namespace

// ---- The manager ---------------------------------------------------------------------------

HID_cl_InputManager::HID_cl_InputManager()
    : m_stRemoved{}, m_stArrived{}, m_apoDrivers{}, m_fTimeWithoutDevices(0.0f), m_uwDriverCount(0),
      m_uwCurrentDriver(0) {
    BAS_fn_vSetCapacity(&m_stRemoved, 16);
    BAS_fn_vSetCapacity(&m_stArrived, 16);
}

HID_cl_InputManager::~HID_cl_InputManager() {
    // ClearDrivers also empties both event lists, so it has to run before their storage is freed.
    ClearDrivers();
    BAS_fn_vFreeArray(&m_stRemoved);
    BAS_fn_vFreeArray(&m_stArrived);
}

// Called by a driver during its Update with its own device number. The manager adds the index of
// the driver being updated, so number 3 from driver 1 is stored as 0x00010003.
void HID_cl_InputManager::OnDeviceRemoved(uint32_t ulNumber) {
    const uint32_t id = static_cast<uint32_t>(m_uwCurrentDriver) << 16 | (ulNumber & 0xFFFF);
    BAS_fn_ulPushValue(&m_stRemoved, &id);
}

void HID_cl_InputManager::OnDeviceArrived(uint32_t ulNumber) {
    const uint32_t id = static_cast<uint32_t>(m_uwCurrentDriver) << 16 | (ulNumber & 0xFFFF);
    BAS_fn_ulPushValue(&m_stArrived, &id);
}

void HID_cl_InputManager::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    for (uint32_t i = 0; i < m_uwDriverCount; ++i) {
        // The pointer goes through MEM_fn_vRelocate before the virtual call on the next line uses
        // it; keep this order.
        MEM_fn_vRelocate(m_apoDrivers[i]);
        if (m_apoDrivers[i]) m_apoDrivers[i]->Relocate();
    }
    BAS_fn_vRelocateArray(&m_stRemoved);
    BAS_fn_vRelocateArray(&m_stArrived);
}

void HID_cl_InputManager::Init(HINSTANCE hInstance) {
    // Drops the drivers of an earlier Init, which would otherwise leak when the pointers are
    // overwritten.
    ClearDrivers();
    // The positions are part of every device id: 0 is DirectInput and 1 is XInput. Swapping them
    // would change the meaning of ids that callers hold.
    m_apoDrivers[0] = new HID_cl_Driver_DirectInput(hInstance);
    m_apoDrivers[1] = new HID_cl_Driver_XInput;
    m_uwDriverCount = 2;
}

void HID_cl_InputManager::ClearDrivers() {
    // Walks the whole array rather than the counted part; deleting a null entry does nothing.
    for (HID_cl_Driver*& driver : m_apoDrivers) {
        delete driver;
        driver = nullptr;
    }
    m_uwDriverCount = 0;
    BAS_fn_vClearArray(&m_stRemoved);
    BAS_fn_vClearArray(&m_stArrived);
}

void HID_cl_InputManager::Update(float fFrameTime) {
    // Arrivals and removals last for one Update only, so callers must read them before the next
    // one.
    BAS_fn_vClearArray(&m_stRemoved);
    BAS_fn_vClearArray(&m_stArrived);
    uint32_t active = 0;
    for (uint16_t i = 0; i < m_uwDriverCount; ++i) {
        // Set before the driver runs, because the event handlers build their ids from it.
        m_uwCurrentDriver = i;
        if (!m_apoDrivers[i]) continue;
        m_apoDrivers[i]->Update(fFrameTime, this);
        active += m_apoDrivers[i]->GetActiveCount();
    }
    // The time without devices grows only while no driver has an active device, and a single
    // active one resets it. HID_fn_fGetIdleTime falls back on this value.
    if (active > 0)
        m_fTimeWithoutDevices = 0.0f;
    else
        m_fTimeWithoutDevices += fFrameTime;
}

void HID_fn_vCreateInputManager(HINSTANCE hInstance) {
    if (HID_g_poInputManager) return;
    // The global is set before Init runs; until Init sets the driver count, queries find a manager
    // without drivers and give their empty answers.
    HID_g_poInputManager = new HID_cl_InputManager;
    HID_g_poInputManager->Init(hInstance);
}

void HID_fn_vDestroyInputManager() {
    delete HID_g_poInputManager;
    HID_g_poInputManager = nullptr;
}

uint32_t HID_fn_uwGetDeviceCount() {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i)
        if (manager->m_apoDrivers[i]) count += manager->m_apoDrivers[i]->GetActiveCount();
    return count;
}

// Turns a position in the joined list of all drivers' devices into an id. With two active devices
// in driver 0, position 3 skips those two and asks driver 1 for its position 1; if that is number
// 2, the id is 0x00010002. Positions shift when devices come and go, so keep the id and not the
// position.
uint32_t HID_fn_ulGetDeviceId(uint32_t ulN) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    uint32_t before = 0;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i) {
        HID_cl_Driver* driver = manager->m_apoDrivers[i];
        if (!driver) continue;
        const uint32_t count = driver->GetActiveCount();
        if (ulN < before + count) {
            const uint32_t number = driver->GetDeviceNumber(ulN - before);
            return number ? (i << 16 | (number & 0xFFFF)) : 0;
        }
        before += count;
    }
    return 0;
}

uint32_t HID_fn_ulGetDeviceClass(uint32_t ulId) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetDeviceClass(ulId & 0xFFFF) : 0;
}
uint32_t HID_fn_ulGetDeviceKind(uint32_t ulId) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetDeviceKind(ulId & 0xFFFF) : 0;
}
float HID_fn_fGetDeviceIdleTime(uint32_t ulId) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetIdleTime(ulId & 0xFFFF) : 0.0f;
}
uint32_t HID_fn_ulGetInputCount(uint32_t ulId) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetInputCount(ulId & 0xFFFF) : 0;
}
uint32_t HID_fn_ulGetInputKind(uint32_t ulId, uint32_t ulInput) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetInputKind(ulId & 0xFFFF, ulInput) : 0;
}
float HID_fn_fGetValue(uint32_t ulId, uint32_t ulInput) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d ? d->GetValue(ulId & 0xFFFF, ulInput) : 0.0f;
}
bool HID_fn_bIsPressed(uint32_t ulId, uint32_t ulInput) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d && d->IsPressed(ulId & 0xFFFF, ulInput, false);
}

const char* HID_fn_szGetDeviceGuidText(uint32_t ulId) {
    const HID_cl_Driver* d = DriverOf(ulId);
    const GUID* guid = d ? d->GetDeviceGuid(ulId & 0xFFFF) : nullptr;
    return guid ? HID_fn_szGuidToText(guid) : "";
}

// Linear search over the active devices of each driver, in driver order, so the first match wins.
// A returned id is tied to the device's current place, while the GUID text can be looked up again
// later.
uint32_t HID_fn_ulFindDeviceByGuid(const char* szText) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager || !szText) return 0;
    GUID wanted;
    HID_fn_bParseGuid(&wanted, szText);
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i) {
        const HID_cl_Driver* driver = manager->m_apoDrivers[i];
        if (!driver) continue;
        for (uint32_t n = 0; n < driver->GetActiveCount(); ++n) {
            const uint32_t number = driver->GetDeviceNumber(n);
            const GUID* guid = number ? driver->GetDeviceGuid(number) : nullptr;
            if (guid && HID_fn_bSameGuid(guid, &wanted)) return i << 16 | (number & 0xFFFF);
        }
    }
    return 0;
}

// Takes the smallest idle time of the devices, so one device in use makes the whole input count as
// in use: 12 s and 3 s give 3 s. When no device gives a time, the manager's time without devices
// stands in.
float HID_fn_fGetIdleTime() {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0.0f;
    bool found = false;
    float least = 0.0f;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i) {
        const HID_cl_Driver* driver = manager->m_apoDrivers[i];
        if (!driver) continue;
        for (uint32_t n = 0; n < driver->GetActiveCount(); ++n) {
            const float idle = driver->GetIdleTime(driver->GetDeviceNumber(n));
            // A driver answers -1 for a number without a device; let through, it would win as the
            // minimum.
            if (idle < 0.0f) continue;
            if (!found || idle < least) least = idle;
            found = true;
        }
    }
    return found ? least : manager->m_fTimeWithoutDevices;
}

// True only for the Update in which the input crosses the press threshold: up in the previous
// state and down in the current one. Calling it again before the next Update gives the same
// answer.
bool HID_fn_bJustPressed(uint32_t ulId, uint32_t ulInput) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d && !d->IsPressed(ulId & 0xFFFF, ulInput, true) && d->IsPressed(ulId & 0xFFFF, ulInput, false);
}

bool HID_fn_bJustReleased(uint32_t ulId, uint32_t ulInput) {
    const HID_cl_Driver* d = DriverOf(ulId);
    return d && d->IsPressed(ulId & 0xFFFF, ulInput, true) && !d->IsPressed(ulId & 0xFFFF, ulInput, false);
}

// Asks by fixed slot and not by position among the connected devices, as HID_fn_ulGetDeviceId
// does. The first driver that has a device in that slot answers, so a lower driver hides the same
// slot of a later one.
uint32_t HID_fn_ulGetDeviceIdOfIndex(uint32_t ulIndex) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i) {
        const HID_cl_Driver* driver = manager->m_apoDrivers[i];
        const uint32_t number = driver ? driver->GetNumberOfIndex(ulIndex) : 0;
        if (number) return i << 16 | (number & 0xFFFF);
    }
    return 0;
}

void HID_fn_vClearAllStates() {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i) {
        HID_cl_Driver* driver = manager->m_apoDrivers[i];
        if (!driver) continue;
        for (uint32_t n = 0; n < driver->GetActiveCount(); ++n) driver->ClearState(driver->GetDeviceNumber(n));
    }
}

void HID_fn_vRescanAll() {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return;
    for (uint32_t i = 0; i < manager->m_uwDriverCount; ++i)
        if (manager->m_apoDrivers[i]) manager->m_apoDrivers[i]->Scan();
}

uint32_t HID_fn_ulGetRemovedCount() { return HID_g_poInputManager ? BAS_fn_ulGetCount(&HID_g_poInputManager->m_stRemoved) : 0; }
uint32_t HID_fn_ulGetArrivedCount() { return HID_g_poInputManager ? BAS_fn_ulGetCount(&HID_g_poInputManager->m_stArrived) : 0; }
// The count is 0 without a manager, so this one comparison guards both the range and the pointer.
uint32_t HID_fn_ulGetRemoved(uint32_t ulN) {
    return ulN < HID_fn_ulGetRemovedCount() ? *BAS_fn_pGetElement(&HID_g_poInputManager->m_stRemoved, ulN) : 0;
}
uint32_t HID_fn_ulGetArrived(uint32_t ulN) {
    return ulN < HID_fn_ulGetArrivedCount() ? *BAS_fn_pGetElement(&HID_g_poInputManager->m_stArrived, ulN) : 0;
}

// ---- GUID text -----------------------------------------------------------------------------

const char* HID_fn_szGuidToText(const GUID* pstGuid) {
    // One buffer serves all calls: the next call overwrites the text, and threads share it. Copy
    // the text to keep it. The form takes 36 characters and the terminator, which fits in 40.
    static char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(pstGuid->Data1), pstGuid->Data2, pstGuid->Data3, pstGuid->Data4[0],
                  pstGuid->Data4[1], pstGuid->Data4[2], pstGuid->Data4[3], pstGuid->Data4[4], pstGuid->Data4[5],
                  pstGuid->Data4[6], pstGuid->Data4[7]);
    return text;
}

// Reads the form that HID_fn_szGuidToText writes, without braces, and returns true only when all
// 11 fields were read. Null or empty text zeroes the GUID. Text that breaks off midway still fills
// the GUID: the fields read so far are stored and the others are zero, with false returned.
bool HID_fn_bParseGuid(GUID* pstGuid, const char* szText) {
    unsigned long data1 = 0;
    // Read into full-width integers because %X stores an unsigned int; the narrowing to 16 and 8
    // bits happens below.
    unsigned data2 = 0, data3 = 0, b[8] = {};
    int read = szText ? std::sscanf(szText, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", &data1, &data2, &data3,
                                    &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7])
                      : EOF;
    if (read == EOF) {
        std::memset(pstGuid, 0, sizeof *pstGuid);
        return false;
    }
    pstGuid->Data1 = static_cast<uint32_t>(data1);
    pstGuid->Data2 = static_cast<uint16_t>(data2);
    pstGuid->Data3 = static_cast<uint16_t>(data3);
    for (int i = 0; i < 8; ++i) pstGuid->Data4[i] = static_cast<uint8_t>(b[i]);
    return read == 11;
}

bool HID_fn_bSameGuid(const GUID* pstA, const GUID* pstB) { return std::memcmp(pstA, pstB, sizeof(GUID)) == 0; }

void HID_fn_vMakeXInputGuid(GUID* pstGuid, uint8_t ucLastByte) {
    *pstGuid = kXInputPadGuid;
    pstGuid->Data4[7] = ucLastByte;
}

// Decides whether a pad counts as untouched for the idle time. The limits are inclusive and match
// the dead zones in ValueOf, so a neutral pad also reads 0 on each of its inputs and slight stick
// drift does not end the idle time.
bool HID_fn_bIsNeutral(const XINPUT_STATE* pstState) {
    const XINPUT_GAMEPAD& g = pstState->Gamepad;
    auto within = [](SHORT v, int32_t limit) { return v >= -limit && v <= limit; };
    return g.wButtons == 0 && g.bLeftTrigger <= XINPUT_GAMEPAD_TRIGGER_THRESHOLD &&
           g.bRightTrigger <= XINPUT_GAMEPAD_TRIGGER_THRESHOLD && within(g.sThumbLX, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE) &&
           within(g.sThumbLY, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE) &&
           within(g.sThumbRX, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE) &&
           within(g.sThumbRY, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
}

bool HID_fn_bIsXInputDeviceId(uint32_t ulProductId) { return INP_fn_bIsXInputDevice(ulProductId); }

// Maps a raw axis to -1 to 1 with zero inside the dead zone, measuring from the zone's edge so
// that the value does not jump there. For a trigger with maximum 255 and dead zone 30, 30 gives 0
// and 142 gives 112 / 225, about 0.5.
float INP_fn_fAxisWithDeadZone(int32_t lValue, int32_t lMaximum, int32_t lDeadZone) {
    if (lValue <= lDeadZone && lValue >= -lDeadZone) return 0.0f;
    const float range = static_cast<float>(lMaximum - lDeadZone);
    // A dead zone as large as the maximum leaves nothing to divide by, so any value outside it
    // counts as full deflection.
    if (range <= 0.0f) return lValue > 0 ? 1.0f : -1.0f;
    if (lValue > lDeadZone) return static_cast<float>(lValue - lDeadZone) / range;
    const float value = static_cast<float>(lValue + lDeadZone) / range;
    // The negative side of a 16-bit stick reaches one step further: -32768 with dead zone 7849
    // gives -24919 / 24918, just below -1.
    return value < -1.0f ? -1.0f : value;
}

// ---- The DirectInput driver ----------------------------------------------------------------

namespace {

// The drivers live on the C run-time heap but are known only to the HID
// manager on the engine heap, which leak checkers do not scan: listed here,
// a program that ends during start-up (an exit code) is not reported.
std::vector<void*>& LiveDrivers() {
    // The list itself is allocated and not destroyed, so it stays reachable while the program
    // shuts down.
    static std::vector<void*>* list = new std::vector<void*>;
    return *list;
}

}  // namespace

void* HID_cl_Driver_DirectInput::operator new(std::size_t size) {
    void* block = std::malloc(size);
    if (!block) throw std::bad_alloc();
    LiveDrivers().push_back(block);
    return block;
}
// The compiler takes the class's own pair for a mismatch with the global one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void HID_cl_Driver_DirectInput::operator delete(void* block) {
    std::vector<void*>& live = LiveDrivers();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == block) {
            // Order does not matter in this list, so the last entry fills the gap and nothing has
            // to be shifted.
            live[i] = live.back();
            live.pop_back();
            break;
        }
    std::free(block);
}
#pragma GCC diagnostic pop

// The mutex exists before Scan, which locks it. If DirectInput cannot be created, the pointer
// stays null, and Scan and Update then return at once, leaving a driver without devices.
HID_cl_Driver_DirectInput::HID_cl_Driver_DirectInput(HINSTANCE hInstance)
    : m_poDirectInput(nullptr), m_apstRecords{}, m_uwDeviceCount(0), m_uwScannedCount(0), m_uwActiveCount(0),
      m_hMutex(CreateMutexA(nullptr, FALSE, nullptr)), m_hRescanThread(nullptr), m_uwScanCounter(0), m_ucStop(0) {
    void* directInput = nullptr;
    if (SUCCEEDED(DirectInput8Create(hInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &directInput, nullptr)))
        m_poDirectInput = static_cast<IDirectInput8A*>(directInput);
    Scan();
}

HID_cl_Driver_DirectInput::~HID_cl_Driver_DirectInput() {
    // The rescan thread has to end before anything else goes, because its Scan uses the records,
    // the mutex and the DirectInput object. The release store pairs with the acquire loads in the
    // thread's loop.
    if (m_hRescanThread) {
        __atomic_store_n(&m_ucStop, uint8_t(1), __ATOMIC_RELEASE);
        WaitForSingleObject(m_hRescanThread, INFINITE);
        CloseHandle(m_hRescanThread);
    }
    for (HID_st_DirectInputRecord*& record : m_apstRecords) {
        if (!record) continue;
        if (record->m_poDevice) {
            // Each record owns its device interface, which is given up before the record's memory
            // and before the DirectInput object that created it.
            record->m_poDevice->Unacquire();
            record->m_poDevice->Release();
        }
        std::free(record);
        record = nullptr;
    }
    if (m_poDirectInput) m_poDirectInput->Release();
    m_poDirectInput = nullptr;
    if (m_hMutex) CloseHandle(m_hMutex);
}

// Body of the rescan thread: scans once at the start and then after each pause, until the stop
// flag is set. A stop request waits for a running Scan or for the rest of one nap.
DWORD HID_fn_ulRescanThread(LPVOID pvDriver) {
    auto* driver = static_cast<HID_cl_Driver_DirectInput*>(pvDriver);
    // The pause is cut into short naps so that the destructor, which sets the
    // flag and waits, does not wait out a whole pause.
    constexpr DWORD kNap = 50;
    while (!__atomic_load_n(&driver->m_ucStop, __ATOMIC_ACQUIRE)) {
        driver->Scan();
        for (DWORD slept = 0; slept < HID_k_RescanPauseMs && !__atomic_load_n(&driver->m_ucStop, __ATOMIC_ACQUIRE);
             slept += kNap)
            Sleep(kNap);
    }
    return 0;
}

// Lists the attached devices anew. EnumDevices calls FoundInstance for each device before it
// returns, and m_uwScanCounter counts the places taken. The total is published under the mutex
// only at the end, so Update does not pick up a count from the middle of a scan.
void HID_cl_Driver_DirectInput::Scan() {
    if (!m_poDirectInput) return;
    m_uwScanCounter = 0;
    m_poDirectInput->EnumDevices(DI8DEVCLASS_ALL, EnumCallback, this, DIEDFL_ATTACHEDONLY);
    WaitForSingleObject(m_hMutex, INFINITE);
    m_uwScannedCount = m_uwScanCounter;
    ReleaseMutex(m_hMutex);
}

bool HID_cl_Driver_DirectInput::FoundInstance(LPCDIDEVICEINSTANCEA pstInstance) {
    // The XInput driver handles these pads; listing them here too would show one pad as two
    // devices. Returning true skips the device and continues the enumeration.
    if (HID_fn_bIsXInputDeviceId(pstInstance->guidProduct.Data1)) return true;
    WaitForSingleObject(m_hMutex, INFINITE);
    const uint32_t scanned = m_uwScannedCount;
    ReleaseMutex(m_hMutex);
    for (uint32_t i = 0; i < scanned; ++i) {
        HID_st_DirectInputRecord* record = m_apstRecords[i];
        // A device is recognised by its instance GUID, so one found again keeps its record and its
        // open interface instead of being created anew.
        if (!record || !HID_fn_bSameGuid(&record->m_stInstance, &pstInstance->guidInstance)) continue;
        if (!record->m_ucPresent) {
            record->m_fIdleTime = 0.0f;
            record->m_ulSpare = 0;
            record->m_ucPresent = 1;
        }
        ++m_uwScanCounter;
        return true;
    }
    if (m_uwScanCounter >= HID_k_MaxDirectInputDevices) return false;
    HID_st_DirectInputRecord*& slot = m_apstRecords[m_uwScanCounter];
    // The place may hold a record of an earlier scan: it goes first.
    if (slot) {
        if (slot->m_poDevice) slot->m_poDevice->Release();
        std::free(slot);
        slot = nullptr;
    }
    auto* record = static_cast<HID_st_DirectInputRecord*>(std::malloc(sizeof(HID_st_DirectInputRecord)));
    if (!record) throw std::bad_alloc();
    // Zeroing leaves the device pointer null and the opened flag clear, which is how Update knows
    // that the device still has to be opened.
    std::memset(record, 0, sizeof *record);
    record->m_stInstance = pstInstance->guidInstance;
    record->m_ucPresent = 1;
    record->m_ucType = GET_DIDEVICE_TYPE(pstInstance->dwDevType);
    record->m_ucSubType = GET_DIDEVICE_SUBTYPE(pstInstance->dwDevType);
    slot = record;
    ++m_uwScanCounter;
    // False once the last place is filled, which ends the enumeration early; the record just made
    // is kept.
    return m_uwScanCounter < HID_k_MaxDirectInputDevices;
}

bool HID_fn_bOpenDevice(IDirectInput8A* poDirectInput, HID_st_DirectInputRecord* pstRecord) {
    pstRecord->m_ucOpened = 0;
    if (!poDirectInput) return false;
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(poDirectInput->CreateDevice(pstRecord->m_stInstance, &device, nullptr)) || !device) return false;
    // The record owns the interface from here, even when the data format is refused below, so it
    // is released together with the record.
    pstRecord->m_poDevice = device;
    // DirectInput needs a data format before a device can be acquired. Types other than mouse,
    // screen pointer and keyboard get the joystick format.
    const DIDATAFORMAT* format = &INP_k_stJoystickFormat;
    if (pstRecord->m_ucType == DI8DEVTYPE_MOUSE || pstRecord->m_ucType == DI8DEVTYPE_SCREENPOINTER)
        format = &c_dfDIMouse2;
    else if (pstRecord->m_ucType == DI8DEVTYPE_KEYBOARD)
        format = &c_dfDIKeyboard;
    if (FAILED(device->SetDataFormat(format))) return false;
    pstRecord->m_ucOpened = 1;
    return true;
}

// Opens devices that the scan has found and counts the usable ones. Neither parameter is used, so
// this driver reports no arrivals or removals to the manager.
void HID_cl_Driver_DirectInput::Update(float, HID_cl_EventHandler*) {
    if (!m_poDirectInput) return;
    m_uwActiveCount = 0;
    WaitForSingleObject(m_hMutex, INFINITE);
    // Copied under the lock, so the loop and m_uwDeviceCount use the same number even if a rescan
    // publishes a new one meanwhile.
    const uint16_t n = m_uwScannedCount;
    ReleaseMutex(m_hMutex);
    for (uint32_t i = 0; i < n; ++i) {
        HID_st_DirectInputRecord* record = m_apstRecords[i];
        if (!record || !record->m_ucPresent) continue;
        // Opening happens here and not in Scan, so a rescan thread only makes records while the
        // interfaces are created by the thread that calls Update.
        if (!record->m_poDevice) HID_fn_bOpenDevice(m_poDirectInput, record);
        if (record->m_ucOpened) ++m_uwActiveCount;
    }
    m_uwDeviceCount = n;
}

// Gives the number of the ulN-th present record, skipping gaps: with places 0 and 2 present,
// position 1 gives number 3. The result is 0 past the end.
uint32_t HID_cl_Driver_DirectInput::GetDeviceNumber(uint32_t ulN) const {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < m_uwDeviceCount; ++i) {
        if (!m_apstRecords[i] || !m_apstRecords[i]->m_ucPresent) continue;
        if (seen++ == ulN) return i + 1;
    }
    return 0;
}

// Common gate of the queries below: turns a number from 1 up into its record, or null when it is
// 0, past the count of the last Update or not present. Before the first Update no number is valid.
const HID_st_DirectInputRecord* HID_cl_Driver_DirectInput::Record(uint32_t ulNumber) const {
    if (ulNumber == 0 || ulNumber > m_uwDeviceCount) return nullptr;
    const HID_st_DirectInputRecord* record = m_apstRecords[ulNumber - 1];
    return record && record->m_ucPresent ? record : nullptr;
}

uint32_t HID_cl_Driver_DirectInput::GetDeviceClass(uint32_t ulNumber) const {
    const HID_st_DirectInputRecord* record = Record(ulNumber);
    if (!record) return HID_k_ClassOther;
    const uint8_t type = record->m_ucType;
    // DirectInput's device types run from 17 to 28. Within that range, whatever is neither a
    // pointer nor a keyboard counts as a game controller.
    if (type > 28 || type < 17) return HID_k_ClassOther;
    if (type == DI8DEVTYPE_MOUSE || type == DI8DEVTYPE_SCREENPOINTER) return HID_k_ClassPointer;
    if (type == DI8DEVTYPE_KEYBOARD) return HID_k_ClassKeyboard;
    return HID_k_ClassGameController;
}

uint32_t HID_cl_Driver_DirectInput::GetDeviceKind(uint32_t ulNumber) const {
    const HID_st_DirectInputRecord* record = Record(ulNumber);
    if (!record) return HID_k_KindOther;
    switch (record->m_ucType) {
        case DI8DEVTYPE_JOYSTICK:
        case DI8DEVTYPE_FLIGHT: return HID_k_KindJoystick;
        case DI8DEVTYPE_GAMEPAD: return HID_k_KindGamepad;
        case DI8DEVTYPE_DRIVING: return HID_k_KindWheel;
        default: return HID_k_KindOther;
    }
}

// Points into the record, so it is valid only as long as the record; copy the GUID to keep it.
const GUID* HID_cl_Driver_DirectInput::GetDeviceGuid(uint32_t ulNumber) const {
    const HID_st_DirectInputRecord* record = Record(ulNumber);
    return record ? &record->m_stInstance : nullptr;
}

float HID_cl_Driver_DirectInput::GetIdleTime(uint32_t ulNumber) const {
    const HID_st_DirectInputRecord* record = Record(ulNumber);
    return record ? record->m_fIdleTime : -1.0f;
}

// ---- The XInput driver ---------------------------------------------------------------------

HID_cl_Driver_XInput::HID_cl_Driver_XInput() : m_astPads{}, m_uwConnectedCount(0) {
    for (uint32_t i = 0; i < XUSER_MAX_COUNT; ++i) HID_fn_vMakeXInputGuid(&m_astPads[i].m_stGuid, static_cast<uint8_t>(0x5B + i + 1));
}

void HID_cl_Driver_XInput::Relocate() { MEM_fn_bBeginRelocation(this); }

// Polls each XInput slot into the older of two state buffers and then swaps them, so the current
// and the previous state are both at hand for the press and release tests. A change of the
// connected flag is reported to the handler once, with the slot number counted from 1.
void HID_cl_Driver_XInput::Update(float fFrameTime, HID_cl_EventHandler* poHandler) {
    m_uwConnectedCount = 0;
    for (uint32_t i = 0; i < XUSER_MAX_COUNT; ++i) {
        HID_st_XInputPad& pad = m_astPads[i];
        // The index is 0 or 1, and XOR with 1 gives the other buffer. It moves only after a
        // successful read, so a failed one does not make its buffer current.
        const uint32_t other = pad.m_ulCurrent ^ 1;
        if (XInputGetState(i, &pad.m_astStates[other]) == 0) {
            pad.m_ulCurrent = other;
            ++m_uwConnectedCount;
            if (pad.m_ucConnected) {
                if (HID_fn_bIsNeutral(&pad.m_astStates[other]))
                    pad.m_fIdleTime += fFrameTime;
                else
                    pad.m_fIdleTime = 0.0f;
                continue;
            }
            // A pad whose capabilities cannot be read is taken out of the count again and stays
            // unconnected, so the next Update tries it afresh.
            if (XInputGetCapabilities(i, 0, &pad.m_stCapabilities) != 0) {
                --m_uwConnectedCount;
                continue;
            }
            // Both buffers start out equal, so a button held while the pad is plugged in does not
            // count as just pressed.
            pad.m_astStates[other ^ 1] = pad.m_astStates[other];
            pad.m_fIdleTime = 0.0f;
            pad.m_ucConnected = 1;
            if (poHandler) poHandler->OnDeviceArrived(i + 1);
        } else if (pad.m_ucConnected) {
            pad.m_ucConnected = 0;
            if (poHandler) poHandler->OnDeviceRemoved(i + 1);
        }
    }
}

// Gate of the pad queries: null for a number outside the slots or for an unconnected pad, so old
// states of a removed pad cannot be read through it.
const HID_st_XInputPad* HID_cl_Driver_XInput::Pad(uint32_t ulNumber) const {
    if (ulNumber < 1 || ulNumber > XUSER_MAX_COUNT) return nullptr;
    const HID_st_XInputPad* pad = &m_astPads[ulNumber - 1];
    return pad->m_ucConnected ? pad : nullptr;
}

uint32_t HID_cl_Driver_XInput::GetDeviceNumber(uint32_t ulN) const {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < XUSER_MAX_COUNT; ++i) {
        if (!m_astPads[i].m_ucConnected) continue;
        if (seen++ == ulN) return i + 1;
    }
    return 0;
}

uint32_t HID_cl_Driver_XInput::GetDeviceClass(uint32_t ulNumber) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    if (!pad) return HID_k_ClassOther;
    if (pad->m_stCapabilities.Type == 1) return HID_k_ClassGameController;
    if (pad->m_stCapabilities.Type == 2) return HID_k_ClassKeyboard;
    return HID_k_ClassOther;
}

uint32_t HID_cl_Driver_XInput::GetDeviceKind(uint32_t ulNumber) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    if (!pad) return HID_k_KindOther;
    const uint8_t sub = pad->m_stCapabilities.SubType;
    // The kinds lie one above the XInput subtypes: subtype 1 gives 2 and subtype 5 gives 6. Other
    // subtypes have no kind of their own.
    return sub >= 1 && sub <= 5 ? sub + 1u : HID_k_KindOther;
}

const GUID* HID_cl_Driver_XInput::GetDeviceGuid(uint32_t ulNumber) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    return pad ? &pad->m_stGuid : nullptr;
}

float HID_cl_Driver_XInput::GetIdleTime(uint32_t ulNumber) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    return pad ? pad->m_fIdleTime : -1.0f;
}

// 20 inputs: 0 to 13 are buttons, 14 and 15 triggers, 16 to 19 stick axes. GetInputKind and
// ValueOf rely on the same layout, so the three have to change together.
uint32_t HID_cl_Driver_XInput::GetInputCount(uint32_t ulNumber) const { return Pad(ulNumber) ? 20 : 0; }

uint32_t HID_cl_Driver_XInput::GetInputKind(uint32_t ulNumber, uint32_t ulInput) const {
    if (!Pad(ulNumber)) return HID_k_InputNone;
    if (ulInput <= 13) return HID_k_InputButton;
    if (ulInput <= 15) return HID_k_InputTrigger;
    if (ulInput <= 19) return HID_k_InputAxis;
    return HID_k_InputNone;
}

// Buttons give 0 or 1, triggers 0 to 1 and stick axes -1 to 1. The left and right sticks have
// different dead zones, so the same raw value can read differently on each.
float HID_cl_Driver_XInput::ValueOf(const XINPUT_GAMEPAD& g, uint32_t ulInput) const {
    if (ulInput <= 13) return (g.wButtons & kHidButtonBits[ulInput]) ? 1.0f : 0.0f;
    switch (ulInput) {
        case 14: return INP_fn_fAxisWithDeadZone(g.bLeftTrigger, 255, XINPUT_GAMEPAD_TRIGGER_THRESHOLD);
        case 15: return INP_fn_fAxisWithDeadZone(g.bRightTrigger, 255, XINPUT_GAMEPAD_TRIGGER_THRESHOLD);
        case 16: return INP_fn_fAxisWithDeadZone(g.sThumbLX, 32767, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE);
        case 17: return INP_fn_fAxisWithDeadZone(g.sThumbLY, 32767, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE);
        case 18: return INP_fn_fAxisWithDeadZone(g.sThumbRX, 32767, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
        case 19: return INP_fn_fAxisWithDeadZone(g.sThumbRY, 32767, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
        default: return 0.0f;
    }
}

float HID_cl_Driver_XInput::GetValue(uint32_t ulNumber, uint32_t ulInput) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    return pad ? ValueOf(pad->m_astStates[pad->m_ulCurrent].Gamepad, ulInput) : 0.0f;
}

bool HID_cl_Driver_XInput::IsPressed(uint32_t ulNumber, uint32_t ulInput, bool bPrevious) const {
    const HID_st_XInputPad* pad = Pad(ulNumber);
    if (!pad) return false;
    const uint32_t which = bPrevious ? pad->m_ulCurrent ^ 1 : pad->m_ulCurrent;
    float value = ValueOf(pad->m_astStates[which].Gamepad, ulInput);
    // The sign is dropped, so a stick pushed either way counts as pressed. The threshold applies
    // after the dead zone: a trigger at 199 gives 169 / 225, about 0.751, and is pressed, while
    // 198 is not.
    return (value < 0.0f ? -value : value) >= 0.75f;
}

// Slots are fixed: with only the third pad connected, index 2 gives number 3 and index 0 gives 0.
uint32_t HID_cl_Driver_XInput::GetNumberOfIndex(uint32_t ulIndex) const {
    return ulIndex < XUSER_MAX_COUNT && m_astPads[ulIndex].m_ucConnected ? ulIndex + 1 : 0;
}

// Clears both buffers, so a held button does not show up as just released. If it is still held at
// the next Update, it reads as just pressed. The range is checked directly and not through Pad, so
// an unconnected pad can be cleared too.
void HID_cl_Driver_XInput::ClearState(uint32_t ulNumber) {
    if (ulNumber < 1 || ulNumber > XUSER_MAX_COUNT) return;
    std::memset(m_astPads[ulNumber - 1].m_astStates, 0, sizeof m_astPads[ulNumber - 1].m_astStates);
}
