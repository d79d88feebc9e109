// Emitters of the leaf nodes that bring values into a graph: constants, the
// material colours, positions and normals, vertex colours, time and day time
// and the other scene values the shared declarations provide.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_Emit.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"

namespace {

// Turns leaf nodes of a shader graph into HLSL text. The table at the end pairs node type ids with
// emitters, which append statements to the vertex or pixel sections and leave their result under
// the name that Out() gives. Where several types share an emitter, it reads the type id again to
// choose the section, the name or the line. Flags in the shared context keep text that several
// nodes need from being written twice, and helpers that declare a variable run before the line
// that reads it.
constexpr uint32_t kScenePs = SHD_e_PsBody;
constexpr uint32_t kSceneVs = SHD_e_VsBody;

// Takes the output name and then four floats, in that order. In HLSL a static const global is
// fixed at compile time, so these values take no constant register that the application would have
// to fill.
const char* const kSceneConstant = "static const float4 %s = float4(%f,%f,%f,%f);\n";

bool SceneColourConstant(SHD_cl_Emitter& e) {
    const float i = e.F("fI", 1.0f);
    // The constant has to be declared in the shader that reads it, so the vertex colour type goes
    // to the vertex declarations and the other types routed here go to the pixel ones.
    const uint32_t section =
        e.m_poNode->ulGetTypeId() == eSID_ConstantVertexColor ? SHD_e_VsDeclarations : SHD_e_PsDeclarations;
    SHD_fn_vAppendFormat(e.Sec(section), kSceneConstant, e.Out(), e.F("fR", 1.0f) * i, e.F("fG", 1.0f) * i,
                         e.F("fB", 1.0f) * i, e.F("fA", 1.0f) * i);
    return true;
}

// Unlike the colour constant, this applies no intensity: the four components are written as the
// node holds them, each 1 by default.
bool SceneVectorConstant(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const uint32_t section = id == eSID_VertexConstantVector || id == eSID_VertexConstUVWQ ? SHD_e_VsDeclarations
                                                                                             : SHD_e_PsDeclarations;
    SHD_fn_vAppendFormat(e.Sec(section), kSceneConstant, e.Out(), e.F("fX", 1.0f), e.F("fY", 1.0f), e.F("fZ", 1.0f),
                         e.F("fW", 1.0f));
    return true;
}

// Writes no text: the outputs name the material's colour constants, and the
// tree keeps the colour for the per-draw set-up.
bool SceneMaterialColour(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const char* name = id == eSID_MaterialColor_Emissive  ? "MaterialEmissive"
                       : id == eSID_MaterialColor_Diffuse ? "MaterialDiffuse"
                                                          : "MaterialSpecular";
    // Both outputs get the same name, so a link from either one reads the whole constant.
    e.Name(0, name);
    e.Name(1, name);
    SHD_st_ShaderTree* tree = e.m_pstCtx->m_pstTree;
    // Without a tree there is nowhere to store the colour, but the names are already set, so the
    // node still succeeds.
    if (!tree) return true;
    float* colour = id == eSID_MaterialColor_Emissive  ? tree->m_afEmissive
                    : id == eSID_MaterialColor_Diffuse ? tree->m_afDiffuse
                                                       : tree->m_afSpecular;
    const float i = e.F("fI", 1.0f);
    colour[0] = e.F("fR", 1.0f) * i;
    colour[1] = e.F("fG", 1.0f) * i;
    colour[2] = e.F("fB", 1.0f) * i;
    // Alpha is left out of the intensity scaling: fR 0.5, fA 0.5 and fI 2 store 1.0 and 0.5. If
    // two nodes of one kind are emitted, the later one overwrites the stored colour.
    colour[3] = e.F("fA", 1.0f);
    return true;
}

bool SceneViewPosition(SHD_cl_Emitter& e) {
    const char* vp = e.ViewPosition();
    SHD_fn_vAppendFormat(e.Sec(kScenePs), "\tfloat4 %s = %s;\n", e.Out(), vp);
    return true;
}

// The helper has to come first because the appended line reads vScreenPosition. After the divide,
// the w of the result is 1.
bool ScenePosition(SHD_cl_Emitter& e) {
    SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
    SHD_fn_vAppendFormat(e.Sec(kScenePs), "\tfloat4 %s = vScreenPosition / vScreenPosition.w; \n", e.Out());
    return true;
}

// Copies the divided depth into all four channels, so a reader gets it from whichever channel it
// picks.
bool ScenePositionZOnly(SHD_cl_Emitter& e) {
    SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
    SHD_fn_vAppendFormat(e.Sec(kScenePs),
                         "\tfloat fTempPosZ = vScreenPosition.z / vScreenPosition.w; \n\tfloat4 %s = "
                         "float4(fTempPosZ,fTempPosZ,fTempPosZ,fTempPosZ); \n",
                         e.Out());
    // A depth written as colour must keep its range.
    e.FlagsA() |= SHD_k_CtxANoClamp;
    return true;
}

bool SceneCustomProjPosition(SHD_cl_Emitter& e) {
    SHD_fn_vEmitCustomProjPosition(e.m_pstCtx, e.m_poNode);
    SHD_fn_vAppendFormat(e.Sec(kScenePs), "\tfloat4 %s = vCustomProjPos; \n", e.Out());
    return true;
}

bool SceneVertexScreenPosition(SHD_cl_Emitter& e) {
    char* vs = e.Sec(kSceneVs);
    // vTempScreenPos may be declared only once in the vertex body. When the screen position flag
    // is already set the declaration is skipped as well, and the divide below relies on the one
    // already in the body.
    if (SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxAVertexScreenPos) && !(e.FlagsA() & SHD_k_CtxAScreenPosition))
        SHD_fn_vAppendFormat(vs,
                             "    float4x4 Mr = { 0.5f, 0.0f, 0.0f, 0.0f, \n                    0.0f, -0.5f, 0.0f, 0.0f, "
                             "\n                    0.0f, 0.0f, 1.0f, 0.0f, \n                    0.5f, 0.5f, 0.0f, "
                             "1.0f };\n    float4 vTempScreenPos = mul(vProjPosition, Mr);\n");
    SHD_fn_vAppendFormat(vs, "    float4 %s = vTempScreenPos / vTempScreenPos.w; \n", e.Out());
    return true;
}

// A dot product with row 2 of the object-to-world matrix gives just the z of the transformed
// vertex, without working out x and y.
bool SceneVertexWorldHeight(SHD_cl_Emitter& e) {
    if (SHD_fn_bFirstFlagB(e.m_pstCtx, SHD_k_CtxBWorldHeight))
        SHD_fn_vAppendFormat(e.Sec(kSceneVs), "    float %s = dot(gm_ObjectToWorld[2], vPosition);\n", e.Out());
    return true;
}

bool SceneNormal(SHD_cl_Emitter& e) {
    SHD_fn_vEmitViewNormal(e.m_pstCtx, e.m_poNode);
    return true;
}

// Pass carries the three components from the vertex shader to the pixel shader and returns the
// expression that reads them there, which is why the pixel line uses that text and not v3Normal.
bool SceneUntransformedNormal(SHD_cl_Emitter& e) {
    const char* read = e.Pass(e.Slot(SHD_e_SlotUntransformedNormal), 3, "v3Normal");
    SHD_fn_vAppendFormat(e.Sec(kScenePs), "\tfloat3 %s = %s;\n", e.Out(), read);
    return true;
}

bool SceneVertexColor(SHD_cl_Emitter& e) {
    // The fixed name is set before the early return, so later vertex colour nodes refer to the
    // variable that the first one declared.
    e.Name(0, "v4VertexColor");
    if (!SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxAVertexColorOut)) return true;
    const char* o = e.Out();
    // The vertex output and the pixel parameter must agree in name, type and the COLOR1 semantic,
    // or the two shaders no longer link up. The parameter is itself the result, so the pixel body
    // needs no line.
    SHD_fn_vAppendFormat(e.Sec(SHD_e_VsOutputStruct), "\tfloat4 %s : COLOR1;\n", o);
    SHD_fn_vAppendFormat(e.Sec(SHD_e_PsParameters), "\tin float4 %s : COLOR1,\n", o);
    SHD_fn_vEmitVertexColorInput(e.m_pstCtx, e.m_poNode);
    SHD_fn_vAppendFormat(e.Sec(kSceneVs), "\tOutput.%s = v4Color0;\n", o);
    return true;
}

bool SceneVsVertexColor(SHD_cl_Emitter& e) {
    SHD_fn_vEmitVertexColorInput(e.m_pstCtx, e.m_poNode);
    SHD_fn_vAppendFormat(e.Sec(kSceneVs), "float4 %s = v4Color0;\n", e.Out());
    return true;
}

bool SceneSfxParticleColor(SHD_cl_Emitter& e) {
    const char* o = e.Out();
    // Without near alpha the colour is copied as it is, and neither the screen position nor the
    // distance constant is requested.
    if (!(e.FlagsA() & SHD_k_CtxANearAlpha)) {
        SHD_fn_vAppendFormat(e.Sec(kScenePs), "    float4 %s = gv_SfxParticleColor;\n", o);
        return true;
    }
    if (SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxANearAlphaDeclared)) {
        SHD_fn_vEmitScreenPosition(e.m_pstCtx, e.m_poNode);
        SHD_fn_vAppendString(e.Sec(SHD_e_PsDeclarations), "float gf_NearAlphaDistance : register(c13);\n");
    }
    // Fades alpha out towards the camera: with a distance of 2, a z of 0.5 multiplies alpha by
    // 0.25, and from z 2 onwards saturate holds the factor at 1.
    SHD_fn_vAppendFormat(e.Sec(kScenePs),
                         "    float4 %s = gv_SfxParticleColor;\n    %s.a *= saturate(vScreenPosition.z / "
                         "gf_NearAlphaDistance);\n",
                         o, o);
    return true;
}

// The sign carries the result: an alpha of 0.7 against a threshold of 0.5 gives 0.2, and 0.3 gives
// -0.2. An unconnected input counts as 1.
bool SceneAlphaTestCondition(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(kScenePs), "    float %s = %s - gaf_AlphaTestBlendAndBloomParameters.x;\n", e.Out(),
                         e.In1(0, 1.0f));
    return true;
}

// The one-line values: a statement formatted with out0 alone.
struct SceneLine {
    uint32_t ulTypeId;
    uint32_t ulSection;
    // Must hold exactly one %s, as the output name is the only argument supplied.
    const char* szFormat;
};

// A type listed here also needs a row in kSceneEmitters that leads to SceneLineValue. The
// symmetric day time folds its input into a triangle: 0 gives 0, 0.25 gives 0.5, 0.5 gives 1, and
// 0.75 gives 0.5 again.
constexpr SceneLine kSceneLines[] = {
    {eSID_VertexNormal, kSceneVs, "    float3 %s = normalize(vViewNormal);\n"},
    {eSID_VertexUntransformedNormal, kSceneVs, "\tfloat3 %s = v3Normal;\n"},
    {eSID_PixelAverageColor, kScenePs, "\tfloat3 %s = g_AverageColor.xyz;\n"},
    {eSID_AverageColor, kSceneVs, "\tfloat3 %s = g_AverageColor.xyz;\n"},
    {eSID_LODDelta, kScenePs, "\tfloat %s = v4CubeAmbiant_LODDelta.a; \n"},
    {eSID_CubeAmbient, kScenePs, "\tfloat4 %s = v4CubeAmbiant_LODDelta; \n"},
    {eSID_ElapseTime, kScenePs, "\tfloat %s = g_vTimeVector.x;\n"},
    {eSID_VertexElapseTime, kSceneVs, "\tfloat %s = g_vTimeAndInflate.x;\n"},
    {eSID_DayTime, kScenePs, "\tfloat %s = g_vTimeVector.y;\n"},
    {eSID_DayTimeGlobal, kScenePs, "\tfloat %s = g_vTimeVector.z;\n"},
    {eSID_SymetricDayTimeGlobal, kScenePs, "\tfloat %s = 1.0f - 2.0f*abs(0.5f-g_vTimeVector.z);\n"},
    {eSID_Lightning, kScenePs, "\tfloat %s = gav_OtherFlags.x;\n"},
};

bool SceneLineValue(SHD_cl_Emitter& e) {
    for (const SceneLine& line : kSceneLines)
        if (line.ulTypeId == e.m_poNode->ulGetTypeId()) {
            SHD_fn_vAppendFormat(e.Sec(line.ulSection), line.szFormat, e.Out());
            return true;
        }
    // Reached when a type is routed here but has no line in the table; the node then reports
    // failure with nothing written.
    return false;
}

// Adding a type to a shared emitter takes more than a row: the emitter's own test on the type id
// must also send it to the right section or name.
constexpr SHD_st_EmitterRow kSceneEmitters[] = {
    {eSID_ConstantColor, SceneColourConstant},
    {eSID_MaterialInput, SceneColourConstant},
    {eSID_ConstantVertexColor, SceneColourConstant},
    {eSID_ConstantVector, SceneVectorConstant},
    {eSID_ConstantUVWQ, SceneVectorConstant},
    {eSID_VertexConstantVector, SceneVectorConstant},
    {eSID_VertexConstUVWQ, SceneVectorConstant},
    {eSID_MaterialColor_Emissive, SceneMaterialColour},
    {eSID_MaterialColor_Diffuse, SceneMaterialColour},
    {eSID_MaterialColor_Specular, SceneMaterialColour},
    {eSID_ViewPosition, SceneViewPosition},
    {eSID_Position, ScenePosition},
    {eSID_PositionZOnly, ScenePositionZOnly},
    {eSID_CustomProjPosition, SceneCustomProjPosition},
    {eSID_VertexScreenPosition, SceneVertexScreenPosition},
    {eSID_VertexWorldHeight, SceneVertexWorldHeight},
    {eSID_Normal, SceneNormal},
    {eSID_UntransformedNormal, SceneUntransformedNormal},
    {eSID_VertexColor, SceneVertexColor},
    {eSID_VsVertexColor, SceneVsVertexColor},
    {eSID_SfxParticleColor, SceneSfxParticleColor},
    {eSID_AlphaTestCondition, SceneAlphaTestCondition},
    {eSID_VertexNormal, SceneLineValue},
    {eSID_VertexUntransformedNormal, SceneLineValue},
    {eSID_PixelAverageColor, SceneLineValue},
    {eSID_AverageColor, SceneLineValue},
    {eSID_LODDelta, SceneLineValue},
    {eSID_CubeAmbient, SceneLineValue},
    {eSID_ElapseTime, SceneLineValue},
    {eSID_VertexElapseTime, SceneLineValue},
    {eSID_DayTime, SceneLineValue},
    {eSID_DayTimeGlobal, SceneLineValue},
    {eSID_SymetricDayTimeGlobal, SceneLineValue},
    {eSID_Lightning, SceneLineValue},
};

}  // namespace

// The count is written unconditionally, so the pointer must not be null. The table has static
// storage and stays valid for the whole run.
const SHD_st_EmitterRow* SHD_fn_pstSceneEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kSceneEmitters / sizeof kSceneEmitters[0];
    return kSceneEmitters;
}
