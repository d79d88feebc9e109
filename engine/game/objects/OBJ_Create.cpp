/*
 * Creates text objects, bare run-time objects and copies of existing objects, and keeps a list of
 * spawned texts so that they can be removed by string id. A text starts as a prepared object, then
 * the shared font and layout state is set, the visual is built from it, and the object goes to the
 * current world. Ownership runs on reference counts: a list entry, a group of linked objects, or
 * the object itself when no world is current, holds a reference that has to be given back once.
 * The identity bits must be set before the transform or visual they stand for is used.
 */
#include "engine/game/objects/detail/OBJ_Create.h"

#include <algorithm>
#include <string>

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/foundation/text/TXT.h"

// Null until OBJ_fn_vCreateSpawnedTextList runs; adding, removing and clearing do nothing until
// then.
OBJ_st_SpawnedTextList* OBJ_g_pstSpawnedTexts = nullptr;
// Running totals. Removing a text does not lower them.
OBJ_st_TextCounts OBJ_g_stTextCounts = {0, 0};

namespace {

// Takes the entry's object out of the world and drops the list's reference.
void objcreateReleaseEntryObject(OBJ_cl_GameObject* o) {
    // An object deleted since it was spawned leaves only its entry.
    if (!o || !OBJ_fn_bIsLiveObject(o)) return;
    WOR_cl_World* world = OBJ_g_stWorldServices.m_pfnCurrentWorld();
    if (world) {
        // The flags are set before the world sees the removal. The entry's own reference is given
        // back only afterwards, so it keeps the object alive during the call.
        o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
        OBJ_g_stWorldServices.m_pfnRemoveGameObject(o, world);
    }
    // Without a current world the entry held the object's only reference:
    // dropping it without the release would keep the object for ever.
    OBJ_fn_vReleaseGameObject(o, 0);
}

// The font of the id becomes current and the layout record is filled.
GDRV_st_Font* objcreateTextStyle(int32_t lFontId, int32_t lLayoutValue, float fLayoutValue, uint8_t ucAlign,
                                 const float* pfAlign) {
    GDRV_st_Font* font = GDRV_fn_pstGetFont(lFontId);
    GFX_st_TextLayout& l = GFX_g_stTextLayout;
    l.m_lValue = lLayoutValue;
    l.m_fValue = fLayoutValue;
    // Alignment needs both a non-zero mode and a vector. Otherwise all three fields are zeroed,
    // since the record is shared and would still hold the previous text's values.
    const bool aligned = ucAlign != 0 && pfAlign;
    l.m_ucAlign = aligned ? ucAlign : 0;
    l.m_afAlign[0] = aligned ? pfAlign[0] : 0.0f;
    l.m_afAlign[1] = aligned ? pfAlign[1] : 0.0f;
    return font;
}

OBJ_st_LinkedObjects* objcreateLinked(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_LinkedObjects) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstLinkedObjects;
}

// Without a current world a top object keeps a reference of its own; a
// linked object is held by its group's list already.
void objcreateAddToWorld(OBJ_cl_GameObject* o, bool bOwnReference) {
    WOR_cl_World* world = OBJ_g_stWorldServices.m_pfnCurrentWorld();
    if (world)
        OBJ_g_stWorldServices.m_pfnAddGameObject(world, o, WOR_k_SlotActive, WOR_k_SlotActive);
    else if (bOwnReference)
        OBJ_fn_vAddReference(o);
}

// The object both kinds of text start from: a run-time object with a full
// matrix (identity), a visual and a world box. Stored in out.
OBJ_cl_GameObject* objcreateTextObject(OBJ_cl_GameObject** ppoOut) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    // Stored before the null test, so a failed allocation reaches the caller as null. On success
    // the caller's pointer is set before the object is finished.
    if (ppoOut) *ppoOut = o;
    if (!o) return nullptr;
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>((o->m_uwStatus & ~(OBJ_k_St_Inactive | OBJ_k_St_NeverVisible)) |
                                                            OBJ_k_St_CreatedForAI));
    // Must come before the matrix is written and before the callers touch m_pstVisual, as these
    // bits are what ask for a transform and a visual.
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual |
                                       OBJ_k_Id_WorldBox);
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_Active);
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) *OBJ_fn_pstMatrix(o) = MATH_g_stIdentityMatrix;
    return o;
}

// A text model's mesh holds one element of glyph quads, two triangles each.
void objcreateCountText(const OBJ_cl_GameObject* o) {
    // The text is counted even if it has no mesh; only the glyphs need one. Only the first element
    // is read: 12 triangles there add 6 glyphs.
    ++OBJ_g_stTextCounts.m_ulCreated;
    const GRO_st_Model* model = o->m_pstVisual ? o->m_pstVisual->m_pstModel : nullptr;
    const GRO_cl_Mesh* mesh = model ? model->m_pstMesh : nullptr;
    if (mesh && mesh->m_ucElementCount > 0)
        OBJ_g_stTextCounts.m_ulGlyphs += mesh->pstElements()[0].m_uwPrimitiveCount / 2u;
}

void objcreateMarkRuntime(OBJ_cl_GameObject* o) {
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_CreatedForAI));
}

}  // namespace

void OBJ_fn_vCreateSpawnedTextList() {
    // A second call keeps the list and its entries.
    if (OBJ_g_pstSpawnedTexts) return;
    OBJ_g_pstSpawnedTexts = static_cast<OBJ_st_SpawnedTextList*>(MEM_fn_pvAlloc(sizeof(OBJ_st_SpawnedTextList)));
    *OBJ_g_pstSpawnedTexts = {nullptr, 0, 0};
}

void OBJ_fn_vFreeSpawnedTextList() {
    if (!OBJ_g_pstSpawnedTexts) return;
    // Entries are released while the global pointer is still set, because the clearing finds the
    // list through it.
    OBJ_fn_vClearSpawnedTexts();
    MEM_fn_vFree(OBJ_g_pstSpawnedTexts);
    OBJ_g_pstSpawnedTexts = nullptr;
}

// Stores the pointer without adding a reference: the caller must already hold the one that the
// entry's removal will give back.
void OBJ_fn_vAddSpawnedText(int32_t lStringId, OBJ_cl_GameObject* poObject) {
    OBJ_st_SpawnedTextList* l = OBJ_g_pstSpawnedTexts;
    if (!l) return;
    if (l->ulCount == l->ulCapacity) {
        // An empty list starts with one slot and then doubles: 1, 2, 4, 8. Doubling keeps the
        // copying rare as the list grows.
        const uint32_t capacity = l->ulCapacity ? 2 * l->ulCapacity : l->ulCount + 1;
        auto* grown = static_cast<OBJ_st_SpawnedText*>(MEM_fn_pvAlloc(capacity * sizeof(OBJ_st_SpawnedText)));
        for (uint32_t i = 0; i < l->ulCount; ++i) grown[i] = l->pstEntries[i];
        if (l->pstEntries) MEM_fn_vFree(l->pstEntries);
        l->pstEntries = grown;
        l->ulCapacity = capacity;
    }
    // The same id may be entered more than once; each call makes an entry of its own.
    l->pstEntries[l->ulCount++] = {lStringId, poObject};
}

// Removes one entry per call, the first with this id, and does nothing when there is none.
void OBJ_fn_vRemoveSpawnedText(int32_t lStringId) {
    OBJ_st_SpawnedTextList* l = OBJ_g_pstSpawnedTexts;
    if (!l) return;
    for (uint32_t i = 0; i < l->ulCount; ++i) {
        if (l->pstEntries[i].lStringId != lStringId) continue;
        OBJ_cl_GameObject* o = l->pstEntries[i].poObject;
        // The last entry fills the gap, so the order is not kept; for the last entry itself this
        // is a harmless self-copy. The entry leaves the list before its object is released, so the
        // list does not name an object that may be gone.
        l->pstEntries[i] = l->pstEntries[--l->ulCount];
        objcreateReleaseEntryObject(o);
        return;
    }
}

void OBJ_fn_vClearSpawnedTexts() {
    OBJ_st_SpawnedTextList* l = OBJ_g_pstSpawnedTexts;
    if (!l) return;
    while (l->ulCount) {
        // The count drops before the release, for the same reason as in OBJ_fn_vRemoveSpawnedText.
        OBJ_cl_GameObject* o = l->pstEntries[--l->ulCount].poObject;
        objcreateReleaseEntryObject(o);
    }
    if (l->pstEntries) MEM_fn_vFree(l->pstEntries);
    l->pstEntries = nullptr;
    // With the capacity back at zero, the next add allocates a fresh block. The list record itself
    // stays usable.
    l->ulCapacity = 0;
}

void OBJ_fn_vRelocateSpawnedTextList(OBJ_st_SpawnedTextList* pstList) {
    if (!pstList || !MEM_fn_bBeginRelocation(pstList)) return;
    // The pointer is adjusted first, and only then is the block behind it visited.
    MEM_fn_vRelocate(pstList->pstEntries);
    if (MEM_fn_bShouldFollow(pstList->pstEntries)) MEM_fn_bBeginRelocation(pstList->pstEntries);
}

// Does nothing for an object without the position bit or without a transform, so callers set the
// bit first.
void OBJ_fn_vSetPosition(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstPosition) {
    if (!poObject || !pstPosition || !poObject->m_pvTransform || !(poObject->m_ulIdentity & OBJ_k_Id_Position))
        return;
    // m_pvTransform points to a matrix or to a bare vector, depending on the matrix bit. In a
    // matrix only T is replaced, so rotation and scale stay.
    if (poObject->m_ulIdentity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(poObject)->T = *pstPosition;
    else *OBJ_fn_pstPositionVector(poObject) = *pstPosition;
}

// The new object is not put into a world and gets no extra reference here; both are up to the
// caller. Without a position no position bit is requested.
OBJ_cl_GameObject* OBJ_fn_poNewRuntimeObject(const MATH_st_Vector* pstPosition) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    if (!o) return nullptr;
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_CreatedForAI));
    if (pstPosition) {
        // OBJ_fn_vSetPosition ignores an object that lacks this bit.
        if (!(o->m_ulIdentity & OBJ_k_Id_Position))
            OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position);
        OBJ_fn_vSetPosition(o, pstPosition);
    }
    return o;
}

// Quiets the object before it is deleted: dynamics, AI and sound are stopped in turn. It neither
// removes the object from the world nor releases a reference.
void OBJ_fn_vPrepareObjectDeletion(OBJ_cl_GameObject* poObject) {
    if (!poObject) return;
    // Taken before the dynamics are released, so the tests below use the identity that the object
    // had on entry.
    const OBJ_fl_Identity id = poObject->m_ulIdentity;
    // A kind-0 dynamics record lets go of its actors now; the record itself
    // goes with the object.
    PHY_fn_vReleaseObjectDynamics(poObject);
    if ((id & OBJ_k_Id_AIInstance) && poObject->m_pstAIInstance) {
        AI_st_Instance* instance = poObject->m_pstAIInstance;
        // The queued events are found by the value in m_uwPendingEvents, so that field may be
        // zeroed only after this call.
        AI_fn_vRemoveQueuedByKey(instance, instance->m_uwPendingEvents);
        instance->m_uwPendingEvents = 0;
        // No track of the instance runs again, as the object's bit says: a
        // rebuild of the AI lists would otherwise take the object back.
        instance->m_uwTrackCount2 = 0;
        poObject->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
        AI_fn_vClearInstanceMessages(instance);
    }
    if ((id & (OBJ_k_Id_Sound | OBJ_k_Id_Extended)) == (OBJ_k_Id_Sound | OBJ_k_Id_Extended)) {
        SND_tdstObjectSoundComponent* sound = poObject->m_pstExtended ? poObject->m_pstExtended->pstSound : nullptr;
        // Only a component of the own-event kind is stopped this way. The object's sounds as a
        // whole are stopped below, and only once the sound engine has started.
        if (sound && sound->m_ucKind == SND_k_ComponentKind_OwnEvent) SND_fn_vStopComponentEvent(sound);
        if (SND_fn_bEngineStarted()) SND_fn_vStopObjectSounds(poObject, 0.0f, 0);
    }
}

// Returns null if no object could be allocated. ppoOut may be null; the result is then available
// only as the return value.
OBJ_cl_GameObject* OBJ_fn_poCreateGameObject(OBJ_cl_GameObject** ppoOut, const char* pcText, int32_t lFontId,
                                             int32_t lLayoutValue, float fLayoutValue, float fWidth, float fHeight,
                                             uint8_t ucAlign, const float* pfAlign) {
    OBJ_cl_GameObject* o = objcreateTextObject(ppoOut);
    if (!o) return nullptr;
    // The model call below is given neither font nor layout, so this shared state must be set just
    // before it.
    objcreateTextStyle(lFontId, lLayoutValue, fLayoutValue, ucAlign, pfAlign);
    GFX_fn_vSetVisualModel(o->m_pstVisual, GFX_fn_pstCreateTextModel(pcText, fWidth, fHeight));
    // The box depends on the text's model and is therefore computed once that is in place, before
    // the world receives the object.
    OBJ_fn_vComputeBox(o);
    objcreateAddToWorld(o, true);
    objcreateCountText(o);
    return o;
}

void OBJ_fn_vSetObjectText(OBJ_cl_GameObject* poObject, const char* pcText, int32_t lFontId, int32_t lLayoutValue,
                           float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign) {
    if (!poObject || !poObject->m_pstVisual) return;
    objcreateTextStyle(lFontId, lLayoutValue, fLayoutValue, ucAlign, pfAlign);
    GFX_st_Visual* v = poObject->m_pstVisual;
    // A model that is already created and has a mesh is refilled in place; otherwise the visual
    // gets a new one.
    if (v->m_pstModel && v->m_pstModel->m_ucCreated && v->m_pstModel->m_pstMesh)
        GFX_fn_vBuildTextGeometry(v->m_pstModel, pcText, fWidth, fHeight);
    else
        GFX_fn_vSetVisualModel(v, GFX_fn_pstCreateTextModel(pcText, fWidth, fHeight));
    // New text may have another extent, so the box must follow it.
    if (poObject->m_ulIdentity & OBJ_k_Id_WorldBox) OBJ_fn_vComputeBox(poObject);
}

// Differs from OBJ_fn_poCreateGameObject in that the visual is set from the text with the font
// passed along, and the box is not computed as a separate step.
OBJ_cl_GameObject* OBJ_fn_poCreateGameObject2(OBJ_cl_GameObject** ppoOut, const char* pcText, int32_t lFontId,
                                              int32_t lLayoutValue, float fLayoutValue, float fWidth, float fHeight,
                                              uint8_t ucAlign, const float* pfAlign) {
    OBJ_cl_GameObject* o = objcreateTextObject(ppoOut);
    if (!o) return nullptr;
    GDRV_st_Font* font = objcreateTextStyle(lFontId, lLayoutValue, fLayoutValue, ucAlign, pfAlign);
    GFX_fn_vSetTextVisual(o->m_pstVisual, pcText, font, fWidth, fHeight);
    objcreateAddToWorld(o, true);
    objcreateCountText(o);
    return o;
}

void OBJ_fn_vSetObjectText2(OBJ_cl_GameObject* poObject, const char* pcText, int32_t lFontId, int32_t lLayoutValue,
                            float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign) {
    if (!poObject || !poObject->m_pstVisual) return;
    GDRV_st_Font* font = objcreateTextStyle(lFontId, lLayoutValue, fLayoutValue, ucAlign, pfAlign);
    GFX_st_Visual* v = poObject->m_pstVisual;
    // Only the fallback needs the font passed in; the refill relies on the style set above.
    if (v->m_pstModel && v->m_pstModel->m_ucCreated && v->m_pstModel->m_pstMesh)
        GFX_fn_vBuildTextGeometry(v->m_pstModel, pcText, fWidth, fHeight);
    else
        GFX_fn_vSetTextVisual(v, pcText, font, fWidth, fHeight);
}

OBJ_cl_GameObject* OBJ_fn_poSpawnText(int32_t lStringId, float fX, float fY, int32_t lFontId, int32_t lLayoutValue,
                                      float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign,
                                      const float* pfAlign) {
    const STR_st_Blob* table = TXT_g_pstTextSystem ? TXT_g_pstTextSystem->m_poTable : nullptr;
    // Ids are 16-bit: another value names no text.
    const char16_t* wide = (lStringId >= 0 && lStringId <= 0xFFFF)
                               ? STR_fn_szGetString(table, static_cast<uint16_t>(lStringId))
                               : nullptr;
    std::string text;
    // Each 16-bit unit becomes one byte: 0x00E9 stays 0xE9, while 0x20AC becomes '?'. With no
    // string found the text is empty, and an object is created all the same.
    for (const char16_t* c = wide; c && *c; ++c) text.push_back(*c < 256 ? static_cast<char>(*c) : '?');

    OBJ_cl_GameObject* o = OBJ_fn_poCreateGameObject2(nullptr, text.c_str(), lFontId, lLayoutValue, fLayoutValue,
                                                      fWidth, fHeight, ucAlign, pfAlign);
    if (!o) return nullptr;
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_WorldBox | OBJ_k_Id_Position);
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>((o->m_uwStatus & ~(OBJ_k_St_Inactive | OBJ_k_St_NeverVisible)) |
                                                            OBJ_k_St_AlwaysActive | OBJ_k_St_AlwaysVisible));
    if (o->m_pstVisual) GFX_fn_vSetVisualFlags(o->m_pstVisual, o->m_pstVisual->m_ulFlags | 0x400u);
    if ((o->m_ulIdentity & (OBJ_k_Id_EffectSet | OBJ_k_Id_Extended)) == (OBJ_k_Id_EffectSet | OBJ_k_Id_Extended) &&
        o->m_pstExtended && o->m_pstExtended->pstEffectSet)
        o->m_pstExtended->pstEffectSet->m_ulFlags |= 0xAu;
    // The text lies in the plane y = 0, and the second coordinate is negated into z: (2, 3)
    // becomes (2, 0, -3).
    const MATH_st_Vector at{fX, 0.0f, -fY};
    OBJ_fn_vSetPosition(o, &at);
    return o;
}

// The string id is also the key for OBJ_fn_vRemoveSpawnedText. Spawning one id twice makes two
// entries, which take two calls to remove.
void OBJ_fn_vSpawnTextListed(int32_t lStringId, float fX, float fY, int32_t lFontId, int32_t lLayoutValue,
                             float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign) {
    OBJ_cl_GameObject* o =
        OBJ_fn_poSpawnText(lStringId, fX, fY, lFontId, lLayoutValue, fLayoutValue, fWidth, fHeight, ucAlign, pfAlign);
    if (!o) return;
    // The entry holds a reference of its own, which its removal gives back
    // after the world has given back its own; without a world the object's
    // own reference becomes the entry's.
    if (OBJ_g_stWorldServices.m_pfnCurrentWorld())
        OBJ_fn_vAddReference(o);
    OBJ_fn_vAddSpawnedText(lStringId, o);
}

// Clones the source, replaces its shared linked objects with copies, places and resets the result,
// and hands it to the world with its linked copies. A null position leaves everything where the
// source has it.
OBJ_cl_GameObject* OBJ_fn_poDuplicateGameObject(OBJ_cl_GameObject* poSource, OBJ_cl_GameObject** ppoOut,
                                                const MATH_st_Vector* pstPosition, uint8_t ucFlag) {
    // Cleared first, so the caller finds null after an early return.
    if (ppoOut) *ppoOut = nullptr;
    if (!poSource) return nullptr;
    OBJ_cl_GameObject* d = OBJ_fn_poCloneGameObject(poSource, 1);
    if (ppoOut) *ppoOut = d;
    if (!d) return nullptr;
    objcreateMarkRuntime(d);

    // The copy shares the source's linked objects: each becomes a copy of its own.
    OBJ_st_LinkedObjects* from = objcreateLinked(poSource);
    OBJ_st_LinkedObjects* to = objcreateLinked(d);
    // If both used the same record, replacing its entries would change the source's group, so that
    // case is left alone.
    if (from && to && to != from) {
        // The smaller count keeps the index valid in both lists.
        const uint32_t n = std::min<uint32_t>(from->uwObjectCount, to->uwObjectCount);
        for (uint32_t i = 0; i < n; ++i) {
            auto* source = static_cast<OBJ_cl_GameObject*>(from->apvEntries[i]);
            if (!source) continue;
            OBJ_cl_GameObject* child = OBJ_fn_poAllocGameObject();
            if (!child) break;
            OBJ_fn_vCopyGameObject(child, source);
            objcreateMarkRuntime(child);
            // This reference belongs to the group's list, which is why the child is later added to
            // the world without one of its own.
            OBJ_fn_vAddReference(child);
            auto* previous = static_cast<OBJ_cl_GameObject*>(to->apvEntries[i]);
            // The new child is stored before the old one is released, so the list never names an
            // object whose reference has been given back.
            to->apvEntries[i] = child;
            if (previous) OBJ_fn_vReleaseGameObject(previous, 0);
            if (pstPosition) {
                MATH_st_Vector at;
                OBJ_fn_vCopyPosition(child, &at);
                // For linked objects the position is an offset: a child at (1, 0, 2) with (10, 0,
                // 5) goes to (11, 0, 7). The top object is placed at exactly (10, 0, 5).
                const MATH_st_Vector moved{at.x + pstPosition->x, at.y + pstPosition->y, at.z + pstPosition->z};
                OBJ_fn_vSetPosition(child, &moved);
                OBJ_fn_vStoreInitialTransform(child);
            }
        }
    }
    if (pstPosition) {
        if (!(d->m_ulIdentity & OBJ_k_Id_Position)) OBJ_fn_vChangeIdentityFlags(d, d->m_ulIdentity | OBJ_k_Id_Position);
        OBJ_fn_vSetPosition(d, pstPosition);
        // Stored before the reset below, so that the initial transform is already the new place
        // and not the source's.
        OBJ_fn_vStoreInitialTransform(d);
    }
    OBJ_fn_vResetGameObject(d, 0);
    // Despite its name, this holds the two bits that hide an object. A non-zero ucFlag sets them
    // and drops the always-active and always-visible bits; zero clears them.
    const OBJ_fl_Status shown = OBJ_k_St_Inactive | OBJ_k_St_NeverVisible;
    if (ucFlag)
        OBJ_fn_vChangeStatusFlags(d, static_cast<OBJ_fl_Status>((d->m_uwStatus | shown) &
                                                                ~(OBJ_k_St_AlwaysActive | OBJ_k_St_AlwaysVisible)));
    else
        OBJ_fn_vChangeStatusFlags(d, static_cast<OBJ_fl_Status>(d->m_uwStatus & ~shown));
    objcreateAddToWorld(d, true);
    // The linked copies follow once the top object has been handed over. Their hiding bits are
    // cleared whatever ucFlag says.
    if (to && to != from) {
        for (uint32_t i = 0; i < to->uwObjectCount; ++i) {
            auto* child = static_cast<OBJ_cl_GameObject*>(to->apvEntries[i]);
            if (!child) continue;
            OBJ_fn_vResetGameObject(child, 0);
            OBJ_fn_vChangeStatusFlags(child, static_cast<OBJ_fl_Status>(child->m_uwStatus & ~shown));
            objcreateAddToWorld(child, false);
        }
    }
    return d;
}
