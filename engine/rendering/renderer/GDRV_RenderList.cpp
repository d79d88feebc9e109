// The renderer's render list: recording, lookup, keep bytes, compaction and
// the per-object motion blur drawn from it.
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Visual flag bits the motion pass and the object record read.
constexpr uint32_t kRlCameraAttached = 0x4;
// The fades in a visual's instance are read only when this bit is set in its flags; without it
// rlFadedOut reports the element as visible.
constexpr uint32_t kRlInstanceRecord = 0x10;
// An element faded to this share of full opacity or less leaves no trail.
constexpr float kRlFadedOut = 0.01f;
// The fade product is divided by this to give a share from 0 to 1. 65025 is 255 * 255, so a
// product of 65025 counts as 1.0.
constexpr float kRlFullOpacity = 65025.0f;
// The object record takes visuals seen larger than this.
constexpr uint8_t kRlObjectMinimumSize = 16;

// A driver without a device counts as no driver, so a caller has one pointer to test before it
// sets any state.
GDRV_cl_Driver* rlDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// Bones a skinned visual's elements are drawn with: its instance's bone
// matrices, one per skeleton node.
uint32_t rlBoneCount(const GFX_st_Visual* visual) {
    // Zero stands for "no instance" and "no bone array" alike, and callers take zero as not
    // skinned. A nonzero result therefore means that m_pstInstance and m_pstBones can be read
    // without further tests.
    const GFX_st_VisualInstance* instance = visual ? visual->m_pstInstance : nullptr;
    return instance && instance->m_pstBones ? instance->m_ucBoneCount : 0;
}

// The key of an entry is spread over two parallel arrays: owner and override sit in the list, the
// two key numbers in the twins. The index i must be below both counts.
bool rlMatches(const GDRV_st_RendererContext* c, uint32_t i, uintptr_t owner, const void* pvOverride, uint32_t ulKey,
               uint16_t uwKey2) {
    const GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&c->m_stRenderList, i);
    const GDRV_st_RenderListTwin* t = BAS_fn_pGetElement(&c->m_stRenderTwins, i);
    return e->m_ulOwnerId == owner && e->m_pstElementOverride == pvOverride && t->m_ulKey == ulKey &&
           t->m_uwKey2 == uwKey2;
}

// Takes the same four parts that rlMatches compares, so equal keys start at the same slot.
// Different keys may collide, since override and ulKey are added together; the probe run and
// rlMatches settle that. The last shift folds upper bits down because callers mask off all but the
// low ones.
uint32_t rlHash(uintptr_t owner, const void* pvOverride, uint32_t ulKey, uint16_t uwKey2) {
    uint64_t h = uint64_t(owner) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(reinterpret_cast<uintptr_t>(pvOverride)) + ulKey) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uwKey2) << 17;
    return uint32_t(h ^ (h >> 29));
}

// The slot of an entry in the index: the first free one of its probe run.
void rlIndexInsert(GDRV_st_RendererContext* c, uint32_t i) {
    const GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&c->m_stRenderList, i);
    const GDRV_st_RenderListTwin* t = BAS_fn_pGetElement(&c->m_stRenderTwins, i);
    int32_t* slots = BAS_fn_pGetData(&c->m_stRenderListIndex);
    // Masking replaces a modulo and works only because the slot count is a power of two. With 64
    // slots the mask is 63, and a run that passes slot 63 goes on at slot 0.
    const uint32_t mask = c->m_stRenderListIndex.m_ulCount - 1;
    uint32_t p = rlHash(e->m_ulOwnerId, e->m_pstElementOverride, t->m_ulKey, t->m_uwKey2) & mask;
    while (slots[p] >= 0) p = (p + 1) & mask;
    // A negative slot is free and any other value is a position in the list. The search above ends
    // only if a free slot exists, and nothing here looks for an equal key, so an entry must be
    // inserted once.
    slots[p] = int32_t(i);
}

// An index that no longer matches the entries holds nothing until it is
// rebuilt: an entry appended to an emptied list (which no look-up rebuilds
// the index for) must not go in beside the slots of the entries that left,
// or the index fills up and a look-up probes it for ever.
void rlForgetIndex(GDRV_st_RendererContext* c) {
    // A count of zero fails the first test in both rlEnsureIndex and rlAppend. Appends then leave
    // the index alone, and the next look-up in a list with entries rebuilds it.
    c->m_stRenderListIndex.m_ulCount = 0;
    c->m_ulRenderListIndexed = 0;
}

// The index is kept at most half full; a larger list or a stale index is
// rebuilt from the entries.
void rlEnsureIndex(GDRV_st_RendererContext* c, uint32_t ulEntries) {
    BAS_st_Array<int32_t>* index = &c->m_stRenderListIndex;
    // All three must hold: the index exists, the entries fill no more than half of it, and it was
    // built from exactly this many entries. The last test catches appends that rlAppend did not
    // put in.
    if (index->m_ulCount && ulEntries * 2 <= index->m_ulCount && c->m_ulRenderListIndexed == ulEntries) return;
    // The size doubles from 64 until it is at least four times the entries, so a rebuilt index
    // starts at most a quarter full. 16 entries fit 64 slots; 17 need 68 and get 128. The gap up
    // to half full lets later appends go in without a rebuild.
    uint32_t size = 64;
    while (size < ulEntries * 4) size *= 2;
    BAS_fn_vSetCount(index, size);
    // Bytes of 0xFF make each 32-bit slot -1, the free mark that the probe loops stop at.
    std::memset(BAS_fn_pGetData(index), 0xFF, size * sizeof(int32_t));
    // rlIndexInsert reads both arrays at the same position, so only positions present in both are
    // indexed. If the counts differ, the indexed number may fall short of the list and the next
    // look-up rebuilds again.
    const uint32_t n = c->m_stRenderList.m_ulCount < c->m_stRenderTwins.m_ulCount ? c->m_stRenderList.m_ulCount
                                                                                 : c->m_stRenderTwins.m_ulCount;
    for (uint32_t i = 0; i < n; ++i) rlIndexInsert(c, i);
    c->m_ulRenderListIndexed = n;
}

void rlAppend(GDRV_st_RendererContext* c, GFX_st_Visual* visual, GRO_st_ModelElement* pstOverride, uint32_t ulValue,
              uint32_t ulKey, uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned) {
    // Twin and entry are appended together and must end up at the same position, since all later
    // access pairs them by index.
    GDRV_st_RenderListTwin* twin = BAS_fn_pAppend(&c->m_stRenderTwins);
    std::memset(static_cast<void*>(twin), 0, sizeof *twin);
    twin->m_pstVisual = visual;
    twin->m_ulKey = ulKey;
    twin->m_ulValue = ulValue;
    // The matrix index, model element, morph set and fade come from the context's current draw,
    // not from arguments. Whoever records must have set those context fields first.
    twin->m_ucMatrixIndex = c->m_ucDrawElement;
    twin->m_ucModelElement = c->m_ucDrawModelElement;
    twin->m_ucMeshElement = ucMeshElement;
    twin->m_uwKey2 = uwKey2;
    twin->m_ucDrawByte = c->m_ucDrawMorphSet;
    twin->m_fFade = c->m_fDrawOpacity;
    GDRV_st_RenderListEntry* entry = BAS_fn_pAppend(&c->m_stRenderList);
    // Zeroing leaves m_ucValid at 0, which makes rlDrawEntry treat the first draw as fresh and
    // seed the previous matrices.
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    entry->m_pstElementOverride = pstOverride;
    entry->m_ucKeep = 1;
    entry->m_ulVisualValue = visual->m_ulFlags;
    // The visual's address serves as its identity for look-ups. GDRV_fn_vRelocateRenderList has to
    // change it when the visual moves in memory.
    entry->m_ulOwnerId = reinterpret_cast<uintptr_t>(visual);
    const uint32_t bones = bSkinned ? rlBoneCount(visual) : 0;
    // This only makes room. The matrices are filled in by rlSetPalettes on the first draw, before
    // anything reads them.
    if (bones) BAS_fn_vSetCount(&entry->m_stPreviousBones, bones);
    // Kept up to date while it has room and held every earlier entry.
    const uint32_t count = c->m_stRenderList.m_ulCount;
    // With 64 slots the 32nd entry still goes in (32 * 2 = 64), the 33rd does not. The indexed
    // number then stays at 32, so the next look-up sees the difference and rebuilds with 256
    // slots.
    if (c->m_stRenderListIndex.m_ulCount && count * 2 <= c->m_stRenderListIndex.m_ulCount &&
        c->m_ulRenderListIndexed == count - 1 && c->m_stRenderTwins.m_ulCount == count) {
        rlIndexInsert(c, count - 1);
        c->m_ulRenderListIndexed = count;
    }
}

void rlRecord(GDRV_st_RendererContext* c, GFX_st_Visual* visual, GRO_st_ModelElement* pstOverride, uint32_t ulValue,
              uint32_t ulKey, uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned) {
    if (!c || !visual) return;
    const int32_t found = GDRV_fn_lFindRenderListEntryOverride(c, visual, pstOverride, ulKey, uwKey2);
    // A known entry keeps its previous matrices, bones, fade and value from before; it is only
    // marked as still in use. Appending it again would lose its motion history and put two equal
    // keys in the list.
    if (found >= 0) {
        BAS_fn_pGetElement(&c->m_stRenderTwins, uint32_t(found))->m_pstVisual = visual;
        BAS_fn_pGetElement(&c->m_stRenderList, uint32_t(found))->m_ucKeep = 1;
        return;
    }
    rlAppend(c, visual, pstOverride, ulValue, ulKey, uwKey2, ucMeshElement, bSkinned);
}

// The model element an entry draws: its override, else the element of the
// visual's model that was current when it was recorded.
GRO_st_ModelElement* rlModelElement(const GDRV_st_RenderListEntry* entry, const GDRV_st_RenderListTwin* twin,
                                    const GFX_st_Visual* visual) {
    if (entry->m_pstElementOverride) return static_cast<GRO_st_ModelElement*>(entry->m_pstElementOverride);
    GRO_st_Model* model = visual->m_pstModel;
    // The element number was taken at recording time, so it is checked against the model the
    // visual has now. Null makes rlDrawEntry skip the entry.
    if (!model || twin->m_ucModelElement >= model->m_ucEntryCount) return nullptr;
    return &model->pstElements()[twin->m_ucModelElement];
}

bool rlFadedOut(const GFX_st_Visual* visual, uint8_t ucElement) {
    if (!(visual->m_ulFlags & kRlInstanceRecord)) return false;
    const GFX_st_VisualInstance* instance = visual->m_pstInstance;
    // Missing fade data, or an element outside the instance's range, counts as fully visible, so
    // the element is still drawn.
    if (!instance || !instance->m_pstFades || ucElement >= instance->m_ucElementCount) return false;
    // A product of 650 gives 0.009996 and counts as faded; 651 gives 0.01001 and does not.
    return float(instance->m_pstFades[ucElement].uwProduct) / kRlFullOpacity <= kRlFadedOut;
}

// The first three rows of each bone matrix (kept in skinning form by the
// draw), as the skinning shaders read them.
void rlPalette(const MATH_st_Matrix* bones, uint32_t n, float (*out)[4]) {
    // Three rows of four floats are 48 bytes per bone, so bone b starts at row 3 * b and out must
    // have room for 3 * n rows.
    for (uint32_t b = 0; b < n; ++b) std::memcpy(out[3 * b], &bones[b], 3 * sizeof out[0]);
}

// The skinned part of an entry's draw: both palettes, the previous one from
// the entry (for a first-seen entry or a new array, the current one), then
// the current one kept. False when the element has too many bones for the
// pass.
bool rlSetPalettes(GDRV_cl_Driver* driver, GDRV_st_RenderListEntry* entry, const GFX_st_Visual* visual, bool bFresh) {
    const uint32_t n = rlBoneCount(visual);
    // A count equal to the limit is refused too, so n stays below the size of the local palette
    // array. The caller then gives up the draw.
    if (n >= GDRV_k_MotionBlurBoneLimit) return false;
    const MATH_st_Matrix* current = visual->m_pstInstance->m_pstBones;
    // A different bone count means that the kept matrices belong to another pose layout. Seeding
    // them from the current pose gives the element no bone motion for this draw.
    if (bFresh || entry->m_stPreviousBones.m_ulCount != n) {
        BAS_fn_vSetCount(&entry->m_stPreviousBones, n);
        std::memcpy(static_cast<void*>(BAS_fn_pGetData(&entry->m_stPreviousBones)), current, n * sizeof *current);
    }
    float palette[3 * GDRV_k_MotionBlurBoneLimit][4];
    rlPalette(current, n, palette);
    // The order matters: current palette up, previous palette up, and only then the current pose
    // copied over the previous one. Copying earlier would send the same pose twice and remove the
    // skinned trail.
    GDRV_fn_vSetVertexShaderConstantF(driver, GDRV_k_SkinningPaletteRegister, &palette[0][0], 3 * n);
    rlPalette(BAS_fn_pGetData(&entry->m_stPreviousBones), n, palette);
    GDRV_fn_vSetVertexShaderConstantF(driver, GDRV_k_MotionPreviousBonesRegister, &palette[0][0], 3 * n);
    if (!GDRV_g_bPausedDraw)
        std::memcpy(static_cast<void*>(BAS_fn_pGetData(&entry->m_stPreviousBones)), current, n * sizeof *current);
    return true;
}

// The view's motion values for the motion shaders: the blur amount of its
// post block.
void rlMotionValues(GDRV_cl_Driver* driver, const GDRV_st_RendererContext* c) {
    const GFX_st_View* view = c->m_pstCurrentView;
    const GFX_st_PostProcessBlock* block = view ? view->m_pstPostProcess : nullptr;
    // Without a view or post block the amount is zero, and it is still uploaded, so the register
    // does not keep the value of an earlier view.
    const float amount = block ? block->m_stCurrent.m_fGroup4BlurSize : 0.0f;
    const float values[4] = {amount, amount, 0.0f, 0.0f};
    GDRV_fn_vSetVertexShaderConstantF(driver, GDRV_k_MotionValuesRegister, values, 1);
}

void rlDrawEntry(GDRV_cl_Driver* driver, GDRV_st_RendererContext* c, GDRV_st_RenderListEntry* entry,
                 const GDRV_st_RenderListTwin* twin) {
    auto* visual = static_cast<GFX_st_Visual*>(twin->m_pstVisual);
    if (!visual) return;
    GRO_st_ModelElement* element = rlModelElement(entry, twin, visual);
    GRO_cl_Mesh* mesh = element ? element->m_pstMesh : nullptr;
    // The group number was recorded earlier as well and may not fit the mesh the element has now,
    // so it is checked before the mesh element is fetched.
    if (!mesh || twin->m_ucMeshElement >= mesh->m_ucElementCount) return;
    if (rlFadedOut(visual, twin->m_ucMatrixIndex)) return;
    const GRO_st_MeshElement& group = mesh->element(twin->m_ucMeshElement);
    const uint8_t slot = group.m_ucMaterialSlot;
    MAT_st_Material* material =
        element->m_ppstSlots && slot < element->m_ucSlotCount ? element->m_ppstSlots[slot] : nullptr;
    // An empty slot, or one beyond the element's slot count, falls back to the default material.
    // The later null test covers the case where that is missing too.
    if (!material) material = MAT_g_pstDefaultMaterial;
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    // This goes before the reads of m_stWorldViewT further down, which seed and keep the entry's
    // previous matrix for this object.
    GDRV_fn_vSetObjectTransform(twin->m_ucMatrixIndex, c, visual);
    // Camera-attached visuals are drawn without writing depth. The value is kept in a variable
    // because it is set once more after the layer has been prepared.
    const uint32_t zWrite = (visual->m_ulFlags & kRlCameraAttached) ? 0 : 1;
    GDRV_fn_vSetZWriteEnable(driver, zWrite);
    const bool fresh = !entry->m_ucValid;
    if (fresh) {
        // First seen: previous equals current, so the element leaves no trail.
        entry->m_ucValid = 1;
        entry->m_stPreviousWorldView = c->m_stWorldViewT;
        entry->m_stPreviousProjection = c->m_stProjectionTransposed;
    }
    // A skeleton alone is not enough: without bone matrices in the instance the element is drawn
    // as a rigid one.
    const bool skinned = visual->m_pstModel && visual->m_pstModel->m_pstSkeleton && rlBoneCount(visual);
    if (skinned && !rlSetPalettes(driver, entry, visual, fresh)) return;
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
    // The world-view matrix goes up as three registers and the projection as four. Both are the
    // entry's kept values, so this must come before they are replaced at the end of the function.
    GDRV_fn_vSetVertexShaderConstantF(driver, GDRV_k_MotionPreviousWorldViewRegister,
                                      &entry->m_stPreviousWorldView.X.x, 3);
    GDRV_fn_vSetVertexShaderConstantF(driver, GDRV_k_MotionPreviousProjectionRegister,
                                      &entry->m_stPreviousProjection.X.x, 4);
    if (material && MAT_fn_bPrepareLayerDraw(0, material, visual, &draw, &c->m_stViewMatrix, c->m_fTime, nullptr,
                                             nullptr, -1, 0)) {
        // The pass's own constants, states and texture follow the layer's preparation, so they
        // hold for the draw whatever the material has set.
        GDRV_fn_vSetElementVertexDecl(mesh, visual->m_ulFlags, nullptr);
        rlMotionValues(driver, c);
        GDRV_fn_vSetAlphaTestEnable(driver, 0);
        GDRV_fn_vSetAlphaBlendEnable(driver, 0);
        GDRV_fn_vSetZWriteEnable(driver, zWrite);
        GDRV_st_RenderTexture* screen = c->m_pstScreenTexture;
        GDRV_fn_vSetTexture(driver, 0, screen ? &screen->m_stTexture : nullptr);
        // Point filtering reads single texels of the screen texture without mixing neighbours, and
        // clamping keeps coordinates past the border from wrapping to the opposite edge.
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        if (mesh->m_pstIndexBuffer)
            GRO_fn_vDrawIndexedElement(&group);
        else
            GRO_fn_vDrawElement(&group);
    }
    // While paused the previous matrices stay as they are, so repeated draws show the same trail
    // instead of one that shrinks to nothing. This also runs when the layer could not be prepared,
    // so the history does not fall behind.
    if (!GDRV_g_bPausedDraw) {
        entry->m_stPreviousWorldView = c->m_stWorldViewT;
        entry->m_stPreviousProjection = c->m_stProjectionTransposed;
    }
}

}  // namespace

void GDRV_fn_vRecordRenderListEntry(GDRV_st_RendererContext* context, GFX_st_Visual* visual, uint32_t ulValue,
                                    uint32_t ulKey, uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned) {
    // The null override is part of the key: this entry is separate from one recorded for the same
    // visual and keys with an override.
    rlRecord(context, visual, nullptr, ulValue, ulKey, uwKey2, ucMeshElement, bSkinned);
}

void GDRV_fn_vRecordRenderListEntryOverride(GDRV_st_RendererContext* context, GFX_st_Visual* visual,
                                            GRO_st_ModelElement* pstOverride, uint32_t ulValue, uint32_t ulKey,
                                            uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned) {
    rlRecord(context, visual, pstOverride, ulValue, ulKey, uwKey2, ucMeshElement, bSkinned);
}

void GDRV_fn_vRecordObjectRenderList(GDRV_st_RendererContext* context, GFX_st_Visual* visual, uint32_t ulKey,
                                     GFX_st_DrawState*, uint16_t uwKey2) {
    // Visuals that are not attached to the camera are turned away here, as are those with a screen
    // size of 16 or less; 17 is the smallest that is recorded.
    GRO_st_Model* model = visual ? visual->m_pstModel : nullptr;
    if (!context || !model || !(visual->m_ulFlags & kRlCameraAttached) ||
        visual->m_ucScreenSize <= kRlObjectMinimumSize)
        return;
    const bool skinned = model->m_pstSkeleton != nullptr;
    // The model's elements lie in blocks, one block per level of detail. Level 2 of a model with 5
    // elements starts at 10 and covers 10 to 14; the loop also stops at the real entry count in
    // case the last block is short.
    const uint32_t first = uint32_t(visual->m_ucLod) * model->m_ucElementCount;
    for (uint32_t e = 0; e < model->m_ucElementCount && first + e < model->m_ucEntryCount; ++e) {
        const GRO_cl_Mesh* mesh = model->pstElements()[first + e].m_pstMesh;
        if (!mesh) continue;
        const uint8_t savedElement = context->m_ucDrawModelElement;
        // rlAppend reads the model element from the context, so it is set for the recording and
        // put back afterwards for the caller's own draw.
        context->m_ucDrawModelElement = uint8_t(first + e);
        for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g)
            GDRV_fn_vRecordRenderListEntry(context, visual, e, ulKey + e, uint16_t(uwKey2 + g), uint8_t(g), skinned);
        context->m_ucDrawModelElement = savedElement;
    }
}

void GDRV_fn_vDrawObjectMotionBlur(GDRV_st_RendererContext* context) {
    GDRV_cl_Driver* driver = rlDriver();
    if (!driver || !context) return;
    // Red and green of the target keep what they hold; the pass writes just blue and alpha.
    GDRV_fn_vSetColorWriteEnable(driver, D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    GDRV_fn_vSetAlphaTestEnable(driver, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    GDRV_fn_vSetZEnable(driver, 1);
    GDRV_fn_vSetZWriteEnable(driver, 1);
    // The keep byte is not looked at here: what is in the list gets drawn, and taking entries out
    // is left to GDRV_fn_vCompactRenderList.
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount && i < context->m_stRenderTwins.m_ulCount; ++i)
        rlDrawEntry(driver, context, BAS_fn_pGetElement(&context->m_stRenderList, i),
                    BAS_fn_pGetElement(&context->m_stRenderTwins, i));
}

void GDRV_fn_vClearRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    // The bone array is let go, not freed, so the entry must not own one at this point, or
    // GDRV_fn_vFreeRenderListEntry has to run first.
    pstEntry->m_stPreviousBones = {};
    pstEntry->m_pstElementOverride = nullptr;
    pstEntry->m_ucValid = 0;
    pstEntry->m_ucKeep = 0;
}

void GDRV_fn_vFreeRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    // The bone array is the one thing an entry owns. The override and the visual are borrowed
    // pointers and are left alone.
    BAS_fn_vFreeArray(&pstEntry->m_stPreviousBones);
}

void GDRV_fn_vRelocateRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    BAS_fn_vRelocateArrayData(&pstEntry->m_stPreviousBones);
    MEM_fn_vRelocate(pstEntry->m_pstElementOverride);
}

void GDRV_fn_vAssignRenderListEntry(GDRV_st_RenderListEntry* pstTarget, const GDRV_st_RenderListEntry* pstSource) {
    // The target's own bones are freed before the copy overwrites their pointer. Afterwards both
    // entries refer to the source's array, so the source must be dropped without freeing it, and
    // target and source must be different entries.
    GDRV_fn_vFreeRenderListEntry(pstTarget);
    *pstTarget = *pstSource;
}

int32_t GDRV_fn_lFindRenderListEntryOverride(const GDRV_st_RendererContext* context, const void* visual,
                                             const void* pvOverride, uint32_t ulKey, uint16_t uwKey2) {
    // An empty list answers at once and builds no index, which is why the first append after an
    // emptying goes in unindexed.
    if (!context || !context->m_stRenderList.m_ulCount) return -1;
    // The index is a cache of the entries: building it changes no entry.
    GDRV_st_RendererContext* c = const_cast<GDRV_st_RendererContext*>(context);
    rlEnsureIndex(c, c->m_stRenderList.m_ulCount);
    const uintptr_t owner = reinterpret_cast<uintptr_t>(visual);
    const int32_t* slots = BAS_fn_pGetData(&c->m_stRenderListIndex);
    const uint32_t mask = c->m_stRenderListIndex.m_ulCount - 1;
    // The run ends at the first free slot, which exists because the index is at most half full.
    // The result is a position, good until compaction moves entries.
    for (uint32_t p = rlHash(owner, pvOverride, ulKey, uwKey2) & mask; slots[p] >= 0; p = (p + 1) & mask)
        if (rlMatches(c, uint32_t(slots[p]), owner, pvOverride, ulKey, uwKey2)) return slots[p];
    return -1;
}

int32_t GDRV_fn_lFindRenderListEntry(const GDRV_st_RendererContext* context, const void* visual, uint32_t ulKey,
                                     uint16_t uwKey2) {
    return GDRV_fn_lFindRenderListEntryOverride(context, visual, nullptr, ulKey, uwKey2);
}

void GDRV_fn_vResetRenderListKeep(GDRV_st_RendererContext* context) {
    if (!context) return;
    // An entry that is not recorded again between this reset and the next compaction is dropped by
    // it.
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i)
        BAS_fn_pGetElement(&context->m_stRenderList, i)->m_ucKeep = 0;
}

void GDRV_fn_vCompactRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    BAS_st_Array<GDRV_st_RenderListEntry>* list = &context->m_stRenderList;
    BAS_st_Array<GDRV_st_RenderListTwin>* twins = &context->m_stRenderTwins;
    uint32_t i = 0;
    const uint32_t before = list->m_ulCount;
    while (i < list->m_ulCount) {
        GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(list, i);
        if (e->m_ucKeep) {
            ++i;
            continue;
        }
        // The gap is filled with the last entry, so removal needs no shifting but changes the
        // order. From A, B, C, D with B not kept, D moves to position 1 and the list becomes A, D,
        // C.
        const uint32_t last = list->m_ulCount - 1;
        if (i != last) {
            // The moved entry takes its bone array along.
            GDRV_fn_vAssignRenderListEntry(e, BAS_fn_pGetElement(list, last));
            if (last < twins->m_ulCount) *BAS_fn_pGetElement(twins, i) = *BAS_fn_pGetElement(twins, last);
        } else {
            GDRV_fn_vFreeRenderListEntry(e);
        }
        // The last place is dropped without a free: its bone array has either moved to position i
        // or been freed just above.
        list->m_ulCount = last;
        if (twins->m_ulCount > last) twins->m_ulCount = last;
        // The same index again: it holds the moved entry now.
    }
    // The slots hold old positions. Comparing counts would not reveal this: after one removal and
    // one append the list is as long as before, and a stale index would pass for current.
    if (list->m_ulCount != before) rlForgetIndex(context);
}

void GDRV_fn_vDropRenderList() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // With all keep bytes at zero the compaction removes every entry. Both calls accept a null
    // renderer.
    GDRV_fn_vResetRenderListKeep(context);
    GDRV_fn_vCompactRenderList(context);
}

void GDRV_fn_vFreeRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    // The entries' bone arrays go first, because they can be reached only through the list that is
    // freed next.
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i)
        GDRV_fn_vFreeRenderListEntry(BAS_fn_pGetElement(&context->m_stRenderList, i));
    BAS_fn_vFreeArray(&context->m_stRenderList);
    BAS_fn_vFreeArray(&context->m_stRenderTwins);
    BAS_fn_vFreeArray(&context->m_stRenderListIndex);
    context->m_ulRenderListIndexed = 0;
}

void GDRV_fn_vRelocateRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    // The arrays' own data pointers are corrected first; the loops below read the elements through
    // them.
    BAS_fn_vRelocateArrayData(&context->m_stRenderList);
    BAS_fn_vRelocateArrayData(&context->m_stRenderTwins);
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i) {
        GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&context->m_stRenderList, i);
        GDRV_fn_vRelocateRenderListEntry(e);
        // The owner id is the visual's address: it moves with the visual.
        void* owner = reinterpret_cast<void*>(e->m_ulOwnerId);
        MEM_fn_vRelocate(owner);
        e->m_ulOwnerId = reinterpret_cast<uintptr_t>(owner);
    }
    for (uint32_t i = 0; i < context->m_stRenderTwins.m_ulCount; ++i)
        MEM_fn_vRelocate(BAS_fn_pGetElement(&context->m_stRenderTwins, i)->m_pstVisual);
    // The owner ids moved: the index is built again from them.
    BAS_fn_vRelocateArrayData(&context->m_stRenderListIndex);
    // Slot positions come from a hash of the owner and override addresses, so the old ones are
    // useless now. The array's block is relocated all the same, because it is kept for the
    // rebuild.
    rlForgetIndex(context);
}
