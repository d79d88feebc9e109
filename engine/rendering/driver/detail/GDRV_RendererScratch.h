#pragma once
// The renderer's first work block: 2400 bytes from the engine heap, made
// and freed with the renderer context; the surface scatter draws write their
// 50 points of 48 bytes into it.
#include <cstdint>

constexpr uint32_t GDRV_C_RendererScratchABytes = 2400;

// Null while no renderer lives.
extern void* GDRV_g_pvRendererScratchA;

void GDRV_fn_vCreateRendererScratchA();
// Frees the block and clears the pointer (nothing without one).
void GDRV_fn_vFreeRendererScratchA();
// Relocation step of the pointer (the block holds no pointer).
void GDRV_fn_vRelocateRendererScratchA();

// The renderer's second work block: the particle draws' table of systems
// sorted by depth (engine/rendering/renderer/GDRV_ParticleBatches), made
// and freed with the renderer context. Null while no renderer lives.
extern void* GDRV_g_pvRendererScratchB;
