#pragma once
// Force feedback: up to eight effects at once on a device that can vibrate.
// Each effect follows a level curve over time on the left motor, the right
// motor or both; once per frame the levels are summed per motor, limited to
// 0..1 and sent to the hardware (XInput vibration or two DirectInput ramp
// forces).
#include <cstdint>

#include "engine/interface/input/detail/INP_Heap.h"
#include "platform/input/dinput.h"

class INP_cl_Device;
struct CRV_st_Record;

constexpr uint32_t INP_k_MaxEffects = 8;
constexpr uint8_t INP_k_AllEffects = 0xFF;

enum INP_en_EffectState : uint32_t {
    INP_k_EffectStopping = 0,
    INP_k_EffectPlaying = 1,
    INP_k_EffectPaused = 2,
    INP_k_EffectPausedStopping = 3,
};
enum INP_en_Motor : uint32_t {
    INP_k_MotorLeft = 0,
    INP_k_MotorRight = 1,
    INP_k_MotorBoth = 2,
};

struct INP_st_Effect {
    CRV_st_Record* m_pstCurve;   // one reference held
    float m_fGain;
    float m_fDuration;
    float m_fElapsed;
    float m_fFadeDuration;
    float m_fFadeElapsed;
    uint8_t m_ucId;
    uint8_t m_ucLoop;
    uint32_t m_ulState;
    uint32_t m_ulMotor;
};

class INP_cl_ForceFeedback {
public:
    INP_ON_ENGINE_HEAP
    INP_cl_ForceFeedback();
    // Releases the curves of the effects still active.
    virtual ~INP_cl_ForceFeedback();
    virtual void Relocate();
    virtual void SetMotors(float fLeft, float fRight);

    // Starts an effect (the curve gains a reference); answers its id.
    uint8_t PlayEffect(uint32_t ulMotor, CRV_st_Record* pstCurve, float fDuration, uint8_t ucLoop);
    void PauseEffect(uint8_t ucId);
    void ResumeEffect(uint8_t ucId);
    // 0xFF: every effect. A fade time above 0 fades the effect out over it.
    void StopEffect(uint8_t ucId, float fFadeTime);
    void SetEffectGain(uint8_t ucId, float fGain);
    bool IsEffectPlaying(uint8_t ucId, uint32_t ulMotorFilter) const;
    void StopAll() { StopEffect(INP_k_AllEffects, 0.0f); }
    void Update(float fFrameTime);
    void SetDevice(INP_cl_Device* poDevice) { m_poDevice = poDevice; }

    uint8_t m_ucActiveCount;
    INP_st_Effect m_astEffects[INP_k_MaxEffects];
    uint8_t m_aucFreeIds[INP_k_MaxEffects];
    uint8_t m_ucFreeTop;
    INP_cl_Device* m_poDevice;

protected:
    void RelocateEffectFields();

private:
    void EndSlot(uint32_t ulSlot);
};

class INP_cl_ForceFeedback_XPC : public INP_cl_ForceFeedback {
public:
    INP_cl_ForceFeedback_XPC() : m_uwLeftScale(0), m_uwRightScale(0), m_ulUserIndex(0) {}
    void SetMotors(float fLeft, float fRight) override;

    uint16_t m_uwLeftScale;
    uint16_t m_uwRightScale;
    uint32_t m_ulUserIndex;
};

class INP_cl_ForceFeedback_DPC : public INP_cl_ForceFeedback {
public:
    INP_cl_ForceFeedback_DPC();
    // Releases both effect interfaces.
    ~INP_cl_ForceFeedback_DPC() override;
    void SetMotors(float fLeft, float fRight) override;
    // Two ramp-force effects on the device's first axis; false when the device
    // cannot carry them.
    bool CreateEffects(IDirectInputDevice8A* poDevice);

    IDirectInputEffect* m_apoEffects[2];
    DIEFFECT m_astDescriptions[2];
    DIRAMPFORCE m_astRamps[2];
    IDirectInputDevice8A* m_poDevice;

private:
    // The descriptions point at these; set again before every use so that a
    // moved object never hands out stale addresses.
    DWORD m_aulAxes[2];
    LONG m_alDirections[2];
    void PointDescription(uint32_t ulEffect);
};

// Counts the objects flagged as force-feedback actuators (EnumObjects callback).
BOOL INP_fn_bCountActuatorCallback(LPCDIDEVICEOBJECTINSTANCEA pstObject, LPVOID pvCount);
