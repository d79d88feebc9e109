#pragma once
// Physics: the scene and its frame step, the command queue, actors, bodies, joints, controllers, force fields and
// reports.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_Module.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
