// Node operations that reach into a shader tree.
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"

namespace {
// Input of the shader definition node that holds the non-zero condition: the
// pixel is shaded only where it exceeds 0.001.
constexpr uint32_t kShaderNodeTreeNonZeroInput = 21;
}  // namespace

void SHD_fn_vInsertPreNzCondition(SHD_cl_ShaderNode* poNode, SHD_st_ShaderTree* pTree) {
    if (!poNode || !pTree || !pTree->m_poRoot) return;
    const SHD_st_InputLink* condition = pTree->m_poRoot->pstGetInput(kShaderNodeTreeNonZeroInput);
    if (!condition || !condition->poSource) return;
    // Made for no tree: it belongs to poNode's temporary pair and goes with
    // it (SHD_fn_vDeleteWithFirstInput).
    SHD_cl_ShaderNode* pre = SHD_fn_poCreateShaderNode(eSID_PreNZCondition, nullptr);
    if (!poNode->bConnect(0, pre, SHD_e_SelX, 0)) {
        SHD_fn_vDeleteShaderNode(pre);
        return;
    }
    SHD_st_InputLink* link = pre->pstGetInput(0);
    link->poSource = condition->poSource;
    link->ulSelector = condition->ulSelector;
    link->ulOutput = condition->ulOutput;
}
