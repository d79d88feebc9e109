/*
 * Scales raw readings into input values and notes when they last changed. A device owns an array
 * of inputs; raw values reach them through SetValue, where a result that differs from the stored
 * one sets m_fTime to zero and posts an event, which goes through the input's device to the global
 * manager. AdvanceTime ages the inputs, so a time of exactly zero marks a change since the last
 * ageing step. Relocation repairs pointers from the device down to its inputs and force feedback.
 */
#include "engine/interface/input/detail/INP_Input.h"

#include <cmath>

#include "engine/interface/input/detail/INP_ForceFeedback.h"
#include "engine/interface/input/detail/INP_InputManager.h"

// ---- Inputs --------------------------------------------------------------------------------

INP_cl_Input::INP_cl_Input(uint8_t ucKind)
    : m_poDevice(nullptr), m_fTime(0.0f), m_ucIndex(0), m_ucFlags(0), m_ucKind(ucKind) {}

void INP_cl_Input::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_poDevice);
}

void INP_cl_Input::AdvanceTime(float fFrameTime) {
    if (m_fTime > INP_k_MaxInputTime)
        m_fTime = INP_k_MaxInputTime;
    else
        m_fTime += fFrameTime;
}

void INP_cl_Input::PostEvent(uint32_t ulCode) {
    // Both the input and its device must carry the event flag. AddInput sets the input's flag and
    // device, so an input not yet added posts nothing.
    if (!(m_ucFlags & INP_k_EventFlag) || !m_poDevice || !(m_poDevice->m_ucFlags & INP_k_EventFlag)) return;
    if (INP_g_poInputManager) INP_fn_vPostInputEvent(INP_g_poInputManager, ulCode, this);
}

// Maps the dead zone to 0 and the maximum to 1, keeping the sign: with a dead zone of 0.2 and a
// maximum of 1.0, a raw -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, stored as -0.5.
void INP_cl_AnalogAxisInput::SetValue(float fRaw) {
    if (std::isnan(fRaw)) fRaw = 0.0f;
    const float magnitude = std::fabs(fRaw);
    float r;
    if (m_fMaximum == m_fDeadZone) {
        // No range between the dead zone and the maximum: off up to the dead
        // zone, full beyond it (the linear rule would divide by zero).
        r = magnitude > m_fDeadZone ? 1.0f : 0.0f;
    } else {
        const float m = magnitude < m_fMaximum ? magnitude : m_fMaximum;
        const float c = m > m_fDeadZone ? m : m_fDeadZone;
        r = (c - m_fDeadZone) / (m_fMaximum - m_fDeadZone);
    }
    // Inside the dead zone this can give negative zero, which compares equal to zero, so a stick
    // at rest counts as unchanged.
    const float value = (fRaw > 0.0f && magnitude >= 1e-8f) ? r : -r;
    const float old = m_fValue;
    m_fValue = value;
    if (value == old) return;
    m_fTime = 0.0f;
    PostEvent(old * value < 0.0f ? INP_k_CodeCrossedZero : INP_k_CodeChanged);
}

// A negative argument leaves that limit as it is, so one can be set without the other.
void INP_cl_AnalogAxisInput::SetDeadZone(float fDeadZone, float fMaximum) {
    if (fDeadZone >= 0.0f) m_fDeadZone = fDeadZone;
    if (fMaximum >= 0.0f) m_fMaximum = fMaximum;
}

// Stretches the range between the limits to 0 to 255: with limits 30 and 255, a raw 100 gives 70 /
// 225 * 255 = 79.3, stored as 79. Equal limits give 0 whatever the raw value.
void INP_cl_AnalogButtonInput::SetValue(uint8_t ucRaw) {
    uint32_t b = ucRaw;
    if (b < m_ucMinimum)
        b = m_ucMinimum;
    else if (b > m_ucMaximum)
        b = m_ucMaximum;
    uint8_t value = 0;
    if (m_ucMinimum != m_ucMaximum) {
        const float spread = (static_cast<float>(b) - static_cast<float>(m_ucMinimum)) /
                             (static_cast<float>(m_ucMaximum) - static_cast<float>(m_ucMinimum)) * 255.0f;
        const int32_t whole = static_cast<int32_t>(spread);
        value = static_cast<uint8_t>(whole < 0 ? 0 : whole > 255 ? 255 : whole);
    }
    if (value == m_ucValue) return;
    m_ucValue = value;
    m_fTime = 0.0f;
    PostEvent(INP_k_CodeChanged);
}

void INP_cl_DigitalButtonInput::OnChange() {
    m_fTime = 0.0f;
    PostEvent(INP_k_CodeChanged);
}

// ---- Devices -------------------------------------------------------------------------------

INP_cl_Device::INP_cl_Device()
    : m_stInputs{}, m_poForceFeedback(nullptr), m_fDeviceTime(0.0f), m_ucKind(0), m_ucFlags(0), m_ucInputCount(0),
      m_ucMark(0) {}

INP_cl_Device::~INP_cl_Device() {
    for (uint32_t i = 0; i < GetPositionCount(); ++i) delete *BAS_fn_pGetElement(&m_stInputs, i);
    BAS_fn_vFreeArray(&m_stInputs);
    delete m_poForceFeedback;
    m_poForceFeedback = nullptr;
}

// Kept apart from Relocate so that derived devices can call it after their own
// MEM_fn_bBeginRelocation. The array is repaired first because the inputs are reached through it.
void INP_cl_Device::RelocateDeviceFields() {
    BAS_fn_vRelocateArray(&m_stInputs);
    for (uint32_t i = 0; i < GetPositionCount(); ++i) {
        INP_cl_Input* input = *BAS_fn_pGetElement(&m_stInputs, i);
        if (input && MEM_fn_bShouldFollow(input)) input->Relocate();
    }
    MEM_fn_vRelocate(m_poForceFeedback);
    if (m_poForceFeedback && MEM_fn_bShouldFollow(m_poForceFeedback)) m_poForceFeedback->Relocate();
}

void INP_cl_Device::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateDeviceFields();
}

void INP_cl_Device::AdvanceTime(float fFrameTime) {
    for (uint32_t i = 0; i < GetPositionCount(); ++i) {
        INP_cl_Input* input = *BAS_fn_pGetElement(&m_stInputs, i);
        if (input) input->AdvanceTime(fFrameTime);
    }
    if (m_poForceFeedback) m_poForceFeedback->Update(fFrameTime);
    m_fDeviceTime += fFrameTime;
}

INP_cl_Input* INP_cl_Device::GetInput(uint32_t ulIndex) const { return GetInputAt(ulIndex & 0xFF); }

void INP_cl_Device::AddInput(INP_cl_Input* poInput) {
    // Taken before the push, while the count still equals the position the input is about to get.
    poInput->m_ucIndex = static_cast<uint8_t>(GetPositionCount());
    ++m_ucInputCount;
    poInput->m_ucFlags |= INP_k_EventFlag;
    poInput->m_poDevice = this;
    BAS_fn_ulPushValue(&m_stInputs, &poInput);
}

// Ownership passes to the caller, since the destructor deletes only what is still in the array.
INP_cl_Input* INP_cl_Device::RemoveInput(uint32_t ulIndex) {
    if (ulIndex >= GetPositionCount()) return nullptr;
    INP_cl_Input* input = *BAS_fn_pGetElement(&m_stInputs, ulIndex);
    BAS_fn_vRemoveAtOrdered(&m_stInputs, ulIndex);
    return input;
}

INP_cl_ForceFeedback* INP_cl_Device::AttachForceFeedback(INP_cl_ForceFeedback* poForceFeedback) {
    m_poForceFeedback = poForceFeedback;
    if (poForceFeedback) poForceFeedback->SetDevice(this);
    return poForceFeedback;
}

INP_cl_ForceFeedback* INP_cl_Device::DetachForceFeedback() {
    INP_cl_ForceFeedback* object = m_poForceFeedback;
    m_poForceFeedback = nullptr;
    return object;
}

void INP_cl_Device::StopForceFeedback() {
    if (m_poForceFeedback) m_poForceFeedback->StopAll();
}
