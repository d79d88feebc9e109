#pragma once
// Shaders: shader trees and nodes, their sets, compilation and variants, the shader manager with its file archive,
// and the built-in and simple shaders.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/shaders/detail/GFX_DrawState.h"
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"
#include "engine/rendering/shaders/detail/SHD_FileArchive.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_HlslContext.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_Services.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/rendering/shaders/detail/SHD_SimpleShaders.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
