#pragma once
// The driver's simple shaders: screen-space quads, primitives, static
// geometry, impacts, and the copy and texture-modulate pixel shaders,
// compiled at the render managers' start from "SimpleShaders/SimpleShaders.hlsl"
// (the shader folder's file, else the program's own copy) through the shader
// manager, and bound by index by the code that draws with them.
#include <cstdint>

struct GDRV_st_ShaderHandle;

constexpr uint32_t SHD_C_SimpleVertexShaderCount = 12;
constexpr uint32_t SHD_C_SimplePixelShaderCount = 19;
// Entry points in the source: 11 vertex (slot 2 shares slot 0's shader) and
// 19 pixel.
constexpr uint32_t SHD_C_SimpleShaderEntryCount = 30;
constexpr uint32_t SHD_C_SimpleShaderPathSize = 128;

// Slots by index; null where the shader did not compile. Each slot holds a
// reference to its handle.
extern GDRV_st_ShaderHandle* SHD_g_apstSimpleVertexShaders[SHD_C_SimpleVertexShaderCount];
extern GDRV_st_ShaderHandle* SHD_g_apstSimplePixelShaders[SHD_C_SimplePixelShaderCount];
// Entry points that gave a shader at the last compile (0 to 30); kept after
// the release for the run's report.
extern uint32_t SHD_g_ulSimpleShadersCompiled;

// Entry point of each slot; null for vertex slot 2.
extern const char* const SHD_k_aszSimpleVertexEntries[SHD_C_SimpleVertexShaderCount];
extern const char* const SHD_k_aszSimplePixelEntries[SHD_C_SimplePixelShaderCount];

// "SimpleShaders/SimpleShaders.hlsl" into a buffer of SHD_C_SimpleShaderPathSize bytes.
void SHD_fn_vSimpleShaderPath(char* szPath);
// Fills every slot through SHD_g_pstShaderManager (category 5) with the
// device's profiles; a shader that does not compile leaves its slot empty.
// Without a manager every slot stays empty.
void SHD_fn_vCompileSimpleShaders();
// Every slot loses its reference and is cleared.
void SHD_fn_vReleaseSimpleShaders();
// Relocation step of the slots' handle references.
void SHD_fn_vRelocateSimpleShaders();
