#pragma once
// Direct3D 9: the in-memory device and its types, and the D3DX helpers beside it.
// Other modules include this face; the headers it gathers are the module's own.
#include "platform/d3d9/detail/d3d9.h"
#include "platform/d3d9/detail/d3d9_types.h"
#include "platform/d3d9/detail/d3dx.h"
