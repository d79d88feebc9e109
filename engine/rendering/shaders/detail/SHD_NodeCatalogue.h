#pragma once
// The 191 shader-node types: their ids, the descriptor table the authoring
// side and the stored trees name them by, and the lookups between an id and
// its enumerator name.
#include <cstddef>
#include <cstdint>

constexpr uint32_t SHD_k_NodeTypeCount = 191;
constexpr uint32_t SHD_k_NodeLabelIds = 24;
// The most inputs a type has (the shader definition node).
constexpr uint32_t SHD_k_MaxNodeInputs = 23;

// Node type ids. The enumerator name of each row of the descriptor table is
// the spelling of its enumerator here.
enum SHD_en_ShaderID : uint32_t {
    eSID_Unknown = 0,
    eSID_Output = 1,
    eSID_ConstantColor = 2,
    eSID_ConstantVector = 3,
    eSID_VertexConstantVector = 4,
    eSID_ConstantUVWQ = 5,
    eSID_UVSource = 6,
    eSID_UVChannel = 7,
    eSID_UVChannel0 = 8,
    eSID_UVChannel1 = 9,
    eSID_UVChannel2 = 10,
    eSID_UVChannel3 = 11,
    eSID_Normal = 12,
    eSID_VertexNormal = 13,
    eSID_DiffuseLighting = 14,
    eSID_SpecularLighting = 15,
    eSID_DiffuseSunLighting = 16,
    eSID_SpecularSunLighting = 17,
    eSID_AmbientSelfIllum = 18,
    eSID_ShadowTermSunLight = 19,
    eSID_ShadowTermSunLightOneSM = 20,
    eSID_ShadowTermParallel = 21,
    eSID_ShadowTermLocal = 22,
    eSID_ComputeParallelShadowMap = 23,
    eSID_ComputeLocalShadowMap = 24,
    eSID_MUL = 25,
    eSID_VERTEX_MUL = 26,
    eSID_MUL2X = 27,
    eSID_VERTEX_MUL2X = 28,
    eSID_ADD = 29,
    eSID_VERTEX_ADD = 30,
    eSID_UV_MUL = 31,
    eSID_UV_MUL2X = 32,
    eSID_UV_ADD = 33,
    eSID_Tex2D = 34,
    eSID_OffsetBump = 35,
    eSID_TexBump = 36,
    eSID_Combiner4D = 37,
    eSID_VsCombiner4D = 38,
    eSID_Blender = 39,
    eSID_FurColorBlender = 40,
    eSID_FurLayer = 41,
    eSID_AlphaTestCondition = 42,
    eSID_UV_Combiner4D = 43,
    eSID_VsUVCombiner4D = 44,
    eSID_UV_Blender = 45,
    eSID_Normal2UV = 46,
    eSID_RGB2UV = 47,
    eSID_UV2RGB = 48,
    eSID_MainOutput = 49,
    eSID_Invert = 50,
    eSID_VertexInvert = 51,
    eSID_LightCurveBase = 52,
    eSID_LightCurve_Linear = 53,
    eSID_LightCurve_Ramp = 54,
    eSID_UVScroll = 55,
    eSID_UVRotate = 56,
    eSID_VertexUVSource = 57,
    eSID_VertexUVScroll = 58,
    eSID_VertexUVRotate = 59,
    eSID_VertexUVConstantRotation = 60,
    eSID_VertexUVToPixelUV = 61,
    eSID_LinearFresnel = 62,
    eSID_ExtrusionMap = 63,
    eSID_Clamp = 64,
    eSID_VertexClamp = 65,
    eSID_LODDelta = 66,
    eSID_LODMUL = 67,
    eSID_LODBlender = 68,
    eSID_UVLODBlender = 69,
    eSID_Luminance = 70,
    eSID_ConstantMUL = 71,
    eSID_VertexConstantMUL = 72,
    eSID_UV_ConstantMUL = 73,
    eSID_RGB_Ramp = 74,
    eSID_ParticleUVScroll = 75,
    eSID_ParticleUVRotate = 76,
    eSID_SfxParticleColor = 77,
    eSID_ZOffset = 78,
    eSID_SpecularResult = 79,
    eSID_FlatChrome = 80,
    eSID_Tangent2Screen = 81,
    eSID_World2Screen = 82,
    eSID_Normalize = 83,
    eSID_Normalize3D = 84,
    eSID_TexBumpTangent = 85,
    eSID_MaterialColor_Emissive = 86,
    eSID_MaterialColor_Diffuse = 87,
    eSID_MaterialColor_Specular = 88,
    eSID_MaterialInput = 89,
    eSID_SpecularCubeMap = 90,
    eSID_SpecularCubeMap4X = 91,
    eSID_DiffuseCubeMap = 92,
    eSID_FakeCubeMap = 93,
    eSID_VertexColor = 94,
    eSID_VsVertexColor = 95,
    eSID_VertexLightColor = 96,
    eSID_ParticleNormalMap = 97,
    eSID_ProjectiveTex = 98,
    eSID_Position = 99,
    eSID_PositionZOnly = 100,
    eSID_VertexScreenPosition = 101,
    eSID_OffsetBumpWithInput = 102,
    eSID_DiffuseAndSpecularLighting = 103,
    eSID_ColorSelector = 104,
    eSID_LightCurve_OverLap = 105,
    eSID_CubeAmbient = 106,
    eSID_GlowLimit = 107,
    eSID_ScreenDepth = 108,
    eSID_DepthAlpha = 109,
    eSID_SinusFX = 110,
    eSID_SinusFX_UV2 = 111,
    eSID_VertexWave = 112,
    eSID_VertexWaveEnd = 113,
    eSID_VertexUVToPostTransform = 114,
    eSID_InflateForOutline = 115,
    eSID_UntransformedNormal = 116,
    eSID_Vertex_UV_ConstantMUL = 117,
    eSID_Vertex_UV_MUL = 118,
    eSID_Vertex_UV_MUL2X = 119,
    eSID_Vertex_UV_ADD = 120,
    eSID_ColorSinusFX = 121,
    eSID_ConstantVertexColor = 122,
    eSID_VertexColorToPixel = 123,
    eSID_ViewPosition = 124,
    eSID_VertexWorldHeight = 125,
    eSID_VertexColorClamp = 126,
    eSID_AverageColor = 127,
    eSID_PixelAverageColor = 128,
    eSID_Tex2DMTap = 129,
    eSID_Tex2DYUV = 130,
    eSID_YuvToRGB = 131,
    eSID_OffsetBumpExt = 132,
    eSID_SimpleCubeMap = 133,
    eSID_AmbientOcclusion = 134,
    eSID_AmbientOcclusionDiffuseMultiplier = 135,
    eSID_ReliefBump = 136,
    eSID_VertexUVBoxAnim = 137,
    eSID_VertexUVBoxAnimBlend = 138,
    eSID_LightCurve_Back = 139,
    eSID_VertexUVBoxAnimBlendPingPong = 140,
    eSID_DayTime = 141,
    eSID_DayTimeBlend = 142,
    eSID_DayTimeGlobal = 143,
    eSID_DayTimeBlendGlobal = 144,
    eSID_SymetricDayTimeGlobal = 145,
    eSID_SymetricalDayTimeBlend = 146,
    eSID_ColorSelectorSmooth = 147,
    eSID_RGBARamp4X = 148,
    eSID_VS_RGBARamp4X = 149,
    eSID_VertexColorSelectorSmooth = 150,
    eSID_Wind_UV1 = 151,
    eSID_InflateForFur = 152,
    eSID_InflateForFurDirection = 153,
    eSID_UsePrecalcLighting = 154,
    eSID_SinusFXNoNormal = 155,
    eSID_CustomProjPosition = 156,
    eSID_Lightning = 157,
    eSID_EasyMorph = 158,
    eSID_ConditionalMUL = 159,
    eSID_DiffuseMultiplier = 160,
    eSID_WetMultiplier = 161,
    eSID_WetCoefficient = 162,
    eSID_DuDvScale = 163,
    eSID_RainProcess = 164,
    eSID_AfterRainProcess = 165,
    eSID_SawWave = 166,
    eSID_VolumeAlpha = 167,
    eSID_ElapseTime = 168,
    eSID_SUB = 169,
    eSID_VERTEX_SUB = 170,
    eSID_UV_SUB = 171,
    eSID_VolumeAmbLightIntensity = 172,
    eSID_UV_DUDV = 173,
    eSID_VertexUVViewRotate = 174,
    eSID_VertexUVViewScroll = 175,
    eSID_PulseWave = 176,
    eSID_VertexUntransformedNormal = 177,
    eSID_VertexRGB2UV = 178,
    eSID_VERTEX_UV_SUB = 179,
    eSID_VertexConstUVWQ = 180,
    eSID_VertexUV2RGB = 181,
    eSID_VertexElapseTime = 182,
    eSID_VertexSawWave = 183,
    eSID_VertexPulseWave = 184,
    eSID_MeshVolumeAlpha = 185,
    eSID_ParticleSinusFXNoNormal = 186,
    eSID_PreNZCondition = 187,
    eSID_PostNZCondition = 188,
    eSID_VolumeAlphaEx = 189,
    eSID_SLShadowTermMUL = 190,
};

// One constant row per node type, indexed by type id. The engine reads only
// the id and the enumerator name; the rest describes the type to the
// authoring side.
struct SHD_st_NodeDescriptor {
    uint32_t ulTypeId;
    const char* szEnumName;
    const char* szDescriptionEn;
    const char* szDescriptionFr;
    const char* szDisplayNameEn;
    const char* szDisplayNameFr;
    uint32_t ulLabelCount;
    uint32_t aulLabelIds[SHD_k_NodeLabelIds];
    uint32_t ulHidden;
    uint32_t ulCategory;
};

// The row of a type id; null above 190.
const SHD_st_NodeDescriptor* SHD_fn_pstGetNodeDescriptor(uint32_t ulTypeId);
// The type whose enumerator name equals the ulLength bytes at pcName, byte for
// byte and with case; -1 when no row has that name.
int32_t SHD_fn_lFindNodeType(const char* pcName, size_t ulLength);
// The same for a zero-terminated name.
int32_t SHD_fn_lFindNodeType(const char* szName);

// What a node of a type is made of: its class's base type in the class tree
// (-1: the node base class itself), and the inputs and outputs its
// initialisation creates, each with its SHD_en_ValueType and
// SHD_en_ValueDomain.
struct SHD_st_NodeShape {
    int32_t lBaseType;
    uint8_t ucInputCount;
    uint8_t ucOutputCount;
    uint8_t aucInputTypes[SHD_k_MaxNodeInputs];
    uint8_t aucInputDomains[SHD_k_MaxNodeInputs];
    uint8_t aucOutputTypes[4];
    uint8_t aucOutputDomains[4];
};

// The shape of a type id; null above 190.
const SHD_st_NodeShape* SHD_fn_pstGetNodeShape(uint32_t ulTypeId);
// The node name of a type ("MUL" for eSID_MUL); null above 190.
const char* SHD_fn_szNodeName(uint32_t ulTypeId);
