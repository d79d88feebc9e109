/*
 * Keeps a first-in, first-out queue of link jobs and turns each one into pairs of links between
 * navshape corners. A job holds raw network and corner pointers plus indexes into a contour set,
 * so the run compares the corner with the set's entry before linking. Dropping a network's jobs
 * and relocating the queue keep the stored pointers in step with the records.
 */
#include "engine/navigation/NAV_LinkJobs.h"

#include "engine/MEMory/MEM.h"
#include "engine/navigation/NAV_Containers.h"
#include "engine/navigation/NAV_Network.h"

BAS_st_GlobalArray<NAV_st_LinkJob> NAV_g_stLinkJobs;

void NAV_fn_vQueueLinkJob(const NAV_st_LinkJob& job) { NAV_fn_pPushValue<NAV_k_Bytes36>(&NAV_g_stLinkJobs, job); }

void NAV_fn_vRunNextLinkJob() {
    if (NAV_g_stLinkJobs.m_ulCount == 0) return;
    // Taken as a copy, so the job stays readable if the queue's storage changes during the run.
    const NAV_st_LinkJob job = *BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0);
    NAV_fn_vRunLinkJob(job.pstNetwork, &job);
    NAV_fn_vEraseElement(&NAV_g_stLinkJobs, 0);
}

void NAV_fn_vRunLinkJob(NAV_st_Network* n, const NAV_st_LinkJob* job) {
    const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, job->ulContourSet);
    if (!s || job->ulPoint >= s->stEntries.m_ulCount || job->ulPrevious >= s->stPoints.m_ulCount ||
        job->ulNext >= s->stPoints.m_ulCount)
        return;
    const NAV_st_OutlineEntry own = *BAS_fn_pGetElement(&s->stEntries, job->ulPoint);
    if (reinterpret_cast<NAV_st_NavshapeCorner*>(own.ulValue) != job->pstCorner || !job->pstCorner) return;
    const uint8_t o = own.ucKind;
    const MATH_st_Vector p = *BAS_fn_pGetElement(&s->stPoints, job->ulPoint);
    const MATH_st_Vector a = *BAS_fn_pGetElement(&s->stPoints, job->ulPrevious);
    const MATH_st_Vector b = *BAS_fn_pGetElement(&s->stPoints, job->ulNext);
    const MATH_st_Vector w = job->stWayPoint;
    const GEO_st_Outline view = NAV_fn_stContourSetView(s);
    // At least 1, so an outline with no points does not ask for a zero-byte block.
    const uint32_t capacity = view.uwPointCount ? view.uwPointCount : 1;
    auto* records = static_cast<GEO_st_Silhouette*>(MEM_fn_pvAlloc(capacity * uint32_t(sizeof(GEO_st_Silhouette))));
    // Collects the tangent vertices as seen from the way point; the next call narrows them in
    // place to the visible ones. A return added after the allocation would have to free the
    // records first.
    uint32_t count = view.uwContourCount ? GEO_fn_ulTangentVertices2D(&view, 1.0f, &w, records, capacity) : 0;
    count = GEO_fn_ulFilterVisibleVertices2D(&view, &w, records, count);
    NAV_st_Navshape* target = NAV_fn_poFirstListedNavshape(n);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t v = records[i].lVertex;
        if (v < 0 || static_cast<uint32_t>(v) >= s->stEntries.m_ulCount) continue;
        const NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&s->stEntries, static_cast<uint32_t>(v));
        auto* other = reinterpret_cast<NAV_st_NavshapeCorner*>(e.ulValue);
        const uint8_t g = e.ucKind;
        // The kind is also the index into astWayPoints, so crossing entries must be skipped before
        // that read.
        if (g == NAV_k_EntryCrossing || !other) continue;
        const MATH_st_Vector t = other->astWayPoints[g];
        if (!GEO_fn_bSameSideOfLine2D(&t, &p, &a, &b)) continue;
        if (o == NAV_k_EntryCrossing) continue;
        // Links are made in pairs: each corner stores the other's element index, way point and
        // way-point slot.
        NAV_st_NavshapeLink l1{target, -1, NAV_fn_uwGetIndexOfElement(n, other), t, g, 1, 1};
        NAV_fn_pstAddCornerLink(job->pstCorner, o, l1);
        job->pstCorner->astWayPoints[o] = w;
        NAV_st_NavshapeLink l2{target, -1, NAV_fn_uwGetIndexOfElement(n, job->pstCorner), w, o, 1, 1};
        NAV_fn_pstAddCornerLink(other, g, l2);
    }
    MEM_fn_vFree(records);
}

void NAV_fn_vDropLinkJobsOf(const NAV_st_Network* n) {
    // Counting down keeps the indexes still to visit valid: erasing job 2 of 0 to 3 moves only job
    // 3, which is already checked.
    for (uint32_t i = NAV_g_stLinkJobs.m_ulCount; i-- > 0;)
        if (BAS_fn_pGetElement(&NAV_g_stLinkJobs, i)->pstNetwork == n) NAV_fn_vEraseElement(&NAV_g_stLinkJobs, i);
}

void NAV_fn_vRelocateLinkJobs() {
    // The array storage comes first, because the loop reads the jobs through it.
    BAS_fn_vRelocateArrayData(&NAV_g_stLinkJobs);
    for (uint32_t i = 0; i < NAV_g_stLinkJobs.m_ulCount; ++i) {
        NAV_st_LinkJob* j = BAS_fn_pGetElement(&NAV_g_stLinkJobs, i);
        MEM_fn_vRelocate(j->pstNetwork);
        MEM_fn_vRelocate(j->pstCorner);
    }
}
