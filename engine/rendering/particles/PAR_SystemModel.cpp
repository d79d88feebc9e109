/*
 * Holds the shared description of a particle system from stored record to destruction: it sets
 * defaults, reads versioned data, compiles raw key tables into one packed curve block, links child
 * models into a tree, and frees or relocates the result. Reading fills the raw tables first, and
 * the finishing step then derives flags and curves from them, so the raw tables may be dropped
 * only after that. Materials, meshes and children are requested by key and may land in their
 * fields later, which is why decisions made during reading rest on keys, not pointers. Models are
 * reference counted, and a parent owns one reference to the child in a slot.
 */
#include "engine/rendering/particles/detail/PAR_SystemModel.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/DFX_DustLists.h"
#include "engine/rendering/particles/detail/PAR_SystemInstance.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// The enumerator's number is also the width passed to PAR_fn_vInitKeyTable, so it must stay equal
// to the count of value floats. The key's time is extra and not counted here.
enum ParsmForm : uint32_t { kParsmOne = 1, kParsmTwo = 2, kParsmThree = 3, kParsmFour = 4 };

struct ParsmSlotForm {
    uint32_t table;   // the raw table the curve is compiled from
    uint32_t form;    // value floats per key
};

// Curve -> raw table and form, in curve order.
constexpr ParsmSlotForm kParsmSlots[PAR_k_PackedSlotCount] = {
    {PAR_k_TableColourMin, kParsmFour},       {PAR_k_TableColourMax, kParsmFour},
    {PAR_k_TableSizeMin, kParsmTwo},          {PAR_k_TableSizeMax, kParsmTwo},
    {PAR_k_TableIntensityMin, kParsmOne},     {PAR_k_TableIntensityMax, kParsmOne},
    {PAR_k_TableAlphaMin, kParsmOne},         {PAR_k_TableAlphaMax, kParsmOne},
    {PAR_k_TableVelocityMin, kParsmThree},    {PAR_k_TableVelocityMax, kParsmThree},
    {PAR_k_TableAccelerationMin, kParsmThree}, {PAR_k_TableAccelerationMax, kParsmThree},
    {PAR_k_TableAxis, kParsmThree},           {PAR_k_TableFurtherVector, kParsmThree},
    {PAR_k_TableRotationMin, kParsmOne},      {PAR_k_TableRotationMax, kParsmOne},
};
// The order the curves are laid out in the block.
constexpr uint32_t kParsmPackOrder[PAR_k_PackedSlotCount] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A table that feeds no curve falls through to one float per key.
uint32_t ParsmFormOfTable(uint32_t table) {
    for (const ParsmSlotForm& s : kParsmSlots)
        if (s.table == table) return s.form;
    return kParsmOne;
}

// Sizes must match the strides written by PAR_fn_vPackKeyTables: the value floats plus one for
// time, with the four-float form padded to eight floats. Two keys take 2 * 32 + 12 = 76 bytes in
// the four-float form and 2 * 12 = 24 in the two-float form. An empty four-float curve still takes
// its 12 bytes.
uint32_t ParsmPackedBytes(uint32_t form, uint32_t count) {
    switch (form) {
        case kParsmFour: return count * 32 + 12;   // room to align the start to 16 bytes
        case kParsmThree: return count * 16;
        case kParsmTwo: return count * 12;
        default: return count * 8;
    }
}

// Deeper trees than this are taken as holding a cycle: a walk over a tree
// that loops through models other than the one asked for would never end.
constexpr uint32_t kMaxTreeDepth = 32;

// Searches depth first for the model under root, root itself included. Running out of depth
// answers true, because the callers use true to refuse or drop a link, and a chain that long must
// not be kept.
bool ParsmTreeHolds(const PAR_st_SystemModel* root, const PAR_st_SystemModel* model, uint32_t depth) {
    if (root == model) return true;
    if (depth >= kMaxTreeDepth) return true;
    for (const PAR_st_ChildEntry& slot : root->m_astChildren)
        if (slot.m_pstModel && ParsmTreeHolds(slot.m_pstModel, model, depth + 1)) return true;
    return false;
}

// The index picks both the key width and the neutral value. Sizes, colours, intensity and alpha
// start at 1 so that they leave the particle unchanged, the axis starts along +Z, and the
// remaining tables, such as velocity and rotation, start at 0.
void ParsmDefaultTable(PAR_st_KeyTable* table, uint32_t index) {
    const uint32_t form = ParsmFormOfTable(index);
    PAR_fn_vInitKeyTable(table, uint8_t(form));
    switch (index) {
        case PAR_k_TableSizeMin:
        case PAR_k_TableSizeMax: PAR_fn_vSetDefaultKeys(table, 1.0f, 1.0f, 0.0f, 0.0f); break;
        case PAR_k_TableColourMin:
        case PAR_k_TableColourMax: PAR_fn_vSetDefaultKeys(table, 1.0f, 1.0f, 1.0f, 0.0f); break;
        case PAR_k_TableIntensityMin:
        case PAR_k_TableIntensityMax:
        case PAR_k_TableAlphaMin:
        case PAR_k_TableAlphaMax: PAR_fn_vSetDefaultKeys(table, 1.0f, 0.0f, 0.0f, 0.0f); break;
        case PAR_k_TableAxis: PAR_fn_vSetDefaultKeys(table, 0.0f, 0.0f, 1.0f, 0.0f); break;
        default: PAR_fn_vSetDefaultKeys(table, 0.0f, 0.0f, 0.0f, 0.0f); break;
    }
}

// Takes back the byte count that PAR_fn_vAddOrientRange added for each range. The array pointer
// and the count are reset together, so a later add starts a fresh array instead of growing a freed
// one.
void ParsmFreeOrientRanges(PAR_st_SystemModel* model) {
    for (int32_t i = 0; i < model->m_lOrientRangeCount; ++i) {
        PAR_g_ulModelBytes -= sizeof(PAR_st_OrientRange);
        PAR_fn_vFree(model->m_pstOrientRanges[i]);
    }
    PAR_fn_vFree(model->m_pstOrientRanges);
    model->m_pstOrientRanges = nullptr;
    model->m_lOrientRangeCount = 0;
}

// A rate table "emits" unless it is the zero default: two keys whose first
// values are 0.
bool ParsmRateTableEmits(const PAR_st_KeyTable& table) {
    // A table of another shape, even one without keys, is reported as emitting, so a model is
    // marked as emitting nothing only on the plain zero default.
    if (table.m_ucCount != 2 || !table.m_pstKeys) return true;
    return table.m_pstKeys[0].x != 0.0f || table.m_pstKeys[1].x != 0.0f;
}

// Passes the loader the address of the field itself, so the field must stay where it is, or its
// address be withdrawn from the loader, while the request is pending. Until the result arrives,
// and after a refusal, the field reads null.
void ParsmRequest(uint32_t key, uint16_t type, void** field) {
    *field = nullptr;
    // All bits set is the stored form of "no resource", so nothing is requested for it.
    if (key == 0xFFFFFFFFu) return;
    if (!LOA_fn_bRequestLoadAs(key, type, LOA_k_AddReference, 0, field)) *field = nullptr;
}

}  // namespace

// ---- Life cycle -----------------------------------------------------------------------

void PAR_fn_vInitSystemModel(PAR_st_SystemModel* model) {
    // Wipes the record without freeing anything, so it is meant for fresh storage; on a filled
    // model the tables, ranges and references would leak. The zeros also give null pointers and a
    // zero reference count, on which the later frees and requests build.
    std::memset(static_cast<void*>(model), 0, sizeof(*model));
    for (PAR_st_LodRecord& lod : model->m_astLod)
        lod = PAR_st_LodRecord{0u, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t t = 0; t < PAR_k_KeyTableCount; ++t) ParsmDefaultTable(&model->m_astKeyTables[t], t);
    model->m_afQuadPivot[0] = model->m_afQuadPivot[1] = 0.5f;
    for (uint32_t c = 0; c < 4; ++c) {
        // All four components are set here, yet the reader stores just three of them, so the
        // fourth keeps this 1 in a loaded model.
        model->m_aafVectors[PAR_k_VectorShapeMin][c] = 1.0f;
        model->m_aafVectors[PAR_k_VectorShapeMax][c] = 1.0f;
    }
    model->m_aafVectors[PAR_k_VectorEmitAxis][2] = 1.0f;
    model->m_afParamsV10[4] = model->m_afParamsV10[5] = 0.001f;
    model->m_afForceParams[0] = 1.0f;
    model->m_fRadiusMin = model->m_fRadiusMax = 1.0f;
    model->m_fDrawDistanceA = 5.0f;
    model->m_fDrawDistanceB = 3.0f;
    model->m_afCollisionResponse[0] = model->m_afCollisionResponse[1] = model->m_afCollisionResponse[2] = 1.0f;
    model->m_ulMaxBounces = 1;
    model->m_aucAnimParams[0] = model->m_aucAnimParams[1] = model->m_aucAnimParams[2] = 1;
    model->m_lParticleCount = model->m_lStoredParticleCount = 100;
    model->m_fLifeMin = 1.0f;
    model->m_fLifeMax = 2.0f;
    model->m_fStartDelayMax = 0.1f;
    model->m_ulRate = 10;
    model->m_ulBurstMax = 10;
    model->m_ulFlags = PAR_k_FlagSteadyRate;
    model->m_fBoundRadius = 10.0f;
    model->m_fCullDistanceSq = 20000.0f;
    model->m_ulViewMask = 1;
    // Stands for "all slots" until PAR_fn_lCountChildEntries replaces it with the real extent.
    model->m_ulChildCount = PAR_k_ChildSlotCount;
    model->m_ulParamV27 = 0xFFFFFFFFu;
    for (PAR_st_ChildEntry& entry : model->m_astChildren) {
        entry.m_fSpeedScale = 1.0f;
        // Both rate tables start as the zero default that ParsmRateTableEmits recognises, so an
        // untouched entry does not count as emitting.
        PAR_fn_vInitKeyTable(&entry.m_stRateA, 1);
        PAR_fn_vSetDefaultKeys(&entry.m_stRateA, 0.0f, 0.0f, 0.0f, 0.0f);
        PAR_fn_vInitKeyTable(&entry.m_stRateB, 1);
        PAR_fn_vSetDefaultKeys(&entry.m_stRateB, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// The new model has a reference count of 0: whoever keeps it must call PAR_fn_vAddRef. The model
// count and byte total raised here are lowered again by PAR_fn_vReleaseSystemModel, so both places
// must use the same size constant.
PAR_st_SystemModel* PAR_fn_pstNewSystemModel() {
    auto* model = static_cast<PAR_st_SystemModel*>(PAR_fn_pvAlloc(sizeof(PAR_st_SystemModel)));
    ++PAR_g_ulModelCount;
    PAR_g_ulModelBytes += PAR_k_ModelCountedBytes;
    PAR_fn_vInitSystemModel(model);
    PAR_fn_vInstallQuadBuilders();
    model->m_uwRefCount = 0;
    return model;
}

void PAR_fn_vAddRef(PAR_st_SystemModel* model) {
    if (model) ++model->m_uwRefCount;
}

// Drops one reference and destroys the model when none is left. A model that was never referenced
// is destroyed too, because a count of 0 stays 0 and passes the second test. Null is accepted,
// which lets callers hand over an empty child slot unchecked.
void PAR_fn_vReleaseSystemModel(PAR_st_SystemModel* model) {
    if (!model) return;
    if (model->m_uwRefCount > 0) --model->m_uwRefCount;
    if (model->m_uwRefCount != 0) return;
    // Children go before the parent's contents.
    for (PAR_st_ChildEntry& entry : model->m_astChildren) {
        // The slot is emptied before the release, so nothing that runs during the recursion can
        // reach a child that is being destroyed through it.
        PAR_st_SystemModel* child = entry.m_pstModel;
        entry.m_pstModel = nullptr;
        PAR_fn_vReleaseSystemModel(child);
    }
    DFX_fn_vForgetDustModel(model);
    // The child slots are already null here, so the release inside this call finds no children
    // left to drop.
    PAR_fn_vFreeSystemModelData(model);
    // Requests still on their way into the record deliver nowhere.
    LOA_fn_vMoveResultAddresses(model, sizeof(*model), nullptr);
    // Must come before the record is freed; otherwise the reader could still hold an address
    // inside memory that has been given back.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(model, BIG_g_pstReader);
    --PAR_g_ulModelCount;
    PAR_g_ulModelBytes -= PAR_k_ModelCountedBytes;
    PAR_fn_vFree(model);
}

// Empties the record but keeps its storage. Pointers are nulled as they are released, so a second
// call does not release the same material, mesh or child twice. It also releases children itself,
// so it can be used apart from PAR_fn_vReleaseSystemModel. The speed scale ends at 0, not at its
// default of 1, so the record needs initialising before it is used again.
void PAR_fn_vFreeSystemModelData(PAR_st_SystemModel* model) {
    for (PAR_st_KeyTable& table : model->m_astKeyTables) PAR_fn_vFreeKeyTable(&table);
    if (model->m_pstMaterial) MAT_fn_vReleaseMaterial(model->m_pstMaterial);
    model->m_pstMaterial = nullptr;
    if (model->m_pstMesh) GRO_fn_vReleaseMesh(model->m_pstMesh);
    model->m_pstMesh = nullptr;
    for (PAR_st_ChildEntry& entry : model->m_astChildren) {
        PAR_fn_vFreeKeyTable(&entry.m_stRateA);
        PAR_fn_vFreeKeyTable(&entry.m_stRateB);
        PAR_st_SystemModel* child = entry.m_pstModel;
        entry.m_pstModel = nullptr;
        PAR_fn_vReleaseSystemModel(child);
        entry.m_ulFlags = 0;
        entry.m_fThreshold = 0.0f;
        entry.m_fSpeedScale = 0.0f;
    }
    ParsmFreeOrientRanges(model);
    PAR_fn_vClearCompiledCurves(model);
}

// The packed slots point into the curve block, so they are cleared together with it; a slot left
// behind would refer to freed memory. Size and used count go to 0 so that PAR_fn_pvTakeBuffer has
// nothing to hand out.
void PAR_fn_vClearCompiledCurves(PAR_st_SystemModel* model) {
    PAR_fn_vClearPackedSet(model->m_astCurves);
    PAR_fn_vFree(model->m_pvCurveBlock);
    model->m_pvCurveBlock = nullptr;
    model->m_ulCurveBlockSize = 0;
    model->m_ulCurveBlockUsed = 0;
}

// Stores a private copy, so the caller may pass a local, as the reader does. The byte total covers
// the copy but not the growing pointer array, and ParsmFreeOrientRanges subtracts on the same
// basis.
void PAR_fn_vAddOrientRange(PAR_st_SystemModel* model, const PAR_st_OrientRange* range) {
    auto* copy = static_cast<PAR_st_OrientRange*>(PAR_fn_pvAlloc(sizeof(PAR_st_OrientRange)));
    *copy = *range;
    PAR_g_ulModelBytes += sizeof(PAR_st_OrientRange);
    model->m_pstOrientRanges = static_cast<PAR_st_OrientRange**>(
        PAR_fn_pvRealloc(model->m_pstOrientRanges, uint32_t(model->m_lOrientRangeCount + 1) * sizeof(void*)));
    model->m_pstOrientRanges[model->m_lOrientRangeCount++] = copy;
}

// ---- Loading -------------------------------------------------------------------------

void* PAR_fn_lLoadSystemModel(int32_t lEntry, const LOA_st_LoadContext&) {
    // The record is opened as two streams: plain values come from data, while material and mesh
    // keys come from keys. On success the model is returned with no reference taken yet.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, PAR_k_SystemModelType, "particle-system model", LOA_k_RecordView);
    if (!record.ok() || record.size() <= 4) return nullptr;   // no data, or only the key count
    ByteReader& keys = record.keys();
    ByteReader& data = record.data();
    PAR_st_SystemModel* model = PAR_fn_pstNewSystemModel();
    // The key is set before reading because the reader uses it in its messages and to detect a
    // child entry that names its own parent.
    model->m_ulKey = record.key();
    PAR_fn_vClearCompiledCurves(model);
    if (!PAR_fn_bReadSystemModel(model, data, keys)) {
        DBG_fn_vError("particle-system model %08X: the record is cut short or malformed; it is refused\n",
                      model->m_ulKey);
        // Gives the release one reference to drop. The release then also returns whatever tables,
        // ranges and requests the reader had made before it stopped.
        model->m_uwRefCount = 1;
        PAR_fn_vReleaseSystemModel(model);
        return nullptr;
    }
    return model;
}

// Reads the fields strictly in stored order, which is not version order: the version 10 block
// comes before the version 9 one. Fields that an older version lacks keep the values from
// PAR_fn_vInitSystemModel, so the model must be initialised first. A false result leaves the model
// partly filled, and the caller has to release it.
bool PAR_fn_bReadSystemModel(PAR_st_SystemModel* m, ByteReader& data, ByteReader& keys) {
    PAR_fn_vClearCompiledCurves(m);
    const uint32_t header = data.u32();
    // The low 20 bits hold the version, bit 31 tells that a material key is stored and bit 30 that
    // a mesh key is. A header of 0x8000001C means version 28 with a material and no mesh.
    const uint32_t v = header & 0xFFFFFu;
    if (!data.ok()) return false;
    if (v < 1 || v > PAR_k_LatestModelVersion) {
        DBG_fn_vError("particle-system model %08X: version %u is not known\n", m->m_ulKey, v);
        return false;
    }
    const bool v7 = v >= 7;
    // From version 7 on, extra 4-byte words sit between the blocks. Their values are not used, but
    // leaving one out would shift every later field.
    auto skip = [&](bool when) {
        if (when) data.skip(4);
    };
    auto table = [&](uint32_t index) { return PAR_fn_vLoadKeyTable(&m->m_astKeyTables[index], data); };
    auto words = [&](float* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = data.f32();
    };
    m->m_ulParamV27 = 0xFFFFFFFFu;
    skip(v7);
    if (v >= 2) {
        const uint32_t n = data.u32();
        // The count is checked against the bytes left before a range is allocated, so a damaged
        // count fails here instead of driving a huge loop. The ranges are copied as raw bytes, so
        // the structure's layout must match the stored one.
        if (!data.ok() || !data.has(size_t(n) * sizeof(PAR_st_OrientRange))) return false;
        for (uint32_t i = 0; i < n; ++i) {
            PAR_st_OrientRange range;
            data.bytes(&range, sizeof(range));
            PAR_fn_vAddOrientRange(m, &range);
        }
    }
    skip(v7);
    if (!table(PAR_k_TableSizeMin)) return false;
    skip(v7);
    if (!table(PAR_k_TableSizeMax)) return false;
    if (v >= 10) words(m->m_afParamsV10, 6);
    if (v >= 9) {
        words(m->m_afParamsV9, 2);
        words(m->m_afQuadPivot, 2);
    }
    if (v >= 24) words(m->m_afForceParams, 2);
    if (v >= 23) {
        for (PAR_st_LodRecord& lod : m->m_astLod) {
            lod.m_ulFlags = data.u32();
            // Fills seven floats in a row starting at m_fDistance, so these members must stay
            // adjacent and in stored order.
            words(&lod.m_fDistance, 7);
        }
    }
    if (v >= 13) {
        words(m->m_stDrawPoint, 3);
        words(m->m_stDrawVector, 4);
        m->m_fDrawDistanceA = data.f32();
        m->m_fDrawDistanceB = data.f32();
    }
    skip(v7);
    if (!table(PAR_k_TableColourMin)) return false;
    skip(v7);
    if (!table(PAR_k_TableColourMax)) return false;
    if (v >= 14) {
        if (!table(PAR_k_TableIntensityMin) || !table(PAR_k_TableIntensityMax)) return false;
    }
    skip(v7);
    if (!table(PAR_k_TableAlphaMin)) return false;
    skip(v7);
    if (!table(PAR_k_TableAlphaMax)) return false;
    skip(v7);
    if (!table(PAR_k_TableAxis)) return false;
    skip(v7);
    bool materialKey = false;
    if (header & 0x80000000u) {
        const uint32_t key = keys.u32();
        if (!keys.ok()) return false;
        // Remembers that a material was named, whether or not it has arrived; the pointer may
        // still be null when the end of this method needs the answer.
        materialKey = key != 0xFFFFFFFFu;
        ParsmRequest(key, MAT_C_TypeMaterial, reinterpret_cast<void**>(&m->m_pstMaterial));
    }
    if (header & 0x40000000u) {
        const uint32_t key = keys.u32();
        if (!keys.ok()) return false;
        ParsmRequest(key, LOA_k_TypeMesh, reinterpret_cast<void**>(&m->m_pstMesh));
    }
    // The word itself is consumed by the test. When it is 0xFFFFFFFF one more word follows and is
    // passed over; with any other value the velocity table starts right after it.
    if (v7 && data.u32() == 0xFFFFFFFFu) data.skip(4);
    if (!table(PAR_k_TableVelocityMin)) return false;
    skip(v7);
    if (!table(PAR_k_TableVelocityMax)) return false;
    skip(v7);
    if (v >= 5) {
        if (!table(PAR_k_TableAccelerationMin)) return false;
        skip(v7);
        if (!table(PAR_k_TableAccelerationMax)) return false;
        skip(v7);
    }
    skip(v7);
    // The vectors are stored by component: the x of every vector, then every y, then every z, with
    // two extra words after each group from version 7 on. The fourth component is not stored and
    // keeps its initial value.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (float* vector : m->m_aafVectors) vector[axis] = data.f32();
        skip(v7);
        skip(v7);
    }
    if (!table(PAR_k_TableRotationMin)) return false;
    skip(v7);
    if (!table(PAR_k_TableRotationMax)) return false;
    skip(v7);
    if (!table(PAR_k_TableFurtherVector)) return false;
    skip(v7);
    if (v >= 3) {
        for (float& p : m->m_aulParamsV3) {
            p = data.f32();
            skip(v7);
        }
    }
    if (v >= 4) {
        skip(v7);
        // These four tables are not kept, but their length depends on their contents, so they must
        // be parsed to find where the next field begins.
        for (uint32_t i = 0; i < 4; ++i)
            if (!PAR_fn_vSkipKeyTable(data)) return false;
        data.skip(8);
        skip(v7);
    }
    m->m_fRadiusMin = data.f32();
    m->m_fRadiusMax = data.f32();
    m->m_ulShapeKind = data.u32();
    skip(v7);
    m->m_lParticleCount = m->m_lStoredParticleCount = data.i32();
    m->m_fLifeMin = data.f32();
    m->m_fLifeMax = data.f32();
    skip(v7);
    m->m_fStartDelayMin = data.f32();
    m->m_fStartDelayMax = data.f32();
    m->m_ulRate = data.u32();
    if (v >= 15) m->m_ulBurstMax = data.u32();
    m->m_ulFlags = data.u32();
    if (v >= 20) m->m_ulExtraFlags = data.u32();
    if (v >= 21) m->m_fCullDistanceSq = data.f32();
    skip(v7);
    bool emittingChild = false;
    if (v >= 6) {
        const uint32_t count = data.u32();
        skip(v7);
        if (!data.ok()) return false;
        if (count > PAR_k_ChildSlotCount) {
            // Only sixteen entries exist; a larger count is damage.
            DBG_fn_vError("particle-system model %08X: %u child entries, at most %u exist\n", m->m_ulKey, count,
                          PAR_k_ChildSlotCount);
            return false;
        }
        // Rates for all entries come first and the child keys follow in a second loop. That loop
        // calls ParsmRateTableEmits, so the tables must be complete before it runs.
        for (uint32_t i = 0; i < count; ++i) {
            PAR_st_ChildEntry& entry = m->m_astChildren[i];
            if (v >= 16) entry.m_ulFlags = data.u32();
            if (v >= 22) entry.m_fThreshold = data.f32();
            if (v >= 26) entry.m_fSpeedScale = data.f32();
            if (!PAR_fn_vLoadKeyTable(&entry.m_stRateA, data) || !PAR_fn_vLoadKeyTable(&entry.m_stRateB, data))
                return false;
        }
        data.skip(4);
        for (uint32_t i = 0; i < count; ++i) {
            PAR_st_ChildEntry& entry = m->m_astChildren[i];
            // A child already in the slot is released before the request writes into the field,
            // since its reference would otherwise be lost.
            PAR_st_SystemModel* old = entry.m_pstModel;
            entry.m_pstModel = nullptr;
            PAR_fn_vReleaseSystemModel(old);
            skip(v7);
            const uint32_t hasChild = data.u32();
            if (!data.ok()) return false;
            if (hasChild) {
                const uint32_t key = data.u32();
                if (!data.ok()) return false;
                // Only a direct self-reference can be seen here, because the children's own
                // entries are not available yet. Longer loops are cut later by
                // PAR_fn_vDropCyclicChildren.
                if (key == m->m_ulKey && key != 0xFFFFFFFFu) {
                    DBG_fn_vError("particle-system model %08X: child entry %u names the model itself; dropped\n",
                                  m->m_ulKey, i);
                } else if (key != 0xFFFFFFFFu) {
                    ParsmRequest(key, PAR_k_SystemModelType, reinterpret_cast<void**>(&entry.m_pstModel));
                    // Judged from the key and the rates, as the child model itself may not have
                    // arrived.
                    if (ParsmRateTableEmits(entry.m_stRateA) || ParsmRateTableEmits(entry.m_stRateB))
                        emittingChild = true;
                }
            }
            skip(v7);
        }
        if (v >= 8) m->m_fDrag = data.f32();
        if (v >= 15) words(m->m_afCollisionResponse, 4);
        if (v >= 17) m->m_ulMaxBounces = data.u32();
        if (v >= 25) m->m_fCollisionScale = data.f32();
        if (v >= 19) {
            // Columns, rows and frame count divide; a stored 0 reads as 1.
            for (uint8_t& b : m->m_aucAnimParams) {
                // The zero test follows the narrowing to 8 bits on purpose of order: a stored 256
                // becomes 0 and is then raised to 1, which a test on the full word would miss.
                b = uint8_t(data.u32());
                if (b == 0) b = 1;
            }
            m->m_fRangeV19A = data.f32();
            // Versions 19 to 24 store one value, which then serves for both ends.
            m->m_fRangeV19B = v >= 25 ? data.f32() : m->m_fRangeV19A;
        }
        if (v >= 18) {
            m->m_fBoundRadius = data.f32();
            words(m->m_afChildDistance, PAR_k_ChildSlotCount);
            m->m_ulViewMask = data.u32();
        }
        if (v >= 27) m->m_ulParamV27 = data.u32();
        if (v >= 28) data.skip(8);
        data.skip(4);
    }
    // The plain reads above are not checked one by one; this test catches a record that ran out
    // among them, before anything is derived from the values.
    if (!data.ok()) return false;
    PAR_fn_vFinishSystemModel(m);
    // A mesh alone does not keep a model active: it needs a named material or a child with a
    // non-zero rate. The counts are cleared after finishing, so the curves were still compiled
    // from the stored particle count.
    if (!materialKey && !emittingChild) {
        m->m_ulFlags |= PAR_k_FlagEmitsNothing;
        m->m_lParticleCount = m->m_lStoredParticleCount = 0;
    }
    return true;
}

// Recomputes what follows from the stored fields, so it has to run again when key tables,
// lifetimes or the particle count change, and while the raw tables still exist. With a particle
// count of 0 no curves are compiled and the slots stay cleared.
void PAR_fn_vFinishSystemModel(PAR_st_SystemModel* m) {
    PAR_fn_vClearCompiledCurves(m);
    const PAR_st_KeyTable& axis = m->m_astKeyTables[PAR_k_TableAxis];
    // Keeps bits 16 to 19 of the first axis key's flags in place, without shifting: flags of
    // 0x20003 give 0x20000. Comparisons must therefore use the unshifted values.
    m->m_ulOrientKind = axis.m_pstKeys && axis.m_ucCount ? axis.m_pstKeys[0].ulFlags & 0xF0000u : 0u;
    if (m->m_lParticleCount != 0) PAR_fn_vPackKeyTables(m, m->m_astCurves);
    // The bit is set or cleared from the two parameters, so whatever the record stored for it is
    // overridden.
    if (m->m_afParamsV9[0] != 0.0f || m->m_afParamsV9[1] != 0.0f) m->m_ulExtraFlags |= PAR_k_ExtraV9Params;
    else m->m_ulExtraFlags &= ~PAR_k_ExtraV9Params;
    // One particle at a steady rate with a lifetime of exactly 1 is treated as looping. Lifetimes
    // of 1 to 2, or two particles, do not qualify. The start delay and the replace-oldest flag are
    // overwritten in the model and do not come back if a later call finds it no longer looping.
    if ((m->m_ulFlags & PAR_k_FlagSteadyRate) && m->m_fLifeMin == 1.0f && m->m_fLifeMax == 1.0f &&
        m->m_lParticleCount == 1) {
        m->m_ulExtraFlags |= PAR_k_ExtraLooping;
        m->m_fStartDelayMin = m->m_fStartDelayMax = 0.0f;
        m->m_ulFlags &= ~PAR_k_FlagReplaceOldest;
    } else {
        m->m_ulExtraFlags &= ~PAR_k_ExtraLooping;
    }
}

// Checks each direct child's tree for this model and gives up the slot's reference if it is found.
// If A holds B and B holds A, the call on A empties the slot with B. A chain of 33 models below
// this one reaches the depth limit and is dropped as well.
void PAR_fn_vDropCyclicChildren(PAR_st_SystemModel* model) {
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) {
        PAR_st_ChildEntry& entry = model->m_astChildren[i];
        if (!entry.m_pstModel || !ParsmTreeHolds(entry.m_pstModel, model, 0)) continue;
        DBG_fn_vError("particle-system model %08X: child entry %u holds the model in its tree; dropped\n",
                      model->m_ulKey, i);
        PAR_st_SystemModel* child = entry.m_pstModel;
        entry.m_pstModel = nullptr;
        PAR_fn_vReleaseSystemModel(child);
    }
}

// ---- Tree -----------------------------------------------------------------------------

void PAR_fn_vSetChildModel(PAR_st_SystemModel* model, uint32_t slot, PAR_st_SystemModel* child) {
    if (slot >= PAR_k_ChildSlotCount) return;
    PAR_st_SystemModel*& field = model->m_astChildren[slot].m_pstModel;
    if (field == child) return;
    if (child && ParsmTreeHolds(child, model, 0)) {
        DBG_fn_vError("particle-system model %08X: a child model that holds its parent is refused\n", model->m_ulKey);
        return;
    }
    // The new child is referenced before the old one is released: the old child's tree may hold
    // the last reference to the new one, and releasing first would destroy it.
    PAR_fn_vAddRef(child);
    PAR_st_SystemModel* old = field;
    field = child;
    PAR_fn_vReleaseSystemModel(old);
}

// Returns the last used slot plus one, not the number of children, so that a loop up to it meets
// all of them: children in slots 0 and 5 give 6. The result is cached on the first call, so the
// children should have arrived by then.
int32_t PAR_fn_lCountChildEntries(PAR_st_SystemModel* model) {
    if (model->m_bChildrenCounted) return int32_t(model->m_ulChildCount);
    // Set before the recursion, so a child tree that leads back here returns at once.
    model->m_bChildrenCounted = 1;
    // Children arrive from the loader after the parent; a tree that loops is
    // cut here, before anything walks it.
    PAR_fn_vDropCyclicChildren(model);
    uint32_t count = 0;
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) {
        PAR_st_SystemModel* child = model->m_astChildren[i].m_pstModel;
        if (!child) continue;
        PAR_fn_lCountChildEntries(child);
        count = i + 1;
    }
    model->m_ulChildCount = count;
    return int32_t(count);
}

// Answers true for the model itself as well. Unlike ParsmTreeHolds, running out of depth means
// "not found" here, since this is a question about membership and not a reason to refuse a link.
bool PAR_fn_bSystemModelContains(const PAR_st_SystemModel* model, const PAR_st_SystemModel* other) {
    if (!model || !other) return false;
    struct Walk {
        static bool Holds(const PAR_st_SystemModel* m, const PAR_st_SystemModel* o, uint32_t depth) {
            if (m == o) return true;
            if (depth >= kMaxTreeDepth) return false;
            for (const PAR_st_ChildEntry& e : m->m_astChildren)
                if (e.m_pstModel && Holds(e.m_pstModel, o, depth + 1)) return true;
            return false;
        }
    };
    return Walk::Holds(model, other, 0);
}

// Returns 1 when the model or a descendant has a material and 2 when none does; 0 marks a state
// not worked out yet and is not returned. Callers must compare with 1, because 2 is also true as a
// condition. The answer is cached, so materials and children need to be in place before the first
// call.
uint8_t PAR_fn_ucHasMaterial(PAR_st_SystemModel* model) {
    if (model->m_ucRenderState) return model->m_ucRenderState;
    // Marked first so that a tree that reaches this model again ends.
    model->m_ucRenderState = 2;
    bool has = model->m_pstMaterial != nullptr;
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount && !has; ++i) {
        PAR_st_SystemModel* child = model->m_astChildren[i].m_pstModel;
        if (child && PAR_fn_ucHasMaterial(child) == 1) has = true;
    }
    if (has) model->m_ucRenderState = 1;
    return model->m_ucRenderState;
}

// Drops the raw tables of the whole tree. The packed curves are copies and stay valid, but packing
// needs the raw keys, so PAR_fn_vFinishSystemModel must have run before this. The flag is set
// ahead of the recursion, which ends it for children reached twice.
void PAR_fn_vFreeKeyTablesOnce(PAR_st_SystemModel* model) {
    if (model->m_bPrepared) return;
    model->m_bPrepared = 1;
    for (PAR_st_KeyTable& table : model->m_astKeyTables) PAR_fn_vFreeKeyTable(&table);
    // An entry with a child keeps its rate tables: the sub-emission reads them.
    for (PAR_st_ChildEntry& entry : model->m_astChildren) {
        if (entry.m_pstModel) {
            PAR_fn_vFreeKeyTablesOnce(entry.m_pstModel);
        } else {
            PAR_fn_vFreeKeyTable(&entry.m_stRateA);
            PAR_fn_vFreeKeyTable(&entry.m_stRateB);
        }
    }
}

// Simulates a single particle in steps of 0.033 seconds until its z is no longer above the height
// or its live bit clears, and returns the time used. Landing during the third step gives about
// 0.099, and a start at or below the height gives 0. The instance's simulation context is
// overwritten along the way.
float PAR_fn_fMeasureParticleTime(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model,
                                  const MATH_st_Matrix* matrix, const MATH_st_Vector* start, float height) {
    if (!instance || !model || !matrix || !start) return 0.0f;
    auto* slot = static_cast<PAR_st_ParticleSlot*>(PAR_fn_pvAlloc(sizeof(PAR_st_ParticleSlot)));
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PAR_fn_vInitParticle(slot, matrix, zero, start, 0.0f, model, nullptr, nullptr, 1.0f, 1.0f, 1.0f);
    float time = 0.0f;
    // A particle that never falls (or never dies) stops the measure after a
    // minute of simulated time.
    for (uint32_t guard = 0; (slot->m_ucFlags & 1u) && height < slot->m_stPosition[2] && guard < 1819; ++guard) {
        PAR_fn_vSetSimContext(instance, matrix, time, 0.033f, model, nullptr);
        PAR_fn_vAdvanceParticle(slot, instance);
        time += 0.033f;
    }
    // The matrix is the caller's: the instance keeps no pointer to it.
    instance->m_pstSimMatrix = nullptr;
    PAR_fn_vFree(slot);
    return time;
}

float PAR_fn_fMeasureChildParticleTime(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model,
                                       uint32_t child, const MATH_st_Matrix* matrix, const MATH_st_Vector* start,
                                       float height) {
    // The slot number is tested before it indexes the array. The remaining arguments are checked
    // by the method called below.
    if (!model || child >= PAR_k_ChildSlotCount || !model->m_astChildren[child].m_pstModel) return 0.0f;
    return PAR_fn_fMeasureParticleTime(instance, model->m_astChildren[child].m_pstModel, matrix, start, height);
}

// ---- Compiled curves ------------------------------------------------------------------

uint32_t PAR_fn_ulPackedSize(const PAR_st_SystemModel* model) {
    // Sums the space of all curves, including alignment room. With two keys in every table this is
    // 152 + 48 + 96 + 192 = 488 bytes. A table with a count but no keys is still counted, so the
    // total may exceed what packing takes but does not fall short of it.
    uint32_t total = 0;
    for (const ParsmSlotForm& s : kParsmSlots) total += ParsmPackedBytes(s.form, model->m_astKeyTables[s.table].m_ucCount);
    return total;
}

// Replaces the block, so slots compiled earlier are stale until they are filled again. A size of 0
// still allocates one byte, which keeps the pointer usable for PAR_fn_pvTakeBuffer.
void PAR_fn_vReserveBuffer(PAR_st_SystemModel* model, uint32_t size) {
    PAR_fn_vFree(model->m_pvCurveBlock);
    model->m_pvCurveBlock = static_cast<uint8_t*>(PAR_fn_pvAlloc(size ? size : 1));
    model->m_ulCurveBlockSize = size;
    model->m_ulCurveBlockUsed = 0;
}

void* PAR_fn_pvTakeBuffer(PAR_st_SystemModel* model, uint32_t size) {
    // Used bytes do not exceed the block size, so the subtraction cannot wrap, whereas adding the
    // request to the used count could.
    if (!model->m_pvCurveBlock || size > model->m_ulCurveBlockSize - model->m_ulCurveBlockUsed) return nullptr;
    void* p = model->m_pvCurveBlock + model->m_ulCurveBlockUsed;
    model->m_ulCurveBlockUsed += size;
    return p;
}

// Copies the raw keys into one block, curve after curve. The slots are indexed by curve number
// while the space is handed out in kParsmPackOrder, so the size curves come first in memory
// although the colour curves have the lower numbers.
void PAR_fn_vPackKeyTables(PAR_st_SystemModel* model, PAR_st_PackedSlot* curves) {
    PAR_fn_vReserveBuffer(model, PAR_fn_ulPackedSize(model));
    for (uint32_t slotIndex : kParsmPackOrder) {
        const ParsmSlotForm& layout = kParsmSlots[slotIndex];
        const PAR_st_KeyTable& table = model->m_astKeyTables[layout.table];
        // A table without keys gives an empty curve. Its slot still receives an address, so
        // readers must go by the count and not by the pointer.
        const uint32_t count = table.m_pstKeys ? table.m_ucCount : 0;
        auto* base = static_cast<uint8_t*>(PAR_fn_pvTakeBuffer(model, ParsmPackedBytes(layout.form, count)));
        PAR_st_PackedSlot& slot = curves[slotIndex];
        slot.m_ulCount = count;
        if (layout.form == kParsmFour) {
            // The 12 spare bytes cover the step up to the next 16-byte boundary
            // of a block that is at least 4-byte aligned.
            const uintptr_t at = reinterpret_cast<uintptr_t>(base);
            // A base at address 20 moves up by 12 to 32; one that is already on a boundary moves
            // by 0.
            base += ((at + 15) & ~uintptr_t(15)) - at;
        }
        auto* out = reinterpret_cast<float*>(base);
        slot.m_pfKeys = out;
        for (uint32_t k = 0; k < count; ++k) {
            const PAR_st_Key& key = table.m_pstKeys[k];
            switch (layout.form) {
                case kParsmFour:
                    out[0] = key.x; out[1] = key.y; out[2] = key.z; out[3] = key.w; out[4] = key.t;
                    // Three zero floats pad the key to 32 bytes, so every key of the curve starts
                    // on a 16-byte boundary like the first. In all forms the time follows directly
                    // after the values.
                    out[5] = out[6] = out[7] = 0.0f;
                    out += 8;
                    break;
                case kParsmThree:
                    out[0] = key.x; out[1] = key.y; out[2] = key.z; out[3] = key.t;
                    out += 4;
                    break;
                case kParsmTwo:
                    out[0] = key.x; out[1] = key.y; out[2] = key.t;
                    out += 3;
                    break;
                default:
                    out[0] = key.x; out[1] = key.t;
                    out += 2;
                    break;
            }
        }
    }
}

// ---- Relocation -----------------------------------------------------------------------

void PAR_fn_vRelocateSystemModel(PAR_st_SystemModel* model) {
    if (!MEM_fn_bBeginRelocation(model)) return;
    // The array pointer is updated before its elements, because the elements are reached through
    // the array's new address.
    MEM_fn_vRelocate(model->m_pstOrientRanges);
    if (MEM_fn_bShouldFollow(model->m_pstOrientRanges))
        for (int32_t i = 0; i < model->m_lOrientRangeCount; ++i) MEM_fn_vRelocate(model->m_pstOrientRanges[i]);
    // The old address has to be saved before the call below overwrites the pointer. The curve
    // slots point inside the block, not at its start, so they are shifted by the same distance: a
    // block moved from 0x1000 to 0x0C00 takes a curve at 0x1010 to 0x0C10.
    uint8_t* const old = model->m_pvCurveBlock;
    MEM_fn_vRelocate(model->m_pvCurveBlock);
    const intptr_t displacement = reinterpret_cast<intptr_t>(model->m_pvCurveBlock) - reinterpret_cast<intptr_t>(old);
    if (displacement) PAR_fn_vShiftPackedSlots(model->m_astCurves, displacement);
    for (PAR_st_KeyTable& table : model->m_astKeyTables) PAR_fn_vRelocateKeyTable(&table);
    MEM_fn_vRelocate(model->m_pstMaterial);
    if (MEM_fn_bShouldFollow(model->m_pstMaterial)) MAT_fn_vRelocateMaterial(model->m_pstMaterial);
    MEM_fn_vRelocate(model->m_pstMesh);
    if (MEM_fn_bShouldFollow(model->m_pstMesh)) GRO_fn_vRelocateMesh(model->m_pstMesh);
    for (PAR_st_ChildEntry& slot : model->m_astChildren) PAR_fn_vRelocateChildSlot(&slot);
}

// Updates the pointer to the child first and then walks into the child through it, which carries
// the relocation down the tree. The rate tables belong to the entry itself, so they are handled
// here whether or not there is a child.
void PAR_fn_vRelocateChildSlot(PAR_st_ChildEntry* slot) {
    MEM_fn_vRelocate(slot->m_pstModel);
    if (MEM_fn_bShouldFollow(slot->m_pstModel)) PAR_fn_vRelocateSystemModel(slot->m_pstModel);
    PAR_fn_vRelocateKeyTable(&slot->m_stRateA);
    PAR_fn_vRelocateKeyTable(&slot->m_stRateB);
}
