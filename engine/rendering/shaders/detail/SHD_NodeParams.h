#pragma once
// Node parameter families: the parameters a node class carries besides its
// inputs, their keys in the text form, their defaults, and the order and
// version rules of the binary form. One family serves every class that shares
// its parameters.
#include <cstdint>

enum SHD_en_ParamKind : uint8_t {
    SHD_e_ParamFloat,
    SHD_e_ParamUnsigned,
    SHD_e_ParamSigned,
};

// What a parameter's value indexes: a texture stage or a UV channel must lie
// below 16.
enum SHD_en_ParamRange : uint8_t {
    SHD_e_RangeAny,
    SHD_e_RangeStage,
    SHD_e_RangeChannel,
};

constexpr uint32_t SHD_k_MaxParams = 9;
constexpr uint32_t SHD_k_ParamNameCount = 5;
// Bytes that texture families skip after their stage from format 5 on.
constexpr uint32_t SHD_k_TextureSkipBytes = 320;
constexpr uint32_t SHD_k_TextureSkipFromVersion = 5;
// Material-input names are stored from format 3 on.
constexpr uint32_t SHD_k_NamesFromVersion = 3;

struct SHD_st_ParamSpec {
    const char* szKey;
    SHD_en_ParamKind eKind;
    SHD_en_ParamRange eRange;
    float fDefault;  // integers hold small whole values
};

struct SHD_st_ParamFamily {
    const char* szName;
    uint8_t ucCount;
    SHD_st_ParamSpec astParams[SHD_k_MaxParams];  // text order
    // Binary order as indexes into astParams; null: text order.
    const uint8_t* pucBinaryOrder;
    // Binary: the 320 skipped bytes follow this many words (0xFF: none).
    uint8_t ucSkipAfter;
    // Five 128-byte names follow the words (material inputs), with these
    // defaults; null: no names.
    const char* const* ppszNameDefaults;
};

// The families, by the class that introduces them.
extern const SHD_st_ParamFamily SHD_g_stParamsWave;  // SawWave, PulseWave and twins
extern const SHD_st_ParamFamily SHD_g_stParamsWetMultiplier;
extern const SHD_st_ParamFamily SHD_g_stParamsConstantColor;  // ConstantColor, ConstantVertexColor
extern const SHD_st_ParamFamily SHD_g_stParamsRainProcess;
extern const SHD_st_ParamFamily SHD_g_stParamsSinusFX;
extern const SHD_st_ParamFamily SHD_g_stParamsParticleSinusFX;
extern const SHD_st_ParamFamily SHD_g_stParamsLightCurveOverLap;
extern const SHD_st_ParamFamily SHD_g_stParamsColorSelector;
extern const SHD_st_ParamFamily SHD_g_stParamsColorSelectorSmooth;
extern const SHD_st_ParamFamily SHD_g_stParamsConstantVector;
extern const SHD_st_ParamFamily SHD_g_stParamsOffsetBumpExt;
extern const SHD_st_ParamFamily SHD_g_stParamsUVDuDv;
extern const SHD_st_ParamFamily SHD_g_stParamsUVScroll;
extern const SHD_st_ParamFamily SHD_g_stParamsUVViewScroll;
extern const SHD_st_ParamFamily SHD_g_stParamsUVRotate;
extern const SHD_st_ParamFamily SHD_g_stParamsUVViewRotate;
extern const SHD_st_ParamFamily SHD_g_stParamsTexture;
extern const SHD_st_ParamFamily SHD_g_stParamsOffsetBump;
extern const SHD_st_ParamFamily SHD_g_stParamsReliefBump;
extern const SHD_st_ParamFamily SHD_g_stParamsExtrusionMap;
extern const SHD_st_ParamFamily SHD_g_stParamsBoxAnim;
extern const SHD_st_ParamFamily SHD_g_stParamsUVSource;
extern const SHD_st_ParamFamily SHD_g_stParamsMaterialInput;
extern const SHD_st_ParamFamily SHD_g_stParamsMaterialEmissive;
extern const SHD_st_ParamFamily SHD_g_stParamsMaterialDiffuse;
extern const SHD_st_ParamFamily SHD_g_stParamsMaterialSpecular;
extern const SHD_st_ParamFamily SHD_g_stParamsDayTimeBlend;
extern const SHD_st_ParamFamily SHD_g_stParamsFurDirection;
extern const SHD_st_ParamFamily SHD_g_stParamsFurLayer;
