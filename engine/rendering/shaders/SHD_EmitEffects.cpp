// Emitters of the nodes that make materials move and react to the world:
// waves, day-time blends, wetness and rain, fur, vertex deformations, water
// waves, screen-depth reads and the volumetric fog alphas. The deformation
// nodes write no statement: they supply TransformPosition and
// TransformOutputPosition, which the vertex prologue calls.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/rendering/shaders/detail/SHD_Emit.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Short names for the three sections that the emitters below write to most.
constexpr uint32_t kFxPs = SHD_e_PsBody;
constexpr uint32_t kFxVs = SHD_e_VsBody;
constexpr uint32_t kFxVsDecl = SHD_e_VsDeclarations;

// ---- waves ----------------------------------------------------------------------------

bool FxWave(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const bool vertex = id == eSID_VertexSawWave || id == eSID_VertexPulseWave;
    const bool saw = id == eSID_SawWave || id == eSID_VertexSawWave;
    const char* o = e.Out();
    const char* indent = vertex ? "    " : "";
    // The input is divided by m_fFrequency, so the parameter acts as the length of a period: with
    // 4, inputs from 0 to 4 cover one wave. It must not be zero.
    const float division = 1.0f / e.F("m_fFrequency", 1.0f);
    const float amplitude = e.F("m_fAmplitude", 1.0f);
    char* section = e.Sec(vertex ? kFxVs : kFxPs);
    SHD_fn_vAppendFormat(section, "%sfloat fDivision%s = %s * ( %f ); \n", indent, o, e.In1(0, 0.0f), division);
    // In the saw branch the distance of the fraction from 0.5 runs from 0.5 down to 0 and back, so
    // the factor is doubled to peak at the amplitude: with 3, fraction 0 gives 0.5*6 = 3 and
    // fraction 0.5 gives 0. The other branch climbs from 0 towards the amplitude and drops back at
    // the end of each period.
    if (saw)
        SHD_fn_vAppendFormat(section, "%sfloat %s = abs( (frac(fDivision%s)) - 0.5f ) * %f; \n", indent, o, o,
                             2.0f * amplitude);
    else
        SHD_fn_vAppendFormat(section, "%sfloat %s = frac(fDivision%s) * %f; \n", indent, o, o, amplitude);
    return true;
}

// ---- day time -------------------------------------------------------------------------

void FxBlendLines(SHD_cl_Emitter& e) {
    // Blends input 0 towards input 1 by fDelta1, then that result towards input 2 by fDelta2. Both
    // factors carry this node's output name and must already be in the pixel body, so the callers
    // write them first. Factors 1 and 0 give input 1 exactly, and 1 and 1 give input 2.
    const char* o = e.Out();
    const char* c0 = e.In4(0, 1, 1, 1, 1);
    const char* c1 = e.In4(1, 1, 1, 1, 1);
    const char* c2 = e.In4(2, 1, 1, 1, 1);
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat4 vColor1%s = %s + (%s - %s) * fDelta1%s; \n\tfloat4 %s = vColor1%s + (%s - vColor1%s) "
                         "* fDelta2%s; \n",
                         o, c0, c1, c0, o, o, o, c2, o, o);
}

// Fades through three colours over the day: input 0 at time 0, input 1 at the threshold, input 2
// at time 1. The two node types differ in the time component they read and in the unit of the
// threshold.
bool FxDayTimeBlend(SHD_cl_Emitter& e) {
    const bool global = e.m_poNode->ulGetTypeId() == eSID_DayTimeBlendGlobal;
    const float threshold = e.F("m_fThreshold", 0.5f);
    // The global blend's threshold is in hours.
    const float t = global ? threshold * (1.0f / 24.0f) : threshold;
    const char* time = global ? "g_vTimeVector.z" : "g_vTimeVector.y";
    const char* o = e.Out();
    // The first factor fills up before the threshold and the second after it. A global threshold
    // of 12 hours gives t = 0.5: time 0.25 yields 0.5 and 0, time 0.75 yields 1 and 0.5. Both t
    // and 1-t are divisors, so t must lie strictly between 0 and 1.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat fDelta1%s = saturate(%s / %f);\n\tfloat fDelta2%s = saturate((%s - %f)/(1.0f-%f));\n",
                         o, time, t, o, time, t, t);
    FxBlendLines(e);
    return true;
}

// Folds the day around its middle, so that equal distances before and after noon blend alike:
// times 0.25 and 0.75 both become 0.5, time 0.5 becomes 1, and times 0 and 1 become 0.
bool FxSymetricalDayTimeBlend(SHD_cl_Emitter& e) {
    // The threshold is in hours of a half day. It must not be zero, because the scale
    // (1-half)/half divides by it: 6 hours give half = 0.5 and a scale of 1, and the default 0.5
    // gives a scale of 23.
    const float half = e.F("m_fThreshold", 0.5f) / 12.0f;
    const char* o = e.Out();
    // The first factor is the folded time itself. The second subtracts 0.2 and applies the scale,
    // so it stays 0 until the folded time passes 0.2. With a scale of 1, a folded time of 0.7
    // gives 0.7 and 0.5.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat fTimeToUse%s = 1.0f - 2.0f*abs(0.5f-g_vTimeVector.z); \n\tfloat fDelta1%s = "
                         "saturate(fTimeToUse%s / %f);\n\tfloat fTemp%s = ((float)fTimeToUse%s);\n\tfloat fTemp2%s = "
                         "(-0.2); \n\tfTemp%s += fTemp2%s; \n\tfTemp%s = fTemp%s * %f; \n\tfloat fDelta2%s = "
                         "saturate(fTemp%s);\n",
                         o, o, o, 1.0, o, o, o, o, o, o, o, (1.0f - half) / half, o, o);
    FxBlendLines(e);
    return true;
}

// ---- wetness --------------------------------------------------------------------------

bool FxWet(const SHD_cl_Emitter& e) { return (e.FlagsA() & SHD_k_CtxAWet) != 0; }

// Wetness is decided while the text is generated, from the context's flags, so the shader has no
// branch and wet and dry materials need separate shaders. In the dry case the input passes through
// unscaled.
bool FxWetMultiplier(SHD_cl_Emitter& e) {
    const char* in = e.In4(0, 1, 1, 1, 1);
    if (FxWet(e))
        SHD_fn_vAppendFormat(e.Sec(kFxPs), "\tfloat4 %s = %f * %s;\n", e.Out(), e.F("m_fMultiplier", 1.0f), in);
    else
        SHD_fn_vAppendFormat(e.Sec(kFxPs), "\tfloat4 %s = %s;\n", e.Out(), in);
    return true;
}

// Makes the same generation-time decision available to other nodes as a constant 1 or 0.
bool FxWetCoefficient(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(kFxPs), FxWet(e) ? "\tfloat %s = 1.0f;\n" : "\tfloat %s = 0.0f;\n", e.Out());
    return true;
}

bool FxAfterRain(SHD_cl_Emitter& e) {
    // Must come first, because the statement below reads v3Normal in the pixel shader.
    SHD_fn_vEmitViewNormal(e.m_pstCtx, e.m_poNode);
    // The reflection colour is weighted by half the Fresnel term, which is 0 for a normal along Y
    // and 1 for one perpendicular to it, and then by input 1. Unconnected, input 1 is 0 and the
    // result is black. Alpha is fixed at 0.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat fWetFresnel = 1.0f-abs(dot(float3(0.0f,1.0f,0.0f), normalize(v3Normal)));\n\tfloat3 "
                         "vWetCubeSpec = %s * (0.5f * fWetFresnel); \n\tvWetCubeSpec = vWetCubeSpec * %s; \n\tfloat4 %s "
                         "= float4(vWetCubeSpec.xyz, 0.0f); \n",
                         e.In3(0, 0, 0, 0), e.In1(1, 0.0f), e.Out());
    return true;
}

// The rain node's temporary graph: its tree record and nodes are freed on
// every way out of the emitter.
class FxRainGraph {
public:
    FxRainGraph() {
        m_pstTree = static_cast<SHD_st_ShaderTree*>(MEM_fn_pvAlloc(sizeof(SHD_st_ShaderTree)));
        // The record must start out empty, because it comes from raw memory and both node creation
        // and the destructor work on it.
        std::memset(static_cast<void*>(m_pstTree), 0, sizeof(SHD_st_ShaderTree));
    }
    ~FxRainGraph() {
        // The nodes go first, since they are reached through the tree record that is freed next.
        SHD_fn_vFreeShaderTreeNodes(m_pstTree);
        MEM_fn_vFree(m_pstTree);
    }
    // A copy would hold the same tree pointer and free it a second time.
    FxRainGraph(const FxRainGraph&) = delete;
    FxRainGraph& operator=(const FxRainGraph&) = delete;

    // The new node belongs to the tree, so callers keep plain pointers and do not delete them. The
    // pointers are valid as long as the graph object lives.
    SHD_cl_SN_Row* make(uint32_t ulTypeId) {
        auto* node = static_cast<SHD_cl_SN_Row*>(SHD_fn_poCreateShaderNode(ulTypeId, m_pstTree));
        // The node starts as not visited before the graph is walked by bEmitInputsFirst.
        node->m_ucVisited = 0;
        return node;
    }
    // A key the node does not have is skipped without an error, so a wrong key leaves that
    // parameter as the node was created. setWord behaves the same way for integer parameters.
    static void set(SHD_cl_SN_Row* poNode, const char* szKey, float fValue) {
        int32_t index = poNode->lParamIndex(szKey);
        if (index >= 0) poNode->vSetParam(static_cast<uint32_t>(index), fValue);
    }
    static void setWord(SHD_cl_SN_Row* poNode, const char* szKey, uint32_t ulValue) {
        int32_t index = poNode->lParamIndex(szKey);
        if (index >= 0) poNode->vSetParamWord(static_cast<uint32_t>(index), ulValue);
    }
    static void setVector(SHD_cl_SN_Row* poNode, float x, float y, float z, float w) {
        set(poNode, "fX", x);
        set(poNode, "fY", y);
        set(poNode, "fZ", z);
        set(poNode, "fW", w);
    }

private:
    SHD_st_ShaderTree* m_pstTree;
};

// Animated raindrop normals from a noise texture, reflected in the
// environment cube map, built from ordinary nodes.
bool FxRain(SHD_cl_Emitter& e) {
    SHD_st_HlslContext* ctx = e.m_pstCtx;
    const uint32_t channel = e.U("m_uiBaseUVChannel", 0);
    const uint32_t stage = e.U("m_uiNoiseTextureStage", 2);
    // The temporary UV source reads this vertex input, so it has to be among the shader's
    // parameters. The flag in the context is shared with other nodes and keeps the same TEXCOORD
    // from being declared twice.
    if (channel < SHD_k_UVChannelCount && !ctx->aucUVDeclared[channel]) {
        SHD_fn_vAppendFormat(e.Sec(SHD_e_VsParameters), "\tfloat4 vUV%d : TEXCOORD%d,\n", channel, channel);
        ctx->aucUVDeclared[channel] = 1;
    }
    // Lives until the function returns, on the failing path as well. The link to n14 and the text
    // cast from it are therefore used while the nodes still exist.
    FxRainGraph graph;
    // The texture coordinates start here in the vertex shader: the source channel, then a scale
    // from the rain node's own parameters, then the frame animation.
    SHD_cl_SN_Row* n1 = graph.make(eSID_VertexUVSource);
    FxRainGraph::setWord(n1, "m_SourceUVChannel", channel);
    SHD_cl_SN_Row* n2 = graph.make(eSID_Vertex_UV_ConstantMUL);
    FxRainGraph::setVector(n2, e.F("m_v2UVScale0", 1.0f), e.F("m_v2UVScale1", 1.0f), 1.0f, 1.0f);
    // The noise texture is treated as an atlas of 16 frames, 4 across, which makes 4 rows.
    SHD_cl_SN_Row* n3 = graph.make(eSID_VertexUVBoxAnimBlend);
    FxRainGraph::set(n3, "m_fAnimTime", 1.0f);
    FxRainGraph::set(n3, "m_fDesync", 0.0f);
    FxRainGraph::setWord(n3, "m_iNbFrames", 16);
    FxRainGraph::setWord(n3, "m_iNbFramesX", 4);
    // The two scales mirror each other, 18 by 15 and 15 by 18, so that the two reads of the same
    // texture do not line up.
    SHD_cl_SN_Row* n4 = graph.make(eSID_Vertex_UV_ConstantMUL);
    FxRainGraph::setVector(n4, 18.0f, 15.0f, 1.0f, 1.0f);
    SHD_cl_SN_Row* n5 = graph.make(eSID_Vertex_UV_ConstantMUL);
    FxRainGraph::setVector(n5, 15.0f, 18.0f, 1.0f, 1.0f);
    SHD_cl_SN_Row* n6 = graph.make(eSID_VertexUVToPixelUV);
    SHD_cl_SN_Row* n7 = graph.make(eSID_VertexUVToPixelUV);
    // The forced width belongs to this node class, so it is set through a checked cast and left
    // alone if the created node is of another class.
    if (auto* to = dynamic_cast<SHD_cl_SN_VertexUVToPixelUV*>(n6)) to->m_ulForcedCount = 3;
    if (auto* to = dynamic_cast<SHD_cl_SN_VertexUVToPixelUV*>(n7)) to->m_ulForcedCount = 1;
    SHD_cl_SN_Row* n8 = graph.make(eSID_UV2RGB);
    SHD_cl_SN_Row* n9 = graph.make(eSID_Tex2D);
    SHD_cl_SN_Row* n10 = graph.make(eSID_Tex2D);
    // Both lookups use the same stage, hence the same noise texture; they differ in their
    // coordinates.
    FxRainGraph::setWord(n9, "m_uiTextureStage", stage);
    FxRainGraph::setWord(n10, "m_uiTextureStage", stage);
    // In the pixel shader the two lookups are blended, turned from tangent to screen space, used
    // to read the cube map, and finally scaled by 0.5 in n14.
    SHD_cl_SN_Row* n11 = graph.make(eSID_Blender);
    SHD_cl_SN_Row* n12 = graph.make(eSID_Tangent2Screen);
    SHD_cl_SN_Row* n13 = graph.make(eSID_SpecularCubeMap);
    SHD_cl_SN_Row* n14 = graph.make(eSID_ConstantMUL);
    FxRainGraph::setVector(n14, 0.5f, 0.5f, 0.5f, 1.0f);
    // Links name the input, the source node, the components taken and the source's output. The
    // graph runs from n1 to n3, splits into two branches that end in the lookups n9 and n10, and
    // joins again in n11.
    n2->bConnect(0, n1, SHD_e_SelXYZW, 0);
    n3->bConnect(0, n2, SHD_e_SelXYZW, 0);
    n4->bConnect(0, n3, SHD_e_SelXYZ, 0);
    // The second branch takes output 1 of the animation node, while n4 takes output 0, so the two
    // lookups can show different frames.
    n5->bConnect(0, n3, SHD_e_SelXY, 1);
    n6->bConnect(0, n4, SHD_e_SelXYZW, 0);
    n7->bConnect(0, n5, SHD_e_SelXYZW, 0);
    n8->bConnect(0, n6, SHD_e_SelXYZW, 0);
    n9->bConnect(0, n6, SHD_e_SelXYZW, 0);
    n10->bConnect(0, n7, SHD_e_SelXYZW, 0);
    n11->bConnect(0, n9, SHD_e_SelXYZW, 0);
    n11->bConnect(1, n10, SHD_e_SelXYZW, 0);
    // The blend factor travels with the first branch's coordinates and is picked out of them by
    // n8, so no extra interpolator is requested for it.
    n11->bConnect(2, n8, SHD_e_SelW, 0);
    n12->bConnect(0, n11, SHD_e_SelXYZW, 0);
    n13->bConnect(0, n12, SHD_e_SelXYZ, 0);
    n14->bConnect(0, n13, SHD_e_SelXYZ, 0);
    // Requested for the rain node itself, because the final statement reads v3Normal for its
    // Fresnel term.
    SHD_fn_vEmitViewNormal(ctx, e.m_poNode);
    // Writes the code of the temporary graph into the real context. It has to run before the
    // statement below, which reads the output of n14.
    if (!n14->bEmitInputsFirst(ctx, false)) return false;
    // A hand-made link to output 0 of n14, so that the ordinary cast can read a node that is not
    // connected to the rain node.
    SHD_st_InputLink reflection = {n14, 0, SHD_e_SelXYZ, SHD_e_TypeFloat3, 0};
    // Input 0 is weighted by 0.2 of the Fresnel term, the raindrop reflection is added at full
    // strength, and input 1 scales the sum. With input 0 at 1, a Fresnel term of 0.5, a reflection
    // of 0.3 and input 1 at 0.5, the result is (0.1+0.3)*0.5 = 0.2.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat fWetFresnel = 1.0f-abs(dot(float3(0.0f,1.0f,0.0f), normalize(v3Normal)));\n\tfloat3 "
                         "vWetCubeSpec = %s * (0.2f * fWetFresnel); \n\tvWetCubeSpec = vWetCubeSpec + %s; "
                         "\n\tvWetCubeSpec = vWetCubeSpec * %s; \n\tfloat4 %s = float4(vWetCubeSpec.xyz, 0.0f); \n",
                         e.In3(0, 0, 0, 0), e.Cast3(&reflection, 0, 0, 0), e.In1(1, 0.0f), e.Out());
    return true;
}

// ---- fur ------------------------------------------------------------------------------

bool FxFurColorBlender(SHD_cl_Emitter& e) {
    // Two colour layers go over input 0 in turn: input 1 with strength input 2, then input 3 with
    // strength input 4. Each strength is multiplied by the layer's own alpha, so an unconnected
    // layer has a factor of 0.
    const char* o = e.Out();
    const char* c1 = e.In4(1, 0, 0, 0, 0);
    const char* c3 = e.In4(3, 0, 0, 0, 0);
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat4 %s_TmpColor = Blend(%s,%s,%s * %s.a);\n\tfloat4 %s          = Blend(%s_TmpColor,%s,%s "
                         "* %s.a);\n",
                         o, e.In4(0, 0, 0, 0, 0), c1, e.In1(2, 0.0f), c1, o, o, c3, e.In1(4, 0.0f), c3);
    return true;
}

// The fur pass supplies the layer's fraction in gaf_AdditionnalFogParameters.z.
bool FxFurLayer(SHD_cl_Emitter& e) {
    // Runs from mf_AlphaMin to mf_AlphaMax with the layer's fraction: limits of 0.2 and 1 at
    // fraction 0.5 give 0.2+0.5*0.8 = 0.6. Equal limits give a plain constant that does not read
    // the fog parameter.
    const float low = e.F("mf_AlphaMin", 0.0f);
    const float high = e.F("mf_AlphaMax", 1.0f);
    if (high == low)
        SHD_fn_vAppendFormat(e.Sec(SHD_e_PsDeclarations), "static const float %s = %f; \n", e.Out(), low);
    else
        SHD_fn_vAppendFormat(e.Sec(SHD_e_PsDeclarations),
                             "static const float %s = %f + gaf_AdditionnalFogParameters.z * %f;\n", e.Out(), low,
                             high - low);
    return true;
}

// ---- vertex deformation -----------------------------------------------------------------

const char* const kFxOutputUnchanged =
    "float3 TransformOutputPosition(in float3 vViewNormal, in float4 vViewPosition, in float4 ProjPosition)\n"
    "{\n"
    "    return ProjPosition.xyz;\n"
    "}\n";

// The bodies in kFxDeformations use these parameter names, so renaming one here breaks them. The
// normal is inout, and a body that leaves it alone keeps the original normal.
const char* const kFxTransformHead =
    "float3 TransformPosition(inout float3 v3NormalInOut, in float3 _pPosIn, in float4 v4Color0)\n";

// A type and the function body that goes under kFxTransformHead. The body brings its own braces.
struct FxDeformation {
    uint32_t ulTypeId;
    const char* szBody;
};

// In the sine bodies the position shifts the phase, and a channel of the vertex colour scales the
// movement, so a vertex with 0 there stays still. EasyMorph stores an offset in the colour: a
// component of 1 with alpha 1 gives 0.5*25.5 = 12.75. Above a morph value of 1 it collapses the
// vertices that have an offset to the origin. InflateForFur maps alpha 0, 0.5 and 1 to -1, 0 and 1
// times the inflation.
constexpr FxDeformation kFxDeformations[] = {
    {eSID_SinusFX,
     "{\n    float3 vSin = dot(_pPosIn, gv_CSPreMultiplier.xyz) + gv_CSPreMultiplier.w * gv_CSSpeeds.xyz;\n    vSin = "
     "sin(vSin) * gv_CSAmplitudes.xyz * v4Color0.w;\n    v3NormalInOut = normalize(v3NormalInOut + vSin.zxy);\n    "
     "return _pPosIn + vSin;\n}\n"},
    {eSID_SinusFXNoNormal,
     "{\n    float3 vSin = dot(_pPosIn, gv_CSPreMultiplier.xyz) + g_vTimeAndInflate.xxx * gv_CSSpeeds.xyz;\n    vSin = "
     "sin(vSin) * gv_CSAmplitudes.xyz * v4Color0.w;\n    return _pPosIn + vSin;\n}\n"},
    {eSID_SinusFX_UV2,
     "{\n    float3 vSin = dot(_pPosIn, gv_CSPreMultiplier.xyz) + g_vTimeAndInflate.xxx * gv_CSSpeeds.xyz;\n    vSin = "
     "sin(vSin) * gv_CSAmplitudes.xyz * v4Color0.x;\n    v3NormalInOut = normalize(v3NormalInOut + vSin.zxy);\n    "
     "return _pPosIn + vSin;\n}\n"},
    {eSID_Wind_UV1, "{\n    return _pPosIn + gv_Wind.xyz * v4Color0.x;\n}\n"},
    {eSID_EasyMorph,
     "{\n    float3 vDelta = (v4Color0.xyz - 128.0f/256.0f) * v4Color0.a * (0.1f * 255.0f);\n    float3 vResult = "
     "_pPosIn + vDelta * saturate(g_vTimeAndInflate.w);\n    if (g_vTimeAndInflate.w > 1.0f && (abs(vDelta.x) + "
     "abs(vDelta.y) + abs(vDelta.z)) >= 0.001f)\n    {\n        vResult = float3(0.0f, 0.0f, 0.0f);\n    }\n    return "
     "vResult;\n}\n"},
    {eSID_InflateForFur,
     "{\n    return _pPosIn + (v3NormalInOut + gv_Wind.xyz) * (2.0f * v4Color0.a - 1.0f) * g_vTimeAndInflate.y;\n}\n"},
    {eSID_InflateForOutline, "{\n    return _pPosIn;\n}\n"},
    {eSID_ParticleSinusFXNoNormal, "{\n    return _pPosIn;\n}\n"},
};

// Pushes the projected position towards where the normal points after projection. Multiplying by w
// cancels the later perspective divide, so the width does not shrink with distance: an inflation
// of 0.01 at w = 10 moves the point by 0.1, which is 0.01 again after the divide.
const char* const kFxOutlineOutput =
    "float3 TransformOutputPosition(in float3 vViewNormal, in float4 vViewPosition, in float4 ProjPosition)\n"
    "{\n"
    "    float4 vMoved = vViewPosition + float4(vViewNormal, 0.0f);\n"
    "    float4 vMovedProj;\n"
    "    vMovedProj.x = dot(vMoved, g_mProjection[0]);\n"
    "    vMovedProj.y = dot(vMoved, g_mProjection[1]);\n"
    "    vMovedProj.z = dot(vMoved, g_mProjection[2]);\n"
    "    vMovedProj.w = dot(vMoved, g_mProjection[3]);\n"
    "    float3 vDirection = normalize(vMovedProj.xyz - ProjPosition.xyz);\n"
    "    return ProjPosition.xyz + vDirection * g_vTimeAndInflate.y * ProjPosition.w;\n"
    "}\n";

// Supplies both transform functions in the vertex declarations, since the prologue calls both. Of
// the two, outlines change the output position and the other types leave it as it is.
bool FxDeform(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    char* decl = e.Sec(kFxVsDecl);
    // Handled apart from the table, because its function takes the binormal and the tangent as
    // well and has node parameters printed into its body. The colour is read as a direction in
    // tangent space from -1 to 1. The displacement is normalised at the end, so wind and direction
    // settings turn the fur but do not lengthen it: its length is vFur.a times the inflation.
    if (id == eSID_InflateForFurDirection) {
        SHD_fn_vAppendFormat(
            decl,
            "%sfloat3 TransformPosition(inout float3 v3NormalInOut, in float3 _pPosIn, in float4 v4Color0, in float3 "
            "vBiNormal, in float3 vTangent)\n{\n    float fTime = g_vTimeAndInflate.x;\n    float fInflate = "
            "g_vTimeAndInflate.y;\n    float3 vWind = gv_Wind.xyz;\n    float fRand = sin(%f * -fTime + %f * "
            "dot(_pPosIn, vWind) + sin(fTime * %f * dot(_pPosIn, (float3)(1.0f))));\n    float4 vFur = 2.0f * v4Color0 - "
            "1.0f;\n    float3 vDisplacement = (v3NormalInOut + %f * fRand * fRand * vWind * fInflate * v4Color0.b) * "
            "vFur.a * fInflate\n                        + (vTangent * vFur.r + vBiNormal * vFur.g) * %f * vFur.a * "
            "fInflate;\n    return _pPosIn + vFur.a * fInflate * normalize(vDisplacement);\n}\n",
            kFxOutputUnchanged, e.F("mf_WindSpeed", 1.0f), e.F("mf_WindFurrow", 50.0f),
            e.F("mf_WindRandomness", 0.25f), e.F("mf_WindPower", 10.0f), e.F("mf_DirectionStrenght", 1.0f));
        return true;
    }
    const char* body = nullptr;
    for (const FxDeformation& row : kFxDeformations)
        if (row.ulTypeId == id) body = row.szBody;
    // A type without a body fails here, before anything is written.
    if (!body) return false;
    // The bodies are passed as arguments and not as the format, so a percent sign in them would be
    // copied as it stands.
    SHD_fn_vAppendFormat(decl, "%s%s%s", id == eSID_InflateForOutline ? kFxOutlineOutput : kFxOutputUnchanged,
                         kFxTransformHead, body);
    // The particle type goes on: its transform function returns the position unchanged, and the
    // movement is written into the vertex body below. There the settings come from node parameters
    // and inputs instead of shader constants.
    if (id != eSID_ParticleSinusFXNoNormal) return true;
    const char* m = e.In3(0, 1, 1, 1);
    const char* s = e.In3(1, 1, 1, 1);
    const char* a = e.In3(2, 1, 1, 1);
    SHD_fn_vAppendFormat(e.Sec(kFxVs),
                         "\nfloat3 vPositionNew = vPosition.xyz;\t\nfloat3 vSinVal = "
                         "dot(vPositionNew,float3(%f,%f,%f)*(%s)) + g_vTimeAndInflate.xxx * float3(%f,%f,%f) * "
                         "(%s);\t\nvSinVal = (sin(vSinVal) * float3(%f,%f,%f) *(%s) );\t\nvPositionNew += vSinVal; "
                         "\nvPosition.xyz = vPositionNew;",
                         e.F("m_vPreMultiplier_1", 0.0f), e.F("m_vPreMultiplier_2", 0.0f),
                         e.F("m_vPreMultiplier_3", 0.0f), m, e.F("m_vSpeeds_1", 0.0f), e.F("m_vSpeeds_2", 0.0f),
                         e.F("m_vSpeeds_3", 0.0f), s, e.F("m_vAmplitudes_1", 0.0f), e.F("m_vAmplitudes_2", 0.0f),
                         e.F("m_vAmplitudes_3", 0.0f), a);
    // The position has just been moved, so the view and projected positions are computed again and
    // the output is overwritten. Without this the vertex would be drawn at its old place.
    SHD_fn_vAppendFormat(e.Sec(kFxVs),
                         "\n\tvViewPosition.x = dot(vPosition, g_mObjectToView[0]);\n\tvViewPosition.y = dot(vPosition, "
                         "g_mObjectToView[1]);\n\tvViewPosition.z = dot(vPosition, g_mObjectToView[2]);\n"
                         "\tvProjPosition.x = dot(vViewPosition, g_mProjection[0]);\n\tvProjPosition.y = "
                         "dot(vViewPosition, g_mProjection[1]);\n\tvProjPosition.z = dot(vViewPosition, "
                         "g_mProjection[2]);\n\tvProjPosition.w = dot(vViewPosition, g_mProjection[3]);\nOutput.vPosition "
                         "= vProjPosition;\n");
    return true;
}

// The output variable first holds time multiplied by speed and is then overwritten with its final
// value, so a second name is not needed. The m_vPreMultiplier parameters serve as the centre of
// the swing: a centre of 0.5 with an amplitude of 0.5 moves between 0 and 1.
bool FxColorSinus(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kFxVs),
                         "\t\tfloat3 %s = float3(g_vTimeAndInflate.x,g_vTimeAndInflate.x,g_vTimeAndInflate.x) * "
                         "float3(%f,%f,%f);\t\n\t\t%s = float3(%f,%f,%f) + (sin(%s) * float3(%f,%f,%f));\t\n",
                         o, e.F("m_vSpeeds_1", 0.0f), e.F("m_vSpeeds_2", 0.0f), e.F("m_vSpeeds_3", 0.0f), o,
                         e.F("m_vPreMultiplier_1", 0.0f), e.F("m_vPreMultiplier_2", 0.0f),
                         e.F("m_vPreMultiplier_3", 0.0f), o, e.F("m_vAmplitudes_1", 0.0f),
                         e.F("m_vAmplitudes_2", 0.0f), e.F("m_vAmplitudes_3", 0.0f));
    return true;
}

// ---- water waves ------------------------------------------------------------------------

bool FxVertexWave(SHD_cl_Emitter& e) {
    // The statements below read vWorldPosition, so it has to be in the vertex body before them.
    SHD_fn_vEmitWorldPosition(e.m_pstCtx, e.m_poNode);
    const char* o0 = e.Out(0);
    const char* o1 = e.Out(1);
    const char* o2 = e.Out(2);
    const char* o3 = e.Out(3);
    char* vs = e.Sec(kFxVs);
    // Declared in front of the inner block so that they outlive it. The helper variables stay
    // inside the block, which lets several wave nodes use the same names.
    for (const char* o : {o0, o1, o2, o3}) SHD_fn_vAppendFormat(vs, "    float3 %s;\n", o);
    SHD_fn_vAppendFormat(vs,
                         "    {\n        float2 vWaveDir = %s;\n        float2 vWaveAmp = %s;\n        float fWaveFreq = "
                         "%s;\n        float fWavePhase = %s;\n",
                         e.In2(0, 1, 0), e.In2(1, 0.5f, 1.0f), e.In1(2, 3.1415927f), e.In1(3, 1.0f));
    // Output 0 is the offset of the vertex; outputs 1 to 3 are what the wave adds to the normal,
    // the tangent and the binormal. With the defaults, where the sine is 1 the offset is (0, 0, 1)
    // and the normal term is (0, 0, -0.5), because fQi*fAf = 0.5. The frequency is a divisor and
    // must not be zero.
    SHD_fn_vAppendFormat(vs,
                         "        float fSteepness = vWaveAmp.x;\n        float fHorizontal = fSteepness / fWaveFreq;\n   "
                         "     float fWaveS, fWaveC;\n        sincos(fWaveFreq * dot(vWaveDir, vWorldPosition.xy) + "
                         "fWavePhase * g_vTimeAndInflate.x, fWaveS, fWaveC);\n        float fQi = fHorizontal * "
                         "vWaveAmp.y;\n        float fAf = vWaveAmp.y * fWaveFreq;\n"
                         "        %s = float3(fHorizontal * fWaveC * vWaveDir, vWaveAmp.y * fWaveS);\n"
                         "        %s = float3(-fWaveC * fAf * vWaveDir, -fQi * fWaveS * fAf);\n"
                         "        %s = float3(-fQi * vWaveDir.x * vWaveDir.y * fWaveS * fAf, -fQi * vWaveDir.y * "
                         "vWaveDir.y * fWaveS * fAf, vWaveDir.y * fWaveC * fAf);\n"
                         "        %s = float3(-fQi * vWaveDir.x * vWaveDir.x * fWaveS * fAf, -fQi * vWaveDir.x * "
                         "vWaveDir.y * fWaveS * fAf, vWaveDir.x * fWaveC * fAf);\n",
                         o0, o1, o2, o3);
    SHD_fn_vAppendString(vs, "    }\n");
    return true;
}

// Takes the summed outputs of the waves. The base axes are added here, once, and not in
// FxVertexWave, where each wave would add them again. With no contribution the surface is flat:
// normal (0, 0, 1), tangent (0, 1, 0) and binormal (1, 0, 0). It reads vWorldPosition without
// requesting it, so a wave node must have been emitted before.
bool FxVertexWaveEnd(SHD_cl_Emitter& e) {
    char* vs = e.Sec(kFxVs);
    SHD_fn_vAppendFormat(vs, "    float3 %s = vWorldPosition.xyz + %s;\n", e.Out(), e.In3(0, 0, 0, 0));
    SHD_fn_vAppendFormat(vs,
                         "    v3Normal.xyz   = normalize(%s + float3(0, 0, 1));\n    vTangent0.xyz  = normalize(%s + "
                         "float3(0, 1, 0));\n    vBiNormal.xyz  = normalize(%s + float3(1, 0, 0));\n",
                         e.In3(1, 0, 0, 0), e.In3(2, 0, 0, 0), e.In3(3, 0, 0, 0));
    return true;
}

// ---- screen depth ----------------------------------------------------------------------

bool FxGlowLimit(SHD_cl_Emitter& e) {
    // Sampler 7 is read as an RGBE-coded luminance here, while the depth nodes below read scene
    // depth from the same register.
    e.DeclareSampler(7);
    const char* o = e.Out();
    // The threshold is five times the luminance at the middle of the texture, but at least 5: a
    // luminance of 0.5 gives 2.5 and is raised to 5, and 2 gives 10.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat4 %s_vLum = DecodeRGBE8(tex2D(s7, float2(0.5f,0.5f)));\n\tfloat %s_thresh = "
                         "5.0f*%s_vLum.r;\t\n\t %s_thresh = max(5.0f, %s_thresh); \n\t float3 %s = float3(%s_thresh, "
                         "%s_thresh, %s_thresh); \n",
                         o, o, o, o, o, o, o, o, o);
    return true;
}

bool FxScreenDepth(SHD_cl_Emitter& e) {
    SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
    e.DeclareSampler(7);
    const char* o = e.Out();
    // The screen position is divided by w in the pixel shader, after interpolation; dividing per
    // vertex would bend the coordinates across a triangle.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat4 %s_tmp = vScreenPosition / vScreenPosition.w; \n\tfloat %s = tex2D(s7, "
                         "float2(%s_tmp.x,%s_tmp.y));\n",
                         o, o, o, o);
    return true;
}

bool FxDepthAlpha(SHD_cl_Emitter& e) {
    // Both positions must be available in the pixel shader before the statement that divides them.
    SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
    SHD_fn_vEmitCustomProjPosition(e.m_pstCtx, e.m_poNode);
    e.DeclareSampler(7);
    const char* o = e.Out();
    // With a depth-offset node the pixel's own depth is the one it writes.
    const char* reference = e.m_pstCtx->m_poPreNode ? "Output.NewZ" : "fZProj1";
    // The fade is the gap between the stored depth and the reference, measured against the
    // distance between two projected depths. With fZProj2-fZProj1 = 0.01, a gap of 0.005 and input
    // 0 at 1, the result is 0.5. The two depths must differ, since their difference is a divisor.
    SHD_fn_vAppendFormat(e.Sec(kFxPs),
                         "\tfloat fZProj1 = vCustomProjPos.x / vCustomProjPos.z;\n\tfloat fZProj2 = vCustomProjPos.y / "
                         "vCustomProjPos.w;\n\tfloat fOneOverDiff = 1.0f / (fZProj2 - fZProj1);\n\tfloat BackDepth%s = "
                         "tex2D(s7, vScreenPosition.xy / vScreenPosition.w).x;\n\tBackDepth%s = abs(BackDepth%s - "
                         "%s);\n\tfloat %s = saturate(BackDepth%s * %s * fOneOverDiff);",
                         o, o, o, reference, o, o, e.In1(0, 1.0f));
    return true;
}

// ---- volume alphas ------------------------------------------------------------------------

void FxVolumeFrontFace(SHD_cl_Emitter& e, const char* r) {
    // Keeps the volume's surface drawable when the viewer is close to it or inside it. The
    // parameter is an HLSL expression for the radius and must be visible in the vertex body. A
    // vertex near or behind the viewer is pushed forward: for radius 2, y = 4 stays, y = 0 becomes
    // 1 and y = -2 becomes 0. Depth is then taken one radius nearer and held at 0 or above, so the
    // near plane does not clip it. The work is done on a copy, because FxVolume reads the original
    // vViewPosition.y afterwards.
    SHD_fn_vAppendFormat(e.Sec(kFxVs),
                         "\tfloat4 vViewPositionAlt = vViewPosition;\n\tvViewPositionAlt.y += %s * saturate((%s - "
                         "vViewPosition.y) / (%s * 2.0f));\n\tvProjPosition.x = dot(vViewPositionAlt, "
                         "g_mProjection[0]);\n\tvProjPosition.y = dot(vViewPositionAlt, g_mProjection[1]);\n"
                         "\tvProjPosition.z = dot(vViewPositionAlt, g_mProjection[2]);\n\tvProjPosition.w = "
                         "dot(vViewPositionAlt, g_mProjection[3]);\n\tif (vViewPosition.y > -%s)\n\t{\n\t\t"
                         "vViewPositionAlt.y = vViewPosition.y - %s;\n\t\tvProjPosition.z = max(0.0f, "
                         "dot(vViewPositionAlt, g_mProjection[2]));\n\t}\nOutput.vPosition = vProjPosition;\n",
                         r, r, r, r, r);
}

// One emitter for four volume types. The vertex part moves the surface and passes on the volume's
// size and depth; the pixel part compares them with the scene depth and turns the visible length
// into an alpha. The mesh type takes its radius from input 2, the others from v3Normal.z.
bool FxVolume(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const char* o = e.Out();
    char* vs = e.Sec(kFxVs);
    const bool mesh = id == eSID_MeshVolumeAlpha;
    // How far the front lies before the centre, from 0 to 1. It shrinks the front offset once the
    // viewer is inside: for radius 2 and y = 1 the ratio is 0.5, and the front lands at 0.25-0.25
    // = 0 instead of behind the viewer.
    if (id == eSID_VolumeAlpha)
        SHD_fn_vAppendFormat(vs, "\tfloat fOutsideFrontSphereRatio = saturate( vViewPosition.y / v3Normal.z );\n");
    if (mesh) SHD_fn_vAppendFormat(vs, "\tfloat fVolumeRadius = %s;\n", e.In1(2, 0.0f));
    FxVolumeFrontFace(e, mesh ? "fVolumeRadius" : "v3Normal.z");
    if (mesh) SHD_fn_vEmitViewNormal(e.m_pstCtx, e.m_poNode);
    SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
    uint32_t count = 4;
    // Lengths are divided by the diameter, so the volume is one unit deep. Radius 2 at y = 10
    // gives 0.25, 2.5, -0.5 and 0.5, hence a front at 2 and a back at 3, which stand for depths 8
    // and 12.
    const char* value = "float4(0.5f/v3Normal.z, vViewPosition.y*0.5f/v3Normal.z, -0.5f*fOutsideFrontSphereRatio, 0.5f)";
    if (id == eSID_VolumeAlphaEx) {
        count = 2;
        value = "float2(0.5f/v3Normal.z, vViewPosition.y*0.5f/v3Normal.z)";
    } else if (id == eSID_VolumeAmbLightIntensity) {
        count = 3;
        value = "float3(v3Normal.z, 1.0f/v3Normal.z, vViewPosition.y)";
    } else if (mesh) {
        count = 3;
        // The object's centre depth and the vertex depth are sorted here, so x is the nearer and y
        // the farther one whichever side of the mesh is drawn.
        SHD_fn_vAppendFormat(vs,
                             "\tfloat3 vTmpVolumeAlphaInfos = float3( min(vViewPosition.y,g_mObjectToView[1].w), "
                             "max(vViewPosition.y,g_mObjectToView[1].w), %s );\n",
                             e.In1(2, 0.0f));
        value = "vTmpVolumeAlphaInfos";
    }
    SHD_st_InterpolatorSlot* slot = e.Slot(SHD_e_SlotVolume);
    // One volume value per context: a second volume node reads it at the
    // width it was given.
    const char* read = e.Pass(slot, count, value);
    static const char* const kFxTypes[] = {"float", "float2", "float3", "float4"};
    // The type has to match the width the slot really has, which an earlier volume node may have
    // set. The range check keeps the index into kFxTypes valid.
    const uint32_t width = slot->ucCount >= 1 && slot->ucCount <= 4 ? slot->ucCount : count;
    char* ps = e.Sec(kFxPs);
    SHD_fn_vAppendFormat(ps, "\t%s %s_Info = %s;\n", kFxTypes[width - 1], o, read);
    e.DeclareSampler(7);
    // Turns the stored, non-linear depth into a view depth, so that it can be compared with
    // vViewPosition.y.
    SHD_fn_vAppendFormat(ps,
                         "\tfloat %s_BackNOLDepth = tex2D(s7, vScreenPosition.xy/vScreenPosition.w).x;\n\tfloat "
                         "%s_SceneDepth = gaf_ZNearFarParameters.w / (gaf_ZNearFarParameters.y - %s_BackNOLDepth * "
                         "gaf_ZNearFarParameters.z);\n",
                         o, o, o);
    if (id == eSID_VolumeAlpha || id == eSID_VolumeAlphaEx) {
        const char* a = e.In1(0, 1.0f);
        // With input 1 unconnected, input 0 scales both halves, which keeps the volume symmetric.
        const char* b = e.Connected(1) ? e.In1(1, 1.0f) : a;
        if (id == eSID_VolumeAlpha)
            SHD_fn_vAppendFormat(ps,
                                 "\tfloat2 %s_DepthOffsets = %s_Info.zw * float2(%s, %s);\n\tfloat2 %s_FrontBackSurfaceZ "
                                 "= %s_Info.yy + %s_DepthOffsets;\n",
                                 o, o, a, b, o, o, o);
        else
            SHD_fn_vAppendFormat(ps,
                                 "\tfloat2 %s_DepthOffsets = float2(-0.5f, 0.5f) * float2(%s, %s);\n\tfloat2 "
                                 "%s_FrontBackSurfaceZ = max(0.0f, %s_Info.yy + %s_DepthOffsets);\n",
                                 o, a, b, o, o, o);
        // The back surface is cut off at the scene, so an object inside the volume shortens the
        // fog in front of it. Continuing the example of radius 2 at y = 10, a scene depth of 9
        // becomes 2.25; the ray is then 2.25-2 = 0.25 long, and input 2 scales it before it is
        // saturated.
        SHD_fn_vAppendFormat(ps,
                             "\tfloat %s_BackDepth = %s_Info.x * %s_SceneDepth;\n\t%s_FrontBackSurfaceZ.y = "
                             "min(%s_FrontBackSurfaceZ.y, %s_BackDepth);\n\tfloat %s_UnitRayLength = "
                             "(%s_FrontBackSurfaceZ.y - %s_FrontBackSurfaceZ.x) * %s;\n\tfloat %s_SatuatedUnitRayLength "
                             "= saturate(%s_UnitRayLength);\n\tfloat %s = %s_SatuatedUnitRayLength;\n",
                             o, o, o, o, o, o, o, o, o, e.In1(2, 1.0f), o, o, o, o);
        return true;
    }
    if (id == eSID_VolumeAmbLightIntensity) {
        // The intensity falls off with the distance from the centre, built from input 0 for the
        // two screen directions and from the scene depth for the third. With input 0 at 1 and the
        // scene half a radius away from the vertex depth, the distance is 0.5 and the intensity is
        // 0.5 times input 1.
        SHD_fn_vAppendFormat(ps,
                             "\tfloat %s_BackDepth = %s_SceneDepth;\n\tfloat3 %s_vDistance;\n\t%s_vDistance.xy = 1.0f - "
                             "%s;\n\t%s_vDistance.z = saturate(abs((%s_BackDepth - %s_Info.z) * %s_Info.y));\n\tfloat3 "
                             "%s_vSqrDistance = %s_vDistance * %s_vDistance;\n\tfloat %s_SatuatedIntensity = "
                             "saturate((1.0f - sqrt(dot(%s_vSqrDistance, (float3)1.0f))) * %s);\n\tfloat %s = "
                             "%s_SatuatedIntensity;\n",
                             o, o, o, o, e.In1(0, 1.0f), o, o, o, o, o, o, o, o, o, e.In1(1, 1.0f), o, o);
        return true;
    }
    // The mesh type works in view units, not in diameters. Input 0 shifts the front surface by a
    // part of the radius, and the front is held at 0 or more so that it stays ahead of the viewer.
    // The squared v3Normal.y fades the fog out where the surface is seen edge-on.
    SHD_fn_vAppendFormat(ps,
                         "\tfloat %s_FrontSurfaceZ = max(0.0f, %s_Info.x + %s_Info.z * %s);\n\tfloat %s_BackSurfaceZ = "
                         "%s_Info.y;\n\tfloat %s_BackDepth = %s_SceneDepth;\n\t%s_BackSurfaceZ = min(%s_BackSurfaceZ, "
                         "%s_BackDepth);\n\tfloat %s_UnitRayLength = (%s_BackSurfaceZ - %s_FrontSurfaceZ) * %s * "
                         "(v3Normal.y * v3Normal.y);\n\tfloat %s_SatuatedUnitRayLength = "
                         "saturate(%s_UnitRayLength);\n\tfloat %s = %s_SatuatedUnitRayLength;\n",
                         o, o, o, e.In1(0, 0.0f), o, o, o, o, o, o, o, o, o, o, e.In1(1, 1.0f), o, o, o, o);
    return true;
}

// A type handled by FxDeform needs a row in kFxDeformations too, apart from the fur direction
// type, which has its own branch. FxWave, FxDayTimeBlend and FxVolume tell their types apart by
// id, so a new id sent there would take their default path.
constexpr SHD_st_EmitterRow kFxEmitters[] = {
    {eSID_SawWave, FxWave},
    {eSID_VertexSawWave, FxWave},
    {eSID_PulseWave, FxWave},
    {eSID_VertexPulseWave, FxWave},
    {eSID_DayTimeBlend, FxDayTimeBlend},
    {eSID_DayTimeBlendGlobal, FxDayTimeBlend},
    {eSID_SymetricalDayTimeBlend, FxSymetricalDayTimeBlend},
    {eSID_WetMultiplier, FxWetMultiplier},
    {eSID_WetCoefficient, FxWetCoefficient},
    {eSID_AfterRainProcess, FxAfterRain},
    {eSID_RainProcess, FxRain},
    {eSID_FurColorBlender, FxFurColorBlender},
    {eSID_FurLayer, FxFurLayer},
    {eSID_SinusFX, FxDeform},
    {eSID_SinusFXNoNormal, FxDeform},
    {eSID_SinusFX_UV2, FxDeform},
    {eSID_Wind_UV1, FxDeform},
    {eSID_EasyMorph, FxDeform},
    {eSID_InflateForFur, FxDeform},
    {eSID_InflateForFurDirection, FxDeform},
    {eSID_InflateForOutline, FxDeform},
    {eSID_ParticleSinusFXNoNormal, FxDeform},
    {eSID_ColorSinusFX, FxColorSinus},
    {eSID_VertexWave, FxVertexWave},
    {eSID_VertexWaveEnd, FxVertexWaveEnd},
    {eSID_GlowLimit, FxGlowLimit},
    {eSID_ScreenDepth, FxScreenDepth},
    {eSID_DepthAlpha, FxDepthAlpha},
    {eSID_VolumeAlpha, FxVolume},
    {eSID_VolumeAlphaEx, FxVolume},
    {eSID_VolumeAmbLightIntensity, FxVolume},
    {eSID_MeshVolumeAlpha, FxVolume},
};

}  // namespace

// Called once per lookup table build, by EmitContractTable. The rows are static and stay owned by
// this family.
const SHD_st_EmitterRow* SHD_fn_pstEffectEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kFxEmitters / sizeof kFxEmitters[0];
    return kFxEmitters;
}
