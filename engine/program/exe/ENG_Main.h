#pragma once
// The engine main: start-up of every module in a fixed order, the project
// record and the first world, the main loop, and the shutdown in reverse
// order; the engine's module start, stop and relocation entries.
//
// Each start and stop step announces itself on the debug trace ("ENG: " and
// the step's name) so that the order can be followed from outside.
#include <cstdint>
#include <vector>

#include "engine/program/exe/detail/ENG_Application.h"

constexpr BIG_Key ENG_k_AlternativesKey = 0x1000;
constexpr BIG_Key ENG_k_ProjectKey = 0x2000000;

// What the main loop did, for the program's closing report.
// One stay in a current world during a run: from the frame it became
// current, and where its first AI-driven object went meanwhile.
struct ENG_st_WorldVisit {
    uint32_t m_ulKey;
    uint32_t m_ulFirstFrame;   // 1: the first frame of the run
    uint32_t m_ulFrames;
    uint8_t m_bHasWalker;      // the world has an object with an AI instance
    float m_afWalkerFrom[3];
    float m_afWalkerTo[3];
    uint8_t m_bHasPath;        // the walker has a navigation object: its path's state and way points
    uint32_t m_ulPathState;
    uint32_t m_ulWayPoints;
    uint32_t m_ulSequencesPlayed;   // sequences started during the stay
    uint32_t m_ulAtomEvents;        // atom events dispatched during the stay
    uint32_t m_ulVisuals;           // objects of the world with a visual, at the stay's last frame
    uint32_t m_ulVisualsWithModel;  // of those, the ones whose model has loaded
    uint8_t m_bHasAnimated;         // the walker has an animation component
    uint32_t m_ulAnimationSteps;    // frames in which the animation tasks animated it during the stay
    float m_afRootVelocity[3];      // the linear velocity its last step wrote into its component
};
constexpr uint32_t ENG_k_WorldVisitMax = 16;

// A world that was current during the run, however often: the most game
// objects its table held at the end of one of its frames.
struct ENG_st_WorldSeen {
    uint32_t m_ulKey;
    uint32_t m_ulMostObjects;
};
constexpr uint32_t ENG_k_WorldsSeenMax = 64;

// One frame's time as the report and the frame-times file give it: the
// frame's tasks from dispatch to their end, and the work and waits of the
// frame threads summed over them (0 when the frames are not timed).
struct ENG_st_FrameTime {
    float m_fMs;
    float m_fWorkMs;
    float m_fWaitMs;
};

struct ENG_st_RunStats {
    uint32_t m_ulFrames;       // frames run
    uint64_t m_ullTasks;       // task slots completed over those frames
    double m_dFrameSeconds;    // time spent in the frames
    double m_dRunSeconds;      // time from the first loop turn to its end
    // Where the frames' time went, summed over the frames. Work and waits are
    // summed over the frame threads (so on several threads they may exceed the
    // frame time): the task bodies, and the rest of each thread's frame
    // (blocked on a prerequisite or on the workers' end of frame, signalling).
    // Present: the device check and viewports before the frame's tasks, and
    // the present in the draw task (not counted as work).
    double m_dWorkSeconds;
    double m_dWaitSeconds;
    double m_dPresentSeconds;
    uint32_t m_ulFrameThreads;  // the frame threads, main thread included
    // Summed over the frames: the threads each frame ran on (the scheduler
    // runs a frame on fewer threads where that is faster).
    uint64_t m_ullFrameThreadsUsed;
    uint32_t m_ulWorldVisits;  // visits recorded (the first ENG_k_WorldVisitMax are kept)
    ENG_st_WorldVisit m_astWorldVisits[ENG_k_WorldVisitMax];
    uint8_t m_bNoBigFile;      // the bigfile was not opened (the error channel said why): no frame ran
    uint8_t m_bNoWorld;        // the bigfile opened but no world loaded (the error channel said so)
    uint8_t m_bBadWorldKey;    // /key or /startup named a world the bigfile lacks (said so): no frame ran
    uint32_t m_ulWorldsSeen;   // distinct current worlds (the first ENG_k_WorldsSeenMax are kept)
    ENG_st_WorldSeen m_astWorldsSeen[ENG_k_WorldsSeenMax];
};
extern ENG_st_RunStats ENG_g_stRunStats;

// The process's exit codes: a run that cannot do its job ends with a
// non-zero code, after its message.
constexpr int ENG_k_ExitOk = 0;
constexpr int ENG_k_ExitRefused = 1;     // a start-up check refused (a second copy, no rights) or failed
constexpr int ENG_k_ExitNoBigFile = 2;   // no bigfile: missing, a folder, unreadable, not a bigfile, damaged
constexpr int ENG_k_ExitNoWorld = 3;     // the bigfile opened but no world could be loaded
// A command line that cannot be used (an unknown option, an option without
// its value, a world the bigfile does not hold) or a KOLM_* setting of the
// environment that cannot be used.
constexpr int ENG_k_ExitBadSetting = 4;
// A run that SIGINT or SIGTERM stopped ends with 128 and the signal's number
// (130, 143), after its report.
constexpr int ENG_k_ExitSignalBase = 128;

// The process: the start-up checks, the command-line copy, the application
// record, ENG_fn_vMain, the record freed. Returns the exit code: 0 when the
// run did its job, else one of the codes above.
// szProcessCommandLine is the whole process command line (the quoted
// executable path first), szCommandLine what follows the executable.
// ulFixedStepMs: 0 runs the game on the real clock, 1 to 1000 in fixed steps
// of that many milliseconds (TIM_fn_bSetFixedStep), for this run only.
int ENG_fn_lWinMain(HINSTANCE hInstance, const char* szProcessCommandLine, const char* szCommandLine,
                    uint32_t ulFixedStepMs = 0);

// Starts the engine and runs its frames until the window closes; a run
// without its bigfile stops at once, with no frame.
void ENG_fn_vMain(const char* szCommandLine, HINSTANCE hInstance);
// ENG_fn_vMain up to its first frame, for ENG_g_pstApplication: the settings,
// the command line, the engine and its first world. The frames are then run
// with ENG_fn_vRunFrame (which adds to a cleared ENG_g_stRunStats) and the
// engine closed with ENG_fn_vCloseEngine. First the bigfile is checked (it
// opens, its directory reads, it holds the worlds /key and /startup name):
// when it fails, said on the error channel, the stats say so (m_bNoBigFile
// or m_bBadWorldKey) and nothing starts, nothing is written and there is
// nothing to close.
void ENG_fn_vStartMain(const char* szCommandLine, HINSTANCE hInstance);
void ENG_fn_vInitEngine(ENG_st_Application* pstApplication);
void ENG_fn_vCreateMainWindow(ENG_st_Application* pstApplication);
// Opens the bigfile of the record (its directory is read once the loaders
// are registered); false when the path is empty or the file cannot be
// opened as a bigfile, said once on the error channel with the path and the
// reason.
bool ENG_fn_bOpenBigFile(ENG_st_Application* pstApplication);
void ENG_fn_vStartFirstWorld(ENG_st_Application* pstApplication);
// One engine frame with what surrounds it in the main loop: display
// settings, device check, viewports, the frame's tasks, the world requests.
void ENG_fn_vRunFrame(ENG_st_Application* pstApplication);
void ENG_fn_vCloseEngine(ENG_st_Application* pstApplication);

void ENG_fn_vInitEngineModules();
void ENG_fn_vCloseEngineModules();
void ENG_fn_vRelocateEngineModules();

// The heap compaction's callbacks.
void ENG_fn_vMovedNotification();
void ENG_fn_vRelocateAll(uint32_t ulArgument);
void ENG_fn_vRelinkAIDLL();

// The rest of the module's face.
#include "engine/program/exe/detail/ENG_Window.h"
