#pragma once
// The renderer context's two dust lists as the particle systems use them:
// the components gathered during the frame ("Dust FX") and those handed to
// the draws ("CopyDustFX"). A component or model that goes leaves both.
struct PAR_st_ParticleComponent;
struct PAR_st_SystemModel;

// Appends a component to the gathered list (no renderer: nothing).
void DFX_fn_vRegisterDustRecord(PAR_st_ParticleComponent* component);
// Removes every entry of the component from both lists.
void DFX_fn_vForgetDustRecord(PAR_st_ParticleComponent* component);
// Removes from both lists every component whose model holds the model.
void DFX_fn_vForgetDustModel(PAR_st_SystemModel* model);
