#pragma once
// What the menu context asks of AI instances, the engine record and AI
// arrays when it fires a watch, delivers a sequence event or reads an array
// parameter.
#include <cstdint>

struct OBJ_cl_GameObject;

// The owner's instance may run a fired procedure: its state byte is at most
// 7 and it has the track. The procedure the track holds goes to
// *pucProcedure.
bool AI_fn_bMenuCanFire(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t* pucProcedure);
// The owner and its instance become the engine's current and owner ones,
// then the procedure runs on the track (AI_fn_vRunProcedureInTrack).
void AI_fn_vMenuRunProcedure(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure);
// A fired procedure changed its own track's procedure: a pending wait is
// dropped (slot marked as run), the current procedure's leave section runs
// when it has a body, then the new procedure is stored with the first-call
// flag.
void AI_fn_vApplyRequestedProcedure(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure);
void AI_fn_vSetEngineBusy(uint8_t ucBusy);
// The first model's variable block of the object's instance and its size
// rounded up to 4 bytes; null without an instance or a first model.
void* AI_fn_pFirstModelVariables(OBJ_cl_GameObject* pObject, uint32_t* pulSize);
// An AI array's element count and the object of an element (its pointer
// word); an invalid handle is an empty array.
int32_t AI_fn_lArrayObjectCount(uint32_t ulHandle);
OBJ_cl_GameObject* AI_fn_pArrayObjectAt(uint32_t ulHandle, int32_t lIndex);
