#pragma once
// Deferred link jobs: a network rebuild gives way points to the corners of
// its obstacle outlines and queues one job per corner; the Pathfind task runs
// the oldest job each frame, linking the corner with the outline corners of
// its contour set that it can see (temporary links, removed by the commit).
#include <cstdint>

#include "engine/base/BAS_GlobalArray.h"
#include "engine/math/MATH_Vector.h"

struct NAV_st_Network;
struct NAV_st_NavshapeCorner;

struct NAV_st_LinkJob {
    NAV_st_Network* pstNetwork;
    NAV_st_NavshapeCorner* pstCorner;
    uint32_t ulContourSet;        // index in the network's element sets in use
    MATH_st_Vector stWayPoint;
    uint32_t ulPrevious;          // the point before the corner's point in its contour
    uint32_t ulPoint;             // the corner's point in the set's points and entries
    uint32_t ulNext;
};

// The module's queue, in the order queued; freed at program exit.
extern BAS_st_GlobalArray<NAV_st_LinkJob> NAV_g_stLinkJobs;

void NAV_fn_vQueueLinkJob(const NAV_st_LinkJob& job);
// Runs the first job of the queue, then removes it; nothing on an empty queue.
void NAV_fn_vRunNextLinkJob();
// A stale job (set or point out of range, or the entry names another corner
// now) does nothing.
void NAV_fn_vRunLinkJob(NAV_st_Network* network, const NAV_st_LinkJob* job);
void NAV_fn_vRelocateLinkJobs();
// Drops the jobs queued for the network (cleared, released, or made again
// by a rebuild): none may outlive the records it names.
void NAV_fn_vDropLinkJobsOf(const NAV_st_Network* network);
