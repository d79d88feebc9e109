#pragma once
// The game sound interface's share of the engine frame: the "Sound" task
// (proximity banks of the active objects, then the per-frame update: mix
// expiry, duck restores, finished requests forgotten, pending plays started,
// the volumetric layer and the master fade of the video sound), and the
// tests of the "Sound Update GaoInfo" and "SynchroSound" tasks.
#include <cstdint>

struct OBJ_cl_GameObject;
struct SND_cl_VeskInterface;

// Counted by every "Sound" task and every AI update of the interface.
extern uint32_t SND_g_ulSoundFrameCounter;

// Calls pfnVisit on every active object of the current world.
using SND_tdpfnForEachActiveObject = void (*)(void (*pfnVisit)(OBJ_cl_GameObject* poObject));

// The "Sound" task: nothing without the callback manager (not even the
// count); pfnForEach may be null (no objects).
void SND_fn_vSoundTask(SND_tdpfnForEachActiveObject pfnForEach);
// Proximity banks of one object: event 0 starts inside the radius (radius
// -1: anywhere) unless it plays already; event 1 starts outside while event
// 0 plays, again on every such frame.
void SND_fn_vUpdateObjectProximity(OBJ_cl_GameObject* poObject);
// Nothing unless the engine started.
void SND_fn_vUpdateInterface(SND_cl_VeskInterface* poInterface);
// The tests of the two other sound tasks, and their work.
bool SND_fn_bSynchroSoundDue();
void SND_fn_vSynchroSound();
bool SND_fn_bUpdateGaoInfoDue();
void SND_fn_vUpdateGaoInfoTask();
