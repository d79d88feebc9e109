#pragma once
// The synchro queue and navigation's frame work. Path requests and network
// rebuilds asked for while the AI runs wait in the queue until the next
// PathfindSynchro task applies them; Navobject updates the navigation
// objects; Pathfind runs the oldest link job and then the path searches by
// priority within a budget, stopping as soon as the AI task of the frame has
// set the synchro flag.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/detail/NAV_Module.h"

struct NAV_st_NavObject;
struct NAV_st_Network;
struct WOR_cl_World;

struct NAV_st_PathRequest {
    NAV_st_NavObject* pstNavObject;
    MATH_st_Vector stStart;
    MATH_st_Vector stTarget;
};

constexpr uint32_t NAV_k_MaxQueuedRequests = 256;
constexpr uint32_t NAV_k_MaxQueuedRebuilds = 256;

struct NAV_st_SynchroQueue {
    uint32_t ulRequestCount;
    uint32_t ulRebuildCount;
    NAV_st_PathRequest astRequests[NAV_k_MaxQueuedRequests];
    NAV_st_Network* apstRebuilds[NAV_k_MaxQueuedRebuilds];
};
extern NAV_st_SynchroQueue NAV_g_stSynchroQueue;

// Appends a request; a full queue refuses it with a message.
bool NAV_fn_bQueuePathRequest(NAV_st_NavObject* navObject, const MATH_st_Vector* start, const MATH_st_Vector* target);
// Queues the network once until its rebuild; a full queue refuses it with a
// message and leaves the network's queued byte clear.
bool NAV_fn_bQueueNetworkRebuild(NAV_st_Network* network);

// The flag the AI task sets when it has run for the frame (another worker
// reads it while path searches run).
void NAV_fn_vSetSynchroFlag();
bool NAV_fn_bSynchroFlag();

// PathfindSynchro: the queued requests, then the queued rebuilds; the flag is cleared.
void NAV_fn_vPathfindSynchro();
// Pathfind: the oldest link job, then the waiting searches of the current world.
void NAV_fn_vRunPathfind();
// The Pathfind work over a given list of navigation objects (the current
// world's navigating objects in the running program).
void NAV_fn_vRunPathfindOver(NAV_st_NavObject* const* objects, uint32_t count);
void NAV_fn_vRelocateSynchroQueue();
