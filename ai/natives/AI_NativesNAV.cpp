// Path requests of the current object's navigation object (NAV): a request
// waits in the navigation's synchro queue until the next frame's
// PathfindSynchro task; the status is the one the navigation stored.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "engine/DBG/DBG.h"
#include "engine/navigation/NAV_NavObject.h"
#include "engine/navigation/NAV_Synchro.h"

namespace {

NAV_st_NavObject* NavNativesCurrent() {
    return AI_g_pstEngine ? NAV_fn_pstNavObjectOf(AI_g_pstEngine->m_pstCurrentObject) : nullptr;
}

}  // namespace

// The first word is not read; start and target pass by address.
AI_Word AI_Function_NAV_RequestPath(const AI_Word* args) {
    const auto* start = AI_fn_pWordAs<const MATH_st_Vector>(args[1]);
    const auto* target = AI_fn_pWordAs<const MATH_st_Vector>(args[2]);
    NAV_st_NavObject* nav = NavNativesCurrent();
    // An object without a navigation object, or a vector that is no address,
    // asks for nothing rather than reading through null.
    if (!nav || !start || !target) {
        DBG_fn_vError("AI: a path request without a navigation object or without its points is refused\n");
        return 0;
    }
    NAV_fn_bQueuePathRequest(nav, start, target);
    return 0;
}

AI_Word AI_Function_NAV_GetPathStatus(const AI_Word*) {
    const NAV_st_NavObject* nav = NavNativesCurrent();
    return nav ? nav->m_ulPathState : NAV_k_PathNone;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesNAV(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x985, NAV_RequestPath, "n:ipp"),
        AI_NATIVE(0x987, NAV_GetPathStatus, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
