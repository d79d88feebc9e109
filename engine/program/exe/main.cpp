// The engine program: the process entry builds the command line the way the
// system hands it over (the quoted executable path, then the arguments), runs
// the engine, and reports what the main loop did.
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/program/exe/detail/ENG_Options.h"
#include "engine/program/exe/detail/ENG_RunReport.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/saveload/SAL.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/world/WOR_Scene.h"
#include "platform/dsound/dsound_api.h"
#include "platform/kernel/kernel_api.h"
#include "sound/events/SND_Engine.h"
#include "ui/binding/GUI.h"
#include "ui/widgets/Widgets.h"
#include "sound/voices/SNDvoicemanager.h"

// ---- The closing report ---------------------------------------------------------------------------

namespace {

// The file KOLM_FRAME_TIMES names, taken from the folder the user started
// in (the program moves to its own folder as it starts). The settings check
// refused a path that cannot be written; the run writes the file a row per
// frame from its first frame on, so that a start that fails leaves none.
const char* FrameTimesPath() {
    const char* text = std::getenv("KOLM_FRAME_TIMES");
    return text && *text ? text : nullptr;
}

// Ends the file; false (said on stderr) when it or a write during the run
// failed, and then the outputs line leaves it out.
bool CloseFrameTimesFile(const char* path) {
    if (ENG_fn_bCloseFrameTimesFile(&ENG_g_stFrameTimeLog)) return true;
    std::fprintf(stderr, "Kolm: KOLM_FRAME_TIMES: cannot write \"%s\" (%s)\n", path,
                 std::strerror(ENG_g_stFrameTimeLog.m_lError));
    return false;
}

// A stop signal that came before the engine started: said, and the exit
// code a stop gives.
int StoppedBeforeTheStart(int signal) {
    std::fprintf(stderr, "Kolm: stopped by %s before the start; nothing ran\n",
                 signal == SIGINT ? "Ctrl-C (SIGINT)" : signal == SIGTERM ? "SIGTERM" : "a signal");
    return ENG_k_ExitSignalBase + signal;
}

// When the run began, on the file system's clock.
std::filesystem::file_time_type s_RunStart;

// An absolute path without "." and "..": up to its last "..", the folder it
// names on disk (a link before a ".." leads where the system goes); the rest
// as written.
std::filesystem::path Resolved(const std::filesystem::path& absolute) {
    std::filesystem::path head, tail;
    for (const std::filesystem::path& part : absolute) {
        if (part == ".") continue;
        if (part == "..") {
            head /= tail;
            head /= part;
            tail.clear();
        } else {
            tail /= part;
        }
    }
    if (head.empty()) return tail;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(head, error);
    return error ? (head / tail).lexically_normal() : folder / tail;
}

// An engine path (separators of either kind) as the user's system names it,
// made absolute and resolved; empty when no such file (or, with folder, no such folder)
// exists, or (written) when it was not written during the run, such as a
// file a run before left. A folder where a file was to go is no output: its
// time changes with whatever else is written into it.
std::string ExistingPath(const std::string& enginePath, bool written = false, bool folder = false) {
    std::error_code error;
    const std::filesystem::path native(PATH_NativePath(enginePath.c_str()));
    if (folder ? !std::filesystem::is_directory(native, error) : !std::filesystem::is_regular_file(native, error))
        return std::string();
    // Some file systems keep times in whole seconds.
    if (written && std::filesystem::last_write_time(native, error) < s_RunStart - std::chrono::seconds(2))
        return std::string();
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    return error ? native.string() : Resolved(absolute).string();
}

// The report's opening block: what ran, how fast, and where its outputs went.
void PrintSummary(const char* frameTimesPath) {
    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    uint32_t objects = 0;
    const uint32_t worlds = stats.m_ulWorldsSeen < ENG_k_WorldsSeenMax ? stats.m_ulWorldsSeen : ENG_k_WorldsSeenMax;
    for (uint32_t i = 0; i < worlds; ++i) objects += stats.m_astWorldsSeen[i].m_ulMostObjects;
    uint32_t natives = 0, calls = 0;
    for (uint32_t id = 0; id < AI_k_NativeTableSize; ++id) {
        if (!AI_g_aulNativeCalls[id]) continue;
        ++natives;
        calls += AI_g_aulNativeCalls[id];
    }
    // Objects: the most each world held at once, summed over the worlds.
    // Draws: the element draws of the views' passes and of the UI's batch.
    std::printf("Kolm: summary: %u world%s, %u frames, %u objects, %u natives called %u times, %u draws, "
                "%u sounds started\n",
                stats.m_ulWorldsSeen, stats.m_ulWorldsSeen == 1 ? "" : "s", stats.m_ulFrames, objects, natives, calls,
                GDRV_g_stViewPassCounts.m_ulElementDraws + GUI_g_stRunCounts.m_ulDraws, SND_fn_ulVoicesStarted());
    const ENG_st_FrameTimeFigures figures = ENG_fn_stFrameTimeFigures(ENG_g_stFrameTimeLog.m_stHistogram);
    std::printf("Kolm: frame time: median %.3f ms, 99th percentile %.3f ms (%u frames)\n", figures.m_dMedianMs,
                figures.m_dPercentile99Ms, figures.m_ulFrames);
    std::string outputs;
    auto add = [&outputs](const char* what, const std::string& path) {
        if (path.empty()) return;
        outputs += (outputs.empty() ? "" : ", ") + std::string(what) + " " + path;
    };
    char saves[MAX_PATH + 1] = {};
    const bool haveFolder = SAL_fn_bGetSaveFolder(saves);
    // Where the save went, the documents folder's or, without one, the
    // program's own.
    if (SAL_g_stRunCounts.m_ulBytesWritten && SAL_g_stRunCounts.m_szWrittenPath[0])
        add("save", ExistingPath(SAL_g_stRunCounts.m_szWrittenPath));
    if (haveFolder) {
        // The shader cache sits beside the save folder.
        std::string cache(saves);
        const size_t at = cache.rfind("SaveGame\\");
        // A file of that name is no cache: the shaders were not kept there.
        // Named when the run wrote a file in it: a run that took every
        // shader from the cache wrote nothing there.
        if (at != std::string::npos) {
            const std::string folder = ExistingPath(cache.replace(at, std::string::npos, "Shaders"), false, true);
            std::error_code error;
            bool written = false;
            if (!folder.empty())
                for (const auto& file : std::filesystem::directory_iterator(folder, error))
                    written = written || (file.is_regular_file(error) &&
                                          file.last_write_time(error) >= s_RunStart - std::chrono::seconds(2));
            if (written) add("shader cache", folder);
        }
    }
    if (const char* wav = std::getenv("KOLM_SOUND_WAV"); wav && *wav) add("mix-down", ExistingPath(wav, true));
    if (frameTimesPath) add("frame times", ExistingPath(frameTimesPath));
    std::printf("Kolm: outputs: %s\n", outputs.empty() ? "none" : outputs.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The stop signals first: a stop from here on ends the program in order
    // (exit 130 or 143), never by the signal's default action. What comes
    // before is the system loading the program (tens of milliseconds on a
    // loaded machine) and the static initialisers (a few milliseconds), which
    // install nothing.
    ENG_fn_vInstallStopSignals();
    DBG_fn_vSetStderrPrefix("Kolm: ");
    std::string message;
    switch (ENG_fn_eCheckArguments(argc, argv, &message)) {
        case ENG_k_ArgumentsHelp:
            std::fputs(ENG_fn_szUsage(), stdout);
            return ENG_k_ExitOk;
        case ENG_k_ArgumentsBad:
            std::fputs(message.c_str(), stderr);
            return ENG_k_ExitBadSetting;
        case ENG_k_ArgumentsRun:
            break;
    }
    // Paths in the settings are the user's, from where the program was
    // started: it moves to its own folder before it reads them.
    std::error_code noFolder;
    ENG_fn_vResolveSettingPaths(std::filesystem::current_path(noFolder).c_str());
    uint32_t fixedStep = 0;
    if (!ENG_fn_bCheckSettings(&fixedStep)) return ENG_k_ExitBadSetting;
    // A stop before the engine starts: nothing ran, nothing to report.
    if (const int signal = ENG_fn_lStopSignal()) return StoppedBeforeTheStart(signal);
    // The arguments as one command line: one that holds a space is quoted,
    // so that a path with spaces stays one path.
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (!arguments.empty()) arguments += ' ';
        const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
        if (quote) arguments += '"';
        arguments += argv[i];
        if (quote) arguments += '"';
    }
    const std::string processCommandLine = std::string("\"") + (argc > 0 ? argv[0] : "kolm") + "\" " + arguments;

    s_RunStart = std::filesystem::file_time_type::clock::now();
    const char* frameTimesPath = FrameTimesPath();
    ENG_fn_vSetFrameTimesFile(&ENG_g_stFrameTimeLog, frameTimesPath);
    const int exitCode = ENG_fn_lWinMain(GetModuleHandleA(nullptr), processCommandLine.c_str(), arguments.c_str(), fixedStep);
    // A start that failed (a second copy refused, no bigfile, a world the
    // bigfile lacks) said why on stderr: no report, no file.
    if (exitCode == ENG_k_ExitRefused || exitCode == ENG_k_ExitNoBigFile || exitCode == ENG_k_ExitBadSetting)
        return exitCode;

    const bool frameTimesWritten = frameTimesPath && CloseFrameTimesFile(frameTimesPath);
    PrintSummary(frameTimesWritten ? frameTimesPath : nullptr);
    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    ENG_fn_vPrintWorldVisits(stdout, stats);
    // The particle systems of game objects: systems updated, the most
    // particles alive in one frame, spawns and bursts, force fields.
    std::printf("Kolm: particles: %u systems updated, %u particles live at most, %u spawned, %u bursts, %u force fields\n",
                DFX_g_stDustReport.m_ulSystemsUpdated, DFX_g_stDustReport.m_ulMostLive, PAR_g_ulSpawnCount.load(),
                PAR_g_ulBurstCount.load(), DFX_g_stDustReport.m_ulMostFields);
    // What the AI objects said to each other: messages delivered to their
    // receivers, and events read back.
    std::printf("Kolm: AI messages: %u delivered, %u events read\n", AI_fn_ulDeliveredCount(), AI_fn_ulEventsReadCount());
    // The native table: the natives registered, the distinct natives the
    // interpreted AI called and how often, and per tag the distinct ones.
    {
        std::map<std::string, uint32_t> perTag;
        uint32_t distinct = 0, calls = 0;
        for (uint32_t id = 0; id < AI_k_NativeTableSize; ++id) {
            if (!AI_g_aulNativeCalls[id]) continue;
            ++distinct;
            calls += AI_g_aulNativeCalls[id];
            const char* tag = AI_fn_szNativeDomain(id);
            ++perTag[tag ? tag : "?"];
        }
        std::string tags;
        for (const auto& [tag, count] : perTag)
            tags += (tags.empty() ? "" : ", ") + tag + " " + std::to_string(count);
        std::printf("Kolm: AI natives: %u in the table, %u called %u times (%s)\n", AI_g_ulNativeCount, distinct, calls,
                    tags.c_str());
    }
    // The text objects the AI made and the glyphs their texts were laid out into.
    std::printf("Kolm: texts: %u created, %u glyphs\n", OBJ_g_stTextCounts.m_ulCreated, OBJ_g_stTextCounts.m_ulGlyphs);
    // The UI binding: the most UI packages loaded at once, fonts, the queued
    // UI commands executed, the frames whose UI draw met a page, and what
    // the UI's quad batch drew.
    const GUI_st_RunCounts& ui = GUI_g_stRunCounts;
    std::printf("Kolm: UI: %u packages, %u fonts, %u commands run, %u frames drawn, %u quads in %u draws, %u glyphs\n",
                ui.m_ulMostPackages, ui.m_ulFonts, ui.m_ulCommandsRun, ui.m_ulFramesDrawn, ui.m_ulQuads, ui.m_ulDraws,
                ui.m_ulGlyphs);
    // The menus: pages pushed and popped, ticks of stacks holding a page,
    // input events the stacks were offered and those a page took, focus
    // changes, validations, slider value changes, list selection changes
    // and the actions the pages ran.
    const quarn::UIRunCounts& pages = quarn::UIRunCounts::Get();
    std::printf("Kolm: UI pages: %u pushed, %u popped, %u stack ticks, %u of %u input events taken, %u focus changes, "
                "%u validations, %u slider changes, %u list selection changes, %u actions run\n",
                pages.m_uiPagesPushed, pages.m_uiPagesPopped, pages.m_uiTicks, pages.m_uiDispatchesTaken,
                pages.m_uiDispatches, pages.m_uiFocusChanges, pages.m_uiValidations, pages.m_uiSliderChanges,
                pages.m_uiListSelectionChanges, pages.m_uiActionsRun);
    // The keys: pad buttons and sticks posted as keys to the input stacks,
    // the keys the stacks were offered and those a page took, the key tests
    // the key mapper matched, the edit boxes' text and cursor events, and
    // the string-table lookups by id (the texts that name a string).
    std::printf("Kolm: UI keys: %u keys posted, %u of %u taken by a page, %u key-mapper matches, %u edit-box events, "
                "%u of %u string-table lookups found\n",
                ui.m_ulKeysPosted, pages.m_uiKeysTaken, pages.m_uiKeyDispatches, ui.m_ulKeysMapped,
                pages.m_uiEditBoxEvents, pages.m_uiStringsFound, pages.m_uiStringLookups);
    // The AI's condition watches: entries added, fired procedures, entries
    // removed (fires and lifetimes run out, removals, leaving objects), and
    // the sequence events handed to the AI or played.
    const AI_st_MenuCounts& menu = AI_g_stMenuCounts;
    std::printf("Kolm: menu context: %u watches added, %u fired, %u removed, %u sequence events delivered\n",
                menu.m_ulAdded, menu.m_ulFired, menu.m_ulRemoved, menu.m_ulDelivered);
    // The scene's steps and the commands their fetches ran, the most actors
    // at once (the ground plane included), and the sample crate's fall.
    const PHY_st_RunCounts& physics = PHY_g_stRunCounts;
    std::printf("Kolm: physics: %u steps, %u commands run, %u actors, crate z %.2f -> %.2f\n", physics.m_ulSteps,
                physics.m_ulCommands, physics.m_ulMostActors, physics.m_fCrateFirstZ, physics.m_fCrateLastZ);
    // The impact marks: the most types defined at once, marks added, the most live at once and
    // the most vertices one vertex pass wrote; the AI's object searches and
    // the most objects one of them found.
    std::printf("Kolm: impacts: %u types, %u marks added, %u live at most, %u vertices written at most in a frame\n",
                IMP_g_stRunCounts.m_ulMostTypes, IMP_g_stRunCounts.m_ulMarksAdded,
                IMP_g_stRunCounts.m_ulMostLive, IMP_g_stRunCounts.m_ulMostVertices);
    std::printf("Kolm: object search: %u searches, %u objects found at most\n", OBJ_g_stSearchCounts.m_ulSearches,
                OBJ_g_stSearchCounts.m_ulMostFound);
    // The AI's 2D disk collision over the whole run (the world reset frees
    // the disks): the most disks alive at a step, the disk contacts reported,
    // and how far apart the two disks of the sample's set ended.
    const COL_st_RunStatistics& collision = COL_g_stRunStatistics;
    std::printf("Kolm: 2D collision: %u disks, %u contacts, disks end %.2f apart\n", collision.m_ulMostDisks,
                collision.m_ulDiskContacts, collision.m_fLastPairDistance);
    // The first world's RevudOdoruva grid: its cells, and how many of them
    // the screen's camera had loaded at least once over the run.
    const STX_st_RunStatistics& streaming = STX_g_stRunStatistics;
    std::printf("Kolm: streaming cells: %u, %u loaded at least once\n", streaming.ulCells, streaming.ulCellsLoaded);
    // The safe-data snapshot that drawing read: the most arena bytes a frame
    // took, the most objects stored in one frame and the material commands
    // queued for the draw side over the run.
    std::printf("Kolm: safe data: peak %u bytes, at most %u objects stored in a frame, %u material commands\n",
                SAF_g_stRunStatistics.ulPeakBytes, SAF_g_stRunStatistics.ulMostObjects,
                SAF_g_stRunStatistics.ulMaterialCommands);
    // The draw lists: frames whose end-frame command ran, view renders,
    // objects gathered; the device's scene and present calls; the vertex
    // declaration table and the declarations the device refused.
    const GFX_st_DrawListCounts& draws = GFX_g_stDrawListCounts;
    const GDRV_st_FrameCallCounts& calls = GDRV_g_stFrameCallCounts;
    std::printf("Kolm: draw lists: %u frames drawn, %u view renders, %u objects gathered; %u BeginScene, %u EndScene, "
                "%u Present; %u vertex declarations, %u refused\n",
                draws.m_ulFramesDrawn, draws.m_ulViewRenders, draws.m_ulObjectsGathered, calls.m_ulBeginScene,
                calls.m_ulEndScene, calls.m_ulPresent, calls.m_ulDeclarations, calls.m_ulDeclarationsRefused);
    // The view passes: views the renderer drew through their passes, the
    // element draws, the groups deferred to the render queues, the element
    // draws of the depth pre-pass and the occlusion queries issued.
    const GDRV_st_ViewPassCounts& passes = GDRV_g_stViewPassCounts;
    std::printf("Kolm: view passes: %u views, %u element draws, %u queued groups, %u depth pre-pass draws, "
                "%u occlusion queries\n",
                passes.m_ulViews, passes.m_ulElementDraws, passes.m_ulQueuedGroups, passes.m_ulDepthPrePassDraws,
                passes.m_ulOcclusionQueries);
    // The lights the light table registered over the run, by kind; the
    // shadow maps and sun split renders the views drew; the cube textures
    // of the cube-map sets; the static groups built at world start.
    const LIG_st_RunReport& lights = LIG_g_stRunReport;
    std::printf("Kolm: lights: %u registered (%u point, %u spot, %u directional, %u cube-map), %u local shadow maps, "
                "%u sun split renders, %u caster draws, %u cube textures; static groups: %u built, %u members\n",
                lights.m_ulRegistered.load(), lights.m_ulPoint.load(), lights.m_ulSpot.load(),
                lights.m_ulDirectional.load(), lights.m_ulCubeMap.load(), lights.m_ulLocalShadowMaps.load(),
                lights.m_ulSunSplitRenders.load(), lights.m_ulCasterDraws.load(), LIG_fn_ulCubeTexturesCreated(),
                GRO_fn_ulStaticGroupsBuilt(), GRO_fn_ulStaticGroupMembersBuilt());
    // The instanced vegetation (batch copies, instances copied by
    // "VegetationVtxUpdate", instanced draw calls), the scatter billboards
    // drawn, the particle systems and effect components the views drew, and
    // the screen sprites and overlay cells drawn.
    const GDRV_st_DrawReport& drawn = GDRV_g_stDrawReport;
    std::printf("Kolm: vegetation: %u batches, %u instances copied, %u instanced draws; scatter: %u billboards; "
                "particles: %u systems drawn; effects: %u components drawn; screen: %u sprites, %u overlay cells\n",
                drawn.m_ulVegetationBatches.load(), drawn.m_ulVegetationInstancesCopied.load(),
                drawn.m_ulVegetationDraws.load(), drawn.m_ulScatterBillboards.load(),
                drawn.m_ulParticleSystemsDrawn.load(), drawn.m_ulEffectComponentsDrawn.load(),
                drawn.m_ulScreenSpritesDrawn.load(), drawn.m_ulOverlayCellsDrawn.load());
    // The effect emitters "Special FX" advanced, the most particles live and
    // the most bytes queued into the effect streams in one frame, the most
    // trail cross-sections live, and the components a start request turned
    // on (the walker's script starts its set).
    const GFX_st_EffectCounters& effects = GFX_g_stEffectCounters;
    std::printf("Kolm: effects: %u emitters updated, %u effect particles live at most, %u bytes queued at most in a "
                "frame, %u trail cross-sections live at most, %u components started on request\n",
                effects.m_ulEmittersUpdated, effects.m_ulMostParticles, effects.m_ulMostBytesQueued,
                effects.m_ulMostTrailSections, effects.m_ulStartedOnRequest);
    // The particle shader variants the effect draws made (each compiled or
    // taken from the shader cache once), and the bindings that found none.
    std::printf("Kolm: particle shaders: %u variants, %u bindings without a shader\n",
                PAR_g_stShaderCounts.m_ulVariants, PAR_g_stShaderCounts.m_ulFailedBindings);
    // The last game saved (the size of its file) and whether that save was
    // then read back whole, as the save manager counted them.
    const SAL_st_RunCounts& saves = SAL_g_stRunCounts;
    if (saves.m_ulBytesWritten) {
        const bool readBack =
            saves.m_ulBytesRead == saves.m_ulBytesWritten && std::strcmp(saves.m_szRead, saves.m_szWritten) == 0;
        std::printf("Kolm: saved game \"%s\": %u bytes written%s\n", saves.m_szWritten, saves.m_ulBytesWritten,
                    readBack ? " and read back" : ", not read back");
    } else {
        std::printf("Kolm: no game saved\n");
    }
    // The last video released by the video manager (its file name without the
    // extension) and the frames its player reached while playing.
    const VID_st_RunCounts& videos = VID_g_stRunCounts;
    if (videos.m_ulVideos) {
        const char* name = videos.m_szLastVideo;
        size_t length = std::strlen(name);
        if (const char* dot = std::strrchr(name, '.')) length = static_cast<size_t>(dot - name);
        std::printf("Kolm: video \"%.*s\": %u frames played\n", static_cast<int>(length), name, videos.m_ulLastFrames);
    } else {
        std::printf("Kolm: no video played\n");
    }
    // The game sound interface: whether it started on the sample's sound
    // data, and the banks its sound thread loaded during the run (each once,
    // however often its world came back).
    if (SND_fn_bStartedOnce())
        std::printf("Kolm: sound started: %u banks loaded\n", SND_fn_ulBanksLoaded());
    else
        std::printf("Kolm: sound not started\n");
    // What was heard: the requests the sound engine took, the voices its
    // voice manager started for them, and the loudest sample of the device's
    // mix-down (the file KOLM_SOUND_WAV names).
    std::printf("Kolm: sound: %u requests, %u voices started, peak %d of the mix-down\n", SND_fn_ulRequestsSent(),
                SND_fn_ulVoicesStarted(), DirectSoundMixPeak());
    // The volumetric sounds the sound frame step created, and the elements
    // (followers) they were created with.
    std::printf("Kolm: volumetric sounds: %u created from %u elements\n", SND_fn_ulVolumetricSoundsCreated(),
                SND_fn_ulVolumetricElementsCreated());
    // The simple shaders come through the shader cache: its line below says
    // how many shaders it compiled and how many it created from its files.
    std::printf("Kolm: simple shaders: %u of %u ready (compiled or taken from the shader cache)\n",
                SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
    // The post shader set as the start-up built it, and the display view's
    // frames that went through the post chain.
    std::printf("Kolm: post-processing: %u pixel shaders built, %u frames through the chain\n",
                GDRV_g_ulPostShadersBuilt, GDRV_g_ulPostFramesProcessed);
    const double perFrame = stats.m_ulFrames ? stats.m_dFrameSeconds * 1000.0 / stats.m_ulFrames : 0.0;
    // A run without its bigfile says so, so that it cannot pass for a run of
    // an empty world; the error channel has already said why.
    std::printf("Kolm: %s%u frames, %.3f ms per frame, %llu tasks run, %.2f s in the main loop, exit code %d\n",
                stats.m_bNoBigFile ? "no bigfile opened, " : "", stats.m_ulFrames, perFrame,
                static_cast<unsigned long long>(stats.m_ullTasks), stats.m_dRunSeconds, exitCode);
    // Where that time went, so that a slow frame shows what it waited for.
    const double frames = stats.m_ulFrames ? static_cast<double>(stats.m_ulFrames) : 1.0;
    // A frame runs on fewer threads where that is faster: then the line says
    // how many the frames used on average.
    const double used = static_cast<double>(stats.m_ullFrameThreadsUsed) / frames;
    char usedText[64] = "";
    if (stats.m_ulFrames && stats.m_ullFrameThreadsUsed != uint64_t(stats.m_ulFrameThreads) * stats.m_ulFrames)
        std::snprintf(usedText, sizeof(usedText), ", of which a frame used %.2f on average", used);
    std::printf("Kolm: per frame: %.3f ms work, %.3f ms waiting, %.3f ms present (work and waits summed over %u frame "
                "threads%s)\n",
                stats.m_dWorkSeconds * 1000.0 / frames, stats.m_dWaitSeconds * 1000.0 / frames,
                stats.m_dPresentSeconds * 1000.0 / frames, stats.m_ulFrameThreads, usedText);
    // Counted by the shader cache during the run; the keys when it closed.
    const SHD_st_CacheCounts& cache = SHD_g_stCacheCounts;
    std::printf("Kolm: shader cache: %u keys, %u compiled from source, %u created from the cache files\n", cache.m_ulKeys,
                cache.m_ulCompiled, cache.m_ulFromFiles);
    return exitCode;
}
