/*
 * Creates, configures, measures, relocates and frees visuals: drawable records that tie a
 * reference-counted model to a placement, an instance record, lights, colour streams and fades.
 * GFX_fn_vSetVisualFlags is the hub: it compares the old flag word with the new one and makes or
 * frees the matching owned records, and the model, matrix and parameter functions go through it
 * when they need an instance. A visual holds two model references, the source it was given and the
 * one it draws, which differ once the drawn model has been made private. Box, screen size, LOD and
 * node queries read the placement, which is a bare position or a full matrix depending on one
 * flag. Changes that merged static geometry cannot follow dissolve the visual's group.
 */
#include "engine/rendering/graphics/detail/GFX_Visual.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/rendering/graphics/detail/GFX_LightList.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/detail/GFX_TextVisual.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"

// ---- Visual -------------------------------------------------------------------

namespace {
// Moved only by GFX_fn_pstCreateVisual and GFX_fn_vDestroyVisual, so a record set up in place with
// GFX_fn_vInitVisual is not counted.
uint32_t g_ulVisCount;   // visuals alive

// Accepts a null visual and a visual without a model, so the bone and node functions can pass on
// whatever they have and test just the result.
const GRO_st_Skeleton* VisSkeleton(const GFX_st_Visual* v) {
    return v && v->m_pstModel ? v->m_pstModel->m_pstSkeleton : nullptr;
}
}  // namespace

GFX_st_Visual* GFX_fn_pstCreateVisual() {
    auto* visual = static_cast<GFX_st_Visual*>(MEM_fn_pvAlloc(sizeof(GFX_st_Visual)));
    std::memset(visual, 0, sizeof(GFX_st_Visual));
    GFX_fn_vInitVisual(visual);
    ++g_ulVisCount;
    // Set after GFX_fn_vInitVisual, which zeroes the whole record and would wipe it. A new visual
    // is its own owner until GFX_fn_vSetVisualOwner says otherwise.
    visual->m_pstOwner = visual;
    return visual;
}

// The clear has to come before the free, because the references and owned blocks are reachable
// only through the record. Null is ignored and leaves the count alone.
void GFX_fn_vDestroyVisual(GFX_st_Visual* pstVisual) {
    if (!pstVisual) return;
    GFX_fn_vClearVisual(pstVisual);
    --g_ulVisCount;
    MEM_fn_vFree(pstVisual);
}

// Overwrites the record without releasing what it points to, so it is meant for fresh memory or a
// visual that has already been cleared.
void GFX_fn_vInitVisual(GFX_st_Visual* v) {
    std::memset(v, 0, sizeof(GFX_st_Visual));
    v->m_ucFadeA = 255;
    v->m_ucFadeB = 255;
    // The product of the two fade bytes above, 255 * 255. Code that changes either byte has to
    // store the new product as well.
    v->m_uwFadeProduct = 65025;
    v->m_uwLightMask = 7;
    // Goes with the null nearest light left by the memset: no light has been recorded yet.
    v->m_fNearestLightDistance = FLT_MAX;
    v->m_uwCurrentWord = 1;
    v->m_uwFileWord = 1;
    v->m_ucScreenSize = 255;
    v->m_fDrawFactor = 1.0f;
    // 3072 is 0xC00, which puts 6 in the three-bit field written by GFX_fn_vSetVisualDrawField and
    // leaves the other bits clear.
    v->m_uwDrawWord = 3072;
    v->m_ulWordMinus1 = 0xFFFFFFFFu;
    v->m_fLodBlend = -1.0f;
    // Negative means no chain. Zero is a usable chain index, so the memset alone would not do.
    v->m_lImpactChain = -1;
    v->m_lQueryIndex = -1;
    v->m_lLastQueryResult = -1;
    v->m_fBiasFactor = 1.0f;
    v->m_ulSettingsWord = 887;
    v->m_fSecondSetting = 1.0f;
    GFX_fn_vClearVisualLights(v);
    // The flag word is already zero here, so no bit changes and no record is made or freed.
    GFX_fn_vSetVisualFlags(v, 0);
    v->m_ulSettingsWord = (v->m_ulSettingsWord & ~0xFFu) | 0x77u;
}

void GFX_fn_vClearVisual(GFX_st_Visual* v) {
    // Its group must not keep pointing at a visual that goes.
    GFX_fn_vDissolveVisualGroup(v);
    // Done before the flags are cleared. It works from the array pointer and not from the flag
    // bit, so the streams go even if the two disagree.
    GFX_fn_vReleaseVisualColorStreams(v);
    GFX_fn_vSetVisualFlags(v, 0);   // frees the instance, the light list and the extra record
    // A list grown by an add without flag bit 14 still goes.
    if (v->m_pstLights) MEM_fn_vFree(v->m_pstLights);
    v->m_pstLights = nullptr;
    v->m_ucLightCapacity = 0;
    v->m_ucLightCount = 0;
    // Both pointers are copied and nulled before the releases, so the visual no longer refers to a
    // model by the time its reference is given up. Drawn and source may be the same model, and
    // then it loses two references.
    GRO_st_Model* drawn = v->m_pstModel;
    GRO_st_Model* source = v->m_pstSourceModel;
    v->m_pstModel = nullptr;
    v->m_pstSourceModel = nullptr;
    // Each field holds its own reference (a model built by hand is never freed).
    GRO_fn_vReleaseModel(drawn);
    GRO_fn_vReleaseModel(source);
    // The flag call above deletes this record only when its bit was set. One attached while the
    // bit was clear is caught here.
    if (v->m_pstExtra) GFX_fn_vDeleteVisualExtra(v->m_pstExtra);
    v->m_pstExtra = nullptr;
    if (v->m_pvTexture) MAT_fn_vReleaseTexture(v->m_pvTexture);
    v->m_pvTexture = nullptr;
    v->m_pstOwner = nullptr;
    GFX_fn_vRemoveVisualImpacts(v);
}

// The texture starts null, which is what GFX_fn_vDeleteVisualExtra tests before releasing one.
GFX_st_VisualExtra* GFX_fn_pstCreateVisualExtra() {
    auto* e = static_cast<GFX_st_VisualExtra*>(MEM_fn_pvAlloc(sizeof(GFX_st_VisualExtra)));
    *e = GFX_st_VisualExtra{{0.02f, 3.0f, 1.0f}, 0, 0, {0.0f, 0.0f, 1.0f, 0.0f}, {0, 0, 0}, nullptr};
    return e;
}

// Releases the texture reference before the block that holds the pointer to it. Null is accepted,
// so GFX_fn_vSetVisualFlags can call it without a test.
void GFX_fn_vDeleteVisualExtra(GFX_st_VisualExtra* pstExtra) {
    if (!pstExtra) return;
    if (pstExtra->m_pvTexture) MAT_fn_vReleaseTexture(static_cast<MAT_cl_Texture*>(pstExtra->m_pvTexture));
    MEM_fn_vFree(pstExtra);
}

void GFX_fn_vRelocateVisualExtra(GFX_st_VisualExtra* pstExtra) {
    if (!MEM_fn_bBeginRelocation(pstExtra)) return;
    MEM_fn_vRelocate(pstExtra->m_pvTexture);
}

namespace {
// Makes the per-element array at least as long as the model's element count
// (and the element asked for), new entries null.
bool VisColorStreamSlot(GFX_st_Visual* v, uint8_t element) {
    // The array is sized for the whole model at once and does not shrink here. With 2 entries and
    // a model of 5 elements, a request for element 3 grows it to 5 and nulls entries 2 to 4. An
    // element outside the model fails and leaves the array as it was.
    uint32_t n = v->m_pstModel ? v->m_pstModel->m_ucElementCount : 0;
    if (element >= n) return false;
    if (n <= v->m_ucColorStreamCount) return true;
    v->m_ppstColorStreams = static_cast<GDRV_st_BufferHandle**>(
        MEM_fn_pvRealloc(v->m_ppstColorStreams, n * uint32_t(sizeof(GDRV_st_BufferHandle*))));
    for (uint32_t i = v->m_ucColorStreamCount; i < n; ++i) v->m_ppstColorStreams[i] = nullptr;
    v->m_ucColorStreamCount = static_cast<uint8_t>(n);
    return true;
}

// Null entries are normal, since a visual may have streams for some of its elements only.
void VisReleaseStream(GDRV_st_BufferHandle* h) {
    if (!h) return;
    // The last holder: the key must load again rather than hand out a freed record.
    if (h->m_uwRefCount <= 1 && BIG_g_pstReader) LOA_fn_bForgetAddress(h, BIG_g_pstReader);
    GDRV_fn_vReleaseVertexBuffer(h);
}
}  // namespace

// Takes its own reference to the stream. A stream holds 4 bytes per vertex, so a 400-byte buffer
// fits a mesh of exactly 100 vertices. On false the visual is unchanged and no reference has been
// taken.
bool GFX_fn_bSetVisualColorStream(GFX_st_Visual* v, uint8_t ucElement, GDRV_st_BufferHandle* pstStream) {
    const GRO_cl_Mesh* mesh = v->m_pstModel && ucElement < v->m_pstModel->m_ucElementCount
                                  ? v->m_pstModel->pstElements()[ucElement].m_pstMesh
                                  : nullptr;
    // One colour per vertex, or the stream would be read past its end.
    if (!pstStream || !mesh || pstStream->m_ulByteSize / 4u != mesh->m_uwVertexCount) return false;
    if (!VisColorStreamSlot(v, ucElement)) return false;
    // The new reference is taken before the old stream is released. Setting the stream that is
    // already there would otherwise risk freeing it in between.
    GDRV_fn_vAddBufferRef(pstStream);
    GDRV_st_BufferHandle* old = v->m_ppstColorStreams[ucElement];
    v->m_ppstColorStreams[ucElement] = pstStream;
    if (old) GDRV_fn_vReleaseVertexBuffer(old);
    // The bit is written straight into both flag words, matching
    // GFX_fn_vReleaseVisualColorStreams, which clears it in both.
    v->m_ulFlags |= GFX_k_VisualColorStreams;
    v->m_ulFileFlags |= GFX_k_VisualColorStreams;
    return true;
}

// Leaves the array and the flag bit in place even when this was the last stream.
// GFX_fn_vDropVisualColorStream is the call that also tidies those up.
void GFX_fn_vReleaseVisualColorStream(GFX_st_Visual* v, uint8_t ucElement) {
    if (!v->m_ppstColorStreams || ucElement >= v->m_ucColorStreamCount) return;
    VisReleaseStream(v->m_ppstColorStreams[ucElement]);
    v->m_ppstColorStreams[ucElement] = nullptr;
}

// Releases one stream and, once no entry is left, the array and the flag bit too. With streams {A,
// B}, dropping 0 leaves {null, B}; dropping 1 after that frees the whole array.
void GFX_fn_vDropVisualColorStream(GFX_st_Visual* v, uint8_t ucElement) {
    VisColorStreamSlot(v, ucElement);
    if (!v->m_ppstColorStreams || ucElement >= v->m_ucColorStreamCount || !v->m_ppstColorStreams[ucElement]) return;
    GFX_fn_vReleaseVisualColorStream(v, ucElement);
    for (uint32_t i = 0; i < v->m_ucColorStreamCount; ++i)
        if (v->m_ppstColorStreams[i]) return;
    GFX_fn_vReleaseVisualColorStreams(v);
}

void GFX_fn_vReleaseVisualColorStreams(GFX_st_Visual* v) {
    if (v->m_ppstColorStreams) {
        // Runs from the last entry to the first. The test-then-decrement form ends at zero without
        // the unsigned index wrapping round.
        for (uint32_t i = v->m_ucColorStreamCount; i-- > 0;) VisReleaseStream(v->m_ppstColorStreams[i]);
        MEM_fn_vFree(v->m_ppstColorStreams);
    }
    v->m_ppstColorStreams = nullptr;
    v->m_ucColorStreamCount = 0;
    // Clears the bits directly. GFX_fn_vSetVisualFlags calls this function, so going back through
    // it would recurse.
    v->m_ulFlags &= ~GFX_k_VisualColorStreams;
    v->m_ulFileFlags &= ~GFX_k_VisualColorStreams;
}

uint32_t GFX_fn_ulVisualCount() { return g_ulVisCount; }

// Destroys the record only if the visual owns it; a record installed from outside is just let go.
// The flag bit is not touched, so the caller has to bring it into line.
void GFX_fn_vDeleteVisualInstance(GFX_st_Visual* v) {
    GFX_st_VisualInstance* r = v->m_pstInstance;
    // Comes first because the parameter arrays hang from the instance record and could not be
    // found once it is gone. They are freed for a borrowed record as well.
    GFX_fn_vFreeVisualElementParams(v);
    if (r && (v->m_uwState & GFX_k_VisualStateOwnsInstance)) {
        GFX_fn_vDestroyVisualInstance(r);
        v->m_uwState &= uint16_t(~GFX_k_VisualStateOwnsInstance);
    }
    v->m_pstInstance = nullptr;
}

// Installs a record the visual does not own: the delete has cleared the ownership bit, so the
// caller stays responsible for freeing it. Do not pass the owned record already in place, as it is
// destroyed before the pointer is stored.
void GFX_fn_vSetVisualInstance(GFX_st_Visual* v, GFX_st_VisualInstance* r) {
    GFX_fn_vDeleteVisualInstance(v);
    v->m_pstInstance = r;
    // Written directly, because GFX_fn_vSetVisualFlags would answer the change of this bit by
    // replacing the record with a new one.
    if (r) v->m_ulFlags |= GFX_k_VisualInstance;
    else v->m_ulFlags &= ~GFX_k_VisualInstance;
}

// Takes the complete new flag word, not a set of bits to add. Records are made or freed only for
// bits that differ from the old word, so repeating the same flags keeps existing records and their
// contents. The word finally stored can differ from the one passed in, because some bits force
// others off.
void GFX_fn_vSetVisualFlags(GFX_st_Visual* v, uint32_t ulFlags) {
    const uint32_t old = v->m_ulFlags;
    const uint32_t changed = old ^ ulFlags;
    if (changed & GFX_k_VisualInstance) {
        if (ulFlags & GFX_k_VisualInstance) {
            // A record installed without being owned is replaced by an owned one.
            GFX_fn_vDeleteVisualInstance(v);
            v->m_pstInstance = GFX_fn_pstCreateVisualInstance();
            v->m_uwState |= GFX_k_VisualStateOwnsInstance;
        } else {
            GFX_fn_vDeleteVisualInstance(v);
        }
    }
    if (changed & GFX_k_VisualLitByLights) {
        if (ulFlags & GFX_k_VisualLitByLights) {
            // A list built while the bit was clear is thrown away here, and the visual starts with
            // an empty zeroed list of one growth step.
            if (v->m_pstLights) MEM_fn_vFree(v->m_pstLights);
            v->m_pstLights = static_cast<GFX_st_VisualLight*>(
                MEM_fn_pvAlloc(GFX_k_VisualLightListStep * uint32_t(sizeof(GFX_st_VisualLight))));
            std::memset(v->m_pstLights, 0, GFX_k_VisualLightListStep * sizeof(GFX_st_VisualLight));
            v->m_ucLightCapacity = GFX_k_VisualLightListStep;
            v->m_ucLightCount = 0;
        } else {
            // Runs while the list still exists; the memory goes only afterwards.
            GFX_fn_vClearVisualLights(v);
            if (v->m_pstLights) MEM_fn_vFree(v->m_pstLights);
            v->m_pstLights = nullptr;
            v->m_ucLightCapacity = 0;
        }
    }
    if (changed & GFX_k_VisualExtra) {
        // Turning the bit on keeps a record that is already attached, so its values survive.
        // Turning it off deletes the record.
        if (!(ulFlags & GFX_k_VisualExtra)) {
            GFX_fn_vDeleteVisualExtra(v->m_pstExtra);
            v->m_pstExtra = nullptr;
        } else if (!v->m_pstExtra) {
            v->m_pstExtra = GFX_fn_pstCreateVisualExtra();
        }
    }
    if ((old & GFX_k_VisualColorStreams) && !(ulFlags & GFX_k_VisualColorStreams)) {
        GFX_fn_vReleaseVisualColorStreams(v);
    }
    // Applies on each call with this bit set, not only when the bit changes. The visual cannot be
    // hidden and its second fade is full: with a first fade of 128 the product becomes 128 * 255 =
    // 32640.
    if (ulFlags & GFX_k_VisualScreenPlacement) {
        ulFlags &= ~GFX_k_VisualHidden;
        v->m_ucFadeB = 255;
        v->m_uwFadeProduct = uint16_t(v->m_ucFadeA * 255u);
    }
    // Has to stay ahead of the draw factor test below: dropping the keep bit here is what makes
    // that test reset the factor to 1. Only lights that keep a list of objects have the visual
    // unlinked from them.
    if ((old & GFX_k_VisualLinkedToLights) && !(ulFlags & GFX_k_VisualLinkedToLights)) {
        ulFlags &= ~GFX_k_VisualKeepsDrawFactor;
        for (uint32_t i = 0; i < v->m_ucLightCount; ++i)
            if (v->m_pstLights[i].pstLight->m_uwFlags & LIG_k_FlagKeepsObjects)
                GFX_fn_vUnlinkVisualFromLight(v->m_pstLights[i].pstLight, v);
    }
    // A draw factor or group byte without its keep bit does not outlast the next flag change, even
    // one about an unrelated bit.
    if (!(ulFlags & GFX_k_VisualKeepsDrawFactor)) v->m_fDrawFactor = 1.0f;
    if (!(ulFlags & GFX_k_VisualKeepsGroupByte)) v->m_ucGroupByte = 0;
    // The merged geometry cannot follow a change of how the visual is drawn;
    // showing or hiding it (bit 8) alone keeps the group.
    if ((old ^ ulFlags) & ~GFX_k_VisualHidden) GFX_fn_vDissolveVisualGroup(v);
    // Stored last, so the helpers called above still see the old word in the visual. It also
    // overwrites what GFX_fn_vReleaseVisualColorStreams did to the word on the way.
    v->m_ulFlags = ulFlags;
}

void GFX_fn_vDissolveVisualGroup(GFX_st_Visual* v) {
    // The callback is reached only by a visual in a group, so the service has to be installed
    // before visuals join one.
    if (v->m_pstStaticGroup) GFX_g_stServices.m_pfnDissolveStaticGroup(v->m_pstStaticGroup);
}

namespace {
// Deletes the instance record and makes it again, empty (flag bit 4 cleared, then set).
void VisRenewInstance(GFX_st_Visual* v) {
    // Two calls are needed because GFX_fn_vSetVisualFlags acts on changed bits only: asking for a
    // bit that is already set would keep the old record. The new record is owned by the visual
    // even if the old one was borrowed.
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~GFX_k_VisualInstance);
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
}

// The per-element arrays of an instance are indexed by model element, so the two counts must
// agree. A visual lacking either a model or an instance counts as fitting.
bool VisInstanceMisfits(const GFX_st_Visual* v) {
    return v->m_pstModel && v->m_pstInstance && v->m_pstInstance->m_ucElementCount != v->m_pstModel->m_ucElementCount;
}

// Goes through GFX_fn_vSetVisualFlags rather than writing the word, so the record tied to the bit
// is made or freed with it.
void VisSetFlag(GFX_st_Visual* v, uint32_t bit, bool on) {
    GFX_fn_vSetVisualFlags(v, on ? (v->m_ulFlags | bit) : (v->m_ulFlags & ~bit));
}
}  // namespace

// Updates the source and the drawn model separately, each with its own reference. Passing the
// current source again while a private copy is drawn brings back the shared model and leaves fades
// and file settings alone. Passing null takes both models away.
void GFX_fn_vSetVisualModel(GFX_st_Visual* v, GRO_st_Model* pstModel) {
    if (!v) return;
    const bool newSource = v->m_pstSourceModel != pstModel;
    if (newSource) {
        GRO_fn_vReleaseModel(v->m_pstSourceModel);
        v->m_pstSourceModel = nullptr;
        // Colour streams hold one colour per vertex of the old meshes, so they cannot serve a new
        // model.
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~(GFX_k_VisualColorStreams | GFX_k_VisualModelChanged));
        if (pstModel) GRO_fn_vAddModelRef(pstModel);
        v->m_pstSourceModel = pstModel;
    }
    if (v->m_pstModel != pstModel) {
        GFX_fn_vFreeVisualElementParams(v);   // laid out for the old model's elements and slots
        // Reference the new model before releasing the old one, and switch the pointer in between,
        // so the visual does not point at a model it holds no reference to.
        if (pstModel) GRO_fn_vAddModelRef(pstModel);
        GRO_st_Model* old = v->m_pstModel;
        v->m_pstModel = pstModel;
        GRO_fn_vReleaseModel(old);
        v->m_uwState &= uint16_t(~GFX_k_VisualStatePrivateModel);
    }
    if (VisInstanceMisfits(v)) VisRenewInstance(v);
    // Only a new source resets the visual to its file state. Doing so for an unchanged source
    // would undo fades and hiding set at run time.
    if (newSource) GFX_fn_vRefreshVisual(v);
}

// Gives the visual its own copy of the model to change, while m_pstSourceModel keeps the shared
// one for GFX_fn_vRefreshVisual to return to. Does nothing if the model is already private or
// missing.
void GFX_fn_vMakeVisualModelPrivate(GFX_st_Visual* v) {
    if ((v->m_uwState & GFX_k_VisualStatePrivateModel) || !v->m_pstModel) return;
    GFX_fn_vDissolveVisualGroup(v);
    GRO_st_Model* shared = v->m_pstModel;
    if (!v->m_pstSourceModel) {
        // The source field needs a reference of its own. Without it, the release of the drawn
        // reference below could free the shared model while m_pstSourceModel still points to it.
        GRO_fn_vAddModelRef(shared);
        v->m_pstSourceModel = shared;
    }
    GRO_st_Model* copy = GRO_fn_pstCopyModel(shared);
    GRO_fn_vAddModelRef(copy);
    v->m_pstModel = copy;
    GRO_fn_vReleaseModel(shared);
    v->m_uwState |= GFX_k_VisualStatePrivateModel;
}

// Puts the visual back to the state its file words describe: shown, with full fades, drawing the
// source model, and with the instance's fades and element matrices reset. The instance record is
// kept or dropped according to what the model needs.
void GFX_fn_vRefreshVisual(GFX_st_Visual* v) {
    v->m_uwCurrentWord = v->m_uwFileWord;
    v->m_ulFlags &= ~GFX_k_VisualHidden;
    v->m_ucFadeA = 255;
    v->m_ucFadeB = 255;
    v->m_uwFadeProduct = 65025;
    // Each bit is copied from the file flags through VisSetFlag, so the extra record appears or
    // disappears along with its bit.
    for (uint32_t bit : {0x8000u, GFX_k_VisualExtra, 0x02000000u}) VisSetFlag(v, bit, (v->m_ulFileFlags & bit) != 0);
    if (v->m_ulFileFlags & GFX_k_VisualKeepsGroupByte) v->m_ucGroupByte = v->m_ucFileByte;
    if (v->m_uwState & GFX_k_VisualStatePrivateModel) {
        GRO_st_Model* privateCopy = v->m_pstModel;
        // Must run while m_pstModel is still the private copy, since the number of arrays to free
        // is read from that model.
        GFX_fn_vFreeVisualElementParams(v);
        if (v->m_pstSourceModel) GRO_fn_vAddModelRef(v->m_pstSourceModel);
        v->m_pstModel = v->m_pstSourceModel;
        GRO_fn_vReleaseModel(privateCopy);
        v->m_uwState &= uint16_t(~GFX_k_VisualStatePrivateModel);
        // The record is dropped here instead of renewed, because the lines below make a new one if
        // the model has a skeleton or faded elements.
        if (VisInstanceMisfits(v)) GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~GFX_k_VisualInstance);
    }
    GRO_st_Model* m = v->m_pstModel;
    // A skeleton calls for an instance to hold bone matrices. If the bit is already right nothing
    // changes and the record keeps its contents; a null model turns it off.
    VisSetFlag(v, GFX_k_VisualInstance, m && m->m_pstSkeleton);
    bool faded = false;
    for (uint32_t e = 0; m && e < m->m_ucElementCount; ++e)
        if (m->pstElements()[e].m_ucFlags & GRO_C_ElementFaded) faded = true;
    if (faded) {
        // A model without a skeleton but with faded elements also needs the record, for its
        // per-element fades.
        VisSetFlag(v, GFX_k_VisualInstance, true);
        GFX_fn_vSetElementEntryCount(v->m_pstInstance, m->m_ucElementCount);
    }
    if (GFX_st_VisualInstance* r = v->m_pstInstance) {
        GFX_fn_vReserveInstanceEntries(r, 0);
        for (uint32_t e = 0; r->m_pstFades && e < r->m_ucElementCount; ++e) {
            const bool f = m && e < m->m_ucElementCount && (m->pstElements()[e].m_ucFlags & GRO_C_ElementFaded);
            // Elements marked as faded start with a product of 255 * 0 = 0, which makes
            // GFX_fn_vGetVisualWorldBox leave them out unless they are element 0. The others start
            // at 255 * 255 = 65025.
            r->m_pstFades[e] = f ? GFX_st_InstanceFade{255, 0, 0} : GFX_st_InstanceFade{255, 255, 65025};
        }
        for (uint32_t e = 0; r->m_pstElementMatrices && e < r->m_ucElementCount; ++e)
            r->m_pstElementMatrices[e] = MATH_g_stIdentityMatrix;
    }
    v->m_uwState &= uint16_t(~(GFX_k_VisualStateRefreshed | GFX_k_VisualStatePrivateModel));
}

// The transform pointer has no type of its own: GFX_k_VisualPositionOnly says whether it leads to
// a vector or a matrix. Changing the flag without changing the pointer would make this read the
// wrong layout. No transform means the origin.
MATH_st_Vector GFX_fn_stVisualPosition(const GFX_st_Visual* v) {
    if (!v->m_pvTransform) return {0.0f, 0.0f, 0.0f};
    if (v->m_ulFlags & GFX_k_VisualPositionOnly) return *static_cast<const MATH_st_Vector*>(v->m_pvTransform);
    return static_cast<const MATH_st_Matrix*>(v->m_pvTransform)->T;
}

// Uses the box stored in the model and not the boxes of the meshes, so fades and missing meshes
// play no part. Without a model it returns false and leaves the output untouched.
bool GFX_fn_bGetVisualModelBox(const GFX_st_Visual* pstVisual, GEO_st_Box* pstOut) {
    if (!pstVisual->m_pstModel) return false;
    const GEO_st_Box& local = pstVisual->m_pstModel->m_stBox;
    if (pstVisual->m_pvTransform && !(pstVisual->m_ulFlags & GFX_k_VisualPositionOnly)) {
        GEO_fn_vTransformBox(pstOut, static_cast<const MATH_st_Matrix*>(pstVisual->m_pvTransform), &local);
        return true;
    }
    // Also covers a visual without a transform, whose position is zero, so its local box comes out
    // unchanged.
    const MATH_st_Vector p = GFX_fn_stVisualPosition(pstVisual);
    pstOut->stMin = {local.stMin.x + p.x, local.stMin.y + p.y, local.stMin.z + p.z};
    pstOut->stMax = {local.stMax.x + p.x, local.stMax.y + p.y, local.stMax.z + p.z};
    return true;
}

// Sets the second of the two fade bytes and the product with the first. Values between the limits
// are rounded: 0.5 gives 127.5 + 0.5 = 128, and with a first fade of 255 the product is 32640. The
// largest product, 65025, fits in 16 bits.
void GFX_fn_vSetVisualFade(GFX_st_Visual* pstVisual, float fValue) {
    uint8_t fade;
    if (fValue >= 1.0f) fade = 255;
    else if (!(fValue > 0.0f)) fade = 0;   // also a value that is not a number
    else fade = static_cast<uint8_t>(fValue * 255.0f + 0.5f);
    pstVisual->m_ucFadeB = fade;
    pstVisual->m_uwFadeProduct = static_cast<uint16_t>(pstVisual->m_ucFadeA * fade);
}

// Sets the number of bone matrices, making the instance when one is first needed and dropping it
// when nothing else uses it. In m_ulMatrixPresence, 0x10 is set here for bone matrices and 0x8 for
// element matrices.
void GFX_fn_vSetVisualMatrixCount(GFX_st_Visual* v, uint8_t n) {
    GFX_st_VisualInstance* r = v->m_pstInstance;
    if (r) {
        GFX_fn_vSetBoneMatrixCount(r, n, VisSkeleton(v));
        if (n == 0) {
            // With no bones left, the record may go only if it holds neither per-element data nor
            // used entries. After the flag call r may have been destroyed and must not be read.
            if (r->m_ucElementCount == 0 && r->m_ucEntriesUsed == 0) {
                GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~GFX_k_VisualInstance);
                v->m_ulMatrixPresence &= ~0x18u;
            } else {
                v->m_ulMatrixPresence = (v->m_ulMatrixPresence & ~0x18u) | (r->m_pstElementMatrices ? 0x8u : 0u);
            }
        }
        return;
    }
    if (n == 0) return;
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
    GFX_fn_vSetBoneMatrixCount(v->m_pstInstance, n, VisSkeleton(v));
    v->m_ulMatrixPresence = (v->m_ulMatrixPresence & ~0x8u) | 0x10u;
}

// The element counterpart of GFX_fn_vSetVisualMatrixCount. A count of zero drops the instance only
// if it has no bones and no used entries.
void GFX_fn_vSetVisualElementMatrixCount(GFX_st_Visual* v, uint8_t n) {
    if (!v->m_pstInstance) {
        if (n == 0) return;
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
    }
    // Read after the flag call, which may just have created the record.
    GFX_st_VisualInstance* r = v->m_pstInstance;
    GFX_fn_vSetElementEntryCount(r, n);
    if (n == 0 && r->m_ucBoneCount == 0 && r->m_ucEntriesUsed == 0)
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~GFX_k_VisualInstance);
}

uint8_t GFX_fn_ucVisualBoneCount(const GFX_st_Visual* v) {
    return v->m_pstInstance ? v->m_pstInstance->m_ucBoneCount : 0;
}

// Picks the LOD from the scaled camera distance and stores it with its blend value in the visual.
// A distance of 10 with a scale of 1.5 is looked up as 15, so a larger scale acts like a more
// distant camera.
uint8_t GFX_fn_ucSelectVisualLod(GFX_st_Visual* v, const MATH_st_Vector* pstCamera, float fScale) {
    const GRO_st_Model* m = v->m_pstModel;
    // With at most one LOD there is nothing to choose, and the stored value is returned as it is,
    // not reset to 0.
    if (!m || m->m_stLodTable.m_ulCount <= 1) return v->m_ucLod;
    if (v->m_ulFlags & GFX_k_VisualScreenPlacement) {
        v->m_ucLod = 0;
        return 0;
    }
    MATH_st_Vector ref = GFX_fn_stVisualPosition(v);
    // The centre of the bounding volume is preferred to the position, since a model's origin may
    // lie far from its geometry.
    if (v->m_pvBoundingVolume) {
        const GEO_st_Box* b = static_cast<const GEO_st_Box*>(v->m_pvBoundingVolume);
        ref = {(b->stMin.x + b->stMax.x) * 0.5f, (b->stMin.y + b->stMax.y) * 0.5f, (b->stMin.z + b->stMax.z) * 0.5f};
    }
    const float dx = ref.x - pstCamera->x, dy = ref.y - pstCamera->y, dz = ref.z - pstCamera->z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) * fScale;
    v->m_ucLod = GRO_fn_ucModelLodFromDistance(m, distance, &v->m_fLodBlend);
    return v->m_ucLod;
}

namespace {
// Size on screen as a byte, from a squared diagonal and a squared distance: 128 times their plain
// ratio. A diagonal of 2 seen from 4 away gives 4 / 16, root 0.5, so 64. From a ratio of about 2
// upwards it stays at 255.
uint8_t VisScreenSize(float diagonal2, float distance2) {
    // A camera at or inside the box has a distance near zero. This gives the largest size and
    // avoids dividing by zero.
    if (distance2 <= 0.000001f) return 255;
    const float s = std::round(128.0f * std::sqrt(diagonal2 / distance2));
    if (!(s >= 0.0f)) return 0;   // a box that is not finite has no size on screen
    return s >= 255.0f ? 255 : static_cast<uint8_t>(s);
}

// Returns the square, as VisScreenSize expects. Without a bounding volume it is 0, so the size on
// screen is 0 as well unless the camera is practically at the visual.
float VisBoxDiagonal2(const GFX_st_Visual* v) {
    if (!v->m_pvBoundingVolume) return 0.0f;
    const GEO_st_Box* b = static_cast<const GEO_st_Box*>(v->m_pvBoundingVolume);
    const float dx = b->stMax.x - b->stMin.x, dy = b->stMax.y - b->stMin.y, dz = b->stMax.z - b->stMin.z;
    return dx * dx + dy * dy + dz * dz;
}

// Clamps one camera coordinate to the box: 5 against 0 to 3 gives 3, while 2 stays 2. Done on
// three axes, this yields the point of the box nearest to the camera.
float VisNearestAxis(float c, float lo, float hi) { return lo > c ? lo : (hi < c ? hi : c); }
}  // namespace

// Measures to the nearest point of the bounding volume, not to its centre, so a large object close
// by is not taken for a distant one. m_fLodMetric keeps the squared distance.
void GFX_fn_vComputeVisualScreenSize(GFX_st_Visual* v, const MATH_st_Vector* c) {
    MATH_st_Vector p = GFX_fn_stVisualPosition(v);
    if (v->m_pvBoundingVolume) {
        const GEO_st_Box* b = static_cast<const GEO_st_Box*>(v->m_pvBoundingVolume);
        p = {VisNearestAxis(c->x, b->stMin.x, b->stMax.x), VisNearestAxis(c->y, b->stMin.y, b->stMax.y),
             VisNearestAxis(c->z, b->stMin.z, b->stMax.z)};
    }
    const float dx = p.x - c->x, dy = p.y - c->y, dz = p.z - c->z;
    v->m_fLodMetric = dx * dx + dy * dy + dz * dz;
    v->m_ucScreenSize = VisScreenSize(VisBoxDiagonal2(v), v->m_fLodMetric);
}

// Works from the squared distance already stored, so GFX_fn_vComputeVisualScreenSize or
// GFX_fn_vSetVisualCameraDistance has to run before it.
void GFX_fn_vUpdateVisualScreenSize(GFX_st_Visual* v) {
    v->m_ucScreenSize = VisScreenSize(VisBoxDiagonal2(v), v->m_fLodMetric);
}

namespace {
// Null covers three cases: no model, an element out of range, and an element whose mesh is
// missing. Callers skip the element in each of them.
const GRO_cl_Mesh* VisRow0Mesh(const GFX_st_Visual* v, uint32_t e) {
    return v->m_pstModel && e < v->m_pstModel->m_ucElementCount ? v->m_pstModel->pstElements()[e].m_pstMesh : nullptr;
}

GEO_st_Box VisMeshBox(const GRO_cl_Mesh* m) {
    return {{m->m_afBox[0], m->m_afBox[1], m->m_afBox[2]}, {m->m_afBox[3], m->m_afBox[4], m->m_afBox[5]}};
}

// The mesh box moved by the bare position or transformed by the placement matrix.
GEO_st_Box VisPlaceBox(const GFX_st_Visual* v, const GEO_st_Box& local) {
    GEO_st_Box out;
    if (v->m_pvTransform && !(v->m_ulFlags & GFX_k_VisualPositionOnly)) {
        GEO_fn_vTransformBox(&out, static_cast<const MATH_st_Matrix*>(v->m_pvTransform), &local);
        return out;
    }
    const MATH_st_Vector p = GFX_fn_stVisualPosition(v);
    out.stMin = {local.stMin.x + p.x, local.stMin.y + p.y, local.stMin.z + p.z};
    out.stMax = {local.stMax.x + p.x, local.stMax.y + p.y, local.stMax.z + p.z};
    return out;
}

// Minimum above maximum on each axis, so the first real box merged in replaces it completely. The
// same inversion shows afterwards that nothing was merged.
constexpr GEO_st_Box k_VisEmptyBox{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
}  // namespace

// The union of the placed mesh boxes, worked out anew on each call from the present transform and
// fades.
void GFX_fn_vGetVisualWorldBox(const GFX_st_Visual* v, GEO_st_Box* pstOut) {
    // A cube with sides of 1 around the position: at x = 2 it runs from 1.5 to 2.5.
    const auto unitBox = [v, pstOut] {
        const MATH_st_Vector p = GFX_fn_stVisualPosition(v);
        *pstOut = {{p.x - 0.5f, p.y - 0.5f, p.z - 0.5f}, {p.x + 0.5f, p.y + 0.5f, p.z + 0.5f}};
    };
    if (!v->m_pstModel || !v->m_pstModel->m_ucElementCount) {
        unitBox();
        return;
    }
    *pstOut = k_VisEmptyBox;
    const GFX_st_VisualInstance* r = v->m_pstInstance;
    for (uint32_t e = 0; e < v->m_pstModel->m_ucElementCount; ++e) {
        const GRO_cl_Mesh* m = VisRow0Mesh(v, e);
        if (!m) continue;
        // Elements with a zero fade product add nothing to the box. Element 0 is exempt and counts
        // even when it is faded out.
        if (e > 0 && r && r->m_pstFades && e < r->m_ucElementCount && r->m_pstFades[e].uwProduct == 0) continue;
        const GEO_st_Box placed = VisPlaceBox(v, VisMeshBox(m));
        if (e == 0) *pstOut = placed;
        else GEO_fn_vMergeBox(pstOut, &placed);
    }
    // No element has a mesh (its record was missing or refused): the box of
    // a visual without a model, not an empty box whose size and distance
    // are infinite.
    if (pstOut->stMin.x > pstOut->stMax.x) unitBox();
}

// Ignores placement and fades. If no element has a mesh the result is the inverted empty box,
// which the caller has to recognise before using its size.
void GFX_fn_vGetModelLocalBox(GEO_st_Box* pstOut, const GFX_st_Visual* v) {
    *pstOut = k_VisEmptyBox;
    for (uint32_t e = 0; v->m_pstModel && e < v->m_pstModel->m_ucElementCount; ++e)
        if (const GRO_cl_Mesh* m = VisRow0Mesh(v, e)) {
            const GEO_st_Box b = VisMeshBox(m);
            GEO_fn_vMergeBox(pstOut, &b);
        }
}

bool GFX_fn_bGetElementBox(const GFX_st_Visual* v, uint8_t ucElement, MATH_st_Vector* pstMin, MATH_st_Vector* pstMax,
                           MATH_st_Vector* pstCentre) {
    const GRO_cl_Mesh* m = VisRow0Mesh(v, ucElement);
    // On failure the output vectors are left as they were.
    if (!m) return false;
    const GEO_st_Box local = VisMeshBox(m);
    if (v->m_pvTransform && !(v->m_ulFlags & GFX_k_VisualPositionOnly)) {
        // Min and max transformed each as a point.
        const MATH_st_Matrix* placement = static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
        // A rotation can leave the minimum above the maximum on an axis. A half turn about z takes
        // (0,0,0) and (1,1,1) to (0,0,0) and (-1,-1,1). The centre below is still right, being the
        // midpoint of the two points.
        MATH_fn_vTransformPoint(pstMin, placement, &local.stMin);
        MATH_fn_vTransformPoint(pstMax, placement, &local.stMax);
    } else {
        const GEO_st_Box placed = VisPlaceBox(v, local);
        *pstMin = placed.stMin;
        *pstMax = placed.stMax;
    }
    if (pstCentre)
        *pstCentre = {(pstMin->x + pstMax->x) * 0.5f, (pstMin->y + pstMax->y) * 0.5f, (pstMin->z + pstMax->z) * 0.5f};
    return true;
}

// Normally combines the element's matrix, the placement and the reference, in that order. With
// relative elements the placement is left out and only the reference's translation is subtracted:
// an element at x = 5 and a reference at x = 2 give 3, and the reference's rotation is ignored.
void GFX_fn_vGetElementMatrix(const GFX_st_Visual* v, uint8_t ucElement, const MATH_st_Matrix* pstReference,
                              MATH_st_Matrix* pstOut) {
    const GFX_st_VisualInstance* r = v->m_pstInstance;
    // Stays null when the instance has no matrix for this element, and the element then counts as
    // sitting unmoved in the visual.
    const MATH_st_Matrix* element =
        r && r->m_pstElementMatrices && ucElement < r->m_ucElementCount ? &r->m_pstElementMatrices[ucElement] : nullptr;
    const bool relative = (v->m_ulFlags & GFX_k_VisualRelativeElements) != 0;
    const MATH_st_Matrix& reference = pstReference ? *pstReference : MATH_g_stIdentityMatrix;
    MATH_st_Matrix m = element ? *element : MATH_g_stIdentityMatrix;
    if ((v->m_ulFlags & GFX_k_VisualPositionOnly) || !v->m_pvTransform) {
        // A relative element does not take the visual's position, just as the matrix case below
        // does not use the placement.
        const MATH_st_Vector p = relative ? MATH_st_Vector{0, 0, 0} : GFX_fn_stVisualPosition(v);
        m.T = {m.T.x + p.x, m.T.y + p.y, m.T.z + p.z};
        if (relative) {
            m.T = {m.T.x - reference.T.x, m.T.y - reference.T.y, m.T.z - reference.T.z};
            *pstOut = m;
        } else {
            MATH_fn_vMulMatrix(pstOut, &m, &reference);
        }
        return;
    }
    if (relative) {
        m.T = {m.T.x - reference.T.x, m.T.y - reference.T.y, m.T.z - reference.T.z};
        *pstOut = m;
        return;
    }
    const MATH_st_Matrix* placement = static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
    MATH_st_Matrix placed;
    if (element) MATH_fn_vMulMatrix(&placed, element, placement);
    else placed = *placement;
    MATH_fn_vMulMatrix(pstOut, &placed, &reference);
}

uint8_t GFX_fn_ucVisualNodeCount(const GFX_st_Visual* v) {
    const GRO_st_Skeleton* s = VisSkeleton(v);
    return s ? s->m_ucNodeCount : 0;
}

// Both the flag and the record are required, so a missing visual or instance gives false and no
// matrix.
bool GFX_fn_bGetObjectNodeMatrix(const GFX_st_Visual* v, uint8_t n, MATH_st_Matrix* out) {
    if (!v || !(v->m_ulFlags & GFX_k_VisualInstance) || !v->m_pstInstance) return false;
    // The skeleton is needed only to read matrices kept in skinning form.
    return GFX_fn_bGetNodeMatrix(n, v->m_pstInstance, out, VisSkeleton(v));
}

void GFX_fn_vResetVisualInstanceEntries(GFX_st_Visual* v) {
    // Only the number of used entries returns to zero; their storage stays with the instance for
    // reuse.
    if (v && v->m_pstInstance) v->m_pstInstance->m_ucEntriesUsed = 0;
}

namespace {
// The node's matrix in the space asked for, before any axis remapping;
// *pbBones tells whether it came from the bone matrices.
void VisNodeMatrix(const GFX_st_Visual* v, uint8_t n, const MATH_st_Matrix* world, uint8_t space, MATH_st_Matrix* out,
                   bool* pbBones) {
    *pbBones = false;
    // Without a skeleton, or for a node it does not have, the result is the visual's world matrix
    // when world space was asked for, and the identity otherwise. Callers therefore get a usable
    // matrix for a bad node number too.
    const GRO_st_Skeleton* s = VisSkeleton(v);
    if (!s || n >= s->m_ucNodeCount) {
        *out = (space == GFX_k_SpaceWorld && world) ? *world : MATH_g_stIdentityMatrix;
        return;
    }
    const GRO_st_SkeletonNode& node = s->pstNodes()[n];
    MATH_st_Matrix m;
    if (GFX_fn_bGetNodeMatrix(n, v->m_pstInstance, &m, s)) {
        *pbBones = true;
        if (space == GFX_k_SpaceWorld && world) {
            MATH_fn_vMulMatrix(out, &m, world);
        } else if (space == GFX_k_SpaceParent && node.m_ucParent != GRO_C_NoNode) {
            // Both matrices are in model space, so multiplying by the parent's inverse leaves the
            // node relative to its parent. A root node, or one whose parent has no matrix, keeps
            // its model space matrix.
            MATH_st_Matrix parent, inverse;
            if (GFX_fn_bGetNodeMatrix(node.m_ucParent, v->m_pstInstance, &parent, s)) {
                MATH_fn_vInvertMatrix(&inverse, &parent);
                MATH_fn_vMulMatrix(out, &m, &inverse);
            } else {
                *out = m;
            }
        } else {
            *out = m;
        }
        return;
    }
    // No bone matrix is available, so the skeleton's bind pose stands in, taken to the same
    // spaces.
    if (space == GFX_k_SpaceParent) {
        GRO_fn_vGetNodeLocalMatrix(s, n, out);
    } else if (space == GFX_k_SpaceWorld && world) {
        MATH_fn_vMulMatrix(out, &node.m_stBind, world);
    } else {
        *out = node.m_stBind;
    }
}

// One component above the threshold is enough. This tells whether an axis has a direction that can
// be normalised.
bool VisAxisNotNull(const MATH_st_Vector& a) {
    return std::fabs(a.x) > 0.000001f || std::fabs(a.y) > 0.000001f || std::fabs(a.z) > 0.000001f;
}
}  // namespace

void GFX_fn_vGetNodeTransform(const GFX_st_Visual* v, uint8_t ucNode, const MATH_st_Matrix* pstWorld,
                              uint16_t uwAxisCode, uint8_t ucSpace, MATH_st_Vector* pstAxis0, MATH_st_Vector* pstAxis1,
                              MATH_st_Vector* pstAxis2, MATH_st_Vector* pstPosition) {
    MATH_st_Matrix m;
    bool bones;
    VisNodeMatrix(v, ucNode, pstWorld, ucSpace, &m, &bones);
    // Bone matrices may carry scale, which is removed here so that the axes come out with unit
    // length. If one axis is null the matrix is left alone, as a zero vector cannot be normalised.
    // Bind pose and fallback matrices are passed on unchanged.
    if (bones && VisAxisNotNull(m.X) && VisAxisNotNull(m.Y) && VisAxisNotNull(m.Z)) MATH_fn_vOrthonormalizeMatrix(&m);
    MATH_st_Matrix r = m;
    // Remapped into a second matrix so that m keeps the node's own translation, which is the
    // position returned below. The axis code affects the axes only.
    if (uwAxisCode != GFX_k_AxisCodeAsIs) MATH_fn_vRemapAxes(&r, &m, uwAxisCode);
    if (pstAxis0) *pstAxis0 = r.X;
    if (pstAxis1) *pstAxis1 = r.Y;
    if (pstAxis2) *pstAxis2 = r.Z;
    if (pstPosition) *pstPosition = m.T;
}

bool GFX_fn_bGetNodeTransform(const GFX_st_Visual* v, uint8_t ucNode, const MATH_st_Matrix* pstWorld,
                              uint16_t uwAxisCode, uint8_t ucSpace, MATH_st_Vector* pstAxis0, MATH_st_Vector* pstAxis1,
                              MATH_st_Vector* pstAxis2, MATH_st_Vector* pstPosition) {
    GFX_fn_vGetNodeTransform(v, ucNode, pstWorld, uwAxisCode, ucSpace, pstAxis0, pstAxis1, pstAxis2, pstPosition);
    // True even when the node does not exist, in which case the outputs come from the world matrix
    // or the identity. The result cannot be used to test for a node.
    return true;
}

// Unlike in GFX_fn_vGetNodeTransform, the output pointer is required here.
void GFX_fn_vGetNodePosition(const GFX_st_Visual* v, uint8_t ucNode, const MATH_st_Matrix* pstWorld, uint8_t ucSpace,
                             MATH_st_Vector* pstPosition) {
    MATH_st_Matrix m;
    bool bones;
    VisNodeMatrix(v, ucNode, pstWorld, ucSpace, &m, &bones);
    *pstPosition = m.T;
}

// Adjusts the reference itself first and then, if it is to be followed, the visual it leads to.
void GFX_fn_vRelocateVisualRef(GFX_st_Visual** ppstVisual) {
    if (!ppstVisual) return;
    MEM_fn_vRelocate(*ppstVisual);
    if (MEM_fn_bShouldFollow(*ppstVisual)) GFX_fn_vRelocateVisual(*ppstVisual);
}

// Each pointer is adjusted before anything is read through it. Keep that order when adding a
// field: following a pointer that has not been relocated would read its old address.
void GFX_fn_vRelocateVisual(GFX_st_Visual* pstVisual) {
    if (!MEM_fn_bBeginRelocation(pstVisual)) return;
    MEM_fn_vRelocate(pstVisual->m_pstModel);
    // Only models made at run time lie in the engine heap with a mesh to follow.
    if (MEM_fn_bShouldFollow(pstVisual->m_pstModel) && pstVisual->m_pstModel->m_ucCreated)
        GRO_fn_vRelocateModel(pstVisual->m_pstModel);
    MEM_fn_vRelocate(pstVisual->m_pstInstance);
    // Needs the model's element count, which is why the model pointer is handled before the
    // instance.
    if (MEM_fn_bShouldFollow(pstVisual->m_pstInstance))
        GFX_fn_vRelocateVisualInstance(pstVisual->m_pstInstance,
                                       pstVisual->m_pstModel ? pstVisual->m_pstModel->m_ucElementCount : 0);
    MEM_fn_vRelocate(pstVisual->m_pvTransform);
    MEM_fn_vRelocate(pstVisual->m_pvBoundingVolume);
    MEM_fn_vRelocate(pstVisual->m_poGameObject);
    MEM_fn_vRelocate(pstVisual->m_pstLights);
    // The list pointer was adjusted just above, so its entries can now be reached. The lights
    // themselves are not followed from here.
    for (uint32_t i = 0; i < pstVisual->m_ucLightCount; ++i) MEM_fn_vRelocate(pstVisual->m_pstLights[i].pstLight);
    MEM_fn_vRelocate(pstVisual->m_pstNearestLight);
    MEM_fn_vRelocate(pstVisual->m_pstExtra);
    if (MEM_fn_bShouldFollow(pstVisual->m_pstExtra)) GFX_fn_vRelocateVisualExtra(pstVisual->m_pstExtra);
    MEM_fn_vRelocate(pstVisual->m_ppstColorStreams);
    for (uint32_t i = 0; pstVisual->m_ppstColorStreams && i < pstVisual->m_ucColorStreamCount; ++i)
        GDRV_fn_vRelocateBufferRef(&pstVisual->m_ppstColorStreams[i]);
    MEM_fn_vRelocate(pstVisual->m_pvTexture);
    MEM_fn_vRelocate(pstVisual->m_pstSourceModel);
    // When source and drawn model are the same, the model was already followed above and only this
    // second pointer needs adjusting.
    if (pstVisual->m_pstSourceModel != pstVisual->m_pstModel && MEM_fn_bShouldFollow(pstVisual->m_pstSourceModel) &&
        pstVisual->m_pstSourceModel->m_ucCreated)
        GRO_fn_vRelocateModel(pstVisual->m_pstSourceModel);
    MEM_fn_vRelocate(pstVisual->m_pstStaticGroup);
    // The owner is not followed; for a new visual it is the visual itself.
    MEM_fn_vRelocate(pstVisual->m_pstOwner);
}

// ---- Unique materials and per-element parameters ----------------------------------

void GFX_fn_vMakeVisualMaterialUnique(GFX_st_Visual* v, uint8_t ucElement, uint8_t ucSlot) {
    if (!v->m_pstModel || ucElement >= v->m_pstModel->m_ucElementCount) return;
    const GRO_st_ModelElement* shared = GRO_fn_pstModelElement(v->m_pstModel, ucElement, 0);
    MAT_st_Material* before = ucSlot < shared->m_ucSlotCount ? shared->m_ppstSlots[ucSlot] : nullptr;
    // The material is already a copy, so a second call for the same slot costs nothing and keeps
    // the changes made to it.
    if (before && (before->m_ulFlags & MAT_C_MaterialCopy)) return;
    GFX_fn_vMakeVisualModelPrivate(v);
    // Nothing to copy: the model is private and no further row is touched.
    if (!before) return;
    GRO_st_Model* m = v->m_pstModel;
    ++before->m_uwRefCount;   // kept alive to compare the further rows with
    // Looked up again in m, because the call above may have replaced the drawn model and the
    // earlier element pointer belongs to the shared one.
    GRO_st_ModelElement* first = GRO_fn_pstModelElement(m, ucElement, 0);
    GRO_fn_vMakeElementMaterialUnique(first, ucSlot);
    MAT_st_Material* copy = first->m_ppstSlots[ucSlot];
    // Entries are stored in rows of one per element: 12 entries for 4 elements make 3 rows.
    const uint32_t rows = m->m_ucElementCount ? m->m_ucEntryCount / m->m_ucElementCount : 0;
    // Row 0 already has the copy. Further rows that used the same material get this same copy, so
    // a change to it shows in each of them. If no copy was made there is nothing to hand on.
    for (uint32_t row = 1; copy != before && row < rows; ++row) {
        GRO_st_ModelElement* e = GRO_fn_pstModelElement(m, ucElement, row);
        if (e && ucSlot < e->m_ucSlotCount && e->m_ppstSlots[ucSlot] == before)
            GRO_fn_vSetElementMaterial(e, ucSlot, copy);
    }
    // Gives back the reference taken before the replacement.
    MAT_fn_vReleaseMaterial(before);
}

namespace {
// The arrays' block: one pointer per model element, then each element's
// slot count as made, so that a slot is never written past its array even
// when the element's slots change afterwards.
uint8_t* VisParamSlotCounts(float (**arrays)[4], uint32_t elements) {
    // The counts begin right after the pointer table, so the caller must pass the element count
    // the block was made with. With 8-byte pointers and 3 elements, they start at byte 24.
    return reinterpret_cast<uint8_t*>(arrays + elements);
}

void VisMakeElementParams(GFX_st_Visual* v) {
    GFX_st_VisualInstance* r = v->m_pstInstance;
    // An existing block keeps its values; each parameter set through GFX_fn_vSetVisualElementParam
    // passes here.
    if (r->m_ppfElementParams) return;
    const uint32_t n = v->m_pstModel->m_ucElementCount;
    // One pointer and one count byte for each element. With 8-byte pointers, 3 elements take 27
    // bytes.
    auto** arrays = static_cast<float (**)[4]>(MEM_fn_pvAlloc(n * uint32_t(sizeof(void*) + 1)));
    uint8_t* slots = VisParamSlotCounts(arrays, n);
    for (uint32_t e = 0; e < n; ++e) {
        const uint8_t count = GRO_fn_pstModelElement(v->m_pstModel, e, 0)->m_ucSlotCount;
        slots[e] = count;
        arrays[e] = nullptr;
        if (!count) continue;
        // Two rows of four floats for each slot: 3 slots take 3 * 2 * 16 = 96 bytes.
        const uint32_t bytes = count * 2u * uint32_t(sizeof(float[4]));
        arrays[e] = static_cast<float(*)[4]>(MEM_fn_pvAlloc(bytes));
        std::memset(arrays[e], 0, bytes);
    }
    r->m_ppfElementParams = arrays;
    v->m_uwState |= GFX_k_VisualStateElementParams;
}
}  // namespace

// Stores one component of a slot's two parameter rows, creating the instance and the arrays when
// first used. An element, slot or component out of range is ignored without a report.
void GFX_fn_vSetVisualElementParam(GFX_st_Visual* v, uint8_t ucElement, uint8_t ucSlot, uint8_t ucComponent, float fA,
                                   float fB) {
    if (!v->m_pstModel || ucElement >= v->m_pstModel->m_ucElementCount || ucComponent > 3) return;
    if (!v->m_pstInstance) GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
    VisMakeElementParams(v);
    float (**arrays)[4] = v->m_pstInstance->m_ppfElementParams;
    if (ucSlot >= VisParamSlotCounts(arrays, v->m_pstModel->m_ucElementCount)[ucElement]) return;
    // The two rows of a slot lie side by side: slot 2 uses rows 4 and 5, with fA in the first and
    // fB in the second.
    arrays[ucElement][2 * ucSlot][ucComponent] = fA;
    arrays[ucElement][2 * ucSlot + 1][ucComponent] = fB;
}

// Points straight at the slot's two rows, or is null when no parameters were made or the index is
// out of range. The pointer holds only until the parameters are freed, which a change of model or
// instance does.
const float (*GFX_fn_pfVisualElementParams(const GFX_st_Visual* v, uint8_t ucElement, uint8_t ucSlot))[4] {
    if (!v->m_pstInstance || !v->m_pstInstance->m_ppfElementParams || !v->m_pstModel ||
        ucElement >= v->m_pstModel->m_ucElementCount)
        return nullptr;
    float (**arrays)[4] = v->m_pstInstance->m_ppfElementParams;
    if (ucSlot >= VisParamSlotCounts(arrays, v->m_pstModel->m_ucElementCount)[ucElement]) return nullptr;
    return arrays[ucElement] + 2 * ucSlot;
}

void GFX_fn_vFreeVisualElementParams(GFX_st_Visual* v) {
    GFX_st_VisualInstance* r = v->m_pstInstance;
    if (r && r->m_ppfElementParams) {
        // The block does not store its element count, so the current model supplies it. Callers
        // that replace m_pstModel must therefore free the parameters first.
        const uint32_t n = v->m_pstModel ? v->m_pstModel->m_ucElementCount : 0;
        for (uint32_t i = 0; i < n; ++i)
            if (r->m_ppfElementParams[i]) MEM_fn_vFree(r->m_ppfElementParams[i]);
        MEM_fn_vFree(r->m_ppfElementParams);
        r->m_ppfElementParams = nullptr;
    }
    v->m_uwState &= uint16_t(~GFX_k_VisualStateElementParams);
}

// ---- Placeholder model ---------------------------------------------------------------

namespace {
GRO_st_Model* g_pstVisPlaceholder;   // one reference, held by the visual layer
}  // namespace

// Built on first request and then shared. The reference taken here belongs to this global, so a
// caller that keeps the model has to add its own, as GFX_fn_vSetVisualModel does.
GRO_st_Model* GFX_fn_pstPlaceholderModel() {
    if (!g_pstVisPlaceholder) {
        g_pstVisPlaceholder = GFX_fn_pstCreateTextModel("Objet table not found", 0.0f, 0.0f);
        GRO_fn_vAddModelRef(g_pstVisPlaceholder);
    }
    return g_pstVisPlaceholder;
}

void GFX_fn_vRelocatePlaceholderModel() { GRO_fn_vRelocateModelRef(&g_pstVisPlaceholder); }

// Gives up the global's reference only; visuals still drawing the placeholder hold theirs. A later
// request builds a new one.
void GFX_fn_vReleasePlaceholderModel() {
    GRO_st_Model* m = g_pstVisPlaceholder;
    g_pstVisPlaceholder = nullptr;
    GRO_fn_vReleaseModel(m);
}

// ---- Small setters and getters ---------------------------------------------------------

void GFX_fn_vSetVisualDrawFactor(GFX_st_Visual* v, float fFactor) {
    // An unchanged value returns early so that the static group is not broken up for nothing. The
    // factor lasts through flag changes only while GFX_k_VisualKeepsDrawFactor is set.
    if (v->m_fDrawFactor == fFactor) return;
    v->m_fDrawFactor = fFactor;
    GFX_fn_vDissolveVisualGroup(v);
}
// Takes the square of the distance, the form in which GFX_fn_vUpdateVisualScreenSize reads it
// back.
void GFX_fn_vSetVisualCameraDistance(GFX_st_Visual* v, float fSquaredDistance) { v->m_fLodMetric = fSquaredDistance; }
void GFX_fn_vSetVisualScreenSize(GFX_st_Visual* v, uint8_t ucSize) { v->m_ucScreenSize = ucSize; }
void GFX_fn_vSetVisualSecondSetting(GFX_st_Visual* v, float fValue) { v->m_fSecondSetting = fValue; }

void GFX_fn_vSetVisualDrawField(GFX_st_Visual* v, uint8_t ucValue) {
    // The field takes bits 9 to 11. A value of 5 is stored as 0xA00, and only the low three bits
    // count, so 9 is stored as 1.
    v->m_uwDrawWord = uint16_t((v->m_uwDrawWord & ~0x0E00u) | ((ucValue & 0x7u) << 9));
}

void GFX_fn_vSetVisualDrawBits(GFX_st_Visual* v, uint16_t uwMask, uint16_t uwValue) {
    // Only the low six bits can be changed this way, which protects the field in bits 9 to 11: a
    // mask of 0x41 acts as 0x01.
    const uint16_t mask = uwMask & 0x3Fu;
    v->m_uwDrawWord = uint16_t((v->m_uwDrawWord & ~mask) | (uwValue & mask));
}

// Clears bits 0 to 5 and 13 to 15, and keeps the rest, including the field set by
// GFX_fn_vSetVisualDrawField.
void GFX_fn_vClearVisualDrawBits(GFX_st_Visual* v) { v->m_uwDrawWord &= uint16_t(~0xE03Fu); }

void GFX_fn_vSetVisualStateBits(GFX_st_Visual* v, uint16_t uwSet, uint16_t uwClear) {
    // Clearing comes last, so a bit named in both masks ends up clear.
    v->m_uwState = uint16_t((v->m_uwState | uwSet) & ~uwClear);
}

void GFX_fn_vSetVisualOwner(GFX_st_Visual* v, GFX_st_Visual* pstOwner) { v->m_pstOwner = pstOwner; }

// The visual takes the record over and will delete it later. A different record already attached
// is deleted now, while passing the same one again is harmless. The flag is written directly,
// since the record is already dealt with here.
void GFX_fn_vSetVisualExtra(GFX_st_Visual* v, GFX_st_VisualExtra* pstExtra) {
    if (v->m_pstExtra && v->m_pstExtra != pstExtra) GFX_fn_vDeleteVisualExtra(v->m_pstExtra);
    v->m_pstExtra = pstExtra;
    if (pstExtra) v->m_ulFlags |= GFX_k_VisualExtra;
    else v->m_ulFlags &= ~GFX_k_VisualExtra;
}

// Light and distance are stored together so that they describe the same light. The visual takes no
// reference to it.
void GFX_fn_vSetVisualNearestLight(GFX_st_Visual* v, LIG_st_Light* pstLight, float fSquaredDistance) {
    v->m_pstNearestLight = pstLight;
    v->m_fNearestLightDistance = fSquaredDistance;
}

// Copies plain drawing values only. Model, instance, lights and flags stay as they are in the
// target, so no ownership or reference count changes.
void GFX_fn_vCopyVisualDrawSettings(GFX_st_Visual* d, const GFX_st_Visual* s) {
    d->m_uwDrawWord = s->m_uwDrawWord;
    d->m_aulWords[1] = s->m_aulWords[1];
    d->m_ucClearedByte = s->m_ucClearedByte;
    d->m_ucScreenSize = s->m_ucScreenSize;
    d->m_lQueryIndex = s->m_lQueryIndex;
    d->m_lLastQueryResult = s->m_lLastQueryResult;
    d->m_ulOcclusionWord = s->m_ulOcclusionWord;
    d->m_ucVisible = s->m_ucVisible;
    // Drawing from the copy marks it seen: the live visual learns it here.
    d->m_ucSeenCountdown = s->m_ucSeenCountdown;
}

// Reads and resets in one step, so a second call returns 0 until the byte is set again.
uint8_t GFX_fn_ucTakeVisualClearedByte(GFX_st_Visual* v) {
    const uint8_t b = v->m_ucClearedByte;
    v->m_ucClearedByte = 0;
    return b;
}

void GFX_fn_vGiveVisualSkeletonBones(GFX_st_Visual* v) {
    // One matrix for each skeleton node, with the instance made on the way if needed. A model
    // without a skeleton is left alone.
    if (const GRO_st_Skeleton* k = VisSkeleton(v)) GFX_fn_vSetVisualMatrixCount(v, k->m_ucNodeCount);
}

// The instance record itself and its flag bit stay in place.
void GFX_fn_vClearVisualInstanceArrays(GFX_st_Visual* v) {
    if (v->m_pstInstance) GFX_fn_vClearVisualInstance(v->m_pstInstance);
}

// Zero is a valid chain, so the test is for negative values; -1 is what GFX_fn_vInitVisual stores
// for a visual without impacts. The other removers below use the same test.
void GFX_fn_vRemoveVisualImpacts(GFX_st_Visual* v) {
    if (v->m_lImpactChain >= 0) GFX_g_stServices.m_pfnRemoveImpactChain(v->m_lImpactChain);
}

void GFX_fn_vRemoveVisualImpactsOfKind(GFX_st_Visual* v, uint8_t ucKind) {
    if (v->m_lImpactChain >= 0) GFX_g_stServices.m_pfnRemoveImpactsOfKind(v->m_lImpactChain, ucKind);
}

void GFX_fn_vRemoveVisualImpactByKey(GFX_st_Visual* v, uint32_t ulKey) {
    if (v->m_lImpactChain >= 0) GFX_g_stServices.m_pfnRemoveImpactByKey(v->m_lImpactChain, ulKey);
}

// Which impacts match the key and the kind is left to the service; this function only makes sure
// there is a chain to search.
void GFX_fn_vRemoveVisualImpactByKeyAndKind(GFX_st_Visual* v, uint32_t ulKey, uint8_t ucKind) {
    if (v->m_lImpactChain >= 0) GFX_g_stServices.m_pfnRemoveImpactByKeyAndKind(v->m_lImpactChain, ulKey, ucKind);
}
