#pragma once
// Support of particle-system models: the constructor of their stored state,
// relocation of a model and its child slots, packing of the sixteen key
// tables into one buffer, and the queries over a model tree.
#include <cstdint>

#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"

// The constructor: clears the header bytes, the packed set, the pointer
// array and the packing buffer, sets the scalar blocks to their defaults and
// gives the sixteen key tables and both tables of every child slot two
// default keys. For fresh memory: it frees nothing.
void PAR_fn_vInitSystemModel(PAR_st_SystemModel* model);
// Frees what the constructor and the packing made (key tables, packing
// buffer, pointer array) and releases the child models; the record stays.
void PAR_fn_vClearSystemModel(PAR_st_SystemModel* model);
// Sets a child slot's model: a reference on the new one, the old released. A
// child whose tree holds the model is refused (reported), as is a slot past 16.
void PAR_fn_vSetChildModel(PAR_st_SystemModel* model, uint32_t slot, PAR_st_SystemModel* child);

// Relocation step of a model (once per pass): the pointer array and its
// entries, the packing buffer with every packed slot moved by the buffer's
// displacement, the key tables (not the shared empty array), the material
// and mesh, then the child slots.
void PAR_fn_vRelocateSystemModel(PAR_st_SystemModel* model);
void PAR_fn_vRelocateChildSlot(PAR_st_ChildSlot* slot);

// Bytes the sixteen tables take once packed.
uint32_t PAR_fn_ulPackedSize(const PAR_st_SystemModel* model);
// Sizes the packing buffer exactly and converts the sixteen tables into the
// set's slots.
void PAR_fn_vPackKeyTables(PAR_st_SystemModel* model, PAR_st_PackedKeySet* set);
// Frees the packing buffer when there is one and allocates one of that size,
// used size 0.
void PAR_fn_vReserveBuffer(PAR_st_SystemModel* model, uint32_t size);
// The next free byte, the used size advanced by size; null (nothing taken)
// when the buffer cannot hold it.
void* PAR_fn_pvTakeBuffer(PAR_st_SystemModel* model, uint32_t size);

// 1 when the model or a descendant has a material, else 2; cached on every
// model asked.
uint8_t PAR_fn_ucHasMaterial(PAR_st_SystemModel* model);
// Frees the unpacked tables once: the model's sixteen and, per child slot,
// the slot's two when it holds no child, or the child's tree.
void PAR_fn_vFreeKeyTablesOnce(PAR_st_SystemModel* model);
// False when a model of the tree has option bit 0 clear and a non-zero
// render option.
bool PAR_fn_bTreeOptionsSettled(const PAR_st_SystemModel* model);
