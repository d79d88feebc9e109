/*
 * Keeps the devices on numbered ports, gathers input events into lists and answers questions about
 * single inputs. The top manager owns an XInput and a DirectInput sub-manager, which have ports of
 * their own; the top ports are the ones that queries and events use. A frame clears the lists,
 * updates both sub-managers and then checks for idleness, in that order. The free functions reach
 * the manager through INP_g_poInputManager, which is null before the start and after the stop,
 * when queries answer with null, zero or false.
 */
#include "engine/interface/input/detail/INP_InputManager.h"

#include <cmath>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/detail/INP_DirectInput.h"
#include "engine/interface/input/detail/INP_ForceFeedback.h"
#include "engine/interface/input/detail/INP_Keyboard.h"
#include "engine/interface/input/detail/INP_Services.h"
#include "engine/interface/input/detail/INP_XInput.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

INP_cl_InputManager_PC* INP_g_poInputManager = nullptr;
uint8_t INP_g_ucUIPad = 0;
extern constexpr INP_st_ApplicationServices INP_k_stDefaultApplicationServices = {INP_APPLICATION_SERVICES(ENG_SERVICE_DEFAULT, INP_st_ApplicationServices)};
// Initialised at compile time, so the table is already filled when other static objects are
// constructed.
constinit INP_st_ApplicationServices INP_g_stApplicationServices = INP_k_stDefaultApplicationServices;

HWND INP_fn_hApplicationWindow() {
    return INP_g_stApplicationServices.m_pfnApplicationWindow();
}

// ---- The base manager ----------------------------------------------------------------------

INP_cl_InputManager::INP_cl_InputManager() : m_apoPorts{}, m_astEvents{}, m_fIdleStart(-1.0f), m_ucIdleFlag(0) {
    // Room for the limit is reserved up front. Only the first list may grow past it, because
    // PostEvent does not limit that one.
    for (BAS_st_Array<uint32_t>& list : m_astEvents) BAS_fn_vSetCapacity(&list, INP_k_EventListLimit);
}

INP_cl_InputManager::~INP_cl_InputManager() {
    for (INP_cl_Device*& port : m_apoPorts) {
        // Off the port first: a device's destructor looks for itself on the ports.
        INP_cl_Device* device = port;
        port = nullptr;
        delete device;
    }
    for (BAS_st_Array<uint32_t>& list : m_astEvents) BAS_fn_vFreeArray(&list);
}

// Empties the ports without deleting, for devices that something else owns; the destructor deletes
// whatever is still on a port.
void INP_cl_InputManager::ForgetPorts() {
    for (INP_cl_Device*& port : m_apoPorts) port = nullptr;
}

void INP_cl_InputManager::RelocateManagerFields() {
    for (INP_cl_Device*& port : m_apoPorts) {
        // The pointer is repaired before it is tested and followed, since the call on the device
        // goes through it.
        MEM_fn_vRelocate(port);
        if (port && MEM_fn_bShouldFollow(port)) port->Relocate();
    }
    for (BAS_st_Array<uint32_t>& list : m_astEvents) BAS_fn_vRelocateArray(&list);
}

void INP_cl_InputManager::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateManagerFields();
}

// A port out of range is ignored. A device already on the port is replaced, not deleted, so its
// owner must have taken it first.
void INP_cl_InputManager::SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort) {
    if (ucPort < INP_k_PortCount) m_apoPorts[ucPort] = poDevice;
}

// The caller becomes the owner: with the port emptied, the destructor no longer reaches the
// device.
INP_cl_Device* INP_cl_InputManager::TakePortDevice(uint8_t ucPort) {
    if (ucPort >= INP_k_PortCount) return nullptr;
    INP_cl_Device* device = m_apoPorts[ucPort];
    m_apoPorts[ucPort] = nullptr;
    return device;
}

// Null matches no port, although empty ports hold null; otherwise a search for no device would
// find the first free port.
uint8_t INP_cl_InputManager::FindPort(const INP_cl_Device* poDevice) const {
    for (uint8_t port = 0; port < INP_k_PortCount; ++port)
        if (poDevice && m_apoPorts[port] == poDevice) return port;
    return INP_k_NoPort;
}

uint8_t INP_cl_InputManager::FirstUsedPort() const {
    for (uint8_t port = 0; port < INP_k_PortCount; ++port)
        if (m_apoPorts[port]) return port;
    return INP_k_NoPort;
}

// Gives the list number plus one, or 0 for an event to be dropped. The word holds the input in
// bits 0 to 7 and the port in bits 8 to 15, so 0x0103 in the low half means port 1, input 3. The
// list flags are tested first, so a flagged event needs no device or input behind it.
uint32_t INP_cl_InputManager::ClassifyEvent(uint32_t ulWord) const {
    if (ulWord & INP_k_EventToList0) return 1;
    if (ulWord & INP_k_EventToList3) return 4;
    const INP_cl_Device* device = GetPortDevice((ulWord >> 8) & 0xFF);
    if (!device) return 0;
    const INP_cl_Input* input = device->GetInput(ulWord & 0xFF);
    if (!input) return 0;
    switch (input->m_ucKind) {
        case INP_k_AnalogButton:
        case INP_k_DigitalButton: return 2;
        case INP_k_AnalogAxis: return 3;
        default: return 0;
    }
}

void INP_cl_InputManager::PostEvent(uint32_t ulWord) {
    const uint32_t kind = ClassifyEvent(ulWord);
    if (kind == 0) return;
    BAS_st_Array<uint32_t>* list = &m_astEvents[kind - 1];
    const bool limited = kind != 1;
    if (!(ulWord & INP_k_EventPriority)) {
        // A full list drops the newest ordinary event and keeps the older ones.
        if (limited && BAS_fn_ulGetCount(list) >= INP_k_EventListLimit) return;
        BAS_fn_ulPushValue(list, &ulWord);
        return;
    }
    // A priority event gets in even when the list is full: the last entry is cut off to make room,
    // and the rest move up one place. Of two priority events, the later one stands in front.
    if (limited && BAS_fn_ulGetCount(list) >= INP_k_EventListLimit) BAS_fn_vSetCount(list, INP_k_EventListLimit - 1);
    const uint32_t count = BAS_fn_ulGetCount(list);
    if (count == 0) {
        BAS_fn_ulPushValue(list, &ulWord);
        return;
    }
    BAS_fn_vMoveElements(list, 1, 0, count);
    *BAS_fn_pGetElement(list, 0) = ulWord;
}

// Kinds count from 1, as ClassifyEvent returns them, while GetInput takes a list counted from 0:
// the events counted for kind 2 are read from list 1.
uint32_t INP_cl_InputManager::GetInputCount(uint32_t ulKind) const {
    if (ulKind < 1 || ulKind > INP_k_EventListCount) return 0;
    return BAS_fn_ulGetCount(&m_astEvents[ulKind - 1]);
}

uint32_t INP_cl_InputManager::GetInput(uint32_t ulIndex, uint32_t ulList) const {
    if (ulList >= INP_k_EventListCount) return 0;
    const BAS_st_Array<uint32_t>* list = &m_astEvents[ulList];
    return ulIndex < BAS_fn_ulGetCount(list) ? *BAS_fn_pGetElement(list, ulIndex) : 0;
}

void INP_cl_InputManager::ClearEvents() {
    for (BAS_st_Array<uint32_t>& list : m_astEvents) BAS_fn_vClearArray(&list);
}

// Reading clears the flag, so one idle period is reported to one caller only.
bool INP_cl_InputManager::TakeIdleFlag() {
    const bool flag = m_ucIdleFlag != 0;
    m_ucIdleFlag = 0;
    return flag;
}

// ---- The top manager -----------------------------------------------------------------------

INP_cl_InputManager_PC::INP_cl_InputManager_PC(HINSTANCE hInstance)
    : m_poXInput(new INP_cl_InputManager_XPC), m_poDirectInput(new INP_cl_InputManager_DPC) {
    void* directInput = nullptr;
    // A failure here is not fatal: both sub-managers exist already, and the manager goes on
    // without a DirectInput object.
    if (SUCCEEDED(DirectInput8Create(hInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &directInput, nullptr)))
        m_poDirectInput->m_poDirectInput = static_cast<IDirectInput8A*>(directInput);
}

INP_cl_InputManager_PC::~INP_cl_InputManager_PC() {
    // No mouse feeds a device any more: the devices go in port order.
    if (m_poDirectInput)
        for (INP_cl_Device* device : m_poDirectInput->m_apoPorts)
            if (INP_fn_bIsMouseDevice(device)) static_cast<INP_cl_MouseDevice*>(device)->Unlink();
    INP_cl_InputManager* subs[] = {m_poXInput, m_poDirectInput};
    for (INP_cl_InputManager* sub : subs) {
        if (!sub) continue;
        // A device that found no top port lives only on its sub-manager's
        // port; nothing else would delete it.
        for (INP_cl_Device*& port : sub->m_apoPorts) {
            // A device that is also on a top port is left alone here, because the base destructor
            // deletes it after this body has run.
            if (port && FindPort(port) == INP_k_NoPort) {
                INP_cl_Device* device = port;
                port = nullptr;
                delete device;
            }
        }
        // The sub-managers must not delete what the top ports still hold. Without this, their
        // destructors would delete those devices and the base destructor would delete them again.
        for (INP_cl_Device*& port : sub->m_apoPorts) port = nullptr;
    }
    delete m_poXInput;
    m_poXInput = nullptr;
    delete m_poDirectInput;
    m_poDirectInput = nullptr;
}

void INP_cl_InputManager_PC::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_poXInput);
    if (m_poXInput && MEM_fn_bShouldFollow(m_poXInput)) m_poXInput->Relocate();
    MEM_fn_vRelocate(m_poDirectInput);
    if (m_poDirectInput && MEM_fn_bShouldFollow(m_poDirectInput)) m_poDirectInput->Relocate();
    // Calls the shared part rather than the base Relocate, which would begin the relocation of
    // this same object a second time.
    RelocateManagerFields();
}

void INP_cl_InputManager_PC::Update(float fFrameTime) {
    if (!m_poDirectInput || !m_poXInput) return;
    m_poDirectInput->Update(fFrameTime);
    m_poXInput->Update(fFrameTime);
}

// ---- Start, frame and stop -----------------------------------------------------------------

void INP_fn_vStartInput(HINSTANCE hInstance) {
    if (INP_g_poInputManager) return;
    // The global is set only after the constructor returns, so code run from the constructor still
    // finds it null.
    INP_g_poInputManager = new INP_cl_InputManager_PC(hInstance);
}

void INP_fn_vStopInput() {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    // Cleared first: the devices being deleted look for the manager.
    INP_g_poInputManager = nullptr;
    delete manager;
}

INP_cl_InputManager_PC* INP_fn_poGetInputManager() { return INP_g_poInputManager; }

// The lists are cleared first so that they hold only this frame's events, and idleness is checked
// last so that it sees the values just read.
void INP_fn_vUpdateFrame(float fFrameTime) {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    manager->ClearEvents();
    manager->Update(fFrameTime);
    INP_fn_vUpdateIdle(manager);
}

void INP_fn_vInputFrameStep() {
    float dt = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    // A long stall counts as one step of at most this length, so the inputs do not age by the
    // whole pause.
    if (dt > TIM_k_MaxFrameDelta) dt = TIM_k_MaxFrameDelta;
    INP_fn_vUpdateFrame(dt);
}

namespace {

const INP_cl_Input* PortInput(const INP_cl_InputManager* manager, uint32_t port, uint32_t input) {
    if (!manager) return nullptr;
    const INP_cl_Device* device = manager->GetPortDevice(port);
    return device ? device->GetInput(input) : nullptr;
}

// A time of zero means the value changed since the last AdvanceTime. For an axis any change to a
// value beyond 0.01 counts, not only leaving the centre: going from 0.5 to 0.6 is a press too.
bool JustPressed(const INP_cl_Input* input) {
    if (!input || input->m_fTime != 0.0f) return false;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: return std::fabs(static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue) > 0.01f;
        case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue != 0;
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue == 1;
        default: return false;
    }
}

bool IsDown(const INP_cl_Input* input) {
    if (!input) return false;
    switch (input->m_ucKind) {
        // Holding needs a wider swing than JustPressed asks for, so a stick resting at 0.1 is not
        // down.
        case INP_k_AnalogAxis: return std::fabs(static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue) > 0.2f;
        case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue != 0;
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue == 1;
        default: return false;
    }
}

}  // namespace

void INP_fn_vUpdateIdle(INP_cl_InputManager* poManager) {
    if (!poManager) return;
    const float now = TIM_g_pstTimer ? static_cast<float>(TIM_g_pstTimer->m_dGameTime) : 0.0f;
    // The constructor's -1 means the idle clock has not started; it starts with the first check
    // rather than at time 0.
    if (poManager->m_fIdleStart == -1.0f) poManager->m_fIdleStart = now;
    // Only the first used port counts: the player is the one on it.
    const uint8_t port = poManager->FirstUsedPort();
    for (uint32_t input = 0; input < 20; ++input) {
        const INP_cl_Input* in = PortInput(poManager, port, input);
        // Inputs 0 to 15 count only when newly pressed, so a button held down does not put off
        // idleness. Inputs 16 to 19, the axes on a keyboard or mouse device, count for as long as
        // they are held over.
        if (input < 16 ? JustPressed(in) : IsDown(in)) {
            poManager->m_fIdleStart = now;
            return;
        }
    }
    if (now - poManager->m_fIdleStart > INP_k_IdleSeconds) {
        poManager->m_ucIdleFlag = 1;
        // Restarting the clock here makes the flag come up again after another full idle period,
        // not on every following frame.
        poManager->m_fIdleStart = now;
    }
}

void INP_fn_vActivate(bool bActive) {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    // DirectInput takes foreground devices away by itself when the window loses focus, so only the
    // return needs a call; XInput is told both ways.
    if (bActive && manager->m_poDirectInput) manager->m_poDirectInput->Reacquire();
    INP_fn_vEnableXInput(bActive);
}

// Only leaves a mark on each sub-manager; no device is looked for during this call.
void INP_fn_vRequestRescan() {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    if (manager->m_poDirectInput) manager->m_poDirectInput->m_ucRescan = 1;
    if (manager->m_poXInput) manager->m_poXInput->m_ucRescan = 1;
}

void INP_fn_vStopAllForceFeedback() {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    for (INP_cl_Device* device : manager->m_apoPorts)
        if (device && device->m_poForceFeedback) device->m_poForceFeedback->StopEffect(INP_k_AllEffects, 0.0f);
}

// ---- Ports ---------------------------------------------------------------------------------

uint8_t INP_fn_ucPlaceDevice(INP_cl_InputManager* poTop, INP_cl_Device* poDevice, uint8_t ucPreferred) {
    if (!poTop || !poDevice) return INP_k_PlacementFailed;
    INP_cl_Device** ports = poTop->m_apoPorts;
    // A preferred port that is out of range counts as no preference. A pad whose preferred port is
    // free stays there and moves nobody.
    if (ucPreferred < INP_k_PortCount && !ports[ucPreferred]) {
        ports[ucPreferred] = poDevice;
        return ucPreferred;
    }
    uint8_t free = 0;
    while (free < INP_k_PortCount && ports[free]) ++free;
    if (free == INP_k_PortCount) return INP_k_PlacementFailed;
    if (poDevice->IsXInputPad()) {
        // Runs downwards so that no device is overwritten before it has moved. With a keyboard on
        // port 0, a mouse on 1 and port 2 free, the pad takes 0, the keyboard goes to 1 and the
        // mouse to 2.
        for (uint8_t port = free; port > 0; --port) ports[port] = ports[port - 1];
        ports[0] = poDevice;
        return 0;
    }
    ports[free] = poDevice;
    return free;
}

// Only takes the device off its port; deleting it is left to the caller. A pad leaving port 0
// moves the others down one, which undoes the shift made when it was placed. In other cases the
// port is left empty and the other devices keep their numbers.
void INP_fn_vRemoveDevice(INP_cl_InputManager* poTop, INP_cl_Device* poDevice) {
    if (!poTop || !poDevice) return;
    const uint8_t port = poTop->FindPort(poDevice);
    if (port == INP_k_NoPort) return;
    INP_cl_Device** ports = poTop->m_apoPorts;
    if (port == 0 && poDevice->IsXInputPad()) {
        for (uint32_t p = 0; p + 1 < INP_k_PortCount; ++p) ports[p] = ports[p + 1];
        ports[INP_k_PortCount - 1] = nullptr;
        return;
    }
    ports[port] = nullptr;
}

INP_cl_ForceFeedback* INP_fn_poGetPortForceFeedback(uint32_t ulPort) {
    if (!INP_g_poInputManager) return nullptr;
    INP_cl_Device* device = INP_g_poInputManager->GetPortDevice(ulPort);
    return device ? device->m_poForceFeedback : nullptr;
}

// ---- Events --------------------------------------------------------------------------------

void INP_fn_vPostInputEvent(INP_cl_InputManager* poManager, uint32_t ulCode, const INP_cl_Input* poInput) {
    if (!poManager || !poInput) return;
    // If the device is on no top port, the loop ends at INP_k_PortCount, a number that belongs to
    // no port.
    uint32_t port = 0;
    while (port < INP_k_PortCount && poManager->m_apoPorts[port] != poInput->m_poDevice) ++port;
    poManager->PostEvent(ulCode << 16 | port << 8 | poInput->m_ucIndex);
}

void INP_fn_vPostPortEvent(INP_cl_InputManager* poManager, uint32_t ulCode, uint32_t ulPort) {
    if (!poManager) return;
    // The input byte stays 0, so without a list flag the event is sorted by the kind of the port's
    // input 0.
    poManager->PostEvent(ulCode << 16 | (ulPort & 0xFF) << 8);
}

// ---- Queries -------------------------------------------------------------------------------

bool INP_fn_bJustPressed(uint32_t ulPort, uint32_t ulInput) {
    return JustPressed(PortInput(INP_g_poInputManager, ulPort, ulInput));
}

// A release needs a fresh change as well as a zero value, so an input that has long been at rest
// does not count.
bool INP_fn_bJustReleased(uint32_t ulPort, uint32_t ulInput) {
    const INP_cl_Input* input = PortInput(INP_g_poInputManager, ulPort, ulInput);
    if (!input || input->m_fTime != 0.0f) return false;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: return static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue == 0.0f;
        case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue == 0;
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue == 0;
        default: return false;
    }
}

bool INP_fn_bIsDown(uint32_t ulPort, uint32_t ulInput) { return IsDown(PortInput(INP_g_poInputManager, ulPort, ulInput)); }

uint8_t INP_fn_ucGetByteValue(uint32_t ulPort, uint32_t ulInput) {
    const INP_cl_Input* input = PortInput(INP_g_poInputManager, ulPort, ulInput);
    if (!input) return 0;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: {
            // Moves -1 to 1 onto 0 to 256 with the centre at 128: 0.5 gives 192, and 1.0 gives
            // 256, which the next line cuts to 255.
            float v = (static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue + 1.0f) * 128.0f;
            if (v >= 0.0f && v > 255.0f) v = 255.0f;
            if (!(v > -2147483520.0f)) v = 0.0f;   // NaN or far below: no undefined conversion
            return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
        }
        case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue;
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue ? 128 : 0;
        default: return 0;
    }
}

// Axes give -1 to 1 with their sign, while both kinds of button give 0 to 1, so callers can treat
// a digital button as a fully pressed analogue one.
float INP_fn_fGetValue(uint32_t ulPort, uint32_t ulInput) {
    const INP_cl_Input* input = PortInput(INP_g_poInputManager, ulPort, ulInput);
    if (!input) return 0.0f;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: return static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue;
        case INP_k_AnalogButton:
            return static_cast<float>(static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue) * (1.0f / 255.0f);
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}
