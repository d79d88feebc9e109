#pragma once
// Materials: textures, their lists and table, material records with their layers and parameters, and the material
// draw state.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/materials/detail/GDRV_RendererMaterials.h"
#include "engine/rendering/materials/detail/GFX_DrawStateCopy.h"
#include "engine/rendering/materials/detail/MAT_Layer.h"
#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureList.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
