/*
 * Moves the disks of 2D collision sets through a frame, in a number of iterations. Each iteration
 * copies a disk's position and requested move into a work record, pushes overlapping disks and
 * walls apart, sweeps the remaining moves against edges and other disks, and runs the pair
 * responses. The result goes back to the disk, and what is left of the move becomes the request
 * for the next iteration. The per-frame functions must set the step time in the shared contact
 * context and mark the disks' starting positions before the first iteration, and they gather and
 * transfer linked disks around the iterations.
 */
#include "engine/simulation/collision2d/detail/COL_Step2D.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/detail/COL_BroadPhase2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Tests2D.h"

// These figures build up from step to step; nothing here sets them back to zero.
COL_st_RunStatistics COL_g_stRunStatistics = {};

namespace {

// An iteration's temporary storage at or below this size comes from the
// scratch stack; a larger one from the engine heap, so that a big set cannot
// run the scratch area out (which would stop the program).
constexpr uint64_t colstep_kScratchLimit = 1u << 20;
// A set with more member disks is not stepped: its pair buffer alone would
// take n (n + 1) / 2 cells.
constexpr uint32_t colstep_kMemberMax = 2048;
// Below this a vector component or a sum of masses counts as zero, which keeps it from being used
// as a divisor.
constexpr float colstep_kZero = 1e-9f;
// A contact at or before this fraction of the move counts as being at the start: the disk is not
// advanced before it responds.
constexpr float colstep_kMinTime = 0.0001f;

// Rounds up to a multiple of 16: 20 becomes 32 and 16 stays 16. The arrays cut from one block thus
// start at multiples of 16 from its beginning.
inline uint64_t colstep_Align16(uint64_t size) { return (size + 15) & ~uint64_t(15); }
// Numbers the cells of a triangle and needs i to be no greater than j. (0,0) is cell 0, (0,1) is
// 1, (1,1) is 2 and (0,2) is 3, so n disks fill n (n + 1) / 2 cells without gaps.
inline uint32_t colstep_Triangle(uint32_t i, uint32_t j) { return j * (j + 1) / 2 + i; }

inline float colstep_Dot2(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y; }

MATH_st_Vector colstep_PointVector(const COL_st_ShapePoint* pstPoint) { return {pstPoint->x, pstPoint->y, pstPoint->z}; }

// The unit vector of (x, y); (1, 0) when it is null.
MATH_st_Vector colstep_Unit(float x, float y) {
    if (std::fabs(x) < colstep_kZero && std::fabs(y) < colstep_kZero) return {1.0f, 0.0f, 0.0f};
    const float length = std::sqrt(x * x + y * y);
    // Catches squares that overflowed to infinity or sank to zero, as well as NaN, so callers get
    // a finite direction in each case.
    if (!(length > 0.0f) || !std::isfinite(length)) return {1.0f, 0.0f, 0.0f};
    return {x / length, y / length, 0.0f};
}

float colstep_StepTime() {
    float time = TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f;
    // Written as a negated comparison so that NaN becomes 0 along with negative times.
    if (!(time >= 0.0f)) time = 0.0f;
    return time < TIM_k_MaxFrameDelta ? time : TIM_k_MaxFrameDelta;
}

// Without a context the time is 0 and the gradual part of a push vanishes; just the overlap of the
// inner radii is then corrected.
float colstep_ContextStepTime() { return COL_g_poContactContext ? COL_g_poContactContext->m_fStepTime : 0.0f; }

// The wall and edge an entry key names; null when the key names nothing.
COL_st_Shape* colstep_ShapeOfEntry(const COL_st_Set* pstSet, uint32_t ulEntry, uint32_t* pulEdge) {
    if (ulEntry >= pstSet->stEntryKeys.m_ulCount) return nullptr;
    // The key packs the list into the top 2 bits, the wall's index into the next 14 and the edge
    // into the low 16. 0x80030005 names list 2, wall 3, edge 5.
    const COL_st_EdgeKey key = *BAS_fn_pGetElement(&pstSet->stEntryKeys, ulEntry);
    const uint32_t list = key >> 30;
    const uint32_t shape = (key >> 16) & 0x3FFF;
    *pulEdge = key & 0xFFFF;
    if (shape >= pstSet->astShapes[list].m_ulCount) return nullptr;
    COL_st_Shape* pstShape = *BAS_fn_pGetElement(&pstSet->astShapes[list], shape);
    // Indices are checked before use, so a key that no longer fits the lists gives null instead of
    // a read past the end. *pulEdge may have been written even then, so callers look at the
    // returned wall first.
    if (!pstShape || *pulEdge >= COL_fn_ulShapePointCount(pstShape)) return nullptr;
    return pstShape;
}

// Whether the motion of the work record crosses the hit's edge.
bool colstep_Crosses(const COL_st_DiskWork* pstWork, const COL_st_EdgeHit* pstHit) {
    if (!pstHit->pstShape || COL_fn_ulShapePointCount(pstHit->pstShape) == 0) return false;
    const MATH_st_Vector a = colstep_PointVector(COL_fn_pstShapePoint(pstHit->pstShape, uint32_t(pstHit->lEdge)));
    const MATH_st_Vector b = colstep_PointVector(COL_fn_pstShapePoint(pstHit->pstShape, uint32_t(pstHit->lEdge) + 1));
    const MATH_st_Vector end = {pstWork->m_stPosition.x + pstWork->m_stMove.x,
                                pstWork->m_stPosition.y + pstWork->m_stMove.y,
                                pstWork->m_stPosition.z + pstWork->m_stMove.z};
    return COL_fn_bSegmentsCross(&pstWork->m_stPosition, &end, &a, &b);
}

// Mass weights of a separation: shares (a, b) of the push for i and j.
void colstep_SeparationShares(const COL_st_Disk* pstI, const COL_st_Disk* pstJ, float* pfA, float* pfB) {
    // The shares are signed along the normal from i to j, so a negative one moves i backwards.
    // Unless both disks are fixed, b minus a is 1 and the two shifts together make up the whole
    // push. A fixed disk takes no share.
    const bool fixedI = (pstI->ucFlags & COL_k_DiskFixed) != 0;
    const bool fixedJ = (pstJ->ucFlags & COL_k_DiskFixed) != 0;
    if (fixedI && fixedJ) {
        *pfA = 0.0f;
        *pfB = 0.0f;
    } else if (fixedJ) {
        *pfA = -1.0f;
        *pfB = 0.0f;
    } else if (fixedI) {
        *pfA = 0.0f;
        *pfB = 1.0f;
    } else {
        const float total = pstI->fMass + pstJ->fMass;
        if (std::fabs(total) < colstep_kZero) {
            *pfA = -0.5f;
            *pfB = 0.5f;
        } else {
            // The lighter disk gives way more. With masses 1 for i and 3 for j, wi is 0.25, so i
            // gets -0.75 and j gets 0.25.
            const float wi = pstI->fMass / total;
            *pfA = wi - 1.0f;
            *pfB = wi;
        }
    }
}

// The push that separates two overlapping disks by their distance d.
float colstep_SeparationPush(const COL_st_Disk* pstI, const COL_st_Disk* pstJ, float fDistance) {
    // Overlap of the outer radii is undone gradually, limited by the push-out speed, while overlap
    // of the inner radii is undone at once; the larger of the two is used. With outer radii 1 and
    // 1, inner radii 0.8 and 0.8, distance 1.5 and 0.05 of gradual push allowed, soft is 0.5 and
    // hard about 0.1, so the push is about 0.1.
    const float soft = pstI->fOuterRadius + pstJ->fOuterRadius - fDistance;
    const float hard = pstI->fRadius + pstJ->fRadius - fDistance;
    const float speed = (pstI->fPushOutSpeed + pstJ->fPushOutSpeed) * colstep_ContextStepTime();
    const float gradual = soft < speed ? soft : speed;
    const float atOnce = hard > 0.0f ? hard : 0.0f;
    return atOnce > gradual ? atOnce : gradual;
}

// The temporary arrays of one iteration, cut from a single block. The typed pointers point into
// pvBlock and are not freed on their own, and bOnHeap records which allocator the block must
// return to.
struct colstep_Storage {
    void* pvBlock;
    bool bOnHeap;
    COL_st_DiskWork* pstWork;
    int32_t* plPairBuffer;
    COL_st_DiskPair* pstPairList;
    COL_st_EdgeHit* pstEdgeHits;
    COL_st_DiskHit* pstDiskHits;
};

void colstep_TakeStorage(uint32_t n, colstep_Storage* pstOut) {
    // Sizes are worked out in 64 bits, because the pair buffer grows with the square of the disk
    // count. For 3 disks it has 6 cells, 24 bytes with the 4-byte cells, rounded up to 32.
    const uint64_t work = colstep_Align16(uint64_t(n) * sizeof(COL_st_DiskWork));
    const uint64_t pairBuffer = colstep_Align16(uint64_t(n) * (n + 1) / 2 * sizeof(int32_t));
    const uint64_t pairList = colstep_Align16(uint64_t(COL_k_2DGlobalDiskContact_Count) * sizeof(COL_st_DiskPair));
    const uint64_t edgeHits = colstep_Align16(uint64_t(n) * COL_k_2DBkgdContact_Count * sizeof(COL_st_EdgeHit));
    const uint64_t diskHits = colstep_Align16(uint64_t(n) * COL_k_2DDiskContact_Count * sizeof(COL_st_DiskHit));
    const uint64_t total = work + pairBuffer + pairList + edgeHits + diskHits;
    pstOut->bOnHeap = total > colstep_kScratchLimit;
    pstOut->pvBlock = pstOut->bOnHeap ? MEM_fn_pvAlloc(uint32_t(total)) : MEM_fn_pvStackPush(uint32_t(total));
    char* at = static_cast<char*>(pstOut->pvBlock);
    pstOut->pstWork = reinterpret_cast<COL_st_DiskWork*>(at);
    at += work;
    pstOut->plPairBuffer = reinterpret_cast<int32_t*>(at);
    at += pairBuffer;
    pstOut->pstPairList = reinterpret_cast<COL_st_DiskPair*>(at);
    at += pairList;
    pstOut->pstEdgeHits = reinterpret_cast<COL_st_EdgeHit*>(at);
    at += edgeHits;
    pstOut->pstDiskHits = reinterpret_cast<COL_st_DiskHit*>(at);
    // Just the pair buffer is cleared here, so each iteration starts with its cells at 0. The work
    // records are cleared in COL_fn_vStepSetOnce, and the hit arrays are reached through pools
    // that count what has been filled in.
    std::memset(pstOut->plPairBuffer, 0, size_t(pairBuffer));
}

void colstep_GiveStorage(colstep_Storage* pstStorage) {
    if (pstStorage->bOnHeap) {
        MEM_fn_vFree(pstStorage->pvBlock);
    } else {
        MEM_fn_ulStackPop(pstStorage->pvBlock);
    }
}

inline COL_st_Disk* colstep_Member(const COL_st_Set* pstSet, uint32_t ulIndex) {
    return *BAS_fn_pGetElement(&pstSet->stDisks, ulIndex);
}

// Tests the disks against the edges the broad phase paired them with and leaves a push in each
// work record. The contacts are reported in a second pass, once the nearest distance is known. The
// correction is applied later, by COL_fn_vResolveOverlaps.
void colstep_PushOutOfEdges(COL_st_Set* pstSet, COL_st_DiskWork* pstWork) {
    const uint32_t n = pstSet->stDisks.m_ulCount;
    const float stepTime = colstep_ContextStepTime();
    for (uint32_t i = n; i-- > 0;) {
        const COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        pstWork[i].m_stEdgeHits.m_ulCount = 0;
        // Starting from the squared outer radius sets the reach of the test: an edge beyond it is
        // no contact.
        pstWork[i].m_fBestSquaredDistance = pstDisk->fOuterRadius * pstDisk->fOuterRadius;
        pstWork[i].m_stPositionCorrection = {0.0f, 0.0f, 0.0f};
    }
    for (uint32_t p = 0; p < pstSet->stDiskEdgePairs.m_ulCount; ++p) {
        const COL_st_DiskEdgePair* pstPair = BAS_fn_pGetElement(&pstSet->stDiskEdgePairs, p);
        if (pstPair->uwDisk >= n) continue;
        uint32_t edge = 0;
        COL_st_Shape* pstShape = colstep_ShapeOfEntry(pstSet, pstPair->uwEdge, &edge);
        if (!pstShape) continue;
        const COL_st_Disk* pstDisk = colstep_Member(pstSet, pstPair->uwDisk);
        COL_st_DiskWork* pstW = &pstWork[pstPair->uwDisk];
        if (!COL_fn_bTouchEdge(pstShape, edge, pstDisk, pstW)) continue;
        // The normal is made unit length before it scales the push; otherwise its own length would
        // enter the distance moved.
        const MATH_st_Vector normal = colstep_Unit(pstW->m_stHitNormal.x, pstW->m_stHitNormal.y);
        pstW->m_stHitNormal = normal;
        const float d = std::sqrt(pstW->m_fBestSquaredDistance);
        const float hard = pstDisk->fRadius - d;
        const float soft = pstDisk->fOuterRadius - d;
        const float speed = pstDisk->fPushOutSpeed * stepTime;
        // The same rule as between disks. For radius 0.5, outer radius 0.6, distance 0.45 and 0.02
        // of gradual push allowed, hard is 0.05 and soft 0.15, so the push is 0.05.
        const float gradual = soft < speed ? soft : speed;
        const float atOnce = hard > 0.0f ? hard : 0.0f;
        const float push = atOnce > gradual ? atOnce : gradual;
        // Assigned, not added: the last edge that COL_fn_bTouchEdge accepts decides the push, and
        // corrections from several edges do not pile up.
        pstW->m_stPositionCorrection = {push * normal.x, push * normal.y, 0.0f};
    }
    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        const COL_st_ContactPool* pstPool = &pstWork[i].m_stEdgeHits;
        for (uint32_t h = 0; h < pstPool->m_ulCount; ++h) {
            const COL_st_EdgeHit* pstHit = COL_fn_pPoolElement<COL_st_EdgeHit>(pstPool, h);
            // In this phase fValue is compared with a squared distance, while in the sweep the
            // same field is compared with a fraction of the move. Hits farther away than the final
            // best are not reported.
            if (pstHit->fValue <= pstWork[i].m_fBestSquaredDistance)
                COL_fn_vReportEdgeContact(pstDisk, pstHit, colstep_Crosses(&pstWork[i], pstHit));
        }
        // The pool is emptied because the sweep fills it again with hits of its own.
        pstWork[i].m_stEdgeHits.m_ulCount = 0;
    }
}

// Tests one pair at rest and separates it; the other disk's share goes to its
// work record (same set) or straight into its request (a linked disk).
void colstep_SeparatePair(COL_st_Disk* pstI, COL_st_DiskWork* pstWorkI, COL_st_Disk* pstJ,
                          COL_st_DiskWork* pstWorkJ, const MATH_st_Vector& positionJ, bool bProject) {
    COL_tdpfn_Response pfnResponse = nullptr;
    int32_t parameter = 0;
    COL_fn_vGetResponse(pstI->lCategory, pstJ->lCategory, &pfnResponse, &parameter);
    const int32_t mode = COL_fn_lResponseMode(pfnResponse);
    // Categories that do not respond to each other are dropped before the overlap test and so
    // produce no report.
    if (mode == COL_k_ResponseNone) return;
    MATH_st_Vector normal;
    MATH_st_Vector contact;
    float squared = 0.0f;
    if (!COL_fn_bDisksOverlap(&pstWorkI->m_stPosition, pstI->fOuterRadius, &positionJ, pstJ->fOuterRadius, &normal,
                              &squared, &contact))
        return;
    // Reported before the push is worked out, so that a report-only pair is still reported
    // although it is never separated.
    COL_fn_vReportDiskContact(pstI, pstJ);
    // The direction runs from i to j. Two disks on the same spot get (1, 0) and are pushed apart
    // along x.
    const MATH_st_Vector n = colstep_Unit(positionJ.x - pstWorkI->m_stPosition.x, positionJ.y - pstWorkI->m_stPosition.y);
    // Projecting changes the moves of both disks, so it needs both work records and is left out
    // for a linked disk.
    if (bProject && mode == COL_k_ResponseProjectMerge && pstWorkJ) COL_fn_vProjectMoves(&n, pstWorkI, pstWorkJ);
    if (mode == COL_k_ResponseReportOnly) return;
    const float push = colstep_SeparationPush(pstI, pstJ, std::sqrt(squared));
    float a = 0.0f;
    float b = 0.0f;
    colstep_SeparationShares(pstI, pstJ, &a, &b);
    // Separation between disks goes into the move, not the position, so the sweep still tests it
    // and walls can stop it. Shares from several pairs add up here.
    pstWorkI->m_stMoveCorrection.x += a * push * n.x;
    pstWorkI->m_stMoveCorrection.y += a * push * n.y;
    if (pstWorkJ) {
        pstWorkJ->m_stMoveCorrection.x += b * push * n.x;
        pstWorkJ->m_stMoveCorrection.y += b * push * n.y;
    } else {
        pstJ->stRequest.x += b * push * n.x;
        pstJ->stRequest.y += b * push * n.y;
    }
}

}  // namespace

// ---- Phase 1 ----------------------------------------------------------------------------

namespace {
void colstep_SeparateLinkedDisks(COL_st_Set* pstSet, COL_st_DiskWork* pstWork);
}

// Undoes overlaps that exist before anything moves. It works on the positions copied at the start
// of the iteration, lets edges and disk pairs fill in corrections, and applies those together at
// the end, so one pair's push does not shift the positions that the next pair is tested with.
// COL_fn_vSweepAndRespond relies on the boxes, times and partner fields it leaves behind.
void COL_fn_vResolveOverlaps(COL_st_Set* pstSet, COL_st_DiskWork* pstWork, bool bWithLinks) {
    const uint32_t n = pstSet->stDisks.m_ulCount;
    COL_fn_vFindPairs(pstSet, pstWork);
    colstep_PushOutOfEdges(pstSet, pstWork);

    for (uint32_t p = 0; p < pstSet->stDiskPairs.m_ulCount; ++p) {
        const COL_st_DiskPairEntry* pstPair = BAS_fn_pGetElement(&pstSet->stDiskPairs, p);
        if (pstPair->uwA >= n || pstPair->uwB >= n) continue;
        COL_st_Disk* pstI = colstep_Member(pstSet, pstPair->uwA);
        COL_st_Disk* pstJ = colstep_Member(pstSet, pstPair->uwB);
        if (pstI->pstSet != pstJ->pstSet) continue;
        colstep_SeparatePair(pstI, &pstWork[pstPair->uwA], pstJ, &pstWork[pstPair->uwB],
                             pstWork[pstPair->uwB].m_stPosition, true);
    }
    if (bWithLinks) colstep_SeparateLinkedDisks(pstSet, pstWork);

    for (uint32_t i = 0; i < n; ++i) {
        COL_st_DiskWork* pstW = &pstWork[i];
        const COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        // The push from an edge changes the position directly, and the push from other disks
        // lengthens or bends the move.
        pstW->m_stPosition.x += pstW->m_stPositionCorrection.x;
        pstW->m_stPosition.y += pstW->m_stPositionCorrection.y;
        pstW->m_stMove.x += pstW->m_stMoveCorrection.x;
        pstW->m_stMove.y += pstW->m_stMoveCorrection.y;
        const float endX = pstW->m_stPosition.x + pstW->m_stMove.x;
        const float endY = pstW->m_stPosition.y + pstW->m_stMove.y;
        const float r = pstDisk->fRadius;
        // The box now spans the whole path, padded by the inner radius, so the second search for
        // pairs finds what the disk may meet on the way. From x = 2 with a move of 3 and a radius
        // of 0.5 it reaches from 1.5 to 5.5.
        pstW->m_stBoxMin = {std::fmin(pstW->m_stPosition.x, endX) - r, std::fmin(pstW->m_stPosition.y, endY) - r,
                            pstW->m_stPosition.z};
        pstW->m_stBoxMax = {std::fmax(pstW->m_stPosition.x, endX) + r, std::fmax(pstW->m_stPosition.y, endY) + r,
                            pstW->m_stPosition.z};
        pstW->m_stPositionCorrection = {0.0f, 0.0f, 0.0f};
        pstW->m_stMoveCorrection = {0.0f, 0.0f, 0.0f};
        // A time of 1 means that nothing is hit during the move, and -1 means there is no partner
        // disk.
        pstW->m_lOtherDisk = -1;
        pstW->m_fSolidTime = 1.0f;
        pstW->m_fDiskTime = 1.0f;
    }
}

namespace {

// Linked sets: disks gathered near a shared edge that are in this set are
// separated from this set's disks too.
void colstep_SeparateLinkedDisks(COL_st_Set* pstSet, COL_st_DiskWork* pstWork) {
    const uint32_t n = pstSet->stDisks.m_ulCount;
    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Disk* pstI = colstep_Member(pstSet, i);
        for (uint32_t l = 0; l < pstSet->stLinks.m_ulCount; ++l) {
            const COL_st_EdgeLink* pstLink = *BAS_fn_pGetElement(&pstSet->stLinks, l);
            if (!pstLink) continue;
            // Takes the list of the link's other side. Disks on it that belong to a different set
            // are skipped below, as their positions are relative to another offset.
            const BAS_st_Array<COL_st_Disk*>* pstOther =
                pstLink->pstSetA == pstSet ? &pstLink->stNearB : &pstLink->stNearA;
            for (uint32_t k = 0; k < pstOther->m_ulCount; ++k) {
                COL_st_Disk* pstJ = *BAS_fn_pGetElement(pstOther, k);
                if (!pstJ || pstJ == pstI || pstJ->pstSet != pstSet) continue;
                // Without a work record for the other disk, its own stored position is used and
                // the moves are not projected.
                colstep_SeparatePair(pstI, &pstWork[i], pstJ, nullptr, pstJ->stPosition, false);
            }
        }
    }
}

}  // namespace

// ---- Phase 2 ----------------------------------------------------------------------------

void COL_fn_vSweepAndRespond(COL_st_Set* pstSet, COL_st_DiskWork* pstWork, int32_t* plPairBuffer,
                             COL_st_DiskPair* pstPairList) {
    // Finds the first contact of each disk along its move, advances it to there, and then lets the
    // response of each stopped pair change the moves that are left. Times are fractions of the
    // move, from 0 at the start to 1 at the end. A null pair list gives a pool with no room, and a
    // null pair buffer hands the responses a null cell.
    const uint32_t n = pstSet->stDisks.m_ulCount;
    COL_st_ContactPool stPairs;
    COL_fn_vInitPool(&stPairs, pstPairList, pstPairList ? COL_k_2DGlobalDiskContact_Count : 0,
                     COL_g_szPairListOverflow);
    for (uint32_t i = n; i-- > 0;) {
        pstWork[i].m_stEdgeHits.m_ulCount = 0;
        pstWork[i].m_stDiskHits.m_ulCount = 0;
        pstWork[i].m_fSolidTime = 1.0f;
        // Position times move, kept per disk so that the test for approaching disks below does not
        // work it out again for each pair.
        pstWork[i].m_fMotionConstant = colstep_Dot2(pstWork[i].m_stPosition, pstWork[i].m_stMove);
    }
    // The pairs are searched again because the boxes have changed since the first phase.
    COL_fn_vFindPairs(pstSet, pstWork);

    for (uint32_t p = 0; p < pstSet->stDiskEdgePairs.m_ulCount; ++p) {
        const COL_st_DiskEdgePair* pstPair = BAS_fn_pGetElement(&pstSet->stDiskEdgePairs, p);
        if (pstPair->uwDisk >= n) continue;
        uint32_t edge = 0;
        COL_st_Shape* pstShape = colstep_ShapeOfEntry(pstSet, pstPair->uwEdge, &edge);
        if (!pstShape) continue;
        // The edges are swept before the results are used, as the loop over the disks below needs
        // the final m_fSolidTime and its normal.
        COL_fn_vSweepEdge(pstShape, edge, colstep_Member(pstSet, pstPair->uwDisk), &pstWork[pstPair->uwDisk]);
    }

    for (uint32_t p = 0; p < pstSet->stDiskPairs.m_ulCount; ++p) {
        const COL_st_DiskPairEntry* pstPair = BAS_fn_pGetElement(&pstSet->stDiskPairs, p);
        const uint32_t i = pstPair->uwA;
        const uint32_t j = pstPair->uwB;
        if (i >= n || j >= n) continue;
        COL_st_Disk* pstI = colstep_Member(pstSet, i);
        COL_st_Disk* pstJ = colstep_Member(pstSet, j);
        COL_st_DiskWork* pstWi = &pstWork[i];
        COL_st_DiskWork* pstWj = &pstWork[j];
        COL_tdpfn_Response pfnResponse = nullptr;
        int32_t parameter = 0;
        COL_fn_vGetResponse(pstI->lCategory, pstJ->lCategory, &pfnResponse, &parameter);
        const int32_t mode = COL_fn_lResponseMode(pfnResponse);
        if (mode == COL_k_ResponseNone) continue;
        // Rearranged, this asks whether the difference in position times the difference in move is
        // negative, that is, whether the disks approach. With i at x = 0 moving by 2 and j at rest
        // at x = 5, 0 is less than 10 and the pair goes on. Disks that part or keep their distance
        // are skipped, so a pair that has just been separated is not caught again.
        if (!(pstWi->m_fMotionConstant + pstWj->m_fMotionConstant <
              colstep_Dot2(pstWi->m_stMove, pstWj->m_stPosition) + colstep_Dot2(pstWj->m_stMove, pstWi->m_stPosition)))
            continue;
        const float t1 = COL_fn_fSweepDisks(&pstWi->m_stPosition, &pstWi->m_stMove, &pstWj->m_stPosition,
                                            &pstWj->m_stMove, pstI->fOuterRadius, pstJ->fOuterRadius);
        // The outer radii are the larger ones to meet, so a pair that misses with them during this
        // move needs no closer test.
        if (!(t1 < 1.0f)) continue;
        const float t2 = COL_fn_fSweepDisks(&pstWi->m_stPosition, &pstWi->m_stMove, &pstWj->m_stPosition,
                                            &pstWj->m_stMove, pstI->fRadius, pstJ->fRadius);
        float t = 0.0f;
        // Contact of the inner radii within the move takes precedence over that of the outer ones.
        if (t2 >= 0.0f && t2 < 1.0f) {
            t = t2;
        } else {
            const float dx = pstWi->m_stPosition.x - pstWj->m_stPosition.x;
            const float dy = pstWi->m_stPosition.y - pstWj->m_stPosition.y;
            const float wx = pstWi->m_stMove.x - pstWj->m_stMove.x;
            const float wy = pstWi->m_stMove.y - pstWj->m_stMove.y;
            const float r = pstI->fOuterRadius + pstJ->fOuterRadius;
            const float ww = wx * wx + wy * wy;
            // Disks that move alike have no relative motion, and ww is a divisor just below.
            if (!(ww > 0.0f)) continue;
            const float dw = dx * wx + dy * wy;
            const float q = dx * dx + dy * dy - r * r - dw * dw / ww;
            if (!(q >= 0.0f && q < 1.0f)) continue;
            t = q;
        }
        // The contact has to come earlier than the ones both disks already have. With times 0.4
        // and 1 stored, a contact at 0.6 is dropped, because the first disk has stopped by then.
        if (!(t < pstWi->m_fDiskTime && t < pstWj->m_fDiskTime)) continue;
        // Taken between the centres at the moment of contact, not at the start, since the
        // direction between the disks turns as they pass each other.
        const MATH_st_Vector n2 =
            colstep_Unit((pstWj->m_stPosition.x + t * pstWj->m_stMove.x) - (pstWi->m_stPosition.x + t * pstWi->m_stMove.x),
                         (pstWj->m_stPosition.y + t * pstWj->m_stMove.y) - (pstWi->m_stPosition.y + t * pstWi->m_stMove.y));
        if (mode == COL_k_ResponseProjectMerge) COL_fn_vProjectMoves(&n2, pstWi, pstWj);
        // Each disk records the hit in its own pool, and a push that returns null leaves the hit
        // out.
        if (COL_st_DiskHit* pstHit = COL_fn_pPoolPush<COL_st_DiskHit>(&pstWi->m_stDiskHits)) *pstHit = {pstJ, t};
        if (COL_st_DiskHit* pstHit = COL_fn_pPoolPush<COL_st_DiskHit>(&pstWj->m_stDiskHits)) *pstHit = {pstI, t};
        // A report-only contact leaves the times alone, so it neither stops the disks nor hides a
        // later contact that does.
        if (mode != COL_k_ResponseReportOnly) {
            pstWi->m_fDiskTime = t;
            pstWj->m_fDiskTime = t;
            pstWi->m_lOtherDisk = int32_t(j);
            pstWj->m_lOtherDisk = int32_t(i);
        }
    }

    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        COL_st_DiskWork* pstW = &pstWork[i];
        // The earlier of wall and disk decides how far the disk gets.
        const float t = pstW->m_fSolidTime < pstW->m_fDiskTime ? pstW->m_fSolidTime : pstW->m_fDiskTime;
        if (!(t < 1.0f)) {
            pstW->m_stPosition.x += pstW->m_stMove.x;
            pstW->m_stPosition.y += pstW->m_stMove.y;
            pstW->m_stMove = {0.0f, 0.0f, 0.0f};
        } else {
            if (t > colstep_kMinTime) {
                pstW->m_stPosition.x += t * pstW->m_stMove.x;
                pstW->m_stPosition.y += t * pstW->m_stMove.y;
                // The part already travelled is taken off the move. With a move of 4 and t at
                // 0.25, the disk advances by 1 and keeps 3 for after the response.
                pstW->m_stMove.x -= t * pstW->m_stMove.x;
                pstW->m_stMove.y -= t * pstW->m_stMove.y;
            }
            // On a tie the disk contact wins, and the slide along the wall is left out.
            if (pstW->m_fDiskTime <= pstW->m_fSolidTime) {
                const int32_t other = pstW->m_lOtherDisk;
                // The disk with the lower index queues the pair, so two disks that name each other
                // are queued once. It also keeps the first index below the second, which
                // colstep_Triangle needs.
                if (other >= 0 && uint32_t(other) < n && int32_t(i) < other) {
                    if (COL_st_DiskPair* pstPair = COL_fn_pPoolPush<COL_st_DiskPair>(&stPairs))
                        *pstPair = {int32_t(i), other};
                    COL_fn_vReportDiskContact(pstDisk, colstep_Member(pstSet, uint32_t(other)));
                }
            } else {
                const MATH_st_Vector& normal = pstW->m_stHitNormal;
                // The tangent is the normal turned by a quarter, and just the part of the move
                // along it is kept. With normal (0, 1) the tangent is (1, 0), so a remaining move
                // of (2, -3) becomes (2, 0).
                const float tx = normal.y;
                const float ty = -normal.x;
                const float along = pstW->m_stMove.x * tx + pstW->m_stMove.y * ty;
                pstW->m_stMove.x = along * tx;
                pstW->m_stMove.y = along * ty;
                // A slide that does not lead towards the original request is dropped. A disk that
                // asked for (1, -3) keeps the slide (2, 0), while one that asked for (0, -3)
                // stops, since the product is 0.
                if (colstep_Dot2(pstW->m_stMove, pstDisk->stRequest) <= 0.0f) pstW->m_stMove = {0.0f, 0.0f, 0.0f};
            }
        }
        // Hits later than the point where the disk stopped were not reached and are not reported.
        const float reached = t < 1.0f ? t : 1.0f;
        for (uint32_t h = 0; h < pstW->m_stEdgeHits.m_ulCount; ++h) {
            const COL_st_EdgeHit* pstHit = COL_fn_pPoolElement<COL_st_EdgeHit>(&pstW->m_stEdgeHits, h);
            if (pstHit->fValue <= reached) COL_fn_vReportEdgeContact(pstDisk, pstHit, colstep_Crosses(pstW, pstHit));
        }
        for (uint32_t h = 0; h < pstW->m_stDiskHits.m_ulCount; ++h) {
            const COL_st_DiskHit* pstHit = COL_fn_pPoolElement<COL_st_DiskHit>(&pstW->m_stDiskHits, h);
            if (pstHit->m_fTime <= reached) COL_fn_vReportDiskContact(pstDisk, pstHit->m_pstOther);
        }
        pstW->m_stDiskHits.m_ulCount = 0;
        pstW->m_stEdgeHits.m_ulCount = 0;
    }

    // The responses wait until the disks have been advanced, so each one sees both records at
    // their final positions and the moves that remain.
    for (uint32_t p = 0; p < stPairs.m_ulCount; ++p) {
        const COL_st_DiskPair* pstPair = COL_fn_pPoolElement<COL_st_DiskPair>(&stPairs, p);
        const uint32_t i = uint32_t(pstPair->m_lFirst);
        const uint32_t j = uint32_t(pstPair->m_lSecond);
        COL_st_Disk* pstI = colstep_Member(pstSet, i);
        COL_st_Disk* pstJ = colstep_Member(pstSet, j);
        COL_tdpfn_Response pfnResponse = nullptr;
        int32_t parameter = 0;
        COL_fn_vGetResponse(pstI->lCategory, pstJ->lCategory, &pfnResponse, &parameter);
        // Each pair has its own cell, cleared at the start of the iteration, so nothing in it
        // carries over to the next.
        int32_t* plCell = plPairBuffer ? &plPairBuffer[colstep_Triangle(i, j)] : nullptr;
        pfnResponse(pstI, &pstWork[i], pstJ, &pstWork[j], plCell, parameter);
    }
}

// ---- One iteration ------------------------------------------------------------------------

void COL_fn_vStepSetOnce(COL_st_Set* pstSet, bool bWithLinks) {
    if (!pstSet) return;
    const uint32_t n = pstSet->stDisks.m_ulCount;
    if (n == 0) return;
    if (n > colstep_kMemberMax) {
        DBG_fn_vError("2D collision: set %d has %u disks, more than the %u a step handles; not stepped\n",
                      pstSet->lSlot, n, colstep_kMemberMax);
        return;
    }
    colstep_Storage stStorage;
    colstep_TakeStorage(n, &stStorage);
    COL_st_DiskWork* pstWork = stStorage.pstWork;
    for (uint32_t i = 0; i < n; ++i) {
        const COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        COL_st_DiskWork* pstW = &pstWork[i];
        std::memset(static_cast<void*>(pstW), 0, sizeof(*pstW));
        pstW->m_stPosition = pstDisk->stPosition;
        pstW->m_stMove = pstDisk->stRequest;
        const float r = pstDisk->fOuterRadius;
        // In the first phase the box covers the disk at rest, with its outer radius, because
        // overlaps are looked for before anything moves. The height is not padded.
        pstW->m_stBoxMin = {pstW->m_stPosition.x - r, pstW->m_stPosition.y - r, pstW->m_stPosition.z};
        pstW->m_stBoxMax = {pstW->m_stPosition.x + r, pstW->m_stPosition.y + r, pstW->m_stPosition.z};
        pstW->m_fSolidTime = 1.0f;
        pstW->m_fDiskTime = 1.0f;
        pstW->m_lOtherDisk = -1;
        // Each disk gets its own stretch of the shared hit arrays, so a full pool cannot spill
        // into its neighbour's.
        COL_fn_vInitPool(&pstW->m_stEdgeHits, stStorage.pstEdgeHits + size_t(i) * COL_k_2DBkgdContact_Count,
                         COL_k_2DBkgdContact_Count, COL_g_szEdgeHitOverflow);
        COL_fn_vInitPool(&pstW->m_stDiskHits, stStorage.pstDiskHits + size_t(i) * COL_k_2DDiskContact_Count,
                         COL_k_2DDiskContact_Count, COL_g_szDiskHitOverflow);
    }

    COL_fn_vResolveOverlaps(pstSet, pstWork, bWithLinks);
    COL_fn_vSweepAndRespond(pstSet, pstWork, stStorage.plPairBuffer, stStorage.pstPairList);

    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Disk* pstDisk = colstep_Member(pstSet, i);
        const COL_st_DiskWork* pstW = &pstWork[i];
        // Set for each disk of a stepped set, even one that ends where it began.
        pstDisk->ucFlags |= COL_k_DiskMoved;
        // Values far outside any world overflow the squared lengths; a disk
        // they would leave at NaN stays where it was, with nothing left to do.
        if (!std::isfinite(pstW->m_stPosition.x) || !std::isfinite(pstW->m_stPosition.y) ||
            !std::isfinite(pstW->m_stMove.x) || !std::isfinite(pstW->m_stMove.y)) {
            pstDisk->stShortfall = {pstDisk->stRequest.x, pstDisk->stRequest.y, 0.0f};
            pstDisk->stRequest = {0.0f, 0.0f, 0.0f};
            continue;
        }
        // The shortfall is the wished end minus the point reached, so it must be taken before
        // stPosition is overwritten. A disk at 0 asking for 4 and stopped at 1 falls short by 3.
        pstDisk->stShortfall.x = (pstDisk->stPosition.x + pstDisk->stRequest.x) - pstW->m_stPosition.x;
        pstDisk->stShortfall.y = (pstDisk->stPosition.y + pstDisk->stRequest.y) - pstW->m_stPosition.y;
        pstDisk->stPosition.x = pstW->m_stPosition.x;
        pstDisk->stPosition.y = pstW->m_stPosition.y;
        // Height is not swept: the whole requested z is applied at once, and the new request has z
        // at 0 so that the next iteration does not add it again.
        pstDisk->stPosition.z += pstDisk->stRequest.z;
        // The unspent move becomes the request, which is how further iterations let a disk slide
        // on after a contact.
        pstDisk->stRequest = {pstW->m_stMove.x, pstW->m_stMove.y, 0.0f};
    }
    // The work records live in this block, so it goes back after the last read from them.
    colstep_GiveStorage(&stStorage);
    if (n == 2) {
        const COL_st_Disk* pstA = colstep_Member(pstSet, 0);
        const COL_st_Disk* pstB = colstep_Member(pstSet, 1);
        const float dx = pstB->stPosition.x - pstA->stPosition.x;
        const float dy = pstB->stPosition.y - pstA->stPosition.y;
        ++COL_g_stRunStatistics.m_ulStepsOfPairs;
        COL_g_stRunStatistics.m_fLastPairDistance = std::sqrt(dx * dx + dy * dy);
    }
}

// ---- The steps ------------------------------------------------------------------------------

namespace {

// Remembers where the disk stood before the first iteration; later iterations change stPosition
// but not stStepStart.
void colstep_StartDisk(COL_st_Disk* pstDisk) {
    pstDisk->ucFlags &= uint8_t(~COL_k_DiskMoved);
    pstDisk->stStepStart = pstDisk->stPosition;
}

}  // namespace

// Steps the active sets together: each iteration goes through the sets before the next one begins.
// The step time is set first because the pushes scale with it. The disks near shared edges are
// gathered once before the iterations, and their transfer waits until the last iteration is done.
void COL_fn_vStepAllSets(int32_t lIterations, bool bWithLinks) {
    if (!COL_g_poDiskTable || !COL_g_poSetTable) return;
    if (COL_g_poContactContext) COL_g_poContactContext->m_fStepTime = colstep_StepTime();
    COL_fn_vResetOverflowReports();
    COL_fn_vPrepareReports();
    if (COL_g_poDiskTable->m_ulLiveCount > COL_g_stRunStatistics.m_ulMostDisks)
        COL_g_stRunStatistics.m_ulMostDisks = COL_g_poDiskTable->m_ulLiveCount;
    // Runs over the whole disk table, so disks outside any stepped set have their flag cleared
    // too.
    COL_fn_vForEachSlot(
        COL_g_poDiskTable, [](void* pvDisk, void*) { colstep_StartDisk(static_cast<COL_st_Disk*>(pvDisk)); },
        nullptr);
    if (bWithLinks) COL_fn_vCollectAllEdgeLinkDisks();
    for (int32_t it = 0; it < lIterations; ++it) {
        COL_fn_vForEachSlot(
            COL_g_poSetTable,
            [](void* pvSet, void* pvWithLinks) {
                auto* pstSet = static_cast<COL_st_Set*>(pvSet);
                if (pstSet->ucActive) COL_fn_vStepSetOnce(pstSet, *static_cast<bool*>(pvWithLinks));
            },
            &bWithLinks);
    }
    if (bWithLinks) COL_fn_vTransferAllEdgeLinkDisks();
}

// Does the same for one set: it starts just the member disks and handles just this set's links.
// Unlike COL_fn_vStepAllSets it neither calls COL_fn_vPrepareReports nor updates the highest disk
// count.
void COL_fn_vStepSet(COL_st_Set* pstSet, int32_t lIterations, bool bWithLinks) {
    if (!pstSet || !pstSet->ucActive) return;
    if (COL_g_poContactContext) COL_g_poContactContext->m_fStepTime = colstep_StepTime();
    COL_fn_vResetOverflowReports();
    for (uint32_t i = 0; i < pstSet->stDisks.m_ulCount; ++i) colstep_StartDisk(colstep_Member(pstSet, i));
    if (bWithLinks) {
        for (uint32_t l = 0; l < pstSet->stLinks.m_ulCount; ++l)
            COL_fn_vCollectEdgeLinkDisks(*BAS_fn_pGetElement(&pstSet->stLinks, l));
    }
    // With a count of zero or less no iteration runs, but the disks are still started and the
    // links still gathered and transferred.
    for (int32_t it = 0; it < lIterations; ++it) COL_fn_vStepSetOnce(pstSet, bWithLinks);
    if (bWithLinks) {
        for (uint32_t l = 0; l < pstSet->stLinks.m_ulCount; ++l)
            COL_fn_vTransferEdgeLinkDisks(*BAS_fn_pGetElement(&pstSet->stLinks, l));
    }
}
