#pragma once
// The node classes. A node type's class is found by following its base types
// in the catalogue to the first type that brings behaviour of its own (a
// class row); every type below it shares that behaviour and differs only by
// its catalogue row (inputs, outputs, names, descriptor).
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_NodeParams.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"

enum SHD_en_NodeClass : uint8_t {
    SHD_e_ClassRow,              // inputs, outputs and names from the catalogue row
    SHD_e_ClassTexture,          // texture stage, reads every component of its source
    SHD_e_ClassOffsetBumpInput,  // a texture with an intensity that is not stored
    SHD_e_ClassUVChannel,        // UV channels and UV sources
    SHD_e_ClassVertexUVSource,   // a UV source the pixel-stage search does not find
    SHD_e_ClassMaterialInput,    // the material colours with their names
    SHD_e_ClassLightCurve,       // light curves and their curve-use flags
    SHD_e_ClassInterpolated,     // passes a value from the vertex to the pixel shader
    SHD_e_ClassPrecalcLighting,
    SHD_e_ClassVertexUVToPixelUV,
    SHD_e_ClassBranch,  // conditional: input 1 only inside its block
};

// Class-row flags.
constexpr uint32_t SHD_k_ClassRoot = 0x1;         // bIsRoot answers true
constexpr uint32_t SHD_k_ClassReadsXYZ = 0x2;     // its source's x, y and z are read whatever its mask
constexpr uint32_t SHD_k_ClassShadowStage = 0x4;  // samples the shadow map on stage 15
constexpr uint32_t SHD_k_ClassUnnamed = 0x8;      // keeps the base's output names

// The behaviour a node type brings.
struct SHD_st_NodeClassRow {
    uint32_t ulTypeId;
    SHD_en_NodeClass eClass;
    const SHD_st_ParamFamily* pstParams;  // null: no parameters
    uint32_t ulFlags;
    const char* szFixedName;  // output 0's fixed name; null: "var_<Node>_%d_%02d"
};

// The class row that governs a type (its own or its nearest base's); every
// id 0..190 has one.
const SHD_st_NodeClassRow* SHD_fn_pstGetNodeClass(uint32_t ulTypeId);

// A node of a catalogue row: everything but the special families.
class SHD_cl_SN_Row : public SHD_cl_ShaderNode {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    void vWriteParamsText(SHD_cl_ParamWriter& roWriter) const override;
    void vReadParamsText(SHD_cl_ParamReader& roReader, const char* pszSection) override;
    bool bWriteParamsBinary(ByteWriter& roOut, uint32_t ulVersion) const override;
    bool bReadParamsBinary(ByteReader& roIn, uint32_t ulVersion) override;
    void vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) override;
    // The type's emitter (SHD_Emit.h); false for a type that cannot be emitted.
    bool bEmit(SHD_st_HlslContext* pstCtx) override;
    int32_t lGetTextureStage() const override;
    const SHD_st_NodeDescriptor* pstGetDescriptor() const override;
    bool bIsRoot() const override;
    void vMakeOutputNames() override;
    uint32_t ulGetSize() const override;

    // Parameter i as stored (floats by their bit pattern).
    uint32_t ulParamWord(uint32_t ulIndex) const;
    float fParam(uint32_t ulIndex) const;
    void vSetParamWord(uint32_t ulIndex, uint32_t ulWord);
    void vSetParam(uint32_t ulIndex, float fValue);
    // The index of the parameter with key szKey; -1 when the node has none.
    int32_t lParamIndex(const char* szKey) const;
    // False, with a message, when a stage or channel parameter lies above 15.
    bool bParamRangesValid() const;

    const SHD_st_NodeClassRow* m_pstClass = nullptr;
    uint32_t m_aulParams[SHD_k_MaxParams] = {};
};

class SHD_cl_SN_Tex2D : public SHD_cl_SN_Row {
public:
    int32_t lGetTextureStage() const override;
    void vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) override;
    uint32_t ulGetSize() const override;
};

class SHD_cl_SN_OffsetBumpWithInput : public SHD_cl_SN_Tex2D {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    uint32_t ulGetSize() const override;
    float m_fIntensity = 0.1f;
};

class SHD_cl_SN_UVChannel : public SHD_cl_SN_Row {
public:
    SHD_cl_SN_UVChannel() { m_stSlot = SHD_st_InterpolatorSlot{}; }
    void vInit(SHD_st_ShaderTree* pTree) override;
    void vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) override;
    void vClearVisited() override;
    bool bEmitEarly(SHD_st_HlslContext* pstCtx) override;
    SHD_cl_ShaderNode* poFindUVChannelNode(uint32_t ulChannel) override;
    SHD_cl_ShaderNode* poFindPixelUVChannelNode(uint32_t ulChannel) override;
    int32_t lGetUVChannel() const override;
    uint32_t ulGetSize() const override;
    // The channel: fixed by the type, or the UV source's parameter.
    uint32_t ulChannel() const;

    SHD_st_InterpolatorSlot m_stSlot;
    uint32_t m_ulChannel = 0;
};

class SHD_cl_SN_VertexUVSource : public SHD_cl_SN_UVChannel {
public:
    SHD_cl_ShaderNode* poFindPixelUVChannelNode(uint32_t ulChannel) override;
    uint32_t ulGetSize() const override;
};

class SHD_cl_SN_MaterialInput : public SHD_cl_SN_Row {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    void vWriteParamsText(SHD_cl_ParamWriter& roWriter) const override;
    void vReadParamsText(SHD_cl_ParamReader& roReader, const char* pszSection) override;
    bool bWriteParamsBinary(ByteWriter& roOut, uint32_t ulVersion) const override;
    bool bReadParamsBinary(ByteReader& roIn, uint32_t ulVersion) override;
    uint32_t ulGetSize() const override;

    // m_NodeName, then m_apInputNames1 to m_apInputNames4.
    char m_aszNames[SHD_k_ParamNameCount][SHD_k_ParamNameSize] = {};
};

class SHD_cl_SN_LightCurveBase : public SHD_cl_SN_Row {
public:
    uint32_t ulGetSize() const override;
    // Bit 0: declare the diffuse curve function; bit 1 the specular one.
    uint32_t m_ulCurveFlags = 0;
};

class SHD_cl_SN_InterpolatedValue : public SHD_cl_SN_Row {
public:
    SHD_cl_SN_InterpolatedValue() { m_stSlot = SHD_st_InterpolatorSlot{}; }
    void vClearVisited() override;
    uint32_t ulGetSize() const override;

    SHD_st_InterpolatorSlot m_stSlot;
};

class SHD_cl_SN_UsePrecalcLighting : public SHD_cl_SN_InterpolatedValue {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    uint32_t ulGetSize() const override;
    uint32_t m_ulSampler = 5;
};

class SHD_cl_SN_VertexUVToPixelUV : public SHD_cl_SN_InterpolatedValue {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    void vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) override;
    void vClearMasks() override;
    uint32_t ulGetOutputType(uint32_t ulOutput, bool bRaw) const override;
    uint32_t ulGetSize() const override;

    uint32_t m_ulForcedCount = 0;  // 0: the count follows the used components
    uint8_t m_ucUsedMask = 0;      // bit 0 x .. bit 3 w
};

class SHD_cl_SN_Branch : public SHD_cl_SN_Row {
public:
    void vInit(SHD_st_ShaderTree* pTree) override;
    bool bEmitPrologue(SHD_st_HlslContext* pstCtx) override;
    uint32_t ulGetSize() const override;
};
