#pragma once
// The system keyboard and the system mouse, which play the virtual pad (16
// buttons and 4 axes) through the key configuration of "Kolm.ini", section
// "KeyConfig"; the key and mouse names; and the language group of the
// keyboard layout.
#include <cstdint>

#include "engine/interface/input/detail/INP_DirectInput.h"

constexpr uint32_t INP_k_PadControlCount = 24;
constexpr uint32_t INP_k_PadInputCount = 20;
extern const char* const INP_k_PadControlNames[INP_k_PadControlCount];
constexpr uint32_t INP_k_MouseNameCount = 12;
extern const char* const INP_k_MouseNames[INP_k_MouseNameCount];

extern int32_t INP_g_alKeyboardMap[INP_k_PadControlCount];
extern int32_t INP_g_alKeyboardMapAlt[INP_k_PadControlCount];
extern int32_t INP_g_alMouseMap[INP_k_PadControlCount];
extern uint8_t INP_g_ucMouseSensitivity;

// The name of a DirectInput key code ("" when it has none).
const char* INP_fn_szGetKeyName(uint32_t ulCode);
// The code of a key or mouse name (exact match), or -1.
int32_t INP_fn_lFindKeyCode(const char* szName);
int32_t INP_fn_lFindMouseCode(const char* szName);

// ---- Key configuration -------------------------------------------------------------------
void INP_fn_vReadKeyboardKeyConfig();
// The code bound to a control; -1 for a name that is not a key. An empty
// entry writes the keyboard defaults and answers the code just written for
// the control (-2 when it is still empty).
int32_t INP_fn_lReadKeyboardKey(const char* szControl);
void INP_fn_vWriteKeyboardKeyConfig();
void INP_fn_vReadMouseKeyConfig();
int32_t INP_fn_lReadMouseKey(const char* szControl);
void INP_fn_vWriteMouseKeyConfig();
// Table flag 1: the keyboard map, otherwise the alternate one. 0 for a
// control above 23, else 3.
uint32_t INP_fn_bSetKeyboardMapping(uint32_t ulControl, int32_t lCode, uint32_t ulTable);
int32_t INP_fn_bGetKeyboardMapping(uint32_t ulControl, uint32_t ulTable);
uint32_t INP_fn_bSetMouseMapping(uint32_t ulControl, int32_t lButton);
int32_t INP_fn_bGetMouseMapping(uint32_t ulControl);
int32_t INP_fn_lGetKeyboardCode(uint32_t ulControl);
int32_t INP_fn_lGetMouseCode(uint32_t ulControl);
// The language group of the default input language: 0 English, 1 French,
// 2 German, 3 Italian, 4 Spanish; 0 for any other.
uint8_t INP_fn_ucGetKeyboardLayoutGroup();

class INP_cl_MouseDevice;

class INP_cl_KeyboardDevice : public INP_cl_Device_DPC {
public:
    INP_cl_KeyboardDevice(IDirectInputDevice8A* poDevice, uint8_t ucPort);
    ~INP_cl_KeyboardDevice() override;
    void Relocate() override;
    bool IsKeyboardOrMouse() const override { return true; }
    void Poll() override;
    // Bit 7 of the key's byte, read now; 0 when the state cannot be read.
    uint8_t ReadKey(uint32_t ulCode);

    INP_cl_MouseDevice* m_poMouse;
};

class INP_cl_MouseDevice : public INP_cl_Device_DPC {
public:
    INP_cl_MouseDevice(IDirectInputDevice8A* poDevice, uint8_t ucPort);
    ~INP_cl_MouseDevice() override;
    void Relocate() override;
    bool IsKeyboardOrMouse() const override { return true; }
    void Poll() override;
    // Links the mouse to the first device of the top ports that is not an
    // XInput pad (a keyboard links back); none leaves the link null.
    void LinkToDevice();
    void Unlink();
    bool Setup();
    uint8_t ReadButton(uint32_t ulButton);

    INP_cl_Device_DPC* m_poLinked;
    DIMOUSESTATE2 m_stCurrent;
    DIMOUSESTATE2 m_stPrevious;
};

inline bool INP_fn_bIsMouseDevice(const INP_cl_Device* poDevice) {
    return poDevice && poDevice->IsKeyboardOrMouse() && poDevice->m_ucKind == 3;
}
