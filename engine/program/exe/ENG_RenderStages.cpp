/*
 * Strings together the start, close and relocation steps of rendering and of the modules that lean
 * on it: effects, impacts, video, game sound and the user interface. Start and close each come in
 * two stages, the managers with their buffers and the render modules proper. The work goes through
 * global pointers whose null state means not started, which lets several steps be repeated or
 * skipped. Closing the render stage comes before closing the managers, because the package release
 * still needs the UI engine object that the managers' stage deletes.
 */
#include "engine/program/exe/detail/ENG_RenderStages.h"

#include <cstdlib>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "ui/binding/GUI.h"

namespace {

// ---- Start -------------------------------------------------------------------------------------

void CreateEffectsBuffers() {
    PAR_fn_vCreateEffectStreams();
    if (!PAR_g_pstShaderSet) PAR_g_pstShaderSet = PAR_fn_pstCreateShaderSet();
    TRL_fn_vCreateTrailBuffers();
    // Each pair names what to call before and after a device reset. The streams and the trail
    // buffers have pairs of their own, and both are registered after the buffers were created.
    GDRV_fn_pRegisterResetCallbacks(PAR_fn_vStreamBuffersBeforeReset, PAR_fn_vStreamBuffersAfterReset, nullptr,
                                    nullptr);
    GDRV_fn_pRegisterResetCallbacks(TRL_fn_vTrailBuffersBeforeReset, TRL_fn_vTrailBuffersAfterReset, nullptr,
                                    nullptr);
}

void CreateImpactManager() {
    if (!IMP_g_pstManager) IMP_g_pstManager = IMP_fn_pstCreateManager();
}

// A second start keeps the manager that exists. Its thread setting: 1
// below four frame threads, else 3.
void StartVideoManager() {
    if (VID_g_pManager) return;
    // The C run-time heap: a heap compaction must never move the record
    // whose fields the video threads read at any time.
    auto* videos = static_cast<VID_cl_Manager*>(std::malloc(sizeof(VID_cl_Manager)));
    if (!videos) DBG_fn_vFatal("VID: cannot allocate the video manager\n");
    // The thread count is read once, here, so it has to be settled before this stage starts.
    VID_g_pManager = VID_fn_vInitManager(videos, THR_g_ulThreadCount < 4 ? 1u : 3u);
}

// ---- Close -------------------------------------------------------------------------------------

void CloseVideoManager() {
    if (VID_cl_Manager* videos = VID_g_pManager) {
        VID_fn_vCloseManager(videos);
        std::free(videos);
        // Clearing the pointer lets a later start create a new manager and makes
        // RelocateVideoCommands skip the freed record.
        VID_g_pManager = nullptr;
    }
}

// Sounds are stopped while the interface still runs, then it is shut down. Without an interface
// there is nothing to do.
void CloseGameSound() {
    if (SND_cl_VeskInterface* sound = SND_g_poInterface) {
        SND_fn_vStopAllSounds(sound);
        SND_fn_vShutdownSound(sound);
    }
}

// The textures are released before the list that tracks them is freed, and the packages go last.
// The engine object itself stays until CloseUIBinding.
void ReleaseUIPackages() {
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    if (!engine) return;
    GUI_fn_vReleaseImageRenderTextures();
    GUI_fn_vFreeImageRenderTextureList();
    GUI_fn_vReleaseMaterialList();
    quarn::ReleaseAllPackages(engine);
}

void DestroyImpactManager() {
    if (!IMP_g_pstManager) return;
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    IMP_g_pstManager = nullptr;
}

// Undoes CreateEffectsBuffers with the trails first. The cleared shader set pointer is what makes
// the next start build a new set.
void ReleaseEffectsBuffers() {
    TRL_fn_vReleaseTrailBuffers();
    PAR_fn_vReleaseEffectStreams();
    PAR_fn_vDestroyShaderSet(PAR_g_pstShaderSet);
    PAR_g_pstShaderSet = nullptr;
}

void CloseUIBinding() {
    if (!quarn::EngineZQV::Get()) return;
    GUI_fn_vReleaseBuiltInTextures();
    GUI_fn_vDeleteEngineObject();
    quarn::AIRequestQueue::Free();
}

// ---- Relocation --------------------------------------------------------------------------------

void RelocateImpactManager() {
    // The pointer is dealt with before the manager's contents, because the next step reaches those
    // contents through it.
    MEM_fn_vRelocate(IMP_g_pstManager);
    if (MEM_fn_bShouldFollow(IMP_g_pstManager)) IMP_fn_vRelocateManager(IMP_g_pstManager);
}

void RelocateParticles() {
    PAR_fn_vRelocateEffectStreams();
    MEM_fn_vRelocate(PAR_g_pstShaderSet);
    if (MEM_fn_bShouldFollow(PAR_g_pstShaderSet)) PAR_fn_vRelocateShaderSet(PAR_g_pstShaderSet);
}

// The video manager lies outside the engine heap; its command list does not.
void RelocateVideoCommands() {
    if (VID_g_pManager) VID_fn_vRelocateCommands(VID_g_pManager);
}

}  // namespace

// Returns false as soon as the graphics managers fail; the loaders, the UI binding and the effect
// buffers are then not set up.
bool ENG_fn_bInitRenderManagers(HWND hWindow, bool bWindowed, int32_t lWidth, int32_t lHeight) {
    if (!GFX_fn_bInitRenderManagers(hWindow, bWindowed, lWidth, lHeight)) return false;
    GFX_fn_vRegisterLoaders(PAR_k_SystemModelType, PAR_fn_lLoadSystemModel);
    // The UI engine object, with the loaders of the UI's three record types.
    GUI_fn_vInitEngineBinding(true);
    GFX_fn_vCreateNoiseTable();
    PAR_fn_vReadPointSizeLimit();
    CreateEffectsBuffers();
    return true;
}

void ENG_fn_vInitRender() {
    GFX_fn_vInitRender();
    CreateImpactManager();
    StartVideoManager();
}

// Video, the last step of ENG_fn_vInitRender, closes first, and the graphics part, its first step,
// closes last, so the modules in between still find it in place.
void ENG_fn_vCloseRender() {
    CloseVideoManager();
    CloseGameSound();
    ReleaseUIPackages();
    DestroyImpactManager();
    GFX_fn_vCloseRender();
}

// The effect buffers, made last at the start, go first here, and the managers beneath them go
// last.
void ENG_fn_vCloseRenderManagers() {
    ReleaseEffectsBuffers();
    GFX_fn_vReleaseNoiseAndPostProcess();
    CloseUIBinding();
    GFX_fn_vCloseRenderManagers();
}

// Runs when a heap compaction has moved blocks. Impacts, effects and video are looked after by the
// helpers above, which do nothing further for a module that is not there.
void ENG_fn_vRelocateRender() {
    GFX_fn_vRelocateRenderDevice();
    TRL_fn_vRelocateTrailBuffers();
    RelocateImpactManager();
    GFX_fn_vRelocateRenderMaterials();
    GUI_fn_vRelocateBinding();
    RelocateParticles();
    GFX_fn_vRelocateRenderShaders();
    RelocateVideoCommands();
}
