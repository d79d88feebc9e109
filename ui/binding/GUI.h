#pragma once
// The UI framework's binding to the engine: the binding engine, its calls, commands, handlers and frames, files,
// images, materials, fonts and rendering.
// Other modules include this face; the headers it gathers are the module's own.
#include "ui/binding/detail/GUI_Calls.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_Frame.h"
#include "ui/binding/detail/GUI_Handlers.h"
#include "ui/binding/detail/GUI_Image.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_PixmapFont.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/binding/detail/GUI_UIEventList.h"
