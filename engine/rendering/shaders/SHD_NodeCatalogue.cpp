// The shader-node catalogue: one row per node type, transcribed as the
// authoring side describes it, and the descriptor and shape tables the engine
// reads, derived from those rows when the program is compiled.
//
// Row columns: id, enumerator name, base type (the class tree), English
// display name, hidden flag, editor category, input-label ids (a dash for
// none; ids in brackets lie beyond the label count), inputs and outputs as
// width:domain (F1 float, F2 float2, F3 float3, F4 float4; a dash for no type
// or, alone, for none), English description, and where they are known the
// French description and display name (the English texts stand in for the
// others).
#include "engine/rendering/shaders/detail/SHD_NodeCatalogue.h"

#include <array>
#include <cstring>

namespace {

// Stands for "no parent" in the base column. CatValid exempts this one value from its range test,
// and CatBuild copies it unchanged into the shape table, so code that reads lBaseType has to
// expect -1 as well as real type ids.
constexpr int32_t kCatNoBase = -1;

// One row as typed in the table below. The rows are filled by position, so the order of these
// fields is the order of the columns: a field added in the middle would shift the columns after it
// in every row. The port and label columns stay as text here and are turned into numbers by
// CatPorts and CatLabels while compiling.
struct SHD_st_CatalogueRow {
    // Must equal the row's position in the table, because later lookups index by id and do not
    // search for it. CatValid enforces this.
    uint32_t ulId;
    // Must be spelled like the enumerator in the first column, prefix included.
    // SHD_fn_lFindNodeType matches this text, while SHD_fn_szNodeName skips its first five
    // characters to get the bare node name.
    const char* szEnumName;
    // Signed so that it can hold kCatNoBase. The parent may stand further down the table:
    // eSID_UVSource names eSID_UVChannel, which is the row after it. This works because the base
    // is stored as an id and is not resolved while the rows are read.
    int32_t lBase;
    // Also serves as the French display name when the row gives none, so it should not be left
    // null.
    const char* szDisplayEn;
    // Either 0 or 1 in the rows. It is carried as a plain number to the descriptor, and nothing in
    // the parsing or validation depends on it.
    uint32_t ulHidden;
    // The rows use 0 to 7. Hidden rows often have 0, but the two columns are independent:
    // eSID_MainOutput is in category 0 and is not hidden, while eSID_LightCurveBase is hidden in
    // category 7.
    uint32_t ulCategory;
    // The number of labels does not have to match the number of inputs. eSID_DiffuseLighting has
    // four labels for five inputs, and the light curves have a label but no input, so code that
    // walks inputs must not use the label count as its limit.
    const char* szLabels;
    // Order matters, since an entry's position becomes its input index in the shape. A row may
    // list up to SHD_k_MaxNodeInputs entries; one more makes CatPorts answer 0xFF and the build
    // stops.
    const char* szInputs;
    // Same notation as the inputs, with room for four entries. eSID_VertexWave uses all four.
    const char* szOutputs;
    // Doubles as the French description when the row has none, so a row needs this text even if it
    // is only a placeholder.
    const char* szDescriptionEn;
    // Null means the row gives no French text, and CatBuild then puts the English pointer in its
    // place. In a literal with a hex escape, split the string before a following hex digit, as
    // "\xE9" "e par" does: an escape takes in all the hex digits after it, so without the split
    // the compiler would read E9E as one character value.
    const char* szDescriptionFr = nullptr;
    // Comes last because the two French columns are optional and only trailing members can be left
    // out of a row. To give a French display name, a row must fill the French description before
    // it.
    const char* szDisplayFr = nullptr;
};

// Row order is id order. The array has a fixed size, so an extra row does not compile, and a
// missing one leaves an empty row at the end that fails the compile-time build. A new type
// therefore needs its enumerator, the count and a row at the matching position changed together.
// As an example, eSID_Output has labels "49 1 32 50" and inputs "F1:0 F4:0 F1:0 F1:0", which
// become four labels and the input types 4, 3, 4, 4.
constexpr SHD_st_CatalogueRow kCatalogueRows[SHD_k_NodeTypeCount] = {
    {eSID_Unknown, "eSID_Unknown", kCatNoBase, "Unknown", 1, 0, "-", "-", "-",
     "Unknown"},
    {eSID_Output, "eSID_Output", kCatNoBase, "Output", 1, 0, "49 1 32 50", "F1:0 F4:0 F1:0 F1:0", "F4:0",
     "Output", "Sortie", "Sortie"},
    {eSID_ConstantColor, "eSID_ConstantColor", kCatNoBase, "Solid Color", 0, 1, "-", "-", "F4:0",
     "Defines a constant color that will be used by this shader", "Definit une couleur constante qui sera utilis\xE9" "e par ce shader", "Couleur Simple"},
    {eSID_ConstantVector, "eSID_ConstantVector", kCatNoBase, "Constant Vector", 0, 1, "-", "-", "F4:0",
     "Defines a set of 4 numerical values that will be used by this shader"},
    {eSID_VertexConstantVector, "eSID_VertexConstantVector", kCatNoBase, "Vertex Constant Vector", 0, 1, "-", "-", "F4:5",
     "Defines at the vertex level a set of 4 numerical values that will be used by this shader"},
    {eSID_ConstantUVWQ, "eSID_ConstantUVWQ", eSID_ConstantVector, "Constant UVs", 0, 1, "-", "-", "F4:1",
     "Defines a constant set of mapping coordinates (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVSource, "eSID_UVSource", eSID_UVChannel, "UV-Source", 0, 1, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVChannel, "eSID_UVChannel", kCatNoBase, "UV-Channel", 1, 0, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVChannel0, "eSID_UVChannel0", eSID_UVChannel, "UV-Channel 1", 1, 0, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVChannel1, "eSID_UVChannel1", eSID_UVChannel, "UV-Channel 2", 1, 0, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVChannel2, "eSID_UVChannel2", eSID_UVChannel, "UV-Channel 3", 1, 0, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_UVChannel3, "eSID_UVChannel3", eSID_UVChannel, "UV-Channel 4", 1, 0, "-", "-", "F4:1",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_Normal, "eSID_Normal", kCatNoBase, "Normal", 0, 1, "-", "-", "F3:0",
     "This represents the vertex normal vector like we can see in 3dsMax. Normals are often used for lighting calculations and chrome/environemental effects"},
    {eSID_VertexNormal, "eSID_VertexNormal", kCatNoBase, "Vertex Normal", 0, 1, "-", "-", "F3:5",
     "This represents the vertex normal vector like we can see in 3dsMax. Normals are often used for lighting calculations and chrome/environemental effects"},
    {eSID_DiffuseLighting, "eSID_DiffuseLighting", kCatNoBase, "Diffuse Lighting", 1, 0, "2 3 4 5", "F3:0 F4:0 F4:0 F4:0 F1:0", "F4:0",
     "nodesc"},
    {eSID_SpecularLighting, "eSID_SpecularLighting", kCatNoBase, "Specular Lighting", 1, 0, "2 6 7", "F4:0 F4:0 F1:0", "F4:0",
     "nodesc"},
    {eSID_DiffuseSunLighting, "eSID_DiffuseSunLighting", kCatNoBase, "Diffuse Sun Lighting", 1, 0, "2 4", "F4:0 F4:0", "F4:0",
     "nodesc"},
    {eSID_SpecularSunLighting, "eSID_SpecularSunLighting", kCatNoBase, "Specular Sun Lighting", 1, 0, "2 6 7", "F3:0 F4:0 F1:0", "F4:0",
     "nodesc"},
    {eSID_AmbientSelfIllum, "eSID_AmbientSelfIllum", kCatNoBase, "Ambient and self illumination", 1, 0, "2 3 5", "F4:0 F4:0", "F4:0",
     "nodesc"},
    {eSID_ShadowTermSunLight, "eSID_ShadowTermSunLight", kCatNoBase, "Sun light shadow term", 1, 0, "2 2", "F4:0 F4:0 -:0", "F3:0",
     "nodesc"},
    {eSID_ShadowTermSunLightOneSM, "eSID_ShadowTermSunLightOneSM", kCatNoBase, "One SM Sun light shadow term", 1, 0, "2 2", "F4:0 F4:0", "F3:0",
     "nodesc"},
    {eSID_ShadowTermParallel, "eSID_ShadowTermParallel", kCatNoBase, "Directional light shadow term", 1, 0, "9 2", "F4:1 F4:0", "F3:0",
     "nodesc"},
    {eSID_ShadowTermLocal, "eSID_ShadowTermLocal", kCatNoBase, "Spot light shadow term", 1, 0, "9 2", "F4:1 F4:0", "F3:0",
     "nodesc"},
    {eSID_ComputeParallelShadowMap, "eSID_ComputeParallelShadowMap", kCatNoBase, "Compute parallel shadow map", 1, 0, "-", "-", "F1:0",
     "nodesc"},
    {eSID_ComputeLocalShadowMap, "eSID_ComputeLocalShadowMap", kCatNoBase, "Compute local shadow map", 1, 0, "-", "-", "F1:0",
     "nodesc"},
    {eSID_MUL, "eSID_MUL", kCatNoBase, "Multiplier", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Multiplier : Multiplies 2 RGBA values", "Multiplicateur : Permet de multiplier 2 valeurs RGBA", "Multiplicateur"},
    {eSID_VERTEX_MUL, "eSID_VERTEX_MUL", kCatNoBase, "Vertex Multiplier", 0, 4, "8 8", "F4:5 F4:5", "F4:5",
     "Vertex Multiplier : Multiplies 2 Vertex RGBA values"},
    {eSID_MUL2X, "eSID_MUL2X", eSID_MUL, "Multiplier 2x", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Multiplier * 2: Multiplies 2 RGBA values and multiplies the result by 2"},
    {eSID_VERTEX_MUL2X, "eSID_VERTEX_MUL2X", eSID_MUL, "Vertex Multiplier 2x", 0, 4, "8 8", "F4:5 F4:5", "F4:5",
     "Vertex Multiplier * 2: Multiplies 2 RGBA values at the vertex level and multiplies the result by 2"},
    {eSID_ADD, "eSID_ADD", eSID_MUL, "Additionner", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Adder: Adds 2 RGBA values"},
    {eSID_VERTEX_ADD, "eSID_VERTEX_ADD", eSID_VERTEX_MUL, "Vertex Additionner", 0, 4, "8 8", "F4:5 F4:5", "F4:5",
     "Vertex Adder: Adds 2 RGBA values au vertex"},
    {eSID_UV_MUL, "eSID_UV_MUL", eSID_MUL, "UV Multiplier", 0, 5, "9 9", "F4:1 F4:1", "F4:1",
     "UV Multiplier : Multiplies 2 mapping coordinates"},
    {eSID_UV_MUL2X, "eSID_UV_MUL2X", eSID_MUL2X, "UV Multiplier 2x", 0, 5, "9 9", "F4:1 F4:1", "F4:1",
     "UV Multiplier * 2: Multiplies 2 mapping coordinates, and multiplies the result by 2"},
    {eSID_UV_ADD, "eSID_UV_ADD", eSID_ADD, "UV Additionner", 0, 5, "9 9", "F4:1 F4:1", "F4:1",
     "UV Adder: Adds 2 mapping coordinates"},
    {eSID_Tex2D, "eSID_Tex2D", kCatNoBase, "Texture 2D", 0, 3, "9", "F2:1", "F4:0",
     "Texture 2D : Samples a texture using the U and V mapping coordinates (2D)"},
    {eSID_OffsetBump, "eSID_OffsetBump", eSID_Tex2D, "Offset Bump Texture", 0, 3, "9", "F2:1", "F4:1",
     "Offset Bump : (aka Virtual Displacement Mapping). Samples a grayscale height texture using the U and V mapping coordinates (2D) and generate modified UVs that will produce a fake displacement map effect."},
    {eSID_TexBump, "eSID_TexBump", eSID_Tex2D, "Normal map", 0, 3, "9", "F2:1", "F4:0",
     "Fetches a Normal from a compressed or uncompressed texture (technical name : tangent-space normal map) using the U and V mapping coordinates"},
    {eSID_Combiner4D, "eSID_Combiner4D", kCatNoBase, "Color Combiner", 0, 4, "10 11 12 13", "F1:0 F1:0 F1:0 F1:0", "F4:0",
     "Combines 4 separate color-components into a single RGBA color. For instance, you can build a RGBA color using the red component of 4 different colors, Often useful to change the alpha of a RGBA color"},
    {eSID_VsCombiner4D, "eSID_VsCombiner4D", kCatNoBase, "Vertex Color Combiner", 0, 4, "10 11 12 13", "F1:5 F1:5 F1:5 F1:5", "F4:5",
     "Combines 4 separate color-components into a single RGBA color. For instance, you can build a RGBA color using the red component of 4 different colors, Often useful to change the alpha of a RGBA color"},
    {eSID_Blender, "eSID_Blender", kCatNoBase, "Alpha Blending", 0, 4, "8 8 14", "F4:0 F4:0 F1:0", "F4:0",
     "Blends 2 colors using an opacity for color #2"},
    {eSID_FurColorBlender, "eSID_FurColorBlender", kCatNoBase, "Fur Color Blender", 0, 4, "8 8 14 8 14", "F4:0 F4:0 F1:0 F4:0 F1:0", "F4:0",
     "Allow to blend input color 1 (diffuse) with two colors (input 2 and 4). Each color has a blend coefficient between 0 and 1 (input 3 and 5). Typical use is with the \"FurLayer\" nodes used as blend coefficients and the diffuse texture used as input color 1 and materials inputs colors used as additional color inputs."},
    {eSID_FurLayer, "eSID_FurLayer", kCatNoBase, "Fur Layer", 0, 1, "-", "-", "F1:0",
     "This node is used complementary of the fur color blender. It should be linked on the color opacity input. it allow to define the proportion of the 1st and the 2d color input displayed on the fur. It is pixel shader only!"},
    {eSID_AlphaTestCondition, "eSID_AlphaTestCondition", kCatNoBase, "Alpha Test Condition", 0, 1, "- [8]", "F1:0", "F1:0",
     "This node compares the input value (usually texture alpha) with the alpha test value, for example it can be linked to the \"Nz Condition\" output of complex shaders."},
    {eSID_UV_Combiner4D, "eSID_UV_Combiner4D", eSID_Combiner4D, "UV Combiner", 0, 5, "15 16 17 18", "F1:1 F1:1 F1:1 F1:1", "F4:1",
     "Combines 2 (or 3, or 4) separate mapping coordinates-components into a single UVWQ mapping coordinate. For instance, you can use this to build U and V coordinates separately and then use them to sample a texture. Most of the time, you won't need to do anything with the W and Q coordinates (unless you know what you're doing)"},
    {eSID_VsUVCombiner4D, "eSID_VsUVCombiner4D", eSID_VsCombiner4D, "Vertex UV Combiner", 0, 5, "15 16 17 18", "F1:4 F1:4 F1:4 F1:4", "F4:4",
     "Combines 2 (or 3, or 4) separate mapping coordinates-components into a single UVWQ mapping coordinate. For instance, you can use this to build U and V coordinates separately and then use them to sample a texture. Most of the time, you won't need to do anything with the W and Q coordinates (unless you know what you're doing)"},
    {eSID_UV_Blender, "eSID_UV_Blender", eSID_Blender, "UV Alpha Blending", 0, 5, "9 9 19", "F4:1 F4:1 F1:0", "F4:1",
     "Blends 2 mapping coordinates using an opacity source for the 2nd coordinate"},
    {eSID_Normal2UV, "eSID_Normal2UV", kCatNoBase, "Normal to UVs", 0, 4, "2", "F3:0", "F4:1",
     "Creates mapping coordinates from the input normal. This is mostly used to produce fake environment/chrome effects"},
    {eSID_RGB2UV, "eSID_RGB2UV", kCatNoBase, "Color to UV", 0, 4, "8", "F4:0", "F4:1",
     "Creates mapping coordinates from the input color. No modification is done on the input values."},
    {eSID_UV2RGB, "eSID_UV2RGB", kCatNoBase, "UV to Color", 0, 5, "9", "F4:1", "F4:0",
     "Creates a RGBA color from the input mapping coordinates. No modification is done on the input values. This may be used if non-UV values are stored in the object's mapping coordinates (typically mask values stored in the W/Q fields)"},
    {eSID_MainOutput, "eSID_MainOutput", kCatNoBase, "Shader Definition", 0, 0, "20 21 22 27 5 23 24 28 25 26 31 32 33 38 40 41 42 43 44 45 46 51 60", "F3:0 F3:0 F4:0 F4:0 F4:0 F4:0 F4:0 F1:0 F1:2 F1:2 F1:0 F1:0 F4:0 F1:0 F1:0 F1:3 F1:0 F1:0 F3:0 F3:0 F3:0 F1:0 F1:6", "-",
     "Main definition node for the shader"},
    {eSID_Invert, "eSID_Invert", kCatNoBase, "Invert", 0, 4, "8", "F4:0", "F4:0",
     "Inverts an RGBA color. Warning : Will have unexpected result on HDR colors."},
    {eSID_VertexInvert, "eSID_VertexInvert", kCatNoBase, "Vertex Invert", 0, 4, "8", "F4:5", "F4:5",
     "Inverts a vertex color."},
    {eSID_LightCurveBase, "eSID_LightCurveBase", kCatNoBase, "SHD_SN_LightCurveBase", 1, 7, "0", "-", "F1:2",
     " "},
    {eSID_LightCurve_Linear, "eSID_LightCurve_Linear", eSID_LightCurveBase, "Light Curve Linear ", 0, 7, "0", "-", "F1:2",
     "Default lighting response curve : Linear variation from unlit to fully lit."},
    {eSID_LightCurve_Ramp, "eSID_LightCurve_Ramp", eSID_LightCurveBase, "Light Curve Cell Shading", 0, 7, "0", "-", "F1:2",
     "Ramp response curve : cartoon like : 0 or 1"},
    {eSID_UVScroll, "eSID_UVScroll", kCatNoBase, "UV Scroll", 0, 5, "9", "F4:1", "F4:1",
     "This will produce an UV scrolling"},
    {eSID_UVRotate, "eSID_UVRotate", kCatNoBase, "UV Rotate", 0, 5, "9", "F4:1", "F4:1",
     "This will rotate the mapping coordinates"},
    {eSID_VertexUVSource, "eSID_VertexUVSource", eSID_UVSource, "Vertex UV-Source", 0, 1, "-", "-", "F4:4",
     "This represents the object's UV coordinates that the artist has defined in 3dsMax (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_VertexUVScroll, "eSID_VertexUVScroll", eSID_UVScroll, "Vertex UV Scroll", 0, 5, "9 39", "F4:4 F4:4", "F4:4",
     "This will produce an UV scrolling"},
    {eSID_VertexUVRotate, "eSID_VertexUVRotate", eSID_UVRotate, "Vertex UV Rotate", 0, 5, "9 39", "F4:4 F4:4", "F4:4",
     "This will rotate the mapping coordinates"},
    {eSID_VertexUVConstantRotation, "eSID_VertexUVConstantRotation", kCatNoBase, "Vertex UV Constant Rotation", 0, 5, "9 61", "F4:4 F1:4", "F4:4",
     "This will rotate the mapping coordinates from a constant angle"},
    {eSID_VertexUVToPixelUV, "eSID_VertexUVToPixelUV", kCatNoBase, "Vertex UV to Pixel", 0, 5, "9", "F4:4", "F4:1",
     "This passes the Vertex UV to the pixel shader"},
    {eSID_LinearFresnel, "eSID_LinearFresnel", kCatNoBase, "Linear Fresnel", 0, 4, "2", "F4:0", "F4:0",
     "Computes a fresnel term using the normal vector"},
    {eSID_ExtrusionMap, "eSID_ExtrusionMap", eSID_OffsetBump, "Extrusion", 0, 3, "9 8 8 2", "F4:1 F4:0 F4:0 F4:0", "F4:0 F4:0",
     "Computes an extrusion according to an offset texture, and if there's a hole in this textures, replaces the color with the other color"},
    {eSID_Clamp, "eSID_Clamp", kCatNoBase, "RGBA Clamp", 0, 4, "8", "F4:0", "F4:0",
     "Clamps a color between 0 and 1"},
    {eSID_VertexClamp, "eSID_VertexClamp", kCatNoBase, "Vertex RGBA Clamp", 0, 4, "8", "F4:5", "F4:5",
     "Clamps a vertex color between 0 and 1"},
    {eSID_LODDelta, "eSID_LODDelta", kCatNoBase, "LOD Delta", 0, 1, "-", "-", "F1:0",
     "Delta (between 0 and 1) for the next Level Of Detail"},
    {eSID_LODMUL, "eSID_LODMUL", kCatNoBase, "LOD Multiplier", 0, 4, "8", "F4:0", "F4:0",
     "LOD Multiplier : Multiplies the input RGB Value with the inverted LOD Factor (input color becomes black when approaching next LOD)"},
    {eSID_LODBlender, "eSID_LODBlender", kCatNoBase, "LOD Blending", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Blends 2 colors using LOD delta as opacity for color #2"},
    {eSID_UVLODBlender, "eSID_UVLODBlender", kCatNoBase, "UV LOD Blending", 0, 5, "9 9", "F4:1 F4:1", "F4:1",
     "Blends 2 UVs using LOD delta as opacity for UV #2"},
    {eSID_Luminance, "eSID_Luminance", kCatNoBase, "Luminance", 0, 4, "8", "F4:0", "F4:0",
     "Converts the input color to grayscale"},
    {eSID_ConstantMUL, "eSID_ConstantMUL", eSID_ConstantVector, "Multiplier Constant", 0, 4, "8", "F4:0", "F4:0",
     "Multiplier Constant: Multiplies the input RGBA value with a constant vector"},
    {eSID_VertexConstantMUL, "eSID_VertexConstantMUL", eSID_VertexConstantVector, "Vertex Multiplier Constant", 0, 4, "8", "F4:5", "F4:5",
     "Vertex Multiplier Constant: Multiplies the input RGBA value with a constant vector in the vertex shader"},
    {eSID_UV_ConstantMUL, "eSID_UV_ConstantMUL", eSID_ConstantUVWQ, "UV Multiplier Constant", 0, 5, "9", "F4:1", "F4:1",
     "UV Multiplier Constant : Multiplies one mapping coordinate with a constant vector"},
    {eSID_RGB_Ramp, "eSID_RGB_Ramp", kCatNoBase, "RGB Ramp", 0, 4, "8 29", "F1:0 F1:0", "F1:0",
     "RGB Ramp: Outputs 0 (black) or 1 (white) according to a threshold value"},
    {eSID_ParticleUVScroll, "eSID_ParticleUVScroll", eSID_UVScroll, "Particle UV Scroll", 0, 6, "9 30", "F4:1 F1:1", "F4:1",
     "This will produce an UV scrolling using the particle time"},
    {eSID_ParticleUVRotate, "eSID_ParticleUVRotate", eSID_UVRotate, "Particle UV Rotate", 0, 6, "9 30", "F4:1 F1:1", "F4:1",
     "This will rotate the mapping coordinates using the particle time"},
    {eSID_SfxParticleColor, "eSID_SfxParticleColor", kCatNoBase, "SFX Particle color", 0, 6, "-", "-", "F4:0",
     "This will return the particle current interpolated color. Not compatible with DustFX."},
    {eSID_ZOffset, "eSID_ZOffset", kCatNoBase, " ", 1, 0, "31", "F1:0", "F1:0",
     " "},
    {eSID_SpecularResult, "eSID_SpecularResult", kCatNoBase, "Specular Result", 0, 1, "-", "-", "F4:0",
     "Specular Result"},
    {eSID_FlatChrome, "eSID_FlatChrome", kCatNoBase, "Flat Chrome", 0, 4, "2 9", "F3:0 F2:1", "F4:1",
     "Flat Chrome : Uses the normal and UV coordinnates to create a fake chrome effect, even on flat surfaces"},
    {eSID_Tangent2Screen, "eSID_Tangent2Screen", kCatNoBase, "Tangent to Screen", 0, 4, "2", "F4:0", "F4:0",
     "Tangent to screen : Converts a tangent space normal to a screen space normal"},
    {eSID_World2Screen, "eSID_World2Screen", kCatNoBase, "World to Screen", 0, 4, "2", "F4:0", "F4:0",
     "World to screen :  Converts a world space normal to a screen space normal"},
    {eSID_Normalize, "eSID_Normalize", kCatNoBase, "Normalize4D", 0, 4, "2", "F4:0", "F4:0",
     "Normalize4D : Normalizes the RGB components of the input RGBA vector to unit length, leaving the alpha unchanged"},
    {eSID_Normalize3D, "eSID_Normalize3D", kCatNoBase, "Normalize3D", 0, 4, "2", "F3:0", "F3:0",
     "Normalize3D : Normalizes the input RGB vector to unit length"},
    {eSID_TexBumpTangent, "eSID_TexBumpTangent", eSID_Tex2D, "Tangent Normal map", 0, 3, "9", "F2:1", "F4:0",
     "Fetches a tangent space Normal from a compressed or uncompressed texture (technical name : tangent-space normal map) using the U and V mapping coordinates. Requires the use of a 'Tangent To Screen' node to be used for lighting or anything else"},
    {eSID_MaterialColor_Emissive, "eSID_MaterialColor_Emissive", eSID_MaterialInput, "Material Color 1", 0, 2, "-", "-", "F4:0 F4:5",
     "Material Color 1"},
    {eSID_MaterialColor_Diffuse, "eSID_MaterialColor_Diffuse", eSID_MaterialInput, "Material Color 2", 0, 2, "-", "-", "F4:0 F4:5",
     "Material Color 2"},
    {eSID_MaterialColor_Specular, "eSID_MaterialColor_Specular", eSID_MaterialInput, "Material Color 3", 0, 2, "-", "-", "F4:0 F4:5",
     "Material Color 3"},
    {eSID_MaterialInput, "eSID_MaterialInput", eSID_ConstantColor, "Material Color", 1, 2, "-", "-", "F4:0 F4:5",
     "Material Color"},
    {eSID_SpecularCubeMap, "eSID_SpecularCubeMap", kCatNoBase, "CubeMap Specular", 0, 3, "2 34 35", "F3:0 F1:0 F1:0", "F4:0",
     "CubeMap Specular"},
    {eSID_SpecularCubeMap4X, "eSID_SpecularCubeMap4X", kCatNoBase, "CubeMap Specular with 4 samples", 0, 3, "2 34", "F3:0 F1:0", "F4:0",
     "CubeMap Specular Multisample 4X"},
    {eSID_DiffuseCubeMap, "eSID_DiffuseCubeMap", kCatNoBase, "CubeMap Diffuse", 0, 3, "2 34", "F3:0 F1:0", "F4:0",
     "CubeMap Diffuse"},
    {eSID_FakeCubeMap, "eSID_FakeCubeMap", kCatNoBase, "CubeMap Fake", 0, 3, "2", "F3:0", "F4:0",
     "CubeMap Fake (TEMP - apply a generic cube map instead of the regular one)"},
    {eSID_VertexColor, "eSID_VertexColor", kCatNoBase, "PS Vertex Color", 0, 1, "-", "-", "F4:0",
     "Gets the vertex color in the pixel shader"},
    {eSID_VsVertexColor, "eSID_VsVertexColor", kCatNoBase, "VS Vertex Color", 0, 1, "-", "-", "F4:5",
     "Gets the vertex color in the vertex shader"},
    {eSID_VertexLightColor, "eSID_VertexLightColor", kCatNoBase, "Vertex Light Color", 0, 1, "-", "-", "F4:0",
     "Gets the vertex light color"},
    {eSID_ParticleNormalMap, "eSID_ParticleNormalMap", eSID_Tex2D, "Particle Normal Map", 0, 6, "9", "F2:1", "F4:0",
     "Creates a normal map for particles only"},
    {eSID_ProjectiveTex, "eSID_ProjectiveTex", kCatNoBase, "Mirror texture", 0, 3, "9", "F4:1", "F4:0",
     "Mirror texture"},
    {eSID_Position, "eSID_Position", kCatNoBase, "Position", 0, 1, "-", "-", "F4:1",
     "Vertex position vector"},
    {eSID_PositionZOnly, "eSID_PositionZOnly", kCatNoBase, "Positionz", 1, 1, "-", "-", "F4:1",
     "Unprojected Z"},
    {eSID_VertexScreenPosition, "eSID_VertexScreenPosition", kCatNoBase, "Vertex Position", 0, 1, "-", "-", "F4:4",
     "Vertex screen position vector"},
    {eSID_OffsetBumpWithInput, "eSID_OffsetBumpWithInput", eSID_Tex2D, "Offset Bump With Input", 0, 3, "9", "F2:1 F1:0", "F4:1",
     "Offset Bump With Imput: (aka Virtual Displacement Mapping). Samples a grayscale height texture using the U and V mapping coordinates (2D) and generate modified UVs that will produce a fake displacement map effect."},
    {eSID_DiffuseAndSpecularLighting, "eSID_DiffuseAndSpecularLighting", kCatNoBase, "Diffuse And Specular Lighting", 1, 0, "2 3 4 5 6 7 [2]", "F3:0 F4:0 F4:0 F4:0 F4:0 F1:0 F4:0", "F4:0 F4:0",
     "nodesc"},
    {eSID_ColorSelector, "eSID_ColorSelector", kCatNoBase, "Color Selector", 0, 4, "8", "F1:0", "F4:0",
     "Selects a color range (0 elsewhere)"},
    {eSID_LightCurve_OverLap, "eSID_LightCurve_OverLap", eSID_LightCurveBase, "Light Curve Overlap", 0, 7, "0", "-", "F1:2",
     "Overlap lighting curve : Accepts to light some pixels that are close to the edge."},
    {eSID_CubeAmbient, "eSID_CubeAmbient", kCatNoBase, "Cube Ambient", 0, 1, "-", "-", "F4:0",
     "Cube Ambient Average Color of the cube map"},
    {eSID_GlowLimit, "eSID_GlowLimit", kCatNoBase, "Glow Limit", 0, 1, "-", "-", "F3:0",
     "Limit HDR Color after which the pixel will glow"},
    {eSID_ScreenDepth, "eSID_ScreenDepth", kCatNoBase, "ScreenDepth DEBUG ONLY", 0, 1, "-", "-", "F1:0",
     "FOR DEBUG ONLY !"},
    {eSID_DepthAlpha, "eSID_DepthAlpha", kCatNoBase, "Depth Alpha", 0, 6, "- [39]", "F1:0", "F1:0",
     "Depth alpha to fade particles to remove intersections with geometry"},
    {eSID_SinusFX, "eSID_SinusFX", kCatNoBase, "SinusFX", 0, 1, "-", "-", "F1:3",
     "Sinus Effect on the vertex position"},
    {eSID_SinusFX_UV2, "eSID_SinusFX_UV2", eSID_SinusFX, "SinusFX_UV2", 0, 1, "-", "-", "F1:3",
     "Sinus Effect on the vertex position using UV2.u"},
    {eSID_VertexWave, "eSID_VertexWave", kCatNoBase, "Vertex Wave", 0, 5, "54 55 56 57", "F2:4 F2:4 F1:4 F1:4", "F3:4 F3:4 F3:4 F3:4",
     "Vertex Wave : simalates an ocean wave"},
    {eSID_VertexWaveEnd, "eSID_VertexWaveEnd", kCatNoBase, "Vertex Wave End", 0, 5, "36 2 59 58", "F3:4 F3:4 F3:4 F3:4", "F3:4",
     "Vertex Wave End : close a sum of Vertex Wave"},
    {eSID_VertexUVToPostTransform, "eSID_VertexUVToPostTransform", kCatNoBase, "Vertex UV to transform", 0, 5, "9", "F3:4", "F1:6",
     "Vertex UV to transform: convert a vertex uv to transfom data"},
    {eSID_InflateForOutline, "eSID_InflateForOutline", kCatNoBase, "Inflate", 1, 1, "-", "-", "F1:3",
     "--"},
    {eSID_UntransformedNormal, "eSID_UntransformedNormal", kCatNoBase, "Untrans Normal", 0, 1, "-", "-", "F3:0",
     "This represents the vertex normal vector like we can see in 3dsMax. Normals are often used for lighting calculations and chrome/environemental effects"},
    {eSID_Vertex_UV_ConstantMUL, "eSID_Vertex_UV_ConstantMUL", eSID_ConstantUVWQ, "Vertex UV Multiplier Constant", 0, 5, "9", "F4:4", "F4:4",
     "UV Multiplier Constant : Multiplies one mapping coordinate with a constant vector"},
    {eSID_Vertex_UV_MUL, "eSID_Vertex_UV_MUL", eSID_MUL, "Vertex UV Multiplier", 0, 5, "9 9", "F4:4 F4:4", "F4:4",
     "UV Multiplier : Multiplies 2 mapping coordinates"},
    {eSID_Vertex_UV_MUL2X, "eSID_Vertex_UV_MUL2X", eSID_MUL2X, "Vertex UV Multiplier 2x", 0, 5, "9 9", "F4:4 F4:4", "F4:4",
     "UV Multiplier * 2: Multiplies 2 mapping coordinates, and multiplies the result by 2"},
    {eSID_Vertex_UV_ADD, "eSID_Vertex_UV_ADD", eSID_ADD, "Vertex UV Additionner", 0, 5, "9 9", "F4:4 F4:4", "F4:4",
     "UV Adder: Adds 2 mapping coordinates"},
    {eSID_ColorSinusFX, "eSID_ColorSinusFX", eSID_SinusFX, "Sinus Color FX", 0, 4, "-", "-", "F3:5",
     "Sinus Effect on the vertex color"},
    {eSID_ConstantVertexColor, "eSID_ConstantVertexColor", eSID_ConstantColor, "Constant Vertex Color", 0, 1, "-", "-", "F3:5",
     "Constant Vertex color"},
    {eSID_VertexColorToPixel, "eSID_VertexColorToPixel", kCatNoBase, "Vertex Color to Pixel", 0, 4, "8", "F3:5", "F3:0",
     "Passes the vertex color to the pixel shader"},
    {eSID_ViewPosition, "eSID_ViewPosition", kCatNoBase, "ViewPosition", 0, 1, "-", "-", "F4:0",
     "ViewPosition"},
    {eSID_VertexWorldHeight, "eSID_VertexWorldHeight", kCatNoBase, "Vertex World Height", 0, 1, "-", "-", "F1:5",
     "Vertex World Height"},
    {eSID_VertexColorClamp, "eSID_VertexColorClamp", kCatNoBase, "Vertex Color ClampEx", 0, 4, "8 52 53", "F4:5 F4:5 F4:5", "F4:5",
     "Clamp a vertex color between a min and a max value"},
    {eSID_AverageColor, "eSID_AverageColor", eSID_PixelAverageColor, "Vertex Average Color", 0, 1, "-", "-", "F3:4",
     "At the vertex level, gives the average Lighting color to avoid too bright effects in dark levels"},
    {eSID_PixelAverageColor, "eSID_PixelAverageColor", kCatNoBase, "Pixel Average Color", 0, 1, "-", "-", "F3:0",
     "Per pixel, gives the average Lighting color to avoid too bright effects in dark levels"},
    {eSID_Tex2DMTap, "eSID_Tex2DMTap", eSID_Tex2D, "Texture 2D", 1, 3, "9", "F2:1", "F4:1",
     "Texture 2D : Samples a texture using the U and V mapping coordinates (2D)"},
    {eSID_Tex2DYUV, "eSID_Tex2DYUV", eSID_Tex2D, "Texture 2D YUV", 0, 3, "9", "F2:1", "F4:0",
     "Texture 2D YUV : Samples a texture using the U and V mapping coordinates (2D)"},
    {eSID_YuvToRGB, "eSID_YuvToRGB", kCatNoBase, "YuvToRGB", 0, 4, "8", "F4:0", "F4:0",
     "YuvToRGB"},
    {eSID_OffsetBumpExt, "eSID_OffsetBumpExt", eSID_ConstantVector, "Offset Bump Texture Ext", 0, 3, "9 8", "F2:1 F1:0", "F4:1",
     "Offset Bump Ext : (aka Virtual Displacement Mapping). Samples a grayscale height texture using the U and V mapping coordinates (2D) and generate modified UVs that will produce a fake displacement map effect."},
    {eSID_SimpleCubeMap, "eSID_SimpleCubeMap", kCatNoBase, "Simple CubeMap Specular", 0, 3, "2", "F3:0", "F4:0",
     "Simple CubeMap"},
    {eSID_AmbientOcclusion, "eSID_AmbientOcclusion", kCatNoBase, "AmbientOcclusion", 0, 1, "-", "-", "F3:0",
     "Value of the ambient occlusion factor (white or fetched from the internal ambient occlusion texture [stage #5])"},
    {eSID_AmbientOcclusionDiffuseMultiplier, "eSID_AmbientOcclusionDiffuseMultiplier", kCatNoBase, "AmbientOcclusionDiffuseMultiplier", 1, 1, "-", "-", "F4:0",
     "Amount of ambient occlusion applied on diffuse lighting"},
    {eSID_ReliefBump, "eSID_ReliefBump", eSID_Tex2D, "Relief Bump", 0, 3, "9", "F2:1", "F4:1",
     "Relief Bump : (aka Relief Mapping). Samples a grayscale height texture using the U and V mapping coordinates (2D) and generate modified UVs that will produce a fake displacement map effect."},
    {eSID_VertexUVBoxAnim, "eSID_VertexUVBoxAnim", kCatNoBase, "Vertex UV Anim", 0, 5, "9 30 30", "F4:4 F1:4 F1:4", "F4:4",
     "VertexUVBoxAnim : Animates UVs using SubTextures"},
    {eSID_VertexUVBoxAnimBlend, "eSID_VertexUVBoxAnimBlend", eSID_VertexUVBoxAnim, "Vertex UV Anim Blend", 0, 5, "9 30 30", "F4:4 F1:4 F1:4", "F4:4 F4:4",
     "VertexUVBoxAnimBlend : Animates UVs using SubTextures, produces 2 UVs and an alpha value (in the W channel of first output)"},
    {eSID_LightCurve_Back, "eSID_LightCurve_Back", eSID_LightCurveBase, "Transluscent back curve", 0, 7, "0", "-", "F1:2",
     "Transluscent back curve."},
    {eSID_VertexUVBoxAnimBlendPingPong, "eSID_VertexUVBoxAnimBlendPingPong", eSID_VertexUVBoxAnim, "Vertex UV Anim Blend (Ping Pong)", 0, 5, "9 30 30", "F4:4 F1:4 F1:4", "F4:4 F4:4",
     "VertexUVBoxAnimBlendPingPong : Animates UVs using SubTextures, produces 2 UVs and an alpha value (in the W channel of first output)"},
    {eSID_DayTime, "eSID_DayTime", kCatNoBase, "Mission Time", 0, 1, "-", "-", "F1:0",
     "Value of the mission day time between 0 and 1"},
    {eSID_DayTimeBlend, "eSID_DayTimeBlend", kCatNoBase, "Mission Time Blend", 0, 4, "8 8 8", "F4:0 F4:0 F4:0", "F4:0",
     "Blends between 3 colors according to mission time"},
    {eSID_DayTimeGlobal, "eSID_DayTimeGlobal", kCatNoBase, "Global DayTime", 0, 1, "-", "-", "F1:0",
     "Value of the day time between 0 and 24"},
    {eSID_DayTimeBlendGlobal, "eSID_DayTimeBlendGlobal", eSID_DayTimeBlend, "Global Time Blend", 0, 4, "8 8 8", "F4:0 F4:0 F4:0", "F4:0",
     "Blends between 3 colors according to daytime"},
    {eSID_SymetricDayTimeGlobal, "eSID_SymetricDayTimeGlobal", kCatNoBase, "Symetrical DayTime", 0, 1, "-", "-", "F1:0",
     "Value of the day time : 0 -> 12 -> 0"},
    {eSID_SymetricalDayTimeBlend, "eSID_SymetricalDayTimeBlend", eSID_DayTimeBlend, "Symetrical Time Blend", 0, 4, "8 8 8", "F4:0 F4:0 F4:0", "F4:0",
     "Blends between 3 colors according to symetrical daytime"},
    {eSID_ColorSelectorSmooth, "eSID_ColorSelectorSmooth", eSID_ColorSelector, "Smooth Color Selector", 0, 4, "8", "F1:0", "F4:0",
     "Selects a color range (0 elsewhere) with a smooth ramp"},
    {eSID_RGBARamp4X, "eSID_RGBARamp4X", eSID_ColorSelector, "PS RGBA Linear Ramp 4X", 0, 4, "8 52 53", "F4:0 F4:0 F4:0", "F4:0",
     "Compute a linear ramp for each color channel and outputs 0 if color <= min, 1 if color >= max and a linear interpolation between min and max."},
    {eSID_VS_RGBARamp4X, "eSID_VS_RGBARamp4X", eSID_ColorSelector, "VS RGBA Linear Ramp 4X", 0, 4, "8 52 53", "F4:5 F4:5 F4:5", "F4:5",
     "Compute a linear ramp for each color channel and outputs 0 if color <= min, 1 if color >= max and a linear interpolation between min and max."},
    {eSID_VertexColorSelectorSmooth, "eSID_VertexColorSelectorSmooth", eSID_ColorSelector, "Vertex Smooth Color Selector", 0, 4, "8", "F1:5", "F4:5",
     "Selects a vertex color range (0 elsewhere) with a smooth ramp"},
    {eSID_Wind_UV1, "eSID_Wind_UV1", kCatNoBase, "Grass Wind UV1", 0, 1, "-", "-", "F1:3",
     "Wind for spritegen grass blades using UV1.x as coefficient"},
    {eSID_InflateForFur, "eSID_InflateForFur", kCatNoBase, "Fur Inflate", 0, 1, "-", "-", "F1:3",
     "It's necessary to use it for the fur effect. It should be linked on transform output."},
    {eSID_InflateForFurDirection, "eSID_InflateForFurDirection", kCatNoBase, "Fur Direction Inflate", 0, 1, "-", "-", "F1:3",
     "This Node is the same as above, but it allows to edit parameters. It should be linked on transform output. It has parameters for fur effect: Gravity, Direction strength, Wind Multiplier, Wind Randomness, Wind Speed and Wind Period."},
    {eSID_UsePrecalcLighting, "eSID_UsePrecalcLighting", kCatNoBase, "UsePrecalcLighting", 1, 1, "-", "-", "F4:0",
     "--"},
    {eSID_SinusFXNoNormal, "eSID_SinusFXNoNormal", eSID_SinusFX, "SinusFX NoNormal", 0, 1, "-", "-", "F1:3",
     "Sinus Effect on the vertex position"},
    {eSID_CustomProjPosition, "eSID_CustomProjPosition", kCatNoBase, "CustomProjPosition", 0, 1, "-", "-", "F4:1",
     "Vertex position vector"},
    {eSID_Lightning, "eSID_Lightning", kCatNoBase, "Lightning", 0, 1, "-", "-", "F1:0",
     "Lightning coefficient"},
    {eSID_EasyMorph, "eSID_EasyMorph", kCatNoBase, "EasyMorph", 0, 1, "-", "-", "F1:3",
     "EasyMorph : Uses vertex colors to morph the object"},
    {eSID_ConditionalMUL, "eSID_ConditionalMUL", kCatNoBase, "Conditional Multiplier", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Conditional Multiplier : Multiplies 2 RGBA values with test on the first value"},
    {eSID_DiffuseMultiplier, "eSID_DiffuseMultiplier", kCatNoBase, "DiffuseMultiplier", 0, 4, "8", "F4:0", "F4:0",
     "Diffuse Multiplier"},
    {eSID_WetMultiplier, "eSID_WetMultiplier", kCatNoBase, "Wet Multiplier", 0, 4, "8", "F4:0", "F4:0",
     "Wet Multiplier"},
    {eSID_WetCoefficient, "eSID_WetCoefficient", kCatNoBase, "Wet Coefficient", 0, 1, "-", "-", "F1:0",
     "Wet Coefficient"},
    {eSID_DuDvScale, "eSID_DuDvScale", kCatNoBase, "dUdV Scaler", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Allow to scale or change direction of a dUdV color. First input is the color to scale and second input is the scale for each channel."},
    {eSID_RainProcess, "eSID_RainProcess", kCatNoBase, "RainProcess", 0, 4, "47 48", "F3:0 F1:0", "F4:0",
     "hard coded Rain reflection Process"},
    {eSID_AfterRainProcess, "eSID_AfterRainProcess", kCatNoBase, "AfterRainProcess", 0, 4, "47 48", "F3:0 F1:0", "F4:0",
     "hard coded After Rain reflection Process"},
    {eSID_SawWave, "eSID_SawWave", kCatNoBase, "SawWave", 0, 4, "30", "F1:0", "F1:0",
     "SawWave : Creates a Saw Wave from a linear input value for back and forth animation"},
    {eSID_VolumeAlpha, "eSID_VolumeAlpha", kCatNoBase, "Volume Alpha", 0, 6, "31 31 39", "F1:0 F1:0 F1:0", "F1:0",
     "Volume alpha to fade particles according to the length of the ray pass the volume"},
    {eSID_ElapseTime, "eSID_ElapseTime", kCatNoBase, "Elapse Time", 0, 1, "-", "-", "F1:0",
     "Engine elapse time in mille second"},
    {eSID_SUB, "eSID_SUB", eSID_MUL, "Substractor", 0, 4, "8 8", "F4:0 F4:0", "F4:0",
     "Substractor: Subtracts 2 RGBA values"},
    {eSID_VERTEX_SUB, "eSID_VERTEX_SUB", kCatNoBase, "Vertex Substractor", 0, 4, "8 8", "F4:5 F4:5", "F4:5",
     "Vertex Substractor: Subtracts 2 vertex RGBA values"},
    {eSID_UV_SUB, "eSID_UV_SUB", eSID_SUB, "UV Subtracter", 0, 5, "9 9", "F4:1 F4:1", "F4:1",
     "UV Subtracter: Substracts 2 mapping coordinates"},
    {eSID_VolumeAmbLightIntensity, "eSID_VolumeAmbLightIntensity", kCatNoBase, "Volume Ambient Light Intensity", 0, 6, "31 39", "F1:0 F1:0", "F1:0",
     "Ambient light intensity on the background lit by the particle volumetric lights"},
    {eSID_UV_DUDV, "eSID_UV_DUDV", eSID_ConstantVector, "UV DuDv", 0, 5, "9 8 8", "F4:1 F1:0 F1:0", "F4:1",
     "UV DuDv : Add Scaled DuDv"},
    {eSID_VertexUVViewRotate, "eSID_VertexUVViewRotate", eSID_UVRotate, "Vertex UV ViewRotate", 0, 5, "9", "F4:4", "F4:4",
     "This will rotate the mapping coordinates according to the view direction"},
    {eSID_VertexUVViewScroll, "eSID_VertexUVViewScroll", eSID_UVScroll, "Vertex UV VScroll", 0, 5, "9", "F4:4", "F4:4",
     "This will produce an UV scrolling according to the view direction"},
    {eSID_PulseWave, "eSID_PulseWave", kCatNoBase, "PulseWave", 0, 4, "30", "F1:0", "F1:0",
     "PulseWave : Creates a Impulse Wave from a linear input value for loop animation"},
    {eSID_VertexUntransformedNormal, "eSID_VertexUntransformedNormal", eSID_UntransformedNormal, "Vertex Untrans Normal", 0, 1, "-", "-", "F3:5",
     "This represents the vertex normal vector like we can see in 3dsMax. Normals are often used for lighting calculations and chrome/environemental effects"},
    {eSID_VertexRGB2UV, "eSID_VertexRGB2UV", kCatNoBase, "Vertex Color to Vertex UV", 0, 4, "8", "F4:5", "F4:4",
     "Creates mapping coordinates from the input color. No modification is done on the input values."},
    {eSID_VERTEX_UV_SUB, "eSID_VERTEX_UV_SUB", eSID_SUB, "Vertex UV Substractor", 0, 5, "9 9", "F4:4 F4:4", "F4:4",
     "Vertex UV Substractor: Substracts 2 mapping coordinates"},
    {eSID_VertexConstUVWQ, "eSID_VertexConstUVWQ", eSID_ConstantUVWQ, "Vertex Constant UVs", 0, 1, "-", "-", "F4:4",
     "Defines a constant set of vertex mapping coordinates (Note : the W and Q values may be ignored in most cases, since usual texture mapping only require U and V)"},
    {eSID_VertexUV2RGB, "eSID_VertexUV2RGB", eSID_UV2RGB, "Vertex UV to Vertex Color", 0, 5, "8", "F4:4", "F4:5",
     "In vertex, creates a RGBA color from the input mapping coordinates. No modification is done on the input values. This may be used if non-UV values are stored in the object's mapping coordinates (typically mask values stored in the W/Q fields)"},
    {eSID_VertexElapseTime, "eSID_VertexElapseTime", kCatNoBase, "Vertex Elapse Time", 0, 1, "-", "-", "F1:4",
     "Engine elapse time in mille second in vertex"},
    {eSID_VertexSawWave, "eSID_VertexSawWave", eSID_SawWave, "VertexSawWave", 0, 4, "30", "F1:4", "F1:4",
     "VertexSawWave : Creates a Saw Wave from a linear input value for back and forth animation"},
    {eSID_VertexPulseWave, "eSID_VertexPulseWave", eSID_PulseWave, "VertexPulseWave", 0, 4, "30", "F1:4", "F1:4",
     "VertexPulseWave : Creates a Impulse Wave from a linear input value for loop animation"},
    {eSID_MeshVolumeAlpha, "eSID_MeshVolumeAlpha", kCatNoBase, "Mesh Volumic Alpha", 0, 4, "31 39 39", "F1:0 F1:0 F1:4", "F1:0",
     "Volume alpha to fade meshes according to the length of the ray pass the volume"},
    {eSID_ParticleSinusFXNoNormal, "eSID_ParticleSinusFXNoNormal", eSID_SinusFX, "PSinusNoNormal", 0, 6, "39 39 39", "F3:4 F3:4 F3:4", "F1:3",
     "Particle Sinus Effect on the vertex position"},
    {eSID_PreNZCondition, "eSID_PreNZCondition", kCatNoBase, "internal_PreNZCondition", 1, 4, "39", "F1:0", "F1:0",
     "internal_PreNZCondition"},
    {eSID_PostNZCondition, "eSID_PostNZCondition", kCatNoBase, "internal_PostNZCondition", 1, 4, "-", "-", "F1:0",
     "internal_PostNZCondition"},
    {eSID_VolumeAlphaEx, "eSID_VolumeAlphaEx", eSID_VolumeAlpha, "VolumeAlphaEx", 0, 6, "31 31 39", "F1:0 F1:0 F1:0", "F1:0",
     "Volume Alpha Ex to fade particles according to the length of the ray pass the volume"},
    {eSID_SLShadowTermMUL, "eSID_SLShadowTermMUL", kCatNoBase, "Conditional Multiplier", 1, 4, "8 8", "F3:0 F4:0", "F4:0",
     "Conditional Multiplier : Multiplies 2 RGBA values with test on the first value"},
};

// ---- Compile-time reading of the row columns ---------------------------------

constexpr bool CatIsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at s[i], advancing i.
constexpr uint32_t CatNumber(const char* s, size_t& i) {
    // Builds the value digit by digit: for "49 1" with i at 0, v goes 4, then 49, and i stops at 2
    // on the space. The terminator is not a digit, so the loop also ends at the end of the string.
    uint32_t v = 0;
    while (CatIsDigit(s[i])) v = v * 10 + static_cast<uint32_t>(s[i++] - '0');
    // With no digit at s[i] the answer is 0 and i does not move. That cannot be told apart from a
    // real 0, so both callers test for a digit before calling.
    return v;
}

// The result is a type code, not the number of components: '1' gives 4 while '4' gives 3. Code 0
// is not given to any width because CatPorts uses it for a port without a type. Any other
// character, the terminator included, gives 0xFF.
constexpr uint8_t CatWidthType(char c) {
    // F1 float (4), F2 float2 (1), F3 float3 (2), F4 float4 (3).
    return c == '1' ? 4 : c == '2' ? 1 : c == '3' ? 2 : c == '4' ? 3 : 0xFF;
}

// Parses "F4:0 F1:2 -:0" into types and domains; "-" alone is no entry.
// Answers the count, or 0xFF when the column is malformed.
constexpr uint8_t CatPorts(const char* s, uint8_t* types, uint8_t* domains, uint32_t max) {
    // Both characters are tested so that a lone dash is told apart from "-:0". The first means no
    // ports and leaves the arrays untouched; the second is one port without a type and is counted
    // by the loop below.
    if (s[0] == '-' && s[1] == 0) return 0;
    // Counts the entries completed so far and is also the next index to write. As 0xFF is the
    // error answer, max has to stay below 255 for a count to remain distinct from it.
    uint8_t n = 0;
    // One cursor for the whole column. CatNumber takes it by reference and moves it on past the
    // digits.
    size_t i = 0;
    // Each pass begins on the first character of an entry. For "F4:0 F1:2" the first pass stores
    // type 3 and domain 0 and leaves i at 5, the second stores type 4 and domain 2 and leaves i at
    // 9 on the terminator, and the answer is 2.
    while (s[i]) {
        // Tested before anything is written, so a column with exactly max entries passes and the
        // next one is refused without touching the arrays beyond their end.
        if (n >= max) return 0xFF;
        // Stays 0 for an entry written with a dash, which is how a port without a type appears in
        // the shape. The third input of eSID_ShadowTermSunLight is such a port.
        uint8_t type = 0;
        if (s[i] == 'F') {
            // Reading one character ahead stays within the string: s[i] is 'F', so s[i + 1] is at
            // worst the terminator, which CatWidthType turns into 0xFF.
            type = CatWidthType(s[i + 1]);
            // Passes the failure on at once. Otherwise 0xFF would be stored as if it were a type,
            // and CatValid, which looks at the counts and not at the types, would let the row
            // through.
            if (type == 0xFF) return 0xFF;
            // Skips the letter and the width digit, so that i rests on the colon, just as it does
            // after the dash branch.
            i += 2;
        } else if (s[i] == '-') {
            // A dash has no width digit, so one step is enough to reach the colon.
            ++i;
        } else {
            // Spacing is strict here, unlike in CatLabels. A second space between two entries, or
            // a space at the front of the column, ends up in this branch and fails the build.
            return 0xFF;
        }
        // The order of the two tests matters: s[i + 1] is read only once s[i] is known to be a
        // colon, so the read goes no further than the terminator. Asking for a digit here also
        // means CatNumber has something to consume, so "F4:" is refused and not taken as domain 0.
        if (s[i] != ':' || !CatIsDigit(s[i + 1])) return 0xFF;
        // Moves from the colon to the first digit, where CatNumber expects to start.
        ++i;
        // The test at the top of the loop guarantees that n is below max here, for this array and
        // for the domains alike.
        types[n] = type;
        // Narrowed to a byte to fit the shape. The rows use domains 0 to 6, so nothing is lost;
        // larger numbers than a byte can hold would need a wider field.
        domains[n] = static_cast<uint8_t>(CatNumber(s, i));
        // Raised only after both the type and the domain are stored, so n counts complete entries
        // at every point where the function can leave.
        ++n;
        // Takes exactly one separator, which puts i on the next entry. After a last entry with a
        // trailing space i lands on the terminator and the loop ends normally. Any other character
        // straight after the domain, such as a comma, makes the column malformed.
        if (s[i] == ' ') ++i;
        else if (s[i]) return 0xFF;
    }
    // Elements from n upward were not written by this function, so readers must go by the count
    // and not look for an end mark in the arrays.
    return n;
}

// Parses "2 3 4 [2]", "- [8]" or "-" into the label array; answers the label
// count, or 0xFF when malformed.
constexpr uint32_t CatLabels(const char* s, uint32_t* ids) {
    // Walks the column one token at a time. Here the brackets and the dash are tokens of their
    // own, where CatPorts reads whole entries.
    size_t i = 0;
    // The two counters differ on purpose: slot is the next free place for any id, bracketed or
    // not, while count covers only the ids before the bracket. They move together until a bracket
    // is met.
    uint32_t count = 0, slot = 0;
    // Set at the first opening bracket and not cleared afterwards, so plain labels must all come
    // before the bracketed ones. In "2 [3] 4" the 4 would be stored but not counted.
    bool beyond = false;
    // Every branch below either moves i forward or returns, which is what makes the loop end. A
    // new token kind has to keep to that.
    while (s[i]) {
        // Spaces are skipped one by one, so the amount of space between labels does not matter.
        if (s[i] == ' ') { ++i; continue; }
        // A dash takes no slot. In "- [8]" the 8 therefore goes to ids[0] with a label count of 0,
        // which is the case of eSID_AlphaTestCondition. Once a bracket has been opened, a dash is
        // no longer accepted and falls through to the error below.
        if (s[i] == '-' && !beyond) { ++i; continue; }
        // Stores nothing itself; it only changes how the ids that follow are counted.
        if (s[i] == '[') { beyond = true; ++i; continue; }
        // Skipped as plain punctuation. It does not end the bracketed part, since beyond stays
        // set.
        if (s[i] == ']') { ++i; continue; }
        // Refuses stray characters and also a label that would not fit. Bracketed ids take up
        // slots too, so the limit applies to counted and uncounted ids together. Because the test
        // comes before the write, slot is below SHD_k_NodeLabelIds on the next line.
        if (!CatIsDigit(s[i]) || slot >= SHD_k_NodeLabelIds) return 0xFF;
        // Two different variables change in this statement, slot on the left and i inside the
        // call, so the result does not depend on which side is evaluated first.
        ids[slot++] = CatNumber(s, i);
        // Freezes the count at the bracket. For "2 3 4 5 6 7 [2]" of
        // eSID_DiffuseAndSpecularLighting seven ids are stored and the count stays 6, so the last
        // id can be read from the array but is not announced.
        if (!beyond) count = slot;
    }
    // The error answer travels in the same 32-bit value as a real count. They cannot be confused
    // as long as SHD_k_NodeLabelIds stays below 255.
    return count;
}

// Keeps the two tables in one object so that a single constexpr function can fill and return both.
// They run in parallel: the same index, the type id, selects the descriptor and the shape of one
// node type.
struct SHD_st_CatalogueTables {
    // The empty braces give every element a defined value before CatBuild fills it. Label slots
    // that a row does not use then hold the default and not something indeterminate, which a
    // constexpr object may not contain.
    std::array<SHD_st_NodeDescriptor, SHD_k_NodeTypeCount> descriptors{};
    // Initialised for the same reason: most rows fill only the first few entries of the port
    // arrays.
    std::array<SHD_st_NodeShape, SHD_k_NodeTypeCount> shapes{};
};

// Turns the text rows into the two tables in one pass. It does not stop on a bad row: the parsers'
// 0xFF answers are stored as counts and CatValid finds them afterwards. It runs while the program
// is compiled, so nothing is parsed at start-up. Compilers limit how much work one constant
// evaluation may do, so a much longer table or a costlier parser may need that limit raised.
constexpr SHD_st_CatalogueTables CatBuild() {
    // Has to be initialised here, both for the constant evaluation and because the parsers write
    // only the entries that a row lists.
    SHD_st_CatalogueTables t{};
    // Uses the position as the id throughout. CatValid confirms later that each row's own id
    // agrees with it.
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        const SHD_st_CatalogueRow& row = kCatalogueRows[id];
        // A reference, so that the assignments below go straight into the table being returned.
        SHD_st_NodeDescriptor& d = t.descriptors[id];
        // Taken from the row and not from the loop counter. The two are the same in any table that
        // passes CatValid.
        d.ulTypeId = row.ulId;
        // Only the pointer is copied. It refers to a string literal, which lasts as long as the
        // program, so nobody has to free it. The same goes for the other texts.
        d.szEnumName = row.szEnumName;
        d.szDescriptionEn = row.szDescriptionEn;
        // The fallback is settled here so that users of the descriptor need no null test of their
        // own. For a row without French text both pointers are the same, while eSID_MUL keeps two
        // different ones.
        d.szDescriptionFr = row.szDescriptionFr ? row.szDescriptionFr : row.szDescriptionEn;
        d.szDisplayNameEn = row.szDisplayEn;
        // Falls back separately from the description, so a row with a French description but no
        // French display name gets a mixture of the two languages.
        d.szDisplayNameFr = row.szDisplayFr ? row.szDisplayFr : row.szDisplayEn;
        // Fills the label ids in place and keeps the count, or 0xFF for a malformed column. The
        // array has to hold SHD_k_NodeLabelIds entries, the limit CatLabels works to.
        d.ulLabelCount = CatLabels(row.szLabels, d.aulLabelIds);
        d.ulHidden = row.ulHidden;
        d.ulCategory = row.ulCategory;

        // Second half of the same row: the type's place in the class tree and its ports.
        SHD_st_NodeShape& s = t.shapes[id];
        // Copied without following it, so a type's ports come from its own row and are not
        // inherited. eSID_UV_MUL names eSID_MUL as its base, yet has domain 1 on its ports where
        // eSID_MUL has 0.
        s.lBaseType = row.lBase;
        // The last argument is the limit that keeps CatPorts inside the two input arrays, so it
        // must not be larger than either of them.
        s.ucInputCount = CatPorts(row.szInputs, s.aucInputTypes, s.aucInputDomains, SHD_k_MaxNodeInputs);
        // The literal 4 plays the same part for the output arrays and has to change with their
        // length. A malformed column gives 0xFF, which the adjustment below leaves alone because
        // it looks for 0, so the error still reaches CatValid. The "-" of eSID_MainOutput gives 0
        // and is raised to 1.
        s.ucOutputCount = CatPorts(row.szOutputs, s.aucOutputTypes, s.aucOutputDomains, 4);
        // A dash for the outputs is one output without a type.
        if (s.ucOutputCount == 0) s.ucOutputCount = 1;
    }
    // Returned by value, which is how the finished tables become the initial value of kCatalogue.
    return t;
}

// Checks the finished tables against the rows and gives up at the first fault. Being constexpr, it
// can be used in the static_assert below, so a bad row is met when compiling and not when a node
// is looked up.
constexpr bool CatValid(const SHD_st_CatalogueTables& t) {
    // Covers every type, hidden ones included, since all of them can be reached through the lookup
    // functions.
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        const SHD_st_NodeShape& s = t.shapes[id];
        // With as many rows as types and each id equal to its position, every id occurs exactly
        // once. This one comparison therefore catches swapped, repeated and left-out rows. Without
        // it a lookup by id could hand back the data of another type.
        if (kCatalogueRows[id].ulId != id) return false;
        // Catches an unexpected character in the label column, or more ids than the descriptor can
        // hold.
        if (t.descriptors[id].ulLabelCount == 0xFF) return false;
        // Catches bad port notation as well as too many ports. Since 0xFF is not a usable count, a
        // loop over the ports would run far past the arrays if such a row were let through.
        if (s.ucInputCount == 0xFF || s.ucOutputCount == 0xFF) return false;
        // A base type comes from the table and is never the type itself.
        if (s.lBaseType != kCatNoBase &&
            (s.lBaseType < 0 || s.lBaseType >= static_cast<int32_t>(SHD_k_NodeTypeCount) ||
             s.lBaseType == static_cast<int32_t>(id)))
            return false;
    }
    // The base test above is one step deep: it compares a type with its own base and does not
    // climb further. Anyone who edits the base column should see to it that each chain still ends
    // at kCatNoBase.
    return true;
}

// Its value is fixed at compile time, so it can be used even from constructors of static objects
// in other source files, whatever order those run in. The lookup functions hand out pointers into
// it, which stay valid for the life of the program and point to read-only data.
constexpr SHD_st_CatalogueTables kCatalogue = CatBuild();
// The message does not say which row is wrong. Start with the rows edited last and check their
// position, the spacing of the ports and the number of entries.
static_assert(CatValid(kCatalogue), "a catalogue row is malformed");

}  // namespace

// Answers a pointer into the catalogue, which the caller must not free, or null for an id outside
// it. A -1 from SHD_fn_lFindNodeType can be passed straight in: converted to unsigned it becomes
// 4294967295, fails the range test and gives null.
const SHD_st_NodeDescriptor* SHD_fn_pstGetNodeDescriptor(uint32_t ulTypeId) {
    // As the id is unsigned, this one comparison covers both ends of the range.
    return ulTypeId < SHD_k_NodeTypeCount ? &kCatalogue.descriptors[ulTypeId] : nullptr;
}

// Takes the same ids as the descriptor lookup and answers null in the same cases. To climb the
// class tree, pass lBaseType back in: eSID_UV_MUL2X leads to eSID_MUL2X, then to eSID_MUL, whose
// base is -1, and that gives null and ends the walk.
const SHD_st_NodeShape* SHD_fn_pstGetNodeShape(uint32_t ulTypeId) {
    return ulTypeId < SHD_k_NodeTypeCount ? &kCatalogue.shapes[ulTypeId] : nullptr;
}

// The answer points into the enumerator name and is not a copy, so "eSID_Tex2D" yields "Tex2D"
// with the same terminator and lifetime. This shorter form is not what SHD_fn_lFindNodeType
// accepts, as that function expects the prefix.
const char* SHD_fn_szNodeName(uint32_t ulTypeId) {
    // Every enumerator name is "eSID_" and the node name.
    return ulTypeId < SHD_k_NodeTypeCount ? kCatalogue.descriptors[ulTypeId].szEnumName + 5 : nullptr;
}

// Finds a type by its full enumerator name, with the prefix and in the exact case: "eSID_Tex2D" is
// found, "Tex2D" is not. The name is given with its length and needs no terminator, so a piece of
// a larger text buffer can be passed without copying it.
int32_t SHD_fn_lFindNodeType(const char* pcName, size_t ulLength) {
    // Has to come before the loop, because memcmp must not be given a null pointer.
    if (!pcName) return -1;
    // A plain scan that measures each name again as it goes. For frequent use, look a name up once
    // and keep the id, which gives direct access to the tables.
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        const char* szEnum = kCatalogue.descriptors[id].szEnumName;
        // The length is compared first for two reasons. It keeps memcmp within both strings, and
        // it stops a name from matching the start of a longer one: "eSID_MUL" has 8 characters and
        // "eSID_MUL2X" has 10, so they are not mixed up. A length of 0 matches nothing, since no
        // enumerator name is empty.
        if (std::strlen(szEnum) == ulLength && std::memcmp(szEnum, pcName, ulLength) == 0)
            return static_cast<int32_t>(id);
    }
    // Negative so that it cannot be mistaken for an id, since 0 is a real type, eSID_Unknown. Test
    // for a value below 0 and not for zero.
    return -1;
}

// For names that end in a terminator. The matching is left to the overload above, so both follow
// the same rules.
int32_t SHD_fn_lFindNodeType(const char* szName) {
    // The null test is needed here as well, because strlen would read through the pointer before
    // the other overload could check it.
    return szName ? SHD_fn_lFindNodeType(szName, std::strlen(szName)) : -1;
}
