/*
 * Keeps a per-frame snapshot of the world's drawable state in one bump-allocated arena, so that
 * drawing can read copies while the live records change. SAF_fn_vResetBuffer opens a frame with a
 * new generation and fresh tables, and SAF_fn_vStoreSafeData fills the arena. The getters then
 * give a reading thread the copies and other threads the live data. SAF_fn_vWriteBackAfterDraw
 * returns what drawing changed and must run before SAF_fn_vEndDraw, which clears the handles it
 * looks copies up by. An object, view or world that does not fit is left out whole.
 */
#include "engine/game/objects/detail/SAF_FrameBuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/SAF_MaterialChanges.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/foundation/records/world/WOR_Record.h"

// Null until SAF_fn_vCreateBuffer and again after SAF_fn_vDestroyBuffer; in that state SafReserve
// and SAF_fn_pvHandleAddress answer null, so stores and lookups come out empty.
SAF_st_Buffer* SAF_g_pstBuffer = nullptr;
// Names the world copy by handle rather than by pointer, so a copy from an earlier generation
// resolves to null instead of to reused arena bytes.
uint32_t SAF_g_ulWorldCopyHandle = SAF_k_NoEntry;
// Highest marks over the whole run; they sit outside the buffer record so that they survive
// SAF_fn_vDestroyBuffer.
SAF_st_RunStatistics SAF_g_stRunStatistics = {};

namespace {

// Copies that hold pointers must lie on pointer boundaries in a 64-bit
// build, so the arena hands out multiples of 8.
constexpr uint32_t SafAlign = 8;
// A view's render-flag bit 2: a request that the next drawing of the view
// sees once (GFX_fn_vSetViewDrawFlags sets it).
constexpr uint32_t SafViewOneShotRequest = 0x4u;
// Flag-word bit 30 of the parameter sets of a copied post-process block.
constexpr uint32_t SafPostProcessCopyFlag = 0x40000000u;

// A handle and the arena cursor share one packed form: the byte offset in the low bits and the
// frame's generation above it. Adding a small byte count to a handle therefore moves its offset,
// as long as the sum stays inside the arena.
uint32_t SafOffset(uint32_t handle) { return handle & SAF_k_EntryOffsetMask; }
uint32_t SafGeneration(uint32_t handle) { return handle & SAF_k_GenerationMask; }

// Reserves bytes at the cursor (raised to the alignment); null, nothing
// moved, when they do not fit the arena.
void* SafReserve(uint32_t bytes, uint32_t* handle = nullptr) {
    // The request is rounded up to a multiple of 8, for example 20 bytes become (20 + 7) & ~7 =
    // 24. Because each reservation goes through here, the offset stays a multiple of 8 from one
    // call to the next.
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b || !b->stArena.m_pucBase) return nullptr;
    const uint32_t raised = (bytes + SafAlign - 1) & ~(SafAlign - 1);
    const uint32_t offset = SafOffset(b->stArena.m_ulPacked);
    // The cursor stays below 1 MiB: an offset of 1 MiB would wrap its 20
    // bits to 0, so the arena's last bytes are never handed out.
    if (raised >= SAF_k_ArenaBytes - offset) return nullptr;
    // The handle is the cursor before the advance, so it names the first byte of this block and
    // carries the current generation.
    if (handle) *handle = b->stArena.m_ulPacked;
    void* at = GFX_fn_pvPackedOffsetAddress(b->stArena.m_ulPacked, &b->stArena);
    GFX_fn_vAdvanceBufferOffset(&b->stArena, raised);
    return at;
}

// Pads the cursor so that the next reservation lies on a 16-byte address.
bool SafAlign16() {
    // Needs an existing buffer, which its caller has ensured by reserving just before.
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    const uintptr_t at = reinterpret_cast<uintptr_t>(GFX_fn_pvPackedOffsetAddress(b->stArena.m_ulPacked, &b->stArena));
    // An address ending in 8 gives (16 - 8) & 15 = 8 bytes of padding; one ending in 0 gives 16 &
    // 15 = 0 and reserves nothing.
    const uint32_t pad = static_cast<uint32_t>((16 - (at & 15)) & 15);
    return pad == 0 || SafReserve(pad) != nullptr;
}

// Returns null when the arena is full, with nothing copied. With a byte count of 0 the source is
// not read, so it may be null.
void* SafCopy(uint32_t bytes, const void* source) {
    void* at = SafReserve(bytes);
    if (at && bytes) std::memcpy(at, source, bytes);
    return at;
}

// Reports the first overflow of a frame and stays silent for the rest; SAF_fn_vResetBuffer clears
// the flag. Without this, a full arena would log one line for each refused object.
void SafReportOverflow(const char* what) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b || b->ucOverflowReported) return;
    b->ucOverflowReported = 1;
    DBG_fn_vError("Safe data: %s does not fit this frame's snapshot and is left out of its drawing\n", what);
}

// The copy of a light by slot id, from the frame's light table.
LIG_st_Light* SafLightCopyById(uint16_t id) {
    // Slots at or above ulCount have not been written this frame and may hold leftover bytes,
    // hence the range test. A slot's handle points at the light itself, past its entry header, so
    // the bounds check uses the size of the light alone.
    const SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b || !b->stLights.pulSlots || id >= b->stLights.ulCount) return nullptr;
    return static_cast<LIG_st_Light*>(SAF_fn_pvHandleAddress(b->stLights.pulSlots[id], sizeof(LIG_st_Light)));
}

// Goes by the pointers alone; callers test the identity bit for the effect set themselves.
GFX_st_EffectSet* SafLiveEffectSet(const OBJ_cl_GameObject* o) {
    return o->m_pstExtended ? o->m_pstExtended->pstEffectSet : nullptr;
}

// The parts of an object's entry from its identity and what it holds.
uint16_t SafParts(const OBJ_cl_GameObject* o) {
    // The matrix part is unconditional, since SafFillMatrix writes one for each entry. A light
    // stops there: its copy is recognised by the entry's tag, not by a part bit.
    uint16_t parts = SAF_k_PartMatrix;
    if (o->m_ulIdentity & OBJ_k_Id_Light) return parts;
    if ((o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume) parts |= SAF_k_PartBox;
    if ((o->m_ulIdentity & OBJ_k_Id_Visual) && o->m_pstVisual) parts |= SAF_k_PartVisual;
    if ((o->m_ulIdentity & OBJ_k_Id_EffectSet) && SafLiveEffectSet(o)) {
        parts |= SAF_k_PartEffectSet;
        // Records the restart flag as it stood at the store, so that SAF_fn_vWriteBackObject can
        // later tell a change made by drawing from one made on the live set.
        if (SafLiveEffectSet(o)->m_ulFlags & GFX_k_FxRestarted) parts |= SAF_k_PartFxRestarted;
    }
    return parts;
}

// The transform is an untyped pointer whose meaning comes from the identity bits: a full matrix,
// or just a position. A position becomes an identity matrix with that translation, so readers of
// an entry find a complete matrix in both cases, and an object without a transform gets plain
// identity.
void SafFillMatrix(SAF_st_Entry* e, OBJ_cl_GameObject* o) {
    e->stMatrix = MATH_g_stIdentityMatrix;
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) e->stMatrix = *OBJ_fn_pstMatrix(o);
    else if (o->m_ulIdentity & OBJ_k_Id_Position) e->stMatrix.T = *OBJ_fn_pstPositionVector(o);
}

// The visual's light list, compacted to the lights that have a copy.
bool SafCopyVisualLights(GFX_st_Visual* copy) {
    if (copy->m_ucLightCount == 0) return true;
    if (!copy->m_pstLights) {
        copy->m_ucLightCount = 0;
        return true;
    }
    // Copies the whole list first and then compacts it in place. Since kept never passes i, no
    // unread element is overwritten: with lights A, B, C and no copy of B, A stays at 0, C moves
    // to 1 and the count becomes 2.
    auto* lights = static_cast<GFX_st_VisualLight*>(
        SafCopy(copy->m_ucLightCount * uint32_t(sizeof(GFX_st_VisualLight)), copy->m_pstLights));
    if (!lights) return false;
    uint8_t kept = 0;
    uint32_t signature = 0;
    for (uint8_t i = 0; i < copy->m_ucLightCount; ++i) {
        const LIG_st_Light* live = lights[i].pstLight;
        LIG_st_Light* lightCopy = live ? SafLightCopyById(live->m_uwSlotId) : nullptr;
        if (!lightCopy) continue;
        lights[kept].pstLight = lightCopy;
        if (kept != i) lights[kept].fSquaredDistance = lights[i].fSquaredDistance;
        ++kept;
        // The signature is rebuilt from the addresses of the copies, since the one copied from the
        // live visual belongs to the live list. XOR makes it independent of the order of the
        // lights.
        signature ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lightCopy));
    }
    copy->m_pstLights = lights;
    copy->m_ucLightCount = kept;
    // The capacity shrinks to the kept count, because what follows the list in the arena belongs
    // to later reservations.
    copy->m_ucLightCapacity = kept;
    copy->m_ulLightSignature = signature;
    return true;
}

// Gives the visual copy its own instance record and its own bone, element, entry and fade arrays.
// A false return may leave some of them already reserved; the caller rewinds the cursor to the
// start of the object, which drops them together.
bool SafCopyInstance(GFX_st_Visual* copy, const GFX_st_Visual* live) {
    if (!(live->m_ulFlags & GFX_k_VisualInstance) || !live->m_pstInstance) {
        // Pointer and flag are cleared together, so the copy never claims an instance it lacks or
        // names a live one it does not claim.
        copy->m_pstInstance = nullptr;
        copy->m_ulFlags &= ~GFX_k_VisualInstance;
        return true;
    }
    auto* r = static_cast<GFX_st_VisualInstance*>(SafCopy(sizeof(GFX_st_VisualInstance), live->m_pstInstance));
    if (!r) return false;
    copy->m_pstInstance = r;
    copy->m_ulFlags |= GFX_k_VisualInstance;
    if (r->m_pstBones && r->m_ucBoneCount) {
        // The bone matrices must start on a 16-byte address, while the arena by itself keeps to
        // steps of 8.
        if (!SafAlign16()) return false;
        // The record was copied whole, so m_pstBones still names the live array when it is passed
        // as the source; the assignment then redirects it. The arrays below follow the same
        // pattern.
        r->m_pstBones = static_cast<MATH_st_Matrix*>(SafCopy(r->m_ucBoneCount * uint32_t(sizeof(MATH_st_Matrix)), r->m_pstBones));
        if (!r->m_pstBones) return false;
        const GRO_st_Skeleton* skeleton = live->m_pstModel ? live->m_pstModel->m_pstSkeleton : nullptr;
        // Runs after the bone pointer has been redirected, so matrices written through it land in
        // the copy and the live instance keeps its own. Bones already in skinning form are
        // skipped.
        if (!(r->m_ulFlags & GFX_k_InstanceSkinningForm) && skeleton) GFX_fn_vInitInstanceBoneMatrices(r, skeleton);
    }
    if (r->m_pstElementMatrices && r->m_ucElementCount) {
        r->m_pstElementMatrices = static_cast<MATH_st_Matrix*>(
            SafCopy(r->m_ucElementCount * uint32_t(sizeof(MATH_st_Matrix)), r->m_pstElementMatrices));
        if (!r->m_pstElementMatrices) return false;
    }
    if (r->m_pstEntries && r->m_ucEntriesUsed) {
        r->m_pstEntries = static_cast<GFX_st_InstanceEntry*>(
            SafCopy(r->m_ucEntriesUsed * uint32_t(sizeof(GFX_st_InstanceEntry)), r->m_pstEntries));
        if (!r->m_pstEntries) return false;
        // Just the used entries were copied, so the live capacity would promise room that the
        // arena block does not have.
        r->m_ucEntryCapacity = r->m_ucEntriesUsed;
    }
    if (r->m_pstFades && r->m_ucElementCount) {
        r->m_pstFades = static_cast<GFX_st_InstanceFade*>(
            SafCopy(r->m_ucElementCount * uint32_t(sizeof(GFX_st_InstanceFade)), r->m_pstFades));
        if (!r->m_pstFades) return false;
    }
    return true;
}

// Turns a raw copy of the visual into one that draws from the snapshot. Its transform and bounding
// volume point into the same entry, so the entry's matrix and box must be filled before drawing
// uses it.
bool SafCopyVisual(GFX_st_Visual* copy, const GFX_st_Visual* live, SAF_st_Entry* e) {
    std::memcpy(static_cast<void*>(copy), live, sizeof(GFX_st_Visual));
    // The transform now names the entry's full matrix, even when the live visual had a bare
    // position, so the position-only flag would make readers misread it.
    copy->m_ulFlags &= ~GFX_k_VisualPositionOnly;
    copy->m_pvTransform = &e->stMatrix;
    copy->m_pvBoundingVolume = (e->uwParts & SAF_k_PartBox) ? &e->stBox : nullptr;
    if (!SafCopyVisualLights(copy) || !SafCopyInstance(copy, live)) return false;
    if ((live->m_ulFlags & GFX_k_VisualExtra) && live->m_pstExtra) {
        copy->m_pstExtra = static_cast<GFX_st_VisualExtra*>(SafCopy(sizeof(GFX_st_VisualExtra), live->m_pstExtra));
        if (!copy->m_pstExtra) return false;
        copy->m_ulFlags |= GFX_k_VisualExtra;
    }
    return true;
}

// Copies the effect set and rebuilds its key list, whose elements are light pointers, with the
// copies of those lights. Lights without a copy this frame are dropped, which is why lights are
// stored before other objects.
bool SafCopyEffectSet(GFX_st_EffectSet* copy, const GFX_st_EffectSet* live, SAF_st_Entry* e) {
    std::memcpy(static_cast<void*>(copy), live, sizeof(GFX_st_EffectSet));
    copy->m_pvBoundingVolume = (e->uwParts & SAF_k_PartBox) ? &e->stBox : nullptr;
    const uint32_t count = live->m_stKeys.m_ulCount;
    // The list is emptied before anything can return, so neither an empty key list nor a failed
    // reservation leaves the copy pointing at the live array.
    copy->m_stKeys.m_ulCount = 0;
    copy->m_stKeys.m_ulCapacity = 0;
    copy->m_stKeys.m_pvData = nullptr;
    if (!count || !live->m_stKeys.m_pvData) return true;
    // Room is reserved for the full count, since how many lights have copies is known only after
    // the walk; the count and capacity below record the ones kept.
    auto* lights = static_cast<LIG_st_Light**>(SafReserve(count * uint32_t(sizeof(LIG_st_Light*))));
    if (!lights) return false;
    const auto* source = static_cast<LIG_st_Light* const*>(live->m_stKeys.m_pvData);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (LIG_st_Light* c = source[i] ? SafLightCopyById(source[i]->m_uwSlotId) : nullptr) lights[kept++] = c;
    copy->m_stKeys.m_pvData = lights;
    copy->m_stKeys.m_ulCount = kept;
    copy->m_stKeys.m_ulCapacity = kept;
    return true;
}

// Undoes a store that did not fit: the cursor goes back to where it began.
uint32_t SafRefuse(uint32_t start, const char* what) {
    // Restoring the packed cursor releases whatever was reserved since start, nested arrays
    // included. It is valid only while nothing outside that range names the dropped bytes, so
    // callers register an object, view or world after its last possible failure.
    SAF_g_pstBuffer->stArena.m_ulPacked = start;
    SafReportOverflow(what);
    return SAF_k_NoEntry;
}

// Typed view of an untyped array base, without a bounds check: the index must be below the array's
// count.
template <class T>
T* SafArrayAt(const BAS_st_ArrayBase& a, uint32_t i) {
    return static_cast<T*>(a.m_pvData) + i;
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------------
bool SAF_fn_bInitBuffer(SAF_st_Buffer* b) {
    // After this the light and object tables have capacities but no storage. They get it from the
    // arena in SAF_fn_vResetBuffer, and until then SAF_fn_ulStoreObject refuses its objects.
    std::memset(static_cast<void*>(b), 0, sizeof(*b));
    b->stArena.m_pucBase = static_cast<uint8_t*>(std::malloc(SAF_k_ArenaBytes));
    b->stCommands.pucData = static_cast<uint8_t*>(std::malloc(SAF_k_CommandBytes));
    b->stLights.ulCapacity = SAF_k_LightSlotCapacity;
    b->stObjects.ulCapacity = SAF_k_StoredObjectCapacity;
    b->stMaterialSlots.ulCapacity = SAF_k_MaterialSlotCapacity;
    b->stCommands.ulCapacity = SAF_k_CommandBytes;
    SAF_g_lThreadReadsSafeData = 0;
    if (b->stArena.m_pucBase && b->stCommands.pucData) return true;
    DBG_fn_vError("Safe data: the snapshot's blocks cannot be allocated; nothing will be stored for drawing\n");
    // One of the two blocks may have been allocated; freeing through the common path handles both,
    // since free accepts null.
    SAF_fn_vFreeBuffer(b);
    return false;
}

// Frees the two heap blocks but not the record, which belongs to the caller. The light and object
// tables live inside the arena, so they are just cleared and must not be freed on their own.
void SAF_fn_vFreeBuffer(SAF_st_Buffer* b) {
    std::free(b->stArena.m_pucBase);
    std::free(b->stCommands.pucData);
    b->stArena.m_pucBase = nullptr;
    b->stCommands.pucData = nullptr;
    b->stCommands.ulCapacity = 0;
    b->stCommands.ulUsed = 0;
    b->stLights = {};
    b->stObjects = {};
}

// Does nothing when a buffer already exists, so a repeated call keeps the current snapshot.
void SAF_fn_vCreateBuffer() {
    if (SAF_g_pstBuffer) return;
    // The record lives beside its blocks on the C run-time heap: a heap
    // compaction never moves it, and the blocks stay reachable from it when
    // the engine heap is gone before the module's stop (an early exit).
    auto* b = static_cast<SAF_st_Buffer*>(std::calloc(1, sizeof(SAF_st_Buffer)));
    if (!b) {
        DBG_fn_vError("Safe data: the snapshot's record cannot be allocated; nothing will be stored for drawing\n");
        return;
    }
    // The record is published even if its blocks could not be allocated: its null arena base then
    // makes the stores refuse and the handle lookups return null.
    SAF_fn_bInitBuffer(b);
    SAF_g_pstBuffer = b;
    SAF_g_ulWorldCopyHandle = SAF_k_NoEntry;
}

// Pending commands and material changes are discarded and the memory hold is ended while the
// record still exists; the blocks and the record go afterwards. A second call finds null and
// returns.
void SAF_fn_vDestroyBuffer() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    SAF_fn_vDiscardPendingCommands();
    SAF_fn_vDiscardMaterialSlotChanges();
    MEM_fn_vEndHold();
    SAF_fn_vFreeBuffer(b);
    SAF_g_pstBuffer = nullptr;
    SAF_g_ulWorldCopyHandle = SAF_k_NoEntry;
    std::free(b);
}

// Updates the pointers that the queued commands and material slot changes hold into the engine
// heap. The arena's own contents are not visited.
void SAF_fn_vRelocateBuffer() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    SAF_fn_vRelocateCommands(&b->stCommands);
    for (uint32_t i = 0; i < b->stMaterialSlots.ulCount; ++i) {
        SAF_st_MaterialSlotChange& c = b->stMaterialSlots.astChanges[i];
        MEM_fn_vRelocate(c.poObject);
        // The material pointer is relocated before the material itself, so the next call is given
        // the pointer after its update.
        MEM_fn_vRelocate(c.pstMaterial);
        MAT_fn_vRelocateMaterial(c.pstMaterial);
    }
}

// ---- Reading ------------------------------------------------------------------------------
void* SAF_fn_pvHandleAddress(uint32_t h, uint32_t bytes) {
    // Resolves a handle for reading the given number of bytes, or returns null when it is empty,
    // comes from another generation or reaches past the cursor. Checking against the cursor also
    // rejects a handle whose store was rewound, as long as nothing has been stored there since.
    const SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (h == SAF_k_NoEntry || !b || !b->stArena.m_pucBase) return nullptr;
    const uint32_t cursor = b->stArena.m_ulPacked;
    if (SafGeneration(h) != SafGeneration(cursor)) return nullptr;   // a handle of an earlier frame
    const uint32_t offset = SafOffset(h), end = SafOffset(cursor);
    // Testing bytes > end first keeps end - bytes from wrapping. With the cursor at offset 1024
    // and 256 bytes wanted, the highest offset accepted is 768.
    if (bytes > end || offset > end - bytes) return nullptr;
    return b->stArena.m_pucBase + offset;
}

// The object must not be null. Its handle may be from an earlier frame; the generation test then
// yields null, as for an object not stored.
SAF_st_Entry* SAF_fn_pstGetObjectEntry(const OBJ_cl_GameObject* o) {
    return static_cast<SAF_st_Entry*>(SAF_fn_pvHandleAddress(o->m_ulSafeDataEntry, sizeof(SAF_st_Entry)));
}

LIG_st_Light* SAF_fn_pstGetLightCopy(const LIG_st_Light* l) { return l ? SafLightCopyById(l->m_uwSlotId) : nullptr; }

// Gives null to a thread that does not read the snapshot, so a caller can tell that it should use
// the live world.
WOR_cl_World* SAF_fn_poGetWorldCopy() {
    if (!SAF_fn_bThreadReadsSafeData()) return nullptr;
    return static_cast<WOR_cl_World*>(SAF_fn_pvHandleAddress(SAF_g_ulWorldCopyHandle, sizeof(WOR_cl_World)));
}

// The visual, when present, lies directly behind the entry header. The tag test matters because a
// light entry holds a light at that same place.
GFX_st_Visual* SAF_fn_pstEntryVisual(SAF_st_Entry* e) {
    if (!e || e->uwTag != SAF_k_TagObject || !(e->uwParts & SAF_k_PartVisual)) return nullptr;
    return reinterpret_cast<GFX_st_Visual*>(e + 1);
}

// The effect set follows the visual if there is one and the header if not. This order must match
// the sizes summed up in SAF_fn_ulStoreObject.
GFX_st_EffectSet* SAF_fn_pstEntryEffectSet(SAF_st_Entry* e) {
    if (!e || e->uwTag != SAF_k_TagObject || !(e->uwParts & SAF_k_PartEffectSet)) return nullptr;
    uint8_t* at = reinterpret_cast<uint8_t*>(e + 1);
    if (e->uwParts & SAF_k_PartVisual) at += sizeof(GFX_st_Visual);
    return reinterpret_cast<GFX_st_EffectSet*>(at);
}

namespace {
// The one switch between copy and live data for the getters below: null means the caller reads the
// live object, either because this thread does not use the snapshot or because the object has no
// entry this frame.
SAF_st_Entry* SafReaderEntry(const OBJ_cl_GameObject* o) {
    return SAF_fn_bThreadReadsSafeData() ? SAF_fn_pstGetObjectEntry(o) : nullptr;
}
}  // namespace

// The two sides differ for an object that has just a position: its entry still offers a full
// matrix, while the live path returns null.
MATH_st_Matrix* SAF_fn_pstGetObjectMatrix(OBJ_cl_GameObject* o) {
    if (SAF_st_Entry* e = SafReaderEntry(o)) return &e->stMatrix;
    return (o->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(o) : nullptr;
}

MATH_st_Vector* SAF_fn_pstGetObjectPosition(OBJ_cl_GameObject* o) {
    if (SAF_st_Entry* e = SafReaderEntry(o)) return &e->stMatrix.T;
    if (!o->m_pvTransform) return nullptr;
    // Without the matrix bit the transform is taken to be a bare position vector.
    return (o->m_ulIdentity & OBJ_k_Id_Matrix) ? &OBJ_fn_pstMatrix(o)->T : OBJ_fn_pstPositionVector(o);
}

GEO_st_Box* SAF_fn_pstGetObjectBox(OBJ_cl_GameObject* o) {
    // An entry without a box answers null rather than falling back to the live box, so a reading
    // thread does not mix snapshot and live state for one object.
    if (SAF_st_Entry* e = SafReaderEntry(o)) return (e->uwParts & SAF_k_PartBox) ? &e->stBox : nullptr;
    if (!(o->m_ulIdentity & OBJ_k_Id_WorldBox) || !o->m_pstBoundingVolume) return nullptr;
    return &o->m_pstBoundingVolume->stWorldBox;
}

GFX_st_Visual* SAF_fn_pstGetObjectVisual(OBJ_cl_GameObject* o) {
    if (SAF_st_Entry* e = SafReaderEntry(o)) return SAF_fn_pstEntryVisual(e);
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

// Unlike SAF_fn_pstGetObjectVisual, this does not ask which thread is calling and never returns
// the live visual; null, also for a null object, means there is no copy.
GFX_st_Visual* SAF_fn_pstGetObjectVisualCopy(OBJ_cl_GameObject* o) {
    SAF_st_Entry* e = o ? SAF_fn_pstGetObjectEntry(o) : nullptr;
    return e ? SAF_fn_pstEntryVisual(e) : nullptr;
}

GFX_st_EffectSet* SAF_fn_pstGetObjectEffectSet(OBJ_cl_GameObject* o) {
    if (SAF_st_Entry* e = SafReaderEntry(o)) return SAF_fn_pstEntryEffectSet(e);
    return (o->m_ulIdentity & OBJ_k_Id_EffectSet) ? SafLiveEffectSet(o) : nullptr;
}

// ---- Storing ------------------------------------------------------------------------------
void* SAF_fn_pvCopyArray(uint32_t ulBytes, const void* pvSource) { return SafCopy(ulBytes, pvSource); }

// Raw arena space for the renderer's light table. The contents are not cleared, and on a full
// arena the result is null and the handle is left unwritten.
void* SAF_fn_pvReserve(uint32_t ulBytes, uint32_t* pulHandle) {
    void* at = SafReserve(ulBytes, pulHandle);
    if (!at) SafReportOverflow("the renderer's light table");
    return at;
}

// Builds one entry: header, then either a light or an optional visual and effect set, reserved as
// a single block so that the accessors can find the parts by size alone. The handle is returned
// but not written to the object; SAF_fn_bStoreObjectOnce does that. On any refusal the arena is as
// it was before the call.
uint32_t SAF_fn_ulStoreObject(OBJ_cl_GameObject* o) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!o || !b || !b->stArena.m_pucBase) return SAF_k_NoEntry;
    // These refusals come before any reservation, so passing the current cursor rewinds nothing
    // and merely reports.
    if (!b->stObjects.ppoObjects || b->stObjects.ulCount >= b->stObjects.ulCapacity)
        return SafRefuse(b->stArena.m_ulPacked, "an object beyond the 2048 stored objects");
    const bool isLight = (o->m_ulIdentity & OBJ_k_Id_Light) != 0;
    LIG_st_Light* light = isLight && o->m_pstExtended ? o->m_pstExtended->pstLight : nullptr;
    if (isLight && (!light || light->m_uwSlotId >= SAF_k_LightSlotCapacity || !b->stLights.pulSlots))
        return SafRefuse(b->stArena.m_ulPacked, "a light without a slot below 256");

    const uint16_t parts = SafParts(o);
    uint32_t bytes = sizeof(SAF_st_Entry);
    if (isLight) bytes += sizeof(LIG_st_Light);
    if (parts & SAF_k_PartVisual) bytes += sizeof(GFX_st_Visual);
    if (parts & SAF_k_PartEffectSet) bytes += sizeof(GFX_st_EffectSet);
    const uint32_t start = b->stArena.m_ulPacked;
    uint32_t handle = 0;
    auto* e = static_cast<SAF_st_Entry*>(SafReserve(bytes, &handle));
    if (!e) return SafRefuse(start, "an object");
    // Arena bytes still hold data of earlier frames; clearing the header keeps an unused box from
    // showing old values.
    std::memset(static_cast<void*>(e), 0, sizeof(SAF_st_Entry));
    e->uwTag = isLight ? SAF_k_TagLight : SAF_k_TagObject;
    e->uwParts = parts;
    SafFillMatrix(e, o);
    if (parts & SAF_k_PartBox) e->stBox = o->m_pstBoundingVolume->stWorldBox;

    if (isLight) {
        auto* copy = reinterpret_cast<LIG_st_Light*>(e + 1);
        std::memcpy(static_cast<void*>(copy), light, sizeof(LIG_st_Light));
        copy->m_pstMatrix = &e->stMatrix;
        const uint16_t id = light->m_uwSlotId;
        if (id >= b->stLights.ulCount) {
            // The table is not cleared at a reset, so slots skipped over are marked empty here.
            // With ulCount 3 and a light of id 5, slots 3 and 4 become SAF_k_NoEntry and ulCount
            // becomes 6.
            for (uint32_t i = b->stLights.ulCount; i < id; ++i) b->stLights.pulSlots[i] = SAF_k_NoEntry;
            b->stLights.ulCount = id + 1u;
        }
        // The stored handle is moved past the header to the light itself. Nothing after this line
        // can fail, so the table never names an entry that was rewound.
        b->stLights.pulSlots[id] = handle + uint32_t(sizeof(SAF_st_Entry));
    } else {
        if (parts & SAF_k_PartVisual) {
            // The nested arrays are reserved behind the entry. If one does not fit, the whole
            // object is dropped, since a half-redirected copy would still point at live arrays.
            if (!SafCopyVisual(SAF_fn_pstEntryVisual(e), o->m_pstVisual, e)) return SafRefuse(start, "an object");
        }
        if (parts & SAF_k_PartEffectSet) {
            if (!SafCopyEffectSet(SAF_fn_pstEntryEffectSet(e), SafLiveEffectSet(o), e)) return SafRefuse(start, "an object");
        }
    }
    // Registered last, so the list that the write-back and SAF_fn_vEndDraw walk holds just the
    // objects whose store succeeded.
    b->stObjects.ppoObjects[b->stObjects.ulCount++] = o;
    return handle;
}

// Makes storing idempotent within a frame: an object found in several lists gets one entry, and
// later calls return true at once. An object that was refused is tried again at the next call.
bool SAF_fn_bStoreObjectOnce(OBJ_cl_GameObject* o) {
    if (SAF_fn_pstGetObjectEntry(o)) return true;
    o->m_ulSafeDataEntry = SAF_fn_ulStoreObject(o);
    return o->m_ulSafeDataEntry != SAF_k_NoEntry;
}

namespace {
// A stored view: the view, its camera, the camera's matrix and the view's
// post-process block, each redirected to the next.
struct SafViewEntry {
    uint16_t uwTag;
    uint16_t uwParts;
    GFX_st_View stView;
    GFX_st_Camera stCamera;
    MATH_st_Matrix stCameraMatrix;
    GFX_st_PostProcessBlock stPostProcess;
};
}  // namespace

uint32_t SAF_fn_ulStoreView(GFX_st_View* view) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!view || !b) return SAF_k_NoEntry;
    // Remembered before the reservation so that a refusal can return the cursor to it.
    const uint32_t start = b->stArena.m_ulPacked;
    uint32_t handle = 0;
    auto* e = static_cast<SafViewEntry*>(SafReserve(sizeof(SafViewEntry), &handle));
    if (!e) return SafRefuse(start, "a view");
    e->uwTag = SAF_k_TagView;
    e->uwParts = 0;
    std::memcpy(static_cast<void*>(&e->stView), view, sizeof(GFX_st_View));
    GFX_st_View* copy = &e->stView;
    // A request carried by bit 2 is seen once, by this frame's copy.
    view->m_ulRenderFlags &= ~SafViewOneShotRequest;
    if (const GFX_st_Camera* camera = view->m_pstCamera) {
        // The copy refers to the camera copy; the live camera's count is
        // not touched.
        std::memcpy(static_cast<void*>(&e->stCamera), camera, sizeof(GFX_st_Camera));
        e->stCamera.m_uwReferenceCount = 1;
        // Whichever source the live camera uses, its own matrix or one it points to, the copy ends
        // up with a non-null pointer to a private matrix.
        e->stCameraMatrix = camera->m_pstMatrix ? *camera->m_pstMatrix : camera->m_stMatrix;
        e->stCamera.m_pstMatrix = &e->stCameraMatrix;
        copy->m_pstCamera = &e->stCamera;
        // Pixel factor: 1 for an orthographic camera (or an empty height).
        const float height = float(copy->m_uwHeight) * copy->m_fHeight * 0.5f;
        // For a view 720 high with m_fHeight 1.0, height is 360; a field of view of 1.571 radians
        // gives tan(0.393) / 360, about 0.00115.
        copy->m_fPixelScale = e->stCamera.m_ucOrthographic || height <= 0.0f
                                  ? 1.0f
                                  : std::tan(0.25f * e->stCamera.m_fFieldOfView) / height;
    }
    if (view->m_pstPostProcess) {
        GFX_st_PostProcessBlock* block = &e->stPostProcess;
        std::memcpy(static_cast<void*>(block), view->m_pstPostProcess, sizeof(GFX_st_PostProcessBlock));
        // Marked as a copy: its entry lists are still the live block's, and
        // what reads it must never release or free them.
        for (GFX_st_PostProcessParams* set :
             {&block->m_stCurrent, &block->m_stSource, &block->m_stTarget, &block->m_stFadeOut, &block->m_stNeutral})
            set->m_ulFlags |= SafPostProcessCopyFlag;
        block->m_ucSafeCopy = 1;
        copy->m_pstPostProcess = block;
    }
    // Lets code that holds the live view reach this frame's copy; it points into the arena and is
    // overwritten by the next store of the view.
    view->m_pstSafeCopy = copy;
    // The handle names the view inside the entry, not the entry's header, so callers resolve it
    // with the size of a view.
    return handle + uint32_t(offsetof(SafViewEntry, stView));
}

// Copies the world record and gives it its own environment holder and environment. The other
// pointers stay live here; SAF_fn_vStoreSafeData redirects the viewports, light objects and draw
// commands afterwards.
uint32_t SAF_fn_ulStoreWorld(WOR_cl_World* w) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!w || !b) return SAF_k_NoEntry;
    const uint32_t start = b->stArena.m_ulPacked;
    uint32_t handle = 0;
    auto* copy = static_cast<WOR_cl_World*>(SafReserve(sizeof(WOR_cl_World), &handle));
    if (!copy) return SafRefuse(start, "the world");
    std::memcpy(static_cast<void*>(copy), w, sizeof(WOR_cl_World));
    if (WOR_st_EnvironmentHolder* holder = w->m_stSettings.pstCurrentHolder) {
        auto* h = static_cast<WOR_st_EnvironmentHolder*>(SafCopy(sizeof(WOR_st_EnvironmentHolder), holder));
        if (!h) return SafRefuse(start, "the world");
        if (holder->m_pstEnvironment) {
            h->m_pstEnvironment = static_cast<GDRV_st_Environment*>(SafCopy(sizeof(GDRV_st_Environment), holder->m_pstEnvironment));
            if (!h->m_pstEnvironment) return SafRefuse(start, "the world");
        }
        copy->m_stSettings.pstCurrentHolder = h;
    }
    return handle;
}

namespace {
// Every layer batch of every vegetation field gets, in its draw-time list,
// the copies of its lights that have one, in order; its own list stays.
void SafStoreVegetationLights(const VGT_st_FieldSet* set) {
    // Looks lights up by their copies, so the frame's lights must already be stored. It writes
    // into the live batches, whose draw-time list then points into the arena.
    if (!set) return;
    for (uint32_t f = 0; f < set->m_stFields.m_ulCount; ++f) {
        const VGT_st_Field* field = *BAS_fn_pGetElement(&set->m_stFields, f);
        GRO_st_VegetationObject* graphic = field ? field->m_pstGraphicObject : nullptr;
        if (!graphic) continue;
        for (uint32_t i = 0; i < graphic->m_stBatches.m_ulCount; ++i) {
            GRO_st_VegetationBatch* element = *BAS_fn_pGetElement(&graphic->m_stBatches, i);
            if (!element) continue;
            const uint32_t n = element->m_stLights.m_ulCount;
            const bool fits = n < SAF_k_ArenaBytes / uint32_t(sizeof(LIG_st_Light*));   // no wrap of the byte count
            auto* list = n && fits ? static_cast<LIG_st_Light**>(SafReserve(n * uint32_t(sizeof(LIG_st_Light*)))) : nullptr;
            if (n && !list) SafReportOverflow("a vegetation layer's lights");
            uint32_t kept = 0;
            for (uint32_t k = 0; list && k < n; ++k)
                if (LIG_st_Light* copy = SAF_fn_pstGetLightCopy(*BAS_fn_pGetElement(&element->m_stLights, k)))
                    list[kept++] = copy;
            // Written even when there are no lights or no room, so a batch does not keep a list
            // from an earlier frame.
            element->m_ppstDrawLights = list;
            element->m_ulDrawLightCount = kept;
        }
    }
}
}  // namespace

void SAF_fn_vStoreSafeData(WOR_cl_World* w) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b || !w) return;
    // The copies are shallow: the models, arrays, components and device
    // objects they name stay the live records'. What any task frees from
    // now on waits until the drawing of this snapshot is over.
    MEM_fn_vBeginHold();
    // 1. Lights first, so that the light table is complete before any light
    // list is rebuilt; then the visible sections 0, 2 and 1.
    const WOR_st_Buckets& cat = w->m_stCategoryBuckets;
    // Null when the bucket block is missing, which makes the count below 0 and skips both light
    // passes.
    OBJ_cl_GameObject* const* lights = cat.ppoBlock ? cat.ppoBlock + cat.aulStart[WOR_k_CatLights] : nullptr;
    const uint32_t lightCount = lights ? cat.aulCount[WOR_k_CatLights] : 0;
    for (uint32_t i = 0; i < lightCount; ++i)
        if (lights[i]) SAF_fn_bStoreObjectOnce(lights[i]);
    const WOR_st_Buckets& vis = w->m_stVisibleBuckets;
    if (vis.ppoBlock) {
        for (uint32_t section : {WOR_k_VisVisuals, WOR_k_VisParticles, WOR_k_VisEffects}) {
            OBJ_cl_GameObject* const* objects = vis.ppoBlock + vis.aulStart[section];
            for (uint32_t i = 0; i < vis.aulCount[section]; ++i)
                if (objects[i]) SAF_fn_bStoreObjectOnce(objects[i]);
        }
    }
    // 2. The lit-object lists of the lights that keep them, on the copies: a
    // lit object without a copy is stored now.
    for (uint32_t i = 0; i < lightCount; ++i) {
        OBJ_cl_GameObject* lo = lights[i];
        SAF_st_Entry* e = lo ? SAF_fn_pstGetObjectEntry(lo) : nullptr;
        if (!e || e->uwTag != SAF_k_TagLight) continue;
        auto* copy = reinterpret_cast<LIG_st_Light*>(e + 1);
        if (!(copy->m_uwFlags & LIG_k_FlagKeepsObjects)) continue;
        const uint32_t n = copy->m_stVisuals.m_ulCount;
        // The two lists run in parallel: visual k belongs to partner k. With 5 visuals and 3
        // partners, the first 3 visuals are replaced by copies and the last 2 are set to null,
        // because they have no object to find a copy through.
        const uint32_t partners = copy->m_stPartners.m_ulCount < n ? copy->m_stPartners.m_ulCount : n;
        void** visuals = n ? static_cast<void**>(SafCopy(n * uint32_t(sizeof(void*)), copy->m_stVisuals.m_pvData)) : nullptr;
        void** objects = partners ? static_cast<void**>(SafCopy(partners * uint32_t(sizeof(void*)), copy->m_stPartners.m_pvData)) : nullptr;
        if ((n && !visuals) || (partners && !objects)) {
            // No room for the lists: the copy lights nothing rather than
            // pointing at live records.
            copy->m_stVisuals = {};
            copy->m_stPartners = {};
            SafReportOverflow("a light's list of lit objects");
            continue;
        }
        copy->m_stVisuals.m_pvData = visuals;
        copy->m_stVisuals.m_ulCapacity = n;
        copy->m_stPartners.m_pvData = objects;
        copy->m_stPartners.m_ulCapacity = partners;
        copy->m_stPartners.m_ulCount = partners;
        for (uint32_t k = 0; k < partners; ++k) {
            auto* object = static_cast<OBJ_cl_GameObject*>(objects[k]);
            if (!object) continue;
            // May append entries to the arena, which does not disturb the lists reserved above:
            // the arena does not move, and a refused object rewinds to its own start alone.
            SAF_fn_bStoreObjectOnce(object);
            GFX_st_Visual* vc = SAF_fn_pstEntryVisual(SAF_fn_pstGetObjectEntry(object));
            // If the object could not be stored or has no visual, the slot becomes null rather
            // than keeping the live visual.
            visuals[k] = vc ? static_cast<void*>(vc) : nullptr;
        }
        for (uint32_t k = partners; k < n; ++k) visuals[k] = nullptr;
    }
    // 3. The renderer's light table as drawing will read it.
    LIG_fn_vSnapshotLightTable();
    // 4. The vegetation layers' lights, as copies.
    SafStoreVegetationLights(w->m_pstVegetationSet);
    // 5. The world, with its environment.
    SAF_g_ulWorldCopyHandle = SAF_fn_ulStoreWorld(w);
    // 6. The rendering layer's shared parameters and the shell displacement.
    GFX_fn_vStoreSharedParams();
    GFX_fn_vStoreShellDisplacement();
    auto* wc = static_cast<WOR_cl_World*>(SAF_fn_pvHandleAddress(SAF_g_ulWorldCopyHandle, sizeof(WOR_cl_World)));
    // With no world copy there is nothing to hang the remaining lists on, and
    // SAF_fn_poGetWorldCopy gives null this frame.
    if (!wc) return;
    // 7. The viewports, each view stored and its copy in the pair.
    const uint32_t viewports = w->mst_Viewports.m_ulCount;
    auto* pairs = viewports ? static_cast<WOR_st_ViewportEntry*>(SafCopy(viewports * uint32_t(sizeof(WOR_st_ViewportEntry)),
                                                                         w->mst_Viewports.m_pvData))
                            : nullptr;
    if (viewports && !pairs) {
        wc->mst_Viewports = {};
    } else {
        // The count needs no update, since the world record was copied whole and already carries
        // it.
        wc->mst_Viewports.m_pvData = pairs;
        wc->mst_Viewports.m_ulCapacity = viewports;
        for (uint32_t i = 0; i < viewports; ++i) {
            if (!pairs[i].pstView) continue;
            // A view that does not fit gives SAF_k_NoEntry, which resolves to null, so its pair
            // has no view instead of the live one.
            pairs[i].pstView = static_cast<GFX_st_View*>(
                SAF_fn_pvHandleAddress(SAF_fn_ulStoreView(pairs[i].pstView), sizeof(GFX_st_View)));
        }
    }
    // The light objects drawing walks, as a list of its own: a restart may
    // rebuild the live list after the store and free the array it shares.
    const uint32_t litCount = w->m_stLightObjects.m_ulCount;
    auto* lit = litCount ? static_cast<OBJ_cl_GameObject**>(SafCopy(litCount * uint32_t(sizeof(OBJ_cl_GameObject*)),
                                                                 w->m_stLightObjects.m_pvData))
                       : nullptr;
    // The list is private but its elements are still live object pointers; a reader reaches each
    // copy through the object's handle. When the list does not fit, the copy has no light objects.
    wc->m_stLightObjects.m_pvData = lit;
    wc->m_stLightObjects.m_ulCount = lit ? litCount : 0;
    wc->m_stLightObjects.m_ulCapacity = lit ? litCount : 0;
    // 8. The draw commands: each of a command's two view references that is
    // the view of a live viewport becomes its copy (the frame-end command
    // carries its view in both); a foreign view is kept.
    const uint32_t commands = w->m_stDrawCommands.m_ulCount;
    auto* dc = commands ? static_cast<GFX_st_DrawCommand*>(SafCopy(commands * uint32_t(sizeof(GFX_st_DrawCommand)),
                                                                  w->m_stDrawCommands.m_pvData))
                        : nullptr;
    if (commands && !dc) {
        // An empty command list takes the place of one that did not fit, so the world copy does
        // not refer to the live commands.
        wc->m_stDrawCommands = {};
        return;
    }
    wc->m_stDrawCommands.m_pvData = dc;
    wc->m_stDrawCommands.m_ulCapacity = commands;
    for (uint32_t c = 0; c < commands; ++c) {
        for (uint32_t a = 0; a < 2; ++a) {
            uintptr_t& reference = dc[c].aulArguments[a];
            const auto* view = reinterpret_cast<const GFX_st_View*>(reference);
            for (uint32_t i = 0; view && pairs && i < viewports; ++i) {
                // The comparison uses the live viewport list, because the views in pairs have
                // already been replaced by copies. If a command names the live view of viewport 1,
                // its reference becomes pairs[1].pstView.
                if (SafArrayAt<WOR_st_ViewportEntry>(w->mst_Viewports, i)->pstView != view) continue;
                reference = reinterpret_cast<uintptr_t>(pairs[i].pstView);
                break;
            }
        }
    }
}

// Starts a frame's snapshot. It must run before SAF_fn_vStoreSafeData, which needs the two tables
// reserved here, and after the last write-back, since the new generation makes the old handles
// unresolvable.
void SAF_fn_vResetBuffer() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    // Nothing reads the last snapshot any more, drawn or not.
    MEM_fn_vEndHold();
    // The generation counts up and wraps to 0 after SAF_k_GenerationCount - 1. A handle kept for
    // exactly that many resets would match again; SAF_fn_vEndDraw clears the stored objects'
    // handles before that.
    const uint32_t generation = ((SafGeneration(b->stArena.m_ulPacked) >> SAF_k_GenerationShift) + 1u) % SAF_k_GenerationCount;
    GFX_fn_vSetBufferOffset(&b->stArena, generation << SAF_k_GenerationShift);
    b->ulFrameStart = b->stArena.m_ulPacked;
    b->ucOverflowReported = 0;
    b->stLights.ulCount = 0;
    b->stLights.ulCapacity = SAF_k_LightSlotCapacity;
    // Both tables come from the arena itself, ahead of the frame's entries. With 256 slots of 4
    // bytes and 2048 pointers of 8 bytes they take 1024 + 16384 = 17408 bytes of it. Their
    // contents are not cleared; the counts of 0 say what is valid.
    b->stLights.pulSlots = static_cast<uint32_t*>(SafReserve(SAF_k_LightSlotCapacity * uint32_t(sizeof(uint32_t))));
    b->stObjects.ulCount = 0;
    b->stObjects.ulCapacity = SAF_k_StoredObjectCapacity;
    b->stObjects.ppoObjects = static_cast<OBJ_cl_GameObject**>(
        SafReserve(SAF_k_StoredObjectCapacity * uint32_t(sizeof(OBJ_cl_GameObject*))));
}

// Carries the results of drawing from an object's copy to the live object. Without a copy, or with
// bUseCopy false, it changes nothing, since drawing then worked on the live data.
void SAF_fn_vWriteBackObject(OBJ_cl_GameObject* o, bool bUseCopy) {
    SAF_st_Entry* e = bUseCopy ? SAF_fn_pstGetObjectEntry(o) : nullptr;
    if ((o->m_ulIdentity & OBJ_k_Id_Visual) && o->m_pstVisual) {
        const GFX_st_Visual* copy = e ? SAF_fn_pstEntryVisual(e) : nullptr;
        if (copy) GFX_fn_vCopyVisualDrawSettings(o->m_pstVisual, copy);
    }
    GFX_st_EffectSet* live = SafLiveEffectSet(o);
    if ((o->m_ulIdentity & OBJ_k_Id_EffectSet) && live) {
        const GFX_st_EffectSet* copy = e ? SAF_fn_pstEntryEffectSet(e) : nullptr;
        // Only a change the drawing made goes back: a restart the AI made
        // after the store is newer than the copy and stays.
        if (copy) {
            const uint32_t stored = (e->uwParts & SAF_k_PartFxRestarted) ? GFX_k_FxRestarted : 0u;
            const uint32_t drawn = copy->m_ulFlags & GFX_k_FxRestarted;
            // Stored set, cleared by drawing and still set live: the live flag is cleared. Stored
            // clear, set live since then and clear in the copy: drawn equals stored, so the newer
            // live flag stays.
            if (drawn != stored && (live->m_ulFlags & GFX_k_FxRestarted) == stored)
                live->m_ulFlags = (live->m_ulFlags & ~GFX_k_FxRestarted) | drawn;
        }
    }
}

// Must run while the object handles and the world copy still resolve, that is before
// SAF_fn_vEndDraw and the next reset. Objects come first, and then the drawn-viewport mask and the
// cameras, which need a world copy.
void SAF_fn_vWriteBackAfterDraw(WOR_cl_World* w) {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    const bool useCopy = SAF_fn_bThreadReadsSafeData();
    for (uint32_t i = 0; i < b->stObjects.ulCount; ++i) SAF_fn_vWriteBackObject(b->stObjects.ppoObjects[i], useCopy);
    const WOR_cl_World* wc = static_cast<WOR_cl_World*>(SAF_fn_pvHandleAddress(SAF_g_ulWorldCopyHandle, sizeof(WOR_cl_World)));
    if (!w || !wc || !useCopy) return;
    w->m_ulDrawnViewportMask = wc->m_ulDrawnViewportMask;
    const float k = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef : 1.0f;
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* live = SafArrayAt<WOR_st_ViewportEntry>(w->mst_Viewports, i)->pstView;
        // The copied viewport list may be empty when it did not fit, and a live list may have
        // grown since the store, so the index is checked against the copy's own count.
        GFX_st_View* copy = i < wc->mst_Viewports.m_ulCount ? SafArrayAt<WOR_st_ViewportEntry>(wc->mst_Viewports, i)->pstView : nullptr;
        if (!live || !copy) continue;
        // The viewport index sits in the upper four bits: a property byte of 0x35 means viewport
        // 3.
        const uint8_t index = live->m_ucProperty >> 4;
        bool registered = false;
        for (uint32_t r = 0; r < w->m_stRenderTargetViewports.m_ulCount && !registered; ++r)
            registered = SafArrayAt<WOR_st_RenderTargetViewport>(w->m_stRenderTargetViewports, r)->ucViewportIndex == index;
        // Cameras go back just for viewports listed as render-target viewports; for the others the
        // live camera stays as it is.
        if (registered) SAF_fn_vCarryBackCamera(live->m_pstCamera, copy->m_pstCamera, k);
    }
}

// Both cameras must be non-null. The far distance is scaled by k before it returns: with k 0.5,
// m_fFar 1000 and m_fFarLimit 800, far is 500, the limit becomes 500 and the live far plane 500.
void SAF_fn_vCarryBackCamera(GFX_st_Camera* live, const GFX_st_Camera* copy, float k) {
    const float far = k * copy->m_fFar;
    live->m_fFarLimit = far < copy->m_fFarLimit ? far : copy->m_fFarLimit;
    live->m_fNear = copy->m_fNear;
    // A scaled far plane that does not lie beyond the near plane would leave an empty depth range,
    // so 2100 is used instead: with near 600 and far 500 the live camera gets 2100.
    live->m_fFar = far > copy->m_fNear ? far : 2100.0f;
    // Writes into the matrix the live camera already points to, leaving the pointer itself alone,
    // since the copy's matrix lives in the arena and is gone after the next reset.
    if (live->m_pstMatrix && copy->m_pstMatrix && live->m_pstMatrix != copy->m_pstMatrix) *live->m_pstMatrix = *copy->m_pstMatrix;
    live->m_fFieldOfView = copy->m_fFieldOfView;
}

void SAF_fn_vEndDraw() {
    SAF_st_Buffer* b = SAF_g_pstBuffer;
    if (!b) return;
    // The drawing is over: what the frame's tasks freed since the store goes.
    MEM_fn_vEndHold();
    for (uint32_t i = 0; i < b->stObjects.ulCount; ++i) b->stObjects.ppoObjects[i]->m_ulSafeDataEntry = SAF_k_NoEntry;
    if (b->stObjects.ulCount > b->ulMostObjects) b->ulMostObjects = b->stObjects.ulCount;
    const uint32_t offset = SafOffset(b->stArena.m_ulPacked);
    // The offset includes the two tables and the padding but no refused stores, as those were
    // rewound. The peaks are kept in the record and then raised in the run's statistics, which
    // outlive it.
    if (offset > b->ulPeak) b->ulPeak = offset;
    SAF_st_RunStatistics& run = SAF_g_stRunStatistics;
    if (b->ulPeak > run.ulPeakBytes) run.ulPeakBytes = b->ulPeak;
    if (b->ulMostObjects > run.ulMostObjects) run.ulMostObjects = b->ulMostObjects;
}
