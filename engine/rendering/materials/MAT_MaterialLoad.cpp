// The loader of material records. A record is walked twice over the same
// bytes: once to check it whole (nothing requested, nothing kept), then to
// build it. A refused record so never leaves a request behind that would
// later fill a field of a freed material.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t kMatLoadNoKey = 0xFFFFFFFFu;
constexpr uint32_t kMatLoadMaxSampler = 15;
constexpr uint32_t kMatLoadStageBytes = 5;  // sampler code, filter, anisotropy, U mode, V mode

// Both passes read this head through MatLoadReadHead: 1 + 4 + 4 + 4 = 13 bytes in the stream,
// taken field by field because the struct has padding.
struct MatLoadLayerHead {
    uint8_t flags;
    uint32_t flagWord;
    uint8_t stateCount, stageCount, vertexCount, pixelCount;
    uint16_t vertexSize, pixelSize;
};

MatLoadLayerHead MatLoadReadHead(ByteReader& in) {
    MatLoadLayerHead h{};
    h.flags = in.u8();
    h.flagWord = in.u32();
    h.stateCount = in.u8();
    h.stageCount = in.u8();
    h.vertexCount = in.u8();
    h.pixelCount = in.u8();
    h.vertexSize = in.u16();
    h.pixelSize = in.u16();
    return h;
}

// Reads one animation record; into a scratch record when none is given.
void MatLoadReadAnim(MAT_st_TexCoordAnim* anim, ByteReader& in) {
    // The check passes no record, so the curves are read into the scratch one and freed at the
    // end; the reader moves on exactly as in the build.
    MAT_st_TexCoordAnim scratch;
    MAT_st_TexCoordAnim* r = anim ? anim : &scratch;
    if (!anim) MAT_fn_vInitTexCoordAnim(&scratch);
    r->m_ucReserved = in.u8();
    r->m_ucFlags = in.u8();
    static constexpr uint32_t kStreamOrder[MAT_k_AnimCurveCount] = {MAT_k_AnimUOffset, MAT_k_AnimVOffset, MAT_k_AnimRotation,
                                                                    MAT_k_AnimUScale, MAT_k_AnimVScale};
    for (uint32_t curve : kStreamOrder) {
        CRV_fn_vFree(&r->m_astCurves[curve]);
        CRV_fn_vRead(&r->m_astCurves[curve], in);
    }
    if (!anim) MAT_fn_vFreeTexCoordAnim(&scratch);
}

bool MatLoadBlockSizeFits(uint16_t size, uint32_t layer, const char* stage) {
    // Zero means that no block is stated; sizes 1 to 3 are refused.
    if (size == 0 || size >= 4) return true;
    DBG_fn_vError("material: layer %u's %s block of %u bytes cannot hold its 4-byte head\n", layer, stage, size);
    return false;
}

// Checks one layer at the readers' positions and moves past it.
bool MatLoadCheckLayer(ByteReader& data, ByteReader& keys, uint32_t index) {
    // These reads must match those of MatLoadReadLayer field by field, since the build repeats
    // them without bounds tests of its own.
    const MatLoadLayerHead h = MatLoadReadHead(data);
    if (h.flags & MAT_C_LayerCullKnown) data.u8();
    // A state is two 32-bit words, its number and its value, so 3 states take 24 bytes.
    if (!data.skip(size_t(h.stateCount) * 8)) {
        DBG_fn_vError("material: layer %u's %u render states lie past the record's data\n", index, h.stateCount);
        return false;
    }
    for (uint32_t s = 0; s < h.stageCount; ++s) {
        const uint8_t slotFlag = data.u8();
        if (!keys.skip(8)) {
            DBG_fn_vError("material: layer %u, stage %u: its texture keys lie past the record's key list\n", index, s);
            return false;
        }
        if (slotFlag) data.u8();
        const uint8_t sampler = data.u8();
        if (!data.skip(kMatLoadStageBytes - 1)) {
            DBG_fn_vError("material: layer %u's %u stages lie past the record's data\n", index, h.stageCount);
            return false;
        }
        if (sampler > kMatLoadMaxSampler) {
            DBG_fn_vError("material: layer %u, stage %u: sampler code %u is not one of 0 to 15\n", index, s, sampler);
            return false;
        }
    }
    if (!MatLoadBlockSizeFits(h.vertexSize, index, "vertex") || !MatLoadBlockSizeFits(h.pixelSize, index, "pixel"))
        return false;
    if (h.vertexCount && !MAT_fn_bReadParamBlock(nullptr, data, h.vertexCount, h.vertexSize, MAT_C_StageVertex)) return false;
    if (h.pixelCount && !MAT_fn_bReadParamBlock(nullptr, data, h.pixelCount, h.pixelSize, MAT_C_StagePixel)) return false;
    if (h.flags & MAT_C_LayerChannel0) MatLoadReadAnim(nullptr, data);
    if (h.flags & MAT_C_LayerChannel1) MatLoadReadAnim(nullptr, data);
    // Single reads above are not tested one by one; running past the end in any of them shows
    // here.
    if (!data.ok()) {
        DBG_fn_vError("material: layer %u lies past the record's data\n", index);
        return false;
    }
    return true;
}

// A count reads a block, a size without a count gives an empty one, and neither leaves the field
// null.
MAT_st_ParamBlock* MatLoadBlock(ByteReader& data, uint8_t count, uint16_t size, uint32_t stage) {
    MAT_st_ParamBlock* block = nullptr;
    if (count)
        MAT_fn_bReadParamBlock(&block, data, count, size, stage);
    else if (size)
        block = MAT_fn_pstNewParamBlock();  // room stated, no entry yet
    return block;
}

// Builds one checked layer.
void MatLoadReadLayer(MAT_st_Layer* layer, ByteReader& data, ByteReader& keys) {
    const MatLoadLayerHead h = MatLoadReadHead(data);
    layer->m_ulFlags = h.flagWord;
    if (h.flags & MAT_C_LayerCullKnown)
        layer->m_ulCullMode = GDRV_fn_ulRenderStateValueToD3D(data.u8(), MAT_C_StateCullMode - 8);
    // The counts come first because these calls make the arrays that the loops below index.
    MAT_fn_vSetTexCoordAnimations(layer, h.flags);
    MAT_fn_vSetRenderStateCount(layer, h.stateCount);
    MAT_fn_vSetTextureStageCount(layer, h.stageCount);
    for (uint32_t i = 0; i < h.stateCount; ++i) {
        MAT_st_RenderStatePair& pair = layer->m_pstRenderStates[i];
        pair.m_ulState = GDRV_fn_ulRenderStateToD3D(data.u32());
        pair.m_ulValue = data.u32();
        // The value is translated by the Direct3D state number, so the state had to be converted
        // first. The index is the number less 8, giving 0 to 200; other states keep their raw
        // value.
        if (pair.m_ulState >= 8 && pair.m_ulState <= 208)
            pair.m_ulValue = GDRV_fn_ulRenderStateValueToD3D(pair.m_ulValue, pair.m_ulState - 8);
        // Direct3D's alpha reference is 8 bits wide: a value of 300 becomes 127, not 255.
        if (pair.m_ulState == MAT_C_StateAlphaRef && pair.m_ulValue > 255) pair.m_ulValue = 127;
    }
    // With no cull byte in the head, the first cull state in the list decides, already in Direct3D
    // form. If there is none, the known flag is not set here.
    if (!(h.flags & MAT_C_LayerCullKnown)) {
        for (uint32_t i = 0; i < h.stateCount; ++i) {
            if (layer->m_pstRenderStates[i].m_ulState != MAT_C_StateCullMode) continue;
            layer->m_ulCullMode = layer->m_pstRenderStates[i].m_ulValue;
            layer->m_ucFlags |= MAT_C_LayerCullKnown;
            break;
        }
    }
    MAT_fn_vCullPairFirst(layer);
    // The slot reader counts each slot it reads: the stages made above are
    // not counted twice.
    MAT_g_ulTextureSlotCount -= h.stageCount <= MAT_g_ulTextureSlotCount ? h.stageCount : MAT_g_ulTextureSlotCount;
    for (uint32_t s = 0; s < h.stageCount; ++s) {
        MAT_st_TextureStage& stage = layer->m_pstStages[s];
        MAT_fn_vReadTextureSlot(&stage.m_stSlot, &data, &keys);
        // The mask changes nothing for a checked record, whose codes are 0 to 15, but it bounds
        // the table index.
        stage.m_ucSampler = static_cast<uint8_t>(GDRV_g_aulSamplerMap[data.u8() & kMatLoadMaxSampler]);
        stage.m_ucFilter = data.u8();
        // Stored as the level less one in four bits: 1 gives 0, 16 gives 15, and 0 wraps to 15.
        stage.m_ucAnisotropy = static_cast<uint8_t>((data.u8() - 1u) & 15u);
        const uint8_t u = MAT_fn_ucAddressMode(data.u8());
        const uint8_t v = MAT_fn_ucAddressMode(data.u8());
        // U takes the low three bits and V the bits above: U 1 and V 3 pack to 1 + 24 = 25.
        stage.m_ucAddress = static_cast<uint8_t>(u | v << 3);
    }
    layer->m_pstVertexParams = MatLoadBlock(data, h.vertexCount, h.vertexSize, MAT_C_StageVertex);
    layer->m_pstPixelParams = MatLoadBlock(data, h.pixelCount, h.pixelSize, MAT_C_StagePixel);
    if (h.flags & MAT_C_LayerChannel0) MatLoadReadAnim(&layer->m_pstAnims[0], data);
    // Animations are stored without gaps: channel 1 is entry 1 when channel 0 is present too, and
    // entry 0 when alone.
    if (h.flags & MAT_C_LayerChannel1)
        MatLoadReadAnim(&layer->m_pstAnims[(h.flags & MAT_C_LayerChannel0) ? 1 : 0], data);
}

struct MatLoadHead {
    uint8_t layerCount, flags;
    uint32_t flagWord, presence;
    uint8_t inflatePasses;
    float inflateScale, thirdValue;
    bool hasInflate;
};

// The head's length depends on its flags: 2 bytes at least, and 2 + 4 + 4 + 5 + 4 = 19 with the
// flag word, presence word, inflate pair and third value all there.
MatLoadHead MatLoadReadMaterialHead(ByteReader& data) {
    MatLoadHead h{};
    h.layerCount = data.u8();
    h.flags = data.u8();
    if (h.flags & MAT_C_MaterialAlphaRule) h.flags |= MAT_C_MaterialAlphaRuleSeen;
    if (h.flags & MAT_C_MaterialHasFlagWord) {
        h.flagWord = data.u32() & ~MAT_C_MaterialClearedOnLoad;
        if (h.flagWord & MAT_C_MaterialPresenceWord) h.presence = data.u32();
    }
    h.inflatePasses = MAT_C_DefaultInflatePasses;
    h.inflateScale = MAT_C_DefaultInflateScale;
    h.thirdValue = MAT_C_DefaultThirdValue;
    if (h.flagWord & MAT_C_MaterialInflate) {
        h.inflatePasses = data.u8();
        h.inflateScale = data.f32();
    }
    // The flag alone does not mean a float follows; a non-zero presence word is needed too.
    if ((h.flagWord & MAT_C_MaterialThirdValue) && h.presence) h.thirdValue = data.f32();
    return h;
}

// Gives 0 when no reader is open or the entry lies outside its table.
uint32_t MatLoadEntryLocation(int32_t entry) {
    const BIG_st_Reader* r = BIG_g_pstReader;
    return r && entry >= 0 && uint32_t(entry) < r->m_ulEntryCount ? r->m_pstEntries[entry].m_ulLocation : 0;
}

// The load may finish later and write through field, so the record must be let go through
// MAT_fn_vReleaseMaterial, which withdraws results still pending.
void MatLoadRequest(uint32_t key, uint16_t type, void** field) {
    *field = nullptr;
    if (key == kMatLoadNoKey) return;
    // A key naming a record of another type is refused with a message.
    if (!LOA_fn_bRequestLoadAs(key, type, LOA_k_AddReference, 0, field)) *field = nullptr;
}

}  // namespace

// On refusal the caller's readers have not moved; on success they stand past the record.
MAT_st_Material* MAT_fn_pstReadMaterial(ByteReader& roData, ByteReader& roKeys, uint32_t ulLocation) {
    // The check walks copies of the readers; the build walks the originals.
    {
        ByteReader data = roData;
        ByteReader keys = roKeys;
        const MatLoadHead h = MatLoadReadMaterialHead(data);
        keys.u32();  // the sub-material
        if (!data.ok() || !keys.ok()) {
            DBG_fn_vError("material: the record's head lies past its data or keys\n");
            return nullptr;
        }
        for (uint32_t i = 0; i < h.layerCount; ++i)
            if (!MatLoadCheckLayer(data, keys, i)) return nullptr;
        // The key order is sub-material, the layers' textures, then the shader-tree set, and both
        // passes follow it.
        if ((h.flags & MAT_C_MaterialHasTreeSet) && !keys.skip(4)) {
            DBG_fn_vError("material: the shader-tree set's key lies past the record's key list\n");
            return nullptr;
        }
    }
    const MatLoadHead h = MatLoadReadMaterialHead(roData);
    MAT_st_Material* m = MAT_fn_pCreateMaterial(h.layerCount);
    MatLoadRequest(roKeys.u32(), MAT_C_TypeMaterial, reinterpret_cast<void**>(&m->m_pstSubMaterial));
    m->m_ulLocation = ulLocation;
    m->m_ucFlags = h.flags;
    m->m_ulFlags = h.flagWord;
    m->m_ucInflatePasses = h.inflatePasses;
    m->m_fInflateScale = h.inflateScale;
    m->m_fThirdValue = h.thirdValue;
    for (uint32_t i = 0; i < h.layerCount; ++i) MatLoadReadLayer(MAT_fn_pstGetLayer(m, i), roData, roKeys);
    if (h.flags & MAT_C_MaterialHasTreeSet) MatLoadRequest(roKeys.u32(), SHD_k_ShaderTreeSetType, reinterpret_cast<void**>(&m->m_pstTreeSet));
    return m;
}

// The material comes back with no reference counted; null stands for a record that cannot be
// opened, is too short or is refused by the check.
void* MAT_fn_lLoadMaterial(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, MAT_C_TypeMaterial, "material", LOA_k_RecordView);
    if (!record.ok() || record.size() <= 4) return nullptr;  // no data, or only the key count
    MAT_st_Material* m = MAT_fn_pstReadMaterial(record.data(), record.keys(), MatLoadEntryLocation(lEntry));
    // A refused record is not reported as read.
    if (m) LOA_fn_vRecordRead(record);
    return m;
}
