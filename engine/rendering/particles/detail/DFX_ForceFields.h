#pragma once
// The force fields of the frame: gathered from the current world by the
// "Dust FX" task, advanced, and read by the particle advance in the same task.
#include <cstdint>

#include "engine/rendering/dust/DFX_DustEmitter.h"

struct WOR_cl_World;

enum DFX_en_FieldKind : uint32_t {
    DFX_k_FieldRadial = 0,
    DFX_k_FieldCone = 1,
    DFX_k_FieldDirectional = 2,
};

constexpr uint32_t DFX_k_MaxForceFields = 128;
// The gather keeps a field's outer radius at least this far above its inner one.
constexpr float DFX_k_MinFieldSpan = 0.1f;

// The fields of the frame, in the order of the world's section of
// force-field objects; rebuilt by every gather.
extern const DFX_st_ForceField* DFX_g_apstForceFields[DFX_k_MaxForceFields];
extern uint32_t DFX_g_ulForceFieldCount;

// Lists the fields of the world's force-field objects (identity 0x40 and
// 0x100; the first 128), places each on its object's matrix and advances it
// by the frame time. A null world lists none.
void DFX_fn_vUpdateForceFields(WOR_cl_World* world, float frameTime);
