#pragma once
// The 2D contact context: how two disks react when they meet (response modes
// looked up by disk category), the fixed-capacity pools that collect hits
// and contacts during a step, the contact reports kept for the AI module
// after a step, and the segment query.
//
// Pools never write past their capacity: a push beyond it is refused and the
// pool's message, which names the constant to raise, is reported once per
// step. The general contact buffer and the pair matrix are storage the
// context owns (reserved once, kept across frames so the AI can read the
// last step's contacts, freed at module stop), not scratch-stack frames that
// would outlive the frame that pushed them.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct COL_st_Disk;
struct COL_st_Set;
struct COL_st_DiskWork;

// ---- Pools --------------------------------------------------------------------
struct COL_st_ContactPool {
    uint32_t m_ulCount;
    uint32_t m_ulCapacity;
    void* m_pvBuffer;
    const char* m_szOverflowMessage;
};

constexpr uint32_t COL_k_2DContact_Max = 16384;
constexpr uint32_t COL_k_2DBkgdContact_Count = 128;
constexpr uint32_t COL_k_2DDiskContact_Count = 64;
constexpr uint32_t COL_k_2DGlobalDiskContact_Count = 256;

extern const char COL_g_szContactOverflow[];      // "Increase COL_k_2DContact_Max\n"
extern const char COL_g_szEdgeHitOverflow[];      // "Increase COL_k_2DBkgdContact_Count\n"
extern const char COL_g_szDiskHitOverflow[];      // "Increase COL_k_2DDiskContact_Count\n"
extern const char COL_g_szPairListOverflow[];     // "Increase COL_k_2DGlobalDiskContact_Count\n"

// Points the pool at a buffer of ulCapacity elements, count 0.
void COL_fn_vInitPool(COL_st_ContactPool* pstPool, void* pvBuffer, uint32_t ulCapacity, const char* szMessage);
// The next free element (uninitialised), or null when the pool is full: the
// push is refused and the pool's message is reported once per step.
void* COL_fn_pvPoolPush(COL_st_ContactPool* pstPool, uint32_t ulElementSize);
template <class T> inline T* COL_fn_pPoolPush(COL_st_ContactPool* pstPool) {
    return static_cast<T*>(COL_fn_pvPoolPush(pstPool, sizeof(T)));
}
template <class T> inline T* COL_fn_pPoolElement(const COL_st_ContactPool* pstPool, uint32_t ulIndex) {
    return static_cast<T*>(pstPool->m_pvBuffer) + ulIndex;
}
// Starts a new step for the overflow messages: each pool's message may be
// reported once again.
void COL_fn_vResetOverflowReports();

// ---- Records ------------------------------------------------------------------
// A contact as the AI module reads it (36 bytes).
struct COL_st_Contact {
    MATH_st_Vector m_stPointA;   // world position of disk A before the iteration
    MATH_st_Vector m_stSecond;   // disk contact: B's world position; edge contact: the normal's x, y and 0
    int32_t m_lDiskA;            // slot index
    int32_t m_lDiskB;            // slot index, -1 for an edge contact
    uint16_t m_uwEdgeFlags;
    uint8_t m_ucKind;            // bit 0 edge, bit 1 left side, bit 2 the remaining motion crosses the edge
    uint8_t m_ucPad;
};
static_assert(sizeof(COL_st_Contact) == 36);

constexpr uint8_t COL_k_ContactEdge = 0x01;
constexpr uint8_t COL_k_ContactLeftSide = 0x02;
constexpr uint8_t COL_k_ContactCrossed = 0x04;

struct COL_st_DiskHit {
    COL_st_Disk* m_pstOther;
    float m_fTime;
};

// Two member indexes of one set, lower first.
struct COL_st_DiskPair {
    int32_t m_lFirst;
    int32_t m_lSecond;
};

// A segment-query hit as the AI module reads it (24 bytes).
struct COL_st_QueryHit {
    MATH_st_Vector m_stNormal;   // unit length
    float m_fTime;               // along the query segment
    float m_fZero;
    uint16_t m_uwEdgeFlags;
    uint16_t m_uwZero;
};
static_assert(sizeof(COL_st_QueryHit) == 24);

// ---- Responses ------------------------------------------------------------------
// Called with both disks, their work records, the pair's cell of the step's
// pair buffer and the response's parameter.
typedef void (*COL_tdpfn_Response)(COL_st_Disk* pstDiskA, COL_st_DiskWork* pstWorkA, COL_st_Disk* pstDiskB,
                                   COL_st_DiskWork* pstWorkB, int32_t* plCell, int32_t lParameter);

constexpr int32_t COL_k_ResponseModeCount = 7;
constexpr int32_t COL_k_ResponseNone = 0;
constexpr int32_t COL_k_ResponseStop = 1;
constexpr int32_t COL_k_ResponseSlide = 2;
constexpr int32_t COL_k_ResponseMerge = 3;
constexpr int32_t COL_k_ResponseProjectMerge = 4;
constexpr int32_t COL_k_ResponseReportOnly = 5;
constexpr int32_t COL_k_ResponseHalt = 6;

constexpr int32_t COL_k_CategoryCount = 50;
constexpr int32_t COL_k_PairResponseCount = COL_k_CategoryCount * (COL_k_CategoryCount + 1) / 2;   // 1275

struct COL_st_Response {
    COL_tdpfn_Response m_pfnResponse;   // null: the default is used
    int32_t m_lParameter;
};

struct COL_st_ResponseTable {
    COL_tdpfn_Response m_pfnDefault;
    BAS_st_Array<COL_st_Response> m_stPairs;   // lower triangle: categories i <= j at j (j + 1) / 2 + i
    int32_t m_lCategoryCount;
    int32_t m_lDefaultParameter;
};

// ---- The context ---------------------------------------------------------------------
constexpr uint8_t COL_k_ReportAllDisks = 0x01;
constexpr uint8_t COL_k_ReportAllEdges = 0x02;

struct COL_st_ContactContext {
    COL_tdpfn_Response m_apfnModes[COL_k_ResponseModeCount];
    COL_st_ResponseTable m_stResponses;
    COL_st_ContactPool m_stContacts;             // buffer: m_pstContactStorage while reports are prepared, else null
    BAS_st_Array<COL_st_QueryHit> m_stQueryHits;
    uint32_t m_ulMatrixSize;                     // L (L + 1) / 2
    uint32_t m_ulMatrixRounded;                  // the size rounded up to a multiple of 32
    int32_t* m_plMatrix;                         // contact index per pair of report indexes, -1 for none; null when not prepared
    int32_t m_lReportingDisks;
    uint8_t m_ucReportFlags;
    float m_fStepTime;
    // Owned storage behind the pool and the matrix, kept between steps.
    COL_st_Contact* m_pstContactStorage;
    BAS_st_Array<int32_t> m_stMatrixStorage;
    // Report indexes of the prepared matrix: L at preparation.
    int32_t m_lReportedDiskCount;
    // Bit per pool message already reported in this step.
    uint8_t m_ucOverflowReported;
};

extern COL_st_ContactContext* COL_g_poContactContext;

COL_st_ContactContext* COL_fn_poInitContactContext();
void COL_fn_vFreeContactContext(COL_st_ContactContext* pstContext);
// Relocation step: the response table, the query-hit array and the owned
// contact and matrix storage.
void COL_fn_vRelocateContactContext(COL_st_ContactContext* pstContext);

// The world reset: the pair table cleared (the default kept), the last
// step's reports released, and no disk counted as reporting (the reset frees
// every disk).
void COL_fn_vResetContactContext();

void COL_fn_vSetPairResponse(int32_t lCategoryA, int32_t lCategoryB, int32_t lMode);
void COL_fn_vSetDefaultResponse(int32_t lMode);
void COL_fn_vClearPairResponses();
void COL_fn_vGetResponse(int32_t lCategoryA, int32_t lCategoryB, COL_tdpfn_Response* ppfnResponse,
                         int32_t* plParameter);
// The mode of a response function: 0 to 6, or -1 for a function that is not a mode.
int32_t COL_fn_lResponseMode(COL_tdpfn_Response pfnResponse);

void COL_fn_vSetReportAll(bool bDisks, bool bEdges);
// Counts a disk that starts or stops reporting (its flag bits 2 and 3).
void COL_fn_vCountReportingDisk(bool bStarts);

void COL_fn_vPrepareReports();
void COL_fn_vAssignReportIndexes();
// Nulls the pool's buffer and the matrix; the storage is kept.
void COL_fn_vReleaseReports();
void COL_fn_vReportDiskContact(COL_st_Disk* pstDiskX, COL_st_Disk* pstDiskY);
struct COL_st_EdgeHit;
void COL_fn_vReportEdgeContact(COL_st_Disk* pstDisk, const COL_st_EdgeHit* pstHit, bool bCrossed);

// Appends one record (36 or 24 bytes) to the AI array it is given.
typedef void (*COL_tdpfn_AppendRecord)(void* pvArray, const void* pvRecord);
int32_t COL_fn_lCountDiskContacts(const COL_st_Disk* pstDisk);
void COL_fn_vCopyDiskContacts(const COL_st_Disk* pstDisk, void* pvArray, COL_tdpfn_AppendRecord pfnAppend);
// Contacts in the general pool of the last prepared step.
int32_t COL_fn_lCountAllContacts();
void COL_fn_vCopyAllContacts(void* pvArray, COL_tdpfn_AppendRecord pfnAppend);

constexpr int32_t COL_k_QueryNothing = 0x20;
// The hits of a segment through the set's walls (world coordinates), or null
// when flags has bit 5.
BAS_st_Array<COL_st_QueryHit>* COL_fn_poQuerySegment(COL_st_Set* pstSet, const MATH_st_Vector* pstStart,
                                                      const MATH_st_Vector* pstEnd, uint32_t ulMask, int32_t lFlags);

// The seven response modes.
void COL_fn_vResponseNone(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
void COL_fn_vResponseStop(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
void COL_fn_vResponseSlide(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
void COL_fn_vResponseMerge(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
void COL_fn_vResponseProjectMerge(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*,
                                  int32_t);
void COL_fn_vResponseReportOnly(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
void COL_fn_vResponseHalt(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t);
