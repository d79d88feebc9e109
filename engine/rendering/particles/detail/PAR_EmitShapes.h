#pragma once
// The emission shapes of particle-system instances: where in its particle
// frame a new particle starts. Random values come from the unit random table
// in a fixed order, so one table position gives one point.
struct PAR_cl_ParticleSystemInstance;

// Writes the start point (three floats) of one new particle: kind 0 a
// rectangular frame across the axis, 2 a ring around it, 3 a sphere, 1 and
// every other kind a box shell.
void PAR_fn_vSampleEmitPoint(PAR_cl_ParticleSystemInstance* instance, float* out);
// Normalises axis in place (a null axis becomes (0, 0, 1)) and builds two
// vectors across it.
void PAR_fn_vBuildEmitBasis(float* axis, float* outB, float* outP);
