/*
 * Links corners of a network's contour sets that can see each other, one queued job at a time.
 * Jobs are copied into a global queue and taken from its front; running one finds the visible
 * tangent vertices from its way point and adds a link on both corners for each accepted vertex.
 * Jobs hold raw pointers to a network and a corner, so they must be dropped when their network
 * goes and relocated when memory moves.
 */
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"

BAS_st_GlobalArray<NAV_st_LinkJob> NAV_g_stLinkJobs;

void NAV_fn_vQueueLinkJob(const NAV_st_LinkJob& job) { NAV_fn_pPushValue<NAV_k_Bytes36>(&NAV_g_stLinkJobs, job); }

void NAV_fn_vRunNextLinkJob() { NAV_fn_vRunFirstQueuedItem(&NAV_g_stLinkJobs); }

void NAV_fn_vRunFirstQueuedItem(BAS_st_Array<NAV_st_LinkJob>* queue) {
    if (queue->m_ulCount == 0) return;
    // A copy: the runner may add links that grow other arrays, but the job
    // it reads must not move under it.
    const NAV_st_LinkJob job = *BAS_fn_pGetElement(queue, 0);
    NAV_fn_vRunLinkJob(job.pstNetwork, &job);
    // The job leaves the queue whether or not it made links, so one that no longer matches its
    // contour set is not tried again.
    NAV_fn_vDropFirstQueuedItem(queue);
}

void NAV_fn_vDropFirstQueuedItem(BAS_st_Array<NAV_st_LinkJob>* array) {
    if (array->m_ulCount == 0) return;
    NAV_fn_vEraseElement(array, 0);
}

void NAV_fn_vEnsureQueueCapacity(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n) {
    if (array->m_ulCapacity < n) NAV_fn_vReserveArray<NAV_k_Bytes36>(array, n);
}

// Growing fills the new items with zeroed jobs; shrinking only lowers the count and keeps the
// capacity.
void NAV_fn_vSetQueueCount(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n) {
    NAV_fn_vEnsureQueueCapacity(array, n);
    if (array->m_ulCapacity < n) return;  // the heap said why
    for (uint32_t i = array->m_ulCount; i < n; ++i) *BAS_fn_pGetElement(array, i) = NAV_st_LinkJob{};
    array->m_ulCount = n;
}

// Overwrites item 0 and leaves the count alone: with n 3, items 1 and 2 move to 0 and 1, and item
// 2 stays as a duplicate. An n above the count first grows the queue with zeroed jobs.
void NAV_fn_vShiftQueueDown(BAS_st_Array<NAV_st_LinkJob>* array, uint32_t n) {
    if (n > array->m_ulCount) NAV_fn_vSetQueueCount(array, n);
    if (n < 2 || n > array->m_ulCount) return;
    // Items 1 .. n - 1: item n lies past an array of n items.
    std::memmove(BAS_fn_pGetElement(array, 0), BAS_fn_pGetElement(array, 1), size_t(n - 1) * sizeof(NAV_st_LinkJob));
}

void NAV_fn_vRunLinkJob(NAV_st_Network* n, const NAV_st_LinkJob* job) {
    const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, job->ulContourSet);
    // The job stores indices, which are checked again here because the set may have changed since
    // the job was queued.
    if (!s || job->ulPoint >= s->stEntries.m_ulCount || job->ulPrevious >= s->stPoints.m_ulCount ||
        job->ulNext >= s->stPoints.m_ulCount)
        return;
    const NAV_st_OutlineEntry own = *BAS_fn_pGetElement(&s->stEntries, job->ulPoint);
    // The entry must still name the job's corner; if the index now belongs to another corner, the
    // job is given up.
    if (reinterpret_cast<NAV_st_NavshapeCorner*>(own.ulValue) != job->pstCorner || !job->pstCorner) return;
    const uint8_t o = own.ucKind;
    const MATH_st_Vector p = *BAS_fn_pGetElement(&s->stPoints, job->ulPoint);
    const MATH_st_Vector a = *BAS_fn_pGetElement(&s->stPoints, job->ulPrevious);
    const MATH_st_Vector b = *BAS_fn_pGetElement(&s->stPoints, job->ulNext);
    const MATH_st_Vector w = job->stWayPoint;
    const GEO_st_Outline view = NAV_fn_stContourSetView(s);
    // Room for one record per point, and at least one so that the allocation is never of zero
    // size.
    const uint32_t capacity = view.uwPointCount ? view.uwPointCount : 1;
    auto* records = static_cast<GEO_st_Silhouette*>(MEM_fn_pvAlloc(capacity * uint32_t(sizeof(GEO_st_Silhouette))));
    uint32_t count = view.uwContourCount ? GEO_fn_ulTangentVertices2D(&view, 1.0f, &w, records, capacity) : 0;
    count = GEO_fn_ulFilterVisibleVertices2D(&view, &w, records, count);
    NAV_st_Navshape* target = NAV_fn_poFirstListedNavshape(n);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t v = records[i].lVertex;
        if (v < 0 || static_cast<uint32_t>(v) >= s->stEntries.m_ulCount) continue;
        const NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&s->stEntries, static_cast<uint32_t>(v));
        auto* other = reinterpret_cast<NAV_st_NavshapeCorner*>(e.ulValue);
        const uint8_t g = e.ucKind;
        // Must come before the way point is read: the kind indexes the corner's way points, and
        // crossing entries take no links.
        if (g == NAV_k_EntryCrossing || !other) continue;
        const MATH_st_Vector t = other->astWayPoints[g];
        // Keeps a vertex only when its way point lies on the same side as the job's point of the
        // line through that point's two neighbours.
        if (!GEO_fn_bSameSideOfLine2D(&t, &p, &a, &b)) continue;
        if (o == NAV_k_EntryCrossing) continue;
        NAV_st_NavshapeLink l1{target, -1, NAV_fn_uwGetIndexOfElement(n, other), t, g, 1, 1};
        // Links are made in pairs. Each carries the far corner's index, way point and kind: t and
        // g on the job's corner, w and o on the other.
        NAV_fn_pstAddCornerLink(job->pstCorner, o, l1);
        // The job's way point is stored on its corner only once a vertex is accepted, so a job
        // without a match leaves the old one in place.
        job->pstCorner->astWayPoints[o] = w;
        NAV_st_NavshapeLink l2{target, -1, NAV_fn_uwGetIndexOfElement(n, job->pstCorner), w, o, 1, 1};
        NAV_fn_pstAddCornerLink(other, g, l2);
    }
    MEM_fn_vFree(records);
}

void NAV_fn_vDropLinkJobsOf(const NAV_st_Network* n) {
    // Runs from the end because erasing moves later jobs down; a forward loop would skip the job
    // after each erased one.
    for (uint32_t i = NAV_g_stLinkJobs.m_ulCount; i-- > 0;)
        if (BAS_fn_pGetElement(&NAV_g_stLinkJobs, i)->pstNetwork == n) NAV_fn_vEraseElement(&NAV_g_stLinkJobs, i);
}

void NAV_fn_vRelocateLinkJobs() {
    // The queue's own data pointer comes first, since the loop reads the jobs through it.
    BAS_fn_vRelocateArrayData(&NAV_g_stLinkJobs);
    for (uint32_t i = 0; i < NAV_g_stLinkJobs.m_ulCount; ++i) {
        NAV_st_LinkJob* j = BAS_fn_pGetElement(&NAV_g_stLinkJobs, i);
        MEM_fn_vRelocate(j->pstNetwork);
        MEM_fn_vRelocate(j->pstCorner);
    }
}
