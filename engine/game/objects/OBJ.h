#pragma once
// Game objects: the object table, creation and loading, transforms, searches, the world tables and template links.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/objects/detail/OBJ_Create.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "engine/game/objects/detail/OBJ_Search.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "engine/game/objects/detail/OBJ_WorldTables.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
