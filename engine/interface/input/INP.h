#pragma once
// Input: the input manager with its DirectInput and XInput sub-managers, the keyboard, force feedback and the input
// services.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/interface/input/detail/HID_InputManager.h"
#include "engine/interface/input/detail/INP_DirectInput.h"
#include "engine/interface/input/detail/INP_ForceFeedback.h"
#include "engine/interface/input/detail/INP_InputManager.h"
#include "engine/interface/input/detail/INP_Keyboard.h"
#include "engine/interface/input/detail/INP_Services.h"
#include "engine/interface/input/detail/INP_XInput.h"
