/*
 * Holds the table of functions that the sound code calls in other parts of the engine, and checks
 * that it is filled. The table starts as a copy of the defaults, and the check reports missing
 * entries by name.
 */
#include "engine/SNDvesk/SND_Services.h"

#include "engine/DBG/DBG.h"
#include "engine/DBG/ENG_ServiceDefaults.h"

// A constexpr object has internal linkage by default; extern makes this one visible to other
// source files.
extern constexpr SND_st_Services SND_k_stDefaultServices = {SND_SERVICES(ENG_SERVICE_DEFAULT, SND_st_Services)};
// constinit fills the table before any dynamic initialiser runs, so start-up code cannot see it
// empty.
constinit SND_st_Services SND_g_stServices = SND_k_stDefaultServices;

namespace {

bool sndServices_bRequire(bool bFilled, const char* szName) {
    if (!bFilled) DBG_fn_vError("Service table SND_st_Services: entry %s is missing\n", szName);
    return bFilled;
}

}  // namespace

bool SND_fn_bCheckServices() {
    const SND_st_Services& s = SND_g_stServices;
    bool bComplete = true;
    // &= does not short-circuit as && would, so one run reports all the missing entries.
    bComplete &= sndServices_bRequire(s.m_pfnGetMainWindow != nullptr, "m_pfnGetMainWindow");
    bComplete &= sndServices_bRequire(s.m_pfnReleaseObject != nullptr, "m_pfnReleaseObject");
    bComplete &= sndServices_bRequire(s.m_pfnGetObjectVelocity != nullptr, "m_pfnGetObjectVelocity");
    bComplete &= sndServices_bRequire(s.m_pfnGetBody != nullptr, "m_pfnGetBody");
    bComplete &= sndServices_bRequire(s.m_pfnGetCurrentBodies != nullptr, "m_pfnGetCurrentBodies");
    bComplete &= sndServices_bRequire(s.m_pfnGetPrimitive != nullptr, "m_pfnGetPrimitive");
    bComplete &= sndServices_bRequire(s.m_pfnGetShapeOutline != nullptr, "m_pfnGetShapeOutline");
    bComplete &= sndServices_bRequire(s.m_pfnSetVideoSoundVolume != nullptr, "m_pfnSetVideoSoundVolume");
    bComplete &= sndServices_bRequire(s.m_pfnChangeIdentityFlags != nullptr, "m_pfnChangeIdentityFlags");
    return bComplete;
}
