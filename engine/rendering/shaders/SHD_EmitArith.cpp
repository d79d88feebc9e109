// Emitters of the arithmetic, colour and conversion nodes. Most write one
// statement from out0 and their inputs; those are rows of a table, each with
// its section (the vertex variants write VsBody) and the cast of each input.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

namespace {

// An input as a statement reads it: its number, its width and what an
// unconnected input shows.
struct ArithInput {
    // Index handed to the In1 to In4 casts. Two entries of one row may name the same input:
    // eSID_Normalize reads input 0 once as three components and once as four, to reach its w.
    uint8_t ucInput;
    // Width of the cast: 1, 2 and 3 have their own case in ArithCast, and other values fall to the
    // four-component cast.
    uint8_t ucWidth;
    // Defaults in x, y, z, w order. ArithCast passes on as many as the width asks for and ignores
    // the rest, so a scalar input with {1, 0, 0, 0} defaults to 1.
    float af[4];
};

// "%s" one after the other: out0, then the inputs in order.
struct ArithRow {
    // Key that ArithStatement compares with the node's type. The search stops at the first match,
    // so a second row with the same id would have no effect.
    uint32_t ulTypeId;
    uint32_t ulSection;
    // Needs one %s for the output name, then one for each used input. Nothing checks the text
    // against ucInputs, so the two must be changed together.
    const char* szFormat;
    // Number of astIn entries in use, at most 4. Entries beyond it are zero-filled by the
    // initialiser and are not cast.
    uint8_t ucInputs;
    ArithInput astIn[4];
};

constexpr uint32_t kArithPs = SHD_e_PsBody;
constexpr uint32_t kArithVs = SHD_e_VsBody;

// Ones are neutral in a product and zeros in a sum, so an operator with a neutral default passes
// its one connected input through: x*(1,1,1,1) and x+(0,0,0,0) both give x.
constexpr ArithInput kArithF4One0 = {0, 4, {1, 1, 1, 1}};
constexpr ArithInput kArithF4One1 = {1, 4, {1, 1, 1, 1}};
constexpr ArithInput kArithF4Zero0 = {0, 4, {0, 0, 0, 0}};
constexpr ArithInput kArithF4Zero1 = {1, 4, {0, 0, 0, 0}};

// The parentheses keep an operand whole if its cast text is an expression: a+b multiplied by c
// must not turn into a+b*c.
constexpr const char* kArithMul = "\tfloat4 %s = (%s)*(%s);\n";
constexpr const char* kArithMul2x = "\tfloat4 %s = 2*((%s)*(%s));\n";
constexpr const char* kArithAdd = "\tfloat4 %s = (%s)+(%s);\n";
constexpr const char* kArithSub = "\tfloat4 %s = (%s)-(%s);\n";
constexpr const char* kArithBlend = "\tfloat4 %s = Blend(%s,%s,%s);\n";
// The blend factor is the alpha of a shader constant, so the rows that use this format list two
// inputs instead of three.
constexpr const char* kArithLodBlend = "\tfloat4 %s = Blend(%s,%s,v4CubeAmbiant_LODDelta.a);\n";
constexpr const char* kArithCombine = "\tfloat4 %s = float4(%s,%s,%s,%s);\n";
constexpr const char* kArithInvert = "\tfloat4 %s = 1.0 - %s;\n";
constexpr const char* kArithClamp = "\tfloat4 %s = saturate(%s);\n";
constexpr const char* kArithCopy = "\tfloat4 %s = %s;\n";
// Left without a line end: the next node's header starts with one.
constexpr const char* kArithRamp4x = "\t float4 %s = saturate( (%s-%s) / (%s-%s) );";

#define ARITH_BINARY(id, sec, fmt, in0, in1) {id, sec, fmt, 2, {in0, in1}}
// Builds a float4 from four scalars. Unconnected x, y and z read 0 and w reads 1, so a node with
// just x connected to 0.5 gives (0.5, 0, 0, 1).
#define ARITH_COMBINE(id, sec)                                                                                     \
    {id, sec, kArithCombine, 4, {{0, 1, {0, 0, 0, 0}}, {1, 1, {0, 0, 0, 0}}, {2, 1, {0, 0, 0, 0}}, {3, 1, {1, 0, 0, 0}}}}

constexpr ArithRow kArithRows[] = {
    ARITH_BINARY(eSID_MUL, kArithPs, kArithMul, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_UV_MUL, kArithPs, kArithMul, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_VERTEX_MUL, kArithVs, kArithMul, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_Vertex_UV_MUL, kArithVs, kArithMul, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_MUL2X, kArithPs, kArithMul2x, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_UV_MUL2X, kArithPs, kArithMul2x, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_VERTEX_MUL2X, kArithVs, kArithMul2x, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_Vertex_UV_MUL2X, kArithVs, kArithMul2x, kArithF4One0, kArithF4One1),
    ARITH_BINARY(eSID_ADD, kArithPs, kArithAdd, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_UV_ADD, kArithPs, kArithAdd, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_VERTEX_ADD, kArithVs, kArithAdd, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_Vertex_UV_ADD, kArithVs, kArithAdd, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_SUB, kArithPs, kArithSub, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_UV_SUB, kArithPs, kArithSub, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_VERTEX_SUB, kArithVs, kArithSub, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_VERTEX_UV_SUB, kArithVs, kArithSub, kArithF4Zero0, kArithF4Zero1),
    {eSID_DiffuseMultiplier, kArithPs, "\tfloat4 %s = (%s)*(gav_OtherFlags.a);\n", 1, {kArithF4One0}},
    {eSID_LODMUL, kArithPs, "\tfloat4 %s = (%s)*(1.0f-v4CubeAmbiant_LODDelta.a);\n", 1, {kArithF4One0}},
    {eSID_Blender, kArithPs, kArithBlend, 3, {kArithF4Zero0, kArithF4Zero1, {2, 1, {0, 0, 0, 0}}}},
    {eSID_UV_Blender, kArithPs, kArithBlend, 3, {kArithF4Zero0, kArithF4Zero1, {2, 1, {0, 0, 0, 0}}}},
    ARITH_BINARY(eSID_LODBlender, kArithPs, kArithLodBlend, kArithF4Zero0, kArithF4Zero1),
    ARITH_BINARY(eSID_UVLODBlender, kArithPs, kArithLodBlend, kArithF4Zero0, kArithF4Zero1),
    ARITH_COMBINE(eSID_Combiner4D, kArithPs),
    ARITH_COMBINE(eSID_UV_Combiner4D, kArithPs),
    ARITH_COMBINE(eSID_VsCombiner4D, kArithVs),
    ARITH_COMBINE(eSID_VsUVCombiner4D, kArithVs),
    ARITH_BINARY(eSID_DuDvScale, kArithPs, "\tfloat4 %s = 0.5 + (%s - float4(0.5,0.5,0.5,0.5)) * (%s);\n",
                 kArithF4Zero0, kArithF4Zero1),
    {eSID_Invert, kArithPs, kArithInvert, 1, {kArithF4Zero0}},
    {eSID_VertexInvert, kArithVs, kArithInvert, 1, {kArithF4Zero0}},
    {eSID_Clamp, kArithPs, kArithClamp, 1, {{0, 4, {0, 0, 0, 1}}}},
    {eSID_VertexClamp, kArithVs, kArithClamp, 1, {{0, 4, {0, 0, 0, 1}}}},
    {eSID_RGB2UV, kArithPs, kArithCopy, 1, {kArithF4Zero0}},
    {eSID_UV2RGB, kArithPs, kArithCopy, 1, {kArithF4Zero0}},
    {eSID_VertexRGB2UV, kArithVs, kArithCopy, 1, {kArithF4Zero0}},
    {eSID_VertexUV2RGB, kArithVs, kArithCopy, 1, {kArithF4Zero0}},
    {eSID_Normalize3D, kArithPs, "\tfloat3 %s = normalize(%s.xyz); \n", 1, {{0, 3, {0, 0, 1, 0}}}},
    {eSID_Normalize,
     kArithPs,
     "\tfloat4 %s = float4(normalize(%s.xyz), %s.w); \n",
     2,
     {{0, 3, {0, 0, 1, 0}}, {0, 4, {0, 0, 1, 0}}}},
    {eSID_RGBARamp4X, kArithPs, kArithRamp4x, 4, {kArithF4Zero0, kArithF4Zero1, {2, 4, {1, 1, 1, 1}}, kArithF4Zero1}},
    {eSID_VS_RGBARamp4X, kArithVs, kArithRamp4x, 4, {kArithF4Zero0, kArithF4Zero1, {2, 4, {1, 1, 1, 1}}, kArithF4Zero1}},
};

#undef ARITH_BINARY
#undef ARITH_COMBINE

// The casts go through Keep, so the result is not null even when a cast fails: the text is then
// "0" and the emitter is marked as failed. Callers can format it without a check.
const char* ArithCast(SHD_cl_Emitter& e, const ArithInput& in) {
    switch (in.ucWidth) {
        case 1:
            return e.In1(in.ucInput, in.af[0]);
        case 2:
            return e.In2(in.ucInput, in.af[0], in.af[1]);
        case 3:
            return e.In3(in.ucInput, in.af[0], in.af[1], in.af[2]);
        default:
            return e.In4(in.ucInput, in.af[0], in.af[1], in.af[2], in.af[3]);
    }
}

bool ArithStatement(SHD_cl_Emitter& e) {
    for (const ArithRow& row : kArithRows) {
        if (row.ulTypeId != e.m_poNode->ulGetTypeId()) continue;
        // Four arguments are passed whatever the row needs. The empty strings fill the unused
        // places, and a format with fewer %s leaves them unread.
        const char* a[4] = {"", "", "", ""};
        for (uint32_t i = 0; i < row.ucInputs; ++i) a[i] = ArithCast(e, row.astIn[i]);
        SHD_fn_vAppendFormat(e.Sec(row.ulSection), row.szFormat, e.Out(), a[0], a[1], a[2], a[3]);
        return true;
    }
    // Reached when kArithEmitters sends a type here that has no row in kArithRows;
    // SHD_fn_bEmitNode then reports the node as failed.
    return false;
}

// The four factors are printed into the shader text as numbers with six decimals, so a changed
// parameter takes effect when the text is generated again. A missing parameter counts as 1 and
// leaves its component unscaled.
bool ArithConstantMul(SHD_cl_Emitter& e) {
    uint32_t id = e.m_poNode->ulGetTypeId();
    bool vertex = id == eSID_VertexConstantMUL || id == eSID_Vertex_UV_ConstantMUL;
    SHD_fn_vAppendFormat(e.Sec(vertex ? kArithVs : kArithPs), "\tfloat4 %s = (%s)*float4(%f, %f,%f,%f);\n", e.Out(),
                         e.In4(0, 1, 1, 1, 1), e.F("fX", 1.0f), e.F("fY", 1.0f), e.F("fZ", 1.0f), e.F("fW", 1.0f));
    return true;
}

// Compares two scalars: the output starts at 1 and drops to 0 when input 0 is below input 1. Equal
// values keep 1, as do two unconnected inputs, since 0 < 0 is false.
bool ArithRgbRamp(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs), "\tfloat %s = 1.0f;\n\tif (%s<%s)\n\t{\n\t\t%s = 0.0f;\n\t}\n", o,
                         e.In1(0, 0.0f), e.In1(1, 0.0f), o);
    return true;
}

// Weighted sum of red, green and blue, copied to all four components, alpha included. The weights
// add up to 1, so white stays 1, while pure red gives 0.299. The helper variable carries the
// output name to stay unique among nodes.
bool ArithLuminance(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat %s_tmp = dot((%s),float3(0.299f, 0.587f, 0.114f));\n\tfloat4 %s    = "
                         "float4(%s_tmp,%s_tmp,%s_tmp,%s_tmp);\n",
                         o, e.In3(0, 1, 1, 1), o, o, o, o, o);
    return true;
}

// Reads r as luma and g and b as the two colour differences. No bias is subtracted, so the
// differences must already be centred on zero: (0.5, 0, 0) gives grey 0.5. The input is first
// stored in a tmp variable, so its expression appears once in the text although four lines read
// it.
bool ArithYuvToRgb(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs), "\tfloat4 tmp%s = %s;\n", o, e.In4(0, 1, 1, 1, 1));
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat4 %s;\n\t%s.r = dot(tmp%s.rgb, float3(1.0f,  0.0f , 1.140f));\n\t%s.g = dot(tmp%s.rgb, "
                         "float3(1.0f, -0.394f, -0.581f));\n\t%s.b = dot(tmp%s.rgb, float3(1.0f,  2.028f,  0.0f));\n\t%s.a "
                         "= tmp%s.a;\n",
                         o, o, o, o, o, o, o, o, o);
    return true;
}

// One minus the absolute cosine between the input and the Y axis: 0 when they are parallel, 1 when
// they are perpendicular. The vector (0, 0.6, 0.8) gives 1-0.6 = 0.4, and the default (0, 0, 1)
// gives 1.
bool ArithLinearFresnel(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat __%s_TmpVar = 1.0f-abs(dot(float3(0.0f,1.0f,0.0f), normalize(%s)));\n\tfloat4 %s = "
                         "float4(__%s_TmpVar,__%s_TmpVar,__%s_TmpVar,__%s_TmpVar);\n",
                         o, e.In3(0, 0, 0, 1), o, o, o, o, o);
    return true;
}

// Maps x and z from -1..1 to 0..1 and swaps y with z, so that the pair lands in the xy of the
// result: the normal (1, 0, -1) gives the coordinates (1, 0). The old y and w are halved without
// an offset and end up in z and w.
bool ArithNormal2Uv(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat4 %s_tmp = (%s * 0.5f) + float4(0.5f, 0.0f, 0.5f, 0.0f);\n\tfloat4 %s = "
                         "float4(%s_tmp.x,%s_tmp.z,%s_tmp.y,%s_tmp.w);\n",
                         o, e.In4(0, 0, 0, 0, 0), o, o, o, o, o);
    return true;
}

// Same mapping as ArithNormal2Uv, with input 1 added component by component after the swap. Input
// 1 is therefore given in the order of the result, and unconnected it adds nothing.
bool ArithFlatChrome(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat4 %s_tmp = (%s * 0.5f) + float4(0.5f, 0.0f, 0.5f, 0.0f);\n\tfloat4 %s_tmpUVs = "
                         "%s;\n\tfloat4 %s = "
                         "float4(%s_tmp.x+%s_tmpUVs.x,%s_tmp.z+%s_tmpUVs.y,%s_tmp.y+%s_tmpUVs.z,%s_tmp.w+%s_tmpUVs.w);\n",
                         o, e.In4(0, 0, 0, 0, 0), o, e.In4(1, 0, 0, 0, 0), o, o, o, o, o, o, o, o, o);
    return true;
}

// Input 2 is the upper bound and input 1 the lower one. The max comes last, so the lower bound
// wins if the two cross. A value of 0.7 with bounds 0.2 and 0.5 gives min 0.5, then max 0.5.
bool ArithVertexColorClamp(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithVs), "    float4 %s = min(%s, %s);\n    %s        = max(%s, %s);\n", o,
                         e.In4(0, 0, 0, 0, 0), e.In4(2, 0, 0, 0, 0), o, o, e.In4(1, 1, 1, 1, 1));
    return true;
}

// A band edge of a selector: (value + offset) on the 0-255 scale, computed
// as the double of the single-precision constants.
double ArithEdge(int32_t lValue, float fOffset) {
    return (static_cast<double>(lValue) + static_cast<double>(fOffset)) * static_cast<double>(1.0f / 255.0f);
}

// Gives 1 inside the band and 0 outside, as the product of two steps. The offsets of 0.1 widen the
// band so that the end values themselves fall inside: with 219 and 220 the edges are 218.9/255 =
// 0.858431 and 220.1/255 = 0.863137, so 219/255 and 220/255 pass and 221/255 does not.
bool ArithColorSelector(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    const char* in = e.In1(0, 0.0f);
    SHD_fn_vAppendFormat(e.Sec(kArithPs),
                         "\tfloat %s_tmp1 = step(%f,%s); \n\tfloat %s_tmp2 = 1.0f-step(%f,%s); \n\t%s_tmp1 *= %s_tmp2; "
                         "\n\tfloat4 %s = float4(%s_tmp1,%s_tmp1,%s_tmp1,%s_tmp1); \n",
                         o, ArithEdge(e.I("m_Range0", 219), -0.1f), in, o, ArithEdge(e.I("m_Range1", 220), 0.1f), in, o,
                         o, o, o, o, o, o);
    return true;
}

// Like ArithColorSelector but with soft sides that lie inside the range. With 150, 240 and a ramp
// of 20 the value rises from 149.9 to 169.9, holds 1, and falls from 220.1 to 240.1, on the 0-255
// scale. The product of both curves is the result, so ramps that overlap lower the peak.
bool ArithColorSelectorSmooth(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    const char* in = e.In1(0, 0.0f);
    int32_t r0 = e.I("m_Range0", 150);
    int32_t r1 = e.I("m_Range1", 240);
    int32_t ramp = e.I("m_RampSize", 20);
    bool vertex = e.m_poNode->ulGetTypeId() == eSID_VertexColorSelectorSmooth;
    SHD_fn_vAppendFormat(e.Sec(vertex ? kArithVs : kArithPs),
                         "\tfloat %s_tmp1 = smoothstep(%f,%f,%s); \n\tfloat %s_tmp2 = 1.0f-smoothstep(%f,%f,%s); "
                         "\n\t%s_tmp1 *= %s_tmp2; \n\tfloat4 %s = float4(%s_tmp1,%s_tmp1,%s_tmp1,%s_tmp1); \n",
                         o, ArithEdge(r0, -0.1f), ArithEdge(r0 + ramp, -0.1f), in, o, ArithEdge(r1 - ramp, 0.1f),
                         ArithEdge(r1, 0.1f), in, o, o, o, o, o, o, o);
    return true;
}

// Closes the block the prologue opened; the code of input 1 lies inside it.
bool ArithConditionalMul(SHD_cl_Emitter& e) {
    // The multiplication is done in place because the prologue has already declared the output
    // with the value of input 0. A declaration here would be local to the block and lost at its
    // closing brace.
    SHD_fn_vAppendFormat(e.Sec(kArithPs), "\t%s *= (%s);\n\t} \n", e.Out(), e.In4(1, 1, 1, 1, 1));
    return true;
}

bool ArithVertexColorToPixel(SHD_cl_Emitter& e) {
    auto* node = dynamic_cast<SHD_cl_SN_InterpolatedValue*>(e.m_poNode);
    // Without this node class there is no slot to carry the value. The check comes before the
    // first append, so a failure here leaves no statement behind.
    if (!node) return false;
    const char* o = e.Out();
    // The value takes three steps: a TMP_ variable in the vertex shader, the interpolator that
    // Pass fills from it, and a pixel variable with the plain output name, which later nodes read.
    SHD_fn_vAppendFormat(e.Sec(kArithVs), "\tfloat4 TMP_%s = %s;\n", o, e.In4(0, 0, 0, 0, 0));
    const char* read = e.Pass(&node->m_stSlot, 4, e.Fmt("TMP_%s", o));
    SHD_fn_vAppendFormat(e.Sec(kArithPs), "float4 %s = %s;\n", o, read);
    return true;
}

// Dispatch rows that EmitContractTable copies by type id. A type missing here has no emitter from
// this family, even if kArithRows describes it.
constexpr SHD_st_EmitterRow kArithEmitters[] = {
    {eSID_MUL, ArithStatement},
    {eSID_UV_MUL, ArithStatement},
    {eSID_VERTEX_MUL, ArithStatement},
    {eSID_Vertex_UV_MUL, ArithStatement},
    {eSID_MUL2X, ArithStatement},
    {eSID_UV_MUL2X, ArithStatement},
    {eSID_VERTEX_MUL2X, ArithStatement},
    {eSID_Vertex_UV_MUL2X, ArithStatement},
    {eSID_ADD, ArithStatement},
    {eSID_UV_ADD, ArithStatement},
    {eSID_VERTEX_ADD, ArithStatement},
    {eSID_Vertex_UV_ADD, ArithStatement},
    {eSID_SUB, ArithStatement},
    {eSID_UV_SUB, ArithStatement},
    {eSID_VERTEX_SUB, ArithStatement},
    {eSID_VERTEX_UV_SUB, ArithStatement},
    {eSID_DiffuseMultiplier, ArithStatement},
    {eSID_LODMUL, ArithStatement},
    {eSID_Blender, ArithStatement},
    {eSID_UV_Blender, ArithStatement},
    {eSID_LODBlender, ArithStatement},
    {eSID_UVLODBlender, ArithStatement},
    {eSID_Combiner4D, ArithStatement},
    {eSID_UV_Combiner4D, ArithStatement},
    {eSID_VsCombiner4D, ArithStatement},
    {eSID_VsUVCombiner4D, ArithStatement},
    {eSID_DuDvScale, ArithStatement},
    {eSID_Invert, ArithStatement},
    {eSID_VertexInvert, ArithStatement},
    {eSID_Clamp, ArithStatement},
    {eSID_VertexClamp, ArithStatement},
    {eSID_RGB2UV, ArithStatement},
    {eSID_UV2RGB, ArithStatement},
    {eSID_VertexRGB2UV, ArithStatement},
    {eSID_VertexUV2RGB, ArithStatement},
    {eSID_Normalize3D, ArithStatement},
    {eSID_Normalize, ArithStatement},
    {eSID_RGBARamp4X, ArithStatement},
    {eSID_VS_RGBARamp4X, ArithStatement},
    {eSID_ConstantMUL, ArithConstantMul},
    {eSID_UV_ConstantMUL, ArithConstantMul},
    {eSID_VertexConstantMUL, ArithConstantMul},
    {eSID_Vertex_UV_ConstantMUL, ArithConstantMul},
    {eSID_RGB_Ramp, ArithRgbRamp},
    {eSID_Luminance, ArithLuminance},
    {eSID_YuvToRGB, ArithYuvToRgb},
    {eSID_LinearFresnel, ArithLinearFresnel},
    {eSID_Normal2UV, ArithNormal2Uv},
    {eSID_FlatChrome, ArithFlatChrome},
    {eSID_VertexColorClamp, ArithVertexColorClamp},
    {eSID_ColorSelector, ArithColorSelector},
    {eSID_ColorSelectorSmooth, ArithColorSelectorSmooth},
    {eSID_VertexColorSelectorSmooth, ArithColorSelectorSmooth},
    {eSID_ConditionalMUL, ArithConditionalMul},
    {eSID_VertexColorToPixel, ArithVertexColorToPixel},
};

}  // namespace

// Must be written before the code of input 1, and ArithConditionalMul must follow to close the
// brace. The output is declared in front of the block so that it is still visible to later nodes
// after the block ends.
bool SHD_fn_bEmitConditionalMulPrologue(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kArithPs), "\tfloat4 %s = (%s);\n\tif (dot(%s,%s).x == 0.0f)\n\t{ \n", o,
                         e.In4(0, 0, 0, 0, 0), o, o);
    return true;
}

// The table is static, so the pointer stays valid for the whole run and the caller must not free
// it.
const SHD_st_EmitterRow* SHD_fn_pstArithEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kArithEmitters / sizeof kArithEmitters[0];
    return kArithEmitters;
}
