#pragma once
// Shader trees: the node graph of one level of detail of a material, with the
// operations on its node array, the flags derived from its nodes, and its two
// stored forms (the binary form inside a shader-tree set record, and the text
// archive form).
//
// Both readers take nothing on trust: a refused tree says why on the error
// channel, and every node made before the refusal is freed again (the tree
// is left empty). Refused are a type name of 1,024 bytes or more or past the
// data, an unknown type name, more links than the type has inputs, a source
// or root index above the node count, a swizzle above 7, parameter words
// past the data, a texture stage or UV channel above 15, more than
// SHD_k_MaxTreeNodes nodes, and a graph in which a node can reach itself. A
// root index of 0 gives a tree without a root, which cannot be compiled.
#include <cstddef>
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"

class ByteReader;
class SHD_cl_FileArchive;
struct SHD_st_ShaderTreeSet;
struct GDRV_st_Environment;
struct LIG_st_Light;

// The per-draw record the scene renderer fills for a mesh element and hands
// to the per-draw set-up. It lies with the shaders so that the HLSL
// generation and the materials build on one definition.
struct GFX_st_DrawState {
    uint32_t m_ulKeyWord;
    uint32_t m_ulSecondWord;
    uint32_t m_ulDrawFlags;
    uint32_t m_ulDrawMode;              // low six bits: the pass mode
    GDRV_st_Environment* m_pstEnvironment;
    LIG_st_Light** m_ppstLights;
    uint8_t m_ucLightCount;
    uint8_t m_ucUnlit;                  // set in the unlit mode
    uint8_t m_ucFlags;
};

// Flag bits of SHD_st_ShaderTree::m_uiFlags.
constexpr uint32_t SHD_k_TreeOutputNumbers = 0xFF;   // any bit: stored links carry output numbers
constexpr uint32_t SHD_k_TreeProjectiveTex = 0x100;
constexpr uint32_t SHD_k_TreeSineDeformation = 0x200;
constexpr uint32_t SHD_k_TreeDiffuseColor = 0x400;
constexpr uint32_t SHD_k_TreeEmissiveColor = 0x800;
constexpr uint32_t SHD_k_TreeSpecularColor = 0x1000;

// Root inputs the flag update looks at: the vertex deformation and the
// other deformation input.
constexpr uint32_t SHD_k_RootDeformationInput = 15;
constexpr uint32_t SHD_k_RootSecondDeformationInput = 22;

// Bounds of the stored forms.
constexpr uint32_t SHD_k_MaxTypeNameLength = 1023;
constexpr uint32_t SHD_k_MaxTreeNodes = 4096;
constexpr uint32_t SHD_k_MaxSwizzle = 7;

struct SHD_st_ShaderTree {
    SHD_st_ShaderTreeSet* m_pstOwner;
    SHD_cl_ShaderNode* m_poRoot;            // null: no root
    uint8_t m_ucCompileFailed;
    uint32_t m_aulWords[2];                 // the first cleared when the nodes are freed
    uint32_t m_uiFlags;
    uint32_t mui_ThisVersionNumber;
    SHD_cl_ShaderNode** m_ppoNodes;         // engine heap, m_uiNbNodes + 1 entries; stored order
    uint32_t m_uiNbNodes;
    float m_afEmissive[4];                  // rgb times the node's intensity, alpha
    float m_afDiffuse[4];
    float m_afSpecular[4];
};

// The binary form at the reader's position; the reader advances past it.
// ucFormat is the set's format byte, handed to every node's parameters.
bool SHD_fn_bReadShaderTree(SHD_st_ShaderTree* pstTree, ByteReader& roData, uint8_t ucFormat);
// The text form, the archive standing in the tree's section. A missing node
// section fails the read, and the tree then holds no nodes: its links could
// name the missing one.
bool SHD_fn_bReadShaderTreeText(SHD_st_ShaderTree* pstTree, SHD_cl_FileArchive& roArchive);

void SHD_fn_vAddTreeNode(SHD_st_ShaderTree* pstTree, SHD_cl_ShaderNode* poNode);
// Clears every link from the node and the node's own sources, then removes
// it from the array (the caller frees it).
void SHD_fn_vRemoveTreeNode(SHD_st_ShaderTree* pstTree, SHD_cl_ShaderNode* poNode);
SHD_cl_ShaderNode* SHD_fn_poFindTreeNodeByType(const SHD_st_ShaderTree* pstTree, uint32_t ulTypeId);
// Index plus one; 0 when the node is not in the tree.
uint32_t SHD_fn_ulTreeNodeIndex(const SHD_st_ShaderTree* pstTree, const SHD_cl_ShaderNode* poNode);
// Destroys and frees every node and the array; root, count, flags and the
// first word become 0.
void SHD_fn_vFreeShaderTreeNodes(SHD_st_ShaderTree* pstTree);
// Frees the destination's nodes, moves the source's nodes and root into it
// and leaves the source empty.
void SHD_fn_vTakeShaderTreeNodes(SHD_st_ShaderTree* pstDestination, SHD_st_ShaderTree* pstSource);
// Flag bits 0x400, 0x800, 0x1000 and the three colours (the last node of a
// kind gives its colour).
void SHD_fn_vScanMaterialColors(SHD_st_ShaderTree* pstTree);
// Flag bit 0x200 and, for the first tree of a set, the set's deformation flags.
void SHD_fn_vUpdateTreeFlags(SHD_st_ShaderTree* pstTree);
// Marks the nodes reachable from poNode visited and records their texture
// stages and UV channels in the context (the caller clears visited first).
void SHD_fn_vMarkUsedResources(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
// Whether a node of the tree can reach itself through its inputs (what the
// readers refuse).
bool SHD_fn_bTreeHasCycle(const SHD_st_ShaderTree* pstTree);
// Clears every node's visited mark and asks the root whether a node is
// reached twice from it: a cycle, or a node feeding two inputs. False
// without a root.
bool SHD_fn_bTreeReachedTwice(SHD_st_ShaderTree* pstTree);
// Relocation step: the owner, root and array pointers, every node pointer and
// each node's own step (once per node).
void SHD_fn_vRelocateShaderTree(SHD_st_ShaderTree* pstTree);

// The node parameter lines of a node's specific section, through an archive.
class SHD_cl_ArchiveParamWriter : public SHD_cl_ParamWriter {
public:
    explicit SHD_cl_ArchiveParamWriter(SHD_cl_FileArchive& roArchive) : m_roArchive(roArchive) {}
    void vWriteFloat(const char* szKey, float fValue) override;
    void vWriteUnsigned(const char* szKey, uint32_t ulValue) override;
    void vWriteSigned(const char* szKey, int32_t lValue) override;
    void vWriteName(const char* szKey, const char* szValue) override;

private:
    SHD_cl_FileArchive& m_roArchive;
};

class SHD_cl_ArchiveParamReader : public SHD_cl_ParamReader {
public:
    explicit SHD_cl_ArchiveParamReader(SHD_cl_FileArchive& roArchive) : m_roArchive(roArchive) {}
    bool bReadFloat(const char* szKey, float* pfOut) override;
    bool bReadUnsigned(const char* szKey, uint32_t* pulOut) override;
    bool bReadSigned(const char* szKey, int32_t* plOut) override;
    bool bReadName(const char* szKey, char* szOut, size_t ulCapacity) override;

private:
    SHD_cl_FileArchive& m_roArchive;
};
