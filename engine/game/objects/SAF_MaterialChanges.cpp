/*
 * Records material edits as commands in a byte stream of the shared buffer and carries them out
 * later, in the order they were queued. The queue functions pack a header and a payload through
 * MatChgAppend, while slot changes of objects go into a separate fixed array.
 * SAF_fn_vApplyDeferredChanges installs the slot changes first, then replays the stream onto layer
 * 0 of the materials. A queued entry holds a reference on its material, and a texture command one
 * on its texture, so replay and discard have to give these back. Relocation walks the same stream
 * without emptying it.
 */
#include "engine/game/objects/detail/SAF_MaterialChanges.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"

namespace {

// Layer flag bits the parameter commands keep.
constexpr uint32_t MatChgKey6Flag = 0x2000;
constexpr uint32_t MatChgKey8Or7Flag = 0x1000000;
// Standard parameter of each of the kinds 0 to 5.
constexpr uint8_t kMatChgParamOfKind[6] = {0, 0, 2, 6, 8, 7};

// Copied to and from the stream as raw bytes; while queued, it carries one reference on a non-null
// pstTexture.
struct MatChgTexturePayload {
    MAT_cl_Texture* pstTexture;
    uint32_t ulWord;   // bits 0-30 sampler kind, bit 31 flag
};
// A rotation stores just the first 8 bytes, so the channel and the first value have to stay in
// front.
struct MatChgTexCoordPayload {
    uint32_t ulChannel;
    float afValues[2];
};

// Null while no buffer exists; MatChgAppend and the walks accept that and do nothing.
SAF_st_CommandStream* MatChgStream() { return SAF_g_pstBuffer ? &SAF_g_pstBuffer->stCommands : nullptr; }

// Header and payload are reserved separately; both must fit, else nothing
// is written.
bool MatChgAppend(uint8_t kind, uint8_t subKind, MAT_st_Material* material, const void* payload, uint16_t size) {
    SAF_st_CommandStream* s = MatChgStream();
    if (!s || !s->pucData || !material) return false;
    // The first test keeps the unsigned subtraction from wrapping when ulUsed exceeds the
    // capacity.
    if (s->ulUsed > s->ulCapacity || sizeof(SAF_st_Command) + size > s->ulCapacity - s->ulUsed) return false;
    // The payload offset counts from the start of the stream, not from this header: with 40 bytes
    // used, it is 40 plus the header size.
    SAF_st_Command header{kind, subKind, size, s->ulUsed + uint32_t(sizeof(SAF_st_Command)), material};
    // Payloads of 8 or 12 bytes can leave the next header unaligned, so records are copied with
    // memcpy and not accessed through a cast pointer.
    std::memcpy(s->pucData + s->ulUsed, &header, sizeof(header));
    std::memcpy(s->pucData + header.ulPayloadOffset, payload, size);
    s->ulUsed += uint32_t(sizeof(SAF_st_Command)) + size;
    // Keeps the material alive until replay or discard releases it; taken only once the command is
    // written, so a refused command leaves the count alone.
    ++material->m_uwRefCount;
    ++SAF_g_stRunStatistics.ulMaterialCommands;
    return true;
}

// Kinds 0 and 1 on one stage: an existing entry of parameter 0 takes the
// first three floats (kind 0) or the fourth (kind 1); a missing one is added
// with all four.
void MatChgColor(MAT_st_Layer* layer, uint32_t stage, const float* v, bool alphaOnly) {
    MAT_st_ParamEntry* e = stage == MAT_C_StagePixel ? MAT_fn_pstGetPixelStageParam(layer, 0) : MAT_fn_pstFindVsParam(layer, 0);
    if (!e) {
        if (stage == MAT_C_StagePixel) MAT_fn_vSetPixelParamByKey(0, layer, v);
        else MAT_fn_vSetParamByKey(0, layer, v);
        return;
    }
    // Array data is edited in place, which leaves the other components as they were.
    if ((e->m_ucTag & MAT_C_ParamTypeMask) == MAT_C_ParamArray && e->m_ucCount) {
        auto* data = static_cast<float*>(MAT_fn_pvParamData(e));
        if (alphaOnly) data[3] = v[3];
        else std::memcpy(data, v, 3 * sizeof(float));
        return;
    }
    // An entry of another type, or an empty array, takes all four floats as constants, whatever
    // alphaOnly says.
    float values[4];
    std::memcpy(values, v, sizeof(values));
    MAT_fn_vSetParamCurveConstants(e, values);
}

// Kinds 2 to 5 on one stage. The command carries one four-float element;
// a parameter of more elements keeps its others (it is never read past the
// command's 16 bytes).
void MatChgParam(MAT_st_Layer* layer, uint32_t stage, uint8_t key, const uint8_t* payload) {
    // Built up in three steps: zeros, then the parameter's present data, then the command's 16
    // bytes on top. For a 64-byte array parameter, bytes 0 to 15 are replaced and bytes 16 to 63
    // survive; without an array entry, they stay zero.
    uint8_t value[64] = {};
    MAT_st_ParamEntry* e = stage == MAT_C_StagePixel ? MAT_fn_pstGetPixelStageParam(layer, key) : MAT_fn_pstFindVsParam(layer, key);
    const uint32_t bytes = MAT_fn_ulParamDataBytes(MAT_fn_ucParamTemplateTag(key), MAT_fn_ucParamTemplateCount(key));
    if (e && (e->m_ucTag & MAT_C_ParamTypeMask) == MAT_C_ParamArray) {
        const uint32_t have = MAT_fn_ulParamDataBytes(e->m_ucTag, e->m_ucCount);
        std::memcpy(value, MAT_fn_pvParamData(e), have < sizeof(value) ? have : sizeof(value));
    }
    std::memcpy(value, payload, 16);
    // The setters receive no size, so a parameter whose template needs more than the 64 bytes held
    // here is left unchanged.
    if (bytes > sizeof(value)) return;
    if (stage == MAT_C_StagePixel) MAT_fn_vSetPixelParamByKey(key, layer, value);
    else MAT_fn_vSetParamByKey(key, layer, value);
}

void MatChgApply(const SAF_st_Command& c, const uint8_t* payload) {
    MAT_st_Material* m = c.pstMaterial;
    // A material without layers has no layer 0 to edit.
    if (!m || m->m_ucLayerCount == 0) return;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    switch (c.ucKind) {
    case SAF_k_CmdColor:
    case SAF_k_CmdColorAlpha: {
        float v[4];
        std::memcpy(v, payload, sizeof(v));
        const bool alpha = c.ucKind == SAF_k_CmdColorAlpha;
        // Colour alpha goes to the vertex stage alone; the pixel bit is ignored for that kind.
        if (!alpha && (c.ucSubKind & SAF_k_StagePixelBit)) MatChgColor(layer, MAT_C_StagePixel, v, false);
        if (c.ucSubKind & SAF_k_StageVertexBit) MatChgColor(layer, MAT_C_StageVertex, v, alpha);
        break;
    }
    case SAF_k_CmdParam2:
    case SAF_k_CmdParam6:
    case SAF_k_CmdParam8:
    case SAF_k_CmdParam7: {
        // The table is indexed by the kind's number, so its order has to follow the command
        // constants.
        const uint8_t key = kMatChgParamOfKind[c.ucKind];
        if (c.ucSubKind & SAF_k_StagePixelBit) MatChgParam(layer, MAT_C_StagePixel, key, payload);
        if (c.ucSubKind & SAF_k_StageVertexBit) MatChgParam(layer, MAT_C_StageVertex, key, payload);
        // The two flags exclude each other: parameter 6 sets the first and clears the second, 8
        // and 7 do the reverse, and 2 clears both. The last such command in the stream therefore
        // decides, even if it names no stage.
        if (c.ucKind == SAF_k_CmdParam6) layer->m_ulFlags |= MatChgKey6Flag;
        else layer->m_ulFlags &= ~MatChgKey6Flag;
        if (c.ucKind == SAF_k_CmdParam8 || c.ucKind == SAF_k_CmdParam7) layer->m_ulFlags |= MatChgKey8Or7Flag;
        else layer->m_ulFlags &= ~MatChgKey8Or7Flag;
        break;
    }
    case SAF_k_CmdTexture: {
        MatChgTexturePayload p;
        std::memcpy(&p, payload, sizeof(p));
        if (!p.pstTexture) break;
        // Undoes the packing of the queue function: 0x80000003 gives sampler kind 3 and flag 1.
        MAT_fn_vSetStageTexture(layer, uint8_t(p.ulWord & 0x7FFFFFFFu), uint8_t(p.ulWord >> 31), 1, 1, p.pstTexture);
        // Gives back the reference taken when the command was queued.
        MAT_fn_vReleaseTexture(p.pstTexture);
        break;
    }
    case SAF_k_CmdTexCoordOffset:
    case SAF_k_CmdTexCoordRotation:
    case SAF_k_CmdTexCoordScale: {
        // Zeroed first because a rotation fills only 8 of the 12 bytes.
        MatChgTexCoordPayload p{};
        std::memcpy(&p, payload, c.uwPayloadSize < sizeof(p) ? c.uwPayloadSize : sizeof(p));
        if (c.ucKind == SAF_k_CmdTexCoordOffset) MAT_fn_vSetTexCoordOffset(p.ulChannel, layer, p.afValues[0], p.afValues[1]);
        else if (c.ucKind == SAF_k_CmdTexCoordRotation) MAT_fn_vSetTexCoordRotation(p.ulChannel, layer, p.afValues[0]);
        else MAT_fn_vSetTexCoordScale(p.ulChannel, layer, p.afValues[0], p.afValues[1]);
        break;
    }
    default:
        break;   // an unknown kind changes nothing
    }
}

// Visits the commands of the stream in order; each header is checked
// against the used bytes, so a damaged stream ends the walk rather than
// reading past it.
template <class Visit>
void MatChgVisit(SAF_st_CommandStream* s, Visit visit) {
    if (!s || !s->pucData) return;
    uint32_t at = 0;
    while (at < s->ulUsed && s->ulUsed - at >= sizeof(SAF_st_Command)) {
        SAF_st_Command c;
        std::memcpy(&c, s->pucData + at, sizeof(c));
        // Payloads are located by walking from header to header; ulPayloadOffset is not consulted.
        // Each step advances by at least one header, so the loop ends.
        const uint32_t next = at + uint32_t(sizeof(SAF_st_Command)) + c.uwPayloadSize;
        if (next > s->ulUsed) break;
        // The visitor gets a copy of the header and also its place in the stream, which lets
        // relocation write a changed copy back.
        visit(c, s->pucData + at + sizeof(SAF_st_Command), s->pucData + at);
        at = next;
    }
}

// Visits the commands and empties the stream.
template <class Visit>
void MatChgWalk(SAF_st_CommandStream* s, Visit visit) {
    MatChgVisit(s, visit);
    // Without this, a second walk would release the same references again.
    if (s) s->ulUsed = 0;
}

// Puts the material into the same element and slot at every level of detail, then gives up the
// queue's own reference, also when the object has no visual or model or the indices are out of
// range.
void MatChgApplySlot(SAF_st_MaterialSlotChange& r) {
    OBJ_cl_GameObject* o = r.poObject;
    GFX_st_Visual* v = o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    GRO_st_Model* model = v ? v->m_pstModel : nullptr;
    const uint32_t perLevel = model ? model->m_ucElementCount : 0;
    // An element count of 0 fails the second test, which protects the division below. The slot
    // limit keeps slot + 1 within a byte: 254 gives 255, but 255 would wrap to 0.
    if (model && r.ulElement < perLevel && r.ulSlot < 255) {
        // The levels of detail are the rows of the model's element grid.
        const uint32_t rows = model->m_ucEntryCount / perLevel;
        const uint32_t levels = rows ? rows : 1;
        for (uint32_t i = 0; i < levels; ++i) {
            uint32_t index = perLevel * i + r.ulElement;
            if (index >= model->m_ucEntryCount) index = r.ulElement;   // a level the model lacks: level 0
            GRO_st_ModelElement* e = &model->pstElements()[index];
            // Counted before the old material is released, so putting the same material in again
            // cannot drop its last reference.
            ++r.pstMaterial->m_uwRefCount;
            if (r.ulSlot >= e->m_ucSlotCount) GFX_fn_vSetElementMaterialCount(e, uint8_t(r.ulSlot + 1));
            MAT_st_Material* old = e->m_ppstSlots[r.ulSlot];
            e->m_ppstSlots[r.ulSlot] = r.pstMaterial;
            if (old) MAT_fn_vReleaseMaterial(old);
        }
    }
    MAT_fn_vReleaseMaterial(r.pstMaterial);
    r.pstMaterial = nullptr;
}

}  // namespace

// Reads 16 bytes from payload whatever the kind, so the caller has to supply four floats even for
// an alpha change.
bool SAF_fn_bQueueCommand(MAT_st_Material* m, uint8_t kind, uint8_t subKind, const void* payload) {
    if (kind > SAF_k_CmdParam7 || !payload) return false;
    return MatChgAppend(kind, subKind, m, payload, 16);
}

bool SAF_fn_bQueueTextureCommand(MAT_st_Material* m, MAT_cl_Texture* t, uint32_t samplerKind, uint8_t flag) {
    const MatChgTexturePayload p{t, (samplerKind & 0x7FFFFFFFu) | (flag ? 0x80000000u : 0u)};
    if (!MatChgAppend(SAF_k_CmdTexture, 0, m, &p, uint16_t(sizeof(p)))) return false;
    // Follows the successful append, so a full stream does not leave an extra reference behind.
    if (t) ++t->m_uwRefCount;
    return true;
}

bool SAF_fn_bQueueTexCoordCommand(MAT_st_Material* m, uint8_t kind, uint32_t channel, float first, float second) {
    if (kind < SAF_k_CmdTexCoordOffset || kind > SAF_k_CmdTexCoordScale) return false;
    const MatChgTexCoordPayload p{channel, {first, kind == SAF_k_CmdTexCoordRotation ? 0.0f : second}};
    // Channel plus one float for a rotation, channel plus two for an offset or scale.
    const uint16_t size = kind == SAF_k_CmdTexCoordRotation ? uint16_t(8) : uint16_t(12);
    return MatChgAppend(kind, 0, m, &p, size);
}

bool SAF_fn_bQueueMaterialSlotChange(OBJ_cl_GameObject* o, uint32_t element, uint32_t slot, MAT_st_Material* m) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b || !m || b->stMaterialSlots.ulCount >= SAF_k_MaterialSlotCapacity) return false;
    // Only the material is reference-counted here; the object pointer is stored as given.
    b->stMaterialSlots.astChanges[b->stMaterialSlots.ulCount++] = {o, element, slot, m};
    ++m->m_uwRefCount;
    return true;
}

void SAF_fn_vApplyDeferredChanges() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    for (uint32_t i = 0; i < b->stMaterialSlots.ulCount; ++i) MatChgApplySlot(b->stMaterialSlots.astChanges[i]);
    // The entries have given up their materials by now, so the list has to be emptied before it is
    // used again.
    b->stMaterialSlots.ulCount = 0;
    SAF_fn_vReplayCommands(b);
}

void SAF_fn_vReplayCommands(SAF_st_Buffer* b) {
    if (!b) return;
    MatChgWalk(&b->stCommands, [](const SAF_st_Command& c, const uint8_t* payload, uint8_t*) {
        // Applied before the release, which may be the last one on the material.
        MatChgApply(c, payload);
        if (c.pstMaterial) MAT_fn_vReleaseMaterial(c.pstMaterial);
    });
}

void SAF_fn_vDiscardCommands(SAF_st_CommandStream* s) {
    MatChgWalk(s, [](const SAF_st_Command& c, const uint8_t* payload, uint8_t*) {
        // Nothing is applied here, so the texture reference that replay would have returned is
        // released by hand.
        if (c.ucKind == SAF_k_CmdTexture && c.uwPayloadSize >= sizeof(MatChgTexturePayload)) {
            MatChgTexturePayload p;
            std::memcpy(&p, payload, sizeof(p));
            if (p.pstTexture) MAT_fn_vReleaseTexture(p.pstTexture);
        }
        if (c.pstMaterial) MAT_fn_vReleaseMaterial(c.pstMaterial);
    });
}

void SAF_fn_vDiscardPendingCommands() { SAF_fn_vDiscardCommands(MatChgStream()); }

void SAF_fn_vDiscardMaterialSlotChanges() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    for (uint32_t i = 0; i < b->stMaterialSlots.ulCount; ++i) {
        MAT_fn_vReleaseMaterial(b->stMaterialSlots.astChanges[i].pstMaterial);
        b->stMaterialSlots.astChanges[i].pstMaterial = nullptr;
    }
    b->stMaterialSlots.ulCount = 0;
}

void SAF_fn_vRelocateCommands(SAF_st_CommandStream* s) {
    // Uses MatChgVisit and not MatChgWalk because the commands have to remain queued. Pointers are
    // updated in local copies, which are then written back over the payload and the header.
    MatChgVisit(s, [](SAF_st_Command c, uint8_t* payload, uint8_t* header) {
        // Values up to the limit are not treated as heap pointers and stay as they are.
        if (reinterpret_cast<uintptr_t>(c.pstMaterial) > MEM_k_SmallHandleLimit) {
            MEM_fn_vRelocate(c.pstMaterial);
            MAT_fn_vRelocateMaterial(c.pstMaterial);
        }
        if (c.ucKind == SAF_k_CmdTexture && c.uwPayloadSize >= sizeof(MatChgTexturePayload)) {
            MatChgTexturePayload p;
            std::memcpy(&p, payload, sizeof(p));
            MEM_fn_vRelocate(p.pstTexture);
            std::memcpy(payload, &p, sizeof(p));
        }
        std::memcpy(header, &c, sizeof(c));
    });
}
