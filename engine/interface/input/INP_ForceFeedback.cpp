/*
 * Plays rumble effects whose strength follows a curve over time and sends the mix to a pad's two
 * motors. Active effects fill the first m_ucActiveCount slots without gaps; callers name them by
 * an id from a stack of free ids, because slots can move. Update advances the effects, drops those
 * that have ended, adds up the levels for each motor and calls SetMotors. The base SetMotors does
 * nothing, the XInput one sets motor speeds, and the DirectInput one drives two ramp effects that
 * CreateEffects must have made first.
 */
#include "engine/interface/input/detail/INP_ForceFeedback.h"

#include <cstring>

#include "engine/foundation/curves/CRV_Record.h"
#include "engine/interface/input/detail/INP_Input.h"
#include "engine/interface/input/detail/INP_Services.h"
#include "engine/foundation/math/CRV.h"
#include "platform/input/dinput.h"

INP_cl_ForceFeedback::INP_cl_ForceFeedback()
    : m_ucActiveCount(0), m_astEffects{}, m_aucFreeIds{}, m_ucFreeTop(INP_k_MaxEffects - 1), m_poDevice(nullptr) {
    // Ids are taken from the top, so the first effect gets INP_k_MaxEffects - 1.
    for (uint8_t id = 0; id < INP_k_MaxEffects; ++id) m_aucFreeIds[id] = id;
}

INP_cl_ForceFeedback::~INP_cl_ForceFeedback() {
    // Effects still playing hold a reference on their curve each.
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) {
        if (m_astEffects[slot].m_pstCurve) CRV_fn_vRelease(m_astEffects[slot].m_pstCurve);
        m_astEffects[slot].m_pstCurve = nullptr;
    }
    m_ucActiveCount = 0;
}

void INP_cl_ForceFeedback::RelocateEffectFields() {
    MEM_fn_vRelocate(m_poDevice);
    // Slots past the active count hold no curve, so they need no relocation.
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) CRV_fn_vRelocateRecordPointer(&m_astEffects[slot].m_pstCurve);
}

void INP_cl_ForceFeedback::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    RelocateEffectFields();
}

void INP_cl_ForceFeedback::SetMotors(float, float) {}

// The slot takes its own reference on the curve, and the caller keeps its own. The returned id is
// good only while the effect is active, since a later effect can get the same one. A null curve
// plays at level 0.
uint8_t INP_cl_ForceFeedback::PlayEffect(uint32_t ulMotor, CRV_st_Record* pstCurve, float fDuration, uint8_t ucLoop) {
    uint32_t slot;
    if (m_ucActiveCount < INP_k_MaxEffects) {
        slot = m_ucActiveCount++;
    } else {
        // Full: the first effect that does not loop makes room (slot 0 when all loop).
        uint32_t evicted = 0;
        for (uint32_t i = 0; i < INP_k_MaxEffects; ++i)
            if (m_astEffects[i].m_ucLoop == 0) {
                evicted = i;
                break;
            }
        // With all slots in use the stack is empty and its top is one step below 0, so the
        // pre-increment stores the evicted id at index 0. The new effect then takes that same id.
        m_aucFreeIds[++m_ucFreeTop] = m_astEffects[evicted].m_ucId;
        if (m_astEffects[evicted].m_pstCurve) CRV_fn_vRelease(m_astEffects[evicted].m_pstCurve);
        // Closing the gap frees the last slot. The curve references move with their slots, so the
        // stale copy left in the last one is overwritten without a release.
        std::memmove(&m_astEffects[evicted], &m_astEffects[evicted + 1],
                     sizeof(INP_st_Effect) * (INP_k_MaxEffects - 1 - evicted));
        slot = INP_k_MaxEffects - 1;
    }
    INP_st_Effect& effect = m_astEffects[slot];
    effect.m_ulMotor = ulMotor;
    effect.m_fGain = 1.0f;
    effect.m_ucLoop = ucLoop;
    effect.m_fDuration = fDuration;
    effect.m_ulState = INP_k_EffectPlaying;
    effect.m_pstCurve = pstCurve;
    if (pstCurve) ++pstCurve->uwRefCount;
    effect.m_fElapsed = 0.0f;
    effect.m_fFadeDuration = 0.0f;
    effect.m_fFadeElapsed = 0.0f;
    effect.m_ucId = m_aucFreeIds[m_ucFreeTop--];
    return effect.m_ucId;
}

void INP_cl_ForceFeedback::PauseEffect(uint8_t ucId) {
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) {
        INP_st_Effect& e = m_astEffects[slot];
        if (ucId != INP_k_AllEffects && e.m_ucId != ucId) continue;
        // Two paused states let ResumeEffect tell a playing effect from a fading one. Update skips
        // both, which freezes their times.
        if (e.m_ulState == INP_k_EffectPlaying) e.m_ulState = INP_k_EffectPaused;
        else if (e.m_ulState == INP_k_EffectStopping) e.m_ulState = INP_k_EffectPausedStopping;
    }
}

void INP_cl_ForceFeedback::ResumeEffect(uint8_t ucId) {
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) {
        INP_st_Effect& e = m_astEffects[slot];
        if (ucId != INP_k_AllEffects && e.m_ucId != ucId) continue;
        if (e.m_ulState == INP_k_EffectPaused) e.m_ulState = INP_k_EffectPlaying;
        else if (e.m_ulState == INP_k_EffectPausedStopping) e.m_ulState = INP_k_EffectStopping;
    }
}

void INP_cl_ForceFeedback::StopEffect(uint8_t ucId, float fFadeTime) {
    // Stopping everything without a fade empties the slots at once. Any other stop only marks the
    // effects, and Update ends them.
    if (ucId == INP_k_AllEffects && !(fFadeTime > 0.0f)) {
        for (uint32_t slot = 0; slot < INP_k_MaxEffects; ++slot) {
            if (slot < m_ucActiveCount && m_astEffects[slot].m_pstCurve) CRV_fn_vRelease(m_astEffects[slot].m_pstCurve);
            m_astEffects[slot].m_pstCurve = nullptr;
        }
        m_ucActiveCount = 0;
        for (uint8_t id = 0; id < INP_k_MaxEffects; ++id) m_aucFreeIds[id] = id;
        m_ucFreeTop = INP_k_MaxEffects - 1;
        return;
    }
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) {
        INP_st_Effect& e = m_astEffects[slot];
        if (ucId != INP_k_AllEffects && e.m_ucId != ucId) continue;
        // A paused effect is already silent, so it gets no fade, which would make it sound again.
        // It ends on the next Update.
        const bool paused = e.m_ulState == INP_k_EffectPaused || e.m_ulState == INP_k_EffectPausedStopping;
        e.m_ulState = INP_k_EffectStopping;
        e.m_fFadeElapsed = 0.0f;
        e.m_fFadeDuration = paused ? 0.0f : (fFadeTime > 0.0f ? fFadeTime : 0.0f);
    }
}

void INP_cl_ForceFeedback::SetEffectGain(uint8_t ucId, float fGain) {
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot)
        if (ucId == INP_k_AllEffects || m_astEffects[slot].m_ucId == ucId) m_astEffects[slot].m_fGain = fGain;
}

bool INP_cl_ForceFeedback::IsEffectPlaying(uint8_t ucId, uint32_t ulMotorFilter) const {
    for (uint32_t slot = 0; slot < m_ucActiveCount; ++slot) {
        const INP_st_Effect& e = m_astEffects[slot];
        if (ucId != INP_k_AllEffects && e.m_ucId != ucId) continue;
        // An effect stopped without a fade compares 0 < 0 and counts as finished at once, though
        // Update has yet to free its slot. Paused effects do not count as playing.
        const bool audible = e.m_ulState == INP_k_EffectPlaying ||
                             (e.m_ulState == INP_k_EffectStopping && e.m_fFadeElapsed < e.m_fFadeDuration);
        const bool motor = e.m_ulMotor == INP_k_MotorBoth || ulMotorFilter == INP_k_MotorBoth || e.m_ulMotor == ulMotorFilter;
        if (audible && motor) return true;
    }
    return false;
}

// The last active slot fills the gap, so slot numbers change while ids stay. Clearing the pointer
// in the old slot leaves the moved curve reference with one owner.
void INP_cl_ForceFeedback::EndSlot(uint32_t ulSlot) {
    INP_st_Effect& e = m_astEffects[ulSlot];
    m_aucFreeIds[++m_ucFreeTop] = e.m_ucId;
    if (e.m_pstCurve) CRV_fn_vRelease(e.m_pstCurve);
    e.m_pstCurve = nullptr;
    const uint32_t last = --m_ucActiveCount;
    if (ulSlot != last) {
        e = m_astEffects[last];
        m_astEffects[last].m_pstCurve = nullptr;
    }
}

void INP_cl_ForceFeedback::Update(float fFrameTime) {
    float left = 0.0f, right = 0.0f;
    uint32_t slot = 0;
    while (slot < m_ucActiveCount) {
        INP_st_Effect& e = m_astEffects[slot];
        if (e.m_ulState == INP_k_EffectPaused || e.m_ulState == INP_k_EffectPausedStopping) {
            ++slot;
            continue;
        }
        e.m_fElapsed += fFrameTime;
        e.m_fFadeElapsed += fFrameTime;
        // A looping effect ends only through a stop, once its fade has run out.
        if ((e.m_fElapsed >= e.m_fDuration && e.m_ucLoop == 0) ||
            (e.m_fFadeElapsed >= e.m_fFadeDuration && e.m_ulState == INP_k_EffectStopping)) {
            EndSlot(slot);   // the last active slot takes its place and is examined next
            continue;
        }
        // Keeps the overshoot: with a duration of 2, an elapsed time of 2.25 becomes 0.25.
        if (e.m_ucLoop && e.m_fElapsed > e.m_fDuration) e.m_fElapsed -= e.m_fDuration;
        float level = e.m_pstCurve ? CRV_fn_fValueAt(&e.m_pstCurve->stValue, e.m_fElapsed) : 0.0f;
        if (e.m_ulState == INP_k_EffectStopping) {
            // The fade duration is not 0 here, since the test above has ended such an effect. The
            // factor falls smoothly from 1 to 0: v = 0.5 gives 1 - 0.75 + 0.25 = 0.5.
            const float v = e.m_fFadeElapsed / e.m_fFadeDuration;
            level *= 1.0f - 3.0f * v * v + 2.0f * v * v * v;
        }
        // A curve value below 0 adds nothing, so it cannot weaken the other effects.
        if (level > 0.0f) {
            level *= e.m_fGain;
            if (e.m_ulMotor == INP_k_MotorLeft || e.m_ulMotor == INP_k_MotorBoth) left += level;
            if (e.m_ulMotor == INP_k_MotorRight || e.m_ulMotor == INP_k_MotorBoth) right += level;
        }
        ++slot;
    }
    // Effects can add up past 1, while SetMotors expects 0 to 1: levels of 0.75 and 0.5 are sent
    // as 1.
    left = left > 1.0f ? 1.0f : (left < 0.0f ? 0.0f : left);
    right = right > 1.0f ? 1.0f : (right < 0.0f ? 0.0f : right);
    // Runs even with no effects left, which brings the motors back to 0.
    SetMotors(left, right);
}

// ---- XInput ---------------------------------------------------------------------------------

void INP_cl_ForceFeedback_XPC::SetMotors(float fLeft, float fRight) {
    XINPUT_VIBRATION vibration;
    // The scale is the speed sent at level 1; level 0.5 sends half of it, with the fraction cut
    // off.
    vibration.wLeftMotorSpeed = static_cast<WORD>(static_cast<float>(m_uwLeftScale) * fLeft);
    vibration.wRightMotorSpeed = static_cast<WORD>(static_cast<float>(m_uwRightScale) * fRight);
    XInputSetState(m_ulUserIndex, &vibration);
}

// ---- DirectInput ----------------------------------------------------------------------------

BOOL INP_fn_bCountActuatorCallback(LPCDIDEVICEOBJECTINSTANCEA pstObject, LPVOID pvCount) {
    if (pstObject->dwFlags & DIDOI_FFACTUATOR) ++*static_cast<uint32_t*>(pvCount);
    return DIENUM_CONTINUE;
}

INP_cl_ForceFeedback_DPC::INP_cl_ForceFeedback_DPC()
    : m_apoEffects{}, m_astDescriptions{}, m_astRamps{}, m_poDevice(nullptr), m_aulAxes{}, m_alDirections{} {}

INP_cl_ForceFeedback_DPC::~INP_cl_ForceFeedback_DPC() {
    for (IDirectInputEffect*& effect : m_apoEffects) {
        if (effect) effect->Release();
        effect = nullptr;
    }
}

// The description points into this object, so it is filled in before each use; pointers from
// before a relocation would be stale.
void INP_cl_ForceFeedback_DPC::PointDescription(uint32_t ulEffect) {
    DIEFFECT& d = m_astDescriptions[ulEffect];
    m_aulAxes[ulEffect] = 16;   // the first axis of the joystick state record
    m_alDirections[ulEffect] = 0;
    d.dwSize = sizeof(DIEFFECT);
    d.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    d.dwDuration = INFINITE;
    d.dwSamplePeriod = 0;
    d.dwGain = DI_FFNOMINALMAX;
    d.dwTriggerButton = DIEB_NOTRIGGER;
    d.dwTriggerRepeatInterval = 0;
    d.cAxes = 1;
    d.rgdwAxes = &m_aulAxes[ulEffect];
    d.rglDirection = &m_alDirections[ulEffect];
    d.lpEnvelope = nullptr;
    d.cbTypeSpecificParams = sizeof(DIRAMPFORCE);
    d.lpvTypeSpecificParams = &m_astRamps[ulEffect];
    d.dwStartDelay = 0;
}

bool INP_cl_ForceFeedback_DPC::CreateEffects(IDirectInputDevice8A* poDevice) {
    if (m_apoEffects[0] && m_apoEffects[1]) return false;
    m_poDevice = poDevice;
    if (!poDevice) return false;
    // Turns off the centring spring, which would otherwise act on the stick along with the
    // effects.
    DIPROPDWORD autoCenter{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DIPROPAUTOCENTER_OFF};
    if (FAILED(poDevice->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph))) return false;
    uint32_t actuators = 0;
    poDevice->EnumObjects(INP_fn_bCountActuatorCallback, &actuators, DIDFT_AXIS);
    // One actuator is needed for each motor.
    if (actuators < 2) return false;
    for (uint32_t i = 0; i < 2; ++i) {
        m_astRamps[i] = {0, 0};
        PointDescription(i);
        if (m_apoEffects[i]) continue;
        if (FAILED(poDevice->CreateEffect(GUID_RampForce, &m_astDescriptions[i], &m_apoEffects[i], nullptr)) ||
            !m_apoEffects[i])
            return false;
    }
    // DirectInput plays force feedback only on a device acquired exclusively. The level is set
    // last, so a device that fails a check above is not made exclusive. After a failure the device
    // constructor deletes this object, which releases any effect already made.
    return SUCCEEDED(poDevice->SetCooperativeLevel(INP_fn_hApplicationWindow(), DISCL_EXCLUSIVE | DISCL_BACKGROUND));
}

void INP_cl_ForceFeedback_DPC::SetMotors(float fLeft, float fRight) {
    if (!m_poDevice || !m_apoEffects[0] || !m_apoEffects[1]) return;
    // The two effects push in opposite directions: level 0.5 gives -5000 on the left and 5000 on
    // the right.
    m_astRamps[0].lStart = static_cast<LONG>(fLeft * -10000.0f);
    m_astRamps[1].lStart = static_cast<LONG>(fRight * 10000.0f);
    for (uint32_t i = 0; i < 2; ++i) {
        PointDescription(i);
        m_apoEffects[i]->SetParameters(&m_astDescriptions[i], DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    }
    // Not acquired (another program holds the device): the next frame tries again.
    if (FAILED(m_poDevice->Acquire())) return;
    for (IDirectInputEffect* effect : m_apoEffects) effect->Start(1, 0);
}
