#pragma once
// Deferred link jobs: a network rebuild gives way points to the corners of
// its obstacle outlines and queues one job per corner; the Pathfind task runs
// the oldest job each frame, linking the corner with the outline corners of
// its contour set that it can see (temporary links, removed by the commit).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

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
// Runs the first job of the module's queue, then removes it; nothing on an
// empty queue (NAV_fn_vRunFirstQueuedItem on NAV_g_stLinkJobs).
void NAV_fn_vRunNextLinkJob();

// ---- The queue's array operations ------------------------------------------------------------
// Capacities follow the 36-byte items the queue was designed with (nine
// words, the first the network the job works on): a reserve rounds n x 36
// bytes up to 16 and 0 frees the array. Removal is one block move; the
// capacity is never reduced by it.
//
// Nothing on an empty queue; else runs item 0 (the runner sees it with the
// rest of the queue unchanged), then removes it.
void NAV_fn_vRunFirstQueuedItem(BAS_st_Array<NAV_st_LinkJob>* queue);
// Removes item 0 without running it; nothing on an empty array.
void NAV_fn_vDropFirstQueuedItem(BAS_st_Array<NAV_st_LinkJob>* array);
// When n exceeds the count, the capacity grows to n when smaller and the
// count becomes n (the new items zero); then items 1 .. n - 1 move one place
// towards the front.
void NAV_fn_vShiftQueueDown(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n);
// The capacity grows to n when smaller; then the count becomes n (new items
// zero).
void NAV_fn_vSetQueueCount(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n);
// The capacity grows to n when smaller; the count stays.
void NAV_fn_vEnsureQueueCapacity(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n);
inline uint32_t NAV_fn_ulQueueCount(const BAS_st_Array<NAV_st_LinkJob>* array) { return array->m_ulCount; }
inline NAV_st_LinkJob* NAV_fn_pQueueData(const BAS_st_Array<NAV_st_LinkJob>* array) {
    return BAS_fn_pGetData(array);
}
// A stale job (set or point out of range, or the entry names another corner
// now) does nothing.
void NAV_fn_vRunLinkJob(NAV_st_Network* network, const NAV_st_LinkJob* job);
void NAV_fn_vRelocateLinkJobs();
// Drops the jobs queued for the network (cleared, released, or made again
// by a rebuild): none may outlive the records it names.
void NAV_fn_vDropLinkJobsOf(const NAV_st_Network* network);
