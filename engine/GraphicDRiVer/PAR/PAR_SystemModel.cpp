/*
 * Builds, packs, relocates and queries particle models, which form a tree through their child
 * slots. Sixteen editable key tables are converted into one buffer, and the packed slots point
 * into it, so whatever frees or moves the buffer must also deal with those slots. Child models are
 * reference counted and a cycle is refused when a child is set, which the recursive walks depend
 * on. Per-model flags and cached answers keep a child shared by several parents from being handled
 * twice.
 */
#include "engine/GraphicDRiVer/PAR/PAR_SystemModel.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/GraphicDRiVer/MAT/MAT_Material.h"
#include "engine/MEMory/MEM.h"

namespace {

// The value is the number of floats a key carries besides its time.
enum ParsmForm : uint32_t { kParsmOne = 1, kParsmTwo = 2, kParsmThree = 3, kParsmFour = 4 };

struct ParsmSlotForm {
    uint32_t table;   // index into the model's tables (0-based)
    uint32_t form;
};

// Packed slot -> key table and form, in slot order.
constexpr ParsmSlotForm kParsmSlots[PAR_k_PackedSlotCount] = {
    {2, kParsmFour},   {4, kParsmFour},   {0, kParsmTwo},    {1, kParsmTwo},
    {3, kParsmOne},    {5, kParsmOne},    {6, kParsmOne},    {7, kParsmOne},
    {9, kParsmThree},  {10, kParsmThree}, {11, kParsmThree}, {12, kParsmThree},
    {8, kParsmThree},  {15, kParsmThree}, {13, kParsmOne},   {14, kParsmOne},
};
// The order the slots are laid out in the buffer.
constexpr uint32_t kParsmPackOrder[PAR_k_PackedSlotCount] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Lets the constructor give each table the form it will be packed in; table 8, for example, is
// found at slot 12 and gets three values. Each table from 0 to 15 appears once in the list, so the
// fallback serves only an index outside it.
uint32_t ParsmFormOfTable(uint32_t table) {
    for (const ParsmSlotForm& s : kParsmSlots)
        if (s.table == table) return s.form;
    return kParsmOne;
}

// These sizes must match the strides written by PAR_fn_vPackKeyTables: 8, 4, 3 and 2 floats a key.
// Two keys of four values take 2 * 32 + 12 = 76 bytes.
uint32_t ParsmPackedBytes(uint32_t form, uint32_t count) {
    switch (form) {
        case kParsmFour: return count * 32 + 12;   // room to align the start to 16 bytes
        case kParsmThree: return count * 16;
        case kParsmTwo: return count * 12;
        default: return count * 8;
    }
}

// Whether the tree under root holds model (root included).
bool ParsmTreeHolds(const PAR_st_SystemModel* root, const PAR_st_SystemModel* model) {
    // The search compares identity and goes depth first. It ends because PAR_fn_vSetChildModel
    // lets no model into its own tree.
    if (root == model) return true;
    for (const PAR_st_ChildSlot& slot : root->m_astChildren)
        if (slot.m_pstModel && ParsmTreeHolds(slot.m_pstModel, model)) return true;
    return false;
}

void ParsmRelocateKeyTable(PAR_st_KeyTable* table) {
    // The empty array is shared between tables and belongs to none of them, so it must not be
    // relocated as a table's own block.
    if (table->m_pstKeys != PAR_g_astEmptyKeys) MEM_fn_vRelocate(table->m_pstKeys);
}

}  // namespace

// Leaves the reference count, particle count, lifetime and motion alone, which is why
// PAR_fn_pstNewSystemModel can set some of them before this call.
void PAR_fn_vInitSystemModel(PAR_st_SystemModel* model) {
    model->m_ucMaterialAnswer = 0;
    model->m_ucKeyTablesFreed = 0;
    PAR_fn_vClearPackedSet(&model->m_stPacked);
    model->m_ppvPointers = nullptr;
    model->m_ulPointerCount = 0;
    model->m_stPackingBuffer = PAR_st_PackingBuffer{};
    for (auto& block : model->m_aafValueBlocks) {
        block[0] = 0.0f;
        for (uint32_t i = 1; i < 8; ++i) block[i] = 1.0f;
    }
    std::memset(model->m_aafClearedBlocks, 0, sizeof(model->m_aafClearedBlocks));
    model->m_afLimits[0] = 5.0f;
    model->m_afLimits[1] = 3.0f;
    model->m_ulChildSlotCount = PAR_k_ChildSlotCount;
    for (uint32_t t = 0; t < PAR_k_KeyTableCount; ++t) PAR_fn_vInitKeyTable(&model->m_astKeyTables[t], ParsmFormOfTable(t));
    model->m_pstMaterial = nullptr;
    model->m_pstMesh = nullptr;
    model->m_ucRenderOption = 0;
    model->m_ulOptionBits = 0;
    for (PAR_st_ChildSlot& slot : model->m_astChildren) {
        slot.m_pstModel = nullptr;
        PAR_fn_vInitKeyTable(&slot.m_stTableA, 1);
        PAR_fn_vInitKeyTable(&slot.m_stTableB, 1);
    }
}

void PAR_fn_vClearSystemModel(PAR_st_SystemModel* model) {
    for (PAR_st_KeyTable& table : model->m_astKeyTables) PAR_fn_vFreeKeyTable(&table);
    for (PAR_st_ChildSlot& slot : model->m_astChildren) {
        PAR_fn_vFreeKeyTable(&slot.m_stTableA);
        PAR_fn_vFreeKeyTable(&slot.m_stTableB);
        // Setting null drops this model's reference, and a child that reaches 0 is cleared in the
        // same way, so the release runs down the tree.
        PAR_fn_vSetChildModel(model, static_cast<uint32_t>(&slot - model->m_astChildren), nullptr);
    }
    PAR_fn_vFree(model->m_stPackingBuffer.m_pucData);
    model->m_stPackingBuffer = PAR_st_PackingBuffer{};
    // The packed slots pointed into the buffer just freed, so they must be emptied with it.
    PAR_fn_vClearPackedSet(&model->m_stPacked);
    PAR_fn_vFree(model->m_ppvPointers);
    model->m_ppvPointers = nullptr;
    model->m_ulPointerCount = 0;
}

void PAR_fn_vSetChildModel(PAR_st_SystemModel* model, uint32_t slot, PAR_st_SystemModel* child) {
    if (slot >= PAR_k_ChildSlotCount) return;
    PAR_st_SystemModel*& field = model->m_astChildren[slot].m_pstModel;
    if (field == child) return;
    // A model inside its own tree would make every walk over the tree endless
    // and keep the models alive forever.
    if (child && ParsmTreeHolds(child, model)) {
        DBG_fn_vError("Particle model: a child model that holds its parent is refused\n");
        return;
    }
    // The old child may hold the new one in its own tree. With the new child at count 1, releasing
    // the old child first could free it; taking the reference first makes it 2, and it ends at 1.
    if (child) ++child->m_uwReferenceCount;
    PAR_st_SystemModel* old = field;
    // The slot is changed before the release, so it does not point at a freed model while the old
    // tree is being taken down.
    field = child;
    PAR_fn_vReleaseSystemModel(old);
}

// ---- Relocation ---------------------------------------------------------------------

void PAR_fn_vRelocateSystemModel(PAR_st_SystemModel* model) {
    // A model can be reached from several parents and from its users; only the first visit in a
    // pass may move its pointers, as a second would shift them again.
    if (!MEM_fn_bBeginRelocation(model)) return;
    MEM_fn_vRelocate(model->m_ppvPointers);
    if (MEM_fn_bShouldFollow(model->m_ppvPointers))
        for (uint32_t i = 0; i < model->m_ulPointerCount; ++i) MEM_fn_vRelocatePointer(&model->m_ppvPointers[i]);
    // The old position is kept because the packed slots hold pointers inside the buffer, not
    // blocks of their own. If the buffer moves 512 bytes down, the displacement is -512 and each
    // slot is shifted by that amount.
    uint8_t* const old = model->m_stPackingBuffer.m_pucData;
    MEM_fn_vRelocate(model->m_stPackingBuffer.m_pucData);
    const intptr_t displacement = reinterpret_cast<intptr_t>(model->m_stPackingBuffer.m_pucData) -
                                  reinterpret_cast<intptr_t>(old);
    if (displacement) PAR_fn_vShiftPackedSlots(&model->m_stPacked, displacement);
    for (PAR_st_KeyTable& table : model->m_astKeyTables) ParsmRelocateKeyTable(&table);
    MEM_fn_vRelocate(model->m_pstMaterial);
    if (MEM_fn_bShouldFollow(model->m_pstMaterial)) MAT_fn_vRelocateMaterial(model->m_pstMaterial);
    MEM_fn_vRelocate(model->m_pstMesh);
    if (MEM_fn_bShouldFollow(model->m_pstMesh)) GRO_fn_vRelocateMesh(model->m_pstMesh);
    for (PAR_st_ChildSlot& slot : model->m_astChildren) PAR_fn_vRelocateChildSlot(&slot);
}

void PAR_fn_vRelocateChildSlot(PAR_st_ChildSlot* slot) {
    MEM_fn_vRelocate(slot->m_pstModel);
    if (MEM_fn_bShouldFollow(slot->m_pstModel)) PAR_fn_vRelocateSystemModel(slot->m_pstModel);
    ParsmRelocateKeyTable(&slot->m_stTableA);
    ParsmRelocateKeyTable(&slot->m_stTableB);
}

// ---- Packing ------------------------------------------------------------------------

uint32_t PAR_fn_ulPackedSize(const PAR_st_SystemModel* model) {
    uint32_t total = 0;
    for (const ParsmSlotForm& s : kParsmSlots) total += ParsmPackedBytes(s.form, model->m_astKeyTables[s.table].m_ucCount);
    return total;
}

// The old contents are dropped, not copied, so slots packed earlier are stale until the tables are
// packed again.
void PAR_fn_vReserveBuffer(PAR_st_SystemModel* model, uint32_t size) {
    PAR_fn_vFree(model->m_stPackingBuffer.m_pucData);
    // A size of 0 still asks for one byte, but the recorded size stays 0, so only empty takes
    // succeed.
    model->m_stPackingBuffer.m_pucData = static_cast<uint8_t*>(PAR_fn_pvAlloc(size ? size : 1));
    model->m_stPackingBuffer.m_ulSize = size;
    model->m_stPackingBuffer.m_ulUsed = 0;
}

void* PAR_fn_pvTakeBuffer(PAR_st_SystemModel* model, uint32_t size) {
    PAR_st_PackingBuffer& b = model->m_stPackingBuffer;
    // The used size does not pass the buffer size, so the subtraction cannot wrap, whereas adding
    // size to the used part could overflow.
    if (!b.m_pucData || size > b.m_ulSize - b.m_ulUsed) return nullptr;
    void* p = b.m_pucData + b.m_ulUsed;
    b.m_ulUsed += size;
    return p;
}

void PAR_fn_vPackKeyTables(PAR_st_SystemModel* model, PAR_st_PackedKeySet* set) {
    // The reservation sums the same per-table sizes that the loop takes, so each take fits as long
    // as the key counts do not change in between.
    PAR_fn_vReserveBuffer(model, PAR_fn_ulPackedSize(model));
    for (uint32_t slotIndex : kParsmPackOrder) {
        const ParsmSlotForm& layout = kParsmSlots[slotIndex];
        const PAR_st_KeyTable& table = model->m_astKeyTables[layout.table];
        const uint32_t count = table.m_ucCount;
        auto* base = static_cast<uint8_t*>(PAR_fn_pvTakeBuffer(model, ParsmPackedBytes(layout.form, count)));
        // Results are stored by slot index, although the buffer is laid out in another order, with
        // slots 2 and 3 at the front.
        PAR_st_PackedSlot& slot = set->m_astSlots[slotIndex];
        slot.m_ulCount = count;
        if (layout.form == kParsmFour) {
            // The 12 spare bytes cover the step up to the next 16-byte boundary
            // of a buffer that is at least 4-byte aligned.
            const uintptr_t at = reinterpret_cast<uintptr_t>(base);
            // A start 4 bytes past a boundary moves up 12, using all the spare room; one already
            // on a boundary does not move.
            base += ((at + 15) & ~uintptr_t(15)) - at;
        }
        auto* out = reinterpret_cast<float*>(base);
        slot.m_pfKeys = out;
        for (uint32_t k = 0; k < count; ++k) {
            const PAR_st_Key& key = table.m_pstKeys[k];
            switch (layout.form) {
                case kParsmFour:
                    // The time follows the values in every form. Here the last three of the eight
                    // floats are left unwritten; the 32-byte stride keeps each key on a 16-byte
                    // boundary.
                    out[0] = key.x; out[1] = key.y; out[2] = key.z; out[3] = key.w; out[4] = key.t;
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

// ---- Tree queries -------------------------------------------------------------------

uint8_t PAR_fn_ucHasMaterial(PAR_st_SystemModel* model) {
    // The answer is kept once found, so a material or child set later does not change it until the
    // constructor's reset to 0.
    if (model->m_ucMaterialAnswer) return model->m_ucMaterialAnswer;
    // Marked first so that a tree that reaches this model again ends.
    model->m_ucMaterialAnswer = 2;
    bool has = model->m_pstMaterial != nullptr;
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount && !has; ++i) {
        PAR_st_SystemModel* child = model->m_astChildren[i].m_pstModel;
        if (child && PAR_fn_ucHasMaterial(child) == 1) has = true;
    }
    // Overwrites the provisional 2 only when a material was found here or below, so 2 also serves
    // as the final answer for none.
    if (has) model->m_ucMaterialAnswer = 1;
    return model->m_ucMaterialAnswer;
}

void PAR_fn_vFreeKeyTablesOnce(PAR_st_SystemModel* model) {
    if (model->m_ucKeyTablesFreed) return;
    for (PAR_st_KeyTable& table : model->m_astKeyTables) PAR_fn_vFreeKeyTable(&table);
    // Set before going down the tree, so a child shared by several slots or parents is freed on
    // the first visit and skipped on the next.
    model->m_ucKeyTablesFreed = 1;
    for (PAR_st_ChildSlot& slot : model->m_astChildren) {
        if (slot.m_pstModel) {
            // An occupied slot keeps its own two tables; only the child's tree is freed.
            PAR_fn_vFreeKeyTablesOnce(slot.m_pstModel);
        } else {
            PAR_fn_vFreeKeyTable(&slot.m_stTableA);
            PAR_fn_vFreeKeyTable(&slot.m_stTableB);
        }
    }
}

bool PAR_fn_bTreeOptionsSettled(const PAR_st_SystemModel* model) {
    // Bit 0 settles a model whatever its render option. Option bits 2 with render option 1 fail,
    // while bits 3 with the same option pass. One failing model anywhere in the tree decides the
    // answer, and nothing is cached.
    if (!(model->m_ulOptionBits & 1u) && model->m_ucRenderOption != 0) return false;
    for (const PAR_st_ChildSlot& slot : model->m_astChildren)
        if (slot.m_pstModel && !PAR_fn_bTreeOptionsSettled(slot.m_pstModel)) return false;
    return true;
}
