#pragma once
// Shader nodes: the base class of the 191 node classes, the input link record,
// value types and selectors, the factory, and the parameter entries that the
// stored tree forms (binary and text) call.
//
// A node lives on the engine heap. It owns its input array but not its source
// nodes, which belong to the tree (or whoever created them). Nodes are made
// only by SHD_fn_poCreateShaderNode and freed by their owner with
// SHD_fn_vDeleteShaderNode (or vDeleteSubgraph for a whole graph).
//
// Graph walks (branch marks, used components, mask clearing, early emission,
// the passes over nodes deferred to a conditional block, UV-channel searches,
// subgraph deletion) reach a node shared by several paths a bounded number of
// times, with the results of a walk along every path, so a stack of shared
// nodes costs time linear in its size and a cycle ends.
#include <cstddef>
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_NodeCatalogue.h"

class ByteReader;
class ByteWriter;
class SHD_cl_ShaderNode;
struct SHD_st_ShaderTree;

// The HLSL width of an output or of the value an input expects.
enum SHD_en_ValueType : uint32_t {
    SHD_e_TypeUnset = 0,
    SHD_e_TypeFloat2 = 1,
    SHD_e_TypeFloat3 = 2,
    SHD_e_TypeFloat4 = 3,
    SHD_e_TypeFloat = 4,
    // A selection never yields it, so an input of this type accepts no link.
    SHD_e_TypeReserved = 5,
};

// Where a value lives; read only by the node preview of the generation.
enum SHD_en_ValueDomain : uint32_t {
    SHD_e_DomainPixelValue = 0,
    SHD_e_DomainPixelUV = 1,
    SHD_e_DomainLightCurve = 2,
    SHD_e_DomainVertexDeformation = 3,
    SHD_e_DomainVertexUV = 4,
    SHD_e_DomainVertexValue = 5,
    SHD_e_DomainPostTransform = 6,
};

// The components a link takes from its source output.
enum SHD_en_Selector : uint32_t {
    SHD_e_SelXYZW = 0,
    SHD_e_SelXYZ = 1,
    SHD_e_SelXY = 2,
    SHD_e_SelZW = 3,
    SHD_e_SelX = 4,
    SHD_e_SelY = 5,
    SHD_e_SelZ = 6,
    SHD_e_SelW = 7,
};
constexpr uint32_t SHD_k_SelectorCount = 8;

// Texture stages and UV channels a generation knows; a node asking for one
// beyond them is refused when its tree is read.
constexpr uint32_t SHD_k_StageCount = 16;
constexpr uint32_t SHD_k_UVChannelCount = 16;

constexpr uint32_t SHD_k_MaxOutputs = 4;
constexpr uint32_t SHD_k_OutputNameSize = 96;
// Name parameters (material-input names): 127 characters and the terminator.
constexpr uint32_t SHD_k_ParamNameSize = 128;

// One input of a node.
struct SHD_st_InputLink {
    SHD_cl_ShaderNode* poSource;  // null: unconnected
    uint32_t ulOutput;            // output number of the source, 0..3
    uint32_t ulSelector;          // SHD_en_Selector
    uint32_t ulType;              // SHD_en_ValueType the input expects
    uint32_t ulDomain;            // SHD_en_ValueDomain the input expects
};

// Where a value of 1 to 4 components travels from the vertex to the pixel
// shader: per component an interpolator (0..7) and its component (0..3).
struct SHD_st_InterpolatorSlot {
    uint8_t ucCount;  // 0: not allocated yet
    uint8_t aucInterpolator[4];
    uint8_t aucComponent[4];
};

// The eight text sections of a generation, in storage order.
enum SHD_en_HlslSection : uint32_t {
    SHD_e_VsDeclarations = 0,  // vertex-shader constants, samplers and functions
    SHD_e_VsOutputStruct = 1,  // members of struct VertexOutput
    SHD_e_VsParameters = 2,    // parameter lines of VertexShader_Main, each ending ",\n"
    SHD_e_VsBody = 3,          // statements of VertexShader_Main
    SHD_e_PsOutputStruct = 4,  // members of struct PS_OUTPUT
    SHD_e_PsDeclarations = 5,  // pixel-shader constants, samplers and functions
    SHD_e_PsParameters = 6,    // parameter lines of PixelShader_Main
    SHD_e_PsBody = 7,          // statements of PixelShader_Main
};
constexpr uint32_t SHD_k_HlslSectionCount = 8;
constexpr uint32_t SHD_k_HlslSectionSize = 51200;  // the text pool's chunk size
constexpr uint32_t SHD_k_InterpolatorCount = 8;
constexpr uint32_t SHD_k_ContextSlotCount = 20;

// The state of one HLSL generation run (SHD_HlslContext.h has the
// operations on it). Allocated zero-filled per run; fields in the order the
// original lays them out.
struct SHD_st_HlslContext {
    SHD_cl_ShaderNode* m_poPreNode;        // emitted before the start node (the Z offset), or null
    uint32_t m_ulPassWord;                 // render-state word of the draw
    SHD_cl_ShaderNode* m_poDeformation;    // source of root input 15, or null
    char m_aszSections[SHD_k_HlslSectionCount][SHD_k_HlslSectionSize];
    uint8_t aucStageUsed[SHD_k_StageCount];       // texture stage n read by a reachable node
    uint8_t aucUVDeclared[SHD_k_UVChannelCount];  // vUV<n> is a vertex input
    uint8_t aucUVMask[SHD_k_UVChannelCount];      // components of vUV<n> needed (bit 0 x .. bit 3 w)
    uint8_t m_aucCurveWritten[2];          // CustomDotProductCurve, CustomDotProductCurveSpec written
    uint32_t m_ulFlagsA;                   // SHD_k_CtxA*: draw configuration and declared-once marks
    uint32_t m_ulFlagsB;                   // SHD_k_CtxB*
    uint8_t m_aucSamplerDeclared[SHD_k_StageCount];  // sampler register n declared
    uint8_t m_ucSecondRun;                 // 1 in the second run
    uint32_t m_ulFreeComponents;           // second run: components the first run left free
    const uint32_t* m_pulVertexInputs;     // count, then that many kinds (1 position, 2 normal frame)
    SHD_st_ShaderTree* m_pstTree;
    SHD_st_InputLink* m_pstLink13;         // root inputs read by the output node's emitter
    SHD_st_InputLink* m_pstLink14;
    SHD_st_InputLink* m_pstLink16;
    SHD_cl_ShaderNode* m_poRoot;           // the shader definition node
    uint8_t m_aucInterpolators[SHD_k_InterpolatorCount][4];  // 1: component taken
    uint8_t m_ucInterpolatorOverflow;
    SHD_st_InterpolatorSlot m_astSlots[SHD_k_ContextSlotCount];  // SHD_en_ContextSlot
};

// The parameter lines of a node's specific section in a text archive. The
// archive formats each line with its current prefix: "%s%s=%f\n" for floats,
// "%s%s=%lu\n" unsigned, "%s%s=%d\n" signed, "%s%s=%s\n" names.
class SHD_cl_ParamWriter {
public:
    virtual ~SHD_cl_ParamWriter() = default;
    virtual void vWriteFloat(const char* szKey, float fValue) = 0;
    virtual void vWriteUnsigned(const char* szKey, uint32_t ulValue) = 0;
    virtual void vWriteSigned(const char* szKey, int32_t lValue) = 0;
    virtual void vWriteName(const char* szKey, const char* szValue) = 0;
};

// Typed lookups of a key in a node's specific section. Each answers false and
// leaves *out unchanged when the key is missing or its value does not parse.
// bReadName writes at most ulCapacity bytes, a longer value cut, always
// terminated.
class SHD_cl_ParamReader {
public:
    virtual ~SHD_cl_ParamReader() = default;
    virtual bool bReadFloat(const char* szKey, float* pfOut) = 0;
    virtual bool bReadUnsigned(const char* szKey, uint32_t* pulOut) = 0;
    virtual bool bReadSigned(const char* szKey, int32_t* plOut) = 0;
    virtual bool bReadName(const char* szKey, char* szOut, size_t ulCapacity) = 0;
};

class SHD_cl_ShaderNode {
public:
    SHD_cl_ShaderNode() = default;
    SHD_cl_ShaderNode(const SHD_cl_ShaderNode&) = delete;
    SHD_cl_ShaderNode& operator=(const SHD_cl_ShaderNode&) = delete;

    // The 37 operations, in this order.
    // Frees nothing: the owner releases inputs (vDestroy) and memory.
    virtual ~SHD_cl_ShaderNode();
    // Base part: no inputs, one untyped output, appended to pTree when given,
    // output names made, visited 1, branch flag and mask 0. Each class then
    // makes its inputs, outputs and parameter defaults.
    virtual void vInit(SHD_st_ShaderTree* pTree);
    virtual void vDestroy();
    // Relocation step: translates the input array and each source.
    virtual void vFixUp();
    virtual void vWriteParamsText(SHD_cl_ParamWriter& roWriter) const;
    // pszSection is the node's specific section; the parameter classes do not
    // need it.
    virtual void vReadParamsText(SHD_cl_ParamReader& roReader, const char* pszSection);
    // Appends the parameter words (little-endian; names 128 bytes) in the form
    // bReadParamsBinary reads for tree-set format ulVersion (the bytes a
    // format skips are written as zeros).
    virtual bool bWriteParamsBinary(ByteWriter& roOut, uint32_t ulVersion) const;
    // Reads the same words for tree-set format ulVersion; false (the node's
    // fields partly read) when the data ends before the words do, or a value
    // is out of range (a texture stage or UV channel above 15).
    virtual bool bReadParamsBinary(ByteReader& roIn, uint32_t ulVersion);
    virtual void vFreeInputs();
    // Destroys and frees every node reachable from the inputs, each once,
    // then frees this node's inputs. This node itself stays.
    virtual void vDeleteSubgraph();
    virtual uint32_t ulGetInputCount() const;
    virtual uint32_t ulGetInputType(uint32_t ulInput) const;
    virtual void vSetInputType(uint32_t ulInput, uint32_t ulType);
    virtual uint32_t ulGetInputDomain(uint32_t ulInput) const;
    virtual void vSetInputDomain(uint32_t ulInput, uint32_t ulDomain);
    virtual uint32_t ulGetOutputDomain(uint32_t ulOutput) const;
    virtual void vSetOutputDomain(uint32_t ulDomain, uint32_t ulOutput);
    virtual uint32_t ulGetOutputType(uint32_t ulOutput, bool bRaw) const;
    virtual void vSetOutputType(uint32_t ulType, uint32_t ulOutput);
    virtual void vAllocInputs(uint32_t ulCount);
    // Links input ulInput to output ulOutput of poSource through ulSelector.
    // A null source: true, nothing changes. A selection the input's type does
    // not accept (or an input or output out of range): false, nothing changes.
    virtual bool bConnect(uint32_t ulInput, SHD_cl_ShaderNode* poSource, uint32_t ulSelector, uint32_t ulOutput);
    // ulMask bit k: component k of this node's value is read.
    virtual void vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask);
    virtual void vClearMasks();
    virtual void vClearVisited();
    virtual void vSetVisited();
    virtual bool bEmitEarly(SHD_st_HlslContext* pstCtx);
    virtual bool bEmitInputsFirst(SHD_st_HlslContext* pstCtx, bool bDeferBranch);
    virtual SHD_cl_ShaderNode* poFindUVChannelNode(uint32_t ulChannel);
    virtual SHD_cl_ShaderNode* poFindPixelUVChannelNode(uint32_t ulChannel);
    virtual bool bEmit(SHD_st_HlslContext* pstCtx) = 0;
    virtual bool bEmitPrologue(SHD_st_HlslContext* pstCtx);
    virtual int32_t lGetTextureStage() const;
    virtual int32_t lGetUVChannel() const;
    virtual const SHD_st_NodeDescriptor* pstGetDescriptor() const;
    virtual bool bIsRoot() const;
    virtual void vMakeOutputNames();
    virtual uint32_t ulGetSize() const;

    // Branch marks: vClearBranch sets the branch mask of this node and every
    // node below it to 0; vMarkBranch ORs the mask in (1 needed outside any
    // conditional block, 2 inside one) and passes it down, the conditional
    // input of a branch node with 2.
    void vClearBranch();
    void vMarkBranch(uint32_t ulMask);
    // True when this node is visited, or a source reached from it is reached
    // a second time (a cycle, or a node feeding two inputs). Sets visited on
    // the way; the caller clears the flags first.
    bool bReachedTwice();
    // False, with a message on the error channel, when a texture stage or UV
    // channel of the node (parameters included) lies above 15: the tree
    // readers refuse such a tree. bReadParamsBinary already refuses them;
    // text parameters are checked here after vReadParamsText.
    bool bParamsInRange() const;

    // The input link ulInput (null out of range).
    SHD_st_InputLink* pstGetInput(uint32_t ulInput);
    const SHD_st_InputLink* pstGetInput(uint32_t ulInput) const;
    uint32_t ulGetOutputCount() const { return m_ulOutputCount; }
    const char* szGetOutputName(uint32_t ulOutput) const;
    // The node's type id (its descriptor row).
    uint32_t ulGetTypeId() const;

    // Fields, in the order the original node lays them out.
    uint32_t m_ulInputCount = 0;
    uint32_t m_ulOutputCount = 0;
    SHD_st_InputLink* m_pstInputs = nullptr;
    uint32_t m_aulOutputTypes[SHD_k_MaxOutputs] = {};
    uint32_t m_aulOutputDomains[SHD_k_MaxOutputs] = {};
    char m_aszOutputNames[SHD_k_MaxOutputs][SHD_k_OutputNameSize] = {};
    uint8_t m_ucVisited = 0;
    uint8_t m_ucBranchNode = 0;
    uint8_t m_ucBranchMask = 0;
    // Row of the descriptor table; 0 for a bare base node.
    uint32_t m_ulTypeId = 0;

    // Walk bookkeeping, private to the walks above: per kind of walk the
    // stamp of the last walk that reached the node, the mask bits the
    // used-component walk has passed on, the deletion list link.
    uint32_t m_aulWalkStamps[8] = {};
    uint8_t m_ucWalkMask = 0;
    uint8_t m_ucWalkBranchMask = 0;
    SHD_cl_ShaderNode* m_poWalkNext = nullptr;
};

// Node steps taken by the graph walks on this thread since it started: each
// entry of a node's walk operation counts one. Tests bound it.
extern thread_local uint64_t SHD_g_ulNodeWalkSteps;

// The selector's component map: one digit per destination component, lowest
// digit destination x; digit 1..4 source x..w, 0 none. 0 for a selector out of
// range.
uint32_t SHD_fn_ulSelectorMap(uint32_t ulSelector);
// The type of selecting ulSelector from an output of type ulSourceType; 0 for
// an illegal pair or out-of-range values.
uint32_t SHD_fn_ulSelectedType(uint32_t ulSourceType, uint32_t ulSelector);
// Whether an input expecting ulInputType accepts a selection of ulSelected.
bool SHD_fn_bTypeAccepted(uint32_t ulSelected, uint32_t ulInputType);

// A node of type ulTypeId made for pTree (null: for no tree), initialised
// with its inputs, outputs, defaults and names; null for an id above 190.
SHD_cl_ShaderNode* SHD_fn_poCreateShaderNode(uint32_t ulTypeId, SHD_st_ShaderTree* pTree);
// vDestroy, then frees the node. Null is ignored.
void SHD_fn_vDeleteShaderNode(SHD_cl_ShaderNode* poNode);
// Deletes the source of input 0 (when there is one), then the node: the
// temporary node pairs of the standard composition.
void SHD_fn_vDeleteWithFirstInput(SHD_cl_ShaderNode* poNode);
// When input 21 of pTree's root (the non-zero condition) has a source: puts a
// PreNZCondition node between poNode's input 0 and that source.
void SHD_fn_vInsertPreNzCondition(SHD_cl_ShaderNode* poNode, SHD_st_ShaderTree* pTree);
