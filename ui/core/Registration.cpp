/*
 * Runs the one-time start-up steps in a fixed order, type table, inherited property sets, then
 * pools, and records completion for later queries.
 */
#include "ui/core/detail/Registration.h"

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Property.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

namespace {
bool g_bComplete = false;
}

void CompleteRegistration() {
    if (g_bComplete) return;
    TypeInfo::InitTypeTable();
    PropertySet::InheritBaseSets();
    PreallocatePools();
    g_bComplete = true;
}

bool IsRegistrationComplete() { return g_bComplete; }

}  // namespace quarn
