// Emitters of the texture-coordinate nodes: channels, scrolling, rotation,
// sprite-sheet animation, distortion offsets and the transfer of a vertex UV
// to the pixel shader. Scroll speeds are stored in ten-thousandths.
#include <bit>
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

namespace {

// Writes HLSL that computes texture coordinates, partly in the vertex body and partly in the pixel
// body. The table at the end maps node types to emitters, and the emitter chosen decides the
// shader stage. UvChannel and UvToPixel cross from one stage to the other: they write a value on
// the vertex side, send it through interpolators held in the node's slot and rebuild a float4 for
// the pixel side. The pivoting rotation emitters write an angle with its c1_ and s1_ variables
// first, then hand over to UvRotationTail, which reads them by name.
constexpr uint32_t kUvPs = SHD_e_PsBody;
constexpr uint32_t kUvVs = SHD_e_VsBody;
constexpr float kUvSpeedScale = 0.0001f;

const char* UvIn(SHD_cl_Emitter& e) { return e.In4(0, 0, 0, 0, 0); }

// A missing key gives 0, hence no movement. A stored 2500 becomes 0.25 per unit of time. Rotation
// speeds do not pass through here and are used as stored.
float UvSpeed(const SHD_cl_Emitter& e, const char* szKey) { return e.F(szKey, 0.0f) * kUvSpeedScale; }

// The channel nodes pass only the components the tree reads.
bool UvChannel(SHD_cl_Emitter& e) {
    auto* node = dynamic_cast<SHD_cl_SN_UVChannel*>(e.m_poNode);
    if (!node) return false;
    const uint32_t channel = node->ulChannel();
    const char* o = e.Out();
    // A channel past the table counts as unread, so the zero branch returns before aucUVDeclared
    // is indexed with it. Masking to four bits keeps k at 4 or less, which kTypes relies on.
    const uint32_t mask = channel < SHD_k_UVChannelCount ? e.m_pstCtx->aucUVMask[channel] & 0xF : 0u;
    const int k = std::popcount(mask);
    if (k == 0) {
        SHD_fn_vAppendFormat(e.Sec(kUvPs), "\tfloat4 %s = float4(0,0,0,0);\n", o);
        return true;
    }
    static const char* const kTypes[] = {"float", "float2", "float3", "float4"};
    const char* type = kTypes[k - 1];
    // A slot that already has components is kept, so emitting the same node again does not reserve
    // interpolators twice.
    if (!node->m_stSlot.ucCount) SHD_fn_vAllocInterpolators(&node->m_stSlot, e.m_pstCtx, static_cast<uint32_t>(k));
    e.m_pstCtx->aucUVDeclared[channel] = 1;
    // Only the components that are read travel, packed without gaps. If the mask is 1001 in binary
    // on channel 0, x and w are sent as float2(vUV0.x, vUV0.w).
    char* value = const_cast<char*>(e.Fmt(" %s(", type));
    static const char kUvLetters[] = "xyzw";
    bool first = true;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        SHD_fn_vAppendFormat(value, "%svUV%d.%c", first ? "" : ", ", channel, kUvLetters[c]);
        first = false;
    }
    SHD_fn_vAppendString(value, ")");
    SHD_fn_vWriteInterpolators(&node->m_stSlot, e.Sec(kUvVs), value);
    const char* read = e.Read(&node->m_stSlot);
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "\t%s %s_tmp = %s;\n", type, o, read ? read : "0");
    // Puts packed values back in their own places. For the mask 1001 and an output named o, the
    // text is float4(o_tmp.x, 0.0f, 0.0f, o_tmp.y): c walks the original components, while packed
    // advances only for those that were sent.
    char* rebuild = const_cast<char*>(e.Fmt("\tfloat4 %s = float4(", o));
    uint32_t packed = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (c) SHD_fn_vAppendString(rebuild, ", ");
        if (mask & (1u << c))
            SHD_fn_vAppendFormat(rebuild, "%s_tmp.%c", o, kUvLetters[packed++]);
        else
            SHD_fn_vAppendString(rebuild, "0.0f");
    }
    SHD_fn_vAppendString(rebuild, "); \n");
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "%s", rebuild);
    return e.Ok();
}

bool UvVertexSource(SHD_cl_Emitter& e) {
    auto* node = dynamic_cast<SHD_cl_SN_UVChannel*>(e.m_poNode);
    if (!node) return false;
    SHD_fn_vAppendFormat(e.Sec(kUvVs), "\tfloat4 %s = vUV%d;\n", e.Out(), node->ulChannel());
    return true;
}

bool UvScroll(SHD_cl_Emitter& e) {
    const char* uv = UvIn(e);
    // Each component has its own speed, so xy and zw can scroll as two separate pairs. At a stored
    // speed of 2500 and a time of 2, x moves by 0.5. Nothing wraps the sum here.
    SHD_fn_vAppendFormat(e.Sec(kUvPs),
                         "\tfloat4 %s = float4(%s.x+%f*g_vTimeVector.x,%s.y+%f*g_vTimeVector.x,%s.z+%f*g_vTimeVector.x,%s."
                         "w+%f*g_vTimeVector.x);\n",
                         e.Out(), uv, UvSpeed(e, "m_fSpeedX"), uv, UvSpeed(e, "m_fSpeedY"), uv,
                         UvSpeed(e, "m_fSpeedZ"), uv, UvSpeed(e, "m_fSpeedW"));
    return true;
}

bool UvParticleScroll(SHD_cl_Emitter& e) {
    const char* uv = UvIn(e);
    // Input 1 replaces the global clock, so the shift follows whatever the tree supplies; the 0
    // passed as fallback means no scrolling.
    const char* t = e.In1(1, 0.0f);
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "\tfloat4 %s = float4(%s.x+%f*(%s),%s.y+%f*(%s),%s.z+%f*(%s),%s.w+%f*(%s));\n",
                         e.Out(), uv, UvSpeed(e, "m_fSpeedX"), t, uv, UvSpeed(e, "m_fSpeedY"), t, uv,
                         UvSpeed(e, "m_fSpeedZ"), t, uv, UvSpeed(e, "m_fSpeedW"), t);
    return true;
}

bool UvVertexScroll(SHD_cl_Emitter& e) {
    const char* uv = UvIn(e);
    const char* d = e.In4(1, 0, 0, 0, 0);
    // Input 1 adds to the speeds in the same stored unit, which is why the shader scales it by
    // 0.0001 while the constant is already scaled. A stored 1000 plus an input of 500 gives 0.1 +
    // 0.05 = 0.15 per unit of time.
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "\tfloat4 %s = float4(%s.x+((%f)+(%s.x)*0.0001f)*g_vTimeAndInflate.x,\n"
                         "                     %s.y+((%f)+(%s.y)*0.0001f)*g_vTimeAndInflate.x,\n"
                         "                     %s.z+((%f)+(%s.z)*0.0001f)*g_vTimeAndInflate.x,\n"
                         "                     %s.w+((%f)+(%s.w)*0.0001f)*g_vTimeAndInflate.x);\n",
                         e.Out(), uv, UvSpeed(e, "m_fSpeedX"), d, uv, UvSpeed(e, "m_fSpeedY"), d, uv,
                         UvSpeed(e, "m_fSpeedZ"), d, uv, UvSpeed(e, "m_fSpeedW"), d);
    return true;
}

bool UvViewScroll(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    const char* uv = UvIn(e);
    // Fades the scroll with distance: with v3Normal.z at 1, a squared distance of 1 gives 0.5 and
    // 2 or more gives 0. A smaller z makes the fade end sooner.
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "\tfloat fDistanceScale_%s = 1.0f - saturate( dot( vViewPosition.xyz, vViewPosition.xyz ) * "
                         "0.5f / dot( v3Normal.z, v3Normal.z ) );\n",
                         o);
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "\tfloat4 %s = float4(%s.x - (%f)*g_vTimeAndInflate.x*g_mObjectToView[1].y*fDistanceScale_%s,\n"
                         "                     %s.y - (%f)*g_vTimeAndInflate.x*g_mObjectToView[1].z*fDistanceScale_%s,\n"
                         "                     %s.z - (%f)*g_vTimeAndInflate.x*g_mObjectToView[1].y*fDistanceScale_%s,\n"
                         "                     %s.w - (%f)*g_vTimeAndInflate.x*g_mObjectToView[1].z*fDistanceScale_%s);\n",
                         o, uv, UvSpeed(e, "m_fSpeedX"), o, uv, UvSpeed(e, "m_fSpeedY"), o, uv,
                         UvSpeed(e, "m_fSpeedZ"), o, uv, UvSpeed(e, "m_fSpeedW"), o);
    return true;
}

// The rotation about (m_fRotationOffsetu, m_fRotationOffsetv) once the angle's
// cosine and sine are known.
void UvRotationTail(SHD_cl_Emitter& e, uint32_t ulSection) {
    const char* o = e.Out();
    const char* uv = UvIn(e);
    const float u = e.F("m_fRotationOffsetu", 0.0f);
    const float v = e.F("m_fRotationOffsetv", 0.0f);
    // Expects c1_ and s1_ with this output name earlier in the same section, so callers write them
    // before the call. The pivot is subtracted first and added back last; z and w pass through
    // unturned.
    SHD_fn_vAppendFormat(e.Sec(ulSection),
                         "\tfloat x1_%s = (%s.x-%f);\n\tfloat y1_%s = (%s.y-%f);\n\tfloat x2_%s = (x1_%s)*c1_%s + "
                         "(y1_%s)*s1_%s;\n\tfloat y2_%s = (x1_%s)*s1_%s - (y1_%s)*c1_%s;\n\tfloat4 %s = float4(x2_%s + "
                         "%f, y2_%s + %f, %s.z, %s.w);\n",
                         o, uv, u, o, uv, v, o, o, o, o, o, o, o, o, o, o, o, o, u, o, v, uv, uv);
}

bool UvRotate(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    // The angle is in radians, as HLSL cos and sin take it, and grows with time without being
    // wrapped.
    SHD_fn_vAppendFormat(e.Sec(kUvPs),
                         "\n\t// Generating rotation on UVs\n\tfloat fAngle_%s = g_vTimeVector.x * %f;\n\tfloat c1_%s = "
                         "cos(fAngle_%s);\n\tfloat s1_%s = sin(fAngle_%s);\n",
                         o, e.F("m_fRotationSpeed", 0.0f), o, o, o, o);
    UvRotationTail(e, kUvPs);
    return true;
}

bool UvParticleRotate(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "\tfloat fAngle_%s = (%s) * %f;\n", o, e.In1(1, 0.0f),
                         e.F("m_fRotationSpeed", 0.0f));
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "\tfloat c1_%s = cos(fAngle_%s);\n\tfloat s1_%s = sin(fAngle_%s);\n", o, o, o, o);
    UvRotationTail(e, kUvPs);
    return true;
}

bool UvVertexRotate(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "\tfloat fAngle_%s = g_vTimeAndInflate.x * ((%f)+(%s));\n\tfloat c1_%s, s1_%s;\n\tsincos(fAngle_"
                         "%s, c1_%s, s1_%s);\n",
                         o, e.F("m_fRotationSpeed", 0.0f), e.In1(1, 0.0f), o, o, o, o, o);
    UvRotationTail(e, kUvVs);
    return true;
}

bool UvViewRotate(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    // No clock is involved: the angle follows the object-to-view matrix, faded with distance by
    // the same formula as in UvViewScroll.
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "\tfloat fSpeed_%s = %f;\n\tfloat fAngle_%s = fSpeed_%s * g_mObjectToView[0].y * ( 1.0f - "
                         "saturate( dot( vViewPosition.xyz, vViewPosition.xyz ) * 0.5f / dot( v3Normal.z, v3Normal.z ) "
                         ") );\n\tfloat s1_%s = sin( fAngle_%s );\n\tfloat c1_%s = cos( fAngle_%s );\n",
                         o, e.F("m_fRotationSpeed", 0.2f), o, o, o, o, o, o);
    UvRotationTail(e, kUvVs);
    return true;
}

bool UvConstantRotation(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    // Turns xy and zw as two independent vectors about the origin, with no pivot. An angle of pi/2
    // takes (1, 0) to (0, 1). The block keeps fixed names such as fAngle local, so several of
    // these nodes can share a shader.
    SHD_fn_vAppendFormat(e.Sec(kUvVs),
                         "    float4 %s;\n    {\n        float4 vParam = %s;\n        float fAngle = %s;\n        float "
                         "fC, fS;\n        float4 vRes;\n        sincos(fAngle, fS, fC);\n        float2 mCol0 = "
                         "float2(fC, -fS);\n        float2 mCol1 = float2(fS,  fC);\n        vRes.x = dot(vParam.xy, "
                         "mCol0);\n        vRes.y = dot(vParam.xy, mCol1);\n        vRes.z = dot(vParam.zw, mCol0);\n   "
                         "     vRes.w = dot(vParam.zw, mCol1);\n        %s = vRes;\n    }\n",
                         o, e.In4(0, 1, 0, 1, 0), e.In1(1, 0.0f), o);
    return true;
}

// Sprite sheets: X columns by X rows, frame 0 at the top left.
bool UvBoxAnim(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const char* o0 = e.Out(0);
    const char* o1 = e.Out(1);
    const float frames = static_cast<float>(e.I("m_iNbFrames", 16));
    const float columns = static_cast<float>(e.I("m_iNbFramesX", 4));
    char* vs = e.Sec(kUvVs);
    const char* uv = UvIn(e);
    if (id == eSID_VertexUVBoxAnim)
        SHD_fn_vAppendFormat(vs, "    \n    float4 %s; \n    {   \n", o0);
    else
        SHD_fn_vAppendFormat(vs, "    \n    float4 %s; \n    float4 %s; \n    {   \n", o0, o1);
    // fBoxTime is the position in the cycle, from 0 up to but not including 1. m_fDesync and input
    // 2 shift the start; input 1 lengthens the cycle.
    SHD_fn_vAppendFormat(vs, "        float fBoxTime = frac((g_vTimeAndInflate.x + %f + %s) / (%f + %s));\n",
                         e.F("m_fDesync", 0.0f), e.In1(2, 0.0f), e.F("m_fAnimTime", 2.0f), e.In1(1, 0.0f));
    // Ping-pong plays the end frames once per cycle, so 16 frames take 30 steps: 0 to 15, then 14
    // down to 1.
    const float steps = id == eSID_VertexUVBoxAnimBlendPingPong ? 2.0f * frames - 2.0f : frames;
    SHD_fn_vAppendFormat(vs, "        float fBoxFrame = floor(fBoxTime * %f);\n", steps);
    if (id != eSID_VertexUVBoxAnim) {
        SHD_fn_vAppendFormat(vs,
                             "        float fBoxNext = fBoxFrame + 1.0f;\n        if (fBoxNext > %f)\n        {\n        "
                             "    fBoxNext = 0.0;\n        }\n        float fBoxAlpha = 1.0f - frac(fBoxTime * %f);\n",
                             steps, steps);
        // Folds the second half back: with 16 frames, step 16 becomes 30 - 16 = 14 and step 29
        // becomes 1. It must stay ahead of the line and column text, which reads the folded
        // values.
        if (id == eSID_VertexUVBoxAnimBlendPingPong)
            SHD_fn_vAppendFormat(vs,
                                 "        if (fBoxNext >= %f)\n        {\n            fBoxNext = 2.0f * (%f - 1.0f) - "
                                 "fBoxNext;\n        }\n        if (fBoxFrame >= %f)\n        {\n            fBoxFrame = "
                                 "2.0f * (%f - 1.0f) - fBoxFrame;\n        }\n",
                                 frames, frames, frames, frames);
        SHD_fn_vAppendFormat(vs,
                             "        float fBoxLine2 = floor(fBoxNext / %f);\n        float fBoxColumn2 = floor(fBoxNext "
                             "- fBoxLine2 * %f);\n",
                             columns, columns);
    }
    SHD_fn_vAppendFormat(vs,
                         "        float fBoxLine = floor(fBoxFrame / %f);\n        float fBoxColumn = floor(fBoxFrame - "
                         "fBoxLine * %f);\n",
                         columns, columns);
    const char* cell = "%s * float4(1.0f / %f, 1.0f / %f, 0.0f, 0.0f) + float4(%s / %f, (%f - 1.0f - %s) / %f, %s, 0.0f)";
    if (id == eSID_VertexUVBoxAnim) {
        SHD_fn_vAppendFormat(vs, "        %s = ", o0);
        SHD_fn_vAppendFormat(vs, cell, uv, columns, columns, "fBoxColumn", columns, columns, "fBoxLine", columns, "0.0f");
        SHD_fn_vAppendString(vs, ";\n");
    } else {
        SHD_fn_vAppendFormat(vs, "        %s = ", o0);
        // z of output 0 starts at 1 when a frame begins and falls towards 0, so it serves as the
        // weight of the current frame against output 1.
        SHD_fn_vAppendFormat(vs, cell, uv, columns, columns, "fBoxColumn", columns, columns, "fBoxLine", columns,
                             "fBoxAlpha");
        SHD_fn_vAppendFormat(vs, ";\n        %s = ", o1);
        SHD_fn_vAppendFormat(vs, cell, uv, columns, columns, "fBoxColumn2", columns, columns, "fBoxLine2", columns,
                             "0.0f");
        SHD_fn_vAppendString(vs, ";\n");
    }
    SHD_fn_vAppendString(vs, "    }\n");
    return true;
}

bool UvDuDv(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    const char* uv = e.In2(0, 1, 1);
    const bool one = e.Connected(1);
    const bool two = e.Connected(2);
    if (one && two) {
        SHD_fn_vAppendFormat(e.Sec(kUvPs),
                             "\tfloat4 %s;\n\t%s.xy = %s.xy+%s.xy*float2(%f,%f)+%s.xy*float2(%f,%f);\n\t%s.zw = "
                             "(float2)0.0f;\n",
                             o, o, uv, e.In2(1, 0, 0), e.F("fX", 0.15f), e.F("fY", 0.15f), e.In2(2, 0, 0),
                             e.F("fZ", 0.3f), e.F("fW", 0.3f), o);
        return true;
    }
    // With a single offset connected, fX and fY scale it whichever input it uses; fZ and fW count
    // only when both are present. With neither, the 0, 0 fallback leaves the coordinate unchanged.
    SHD_fn_vAppendFormat(e.Sec(kUvPs), "\tfloat4 %s;\n\t%s.xy = %s.xy+%s.xy*float2(%f,%f);\n\t%s.zw = (float2)0.0f;\n", o,
                         o, uv, one ? e.In2(1, 0, 0) : e.In2(2, 0, 0), e.F("fX", 0.15f), e.F("fY", 0.15f), o);
    return true;
}

bool UvPostTransform(SHD_cl_Emitter& e) {
    // Overwrites an existing variable instead of declaring an output, and leaves vPosition.w
    // alone.
    SHD_fn_vAppendFormat(e.Sec(kUvVs), "    vPosition.xyz = %s;\n", e.In3(0, 0, 0, 0));
    return true;
}

uint32_t UvWidthOf(uint32_t ulType) {
    switch (ulType) {
        case SHD_e_TypeFloat:
            return 1;
        case SHD_e_TypeFloat2:
            return 2;
        case SHD_e_TypeFloat3:
            return 3;
        default:
            return 4;
    }
}

bool UvToPixel(SHD_cl_Emitter& e) {
    auto* node = dynamic_cast<SHD_cl_SN_VertexUVToPixelUV*>(e.m_poNode);
    if (!node) return false;
    // The count covers components up to the highest one read, as they are sent in order without
    // gaps: a mask of 0x5, x and z, still sends 3.
    const uint32_t m = node->m_ucUsedMask & 0xF;
    char swizzle[5] = "xyzw";
    uint32_t k = 0;
    if (m & 0x8)
        k = 4;
    else if (m & 0x4)
        k = 3;
    else if ((m & 0x3) == 0x3)
        k = 2;
    else if (m & 0x3)
        k = 1;
    // When only y is read, it is sent alone in the first place. The one-component case below
    // copies it to all four, so a later .y still finds it.
    if (m == 0x2) swizzle[0] = 'y';
    const SHD_st_InputLink* in = e.Link(0);
    if (in && in->poSource) {
        // Caps the count at what the source delivers; a float2 source never needs more than 2.
        // Types UvWidthOf does not list count as 4.
        uint32_t width = UvWidthOf(in->poSource->ulGetOutputType(in->ulOutput, false));
        if (width < k) k = width;
    }
    // A forced count overrides both the mask and the cap. If the count is then outside 1 to 4, the
    // node writes nothing and still reports success.
    if (node->m_ulForcedCount) k = node->m_ulForcedCount;
    if (k < 1 || k > 4) return true;
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kUvVs), "\tfloat4 TMP_%s = %s;\n", o, UvIn(e));
    const char* r = e.Pass(&node->m_stSlot, k, e.Fmt("TMP_%s.%s", o, swizzle));
    char* ps = e.Sec(kUvPs);
    switch (k) {
        case 1:
            SHD_fn_vAppendFormat(ps, "float4 %s = float4(%s,%s,%s,%s);\n", o, r, r, r, r);
            break;
        case 2:
            SHD_fn_vAppendFormat(ps, "float4 %s = float4(%s,0,0);\n", o, r);
            break;
        case 3:
            SHD_fn_vAppendFormat(ps, "float4 %s = float4(%s,0);\n", o, r);
            break;
        default:
            SHD_fn_vAppendFormat(ps, "float4 %s = %s;\n", o, r);
            break;
    }
    return true;
}

constexpr SHD_st_EmitterRow kUvEmitters[] = {
    {eSID_UVChannel, UvChannel},
    {eSID_UVChannel0, UvChannel},
    {eSID_UVChannel1, UvChannel},
    {eSID_UVChannel2, UvChannel},
    {eSID_UVChannel3, UvChannel},
    {eSID_UVSource, UvChannel},
    {eSID_VertexUVSource, UvVertexSource},
    {eSID_UVScroll, UvScroll},
    {eSID_ParticleUVScroll, UvParticleScroll},
    {eSID_VertexUVScroll, UvVertexScroll},
    {eSID_VertexUVViewScroll, UvViewScroll},
    {eSID_UVRotate, UvRotate},
    {eSID_ParticleUVRotate, UvParticleRotate},
    {eSID_VertexUVRotate, UvVertexRotate},
    {eSID_VertexUVViewRotate, UvViewRotate},
    {eSID_VertexUVConstantRotation, UvConstantRotation},
    {eSID_VertexUVBoxAnim, UvBoxAnim},
    {eSID_VertexUVBoxAnimBlend, UvBoxAnim},
    {eSID_VertexUVBoxAnimBlendPingPong, UvBoxAnim},
    {eSID_UV_DUDV, UvDuDv},
    {eSID_VertexUVToPostTransform, UvPostTransform},
    {eSID_VertexUVToPixelUV, UvToPixel},
};

}  // namespace

const SHD_st_EmitterRow* SHD_fn_pstUVEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kUvEmitters / sizeof kUvEmitters[0];
    return kUvEmitters;
}
