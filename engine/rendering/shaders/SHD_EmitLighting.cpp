// Emitters of the output node, the lighting nodes and the light curves.
// The light counts of the per-pixel loops are compiled in from the pass word
// (NUMBER_OF_LIGHTS, NUMBER_OF_SPOT_LIGHTS); the per-vertex loops read the
// counts from the integer registers.
#include <cstdint>
#include <initializer_list>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

namespace {

// Each emitter appends text to separate sections for bodies and declarations of the pixel and
// vertex shader. The order of appends matters within one section, where HLSL needs a name declared
// before its use, but not between sections. That is why an emitter can write a pixel body line
// before the declaration of the function it calls.
constexpr uint32_t kLightPs = SHD_e_PsBody;
constexpr uint32_t kLightVs = SHD_e_VsBody;
constexpr uint32_t kLightPsDecl = SHD_e_PsDeclarations;
constexpr uint32_t kLightVsDecl = SHD_e_VsDeclarations;

// The pass word holds the point light count in bits 8 to 13, so 0 to 63, and the spot light count
// in bits 16 to 20, so 0 to 31. A pass word of 0x00020300 gives 3 point lights and 2 spot lights.
uint32_t LightPointCount(const SHD_cl_Emitter& e) { return (e.PassWord() >> 8) & 0x3F; }
uint32_t LightSpotCount(const SHD_cl_Emitter& e) { return (e.PassWord() >> 16) & 0x1F; }
bool LightParticle(const SHD_cl_Emitter& e) { return (e.FlagsA() & SHD_k_CtxAParticle) != 0; }

// A link without a source node counts as absent, the same as a null link. Callers rely on this
// test before they go through poSource.
bool LightLinkPresent(const SHD_st_InputLink* pstLink) { return pstLink && pstLink->poSource; }

// Vertex body text that folds the point light merge and the spot approximation into one direction
// and one colour: the directions are added and normalized, the colours just added. It leaves the
// results in vDiffuseLightVector_Temp and vDiffuseLightColor_Temp, the names LightPassDiffuse
// writes out, so a rename has to be made in both places.
const char* const kLightDiffuseMerge =
    "\n\n    float3 Out_LightVector;\n    float3 Out_LightColor;\n    MergeLightsForDiffuse(vViewPosition.xyz, "
    "vViewNormal, Out_LightVector, Out_LightColor);\n    float3 vOutSpotColor, vOutSpotDir;\n    "
    "CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); \n    float3 "
    "vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);\n    float3 vDiffuseLightColor_Temp = "
    "Out_LightColor + vOutSpotColor;\n";

// Specular counterpart of the diffuse merge. The spot part is folded back into
// Out_SpecularLightVector and Out_SpecularLightColor, which LightPassSpecular names literally.
// None of its variables shares a name with the diffuse merge, since the combined node puts both
// merges into one vertex body.
const char* const kLightSpecularMerge =
    "\n\n    float3 Out_SpecularLightVector;\n    float3 Out_SpecularLightColor;\n    "
    "MergeLightsForSpecular(vViewPosition.xyz, vViewNormal, Out_SpecularLightVector, Out_SpecularLightColor);\n    "
    "float3 vOutSpecSpotVector, vOutSpecSpotColor;\n    CalculateSpecularSpotLightingApprox(vOutSpecSpotVector, "
    "vOutSpecSpotColor, vViewPosition.xyz, vViewNormal);\n    Out_SpecularLightVector = "
    "normalize(Out_SpecularLightVector + vOutSpecSpotVector);\n    Out_SpecularLightColor += vOutSpecSpotColor;\n";

// The same merge as the specular node's, with tabs: the combined node's text.
const char* const kLightSpecularMergeTabs =
    "\n\n\tfloat3 Out_SpecularLightVector;\n\tfloat3 Out_SpecularLightColor;\n\tMergeLightsForSpecular(vViewPosition."
    "xyz, vViewNormal, Out_SpecularLightVector, Out_SpecularLightColor);\n    float3 vOutSpecSpotVector, "
    "vOutSpecSpotColor;\n    CalculateSpecularSpotLightingApprox(vOutSpecSpotVector, vOutSpecSpotColor, "
    "vViewPosition.xyz, vViewNormal);\n    Out_SpecularLightVector = normalize(Out_SpecularLightVector + "
    "vOutSpecSpotVector);\n    Out_SpecularLightColor += vOutSpecSpotColor;\n";

// ---- output -----------------------------------------------------------------------

bool LightOutputColour(SHD_cl_Emitter& e) {
    // Declares FinalColor, which the later steps of LightOutput modify and then write out. The
    // pre-pass depth flag is tested first and overrides the inputs; after that the choice depends
    // on whether input 1 is connected.
    char* ps = e.Sec(kLightPs);
    if (e.FlagsB() & SHD_k_CtxBPrePassDepth) {
        if (SHD_g_pstPrePassDepthSlot) {
            // The depth travels from the vertex shader through the global slot and is read back
            // for the pixel shader. If the read gives nothing, 1.0f still goes into the text, but
            // the false returned below makes LightOutput stop before it appends anything more.
            SHD_fn_vWriteInterpolators(SHD_g_pstPrePassDepthSlot, e.Sec(kLightVs), e.Fmt("fSecondZPrepassDepth"));
            const char* read = e.Read(SHD_g_pstPrePassDepthSlot);
            SHD_fn_vAppendFormat(ps, "\tfloat4 FinalColor = (float4)(%s);\n", read ? read : "1.0f");
            // A later output node of this pass writes the constant colour.
            SHD_fn_vFreeGlobalSlot(&SHD_g_pstPrePassDepthSlot);
            // The slot has been freed by now, so the pointer is only compared with null here and
            // its text is not touched.
            return read != nullptr;
        }
        SHD_fn_vAppendString(ps, "\tfloat4 FinalColor = float4(1,1,1,1);\n");
        return true;
    }
    if (e.Connected(1)) {
        // The velocity pass declares no FinalColor when input 1 is connected. LightOutputPixel has
        // a matching velocity case that leaves Output.Color unwritten.
        if (e.FlagsB() & SHD_k_CtxBVelocity) {
            SHD_fn_vAppendFormat(ps, "\t//Add nothing here\n");
            return true;
        }
        // Colour comes from input 1 and alpha from input 2, with an alpha of 1 if nothing is
        // connected there.
        const char* rgb = e.In3(1, 1, 1, 1);
        const char* a = e.In1(2, 1.0f);
        // Particles are tested before fur, so a particle pass with the fur flag takes the particle
        // form. Its alpha is just clamped, while the other two forms also multiply by
        // g_vTimeVector.w. Fur first offsets and scales the clamped alpha: with an alpha of 0.75,
        // an x of 0.5 and a z of 4, (0.75 - 0.5) * 4 gives 1 before the last factor.
        if (LightParticle(e))
            SHD_fn_vAppendFormat(ps, "\tfloat4 FinalColor = float4(%s, saturate(%s));\n", rgb, a);
        else if (e.FlagsB() & SHD_k_CtxBFur)
            SHD_fn_vAppendFormat(ps,
                                 "\t//Fur alpha blend!\n\tfloat4 FinalColor = float4(%s, "
                                 "saturate((saturate(%s)-gaf_AlphaTestBlendAndBloomParameters.x) * "
                                 "gaf_AlphaTestBlendAndBloomParameters.z )*g_vTimeVector.w);\n",
                                 rgb, a);
        else
            SHD_fn_vAppendFormat(ps, "\tfloat4 FinalColor = float4(%s, saturate(%s)*g_vTimeVector.w);\n", rgb, a);
        return true;
    }
    // With input 1 unconnected the white defaults apply, and input 2 is not consulted for alpha.
    // Particles take all four components from the default; other passes put g_vTimeVector.w in
    // alpha.
    if (LightParticle(e))
        SHD_fn_vAppendFormat(ps, "\tfloat4 FinalColor = %s; \n", e.In4(1, 1, 1, 1, 1));
    else
        SHD_fn_vAppendFormat(ps, "\tfloat4 FinalColor = float4(%s, g_vTimeVector.w); \n", e.In3(1, 1, 1, 1));
    return true;
}

void LightOutputFog(SHD_cl_Emitter& e) {
    // Fog changes only the rgb of FinalColor, so it has to run after LightOutputColour and before
    // LightOutputPixel. Two choices combine here: the flag decides between fading to black and
    // blending to the fog colour, and the kind decides between an exponential and a linear factor.
    const uint32_t kind = e.FlagsA() & SHD_k_CtxAFogKind;
    const bool darkens = (e.FlagsA() & SHD_k_CtxAFogCombine) != 0;
    // The combine flag alone is enough to get fog: with a kind of 0 it falls through to the linear
    // form below.
    if (!darkens && kind == 0) return;
    SHD_fn_vEmitViewPosition(e.m_pstCtx, e.m_poNode);
    // The y component of the view position serves as the fog distance. If the slot gives no read
    // expression, the plain variable name is used in its place.
    const char* d = e.Read(e.Slot(SHD_e_SlotViewPosition));
    if (!d) d = "vViewPosition";
    char* ps = e.Sec(kLightPs);
    const char* head = "\t// Processing the fog.........\t\n";
    if (darkens) {
        // The two factors run in opposite directions. The exponential one is the share of the
        // surface colour that remains, so it multiplies directly. The linear one is the share of
        // fog, so the colour is multiplied by 1 - fFogLF. With a distance of 20, a start of 10 and
        // a scale of 0.05, the linear factor is 0.5 and half the colour is left.
        if (kind == 0x400)
            SHD_fn_vAppendFormat(ps,
                                 "%s\tfloat fFogLF = saturate(1.0 / (exp(%s.y*%s.y * gaf_FogParameters.w) + "
                                 "0.000001f));\t\n\tFinalColor.rgb = FinalColor.xyz * fFogLF; \n",
                                 head, d, d);
        else
            SHD_fn_vAppendFormat(ps,
                                 "%s\tfloat fFogLF = saturate((%s.y - gaf_AdditionnalFogParameters.x) * "
                                 "gaf_AdditionnalFogParameters.y);\t\n\tFinalColor.rgb = FinalColor.xyz * (1.0f - "
                                 "fFogLF); \n",
                                 head, d);
        return;
    }
    // Blends towards gaf_FogParameters.rgb. The lerp arguments are swapped between the two forms
    // because the exponential factor is 1 where there is no fog and the linear factor is 1 where
    // fog is complete. Changing a factor's direction means swapping its lerp as well.
    if (kind == 0x400)
        SHD_fn_vAppendFormat(ps,
                             "%s\tfloat fFogLF = saturate(1.0 / (exp(%s.y*%s.y * gaf_FogParameters.w) + "
                             "0.000001f));\t\n\tFinalColor.rgb = lerp(gaf_FogParameters.rgb, FinalColor.xyz, fFogLF); \n",
                             head, d, d);
    else
        SHD_fn_vAppendFormat(ps,
                             "%s\tfloat fFogLF = saturate((%s.y - gaf_AdditionnalFogParameters.x) * "
                             "gaf_AdditionnalFogParameters.y);\t\n\tFinalColor.rgb = lerp(FinalColor.xyz, "
                             "gaf_FogParameters.rgb, fFogLF); \n",
                             head, d);
}

void LightOutputPixel(SHD_cl_Emitter& e) {
    // Turns FinalColor into Output.Color as the last step of the colour path. The high range form
    // passes rgb through EncodeRGB16 and keeps alpha as it is; the other form writes the colour
    // directly.
    char* ps = e.Sec(kLightPs);
    const SHD_st_InputLink* target = e.m_pstCtx->m_pstLink13;
    // Scales the colour down to a target luminance and never up, because the factor is capped at
    // 1. A source luminance of 2.0 with a target of 0.5 gives a factor of 0.25; a source of 0.25
    // with the same target stays unchanged. The %s receives the target link's value as a scalar.
    const char* luminance =
        "\tfloat vSourceLum = dot(FinalColor.rgb,float3(0.299f, 0.587f, 0.114f));\n\tfloat vTargetLum = %s;\n\tfloat "
        "Muler = min(1.0f, vTargetLum / vSourceLum); \n";
    const bool noClamp = (e.FlagsA() & SHD_k_CtxANoClamp) != 0;
    if (e.FlagsA() & SHD_k_CtxAHighRange) {
        // A target link takes precedence over the no-clamp flag in both ranges, so its result is
        // saturated even when that flag is set.
        if (LightLinkPresent(target)) {
            SHD_fn_vAppendFormat(ps, luminance, e.Cast1(target, 1.0f));
            SHD_fn_vAppendString(
                ps, "\tOutput.Color = float4(saturate(EncodeRGB16(FinalColor.rgb * Muler)).rgb, FinalColor.a); \n");
        } else if (noClamp) {
            SHD_fn_vAppendFormat(ps, "\tOutput.Color = float4((EncodeRGB16(FinalColor.rgb)), FinalColor.a); \n");
        } else {
            SHD_fn_vAppendFormat(ps, "\tOutput.Color = float4(saturate(EncodeRGB16(FinalColor.rgb)), FinalColor.a); \n");
        }
        return;
    }
    if (LightLinkPresent(target)) {
        SHD_fn_vAppendFormat(ps, luminance, e.Cast1(target, 1.0f));
        SHD_fn_vAppendString(ps, "\tOutput.Color = float4(saturate(FinalColor.rgb * Muler), FinalColor.a); \n");
    } else if (e.FlagsB() & SHD_k_CtxBVelocity) {
        SHD_fn_vAppendFormat(ps, "//nothing to add here :)\n");
    } else if (noClamp) {
        // Without clamping, rgb may leave the 0 to 1 range, but alpha is still saturated.
        SHD_fn_vAppendFormat(ps, "\tOutput.Color = float4(FinalColor.xyz, saturate(FinalColor.w)); \n");
    } else {
        SHD_fn_vAppendFormat(ps, "\tOutput.Color = saturate(FinalColor); \n");
    }
}

bool LightOutput(SHD_cl_Emitter& e) {
    // The steps run in a fixed order: emit linked sources, clip, declare FinalColor, adjust it,
    // repack it for the luminance pass, add fog, write Output.Color, close the condition block.
    // Each one works on text that the earlier ones have already put into the pixel body.
    SHD_st_HlslContext* ctx = e.m_pstCtx;
    char* ps = e.Sec(kLightPs);
    const SHD_st_InputLink* red = ctx->m_pstLink14;
    const SHD_st_InputLink* alpha = ctx->m_pstLink16;
    const bool luminance = e.LuminancePass();
    // These two links hang on the context and are not inputs of this node, so their source nodes
    // are emitted here by hand. This happens before the output text starts, so that the variables
    // they declare precede the lines that read them. A failing source ends the emission.
    if (luminance) {
        if (LightLinkPresent(red) && !red->poSource->bEmitInputsFirst(ctx, false)) return false;
        if (LightLinkPresent(alpha) && !alpha->poSource->bEmitInputsFirst(ctx, false)) return false;
    }
    // clip discards a pixel when its argument is negative, so alpha below 0.2 is dropped. An
    // unconnected input 2 defaults to 1.0, which gives 0.8 and keeps the pixel.
    if (e.FlagsB() & SHD_k_CtxBPrePassAlphaTest)
        SHD_fn_vAppendFormat(ps,
                             "// emulate alpha test using texkill                \nclip(%s - 0.2);                    "
                             "                \n",
                             e.In1(2, 1.0f));
    if (!LightOutputColour(e)) return false;
    // Alpha broadcast excludes the bloom clamp: once alpha has been copied to the four channels,
    // the clamp is skipped even if its flag is set.
    if (e.FlagsB() & SHD_k_CtxBAlphaBroadcast)
        SHD_fn_vAppendFormat(ps, "\tFinalColor = FinalColor.aaaa;\n");
    else if (e.FlagsB() & SHD_k_CtxBBloomClamp)
        SHD_fn_vAppendFormat(ps,
                             "\tFinalColor.rgb = min(FinalColor, (float3)(gaf_AlphaTestBlendAndBloomParameters.w) );    "
                             "// clamp to avoid blooming\n");
    if (luminance) {
        // The luminance is written to blue first because the dot product needs the original red
        // and green, which the following statements overwrite. For the finished value, blue holds
        // the luminance, green is 0, and red is the linked value or 0.
        const char* head = "\tFinalColor.b = dot(FinalColor.xyz, float3(0.2125f, 0.7154f, 0.0721f)); \n\tFinalColor.g = 0; \n";
        if (LightLinkPresent(red))
            SHD_fn_vAppendFormat(ps, "%s\tFinalColor.r = saturate(%s); \n", head, e.Cast1(red, 0.0f));
        else
            SHD_fn_vAppendFormat(ps, "%s\tFinalColor.r = 0; \n", head);
        // Alpha comes from its link if there is one. Otherwise an alpha already taken from input 2
        // is left alone, and 1.0 is written only if that input is unconnected too.
        if (LightLinkPresent(alpha))
            SHD_fn_vAppendFormat(ps, "\tFinalColor.a = %s; \n", e.Cast1(alpha, 1.0f));
        else if (!e.Connected(2))
            SHD_fn_vAppendFormat(ps, "\tFinalColor.a = 1.0f; \n");
    }
    LightOutputFog(e);
    LightOutputPixel(e);
    // Closes the block that LightPreNzCondition opened and writes black for pixels that fail the
    // condition. The brace is tied to input 0, so the opening text and this connection must go
    // together or the shader's braces do not balance.
    if (e.Connected(0)) SHD_fn_vAppendFormat(ps, "}\n else\n{\nOutput.Color = float4(0,0,0,0); \n} \n\n");
    return true;
}

bool LightPreNzCondition(SHD_cl_Emitter& e) {
    // Leaves its brace open on purpose: pixel body text appended from here on is inside the
    // condition until LightOutput closes it. An unconnected input gives 1.0, which passes the test
    // of 0.001.
    SHD_fn_vAppendFormat(e.Sec(kLightPs), "if (%s > 0.001f) \n{\n\n", e.In1(0, 1.0f));
    return true;
}

// Adds no text and reports success. The end of the condition block is written by LightOutput.
bool LightHeaderOnly(SHD_cl_Emitter&) { return true; }

// ---- point and spot lights ------------------------------------------------------------

void LightSpotDeclarations(SHD_cl_Emitter& e, uint32_t m) {
    // The define goes ahead of the two texts because the preprocessor replaces a macro only below
    // its definition. Callers come here only when the spot count is not zero.
    SHD_fn_vAppendFormat(e.Sec(kLightPsDecl), "#define NUMBER_OF_SPOT_LIGHTS %d\n\n%s\n\n%s", m,
                         SHD_k_szPixelSpotLightConstants, SHD_k_szDiffuseSpotLight);
}

void LightAllocDiffuse(SHD_cl_Emitter& e) {
    // A slot that already has components is kept, so a second lighting node in the same shader
    // shares the interpolators of the first instead of using up three more for each value.
    for (uint32_t slot : {SHD_e_SlotDiffuseLightColor, SHD_e_SlotDiffuseLightVector})
        if (!e.Slot(slot)->ucCount) SHD_fn_vAllocInterpolators(e.Slot(slot), e.m_pstCtx, 3);
}

void LightAllocSpecular(SHD_cl_Emitter& e) {
    for (uint32_t slot : {SHD_e_SlotSpecularLightColor, SHD_e_SlotSpecularLightVector})
        if (!e.Slot(slot)->ucCount) SHD_fn_vAllocInterpolators(e.Slot(slot), e.m_pstCtx, 3);
}

// Writes the vertex temporaries into the diffuse values and reads them back
// in the pixel shader.
void LightPassDiffuse(SHD_cl_Emitter& e) {
    // The two temporaries named here must already be declared in the vertex body, either by
    // kLightDiffuseMerge or by the particle light text. Call this after that text has been
    // appended.
    char* vs = e.Sec(kLightVs);
    SHD_fn_vWriteInterpolators(e.Slot(SHD_e_SlotDiffuseLightColor), vs, "vDiffuseLightColor_Temp");
    SHD_fn_vWriteInterpolators(e.Slot(SHD_e_SlotDiffuseLightVector), vs, "vDiffuseLightVector_Temp");
}

void LightReadDiffuse(SHD_cl_Emitter& e) {
    // Declares the pixel variables that the diffuse calls name literally. A slot without a read
    // expression yields a zero vector, so that the declaration remains valid HLSL.
    char* ps = e.Sec(kLightPs);
    const char* colour = e.Read(e.Slot(SHD_e_SlotDiffuseLightColor));
    const char* vector = e.Read(e.Slot(SHD_e_SlotDiffuseLightVector));
    SHD_fn_vAppendFormat(ps, "\tfloat3 vDiffuseLightColor = %s;\n", colour ? colour : "(float3)0.0");
    SHD_fn_vAppendFormat(ps, "\tfloat3 vDiffuseLightVector = %s;\n", vector ? vector : "(float3)0.0");
}

void LightDiffuseCall(SHD_cl_Emitter& e, const char* szFormatVertexLight, const char* szFormatNone) {
    // The first format names vVertexLightColor, a variable that exists only once
    // LightVertexLightColor has emitted it, so the flag picks the format. Both formats must take
    // the same five strings in the same order: output, normal, then inputs 1, 2 and 3.
    const bool vertexLight = (e.FlagsB() & SHD_k_CtxBVertexLightColor) != 0;
    SHD_fn_vAppendFormat(e.Sec(kLightPs), vertexLight ? szFormatVertexLight : szFormatNone, e.Out(0),
                         e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1), e.In4(3, 0, 0, 0, 0));
}

bool LightDiffuse(SHD_cl_Emitter& e) {
    // Builds the result in layers: zero, then the point light loop, then the spot light loop, then
    // the lights merged per vertex. Particles and the luminance pass leave early with a shorter
    // form.
    const char* o = e.Out();
    // No light is evaluated in the luminance pass; the result is the ambient occlusion times input
    // 2.
    if (e.LuminancePass()) {
        SHD_fn_vAppendFormat(e.Sec(kLightPs), "\tfloat4 %s = fAmbientOcclusion * %s;\n", o, e.In4(2, 1, 1, 1, 1));
        return true;
    }
    const uint32_t n = LightPointCount(e);
    const uint32_t m = LightSpotCount(e);
    char* psDecl = e.Sec(kLightPsDecl);
    char* vsDecl = e.Sec(kLightVsDecl);
    // Written even when the count is 0. The specular emitter adds its own define only if the pixel
    // light flag is still down, which avoids defining the macro twice.
    SHD_fn_vAppendFormat(psDecl, "#define NUMBER_OF_LIGHTS %d\n", n);
    if (n || m) SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szAttenuationLibrary);
    // The vertex light constants are shared with the specular nodes, which look at the same flag
    // before they add them. Declaring them twice would be a redefinition in the vertex shader.
    if (SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxAVertexLights)) {
        SHD_fn_vAppendFormat(vsDecl, "%s", SHD_k_szVertexLightConstants);
        SHD_fn_vAppendFormat(psDecl, "float4\tgv_AmbientCube : register(c3);\n\n");
    }
    // The attenuation library stands first because the spot approximation after it calls into it,
    // and HLSL wants a function declared above its caller.
    SHD_fn_vAppendFormat(vsDecl, "%s%s%s", SHD_k_szAttenuationLibrary, SHD_k_szMergeLightsForDiffuse,
                         SHD_k_szDiffuseSpotApprox);
    if (n) {
        // The point light constants are guarded by a flag since the specular emitter needs them as
        // well. The lighting function that follows belongs to this node and is added without a
        // guard.
        if (SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxAPixelLights))
            SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szPixelPointLightConstants);
        SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szDiffusePixelLight);
    }
    if (m) LightSpotDeclarations(e, m);
    LightAllocDiffuse(e);
    char* ps = e.Sec(kLightPs);
    // Particles get their light from the vertex shader alone. The single light text replaces the
    // merge, and the return below skips both per-pixel loops whatever the counts are.
    if (LightParticle(e)) {
        SHD_fn_vAppendFormat(e.Sec(kLightVs), "%s", SHD_k_szParticleSingleLight);
        LightPassDiffuse(e);
        LightReadDiffuse(e);
        SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szDiffuseLightingParticles);
        SHD_fn_vAppendFormat(ps,
                             "\tfloat4 %s = CalculateDiffuseLightingParticles(%s, %s, %s, %s, vDiffuseLightVector, "
                             "float4(vDiffuseLightColor, 1.0f));\n",
                             o, e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1), e.In4(3, 0, 0, 0, 0));
        return true;
    }
    // Starting from zero lets the later += lines work whatever the light counts are.
    SHD_fn_vAppendFormat(ps, "\tfloat4 %s = float4(0,0,0,0);\n", o);
    // This line assigns where the ones below add, so the point lights have to come first; moved
    // further down, it would wipe out what the others had summed.
    if (n) {
        const char* vp = e.ViewPosition();
        SHD_fn_vAppendFormat(ps, "\t%s = CalculateDiffuseLightingPixelLight(%s, %s, %s, %s, %s);\n", o, vp,
                             e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1), e.In4(3, 0, 0, 0, 0));
    }
    // Input 4 scales the spot light part alone and defaults to 1.0. The point lights and the
    // merged lights are not affected by it.
    if (m) {
        const char* vp = e.ViewPosition();
        SHD_fn_vAppendFormat(ps, "\t%s+= %s * CalculateDiffuseLightingSpotLight(%s, %s, %s, %s, %s);\n", o,
                             e.In1(4, 1.0f), vp, e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1),
                             e.In4(3, 0, 0, 0, 0));
    }
    // The merge text must come before LightPassDiffuse, which writes out the temporaries declared
    // in it.
    SHD_fn_vAppendFormat(e.Sec(kLightVs), "%s", kLightDiffuseMerge);
    LightPassDiffuse(e);
    LightReadDiffuse(e);
    SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szDiffuseLighting);
    LightDiffuseCall(e,
                     "\t%s += CalculateDiffuseLighting(%s, %s, %s, %s, vDiffuseLightVector, vDiffuseLightColor, "
                     "vVertexLightColor, fAmbientOcclusion);\n",
                     "\t%s += CalculateDiffuseLighting(%s, %s, %s, %s, vDiffuseLightVector, vDiffuseLightColor, "
                     "(float3)0.0, fAmbientOcclusion);\n");
    return true;
}

// Writes the specular merge's results into their values; the reads of
// vector and colour for the pixel call.
void LightPassSpecular(SHD_cl_Emitter& e, const char** ppszVector, const char** ppszColour) {
    // Must follow one of the specular merge texts in the vertex body. The caller gets two pixel
    // shader expressions for its lighting call; if a slot gives no read, the expression is a zero
    // vector, so the pointers returned are not null.
    char* vs = e.Sec(kLightVs);
    SHD_fn_vWriteInterpolators(e.Slot(SHD_e_SlotSpecularLightColor), vs, "Out_SpecularLightColor");
    SHD_fn_vWriteInterpolators(e.Slot(SHD_e_SlotSpecularLightVector), vs, "Out_SpecularLightVector");
    const char* vector = e.Read(e.Slot(SHD_e_SlotSpecularLightVector));
    const char* colour = e.Read(e.Slot(SHD_e_SlotSpecularLightColor));
    *ppszVector = vector ? vector : "(float3)0.0";
    *ppszColour = colour ? colour : "(float3)0.0";
}

bool LightSpecular(SHD_cl_Emitter& e) {
    // The flag and the name are set before the early return, so they hold for particles and the
    // luminance pass too. LightSpecularResult relies on this: when it sees the flag, it does not
    // declare v4SpecularResult a second time.
    e.FlagsA() |= SHD_k_CtxASpecular;
    e.Name(0, "v4SpecularResult");
    const char* o = e.Out();
    char* ps = e.Sec(kLightPs);
    if (LightParticle(e) || e.LuminancePass()) {
        SHD_fn_vAppendFormat(ps, "\tfloat4 %s = float4(0,0,0,0); \n", o);
        return true;
    }
    const uint32_t n = LightPointCount(e);
    char* psDecl = e.Sec(kLightPsDecl);
    // The attenuation library that the spot approximation calls comes from
    // the diffuse node, which the compositions emit first.
    SHD_fn_vAppendFormat(e.Sec(kLightVsDecl), "%s%s",
                         (e.FlagsA() & SHD_k_CtxAVertexLights) ? "\n" : SHD_k_szVertexLightConstants,
                         SHD_k_szMergeLightsForSpecular);
    SHD_fn_vAppendFormat(e.Sec(kLightVsDecl), "%s", SHD_k_szSpecularSpotApprox);
    // Raised only after the test above has used its old state. Setting it earlier would replace
    // the vertex light constants with a bare newline even when no node had written them.
    e.FlagsA() |= SHD_k_CtxAVertexLights;
    if (n) {
        // If a diffuse node came first, the constants and NUMBER_OF_LIGHTS are already there and
        // only the specular function is added. On its own, this node has to supply them.
        if (!(e.FlagsA() & SHD_k_CtxAPixelLights))
            SHD_fn_vAppendFormat(psDecl, "%s#define NUMBER_OF_LIGHTS %d\n", SHD_k_szPixelPointLightConstants, n);
        SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szSpecularLightingUPL);
        e.FlagsA() |= SHD_k_CtxAPixelLights;
    }
    SHD_fn_vAppendFormat(ps, "\tfloat4 %s = float4(0,0,0,0); \n", o);
    if (n) {
        const char* vp = e.ViewPosition();
        // The small addend keeps an exponent of 0 from reaching the function as exactly 0. With
        // input 2 unconnected the exponent is 9, and the added 0.000001 makes no visible
        // difference.
        SHD_fn_vAppendFormat(ps, "\t%s = CalculateSpecularLightingUPL(%s, %s, %s, %s + 0.000001);\n", o, vp,
                             e.In3(0, 1, 0, 0), e.In4(1, 1, 1, 1, 0), e.In1(2, 9.0f));
    }
    LightAllocSpecular(e);
    // Appended after the slots are allocated and before LightPassSpecular, which writes the merged
    // vector and colour into them.
    SHD_fn_vAppendFormat(e.Sec(kLightVs), "%s", kLightSpecularMerge);
    const char* vector = nullptr;
    const char* colour = nullptr;
    LightPassSpecular(e, &vector, &colour);
    SHD_fn_vAppendFormat(psDecl, "%s\n", SHD_k_szSpecularLighting);
    SHD_fn_vAppendFormat(ps, "\t{%s += CalculateSpecularLighting(%s, %s, %s + 0.000001f, %s, %s);}\n", o,
                         e.In3(0, 1, 0, 0), e.In4(1, 1, 1, 1, 0), e.In1(2, 9.0f), vector, colour);
    return true;
}

void LightCombinedPixelBlock(SHD_cl_Emitter& e, const char* vp) {
    // One loop over the point lights yields both terms, sharing the light vector and squared
    // distance. Attenuation is linear in squared distance: with a factor of -0.01 and an offset of
    // 1, a light at distance 5 gets 0.75 and one at distance 10 gets 0. Specular uses x and y of
    // the parameters, diffuse z and w. The outputs are declared outside the inner braces so that
    // later lines can add to them, while the helper names stay local. The arguments must follow
    // the order of the %s marks.
    const char* o0 = e.Out(0);
    const char* o1 = e.Out(1);
    SHD_fn_vAppendFormat(e.Sec(kLightPs),
                         "    float4 %s; \n    float4 %s; \n    {\n"
                         "        float3 vNormalIn = %s;\n"
                         "        float4 AmbientCoeff = %s;\n"
                         "        float4 DiffuseCoeff = %s;\n"
                         "        float4 SelfIllum = %s;\n"
                         "        float4 SpecularCoeff = %s;\n"
                         "        float fPhongExponent = %s;\n"
                         "        float3 vSpecNormalIn = %s;\n"
                         "        float4 vLightColor = float4(0,0,0,0);\n"
                         "        float4 vLightColorSpec = float4(0,0,0,0);\n"
                         "        float3 vToCamera = normalize(-(%s).xyz);\n"
                         "        for (int iLight = 0; iLight < NUMBER_OF_LIGHTS; iLight++)\n"
                         "        {\n"
                         "            float3 vToLight = gav_PointLightPositions[iLight].xyz - (%s).xyz;\n"
                         "            float fDist2 = dot(vToLight, vToLight);\n"
                         "            vToLight = normalize(vToLight);\n"
                         "            float fSpecularAttenuation = saturate(fDist2 * gav_PointLightParams[iLight].x + "
                         "gav_PointLightParams[iLight].y);\n"
                         "            float fDiffuseAttenuation = saturate(fDist2 * gav_PointLightParams[iLight].z + "
                         "gav_PointLightParams[iLight].w);\n"
                         "            float fNdotL = dot(vNormalIn, vToLight);\n"
                         "            float3 vHalf = normalize(vToLight + vToCamera);\n"
                         "            float fNdotH = dot(vSpecNormalIn, vHalf);\n"
                         "            float fPhongValue;\n"
                         "            ComputeSpecularLitFactors(fPhongValue, fNdotL, fNdotH, fPhongExponent + "
                         "0.000001);\n"
                         "            vLightColor += gav_PointLightColors[iLight] * fNdotL * fDiffuseAttenuation;\n"
                         "            vLightColorSpec += gav_PointLightColors[iLight] * fPhongValue * "
                         "fSpecularAttenuation * gav_PointLightColors[iLight].w;\n"
                         "        }\n"
                         "        vLightColor *= DiffuseCoeff;\n"
                         "        vLightColorSpec *= SpecularCoeff;\n"
                         "        %s = vLightColor;\n"
                         "        %s = vLightColorSpec;\n"
                         "    }\n",
                         o0, o1, e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1), e.In4(3, 0, 0, 0, 0),
                         e.In4(4, 1, 1, 1, 0), e.In1(5, 9.0f), e.In3(6, 0, 0, 1), vp, vp, o0, o1);
}

bool LightDiffuseAndSpecular(SHD_cl_Emitter& e) {
    // The name is set before Out(1) asks for it, so the second output is the same v4SpecularResult
    // that the separate specular node uses. The specular flag then stops LightSpecularResult from
    // declaring it again.
    e.Name(1, "v4SpecularResult");
    e.FlagsA() |= SHD_k_CtxASpecular;
    const char* o0 = e.Out(0);
    const char* o1 = e.Out(1);
    char* ps = e.Sec(kLightPs);
    // Even without lights both outputs are declared, since nodes further on may read either of
    // them.
    if (e.LuminancePass()) {
        SHD_fn_vAppendFormat(ps, "\tfloat4 %s = fAmbientOcclusion * float4(1.0f, 1.0f, 1.0f, 1.0f) * %s;\n", o0,
                             e.In4(2, 1, 1, 1, 1));
        SHD_fn_vAppendFormat(ps, "\tfloat4 %s = float4(0.0f, 0.0f, 0.0f, 0.0f);\n", o1);
        return true;
    }
    const uint32_t n = LightPointCount(e);
    const uint32_t m = LightSpotCount(e);
    char* psDecl = e.Sec(kLightPsDecl);
    // A single flag guards the whole group of shared declarations, and both light flags are raised
    // at the end of it. Nodes that test these flags later then leave out the constants already
    // written here.
    if (!(e.FlagsA() & SHD_k_CtxAVertexLights)) {
        SHD_fn_vAppendFormat(psDecl, "#define NUMBER_OF_LIGHTS %d\n", n);
        SHD_fn_vAppendFormat(psDecl, "float4\tgv_AmbientCube : register(c3);\n\n%s%s%s%s",
                             SHD_k_szPixelPointLightConstants, SHD_k_szAttenuationLibrary, "\t \n\n",
                             SHD_k_szSpecularLighting);
        SHD_fn_vAppendFormat(e.Sec(kLightVsDecl), "%s%s%s%s%s", SHD_k_szVertexLightConstants,
                             SHD_k_szAttenuationLibrary, SHD_k_szMergeLightsForDiffuse, SHD_k_szDiffuseSpotApprox,
                             SHD_k_szMergeLightsForSpecular);
        SHD_fn_vAppendFormat(e.Sec(kLightVsDecl), "%s", SHD_k_szSpecularSpotApprox);
        e.FlagsA() |= SHD_k_CtxAVertexLights | SHD_k_CtxAPixelLights;
    }
    // Both branches declare the two outputs, which the += lines below depend on. The loop block is
    // left out for a count of 0.
    if (n) {
        LightCombinedPixelBlock(e, e.ViewPosition());
    } else {
        SHD_fn_vAppendFormat(ps, "   float4 %s = float4(0,0,0,0); \n   float4 %s = float4(0,0,0,0); \n", o0, o1);
    }
    // Spot lights add per pixel to the diffuse output only. Their specular share arrives through
    // the per-vertex merge below.
    if (m) {
        LightSpotDeclarations(e, m);
        const char* vp = e.ViewPosition();
        SHD_fn_vAppendFormat(ps, "\t%s += CalculateDiffuseLightingSpotLight(%s, %s, %s + 0.000001f, %s, %s);\n", o0, vp,
                             e.In3(0, 0, 0, 1), e.In4(1, 1, 1, 1, 1), e.In4(2, 1, 1, 1, 1), e.In4(3, 0, 0, 0, 0));
    }
    LightAllocDiffuse(e);
    LightAllocSpecular(e);
    // The pixel reads are emitted ahead of the vertex writes. That works because they go to
    // different sections; within the vertex body the merge still precedes the write.
    LightReadDiffuse(e);
    SHD_fn_vAppendFormat(e.Sec(kLightVs), "%s", kLightDiffuseMerge);
    LightPassDiffuse(e);
    SHD_fn_vAppendFormat(psDecl, "%s", SHD_k_szDiffuseLighting);
    LightDiffuseCall(e,
                     "\t{%s += CalculateDiffuseLighting(%s, %s, %s, %s, vDiffuseLightVector, vDiffuseLightColor, "
                     "vVertexLightColor, fAmbientOcclusion);}\n",
                     "\t{%s += CalculateDiffuseLighting(%s, %s, %s, %s, vDiffuseLightVector, vDiffuseLightColor, "
                     "(float3)0.0, fAmbientOcclusion);}\n");
    SHD_fn_vAppendFormat(e.Sec(kLightVs), "%s", kLightSpecularMergeTabs);
    const char* vector = nullptr;
    const char* colour = nullptr;
    LightPassSpecular(e, &vector, &colour);
    // The specular inputs of this node are numbered apart from the diffuse ones: 6 is the normal,
    // 4 the coefficient and 5 the exponent. LightCombinedPixelBlock uses the same numbers, so
    // renumbering has to cover both.
    SHD_fn_vAppendFormat(ps, "\t%s += CalculateSpecularLighting(%s, %s, %s + 0.000001, %s, %s);\n", o1,
                         e.In3(6, 1, 0, 0), e.In4(4, 1, 1, 1, 0), e.In1(5, 9.0f), vector, colour);
    return true;
}

// ---- sun, ambient and precalculated terms ---------------------------------------------

bool LightDiffuseSun(SHD_cl_Emitter& e) {
    // The sun direction is negated in the call, so the function receives the vector pointing
    // against it. LightSpecularSun does the same.
    SHD_fn_vAppendFormat(e.Sec(kLightPsDecl), "%s", SHD_k_szDiffuseSunLighting);
    SHD_fn_vAppendFormat(e.Sec(kLightPs),
                         "\tfloat4 %s = CalculateDiffuseSunLighting(%s, -gv_SunLightDirection.xyz, gv_SunLightColor, "
                         "%s);\n",
                         e.Out(), e.In3(0, 0, 0, 0), e.In4(1, 1, 1, 1, 1));
    return true;
}

bool LightSpecularSun(SHD_cl_Emitter& e) {
    // In view space the camera sits at the origin, so the negated and normalized view position is
    // the direction to the camera.
    const char* vp = e.ViewPosition();
    SHD_fn_vAppendFormat(e.Sec(kLightPsDecl), "%s", SHD_k_szSpecularSunLighting);
    SHD_fn_vAppendFormat(e.Sec(kLightPs),
                         "\tfloat4 %s = CalculateSpecularSunLighting(%s, normalize((-%s).xyz), "
                         "-gv_SunLightDirection.xyz, gv_SunLightColor, %s, %s);\n",
                         e.Out(), e.In3(0, 0, 0, 1), vp, e.In4(1, 1, 1, 1, 0), e.In1(2, 9.0f));
    return true;
}

bool LightAmbientSelfIllum(SHD_cl_Emitter& e) {
    // Occlusion dims the ambient product but not the self-illumination added after it. With an
    // occlusion of 0.5, an ambient of 0.4, a first input of 1 and a self-illumination of 0.2, the
    // result is 0.5 * 0.4 + 0.2 = 0.4.
    SHD_fn_vAppendFormat(e.Sec(kLightPsDecl), "float4 gv_AmbientCube : register(c3);\n");
    SHD_fn_vAppendFormat(e.Sec(kLightPs), "\tfloat4 %s = fAmbientOcclusion * gv_AmbientCube * %s + %s;\n", e.Out(),
                         e.In4(0, 1, 1, 1, 0), e.In4(1, 0, 0, 0, 0));
    return true;
}

bool LightSpecularResult(SHD_cl_Emitter& e) {
    // After a specular node the output names that node's variable.
    if (e.FlagsA() & SHD_k_CtxASpecular) return true;
    // No specular node has run yet, so a zero is declared under the shared name to give readers of
    // the result a valid variable.
    e.Name(0, "v4SpecularResult");
    SHD_fn_vAppendFormat(e.Sec(kLightPs), "\tfloat4 %s = float4(0,0,0,0); \n", e.Out());
    return true;
}

bool LightAmbientOcclusion(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(kLightPs),
                         "\tfloat3 %s = float3(fAmbientOcclusion,fAmbientOcclusion,fAmbientOcclusion);\n", e.Out());
    return true;
}

bool LightAmbientOcclusionMultiplier(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(kLightPs), "    float4 %s = float4(fAmbientOcclusionDiffuseMultiplier.xxx, 1.0);\n",
                         e.Out());
    return true;
}

bool LightVertexLightColor(SHD_cl_Emitter& e) {
    // The name is set for each such node, but the text goes out just once; further nodes return
    // early and refer to the variable already declared.
    e.Name(0, "vVertexLightColor");
    if (!SHD_fn_bFirstFlagB(e.m_pstCtx, SHD_k_CtxBVertexLightColor)) return true;
    SHD_fn_vAppendString(e.Sec(SHD_e_VsParameters), "\tfloat4 _vVertexLightColor : COLOR1,\n");
    // The vertex colour's alpha encodes a brightness factor of alpha * 5 - 2. An alpha of 1 gives
    // 3, 0.6 gives 1, 0.4 gives 0, and anything lower turns the factor negative.
    SHD_fn_vAppendFormat(e.Sec(kLightVs),
                         "\tfloat3 vVertexLightColor = _vVertexLightColor.rgb * (_vVertexLightColor.a * %f + %f);\n",
                         5.0, -2.0);
    const char* read = e.Pass(e.Slot(SHD_e_SlotVertexLightColor), 3, "vVertexLightColor");
    SHD_fn_vAppendFormat(e.Sec(kLightPs), "\thalf3 vVertexLightColor = %s;\n", read);
    return true;
}

bool LightPrecalc(SHD_cl_Emitter& e) {
    // A node of another class is refused before anything is written, so the shader text stays as
    // it was.
    auto* node = dynamic_cast<SHD_cl_SN_UsePrecalcLighting*>(e.m_poNode);
    if (!node) return false;
    // The sampler number 6 appears in three places that must agree: the node's own record, the
    // declaration, and the s%d in the pixel text.
    node->m_ulSampler = 6;
    e.DeclareSampler(6);
    const char* o = e.Out();
    // The position goes through rows 0 to 3 of gam_BlendMatrices and then rows 4 to 7. After the
    // divide by w, x is mapped from -1..1 to 0..1, so -0.5 becomes 0.25. The result is multiplied
    // by the old w again, which lets the interpolator stay linear and leaves the real divide to
    // tex2Dproj in the pixel shader.
    SHD_fn_vAppendFormat(e.Sec(kLightVs),
                         "\tfloat4 vLightViewPosition;\n"
                         "\tvLightViewPosition.x = dot(vUntransPosition, gam_BlendMatrices[0]);\n"
                         "\tvLightViewPosition.y = dot(vUntransPosition, gam_BlendMatrices[1]);\n"
                         "\tvLightViewPosition.z = dot(vUntransPosition, gam_BlendMatrices[2]);\n"
                         "\tvLightViewPosition.w = dot(vUntransPosition, gam_BlendMatrices[3]);\n"
                         "\tfloat4 vProjLightPosition;\n"
                         "\tvProjLightPosition.x = dot(vLightViewPosition, gam_BlendMatrices[4]);\n"
                         "\tvProjLightPosition.y = dot(vLightViewPosition, gam_BlendMatrices[5]);\n"
                         "\tvProjLightPosition.z = dot(vLightViewPosition, gam_BlendMatrices[6]);\n"
                         "\tvProjLightPosition.w = dot(vLightViewPosition, gam_BlendMatrices[7]);\n"
                         "\tfloat fProjLightPositionW = vProjLightPosition.w;\n"
                         "\tvProjLightPosition.xyz /= fProjLightPositionW;\n"
                         "\tvProjLightPosition.xyz = 0.5 + 0.5 * vProjLightPosition.xyz;\n"
                         "\tvProjLightPosition.y = -vProjLightPosition.y;\n"
                         "\tvProjLightPosition.z = 0;\n"
                         "\tvProjLightPosition.w = 1;\n"
                         "\tfloat4 TMP_%s = vProjLightPosition * fProjLightPositionW;\n",
                         o);
    // Four components are passed because tex2Dproj needs w for its divide. The temporary carries
    // the output's name, as declared in the vertex text above.
    const char* read = e.Pass(&node->m_stSlot, 4, e.Fmt("TMP_%s", o));
    SHD_fn_vAppendFormat(e.Sec(kLightPs),
                         "\tfloat4 vLightingUVs = %s;\n\tfloat4 %s = RGB16_MAX * tex2Dproj(s%d, vLightingUVs);\n", read,
                         o, 6);
    return true;
}

// ---- light curves ----------------------------------------------------------------------

struct LightCurveTexts {
    // Ties a curve node's type id to its two HLSL functions, the four-channel curve and the scalar
    // one for specular. The function names are the same in each row because the lighting texts
    // call a fixed name, so a shader can hold one row's version of each.
    uint32_t ulTypeId;
    const char* szCurve;
    const char* szSpec;
};

// The back curve makes a negative dot positive and scales it: a dot of -0.5 with a coefficient of
// 0.4 gives 0.2, while alpha keeps -0.5. The ramp is a hard step, and a dot of exactly 0.8 still
// gives 0. The overlap curve has no row because its text depends on node parameters.
constexpr LightCurveTexts kLightCurves[] = {
    {eSID_LightCurve_Linear,
     "\tfloat4 CustomDotProductCurve(float _originalDot)\n\t{\n\t\t float4 fDotValue = "
     "float4(_originalDot,_originalDot,_originalDot,_originalDot);\n\t\t return fDotValue;\n\t}\n",
     "\tfloat CustomDotProductCurveSpec(float _originalDot)\n\t{\n\t\t float fDotValue = _originalDot;\n\t\t return "
     "fDotValue;\n\t}\n"},
    {eSID_LightCurve_Back,
     "\tfloat4 CustomDotProductCurve(float _originalDot)\n\t{\n\t\t float3 vDotValue = "
     "float3(_originalDot,_originalDot,_originalDot);\n\t\t if (vDotValue.x < 0.0)\n\t\t {\n\t\t\t vDotValue = "
     "fBackLightingCoefficient * vDotValue * -1.0;\n\t\t }\n\t\t return float4(vDotValue.x, vDotValue.y, vDotValue.z, "
     "_originalDot);\n\t}\n",
     "\tfloat CustomDotProductCurveSpec(float _originalDot)\n\t{\n\t\t float fDotValue = _originalDot;\n\t\t if "
     "(_originalDot < 0.0)\n\t\t {\n\t\t\t fDotValue = fBackLightingCoefficient.y * (-_originalDot);\n\t\t }\n\t\t "
     "return fDotValue;\n\t}\n"},
    {eSID_LightCurve_Ramp,
     "\tfloat4 CustomDotProductCurve(float _originalDot)\n\t{\n\t\t float fStep = (_originalDot > 0.8f) ? 1.0 : "
     "0.0;\n\t\t return float4(fStep, fStep, fStep, fStep);\n\t}\n",
     "\tfloat CustomDotProductCurveSpec(float _originalDot)\n\t{\n\t\t float fDotValue = (_originalDot > 0.8f) ? 1.0 : "
     "0.0;\n\t\t return fDotValue;\n\t}\n"},
};

// The curve functions a curve node supplies (its role word), each written
// once per run.
bool LightCurve(SHD_cl_Emitter& e) {
    auto* node = dynamic_cast<SHD_cl_SN_LightCurveBase*>(e.m_poNode);
    if (!node) return false;
    const uint32_t id = node->ulGetTypeId();
    const char* curve = nullptr;
    // An id without a row falls back to the linear curve. For the overlap node this means a linear
    // specular function, since only its four-channel curve is built specially.
    const char* desc = kLightCurves[0].szSpec;
    for (const LightCurveTexts& texts : kLightCurves)
        if (texts.ulTypeId == id) {
            curve = texts.szCurve;
            desc = texts.szSpec;
        }
    // Entry 0 records the four-channel curve and entry 1 the specular one. They live in the
    // context, so the first curve node to supply a function decides its text, and later nodes do
    // not define it again.
    uint8_t* written = e.m_pstCtx->m_aucCurveWritten;
    char* psDecl = e.Sec(kLightPsDecl);
    // Bit 0 of the node's flags asks for the four-channel curve and bit 1 for the specular one; a
    // value of 3 asks for both.
    if ((node->m_ulCurveFlags & 1) && !written[0]) {
        if (id == eSID_LightCurve_OverLap) {
            // Wraps the light past the edge, separately for each channel, as saturate((dot + k) /
            // (k + 1)). With k at 0.5, a dot of 1 gives 1, a dot of 0 gives about 0.33, and the
            // light ends at -0.5. A missing parameter counts as 0, which leaves the plain clamped
            // dot.
            const float r = e.F("fR", 0.0f), g = e.F("fG", 0.0f), b = e.F("fB", 0.0f), a = e.F("fA", 0.0f);
            SHD_fn_vAppendFormat(psDecl,
                                 "\tfloat4 CustomDotProductCurve(float _originalDot)\n\t{\n\t\t float4 fDotValue = "
                                 "saturate(float4((_originalDot+%f)/(%f+1.0f), (_originalDot+%f)/(%f+1.0f), "
                                 "(_originalDot+%f)/(%f+1.0f), (_originalDot+%f)/(%f+1.0f)));\n\t\t return "
                                 "fDotValue;\n\t}\n",
                                 r, r, g, g, b, b, a, a);
        } else {
            SHD_fn_vAppendFormat(psDecl, "%s", curve ? curve : kLightCurves[0].szCurve);
        }
        written[0] = 1;
    }
    if ((node->m_ulCurveFlags & 2) && !written[1]) {
        SHD_fn_vAppendFormat(psDecl, "%s", desc);
        written[1] = 1;
    }
    return true;
}

// Maps node type ids to their emitters. The four curve ids share LightCurve, which tells them
// apart by the node's type id, so a new table-driven curve needs a row here and one in
// kLightCurves.
constexpr SHD_st_EmitterRow kLightEmitters[] = {
    {eSID_Output, LightOutput},
    {eSID_PreNZCondition, LightPreNzCondition},
    {eSID_PostNZCondition, LightHeaderOnly},
    {eSID_DiffuseLighting, LightDiffuse},
    {eSID_SpecularLighting, LightSpecular},
    {eSID_DiffuseAndSpecularLighting, LightDiffuseAndSpecular},
    {eSID_DiffuseSunLighting, LightDiffuseSun},
    {eSID_SpecularSunLighting, LightSpecularSun},
    {eSID_AmbientSelfIllum, LightAmbientSelfIllum},
    {eSID_SpecularResult, LightSpecularResult},
    {eSID_AmbientOcclusion, LightAmbientOcclusion},
    {eSID_AmbientOcclusionDiffuseMultiplier, LightAmbientOcclusionMultiplier},
    {eSID_VertexLightColor, LightVertexLightColor},
    {eSID_UsePrecalcLighting, LightPrecalc},
    {eSID_LightCurve_Linear, LightCurve},
    {eSID_LightCurve_Back, LightCurve},
    {eSID_LightCurve_Ramp, LightCurve},
    {eSID_LightCurve_OverLap, LightCurve},
};

}  // namespace

// Hands out the table itself, which has static storage, so the caller must not free it. The count
// is stored through pulCount without a null check and follows the table's size when rows are
// added.
const SHD_st_EmitterRow* SHD_fn_pstLightingEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kLightEmitters / sizeof kLightEmitters[0];
    return kLightEmitters;
}
