/*
 * Builds, applies, copies and frees one layer of a material: its render-state pairs, texture
 * stages, shader parameter blocks and texture-coordinate animations. The arrays belong to the
 * layer, and their counts change through the count setters and the animation setter, which may
 * move the array, so a pointer into one is good only until the next change. At draw time the
 * render states go to the device first, then the stages, which also add bits to the shader key;
 * the animations are turned into matrices and sent to vertex shader registers by a separate call.
 * Copying releases the destination before it rebuilds it from the source.
 */
#include "engine/rendering/materials/detail/MAT_Layer.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint8_t kLayerAddressClamp = 3;
constexpr uint8_t kLayerAddressOther = 7;

// Animation records are packed: channel 1 lies at index 1 only while channel 0 is animated too.
// With channel 1 alone, its record is index 0.
uint32_t LayerAnimIndex(const MAT_st_Layer* layer, uint32_t channel) {
    return channel == 1 && (layer->m_ucFlags & MAT_C_LayerChannel0) ? 1 : 0;
}

// Takes a flag byte instead of a layer, because MAT_fn_vSetTexCoordAnimations tests the old flags
// and the requested ones side by side.
bool LayerChannelAnimated(uint8_t flags, uint32_t channel) {
    return (flags & (channel == 0 ? MAT_C_LayerChannel0 : MAT_C_LayerChannel1)) != 0;
}

uint8_t LayerChannelBit(uint32_t channel) { return channel == 0 ? MAT_C_LayerChannel0 : MAT_C_LayerChannel1; }

void LayerSetConstant(CRV_st_Value* value, float constant) {
    // What the value held before is freed first, so a constant can replace a curve without leaking
    // its data.
    CRV_fn_vFree(value);
    value->ucOwns = 1;
    value->fConstant = constant;
}

// The channel's record, made animated first.
MAT_st_TexCoordAnim* LayerAnimatedRecord(MAT_st_Layer* layer, uint32_t channel) {
    // This call makes a new record block even when the channel is already animated, so record
    // pointers taken earlier are stale afterwards. The other flag bits are passed along because
    // the call stores the whole byte.
    MAT_fn_vSetTexCoordAnimations(layer, static_cast<uint8_t>(layer->m_ucFlags | LayerChannelBit(channel)));
    return &layer->m_pstAnims[LayerAnimIndex(layer, channel)];
}

void LayerStopChannel(MAT_st_Layer* layer, uint32_t channel) {
    MAT_fn_vSetTexCoordAnimations(layer, static_cast<uint8_t>(layer->m_ucFlags & ~LayerChannelBit(channel)));
}

}  // namespace

// Modes 1 to 4 pass through, and everything else, 0 and 5 included, becomes 7. The result fits the
// three bits each axis has in a stage's address byte.
uint8_t MAT_fn_ucAddressMode(uint8_t ucMode) { return ucMode >= 1 && ucMode <= 4 ? ucMode : kLayerAddressOther; }

// ---- Render states ------------------------------------------------------------------------------------

void MAT_fn_vSetRenderStateCount(MAT_st_Layer* pstLayer, uint8_t ucCount) {
    // Resizes the pair array and keeps the pairs that still fit. A count of 0 frees it and leaves
    // a null pointer, the state in which a later call can grow it again.
    const uint8_t old = pstLayer->m_ucRenderStateCount;
    if (ucCount == 0) {
        MEM_fn_vFree(pstLayer->m_pstRenderStates);
        pstLayer->m_pstRenderStates = nullptr;
    } else {
        pstLayer->m_pstRenderStates = static_cast<MAT_st_RenderStatePair*>(
            MEM_fn_pvRealloc(pstLayer->m_pstRenderStates, ucCount * uint32_t(sizeof(MAT_st_RenderStatePair))));
        // Only the added tail is cleared: going from 2 pairs to 5 zeroes pairs 2 to 4.
        if (ucCount > old)
            std::memset(pstLayer->m_pstRenderStates + old, 0, (ucCount - old) * sizeof(MAT_st_RenderStatePair));
    }
    pstLayer->m_ucRenderStateCount = ucCount;
}

// Overwrites the value when the state already has a pair and appends one otherwise, so a state set
// through here has a single pair.
void MAT_fn_vSetRenderState(MAT_st_Layer* pstLayer, uint32_t ulState, uint32_t ulValue) {
    for (uint32_t i = 0; i < pstLayer->m_ucRenderStateCount; ++i) {
        if (pstLayer->m_pstRenderStates[i].m_ulState == ulState) {
            pstLayer->m_pstRenderStates[i].m_ulValue = ulValue;
            return;
        }
    }
    const uint8_t n = pstLayer->m_ucRenderStateCount;
    // The count is a byte: at 255 one more would wrap to 0, and the count setter would free the
    // whole array.
    if (n == 0xFF) {
        DBG_fn_vError("material layer: no room for render state %u past 255 pairs\n", ulState);
        return;
    }
    MAT_fn_vSetRenderStateCount(pstLayer, static_cast<uint8_t>(n + 1));
    // Read after the resize, which may have moved the array.
    MAT_st_RenderStatePair* pairs = pstLayer->m_pstRenderStates;
    // The cull pair is kept in front, and the pair it displaces goes to the end: {A, B} becomes
    // {cull, B, A}. In an empty array the plain append already puts it first.
    if (ulState == MAT_C_StateCullMode && n > 0) {
        pairs[n] = pairs[0];
        pairs[0] = MAT_st_RenderStatePair{ulState, ulValue};
    } else {
        pairs[n] = MAT_st_RenderStatePair{ulState, ulValue};
    }
}

void MAT_fn_vSetLayerCullMode(MAT_st_Layer* pstLayer, uint8_t ucMode) {
    pstLayer->m_ulCullMode = ucMode;
    // Marks the stored mode as valid; MAT_fn_vCopyLayer copies the mode only when this bit is set.
    // The render-state pairs are not touched.
    pstLayer->m_ucFlags |= MAT_C_LayerCullKnown;
}

// Restores the cull-first order for an array filled by other means than MAT_fn_vSetRenderState. It
// swaps the first cull pair with pair 0 and stops; without a cull pair nothing moves.
void MAT_fn_vCullPairFirst(MAT_st_Layer* pstLayer) {
    MAT_st_RenderStatePair* pairs = pstLayer->m_pstRenderStates;
    for (uint32_t i = 0; i < pstLayer->m_ucRenderStateCount; ++i) {
        if (pairs[i].m_ulState != MAT_C_StateCullMode) continue;
        if (i > 0) {
            const MAT_st_RenderStatePair first = pairs[0];
            pairs[0] = pairs[i];
            pairs[i] = first;
        }
        return;
    }
}

bool MAT_fn_bApplyRenderStates(MAT_st_Layer* pstLayer, uint32_t* pulKeyWord, const GFX_st_DrawState* pstDraw) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Without a device the states are skipped, but the stages below are still walked, so the key
    // word gets its bits either way.
    if (driver && driver->m_pstDevice) {
        for (uint32_t i = 0; i < pstLayer->m_ucRenderStateCount; ++i) {
            const MAT_st_RenderStatePair& pair = pstLayer->m_pstRenderStates[i];
            uint32_t value = pair.m_ulValue;
            // A mirrored view reverses the winding of triangles on screen, so clockwise and
            // counter-clockwise culling trade places. The swap happens on a local value; the
            // stored pair keeps its own.
            if (pair.m_ulState == MAT_C_StateCullMode && driver->m_ucMirroredView)
                value = value == D3DCULL_CW ? D3DCULL_CCW : value == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_NONE;
            driver->m_pstDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(pair.m_ulState), value);
        }
    }
    // A null draw state counts as one that wants its stages.
    if (pstDraw && (pstDraw->m_ulDrawFlags & MAT_C_DrawNoStages)) return true;
    for (uint32_t i = 0; i < pstLayer->m_ucStageCount; ++i)
        MAT_fn_vApplyTextureStageBits(&pstLayer->m_pstStages[i], pulKeyWord);
    return true;
}

// ---- Texture stages ------------------------------------------------------------------------------------

void MAT_fn_vSetTextureStageCount(MAT_st_Layer* pstLayer, uint8_t ucCount) {
    // Changes the number of stages while other systems hold addresses inside the array: the
    // texture slot chains and the loads still under way. Dropped stages are let go first, kept
    // ones are moved, and new ones are set up last.
    const uint8_t old = pstLayer->m_ucStageCount;
    for (uint32_t i = ucCount; i < old; ++i) MAT_fn_vReleaseTextureSlot(&pstLayer->m_pstStages[i].m_stSlot);
    // A texture still loading into a dropped stage lands nowhere.
    if (ucCount < old)
        LOA_fn_vMoveResultAddresses(&pstLayer->m_pstStages[ucCount], (old - ucCount) * sizeof(MAT_st_TextureStage),
                                    nullptr);
    if (ucCount == 0) {
        MEM_fn_vFree(pstLayer->m_pstStages);
        pstLayer->m_pstStages = nullptr;
        pstLayer->m_ucStageCount = 0;
        return;
    }
    // An unchanged count keeps the block, so stage pointers stay good in that case.
    if (ucCount != old) {
        // A new block, the kept stages copied over and their slots moved in
        // their shared entries' chains and the slot list: a streamed texture
        // keeps reaching them, and no entry loses a user.
        auto* stages = static_cast<MAT_st_TextureStage*>(MEM_fn_pvAlloc(ucCount * uint32_t(sizeof(MAT_st_TextureStage))));
        std::memset(stages, 0, ucCount * sizeof(MAT_st_TextureStage));
        const uint32_t kept = old < ucCount ? old : ucCount;
        if (kept) std::memcpy(stages, pstLayer->m_pstStages, kept * sizeof(MAT_st_TextureStage));
        if (kept) {
            MAT_fn_vMoveTextureSlots(&pstLayer->m_pstStages[0].m_stSlot, &stages[0].m_stSlot, kept,
                                     sizeof(MAT_st_TextureStage));
            // A texture still loading lands in the new array, not the freed one.
            LOA_fn_vMoveResultAddresses(pstLayer->m_pstStages, kept * sizeof(MAT_st_TextureStage), stages);
        }
        // Freed only after the slots and pending loads have been moved, since until then they
        // point into this block.
        MEM_fn_vFree(pstLayer->m_pstStages);
        pstLayer->m_pstStages = stages;
    }
    // Runs only when the layer grows. The new array is already in place, so each slot is set up at
    // the address where it stays.
    for (uint32_t i = old; i < ucCount; ++i) MAT_fn_vInitTextureSlot(&pstLayer->m_pstStages[i].m_stSlot);
    if (ucCount > old) MAT_g_ulTextureSlotCount += ucCount - old;
    pstLayer->m_ucStageCount = ucCount;
}

MAT_st_TextureStage* MAT_fn_pstFindStage(MAT_st_Layer* pstLayer, uint8_t ucSamplerCode) {
    // Stages store the device sampler, not the code, so the code is mapped before comparing. The
    // mask keeps the table index within 0 to 15; code 17 would look up the same entry as code 1.
    const uint32_t sampler = GDRV_g_aulSamplerMap[ucSamplerCode & 15];
    for (uint32_t i = 0; i < pstLayer->m_ucStageCount; ++i)
        if (pstLayer->m_pstStages[i].m_ucSampler == sampler) return &pstLayer->m_pstStages[i];
    return nullptr;
}

void MAT_fn_vSetStageTexture(MAT_st_Layer* pstLayer, uint8_t ucSamplerCode, uint8_t ucFilter, uint8_t ucUMode,
                             uint8_t ucVMode, MAT_cl_Texture* pstTexture) {
    // Checked here because the lookup below would mask a larger code and find another sampler's
    // stage.
    if (ucSamplerCode > 15) {
        DBG_fn_vError("material layer: sampler code %u is not one of 0 to 15\n", ucSamplerCode);
        return;
    }
    const bool renderTexture = pstTexture && (pstTexture->m_ucRecordFlags & MAT_C_TextureRenderTexture);
    MAT_st_TextureStage* stage = MAT_fn_pstFindStage(pstLayer, ucSamplerCode);
    if (!stage) {
        if (pstLayer->m_ucStageCount == 0xFF) {
            DBG_fn_vError("material layer: no room for a stage past 255\n");
            return;
        }
        MAT_fn_vSetTextureStageCount(pstLayer, static_cast<uint8_t>(pstLayer->m_ucStageCount + 1));
        // Taken only now, because growing the array replaces the block.
        stage = &pstLayer->m_pstStages[pstLayer->m_ucStageCount - 1];
        stage->m_ucSampler = static_cast<uint8_t>(GDRV_g_aulSamplerMap[ucSamplerCode]);
        stage->m_ucFilter = ucFilter;
        // A render texture is clamped on both axes whatever modes the caller gives.
        const uint8_t u = renderTexture ? kLayerAddressClamp : ucUMode;
        const uint8_t v = renderTexture ? kLayerAddressClamp : ucVMode;
        // Three bits per axis, U in bits 0 to 2 and V in bits 3 to 5. Clamp on both gives 3 + 24 =
        // 27.
        stage->m_ucAddress = static_cast<uint8_t>((u & 7) | (v & 7) << 3);
        stage->m_ucAnisotropy = 0;
        // The texture-layer count the classic shaders read.
        uint32_t& flags = pstLayer->m_ulFlags;
        // The count as it was before this stage, read before setCount overwrites it; the branch
        // for code 2 needs the old value.
        const uint32_t count = (flags >> MAT_C_LayerTextureCountShift) & 3;
        auto setCount = [&flags](uint32_t n) { flags = (flags & ~(3u << MAT_C_LayerTextureCountShift)) | n << MAT_C_LayerTextureCountShift; };
        if (ucSamplerCode == 0) {
            setCount(1);
        } else if (ucSamplerCode == 1) {
            setCount(2);
            flags &= ~0xC0000u;
        } else if (ucSamplerCode == 2) {
            setCount(3);
            flags &= ~0xC000u;
            // Adding code 1 clears this pair of bits. When code 2 comes with a count of 0 or 1,
            // they are cleared here instead.
            if (count < 2) flags &= ~0xC0000u;
        } else if (ucSamplerCode == 6) {
            flags |= MAT_C_LayerSampler6;
        }
    } else {
        // A stage that already exists takes the new filter but keeps its address modes, except
        // that a render texture forces clamp. The mode arguments count only when the stage is
        // made.
        stage->m_ucFilter = ucFilter;
        if (renderTexture) stage->m_ucAddress = static_cast<uint8_t>(kLayerAddressClamp | kLayerAddressClamp << 3);
    }
    MAT_fn_vSetSlotOverride(&stage->m_stSlot, pstTexture);
}

MAT_cl_Texture* MAT_fn_pstApplyTextureStage(MAT_st_TextureStage* pstStage) {
    MAT_cl_Texture* texture = MAT_fn_pGetSlotTexture(&pstStage->m_stSlot);
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // The texture is returned even without a device, so MAT_fn_vApplyTextureStageBits can still
    // work out the key.
    if (!driver || !driver->m_pstDevice) return texture;
    IDirect3DDevice9* device = driver->m_pstDevice;
    const uint32_t sampler = pstStage->m_ucSampler;
    if (texture) {
        device->SetTexture(sampler, texture->m_pstTexture);
        if (texture->m_pstPalette) device->SetCurrentTexturePalette(texture->m_ulPaletteNumber);
    } else {
        // Unbinds the sampler, so the texture of an earlier draw does not stay in use there.
        device->SetTexture(sampler, nullptr);
    }
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, pstStage->m_ucAddress & 7);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, (pstStage->m_ucAddress >> 3) & 7);
    switch (pstStage->m_ucFilter) {
        case 0: GDRV_fn_vSetTextureFilter(0, sampler, 0); break;
        case 1: GDRV_fn_vSetTextureFilter(2, sampler, 0); break;
        case 2: GDRV_fn_vSetTextureFilter(3, sampler, 0); break;
        // The low four bits hold the anisotropy less one: 0 asks for 1 and 15 asks for 16.
        case 4: GDRV_fn_vSetTextureFilter(4, sampler, (pstStage->m_ucAnisotropy & 15u) + 1); break;
        default: break;  // 3 and the others leave the sampler's filter alone
    }
    return texture;
}

void MAT_fn_vApplyTextureStage(MAT_st_TextureStage* pstStage) { MAT_fn_pstApplyTextureStage(pstStage); }

void MAT_fn_vApplyTextureStageBits(MAT_st_TextureStage* pstStage, uint32_t* pulKeyWord) {
    MAT_cl_Texture* texture = MAT_fn_pstApplyTextureStage(pstStage);
    // Samplers 0 to 7 have one bit each in the key. Bits are only ever added, so the caller must
    // start each draw with them cleared.
    if (pulKeyWord && texture && (texture->m_ulCreationFlags & MAT_C_CompressedNormalMap) && pstStage->m_ucSampler < 8)
        *pulKeyWord |= 1u << (MAT_C_KeyCompressedNormalShift + pstStage->m_ucSampler);
}

// ---- Texture-coordinate animations ------------------------------------------------------------------

void MAT_fn_vInitTexCoordAnim(MAT_st_TexCoordAnim* pstAnim) {
    pstAnim->m_ucReserved = 0;
    pstAnim->m_ucFlags = 0;
    for (CRV_st_Value& c : pstAnim->m_astCurves) CRV_fn_vInitValue(&c);
    // Scales start at 1, so setting the scale flag alone leaves the coordinates as they are
    // instead of collapsing them to a point.
    pstAnim->m_astCurves[MAT_k_AnimUScale].fConstant = 1.0f;
    pstAnim->m_astCurves[MAT_k_AnimVScale].fConstant = 1.0f;
}

void MAT_fn_vCopyTexCoordAnim(MAT_st_TexCoordAnim* pstDestination, const MAT_st_TexCoordAnim* pstSource) {
    pstDestination->m_ucReserved = pstSource->m_ucReserved;
    pstDestination->m_ucFlags = pstSource->m_ucFlags;
    for (uint32_t i = 0; i < MAT_k_AnimCurveCount; ++i)
        CRV_fn_vCopy(&pstDestination->m_astCurves[i], &pstSource->m_astCurves[i]);
}

// Frees the curves but not the record, which is part of a block the layer frees as a whole.
void MAT_fn_vFreeTexCoordAnim(MAT_st_TexCoordAnim* pstAnim) {
    for (CRV_st_Value& c : pstAnim->m_astCurves) CRV_fn_vFree(&c);
}

// Stores ucFlags as the layer's whole flag byte, so callers must pass the bits they want kept,
// MAT_C_LayerCullKnown among them. The records are rebuilt in a new block, because switching one
// channel can shift the other's index.
void MAT_fn_vSetTexCoordAnimations(MAT_st_Layer* pstLayer, uint8_t ucFlags) {
    const uint8_t old = pstLayer->m_ucFlags;
    const uint32_t oldCount = pstLayer->m_ucAnimCount & 15u;
    const uint32_t newCount = (LayerChannelAnimated(ucFlags, 0) ? 1u : 0u) + (LayerChannelAnimated(ucFlags, 1) ? 1u : 0u);
    MAT_st_TexCoordAnim* oldRecords = pstLayer->m_pstAnims;
    MAT_st_TexCoordAnim* records = nullptr;
    if (newCount) {
        records = static_cast<MAT_st_TexCoordAnim*>(MEM_fn_pvAlloc(newCount * uint32_t(sizeof(MAT_st_TexCoordAnim))));
        std::memset(records, 0, newCount * sizeof(MAT_st_TexCoordAnim));
    }
    // Each channel keeps its record across the change, wherever it now lies.
    bool carried[2] = {false, false};
    for (uint32_t channel = 0; channel < 2; ++channel) {
        if (!LayerChannelAnimated(ucFlags, channel)) continue;
        // Example: channel 1 alone has record 0. When channel 0 is switched on as well, the old
        // record 0 moves to index 1 and a fresh record is set up at index 0.
        const uint32_t to = channel == 1 && LayerChannelAnimated(ucFlags, 0) ? 1 : 0;
        if (LayerChannelAnimated(old, channel) && oldRecords) {
            const uint32_t from = channel == 1 && LayerChannelAnimated(old, 0) ? 1 : 0;
            if (from < oldCount) {
                records[to] = oldRecords[from];  // the curves' data move with it
                carried[from] = true;
                continue;
            }
        }
        MAT_fn_vInitTexCoordAnim(&records[to]);
    }
    // Frees the curves of channels that were switched off. Carried records are skipped because the
    // new block now owns their curve data.
    for (uint32_t i = 0; i < oldCount && oldRecords; ++i)
        if (!carried[i]) MAT_fn_vFreeTexCoordAnim(&oldRecords[i]);
    MEM_fn_vFree(oldRecords);
    pstLayer->m_pstAnims = records;
    // Only the low four bits are the record count; the upper four are kept.
    pstLayer->m_ucAnimCount = static_cast<uint8_t>((pstLayer->m_ucAnimCount & 0xF0u) | newCount);
    // The layer's flag word repeats the two channel bits and has to agree with the flag byte
    // stored below.
    pstLayer->m_ulFlags &= ~(MAT_C_LayerChannel0Word | MAT_C_LayerChannel1Word);
    if (LayerChannelAnimated(ucFlags, 0)) pstLayer->m_ulFlags |= MAT_C_LayerChannel0Word;
    if (LayerChannelAnimated(ucFlags, 1)) pstLayer->m_ulFlags |= MAT_C_LayerChannel1Word;
    pstLayer->m_ucFlags = ucFlags;
}

MAT_st_TexCoordAnim* MAT_fn_pstTexCoordAnim(MAT_st_Layer* pstLayer, uint32_t ulChannel) {
    // Null for a channel that does not exist or is not animated, so callers must test the result.
    if (ulChannel > 1 || !LayerChannelAnimated(pstLayer->m_ucFlags, ulChannel) || !pstLayer->m_pstAnims) return nullptr;
    return &pstLayer->m_pstAnims[LayerAnimIndex(pstLayer, ulChannel)];
}

void MAT_fn_vSetTexCoordOffset(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fU, float fV) {
    if (ulChannel > 1) return;
    // A zero offset switches the channel off and drops its record, along with any rotation or
    // scale set on it.
    if (fU == 0.0f && fV == 0.0f) {
        LayerStopChannel(pstLayer, ulChannel);
        return;
    }
    MAT_st_TexCoordAnim* r = LayerAnimatedRecord(pstLayer, ulChannel);
    r->m_ucFlags |= MAT_C_AnimTranslate;
    LayerSetConstant(&r->m_astCurves[MAT_k_AnimUOffset], fU);
    LayerSetConstant(&r->m_astCurves[MAT_k_AnimVOffset], fV);
}

void MAT_fn_vSetTexCoordRotation(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fDegrees) {
    if (ulChannel > 1) return;
    if (fDegrees == 0.0f) {
        LayerStopChannel(pstLayer, ulChannel);
        return;
    }
    MAT_st_TexCoordAnim* r = LayerAnimatedRecord(pstLayer, ulChannel);
    // The curve holds degrees; MAT_fn_vComputeTexCoordMatrix converts them to radians when it
    // builds the matrix.
    r->m_ucFlags |= MAT_C_AnimRotate;
    LayerSetConstant(&r->m_astCurves[MAT_k_AnimRotation], fDegrees);
}

void MAT_fn_vSetTexCoordScale(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fU, float fV) {
    if (ulChannel > 1) return;
    if (fU == 1.0f) {
        LayerStopChannel(pstLayer, ulChannel);
        return;
    }
    MAT_st_TexCoordAnim* r = LayerAnimatedRecord(pstLayer, ulChannel);
    r->m_ucFlags |= MAT_C_AnimScale;
    LayerSetConstant(&r->m_astCurves[MAT_k_AnimUScale], fU);
    LayerSetConstant(&r->m_astCurves[MAT_k_AnimVScale], fV);
}

// Composes the steps in a fixed order: centre to origin, scale, rotate, offset, centre back. A
// step whose flag is clear is skipped, so a record without flags gives the identity.
void MAT_fn_vComputeTexCoordMatrix(const MAT_st_TexCoordAnim* r, float t, float afRows[8]) {
    // Row vectors: (u, v) -> ((u, v) - 0.5) x S x R + offset + 0.5. Only the
    // 2 x 2 part and the translation matter for texture coordinates.
    float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f, tx = -0.5f, ty = -0.5f;
    if (r->m_ucFlags & MAT_C_AnimScale) {
        const float su = CRV_fn_fValueAt(&r->m_astCurves[MAT_k_AnimUScale], t);
        const float sv = CRV_fn_fValueAt(&r->m_astCurves[MAT_k_AnimVScale], t);
        m00 = su;
        m11 = sv;
        // The centring shift is scaled too, which keeps the middle fixed: with su = 2, tx ends at
        // -1 + 0.5 = -0.5, so u = 0.5 stays 0.5 and u = 1 becomes 1.5.
        tx = -0.5f * su;
        ty = -0.5f * sv;
    }
    if (r->m_ucFlags & MAT_C_AnimRotate) {
        const float a = CRV_fn_fValueAt(&r->m_astCurves[MAT_k_AnimRotation], t) * 0.017453292f;
        const float c = std::cos(a), s = std::sin(a);
        // The products go to new variables first, because each result needs the old values of the
        // others. At 90 degrees with nothing else set, the rows end as u' = 1 - v and v' = u.
        const float n00 = m00 * c - m01 * s, n01 = m00 * s + m01 * c;
        const float n10 = m10 * c - m11 * s, n11 = m10 * s + m11 * c;
        const float ntx = tx * c - ty * s, nty = tx * s + ty * c;
        m00 = n00, m01 = n01, m10 = n10, m11 = n11, tx = ntx, ty = nty;
    }
    if (r->m_ucFlags & MAT_C_AnimTranslate) {
        // Added after scale and rotation, so an offset of 0.25 shifts the result by 0.25 whatever
        // the other two are.
        tx += CRV_fn_fValueAt(&r->m_astCurves[MAT_k_AnimUOffset], t);
        ty += CRV_fn_fValueAt(&r->m_astCurves[MAT_k_AnimVOffset], t);
    }
    tx += 0.5f;
    ty += 0.5f;
    // The transpose's first two rows: u' = row U . (u, v, w, 1).
    const float rows[8] = {m00, m10, 0.0f, tx, m01, m11, 0.0f, ty};
    std::memcpy(afRows, rows, sizeof rows);
}

void MAT_fn_vSetTexCoordMatrix(uint32_t ulRecord, float fTime, uint32_t ulRegister, MAT_st_Layer* pstLayer) {
    // Does nothing for a record past the count or when the shader has no register for the
    // parameter.
    if (!pstLayer->m_pstAnims || ulRecord >= (pstLayer->m_ucAnimCount & 15u) || ulRegister == MAT_C_NoRegister) return;
    float rows[8];
    MAT_fn_vComputeTexCoordMatrix(&pstLayer->m_pstAnims[ulRecord], fTime, rows);
    if (GDRV_g_pstDriver && GDRV_g_pstDriver->m_pstDevice)
        GDRV_fn_vSetVertexShaderConstantF(GDRV_g_pstDriver, ulRegister, rows, 2);
}

void MAT_fn_vApplyTexCoordAnimations(MAT_st_Layer* pstLayer, float fTime) {
    // Channel 0 goes to the vertex register of parameter 4 and channel 1 to that of parameter 5.
    // Channel 0 is record 0 whenever it is animated; channel 1's index depends on channel 0.
    if (pstLayer->m_ucFlags & MAT_C_LayerChannel0)
        MAT_fn_vSetTexCoordMatrix(0, fTime, MAT_fn_ucParamRegister(4, MAT_C_StageVertex), pstLayer);
    if (pstLayer->m_ucFlags & MAT_C_LayerChannel1)
        MAT_fn_vSetTexCoordMatrix(LayerAnimIndex(pstLayer, 1), fTime, MAT_fn_ucParamRegister(5, MAT_C_StageVertex), pstLayer);
}

// ---- Life -----------------------------------------------------------------------------------------------

void MAT_fn_vCopyLayer(MAT_st_Layer* pstDestination, MAT_st_Layer* pstSource) {
    // Copying a layer onto itself would release the source before it is read.
    if (pstDestination == pstSource) return;
    // Reads and frees the destination's present contents, so the destination must be a valid
    // layer, not raw memory.
    MAT_fn_vReleaseLayer(pstDestination);
    // Makes initialised records for the source's channels, which the curve copy at the end fills.
    // It also carries over the flag byte, the cull-known bit included.
    MAT_fn_vSetTexCoordAnimations(pstDestination, pstSource->m_ucFlags);
    pstDestination->m_ulFlags = pstSource->m_ulFlags;
    MAT_fn_vSetRenderStateCount(pstDestination, pstSource->m_ucRenderStateCount);
    if (pstSource->m_ucRenderStateCount)
        std::memcpy(pstDestination->m_pstRenderStates, pstSource->m_pstRenderStates,
                    pstSource->m_ucRenderStateCount * sizeof(MAT_st_RenderStatePair));
    if (pstSource->m_ucFlags & MAT_C_LayerCullKnown) pstDestination->m_ulCullMode = pstSource->m_ulCullMode;
    const uint8_t stages = pstSource->m_ucStageCount;
    if (stages) {
        auto* to = static_cast<MAT_st_TextureStage*>(MEM_fn_pvAlloc(stages * uint32_t(sizeof(MAT_st_TextureStage))));
        std::memset(to, 0, stages * sizeof(MAT_st_TextureStage));
        for (uint32_t i = 0; i < stages; ++i) {
            const MAT_st_TextureStage& from = pstSource->m_pstStages[i];
            to[i].m_ucSampler = from.m_ucSampler;
            to[i].m_ucFilter = from.m_ucFilter;
            to[i].m_ucAddress = from.m_ucAddress;
            to[i].m_ucAnisotropy = from.m_ucAnisotropy;
            // The slot is not copied with the other fields: it is set up empty here and gets its
            // texture once the array belongs to the layer.
            MAT_fn_vInitTextureSlot(&to[i].m_stSlot);
        }
        pstDestination->m_pstStages = to;
        pstDestination->m_ucStageCount = stages;
        // Made once the array stands: the slot list and the chains name the
        // slots where they stay.
        for (uint32_t i = 0; i < stages; ++i) MAT_fn_vCopyTextureSlot(&to[i].m_stSlot, &pstSource->m_pstStages[i].m_stSlot);
        MAT_g_ulTextureSlotCount += stages;
    }
    // Each layer needs parameter blocks of its own, since MAT_fn_vReleaseLayer frees them with the
    // layer.
    pstDestination->m_pstVertexParams = MAT_fn_pstCopyParamBlock(pstSource->m_pstVertexParams);
    pstDestination->m_pstPixelParams = MAT_fn_pstCopyParamBlock(pstSource->m_pstPixelParams);
    const uint32_t anims = pstSource->m_ucAnimCount & 15u;
    for (uint32_t i = 0; i < anims && pstSource->m_pstAnims && pstDestination->m_pstAnims; ++i)
        MAT_fn_vCopyTexCoordAnim(&pstDestination->m_pstAnims[i], &pstSource->m_pstAnims[i]);
}

// Frees everything the layer owns but not the layer itself. Pointers and counts end at null and 0,
// so the layer can be filled again, and a second release finds nothing to free.
void MAT_fn_vReleaseLayer(MAT_st_Layer* pstLayer) {
    MAT_fn_vSetRenderStateCount(pstLayer, 0);
    MAT_fn_vSetTextureStageCount(pstLayer, 0);
    MAT_fn_vFreeParamBlock(pstLayer->m_pstVertexParams);
    MAT_fn_vFreeParamBlock(pstLayer->m_pstPixelParams);
    pstLayer->m_pstVertexParams = nullptr;
    pstLayer->m_pstPixelParams = nullptr;
    const uint32_t anims = pstLayer->m_ucAnimCount & 15u;
    // The curves go first, while the block that holds them still exists.
    for (uint32_t i = 0; i < anims && pstLayer->m_pstAnims; ++i) MAT_fn_vFreeTexCoordAnim(&pstLayer->m_pstAnims[i]);
    MEM_fn_vFree(pstLayer->m_pstAnims);
    pstLayer->m_pstAnims = nullptr;
    pstLayer->m_ucAnimCount = 0;
    pstLayer->m_ulFlags &= ~(MAT_C_LayerChannel0Word | MAT_C_LayerChannel1Word);
    pstLayer->m_ucFlags = 0;
}

// Each pointer is translated before anything behind it is touched, and its contents are visited
// only when MEM_fn_bShouldFollow agrees.
void MAT_fn_vRelocateLayer(MAT_st_Layer* pstLayer) {
    MEM_fn_vRelocate(pstLayer->m_pstRenderStates);
    MEM_fn_vRelocate(pstLayer->m_pstStages);
    if (MEM_fn_bShouldFollow(pstLayer->m_pstStages))
        for (uint32_t i = 0; i < pstLayer->m_ucStageCount; ++i) MAT_fn_vRelocateTextureSlot(&pstLayer->m_pstStages[i].m_stSlot);
    MEM_fn_vRelocate(pstLayer->m_pstVertexParams);
    if (MEM_fn_bShouldFollow(pstLayer->m_pstVertexParams)) MAT_fn_vRelocateParamBlock(pstLayer->m_pstVertexParams);
    MEM_fn_vRelocate(pstLayer->m_pstPixelParams);
    if (MEM_fn_bShouldFollow(pstLayer->m_pstPixelParams)) MAT_fn_vRelocateParamBlock(pstLayer->m_pstPixelParams);
    MEM_fn_vRelocate(pstLayer->m_pstAnims);
    // The curves are walked only when both checks pass, and the loop takes its record count from
    // the low four bits alone.
    if (MEM_fn_bShouldFollow(pstLayer->m_pstAnims) && MEM_fn_bBeginRelocation(pstLayer->m_pstAnims))
        for (uint32_t i = 0; i < (pstLayer->m_ucAnimCount & 15u); ++i)
            for (CRV_st_Value& c : pstLayer->m_pstAnims[i].m_astCurves) CRV_fn_vRelocate(&c);
}
