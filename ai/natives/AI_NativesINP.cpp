// The input natives (INP): inputs and devices of the input manager's five
// ports, force feedback, raw keyboard and mouse state, key bindings, the
// mouse option and the keyboard layout. A port of 5 or more, an empty port,
// an input the device does not have or no input manager at all gives the
// neutral answer (0, false, -2 for a started effect) and changes nothing.
#include "ai/natives/AI_Natives.h"

#include <cmath>
#include <iterator>

#include "engine/interface/input/INP.h"

namespace {

// What a started effect answers when it cannot start.
constexpr AI_Word kNoEffect = AI_Word(-2);
// The raw states the raw-key native reads: every key's byte of a keyboard;
// a mouse's three axis counts and eight button bytes.
constexpr uint32_t kKeyboardStateBytes = 256;
constexpr uint32_t kMouseStateBytes = 20;
constexpr uint8_t kMouseKind = 3;
constexpr uint8_t kPressed = 0x80;

INP_cl_Device* inpDevice(AI_Word ulPort) {
    return INP_g_poInputManager ? INP_g_poInputManager->GetPortDevice(ulPort) : nullptr;
}

INP_cl_Input* inpInput(AI_Word ulPort, AI_Word ulInput) {
    INP_cl_Device* device = inpDevice(ulPort);
    return device ? device->GetInput(ulInput) : nullptr;
}

INP_cl_ForceFeedback* inpForceFeedback(AI_Word ulPort) {
    INP_cl_Device* device = inpDevice(ulPort);
    return device ? device->m_poForceFeedback : nullptr;
}

// A fraction of the byte range as a byte: trunc(f x 255), kept inside 0..255
// (a value outside the range, NaN included, saturates rather than wraps).
uint8_t inpFractionByte(float f) {
    const float v = f * 255.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// A digital button counts as pressed at 1.
bool inpPressed(const INP_cl_Input* in) {
    return static_cast<const INP_cl_DigitalButtonInput*>(in)->m_ucValue == 1;
}

}  // namespace

// Axis: min(255, (value + 1) x 128); analog button: its byte; digital
// button: 0x80 when pressed.
AI_Word AI_Function_INP_GetInputByte(const AI_Word* args) {
    const INP_cl_Input* in = inpInput(args[0], args[1]);
    if (!in) return 0;
    switch (in->m_ucKind) {
    case INP_k_AnalogAxis: {
        const float v = (static_cast<const INP_cl_AnalogAxisInput*>(in)->m_fValue + 1.0f) * 128.0f;
        if (!(v > 0.0f)) return 0;
        return v >= 255.0f ? 255 : static_cast<AI_Word>(v);
    }
    case INP_k_AnalogButton: return static_cast<const INP_cl_AnalogButtonInput*>(in)->m_ucValue;
    case INP_k_DigitalButton: return inpPressed(in) ? kPressed : 0;
    default: return 0;
    }
}

// Axis: its value; analog button: byte / 255; digital button: 1 or 0.
AI_Word AI_Function_INP_GetInputFloat(const AI_Word* args) {
    const INP_cl_Input* in = inpInput(args[0], args[1]);
    float value = 0.0f;
    if (in) {
        switch (in->m_ucKind) {
        case INP_k_AnalogAxis: value = static_cast<const INP_cl_AnalogAxisInput*>(in)->m_fValue; break;
        case INP_k_AnalogButton: value = static_cast<const INP_cl_AnalogButtonInput*>(in)->m_ucValue / 255.0f; break;
        case INP_k_DigitalButton: value = inpPressed(in) ? 1.0f : 0.0f; break;
        default: break;
        }
    }
    return AI_fn_ulFloatWord(value);
}

// The input's first float: the seconds since its value last changed.
AI_Word AI_Function_INP_GetInputAux(const AI_Word* args) {
    const INP_cl_Input* in = inpInput(args[0], args[1]);
    return AI_fn_ulFloatWord(in ? in->GetTime() : 0.0f);
}

AI_Word AI_Function_INP_IsInputFlagged(const AI_Word* args) {
    const INP_cl_Input* in = inpInput(args[0], args[1]);
    return in && (in->m_ucFlags & INP_k_EventFlag) ? 1 : 0;
}

AI_Word AI_Function_INP_SetInputFlag(const AI_Word* args) {
    if (INP_cl_Input* in = inpInput(args[0], args[1])) {
        if (args[2] & 0xFF) in->SetFlags(INP_k_EventFlag, 0);
        else in->SetFlags(0, INP_k_EventFlag);
    }
    return 0;
}

AI_Word AI_Function_INP_GetInputKind(const AI_Word* args) {
    const INP_cl_Input* in = inpInput(args[0], args[1]);
    return in ? in->m_ucKind : 0;
}

// Axis: dead zone and saturation, each only when not negative; analog
// button: its range as two fractions of 255.
AI_Word AI_Function_INP_SetDeadZone(const AI_Word* args) {
    INP_cl_Input* in = inpInput(args[0], args[1]);
    if (!in) return 0;
    const float low = AI_fn_fWordFloat(args[2]);
    const float high = AI_fn_fWordFloat(args[3]);
    if (in->m_ucKind == INP_k_AnalogAxis) {
        // NaN is no setting: it leaves its field as a negative value does.
        static_cast<INP_cl_AnalogAxisInput*>(in)->SetDeadZone(std::isnan(low) ? -1.0f : low,
                                                              std::isnan(high) ? -1.0f : high);
    } else if (in->m_ucKind == INP_k_AnalogButton) {
        static_cast<INP_cl_AnalogButtonInput*>(in)->SetRange(inpFractionByte(low), inpFractionByte(high));
    }
    return 0;
}

// The device's first type byte: the number of inputs it was given.
AI_Word AI_Function_INP_GetDeviceType(const AI_Word* args) {
    const INP_cl_Device* device = inpDevice(args[0]);
    return device ? device->m_ucInputCount : 0;
}

// The device's second type byte: its kind (3 for a mouse).
AI_Word AI_Function_INP_GetDeviceKind(const AI_Word* args) {
    const INP_cl_Device* device = inpDevice(args[0]);
    return device ? device->m_ucKind : 0;
}

AI_Word AI_Function_INP_IsDeviceReady(const AI_Word* args) {
    const INP_cl_Device* device = inpDevice(args[0]);
    return device && device->IsSpecialDevice() ? 1 : 0;
}

AI_Word AI_Function_INP_IsDeviceFlagged(const AI_Word* args) {
    const INP_cl_Device* device = inpDevice(args[0]);
    return device && (device->m_ucFlags & INP_k_EventFlag) ? 1 : 0;
}

AI_Word AI_Function_INP_SetDeviceFlag(const AI_Word* args) {
    if (INP_cl_Device* device = inpDevice(args[0])) {
        if (args[1] & 0xFF) device->SetFlags(INP_k_EventFlag, 0);
        else device->SetFlags(0, INP_k_EventFlag);
    }
    return 0;
}

AI_Word AI_Function_INP_GetFirstPort(const AI_Word*) {
    return INP_g_poInputManager ? INP_g_poInputManager->FirstUsedPort() : INP_k_NoPort;
}

// Marks every device to be read again (its refresh byte).
AI_Word AI_Function_INP_RefreshDevices(const AI_Word*) {
    if (!INP_g_poInputManager) return 0;
    for (INP_cl_Device* device : INP_g_poInputManager->m_apoPorts)
        if (device) device->m_ucMark = 1;
    return 0;
}

// (port, kind: the motor, curve record, duration, loop flag) -> the effect's id.
AI_Word AI_Function_INP_PlayForceFeedback(const AI_Word* args) {
    INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0]);
    CRV_st_Record* curve = AI_fn_pstWordCurve(args[2], "INP_PlayForceFeedback");
    if (!feedback || !curve) return kNoEffect;
    return feedback->PlayEffect(args[1], curve, AI_fn_fWordFloat(args[3]), static_cast<uint8_t>(args[4]));
}

AI_Word AI_Function_INP_PauseForceFeedback(const AI_Word* args) {
    if (INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0])) feedback->PauseEffect(static_cast<uint8_t>(args[1]));
    return 0;
}

AI_Word AI_Function_INP_ResumeForceFeedback(const AI_Word* args) {
    if (INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0])) feedback->ResumeEffect(static_cast<uint8_t>(args[1]));
    return 0;
}

// Stops the effect, fading it out over the time given (0: gone at the next
// update).
AI_Word AI_Function_INP_SetForceFeedback(const AI_Word* args) {
    if (INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0]))
        feedback->StopEffect(static_cast<uint8_t>(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

// The level factor of one effect, or of every effect for -1; 1 when the
// port has force feedback to scale.
AI_Word AI_Function_INP_SetForceFeedbackScale(const AI_Word* args) {
    INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0]);
    if (!feedback) return 0;
    feedback->SetEffectGain(static_cast<uint8_t>(args[1]), AI_fn_fWordFloat(args[2]));
    return 1;
}

AI_Word AI_Function_INP_IsForceFeedbackActive(const AI_Word* args) {
    const INP_cl_ForceFeedback* feedback = inpForceFeedback(args[0]);
    return feedback && feedback->IsEffectPlaying(static_cast<uint8_t>(args[1]), args[2]) ? 1 : 0;
}

// Table 0 is the keyboard's (variant 1 the table the keyboard plays, any
// other the alternate one); table 1 the mouse's, which stores buttons with
// 4 added. Controls above 23 and other tables change nothing.
AI_Word AI_Function_INP_SetKeyBinding(const AI_Word* args) {
    const uint8_t table = static_cast<uint8_t>(args[0]);
    const int32_t value = static_cast<int32_t>(args[2]);
    if (table == 0) INP_fn_bSetKeyboardMapping(args[1], value, args[3] & 0xFF);
    else if (table == 1) INP_fn_bSetMouseMapping(args[1], value);
    return 0;
}

AI_Word AI_Function_INP_GetKeyBinding(const AI_Word* args) {
    const uint8_t table = static_cast<uint8_t>(args[0]);
    if (table == 0) return static_cast<AI_Word>(INP_fn_bGetKeyboardMapping(args[1], args[2] & 0xFF));
    if (table == 1) return static_cast<AI_Word>(INP_fn_bGetMouseMapping(args[1]));
    return 0;
}

// Bit 7 of a byte of a device's raw state, read now: source 0 the 256 key
// bytes of the first device on the ports that gives a keyboard state,
// source 1 the 20 bytes of the first mouse. An index past the state, a
// failed read or no such device gives 0.
AI_Word AI_Function_INP_GetRawKey(const AI_Word* args) {
    if (!INP_g_poInputManager) return 0;
    const uint8_t source = static_cast<uint8_t>(args[0]);
    const uint32_t index = args[1];
    uint8_t state[kKeyboardStateBytes];
    for (INP_cl_Device* device : INP_g_poInputManager->m_apoPorts) {
        if (!device || device->IsSpecialDevice() || device->IsXInputPad()) continue;
        auto* direct = dynamic_cast<INP_cl_Device_DPC*>(device);
        if (!direct) continue;
        if (source == 0) {
            // A device that cannot give 256 key bytes is no keyboard: the next may be.
            if (direct->ReadState(state, kKeyboardStateBytes) < 0) continue;
            return index < kKeyboardStateBytes ? state[index] & kPressed : 0;
        }
        if (source == 1 && device->m_ucKind == kMouseKind) {
            if (direct->ReadState(state, kMouseStateBytes) < 0) return 0;
            return index < kMouseStateBytes ? state[index] & kPressed : 0;
        }
    }
    return 0;
}

AI_Word AI_Function_INP_SetMouseOption(const AI_Word* args) {
    INP_g_ucMouseSensitivity = static_cast<uint8_t>(args[0]);
    return 0;
}

AI_Word AI_Function_INP_GetMouseOption(const AI_Word*) { return INP_g_ucMouseSensitivity; }

AI_Word AI_Function_INP_GetKeyboardLayout(const AI_Word*) { return INP_fn_ucGetKeyboardLayoutGroup(); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesINP(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x50, INP_GetInputByte, "c:ii"),
        AI_NATIVE(0x51, INP_GetInputAux, "f:ii"),
        AI_NATIVE(0x52, INP_GetInputFloat, "f:ii"),
        AI_NATIVE(0x53, INP_IsInputFlagged, "b:ii"),
        AI_NATIVE(0x54, INP_SetInputFlag, "n:iii"),
        AI_NATIVE(0x55, INP_GetDeviceType, "c:i"),
        AI_NATIVE(0x56, INP_GetInputKind, "c:ii"),
        AI_NATIVE(0x57, INP_RefreshDevices, "n:"),
        AI_NATIVE(0x58, INP_IsDeviceFlagged, "b:i"),
        AI_NATIVE(0x59, INP_SetDeviceFlag, "n:ii"),
        AI_NATIVE(0x5A, INP_GetDeviceKind, "c:i"),
        AI_NATIVE(0x5B, INP_SetDeadZone, "n:iiff"),
        AI_NATIVE(0x5C, INP_GetFirstPort, "c:"),
        AI_NATIVE(0x5D, INP_PlayForceFeedback, "c:iipfi"),
        AI_NATIVE(0x5E, INP_PauseForceFeedback, "n:ii"),
        AI_NATIVE(0x5F, INP_ResumeForceFeedback, "n:ii"),
        AI_NATIVE(0x60, INP_SetForceFeedback, "n:iif"),
        AI_NATIVE(0x61, INP_IsForceFeedbackActive, "b:iii"),
        AI_NATIVE(0x62, INP_SetForceFeedbackScale, "c:iif"),
        AI_NATIVE(0x63, INP_IsDeviceReady, "c:i"),
        AI_NATIVE(0x64, INP_SetKeyBinding, "n:iiii"),
        AI_NATIVE(0x65, INP_GetKeyBinding, "i:iii"),
        AI_NATIVE(0x66, INP_GetRawKey, "c:ii"),
        AI_NATIVE(0x67, INP_SetMouseOption, "n:i"),
        AI_NATIVE(0x68, INP_GetMouseOption, "c:"),
        AI_NATIVE(0x69, INP_GetKeyboardLayout, "c:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
