/*
 * Builds the shader texts of a material tree, variants 0 to 7, by hanging a small temporary graph
 * of lighting nodes on whatever feeds the tree's root and handing that graph's output node to
 * SHD_fn_bGenerateTreeHlsl. SHD_fn_bGenerateTreeVariants first edits the root's links for the draw
 * state through genvar_TreeScope, then runs one builder after another and stops at the first
 * failure. Each builder owns a genvar_Graph whose destructor deletes the temporary nodes, so the
 * tree's own nodes are only linked to, not copied. The builders share one genvar_Args, whose first
 * pass word is rewritten between them. The preview and the check use the same machinery but work
 * with the buffers of variant 0 alone.
 */
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"

#include <cstring>
#include <initializer_list>

#include "engine/rendering/shaders/detail/SHD_GenerateHlsl.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/rendering/shaders/detail/SHD_TextPool.h"
#include "engine/foundation/memory/MEM.h"

namespace {

constexpr uint32_t genvar_kInputs = SHD_k_MaxNodeInputs;
// Bits 21 to 23 of pass word 0, as a mask of 0x00E00000. SHD_fn_bGenerateTreeVariants takes the
// field out and puts it back only for the variants that need it.
constexpr uint32_t genvar_kFogField = 7u << 21;
// Bit 30 is set by the generation itself for variants 2 and 3. It is stripped from the caller's
// word on the way in and again on the way out, so it does not leak into a later run.
constexpr uint32_t genvar_kFogCombine = 1u << 30;

// The temporary nodes of one graph: made without a tree, deleted together.
// The output node goes last, with its non-zero-condition node.
class genvar_Graph {
public:
    // The tree must not be null, but its root may be: pstRootLink then returns null and the root
    // inputs count as unconnected. The root is read once, so it must not be replaced while the
    // graph lives.
    explicit genvar_Graph(SHD_st_ShaderTree* pstTree, SHD_st_TreeTexts* pstTexts) : m_pstTree(pstTree), m_pstTexts(pstTexts) {
        m_poRoot = pstTree->m_poRoot;
    }
    ~genvar_Graph() { vClear(); }
    // The graph owns its nodes through plain pointers, so a copy would delete them a second time.
    genvar_Graph(const genvar_Graph&) = delete;
    genvar_Graph& operator=(const genvar_Graph&) = delete;

    // Registers the node for deletion by vClear. Returns null when creation fails or the table is
    // full; the link helpers skip null nodes, so a builder can go on wiring without checking each
    // result.
    SHD_cl_ShaderNode* poMake(uint32_t ulType) {
        SHD_cl_ShaderNode* node = SHD_fn_poCreateShaderNode(ulType, nullptr);
        if (node && m_ulCount < kMax) {
            m_apoNodes[m_ulCount++] = node;
            return node;
        }
        SHD_fn_vDeleteShaderNode(node);
        return nullptr;
    }
    // A constant colour with its five parameters.
    SHD_cl_ShaderNode* poConstant(float r, float g, float b, float a, float i) {
        SHD_cl_ShaderNode* node = poMake(eSID_ConstantColor);
        if (node) {
            // The cast is unchecked and relies on eSID_ConstantColor being a SHD_cl_SN_Row type.
            auto* row = static_cast<SHD_cl_SN_Row*>(node);
            const float values[5] = {r, g, b, a, i};
            for (uint32_t k = 0; k < 5; ++k) row->vSetParam(k, values[k]);
        }
        return node;
    }
    // The output node: input 1 the lit colour, input 2 the alpha, input 0
    // the non-zero condition when the tree has one.
    SHD_cl_ShaderNode* poOutput() {
        // The output node stays out of m_apoNodes because vClear deletes it together with its
        // first input. Call this once per graph: a second call would overwrite the only pointer to
        // the first node.
        m_poOutput = SHD_fn_poCreateShaderNode(eSID_Output, nullptr);
        if (m_poOutput) {
            vFromRoot(m_poOutput, 2, 11);
            SHD_fn_vInsertPreNzCondition(m_poOutput, m_pstTree);
        }
        return m_poOutput;
    }
    // The Z-offset node when root input 10 is connected; also the record's.
    SHD_cl_ShaderNode* poZOffset() {
        const SHD_st_InputLink* link = pstRootLink(10);
        if (!link || !link->poSource) return nullptr;
        m_poZ = SHD_fn_poCreateShaderNode(eSID_ZOffset, nullptr);
        if (m_poZ) m_poZ->bConnect(0, link->poSource, link->ulSelector, link->ulOutput);
        // The record only borrows this pointer. It has to be cleared or replaced when the node is
        // deleted, which vClear does at the end.
        if (m_pstTexts) m_pstTexts->m_poZOffset = m_poZ;
        return m_poZ;
    }
    const SHD_st_InputLink* pstRootLink(uint32_t ulInput) const {
        return m_poRoot ? m_poRoot->pstGetInput(ulInput) : nullptr;
    }
    // A link whose source is null counts as unconnected. This is how an input cut by
    // genvar_TreeScope disappears from the graphs built afterwards.
    bool bConnected(uint32_t ulInput) const {
        const SHD_st_InputLink* link = pstRootLink(ulInput);
        return link && link->poSource;
    }
    // X.i <- in k: the source, selector and output of root input k; an
    // unconnected root input leaves X.i unconnected.
    void vFromRoot(SHD_cl_ShaderNode* poNode, uint32_t ulInput, uint32_t ulRootInput) {
        const SHD_st_InputLink* link = pstRootLink(ulRootInput);
        if (poNode && link && link->poSource) poNode->bConnect(ulInput, link->poSource, link->ulSelector, link->ulOutput);
    }
    // X.i <- in k's source, selector 0, output 0.
    void vFromRootSource(SHD_cl_ShaderNode* poNode, uint32_t ulInput, uint32_t ulRootInput) {
        const SHD_st_InputLink* link = pstRootLink(ulRootInput);
        if (poNode && link && link->poSource) poNode->bConnect(ulInput, link->poSource, SHD_e_SelXYZW, 0);
    }
    static void vLink(SHD_cl_ShaderNode* poNode, uint32_t ulInput, SHD_cl_ShaderNode* poSource,
                      uint32_t ulSelector = SHD_e_SelXYZW, uint32_t ulOutput = 0) {
        if (poNode && poSource) poNode->bConnect(ulInput, poSource, ulSelector, ulOutput);
    }
    // X.i <- the ambient term: in 3, or in 3's source times the
    // ambient-occlusion diffuse multiplier.
    void vAmbient(SHD_cl_ShaderNode* poNode, uint32_t ulInput, uint32_t ulPassWord) {
        // Without bit 15 of the pass word the ambient term is root input 3 as it stands, and no
        // multiplier node is made.
        if (!(ulPassWord & (1u << 15))) {
            vFromRoot(poNode, ulInput, 3);
            return;
        }
        const SHD_st_InputLink* link = pstRootLink(3);
        // The product is made once per graph and shared. In variant 0 both diffuse nodes ask for
        // it and link to the same node, so the multiplication exists once.
        if (!m_poAmbient) {
            m_poAmbient = poMake(eSID_MUL);
            vFromRootSource(m_poAmbient, 0, 3);
            vLink(m_poAmbient, 1, poMake(eSID_AmbientOcclusionDiffuseMultiplier));
        }
        // The selector of root input 3 is applied here, to the product, because vFromRootSource
        // took the source whole. Applying it in both places would select components twice.
        vLink(poNode, ulInput, m_poAmbient, link ? link->ulSelector : 0, link ? link->ulOutput : 0);
    }
    // X.1 <- in 19 or in 20 by the draw's wet flags.
    void vWet(SHD_cl_ShaderNode* poNode, const GFX_st_DrawState* pstDraw) {
        // Bit 23 wins when both wet bits are set. With neither bit, or without a draw state, input
        // 1 stays unconnected.
        const uint32_t flags = pstDraw ? pstDraw->m_ulDrawFlags : 0;
        if (flags & (1u << 23)) vFromRoot(poNode, 1, 19);
        else if (flags & (1u << 24)) vFromRoot(poNode, 1, 20);
    }
    void vClear() {
        for (uint32_t i = 0; i < m_ulCount; ++i) SHD_fn_vDeleteShaderNode(m_apoNodes[i]);
        m_ulCount = 0;
        // The ambient product is also in m_apoNodes and was deleted by the loop, so only the
        // pointer is dropped here.
        m_poAmbient = nullptr;
        SHD_fn_vDeleteShaderNode(m_poZ);
        m_poZ = nullptr;
        // The Z-offset node is gone at this point, so the record must not keep its address.
        if (m_pstTexts) m_pstTexts->m_poZOffset = nullptr;
        SHD_fn_vDeleteWithFirstInput(m_poOutput);
        m_poOutput = nullptr;
    }

    SHD_cl_ShaderNode* m_poZ = nullptr;

private:
    // Room for the largest graph: the sun variants make 14 nodes, two constants and up to two
    // ambient nodes, 18 in all. The output and Z-offset nodes are held separately and do not
    // count. Raise this when a builder grows past it, since poMake returns null beyond the limit.
    static constexpr uint32_t kMax = 24;
    SHD_st_ShaderTree* m_pstTree;
    SHD_st_TreeTexts* m_pstTexts;
    SHD_cl_ShaderNode* m_poRoot = nullptr;
    SHD_cl_ShaderNode* m_apoNodes[kMax] = {};
    uint32_t m_ulCount = 0;
    SHD_cl_ShaderNode* m_poOutput = nullptr;
    SHD_cl_ShaderNode* m_poAmbient = nullptr;
};

// What one run hands to its builders. The curve pointers are null where the root has no light
// curve, and aulPass[0] changes from one builder to the next while aulPass[1] stays the same.
struct genvar_Args {
    SHD_st_ShaderTree* pstTree;
    SHD_st_TreeTexts* pstTexts;
    const uint32_t* pulVertexInputs;
    const GFX_st_DrawState* pstDraw;
    SHD_cl_ShaderNode* poDiffuseCurve;
    SHD_cl_ShaderNode* poSpecularCurve;
    uint32_t aulPass[2];
};

// ulVariant picks the vertex and the pixel buffer together, so a variant's two texts stay paired.
// bCurves false withholds the light curves, as variants 4, 5 and 6 do. poPreNode is null when root
// input 10 is unconnected.
bool genvar_bGenerate(genvar_Args& a, uint32_t ulVariant, SHD_cl_ShaderNode* poOutput, bool bCurves,
                      SHD_cl_ShaderNode* poPreNode) {
    if (!poOutput) return false;
    return SHD_fn_bGenerateTreeHlsl(a.pstTree, a.pstDraw, poOutput, a.pulVertexInputs, a.pstTexts->m_aszVs[ulVariant],
                                    a.pstTexts->m_aszPs[ulVariant], bCurves ? a.poDiffuseCurve : nullptr,
                                    bCurves ? a.poSpecularCurve : nullptr, poPreNode, a.aulPass);
}

// Variant 0's graph on g; its output node.
SHD_cl_ShaderNode* genvar_poBuildMain(genvar_Graph& g, const genvar_Args& a) {
    // The colour built here is light * in 2 + ((in 5 + wet term) + specular): m is the product, a3
    // the inner sum, a2 adds the specular part and a1 joins the two halves.
    SHD_cl_ShaderNode* out = g.poOutput();
    SHD_cl_ShaderNode* m = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* a1 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a2 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a3 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* sp = g.poMake(eSID_SpecularLighting);
    SHD_cl_ShaderNode* df = g.poMake(eSID_DiffuseLighting);
    SHD_cl_ShaderNode* ds = g.poMake(eSID_DiffuseAndSpecularLighting);
    g.poConstant(0, 0, 0, 0, 1);
    g.poConstant(0, 0, 0, 0, 1);
    // With both root inputs 0 and 1 connected, one combined node supplies the diffuse part on
    // output 0 and the specular part on output 1. With only one of them, the single-purpose node
    // df or sp is used instead.
    const bool both = g.bConnected(0) && g.bConnected(1);
    genvar_Graph::vLink(out, 1, a1);
    genvar_Graph::vLink(a1, 0, m);
    genvar_Graph::vLink(a1, 1, a2);
    g.vFromRoot(m, 1, 2);
    g.vFromRoot(a3, 0, 5);
    g.vWet(a3, a.pstDraw);
    genvar_Graph::vLink(a2, 0, a3);
    // sp, df and ds are wired whether or not they end up in use; the links made from m and a2
    // decide which of them the output node can reach.
    g.vFromRoot(sp, 0, 1);
    g.vFromRoot(ds, 6, 1);
    if (g.bConnected(1)) {
        if (both) genvar_Graph::vLink(a2, 1, ds, SHD_e_SelXYZW, 1);
        else genvar_Graph::vLink(a2, 1, sp);
    }
    g.vFromRoot(sp, 1, 6);
    g.vFromRoot(ds, 4, 6);
    g.vFromRoot(sp, 2, 7);
    g.vFromRoot(ds, 5, 7);
    g.vFromRoot(df, 0, 0);
    g.vFromRoot(ds, 0, 0);
    // Without root input 0 the product takes the source of root input 4 in place of a lighting
    // node. This is the path for precalculated lighting, where genvar_TreeScope cuts input 0 and
    // puts its own node on input 4.
    if (both) genvar_Graph::vLink(m, 0, ds);
    else if (g.bConnected(0)) genvar_Graph::vLink(m, 0, df);
    else g.vFromRootSource(m, 0, 4);
    // df and ds take the same sources on inputs 1 to 3, so one loop serves both. Either may be
    // null here, which is why the direct bConnect tests node while the helpers do it themselves.
    for (SHD_cl_ShaderNode* node : {df, ds}) {
        const SHD_st_InputLink* link12 = g.pstRootLink(12);
        if (link12 && link12->poSource && node) node->bConnect(1, link12->poSource, link12->ulSelector, 0);
        g.vAmbient(node, 2, a.aulPass[0]);
        g.vFromRoot(node, 3, 4);
    }
    return out;
}

// Variants 1 and 7 share one graph and differ only in the shadow term node. Diffuse light is dsn *
// shadow + df and specular light is ssn * shadow + sp, so the shadow dims the sun's share and
// leaves the other lights alone.
bool genvar_bSunVariants(genvar_Args& a) {
    genvar_Graph g(a.pstTree, a.pstTexts);
    SHD_cl_ShaderNode* out = g.poOutput();
    SHD_cl_ShaderNode* m = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* a1 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a2 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a3 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* sp = g.poMake(eSID_SpecularLighting);
    SHD_cl_ShaderNode* df = g.poMake(eSID_DiffuseLighting);
    SHD_cl_ShaderNode* dsn = g.poMake(eSID_DiffuseSunLighting);
    SHD_cl_ShaderNode* ssn = g.poMake(eSID_SpecularSunLighting);
    SHD_cl_ShaderNode* st = g.poMake(eSID_ShadowTermSunLight);
    SHD_cl_ShaderNode* st1 = g.poMake(eSID_ShadowTermSunLightOneSM);
    SHD_cl_ShaderNode* me = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* cm = g.poMake(eSID_SLShadowTermMUL);
    SHD_cl_ShaderNode* ad = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* as = g.poMake(eSID_ADD);
    g.poConstant(0, 0, 0, 0, 1);
    g.poConstant(0, 0, 0, 0, 1);
    genvar_Graph::vLink(out, 1, a1);
    genvar_Graph::vLink(a1, 0, m);
    genvar_Graph::vLink(a1, 1, a2);
    genvar_Graph::vLink(me, 0, dsn);
    genvar_Graph::vLink(me, 1, st, SHD_e_SelXYZ);
    genvar_Graph::vLink(cm, 0, ssn);
    genvar_Graph::vLink(cm, 1, st, SHD_e_SelXYZ);
    genvar_Graph::vLink(ad, 0, me);
    genvar_Graph::vLink(ad, 1, df);
    genvar_Graph::vLink(as, 0, cm);
    genvar_Graph::vLink(as, 1, sp);
    g.vFromRoot(dsn, 0, 0);
    g.vFromRoot(st, 2, 0);
    g.vAmbient(dsn, 1, a.aulPass[0]);
    g.vFromRoot(ssn, 0, 1);
    g.vFromRoot(ssn, 1, 6);
    g.vFromRoot(ssn, 2, 7);
    g.vFromRoot(m, 1, 2);
    g.vFromRoot(a3, 0, 5);
    g.vWet(a3, a.pstDraw);
    genvar_Graph::vLink(a2, 0, a3);
    g.vFromRoot(sp, 0, 1);
    // The specular sum is joined only when root input 1 is connected; otherwise a2 carries just
    // the in 5 and wet terms.
    if (g.bConnected(1)) genvar_Graph::vLink(a2, 1, as);
    g.vFromRoot(sp, 1, 6);
    g.vFromRoot(sp, 2, 7);
    g.vFromRoot(df, 0, 0);
    // Without root input 0 neither the sun nor the other diffuse light enters the product, and the
    // source of root input 4 is multiplied by in 2 instead.
    if (g.bConnected(0)) genvar_Graph::vLink(m, 0, ad);
    else g.vFromRootSource(m, 0, 4);
    const SHD_st_InputLink* link12 = g.pstRootLink(12);
    if (link12 && link12->poSource && df) df->bConnect(1, link12->poSource, link12->ulSelector, 0);
    g.vAmbient(df, 2, a.aulPass[0]);
    g.vFromRoot(df, 3, 4);
    if (!genvar_bGenerate(a, 1, out, true, g.poZOffset())) return false;
    // poZOffset() makes a new node and overwrites m_poZ, so the old one has to be deleted first.
    // The record's pointer is replaced in the same step, since root input 10 is still connected.
    SHD_fn_vDeleteShaderNode(g.m_poZ);
    g.m_poZ = nullptr;
    // Switching input 1 of both products is all that variant 7 needs; diffuse and specular must
    // change together or they would use different shadows.
    genvar_Graph::vLink(me, 1, st1, SHD_e_SelXYZ);
    genvar_Graph::vLink(cm, 1, st1, SHD_e_SelXYZ);
    return genvar_bGenerate(a, 7, out, true, g.poZOffset());
}

// Variant 2 multiplies diffuse and specular by the parallel shadow term; variant 3 reuses the
// graph with the local term. The in 5 and wet terms of variant 0 are left out, so these variants
// yield only light.
bool genvar_bLightShadowVariants(genvar_Args& a) {
    genvar_Graph g(a.pstTree, a.pstTexts);
    SHD_cl_ShaderNode* out = g.poOutput();
    SHD_cl_ShaderNode* m = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* a1 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* sp = g.poMake(eSID_SpecularLighting);
    SHD_cl_ShaderNode* df = g.poMake(eSID_DiffuseLighting);
    SHD_cl_ShaderNode* k = g.poConstant(0, 0, 0, 0, 0);
    SHD_cl_ShaderNode* ma = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* mb = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* pt = g.poMake(eSID_ShadowTermParallel);
    SHD_cl_ShaderNode* lt = g.poMake(eSID_ShadowTermLocal);
    g.poMake(eSID_ShadowTermSunLight);
    g.poMake(eSID_ShadowTermSunLightOneSM);
    g.poConstant(0, 0, 0, 0, 1);
    genvar_Graph::vLink(out, 1, a1);
    genvar_Graph::vLink(a1, 0, m);
    g.vFromRoot(m, 1, 2);
    g.vFromRoot(sp, 0, 1);
    g.vFromRoot(sp, 1, 6);
    g.vFromRoot(sp, 2, 7);
    if (g.bConnected(1)) {
        genvar_Graph::vLink(ma, 1, sp);
        genvar_Graph::vLink(a1, 1, ma);
    }
    g.vFromRoot(df, 0, 0);
    if (g.bConnected(0)) {
        genvar_Graph::vLink(mb, 1, df);
        genvar_Graph::vLink(m, 0, mb);
    } else {
        // Without root input 0 the product becomes 0 * in 2, so the diffuse half adds nothing.
        genvar_Graph::vLink(m, 0, k);
    }
    // Inputs 1 and 3 of the diffuse node take the zero constant here, where variants 0 and 1 feed
    // them from root inputs 12 and 4.
    genvar_Graph::vLink(df, 1, k);
    g.vAmbient(df, 2, a.aulPass[0]);
    genvar_Graph::vLink(df, 3, k);
    genvar_Graph::vLink(ma, 0, pt, SHD_e_SelXYZ);
    genvar_Graph::vLink(mb, 0, pt, SHD_e_SelXYZ);
    if (!genvar_bGenerate(a, 2, out, true, g.poZOffset())) return false;
    SHD_fn_vDeleteShaderNode(g.m_poZ);
    g.m_poZ = nullptr;
    // A factor of one makes ma and mb pass their other operand through unchanged. The shadow then
    // enters through input 4 of the diffuse node instead of through the products.
    SHD_cl_ShaderNode* w1 = g.poConstant(1, 1, 1, 1, 1);
    genvar_Graph::vLink(ma, 0, w1, SHD_e_SelXYZ);
    genvar_Graph::vLink(mb, 0, w1, SHD_e_SelXYZ);
    genvar_Graph::vLink(df, 4, lt, SHD_e_SelX);
    return genvar_bGenerate(a, 3, out, true, g.poZOffset());
}

// Both variants use the same graph, built afresh each time so that the first one's nodes are gone
// before the second starts. The colour is the shadow map node, while the alpha and the non-zero
// condition still come from the tree through poOutput.
bool genvar_bShadowMapVariants(genvar_Args& a) {
    for (uint32_t variant : {4u, 5u}) {
        genvar_Graph g(a.pstTree, a.pstTexts);
        SHD_cl_ShaderNode* out = g.poOutput();
        genvar_Graph::vLink(out, 1, g.poMake(eSID_ComputeParallelShadowMap));
        if (!genvar_bGenerate(a, variant, out, false, g.poZOffset())) return false;
    }
    return true;
}

// Variant 6 yields ai * in 2 + (in 5 + wet term), with no lighting nodes and no light curves.
bool genvar_bAmbientVariant(genvar_Args& a) {
    genvar_Graph g(a.pstTree, a.pstTexts);
    SHD_cl_ShaderNode* out = g.poOutput();
    SHD_cl_ShaderNode* m = g.poMake(eSID_MUL);
    SHD_cl_ShaderNode* a1 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a2 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* a3 = g.poMake(eSID_ADD);
    SHD_cl_ShaderNode* ai = g.poMake(eSID_AmbientSelfIllum);
    genvar_Graph::vLink(out, 1, a1);
    genvar_Graph::vLink(a1, 0, m);
    genvar_Graph::vLink(a1, 1, a2);
    g.vFromRoot(m, 1, 2);
    g.vFromRoot(a3, 0, 5);
    g.vWet(a3, a.pstDraw);
    genvar_Graph::vLink(a2, 0, a3);
    const SHD_st_InputLink* link12 = g.pstRootLink(12);
    if (link12 && link12->poSource && ai) ai->bConnect(0, link12->poSource, link12->ulSelector, 0);
    g.vFromRoot(ai, 1, 4);
    // Draw flag bit 29 adds the vertex light colour to the ambient node before the multiplication
    // by in 2, so it is tinted the same way. SHD_fn_vCopyDrawConfiguration turns the same bit into
    // SHD_k_CtxBVertexLightColor.
    if (a.pstDraw && (a.pstDraw->m_ulDrawFlags & (1u << 29))) {
        SHD_cl_ShaderNode* v = g.poMake(eSID_ADD);
        genvar_Graph::vLink(v, 0, ai);
        genvar_Graph::vLink(v, 1, g.poMake(eSID_VertexLightColor), SHD_e_SelXYZ);
        genvar_Graph::vLink(m, 0, v);
    } else {
        genvar_Graph::vLink(m, 0, ai);
    }
    return genvar_bGenerate(a, 6, out, false, g.poZOffset());
}

// Saves the root's links, disconnects by the draw configuration, gives the
// curve nodes their roles; the destructor puts every link back.
class genvar_TreeScope {
public:
    // The root must not be null; both callers test it first. The cuts below add up when several
    // flags are set, and they must come before a graph is built, because the graph reads the links
    // as they are at that time.
    genvar_TreeScope(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw) : m_poRoot(pstTree->m_poRoot) {
        m_ulCount = m_poRoot->m_ulInputCount < genvar_kInputs ? m_poRoot->m_ulInputCount : genvar_kInputs;
        if (m_poRoot->m_pstInputs) memcpy(m_astSaved, m_poRoot->m_pstInputs, m_ulCount * sizeof(SHD_st_InputLink));
        // Made in every case so the destructor has one path, but linked only when draw flag bit 21
        // is set.
        m_poPrecalc = SHD_fn_poCreateShaderNode(eSID_UsePrecalcLighting, nullptr);
        if (pstDraw) {
            const uint32_t f = pstDraw->m_ulDrawFlags;
            const uint32_t mode = pstDraw->m_ulDrawMode;
            // Bit 21 replaces lighting by the precalculated node on input 4, and bit 20 is looked
            // at only when bit 21 is clear.
            if (f & (1u << 21)) {
                for (uint32_t i : {0u, 1u, 12u}) vCut(i);
                if (SHD_st_InputLink* link = m_poRoot->pstGetInput(4)) link->poSource = m_poPrecalc;
            } else if (f & (1u << 20)) {
                for (uint32_t i : {1u, 2u}) vCut(i);
            }
            // Among the inputs used here this leaves 10 and 11, the Z offset and the alpha. It
            // also cuts input 4, so it undoes the precalculated link made above.
            if ((f & (1u << 2)) || (f & (1u << 15)) || (mode & (1u << 6)))
                for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 14u, 17u, 18u, 19u, 20u}) vCut(i);
            // Draw bit 5 keeps only root inputs 0, 10 and 22, so even the alpha on input 11 goes.
            if (pstDraw->m_ucFlags & (1u << 5))
                for (uint32_t i = 0; i < m_ulCount; ++i)
                    if (i != 0 && i != 10 && i != 22) vCut(i);
        }
        // This follows the cuts, so a curve on a cut input 8 or 9 is ignored. The class is checked
        // before the cast. Input 8 gives flag value 1 and input 9 gives 2; the value stays on the
        // node afterwards, as only links are restored.
        for (uint32_t i = 0; i < 2; ++i) {
            SHD_st_InputLink* link = m_poRoot->pstGetInput(8 + i);
            SHD_cl_ShaderNode* curve = link ? link->poSource : nullptr;
            if (curve && SHD_fn_pstGetNodeClass(curve->ulGetTypeId())->eClass == SHD_e_ClassLightCurve) {
                auto* lc = static_cast<SHD_cl_SN_LightCurveBase*>(curve);
                lc->m_ulCurveFlags = 1u + i;
                m_apoCurves[i] = curve;
            }
        }
    }
    ~genvar_TreeScope() {
        // Root input 4 may still point at this node; the copy back that follows overwrites that
        // pointer.
        SHD_fn_vDeleteShaderNode(m_poPrecalc);
        if (m_poRoot->m_pstInputs) memcpy(m_poRoot->m_pstInputs, m_astSaved, m_ulCount * sizeof(SHD_st_InputLink));
    }
    genvar_TreeScope(const genvar_TreeScope&) = delete;
    genvar_TreeScope& operator=(const genvar_TreeScope&) = delete;

    SHD_cl_ShaderNode* m_apoCurves[2] = {};

private:
    // Only the source pointer is cleared. Selector and output stay in the link, and the whole link
    // comes back from m_astSaved at the end.
    void vCut(uint32_t ulInput) {
        if (SHD_st_InputLink* link = m_poRoot->pstGetInput(ulInput)) link->poSource = nullptr;
    }
    SHD_cl_ShaderNode* m_poRoot;
    uint32_t m_ulCount = 0;
    SHD_st_InputLink m_astSaved[genvar_kInputs] = {};
    SHD_cl_ShaderNode* m_poPrecalc = nullptr;
};

// A terminator in the first character is enough to make a text empty, so the rest of each buffer
// may hold old characters. m_aulWords is left alone.
void genvar_vClearTexts(SHD_st_TreeTexts* pstTexts) {
    pstTexts->m_poZOffset = nullptr;
    for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) {
        pstTexts->m_aszVs[v][0] = '\0';
        pstTexts->m_aszPs[v][0] = '\0';
    }
}

}  // namespace

// The block comes from the allocator without construction, so its fields are set by hand. A null
// result passes through, since SHD_fn_vInitTreeTexts ignores null. Release it with
// SHD_fn_vFreeTreeTexts.
SHD_st_TreeTexts* SHD_fn_pstAllocTreeTexts() {
    auto* texts = static_cast<SHD_st_TreeTexts*>(MEM_fn_pvAlloc(sizeof(SHD_st_TreeTexts)));
    SHD_fn_vInitTreeTexts(texts);
    return texts;
}

void SHD_fn_vInitTreeTexts(SHD_st_TreeTexts* pstTexts) {
    if (!pstTexts) return;
    pstTexts->m_aulWords[0] = 0;
    pstTexts->m_aulWords[1] = 0;
    genvar_vClearTexts(pstTexts);
}

// Unlike SHD_fn_vInitTreeTexts this keeps m_aulWords, so it suits a record that is already in use.
void SHD_fn_vResetTreeTexts(SHD_st_TreeTexts* pstTexts) {
    if (pstTexts) genvar_vClearTexts(pstTexts);
}

void SHD_fn_vFreeTreeTexts(SHD_st_TreeTexts* pstTexts) {
    if (pstTexts) MEM_fn_vFree(pstTexts);
}

// The texts are emptied before the tree is checked, so a refused call leaves no old text behind.
// After a failure part way, the variants not yet reached are empty while earlier ones keep their
// text.
bool SHD_fn_bGenerateTreeVariants(SHD_st_ShaderTree* pstTree, SHD_st_TreeTexts* pstTexts,
                                  const uint32_t* pulVertexInputs, const GFX_st_DrawState* pstDraw,
                                  uint32_t* pulPassWords) {
    if (!pstTexts) return false;
    genvar_vClearTexts(pstTexts);
    if (!pstTree || !pstTree->m_poRoot) return false;
    // For an entry word of 0x40600005, fog is 0x00600000 and base is 0x00000005. Variants 0, 1, 6
    // and 7 then get 0x00600005, variants 2 and 3 get 0x40000005, and variants 4 and 5 get
    // 0x00000005.
    const uint32_t entry = pulPassWords ? pulPassWords[0] : 0;
    const uint32_t fog = entry & genvar_kFogField;
    const uint32_t base = entry & ~(genvar_kFogField | genvar_kFogCombine);
    genvar_TreeScope scope(pstTree, pstDraw);
    SHD_st_GenerationBatch batch;
    genvar_Args a = {pstTree, pstTexts, pulVertexInputs, pstDraw, scope.m_apoCurves[0], scope.m_apoCurves[1],
                     {base | fog, pulPassWords ? pulPassWords[1] : 0}};
    bool ok;
    {
        // The inner block ends this graph before the sun graph begins. Both write the record's
        // m_poZOffset, and a graph that lived on would clear the pointer of its successor.
        genvar_Graph g(pstTree, pstTexts);
        SHD_cl_ShaderNode* out = genvar_poBuildMain(g, a);
        ok = genvar_bGenerate(a, 0, out, true, g.poZOffset());
    }
    if (ok) {
        a.aulPass[0] = base | fog;
        ok = genvar_bSunVariants(a);
    }
    if (ok) {
        // The fog field is withheld here; only its lowest bit matters, and it turns into the
        // combine bit.
        a.aulPass[0] = base | ((entry & (1u << 21)) ? genvar_kFogCombine : 0);
        ok = genvar_bLightShadowVariants(a);
    }
    if (ok) {
        a.aulPass[0] = base;
        ok = genvar_bShadowMapVariants(a);
    }
    if (ok) {
        a.aulPass[0] = base | fog;
        ok = genvar_bAmbientVariant(a);
    }
    // Written back on success and failure alike; the second pass word is read but not changed.
    if (pulPassWords) pulPassWords[0] = entry & ~genvar_kFogCombine;
    return ok;
}

// Shows output 0 of one node as a colour, in variant 0's buffers. No genvar_TreeScope is used, so
// the root's links stay as they are, and the root itself may be missing.
bool SHD_fn_bGenerateNodePreview(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, SHD_cl_ShaderNode* poNode,
                                 SHD_st_TreeTexts* pstTexts, const uint32_t* pulVertexInputs, uint32_t* pulPassWords) {
    if (!pstTexts) return false;
    genvar_vClearTexts(pstTexts);
    if (!pstTree || !poNode) return false;
    genvar_Graph g(pstTree, pstTexts);
    // Made directly and not through poOutput, so that neither the tree's alpha nor its non-zero
    // condition affects the preview. For the same reason it must be deleted by hand below.
    SHD_cl_ShaderNode* out = SHD_fn_poCreateShaderNode(eSID_Output, nullptr);
    SHD_cl_ShaderNode* c = g.poMake(eSID_Combiner4D);
    SHD_cl_ShaderNode* t = g.poMake(eSID_Tex2D);
    // An output in the pixel UV domain is used as texture coordinates: the combiner feeds the
    // Tex2D node, and the sampled texture is shown instead of the raw numbers.
    if (poNode->ulGetOutputDomain(0) == SHD_e_DomainPixelUV) {
        genvar_Graph::vLink(out, 1, t);
        genvar_Graph::vLink(t, 0, c);
    } else {
        genvar_Graph::vLink(out, 1, c);
    }
    // A float goes to three inputs and shows as grey, a float2 fills two, and other types give x,
    // y and z. The combiner's fourth input stays unconnected.
    switch (poNode->ulGetOutputType(0, false)) {
    case SHD_e_TypeFloat2:
        genvar_Graph::vLink(c, 0, poNode, SHD_e_SelX);
        genvar_Graph::vLink(c, 1, poNode, SHD_e_SelY);
        break;
    case SHD_e_TypeFloat:
        for (uint32_t i = 0; i < 3; ++i) genvar_Graph::vLink(c, i, poNode, SHD_e_SelX);
        break;
    default:
        genvar_Graph::vLink(c, 0, poNode, SHD_e_SelX);
        genvar_Graph::vLink(c, 1, poNode, SHD_e_SelY);
        genvar_Graph::vLink(c, 2, poNode, SHD_e_SelZ);
        break;
    }
    uint32_t pass[2] = {pulPassWords ? pulPassWords[0] : 0, pulPassWords ? pulPassWords[1] : 0};
    const bool ok = out && SHD_fn_bGenerateTreeHlsl(pstTree, pstDraw, out, pulVertexInputs, pstTexts->m_aszVs[0],
                                                    pstTexts->m_aszPs[0], nullptr, nullptr, nullptr, pass);
    SHD_fn_vDeleteShaderNode(out);
    return ok;
}

// A dry run of variant 0 alone: it reports whether the main graph generates, and leaves both texts
// empty.
bool SHD_fn_bCheckTreeGeneration(SHD_st_ShaderTree* pstTree, SHD_st_TreeTexts* pstTexts,
                                 const uint32_t* pulVertexInputs, const GFX_st_DrawState* pstDraw,
                                 uint32_t* pulPassWords) {
    if (!pstTexts) return false;
    genvar_vClearTexts(pstTexts);
    if (!pstTree || !pstTree->m_poRoot) return false;
    const uint32_t entry = pulPassWords ? pulPassWords[0] : 0;
    genvar_TreeScope scope(pstTree, pstDraw);
    SHD_st_GenerationBatch batch;
    genvar_Args a = {pstTree, pstTexts, pulVertexInputs, pstDraw, scope.m_apoCurves[0], scope.m_apoCurves[1],
                     {entry & ~genvar_kFogCombine, pulPassWords ? pulPassWords[1] : 0}};
    genvar_Graph g(pstTree, pstTexts);
    SHD_cl_ShaderNode* out = genvar_poBuildMain(g, a);
    // Only whether every node emits counts: no text reaches a section.
    const uint8_t suppressed = SHD_g_bSuppressAppend;
    // The flag is global, so the earlier value is put back after the call instead of a plain zero;
    // a caller that had already set it keeps its setting.
    SHD_g_bSuppressAppend = 1;
    const bool ok = genvar_bGenerate(a, 0, out, true, g.poZOffset());
    SHD_g_bSuppressAppend = suppressed;
    pstTexts->m_aszVs[0][0] = '\0';
    pstTexts->m_aszPs[0][0] = '\0';
    if (pulPassWords) pulPassWords[0] = entry & ~genvar_kFogCombine;
    return ok;
}
