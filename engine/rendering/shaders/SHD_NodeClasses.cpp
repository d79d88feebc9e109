// The node classes, the class rows that give each type its behaviour, and
// the factory.
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_Emit.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Types that bring behaviour of their own; a type not listed takes that of
// its nearest base type listed, or is a plain row node.
constexpr SHD_st_NodeClassRow kNodeClassRows[] = {
    {eSID_Output, SHD_e_ClassRow, nullptr, SHD_k_ClassRoot, nullptr},
    {eSID_MainOutput, SHD_e_ClassRow, nullptr, SHD_k_ClassRoot, nullptr},
    {eSID_ConstantColor, SHD_e_ClassRow, &SHD_g_stParamsConstantColor, 0, nullptr},
    {eSID_ConstantVector, SHD_e_ClassRow, &SHD_g_stParamsConstantVector, 0, nullptr},
    {eSID_VertexConstantVector, SHD_e_ClassRow, &SHD_g_stParamsConstantVector, 0, nullptr},
    {eSID_OffsetBumpExt, SHD_e_ClassRow, &SHD_g_stParamsOffsetBumpExt, 0, nullptr},
    {eSID_UV_DUDV, SHD_e_ClassRow, &SHD_g_stParamsUVDuDv, 0, nullptr},
    {eSID_UVChannel, SHD_e_ClassUVChannel, nullptr, 0, nullptr},
    {eSID_UVSource, SHD_e_ClassUVChannel, &SHD_g_stParamsUVSource, 0, nullptr},
    {eSID_VertexUVSource, SHD_e_ClassVertexUVSource, &SHD_g_stParamsUVSource, 0, nullptr},
    {eSID_Normal, SHD_e_ClassRow, nullptr, 0, "v3Normal"},
    {eSID_SpecularLighting, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed, nullptr},
    {eSID_ShadowTermSunLight, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed | SHD_k_ClassShadowStage, nullptr},
    {eSID_ShadowTermSunLightOneSM, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed | SHD_k_ClassShadowStage, nullptr},
    {eSID_ShadowTermParallel, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed | SHD_k_ClassShadowStage, nullptr},
    {eSID_ShadowTermLocal, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed | SHD_k_ClassShadowStage, nullptr},
    {eSID_ComputeParallelShadowMap, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed, nullptr},
    {eSID_ComputeLocalShadowMap, SHD_e_ClassRow, nullptr, SHD_k_ClassUnnamed, nullptr},
    {eSID_Tex2D, SHD_e_ClassTexture, &SHD_g_stParamsTexture, 0, nullptr},
    {eSID_OffsetBump, SHD_e_ClassTexture, &SHD_g_stParamsOffsetBump, 0, nullptr},
    {eSID_ExtrusionMap, SHD_e_ClassTexture, &SHD_g_stParamsExtrusionMap, 0, nullptr},
    {eSID_ReliefBump, SHD_e_ClassTexture, &SHD_g_stParamsReliefBump, 0, nullptr},
    {eSID_OffsetBumpWithInput, SHD_e_ClassOffsetBumpInput, &SHD_g_stParamsTexture, 0, nullptr},
    {eSID_FurLayer, SHD_e_ClassRow, &SHD_g_stParamsFurLayer, 0, nullptr},
    {eSID_LightCurveBase, SHD_e_ClassLightCurve, nullptr, 0, nullptr},
    {eSID_LightCurve_OverLap, SHD_e_ClassLightCurve, &SHD_g_stParamsLightCurveOverLap, 0, nullptr},
    {eSID_UVScroll, SHD_e_ClassRow, &SHD_g_stParamsUVScroll, 0, nullptr},
    {eSID_VertexUVViewScroll, SHD_e_ClassRow, &SHD_g_stParamsUVViewScroll, 0, nullptr},
    {eSID_UVRotate, SHD_e_ClassRow, &SHD_g_stParamsUVRotate, 0, nullptr},
    {eSID_VertexUVViewRotate, SHD_e_ClassRow, &SHD_g_stParamsUVViewRotate, 0, nullptr},
    {eSID_VertexUVToPixelUV, SHD_e_ClassVertexUVToPixelUV, nullptr, 0, nullptr},
    {eSID_LinearFresnel, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_Luminance, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_Tangent2Screen, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_World2Screen, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_Normalize, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_Normalize3D, SHD_e_ClassRow, nullptr, SHD_k_ClassReadsXYZ, nullptr},
    {eSID_SpecularResult, SHD_e_ClassRow, nullptr, 0, "v4SpecularResult"},
    {eSID_MaterialInput, SHD_e_ClassMaterialInput, &SHD_g_stParamsMaterialInput, 0, nullptr},
    {eSID_MaterialColor_Emissive, SHD_e_ClassMaterialInput, &SHD_g_stParamsMaterialEmissive, 0, nullptr},
    {eSID_MaterialColor_Diffuse, SHD_e_ClassMaterialInput, &SHD_g_stParamsMaterialDiffuse, 0, nullptr},
    {eSID_MaterialColor_Specular, SHD_e_ClassMaterialInput, &SHD_g_stParamsMaterialSpecular, 0, nullptr},
    {eSID_VsVertexColor, SHD_e_ClassRow, nullptr, 0, "vVertexColorVS"},
    {eSID_ColorSelector, SHD_e_ClassRow, &SHD_g_stParamsColorSelector, 0, nullptr},
    {eSID_ColorSelectorSmooth, SHD_e_ClassRow, &SHD_g_stParamsColorSelectorSmooth, 0, nullptr},
    {eSID_VertexColorSelectorSmooth, SHD_e_ClassRow, &SHD_g_stParamsColorSelectorSmooth, 0, nullptr},
    {eSID_SinusFX, SHD_e_ClassRow, &SHD_g_stParamsSinusFX, 0, nullptr},
    {eSID_ParticleSinusFXNoNormal, SHD_e_ClassRow, &SHD_g_stParamsParticleSinusFX, 0, nullptr},
    {eSID_VertexColorToPixel, SHD_e_ClassInterpolated, nullptr, 0, nullptr},
    {eSID_VERTEX_SUB, SHD_e_ClassInterpolated, nullptr, 0, nullptr},
    {eSID_VertexUVBoxAnim, SHD_e_ClassRow, &SHD_g_stParamsBoxAnim, 0, nullptr},
    {eSID_DayTimeBlend, SHD_e_ClassRow, &SHD_g_stParamsDayTimeBlend, 0, nullptr},
    {eSID_InflateForFurDirection, SHD_e_ClassRow, &SHD_g_stParamsFurDirection, 0, nullptr},
    {eSID_UsePrecalcLighting, SHD_e_ClassPrecalcLighting, nullptr, 0, nullptr},
    {eSID_ConditionalMUL, SHD_e_ClassBranch, nullptr, 0, nullptr},
    {eSID_WetMultiplier, SHD_e_ClassRow, &SHD_g_stParamsWetMultiplier, 0, nullptr},
    {eSID_RainProcess, SHD_e_ClassRow, &SHD_g_stParamsRainProcess, 0, nullptr},
    {eSID_SawWave, SHD_e_ClassRow, &SHD_g_stParamsWave, 0, nullptr},
    {eSID_PulseWave, SHD_e_ClassRow, &SHD_g_stParamsWave, 0, nullptr},
    {eSID_SLShadowTermMUL, SHD_e_ClassBranch, nullptr, 0, nullptr},
};

// The class row of a type that brings no behaviour of its own.
constexpr std::array<SHD_st_NodeClassRow, SHD_k_NodeTypeCount> kNodeClassPlain = [] {
    // The braces value-initialise every row before the loop, which a constant-evaluated function
    // needs to return the array.
    std::array<SHD_st_NodeClassRow, SHD_k_NodeTypeCount> rows{};
    // Each id sits at its own index, so SHD_fn_pstGetNodeClass can index the table directly. The
    // row carries no parameter family, flags or fixed name. The table has static storage, so a
    // node may keep a pointer to its row for as long as it lives.
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) rows[id] = {id, SHD_e_ClassRow, nullptr, 0, nullptr};
    return rows;
}();

// Looks only for an exact match, in table order, so the first row for an id would win if one were
// listed twice. Null does not mean an unknown type, only that the caller has to try the base type
// next.
const SHD_st_NodeClassRow* NodeClassOwnRow(uint32_t id) {
    for (const SHD_st_NodeClassRow& row : kNodeClassRows)
        if (row.ulTypeId == id) return &row;
    return nullptr;
}

// Per-class name counters: process-wide, never reset.
std::atomic<uint32_t> s_aulNodeNameCounters[SHD_k_NodeTypeCount];

// The object is built inside a block from MEM_fn_pvAlloc rather than by an ordinary new, so
// whoever destroys it has to run the destructor and give the block back through the same memory
// module. T has to derive from SHD_cl_SN_Row for the return to convert.
template <class T>
SHD_cl_SN_Row* NodeClassMake() {
    return new (MEM_fn_pvAlloc(sizeof(T))) T();
}

}  // namespace

// Gives each valid id a row and null only to an id outside the catalogue. The row may belong to an
// ancestor, in which case its ulTypeId is the ancestor's id; code that needs the type of a node
// has to read the node's m_ulTypeId instead.
const SHD_st_NodeClassRow* SHD_fn_pstGetNodeClass(uint32_t ulTypeId) {
    if (ulTypeId >= SHD_k_NodeTypeCount) return nullptr;
    // The catalogue's base types form a tree (a row never names itself), so
    // the walk ends; the step bound only guards it.
    int32_t type = static_cast<int32_t>(ulTypeId);
    // The type is held signed because a negative lBaseType marks a type without a base and ends
    // the walk.
    for (uint32_t steps = 0; type >= 0 && steps < SHD_k_NodeTypeCount; ++steps) {
        // The nearest listed type wins as a whole; rows are not merged. A type listed with a null
        // parameter family therefore has no parameters, even if a type further up the tree has
        // some.
        if (const SHD_st_NodeClassRow* row = NodeClassOwnRow(static_cast<uint32_t>(type))) return row;
        type = SHD_fn_pstGetNodeShape(static_cast<uint32_t>(type))->lBaseType;
    }
    // Indexed by the id asked for, not by the last type the walk reached, so the plain row names
    // the requested type.
    return &kNodeClassPlain[ulTypeId];
}

// Builds a node in a fixed order: find the class row, construct the matching C++ class, store the
// type id and row, initialise, then name the outputs. Null comes back only for an id the catalogue
// does not hold.
SHD_cl_ShaderNode* SHD_fn_poCreateShaderNode(uint32_t ulTypeId, SHD_st_ShaderTree* pTree) {
    const SHD_st_NodeClassRow* cls = SHD_fn_pstGetNodeClass(ulTypeId);
    if (!cls) return nullptr;
    SHD_cl_SN_Row* node = nullptr;
    // Several node types share one C++ class, and the row's eClass picks it. There is no default
    // branch and the lines below use node at once, so a new eClass value needs its own case here.
    switch (cls->eClass) {
        case SHD_e_ClassRow:
            node = NodeClassMake<SHD_cl_SN_Row>();
            break;
        case SHD_e_ClassTexture:
            node = NodeClassMake<SHD_cl_SN_Tex2D>();
            break;
        case SHD_e_ClassOffsetBumpInput:
            node = NodeClassMake<SHD_cl_SN_OffsetBumpWithInput>();
            break;
        case SHD_e_ClassUVChannel:
            node = NodeClassMake<SHD_cl_SN_UVChannel>();
            break;
        case SHD_e_ClassVertexUVSource:
            node = NodeClassMake<SHD_cl_SN_VertexUVSource>();
            break;
        case SHD_e_ClassMaterialInput:
            node = NodeClassMake<SHD_cl_SN_MaterialInput>();
            break;
        case SHD_e_ClassLightCurve:
            node = NodeClassMake<SHD_cl_SN_LightCurveBase>();
            break;
        case SHD_e_ClassInterpolated:
            node = NodeClassMake<SHD_cl_SN_InterpolatedValue>();
            break;
        case SHD_e_ClassPrecalcLighting:
            node = NodeClassMake<SHD_cl_SN_UsePrecalcLighting>();
            break;
        case SHD_e_ClassVertexUVToPixelUV:
            node = NodeClassMake<SHD_cl_SN_VertexUVToPixelUV>();
            break;
        case SHD_e_ClassBranch:
            node = NodeClassMake<SHD_cl_SN_Branch>();
            break;
    }
    // The id and the class row have to be in place before vInit, which reads the input and output
    // shape through the first and the parameter defaults through the second.
    node->m_ulTypeId = ulTypeId;
    node->m_pstClass = cls;
    // The call is virtual: it enters at the most derived class, and each override here runs its
    // base version first, so parameters and shape are set before a class adds its own values.
    node->vInit(pTree);
    // Named a second time: each creation advances the class's counter by two.
    node->vMakeOutputNames();
    return node;
}

// ---- Row nodes --------------------------------------------------------------------

void SHD_cl_SN_Row::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_ShaderNode::vInit(pTree);
    // The shape comes from the node's own type id, not from the class row. A type that takes its
    // behaviour from a base type still gets its own inputs and outputs.
    const SHD_st_NodeShape* shape = SHD_fn_pstGetNodeShape(m_ulTypeId);
    // The input slots have to exist before their types and domains can be set. A node without
    // inputs skips the allocation altogether.
    if (shape->ucInputCount) {
        vAllocInputs(shape->ucInputCount);
        for (uint32_t i = 0; i < shape->ucInputCount; ++i) {
            vSetInputType(i, shape->aucInputTypes[i]);
            vSetInputDomain(i, shape->aucInputDomains[i]);
        }
    }
    m_ulOutputCount = shape->ucOutputCount;
    // Stops at the smaller of the shape's count and SHD_k_MaxOutputs, so no type or domain is set
    // past the last output slot.
    for (uint32_t o = 0; o < shape->ucOutputCount && o < SHD_k_MaxOutputs; ++o) {
        vSetOutputType(shape->aucOutputTypes[o], o);
        vSetOutputDomain(shape->aucOutputDomains[o], o);
    }
    // A node without a class row or family leaves the loop below unentered and its parameter words
    // as they were.
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    for (uint32_t i = 0; family && i < family->ucCount; ++i) {
        const SHD_st_ParamSpec& desc = family->astParams[i];
        // Parameters are kept as raw 32-bit words, while every default is written as a float. A
        // float default keeps its bit pattern, so 1.0f is stored as 0x3F800000; a signed default
        // is converted, so 219.0f is stored as the integer 219. The signed branch goes through
        // int32_t because converting a negative float straight to an unsigned type is undefined.
        m_aulParams[i] = desc.eKind == SHD_e_ParamFloat    ? std::bit_cast<uint32_t>(desc.fDefault)
                         : desc.eKind == SHD_e_ParamSigned ? static_cast<uint32_t>(static_cast<int32_t>(desc.fDefault))
                                                           : static_cast<uint32_t>(desc.fDefault);
    }
}

void SHD_cl_SN_Row::vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) {
    // Types with this flag need x, y and z of their inputs whichever components are asked of them.
    // A request for x alone (0x1) is passed on as 0x7, and one for w alone (0x8) as 0xF. Without
    // this an input could be generated too narrow.
    if (m_pstClass && (m_pstClass->ulFlags & SHD_k_ClassReadsXYZ)) ulMask |= 0x7;
    SHD_cl_ShaderNode::vPropagateMask(pstCtx, ulMask);
}

bool SHD_cl_SN_Row::bEmit(SHD_st_HlslContext* pstCtx) { return SHD_fn_bEmitNode(this, pstCtx); }

int32_t SHD_cl_SN_Row::lGetTextureStage() const {
    // The shadow terms sample the shadow map, which sits on the last stage.
    if (m_pstClass && (m_pstClass->ulFlags & SHD_k_ClassShadowStage)) return 15;
    // Minus one means that the node uses no texture stage. bParamsInRange compares signed values,
    // so it lets this through.
    return -1;
}

const SHD_st_NodeDescriptor* SHD_cl_SN_Row::pstGetDescriptor() const { return SHD_fn_pstGetNodeDescriptor(m_ulTypeId); }

bool SHD_cl_SN_Row::bIsRoot() const { return m_pstClass && (m_pstClass->ulFlags & SHD_k_ClassRoot); }

// Chooses among three schemes: the base class's naming for unnamed types, a fixed name from the
// class row, or a generated name that is unique by type and counter. The class row has to be set
// before this runs, since a node without one falls back to the base scheme.
void SHD_cl_SN_Row::vMakeOutputNames() {
    if (!m_pstClass || (m_pstClass->ulFlags & SHD_k_ClassUnnamed)) {
        SHD_cl_ShaderNode::vMakeOutputNames();
        return;
    }
    if (m_pstClass->szFixedName) {
        // Only output 0 is written and no counter is used up, so all nodes of such a type share
        // one name.
        std::snprintf(m_aszOutputNames[0], SHD_k_OutputNameSize, "%s", m_pstClass->szFixedName);
        return;
    }
    // The counter is chosen by the node's own type, so types sharing a class row still count
    // apart. Atomic addition alone keeps the numbers distinct between threads; nothing else is
    // published through the counter, which is why relaxed order is enough.
    uint32_t counter = s_aulNodeNameCounters[m_ulTypeId].fetch_add(1, std::memory_order_relaxed);
    // The catalogue names every type it has; an id past it gets no name.
    const char* szName = SHD_fn_szNodeName(m_ulTypeId);
    if (!szName) szName = "";
    // Fills all the name slots, including those beyond the outputs the type has. With counter 7,
    // output 1 ends in "_7_01". snprintf cuts a long result to SHD_k_OutputNameSize and still
    // terminates it, but the cut takes off the end, where the counter and output number stand.
    for (uint32_t o = 0; o < SHD_k_MaxOutputs; ++o)
        std::snprintf(m_aszOutputNames[o], SHD_k_OutputNameSize, "var_%s_%u_%02u", szName, counter, o);
}

// sizeof(*this) uses the class in which the function is written, not the dynamic type. Each
// derived class therefore needs its own override, or it would report the size of its base.
uint32_t SHD_cl_SN_Row::ulGetSize() const { return sizeof(*this); }

// Tests twice: first the parameter words of a row node against the ranges in its family, then the
// stage and channel the node reports through its virtual getters. The second test also covers
// values that are not parameters, such as the channel taken from a type id.
bool SHD_cl_ShaderNode::bParamsInRange() const {
    if (const auto* row = dynamic_cast<const SHD_cl_SN_Row*>(this))
        if (!row->bParamRangesValid()) return false;
    int32_t stage = lGetTextureStage();
    int32_t channel = lGetUVChannel();
    // The limits are cast to signed on purpose. Compared as unsigned, the -1 of a node without a
    // texture would become 0xFFFFFFFF and fail. A parameter word that large turns negative in the
    // getter and would pass here, but the unsigned comparison in bParamRangesValid has already
    // refused it.
    if (stage >= static_cast<int32_t>(SHD_k_StageCount) || channel >= static_cast<int32_t>(SHD_k_UVChannelCount)) {
        DBG_fn_vError("SHD: %s node: texture stage %d or UV channel %d lies above 15\n", pstGetDescriptor()->szEnumName,
                      stage, channel);
        return false;
    }
    return true;
}

// ---- Textures -------------------------------------------------------------------

int32_t SHD_cl_SN_Tex2D::lGetTextureStage() const { return static_cast<int32_t>(m_aulParams[0]); }

void SHD_cl_SN_Tex2D::vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) {
    // A texture fetch reads its coordinates whole.
    SHD_cl_ShaderNode::vPropagateMask(pstCtx, ulMask | 0xF);
}

uint32_t SHD_cl_SN_Tex2D::ulGetSize() const { return sizeof(*this); }

void SHD_cl_SN_OffsetBumpWithInput::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_Tex2D::vInit(pTree);
    // Kept in a member of its own, outside the parameter words. The class's family holds only the
    // texture stage, so the family-driven readers and writers do not touch this value.
    m_fIntensity = 0.1f;
}

uint32_t SHD_cl_SN_OffsetBumpWithInput::ulGetSize() const { return sizeof(*this); }

// ---- UV channels ----------------------------------------------------------------

void SHD_cl_SN_UVChannel::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_Row::vInit(pTree);
    // Relies on the ids eSID_UVChannel0 to eSID_UVChannel3 being consecutive: an id two above the
    // first gives channel 2. Other types that use this class start at channel 0.
    m_ulChannel = m_ulTypeId >= eSID_UVChannel0 && m_ulTypeId <= eSID_UVChannel3 ? m_ulTypeId - eSID_UVChannel0 : 0;
}

// The channel has two sources. Types with a parameter family read word 0, so a loaded or edited
// parameter takes effect at once; the rest use the number vInit took from the type id.
uint32_t SHD_cl_SN_UVChannel::ulChannel() const {
    return m_pstClass && m_pstClass->pstParams ? m_aulParams[0] : m_ulChannel;
}

// Ends the mask walk at this node: the wanted components are noted in the context for the channel,
// and the base version is not called. The masks are joined by OR, so one reader asking for 0x1 and
// another for 0x2 leave 0x3. Without a context, or with a channel past the limit, only the step is
// counted.
void SHD_cl_SN_UVChannel::vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) {
    ++SHD_g_ulNodeWalkSteps;
    uint32_t channel = ulChannel();
    if (pstCtx && channel < SHD_k_UVChannelCount)
        pstCtx->aucUVMask[channel] = static_cast<uint8_t>(pstCtx->aucUVMask[channel] | (ulMask & 0xF));
}

void SHD_cl_SN_UVChannel::vClearVisited() {
    // Drops the interpolator slot of the last generation along with the visited mark, so the next
    // one does not reuse a stale slot.
    m_stSlot = SHD_st_InterpolatorSlot{};
    SHD_cl_ShaderNode::vClearVisited();
}

bool SHD_cl_SN_UVChannel::bEmitEarly(SHD_st_HlslContext* pstCtx) {
    // A channel node may be reached along several paths. Once emitted it reports success without
    // writing its code again, until vClearVisited resets the mark.
    if (m_ucVisited) return true;
    if (!SHD_cl_ShaderNode::bEmitEarly(pstCtx)) return false;
    if (!bEmit(pstCtx)) return false;
    // Set only after both the base step and the node's own emission have succeeded, so a failed
    // node is not taken for a finished one.
    m_ucVisited = 1;
    return true;
}

// Matches on the current channel number, so the result follows a change to parameter word 0. The
// pixel-stage search below gives the same answer here but is a separate virtual, which lets
// SHD_cl_SN_VertexUVSource change that search alone.
SHD_cl_ShaderNode* SHD_cl_SN_UVChannel::poFindUVChannelNode(uint32_t ulSought) {
    ++SHD_g_ulNodeWalkSteps;
    return ulSought == ulChannel() ? this : nullptr;
}

SHD_cl_ShaderNode* SHD_cl_SN_UVChannel::poFindPixelUVChannelNode(uint32_t ulSought) {
    ++SHD_g_ulNodeWalkSteps;
    return ulSought == ulChannel() ? this : nullptr;
}

int32_t SHD_cl_SN_UVChannel::lGetUVChannel() const { return static_cast<int32_t>(ulChannel()); }

uint32_t SHD_cl_SN_UVChannel::ulGetSize() const { return sizeof(*this); }

SHD_cl_ShaderNode* SHD_cl_SN_VertexUVSource::poFindPixelUVChannelNode(uint32_t ulChannel) {
    // Its coordinates live in the vertex shader: the pixel-stage search
    // looks only below it.
    return SHD_cl_ShaderNode::poFindPixelUVChannelNode(ulChannel);
}

uint32_t SHD_cl_SN_VertexUVSource::ulGetSize() const { return sizeof(*this); }

// ---- Material inputs -------------------------------------------------------------

void SHD_cl_SN_MaterialInput::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_Row::vInit(pTree);
    // The default names belong to the parameter family, so types sharing this C++ class can start
    // with different names. A non-null list needs SHD_k_ParamNameCount entries, because the loop
    // below reads them all.
    const char* const* defaults =
        m_pstClass && m_pstClass->pstParams ? m_pstClass->pstParams->ppszNameDefaults : nullptr;
    for (uint32_t i = 0; i < SHD_k_ParamNameCount; ++i) {
        // Clears the whole field and not just its first byte: the binary form writes every byte,
        // so leftovers behind a short name would end up in the data.
        std::memset(m_aszNames[i], 0, SHD_k_ParamNameSize);
        if (defaults) std::snprintf(m_aszNames[i], SHD_k_ParamNameSize, "%s", defaults[i]);
    }
}

uint32_t SHD_cl_SN_MaterialInput::ulGetSize() const { return sizeof(*this); }

uint32_t SHD_cl_SN_LightCurveBase::ulGetSize() const { return sizeof(*this); }

// ---- Values carried to the pixel shader ---------------------------------------------

void SHD_cl_SN_InterpolatedValue::vClearVisited() {
    // The next generation allocates the interpolator anew.
    m_stSlot = SHD_st_InterpolatorSlot{};
    SHD_cl_ShaderNode::vClearVisited();
}

uint32_t SHD_cl_SN_InterpolatedValue::ulGetSize() const { return sizeof(*this); }

void SHD_cl_SN_UsePrecalcLighting::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_InterpolatedValue::vInit(pTree);
    // This type's class row has no parameter family, so the number is not among the parameters
    // read from or written to stored trees.
    m_ulSampler = 5;
}

uint32_t SHD_cl_SN_UsePrecalcLighting::ulGetSize() const { return sizeof(*this); }

void SHD_cl_SN_VertexUVToPixelUV::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_InterpolatedValue::vInit(pTree);
    m_ulForcedCount = 0;
    m_ucUsedMask = 0;
}

// Collects the components its readers want and stops there. The mask stays on this node for
// ulGetOutputType and is not handed on to the inputs by this function.
void SHD_cl_SN_VertexUVToPixelUV::vPropagateMask(SHD_st_HlslContext*, uint32_t ulMask) {
    ++SHD_g_ulNodeWalkSteps;
    m_ucUsedMask = static_cast<uint8_t>(m_ucUsedMask | (ulMask & 0xF));
}

void SHD_cl_SN_VertexUVToPixelUV::vClearMasks() {
    // Masks only ever gain bits during a walk. Without this reset, components used by an earlier
    // generation would keep the output wider than needed.
    m_ucUsedMask = 0;
    SHD_cl_ShaderNode::vClearMasks();
}

uint32_t SHD_cl_SN_VertexUVToPixelUV::ulGetOutputType(uint32_t ulOutput, bool bRaw) const {
    uint32_t stored = SHD_cl_ShaderNode::ulGetOutputType(ulOutput, bRaw);
    // The stored type stands when the caller asks for it raw, and also before any mask has
    // arrived, since an empty mask says nothing about the width.
    if (bRaw || m_ucUsedMask == 0) return stored;
    // The widest component decides, so this order of tests matters: 0x9 gives Float4, and 0x4
    // alone still gives Float3 because x and y come before z. Testing the lower bits first would
    // return a type too narrow for the later components.
    if (m_ucUsedMask & 0x8) return SHD_e_TypeFloat4;
    if (m_ucUsedMask & 0x4) return SHD_e_TypeFloat3;
    return (m_ucUsedMask & 0x3) == 0x3 ? SHD_e_TypeFloat2 : SHD_e_TypeFloat;
}

uint32_t SHD_cl_SN_VertexUVToPixelUV::ulGetSize() const { return sizeof(*this); }

// ---- Conditional nodes -------------------------------------------------------------

void SHD_cl_SN_Branch::vInit(SHD_st_ShaderTree* pTree) {
    SHD_cl_SN_Row::vInit(pTree);
    // Set after the base initialisation, so that nothing the base stores in this flag can replace
    // it.
    m_ucBranchNode = 1;
}

bool SHD_cl_SN_Branch::bEmitPrologue(SHD_st_HlslContext* pstCtx) { return SHD_fn_bEmitNodePrologue(this, pstCtx); }

uint32_t SHD_cl_SN_Branch::ulGetSize() const { return sizeof(*this); }
