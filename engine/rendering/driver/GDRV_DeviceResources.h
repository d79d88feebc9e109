#pragma once
// Device resources: buffers, dynamic streams, textures and render textures, vertex declarations and mesh formats,
// holders and slot lists.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_DynamicStream.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_MeshFormats.h"
#include "engine/rendering/driver/detail/GDRV_QuadIndexBuffer.h"
#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"
#include "engine/rendering/driver/detail/GDRV_ResourceHolders.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_SlotList.h"
#include "engine/rendering/driver/detail/GDRV_StreamedGeometry.h"
#include "engine/rendering/driver/detail/GDRV_TextBufferPool.h"
#include "engine/rendering/driver/detail/GDRV_TextureFill.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/rendering/driver/detail/GDRV_VertexDeclarations.h"
