#pragma once
// The particle systems of a world being started.
struct WOR_cl_World;

// Rebuilds the particle-system instance of every particle object of the
// world's table of all objects.
void DFX_fn_vPrepareWorldParticles(WOR_cl_World* world);
