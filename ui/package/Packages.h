#pragma once
// The framework's packages: packages and their visitors, the factory, cloning and duplication, rooted files and the
// string server.
// Other modules include this face; the headers it gathers are the module's own.
#include "ui/package/detail/BinaryLoadVisitor.h"
#include "ui/package/detail/Cloning.h"
#include "ui/package/detail/Duplication.h"
#include "ui/package/detail/Engine.h"
#include "ui/package/detail/Factory.h"
#include "ui/package/detail/Package.h"
#include "ui/package/detail/PackageVisitors.h"
#include "ui/package/detail/RootedFiles.h"
#include "ui/package/detail/StringServer.h"
