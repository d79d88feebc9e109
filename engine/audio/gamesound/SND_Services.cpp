/*
 * Holds the table through which the sound code calls the modules above it, and checks that
 * start-up has replaced each default entry.
 */
#include "engine/audio/gamesound/SND_Services.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr SND_st_Services SND_k_stDefaultServices = {SND_SERVICES(ENG_SERVICE_DEFAULT, SND_st_Services)};
// Initialised at compile time, so a call made during static initialisation already finds the
// default entries.
constinit SND_st_Services SND_g_stServices = SND_k_stDefaultServices;

namespace {

bool sndServices_bRequire(bool bFilled, const char* szName) {
    if (!bFilled) DBG_fn_vError("Service table SND_st_Services: entry %s is missing\n", szName);
    return bFilled;
}

}  // namespace

bool SND_fn_bCheckServices() {
    // Gathered with &= and not cut short at the first gap, so a single call reports every missing
    // entry.
    bool bComplete = true;
    // An entry still the default one has no provider.
#define SND_CHECK_SERVICE(T, type, field, params) \
    bComplete &= sndServices_bRequire(SND_g_stServices.field != SND_k_stDefaultServices.field, #field);
    SND_SERVICES(SND_CHECK_SERVICE, SND_st_Services)
#undef SND_CHECK_SERVICE
    return bComplete;
}
