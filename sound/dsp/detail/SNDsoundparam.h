#pragma once
// The records every sound layer exchanges: a request's sound parameters, their
// microphone-relative form that the voices play with, and an effect chain
// description. They sit with the tool graph because they carry its occlusion
// block and effect settings, which the system layer and its containers define.
#include <cstdint>

#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

struct SND_st_Micro;

// A position for one track of a multitrack.
struct SND_tdstTrackPosition {
    _SND_tdstVectorFloat stPosition;
    int32_t lTrack;
};

struct SND_tdstTrackOcclusion {
    SND_OcclusionDesc stOcclusion;
    int32_t lTrack;
};

struct SND_tdstTrackRollOff {
    int32_t lTrack;
    _RollOffParam stRollOff;
};

constexpr uint32_t SND_k_ulSwitchValueCount = 31;
constexpr uint32_t SND_k_ulMaxTrackEntries = 16;
// The theme start index that means none.
constexpr uint32_t SND_k_ulNoThemeStart = 0xFFF;

enum : uint8_t {
    SND_k_ucParam2D = 1,
    SND_k_ucParamNoDoppler = 2,
    SND_k_ucParamOwnRollOff = 4,
    // Placed around the microphone (a virtual speaker), so it moves with the
    // listener: a hardware buffer gives it the listener's velocity.
    SND_k_ucParamWithListener = 8,
};

// A request's sound parameters, copied whole by value.
struct _SoundParam {
    SndReal rPitch;   // 1.0 = 0x10000
    SndReal rVolume;  // dB, 0 full level
    uint8_t ucPan;    // 0 left, 64 centre, 127 right
    _SND_tdstVectorFloat stPosition;
    _SND_tdstVectorFloat stVelocity;
    uint8_t ucFlags;
    int32_t lMicroCount;
    SND_OcclusionDesc stOcclusion;
    SND_st_Micro* pMicro;
    uint32_t ulMicroEnabled;
    _RollOffParam stRollOff;  // -2 takes the default's word; all -1 means none
    uint32_t ulSwitchValuesPresent;
    int32_t a_lSwitchValues[SND_k_ulSwitchValueCount];
    uint32_t ulExtraPositionCount;
    SND_tdstTrackPosition a_stExtraPositions[SND_k_ulMaxTrackEntries];
    uint32_t ulTrackOcclusionCount;
    SND_tdstTrackOcclusion a_stTrackOcclusions[SND_k_ulMaxTrackEntries];
    uint32_t ulTrackRollOffCount;
    SND_tdstTrackRollOff a_stTrackRollOffs[SND_k_ulMaxTrackEntries];
    uint32_t ulThemeStart;  // the theme start index of the event; SND_k_ulNoThemeStart for none
    uintptr_t ulSoundObject;
    int32_t lTypeId;
    int32_t lRequestId;
    int32_t lEventEditorId;
};

enum _tdePositionFormat : uint32_t {
    SND_E_POSITION_PAN = 0,
    SND_E_POSITION_PAN_SURROUND = 1,
    SND_E_POSITION_ANGLE = 2,
};

// A voice's parameters relative to the microphone.
struct _PrivateSoundParam {
    SndReal rPitch;
    SndReal rVolume;  // floored at -96 dB
    uint32_t ulPositionFormat;
    union {
        uint8_t a_ucPan[4];  // pan, then surround in format 1
        int32_t lAngle;      // whole degrees in format 2
    } uPosition;
};

// One effect of a chain: the registered effect's id and its creation argument.
struct SND_tdstEffectItem {
    uint32_t ulEffectId;
    uint32_t ulArgument;
};

// A parameter as the game gives it: its kind (1 float, 2 integer) and value.
struct SND_tdstEffectParamValue {
    uint8_t ucKind;
    uint8_t a_ucValue[8];
};

// One effect's settings: the enable byte (the keyed map's word) and its
// parameters by id.
using SND_tdstEffectSettings = VeskKeyedMap<SND_tdstEffectParamValue>;

// Owns its item copies and settings.
class SND_EffectChainDesc {
public:
    SND_EffectChainDesc() = default;
    SND_EffectChainDesc(const SND_EffectChainDesc& other) { *this = other; }
    SND_EffectChainDesc& operator=(const SND_EffectChainDesc& other);
    ~SND_EffectChainDesc() { ClearEffects(); }

    void ClearEffects();
    // Appends a copy of the item with the given settings.
    void AppendEffect(const SND_tdstEffectItem& stItem, const SND_tdstEffectSettings& stSettings);
    uint32_t GetEffectCount() const { return m_oEffects.GetCount(); }
    const SND_tdstEffectItem* GetEffect(uint32_t i) const { return m_oEffects[i]; }

    VeskVector<SND_tdstEffectItem*> m_oEffects;
    VeskVector<SND_tdstEffectSettings> m_oSettings;
    uint32_t m_ulChainChanged = 0;
    uint32_t m_ulParamsChanged = 0;
    uint32_t m_ulEnablesChanged = 0;
};
