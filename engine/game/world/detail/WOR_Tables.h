#pragma once
// Operations shared by the world code on the object tables of a world, on key
// arrays and on the sub-world lists.
#include <cstdint>

#include "engine/game/world/detail/WOR_World.h"

// ---- Tables ----------------------------------------------------------------------------
// Pointer tables grow with WOR_fn_ulPushPointer (geometry's pointer list).
uint32_t WOR_fn_ulPushPointerIndex(WOR_st_ObjectTable* table, void* pointer);
// Two-word entries {first, second}: the first block holds 256 entries, each
// growth multiplies the capacity by the table's factor.
void WOR_fn_vPushPair(WOR_st_ObjectTable* table, void* first, uintptr_t second);
uint32_t WOR_fn_ulPushPairIndex(WOR_st_ObjectTable* table, void* first, uintptr_t second);
inline WOR_st_TablePair* WOR_fn_pstPairs(const WOR_st_ObjectTable* t) {
    return reinterpret_cast<WOR_st_TablePair*>(t->m_ppvData);
}
// Index of the pair whose first word is the value; -1 when none.
long WOR_fn_lFindPair(const WOR_st_ObjectTable* table, const void* first);
// Marks entry i a hole. Works for both entry sizes: pass the entry's first word.
void WOR_fn_vMarkFree(WOR_st_ObjectTable* table, uint32_t index);
void WOR_fn_vMarkPairFree(WOR_st_ObjectTable* table, uint32_t index);
bool WOR_fn_bFindAndMarkFree(WOR_st_ObjectTable* table, const void* pointer);
void WOR_fn_vMarkObjectSlotFree(WOR_cl_World* world, uint32_t index);
// Count, holes, cursor, mark and holes below the mark back to 0; the block is kept.
void WOR_fn_vEmptyTable(WOR_st_ObjectTable* table);
// Frees the block and sets every field but the factor to 0.
void WOR_fn_vFreeTable(WOR_st_ObjectTable* table);

// ---- Key arrays --------------------------------------------------------------------------
uint32_t WOR_fn_ulAppendKey(BAS_st_Array<uint32_t>* array, const uint32_t* key);
void WOR_fn_vReserveKeyArray(BAS_st_Array<uint32_t>* array, uint32_t n);

// ---- Sub-world lists --------------------------------------------------------------------
void WOR_fn_vAddLoadedSubWorld(WOR_cl_World* host, WOR_cl_World* world);
void WOR_fn_vRemoveLoadedSubWorld(WOR_cl_World* world);

// ---- Objects and visuals ------------------------------------------------------------------
struct GFX_st_Visual;
struct GFX_st_EffectSet;
// The object's world box (null without one); with fromSafeData the box of
// its entry in the frame's safe-data snapshot (null when it has no entry).
const GEO_st_Box* WOR_fn_pGetObjectBox(OBJ_cl_GameObject* object, bool fromSafeData);
// For an object with an effect set: visibility nibble 0xE, the set's running
// entries restarted and stamped with the game time (whole seconds); an
// object lit by lights (identity 0x8000) is linked to the world's lights and
// collects the lights of the light objects it overlaps.
void WOR_fn_vMakeObjectVisible(OBJ_cl_GameObject* object, GFX_st_EffectSet* effectSet, WOR_cl_World* world);
// For an object with a visual: visibility nibble 0xE; a visual lit by
// lights (0x4000) gets the same two light steps; the hidden flag goes and
// the visual's matrix count becomes its model's element count.
void WOR_fn_vMakeVisualVisible(GFX_st_Visual* visual, WOR_cl_World* world, OBJ_cl_GameObject* object);
// Hidden flag set and lights cleared.
void WOR_fn_vHideVisual(GFX_st_Visual* visual);
// Adds the offset of the object's world to its matrix translation or
// position, and to its initial one when it keeps one.
void WOR_fn_vApplyLoadedOffset(OBJ_cl_GameObject* object);
