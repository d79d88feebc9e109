// Material natives (MAT): changes to an engine material. A frame may be drawn
// while the AI runs, so the draw state is never touched here: each change is
// a safe-data command holding a counted reference to the material, which the
// draw side applies at the start of the next frame. Only the transparency
// bit and the projection parameters are written at once.
//
// A full safe-data buffer drops the command, and the natives that answer
// then answer false. A word that names no live material changes nothing.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/objects/OBJ_Components.h"

namespace {

// Below this alpha a material is drawn as transparent.
constexpr float matn_kOpaqueAlpha = 0.9883f;
// The projection parameters: 16 floats of the vertex stage, 8 of the pixel
// stage, under the keys whose presence the layer's flag word records.
constexpr uint8_t matn_kProjectionVsKey = 8;
constexpr uint8_t matn_kProjectionPsKey = 7;

// Only a live material record is changed: a word that names anything else
// changes nothing (with a message).
MAT_st_Material* matn_Material(AI_Word w) { return AI_fn_pstWordMaterial(w, "MAT natives"); }

// Four floats from consecutive argument words, as command data.
bool matn_QueueFloats(AI_Word material, uint8_t kind, uint8_t subKind, const AI_Word* words, uint32_t count,
                      float last) {
    MAT_st_Material* m = matn_Material(material);
    if (!m) return false;
    float data[4] = {0.0f, 0.0f, 0.0f, last};
    for (uint32_t i = 0; i < count; ++i) data[i] = AI_fn_fWordFloat(words[i]);
    return SAF_fn_bQueueCommand(m, kind, subKind, data);
}

bool matn_QueueTexCoord(const AI_Word* args, uint8_t kind, float second) {
    MAT_st_Material* m = matn_Material(args[0]);
    return m && SAF_fn_bQueueTexCoordCommand(m, kind, uint8_t(args[1]), AI_fn_fWordFloat(args[2]), second);
}

// An array parameter of count x 4 floats, added when the layer lacks it.
void matn_SetArrayParam(MAT_st_Layer* layer, uint32_t stage, uint8_t key, uint8_t count, const float* values) {
    MAT_st_ParamEntry* e = stage == MAT_C_StageVertex ? MAT_fn_pstFindVsParam(layer, key)
                                                      : MAT_fn_pstGetPixelStageParam(layer, key);
    if (e && e->m_ucTag == MAT_C_ParamArray && e->m_ucCount == count) {
        std::memcpy(MAT_fn_pvParamData(e), values, count * 4u * sizeof(float));
        return;
    }
    const MAT_st_ParamEntry head{key, MAT_fn_ucParamRegister(key, stage), MAT_C_ParamArray, count, 0};
    MAT_fn_vSetParam(layer, stage, &head, values);
}

}  // namespace

AI_Word AI_Function_MAT_SetAlpha(const AI_Word* args) {
    MAT_st_Material* m = matn_Material(args[0]);
    if (!m) return 0;
    const float alpha = AI_fn_fWordFloat(args[1]);
    const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
    SAF_fn_bQueueCommand(m, SAF_k_CmdColorAlpha, 2, colour);
    if (alpha < matn_kOpaqueAlpha)
        m->m_ucFlags |= MAT_C_MaterialAlphaRule;
    else if (!(m->m_ucFlags & MAT_C_MaterialAlphaRuleSeen))
        m->m_ucFlags &= uint8_t(~MAT_C_MaterialAlphaRule);
    return 0;
}

AI_Word AI_Function_MAT_SetColor(const AI_Word* args) {
    return matn_QueueFloats(args[0], SAF_k_CmdParam2, 2, args + 1, 4, 0.0f) ? 1 : 0;
}

AI_Word AI_Function_MAT_SetColor2(const AI_Word* args) {
    return matn_QueueFloats(args[0], SAF_k_CmdColor, 3, args + 1, 4, 0.0f) ? 1 : 0;
}

AI_Word AI_Function_MAT_SetVector(const AI_Word* args) {
    return matn_QueueFloats(args[0], SAF_k_CmdParam6, 1, args + 1, 3, 1.0f) ? 1 : 0;
}

// Modes 0 to 3 name the sampler kinds 0, 1, 2 and 6; an index past the pool
// queues the command without a texture.
AI_Word AI_Function_MAT_SetRenderTargetTexture(const AI_Word* args) {
    static constexpr uint32_t kSamplerOfMode[4] = {0, 1, 2, 6};
    MAT_st_Material* m = matn_Material(args[0]);
    const uint8_t mode = uint8_t(args[2]);
    if (!m || mode > 3) return 0;
    GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(uint8_t(args[1]));
    MAT_cl_Texture* texture = target ? &target->m_stTexture : nullptr;
    return SAF_fn_bQueueTextureCommand(m, texture, kSamplerOfMode[mode], uint8_t(args[3])) ? 1 : 0;
}

AI_Word AI_Function_MAT_SetParam7(const AI_Word* args) {
    return matn_QueueTexCoord(args, SAF_k_CmdTexCoordOffset, AI_fn_fWordFloat(args[3])) ? 1 : 0;
}

AI_Word AI_Function_MAT_SetParam8(const AI_Word* args) {
    matn_QueueTexCoord(args, SAF_k_CmdTexCoordRotation, 0.0f);
    return 0;
}

AI_Word AI_Function_MAT_SetParam9(const AI_Word* args) {
    return matn_QueueTexCoord(args, SAF_k_CmdTexCoordScale, AI_fn_fWordFloat(args[3])) ? 1 : 0;
}

// The copy is entered in the list of made materials, which holds its one
// reference until 0x481 or the list's release.
AI_Word AI_Function_MAT_CreateCopy(const AI_Word* args) {
    MAT_st_Material* copy = MAT_fn_pCopyMaterial(matn_Material(args[0]));
    if (!copy) return 0;
    MAT_fn_vAddCopiedMaterial(copy);
    return AI_fn_ulPointerWord(copy);
}

// Only a made material that is still listed is released: anything else is
// held by others and would be freed under them. The list is searched before
// the material is read, so a copy released twice is never touched again.
AI_Word AI_Function_MAT_Release(const AI_Word* args) {
    if (MAT_st_Material* m = matn_Material(args[0])) MAT_fn_bReleaseCopiedMaterial(m);
    return 0;
}

// The matrix's first 14 values are divided alternately by its 15th and 16th,
// the record's first 7 by its 8th; the divisors follow as they are.
AI_Word AI_Function_MAT_SetProjection(const AI_Word* args) {
    MAT_st_Material* m = matn_Material(args[0]);
    const auto* matrix = static_cast<const float*>(AI_fn_pWordBytes(args[1], 16 * sizeof(float)));
    const auto* record = static_cast<const float*>(AI_fn_pWordBytes(args[2], 8 * sizeof(float)));
    if (!m || !matrix || !record || m->m_ucLayerCount == 0) return 0;
    float vs[16];
    for (uint32_t i = 0; i < 14; ++i) vs[i] = matrix[i] / matrix[14 + (i & 1)];
    vs[14] = matrix[14];
    vs[15] = matrix[15];
    float ps[8];
    for (uint32_t i = 0; i < 7; ++i) ps[i] = record[i] / record[7];
    ps[7] = record[7];
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    matn_SetArrayParam(layer, MAT_C_StageVertex, matn_kProjectionVsKey, 4, vs);
    matn_SetArrayParam(layer, MAT_C_StagePixel, matn_kProjectionPsKey, 2, ps);
    layer->m_ulFlags = (layer->m_ulFlags & ~MAT_C_LayerKey6Set) | MAT_C_LayerKey8Or7Set;
    return 0;
}

const AI_st_NativePair* AI_fn_pNativesMAT(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x47E, MAT_SetAlpha, "n:pf"),
        AI_NATIVE(0x47F, MAT_SetColor, "b:pffff"),
        AI_NATIVE(0x480, MAT_SetColor2, "b:pffff"),
        AI_NATIVE(0x481, MAT_Release, "n:p"),
        AI_NATIVE(0x483, MAT_SetRenderTargetTexture, "b:piii"),
        AI_NATIVE(0x484, MAT_SetParam7, "b:piff"),
        AI_NATIVE(0x485, MAT_SetParam8, "n:pif"),
        AI_NATIVE(0x486, MAT_SetParam9, "b:piff"),
        AI_NATIVE(0x487, MAT_CreateCopy, "p:p"),
        AI_NATIVE(0x488, MAT_SetVector, "b:pfff"),
        AI_NATIVE(0x489, MAT_SetProjection, "n:ppp"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
