/*
 * Builds fixed shader graphs in code and picks one by number. SHD_fn_bBuildBuiltinTree calls one
 * builder, then stamps the number on the tree and scans it for material colours. Each builder
 * makes the definition node first through builtin_poRoot, creates its source nodes with the small
 * helpers and links them towards the root's numbered inputs. Nothing here clears a tree
 * beforehand, and a builder replaces its root pointer. Root inputs that a builder does not link
 * are left as node creation set them.
 */
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"

#include <initializer_list>

#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"

namespace {

SHD_cl_ShaderNode* builtin_poMake(SHD_st_ShaderTree* pstTree, uint32_t ulType) {
    return SHD_fn_poCreateShaderNode(ulType, pstTree);
}

// The shader definition node, made first and made the root.
SHD_cl_ShaderNode* builtin_poRoot(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poMake(pstTree, eSID_MainOutput);
    pstTree->m_poRoot = root;
    return root;
}

// Feeds input ulInput of poNode from poSource, with the selector naming the components taken. A
// null node on either side makes this a no-op, so the builders chain creations without checks, and
// a node that was not made just leaves its input unlinked.
void builtin_vLink(SHD_cl_ShaderNode* poNode, uint32_t ulInput, SHD_cl_ShaderNode* poSource, uint32_t ulSelector) {
    if (poNode && poSource) poNode->bConnect(ulInput, poSource, ulSelector, 0);
}

// Stores an integer word, where builtin_poConstant stores floats through vSetParam. The cast is
// unchecked, so poNode must really be an SHD_cl_SN_Row.
void builtin_vParam(SHD_cl_ShaderNode* poNode, uint32_t ulIndex, uint32_t ulWord) {
    if (poNode) static_cast<SHD_cl_SN_Row*>(poNode)->vSetParamWord(ulIndex, ulWord);
}

SHD_cl_ShaderNode* builtin_poUVSource(SHD_st_ShaderTree* pstTree, uint32_t ulChannel) {
    SHD_cl_ShaderNode* uv = builtin_poMake(pstTree, eSID_UVSource);
    builtin_vParam(uv, 0, ulChannel);
    return uv;
}

// A texture on stage ulStage reading the source's .xy.
SHD_cl_ShaderNode* builtin_poTexture(SHD_st_ShaderTree* pstTree, uint32_t ulType, uint32_t ulStage,
                                     SHD_cl_ShaderNode* poUV, uint32_t ulSelector) {
    // Parameter 0 holds the stage and input 0 the coordinates. With a null poUV the texture keeps
    // its stage but gets no coordinates.
    SHD_cl_ShaderNode* tex = builtin_poMake(pstTree, ulType);
    builtin_vParam(tex, 0, ulStage);
    builtin_vLink(tex, 0, poUV, ulSelector);
    return tex;
}

// The five floats go to parameters 0 to 4 in argument order. The tinted tree's (0.7, 0, 0, 0, 1)
// puts 0.7 in parameter 0, which it then takes with SelX, and 1 in parameter 4.
SHD_cl_ShaderNode* builtin_poConstant(SHD_st_ShaderTree* pstTree, float r, float g, float b, float a, float i) {
    SHD_cl_ShaderNode* node = builtin_poMake(pstTree, eSID_ConstantColor);
    if (node) {
        auto* row = static_cast<SHD_cl_SN_Row*>(node);
        const float values[5] = {r, g, b, a, i};
        for (uint32_t k = 0; k < 5; ++k) row->vSetParam(k, values[k]);
    }
    return node;
}

// Tex2D on stage 0 fed by a UV source on channel 0 (.xy).
SHD_cl_ShaderNode* builtin_poBaseTexture(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* uv = builtin_poUVSource(pstTree, 0);
    return builtin_poTexture(pstTree, eSID_Tex2D, 0, uv, SHD_e_SelXY);
}

// Common part of the depth, depth alpha and fur depth trees. The position's z passes through a
// UV2RGB node to root input 5, and a constant fills inputs 2, 3, 4 and 6. With bAlpha the
// constant's fourth value is 1 instead of 0, inputs 2 and 3 take all four components, and the base
// texture's w goes to input 11. Input 15 is left alone, so the fur tree can link it afterwards.
void builtin_vDepth(SHD_st_ShaderTree* pstTree, SHD_cl_ShaderNode* poRoot, bool bAlpha) {
    SHD_cl_ShaderNode* z = builtin_poMake(pstTree, eSID_PositionZOnly);
    SHD_cl_ShaderNode* v = builtin_poMake(pstTree, eSID_UV2RGB);
    builtin_vLink(v, 0, z, SHD_e_SelZ);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, bAlpha ? 1.0f : 0.0f, 1);
    builtin_vLink(poRoot, 5, v, SHD_e_SelZ);
    if (!bAlpha) {
        for (uint32_t input : {2u, 3u, 4u, 6u}) builtin_vLink(poRoot, input, c, SHD_e_SelX);
        return;
    }
    builtin_vLink(poRoot, 2, c, SHD_e_SelXYZW);
    builtin_vLink(poRoot, 3, c, SHD_e_SelXYZW);
    builtin_vLink(poRoot, 4, c, SHD_e_SelX);
    builtin_vLink(poRoot, 6, c, SHD_e_SelX);
    builtin_vLink(poRoot, 11, builtin_poBaseTexture(pstTree), SHD_e_SelW);
}

}  // namespace

// The textured tree with a Luminance node between the texture and input 2.
void SHD_fn_vBuildFallbackTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* tex = builtin_poBaseTexture(pstTree);
    SHD_cl_ShaderNode* luminance = builtin_poMake(pstTree, eSID_Luminance);
    builtin_vLink(luminance, 0, tex, SHD_e_SelXYZ);
    builtin_vLink(root, 2, luminance, SHD_e_SelXYZ);
    builtin_vLink(root, 0, builtin_poMake(pstTree, eSID_Normal), SHD_e_SelXYZ);
}

void SHD_fn_vBuildTexturedTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    builtin_vLink(root, 2, builtin_poBaseTexture(pstTree), SHD_e_SelXYZ);
    builtin_vLink(root, 0, builtin_poMake(pstTree, eSID_Normal), SHD_e_SelXYZ);
}

// The texture goes to input 5, while input 2 is held at the zero constant together with 4 and 6.
// No normal is linked to input 0.
void SHD_fn_vBuildUnlitTextureTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* tex = builtin_poBaseTexture(pstTree);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, 0, 1);
    builtin_vLink(root, 5, tex, SHD_e_SelXYZ);
    for (uint32_t input : {2u, 4u, 6u}) builtin_vLink(root, input, c, SHD_e_SelXYZW);
    builtin_vLink(root, 11, tex, SHD_e_SelW);
}

void SHD_fn_vBuildTintedTextureTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* tex = builtin_poBaseTexture(pstTree);
    SHD_cl_ShaderNode* k = builtin_poConstant(pstTree, 0.7f, 0, 0, 0, 1);
    SHD_cl_ShaderNode* emissive = builtin_poMake(pstTree, eSID_MaterialColor_Emissive);
    SHD_cl_ShaderNode* blend = builtin_poMake(pstTree, eSID_Blender);
    builtin_vLink(blend, 0, tex, SHD_e_SelXYZW);
    builtin_vLink(blend, 1, emissive, SHD_e_SelXYZW);
    // The weight is the constant's x, 0.7. Because input 11 takes the blender's w, the alpha mixes
    // texture and emissive colour too.
    builtin_vLink(blend, 2, k, SHD_e_SelX);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, 0, 1);
    builtin_vLink(root, 4, c, SHD_e_SelXYZW);
    builtin_vLink(root, 5, blend, SHD_e_SelXYZW);
    builtin_vLink(root, 11, blend, SHD_e_SelW);
}

void SHD_fn_vBuildDepthTree(SHD_st_ShaderTree* pstTree) { builtin_vDepth(pstTree, builtin_poRoot(pstTree), false); }

void SHD_fn_vBuildDepthAlphaTree(SHD_st_ShaderTree* pstTree) { builtin_vDepth(pstTree, builtin_poRoot(pstTree), true); }

// Reads no texture: inputs 5 and 11 both come from the emissive node. Input 15 takes the inflate
// node, the same input the fur depth tree uses for its own.
void SHD_fn_vBuildOutlineTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, 0, 0);
    SHD_cl_ShaderNode* emissive = builtin_poMake(pstTree, eSID_MaterialColor_Emissive);
    SHD_cl_ShaderNode* inflate = builtin_poMake(pstTree, eSID_InflateForOutline);
    builtin_vLink(root, 4, c, SHD_e_SelXYZW);
    builtin_vLink(root, 5, emissive, SHD_e_SelXYZW);
    builtin_vLink(root, 15, inflate, SHD_e_SelX);
    builtin_vLink(root, 11, emissive, SHD_e_SelW);
}

// Like the outline tree but without the inflate link; the constant on input 4 also has 1 as its
// fourth and fifth values.
void SHD_fn_vBuildEmissiveTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, 1, 1);
    SHD_cl_ShaderNode* emissive = builtin_poMake(pstTree, eSID_MaterialColor_Emissive);
    builtin_vLink(root, 4, c, SHD_e_SelXYZW);
    builtin_vLink(root, 5, emissive, SHD_e_SelXYZW);
    builtin_vLink(root, 11, emissive, SHD_e_SelW);
}

void SHD_fn_vBuildTwoTextureTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* uvA = builtin_poUVSource(pstTree, 0);
    SHD_cl_ShaderNode* uvB = builtin_poUVSource(pstTree, 1);
    // One UV source carries two coordinate pairs: stage 0 reads the xy of channel 1 and stage 1
    // its zw. Channel 0 addresses no texture here; its x is the blend weight further down.
    SHD_cl_ShaderNode* t1 = builtin_poTexture(pstTree, eSID_Tex2D, 0, uvB, SHD_e_SelXY);
    SHD_cl_ShaderNode* t2 = builtin_poTexture(pstTree, eSID_Tex2D, 1, uvB, SHD_e_SelZW);
    SHD_cl_ShaderNode* mul = builtin_poMake(pstTree, eSID_MUL2X);
    builtin_vLink(mul, 0, t1, SHD_e_SelXYZW);
    builtin_vLink(mul, 1, t2, SHD_e_SelXYZW);
    SHD_cl_ShaderNode* clamp = builtin_poMake(pstTree, eSID_Clamp);
    // The clamp sits ahead of the blender, so the mix with grey works on the limited product.
    builtin_vLink(clamp, 0, mul, SHD_e_SelXYZW);
    SHD_cl_ShaderNode* grey = builtin_poConstant(pstTree, 0.5f, 0.5f, 0.5f, 0.5f, 1);
    SHD_cl_ShaderNode* blend = builtin_poMake(pstTree, eSID_Blender);
    builtin_vLink(blend, 0, grey, SHD_e_SelXYZW);
    builtin_vLink(blend, 1, clamp, SHD_e_SelXYZW);
    builtin_vLink(blend, 2, uvA, SHD_e_SelX);
    builtin_vLink(root, 5, blend, SHD_e_SelXYZ);
    SHD_cl_ShaderNode* c = builtin_poConstant(pstTree, 0, 0, 0, 0, 1);
    for (uint32_t input : {2u, 4u, 6u}) builtin_vLink(root, input, c, SHD_e_SelXYZW);
    // The w comes from the stage 0 texture alone, not from the product or the blend.
    builtin_vLink(root, 11, t1, SHD_e_SelW);
    builtin_poConstant(pstTree, 0.5f, 0.5f, 0.5f, 0.5f, 1);  // made and left unlinked, as the original does
}

void SHD_fn_vBuildWhiteTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    builtin_vLink(root, 2, builtin_poConstant(pstTree, 1, 1, 1, 1, 1), SHD_e_SelXYZ);
    builtin_vLink(root, 0, builtin_poMake(pstTree, eSID_Normal), SHD_e_SelXYZ);
}

// Both textures share one UV source, so the bump map on stage 1 and the colour map on stage 0 are
// read at the same coordinates. The bump result passes through World2Screen to input 0, where the
// textured tree links a Normal node.
void SHD_fn_vBuildBumpScreenTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* uv = builtin_poUVSource(pstTree, 0);
    SHD_cl_ShaderNode* bump = builtin_poTexture(pstTree, eSID_TexBumpTangent, 1, uv, SHD_e_SelXY);
    SHD_cl_ShaderNode* screen = builtin_poMake(pstTree, eSID_World2Screen);
    builtin_vLink(screen, 0, bump, SHD_e_SelXYZ);
    builtin_vLink(root, 0, screen, SHD_e_SelXYZ);
    SHD_cl_ShaderNode* tex = builtin_poTexture(pstTree, eSID_Tex2D, 0, uv, SHD_e_SelXY);
    builtin_vLink(root, 2, tex, SHD_e_SelXYZW);
    builtin_vLink(root, 11, tex, SHD_e_SelW);
}

void SHD_fn_vBuildFurDepthTree(SHD_st_ShaderTree* pstTree, uint32_t ulArgument) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    builtin_vDepth(pstTree, root, true);
    // Any argument other than 0 gives the same links as the depth alpha tree.
    if (ulArgument == 0) builtin_vLink(root, 15, builtin_poMake(pstTree, eSID_InflateForFurDirection), SHD_e_SelX);
}

// The vertex normal serves as the colour on input 2, by way of the VertexColorToPixel node; no
// texture is read.
void SHD_fn_vBuildVertexColorTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    SHD_cl_ShaderNode* normal = builtin_poMake(pstTree, eSID_VertexNormal);
    SHD_cl_ShaderNode* toPixel = builtin_poMake(pstTree, eSID_VertexColorToPixel);
    builtin_vLink(toPixel, 0, normal, SHD_e_SelXYZ);
    builtin_vLink(root, 2, toPixel, SHD_e_SelXYZ);
}

// The emissive colour goes to input 2 here, not to input 5 as in the emissive tree, and the
// texture supplies only its w.
void SHD_fn_vBuildEmissiveTextureTree(SHD_st_ShaderTree* pstTree) {
    SHD_cl_ShaderNode* root = builtin_poRoot(pstTree);
    builtin_vLink(root, 2, builtin_poMake(pstTree, eSID_MaterialColor_Emissive), SHD_e_SelXYZW);
    builtin_vLink(root, 11, builtin_poBaseTexture(pstTree), SHD_e_SelW);
}

// Returns false for a null tree or an unknown number, in both cases before the tree is touched.
// True means that the number was known and its builder ran; the builders return nothing, so it
// does not tell whether each node was created.
bool SHD_fn_bBuildBuiltinTree(uint32_t ulNumber, SHD_st_ShaderTree* pstTree) {
    if (!pstTree) return false;
    switch (ulNumber) {
    case 1: SHD_fn_vBuildFallbackTree(pstTree); break;
    case 2:
    // Numbers 2 and 12 build the same graph and differ only in the number stored below.
    case 12: SHD_fn_vBuildTexturedTree(pstTree); break;
    case 3: SHD_fn_vBuildUnlitTextureTree(pstTree); break;
    case 4: SHD_fn_vBuildTintedTextureTree(pstTree); break;
    case 5: SHD_fn_vBuildDepthTree(pstTree); break;
    case 6: SHD_fn_vBuildDepthAlphaTree(pstTree); break;
    case 7: SHD_fn_vBuildOutlineTree(pstTree); break;
    case 8: SHD_fn_vBuildEmissiveTree(pstTree); break;
    case 9: SHD_fn_vBuildTwoTextureTree(pstTree); break;
    case 10: SHD_fn_vBuildWhiteTree(pstTree); break;
    case 11: SHD_fn_vBuildBumpScreenTree(pstTree); break;
    case 13: SHD_fn_vBuildFurDepthTree(pstTree, 0); break;
    case 14: SHD_fn_vBuildVertexColorTree(pstTree); break;
    case 15: SHD_fn_vBuildEmissiveTextureTree(pstTree); break;
    default: return false;
    }
    pstTree->mui_ThisVersionNumber = ulNumber;
    // Has to follow the builder, since the emissive nodes do not exist until it has run.
    SHD_fn_vScanMaterialColors(pstTree);
    return true;
}
