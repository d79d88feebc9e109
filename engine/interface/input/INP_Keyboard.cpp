/*
 * Makes a keyboard and a mouse act as a pad with sixteen buttons and four axes. Control and key
 * names from the settings file are turned into codes and kept in global maps, which the device
 * constructors fill and Poll reads. The keyboard sets its own inputs, while the mouse sends its
 * readings to the first device on the top ports that is not an XInput pad. A keyboard and a mouse
 * linked this way point at each other, and each clears the other's pointer when it goes.
 */
#include "engine/interface/input/detail/INP_Keyboard.h"

#include <cstdio>
#include <cstring>

#include "engine/interface/input/detail/INP_DirectInput.h"
#include "engine/interface/input/detail/INP_Services.h"
#include "platform/input/dinput.h"
#include "platform/kernel/kernel_api.h"

// The position is the control number used by the maps. 0 to 15 are buttons; 16 to 23 are pairs of
// directions, and the pair starting at 16 + 2k drives input 16 + k. The names are also the entry
// names in the settings file, so a renamed control no longer finds its saved binding.
const char* const INP_k_PadControlNames[INP_k_PadControlCount] = {
    "DPad_Up", "DPad_Down", "DPad_Left", "DPad_Right", "Start", "Back", "LeftThumb", "RightThumb",
    "A", "B", "X", "Y", "LeftTrigger", "RightTrigger", "LeftShoulder", "RightShoulder",
    "LeftJoyLeft", "LeftJoyRight", "LeftJoyDown", "LeftJoyUp", "RightJoyLeft", "RightJoyRight", "RightJoyDown", "RightJoyUp"};

// The position is the mouse code. Buttons start at 4, which is why the mapping functions add and
// subtract 4, and the empty name at 0 keeps that code free.
const char* const INP_k_MouseNames[INP_k_MouseNameCount] = {
    "", "Mouse_XAxis", "Mouse_YAxis", "Mouse_ZAxis", "Mouse_B0", "Mouse_B1",
    "Mouse_B2", "Mouse_B3", "Mouse_B4", "Mouse_B5", "Mouse_B6", "Mouse_B7"};

// A control without an entry in the file is stored as -2, which Poll takes as not bound.
int32_t INP_g_alKeyboardMap[INP_k_PadControlCount] = {};
int32_t INP_g_alKeyboardMapAlt[INP_k_PadControlCount] = {};
int32_t INP_g_alMouseMap[INP_k_PadControlCount] = {};
uint8_t INP_g_ucMouseSensitivity = 0;

namespace {

// Key codes 0 to 83 in code order.
const char* const kLowKeyNames[84] = {
    "", "Escape", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Minus", "Equals", "Back", "Tab", "Q", "W", "E",
    "R", "T", "Y", "U", "I", "O", "P", "LeftBracket", "RightBracket", "Return", "LeftControl", "A", "S", "D", "F",
    "G", "H", "J", "K", "L", "SemiColon", "Apostrophe", "Grave", "LeftShift", "Backslash", "Z", "X", "C", "V", "B",
    "N", "M", "Comma", "Period", "Slash", "RightShift", "Multiply", "LeftAlt", "Space", "Capital", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLock", "Scroll", "Num7", "Num8", "Num9", "Subtract", "Num4",
    "Num5", "Num6", "Add", "Num1", "Num2", "Num3", "Num0", "Decimal"};

struct KeyName {
    uint8_t code;
    const char* name;
};
// The named codes above 83.
const KeyName kHighKeyNames[22] = {
    {0x57, "F11"},   {0x58, "F12"},      {0x8D, "NumEquals"}, {0x9C, "NumEnter"}, {0x9D, "RightControl"},
    {0xB3, "NumComma"}, {0xB5, "Divide"}, {0xB8, "RightAlt"}, {0xC5, "Pause"},    {0xC7, "Home"},
    {0xC8, "Up"},    {0xC9, "PageUp"},   {0xCB, "Left"},      {0xCD, "Right"},    {0xCF, "End"},
    {0xD0, "Down"},  {0xD1, "PageDown"}, {0xD2, "Insert"},    {0xD3, "Delete"},   {0xDB, "LeftWin"},
    {0xDC, "RightWin"}, {0xDD, "AppMenu"}};

struct Binding {
    const char* control;
    const char* name;
};
// The order is free because entries are written by name. All 24 controls appear, so writing this
// table leaves none of them without a key.
const Binding kKeyboardDefaults[24] = {
    {"DPad_Up", "Num8"},          {"DPad_Down", "Num2"},         {"DPad_Left", "Num4"},
    {"DPad_Right", "Num6"},       {"Start", "Return"},           {"Back", "Back"},
    {"LeftThumb", "LeftShift"},   {"RightThumb", "RightShift"},  {"A", "L"},
    {"B", "M"},                   {"X", "K"},                    {"Y", "O"},
    {"LeftTrigger", "LeftAlt"},   {"RightTrigger", "RightAlt"},  {"LeftShoulder", "Space"},
    {"RightShoulder", "RightControl"}, {"LeftJoyLeft", "A"},     {"LeftJoyRight", "D"},
    {"LeftJoyUp", "W"},           {"LeftJoyDown", "S"},          {"RightJoyLeft", "Left"},
    {"RightJoyRight", "Right"},   {"RightJoyUp", "Up"},          {"RightJoyDown", "Down"}};
// Only five controls are named; the others stay without an entry unless the file gives them one,
// and ReadKey then returns -2 for them.
const Binding kMouseDefaults[5] = {{"RightThumb", "Mouse_B2"},
                                   {"RightJoyLeft", "Mouse_XAxis"},
                                   {"RightJoyRight", "Mouse_XAxis"},
                                   {"RightJoyUp", "Mouse_YAxis"},
                                   {"RightJoyDown", "Mouse_YAxis"}};

constexpr const char* kKeySection = "KeyConfig";

// The settings file the program named, else the current folder, a backslash
// and "Kolm.ini" (the current folder alone when its path does not fit 256
// characters).
void KeyConfigFile(char (&path)[512]) {
    // Compares addresses, not text: the built-in path is recognised by being the same pointer.
    if (INP_fn_szSettingsPath() != INP_k_szPadConfigFile) {
        std::snprintf(path, sizeof path, "%s", INP_fn_szSettingsPath());
        return;
    }
    char folder[257];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // The call returns 0 on failure and the needed size when the buffer is too small. The path
    // then becomes ".\Kolm.ini"; a bare file name would make the profile functions look in the
    // Windows folder instead.
    if (length == 0 || length >= sizeof folder) std::strcpy(folder, ".");
    std::snprintf(path, sizeof path, "%s\\Kolm.ini", folder);
}

// Entries already in the file are replaced, not kept.
void WriteBindings(const Binding* bindings, size_t count) {
    char path[512];
    KeyConfigFile(path);
    for (size_t i = 0; i < count; ++i) WritePrivateProfileStringA(kKeySection, bindings[i].control, bindings[i].name, path);
}

// Reads a control's entry; an empty one writes the defaults and takes what
// they gave it, so that a first run binds every control at once. Within one
// pass over the controls the defaults are written once: writing them again
// would change nothing in the file.
int32_t ReadKey(const char* control, void (*writeDefaults)(), int32_t (*find)(const char*), bool* wrote) {
    char path[512], value[256];
    KeyConfigFile(path);
    GetPrivateProfileStringA(kKeySection, control, nullptr, value, sizeof value, path);
    if (value[0] == 0) {
        // -2 means the control has no entry, while -1 from the search means the entry names an
        // unknown key. The callers that fill the maps treat the two differently.
        if (wrote && *wrote) return -2;
        writeDefaults();
        if (wrote) *wrote = true;
        GetPrivateProfileStringA(kKeySection, control, nullptr, value, sizeof value, path);
        if (value[0] == 0) return -2;
    }
    return find(value);
}

}  // namespace

// Unknown codes give an empty string rather than null, so the result can be used as text without a
// test.
const char* INP_fn_szGetKeyName(uint32_t ulCode) {
    if (ulCode < 84) return kLowKeyNames[ulCode];
    for (const KeyName& k : kHighKeyNames)
        if (k.code == ulCode) return k.name;
    return "";
}

// The match is exact, including case: "Return" gives 28 and "return" gives -1. The search starts
// at 1 because code 0 has no name.
int32_t INP_fn_lFindKeyCode(const char* szName) {
    if (!szName || !*szName) return -1;
    for (int32_t code = 1; code < 84; ++code)
        if (std::strcmp(kLowKeyNames[code], szName) == 0) return code;
    for (const KeyName& k : kHighKeyNames)
        if (std::strcmp(k.name, szName) == 0) return k.code;
    return -1;
}

int32_t INP_fn_lFindMouseCode(const char* szName) {
    if (!szName || !*szName) return -1;
    for (int32_t code = 1; code < static_cast<int32_t>(INP_k_MouseNameCount); ++code)
        if (std::strcmp(INP_k_MouseNames[code], szName) == 0) return code;
    return -1;
}

void INP_fn_vWriteKeyboardKeyConfig() { WriteBindings(kKeyboardDefaults, 24); }
void INP_fn_vWriteMouseKeyConfig() { WriteBindings(kMouseDefaults, 5); }

// Reads one binding from the file and leaves the map alone. With no flag to share between calls,
// each call that finds an empty entry writes the defaults.
int32_t INP_fn_lReadKeyboardKey(const char* szControl) {
    return ReadKey(szControl, INP_fn_vWriteKeyboardKeyConfig, INP_fn_lFindKeyCode, nullptr);
}

int32_t INP_fn_lReadMouseKey(const char* szControl) {
    return ReadKey(szControl, INP_fn_vWriteMouseKeyConfig, INP_fn_lFindMouseCode, nullptr);
}

void INP_fn_vReadKeyboardKeyConfig() {
    bool wrote = false;
    for (uint32_t i = 0; i < INP_k_PadControlCount; ++i) {
        const int32_t code =
            ReadKey(INP_k_PadControlNames[i], INP_fn_vWriteKeyboardKeyConfig, INP_fn_lFindKeyCode, &wrote);
        // An unknown key name leaves the earlier binding in place, while -2 is stored and unbinds
        // the control.
        if (code != -1) INP_g_alKeyboardMap[i] = code;
    }
}

void INP_fn_vReadMouseKeyConfig() {
    bool wrote = false;
    for (uint32_t i = 0; i < INP_k_PadControlCount; ++i) {
        const int32_t code = ReadKey(INP_k_PadControlNames[i], INP_fn_vWriteMouseKeyConfig, INP_fn_lFindMouseCode, &wrote);
        if (code != -1) INP_g_alMouseMap[i] = code;
    }
}

// Table 1 is the map that Poll reads; any other number selects the alternative one. The change is
// made in memory only, so the settings file keeps its old entry.
uint32_t INP_fn_bSetKeyboardMapping(uint32_t ulControl, int32_t lCode, uint32_t ulTable) {
    if (ulControl >= INP_k_PadControlCount) return 0;
    (ulTable == 1 ? INP_g_alKeyboardMap : INP_g_alKeyboardMapAlt)[ulControl] = lCode;
    return 3;
}

int32_t INP_fn_bGetKeyboardMapping(uint32_t ulControl, uint32_t ulTable) {
    if (ulControl >= INP_k_PadControlCount) return 0;
    return (ulTable == 1 ? INP_g_alKeyboardMap : INP_g_alKeyboardMapAlt)[ulControl];
}

uint32_t INP_fn_bSetMouseMapping(uint32_t ulControl, int32_t lButton) {
    if (ulControl >= INP_k_PadControlCount) return 0;
    // Buttons count from 0 here but from 4 in the map: button 2 is stored as 6, the code of
    // Mouse_B2.
    INP_g_alMouseMap[ulControl] = lButton + 4;
    return 3;
}

int32_t INP_fn_bGetMouseMapping(uint32_t ulControl) {
    if (ulControl >= INP_k_PadControlCount) return 0;
    // A negative result means that no button is bound: an unbound control, stored as -2, gives -6.
    // A control out of range gives 0, the same answer as button 0.
    return INP_g_alMouseMap[ulControl] - 4;
}

int32_t INP_fn_lGetKeyboardCode(uint32_t ulControl) {
    return ulControl < INP_k_PadControlCount ? INP_g_alKeyboardMap[ulControl] : 0;
}

int32_t INP_fn_lGetMouseCode(uint32_t ulControl) {
    return ulControl < INP_k_PadControlCount ? INP_g_alMouseMap[ulControl] : 0;
}

uint8_t INP_fn_ucGetKeyboardLayoutGroup() {
    struct Group {
        uint8_t primary;
        uint8_t sublanguages;
        uint8_t group;
    };
    // English, French, German, Italian and Spanish, by primary language and
    // the number of their sublanguages.
    static const Group kGroups[] = {{0x09, 13, 0}, {0x0C, 6, 1}, {0x07, 5, 2}, {0x10, 2, 3}, {0x0A, 20, 4}};
    HKL layout = GetKeyboardLayout(0);
    HKL language = nullptr;
    // The system's default input language goes before the layout of the current thread, which
    // serves only if this call fails.
    if (SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &language, 0)) layout = language;
    // The low 16 bits of a layout handle are the language identifier, with the primary language in
    // the low 10 bits and the sublanguage above. 0x0807 is 2 << 10 | 0x07, the second German
    // sublanguage, and gives group 2. A language not in the table gets group 0, like English.
    const uint16_t id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(layout));
    for (const Group& g : kGroups)
        for (uint32_t sub = 1; sub <= g.sublanguages; ++sub)
            if (id == (sub << 10 | g.primary)) return g.group;
    return 0;
}

// ---- The keyboard --------------------------------------------------------------------------

INP_cl_KeyboardDevice::INP_cl_KeyboardDevice(IDirectInputDevice8A* poDevice, uint8_t ucPort)
    : INP_cl_Device_DPC(poDevice, ucPort), m_poMouse(nullptr) {
    if (!m_bValid) return;
    // The map is global, so creating a keyboard replaces bindings set earlier in memory with those
    // from the file.
    INP_fn_vReadKeyboardKeyConfig();
    m_ucKind = 1;
}

INP_cl_KeyboardDevice::~INP_cl_KeyboardDevice() {
    // The mouse may have been linked to another device since, so its pointer is cleared only if it
    // still leads here.
    if (m_poMouse && m_poMouse->m_poLinked == this) m_poMouse->m_poLinked = nullptr;
    m_poMouse = nullptr;
}

void INP_cl_KeyboardDevice::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateDeviceFields();
    BAS_fn_vRelocateArray(&m_stRemap);
    BAS_fn_vRelocateArray(&m_stInvert);
    // The mouse is only linked, not owned, so its pointer is repaired but not followed.
    MEM_fn_vRelocate(m_poMouse);
}

uint8_t INP_cl_KeyboardDevice::ReadKey(uint32_t ulCode) {
    uint8_t keys[256];
    if (ulCode > 255 || !m_poDevice || FAILED(m_poDevice->GetDeviceState(sizeof keys, keys))) return 0;
    return keys[ulCode] & 0x80;
}

void INP_cl_KeyboardDevice::Poll() {
    // Keys typed into another window are not the player's.
    if (GetFocus() != INP_fn_hApplicationWindow()) return;
    if (!m_poDevice || m_poDevice->Poll() == DIERR_INPUTLOST) return;
    if (!HasNewState()) return;
    uint8_t keys[256];
    if (FAILED(m_poDevice->GetDeviceState(sizeof keys, keys))) return;
    // The range test comes before the array access, because an unbound control holds -2.
    auto down = [&keys](int32_t code) -> bool { return code >= 0 && code <= 255 && (keys[code] & 0x80); };
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t raw = down(INP_g_alKeyboardMap[i]) ? 0x80 : 0;
        SetRawValue(&raw, i);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        // The first key of a pair gives the low end, the second the high end and neither the
        // middle. For input 16 these are LeftJoyLeft and LeftJoyRight; with both held, the first
        // wins.
        const uint16_t raw = down(INP_g_alKeyboardMap[16 + 2 * k])   ? 0
                             : down(INP_g_alKeyboardMap[17 + 2 * k]) ? 0xFFFF
                                                                      : 0x7FFF;
        SetRawValue(&raw, 16 + k);
    }
}

// ---- The mouse -----------------------------------------------------------------------------

INP_cl_MouseDevice::INP_cl_MouseDevice(IDirectInputDevice8A* poDevice, uint8_t ucPort)
    : INP_cl_Device_DPC(poDevice, ucPort), m_poLinked(nullptr), m_stCurrent{}, m_stPrevious{} {
    if (!m_bValid) return;
    INP_fn_vReadMouseKeyConfig();
    m_ucFlags = INP_k_EventFlag | INP_k_PresenceMark;
    m_ucKind = 3;
    INP_g_ucMouseSensitivity = 15;
    // Needs the global manager: while that is null, the mouse stays unlinked and its readings go
    // nowhere.
    LinkToDevice();
    Setup();
    m_stCurrent = {};
    m_stPrevious = {};
}

INP_cl_MouseDevice::~INP_cl_MouseDevice() { Unlink(); }

void INP_cl_MouseDevice::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateDeviceFields();
    BAS_fn_vRelocateArray(&m_stRemap);
    BAS_fn_vRelocateArray(&m_stInvert);
    MEM_fn_vRelocate(m_poLinked);
}

void INP_cl_MouseDevice::Unlink() {
    // Only a keyboard has the pointer back to the mouse. The kind must be tested before the cast,
    // since 3 marks another mouse.
    if (m_poLinked && m_poLinked->IsKeyboardOrMouse() && m_poLinked->m_ucKind != 3) {
        INP_cl_KeyboardDevice* keyboard = static_cast<INP_cl_KeyboardDevice*>(m_poLinked);
        if (keyboard->m_poMouse == this) keyboard->m_poMouse = nullptr;
    }
    m_poLinked = nullptr;
}

// The old link is dropped first so that the former keyboard does not keep pointing here. XInput
// pads are passed over because the cast to INP_cl_Device_DPC does not hold for them.
void INP_cl_MouseDevice::LinkToDevice() {
    Unlink();
    if (!INP_g_poInputManager) return;
    for (INP_cl_Device* device : INP_g_poInputManager->m_apoPorts) {
        if (!device || device->IsXInputPad() || device == this) continue;
        m_poLinked = static_cast<INP_cl_Device_DPC*>(device);
        if (device->IsKeyboardOrMouse() && device->m_ucKind != 3)
            static_cast<INP_cl_KeyboardDevice*>(device)->m_poMouse = this;
        return;
    }
}

// DirectInput accepts the data format and these properties only before Acquire, so the order
// matters. The inputs come last, so a setup that fails leaves none behind.
bool INP_cl_MouseDevice::Setup() {
    if (FAILED(m_poDevice->SetDataFormat(&c_dfDIMouse2))) return false;
    if (FAILED(m_poDevice->SetCooperativeLevel(INP_fn_hApplicationWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
        return false;
    DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 1024};
    if (FAILED(m_poDevice->SetProperty(DIPROP_BUFFERSIZE, &property.diph))) return false;
    // Relative mode makes lX and lY movements rather than positions, which is what Poll turns into
    // a stick deflection.
    property.dwData = DIPROPAXISMODE_REL;
    if (FAILED(m_poDevice->SetProperty(DIPROP_AXISMODE, &property.diph))) return false;
    if (FAILED(m_poDevice->Acquire())) return false;
    for (int i = 0; i < 16; ++i) AddInput(new INP_cl_DigitalButtonInput);
    for (int i = 0; i < 4; ++i) AddInput(new INP_cl_AnalogAxisInput);
    return true;
}

uint8_t INP_cl_MouseDevice::ReadButton(uint32_t ulButton) {
    DIMOUSESTATE2 state;
    if (ulButton > 7 || !m_poDevice || FAILED(m_poDevice->GetDeviceState(sizeof state, &state))) return 0;
    return state.rgbButtons[ulButton] & 0x80;
}

void INP_cl_MouseDevice::Poll() {
    if (!m_poDevice) return;
    if (m_poDevice->Poll() == DIERR_INPUTLOST) {
        m_poDevice->Acquire();
        // Nothing is read in this call even if the device came back; the next poll does that.
        return;
    }
    m_stPrevious = m_stCurrent;
    // Cleared after the copy, so a failed read leaves no movement or buttons from the poll before.
    m_stCurrent = {};
    if (FAILED(m_poDevice->GetDeviceState(sizeof m_stCurrent, &m_stCurrent))) {
        m_poDevice->Acquire();
        return;
    }
    if (!m_poLinked) return;
    for (uint32_t i = 0; i < 16; ++i) {
        const int32_t code = INP_g_alMouseMap[i];
        // Unbound controls are skipped rather than sent as 0, which would release a button held on
        // the linked device itself.
        if (code < 4 || code > 10) continue;   // Mouse_B0 to Mouse_B6
        const uint8_t raw = m_stCurrent.rgbButtons[code - 4] & 0x80;
        m_poLinked->SetRawValue(&raw, i);
    }
    const int32_t s = static_cast<int32_t>(static_cast<float>(INP_g_ucMouseSensitivity) * 0.19140625f);
    // The limit is the movement that gives full deflection, so a higher sensitivity needs less of
    // it. A sensitivity of 15 gives s = 2, a limit of 47 and a step of 697; even 255 gives s = 48
    // and a limit of 1, so the division below never meets zero.
    const int32_t limit = 49 - s;
    const int32_t step = 32767 / limit;
    auto stick = [limit, step](int32_t counts) -> uint16_t {
        if (counts == 0) return 0x7FFF;
        const int32_t d = counts < -limit ? -limit : counts > limit ? limit : counts;
        // Stays within 16 bits because the limit times the step is at most 32767. At sensitivity
        // 15, 10 counts give 10 * 697 + 32767 = 39737, and 47 or more give 65526.
        return static_cast<uint16_t>(d * step + 32767);
    };
    const uint16_t x = stick(m_stCurrent.lX);
    // Sent on each successful poll, even without movement, so the stick returns to the middle once
    // the mouse stops.
    m_poLinked->SetRawValue(&x, 18);
    // Moving the mouse forward pushes the stick up. (Negated in 64 bits: a
    // count of INT32_MIN must not overflow.)
    const int64_t up = -static_cast<int64_t>(m_stCurrent.lY);
    const uint16_t y = stick(static_cast<int32_t>(up > INT32_MAX ? INT32_MAX : up));
    m_poLinked->SetRawValue(&y, 19);
}
