#pragma once
// The geometric tests of the 2D collision, in the x-y plane: a disk at rest
// against an edge or another disk, and a moving disk (or point) against an
// edge or another moving disk, giving the time of first contact as a
// fraction of the motion (1: no contact within it).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct COL_st_Disk;
struct COL_st_DiskWork;
struct COL_st_ContactPool;
struct COL_st_Shape;

// An edge hit, appended to a caller's edge-hit pool.
struct COL_st_EdgeHit {
    MATH_st_Vector stNormal;   // z 0
    float fValue;              // a squared distance for touch tests, a time for sweeps
    int32_t lEdge;
    COL_st_Shape* pstShape;
    uint16_t uwFlags;
    uint8_t ucSide;            // side (touch, sweep) or closed (shape sweep) byte
};

// ---- Primitives ----
// An edge whose ends coincide is tested as its point: no division by a zero
// length, and its normal is taken from the centre's direction.
bool COL_fn_bDiskTouchesSegment(bool bOneSided, const MATH_st_Vector* pstCentre, float fRadius,
                                const MATH_st_Vector* pstA, const MATH_st_Vector* pstB, MATH_st_Vector* pstNormal,
                                MATH_st_Vector* pstClosest, float* pfSquaredDistance, bool* pbSide);
bool COL_fn_bDisksOverlap(const MATH_st_Vector* pstCentreA, float fRadiusA, const MATH_st_Vector* pstCentreB,
                          float fRadiusB, MATH_st_Vector* pstNormal, float* pfSquaredDistance,
                          MATH_st_Vector* pstContact);
float COL_fn_fSweepDiskLine(bool bOneSided, const MATH_st_Vector* pstA, const MATH_st_Vector* pstB,
                            const MATH_st_Vector* pstStart, const MATH_st_Vector* pstEnd, float fRadius, bool* pbSide);
float COL_fn_fSweepDiskPoint(const MATH_st_Vector* pstPoint, const MATH_st_Vector* pstStart,
                             const MATH_st_Vector* pstEnd, float fRadius);
float COL_fn_fSweepDiskSegment(bool bOneSided, const MATH_st_Vector* pstA, const MATH_st_Vector* pstB,
                               const MATH_st_Vector* pstStart, const MATH_st_Vector* pstEnd, float fRadius,
                               bool* pbSide);
float COL_fn_fSweepDisks(const MATH_st_Vector* pstStartA, const MATH_st_Vector* pstMoveA,
                         const MATH_st_Vector* pstStartB, const MATH_st_Vector* pstMoveB, float fRadiusA,
                         float fRadiusB);
bool COL_fn_bIsZero2D(const MATH_st_Vector* pstV);
int32_t COL_fn_lSolveLinear(float a, float b, float* pfX);
// Roots in ascending order.
int32_t COL_fn_lSolveQuadraticOrLinear(float a, float b, float c, float* pfRoots);
// Each work record's x-y move becomes its component along the direction.
void COL_fn_vProjectMoves(const MATH_st_Vector* pstDirection, COL_st_DiskWork* pstWorkA, COL_st_DiskWork* pstWorkB);

// ---- Hit-recording wrappers ----
// The edge is one-sided (solid) for a disk when its flags share no bit with
// the disk's edge mask.
bool COL_fn_bTouchEdge(COL_st_Shape* pstShape, uint32_t ulEdge, const COL_st_Disk* pstDisk, COL_st_DiskWork* pstWork);
void COL_fn_vSweepEdge(COL_st_Shape* pstShape, uint32_t ulEdge, const COL_st_Disk* pstDisk, COL_st_DiskWork* pstWork);
// A moving point or disk against every edge of a shape (the closing edge
// first for a closed shape). Solid edges lower the best solid time.
void COL_fn_vSweepShape(COL_st_Shape* pstShape, bool bClosed, const MATH_st_Vector* pstStart,
                        const MATH_st_Vector* pstEnd, float fRadius, uint16_t uwMask, bool bRecordAll,
                        COL_st_ContactPool* pstPool, float* pfBestSolidTime, MATH_st_Vector* pstBestNormal);
// The same for every shape of a list whose box overlaps the x-y box.
void COL_fn_vSweepShapeList(const BAS_st_Array<COL_st_Shape*>* pstList, bool bClosed, const MATH_st_Vector* pstBoxMin,
                            const MATH_st_Vector* pstBoxMax, const MATH_st_Vector* pstStart,
                            const MATH_st_Vector* pstEnd, float fRadius, uint16_t uwMask, bool bRecordAll,
                            COL_st_ContactPool* pstPool, float* pfBestSolidTime, MATH_st_Vector* pstBestNormal);
