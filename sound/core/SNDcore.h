#pragma once
// The sound engine core: the object manager and factory, the data directories, packages, projects, options and
// settings.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/core/detail/SNDaccessors.h"
#include "sound/core/detail/SNDblocks.h"
#include "sound/core/detail/SNDbuffercache.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDfactory.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/core/detail/SNDoptions.h"
#include "sound/core/detail/SNDpackage.h"
#include "sound/core/detail/SNDproject.h"
#include "sound/core/detail/SNDsettings.h"
