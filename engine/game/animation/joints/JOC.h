#pragma once
// Joint controllers: the controller classes and their manager, the one-frame animation requests and the procedural
// record and step.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/animation/joints/detail/ACT_AnimRequest.h"
#include "engine/game/animation/joints/detail/ACT_Procedural.h"
#include "engine/game/animation/joints/detail/JOC_Aim.h"
#include "engine/game/animation/joints/detail/JOC_Anchor.h"
#include "engine/game/animation/joints/detail/JOC_BodyLookAt.h"
#include "engine/game/animation/joints/detail/JOC_Com.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/game/animation/joints/detail/JOC_Delay.h"
#include "engine/game/animation/joints/detail/JOC_Ik.h"
#include "engine/game/animation/joints/detail/JOC_Manager.h"
