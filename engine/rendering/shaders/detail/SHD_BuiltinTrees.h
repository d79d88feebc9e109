#pragma once
// The built-in graphs from which the renderer makes its default shader-tree
// sets, and three more that serve no default slot. Each builder fills an
// empty tree: nodes made through the factory for the tree (so appended in
// creation order), the first one the shader definition node and root.
#include <cstdint>

struct SHD_st_ShaderTree;

void SHD_fn_vBuildFallbackTree(SHD_st_ShaderTree* pstTree);        // slot 1
void SHD_fn_vBuildTexturedTree(SHD_st_ShaderTree* pstTree);        // slots 2 and 12
void SHD_fn_vBuildUnlitTextureTree(SHD_st_ShaderTree* pstTree);    // slot 3
void SHD_fn_vBuildTintedTextureTree(SHD_st_ShaderTree* pstTree);   // slot 4
void SHD_fn_vBuildDepthTree(SHD_st_ShaderTree* pstTree);           // slot 5
void SHD_fn_vBuildDepthAlphaTree(SHD_st_ShaderTree* pstTree);      // slot 6
void SHD_fn_vBuildOutlineTree(SHD_st_ShaderTree* pstTree);         // slot 7
void SHD_fn_vBuildEmissiveTree(SHD_st_ShaderTree* pstTree);        // slot 8
void SHD_fn_vBuildTwoTextureTree(SHD_st_ShaderTree* pstTree);      // slot 9
void SHD_fn_vBuildWhiteTree(SHD_st_ShaderTree* pstTree);           // slot 10
void SHD_fn_vBuildBumpScreenTree(SHD_st_ShaderTree* pstTree);      // slot 11
// As slot 6; with ulArgument 0 also the fur inflation on root input 15.
void SHD_fn_vBuildFurDepthTree(SHD_st_ShaderTree* pstTree, uint32_t ulArgument);
void SHD_fn_vBuildVertexColorTree(SHD_st_ShaderTree* pstTree);
void SHD_fn_vBuildEmissiveTextureTree(SHD_st_ShaderTree* pstTree);

// Built-in graph numbers: 1 to 12 the default slots, 13 fur depth (argument
// 0), 14 vertex colour, 15 emissive texture.
constexpr uint32_t SHD_k_BuiltinTreeCount = 15;
// Builds graph ulNumber into an empty tree and gives the tree that number as
// its version: the built-in sets are held by no bigfile entry, so their keys
// differ only by it. False for a number out of 1..15.
bool SHD_fn_bBuildBuiltinTree(uint32_t ulNumber, SHD_st_ShaderTree* pstTree);
