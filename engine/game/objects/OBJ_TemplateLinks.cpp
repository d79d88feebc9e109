/*
 * Makes objects follow their templates. A link in the template table pairs a child with its
 * parent; while the child's pending bit is set, a walk first brings the parent up to date through
 * the parent's own link. It then copies the parent's components onto the child if templates are to
 * be applied, and finally merges the records of linked objects and navshapes. Such a record is a
 * single block, objects first and navshapes behind them, so its counts decide where an entry is
 * found. The code also loads, copies, compacts and edits these records, and applies and relocates
 * the settings stored with a link.
 */
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"

#include <cstddef>
#include <cstring>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

// These three identity bits describe how the transform is stored and are decided together in
// tl_ReconcileTransformFlags.
constexpr uint32_t tl_k_TransformKind = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_InitialTransform;
// Identity bits added to the object from the template at the end of OBJ_fn_vApplyTemplate.
constexpr uint32_t tl_k_TakenFromTemplate = 0x60008200u;
// State-flag bits that come from the world entry's object instead of the template.
constexpr uint8_t tl_k_SecondByteFromEntry = 0x16;
constexpr uint32_t tl_k_VisualFullMatrixBit = 0x00100000;   // cleared for a full matrix
constexpr uint32_t tl_k_NoKey = 0xFFFFFFFFu;

// The header up to the entry array plus one pointer for each entry: 3 objects and 2 navshapes add
// five pointers.
uint32_t tl_RecordSize(uint32_t objects, uint32_t navshapes) {
    return static_cast<uint32_t>(offsetof(OBJ_st_LinkedObjects, apvEntries) + (objects + navshapes) * sizeof(void*));
}

OBJ_cl_GameObject* tl_Object(const OBJ_st_LinkedObjects* r, uint32_t i) {
    return static_cast<OBJ_cl_GameObject*>(r->apvEntries[i]);
}
// Navshapes start right after the objects, so changing uwObjectCount alone would make this read
// the wrong entries.
NAV_st_Navshape* tl_Navshape(const OBJ_st_LinkedObjects* r, uint32_t j) {
    return static_cast<NAV_st_Navshape*>(r->apvEntries[r->uwObjectCount + j]);
}

// A result other than null also proves that m_pstExtended is set; OBJ_fn_vMergeLinkRecord relies
// on that when it replaces the record.
OBJ_st_LinkedObjects* tl_Linked(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_LinkedObjects) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstLinkedObjects;
}

WOR_cl_World* tl_CurrentWorld() {
    return OBJ_g_stWorldServices.m_pfnCurrentWorld();
}

// The reference added here is the one the world holds. Without a world nothing is added, so
// callers may pass null.
void tl_JoinWorld(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    if (w && o) {
        OBJ_fn_vAddReference(o);
        OBJ_g_stWorldServices.m_pfnAddGameObject(w, o, 1, 1);
    }
}

void tl_LeaveWorld(WOR_cl_World* w, OBJ_cl_GameObject* o) {
    if (w && o) OBJ_g_stWorldServices.m_pfnRemoveGameObject(o, w);
}

// The object's current transform, as a matrix.
MATH_st_Matrix tl_SaveTransform(OBJ_cl_GameObject* o) {
    // Starts as the identity, so an object with just a position gives unrotated axes and its
    // place, and one without a transform gives the identity itself.
    MATH_st_Matrix m;
    std::memset(&m, 0, sizeof(m));
    m.X.x = m.Y.y = m.Z.z = 1.0f;
    m.Tw = 1.0f;
    if (!o->m_pvTransform) return m;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return *OBJ_fn_pstMatrix(o);
    if (o->m_ulIdentity & OBJ_k_Id_Position) m.T = *OBJ_fn_pstPositionVector(o);
    return m;
}

// Saving and restoring may straddle a change of transform kind: a position becomes an unrotated
// matrix at the same place, while a matrix restored into a position loses its axes.
void tl_RestoreTransform(OBJ_cl_GameObject* o, const MATH_st_Matrix& m) {
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) *OBJ_fn_pstMatrix(o) = m;
    else if (o->m_ulIdentity & OBJ_k_Id_Position) *OBJ_fn_pstPositionVector(o) = m.T;
}

// Copies between storage of the same kind, so it has to run after the identity bits and the
// current transform are final.
void tl_SetInitialFromCurrent(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_InitialTransform) || !o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) *OBJ_fn_pstInitialMatrix(o) = *OBJ_fn_pstMatrix(o);
    else *OBJ_fn_pstInitialPositionVector(o) = *OBJ_fn_pstPositionVector(o);
}

// The global matrix recomputed for an object with a bounding box, its status
// bit 4 forced for the call.
void tl_RefreshBox(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_WorldBox) || !o->m_pstBoundingVolume) return;
    const OBJ_fl_Status saved = o->m_uwStatus;
    o->m_uwStatus = static_cast<OBJ_fl_Status>(saved | OBJ_k_St_BoxFromContent);
    OBJ_fn_vUpdateBoundingBox(o, 1);
    o->m_uwStatus = saved;
}

// Transform-kind bits: with a position on both sides the template's matrix
// and initial bits are taken; with a position on one side only that side's
// bits decide.
uint32_t tl_ReconcileTransformFlags(uint32_t objectId, uint32_t templateId) {
    // An object with a position and a template with position and matrix give position and matrix.
    // If the template has no position, the object's own bits stay; if just the template has one,
    // its bits are taken.
    const bool o0 = objectId & OBJ_k_Id_Position;
    const bool t0 = templateId & OBJ_k_Id_Position;
    uint32_t bits = objectId & tl_k_TransformKind;
    if (o0 && t0) bits = OBJ_k_Id_Position | (templateId & (OBJ_k_Id_Matrix | OBJ_k_Id_InitialTransform));
    else if (t0) bits = templateId & tl_k_TransformKind;
    return (objectId & ~tl_k_TransformKind) | bits;
}

uint32_t tl_SelectedLevel(const WOR_st_WorldEntry* e);

// Level 2 reads ppvVariants[1]. A level without a slot or with an empty one falls back to the
// template's model, and a visual that already shows the chosen model is left alone.
void tl_ChooseModel(GFX_st_Visual* v, const GFX_st_Visual* templateVisual, const WOR_st_WorldEntry* e) {
    GRO_st_Model* model = templateVisual->m_pstModel;
    // Level 0 is the template's own model; the others sit in the entry's slots.
    const uint32_t level = tl_SelectedLevel(e);
    if (level >= 1 && level - 1 < e->ucSlotCount && e->ppvVariants && e->ppvVariants[level - 1])
        model = static_cast<GRO_st_Model*>(e->ppvVariants[level - 1]);
    if (model != v->m_pstModel) GFX_fn_vSetVisualModel(v, model);
}

// The level the world entry selects: its variant, limited to its count;
// 0 (the template's own) with fewer than 2 levels.
uint32_t tl_SelectedLevel(const WOR_st_WorldEntry* e) {
    // The low seven bits hold the count. With a count of 3, variant 5 is limited to level 2.
    const uint32_t count = e ? (e->ucCount & 0x7Fu) : 0;
    if (count < 2) return 0;
    return e->ucVariant >= count ? count - 1 : e->ucVariant;
}

// The collision model (identity 0x20) the object takes: the selected level's
// from the entry's second array, else the template's.
COL_st_CollisionModel* tl_ChooseCollisionModel(const OBJ_cl_GameObject* templateObject, const WOR_st_WorldEntry* e) {
    // Uses the same level as tl_ChooseModel, so collision follows the model shown. An empty slot
    // falls back to the template, and the result is null when the template has no collision
    // object.
    const uint32_t level = tl_SelectedLevel(e);
    if (level >= 1 && e->ucSecondArray && level - 1 < e->ucSlotCount && e->ppvSecondVariants &&
        e->ppvSecondVariants[level - 1])
        return static_cast<COL_st_CollisionModel*>(e->ppvSecondVariants[level - 1]);
    return templateObject->m_pstCollisionObject ? templateObject->m_pstCollisionObject->pstModel : nullptr;
}

// The setter takes the complete flag word, so the other bits are passed along unchanged.
void tl_SetVisualFlag(GFX_st_Visual* v, uint32_t bit, bool on) {
    GFX_fn_vSetVisualFlags(v, on ? (v->m_ulFlags | bit) : (v->m_ulFlags & ~bit));
}

// The sound component of the template onto the object's.
void tl_CopySound(OBJ_cl_GameObject* O, const OBJ_cl_GameObject* T) {
    const SND_tdstObjectSoundComponent* from = T->m_pstExtended ? T->m_pstExtended->pstSound : nullptr;
    if (!from) return;
    // An object that had no sound takes the template's whole component. One that has its own keeps
    // it and takes just the banks, and those only when bit 1 of the template's flags is set.
    if (!(O->m_ulIdentity & OBJ_k_Id_Sound)) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_Sound);
        if (O->m_pstExtended && O->m_pstExtended->pstSound)
            SND_fn_vCopyObjectSoundComponent(O->m_pstExtended->pstSound, from);
        return;
    }
    SND_tdstObjectSoundComponent* to = O->m_pstExtended ? O->m_pstExtended->pstSound : nullptr;
    if (!to || !(from->ulFlags & 0x1u)) return;
    // A list of banks gives each slot its run-time bank, else its data bank;
    // a single bank is slot 0.
    const uint32_t slots = (from->ulFlags & SND_k_Comp_BankList) ? SND_k_ComponentBanks : 1;
    // A slot for which the template has no bank leaves the object's bank in place.
    for (uint32_t i = 0; i < slots; ++i)
        if (SND_tdstSoundBank* bank = SND_fn_pGetComponentBank(from, i)) SND_fn_vSetComponentBank(to, bank, i);
}

// The extension records of identity 0x2000, 0x20000, 0x40 and 0x40000.
void tl_CopyExtensionRecords(OBJ_cl_GameObject* O, const OBJ_cl_GameObject* T) {
    const OBJ_st_Extended* te = T->m_pstExtended;
    if (!te) return;
    const uint32_t tid = T->m_ulIdentity;
    const uint32_t wanted = tid & (OBJ_k_Id_SequenceList | OBJ_k_Id_Particles | OBJ_k_Id_ViewComponent | OBJ_k_Id_NavObject);
    if (!wanted) return;
    OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | wanted);
    // Read after the identity change, so that an extension record attached by that call is seen.
    OBJ_st_Extended* oe = O->m_pstExtended;
    if (!oe) return;
    if ((wanted & OBJ_k_Id_SequenceList) && te->pstSequenceList) {
        // The object gets a list of its own, so its previous one has to be freed first.
        if (oe->pstSequenceList) OBJ_fn_vFreeSequenceList(oe->pstSequenceList);
        oe->pstSequenceList = OBJ_fn_poCloneReferenceList(te->pstSequenceList);
    }
    if ((wanted & OBJ_k_Id_Particles) && (O->m_ulIdentity & OBJ_k_Id_Particles)) {
        if (!oe->pstParticles) oe->pstParticles = PAR_fn_pstNewParticleComponent(nullptr);
        // A template without a component gives a null model, which is still set on both the
        // component and its instance.
        PAR_st_SystemModel* model = te->pstParticles ? te->pstParticles->m_pstModel : nullptr;
        PAR_fn_vSetComponentModel(oe->pstParticles, model);
        if (!oe->pstParticles->m_pstInstance) oe->pstParticles->m_pstInstance = PAR_fn_pstNewSystemInstance(oe->pstParticles);
        PAR_fn_vSetSystemModel(oe->pstParticles->m_pstInstance, model);
    }
    if ((wanted & OBJ_k_Id_ViewComponent) && oe->pstView && te->pstView) GFX_fn_vCopyViewComponent(oe->pstView, te->pstView);
    // Only the settings of a navigation object: flags (with both pending
    // bits), value and byte as loaded and working, the two masks.
    if ((wanted & OBJ_k_Id_NavObject) && oe->pstNavObject && te->pstNavObject)
        NAV_fn_vCopyNavObjectSettings(oe->pstNavObject, te->pstNavObject);
}

// Tells whether some object of the record has an entry in the navshape. The merge uses it to keep
// navshapes that belong to kept children.
bool tl_NavshapeUsedBy(const NAV_st_Navshape* n, const OBJ_st_LinkedObjects* r) {
    if (!n) return false;
    for (uint32_t i = 0; i < r->uwObjectCount; ++i)
        if (tl_Object(r, i) && NAV_fn_poFindEntryByKey(n, tl_Object(r, i))) return true;
    return false;
}

void tl_ReleaseNavshapes(OBJ_st_LinkedObjects* r) {
    for (uint32_t j = 0; j < r->ucNavshapeCount; ++j) {
        void*& entry = r->apvEntries[r->uwObjectCount + j];
        if (entry) NAV_fn_vReleaseNavshape(static_cast<NAV_st_Navshape*>(entry));
        // The slot is emptied so that the record, which callers release next, no longer names a
        // navshape given up here.
        entry = nullptr;
    }
}

}  // namespace

// ---- Template settings ---------------------------------------------------------------------
void OBJ_fn_vApplyTemplateSettings(OBJ_cl_GameObject* O, OBJ_st_TemplateSettings* S) {
    // Writes the settings into the object's visual and then uses up their entry list. The texture,
    // flags and values stay in the settings, so a second call sets those again but finds no
    // materials. An object without a visual still uses up the list.
    if (!O || !S) return;
    if (GFX_st_Visual* v = (O->m_ulIdentity & OBJ_k_Id_Visual) ? O->m_pstVisual : nullptr) {
        GFX_fn_vSetVisualLightMask(v, S->uwLightMask);
        tl_SetVisualFlag(v, 0x800u, S->ulFlags & 0x800u);
        tl_SetVisualFlag(v, 0x1000u, S->ulFlags & 0x1000u);
        tl_SetVisualFlag(v, GFX_k_VisualKeepsGroupByte, S->ulFlags & GFX_k_VisualKeepsGroupByte);
        if (S->ulFlags & GFX_k_VisualKeepsGroupByte) {
            v->m_ucFileByte = S->ucLodByte;
            v->m_ucGroupByte = S->ucLodByte;
        }
        tl_SetVisualFlag(v, 0x8000u, S->ulFlags & 0x8000u);
        if (S->ulFlags & 0x8000u) v->m_ulFileFlags |= 0x8000u;
        else v->m_ulFileFlags &= ~0x8000u;
        if (!(v->m_ulFileFlags & GFX_k_VisualKeepsGroupByte)) v->m_ucGroupByte = 0;

        GRO_st_Model* model = v->m_pstModel;
        // Entry i belongs to element i, so a model with another number of elements takes no
        // materials. The entries are released below in either case.
        if (model && S->ppstEntries && S->ucElementCount == model->m_ucElementCount) {
            // The model may be the template's: the object's materials go into its own copy.
            GFX_fn_vMakeVisualModelPrivate(v);
            for (uint32_t i = 0; i < S->ucElementCount; ++i) {
                const OBJ_st_TemplateSettingsEntry* e = S->ppstEntries[i];
                if (e && e->pstMaterial)
                    GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(v->m_pstModel, i, 0), 0, e->pstMaterial);
            }
        }
        // The new texture is counted before the old one is released: when both are the same, its
        // last reference cannot go in between.
        if (S->pstTexture) ++S->pstTexture->m_uwRefCount;
        if (v->m_pvTexture) MAT_fn_vReleaseTexture(v->m_pvTexture);
        v->m_pvTexture = S->pstTexture;
        v->m_ulSettingsWord = S->ulWord;
        v->m_fSecondSetting = S->fValue;
    }
    if (S->ppstEntries) {
        for (uint32_t i = 0; i < S->ucElementCount; ++i) {
            OBJ_st_TemplateSettingsEntry* e = S->ppstEntries[i];
            if (!e) continue;
            // An entry may be shared by several settings. With a count of 2 it drops to 1 and
            // stays; the last holder gives up the material and frees the entry.
            if (e->uwCount > 1) {
                --e->uwCount;
                continue;
            }
            if (e->pstMaterial) MAT_fn_vReleaseMaterial(e->pstMaterial);
            MEM_fn_vFree(e);
        }
        MEM_fn_vFree(S->ppstEntries);
    }
    // The array is gone now, so a later call must find no entries.
    S->ppstEntries = nullptr;
    S->ucElementCount = 0;
}

// A pointer has to be relocated before it is read through: first the array, then an entry, then
// that entry's material.
void OBJ_fn_vRelocateTemplateSettings(OBJ_st_TemplateSettings* S) {
    if (!S || !MEM_fn_bBeginRelocation(S)) return;
    MEM_fn_vRelocate(S->pstTexture);
    MEM_fn_vRelocate(S->ppstEntries);
    for (uint32_t i = 0; S->ppstEntries && i < S->ucElementCount; ++i) {
        // Taken by reference, so that the relocated pointer is stored back into the array.
        OBJ_st_TemplateSettingsEntry*& e = S->ppstEntries[i];
        MEM_fn_vRelocate(e);
        if (!e || !MEM_fn_bShouldFollow(e) || !MEM_fn_bBeginRelocation(e)) continue;
        MEM_fn_vRelocate(e->pstMaterial);
        if (e->pstMaterial && MEM_fn_bShouldFollow(e->pstMaterial)) MAT_fn_vRelocateMaterial(e->pstMaterial);
    }
}

// ---- Link records -------------------------------------------------------------------------
OBJ_st_LinkedObjects* OBJ_fn_pstNewLinkRecord(uint16_t n, uint8_t m) {
    // The block is zeroed because a null entry means an empty slot throughout this code. No
    // references are taken here; whoever fills a slot adds them.
    const uint32_t size = tl_RecordSize(n, m);
    auto* r = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(size));
    std::memset(r, 0, size);
    r->uwObjectCount = n;
    r->ucNavshapeCount = m;
    return r;
}

// Has to consume exactly what OBJ_fn_pstLoadLinkRecord reads: 3 bytes of counts, 5 bytes for the
// flag byte and the value, and 4 bytes per key. With 3 objects and 1 navshape that is 8 data bytes
// and 16 key bytes.
void OBJ_fn_vSkipLinkRecord(ByteReader& data, ByteReader& keys) {
    const uint16_t n = data.u16();
    const uint8_t m = data.u8();
    data.skip(5);
    keys.skip((size_t(n) + m) * 4);
}

OBJ_st_LinkedObjects* OBJ_fn_pstLoadLinkRecord(ByteReader& data, ByteReader& keys) {
    const uint16_t n = data.u16();
    const uint8_t m = data.u8();
    const uint8_t flags = data.u8();
    const uint32_t value = data.u32();
    // The announced counts are checked against the keys left before memory is taken for them. The
    // keys are skipped even on failure, so that the reader moves past this record.
    if (!data.ok() || !keys.ok() || (size_t(n) + m) > keys.remaining() / 4) {
        keys.skip((size_t(n) + m) * 4);
        return nullptr;
    }
    OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(n, m);
    r->ucByte = flags;
    r->ulValue = value;
    // The loader gets the address of each slot, so the block must stay where it is until the
    // requests are done.
    for (uint32_t i = 0; i < uint32_t(n) + m; ++i) {
        const uint32_t key = keys.u32();
        if (key == tl_k_NoKey) continue;   // the slot stays empty
        // Game objects first, then navshapes: a key of another type leaves its slot empty.
        LOA_fn_bRequestLoadAs(key, i < n ? OBJ_k_GameObjectType : NAV_k_NavshapeTypeId,
                              i < n ? LOA_k_AddReference : 0, 0, &r->apvEntries[i]);
    }
    return r;
}

// With share the copy names the same objects and adds a reference to each. Otherwise the objects
// are duplicated, and every one carries an extra reference that the caller has to release.
OBJ_st_LinkedObjects* OBJ_fn_pstCopyLinkRecord(OBJ_st_LinkedObjects* source, OBJ_cl_GameObject* owner, bool share) {
    if (!source) return nullptr;
    if (share) {
        const uint32_t size = tl_RecordSize(source->uwObjectCount, source->ucNavshapeCount);
        auto* copy = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(size));
        std::memcpy(copy, source, size);
        for (uint32_t i = 0; i < copy->uwObjectCount; ++i)
            if (tl_Object(copy, i)) OBJ_fn_vAddReference(tl_Object(copy, i));
        return copy;
    }
    OBJ_st_LinkedObjects* copy = OBJ_fn_pstDuplicateLinkedObjects(source, owner, 0);
    // The value becomes the position of the owner's key in the bigfile. Without an owner, a key or
    // a reader it stays -1, stored as 0xFFFFFFFF.
    int32_t value = -1;
    if (owner && owner->m_ulBigfileKey != tl_k_NoKey && BIG_g_pstReader)
        value = BIG_fn_lFindKey(BIG_g_pstReader, owner->m_ulBigfileKey);
    copy->ulValue = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < copy->uwObjectCount; ++i) {
        OBJ_cl_GameObject* o = tl_Object(copy, i);
        if (!o) continue;
        // A duplicate is not yet active or visible, whatever its source was.
        o->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Active | OBJ_k_Rt_Visible));
        // One reference for the caller besides the record's.
        OBJ_fn_vAddReference(o);
    }
    return copy;
}

void OBJ_fn_vReleaseLinkRecord(OBJ_st_LinkedObjects* record) { OBJ_fn_vFreeLinkedObjects(record); }

// Closes the gaps in place: objects A, null, B and navshape N become A, B, N, null with counts 2
// and 1. The write position never passes the read position, so no entry is lost. The block keeps
// its size.
void OBJ_fn_vDropNullLinks(OBJ_st_LinkedObjects* r) {
    if (!r) return;
    const uint32_t n = r->uwObjectCount;
    const uint32_t m = r->ucNavshapeCount;
    uint32_t objects = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (r->apvEntries[i]) r->apvEntries[objects++] = r->apvEntries[i];
    uint32_t navshapes = 0;
    for (uint32_t j = 0; j < m; ++j)
        if (void* e = r->apvEntries[n + j]) r->apvEntries[objects + navshapes++] = e;
    for (uint32_t k = objects + navshapes; k < n + m; ++k) r->apvEntries[k] = nullptr;
    if (objects != n || navshapes != m) r->ucByte |= OBJ_k_Link_NullsDropped;
    // The counts are stored last, because the loop over the navshapes still needs the old object
    // count to find them.
    r->uwObjectCount = static_cast<uint16_t>(objects);
    r->ucNavshapeCount = static_cast<uint8_t>(navshapes);
}

// An index past the objects is ignored, and a null object empties the slot. The new reference is
// added before the old one is released, so setting the same object again cannot destroy it.
void OBJ_fn_vSetLink(OBJ_st_LinkedObjects* r, uint32_t index, OBJ_cl_GameObject* o) {
    if (!r || index >= r->uwObjectCount) return;
    OBJ_cl_GameObject* previous = tl_Object(r, index);
    if (o) OBJ_fn_vAddReference(o);
    r->apvEntries[index] = o;
    if (previous) OBJ_fn_vReleaseGameObject(previous, 0);
}

// ---- Templates ----------------------------------------------------------------------------
WOR_st_ObjectLink* OBJ_fn_pstFindLinkOfChild(const OBJ_cl_GameObject* o) {
    // Searches the table from its start, and the first link that names the child wins. A null
    // result means that the object has no template.
    if (!o) return nullptr;
    BAS_st_Array<WOR_st_ObjectLink*>& links = WOR_g_stTemplateTable.stLinks;
    for (uint32_t i = 0; i < links.m_ulCount; ++i) {
        WOR_st_ObjectLink* l = BAS_fn_pGetData(&links)[i];
        if (l->poChild == o) return l;
    }
    return nullptr;
}

// Copies the components of the link's parent onto the object, while the object keeps its own
// place. For most components the identity bit is set first, and the record is filled only if it
// then exists. The parent's identity is read once at the start, so changes made to the parent on
// the way do not alter the choice of steps.
void OBJ_fn_vApplyTemplate(OBJ_cl_GameObject* O, WOR_st_ObjectLink* link, WOR_st_WorldEntry* entry) {
    OBJ_cl_GameObject* T = link ? link->poParent : nullptr;
    if (!entry || !T) {
        // Without a world entry or a parent nothing is copied. Both objects are cut down to the
        // identity bits of the instance mask, so the parent may change here too.
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity & OBJ_k_InstanceIdentityMask);
        if (T) OBJ_fn_vChangeIdentityFlags(T, T->m_ulIdentity & OBJ_k_InstanceIdentityMask);
        return;
    }
    const uint32_t tid = T->m_ulIdentity;
    // The object keeps its own top bit and takes the other fifteen from the template: 0x8001 and
    // 0x0010 give 0x8010.
    OBJ_fn_vChangeStatusFlags(O, static_cast<OBJ_fl_Status>((O->m_uwStatus & 0x8000u) | (T->m_uwStatus & 0x7FFFu)));
    // Saved before the identity bits change, since the transform may then be stored in another
    // form.
    const MATH_st_Matrix saved = tl_SaveTransform(O);
    O->m_ucStateFlags = T->m_ucStateFlags;

    // Game structure.
    if (tid & OBJ_k_Id_GameStruct) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_GameStruct);
        if (O->m_pstExtended && T->m_pstExtended && O->m_pstExtended->pstGameStruct && T->m_pstExtended->pstGameStruct)
            *O->m_pstExtended->pstGameStruct = *T->m_pstExtended->pstGameStruct;
    }

    OBJ_fn_vChangeIdentityFlags(O, tl_ReconcileTransformFlags(O->m_ulIdentity, tid));
    // The transform may have changed its kind, so the saved one is written in the form the object
    // has now.
    tl_RestoreTransform(O, saved);

    // Visual.
    if ((tid & OBJ_k_Id_Visual) && T->m_pstVisual) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_Visual);
        if (GFX_st_Visual* v = O->m_pstVisual) {
            GFX_fn_vCopyVisual(v, T->m_pstVisual);
            // The visual has to follow this object's transform, not the template's.
            v->m_pvTransform = O->m_pvTransform;
            if (O->m_ulIdentity & OBJ_k_Id_Matrix) v->m_ulFlags &= ~tl_k_VisualFullMatrixBit;
            tl_ChooseModel(v, T->m_pstVisual, entry);
        }
        // Runs after the model is chosen, because the settings compare their element count with
        // that model and put their materials into a private copy of it.
        if (link->pvSettings) OBJ_fn_vApplyTemplateSettings(O, static_cast<OBJ_st_TemplateSettings*>(link->pvSettings));
        if (tid & OBJ_k_Id_LitByLights) OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_LitByLights);
    }

    // Collision object, as the world entry's object has one: a new record on
    // the selected level's model or the template's.
    if (entry->poObject && (entry->poObject->m_ulIdentity & OBJ_k_Id_CollisionObject)) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_CollisionObject);
        if (O->m_ulIdentity & OBJ_k_Id_CollisionObject) {
            // Held across the swap: the level lists of the entry hold no
            // reference, so the old record may hold the last one.
            COL_st_CollisionModel* model = tl_ChooseCollisionModel(T, entry);
            if (model) ++model->m_uwReferenceCount;
            if (O->m_pstCollisionObject) OBJ_fn_vFreeCollisionObject(O->m_pstCollisionObject);
            // Cleared so that OBJ_fn_vSetCollisionModel does not find the record freed just
            // before.
            O->m_pstCollisionObject = nullptr;
            OBJ_fn_vSetCollisionModel(O, model);
            // Gives back the reference held during the swap.
            if (model) COL_fn_vReleaseCollisionModel(model);
        }
    }

    // Dynamics.
    if ((tid & OBJ_k_Id_Dynamics) && T->m_pstDynamics) {
        if (O->m_pstDynamics) PHY_fn_vDeleteDynamics(O->m_pstDynamics);
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_Dynamics);
        O->m_pstDynamics = PHY_fn_poCloneDynamicsComponent(T->m_pstDynamics);
        // The clone has to work on this object's matrix.
        if (O->m_pstDynamics && (O->m_ulIdentity & OBJ_k_Id_Matrix))
            PHY_fn_vAttachDynamicsToMatrix(O->m_pstDynamics, OBJ_fn_pstMatrix(O));
    }

    // Light.
    if ((tid & OBJ_k_Id_Light) && T->m_pstExtended && T->m_pstExtended->pstLight) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_Light);
        if (O->m_pstExtended && O->m_pstExtended->pstLight) {
            O->m_pstExtended->pstLight->m_pstMatrix = nullptr;   // the copy must not write into it
            LIG_fn_vCopyLight(O->m_pstExtended->pstLight, T->m_pstExtended->pstLight, O);
            // Points the light at the object's own matrix, or at none if the object stores just a
            // position.
            O->m_pstExtended->pstLight->m_pstMatrix =
                (O->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(O) : nullptr;
        }
        // The light copy was handed the object as well, so its place is written back.
        tl_RestoreTransform(O, saved);
    } else {
        // A template without a light takes the object's light away, whereas a template without
        // sound leaves the object's sound alone.
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity & ~OBJ_k_Id_Light);
    }

    // AI instance.
    if ((tid & OBJ_k_Id_AIInstance) && T->m_pstAIInstance) {
        // An existing instance is kept and just its state is overwritten, so pointers to it stay
        // good. Otherwise the object gets a duplicate of the template's instance.
        if ((O->m_ulIdentity & OBJ_k_Id_AIInstance) && O->m_pstAIInstance) {
            AI_fn_vCopyInstanceState(O->m_pstAIInstance, T->m_pstAIInstance, nullptr);
        } else {
            OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_AIInstance);
            if (O->m_pstAIInstance) AI_fn_vDeleteInstance(O->m_pstAIInstance);
            O->m_pstAIInstance = AI_fn_pDuplicateInstance(T->m_pstAIInstance);
        }
        if (O->m_pstAIInstance) {
            // The state flag has to agree with the instance now in place, as the flags taken from
            // the template describe the template's.
            if (O->m_pstAIInstance->m_uwTrackCount == 0) O->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
            else O->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_AINoActiveTrack);
        }
    }

    // Sound component.
    if (tid & OBJ_k_Id_Sound) tl_CopySound(O, T);

    // Effect set.
    if ((tid & OBJ_k_Id_EffectSet) && T->m_pstExtended && T->m_pstExtended->pstEffectSet) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_EffectSet);
        if (O->m_pstExtended && O->m_pstExtended->pstEffectSet)
            GFX_fn_vCopyEffectSet(O->m_pstExtended->pstEffectSet, T->m_pstExtended->pstEffectSet);
    }
    // These two bits are added where the template has them and are not taken away where it lacks
    // them.
    OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | (tid & (OBJ_k_Id_OverlapList | OBJ_k_Id_CollisionInfo)));

    // The shape set of flag 0x800 is shared, never copied.
    PHY_st_ShapeSet* set = (tid & OBJ_k_Id_ShapeSet) && T->m_pstExtended ? T->m_pstExtended->pstShapeSet : nullptr;
    // A shape-set bit without a set is cleared on the template as well as on the object, so that
    // neither claims a set it does not have.
    if ((tid & OBJ_k_Id_ShapeSet) && !set) {
        OBJ_fn_vChangeIdentityFlags(T, T->m_ulIdentity & ~OBJ_k_Id_ShapeSet);
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity & ~OBJ_k_Id_ShapeSet);
    } else if (set) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_ShapeSet);
        OBJ_fn_vSetShapeSet(O, set);
    } else {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity & ~OBJ_k_Id_ShapeSet);
    }

    tl_CopyExtensionRecords(O, T);

    // Of the object's state flags, the bits in 0x16 are replaced: 0x03 with 0x14 from the entry's
    // object gives 0x01 | 0x14 = 0x15.
    if (entry->poObject)
        O->m_ucStateFlags = static_cast<uint8_t>((O->m_ucStateFlags & ~tl_k_SecondByteFromEntry) |
                                                 (entry->poObject->m_ucStateFlags & tl_k_SecondByteFromEntry));
    OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | (tid & tl_k_TakenFromTemplate));
    // The order matters: first the place, then the box computed from it, and then the initial
    // transform copied from the current one.
    tl_RestoreTransform(O, saved);
    tl_RefreshBox(O);
    tl_SetInitialFromCurrent(O);
}

// Brings the object's linked objects and navshapes in line with the template's. If neither has a
// record nothing happens; a record that just the object has is dropped; one that just the template
// has is duplicated. With both, children that already follow the template are kept and the rest is
// rebuilt. The world may be null, in which case children neither join nor leave one.
void OBJ_fn_vMergeLinkRecord(OBJ_cl_GameObject* O, OBJ_cl_GameObject* T, WOR_cl_World* W) {
    OBJ_st_LinkedObjects* own = tl_Linked(O);
    OBJ_st_LinkedObjects* tpl = tl_Linked(T);
    if (!own && !tpl) return;
    if (own && !tpl) {
        // Detached first, so that the object does not name a record while it is being released.
        O->m_pstExtended->pstLinkedObjects = nullptr;
        // The children leave the world while the record still holds its references to them.
        for (uint32_t i = 0; i < own->uwObjectCount; ++i) tl_LeaveWorld(W, tl_Object(own, i));
        tl_ReleaseNavshapes(own);
        OBJ_fn_vReleaseLinkRecord(own);
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity & ~OBJ_k_Id_LinkedObjects);
        return;
    }
    if (!own) {
        OBJ_fn_vChangeIdentityFlags(O, O->m_ulIdentity | OBJ_k_Id_LinkedObjects);
        if (!O->m_pstExtended) return;
        // The object may hold a record despite its missing identity bit, or get one from the
        // identity change; it is released before the copy takes its place.
        if (O->m_pstExtended->pstLinkedObjects) OBJ_fn_vReleaseLinkRecord(O->m_pstExtended->pstLinkedObjects);
        OBJ_st_LinkedObjects* copy = OBJ_fn_pstCopyLinkRecord(tpl, O, false);
        O->m_pstExtended->pstLinkedObjects = copy;
        // A child starts with two references, the record's and the caller's. Joining a world makes
        // three, and the release leaves two. Without a world just the record's remains.
        for (uint32_t i = 0; i < copy->uwObjectCount; ++i) {
            OBJ_cl_GameObject* c = tl_Object(copy, i);
            tl_JoinWorld(W, c);
            // The caller's reference of the copy is the world's when it joins one.
            if (c) OBJ_fn_vReleaseGameObject(c, 0);
        }
        return;
    }

    // Both: each of the object's children follows the template's object at
    // its index when the link table says so.
    auto follows = [](OBJ_cl_GameObject* child, OBJ_cl_GameObject* templateChild) {
        // Two empty slots also count as a match.
        if (child == templateChild) return true;
        WOR_st_ObjectLink* l = OBJ_fn_pstFindLinkOfChild(child);
        return l && l->poParent == templateChild;
    };
    // When everything matches by index, the record is left untouched and the children stay in
    // their world undisturbed. Navshapes match when they are the same one or hold the same data.
    if (own->uwObjectCount == tpl->uwObjectCount && own->ucNavshapeCount == tpl->ucNavshapeCount) {
        bool same = true;
        for (uint32_t i = 0; same && i < own->uwObjectCount; ++i) same = follows(tl_Object(own, i), tl_Object(tpl, i));
        for (uint32_t j = 0; same && j < own->ucNavshapeCount; ++j) {
            const NAV_st_Navshape* a = tl_Navshape(own, j);
            const NAV_st_Navshape* b = tl_Navshape(tpl, j);
            same = a == b || (a && b && NAV_fn_bSameNavshapeData(a, b));
        }
        if (same) return;
    }

    // A new record in the template's order: matched children are kept, the
    // rest copied; navshapes that the kept children still use are kept.
    OBJ_st_LinkedObjects* fresh = OBJ_fn_pstNewLinkRecord(tpl->uwObjectCount, tpl->ucNavshapeCount);
    // The byte follows the template, while the value stays the object's own.
    fresh->ucByte = tpl->ucByte;
    fresh->ulValue = own->ulValue;
    for (uint32_t i = 0; i < tpl->uwObjectCount; ++i) {
        OBJ_cl_GameObject* t = tl_Object(tpl, i);
        if (!t) continue;
        OBJ_cl_GameObject* kept = nullptr;
        // Matching ignores the position: if the object holds b', a' and the template a, b, the new
        // record becomes a', b'.
        for (uint32_t k = 0; k < own->uwObjectCount && !kept; ++k)
            if (tl_Object(own, k) && follows(tl_Object(own, k), t)) kept = tl_Object(own, k);
        if (kept) {
            // The new record needs its own reference, because releasing the old record gives up
            // the old one.
            OBJ_fn_vAddReference(kept);
            fresh->apvEntries[i] = kept;
            continue;
        }
        OBJ_cl_GameObject* c = OBJ_fn_poAllocGameObject();
        // With the object table full, the slot stays empty.
        if (!c) continue;
        OBJ_fn_vCopyGameObject(c, t);
        c->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Active | OBJ_k_Rt_Visible));
        // A fresh clone has no references; this one belongs to the record, and joining the world
        // adds the world's.
        OBJ_fn_vAddReference(c);
        fresh->apvEntries[i] = c;
        tl_JoinWorld(W, c);
    }
    // Has to follow the loop over the objects, as a navshape is kept according to the children
    // already placed in the new record.
    for (uint32_t j = 0; j < tpl->ucNavshapeCount; ++j) {
        NAV_st_Navshape* reused = nullptr;
        for (uint32_t k = 0; k < own->ucNavshapeCount && !reused; ++k)
            if (tl_NavshapeUsedBy(tl_Navshape(own, k), fresh)) reused = tl_Navshape(own, k);
        if (reused) {
            // Taken once: the old record's entry no longer holds it.
            for (uint32_t k = 0; k < own->ucNavshapeCount; ++k)
                if (tl_Navshape(own, k) == reused) own->apvEntries[own->uwObjectCount + k] = nullptr;
            // The navshape moves from the old record to the new one, so its reference moves with
            // it and no new one is needed.
            fresh->apvEntries[fresh->uwObjectCount + j] = reused;
        } else if (const NAV_st_Navshape* source = tl_Navshape(tpl, j)) {
            NAV_st_Navshape* copy = NAV_fn_poNewNavshape();
            // The copy gets both object arrays, which match by index, to replace the template's
            // objects with this object's children. That is why the new record keeps the template's
            // count, empty slots included.
            NAV_fn_vCopyNavshape(copy, source, reinterpret_cast<OBJ_cl_GameObject* const*>(tpl->apvEntries),
                                 reinterpret_cast<OBJ_cl_GameObject* const*>(fresh->apvEntries), tpl->uwObjectCount);
            fresh->apvEntries[fresh->uwObjectCount + j] = copy;
        }
    }
    // Children missing from the new record leave the world. This comes before the old record is
    // released, since that may give up their last reference.
    for (uint32_t k = 0; k < own->uwObjectCount; ++k) {
        OBJ_cl_GameObject* old = tl_Object(own, k);
        bool stays = false;
        for (uint32_t i = 0; i < fresh->uwObjectCount && !stays; ++i) stays = tl_Object(fresh, i) == old;
        if (old && !stays) tl_LeaveWorld(W, old);
    }
    O->m_pstExtended->pstLinkedObjects = fresh;
    // Navshapes taken over were removed from the old record above, so just the unused ones are
    // released here.
    tl_ReleaseNavshapes(own);
    OBJ_fn_vReleaseLinkRecord(own);
}

namespace {

// The link records are merged first, so the box and the initial transforms are computed with the
// final children. The direct children get their initial transform as well.
void tl_TakeOver(WOR_st_ObjectLink* link, OBJ_cl_GameObject* child) {
    OBJ_fn_vMergeLinkRecord(child, link->poParent, tl_CurrentWorld());
    tl_RefreshBox(child);
    tl_SetInitialFromCurrent(child);
    if (OBJ_st_LinkedObjects* r = tl_Linked(child))
        for (uint32_t i = 0; i < r->uwObjectCount; ++i)
            if (OBJ_cl_GameObject* c = tl_Object(r, i)) tl_SetInitialFromCurrent(c);
}

// The pending bit is cleared before the parents are walked, so that a loop
// in the link table ends instead of recursing for ever.
void tl_Walk(OBJ_cl_GameObject* o, bool applyTemplate) {
    // An object without the pending bit ends the walk, so work is done once for each time the bit
    // is set. An object without a link keeps its bit.
    if (!o || !(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate)) return;
    WOR_st_ObjectLink* link = OBJ_fn_pstFindLinkOfChild(o);
    if (!link) return;
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_PendingTemplate);
    // Parents come first: if C follows B and B follows A, then B is updated from A before C takes
    // anything from B.
    tl_Walk(link->poParent, applyTemplate);
    // If the parent has no world entry, OBJ_fn_vApplyTemplate cuts the identity bits down instead
    // of copying.
    if (applyTemplate) OBJ_fn_vApplyTemplate(o, link, WOR_fn_poFindWorldEntry(link->poParent));
    if (link->poParent) tl_TakeOver(link, o);
}

}  // namespace

// Merges for a child that is still pending and leaves its bit set. The parent is taken as it is,
// without a walk.
void OBJ_fn_vTakeOverLinks(WOR_st_ObjectLink* link, OBJ_cl_GameObject* child) {
    if (!link || !child || !(child->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate) || !link->poParent) return;
    tl_TakeOver(link, child);
}

// Like tl_Walk without applying templates, but starting from a known link, so the table is not
// searched for the child.
void OBJ_fn_vUpdateLinkFromParent(WOR_st_ObjectLink* link) {
    if (!link || !link->poChild) return;
    OBJ_cl_GameObject* child = link->poChild;
    if (!(child->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate)) return;
    // Cleared before the walk for the same reason as in tl_Walk: a loop back to this child must
    // end there.
    child->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_PendingTemplate);
    tl_Walk(link->poParent, false);
    if (link->poParent) tl_TakeOver(link, child);
}

// Updates the link records along the chain of parents without copying other components.
void OBJ_fn_vUpdateObjectLinks(OBJ_cl_GameObject* object) { tl_Walk(object, false); }

// The full form: each pending object on the chain takes its parent's components before the link
// records are merged.
void OBJ_fn_vApplyTemplates(OBJ_cl_GameObject* object) { tl_Walk(object, true); }
