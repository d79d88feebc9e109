#pragma once
// The effects section of a game-object record: a 32-bit word (the start
// count of the system instance) and one key, the particle-system model.
class ByteReader;
struct PAR_st_ParticleComponent;

// Particle-system models are not loaded yet: the key is taken and the
// component keeps its model. A section cut short leaves it as it was.
void PAR_fn_vReadEffectsComponent(PAR_st_ParticleComponent* pstComponent, ByteReader& data, ByteReader& keys);
// The same data and key, for an object whose template supplies its effects.
void PAR_fn_vSkipEffectsComponent(ByteReader& data, ByteReader& keys);
