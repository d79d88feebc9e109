/*
 * Polls the XInput user slots once per update and turns each connected controller into a device of
 * twenty inputs, whose port is the XInput user number. Update creates a device when a controller
 * appears and deletes it when the controller goes, posting an event both times. For a connected
 * user it then advances the device's time and passes the fresh state to ApplyState. That step
 * merges the state with the device on the input manager's port 1 before storing it, so both can
 * drive the same pad.
 */
#include "engine/interface/input/detail/INP_XInput.h"

#include <cmath>

#include "engine/interface/input/detail/INP_ForceFeedback.h"

namespace {

// Button bit of each digital position of the virtual pad (0: not a button).
const WORD kButtonBits[16] = {XINPUT_GAMEPAD_DPAD_UP,    XINPUT_GAMEPAD_DPAD_DOWN,      XINPUT_GAMEPAD_DPAD_LEFT,
                              XINPUT_GAMEPAD_DPAD_RIGHT, XINPUT_GAMEPAD_START,          XINPUT_GAMEPAD_BACK,
                              XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB,    XINPUT_GAMEPAD_A,
                              XINPUT_GAMEPAD_B,          XINPUT_GAMEPAD_X,              XINPUT_GAMEPAD_Y,
                              0,                         0,                             XINPUT_GAMEPAD_LEFT_SHOULDER,
                              XINPUT_GAMEPAD_RIGHT_SHOULDER};

// The mirror's value at a position: axis value, or the byte it holds.
float MirrorValue(const INP_cl_Input* input) {
    // A position the other device does not map counts as 0 and so cannot outweigh a pressed button
    // or a moved stick.
    if (!input) return 0.0f;
    switch (input->m_ucKind) {
        case INP_k_AnalogAxis: return static_cast<const INP_cl_AnalogAxisInput*>(input)->m_fValue;
        case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(input)->m_ucValue;
        case INP_k_DigitalButton: return static_cast<const INP_cl_DigitalButtonInput*>(input)->m_ucValue;
        default: return 0.0f;
    }
}

}  // namespace

// ---- The sub-manager -----------------------------------------------------------------------

INP_cl_InputManager_XPC::INP_cl_InputManager_XPC() : m_ucRescan(1) {}

void INP_cl_InputManager_XPC::SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort) {
    if (ucPort >= INP_k_PortCount) return;
    // The slot is overwritten without deleting its former device, so a caller must empty it first;
    // Update calls this only for a null slot.
    m_apoPorts[ucPort] = poDevice;
    INP_fn_ucPlaceDevice(INP_g_poInputManager, poDevice, ucPort);
}

// Ownership passes to the caller, which has to delete the device or place it again.
INP_cl_Device* INP_cl_InputManager_XPC::TakePortDevice(uint8_t ucPort) {
    if (ucPort >= INP_k_PortCount) return nullptr;
    INP_cl_Device* device = m_apoPorts[ucPort];
    m_apoPorts[ucPort] = nullptr;
    INP_fn_vRemoveDevice(INP_g_poInputManager, device);
    return device;
}

void INP_cl_InputManager_XPC::Update(float fFrameTime) {
    for (uint8_t user = 0; user < XUSER_MAX_COUNT; ++user) {
        XINPUT_CAPABILITIES caps;
        // XInput answers 0 for success; the capabilities read here also serve to construct a new
        // pad below.
        const bool connected = XInputGetCapabilities(user, 0, &caps) == 0;
        if (!connected) {
            if (m_apoPorts[user]) {
                // The port is looked up while the device is still placed, so the event has to be
                // posted before TakePortDevice.
                if (INP_g_poInputManager)
                    INP_fn_vPostPortEvent(INP_g_poInputManager, INP_k_DeviceLeft,
                                          INP_g_poInputManager->FindPort(m_apoPorts[user]));
                delete TakePortDevice(user);
            }
            continue;
        }
        // A pad created here falls through to the polling below and has its state in the same
        // frame.
        if (!m_apoPorts[user]) {
            INP_cl_Device_XPC* pad = new INP_cl_Device_XPC(caps);
            SetPortDevice(pad, user);
            if (INP_g_poInputManager)
                INP_fn_vPostPortEvent(INP_g_poInputManager, INP_k_DeviceArrived, INP_g_poInputManager->FindPort(pad));
        }
        INP_cl_Device_XPC* pad = static_cast<INP_cl_Device_XPC*>(m_apoPorts[user]);
        // Must precede AdvanceTime, which runs the force feedback: a new force-feedback object has
        // motor scales of 0 and user 0.
        pad->SetUserIndex(user);
        XINPUT_STATE state;
        if (XInputGetState(user, &state) != 0) continue;   // inputs and times stay as they were
        // Time advances before the new values go in, so an input that changes now does not count
        // the frame that led up to the change.
        pad->AdvanceTime(fFrameTime);
        pad->ApplyState(state.Gamepad);
    }
    m_ucRescan = 0;
}

// ---- The pad -------------------------------------------------------------------------------

INP_cl_Device_XPC::INP_cl_Device_XPC(const XINPUT_CAPABILITIES& stCapabilities) : m_stCapabilities(stCapabilities) {
    // ApplyState casts inputs by position, so this layout must match it: 12 and 13 are triggers,
    // 16 to 19 stick axes, the rest digital buttons.
    for (uint32_t position = 0; position < 20; ++position) {
        INP_cl_Input* input;
        if (position == 12 || position == 13)
            input = new INP_cl_AnalogButtonInput;
        else if (position >= 16)
            input = new INP_cl_AnalogAxisInput;
        else
            input = new INP_cl_DigitalButtonInput;
        AddInput(input);
    }
    m_ucKind = 1;
    AttachForceFeedback(new INP_cl_ForceFeedback_XPC);
}

void INP_cl_Device_XPC::SetUserIndex(uint32_t ulUserIndex) {
    if (!m_poForceFeedback) return;
    INP_cl_ForceFeedback_XPC* ff = static_cast<INP_cl_ForceFeedback_XPC*>(m_poForceFeedback);
    ff->m_uwLeftScale = 0xFFFF;
    ff->m_uwRightScale = 0xFFFF;
    ff->m_ulUserIndex = ulUserIndex;
}

void INP_cl_Device_XPC::ApplyState(const XINPUT_GAMEPAD& stGamepad) {
    float pad[20];
    // Positions 12 and 13 have no button bit, so they get 0 here and their trigger bytes next.
    for (uint32_t i = 0; i < 16; ++i) pad[i] = (stGamepad.wButtons & kButtonBits[i]) ? 1.0f : 0.0f;
    pad[12] = stGamepad.bLeftTrigger;
    pad[13] = stGamepad.bRightTrigger;
    // 32767 becomes 1, while -32768 lands just below -1; the axis input's SetValue limits it.
    pad[16] = stGamepad.sThumbLX * (1.0f / 32767.0f);
    pad[17] = stGamepad.sThumbLY * (1.0f / 32767.0f);
    pad[18] = stGamepad.sThumbRX * (1.0f / 32767.0f);
    pad[19] = stGamepad.sThumbRY * (1.0f / 32767.0f);

    // The keyboard or DirectInput controller on top port 1 plays the same pad.
    float mirror[20] = {};
    const INP_cl_Device* other = INP_g_poInputManager ? INP_g_poInputManager->GetPortDevice(1) : nullptr;
    // XInput pads are left out so that no pad mirrors itself or another one, and kind 3 keeps a
    // mouse out; the mirror then stays all zero.
    if (other && !other->IsXInputPad() && other->m_ucKind != 3)
        for (uint32_t i = 0; i < 20; ++i) mirror[i] = MirrorValue(other->GetInput(i));

    for (uint32_t i = 0; i < 20; ++i) {
        INP_cl_Input* input = GetInputAt(i);
        if (!input) continue;
        if (i >= 16) {
            // The larger deflection wins with its sign kept: mirror 0.3 against pad -0.5 gives
            // -0.5. A tie goes to the mirror.
            const float w = std::fabs(mirror[i]) >= std::fabs(pad[i]) ? mirror[i] : pad[i];
            static_cast<INP_cl_AnalogAxisInput*>(input)->SetValue(w);
        } else if (i == 12 || i == 13) {
            const float m = mirror[i] * 255.0f;
            const float w = std::fabs(m) >= std::fabs(pad[i]) ? m : pad[i];
            static_cast<INP_cl_AnalogButtonInput*>(input)->SetValue(static_cast<uint8_t>(static_cast<int32_t>(w) & 0xFF));
        } else {
            const float w = std::fabs(mirror[i]) >= std::fabs(pad[i]) ? mirror[i] : pad[i];
            INP_cl_DigitalButtonInput* button = static_cast<INP_cl_DigitalButtonInput*>(input);
            const uint8_t value = w != 0.0f ? 1 : 0;
            // OnChange expects the new value to be stored already and to differ from the old one,
            // so a held button does not trigger it again.
            if (value != button->m_ucValue) {
                button->m_ucValue = value;
                button->OnChange();
            }
        }
    }
}

void INP_fn_vEnableXInput(bool bEnable) {
    XInputEnable(bEnable ? TRUE : FALSE);
    if (!INP_g_poInputManager || !INP_g_poInputManager->m_poXInput) return;
    // An all-zero state releases held buttons and centres the sticks at once instead of at the
    // next Update, though the device on port 1 is still merged in.
    const XINPUT_GAMEPAD rest{};
    for (uint32_t user = 0; user < XUSER_MAX_COUNT; ++user) {
        INP_cl_Device* device = INP_g_poInputManager->m_poXInput->m_apoPorts[user];
        if (device) static_cast<INP_cl_Device_XPC*>(device)->ApplyState(rest);
    }
}
