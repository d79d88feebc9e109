#pragma once
// Animation: records, sets, banks and curves, the animation component of game objects, and the module's start and
// services.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/animation/detail/ACT_AIServices.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimRecord.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/game/animation/detail/ACT_Curve.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/game/animation/detail/ACT_Record.h"
#include "engine/game/animation/detail/ACT_Services.h"
