#include "engine/simulation/collision2d/detail/COL_Contact2D.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "engine/simulation/collision2d/detail/COL_Tests2D.h"
#include "engine/foundation/geometry/GEO.h"

COL_st_ContactContext* COL_g_poContactContext = nullptr;

const char COL_g_szContactOverflow[] = "Increase COL_k_2DContact_Max\n";
const char COL_g_szEdgeHitOverflow[] = "Increase COL_k_2DBkgdContact_Count\n";
const char COL_g_szDiskHitOverflow[] = "Increase COL_k_2DDiskContact_Count\n";
const char COL_g_szPairListOverflow[] = "Increase COL_k_2DGlobalDiskContact_Count\n";

namespace {

// The bit of a pool's message in the context's reported-once mask.
uint8_t colcontact_OverflowBit(const char* szMessage) {
    if (szMessage == COL_g_szContactOverflow) return 0x01;
    if (szMessage == COL_g_szEdgeHitOverflow) return 0x02;
    if (szMessage == COL_g_szDiskHitOverflow) return 0x04;
    if (szMessage == COL_g_szPairListOverflow) return 0x08;
    return 0x10;
}

// Lower triangle over indexes i <= j.
inline uint32_t colcontact_Triangle(uint32_t i, uint32_t j) { return j * (j + 1) / 2 + i; }

constexpr float colcontact_kZero = 1e-9f;
// 64 MB of pair cells: about 5,800 live disks.
constexpr uint64_t colcontact_kMatrixCellsMax = uint64_t(1) << 24;

// The unit vector from a to b in x-y; (1, 0) when they coincide.
MATH_st_Vector colcontact_UnitBetween(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    float x = b.x - a.x;
    float y = b.y - a.y;
    if (std::fabs(x) < colcontact_kZero && std::fabs(y) < colcontact_kZero) return {1.0f, 0.0f, 0.0f};
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length, 0.0f};
}

inline bool colcontact_Fixed(const COL_st_Disk* pstDisk) { return (pstDisk->ucFlags & COL_k_DiskFixed) != 0; }

MATH_st_Vector colcontact_WorldPosition(const COL_st_Disk* pstDisk) { return COL_fn_stDiskWorldPosition(pstDisk); }

bool colcontact_ReportsWanted(const COL_st_ContactContext* pstContext) {
    return pstContext->m_lReportingDisks != 0 || pstContext->m_ucReportFlags != 0;
}

// Both moves become the merged move along the centre line.
void colcontact_Merge(COL_st_Disk* pstDiskA, COL_st_DiskWork* pstWorkA, COL_st_Disk* pstDiskB,
                      COL_st_DiskWork* pstWorkB) {
    const MATH_st_Vector n = colcontact_UnitBetween(pstWorkA->m_stPosition, pstWorkB->m_stPosition);
    float wA = 0.0f;
    float wB = 0.0f;
    if (!colcontact_Fixed(pstDiskA) && !colcontact_Fixed(pstDiskB)) {
        const float total = pstDiskA->fMass + pstDiskB->fMass;
        if (std::fabs(total) < colcontact_kZero) {
            wA = 0.5f;
        } else {
            wA = pstDiskA->fMass / total;
        }
        wB = 1.0f - wA;
    }
    const float s = (wA * pstWorkA->m_stMove.x + wB * pstWorkB->m_stMove.x) * n.x +
                    (wA * pstWorkA->m_stMove.y + wB * pstWorkB->m_stMove.y) * n.y;
    pstWorkA->m_stMove.x = s * n.x;
    pstWorkA->m_stMove.y = s * n.y;
    pstWorkB->m_stMove = pstWorkA->m_stMove;
}

}  // namespace

// ---- Pools ------------------------------------------------------------------------

void COL_fn_vInitPool(COL_st_ContactPool* pstPool, void* pvBuffer, uint32_t ulCapacity, const char* szMessage) {
    pstPool->m_ulCount = 0;
    pstPool->m_ulCapacity = ulCapacity;
    pstPool->m_pvBuffer = pvBuffer;
    pstPool->m_szOverflowMessage = szMessage;
}

void* COL_fn_pvPoolPush(COL_st_ContactPool* pstPool, uint32_t ulElementSize) {
    if (!pstPool->m_pvBuffer || pstPool->m_ulCount >= pstPool->m_ulCapacity) {
        if (pstPool->m_pvBuffer && pstPool->m_szOverflowMessage) {
            const uint8_t bit = colcontact_OverflowBit(pstPool->m_szOverflowMessage);
            COL_st_ContactContext* pstContext = COL_g_poContactContext;
            if (!pstContext || !(pstContext->m_ucOverflowReported & bit)) {
                if (pstContext) pstContext->m_ucOverflowReported |= bit;
                DBG_fn_vError("%s", pstPool->m_szOverflowMessage);
            }
        }
        return nullptr;
    }
    void* element = static_cast<char*>(pstPool->m_pvBuffer) + size_t(pstPool->m_ulCount) * ulElementSize;
    ++pstPool->m_ulCount;
    return element;
}

void COL_fn_vResetOverflowReports() {
    if (COL_g_poContactContext) COL_g_poContactContext->m_ucOverflowReported = 0;
}

// ---- Responses ------------------------------------------------------------------------

void COL_fn_vResponseNone(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*, int32_t) {}

void COL_fn_vResponseStop(COL_st_Disk*, COL_st_DiskWork* pstWorkA, COL_st_Disk*, COL_st_DiskWork* pstWorkB,
                          int32_t*, int32_t) {
    pstWorkA->m_stMove = {0.0f, 0.0f, 0.0f};
    pstWorkB->m_stMove = {0.0f, 0.0f, 0.0f};
}

void COL_fn_vResponseSlide(COL_st_Disk* pstDiskA, COL_st_DiskWork* pstWorkA, COL_st_Disk* pstDiskB,
                           COL_st_DiskWork* pstWorkB, int32_t*, int32_t) {
    const MATH_st_Vector n = colcontact_UnitBetween(pstWorkA->m_stPosition, pstWorkB->m_stPosition);
    // The tangent: the centre line turned a quarter to the left.
    const MATH_st_Vector t = {-n.y, n.x, 0.0f};
    const auto keepAlong = [&t](MATH_st_Vector& move) {
        const float along = move.x * t.x + move.y * t.y;
        move.x = along * t.x;
        move.y = along * t.y;
    };
    if (!colcontact_Fixed(pstDiskA)) keepAlong(pstWorkA->m_stMove);
    if (!colcontact_Fixed(pstDiskB)) keepAlong(pstWorkB->m_stMove);
}

void COL_fn_vResponseMerge(COL_st_Disk* pstDiskA, COL_st_DiskWork* pstWorkA, COL_st_Disk* pstDiskB,
                           COL_st_DiskWork* pstWorkB, int32_t*, int32_t) {
    colcontact_Merge(pstDiskA, pstWorkA, pstDiskB, pstWorkB);
}

// The projection onto the centre line is done by the step when the disks
// meet; the response itself is the merge.
void COL_fn_vResponseProjectMerge(COL_st_Disk* pstDiskA, COL_st_DiskWork* pstWorkA, COL_st_Disk* pstDiskB,
                                  COL_st_DiskWork* pstWorkB, int32_t*, int32_t) {
    colcontact_Merge(pstDiskA, pstWorkA, pstDiskB, pstWorkB);
}

void COL_fn_vResponseReportOnly(COL_st_Disk*, COL_st_DiskWork*, COL_st_Disk*, COL_st_DiskWork*, int32_t*,
                                int32_t) {}

void COL_fn_vResponseHalt(COL_st_Disk*, COL_st_DiskWork* pstWorkA, COL_st_Disk*, COL_st_DiskWork* pstWorkB,
                          int32_t*, int32_t) {
    pstWorkA->m_stMove = {0.0f, 0.0f, 0.0f};
    pstWorkB->m_stMove = {0.0f, 0.0f, 0.0f};
}

// ---- The context ------------------------------------------------------------------------

COL_st_ContactContext* COL_fn_poInitContactContext() {
    auto* pstContext = static_cast<COL_st_ContactContext*>(MEM_fn_pvAlloc(sizeof(COL_st_ContactContext)));
    std::memset(static_cast<void*>(pstContext), 0, sizeof(*pstContext));
    pstContext->m_apfnModes[0] = COL_fn_vResponseNone;
    pstContext->m_apfnModes[1] = COL_fn_vResponseStop;
    pstContext->m_apfnModes[2] = COL_fn_vResponseSlide;
    pstContext->m_apfnModes[3] = COL_fn_vResponseMerge;
    pstContext->m_apfnModes[4] = COL_fn_vResponseProjectMerge;
    pstContext->m_apfnModes[5] = COL_fn_vResponseReportOnly;
    pstContext->m_apfnModes[6] = COL_fn_vResponseHalt;
    pstContext->m_stResponses.m_pfnDefault = COL_fn_vResponseStop;
    pstContext->m_stResponses.m_lDefaultParameter = 0;
    pstContext->m_stResponses.m_lCategoryCount = COL_k_CategoryCount;
    BAS_fn_vSetCount(&pstContext->m_stResponses.m_stPairs, COL_k_PairResponseCount);
    std::memset(pstContext->m_stResponses.m_stPairs.m_pvData, 0, sizeof(COL_st_Response) * COL_k_PairResponseCount);
    COL_fn_vInitPool(&pstContext->m_stContacts, nullptr, 0, COL_g_szContactOverflow);
    pstContext->m_lReportedDiskCount = 0;
    return pstContext;
}

void COL_fn_vFreeContactContext(COL_st_ContactContext* pstContext) {
    if (!pstContext) return;
    BAS_fn_vFreeArray(&pstContext->m_stQueryHits);
    BAS_fn_vFreeArray(&pstContext->m_stResponses.m_stPairs);
    BAS_fn_vFreeArray(&pstContext->m_stMatrixStorage);
    if (pstContext->m_pstContactStorage) MEM_fn_vFree(pstContext->m_pstContactStorage);
    if (COL_g_poContactContext == pstContext) COL_g_poContactContext = nullptr;
    MEM_fn_vFree(pstContext);
}

void COL_fn_vRelocateContactContext(COL_st_ContactContext* pstContext) {
    if (!pstContext || !MEM_fn_bBeginRelocation(pstContext)) return;
    const bool poolOnStorage = pstContext->m_stContacts.m_pvBuffer != nullptr;
    const bool matrixOnStorage = pstContext->m_plMatrix != nullptr;
    BAS_fn_vRelocateArray(&pstContext->m_stResponses.m_stPairs);
    BAS_fn_vRelocateArray(&pstContext->m_stQueryHits);
    BAS_fn_vRelocateArray(&pstContext->m_stMatrixStorage);
    MEM_fn_vRelocate(pstContext->m_pstContactStorage);
    // The pool and the matrix point at the owned storage: follow it.
    pstContext->m_stContacts.m_pvBuffer = poolOnStorage ? pstContext->m_pstContactStorage : nullptr;
    pstContext->m_plMatrix = matrixOnStorage ? BAS_fn_pGetData(&pstContext->m_stMatrixStorage) : nullptr;
}

void COL_fn_vResetContactContext() {
    if (!COL_g_poContactContext) return;
    COL_fn_vClearPairResponses();
    COL_fn_vReleaseReports();
    COL_g_poContactContext->m_lReportingDisks = 0;
}

void COL_fn_vSetPairResponse(int32_t lCategoryA, int32_t lCategoryB, int32_t lMode) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) return;
    if (lCategoryA < 0 || lCategoryA >= COL_k_CategoryCount || lCategoryB < 0 || lCategoryB >= COL_k_CategoryCount)
        return;
    if (lMode < 0 || lMode >= COL_k_ResponseModeCount) {
        DBG_fn_vError("2D collision: response mode %d does not exist\n", lMode);
        return;
    }
    const uint32_t low = uint32_t(lCategoryA < lCategoryB ? lCategoryA : lCategoryB);
    const uint32_t high = uint32_t(lCategoryA < lCategoryB ? lCategoryB : lCategoryA);
    COL_st_Response* pstEntry = BAS_fn_pGetElement(&pstContext->m_stResponses.m_stPairs, colcontact_Triangle(low, high));
    pstEntry->m_pfnResponse = pstContext->m_apfnModes[lMode];
    pstEntry->m_lParameter = 0;
}

void COL_fn_vSetDefaultResponse(int32_t lMode) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) return;
    if (lMode < 0 || lMode >= COL_k_ResponseModeCount) {
        DBG_fn_vError("2D collision: response mode %d does not exist\n", lMode);
        return;
    }
    pstContext->m_stResponses.m_pfnDefault = pstContext->m_apfnModes[lMode];
    pstContext->m_stResponses.m_lDefaultParameter = 0;
}

void COL_fn_vClearPairResponses() {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !pstContext->m_stResponses.m_stPairs.m_pvData) return;
    std::memset(pstContext->m_stResponses.m_stPairs.m_pvData, 0,
                sizeof(COL_st_Response) * pstContext->m_stResponses.m_stPairs.m_ulCount);
}

void COL_fn_vGetResponse(int32_t lCategoryA, int32_t lCategoryB, COL_tdpfn_Response* ppfnResponse,
                         int32_t* plParameter) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) {
        *ppfnResponse = COL_fn_vResponseStop;
        *plParameter = 0;
        return;
    }
    *ppfnResponse = pstContext->m_stResponses.m_pfnDefault;
    *plParameter = pstContext->m_stResponses.m_lDefaultParameter;
    if (lCategoryA < 0 || lCategoryA >= COL_k_CategoryCount || lCategoryB < 0 || lCategoryB >= COL_k_CategoryCount)
        return;
    const uint32_t low = uint32_t(lCategoryA < lCategoryB ? lCategoryA : lCategoryB);
    const uint32_t high = uint32_t(lCategoryA < lCategoryB ? lCategoryB : lCategoryA);
    const COL_st_Response* pstEntry =
        BAS_fn_pGetElement(&pstContext->m_stResponses.m_stPairs, colcontact_Triangle(low, high));
    if (pstEntry->m_pfnResponse) {
        *ppfnResponse = pstEntry->m_pfnResponse;
        *plParameter = pstEntry->m_lParameter;
    }
}

int32_t COL_fn_lResponseMode(COL_tdpfn_Response pfnResponse) {
    if (pfnResponse == COL_fn_vResponseNone) return COL_k_ResponseNone;
    if (pfnResponse == COL_fn_vResponseStop) return COL_k_ResponseStop;
    if (pfnResponse == COL_fn_vResponseSlide) return COL_k_ResponseSlide;
    if (pfnResponse == COL_fn_vResponseMerge) return COL_k_ResponseMerge;
    if (pfnResponse == COL_fn_vResponseProjectMerge) return COL_k_ResponseProjectMerge;
    if (pfnResponse == COL_fn_vResponseReportOnly) return COL_k_ResponseReportOnly;
    if (pfnResponse == COL_fn_vResponseHalt) return COL_k_ResponseHalt;
    return -1;
}

// ---- Reports ------------------------------------------------------------------------

void COL_fn_vSetReportAll(bool bDisks, bool bEdges) {
    if (!COL_g_poContactContext) return;
    COL_g_poContactContext->m_ucReportFlags =
        uint8_t((bDisks ? COL_k_ReportAllDisks : 0) | (bEdges ? COL_k_ReportAllEdges : 0));
}

void COL_fn_vCountReportingDisk(bool bStarts) {
    if (!COL_g_poContactContext) return;
    if (bStarts) {
        ++COL_g_poContactContext->m_lReportingDisks;
    } else if (COL_g_poContactContext->m_lReportingDisks > 0) {
        --COL_g_poContactContext->m_lReportingDisks;
    }
}

void COL_fn_vReleaseReports() {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) return;
    pstContext->m_plMatrix = nullptr;
    pstContext->m_ulMatrixSize = 0;
    pstContext->m_ulMatrixRounded = 0;
    pstContext->m_lReportedDiskCount = 0;
    COL_fn_vInitPool(&pstContext->m_stContacts, nullptr, 0, COL_g_szContactOverflow);
}

void COL_fn_vPrepareReports() {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) return;
    // The last step's reports are replaced, whether or not this step records.
    COL_fn_vReleaseReports();
    if (!colcontact_ReportsWanted(pstContext)) return;
    if (!pstContext->m_pstContactStorage) {
        pstContext->m_pstContactStorage =
            static_cast<COL_st_Contact*>(MEM_fn_pvAlloc(sizeof(COL_st_Contact) * COL_k_2DContact_Max));
    }
    COL_fn_vInitPool(&pstContext->m_stContacts, pstContext->m_pstContactStorage, COL_k_2DContact_Max,
                     COL_g_szContactOverflow);
    const uint32_t live = COL_g_poDiskTable ? COL_g_poDiskTable->m_ulLiveCount : 0;
    const uint64_t size = uint64_t(live) * (uint64_t(live) + 1) / 2;
    const uint64_t rounded = (size + 31) & ~uint64_t(31);
    if (rounded > colcontact_kMatrixCellsMax) {
        // Its cells grow with the square of the disks: past this the step
        // records edge contacts only.
        DBG_fn_vError("2D collision: %u disks are too many for the contact matrix; no disk contact is recorded\n",
                      live);
    } else if (rounded != 0) {
        BAS_fn_vReserveAtLeast(&pstContext->m_stMatrixStorage, uint32_t(rounded));
        pstContext->m_ulMatrixSize = uint32_t(size);
        pstContext->m_ulMatrixRounded = uint32_t(rounded);
        pstContext->m_plMatrix = BAS_fn_pGetData(&pstContext->m_stMatrixStorage);
        std::memset(pstContext->m_plMatrix, 0xFF, sizeof(int32_t) * size_t(rounded));
        pstContext->m_lReportedDiskCount = int32_t(live);
    }
    COL_fn_vAssignReportIndexes();
}

void COL_fn_vAssignReportIndexes() {
    COL_st_SlotTable* pstTable = COL_g_poDiskTable;
    if (!pstTable || pstTable->m_ucReportIndexesCurrent) return;
    int32_t next = 0;
    COL_fn_vForEachSlot(
        pstTable,
        [](void* pvElement, void* pvUser) {
            int32_t* plNext = static_cast<int32_t*>(pvUser);
            static_cast<COL_st_Disk*>(pvElement)->lReportIndex = (*plNext)++;
        },
        &next);
    pstTable->m_ucReportIndexesCurrent = 1;
}

void COL_fn_vReportDiskContact(COL_st_Disk* pstDiskX, COL_st_Disk* pstDiskY) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !colcontact_ReportsWanted(pstContext)) return;
    if (!pstContext->m_plMatrix) return;
    const COL_st_Disk* pstA = pstDiskX;
    const COL_st_Disk* pstB = pstDiskY;
    if (pstA->lReportIndex > pstB->lReportIndex) {
        pstA = pstDiskY;
        pstB = pstDiskX;
    }
    // A disk created after the reports were prepared has no row in the matrix.
    if (pstA->lReportIndex < 0 || pstB->lReportIndex >= pstContext->m_lReportedDiskCount) return;
    if (!(pstContext->m_ucReportFlags & COL_k_ReportAllDisks) && !(pstA->ucFlags & COL_k_DiskReportDisks) &&
        !(pstB->ucFlags & COL_k_DiskReportDisks))
        return;
    int32_t* plCell = &pstContext->m_plMatrix[colcontact_Triangle(uint32_t(pstA->lReportIndex),
                                                                  uint32_t(pstB->lReportIndex))];
    if (*plCell != -1) return;
    const uint32_t index = pstContext->m_stContacts.m_ulCount;
    COL_st_Contact* pstContact = COL_fn_pPoolPush<COL_st_Contact>(&pstContext->m_stContacts);
    if (!pstContact) return;
    pstContact->m_stPointA = colcontact_WorldPosition(pstA);
    pstContact->m_stSecond = colcontact_WorldPosition(pstB);
    pstContact->m_lDiskA = pstA->lSlot;
    pstContact->m_lDiskB = pstB->lSlot;
    pstContact->m_uwEdgeFlags = 0;
    pstContact->m_ucKind = 0;
    pstContact->m_ucPad = 0;
    *plCell = int32_t(index);
    ++COL_g_stRunStatistics.m_ulDiskContacts;
}

void COL_fn_vReportEdgeContact(COL_st_Disk* pstDisk, const COL_st_EdgeHit* pstHit, bool bCrossed) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !colcontact_ReportsWanted(pstContext)) return;
    if (!(pstContext->m_ucReportFlags & COL_k_ReportAllEdges) && !(pstDisk->ucFlags & COL_k_DiskReportEdges)) return;
    COL_st_Contact* pstContact = COL_fn_pPoolPush<COL_st_Contact>(&pstContext->m_stContacts);
    if (!pstContact) return;
    pstContact->m_stPointA = colcontact_WorldPosition(pstDisk);
    pstContact->m_stSecond = {pstHit->stNormal.x, pstHit->stNormal.y, 0.0f};
    pstContact->m_lDiskA = pstDisk->lSlot;
    pstContact->m_lDiskB = -1;
    pstContact->m_uwEdgeFlags = pstHit->uwFlags;
    pstContact->m_ucKind =
        uint8_t(COL_k_ContactEdge | ((pstHit->ucSide & 1) ? COL_k_ContactLeftSide : 0) | (bCrossed ? COL_k_ContactCrossed : 0));
    pstContact->m_ucPad = 0;
}

namespace {

// Walks the cells of a disk's row and column of the matrix in report order.
template <class F> void colcontact_ForEachDiskContact(const COL_st_Disk* pstDisk, F&& visit) {
    const COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !pstContext->m_plMatrix) return;
    const int32_t k = pstDisk->lReportIndex;
    const int32_t count = pstContext->m_lReportedDiskCount;
    if (k < 0 || k >= count) return;
    for (int32_t j = 0; j <= k; ++j) {
        const int32_t cell = pstContext->m_plMatrix[colcontact_Triangle(uint32_t(j), uint32_t(k))];
        if (cell >= 0 && uint32_t(cell) < pstContext->m_stContacts.m_ulCount) visit(cell);
    }
    for (int32_t i = k + 1; i < count; ++i) {
        const int32_t cell = pstContext->m_plMatrix[colcontact_Triangle(uint32_t(k), uint32_t(i))];
        if (cell >= 0 && uint32_t(cell) < pstContext->m_stContacts.m_ulCount) visit(cell);
    }
}

}  // namespace

int32_t COL_fn_lCountDiskContacts(const COL_st_Disk* pstDisk) {
    int32_t count = 0;
    colcontact_ForEachDiskContact(pstDisk, [&count](int32_t) { ++count; });
    return count;
}

void COL_fn_vCopyDiskContacts(const COL_st_Disk* pstDisk, void* pvArray, COL_tdpfn_AppendRecord pfnAppend) {
    const COL_st_ContactContext* pstContext = COL_g_poContactContext;
    colcontact_ForEachDiskContact(pstDisk, [&](int32_t cell) {
        pfnAppend(pvArray, COL_fn_pPoolElement<COL_st_Contact>(&pstContext->m_stContacts, uint32_t(cell)));
    });
}

int32_t COL_fn_lCountAllContacts() {
    const COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !pstContext->m_stContacts.m_pvBuffer) return 0;
    return int32_t(pstContext->m_stContacts.m_ulCount);
}

void COL_fn_vCopyAllContacts(void* pvArray, COL_tdpfn_AppendRecord pfnAppend) {
    const COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext || !pstContext->m_stContacts.m_pvBuffer) return;
    for (uint32_t i = 0; i < pstContext->m_stContacts.m_ulCount; ++i)
        pfnAppend(pvArray, COL_fn_pPoolElement<COL_st_Contact>(&pstContext->m_stContacts, i));
}

// ---- The segment query ------------------------------------------------------------------------

BAS_st_Array<COL_st_QueryHit>* COL_fn_poQuerySegment(COL_st_Set* pstSet, const MATH_st_Vector* pstStart,
                                                      const MATH_st_Vector* pstEnd, uint32_t ulMask, int32_t lFlags) {
    COL_st_ContactContext* pstContext = COL_g_poContactContext;
    if (!pstContext) return nullptr;
    BAS_st_Array<COL_st_QueryHit>* pstHits = &pstContext->m_stQueryHits;
    // The last query's hits go; a large array is given back down to 256.
    BAS_fn_vClearArray(pstHits);
    if (pstHits->m_ulCapacity > 256) BAS_fn_vSetCapacity(pstHits, 256);
    if (lFlags & COL_k_QueryNothing) return nullptr;
    if (!pstSet) return pstHits;
    const MATH_st_Vector start = {pstStart->x - pstSet->stOffset.x, pstStart->y - pstSet->stOffset.y,
                                  pstStart->z - pstSet->stOffset.z};
    const MATH_st_Vector end = {pstEnd->x - pstSet->stOffset.x, pstEnd->y - pstSet->stOffset.y,
                                pstEnd->z - pstSet->stOffset.z};
    GEO_st_Box box;
    GEO_fn_vResetBox(&box);
    GEO_fn_vAddPointToBox(&start, &box);
    GEO_fn_vAddPointToBox(&end, &box);

    void* pvFrame = MEM_fn_pvStackPush(sizeof(COL_st_EdgeHit) * COL_k_2DBkgdContact_Count);
    COL_st_ContactPool stPool;
    COL_fn_vInitPool(&stPool, pvFrame, COL_k_2DBkgdContact_Count, COL_g_szEdgeHitOverflow);
    float bestSolidTime = 1.0f;
    MATH_st_Vector bestNormal = {0.0f, 0.0f, 0.0f};
    for (uint32_t list = 0; list < 4; ++list) {
        const bool closed = list == COL_k_ClosedBackground || list == COL_k_ClosedExtra;
        COL_fn_vSweepShapeList(&pstSet->astShapes[list], closed, &box.stMin, &box.stMax, &start, &end, 0.0f,
                               uint16_t(ulMask), true, &stPool, &bestSolidTime, &bestNormal);
    }
    for (uint32_t i = 0; i < stPool.m_ulCount; ++i) {
        const COL_st_EdgeHit* pstHit = COL_fn_pPoolElement<COL_st_EdgeHit>(&stPool, i);
        if (!(pstHit->fValue <= bestSolidTime)) continue;
        COL_st_QueryHit* pstOut = BAS_fn_pAppend(pstHits);
        MATH_st_Vector normal = pstHit->stNormal;
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
        if (length > 0.0f) {
            normal.x /= length;
            normal.y /= length;
        }
        normal.z = 0.0f;
        pstOut->m_stNormal = normal;
        pstOut->m_fTime = pstHit->fValue;
        pstOut->m_fZero = 0.0f;
        pstOut->m_uwEdgeFlags = pstHit->uwFlags;
        pstOut->m_uwZero = 0;
    }
    MEM_fn_ulStackPop(pvFrame);
    return pstHits;
}
