#pragma once
// The 2D collision step: moves every disk of a set by its displacement
// request without passing through solid edges or other disks. An iteration
// has two phases: phase 1 resolves overlaps of disks at rest (pushes out of
// edges, separates disks), phase 2 sweeps each disk along its move, stops or
// slides it at the first contact and applies the disk-disk responses.
#include <cstdint>

#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/foundation/math/MATH.h"

// One per member disk of a set for one iteration, in member order.
struct COL_st_DiskWork {
    MATH_st_Vector m_stPosition;          // set coordinates
    MATH_st_Vector m_stMove;              // the motion for this iteration
    float m_fMotionConstant;              // position . move (x-y)
    MATH_st_Vector m_stPositionCorrection;
    MATH_st_Vector m_stMoveCorrection;
    MATH_st_Vector m_stHitNormal;
    COL_st_ContactPool m_stEdgeHits;      // COL_st_EdgeHit, 128
    COL_st_ContactPool m_stDiskHits;      // COL_st_DiskHit, 64
    MATH_st_Vector m_stBoxMin;
    MATH_st_Vector m_stBoxMax;
    float m_fSolidTime;
    float m_fDiskTime;
    float m_fBestSquaredDistance;
    int32_t m_lOtherDisk;                 // member index, -1 for none
};

// What the steps did over the whole run, for the program's run report; the
// world reset frees disks but leaves these.
struct COL_st_RunStatistics {
    uint32_t m_ulMostDisks;          // live disks at the start of a step, at most
    uint32_t m_ulDiskContacts;       // disk contacts recorded in the reports
    uint32_t m_ulStepsOfPairs;       // steps of a set of two disks
    float m_fLastPairDistance;       // centre distance of those two disks after the last such step
};
extern COL_st_RunStatistics COL_g_stRunStatistics;

// The global step: every active set, with the reports prepared first.
void COL_fn_vStepAllSets(int32_t lIterations, bool bWithLinks);
// One set; records into the reports of the last global step.
void COL_fn_vStepSet(COL_st_Set* pstSet, int32_t lIterations, bool bWithLinks);
// One iteration of one set.
void COL_fn_vStepSetOnce(COL_st_Set* pstSet, bool bWithLinks);

// The phases, exposed for the tests.
// Phase 1 runs the broad phase on the boxes at rest and leaves the swept
// boxes for phase 2; with links, disks gathered near a shared edge are
// separated too.
void COL_fn_vResolveOverlaps(COL_st_Set* pstSet, COL_st_DiskWork* pstWork, bool bWithLinks);
// Phase 2 applies the disk responses with the pair buffer (n (n + 1) / 2
// cells) and a pair list of COL_k_2DGlobalDiskContact_Count entries.
void COL_fn_vSweepAndRespond(COL_st_Set* pstSet, COL_st_DiskWork* pstWork, int32_t* plPairBuffer,
                             COL_st_DiskPair* pstPairList);
