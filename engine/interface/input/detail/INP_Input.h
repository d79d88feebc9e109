#pragma once
// Devices and their inputs. A device owns an ordered list of inputs (buttons
// and axes) and at most one force-feedback object; the device classes feed
// raw values into the inputs, which normalise them, remember how long ago
// they changed and post events to the input manager.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/interface/input/detail/INP_Heap.h"

class INP_cl_Device;
class INP_cl_ForceFeedback;

// Input kinds.
constexpr uint8_t INP_k_AnalogAxis = 1;
constexpr uint8_t INP_k_AnalogButton = 2;
constexpr uint8_t INP_k_DigitalButton = 3;

// Flag bits of inputs and devices.
constexpr uint8_t INP_k_EventFlag = 0x01;     // the input (device) posts events
constexpr uint8_t INP_k_PresenceMark = 0x02;  // device found by the current rescan

// Event codes of inputs.
constexpr uint32_t INP_k_CodeChanged = 4;
constexpr uint32_t INP_k_CodeCrossedZero = 12;

// An input's time stops here (the largest float below 2^127) and never overflows.
constexpr float INP_k_MaxInputTime = 1.7014117e38f;

class INP_cl_Input {
public:
    INP_ON_ENGINE_HEAP
    explicit INP_cl_Input(uint8_t ucKind);
    virtual ~INP_cl_Input() = default;
    virtual void Relocate();

    float GetTime() const { return m_fTime; }
    void AdvanceTime(float fFrameTime);
    void SetFlags(uint8_t ucSet, uint8_t ucClear) { m_ucFlags = static_cast<uint8_t>((m_ucFlags | ucSet) & ~ucClear); }
    // Posts the code for this input when both its event flag and its device's are set.
    void PostEvent(uint32_t ulCode);

    INP_cl_Device* m_poDevice;
    float m_fTime;        // seconds since the value last changed
    uint8_t m_ucIndex;    // index within the device (255: not mapped)
    uint8_t m_ucFlags;
    uint8_t m_ucKind;
};

class INP_cl_AnalogAxisInput : public INP_cl_Input {
public:
    INP_cl_AnalogAxisInput() : INP_cl_Input(INP_k_AnalogAxis), m_fValue(0.0f), m_fDeadZone(0.0f), m_fMaximum(1.0f) {}
    // raw in the device's normalised range; |raw| up to the dead zone gives
    // 0, from the maximum on 1, linearly between, with raw's sign.
    void SetValue(float fRaw);
    // A negative argument leaves its field unchanged.
    void SetDeadZone(float fDeadZone, float fMaximum);

    float m_fValue;
    float m_fDeadZone;
    float m_fMaximum;
};

class INP_cl_AnalogButtonInput : public INP_cl_Input {
public:
    INP_cl_AnalogButtonInput()
        : INP_cl_Input(INP_k_AnalogButton), m_ucValue(0), m_ucMinimum(0), m_ucMaximum(255) {}
    // The raw byte is limited to the range and spread over 0..255.
    void SetValue(uint8_t ucRaw);
    void SetRange(uint8_t ucMinimum, uint8_t ucMaximum) {
        m_ucMinimum = ucMinimum;
        m_ucMaximum = ucMaximum;
    }

    uint8_t m_ucValue;
    uint8_t m_ucMinimum;
    uint8_t m_ucMaximum;
};

class INP_cl_DigitalButtonInput : public INP_cl_Input {
public:
    INP_cl_DigitalButtonInput() : INP_cl_Input(INP_k_DigitalButton), m_ucValue(0) {}
    // The device stored a new 0 or 1 that differs from the old one.
    void OnChange();

    uint8_t m_ucValue;
};

class INP_cl_Device {
public:
    INP_ON_ENGINE_HEAP
    INP_cl_Device();
    // Deletes the inputs and the force-feedback object.
    virtual ~INP_cl_Device();
    virtual void Relocate();
    // Advances every input's time, runs the force feedback, adds to the device time.
    virtual void AdvanceTime(float fFrameTime);
    // A query every device class answers false (read by the AI natives).
    virtual bool IsSpecialDevice() const { return false; }
    // The input at that position (low byte of the index), or null.
    virtual INP_cl_Input* GetInput(uint32_t ulIndex) const;
    virtual bool IsKeyboardOrMouse() const { return false; }
    virtual bool IsXInputPad() const { return false; }
    virtual void AddInput(INP_cl_Input* poInput);
    // Takes the input at that position out (later ones move down), or null.
    virtual INP_cl_Input* RemoveInput(uint32_t ulIndex);
    virtual INP_cl_ForceFeedback* AttachForceFeedback(INP_cl_ForceFeedback* poForceFeedback);
    virtual INP_cl_ForceFeedback* DetachForceFeedback();

    void SetFlags(uint8_t ucSet, uint8_t ucClear) { m_ucFlags = static_cast<uint8_t>((m_ucFlags | ucSet) & ~ucClear); }
    // Stops every effect at once (when the device has force feedback).
    void StopForceFeedback();
    uint32_t GetPositionCount() const { return BAS_fn_ulGetCount(&m_stInputs); }
    INP_cl_Input* GetInputAt(uint32_t ulPosition) const {
        return ulPosition < GetPositionCount() ? *BAS_fn_pGetElement(&m_stInputs, ulPosition) : nullptr;
    }

    BAS_st_Array<INP_cl_Input*> m_stInputs;
    INP_cl_ForceFeedback* m_poForceFeedback;
    float m_fDeviceTime;
    uint8_t m_ucKind;        // 1 pad, joystick or system keyboard; 2 keyboard with the fixed layout; 3 mouse
    uint8_t m_ucFlags;
    uint8_t m_ucInputCount;  // inputs added (mapped ones on DirectInput devices)
    uint8_t m_ucMark;

protected:
    // The relocation of the device's own fields (the record is marked already).
    void RelocateDeviceFields();
};
