/*
 * Runs the base layer's life as fixed sequences of calls that work on module globals. The start
 * builds the records, and the close takes them down in the opposite order. The relocation step
 * passes heap moves on to whichever records live on the heap. Null tests on the globals decide
 * what is built, released or followed.
 */
#include "engine/program/startup/BAS_Startup.h"

#include <xmmintrin.h>

#include "engine/interface/input/INP.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/text/TXT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/curves/CRV_Record.h"

uint32_t BAS_g_ulCRCWord = 0;

namespace {

constexpr unsigned kFlushToZero = 0x8000;  // bit 15 of the SSE control register

}  // namespace

// Sets one bit and keeps the rest of the control register. The register belongs to the calling
// thread, so the call in the start covers that thread alone.
void BAS_fn_vEnableFlushToZero() { _mm_setcsr(_mm_getcsr() | kFlushToZero); }

void BAS_fn_vInitBase(HINSTANCE hInstance) {
    THR_fn_vInitThreadTable();
    // Entry 0 is the main thread's, so the start has to run on that thread.
    THR_g_aulThreadIds[0] = GetCurrentThreadId();
    BAS_fn_vInitScratchArea();
    TIM_fn_vInitModule();
    INP_fn_vStartInput(hInstance);
    HID_fn_vCreateInputManager(hInstance);
    LOA_fn_vCreateContext();
    MATH_fn_vInitModule();
    BAS_fn_vInitCRC32();
    BAS_g_ulCRCWord = 0;
    BAS_fn_vCreateFrameMessages();
    if (!GEO_g_pstDiscTree) GEO_g_pstDiscTree = GEO_fn_pCreateDiscTree();
    BAS_fn_vEnableFlushToZero();
}

void BAS_fn_vStopBase() {
    if (INP_g_poInputManager) INP_fn_vStopAllForceFeedback();
}

void BAS_fn_vCloseBase() {
    // Contents first, then the record. The cleared pointer matters: the start builds a tree only
    // when it finds null.
    if (GEO_g_pstDiscTree) {
        GEO_fn_vFreeDiscTree(GEO_g_pstDiscTree);
        MEM_fn_vFree(GEO_g_pstDiscTree);
        GEO_g_pstDiscTree = nullptr;
    }
    BAS_fn_vReleaseFrameMessages();
    // The start does not create the text system or the curve table, so either may be absent here.
    if (TXT_g_pstTextSystem) TXT_fn_vClose();
    if (CRV_g_pstCurveTable) {
        CRV_fn_vReleaseCurveTable(CRV_g_pstCurveTable);
        MEM_fn_vFree(CRV_g_pstCurveTable);
        CRV_g_pstCurveTable = nullptr;
    }
    LOA_fn_vDestroyContext();
    HID_fn_vDestroyInputManager();
    INP_fn_vStopInput();
    TIM_fn_vCloseModule();
    BAS_fn_vFreeScratchArea();
    THR_fn_vFreeThreadIds();
}

void BAS_fn_vRelocateBase() {
    BAS_fn_vRelocateScratchArea();
    // Each global is relocated before anything is reached through it, so that the follow step
    // works on the record's current place.
    MEM_fn_vRelocate(INP_g_poInputManager);
    if (INP_g_poInputManager && MEM_fn_bShouldFollow(INP_g_poInputManager)) INP_g_poInputManager->Relocate();
    MEM_fn_vRelocate(HID_g_poInputManager);
    if (HID_g_poInputManager && MEM_fn_bShouldFollow(HID_g_poInputManager)) HID_g_poInputManager->Relocate();
    MEM_fn_vRelocate(CRV_g_pstCurveTable);
    if (MEM_fn_bShouldFollow(CRV_g_pstCurveTable)) CRV_fn_vRelocateCurveTable(CRV_g_pstCurveTable);
    if (TXT_g_pstTextSystem) {
        MEM_fn_vRelocate(TXT_g_pstTextSystem);
        if (MEM_fn_bShouldFollow(TXT_g_pstTextSystem)) TXT_fn_vRelocate(TXT_g_pstTextSystem);
    }
    BAS_fn_vRelocateFrameMessages();
    MEM_fn_vRelocate(GEO_g_pstDiscTree);
    if (MEM_fn_bShouldFollow(GEO_g_pstDiscTree)) GEO_fn_vRelocateDiscTree(GEO_g_pstDiscTree);
}
