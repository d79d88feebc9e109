#pragma once
// Models, skeletons, model elements, dynamic meshes and the models' vegetation.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/models/detail/GRO_DynamicMesh.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_ModelElement.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/rendering/models/detail/GRO_Vegetation.h"
#include "engine/rendering/models/detail/GRO_VegetationCopy.h"
#include "engine/rendering/models/detail/VGT_Cell.h"
