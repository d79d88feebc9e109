/*
 * Builds the default table of particle services at compile time, with the box visibility test set
 * to answer true.
 */
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the world's views a hidden-when-unseen system counts as seen.
bool PAR_fn_bSeenWithoutViews(WOR_cl_World*, const GEO_st_Box*) { return true; }

constexpr PAR_st_Services PAR_fn_stDefaultServices() {
    PAR_st_Services t = {PAR_SERVICES(ENG_SERVICE_DEFAULT, PAR_st_Services)};
    t.m_pfnIsBoxInAnyView = &PAR_fn_bSeenWithoutViews;
    return t;
}
}  // namespace

extern constexpr PAR_st_Services PAR_k_stDefaultServices = PAR_fn_stDefaultServices();
// Constant initialization fills the table before any dynamic initializer runs, so start-up code
// can already read it.
constinit PAR_st_Services PAR_g_stServices = PAR_k_stDefaultServices;
