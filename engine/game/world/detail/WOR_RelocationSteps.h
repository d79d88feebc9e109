#pragma once
// Relocation steps of the arrays of records that a world's data delegates
// to: each translates the array's block, then translates every element and
// runs the element's own step.
#include "engine/foundation/base/BAS.h"

struct NAV_st_Navshape;
struct COL_st_PhysicsLinks;
struct STX_st_RevudOdoruva;

void WOR_fn_vRelocateNavshapeArray(BAS_st_Array<NAV_st_Navshape*>* array);
// Slot records (WOR_SlotRecord.h).
void WOR_fn_vRelocateSlotRecordArray(BAS_st_Array<void*>* array);
void WOR_fn_vRelocatePhysicsLinkArray(BAS_st_Array<COL_st_PhysicsLinks*>* array);
void WOR_fn_vRelocateRevudOdoruvaArray(BAS_st_Array<STX_st_RevudOdoruva*>* array);
